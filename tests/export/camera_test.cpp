// The glb's camera, seen as glTF defines it and apart from the code that
// wrote it: tinygltf reads the file, the node transforms and the
// perspective give the matrices, and Mesa's OpenGL through EGL draws the
// glb's own triangles. The pixels it covers must be those that
// tervolk-preview covers when it draws the 3DS through its camera: banked
// and level cameras, far and near, to the side and looking down, several
// lenses and two aspects.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/export/gltf_view.h"
#include "tests/preview/scenes.h"
#include "tests/support/gl_render.h"
#include "tests/support/png_read.h"
#include "tests/support/run_binary.h"

namespace {

// The preview's background: no face of the sample is drawn in it.
constexpr char Background[] = "FF00FF";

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

struct Pictures {
  std::vector<uint8_t> Preview;  // 1 where the preview drew the scene
  std::vector<uint8_t> Glb;      // 1 where OpenGL covers a pixel through the glb's camera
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
  setup.Arguments = {"--background", Background, "--size", std::to_string(c.Width) + "x" + std::to_string(c.Height),
                     "scene.3ds",    "scene.png"};
  const RunResult previewed = RunBinary(TERVOLK_PREVIEW_BINARY, setup);
  if (exported.ExitStatus != 0 || previewed.ExitStatus != 0) {
    pictures.Failure = "export: " + exported.Errors + "preview: " + previewed.Errors;
    return pictures;
  }
  const RgbPicture png = DecodePng(previewed.Files.at("scene.png"));
  if (!png.Problem.empty()) {
    pictures.Failure = "the preview's picture: " + png.Problem;
    return pictures;
  }
  for (size_t pixel = 0; pixel < size_t(png.Width) * png.Height; ++pixel) {
    const uint8_t* rgb = &png.Rgb[3 * pixel];
    pictures.Preview.push_back(rgb[0] == 0xFF && rgb[1] == 0x00 && rgb[2] == 0xFF ? 0 : 1);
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
  pictures.Glb = gl.Covered;
  return pictures;
}

// Pixels both cover over pixels either covers; 1 when neither covers any.
double Agreement(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t& both, size_t& either) {
  both = either = 0;
  for (size_t pixel = 0; pixel < a.size() && pixel < b.size(); ++pixel) {
    both += a[pixel] && b[pixel] ? 1 : 0;
    either += a[pixel] || b[pixel] ? 1 : 0;
  }
  return either == 0 ? 1 : double(both) / double(either);
}

class GlbCamera : public testing::TestWithParam<CameraCase> {};

TEST_P(GlbCamera, CoversThePixelsThePreviewOfThe3dsCovers) {
  const CameraCase& c = GetParam();
  const Pictures pictures = Draw(c, c.Camera);
  ASSERT_EQ(pictures.Failure, "");
  ASSERT_EQ(pictures.Preview.size(), size_t(c.Width) * size_t(c.Height));
  ASSERT_EQ(pictures.Glb.size(), pictures.Preview.size());
  size_t both = 0, either = 0;
  EXPECT_GE(Agreement(pictures.Glb, pictures.Preview, both, either), 0.99)
      << both << " pixels covered by both of " << either << " covered by either";
  // Every camera looks at the terrain: two empty pictures would agree too.
  EXPECT_GT(both, 0u);
  if (c.Camera.Bank == 0) return;
  // The bank turns the picture: the preview of the opposite bank must not
  // agree with the glb, or a bank written with the wrong sign would pass.
  DemCamera opposite = c.Camera;
  opposite.Bank = -c.Camera.Bank;
  const Pictures mirrored = Draw(c, opposite);
  ASSERT_EQ(mirrored.Failure, "");
  EXPECT_LT(Agreement(pictures.Glb, mirrored.Preview, both, either), 0.95)
      << "the glb's camera agrees with the preview of bank " << opposite.Bank << " too";
}

INSTANTIATE_TEST_SUITE_P(Cameras, GlbCamera, testing::ValuesIn(CameraCases()),
                         [](const testing::TestParamInfo<CameraCase>& info) { return info.param.Name; });

}  // namespace
