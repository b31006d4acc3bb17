/* Building the IR-tree: whole-tree invariants over random datasets, the
 * worked sizes 0/32/33, the descent tie-breaks, the split's distribution on
 * hand-derived fixtures, the tree counters, and insertion into a tree read
 * from its file. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "check_tree.h"
#include "core_tmpdir.h"
#include "gazetteer_data.h"
#include "irtree_fixture.h"
#include "tree_file_read.h"
#include "tree_file_write.h"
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
        c.if_entries += n->if_n;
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
        EXPECT_EQ(check_tree(test_tree), "");
        EXPECT_EQ(test_tree.obj_n, c.n);
        EXPECT_EQ(test_tree.height, test_tree.root->level);

        /* Every dataset object sits in exactly one leaf entry. */
        std::vector<obj_t*> got = leaf_objects(test_tree);
        std::vector<obj_t*> want;
        for (int i = 0; i < d->obj_n; i++)
            want.push_back(&d->obj_v[i]);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);

        /* The index counter holds exactly the live nodes, their inverted-file
         * headers and entries, and one rectangle per inner entry. */
        tree_census tc = census(test_tree);
        EXPECT_EQ(tc.nodes, test_tree.inner_n + test_tree.leaf_n);
        float expect = (float)(tc.nodes * (576 + 32) + tc.inner_entries * 2 * 8 + tc.if_entries * 88);
        EXPECT_EQ(test_tree.mem.v, expect);
        EXPECT_GE(test_tree.mem.peak, test_tree.mem.v);
        /* Inverted-file headers move to the index counter: the query-time
         * counter holds only the keyword entries of the dataset and of the
         * temporary lists, 24 bytes each. */
        EXPECT_EQ(std::fmod(test_mem.v, 24.0f), 0.0f);
        release_IRTree(&test_tree, 0);
        release_data(d);
    }
}

TEST(IRTreeBuild, WorkedSizes)
{
    {
        SCOPED_TRACE("empty dataset: the root stays an empty leaf");
        data_t* d = make_data({});
        build_tree(d);
        EXPECT_EQ(test_tree.root->num, 0);
        EXPECT_EQ(test_tree.root->level, 0);
        EXPECT_EQ(test_tree.obj_n, 0);
        EXPECT_EQ(test_tree.leaf_n, 1);
        EXPECT_EQ(test_tree.inner_n, 0);
        EXPECT_EQ(check_tree(test_tree), "");
        release_IRTree(&test_tree, 0);
        release_data(d);
    }
    {
        SCOPED_TRACE("32 objects fill the root leaf");
        data_t* d = make_data(random_points(32, 7, 0, 9));
        build_tree(d);
        EXPECT_EQ(test_tree.root->num, 32);
        EXPECT_EQ(test_tree.root->level, 0);
        EXPECT_EQ(test_tree.leaf_n, 1);
        EXPECT_EQ(test_tree.inner_n, 0);
        EXPECT_EQ(test_tree.height, 0);
        for (int i = 0; i < 32; i++)
            EXPECT_EQ(test_tree.root->child[i], &d->obj_v[i]);
        release_IRTree(&test_tree, 0);
        release_data(d);
    }
    {
        SCOPED_TRACE("the 33rd object splits the root into 13 and 20");
        data_t* d = make_data(random_points(33, 8, 0, 9));
        build_tree(d);
        node_t* r = test_tree.root;
        ASSERT_EQ(r->num, 2);
        EXPECT_EQ(r->level, 1);
        int a = ((node_t*)r->child[0])->num, b = ((node_t*)r->child[1])->num;
        EXPECT_EQ(std::min(a, b), 13);
        EXPECT_EQ(std::max(a, b), 20);
        EXPECT_EQ(test_tree.leaf_n, 2);
        EXPECT_EQ(test_tree.inner_n, 1);
        EXPECT_EQ(test_tree.height, 1);
        EXPECT_EQ(check_tree(test_tree), "");
        release_IRTree(&test_tree, 0);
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
    std::vector<point_rec> pts(33, point_rec{5.0f, 5.0f, {1}});
    data_t* d = make_data(pts);
    build_tree(d);
    node_t* r = test_tree.root;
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
    EXPECT_EQ(check_tree(test_tree), "");
    release_IRTree(&test_tree, 0);
    release_data(d);
}

/* A wide cluster of 20 objects far from a tight one of 13: the seeds fall in
 * different clusters; a tight member prefers its own half by about the area
 * between the clusters, more than any wide member does, so the tight half
 * fills to 13 first and the rest, the wide cluster, go to the other half. */
TEST(IRTreeBuild, SplitSeparatesDistantClusters)
{
    std::vector<point_rec> pts;
    for (int i = 0; i < 20; i++)
        pts.push_back({500.0f + (float)(i % 5) * 10.0f, 500.0f + (float)(i / 5) * 10.0f, {2}});
    for (int i = 0; i < 13; i++)
        pts.push_back({(float)(i % 4) * 0.1f, (float)(i / 4) * 0.1f, {1}});
    data_t* d = make_data(pts);
    build_tree(d);
    node_t* r = test_tree.root;
    ASSERT_EQ(r->num, 2);
    std::set<int> wide, tight;
    for (int i = 1; i <= 20; i++)
        wide.insert(i);
    for (int i = 21; i <= 33; i++)
        tight.insert(i);
    std::vector<int> h1 = ids_of((node_t*)r->child[0]), h2 = ids_of((node_t*)r->child[1]);
    std::set<int> s1(h1.begin(), h1.end()), s2(h2.begin(), h2.end());
    EXPECT_TRUE((s1 == tight && s2 == wide) || (s1 == wide && s2 == tight));
    EXPECT_EQ(check_tree(test_tree), "");
    release_IRTree(&test_tree, 0);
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
    test_tree.dim = 2;
    test_tree.keys_mem = &test_mem;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        node_t* n;
        CreateNode(&test_tree, n);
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
        ReleaseNode(&test_tree, n, 0);
    }
}

