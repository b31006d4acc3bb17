/*
 * The run driver.  It reads and checks the configuration, loads the data,
 * builds or loads the tree, generates the query batch and answers every
 * query with the configured algorithm.  Input errors, a loaded tree that
 * does not hold the dataset among them, stop the run before result.txt,
 * stat.txt, queries.csv or the tree file is written; result.txt and
 * queries.csv are truncated by the first answer of a run and take one block
 * or row per answer, stat.txt is rewritten after each, and a failed write of
 * any of them ends the run with status 1.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alg_table.h"
#include "alloc.h"
#include "config.h"
#include "cost.h"
#include "cpu_time.h"
#include "data_load.h"
#include "globals.h"
#include "irtree.h"
#include "k_list.h"
#include "mexo.h"
#include "mexo_stat.h"
#include "query_gen.h"
#include "query_limit.h"
#include "query_repeat.h"
#include "query_rows.h"
#include "keyword_set.h"
#include "records.h"
#include "run_files.h"
#include "run_stop.h"
#include "snapshot_step.h"
#include "text_file.h"
#include "tree_file_write.h"
#include "tree_match.h"

#define TIME_OUT_LIMIT 5 /* time-outs tolerated before the loop stops */

/* The configuration check has already rejected every number outside the
 * algorithm table.  The call runs under the query limits: a search that
 * reaches one returns its best covering set so far, and the stop is
 * reported and counted as a time-out here. */
obj_set_t* call_alg(mexo_config_t* cfg, const index_t* idx, query_t* q, struct timespec query_sta, int& cntTimeOut,
                    query_limit_reason& stop)
{
    stop = QUERY_LIMIT_NONE;
    const alg_entry_t* a = find_alg(cfg->alg_opt);
    if (a == NULL)
        return NULL;
    query_ctx_t c = query_ctx_make(idx, q, (measure_t)cfg->cost_measure);
    c.prune_opt = cfg->prune_opt;
    query_limit_start(query_sta, query_time_limit());
    obj_set_t* S = a->run(&c);
    if (S == NULL && c.err.code != ERR_NONE)
        stop_run(&c.err);
    stop = query_limit_hit();
    if (stop != QUERY_LIMIT_NONE) {
        query_limit_report();
        cntTimeOut++;
    }
    query_limit_end();
    return S;
}

/* One query's block of result.txt. */
static void print_result(FILE* fp, int n, query_t* q, obj_set_t* S, double cost, float usr_t)
{
    fprintf(fp, "Query #%i:\n", n);
    fprintf(fp, "Keywords: ");
    print_k_list(q->psi_v->k_head, fp);
    fprintf(fp, "Locations: ");
    print_loc(q->loc_v, fp);
    print_obj_set(S, fp);
    fprintf(fp, "Cost: %0.4lf\n", cost);
    fprintf(fp, "Time: %f\n\n", usr_t);
}

/* A per-query output file: truncated for the first answer of the run,
 * appended to after; a file that cannot be opened ends the run with the
 * message's opening words, the file and the reason. */
static FILE* open_answer_file(const char* name, bool first, const char* message)
{
    FILE* fp = fopen(name, first ? "w" : "a");
    if (fp == NULL) {
        fprintf(stderr, "%s %s: %s.\n", message, name, strerror(errno));
        exit(1);
    }
    return fp;
}

/* Loads the dataset and its keyword frequencies, which the workload and
 * some algorithms read, from the text files or from a fresh snapshot. */
static data_t* load_data(mexo_config_t* cfg, key_freq_t* freq, snapshot_run_t* snap)
{
    data_t* d = cfg->tree_tag == 2 ? load_data_from_snapshot(cfg, snap, freq) : NULL;
    if (d == NULL)
        d = read_data_mexo(cfg, freq);
    printf("#obj:%d\n", d->obj_n);
    printf("#key (in hashmap):%lu\n", (unsigned long)freq->pairs.size());
    return d;
}

/* Builds and saves the tree, or loads it (from a fresh snapshot, or from
 * the text file), and records its CPU seconds; a snapshot that was not
 * fresh is made again after the timed step. */
