/*
 * The pivot search.  Every cover holds the keyword kappa that the fewest
 * candidates hold, so every cover contains a holder h of kappa: the search
 * takes each such h (ascending distance), the candidates that can share a
 * cheaper cover with h (its local list) and a depth-first search over the
 * keywords h misses, one holder per keyword.  Each step takes the missing
 * keyword whose cheapest holder raises a lower bound of the cover most,
 * and gives up when that bound, or one combining what all missing keywords
 * force, reaches the cheapest cover so far; every local candidate's
 * largest distance to the members (its reach) is kept per depth, so these
 * bounds cost no distance.  A holder whose branch is done is left out of
 * its later siblings' branches, and a pivot out of the later pivots'.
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
#include <cstring>

#include "alloc.h"
#include "cover.h"
#include "cover_walk.h"
#include "geometry.h"
#include "irtree.h"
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
    float* pt;               /* the candidates' coordinates, dim per candidate, in their order */
    int pt_cap;              /* counted coordinates */
    int dim;                 /* coordinates per point */
    int* slot;               /* the local list (candidate numbers), then each level's holders (local positions) */
    int slot_cap;            /* counted entries */
    int loc_n;               /* local list: slot[0 .. loc_n - 1], ascending distance */
    double* reach;           /* per partial cover of d members, loc_n entries from reach + (d - 1) * loc_n:
                                each local candidate's largest distance to the members */
    int reach_cap;           /* counted entries */
    char* banned;            /* per local position: the depth (members) of the branch that took the
                                candidate and whose later siblings leave it out; 0 when free */
    int banned_cap;          /* counted entries */
    int kappa;               /* the pivot keyword */
    int lev_n;               /* levels: the keywords the pivot misses */
    int lev_key[COVER_MAX_KEYWORDS];
    int lev_at[COVER_MAX_KEYWORDS];  /* first slot of the level's holders */
    int lev_cnt[COVER_MAX_KEYWORDS]; /* its holders */
    int lev_by_size[COVER_MAX_KEYWORDS]; /* the levels, fewest holders first */
    int lev_from[COVER_MAX_KEYWORDS];    /* the level's first holder at least floor_d away */
    obj_t* mem[COVER_MAX_KEYWORDS + 1]; /* the partial cover */
    int mem_n;
    double far, sum, diam; /* of the partial cover */
    double near;           /* 5, 6: the fixed closest member's distance */
    double floor_d;        /* 5, 6: members are at least this far; else -inf */
    uint64_t covered;      /* keywords the partial cover holds */
    bool stopped;          /* a query limit ended the search */
} pivot_state_t;

/* Larger and smaller of two distances (never NaN here), without a call. */
static inline double dmax(double a, double b) { return a > b ? a : b; }
static inline double dmin(double a, double b) { return a < b ? a : b; }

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
    case MEASURE_MAXMAX: return dmax(h->dist, x->dist) + dhx;
    case MEASURE_MAXMAX2: return dmax(dmax(h->dist, x->dist), dhx);
    case MEASURE_MINMAX: return dmax(dmax(tri(h->dist), tri(x->dist)), dhx);
    case MEASURE_MINMAX2: return dmax(dhx, dmax(tri(h->dist), tri(x->dist)) / 2);
    case MEASURE_SUMMAX: return h->dist + x->dist + dhx + rest_sum(s, h->keys | x->keys);
    default: return dmax(h->dist + x->dist + rest_sum(s, h->keys | x->keys), dhx);
    }
}

/* Lower bound on every completion of a partial cover with these figures;
 * the cost itself once covered holds every keyword. */
