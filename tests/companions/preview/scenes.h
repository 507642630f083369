#pragma once
// Scenes for the preview's tests: DEM files of the sample's terrain with
// cameras placed at will, converted by the built tervolk; the camera
// matrices worked out here, apart from the preview's own code.
#include <array>
#include <string>
#include <vector>

#include "companions/scene_read/scene.h"
#include "tests/support/converted_sample.h"
#include "tests/support/dem_builder.h"
#include "tests/support/gl_render.h"

// A camera of the DEM header: integers, lens in mm of a 16 mm half-frame.
struct DemCamera {
  std::array<int32_t, 3> Position = {3870, -2000, 3000};
  std::array<int32_t, 3> Target = {3870, 3870, 0};
  int32_t Bank = 0;
  int32_t Lens = 50;
};

// Cameras over the sample's terrain for the tests that hold two pictures of
// one scene side by side: far and near (inside the terrain's box), to the
// side, looking down, banked either way, wide and long lenses.
struct PlacedCamera {
  const char* Name;
  DemCamera Camera;
};
extern const std::vector<PlacedCamera> PlacedCameras;

// The sample's DEM file with the camera put in; the light as the sample's.
DemBytes DemWithCamera(const DemCamera& camera);

// The scene's camera as OpenGL's view matrix: looking from position to
// target, z up, the bank rolling the camera anticlockwise as seen from
// behind it.
GlMatrix ViewOfCamera(const SceneCamera& camera);
