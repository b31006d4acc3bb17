/*
 * The child runner.  Coverage: with libFuzzer's inline 8-bit counters the
 * child increments its own copy of them, so on any exit the child copies
 * the counters into a shared mapping and the parent copies them back
 * before libFuzzer reads them; without instrumentation (the replay build)
 * the section is absent and nothing is copied.  The child's exit goes
 * through an on_exit handler registered last, which runs before libFuzzer's
 * own exit handler and ends the child with its status.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_child.h"

extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak, visibility("hidden")));

/* Sanitizer reports must not end the child with status 1, the readers'
 * status for rejected input: they abort instead.  Leaks are the test
 * suite's concern; a child ended by a reader's error keeps its memory. */
const char* __asan_default_options()
{
    return "abort_on_error=1:detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=1024";
}
const char* __ubsan_default_options() { return "abort_on_error=1:halt_on_error=1:print_stacktrace=1"; }
}

#define CHILD_STDERR "child_stderr.txt"

static uint8_t* shared_counters; /* MAP_SHARED copy of the counter section */

static size_t counter_bytes()
{
    if (__start___sancov_cntrs == NULL || __stop___sancov_cntrs == NULL)
        return 0;
    return (size_t)(__stop___sancov_cntrs - __start___sancov_cntrs);
}

static char workdir[] = "/tmp/mexo_fuzz_XXXXXX";

/* At the fuzzer's exit (never the child's, which leaves through _exit). */
static void remove_workdir()
{
    DIR* dir = opendir(workdir);
    for (dirent* e = dir != NULL ? readdir(dir) : NULL; e != NULL; e = readdir(dir))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            unlink((std::string(workdir) + "/" + e->d_name).c_str());
    if (dir != NULL)
        closedir(dir);
    rmdir(workdir);
}

void fuzz_make_workdir()
{
    if (mkdtemp(workdir) == NULL) {
        perror("fuzz working directory");
        abort();
    }
    atexit(remove_workdir);
    size_t n = counter_bytes();
    if (n > 0) {
        void* m = mmap(NULL, n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) {
            perror("fuzz counter mapping");
            abort();
        }
        shared_counters = (uint8_t*)m;
    }
}

static std::string in_workdir(const char* name) { return std::string(workdir) + "/" + name; }

void fuzz_write_file(const char* name, const char* text, size_t len)
{
    std::string path = in_workdir(name);
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp == NULL || fwrite(text, 1, len, fp) != len || fclose(fp) != 0) {
        perror(path.c_str());
        abort();
    }
}

static void child_exit(int status, void*)
{
    if (shared_counters != NULL)
        memcpy(shared_counters, __start___sancov_cntrs, counter_bytes());
    _exit(status);
}

static void start_child()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL); /* a fuzzer stopped at a time-out takes its child along */
    if (chdir(workdir) != 0)
        _exit(99);
    int null_fd = open("/dev/null", O_WRONLY);
    int err_fd = open(CHILD_STDERR, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null_fd < 0 || err_fd < 0 || dup2(null_fd, 1) < 0 || dup2(err_fd, 2) < 0)
        _exit(99);
    close(null_fd);
    close(err_fd);
    on_exit(child_exit, NULL);
}

static void report_finding(int status)
{
    fprintf(stderr, "==== the child ended with %s %d; its standard error:\n",
            WIFSIGNALED(status) ? "signal" : "status", WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    FILE* fp = fopen(in_workdir(CHILD_STDERR).c_str(), "r");
    char line[4096];
    while (fp != NULL && fgets(line, sizeof(line), fp) != NULL)
        fputs(line, stderr);
    if (fp != NULL)
        fclose(fp);
    abort();
}

void fuzz_run_in_child(void (*body)(const uint8_t*, size_t), const uint8_t* data, size_t size)
{
    fflush(stdout);
    fflush(stderr);
    if (shared_counters != NULL) /* what stays if the child ends abnormally */
        memcpy(shared_counters, __start___sancov_cntrs, counter_bytes());
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        abort();
    }
    if (pid == 0) {
        start_child();
        body(data, size);
        exit(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            perror("waitpid");
            abort();
        }
    }
    if (shared_counters != NULL)
        memcpy(__start___sancov_cntrs, shared_counters, counter_bytes());
    bool normal = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
    if (!normal)
        report_finding(status);
}
