/*
 * The library interface: answers against the brute-force reference on a
 * gazetteer-shaped dataset read from files, a workload query answered from
 * its drawn record and from its plain copy alike, errors returned as records
 * with the run's messages, and an index closed so that the next one starts
 * as the first did; a tree's snapshot stands for the dataset and the tree
 * only while it is fresh, and answers as the tree it was made from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "alg_table.h"
#include "core_tmpdir.h"
#include "mexo_api.h"
#include "queries_csv.h"
#include "reference.h"

namespace {

class MexoApi : public TmpDirTest {
protected:
    data_t* ref_ = nullptr;            /* the same dataset, for the reference solver */
    std::map<int, obj_t*> by_id_;      /* its objects by id */
    mexo_index_t* idx_ = nullptr;
    mexo_error_t err_;

    void SetUp() override
    {
        TmpDirTest::SetUp();
        std::string loc, doc;
        ref_ = gazetteer_like(&loc, &doc);
        write_file("loc.txt", loc);
        write_file("doc.txt", doc);
        for (int i = 0; i < ref_->obj_n; i++)
            by_id_[ref_->obj_v[i].id] = &ref_->obj_v[i];
    }

    void TearDown() override
    {
        mexo_index_close(idx_);
        release_data(ref_);
        TmpDirTest::TearDown();
    }

    mexo_index_t* open_built(const char* loc = "loc.txt", const char* doc = "doc.txt", int obj_n = 0)
    {
        mexo_dataset_t d = {loc, doc, 2, obj_n, nullptr};
        testing::internal::CaptureStdout();
        mexo_index_t* idx = mexo_index_open(&d, &err_);
        bool built = idx != nullptr && mexo_index_build(idx, &err_);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(built) << err_.message;
        return idx;
    }

    std::vector<obj_t*> objects_of(const std::vector<int>& ids)
    {
        std::vector<obj_t*> set;
        for (int id : ids) {
            EXPECT_EQ(by_id_.count(id), 1u) << "answer id " << id;
            set.push_back(by_id_[id]);
        }
        return set;
    }
};

/* Queries shaped like searches over the data: keyword 1 is on nine objects
 * in ten, some keywords are rare; locations on an object (shared by two),
 * between objects and far from all of them. */
std::vector<mexo_query_t> sample_queries(const data_t* d)
{
    const obj_t* o = &d->obj_v[9]; /* placed on its predecessor's location */
    std::vector<float> on = {o->MBR[0].min, o->MBR[1].min};
    return {
        {{1, 2}, on},
        {{3, 1, 7}, {105.5f, -35.25f}},
        {{2, 5, 9, 4}, {104.0f, -31.0f}},
        {{11, 6}, {-170.0f, 80.0f}},
        {{1}, {100.0f, -40.0f}},
    };
}

TEST_F(MexoApi, AnswersMatchTheReference)
{
    idx_ = open_built();
    ASSERT_NE(idx_, nullptr);
    EXPECT_EQ(mexo_index_info(idx_).obj_n, ref_->obj_n) << "obj_n 0 reads every record";
    for (const mexo_query_t& q : sample_queries(ref_)) {
        std::vector<double> keys(q.keywords.begin(), q.keywords.end());
        query_t* rq = ref_make_query(2, q.loc.data(), keys);
        for (int m = MEASURE_FIRST; m <= MEASURE_LAST; m++) {
            double best = ref_opt_cost(ref_, rq, m);
            for (int i = 0; i < alg_table_size(); i++) {
                const alg_entry_t* a = alg_table_entry(i);
                if (!measure_in(a->accepts, m))
                    continue;
                mexo_answer_t ans;
                testing::internal::CaptureStdout();
                bool ok = mexo_query_answer(idx_, a->alg_opt, m, &q, &ans, &err_);
                testing::internal::GetCapturedStdout();
                ASSERT_TRUE(ok) << err_.message;
                std::vector<obj_t*> set = objects_of(ans.ids);
                std::string what = std::string(a->label) + ", measure " + std::to_string(m);
                EXPECT_TRUE(ref_is_answer(set, rq)) << what;
                EXPECT_TRUE(ref_cost_eq(ans.cost, ref_cost(m, set, rq))) << what << ": the cost of the ids";
                if (measure_in(a->exact, m))
                    EXPECT_TRUE(ref_cost_eq(ans.cost, best)) << what << ": " << ans.cost << " vs " << best;
                else
                    EXPECT_GE(ans.cost, best * (1 - 1e-9)) << what;
                EXPECT_EQ(ans.stop, MEXO_STOP_NONE);
                mexo_answer_release(&ans);
            }
        }
        ref_release_query(rq);
    }
}

