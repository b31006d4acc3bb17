/* Runs under an address-space limit: an allocation that fails anywhere
 * (the standard containers of an algorithm included) ends the run with
 * "Out of memory." and status 1, never with an abort. */
#include <gtest/gtest.h>

#include "core_e2e.h"
#include "mexo_child.h"

namespace {

class MemoryLimitTest : public MexoRunTest {
protected:
    /* Gazetteer-shaped places: a keyword held by nearly every place, so the
     * exact searches on the most frequent keywords grow large. */
    void use_gazetteer(int n, unsigned seed)
    {
        std::string cmd = std::string("'") + GEN_DATASET_BIN + "' --profile gazetteer --n " + std::to_string(n) +
                          " --seed " + std::to_string(seed) + " --loc loc.txt --doc doc.txt >/dev/null";
        ASSERT_EQ(system(cmd.c_str()), 0);
        lines_[2] = "2 " + std::to_string(n) + " loc.txt";
    }
};

/* Algorithm 6 with 8 keywords of the window 0-10: its object pairs grow
 * past every one of these limits on some query. */
TEST_F(MemoryLimitTest, ExhaustedMemoryIsAMessage)
{
    if (!kAddressLimitsWork)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limits";
    use_gazetteer(20000, 3);
    lines_[0] = "1";
    lines_[1] = "6";
    lines_[5] = "8 6";
    lines_[6] = "0 10";
    write_file("config.txt", config_text());
    for (int mb : {40, 64, 96}) {
        child_setup s;
        s.address_space = (rlim_t)mb << 20;
        child_end e = run_mexo(s);
        EXPECT_EQ(e.signal, 0) << mb << " MB";
        EXPECT_EQ(e.status, 1) << mb << " MB";
        EXPECT_EQ(read_file("err.txt"), "Out of memory.\n") << mb << " MB";
    }
}

} // namespace
