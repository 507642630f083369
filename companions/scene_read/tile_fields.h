#pragma once
// What a tile's terrain description must share with its mosaic's
// description for the tile to meet its neighbours: a tile of another import
// (another unit, exaggeration, height offset, coordinate system, spacing or
// grid) would be welded where its seams do not meet.
#include <string>
#include <vector>

#include "companions/terrain_description/description.h"
#include "companions/terrain_description/mosaic.h"

// A field both descriptions hold: its name as the tile's description names
// it, whether the two agree, and each value as a message tells it.
struct SharedField {
  std::string Name;
  bool Same = true;
  std::string OfTile, OfMosaic;
};

// Every field the tile's description shares with the mosaic's, in the order
// they are checked: a field a later version adds joins this list. Numbers
// agree only exactly, since every tile of one import is written from the
// same values; coordinate systems when OGR finds them the same.
std::vector<SharedField> SharedFields(const TerrainDescription& description, const MosaicFile& mosaic,
                                      const MosaicFileTile& tile);

// The first field that does not agree, "\"NAME\" is A, the mosaic's is B",
// or "" when every one agrees.
std::string FieldMismatch(const std::vector<SharedField>& fields);

// Whether two coordinate systems' WKT texts are one system by OGR's
// IsSame: two empty texts are, an empty and another are not, and a text
// OGR cannot read is the same only as itself.
bool SameCoordinateSystem(const std::string& first, const std::string& second);