/* The plain copy of a drawn query carries its keyword order, so both
 * answer alike, tie-breaks included. */
TEST_F(MexoApi, WorkloadQueriesAnswerAsTheirCopies)
{
    idx_ = open_built();
    ASSERT_NE(idx_, nullptr);
    mexo_workload_settings_t s = {3, 12, 0, 100, 5};
    testing::internal::CaptureStdout();
    mexo_workload_t* w = mexo_workload_draw(idx_, &s, &err_);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(w, nullptr) << err_.message;
    ASSERT_EQ(mexo_workload_size(w), 12);
    for (int alg : {1, 3, 6, 10, 52}) {
        for (int i = 0; i < mexo_workload_size(w); i++) {
            mexo_query_t q = mexo_workload_query(w, i);
            ASSERT_EQ(q.keywords.size(), 3u);
            mexo_answer_t drawn, copied;
            ASSERT_TRUE(mexo_workload_answer(idx_, alg, 1, w, i, &drawn, &err_)) << err_.message;
            ASSERT_TRUE(mexo_query_answer(idx_, alg, 1, &q, &copied, &err_)) << err_.message;
            EXPECT_EQ(drawn.ids, copied.ids) << "algorithm " << alg << ", query " << i + 1;
            EXPECT_EQ(drawn.cost, copied.cost) << "algorithm " << alg << ", query " << i + 1;
            mexo_answer_release(&drawn);
            mexo_answer_release(&copied);
        }
    }
    mexo_workload_release(w);
}

TEST_F(MexoApi, ErrorsAreReturnedWithTheRunsMessages)
{
    mexo_dataset_t missing = {"nowhere.txt", "doc.txt", 2, 0, nullptr};
    EXPECT_EQ(mexo_index_open(&missing, &err_), nullptr);
    EXPECT_EQ(err_.code, ERR_INPUT);
    EXPECT_STREQ(err_.message, "Cannot open the loc file nowhere.txt: No such file or directory.");
    mexo_dataset_t no_doc = {"loc.txt", "nowhere.txt", 2, 240, nullptr};
    EXPECT_EQ(mexo_index_open(&no_doc, &err_), nullptr);
    EXPECT_STREQ(err_.message, "Cannot open the doc file nowhere.txt: No such file or directory.");

    mexo_dataset_t d = {"loc.txt", "doc.txt", 2, 0, nullptr};
    testing::internal::CaptureStdout();
    idx_ = mexo_index_open(&d, &err_);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(idx_, nullptr) << err_.message;

    mexo_query_t q = {{1, 2}, {105.0f, -35.0f}};
    mexo_answer_t a;
    mexo_workload_settings_t s = {2, 3, 0, 100, 1};
    EXPECT_FALSE(mexo_query_answer(idx_, 1, 1, &q, &a, &err_));
    EXPECT_EQ(err_.code, ERR_STATE);
    EXPECT_EQ(mexo_workload_draw(idx_, &s, &err_), nullptr);
    EXPECT_EQ(err_.code, ERR_STATE);
    EXPECT_TRUE(mexo_workload_check(idx_, &s, &err_)) << "the check needs no tree";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(mexo_index_build(idx_, &err_)) << err_.message;
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(mexo_index_build(idx_, &err_));
    EXPECT_STREQ(err_.message, "the index has a tree already.");

    const struct {
        int alg, measure;
        mexo_query_t q;
        const char* message;
        error_code_t code = ERR_ARGUMENT;
    } refused[] = {
        {99, 1, q, "alg_opt 99 is not an algorithm number; the numbers are 1 2 3 4 5 6 7 8 9 10 32 52 82."},
        {32, 3, q, "alg_opt 32 (Korr-Exact-new) serves the cost measures 1, 2, 5, 6 and 7 only, not 3."},
        {1, 0, q, "Cost measurement undefined: the cost measure must be 1 to 8, not 0."},
        {1, 1, {{1, 4000}, q.loc}, "Query keyword 4000 is held by no object of the dataset.", ERR_KEYWORD},
        {1, 1, {{2, 1, 2}, q.loc}, "keyword 2 is in the query twice."},
        {1, 1, {{1}, {1.0f}}, "the query location has 1 coordinates, but dim is 2."},
        {1, 1, {{1}, {INFINITY, 0.0f}}, "coordinate 1 of the query location is inf, beyond 6.52191e+18, where squared "
                                        "distances overflow."},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(mexo_query_answer(idx_, r.alg, r.measure, &r.q, &a, &err_)) << r.message;
        EXPECT_EQ(err_.code, r.code) << r.message;
        EXPECT_STREQ(err_.message, r.message);
    }
    mexo_workload_settings_t too_many = {60, 3, 0, 100, 1};
    EXPECT_FALSE(mexo_workload_check(idx_, &too_many, &err_));
    EXPECT_EQ(std::string(err_.message).rfind("Insufficient keywords! q_key_n is 60, but the keyword window 0 to 100", 0),
              0u)
        << err_.message;
}

