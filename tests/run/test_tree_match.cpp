/* A tree read for the run's dataset takes the dataset's records as its
 * objects: each record in exactly one leaf entry, holding the file's
 * location and its keywords ascending and distinct, with the counters a
 * read making objects of its own leaves, and releasing both gives back all
 * they counted.  A leaf that differs makes its own objects from then on. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "core_tmpdir.h"
#include "data_load.h"
#include "dataset.h"
#include "irtree.h"
#include "test_tree.h"
#include "tree_file_read.h"
#include "tree_file_write.h"
#include "tree_match.h"

namespace {

const tree_match_files_t kFiles = {"tree.txt", "loc.txt", "doc.txt"};

/* Places in degrees with five decimals, every seventh at the previous one's
 * location; keyword ids by first appearance, keyword 1 on nearly every
 * place, lines with repeats and with keywords out of order, some with more
 * than eight and one with more than 64 keywords. */
struct places {
    std::vector<int> ids;
    std::vector<std::pair<float, float>> xy;
    std::vector<std::string> xy_text;
    std::map<int, std::vector<double>> keys; /* id -> its distinct keywords, ascending */
    std::string doc;
};

places make_places(int n, unsigned seed, int id_step = 3)
{
    places p;
    std::mt19937 gen(seed);
    int next_key = 2;
    char s[64];
    for (int i = 0; i < n; i++) {
        int id = 1000 + id_step * i;
        if (i % 7 != 1 || i == 0) {
            snprintf(s, sizeof s, "%.5f,%.5f", -170.0 + (gen() % 34000000) / 100000.0,
                     -60.0 + (gen() % 12000000) / 100000.0);
            p.xy_text.push_back(s);
        } else {
            p.xy_text.push_back(p.xy_text.back());
        }
        std::vector<int> line;
        if (i % 10 != 3)
            line.push_back(1);
        int fresh = 1 + (int)(gen() % 3) + (i % 50 == 7 ? 10 : i == 99 ? 70 : 0); /* some longer than 8 and 64 */
        for (int k = 0; k < fresh; k++)
            line.push_back(next_key++);
        if (next_key > 3)
            line.insert(line.begin(), 2 + (int)(gen() % (next_key - 2))); /* an older keyword first */
        if (i % 5 == 0)
            line.push_back(line.front()); /* a repeat */
        std::string d = std::to_string(id);
        std::set<double> distinct;
        for (int k : line) {
            d += "," + std::to_string(k);
            distinct.insert(k);
        }
        p.doc += d + "\n";
        p.ids.push_back(id);
        p.keys[id] = std::vector<double>(distinct.begin(), distinct.end());
    }
    return p;
}

std::string loc_text(const places& p)
{
    std::string s;
    for (size_t i = 0; i < p.ids.size(); i++)
        s += std::to_string(p.ids[i]) + "," + p.xy_text[i] + "\n";
    return s;
}

std::vector<double> keys_of(const obj_t* o)
{
    std::vector<double> v;
    for (const k_node_t* k = o->k_head->next; k != NULL; k = k->next)
        v.push_back(k->key);
    return v;
}

std::vector<node_t*> leaves()
{
    std::vector<node_t*> out, level{test_tree.root}, next;
    while (!level.empty()) {
        next.clear();
        for (node_t* n : level) {
            if (n->level == 0)
                out.push_back(n);
            else
                next.insert(next.end(), (node_t**)n->child, (node_t**)n->child + n->num);
        }
        level.swap(next);
    }
    return out;
}

struct counters {
    double memory_v, memory_max, tree_memory_v, tree_memory_max;
    bool operator==(const counters& o) const
    {
        return memory_v == o.memory_v && memory_max == o.memory_max && tree_memory_v == o.tree_memory_v &&
               tree_memory_max == o.tree_memory_max;
    }
};

counters now() { return {test_mem.v, test_mem.peak, test_tree.mem.v, test_tree.mem.peak}; }

std::ostream& operator<<(std::ostream& os, const counters& c)
{
    return os << c.memory_v << "/" << c.memory_max << " tree " << c.tree_memory_v << "/" << c.tree_memory_max;
}

/* The tree file line by line, each rectangle value written with 2
 * decimals, as files were written before exact coordinates. */
