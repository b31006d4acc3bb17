/*
 * Group enumeration around one pivot on its compact partner arrays
 * (korr_partners.h).  A depth's candidates are (partner, diameter) pairs in
 * the order the enumeration visits them, each depth's array following its
 * parent's in one arena.
 * Where the list-based enumeration allocated keyword sets and object-set
 * entries, the same sizes are added to and taken from the memory counter in
 * an order that reaches the same peaks.  Only two kinds of subtree are
 * treated otherwise, both unseen: one where no group is strictly cheaper
 * than the best (skipped, when the counter cannot reach its peak there) and
 * one where the counter cannot reach its peak (searched uncounted for
 * cheaper groups only); the best group found and every figure stay.
 */
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "cost.h"
#include "geometry.h"
#include "k_list.h"
#include "keyword_set.h"
#include "korr_group_search.h"
#include "korr_partners.h"
#include "query_limit.h"
#include "records.h"

/* One candidate of a depth. */
typedef struct cand {
    int at;      /* partner index */
    double diam; /* largest distance to the group's members but the newest */
} cand_t;

/* A holder of one keyword position in a candidate array. */
typedef struct holder {
    int id;   /* the partner's object id */
    int slot; /* the candidate's arena slot */
} holder_t;

/* A depth's candidate array by the query keywords its candidates hold, so
 * that a filter visits only holders of the keywords still uncovered. */
typedef struct holder_index {
    bool on;                                /* the array is indexed */
    bool pending;                           /* to be indexed at its first filter */
    size_t from;                            /* a pending array's first slot */
    int n;                                  /* its candidates */
    bool by_id;                             /* each position's holders ascend by id */
    std::vector<std::vector<holder_t>> bit; /* per keyword position, its holders */
} holder_index_t;

/* What one uncovered keyword needs of a depth's candidates. */
typedef struct keyword_bound {
    double diam;  /* least diameter of a holder */
    double d_q;   /* least distance of a holder to q */
    double share; /* least share of a holder's distance to q per uncovered keyword it holds */
} keyword_bound_t;

/* A candidate that passed a filter. */
typedef struct passed {
    int slot;    /* its slot in the filtered array */
    double diam; /* its largest distance to the group's members */
} passed_t;

typedef struct group_search {
    mem_count_t* mem;               /* the counter the search charges */
    int measure;                    /* the measure */
    int key_n;                       /* keyword positions of q's list */
    query_t* q;                      /* the query */
    partner_pool_t pool;             /* the pivot's partners */
    std::vector<uint64_t> pivot_missing; /* the query keywords the pivot lacks */
    std::vector<cand_t> arena;       /* candidate arrays of the open depths */
    std::vector<uint64_t> uncovered; /* words per depth: query keywords no member holds */
    std::vector<uint64_t> held;      /* words per depth: query keywords its candidates hold */
    std::vector<keyword_bound_t> bounds; /* 64 per word per depth: what each uncovered keyword needs */
    std::vector<obj_t*> members;     /* the group: pivot, first partner, then in order of joining */
    std::vector<holder_index_t> index; /* per depth: the index of the array it filters */
    std::vector<uint64_t> stamp;     /* per arena slot: the filter that last visited it */
    uint64_t filter_n;               /* filters run; names the current one in stamp */
    std::vector<passed_t> pass;      /* room for the current filter's passing candidates */
    int pass_n;                      /* those that passed */
    std::vector<holder_t> by_id;     /* scratch of index_array: an array's candidates by id */
    double* curCost;                 /* best cost so far */
    obj_set_t** curGroup;            /* best group so far */
} group_search_t;

/* The larger and the smaller of two distances (never NaN): fmax and fmin
 * without the library calls. */
static inline double larger(double a, double b) { return a < b ? b : a; }
static inline double smaller(double a, double b) { return b < a ? b : a; }

/* Candidate arrays of at least this many entries are indexed by keyword
 * for the filters of their children: below it a scan costs about as much. */
static const int INDEX_MIN = 16;

static uint64_t* depth_uncovered(group_search_t* s, int depth) { return &s->uncovered[(size_t)depth * s->pool.words]; }

static uint64_t* depth_held(group_search_t* s, int depth) { return &s->held[(size_t)depth * s->pool.words]; }

