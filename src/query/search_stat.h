/*
 * Statistics of the searches of a run: counts of the work the exact and
 * approximate searches do, summed over the run's queries.  Whoever runs the
 * queries owns the record; the searches only add to it.
 */
#ifndef SEARCH_STAT_H
#define SEARCH_STAT_H

typedef struct search_stat {
    float n_1_sum;        /* owners handled by cost enumeration */
    float achi_sum;       /* achievability tests made */
    float O_t_size_sum;   /* sum of filtered object-set sizes */
    float psi_n_sum;      /* sum of remaining-keyword counts */
    float node_set_n;     /* node sets processed by the exact node-set search */
    float feasible_set_n; /* object-set combinations examined */
    float n_k;            /* nearest-neighbour sets built */
} search_stat_t;

#endif
