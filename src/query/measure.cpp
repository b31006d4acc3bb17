/*
 * The measures' names, the one place that spells them, and the table that
 * `mexo --list-measures` prints.  Each formula is spelled from the traits,
 * so the printed table shows what the searches branch on.
 */
#include "measure.h"

static const char* const measure_names[] = {
    "MaxMax", "MaxMax2", "Sum", "max", "MinMax", "MinMax2", "SumMax", "SumMax2",
};

const char* measure_name(int m) { return measure_defined(m) ? measure_names[m - MEASURE_FIRST] : NULL; }

/* One formula per query-distance part (far, near, sum) and per way the
 * diameter joins it (none, added, larger). */
static const char* const formulas[3][3] = {
    {"far", "far + diam", "max(far, diam)"},
    {"near", "near + diam", "max(near, diam)"},
    {"sum", "sum + diam", "max(sum, diam)"},
};

const char* measure_formula(int m)
{
    if (!measure_defined(m))
        return NULL;
    int part = measure_uses_farthest(m) ? 0 : measure_uses_closest(m) ? 1 : 2;
    int diam = measure_adds_diameter(m) ? 1 : measure_maxes_diameter(m) ? 2 : 0;
    return formulas[part][diam];
}

void print_measure_table(FILE* fp)
{
    fprintf(fp, "cost_measure\tname\tcost\n");
    for (int m = MEASURE_FIRST; m <= MEASURE_LAST; m++)
        fprintf(fp, "%d\t%s\t%s\n", m, measure_name(m), measure_formula(m));
}
