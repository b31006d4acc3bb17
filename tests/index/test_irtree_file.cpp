/* The tree file: write, read back, write again; the loaded objects with
 * their stored ids and exact locations; the writer's consistency reports;
 * the small worked files, an old file with 2-decimal coordinates; and
 * damaged files, each of which must stop the run with status 1 and a
 * message naming the node and the problem. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "check_tree.h"
#include "text_file.h"
#include "core_tmpdir.h"
#include "fixture_objects.h"
#include "irtree_fixture.h"
#include "tree_file_read.h"
#include "tree_file_write.h"
#include "tree_objects.h"

namespace {

std::vector<std::string> split_lines(const std::string& s)
{
    std::vector<std::string> lines;
    std::string cur;
    for (char c : s) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

std::vector<std::string> tokens(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> t;
    std::string w;
    while (in >> w)
        t.push_back(w);
    return t;
}

std::string join_lines(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

/* Shape of a tree in breadth-first order: num, level, loc and inverted file
 * of every node. */
struct node_shape {
    int num, level, loc;
    std::vector<std::pair<double, unsigned>> words;
    bool operator==(const node_shape& o) const
    {
        return num == o.num && level == o.level && loc == o.loc && words == o.words;
    }
};

std::vector<node_shape> shape_of(const IRTree_t& t)
{
    std::vector<node_shape> out;
    std::deque<node_t*> q{t.root};
    while (!q.empty()) {
        node_t* n = q.front();
        q.pop_front();
        node_shape s{n->num, n->level, n->loc, {}};
        for (int i = 0; i < n->if_n; i++)
            s.words.push_back({n->if_v[i].key, n->if_v[i].word});
        out.push_back(s);
        if (n->level > 0)
            for (int i = 0; i < n->num; i++)
                q.push_back((node_t*)n->child[i]);
    }
    return out;
}

/* The file as the writer stored it before exact coordinates: every
 * rectangle value with 2 decimals, in the same columns. */
std::string with_two_decimals(const std::string& text, int dim)
{
    std::vector<std::string> lines = split_lines(text);
    for (size_t i = 5; i < lines.size(); i++) {
        if (!(i == 5 || lines[i - 1].empty()))
            continue;
        for (size_t j = i + 2; j < i + 2 + (size_t)dim; j++) {
            std::vector<std::string> t = tokens(lines[j]);
            std::string out;
            bool sep = false;
            for (size_t k = 0; k + 1 < t.size(); k += 2) {
                char lo[64], hi[64], pair[160];
                snprintf(lo, sizeof lo, "%.2f", strtof(t[k].c_str(), nullptr));
                int hi_len = snprintf(hi, sizeof hi, "%.2f", strtof(t[k + 1].c_str(), nullptr));
                snprintf(pair, sizeof pair, "%s%-8s  %-8s", sep ? " " : "", lo, hi);
                out += pair;
                sep = hi_len >= 8;
            }
            lines[j] = out;
        }
    }
    return join_lines(lines);
}

float two_decimal(float v)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%.2f", v);
    return strtof(buf, nullptr);
}

class TreeFileTest : public TmpDirTest {
protected:
    data_t* d_ = nullptr;

    void TearDown() override
    {
        release_IRTree(&test_tree, loaded_ ? 1 : 0);
        if (d_ != nullptr)
            release_data(d_);
        TmpDirTest::TearDown();
    }

    bool loaded_ = false;
    bool rounded_ = false; /* read_tree's result for the last file loaded */

    void round_trip(const std::vector<point_rec>& pts);

    void build(const std::vector<point_rec>& pts)
    {
        d_ = make_data(pts);
        build_tree(d_);
    }

    /* Writes the current tree; returns the text. */
    std::string write(const char* name)
    {
        testing::internal::CaptureStdout();
        mexo_error_t err;
        EXPECT_TRUE(print_and_check_tree(&test_tree, 1, name, &err)) << err.message;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        return read_file(name);
    }

    /* Replaces the current tree with the file's; returns standard output. */
    std::string load(const char* name)
    {
        release_IRTree(&test_tree, loaded_ ? 1 : 0);
        reset_test_counters();
        testing::internal::CaptureStdout();
        mexo_error_t err;
        EXPECT_TRUE(read_tree(&test_mem, &test_tree, name, &rounded_, &err)) << err.message;
        loaded_ = true;
        return testing::internal::GetCapturedStdout();
    }
};

