/* Snapshots against the tree files they are made from: a snapshot's tree
 * equals the text-loaded tree node by node (counts, levels, slots,
 * rectangles, inverted files, objects with ids, locations and keyword lists)
 * and passes the tree check; every truncation and every flipped byte is
 * refused; and files whose hashes were set right after a forgery are
 * refused by the checks of their counts and values, with the tree left as
 * it was. */
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "check_tree.h"
#include "content_hash.h"
#include "core_tmpdir.h"
#include "gazetteer_data.h"
#include "irtree_fixture.h"
#include "test_tree.h"
#include "tree_file_read.h"
#include "tree_file_write.h"
#include "tree_snapshot.h"

namespace {

/* One line per node, breadth first, with everything the searches read. */
std::vector<std::string> tree_lines(const IRTree_t& t)
{
    std::vector<std::string> lines;
    std::vector<const node_t*> order{t.root};
    for (size_t i = 0; i < order.size(); i++) {
        const node_t* n = order[i];
        std::ostringstream s;
        s << n->num << " L" << n->level << " @" << n->loc << " parent "
          << (n->parent == NULL ? -1 : n->parent->loc) << " |";
        for (int j = 0; j < n->num; j++)
            for (int d = 0; d < t.dim; d++)
                s << " " << n->MBRs[j][d].min << ":" << n->MBRs[j][d].max;
        s << " | IF";
        for (int e = 0; e < n->if_n; e++)
            s << " " << n->if_v[e].key << "=" << n->if_v[e].word;
        for (int j = 0; j < n->num; j++) {
            if (n->level > 0) {
                order.push_back((const node_t*)n->child[j]);
                continue;
            }
            const obj_t* o = (const obj_t*)n->child[j];
            s << " | obj " << o->id << (o->MBR == n->MBRs[j] ? "" : " (own MBR)") << " keys";
            for (const k_node_t* k = o->k_head->next; k != NULL; k = k->next)
                s << " " << k->key;
        }
        lines.push_back(s.str());
    }
    return lines;
}


class TreeSnapshotTest : public TmpDirTest {
protected:
    data_t* d_ = nullptr;
    key_freq_t freq_;
    snap_meta_t meta_;
    std::vector<std::string> text_tree_;

    void TearDown() override
    {
        if (test_tree.root != nullptr)
            release_IRTree(&test_tree, TREE_FREE_OBJECTS);
        if (d_ != nullptr)
            release_data(d_);
        TmpDirTest::TearDown();
    }

    /* Builds d's tree, writes it as text, loads it back and makes the
     * snapshot snap.bin of the loaded tree; the loaded tree is released. */
    void make(data_t* d)
    {
        d_ = d;
        testing::internal::CaptureStdout();
        build_tree(d);
        mexo_error_t err;
        ASSERT_TRUE(print_and_check_tree(&test_tree, 1, "tree.txt", &err)) << err.message;
        release_IRTree(&test_tree, TREE_KEEP_OBJECTS);
        ASSERT_TRUE(read_tree(&test_mem, &test_tree, "tree.txt", NULL, &err)) << err.message;
        testing::internal::GetCapturedStdout();
        text_tree_ = tree_lines(test_tree);
        count_key_freq(d, &freq_);
        meta_ = snap_meta_t();
        meta_.memory_v = 1234, meta_.memory_max = 5678, meta_.tree_memory_v = 91, meta_.tree_memory_max = 92;
        meta_.progress_ids = {d->obj_v[0].id};
        ASSERT_TRUE(write_snapshot(&test_tree, "snap.bin", d->obj_n, &freq_, &meta_, &err)) << err.message;
        release_IRTree(&test_tree, TREE_FREE_OBJECTS);
    }

    /* Opens, reads and makes the tree of a snapshot file; why is empty on
     * success, and the tree is then test_tree. */
    std::string open_all(const char* path, snapshot_t* s)
    {
        char why[256] = "";
        snap_status st = open_snapshot(path, s, why, sizeof why);
        if (st != SNAP_OK)
            return st == SNAP_OTHER_KIND ? "other kind" : std::string(why);
        key_freq_t f;
        std::vector<int> progress;
        if (!read_snapshot(path, s, why, sizeof why) || !snapshot_counts(s, &f, &progress, why, sizeof why) ||
            !make_snapshot_tree(s, &test_tree, why, sizeof why))
            return why;
        return "";
    }
};

} // namespace

