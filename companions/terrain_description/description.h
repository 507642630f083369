#pragma once
// companions/terrain_description/: the companion tools' terrain description, the JSON
// file tervolk-import writes beside a DEM (NAME.terrain.json) and the preview
// and the export read beside its scene: where the ground lies, its scale, and
// which points are data, filled holes or outside the data. A description
// belongs to one scene, known by its fingerprint.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "companions/terrain_description/fields.h"

inline constexpr int DescriptionVersion = 1;
inline constexpr int DescribedPoints = 258;    // the DEM's grid side
inline constexpr int FingerprintPoints = 129;  // the scene's vertices a side
// The longest texts a description holds: the source's name as the messages
// show it (4096 bytes, the longest path the system opens, each byte shown
// as \xHH at worst) and its coordinate system's WKT (GDAL's run to a few
// thousand bytes).
inline constexpr size_t LongestSourceText = 16384;
inline constexpr size_t LongestCoordinateSystemText = 65536;
// Twice the largest description tervolk-import writes: the texts above at
// their longest, every byte a '"' or '\' that JSON escapes, every number
// at the 24 characters of the longest double, and every row of points 258
// runs of one point ("d1h1d1...", 516 bytes): 299319 bytes.
inline constexpr size_t LargestDescriptionBytes = 598638;
// And twice the values it holds as ShapeOfJson counts them, 288, so that
// no text within the size makes a tree of many small values.
inline constexpr size_t MostDescriptionValues = 576;

// What the source said at a DEM point: 'd' data, 'h' a hole filled from its
// rim, 'o' outside the data.
enum class PointKind : uint8_t { Data, Hole, Outside };

struct TerrainDescription {
  int Version = DescriptionVersion;
  std::string Source;            // the raster's name as the user gave it
  std::string CoordinateSystem;  // WKT; empty for a raster without one
  // Grid point (0, 0), the south-west point, in the source's coordinates,
  // and the step from one point to the next east and north, in the source's
  // coordinates and in metres on the ground.
  std::array<double, 2> Origin{}, Step{}, StepMetres{};
  double MetresPerUnit = 1.0;
  double HeightOffsetMetres = 0.0;  // added to every height before the exaggeration
  double VerticalExaggeration = 1.0;
  double LowestMetres = 0.0, HighestMetres = 0.0;
  // The fingerprint: the DEM's X and Y spacing fields and the SHA-256 of the
  // scene's heights (see SceneHeightsSha256).
  std::array<float, 2> Spacing{};
  std::string HeightsSha256;
  // DescribedPoints rows of DescribedPoints, row 0 (the south) first.
  std::vector<PointKind> Points;
};

// The heights the scene's 129 x 129 vertices take, the DEM's even rows and
// columns, vertex order (row 0 first, column 0 first within a row), each as
// two bytes of a signed 16-bit value, low byte first; the SHA-256 of those
// 33282 bytes as 64 lower-case hexadecimal digits; std::bad_alloc when
// OpenSSL has no memory for it.
std::string SceneHeightsSha256(const std::vector<int16_t>& heights);

// The description as its JSON text, keys in a fixed order, ending in a new
// line.
std::string DescriptionJson(const TerrainDescription& description);

// Reads a description's text. Problem is empty on success; Warning tells of
// a newer version the reader does not know (nothing else is read then).
struct DescriptionRead {
  TerrainDescription Description;
  std::string Problem, Warning;
};
[[nodiscard]] DescriptionRead ReadDescriptionJson(std::string_view text);

// The phrase for a description larger than LargestDescriptionBytes.
std::string DescriptionTooLarge();

// The fields a description holds, in the order they are checked.
std::span<const Field> DescriptionFields();

// One row's points as run-length text: each run its letter, then its
// length, "o12d240o6".
std::string RunLengthRow(const PointKind* row, int count);
// The row read back; false when the text is not runs that add up to count.
bool ReadRunLengthRow(const std::string& text, int count, std::vector<PointKind>& row);

// Whether the description belongs to the scene with these DEM spacings and
// vertex heights (129 x 129 in vertex order).
bool DescribesScene(const TerrainDescription& description, const std::array<float, 2>& spacing,
                    const std::vector<int16_t>& heights);