/* Writes the dataset's tree, loads it, writes it again and compares. */
void TreeFileTest::round_trip(const std::vector<point_rec>& pts)
{
    const int n = (int)pts.size();
    d_ = make_data(pts);
    for (int i = 0; i < n; i++)
        d_->obj_v[i].id = 1000003 - 7 * i; /* descending, unlike the leaf order */
    build_tree(d_);
    std::vector<node_shape> built = shape_of(test_tree);
    struct expect_obj {
        int id;
        std::vector<double> keys;
        float x, y;
    };
    std::vector<expect_obj> want;
    for (obj_t* o : leaf_objects(test_tree)) {
        std::set<double> ks;
        for (k_node_t* k = o->k_head->next; k != nullptr; k = k->next)
            ks.insert(k->key);
        want.push_back({o->id, std::vector<double>(ks.begin(), ks.end()), o->MBR[0].min, o->MBR[1].min});
    }
    int inner_n = test_tree.inner_n, leaf_n = test_tree.leaf_n;
    std::string first = write("t1.txt");

    EXPECT_EQ(load("t1.txt"), "") << "no inconsistency message";
    EXPECT_EQ(check_tree(test_tree), "");
    EXPECT_EQ(shape_of(test_tree), built);
    EXPECT_EQ(test_tree.inner_n, inner_n);
    EXPECT_EQ(test_tree.leaf_n, leaf_n);
    EXPECT_EQ(test_tree.obj_n, n);
    EXPECT_EQ(test_tree.height, 0);

    /* Objects with the dataset's ids, keywords ascending without repeats,
     * and the very same float coordinates. */
    std::vector<obj_t*> objs = leaf_objects(test_tree);
    ASSERT_EQ(objs.size(), want.size());
    size_t keyword_entries = 0;
    for (size_t i = 0; i < objs.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(objs[i]->id, want[i].id);
        std::vector<double> ks;
        for (k_node_t* k = objs[i]->k_head->next; k != nullptr; k = k->next)
            ks.push_back(k->key);
        EXPECT_EQ(ks, want[i].keys);
        keyword_entries += ks.size();
        EXPECT_EQ(objs[i]->MBR[0].min, want[i].x);
        EXPECT_EQ(objs[i]->MBR[0].max, want[i].x);
        EXPECT_EQ(objs[i]->MBR[1].min, want[i].y);
    }
    /* Loading counts each node as built and each inverted-file entry as 8;
     * rebuilt keyword lists count as keyword entries. */
    size_t if_entries = 0;
    for (const auto& s : built)
        if_entries += s.words.size();
    EXPECT_EQ(test_tree.mem.v, (float)(built.size() * 608 + if_entries * 8));
    EXPECT_EQ(test_mem.v, (float)(keyword_entries * 24));

    /* Written again, the file differs only in the node identities. */
    std::string second = write("t2.txt");
    std::vector<std::string> a = split_lines(first), b = split_lines(second);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        SCOPED_TRACE(a[i]);
        bool block_start = i >= 5 && (i == 5 || a[i - 1].empty());
        if (block_start) {
            std::vector<std::string> ta = tokens(a[i]), tb = tokens(b[i]);
            ASSERT_EQ(ta.size(), 5u);
            EXPECT_EQ(std::vector<std::string>(ta.begin(), ta.begin() + 3),
                      std::vector<std::string>(tb.begin(), tb.begin() + 3));
            bool leaf = ta[1] == "0";
            if (leaf)
                EXPECT_EQ(a[i + 1], b[i + 1]) << "object ids";
            else
                EXPECT_EQ(tokens(a[i + 1]).size(), tokens(b[i + 1]).size());
            i++;
            continue;
        }
        EXPECT_EQ(a[i], b[i]);
    }
}

