/*
 * Whole-file replacement through a temporary file in the same folder (a
 * rename within one file system is atomic).  The pending temporary name
 * lives in a static buffer that the signal handler reads: it is complete
 * before pending is set and is not changed while pending is set.  A
 * handler is given nothing but the signal's number, so the file it removes
 * and the actions it restores are the process's, for the one replacement
 * under way.
 */
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "replace_file.h"

static const char TEMP_SUFFIX[] = ".XXXXXX"; /* mkstemp's template tail */
static const int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGXFSZ};
static const int STOP_SIGNAL_N = (int)(sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0]);

static char target[PATH_MAX];                           /* the file replaced */
static char temp[PATH_MAX + sizeof TEMP_SUFFIX + 1];   /* its temporary file */
static volatile sig_atomic_t pending;                   /* temp exists and is ours */
static bool in_place;                                   /* the target is no regular file and is written directly */
static struct sigaction saved[STOP_SIGNAL_N];          /* the actions before replace_begin */

static void stop_on_signal(int sig)
{
    if (pending)
        unlink(temp);
    pending = 0;
    signal(sig, SIG_DFL);
    raise(sig); /* delivered when the handler returns: the process ends as the signal says */
}

static void catch_stop_signals()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = stop_on_signal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < STOP_SIGNAL_N; i++)
        sigaddset(&sa.sa_mask, STOP_SIGNALS[i]);
    for (int i = 0; i < STOP_SIGNAL_N; i++) {
        sigaction(STOP_SIGNALS[i], NULL, &saved[i]);
        if (saved[i].sa_handler != SIG_IGN) /* an ignored signal (nohup) stays ignored */
            sigaction(STOP_SIGNALS[i], &sa, NULL);
    }
}

static void restore_stop_signals()
{
    for (int i = 0; i < STOP_SIGNAL_N; i++)
        sigaction(STOP_SIGNALS[i], &saved[i], NULL);
}

/* The file a write to path reaches: the end of a chain of symbolic links. */
static bool resolve_target(const char* path)
{
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(path, target) != NULL)
        return true;
    if (strlen(path) >= sizeof target) {
        errno = ENAMETOOLONG;
        return false;
    }
    strcpy(target, path);
    return true;
}

/* "dir/.name.XXXXXX" for "dir/name". */
static bool make_temp_name()
{
    const char* slash = strrchr(target, '/');
    size_t dir_len = slash == NULL ? 0 : (size_t)(slash - target + 1);
    int n = snprintf(temp, sizeof temp, "%.*s.%s%s", (int)dir_len, target, target + dir_len, TEMP_SUFFIX);
    if (n < 0 || (size_t)n >= sizeof temp) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

/* The new file gets the old one's permissions, or those a fresh file gets. */
static void set_mode(int fd)
{
    struct stat st;
    mode_t mode;
    if (stat(target, &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
}

FILE* replace_begin(const char* path)
{
    if (!resolve_target(path) || !make_temp_name())
        return NULL;
    /* A device or a FIFO (/dev/null, a pipe to a compressor) cannot be
     * renamed over and is written as it is. */
    struct stat st;
    in_place = stat(target, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    if (in_place)
        return fopen(target, "w");
    sigset_t block, old;
    sigemptyset(&block);
    for (int i = 0; i < STOP_SIGNAL_N; i++)
        sigaddset(&block, STOP_SIGNALS[i]);
    sigprocmask(SIG_BLOCK, &block, &old);
    int fd = mkstemp(temp);
    if (fd >= 0) {
        pending = 1;
        catch_stop_signals();
    }
    int err = errno;
    sigprocmask(SIG_SETMASK, &old, NULL);
    if (fd < 0) {
        errno = err;
        return NULL;
    }
    set_mode(fd);
    FILE* fp = fdopen(fd, "w");
    if (fp == NULL) {
        err = errno;
        close(fd);
        replace_abandon();
        errno = err;
    }
    return fp;
}

/* A rename is on disk once its folder is; a folder that cannot be synced
 * leaves the rename to the system's own schedule. */
static void sync_folder()
{
    const char* slash = strrchr(target, '/');
    char dir[PATH_MAX];
    if (slash == NULL)
        strcpy(dir, ".");
    else if (slash == target)
        strcpy(dir, "/");
    else
        snprintf(dir, sizeof dir, "%.*s", (int)(slash - target), target);
    int fd = open(dir, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool replace_commit(FILE* fp)
{
    errno = 0;
    if (in_place) {
        bool ok = fflush(fp) == 0 && !ferror(fp);
        int err = errno;
        if (fclose(fp) != 0 && ok)
            return false;
        errno = err != 0 ? err : EIO;
        return ok;
    }
    bool ok = fflush(fp) == 0 && !ferror(fp);
    /* EINVAL: a file system without fsync; the data went to it all the same. */
    ok = ok && (fsync(fileno(fp)) == 0 || errno == EINVAL);
    int err = errno;
    if (fclose(fp) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp, target) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        replace_abandon();
        errno = err != 0 ? err : EIO;
        return false;
    }
    pending = 0;
    restore_stop_signals();
    sync_folder();
    return true;
}

void replace_abandon()
{
    if (!pending)
        return;
    unlink(temp);
    pending = 0;
    restore_stop_signals();
}