std::string with_two_decimals(const std::string& tree, int dim)
{
    std::istringstream in(tree);
    std::string line, out;
    int rect_lines = 0, header = 5;
    bool after_node_line = false;
    while (std::getline(in, line)) {
        if (header > 0) {
            header--;
        } else if (rect_lines > 0) {
            std::istringstream vals(line);
            std::string v;
            line.clear();
            while (vals >> v) {
                char s[32];
                snprintf(s, sizeof s, "%-8.2f  ", strtof(v.c_str(), nullptr));
                line += s;
            }
            rect_lines--;
        } else if (after_node_line) {
            rect_lines = dim; /* the entry line; the rectangles follow */
            after_node_line = false;
        } else if (!line.empty() && line != "-1" && line.find(':') == std::string::npos) {
            after_node_line = true;
        }
        out += line + "\n";
    }
    return out;
}

class TreeMatch : public TmpDirTest {
protected:
    key_freq_t freq_;
    mexo_config_t cfg_;

    data_t* load(int n)
    {
        cfg_ = config_for(2, n);
        mexo_error_t err;
        data_t* d = read_data_mexo(&test_mem, &cfg_, &freq_, &err);
        EXPECT_NE(d, nullptr) << err.message;
        return d;
    }

    /* Writes p as loc.txt and doc.txt and saves their built tree as tree.txt. */
    void save_tree(const places& p)
    {
        write_file("loc.txt", loc_text(p));
        write_file("doc.txt", p.doc);
        reset_test_counters();
        data_t* d = load((int)p.ids.size());
        build_IRTree(&test_mem, &test_tree, d);
        mexo_error_t err;
        ASSERT_TRUE(print_and_check_tree(&test_tree, 1, "tree.txt", &err));
        release_IRTree(&test_tree, TREE_KEEP_OBJECTS);
        release_data(d);
    }

    void adopt_all(int n, int id_step);
};

} // namespace

/* Ids with gaps are looked up in a table; ids that number the records in
 * order are not. */
TEST_F(TreeMatch, LeavesAdoptTheDatasetsRecords)
{
    for (int id_step : {3, 1}) {
        SCOPED_TRACE("ids 1000 + " + std::to_string(id_step) + " * record");
        adopt_all(700, id_step);
    }
}

void TreeMatch::adopt_all(int n, int id_step)
{
    places p = make_places(n, 5, id_step);
    save_tree(p);

    /* The counters of a read that makes objects of its own. */
    reset_test_counters();
    data_t* d = load(n);
    mexo_error_t err;
    ASSERT_TRUE(read_tree(&test_mem, &test_tree, "tree.txt", NULL, &err));
    ASSERT_TRUE(check_tree_matches_data(&test_tree, d, &kFiles, false, &err)) << err.message;
    counters own = now();
    release_IRTree(&test_tree, TREE_FREE_OBJECTS);
    release_data(d);
    counters own_released = now();

    reset_test_counters();
    d = load(n);
    ASSERT_TRUE(read_tree_matching_data(&test_mem, &test_tree, d, &kFiles, NULL, &err)) << err.message;
    EXPECT_EQ(now(), own) << "accounted as objects of the tree's own";
    std::vector<bool> seen((size_t)n, false);
    int entries = 0;
    std::vector<node_t*> ls = leaves();
    ASSERT_GT(ls.size(), 10u);
    for (node_t* leaf : ls) {
        EXPECT_TRUE(leaf->objs_adopted);
        for (int i = 0; i < leaf->num; i++, entries++) {
            obj_t* o = (obj_t*)leaf->child[i];
            ptrdiff_t r = o - d->obj_v;
            ASSERT_TRUE(r >= 0 && r < n) << "entry " << i << " is no record of the dataset";
            EXPECT_FALSE(seen[(size_t)r]) << "record " << r << " in two entries";
            seen[(size_t)r] = true;
            EXPECT_EQ(o->id, p.ids[(size_t)r]);
            EXPECT_EQ(leaf->MBRs[i], o->MBR) << "the leaf's rectangle is the record's location";
            EXPECT_EQ(keys_of(o), p.keys[o->id]) << "object " << o->id;
            float x = strtof(p.xy_text[(size_t)r].c_str(), nullptr);
            EXPECT_EQ(o->MBR[0].min, x);
            EXPECT_EQ(o->MBR[0].max, x);
        }
    }
    EXPECT_EQ(entries, n);
    release_IRTree(&test_tree, TREE_FREE_OBJECTS);
    release_data(d);
    EXPECT_EQ(now(), own_released) << "the releases give back what the reads counted";
    EXPECT_EQ(test_mem.v, 0);
    EXPECT_EQ(test_tree.mem.v, 0);
}

