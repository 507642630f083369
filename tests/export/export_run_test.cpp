// The format from the output's name, the aspect option's forms, and the
// refusal of coordinates that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "export/export_run.h"

namespace {

// Only the last extension counts, so a.glb.obj is Unknown although .glb stands inside it. A name
// that is nothing but an extension, such as .glb or dir/.stl, has none and is Unknown too, as is
// the empty path.
TEST(FormatOfOutput, ComesFromTheExtensionInAnyCase) {
  const struct {
    const char* Path;
    ExportFormat Format;
  } cases[] = {
      {"a.glb", ExportFormat::Glb},       {"dir/A.GLB", ExportFormat::Glb},   {"x.gltf", ExportFormat::Gltf},
      {"x.GlTf", ExportFormat::Gltf},     {"p.stl", ExportFormat::Stl},       {"p.STL", ExportFormat::Stl},
      {"a.glb.obj", ExportFormat::Unknown}, {"glb", ExportFormat::Unknown},    {".glb", ExportFormat::Unknown},
      {"dir/.stl", ExportFormat::Unknown}, {"a.gltf2", ExportFormat::Unknown}, {"a.3ds", ExportFormat::Unknown},
      {"", ExportFormat::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatOfOutput(c.Path), c.Format) << c.Path;
}

// A good ratio is finite and above zero, and the whole text must be used up: 4:3:2 and 4x3 are
// refused for what follows the valid start, 1e400 because it overflows a double.
TEST(ParseAspectRatio, TakesWidthToHeightOrANumber) {
  const struct {
    const char* Text;
    bool Good;
    // Compared only when Good is true; the 0 in refused rows is filler.
    double Ratio;
  } cases[] = {
      {"4:3", true, 4.0 / 3.0}, {"16:9", true, 16.0 / 9.0}, {"1.5", true, 1.5}, {"2.35:1", true, 2.35},
      {"1:2", true, 0.5},       {"", false, 0},             {"4:", false, 0}, {":3", false, 0},
      {"4:0", false, 0},        {"0", false, 0},            {"-4:3", false, 0}, {"4:3:2", false, 0},
      {"inf", false, 0},        {"nan", false, 0},          {"4x3", false, 0}, {"1e400", false, 0},
  };
  for (const auto& c : cases) {
    // No row expects -1, so a parse that returns true without setting the ratio fails below.
    double ratio = -1;
    EXPECT_EQ(ParseAspectRatio(c.Text, ratio), c.Good) << c.Text;
    if (c.Good) {
      EXPECT_DOUBLE_EQ(ratio, c.Ratio) << c.Text;
    }
  }
}

TEST(ExportScene, RefusesCoordinatesThatAreNotFiniteInEveryFormat) {
  Scene scene;
  // The triangle's indices are all in range, which leaves the NaN in the third corner as the
  // reason to refuse.
  scene.Meshes.push_back({"Bad", {{0, 0, 0}, {1, 0, 0}, {0, std::numeric_limits<double>::quiet_NaN(), 0}}, {{0, 1, 2}}});
  for (ExportFormat format : {ExportFormat::Glb, ExportFormat::Gltf, ExportFormat::Stl}) {
    const ExportResult result = ExportScene(scene, format, {});
    EXPECT_EQ(result.Error, "the scene holds a coordinate that is not a finite number");
    // A refusal must leave no partial output beside the error.
    EXPECT_TRUE(result.Bytes.empty());
  }
}

}  // namespace