static keyword_bound_t* depth_bounds(group_search_t* s, int depth)
{
    return &s->bounds[(size_t)depth * s->pool.words * 64];
}

/* ---- the search state of one pivot ---- */

/* The pool of S's objects and the per-depth state for q's keywords. */
static void fill_search(group_search_t* s, obj_set_t* S, obj_t* pivot)
{
    s->key_n = fill_partner_pool(&s->pool, S, pivot, s->q, s->pivot_missing);
    int words = s->pool.words;
    s->uncovered.assign((size_t)(s->q->psi_v->key_n + 2) * words, 0);
    s->held.assign(s->uncovered.size(), 0);
    s->bounds.resize(s->uncovered.size() * 64);
    s->index.resize(s->q->psi_v->key_n + 2);
    for (holder_index_t& ix : s->index) {
        ix.on = false;
        ix.pending = false;
        ix.bit.resize((size_t)words * 64);
    }
}

/* True when S's objects hold every keyword the pivot lacks. */
static bool pool_covers_missing(const group_search_t* s)
{
    int words = s->pool.words;
    std::vector<uint64_t> held(words, 0);
    for (int i = 0; i < s->pool.n; i++)
        for (int w = 0; w < words; w++)
            held[w] |= s->pool.mask[(size_t)i * words + w];
    return bits_missing(s->pivot_missing.data(), held.data(), words) == 0;
}

/* ---- the enumeration ---- */

/* A group's cost from its diameter and its query-distance part: their sum
 * for the measures 1, 5 and 7, their maximum for the others. */
static double group_cost(int measure, double pairDist, double furDist)
{
    if (measure_adds_diameter(measure))
        return pairDist + furDist;
    return larger(furDist, pairDist);
}

/* The members as an object set listing the newest first, as the group
 * was built by front insertion. */
static obj_set_t* group_set(const group_search_t* s)
{
    obj_set_t* set = alloc_obj_set(s->mem);
    for (obj_t* o : s->members)
        add_obj_set_entry(o, set);
    return set;
}

/* Strict: a group at exactly curCost leaves the earlier one in place. */
static void keep_if_cheaper(group_search_t* s, double cost)
{
    if (*s->curCost > cost) {
        release_obj_set(*s->curGroup);
        *s->curGroup = group_set(s);
        *s->curCost = cost;
    }
}

/* Arena room for n more slots from slot to; stamps follow the arena. */
static void reserve_arena(group_search_t* s, size_t end)
{
    if (s->arena.size() < end) {
        s->arena.resize(2 * end);
        s->stamp.resize(2 * end, 0);
    }
}

static void index_clear(holder_index_t* ix, bool by_id)
{
    for (std::vector<holder_t>& b : ix->bit)
        b.clear();
    ix->on = true;
    ix->pending = false;
    ix->by_id = by_id;
}

static void index_add(group_search_t* s, holder_index_t* ix, int id, size_t slot)
{
    const uint64_t* m = partner_mask(&s->pool, s->arena[slot].at);
    for (int w = 0; w < s->pool.words; w++)
        for (uint64_t b = m[w]; b != 0; b &= b - 1)
            ix->bit[(size_t)w * 64 + __builtin_ctzll(b)].push_back(holder_t{id, (int)slot});
}

/* Indexes the n candidates at arena[from], each position's holders by id:
 * one sort of the array, then each holder in that order. */
static void index_array(group_search_t* s, holder_index_t* ix, size_t from, int n)
{
    s->by_id.clear();
    for (int i = 0; i < n; i++)
        s->by_id.push_back(holder_t{s->pool.id[s->arena[from + i].at], (int)(from + i)});
    std::sort(s->by_id.begin(), s->by_id.end(), [](const holder_t& x, const holder_t& y) { return x.id < y.id; });
    index_clear(ix, true);
    for (const holder_t& h : s->by_id)
        index_add(s, ix, h.id, h.slot);
}

/* The n candidates at arena[from] are indexed when a filter first reads
 * them, if there are enough of them to repay it. */
static void index_later(holder_index_t* ix, size_t from, int n)
{
    ix->on = false;
    ix->pending = n >= INDEX_MIN;
    ix->from = from;
    ix->n = n;
}

/* One filter: the group's newest member, its diameter and query part, and
 * whether the candidates are counted (else those that could never join are
 * left out as well). */
