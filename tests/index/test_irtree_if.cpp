/* Node inverted files: entry words, collected keyword lists, lookups,
 * what one insertion changes (only the leaf for known keywords, the whole
 * path for a new one), and a whole build (inverted files kept in hash tables until it ends) against
 * inserting the same objects one by one with every search tree current. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bit_operator.h"
#include "check_tree.h"
#include "fixture_objects.h"
#include "if_table.h"
#include "gazetteer_data.h"
#include "irtree_fixture.h"
#include "records.h"
#include "test_tree.h"

namespace {

typedef std::map<double, unsigned> words_t;

words_t words_of(const node_t* n) { return IF_words(n); }

std::map<node_t*, words_t> snapshot(const IRTree_t& t)
{
    std::map<node_t*, words_t> s;
    std::deque<node_t*> q{t.root};
    while (!q.empty()) {
        node_t* n = q.front();
        q.pop_front();
        s[n] = words_of(n);
        if (n->level > 0)
            for (int i = 0; i < n->num; i++)
                q.push_back((node_t*)n->child[i]);
    }
    return s;
}

TEST(IRTreeIF, LeafWordsOfTwoObjects)
{
    data_t* d = make_data({{1, 1, {3, 7}}, {2, 2, {7}}});
    build_tree(d);
    words_t w = words_of(test_tree.root);
    EXPECT_EQ(w, (words_t{{3, 2147483648u}, {7, 3221225472u}}));
    release_IRTree(&test_tree, 0);
    release_data(d);
}

TEST(IRTreeIF, CollectedListsKeepOrderAndCount)
{
    reset_test_counters();
    k_node_t* obj_list = make_k_list({9, 2, 9, 4});
    float before = test_mem.v;
    k_node_t* c = collect_keywords_list(&test_mem, obj_list);
    EXPECT_EQ(keys_of(c), (std::vector<double>{9, 2, 9, 4}));
    EXPECT_EQ(test_mem.v, before + 4 * 24.0f);
    release_k_list(&test_mem, c);
    release_k_list(&test_mem, obj_list);

    node_t n = {};
    k_node_t* none = collect_keywords_IF(&test_mem, &n);
    EXPECT_EQ(none->next, nullptr);
    release_k_list(&test_mem, none);
    for (double k : {8.0, 1.0, 5.0})
        add_IF_key(&n, k, 0);
    before = test_mem.v;
    k_node_t* b = collect_keywords_IF(&test_mem, &n);
    EXPECT_EQ(keys_of(b), (std::vector<double>{1, 5, 8}));
    EXPECT_EQ(test_mem.v, before + 3 * 24.0f);
    release_k_list(&test_mem, b);
    free(n.if_v);
}

/* Lookups in sorted inverted files of every size up to past a few halvings,
 * against a map: each keyword held, every gap between (halves too), below
 * the least and above the greatest, an entry whose word is 0, and a held
 * keyword plus 2^32, which a 32-bit key must not mistake for it. */
TEST(IRTreeIF, FindAgreesWithAMapAtEverySize)
{
    for (int n = 0; n <= 70; n++) {
        node_t node = {};
        std::map<double, unsigned> want;
        for (int i = 0; i < n; i++) {
            unsigned word = i == n / 2 ? 0u : 0x80000000u >> (i % 32);
            add_IF_key(&node, 10.0 * i + 3, word);
            want[10.0 * i + 3] = word;
        }
        if (n > 0) {
            EXPECT_EQ(IF_find(&node, 4294967296.0 + 3), nullptr) << "size " << n;
        }
        for (double key = -7; key <= 10.0 * n + 10; key += 0.5) {
            const unsigned* got = IF_find(&node, key);
            auto it = want.find(key);
            if (it == want.end()) {
                EXPECT_EQ(got, nullptr) << "size " << n << ", keyword " << key;
            } else {
                ASSERT_NE(got, nullptr) << "size " << n << ", keyword " << key;
                EXPECT_EQ(*got, it->second) << "size " << n << ", keyword " << key;
            }
        }
        free(node.if_v);
    }
}

