/*
 * Indexed binary min-heap.  Sifting moves only the int entries of h_arr and
 * keeps obj_arr[h_arr[p]].loc == p; equal keys never swap.  A heap of `size`
 * slots is counted as SIZE_B_HEAP + size * SIZE_HEAP_SLOT in the heap's counter.
 */
#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "b_heap.h"

static int heap_mem(int size) { return SIZE_B_HEAP + size * SIZE_HEAP_SLOT; }

static b_heap_t* new_b_heap(mem_count_t* mem, int size, bool zeroed)
{
    b_heap_t* b_h = (b_heap_t*)alloc_zeroed(1, sizeof(b_heap_t));
    b_h->mem = mem;
    b_h->size = size + 1;
    b_h->rear = 0;
    size_t n = (size_t)b_h->size;
    if (zeroed) {
        b_h->obj_arr = (h_obj_t*)alloc_zeroed(n, sizeof(h_obj_t));
        b_h->h_arr = (int*)alloc_counted(mem, n, sizeof(int), heap_mem(b_h->size));
    } else {
        b_h->obj_arr = (h_obj_t*)realloc_checked(NULL, n, sizeof(h_obj_t));
        b_h->h_arr = (int*)realloc_checked(NULL, n, sizeof(int));
        mem_add(mem, heap_mem(b_h->size));
    }
    return b_h;
}

b_heap_t* alloc_b_heap(mem_count_t* mem, int size) { return new_b_heap(mem, size, true); }

b_heap_t* alloc_b_heap_unzeroed(mem_count_t* mem, int size) { return new_b_heap(mem, size, false); }

void release_b_heap(b_heap_t* b_h)
{
    mem_sub(b_h->mem, heap_mem(b_h->size));
    free(b_h->obj_arr);
    free(b_h->h_arr);
    free(b_h);
}

/* 1 when position n1 holds the strictly smaller key, -1 when strictly greater, else 0. */
static int cmp_min(int* array, int n1, int n2, h_obj_t* obj_v)
{
    double k1 = obj_v[array[n1]].key;
    double k2 = obj_v[array[n2]].key;
    if (k1 < k2)
        return 1;
    if (k1 > k2)
        return -1;
    return 0;
}

static void swap_positions(int* array, int p1, int p2, h_obj_t* obj_v)
{
    int t = array[p1];
    array[p1] = array[p2];
    array[p2] = t;
    obj_v[array[p1]].loc = p1;
    obj_v[array[p2]].loc = p2;
}

static void b_t_heapify(int* array, int cur, h_obj_t* obj_v)
{
    /* Strictly less only: a new element stays below an equal parent. */
    while (cur > 1 && cmp_min(array, cur, cur / 2, obj_v) == 1) {
        swap_positions(array, cur, cur / 2, obj_v);
        cur /= 2;
    }
}

static void t_b_heapify(int* array, int cur, int rear, h_obj_t* obj_v)
{
    for (;;) {
        int l = 2 * cur;
        if (l > rear)
            return;
        int c = l;
        /* The left child wins a tie between the children. */
        if (l + 1 <= rear && cmp_min(array, l + 1, l, obj_v) == 1)
            c = l + 1;
        /* An element stays above an equal child. */
        if (cmp_min(array, cur, c, obj_v) >= 0)
            return;
        swap_positions(array, cur, c, obj_v);
        cur = c;
    }
}

/* Grows the element array by zero-filled slots in place where the allocator can. */
static void* grow_zeroed(void* arr, int old_n, int new_n, size_t elem)
{
    char* p = (char*)realloc_checked(arr, (size_t)new_n, elem);
    memset(p + (size_t)old_n * elem, 0, (size_t)(new_n - old_n) * elem);
    return p;
}

/* Linear growth by 1001 slots; records keep their indices.  The handle gets a
 * new header, and the counters see the larger heap added before the old one
 * is given back, exactly as for a fresh heap with the records copied over;
 * the arrays themselves are resized rather than copied, so growing a heap of
 * millions of elements stays linear. */
static void enlarge_b_heap(b_heap_t*& b_h)
{
    b_heap_t* n_h = (b_heap_t*)alloc_zeroed(1, sizeof(b_heap_t));
    n_h->size = b_h->size + 1001;
    n_h->rear = b_h->rear;
    n_h->mem = b_h->mem;
    n_h->obj_arr = (h_obj_t*)grow_zeroed(b_h->obj_arr, b_h->size, n_h->size, sizeof(h_obj_t));
    n_h->h_arr = (int*)grow_zeroed(b_h->h_arr, b_h->size, n_h->size, sizeof(int));
    memset(&n_h->obj_arr[0], 0, sizeof(h_obj_t)); /* slot 0 is never carried over */
    n_h->h_arr[0] = 0;
    mem_add(n_h->mem, heap_mem(n_h->size));
    mem_sub(b_h->mem, heap_mem(b_h->size));
    free(b_h);
    b_h = n_h;
}

void b_h_insert(b_heap_t*& b_h, int n)
{
    b_h->rear++;
    /* Growth is triggered by the element index reaching the last slot, not by rear. */
    if (n >= b_h->size - 1)
        enlarge_b_heap(b_h);
    b_h->h_arr[b_h->rear] = n;
    b_h->obj_arr[n].loc = b_h->rear;
    b_t_heapify(b_h->h_arr, b_h->rear, b_h->obj_arr);
}

/* Fills element record `rear` (element, e_tag, key), queues it and advances
 * rear to the next free record. */
void b_h_push(b_heap_t*& b_h, int& rear, void* element, int e_tag, double key)
{
    h_obj_t* e = &b_h->obj_arr[rear];
    e->element = element;
    e->e_tag = e_tag;
    e->key = key;
    b_h_insert(b_h, rear);
    rear++;
}

int b_h_get_top(b_heap_t* b_h)
{
    if (b_h->rear == 0)
        return 0;
    int top = b_h->h_arr[1];
    if (b_h->rear == 1) {
        b_h->rear = 0;
        return top;
    }
    b_h->h_arr[1] = b_h->h_arr[b_h->rear];
    b_h->obj_arr[b_h->h_arr[1]].loc = 1;
    b_h->rear--;
    t_b_heapify(b_h->h_arr, 1, b_h->rear, b_h->obj_arr);
    return top;
}

bool b_h_is_empty(b_heap_t* b_h) { return b_h->rear == 0; }

void b_h_restruct_heap(b_heap_t* b_h, int rear)
{
    memset(b_h->h_arr, 0, (size_t)b_h->size * sizeof(int));
    b_h->rear = 0;
    /* Negative keys mark dropped elements; they are left out for good. */
    for (int i = 1; i < rear; i++)
        if (b_h->obj_arr[i].key >= 0)
            b_h_insert(b_h, i);
}
