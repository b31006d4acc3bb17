/* A fresh temporary working directory for tests that read or write files
 * under fixed names; the previous directory is restored afterwards. */
#ifndef CORE_TMPDIR_H
#define CORE_TMPDIR_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

/* SetUp saves the current path in old_, lets mkdtemp create a uniquely named folder and enters it,
   so relative names passed to write_file and read_file land there. TearDown returns to old_ and
   deletes the folder with its contents. A derived SetUp has to call this one before it writes
   files. */
class TmpDirTest : public ::testing::Test {
protected:
    std::string dir_;
    std::string old_;

    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        old_ = cwd;
        char tmpl[] = "/tmp/mexo_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }

    void TearDown() override
    {
        /* Leaves the folder before rm deletes it, so the process is not left in a removed
           directory. */
        ASSERT_EQ(chdir(old_.c_str()), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    static void write_file(const std::string& name, const std::string& text)
    {
        FILE* fp = fopen(name.c_str(), "w");
        ASSERT_NE(fp, nullptr);
        fwrite(text.data(), 1, text.size(), fp); /* NUL bytes included */
        fclose(fp);
    }

    static std::string read_file(const std::string& name)
    {
        std::string s;
        FILE* fp = fopen(name.c_str(), "r");
        if (fp == NULL)
            return "<missing>";
        int c;
        while ((c = getc(fp)) != EOF)
            s += (char)c;
        fclose(fp);
        return s;
    }
};

#endif
