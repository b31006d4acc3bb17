/* Datasets for the tree tests: random ones (coordinates on a coarse grid so
 * that many objects share a location, small vocabularies, repeated keywords)
 * and hand-placed ones.  Built trees live in IRTree_v; release them with
 * release_IRTree before the dataset. */
#ifndef IRTREE_FIXTURE_H
#define IRTREE_FIXTURE_H

#include <random>
#include <vector>

#include "dataset.h"
#include "irtree.h"
#include "k_list.h"

struct point_spec {
    float x, y;
    std::vector<double> keys;
};

/* A 2-d dataset with ids 1..n from explicit points. */
inline data_t* make_data(const std::vector<point_spec>& pts)
{
    data_t* d = alloc_data((int)pts.size());
    d->dim = 2;
    for (size_t i = 0; i < pts.size(); i++) {
        obj_t* o = &d->obj_v[i];
        alloc_obj(o, 2);
        o->id = (int)i + 1;
        o->MBR[0].min = o->MBR[0].max = pts[i].x;
        o->MBR[1].min = o->MBR[1].max = pts[i].y;
        k_node_t* tail = o->k_head;
        for (double k : pts[i].keys)
            add_keyword_entry(tail, k);
    }
    return d;
}

/* n random points; grid > 0 puts coordinates on grid x grid integer
 * positions (many duplicates), grid 0 spreads them over [0, 1000) with two
 * decimals.  Each object holds 1..4 keywords from 0..vocab-1, repeats allowed. */
inline std::vector<point_spec> random_points(int n, unsigned seed, int grid, int vocab)
{
    std::mt19937 gen(seed);
    std::vector<point_spec> pts(n);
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

/* Builds IRTree_v over the dataset with fresh counters. */
inline void build_tree(data_t* d)
{
    stat_v = mexo_stat_t{};
    build_IRTree(d);
}

#endif
