/* Running the mexo executable in a temporary folder: a small valid dataset
 * and configuration, previous-run output files that must survive errors,
 * and the captured exit status, standard output and standard error. */
#ifndef CORE_E2E_H
#define CORE_E2E_H

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core_tmpdir.h"

struct mexo_run {
    int status;      /* exit status, or -1 when killed by a signal */
    std::string out; /* standard output */
    std::string err; /* standard error */
};

inline bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

/* The numbers after every "Cost: " in the text, in order. */
inline std::vector<double> costs_in(const std::string& s)
{
    std::vector<double> v;
    for (size_t at = s.find("Cost: "); at != std::string::npos; at = s.find("Cost: ", at + 1))
        v.push_back(atof(s.c_str() + at + 6));
    return v;
}

class MexoRunTest : public TmpDirTest {
protected:
    static constexpr const char* kOldResult = "result of an earlier run\n";
    static constexpr const char* kOldStat = "stat of an earlier run\n";

    /* Config items by line; tests replace single lines. */
    std::string lines_[8] = {"4", "4", "2 6 loc.txt", "9 doc.txt", "0 tree.txt", "2 3", "0 100", "5"};

    void SetUp() override
    {
        TmpDirTest::SetUp();
        write_file("loc.txt", "1,0,0\n2,10,0\n3,0,10\n4,10,10\n5,5,5\n6,2,8\n");
        write_file("doc.txt", "1,1,2\n2,2,3\n3,3,4\n4,4,5,1\n5,6,7\n6,8,9,1\n");
        write_file("result.txt", kOldResult);
        write_file("stat.txt", kOldStat);
    }

    std::string config_text() const
    {
        std::string s;
        for (const std::string& l : lines_)
            s += l + "\n";
        return s;
    }

    mexo_run run()
    {
        write_file("config.txt", config_text());
        return run_as_is();
    }

    /* Runs without rewriting config.txt. */
    mexo_run run_as_is() { return run_with(""); }

    /* Runs with the given command-line arguments, config.txt as it is,
     * after the shell commands of prefix (a limit, say). */
    mexo_run run_with(const std::string& args, const std::string& prefix = "")
    {
        std::string cmd = prefix + "'" + MEXO_BIN + "' " + args + " >out.txt 2>err.txt";
        int rc = system(cmd.c_str());
        mexo_run r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = read_file("out.txt");
        r.err = read_file("err.txt");
        return r;
    }

    bool old_outputs_intact() const
    {
        return read_file("result.txt") == kOldResult && read_file("stat.txt") == kOldStat;
    }
};

#endif
