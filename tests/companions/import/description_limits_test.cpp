// The readers' size limits are twice the largest file the import writes:
// the import's own writers fed the longest texts and numbers they can be
// given, and every byte of the texts one that JSON escapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companions/import/tiles.h"
#include "companions/terrain_description/description.h"
#include "companions/terrain_description/mosaic.h"
#include "tests/companions/terrain_description/field_cases.h"

namespace {

// 17 significant digits, a sign and a three-digit exponent: the longest a
// double is written.
constexpr double LongestDouble = -1.2345678901234567e-300;

TEST(DescriptionLimits, AreTwiceTheLargestTerrainDescription) {
  TerrainDescription d;
  d.Source = std::string(LongestSourceText, '"');
  d.CoordinateSystem = std::string(LongestCoordinateSystemText, '\\');
  d.Origin = d.Step = d.StepMetres = {LongestDouble, LongestDouble};
  d.MetresPerUnit = d.HeightOffsetMetres = d.VerticalExaggeration = LongestDouble;
  d.LowestMetres = d.HighestMetres = LongestDouble;
  d.Spacing = {-1.17549435e-38F, -1.17549435e-38F};
  d.HeightsSha256 = std::string(64, 'f');
  // Every point of a kind other than its neighbours': 258 runs a row.
  d.Points.resize(size_t{DescribedPoints} * DescribedPoints);
  for (size_t i = 0; i < d.Points.size(); ++i) d.Points[i] = i % 2 == 0 ? PointKind::Data : PointKind::Hole;
  const std::string text = DescriptionJson(d);
  EXPECT_EQ(2 * text.size(), LargestDescriptionBytes);
  EXPECT_EQ(2 * ShapeOfJson(text).Values, MostDescriptionValues);
  // The texts take each byte escaped.
  EXPECT_NE(text.find(R"("source": "\"\")"), std::string::npos);
}

std::string LargestMosaicJson(int tiles) {
  MosaicDescription m;
  m.Name = std::string(LongestTileName, '"');
  m.Source = std::string(LongestSourceText, '"');
  m.CoordinateSystem = std::string(LongestCoordinateSystemText, '"');
  m.Grid = {MostTilesASide, MostTilesASide};
  m.Spacing = {-1.17549435e-38F, -1.17549435e-38F};
  m.Step = m.StepMetres = {LongestDouble, LongestDouble};
  m.MetresPerUnit = m.HeightOffsetMetres = m.VerticalExaggeration = LongestDouble;
  m.LowestMetres = m.HighestMetres = LongestDouble;
  // A camera within 1e15, the lens 10000 at most, the light's angles whole
  // degrees.
  m.View.Position = m.View.Target = {-999999999999999, -999999999999999, -999999999999999};
  m.View.Lens = 10000;
  m.View.Light = {359, -90};
  m.View.LightPoint = {LongestDouble, LongestDouble, LongestDouble};
  MosaicTile tile;
  tile.Place = {MostTilesASide, MostTilesASide};
  // The DEM's name NAME.DEM at its longest.
  tile.Name = std::string(LongestTileName - 4, '"');
  tile.Origin = {-(int64_t{1} << 24), -(int64_t{1} << 24)};
  tile.SourceOrigin = {LongestDouble, LongestDouble};
  tile.View.Position = tile.View.Target = {INT32_MIN, INT32_MIN, INT32_MIN};
  tile.View.Light = {359, -90};
  m.Tiles.assign(static_cast<size_t>(tiles), tile);
  return MosaicJson(m);
}

TEST(DescriptionLimits, AreTwiceTheLargestMosaicDescription) {
  // Each tile adds the same text; the most tiles the readers take.
  const size_t one = LargestMosaicJson(1).size(), two = LargestMosaicJson(2).size();
  const size_t largest = one + (two - one) * (MosaicMostTiles - 1);
  EXPECT_EQ(2 * largest, LargestMosaicDescriptionBytes) << "one tile " << one << ", each more " << two - one;
  const size_t oneValues = ShapeOfJson(LargestMosaicJson(1)).Values;
  const size_t twoValues = ShapeOfJson(LargestMosaicJson(2)).Values;
  EXPECT_EQ(2 * (oneValues + (twoValues - oneValues) * (MosaicMostTiles - 1)), MostMosaicDescriptionValues)
      << "one tile " << oneValues << ", each more " << twoValues - oneValues;
}

// Every field the import writes is one the readers check.
TEST(DescriptionLimits, TheReadersDeclareEveryFieldOfTheMosaic) {
  EXPECT_EQ(UndeclaredFields(LargestMosaicJson(2), MosaicFields()), std::vector<std::string>{});
}

}  // namespace
