#pragma once
// A model of its own for a triangulated height grid, to check a surface
// without the production code: every grid point against the triangles
// whose boxes hold it, the surface's height there interpolated with exact
// integer weights, the triangles' areas summed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SurfaceCheck {
  // The largest vertical distance of a grid point (inside the data) from
  // the triangles that hold it, and the points that none holds.
  double LargestError = 0;
  size_t Uncovered = 0;
  // Triangles without area or turning clockwise, column as x, row as y.
  size_t Flat = 0;
  // Twice the triangles' summed area against twice the grid's: equal when
  // they cover it without overlap.
  int64_t DoubledArea = 0;
  int64_t GridDoubledArea = 0;
  std::string Problem;
};

// heights row after row (point r * columns + c at x = c, y = r); triangles
// by grid point; outside as the export's masks, empty for none.
SurfaceCheck CheckGridSurface(size_t rows, size_t columns, const std::vector<double>& heights,
                              const std::vector<uint8_t>& outside,
                              const std::vector<std::array<uint32_t, 3>>& triangles);
