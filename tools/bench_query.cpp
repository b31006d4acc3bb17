/*
 * bench_query: per-query CPU time of chosen algorithms against the reference
 * branch and bound on the same queries.  The dataset and its tree are loaded
 * once (a missing tree file is built and saved first, then read back like a
 * run with tree_tag 1); each batch is drawn as the driver draws it.  Each
 * algorithm answers the batch in a forked child, query after query like the
 * driver, each query under a CPU limit: a runaway query or a memory stop
 * ends only that child, and no search state leaks between algorithms.  A
 * child takes its writable pages before the first query, so copy-on-write
 * faults, which the driver never has, stay out of the times.
 */
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "alg_table.h"
#include "config.h"
#include "cost.h"
#include "cpu_time.h"
#include "data_load.h"
#include "dataset.h"
#include "irtree.h"
#include "run_stop.h"
#include "query_limit.h"
#include "query_gen.h"
#include "records.h"
#include "reference.h"
#include "search_stat.h"
#include "tree_file_read.h"
#include "tree_file_write.h"

typedef struct bench_cell {
    int alg; /* algorithm number; 0 is the reference */
    int measure;
} bench_cell_t;

typedef struct bench_opts {
    std::string dir;                 /* holds loc.txt and doc.txt */
    std::string tree;                /* tree file, built when missing */
    int obj_n;                       /* objects to load */
    std::vector<int> key_ns;         /* keywords per query */
    std::vector<std::pair<int, int>> bands;
    std::vector<bench_cell_t> cells; /* algorithm and measure pairs */
    int queries;                     /* queries per batch */
    int seed;                        /* srand seed of each batch */
    int cpu_limit;                   /* CPU seconds one query may take */
    long mem_mb;                     /* address-space limit of a query, 0: none */
    int max_stops;                   /* stopped queries after which a cell gives up */
    bool ref;                        /* run the reference */
    double time_limit;               /* CPU seconds of every algorithm's query limit; 0: the run's default */
} bench_opts_t;

#define RUN_ANSWERED 0 /* the search finished */
#define RUN_CPU_KILL 1 /* the child was ended by --cpu-limit */
#define RUN_STOPPED 2  /* the child ended otherwise (a memory limit, a crash) */
#define RUN_CAPPED 3   /* the query limit ended the search with its best set so far */

/* The outcome of one query in a child. */
typedef struct run_out {
    int status;  /* RUN_* */
    double secs; /* CPU seconds of the search */
    double cost; /* cost of the answer under the measure */
} run_out_t;

static void usage_exit()
{
    fprintf(stderr,
            "usage: bench_query --dir DIR --n OBJECTS [--tree FILE] --run ALG:M,M,...[;ALG:M,...]\n"
            "         [--keys K,K,...] [--bands LO-HI,...] [--queries Q] [--seed S]\n"
            "         [--cpu-limit SECONDS] [--mem-mb MB] [--max-stops S] [--ref 0|1] [--time-limit SECONDS]\n"
            "DIR holds loc.txt and doc.txt; defaults: --tree DIR/tree.txt --keys 3,5,8\n"
            "--bands 0-10,10-60 --queries 20 --seed 1 --cpu-limit 60 --max-stops 3 --ref 1\n"
            "(a cell gives up after S stopped queries; --ref 0 leaves the reference out; --time-limit, or\n"
            "MEXO_TIME_LIMIT_S, sets the per-query time limit of every algorithm, which ends a query with its\n"
            "best set so far; --exact-limit is an older name of --time-limit)\n"
            "Columns: alg, label, m (measure), band (keyword frequency band), k (keywords per query);\n"
            "med ms, p90 ms, max ms: median, 90th percentile and maximum CPU milliseconds of the finished\n"
            "queries; x med, x p90, x max: reference time over algorithm time per query, its median, its 90th\n"
            "percentile from the worst end, and the ratio of the maximum times (nan unless every query of the\n"
            "row finished); agree: finished queries whose cost equals the reference's, of those both finished;\n"
            "unfinished: queries ended by --cpu-limit, --mem-mb or a crash, or not run after --max-stops;\n"
            "capped: queries the time limit ended with their best set so far (left out of the other columns)\n");
    exit(1);
}

