// The rasters the import tests start from, checked on their own so that a
// wrong flip in contrib/npz-to-raster cannot hide behind the same flip in the
// importer: known heights at known places, read back through GDAL.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "tests/companions/import/real_rasters.h"

namespace {

struct Raster {
  GDALDatasetH Dataset = nullptr;
  std::vector<double> Values;
  int Width = 0, Height = 0;
  double Transform[6] = {};
  ~Raster() {
    if (Dataset != nullptr) GDALClose(Dataset);
  }
};

void Load(const std::string& name, Raster& raster) {
  GDALAllRegister();
  ASSERT_EQ(MakeRealRasters().Failure, "");
  raster.Dataset = GDALOpen((MakeRealRasters().Directory + "/" + name).c_str(), GA_ReadOnly);
  ASSERT_NE(raster.Dataset, nullptr) << name;
  raster.Width = GDALGetRasterXSize(raster.Dataset);
  raster.Height = GDALGetRasterYSize(raster.Dataset);
  ASSERT_EQ(GDALGetGeoTransform(raster.Dataset, raster.Transform), CE_None);
  raster.Values.resize(static_cast<size_t>(raster.Width) * static_cast<size_t>(raster.Height));
  ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(raster.Dataset, 1), GF_Read, 0, 0, raster.Width, raster.Height,
                         raster.Values.data(), raster.Width, raster.Height, GDT_Float64, 0, 0),
            CE_None);
}

// The value at a place given in the raster's coordinates.
double At(const Raster& raster, double x, double y) {
  const auto column = static_cast<int>(std::floor((x - raster.Transform[0]) / raster.Transform[1]));
  const auto row = static_cast<int>(std::floor((y - raster.Transform[3]) / raster.Transform[5]));
  if (column < 0 || column >= raster.Width || row < 0 || row >= raster.Height) return NAN;
  return raster.Values[static_cast<size_t>(row) * static_cast<size_t>(raster.Width) + static_cast<size_t>(column)];
}

TEST(RealRasters, JacksboroHasItsCornerHeightsAtItsCorners) {
  Raster raster;
  ASSERT_NO_FATAL_FAILURE(Load("jacksboro.tif", raster));
  EXPECT_EQ(raster.Width, JacksboroColumns);
  EXPECT_EQ(raster.Height, JacksboroRows);
  // The array's first value (483 m) belongs to the north-western cell, the
  // last (272 m) to the south-eastern one; the first row ends with 444 m
  // in the north-east and the last row begins with 545 m in the south-west.
  const double half = 1.0 / 2400;
  EXPECT_EQ(At(raster, JacksboroWest + half, JacksboroNorth - half), 483);
  EXPECT_EQ(At(raster, JacksboroEast - half, JacksboroSouth + half), 272);
  EXPECT_EQ(At(raster, JacksboroEast - half, JacksboroNorth - half), 444);
  EXPECT_EQ(At(raster, JacksboroWest + half, JacksboroSouth + half), 545);
}

TEST(RealRasters, TheBathymetryPeaksAtMountGaribaldiAndSinksInThePacific) {
  Raster raster;
  ASSERT_NO_FATAL_FAILURE(Load("topobathy.tif", raster));
  // Pixel centres back to longitude and latitude through the raster's own
  // coordinate system.
  OGRSpatialReferenceH mercator = OSRClone(GDALGetSpatialRef(raster.Dataset));
  OGRSpatialReferenceH geographic = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(geographic, 4326);
  OSRSetAxisMappingStrategy(mercator, OAMS_TRADITIONAL_GIS_ORDER);
  OSRSetAxisMappingStrategy(geographic, OAMS_TRADITIONAL_GIS_ORDER);
  OGRCoordinateTransformationH transform = OCTNewCoordinateTransformation(mercator, geographic);
  ASSERT_NE(transform, nullptr);
  auto place = [&](size_t index, double& longitude, double& latitude) {
    const auto column = static_cast<double>(index % static_cast<size_t>(raster.Width));
    const auto row = static_cast<double>(index / static_cast<size_t>(raster.Width));
    longitude = raster.Transform[0] + raster.Transform[1] * (column + 0.5);
    latitude = raster.Transform[3] + raster.Transform[5] * (row + 0.5);
    OCTTransform(transform, 1, &longitude, &latitude, nullptr);
  };
  const auto highest =
      static_cast<size_t>(std::max_element(raster.Values.begin(), raster.Values.end()) - raster.Values.begin());
  const auto lowest =
      static_cast<size_t>(std::min_element(raster.Values.begin(), raster.Values.end()) - raster.Values.begin());
  double longitude = 0, latitude = 0;
  place(highest, longitude, latitude);
  // Mount Garibaldi, 49.851 N 123.004 W, the highest summit in the area;
  // the grid's cells are two minutes of arc.
  EXPECT_EQ(raster.Values[highest], 2205);
  EXPECT_NEAR(latitude, 49.851, 0.04);
  EXPECT_NEAR(longitude, -123.004, 0.04);
  // The deepest cell lies off Vancouver Island in the open Pacific, at the
  // south-western corner.
  place(lowest, longitude, latitude);
  EXPECT_EQ(raster.Values[lowest], -1437);
  EXPECT_LT(latitude, 48.1);
  EXPECT_LT(longitude, -125.9);
  OCTDestroyCoordinateTransformation(transform);
  OSRDestroySpatialReference(mercator);
  OSRDestroySpatialReference(geographic);
}

TEST(RealRasters, ThePaddedTileHoldsJacksboroInPlaceAmidVoids) {
  Raster tile, jacksboro;
  ASSERT_NO_FATAL_FAILURE(Load("N36W085.hgt", tile));
  ASSERT_NO_FATAL_FAILURE(Load("jacksboro.tif", jacksboro));
  EXPECT_EQ(tile.Width, 1201);
  EXPECT_EQ(tile.Height, 1201);
  const double half = 1.0 / 2400;
  for (const auto& [x, y] : {std::pair{JacksboroWest + half, JacksboroNorth - half},
                             std::pair{JacksboroEast - half, JacksboroSouth + half}, std::pair{-84.25, 36.6}}) {
    EXPECT_EQ(At(tile, x, y), At(jacksboro, x, y)) << x << " " << y;
  }
  EXPECT_EQ(At(tile, JacksboroWest - half, JacksboroNorth - half), -32768);
  EXPECT_EQ(At(tile, -84.9, 36.1), -32768);
}

}  // namespace
