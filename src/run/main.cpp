/*
 * Program entry.  Without an argument it runs one experiment, every setting
 * coming from config.txt; the only arguments are --help, --version,
 * --list-algorithms and --list-measures, and any other is a usage error
 * (status 2).  Standard output that could not be written (a full device)
 * ends it with status 1.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "alg_table.h"
#include "build_info.h"
#include "measure.h"
#include "mexo.h"
#include "run_stop.h"

#define USAGE_LINE "usage: mexo [--help | --version | --list-algorithms | --list-measures]\n"

static void print_help()
{
    printf(USAGE_LINE
           "\n"
           "Without an argument mexo runs one experiment in the working directory. It\n"
           "reads config.txt and the location and keyword files it names; it builds the\n"
           "IR-tree and writes it to the tree file (tree_tag 0), reads the tree file\n"
           "(tree_tag 1) or reads the tree file's snapshot, tree_file.snap, made from\n"
           "the text files when missing or stale (tree_tag 2, the same outputs as 1);\n"
           "it writes result.txt and queries.csv (one block or row per\n"
           "query) and stat.txt, and prints its progress on standard output. Input\n"
           "errors stop it with status 1 before any output file is written.\n"
           "\n"
           "  --help              this text\n"
           "  --version           the version, the git commit and the build type of mexo\n"
           "  --list-algorithms   the algorithm table, one tab-separated line each\n"
           "  --list-measures     the cost measures, one tab-separated line each\n"
           "\n"
           "Environment (a value out of form stops the run with status 1):\n"
           "  MEXO_TIME_LIMIT_S     CPU seconds a query may take, decimals allowed (3600)\n"
           "  MEXO_MEMORY_LIMIT_MB  counted query memory a query may hold (half the memory)\n"
           "  MEXO_REPEAT           timed calls per query after an untimed one (1: no warm-up)\n"
           "\n"
           "config.txt, the files and the algorithms are described in %s.\n",
           MEXO_README);
}

static void print_version() { printf("mexo %s (commit %s, build %s)\n", MEXO_VERSION, MEXO_COMMIT, MEXO_BUILD_TYPE); }

static void print_algorithms() { print_alg_table(stdout); }

static void print_measures() { print_measure_table(stdout); }

typedef struct flag {
    const char* name;  /* the argument */
    void (*act)();     /* what it prints; the program then ends with status 0 */
} flag_t;

static const flag_t flags[] = {
    {"--help", print_help},
    {"--version", print_version},
    {"--list-algorithms", print_algorithms},
    {"--list-measures", print_measures},
};

static const flag_t* find_flag(const char* arg)
{
    for (const flag_t& f : flags)
        if (strcmp(arg, f.name) == 0)
            return &f;
    return NULL;
}

/* The first argument that is not a flag, or the one after a flag. */
static int usage_error(int argc, char** argv)
{
    const char* bad = find_flag(argv[1]) == NULL || argc < 3 ? argv[1] : argv[2];
    fprintf(stderr, "mexo: unexpected argument \"%s\"\n" USAGE_LINE "Try 'mexo --help'.\n", bad);
    return 2;
}

/* status, or 1 when some output to standard output was lost.  A line
 * written out earlier failed with a reason that is gone by now. */
static int checked_stdout(int status)
{
    errno = 0;
    bool flushed = fflush(stdout) == 0;
    if (flushed && !ferror(stdout))
        return status;
    fprintf(stderr, "Cannot write standard output: %s.\n", flushed ? "a line could not be written" : strerror(errno));
    return 1;
}

int main(int argc, char** argv)
{
    if (argc > 1) {
        const flag_t* f = argc == 2 ? find_flag(argv[1]) : NULL;
        if (f == NULL)
            return usage_error(argc, argv);
        f->act();
        return checked_stdout(0);
    }
    /* Line-buffered even into a file or a pipe: a run that is stopped
     * leaves a log with every line it printed. */
    setvbuf(stdout, NULL, _IOLBF, BUFSIZ);
    try {
        mexo();
    } catch (const std::bad_alloc&) {
        mexo_error_t err;
        error_set(&err, ERR_MEMORY, "Out of memory.");
        stop_run(&err);
    }
    return checked_stdout(0);
}