/* Indexes open side by side count apart: each answers and counts as it
 * does alone, with the other open and answering between its calls, and
 * what it holds is given back when its answers, workloads and tree are. */
TEST_F(MexoApi, IndexesSideBySideAnswerAndCountAsAlone)
{
    write_file("loc2.txt", "1,0,0\n2,0.5,0.5\n3,1,1\n4,1,1\n");
    write_file("doc2.txt", "1,1\n2,3\n3,1,3,7\n4,7\n");
    mexo_query_t q = {{3, 1, 7}, {105.5f, -35.25f}};
    mexo_query_t q2 = {{3, 1, 7}, {0.25f, 0.25f}};
    typedef struct figures {
        std::vector<int> ids;
        double cost, query_mb, index_mb;
    } figures_t;
    auto answer = [&](mexo_index_t* idx, const mexo_query_t* query) {
        mexo_answer_t a;
        EXPECT_TRUE(mexo_query_answer(idx, 1, 7, query, &a, &err_)) << err_.message;
        figures_t f = {a.ids, a.cost, a.query_memory_mb, a.index_memory_mb};
        mexo_answer_release(&a);
        return f;
    };
    mexo_index_t* alone = open_built();
    figures_t first_alone = answer(alone, &q);
    mexo_index_close(alone);
    mexo_index_t* small = open_built("loc2.txt", "doc2.txt");
    figures_t small_alone = answer(small, &q2);
    mexo_index_close(small);

    idx_ = open_built();
    small = open_built("loc2.txt", "doc2.txt");
    mexo_workload_settings_t s = {2, 4, 0, 100, 3};
    testing::internal::CaptureStdout();
    mexo_workload_t* w = mexo_workload_draw(small, &s, &err_);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(w, nullptr) << err_.message;
    for (int round = 0; round < 3; round++) {
        figures_t a = answer(idx_, &q), b = answer(small, &q2);
        EXPECT_EQ(a.ids, first_alone.ids);
        EXPECT_EQ(a.cost, first_alone.cost);
        EXPECT_EQ(a.index_mb, first_alone.index_mb) << "round " << round;
        EXPECT_EQ(a.query_mb, first_alone.query_mb) << "round " << round;
        EXPECT_EQ(b.ids, std::vector<int>{3}) << "the one object holding every keyword";
        EXPECT_EQ(b.cost, small_alone.cost);
        EXPECT_EQ(b.index_mb, small_alone.index_mb);
        EXPECT_GE(b.query_mb, small_alone.query_mb) << "the workload it holds counts on it";
    }
    EXPECT_LT(small_alone.index_mb, first_alone.index_mb);
    mexo_workload_release(w);
    mexo_index_close(small);
    EXPECT_EQ(answer(idx_, &q).query_mb, first_alone.query_mb) << "closing the other leaves this one as it was";
}

