/*
 * Exact node-set search.  The queue is a search tree keyed by the node
 * sets' lower bounds; equal keys go right, so among equal bounds the set
 * queued first comes out first.  Every queued node set and queue entry is
 * owned by the search and released on every way out of it.  The answer only
 * ever changes to a strictly cheaper set.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bst.h"
#include "cost.h"
#include "cpu_time.h"
#include "geometry.h"
#include "globals.h"
#include "korr_alg.h"
#include "korr_exact.h"
#include "node_relevance.h"
#include "records.h"

double korr_time_limit = 3600.0;

/* A node's rectangle: its entry in the parent, or for the root one computed
 * afresh, which put_node_rect gives back. */
static range* get_node_rect(node_t* node_v)
{
    if (node_v->parent != NULL)
        return node_v->parent->MBRs[node_v->loc];
    return get_MBR_node(node_v, IRTree_v.dim);
}

/* The computed root rectangle is freed and 8 per dimension taken off the
 * counter although it was never added. */
static void put_node_rect(node_t* node_v, range* rect)
{
    if (node_v->parent != NULL)
        return;
    free(rect);
    mem_sub(SIZE_RANGE * IRTree_v.dim);
}

double calc_minDist_node(node_t* node_v1, node_t* node_v2)
{
    range* r1 = get_node_rect(node_v1);
    range* r2 = get_node_rect(node_v2);
    double sum = 0;
    for (int i = 0; i < IRTree_v.dim; i++) {
        float gap = 0;
        if (r1[i].max < r2[i].min)
            gap = r2[i].min - r1[i].max;
        else if (r1[i].min > r2[i].max)
            gap = r1[i].min - r2[i].max;
        sum += (double)gap * (double)gap;
    }
    put_node_rect(node_v1, r1);
    put_node_rect(node_v2, r2);
    return sqrt(sum);
}

static double calc_minDist_node_loc(node_t* node_v, loc_t* loc_v)
{
    range* rect = get_node_rect(node_v);
    double d = calc_minDist(rect, loc_v);
    put_node_rect(node_v, rect);
    return d;
}

/* Farthest node from the query plus (measure 1) or maxed with (all others)
 * the widest gap between two nodes of the set. */
double calc_low_cost(cns_t* cns_v, query_t* q)
{
    double comp1 = 0, comp2 = 0;
    for (node_list_t* it = cns_v->list_head->next; it != NULL; it = it->next) {
        comp1 = fmax(comp1, calc_minDist_node_loc(it->node_v, q->loc_v));
        for (node_list_t* it2 = it->next; it2 != NULL; it2 = it2->next)
            comp2 = fmax(comp2, calc_minDist_node(it->node_v, it2->node_v));
    }
    if (cost_tag == 1)
        return comp1 + comp2;
    return fmax(comp1, comp2);
}

cns_list_t* const_L1_apriori(node_t* node_v, query_t* q, double cost)
{
    cns_list_t* level = alloc_cns_list();
    for (int i = 0; i < node_v->num; i++) {
        node_t* child = (node_t*)node_v->child[i];
        if (calc_minDist_node(child, q->loc_v) < cost && is_relevant_node(child, q) != 0) {
            cns_t* cns_v = alloc_cns();
            add_cns_entry(cns_v, child);
            add_cns_list_entry(level, cns_v);
        }
    }
    return level;
}

node_t* join_check(cns_t* cns_v1, cns_t* cns_v2)
{
    node_t* extra = NULL;
    int cnt = 0;
    for (node_list_t* it = cns_v1->list_head->next; it != NULL; it = it->next) {
        bool found = false;
        for (node_list_t* it2 = cns_v2->list_head->next; it2 != NULL && !found; it2 = it2->next)
            found = it2->node_v == it->node_v;
        if (!found) {
            extra = it->node_v;
            if (++cnt > 1)
                return NULL;
        }
    }
    return cnt == 1 ? extra : NULL;
}

