#pragma once
// tervolk-import --tiles: the region read tile by tile in pieces, so memory
// stays bounded whatever the source, and written as a mosaic of DEMs that
// meet without a crack, each with its terrain description, and
// NAME.mosaic.json over them.
#include <cstdint>
#include <string>
#include <vector>

#include "companions/front_end/run_result.h"
#include "companions/import/import_run.h"
#include "companions/import/tiles.h"
#include "companions/terrain_description/description.h"

// One tile's heights in whole units and what the source said at each point,
// its heights' range in metres, and the points clamped into 16 bits.
struct TileHeights {
  std::vector<int16_t> Units;
  std::vector<PointKind> Kinds;
  double LowestMetres = 0, HighestMetres = 0;
  long Filled = 0, Outside = 0, Clamped = 0;
};

// The kinds of a tile's points as a mosaic takes them: a hole that reaches a
// border it shares with a neighbour lies outside the data like the NoData
// at the region's edge, since the neighbour would fill it from another rim;
// a hole within the tile is filled from its own rim alone.
void ShareHoles(std::vector<PointKind>& kinds, int columnIndex, const TileGrid& grid, int rowIndex);

// The mosaic run: CheckOptions, the tiles and their names settled, the
// region surveyed for the one unit and datum and the one camera and light,
// then every tile (or the one --tile names) and the mosaic's description
// written: every file into a temporary first, none renamed into place until
// all are written, so a failure replaces nothing.
CompanionRun RunMosaic(const ImportOptions& options);
