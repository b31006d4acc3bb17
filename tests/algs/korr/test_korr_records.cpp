/* Node-set records and levelled object-set lists: order of adding, copies,
 * content tests, the merge of levels, and the counted memory of each
 * operation (a table run in sequence, each row with its expected change). */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "fixture_objects.h"
#include "korr_exact.h"
#include "reference.h"
#include "test_tree.h"

namespace {

// Lists the nodes from front to back. The walk starts at list_head->next because the head entry
// holds no node; an empty set gives an empty vector.
std::vector<node_t*> nodes_of(cns_t* cns_v)
{
    std::vector<node_t*> v;
    for (node_list_t* it = cns_v->list_head->next; it != NULL; it = it->next)
        v.push_back(it->node_v);
    return v;
}

// Builds a set that runs in the order of the argument. add_cns_entry puts each node in front, so
// the vector is read from its end: for {B, C}, C goes in first and B lands before it.
cns_t* make_cns(const std::vector<node_t*>& nodes)
{
    cns_t* c = alloc_cns(&test_mem);
    for (size_t i = nodes.size(); i-- > 0;)
        add_cns_entry(c, nodes[i]);
    return c;
}

// Reads one level only: it follows next from the header, which holds no set, and leaves the levels
// under down unvisited.
std::vector<obj_set_t*> sets_of(obj_set_list_t* list)
{
    std::vector<obj_set_t*> v;
    for (obj_set_list_t* it = list->next; it != NULL; it = it->next)
        v.push_back(it->obj_set_v);
    return v;
}

} // namespace

TEST(KorrRecords, NodeSetOrderCopiesAndContent)
{
    node_t n[4];
    // The nodes serve only as four distinct addresses. They live on the stack, so releasing a node
    // set must leave its nodes alone.
    memset(n, 0, sizeof(n));
    node_t *A = &n[0], *B = &n[1], *C = &n[2], *D = &n[3];

    cns_t* ab = alloc_cns(&test_mem);
    add_cns_entry(ab, B);
    add_cns_entry(ab, A);
    EXPECT_EQ(nodes_of(ab), (std::vector<node_t*>{A, B})) << "front insertion";
    EXPECT_EQ(ab->node_n, 2);

    cns_t* copy = copy_cns(&test_mem, ab);
    EXPECT_EQ(nodes_of(copy), (std::vector<node_t*>{B, A})) << "a copy runs in reverse";
    cns_t* c = make_cns({C});
    // The copy takes its own entry for C; c stays a separate set and is released at the end.
    append_cns(copy, c);
    EXPECT_EQ(nodes_of(copy), (std::vector<node_t*>{C, B, A})) << "appended nodes go in front";

    cns_t* bc = make_cns({B, C});
    cns_t* cd = make_cns({C, D});
    cns_t* a = make_cns({A});
    cns_t* aa = make_cns({A, A});
    struct Case { const char* why; cns_t* x; cns_t* y; bool same; node_t* join; } cases[] = {
        {"same nodes, other order", ab, copy_cns(&test_mem, ab), true, NULL},
        {"one node differs", ab, bc, false, A},
        {"no node shared", ab, cd, false, NULL},
        {"counts differ though A is in both", a, aa, false, NULL},
        {"a subset one smaller joins on nothing", a, ab, false, NULL},
        {"a superset joins on its one extra node", ab, a, false, B},
    };
    for (const Case& c : cases) {
        // The loop variable c hides the node set c declared above. Only x's nodes are looked up in
        // y: {A, B} against {B, C} leaves A, while {A} against {A, B} leaves nothing, so the join
        // is NULL.
        EXPECT_EQ(has_same_content_cns(c.x, c.y), c.same) << c.why;
        EXPECT_EQ(join_check(c.x, c.y), c.join) << c.why;
    }
    release_cns(cases[0].y);

    cns_list_t* list = alloc_cns_list(&test_mem);
    add_cns_list_entry(list, ab);
    add_cns_list_entry(list, bc);
    EXPECT_EQ(list->cns_n, 2);
    // The list begins with an empty head set, so the first real set is head->next.
    EXPECT_EQ(list->head->next, bc) << "front insertion";
    cns_t* cb = make_cns({C, B});
    EXPECT_TRUE(is_existing_cns(list, cb));
    EXPECT_FALSE(is_existing_cns(list, cd));
    // This releases ab and bc as well, which is why they are absent from the loop below.
    release_cns_list(list);
    for (cns_t* x : {copy, cd, a, aa, c, cb})
        release_cns(x);
}

