/* Indexed heap: pop order against a sorted reference, the heap invariants
 * after every operation, tie-breaks, growth that keeps every record, the
 * rebuild after keys change in place, and the counted memory. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "b_heap.h"
#include "test_tree.h"

namespace {

/* Whole-heap invariants: heap order over positions 2..rear and loc agreeing with h_arr. */
void expect_heap_invariants(const b_heap_t* b_h)
{
    // An ASSERT in this helper ends only the helper, not the calling test; the failure is recorded
    // and the test goes on. Element numbers start at 1 because 0 is what a pop returns for an
    // empty heap.
    for (int p = 1; p <= b_h->rear; p++) {
        int e = b_h->h_arr[p];
        ASSERT_GE(e, 1);
        ASSERT_LT(e, b_h->size);
        ASSERT_EQ(b_h->obj_arr[e].loc, p) << "element " << e;
        // Position 1 has no parent. For the others p / 2 is the parent, so positions 2 and 3 are
        // both checked against position 1; equal keys are allowed.
        if (p >= 2) {
            ASSERT_GE(b_h->obj_arr[e].key, b_h->obj_arr[b_h->h_arr[p / 2]].key) << "position " << p;
        }
    }
}

// Writes the key first because insertion sifts by it, so record i must already lie inside obj_arr.
// The handle is a reference because an insertion that grows the heap replaces it, and the caller's
// pointer has to follow.
void put(b_heap_t*& b_h, int i, double key)
{
    b_h->obj_arr[i].key = key;
    b_h_insert(b_h, i);
}

struct HeapTest : ::testing::Test {
    void SetUp() override { reset_test_counters(); }
};

}  // namespace

TEST_F(HeapTest, EmptyHeapPopsZeroAndStaysEmpty)
{
    b_heap_t* b_h = alloc_b_heap(&test_mem, 4);
    EXPECT_TRUE(b_h_is_empty(b_h));
    EXPECT_EQ(b_h_get_top(b_h), 0);
    EXPECT_EQ(b_h->rear, 0);
    EXPECT_TRUE(b_h_is_empty(b_h));
    release_b_heap(b_h);
}

TEST_F(HeapTest, SmallOrdersAndTies)
{
    // Each order lists element numbers, counted from 1 in insertion order. In the last case
    // element 2 (key 1) rises to the top, giving positions 2, 1, 3, 4. Popping it moves element 4
    // to the top, where the equal keys below do not displace it, so 4 comes out next, then 3, then
    // 1.
    struct { std::vector<double> keys; std::vector<int> order; const char* why; } cases[] = {
        {{3, 1, 2}, {2, 3, 1}, "least key first"},
        {{5, 5}, {1, 2}, "an equal new element stays below its parent"},
        {{0, 5, 5, 9}, {1, 2, 3, 4}, "left child wins a tie between children"},
        {{2, 1, 2, 2}, {2, 4, 3, 1}, "last element moved to the top stays above an equal child"},
    };
    for (auto& c : cases) {
        b_heap_t* b_h = alloc_b_heap(&test_mem, 10);
        for (size_t i = 0; i < c.keys.size(); i++)
            put(b_h, (int)i + 1, c.keys[i]);
        for (int want : c.order)
            EXPECT_EQ(b_h_get_top(b_h), want) << c.why;
        EXPECT_EQ(b_h_get_top(b_h), 0) << c.why;
        EXPECT_TRUE(b_h_is_empty(b_h));
        release_b_heap(b_h);
    }
}

TEST_F(HeapTest, RandomInsertsAndPopsMatchSortedReference)
{
    srand(7);
    for (int round = 0; round < 30; round++) {
        // At least one usable slot is requested, since put writes record 1 before the insertion
        // has had a chance to grow anything.
        b_heap_t* b_h = alloc_b_heap(&test_mem, 1 + rand() % 8);
        std::vector<std::pair<double, int>> live; /* (key, index) */
        int next = 1;
        for (int step = 0; step < 400; step++) {
            // About two steps in three insert, so the heap tends to fill. Indices are not reused
            // after a pop, so next can run well ahead of rear.
            if (rand() % 3 != 0 || live.empty()) {
                double key = (double)(rand() % 20); /* many ties */
                put(b_h, next, key);
                live.push_back({key, next});
                next++;
            } else {
                std::sort(live.begin(), live.end());
                int got = b_h_get_top(b_h);
                ASSERT_NE(got, 0);
                // Only the key is compared with the sorted front: among equal keys the heap may
                // pick another index than the pair order does. The search below then proves that
                // the popped index was really queued.
                EXPECT_EQ(b_h->obj_arr[got].key, live.front().first);
                auto it = std::find_if(live.begin(), live.end(),
                                       [&](const std::pair<double, int>& e) { return e.second == got; });
                ASSERT_NE(it, live.end()) << "popped an index that is not queued";
                live.erase(it);
            }
            ASSERT_EQ(b_h->rear, (int)live.size());
            expect_heap_invariants(b_h);
        }
        release_b_heap(b_h);
    }
    EXPECT_EQ(test_mem.v, 0.0f);
}

