/*
 * Reads the text of a mosaic description into a MosaicFile, all or nothing, and derives a tile's
 * scene name from its DEM's name. ReadMosaicJson settles the parse and the version, then
 * ReadFields takes the rest in order. The grid's size has to be read before the tiles, because
 * ReadTile checks its row and column against it and the length of the tile list follows from it.
 * The first fault ends the read, and its phrase gains the tile's number on the way up.
 */
#include "terrain_description/mosaic.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// The array must have exactly count entries, and numbers must have room for them. Entries before a
// bad one are already written when this returns false.
bool ReadNumbers(const Json& object, const char* key, double* numbers, size_t count) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array() || found->size() != count) return false;
  for (size_t i = 0; i < count; ++i) {
    const Json& value = (*found)[i];
    if (!value.is_number()) return false;
    numbers[i] = value.get<double>();
    if (!std::isfinite(numbers[i])) return false;
  }
  return true;
}

bool ReadNumber(const Json& object, const char* key, double& number) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return false;
  number = found->get<double>();
  return std::isfinite(number);
}

// Both limits are inclusive. A number written with a fraction, even 3.0, is not whole to the
// parser and is refused.
bool ReadWhole(const Json& object, const char* key, long long least, long long most, long long& number) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return false;
  number = found->get<long long>();
  return number >= least && number <= most;
}

bool ReadText(const Json& object, const char* key, std::string& text) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return false;
  text = found->get<std::string>();
  return true;
}

// A file name the reader may open beside the description: no folder, no
// "." or "..", nothing that reaches elsewhere.
bool PlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // A slash would lead into another folder. A JSON string can carry a zero character as an
    // escape, and a C file call would end the name there.
    if (c == '/' || c == '\0') return false;
  }
  return true;
}

// Needs Rows and Columns of the mosaic already set. The phrase it returns does not name the tile;
// ReadFields puts the number in front.
std::string ReadTile(const Json& json, const MosaicFile& m, MosaicFileTile& tile) {
  if (!json.is_object()) return "not an object";
  long long row = 0, column = 0;
  if (!ReadWhole(json, "row", 1, m.Rows, row)) return "no \"row\" from 1 to " + std::to_string(m.Rows);
  if (!ReadWhole(json, "column", 1, m.Columns, column)) {
    return "no \"column\" from 1 to " + std::to_string(m.Columns);
  }
  tile.Row = static_cast<int>(row);
  tile.Column = static_cast<int>(column);
  if (!ReadText(json, "dem", tile.Dem) || !PlainFileName(tile.Dem)) return "no \"dem\" file name without a folder";
  if (!ReadText(json, "terrain", tile.Terrain) || !PlainFileName(tile.Terrain)) {
    return "no \"terrain\" file name without a folder";
  }
  const auto origin = json.find("origin");
  // Checked as integers, not by ReadNumbers, so that the origin is stored exactly and 1.5 is
  // refused instead of rounded.
  if (origin == json.end() || !origin->is_array() || origin->size() != 2 || !(*origin)[0].is_number_integer() ||
      !(*origin)[1].is_number_integer()) {
    return "no \"origin\" pair of whole numbers";
  }
  tile.Origin = {(*origin)[0].get<int64_t>(), (*origin)[1].get<int64_t>()};
  // A tile's origin is where the accumulated x and y of the tiles before it
  // end; one far from 32-bit floats' whole numbers cannot be that.
  for (int64_t coordinate : tile.Origin) {
    // 16777216 is still accepted and 16777217 is not: it is the first whole number that a 32-bit
    // float cannot hold.
    if (coordinate < -(int64_t{1} << 24) || coordinate > (int64_t{1} << 24)) return "an \"origin\" out of range";
  }
  if (!ReadNumbers(json, "source_origin", tile.SourceOrigin.data(), 2)) return "no \"source_origin\" pair of numbers";
  return "";
}

