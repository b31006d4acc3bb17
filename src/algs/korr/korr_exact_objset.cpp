/*
 * Object groups of the leaves of a node set and their combinations.  A list
 * is a header whose next chain holds entries (added right after it); while a
 * leaf's groups are built, each level hangs from the one above through down.
 * The product shares the last leaf's sets at its deepest level; those sets
 * are released once, with that copy.
 */
#include <cfloat>
#include <cstdlib>

#include "cost.h"
#include "geometry.h"
#include "globals.h"
#include "keyword_set.h"
#include "korr_exact_objset.h"
#include "records.h"

obj_set_list_t* alloc_obj_set_list()
{
    obj_set_list_t* list = (obj_set_list_t*)calloc(1, sizeof(obj_set_list_t));
    mem_add(SIZE_OBJ_SET_LIST);
    return list;
}

/* Front insertion: a chain runs in reverse order of adding. */
void add_obj_set_list_entry(obj_set_list_t* list, obj_set_t* set)
{
    obj_set_list_t* entry = alloc_obj_set_list();
    entry->obj_set_v = set;
    entry->next = list->next;
    list->next = entry;
    list->obj_set_n++;
}

/* The copy shares the sets and runs in reverse order. */
obj_set_list_t* copy_obj_set_list(obj_set_list_t* list)
{
    obj_set_list_t* copy = alloc_obj_set_list();
    for (obj_set_list_t* it = list->next; it != NULL; it = it->next)
        add_obj_set_list_entry(copy, it->obj_set_v);
    copy->obj_set_n = list->obj_set_n;
    return copy;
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
            free(it);
            mem_sub(SIZE_OBJ_SET_LIST);
            it = next;
        }
        list = down;
    }
}

/* Forgets the sets of a list's entries, so that releasing the list leaves
 * the sets to whoever shares them. */
static void detach_obj_sets(obj_set_list_t* list)
{
    for (obj_set_list_t* it = list->next; it != NULL; it = it->next)
        it->obj_set_v = NULL;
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
        free(level);
        mem_sub(SIZE_OBJ_SET_LIST);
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
static obj_set_list_t* const_obj_level_1(node_t* leaf_node_v, double cost, query_t* q)
{
    obj_set_list_t* level = alloc_obj_set_list();
    for (int i = 0; i < leaf_node_v->num; i++) {
        obj_t* obj_v = (obj_t*)leaf_node_v->child[i];
        if (dist_obj_query(obj_v, q) < cost && is_relevant_obj(obj_v, q)) {
            obj_set_t* set = alloc_obj_set();
            add_obj_set_entry(obj_v, set);
            add_obj_set_list_entry(level, set);
        }
    }
    return level;
}

/* The groups one object larger than those of level: joins of two groups
 * that differ in one object, cheaper than cost, without repeats. */
static obj_set_list_t* const_obj_level_next(obj_set_list_t* level, double cost, query_t* q)
{
    obj_set_list_t* next_level = alloc_obj_set_list();
    for (obj_set_list_t* v1 = level->next; v1 != NULL; v1 = v1->next) {
        for (obj_set_list_t* v2 = v1->next; v2 != NULL; v2 = v2->next) {
            obj_t* obj_v = join_check_obj_set(v1->obj_set_v, v2->obj_set_v);
            if (obj_v == NULL)
                continue;
            obj_set_t* set = copy_obj_set(v2->obj_set_v);
            add_obj_set_entry(obj_v, set);
            if (comp_cost(cost_tag, set, q) < cost && !is_existing_obj_set(next_level, set))
                add_obj_set_list_entry(next_level, set);
            else
                release_obj_set(set);
        }
    }
    return next_level;
}

obj_set_list_t* get_obj_set_list_apriori(node_t* leaf_node_v, double cost, query_t* q, int len_bound)
{
    obj_set_list_t* first = const_obj_level_1(leaf_node_v, cost, q);
    obj_set_list_t* last = first;
    for (int cnt = 1; last->obj_set_n > 1 && cnt < len_bound; cnt++) {
        last->down = const_obj_level_next(last, cost, q);
        last = last->down;
    }
    reformat_obj_set_list(first);
    return first;
}

/* Each combination holds the objects of one group of every list from sta to
 * end; the deepest level is a copy sharing the sets of oList[end]. */
obj_set_list_t* exhaustive_node_set_search_sub(obj_set_list_t** oList, int sta, int end, query_t* q)
{
    if (sta == end)
        return copy_obj_set_list(oList[end]);
    obj_set_list_t* rest = exhaustive_node_set_search_sub(oList, sta + 1, end, q);
    obj_set_list_t* product = alloc_obj_set_list();
    for (obj_set_list_t* it1 = oList[sta]->next; it1 != NULL; it1 = it1->next) {
        for (obj_set_list_t* it2 = rest->next; it2 != NULL; it2 = it2->next) {
            obj_set_t* set = alloc_obj_set();
            append_obj_set(set, it1->obj_set_v);
            append_obj_set(set, it2->obj_set_v);
            add_obj_set_list_entry(product, set);
        }
    }
    release_obj_set_list(rest);
    return product;
}

/* Unlinks the entry after prev and hands back its set. */
static obj_set_t* take_obj_set_list_entry(obj_set_list_t* list, obj_set_list_t* prev)
{
    obj_set_list_t* entry = prev->next;
    obj_set_t* set = entry->obj_set_v;
    prev->next = entry->next;
    list->obj_set_n--;
    free(entry);
    mem_sub(SIZE_OBJ_SET_LIST);
    return set;
}

obj_set_t* exhaustive_node_set_search(cns_t* cns_v, double cost, query_t* q)
{
    int node_n = cns_v->node_n;
    int len_bound = q->psi_v->key_n - node_n + 1;

    obj_set_list_t** oList = (obj_set_list_t**)calloc(node_n, sizeof(obj_set_list_t*));
    mem_add(SIZE_PTR * node_n);
    int i = 0;
    for (node_list_t* it = cns_v->list_head->next; it != NULL; it = it->next)
        oList[i++] = get_obj_set_list_apriori((node_t*)it->node_v, cost, q, len_bound);

    obj_set_list_t* product = exhaustive_node_set_search_sub(oList, 0, node_n - 1, q);

    /* Strict comparison: the first combination of least cost wins. */
    double min_cost = DBL_MAX;
    obj_set_list_t* best_prev = NULL;
    for (obj_set_list_t* prev = product; prev->next != NULL; prev = prev->next) {
        obj_set_t* set = prev->next->obj_set_v;
        stat_v.feasible_set_n++;
        double cost_tmp = comp_cost(cost_tag, set, q);
        if (cost_tmp < min_cost && is_covered_obj_set(set, q)) {
            min_cost = cost_tmp;
            best_prev = prev;
        }
    }
    obj_set_t* best = best_prev != NULL ? take_obj_set_list_entry(product, best_prev) : NULL;

    detach_obj_sets(oList[node_n - 1]);
    for (i = 0; i < node_n; i++)
        release_obj_set_list(oList[i]);
    free(oList);
    mem_sub(SIZE_PTR * node_n);
    release_obj_set_list(product);
    return best;
}
