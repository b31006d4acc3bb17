/* The partner arrays' own distance must equal calc_dist_loc bit for bit:
 * the group filters compare it with costs that other code computed from
 * calc_dist_loc, so a last-bit difference can change which group wins a
 * tie.  Points in degrees (where float differences round), in [0, 1], and
 * at one location. */
#include <gtest/gtest.h>

#include <vector>

#include "fixture_objects.h"
#include "geometry.h"
#include "index.h"
#include "korr_partners.h"

TEST(KorrPartners, DistanceEqualsThePointDistanceBitForBit)
{
    const std::vector<std::vector<float>> places = {
        {-73.98765f, 40.75123f}, {-73.98765f, 40.75123f}, {-0.000123f, 51.50722f}, {179.99998f, -16.5f},
        {-179.99997f, -16.50001f}, {151.2093f, -33.8688f}, {0.1f, 0.7f}, {0.3f, 0.30000001f}, {1.0f, 0.0f},
        {0.0f, 0.0f}, {1e-7f, 3e-8f},
    };
    std::vector<obj_t*> objs;
    for (size_t i = 0; i < places.size(); i++)
        objs.push_back(make_obj((int)i + 1, places[i][0], places[i][1], {1}));
    obj_t* pivot = make_obj(100, 2.35f, 48.85f, {2});
    obj_set_t* S = make_obj_set(objs);
    query_t* q = make_query(2.35f, 48.86f, {1, 2});
    partner_pool_t p;
    std::vector<uint64_t> missing;
    fill_partner_pool(&p, S, pivot, q, missing);
    ASSERT_EQ(p.n, (int)objs.size());
    for (int a = 0; a < p.n; a++)
        for (int b = 0; b < p.n; b++) {
            loc_t* la = make_loc(places[a][0], places[a][1]);
            loc_t* lb = make_loc(places[b][0], places[b][1]);
            EXPECT_EQ(partner_dist(&p, a, b), calc_dist_loc(la, lb)) << a << " to " << b;
            release_loc(la);
            release_loc(lb);
        }
    release_query(q);
    release_obj_set(S);
    for (obj_t* o : objs)
        free_obj(o);
    free_obj(pivot);
}
