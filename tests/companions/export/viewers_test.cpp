// Two glTF viewers a user turns to next load the sample's glb and find there
// what doc/export.md promises: three.js's GLTFLoader (npm three, pinned in
// tests/harness/three-load), as a web page loads it, in its y-up world, and
// Blender's own importer (Debian's blender, through tests/harness/blender-load.py), in
// its z-up world, where the scene stands exactly as in the 3DS file. Both see
// the terrain upright and not mirrored, the camera where the 3DS camera
// stands looking at its target with the vertical field of view the export
// writes and planes that hold the terrain, and the light of
// KHR_lights_punctual, a sun by default and a point light of the same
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

#include "tests/support/converted_sample.h"
#include "tests/support/run_binary.h"

namespace {

using Json = nlohmann::json;
using Vector = std::array<double, 3>;

// The sample's 3DS camera and light, z up, as the converter writes them.
Vector Of(const float (&v)[3]) { return {v[0], v[1], v[2]}; }
const Vector SampleCamera = Of(CameraPosition);
const Vector SampleTarget = Of(CameraTarget);
const Vector SampleLight = Of(LightPosition);
// The mesh: 129 x 129 vertices, 60 units apart.
constexpr double MeshExtent = 7680;

// The viewer's world: three.js is y up (the export's root node turns the
// scene by -90 degrees about x), Blender z up like 3DS (its importer turns it
// back).
enum class World { YUp, ZUp };

// A viewer's point or direction in the 3DS scene's own terms.
Vector In3ds(const Json& value, World world) {
  const Vector v = {value.at(0).get<double>(), value.at(1).get<double>(), value.at(2).get<double>()};
  return world == World::YUp ? Vector{v[0], -v[2], v[1]} : v;
}

Vector Minus(const Vector& a, const Vector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const Vector& a) { return std::sqrt(Dot(a, a)); }
double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
// The angle between two directions, in degrees.
double AngleBetween(const Vector& a, const Vector& b) {
  return Degrees(std::acos(std::clamp(Dot(a, b) / (Length(a) * Length(b)), -1.0, 1.0)));
}

Vector Centre(const Vector& low, const Vector& high) {
  return {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
}

// The sample exported with the options, as a glb; "" after a failure.
std::string ExportedSample(const std::vector<std::string>& options) {
  if (!ConvertedSample().Failure.empty()) {
    ADD_FAILURE() << ConvertedSample().Failure;
    return "";
  }
  RunSetup exportRun;
  exportRun.Arguments = options;
  exportRun.Arguments.insert(exportRun.Arguments.end(), {"VALLEY.3DS", "valley.glb"});
  exportRun.Files = {{"VALLEY.3DS", RunFile{ConvertedSample().Bytes}}};
  const RunResult exported = RunBinary(TERVOLK_EXPORT_BINARY, exportRun);
  if (exported.ExitStatus != 0) {
    ADD_FAILURE() << "tervolk-export: " << exported.Errors;
    return "";
  }
  return exported.Files.at("valley.glb");
}

// The nearest and farthest depth of a box's corners seen from a place along
// a direction.
void DepthsOfBox(const Vector& low, const Vector& high, const Vector& from, const Vector& forward, double& nearest,
                 double& farthest) {
  nearest = INFINITY;
  farthest = 0;
  for (double x : {low[0], high[0]}) {
    for (double y : {low[1], high[1]}) {
      for (double z : {low[2], high[2]}) {
        const double depth = Dot(Minus({x, y, z}, from), forward) / Length(forward);
        nearest = std::min(nearest, depth);
        farthest = std::max(farthest, depth);
      }
    }
  }
}

// What both viewers must find of the sample, checked in the 3DS scene's own
// terms: the terrain where the 3DS grid lies (a mirrored or unturned scene
// puts it elsewhere), the camera at its place looking at its target, level,
// with the vertical field of view of lib3ds's 2400 / focal degrees across a
// 4:3 picture and planes that hold the terrain, unlike the 3DS's far range
// of 1000, and the sun at its place shining on the middle of the scene.
void ExpectTheSample(const Json& found, World world, double tolerance) {
  ASSERT_EQ(found.at("meshes").size(), 1u);
  const Json& mesh = found.at("meshes").at(0);
  EXPECT_EQ(mesh.at("name"), "Landscape");
  EXPECT_EQ(mesh.at("vertices"), 16641);
  EXPECT_EQ(mesh.at("triangles"), 32768);
  EXPECT_EQ(mesh.at("colours"), true);
  const Vector a = In3ds(found.at("box").at("min"), world);
  const Vector b = In3ds(found.at("box").at("max"), world);
  const Vector low = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::min(a[2], b[2])};
  const Vector high = {std::max(a[0], b[0]), std::max(a[1], b[1]), std::max(a[2], b[2])};
  for (int axis = 0; axis < 2; ++axis) {
    EXPECT_NEAR(low[axis], 0, tolerance) << axis;
    EXPECT_NEAR(high[axis], MeshExtent, tolerance) << axis;
  }
  EXPECT_GT(low[2], 0);
  EXPECT_GT(high[2], low[2]);

  ASSERT_EQ(found.at("cameras").size(), 1u);
  const Json& camera = found.at("cameras").at(0);
  EXPECT_EQ(camera.at("name"), "Camera01");
  EXPECT_EQ(camera.at("kind"), "perspective");
  const Vector position = In3ds(camera.at("position"), world);
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(position[axis], SampleCamera[axis], tolerance) << axis;
  const Vector forward = In3ds(camera.at("forward"), world);
  EXPECT_LT(AngleBetween(forward, Minus(SampleTarget, SampleCamera)), 1e-3);
  // No bank: the picture's up leans neither left nor right.
  const Vector up = In3ds(camera.at("up"), world);
  EXPECT_NEAR(up[0], 0, 1e-6);
  EXPECT_GT(up[2], 0);
  const double horizontal = Radians(2400 / double{CameraFocal});
  ASSERT_TRUE(camera.contains("yfov"));
  EXPECT_NEAR(camera.at("yfov").get<double>(), 2 * std::atan(std::tan(horizontal / 2) * 3 / 4), 1e-5);
  double nearest = 0, farthest = 0;
  DepthsOfBox(low, high, position, forward, nearest, farthest);
  EXPECT_GT(camera.at("near").get<double>(), 0);
  EXPECT_LE(camera.at("near").get<double>(), nearest);
  EXPECT_GE(camera.at("far").get<double>(), farthest);

  ASSERT_EQ(found.at("lights").size(), 1u);
  const Json& sun = found.at("lights").at(0);
  EXPECT_EQ(sun.at("name"), "Light01");
  ASSERT_EQ(sun.at("kind"), "sun");
  const Vector place = In3ds(sun.at("position"), world);
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(place[axis], SampleLight[axis], 0.05) << axis;
  EXPECT_LT(AngleBetween(In3ds(sun.at("beam"), world), Minus(Centre(low, high), place)), 1e-3);
  ASSERT_EQ(sun.at("color").size(), 3u);
  for (const Json& channel : sun.at("color")) EXPECT_NEAR(channel.get<double>(), LightColour, 1e-6);
}

// The middle of the viewer's box of the meshes, in 3DS terms.
Vector CentreOfBox(const Json& found, World world) {
  return Centre(In3ds(found.at("box").at("min"), world), In3ds(found.at("box").at("max"), world));
}

class ThreeJs : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(NODE_COMMAND).empty()) {
      GTEST_SKIP() << "Node.js is not installed (Debian nodejs and npm): three.js cannot run";
    }
  }

  // Exports the sample with the options and gives what three.js made of it.
  static Json Loaded(const std::vector<std::string>& options) {
    const std::string glb = ExportedSample(options);
    if (glb.empty()) return {};
    RunSetup load;
    load.Arguments = {THREE_LOAD_SCRIPT, "valley.glb"};
    load.Files = {{"valley.glb", RunFile{glb}}};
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
  ASSERT_NO_FATAL_FAILURE(ExpectTheSample(found, World::YUp, 1e-6));
  EXPECT_EQ(found.at("meshes").at(0).at("normals"), true);
  EXPECT_EQ(found.at("meshes").at(0).at("doubleSided"), true);
  // The picture's shape comes from the glTF camera's aspectRatio.
  EXPECT_NEAR(found.at("cameras").at(0).at("aspect").get<double>(), 4.0 / 3.0, 1e-12);
  // three.js takes glTF's lux as they are.
  EXPECT_NEAR(found.at("lights").at(0).at("intensity").get<double>(), 3, 1e-12);
}

