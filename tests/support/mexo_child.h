/* The mexo executable as a child process of the test, in the working
 * folder: resource limits and signal dispositions are set in the child
 * before it starts, so a test can let a limit end a run, or stop the run
 * with a signal while it works and see how it ended. */
#ifndef MEXO_CHILD_H
#define MEXO_CHILD_H

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

struct child_setup {
    rlim_t file_size = RLIM_INFINITY;    /* RLIMIT_FSIZE: the largest file the run may write */
    rlim_t address_space = RLIM_INFINITY; /* RLIMIT_AS */
    bool ignore_xfsz = false;             /* a write past file_size then fails with EFBIG */
    std::string args;                     /* one command-line argument, or none */
};

struct child_end {
    int status = -1; /* exit status, or -1 when a signal ended it */
    int signal = 0;  /* the signal that ended it, or 0 */
};

/* Standard output goes to out.txt, standard error to err.txt. */
inline pid_t start_mexo(const child_setup& s)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    struct rlimit fs = {s.file_size, s.file_size}, as = {s.address_space, s.address_space};
    setrlimit(RLIMIT_FSIZE, &fs);
    setrlimit(RLIMIT_AS, &as);
    signal(SIGXFSZ, s.ignore_xfsz ? SIG_IGN : SIG_DFL);
    if (s.args.empty())
        execl(MEXO_BIN, MEXO_BIN, (char*)NULL);
    else
        execl(MEXO_BIN, MEXO_BIN, s.args.c_str(), (char*)NULL);
    _exit(127);
}

inline child_end wait_mexo(pid_t pid)
{
    int rc;
    child_end e;
    if (waitpid(pid, &rc, 0) != pid)
        return e;
    if (WIFEXITED(rc))
        e.status = WEXITSTATUS(rc);
    else if (WIFSIGNALED(rc))
        e.signal = WTERMSIG(rc);
    return e;
}

inline child_end run_mexo(const child_setup& s) { return wait_mexo(start_mexo(s)); }

/* A run that has not ended within seconds is killed (it would block the
 * suite): the end then shows SIGKILL. */
inline child_end wait_mexo_or_kill(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 100; i++) {
        int rc;
        if (waitpid(pid, &rc, WNOHANG) == pid) {
            child_end e;
            if (WIFEXITED(rc))
                e.status = WEXITSTATUS(rc);
            else if (WIFSIGNALED(rc))
                e.signal = WTERMSIG(rc);
            return e;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    return wait_mexo(pid);
}

/* AddressSanitizer reserves more address space than any limit a test sets. */
#if defined(__SANITIZE_ADDRESS__)
#define MEXO_CHILD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEXO_CHILD_ASAN 1
#endif
#endif
#ifdef MEXO_CHILD_ASAN
static const bool kAddressLimitsWork = false;
#else
static const bool kAddressLimitsWork = true;
#endif

#endif
