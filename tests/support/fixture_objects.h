/* Small hand-made objects, keyword lists and object sets for the record,
 * geometry and keyword-set tests.  Objects made here are counted like
 * loaded ones (their keyword entries add to test_mem) and freed by free_obj. */
#ifndef FIXTURE_OBJECTS_H
#define FIXTURE_OBJECTS_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dataset.h"
#include "k_list.h"
#include "records.h"
#include "test_tree.h"

/* A zeroed keyword list (dummy head) holding keys in order. */
inline k_node_t* make_k_list(const std::vector<double>& keys)
{
    k_node_t* head = (k_node_t*)calloc(1, sizeof(k_node_t));
    k_node_t* tail = head;
    for (double k : keys)
        add_keyword_entry(&test_mem, tail, k);
    return head;
}

inline std::vector<double> keys_of(k_node_t* head)
{
    std::vector<double> v;
    for (k_node_t* k = head->next; k != NULL; k = k->next)
        v.push_back(k->key);
    return v;
}

/* A keyword set whose entries list keys in the given order. */
inline psi_t* make_psi(const std::vector<double>& keys)
{
    psi_t* psi_v = alloc_psi(&test_mem);
    for (size_t i = keys.size(); i-- > 0;)
        add_psi_entry(psi_v, keys[i]);
    return psi_v;
}

/* A 2-d object at (x, y) holding keys in order. */
inline obj_t* make_obj(int id, float x, float y, const std::vector<double>& keys = {})
{
    obj_t* o = (obj_t*)calloc(1, sizeof(obj_t));
    alloc_obj(o, 2);
    o->id = id;
    o->seq = -1; /* in no dataset: a tree it joins numbers it */
    o->MBR[0].min = o->MBR[0].max = x;
    o->MBR[1].min = o->MBR[1].max = y;
    k_node_t* tail = o->k_head;
    for (double k : keys)
        add_keyword_entry(&test_mem, tail, k);
    return o;
}

inline void free_obj(obj_t* o)
{
    free(o->MBR);
    release_k_list(&test_mem, o->k_head);
    free(o);
}

inline loc_t* make_loc(float x, float y)
{
    loc_t* l = alloc_loc(2);
    l->coord[0] = x;
    l->coord[1] = y;
    return l;
}

/* A 2-D rectangle [x0, x1] x [y0, y1]; the caller frees it. */
inline range* make_rect(float x0, float x1, float y0, float y1)
{
    range* r = (range*)malloc(2 * sizeof(range));
    r[0].min = x0;
    r[0].max = x1;
    r[1].min = y0;
    r[1].max = y1;
    return r;
}

/* A query at (x, y) with keys; released with release_query. */
inline query_t* make_query(float x, float y, const std::vector<double>& keys)
{
    query_t* q = alloc_query();
    q->loc_v = make_loc(x, y);
    q->psi_v = make_psi(keys);
    return q;
}

/* The set listing objs in the given order. */
inline obj_set_t* make_obj_set(const std::vector<obj_t*>& objs)
{
    obj_set_t* s = alloc_obj_set(&test_mem);
    for (size_t i = objs.size(); i-- > 0;)
        add_obj_set_entry(objs[i], s);
    return s;
}

/* Everything the writer puts into a temporary file. */
template <typename F>
std::string written_by(F write)
{
    FILE* fp = tmpfile();
    write(fp);
    long n = ftell(fp);
    rewind(fp);
    std::string s((size_t)n, '\0');
    size_t got = fread(&s[0], 1, (size_t)n, fp);
    fclose(fp);
    s.resize(got);
    return s;
}

#endif
