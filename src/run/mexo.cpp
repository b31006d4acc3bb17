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
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alg_table.h"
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
#include "query_rows.h"
#include "records.h"
#include "snapshot_step.h"
#include "text_file.h"
#include "tree_match.h"

#define RESULT_FILE "result.txt"
#define TIME_OUT_LIMIT 5 /* time-outs tolerated before the loop stops */

/* The configuration check has already rejected every number outside the
 * algorithm table. */
obj_set_t* call_alg(mexo_config_t* cfg, query_t* q, struct timespec query_sta, int& cntTimeOut)
{
    const alg_entry_t* a = find_alg(cfg->alg_opt);
    if (a == NULL)
        return NULL;
    alg_call_t c = {q, cfg, query_sta, &cntTimeOut};
    return a->run(&c);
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
 * appended to after; a file that cannot be opened ends the run. */
static FILE* open_answer_file(const char* name, bool first, const char* message)
{
    FILE* fp = fopen(name, first ? "w" : "a");
    if (fp == NULL) {
        fprintf(stderr, "%s", message);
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
static void tree_step(mexo_config_t* cfg, snapshot_run_t* snap, const key_freq_t* freq)
{
    struct timespec IR_tree_sta, IR_tree_end;
    GetCurTime(&IR_tree_sta);
    if (cfg->tree_tag == 0) {
        printf("Building IR-tree ...\n");
        build_IRTree(data_v);
        print_and_check_tree(1, cfg->tree_file);
    } else if (cfg->tree_tag == 2 && snap->fresh) {
        printf("Reading IR-Tree ...\n");
        snapshot_tree_step(snap, data_v);
    } else {
        printf("Reading IR-Tree ...\n");
        tree_match_files_t files = {cfg->tree_file, cfg->loc_file, cfg->doc_file};
        read_tree_matching_data(data_v, &files);
    }
    GetCurTime(&IR_tree_end);
    stat_v.irtree_build_time = GetTime(&IR_tree_sta, &IR_tree_end);
    if (cfg->tree_tag == 2 && !snap->fresh)
        make_snapshot(cfg, snap, data_v, freq);
}

/* Answers every query, writing result.txt and stat.txt after each. */
static void query_loop(mexo_config_t* cfg, query_t** q_set)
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
        struct timespec query_sta, query_end;
        GetCurTime(&query_sta);
        obj_set_t* S = call_alg(cfg, q_set[i], query_sta, cntTimeOut);
        if (S == NULL) {
            printf("---- S is null ----\n");
            exit(1);
        }
        GetCurTime(&query_end);
        float usr_t = GetTime(&query_sta, &query_end);
        usr_t_sum += usr_t;

        double cost = comp_cost(cost_tag, S, q_set[i]);
        cost_sum += cost;
        size_sum += S->obj_n;

        FILE* fp = open_answer_file(RESULT_FILE, i == 0, "Cannot open the mexo_result file.\n");
        print_result(fp, i + 1, q_set[i], S, cost, usr_t);
        close_checked(fp, RESULT_FILE);
        printf("Cost: %0.4lf\n", cost);
        printf("Time: %f\n\n", usr_t);

        FILE* rows = open_answer_file(QUERY_ROWS_FILE, i == 0, "Cannot open the mexo_queries file.\n");
        if (i == 0)
            print_query_rows_header(rows);
        print_query_row(rows, i + 1, q_set[i], S, cost, usr_t);
        close_checked(rows, QUERY_ROWS_FILE);

        stat_v.aver_cost = cost_sum / (i + 1);
        stat_v.aver_size = (float)size_sum / (float)(i + 1);
        stat_v.q_time = usr_t_sum / (i + 1);
        print_mexo_stat(cfg, i + 1);
        release_obj_set(S);
    }
}

void mexo()
{
    memset(&stat_v, 0, sizeof(stat_v));

    printf("Reading configuration ...\n");
    mexo_config_t* cfg = read_config_mexo();
    check_config(cfg);
    query_memory_cap_init();
    cfg->prune_opt = 0; /* never read from the file: algorithm 6 runs without pruning */

    cost_tag = cfg->cost_measure;
    if (cost_label(cost_tag) == NULL) {
        printf("Cost measurement undefined\n");
        printf("Exiting now...\n");
        exit(1);
    }
    printf("%s\n", cost_label(cost_tag));

    printf("Reading data ...\n");
    key_freq_t freq;
    snapshot_run_t snap;
    data_v = load_data(cfg, &freq, &snap);
    key_freq_v = &freq;

    check_workload(cfg, (int)freq.pairs.size());

    tree_step(cfg, &snap, &freq);
    range* MBR = get_MBR_node(IRTree_v.root, IRTree_v.dim);

    printf("Generating queries ...\n");
    query_t** q_set = gen_query_set_counted(cfg->q_set_size, cfg->q_key_n, MBR, data_v, &freq, cfg->low, cfg->high);
    if (q_set == NULL) {
        printf("Query generation failed!\n");
        exit(1);
    }

    printf("Performing Queries ...\n");
    printf("%s:\n", alg_label(cfg->alg_opt));
    query_loop(cfg, q_set);

    for (int i = 0; i < cfg->q_set_size; i++)
        release_query(q_set[i]);
    free(q_set);
    free(MBR);
    free(cfg);
    key_freq_v = NULL;
}