/* The least-enlargement choice against a literal scan of its rule, with
 * rectangles of one, two and three dimensions (planar ones take a copy of
 * the scan with the dimension fixed), held one each as a loaded node holds
 * them or in a built inner node's block.  Coordinates on a small grid make
 * equal increases and equal areas common. */
TEST(IRTreeBuild, DescentMatchesLiteralScanInEachDimension)
{
    std::mt19937 gen(77);
    test_tree.keys_mem = &test_mem;
    for (int dim : {1, 2, 3}) {
        test_tree.dim = dim;
        for (int round = 0; round < 200; round++) {
            bool block = round % 2 == 1;
            SCOPED_TRACE(testing::Message() << "dim " << dim << ", round " << round << (block ? ", block" : ""));
            int num = 1 + (int)(gen() % M);
            std::vector<range> rects((size_t)num * dim);
            for (range& r : rects) {
                float a = (float)(gen() % 6), b = (float)(gen() % 6);
                r = {std::min(a, b), std::max(a, b)};
            }
            std::vector<range> p(dim);
            for (range& q : p)
                q.min = q.max = (float)(gen() % 8) - 1;
            int want = 0;
            double inc_best = 0, area_best = 0;
            for (int i = 0; i < num; i++) {
                double area = 1.0, joined = 1.0;
                for (int j = 0; j < dim; j++) {
                    const range& r = rects[(size_t)i * dim + j];
                    area *= (double)(r.max - r.min);
                    joined *= (double)(std::max(r.max, p[j].max) - std::min(r.min, p[j].min));
                }
                double inc = joined - area;
                if (i == 0 || inc < inc_best || (inc == inc_best && area < area_best)) {
                    want = i;
                    inc_best = inc;
                    area_best = area;
                }
            }
            node_t* n;
            CreateLevelNode(&test_tree, n, block ? 1 : 0);
            for (int i = 0; i < num; i++) {
                range* r = block ? n->MBR_block + (size_t)i * dim : &rects[(size_t)i * dim];
                if (block)
                    std::copy(&rects[(size_t)i * dim], &rects[(size_t)i * dim] + dim, r);
                n->MBRs[n->num++] = r;
            }
            int loc = -1;
            NeedLeastArea(n, p.data(), loc);
            EXPECT_EQ(loc, want);
            n->num = 0;
            ReleaseNode(&test_tree, n, 0);
        }
    }
    test_tree.dim = 2;
}

