/*
 * Bucketing of points into the cells of a regular grid, shared by the
 * query-time candidate grids.  A coordinate outside the grid (or NaN) goes
 * to the nearest border cell; bucketing is stable, so the points of a cell
 * keep the order they were given in.
 */
#ifndef POINT_GRID_H
#define POINT_GRID_H

#include <cmath>
#include <vector>

/* The cell, 0 .. n - 1, of coordinate v on an axis starting at from with
 * cells of the given width. */
static inline int grid_cell_of(double v, double from, double width, int n)
{
    double c = std::floor((v - from) / width);
    if (!(c > 0))
        return 0;
    return c >= n - 1 ? n - 1 : (int)c;
}

/* Given the cell of each item, fills cell_start (cells + 1 entries: cell c
 * holds slots cell_start[c] .. cell_start[c + 1] - 1) and slot_item (per
 * slot the item in it, ascending within a cell). */
void grid_bucket(const std::vector<int>& cell, int cells, std::vector<int>& cell_start,
                 std::vector<int>& slot_item);

#endif
