/* Two indexes over different datasets live in one process: gazetteer places
 * in degrees (two dimensions) and a unit-cube grid of three dimensions with
 * many shared locations.  Queries alternate between them, every algorithm
 * of the table answers under the measures it accepts, and each answer is
 * checked against the brute-force optimum of its own dataset; both trees
 * loaded back from saved files answer beside them.  Once one built and one
 * loaded index are released, the other two still answer: a loaded tree's
 * blocks are its own.  Each index's release gives the counters back exactly
 * what its build or load charged.  Searches with keyword-mask records of
 * their own, interleaved on one index and on two (the built and the loaded
 * tree number the same objects differently), and one record serving two
 * trees in turn, answer as the optimum says. */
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
    kw_masks_t masks;    /* the keyword masks of its searches, kept from query to query */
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
    masks_release(&h->masks);
    release_IRTree(&h->idx.tree, obj_tag);
    EXPECT_EQ(h->idx.tree.mem.v, 0) << name << ": the tree counter after release";
    EXPECT_EQ(h->idx.tree.mem.peak, tree_peak) << name << ": the release keeps the tree's peak";
    EXPECT_GE(tree_peak, h->tree_charge) << name;
    EXPECT_EQ(h->mem.v, before - h->query_charge) << name << ": the query counter after release";
    EXPECT_EQ(h->idx.tree.root, nullptr) << name;
    EXPECT_EQ(h->idx.tree.blocks.maps, nullptr) << name;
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

/* Every algorithm under every measure it accepts on q over h, with the
 * mask record masks (h's own unless given): an answer that covers q with
 * distinct objects, at the optimum where the table claims exactness and
 * never below it; the query-time counter is where it was once the answer
 * is released.  Returns the answers checked. */
int check_all(held_index* h, query_t* q, const std::string& where, kw_masks_t* masks = NULL)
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
            ctx.masks = masks != NULL ? masks : &h->masks;
            obj_set_t* S = alg_run(a, &ctx);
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

    /* Both trees saved and read back: two more indexes over the same
     * datasets, whose leaves hold objects of their own. */
    auto load_back = [](held_index* from, held_index* into, const char* file) {
        mexo_error_t err;
        ASSERT_TRUE(print_and_check_tree(&from->idx.tree, 1, file, &err)) << err.message;
        open_index(into, from->data);
        const mem_count_t from_before = from->mem;
        charged(into, [&] { ASSERT_TRUE(read_tree(&into->mem, &into->idx.tree, file, NULL, &err)) << err.message; });
        EXPECT_EQ(from->mem.v, from_before.v) << file << ": the loaded index counts its objects' lists itself";
        EXPECT_EQ(into->idx.tree.obj_n, from->idx.tree.obj_n) << file;
        EXPECT_GT(into->tree_charge, 0) << file;
        EXPECT_GT(into->query_charge, 0) << file << ": its objects' keyword lists are counted";
        EXPECT_NE(into->idx.tree.blocks.maps, nullptr) << file;
    };
    held_index grid_loaded{};
    load_back(&places, &loaded, "places_tree.txt");
    load_back(&grid, &grid_loaded, "grid_tree.txt");

    workload wp, wg;
    for (unsigned s = 0; s < 4; s++) {
        wp.q.push_back(ref_gazetteer_query(100 + s, places.data, 2 + (int)s % 3));
        wg.q.push_back(ref_random_query(200 + s, grid.data, gen, 2 + (int)(s + 1) % 3));
    }
    const mem_count_t loaded_read = loaded.mem, grid_loaded_read = grid_loaded.mem;
    int checked = 0, staying = 0; /* staying: the answers of the two indexes kept below */
    for (size_t i = 0; i < wp.q.size(); i++) {
        std::string n = std::to_string(i + 1);
        staying += check_all(&places, wp.q[i], "places, query " + n);
        checked += check_all(&grid, wg.q[i], "grid, query " + n);
        checked += check_all(&loaded, wp.q[i], "loaded places, query " + n);
        staying += check_all(&grid_loaded, wg.q[i], "loaded grid, query " + n);
        EXPECT_EQ(places.mem.v, places_open.v) << "query " << n;
        EXPECT_EQ(grid.mem.v, grid_open.v) << "query " << n;
        EXPECT_EQ(loaded.mem.v, loaded_read.v) << "query " << n;
        EXPECT_EQ(grid_loaded.mem.v, grid_loaded_read.v) << "query " << n;
    }
    EXPECT_GT(checked + staying, 4 * 4 * 12 * 4);
    /* Each index's searches count into its own statistics and raise its own peak. */
    for (const held_index* h : {&places, &grid, &loaded, &grid_loaded}) {
        EXPECT_GT(h->stat.n_k, 0);
        EXPECT_GT(h->stat.achi_sum, 0);
        EXPECT_GT(h->mem.peak, h->mem.v);
    }

    /* The first tree loaded goes first, so that the mappings of the one
     * loaded after it must be its own. */
    expect_release_gives_back(&loaded, TREE_FREE_OBJECTS, "loaded places", {&places, &grid, &grid_loaded});
    expect_release_gives_back(&grid, TREE_KEEP_OBJECTS, "grid", {&places, &grid_loaded});
    int kept = 0;
    for (size_t i = 0; i < wp.q.size(); i++) {
        std::string n = std::to_string(i + 1);
        kept += check_all(&places, wp.q[i], "places after two releases, query " + n);
        kept += check_all(&grid_loaded, wg.q[i], "loaded grid after two releases, query " + n);
    }
    EXPECT_EQ(kept, staying) << "each query still answered by every algorithm that answered it before";
    expect_release_gives_back(&grid_loaded, TREE_FREE_OBJECTS, "loaded grid", {&places});
    expect_release_gives_back(&places, TREE_KEEP_OBJECTS, "places", {});
    EXPECT_EQ(loaded.mem.v, 0);
    EXPECT_EQ(grid_loaded.mem.v, 0);
    release_data(grid.data);
    release_data(places.data);
    EXPECT_EQ(places.mem.v, 0);
    EXPECT_EQ(grid.mem.v, 0);
}

