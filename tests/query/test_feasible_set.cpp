/* Inverted file of an object set and the distance-constrained cover search:
 * take-out/restore sequences checked against a snapshot of the whole file,
 * the search checked against brute force over every subset, and the edge
 * cases of coverage, boundary distances and empty keyword sets. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "costenum_world.h"
#include "feasible_set.h"
#include "fixture_objects.h"
#include "irtree.h"
#include "records.h"
#include "reference.h"
#include "test_tree.h"

namespace {

/* Test objects, freed with the pool. */
struct Pool {
    // Owned here: the sets and inverted files built in the tests point at these objects, so each
    // test releases them before its pool goes out of scope.
    std::vector<obj_t*> objs;
    ~Pool()
    {
        for (obj_t* o : objs)
            free_obj(o);
    }
    // Ids run from 1 in the order of the calls, since the id is taken from the size before the
    // push. The returned pointer stays valid when the vector grows, because growth moves the
    // pointers and not the objects.
    obj_t* add(float x, float y, const std::vector<double>& keys)
    {
        objs.push_back(make_obj((int)objs.size() + 1, x, y, keys));
        return objs.back();
    }
};

// Lists the set's objects in order and checks their number against the stored count, so every
// comparison through this helper also catches a list and an obj_n that have drifted apart.
std::vector<obj_t*> members(obj_set_t* S)
{
    std::vector<obj_t*> v = ref_set_of(S);
    EXPECT_EQ((int)v.size(), S->obj_n);
    return v;
}

// Fixed to two dimensions, matching the 2 the tests pass to the searches, so both sides compute
// distances over the same coordinates.
double dist(obj_t* a, obj_t* b) { return ref_dist_obj(a, b, 2); }

/* Whole-file content: every node reachable from the root with its key and
 * object list; order, parent links, node count and min/max are checked. */
typedef std::map<bst_node_t*, std::pair<double, std::vector<obj_t*>>> if_snapshot_t;

// Walks the tree from x and records each node under its address. Two snapshots are therefore equal
// when the same nodes hold the same keys and lists, whatever the shape of the tree: a node that
// was taken out and put back elsewhere still compares equal. The shape is checked for consistency
// during the walk but is not recorded.
void collect(bst_node_t* x, bst_node_t* parent, if_snapshot_t& snap)
{
    if (x == NULL)
        return;
    EXPECT_EQ(x->p, parent);
    if (x->left) {
        // Strict on the left but not on the right: a node with an equal key belongs to the right.
        // Each node is compared with its direct children.
        EXPECT_LT(x->left->key, x->key);
    }
    if (x->right) {
        EXPECT_GE(x->right->key, x->key);
    }
    EXPECT_EQ(snap.count(x), 0u) << "node reached twice";
    snap[x] = {x->key, members(IF_holders(x))};
    collect(x->left, x, snap);
    collect(x->right, x, snap);
}

if_snapshot_t snapshot(bst_t* IF_v)
{
    if_snapshot_t snap;
    collect(IF_v->root, NULL, snap);
    EXPECT_EQ((int)snap.size(), IF_v->node_n);
    // An empty file has no root to take a smallest or largest key from, so its min and max are
    // left unchecked.
    if (IF_v->node_n > 0) {
        EXPECT_EQ(IF_v->min, bst_get_min(IF_v->root)->key);
        EXPECT_EQ(IF_v->max, bst_get_max(IF_v->root)->key);
    }
    return snap;
}

struct FeasibleTest : LooseObjectsTest {};

TEST_F(FeasibleTest, InvertedFileListsHoldersInReverseSourceOrder)
{
    Pool pool;
    obj_t* a = pool.add(0, 0, {1, 2});
    obj_t* b = pool.add(1, 0, {2, 9});
    // Holds keyword 2 twice and must still appear once in that keyword's list. Likewise keyword 9
    // of b is outside the keyword set and must get no node.
    obj_t* c = pool.add(2, 0, {2, 1, 2});
    obj_set_t* O = make_obj_set({a, b, c});
    psi_t* psi_v = make_psi({2, 1, 3});
    float before = test_mem.v;
    bst_t* IF_v = const_IF(&test_mem, NULL, O, psi_v);
    /* Header, three nodes, three lists with 3 + 2 + 0 entries. */
    EXPECT_FLOAT_EQ(test_mem.v - before, 32 + 3 * 88 + 3 * 88 + 5 * 72);
    // The peak equals the final count, so building the file counted no temporary memory beyond
    // what it keeps.
    EXPECT_EQ(test_mem.peak, test_mem.v);
    if_snapshot_t snap = snapshot(IF_v);
    ASSERT_EQ(snap.size(), 3u);
    EXPECT_EQ(IF_v->root->key, 2); /* first keyword of the set */
    // Regrouped by keyword, because the snapshot is ordered by node address, which differs from
    // run to run. No list is lost, as the three keywords are distinct.
    std::map<double, std::vector<obj_t*>> by_key;
    for (auto& kv : snap)
        by_key[kv.second.first] = kv.second.second;
    EXPECT_EQ(by_key[2], (std::vector<obj_t*>{c, b, a}));
    EXPECT_EQ(by_key[1], (std::vector<obj_t*>{c, a}));
    EXPECT_TRUE(by_key[3].empty());
    release_IF(IF_v);
    EXPECT_FLOAT_EQ(test_mem.v, before);
    release_obj_set(O);
    release_psi(psi_v);
}

