/*
 * The run driver, a client of the library (mexo_api.h).  It reads and
 * checks the configuration, opens the index on the dataset, builds or loads
 * the tree, draws the query batch and answers every query with the
 * configured algorithm; it alone prints an error and ends the run.  Input errors, a loaded tree that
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
#include "config.h"
#include "cpu_time.h"
#include "k_list.h"
#include "measure.h"
#include "mexo.h"
#include "mexo_api.h"
#include "mexo_stat.h"
#include "query_limit.h"
#include "query_repeat.h"
#include "query_rows.h"
#include "records.h"
#include "run_files.h"
#include "run_stop.h"
#include "text_file.h"

#define TIME_OUT_LIMIT 5 /* time-outs tolerated before the loop stops */

/* A library error ends the run with its message and status. */
static void stop_on_error(bool ok, const mexo_error_t* err)
{
    if (!ok)
        stop_run(err);
}

/* One query's block of result.txt. */
static void print_result(FILE* fp, int n, const query_t* q, obj_set_t* S, double cost, float usr_t)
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

/* Opens the index on the configured dataset (from a fresh snapshot with
 * tree_tag 2) and prints its sizes. */
static mexo_index_t* open_dataset(const mexo_config_t* cfg)
{
    mexo_dataset_t d = {cfg->loc_file, cfg->doc_file, cfg->dim, cfg->obj_n, cfg->tree_tag == 2 ? cfg->tree_file : NULL};
    mexo_error_t err;
    mexo_index_t* idx = mexo_index_open(&d, &err);
    stop_on_error(idx != NULL, &err);
    mexo_index_info_t info = mexo_index_info(idx);
    printf("#obj:%d\n", info.obj_n);
    printf("#key (in hashmap):%lu\n", (unsigned long)info.key_n);
    return idx;
}

/* Builds and saves the tree, or loads it, and gives its CPU seconds; a
 * snapshot that was not fresh is made again after the timed step. */
static float tree_step(const mexo_config_t* cfg, mexo_index_t* idx)
{
    mexo_error_t err;
    struct timespec IR_tree_sta, IR_tree_end;
    GetCurTime(&IR_tree_sta);
    if (cfg->tree_tag == 0) {
        printf("Building IR-tree ...\n");
        stop_on_error(mexo_index_build(idx, &err), &err);
        stop_on_error(mexo_index_save(idx, cfg->tree_file, &err), &err);
    } else {
        printf("Reading IR-Tree ...\n");
        stop_on_error(mexo_index_load(idx, cfg->tree_file, &err), &err);
    }
    GetCurTime(&IR_tree_end);
    float seconds = GetTime(&IR_tree_sta, &IR_tree_end);
    stop_on_error(mexo_index_keep_snapshot(idx, &err), &err);
    return seconds;
}

/* What a run asks of every answer. */
typedef struct run_call {
    mexo_index_t* idx;
    const mexo_config_t* cfg;
    const mexo_workload_t* w;
} run_call_t;

/* One timed call of query i; a stopped search counts as a time-out.  A
 * search that fails, or finds no answer, ends the run. */
static void time_call(const run_call_t* r, int i, int& cntTimeOut, mexo_answer_t* a)
{
    mexo_error_t err;
    stop_on_error(mexo_workload_answer(r->idx, r->cfg->alg_opt, r->cfg->cost_measure, r->w, i, a, &err), &err);
    if (a->set == NULL) {
        printf("---- S is null ----\n");
        exit(1);
    }
    if (a->stop != MEXO_STOP_NONE)
        cntTimeOut++;
}

/* Ends the run when a repetition's answer differs from the first call's,
 * of ids at cost. */
static void check_repetition(int n, int r, int repeat, const std::vector<int>& ids, double cost,
                             const mexo_answer_t* a)
{
    if (same_answer(ids, cost, a->ids, a->cost))
        return;
    fprintf(stderr,
            "Query #%d: repetition %d of %d gave another answer than its first call (%d objects at cost %.12g, "
            "then %d at %.12g); the answers of repeated calls must be identical.\n",
            n, r, repeat, (int)ids.size(), cost, (int)a->ids.size(), a->cost);
    exit(1);
}

/* Query i answered repeat times, after an untimed warm-up when repeat is
 * above 1.  Every answer must equal the first; a call stopped at a limit
 * ends the repetitions (its answer depends on where the clock stopped it),
 * and its answer and the times so far are the query's.  Only one answer is
 * held at a time, so the memory peak is that of a single call. */
