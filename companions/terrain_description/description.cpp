/*
 * Turns a terrain description into JSON text and back, and ties it to a scene by a hash of the
 * scene's heights. Writing goes through DescriptionJson, which packs the points into run-length
 * rows. Reading goes through ReadDescriptionJson: the size limits first, then the Fields table by
 * way of CheckFields, and last ReadFields, which looks values up without testing that they are
 * there and so must come after the checks. ReadFields adds the tests a range cannot express: exact
 * 32-bit spacings, a lower-case digest and rows that unpack to 258 points.
 */
#include "companions/terrain_description/description.h"

#include <openssl/evp.h>

#include <cfloat>
#include <cstdio>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <span>

#include "companions/terrain_description/fields.h"

namespace {

using Json = FieldJson;

// Indexed by the value of a PointKind, so the order must follow the enum: Data 0, Hole 1, Outside
// 2. ReadRunLengthRow spells out the same letters itself and has to change along with this.
constexpr char Letters[] = {'d', 'h', 'o'};
// With -Largest to Largest as its range a field takes any finite double, while the comparison in
// CheckValue still refuses infinities and NaN.
constexpr double Largest = std::numeric_limits<double>::max();

Json Pair(const std::array<double, 2>& values) { return Json::array({values[0], values[1]}); }

// Every field the import writes, with the range a reader takes. A field
// that an option of the preview or the export sets too takes that option's
// range; the others what the import can write. "format" and "version" come
// first: they are read before the rest.
constexpr Field Fields[] = {
    {"format", FieldType::Text, 0, 0, 64, "at most 64 bytes long"},
    {"version", FieldType::Whole, 0, 0, 2147483647, "from 0 to 2147483647"},
    {"source", FieldType::Text, 0, 0, LongestSourceText, "at most 16384 bytes long"},
    {"coordinate_system", FieldType::Text, 0, 0, LongestCoordinateSystemText, "at most 65536 bytes long"},
    {"grid", FieldType::Object, 0, 0, 0, ""},
    {"grid.points", FieldType::Whole, 2, DescribedPoints, DescribedPoints, "258"},
    {"grid.origin", FieldType::Number, 2, -Largest, Largest, "finite"},
    {"grid.step", FieldType::Number, 2, -Largest, Largest, "finite"},
    {"grid.step_metres", FieldType::Number, 2, -Largest, Largest, "finite"},
    // --metres-per-unit and --vertical-exaggeration of the export.
    {"metres_per_unit", FieldType::Number, 0, FLT_MIN, Largest, "at least 1.2e-38 and finite"},
    {"height_offset_metres", FieldType::Number, 0, -Largest, Largest, "finite"},
    {"vertical_exaggeration", FieldType::Number, 0, FLT_MIN, Largest, "at least 1.2e-38 and finite"},
    {"heights_metres", FieldType::Number, 2, -Largest, Largest, "finite"},
    {"scene", FieldType::Object, 0, 0, 0, ""},
    // The DEM's spacing fields, 32-bit floats above 0.
    {"scene.spacing", FieldType::Number, 2, std::numeric_limits<float>::denorm_min(), FLT_MAX,
     "from 1.4e-45 to 3.4028234663852886e+38"},
    {"scene.heights_sha256", FieldType::Text, 0, 64, 64, "64 bytes long"},
    // A row of 258 runs of one point each is the longest.
    {"points", FieldType::Text, DescribedPoints, 0, 2 * DescribedPoints, "at most 516 bytes long"},
};

// Capitals are refused because DescribesScene compares the digest as text with the lower-case one
// SceneHeightsSha256 makes; "AB" and "ab" would be the same bytes but not the same text.
bool IsHexDigest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The body of ReadDescriptionJson once every field is checked.
std::string ReadFields(const Json& json, TerrainDescription& d) {
  // These three follow the pointer from FieldValue untested and index a pair without a bounds
  // check, so the paths given must be ones CheckFields has passed, with the type and item count of
  // the table.
  const auto pair = [&json](const char* path) {
    const Json& value = *FieldValue(json, path);
    return std::array<double, 2>{value[0].get<double>(), value[1].get<double>()};
  };
  const auto number = [&json](const char* path) { return FieldValue(json, path)->get<double>(); };
  const auto text = [&json](const char* path) { return FieldValue(json, path)->get<std::string>(); };
  d.Source = text("source");
  d.CoordinateSystem = text("coordinate_system");
  d.Origin = pair("grid.origin");
  d.Step = pair("grid.step");
  d.StepMetres = pair("grid.step_metres");
  d.MetresPerUnit = number("metres_per_unit");
  d.HeightOffsetMetres = number("height_offset_metres");
  d.VerticalExaggeration = number("vertical_exaggeration");
  const std::array<double, 2> heights = pair("heights_metres");
  d.LowestMetres = heights[0];
  d.HighestMetres = heights[1];
  const std::array<double, 2> spacing = pair("scene.spacing");
  d.Spacing = {static_cast<float>(spacing[0]), static_cast<float>(spacing[1])};
  // Widening back to double shows whether the narrowing lost anything: 0.5 survives, while 0.1
  // comes back as about 0.10000000149 and is refused. DescribesScene compares spacings exactly, so
  // a rounded one must not slip in. The table's upper bound of FLT_MAX keeps the casts above
  // within a float's range.
  if (static_cast<double>(d.Spacing[0]) != spacing[0] || static_cast<double>(d.Spacing[1]) != spacing[1]) {
    return "\"scene.spacing\" is not a pair of 32-bit floats";
  }
  d.HeightsSha256 = text("scene.heights_sha256");
  if (!IsHexDigest(d.HeightsSha256)) return "\"scene.heights_sha256\" is not 64 lower-case hexadecimal digits";
  const Json& points = *FieldValue(json, "points");
  d.Points.clear();
  d.Points.reserve(size_t{DescribedPoints} * DescribedPoints);
  std::vector<PointKind> row;
  for (size_t r = 0; r < points.size(); ++r) {
    // The table has already made sure that there are 258 texts here, so only their contents are
    // left to judge. ReadRunLengthRow clears row on each call, which lets one buffer serve all
    // rows.
    if (!ReadRunLengthRow(points[r].get<std::string>(), DescribedPoints, row)) {
      return "\"points\": row " + std::to_string(r) + " is not runs of d, h and o that make " +
             std::to_string(DescribedPoints) + " points";
    }
    d.Points.insert(d.Points.end(), row.begin(), row.end());
  }
  return "";
}

}  // namespace