/* Contexts with mask records of their own, one query of each in turn: two
 * on the built tree, and one on the built and one on the loaded tree with
 * the same keyword lists, where object number k is another place in each
 * tree; then one record lent to both trees in turn. */
TEST_F(TwoIndexes, InterleavedContextsShareNoKeywordMasks)
{
    held_index built{}, loaded{};
    open_index(&built, ref_gazetteer_data(&built.mem, 11, 300, true));
    charged(&built, [&] { build_IRTree(&built.mem, &built.idx.tree, built.data); });
    mexo_error_t err;
    ASSERT_TRUE(print_and_check_tree(&built.idx.tree, 1, "built_tree.txt", &err)) << err.message;
    open_index(&loaded, built.data);
    charged(&loaded,
            [&] { ASSERT_TRUE(read_tree(&loaded.mem, &loaded.idx.tree, "built_tree.txt", NULL, &err)) << err.message; });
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
        checked += check_all(&built, w.q[i], "first context on the built tree" + n);
        checked += check_all(&built, w.q[j], "second context on the built tree" + n, &other);
        checked += check_all(&loaded, w.q[i], "context on the loaded tree" + n);
        checked += check_all(&built, w.q[i], "first context again" + n);
    }
    for (size_t i = 0; i < w.q.size(); i++) {
        std::string n = ", query " + std::to_string(i + 1);
        checked += check_all(&loaded, w.q[i], "one record, the loaded tree" + n, &other);
        checked += check_all(&built, w.q[i], "one record, the built tree" + n, &other);
    }
    EXPECT_GT(checked, 6 * 4 * 12 * 4);
    masks_release(&other);
    expect_release_gives_back(&loaded, TREE_FREE_OBJECTS, "loaded", {&built});
    expect_release_gives_back(&built, TREE_KEEP_OBJECTS, "built", {});
    release_data(built.data);
}

} // namespace
