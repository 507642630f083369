// The faces a terrain description puts wholly outside the data are neither
// drawn nor cast shadows: a ridge outside the data, east of flat ground and
// lit from far east and low, darkens all of that ground while it stands and
// none of it once the description cuts it, where the background shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "companions/preview/preview.h"
#include "companions/preview/shade.h"
#include "companions/preview/view.h"
#include "companions/scene_read/palette.h"

namespace {

constexpr double Step = 20;  // between vertices: twice a DEM spacing of 10
constexpr int RidgeColumn = 100;
constexpr int FirstOutsideColumn = 96;
constexpr Vector3 LightAt = {20000, 1280, 3000};

// A converted terrain's mesh: 129 x 129 points in rows, two faces a cell,
// flat at 0 but for a ridge 2000 high from column 100 east.
Scene RidgeScene() {
  Scene scene;
  SceneMesh& mesh = scene.Meshes.emplace_back();
  mesh.Name = "Landscape";
  for (int i = 0; i < 129; ++i) {
    for (int j = 0; j < 129; ++j) mesh.Points.push_back({j * Step, i * Step, j >= RidgeColumn ? 2000.0 : 0.0});
  }
  for (uint32_t i = 0; i < 128; ++i) {
    for (uint32_t j = 0; j < 128; ++j) {
      const uint32_t a = i * 129 + j;
      mesh.Faces.push_back({a, a + 1, a + 130});
      mesh.Faces.push_back({a, a + 130, a + 129});
    }
  }
  SceneLight light;
  light.Position = LightAt;
  scene.Lights.push_back(light);
  return scene;
}

// The ridge and a little of the ground before it lie outside the data.
TerrainDescription RidgeOutside() {
  TerrainDescription d;
  d.Points.assign(size_t{258} * 258, PointKind::Data);
  for (size_t r = 0; r < 258; ++r) {
    for (size_t c = 2 * FirstOutsideColumn; c < 258; ++c) d.Points[r * 258 + c] = PointKind::Outside;
  }
  return d;
}

const uint8_t* PixelOf(const Drawing& drawing, const Vector3& point) {
  double x = 0, y = 0;
  ToPicture(drawing.Used, ToCamera(drawing.Used, point), x, y);
  const auto column = static_cast<size_t>(x), row = static_cast<size_t>(y);
  return &drawing.Result.Rgb[(row * static_cast<size_t>(drawing.Result.Width) + column) * 3];
}

TEST(TerrainCut, FacesOutsideTheDataAreNotDrawnAndCastNoShadow) {
  const Scene scene = RidgeScene();
  const TerrainDescription outside = RidgeOutside();
  PreviewTerrain terrain;
  // One grey at every height, so that only the light tells the pictures apart.
  terrain.Colours = ReadPalette("0 200 200 200\n3000 200 200 200\n").Result;
  PreviewOptions options;
  options.Width = 640;
  options.Height = 480;
  options.Background[0] = 1;
  options.Background[1] = 2;
  options.Background[2] = 3;
  for (const bool map : {true, false}) {
    SCOPED_TRACE(map ? "map" : "camera");
    options.Map = map;
    Drawing whole, cut;
    std::vector<std::string> notes;
    ASSERT_FALSE(Failed(DrawPreview(scene, options, whole, notes, terrain)));
    terrain.Description = &outside;
    ASSERT_FALSE(Failed(DrawPreview(scene, options, cut, notes, terrain)));
    terrain.Description = nullptr;
    EXPECT_EQ(whole.FacesOutside, 0u);
    // Every cell east of column 96 has all four corners outside.
    EXPECT_EQ(cut.FacesOutside, 2u * 128 * (128 - FirstOutsideColumn));
    EXPECT_EQ(cut.TerrainFaces, 2u * 128 * 128);
    for (const double x : {200.0, 1000.0, 1800.0}) {
      SCOPED_TRACE("ground at x " + std::to_string(x));
      const Vector3 ground = {x, 1280, 0};
      const Vector3 towardsLight = {LightAt[0] - x, 0, LightAt[2]};
      const double facing = LightAt[2] / std::hypot(towardsLight[0], towardsLight[2]);
      const double lit = std::round(200 * (AmbientLight + DiffuseLight * facing));
      const double dark = std::round(200 * AmbientLight);
      EXPECT_NEAR(PixelOf(whole, ground)[0], dark, 1) << "the ridge shadows the ground";
      EXPECT_NEAR(PixelOf(cut, ground)[0], lit, 1) << "the cut ridge casts no shadow";
    }
    if (map) {
      const uint8_t* ridge = PixelOf(cut, {2300, 1280, 2000});
      EXPECT_EQ(ridge[0], 1);
      EXPECT_EQ(ridge[1], 2);
      EXPECT_EQ(ridge[2], 3);
    }
  }
}

}  // namespace