TEST_F(TreeFileTest, WriteReadWriteAgainKeepsEverythingButIdentities)
{
    struct trip_case {
        std::vector<point_rec> pts;
        const char* why;
    };
    std::vector<point_rec> shared = random_points(2500, 31, 0, 50);
    for (int i = 0; i < 300; i++)
        shared[i * 7].x = shared[i * 7 + 1].x, shared[i * 7].y = shared[i * 7 + 1].y;
    /* Degrees with the full precision of a float, and the unit square. */
    std::vector<point_rec> degrees = random_points(700, 8, 0, 30), unit = random_points(400, 9, 0, 20);
    for (size_t i = 0; i < degrees.size(); i++) {
        degrees[i].x = 140.0f + degrees[i].x / 997.0f;
        degrees[i].y = -38.0f + degrees[i].y / 1009.0f;
    }
    for (size_t i = 0; i < unit.size(); i++) {
        unit[i].x /= 1000.0f;
        unit[i].y = unit[i].y / 3000.0f + 1e-7f * (float)i;
    }
    /* Keyword ids of one to ten digits: the reader takes entry lines with
     * ids of up to nine digits by a shorter way than the others, eight
     * digits at a time, and words of every length come with them. */
    std::vector<point_rec> long_ids = random_points(300, 10, 0, 8);
    const double ids[8] = {0, 7, 42, 12345678, 123456789, 999999999, 1000000000, 2147483646};
    for (auto& p : long_ids)
        for (double& k : p.keys)
            k = ids[(int)k];
    const trip_case cases[] = {
        {random_points(1, 2, 0, 3), "a single object"},
        {long_ids, "keyword ids of one to ten digits"},
        {random_points(33, 3, 0, 8), "root and two leaves"},
        {random_points(900, 4, 2, 12), "four locations only"},
        {shared, "three levels, shared locations"},
        {degrees, "coordinates in degrees"},
        {unit, "coordinates in [0, 1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        round_trip(c.pts);
        release_IRTree(&test_tree, TREE_FREE_OBJECTS);
        loaded_ = false;
        release_data(d_);
        d_ = nullptr;
    }
}

/* Every node of the tree, parents before children. */
std::vector<node_t*> nodes_of(const IRTree_t& t)
{
    std::vector<node_t*> all;
    if (t.root == nullptr)
        return all;
    all.push_back(t.root);
    for (size_t i = 0; i < all.size(); i++)
        if (all[i]->level > 0)
            for (int j = 0; j < all[i]->num; j++)
                all.push_back((node_t*)all[i]->child[j]);
    return all;
}

/* Each node's inverted file is charged its header and, per entry, 88 bytes
 * when built and 8 when loaded; releasing either tree gives the counters
 * back exactly what making it charged, and leaves both peaks alone. */
TEST_F(TreeFileTest, ReleasingATreeGivesBackWhatBuildingOrLoadingCharged)
{
    std::vector<point_rec> common = random_points(1500, 41, 0, 60);
    for (size_t i = 0; i + 1 < common.size(); i++)
        common[i].keys.push_back(99); /* a keyword nearly every object holds */
    for (int i = 0; i < 40; i++)
        common[i + 100].x = common[100].x, common[i + 100].y = common[100].y;
    const struct {
        std::vector<point_rec> pts;
        const char* why;
    } cases[] = {
        {{}, "empty dataset: the root alone"},
        {random_points(1, 2, 0, 3), "a single object"},
        {random_points(33, 3, 0, 8), "root and two leaves"},
        {common, "three levels, a common keyword, 40 objects at one location"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        d_ = make_data(c.pts);
        build_tree(d_); /* from zeroed counters */
        for (node_t* n : nodes_of(test_tree))
            ASSERT_EQ(n->if_charged, 32 + 88L * IF_size(n)) << "built node at level " << n->level;
        write("t.txt");
        const mem_count_t built = test_mem;
        const mem_count_t built_tree = test_tree.mem;
        release_IRTree(&test_tree, TREE_KEEP_OBJECTS);
        EXPECT_EQ(test_tree.mem.v, 0);
        EXPECT_EQ(test_mem.v, 0);
        EXPECT_EQ(test_tree.mem.peak, built_tree.peak);
        EXPECT_EQ(test_mem.peak, built.peak);

        EXPECT_EQ(load("t.txt"), "");
        EXPECT_GT(test_tree.mem.v, 0);
        for (node_t* n : nodes_of(test_tree))
            ASSERT_EQ(n->if_charged, 32 + 8L * IF_size(n)) << "loaded node at level " << n->level;
        const mem_count_t loaded = test_mem;
        const mem_count_t loaded_tree = test_tree.mem;
        release_IRTree(&test_tree, TREE_FREE_OBJECTS);
        loaded_ = false;
        EXPECT_EQ(test_tree.mem.v, 0);
        EXPECT_EQ(test_mem.v, 0);
        EXPECT_EQ(test_tree.mem.peak, loaded_tree.peak);
        EXPECT_EQ(test_mem.peak, loaded.peak);
        release_data(d_);
        d_ = nullptr;
    }
}

TEST_F(TreeFileTest, SmallTreesWriteOneOrThreeBlocks)
{
    struct size_case {
        int n;
        std::vector<int> nums; /* entries per block, in file order */
    };
    for (const auto& c : {size_case{32, {32}}, size_case{33, {2, -1, -1}}}) {
        SCOPED_TRACE(c.n);
        build(random_points(c.n, 5, 0, 6));
        std::vector<std::string> lines = split_lines(write("small.txt"));
        std::vector<int> nums;
        for (size_t i = 5; i < lines.size(); i++)
            if (i == 5 || lines[i - 1].empty())
                nums.push_back(std::stoi(tokens(lines[i])[0]));
        ASSERT_EQ(nums.size(), c.nums.size());
        EXPECT_EQ(nums[0], c.nums[0]);
        if (nums.size() == 3) {
            EXPECT_EQ(std::multiset<int>({nums[1], nums[2]}), std::multiset<int>({13, 20}));
        }
        release_IRTree(&test_tree, 0);
        release_data(d_);
        d_ = nullptr;
    }
}

TEST_F(TreeFileTest, EmptyTreeIsTheHeaderAloneAndLoadsAsAnEmptyLeaf)
{
    build({});
    std::string text = write("empty.txt");
    EXPECT_EQ(text, std::string(50, ' ') + "R-Tree Information\n" +
                        "M\tm\tInner-nodes\tLeaf-nodes\tObjects\tDimension\n" + "32\t20\t0\t\t\t1\t\t0\t2\n\n" +
                        "num   level   loc addr              parent\n");
    EXPECT_EQ(load("empty.txt"), "");
    EXPECT_EQ(test_tree.root->num, 0);
    EXPECT_EQ(test_tree.root->level, 0);
    EXPECT_EQ(test_tree.leaf_n, 1);
    EXPECT_EQ(test_tree.obj_n, 0);
    EXPECT_EQ(test_tree.dim, 2);
}

TEST_F(TreeFileTest, StandardOutputGetsTheSameText)
{
    build(random_points(50, 9, 0, 6));
    std::string file = write("out.txt");
    testing::internal::CaptureStdout();
    mexo_error_t err;
    EXPECT_TRUE(print_and_check_tree(&test_tree, 0, "ignored.txt", &err));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), file);
    EXPECT_EQ(read_file("ignored.txt"), "<missing>");
}

/* The file of a tree that is one hand-written leaf of n objects in two
 * dimensions: the header, then the leaf's block from its node line on. */
std::string one_leaf_file(int n, const std::string& block)
{
    return "R-Tree Information M m Inner-nodes Leaf-nodes Objects Dimension\n32 20 0 1 " + std::to_string(n) +
           " 2\n num level loc addr parent\n" + block;
}