TEST(IRTreeBuild, AreasOfCoveringRectangles)
{
    test_tree.dim = 2;
    test_tree.keys_mem = &test_mem;
    node_t* n;
    CreateNode(&test_tree, n);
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
    ReleaseNode(&test_tree, n, 0);
}

} // namespace

/* Building the IR-tree against a second, deliberately plain rendering of the
 * same rules: least-enlargement descent, the quadratic split with every area
 * recomputed from the halves' current entries (the increase probed in the
 * slot after the last entry), the upward rectangle fix, inverted files as
 * ordered maps, and both memory counters step by step.  The two trees must
 * agree node by node: entry order, levels, positions, rectangles, inverted
 * files, the header counts and every counter and peak. */
namespace {

const int FAN = 32;     /* entries of a full node */
const int CLOSE = 13;   /* a half that reaches this size takes no more */
const int DIMS = 2;     /* the fixtures are two-dimensional */

struct rrect {
    float lo[DIMS], hi[DIMS];
};

struct rnode {
    int num = 0, loc = 0, level = 0;
    rnode* parent = nullptr;
    void* child[FAN + 1] = {};  /* obj_t* in a leaf, rnode* above */
    rrect rect[FAN + 1] = {};
    std::map<double, unsigned> inv; /* keyword -> word of entry positions */
};

unsigned bit_of(int pos) { return 1u << (31 - pos); }

/* The reference tree with its own copies of the four counters. */
struct ref_tree {
    rnode* root = nullptr;
    int inner_n = 0, leaf_n = 0, height = 0;
    float mem = 0, mem_max = 0, tmem = 0, tmem_max = 0;
    std::vector<rnode*> made;

    void madd(int a) { mem += (float)a; if (mem > mem_max) mem_max = mem; }
    void msub(int a) { mem -= (float)a; }
    void tadd(int a) { tmem += (float)a; if (tmem > tmem_max) tmem_max = tmem; }
    void tsub(int a) { tmem -= (float)a; }

    /* A node with its two arrays of 33 pointers (48 + 2 * 33 * 8), then its
     * empty inverted file, whose header is counted as query memory and then
     * moved to the index. */
    rnode* create()
    {
        rnode* n = new rnode;
        made.push_back(n);
        tadd(576);
        madd(32);
        msub(32);
        tadd(32);
        return n;
    }

    /* The inverted file goes back entry by entry from query memory, which is
     * then given back to it and taken from the index instead. */
    void release(rnode* n)
    {
        int entries = (int)n->inv.size();
        for (int i = 0; i < entries; i++)
            msub(88);
        msub(32);
        mem += (float)(32 + 88 * entries);
        tsub(32 + 88 * entries);
        tsub(576);
        for (auto& p : made)
            if (p == n)
                p = nullptr;
        delete n;
    }

    ~ref_tree()
    {
        for (rnode* n : made)
            delete n;
    }

    static rrect cover(const rnode* n)
    {
        rrect c;
        for (int j = 0; j < DIMS; j++) {
            c.lo[j] = FLT_MAX;
            c.hi[j] = -FLT_MAX;
        }
        for (int i = 0; i < n->num; i++)
            for (int j = 0; j < DIMS; j++) {
                if (n->rect[i].lo[j] < c.lo[j])
                    c.lo[j] = n->rect[i].lo[j];
                if (n->rect[i].hi[j] > c.hi[j])
                    c.hi[j] = n->rect[i].hi[j];
            }
        return c;
    }

