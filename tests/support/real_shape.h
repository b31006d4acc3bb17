/*
 * Random instances shaped like real place data, for comparing exact
 * algorithms with the brute-force optimum: places share sites (several
 * objects at one location), a common keyword is held by nearly every
 * object, objects hold several query keywords, keyword ids are numbered in
 * order of first appearance, and queries often sit on a site (equal
 * distances).  Deterministic for a seed; rand() is left untouched.
 */
#ifndef REAL_SHAPE_H
#define REAL_SHAPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "reference.h"
#include "test_tree.h"

/* How the sites are placed. */
enum real_coords {
    REAL_GRID,    /* integer grid 0..19: many equal distances */
    REAL_DEGREES, /* longitude -10..10, latitude 35..55, four decimals */
    REAL_UNIT,    /* uniform in [0, 1] */
};

typedef struct real_shape {
    int obj_n;          /* objects */
    int site_n;         /* distinct locations shared by the objects */
    real_coords coords; /* site placement */
    int vocab;          /* distinct keyword labels besides the common one */
} real_shape_t;

/* One dataset with its keyword-entry counts (as the loader counts them). */
typedef struct real_instance {
    data_t* data;
    key_freq_t freq;
} real_instance_t;

inline float real_site_coord(std::mt19937& rng, real_coords c, int axis)
{
    if (c == REAL_GRID)
        return (float)std::uniform_int_distribution<int>(0, 19)(rng);
    if (c == REAL_UNIT)
        return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    float lo = axis == 0 ? -10.0f : 35.0f;
    float v = std::uniform_real_distribution<float>(lo, lo + 20.0f)(rng);
    return std::round(v * 10000.0f) / 10000.0f;
}

/* A Zipf-like draw of a label in 1..vocab: small labels are frequent. */
inline int real_label(std::mt19937& rng, int vocab)
{
    double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    return 1 + (int)(vocab * u * u * u) % vocab;
}

/* Objects in file order; labels are renumbered 0, 1, 2... in the order they
 * first appear, so the common label (held by about nine objects in ten)
 * usually gets id 0 and frequent labels get small ids. */
inline real_instance_t real_make_instance(unsigned seed, const real_shape_t& s)
{
    std::mt19937 rng(seed);
    std::vector<float> sites((size_t)s.site_n * 2);
    for (int i = 0; i < s.site_n; i++)
        for (int j = 0; j < 2; j++)
            sites[(size_t)i * 2 + j] = real_site_coord(rng, s.coords, j);
    std::vector<float> coords((size_t)s.obj_n * 2);
    std::vector<std::vector<double>> keys(s.obj_n);
    std::map<int, double> id_of;
    for (int i = 0; i < s.obj_n; i++) {
        int site = std::uniform_int_distribution<int>(0, s.site_n - 1)(rng);
        coords[(size_t)i * 2] = sites[(size_t)site * 2];
        coords[(size_t)i * 2 + 1] = sites[(size_t)site * 2 + 1];
        std::vector<int> labels;
        if (std::uniform_int_distribution<int>(0, 9)(rng) != 0)
            labels.push_back(0);
        int extra = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int k = 0; k < extra; k++) {
            int l = real_label(rng, s.vocab);
            if (std::find(labels.begin(), labels.end(), l) == labels.end())
                labels.push_back(l);
        }
        for (int l : labels) {
            if (id_of.count(l) == 0) {
                double next = (double)id_of.size();
                id_of[l] = next;
            }
            keys[i].push_back(id_of[l]);
        }
    }
    real_instance_t in;
    in.data = ref_make_data(&test_mem, s.obj_n, 2, coords.data(), keys);
    count_key_freq(in.data, &in.freq);
    return in;
}

/* A query of about key_n keywords: half of the time it starts with every
 * keyword of one object (so that object or a co-located one may cover it
 * alone), and it sits on an object's site half of the time. */
inline query_t* real_make_query(unsigned seed, const real_instance_t& in, const real_shape_t& s,
                                int key_n)
{
    std::mt19937 rng(seed);
    const data_t* data = in.data;
    std::vector<double> present;
    for (const key_freq_pair_t& p : in.freq.pairs)
        present.push_back(p.key);
    std::vector<double> keys;
    if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
        const obj_t* o = &data->obj_v[std::uniform_int_distribution<int>(0, data->obj_n - 1)(rng)];
        for (k_node_t* k = o->k_head->next; k != NULL && (int)keys.size() < key_n; k = k->next)
            keys.push_back(k->key);
    }
    std::shuffle(present.begin(), present.end(), rng);
    for (double key : present)
        if ((int)keys.size() < key_n && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    float at[2];
    if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
        const obj_t* o = &data->obj_v[std::uniform_int_distribution<int>(0, data->obj_n - 1)(rng)];
        at[0] = o->MBR[0].min;
        at[1] = o->MBR[1].min;
    } else {
        at[0] = real_site_coord(rng, s.coords, 0);
        at[1] = real_site_coord(rng, s.coords, 1);
    }
    return ref_make_query(2, at, keys);
}

#endif
