/* Building the IR-tree: whole-tree invariants over random datasets, the
 * worked sizes 0/32/33, the descent tie-breaks, the split's distribution on
 * hand-derived fixtures, and the tree counters. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>

#include "check_tree.h"
#include "irtree_fixture.h"
#include "tree_objects.h"

namespace {

struct tree_census {
    int nodes = 0, inner_entries = 0, if_entries = 0;
};

tree_census census(const IRTree_t& t)
{
    tree_census c;
    std::deque<node_t*> q{t.root};
    while (!q.empty()) {
        node_t* n = q.front();
        q.pop_front();
        c.nodes++;
        c.if_entries += n->bst_v->node_n;
        if (n->level > 0) {
            c.inner_entries += n->num;
            for (int i = 0; i < n->num; i++)
                q.push_back((node_t*)n->child[i]);
        }
    }
    return c;
}

struct random_case {
    int n;
    unsigned seed;
    int grid;  /* 0: spread coordinates; else grid x grid positions */
    int vocab;
    const char* why;
};

TEST(IRTreeBuild, RandomTreesKeepEveryInvariantAndCounter)
{
    const random_case cases[] = {
        {1, 1, 0, 5, "single object"},
        {31, 2, 0, 5, "one leaf short of full"},
        {200, 3, 3, 4, "nine locations only: every split among duplicates"},
        {1500, 4, 0, 40, "spread points, three levels"},
        {3000, 5, 12, 25, "many duplicates, many splits of inner nodes"},
        {4000, 6, 1, 60, "all objects at one location"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        data_t* d = make_data(random_points(c.n, c.seed, c.grid, c.vocab));
        build_tree(d);
        EXPECT_EQ(check_tree(IRTree_v), "");
        EXPECT_EQ(IRTree_v.obj_n, c.n);
        EXPECT_EQ(IRTree_v.height, IRTree_v.root->level);

        /* Every dataset object sits in exactly one leaf entry. */
        std::vector<obj_t*> got = leaf_objects(IRTree_v);
        std::vector<obj_t*> want;
        for (int i = 0; i < d->obj_n; i++)
            want.push_back(&d->obj_v[i]);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);

        /* The index counter holds exactly the live nodes, their inverted-file
         * headers and entries, and one rectangle per inner entry. */
        tree_census tc = census(IRTree_v);
        EXPECT_EQ(tc.nodes, IRTree_v.inner_n + IRTree_v.leaf_n);
        float expect = (float)(tc.nodes * (576 + 32) + tc.inner_entries * 2 * 8 + tc.if_entries * 88);
        EXPECT_EQ(stat_v.tree_memory_v, expect);
        EXPECT_GE(stat_v.tree_memory_max, stat_v.tree_memory_v);
        /* Inverted-file headers move to the index counter: the query-time
         * counter holds only the keyword entries of the dataset and of the
         * temporary lists, 24 bytes each. */
        EXPECT_EQ(std::fmod(stat_v.memory_v, 24.0f), 0.0f);
        release_IRTree(0);
        release_data(d);
    }
}

