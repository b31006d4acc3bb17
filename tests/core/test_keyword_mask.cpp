/* Relevance tests through the per-query masks against plain loops: objects
 * and nodes of a built tree over data with a keyword held by nearly every
 * object, a query list edited in place, the same list at two locations,
 * lists too long for masks, and a tree changed by an insertion between two
 * uses of one record. */
#include <gtest/gtest.h>

#include "bit_operator.h"
#include "fixture_objects.h"
#include "geometry.h"
#include "irtree.h"
#include "keyword_mask.h"
#include "keyword_set.h"
#include "node_relevance.h"
#include "reference.h"
#include "test_tree.h"

namespace {

/* Entry i of node_v leads to an object holding a keyword of q. */
bool leads_to_relevant(node_t* node_v, int i, const query_t* q)
{
    if (node_v->level == 0)
        return ref_is_relevant((obj_t*)node_v->child[i], q);
    node_t* c = (node_t*)node_v->child[i];
    for (int j = 0; j < c->num; j++)
        if (leads_to_relevant(c, j, q))
            return true;
    return false;
}

/* Some object below node_v holds key. */
bool holds_below(node_t* node_v, double key)
{
    for (int i = 0; i < node_v->num; i++) {
        bool held = node_v->level == 0 ? ref_has_key((obj_t*)node_v->child[i], key)
                                       : holds_below((node_t*)node_v->child[i], key);
        if (held)
            return true;
    }
    return false;
}

/* Every node's relevance word and keyword count (for the query's keywords
 * and one more), and every object's tests, agree with the loops; the tests
 * use q's mask record. */
void expect_tree_agrees(node_t* node_v, query_t* q)
{
    std::vector<double> keys = ref_query_keys(q);
    keys.push_back(28);
    psi_t* psi_v = ref_make_psi(keys);
    int held = 0;
    for (double key : keys)
        held += holds_below(node_v, key) ? 1 : 0;
    ASSERT_EQ(is_relevant_node(q->masks, node_v, psi_v), held);
    ref_release_psi(psi_v);
    unsigned int bits = is_relevant_node(node_v, q);
    for (int i = 0; i < node_v->num; i++) {
        ASSERT_EQ(get_k_bit(bits, i) != 0, leads_to_relevant(node_v, i, q)) << "entry " << i;
        if (node_v->level > 0) {
            expect_tree_agrees((node_t*)node_v->child[i], q);
            continue;
        }
        obj_t* o = (obj_t*)node_v->child[i];
        ASSERT_EQ(is_relevant_obj(o, q), ref_is_relevant(o, q));
        for (double key : ref_query_keys(q))
            ASSERT_EQ(has_key_obj(q->masks, o, key), ref_has_key(o, key));
    }
}

/* Objects of 1..4 keywords over 30 ids; keyword 1 on nearly every object. */
data_t* skewed_data()
{
    ref_gen_t g = ref_gen_default();
    g.obj_n = 600;
    g.vocab = 30;
    g.max_keys = 4;
    data_t* d = ref_random_data(&test_mem, 11, g);
    for (int i = 0; i < d->obj_n; i++)
        if (i % 17 != 0 && !ref_has_key(&d->obj_v[i], 1)) {
            k_node_t* k = (k_node_t*)calloc(1, sizeof(k_node_t));
            k->key = 1;
            k->next = d->obj_v[i].k_head->next; /* first in the list */
            d->obj_v[i].k_head->next = k;
        }
    return d;
}

/* A record serving test_tree, lent to q. */
void lend(kw_masks_t* mk, query_t* q)
{
    masks_serve_tree(mk, &test_tree);
    q->masks = mk;
}

TEST(KeywordMask, RelevanceOfEveryNodeAndObjectMatchesPlainLoops)
{
    data_t* d = skewed_data();
    ref_build_tree(&test_mem, &test_tree, d);
    kw_masks_t mk;
    masks_init(&mk);
    float at[2] = {3, 4}, elsewhere[2] = {9, 1};
    const std::vector<std::vector<double>> lists = {{1}, {2, 7}, {29, 3, 3, 12}, {40}, {}};
    for (const std::vector<double>& keys : lists) {
        query_t* q = ref_make_query(2, at, keys);
        query_t* q2 = ref_make_query(2, elsewhere, keys);
        lend(&mk, q);
        expect_tree_agrees(test_tree.root, q);
        lend(&mk, q2);
        expect_tree_agrees(test_tree.root, q2); /* same list, another location, the entries kept */
        ref_release_query(q2);
        ref_release_query(q);
    }
    masks_release(&mk);
    ref_release_tree(&test_tree);
    release_data(d);
}

TEST(KeywordMask, ListEditedInPlaceOrTooLongIsNotServedStaleMasks)
{
    data_t* d = skewed_data();
    ref_build_tree(&test_mem, &test_tree, d);
    kw_masks_t mk;
    masks_init(&mk);
    float at[2] = {0, 0};
    query_t* q = ref_make_query(2, at, {2, 5});
    lend(&mk, q);
    expect_tree_agrees(test_tree.root, q);
    q->psi_v->k_head->next->key = 6; /* same query, same entries, new keyword */
    expect_tree_agrees(test_tree.root, q);
    k_node_t* tail = q->psi_v->k_head->next->next;
    for (int k = 100; k < 100 + MASK_KEYS_MAX; k++)
        add_keyword_entry(&test_mem, tail, k); /* now longer than the masks hold */
    q->psi_v->key_n += MASK_KEYS_MAX;
    EXPECT_FALSE(mask_use_query(q));
    expect_tree_agrees(test_tree.root, q);
    ref_release_query(q);
    masks_release(&mk);
    ref_release_tree(&test_tree);
    release_data(d);
}

/* A list too long for masks between two short ones: the next list gets a
 * generation never handed out before, so an object whose mask was made
 * under the first generation is not served that mask. */
TEST(KeywordMask, ListAfterATooLongOneReusesNoGeneration)
{
    kw_masks_t mk;
    masks_init(&mk);
    masks_serve(&mk, &mk, 0, 1, 0); /* one object entry, for a tree of one object */
    float at[2] = {0, 0};
    query_t* first = ref_make_query(2, at, {2});
    std::vector<double> many;
    for (int k = 100; k <= 100 + MASK_KEYS_MAX; k++)
        many.push_back(k);
    query_t* too_long = ref_make_query(2, at, many);
    query_t* next = ref_make_query(2, at, {5});
    for (query_t* q : {first, too_long, next})
        q->masks = &mk;
    ASSERT_TRUE(mask_use_query(first));
    obj_t* o = make_obj(1, 0, 0, {5});
    o->seq = 0;
    mk.obj[0] = mask_obj_t{0, 1}; /* made under the first generation ever, for another list */
    EXPECT_FALSE(mask_use_query(too_long));
    ASSERT_TRUE(mask_use_query(next));
    EXPECT_NE(mask_generation(&mk), 1u);
    EXPECT_EQ(obj_mask(&mk, o), 1u);
    EXPECT_TRUE(has_key_obj(&mk, o, 5));
    free_obj(o);
    for (query_t* q : {first, too_long, next})
        ref_release_query(q);
    masks_release(&mk);
}

TEST(KeywordMask, InsertionAfterATestRenewsNodeWords)
{
    data_t* d = skewed_data();
    ref_build_tree(&test_mem, &test_tree, d);
    kw_masks_t mk;
    masks_init(&mk);
    float at[2] = {5, 5};
    query_t* q = ref_make_query(2, at, {31});
    lend(&mk, q);
    EXPECT_EQ(is_relevant_node(test_tree.root, q), 0u); /* no object holds 31 yet */
    obj_t* extra = make_obj(9999, 5, 5, {31});
    Insert(&test_tree, extra);
    EXPECT_EQ(extra->seq, d->obj_n) << "an object of no dataset takes the next number";
    lend(&mk, q); /* the same record, its entries now stale */
    expect_tree_agrees(test_tree.root, q);
    EXPECT_NE(is_relevant_node(test_tree.root, q), 0u);
    ref_release_query(q);
    masks_release(&mk);
    ref_release_tree(&test_tree);
    free_obj(extra);
    release_data(d);
}

} // namespace
