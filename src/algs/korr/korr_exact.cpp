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

#include "alloc.h"
#include "bst.h"
#include "cost.h"
#include "geometry.h"
#include "index.h"
#include "korr_alg.h"
#include "korr_exact.h"
#include "korr_product.h"
#include "query_limit.h"
#include "node_relevance.h"
#include "records.h"

/* A node's rectangle: its entry in the parent, or for the root one computed
 * afresh, which put_node_rect gives back. */
static range* get_node_rect(node_t* node_v, int dim)
{
    if (node_v->parent != NULL)
        return node_v->parent->MBRs[node_v->loc];
    return get_MBR_node(node_v, dim);
}

/* The computed root rectangle is freed; it was never counted. */
static void put_node_rect(node_t* node_v, range* rect)
{
    if (node_v->parent != NULL)
        return;
    free(rect);
}

double calc_minDist_node(node_t* node_v1, node_t* node_v2, int dim)
{
    range* r1 = get_node_rect(node_v1, dim);
    range* r2 = get_node_rect(node_v2, dim);
    double sum = 0;
    for (int i = 0; i < dim; i++) {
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
    range* rect = get_node_rect(node_v, loc_v->dim);
    double d = calc_minDist(rect, loc_v);
    put_node_rect(node_v, rect);
    return d;
}

/* Farthest node from the query plus (measure 1) or maxed with (all others)
 * the widest gap between two nodes of the set. */
double calc_low_cost(cns_t* cns_v, query_t* q, int measure)
{
    double comp1 = 0, comp2 = 0;
    for (node_list_t* it = cns_v->list_head->next; it != NULL; it = it->next) {
        comp1 = fmax(comp1, calc_minDist_node_loc(it->node_v, q->loc_v));
        for (node_list_t* it2 = it->next; it2 != NULL; it2 = it2->next)
            comp2 = fmax(comp2, calc_minDist_node(it->node_v, it2->node_v, q->loc_v->dim));
    }
    if (measure == MEASURE_MAXMAX)
        return comp1 + comp2;
    return fmax(comp1, comp2);
}

cns_list_t* const_L1_apriori(mem_count_t* mem, node_t* node_v, query_t* q, double cost)
{
    cns_list_t* level = alloc_cns_list(mem);
    for (int i = 0; i < node_v->num; i++) {
        node_t* child = (node_t*)node_v->child[i];
        if (calc_minDist_node(child, q->loc_v) < cost && is_relevant_node(child, q) != 0) {
            cns_t* cns_v = alloc_cns(mem);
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
    cns_list_t* merged = alloc_cns_list(cns_list_set_v->mem);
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
static cns_list_t* const_cns_level_next(cns_list_t* level, double cost, query_t* q, int measure)
{
    cns_list_t* next_level = alloc_cns_list(level->mem);
    for (cns_t* cns_v1 = level->head->next; cns_v1 != NULL; cns_v1 = cns_v1->next) {
        for (cns_t* cns_v2 = cns_v1->next; cns_v2 != NULL; cns_v2 = cns_v2->next) {
            /* the repeat check below scans the new level */
            if (query_limit_reached_after(q->limit, 1 + next_level->cns_n))
                return next_level;
            node_t* node_v1 = join_check(cns_v1, cns_v2);
            if (node_v1 == NULL)
                continue;
            cns_t* cns_v3 = copy_cns(level->mem, cns_v2);
            add_cns_entry(cns_v3, node_v1);
            if (calc_low_cost(cns_v3, q, measure) < cost && !is_existing_cns(next_level, cns_v3))
                add_cns_list_entry(next_level, cns_v3);
            else
                release_cns(cns_v3);
        }
    }
    return next_level;
}

/* All child groups of node_v, a node of a set of list_n nodes: between 1 and
 * k - list_n + 1 children for a query of k keywords. */
cns_list_t* get_cns_list_apriori(mem_count_t* mem, node_t* node_v, int list_n, double cost, query_t* q, int measure)
{
    cns_list_set_t* levels = alloc_cns_list_set(mem);
    cns_list_t* level = const_L1_apriori(mem, node_v, q, cost);
    add_cns_list_set_entry(levels, level);
    for (int s = 2; s <= q->psi_v->key_n - list_n + 1; s++) {
        if (level->cns_n == 0 || query_limit_reached(q->limit))
            break;
        level = const_cns_level_next(level, cost, q, measure);
        add_cns_list_set_entry(levels, level);
        if (level->cns_n <= 1)
            break;
    }
    return reformat_cns_list_set(levels);
}

static void queue_cns(bst_t* queue, cns_t* cns_v, query_t* q, int measure)
{
    bst_node_t* entry = (bst_node_t*)alloc_zeroed(1, sizeof(bst_node_t));
    entry->key = calc_low_cost(cns_v, q, measure);
    entry->item = cns_v;
    bst_insert(queue, entry);
    mem_add(queue->mem, SIZE_BST_NODE);
}

/* Takes the entry out of the queue and releases it with its node set. */
static void dequeue_cns(bst_t* queue, bst_node_t* top)
{
    release_cns((cns_t*)top->item);
    bst_delete(queue, top);
    free(top);
    mem_sub(queue->mem, SIZE_BST_NODE);
}

static void release_cns_queue(bst_t* queue)
{
    for (bst_node_t* it = bst_get_min(queue->root); it != NULL; it = bst_successor(it))
        release_cns((cns_t*)it->item);
    bst_release(queue);
}

/* The node sets of a child-group list in list order, in a counted array;
 * *largest is raised to the size of the largest. */
static cns_t** group_array(cns_list_t* list, int* largest)
{
    cns_t** sets = (cns_t**)alloc_counted(list->mem, list->cns_n > 0 ? list->cns_n : 1, sizeof(cns_t*), SIZE_PTR * list->cns_n);
    int i = 0;
    for (cns_t* it = list->head->next; it != NULL; it = it->next) {
        sets[i++] = it;
        if (it->node_n > *largest)
            *largest = it->node_n;
    }
    return sets;
}

static int append_nodes(node_t** buf, int len, cns_t* cns_v)
{
    for (node_list_t* it = cns_v->list_head->next; it != NULL; it = it->next)
        buf[len++] = it->node_v;
    return len;
}

/* The current combination as a new node set, its nodes in the order the
 * nested product lists them: the set of node i is its group's nodes
 * reversed followed by the set of nodes i + 1 .. reversed (each append adds
 * in front), the last node's set being its group's nodes reversed.  buf
 * collects that order reversed, which front insertion then turns round. */
static cns_t* combine_groups(mem_count_t* mem, cns_t*** groups, const product_iter_t* it, node_t** buf)
{
    int n = it->n;
    int len = append_nodes(buf, 0, groups[n - 1][product_index(it, n - 1)]);
    for (int i = n - 2; i >= 0; i--) {
        reverse_ptrs((void**)buf, len);
        len = append_nodes(buf, len, groups[i][product_index(it, i)]);
    }
    cns_t* cns_v = alloc_cns(mem);
    for (int i = 0; i < len; i++)
        add_cns_entry(cns_v, buf[i]);
    return cns_v;
}

/* Queues the combinations of one group per list that cover the query, in
 * the order of the nested product: list 0 turning slowest, each list but
 * the last walked from its last group when at an even position, the last
 * one when at an odd position.  Among equal lower bounds the queue returns
 * the set queued first, so this order decides ties. */
static void queue_child_sets(bst_t* queue, cns_list_t** cList, int list_n, query_t* q, int measure)
{
    mem_count_t* mem = queue->mem;
    product_iter_t* it = alloc_product_iter(mem, list_n);
    cns_t*** groups = (cns_t***)alloc_counted(mem, list_n, sizeof(cns_t**), SIZE_PTR * list_n);
    int cap = 0;
    for (int i = 0; i < list_n; i++) {
        int largest = 0;
        groups[i] = group_array(cList[i], &largest);
        cap += largest;
        it->len[i] = cList[i]->cns_n;
        it->backward[i] = i < list_n - 1 ? i % 2 == 0 : i % 2 == 1;
    }
    node_t** buf = (node_t**)alloc_counted(mem, cap > 0 ? cap : 1, sizeof(node_t*), SIZE_PTR * cap);

    for (bool more = product_first(it); more && !query_limit_reached(q->limit); more = product_next(it)) {
        cns_t* child = combine_groups(mem, groups, it, buf);
        if (is_covered_cns(child, q))
            queue_cns(queue, child, q, measure);
        else
            release_cns(child);
    }

    free(buf);
    mem_sub(mem, SIZE_PTR * cap);
    for (int i = 0; i < list_n; i++) {
        mem_sub(mem, SIZE_PTR * cList[i]->cns_n);
        free(groups[i]);
    }
    free(groups);
    mem_sub(mem, SIZE_PTR * list_n);
    release_product_iter(mem, it);
}

/* Queues the child node sets of cns_v, one non-empty child group of each
 * of its nodes, that cover the query. */
static void expand_cns(bst_t* queue, cns_t* cns_v, double costV, query_t* q, int measure)
{
    int list_n = cns_v->node_n;
    cns_list_t** cList = (cns_list_t**)alloc_counted(queue->mem, list_n, sizeof(cns_list_t*), SIZE_PTR * list_n);
    int i = 0;
    for (node_list_t* it = cns_v->list_head->next; it != NULL; it = it->next)
        cList[i++] = get_cns_list_apriori(queue->mem, it->node_v, list_n, costV, q, measure);

    if (!query_limit_reached(q->limit))
        queue_child_sets(queue, cList, list_n, q, measure);

    for (i = 0; i < list_n; i++)
        release_cns_list(cList[i]);
    free(cList);
    mem_sub(queue->mem, SIZE_PTR * list_n);
}

/* Keeps the leaf-level answer only when it is strictly cheaper. */
static void search_leaf_cns(mem_count_t* mem, search_stat_t* stat, cns_t* cns_v, query_t* q, int measure,
                            obj_set_t*& V, double& costV)
{
    obj_set_t* V_1 = exhaustive_node_set_search(mem, stat, cns_v, costV, q, measure);
    if (V_1 == NULL)
        return;
    keep_cheaper_obj_set(V_1, comp_cost(measure, V_1, q), V, costV);
}

obj_set_t* Korr_Exact(mem_count_t* mem, search_stat_t* stat, const IRTree_t* tree, query_t* q, int measure)
{
    obj_set_t* V = Korr_Appro1(mem, tree, q);
    if (V == NULL)
        return NULL;
    double costV = comp_cost(measure, V, q);

    bst_t* queue = bst_ini(mem);
    cns_t* root_set = alloc_cns(mem);
    add_cns_entry(root_set, tree->root);
    queue_cns(queue, root_set, q, measure);

    int cnt = 0;
    while (queue->root != NULL) {
        bst_node_t* top = bst_get_min(queue->root);
        cns_t* cns_v = (cns_t*)top->item;
        if (++cnt % 500 == 0)
            printf("#cns: %i\n", cnt);
        if (query_limit_test(q->limit) != QUERY_LIMIT_NONE) {
            dequeue_cns(queue, top);
            break;
        }
        if (calc_low_cost(cns_v, q, measure) >= costV)
            break;
        if (cns_v->list_head->next->node_v->level != 0)
            expand_cns(queue, cns_v, costV, q, measure);
        else
            search_leaf_cns(mem, stat, cns_v, q, measure, V, costV);
        /* A set whose expansion or search a limit cut short is not counted. */
        if (query_limit_hit(q->limit) != QUERY_LIMIT_NONE) {
            dequeue_cns(queue, top);
            break;
        }
        dequeue_cns(queue, top);
        stat->node_set_n++;
    }
    release_cns_queue(queue);
    return V;
}
