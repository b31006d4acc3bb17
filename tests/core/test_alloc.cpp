/* The checked, counting allocators: each call charges the counter it names
 * with the accounted size given (not sizeof), hands out zeroed memory, and
 * throws std::bad_alloc, as operator new does, when memory runs out. */
#include <gtest/gtest.h>

#include <vector>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "alloc.h"
#include "data_struct.h"
#include "test_tree.h"

namespace {

TEST(Alloc, EachCallChargesItsCounterWithTheNamedSize)
{
    struct Case {
        const char* why;
        void* (*alloc)(mem_count_t*, size_t, size_t, int);
        float memory, memory_peak;
    } cases[] = {
        {"query memory, peak raised", alloc_counted, 40, 40},
        {"query memory, peak kept", alloc_counted_no_peak, 40, 0},
    };
    for (const Case& c : cases) {
        mem_count_t named = {0, 0};
        unsigned char* p = (unsigned char*)c.alloc(&named, 3, 7, 40);
        for (int i = 0; i < 21; i++)
            EXPECT_EQ(p[i], 0) << c.why;
        EXPECT_EQ(named.v, c.memory) << c.why;
        EXPECT_EQ(named.peak, c.memory_peak) << c.why;
        free(p);
    }
    reset_test_counters();
    void* none = alloc_zeroed(0, 8); /* an empty array is still a block to free */
    EXPECT_NE(none, nullptr);
    EXPECT_EQ(test_mem.v, 0);
    free(none);
    int* grown = (int*)realloc_checked(alloc_zeroed(2, sizeof(int)), 1000, sizeof(int));
    grown[999] = 7;
    EXPECT_EQ(grown[0], 0);
    free(grown);
}

#if defined(__SANITIZE_ADDRESS__)
#define MEXO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEXO_ASAN 1
#endif
#endif

/* Every way of running out, a counted allocation, a resize whose size
 * overflows and a standard container that cannot grow, reaches the caller
 * as the one exception the driver turns into "Out of memory.", and a
 * failed counted allocation charges nothing. */
TEST(Alloc, RunningOutOfMemoryThrowsBadAlloc)
{
#ifdef MEXO_ASAN
    GTEST_SKIP() << "AddressSanitizer stops an impossible allocation itself";
#else
    const size_t huge = SIZE_MAX / 4;
    reset_test_counters();
    EXPECT_THROW(alloc_zeroed(huge, 2), std::bad_alloc);
    EXPECT_THROW(alloc_counted(&test_mem, huge, 2, 8), std::bad_alloc);
    EXPECT_THROW(alloc_counted_no_peak(&test_mem, huge, 2, 8), std::bad_alloc);
    EXPECT_THROW(realloc_checked(nullptr, huge, 2), std::bad_alloc);
    EXPECT_THROW(realloc_checked(nullptr, SIZE_MAX / 2 + 2, 2), std::bad_alloc); /* n * size overflows */
    EXPECT_EQ(test_mem.v, 0);
    std::vector<long> v;
    EXPECT_THROW(v.reserve(v.max_size() / 2), std::bad_alloc);
#endif
}

} // namespace