TEST(KorrRecords, CountedMemoryOfNodeSetsAndObjectSetLists)
{
    reset_test_counters();
    node_t n[2];
    memset(n, 0, sizeof(n));
    obj_t* A = make_obj(1, 0, 0);
    // All counts here are small whole numbers, which a float holds exactly, so the differences can
    // be compared with EXPECT_EQ.
    test_mem.v = 1000;
    cns_t *c = NULL, *d = NULL;
    cns_list_t* l = NULL;
    cns_list_set_t* ls = NULL;
    obj_set_list_t* h = NULL;
    obj_set_t* s = NULL;

    struct Row { const char* what; std::function<void()> op; float delta; };
    // The rows share c, d, l, ls, h and s by reference, so their order matters. A node set costs
    // 24 plus 16 per entry, head entry included: c with two nodes is 24 + 3 * 16 = 72, the amount
    // that releasing its list gives back on top of 24 + 40.
    Row rows[] = {
        {"alloc_cns: set and head entry", [&] { c = alloc_cns(&test_mem); }, 24 + 16},
        {"add_cns_entry", [&] { add_cns_entry(c, &n[0]); }, 16},
        {"add_cns_entry again", [&] { add_cns_entry(c, &n[1]); }, 16},
        {"copy_cns of two nodes", [&] { d = copy_cns(&test_mem, c); }, 40 + 2 * 16},
        {"release_cns of two nodes", [&] { release_cns(d); }, -(24 + 3 * 16)},
        {"alloc_cns_list: list and head set", [&] { l = alloc_cns_list(&test_mem); }, 24 + 40},
        {"add_cns_list_entry counts nothing", [&] { add_cns_list_entry(l, c); }, 0},
        {"release_cns_list with one set", [&] { release_cns_list(l); }, -(24 + 40 + 72)},
        {"alloc_cns_list_set: set, head list, head set", [&] { ls = alloc_cns_list_set(&test_mem); }, 16 + 64},
        {"release_cns_list_set", [&] { release_cns_list_set(ls); }, -80},
        {"alloc_obj_set_list", [&] { h = alloc_obj_set_list(&test_mem); }, 32},
        {"alloc_obj_set", [&] { s = alloc_obj_set(&test_mem); add_obj_set_entry(A, s); }, 88 + 72},
        {"add_obj_set_list_entry", [&] { add_obj_set_list_entry(h, s); }, 32},
        {"release the list with its set", [&] { release_obj_set_list(h); }, -(64 + 160)},
    };
    for (const Row& r : rows) {
        float before = test_mem.v;
        r.op();
        EXPECT_EQ(test_mem.v - before, r.delta) << r.what;
    }
    // The deltas cancel out, so a new row that allocates needs a matching release.
    EXPECT_EQ(test_mem.v, 1000);
    EXPECT_EQ(test_mem.peak, 1000 + 32 + 160 + 32) << "peak: list, set and entry";
    free_obj(A);
}

TEST(KorrRecords, ObjectSetListMergeOfLevels)
{
    obj_t* o = make_obj(1, 0, 0);
    // All five sets hold the same object, so only their addresses tell them apart, and the checks
    // below compare pointers.
    std::vector<obj_set_t*> s;
    for (int i = 0; i < 5; i++)
        s.push_back(make_obj_set({o}));

    /* level 1 = [s0, s1], level 2 = [s2], level 3 = [s3, s4] */
    obj_set_list_t* l1 = alloc_obj_set_list(&test_mem);
    add_obj_set_list_entry(l1, s[1]);
    add_obj_set_list_entry(l1, s[0]);
    l1->down = alloc_obj_set_list(&test_mem);
    add_obj_set_list_entry(l1->down, s[2]);
    l1->down->down = alloc_obj_set_list(&test_mem);
    add_obj_set_list_entry(l1->down->down, s[4]);
    add_obj_set_list_entry(l1->down->down, s[3]);
    EXPECT_EQ(sets_of(l1), (std::vector<obj_set_t*>{s[0], s[1]})) << "front insertion";

    float before = test_mem.v;
    reformat_obj_set_list(l1);
    // Three headers and five entries of 32 become one header and five entries: 256 falls to 192.
    // The sets themselves stay counted.
    EXPECT_EQ(test_mem.v - before, -64) << "two lower headers released";
    EXPECT_EQ(sets_of(l1), (std::vector<obj_set_t*>{s[3], s[4], s[2], s[0], s[1]}))
        << "highest level first, each level keeping its order";
    EXPECT_EQ(l1->obj_set_n, 5);
    EXPECT_EQ(l1->down, nullptr);

    // The merged list owns all five sets, so one call releases them; the object they share is
    // freed separately, once.
    release_obj_set_list(l1);
    free_obj(o);
}

TEST(KorrRecords, ObjectGroupJoinAndDuplicateCheck)
{
    obj_t* A = make_obj(1, 0, 0);
    obj_t* B = make_obj(2, 1, 0);
    obj_t* C = make_obj(3, 2, 0);
    obj_set_t* ab = make_obj_set({A, B});
    obj_set_t* bc = make_obj_set({B, C});
    obj_set_t* ba = make_obj_set({B, A});
    obj_set_t* c = make_obj_set({C});
    // B is in both groups, so A is the single object of ab that bc lacks.
    EXPECT_EQ(join_check_obj_set(ab, bc), A);
    EXPECT_EQ(join_check_obj_set(ab, ba), nullptr) << "no object differs";
    EXPECT_EQ(join_check_obj_set(ab, c), nullptr) << "two objects differ";

    // ab is read as A, then B, and each goes to the front of c, giving B, A, C. ab itself is
    // unchanged and can still enter the list below.
    append_obj_set(c, ab);
    EXPECT_EQ(ref_set_of(c), (std::vector<obj_t*>{B, A, C})) << "each object added in front";

    obj_set_list_t* list = alloc_obj_set_list(&test_mem);
    add_obj_set_list_entry(list, ab);
    add_obj_set_list_entry(list, bc);
    EXPECT_TRUE(is_existing_obj_set(list, ba));
    // c now holds three objects, so it matches neither pair in the list although it contains both.
    EXPECT_FALSE(is_existing_obj_set(list, c));
    // ab and bc go with the list; ba and c were never added and need their own release. The
    // objects come last because the sets only point to them.
    release_obj_set_list(list);
    release_obj_set(ba);
    release_obj_set(c);
    for (obj_t* o : {A, B, C})
        free_obj(o);
}