/* A hand-written leaf: node identities are skipped, object ids are taken
 * from the entry line, values may be split over lines in any way, and
 * keyword 5 with word 2^31 belongs to the first object only. */
TEST_F(TreeFileTest, HandWrittenLeafGivesKeywordsByPosition)
{
    write_file("hand.txt", one_leaf_file(2, "2 0 0 ABC 0\n 17 18 min max\n"
                                            "1.5 1.5 -2.25 -2.25\n -2.25 1.5\n"
                                            "3 3\t4 4 3 4\n"
                                            "5:\t2147483648\n9:\t3221225472\n-1\n"));
    EXPECT_EQ(load("hand.txt"), "");
    ASSERT_EQ(test_tree.root->num, 2);
    obj_t* a = (obj_t*)test_tree.root->child[0];
    obj_t* b = (obj_t*)test_tree.root->child[1];
    EXPECT_EQ(a->id, 17);
    EXPECT_EQ(b->id, 18);
    EXPECT_EQ(a->MBR[0].min, 1.5f);
    EXPECT_EQ(a->MBR[1].max, 3.0f);
    EXPECT_EQ(b->MBR[0].min, -2.25f);
    EXPECT_EQ(b->MBR[1].min, 4.0f);
    EXPECT_EQ(a->k_head->next->key, 5);
    EXPECT_EQ(a->k_head->next->next->key, 9);
    EXPECT_EQ(a->k_head->next->next->next, nullptr);
    EXPECT_EQ(b->k_head->next->key, 9);
    EXPECT_EQ(b->k_head->next->next, nullptr);
    EXPECT_EQ(check_tree(test_tree, false), "");
}

/* The forms the writer never makes still read as tokens: an id of ten
 * digits and a negative one (read apart from the nine-digit ones), a tab
 * after an id, a max whose text starts like its min's or equals a min in
 * exponent form, a nine-digit keyword and a blank other than a tab after a
 * colon (read apart from the usual lines). */
TEST_F(TreeFileTest, HandWrittenLeafReadsEveryFormOfItsTokens)
{
    write_file("forms.txt", one_leaf_file(3, "3 0 0 ABC 0\n2147483647\t-5 7 min max\n"
                                             "1e0 1e0 1.5 1.55 -2.25 -2.25 -2.25 1.55\n"
                                             "3 3 4 4 5 5 3 5\n"
                                             "5:\t2147483648\n123456789: 1610612736\n-1\n"));
    EXPECT_EQ(load("forms.txt"), "");
    ASSERT_EQ(test_tree.root->num, 3);
    struct want_obj {
        int id;
        float x_min, x_max, y;
        std::vector<double> keys;
    };
    const want_obj want[3] = {{2147483647, 1.0f, 1.0f, 3.0f, {5}},
                              {-5, 1.5f, 1.55f, 4.0f, {123456789}},
                              {7, -2.25f, -2.25f, 5.0f, {123456789}}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        obj_t* o = (obj_t*)test_tree.root->child[i];
        EXPECT_EQ(o->id, want[i].id);
        EXPECT_EQ(o->MBR[0].min, want[i].x_min);
        EXPECT_EQ(o->MBR[0].max, want[i].x_max);
        EXPECT_EQ(o->MBR[1].min, want[i].y);
        EXPECT_EQ(keys_of(o->k_head), want[i].keys);
    }
    EXPECT_EQ(check_tree(test_tree, false), "");
}

/* Inverted-file lines of every length read as the numbers they spell: a
 * leaf of 32 objects whose 370 keywords have one to ten digits and words of
 * one to ten digits (2^32 - 1 among them), most written as the writer
 * writes them and some with leading zeros (lines longer than the writer's),
 * a blank for the tab, a carriage return or trailing blanks.  Each object's
 * keywords are those whose generated word names its position. */
TEST_F(TreeFileTest, InvertedFileLinesOfEveryLengthReadAsTheirNumbers)
{
    std::mt19937 rng(27);
    const int n = 32;
    std::string block = "32 0 0 ABC 0\n";
    for (int i = 0; i < n; i++)
        block += std::to_string(i + 1) + " ";
    block += "min max\n";
    for (int j = 0; j < 2; j++) {
        for (int i = 0; i < n; i++)
            block += std::to_string(i) + " " + std::to_string(i) + " ";
        block += "0 " + std::to_string(n - 1) + "\n";
    }
    static const uint64_t POW10[11] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                       1000000000, 10000000000ULL};
    std::vector<std::vector<double>> want(n);
    long key = -1;
    int keyword_n = 0;
    for (int key_digits = 1; key_digits <= 10; key_digits++)
        for (int c = 0; c < (key_digits == 1 ? 10 : 40); c++, keyword_n++) {
            key = std::max(key + 1, (long)POW10[key_digits - 1]) + (key_digits == 1 ? 0 : (long)(rng() % 2));
            if (key_digits == 1)
                key = c;
            int word_digits = 1 + keyword_n % 10;
            uint64_t word_lo = POW10[word_digits - 1], word_hi = std::min<uint64_t>(POW10[word_digits], 1ULL << 32);
            uint64_t word = keyword_n == 9 ? 4294967295ULL : word_lo + rng() % (word_hi - word_lo);
            std::string key_text = std::to_string(key), word_text = std::to_string(word), sep = ":\t", end = "\n";
            switch (rng() % 8) {
            case 0: key_text = "000" + key_text; break;
            case 1: word_text = "0000000" + word_text; break;
            case 2: sep = ": "; break;
            case 3: end = "\r\n"; break;
            case 4: end = "  \n"; break;
            default: break;
            }
            block += key_text + sep + word_text + end;
            for (int pos = 0; pos < n; pos++)
                if (word >> (31 - pos) & 1)
                    want[pos].push_back((double)key);
        }
    block += "-1\n";
    write_file("lengths.txt", one_leaf_file(n, block));
    ASSERT_EQ(load("lengths.txt"), "");
    ASSERT_EQ(test_tree.root->num, n);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys_of(((obj_t*)test_tree.root->child[i])->k_head), want[i]);
    }
    EXPECT_EQ(test_tree.root->if_n, keyword_n);
}

