/* The stat.txt layout and its write failure. */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "core_tmpdir.h"
#include "data_struct.h"
#include "mexo_stat.h"

// Calls print_mexo_stat directly with made-up figures, after placing an older file or a directory
// at stat.txt.
class MexoStat : public TmpDirTest {};

TEST_F(MexoStat, EightLinesFromTheFigures)
{
    // These values are exact in binary, so the six printed decimals involve no rounding.
    run_figures_t f = {12.5, 1.25f, 0.5f, 1.0, 0.5};
    write_file("stat.txt", "an older and much longer file\n\n\n\n\n\n\n\n\n\n");
    print_mexo_stat(&f);
    EXPECT_EQ(read_file("stat.txt"), "12.500000\n\n1.250000\n0.500000\n\n1.000000\n0.500000\n\n");
}

TEST_F(MexoStat, UnwritableFileExitsWithOne)
{
    ASSERT_EQ(mkdir("stat.txt", 0755), 0);
    run_figures_t f = {0, 0, 0, 0, 0};
    // The call ends its process, so EXPECT_EXIT runs it in a child.
    EXPECT_EXIT(print_mexo_stat(&f), ::testing::ExitedWithCode(1), "^Cannot open the mexo_stat file stat.txt: Is a directory.\n$");
}
