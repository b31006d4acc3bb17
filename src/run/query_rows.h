/*
 * queries.csv: one comma-separated row per answered query, after a header
 * row.  Lists inside a field (keywords, coordinates, answer ids) are
 * separated by single spaces, so no field ever needs quoting.
 */
#ifndef QUERY_ROWS_H
#define QUERY_ROWS_H

#include <cstdio>

#include "data_struct.h"

#define QUERY_ROWS_FILE "queries.csv"

void print_query_rows_header(FILE* fp);

/* Row of query n: its keywords in list order, its location, the answer's
 * object ids in ascending order, the answer size, the cost and the CPU
 * seconds of the algorithm call. */
void print_query_row(FILE* fp, int n, query_t* q, obj_set_t* S, double cost, double cpu_seconds);

#endif