typedef struct filter_ctx {
    int newest;              /* the newest member's partner index */
    double pairDist;         /* the group's diameter */
    double furDist;          /* its query-distance part */
    int startId;             /* no candidate below this id */
    bool counted;            /* the memory counter follows this enumeration */
} filter_ctx_t;

/* Whether candidate c may join the group: under measures 5 and 6 it must
 * not become the nearest member, and the group's cost with it must not pass
 * curCost.  diam: its new diameter.  Uncounted, a candidate that the join
 * test of measure 7 would refuse is left out too: curCost only falls and
 * both distances only grow below, so it could never join there either. */
static bool may_join(const group_search_t* s, cand_t c, const filter_ctx_t* f, double& diam)
{
    if (measure_uses_closest(s->measure) && f->furDist > s->pool.d_q[c.at])
        return false;
    diam = larger(c.diam, partner_dist(&s->pool, c.at, f->newest));
    if (group_cost(s->measure, diam, f->furDist) > *s->curCost)
        return false;
    return f->counted || s->measure != MEASURE_SUMMAX || !(larger(diam, f->pairDist) + (f->furDist + s->pool.d_q[c.at]) > *s->curCost);
}

/* Passing candidates are written field by field into room made before the
 * filter. */
static void add_passed(group_search_t* s, int slot, double diam)
{
    passed_t& p = s->pass[s->pass_n++];
    p.slot = slot;
    p.diam = diam;
}

/* The passing candidates of the n at arena[from], in array order. */
static void scan_candidates(group_search_t* s, size_t from, int n, const filter_ctx_t* f, const uint64_t* unc)
{
    for (int i = 0; i < n; i++) {
        cand_t c = s->arena[from + i];
        double diam;
        if (s->pool.id[c.at] >= f->startId && masks_meet(partner_mask(&s->pool, c.at), unc, s->pool.words) &&
            may_join(s, c, f, diam))
            add_passed(s, (int)(from + i), diam);
    }
}

/* The first holder of h with an id from startId on when h ascends by id. */
static std::vector<holder_t>::const_iterator first_holder(const holder_index_t* ix, const std::vector<holder_t>& h,
                                                          int startId)
{
    if (!ix->by_id)
        return h.begin();
    return std::lower_bound(h.begin(), h.end(), startId, [](const holder_t& x, int id) { return x.id < id; });
}

/* The holders probe_candidates would visit, repeats included. */
static long holders_to_visit(const group_search_t* s, const holder_index_t* ix, int startId, const uint64_t* unc)
{
    long n = 0;
    for (int w = 0; w < s->pool.words; w++)
        for (uint64_t b = unc[w]; b != 0; b &= b - 1) {
            const std::vector<holder_t>& h = ix->bit[(size_t)w * 64 + __builtin_ctzll(b)];
            n += h.end() - first_holder(ix, h, startId);
        }
    return n;
}

/* The same through the index: only holders of an uncovered keyword with an
 * id from startId on are visited, each once; sorting the slots restores
 * the array order. */
static void probe_candidates(group_search_t* s, const holder_index_t* ix, const filter_ctx_t* f, const uint64_t* unc)
{
    int startId = f->startId;
    uint64_t mark = ++s->filter_n;
    for (int w = 0; w < s->pool.words; w++)
        for (uint64_t b = unc[w]; b != 0; b &= b - 1) {
            const std::vector<holder_t>& h = ix->bit[(size_t)w * 64 + __builtin_ctzll(b)];
            for (std::vector<holder_t>::const_iterator it = first_holder(ix, h, startId); it != h.end(); ++it) {
                if (it->id < startId || s->stamp[it->slot] == mark)
                    continue;
                s->stamp[it->slot] = mark;
                double diam;
                if (may_join(s, s->arena[it->slot], f, diam))
                    add_passed(s, it->slot, diam);
            }
        }
    std::sort(s->pass.begin(), s->pass.begin() + s->pass_n,
              [](const passed_t& x, const passed_t& y) { return x.slot < y.slot; });
}

/* The candidates that may still join: of the parent's n candidates at
 * arena[from] (indexed by ix when it is on), those passing the tests go to
 * arena[to..to + n) from its end down, so that the array lists them in the
 * reverse of the filtering order (the order of front insertion).  held
 * gathers the query keywords they hold, held_n the count of those per
 * candidate summed. */
