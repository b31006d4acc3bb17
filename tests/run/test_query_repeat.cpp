/* The pieces of repeated timing: the summary of a query's times and the
 * comparison every repetition's answer must pass. */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixture_objects.h"
#include "query_repeat.h"
#include "records.h"

// Checks summarise_times and same_answer on small tables of cases, each row saying in why what it
// covers. The first test compares median, extremes and count for plain equality, which works
// because the table's times and expected values are exact binary fractions. The second builds
// several sets over three shared objects and passes each pair through answer_ids, so that ids,
// their order and the cost decide the result.
TEST(QueryRepeat, TimesSummarisedAsMedianAndExtremes)
{
    struct {
        std::vector<float> times;
        double median, min, max;
        const char* why;
    } cases[] = {
        {{0.25f}, 0.25, 0.25, 0.25, "one call: its own time"},
        {{0.5f, 0.125f, 0.25f}, 0.25, 0.125, 0.5, "odd count: the middle one, whatever the order"},
        {{0.5f, 0.125f, 0.25f, 1.0f}, 0.375, 0.125, 1.0, "even count: the mean of the two middle ones"},
        {{0.25f, 0.25f, 2.0f}, 0.25, 0.25, 2.0, "ties and an outlier"},
    };
    for (auto& c : cases) {
        query_times_t t = summarise_times(c.times);
        EXPECT_EQ(t.median, c.median) << c.why;
        EXPECT_EQ(t.min, c.min) << c.why;
        EXPECT_EQ(t.max, c.max) << c.why;
        EXPECT_EQ(t.repeats, (int)c.times.size()) << c.why;
    }
    float odd = 0.1f; /* a float that a double does not round back to 0.1 */
    // 0.1f widens to about 0.1000000015, so a summary that rounded its time to 0.1 would fail
    // here.
    EXPECT_EQ(summarise_times({odd}).median, (double)odd) << "one call's time is kept exactly";
}

TEST(QueryRepeat, AnswersAreTheSameOnlyWithTheSameObjectsInOrderAndCost)
{
    obj_t* a = make_obj(7, 0, 0, {1});
    obj_t* b = make_obj(9, 1, 0, {2});
    obj_t* c = make_obj(11, 0, 1, {2});
    obj_set_t* ab = make_obj_set({a, b});
    obj_set_t* ab2 = make_obj_set({a, b});
    obj_set_t* ba = make_obj_set({b, a});
    obj_set_t* ac = make_obj_set({a, c});
    obj_set_t* abc = make_obj_set({a, b, c});
    obj_set_t* empty = make_obj_set({});
    // Costs get no tolerance, hence the nextafter row, yet two NaN costs must count as the same
    // although NAN == NAN is false.
    struct {
        obj_set_t* x;
        double cost_x;
        obj_set_t* y;
        double cost_y;
        bool same;
        const char* why;
    } cases[] = {
        {ab, 2.5, ab2, 2.5, true, "the same objects in the same order"},
        {ab, 2.5, ba, 2.5, false, "another order"},
        {ab, 2.5, ac, 2.5, false, "another object at the same cost"},
        {ab, 2.5, abc, 2.5, false, "one object more"},
        {abc, 2.5, ab, 2.5, false, "one object less"},
        {ab, 2.5, ab2, std::nextafter(2.5, 3.0), false, "a cost one unit in the last place apart"},
        {empty, 0, empty, 0, true, "two empty answers"},
        {ab, NAN, ab2, NAN, true, "costs that are both not a number"},
        {ab, NAN, ab2, 2.5, false, "one cost not a number"},
    };
    for (auto& t : cases)
        EXPECT_EQ(same_answer(answer_ids(t.x), t.cost_x, answer_ids(t.y), t.cost_y), t.same) << t.why;
    // The sets share a, b and c, so they go first and each object is freed once after them.
    for (obj_set_t* s : {ab, ab2, ba, ac, abc, empty})
        release_obj_set(s);
    for (obj_t* o : {a, b, c})
        free_obj(o);
}
