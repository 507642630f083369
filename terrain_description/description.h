#pragma once
// terrain_description/: the companion tools' terrain description, the JSON
// file tervolk-import writes beside a DEM (NAME.terrain.json) and the preview
// and the export read beside its scene: where the ground lies, its scale, and
// which points are data, filled holes or outside the data. A description
// belongs to one scene, known by its fingerprint.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int DescriptionVersion = 1;
inline constexpr int DescribedPoints = 258;    // the DEM's grid side
inline constexpr int FingerprintPoints = 129;  // the scene's vertices a side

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
[[nodiscard]] DescriptionRead ReadDescriptionJson(const std::string& text);

// One row's points as run-length text: each run its letter, then its
// length, "o12d240o6".
std::string RunLengthRow(const PointKind* row, int count);
// The row read back; false when the text is not runs that add up to count.
bool ReadRunLengthRow(const std::string& text, int count, std::vector<PointKind>& row);

// Whether the description belongs to the scene with these DEM spacings and
// vertex heights (129 x 129 in vertex order).
bool DescribesScene(const TerrainDescription& description, const std::array<float, 2>& spacing,
                    const std::vector<int16_t>& heights);
