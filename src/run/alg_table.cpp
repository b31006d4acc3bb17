/*
 * The algorithm table and the one-line adapters from the driver's call to
 * each entry point.  Table order is the order of --list-algorithms and of
 * the README's table; numbers are unique.
 */
#include <cstring>

#include "alg_table.h"
#include "costenum.h"
#include "cover.h"
#include "korr_alg.h"
#include "korr_alg_new.h"
#include "korr_exact.h"
#include "sum_alg.h"
#include "unified.h"

// Turns an algorithm number into a search over the index and runs it under the limits of one
// query. call_alg finds the table row, fills a query context, starts the limit and hands both to
// alg_run, which calls the row's adapter; the adapter unpacks the context into the arguments its
// search takes. The limit must start before the run, and its outcome must be read before it is
// ended. The remaining functions read the constant table to look up, check and print what an
// algorithm accepts.
static obj_set_t* run_unified_exact(query_ctx_t* c)
{
    return Unified_Approach(c->mem, &c->idx->tree, c->q, UNIFIED_EXACT, c->measure, c->idx->freq);
}
static obj_set_t* run_unified_appro(query_ctx_t* c)
{
    return Unified_Approach(c->mem, &c->idx->tree, c->q, UNIFIED_APPRO, c->measure, c->idx->freq);
}
static obj_set_t* run_korr_exact(query_ctx_t* c) { return Korr_Exact(c->mem, c->stat, &c->idx->tree, c->q, c->measure); }
static obj_set_t* run_korr_appro1(query_ctx_t* c) { return Korr_Appro1(c->mem, &c->idx->tree, c->q); }
// Hands the search the context's error record, which call_alg passes on when the result is NULL.
static obj_set_t* run_korr_appro2(query_ctx_t* c)
{
    return Korr_Appro2(c->mem, c->stat, &c->idx->tree, c->q, c->measure, &c->err);
}
static obj_set_t* run_costenum_exact(query_ctx_t* c)
{
    return CostEnum_Exact(c->mem, c->stat, &c->idx->tree, c->q, c->measure, c->prune_opt);
}
static obj_set_t* run_costenum_appro(query_ctx_t* c)
{
    return CostEnum_Appro(c->mem, c->stat, &c->idx->tree, c->q, c->measure);
}
static obj_set_t* run_sum_exact(query_ctx_t* c) { return Sum_Exact(c->mem, &c->idx->tree, c->q); }
static obj_set_t* run_sum_appro(query_ctx_t* c) { return Sum_Appro(c->mem, &c->idx->tree, c->q); }
static obj_set_t* run_korr_exact_new(query_ctx_t* c)
{
    return Korr_Exact_new(c->mem, c->stat, &c->idx->tree, c->q, c->measure, c->idx->freq);
}
static obj_set_t* run_korr_appro2_new(query_ctx_t* c)
{
    return Korr_Appro2_new(c->mem, c->stat, &c->idx->tree, c->q, c->measure, c->idx->freq);
}
static obj_set_t* run_sum_exact_new(query_ctx_t* c) { return Sum_Exact_new(c->mem, &c->idx->tree, c->q); }
static obj_set_t* run_cover_exact(query_ctx_t* c) { return Cover_Exact(c->mem, &c->idx->tree, c->q, c->measure); }

#define M_(m) MEASURE_BIT(m)
/* The sum searches' tables hold 2^q_key_n entries. */
#define SUM_LIMIT SUM_EXACT_MAX_KEYWORDS, "whose tables hold 2^q_key_n entries"
// Each limit macro fills two fields of a row, max_q_key_n and limit_why; a maximum of 0 means no
// limit.
#define NO_LIMIT 0, NULL
#define COVER_LIMIT COVER_MAX_KEYWORDS, "whose tables hold 2^q_key_n entries"
/* Algorithm 32 serves these measures only, each exactly. */
#define KORR_NEW_MEASURES                                                                              \
    (M_(MEASURE_MAXMAX) | M_(MEASURE_MAXMAX2) | M_(MEASURE_MINMAX) | M_(MEASURE_MINMAX2) | M_(MEASURE_SUMMAX))

// exact lists the measures claimed to be solved optimally and stays within accepts in each row.
// Row 8, for example, runs under all measures but claims the optimum for two.
static const alg_entry_t alg_table[] = {
    /* number, label, entry point, accepts, exact, limit */
    {1, "Unified-Exact", run_unified_exact, MEASURES_ALL, MEASURES_ALL, NO_LIMIT},
    {2, "Unified-Appro", run_unified_appro, MEASURES_ALL, MEASURES_NONE, NO_LIMIT},
    {3, "Korr-Exact", run_korr_exact, MEASURES_ALL, M_(MEASURE_MAXMAX) | M_(MEASURE_MAXMAX2), NO_LIMIT},
    {4, "Korr-Appro1", run_korr_appro1, MEASURES_ALL, MEASURES_NONE, NO_LIMIT},
    {5, "Korr-Appro2", run_korr_appro2, MEASURES_ALL, MEASURES_NONE, NO_LIMIT},
    {6, "Vesp-Exact", run_costenum_exact, MEASURES_ALL, M_(MEASURE_MAXMAX) | M_(MEASURE_MAXMAX2), NO_LIMIT},
    {7, "Vesp-Appro", run_costenum_appro, MEASURES_ALL, MEASURES_NONE, NO_LIMIT},
    {8, "Korr-Sum-Exact", run_sum_exact, MEASURES_ALL, M_(MEASURE_SUM) | M_(MEASURE_SUMMAX2), SUM_LIMIT},
    {9, "Korr-Sum-Appro", run_sum_appro, MEASURES_ALL, MEASURES_NONE, NO_LIMIT},
    {10, "Cover-Exact", run_cover_exact, MEASURES_ALL, MEASURES_ALL, COVER_LIMIT},
    {32, "Korr-Exact-new", run_korr_exact_new, KORR_NEW_MEASURES, KORR_NEW_MEASURES, NO_LIMIT},
    {52, "Korr-Appro2-new", run_korr_appro2_new, MEASURES_ALL, MEASURES_NONE, NO_LIMIT},
    {82, "Sum-Exact-new", run_sum_exact_new, MEASURES_ALL, M_(MEASURE_SUM) | M_(MEASURE_SUMMAX2), SUM_LIMIT},
};