/* An index opened with the snapshot of tree.txt, loaded (from the snapshot
 * when it is fresh, else from tree.txt, then writing the snapshot again);
 * *fresh tells which. */
mexo_index_t* open_with_snapshot(bool* fresh, mexo_error_t* err)
{
    mexo_dataset_t d = {"loc.txt", "doc.txt", 2, 0, "tree.txt"};
    testing::internal::CaptureStdout();
    mexo_index_t* idx = mexo_index_open(&d, err);
    *fresh = idx != nullptr && mexo_index_info(idx).from_snapshot;
    bool loaded = idx != nullptr && mexo_index_load(idx, "tree.txt", err) && mexo_index_keep_snapshot(idx, err);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(loaded) << err->message;
    EXPECT_TRUE(loaded && mexo_index_info(idx).tree);
    return idx;
}

/* Each sample query's answer by every algorithm under the first measure it
 * accepts: ids and cost. */
std::vector<std::pair<std::vector<int>, double>> all_answers(mexo_index_t* idx, const data_t* d, mexo_error_t* err)
{
    std::vector<std::pair<std::vector<int>, double>> out;
    for (const mexo_query_t& q : sample_queries(d))
        for (int i = 0; i < alg_table_size(); i++) {
            const alg_entry_t* a = alg_table_entry(i);
            int m = MEASURE_FIRST;
            while (!measure_in(a->accepts, m))
                m++;
            mexo_answer_t ans;
            testing::internal::CaptureStdout();
            bool ok = mexo_query_answer(idx, a->alg_opt, m, &q, &ans, err);
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(ok) << a->label << ": " << err->message;
            out.push_back({ok ? ans.ids : std::vector<int>(), ok ? ans.cost : -1});
            if (ok)
                mexo_answer_release(&ans);
        }
    return out;
}

TEST_F(MexoApi, SnapshotStandsForTheTreeOnlyWhileFresh)
{
    idx_ = open_built();
    ASSERT_TRUE(mexo_index_save(idx_, "tree.txt", &err_)) << err_.message;
    EXPECT_FALSE(mexo_index_info(idx_).from_snapshot);
    auto want = all_answers(idx_, ref_, &err_);
    mexo_index_close(idx_);
    idx_ = nullptr;

    /* No snapshot yet, a fresh one, then one whose tree file was written
     * again since: stale, so the text file is read and the snapshot made anew. */
    const bool fresh_wanted[] = {false, true, false, true};
    for (int step = 0; step < 4; step++) {
        SCOPED_TRACE("step " + std::to_string(step));
        if (step == 2) {
            std::string text = read_file("tree.txt");
            remove("tree.txt"); /* another inode as well as another time */
            write_file("tree.txt", text);
        }
        bool fresh;
        mexo_index_t* idx = open_with_snapshot(&fresh, &err_);
        ASSERT_NE(idx, nullptr) << err_.message;
        EXPECT_EQ(fresh, fresh_wanted[step]);
        EXPECT_EQ(mexo_index_info(idx).obj_n, ref_->obj_n);
        EXPECT_TRUE(all_answers(idx, ref_, &err_) == want) << "the answers of the built tree";
        mexo_index_close(idx);
    }
}

/* A snapshot whose contents no longer match their hash is refused with
 * the same message however often it is opened: each refusal gives back
 * its mapping of the file and the watch on it, of which a process has but
 * a few. */
