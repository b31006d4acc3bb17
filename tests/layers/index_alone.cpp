/* Links against the core and index libraries only: builds, writes and
 * checks a tree without the query layer, the algorithms or the driver, so
 * a dependency of these layers on a later one fails this build. */
#include <cstdio>

#include "check_tree.h"
#include "dataset.h"
#include "irtree.h"
#include "k_list.h"

int main()
{
    const int n = 500;
    mem_count_t mem = {0, 0};
    data_t* d = alloc_data(&mem, n);
    d->dim = 2;
    for (int i = 0; i < n; i++) {
        obj_t* o = &d->obj_v[i];
        alloc_obj(o, 2);
        o->id = i + 1;
        o->MBR[0].min = o->MBR[0].max = (float)(i % 23);
        o->MBR[1].min = o->MBR[1].max = (float)(i / 23);
        k_node_t* tail = o->k_head;
        add_keyword_entry(&mem, tail, i % 7);
    }
    IRTree_t tree = {};
    build_IRTree(&mem, &tree, d);
    std::string err = check_tree(tree);
    if (!err.empty() || tree.obj_n != n) {
        fprintf(stderr, "index alone: %s\n", err.c_str());
        return 1;
    }
    release_IRTree(&tree, TREE_KEEP_OBJECTS);
    release_data(d);
    if (mem.v != 0 || tree.mem.v != 0) {
        fprintf(stderr, "index alone: the releases left %.0f query and %.0f tree bytes counted\n", mem.v, tree.mem.v);
        return 1;
    }
    puts("index alone: sound tree");
    return 0;
}
