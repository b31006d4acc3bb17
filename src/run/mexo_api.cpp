/*
 * The library calls over the run's pieces.  Each index holds its tree (with
 * the tree's counter), its dataset, its keyword counts, its query counter
 * and its search statistics, and every call that makes records on an index
 * charges them to the index's own counters.  Indexes opened side by side
 * thus count apart, each from zero; an answer's set and a workload count
 * on their index until released.
 */
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alg_rules.h"
#include "alg_table.h"
#include "cost.h"
#include "cpu_time.h"
#include "data_load.h"
#include "error.h"
#include "index.h"
#include "irtree.h"
#include "k_list.h"
#include "keyword_set.h"
#include "measure.h"
#include "mexo_api.h"
#include "query_gen.h"
#include "query_limit.h"
#include "records.h"
#include "search_stat.h"
#include "snapshot_step.h"
#include "tree_file_write.h"
#include "tree_match.h"

#define BYTES_PER_MB 1048576.0f

struct mexo_index {
    mexo_config_t cfg;   /* the dataset's files, dim and obj_n as the run's pieces take them */
    data_t* data;        /* the dataset (for a snapshot, a header over the snapshot's objects) */
    key_freq_t freq;     /* keyword entries per keyword */
    snapshot_run_t snap; /* the snapshot looked at when opened with one */
    bool with_snapshot;  /* opened with snapshot_of */
    bool tree;           /* a tree is built or loaded */
    bool tree_objects;   /* the tree's objects are its own (loaded from a tree file) */
    bool snapshot_due;   /* loaded from the text tree file: the snapshot is to be made again */
    bool droppable;      /* mexo_index_allow_drop was called: a load keeps the lists it rewrites */
    kept_lists_t kept;   /* the dataset's keyword lists the load rewrote, as read */
    index_t index;       /* what the searches read, once the tree is there */
    kw_masks_t masks;    /* the keyword masks of the index's queries, one after the other */
    mem_count_t mem;     /* the query counter: the dataset's keywords, the workloads and the searches' records */
    mem_count_t mem_opened; /* mem once the dataset was read */
    search_stat_t stat;  /* the statistics of the searches answered on it */
};

struct mexo_workload {
    query_t** q;         /* the batch, in order */
    int n;               /* queries */
};

/* The settings every query of the library runs under. */
static query_limits_t run_limits = query_limits_make();

/* The message is in err already. */
static bool failed(mexo_error_t* err, error_code_t code)
{
    err->code = code;
    return false;
}


static bool copy_path(char* to, const char* from, const char* what, mexo_error_t* err)
{
    if (from == NULL || strlen(from) >= MEXO_PATH_LEN)
        return error_set(err, ERR_ARGUMENT, "the %s file must be named by a path of at most %d characters.", what,
                    MEXO_PATH_LEN - 1);
    strcpy(to, from);
    return true;
}

/* The run's configuration record for the dataset of d; obj_n 0 counted. */
static bool dataset_config(const mexo_dataset_t* d, mexo_config_t* cfg, mexo_error_t* err)
{
    memset(cfg, 0, sizeof *cfg);
    if (!copy_path(cfg->loc_file, d->loc_file, "loc", err) || !copy_path(cfg->doc_file, d->doc_file, "doc", err))
        return false;
    if (d->snapshot_of != NULL && !copy_path(cfg->tree_file, d->snapshot_of, "tree", err))
        return false;
    if (d->dim < 1)
        return error_set(err, ERR_ARGUMENT, "dim must be at least 1, not %d.", d->dim);
    if (d->obj_n < 0)
        return error_set(err, ERR_ARGUMENT, "obj_n must be at least 1, not %d.", d->obj_n);
    cfg->dim = d->dim;
    cfg->obj_n = d->obj_n;
    if (cfg->obj_n == 0)
        cfg->obj_n = count_records(cfg->loc_file, err);
    if (cfg->obj_n < 0)
        return false;
    if (cfg->obj_n == 0)
        return error_set(err, ERR_INPUT, "%s: the file holds no record.", cfg->loc_file);
    return true;
}

/* The dataset from the fresh snapshot, else from the text files. */
static bool read_dataset(mexo_index_t* idx, mexo_error_t* err)
{
    if (idx->with_snapshot && !load_data_from_snapshot(&idx->cfg, &idx->snap, &idx->freq, &idx->data, err))
        return false;
    if (idx->data == NULL)
        idx->data = read_data_mexo(&idx->mem, &idx->cfg, &idx->freq, err);
    return idx->data != NULL;
}