TEST_F(MexoApi, RefusedSnapshotLeavesNoMappingBehind)
{
    idx_ = open_built();
    ASSERT_TRUE(mexo_index_save(idx_, "tree.txt", &err_)) << err_.message;
    mexo_index_close(idx_);
    idx_ = nullptr;
    bool fresh;
    mexo_index_close(open_with_snapshot(&fresh, &err_));
    std::string snap = read_file("tree.txt.snap");
    ASSERT_GT(snap.size(), 1u);
    snap.back() ^= 1;
    write_file("tree.txt.snap", snap);
    auto mappings_of_snapshot = [] {
        std::string maps = read_file("/proc/self/maps");
        int n = 0;
        for (size_t at = maps.find("tree.txt.snap"); at != std::string::npos; at = maps.find("tree.txt.snap", at + 1))
            n++;
        return n;
    };
    mexo_dataset_t d = {"loc.txt", "doc.txt", 2, 0, "tree.txt"};
    for (int i = 0; i < 6; i++) {
        testing::internal::CaptureStdout();
        mexo_index_t* idx = mexo_index_open(&d, &err_);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(idx, nullptr) << "open " << i;
        mexo_index_close(idx);
        EXPECT_STREQ(err_.message, "tree.txt.snap: the snapshot has damaged contents (their hash differs); remove it "
                                   "to have it made again from tree.txt.")
            << "open " << i;
        EXPECT_EQ(mappings_of_snapshot(), 0) << "open " << i;
    }
}

} // namespace

/* What a workload's answers show of an index: every algorithm under every
 * measure it accepts, on each query, with both counted-memory figures. */
struct answer_figures {
    std::vector<int> ids;
    double cost, query_mb, index_mb;
    int stop;
    bool operator==(const answer_figures& o) const
    {
        return ids == o.ids && cost == o.cost && query_mb == o.query_mb && index_mb == o.index_mb && stop == o.stop;
    }
};

/* A tree dropped leaves the index as opened: on one index, trees built and
 * loaded in turn, with a drop between them, answer a workload exactly as a
 * fresh index with the same tree does, counted-memory figures included,
 * and as the reference says.  Lines of the keyword file hold repeats and
 * keywords out of order, which a load rewrites in the dataset's records.
 * A load that fails leaves the dataset as read as well. */
