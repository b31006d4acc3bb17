/*
 * bench_tree: times the tree step on generated datasets.  For each profile
 * and size it writes a dataset with gen_dataset and, in a child process of
 * its own (so the peak resident memory is that cell's), reports CPU seconds
 * (user plus system) of loading it, building the IR-tree, writing the tree
 * file and reading it back, making its snapshot and starting a run on it,
 * the peak resident memory, and the build against a plain
 * R-tree over the same points in the same process (Boost.Geometry, quadratic
 * split with 32/13 entries, built by insertion and by bulk loading).
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "config.h"
#include "cpu_time.h"
#include "data_load.h"
#include "dataset.h"
#include "irtree.h"
#include "run_stop.h"
#include "snapshot_step.h"
#include "tree_file_read.h"
#include "tree_file_write.h"
#include "tree_match.h"

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

typedef bg::model::point<float, 2, bg::cs::cartesian> plain_point_t;
typedef std::pair<plain_point_t, int> plain_value_t; /* point and object position */
typedef bgi::rtree<plain_value_t, bgi::quadratic<32, 13>> plain_rtree_t;

typedef struct bench_opts {
    std::vector<long> sizes;           /* dataset sizes */
    std::vector<std::string> profiles; /* gen_dataset profiles */
    std::string gen_args;              /* extra options for the synthetic profile */
    std::string dir;                   /* working directory for the files */
    bool made_dir;                     /* dir was made here, so it is removed at the end */
    bool build_only;                   /* only load, build and the plain R-tree: a cell holds one tree */
} bench_opts_t;

static const char* DEFAULT_GEN = "--keys 1-8 --vocab 10000 --clusters 20";

static void usage_exit()
{
    fprintf(stderr, "usage: bench_tree [--sizes N,N,...] [--profiles P,P,...] [--dir DIR]\n"
                    "                  [--gen \"gen_dataset options of the synthetic profile\"] [--build-only 1]\n"
                    "defaults: --sizes 10000,100000,1000000 --profiles synthetic,gazetteer\n"
                    "          --gen \"%s\"\n",
            DEFAULT_GEN);
    exit(1);
}

static std::vector<std::string> split_commas(char* s)
{
    std::vector<std::string> v;
    for (char* t = strtok(s, ","); t != NULL; t = strtok(NULL, ","))
        v.push_back(t);
    return v;
}