    static double rect_area(const rrect& r) { return (double)(r.hi[0] - r.lo[0]) * (double)(r.hi[1] - r.lo[1]); }

    static double node_area(const rnode* n) { return rect_area(cover(n)); }

    /* The rectangle joins the node in the slot after its last entry for the
     * second measurement, then leaves again. */
    static double inc_area(rnode* n, const rrect& r)
    {
        double before = node_area(n);
        n->rect[n->num] = r;
        n->num++;
        double after = node_area(n);
        n->num--;
        return after - before;
    }

    static rrect obj_rect(obj_t* o)
    {
        rrect r;
        for (int j = 0; j < DIMS; j++) {
            r.lo[j] = o->MBR[j].min;
            r.hi[j] = o->MBR[j].max;
        }
        return r;
    }

    static rrect join(const rrect& a, const rrect& b)
    {
        rrect r;
        for (int j = 0; j < DIMS; j++) {
            r.lo[j] = a.lo[j] < b.lo[j] ? a.lo[j] : b.lo[j];
            r.hi[j] = a.hi[j] > b.hi[j] ? a.hi[j] : b.hi[j];
        }
        return r;
    }

    static int least_enlargement(const rnode* n, const rrect& r)
    {
        int loc = 0;
        double best_inc = DBL_MAX, best_ori = 0;
        bool any = false;
        for (int i = 0; i < n->num; i++) {
            double ori = rect_area(n->rect[i]);
            double inc = rect_area(join(n->rect[i], r)) - ori;
            bool take = inc < best_inc || (any && inc == best_inc && ori < best_ori);
            if (take) {
                loc = i;
                best_inc = inc;
                best_ori = ori;
                any = true;
            }
        }
        return loc;
    }

    /* Keywords an entry brings to node n, each one counted as a list entry
     * until the caller gives them back. */
    std::vector<double> entry_keywords(const rnode* n, void* entry)
    {
        std::vector<double> keys;
        if (n->level == 0) {
            for (k_node_t* k = ((obj_t*)entry)->k_head->next; k != NULL; k = k->next)
                keys.push_back(k->key);
        } else {
            for (const auto& kv : ((rnode*)entry)->inv)
                keys.push_back(kv.first);
        }
        for (size_t i = 0; i < keys.size(); i++)
            madd(24);
        return keys;
    }

    bool add_key(rnode* n, double key, int pos)
    {
        auto it = n->inv.find(key);
        if (it != n->inv.end()) {
            it->second |= bit_of(pos);
            return false;
        }
        tadd(88);
        n->inv[key] = bit_of(pos);
        return true;
    }

    /* The keywords of all entries are held until the file is built. */
    void fill_inv(rnode* n)
    {
        size_t held = 0;
        for (int pos = 0; pos < n->num; pos++) {
            std::vector<double> keys = entry_keywords(n, n->child[pos]);
            held += keys.size();
            for (double k : keys)
                add_key(n, k, pos);
        }
        msub(24 * (int)held);
    }

    void carry_up(rnode* n, void* entry, int pos)
    {
        std::vector<double> keys = entry_keywords(n, entry);
        int held = (int)keys.size();
        for (;;) {
            std::vector<double> fresh;
            for (double k : keys)
                if (add_key(n, k, pos))
                    fresh.push_back(k);
            if (fresh.empty() || n->parent == nullptr) {
                msub(24 * held);
                return;
            }
            keys = fresh;
            pos = n->loc;
            n = n->parent;
        }
    }

    static void fix_upward(rnode* n)
    {
        while (n->parent != nullptr) {
            rrect c = cover(n);
            rrect& stored = n->parent->rect[n->loc];
            bool changed = false;
            for (int j = 0; j < DIMS; j++)
                if (stored.lo[j] != c.lo[j] || stored.hi[j] != c.hi[j])
                    changed = true;
            stored = c;
            if (!changed)
                return;
            n = n->parent;
        }
    }