/* Inverted files hold keyword ids as 32-bit whole numbers: data whose
 * objects hold any other keyword is refused, naming it, before a build
 * could store another number; the extremes that fit are taken. */
TEST(IRTreeIF, KeywordsNoEntryCanHoldAreRefused)
{
    struct {
        double key;
        const char* message; /* null: storable */
    } cases[] = {
        {2.5, "Keyword 2.5 is not a whole number from 0 to 4294967294."},
        {-1.0, "Keyword -1 is not a whole number from 0 to 4294967294."},
        {4294967296.0 + 7, "Keyword 4.29497e+09 is not a whole number from 0 to 4294967294."},
        {4294967295.0, "Keyword 4.29497e+09 is not a whole number from 0 to 4294967294."},
        {4294967294.0, nullptr},
        {0.0, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<point_rec> pts = random_points(40, 5, 0, 6);
        pts[17].keys.push_back(c.key);
        data_t* d = make_data(pts);
        mexo_error_t err;
        error_clear(&err);
        EXPECT_EQ(IF_keys_storable(d, &err), c.message == nullptr);
        EXPECT_STREQ(err.message, c.message == nullptr ? "" : c.message);
        release_data(d);
    }
}

/* A tree of three levels and, for a chosen location, the leaf that the
 * descent will pick, which must have room so that no split occurs. */
struct insert_fixture {
    data_t* d;
    obj_t extra;
    node_t* leaf = nullptr;

    /* keys: the new object's keywords; empty means one keyword that the
     * chosen leaf already has. */
    explicit insert_fixture(std::vector<double> keys)
    {
        d = make_data(random_points(1500, 21, 0, 40));
        build_tree(d);
        extra.id = 999999;
        extra.seq = -1; /* in no dataset */
        extra.MBR = nullptr;
        for (int i = 0; i < d->obj_n && leaf == nullptr; i++) {
            node_t* l = ChooseLeaf(test_tree.root, d->obj_v[i].MBR);
            if (l->num < M) {
                leaf = l;
                extra.MBR = d->obj_v[i].MBR; /* same location: inside every ancestor */
            }
        }
        extra.k_head = (k_node_t*)calloc(1, sizeof(k_node_t));
        k_node_t* tail = extra.k_head;
        if (keys.empty())
            keys.push_back(leaf->if_v[0].key);
        for (double k : keys)
            add_keyword_entry(&test_mem, tail, k);
    }
    ~insert_fixture()
    {
        release_IRTree(&test_tree, 0);
        release_k_list(&test_mem, extra.k_head);
        release_data(d);
    }
};

TEST(IRTreeIF, KnownKeywordChangesOnlyTheLeaf)
{
    insert_fixture f({});
    ASSERT_NE(f.leaf, nullptr);
    ASSERT_GE(test_tree.root->level, 2);
    auto before = snapshot(test_tree);
    int pos = f.leaf->num;
    std::vector<range> root_rects;
    for (int i = 0; i < test_tree.root->num; i++)
        root_rects.insert(root_rects.end(), test_tree.root->MBRs[i], test_tree.root->MBRs[i] + 2);
    Insert(&test_tree, &f.extra);
    test_tree.obj_n++;
    EXPECT_EQ(check_tree(test_tree), "");
    auto after = snapshot(test_tree);
    for (auto& kv : before) {
        if (kv.first == f.leaf) {
            words_t want = kv.second;
            want[f.extra.k_head->next->key] |= 1u << (31 - pos);
            EXPECT_EQ(after[kv.first], want);
        } else {
            EXPECT_EQ(after[kv.first], kv.second) << "node at level " << kv.first->level;
        }
    }
    for (int i = 0; i < test_tree.root->num; i++)
        for (int j = 0; j < 2; j++) {
            EXPECT_EQ(test_tree.root->MBRs[i][j].min, root_rects[2 * i + j].min);
            EXPECT_EQ(test_tree.root->MBRs[i][j].max, root_rects[2 * i + j].max);
        }
}

TEST(IRTreeIF, NewKeywordReachesEveryAncestorAtThePathPosition)
{
    const double fresh = 123456;
    insert_fixture f({fresh});
    ASSERT_NE(f.leaf, nullptr);
    auto before = snapshot(test_tree);
    int pos = f.leaf->num;
    Insert(&test_tree, &f.extra);
    test_tree.obj_n++;
    EXPECT_EQ(check_tree(test_tree), "");
    auto after = snapshot(test_tree);
    /* Path from the leaf up: the position leading down at each node. */
    std::map<node_t*, int> path;
    path[f.leaf] = pos;
    for (node_t* n = f.leaf; n->parent != nullptr; n = n->parent)
        path[n->parent] = n->loc;
    for (auto& kv : before) {
        words_t want = kv.second;
        if (path.count(kv.first))
            want[fresh] = 1u << (31 - path[kv.first]);
        EXPECT_EQ(after[kv.first], want) << "node at level " << kv.first->level;
    }
}

} // namespace

