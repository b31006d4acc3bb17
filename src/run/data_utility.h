/*
 * Run configuration, dataset loading, keyword lists, statistics output,
 * CPU timing and the random helpers of query generation.  The dataset owns
 * its objects for the whole run; keyword lists belong to their object or
 * query.  Keyword-list entries are counted in stat_v.memory_v.
 */
#ifndef DATA_UTILITY_H
#define DATA_UTILITY_H

#include <cstddef>
#include <ctime>
#include <unordered_map>

#include "data_struct.h"

#define MEXO_PATH_LEN 256 /* 255 characters and the terminator */

typedef std::unordered_map<double, double> keyfreq_map_t; /* keyword -> entries */

typedef struct mexo_config {
    int dim;                       /* coordinates per location */
    int obj_n;                     /* objects to load */
    int key_n;                     /* distinct keywords as stated; unused */
    char loc_file[MEXO_PATH_LEN];  /* location file */
    char doc_file[MEXO_PATH_LEN];  /* keyword file */
    char tree_file[MEXO_PATH_LEN]; /* tree file, written after a build or read */
    int cost_measure;              /* cost measure 1..8 */
    int alg_opt;                   /* algorithm number */
    int prune_opt;                 /* pruning option of algorithm 6; always 0 */
    int q_key_n;                   /* keywords per query */
    int q_set_size;                /* queries in the batch */
    int low;                       /* lower percentile of the keyword window */
    int high;                      /* upper percentile of the keyword window */
    float diag;                    /* not read, stays 0 */
    int tree_tag;                  /* 0: build and save the tree, 1: load it */
    float ratio_thr;               /* not read, stays 0 */
} mexo_config_t;

typedef struct data {
    int dim;         /* coordinates per object */
    int obj_n;       /* number of objects */
    obj_t* obj_v;    /* contiguous array of obj_n objects */
    int key_n;       /* copied from the configuration; unused */
    bst* key_freq_v; /* left null */
} data_t;

/* A zeroed block of n records of size bytes (one byte at least); running out
 * of memory ends the run with status 1. */
void* alloc_zeroed(size_t n, size_t size);

/* Configuration and dataset.  Any input error prints a message naming the
 * file and item and ends the run with status 1. */
mexo_config_t* read_config_mexo();
void check_config(mexo_config_t* cfg);
data_t* read_data_mexo(mexo_config_t* cfg, keyfreq_map_t* keyfreq_hashmap);
/* The keyword window and q_key_n against the dataset's keywords. */
void check_workload(mexo_config_t* cfg, data_t* data_v);

/* Labels of the cost measures and the algorithms; null outside the tables. */
const char* cost_label(int cost_measure);
const char* alg_label(int alg_opt);
int alg_table_size();
int alg_table_number(int pos);

/* CPU time of the process (user plus system) and the statistics file.
 * GetTime gives the seconds between two snapshots of GetCurTime. */
void GetCurTime(struct timespec* curTime);
float GetTime(const struct timespec* timeStart, const struct timespec* timeEnd);
void print_mexo_stat(mexo_config_t* cfg, int cnt);

/* Keyword lists: a dummy head (key 0) followed by the entries. */
void add_keyword_entry(k_node_t*& k_node_v, double key);
void copy_k_list(k_node_t* k_head1, k_node_t* k_head2);
void print_k_list(k_node_t* k_head, FILE* o_fp);
void release_k_list(k_node_t* k_node_v);

/* Points, objects and the dataset. */
void print_loc(loc_t* loc_v, FILE* o_fp);
data_t* alloc_data(int num);
void alloc_obj(obj_t* obj_v, int dim);
void release_data(data_t* data_v);

/* Random helpers of query generation; all draws come from rand(). */
int rand_i(int min, int max);
float rand_f(float min_v, float max_v);
bool is_old(int* rand_v, int cur, int var);

/* Run-wide globals set by the driver. */
extern int cost_tag;
extern data_t* data_v;
extern keyfreq_map_t* keyfreq_hashmap;

#endif
