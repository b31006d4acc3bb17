/*
 * Brute-force reference solver and shared fixtures.  Nothing here calls the
 * production distance, cost or search code: each answer is a loop over all
 * objects.  The optimum is a branch and bound whose pruning rests only on a
 * cost bound that can never exceed the cost of a completion.
 */
#include "reference.h"
#include "irtree.h"
#include "k_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>

static const double REF_INF = std::numeric_limits<double>::infinity();

/* ---- Fixtures --------------------------------------------------------- */

ref_gen_t ref_gen_default()
{
    ref_gen_t g;
    g.obj_n = 200;
    g.dim = 2;
    g.grid = 12;
    g.step = 1.0f;
    g.vocab = 8;
    g.max_keys = 3;
    return g;
}

data_t* ref_make_data(mem_count_t* mem, int n, int dim, const float* coords,
                      const std::vector<std::vector<double>>& keys)
{
    data_t* data = alloc_data(mem, n);
    data->dim = dim;
    for (int i = 0; i < n; i++) {
        obj_t* o = &data->obj_v[i];
        alloc_obj(o, dim);
        o->id = i + 1;
        for (int j = 0; j < dim; j++) {
            o->MBR[j].min = coords[i * dim + j];
            o->MBR[j].max = coords[i * dim + j];
        }
        k_node_t* tail = o->k_head;
        for (double key : keys[i])
            add_keyword_entry(mem, tail, key);
    }
    return data;
}

static float random_coord(std::mt19937& rng, const ref_gen_t& gen)
{
    if (gen.grid <= 0)
        return std::uniform_real_distribution<float>(0.0f, 100.0f)(rng);
    return (float)std::uniform_int_distribution<int>(0, gen.grid - 1)(rng) * gen.step;
}

data_t* ref_random_data(mem_count_t* mem, unsigned seed, const ref_gen_t& gen)
{
    std::mt19937 rng(seed);
    std::vector<float> coords((size_t)gen.obj_n * gen.dim);
    std::vector<std::vector<double>> keys(gen.obj_n);
    for (int i = 0; i < gen.obj_n; i++) {
        for (int j = 0; j < gen.dim; j++)
            coords[(size_t)i * gen.dim + j] = random_coord(rng, gen);
        int k_n = std::uniform_int_distribution<int>(1, std::min(gen.max_keys, gen.vocab))(rng);
        while ((int)keys[i].size() < k_n) {
            double key = std::uniform_int_distribution<int>(1, gen.vocab)(rng);
            if (std::find(keys[i].begin(), keys[i].end(), key) == keys[i].end())
                keys[i].push_back(key);
        }
    }
    return ref_make_data(mem, gen.obj_n, gen.dim, coords.data(), keys);
}

/* A set or a disk made here, followed by the counter it charges: the
 * record comes first, so that freeing it frees the counter too. */
typedef struct ref_psi {
    psi_t psi;
    mem_count_t mem;
} ref_psi_t;

typedef struct ref_disk {
    disk_t disk;
    mem_count_t mem;
} ref_disk_t;

psi_t* ref_make_psi(const std::vector<double>& keys)
{
    ref_psi_t* r = (ref_psi_t*)calloc(1, sizeof(ref_psi_t));
    psi_t* psi_v = &r->psi;
    psi_v->mem = &r->mem;
    psi_v->k_head = (k_node_t*)calloc(1, sizeof(k_node_t));
    k_node_t* tail = psi_v->k_head;
    for (double key : keys) {
        tail->next = (k_node_t*)calloc(1, sizeof(k_node_t));
        tail = tail->next;
        tail->key = key;
        psi_v->key_n++;
    }
    return psi_v;
}

void ref_release_psi(psi_t* psi_v)
{
    k_node_t* k = psi_v->k_head;
    while (k != NULL) {
        k_node_t* next = k->next;
        free(k);
        k = next;
    }
    free(psi_v);
}

