/*
 * Reads palette text into entries and turns heights into colours. The order is ReadPalette or
 * BuiltInPalette, then ResolvePalette, then PaletteColour: reading keeps the entries in the order
 * of the text with percentages unsettled, resolving makes them heights and sorts them, and the
 * lookup depends on both. Colours are stored as 0 to 1 a channel, whatever form the text gave them
 * in.
 */
#include "companions/scene_read/palette.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

// Channels are 0 to 255 and divided by 255 on use. Names must be lower case, as ReadColour lowers
// only the text it compares with them.
struct NamedColour {
  std::string_view Name;
  int Red, Green, Blue;
};

// GRASS's colour names, with the values gdaldem gives them.
constexpr NamedColour ColourNames[] = {
    {"white", 255, 255, 255}, {"black", 0, 0, 0},      {"red", 255, 0, 0},       {"green", 0, 255, 0},
    {"blue", 0, 0, 255},      {"yellow", 255, 255, 0}, {"magenta", 255, 0, 255}, {"cyan", 0, 255, 255},
    {"aqua", 0, 191, 191},    {"grey", 191, 191, 191}, {"gray", 191, 191, 191},  {"orange", 255, 127, 0},
    {"brown", 191, 127, 63},  {"purple", 127, 0, 255}, {"violet", 127, 0, 255},  {"indigo", 0, 127, 255},
};

// Heights in metres: the sea darkening with depth below 0 m, then lowland
// green, upland, rock from about 2600 m and snow from about 3500 m.
constexpr std::string_view TerrainText =
    "-11000 8 20 60\n-6000 15 40 100\n-2000 30 80 150\n-200 70 130 190\n-0.01 150 200 230\n"
    "0 60 120 55\n100 85 145 70\n300 140 170 90\n600 190 185 120\n1000 170 140 90\n1800 140 110 80\n"
    "2600 130 125 120\n3500 245 245 250\n8850 255 255 255\n";
// Percentages spread over the data: for heights from 200 to 1000, 45% becomes 200 + 800 * 45 / 100
// = 560.
constexpr std::string_view RelativeText = "0% 61 133 51\n45% 143 112 66\n75% 143 140 135\n100% 247 247 250\n";
constexpr std::string_view GreyText = "0% 0 0 0\n100% 255 255 255\n";

// The carriage return is here so that a file with CRLF line ends leaves none in a line's last
// field.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ':' || c == '\r'; }

// A run of separators counts as one, so no field is ever empty: "10, 255:0 0" gives four.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsSeparator(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !IsSeparator(line[at])) ++at;
    if (at > start) fields.emplace_back(line.substr(start, at - start));
  }
  return fields;
}

// Accepts a finite number only when it fills the whole text: "12m", "nan" and "1e999" fail. errno
// is cleared first because strtod sets it on a range error but does not reset it on success.
bool ReadDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && errno != ERANGE && std::isfinite(value);
}

// Fractions are allowed, and channel is written only on success: 51 gives 0.2.
bool ReadChannel(const std::string& text, double& channel) {
  double value = 0;
  if (!ReadDouble(text, value) || value < 0 || value > 255) return false;
  channel = value / 255;
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// The colour of a line's fields after the value: red, green, blue and an
// optional alpha (read, not used: the picture has no transparency), or a
// colour name; QGIS's files end with a label, which may be several words.
std::string ReadColour(const std::vector<std::string>& fields, bool labelled, Vector3& colour) {
  // Returns "" for success, else a phrase that ReadPalette puts after the line number. fields[0]
  // is the height, so the colour starts at fields[1]; names are tried before numbers.
  if (fields.size() >= 2) {
    for (const NamedColour& named : ColourNames) {
      if (Lower(fields[1]) == named.Name) {
        colour = {named.Red / 255.0, named.Green / 255.0, named.Blue / 255.0};
        return fields.size() == 2 || labelled ? "" : "more fields after the colour name \"" + fields[1] + "\"";
      }
    }
  }
  if (fields.size() < 4) return "not a height and a colour (red green blue, each 0 to 255, or a colour name)";
  for (size_t i = 0; i < 3; ++i) {
    if (!ReadChannel(fields[i + 1], colour[i])) return "\"" + fields[i + 1] + "\" is not a colour value from 0 to 255";
  }
  double alpha = 0;
  // In a labelled file a fifth field that is no alpha is taken as the label's first word, as in
  // "100 10 20 30 Low hills".
  if (fields.size() >= 5 && !ReadChannel(fields[4], alpha) && !labelled) {
    return "\"" + fields[4] + "\" is not an alpha value from 0 to 255";
  }
  if (fields.size() > 5 && !labelled) return "more than five fields";
  return "";
}

}  // namespace

