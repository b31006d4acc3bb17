/* The centres at which a tree search may take a rectangle as inside a disk
 * that one of its corners lies outside: calc_maxDist compares with the
 * rounded midpoint, and on a midpoint that rounded up it measures to the
 * nearer end. */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry.h"
#include "triple_cand.h"

namespace {

TEST(TripleCandidates, CentreOnARoundedUpMidpointIsUncleanOnlyBetweenTheTwoEnds)
{
    /* x in [1, 1 + 3u] (u the float spacing at 1): the float sum rounds up,
     * so the midpoint 1 + 2u lies above the true one, 1 + 1.5u. */
    const float u = std::ldexp(1.0f, -23);
    range rect[2] = {{1.0f, 1.0f + 3 * u}, {0.0f, 0.0f}};
    float mid = (float)((rect[0].min + rect[0].max) / 2);
    ASSERT_EQ(mid, 1.0f + 2 * u);
    for (int axis = 0; axis < 2; axis++) {
        /* The same rectangle along either axis. */
        cand_set_t c = cand_set_t();
        cand_rect_t r = {mid, {rect[axis], rect[1 - axis]}};
        c.mid[axis].push_back(r);
        float centre[2] = {0, 0};
        centre[axis] = mid;
        float centre_xy[2] = {centre[0], centre[1]};
        loc_t loc_v = {2, centre_xy};
        /* The premise: the distance measured is to the nearer end, u away,
         * while the lower end lies 2u away. */
        EXPECT_EQ(calc_maxDist(r.rect, &loc_v), (double)u);
        struct {
            double radius;
            bool clean;
        } cases[] = {
            {0.5 * u, true},  /* not inside by calc_maxDist either */
            {1.0 * u, false}, /* inside by calc_maxDist, the lower end beyond */
            {1.5 * u, false},
            {2.0 * u, true},  /* the whole rectangle inside */
            {9.0 * u, true},
        };
        for (const auto& k : cases)
            EXPECT_EQ(cand_clean_centre(&c, centre, k.radius), k.clean) << "axis " << axis << " radius " << k.radius / u;
        /* Off the midpoint the measure is right. */
        centre[axis] = 1.0f + u;
        EXPECT_TRUE(cand_clean_centre(&c, centre, 1.5 * u)) << "axis " << axis;
    }
}

} // namespace
