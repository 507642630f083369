/*
 * Turns one scene camera into a frame, a horizontal field of view and a depth range. The frame
 * comes first, since the planes from the box are worked out from it. Only a missing direction
 * stops the work; an unusable angle is replaced and noted.
 */
#include "companions/export/camera_view.h"

#include <cstdio>
#include <string>
#include <vector>

#include "companions/scene_read/name_text.h"

bool ViewOfCamera(const SceneBox& box, const SceneCamera& camera, bool honourRanges, CameraView& view,
                  std::vector<std::string>& notes) {
  if (!FrameOfCamera(camera, view.Frame)) {
    notes.push_back("camera \"" + NameText(camera.Name) + "\" has no direction (" + CameraWithoutDirection(camera) +
                    "); left out");
    return false;
  }
  const FieldOfView fov = UsableFieldOfView(camera.FieldOfViewDegrees);
  if (fov.Replaced) {
    notes.push_back("camera \"" + NameText(camera.Name) + "\": a field of view of " +
                    std::to_string(camera.FieldOfViewDegrees) + " degrees is outside (0, 180); " +
                    std::to_string(static_cast<int>(FallbackFieldOfView)) + " degrees used");
  }
  if (FocalLengthWithoutView(camera)) {
    // %g keeps very small lengths readable: 0.0000001 prints as 1e-07, where std::to_string would
    // print 0.000000.
    char focal[32];
    (void)std::snprintf(focal, sizeof focal, "%g", camera.FocalLength);
    notes.push_back("camera \"" + NameText(camera.Name) + "\": a focal length of " + focal +
                    " mm gives no field of view; " + std::to_string(static_cast<int>(FallbackFieldOfView)) +
                    " degrees used");
  }
  view.HorizontalFieldOfViewDegrees = fov.Degrees;
  view.Depth = honourRanges ? ClampDepthRange(camera.NearRange, camera.FarRange) : DepthRangeOfBox(view.Frame, box);
  return true;
}
