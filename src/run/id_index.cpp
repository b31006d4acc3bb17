/*
 * Object lookup by id: arithmetic when the ids number the records in
 * order, a table indexed by id when they are dense, the records sorted by
 * id otherwise.  Building finds repeated ids.
 */
#include <algorithm>
#include <cstdlib>

#include "alloc.h"
#include "id_index.h"

static const long long DENSE_FACTOR = 4; /* table entries allowed per object */
static const long long DENSE_SLACK = 64; /* and a few more for tiny datasets */

// Scanning in record order means a slot already taken holds an earlier position, so first <
// second. A repeat leaves the part-filled table allocated, for release_id_index to free.
static bool build_table(id_index_t* idx, int* first, int* second)
{
    const data_t* d = idx->data_v;
    idx->slot = (int*)alloc_zeroed((size_t)idx->slot_n, sizeof(int));
    // Zero is a valid record position, so an id held by no record needs -1.
    std::fill(idx->slot, idx->slot + idx->slot_n, -1);
    for (int i = 0; i < d->obj_n; i++) {
        int& s = idx->slot[d->obj_v[i].id - idx->min_id];
        if (s >= 0) {
            *first = s;
            *second = i;
            return false;
        }
        s = i;
    }
    return true;
}

static bool build_sorted(id_index_t* idx, int* first, int* second)
{
    const data_t* d = idx->data_v;
    idx->sorted = (int*)alloc_zeroed((size_t)d->obj_n, sizeof(int));
    for (int i = 0; i < d->obj_n; i++)
        idx->sorted[i] = i;
    // Ties go by position, which puts equal ids side by side with the earlier record first; the
    // scan below relies on both.
    std::sort(idx->sorted, idx->sorted + d->obj_n, [d](int a, int b) {
        return d->obj_v[a].id != d->obj_v[b].id ? d->obj_v[a].id < d->obj_v[b].id : a < b;
    });
    for (int k = 1; k < d->obj_n; k++)
        if (d->obj_v[idx->sorted[k]].id == d->obj_v[idx->sorted[k - 1]].id) {
            *first = idx->sorted[k - 1];
            *second = idx->sorted[k];
            return false;
        }
    return true;
}

bool build_id_index(id_index_t* idx, const data_t* data_v, int* first, int* second)
{
    idx->data_v = data_v;
    idx->slot = NULL;
    idx->sorted = NULL;
    // With no objects these values stay, giving slot_n 0 and in_order true, so nothing is
    // allocated.
    long long lo = 0, hi = -1;
    for (int i = 0; i < data_v->obj_n; i++) {
        // Widened so that hi - lo + 1 cannot overflow when ids span the whole int range.
        long long id = data_v->obj_v[i].id;
        if (i == 0 || id < lo)
            lo = id;
        if (i == 0 || id > hi)
            hi = id;
    }
    idx->min_id = lo;
    idx->slot_n = hi - lo + 1;
    idx->in_order = true;
    for (int i = 0; idx->in_order && i < data_v->obj_n; i++)
        idx->in_order = data_v->obj_v[i].id == lo + i;
    if (idx->in_order)
        return true; /* distinct by their order */
    // With 3 objects the limit is 4 * 3 + 64 = 76: ids 5, 9, 7 span 5 and get a table, ids 5, 300,
    // 7 span 296 and are sorted.
    if (idx->slot_n <= DENSE_FACTOR * data_v->obj_n + DENSE_SLACK)
        return build_table(idx, first, second);
    return build_sorted(idx, first, second);
}

// Needs an index that is not in_order, as find_id ensures; otherwise slot and sorted are both
// null.
int find_id_listed(const id_index_t* idx, int id)
{
    if (idx->slot != NULL) {
        long long k = id - idx->min_id;
        return k >= 0 && k < idx->slot_n ? idx->slot[k] : -1;
    }
    const data_t* d = idx->data_v;
    int* at = std::lower_bound(idx->sorted, idx->sorted + d->obj_n, id,
                               [d](int rec, int key) { return d->obj_v[rec].id < key; });
    // The search gives the first id not below the key, possibly the end, so the bound is tested
    // before *at is read.
    return at < idx->sorted + d->obj_n && d->obj_v[*at].id == id ? *at : -1;
}

void release_id_index(id_index_t* idx)
{
    free(idx->slot);
    free(idx->sorted);
    idx->slot = NULL;
    idx->sorted = NULL;
}
