/*
 * Builds the terrain description that tests pair with the converted sample. The sample's scene is
 * read back once and kept, and its heights and spacing go into each description, whose points are
 * classed by a fixed outline. Changing one height before hashing yields a description that belongs
 * to another scene.
 */
#include "tests/companions/export/described_sample.h"

#include <optional>

#include "companions/scene_read/read_scene.h"
#include "companions/scene_read/scene_terrain.h"
#include "companions/terrain_description/description.h"
#include "tests/support/converted_sample.h"

bool InsideTheOutline(int r, int c) {
  const auto within = [&](double cr, double cc, double radiusR, double radiusC) {
    const double dr = (r - cr) / radiusR, dc = (c - cc) / radiusC;
    return dr * dr + dc * dc <= 1;
  };
  // The first ellipse is the country, the second cuts the lake out of it, and the third adds the
  // island. Vertex (60, 66) is inside, (55, 70) lies in the lake.
  return (within(60, 66, 50, 38) && !within(55, 70, 9, 12)) || within(116, 14, 7, 6);
}

const Sample& SampleScene() {
  static const Sample sample = [] {
    Sample s;
    const std::string& bytes = ConvertedSample().Bytes;
    if (Failed(ReadScene(std::vector<uint8_t>(bytes.begin(), bytes.end()), s.Read))) return s;
    if (const std::optional<TerrainMesh> mesh = FindTerrainMesh(s.Read)) {
      s.Heights = mesh->Heights;
      s.Spacing = mesh->Spacing;
    }
    return s;
  }();
  return sample;
}

std::string DescriptionText(double metresPerUnit, double exaggeration, bool ofThisScene, bool anyData) {
  const Sample& sample = SampleScene();
  TerrainDescription d;
  d.Source = "valley.tif";
  d.MetresPerUnit = metresPerUnit;
  d.VerticalExaggeration = exaggeration;
  d.Spacing = sample.Spacing;
  std::vector<int16_t> heights = sample.Heights;
  // One changed height is enough to give another fingerprint.
  if (!ofThisScene) heights[4000] = static_cast<int16_t>(heights[4000] + 1);
  d.HeightsSha256 = SceneHeightsSha256(heights);
  d.Points.resize(size_t{DescribedPoints} * DescribedPoints);
  for (int row = 0; row < DescribedPoints; ++row) {
    for (int column = 0; column < DescribedPoints; ++column) {
      // Two described points fall on each mesh row and column, so they are halved first. The
      // hole's rows 131 to 139 become vertex rows 65 to 69, within the country.
      const bool inside = anyData && InsideTheOutline(row / 2, column / 2);
      const bool filled = inside && row > 130 && row < 140 && column > 60 && column < 70;
      d.Points[row * DescribedPoints + column] = filled   ? PointKind::Hole
                                                 : inside ? PointKind::Data
                                                          : PointKind::Outside;
    }
  }
  return DescriptionJson(d);
}
