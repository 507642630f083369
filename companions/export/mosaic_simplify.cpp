/*
 * Thins the triangles of a mosaic tile by tile and welds the results into one mesh. Each tile is
 * simplified on its own grid under an error bound, with the points on borders to neighbouring
 * tiles and on the outline of its cells passed as required. The surviving points then go into
 * slots of one mosaic-wide grid, so that a seam point from two tiles lands in the same slot. The
 * whole mosaic's scene is built first and its mesh is emptied and refilled, and the final counts
 * are taken once the faces of all tiles are in.
 */
#include "companions/export/mosaic_simplify.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <utility>

#include "companions/export/height_field.h"
#include "companions/export/simplify.h"
#include "companions/export/simplify_scene.h"
#include "companions/export/terrain_cut.h"
#include "companions/export/vertical_error.h"

namespace {

constexpr uint32_t Side = FingerprintPoints;
// Neighbouring tiles share their border points, so tile origins in the mosaic lie Steps apart, not
// Side.
constexpr uint32_t Steps = Side - 1;

bool HasTile(const MosaicScenes& mosaic, int row, int column) {
  return std::any_of(mosaic.Tiles.begin(), mosaic.Tiles.end(),
                     [&](const PlacedTile& t) { return t.Tile.Row == row && t.Tile.Column == column; });
}

// The tile's window of the mosaic's solid cells, in the tile's own cell
// numbering.
std::vector<uint8_t> TileCells(const MosaicScenes& mosaic, const PlacedTile& tile,
                               const std::vector<uint8_t>& mosaicCells) {
  const size_t cellColumns = MosaicGridColumns(mosaic.Mosaic) - 1;
  // Tile rows count from 1 at the north, grid rows from 0 at the south. With 3 tile rows, row 3
  // starts at grid row 0 and row 1 at 2 * Steps.
  const size_t rowStart = static_cast<size_t>(mosaic.Mosaic.Rows - tile.Tile.Row) * Steps;
  const size_t columnStart = static_cast<size_t>(tile.Tile.Column - 1) * Steps;
  std::vector<uint8_t> cells(static_cast<size_t>(Steps) * Steps);
  for (size_t i = 0; i < Steps; ++i) {
    for (size_t j = 0; j < Steps; ++j) {
      cells[i * Steps + j] = mosaicCells[(rowStart + i) * cellColumns + columnStart + j];
    }
  }
  return cells;
}

}  // namespace

// Each index is listed once, in ascending order, even for a corner on two shared borders. Both
// tiles at a seam must keep the same points there; if one dropped a point its neighbour kept, the
// edges would no longer match and the surface could crack.
std::vector<uint32_t> SharedBorderPoints(const MosaicScenes& mosaic, const PlacedTile& tile) {
  const int row = tile.Tile.Row, column = tile.Tile.Column;
  // Row 1 is the north: the tile's grid row 0 borders the tile below it.
  const bool south = HasTile(mosaic, row + 1, column), north = HasTile(mosaic, row - 1, column);
  const bool west = HasTile(mosaic, row, column - 1), east = HasTile(mosaic, row, column + 1);
  std::vector<uint32_t> points;
  for (uint32_t v = 0; v < Side * Side; ++v) {
    const uint32_t i = v / Side, j = v % Side;
    if ((south && i == 0) || (north && i == Steps) || (west && j == 0) || (east && j == Steps)) points.push_back(v);
  }
  return points;
}

SimplifiedMosaic SimplifyMosaic(const MosaicScenes& mosaic, MosaicCut cut, double maxError, double metresPerUnit) {
  assert(std::isfinite(maxError) && maxError >= 0);
  SimplifiedMosaic result;
  // Built whole whatever the cut is; the cut acts further down, through the cells and outside
  // points given to each tile.
  result.Made = MosaicExportScene(mosaic, MosaicCut::Whole);
  if (mosaic.Tiles.empty()) return result;
  SceneMesh& welded = result.Made.Written.Meshes[result.Made.Index];
  // Must be read before the points are replaced by the full grid.
  result.OriginalPoints = welded.Points.size();
  const size_t columns = MosaicGridColumns(mosaic.Mosaic);
  // One slot for each grid position, so that tiles can write by index in any order.
  welded.Points.assign(MosaicGridRows(mosaic.Mosaic) * columns, Vector3{0, 0, 0});
  welded.Faces.clear();
  const std::vector<uint8_t> solidCells =
      cut == MosaicCut::Solid ? MosaicCellsOfTheSolid(mosaic) : std::vector<uint8_t>{};
  double largest = 0;
  for (const PlacedTile& tile : mosaic.Tiles) {
    const SceneMesh& mesh = tile.TileScene.Meshes[tile.Mesh.Index];
    HeightFieldGrid grid;
    // ReadMosaicScenes checked every tile's terrain against its
    // fingerprint: the converter's even grid.
    const bool even = FindHeightFieldGrid(mesh, grid) && IsEvenGrid(mesh, grid);
    assert(even);
    (void)even;
    const std::vector<uint8_t> outside =
        cut == MosaicCut::Whole ? std::vector<uint8_t>{} : PointsOutsideTheData(tile.Description);
    const std::vector<uint8_t> cells = cut == MosaicCut::Whole     ? std::vector<uint8_t>{}
                                       : cut == MosaicCut::Surface ? CellsWithData(tile.Description)
                                                                   : TileCells(mosaic, tile, solidCells);
    // A point on both a seam and the outline is in this list twice.
    std::vector<uint32_t> required = SharedBorderPoints(mosaic, tile);
    if (!cells.empty()) {
      const std::vector<uint32_t> outline = OutlinePoints(grid.Rows, grid.Columns, cells);
      required.insert(required.end(), outline.begin(), outline.end());
    }
    // maxError is in metres of the ground, the tile's heights in scene units. With an exaggeration
    // of 2 and 10 metres per unit the factor is 0.2: a bound of 5 m becomes 1 unit, and an error
    // of 0.5 units is reported as 2.5 m.
    const double sceneUnitsPerMetre = tile.Description.VerticalExaggeration / metresPerUnit;
    VerticalError error;
    std::vector<uint32_t> kept;
    const SceneMesh simplified = SimplifiedWithinBound(mesh, grid, maxError * sceneUnitsPerMetre, outside,
                                                       std::move(required), cells, error, &kept);
    largest = std::max(largest, error.Largest / sceneUnitsPerMetre);
    const int row = tile.Tile.Row, column = tile.Tile.Column;
    // A seam's point is written by both tiles alike; its grid index alone
    // makes it one vertex.
    for (size_t p = 0; p < kept.size(); ++p) {
      welded.Points[MosaicGridIndex(mosaic.Mosaic, row, column, kept[p])] = simplified.Points[p];
    }
    for (const auto& face : simplified.Faces) {
      // Two steps per corner: kept turns the simplified mesh's index into the tile's grid index,
      // which then becomes the mosaic's. The corner order stays, and with it the facing.
      welded.Faces.push_back({MosaicGridIndex(mosaic.Mosaic, row, column, kept[face[0]]),
                              MosaicGridIndex(mosaic.Mosaic, row, column, kept[face[1]]),
                              MosaicGridIndex(mosaic.Mosaic, row, column, kept[face[2]])});
    }
  }
  // Every face is marked to stay. The counts follow this call because until here the points are
  // the whole grid, unused slots at the origin included.
  welded = KeptFaces(welded, std::vector<uint8_t>(welded.Faces.size(), 1));
  result.Points = welded.Points.size();
  result.Triangles = welded.Faces.size();
  result.LargestError = largest;
  return result;
}
