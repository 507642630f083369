#pragma once
// What a viewer needs of a 3DS camera, in scene units with z up: its frame
// with the bank as roll, its horizontal field of view after the fix for
// impossible ones, and near and far planes that keep the scene in view, all
// by the conventions the companion tools share.
#include <string>
#include <vector>

#include "companions/scene_read/conventions.h"
#include "companions/scene_read/scene.h"

struct CameraView {
  CameraFrame Frame;
  double HorizontalFieldOfViewDegrees = FallbackFieldOfView;
  DepthRange Depth;
};

// False, with a line in notes, for a camera without a direction; a line in
// notes too for a field of view that had to be replaced. With honourRanges
// the camera's own near and far ranges (clamped) replace the planes from
// the scene's box.
bool ViewOfCamera(const SceneBox& box, const SceneCamera& camera, bool honourRanges, CameraView& view,
                  std::vector<std::string>& notes);
