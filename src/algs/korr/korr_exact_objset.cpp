/*
 * Object groups of the leaves of a node set and their combinations.  A list
 * is a header whose next chain holds entries (added right after it); while a
 * leaf's groups are built, each level hangs from the one above through down.
 * Combinations are walked one at a time in one scratch set; only the best
 * so far is kept.  Building and walking stop once a query limit is reached.
 */
#include <cfloat>
#include <cstdlib>

#include "alloc.h"
#include "cost.h"
#include "geometry.h"
#include "keyword_set.h"
#include "korr_exact_objset.h"
#include "korr_product.h"
#include "query_limit.h"
#include "records.h"

obj_set_list_t* alloc_obj_set_list(mem_count_t* mem)
{
    obj_set_list_t* list = (obj_set_list_t*)alloc_counted(mem, 1, sizeof(obj_set_list_t), SIZE_OBJ_SET_LIST);
    list->mem = mem;
    return list;
}

/* Front insertion: a chain runs in reverse order of adding. */
void add_obj_set_list_entry(obj_set_list_t* list, obj_set_t* set)
{
    obj_set_list_t* entry = alloc_obj_set_list(list->mem);
    entry->obj_set_v = set;
    entry->next = list->next;
    list->next = entry;
    list->obj_set_n++;
}

void release_obj_set_list(obj_set_list_t* list)
{
    while (list != NULL) {
        obj_set_list_t* down = list->down;
        obj_set_list_t* it = list;
        while (it != NULL) {
            obj_set_list_t* next = it->next;
            if (it->obj_set_v != NULL)
                release_obj_set(it->obj_set_v);
            mem_sub(it->mem, SIZE_OBJ_SET_LIST);
            free(it);
            it = next;
        }
        list = down;
    }
}

/* Each lower level's chain goes in front of the merged chain, so the result
 * runs from the highest level down to the first, each keeping its order. */
void reformat_obj_set_list(obj_set_list_t* list)
{
    obj_set_list_t* level = list->down;
    list->down = NULL;
    while (level != NULL) {
        obj_set_list_t* below = level->down;
        if (level->next != NULL) {
            obj_set_list_t* last = level->next;
            while (last->next != NULL)
                last = last->next;
            last->next = list->next;
            list->next = level->next;
        }
        list->obj_set_n += level->obj_set_n;
        mem_sub(level->mem, SIZE_OBJ_SET_LIST);
        free(level);
        level = below;
    }
}

void append_obj_set(obj_set_t* obj_set_v1, obj_set_t* obj_set_v2)
{
    for (obj_node_t* it = obj_set_v2->head->next; it != NULL; it = it->next)
        add_obj_set_entry(it->obj_v, obj_set_v1);
}

static bool has_obj_set(obj_set_t* obj_set_v, obj_t* obj_v)
{
    for (obj_node_t* it = obj_set_v->head->next; it != NULL; it = it->next)
        if (it->obj_v == obj_v)
            return true;
    return false;
}

obj_t* join_check_obj_set(obj_set_t* obj_set_v1, obj_set_t* obj_set_v2)
{
    obj_t* extra = NULL;
    for (obj_node_t* it = obj_set_v1->head->next; it != NULL; it = it->next) {
        if (has_obj_set(obj_set_v2, it->obj_v))
            continue;
        if (extra != NULL)
            return NULL;
        extra = it->obj_v;
    }
    return extra;
}

bool is_existing_obj_set(obj_set_list_t* list, obj_set_t* set)
{
    for (obj_set_list_t* it = list->next; it != NULL; it = it->next)
        if (has_same_content_obj_set(it->obj_set_v, set))
            return true;
    return false;
}

/* The single objects of a leaf nearer than cost that hold a query keyword. */
static obj_set_list_t* const_obj_level_1(mem_count_t* mem, node_t* leaf_node_v, double cost, query_t* q)
{
    obj_set_list_t* level = alloc_obj_set_list(mem);
    for (int i = 0; i < leaf_node_v->num; i++) {
        obj_t* obj_v = (obj_t*)leaf_node_v->child[i];
        if (dist_obj_query(obj_v, q) < cost && is_relevant_obj(obj_v, q)) {
            obj_set_t* set = alloc_obj_set(mem);
            add_obj_set_entry(obj_v, set);
            add_obj_set_list_entry(level, set);
        }
    }
    return level;
}