std::string SceneHeightsSha256(const std::vector<int16_t>& heights) {
  std::vector<unsigned char> bytes;
  bytes.reserve(heights.size() * 2);
  for (int16_t height : heights) {
    // Going through the unsigned type fixes the bits as two's complement and makes the shift below
    // plain: -2 becomes 0xFFFE and is hashed as FE, then FF, whatever the machine's own byte
    // order.
    const auto word = static_cast<uint16_t>(height);
    bytes.push_back(static_cast<unsigned char>(word & 0xFF));
    bytes.push_back(static_cast<unsigned char>(word >> 8));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // OpenSSL fails a digest of bytes in memory only when its own allocation does.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // Two hexadecimal digits and the terminating zero snprintf writes.
    char pair[3];
    (void)std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

std::string RunLengthRow(const PointKind* row, int count) {
  std::string text;
  // The inner loop takes at least the point at start, so each pass moves on and no run has length
  // 0. Data, data, hole gives "d2h1"; a count of 0 gives an empty text.
  for (int start = 0; start < count;) {
    int end = start;
    while (end < count && row[end] == row[start]) ++end;
    text += Letters[static_cast<size_t>(row[start])];
    text += std::to_string(end - start);
    start = end;
  }
  return text;
}

bool ReadRunLengthRow(const std::string& text, int count, std::vector<PointKind>& row) {
  row.clear();
  size_t at = 0;
  while (at < text.size()) {
    PointKind kind{};
    if (text[at] == 'd') {
      kind = PointKind::Data;
    } else if (text[at] == 'h') {
      kind = PointKind::Hole;
    } else if (text[at] == 'o') {
      kind = PointKind::Outside;
    } else {
      return false;
    }
    ++at;
    long length = 0;
    const size_t digits = at;
    // Reading stops once length is above count, so a long string of digits cannot overflow: with a
    // count of 258 the largest value reached is 258 * 10 + 9 = 2589, which the next test refuses.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && length <= count) {
      length = length * 10 + (text[at] - '0');
      ++at;
    }
    // Refuses a letter without digits, a leading zero (and with it a run of length 0) and a run
    // longer than the points still missing. With 250 of 258 points read, "d9" fails here before
    // the row grows. Neighbouring runs of one letter pass, so "d1d1" reads like "d2".
    if (at == digits || text[digits] == '0' || length > count - static_cast<long>(row.size())) return false;
    row.insert(row.end(), static_cast<size_t>(length), kind);
  }
  // Runs that stop short end up here: an empty text is a row only when count is 0.
  return static_cast<long>(row.size()) == count;
}

// The JSON type keeps keys in the order they are inserted, so the order of these statements is the
// order in the file. Source and CoordinateSystem must be valid UTF-8, as dump throws on other
// bytes.
std::string DescriptionJson(const TerrainDescription& d) {
  Json json;
  json["format"] = "tervolk terrain description";
  json["version"] = d.Version;
  json["source"] = d.Source;
  json["coordinate_system"] = d.CoordinateSystem;
  json["grid"] = {{"points", Json::array({DescribedPoints, DescribedPoints})},
                  {"origin", Pair(d.Origin)},
                  {"step", Pair(d.Step)},
                  {"step_metres", Pair(d.StepMetres)}};
  json["metres_per_unit"] = d.MetresPerUnit;
  json["height_offset_metres"] = d.HeightOffsetMetres;
  json["vertical_exaggeration"] = d.VerticalExaggeration;
  json["heights_metres"] = Json::array({d.LowestMetres, d.HighestMetres});
  // Every float is exactly a double, so what is written here passes the exactness test in
  // ReadFields.
  json["scene"] = {{"spacing", Json::array({static_cast<double>(d.Spacing[0]), static_cast<double>(d.Spacing[1])})},
                   {"heights_sha256", d.HeightsSha256}};
  Json rows = Json::array();
  // d.Points must hold whole rows, since each pass reads 258 points from where its row starts.
  // With no points the array is empty, which the reader's check for 258 rows refuses.
  for (size_t r = 0; r * DescribedPoints < d.Points.size(); ++r) {
    rows.push_back(RunLengthRow(d.Points.data() + r * DescribedPoints, DescribedPoints));
  }
  json["points"] = rows;
  // One row of points a line keeps the file readable and diffable.
  std::string text = json.dump(1);
  return text + "\n";
}

constexpr JsonLimits DescriptionLimits{LargestDescriptionBytes, MostDescriptionValues, "terrain description"};

std::string DescriptionTooLarge() { return TooLargeProblem(DescriptionLimits); }

// Reads in stages, so that a file of another kind is named as such and another version is not
// measured against this version's fields. That version gives a Warning with an empty Problem and a
// default Description, so callers have to look at both texts before they use the Description.
DescriptionRead ReadDescriptionJson(std::string_view text) {
  DescriptionRead read;
  Json json;
  read.Problem = ParseWithinLimits(text, DescriptionLimits, json);
  if (!read.Problem.empty()) return read;
  const std::span<const Field> fields(Fields);
  if (std::string problem = CheckFields(json, fields.first(1)); !problem.empty()) {
    read.Problem = problem;
    return read;
  }
  if (json["format"].get<std::string>() != "tervolk terrain description") {
    read.Problem = "not a tervolk terrain description (its \"format\" is not \"tervolk terrain description\")";
    return read;
  }
  if (std::string problem = CheckFields(json, fields.subspan(1, 1)); !problem.empty()) {
    read.Problem = problem;
    return read;
  }
  const auto version = json["version"].get<long long>();
  if (version != DescriptionVersion) {
    read.Warning = UnknownVersion(version, DescriptionVersion);
    return read;
  }
  read.Problem = CheckFields(json, fields.subspan(2));
  // A problem found in here can leave Description partly filled.
  if (read.Problem.empty()) read.Problem = ReadFields(json, read.Description);
  return read;
}

std::span<const Field> DescriptionFields() { return Fields; }

bool DescribesScene(const TerrainDescription& description, const std::array<float, 2>& spacing,
                    const std::vector<int16_t>& heights) {
  // The cheap comparisons come first, and the heights are hashed only when spacing and count
  // already fit.
  return description.Spacing == spacing && heights.size() == size_t{FingerprintPoints} * FingerprintPoints &&
         SceneHeightsSha256(heights) == description.HeightsSha256;
}
