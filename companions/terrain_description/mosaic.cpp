/*
 * Reads a mosaic's JSON description into a MosaicFile and names the scene file that belongs to a
 * tile's DEM. ReadMosaicJson applies the size limits, checks the version by itself, then the rest
 * of the Fields table, and only then lets ReadFields copy values out. ReadFields and ReadTile add
 * the rules that tie fields together: the tile count must be columns times rows, and tiles must
 * stand row by row in grid order. They fetch values without testing for missing ones, so they
 * depend on the table checks having passed.
 */
#include "companions/terrain_description/mosaic.h"

#include <cfloat>
#include <cstdint>
#include <limits>

namespace {

using Json = FieldJson;

// The bounds of a field that may be any finite number; an infinity or NaN still falls outside
// them.
constexpr double Largest = std::numeric_limits<double>::max();

// Every field the import writes, with the range a reader takes. A field
// that an option sets takes that option's range (--lens, --light-elevation
// and the export's --metres-per-unit and --vertical-exaggeration); the
// others what the import can write. "version" comes first: it is read
// before the rest.
constexpr Field Fields[] = {
    {"version", FieldType::Whole, 0, 0, 2147483647, "from 0 to 2147483647"},
    {"name", FieldType::Text, 0, 1, LongestTileName, "from 1 to 255 bytes long"},
    {"source", FieldType::Text, 0, 0, LongestSourceText, "at most 16384 bytes long"},
    {"coordinate_system", FieldType::Text, 0, 0, LongestCoordinateSystemText, "at most 65536 bytes long"},
    {"columns", FieldType::Whole, 0, 1, MosaicMostTilesASide, "from 1 to 4096"},
    {"rows", FieldType::Whole, 0, 1, MosaicMostTilesASide, "from 1 to 4096"},
    {"tile_points", FieldType::Whole, 0, MosaicTileSteps + 2, MosaicTileSteps + 2, "258"},
    {"tile_steps", FieldType::Whole, 0, MosaicTileSteps, MosaicTileSteps, "256"},
    // Every tile's DEM spacing fields, 32-bit floats above 0.
    {"spacing", FieldType::Number, 2, std::numeric_limits<float>::denorm_min(), FLT_MAX,
     "from 1.4e-45 to 3.4028234663852886e+38"},
    {"step", FieldType::Number, 2, -Largest, Largest, "finite"},
    {"step_metres", FieldType::Number, 2, -Largest, Largest, "finite"},
    {"metres_per_unit", FieldType::Number, 0, FLT_MIN, Largest, "at least 1.2e-38 and finite"},
    {"height_offset_metres", FieldType::Number, 0, -Largest, Largest, "finite"},
    {"vertical_exaggeration", FieldType::Number, 0, FLT_MIN, Largest, "at least 1.2e-38 and finite"},
    {"lowest_metres", FieldType::Number, 0, -Largest, Largest, "finite"},
    {"highest_metres", FieldType::Number, 0, -Largest, Largest, "finite"},
    {"camera", FieldType::Object, 0, 0, 0, ""},
    // The import refuses a camera further out.
    {"camera.position", FieldType::Number, 3, -1e15, 1e15, "from -1e15 to 1e15"},
    {"camera.target", FieldType::Number, 3, -1e15, 1e15, "from -1e15 to 1e15"},
    {"camera.lens", FieldType::Number, 0, 1, 10000, "from 1 to 10000"},
    {"light", FieldType::Object, 0, 0, 0, ""},
    // On the converter's sphere of lights, 100000 units from the origin.
    {"light.position", FieldType::Number, 3, -100000, 100000, "from -100000 to 100000"},
    {"light.azimuth", FieldType::Number, 0, 0, 360, "from 0 to 360"},
    {"light.elevation", FieldType::Number, 0, -90, 90, "from -90 to 90"},
    {"tiles", FieldType::Objects, 0, 1, MosaicMostTiles, "an array of 1 to 65536 tiles"},
    {"tiles[].row", FieldType::Whole, 0, 1, MosaicMostTilesASide, "from 1 to 4096"},
    {"tiles[].column", FieldType::Whole, 0, 1, MosaicMostTilesASide, "from 1 to 4096"},
    {"tiles[].dem", FieldType::Text, 0, 1, LongestTileName, "from 1 to 255 bytes long"},
    {"tiles[].terrain", FieldType::Text, 0, 1, LongestTileName + 9, "from 1 to 264 bytes long"},
    // Where the accumulated x and y of the tiles before it end; one far
    // from 32-bit floats' whole numbers cannot be that.
    {"tiles[].origin", FieldType::Whole, 2, -(1 << 24), 1 << 24, "from -16777216 to 16777216"},
    {"tiles[].source_origin", FieldType::Number, 2, -Largest, Largest, "finite"},
    {"tiles[].camera", FieldType::Object, 0, 0, 0, ""},
    // The tile's DEM fields, 32-bit whole numbers.
    {"tiles[].camera.position", FieldType::Number, 3, INT32_MIN, INT32_MAX, "from -2147483648 to 2147483647"},
    {"tiles[].camera.target", FieldType::Number, 3, INT32_MIN, INT32_MAX, "from -2147483648 to 2147483647"},
    {"tiles[].light", FieldType::Object, 0, 0, 0, ""},
    {"tiles[].light.azimuth", FieldType::Number, 0, 0, 360, "from 0 to 360"},
    {"tiles[].light.elevation", FieldType::Number, 0, -90, 90, "from -90 to 90"},
};

// N must be the item count the table gives for this path: the elements are indexed without a
// bounds check, and FieldValue's pointer is followed untested.
template <size_t N>
std::array<double, N> Numbers(const Json& json, const char* path) {
  const Json& value = *FieldValue(json, path);
  std::array<double, N> numbers{};
  for (size_t i = 0; i < N; ++i) numbers[i] = value[i].get<double>();
  return numbers;
}

double Number(const Json& json, const char* path) { return FieldValue(json, path)->get<double>(); }
std::string Text(const Json& json, const char* path) { return FieldValue(json, path)->get<std::string>(); }

// A file name the reader may open beside the description: no folder, no
// "." or "..", nothing that reaches elsewhere.
bool PlainFileName(const std::string& name) {
  // An empty name is refused along with the two folder names, since joined to a folder it would
  // mean the folder itself.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\0') return false;
  }
  return true;
}