/* A point of its own with these coordinates. */
static loc_t* make_loc(int dim, const float* coords)
{
    loc_t* l = (loc_t*)calloc(1, sizeof(loc_t));
    l->dim = dim;
    l->coord = (float*)calloc(dim, sizeof(float));
    for (int j = 0; j < dim; j++)
        l->coord[j] = coords[j];
    return l;
}

query_t* ref_make_query(int dim, const float* coords, const std::vector<double>& keys)
{
    query_t* q = (query_t*)calloc(1, sizeof(query_t));
    q->loc_v = make_loc(dim, coords);
    q->psi_v = ref_make_psi(keys);
    return q;
}

query_t* ref_random_query(unsigned seed, const data_t* data, const ref_gen_t& gen, int key_n)
{
    std::mt19937 rng(seed);
    std::set<double> seen;
    for (int i = 0; i < data->obj_n; i++)
        for (k_node_t* k = data->obj_v[i].k_head->next; k != NULL; k = k->next)
            seen.insert(k->key);
    std::vector<double> present(seen.begin(), seen.end());
    std::shuffle(present.begin(), present.end(), rng);
    if ((int)present.size() > key_n)
        present.resize(key_n);
    std::vector<float> coords(gen.dim);
    for (int j = 0; j < gen.dim; j++)
        coords[j] = random_coord(rng, gen);
    return ref_make_query(gen.dim, coords.data(), present);
}

void ref_release_query(query_t* q)
{
    ref_release_psi(q->psi_v);
    free(q->loc_v->coord);
    free(q->loc_v);
    free(q);
}

disk_t* ref_make_disk(int dim, const float* center, double radius)
{
    ref_disk_t* r = (ref_disk_t*)calloc(1, sizeof(ref_disk_t));
    disk_t* d = &r->disk;
    d->mem = &r->mem;
    d->center = make_loc(dim, center);
    d->radius = radius;
    return d;
}

void ref_release_disk(disk_t* disk_v)
{
    free(disk_v->center->coord);
    free(disk_v->center);
    free(disk_v);
}

void ref_build_tree(mem_count_t* mem, IRTree_t* tree, data_t* data)
{
    release_IRTree(tree, TREE_KEEP_OBJECTS);
    build_IRTree(mem, tree, data);
}

void ref_release_tree(IRTree_t* tree) { release_IRTree(tree, TREE_KEEP_OBJECTS); }

std::vector<double> ref_query_keys(const query_t* q)
{
    std::vector<double> keys;
    for (k_node_t* k = q->psi_v->k_head->next; k != NULL; k = k->next)
        keys.push_back(k->key);
    return keys;
}

std::vector<obj_t*> ref_set_of(const obj_set_t* obj_set_v)
{
    std::vector<obj_t*> v;
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next)
        v.push_back(e->obj_v);
    return v;
}

/* ---- Distances and costs ---------------------------------------------- */

double ref_dist(const float* a, const float* b, int dim)
{
    double s = 0;
    for (int i = 0; i < dim; i++) {
        float d = a[i] - b[i]; /* the difference is a float, then widened */
        s += (double)d * (double)d;
    }
    return std::sqrt(s);
}

/* An object's location as a coordinate array (the min of each range). */
static std::vector<float> obj_point(const obj_t* obj_v, int dim)
{
    std::vector<float> p(dim);
    for (int i = 0; i < dim; i++)
        p[i] = obj_v->MBR[i].min;
    return p;
}

double ref_dist_obj_loc(const obj_t* obj_v, const loc_t* loc_v)
{
    return ref_dist(obj_point(obj_v, loc_v->dim).data(), loc_v->coord, loc_v->dim);
}

double ref_dist_obj(const obj_t* a, const obj_t* b, int dim)
{
    return ref_dist(obj_point(a, dim).data(), obj_point(b, dim).data(), dim);
}

bool ref_has_key(const obj_t* obj_v, double key)
{
    for (k_node_t* k = obj_v->k_head->next; k != NULL; k = k->next)
        if (k->key == key)
            return true;
    return false;
}

bool ref_is_relevant(const obj_t* obj_v, const query_t* q)
{
    for (double key : ref_query_keys(q))
        if (ref_has_key(obj_v, key))
            return true;
    return false;
}