/* The groups one object larger than those of level: joins of two groups
 * that differ in one object, cheaper than cost, without repeats. */
static obj_set_list_t* const_obj_level_next(obj_set_list_t* level, double cost, query_t* q, int measure)
{
    obj_set_list_t* next_level = alloc_obj_set_list(level->mem);
    for (obj_set_list_t* v1 = level->next; v1 != NULL; v1 = v1->next) {
        for (obj_set_list_t* v2 = v1->next; v2 != NULL; v2 = v2->next) {
            /* the repeat check below scans the new level */
            if (query_limit_reached_after(q->limit, 1 + next_level->obj_set_n))
                return next_level;
            obj_t* obj_v = join_check_obj_set(v1->obj_set_v, v2->obj_set_v);
            if (obj_v == NULL)
                continue;
            obj_set_t* set = copy_obj_set(level->mem, v2->obj_set_v);
            add_obj_set_entry(obj_v, set);
            if (comp_cost(measure, set, q) < cost && !is_existing_obj_set(next_level, set))
                add_obj_set_list_entry(next_level, set);
            else
                release_obj_set(set);
        }
    }
    return next_level;
}

obj_set_list_t* get_obj_set_list_apriori(mem_count_t* mem, node_t* leaf_node_v, double cost, query_t* q, int measure,
                                         int len_bound)
{
    obj_set_list_t* first = const_obj_level_1(mem, leaf_node_v, cost, q);
    obj_set_list_t* last = first;
    for (int cnt = 1; last->obj_set_n > 1 && cnt < len_bound && !query_limit_reached(q->limit); cnt++) {
        last->down = const_obj_level_next(last, cost, q, measure);
        last = last->down;
    }
    reformat_obj_set_list(first);
    return first;
}

/* The sets of a group list in chain order, in a counted array; *largest
 * is raised to the size of the largest. */
static obj_set_t** group_array(obj_set_list_t* list, int* largest)
{
    int n = list->obj_set_n > 0 ? list->obj_set_n : 1;
    obj_set_t** sets = (obj_set_t**)alloc_counted(list->mem, n, sizeof(obj_set_t*), SIZE_PTR * list->obj_set_n);
    int i = 0;
    for (obj_set_list_t* it = list->next; it != NULL; it = it->next) {
        sets[i++] = it->obj_set_v;
        if (it->obj_set_v->obj_n > *largest)
            *largest = it->obj_set_v->obj_n;
    }
    return sets;
}

/* One combination at a time: its objects in buf, and scratch, an object set
 * of cap entries (slot) relinked to hold the first len of them. */
typedef struct combination {
    int cap;             /* objects a combination can hold */
    obj_t** buf;         /* the current combination's objects */
    obj_node_t** slot;   /* scratch's entries */
    obj_set_t* scratch;  /* the current combination as an object set */
    mem_count_t* mem;    /* the counter the combination charges */
} combination_t;

static void alloc_combination(mem_count_t* mem, combination_t* c, int cap)
{
    c->mem = mem;
    c->cap = cap;
    c->buf = (obj_t**)alloc_zeroed(cap, sizeof(obj_t*));
    c->slot = (obj_node_t**)alloc_counted(mem, cap, sizeof(obj_node_t*), 2 * SIZE_PTR * cap);
    c->scratch = alloc_obj_set(mem);
    for (int i = 0; i < cap; i++) {
        add_obj_set_entry(NULL, c->scratch);
        c->slot[i] = c->scratch->head->next;
    }
}

static void release_combination(combination_t* c)
{
    for (int i = 0; i < c->cap; i++)
        c->slot[i]->next = i + 1 < c->cap ? c->slot[i + 1] : NULL;
    c->scratch->head->next = c->cap > 0 ? c->slot[0] : NULL;
    c->scratch->obj_n = c->cap;
    release_obj_set(c->scratch);
    free(c->buf);
    free(c->slot);
    mem_sub(c->mem, 2 * SIZE_PTR * c->cap);
}

static int append_objects(obj_t** buf, int len, obj_set_t* set)
{
    for (obj_node_t* e = set->head->next; e != NULL; e = e->next)
        buf[len++] = e->obj_v;
    return len;
}

