/* The object-set search inside a node set of leaves and the lower bound of
 * node sets, on hand-made leaves and nodes: which groups each leaf
 * contributes, which combination wins, and what is counted. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixture_objects.h"
#include "korr_exact.h"
#include "measure.h"
#include "node_relevance.h"
#include "reference.h"
#include "test_tree.h"

namespace {

/* A stand-in leaf holding objs in slot order; only the fields the object
 * search reads are filled. */
struct Leaf {
    node_t node;
    void* child[M + 1];
    range* MBRs[M + 1];
    explicit Leaf(const std::vector<obj_t*>& objs)
    {
        memset(&node, 0, sizeof(node));
        node.num = (int)objs.size();
        node.child = child;
        node.MBRs = MBRs;
        for (size_t i = 0; i < objs.size(); i++) {
            child[i] = objs[i];
            MBRs[i] = objs[i]->MBR;
        }
    }
};

cns_t* leaves_cns(const std::vector<Leaf*>& leaves)
{
    cns_t* c = alloc_cns(&test_mem);
    for (size_t i = leaves.size(); i-- > 0;)
        add_cns_entry(c, &leaves[i]->node);
    return c;
}

/* q = (0, 0) with keywords 1, 2; A = (3, 0) holds 1, B = (0, 4) holds 2
 * (AB = 5, so {A, B} costs 9 under measure 1); E = (5, 0) holds 1;
 * D = (1, 0) holds only 9. */
struct Scene {
    obj_t *A, *B, *E, *D;
    query_t* q;
    int measure; /* measure 1 */
    Scene()
    {
        measure = MEASURE_MAXMAX;
        A = make_obj(1, 3, 0, {1});
        B = make_obj(2, 0, 4, {2});
        E = make_obj(3, 5, 0, {1});
        D = make_obj(4, 1, 0, {9});
        q = make_query(0, 0, {1, 2});
    }
    ~Scene()
    {
        release_query(q);
        for (obj_t* o : {A, B, E, D})
            free_obj(o);
    }
};

} // namespace

TEST(KorrLeafSearch, OneLeafBuildsPairsBelowTheCost)
{
    Scene s;
    Leaf leaf({s.A, s.D, s.B});
    struct Case {
        const char* why;
        double cost;
        int groups;    /* groups of the leaf: combinations examined */
        bool answered; /* the pair {A, B} comes back */
    } cases[] = {
        {"the pair (cost 9) is below the bound: level 2 holds it", 100, 3, true},
        {"the pair costs exactly the bound: level 2 stays empty", 9, 2, false},
        {"B lies 4 away, not below the bound 4: only {A} is kept", 4, 1, false},
    };
    for (const Case& c : cases) {
        obj_set_list_t* groups = get_obj_set_list_apriori(&test_mem, &leaf.node, c.cost, s.q, s.measure, 2);
        EXPECT_EQ(groups->obj_set_n, c.groups) << c.why;
        for (obj_set_list_t* it = groups->next; it != NULL; it = it->next)
            for (obj_t* o : ref_set_of(it->obj_set_v))
                EXPECT_NE(o, s.D) << c.why << ": an object without query keywords never joins a group";
        if (c.groups == 3) {
            EXPECT_EQ(groups->next->obj_set_v->obj_n, 2) << "the highest level comes first";
        }
        release_obj_set_list(groups);

        cns_t* cns_v = leaves_cns({&leaf});
        float examined = test_stat.feasible_set_n;
        obj_set_t* best = exhaustive_node_set_search(&test_mem, &test_stat, cns_v, c.cost, s.q, s.measure);
        EXPECT_EQ(test_stat.feasible_set_n - examined, c.groups)
            << c.why << ": every combination is counted, covering or not";
        if (c.answered) {
            ASSERT_NE(best, nullptr) << c.why;
            obj_set_t* ab = make_obj_set({s.A, s.B});
            EXPECT_TRUE(has_same_content_obj_set(best, ab));
            release_obj_set(ab);
        } else {
            EXPECT_EQ(best, nullptr) << c.why;
        }
        release_obj_set(best);
        release_cns(cns_v);
    }
}

TEST(KorrLeafSearch, TwoLeavesCombineSingleObjects)
{
    Scene s;
    Leaf leaf1({s.A, s.E});
    Leaf leaf2({s.B});
    cns_t* cns_v = leaves_cns({&leaf1, &leaf2});

    /* len_bound is 2 - 2 + 1 = 1: single objects only, even though {A, E}
     * would be cheap enough. */
    obj_set_list_t* groups = get_obj_set_list_apriori(&test_mem, &leaf1.node, 100, s.q, s.measure, 1);
    EXPECT_EQ(groups->obj_set_n, 2);
    release_obj_set_list(groups);

    float examined = test_stat.feasible_set_n;
    obj_set_t* best = exhaustive_node_set_search(&test_mem, &test_stat, cns_v, 100, s.q, s.measure);
    EXPECT_EQ(test_stat.feasible_set_n - examined, 2) << "{A, B} and {E, B}";
    ASSERT_NE(best, nullptr);
    /* The combination lists the later leaf's group in front of the earlier's. */
    EXPECT_EQ(ref_set_of(best), (std::vector<obj_t*>{s.B, s.A})) << "{A, B} costs 9, {E, B} 5 + sqrt(41)";
    release_obj_set(best);
    release_cns(cns_v);
}

