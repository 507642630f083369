/*
 * Rasterises each triangle over the grid points in its bounding box and keeps, for each point, the
 * worst height difference among the triangles that hold it. Triangles are taken first, adding up
 * area and filling the per-point errors; a second pass over the points turns those into the
 * largest error and the uncovered count. A corner index out of range ends the check early with
 * Problem set, so the other figures mean something only when Problem is empty.
 */
#include "tests/companions/export/surface_model.h"

#include <algorithm>
#include <cmath>

SurfaceCheck CheckGridSurface(size_t rows, size_t columns, const std::vector<double>& heights,
                              const std::vector<uint8_t>& outside,
                              const std::vector<std::array<uint32_t, 3>>& triangles) {
  SurfaceCheck check;
  // Unsigned arithmetic: rows and columns must be at least 1, or the subtraction wraps. A grid of
  // 3 by 3 points gives 2 * 4 = 8.
  check.GridDoubledArea = 2 * static_cast<int64_t>((rows - 1) * (columns - 1));
  const auto width = static_cast<int64_t>(columns);
  // -1 marks a point no triangle has held yet; a real error is 0 or more.
  std::vector<double> error(heights.size(), -1);
  for (const auto& triangle : triangles) {
    int64_t x[3], y[3];
    double h[3];
    for (size_t k = 0; k < 3; ++k) {
      if (triangle[k] >= heights.size()) {
        check.Problem = "a corner beyond the grid";
        return check;
      }
      x[k] = triangle[k] % width;
      y[k] = triangle[k] / width;
      h[k] = heights[triangle[k]];
    }
    const int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    // Skipped triangles cover nothing, so a point held by them alone counts as uncovered. This
    // also keeps the division by area below away from zero.
    if (area <= 0) {
      ++check.Flat;
      continue;
    }
    check.DoubledArea += area;
    for (int64_t py = *std::min_element(y, y + 3); py <= *std::max_element(y, y + 3); ++py) {
      for (int64_t px = *std::min_element(x, x + 3); px <= *std::max_element(x, x + 3); ++px) {
        int64_t w[3];
        for (size_t k = 0; k < 3; ++k) {
          const size_t u = (k + 1) % 3, v = (k + 2) % 3;
          // Twice the area of the triangle formed by the point and the edge opposite corner k; the
          // three add up to area. For corners (0,0), (2,0), (0,2) and the point (1,1) they are 0,
          // 2, 2 of 4, so heights 0, 4, 8 give 6.
          w[k] = (x[v] - x[u]) * (py - y[u]) - (y[v] - y[u]) * (px - x[u]);
        }
        // Zero passes, so a point on a shared edge is checked against the triangles on both sides.
        if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
        const auto point = static_cast<size_t>(py * width + px);
        const long double surface = (static_cast<long double>(h[0]) * static_cast<long double>(w[0]) +
                                     static_cast<long double>(h[1]) * static_cast<long double>(w[1]) +
                                     static_cast<long double>(h[2]) * static_cast<long double>(w[2])) /
                                    static_cast<long double>(area);
        error[point] = std::max(error[point], static_cast<double>(std::abs(surface - heights[point])));
      }
    }
  }
  for (size_t point = 0; point < error.size(); ++point) {
    if (!outside.empty() && outside[point] != 0) continue;
    if (error[point] < 0) {
      ++check.Uncovered;
    } else {
      check.LargestError = std::max(check.LargestError, error[point]);
    }
  }
  return check;
}
