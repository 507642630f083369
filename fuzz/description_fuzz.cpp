// Feeds terrain descriptions through the reader the preview and the export
// share, built from the fuzz bytes over the reader's own table of fields
// (see json_mutations.h): depth, types, ranges. Every text must end in a
// description, a problem or a warning, never a crash, an exception or a
// hang; a description read has every number in its range and reads back
// the same once written.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/json_mutations.h"
#include "companions/terrain_description/description.h"

namespace {

std::string GoodDescription() {
  TerrainDescription d;
  d.Source = "lux.tif";
  d.CoordinateSystem = "GEOGCS[\"WGS 84\"]";
  d.Origin = {5.7, 49.4};
  d.Step = {0.001, 0.0008};
  d.StepMetres = {72.5, 88.9};
  d.MetresPerUnit = 2.0;
  d.HeightOffsetMetres = -10.0;
  d.VerticalExaggeration = 1.5;
  d.LowestMetres = 129.5;
  d.HighestMetres = 559.0;
  d.Spacing = {36.25F, 44.45F};
  d.HeightsSha256 = SceneHeightsSha256(std::vector<int16_t>(size_t{FingerprintPoints} * FingerprintPoints, 7));
  d.Points.assign(size_t{DescribedPoints} * DescribedPoints, PointKind::Data);
  for (size_t i = 0; i < d.Points.size(); i += DescribedPoints) d.Points[i] = PointKind::Outside;
  return DescriptionJson(d);
}

bool Finite(const std::array<double, 2>& pair) { return std::isfinite(pair[0]) && std::isfinite(pair[1]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string good = GoodDescription();
  const std::string text = FuzzedJsonText(data, size, good, DescriptionFields());
  const DescriptionRead read = ReadDescriptionJson(text);
  if (!read.Problem.empty() && !read.Warning.empty()) std::abort();
  if (!read.Problem.empty() || !read.Warning.empty()) return 0;
  const TerrainDescription& d = read.Description;
  if (text.size() > LargestDescriptionBytes || ShapeOfJson(text).Depth > DeepestNesting) std::abort();
  const bool inRange =
      d.MetresPerUnit >= FLT_MIN && std::isfinite(d.MetresPerUnit) && d.VerticalExaggeration >= FLT_MIN &&
      std::isfinite(d.VerticalExaggeration) && std::isfinite(d.HeightOffsetMetres) && Finite(d.Origin) &&
      Finite(d.Step) && Finite(d.StepMetres) && std::isfinite(d.LowestMetres) && std::isfinite(d.HighestMetres) &&
      d.Spacing[0] > 0 && d.Spacing[1] > 0 && std::isfinite(d.Spacing[0]) && std::isfinite(d.Spacing[1]) &&
      d.HeightsSha256.size() == 64 && d.Points.size() == size_t{DescribedPoints} * DescribedPoints &&
      d.Source.size() <= LongestSourceText && d.CoordinateSystem.size() <= LongestCoordinateSystemText;
  if (!inRange) std::abort();
  const DescriptionRead again = ReadDescriptionJson(DescriptionJson(d));
  const TerrainDescription& a = again.Description;
  if (!again.Problem.empty() || !again.Warning.empty() || a.Points != d.Points || a.Spacing != d.Spacing ||
      a.MetresPerUnit != d.MetresPerUnit || a.HeightsSha256 != d.HeightsSha256 || a.Source != d.Source) {
    std::abort();
  }
  return 0;
}
