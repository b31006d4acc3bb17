/*
 * Rows of queries.csv.  Coordinates are printed with nine significant
 * digits (every float reads back exactly) and costs with twelve, so that
 * the costs of two runs can be compared beyond result.txt's four decimals.
 */
#include <algorithm>
#include <vector>

#include "query_rows.h"

void print_query_rows_header(FILE* fp)
{
    fprintf(fp, "query,keywords,location,answer_ids,answer_size,cost,cpu_seconds,cpu_min,cpu_max,repeats,status\n");
}

static void print_keywords(FILE* fp, k_node_t* k_head)
{
    for (k_node_t* k = k_head->next; k != NULL; k = k->next)
        fprintf(fp, k == k_head->next ? "%.0lf" : " %.0lf", k->key);
}

static void print_location(FILE* fp, loc_t* loc_v)
{
    for (int j = 0; j < loc_v->dim; j++)
        fprintf(fp, j == 0 ? "%.9g" : " %.9g", (double)loc_v->coord[j]);
}

/* Ascending ids make the answers of two algorithms comparable as sets. */
static void print_answer_ids(FILE* fp, obj_set_t* S)
{
    std::vector<int> ids;
    for (obj_node_t* e = S->head->next; e != NULL; e = e->next)
        ids.push_back(e->obj_v->id);
    std::sort(ids.begin(), ids.end());
    for (size_t i = 0; i < ids.size(); i++)
        fprintf(fp, i == 0 ? "%d" : " %d", ids[i]);
}

void print_query_row(FILE* fp, const query_row_t* row)
{
    fprintf(fp, "%d,", row->n);
    print_keywords(fp, row->q->psi_v->k_head);
    fputc(',', fp);
    print_location(fp, row->q->loc_v);
    fputc(',', fp);
    print_answer_ids(fp, row->S);
    const query_times_t* t = &row->times;
    fprintf(fp, ",%d,%.12g,%.9f,%.9f,%.9f,%d,%s\n", row->S->obj_n, row->cost, t->median, t->min, t->max, t->repeats,
            row->status);
}
