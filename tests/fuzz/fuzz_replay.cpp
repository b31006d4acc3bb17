/*
 * Replays inputs through a fuzz target without the fuzzer: every file named
 * on the command line, or found directly in a directory named there, runs
 * twice in this process, and the two outcomes must be the same (an input
 * that leaves state behind for the next shows as another outcome).  The
 * process aborts on the first finding, as the fuzzer would: a crash, a
 * sanitizer report, two outcomes that differ, or an input that runs past
 * its time limit (a hang).  With FUZZ_REPLAY_SHOW set, each outcome is
 * printed.
 */
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_env.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static const unsigned INPUT_SECONDS = 60; /* one run of one input; the fuzzer's -timeout is 30 */
static char running[4096];                /* the input being run, for the time-out message */

static void on_time_out(int)
{
    static const char head[] = "==== replay: time-out (a hang) on ";
    ssize_t w = write(STDERR_FILENO, head, sizeof head - 1);
    w = write(STDERR_FILENO, running, strlen(running));
    w = write(STDERR_FILENO, "\n", 1);
    (void)w;
    abort();
}

static bool read_input(const std::string& path, std::string& out)
{
    FILE* fp = fopen(path.c_str(), "rb");
    if (fp == NULL)
        return false;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), fp)) > 0;)
        out.append(buf, n);
    fclose(fp);
    return true;
}

static std::vector<std::string> inputs_of(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {path};
    std::vector<std::string> files;
    DIR* dir = opendir(path.c_str());
    for (dirent* e = dir != NULL ? readdir(dir) : NULL; e != NULL; e = readdir(dir))
        if (e->d_name[0] != '.')
            files.push_back(path + "/" + e->d_name);
    if (dir != NULL)
        closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

/* One run of the input under the time limit; its outcome. */
static std::string run_once(const std::string& data)
{
    fuzz_set_outcome("");
    alarm(INPUT_SECONDS);
    LLVMFuzzerTestOneInput((const uint8_t*)data.data(), data.size());
    alarm(0);
    return fuzz_outcome();
}

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++)
        for (const std::string& f : inputs_of(argv[i]))
            files.push_back(f);
    bool show = getenv("FUZZ_REPLAY_SHOW") != NULL; /* each input's outcome, for a look at what it reached */
    signal(SIGALRM, on_time_out);
    LLVMFuzzerInitialize(&argc, &argv);
    for (const std::string& f : files) {
        std::string data;
        if (!read_input(f, data)) {
            perror(f.c_str());
            return 1;
        }
        fprintf(stderr, "replay %s (%zu bytes)\n", f.c_str(), data.size());
        snprintf(running, sizeof running, "%s", f.c_str());
        std::string first = run_once(data);
        std::string second = run_once(data);
        if (show)
            fprintf(stderr, "%s\n", first.c_str());
        if (first != second) {
            fprintf(stderr, "==== replay: %s gave another outcome when run again:\n%s\n---- then:\n%s\n", f.c_str(),
                    first.c_str(), second.c_str());
            abort();
        }
    }
    fprintf(stderr, "replayed %zu inputs twice each\n", files.size());
    return 0;
}