/* Each damage is applied to a built tree of three levels, written, then
 * undone.  A wrong level also makes the node's own children look wrong, so
 * standard error is checked from its start.  Debug builds end it with the
 * whole-tree check's finding, which every damage must raise. */
TEST_F(TreeFileTest, WriterReportsInconsistenciesAndGoesOn)
{
    build(random_points(1200, 4, 0, 6));
    node_t* r = test_tree.root;
    ASSERT_EQ(r->level, 2);
    node_t* c0 = (node_t*)r->child[0];
    node_t* c1 = (node_t*)r->child[1];
    struct writer_case {
        const char* why;
        void (*apply)(node_t* r, node_t* c0, node_t* c1, int sign);
        const char* err_start;
        const char* out;
    } cases[] = {
        {"child loc", [](node_t*, node_t* c0, node_t*, int s) { c0->loc += s * 40; },
         "The 1'th child's loc is wrong.\n", ""},
        {"child level", [](node_t*, node_t*, node_t* c1, int s) { c1->level += s * 3; },
         "The 2'th child's level is wrong.\nThe 1'th child's level is wrong.\n", ""},
        {"stored rectangle", [](node_t* r, node_t*, node_t*, int s) { r->MBRs[1][0].max += (float)s; },
         "The 2'th child's rectangle differs from its entries' cover in dimension 1.\n", ""},
        {"inner count", [](node_t*, node_t*, node_t*, int s) { test_tree.inner_n += s; }, "",
         "Inconsistent inner_n info!\n"},
        {"leaf count", [](node_t*, node_t*, node_t*, int s) { test_tree.leaf_n -= s; }, "",
         "Inconsistent leaf_n info!\n"},
    };
    std::string clean = write("clean.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        c.apply(r, c0, c1, 1);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        mexo_error_t write_err;
        EXPECT_TRUE(print_and_check_tree(&test_tree, 1, "dirty.txt", &write_err)) << write_err.message;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        std::string err = testing::internal::GetCapturedStderr();
#ifndef NDEBUG
        const std::string check = "dirty.txt: the IR-tree breaks an invariant: ";
        size_t at = err.rfind(check);
        ASSERT_NE(at, std::string::npos) << err;
        EXPECT_EQ(err.back(), '\n');
        err.erase(at);
#endif
        EXPECT_EQ(err.substr(0, strlen(c.err_start)), c.err_start);
        if (*c.err_start == '\0') {
            EXPECT_EQ(err, "");
        }
        c.apply(r, c0, c1, -1);
        EXPECT_EQ(split_lines(read_file("dirty.txt")).size(), split_lines(clean).size()) << "writing went on";
    }
    EXPECT_EQ(check_tree(test_tree), "");
}

/* A file written with 2-decimal coordinates loads: the same shape and ids,
 * the rounded locations, and read_tree tells that it was rounded. */
TEST_F(TreeFileTest, OldFileWithTwoDecimalsLoads)
{
    std::vector<point_rec> pts = random_points(300, 12, 0, 15);
    for (size_t i = 0; i < pts.size(); i++)
        pts[i].x = 144.0f + pts[i].x / 7.0f, pts[i].y = -37.0f - pts[i].y / 9.0f;
    build(pts);
    std::vector<node_shape> built = shape_of(test_tree);
    std::vector<obj_t*> want = leaf_objects(test_tree);
    std::vector<std::pair<int, std::pair<float, float>>> expect;
    for (obj_t* o : want)
        expect.push_back({o->id, {two_decimal(o->MBR[0].min), two_decimal(o->MBR[1].min)}});
    write_file("old.txt", with_two_decimals(write("new.txt"), 2));
    ASSERT_NE(read_file("old.txt"), read_file("new.txt"));
    EXPECT_EQ(load("new.txt"), "");
    EXPECT_FALSE(rounded_) << "exact coordinates are not taken for 2-decimal ones";
    EXPECT_EQ(load("old.txt"), "");
    EXPECT_TRUE(rounded_);
    EXPECT_EQ(shape_of(test_tree), built);
    EXPECT_EQ(check_tree(test_tree), "");
    std::vector<obj_t*> objs = leaf_objects(test_tree);
    ASSERT_EQ(objs.size(), expect.size());
    for (size_t i = 0; i < objs.size(); i++) {
        EXPECT_EQ(objs[i]->id, expect[i].first) << i;
        EXPECT_EQ(objs[i]->MBR[0].min, expect[i].second.first) << i;
        EXPECT_EQ(objs[i]->MBR[1].max, expect[i].second.second) << i;
    }
}

