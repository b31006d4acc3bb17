/* Range retrieval and its filters against the reference: random datasets
 * with duplicate locations, circles through objects, disks missing the data
 * space, the result order of a disk covering everything, and the counters. */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fixture_objects.h"
#include "irtree.h"
#include "range_query.h"
#include "records.h"
#include "reference.h"
#include "test_tree.h"

namespace {

/* The relevant objects of the tree in depth-first leaf order (children and
 * leaf entries in ascending position), walked without the inverted files. */
void leaf_order(node_t* node_v, const query_t* q, std::vector<obj_t*>& out)
{
    for (int i = 0; i < node_v->num; i++) {
        if (node_v->level > 0)
            leaf_order((node_t*)node_v->child[i], q, out);
        else if (ref_is_relevant((obj_t*)node_v->child[i], q))
            out.push_back((obj_t*)node_v->child[i]);
    }
}

std::vector<obj_t*> sorted(std::vector<obj_t*> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

/* The objects of v whose distance to the centre passes keep(d, radius). */
std::vector<obj_t*> kept(const std::vector<obj_t*>& v, const disk_t* d, bool (*keep)(double, double))
{
    std::vector<obj_t*> out;
    for (obj_t* o : v)
        if (keep(ref_dist_obj_loc(o, d->center), d->radius))
            out.push_back(o);
    return out;
}

TEST(SearchRange, MatchesReferenceAndFiltersKeepTheirOrder)
{
    std::mt19937 rng(5);
    ref_gen_t gen = ref_gen_default();
    gen.obj_n = 400;
    for (unsigned seed = 1; seed <= 10; seed++) {
        gen.grid = seed % 3 == 0 ? 0 : 10 + (int)seed;
        data_t* data = ref_random_data(&test_mem, seed, gen);
        ref_build_tree(&test_mem, &test_tree, data);
        for (int round = 0; round < 20; round++) {
            query_t* q = ref_random_query(seed * 300 + round, data, gen, 1 + round % 3);
            obj_t* a = &data->obj_v[std::uniform_int_distribution<int>(0, gen.obj_n - 1)(rng)];
            obj_t* b = &data->obj_v[std::uniform_int_distribution<int>(0, gen.obj_n - 1)(rng)];
            const float ca[] = {a->MBR[0].min, a->MBR[1].min};
            /* centred on the query or on an object, the circle through object b */
            disk_t* d = round % 2 ? ref_make_disk(2, q->loc_v->coord, ref_dist_obj_loc(b, q->loc_v))
                                  : ref_make_disk(2, ca, ref_dist_obj(a, b, 2));
            float before = test_mem.v;
            obj_set_t* s = range_query(&test_mem, &test_tree, d, q);
            std::vector<obj_t*> got = ref_set_of(s);
            std::vector<obj_t*> want = ref_range(data, d, q);
            EXPECT_EQ(sorted(got), sorted(want)) << "seed " << seed << " round " << round;
            EXPECT_EQ(s->obj_n, (int)got.size());
            /* the set and its entries; the root's rectangle is not counted */
            EXPECT_EQ(test_mem.v - before, 88 + 72 * (float)got.size());

            struct Filter {
                const char* name;
                void (*run)(obj_set_t*, disk_t*);
                bool (*keep)(double, double);
            } filters[] = {
                {"refine_region", refine_region, [](double x, double r) { return x != r; }},
                {"obj_filter_range", [](obj_set_t* s2, disk_t* d2) { obj_filter_range(s2, d2); },
                 [](double x, double r) { return x <= r; }},
                {"obj_exclusion_disk", obj_exclusion_disk, [](double x, double r) { return x >= r; }},
            };
            /* each filter on a copy of the retrieved set, and on a set
             * holding every object (so outside ones appear as well) */
            std::vector<obj_t*> all;
            for (int i = 0; i < data->obj_n; i++)
                all.push_back(&data->obj_v[i]);
            for (const Filter& f : filters) {
                for (const std::vector<obj_t*>* base : {&got, &all}) {
                    obj_set_t* t = make_obj_set(*base);
                    float m = test_mem.v;
                    f.run(t, d);
                    std::vector<obj_t*> left = ref_set_of(t);
                    EXPECT_EQ(left, kept(*base, d, f.keep)) << f.name << " seed " << seed;
                    EXPECT_EQ(t->obj_n, (int)left.size());
                    EXPECT_EQ(m - test_mem.v, 72 * (float)(base->size() - left.size()));
                    release_obj_set(t);
                }
            }
            release_obj_set(s);
            ref_release_disk(d);
            ref_release_query(q);
        }
        release_data(data);
    }
    ref_release_tree(&test_tree);
}

TEST(SearchRange, WholeSpaceAndMisses)
{
    ref_gen_t gen = ref_gen_default();
    gen.obj_n = 500;
    data_t* data = ref_random_data(&test_mem, 21, gen);
    ref_build_tree(&test_mem, &test_tree, data);
    ASSERT_GT(test_tree.root->level, 0);
    query_t* q = ref_random_query(4, data, gen, 2);
    const float mid[] = {5, 5};

    /* a disk holding the whole space: every relevant object, in the reverse
     * of the depth-first leaf order */
    disk_t* big = ref_make_disk(2, mid, 1000.0);
    obj_set_t* s = range_query(&test_mem, &test_tree, big, q);
    std::vector<obj_t*> order;
    leaf_order(test_tree.root, q, order);
    std::reverse(order.begin(), order.end());
    EXPECT_EQ(ref_set_of(s), order);
    EXPECT_EQ(sorted(order), sorted(ref_range(data, big, q)));
    release_obj_set(s);

    /* a keyword no object holds: empty */
    const float qc[] = {3, 3};
    query_t* q_none = ref_make_query(2, qc, {(double)gen.vocab + 5});
    s = range_query(&test_mem, &test_tree, big, q_none);
    EXPECT_EQ(s->obj_n, 0);
    release_obj_set(s);

    /* a disk away from the data space: empty, and only the set is counted */
    const float far[] = {-50, -50};
    disk_t* away = ref_make_disk(2, far, 1.0);
    float before = test_mem.v;
    s = range_query(&test_mem, &test_tree, away, q);
    EXPECT_EQ(s->obj_n, 0);
    EXPECT_EQ(test_mem.v - before, 88.0f);
    release_obj_set(s);

    /* filters on an empty set do nothing */
    s = alloc_obj_set(&test_mem);
    refine_region(s, big);
    obj_filter_range(s, big);
    obj_exclusion_disk(s, big);
    EXPECT_EQ(s->obj_n, 0);
    EXPECT_EQ(s->head->next, nullptr);
    release_obj_set(s);

    ref_release_disk(away);
    ref_release_disk(big);
    ref_release_query(q_none);
    ref_release_query(q);
    ref_release_tree(&test_tree);
    release_data(data);
}

} // namespace