obj_set_t* call_alg(mem_count_t* mem, search_stat_t* stat, mexo_config_t* cfg, const index_t* idx, kw_masks_t* masks,
                    query_limits_t* limits, query_t* q, struct timespec query_sta, int& cntTimeOut,
                    query_limit_reason& stop, mexo_error_t* err)
{
    stop = QUERY_LIMIT_NONE;
    error_clear(err);
    const alg_entry_t* a = find_alg(cfg->alg_opt);
    // An unknown number leaves err cleared and stop at QUERY_LIMIT_NONE, so the NULL alone does
    // not tell the caller why; alg_call_allowed is the check that gives a message.
    if (a == NULL)
        return NULL;
    query_ctx_t c = query_ctx_make(idx, q, (measure_t)cfg->cost_measure, mem, stat);
    c.prune_opt = cfg->prune_opt;
    c.masks = masks;
    // The clock reading comes from the caller, so time spent before this call can count towards
    // the limit.
    query_limit_start(&c.limit, limits, mem, query_sta, query_time_limit(limits));
    obj_set_t* S = alg_run(a, &c);
    // The error is copied only without a result; a returned set leaves err cleared.
    if (S == NULL && c.err.code != ERR_NONE)
        *err = c.err;
    stop = query_limit_hit(&c.limit);
    // S is still returned after a limit was hit, so callers must look at stop before using it as a
    // finished answer. cntTimeOut counts a stop for whatever reason.
    if (stop != QUERY_LIMIT_NONE) {
        query_limit_report(&c.limit);
        cntTimeOut++;
    }
    query_limit_end(&c.limit);
    return S;
}

// Checks neither measure nor keyword count and starts no limit; that is left to the caller.
obj_set_t* alg_run(const alg_entry_t* a, query_ctx_t* c)
{
    query_ctx_begin(c);
    obj_set_t* S = a->run(c);
    query_ctx_end(c);
    return S;
}

int alg_table_size() { return (int)(sizeof(alg_table) / sizeof(alg_table[0])); }

// pos must lie in 0 to alg_table_size() - 1; it is not checked.
const alg_entry_t* alg_table_entry(int pos) { return &alg_table[pos]; }

// Numbers are not positions: 32 sits at position 10, hence the scan.
const alg_entry_t* find_alg(int alg_opt)
{
    for (int i = 0; i < alg_table_size(); i++)
        if (alg_table[i].alg_opt == alg_opt)
            return &alg_table[i];
    return NULL;
}

const char* alg_label(int alg_opt)
{
    const alg_entry_t* a = find_alg(alg_opt);
    return a != NULL ? a->label : NULL;
}

bool measure_in(measure_set_t set, int measure)
{
    // Testing measure_defined first keeps undefined numbers away from MEASURE_BIT.
    return measure_defined(measure) && (set & MEASURE_BIT(measure)) != 0;
}

// With separators ", " and " and ", a set of 1, 2 and 5 becomes "1, 2 and 5". cap must be at least
// 1.
void format_measures(measure_set_t set, const char* sep, const char* last, char* buf, size_t cap)
{
    int n = 0, left = 0;
    for (int m = MEASURE_FIRST; m <= MEASURE_LAST; m++)
        left += measure_in(set, m);
    size_t len = 0;
    buf[0] = '\0';
    // snprintf returns the length it wanted, so len can pass cap; the test ends the loop before
    // cap - len would wrap around.
    for (int m = MEASURE_FIRST; m <= MEASURE_LAST && len < cap; m++) {
        if (!measure_in(set, m))
            continue;
        const char* before = n == 0 ? "" : (left == 1 ? last : sep);
        len += (size_t)snprintf(buf + len, cap - len, "%s%d", before, m);
        n++;
        left--;
    }
    if (n == 0)
        snprintf(buf, cap, "-");
}

void print_alg_table(FILE* fp)
{
    fprintf(fp, "alg_opt\tlabel\taccepts\texact\tlimits\n");
    for (int i = 0; i < alg_table_size(); i++) {
        const alg_entry_t* a = &alg_table[i];
        char accepts[32], exact[32];
        format_measures(a->accepts, ",", ",", accepts, sizeof accepts);
        format_measures(a->exact, ",", ",", exact, sizeof exact);
        fprintf(fp, "%d\t%s\t%s\t%s\t", a->alg_opt, a->label, accepts, exact);
        if (a->max_q_key_n > 0)
            fprintf(fp, "q_key_n<=%d\n", a->max_q_key_n);
        else
            fprintf(fp, "-\n");
    }
}