std::vector<double> ref_missing_keys(const std::vector<obj_t*>& set, const std::vector<double>& keys)
{
    std::vector<double> missing;
    for (double key : keys) {
        bool held = false;
        for (obj_t* o : set)
            held = held || ref_has_key(o, key);
        if (!held)
            missing.push_back(key);
    }
    return missing;
}

bool ref_covers(const std::vector<obj_t*>& set, const query_t* q)
{
    return ref_missing_keys(set, ref_query_keys(q)).empty();
}

bool ref_distinct(const std::vector<obj_t*>& set)
{
    for (size_t i = 0; i < set.size(); i++)
        for (size_t j = i + 1; j < set.size(); j++)
            if (set[i] == set[j])
                return false;
    return true;
}

bool ref_is_answer(const std::vector<obj_t*>& set, const query_t* q)
{
    return ref_distinct(set) && ref_covers(set, q);
}

double ref_cost(int measure, const std::vector<obj_t*>& set, const query_t* q)
{
    int dim = q->loc_v->dim;
    double farthest = 0, closest = REF_INF, sum = 0, diameter = 0;
    for (size_t i = 0; i < set.size(); i++) {
        double d = ref_dist_obj_loc(set[i], q->loc_v);
        farthest = std::max(farthest, d);
        closest = std::min(closest, d);
        sum += d;
        for (size_t j = i + 1; j < set.size(); j++)
            diameter = std::max(diameter, ref_dist_obj(set[i], set[j], dim));
    }
    switch (measure) {
    case 1: return farthest + diameter;
    case 2: return std::max(farthest, diameter);
    case 3: return sum;
    case 4: return farthest;
    case 5: return closest + diameter;
    case 6: return std::max(closest, diameter);
    case 7: return sum + diameter;
    case 8: return std::max(sum, diameter);
    default: return 0;
    }
}

bool ref_cost_eq(double a, double b)
{
    if (a == b)
        return true;
    double scale = std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) <= 1e-9 * scale;
}

/* ---- Searches --------------------------------------------------------- */

static bool in_disk(const obj_t* obj_v, const disk_t* disk_v)
{
    return disk_v == NULL || ref_dist_obj_loc(obj_v, disk_v->center) <= disk_v->radius;
}

double ref_nn_dist(const data_t* data, const loc_t* loc_v, double key, const disk_t* disk_v)
{
    double best = REF_INF;
    for (int i = 0; i < data->obj_n; i++) {
        const obj_t* o = &data->obj_v[i];
        if (ref_has_key(o, key) && in_disk(o, disk_v))
            best = std::min(best, ref_dist_obj_loc(o, loc_v));
    }
    return best;
}

std::vector<obj_t*> ref_nn_holders(const data_t* data, const loc_t* loc_v, double key,
                                   const disk_t* disk_v)
{
    double best = ref_nn_dist(data, loc_v, key, disk_v);
    std::vector<obj_t*> v;
    for (int i = 0; i < data->obj_n; i++) {
        obj_t* o = &data->obj_v[i];
        if (ref_has_key(o, key) && in_disk(o, disk_v) && ref_dist_obj_loc(o, loc_v) == best)
            v.push_back(o);
    }
    return v;
}

std::vector<obj_t*> ref_range(const data_t* data, const disk_t* disk_v, const query_t* q)
{
    std::vector<obj_t*> v;
    for (int i = 0; i < data->obj_n; i++) {
        obj_t* o = &data->obj_v[i];
        if (ref_is_relevant(o, q) && in_disk(o, disk_v))
            v.push_back(o);
    }
    return v;
}

/*
 * The search state of ref_opt_cost.  Monotone measures (1-4, 7, 8) never get
 * cheaper when an object is added, so some optimal set is a union of one
 * holder per keyword, and the cost of a partial union bounds every
 * completion from below.  Measures 5 and 6 are not monotone (a close extra
 * object lowers the closest distance); for them the closest member e of the
 * set is fixed first and the other members are taken among objects at least
 * as far as e: then the closest distance is d(e) and the cost is monotone
 * again.  Any optimal set S reduces to {closest of S} plus one holder per
 * missing keyword from S, which costs no more, so both searches are exact.
 */
