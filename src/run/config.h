/*
 * The run configuration read from config.txt and the checks made right
 * after reading.  Any input error is returned with a message naming the
 * item or the rule.
 */
#ifndef CONFIG_H
#define CONFIG_H

#include "error.h"

#define MEXO_PATH_LEN 256 /* 255 characters and the terminator */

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
    int tree_tag;                  /* 0: build and save the tree, 1: load it, 2: load its snapshot */
    unsigned seed;                 /* seed of the query generator */
} mexo_config_t;

/* Reads config.txt and seeds rand(); null, err naming the item, when the
 * file cannot be read or an item is out of form.  check_config applies the
 * rules; false, err naming the first rule broken. */
mexo_config_t* read_config_mexo(mexo_error_t* err);
bool check_config(mexo_config_t* cfg, mexo_error_t* err);
/* The keyword window and q_key_n against the dataset's k_num distinct
 * keywords, before the tree step; false, err filled, when they do not fit. */
bool check_workload(mexo_config_t* cfg, int k_num, mexo_error_t* err);

#endif