static double partial_bound(const pivot_state_t* s, double far, double sum, double diam, uint64_t covered)
{
    switch (s->cq->measure) {
    case MEASURE_MAXMAX: return far + diam;
    case MEASURE_MAXMAX2: return dmax(far, diam);
    case MEASURE_MINMAX: return s->near + diam;
    case MEASURE_MINMAX2: return dmax(s->near, diam);
    case MEASURE_SUMMAX: return sum + diam + rest_sum(s, covered);
    default: return dmax(sum + rest_sum(s, covered), diam);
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

/* The distance of candidates a and b, computed as calc_dist_obj computes
 * it (float differences, squares summed in double), from the copied
 * coordinates. */
static inline double cand_dist(const pivot_state_t* s, int a, int b)
{
    const float* pa = s->pt + (size_t)a * s->dim;
    const float* pb = s->pt + (size_t)b * s->dim;
    double sum = 0;
    for (int c = 0; c < s->dim; c++) {
        float d = pa[c] - pb[c];
        sum += (double)d * (double)d;
    }
    return sqrt(sum);
}

static void grow_counted(mem_count_t* mem, void** arr, int* cap, int need, size_t elem, int counted)
{
    if (need <= *cap)
        return;
    int n = *cap == 0 ? 256 : *cap;
    while (n < need)
        n *= 2;
    *arr = realloc_checked(*arr, (size_t)n, elem);
    mem_add_n(mem, counted, n - *cap);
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
    walk_start(s->cq->mem, &w, s->cq->tree, s->cq->q->loc_v, s->cq->keys, s->cq->key_n, cand_keep, s);
    w.stop = cand_stop(s);
    double dist;
    uint64_t keys;
    obj_t* obj_v;
    while ((obj_v = walk_next(&w, &dist, &keys)) != NULL) {
        grow_counted(s->cq->mem, (void**)&s->cand, &s->cand_cap, s->cand_n + 1, sizeof(cover_cand_t), SIZE_COVER_CAND);
        grow_counted(s->cq->mem, (void**)&s->pt, &s->pt_cap, (s->cand_n + 1) * s->dim, sizeof(float), SIZE_COVER_COORD);
        for (int c = 0; c < s->dim; c++)
            s->pt[s->cand_n * s->dim + c] = obj_v->MBR[c].min;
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
    grow_counted(s->cq->mem, (void**)&s->slot, &s->slot_cap, s->cand_n, sizeof(int), SIZE_COVER_SLOT);
    grow_counted(s->cq->mem, (void**)&s->reach, &s->reach_cap, s->cand_n, sizeof(double), SIZE_COVER_SLOT);
    s->loc_n = 0;
    for (int xi = 0; xi < s->cand_n; xi++) {
        const cover_cand_t* x = &s->cand[xi];
        bool adds = (x->keys & miss) != 0;
        if (xi == hi || !(adds || (near_measure(s->cq->measure) && x->dist <= h->dist)))
            continue;
        if (xi < hi && (x->keys >> s->kappa & 1))
            continue; /* an earlier pivot: every cover holding it was searched from it */
        double dhx = cand_dist(s, hi, xi);
        if (pair_bound(s, h, x, dhx) >= s->best->cost)
            continue;
        s->reach[s->loc_n] = dhx; /* the pivot alone */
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
        s->lev_key[s->lev_n++] = j;
    }
    grow_counted(s->cq->mem, (void**)&s->slot, &s->slot_cap, s->loc_n + total, sizeof(int), SIZE_COVER_SLOT);
    int at = s->loc_n;
    for (int l = 0; l < s->lev_n; l++) {
        s->lev_at[l] = at;
        for (int i = 0; i < s->loc_n; i++)
            if (s->cand[s->slot[i]].keys >> s->lev_key[l] & 1)
                s->slot[at++] = i;
        s->lev_cnt[l] = at - s->lev_at[l];
        int r = l;
        for (; r > 0 && s->lev_cnt[s->lev_by_size[r - 1]] > s->lev_cnt[l]; r--)
            s->lev_by_size[r] = s->lev_by_size[r - 1];
        s->lev_by_size[r] = l;
    }
    /* Room for every partial cover: the pivot, a closest member and one
     * member per missing keyword. */
    grow_counted(s->cq->mem, (void**)&s->reach, &s->reach_cap, (s->lev_n + 2) * s->loc_n, sizeof(double), SIZE_COVER_SLOT);
    grow_counted(s->cq->mem, (void**)&s->banned, &s->banned_cap, s->loc_n, 1, SIZE_COVER_BAN);
    if (s->loc_n > 0)
        memset(s->banned, 0, (size_t)s->loc_n);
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

/* The bound of the partial cover with local candidate p added. */
static double bound_at(const pivot_state_t* s, int p, double reach)
{
    const cover_cand_t* x = &s->cand[s->slot[p]];
    return partial_bound(s, dmax(s->far, x->dist), s->sum + x->dist, dmax(s->diam, reach), s->covered | x->keys);
}

static double bound_with(const pivot_state_t* s, const double* reach, int p) { return bound_at(s, p, reach[p]); }

#define BOX_DIMS 4 /* coordinates the holders' boxes span; fewer only weaken the bound */

/* The reach of the partial cover just extended by its last member (local
 * position p), from the reach of the cover before it, for the holders of
 * the keywords it still misses (no other entry is read), rarest keyword
 * first; false as soon as one of them has no live holder (see
 * dearest_level), which leaves the rest unrenewed. */
static bool extend_reach(pivot_state_t* s, int p)
{
    const double* from = s->reach + (size_t)(s->mem_n - 2) * s->loc_n;
    double* to = s->reach + (size_t)(s->mem_n - 1) * s->loc_n;
    int xi = s->slot[p];
    double dx = s->cand[xi].dist;
    /* First without a distance: the new member is at least |d(y) - d(x)|
     * from a holder y (triangle inequality, with rounding_slack). */
    for (int l = 0; l < s->lev_n; l++) {
        if (s->covered >> s->lev_key[l] & 1)
            continue;
        const int* v = s->slot + s->lev_at[l];
        bool live = false;
        for (int i = s->lev_from[l]; i < s->lev_cnt[l] && !live; i++) {
            double dy = s->cand[s->slot[v[i]]].dist;
            double gap = (dy > dx ? dy - dx : dx - dy) - rounding_slack(dmax(dx, dy));
            live = !s->banned[v[i]] && bound_at(s, v[i], dmax(from[v[i]], gap)) < s->best->cost;
        }
        if (!live)
            return false;
    }
    for (int r = 0; r < s->lev_n; r++) {
        int l = s->lev_by_size[r];
        if (s->covered >> s->lev_key[l] & 1)
            continue;
        const int* v = s->slot + s->lev_at[l];
        bool live = false;
        for (int i = s->lev_from[l]; i < s->lev_cnt[l]; i++) {
            to[v[i]] = dmax(from[v[i]], cand_dist(s, xi, s->slot[v[i]]));
            live = live || (!s->banned[v[i]] && bound_with(s, to, v[i]) < s->best->cost);
        }
        if (!live)
            return false;
    }
    return true;
}

/* Least distance between points of two boxes, computed as the distances
 * of points are (float differences, squares summed in double), so that it
 * never exceeds the computed distance of a point of one to a point of the
 * other: rounding keeps the order of differences, squares and sums. */
static double box_gap(const float* lo_a, const float* hi_a, const float* lo_b, const float* hi_b, int dims)
{
    double sum = 0;
    for (int i = 0; i < dims; i++) {
        float gap = lo_b[i] > hi_a[i] ? lo_b[i] - hi_a[i] : (lo_a[i] > hi_b[i] ? lo_a[i] - hi_b[i] : 0.0f);
        sum += (double)gap * (double)gap;
    }
    return sqrt(sum);
}

/* The level of the missing keyword that the partial cover can take at the
 * dearest (its cheapest live holder gives the largest bound), among the
 * live holders (those that keep the partial cover below the best: a cheaper completion adds a live
 * holder of every missing keyword, since adding members never lowers the
 * bound); -1 when no completion can be cheaper.  That is so when some
 * missing keyword has no live holder, or when the bound of the partial
 * cover with what the missing keywords force reaches the best: a farthest
 * distance of at least each keyword's nearest live holder, a diameter of
 * at least each keyword's least reach and the gap between the boxes of any
 * two keywords' live holders (that diameter goes to forced). */
static int dearest_level(const pivot_state_t* s, const double* reach, double* forced)
{
    int pick = -1, box_n = 0;
    double pick_least = 0;
    int dims = s->dim < BOX_DIMS ? s->dim : BOX_DIMS;
    float lo[COVER_MAX_KEYWORDS][BOX_DIMS], hi[COVER_MAX_KEYWORDS][BOX_DIMS];
    double far = s->far, diam = s->diam;
    for (int l = 0; l < s->lev_n; l++) {
        if (s->covered >> s->lev_key[l] & 1)
            continue;
        const int* v = s->slot + s->lev_at[l];
        int live = 0;
        double least_d = INFINITY, least_reach = INFINITY, least = INFINITY;
        for (int i = s->lev_from[l]; i < s->lev_cnt[l]; i++) {
            const cover_cand_t* x = &s->cand[s->slot[v[i]]];
            if (s->banned[v[i]])
                continue;
            double b = bound_with(s, reach, v[i]);
            if (b >= s->best->cost)
                continue;
            least = dmin(least, b);
            for (int c = 0; c < dims; c++) {
                float at = x->obj->MBR[c].min;
                lo[box_n][c] = live == 0 || at < lo[box_n][c] ? at : lo[box_n][c];
                hi[box_n][c] = live == 0 || at > hi[box_n][c] ? at : hi[box_n][c];
            }
            live++;
            least_d = dmin(least_d, x->dist);
            least_reach = dmin(least_reach, reach[v[i]]);
        }
        if (live == 0)
            return -1;
        for (int b = 0; b < box_n; b++)
            diam = dmax(diam, box_gap(lo[b], hi[b], lo[box_n], hi[box_n], dims));
        box_n++;
        far = dmax(far, least_d);
        diam = dmax(diam, least_reach);
        if (pick < 0 || least > pick_least)
            pick = l, pick_least = least;
    }
    *forced = diam;
    if (partial_bound(s, far, s->sum, diam, s->covered) >= s->best->cost)
        return -1;
    return pick;
}

static void pivot_dfs(pivot_state_t* s)
{
    if (s->covered == s->cq->full) {
        keep_if_cheaper(s, partial_bound(s, s->far, s->sum, s->diam, s->covered));
        return;
    }
    if (query_limit_reached_after(s->cq->q->limit, 1 + s->loc_n / 64)) {
        s->stopped = true;
        return;
    }
    const double* reach = s->reach + (size_t)(s->mem_n - 1) * s->loc_n;
    double forced;
    int lev = dearest_level(s, reach, &forced);
    if (lev < 0)
        return;
    /* Once the branch of a holder is done, the later branches leave it out:
     * a cover holding it and a later holder was met in its branch. */
    const int* v = s->slot + s->lev_at[lev];
    int done = s->lev_from[lev];
    for (; done < s->lev_cnt[lev] && !s->stopped; done++) {
        const cover_cand_t* x = &s->cand[s->slot[v[done]]];
        if (s->banned[v[done]])
            continue;
        if (holders_exhausted(s, x->dist))
            break;
        if (bound_with(s, reach, v[done]) >= s->best->cost)
            continue;
        double far0 = s->far, sum0 = s->sum, diam0 = s->diam;
        uint64_t covered0 = s->covered;
        s->far = dmax(far0, x->dist), s->sum = sum0 + x->dist, s->diam = dmax(diam0, reach[v[done]]);
        s->covered = covered0 | x->keys;
        s->mem[s->mem_n++] = x->obj;
        if (extend_reach(s, v[done]))
            pivot_dfs(s);
        s->mem_n--;
        s->far = far0, s->sum = sum0, s->diam = diam0, s->covered = covered0;
        s->banned[v[done]] = (char)s->mem_n; /* this depth's mark, apart from the ancestors' */
    }
    for (int i = s->lev_from[lev]; i < done && i < s->lev_cnt[lev]; i++)
        if (s->banned[v[i]] == (char)s->mem_n)
            s->banned[v[i]] = 0;
}

/* Members at least floor away from the query location: each level's
 * holders start at the first such one (they are in ascending distance). */
static void set_floor(pivot_state_t* s, double floor)
{
    s->floor_d = floor;
    for (int l = 0; l < s->lev_n; l++) {
        const int* v = s->slot + s->lev_at[l];
        int lo = 0, hi = s->lev_cnt[l];
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (s->cand[s->slot[v[mid]]].dist < floor)
                lo = mid + 1;
            else
                hi = mid;
        }
        s->lev_from[l] = lo;
    }
}

/* Starts the partial cover at the pivot, with the local candidate at
 * position e (when not -1, one no farther than the pivot) as its closest
 * member under 5, 6. */
static void search_from(pivot_state_t* s, const cover_cand_t* h, int e)
{
    s->mem_n = 0;
    s->mem[s->mem_n++] = h->obj;
    s->far = h->dist, s->sum = h->dist, s->diam = 0, s->covered = h->keys;
    s->near = h->dist;
    set_floor(s, near_measure(s->cq->measure) ? h->dist : -INFINITY);
    if (e >= 0) {
        const cover_cand_t* x = &s->cand[s->slot[e]];
        s->sum += x->dist, s->diam = s->reach[e], s->covered |= x->keys;
        s->near = x->dist;
        set_floor(s, x->dist);
        if (partial_bound(s, s->far, s->sum, s->diam, s->covered) >= s->best->cost)
            return;
        s->mem[s->mem_n++] = x->obj;
        if (!extend_reach(s, e))
            return;
    }
    if (partial_bound(s, s->far, s->sum, s->diam, s->covered) < s->best->cost)
        pivot_dfs(s);
}

/* The diameter that every cover holding the pivot has at least, whatever
 * its closest member (5, 6): the forced diameter of the pivot alone with
 * the closest distance taken as 0 and no floor, bounds below which admit
 * every anchor's covers; +inf when none of them can be cheaper. */
static double pivot_diameter(pivot_state_t* s, const cover_cand_t* h)
{
    s->mem_n = 1;
    s->mem[0] = h->obj;
    s->far = h->dist, s->sum = h->dist, s->diam = 0, s->covered = h->keys;
    s->near = 0;
    set_floor(s, -INFINITY);
    double forced = 0;
    if (s->covered != s->cq->full && dearest_level(s, s->reach, &forced) < 0)
        return INFINITY;
    return forced;
}

/* Under 5, 6 every local candidate no farther than the pivot, then the
 * pivot itself, as the closest member: nearest first, so the loop ends at
 * the first one whose distance with the pivot's forced diameter reaches
 * the best (the cost is at least the closest distance and the diameter). */
static void search_pivot(pivot_state_t* s, int hi)
{
    const cover_cand_t* h = &s->cand[hi];
    if (near_measure(s->cq->measure)) {
        double diam = pivot_diameter(s, h);
        for (int i = 0; i < s->loc_n && !s->stopped; i++) {
            const cover_cand_t* e = &s->cand[s->slot[i]];
            if (e->dist > h->dist)
                break;
            s->near = e->dist;
            if (partial_bound(s, 0, 0, diam, 0) >= s->best->cost)
                break;
            search_from(s, h, i);
        }
        s->near = h->dist;
        if (partial_bound(s, 0, 0, diam, 0) >= s->best->cost)
            return;
    }
    if (!s->stopped)
        search_from(s, h, -1);
}

bool pivot_search(const cover_query_t* cq, const sum_table_t* sums, cover_best_t* best)
{
    pivot_state_t s = pivot_state_t();
    s.cq = cq;
    s.sums = sums;
    s.best = best;
    s.dim = cq->tree->dim;
    if (query_limit_reached(cq->q->limit))
        return false;
    collect_candidates(&s);
    int kappa = rarest_keyword(&s);
    s.kappa = kappa;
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
        if (query_limit_reached(cq->q->limit)) {
            s.stopped = true;
            break;
        }
        if (build_local(&s, hi))
            search_pivot(&s, hi);
    }
    mem_sub_n(cq->mem, SIZE_COVER_CAND, s.cand_cap);
    mem_sub_n(cq->mem, SIZE_COVER_COORD, s.pt_cap);
    free(s.pt);
    mem_sub_n(cq->mem, SIZE_COVER_SLOT, s.slot_cap);
    mem_sub_n(cq->mem, SIZE_COVER_SLOT, s.reach_cap);
    mem_sub_n(cq->mem, SIZE_COVER_BAN, s.banned_cap);
    free(s.banned);
    free(s.cand);
    free(s.slot);
    free(s.reach);
    return !s.stopped;
}