typedef struct opt_search {
    const query_t* q;
    int measure;
    int dim;
    std::vector<double> keys;                /* query keywords */
    std::vector<std::vector<obj_t*>> holders; /* per keyword, search order */
    std::vector<obj_t*> cur;                  /* the partial set */
    double best;                              /* least cost found */
    std::vector<obj_t*> best_set;             /* a set of that cost */
    const obj_t* anchor;                      /* measures 5, 6: the fixed closest member */
} opt_search_t;

static int first_missing_key(const opt_search_t& s)
{
    for (size_t k = 0; k < s.keys.size(); k++) {
        bool held = false;
        for (obj_t* o : s.cur)
            held = held || ref_has_key(o, s.keys[k]);
        if (!held)
            return (int)k;
    }
    return -1;
}

/* A lower bound on the cost of every set containing h: its distance to the
 * query (monotone measures) or to the anchor (measures 5, 6). */
static double single_bound(const opt_search_t& s, const obj_t* h)
{
    if (s.anchor != NULL)
        return ref_dist_obj(s.anchor, h, s.dim);
    return ref_dist_obj_loc(h, s.q->loc_v);
}

static void opt_extend(opt_search_t& s)
{
    int k = first_missing_key(s);
    if (k < 0) {
        double c = ref_cost(s.measure, s.cur, s.q);
        if (c < s.best) {
            s.best = c;
            s.best_set = s.cur;
        }
        return;
    }
    for (obj_t* h : s.holders[k]) {
        if (single_bound(s, h) >= s.best)
            break; /* holders are sorted by this bound */
        s.cur.push_back(h);
        if (ref_cost(s.measure, s.cur, s.q) < s.best)
            opt_extend(s);
        s.cur.pop_back();
    }
}

/* Holders of every keyword among the candidates, sorted by single_bound
 * (ties by array order, for a deterministic search). */
static void collect_holders(opt_search_t& s, const std::vector<obj_t*>& cand)
{
    s.holders.assign(s.keys.size(), std::vector<obj_t*>());
    for (size_t k = 0; k < s.keys.size(); k++) {
        for (obj_t* o : cand)
            if (ref_has_key(o, s.keys[k]))
                s.holders[k].push_back(o);
        std::stable_sort(s.holders[k].begin(), s.holders[k].end(),
                         [&s](const obj_t* a, const obj_t* b) {
                             return single_bound(s, a) < single_bound(s, b);
                         });
    }
}

double ref_opt_cost(const data_t* data, const query_t* q, int measure,
                    std::vector<obj_t*>* best_set)
{
    opt_search_t s;
    s.q = q;
    s.measure = measure;
    s.dim = q->loc_v->dim;
    s.keys = ref_query_keys(q);
    s.best = REF_INF;
    s.anchor = NULL;
    std::vector<obj_t*> rel;
    for (int i = 0; i < data->obj_n; i++)
        if (ref_is_relevant(&data->obj_v[i], q))
            rel.push_back(&data->obj_v[i]);

    if (measure != 5 && measure != 6) {
        collect_holders(s, rel);
        opt_extend(s);
    } else {
        std::stable_sort(rel.begin(), rel.end(), [q](const obj_t* a, const obj_t* b) {
            return ref_dist_obj_loc(a, q->loc_v) < ref_dist_obj_loc(b, q->loc_v);
        });
        for (obj_t* e : rel) {
            double de = ref_dist_obj_loc(e, q->loc_v);
            if (de >= s.best)
                break; /* the cost is at least the closest distance */
            std::vector<obj_t*> farther;
            for (obj_t* o : rel)
                if (o != e && ref_dist_obj_loc(o, q->loc_v) >= de)
                    farther.push_back(o);
            s.anchor = e;
            collect_holders(s, farther);
            s.cur.assign(1, e);
            opt_extend(s);
        }
    }
    if (best_set != NULL)
        *best_set = s.best_set;
    return s.best;
}
