/*
 * Repeated timing: the setting, the summary of the times and the answer
 * comparison.  Nothing here calls an algorithm; the driver does.
 */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "query_repeat.h"

#define REPEAT_VAR "MEXO_REPEAT"
/* A bound far above any useful count that keeps every count an int. */
#define REPEAT_MAX 1000000L

int query_repeat_init()
{
    const char* text = getenv(REPEAT_VAR);
    if (text == NULL)
        return 1;
    char* end = NULL;
    errno = 0;
    long r = strtol(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || r < 1 || r > REPEAT_MAX) {
        fprintf(stderr, "%s: \"%s\" is not a positive whole number of repetitions.\n", REPEAT_VAR, text);
        exit(1);
    }
    return (int)r;
}

query_times_t summarise_times(std::vector<float> times)
{
    query_times_t t = {0, 0, 0, (int)times.size()};
    if (times.empty())
        return t;
    std::sort(times.begin(), times.end());
    size_t n = times.size();
    t.min = times[0];
    t.max = times[n - 1];
    t.median = n % 2 == 1 ? (double)times[n / 2] : ((double)times[n / 2 - 1] + (double)times[n / 2]) / 2;
    return t;
}

std::vector<int> answer_ids(obj_set_t* S)
{
    std::vector<int> ids;
    for (obj_node_t* e = S->head->next; e != NULL; e = e->next)
        ids.push_back(e->obj_v->id);
    return ids;
}

bool same_answer(const std::vector<int>& ids_a, double cost_a, const std::vector<int>& ids_b, double cost_b)
{
    bool same_cost = cost_a == cost_b || (std::isnan(cost_a) && std::isnan(cost_b));
    return same_cost && ids_a == ids_b;
}