static std::vector<int> parse_ints(const char* s)
{
    std::vector<int> v;
    std::string t(s);
    for (size_t p = 0; p <= t.size();) {
        size_t e = t.find(',', p);
        if (e == std::string::npos)
            e = t.size();
        if (e > p)
            v.push_back(atoi(t.substr(p, e - p).c_str()));
        p = e + 1;
    }
    return v;
}

/* "1:1,2;8:3" gives the cells (1,1), (1,2), (8,3). */
static std::vector<bench_cell_t> parse_cells(const char* s)
{
    std::vector<bench_cell_t> cells;
    std::string t(s);
    for (size_t p = 0; p < t.size();) {
        size_t e = t.find(';', p);
        if (e == std::string::npos)
            e = t.size();
        std::string part = t.substr(p, e - p);
        size_t colon = part.find(':');
        if (colon == std::string::npos)
            usage_exit();
        int alg = atoi(part.substr(0, colon).c_str());
        if (alg_label(alg) == NULL)
            usage_exit();
        for (int measure : parse_ints(part.c_str() + colon + 1))
            cells.push_back(bench_cell_t{alg, measure});
        p = e + 1;
    }
    return cells;
}

static bench_opts_t parse_args(int argc, char** argv)
{
    bench_opts_t o;
    o.obj_n = 0;
    o.key_ns = {3, 5, 8};
    o.bands = {{0, 10}, {10, 60}};
    o.queries = 20;
    o.seed = 1;
    o.cpu_limit = 60;
    o.mem_mb = 0;
    o.max_stops = 3;
    o.ref = true;
    o.time_limit = 0;
    for (int i = 1; i < argc; i++) {
        if (i + 1 >= argc)
            usage_exit();
        const char* a = argv[i];
        const char* v = argv[++i];
        if (strcmp(a, "--dir") == 0) {
            o.dir = v;
        } else if (strcmp(a, "--n") == 0) {
            o.obj_n = atoi(v);
        } else if (strcmp(a, "--tree") == 0) {
            o.tree = v;
        } else if (strcmp(a, "--run") == 0) {
            o.cells = parse_cells(v);
        } else if (strcmp(a, "--keys") == 0) {
            o.key_ns = parse_ints(v);
        } else if (strcmp(a, "--bands") == 0) {
            o.bands.clear();
            for (const char* b = v; b != NULL; b = strchr(b, ',') ? strchr(b, ',') + 1 : NULL) {
                int lo, hi;
                if (sscanf(b, "%d-%d", &lo, &hi) != 2)
                    usage_exit();
                o.bands.push_back({lo, hi});
            }
        } else if (strcmp(a, "--queries") == 0) {
            o.queries = atoi(v);
        } else if (strcmp(a, "--seed") == 0) {
            o.seed = atoi(v);
        } else if (strcmp(a, "--cpu-limit") == 0) {
            o.cpu_limit = atoi(v);
        } else if (strcmp(a, "--mem-mb") == 0) {
            o.mem_mb = atol(v);
        } else if (strcmp(a, "--max-stops") == 0) {
            o.max_stops = atoi(v);
        } else if (strcmp(a, "--time-limit") == 0 || strcmp(a, "--exact-limit") == 0) {
            o.time_limit = atof(v);
            if (!(o.time_limit > 0))
                usage_exit();
        } else if (strcmp(a, "--ref") == 0) {
            o.ref = atoi(v) != 0;
        } else {
            usage_exit();
        }
    }
    if (o.dir.empty() || o.obj_n <= 0 || o.cells.empty() || o.queries <= 0 || o.cpu_limit <= 0)
        usage_exit();
    if (o.tree.empty())
        o.tree = o.dir + "/tree.txt";
    return o;
}

/* Silences standard output (the searches and the loaders print progress). */
static int mute_stdout()
{
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    if (freopen("/dev/null", "w", stdout) == NULL)
        exit(1);
    return saved;
}

