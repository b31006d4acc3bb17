/*
 * A mask record lent to a query for searches of one tree, as the driver
 * lends its own for every search: tests that call a search directly get
 * the bit-test paths a run takes.  The query holds the record while the
 * lender lives.
 */
#ifndef LENT_MASKS_H
#define LENT_MASKS_H

#include "keyword_mask.h"
#include "node_relevance.h"

struct lent_masks {
    kw_masks_t mk; /* the record, its entries for the tree */
    query_t* q;    /* the query holding it */
    lent_masks(query_t* query, const IRTree_t* tree) : q(query)
    {
        masks_init(&mk);
        masks_serve_tree(&mk, tree);
        q->masks = &mk;
    }
    ~lent_masks()
    {
        q->masks = NULL;
        masks_release(&mk);
    }
    lent_masks(const lent_masks&) = delete;
    lent_masks& operator=(const lent_masks&) = delete;
};

#endif