TEST(KorrLeafSearch, FirstCombinationOfLeastCostWins)
{
    int measure = 2;
    /* A1 and A2 share a location: {A1, B} and {A2, B} cost the same. */
    obj_t* A1 = make_obj(1, 3, 0, {1});
    obj_t* A2 = make_obj(2, 3, 0, {1});
    obj_t* B = make_obj(3, 0, 4, {2});
    query_t* q = make_query(0, 0, {1, 2});
    Leaf leaf1({A1, A2});
    Leaf leaf2({B});
    cns_t* cns_v = leaves_cns({&leaf1, &leaf2});
    /* Leaf 1's single groups are linked in front: A2 first.  The product
     * takes them in that order and links each result in front, so {A1, B}
     * is walked first. */
    obj_set_t* best = exhaustive_node_set_search(&test_mem, &test_stat, cns_v, 100, q, measure);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(ref_set_of(best), (std::vector<obj_t*>{B, A1}));
    release_obj_set(best);
    release_cns(cns_v);
    release_query(q);
    for (obj_t* o : {A1, A2, B})
        free_obj(o);
}

/* Three leaves, each holding two co-located objects X and Y of one query
 * keyword: all eight combinations cost the same, so the first one walked
 * wins.  Each leaf's groups are linked in front (Y before X).  The nested
 * product walks leaf 1 in that order; leaves 0 and 2 come reversed (each
 * level's results are linked in front, and so is the copy of the last
 * leaf's list): the first combination is X0, Y1, X2.  Its objects are
 * listed as the appends leave them: Y1, X2, then X0. */
TEST(KorrLeafSearch, TiesAcrossThreeLeavesGoToTheFirstCombinationOfTheNestedProduct)
{
    int measure = 1;
    obj_t* X[3];
    obj_t* Y[3];
    for (int i = 0; i < 3; i++) {
        X[i] = make_obj(1 + 2 * i, (float)(i + 1), 0, {(double)(i + 1)});
        Y[i] = make_obj(2 + 2 * i, (float)(i + 1), 0, {(double)(i + 1)});
    }
    query_t* q = make_query(0, 0, {1, 2, 3});
    Leaf leaf0({X[0], Y[0]}), leaf1({X[1], Y[1]}), leaf2({X[2], Y[2]});
    cns_t* cns_v = leaves_cns({&leaf0, &leaf1, &leaf2});
    float examined = test_stat.feasible_set_n;
    obj_set_t* best = exhaustive_node_set_search(&test_mem, &test_stat, cns_v, 100, q, measure);
    EXPECT_EQ(test_stat.feasible_set_n - examined, 8);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(ref_set_of(best), (std::vector<obj_t*>{Y[1], X[2], X[0]}));
    release_obj_set(best);
    release_cns(cns_v);
    release_query(q);
    for (int i = 0; i < 3; i++) {
        free_obj(X[i]);
        free_obj(Y[i]);
    }
}

TEST(KorrLeafSearch, LowerBoundOfNodeSets)
{
    /* Two children of a stand-in parent: N1 = [4, 6] x [-1, 5] and
     * N2 = [-1, 1] x [4, 6], each 4 from q = (0, 0) and 3 apart. */
    range r1[2] = {{4, 6}, {-1, 5}};
    range r2[2] = {{-1, 1}, {4, 6}};
    range* rects[M + 1] = {r1, r2};
    node_t parent, n1, n2;
    memset(&parent, 0, sizeof(parent));
    memset(&n1, 0, sizeof(n1));
    memset(&n2, 0, sizeof(n2));
    parent.MBRs = rects;
    n1.parent = n2.parent = &parent;
    n1.loc = 0;
    n2.loc = 1;
    query_t* q = make_query(0, 0, {1});
    EXPECT_DOUBLE_EQ(calc_minDist_node(&n1, &n2, 2), 3);
    EXPECT_DOUBLE_EQ(calc_minDist_node(&n2, &n1, 2), 3);

    cns_t* one = alloc_cns(&test_mem);
    add_cns_entry(one, &n1);
    cns_t* two = copy_cns(&test_mem, one);
    add_cns_entry(two, &n2);
    for (int tag = 1; tag <= 8; tag++) {
        int measure = tag;
        EXPECT_DOUBLE_EQ(calc_low_cost(one, q, measure), 4) << "one node: its distance, measure " << tag;
        EXPECT_DOUBLE_EQ(calc_low_cost(two, q, measure), tag == 1 ? 7 : 4) << "measure " << tag;
    }
    release_cns(one);
    release_cns(two);
    release_query(q);
}
