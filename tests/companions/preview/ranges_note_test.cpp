// The line on standard error when the camera's own ranges would hide most of
// the scene from a viewer that honours them: one line, with the ranges to
// set, for a far range too near, a near range too far, and both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companions/preview/preview.h"

namespace {

// A wall 100 units wide facing the camera, from 50 to 150 units ahead.
Scene Wall(double nearRange, double farRange) {
  Scene scene;
  SceneMesh mesh;
  mesh.Points = {{-50, 50, -50}, {50, 50, -50}, {50, 150, 50}, {-50, 150, 50}};
  mesh.Faces = {{0, 1, 2}, {0, 2, 3}};
  scene.Meshes.push_back(mesh);
  SceneCamera camera;
  camera.Name = "Cam";
  camera.NearRange = nearRange;
  camera.FarRange = farRange;
  scene.Cameras.push_back(camera);
  return scene;
}

TEST(RangesNote, SaysWhichRangesToSet) {
  struct Case {
    const char* Name;
    double Near;
    double Far;
    std::vector<std::string> Notes;
  };
  const Case cases[] = {
      {"FarTooNear",
       0,
       40,
       {"camera \"Cam\" ranges 0 to 40 hide 100% of the scene in other viewers; set its far "
        "range to 150 or more"}},
      {"NearTooFar",
       160,
       1000,
       {"camera \"Cam\" ranges 160 to 1000 hide 100% of the scene in other viewers; set "
        "its near range to 50 or less"}},
      {"Both",
       60,
       140,
       {"camera \"Cam\" ranges 60 to 140 hide 100% of the scene in other viewers; set its ranges "
        "to 50 to 150"}},
      {"HidingHalfOrLess", 0, 100, {}},
      {"HidingNothing", 1, 1000, {}},
  };
  for (const Case& test : cases) {
    PreviewOptions options;
    options.Width = 64;
    options.Height = 48;
    Drawing drawing;
    std::vector<std::string> notes;
    const Problem drawn = DrawPreview(Wall(test.Near, test.Far), options, drawing, notes);
    ASSERT_FALSE(Failed(drawn)) << test.Name << ": " << drawn.Reason;
    EXPECT_EQ(notes, test.Notes) << test.Name;
  }
}

}  // namespace
