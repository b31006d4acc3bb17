/*
 * The pivot search.  Every cover holds the keyword kappa that the fewest
 * candidates hold, so every cover contains a holder h of kappa: the search
 * takes each such h (ascending distance), the candidates that can share a
 * cheaper cover with h (its local list) and a depth-first search over the
 * keywords h misses, rarest first, one holder per keyword, with a lower
 * bound on every completion pruning against the cheapest cover so far.
 *
 * Exactness, measure by measure.  Candidates: any set cheaper than the best
 * has all its members below the walk's bound: d(o) <= far for 1, 2; d(o) <=
 * sum for 7, 8; d(o) <= near + d(nearest, o) <= near + diam for 5, and so
 * d(o) <= 2 max(near, diam) for 6.  Under 1, 2, 7, 8 the cost never falls
 * when a member is added, so some optimal set is a minimal cover: each of
 * its members other than h holds a keyword h misses, and the search, which
 * tries every local holder of each missing keyword, meets a subset of it
 * that covers the query and costs no more.  Under 5 and 6 a member that
 * holds nothing new can lower the closest distance, so an optimal set is a
 * minimal cover C plus its closest member e (possibly in C): the search
 * fixes e among h and the local candidates not farther than h, takes the
 * rest of the cover among candidates at least as far as e, and with near
 * fixed at d(e) the cost is monotone again.  The rounding of computed
 * distances can break a bound drawn from the triangle inequality (5, 6) by
 * a relative 2^-23, so those bounds give rounding_slack.
 */
#include <cmath>
#include <cstdlib>

#include "cover.h"
#include "cover_walk.h"
#include "geometry.h"
#include "measure.h"
#include "query_limit.h"

typedef struct cover_cand {
    obj_t* obj;    /* the object */
    double dist;   /* its distance to the query location */
    uint64_t keys; /* the query keywords it holds */
} cover_cand_t;

typedef struct pivot_state {
    const cover_query_t* cq;
    const sum_table_t* sums; /* least sums of the missing keywords (7, 8), else null */
    cover_best_t* best;      /* the cheapest cover so far */
    cover_cand_t* cand;      /* candidates in ascending distance */
    int cand_n, cand_cap;    /* used and counted entries */
    int* slot;               /* the local list, then the holders of each level's keyword */
    int slot_cap;            /* counted entries */
    int loc_n;               /* local list: slot[0 .. loc_n - 1], ascending distance */
    int lev_n;               /* levels: the keywords the pivot misses, fewest local holders first */
    int lev_key[COVER_MAX_KEYWORDS];
    int lev_at[COVER_MAX_KEYWORDS];  /* first slot of the level's holders */
    int lev_cnt[COVER_MAX_KEYWORDS]; /* its holders */
    obj_t* mem[COVER_MAX_KEYWORDS + 1]; /* the partial cover */
    int mem_n;
    double far, sum, diam; /* of the partial cover */
    double near;           /* 5, 6: the fixed closest member's distance */
    double floor_d;        /* 5, 6: members are at least this far; else -inf */
    uint64_t covered;      /* keywords the partial cover holds */
    bool stopped;          /* a query limit ended the search */
} pivot_state_t;

/* A lower bound on a distance that the triangle inequality gives. */
static inline double tri(double v) { return v - rounding_slack(v); }

static bool near_measure(int m) { return measure_uses_closest(m); }

/* Least sum of the members that still have to hold the keywords outside
 * covered (7, 8); 0 for the other measures. */
static double rest_sum(const pivot_state_t* s, uint64_t covered)
{
    return s->sums != NULL ? s->sums->f[s->cq->full & ~covered] : 0;
}

/* Lower bound on the cost of every cover containing an object dist away
 * that holds keys (for a subtree: its least distance and its keywords). */
