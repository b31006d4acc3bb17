/*
 * The run as a library: an index opened on a dataset, its tree built or
 * loaded and saved, the workload a run draws, and one query answered by an
 * algorithm under a cost measure.  mexo's driver and the Python module are
 * its clients.  Every failure comes back as an error record (error.h):
 * ERR_INPUT for a file, ERR_WRITE for an output, ERR_ARGUMENT and
 * ERR_KEYWORD for a call's arguments, ERR_STATE for a call out of turn,
 * each with the message the command line prints.  The calls print the
 * run's progress lines on standard output.  Indexes may be open side by
 * side, each with its own tree, dataset and counters.
 */
#ifndef MEXO_API_H
#define MEXO_API_H

#include <vector>

#include "error.h"

typedef struct mexo_index mexo_index_t; /* opaque: the dataset, its keyword counts and the tree */
typedef struct mexo_workload mexo_workload_t; /* opaque: a drawn query batch */

/* What an index is opened on. */
typedef struct mexo_dataset {
    const char* loc_file; /* location file */
    const char* doc_file; /* keyword file, the same records in the same order */
    int dim;              /* coordinates per location */
    int obj_n;            /* records to read; 0: every record of the location file */
    const char* snapshot_of; /* tree file whose snapshot (".snap") may stand for the dataset and the tree;
                                null: none */
} mexo_dataset_t;

/* The index's sizes, as the run prints them after the dataset load. */
typedef struct mexo_index_info {
    int obj_n;  /* objects of the dataset */
    int key_n;  /* distinct keywords */
    int dim;    /* coordinates per location */
    bool tree;  /* a tree is built or loaded */
    bool from_snapshot; /* opened with a fresh snapshot, which holds the dataset and the tree */
} mexo_index_info_t;

/* Reads the dataset and counts its keywords (from a fresh snapshot when
 * snapshot_of names one); null with err filled on failure. */
mexo_index_t* mexo_index_open(const mexo_dataset_t* d, mexo_error_t* err);
/* Releases the index and its tree; its workloads and answers are to be
 * released first. */
void mexo_index_close(mexo_index_t* idx);
mexo_index_info_t mexo_index_info(const mexo_index_t* idx);

/* Builds the tree by inserting every object. */
bool mexo_index_build(mexo_index_t* idx, mexo_error_t* err);
/* Loads the tree from tree_file (from the fresh snapshot the index was
 * opened with, if any); a tree that does not hold the dataset is refused. */
bool mexo_index_load(mexo_index_t* idx, const char* tree_file, mexo_error_t* err);
/* Lets the tree be dropped (mexo_index_drop_tree): from now on a load
 * keeps each keyword list it rewrites in the dataset's records (8 bytes an
 * entry and 16 a list, held until the drop or the close).  Called before
 * the tree is built or loaded. */
bool mexo_index_allow_drop(mexo_index_t* idx, mexo_error_t* err);
/* Releases the tree and its blocks and leaves the index as its open did:
 * the dataset as read, the counters and the statistics at their values of
 * then, peaks included; another tree may then be built or loaded.  Needs
 * mexo_index_allow_drop, and an index not opened from a fresh snapshot;
 * its workloads and answers are to be released first. */
bool mexo_index_drop_tree(mexo_index_t* idx, mexo_error_t* err);
/* Writes the tree to tree_file, replacing it only once it is whole. */
bool mexo_index_save(mexo_index_t* idx, const char* tree_file, mexo_error_t* err);
/* After a load from the text tree file by an index opened with
 * snapshot_of: writes the snapshot again; otherwise does nothing. */
bool mexo_index_keep_snapshot(mexo_index_t* idx, mexo_error_t* err);

/* The settings a run draws its queries by. */
typedef struct mexo_workload_settings {
    int q_key_n;    /* keywords per query */
    int q_set_size; /* number of queries */
    int low;        /* percentile band of keyword frequency, 0..100, from the most frequent keyword */
    int high;
    unsigned seed;  /* seed of the random generator; the run's default is 1 */
} mexo_workload_settings_t;

/* Whether a workload with these settings can be drawn on the dataset (the
 * run's check before the tree step); needs no tree. */
bool mexo_workload_check(const mexo_index_t* idx, const mexo_workload_settings_t* s, mexo_error_t* err);
/* The queries a run with these settings answers, in order; needs the tree
 * (the locations are drawn in its root's rectangle). */
mexo_workload_t* mexo_workload_draw(mexo_index_t* idx, const mexo_workload_settings_t* s, mexo_error_t* err);
void mexo_workload_release(mexo_workload_t* w);
int mexo_workload_size(const mexo_workload_t* w);

/* One query: keywords in the order the searches take them, a location of
 * dim coordinates. */
typedef struct mexo_query {
    std::vector<int> keywords; /* keyword ids */
    std::vector<float> loc;    /* coordinates */
} mexo_query_t;

/* Query i (from 0) of the batch. */
mexo_query_t mexo_workload_query(const mexo_workload_t* w, int i);

enum mexo_stop {
    MEXO_STOP_NONE,   /* the search finished */
    MEXO_STOP_TIME,   /* it reached the CPU-time limit and gave its best set so far */
    MEXO_STOP_MEMORY, /* it reached the counted-memory cap and gave its best set so far */
};

/* The answer of one call. */
typedef struct mexo_answer {
    std::vector<int> ids;    /* object ids in the answer's order */
    double cost;             /* the answer's cost under the call's measure */
    float seconds;           /* CPU seconds of the algorithm call */
    int stop;                /* mexo_stop */
    double query_memory_mb;  /* the index's peak counted query memory since it was opened, as stat.txt gives it */
    double index_memory_mb;  /* the index's peak counted index memory, as stat.txt gives it */
    struct obj_set* set;     /* the answer's objects, for the run's result files; mexo_answer_release frees it;
                                null (ids empty): the search found no covering set */
} mexo_answer_t;

/* Answers q with algorithm alg under measure; false with err filled when
 * the algorithm, the measure, a keyword (every one must be held by some
 * object: ERR_KEYWORD) or the location is refused, or the search fails.
 * Runs under the query limits. */
bool mexo_query_answer(mexo_index_t* idx, int alg, int measure, const mexo_query_t* q, mexo_answer_t* a,
                       mexo_error_t* err);
/* The same for query i of a drawn batch, as the run answers it. */
bool mexo_workload_answer(mexo_index_t* idx, int alg, int measure, const mexo_workload_t* w, int i,
                          mexo_answer_t* a, mexo_error_t* err);
void mexo_answer_release(mexo_answer_t* a);

/* The record of query i, for the run's result files. */
const struct query* mexo_workload_record(const mexo_workload_t* w, int i);

/* The limits every later query runs under: CPU seconds and counted memory
 * in MB (a value not above 0 leaves that limit as it is).  Until set they
 * are 3600 s and half of the memory the process may hold; the run sets
 * them from MEXO_TIME_LIMIT_S and MEXO_MEMORY_LIMIT_MB. */
void mexo_set_limits(double seconds, double memory_mb);
/* The same from a whole record of settings (the run's, read from the
 * environment), copied. */
void mexo_use_limits(const struct query_limits* limits);

#endif