/* The objects of the current combination in the order the nested product
 * lists them: the last leaf's group as it is, then for each earlier leaf,
 * from the second last to the first, what is there so far reversed and
 * that leaf's group reversed after it (each append adds in front). */
static void fill_combination(combination_t* c, obj_set_t*** groups, const product_iter_t* it)
{
    int n = it->n;
    int len = append_objects(c->buf, 0, groups[n - 1][product_index(it, n - 1)]);
    for (int i = n - 2; i >= 0; i--) {
        reverse_ptrs((void**)c->buf, len);
        int from = len;
        len = append_objects(c->buf, len, groups[i][product_index(it, i)]);
        reverse_ptrs((void**)(c->buf + from), len - from);
    }
    for (int i = 0; i < len; i++) {
        c->slot[i]->obj_v = c->buf[i];
        c->slot[i]->next = i + 1 < len ? c->slot[i + 1] : NULL;
    }
    c->scratch->head->next = len > 0 ? c->slot[0] : NULL;
    c->scratch->obj_n = len;
}

/* A new set holding the scratch's objects in its order. */
static obj_set_t* copy_combination(combination_t* c)
{
    obj_set_t* set = alloc_obj_set(c->mem);
    for (int i = c->scratch->obj_n - 1; i >= 0; i--)
        add_obj_set_entry(c->buf[i], set);
    return set;
}

/* Every combination of one group per list, in the order of the nested
 * product: list 0 turning slowest, the lists at even positions walked from
 * their last group.  The first combination of least cost that covers the
 * query wins (strict comparison).  Stops early, with the best so far, once
 * a query limit is reached. */
static obj_set_t* search_combinations(mem_count_t* mem, search_stat_t* stat, obj_set_list_t** oList, int node_n,
                                      query_t* q, int measure)
{
    product_iter_t* it = alloc_product_iter(mem, node_n);
    obj_set_t*** groups = (obj_set_t***)alloc_counted(mem, node_n, sizeof(obj_set_t**), SIZE_PTR * node_n);
    int cap = 0;
    for (int i = 0; i < node_n; i++) {
        int largest = 0;
        groups[i] = group_array(oList[i], &largest);
        cap += largest;
        it->len[i] = oList[i]->obj_set_n;
        it->backward[i] = i % 2 == 0;
    }
    combination_t c;
    alloc_combination(mem, &c, cap);

    obj_set_t* best = NULL;
    double min_cost = DBL_MAX;
    for (bool more = product_first(it); more && !query_limit_reached(q->limit); more = product_next(it)) {
        fill_combination(&c, groups, it);
        stat->feasible_set_n++;
        double cost_tmp = comp_cost(measure, c.scratch, q);
        if (cost_tmp < min_cost && is_covered_obj_set(c.scratch, q)) {
            min_cost = cost_tmp;
            release_obj_set(best);
            best = copy_combination(&c);
        }
    }

    release_combination(&c);
    for (int i = 0; i < node_n; i++) {
        mem_sub(mem, SIZE_PTR * oList[i]->obj_set_n);
        free(groups[i]);
    }
    free(groups);
    mem_sub(mem, SIZE_PTR * node_n);
    release_product_iter(mem, it);
    return best;
}

obj_set_t* exhaustive_node_set_search(mem_count_t* mem, search_stat_t* stat, cns_t* cns_v, double cost, query_t* q,
                                      int measure)
{
    int node_n = cns_v->node_n;
    int len_bound = q->psi_v->key_n - node_n + 1;

    obj_set_list_t** oList = (obj_set_list_t**)alloc_counted(mem, node_n, sizeof(obj_set_list_t*), SIZE_PTR * node_n);
    int i = 0;
    for (node_list_t* it = cns_v->list_head->next; it != NULL; it = it->next)
        oList[i++] = get_obj_set_list_apriori(mem, (node_t*)it->node_v, cost, q, measure, len_bound);

    obj_set_t* best =
        query_limit_reached(q->limit) ? NULL : search_combinations(mem, stat, oList, node_n, q, measure);

    for (i = 0; i < node_n; i++)
        release_obj_set_list(oList[i]);
    free(oList);
    mem_sub(mem, SIZE_PTR * node_n);
    return best;
}
