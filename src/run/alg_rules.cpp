/*
 * The rules of an algorithm call and of a workload, as messages.  The
 * texts are the run's: the configuration check prints them after
 * "config.txt: ", the library hands them back as they are.
 */
#include <cstdarg>
#include <cstdio>

#include "alg_rules.h"
#include "alg_table.h"
#include "measure.h"
#include "memory_room.h"
#include "query_gen.h"

/* Appends to the message in why (cap bytes, at *len so far). */
static void say(char* why, size_t cap, size_t* len, const char* fmt, ...) __attribute__((format(printf, 4, 5)));

static void say(char* why, size_t cap, size_t* len, const char* fmt, ...)
{
    if (*len >= cap)
        return;
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(why + *len, cap - *len, fmt, ap);
    va_end(ap);
    *len += n > 0 ? (size_t)n : 0;
}

static bool known_alg(int alg_opt, char* why, size_t cap)
{
    if (find_alg(alg_opt) != NULL)
        return true;
    size_t len = 0;
    say(why, cap, &len, "alg_opt %d is not an algorithm number; the numbers are", alg_opt);
    for (int i = 0; i < alg_table_size(); i++)
        say(why, cap, &len, " %d", alg_table_entry(i)->alg_opt);
    say(why, cap, &len, ".");
    return false;
}

static bool accepted_measure(const alg_entry_t* a, int measure, char* why, size_t cap)
{
    if (measure_in(a->accepts, measure) || !measure_defined(measure))
        return true;
    char accepts[64];
    format_measures(a->accepts, ", ", " and ", accepts, sizeof accepts);
    snprintf(why, cap, "alg_opt %d (%s) serves the cost measures %s only, not %d.", a->alg_opt, a->label, accepts,
             measure);
    return false;
}

/* The message names every algorithm of the table with the same limit. */
static bool keywords_within_limit(const alg_entry_t* a, int q_key_n, char* why, size_t cap)
{
    if (a->max_q_key_n == 0 || q_key_n <= a->max_q_key_n)
        return true;
    size_t len = 0;
    say(why, cap, &len, "q_key_n must be at most %d for algorithm", a->max_q_key_n);
    int n = 0, left = 0;
    for (int i = 0; i < alg_table_size(); i++)
        left += alg_table_entry(i)->max_q_key_n == a->max_q_key_n;
    say(why, cap, &len, "%s", left > 1 ? "s" : "");
    for (int i = 0; i < alg_table_size(); i++) {
        const alg_entry_t* b = alg_table_entry(i);
        if (b->max_q_key_n != a->max_q_key_n)
            continue;
        say(why, cap, &len, "%s%d", n == 0 ? " " : (left == 1 ? " and " : ", "), b->alg_opt);
        n++;
        left--;
    }
    say(why, cap, &len, ", %s, not %d.", a->limit_why, q_key_n);
    return false;
}

bool alg_call_allowed(int alg_opt, int measure, int q_key_n, char* why, size_t cap)
{
    return known_alg(alg_opt, why, cap) && accepted_measure(find_alg(alg_opt), measure, why, cap) &&
           keywords_within_limit(find_alg(alg_opt), q_key_n, why, cap);
}

bool workload_settings_allowed(const workload_rules_t* w, char* why, size_t cap)
{
    if (w->q_key_n < 1)
        snprintf(why, cap, "q_key_n must be at least 1, not %d.", w->q_key_n);
    else if (w->q_set_size < 0)
        snprintf(why, cap, "q_set_size must not be negative, not %d.", w->q_set_size);
    else if (w->low < 0 || w->low > 100)
        snprintf(why, cap, "low must be 0 to 100, not %d.", w->low);
    else if (w->high < 0 || w->high > 100)
        snprintf(why, cap, "high must be 0 to 100, not %d.", w->high);
    else if (w->low > w->high)
        snprintf(why, cap, "low (%d) must not exceed high (%d).", w->low, w->high);
    else
        return true;
    return false;
}

/* Query generation draws q_key_n distinct keywords from the window of the
 * keyword ranking; the window is found here by the generator's own rule. */
bool workload_fits_dataset(const workload_rules_t* w, int k_num, const char* doc_file, const char* source, char* why,
                           size_t cap)
{
    int sta, end;
    if (k_num == 0 || !get_key_window(k_num, w->low, w->high, sta, end)) {
        snprintf(why, cap, "%s: no record holds a keyword, so no query can be drawn.", doc_file);
        return false;
    }
    if (end - sta + 1 < w->q_key_n) {
        snprintf(why, cap, "Insufficient keywords! %sq_key_n is %d, but the keyword window %d to %d holds %d of the %d.",
                 source, w->q_key_n, w->low, w->high, end - sta + 1, k_num);
        return false;
    }
    /* The batch is drawn whole before the first query: it must fit. */
    memory_room_t room = memory_room();
    double may_hold = resident_room(&room) < room.address_space ? resident_room(&room) : room.address_space;
    double batch = query_batch_bytes(w->q_set_size, w->q_key_n, w->dim);
    if (batch > may_hold / 2) {
        snprintf(why, cap, "%sq_set_size %d takes about %.0f MB for the query batch, more than half of the %.0f MB "
                 "this run may hold.", source, w->q_set_size, batch / 1048576.0, may_hold / 1048576.0);
        return false;
    }
    return true;
}
