#pragma once
// What a tile's terrain description must share with its mosaic's
// description for the tile to meet its neighbours: a tile of another import
// (another unit, exaggeration, height offset, coordinate system, spacing or
// grid) would be welded where its seams do not meet.
#include <string>
#include <vector>

#include "terrain_description/description.h"
#include "terrain_description/mosaic.h"

// A field both descriptions hold: its name as the tile's description names
// it, and its value in each, as numbers or as a text.
struct SharedField {
  std::string Name;
  std::vector<double> OfTile, OfMosaic;
  std::string TileText, MosaicText;
};

// Every field the tile's description shares with the mosaic's, in the order
// they are checked: a field a later version adds joins this list.
std::vector<SharedField> SharedFields(const TerrainDescription& description, const MosaicFile& mosaic,
                                      const MosaicFileTile& tile);

// The first field whose values differ, "\"NAME\" is A, the mosaic's is B",
// or "" when every one agrees. Numbers agree only exactly: every tile of one
// import is written from the same values.
std::string FieldMismatch(const std::vector<SharedField>& fields);