static double member_bound(const pivot_state_t* s, double dist, uint64_t keys)
{
    switch (s->cq->measure) {
    case MEASURE_MINMAX: return tri(dist);
    case MEASURE_MINMAX2: return tri(dist) / 2;
    case MEASURE_SUMMAX:
    case MEASURE_SUMMAX2: return dist + rest_sum(s, keys);
    default: return dist;
    }
}

/* Lower bound on the cost of every cover containing h and x, dhx apart. */
static double pair_bound(const pivot_state_t* s, const cover_cand_t* h, const cover_cand_t* x, double dhx)
{
    switch (s->cq->measure) {
    case MEASURE_MAXMAX: return fmax(h->dist, x->dist) + dhx;
    case MEASURE_MAXMAX2: return fmax(fmax(h->dist, x->dist), dhx);
    case MEASURE_MINMAX: return fmax(fmax(tri(h->dist), tri(x->dist)), dhx);
    case MEASURE_MINMAX2: return fmax(dhx, fmax(tri(h->dist), tri(x->dist)) / 2);
    case MEASURE_SUMMAX: return h->dist + x->dist + dhx + rest_sum(s, h->keys | x->keys);
    default: return fmax(h->dist + x->dist + rest_sum(s, h->keys | x->keys), dhx);
    }
}

/* Lower bound on every completion of a partial cover with these figures;
 * the cost itself once covered holds every keyword. */
static double partial_bound(const pivot_state_t* s, double far, double sum, double diam, uint64_t covered)
{
    switch (s->cq->measure) {
    case MEASURE_MAXMAX: return far + diam;
    case MEASURE_MAXMAX2: return fmax(far, diam);
    case MEASURE_MINMAX: return s->near + diam;
    case MEASURE_MINMAX2: return fmax(s->near, diam);
    case MEASURE_SUMMAX: return sum + diam + rest_sum(s, covered);
    default: return fmax(sum + rest_sum(s, covered), diam);
    }
}

/* Holders come in ascending distance: true when this one and every later
 * one makes the partial cover at least as dear as the best. */
static bool holders_exhausted(const pivot_state_t* s, double dist)
{
    double cap = s->best->cost;
    switch (s->cq->measure) {
    case MEASURE_MAXMAX: return dist + s->diam >= cap;
    case MEASURE_MAXMAX2: return dist >= cap;
    case MEASURE_MINMAX: return tri(dist) >= cap;             /* near + diam >= d(x) */
    case MEASURE_MINMAX2: return dist - s->near - rounding_slack(dist) >= cap; /* diam >= d(x) - d(e) */
    case MEASURE_SUMMAX: return s->sum + dist + s->diam >= cap;
    default: return s->sum + dist >= cap;
    }
}

static void grow_counted(void** arr, int* cap, int need, size_t elem, int counted)
{
    if (need <= *cap)
        return;
    int n = *cap == 0 ? 256 : *cap;
    while (n < need)
        n *= 2;
    *arr = realloc(*arr, (size_t)n * elem);
    if (*arr == NULL) {
        fprintf(stderr, "Out of memory in the cover search.\n");
        exit(1);
    }
    mem_add_n(counted, n - *cap);
    *cap = n;
}

static bool cand_keep(void* ctx, double dist, uint64_t keys)
{
    const pivot_state_t* s = (const pivot_state_t*)ctx;
    return member_bound(s, dist, keys) < s->best->cost;
}

/* The walk may end at the distance beyond which member_bound reaches the best. */
static double cand_stop(const pivot_state_t* s)
{
    double cap = s->best->cost;
    switch (s->cq->measure) {
    case MEASURE_MINMAX: return cap / (1 - 0x1p-21);
    case MEASURE_MINMAX2: return 2 * cap / (1 - 0x1p-21);
    default: return cap;
    }
}

