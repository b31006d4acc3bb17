/*
 * The keyword-subset table of least sums.  Objects come from a walk in
 * ascending distance; an object holding keywords M is used only when it is
 * nearer than the least sum of a cover of M met so far, and a subtree only
 * when its least distance is below the least sum of the keywords under it.
 *
 * Why skipping is exact for the sum: if f[M] <= d(o), any cover containing
 * o stays a cover, no dearer in sum, with o replaced by the members behind
 * f[M]; those were met before o.  The keywords of an object below a subtree
 * are a subset U' of the subtree's set U, and f[U'] <= f[U] because a cover
 * of U covers U'.  The rule holds for the sum and the farthest member but
 * for no measure with a diameter: the replacing members may lie anywhere.
 */
#include <cmath>
#include <cstdlib>

#include "alloc.h"
#include "cover.h"
#include "cover_walk.h"
#include "query_limit.h"

static bool sum_keep(void* ctx, double dist, uint64_t keys)
{
    const sum_table_t* t = (const sum_table_t*)ctx;
    return keys != 0 && dist < t->f[keys];
}

static void sum_table_alloc(mem_count_t* mem, sum_table_t* t, int key_n)
{
    size_t n = (size_t)1 << key_n;
    t->mem = mem;
    t->key_n = key_n;
    t->f = (double*)realloc_checked(NULL, n, sizeof(double));
    t->pick = (obj_t**)alloc_zeroed(n, sizeof(obj_t*));
    t->pick_keys = (uint64_t*)alloc_zeroed(n, sizeof(uint64_t));
    mem_add_n(mem, SIZE_SUM_ENTRY, (long)n);
    t->f[0] = 0;
    for (size_t s = 1; s < n; s++)
        t->f[s] = INFINITY;
}

void sum_table_release(sum_table_t* t)
{
    if (t->f == NULL)
        return;
    mem_sub_n(t->mem, SIZE_SUM_ENTRY, 1L << t->key_n);
    free(t->f);
    free(t->pick);
    free(t->pick_keys);
    *t = sum_table_t{0, NULL, NULL, NULL, NULL};
}

/* Every subset the object meets may now be covered more cheaply by it and
 * a cover of the rest.  The rest is disjoint from keys, so no entry it reads
 * changes in this pass, and a cover read back from pick never holds one
 * object twice. */
static void sum_table_add(sum_table_t* t, obj_t* obj_v, double dist, uint64_t keys)
{
    uint64_t n = (uint64_t)1 << t->key_n;
    for (uint64_t s = 1; s < n; s++) {
        if (!(s & keys))
            continue;
        double c = dist + t->f[s & ~keys];
        if (c < t->f[s]) {
            t->f[s] = c;
            t->pick[s] = obj_v;
            t->pick_keys[s] = keys;
        }
    }
}

bool sum_table_fill(sum_table_t* t, const cover_query_t* cq, cover_best_t* best)
{
    sum_table_alloc(cq->mem, t, cq->key_n);
    if (query_limit_reached(cq->q->limit))
        return false;
    cover_walk_t w;
    walk_start(cq->mem, &w, cq->tree, cq->q->loc_v, cq->keys, cq->key_n, sum_keep, t);
    bool whole = true;
    double dist;
    uint64_t keys;
    obj_t* obj_v;
    while ((obj_v = walk_next(&w, &dist, &keys)) != NULL) {
        sum_table_add(t, obj_v, dist, keys);
        w.stop = t->f[cq->full];
        if (query_limit_reached_after(cq->q->limit, 1 + (1L << cq->key_n) / 64)) {
            whole = false;
            break;
        }
    }
    walk_release(&w);
    if (t->f[cq->full] == INFINITY)
        return whole;
    best->n = 0;
    for (uint64_t s = cq->full; s != 0; s &= ~t->pick_keys[s])
        best->member[best->n++] = t->pick[s];
    best->cost = cover_cost(cq, best->member, best->n);
    return whole;
}
