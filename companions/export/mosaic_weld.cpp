/*
 * Joins the tiles' terrain grids into one mesh by numbering grid points over the whole mosaic.
 * MosaicGridIndex gives a seam's point the same number from either tile, and the rest builds on
 * that. WeldedMosaicTerrain stores points and faces under those numbers, dropping faces as the cut
 * asks; for a solid it first gets a mask of cells over the whole mosaic, so both sides of a seam
 * follow one mask. MosaicExportScene then puts the welded mesh in place of the tiles' own terrain
 * meshes.
 */
#include "companions/export/mosaic_weld.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "companions/export/terrain_cut.h"

namespace {

constexpr uint32_t Side = FingerprintPoints;  // the terrain mesh's vertices a side
constexpr uint32_t Steps = Side - 1;

}  // namespace

size_t MosaicGridColumns(const MosaicFile& mosaic) { return static_cast<size_t>(mosaic.Columns) * Steps + 1; }

size_t MosaicGridRows(const MosaicFile& mosaic) { return static_cast<size_t>(mosaic.Rows) * Steps + 1; }

// Neighbouring tiles share a row or column of points, so a tile advances by Steps, not Side. With
// 129 points a side, a 2 x 2 mosaic has 257 grid columns: the last point of tile (2, 1), v =
// 16640, and the first of tile (1, 2), v = 0, both land on row 128, column 128, index 33024.
uint32_t MosaicGridIndex(const MosaicFile& mosaic, int row, int column, uint32_t v) {
  // Row 1 is the north, so the south row of tiles starts the grid.
  const size_t gridRow = v / Side + static_cast<size_t>(mosaic.Rows - row) * Steps;
  const size_t gridColumn = v % Side + static_cast<size_t>(column - 1) * Steps;
  return static_cast<uint32_t>(gridRow * MosaicGridColumns(mosaic) + gridColumn);
}

std::vector<uint8_t> MosaicCellsOfTheSolid(const MosaicScenes& mosaic) {
  const size_t rows = MosaicGridRows(mosaic.Mosaic), columns = MosaicGridColumns(mosaic.Mosaic);
  std::vector<uint8_t> inside(rows * columns, 0);
  for (const PlacedTile& tile : mosaic.Tiles) {
    for (uint32_t v = 0; v < Side * Side; ++v) {
      // Marks are set and never cleared, so data in one tile is enough for a seam's point,
      // whatever the tiles' order.
      if (VertexKind(tile.Description, v) != PointKind::Outside) {
        inside[MosaicGridIndex(mosaic.Mosaic, tile.Tile.Row, tile.Tile.Column, v)] = 1;
      }
    }
  }
  const size_t cellRows = rows - 1, cellColumns = columns - 1;
  std::vector<uint8_t> kept(cellRows * cellColumns, 0);
  const auto at = [&](size_t i, size_t j) { return inside[i * columns + j] != 0; };
  for (size_t i = 0; i < cellRows; ++i) {
    for (size_t j = 0; j < cellColumns; ++j) {
      kept[i * cellColumns + j] = at(i, j) || at(i, j + 1) || at(i + 1, j) || at(i + 1, j + 1) ? 1 : 0;
    }
  }
  // Each pass adds cells only, so it ends; a cell added can make a new
  // corner contact, which the next pass joins.
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i + 1 < cellRows; ++i) {
      for (size_t j = 0; j + 1 < cellColumns; ++j) {
        uint8_t* a = &kept[i * cellColumns + j];
        uint8_t* b = &kept[i * cellColumns + j + 1];
        uint8_t* c = &kept[(i + 1) * cellColumns + j];
        uint8_t* d = &kept[(i + 1) * cellColumns + j + 1];
        // Two kept cells on a diagonal share a vertex but no edge; filling one of the other two
        // gives both an edge neighbour.
        if (*a && *d && !*b && !*c) {
          *b = 1;
          changed = true;
        } else if (*b && *c && !*a && !*d) {
          *a = 1;
          changed = true;
        }
      }
    }
  }
  return kept;
}

