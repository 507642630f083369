#include "scene_read/tile_fields.h"

#include <array>
#include <charconv>
#include <utility>

namespace {

// The shortest text that reads back as the same double, so two values that
// differ never look the same.
std::string NumberText(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

std::string NumbersText(const std::vector<double>& numbers) {
  if (numbers.size() == 1) return NumberText(numbers.front());
  std::string text = "[";
  for (size_t i = 0; i < numbers.size(); ++i) text += (i == 0 ? "" : ", ") + NumberText(numbers[i]);
  return text + "]";
}

// The name a coordinate system's WKT gives it first: PROJCS["NAME", ...].
std::string WktName(const std::string& wkt) {
  const size_t open = wkt.find('"');
  const size_t close = open == std::string::npos ? open : wkt.find('"', open + 1);
  return close == std::string::npos ? "" : wkt.substr(open, close + 1 - open);
}

// Two texts as told: "none" for an empty one, the names of two coordinate
// systems that have different ones, else the whole texts.
std::pair<std::string, std::string> TextsTold(const std::string& tile, const std::string& mosaic) {
  const std::string tileName = WktName(tile), mosaicName = WktName(mosaic);
  if (!tileName.empty() && !mosaicName.empty() && tileName != mosaicName) return {tileName, mosaicName};
  const auto told = [](const std::string& text) { return text.empty() ? std::string("none") : text; };
  return {told(tile), told(mosaic)};
}

std::vector<double> Pair(const std::array<double, 2>& pair) { return {pair[0], pair[1]}; }

}  // namespace

std::vector<SharedField> SharedFields(const TerrainDescription& d, const MosaicFile& m, const MosaicFileTile& tile) {
  return {
      {"metres_per_unit", {d.MetresPerUnit}, {m.MetresPerUnit}, "", ""},
      {"vertical_exaggeration", {d.VerticalExaggeration}, {m.VerticalExaggeration}, "", ""},
      {"height_offset_metres", {d.HeightOffsetMetres}, {m.HeightOffsetMetres}, "", ""},
      {"coordinate_system", {}, {}, d.CoordinateSystem, m.CoordinateSystem},
      {"scene\": \"spacing", {d.Spacing[0], d.Spacing[1]}, Pair(m.Spacing), "", ""},
      {"grid\": \"step", Pair(d.Step), Pair(m.Step), "", ""},
      {"grid\": \"step_metres", Pair(d.StepMetres), Pair(m.StepMetres), "", ""},
      // The tile's place in the mosaic's grid: its grid point (0, 0).
      {"grid\": \"origin", Pair(d.Origin), Pair(tile.SourceOrigin), "", ""},
  };
}

std::string FieldMismatch(const std::vector<SharedField>& fields) {
  for (const SharedField& field : fields) {
    if (field.OfTile == field.OfMosaic && field.TileText == field.MosaicText) continue;
    const auto [tile, mosaic] = field.OfTile.empty() ? TextsTold(field.TileText, field.MosaicText)
                                                     : std::pair{NumbersText(field.OfTile), NumbersText(field.OfMosaic)};
    std::string told = "\"" + field.Name + "\" is ";
    told += tile;
    told += ", the mosaic's is ";
    told += mosaic;
    return told;
  }
  return "";
}
