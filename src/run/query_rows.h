/*
 * queries.csv: one comma-separated row per answered query, after a header
 * row.  Lists inside a field (keywords, coordinates, answer ids) are
 * separated by single spaces, so no field ever needs quoting.
 */
#ifndef QUERY_ROWS_H
#define QUERY_ROWS_H

#include <cstdio>

#include "data_struct.h"
#include "query_repeat.h"

#define QUERY_ROWS_FILE "queries.csv"

void print_query_rows_header(FILE* fp);

typedef struct query_row {
    int n;               /* query number, from 1 */
    query_t* q;          /* the query */
    obj_set_t* S;        /* its answer */
    double cost;         /* the answer's cost */
    query_times_t times; /* CPU seconds of the timed calls */
    const char* status;  /* "ok" or the limit that stopped the search */
} query_row_t;

/* A row: the query number, its keywords in list order, its location, the
 * answer's object ids in ascending order, the answer size, the cost, the
 * median, least and largest CPU seconds of the timed calls, their number
 * and the status. */
void print_query_row(FILE* fp, const query_row_t* row);

#endif
