/*
 * Builds the two kinds of View and maps scene points through them. CameraView or MapView fixes the
 * frame, scale and depth range; ToCamera then expresses a point along the frame's axes, and
 * ToPicture turns that result into pixels, so both calls must be given the same View.
 */
#include "companions/preview/view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "companions/scene_read/vector3.h"

CameraPoint ToCamera(const View& view, const Vector3& point) {
  const Vector3 offset = Minus(point, view.Frame.Position);
  return {Dot(offset, view.Frame.Right), Dot(offset, view.Frame.Up), Dot(offset, view.Frame.Forward)};
}

View CameraView(const CameraFrame& frame, double fieldOfViewDegrees, const DepthRange& depth, int width, int height) {
  View view;
  view.Width = width;
  view.Height = height;
  view.Frame = frame;
  // Pi / 360 turns degrees into half the angle in radians: a width of 1024 at 90 degrees gives 512
  // / tan(45°) = 512.
  view.Focal = width / 2.0 / std::tan(fieldOfViewDegrees * std::numbers::pi / 360);
  view.Depth = depth;
  return view;
}

View MapView(const SceneBox& box, const Vector3& cameraPosition, const Vector3& cameraTarget, int width, int height) {
  View view;
  view.Width = width;
  view.Height = height;
  view.TopDown = true;
  double low[2] = {box.Low[0], box.Low[1]};
  double high[2] = {box.High[0], box.High[1]};
  for (const Vector3* point : {&cameraPosition, &cameraTarget}) {
    for (size_t axis = 0; axis < 2; ++axis) {
      // A non-finite coordinate is skipped on its own axis, so it cannot stretch the map without
      // limit.
      if (!std::isfinite((*point)[axis])) continue;
      low[axis] = std::min(low[axis], (*point)[axis]);
      high[axis] = std::max(high[axis], (*point)[axis]);
    }
  }
  // The floor keeps the scale's division finite when everything shares one x or y.
  const double spanX = std::max(high[0] - low[0], 1e-9);
  const double spanY = std::max(high[1] - low[1], 1e-9);
  // A margin of a twentieth of the picture on every side.
  view.Focal = std::min(width * 0.9 / spanX, height * 0.9 / spanY);
  const double top = box.High[2];
  const double bottom = box.Low[2];
  // For heights 0 to 20 the lift is 2: the view sits at 22 and asks for depths 1 to 23, half a
  // lift beyond the box at either end.
  const double lift = std::max(1.0, (top - bottom) * 0.1);
  view.Frame.Position = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, top + lift};
  view.Frame.Right = {1, 0, 0};
  view.Frame.Up = {0, 1, 0};
  view.Frame.Forward = {0, 0, -1};
  view.Depth = ClampDepthRange(lift / 2, top - bottom + lift * 1.5);
  return view;
}

void ToPicture(const View& view, const CameraPoint& point, double& x, double& y) {
  if (view.TopDown) {
    x = view.Width / 2.0 + point.X * view.Focal;
    y = view.Height / 2.0 - point.Y * view.Focal;
  } else {
    x = view.Width / 2.0 + point.X / point.Depth * view.Focal;
    y = view.Height / 2.0 - point.Y / point.Depth * view.Focal;
  }
}