static void answer_query(const run_call_t* r, int i, int repeat, int& cntTimeOut, mexo_answer_t* a,
                         query_times_t* times)
{
    time_call(r, i, cntTimeOut, a);
    std::vector<float> usr_ts;
    if (repeat == 1 || a->stop != MEXO_STOP_NONE) {
        usr_ts.push_back(a->seconds);
        *times = summarise_times(usr_ts);
        return;
    }
    std::vector<int> ids = a->ids;
    double cost = a->cost;
    for (int k = 1; k <= repeat; k++) {
        mexo_answer_release(a);
        time_call(r, i, cntTimeOut, a);
        usr_ts.push_back(a->seconds);
        if (a->stop != MEXO_STOP_NONE)
            break;
        check_repetition(i + 1, k, repeat, ids, cost, a);
    }
    *times = summarise_times(usr_ts);
}

/* Answers every query, writing result.txt, queries.csv and stat.txt after
 * each. */
static void query_loop(const run_call_t* r, int repeat, run_figures_t* fig)
{
    int cntTimeOut = 0;
    double cost_sum = 0;
    float usr_t_sum = 0;
    for (int i = 0; i < r->cfg->q_set_size; i++) {
        /* Tested before each query: the run stops before the query that
         * follows the sixth time-out. */
        if (cntTimeOut > TIME_OUT_LIMIT) {
            printf("Total number of time out exceeds 5! Exit instance.\n");
            break;
        }
        printf("Query #%i ...\n", i + 1);
        query_times_t times;
        mexo_answer_t a;
        answer_query(r, i, repeat, cntTimeOut, &a, &times);
        const query_t* q = mexo_workload_record(r->w, i);
        float usr_t = (float)times.median;
        usr_t_sum += usr_t;
        cost_sum += a.cost;

        FILE* fp = open_answer_file(RESULT_FILE, i == 0, "Cannot open the mexo_result file");
        print_result(fp, i + 1, q, a.set, a.cost, usr_t);
        mexo_error_t err;
        stop_on_error(close_checked(fp, RESULT_FILE, &err), &err);
        printf("Cost: %0.4lf\n", a.cost);
        printf("Time: %f\n\n", usr_t);

        FILE* rows = open_answer_file(QUERY_ROWS_FILE, i == 0, "Cannot open the mexo_queries file");
        if (i == 0)
            print_query_rows_header(rows);
        query_limit_reason stop = a.stop == MEXO_STOP_TIME     ? QUERY_LIMIT_TIME
                                  : a.stop == MEXO_STOP_MEMORY ? QUERY_LIMIT_MEMORY
                                                               : QUERY_LIMIT_NONE;
        query_row_t row = {i + 1, (query_t*)q, a.set, a.cost, times, query_limit_status(stop)};
        print_query_row(rows, &row);
        stop_on_error(close_checked(rows, QUERY_ROWS_FILE, &err), &err);

        fig->aver_cost = cost_sum / (i + 1);
        fig->q_time = usr_t_sum / (i + 1);
        fig->query_memory_mb = a.query_memory_mb;
        fig->index_memory_mb = a.index_memory_mb;
        print_mexo_stat(fig);
        mexo_answer_release(&a);
    }
}

/* The cost measure is tested after the other items, with its own lines on
 * standard output. */
static void check_measure(int measure)
{
    if (measure_defined(measure))
        return;
    printf("Cost measurement undefined\n");
    printf("Exiting now...\n");
    fprintf(stderr, "config.txt: item 1 (cost_measure) must be 1 to 8, not %d.\n", measure);
    exit(1);
}

void mexo()
{
    mexo_error_t err;
    stop_on_error(cpu_clock_check(&err), &err);

    printf("Reading configuration ...\n");
    mexo_config_t* cfg = read_config_mexo(&err);
    stop_on_error(cfg != NULL && check_config(cfg, &err), &err);
    lock_working_folder();
    check_run_files(cfg);
    query_limits_t limits = query_limits_make();
    stop_on_error(query_memory_cap_init(&limits, &err) && query_time_limit_init(&limits, &err), &err);
    mexo_use_limits(&limits);
    int repeat = query_repeat_init();

    check_measure(cfg->cost_measure);
    printf("The %s measurement:\n", measure_name(cfg->cost_measure));

    printf("Reading data ...\n");
    mexo_index_t* idx = open_dataset(cfg);
    stop_on_error(check_workload(cfg, mexo_index_info(idx).key_n, &err), &err);

    run_figures_t fig = {0, 0, 0, 0, 0};
    fig.tree_seconds = tree_step(cfg, idx);

    printf("Generating queries ...\n");
    mexo_workload_settings_t ws = {cfg->q_key_n, cfg->q_set_size, cfg->low, cfg->high, cfg->seed};
    mexo_workload_t* w = mexo_workload_draw(idx, &ws, &err);
    if (w == NULL) {
        printf("%s\n", err.message);
        exit(1);
    }

    printf("Performing Queries ...\n");
    printf("%s:\n", alg_label(cfg->alg_opt));
    run_call_t r = {idx, cfg, w};
    query_loop(&r, repeat, &fig);

    mexo_workload_release(w);
    mexo_index_close(idx);
    free(cfg);
}