TEST_F(TreeSnapshotTest, SnapshotTreeIsTheTextTree)
{
    std::vector<point_rec> wide = random_points(300, 10, 0, 8);
    const double ids[8] = {0, 7, 42, 12345678, 123456789, 999999999, 1000000000, 2147483646};
    for (auto& p : wide)
        for (double& k : p.keys)
            k = ids[(int)k];
    struct {
        const char* why;
        data_t* data;
    } cases[] = {
        {"gazetteer places in degrees", ref_gazetteer_data(&test_mem, 3, 2500, false)},
        {"gazetteer places in [0, 1]", ref_gazetteer_data(&test_mem, 4, 700, true)},
        {"a leaf as root", make_data(random_points(5, 2, 3, 4))},
        {"a single object", make_data(random_points(1, 2, 0, 3))},
        {"many objects at few locations", make_data(random_points(900, 4, 2, 12))},
        {"keyword ids up to the largest", make_data(wide)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.why);
        make(c.data);
        snapshot_t s;
        ASSERT_EQ(open_all("snap.bin", &s), "");
        EXPECT_EQ(tree_lines(test_tree), text_tree_);
        EXPECT_EQ(check_tree(test_tree), "");
        EXPECT_EQ(test_tree.obj_n, c.data->obj_n);
        key_freq_t f;
        std::vector<int> progress;
        char why[256];
        ASSERT_TRUE(snapshot_counts(&s, &f, &progress, why, sizeof why));
        ASSERT_EQ(f.pairs.size(), freq_.pairs.size());
        for (size_t i = 0; i < f.pairs.size(); i++)
            EXPECT_TRUE(f.pairs[i].key == freq_.pairs[i].key && f.pairs[i].freq == freq_.pairs[i].freq) << i;
        EXPECT_EQ(progress, meta_.progress_ids);
        EXPECT_EQ(s.h.memory_max, 5678);
        EXPECT_EQ(s.h.tree_memory_v, 91);
        release_snapshot(&s, &test_tree);
        EXPECT_EQ(test_tree.root, nullptr);
        release_data(d_);
        d_ = nullptr;
    }
}

/* Every length short of the whole file, and a byte flipped at each of many
 * places, header and contents: refused with a reason, never a tree. */
TEST_F(TreeSnapshotTest, TruncatedOrFlippedFilesAreRefused)
{
    make(ref_gazetteer_data(&test_mem, 5, 300, false));
    const std::string whole = read_file("snap.bin");
    ASSERT_GT(whole.size(), sizeof(snap_header_t));
    std::vector<size_t> lengths;
    for (size_t len = 0; len < whole.size(); len += len < 600 ? 1 : 97)
        lengths.push_back(len);
    lengths.push_back(whole.size() - 1);
    for (size_t len : lengths) {
        write_file("cut.bin", whole.substr(0, len));
        snapshot_t s;
        std::string why = open_all("cut.bin", &s);
        EXPECT_NE(why, "") << len << " bytes";
        EXPECT_EQ(test_tree.root, nullptr) << len << " bytes";
        release_snapshot(&s, &test_tree);
    }
    for (size_t at = 0; at < whole.size(); at += at < 400 ? 1 : 13) {
        std::string bad = whole;
        bad[at] ^= 0x10;
        write_file("flip.bin", bad);
        snapshot_t s;
        std::string why = open_all("flip.bin", &s);
        EXPECT_NE(why, "") << "byte " << at;
        EXPECT_EQ(test_tree.root, nullptr) << "byte " << at;
        release_snapshot(&s, &test_tree);
    }
    write_file("text.bin", "0 1 tree of another program\n");
    snapshot_t s;
    EXPECT_EQ(open_all("text.bin", &s), "is not a snapshot (it does not start with \"MEXOSNAP\")");
    char why[64];
    EXPECT_EQ(open_snapshot("missing.bin", &s, why, sizeof why), SNAP_MISSING);
    EXPECT_EQ(open_snapshot(".", &s, why, sizeof why), SNAP_BAD);
}