static bench_opts_t parse_args(int argc, char** argv)
{
    bench_opts_t o;
    o.sizes = {10000, 100000, 1000000};
    o.profiles = {"synthetic", "gazetteer"};
    o.gen_args = DEFAULT_GEN;
    o.build_only = false;
    for (int i = 1; i < argc; i++) {
        if (i + 1 >= argc)
            usage_exit();
        if (strcmp(argv[i], "--sizes") == 0) {
            o.sizes.clear();
            for (const std::string& t : split_commas(argv[++i]))
                o.sizes.push_back(atol(t.c_str()));
        } else if (strcmp(argv[i], "--profiles") == 0) {
            o.profiles = split_commas(argv[++i]);
        } else if (strcmp(argv[i], "--dir") == 0) {
            o.dir = argv[++i];
        } else if (strcmp(argv[i], "--gen") == 0) {
            o.gen_args = argv[++i];
        } else if (strcmp(argv[i], "--build-only") == 0) {
            o.build_only = strcmp(argv[++i], "0") != 0;
        } else {
            usage_exit();
        }
    }
    o.made_dir = true;
    if (o.dir.empty()) {
        char tmpl[] = "/tmp/bench_tree.XXXXXX";
        if (mkdtemp(tmpl) == NULL)
            usage_exit();
        o.dir = tmpl;
    } else if (mkdir(o.dir.c_str(), 0777) != 0) {
        struct stat st;
        if (errno != EEXIST || stat(o.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            fprintf(stderr, "bench_tree: cannot make --dir %s: %s.\n", o.dir.c_str(),
                    strerror(errno == EEXIST ? ENOTDIR : errno));
            exit(1);
        }
        o.made_dir = false; /* the user's folder: only the cells' own files are removed */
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

static float peak_rss_mb()
{
    struct rusage r;
    getrusage(RUSAGE_SELF, &r);
    return (float)r.ru_maxrss / 1024.0f;
}

/* The objects' points, as the plain R-tree indexes them. */
static std::vector<plain_value_t> plain_points(const data_t* d)
{
    std::vector<plain_value_t> v;
    v.reserve((size_t)d->obj_n);
    for (int i = 0; i < d->obj_n; i++)
        v.push_back({plain_point_t(d->obj_v[i].MBR[0].min, d->obj_v[i].MBR[1].min), i});
    return v;
}

/* Seconds of the plain R-tree built by insertion (first) and by bulk loading. */
static std::pair<float, float> time_plain_rtree(const data_t* d)
{
    std::vector<plain_value_t> pts = plain_points(d);
    size_t n_ins = 0, n_bulk = 0;
    float t_ins = timed_quietly([&] {
        plain_rtree_t rt;
        for (const plain_value_t& p : pts)
            rt.insert(p);
        n_ins = rt.size();
    });
    float t_bulk = timed_quietly([&] {
        plain_rtree_t rt(pts.begin(), pts.end());
        n_bulk = rt.size();
    });
    if (n_ins != pts.size() || n_bulk != pts.size())
        fprintf(stderr, "bench_tree: the plain R-tree lost points\n");
    return {t_ins, t_bulk};
}

static void gen_dataset(const bench_opts_t& o, const std::string& profile, long n, const mexo_config_t& cfg)
{
    std::string cmd = std::string(GEN_DATASET_BIN) + " --n " + std::to_string(n) + " --seed 7 --loc " +
                      cfg.loc_file + " --doc " + cfg.doc_file + " --profile " + profile;
    if (profile == "synthetic")
        cmd += " " + o.gen_args;
    cmd += " > /dev/null";
    if (system(cmd.c_str()) != 0) {
        fprintf(stderr, "bench_tree: gen_dataset failed: %s\n", cmd.c_str());
        exit(1);
    }
}

/* The row of a cell that only built its tree: the columns of the write, the
 * read and the snapshot are dashes, the peak resident memory is the build's. */
static void print_build_row(const std::string& profile, long n, size_t keywords, float t_load, float t_build,
                            std::pair<float, float> plain)
{
    printf("%-10s %9ld %8zu %7.2f %7.2f %7s %7s %7s %7s %7s %7s %7s %7s %7s %8.0f %7.3f %7.3f %7.1f %7.1f %s\n",
           profile.c_str(), n, keywords, t_load, t_build, "-", "-", "-", "-", "-", "-", "-", "-", "-", peak_rss_mb(),
           plain.first, plain.second, plain.first > 0 ? t_build / plain.first : 0.0f,
           plain.second > 0 ? t_build / plain.second : 0.0f, "-");
}

/* One table row; runs in a child process. */
static void bench_cell(const bench_opts_t& o, const std::string& profile, long n)
{
    mexo_config_t cfg;
    memset(&cfg, 0, sizeof cfg);
    cfg.dim = 2;
    cfg.obj_n = (int)n;
    snprintf(cfg.loc_file, sizeof cfg.loc_file, "%s/loc_%ld.txt", o.dir.c_str(), n);
    snprintf(cfg.doc_file, sizeof cfg.doc_file, "%s/doc_%ld.txt", o.dir.c_str(), n);
    snprintf(cfg.tree_file, sizeof cfg.tree_file, "%s/tree_%ld.txt", o.dir.c_str(), n);
    gen_dataset(o, profile, n, cfg);

    mem_count_t mem = {0, 0}; /* the query counter of the cell */
    key_freq_t freq;
    data_t* d = NULL;
    mexo_error_t err;
    float t_load = timed_quietly([&] { d = read_data_mexo(&mem, &cfg, &freq, &err); });
    if (d == NULL)
        stop_run(&err);
    IRTree_t tree = {};
    float t_build = timed_quietly([&] { build_IRTree(&mem, &tree, d); });
    if (o.build_only) {
        release_IRTree(&tree, TREE_KEEP_OBJECTS);
        print_build_row(profile, n, freq.pairs.size(), t_load, t_build, time_plain_rtree(d));
        fflush(stdout);
        release_data(d);
        remove(cfg.loc_file);
        remove(cfg.doc_file);
        return;
    }
    IRTree_t built = tree;
    bool written = false, read = false;
    float t_write = timed_quietly([&] { written = print_and_check_tree(&tree, 1, cfg.tree_file, &err); });
    if (!written)
        stop_run(&err);
    release_IRTree(&tree, TREE_KEEP_OBJECTS);
    bool rounded = false;
    float t_read = timed_quietly([&] { read = read_tree(&mem, &tree, cfg.tree_file, &rounded, &err); });
    if (!read)
        stop_run(&err);
    tree_match_files_t files = {cfg.tree_file, cfg.loc_file, cfg.doc_file};
    bool matched = false;
    float t_match = timed_quietly([&] { matched = check_tree_matches_data(&tree, d, &files, rounded, &err); });
    if (!matched)
        stop_run(&err);
    float t_start = t_load + t_read + t_match; /* what a run on the saved tree spends before its queries */
    bool same = tree.inner_n == built.inner_n && tree.leaf_n == built.leaf_n && tree.obj_n == built.obj_n;
    float rss = peak_rss_mb();
    snapshot_run_t snap;
    snprintf(snap.path, sizeof snap.path, "%s.snap", cfg.tree_file);
    cfg.tree_tag = 2;
    bool made = true;
    float t_swrite = timed_quietly([&] { made = make_snapshot(&mem, &cfg, &snap, &tree, d, &freq, &err); });
    release_IRTree(&tree, TREE_FREE_OBJECTS);
    /* A run on the snapshot: its check of the files, its read, and the tree made from it. */
    key_freq_t snap_freq;
    data_t* snap_d = NULL;
    float t_sstart = timed_quietly([&] {
        if (made && load_data_from_snapshot(&cfg, &snap, &snap_freq, &snap_d, &err) && snap_d != NULL &&
            !snapshot_tree_step(&mem, &snap, &tree, snap_d, &err)) {
            free(snap_d);
            snap_d = NULL;
        }
    });
    same = same && snap_d != NULL && snap_freq.pairs.size() == freq.pairs.size() &&
           tree.inner_n == built.inner_n && tree.leaf_n == built.leaf_n && tree.obj_n == built.obj_n;
    release_snapshot(&snap.snap, &tree);
    free(snap_d);
    std::pair<float, float> plain = time_plain_rtree(d);
    printf("%-10s %9ld %8zu %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.3f %7.1f %7.1f %7.2f %8.0f %7.3f %7.3f "
           "%7.1f %7.1f %s\n",
           profile.c_str(), n, freq.pairs.size(), t_load, t_build, t_write, t_read, t_match, t_start, t_swrite,
           t_sstart, t_sstart > 0 ? t_start / t_sstart : 0.0f,
           t_read > 0 ? t_build / t_read : 0.0f, t_build > 0 ? t_write / t_build : 0.0f, rss, plain.first,
           plain.second, plain.first > 0 ? t_build / plain.first : 0.0f,
           plain.second > 0 ? t_build / plain.second : 0.0f, same ? "yes" : "NO");
    fflush(stdout);
    release_data(d);
    remove(cfg.loc_file);
    remove(cfg.doc_file);
    remove(cfg.tree_file);
    remove(snap.path);
}

int main(int argc, char** argv)
{
    bench_opts_t o = parse_args(argc, argv);
    printf("synthetic: gen_dataset %s; gazetteer: gen_dataset --profile gazetteer\n", o.gen_args.c_str());
    printf("CPU seconds (user plus system); RSS: peak resident MB of the cell's process (load to read);\n"
           "R-tree: Boost.Geometry rtree, quadratic<32, 13>, built by insertion / bulk loaded\n");
    printf("match: the loaded tree checked against the dataset; start: load + read + match, the start-up of\n"
           "a run on the saved tree; swrite: the snapshot of the loaded tree made (its files hashed, written);\n"
           "sstart: the start-up of a run on the snapshot (files checked, mapped, tree made); x start: start over\n"
           "sstart; b/read: build over read; w/b: write over build\n");
    printf("keywords: distinct keywords of the dataset; x ins, x bulk: build over R ins and over R bulk;\n"
           "reload: yes when the tree read back has the built tree's numbers of inner nodes, leaves and objects;\n"
           "--build-only 1: only load, build and the plain R-tree (RSS: the peak up to the build)\n");
    printf("%-10s %9s %8s %7s %7s %7s %7s %7s %7s %7s %7s %7s %7s %7s %8s %7s %7s %7s %7s %s\n", "profile", "objects",
           "keywords", "load", "build", "write", "read", "match", "start", "swrite", "sstart", "x start", "b/read",
           "w/b", "RSS MB", "R ins", "R bulk", "x ins", "x bulk", "reload");
    fflush(stdout);
    int failed = 0;
    for (const std::string& profile : o.profiles) {
        for (long n : o.sizes) {
            pid_t pid = fork();
            if (pid == 0) {
                bench_cell(o, profile, n);
                _exit(0);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                fprintf(stderr, "bench_tree: %s at %ld objects failed\n", profile.c_str(), n);
                failed++;
            }
        }
    }
    if (o.made_dir)
        rmdir(o.dir.c_str());
    return failed > 0 ? 1 : 0;
}
