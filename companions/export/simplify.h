#pragma once
// Fewer triangles for a height field with a guaranteed vertical error:
// greedy insertion into a Delaunay triangulation (Garland and Heckbert,
// "Fast Polygonal Approximation of Terrains and Height Fields", 1995). The
// four corners of the grid start as two triangles; the grid point farthest
// (vertically) from the surface is inserted, the triangulation made Delaunay
// again by edge flips, and so on until no grid point is farther than the
// bound.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "companions/export/height_field.h"
#include "companions/scene_read/scene.h"

// Heights of a grid, row after row; point (row r, column c) at
// r * Columns + c, at x = c, y = r of the grid's own plane.
struct HeightGrid {
  size_t Rows = 0;
  size_t Columns = 0;
  std::vector<double> Heights;
  // Per point, non-zero when it lies outside the data: its height is not
  // bound by the error and it is never inserted. Empty when every point is
  // inside.
  std::vector<uint8_t> Outside;
};

struct GridSurface {
  // The grid points kept, ascending.
  std::vector<uint32_t> Points;
  // Indices into Points, counter-clockwise with the column as x and the row
  // as y; no triangle is without area.
  std::vector<std::array<uint32_t, 3>> Triangles;
};

// The triangulation of the grid (at least 2 x 2) whose every point inside
// the data lies at most maxError (>= 0) above or below it, as the
// triangulation interpolates it. With maxError 0 only the points that an
// exact surface needs are kept. The required points are inserted first,
// after the corners.
GridSurface SimplifyHeightGrid(const HeightGrid& grid, double maxError, const std::vector<uint32_t>& required = {});

// True when the grid's points lie evenly spaced (each row and each column a
// constant step in x and y, within the precision of the file's floats), so
// that the grid's own plane maps onto x-y by one affine map and a triangle
// of grid points covers the same points in both.
bool IsEvenGrid(const SceneMesh& mesh, const HeightFieldGrid& grid);

// The mesh, an even height-field grid, with the points and faces of its
// simplified surface: the points in their grid order, the faces turning
// the way the grid's own do. outside and required as for
// SimplifyHeightGrid, by the mesh's point numbers. keptCells, when not
// empty, flags the grid's cells ((Rows - 1) x (Columns - 1), row 0 first)
// to write: a triangle is kept when its centre lies in one, and the points
// no kept triangle uses are dropped. For the written triangles to cover
// exactly the kept cells, required holds OutlinePoints of them. gridPoints,
// when given, receives each written point's number in the mesh.
SceneMesh SimplifiedMesh(const SceneMesh& mesh, const HeightFieldGrid& grid, double maxError,
                         const std::vector<uint8_t>& outside, const std::vector<uint32_t>& required = {},
                         const std::vector<uint8_t>& keptCells = {}, std::vector<uint32_t>* gridPoints = nullptr);
