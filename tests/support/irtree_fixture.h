/* Datasets for the tree tests: random ones (coordinates on a coarse grid so
 * that many objects share a location, small vocabularies, repeated keywords)
 * and hand-placed ones.  Built trees live in test_tree; release them with
 * release_IRTree before the dataset. */
#ifndef IRTREE_FIXTURE_H
#define IRTREE_FIXTURE_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dataset.h"
#include "irtree.h"
#include "k_list.h"
#include "test_tree.h"

struct point_rec {
    float x, y;
    std::vector<double> keys;
};

/* A 2-d dataset with ids 1..n from explicit points. */
inline data_t* make_data(const std::vector<point_rec>& pts)
{
    data_t* d = alloc_data(&test_mem, (int)pts.size());
    d->dim = 2;
    for (size_t i = 0; i < pts.size(); i++) {
        obj_t* o = &d->obj_v[i];
        alloc_obj(o, 2);
        o->id = (int)i + 1;
        o->MBR[0].min = o->MBR[0].max = pts[i].x;
        o->MBR[1].min = o->MBR[1].max = pts[i].y;
        k_node_t* tail = o->k_head;
        for (double k : pts[i].keys)
            add_keyword_entry(&test_mem, tail, k);
    }
    return d;
}

/* n random points; grid > 0 puts coordinates on grid x grid integer
 * positions (many duplicates), grid 0 spreads them over [0, 1000) with two
 * decimals.  Each object holds 1..4 keywords from 0..vocab-1, repeats allowed. */
inline std::vector<point_rec> random_points(int n, unsigned seed, int grid, int vocab)
{
    std::mt19937 gen(seed);
    std::vector<point_rec> pts(n);
    for (auto& p : pts) {
        if (grid > 0) {
            p.x = (float)(gen() % grid);
            p.y = (float)(gen() % grid);
        } else {
            p.x = (float)(gen() % 100000) / 100.0f;
            p.y = (float)(gen() % 100000) / 100.0f;
        }
        int kn = 1 + (int)(gen() % 4);
        for (int k = 0; k < kn; k++)
            p.keys.push_back((double)(gen() % vocab));
    }
    return pts;
}

/* Adds key with word to a hand-made node's inverted file (uncounted), which
 * stays ascending; free the node's if_v with free(). */
inline void add_IF_key(node_t* n, double key, unsigned int word)
{
    std::vector<IF_entry_t> e(n->if_v, n->if_v + n->if_n);
    uint32_t k = 0;
    EXPECT_TRUE(IF_key_of(key, k)) << key;
    e.push_back(IF_entry_t{k, word});
    std::sort(e.begin(), e.end(), [](const IF_entry_t& a, const IF_entry_t& b) { return a.key < b.key; });
    free(n->if_v);
    n->if_v = NULL;
    n->if_n = 0;
    link_IF(n, e);
}

/* The entries of a node's sorted inverted file, keyword -> word. */
inline std::map<double, unsigned int> IF_words(const node_t* n)
{
    std::map<double, unsigned int> w;
    for (int i = 0; i < n->if_n; i++)
        w[n->if_v[i].key] = n->if_v[i].word;
    return w;
}

/* Builds test_tree over the dataset with fresh counters. */
inline void build_tree(data_t* d)
{
    reset_test_counters();
    build_IRTree(&test_mem, &test_tree, d);
}

#endif
