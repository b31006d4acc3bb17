/*
 * A counter of accounted memory (the fixed sizes of data_struct.h) and its
 * peak; a tree owns one, a query context points at the one its searches
 * charge.  Doubles keep every sum below 2^53 bytes exact, so a release
 * returns the counter exactly (a float loses whole records past 16 MB).
 * The peak test is strict, and a release never lowers the peak.
 */
#ifndef MEM_COUNT_H
#define MEM_COUNT_H

typedef struct mem_count {
    double v;    /* bytes held */
    double peak; /* highest v so far */
} mem_count_t;

static inline void mem_add(mem_count_t* c, int amount)
{
    c->v += (double)amount;
    if (c->v > c->peak)
        c->peak = c->v;
}

/* n calls of mem_add(c, amount) in one: every partial sum is exact in
 * double, so the counter and its peak are the same either way. */
static inline void mem_add_n(mem_count_t* c, int amount, long n)
{
    if (n <= 0)
        return;
    c->v += (double)amount * (double)n;
    if (c->v > c->peak)
        c->peak = c->v;
}

/* Raises the peak to reach, where the counter would have stood had records
 * that cannot change the answer been made and released again. */
static inline void mem_peak_reaching(mem_count_t* c, double reach)
{
    if (reach > c->peak)
        c->peak = reach;
}

static inline void mem_sub(mem_count_t* c, int amount) { c->v -= (double)amount; }

/* n calls of mem_sub(c, amount) in one, exact the same way. */
static inline void mem_sub_n(mem_count_t* c, int amount, long n)
{
    if (n > 0)
        c->v -= (double)amount * (double)n;
}

static inline void mem_add_no_peak(mem_count_t* c, int amount) { c->v += (double)amount; }

/* Gives back a sum of earlier charges (exact in double, as they were). */
static inline void mem_give_back(mem_count_t* c, long bytes) { c->v -= (double)bytes; }

#endif