static void collect_candidates(pivot_state_t* s)
{
    cover_walk_t w;
    walk_start(&w, s->cq->q->loc_v, s->cq->keys, s->cq->key_n, cand_keep, s);
    w.stop = cand_stop(s);
    double dist;
    uint64_t keys;
    obj_t* obj_v;
    while ((obj_v = walk_next(&w, &dist, &keys)) != NULL) {
        grow_counted((void**)&s->cand, &s->cand_cap, s->cand_n + 1, sizeof(cover_cand_t), SIZE_COVER_CAND);
        s->cand[s->cand_n++] = cover_cand_t{obj_v, dist, keys};
    }
    walk_release(&w);
}

/* The keyword the fewest candidates hold, or -1 when one has none. */
static int rarest_keyword(const pivot_state_t* s)
{
    int cnt[COVER_MAX_KEYWORDS] = {0};
    for (int i = 0; i < s->cand_n; i++)
        for (int j = 0; j < s->cq->key_n; j++)
            cnt[j] += (int)((s->cand[i].keys >> j) & 1);
    int best_j = 0;
    for (int j = 1; j < s->cq->key_n; j++)
        if (cnt[j] < cnt[best_j])
            best_j = j;
    return cnt[best_j] > 0 ? best_j : -1;
}

/* The local list of pivot hi and the holders of each keyword it misses;
 * false when some missing keyword has no local holder. */
static bool build_local(pivot_state_t* s, int hi)
{
    const cover_cand_t* h = &s->cand[hi];
    uint64_t miss = s->cq->full & ~h->keys;
    int cnt[COVER_MAX_KEYWORDS] = {0};
    int total = 0;
    grow_counted((void**)&s->slot, &s->slot_cap, s->cand_n, sizeof(int), SIZE_COVER_SLOT);
    s->loc_n = 0;
    for (int xi = 0; xi < s->cand_n; xi++) {
        const cover_cand_t* x = &s->cand[xi];
        bool adds = (x->keys & miss) != 0;
        if (xi == hi || !(adds || (near_measure(s->cq->measure) && x->dist <= h->dist)))
            continue;
        if (pair_bound(s, h, x, calc_dist_obj(h->obj, x->obj)) >= s->best->cost)
            continue;
        s->slot[s->loc_n++] = xi;
        for (int j = 0; j < s->cq->key_n; j++)
            if ((x->keys & miss) >> j & 1) {
                cnt[j]++;
                total++;
            }
    }
    s->lev_n = 0;
    for (int j = 0; j < s->cq->key_n; j++) {
        if (!(miss >> j & 1))
            continue;
        if (cnt[j] == 0)
            return false;
        int l = s->lev_n++;
        while (l > 0 && cnt[s->lev_key[l - 1]] > cnt[j]) {
            s->lev_key[l] = s->lev_key[l - 1];
            l--;
        }
        s->lev_key[l] = j;
    }
    grow_counted((void**)&s->slot, &s->slot_cap, s->loc_n + total, sizeof(int), SIZE_COVER_SLOT);
    int at = s->loc_n;
    for (int l = 0; l < s->lev_n; l++) {
        s->lev_at[l] = at;
        for (int i = 0; i < s->loc_n; i++)
            if (s->cand[s->slot[i]].keys >> s->lev_key[l] & 1)
                s->slot[at++] = s->slot[i];
        s->lev_cnt[l] = at - s->lev_at[l];
    }
    return true;
}

static void keep_if_cheaper(pivot_state_t* s, double cost)
{
    if (!(cost < s->best->cost))
        return;
    s->best->cost = cost;
    s->best->n = s->mem_n;
    for (int i = 0; i < s->mem_n; i++)
        s->best->member[i] = s->mem[i];
}