mexo_index_t* mexo_index_open(const mexo_dataset_t* d, mexo_error_t* err)
{
    error_clear(err);
    mexo_index_t* idx = new mexo_index_t();
    masks_init(&idx->masks);
    idx->with_snapshot = d->snapshot_of != NULL;
    if (!dataset_config(d, &idx->cfg, err) || !read_dataset(idx, err)) {
        delete idx;
        return NULL;
    }
    idx->mem_opened = idx->mem;
    return idx;
}

/* The tree and the dataset, with their counted records. */
static void release_index(mexo_index_t* idx)
{
    if (idx->with_snapshot && idx->snap.fresh) {
        release_snapshot(&idx->snap.snap, &idx->index.tree);
        free(idx->data);
        return;
    }
    if (idx->tree)
        release_IRTree(&idx->index.tree, idx->tree_objects ? TREE_FREE_OBJECTS : TREE_KEEP_OBJECTS);
    release_data(idx->data);
}

void mexo_index_close(mexo_index_t* idx)
{
    if (idx == NULL)
        return;
    release_index(idx);
    masks_release(&idx->masks);
    delete idx;
}

mexo_index_info_t mexo_index_info(const mexo_index_t* idx)
{
    mexo_index_info_t i = {idx->data->obj_n, (int)idx->freq.pairs.size(), idx->cfg.dim, idx->tree,
                           idx->with_snapshot && idx->snap.fresh};
    return i;
}

static bool no_tree_yet(const mexo_index_t* idx, mexo_error_t* err)
{
    error_clear(err);
    if (idx->tree)
        return error_set(err, ERR_STATE, "the index has a tree already.");
    return true;
}

static bool has_tree(const mexo_index_t* idx, mexo_error_t* err)
{
    error_clear(err);
    if (!idx->tree)
        return error_set(err, ERR_STATE, "the index has no tree yet: build or load it first.");
    return true;
}

/* The tree is there: the searches read it with the dataset and its counts,
 * and the keyword masks have an entry for each of its objects and nodes,
 * their pages touched before any query is timed. */
static void tree_ready(mexo_index_t* idx)
{
    idx->tree = true;
    idx->index.data = idx->data;
    idx->index.freq = &idx->freq;
    masks_serve_tree(&idx->masks, &idx->index.tree);
    masks_populate(&idx->masks);
}

bool mexo_index_build(mexo_index_t* idx, mexo_error_t* err)
{
    if (!no_tree_yet(idx, err))
        return false;
    if (idx->with_snapshot && idx->snap.fresh)
        return error_set(err, ERR_STATE, "the index was opened from a snapshot, which holds its tree: load it.");
    build_IRTree(&idx->mem, &idx->index.tree, idx->data);
    tree_ready(idx);
    return true;
}

bool mexo_index_load(mexo_index_t* idx, const char* tree_file, mexo_error_t* err)
{
    if (!no_tree_yet(idx, err))
        return false;
    if (idx->with_snapshot && idx->snap.fresh) {
        if (!snapshot_tree_step(&idx->mem, &idx->snap, &idx->index.tree, idx->data, err))
            return false;
    } else {
        if (tree_file == NULL)
            return error_set(err, ERR_ARGUMENT, "the tree file must be named.");
        tree_match_files_t files = {tree_file, idx->cfg.loc_file, idx->cfg.doc_file};
        kept_lists_t* kept = idx->droppable ? &idx->kept : NULL;
        if (!read_tree_matching_data(&idx->mem, &idx->index.tree, idx->data, &files, kept, err)) {
            release_IRTree(&idx->index.tree, TREE_FREE_OBJECTS); /* a tree read whole that differs from the dataset */
            restore_kept_lists(idx->data, &idx->kept);
            return false;
        }
        idx->tree_objects = true;
        idx->snapshot_due = idx->with_snapshot;
    }
    tree_ready(idx);
    return true;
}

bool mexo_index_allow_drop(mexo_index_t* idx, mexo_error_t* err)
{
    if (!no_tree_yet(idx, err))
        return false;
    idx->droppable = true;
    return true;
}

bool mexo_index_drop_tree(mexo_index_t* idx, mexo_error_t* err)
{
    if (!has_tree(idx, err))
        return false;
    if (!idx->droppable)
        return error_set(err, ERR_STATE, "the tree cannot be dropped: call mexo_index_allow_drop before making it.");
    if (idx->with_snapshot && idx->snap.fresh)
        return error_set(err, ERR_STATE, "the index was opened from a snapshot, which holds its tree: close it.");
    release_IRTree(&idx->index.tree, idx->tree_objects ? TREE_FREE_OBJECTS : TREE_KEEP_OBJECTS);
    restore_kept_lists(idx->data, &idx->kept);
    idx->index = index_t{};
    idx->tree = idx->tree_objects = idx->snapshot_due = false;
    masks_release(&idx->masks);
    idx->mem = idx->mem_opened;
    idx->stat = search_stat_t{};
    return true;
}

