// three.js (npm three, pinned in tools/three-load) loads the sample's glb
// with its GLTFLoader as a web page would, and finds there what the README
// promises such a viewer: the terrain upright and not mirrored in its y-up
// world, the camera where the 3DS camera stands looking at its target with
// the vertical field of view and aspect the export writes, and the light of
// KHR_lights_punctual, directional by default and a point light of the same
// illuminance with --point-light. The expected values come from the 3DS
// scene as the converter's screen shows it, not from the glb.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/readers/converted_sample.h"
#include "tests/support/run_binary.h"

namespace {

using Json = nlohmann::json;
using Vector = std::array<double, 3>;

// The sample's 3DS camera and light, z up, as the converter reports them.
constexpr Vector CameraPosition = {3870, -2000, 3000};
constexpr Vector CameraTarget = {3870, 3870, 0};
constexpr Vector LightPosition = {-61237.242, 61237.242, 50000};
constexpr double Focal = 67.626;
// The mesh: 129 x 129 vertices, 60 units apart.
constexpr double MeshSide = 7680;

// A 3DS point in glTF's and three.js's y-up world: the export's root node
// turns the scene by -90 degrees about x.
Vector YUp(const Vector& p) { return {p[0], p[2], -p[1]}; }

Vector Minus(const Vector& a, const Vector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const Vector& a) { return std::sqrt(Dot(a, a)); }
double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
// The angle between two directions, in degrees.
double AngleBetween(const Vector& a, const Vector& b) {
  return Degrees(std::acos(std::clamp(Dot(a, b) / (Length(a) * Length(b)), -1.0, 1.0)));
}
Vector AsVector(const Json& value) { return {value.at(0).get<double>(), value.at(1).get<double>(), value.at(2).get<double>()}; }

class ThreeJs : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(NODE_COMMAND).empty()) {
      GTEST_SKIP() << "Node.js is not installed (Debian nodejs and npm): three.js cannot run";
    }
    ASSERT_EQ(ConvertedSample().Failure, "");
  }

  // Exports the sample with the options and gives what three.js made of it.
  static Json Loaded(const std::vector<std::string>& options) {
    RunSetup exportRun;
    exportRun.Arguments = options;
    exportRun.Arguments.insert(exportRun.Arguments.end(), {"VALLEY.3DS", "valley.glb"});
    exportRun.Files = {{"VALLEY.3DS", RunFile{ConvertedSample().Bytes}}};
    const RunResult exported = RunBinary(TERVOLK_EXPORT_BINARY, exportRun);
    if (exported.ExitStatus != 0) {
      ADD_FAILURE() << "tervolk-export: " << exported.Errors;
      return {};
    }
    RunSetup load;
    load.Arguments = {THREE_LOAD_SCRIPT, "valley.glb"};
    load.Files = {{"valley.glb", RunFile{exported.Files.at("valley.glb")}}};
    const RunResult loaded = RunBinary(NODE_COMMAND, load);
    if (loaded.ExitStatus != 0 || !loaded.Errors.empty()) {
      ADD_FAILURE() << "three.js: status " << loaded.ExitStatus << "\n" << loaded.Errors;
      return {};
    }
    return Json::parse(loaded.Output, nullptr, false);
  }
};

