/*
 * Stable counting sort of items into grid cells (point_grid.h).
 */
#include "point_grid.h"

void grid_bucket(const std::vector<int>& cell, int cells, std::vector<int>& cell_start,
                 std::vector<int>& slot_item)
{
    cell_start.assign((size_t)cells + 1, 0);
    // Counts sit one entry up so the sums become starts: cells 1, 0, 1 give 0, 1, 2, then 0, 1, 3.
    for (int c : cell)
        cell_start[c + 1]++;
    for (int c = 1; c <= cells; c++)
        cell_start[c] += cell_start[c - 1];
    // A copy, since placing items advances these positions while cell_start must keep the starts.
    std::vector<int> fill(cell_start.begin(), cell_start.end() - 1);
    slot_item.assign(cell.size(), 0);
    for (size_t i = 0; i < cell.size(); i++)
        slot_item[fill[cell[i]]++] = (int)i;
}
