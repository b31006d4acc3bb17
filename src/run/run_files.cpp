/*
 * The run's files before the run touches them.  A file is identified by
 * its device and inode when it exists (stat follows symbolic links, and a
 * hard link has its target's inode), else by its folder's device and inode
 * and its name in it, which is where a write would create it.  The checks
 * only look: nothing is created, truncated or opened for writing.
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mexo_stat.h"
#include "query_rows.h"
#include "run_files.h"

#define CONFIG_FILE "config.txt"
#define LINKS_FOLLOWED 40 /* as many as the system follows in one path */

typedef struct file_id {
    bool exists;  /* the path names a file (through its links) */
    dev_t dev;    /* the file's device, or its folder's */
    ino_t ino;    /* the file's inode, or its folder's */
    char name[NAME_MAX + 1]; /* the last part of the path when the file does not exist */
} file_id_t;

typedef struct run_file {
    const char* shown; /* how a message names it: 'tree_file "x"' or the file name */
    const char* path;  /* the path */
    const char* kind;  /* for an input, "location" ("... is the location file"); null for an output */
} run_file_t;

/* The folder part of path ("." when there is none) into dir. */
static void folder_of(const char* path, char* dir, size_t cap)
{
    const char* slash = strrchr(path, '/');
    if (slash == NULL)
        snprintf(dir, cap, ".");
    else if (slash == path)
        snprintf(dir, cap, "/");
    else
        snprintf(dir, cap, "%.*s", (int)(slash - path), path);
}

/* A symbolic link that names no file yet names where a write creates it. */
static bool dangling_target(const char* path, char* target, size_t cap)
{
    struct stat st;
    char text[PATH_MAX];
    ssize_t n;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode) || (n = readlink(path, text, sizeof text - 1)) < 0)
        return false;
    text[n] = '\0';
    const char* slash = strrchr(path, '/');
    int dir_len = text[0] == '/' || slash == NULL ? 0 : (int)(slash - path + 1);
    int len = snprintf(target, cap, "%.*s%s", dir_len, path, text);
    return len >= 0 && (size_t)len < cap;
}

static file_id_t identify(const char* path, int links_left)
{
    file_id_t id;
    memset(&id, 0, sizeof id);
    struct stat st;
    char target[PATH_MAX];
    if (stat(path, &st) != 0 && links_left > 0 && dangling_target(path, target, sizeof target))
        return identify(target, links_left - 1);
    if (stat(path, &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    char dir[PATH_MAX];
    folder_of(path, dir, sizeof dir);
    if (stat(dir, &st) == 0) {
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    const char* slash = strrchr(path, '/');
    snprintf(id.name, sizeof id.name, "%s", slash == NULL ? path : slash + 1);
    return id;
}

static bool same_file(const char* a, const char* b)
{
    if (strcmp(a, b) == 0)
        return true;
    file_id_t x = identify(a, LINKS_FOLLOWED), y = identify(b, LINKS_FOLLOWED);
    return x.exists == y.exists && x.dev == y.dev && x.ino == y.ino && strcmp(x.name, y.name) == 0;
}

[[noreturn]] static void clash_with_input(const run_file_t* out, const run_file_t* in)
{
    fprintf(stderr, "%s: %s is the %s file.\n", CONFIG_FILE, out->shown, in->kind);
    exit(1);
}

[[noreturn]] static void clash_of_outputs(const run_file_t* out, const run_file_t* other)
{
    fprintf(stderr, "%s: %s is the same file as %s.\n", CONFIG_FILE, out->shown, other->shown);
    exit(1);
}

/* The reason path cannot be written, or null.  An existing file must be
 * writable and no folder; a new one needs a writable folder.  The tree
 * file, replaced through a new file beside it, always needs its folder. */
static const char* unwritable(const char* path, bool replaced)
{
    struct stat st;
    bool exists = stat(path, &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return strerror(EISDIR);
    if (exists && !replaced)
        return access(path, W_OK) == 0 ? NULL : strerror(errno);
    char target[PATH_MAX], dir[PATH_MAX];
    if (!exists || realpath(path, target) == NULL)
        snprintf(target, sizeof target, "%s", path);
    folder_of(target, dir, sizeof dir);
    return access(dir, W_OK | X_OK) == 0 ? NULL : strerror(errno);
}

void check_run_files(const mexo_config_t* cfg)
{
    char tree_shown[MEXO_PATH_LEN + 16];
    snprintf(tree_shown, sizeof tree_shown, "tree_file \"%s\"", cfg->tree_file);
    bool builds = cfg->tree_tag == 0;
    const run_file_t inputs[] = {
        {NULL, cfg->loc_file, "location"},
        {NULL, cfg->doc_file, "keyword"},
        {NULL, CONFIG_FILE, "configuration"},
        {NULL, cfg->tree_file, "tree"},
    };
    char snap_path[MEXO_PATH_LEN + 8], snap_shown[MEXO_PATH_LEN + 24];
    snprintf(snap_path, sizeof snap_path, "%s.snap", cfg->tree_file);
    snprintf(snap_shown, sizeof snap_shown, "the snapshot \"%s\"", snap_path);
    const run_file_t outputs[] = {
        {tree_shown, cfg->tree_file, NULL},
        {RESULT_FILE, RESULT_FILE, NULL},
        {STAT_FILE, STAT_FILE, NULL},
        {QUERY_ROWS_FILE, QUERY_ROWS_FILE, NULL},
        {snap_shown, snap_path, NULL},
    };
    /* The snapshot, written when stale, is checked against the others
     * only: a run on a fresh one writes nothing there. */
    const int input_n = builds ? 3 : 4, first_output = builds ? 0 : 1, output_n = 4;
    const int clash_n = cfg->tree_tag == 2 ? 5 : output_n;
    for (int o = first_output; o < clash_n; o++) {
        for (int i = 0; i < input_n; i++)
            if (same_file(outputs[o].path, inputs[i].path))
                clash_with_input(&outputs[o], &inputs[i]);
        for (int p = first_output; p < o; p++)
            if (same_file(outputs[o].path, outputs[p].path))
                clash_of_outputs(&outputs[o], &outputs[p]);
    }
    for (int o = first_output; o < output_n; o++) {
        const char* why = unwritable(outputs[o].path, o == 0);
        if (why != NULL) {
            fprintf(stderr, "Cannot write %s: %s.\n", outputs[o].path, why);
            exit(1);
        }
    }
}

/* A file system without locks leaves the run unlocked. */
void lock_working_folder()
{
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return; /* held until the process ends; the descriptor stays open */
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == NULL)
        snprintf(cwd, sizeof cwd, ".");
    fprintf(stderr, "Another run is using the folder %s; this run stops.\n", cwd);
    exit(1);
}