TEST_F(MexoApi, DroppedTreeLeavesTheIndexAsOpened)
{
    std::string doc = read_file("doc.txt"), with_repeats;
    size_t line_start = 0;
    for (int line = 0; line_start < doc.size(); line++) {
        size_t end = doc.find('\n', line_start);
        std::string l = doc.substr(line_start, end - line_start);
        size_t first = l.find(','), second = l.find(',', first + 1);
        if (line % 6 == 0 && first != std::string::npos)
            l += "," + l.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        with_repeats += l + "\n";
        line_start = end + 1;
    }
    write_file("doc.txt", with_repeats);
    mexo_index_t* saved = open_built();
    ASSERT_NE(saved, nullptr);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(mexo_index_save(saved, "tree.txt", &err_)) << err_.message;
    testing::internal::GetCapturedStdout();
    mexo_index_close(saved);
    std::string damaged = read_file("tree.txt");
    size_t last_word = damaged.rfind(":\t") + 2;
    damaged.replace(last_word, damaged.find('\n', last_word) - last_word, "0");
    write_file("damaged.txt", damaged);

    mexo_workload_settings_t s = {3, 5, 0, 100, 5};
    auto figures_of = [&](mexo_index_t* idx) {
        std::vector<answer_figures> out;
        testing::internal::CaptureStdout();
        mexo_workload_t* w = mexo_workload_draw(idx, &s, &err_);
        testing::internal::GetCapturedStdout();
        EXPECT_NE(w, nullptr) << err_.message;
        for (int i = 0; w != nullptr && i < mexo_workload_size(w); i++) {
            mexo_query_t q = mexo_workload_query(w, i);
            query_t* rq = ref_make_query(2, q.loc.data(), std::vector<double>(q.keywords.begin(), q.keywords.end()));
            for (int t = 0; t < alg_table_size(); t++) {
                const alg_entry_t* e = alg_table_entry(t);
                for (int m = MEASURE_FIRST; m <= MEASURE_LAST; m++) {
                    if (!measure_in(e->accepts, m))
                        continue;
                    mexo_answer_t a;
                    testing::internal::CaptureStdout();
                    bool ok = mexo_workload_answer(idx, e->alg_opt, m, w, i, &a, &err_);
                    testing::internal::GetCapturedStdout();
                    EXPECT_TRUE(ok) << err_.message;
                    if (!ok)
                        continue;
                    std::string what = std::string(e->label) + ", measure " + std::to_string(m);
                    std::vector<obj_t*> set = objects_of(a.ids);
                    EXPECT_TRUE(ref_is_answer(set, rq)) << what;
                    if (measure_in(e->exact, m)) {
                        EXPECT_TRUE(ref_cost_eq(a.cost, ref_opt_cost(ref_, rq, m))) << what;
                    }
                    out.push_back({a.ids, a.cost, a.query_memory_mb, a.index_memory_mb, a.stop});
                    mexo_answer_release(&a);
                }
            }
            ref_release_query(rq);
        }
        mexo_workload_release(w);
        return out;
    };
    mexo_dataset_t d = {"loc.txt", "doc.txt", 2, 0, nullptr};
    auto make_tree = [&](mexo_index_t* idx, const char* tree_file) {
        testing::internal::CaptureStdout();
        bool ok = tree_file == nullptr ? mexo_index_build(idx, &err_) : mexo_index_load(idx, tree_file, &err_);
        testing::internal::GetCapturedStdout();
        return ok;
    };
    auto fresh_figures = [&](const char* tree_file) {
        testing::internal::CaptureStdout();
        mexo_index_t* idx = mexo_index_open(&d, &err_);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(idx != nullptr && make_tree(idx, tree_file)) << err_.message;
        std::vector<answer_figures> f = figures_of(idx);
        mexo_index_close(idx);
        return f;
    };
    const std::vector<answer_figures> built = fresh_figures(nullptr), loaded = fresh_figures("tree.txt");
    ASSERT_FALSE(built.empty());

    testing::internal::CaptureStdout();
    idx_ = mexo_index_open(&d, &err_);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(idx_, nullptr) << err_.message;
    EXPECT_FALSE(mexo_index_drop_tree(idx_, &err_));
    EXPECT_EQ(err_.code, ERR_STATE) << "no tree to drop";
    ASSERT_TRUE(make_tree(idx_, "tree.txt")) << err_.message;
    EXPECT_FALSE(mexo_index_drop_tree(idx_, &err_));
    EXPECT_STREQ(err_.message, "the tree cannot be dropped: call mexo_index_allow_drop before making it.");
    EXPECT_FALSE(mexo_index_allow_drop(idx_, &err_));
    EXPECT_EQ(err_.code, ERR_STATE);
    mexo_index_close(idx_);

    testing::internal::CaptureStdout();
    idx_ = mexo_index_open(&d, &err_);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(idx_ != nullptr && mexo_index_allow_drop(idx_, &err_)) << err_.message;
    const char* steps[] = {"tree.txt", nullptr, "tree.txt", "tree.txt", nullptr, "damaged.txt", "tree.txt"};
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        const char* tree_file = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + ": " + (tree_file == nullptr ? "build" : tree_file));
        if (tree_file != nullptr && std::string(tree_file) == "damaged.txt") {
            EXPECT_FALSE(make_tree(idx_, tree_file));
            EXPECT_NE(strstr(err_.message, "names no entry"), nullptr) << err_.message;
            ASSERT_TRUE(make_tree(idx_, nullptr)) << err_.message;
            std::vector<answer_figures> f = figures_of(idx_);
            ASSERT_EQ(f.size(), built.size());
            for (size_t j = 0; j < f.size(); j++) {
                EXPECT_EQ(f[j].ids, built[j].ids) << "answer " << j;
                EXPECT_EQ(f[j].index_mb, built[j].index_mb) << "answer " << j;
                EXPECT_GE(f[j].query_mb, built[j].query_mb) << "the failed load's peak counts until the drop";
            }
        } else {
            ASSERT_TRUE(make_tree(idx_, tree_file)) << err_.message;
            EXPECT_TRUE(figures_of(idx_) == (tree_file == nullptr ? built : loaded));
        }
        ASSERT_TRUE(mexo_index_drop_tree(idx_, &err_)) << err_.message;
        EXPECT_FALSE(mexo_index_info(idx_).tree);
    }
}
