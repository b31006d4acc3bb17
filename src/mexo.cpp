/*
 * The run driver and the run-wide globals.  The driver reads the
 * configuration, loads the data, builds or loads the tree, generates the
 * query batch and answers every query with the configured algorithm.
 */
#include <cstdio>

#include "data_utility.h"
#include "irtree.h"

mexo_stat_t stat_v;
IRTree_t IRTree_v;
int cost_tag;
data_t* data_v;
keyfreq_map_t* keyfreq_hashmap;

void mexo()
{
    puts("Reading configuration ...");
}
