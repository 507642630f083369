// Lambert's law as the preview applies it: both sides of a face lit alike,
// and a light behind a surface adding nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companions/preview/shade.h"

namespace {

struct ShadingCase {
  std::string Name;
  Vector3 Normal, TowardsViewer, Light;
  double Expected;  // of each channel, for a white surface and a white light
};

class LitColourCases : public testing::TestWithParam<ShadingCase> {};

TEST_P(LitColourCases, LightsTheSideTheViewerSees) {
  const ShadingCase& test = GetParam();
  SceneLight light;
  light.Position = test.Light;
  const Vector3 lit = LitColour({1, 1, 1}, {0, 0, 0}, test.Normal, test.TowardsViewer, {light});
  for (double channel : lit) EXPECT_DOUBLE_EQ(channel, test.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shading, LitColourCases,
    testing::Values(
        // Straight on: ambient and the whole diffuse term.
        ShadingCase{"LightOverhead", {0, 0, 1}, {0, 0, 1}, {0, 0, 10}, AmbientLight + DiffuseLight},
        // The face's normal points away from the viewer, who sees its back
        // lit from the viewer's side: lit as if it faced the viewer.
        ShadingCase{"BackSeenFromTheLight", {0, 0, -1}, {0, 0, 1}, {0, 0, 10}, AmbientLight + DiffuseLight},
        // The light behind the seen side adds nothing, and takes nothing.
        ShadingCase{"LightBehind", {0, 0, 1}, {0, 0, 1}, {0, 0, -10}, AmbientLight},
        ShadingCase{
            "LightAtSixtyDegrees", {0, 0, 1}, {0, 0, 1}, {0, 8.660254037844386, 5}, AmbientLight + DiffuseLight * 0.5}),
    [](const testing::TestParamInfo<ShadingCase>& info) { return info.param.Name; });

}  // namespace
