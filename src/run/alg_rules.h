/*
 * The rules an algorithm call and a workload must meet, each broken rule
 * written as a message without its source: the configuration check prefixes
 * "config.txt: " and stops the run, the library returns it as an error.
 * Every function returns true when the rule holds and leaves why untouched.
 */
#ifndef ALG_RULES_H
#define ALG_RULES_H

#include <cstddef>

/* alg_opt is in the algorithm table, accepts measure (an undefined measure
 * is left to the measure check) and takes q_key_n keywords; tested in that
 * order. */
bool alg_call_allowed(int alg_opt, int measure, int q_key_n, char* why, size_t cap);

/* The workload's settings that do not depend on the dataset. */
typedef struct workload_rules {
    int q_key_n;    /* keywords per query */
    int q_set_size; /* queries in the batch */
    int low;        /* lower percentile of the keyword window */
    int high;       /* upper percentile of the keyword window */
    int dim;        /* coordinates of a query location */
} workload_rules_t;

/* q_key_n at least 1, q_set_size not negative, low and high 0 to 100 and
 * low not above high. */
bool workload_settings_allowed(const workload_rules_t* w, char* why, size_t cap);
/* The keyword window of a dataset with k_num keywords (doc_file names it)
 * holds q_key_n of them, and the batch fits in half of the memory the
 * process may hold.  source opens the message of a q_key_n that does not
 * fit ("config.txt: " for the run, "" for the library). */
bool workload_fits_dataset(const workload_rules_t* w, int k_num, const char* doc_file, const char* source, char* why,
                           size_t cap);

#endif