// Removes random objects' keywords and undoes the removals in last-in, first-out order, comparing
// the whole file with a model after each step.
TEST_F(FeasibleTest, RandomTakeOutRestoreSequencesKeepTheFile)
{
    srand(7);
    for (int round = 0; round < 40; round++) {
        Pool pool;
        std::vector<obj_t*> objs;
        int n = 2 + rand() % 10;
        for (int i = 0; i < n; i++) {
            std::vector<double> keys;
            int kn = rand() % 4; /* may be empty, may repeat, may miss the set */
            for (int j = 0; j < kn; j++)
                keys.push_back(1 + rand() % 8);
            objs.push_back(pool.add(rand() % 5, rand() % 5, keys));
        }
        std::vector<double> psi_keys;
        for (int k = 1; k <= 8; k++)
            if (rand() % 2)
                psi_keys.push_back(k);
        // Shuffles the keywords, which were collected in ascending order, so that the files are
        // not all built from sorted input.
        for (size_t i = psi_keys.size(); i > 1; i--)
            std::swap(psi_keys[i - 1], psi_keys[rand() % i]);
        obj_set_t* O = make_obj_set(objs);
        psi_t* psi_v = make_psi(psi_keys);
        bst_t* IF_v = const_IF(&test_mem, NULL, O, psi_v);
        const if_snapshot_t original = snapshot(IF_v);
        const float mem_before = test_mem.v;

        // One removal still to be undone: the list of nodes taken out, and the content of the file
        // just before. Steps are undone from the back of the stack, because each list fits the
        // file as its own removal left it.
        struct Step {
            bst_node_list_t* list;
            if_snapshot_t before;
        };
        std::vector<Step> stack;
        /* Restoring the newest removal brings back the file as it was before it. */
        auto restore_newest = [&]() {
            // The nodes go back before the list that names them is freed, and the step is popped
            // last because the comparison still reads its snapshot.
            restore_IF_bst_node_list(IF_v, stack.back().list);
            release_bst_node_list(&test_mem, stack.back().list);
            EXPECT_EQ(snapshot(IF_v), stack.back().before);
            stack.pop_back();
        };
        for (int op = 0; op < 60; op++) {
            // Restores about one time in three, and whenever the file has run empty. With no
            // removals to undo it takes an object out even from an empty file, which happens when
            // no keyword was drawn for the set.
            bool restore = !stack.empty() && (rand() % 3 == 0 || IF_v->node_n == 0);
            if (restore) {
                restore_newest();
                continue;
            }
            // The same object may be drawn again while its nodes are out; its list then has no
            // entries after the head.
            obj_t* o = objs[rand() % n];
            if_snapshot_t before = snapshot(IF_v);
            bst_node_list_t* list = update_IF_obj(IF_v, o);
            /* Exactly the nodes whose keyword o holds left, newest entry first. */
            if_snapshot_t expect_left = before;
            std::vector<bst_node_t*> expect_removed;
            // The list head carries no keyword, so the walk starts at the next entry. Inserting at
            // the front gives newest first: an object with keywords 3 and 5, in that order,
            // expects the node of 5 and then that of 3. A repeated keyword finds nothing the
            // second time, since its node was already erased from the model.
            for (k_node_t* k = o->k_head->next; k != NULL; k = k->next)
                for (auto it = expect_left.begin(); it != expect_left.end(); ++it)
                    if (it->second.first == k->key) {
                        expect_removed.insert(expect_removed.begin(), it->first);
                        expect_left.erase(it);
                        break;
                    }
            EXPECT_EQ(snapshot(IF_v), expect_left);
            std::vector<bst_node_t*> removed;
            for (bst_node_list_t* e = list->next; e != NULL; e = e->next) {
                removed.push_back(e->bst_node_v);
                // A node that is out keeps no link into the tree.
                EXPECT_TRUE(e->bst_node_v->p == NULL && e->bst_node_v->left == NULL &&
                            e->bst_node_v->right == NULL);
            }
            EXPECT_EQ(removed, expect_removed);
            stack.push_back({list, before});
        }
        // Undoes what is left, newest first, so that the file must end as it was built and the
        // counter must have got back every list.
        while (!stack.empty())
            restore_newest();
        EXPECT_EQ(snapshot(IF_v), original);
        EXPECT_FLOAT_EQ(test_mem.v, mem_before);
        release_IF(IF_v);
        release_obj_set(O);
        release_psi(psi_v);
    }
}

