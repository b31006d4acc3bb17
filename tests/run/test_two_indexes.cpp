/* Two indexes over different datasets live in one process: gazetteer places
 * in degrees (two dimensions) and a unit-cube grid of three dimensions with
 * many shared locations.  Queries alternate between them, every algorithm
 * of the table answers under the measures it accepts, and each answer is
 * checked against the brute-force optimum of its own dataset; a tree loaded
 * back from a saved file answers beside them.  Each index's release gives
 * the counters back exactly what its build or load charged.  Searches with
 * keyword-mask records of their own, interleaved on one index and on two
 * (the built and the loaded tree number the same objects differently),
 * and one record serving two trees in turn, answer as the optimum says. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alg_table.h"
#include "core_tmpdir.h"
#include "gazetteer_data.h"
#include "globals.h"
#include "index.h"
#include "irtree.h"
#include "key_freq.h"
#include "query_ctx.h"
#include "records.h"
#include "reference.h"
#include "tree_file_read.h"
#include "tree_file_write.h"

namespace {

/* One index: its dataset, keyword counts and tree, and what its tree step
 * charged to the counters. */
struct held_index {
    index_t idx;
    data_t* data;
    key_freq_t freq;
    double tree_charge; /* tree_memory_v added by the build or load */
    double query_charge; /* memory_v added by it (a loaded tree's keyword lists) */
    kw_masks_t masks;   /* the keyword masks of its searches, kept from query to query */
};

void open_index(held_index* h, data_t* data)
{
    h->data = data;
    count_key_freq(data, &h->freq);
    h->idx = index_t{};
    h->idx.data = data;
    h->idx.freq = &h->freq;
    masks_init(&h->masks);
}

/* The counters' growth over f, in h's charges. */
template <typename F> void charged(held_index* h, F f)
{
    double tree_before = stat_v.tree_memory_v, before = stat_v.memory_v;
    f();
    h->tree_charge = stat_v.tree_memory_v - tree_before;
    h->query_charge = stat_v.memory_v - before;
}

/* The counters stand at tree and mem before h's release; afterwards they
 * stand lower by exactly h's charges. */
void expect_release_gives_back(held_index* h, int obj_tag, const char* name)
{
    double tree_before = stat_v.tree_memory_v, before = stat_v.memory_v;
    masks_release(&h->masks);
    release_IRTree(&h->idx.tree, obj_tag);
    EXPECT_EQ(stat_v.tree_memory_v, tree_before - h->tree_charge) << name << ": the tree counter after release";
    EXPECT_EQ(stat_v.memory_v, before - h->query_charge) << name << ": the query counter after release";
    EXPECT_EQ(h->idx.tree.root, nullptr) << name;
}

/* The queries of a dataset: the gazetteer's searches, or random ones on the grid. */
struct workload {
    std::vector<query_t*> q;
    ~workload()
    {
        for (query_t* x : q)
            ref_release_query(x);
    }
};

/* Every algorithm under every measure it accepts on q over h, with the
 * mask record masks: an answer that covers q with distinct objects, at the
 * optimum where the table claims exactness and never below it; the
 * query-time counter is where it was once the answer is released.  Returns
 * the answers checked. */
int check_all(const held_index* h, kw_masks_t* masks, query_t* q, const std::string& where)
{
    int checked = 0;
    for (int pos = 0; pos < alg_table_size(); pos++) {
        const alg_entry_t* a = alg_table_entry(pos);
        if (a->max_q_key_n > 0 && q->psi_v->key_n > a->max_q_key_n)
            continue;
        for (int m = MEASURE_FIRST; m <= MEASURE_LAST; m++) {
            if (!measure_in(a->accepts, m))
                continue;
            std::string at = where + ", " + a->label + ", measure " + std::to_string(m);
            double before = stat_v.memory_v;
            query_ctx_t ctx = query_ctx_make(&h->idx, q, (measure_t)m);
            ctx.masks = masks;
            obj_set_t* S = alg_run(a, &ctx);
            if (ctx.err.code != ERR_NONE) {
                /* The critical-keyword walk gives up on distinct objects
                 * with one location and one keyword list, which places have. */
                EXPECT_EQ(std::string(ctx.err.message), "Inconsistency in find_critical_keyword.") << at;
                EXPECT_EQ(S, nullptr) << at;
                EXPECT_EQ(stat_v.memory_v, before) << at << ": a search stopped by an error leaves nothing counted";
                continue;
            }
            double opt = ref_opt_cost(h->data, q, m);
            EXPECT_NE(S, nullptr) << at << ": every query keyword has a holder";
            if (S == NULL)
                continue;
            std::vector<obj_t*> got = ref_set_of(S);
            double cost = ref_cost(m, got, q);
            EXPECT_TRUE(ref_is_answer(got, q)) << at;
            if (measure_in(a->exact, m))
                EXPECT_TRUE(ref_cost_eq(cost, opt)) << at << ": cost " << cost << ", optimum " << opt;
            else
                EXPECT_TRUE(cost > opt || ref_cost_eq(cost, opt)) << at << ": cost " << cost << " below " << opt;
            release_obj_set(S);
            EXPECT_EQ(stat_v.memory_v, before) << at << ": the answer's release gives back the query's records";
            checked++;
        }
    }
    return checked;
}

struct TwoIndexes : TmpDirTest {};

