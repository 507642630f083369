#pragma once
// A mosaic's terrain as one mesh: the tiles' grids joined by grid index, so
// that a seam's points are one set of vertices shared by the faces on both
// sides (never by comparing coordinates, which the converter accumulates).
#include "scene_read/mosaic_scenes.h"
#include "scene_read/scene.h"

// The mosaic's grid points a side: 128 vertices a tile and one more.
size_t MosaicGridColumns(const MosaicFile& mosaic);
size_t MosaicGridRows(const MosaicFile& mosaic);

// The index of vertex v of tile (row, column) in the mosaic's grid of
// MosaicGridRows x MosaicGridColumns points, row 0 (the south) first.
uint32_t MosaicGridIndex(const MosaicFile& mosaic, int row, int column, uint32_t v);

// Every tile's terrain faces in one mesh on the mosaic's grid, each tile cut
// to its data (FacesInsideTheData) unless whole is set; the points no face
// uses are left out, the others kept in grid order.
SceneMesh WeldedMosaicTerrain(const MosaicScenes& mosaic, bool whole);

// The scene to export: the welded terrain in place of the first tile's
// terrain mesh, the other meshes of every tile, the mosaic's one camera and
// light (MosaicAsOneScene).
Scene MosaicExportScene(const MosaicScenes& mosaic, bool whole);