TEST(IRTreeBuild, WorkedSizes)
{
    {
        SCOPED_TRACE("empty dataset: the root stays an empty leaf");
        data_t* d = make_data({});
        build_tree(d);
        EXPECT_EQ(IRTree_v.root->num, 0);
        EXPECT_EQ(IRTree_v.root->level, 0);
        EXPECT_EQ(IRTree_v.obj_n, 0);
        EXPECT_EQ(IRTree_v.leaf_n, 1);
        EXPECT_EQ(IRTree_v.inner_n, 0);
        EXPECT_EQ(check_tree(IRTree_v), "");
        release_IRTree(0);
        release_data(d);
    }
    {
        SCOPED_TRACE("32 objects fill the root leaf");
        data_t* d = make_data(random_points(32, 7, 0, 9));
        build_tree(d);
        EXPECT_EQ(IRTree_v.root->num, 32);
        EXPECT_EQ(IRTree_v.root->level, 0);
        EXPECT_EQ(IRTree_v.leaf_n, 1);
        EXPECT_EQ(IRTree_v.inner_n, 0);
        EXPECT_EQ(IRTree_v.height, 0);
        for (int i = 0; i < 32; i++)
            EXPECT_EQ(IRTree_v.root->child[i], &d->obj_v[i]);
        release_IRTree(0);
        release_data(d);
    }
    {
        SCOPED_TRACE("the 33rd object splits the root into 13 and 20");
        data_t* d = make_data(random_points(33, 8, 0, 9));
        build_tree(d);
        node_t* r = IRTree_v.root;
        ASSERT_EQ(r->num, 2);
        EXPECT_EQ(r->level, 1);
        int a = ((node_t*)r->child[0])->num, b = ((node_t*)r->child[1])->num;
        EXPECT_EQ(std::min(a, b), 13);
        EXPECT_EQ(std::max(a, b), 20);
        EXPECT_EQ(IRTree_v.leaf_n, 2);
        EXPECT_EQ(IRTree_v.inner_n, 1);
        EXPECT_EQ(IRTree_v.height, 1);
        EXPECT_EQ(check_tree(IRTree_v), "");
        release_IRTree(0);
        release_data(d);
    }
}

std::vector<int> ids_of(node_t* leaf)
{
    std::vector<int> ids;
    for (int i = 0; i < leaf->num; i++)
        ids.push_back(((obj_t*)leaf->child[i])->id);
    return ids;
}

/* 33 objects at one location: every area and waste is 0.  The first pair met
 * wins the seeds (new entry to node_2, position 0 to node_1); each pick then
 * takes the first unassigned position, and with equal areas it goes to
 * node_1 while node_1 has no more entries than node_2, so positions
 * alternate 1 -> node_1, 2 -> node_2, ...  After position 23 node_1 holds 13,
 * so positions 24..31 go to node_2.  Object k + 1 sits at position k; the new
 * entry is object 33. */
TEST(IRTreeBuild, SplitOfIdenticalPointsFollowsTieBreaks)
{
    std::vector<point_spec> pts(33, point_spec{5.0f, 5.0f, {1}});
    data_t* d = make_data(pts);
    build_tree(d);
    node_t* r = IRTree_v.root;
    ASSERT_EQ(r->num, 2);
    std::vector<int> first = {1, 2};
    for (int pos = 3; pos <= 23; pos += 2)
        first.push_back(pos + 1);
    std::vector<int> second = {33};
    for (int pos = 2; pos <= 22; pos += 2)
        second.push_back(pos + 1);
    for (int pos = 24; pos <= 31; pos++)
        second.push_back(pos + 1);
    EXPECT_EQ(ids_of((node_t*)r->child[0]), first);
    EXPECT_EQ(ids_of((node_t*)r->child[1]), second);
    EXPECT_EQ(check_tree(IRTree_v), "");
    release_IRTree(0);
    release_data(d);
}

/* A wide cluster of 20 objects far from a tight one of 13: the seeds fall in
 * different clusters; a tight member prefers its own half by about the area
 * between the clusters, more than any wide member does, so the tight half
 * fills to 13 first and the rest, the wide cluster, go to the other half. */