TEST_F(TwoIndexes, AnswerSideBySideAndGiveBackWhatTheyCharged)
{
    stat_v = mexo_stat_t{};
    held_index places, grid, loaded;
    open_index(&places, ref_gazetteer_data(7, 260, false));
    ref_gen_t gen = ref_gen_default();
    gen.obj_n = 180;
    gen.dim = 3;
    gen.grid = 5;
    gen.step = 0.25f; /* coordinates in [0, 1.25), many objects per location */
    gen.vocab = 10;
    gen.max_keys = 4;
    open_index(&grid, ref_random_data(21, gen));

    double tree_start = stat_v.tree_memory_v, start = stat_v.memory_v;
    charged(&places, [&] { build_IRTree(&places.idx.tree, places.data); });
    charged(&grid, [&] { build_IRTree(&grid.idx.tree, grid.data); });
    ASSERT_GT(places.tree_charge, 0);
    ASSERT_GT(grid.tree_charge, 0);
    EXPECT_EQ(places.idx.tree.dim, 2);
    EXPECT_EQ(grid.idx.tree.dim, 3);
    EXPECT_EQ(places.idx.tree.obj_n, 260);
    EXPECT_EQ(grid.idx.tree.obj_n, 180);

    /* The places' tree saved and read back: a third index over the same
     * dataset, whose leaves hold objects of their own. */
    mexo_error_t err;
    ASSERT_TRUE(print_and_check_tree(&places.idx.tree, 1, "places_tree.txt", &err)) << err.message;
    open_index(&loaded, places.data);
    bool rounded = true;
    charged(&loaded, [&] { ASSERT_TRUE(read_tree(&loaded.idx.tree, "places_tree.txt", &rounded, &err)) << err.message; });
    EXPECT_FALSE(rounded);
    EXPECT_EQ(loaded.idx.tree.obj_n, 260);
    EXPECT_GT(loaded.tree_charge, 0);
    EXPECT_GT(loaded.query_charge, 0) << "its objects' keyword lists are counted";

    workload wp, wg;
    for (unsigned s = 0; s < 4; s++) {
        wp.q.push_back(ref_gazetteer_query(100 + s, places.data, 2 + (int)s % 3));
        wg.q.push_back(ref_random_query(200 + s, grid.data, gen, 2 + (int)(s + 1) % 3));
    }
    int checked = 0;
    for (size_t i = 0; i < wp.q.size(); i++) {
        std::string n = std::to_string(i + 1);
        checked += check_all(&places, &places.masks, wp.q[i], "places, query " + n);
        checked += check_all(&grid, &grid.masks, wg.q[i], "grid, query " + n);
        checked += check_all(&loaded, &loaded.masks, wp.q[i], "loaded places, query " + n);
    }
    EXPECT_GT(checked, 3 * 4 * 12 * 4);

    expect_release_gives_back(&grid, TREE_KEEP_OBJECTS, "grid");
    checked = 0;
    for (size_t i = 0; i < wp.q.size(); i++)
        checked += check_all(&places, &places.masks, wp.q[i], "places after the grid's release, query " + std::to_string(i + 1));
    EXPECT_GT(checked, 0);
    expect_release_gives_back(&loaded, TREE_FREE_OBJECTS, "loaded places");
    expect_release_gives_back(&places, TREE_KEEP_OBJECTS, "places");
    EXPECT_EQ(stat_v.tree_memory_v, tree_start);
    EXPECT_EQ(stat_v.memory_v, start);
    release_data(grid.data);
    release_data(places.data);
}

/* Contexts with mask records of their own, one query of each in turn: two
 * on the built tree, and one on the built and one on the loaded tree with
 * the same keyword lists, where object number k is another place in each
 * tree; then one record lent to both trees in turn. */
TEST_F(TwoIndexes, InterleavedContextsShareNoKeywordMasks)
{
    stat_v = mexo_stat_t{};
    held_index built, loaded;
    open_index(&built, ref_gazetteer_data(11, 300, true));
    charged(&built, [&] { build_IRTree(&built.idx.tree, built.data); });
    mexo_error_t err;
    ASSERT_TRUE(print_and_check_tree(&built.idx.tree, 1, "built_tree.txt", &err)) << err.message;
    open_index(&loaded, built.data);
    bool rounded = true;
    charged(&loaded, [&] { ASSERT_TRUE(read_tree(&loaded.idx.tree, "built_tree.txt", &rounded, &err)) << err.message; });
    int differ = 0;
    for (int i = 0; i < built.data->obj_n; i++)
        differ += built.data->obj_v[i].seq != i;
    EXPECT_EQ(differ, 0) << "a dataset numbers its objects by position";

    workload w;
    for (unsigned s = 0; s < 4; s++)
        w.q.push_back(ref_gazetteer_query(300 + s, built.data, 2 + (int)s % 3));
    kw_masks_t other;
    masks_init(&other);
    int checked = 0;
    for (size_t i = 0; i < w.q.size(); i++) {
        std::string n = ", query " + std::to_string(i + 1);
        size_t j = (i + 1) % w.q.size();
        checked += check_all(&built, &built.masks, w.q[i], "first context on the built tree" + n);
        checked += check_all(&built, &other, w.q[j], "second context on the built tree" + n);
        checked += check_all(&loaded, &loaded.masks, w.q[i], "context on the loaded tree" + n);
        checked += check_all(&built, &built.masks, w.q[i], "first context again" + n);
    }
    for (size_t i = 0; i < w.q.size(); i++) {
        std::string n = ", query " + std::to_string(i + 1);
        checked += check_all(&loaded, &other, w.q[i], "one record, the loaded tree" + n);
        checked += check_all(&built, &other, w.q[i], "one record, the built tree" + n);
    }
    EXPECT_GT(checked, 6 * 4 * 12 * 4);
    masks_release(&other);
    expect_release_gives_back(&loaded, TREE_FREE_OBJECTS, "loaded");
    expect_release_gives_back(&built, TREE_KEEP_OBJECTS, "built");
    release_data(built.data);
}

} // namespace