namespace {

/* Every node in breadth-first order: level, entries (object ids in a leaf),
 * rectangles and inverted-file words, with the counters after the build. */
struct tree_image {
    std::vector<std::string> nodes;
    mem_count_t mem;  /* the query counter */
    mem_count_t tree; /* the tree's counter */
};

tree_image image_of(const IRTree_t& t)
{
    tree_image img;
    img.mem = test_mem;
    img.tree = t.mem;
    std::deque<node_t*> q{t.root};
    while (!q.empty()) {
        node_t* n = q.front();
        q.pop_front();
        std::string s = "level " + std::to_string(n->level) + ":";
        for (int i = 0; i < n->num; i++) {
            if (n->level == 0)
                s += " #" + std::to_string(((obj_t*)n->child[i])->id);
            else
                q.push_back((node_t*)n->child[i]);
            for (int j = 0; j < t.dim; j++)
                s += " " + std::to_string(n->MBRs[i][j].min) + "," + std::to_string(n->MBRs[i][j].max);
        }
        for (const auto& kv : words_of(n))
            s += " " + std::to_string(kv.first) + ":" + std::to_string(kv.second);
        img.nodes.push_back(s);
    }
    return img;
}

} // namespace

TEST(IRTreeIF, WholeBuildEqualsInsertingOneByOne)
{
    struct { const char* why; data_t* (*make)(); } cases[] = {
        {"place data in degrees: ascending ids, co-located places",
         [] { return ref_gazetteer_data(&test_mem, 3, 2500, false); }},
        {"place data in [0, 1]", [] { return ref_gazetteer_data(&test_mem, 4, 1200, true); }},
        {"grid with duplicates, random keywords", [] { return make_data(random_points(2000, 8, 12, 30)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        data_t* d = c.make();
        build_tree(d);
        ASSERT_EQ(check_tree(test_tree), "");
        tree_image whole = image_of(test_tree);
        release_IRTree(&test_tree, 0);

        reset_test_counters();
        ini_tree(&test_mem, &test_tree, d->dim);
        for (int i = 0; i < d->obj_n; i++) {
            Insert(&test_tree, &d->obj_v[i]);
            test_tree.obj_n++;
        }
        tree_image single = image_of(test_tree);
        ASSERT_EQ(whole.nodes.size(), single.nodes.size());
        for (size_t i = 0; i < whole.nodes.size(); i++)
            ASSERT_EQ(whole.nodes[i], single.nodes[i]) << "node " << i << " in breadth-first order";
        EXPECT_EQ(whole.mem.v, single.mem.v);
        EXPECT_EQ(whole.mem.peak, single.mem.peak);
        EXPECT_EQ(whole.tree.v, single.tree.v);
        EXPECT_EQ(whole.tree.peak, single.tree.peak);
        release_IRTree(&test_tree, 0);
        release_data(d);
    }
}