TEST_F(HeapTest, GrowthKeepsIndicesKeysPayloadsAndPositions)
{
    b_heap_t* b_h = alloc_b_heap(&test_mem, 3);
    EXPECT_EQ(b_h->size, 4);
    // Only the addresses of these objects matter, as payload values to recognise after the growth.
    obj_t objs[3];
    for (int i = 1; i <= 2; i++) {
        b_h->obj_arr[i].obj_v = &objs[i - 1];
        b_h->obj_arr[i].e_tag = 2;
        put(b_h, i, 10.0 - i);
    }
    EXPECT_EQ(b_h->size, 4);
    // Element 2 (key 8) has risen above element 1 (key 9), so loc1 is 2 and loc2 is 1. Both must
    // survive the growth unchanged.
    int loc1 = b_h->obj_arr[1].loc, loc2 = b_h->obj_arr[2].loc;
    // Kept for comparing addresses only; after the growth nothing may be read through it.
    b_heap_t* before = b_h;
    // Record 3 is the last of the 4 slots. It is filled before the insertion that triggers the
    // growth, so its payload has to be carried over too.
    b_h->obj_arr[3].obj_v = &objs[2];
    put(b_h, 3, 20.0); /* stays at the bottom, so earlier positions do not move */
    EXPECT_NE(b_h, before) << "growth replaces the heap through the handle";
    // One growth step adds 1001 slots: 4 + 1001 = 1005.
    EXPECT_EQ(b_h->size, 1005);
    EXPECT_EQ(b_h->rear, 3);
    EXPECT_EQ(b_h->obj_arr[1].loc, loc1);
    EXPECT_EQ(b_h->obj_arr[2].loc, loc2);
    for (int i = 1; i <= 3; i++)
        EXPECT_EQ(b_h->obj_arr[i].obj_v, &objs[i - 1]) << i;
    EXPECT_EQ(b_h->obj_arr[1].e_tag, 2);
    EXPECT_EQ(b_h->obj_arr[1].key, 9.0);
    expect_heap_invariants(b_h);
    EXPECT_FLOAT_EQ(test_mem.v, 24 + 1005 * 92);
    // In numbers, 392 for the old heap plus 92484 for the new one, 92876 together.
    EXPECT_FLOAT_EQ(test_mem.peak, 24 + 4 * 92 + 24 + 1005 * 92)
        << "old and new heap are both held at the moment of growth";

    EXPECT_EQ(b_h_get_top(b_h), 2);
    EXPECT_EQ(b_h->obj_arr[2].obj_v, &objs[1]) << "a popped payload stays readable";
    EXPECT_EQ(b_h->obj_arr[2].key, 8.0);
    EXPECT_EQ(b_h_get_top(b_h), 1);
    EXPECT_EQ(b_h_get_top(b_h), 3);
    release_b_heap(b_h);
    EXPECT_FLOAT_EQ(test_mem.v, 0);
}

/* b_h_push fills consecutive element records and advances rear, also when a
 * push crosses a growth step and the heap is replaced under the handle. */
TEST_F(HeapTest, PushFillsConsecutiveRecordsAcrossGrowth)
{
    b_heap_t* b_h = alloc_b_heap(&test_mem, 2);
    int rear = 1;
    const int n = 1500;
    // rear is the caller's next free record and starts at 1, so pass i fills record i + 1. The
    // payload i + 1 therefore equals the record number, which the loop below relies on.
    for (int i = 0; i < n; i++)
        b_h_push(b_h, rear, (void*)(size_t)(i + 1), 1 + i % 2, (double)(i % 5));
    EXPECT_EQ(rear, n + 1);
    EXPECT_EQ(b_h->rear, n);
    // Two growth steps, from 3 to 1004 to 2005 slots, are enough for 1500 records.
    EXPECT_EQ(b_h->size, 3 + 2 * 1001);
    for (int i = 1; i <= n; i++) {
        ASSERT_EQ(b_h->obj_arr[i].element, (void*)(size_t)i);
        ASSERT_EQ(b_h->obj_arr[i].e_tag, 1 + (i - 1) % 2);
        ASSERT_EQ(b_h->obj_arr[i].key, (double)((i - 1) % 5));
    }
    expect_heap_invariants(b_h);
    std::vector<bool> seen(n + 1, false);
    double last = -1;
    for (int i = 0; i < n; i++) {
        int e = b_h_get_top(b_h);
        // The range is tested before seen[e] is read, so a wrong index fails the assertion instead
        // of reading outside the vector.
        ASSERT_TRUE(e >= 1 && e <= n && !seen[e]);
        seen[e] = true;
        ASSERT_GE(b_h->obj_arr[e].key, last);
        last = b_h->obj_arr[e].key;
    }
    EXPECT_TRUE(b_h_is_empty(b_h));
    release_b_heap(b_h);
}