    /* Candidate -1 is the new entry, 0..31 the full node's entries. */
    struct split_state {
        rnode* full;
        void* entry;
        rrect entry_rect;
        bool placed[FAN + 1] = {}; /* index c + 1 for candidate c */
    };

    static const rrect& cand_rect(const split_state& s, int c) { return c < 0 ? s.entry_rect : s.full->rect[c]; }
    static void* cand_entry(const split_state& s, int c) { return c < 0 ? s.entry : s.full->child[c]; }

    static void place(split_state& s, rnode* half, int c)
    {
        int k = half->num;
        half->child[k] = cand_entry(s, c);
        half->rect[k] = cand_rect(s, c);
        if (s.full->level > 0) {
            ((rnode*)half->child[k])->parent = half;
            ((rnode*)half->child[k])->loc = k;
        }
        half->num++;
        s.placed[c + 1] = true;
    }

    rnode* split(rnode* full, rnode*& second, void* entry)
    {
        rnode* first = create();
        second = create();
        split_state s;
        s.full = full;
        s.entry = entry;
        if (full->level == 0) {
            s.entry_rect = obj_rect((obj_t*)entry);
        } else {
            tadd(DIMS * 8);
            s.entry_rect = cover((rnode*)entry);
        }

        int g1 = -1, g2 = 0;
        double best = rect_area(join(cand_rect(s, -1), cand_rect(s, 0))) - rect_area(cand_rect(s, -1)) -
                      rect_area(cand_rect(s, 0));
        for (int i = -1; i < FAN; i++)
            for (int j = 0; j < FAN; j++) {
                if (i == j)
                    continue;
                double d = rect_area(join(cand_rect(s, i), cand_rect(s, j))) - rect_area(cand_rect(s, i)) -
                           rect_area(cand_rect(s, j));
                if (d > best) {
                    best = d;
                    g1 = i;
                    g2 = j;
                }
            }
        place(s, second, g1);
        place(s, first, g2);

        for (;;) {
            if (first->num + second->num == FAN + 1)
                break;
            rnode* rest = first->num == CLOSE ? second : second->num == CLOSE ? first : nullptr;
            if (rest != nullptr) {
                for (int c = -1; c < FAN; c++)
                    if (!s.placed[c + 1])
                        place(s, rest, c);
                break;
            }
            int pick = 0;
            double pick_diff = 0, pick_abs = -1;
            for (int c = -1; c < FAN; c++) {
                if (s.placed[c + 1])
                    continue;
                double d1 = inc_area(first, cand_rect(s, c));
                double d2 = inc_area(second, cand_rect(s, c));
                double diff = d2 - d1;
                if (pick_abs < 0 || std::fabs(diff) > pick_abs) {
                    pick = c;
                    pick_diff = diff;
                    pick_abs = std::fabs(diff);
                }
            }
            rnode* to;
            if (pick_diff > 0)
                to = first;
            else if (pick_diff < 0)
                to = second;
            else if (node_area(first) < node_area(second))
                to = first;
            else if (node_area(second) < node_area(first))
                to = second;
            else
                to = first->num <= second->num ? first : second;
            place(s, to, pick);
        }

        first->parent = full->parent;
        first->loc = full->loc;
        first->level = full->level;
        second->level = full->level;
        release(full);
        return first;
    }

    rnode* new_root(rnode* a, rnode* b)
    {
        rnode* r = create();
        r->num = 2;
        r->level = a->level + 1;
        tadd(DIMS * 8);
        tadd(DIMS * 8);
        rnode* kids[2] = {a, b};
        for (int i = 0; i < 2; i++) {
            r->child[i] = kids[i];
            kids[i]->parent = r;
            kids[i]->loc = i;
            r->rect[i] = cover(kids[i]);
        }
        fill_inv(r);
        inner_n++;
        return r;
    }