SceneMesh WeldedMosaicTerrain(const MosaicScenes& mosaic, MosaicCut cut) {
  SceneMesh grid;
  if (mosaic.Tiles.empty()) return grid;
  const SceneMesh& first = mosaic.Tiles.front().TileScene.Meshes[mosaic.Tiles.front().Mesh.Index];
  grid.Name = first.Name;
  grid.HasMaterialColour = first.HasMaterialColour;
  grid.MaterialColour = first.MaterialColour;
  const size_t columns = MosaicGridColumns(mosaic.Mosaic);
  // Points that no tile writes stay at the origin; no face uses them, so they drop out at the end.
  grid.Points.assign(MosaicGridRows(mosaic.Mosaic) * columns, Vector3{0, 0, 0});
  const std::vector<uint8_t> cells = cut == MosaicCut::Solid ? MosaicCellsOfTheSolid(mosaic) : std::vector<uint8_t>{};
  for (const PlacedTile& tile : mosaic.Tiles) {
    const SceneMesh& mesh = tile.TileScene.Meshes[tile.Mesh.Index];
    const int row = tile.Tile.Row, column = tile.Tile.Column;
    // A seam's point is written by both tiles; they hold it alike, and the
    // index alone decides which vertex it is.
    for (uint32_t v = 0; v < mesh.Points.size(); ++v) {
      grid.Points[MosaicGridIndex(mosaic.Mosaic, row, column, v)] = mesh.Points[v];
    }
    const std::vector<uint8_t> kept = cut == MosaicCut::Surface ? FacesInsideTheData(mesh, tile.Description)
                                                                : std::vector<uint8_t>(mesh.Faces.size(), 1);
    for (size_t f = 0; f < mesh.Faces.size(); ++f) {
      if (kept[f] == 0) continue;
      const auto& face = mesh.Faces[f];
      const std::array<uint32_t, 3> welded = {MosaicGridIndex(mosaic.Mosaic, row, column, face[0]),
                                              MosaicGridIndex(mosaic.Mosaic, row, column, face[1]),
                                              MosaicGridIndex(mosaic.Mosaic, row, column, face[2])};
      if (cut == MosaicCut::Solid) {
        // The cell a grid triangle lies in: its lowest row and column.
        size_t i = SIZE_MAX, j = SIZE_MAX;
        // Corners at (5, 7), (5, 8) and (6, 8) give cell (5, 7); the minimum works for either
        // diagonal.
        for (uint32_t corner : welded) {
          i = std::min<size_t>(i, corner / columns);
          j = std::min<size_t>(j, corner % columns);
        }
        if (cells[i * (columns - 1) + j] == 0) continue;
      }
      grid.Faces.push_back(welded);
    }
  }
  // The mask keeps each face; the call is made to leave out unused points.
  return KeptFaces(grid, std::vector<uint8_t>(grid.Faces.size(), 1));
}

MosaicScene MosaicExportScene(const MosaicScenes& mosaic, MosaicCut cut) {
  MosaicScene made;
  made.Written = MosaicAsOneScene(mosaic);
  made.Written.Meshes.clear();
  for (size_t t = 0; t < mosaic.Tiles.size(); ++t) {
    const PlacedTile& tile = mosaic.Tiles[t];
    for (size_t m = 0; m < tile.TileScene.Meshes.size(); ++m) {
      if (m != tile.Mesh.Index) {
        made.Written.Meshes.push_back(tile.TileScene.Meshes[m]);
      } else if (t == 0) {
        // Taken before the push, so it names the welded mesh; later tiles' terrain is skipped, as
        // its faces are already in there.
        made.Index = made.Written.Meshes.size();
        made.Written.Meshes.push_back(WeldedMosaicTerrain(mosaic, cut));
      }
    }
  }
  return made;
}
