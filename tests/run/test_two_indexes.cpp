/* Two indexes over different datasets live in one process: gazetteer places
 * in degrees (two dimensions) and a unit-cube grid of three dimensions with
 * many shared locations.  Queries alternate between them, every algorithm
 * of the table answers under the measures it accepts, and each answer is
 * checked against the brute-force optimum of its own dataset; a tree loaded
 * back from a saved file answers beside them.  Each index's release gives
 * the counters back exactly what its build or load charged. */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "alg_table.h"
#include "core_tmpdir.h"
#include "gazetteer_data.h"
#include "index.h"
#include "irtree.h"
#include "key_freq.h"
#include "query_ctx.h"
#include "records.h"
#include "reference.h"
#include "tree_file_read.h"
#include "tree_file_write.h"
#include "test_tree.h"

namespace {

/* One index: its dataset, keyword counts and tree, its own query counter
 * and search statistics, and what its tree step charged to the counters. */
struct held_index {
    index_t idx;
    data_t* data;
    key_freq_t freq;
    mem_count_t mem;     /* its query counter: its own dataset's keywords, a loaded tree's lists, its searches */
    search_stat_t stat;  /* the statistics of its searches */
    double tree_charge;  /* what the build or load charged to the tree's own counter */
    double query_charge; /* what it charged to the query counter (a loaded tree's keyword lists) */
};

void open_index(held_index* h, data_t* data)
{
    h->data = data;
    count_key_freq(data, &h->freq);
    h->idx = index_t{};
    h->idx.data = data;
    h->idx.freq = &h->freq;
}

/* The counters' growth over f, in h's charges: the tree starts its counter
 * from zero. */
template <typename F> void charged(held_index* h, F f)
{
    double before = h->mem.v;
    f();
    h->tree_charge = h->idx.tree.mem.v;
    h->query_charge = h->mem.v - before;
}

/* h's release takes its tree counter back to zero, its peak kept, and its
 * query counter lower by exactly its charge; the indexes still held keep
 * both their counters as they were. */
void expect_release_gives_back(held_index* h, int obj_tag, const char* name,
                               std::initializer_list<const held_index*> held)
{
    std::vector<mem_count_t> held_before, held_query;
    for (const held_index* o : held) {
        held_before.push_back(o->idx.tree.mem);
        held_query.push_back(o->mem);
    }
    double before = h->mem.v, tree_peak = h->idx.tree.mem.peak;
    release_IRTree(&h->idx.tree, obj_tag);
    EXPECT_EQ(h->idx.tree.mem.v, 0) << name << ": the tree counter after release";
    EXPECT_EQ(h->idx.tree.mem.peak, tree_peak) << name << ": the release keeps the tree's peak";
    EXPECT_GE(tree_peak, h->tree_charge) << name;
    EXPECT_EQ(h->mem.v, before - h->query_charge) << name << ": the query counter after release";
    EXPECT_EQ(h->idx.tree.root, nullptr) << name;
    size_t i = 0;
    for (const held_index* o : held) {
        EXPECT_EQ(o->idx.tree.mem.v, held_before[i].v) << name << ": another index's tree counter";
        EXPECT_EQ(o->idx.tree.mem.peak, held_before[i].peak) << name << ": another index's tree peak";
        EXPECT_EQ(o->mem.v, held_query[i].v) << name << ": another index's query counter";
        EXPECT_EQ(o->mem.peak, held_query[i].peak) << name << ": another index's query peak";
        i++;
    }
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

/* Every algorithm under every measure it accepts on q over h: an answer
 * that covers q with distinct objects, at the optimum where the table
 * claims exactness and never below it; the query-time counter is where it
 * was once the answer is released.  Returns the answers checked. */
int check_all(held_index* h, query_t* q, const std::string& where)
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
            double before = h->mem.v;
            query_ctx_t ctx = query_ctx_make(&h->idx, q, (measure_t)m, &h->mem, &h->stat);
            obj_set_t* S = a->run(&ctx);
            if (ctx.err.code != ERR_NONE) {
                /* The critical-keyword walk gives up on distinct objects
                 * with one location and one keyword list, which places have. */
                EXPECT_EQ(std::string(ctx.err.message), "Inconsistency in find_critical_keyword.") << at;
                EXPECT_EQ(S, nullptr) << at;
                EXPECT_EQ(h->mem.v, before) << at << ": a search stopped by an error leaves nothing counted";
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
            EXPECT_EQ(h->mem.v, before) << at << ": the answer's release gives back the query's records";
            checked++;
        }
    }
    return checked;
}