static int filter_candidates(group_search_t* s, holder_index_t* ix, size_t from, int n, size_t to,
                             const filter_ctx_t* f, const uint64_t* unc, uint64_t* held, long& held_n)
{
    if (s->pass.size() < (size_t)n)
        s->pass.resize(n);
    s->pass_n = 0;
    if (ix->pending)
        index_array(s, ix, ix->from, ix->n);
    if (ix->on && holders_to_visit(s, ix, f->startId, unc) < n / 2)
        probe_candidates(s, ix, f, unc);
    else
        scan_candidates(s, from, n, f, unc);
    int words = s->pool.words;
    int kept = 0;
    for (int i = 0; i < s->pass_n; i++) {
        const passed_t& p = s->pass[i];
        int at = s->arena[p.slot].at;
        kept++;
        s->arena[to + n - kept] = cand_t{at, p.diam};
        const uint64_t* m = partner_mask(&s->pool, at);
        for (int w = 0; w < words; w++)
            held[w] |= m[w];
        held_n += bit_count(m, words);
    }
    return kept;
}

static void korr_search(group_search_t* s, int depth, size_t from, int n, int newest, double pairDist, double furDist,
                        int startId, bool counted);

/* A lower bound of the cost of every covering group that joining the kept
 * candidates at arena[child] can give, from what each uncovered keyword
 * needs: one of its holders, at no less than the least diameter among them
 * and (measure 7) adding no less than the least holder distance to q.
 * Under measure 7 the added distances are also at least the sum over the
 * keywords of the least share a holder's distance leaves each uncovered
 * keyword it holds (a member counts once however many it covers).  The
 * figures per keyword are kept with the depth, for the bounds of its
 * children, whose uncovered keywords are fewer and whose candidates are
 * among these. */
static void bound_keywords(group_search_t* s, int depth, size_t child, int kept)
{
    int words = s->pool.words;
    const uint64_t* unc = depth_uncovered(s, depth);
    keyword_bound_t* kb = depth_bounds(s, depth);
    for (int w = 0; w < words; w++)
        for (uint64_t b = unc[w]; b != 0; b &= b - 1) {
            int bit = __builtin_ctzll(b);
            keyword_bound_t k = {INFINITY, INFINITY, INFINITY};
            for (int j = 0; j < kept; j++) {
                cand_t c = s->arena[child + j];
                const uint64_t* m = partner_mask(&s->pool, c.at);
                if ((m[w] >> bit) & 1) {
                    k.diam = smaller(k.diam, c.diam);
                    k.d_q = smaller(k.d_q, s->pool.d_q[c.at]);
                    int covers = 0;
                    for (int v = 0; v < words; v++)
                        covers += word_bits(m[v] & unc[v]);
                    k.share = smaller(k.share, s->pool.d_q[c.at] / covers);
                }
            }
            kb[w * 64 + bit] = k;
        }
}

/* The bound for a group of diameter pairDist and query part furDist that
 * still needs the keywords of need, from the figures bound_keywords kept
 * at depth.  The sum of shares is rounded differently from the members'
 * own sum of distances, so it is taken a relative 1e-12 lower, far beyond
 * the rounding of a few additions.  With nothing needed it is the group's
 * own cost. */
static double completion_bound(group_search_t* s, int depth, const uint64_t* need, double pairDist, double furDist)
{
    const keyword_bound_t* kb = depth_bounds(s, depth);
    double need_diam = pairDist, need_q = 0, shares = 0;
    for (int w = 0; w < s->pool.words; w++)
        for (uint64_t b = need[w]; b != 0; b &= b - 1) {
            const keyword_bound_t& k = kb[w * 64 + __builtin_ctzll(b)];
            need_diam = larger(need_diam, k.diam);
            need_q = larger(need_q, k.d_q);
            shares += k.share;
        }
    if (s->measure == MEASURE_SUMMAX)
        return larger(need_diam + (furDist + need_q), (need_diam + furDist + shares) * (1 - 1e-12));
    return group_cost(s->measure, need_diam, furDist);
}

/* The most an enumeration below a group that still needs unc_n keywords
 * can add to the memory counter, drawing on kept candidates that hold
 * held_n query keywords in all: each depth covers one keyword more, and
 * per depth it holds the new member's entry, two keyword sets of at most
 * key_n entries plus the candidates' keywords, the candidate set and the
 * set of keywords no candidate holds (candidate arrays only shrink with
 * depth); on top, a new best group replacing the old one. */