/* A removal list is counted 16 per entry, head included, newest entry
 * first; only with raise_peak does the count move the peak along. */
TEST_F(FeasibleTest, RemovalListEntriesAreCountedWithOrWithoutThePeak)
{
    // Used for their addresses alone; they are in no tree, and releasing the list must leave them
    // be, as they live on the stack.
    bst_node_t nodes[2];
    for (bool raise_peak : {false, true}) {
        // Count and peak start level, so any growth that is passed on to the peak shows at once: a
        // head and two entries make 1048.
        test_mem.v = 1000;
        test_mem.peak = 1000;
        bst_node_list_t* head = alloc_bst_node_list_entry(&test_mem, raise_peak);
        push_bst_node_list_entry(&test_mem, head, &nodes[0], raise_peak);
        push_bst_node_list_entry(&test_mem, head, &nodes[1], raise_peak);
        EXPECT_EQ(head->bst_node_v, nullptr) << raise_peak;
        ASSERT_NE(head->next, nullptr) << raise_peak;
        EXPECT_EQ(head->next->bst_node_v, &nodes[1]) << raise_peak;
        ASSERT_NE(head->next->next, nullptr) << raise_peak;
        EXPECT_EQ(head->next->next->bst_node_v, &nodes[0]) << raise_peak;
        EXPECT_EQ(head->next->next->next, nullptr) << raise_peak;
        EXPECT_FLOAT_EQ(test_mem.v, 1000 + 3 * 16) << raise_peak;
        EXPECT_FLOAT_EQ(test_mem.peak, raise_peak ? 1000 + 3 * 16 : 1000) << raise_peak;
        release_bst_node_list(&test_mem, head);
        EXPECT_FLOAT_EQ(test_mem.v, 1000) << raise_peak;
    }
}

TEST_F(FeasibleTest, RemovalListOfAnObjectWithNoRemainingKeyword)
{
    Pool pool;
    obj_t* a = pool.add(0, 0, {1});
    // Neither of its keywords has a node in the file, so the removal list is a bare head, still
    // counted as 16, and restoring it must change nothing.
    obj_t* stranger = pool.add(0, 0, {5, 6});
    obj_set_t* O = make_obj_set({a});
    psi_t* psi_v = make_psi({1, 2});
    bst_t* IF_v = const_IF(&test_mem, NULL, O, psi_v);
    if_snapshot_t before = snapshot(IF_v);
    float mem = test_mem.v;
    bst_node_list_t* list = update_IF_obj(IF_v, stranger);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_FLOAT_EQ(test_mem.v - mem, 16);
    restore_IF_bst_node_list(IF_v, list);
    release_bst_node_list(&test_mem, list);
    EXPECT_EQ(snapshot(IF_v), before);
    EXPECT_FLOAT_EQ(test_mem.v, mem);
    release_IF(IF_v);
    release_obj_set(O);
    release_psi(psi_v);
}