TEST(IRTreeBuild, SplitSeparatesDistantClusters)
{
    std::vector<point_spec> pts;
    for (int i = 0; i < 20; i++)
        pts.push_back({500.0f + (float)(i % 5) * 10.0f, 500.0f + (float)(i / 5) * 10.0f, {2}});
    for (int i = 0; i < 13; i++)
        pts.push_back({(float)(i % 4) * 0.1f, (float)(i / 4) * 0.1f, {1}});
    data_t* d = make_data(pts);
    build_tree(d);
    node_t* r = IRTree_v.root;
    ASSERT_EQ(r->num, 2);
    std::set<int> wide, tight;
    for (int i = 1; i <= 20; i++)
        wide.insert(i);
    for (int i = 21; i <= 33; i++)
        tight.insert(i);
    std::vector<int> h1 = ids_of((node_t*)r->child[0]), h2 = ids_of((node_t*)r->child[1]);
    std::set<int> s1(h1.begin(), h1.end()), s2(h2.begin(), h2.end());
    EXPECT_TRUE((s1 == tight && s2 == wide) || (s1 == wide && s2 == tight));
    EXPECT_EQ(check_tree(IRTree_v), "");
    release_IRTree(0);
    release_data(d);
}

struct descent_case {
    std::vector<std::vector<float>> entries; /* xmin, xmax, ymin, ymax */
    float px, py;
    int want;
    const char* why;
};

TEST(IRTreeBuild, DescentTieBreaks)
{
    const descent_case cases[] = {
        {{{0, 1, 0, 1}, {4, 6, 4, 6}, {10, 11, 10, 11}}, 5, 5, 1, "the only entry needing no enlargement"},
        {{{0, 10, 0, 10}, {4, 6, 4, 6}}, 5, 5, 1, "equal (zero) increase: the smaller area"},
        {{{0, 1, 0, 1}, {4, 6, 4, 6}, {4, 6, 4, 6}}, 5, 5, 1, "equal increase and area: lower position"},
        {{{1, 2, 0, 1}, {0, 1, 1, 1.5f}}, 0, 0, 1, "equal increase 1 outside both: smaller area 0.5 wins"},
        {{{0, 10, 0, 10}, {20, 21, 0, 1}}, 11, 5, 0, "least increase wins over a smaller area"},
    };
    IRTree_v.dim = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        node_t* n;
        CreateNode(n);
        std::vector<range*> rects;
        for (const auto& e : c.entries) {
            range* r = new range[2]{{e[0], e[1]}, {e[2], e[3]}};
            n->MBRs[n->num++] = r;
            rects.push_back(r);
        }
        range p[2] = {{c.px, c.px}, {c.py, c.py}};
        int loc = -1;
        NeedLeastArea(n, p, loc);
        EXPECT_EQ(loc, c.want);
        for (range* r : rects)
            delete[] r;
        n->num = 0;
        ReleaseNode(n, 0);
    }
}

TEST(IRTreeBuild, AreasOfCoveringRectangles)
{
    IRTree_v.dim = 2;
    node_t* n;
    CreateNode(n);
    range a[2] = {{0, 2}, {0, 1}}, b[2] = {{1, 3}, {2, 4}};
    n->MBRs[0] = a;
    n->MBRs[1] = b;
    n->num = 2;
    EXPECT_DOUBLE_EQ(GetArea(n), 3.0 * 4.0);
    range c[2] = {{-1, -1}, {5, 5}};
    EXPECT_DOUBLE_EQ(GetIncArea(n, c), 4.0 * 5.0 - 12.0);
    EXPECT_EQ(n->num, 2);
    range* mbr = get_MBR_node(n, 2);
    EXPECT_EQ(mbr[0].min, 0);
    EXPECT_EQ(mbr[0].max, 3);
    EXPECT_EQ(mbr[1].min, 0);
    EXPECT_EQ(mbr[1].max, 4);
    EXPECT_FALSE(UpdateMRB(n, mbr));
    mbr[1].max = 7;
    EXPECT_TRUE(UpdateMRB(n, mbr));
    EXPECT_EQ(mbr[1].max, 4);
    free(mbr);
    n->num = 0;
    range* empty = get_MBR_node(n, 2);
    EXPECT_EQ(empty[0].min, FLT_MAX);
    EXPECT_EQ(empty[0].max, -FLT_MAX);
    free(empty);
    ReleaseNode(n, 0);
}

} // namespace