/* A tree file with 2-decimal coordinates against a dataset whose places
 * but the last leaf's have 2 decimals: the leaves before it adopt their
 * records, the last makes objects of its own at the stored (rounded)
 * locations, the check after the read accepts the tree, and releasing
 * frees each object once. */
TEST_F(TreeMatch, LeafThatDiffersMakesItsOwnObjects)
{
    const int n = 400;
    places p = make_places(n, 9);
    save_tree(p);
    write_file("tree.txt", with_two_decimals(read_file("tree.txt"), 2));

    reset_test_counters();
    mexo_error_t err;
    bool rounded = false;
    ASSERT_TRUE(read_tree(&test_mem, &test_tree, "tree.txt", &rounded, &err));
    ASSERT_TRUE(rounded) << "a 2-decimal file";
    std::vector<node_t*> ls = leaves();
    std::set<int> last_leaf;
    for (int i = 0; i < ls.back()->num; i++)
        last_leaf.insert(((obj_t*)ls.back()->child[i])->id);
    size_t leaf_n = ls.size();
    release_IRTree(&test_tree, TREE_FREE_OBJECTS);

    places q = p;
    for (size_t i = 0; i < q.ids.size(); i++) {
        if (last_leaf.count(q.ids[i]) != 0)
            continue;
        float x, y;
        ASSERT_EQ(sscanf(q.xy_text[i].c_str(), "%f,%f", &x, &y), 2);
        char s[64];
        snprintf(s, sizeof s, "%.2f,%.2f", x, y);
        q.xy_text[i] = s;
    }
    write_file("loc.txt", loc_text(q));

    reset_test_counters();
    data_t* d = load(n);
    ASSERT_TRUE(read_tree_matching_data(&test_mem, &test_tree, d, &kFiles, NULL, &err)) << err.message;
    ls = leaves();
    ASSERT_EQ(ls.size(), leaf_n);
    for (size_t j = 0; j < ls.size(); j++) {
        node_t* leaf = ls[j];
        EXPECT_EQ(leaf->objs_adopted, j + 1 < ls.size()) << "leaf " << j;
        for (int i = 0; i < leaf->num; i++) {
            obj_t* o = (obj_t*)leaf->child[i];
            bool in_data = o >= d->obj_v && o < d->obj_v + n;
            EXPECT_EQ(in_data, leaf->objs_adopted);
            EXPECT_EQ(keys_of(o), p.keys[o->id]) << "object " << o->id;
            EXPECT_EQ(leaf->MBRs[i], o->MBR);
        }
    }
    release_IRTree(&test_tree, TREE_FREE_OBJECTS);
    release_data(d);
    EXPECT_EQ(test_mem.v, 0);
    EXPECT_EQ(test_tree.mem.v, 0);
}

/* A damage in the last leaf, found while the leaf before it waits for its
 * records and earlier ones hold theirs: the read fails naming the node, and
 * releasing the dataset then gives back everything the read counted. */
TEST_F(TreeMatch, DamageInTheLastLeafFailsTheReadAndHoldsNothing)
{
    const int n = 400;
    places p = make_places(n, 9);
    save_tree(p);
    std::string text = read_file("tree.txt");
    size_t last_word = text.rfind(":\t") + 2;
    text.replace(last_word, text.find('\n', last_word) - last_word, "0");
    write_file("tree.txt", text);

    reset_test_counters();
    data_t* d = load(n);
    mexo_error_t err;
    EXPECT_FALSE(read_tree_matching_data(&test_mem, &test_tree, d, &kFiles, NULL, &err));
    EXPECT_NE(strstr(err.message, "names no entry"), nullptr) << err.message;
    EXPECT_EQ(test_tree.root, nullptr);
    release_data(d);
    EXPECT_EQ(test_mem.v, 0);
    EXPECT_EQ(test_tree.mem.v, 0);
}

