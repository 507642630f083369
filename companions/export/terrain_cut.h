#pragma once
// The scene's terrain cut to its outline: what a description says lies
// outside the data is left out of what is written. The terrain mesh is the
// converter's 129 x 129 grid; its cells are 128 x 128, row 0 first.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "companions/scene_read/scene.h"
#include "companions/terrain_description/description.h"

// Per point of the terrain mesh, non-zero for one outside the data.
std::vector<uint8_t> PointsOutsideTheData(const TerrainDescription& description);

// The cells with a corner in the data: a simplified surface keeps exactly
// these, as its triangles are not the grid's own.
std::vector<uint8_t> CellsWithData(const TerrainDescription& description);

// Per face of the grid mesh (columns points a row), whether the cell it lies
// in is one of keptCells.
std::vector<uint8_t> FacesInCells(const SceneMesh& mesh, size_t columns, const std::vector<uint8_t>& keptCells);

// The mesh with only the faces flagged in kept, the points no kept face uses
// dropped and the faces' indices renumbered; the points keep their order.
SceneMesh KeptFaces(const SceneMesh& mesh, const std::vector<uint8_t>& kept);

// The grid points at the corners of the edges between a kept cell and a cell
// that is not kept (cells (rows - 1) x (columns - 1)), ascending. A
// triangulation that has them all as vertices has each of those edges (a
// grid step long, so no other grid point lies on its smallest circle) as
// one of its own Delaunay edges, and so no triangle crosses the outline.
std::vector<uint32_t> OutlinePoints(size_t rows, size_t columns, const std::vector<uint8_t>& keptCells);

// The scene with its terrain mesh (terrainMesh, the converter's grid) cut to
// the data: for a surface, without the faces whose three corners all lie
// outside the data (FacesInsideTheData); for a solid, the faces of
// CellsOfTheSolid. Facing, per mesh, is the cut terrain's turning sense seen
// from +z as BuildPrintMesh takes it (0 where it is not a height-field grid).
struct CutScene {
  Scene Written;
  std::vector<int> Facing;
};
CutScene CutToTheData(const Scene& scene, size_t terrainMesh, const TerrainDescription& description, bool solid);