static double subtree_charge(const group_search_t* s, int unc_n, int kept, long held_n)
{
    double depths = smaller(unc_n, s->q->psi_v->key_n - (double)s->members.size() + 1);
    double depth_charge = SIZE_OBJ_NODE + 3 * (SIZE_PSI + SIZE_K_NODE) + SIZE_K_NODE * (2.0 * s->key_n + held_n) +
                          SIZE_OBJ_SET + SIZE_OBJ_NODE * (kept + 1.0);
    double best_group = SIZE_OBJ_SET + SIZE_OBJ_NODE * (s->q->psi_v->key_n + 2.0);
    return (depths > 0 ? depths * depth_charge : 0) + best_group;
}

enum enum_mode {
    ENUM_SKIP,    /* nothing seen can change: no need to enumerate */
    ENUM_COUNTED, /* enumerate, the memory counter following */
    ENUM_QUIET,   /* enumerate for cheaper groups only: the counter cannot reach its peak */
};

/* How to enumerate below a group whose cheapest completion costs at least
 * bound: curCost and curGroup change only for a strictly cheaper group,
 * and the memory counter only matters where it could pass its peak. */
static enum_mode enumeration_mode(const group_search_t* s, bool counted, double bound, int unc_n, int kept,
                                  long held_n)
{
    bool quiet = !counted || s->mem->v + subtree_charge(s, unc_n, kept, held_n) <= s->mem->peak;
    if (bound < *s->curCost)
        return quiet ? ENUM_QUIET : ENUM_COUNTED;
    return quiet ? ENUM_SKIP : ENUM_COUNTED;
}

/* The memory counter follows only a counted enumeration. */
static void charge(mem_count_t* mem, bool counted, int amount)
{
    if (counted)
        mem_add(mem, amount);
}

static void discharge(mem_count_t* mem, bool counted, int amount)
{
    if (counted)
        mem_sub(mem, amount);
}

/* Each of the kept candidates at arena[child] (holding held_n query
 * keywords in all) joins the group in turn, and the enumeration goes on
 * from it with the same candidates, as enumeration_mode allows. */
static void join_candidates(group_search_t* s, int depth, size_t child, int kept, long held_n, double pairDist,
                            double furDist, bool counted)
{
    int words = s->pool.words;
    const uint64_t* unc = depth_uncovered(s, depth);
    uint64_t* next_unc = depth_uncovered(s, depth + 1);
    index_later(&s->index[depth + 1], child, kept);
    for (int j = 0; j < kept; j++) {
        cand_t c = s->arena[child + j];
        charge(s->mem, counted, SIZE_OBJ_NODE); /* the new member's entry */
        double furDist2 = furDist;
        if (s->measure == MEASURE_SUMMAX) {
            furDist2 = furDist + s->pool.d_q[c.at];
            if (larger(c.diam, pairDist) + furDist2 > *s->curCost) {
                discharge(s->mem, counted, SIZE_OBJ_NODE);
                continue;
            }
        }
        s->members.push_back(s->pool.obj[c.at]);
        if ((int)s->members.size() <= s->q->psi_v->key_n) {
            const uint64_t* m = partner_mask(&s->pool, c.at);
            for (int w = 0; w < words; w++)
                next_unc[w] = unc[w] & ~m[w];
            double pairDist2 = larger(c.diam, pairDist);
            double bound = completion_bound(s, depth, next_unc, pairDist2, furDist2);
            enum_mode mode = enumeration_mode(s, counted, bound, bit_count(next_unc, words), kept, held_n);
            if (mode != ENUM_SKIP)
                korr_search(s, depth + 1, child, kept, c.at, pairDist2, furDist2, s->pool.id[c.at],
                            mode == ENUM_COUNTED);
        }
        s->members.pop_back();
        discharge(s->mem, counted, SIZE_OBJ_NODE);
    }
}

/* Completes the group of s->members, whose newest member is partner
 * newest, from the n candidates at arena[from]; depth indexes the
 * uncovered keywords.  Counted, the memory counter sees the keyword sets
 * and object sets the list-based enumeration held. */