bool mexo_index_save(mexo_index_t* idx, const char* tree_file, mexo_error_t* err)
{
    if (!has_tree(idx, err))
        return false;
    if (tree_file == NULL)
        return error_set(err, ERR_ARGUMENT, "the tree file must be named.");
    return print_and_check_tree(&idx->index.tree, 1, tree_file, err);
}

bool mexo_index_keep_snapshot(mexo_index_t* idx, mexo_error_t* err)
{
    error_clear(err);
    if (!idx->snapshot_due)
        return true;
    idx->snapshot_due = false;
    return make_snapshot(&idx->mem, &idx->cfg, &idx->snap, &idx->index.tree, idx->data, &idx->freq, err);
}

/* ---- The workload ---- */

static workload_rules_t rules_of(const mexo_index_t* idx, const mexo_workload_settings_t* s)
{
    workload_rules_t w = {s->q_key_n, s->q_set_size, s->low, s->high, idx->cfg.dim};
    return w;
}

bool mexo_workload_check(const mexo_index_t* idx, const mexo_workload_settings_t* s, mexo_error_t* err)
{
    error_clear(err);
    workload_rules_t w = rules_of(idx, s);
    if (!workload_settings_allowed(&w, err->message, sizeof err->message) ||
        !workload_fits_dataset(&w, (int)idx->freq.pairs.size(), idx->cfg.doc_file, "", err->message,
                               sizeof err->message))
        return failed(err, ERR_ARGUMENT);
    return true;
}

/* The generator draws from rand(), seeded here as the configuration seeds
 * it: nothing between the configuration and the draw takes a number. */
mexo_workload_t* mexo_workload_draw(mexo_index_t* idx, const mexo_workload_settings_t* s, mexo_error_t* err)
{
    if (!has_tree(idx, err) || !mexo_workload_check(idx, s, err))
        return NULL;
    srand(s->seed);
    range* MBR = get_MBR_node(idx->index.tree.root, idx->index.tree.dim);
    query_t** q =
        gen_query_set_counted(&idx->mem, s->q_set_size, s->q_key_n, MBR, idx->data, &idx->freq, s->low, s->high);
    free(MBR);
    if (q == NULL) {
        error_set(err, ERR_ARGUMENT, "Query generation failed!");
        return NULL;
    }
    mexo_workload_t* w = new mexo_workload_t();
    w->q = q;
    w->n = s->q_set_size;
    return w;
}

void mexo_workload_release(mexo_workload_t* w)
{
    if (w == NULL)
        return;
    for (int i = 0; i < w->n; i++)
        release_query(w->q[i]);
    free(w->q);
    delete w;
}

int mexo_workload_size(const mexo_workload_t* w) { return w->n; }

mexo_query_t mexo_workload_query(const mexo_workload_t* w, int i)
{
    mexo_query_t q;
    for (k_node_t* k = w->q[i]->psi_v->k_head->next; k != NULL; k = k->next)
        q.keywords.push_back((int)k->key);
    loc_t* loc = w->q[i]->loc_v;
    q.loc.assign(loc->coord, loc->coord + loc->dim);
    return q;
}

/* ---- Answering ---- */

/* The algorithm, the measure and the keyword count by the run's rules. */
static bool call_allowed(int alg, int measure, int key_n, mexo_error_t* err)
{
    if (!measure_defined(measure))
        return error_set(err, ERR_ARGUMENT, "Cost measurement undefined: the cost measure must be %d to %d, not %d.",
                    MEASURE_FIRST, MEASURE_LAST, measure);
    if (!alg_call_allowed(alg, measure, key_n, err->message, sizeof err->message))
        return failed(err, ERR_ARGUMENT);
    return true;
}

/* Keywords distinct (that each is held by some object is the answer's
 * check); a location of dim finite coordinates no larger than the dataset's
 * may be, so that squared distances stay finite. */