// Shown is the tile's name in messages, "tiles[2]".
std::string ReadTile(const Json& json, const std::string& shown, const MosaicFile& m, MosaicFileTile& tile) {
  // The table has bounded row and column to 1 to 4096, so the casts lose nothing and only the
  // upper limit set by this mosaic is left to test. m.Rows and m.Columns must be filled before
  // this is called.
  tile.Row = static_cast<int>(FieldValue(json, "row")->get<long long>());
  tile.Column = static_cast<int>(FieldValue(json, "column")->get<long long>());
  if (tile.Row > m.Rows) {
    return "\"" + shown + ".row\" is " + std::to_string(tile.Row) + ": the mosaic has " + std::to_string(m.Rows) +
           " rows";
  }
  if (tile.Column > m.Columns) {
    return "\"" + shown + ".column\" is " + std::to_string(tile.Column) + ": the mosaic has " +
           std::to_string(m.Columns) + " columns";
  }
  tile.Dem = Text(json, "dem");
  if (!PlainFileName(tile.Dem)) return "\"" + shown + ".dem\" is not a file name without a folder";
  tile.Terrain = Text(json, "terrain");
  if (!PlainFileName(tile.Terrain)) return "\"" + shown + ".terrain\" is not a file name without a folder";
  const Json& origin = *FieldValue(json, "origin");
  // Both numbers are whole and within 16777216 of zero by the table, so they fit with ease. The
  // tile's camera and light are checked by the table too, but not copied here.
  tile.Origin = {origin[0].get<int64_t>(), origin[1].get<int64_t>()};
  tile.SourceOrigin = Numbers<2>(json, "source_origin");
  return "";
}