TEST_F(TreeFileTest, WideCoordinatesStaySeparateTokens)
{
    build({{12345.67f, -1234.5f, {1}}, {99999.99f, 10000.0f, {2}}, {-5.0f, 3.0f, {1, 2}}});
    std::string text = write("wide.txt");
    EXPECT_NE(text.find("12345.67 "), std::string::npos);
    EXPECT_EQ(load("wide.txt"), "");
    std::vector<obj_t*> objs = leaf_objects(test_tree);
    ASSERT_EQ(objs.size(), 3u);
    EXPECT_EQ(objs[0]->MBR[0].min, 12345.67f);
    EXPECT_EQ(objs[0]->MBR[1].min, -1234.5f);
    EXPECT_EQ(objs[1]->MBR[0].min, 99999.99f);
    EXPECT_EQ(objs[1]->MBR[1].max, 10000.0f);
    EXPECT_EQ(objs[2]->MBR[0].min, -5.0f);
}

TEST_F(TreeFileTest, MissingFilesAreErrors)
{
    mexo_error_t err;
    EXPECT_FALSE(read_tree(&test_mem, &test_tree, "no_such_tree.txt", NULL, &err));
    EXPECT_STREQ(err.message, "The ir_tree_f cannot open: no_such_tree.txt: No such file or directory.");
    EXPECT_EQ(error_status(&err), 1);
    build(random_points(5, 1, 0, 3));
    EXPECT_FALSE(print_and_check_tree(&test_tree, 1, "no_such_dir/tree.txt", &err));
    EXPECT_STREQ(err.message, "Cannot create Save_File no_such_dir/tree.txt: No such file or directory.");
    EXPECT_EQ(error_status(&err), 1);
}

/* A valid file of a root and two leaves (40 objects), damaged one way at a
 * time.  Lines: 0-4 header, 5 root node line, 6 entry line, 7-8 rectangles,
 * then the root's inverted file; the first leaf block follows. */