static void korr_search(group_search_t* s, int depth, size_t from, int n, int newest, double pairDist, double furDist,
                        int startId, bool counted)
{
    /* The filter below reads each of the n candidates. */
    if (query_limit_reached_after(s->q->limit, 1 + n / QUERY_LIMIT_OPS_PER_STEP))
        return;
    int words = s->pool.words;
    const uint64_t* unc = depth_uncovered(s, depth);
    int unc_n = bit_count(unc, words);
    if (unc_n == 0) {
        keep_if_cheaper(s, group_cost(s->measure, pairDist, furDist));
        return;
    }
    /* The uncovered keywords and the keywords the candidates hold as two
     * keyword sets; the candidates as an object set. */
    uint64_t* held = depth_held(s, depth);
    for (int w = 0; w < words; w++)
        held[w] = 0;
    if (counted)
        mem_add_no_peak(s->mem, 2 * (SIZE_PSI + SIZE_K_NODE));
    size_t to = from + n;
    reserve_arena(s, to + n);
    long held_n = 0;
    filter_ctx_t f = {newest, pairDist, furDist, startId, counted};
    int kept = filter_candidates(s, &s->index[depth], from, n, to, &f, unc, held, held_n);
    long charged = SIZE_K_NODE * (long)unc_n + SIZE_OBJ_SET + SIZE_OBJ_NODE * (long)(kept + 1) + SIZE_K_NODE * held_n;
    charge(s->mem, counted, (int)charged);

    int missing = bits_missing(unc, held, words);
    if (missing > 0) {
        /* The keyword set of the uncovered keywords no candidate holds. */
        if (counted) {
            mem_add_no_peak(s->mem, SIZE_PSI + SIZE_K_NODE);
            mem_add(s->mem, SIZE_K_NODE * missing);
            mem_sub(s->mem, SIZE_PSI + SIZE_K_NODE + SIZE_K_NODE * missing);
        }
    } else {
        size_t child = to + n - kept;
        bound_keywords(s, depth, child, kept);
        double bound = completion_bound(s, depth, unc, pairDist, furDist);
        enum_mode mode = enumeration_mode(s, counted, bound, unc_n, kept, held_n);
        if (mode != ENUM_SKIP)
            join_candidates(s, depth, child, kept, held_n, pairDist, furDist, mode == ENUM_COUNTED);
    }
    discharge(s->mem, counted, (int)charged + 2 * (SIZE_PSI + SIZE_K_NODE));
}

/* The query-distance part of the group {o, pivot}: the farther distance
 * (measures 1, 2), the nearer (5, 6) or their sum (7). */
static double start_fur_dist(int measure, double d_p_q, double d_o_q)
{
    if (measure_uses_closest(measure))
        return fmin(d_p_q, d_o_q);
    if (measure_sums(measure))
        return d_o_q + d_p_q;
    return fmax(d_p_q, d_o_q);
}

/* The query keywords that obj_v does not hold, as a new keyword set. */
static psi_t* missing_keywords(mem_count_t* mem, query_t* q, obj_t* obj_v)
{
    psi_t* obj_psi = alloc_psi(mem);
    copy_k_list(mem, obj_psi->k_head, obj_v->k_head);
    for (k_node_t* it = obj_psi->k_head->next; it != NULL; it = it->next)
        obj_psi->key_n++;
    psi_t* psi_v = psi_exclusion(mem, q->psi_v, obj_psi);
    release_psi(obj_psi);
    return psi_v;
}

/* Starts the enumeration from the group {partner at, pivot} with the
 * candidates at arena[from..from + n). */
static void search_from_pair(group_search_t* s, int at, double d_p_q, size_t from, int n)
{
    const uint64_t* m = partner_mask(&s->pool, at);
    uint64_t* unc = depth_uncovered(s, 0);
    for (int w = 0; w < s->pool.words; w++)
        unc[w] = s->pivot_missing[w] & ~m[w];
    s->members.push_back(s->pool.obj[at]);
    korr_search(s, 0, from, n, at, s->pool.d_pivot[at], start_fur_dist(s->measure, d_p_q, s->pool.d_q[at]), -1, true);
    s->members.pop_back();
}

/* Candidates of the first depth, in list order from arena[0]: the partners
 * holding a keyword the pivot lacks (no other can ever join).  Under
 * measures 1, 2 and 7 they are taken only among the partners no farther
 * from q than the partner itself: the list grows at its front, from the
 * end of its n slots, as the partners are visited. */