TEST_F(FeasibleTest, CoverageAndDistanceEdgeCases)
{
    Pool pool;
    obj_t* anchor = pool.add(0, 0, {1});
    obj_t* on_circle = pool.add(3, 4, {2});  /* exactly 5 from the anchor */
    obj_t* also_on = pool.add(-3, 4, {3});   /* 5 from the anchor, 6 from on_circle */
    // About 5.41 from the anchor and about 6.02 from also_on. At a limit of 6 it passes the
    // anchor's test but cannot be paired with also_on, so the search has to settle on on_circle
    // for keyword 2.
    obj_t* beyond = pool.add(3, 4.5f, {2});  /* farther than 5 */
    obj_set_t* empty = alloc_obj_set(&test_mem);
    obj_set_t* O = make_obj_set({on_circle, also_on, beyond});
    psi_t* none = make_psi({});
    psi_t* two = make_psi({2});
    psi_t* two_three = make_psi({2, 3});
    psi_t* missing = make_psi({2, 7});

    // No objects are enough for no keywords, whereas one uncovered keyword makes any set
    // infeasible.
    EXPECT_TRUE(FeasibilityCheck(NULL, empty, none));
    EXPECT_FALSE(FeasibilityCheck(NULL, empty, two));
    EXPECT_TRUE(FeasibilityCheck(NULL, O, two_three));
    EXPECT_FALSE(FeasibilityCheck(NULL, O, missing));

    obj_set_t* chosen = make_obj_set({on_circle});
    // With nothing chosen yet, the distance to the anchor alone decides. The limit is inclusive,
    // as the 5.0 here and the 6.0 below both sit exactly on it.
    EXPECT_TRUE(check_dist_constraint(empty, on_circle, anchor, 5.0, 2));
    EXPECT_FALSE(check_dist_constraint(empty, beyond, anchor, 5.0, 2));
    EXPECT_FALSE(check_dist_constraint(chosen, also_on, anchor, 5.0, 2)); /* 6 from on_circle */
    EXPECT_TRUE(check_dist_constraint(chosen, also_on, anchor, 6.0, 2));

    struct Case {
        const char* why;
        psi_t* psi_v;
        double d;
        std::vector<obj_t*> expect; /* empty with expect_null false: empty set */
        bool expect_null;
    } cases[] = {
        {"empty keyword set gives an empty set", none, 1.0, {}, false},
        {"holder exactly at d is accepted", two, 5.0, {on_circle}, false},
        {"every holder beyond d", two, 4.9, {}, true},
        {"keyword held by no object", missing, 100.0, {}, true},
        {"pair must also keep within d of each other", two_three, 5.0, {}, true},
        {"both at exactly d of each other and the anchor", two_three, 6.0, {on_circle, also_on}, false},
    };
    for (const Case& c : cases) {
        float mem = test_mem.v;
        obj_set_t* S = const_feasible_set(&test_mem, NULL, O, c.psi_v, anchor, c.d, 2, NULL);
        if (c.expect_null) {
            EXPECT_EQ(S, nullptr) << c.why;
        } else {
            ASSERT_NE(S, nullptr) << c.why;
            EXPECT_EQ(members(S), c.expect) << c.why;
            release_obj_set(S);
        }
        // Holds for the null results too: a search that fails must give back its inverted file and
        // whatever it had chosen so far.
        EXPECT_FLOAT_EQ(test_mem.v, mem) << c.why;
    }
    release_obj_set(chosen);
    release_obj_set(empty);
    release_obj_set(O);
    release_psi(none);
    release_psi(two);
    release_psi(two_three);
    release_psi(missing);
}

/* Brute force: does some subset of O, within d of the anchor, of every
 * member of S_0 and of each other, cover the keywords? */
bool cover_exists(const std::vector<obj_t*>& O, const std::vector<obj_t*>& S_0,
                  const std::vector<double>& keys, obj_t* anchor, double d)
{
    size_t n = O.size();
    // Starts with the empty subset, which is the cover for an empty keyword set. With at most 9
    // objects there are at most 512 subsets; the shift needs n below the width of unsigned.
    for (unsigned mask = 0; mask < (1u << n); mask++) {
        std::vector<obj_t*> T;
        for (size_t i = 0; i < n; i++)
            if (mask & (1u << i))
                T.push_back(O[i]);
        bool ok = true;
        for (size_t i = 0; i < T.size() && ok; i++) {
            ok = dist(anchor, T[i]) <= d;
            for (obj_t* s : S_0)
                ok = ok && dist(s, T[i]) <= d;
            for (size_t j = 0; j < i; j++)
                ok = ok && dist(T[j], T[i]) <= d;
        }
        // The members of S_0 limit the distances but contribute no keywords: T has to cover them
        // all by itself.
        if (ok && ref_missing_keys(T, keys).empty())
            return true;
    }
    return false;
}