    rnode* insert_into(rnode* n, void* entry)
    {
        if (n->num == FAN) {
            rnode* second;
            rnode* first = split(n, second, entry);
            if (first->level == 0)
                leaf_n++;
            else
                inner_n++;
            fill_inv(first);
            fill_inv(second);
            if (first->parent == nullptr)
                return new_root(first, second);
            rnode* up = first->parent;
            up->child[first->loc] = first;
            fix_upward(first);
            for (auto& kv : up->inv)
                kv.second &= ~bit_of(first->loc);
            carry_up(up, first, first->loc);
            return insert_into(up, second);
        }
        int k = n->num;
        if (n->level == 0) {
            n->rect[k] = obj_rect((obj_t*)entry);
        } else {
            rnode* c = (rnode*)entry;
            n->rect[k] = cover(c);
            c->parent = n;
            c->loc = k;
            tadd(DIMS * 8);
        }
        n->child[k] = entry;
        n->num++;
        fix_upward(n);
        carry_up(n, entry, n->num - 1);
        return nullptr;
    }

    void build(data_t* d)
    {
        root = create();
        leaf_n = 1;
        for (int i = 0; i < d->obj_n; i++) {
            obj_t* o = &d->obj_v[i];
            rnode* n = root;
            while (n->level != 0)
                n = (rnode*)n->child[least_enlargement(n, obj_rect(o))];
            rnode* r = insert_into(n, o);
            if (r != nullptr) {
                root = r;
                height++;
            }
        }
    }
};

/* The first difference between the two trees below a and b, or "". */
std::string compare(const rnode* a, const node_t* b, const std::string& path)
{
    if (a->num != b->num || a->level != b->level || a->loc != b->loc)
        return path + ": num/level/loc " + std::to_string(b->num) + "/" + std::to_string(b->level) + "/" +
               std::to_string(b->loc) + ", expected " + std::to_string(a->num) + "/" + std::to_string(a->level) +
               "/" + std::to_string(a->loc);
    for (int i = 0; i < a->num; i++) {
        for (int j = 0; j < DIMS; j++)
            if (b->MBRs[i][j].min != a->rect[i].lo[j] || b->MBRs[i][j].max != a->rect[i].hi[j])
                return path + ": rectangle of entry " + std::to_string(i);
        if (a->level == 0 && b->child[i] != a->child[i])
            return path + ": object of entry " + std::to_string(i) + " is id " +
                   std::to_string(((obj_t*)b->child[i])->id) + ", expected id " +
                   std::to_string(((obj_t*)a->child[i])->id);
    }
    std::vector<std::pair<double, unsigned>> got;
    for (int i = 0; i < b->if_n; i++)
        got.push_back({b->if_v[i].key, b->if_v[i].word});
    std::vector<std::pair<double, unsigned>> want(a->inv.begin(), a->inv.end());
    if (got != want)
        return path + ": inverted file differs";
    if (a->level > 0)
        for (int i = 0; i < a->num; i++) {
            std::string d = compare((const rnode*)a->child[i], (const node_t*)b->child[i], path + "/" + std::to_string(i));
            if (!d.empty())
                return d;
        }
    return "";
}

/* Points on one horizontal line: every area is 0, so each choice falls to
 * its tie-breaks. */
std::vector<point_rec> points_on_a_line(int n, unsigned seed)
{
    std::vector<point_rec> pts = random_points(n, seed, 0, 30);
    for (auto& p : pts)
        p.y = 7.0f;
    return pts;
}

TEST(IRTreeBuild, BuiltTreeMatchesPlainRenderingNodeByNode)
{
    struct build_case {
        std::vector<point_rec> pts;
        const char* why;
    } cases[] = {
        {random_points(33, 11, 0, 6), "the first root split"},
        {random_points(700, 12, 0, 20), "spread points, one level of inner nodes"},
        {random_points(9000, 13, 0, 120), "spread points, inner splits and a third level"},
        {random_points(3000, 14, 9, 15), "81 locations: splits among duplicates"},
        {random_points(1200, 15, 1, 10), "one location: zero areas everywhere"},
        {points_on_a_line(2500, 16), "one line: zero areas, every tie-break"},
        {random_points(5000, 17, 0, 20000), "rare keywords: most arrive new and travel up through splits"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.why);
        data_t* d = make_data(c.pts);
        reset_test_counters();
        test_mem.v = test_mem.peak = 24.0f * 1000; /* as if the dataset's keywords were counted */
        ref_tree ref;
        ref.mem = ref.mem_max = test_mem.v;
        ref.build(d);
        build_IRTree(&test_mem, &test_tree, d);

        EXPECT_EQ(compare(ref.root, test_tree.root, "root"), "");
        EXPECT_EQ(test_tree.inner_n, ref.inner_n);
        EXPECT_EQ(test_tree.leaf_n, ref.leaf_n);
        EXPECT_EQ(test_tree.height, ref.height);
        EXPECT_EQ(test_tree.obj_n, d->obj_n);
        EXPECT_EQ(test_tree.mem.v, ref.tmem);
        EXPECT_EQ(test_tree.mem.peak, ref.tmem_max);
        EXPECT_EQ(test_mem.v, ref.mem);
        EXPECT_EQ(test_mem.peak, ref.mem_max);
        release_IRTree(&test_tree, 0);
        release_data(d);
    }
}

} // namespace

