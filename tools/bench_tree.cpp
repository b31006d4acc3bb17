/*
 * bench_tree: times the tree step on generated datasets.  For each size it
 * writes a dataset with gen_dataset, then reports CPU seconds (user plus
 * system) of loading it, building the IR-tree, writing the tree file and reading it back, and
 * the tree counters.  Output is one table row per size.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "data_utility.h"
#include "irtree.h"

typedef struct bench_opts {
    std::vector<long> sizes; /* dataset sizes */
    std::string gen_args;    /* extra options for gen_dataset */
    std::string dir;         /* working directory for the files */
} bench_opts_t;

static void usage_exit()
{
    fprintf(stderr, "usage: bench_tree [--sizes N,N,...] [--dir DIR] [--gen \"gen_dataset options\"]\n"
                    "defaults: --sizes 10000,100000,1000000 --gen \"--keys 1-8 --vocab 10000 --clusters 20\"\n");
    exit(1);
}

static bench_opts_t parse_args(int argc, char** argv)
{
    bench_opts_t o;
    o.sizes = {10000, 100000, 1000000};
    o.gen_args = "--keys 1-8 --vocab 10000 --clusters 20";
    for (int i = 1; i < argc; i++) {
        if (i + 1 >= argc)
            usage_exit();
        if (strcmp(argv[i], "--sizes") == 0) {
            o.sizes.clear();
            for (char* t = strtok(argv[++i], ","); t != NULL; t = strtok(NULL, ","))
                o.sizes.push_back(atol(t));
        } else if (strcmp(argv[i], "--dir") == 0) {
            o.dir = argv[++i];
        } else if (strcmp(argv[i], "--gen") == 0) {
            o.gen_args = argv[++i];
        } else {
            usage_exit();
        }
    }
    if (o.dir.empty()) {
        char tmpl[] = "/tmp/bench_tree.XXXXXX";
        if (mkdtemp(tmpl) == NULL)
            usage_exit();
        o.dir = tmpl;
    }
    return o;
}

/* Runs f and returns its CPU seconds; its output goes to /dev/null. */
template <typename F>
static float timed_quietly(F f)
{
    struct timespec sta, end;
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    FILE* devnull = freopen("/dev/null", "w", stdout);
    GetCurTime(&sta);
    f();
    GetCurTime(&end);
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    (void)devnull;
    return GetTime(&sta, &end);
}

static void bench_one(const bench_opts_t& o, long n)
{
    mexo_config_t cfg;
    memset(&cfg, 0, sizeof cfg);
    cfg.dim = 2;
    cfg.obj_n = (int)n;
    snprintf(cfg.loc_file, sizeof cfg.loc_file, "%s/loc_%ld.txt", o.dir.c_str(), n);
    snprintf(cfg.doc_file, sizeof cfg.doc_file, "%s/doc_%ld.txt", o.dir.c_str(), n);
    snprintf(cfg.tree_file, sizeof cfg.tree_file, "%s/tree_%ld.txt", o.dir.c_str(), n);
    std::string cmd = std::string(GEN_DATASET_BIN) + " --n " + std::to_string(n) + " --seed 7 --loc " +
                      cfg.loc_file + " --doc " + cfg.doc_file + " " + o.gen_args + " > /dev/null";
    if (system(cmd.c_str()) != 0) {
        fprintf(stderr, "bench_tree: gen_dataset failed: %s\n", cmd.c_str());
        exit(1);
    }

    stat_v = mexo_stat_t{};
    keyfreq_map_t freq(10);
    data_t* d = NULL;
    float t_load = timed_quietly([&] { d = read_data_mexo(&cfg, &freq); });
    float t_build = timed_quietly([&] { build_IRTree(d); });
    IRTree_t built = IRTree_v;
    float tree_mb = stat_v.tree_memory_max / 1048576.0f;
    float t_write = timed_quietly([&] { print_and_check_tree(1, cfg.tree_file); });
    struct stat st;
    long file_kb = stat(cfg.tree_file, &st) == 0 ? (long)(st.st_size / 1024) : -1;
    release_IRTree(0);
    float t_read = timed_quietly([&] { read_tree(cfg.tree_file); });
    bool same = IRTree_v.inner_n == built.inner_n && IRTree_v.leaf_n == built.leaf_n &&
                IRTree_v.obj_n == built.obj_n;
    printf("%9ld %8zu %8.2f %8.2f %8.2f %8.2f %7d %7d %6d %9.1f %9ld %s\n", n, freq.size(), t_load,
           t_build, t_write, t_read, built.inner_n, built.leaf_n, built.height, tree_mb, file_kb,
           same ? "yes" : "NO");
    fflush(stdout);
    release_IRTree(1);
    release_data(d);
    remove(cfg.loc_file);
    remove(cfg.doc_file);
    remove(cfg.tree_file);
}

int main(int argc, char** argv)
{
    bench_opts_t o = parse_args(argc, argv);
    printf("gen_dataset options: %s\n", o.gen_args.c_str());
    printf("CPU seconds (user plus system); tree MB is the peak of the index counter\n");
    printf("%9s %8s %8s %8s %8s %8s %7s %7s %6s %9s %9s %s\n", "objects", "keywords", "load", "build",
           "write", "read", "inner", "leaves", "height", "tree MB", "file KB", "reload");
    for (long n : o.sizes)
        bench_one(o, n);
    rmdir(o.dir.c_str());
    return 0;
}