static void tree_step(mexo_config_t* cfg, snapshot_run_t* snap, index_t* idx)
{
    struct timespec IR_tree_sta, IR_tree_end;
    GetCurTime(&IR_tree_sta);
    if (cfg->tree_tag == 0) {
        printf("Building IR-tree ...\n");
        build_IRTree(&idx->tree, idx->data);
        mexo_error_t err;
        if (!print_and_check_tree(&idx->tree, 1, cfg->tree_file, &err))
            stop_run(&err);
    } else if (cfg->tree_tag == 2 && snap->fresh) {
        printf("Reading IR-Tree ...\n");
        snapshot_tree_step(snap, &idx->tree, idx->data);
    } else {
        printf("Reading IR-Tree ...\n");
        tree_match_files_t files = {cfg->tree_file, cfg->loc_file, cfg->doc_file};
        read_tree_matching_data(&idx->tree, idx->data, &files);
    }
    GetCurTime(&IR_tree_end);
    stat_v.irtree_build_time = GetTime(&IR_tree_sta, &IR_tree_end);
    if (cfg->tree_tag == 2 && !snap->fresh)
        make_snapshot(cfg, snap, &idx->tree, idx->data, idx->freq);
}

/* One timed call; S null as the algorithm gives it. */
typedef struct timed_call {
    obj_set_t* S;             /* the answer */
    double cost;              /* its cost, scored outside the timing */
    float usr_t;              /* CPU seconds of the call */
    query_limit_reason stop;  /* the limit that ended it, if any */
} timed_call_t;

static timed_call_t time_call(mexo_config_t* cfg, const index_t* idx, query_t* q, int& cntTimeOut)
{
    timed_call_t c;
    struct timespec query_sta, query_end;
    GetCurTime(&query_sta);
    c.S = call_alg(cfg, idx, q, query_sta, cntTimeOut, c.stop);
    GetCurTime(&query_end);
    c.usr_t = GetTime(&query_sta, &query_end);
    c.cost = c.S != NULL ? comp_cost(cfg->cost_measure, c.S, q) : 0;
    return c;
}

static void stop_at_null_answer(obj_set_t* S)
{
    if (S == NULL) {
        printf("---- S is null ----\n");
        exit(1);
    }
}

/* Ends the run when a repetition's answer differs from the first call's,
 * of ids at cost. */
static void check_repetition(int n, int r, int repeat, const std::vector<int>& ids, double cost,
                             const timed_call_t* c)
{
    if (c->S != NULL && same_answer(ids, cost, answer_ids(c->S), c->cost))
        return;
    fprintf(stderr,
            "Query #%d: repetition %d of %d gave another answer than its first call (%d objects at cost %.12g, "
            "then %d at %.12g); the answers of repeated calls must be identical.\n",
            n, r, repeat, (int)ids.size(), cost, c->S != NULL ? c->S->obj_n : 0, c->cost);
    exit(1);
}

/* Query n answered repeat times, after an untimed warm-up when repeat is
 * above 1.  Every answer must equal the first; a call stopped at a limit
 * ends the repetitions (its answer depends on where the clock stopped it),
 * and its answer and the times so far are the query's.  Only one answer is
 * held at a time, so the memory peak is that of a single call. */
static timed_call_t answer_query(mexo_config_t* cfg, const index_t* idx, query_t* q, int n, int repeat,
                                 int& cntTimeOut, query_times_t* times)
{
    mexo_error_t err;
    if (!query_keywords_known(q->psi_v, idx->freq, &err))
        stop_run(&err);
    timed_call_t c = time_call(cfg, idx, q, cntTimeOut);
    stop_at_null_answer(c.S);
    std::vector<float> usr_ts;
    if (repeat == 1 || c.stop != QUERY_LIMIT_NONE) {
        usr_ts.push_back(c.usr_t);
        *times = summarise_times(usr_ts);
        return c;
    }
    std::vector<int> ids = answer_ids(c.S);
    double cost = c.cost;
    for (int r = 1; r <= repeat; r++) {
        release_obj_set(c.S);
        c = time_call(cfg, idx, q, cntTimeOut);
        usr_ts.push_back(c.usr_t);
        if (c.stop != QUERY_LIMIT_NONE && c.S != NULL)
            break;
        check_repetition(n, r, repeat, ids, cost, &c);
    }
    *times = summarise_times(usr_ts);
    return c;
}

