#pragma once
// A scene's terrain written with fewer triangles: every mesh that is an
// evenly spaced height-field grid replaced by its simplified surface, whose
// error is then measured on the written triangles themselves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "companions/export/height_field.h"
#include "companions/export/vertical_error.h"
#include "companions/scene_read/scene.h"

// The unit the bound and the measured error are given in.
struct TerrainUnit {
  // Scene units in one of it: 1 for scene units; 1 / m for metres in a
  // scene whose unit is m metres.
  double SceneUnitsPerUnit = 1;
  std::string Name = "units";
};

struct SimplifiedScene {
  // The scene as it is to be written.
  Scene Written;
  // Per mesh: the turning sense seen from +z (+1 counter-clockwise) of a
  // simplified mesh, a height field that is no longer a grid; 0 for a mesh
  // left as it was.
  std::vector<int> Facing;
  // Over the simplified meshes: the points before and after, the triangles
  // after, and the largest vertical distance of a point before from the
  // triangles after, in the unit.
  size_t Simplified = 0;
  size_t OriginalPoints = 0;
  size_t Points = 0;
  size_t Triangles = 0;
  double LargestError = 0;
  // Lines for standard error: the meshes left as they were.
  std::vector<std::string> Notes;
};

// maxError (>= 0, finite) in unit. outside: per mesh, per point, non-zero
// for a point outside the data, which the bound does not cover; a mesh
// without an entry (or with an empty one) has every point inside.
// keptCells: per mesh, the grid's cells to write (row 0 first), the
// triangles of the others left out; none for a mesh written whole.
SimplifiedScene SimplifyScene(const Scene& scene, double maxError, const TerrainUnit& unit,
                              const std::vector<std::vector<uint8_t>>& outside,
                              const std::vector<std::vector<uint8_t>>& keptCells = {});

// The mesh (an even height-field grid) simplified within limit, in its
// points' own unit, as SimplifiedMesh makes it, and made again with every
// point the measure on the written triangles finds beyond the limit as one
// more required vertex until none is. error is that last measure;
// gridPoints, when given, each written point's number in the mesh.
SceneMesh SimplifiedWithinBound(const SceneMesh& mesh, const HeightFieldGrid& grid, double limit,
                                const std::vector<uint8_t>& outside, std::vector<uint32_t> required,
                                const std::vector<uint8_t>& keptCells, VerticalError& error,
                                std::vector<uint32_t>* gridPoints = nullptr);

// "max vertical error 4.97 units; 6102 of 16641 vertices, 12031 triangles"
std::string SimplificationReport(const SimplifiedScene& simplified, const TerrainUnit& unit);
