// A band's heights in metres: its unit applies to its offset as it does to
// its scale, and the user's factor and offset come on top.
#include <gdal.h>
#include <gtest/gtest.h>

#include <string>

#include "companions/import/source_units.h"

namespace {

struct BandCase {
  std::string Name, Unit;
  double Scale, Offset;                // the band's own
  double UserScale, UserOffset;        // --height-scale, --height-offset
  double MetresOfRaw0, MetresOfRaw10;  // what raw 0 and raw 10 become
};

class BandUnitCases : public testing::TestWithParam<BandCase> {};

TEST_P(BandUnitCases, TurnRawValuesIntoMetres) {
  const BandCase& test = GetParam();
  GDALAllRegister();
  SourceRaster source;
  source.Dataset = GDALCreate(GDALGetDriverByName("MEM"), "", 2, 2, 1, GDT_Int16, nullptr);
  ASSERT_NE(source.Dataset, nullptr);
  source.Band = GDALGetRasterBand(source.Dataset, 1);
  if (!test.Unit.empty()) GDALSetRasterUnitType(source.Band, test.Unit.c_str());
  GDALSetRasterScale(source.Band, test.Scale);
  GDALSetRasterOffset(source.Band, test.Offset);
  const HeightUnits units = BandHeightUnits(source, test.UserScale, test.UserOffset);
  EXPECT_DOUBLE_EQ(units.Offset, test.MetresOfRaw0);
  EXPECT_DOUBLE_EQ(10 * units.Scale + units.Offset, test.MetresOfRaw10);
  GDALClose(source.Dataset);
}

INSTANTIATE_TEST_SUITE_P(Import, BandUnitCases,
                         testing::Values(BandCase{"Metres", "m", 1, 0, 1, 0, 0, 10},
                                         // 100 ft above the raw value, in feet: both in metres.
                                         BandCase{"FeetWithOffset", "ft", 1, 100, 1, 0, 30.48, 33.528},
                                         BandCase{"TenthsOfFeetWithOffset", "ft", 0.1, 50, 1, 0, 15.24, 15.5448},
                                         BandCase{"UserFactorAndOffsetOnTop", "", 2, 3, 0.5, 7, 8.5, 18.5}),
                         [](const testing::TestParamInfo<BandCase>& info) { return info.param.Name; });

}  // namespace
