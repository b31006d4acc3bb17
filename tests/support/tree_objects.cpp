/*
 * The objects of a tree's leaves, as the tests compare them.
 */
#include "tree_objects.h"

#include <deque>

std::vector<obj_t*> leaf_objects(const IRTree_t& tree)
{
    std::vector<obj_t*> out;
    std::deque<node_t*> q;
    if (tree.root != nullptr)
        q.push_back(tree.root);
    while (!q.empty()) {
        node_t* n = q.front();
        q.pop_front();
        for (int i = 0; i < n->num; i++) {
            if (n->level == 0)
                out.push_back((obj_t*)n->child[i]);
            else
                q.push_back((node_t*)n->child[i]);
        }
    }
    return out;
}
