#pragma once
// A mosaic's terrain with fewer triangles: each tile simplified on its own
// grid with every point of a border it shares with a neighbour kept as a
// vertex, so both sides of a seam have the same vertices and no crack can
// open between them; then the tiles welded by grid index.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "companions/export/mosaic_weld.h"
#include "companions/scene_read/mosaic_scenes.h"

// The tile's grid points (its own numbering, 129 x 129, row 0 the south)
// that lie on a border it shares with another tile of the mosaic, ascending.
std::vector<uint32_t> SharedBorderPoints(const MosaicScenes& mosaic, const PlacedTile& tile);

struct SimplifiedMosaic {
  // The export scene as MosaicExportScene makes it, its terrain simplified.
  MosaicScene Made;
  // The welded terrain's points before (as MosaicCut::Whole welds them)
  // and after, its triangles after, and the largest vertical distance
  // of a tile's point inside the data (every point, cut Whole) from that
  // tile's simplified triangles, in metres of the source.
  size_t OriginalPoints = 0;
  size_t Points = 0;
  size_t Triangles = 0;
  double LargestError = 0;
};

// maxError (>= 0, finite) in metres of the source; a scene unit is
// metresPerUnit of them over each tile's vertical exaggeration in height.
// The tiles are cut as MosaicExportScene cuts them.
SimplifiedMosaic SimplifyMosaic(const MosaicScenes& mosaic, MosaicCut cut, double maxError, double metresPerUnit);