/* The lists hang in the set highest level first; their sets are moved, in
 * that order and each list keeping its own, into one new list. */
cns_list_t* reformat_cns_list_set(cns_list_set_t* cns_list_set_v)
{
    cns_list_t* merged = alloc_cns_list();
    cns_t* tail = merged->head;
    for (cns_list_t* level = cns_list_set_v->head->next; level != NULL; level = level->next) {
        tail->next = level->head->next;
        while (tail->next != NULL)
            tail = tail->next;
        merged->cns_n += level->cns_n;
        level->head->next = NULL;
        level->cns_n = 0;
    }
    release_cns_list_set(cns_list_set_v);
    return merged;
}

/* Front insertion: the list set holds its levels highest first. */
static void add_cns_list_set_entry(cns_list_set_t* cns_list_set_v, cns_list_t* cns_list_v)
{
    cns_list_v->next = cns_list_set_v->head->next;
    cns_list_set_v->head->next = cns_list_v;
    cns_list_set_v->list_n++;
}

/* The groups one node larger than those of level: joins of two groups that
 * differ in one node, with a lower bound below cost, without repeats. */
static cns_list_t* const_cns_level_next(cns_list_t* level, double cost, query_t* q)
{
    cns_list_t* next_level = alloc_cns_list();
    for (cns_t* cns_v1 = level->head->next; cns_v1 != NULL; cns_v1 = cns_v1->next) {
        for (cns_t* cns_v2 = cns_v1->next; cns_v2 != NULL; cns_v2 = cns_v2->next) {
            node_t* node_v1 = join_check(cns_v1, cns_v2);
            if (node_v1 == NULL)
                continue;
            cns_t* cns_v3 = copy_cns(cns_v2);
            add_cns_entry(cns_v3, node_v1);
            if (calc_low_cost(cns_v3, q) < cost && !is_existing_cns(next_level, cns_v3))
                add_cns_list_entry(next_level, cns_v3);
            else
                release_cns(cns_v3);
        }
    }
    return next_level;
}

/* All child groups of node_v, a node of a set of list_n nodes: between 1 and
 * k - list_n + 1 children for a query of k keywords. */
cns_list_t* get_cns_list_apriori(node_t* node_v, int list_n, double cost, query_t* q)
{
    cns_list_set_t* levels = alloc_cns_list_set();
    cns_list_t* level = const_L1_apriori(node_v, q, cost);
    add_cns_list_set_entry(levels, level);
    for (int s = 2; s <= q->psi_v->key_n - list_n + 1; s++) {
        if (level->cns_n == 0)
            break;
        level = const_cns_level_next(level, cost, q);
        add_cns_list_set_entry(levels, level);
        if (level->cns_n <= 1)
            break;
    }
    return reformat_cns_list_set(levels);
}

/* Each product set holds the nodes of a set of cList[sta + 1 .. end] and then
 * those of a set of cList[sta]; results are linked in front. */
cns_list_t* enumerate_node_set_sub(cns_list_t** cList, int sta, int end, query_t* q)
{
    if (sta == end)
        return copy_cns_list(cList[end]);
    cns_list_t* cns_list_v1 = enumerate_node_set_sub(cList, sta + 1, end, q);
    cns_list_t* product = alloc_cns_list();
    for (cns_t* cns_iter1 = cList[sta]->head->next; cns_iter1 != NULL; cns_iter1 = cns_iter1->next) {
        for (cns_t* cns_iter2 = cns_list_v1->head->next; cns_iter2 != NULL; cns_iter2 = cns_iter2->next) {
            cns_t* cns_v = alloc_cns();
            append_cns(cns_v, cns_iter2);
            append_cns(cns_v, cns_iter1);
            add_cns_list_entry(product, cns_v);
        }
    }
    release_cns_list(cns_list_v1);
    return product;
}