TEST_F(ThreeJs, TakesThePointLightWithTheSunsIlluminanceAtTheCentre) {
  const Json found = Loaded({"--point-light"});
  ASSERT_TRUE(found.is_object());
  ASSERT_EQ(found.at("lights").size(), 1u);
  const Json& light = found.at("lights").at(0);
  EXPECT_EQ(light.at("kind"), "point");
  const Vector place = In3ds(light.at("position"), World::YUp);
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(place[axis], SampleLight[axis], 0.05) << axis;
  // No range (three.js's distance 0: no cut-off) and the inverse square, so
  // the illuminance at the centre is intensity / d^2: the sun's 3 lux.
  EXPECT_EQ(light.at("distance"), 0);
  EXPECT_EQ(light.at("decay"), 2);
  const double distance = Length(Minus(CentreOfBox(found, World::YUp), place));
  EXPECT_NEAR(light.at("intensity").get<double>() / (distance * distance), 3, 1e-6);
}

// Blender, through its own glTF importer with the Shading option "Smooth":
// the importer's default, "Use Normal Data", fails on Debian 12 (numpy 1.24
// no longer has np.bool), as doc/export.md says.
class Blender : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(BLENDER_COMMAND).empty()) GTEST_SKIP() << "Blender is not installed (Debian blender)";
  }

  static Json Loaded() {
    const std::string glb = ExportedSample({});
    if (glb.empty()) return {};
    RunSetup load;
    load.Arguments = {"-b", "--factory-startup", "--python-exit-code",
                      "1",  "--python",          BLENDER_LOAD_SCRIPT,
                      "--", "valley.glb",        "SMOOTH"};
    load.Files = {{"valley.glb", RunFile{glb}}};
    // Blender keeps its settings and caches under HOME.
    load.Environment = {"HOME=/tmp"};
    load.TimeoutSeconds = 300;
    const RunResult loaded = RunBinary(BLENDER_COMMAND, load);
    const std::string prefix = "blender-load: ";
    const size_t at = loaded.Output.find("\n" + prefix);
    if (loaded.ExitStatus != 0 || at == std::string::npos) {
      ADD_FAILURE() << "Blender: status " << loaded.ExitStatus << "\n" << loaded.Output << loaded.Errors;
      return {};
    }
    const size_t from = at + 1 + prefix.size();
    return Json::parse(loaded.Output.substr(from, loaded.Output.find('\n', from) - from), nullptr, false);
  }
};

TEST_F(Blender, PlacesTheSampleAsThe3dsFileDoes) {
  const Json found = Loaded();
  ASSERT_TRUE(found.is_object());
  // Blender's matrices are single precision.
  ASSERT_NO_FATAL_FAILURE(ExpectTheSample(found, World::ZUp, 0.01));
  EXPECT_EQ(found.at("meshes").at(0).at("faces"), 32768);
  EXPECT_EQ(found.at("meshes").at(0).at("smooth"), true);
  // Blender keeps the vertical angle; the picture's width follows from the
  // render resolution, 4:3 for the 3DS camera's own view.
  EXPECT_EQ(found.at("cameras").at(0).at("sensor_fit"), "VERTICAL");
  // Its importer turns lux into watts per square metre at 683 lumens a watt:
  // 3 lux is a sun of strength 0.0044, far darker than Blender's own default
  // of 1, as doc/export.md warns.
  EXPECT_NEAR(found.at("lights").at(0).at("intensity").get<double>(), 3.0 / 683.0, 1e-7);
}

}  // namespace
