// The glb's camera, seen as glTF defines it and apart from the code that
// wrote it: tinygltf reads the file, the node transforms and the
// perspective give the matrices, and Mesa's OpenGL through EGL draws the
// glb's own triangles. The pixels it covers must be those that
// tervolk-preview covers when it draws the 3DS through its camera (its
// anti-aliased edges counted as half covered): banked
// and level cameras, far and near, to the side and looking down, several
// lenses and two aspects.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/companions/export/gltf_view.h"
#include "tests/companions/preview/scenes.h"
#include "tests/support/gl_render.h"
#include "tests/support/png_read.h"
#include "tests/support/run_binary.h"

namespace {

// The preview's backgrounds: no face of the sample is drawn in either. A
// pixel the same in both pictures is covered whole; one that differs blends
// a face with the background at an edge.
constexpr char Background[] = "FF00FF";
constexpr char OtherBackground[] = "00FF00";

struct CameraCase {
  const char* Name;
  DemCamera Camera;
  // The glb's --aspect and the preview's --size that matches it.
  const char* Aspect = "4:3";
  int Width = 400;
  int Height = 300;
};

// The shared cameras at 4:3, and two at other aspects.
std::vector<CameraCase> CameraCases() {
  std::vector<CameraCase> cases;
  for (const PlacedCamera& placed : PlacedCameras) cases.push_back({placed.Name, placed.Camera});
  cases.push_back({"WideAspect", {{3870, -30000, 15000}, {3870, 3870, 500}, 20, 50}, "16:9", 480, 270});
  cases.push_back({"TallAspect", {{-5000, 3870, 3000}, {3870, 3870, 800}, 0, 28}, "3:4", 300, 400});
  return cases;
}

// Coverage of a pixel, edges counted as half.
constexpr uint8_t Uncovered = 0;
constexpr uint8_t Edge = 1;
constexpr uint8_t Whole = 2;

struct Pictures {
  std::vector<uint8_t> Preview;  // how the preview covers each pixel
  std::vector<uint8_t> Glb;      // Whole where OpenGL covers a pixel through the glb's camera
  std::string Failure;
};

// Converts the DEM, exports the 3DS to a glb and draws it through the glb's
// camera, and previews the 3DS itself.
Pictures Draw(const CameraCase& c, const DemCamera& camera) {
  Pictures pictures;
  const ConvertedScene converted = ConvertDem(DemWithCamera(camera));
  if (!converted.Failure.empty()) {
    pictures.Failure = converted.Failure;
    return pictures;
  }
  RunSetup setup;
  setup.Files["scene.3ds"] = RunFile{converted.Bytes};
  setup.Arguments = {"--aspect", c.Aspect, "scene.3ds", "scene.glb"};
  const RunResult exported = RunBinary(TERVOLK_EXPORT_BINARY, setup);
  const std::string size = std::to_string(c.Width) + "x" + std::to_string(c.Height);
  RgbPicture previews[2];
  const char* backgrounds[2] = {Background, OtherBackground};
  for (int k = 0; k < 2; ++k) {
    setup.Arguments = {"--background", backgrounds[k], "--size", size, "scene.3ds", "scene.png"};
    const RunResult previewed = RunBinary(TERVOLK_PREVIEW_BINARY, setup);
    if (exported.ExitStatus != 0 || previewed.ExitStatus != 0) {
      pictures.Failure = "export: " + exported.Errors + "preview: " + previewed.Errors;
      return pictures;
    }
    previews[k] = DecodePng(previewed.Files.at("scene.png"));
    if (!previews[k].Problem.empty()) {
      pictures.Failure = "the preview's picture: " + previews[k].Problem;
      return pictures;
    }
  }
  for (size_t pixel = 0; pixel < size_t(previews[0].Width) * previews[0].Height; ++pixel) {
    const uint8_t* rgb = &previews[0].Rgb[3 * pixel];
    const uint8_t* other = &previews[1].Rgb[3 * pixel];
    const bool background = rgb[0] == 0xFF && rgb[1] == 0x00 && rgb[2] == 0xFF;
    const bool same = rgb[0] == other[0] && rgb[1] == other[1] && rgb[2] == other[2];
    pictures.Preview.push_back(background ? Uncovered : same ? Whole : Edge);
  }
  const GltfView view = ViewThroughFirstCamera(exported.Files.at("scene.glb"));
  if (!view.Error.empty()) {
    pictures.Failure = "the glb: " + view.Error;
    return pictures;
  }
  std::vector<std::array<float, 3>> corners;
  for (const auto& p : view.Corners) corners.push_back({float(p[0]), float(p[1]), float(p[2])});
  const GlPicture gl = RenderWithGl(corners, view.View, view.Projection, c.Width, c.Height);
  if (!gl.Problem.empty()) {
    pictures.Failure = "OpenGL: " + gl.Problem;
    return pictures;
  }
  for (uint8_t covered : gl.Covered) pictures.Glb.push_back(covered != 0 ? Whole : Uncovered);
  return pictures;
}

// One minus the share of pixels that one covers whole and the other not at
// all, of the pixels either covers; 1 when neither covers any. The totals,
// edges as halves, in total and other.
double Agreement(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t& opposite, size_t& either,
                 double& total, double& other) {
  opposite = either = 0;
  total = other = 0;
  for (size_t pixel = 0; pixel < a.size() && pixel < b.size(); ++pixel) {
    opposite += (a[pixel] == Whole && b[pixel] == Uncovered) || (a[pixel] == Uncovered && b[pixel] == Whole) ? 1 : 0;
    either += a[pixel] != Uncovered || b[pixel] != Uncovered ? 1 : 0;
    total += a[pixel] / 2.0;
    other += b[pixel] / 2.0;
  }
  return either == 0 ? 1 : 1 - double(opposite) / double(either);
}

class GlbCamera : public testing::TestWithParam<CameraCase> {};

TEST_P(GlbCamera, CoversThePixelsThePreviewOfThe3dsCovers) {
  const CameraCase& c = GetParam();
  const Pictures pictures = Draw(c, c.Camera);
  ASSERT_EQ(pictures.Failure, "");
  ASSERT_EQ(pictures.Preview.size(), size_t(c.Width) * size_t(c.Height));
  ASSERT_EQ(pictures.Glb.size(), pictures.Preview.size());
  size_t apart = 0, either = 0;
  double glb = 0, preview = 0;
  EXPECT_GE(Agreement(pictures.Glb, pictures.Preview, apart, either, glb, preview), 0.99)
      << apart << " pixels covered whole by one and not at all by the other, of " << either << " covered by either";
  EXPECT_NEAR(preview, glb, 0.01 * glb) << "pixels covered, edges as halves";
  // Every camera looks at the terrain: two empty pictures would agree too.
  EXPECT_GT(glb, 0);
  if (c.Camera.Bank == 0) return;
  // The bank turns the picture: the preview of the opposite bank must not
  // agree with the glb, or a bank written with the wrong sign would pass.
  DemCamera opposite = c.Camera;
  opposite.Bank = -c.Camera.Bank;
  const Pictures mirrored = Draw(c, opposite);
  ASSERT_EQ(mirrored.Failure, "");
  EXPECT_LT(Agreement(pictures.Glb, mirrored.Preview, apart, either, glb, preview), 0.95)
      << "the glb's camera agrees with the preview of bank " << opposite.Bank << " too";
}

INSTANTIATE_TEST_SUITE_P(Cameras, GlbCamera, testing::ValuesIn(CameraCases()),
                         [](const testing::TestParamInfo<CameraCase>& info) { return info.param.Name; });

}  // namespace