cns_list_t* enumerate_node_set(cns_t* cns_v, double cost, query_t* q)
{
    int list_n = cns_v->node_n;
    cns_list_t** cList = (cns_list_t**)calloc(list_n, sizeof(cns_list_t*));
    mem_add(SIZE_PTR * list_n);
    int i = 0;
    for (node_list_t* it = cns_v->list_head->next; it != NULL; it = it->next)
        cList[i++] = get_cns_list_apriori(it->node_v, list_n, cost, q);

    cns_list_t* product = enumerate_node_set_sub(cList, 0, list_n - 1, q);

    for (i = 0; i < list_n; i++)
        release_cns_list(cList[i]);
    free(cList);
    mem_sub(SIZE_PTR * list_n);
    return product;
}

static void queue_cns(bst_t* queue, cns_t* cns_v, query_t* q)
{
    bst_node_t* entry = (bst_node_t*)calloc(1, sizeof(bst_node_t));
    entry->key = calc_low_cost(cns_v, q);
    entry->cns_v = cns_v;
    bst_insert(queue, entry);
    mem_add(SIZE_BST_NODE);
}

/* Takes the entry out of the queue and releases it with its node set. */
static void dequeue_cns(bst_t* queue, bst_node_t* top)
{
    release_cns((cns_t*)top->cns_v);
    bst_delete(queue, top);
    free(top);
    mem_sub(SIZE_BST_NODE);
}

static void release_cns_queue(bst_t* queue)
{
    for (bst_node_t* it = bst_get_min(queue->root); it != NULL; it = bst_successor(it))
        release_cns((cns_t*)it->cns_v);
    bst_release(queue);
}

/* Queues the child node sets of cns_v that cover the query; the others are
 * released with the list. */
static void expand_cns(bst_t* queue, cns_t* cns_v, double costV, query_t* q)
{
    cns_list_t* cns_list_v = enumerate_node_set(cns_v, costV, q);
    cns_t* prev = cns_list_v->head;
    while (prev->next != NULL) {
        cns_t* child = prev->next;
        if (!is_covered_cns(child, q)) {
            prev = child;
            continue;
        }
        prev->next = child->next;
        child->next = NULL;
        cns_list_v->cns_n--;
        queue_cns(queue, child, q);
    }
    release_cns_list(cns_list_v);
}

/* Keeps the leaf-level answer only when it is strictly cheaper. */
static void search_leaf_cns(cns_t* cns_v, query_t* q, obj_set_t*& V, double& costV)
{
    obj_set_t* V_1 = exhaustive_node_set_search(cns_v, costV, q);
    if (V_1 == NULL)
        return;
    keep_cheaper_obj_set(V_1, comp_cost(cost_tag, V_1, q), V, costV);
}

static bool is_time_out(struct timespec* query_sta)
{
    struct timespec now;
    GetCurTime(&now);
    return GetTime(query_sta, &now) > korr_time_limit;
}

obj_set_t* Korr_Exact(query_t* q, struct timespec query_sta, int& cntTimeOut)
{
    obj_set_t* V = Korr_Appro1(q);
    if (V == NULL)
        return NULL;
    double costV = comp_cost(cost_tag, V, q);

    bst_t* queue = bst_ini();
    cns_t* root_set = alloc_cns();
    add_cns_entry(root_set, IRTree_v.root);
    queue_cns(queue, root_set, q);

    int cnt = 0;
    while (queue->root != NULL) {
        bst_node_t* top = bst_get_min(queue->root);
        cns_t* cns_v = (cns_t*)top->cns_v;
        if (++cnt % 500 == 0)
            printf("#cns: %i\n", cnt);
        if (is_time_out(&query_sta)) {
            dequeue_cns(queue, top);
            cntTimeOut++;
            break;
        }
        if (calc_low_cost(cns_v, q) >= costV)
            break;
        if (cns_v->list_head->next->node_v->level != 0)
            expand_cns(queue, cns_v, costV, q);
        else
            search_leaf_cns(cns_v, q, V, costV);
        dequeue_cns(queue, top);
        stat_v.node_set_n++;
    }
    release_cns_queue(queue);
    return V;
}