TEST_F(TreeFileTest, DamagedFilesAreErrorsThatSayWhy)
{
    build(random_points(40, 3, 0, 6));
    const std::vector<std::string> lines = split_lines(write("good.txt"));
    release_IRTree(&test_tree, TREE_KEEP_OBJECTS); /* each read below replaces the tree */
    size_t leaf1 = 5;
    while (!lines[leaf1 - 1].empty() || leaf1 == 5)
        leaf1++;
    ASSERT_EQ(tokens(lines[leaf1])[1], "0");
    int leaf1_num = std::stoi(tokens(lines[leaf1])[0]);

    auto set_token = [](std::vector<std::string>& l, size_t line, size_t tok, const std::string& v) {
        std::vector<std::string> t = tokens(l[line]);
        t[tok] = v;
        std::string s;
        for (const auto& w : t)
            s += w + " ";
        l[line] = s;
    };
    /* First inverted-file line of the first leaf. */
    size_t leaf1_if = leaf1 + 4;
    unsigned beyond = 1u << (31 - leaf1_num); /* position leaf1_num: just past the last entry */

    struct damage_case {
        std::string why;
        std::string text;
        std::string message;
    };
    std::vector<damage_case> cases;
    auto edited = [&](size_t line, size_t tok, const std::string& v) {
        std::vector<std::string> l = lines;
        set_token(l, line, tok, v);
        return join_lines(l);
    };
    /* Last inverted-file line of the file, and the root's first rectangle line. */
    size_t last_if = lines.size() - 1;
    while (tokens(lines[last_if]).size() != 2)
        last_if--;
    auto cut_after = [&](size_t line, size_t chars_off) {
        std::vector<std::string> l(lines.begin(), lines.begin() + line + 1);
        l.back() = l.back().substr(0, l.back().size() - chars_off);
        std::string t = join_lines(l);
        return chars_off > 0 ? t.substr(0, t.size() - 1) : t;
    };
    cases.push_back({"count above 32", edited(5, 0, "33"), "node 1: entry count 33 is out of range 1..32"});
    cases.push_back({"negative count", edited(leaf1, 0, "-1"), "node 2: entry count -1 is out of range"});
    cases.push_back({"empty child", edited(leaf1, 0, "0"), "node 2: entry count 0 is out of range 1..32"});
    cases.push_back({"level out of range", edited(leaf1, 1, "3"), "node 2: level 3 is out of range"});
    cases.push_back({"negative root level", edited(5, 1, "-2"), "node 1: level -2 is out of range"});
    cases.push_back({"position out of range", edited(leaf1, 2, "7"), "node 2: position 7 is out of range"});
    cases.push_back({"count not a number", edited(leaf1, 0, "1x"), "node 2: the entry count \"1x\" is not an integer"});
    cases.push_back({"object id beyond an int", edited(leaf1 + 1, 0, "99999999999"),
                     "node 2: the object id \"99999999999\" is not an integer"});
    cases.push_back({"labels missing", edited(leaf1 + 1, leaf1_num, "mix"), "node 2: the entry line holds other than"});
    cases.push_back({"coordinate not a number", edited(7, 1, "4.5e"), "node 1: coordinate \"4.5e\" is not a finite number"});
    for (const char* v : {"nan", "inf", "-inf", "1e39"})
        cases.push_back({v, edited(7, 0, v), std::string("node 1: coordinate \"") + v + "\" is not a finite number"});
    cases.push_back({"entry min above max", edited(leaf1 + 2, 0, "1e30"), "node 2: entry 1 has min"});
    cases.push_back({"covering range not the entries'", edited(7, 2 * 2, "-123"), "node 1: the covering range -123"});
    cases.push_back({"leaf away from its parent's rectangle",
                     [&] {
                         std::vector<std::string> l = lines;
                         std::vector<std::string> t = tokens(l[7]);
                         set_token(l, 7, 0, t[0] == "0" ? "-1" : "0");
                         set_token(l, 7, 2 * 2, t[0] == "0" ? "-1" : "0");
                         return join_lines(l);
                     }(),
                     "node 2: the covering range"});
    {
        std::vector<std::string> l = lines;
        std::string k = tokens(l[leaf1_if])[0];
        set_token(l, leaf1_if, 0, k.substr(0, k.size() - 1));
        cases.push_back({"keyword without colon", join_lines(l), "lacks the colon"});
    }
    cases.push_back({"keyword not a number", edited(leaf1_if, 0, "x:"), "keyword \"x:\" is not a keyword id"});
    cases.push_back({"negative keyword", edited(leaf1_if, 0, "-3:"), "keyword \"-3:\" is not a keyword id"});
    cases.push_back({"keyword not whole", edited(leaf1_if, 0, "2.5:"), "keyword \"2.5:\" is not a keyword id"});
    cases.push_back({"word not a number", edited(leaf1_if, 1, "12ab"), "word \"12ab\" of keyword"});
    cases.push_back({"word too large", edited(leaf1_if, 1, "4294967296"), "is not an unsigned 32-bit number"});
    cases.push_back({"word bit beyond the entries", edited(leaf1_if, 1, std::to_string(beyond)),
                     "at or beyond the node's"});
    cases.push_back({"word naming no entry", edited(leaf1_if, 1, "0"), "word 0 of keyword"});
    {
        std::vector<std::string> l = lines;
        set_token(l, leaf1_if + 1, 0, tokens(l[leaf1_if])[0]);
        cases.push_back({"repeated keyword", join_lines(l), "does not follow"});
    }
    {
        /* The root says the first leaf holds a keyword the leaf lacks. */
        std::vector<std::string> l = lines;
        l.erase(l.begin() + (long)leaf1_if);
        cases.push_back({"leaf lacks a keyword of its parent", join_lines(l),
                         "node 2: keyword " + tokens(lines[leaf1_if])[0].substr(0, tokens(lines[leaf1_if])[0].size() - 1) +
                             ", which the parent's inverted file gives this node, is missing"});
    }
    {
        /* The first leaf holds a keyword the root does not give it. */
        std::vector<std::string> l = lines;
        size_t terminator = leaf1_if;
        while (l[terminator] != "-1")
            terminator++;
        l.insert(l.begin() + (long)terminator, "99999:\t2147483648");
        cases.push_back({"leaf holds a keyword its parent lacks", join_lines(l),
                         "node 2: keyword 99999 is not in the parent's inverted file"});
    }
    cases.push_back({"header counts against the blocks", edited(2, 2, "7") /* 7 inner nodes */,
                     "the header gives 7 inner nodes, 2 leaves and 40 objects, but the blocks hold 1, 2 and 40"});
    {
        std::vector<std::string> l = lines;
        set_token(l, 2, 2, "7");
        set_token(l, 2, 3, "9");
        set_token(l, 2, 4, "5000");
        cases.push_back({"header counts 7/9/5000", join_lines(l),
                         "the header gives 7 inner nodes, 9 leaves and 5000 objects, but the blocks hold 1, 2 and 40"});
    }
    cases.push_back({"text after the last block", join_lines(lines) + "5\n", "text \"5\" follows the last node's block"});
    cases.push_back({"dimension zero", edited(2, 5, "0"), "dimension 0 is out of range"});
    cases.push_back({"header count not a number", edited(2, 3, "two"), "the header's leaf count \"two\" is not an integer"});
    cases.push_back({"ends inside the rectangles", cut_after(7, 0), "node 1: the file ends inside the node's rectangles"});
    cases.push_back({"ends before a child block", cut_after(leaf1 - 1, 0), "node 2: the file ends before this node's block"});
    cases.push_back({"ends inside the entry line", cut_after(5, 0), "ends inside the node's entry line"});
    cases.push_back({"ends after a whole inverted-file line", cut_after(last_if, 0),
                     "node 3: the file ends inside the node's inverted file (no terminator -1)"});
    cases.push_back({"ends inside a word", cut_after(last_if, 1),
                     "node 3: the file ends inside the node's inverted file (no terminator -1)"});
    cases.push_back({"root ends without its terminator", cut_after(leaf1 - 3, 0),
                     "node 1: the file ends inside the node's inverted file"});
    cases.push_back({"empty file", "", "the file ends inside the header"});
    cases.push_back({"NUL inside a count", edited(leaf1, 0, std::string("1\0", 2) + "3"), "node 2: the entry count \"1?3\" is not an integer"});

    {
        /* The root's covering range one float step below its entries': the
         * message shows two ranges that differ, in full. */
        std::vector<std::string> l = lines;
        size_t root_num = (size_t)std::stoi(tokens(l[5])[0]);
        std::vector<std::string> t = tokens(l[7]);
        float lo = strtof(t[2 * root_num].c_str(), NULL);
        char low[FLOAT_TEXT_MAX + 1];
        low[float_text(nextafterf(lo, -INFINITY), low)] = '\0';
        set_token(l, 7, 2 * root_num, low);
        cases.push_back({"covering range one step off", join_lines(l),
                         "node 1: the covering range " + std::string(low) + ".." + t[2 * root_num + 1] +
                             " of dimension 1 is not that of the entries, " + t[2 * root_num] + ".." +
                             t[2 * root_num + 1] + "."});
    }

    release_IRTree(&test_tree, TREE_KEEP_OBJECTS); /* a read replaces the tree without releasing it */
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        write_file("bad.txt", c.text);
        mexo_error_t err;
        EXPECT_FALSE(read_tree(&test_mem, &test_tree, "bad.txt", NULL, &err));
        std::string message = err.message;
        EXPECT_EQ(message.rfind("Damaged tree file bad.txt", 0), 0u) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        /* What was read before the damage is given back: the tree is empty. */
        EXPECT_EQ(test_tree.root, nullptr);
        EXPECT_EQ(test_tree.obj_n + test_tree.leaf_n + test_tree.inner_n, 0);
    }
}

} // namespace