static bool query_allowed(const mexo_index_t* idx, const mexo_query_t* q, mexo_error_t* err)
{
    if (q->keywords.empty())
        return error_set(err, ERR_ARGUMENT, "a query needs at least one keyword.");
    for (size_t i = 0; i < q->keywords.size(); i++) {
        for (size_t j = 0; j < i; j++)
            if (q->keywords[j] == q->keywords[i])
                return error_set(err, ERR_ARGUMENT, "keyword %d is in the query twice.", q->keywords[i]);
    }
    int dim = idx->cfg.dim;
    if ((int)q->loc.size() != dim)
        return error_set(err, ERR_ARGUMENT, "the query location has %d coordinates, but dim is %d.",
                    (int)q->loc.size(), dim);
    float limit = (float)(sqrt((double)FLT_MAX / dim) / 2);
    for (int j = 0; j < dim; j++)
        if (!std::isfinite(q->loc[j]) || fabsf(q->loc[j]) > limit)
            return error_set(err, ERR_ARGUMENT,
                        "coordinate %d of the query location is %g, beyond %g, where squared distances overflow.",
                        j + 1, (double)q->loc[j], (double)limit);
    return true;
}

/* The query record of q: its keyword list in q's order. */
static query_t* make_query(mem_count_t* mem, const mexo_query_t* q)
{
    query_t* r = alloc_query();
    r->psi_v = alloc_psi(mem);
    for (size_t i = q->keywords.size(); i-- > 0;)
        add_psi_entry(r->psi_v, (double)q->keywords[i]); /* front insertion: the last one first */
    r->loc_v = alloc_loc((int)q->loc.size());
    for (size_t j = 0; j < q->loc.size(); j++)
        r->loc_v->coord[j] = q->loc[j];
    return r;
}

static int stop_of(query_limit_reason r)
{
    return r == QUERY_LIMIT_TIME ? MEXO_STOP_TIME : r == QUERY_LIMIT_MEMORY ? MEXO_STOP_MEMORY : MEXO_STOP_NONE;
}

/* One call of the algorithm, timed from before the limits start to after
 * they end, then scored; every query keyword must be held by some object.
 * A search stopped by a limit prints its line. */
static bool run_query(mexo_index_t* owner, int alg, int measure, query_t* q, mexo_answer_t* a, mexo_error_t* err)
{
    const index_t* idx = &owner->index;
    if (!query_keywords_known(q->psi_v, idx->freq, err))
        return false;
    mexo_config_t cfg;
    memset(&cfg, 0, sizeof cfg);
    cfg.alg_opt = alg;
    cfg.cost_measure = measure;
    cfg.q_key_n = q->psi_v->key_n;
    cfg.prune_opt = 0; /* algorithm 6 runs without pruning */
    int stops = 0;

    struct timespec sta, end;
    GetCurTime(&sta);
    query_limit_reason stop;
    obj_set_t* S = call_alg(&owner->mem, &owner->stat, &cfg, idx, &owner->masks, &run_limits, q, sta, stops, stop, err);
    GetCurTime(&end);
    if (S == NULL && err->code != ERR_NONE)
        return false;

    a->seconds = GetTime(&sta, &end);
    a->stop = stop_of(stop);
    a->set = S;
    a->ids.clear();
    a->cost = S != NULL ? comp_cost(measure, S, q) : 0;
    if (S != NULL)
        for (obj_node_t* o = S->head->next; o != NULL; o = o->next)
            a->ids.push_back(o->obj_v->id);
    a->query_memory_mb = owner->mem.peak / BYTES_PER_MB;
    a->index_memory_mb = idx->tree.mem.peak / BYTES_PER_MB;
    return true;
}

bool mexo_query_answer(mexo_index_t* idx, int alg, int measure, const mexo_query_t* q, mexo_answer_t* a,
                       mexo_error_t* err)
{
    a->set = NULL;
    if (!has_tree(idx, err) || !call_allowed(alg, measure, (int)q->keywords.size(), err) ||
        !query_allowed(idx, q, err))
        return false;
    query_t* r = make_query(&idx->mem, q);
    bool ok = run_query(idx, alg, measure, r, a, err);
    release_query(r);
    return ok;
}

bool mexo_workload_answer(mexo_index_t* idx, int alg, int measure, const mexo_workload_t* w, int i,
                          mexo_answer_t* a, mexo_error_t* err)
{
    a->set = NULL;
    if (!has_tree(idx, err) || !call_allowed(alg, measure, w->q[i]->psi_v->key_n, err))
        return false;
    return run_query(idx, alg, measure, w->q[i], a, err);
}

void mexo_answer_release(mexo_answer_t* a)
{
    if (a->set == NULL)
        return;
    release_obj_set(a->set);
    a->set = NULL;
}

const struct query* mexo_workload_record(const mexo_workload_t* w, int i) { return w->q[i]; }

void mexo_set_limits(double seconds, double memory_mb)
{
    if (seconds > 0)
        query_time_limit_set(&run_limits, seconds);
    if (memory_mb > 0)
        query_memory_cap_set(&run_limits, memory_mb * 1048576.0);
}

void mexo_use_limits(const struct query_limits* limits) { run_limits = *limits; }