/* Forgeries with both hashes set right again: each is caught by the check
 * of a count or a value, and a file of another version is told apart. */
TEST_F(TreeSnapshotTest, ForgedCountsAndValuesAreRefused)
{
    make(ref_gazetteer_data(&test_mem, 6, 600, false));
    const std::string whole = read_file("snap.bin");
    snap_header_t h0;
    memcpy(&h0, whole.data(), sizeof h0);
    ASSERT_GT(h0.inner_n, 0);
    auto at = [&](int sec, size_t rec, size_t field) { return (size_t)h0.offset[sec] + rec + field; };
    const size_t node = 16, IF_entry = 8;
    /* the first leaf: breadth first, after the inner nodes */
    const size_t leaf = (size_t)h0.inner_n * node;
    struct forgery {
        const char* why;
        size_t offset;      /* where to write */
        int32_t value;      /* written there (4 bytes) */
        const char* reason; /* a part of the message */
    } cases[] = {
        {"root entry count above M", at(SEC_NODES, 0, 0), 40, "entry count 40 is out of range"},
        {"child one level too low", at(SEC_NODES, node, 4), -1, "level"},
        {"leaf claims more objects", at(SEC_NODES, leaf, 0), 32, ""},
        {"inverted file runs past its section", at(SEC_NODES, leaf, 8), 1 << 30, "run past their section"},
        {"word names an entry past the count", at(SEC_NODES, 0, 0), 1, "names no entry"},
        {"keywords out of order", at(SEC_IFS, IF_entry, 0), 0, "out of order"},
        {"coordinate not a number", at(SEC_RANGES, 0, 0), 0x7fc00000, "not finite"},
        {"keyword count of zero", at(SEC_FREQ, 0, 4), 0, "keyword count 1"},
        {"header's object count", offsetof(snap_header_t, obj_n), h0.obj_n + 1, "do not hold"},
        {"header's inner-node count", offsetof(snap_header_t, inner_n), h0.inner_n + 1, "do not agree"},
        {"dimension", offsetof(snap_header_t, dim), 0, "dimension 0"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string bad = whole;
        memcpy(&bad[c.offset], &c.value, sizeof c.value);
        snap_header_t h;
        memcpy(&h, bad.data(), sizeof h);
        h.content_hash = hash_bytes(bad.data() + sizeof h, bad.size() - sizeof h);
        h.header_hash = hash_bytes(&h, offsetof(snap_header_t, header_hash));
        memcpy(&bad[0], &h, sizeof h);
        write_file("forged.bin", bad);
        snapshot_t s;
        std::string why = open_all("forged.bin", &s);
        EXPECT_NE(why, "");
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(test_tree.root, nullptr);
        release_snapshot(&s, &test_tree);
    }
    std::string other = whole;
    uint32_t version = 99;
    memcpy(&other[offsetof(snap_header_t, version)], &version, sizeof version);
    write_file("other.bin", other);
    snapshot_t s;
    EXPECT_EQ(open_all("other.bin", &s), "other kind");
}

/* A snapshot cut short while a run holds it mapped: the next read of a page
 * past the new end ends the run with a message and status 1, not a signal. */
TEST_F(TreeSnapshotTest, CutUnderTheRunEndsItWithAMessage)
{
    make(ref_gazetteer_data(&test_mem, 7, 3000, false));
    snapshot_t s;
    ASSERT_EQ(open_all("snap.bin", &s), "");
    auto walk = [] {
        long sum = 0;
        std::vector<const node_t*> order{test_tree.root};
        for (size_t i = 0; i < order.size(); i++) {
            for (int e = 0; e < order[i]->if_n; e++)
                sum += order[i]->if_v[e].word & 1;
            for (int j = 0; j < order[i]->num && order[i]->level > 0; j++)
                order.push_back((const node_t*)order[i]->child[j]);
        }
        return sum;
    };
    walk();
    EXPECT_EXIT(
        {
            if (truncate("snap.bin", 0) == 0)
                fprintf(stderr, "%ld", walk());
            exit(2);
        },
        testing::ExitedWithCode(1), "^snap.bin: the snapshot was cut short while the run read it; the run ends here.\n$");
    release_snapshot(&s, &test_tree);
}
