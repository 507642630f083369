#include "companions/export/simplify_scene.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "companions/export/height_field.h"
#include "companions/export/simplify.h"
#include "companions/export/terrain_cut.h"
#include "companions/export/vertical_error.h"
#include "companions/scene_read/name_text.h"

SimplifiedScene SimplifyScene(const Scene& scene, double maxError, const TerrainUnit& unit,
                              const std::vector<std::vector<uint8_t>>& outside,
                              const std::vector<std::vector<uint8_t>>& keptCells) {
  assert(std::isfinite(maxError) && maxError >= 0);
  SimplifiedScene result;
  result.Written = scene;
  result.Facing.assign(scene.Meshes.size(), 0);
  const double limit = maxError * unit.SceneUnitsPerUnit;
  double largest = 0;
  for (size_t m = 0; m < scene.Meshes.size(); ++m) {
    const SceneMesh& mesh = scene.Meshes[m];
    if (mesh.Faces.empty()) continue;
    HeightFieldGrid grid;
    if (!FindHeightFieldGrid(mesh, grid) || !IsEvenGrid(mesh, grid)) {
      result.Notes.push_back("mesh \"" + NameText(mesh.Name) +
                             "\" is not an evenly spaced height-field grid: written as it is, not simplified");
      continue;
    }
    static const std::vector<uint8_t> everyPointInside;
    const std::vector<uint8_t>& mask = m < outside.size() ? outside[m] : everyPointInside;
    assert(mask.empty() || mask.size() == mesh.Points.size());
    static const std::vector<uint8_t> everyCell;
    const std::vector<uint8_t>& cells = m < keptCells.size() ? keptCells[m] : everyCell;
    assert(cells.empty() || cells.size() == (grid.Rows - 1) * (grid.Columns - 1));
    std::vector<uint32_t> required;
    if (!cells.empty()) required = OutlinePoints(grid.Rows, grid.Columns, cells);
    VerticalError error;
    SceneMesh simplified = SimplifiedWithinBound(mesh, grid, limit, mask, std::move(required), cells, error);
    largest = std::max(largest, error.Largest);
    ++result.Simplified;
    result.OriginalPoints += mesh.Points.size();
    result.Points += simplified.Points.size();
    result.Triangles += simplified.Faces.size();
    result.Facing[m] = grid.Facing;
    result.Written.Meshes[m] = std::move(simplified);
  }
  result.LargestError = largest / unit.SceneUnitsPerUnit;
  return result;
}

SceneMesh SimplifiedWithinBound(const SceneMesh& mesh, const HeightFieldGrid& grid, double limit,
                                const std::vector<uint8_t>& outside, std::vector<uint32_t> required,
                                const std::vector<uint8_t>& keptCells, VerticalError& error,
                                std::vector<uint32_t>* gridPoints) {
  // The file's points are floats, so a grid is even only to their
  // precision, and the written surface can stand a little farther from a
  // point than the grid's own plane says: a point the measure on the
  // written triangles finds beyond the bound is required as a vertex, and
  // the surface made again, until none is. The loop ends: each round
  // requires at least one more of the mesh's points.
  for (;;) {
    SceneMesh simplified = SimplifiedMesh(mesh, grid, limit, outside, required, keptCells, gridPoints);
    error = MeasureVerticalError(mesh.Points, outside, simplified);
    assert(error.Uncovered == 0);
    const size_t before = required.size();
    for (size_t i = 0; i < error.Distance.size(); ++i) {
      if (error.Distance[i] > limit) required.push_back(static_cast<uint32_t>(i));
    }
    if (required.size() == before) return simplified;
  }
}

std::string SimplificationReport(const SimplifiedScene& simplified, const TerrainUnit& unit) {
  char error[32];
  // Three significant digits always fit.
  (void)std::snprintf(error, sizeof error, "%.3g", simplified.LargestError);
  return "max vertical error " + std::string(error) + " " + unit.Name + "; " + std::to_string(simplified.Points) +
         " of " + std::to_string(simplified.OriginalPoints) + " vertices, " + std::to_string(simplified.Triangles) +
         " triangles";
}