/* The tree file's text, character by character, for trees small enough to
 * write out by hand: the header, a leaf root block with a coordinate that
 * fills its whole field, and the identities that tie an inner root to its
 * children. */
namespace {

std::string identity(const void* p, const char* fmt)
{
    char buf[32];
    snprintf(buf, sizeof buf, fmt, (unsigned int)(uintptr_t)p);
    return buf;
}

std::string tree_text()
{
    testing::internal::CaptureStdout();
    mexo_error_t err;
    EXPECT_TRUE(print_and_check_tree(&test_tree, 0, "unused", &err));
    return testing::internal::GetCapturedStdout();
}

const std::string HEADER_TOP = std::string(50, ' ') + "R-Tree Information\n" +
                               "M\tm\tInner-nodes\tLeaf-nodes\tObjects\tDimension\n";
const std::string TABLE_LINE = "num   level   loc addr              parent\n";

TEST(TreeFileText, LeafRootBlockCharacterByCharacter)
{
    /* Keyword 5 only at position 0, keyword 9 at both; coordinates in their
     * shortest exact form; the second object's y of 12345.25 fills all
     * eight characters, so one blank keeps it apart from the covering pair
     * that follows. */
    data_t* d = make_data({{1.5f, -2.25f, {9, 5}}, {3.0f, 12345.25f, {9}}});
    d->obj_v[0].id = 17;
    d->obj_v[1].id = 4;
    build_tree(d);
    std::string want = HEADER_TOP + "32\t20\t0\t\t\t1\t\t2\t2\n\n" + TABLE_LINE +
                       "2     0       0   " + identity(test_tree.root, "%-12X") + "      0       \n" +
                       "17                4                 min       max     \n" +
                       "1.5       1.5     3         3       1.5       3       \n" +
                       "-2.25     -2.25   12345.25  12345.25 -2.25     12345.25\n" +
                       "5:\t2147483648\n" +
                       "9:\t3221225472\n" +
                       "-1\n" +
                       "\n";
    EXPECT_EQ(tree_text(), want);
    release_IRTree(&test_tree, 0);
    release_data(d);
}

TEST(TreeFileText, InnerRootNamesItsChildrenAndTheyNameIt)
{
    data_t* d = make_data(random_points(33, 3, 0, 4));
    build_tree(d);
    node_t* root = test_tree.root;
    ASSERT_EQ(root->num, 2);
    node_t* c0 = (node_t*)root->child[0];
    node_t* c1 = (node_t*)root->child[1];
    std::string text = tree_text();
    std::string root_block = "2     1       0   " + identity(root, "%-12X") + "      0       \n" +
                             identity(c0, "%-18X") + identity(c1, "%-18X") + "min       max     \n";
    EXPECT_EQ(text.compare(0, HEADER_TOP.size(), HEADER_TOP), 0);
    EXPECT_NE(text.find("32\t20\t1\t\t\t2\t\t33\t2\n\n" + TABLE_LINE + root_block), std::string::npos);
    char line[96];
    for (node_t* c : {c0, c1}) {
        snprintf(line, sizeof line, "\n\n%-4i  0       %-4i", c->num, c->loc);
        std::string child_line = line + identity(c, "%-12X") + "      " + identity(root, "%-8X") + "\n";
        EXPECT_NE(text.find(child_line), std::string::npos) << child_line;
    }
    /* Three blocks, each closed by the terminator and an empty line. */
    size_t ends = 0;
    for (size_t at = text.find("-1\n\n"); at != std::string::npos; at = text.find("-1\n\n", at + 1))
        ends++;
    EXPECT_EQ(ends, 3u);
    release_IRTree(&test_tree, 0);
    release_data(d);
}

} // namespace
