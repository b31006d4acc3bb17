/* The candidate-driven pair walk of the exact cost enumeration against the
 * tree-search walk, owner by owner on the same pair tree: the same set in
 * the same order, the same counters and the same memory peak, on place data
 * (co-located places, cluster-wide keywords, degrees and [0, 1]) and on
 * integer grids (equal distances); and the flat copy of the pair tree in
 * step with the tree through every update. */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "b_heap.h"
#include "cost.h"
#include "costenum.h"
#include "costenum_world.h"
#include "gazetteer_data.h"
#include "lent_masks.h"
#include "range_query.h"
#include "records.h"
#include "reference.h"
#include "test_tree.h"
#include "triple_cand.h"

namespace {

/* The counters the walk changes and the peak it reaches from the current
 * memory (the peak is reset to it first). */
struct walk_out {
    std::vector<obj_t*> set;
    bool found;
    float achi, O_t, psi;
    double peak_above, left_above;
};

walk_out walk(obj_t* o, query_t* q, int measure, bst_t* T, const cand_set_t* cand, pair_list_t* flat)
{
    const search_stat_t before = test_stat;
    const mem_count_t mem_before = test_mem;
    test_mem.peak = test_mem.v;
    obj_set_t* S = ConstructFeasibleSet_Exact(&test_mem, &test_stat, &test_tree, o, q, measure, T, cand, flat);
    walk_out w = {S != NULL ? ref_set_of(S) : std::vector<obj_t*>(), S != NULL, test_stat.achi_sum - before.achi_sum,
                  test_stat.O_t_size_sum - before.O_t_size_sum, test_stat.psi_n_sum - before.psi_n_sum,
                  test_mem.peak - mem_before.v, 0};
    release_obj_set(S);
    w.left_above = test_mem.v - mem_before.v;
    test_mem.peak = std::max(test_mem.peak, mem_before.peak);
    return w;
}

void expect_flat_follows(bst_t* T, const pair_list_t& flat)
{
    size_t i = 0;
    for (bst_node_t* x = bst_get_min(T->root); x != NULL; x = bst_successor(x), i++) {
        ASSERT_LT(i, flat.order.size());
        const pair_entry_t& e = flat.order[i];
        const pair_info_t& in = flat.info[e.info];
        EXPECT_EQ(e.key, x->key);
        EXPECT_EQ(in.obj_v1, pair_first(x));
        EXPECT_EQ(in.obj_v2, pair_second(x));
    }
    EXPECT_EQ(i, flat.order.size());
}

/* Both walks for every owner of the query's ring, as the exact search
 * meets them; returns the number of owners compared. */
int compare_walks(query_t* q, int measure)
{
    lent_masks lent(q, &test_tree); /* the candidates are collected by keyword masks */
    double LB = 0, UB = 0;
    obj_set_t* nn = comp_bounds(&test_mem, &test_tree, measure, q, LB, UB);
    if (nn == NULL)
        return 0;
    disk_t* disk_u = const_disk(&test_mem, q->loc_v, UB);
    disk_t* disk_l = const_disk(&test_mem, q->loc_v, LB);
    obj_set_t* R = range_query(&test_mem, &test_tree, disk_u, q);
    obj_set_t* region = range_query(&test_mem, &test_tree, disk_l, q);
    refine_region(region, disk_l);
    obj_exclusion_disk(R, disk_l);
    cand_set_t* cand = cand_collect(&test_tree, q, (measure == 1 ? UB : 2 * UB) * (1 + 1e-4));
    EXPECT_NE(cand, nullptr);
    int owners = 0;
    if (R->obj_n > 0 && cand != NULL) {
        b_heap_t* heap = heap_sort_obj_set(&test_mem, R, q);
        int top = b_h_get_top(heap);
        bst_t* T = ini_obj_pair(&test_mem, region, heap->obj_arr[top].obj_v, LB, UB, q, measure);
        pair_list_t flat;
        pair_list_of_tree(q->masks, T, &flat);
        for (; top != 0; top = b_h_get_top(heap), owners++) {
            obj_t* o = heap->obj_arr[top].obj_v;
            update_obj_pair(T, region, o, UB, q, measure, &flat);
            expect_flat_follows(T, flat);
            walk_out by_tree = walk(o, q, measure, T, NULL, NULL);
            walk_out by_cand = walk(o, q, measure, T, cand, &flat);
            EXPECT_EQ(by_cand.found, by_tree.found) << "owner " << owners;
            EXPECT_EQ(by_cand.set, by_tree.set) << "owner " << owners;
            EXPECT_EQ(by_cand.achi, by_tree.achi) << "owner " << owners;
            EXPECT_EQ(by_cand.O_t, by_tree.O_t) << "owner " << owners;
            EXPECT_EQ(by_cand.psi, by_tree.psi) << "owner " << owners;
            EXPECT_EQ(by_cand.peak_above, by_tree.peak_above) << "owner " << owners;
            EXPECT_EQ(by_cand.left_above, 0);
            EXPECT_EQ(by_tree.left_above, 0);
        }
        release_b_heap(heap);
        bst_release(T);
    }
    release_cand(cand);
    release_obj_set(R);
    release_obj_set(region);
    release_obj_set(nn);
    release_disk(disk_u);
    release_disk(disk_l);
    return owners;
}

TEST(CostEnumCandidates, WalkMatchesTheTreeSearchOnPlaceData)
{
    int owners = 0;
    for (unsigned seed = 1; seed <= 24; seed++) {
        World w(ref_gazetteer_data(&test_mem, seed, 60 + (int)(seed * 37 % 140), seed % 2 == 0));
        query_t* q = ref_gazetteer_query(seed + 11, w.data, 2 + (int)(seed % 4));
        for (int measure : {1, 2, 5})
            owners += compare_walks(q, measure);
        ref_release_query(q);
    }
    EXPECT_GT(owners, 100);
}

TEST(CostEnumCandidates, WalkMatchesTheTreeSearchOnGrids)
{
    int owners = 0;
    for (unsigned seed = 1; seed <= 24; seed++) {
        ref_gen_t gen = ref_gen_default();
        gen.obj_n = 40 + (int)(seed % 50);
        gen.grid = 5 + (int)(seed % 4);
        gen.step = 1.0f;
        gen.vocab = 6;
        gen.max_keys = 3;
        World w(ref_random_data(&test_mem, seed, gen));
        query_t* q = ref_random_query(seed + 5, w.data, gen, 2 + (int)(seed % 3));
        for (int measure : {1, 2})
            owners += compare_walks(q, measure);
        ref_release_query(q);
    }
    EXPECT_GT(owners, 100);
}

} // namespace
