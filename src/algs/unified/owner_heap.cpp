/*
 * The owner heap.  A new element rises only above a strictly greater
 * parent; a sifted element sinks below the smaller child (the left one on
 * a tie) only when it is strictly greater.  A set of n objects is counted
 * as the indexed heap of n + 1 slots that heap_sort_obj_set allocates.
 */
#include "owner_heap.h"

#include "geometry.h"

int owner_heap_size(int n) { return SIZE_B_HEAP + (n + 2) * SIZE_HEAP_SLOT; }

static void start_heap(mem_count_t* mem, owner_heap_t* oh, int n)
{
    oh->mem = mem;
    oh->counted = owner_heap_size(n);
    mem_add(mem, oh->counted);
    oh->h.resize((size_t)n + 1);
    oh->rear = 0;
}

/* The sifts move the others along the element's path and write the
 * element once at its end: the same places as swapping it along. */
static void push(owner_heap_t* oh, std::pair<double, obj_t*> x)
{
    std::pair<double, obj_t*>* h = oh->h.data();
    int cur = ++oh->rear;
    while (cur > 1 && x.first < h[cur / 2].first) {
        h[cur] = h[cur / 2];
        cur /= 2;
    }
    h[cur] = x;
}

void owner_heap_fill(mem_count_t* mem, owner_heap_t* oh, obj_set_t* obj_set_v, query_t* q)
{
    start_heap(mem, oh, obj_set_v->obj_n);
    for (obj_node_t* e = obj_set_v->head->next; e != NULL; e = e->next)
        push(oh, std::make_pair(dist_obj_query(e->obj_v, q), e->obj_v));
}

void owner_heap_fill_list(mem_count_t* mem, owner_heap_t* oh, const std::vector<std::pair<double, obj_t*>>& objs)
{
    start_heap(mem, oh, (int)objs.size());
    for (const std::pair<double, obj_t*>& x : objs)
        push(oh, x);
}

obj_t* owner_heap_pop(owner_heap_t* oh, double& key)
{
    if (oh->rear == 0)
        return NULL;
    std::pair<double, obj_t*>* h = oh->h.data();
    std::pair<double, obj_t*> top = h[1];
    key = top.first;
    std::pair<double, obj_t*> x = h[oh->rear--];
    int rear = oh->rear;
    int cur = 1;
    for (;;) {
        int c = 2 * cur;
        if (c > rear)
            break;
        if (c + 1 <= rear && h[c + 1].first < h[c].first)
            c++;
        if (!(x.first > h[c].first))
            break;
        h[cur] = h[c];
        cur = c;
    }
    h[cur] = x;
    return top.second;
}

void owner_heap_release(owner_heap_t* oh)
{
    mem_sub(oh->mem, oh->counted);
    oh->h.clear();
}
