/* Lookup of records by id, whichever way the ids lead it (in record order,
 * dense with gaps or out of order, sparse): every id present gives its
 * record and every other id -1, as a scan of the records says; repeated
 * ids are found with the two records that share one. */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "dataset.h"
#include "id_index.h"

namespace {

/* The record with this id by scanning, or -1. */
int scan_for(const data_t* d, int id)
{
    for (int r = 0; r < d->obj_n; r++)
        if (d->obj_v[r].id == id)
            return r;
    return -1;
}

/* A dataset whose records carry these ids, in objs. */
data_t data_with_ids(const std::vector<int>& ids, std::vector<obj_t>& objs)
{
    objs.assign(ids.size(), obj_t());
    for (size_t r = 0; r < ids.size(); r++)
        objs[r].id = ids[r];
    data_t d = {2, (int)ids.size(), NULL, NULL, NULL, 0, NULL};
    d.obj_v = objs.data();
    return d;
}

struct id_case {
    const char* what;
    std::vector<int> ids;
};

} // namespace

TEST(IdIndex, FindsEveryRecordAndNothingElse)
{
    const id_case cases[] = {
        {"in record order from 1", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"in record order from a negative id", {-3, -2, -1, 0, 1, 2}},
        {"in record order from 1000", {1000, 1001, 1002, 1003}},
        {"one record", {7}},
        {"in order but one gap", {1, 2, 3, 5, 6}},
        {"dense but two swapped", {1, 2, 4, 3, 5, 6}},
        {"dense with gaps", {1000, 1003, 1006, 1009, 1012}},
        {"descending", {5, 4, 3, 2, 1}},
        {"sparse", {1, 1000000, 2000000000, -2000000000, 17}},
        {"no records", {}},
    };
    for (const id_case& c : cases) {
        std::vector<obj_t> objs;
        data_t d = data_with_ids(c.ids, objs);
        id_index_t idx;
        int first = -1, second = -1;
        ASSERT_TRUE(build_id_index(&idx, &d, &first, &second)) << c.what;
        std::vector<int> probes = {INT_MIN, INT_MAX, 0, -1};
        for (int id : c.ids)
            for (int near = -2; near <= 2; near++)
                if ((near >= 0 || id > INT_MIN + 2) && (near <= 0 || id < INT_MAX - 2))
                    probes.push_back(id + near);
        for (int id : probes)
            EXPECT_EQ(find_id(&idx, id), scan_for(&d, id)) << c.what << ": id " << id;
        release_id_index(&idx);
    }
}

TEST(IdIndex, FindsRepeatedIds)
{
    const id_case cases[] = {
        {"dense", {1, 2, 3, 2, 5}},
        {"all one id", {4, 4}},
        {"sparse", {1, 2000000000, 9, 2000000000}},
    };
    for (const id_case& c : cases) {
        std::vector<obj_t> objs;
        data_t d = data_with_ids(c.ids, objs);
        id_index_t idx;
        int first = -1, second = -1;
        EXPECT_FALSE(build_id_index(&idx, &d, &first, &second)) << c.what;
        ASSERT_TRUE(first >= 0 && first < second && second < d.obj_n) << c.what;
        EXPECT_EQ(c.ids[(size_t)first], c.ids[(size_t)second]) << c.what;
        release_id_index(&idx);
    }
}