/* Growth resizes the arrays instead of copying them into a fresh heap; the
 * records, the order and the counters must be those of the copying form: the
 * counters see each larger heap added before the smaller one goes. */
TEST_F(HeapTest, ManyGrowthsKeepRecordsOrderAndCountersOfACopy)
{
    b_heap_t* b_h = alloc_b_heap(&test_mem, 1);
    const int n = 12000;
    for (int i = 1; i <= n; i++) {
        // The record is written before its own insertion, so the insertion before it must already
        // have made room. With 2 slots at the start, inserting record 1 has to grow the heap
        // before record 2 can be filled.
        b_h->obj_arr[i].element = (void*)(size_t)i;
        b_h->obj_arr[i].element2 = (void*)(size_t)(n - i);
        // 97 is prime and does not divide 7919, so the keys run through all of 0 to 96 in
        // scattered order and repeat every 97 insertions.
        put(b_h, i, (double)((i * 7919) % 97));
        if (i == 3500) {
            EXPECT_EQ(b_h->size, 2 + 4 * 1001) << "three steps of 1001 slots, not doubling";
        }
        if (i % 1000 == 0)
            expect_heap_invariants(b_h);
    }
    // The sizes before and after the last growth, 11013 and 12014; the peak expected below is the
    // sum of both heaps.
    const int size = b_h->size, prev = size - 1001;
    EXPECT_EQ(size, 2 + 12 * 1001);
    EXPECT_FLOAT_EQ(test_mem.v, 24 + size * 92);
    EXPECT_FLOAT_EQ(test_mem.peak, 24 + prev * 92 + 24 + size * 92);
    for (int i = 1; i <= n; i++) {
        ASSERT_EQ(b_h->obj_arr[i].element, (void*)(size_t)i);
        ASSERT_EQ(b_h->obj_arr[i].element2, (void*)(size_t)(n - i));
    }
    for (int i = n + 1; i < size; i++)
        ASSERT_EQ(b_h->obj_arr[i].element, nullptr) << "new slots start zeroed";
    double last = -1;
    for (int i = 1; i <= n; i++) {
        int e = b_h_get_top(b_h);
        ASSERT_NE(e, 0);
        ASSERT_EQ(b_h->obj_arr[e].element, (void*)(size_t)e) << "a popped payload stays readable";
        ASSERT_GE(b_h->obj_arr[e].key, last);
        last = b_h->obj_arr[e].key;
    }
    EXPECT_TRUE(b_h_is_empty(b_h));
    release_b_heap(b_h);
    EXPECT_FLOAT_EQ(test_mem.v, 0);
}

TEST_F(HeapTest, RestructFollowsChangedKeysAndDropsNegatives)
{
    b_heap_t* b_h = alloc_b_heap(&test_mem, 10);
    // keys[0] is filler, so that keys[i] belongs to element i.
    double keys[] = {0, 4, 8, 1, 6, 3, 9};
    for (int i = 1; i <= 6; i++)
        put(b_h, i, keys[i]);
    EXPECT_EQ(b_h_get_top(b_h), 3); /* key 1 leaves; the rebuild puts it back */
    int size = b_h->size;
    float mem = test_mem.v;
    /* Changed in place: drop 2 and 5, lower 6 below everyone, raise 1. */
    b_h->obj_arr[2].key = -1;
    b_h->obj_arr[5].key = -1;
    b_h->obj_arr[6].key = 0.5;
    b_h->obj_arr[1].key = 7;
    // The second argument is one past the last record to consider. Records 1 to 6 are scanned,
    // including the popped 3, whose key is still 1.
    b_h_restruct_heap(b_h, 7);
    EXPECT_EQ(b_h->size, size);
    EXPECT_EQ(test_mem.v, mem) << "the rebuild changes no counter";
    EXPECT_EQ(b_h->rear, 4);
    expect_heap_invariants(b_h);
    // The keys left are 0.5 for element 6, 1 for 3, 6 for 4 and 7 for 1.
    int want[] = {6, 3, 4, 1};
    for (int w : want)
        EXPECT_EQ(b_h_get_top(b_h), w);
    EXPECT_EQ(b_h_get_top(b_h), 0) << "negative keys never come out again";
    release_b_heap(b_h);
}