// Stops at the first bad line, with Result holding what was read until then, so callers must look
// at Problem first.
PaletteRead ReadPalette(const std::string& text) {
  PaletteRead read;
  Palette& palette = read.Result;
  bool labelled = false;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++number;
    const std::string prefix = "line " + std::to_string(number) + ": ";
    // Comments are cut before splitting; blank and comment lines still count in the line number.
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string> fields = Fields(line);
    if (fields.empty()) continue;
    if (fields[0] == "INTERPOLATION") {
      // Labels are allowed only on the lines after this one. The colon is a separator, so
      // "INTERPOLATION:EXACT" arrives as two fields; another number of fields leaves mode empty
      // and ends in the problem below.
      labelled = true;
      const std::string mode = fields.size() == 2 ? fields[1] : "";
      if (mode == "INTERPOLATED") {
        palette.Mode = PaletteMode::Linear;
      } else if (mode == "DISCRETE") {
        palette.Mode = PaletteMode::Discrete;
      } else if (mode == "EXACT") {
        palette.Mode = PaletteMode::Exact;
      } else {
        read.Problem = prefix + "INTERPOLATION is not INTERPOLATED, DISCRETE or EXACT";
        return read;
      }
      continue;
    }
    PaletteEntry entry;
    const bool noData = Lower(fields[0]) == "nv";
    std::string value = fields[0];
    // "50%" becomes 50 with Percent set; a lone "%" leaves an empty text, which ReadDouble
    // refuses.
    if (!noData && !value.empty() && value.back() == '%') {
      entry.Percent = true;
      value.pop_back();
    }
    if (!noData && !ReadDouble(value, entry.Value)) {
      read.Problem = prefix + "\"" + fields[0] + "\" is not a height, a percentage or nv";
      return read;
    }
    if (entry.Percent && (entry.Value < 0 || entry.Value > 100)) {
      read.Problem = prefix + "the percentage " + fields[0] + " is not from 0% to 100%";
      return read;
    }
    if (std::string problem = ReadColour(fields, labelled, entry.Colour); !problem.empty()) {
      read.Problem = prefix + problem;
      return read;
    }
    // An nv line sets the no-data colour, the last one winning, and adds no entry, so a file of nv
    // lines alone is refused below.
    if (noData) {
      palette.HasNoDataColour = true;
      palette.NoDataColour = entry.Colour;
    } else {
      palette.Entries.push_back(entry);
    }
  }
  if (palette.Entries.empty()) read.Problem = "no entry of a height and a colour";
  return read;
}

std::optional<Palette> BuiltInPalette(const std::string& name) {
  std::string_view text;
  if (name == "terrain") {
    text = TerrainText;
  } else if (name == "relative") {
    text = RelativeText;
  } else if (name == "grey") {
    text = GreyText;
  } else {
    return std::nullopt;
  }
  // The problem is not looked at, so the built-in texts must be ones ReadPalette accepts.
  return ReadPalette(std::string(text)).Result;
}

// Keep in step with the names BuiltInPalette tests; NamedPalette lists these to the user.
std::vector<std::string> BuiltInPaletteNames() { return {"terrain", "relative", "grey"}; }

// One percentage among fixed heights is enough; after ResolvePalette the answer is false.
bool PaletteIsRelative(const Palette& palette) {
  return std::any_of(palette.Entries.begin(), palette.Entries.end(), [](const PaletteEntry& e) { return e.Percent; });
}

Palette ResolvePalette(const Palette& palette, double lowest, double highest) {
  Palette resolved = palette;
  for (PaletteEntry& entry : resolved.Entries) {
    if (entry.Percent) entry.Value = lowest + (highest - lowest) * entry.Value / 100;
    entry.Percent = false;
  }
  // Sorted only now, as percentages and heights cannot be compared before. Being stable, the sort
  // keeps entries of equal height in their given order, which decides the colour on each side of a
  // sharp step.
  std::stable_sort(resolved.Entries.begin(), resolved.Entries.end(),
                   [](const PaletteEntry& a, const PaletteEntry& b) { return a.Value < b.Value; });
  return resolved;
}

// Expects the output of ResolvePalette, as the search below needs ascending heights.
Vector3 PaletteColour(const Palette& resolved, double height) {
  const std::vector<PaletteEntry>& entries = resolved.Entries;
  if (entries.empty() || std::isnan(height)) return resolved.NoDataColour;
  if (resolved.Mode == PaletteMode::Exact) {
    for (const PaletteEntry& entry : entries) {
      // Exact equality without tolerance; of several equal entries the first wins.
      if (entry.Value == height) return entry.Colour;
    }
    return resolved.NoDataColour;
  }
  // Heights beyond either end take the end's colour. Past these two tests the height lies strictly
  // between the ends, so the search finds an entry that has one before it.
  if (height <= entries.front().Value) return entries.front().Colour;
  if (height >= entries.back().Value) return entries.back().Colour;
  // The first entry above the height; the one before it is at or below.
  const auto above = std::upper_bound(entries.begin(), entries.end(), height,
                                      [](double h, const PaletteEntry& e) { return h < e.Value; });
  const PaletteEntry& a = *(above - 1);
  const PaletteEntry& b = *above;
  // An entry's colour covers the heights above the previous entry up to and including its own:
  // with entries at 0 and 100, 50 takes the colour of 100.
  if (resolved.Mode == PaletteMode::Discrete) return a.Value == height ? a.Colour : b.Colour;
  // The divisor is above zero, since a is at or below the height and b above it. In the terrain
  // palette a height of 25 between 0 (red 60) and 100 (red 85) gives s = 0.25 and red 66.25 of
  // 255.
  const double s = (height - a.Value) / (b.Value - a.Value);
  return {a.Colour[0] + (b.Colour[0] - a.Colour[0]) * s, a.Colour[1] + (b.Colour[1] - a.Colour[1]) * s,
          a.Colour[2] + (b.Colour[2] - a.Colour[2]) * s};
}