TEST_F(FeasibleTest, SearchAgreesWithBruteForceAndKeepsTheFile)
{
    srand(11);
    int found = 0, not_found = 0;
    for (int round = 0; round < 400; round++) {
        Pool pool;
        std::vector<obj_t*> objs;
        int n = 1 + rand() % 9;
        for (int i = 0; i < n; i++) {
            std::vector<double> keys;
            int kn = 1 + rand() % 3;
            for (int j = 0; j < kn; j++)
                keys.push_back(1 + rand() % 5);
            objs.push_back(pool.add(rand() % 4, rand() % 4, keys)); /* many equal distances */
        }
        std::vector<double> psi_keys;
        for (int k = 1; k <= 5; k++)
            if (rand() % 2)
                psi_keys.push_back(k);
        // Keyword 9 is outside the 1 to 5 that are searched for, and the anchor is not put into O,
        // so it limits distances without helping to cover.
        obj_t* anchor = pool.add(rand() % 4, rand() % 4, {9});
        std::vector<obj_t*> S_0_objs;
        if (rand() % 3 == 0)
            S_0_objs.push_back(objs[rand() % n]);
        /* Limits taken from actual distances put objects exactly on the boundary. */
        double d = dist(objs[rand() % n], objs[rand() % n]);
        if (rand() % 4 == 0)
            d = dist(anchor, objs[rand() % n]);

        obj_set_t* O = make_obj_set(objs);
        psi_t* psi_v = make_psi(psi_keys);
        obj_set_t* S_0 = make_obj_set(S_0_objs);
        bst_t* IF_v = const_IF(&test_mem, NULL, O, psi_v);
        if_snapshot_t before = snapshot(IF_v);
        float mem = test_mem.v;
        obj_set_t* S = const_feasible_set_sub(IF_v, S_0, anchor, d, 2, NULL);
        // The search works on the caller's file and set, so both must come back unchanged whether
        // or not a cover was found.
        EXPECT_EQ(snapshot(IF_v), before);
        EXPECT_EQ(members(S_0), S_0_objs);
        bool exists = cover_exists(objs, S_0_objs, psi_keys, anchor, d);
        // Fatal on a mismatch, because the checks below take the search's result as agreed with
        // the brute force.
        ASSERT_EQ(S != NULL, exists) << "round " << round;
        if (S != NULL) {
            found++;
            std::vector<obj_t*> got = members(S);
            std::set<double> covered;
            for (size_t i = 0; i < got.size(); i++) {
                EXPECT_LE(dist(anchor, got[i]), d);
                for (obj_t* s : S_0_objs)
                    EXPECT_LE(dist(s, got[i]), d);
                for (size_t j = 0; j < i; j++)
                    EXPECT_LE(dist(got[j], got[i]), d);
                /* Outermost choice first: each member adds an uncovered keyword. */
                bool adds = false;
                // Goes through all the keywords without stopping at the first new one, so that
                // everything this member covers is recorded before the next member is judged.
                for (double k : psi_keys)
                    if (ref_has_key(got[i], k) && covered.insert(k).second)
                        adds = true;
                EXPECT_TRUE(adds) << "round " << round << " member " << i;
            }
            EXPECT_EQ(covered.size(), psi_keys.size());
            release_obj_set(S);
        } else {
            not_found++;
        }
        // Compared while the inverted file is still held, since the starting count was taken after
        // it was built.
        EXPECT_FLOAT_EQ(test_mem.v, mem);
        release_IF(IF_v);
        release_obj_set(S_0);
        release_obj_set(O);
        release_psi(psi_v);
    }
    /* The instances exercise both outcomes. */
    EXPECT_GT(found, 50);
    EXPECT_GT(not_found, 50);
}

} // namespace

/* The release of an object set's inverted file. */
namespace {

TEST(FeasibleIF, ReleaseFreesSetsNodesAndHeader)
{
    reset_test_counters();
    obj_t* a = make_obj(1, 0, 0);
    obj_t* b = make_obj(2, 1, 1);
    // Taken after the objects are made, so the sums below concern the tree and its sets alone.
    float start = test_mem.v;
    bst_t* t = bst_ini(&test_mem);
    for (double key : {4.0, 2.0, 6.0}) {
        bst_node_t* x = (bst_node_t*)calloc(1, sizeof(bst_node_t));
        // calloc bypasses the counter, so the node is counted by hand; otherwise the release would
        // subtract bytes that were not added.
        mem_add(&test_mem, SIZE_BST_NODE);
        x->key = key;
        x->item = make_obj_set({a, b});
        bst_insert(t, x);
    }
    // Each of the three nodes brings 88 for itself, 88 for its set's header and 144 for two
    // entries, which is 320; with the 32 of the tree header the total is 992.
    EXPECT_EQ(test_mem.v, start + 32 + 3 * (88 + 88 + 2 * 72));
    release_IF(t);
    EXPECT_EQ(test_mem.v, start);
    // A null file is accepted and leaves the counter as it is.
    release_IF(nullptr);
    EXPECT_EQ(test_mem.v, start);
    // The three sets shared these two objects, and releasing the file left them alive, so they are
    // freed here once each.
    free_obj(a);
    free_obj(b);
}

} // namespace