static int relevant_partners(group_search_t* s, obj_t* pivot)
{
    int n = 0;
    for (int i = 0; i < s->pool.n; i++)
        if (s->pool.obj[i] != pivot && masks_meet(partner_mask(&s->pool, i), s->pivot_missing.data(), s->pool.words))
            s->arena[n++] = cand_t{i, s->pool.d_pivot[i]};
    return n;
}

static void search_all_partners(group_search_t* s, obj_t* pivot, double d_p_q)
{
    int n = relevant_partners(s, pivot);
    index_later(&s->index[0], 0, n);
    for (int i = 0; i < s->pool.n && !query_limit_reached(s->q->limit); i++) {
        if (s->pool.obj[i] == pivot)
            continue;
        mem_add(s->mem, SIZE_OBJ_SET + 3 * SIZE_OBJ_NODE); /* the group {o, pivot} as an object set */
        search_from_pair(s, i, d_p_q, 0, n);
        mem_sub(s->mem, SIZE_OBJ_SET + 3 * SIZE_OBJ_NODE);
    }
}

static void search_nearer_partners(group_search_t* s, obj_t* pivot, double d_p_q)
{
    int words = s->pool.words;
    int slots = s->pool.n;
    int n = 0;
    long listed = 0;
    std::vector<uint64_t> held(words, 0);
    /* The list grows at its front: its slots stay, and the index grows with it. */
    holder_index_t* ix = &s->index[0];
    index_clear(ix, false);
    for (int i = 0; i < s->pool.n && !query_limit_reached(s->q->limit); i++) {
        if (s->pool.obj[i] == pivot)
            continue;
        mem_add(s->mem, SIZE_OBJ_NODE); /* o joins the candidate set */
        listed++;
        const uint64_t* m = partner_mask(&s->pool, i);
        for (int w = 0; w < words; w++)
            held[w] |= m[w];
        if (masks_meet(m, s->pivot_missing.data(), words)) {
            s->arena[slots - ++n] = cand_t{i, s->pool.d_pivot[i]};
            index_add(s, ix, s->pool.id[i], slots - n);
        }
        mem_add(s->mem, SIZE_OBJ_SET + 3 * SIZE_OBJ_NODE); /* the group {o, pivot} as an object set */
        if (bits_missing(s->pivot_missing.data(), held.data(), words) == 0)
            search_from_pair(s, i, d_p_q, slots - n, n);
        mem_sub(s->mem, SIZE_OBJ_SET + 3 * SIZE_OBJ_NODE);
    }
    mem_sub_n(s->mem, SIZE_OBJ_NODE, listed);
}

void enumrateBestGroup(mem_count_t* mem, int measure, obj_set_t* S, obj_t* pivot, double d_p_q, double& curCost,
                       obj_set_t*& curGroup, query_t* q)
{
    psi_t* psi_v = missing_keywords(mem, q, pivot);
    /* A pivot holding every query keyword is a group by itself, costing its
     * distance under every measure. */
    if (psi_v->key_n == 0 && curCost > d_p_q) {
        release_obj_set(curGroup);
        curGroup = alloc_obj_set(mem);
        add_obj_set_entry(pivot, curGroup);
        curCost = d_p_q;
    }
    group_search_t s;
    s.mem = mem;
    s.measure = measure;
    s.q = q;
    s.curCost = &curCost;
    s.curGroup = &curGroup;
    fill_search(&s, S, pivot);
    if (measure_uses_closest(measure) && !pool_covers_missing(&s)) {
        release_psi(psi_v);
        return;
    }
    s.filter_n = 0;
    reserve_arena(&s, 2 * (size_t)(s.pool.n + 1));
    s.members.assign(1, pivot);
    mem_add(mem, SIZE_OBJ_SET + SIZE_OBJ_NODE); /* the candidate set */
    /* Measures 1, 2 and 7 take partners only among the objects of S no
     * farther from q than the partner itself. */
    if (measure == MEASURE_MAXMAX || measure == MEASURE_MAXMAX2 || measure == MEASURE_SUMMAX)
        search_nearer_partners(&s, pivot, d_p_q);
    else
        search_all_partners(&s, pivot, d_p_q);
    mem_sub(mem, SIZE_OBJ_SET + SIZE_OBJ_NODE);
    release_psi(psi_v);
}
