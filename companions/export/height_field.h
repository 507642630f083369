#pragma once
// Which meshes are height fields: a grid of points, row after row, each
// cell split into two triangles, every triangle facing the same way when
// seen from above. Only such a mesh has one height over each point of its
// ground plan, so only it can be closed into a solid by walls and a bottom.
#include <cstddef>

#include "companions/scene_read/scene.h"

struct HeightFieldGrid {
  size_t Rows = 0;
  size_t Columns = 0;
  // +1 when the triangles turn counter-clockwise seen from +z (they face
  // up), -1 when they all turn clockwise.
  int Facing = 0;
};

// Fills grid and returns true when the mesh is a height field: its points
// are Rows x Columns (both at least 2) in row-major order, its faces are
// exactly the two triangles of each cell split along one of its diagonals
// (in any order, with any corner first), and every face has a non-zero area
// in the x-y plane with the same turning sense.
bool FindHeightFieldGrid(const SceneMesh& mesh, HeightFieldGrid& grid);
