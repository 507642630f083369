#pragma once
// A mosaic's terrain as one mesh: the tiles' grids joined by grid index, so
// that a seam's points are one set of vertices shared by the faces on both
// sides (never by comparing coordinates, which the converter accumulates).
#include <cstdint>
#include <vector>

#include "companions/scene_read/mosaic_scenes.h"
#include "companions/scene_read/scene.h"

// The mosaic's grid points a side: 128 vertices a tile and one more.
size_t MosaicGridColumns(const MosaicFile& mosaic);
size_t MosaicGridRows(const MosaicFile& mosaic);

// The index of vertex v of tile (row, column) in the mosaic's grid of
// MosaicGridRows x MosaicGridColumns points, row 0 (the south) first.
uint32_t MosaicGridIndex(const MosaicFile& mosaic, int row, int column, uint32_t v);

// How the tiles are cut: not at all, to the faces with a corner in the data
// (a surface), or to the cells of the solid over the whole mosaic.
enum class MosaicCut { Whole, Surface, Solid };

// The cells (MosaicGridRows - 1 rows of MosaicGridColumns - 1, row 0 the
// south) a solid over the mosaic is built on: those with a corner in some
// tile's data, joined across the seams as CellsOfTheSolid joins one
// terrain's, so that no two cells meet at a corner only.
std::vector<uint8_t> MosaicCellsOfTheSolid(const MosaicScenes& mosaic);

// Every tile's terrain faces in one mesh on the mosaic's grid, cut as asked;
// the points no face uses are left out, the others kept in grid order.
SceneMesh WeldedMosaicTerrain(const MosaicScenes& mosaic, MosaicCut cut);

// The scene to export: the welded terrain in place of the first tile's
// terrain mesh (Index names it), the other meshes of every tile, the
// mosaic's one camera and light (MosaicAsOneScene).
struct MosaicScene {
  Scene Written;
  size_t Index = 0;
};
MosaicScene MosaicExportScene(const MosaicScenes& mosaic, MosaicCut cut);
