/*
 * Turns a terrain description into flags per cell or per face and cuts the scene's terrain mesh by
 * them. The flags travel as flat, row-by-row byte arrays. CutToTheData copies the scene, picks the
 * faces by cell for a solid or through FacesInsideTheData for a surface, and has KeptFaces rebuild
 * that one mesh. OutlinePoints works from cell flags alone and needs no mesh.
 */
#include "companions/export/terrain_cut.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <vector>

#include "companions/export/height_field.h"
#include "companions/scene_read/scene_terrain.h"

namespace {

constexpr size_t Side = FingerprintPoints;
constexpr size_t Cells = Side - 1;

}  // namespace

std::vector<uint8_t> PointsOutsideTheData(const TerrainDescription& description) {
  std::vector<uint8_t> outside(Side * Side, 0);
  for (size_t vertex = 0; vertex < outside.size(); ++vertex) {
    outside[vertex] = VertexKind(description, vertex) == PointKind::Outside ? 1 : 0;
  }
  return outside;
}

std::vector<uint8_t> CellsWithData(const TerrainDescription& description) {
  const std::vector<uint8_t> outside = PointsOutsideTheData(description);
  std::vector<uint8_t> kept(Cells * Cells, 0);
  for (size_t i = 0; i < Cells; ++i) {
    for (size_t j = 0; j < Cells; ++j) {
      const size_t corner = i * Side + j;
      const bool data = outside[corner] == 0 || outside[corner + 1] == 0 || outside[corner + Side] == 0 ||
                        outside[corner + Side + 1] == 0;
      kept[i * Cells + j] = data ? 1 : 0;
    }
  }
  return kept;
}

std::vector<uint8_t> FacesInCells(const SceneMesh& mesh, size_t columns, const std::vector<uint8_t>& keptCells) {
  assert(columns >= 2);
  std::vector<uint8_t> kept(mesh.Faces.size(), 0);
  for (size_t f = 0; f < mesh.Faces.size(); ++f) {
    const auto& face = mesh.Faces[f];
    // The cell is the face's lowest row and lowest column, taken separately because no corner need
    // hold both. With 129 columns, face 131, 259, 260 has its corners at (1, 2), (2, 1) and (2,
    // 2), so it lies in row 1, column 1, which is cell 129.
    const size_t row = std::min({face[0], face[1], face[2]}) / columns;
    const size_t column = std::min({face[0] % columns, face[1] % columns, face[2] % columns});
    const size_t cell = row * (columns - 1) + column;
    // Without the column test, a face wholly in the last column of points would take the index of
    // the next row's first cell.
    kept[f] = column + 1 < columns && cell < keptCells.size() && keptCells[cell] != 0 ? 1 : 0;
  }
  return kept;
}

SceneMesh KeptFaces(const SceneMesh& mesh, const std::vector<uint8_t>& kept) {
  assert(kept.size() == mesh.Faces.size());
  SceneMesh cut;
  cut.Name = mesh.Name;
  cut.HasMaterialColour = mesh.HasMaterialColour;
  cut.MaterialColour = mesh.MaterialColour;
  constexpr uint32_t Unused = UINT32_MAX;
  std::vector<uint32_t> number(mesh.Points.size(), Unused);
  for (size_t f = 0; f < mesh.Faces.size(); ++f) {
    if (kept[f] != 0) {
      for (uint32_t corner : mesh.Faces[f]) number[corner] = 0;
    }
  }
  // Numbers are given only after every kept face has marked its corners, so a shared point is
  // written once and in its old order: used points 1, 3 and 4 become 0, 1 and 2.
  for (size_t p = 0; p < mesh.Points.size(); ++p) {
    if (number[p] == Unused) continue;
    number[p] = static_cast<uint32_t>(cut.Points.size());
    cut.Points.push_back(mesh.Points[p]);
  }
  for (size_t f = 0; f < mesh.Faces.size(); ++f) {
    if (kept[f] == 0) continue;
    const auto& face = mesh.Faces[f];
    cut.Faces.push_back({number[face[0]], number[face[1]], number[face[2]]});
  }
  return cut;
}

std::vector<uint32_t> OutlinePoints(size_t rows, size_t columns, const std::vector<uint8_t>& keptCells) {
  assert(rows >= 2 && columns >= 2 && keptCells.size() == (rows - 1) * (columns - 1));
  // Flags let a point shared by two edges come out once. With 3 x 3 points and only cell 0 kept,
  // edges 1-4 and 3-4 are flagged and the result is 1, 3, 4. The grid's own border has no cell
  // beyond it and adds nothing.
  std::vector<uint8_t> onOutline(rows * columns, 0);
  const auto kept = [&](size_t i, size_t j) { return keptCells[i * (columns - 1) + j] != 0; };
  for (size_t i = 0; i + 1 < rows; ++i) {
    for (size_t j = 0; j + 1 < columns; ++j) {
      // The edge on the cell's right, between it and the next cell of its
      // row, and the edge above it, between it and the cell of the next row.
      if (j + 2 < columns && kept(i, j) != kept(i, j + 1)) {
        onOutline[i * columns + j + 1] = 1;
        onOutline[(i + 1) * columns + j + 1] = 1;
      }
      if (i + 2 < rows && kept(i, j) != kept(i + 1, j)) {
        onOutline[(i + 1) * columns + j] = 1;
        onOutline[(i + 1) * columns + j + 1] = 1;
      }
    }
  }
  std::vector<uint32_t> points;
  for (size_t p = 0; p < onOutline.size(); ++p) {
    if (onOutline[p] != 0) points.push_back(static_cast<uint32_t>(p));
  }
  return points;
}

CutScene CutToTheData(const Scene& scene, size_t terrainMesh, const TerrainDescription& description, bool solid) {
  assert(terrainMesh < scene.Meshes.size());
  CutScene cut;
  cut.Written = scene;
  cut.Facing.assign(scene.Meshes.size(), 0);
  const SceneMesh& mesh = scene.Meshes[terrainMesh];
  HeightFieldGrid grid;
  // The facing is taken from the uncut mesh, since dropping points breaks the grid's regular
  // numbering. KeptFaces keeps each face's corner order, so the sense still holds after the cut.
  if (FindHeightFieldGrid(mesh, grid) && grid.Columns == Side) cut.Facing[terrainMesh] = grid.Facing;
  const std::vector<uint8_t> kept =
      solid ? FacesInCells(mesh, Side, CellsOfTheSolid(description)) : FacesInsideTheData(mesh, description);
  cut.Written.Meshes[terrainMesh] = KeptFaces(mesh, kept);
  return cut;
}