TEST_F(HeapTest, CountedMemory)
{
    // An argument of n gives n + 1 counted slots, because slot 0 exists but holds no element; even
    // 0 therefore costs one slot.
    struct { int arg; float add; } cases[] = {
        {0, 24 + 1 * 92},
        {3, 24 + 4 * 92},
        {10000, 24 + 10001 * 92},
    };
    for (auto& c : cases) {
        reset_test_counters();
        // Starting from 1000 shows that allocation and release adjust the counters rather than set
        // them.
        test_mem.v = 1000;
        test_mem.peak = 1000;
        b_heap_t* b_h = alloc_b_heap(&test_mem, c.arg);
        EXPECT_FLOAT_EQ(test_mem.v, 1000 + c.add) << c.arg;
        EXPECT_FLOAT_EQ(test_mem.peak, 1000 + c.add) << c.arg;
        release_b_heap(b_h);
        EXPECT_FLOAT_EQ(test_mem.v, 1000) << c.arg;
        EXPECT_FLOAT_EQ(test_mem.peak, 1000 + c.add) << "release never lowers the peak";
    }
}

namespace {

/* The heap's rules written out once more over plain vectors: move up while
 * strictly less than the parent, move down to the strictly smaller right
 * child or else the left, only while strictly greater.  Pop sequences among
 * equal keys depend on exactly these rules, so the two must agree index for
 * index. */
struct plain_heap {
    // Indexed by element, with a filler at 0. Keys stay here after a pop, which is what lets
    // rebuild bring popped elements back.
    std::vector<double> key{0};
    std::vector<int> pos{0}; /* pos[p]: element index at heap position p */

    bool less(int p1, int p2) const { return key[pos[p1]] < key[pos[p2]]; }

    // The caller must have stored key[n] already. The new element climbs until its parent is not
    // greater, so an equal parent stops it.
    void insert(int n)
    {
        pos.push_back(n);
        for (int cur = (int)pos.size() - 1; cur > 1 && less(cur, cur / 2); cur /= 2)
            std::swap(pos[cur], pos[cur / 2]);
    }

    int pop()
    {
        int rear = (int)pos.size() - 1;
        if (rear == 0)
            return 0;
        int top = pos[1];
        // The last element takes the top before the vector shrinks. With a single element this
        // copies it onto itself, rear drops to 0 and the loop stops at once.
        pos[1] = pos[rear];
        pos.pop_back();
        rear--;
        for (int cur = 1;;) {
            int c = 2 * cur;
            if (c > rear)
                break;
            // Strict comparison, so equal children leave the left one chosen.
            if (c + 1 <= rear && less(c + 1, c))
                c++;
            if (!less(c, cur))
                break;
            std::swap(pos[cur], pos[c]);
            cur = c;
        }
        return top;
    }

    // Starts from an empty heap and inserts in index order, so ties after a rebuild depend on
    // element numbers, not on the former positions.
    void rebuild(int next)
    {
        pos.assign(1, 0);
        for (int i = 1; i < next; i++)
            if (key[i] >= 0)
                insert(i);
    }
};

}  // namespace

TEST_F(HeapTest, TiesFollowTheSiftRulesExactlyAcrossGrowthAndRebuilds)
{
    srand(31);
    for (int round = 0; round < 20; round++) {
        b_heap_t* b_h = alloc_b_heap(&test_mem, 1 + rand() % 50);
        plain_heap ref;
        int next = 1;
        for (int step = 0; step < 3000; step++) {
            int op = rand() % 100;
            if (op < 55 || ref.pos.size() == 1) {
                double k = (double)(rand() % 6); /* few distinct keys: ties everywhere */
                // Appended before the insertion compares it. The filler at index 0 makes this key
                // land at index next.
                ref.key.push_back(k);
                put(b_h, next, k);
                ref.insert(next);
                next++;
            } else if (op < 98) {
                int want = ref.pop();
                ASSERT_EQ(b_h_get_top(b_h), want) << "round " << round << " step " << step;
            } else {
                /* Keys changed in place, as the greedy sum search does, then a rebuild. */
                for (int i = 1; i < next; i++) {
                    // One key in ten is dropped, one in ten is redrawn and the rest stay. Popped
                    // elements are included, and dropped ones may get a valid key again, so a
                    // rebuild can enlarge the heap.
                    int r = rand() % 10;
                    double k = r == 0 ? -1 : r == 1 ? (double)(rand() % 6) : ref.key[i];
                    ref.key[i] = k;
                    b_h->obj_arr[i].key = k;
                }
                ref.rebuild(next);
                b_h_restruct_heap(b_h, next);
            }
            ASSERT_EQ(b_h->rear, (int)ref.pos.size() - 1);
        }
        // Draining compares the complete remaining order. The macro evaluates each argument once,
        // so a pass pops one element from each heap.
        while (ref.pos.size() > 1)
            ASSERT_EQ(b_h_get_top(b_h), ref.pop());
        EXPECT_TRUE(b_h_is_empty(b_h));
        release_b_heap(b_h);
    }
    EXPECT_EQ(test_mem.v, 0.0f);
}
