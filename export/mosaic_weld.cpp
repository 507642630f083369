/*
 * Joins the terrain of a mosaic's tiles into one mesh and puts it into a scene for export. A
 * tile's vertex number and the tile's place together give an index in one large grid, and both
 * points and faces go through that same mapping, which is what makes neighbours share their seam
 * vertices. The grid starts out full size, and points without a face are dropped at the end.
 */
#include "export/mosaic_weld.h"

#include "export/terrain_cut.h"

namespace {

constexpr uint32_t Side = FingerprintPoints;  // the terrain mesh's vertices a side
// Neighbours share their edge points, so each further tile adds one point less than its side.
constexpr uint32_t Steps = Side - 1;

}  // namespace

size_t MosaicGridColumns(const MosaicFile& mosaic) { return static_cast<size_t>(mosaic.Columns) * Steps + 1; }

size_t MosaicGridRows(const MosaicFile& mosaic) { return static_cast<size_t>(mosaic.Rows) * Steps + 1; }

// With 129 points a side and 2 x 2 tiles, the grid is 257 wide. Vertex 0 of tile (1, 2) and vertex
// 16640 of tile (2, 1) are the same corner, and both give 128 * 257 + 128 = 33024.
uint32_t MosaicGridIndex(const MosaicFile& mosaic, int row, int column, uint32_t v) {
  // Row 1 is the north, so the south row of tiles starts the grid.
  const size_t gridRow = v / Side + static_cast<size_t>(mosaic.Rows - row) * Steps;
  const size_t gridColumn = v % Side + static_cast<size_t>(column - 1) * Steps;
  return static_cast<uint32_t>(gridRow * MosaicGridColumns(mosaic) + gridColumn);
}

SceneMesh WeldedMosaicTerrain(const MosaicScenes& mosaic, bool whole) {
  SceneMesh grid;
  if (mosaic.Tiles.empty()) return grid;
  const SceneMesh& first = mosaic.Tiles.front().TileScene.Meshes[mosaic.Tiles.front().Mesh.Index];
  grid.Name = first.Name;
  grid.HasMaterialColour = first.HasMaterialColour;
  grid.MaterialColour = first.MaterialColour;
  // Grid places that no tile fills stay at the origin; no face refers to them, so they do not
  // reach the result.
  grid.Points.assign(MosaicGridRows(mosaic.Mosaic) * MosaicGridColumns(mosaic.Mosaic), Vector3{0, 0, 0});
  for (const PlacedTile& tile : mosaic.Tiles) {
    const SceneMesh& mesh = tile.TileScene.Meshes[tile.Mesh.Index];
    const int row = tile.Tile.Row, column = tile.Tile.Column;
    // A seam's point is written by both tiles; they hold it alike, and the
    // index alone decides which vertex it is.
    for (uint32_t v = 0; v < mesh.Points.size(); ++v) {
      grid.Points[MosaicGridIndex(mosaic.Mosaic, row, column, v)] = mesh.Points[v];
    }
    const std::vector<uint8_t> kept =
        whole ? std::vector<uint8_t>(mesh.Faces.size(), 1) : FacesInsideTheData(mesh, tile.Description);
    for (size_t f = 0; f < mesh.Faces.size(); ++f) {
      if (kept[f] == 0) continue;
      const auto& face = mesh.Faces[f];
      grid.Faces.push_back({MosaicGridIndex(mosaic.Mosaic, row, column, face[0]),
                            MosaicGridIndex(mosaic.Mosaic, row, column, face[1]),
                            MosaicGridIndex(mosaic.Mosaic, row, column, face[2])});
    }
  }
  // The mask keeps every face; the call is made to drop unused points and renumber the corners.
  return KeptFaces(grid, std::vector<uint8_t>(grid.Faces.size(), 1));
}

Scene MosaicExportScene(const MosaicScenes& mosaic, bool whole) {
  Scene scene = MosaicAsOneScene(mosaic);
  // Only the meshes are replaced; the joined scene's camera and light stay.
  scene.Meshes.clear();
  for (size_t t = 0; t < mosaic.Tiles.size(); ++t) {
    const PlacedTile& tile = mosaic.Tiles[t];
    for (size_t m = 0; m < tile.TileScene.Meshes.size(); ++m) {
      if (m != tile.Mesh.Index) {
        scene.Meshes.push_back(tile.TileScene.Meshes[m]);
      } else if (t == 0) {
        // The weld already covers all tiles, so it is added once, and the later tiles' own terrain
        // meshes are skipped.
        scene.Meshes.push_back(WeldedMosaicTerrain(mosaic, whole));
      }
    }
  }
  return scene;
}
