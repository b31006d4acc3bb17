/* The error record: its message as formatted, cut to the record, and the
 * exit status each code stands for. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "error.h"

TEST(Error, SetFormatsTheMessageAndReturnsFalse)
{
    mexo_error_t e;
    error_clear(&e);
    EXPECT_EQ(e.code, ERR_NONE);
    EXPECT_STREQ(e.message, "");
    EXPECT_FALSE(error_set(&e, ERR_INPUT, "Damaged tree file %s, node %d: %s", "t.txt", 3, "level 9 is out of range"));
    EXPECT_EQ(e.code, ERR_INPUT);
    EXPECT_STREQ(e.message, "Damaged tree file t.txt, node 3: level 9 is out of range");
}

/* A path as long as the system allows still fits with its words; a longer
 * text is cut, never overrun. */
TEST(Error, LongMessagesFitOrAreCut)
{
    mexo_error_t e;
    std::string path(4095, 'p');
    error_set(&e, ERR_WRITE, "Cannot write %s: %s.", path.c_str(), strerror(ENOSPC));
    EXPECT_EQ(std::string(e.message), "Cannot write " + path + ": " + strerror(ENOSPC) + ".");
    std::string huge(3 * ERROR_MESSAGE_MAX, 'x');
    error_set(&e, ERR_INPUT, "%s", huge.c_str());
    EXPECT_EQ(strlen(e.message), (size_t)ERROR_MESSAGE_MAX - 1);
}

TEST(Error, StatusOfEachCode)
{
    struct {
        error_code_t code;
        int status;
    } cases[] = {
        {ERR_NONE, 0},     {ERR_INPUT, 1},    {ERR_WRITE, 1},      {ERR_MEMORY, 1},
        {ERR_CLOCK, 1},    {ERR_KEYWORD, 255}, // an unknown query keyword: as the runs always ended
        {ERR_INTERNAL, 1},
    };
    for (auto& c : cases) {
        mexo_error_t e;
        e.code = c.code;
        EXPECT_EQ(error_status(&e), c.status) << c.code;
    }
}
