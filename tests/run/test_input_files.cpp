/* Inputs that are no regular file, or not what they claim to be: a FIFO,
 * a device or a directory as a location, keyword or tree file is refused
 * before a byte is read; a file of gigabytes whose start is no such file
 * is rejected from its first records, without being made resident. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

#include "core_e2e.h"
#include "mexo_child.h"

namespace {

class InputFileTest : public MexoRunTest {
protected:
    /* A sparse file of size bytes that starts with head. */
    static void write_sparse(const char* path, const std::string& head, off_t size)
    {
        write_file(path, head);
        ASSERT_EQ(truncate(path, size), 0);
    }

    static std::string random_bytes(size_t n, unsigned seed)
    {
        std::mt19937 gen(seed);
        std::string s(n, '\0');
        for (char& c : s)
            c = (char)(gen() & 0xff);
        return s;
    }
};

TEST_F(InputFileTest, NoRegularFileIsRefusedAtOnce)
{
    struct {
        const char* file; /* the input replaced */
        const char* kind; /* fifo, dir or device */
        const char* message;
    } cases[] = {
        {"loc.txt", "fifo", "Cannot open the loc file loc.txt: it is not a regular file.\n"},
        {"loc.txt", "device", "Cannot open the loc file loc.txt: it is not a regular file.\n"},
        {"loc.txt", "dir", "Cannot open the loc file loc.txt: it is a directory.\n"},
        {"doc.txt", "fifo", "Cannot open the doc file doc.txt: it is not a regular file.\n"},
        {"tree.txt", "fifo", "The ir_tree_f cannot open: tree.txt: it is not a regular file.\n"},
        {"tree.txt", "device", "The ir_tree_f cannot open: tree.txt: it is not a regular file.\n"},
    };
    lines_[4] = "1 tree.txt";
    write_file("config.txt", config_text());
    std::string loc = read_file("loc.txt"), doc = read_file("doc.txt");
    for (auto& c : cases) {
        write_file("loc.txt", loc);
        write_file("doc.txt", doc);
        remove("tree.txt");
        remove(c.file);
        if (strcmp(c.kind, "fifo") == 0)
            ASSERT_EQ(mkfifo(c.file, 0600), 0);
        else if (strcmp(c.kind, "dir") == 0)
            ASSERT_EQ(mkdir(c.file, 0700), 0);
        else
            ASSERT_EQ(symlink("/dev/zero", c.file), 0);
        child_end e = wait_mexo_or_kill(start_mexo(child_setup()), 30);
        EXPECT_EQ(e.status, 1) << c.file << " " << c.kind;
        EXPECT_EQ(read_file("err.txt"), c.message);
        EXPECT_TRUE(old_outputs_intact());
        if (strcmp(c.kind, "dir") == 0)
            rmdir(c.file);
        else
            remove(c.file);
    }
}

/* Files of 4 GB (sparse) that are no data or tree files from their first
 * bytes, under an address-space limit of 1 GB: each is rejected for what
 * its head holds, which shows that the whole file was never allocated. */
TEST_F(InputFileTest, GarbageOfGigabytesIsRejectedFromItsHead)
{
    if (!kAddressLimitsWork)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
    const off_t size = (off_t)4 << 30;
    struct {
        const char* file;
        std::string head;
        const char* message; /* the start of standard error */
    } cases[] = {
        {"loc.txt", random_bytes(8192, 1), "loc.txt: record 1: the id is not a number.\n"},
        {"loc.txt", "1,0,0\n2,10,0\n3,zz,10\n", "loc.txt: record 3: a coordinate is missing or not a number.\n"},
        {"doc.txt", "1,1,2\n2,2,3\n3;3\n", "doc.txt: record 3: the id is not a number.\n"},
        {"tree.txt", random_bytes(8192, 2), "Damaged tree file tree.txt: "},
        {"tree.txt", "R-Tree Information\n", "Damaged tree file tree.txt: the header does not end within the first "
                                              "65536 bytes.\n"},
    };
    lines_[4] = "1 tree.txt";
    write_file("config.txt", config_text());
    std::string loc = read_file("loc.txt"), doc = read_file("doc.txt");
    for (auto& c : cases) {
        write_file("loc.txt", loc);
        write_file("doc.txt", doc);
        write_sparse(c.file, c.head, size);
        child_setup s;
        s.address_space = (rlim_t)1 << 30;
        child_end e = run_mexo(s);
        EXPECT_EQ(e.status, 1) << c.message;
        std::string err = read_file("err.txt");
        EXPECT_EQ(err.substr(0, strlen(c.message)), c.message);
        EXPECT_TRUE(old_outputs_intact());
        remove(c.file);
    }
}

} // namespace
