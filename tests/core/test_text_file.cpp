/* Whole files end in zero slack.  Reading floats: read_float against
 * std::from_chars, the reference, on the texts the files hold (shortest forms of any float, coordinates in
 * degrees and in [0, 1] with any number of decimals), on decimals next to
 * the midpoint between two floats, where rounding twice would go wrong, and
 * on texts that are no plain decimal; value, end and error must agree. */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core_tmpdir.h"
#include "text_file.h"

namespace {

/* The first difference from std::from_chars on s, or "".  With room, s is
 * followed by a blank and enough further text that read_float may take its
 * word-at-a-time way, as it does inside a file. */
std::string compare_with_reference(const std::string& text, bool room)
{
    const std::string s = room ? text + " 1234567890123456789012345678901234567890123456789" : text;
    float got = 12345.0f, want = 12345.0f;
    const char* end = s.data() + s.size();
    std::from_chars_result a = read_float(s.data(), end, got);
    std::from_chars_result b = std::from_chars(s.data(), end, want);
    if (a.ptr != b.ptr || a.ec != b.ec)
        return "\"" + text + "\": end or error differs";
    if (b.ec == std::errc() && memcmp(&got, &want, sizeof got) != 0) {
        char m[96];
        snprintf(m, sizeof m, "\"%s\": %a, expected %a", text.c_str(), got, want);
        return m;
    }
    return "";
}

TEST(ReadFloat, AgreesWithFromChars)
{
    std::vector<std::string> texts = {"0",        "-0",      "0.0",        "-0.000",     "1.",        "12.5e3",
                                      "7E-2",     ".5",      "-.5",        "+1",         "inf",       "nan",
                                      "-",        "",        "1e39",       "1e-50",      "3.4028235e38", "1.17549435e-38",
                                      "16777217", "9007199254740993", "0.1000000000000000000001", "123456789012345678901",
                                      "1.5:",     "2.25\t",  "-175.46362", "0.33333334", "1x",
                                      /* digit runs at the limits of the word-at-a-time way */
                                      "123456789012345", "1234567890123456", "0.123456789012345", "0.1234567890123456",
                                      "1234.567890123456", "12345678.12345678901", "1234567890.123456789",
                                      "-00000000.00000001", "12345678", "-1.23456789e5", "7.", "007.250"};
    std::mt19937_64 gen(11);
    char buf[64];
    for (int i = 0; i < 200000; i++) {
        uint32_t u = (uint32_t)gen();
        float f;
        memcpy(&f, &u, sizeof f);
        texts.push_back(std::string(buf, std::to_chars(buf, buf + sizeof buf, f).ptr));
        double deg = (double)(gen() % 36000000) / 100000.0 - 180.0;
        snprintf(buf, sizeof buf, "%.*f", (int)(gen() % 10), deg);
        texts.push_back(buf);
        snprintf(buf, sizeof buf, "%.*f", (int)(gen() % 12), (double)(gen() % 1000000007) / 1000000007.0);
        texts.push_back(buf);
        float lo = (float)((double)(gen() % 100000000) / 1e5);
        double mid = ((double)lo + (double)std::nextafter(lo, 1e9f)) / 2;
        snprintf(buf, sizeof buf, "%.*f", (int)(gen() % 17), mid);
        texts.push_back(buf);
    }
    int shown = 0;
    for (const std::string& s : texts)
        for (bool room : {false, true}) {
            std::string d = compare_with_reference(s, room);
            if (!d.empty() && shown++ < 10)
                ADD_FAILURE() << d << (room ? " (followed by text)" : "");
        }
}

} // namespace

namespace {

class WholeFileTest : public TmpDirTest {};

/* The text, then TEXT_SLACK NUL bytes, for a regular file (mapped) of sizes
 * around page ends and for a pipe (read in steps), so that a scanner may
 * load words past the end. */
TEST_F(WholeFileTest, TextEndsInZeroSlack)
{
    auto check = [](const char* path, const std::string& want) {
        text_buf_t t;
        ASSERT_TRUE(read_whole_file(path, &t));
        ASSERT_EQ(t.len, want.size());
        EXPECT_EQ(memcmp(t.text, want.data(), want.size()), 0);
        for (size_t i = 0; i < TEXT_SLACK; i++)
            ASSERT_EQ(t.text[t.len + i], '\0') << "slack byte " << i << " after " << t.len;
        release_text(&t);
    };
    for (size_t n : {(size_t)1, (size_t)4095, (size_t)4096, (size_t)8192 - 64, (size_t)8192 - 63, (size_t)100001}) {
        std::string text(n, 'x');
        text[n - 1] = '7';
        FILE* f = fopen("f.txt", "w");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, n, f);
        fclose(f);
        check("f.txt", text);
    }
    std::string piped(1500000, '5');
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    pid_t writer = fork();
    if (writer == 0) {
        FILE* f = fopen("pipe", "w");
        fwrite(piped.data(), 1, piped.size(), f);
        fclose(f);
        _exit(0);
    }
    check("pipe", piped);
    waitpid(writer, nullptr, 0);
}

} // namespace