struct TwoIndexes : TmpDirTest {};

TEST_F(TwoIndexes, AnswerSideBySideAndGiveBackWhatTheyCharged)
{
    held_index places{}, grid{}, loaded{};
    open_index(&places, ref_gazetteer_data(&places.mem, 7, 260, false));
    ref_gen_t gen = ref_gen_default();
    gen.obj_n = 180;
    gen.dim = 3;
    gen.grid = 5;
    gen.step = 0.25f; /* coordinates in [0, 1.25), many objects per location */
    gen.vocab = 10;
    gen.max_keys = 4;
    open_index(&grid, ref_random_data(&grid.mem, 21, gen));
    EXPECT_GT(places.mem.v, 0) << "the places' keyword entries";
    EXPECT_GT(grid.mem.v, 0) << "the grid's keyword entries";

    const mem_count_t places_open = places.mem, grid_open = grid.mem;
    charged(&places, [&] { build_IRTree(&places.mem, &places.idx.tree, places.data); });
    EXPECT_EQ(grid.mem.v, grid_open.v) << "the places' build leaves the grid's counter alone";
    charged(&grid, [&] { build_IRTree(&grid.mem, &grid.idx.tree, grid.data); });
    EXPECT_EQ(places.mem.v, places_open.v) << "a build gives back its temporary keyword lists";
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
    charged(&loaded,
            [&] { ASSERT_TRUE(read_tree(&loaded.mem, &loaded.idx.tree, "places_tree.txt", &rounded, &err)) << err.message; });
    EXPECT_EQ(places.mem.v, places_open.v) << "the loaded index counts its objects' lists itself";
    EXPECT_FALSE(rounded);
    EXPECT_EQ(loaded.idx.tree.obj_n, 260);
    EXPECT_GT(loaded.tree_charge, 0);
    EXPECT_GT(loaded.query_charge, 0) << "its objects' keyword lists are counted";

    workload wp, wg;
    for (unsigned s = 0; s < 4; s++) {
        wp.q.push_back(ref_gazetteer_query(100 + s, places.data, 2 + (int)s % 3));
        wg.q.push_back(ref_random_query(200 + s, grid.data, gen, 2 + (int)(s + 1) % 3));
    }
    const mem_count_t loaded_read = loaded.mem;
    int checked = 0;
    for (size_t i = 0; i < wp.q.size(); i++) {
        std::string n = std::to_string(i + 1);
        checked += check_all(&places, wp.q[i], "places, query " + n);
        checked += check_all(&grid, wg.q[i], "grid, query " + n);
        checked += check_all(&loaded, wp.q[i], "loaded places, query " + n);
        EXPECT_EQ(places.mem.v, places_open.v) << "query " << n;
        EXPECT_EQ(grid.mem.v, grid_open.v) << "query " << n;
        EXPECT_EQ(loaded.mem.v, loaded_read.v) << "query " << n;
    }
    EXPECT_GT(checked, 3 * 4 * 12 * 4);
    /* Each index's searches count into its own statistics. */
    for (const held_index* h : {&places, &grid, &loaded}) {
        EXPECT_GT(h->stat.n_k, 0);
        EXPECT_GT(h->stat.achi_sum, 0);
        EXPECT_GT(h->mem.peak, h->mem.v) << "its searches raised its own peak";
    }

    expect_release_gives_back(&grid, TREE_KEEP_OBJECTS, "grid", {&places, &loaded});
    checked = 0;
    for (size_t i = 0; i < wp.q.size(); i++)
        checked += check_all(&places, wp.q[i], "places after the grid's release, query " + std::to_string(i + 1));
    EXPECT_GT(checked, 0);
    expect_release_gives_back(&loaded, TREE_FREE_OBJECTS, "loaded places", {&places});
    expect_release_gives_back(&places, TREE_KEEP_OBJECTS, "places", {});
    EXPECT_EQ(loaded.mem.v, 0);
    release_data(grid.data);
    release_data(places.data);
    EXPECT_EQ(places.mem.v, 0);
    EXPECT_EQ(grid.mem.v, 0);
}

} // namespace