std::string ReadFields(const Json& json, MosaicFile& m) {
  if (!ReadText(json, "name", m.Name)) return "no \"name\" text";
  if (!ReadText(json, "source", m.Source)) return "no \"source\" text";
  if (!ReadText(json, "coordinate_system", m.CoordinateSystem)) return "no \"coordinate_system\" text";
  long long columns = 0, rows = 0, steps = 0;
  if (!ReadWhole(json, "columns", 1, MosaicMostTilesASide, columns)) {
    return "no \"columns\" from 1 to " + std::to_string(MosaicMostTilesASide);
  }
  if (!ReadWhole(json, "rows", 1, MosaicMostTilesASide, rows)) {
    return "no \"rows\" from 1 to " + std::to_string(MosaicMostTilesASide);
  }
  // Each side is at most 4096, so the product fits easily. The limit on the whole is tighter than
  // the limits on the sides: 4096 x 256 makes 1048576 tiles and passes, 4096 x 257 does not.
  if (columns * rows > MosaicMostTiles) return "more than " + std::to_string(MosaicMostTiles) + " tiles";
  m.Columns = static_cast<int>(columns);
  m.Rows = static_cast<int>(rows);
  // Least and most are the same, so just this one value passes; it is checked and not kept.
  if (!ReadWhole(json, "tile_steps", MosaicTileSteps, MosaicTileSteps, steps)) {
    return "no \"tile_steps\" of " + std::to_string(MosaicTileSteps);
  }
  // The spacing must be positive, while the steps below may have either sign.
  if (!ReadNumbers(json, "spacing", m.Spacing.data(), 2) || !(m.Spacing[0] > 0) || !(m.Spacing[1] > 0)) {
    return "no \"spacing\" pair of positive numbers";
  }
  if (!ReadNumbers(json, "step", m.Step.data(), 2)) return "no \"step\" pair of numbers";
  if (!ReadNumbers(json, "step_metres", m.StepMetres.data(), 2)) return "no \"step_metres\" pair of numbers";
  if (!ReadNumber(json, "metres_per_unit", m.MetresPerUnit) || !(m.MetresPerUnit > 0)) {
    return "no positive \"metres_per_unit\"";
  }
  if (!ReadNumber(json, "height_offset_metres", m.HeightOffsetMetres)) return "no \"height_offset_metres\" number";
  if (!ReadNumber(json, "vertical_exaggeration", m.VerticalExaggeration) || !(m.VerticalExaggeration > 0)) {
    return "no positive \"vertical_exaggeration\"";
  }
  if (!ReadNumber(json, "lowest_metres", m.LowestMetres)) return "no \"lowest_metres\" number";
  if (!ReadNumber(json, "highest_metres", m.HighestMetres)) return "no \"highest_metres\" number";
  const auto camera = json.find("camera");
  // The tests run left to right, so the camera is looked into only once it is known to be there
  // and to be an object. Whichever part fails, the message is the same.
  if (camera == json.end() || !camera->is_object() || !ReadNumbers(*camera, "position", m.CameraPosition.data(), 3) ||
      !ReadNumbers(*camera, "target", m.CameraTarget.data(), 3) || !ReadNumber(*camera, "lens", m.Lens) ||
      !(m.Lens > 0)) {
    return "no \"camera\" with a \"position\", a \"target\" and a positive \"lens\"";
  }
  const auto light = json.find("light");
  if (light == json.end() || !light->is_object() || !ReadNumbers(*light, "position", m.LightPosition.data(), 3) ||
      !ReadNumber(*light, "azimuth", m.LightAzimuth) || !ReadNumber(*light, "elevation", m.LightElevation)) {
    return "no \"light\" with a \"position\", an \"azimuth\" and an \"elevation\"";
  }
  const auto tiles = json.find("tiles");
  const auto count = static_cast<size_t>(m.Columns) * static_cast<size_t>(m.Rows);
  // The length is compared before the tiles are allocated, so a short text that claims a large
  // grid does not cause a large allocation.
  if (tiles == json.end() || !tiles->is_array() || tiles->size() != count) {
    return "no \"tiles\" array of " + std::to_string(count) + " tiles";
  }
  m.Tiles.assign(count, MosaicFileTile{});
  for (size_t t = 0; t < count; ++t) {
    MosaicFileTile& tile = m.Tiles[t];
    if (const std::string problem = ReadTile((*tiles)[t], m, tile); !problem.empty()) {
      return "\"tiles\": tile " + std::to_string(t + 1) + ": " + problem;
    }
    const auto wanted = static_cast<int>(t);
    // A tile's place in the list must match its row and column, which rules out duplicates and
    // gaps and lets other code find a tile by index. With 3 columns, index 4 must be row 2, column
    // 2: (2 - 1) * 3 + (2 - 1) = 4. The message turns the index back the same way, 4 / 3 + 1 = 2
    // and 4 % 3 + 1 = 2.
    if ((tile.Row - 1) * m.Columns + (tile.Column - 1) != wanted) {
      return "\"tiles\": tile " + std::to_string(t + 1) + " is row " + std::to_string(tile.Row) + " column " +
             std::to_string(tile.Column) + ", not row " + std::to_string(wanted / m.Columns + 1) + " column " +
             std::to_string(wanted % m.Columns + 1);
    }
  }
  return "";
}

}  // namespace

MosaicFileRead ReadMosaicJson(const std::string& text) {
  MosaicFileRead read;
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    read.Problem = "not a JSON object";
    return read;
  }
  const auto version = json.find("version");
  if (version == json.end() || !version->is_number_integer()) {
    read.Problem = "no whole \"version\" number";
    return read;
  }
  if (version->get<long long>() != MosaicFileVersion) {
    read.Problem = "version " + std::to_string(version->get<long long>()) + " is not known (this program reads " +
                   std::to_string(MosaicFileVersion) + ")";
    return read;
  }
  read.Problem = ReadFields(json, read.Mosaic);
  // Fields read before the fault are thrown away, so a caller never sees half a mosaic.
  if (!read.Problem.empty()) read.Mosaic = MosaicFile{};
  return read;
}

std::string TileSceneName(const std::string& dem) {
  // Without a '.' the search finds nothing and the whole name is kept. With several, the first one
  // counts: "a.b.dem" becomes "A.3DS".
  std::string name = dem.substr(0, dem.find('.'));
  for (char& c : name) {
    // Changes the letters a to z alone, whatever the locale; other bytes, such as those of UTF-8
    // letters, stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name + ".3DS";
}