/* The lists a read rewrites, kept and given back once the tree is gone:
 * after a read whose leaves all adopt their records, one whose last leaf
 * makes its own objects, and one that fails at a damage in its last leaf,
 * every record holds its list as read again, in the same entries, repeats
 * and order included, and the counters are as after the dataset's load.
 * Only the lists the read changed are kept. */
TEST_F(TreeMatch, KeptListsGoBackAsRead)
{
    const int n = 400;
    enum tree_kind { WHOLE, TWO_DECIMALS, DAMAGED };
    for (tree_kind kind : {WHOLE, TWO_DECIMALS, DAMAGED}) {
        SCOPED_TRACE("tree kind " + std::to_string(kind));
        places p = make_places(n, 9);
        save_tree(p);
        std::string text = read_file("tree.txt");
        if (kind == TWO_DECIMALS) {
            text = with_two_decimals(text, 2);
            std::string loc;
            for (size_t i = 0; i < p.ids.size(); i++) {
                float x, y;
                ASSERT_EQ(sscanf(p.xy_text[i].c_str(), "%f,%f", &x, &y), 2);
                char s[64];
                snprintf(s, sizeof s, "%d,%.2f,%.2f\n", p.ids[i], x, y);
                loc += i + 40 < p.ids.size() ? s : std::to_string(p.ids[i]) + "," + p.xy_text[i] + "\n";
            }
            write_file("loc.txt", loc);
        } else if (kind == DAMAGED) {
            size_t last_word = text.rfind(":\t") + 2;
            text.replace(last_word, text.find('\n', last_word) - last_word, "0");
        }
        write_file("tree.txt", text);

        reset_test_counters();
        data_t* d = load(n);
        counters loaded = now();
        std::vector<std::vector<const k_node_t*>> entries((size_t)n);
        std::vector<std::vector<double>> lists((size_t)n);
        std::set<int> changed; /* records whose list is not ascending and distinct */
        for (int r = 0; r < n; r++) {
            for (const k_node_t* k = d->obj_v[r].k_head->next; k != NULL; k = k->next)
                entries[(size_t)r].push_back(k);
            lists[(size_t)r] = keys_of(&d->obj_v[r]);
            const std::vector<double>& l = lists[(size_t)r];
            if (std::adjacent_find(l.begin(), l.end(), std::greater_equal<double>()) != l.end())
                changed.insert(r);
        }
        ASSERT_GT(changed.size(), 0u);
        ASSERT_LT(changed.size(), (size_t)n) << "some lines are ascending already";

        kept_lists_t kept;
        mexo_error_t err;
        bool read = read_tree_matching_data(&test_mem, &test_tree, d, &kFiles, &kept, &err);
        EXPECT_EQ(read, kind != DAMAGED) << err.message;
        std::set<int> kept_recs(kept.rec.begin(), kept.rec.end());
        EXPECT_EQ(kept_recs.size(), kept.rec.size()) << "a record kept twice";
        for (int r : kept.rec)
            EXPECT_EQ(changed.count(r), 1u) << "record " << r << " was kept but the read left it as it was";
        if (kind == WHOLE)
            EXPECT_EQ(kept_recs, changed);
        else
            EXPECT_LT(kept_recs.size(), changed.size()) << "the last leaf adopts none";
        release_IRTree(&test_tree, TREE_FREE_OBJECTS);
        restore_kept_lists(d, &kept);
        EXPECT_TRUE(kept.rec.empty() && kept.keys.empty());
        for (int r = 0; r < n; r++) {
            std::vector<const k_node_t*> now_entries;
            for (const k_node_t* k = d->obj_v[r].k_head->next; k != NULL; k = k->next)
                now_entries.push_back(k);
            EXPECT_EQ(now_entries, entries[(size_t)r]) << "record " << r;
            EXPECT_EQ(keys_of(&d->obj_v[r]), lists[(size_t)r]) << "record " << r;
        }
        EXPECT_EQ(test_mem.v, loaded.memory_v) << "the read's keyword entries given back";
        release_data(d);
    }
}
