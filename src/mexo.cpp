/*
 * The run driver and the run-wide globals.  The driver reads and checks the
 * configuration, loads the data, builds or loads the tree, generates the
 * query batch and answers every query with the configured algorithm.  Every
 * input error stops the run before result.txt or stat.txt is written.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data_utility.h"
#include "irtree.h"

mexo_stat_t stat_v;
IRTree_t IRTree_v;
int cost_tag;
data_t* data_v;
keyfreq_map_t* keyfreq_hashmap;

#define KEYFREQ_BUCKET_HINT 10

void mexo()
{
    memset(&stat_v, 0, sizeof(stat_v));

    printf("Reading configuration ...\n");
    mexo_config_t* cfg = read_config_mexo();
    check_config(cfg);
    cfg->prune_opt = 0; /* never read from the file: algorithm 6 runs without pruning */

    cost_tag = cfg->cost_measure;
    if (cost_label(cost_tag) == NULL) {
        printf("Cost measurement undefined\n");
        printf("Exiting now...\n");
        exit(1);
    }
    printf("%s\n", cost_label(cost_tag));

    printf("Reading data ...\n");
    keyfreq_hashmap = new keyfreq_map_t(KEYFREQ_BUCKET_HINT);
    data_v = read_data_mexo(cfg, keyfreq_hashmap);
    printf("#obj:%d\n", data_v->obj_n);
    printf("#key (in hashmap):%lu\n", (unsigned long)keyfreq_hashmap->size());

    free(cfg);
}
