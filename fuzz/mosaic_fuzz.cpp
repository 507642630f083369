// Feeds mosaic descriptions through the reader the preview and the export
// share, built from the fuzz bytes over the reader's own table of fields
// (see json_mutations.h): depth, types, ranges, the tiles' places. Every
// text must end in a mosaic or a problem, never a crash, an exception or a
// hang; a mosaic read has every number in its range and every tile in its
// place.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/json_mutations.h"
#include "companions/terrain_description/mosaic.h"

namespace {

// Two columns and two rows, keys in the import's order.
const char* const Good = R"({
  "version": 1, "name": "lux", "source": "lux.tif", "coordinate_system": "",
  "columns": 2, "rows": 2, "tile_points": 258, "tile_steps": 256,
  "spacing": [1.5, 2.25], "step": [0.001, 0.0008], "step_metres": [72.5, 88.9],
  "metres_per_unit": 48.5, "height_offset_metres": -10.0, "vertical_exaggeration": 1.5,
  "lowest_metres": 129.5, "highest_metres": 559.0,
  "camera": {"position": [384, -200, 900], "target": [384, 288, 12], "lens": 35},
  "light": {"position": [-70711.0, 70711.0, 0.0], "azimuth": 135, "elevation": 40},
  "tiles": [
    {"row": 1, "column": 1, "dem": "lux_R1C1.DEM", "terrain": "lux_R1C1.terrain.json", "origin": [0, 576],
     "source_origin": [5.7, 49.6], "camera": {"position": [384, -776, 900], "target": [384, -288, 12]},
     "light": {"azimuth": 135, "elevation": 40}},
    {"row": 1, "column": 2, "dem": "lux_R1C2.DEM", "terrain": "lux_R1C2.terrain.json", "origin": [384, 576],
     "source_origin": [5.9, 49.6], "camera": {"position": [0, -776, 900], "target": [0, -288, 12]},
     "light": {"azimuth": 134, "elevation": 40}},
    {"row": 2, "column": 1, "dem": "lux_R2C1.DEM", "terrain": "lux_R2C1.terrain.json", "origin": [0, 0],
     "source_origin": [5.7, 49.4], "camera": {"position": [384, -200, 900], "target": [384, 288, 12]},
     "light": {"azimuth": 135, "elevation": 40}},
    {"row": 2, "column": 2, "dem": "lux_R2C2.DEM", "terrain": "lux_R2C2.terrain.json", "origin": [384, 0],
     "source_origin": [5.9, 49.4], "camera": {"position": [0, -200, 900], "target": [0, 288, 12]},
     "light": {"azimuth": 134, "elevation": 40}}
  ]
})";

bool Within(double value, double least, double most) { return value >= least && value <= most; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = FuzzedJsonText(data, size, Good, MosaicFields());
  const MosaicFileRead read = ReadMosaicJson(text);
  if (!read.Problem.empty()) return 0;
  const MosaicFile& m = read.Mosaic;
  if (text.size() > LargestMosaicDescriptionBytes || ShapeOfJson(text).Depth > DeepestNesting) std::abort();
  bool inRange = Within(m.MetresPerUnit, FLT_MIN, DBL_MAX) && Within(m.VerticalExaggeration, FLT_MIN, DBL_MAX) &&
                 Within(m.Lens, 1, 10000) && Within(m.LightElevation, -90, 90) && Within(m.LightAzimuth, 0, 360) &&
                 std::isfinite(m.HeightOffsetMetres) && Within(m.Spacing[0], 0, FLT_MAX) && m.Spacing[0] > 0 &&
                 Within(m.Spacing[1], 0, FLT_MAX) && m.Spacing[1] > 0 &&
                 m.Tiles.size() == static_cast<size_t>(m.Columns) * static_cast<size_t>(m.Rows) &&
                 m.Tiles.size() <= static_cast<size_t>(MosaicMostTiles);
  for (size_t i = 0; i < 3; ++i) {
    inRange = inRange && Within(m.CameraPosition[i], -1e15, 1e15) && Within(m.CameraTarget[i], -1e15, 1e15) &&
              Within(m.LightPosition[i], -100000, 100000);
  }
  for (size_t t = 0; t < m.Tiles.size() && inRange; ++t) {
    const MosaicFileTile& tile = m.Tiles[t];
    inRange = static_cast<size_t>((tile.Row - 1) * m.Columns + (tile.Column - 1)) == t &&
              tile.Dem.find('/') == std::string::npos && tile.Terrain.find('/') == std::string::npos &&
              !tile.Dem.empty() && tile.Dem != "." && tile.Dem != ".." && std::llabs(tile.Origin[0]) <= (1 << 24) &&
              std::llabs(tile.Origin[1]) <= (1 << 24) && std::isfinite(tile.SourceOrigin[0]) &&
              std::isfinite(tile.SourceOrigin[1]);
  }
  if (!inRange) std::abort();
  return 0;
}