static void pivot_dfs(pivot_state_t* s, int lev)
{
    while (lev < s->lev_n && (s->covered >> s->lev_key[lev] & 1))
        lev++;
    if (lev == s->lev_n) {
        keep_if_cheaper(s, partial_bound(s, s->far, s->sum, s->diam, s->covered));
        return;
    }
    if (query_limit_reached()) {
        s->stopped = true;
        return;
    }
    const int* v = s->slot + s->lev_at[lev];
    for (int i = 0; i < s->lev_cnt[lev] && !s->stopped; i++) {
        const cover_cand_t* x = &s->cand[v[i]];
        if (x->dist < s->floor_d)
            continue;
        if (holders_exhausted(s, x->dist))
            break;
        double diam = s->diam;
        for (int k = 0; k < s->mem_n; k++)
            diam = fmax(diam, calc_dist_obj(x->obj, s->mem[k]));
        double far = fmax(s->far, x->dist), sum = s->sum + x->dist;
        uint64_t covered = s->covered | x->keys;
        if (partial_bound(s, far, sum, diam, covered) >= s->best->cost)
            continue;
        double far0 = s->far, sum0 = s->sum, diam0 = s->diam;
        uint64_t covered0 = s->covered;
        s->far = far, s->sum = sum, s->diam = diam, s->covered = covered;
        s->mem[s->mem_n++] = x->obj;
        pivot_dfs(s, lev + 1);
        s->mem_n--;
        s->far = far0, s->sum = sum0, s->diam = diam0, s->covered = covered0;
    }
}

/* Starts the partial cover at the pivot, with e (when not null, a local
 * candidate no farther than it) as its closest member under 5, 6. */
static void search_from(pivot_state_t* s, const cover_cand_t* h, const cover_cand_t* e)
{
    s->mem_n = 0;
    s->mem[s->mem_n++] = h->obj;
    s->far = h->dist, s->sum = h->dist, s->diam = 0, s->covered = h->keys;
    s->near = h->dist;
    s->floor_d = near_measure(s->cq->measure) ? h->dist : -INFINITY;
    if (e != NULL) {
        s->mem[s->mem_n++] = e->obj;
        s->sum += e->dist, s->diam = calc_dist_obj(h->obj, e->obj), s->covered |= e->keys;
        s->near = s->floor_d = e->dist;
    }
    if (partial_bound(s, s->far, s->sum, s->diam, s->covered) < s->best->cost)
        pivot_dfs(s, 0);
}

/* Under 5, 6 every local candidate no farther than the pivot, then the
 * pivot itself, as the closest member: nearest first, so the first one at
 * the best cost ends the loop (the cost is at least the closest distance). */
static void search_pivot(pivot_state_t* s, int hi)
{
    const cover_cand_t* h = &s->cand[hi];
    if (near_measure(s->cq->measure))
        for (int i = 0; i < s->loc_n && !s->stopped; i++) {
            const cover_cand_t* e = &s->cand[s->slot[i]];
            if (e->dist > h->dist || e->dist >= s->best->cost)
                break;
            search_from(s, h, e);
        }
    if (!s->stopped)
        search_from(s, h, NULL);
}

bool pivot_search(const cover_query_t* cq, const sum_table_t* sums, cover_best_t* best)
{
    pivot_state_t s = pivot_state_t();
    s.cq = cq;
    s.sums = sums;
    s.best = best;
    if (query_limit_reached())
        return false;
    collect_candidates(&s);
    int kappa = rarest_keyword(&s);
    bool by_dist = cq->measure != MEASURE_SUMMAX && cq->measure != MEASURE_SUMMAX2; /* member_bound grows with the distance alone */
    for (int hi = 0; kappa >= 0 && hi < s.cand_n && !s.stopped; hi++) {
        const cover_cand_t* h = &s.cand[hi];
        if (!(h->keys >> kappa & 1))
            continue;
        if (member_bound(&s, h->dist, h->keys) >= best->cost) {
            if (by_dist || h->dist >= best->cost)
                break;
            continue;
        }
        if (query_limit_reached()) {
            s.stopped = true;
            break;
        }
        if (build_local(&s, hi))
            search_pivot(&s, hi);
    }
    mem_sub_n(SIZE_COVER_CAND, s.cand_cap);
    mem_sub_n(SIZE_COVER_SLOT, s.slot_cap);
    free(s.cand);
    free(s.slot);
    return !s.stopped;
}