static void unmute_stdout(int saved)
{
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

/* The dataset, its keyword frequencies and the loaded tree into idx. */
static void load(const bench_opts_t& o, mem_count_t* mem, mexo_config_t* cfg, index_t* idx)
{
    memset(cfg, 0, sizeof *cfg);
    cfg->dim = 2;
    cfg->obj_n = o.obj_n;
    snprintf(cfg->loc_file, sizeof cfg->loc_file, "%s/loc.txt", o.dir.c_str());
    snprintf(cfg->doc_file, sizeof cfg->doc_file, "%s/doc.txt", o.dir.c_str());
    snprintf(cfg->tree_file, sizeof cfg->tree_file, "%s", o.tree.c_str());
    int saved = mute_stdout();
    key_freq_t* freq = new key_freq_t;
    mexo_error_t err;
    idx->data = read_data_mexo(mem, cfg, freq, &err);
    if (idx->data == NULL)
        stop_run(&err);
    idx->freq = freq;
    struct stat st;
    if (stat(cfg->tree_file, &st) != 0) {
        build_IRTree(mem, &idx->tree, idx->data);
        if (!print_and_check_tree(&idx->tree, 1, cfg->tree_file, &err))
            stop_run(&err);
        release_IRTree(&idx->tree, TREE_KEEP_OBJECTS);
    }
    if (!read_tree(mem, &idx->tree, cfg->tree_file, NULL, &err))
        stop_run(&err);
    unmute_stdout(saved);
}

/* Appends the objects below node_v, as shallow copies, in leaf order. */
static void collect_tree_objects(node_t* node_v, std::vector<obj_t>& objs)
{
    for (int i = 0; i < node_v->num; i++) {
        if (node_v->level == 0)
            objs.push_back(*(obj_t*)node_v->child[i]);
        else
            collect_tree_objects((node_t*)node_v->child[i], objs);
    }
}

/* The reference searches the objects of the loaded tree (the tree file keeps
 * coordinates to its own precision), through a dataset record of shallow
 * copies that is never released. */
static data_t* tree_data;

/* The loaded index every algorithm searches. */
static index_t bench_index;
static mem_count_t bench_mem;     /* the query counter of the dataset, the batches and the searches */
static search_stat_t bench_stat;  /* the searches' statistics */
static kw_masks_t bench_masks;    /* the keyword masks of the timed queries, kept from query to query */
static query_limits_t bench_limits = query_limits_make(); /* the limits every timed query runs under */

static data_t* tree_dataset(const IRTree_t* tree)
{
    static std::vector<obj_t> objs;
    collect_tree_objects(tree->root, objs);
    data_t* d = (data_t*)calloc(1, sizeof(data_t));
    d->dim = tree->dim;
    d->obj_n = (int)objs.size();
    d->obj_v = objs.data();
    return d;
}

/* The outcome of q for an algorithm, the optimum for the reference (+inf
 * when nothing covers the query, like an algorithm's null answer); secs is
 * left for the caller. */
static run_out_t answer(mexo_config_t* cfg, query_t* q, struct timespec sta)
{
    if (cfg->alg_opt == 0)
        return run_out_t{RUN_ANSWERED, 0, ref_opt_cost(tree_data, q, cfg->cost_measure)};
    int cnt_time_out = 0;
    query_limit_reason stop;
    mexo_error_t err;
    obj_set_t* S =
        call_alg(&bench_mem, &bench_stat, cfg, &bench_index, &bench_masks, &bench_limits, q, sta, cnt_time_out, stop, &err);
    if (S == NULL && err.code != ERR_NONE)
        stop_run(&err);
    double cost = S == NULL ? INFINITY : comp_cost(cfg->cost_measure, S, q);
    release_obj_set(S);
    return run_out_t{stop == QUERY_LIMIT_NONE ? RUN_ANSWERED : RUN_CAPPED, 0, cost};
}

/* User CPU seconds used so far by this process. */
static double cpu_now()
{
    struct rusage r;
    getrusage(RUSAGE_SELF, &r);
    return (double)r.ru_utime.tv_sec + 1e-6 * (double)r.ru_utime.tv_usec + (double)r.ru_stime.tv_sec +
           1e-6 * (double)r.ru_stime.tv_usec;
}

/* Makes every writable page of the child its own before timing: after
 * fork the first write to a page copies it, a cost the driver never pays.
 * A mapping larger than a quarter of the physical memory is a reservation
 * (a sanitizer's shadow memory), not data, and is left alone. */
static void own_writable_pages()
{
    FILE* fp = fopen("/proc/self/maps", "r");
    if (fp == NULL)
        return;
    long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    unsigned long largest = pages > 0 && page_size > 0 ? (unsigned long)pages / 4 * (unsigned long)page_size : ~0ul;
    char line[512];
    while (fgets(line, sizeof line, fp) != NULL) {
        unsigned long lo, hi;
        char perms[8];
        if (sscanf(line, "%lx-%lx %7s", &lo, &hi, perms) == 3 && perms[0] == 'r' && perms[1] == 'w' &&
            hi - lo <= largest)
            madvise((void*)lo, hi - lo, MADV_POPULATE_WRITE);
    }
    fclose(fp);
}

/* In a child: answers queries from..n-1 in turn like the driver, each
 * under a CPU limit of its own, writing each outcome to fd as it ends. */
static void child_answers(const bench_opts_t& o, const bench_cell_t& c, query_t** qs, int from, int fd)
{
    if (o.mem_mb > 0) {
        struct rlimit as = {(rlim_t)o.mem_mb << 20, (rlim_t)o.mem_mb << 20};
        setrlimit(RLIMIT_AS, &as);
    }
    mute_stdout();
    own_writable_pages();
    mexo_config_t cfg;
    memset(&cfg, 0, sizeof cfg);
    cfg.alg_opt = c.alg;
    cfg.cost_measure = c.measure;
    if (o.time_limit > 0)
        query_time_limit_set(&bench_limits, o.time_limit);
    /* Timed with the thread's CPU clock: while a CPU limit is set the
     * process clock advances only at scheduler ticks.  The process has one
     * thread, so both clocks measure the same time. */
    for (int i = from; i < o.queries; i++) {
        /* Only the soft limit moves (its SIGXCPU ends the child): a hard
         * limit once lowered cannot be raised again without privilege, so
         * lowering it would end every later query at the first one's. */
        struct rlimit cpu;
        getrlimit(RLIMIT_CPU, &cpu);
        rlim_t until = (rlim_t)ceil(cpu_now()) + (rlim_t)o.cpu_limit;
        cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY || until < cpu.rlim_max ? until : cpu.rlim_max;
        setrlimit(RLIMIT_CPU, &cpu);
        struct timespec sta, end;
        GetCurTime(&sta);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        double t0 = (double)end.tv_sec + 1e-9 * (double)end.tv_nsec;
        run_out_t r = answer(&cfg, qs[i], sta);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        r.secs = (double)end.tv_sec + 1e-9 * (double)end.tv_nsec - t0;
        if (write(fd, &r, sizeof r) != (ssize_t)sizeof r)
            _exit(1);
    }
    _exit(0);
}

/* Runs the batch in children: one answers the queries in order, and after a
 * query stopped by a limit a new child goes on with the next one, until
 * max_stops queries were stopped; the rest then count as stopped. */
static std::vector<run_out_t> run_batch(const bench_opts_t& o, const bench_cell_t& c, query_t** qs)
{
    std::vector<run_out_t> v;
    int stops = 0;
    while ((int)v.size() < o.queries) {
        if (stops >= o.max_stops) {
            v.push_back(run_out_t{RUN_CPU_KILL, 0, 0});
            continue;
        }
        int fd[2];
        if (pipe(fd) != 0)
            exit(1);
        fflush(stdout);
        pid_t pid = fork();
        if (pid == 0) {
            close(fd[0]);
            child_answers(o, c, qs, (int)v.size(), fd[1]);
        }
        close(fd[1]);
        if (pid < 0)
            exit(1);
        run_out_t r;
        while (read(fd[0], &r, sizeof r) == (ssize_t)sizeof r)
            v.push_back(r);
        close(fd[0]);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        if ((int)v.size() < o.queries) {
            bool cpu = WIFSIGNALED(wstatus) && (WTERMSIG(wstatus) == SIGXCPU || WTERMSIG(wstatus) == SIGKILL);
            v.push_back(run_out_t{cpu ? RUN_CPU_KILL : RUN_STOPPED, 0, 0});
            stops++;
        }
    }
    return v;
}

/* The p-quantile (0..1) by the nearest rank of the sorted values. */
static double quantile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    size_t rank = (size_t)ceil(p * (double)v.size());
    return v[rank > 0 ? rank - 1 : 0];
}

