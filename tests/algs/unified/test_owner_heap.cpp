/*
 * The owner heap, filled from a set or from a list with distances, against
 * the indexed heap it replaces: the same objects leave in the same order,
 * ties included (many places share a location or lie at equal distances),
 * and both are counted alike.
 */
#include <gtest/gtest.h>

#include <random>

#include "gazetteer_data.h"
#include "geometry.h"
#include "owner_heap.h"
#include "records.h"
#include "triple.h"
#include "unified_fixture.h"
#include "test_tree.h"

namespace {

TEST(OwnerHeap, SameOrderAndCountAsTheIndexedHeap)
{
    for (unsigned seed = 1; seed <= 3; seed++) {
        data_t* data = ref_gazetteer_data(&test_mem, seed, 400, seed == 2);
        query_t* q = ref_gazetteer_query(seed, data, 3);
        std::mt19937 rng(seed);
        for (int t = 0; t < 40; t++) {
            obj_set_t* S = alloc_obj_set(&test_mem);
            /* Runs of one object repeated and of neighbours in file order,
             * which often share a location. */
            int n = (int)(rng() % 300);
            for (int i = 0; i < n; i++) {
                int at = (int)(rng() % data->obj_n);
                add_obj_set_entry(&data->obj_v[t % 3 == 0 ? at % 5 : at], S);
            }
            double before = test_mem.v;
            b_heap_t* old_heap = heap_sort_obj_set(&test_mem, S, q);
            double old_counted = test_mem.v - before;
            std::vector<obj_t*> want;
            std::vector<double> want_keys;
            for (int top; (top = b_h_get_top(old_heap)) != 0;) {
                want.push_back(old_heap->obj_arr[top].obj_v);
                want_keys.push_back(old_heap->obj_arr[top].key);
            }
            release_b_heap(old_heap);

            owner_heap_t oh;
            owner_heap_fill(&test_mem, &oh, S, q);
            EXPECT_EQ(test_mem.v - before, old_counted);
            std::vector<obj_t*> got;
            std::vector<double> got_keys;
            double key;
            for (obj_t* o; (o = owner_heap_pop(&oh, key)) != NULL;) {
                got.push_back(o);
                got_keys.push_back(key);
            }
            owner_heap_release(&oh);
            EXPECT_EQ(test_mem.v, before);
            ASSERT_EQ(got, want) << "seed " << seed << " set " << t;
            ASSERT_EQ(got_keys, want_keys);

            /* The list form, given the set's objects with their distances. */
            std::vector<std::pair<double, obj_t*>> listed;
            for (obj_node_t* e = S->head->next; e != NULL; e = e->next)
                listed.push_back(std::make_pair(dist_obj_query(e->obj_v, q), e->obj_v));
            owner_heap_fill_list(&test_mem, &oh, listed);
            EXPECT_EQ(test_mem.v - before, old_counted);
            got.clear();
            for (obj_t* o; (o = owner_heap_pop(&oh, key)) != NULL;)
                got.push_back(o);
            owner_heap_release(&oh);
            ASSERT_EQ(got, want) << "list, seed " << seed << " set " << t;
            release_obj_set(S);
        }
        ref_release_query(q);
        release_data(data);
    }
}

} // namespace
