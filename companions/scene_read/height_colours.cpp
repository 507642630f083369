/*
 * Turns the z of mesh points into display colours. ColouringOfScene settles the step from z to the
 * height a palette reads, measures the lowest and highest of those heights, and resolves the
 * palette's percentages against them; PointColours then applies the same step to each point and
 * looks it up. Both must use the same Scale and Offset, or percentages would be resolved on one
 * scale and read on another.
 */
#include "companions/scene_read/height_colours.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/plain_file.h"
#include "companions/scene_read/scene_terrain.h"

namespace {

// 4 * 1048576 = 4194304 bytes, given to both the read and its error text so that they name one
// limit.
constexpr size_t LargestPaletteFile = size_t{4} << 20;

// Starts inverted (+infinity, -infinity), which is what Empty tests, so the first height sets both
// ends. A NaN changes neither end, as each comparison with it is false.
struct HeightRange {
  double Lowest = INFINITY;
  double Highest = -INFINITY;
  void Widen(double height) {
    Lowest = std::min(Lowest, height);
    Highest = std::max(Highest, height);
  }
  bool Empty() const { return Lowest > Highest; }
};

// The data's heights as the palette reads them.
HeightRange DataRange(const Scene& scene, const HeightColouring& colouring, const TerrainDescription* description) {
  HeightRange range;
  if (description != nullptr) {
    if (const std::optional<TerrainMesh> terrain = FindTerrainMesh(scene)) {
      const std::vector<Vector3>& points = scene.Meshes[terrain->Index].Points;
      for (size_t i = 0; i < points.size(); ++i) {
        // The point's index doubles as the vertex's index in the description, so the mesh's points
        // must keep their order.
        if (VertexKind(*description, i) == PointKind::Outside) continue;
        range.Widen(points[i][2] * colouring.Scale - colouring.Offset);
      }
    }
    // Without a terrain mesh, or with each of its points outside the data, the range falls back to
    // all meshes, still in the description's metres.
    if (!range.Empty()) return range;
  }
  for (const SceneMesh& mesh : scene.Meshes) {
    for (const Vector3& point : mesh.Points) range.Widen(point[2] * colouring.Scale - colouring.Offset);
  }
  // A scene without points resolves over 0 to 0; infinities would make the percentages NaN, which
  // cannot be sorted.
  if (range.Empty()) range = {0, 0};
  return range;
}

}  // namespace

HeightColouring ColouringOfScene(const Scene& scene, const std::optional<Palette>& palette,
                                 const TerrainDescription* description) {
  HeightColouring colouring;
  if (description != nullptr) {
    // With 30 metres per unit and an exaggeration of 2 the scale is 15: a z of 10 and an offset of
    // 100 give 10 * 15 - 100 = 50 m.
    colouring.Scale = description->MetresPerUnit / description->VerticalExaggeration;
    colouring.Offset = description->HeightOffsetMetres;
    colouring.InMetres = true;
  }
  // Both default names must stay among those BuiltInPalette knows, since its result is
  // dereferenced untested.
  const Palette chosen =
      palette ? *palette : *BuiltInPalette(description != nullptr ? MetresPaletteName : UnitsPaletteName);
  const HeightRange range = DataRange(scene, colouring, description);
  colouring.Resolved = ResolvePalette(chosen, range.Lowest, range.Highest);
  return colouring;
}

std::vector<Vector3> PointColours(const SceneMesh& mesh, const HeightColouring& colouring) {
  std::vector<Vector3> colours(mesh.Points.size(), mesh.MaterialColour);
  if (mesh.HasMaterialColour) return colours;
  for (size_t i = 0; i < mesh.Points.size(); ++i) {
    colours[i] = PaletteColour(colouring.Resolved, mesh.Points[i][2] * colouring.Scale - colouring.Offset);
  }
  return colours;
}

Problem NamedPalette(const std::string& argument, Palette& palette, std::string& note) {
  // A built-in name wins over a file; a path such as ./terrain matches no built-in and so reaches
  // the file.
  if (const std::optional<Palette> builtIn = BuiltInPalette(argument)) {
    palette = *builtIn;
    struct stat status {};
    if (stat(argument.c_str(), &status) == 0) {
      note = "the built-in palette \"" + argument + "\", not the file of that name (write ./" + argument +
             " for the file)";
    }
    return {};
  }
  std::vector<uint8_t> bytes;
  if (const int error = ReadWholeFile(argument, bytes, LargestPaletteFile); error != 0) {
    std::string names;
    for (const std::string& name : BuiltInPaletteNames()) names += (names.empty() ? "" : ", ") + name;
    return Problem{argument,
                   "cannot be read: " + ReadWholeFileProblem(argument, error, LargestPaletteFile, "a palette") +
                       (error == ENOENT ? " (nor is it a built-in palette: " + names + ")" : "")};
  }
  PaletteRead read = ReadPalette(std::string(bytes.begin(), bytes.end()));
  if (!read.Problem.empty()) return Problem{argument, read.Problem};
  // Assigned only once the file has parsed, so a failure leaves the caller's palette as it was.
  palette = std::move(read.Result);
  return {};
}

// Takes the palette before ResolvePalette, which clears Percent on each entry and would make a
// palette of percentages look like one of heights.
std::string PaletteUnitsNote(const Palette& palette, const TerrainDescription* description) {
  const bool heights = std::any_of(palette.Entries.begin(), palette.Entries.end(),
                                   [](const PaletteEntry& entry) { return !entry.Percent; });
  if (description != nullptr || !heights) return "";
  return "the scene has no terrain description, so the palette's heights are taken as the scene's own units";
}
