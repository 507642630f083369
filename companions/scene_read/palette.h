#pragma once
// Colours for heights: palettes in the text format `gdaldem color-relief`
// reads (and the colour-map files QGIS exports), the built-in ones, and the
// colour a palette gives a height.
#include <optional>
#include <string>
#include <vector>

#include "companions/scene_read/scene.h"

struct PaletteEntry {
  double Value = 0;  // a height, or a percentage of the data's range when Percent
  bool Percent = false;
  Vector3 Colour{};  // display colour, 0 to 1 a channel
};

// How heights between entries are coloured: blended (gdaldem's default and
// QGIS's INTERPOLATED), the entry at or above (QGIS's DISCRETE), or only an
// entry's own height (QGIS's EXACT, others take the no-data colour).
enum class PaletteMode { Linear, Discrete, Exact };

struct Palette {
  std::vector<PaletteEntry> Entries;  // sorted by value once resolved
  PaletteMode Mode = PaletteMode::Linear;
  bool HasNoDataColour = false;
  Vector3 NoDataColour{};
};

// Reads a palette's text. Problem is empty on success, else "line N: ...".
struct PaletteRead {
  Palette Result;
  std::string Problem;
};
[[nodiscard]] PaletteRead ReadPalette(const std::string& text);

// The built-in palettes by name: "terrain" (absolute metres, the sea in
// blues below 0 m), "relative" (lowland green to snow over the data's own
// range), "grey". nullopt for another name.
std::optional<Palette> BuiltInPalette(const std::string& name);
std::vector<std::string> BuiltInPaletteNames();

// Whether the palette's entries need the data's range (a percentage).
bool PaletteIsRelative(const Palette& palette);

// The palette's entries as heights, percentages turned into heights between
// lowest and highest, sorted by height (a stable sort: equal heights keep
// their order, so a step can be written as two entries).
Palette ResolvePalette(const Palette& palette, double lowest, double highest);

// The colour of a height in a resolved palette: below the first entry the
// first colour, above the last the last.
Vector3 PaletteColour(const Palette& resolved, double height);
