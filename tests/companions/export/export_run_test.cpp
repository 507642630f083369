// The format from the output's name, the aspect option's forms, and the
// refusal of coordinates that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "companions/export/export_run.h"

namespace {

// Checks export at two levels: the text parsers behind the command line, and a whole ExportScene
// run. The parsers are fed tables of input and expected answer, accepted and refused forms side by
// side. The scene test builds one sound scene, derives copies that each differ in a single number,
// and sends both kinds through each of three formats. The tests share no state, so they can run in
// any order.
TEST(FormatOfOutput, ComesFromTheExtensionInAnyCase) {
  const struct {
    const char* Path;
    ExportFormat Format;
  } cases[] = {
      {"a.glb", ExportFormat::Glb},         {"dir/A.GLB", ExportFormat::Glb},     {"x.gltf", ExportFormat::Gltf},
      {"x.GlTf", ExportFormat::Gltf},       {"p.stl", ExportFormat::Stl},         {"p.STL", ExportFormat::Stl},
      {"page.html", ExportFormat::Html},    {"d/P.HTML", ExportFormat::Html},     {"page.htm", ExportFormat::Unknown},
      {"dir/.html", ExportFormat::Unknown}, {"a.glb.obj", ExportFormat::Unknown}, {"glb", ExportFormat::Unknown},
      {".glb", ExportFormat::Unknown},      {"dir/.stl", ExportFormat::Unknown},  {"a.gltf2", ExportFormat::Unknown},
      {"a.3ds", ExportFormat::Unknown},     {"", ExportFormat::Unknown},
  };
  // The path is streamed into the message because the table runs in one test: a failure names the
  // row.
  for (const auto& c : cases) EXPECT_EQ(FormatOfOutput(c.Path), c.Format) << c.Path;
}

// Both sides must be positive numbers and nothing may follow them, so "4:3" gives 1.333 while
// "4:0", "-4:3" and "4:3:2" are refused. "1e400" is well formed but overflows a double, and is
// refused like "inf".
TEST(ParseAspectRatio, TakesWidthToHeightOrANumber) {
  const struct {
    const char* Text;
    bool Good;
    double Ratio;
  } cases[] = {
      {"4:3", true, 4.0 / 3.0}, {"16:9", true, 16.0 / 9.0}, {"1.5", true, 1.5},
      {"2.35:1", true, 2.35},   {"1:2", true, 0.5},         {"", false, 0},
      {"4:", false, 0},         {":3", false, 0},           {"4:0", false, 0},
      {"0", false, 0},          {"-4:3", false, 0},         {"4:3:2", false, 0},
      {"inf", false, 0},        {"nan", false, 0},          {"4x3", false, 0},
      {"1e400", false, 0},
  };
  for (const auto& c : cases) {
    // No accepted row has the ratio -1, so a success that never stores its result fails the
    // comparison below.
    double ratio = -1;
    EXPECT_EQ(ParseAspectRatio(c.Text, ratio), c.Good) << c.Text;
    if (c.Good) {
      EXPECT_DOUBLE_EQ(ratio, c.Ratio) << c.Text;
    }
  }
}

// A sound scene with one of its numbers spoiled: a mesh point, or one of the
// camera and light fields that lib3ds hands on as the file holds them.
TEST(ExportScene, RefusesCoordinatesThatAreNotFiniteInEveryFormat) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  Scene sound;
  sound.Meshes.push_back({"Mesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}});
  sound.Cameras.push_back({"Camera", {0, -10, 5}, {0, 0, 0}});
  SceneLight light;
  light.Name = "Light";
  light.Position = {5, 5, 10};
  light.Spot = true;
  sound.Lights.push_back(light);
  struct Case {
    const char* Name;
    Scene Spoiled;
  };
  std::vector<Case> cases;
  auto spoil = [&](const char* name, auto change) {
    // The change is made to a fresh copy, so spoiled numbers do not pile up and each refusal has
    // one possible cause.
    Scene scene = sound;
    change(scene);
    cases.push_back({name, scene});
  };
  // The last point is spoiled, which a check of the first point alone would miss.
  spoil("PointNaN", [&](Scene& s) { s.Meshes[0].Points[2][1] = nan; });
  spoil("CameraPositionNaN", [&](Scene& s) { s.Cameras[0].Position[0] = nan; });
  spoil("CameraTargetInfinite", [&](Scene& s) { s.Cameras[0].Target[2] = -infinity; });
  spoil("BankInfinite", [&](Scene& s) { s.Cameras[0].BankDegrees = infinity; });
  spoil("NearRangeNaN", [&](Scene& s) { s.Cameras[0].NearRange = nan; });
  spoil("FarRangeInfinite", [&](Scene& s) { s.Cameras[0].FarRange = infinity; });
  spoil("LightPositionNaN", [&](Scene& s) { s.Lights[0].Position[1] = nan; });
  spoil("LightColourNaN", [&](Scene& s) { s.Lights[0].Colour[0] = nan; });
  spoil("SpotTargetInfinite", [&](Scene& s) { s.Lights[0].SpotTarget[0] = infinity; });
  for (ExportFormat format : {ExportFormat::Glb, ExportFormat::Gltf, ExportFormat::Stl}) {
    // The unspoiled scene must succeed first; otherwise the refusals below could come from
    // something other than the bad number.
    const ExportResult fine = ExportScene(sound, format, {});
    EXPECT_EQ(fine.Failure.Reason, "");
    EXPECT_FALSE(fine.Bytes.empty());
    for (const Case& c : cases) {
      // STL has no place for cameras or lights, yet their bad numbers must stop it too: the
      // refusal depends on the scene, not on what the format writes.
      const ExportResult result = ExportScene(c.Spoiled, format, {});
      EXPECT_EQ(result.Failure.Reason, "the scene holds a coordinate that is not a finite number") << c.Name;
      EXPECT_TRUE(result.Bytes.empty()) << c.Name;
    }
  }
}

}  // namespace
