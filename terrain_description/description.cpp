/*
 * Turns a terrain description into JSON text and back, and ties it to a scene by a digest of the
 * heights. The writer and ReadFields spell the same keys separately, so a key changed in one must
 * change in the other. Reading settles the format and version before the fields, then stops at the
 * first field that fails and returns its message. The points travel as one run-length string a
 * row, which the two row functions write and parse.
 */
#include "terrain_description/description.h"

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Indexed by the value of a PointKind, so the order must follow the enum; ReadRunLengthRow spells
// the same letters out on its own.
constexpr char Letters[] = {'d', 'h', 'o'};

Json Pair(const std::array<double, 2>& values) { return Json::array({values[0], values[1]}); }

bool ReadPair(const Json& value, std::array<double, 2>& pair) {
  if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) return false;
  pair = {value[0].get<double>(), value[1].get<double>()};
  return std::isfinite(pair[0]) && std::isfinite(pair[1]);
}

bool ReadNumber(const Json& object, const char* key, double& number) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return false;
  number = found->get<double>();
  return std::isfinite(number);
}

// An empty string passes, which lets a raster without a coordinate system be read back.
bool ReadText(const Json& object, const char* key, std::string& text) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return false;
  text = found->get<std::string>();
  return true;
}

bool IsHexDigest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The body of ReadDescriptionJson once the text parsed as JSON.
std::string ReadFields(const Json& json, TerrainDescription& d) {
  if (!ReadText(json, "source", d.Source)) return "no \"source\" text";
  if (!ReadText(json, "coordinate_system", d.CoordinateSystem)) return "no \"coordinate_system\" text";
  const auto grid = json.find("grid");
  if (grid == json.end() || !grid->is_object()) return "no \"grid\" object";
  if (!ReadPair(grid->value("origin", Json()), d.Origin)) return "\"grid\": no \"origin\" pair of numbers";
  if (!ReadPair(grid->value("step", Json()), d.Step)) return "\"grid\": no \"step\" pair of numbers";
  if (!ReadPair(grid->value("step_metres", Json()), d.StepMetres)) {
    return "\"grid\": no \"step_metres\" pair of numbers";
  }
  if (!ReadNumber(json, "metres_per_unit", d.MetresPerUnit) || !(d.MetresPerUnit > 0)) {
    return "no positive \"metres_per_unit\"";
  }
  if (!ReadNumber(json, "height_offset_metres", d.HeightOffsetMetres)) return "no \"height_offset_metres\" number";
  if (!ReadNumber(json, "vertical_exaggeration", d.VerticalExaggeration) || !(d.VerticalExaggeration > 0)) {
    return "no positive \"vertical_exaggeration\"";
  }
  std::array<double, 2> heights{};
  if (!ReadPair(json.value("heights_metres", Json()), heights)) return "no \"heights_metres\" pair of numbers";
  d.LowestMetres = heights[0];
  d.HighestMetres = heights[1];
  const auto scene = json.find("scene");
  if (scene == json.end() || !scene->is_object()) return "no \"scene\" object";
  std::array<double, 2> spacing{};
  if (!ReadPair(scene->value("spacing", Json()), spacing)) return "\"scene\": no \"spacing\" pair of numbers";
  d.Spacing = {static_cast<float>(spacing[0]), static_cast<float>(spacing[1])};
  // The spacing must survive narrowing to float, since DescribesScene compares it exactly. 30 and
  // 0.5 pass; 0.1 does not, as its nearest float widens to about 0.100000001.
  if (static_cast<double>(d.Spacing[0]) != spacing[0] || static_cast<double>(d.Spacing[1]) != spacing[1]) {
    return "\"scene\": a \"spacing\" that is not a 32-bit float";
  }
  // Lower case matters: DescribesScene compares the digest as plain text with the one
  // SceneHeightsSha256 prints.
  if (!ReadText(*scene, "heights_sha256", d.HeightsSha256) || !IsHexDigest(d.HeightsSha256)) {
    return "\"scene\": no \"heights_sha256\" of 64 lower-case hexadecimal digits";
  }
  const auto points = json.find("points");
  if (points == json.end() || !points->is_array() || points->size() != DescribedPoints) {
    return "no \"points\" array of " + std::to_string(DescribedPoints) + " rows";
  }
  d.Points.clear();
  d.Points.reserve(size_t{DescribedPoints} * DescribedPoints);
  std::vector<PointKind> row;
  for (size_t r = 0; r < points->size(); ++r) {
    const Json& text = (*points)[r];
    if (!text.is_string() || !ReadRunLengthRow(text.get<std::string>(), DescribedPoints, row)) {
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
    // Going through the unsigned type keeps the two's complement bits and makes the shift bring in
    // zeros: -2 becomes 0xFFFE and gives the bytes FE, FF on any host.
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
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

std::string RunLengthRow(const PointKind* row, int count) {
  std::string text;
  for (int start = 0; start < count;) {
    // The scan starts on the run's own first point, which equals itself, so each run is at least 1
    // long and the outer loop always moves on; a count of 0 gives empty text.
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
    // Stopping once length exceeds count keeps a long string of digits from overflowing: with a
    // count of 258 the value never passes 2589, and the next check refuses it.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && length <= count) {
      length = length * 10 + (text[at] - '0');
      ++at;
    }
    // Refuses a letter without digits, a leading zero (so also a run of 0) and a run longer than
    // the room left, so row never outgrows count. In "d200h100" for 258 points, 58 are left and
    // 100 is refused. Neighbouring runs of one letter, as in "d100d158", are accepted though
    // RunLengthRow would join them.
    if (at == digits || text[digits] == '0' || length > count - static_cast<long>(row.size())) return false;
    row.insert(row.end(), static_cast<size_t>(length), kind);
  }
  return static_cast<long>(row.size()) == count;
}

// Source and CoordinateSystem must be UTF-8, as dump throws on other bytes.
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
  // Widening a float to double is exact, so a finite spacing written here passes the 32-bit check
  // in ReadFields.
  json["scene"] = {{"spacing", Json::array({static_cast<double>(d.Spacing[0]), static_cast<double>(d.Spacing[1])})},
                   {"heights_sha256", d.HeightsSha256}};
  Json rows = Json::array();
  // Points must hold whole rows, since each step reads DescribedPoints values from its start.
  for (size_t r = 0; r * DescribedPoints < d.Points.size(); ++r) {
    rows.push_back(RunLengthRow(d.Points.data() + r * DescribedPoints, DescribedPoints));
  }
  json["points"] = rows;
  // One row of points a line keeps the file readable and diffable.
  std::string text = json.dump(1);
  return text + "\n";
}

DescriptionRead ReadDescriptionJson(const std::string& text) {
  DescriptionRead read;
  // With exceptions turned off, malformed text comes back as a discarded value.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    read.Problem = "not a JSON object";
    return read;
  }
  if (json.value("format", std::string()) != "tervolk terrain description") {
    read.Problem = "not a tervolk terrain description (its \"format\" is not \"tervolk terrain description\")";
    return read;
  }
  const auto version = json.find("version");
  if (version == json.end() || !version->is_number_integer()) {
    read.Problem = "no whole \"version\" number";
    return read;
  }
  // Any other version, older or newer, gives a Warning with Problem left empty and Description at
  // its defaults, so a caller must look at both before using the fields.
  if (version->get<long long>() != DescriptionVersion) {
    read.Warning = "version " + std::to_string(version->get<long long>()) + " is not known (this program reads " +
                   std::to_string(DescriptionVersion) + ")";
    return read;
  }
  read.Problem = ReadFields(json, read.Description);
  return read;
}

bool DescribesScene(const TerrainDescription& description, const std::array<float, 2>& spacing,
                    const std::vector<int16_t>& heights) {
  // Cheapest tests first: the heights are hashed only when the spacing and their number, 129 x 129
  // = 16641, agree.
  return description.Spacing == spacing && heights.size() == size_t{FingerprintPoints} * FingerprintPoints &&
         SceneHeightsSha256(heights) == description.HeightsSha256;
}