/* Answers every query, writing result.txt and stat.txt after each. */
static void query_loop(mexo_config_t* cfg, const index_t* idx, query_t** q_set, int repeat)
{
    int cntTimeOut = 0;
    double cost_sum = 0;
    int size_sum = 0;
    float usr_t_sum = 0;
    for (int i = 0; i < cfg->q_set_size; i++) {
        /* Tested before each query: the run stops before the query that
         * follows the sixth time-out. */
        if (cntTimeOut > TIME_OUT_LIMIT) {
            printf("Total number of time out exceeds 5! Exit instance.\n");
            break;
        }
        printf("Query #%i ...\n", i + 1);
        query_times_t times;
        timed_call_t a = answer_query(cfg, idx, q_set[i], i + 1, repeat, cntTimeOut, &times);
        obj_set_t* S = a.S;
        float usr_t = (float)times.median;
        usr_t_sum += usr_t;

        double cost = a.cost;
        cost_sum += cost;
        size_sum += S->obj_n;

        FILE* fp = open_answer_file(RESULT_FILE, i == 0, "Cannot open the mexo_result file");
        print_result(fp, i + 1, q_set[i], S, cost, usr_t);
        mexo_error_t err;
        if (!close_checked(fp, RESULT_FILE, &err))
            stop_run(&err);
        printf("Cost: %0.4lf\n", cost);
        printf("Time: %f\n\n", usr_t);

        FILE* rows = open_answer_file(QUERY_ROWS_FILE, i == 0, "Cannot open the mexo_queries file");
        if (i == 0)
            print_query_rows_header(rows);
        query_row_t row = {i + 1, q_set[i], S, cost, times, query_limit_status(a.stop)};
        print_query_row(rows, &row);
        if (!close_checked(rows, QUERY_ROWS_FILE, &err))
            stop_run(&err);

        stat_v.aver_cost = cost_sum / (i + 1);
        stat_v.aver_size = (float)size_sum / (float)(i + 1);
        stat_v.q_time = usr_t_sum / (i + 1);
        print_mexo_stat();
        release_obj_set(S);
    }
}

void mexo()
{
    memset(&stat_v, 0, sizeof(stat_v));
    mexo_error_t err;
    if (!cpu_clock_check(&err))
        stop_run(&err);

    printf("Reading configuration ...\n");
    mexo_config_t* cfg = read_config_mexo();
    check_config(cfg);
    lock_working_folder();
    check_run_files(cfg);
    if (!query_memory_cap_init(&err) || !query_time_limit_init(&err))
        stop_run(&err);
    int repeat = query_repeat_init();
    cfg->prune_opt = 0; /* never read from the file: algorithm 6 runs without pruning */

    if (!measure_defined(cfg->cost_measure)) {
        printf("Cost measurement undefined\n");
        printf("Exiting now...\n");
        fprintf(stderr, "config.txt: item 1 (cost_measure) must be 1 to 8, not %d.\n", cfg->cost_measure);
        exit(1);
    }
    printf("The %s measurement:\n", measure_name(cfg->cost_measure));

    printf("Reading data ...\n");
    key_freq_t freq;
    snapshot_run_t snap;
    index_t idx = {};
    idx.data = load_data(cfg, &freq, &snap);
    idx.freq = &freq;

    check_workload(cfg, (int)freq.pairs.size());

    tree_step(cfg, &snap, &idx);
    range* MBR = get_MBR_node(idx.tree.root, idx.tree.dim);

    printf("Generating queries ...\n");
    query_t** q_set = gen_query_set_counted(cfg->q_set_size, cfg->q_key_n, MBR, idx.data, &freq, cfg->low, cfg->high);
    if (q_set == NULL) {
        printf("Query generation failed!\n");
        exit(1);
    }

    printf("Performing Queries ...\n");
    printf("%s:\n", alg_label(cfg->alg_opt));
    query_loop(cfg, &idx, q_set, repeat);

    for (int i = 0; i < cfg->q_set_size; i++)
        release_query(q_set[i]);
    free(q_set);
    free(MBR);
    free(cfg);
}
