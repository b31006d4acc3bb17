/* The quadratic split against a slow, literal reference of its rules: every
 * area recomputed from scratch, candidates scanned in order.  Random full
 * leaves with coordinates on small grids make ties in seeds, preferences and
 * areas common, so the tie-breaks are exercised as much as the main rule. */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "irtree_fixture.h"
#include "test_tree.h"

namespace {

typedef std::vector<const range*> group_t;

/* Rectangles of the candidates being split have ref_dim dimensions. */
int ref_dim = 2;

double area_of(const group_t& g)
{
    double area = 1.0;
    for (int j = 0; j < ref_dim; j++) {
        float lo = FLT_MAX, hi = -FLT_MAX;
        for (const range* r : g) {
            lo = std::min(lo, r[j].min);
            hi = std::max(hi, r[j].max);
        }
        area *= (double)(hi - lo);
    }
    return area;
}

double inc_of(group_t g, const range* r)
{
    double before = area_of(g);
    g.push_back(r);
    return area_of(g) - before;
}

/* Candidates: index 0 is the new entry, 1..32 the node's positions 0..31.
 * Returns the candidate indices of node_1 and node_2 in assignment order. */
std::pair<std::vector<int>, std::vector<int>> reference_split(const std::vector<const range*>& cand)
{
    const int n = 33;
    std::vector<bool> used(n, false);
    std::vector<int> h1, h2;
    group_t g1, g2;
    auto put = [&](int c, int half) {
        used[c] = true;
        (half == 1 ? h1 : h2).push_back(c);
        (half == 1 ? g1 : g2).push_back(cand[c]);
    };
    bool found = false;
    double best = 0;
    int s1 = 0, s2 = 1;
    for (int i = 0; i < n; i++)
        for (int j = 1; j < n; j++) {
            if (i == j)
                continue;
            double d = area_of({cand[i], cand[j]}) - area_of({cand[i]}) - area_of({cand[j]});
            if (!found || d > best) {
                found = true;
                best = d;
                s1 = i;
                s2 = j;
            }
        }
    put(s1, 2);
    put(s2, 1);
    for (;;) {
        if ((int)(h1.size() + h2.size()) == n)
            break;
        int rest = h1.size() == 13 ? 2 : h2.size() == 13 ? 1 : 0;
        if (rest != 0) {
            for (int c = 0; c < n; c++)
                if (!used[c])
                    put(c, rest);
            break;
        }
        bool any = false;
        double best_diff = 0, diff_pick = 0;
        int pick = -1;
        for (int c = 0; c < n; c++) {
            if (used[c])
                continue;
            double diff = inc_of(g2, cand[c]) - inc_of(g1, cand[c]);
            if (!any || std::fabs(diff) > best_diff) {
                any = true;
                best_diff = std::fabs(diff);
                diff_pick = diff;
                pick = c;
            }
        }
        int half;
        if (diff_pick > 0)
            half = 1;
        else if (diff_pick < 0)
            half = 2;
        else if (area_of(g1) != area_of(g2))
            half = area_of(g1) < area_of(g2) ? 1 : 2;
        else
            half = h1.size() <= h2.size() ? 1 : 2;
        put(pick, half);
    }
    return {h1, h2};
}

/* Splits a full leaf of d's objects 0..31 with object 32 as the new entry
 * and compares the halves with the reference's. */
void expect_reference_split(data_t* d)
{
    ref_dim = d->dim;
    IRTree_t tree = {};
    tree.dim = d->dim;
    tree.keys_mem = &test_mem;
    node_t* pnode;
    CreateNode(&tree, pnode);
    for (int i = 0; i < M; i++) {
        pnode->child[i] = &d->obj_v[i];
        pnode->MBRs[i] = d->obj_v[i].MBR;
    }
    pnode->num = M;
    std::vector<const range*> cand = {d->obj_v[32].MBR};
    for (int i = 0; i < M; i++)
        cand.push_back(d->obj_v[i].MBR);
    auto want = reference_split(cand);

    node_t* node_2;
    SplitNode(&tree, pnode, node_2, &d->obj_v[32]);
    auto ids = [&](node_t* h) {
        std::vector<int> v;
        for (int i = 0; i < h->num; i++) {
            obj_t* o = (obj_t*)h->child[i];
            int c = o == &d->obj_v[32] ? 0 : (int)(o - d->obj_v) + 1;
            v.push_back(c);
            EXPECT_EQ(h->MBRs[i], o->MBR);
        }
        return v;
    };
    EXPECT_EQ(ids(pnode), want.first);
    EXPECT_EQ(ids(node_2), want.second);
    ReleaseNode(&tree, pnode, 0);
    ReleaseNode(&tree, node_2, 0);
    EXPECT_EQ(tree.mem.v, 0) << "the halves give back what the split charged";
}

TEST(IRTreeSplit, MatchesLiteralReferenceOnRandomFullLeaves)
{
    std::mt19937 gen(2024);
    test_tree.dim = 2;
    const int grids[] = {2, 3, 5, 50, 0};
    for (int round = 0; round < 250; round++) {
        int grid = grids[round % 5];
        SCOPED_TRACE(testing::Message() << "round " << round << ", grid " << grid);
        data_t* d = make_data(random_points(33, (unsigned)gen(), grid, 3));
        /* Objects 0..31 fill the node, object 32 is the new entry; every
         * third one gets a rectangle instead of a point, as inner entries have. */
        for (int i = 0; i < 33; i += 3)
            d->obj_v[i].MBR[0].max += (float)(gen() % 4);
        expect_reference_split(d);
        release_data(d);
    }
}

/* Planar splits run a copy of the area loops with the dimension fixed;
 * other dimensions run the general one.  Grid coordinates, and a rectangle
 * for every third candidate, make ties as common as in the planar test. */
TEST(IRTreeSplit, MatchesLiteralReferenceInOneAndThreeDimensions)
{
    std::mt19937 gen(7);
    for (int dim : {1, 3}) {
        for (int round = 0; round < 100; round++) {
            int grid = 2 + round % 4;
            SCOPED_TRACE(testing::Message() << "dim " << dim << ", round " << round << ", grid " << grid);
            data_t* d = alloc_data(&test_mem, 33);
            d->dim = dim;
            for (int i = 0; i < 33; i++) {
                alloc_obj(&d->obj_v[i], dim);
                d->obj_v[i].id = i + 1;
                for (int j = 0; j < dim; j++)
                    d->obj_v[i].MBR[j].min = d->obj_v[i].MBR[j].max = (float)(gen() % grid);
                if (i % 3 == 0)
                    d->obj_v[i].MBR[dim - 1].max += (float)(gen() % 4);
            }
            expect_reference_split(d);
            release_data(d);
        }
    }
    ref_dim = 2;
}

} // namespace