// The body of ReadMosaicJson once every field is checked.
std::string ReadFields(const Json& json, MosaicFile& m) {
  m.Name = Text(json, "name");
  m.Source = Text(json, "source");
  m.CoordinateSystem = Text(json, "coordinate_system");
  const long long columns = FieldValue(json, "columns")->get<long long>();
  const long long rows = FieldValue(json, "rows")->get<long long>();
  // Each side may be 4096, but not both at once: 4096 by 16 is 65536 tiles and passes, 4096 by 17
  // is 69632 and does not. The product is taken as long long and tested before it sizes anything.
  if (columns * rows > MosaicMostTiles) return "more than " + std::to_string(MosaicMostTiles) + " tiles";
  m.Columns = static_cast<int>(columns);
  m.Rows = static_cast<int>(rows);
  m.Spacing = Numbers<2>(json, "spacing");
  m.Step = Numbers<2>(json, "step");
  m.StepMetres = Numbers<2>(json, "step_metres");
  m.MetresPerUnit = Number(json, "metres_per_unit");
  m.HeightOffsetMetres = Number(json, "height_offset_metres");
  m.VerticalExaggeration = Number(json, "vertical_exaggeration");
  m.LowestMetres = Number(json, "lowest_metres");
  m.HighestMetres = Number(json, "highest_metres");
  m.CameraPosition = Numbers<3>(json, "camera.position");
  m.CameraTarget = Numbers<3>(json, "camera.target");
  m.Lens = Number(json, "camera.lens");
  m.LightPosition = Numbers<3>(json, "light.position");
  m.LightAzimuth = Number(json, "light.azimuth");
  m.LightElevation = Number(json, "light.elevation");
  const Json& tiles = *FieldValue(json, "tiles");
  // Compared with the array's real length before Tiles is sized, so the loop below can index tiles
  // up to count.
  const auto count = static_cast<size_t>(m.Columns) * static_cast<size_t>(m.Rows);
  if (tiles.size() != count) {
    return "\"tiles\" holds " + std::to_string(tiles.size()) + " tiles, not the " + std::to_string(count) +
           " of its columns and rows";
  }
  m.Tiles.assign(count, MosaicFileTile{});
  for (size_t t = 0; t < count; ++t) {
    MosaicFileTile& tile = m.Tiles[t];
    // Counted from 1, as CheckFields names elements, so that both kinds of message point at the
    // same tile.
    const std::string shown = "tiles[" + std::to_string(t + 1) + "]";
    if (std::string problem = ReadTile(tiles[t], shown, m, tile); !problem.empty()) return problem;
    const auto wanted = static_cast<int>(t);
    // Tiles come row by row, so the index follows from row and column. With 3 columns, index 4
    // must be row 2 column 2: 1 * 3 + 1 = 4. Row 1 column 5 would give 4 as well, but ReadTile has
    // already refused a column beyond the mosaic's. One tile for each index also rules out gaps
    // and duplicates, so Tiles can be indexed by the same formula.
    if ((tile.Row - 1) * m.Columns + (tile.Column - 1) != wanted) {
      return "\"" + shown + "\" is row " + std::to_string(tile.Row) + " column " + std::to_string(tile.Column) +
             ", not row " + std::to_string(wanted / m.Columns + 1) + " column " +
             std::to_string(wanted % m.Columns + 1);
    }
  }
  return "";
}

}  // namespace

// Shared by the reader and by MosaicDescriptionTooLarge, so a file turned away for its size gets
// the same phrase from both.
constexpr JsonLimits MosaicLimits{LargestMosaicDescriptionBytes, MostMosaicDescriptionValues, "mosaic description"};

std::string MosaicDescriptionTooLarge() { return TooLargeProblem(MosaicLimits); }

// Another version is a Problem here, not a warning, and it is tested before the other fields
// because their names and ranges hold for this version alone.
MosaicFileRead ReadMosaicJson(std::string_view text) {
  MosaicFileRead read;
  Json json;
  read.Problem = ParseWithinLimits(text, MosaicLimits, json);
  if (!read.Problem.empty()) return read;
  const std::span<const Field> fields(Fields);
  read.Problem = CheckFields(json, fields.first(1));
  if (!read.Problem.empty()) return read;
  const auto version = FieldValue(json, "version")->get<long long>();
  if (version != MosaicFileVersion) {
    read.Problem = UnknownVersion(version, MosaicFileVersion);
    return read;
  }
  read.Problem = CheckFields(json, fields.subspan(1));
  if (read.Problem.empty()) read.Problem = ReadFields(json, read.Mosaic);
  // ReadFields fills the mosaic as it goes and may stop at any tile. Resetting it means a caller
  // sees either a complete mosaic or a default one, not one with some tiles read.
  if (!read.Problem.empty()) read.Mosaic = MosaicFile{};
  return read;
}

std::span<const Field> MosaicFields() { return Fields; }

// Cuts at the first dot, not the last: "hill.v2.dem" gives "HILL.3DS". Without a dot, find returns
// npos and the whole name is kept. Two DEMs that differ only after the first dot, or only in the
// case of a to z, get the same scene name.
std::string TileSceneName(const std::string& dem) {
  std::string name = dem.substr(0, dem.find('.'));
  for (char& c : name) {
    // Raises just the ASCII letters, whatever the locale, so the bytes of a UTF-8 character pass
    // through unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name + ".3DS";
}