static void print_header()
{
    printf("%-4s %-18s %2s %5s %2s %9s %9s %9s %8s %8s %8s %7s %10s %s\n", "alg", "label", "m", "band", "k",
           "med ms", "p90 ms", "max ms", "x med", "x p90", "x max", "agree", "unfinished", "capped");
}

/* One table row.  The ratios are reference time over algorithm time per
 * query: "x med" is their median, "x p90" the 90th percentile from the
 * worst end, "x max" the ratio of the maximum times. */
static void print_row(const bench_cell_t& c, int k, std::pair<int, int> band, const std::vector<run_out_t>& alg,
                      const std::vector<run_out_t>& ref)
{
    std::vector<double> t, ratio;
    double ref_max = 0, alg_max = 0;
    int agree = 0, both = 0, unfinished = 0, capped = 0;
    for (size_t i = 0; i < alg.size(); i++) {
        if (alg[i].status != RUN_ANSWERED) {
            capped += alg[i].status == RUN_CAPPED;
            unfinished += alg[i].status != RUN_CAPPED;
            continue;
        }
        t.push_back(alg[i].secs * 1e3);
        alg_max = std::max(alg_max, alg[i].secs);
        if (ref[i].status != RUN_ANSWERED)
            continue;
        ref_max = std::max(ref_max, ref[i].secs);
        both++;
        agree += ref_cost_eq(alg[i].cost, ref[i].cost) ? 1 : 0;
        ratio.push_back(ref[i].secs / std::max(alg[i].secs, 1e-6));
    }
    char bandv[32], agreev[32];
    snprintf(bandv, sizeof bandv, "%d-%d", band.first, band.second);
    snprintf(agreev, sizeof agreev, "%d/%d", agree, both);
    std::vector<double> inv;
    for (double r : ratio)
        inv.push_back(-r);
    printf("%-4d %-18.18s %2d %5s %2d %9.3f %9.3f %9.3f %8.2f %8.2f %8.2f %7s %10d %d\n", c.alg,
           c.alg == 0 ? "reference" : alg_label(c.alg), c.measure, bandv, k, quantile(t, 0.5), quantile(t, 0.9),
           t.empty() ? NAN : alg_max * 1e3, quantile(ratio, 0.5), inv.empty() ? NAN : -quantile(inv, 0.9),
           unfinished + capped == 0 && ref_max > 0 ? ref_max / std::max(alg_max, 1e-6) : NAN,
           c.alg == 0 ? "-" : agreev, unfinished, capped);
    fflush(stdout);
}