/* Inserting into a tree read from its file continues it exactly as the
 * build would have: the reader's inner nodes hold their rectangles one by
 * one, and the inserted objects must meet, split and release them. */
namespace {

/* Every node breadth first: num, level, loc, entry rectangles, leaf entry
 * ids and inverted file, as text (the first difference is easy to read). */
std::vector<std::string> node_lines(const IRTree_t& t)
{
    std::vector<std::string> out;
    std::deque<node_t*> q{t.root};
    while (!q.empty()) {
        node_t* n = q.front();
        q.pop_front();
        std::string s = std::to_string(n->num) + " " + std::to_string(n->level) + " " + std::to_string(n->loc) + ":";
        for (int i = 0; i < n->num; i++) {
            for (int j = 0; j < 2; j++)
                s += " " + std::to_string(n->MBRs[i][j].min) + "/" + std::to_string(n->MBRs[i][j].max);
            if (n->level == 0)
                s += " #" + std::to_string(((obj_t*)n->child[i])->id);
            else
                q.push_back((node_t*)n->child[i]);
        }
        for (const auto& w : IF_words(n))
            s += " " + std::to_string(w.first) + "=" + std::to_string(w.second);
        out.push_back(s);
    }
    return out;
}

class LoadedTreeInsert : public TmpDirTest {};

TEST_F(LoadedTreeInsert, ContinuesAsTheBuildWould)
{
    const int all = 4000, first = 1500;
    data_t* d = ref_gazetteer_data(&test_mem, 21, all, false);
    build_tree(d);
    std::vector<std::string> want = node_lines(test_tree);
    release_IRTree(&test_tree, TREE_KEEP_OBJECTS);

    d->obj_n = first;
    build_tree(d);
    d->obj_n = all;
    testing::internal::CaptureStdout();
    mexo_error_t err;
    ASSERT_TRUE(print_and_check_tree(&test_tree, 1, "t.txt", &err)) << err.message;
    release_IRTree(&test_tree, TREE_KEEP_OBJECTS);
    ASSERT_TRUE(read_tree(&test_mem, &test_tree, "t.txt", NULL, &err)) << err.message;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    /* The loaded objects move between leaves below; their blocks go with
     * the tree however it is released. */
    int inner_before = test_tree.inner_n;
    for (int i = first; i < all; i++) {
        Insert(&test_tree, &d->obj_v[i]);
        test_tree.obj_n++;
    }
    EXPECT_GT(test_tree.inner_n, inner_before) << "loaded inner nodes split";
    EXPECT_EQ(check_tree(test_tree), "");
    EXPECT_EQ(node_lines(test_tree), want);

    release_IRTree(&test_tree, TREE_KEEP_OBJECTS);
    release_data(d);
}

} // namespace