TEST_F(ThreeJs, StandsTheTerrainUprightWithTheSamplesCameraAndSun) {
  const Json found = Loaded({});
  ASSERT_TRUE(found.is_object());

  ASSERT_EQ(found.at("meshes").size(), 1u);
  const Json& mesh = found.at("meshes").at(0);
  EXPECT_EQ(mesh.at("name"), "Landscape");
  EXPECT_EQ(mesh.at("vertices"), 16641);
  EXPECT_EQ(mesh.at("triangles"), 32768);
  EXPECT_EQ(mesh.at("attributes"), Json::array({"color", "normal", "position"}));
  EXPECT_EQ(mesh.at("vertexColors"), true);
  // The 3DS grid runs along +x and +y from the origin; in a y-up world +y
  // becomes -z. A mirrored scene would put the terrain at positive z.
  const Vector low = AsVector(found.at("box").at("min"));
  const Vector high = AsVector(found.at("box").at("max"));
  EXPECT_NEAR(low[0], 0, 1e-6);
  EXPECT_NEAR(high[0], MeshSide, 1e-6);
  EXPECT_NEAR(low[2], -MeshSide, 1e-6);
  EXPECT_NEAR(high[2], 0, 1e-6);
  EXPECT_GT(low[1], 0);
  EXPECT_GT(high[1], low[1]);

  ASSERT_EQ(found.at("cameras").size(), 1u);
  const Json& camera = found.at("cameras").at(0);
  EXPECT_EQ(camera.at("name"), "Camera01");
  EXPECT_EQ(camera.at("type"), "PerspectiveCamera");
  const Vector position = AsVector(camera.at("position"));
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(position[axis], YUp(CameraPosition)[axis], 1e-6) << axis;
  EXPECT_LT(AngleBetween(AsVector(camera.at("forward")), Minus(YUp(CameraTarget), YUp(CameraPosition))), 1e-4);
  // No bank: the picture's up lies in the plane of the view and the world's
  // up, and leans towards the world's up.
  const Vector up = AsVector(camera.at("up"));
  EXPECT_NEAR(up[0], 0, 1e-6);
  EXPECT_GT(up[1], 0);
  // three.js takes glTF's yfov in degrees; lib3ds's horizontal field of view
  // is 2400 / focal degrees, over the default 4:3.
  const double horizontal = Radians(2400 / Focal);
  EXPECT_NEAR(camera.at("fov").get<double>(), Degrees(2 * std::atan(std::tan(horizontal / 2) * 3 / 4)), 1e-3);
  EXPECT_NEAR(camera.at("aspect").get<double>(), 4.0 / 3.0, 1e-12);
  // The near and far planes hold the whole terrain, unlike the 3DS's far
  // range of 1000.
  double nearest = INFINITY, farthest = 0;
  for (double x : {low[0], high[0]}) {
    for (double y : {low[1], high[1]}) {
      for (double z : {low[2], high[2]}) {
        const double depth = Dot(Minus({x, y, z}, position), AsVector(camera.at("forward")));
        nearest = std::min(nearest, depth);
        farthest = std::max(farthest, depth);
      }
    }
  }
  EXPECT_GT(camera.at("near").get<double>(), 0);
  EXPECT_LE(camera.at("near").get<double>(), nearest);
  EXPECT_GE(camera.at("far").get<double>(), farthest);

  ASSERT_EQ(found.at("lights").size(), 1u);
  const Json& sun = found.at("lights").at(0);
  EXPECT_EQ(sun.at("name"), "Light01");
  EXPECT_EQ(sun.at("type"), "DirectionalLight");
  EXPECT_NEAR(sun.at("intensity").get<double>(), 3, 1e-12);
  const Vector place = AsVector(sun.at("position"));
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(place[axis], YUp(LightPosition)[axis], 0.01) << axis;
  // It shines from its place on the middle of the scene: three.js aims a
  // directional light at its target.
  const Vector centre = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
  EXPECT_LT(AngleBetween(Minus(AsVector(sun.at("target")), place), Minus(centre, place)), 1e-3);
}

TEST_F(ThreeJs, TakesThePointLightWithTheSunsIlluminanceAtTheCentre) {
  const Json found = Loaded({"--point-light"});
  ASSERT_TRUE(found.is_object());
  ASSERT_EQ(found.at("lights").size(), 1u);
  const Json& light = found.at("lights").at(0);
  EXPECT_EQ(light.at("type"), "PointLight");
  const Vector place = AsVector(light.at("position"));
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(place[axis], YUp(LightPosition)[axis], 0.01) << axis;
  // No range (three.js's distance 0: no cut-off) and the inverse square, so
  // the illuminance at the centre is intensity / d^2: the sun's 3 lux.
  EXPECT_EQ(light.at("distance"), 0);
  EXPECT_EQ(light.at("decay"), 2);
  const Vector low = AsVector(found.at("box").at("min"));
  const Vector high = AsVector(found.at("box").at("max"));
  const Vector centre = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
  const double distance = Length(Minus(centre, place));
  EXPECT_NEAR(light.at("intensity").get<double>() / (distance * distance), 3, 1e-6);
}

}  // namespace