/* The reference runs once per measure of a batch; each cell compares with it. */
static void bench_batch(const bench_opts_t& o, int k, std::pair<int, int> band, query_t** qs)
{
    std::vector<int> measures;
    for (const bench_cell_t& c : o.cells)
        if (std::find(measures.begin(), measures.end(), c.measure) == measures.end())
            measures.push_back(c.measure);
    for (int m : measures) {
        bench_cell_t ref_cell = {0, m};
        std::vector<run_out_t> ref(o.queries, run_out_t{RUN_STOPPED, 0, 0});
        if (o.ref) {
            ref = run_batch(o, ref_cell, qs);
            print_row(ref_cell, k, band, ref, ref);
        }
        for (const bench_cell_t& c : o.cells)
            if (c.measure == m)
                print_row(c, k, band, run_batch(o, c, qs), ref);
    }
}

int main(int argc, char** argv)
{
    mexo_error_t err;
    if (!query_time_limit_init(&bench_limits, &err))
        stop_run(&err);
    bench_opts_t o = parse_args(argc, argv);
    mexo_config_t cfg;
    load(o, &bench_mem, &cfg, &bench_index);
    masks_serve_tree(&bench_masks, &bench_index.tree); /* ready before the first query, as a run's are */
    masks_populate(&bench_masks);
    tree_data = tree_dataset(&bench_index.tree);
    range* MBR = get_MBR_node(bench_index.tree.root, bench_index.tree.dim);
    printf("%s: %d objects, %d queries per batch, seed %d, CPU limit %d s per query\n", o.dir.c_str(),
           bench_index.data->obj_n, o.queries, o.seed, o.cpu_limit);
    printf("CPU time per query; x: reference time / algorithm time; agree: equal costs\n");
    print_header();
    for (int k : o.key_ns) {
        for (std::pair<int, int> band : o.bands) {
            srand((unsigned)o.seed);
            int saved = mute_stdout();
            query_t** qs = gen_query_set2(&bench_mem, o.queries, k, MBR, bench_index.data, band.first, band.second);
            unmute_stdout(saved);
            if (qs == NULL) {
                fprintf(stderr, "bench_query: no batch for %d keywords in band %d-%d\n", k, band.first,
                        band.second);
                continue;
            }
            bench_batch(o, k, band, qs);
            for (int i = 0; i < o.queries; i++)
                release_query(qs[i]);
            free(qs);
        }
    }
    free(MBR);
    return 0;
}
