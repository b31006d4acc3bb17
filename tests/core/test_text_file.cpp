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

class WholeFileTest : public TmpDirTest {
protected:
    static void write_bytes(const char* path, const std::string& text)
    {
        FILE* f = fopen(path, "w");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
};

/* The text, then TEXT_SLACK NUL bytes, for files of sizes around page ends
 * and around the head's end, so that a scanner may load words past the end. */
TEST_F(WholeFileTest, TextEndsInZeroSlack)
{
    for (size_t n : {(size_t)1, (size_t)4095, (size_t)4096, (size_t)8192 - 64, (size_t)8192 - 63, TEXT_HEAD,
                     TEXT_HEAD + 1, (size_t)100001}) {
        std::string text(n, 'x');
        text[n - 1] = '7';
        write_bytes("f.txt", text);
        text_buf_t t;
        ASSERT_EQ(read_whole_file("f.txt", &t, NULL, NULL), nullptr);
        ASSERT_EQ(t.len, text.size());
        EXPECT_EQ(memcmp(t.text, text.data(), text.size()), 0);
        for (size_t i = 0; i < TEXT_SLACK; i++)
            ASSERT_EQ(t.text[t.len + i], '\0') << "slack byte " << i << " after " << t.len;
        release_text(&t);
    }
}

/* What is no regular file is refused before a byte is read: a FIFO without
 * a writer would block the run, a device would never end. */
TEST_F(WholeFileTest, OnlyRegularFiles)
{
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    ASSERT_EQ(mkdir("folder", 0700), 0);
    struct {
        const char* path;
        const char* why;
    } cases[] = {
        {"pipe", "it is not a regular file"},
        {"/dev/zero", "it is not a regular file"},
        {"folder", "it is a directory"},
        {"missing", "No such file or directory"},
    };
    for (auto& c : cases) {
        text_buf_t t;
        const char* why = read_whole_file(c.path, &t, NULL, NULL);
        ASSERT_NE(why, nullptr) << c.path;
        EXPECT_STREQ(why, c.why);
    }
}

/* The check sees the first TEXT_HEAD bytes, followed by NULs, of a file
 * longer than that and nothing of a shorter one. */
TEST_F(WholeFileTest, HeadCheckSeesTheFirstBytes)
{
    struct seen_head {
        int calls = 0;
        std::string text;
        bool slack_zero = false;
    };
    auto check = [](const text_buf_t* head, void* ctx) {
        seen_head* s = (seen_head*)ctx;
        s->calls++;
        s->text.assign(head->text, head->len);
        s->slack_zero = std::string(head->text + head->len, TEXT_SLACK) == std::string(TEXT_SLACK, '\0');
        return true;
    };
    for (size_t n : {TEXT_HEAD, TEXT_HEAD + 1, 3 * TEXT_HEAD}) {
        std::string text;
        for (size_t i = 0; i < n; i++)
            text += (char)('a' + i % 26);
        write_bytes("f.txt", text);
        seen_head s;
        text_buf_t t;
        ASSERT_EQ(read_whole_file("f.txt", &t, check, &s), nullptr);
        EXPECT_EQ(std::string(t.text, t.len), text);
        release_text(&t);
        EXPECT_EQ(s.calls, n > TEXT_HEAD ? 1 : 0) << n;
        if (s.calls == 1) {
            EXPECT_EQ(s.text, text.substr(0, TEXT_HEAD));
            EXPECT_TRUE(s.slack_zero);
        }
    }
}

/* Resident bytes of this process's mappings that overlap [from, to). */
size_t resident_bytes(const char* from, const char* to)
{
    FILE* fp = fopen("/proc/self/smaps", "r");
    if (fp == NULL)
        return 0;
    char line[512];
    bool inside = false;
    size_t kb_total = 0;
    while (fgets(line, sizeof line, fp) != NULL) {
        unsigned long lo, hi;
        size_t kb;
        if (sscanf(line, "%lx-%lx ", &lo, &hi) == 2 && strchr(line, '-') < strchr(line, ' '))
            inside = lo < (unsigned long)to && hi > (unsigned long)from;
        else if (inside && sscanf(line, "Rss: %zu kB", &kb) == 1)
            kb_total += kb;
    }
    fclose(fp);
    return kb_total << 10;
}

/* A streamed file read once from start to end: every byte as in the file,
 * a byte far behind the reader still readable, and the file never resident
 * whole, while the same file read whole is. */
TEST_F(WholeFileTest, StreamedFileIsNeverResidentWhole)
{
    const size_t n = (48 << 20) + 12345;
    std::string text(n, ' ');
    for (size_t i = 0; i < n; i++)
        text[i] = i % 61 == 60 ? '\n' : (char)('a' + (i * 7 + i / 4096) % 26);
    write_bytes("f.txt", text);

    text_buf_t whole;
    ASSERT_EQ(read_whole_file("f.txt", &whole, NULL, NULL), nullptr);
    EXPECT_GE(resident_bytes(whole.text, whole.text + whole.len), n - 4096);
    release_text(&whole);

    text_buf_t t;
    ASSERT_EQ(read_streamed_file("f.txt", &t, NULL, NULL), nullptr);
    ASSERT_EQ(t.len, n);
    size_t differ = 0, most_resident = 0;
    for (size_t i = 0; i < n; i++) {
        differ += t.text[i] != text[i];
        if (i % 65536 == 0) {
            text_advance(&t, t.text + i);
            size_t r = resident_bytes(t.text, t.text + t.len);
            most_resident = r > most_resident ? r : most_resident;
        }
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_LT(most_resident, n / 2) << "pages behind the reader are given back";
    EXPECT_GT(most_resident, 0u);
    EXPECT_EQ(std::string(t.text, 100), text.substr(0, 100)) << "a page given back reads again from the file";
    for (size_t i = 0; i < TEXT_SLACK; i++)
        ASSERT_EQ(t.text[t.len + i], '\0');
    release_text(&t);
}

/* A head the check refuses: the reader says so without reading further,
 * and a check that accepts lets the same file through. */
TEST_F(WholeFileTest, RefusedHeadStopsTheRead)
{
    std::string text(2 * TEXT_HEAD, 'x');
    write_bytes("f.txt", text);
    auto refuse = [](const text_buf_t*, void* calls) {
        ++*(int*)calls;
        return false;
    };
    int calls = 0;
    text_buf_t t;
    EXPECT_EQ(read_whole_file("f.txt", &t, refuse, &calls), TEXT_HEAD_REJECTED);
    EXPECT_EQ(calls, 1);
    /* A small file has no separate head to refuse. */
    write_bytes("f.txt", "1 2\n");
    ASSERT_EQ(read_whole_file("f.txt", &t, refuse, &calls), nullptr);
    EXPECT_EQ(calls, 1);
    release_text(&t);
}

/* A file cut short under the reader: while its head is checked, the read
 * says so; once it is mapped, the first access to a lost page ends the
 * process with a message naming the file and status 1, not with SIGBUS. */
TEST_F(WholeFileTest, FileCutShortUnderTheReader)
{
    std::string text(4 * TEXT_HEAD, '5');
    write_bytes("f.txt", text);
    auto cut = [](const text_buf_t*, void*) {
        EXPECT_EQ(truncate("f.txt", 100), 0);
        return true;
    };
    text_buf_t t;
    EXPECT_STREQ(read_whole_file("f.txt", &t, cut, NULL), "it became shorter while it was read");

    write_bytes("f.txt", text);
    EXPECT_EXIT(
        {
            text_buf_t u;
            if (read_whole_file("f.txt", &u, NULL, NULL) != NULL || truncate("f.txt", 0) != 0)
                exit(2);
            size_t fives = 0;
            for (size_t i = 0; i < u.len; i++)
                fives += u.text[i] == '5';
            exit(fives == text.size() ? 0 : 3);
        },
        ::testing::ExitedWithCode(1), "^f.txt: the file became shorter while it was read.\n$");
}

} // namespace
