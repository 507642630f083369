// Regions and orientation from a raster's geotransform: bounds in its
// coordinates to pixels whichever way its rows and columns run, cut to the
// raster, and the flips that put the DEM's row 0 in the south.
#include <gdal.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "companions/import/source_raster.h"

namespace {

// A MEM raster of 100 x 50 pixels with the geotransform, or none.
struct MemoryRaster {
  SourceRaster Source;
  explicit MemoryRaster(const std::array<double, 6>* transform) {
    GDALAllRegister();
    Source.Dataset = GDALCreate(GDALGetDriverByName("MEM"), "", 100, 50, 1, GDT_Int16, nullptr);
    Source.Path = "memory";
    Source.Width = 100;
    Source.Height = 50;
    if (transform != nullptr) {
      Source.GeoTransform = *transform;
      Source.Georeferenced = true;
    }
  }
  ~MemoryRaster() { CloseSourceRaster(Source); }
};

std::string Show(const PixelRegion& r) {
  return std::to_string(r.XOffset) + " " + std::to_string(r.YOffset) + " " + std::to_string(r.XSize) + " " +
         std::to_string(r.YSize);
}

TEST(SourceRaster, BoundsBecomePixelsWhicheverWayTheRasterRuns) {
  // The same ground, 10 to 60 east and 27.5 to 40 north, stored four ways.
  const struct {
    const char* Name;
    std::array<double, 6> Transform;
    bool NorthFirst, EastFirst;
    PixelRegion Expected;
  } cases[] = {
      {"north first", {10, 0.5, 0, 40, 0, -0.25}, true, false, {4, 20, 16, 20}},
      {"south first", {10, 0.5, 0, 27.5, 0, 0.25}, false, false, {4, 10, 16, 20}},
      {"east first", {60, -0.5, 0, 40, 0, -0.25}, true, true, {80, 20, 16, 20}},
      {"both", {60, -0.5, 0, 27.5, 0, 0.25}, false, true, {80, 10, 16, 20}},
  };
  for (const auto& c : cases) {
    MemoryRaster raster(&c.Transform);
    PixelRegion region;
    EXPECT_EQ(RegionFromBounds(raster.Source, {12, 30, 20, 35}, region).Reason, "") << c.Name;
    EXPECT_EQ(Show(region), Show(c.Expected)) << c.Name;
    Orientation orientation;
    EXPECT_EQ(RasterOrientation(raster.Source, orientation).Reason, "") << c.Name;
    EXPECT_EQ(orientation.NorthFirst, c.NorthFirst) << c.Name;
    EXPECT_EQ(orientation.EastFirst, c.EastFirst) << c.Name;
  }
}

TEST(SourceRaster, BoundsAreCutToTheRasterAndSnapToPixelEdges) {
  const std::array<double, 6> transform = {10, 0.5, 0, 40, 0, -0.25};
  MemoryRaster raster(&transform);
  PixelRegion region;
  // Past the western and northern edges: cut there.
  EXPECT_EQ(RegionFromBounds(raster.Source, {0, 30, 20, 50}, region).Reason, "");
  EXPECT_EQ(Show(region), Show({0, 0, 20, 40}));
  // A hair inside a pixel edge counts as on it.
  EXPECT_EQ(RegionFromBounds(raster.Source, {12.0000001, 30, 20, 35}, region).Reason, "");
  EXPECT_EQ(Show(region), Show({4, 20, 16, 20}));
  // Half a pixel is half a pixel.
  EXPECT_EQ(RegionFromBounds(raster.Source, {12.25, 30, 20, 35}, region).Reason, "");
  EXPECT_EQ(Show(region), Show({4.5, 20, 15.5, 20}));
  EXPECT_EQ(RegionFromBounds(raster.Source, {61, 30, 70, 35}, region).Reason,
            "the bounds 61 30 70 35 lie outside the raster");
  // Touching an edge from outside is outside.
  EXPECT_EQ(RegionFromBounds(raster.Source, {60, 30, 70, 35}, region).Reason,
            "the bounds 60 30 70 35 lie outside the raster");
}

TEST(SourceRaster, BoundsNarrowerThanTheSnapAtACornerAreInside) {
  const std::array<double, 6> transform = {10, 0.5, 0, 40, 0, -0.25};
  MemoryRaster raster(&transform);
  PixelRegion region;
  // A ten-thousandth of a pixel at the south-east corner, and at the
  // north-west one: the snap would close both sides.
  EXPECT_EQ(RegionFromBounds(raster.Source, {59.99995, 27.5, 60, 27.500025}, region).Reason, "");
  EXPECT_NEAR(region.XOffset, 99.9999, 1e-9);
  EXPECT_NEAR(region.YOffset, 49.9999, 1e-9);
  EXPECT_NEAR(region.XSize, 1e-4, 1e-9);
  EXPECT_NEAR(region.YSize, 1e-4, 1e-9);
  EXPECT_EQ(RegionFromBounds(raster.Source, {9, 39.999975, 10.00005, 41}, region).Reason, "");
  EXPECT_EQ(region.XOffset, 0.0);
  EXPECT_EQ(region.YOffset, 0.0);
  EXPECT_NEAR(region.XSize, 1e-4, 1e-9);
  EXPECT_NEAR(region.YSize, 1e-4, 1e-9);
  // One side the snap closes, the other it keeps snapped.
  EXPECT_EQ(RegionFromBounds(raster.Source, {59.99995, 30.0000001, 60, 35}, region).Reason, "");
  EXPECT_EQ(Show(region), Show({99.9999, 20, 0.0001, 20}));
}

TEST(SourceRaster, RefusesRotationsAndBoundsWithoutGeoreference) {
  const std::array<double, 6> rotated = {10, 0.5, 0.01, 40, 0, -0.25};
  MemoryRaster turned(&rotated);
  Orientation orientation;
  EXPECT_EQ(RasterOrientation(turned.Source, orientation).Reason,
            "is rotated or sheared; warp it north up first (gdalwarp)");
  MemoryRaster plain(nullptr);
  EXPECT_EQ(RasterOrientation(plain.Source, orientation).Reason, "");
  EXPECT_TRUE(orientation.NorthFirst) << "an image's top row is its north";
  EXPECT_FALSE(orientation.EastFirst);
  PixelRegion region;
  EXPECT_EQ(RegionFromBounds(plain.Source, {0, 0, 1, 1}, region).Reason,
            "has no georeference for --bounds; give a --window");
}

TEST(SourceRaster, WindowsStayInsideInWholePixels) {
  MemoryRaster raster(nullptr);
  PixelRegion region;
  EXPECT_EQ(RegionFromWindow(raster.Source, {0, 0, 100, 50}, region).Reason, "");
  EXPECT_EQ(Show(region), Show({0, 0, 100, 50}));
  EXPECT_EQ(RegionFromWindow(raster.Source, {99, 49, 1, 1}, region).Reason, "");
  EXPECT_EQ(RegionFromWindow(raster.Source, {0, 0, 101, 50}, region).Reason,
            "the window 0 0 101 50 leaves the raster's 100 x 50 pixels");
  EXPECT_EQ(RegionFromWindow(raster.Source, {-1, 0, 10, 10}, region).Reason,
            "the window -1 0 10 10 leaves the raster's 100 x 50 pixels");
  EXPECT_EQ(RegionFromWindow(raster.Source, {0, 0, 10, 0}, region).Subject, "--window");
  EXPECT_EQ(RegionFromWindow(raster.Source, {0, 0, 10, 0}, region).Reason, "0 0 10 0 is empty");
  EXPECT_EQ(RegionFromWindow(raster.Source, {0.5, 0, 10, 10}, region).Reason, "0.5 0 10 10 is not in whole pixels");
}

}  // namespace
