#include "companions/scene_read/conventions.h"

#include <lib3ds/matrix.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "companions/scene_read/vector3.h"

namespace {

Vector3 Along(const Vector3& from, const Vector3& direction, double distance) {
  return {from[0] + direction[0] * distance, from[1] + direction[1] * distance, from[2] + direction[2] * distance};
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace

SceneBox BoxOfScene(const Scene& scene) {
  SceneBox box;
  for (const SceneMesh& mesh : scene.Meshes) {
    for (const Vector3& point : mesh.Points) {
      // The first point seeds both corners, so the box's initial values never count as part of the
      // scene. Without points, Empty stays as it was.
      if (box.Empty) {
        box.Low = box.High = point;
        box.Empty = false;
      }
      for (size_t axis = 0; axis < 3; ++axis) {
        box.Low[axis] = std::min(box.Low[axis], point[axis]);
        box.High[axis] = std::max(box.High[axis], point[axis]);
      }
    }
  }
  return box;
}

// The cross products are summed at their full length, twice the face's area, so large faces weigh
// more in a shared point's normal. Each face corner must be a valid index into Points.
std::vector<Vector3> PointNormals(const SceneMesh& mesh) {
  std::vector<Vector3> normals(mesh.Points.size(), Vector3{0, 0, 0});
  for (const auto& face : mesh.Faces) {
    const Vector3& a = mesh.Points[face[0]];
    const Vector3 n = Cross(Minus(mesh.Points[face[1]], a), Minus(mesh.Points[face[2]], a));
    for (uint32_t corner : face) {
      for (size_t i = 0; i < 3; ++i) normals[corner][i] += n[i];
    }
  }
  // Points in no face, or whose faces cancel out, have no direction to normalise and get straight
  // up instead.
  for (Vector3& n : normals) n = HasDirection(n) ? Unit(n) : Vector3{0, 0, 1};
  return normals;
}

// NaN fails both comparisons and so takes the fallback too; the second value tells the caller that
// the fallback was used.
FieldOfView UsableFieldOfView(double degrees) {
  if (degrees > 0 && degrees < 180) return {degrees, false};
  return {FallbackFieldOfView, true};
}

SceneCamera DefaultCamera(const SceneBox& box, double aspect) {
  SceneCamera camera;
  camera.Name = "default";
  const Vector3 centre = {(box.Low[0] + box.High[0]) / 2, (box.Low[1] + box.High[1]) / 2,
                          (box.Low[2] + box.High[2]) / 2};
  const Vector3 half = {box.High[0] - centre[0], box.High[1] - centre[1], box.High[2] - centre[2]};
  double radius = Length(half);
  // A box of a single point has radius 0, which would put the camera on its own target.
  if (!(radius > 0)) radius = 1;
  // The sphere around the box fits the narrower of the two angles of view.
  const double halfWidth = Radians(FallbackFieldOfView) / 2;
  // The aspect is height over width, since it scales the horizontal tangent to the vertical one.
  const double halfHeight = std::atan(std::tan(halfWidth) * (aspect > 0 ? aspect : 1));
  // The sine, not the tangent, makes the edges of the view touch the sphere: radius 10 at a half
  // angle of 30 degrees needs 20, and the extra twentieth makes it 21.
  const double distance = radius / std::sin(std::min(halfWidth, halfHeight)) * 1.05;
  const double diagonal = 1 / std::sqrt(3.0);
  camera.Position = Along(centre, {-diagonal, -diagonal, diagonal}, distance);
  camera.Target = centre;
  camera.FieldOfViewDegrees = FallbackFieldOfView;
  camera.NearRange = 0;
  // The sphere ends at distance + radius, so this leaves one more radius behind it.
  camera.FarRange = distance + 2 * radius;
  return camera;
}

// The light stands as far from the camera as the target does, up and to the left at 45 degrees. A
// camera without a frame gets its light one unit above it.
SceneLight DefaultLight(const SceneCamera& camera) {
  SceneLight light;
  light.Name = "default";
  CameraFrame frame;
  if (!FrameOfCamera(camera, frame)) {
    light.Position = Along(camera.Position, {0, 0, 1}, 1);
    return light;
  }
  const Vector3 offset = {camera.Target[0] - camera.Position[0], camera.Target[1] - camera.Position[1],
                          camera.Target[2] - camera.Position[2]};
  const double distance = Length(offset);
  const Vector3 upperLeft = {(frame.Up[0] - frame.Right[0]) / std::sqrt(2.0),
                             (frame.Up[1] - frame.Right[1]) / std::sqrt(2.0),
                             (frame.Up[2] - frame.Right[2]) / std::sqrt(2.0)};
  light.Position = Along(camera.Position, upperLeft, distance);
  return light;
}

// On false the frame may be partly overwritten, so callers must not use it.
bool FrameOfCamera(const SceneCamera& camera, CameraFrame& frame) {
  const Vector3 offset = {camera.Target[0] - camera.Position[0], camera.Target[1] - camera.Position[1],
                          camera.Target[2] - camera.Position[2]};
  if (!HasDirection(offset) || !std::isfinite(camera.BankDegrees)) return false;
  Lib3dsVector position = {static_cast<float>(camera.Position[0]), static_cast<float>(camera.Position[1]),
                           static_cast<float>(camera.Position[2])};
  Lib3dsVector target = {static_cast<float>(camera.Target[0]), static_cast<float>(camera.Target[1]),
                         static_cast<float>(camera.Target[2])};
  // Points that differ as doubles can meet as floats: 16777216 and 16777217 both become 16777216,
  // leaving no direction to look along.
  if (position[0] == target[0] && position[1] == target[1] && position[2] == target[2]) return false;
  Lib3dsMatrix matrix;
  lib3ds_matrix_camera(matrix, position, target, static_cast<float>(Radians(camera.BankDegrees)));
  // lib3ds keeps matrices by column: matrix[column][row]; the rows of the
  // rotation are the camera's axes in scene coordinates.
  Vector3* axes[3] = {&frame.Right, &frame.Forward, &frame.Up};
  // The second row is Forward and the third Up, because the lib3ds camera looks along its y axis.
  for (size_t row = 0; row < 3; ++row) {
    Vector3& axis = *axes[row];
    axis = {matrix[0][row], matrix[1][row], matrix[2][row]};
    if (!HasDirection(axis)) return false;
    axis = Unit(axis);
  }
  frame.Position = camera.Position;
  return true;
}

// An empty result means the frame can be built. The finiteness tests come before the comparisons,
// so the later phrases only describe finite points.
std::string CameraWithoutDirection(const SceneCamera& camera) {
  CameraFrame frame;
  if (FrameOfCamera(camera, frame)) return {};
  if (!Finite(camera.Position)) return "its position is not a finite point";
  if (!Finite(camera.Target)) return "its target is not a finite point";
  if (!std::isfinite(camera.BankDegrees)) return "its bank is not a finite angle";
  if (camera.Target == camera.Position) return "its target is its position";
  // lib3ds works the view out in single precision.
  bool apart = false;
  for (size_t axis = 0; axis < 3; ++axis) {
    apart = apart || static_cast<float>(camera.Target[axis]) != static_cast<float>(camera.Position[axis]);
  }
  if (!apart) return "its target is its position in single precision";
  return "its target is too far from its position for single precision";
}

bool FocalLengthWithoutView(const SceneCamera& camera) { return std::fabs(camera.FocalLength) < 1e-8; }

// Far is settled first because both limits on Near depend on it. A near range beyond Far is pulled
// back to Far, and a non-finite one becomes the smallest share allowed.
DepthRange ClampDepthRange(double nearRange, double farRange) {
  DepthRange range;
  range.Far = std::isfinite(farRange) && farRange > 0 ? farRange : 1;
  const double nearest = range.Far * NearestShareOfFar;
  range.Near = std::isfinite(nearRange) ? std::clamp(nearRange, nearest, range.Far) : nearest;
  return range;
}

DepthRange DepthRangeOfBox(const CameraFrame& frame, const SceneBox& box) {
  double nearest = INFINITY;
  double farthest = -INFINITY;
  // The three bits of the number pick low or high for x, y and z: corner 5 is high x, low y, high
  // z. Depth is linear in position, so its extremes over the box lie at corners.
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 point = {(corner & 1) ? box.High[0] : box.Low[0], (corner & 2) ? box.High[1] : box.Low[1],
                           (corner & 4) ? box.High[2] : box.Low[2]};
    const Vector3 offset = {point[0] - frame.Position[0], point[1] - frame.Position[1], point[2] - frame.Position[2]};
    const double depth = Dot(offset, frame.Forward);
    nearest = std::min(nearest, depth);
    farthest = std::max(farthest, depth);
  }
  // A little room either side, so the box's own faces are not clipped by
  // rounding.
  const double margin = std::max(1e-6, (farthest - nearest) * 1e-3);
  // With the whole box behind or level with the camera no depth is useful, so a fixed valid range
  // is returned.
  if (!(farthest > 0)) return ClampDepthRange(1, 2);
  return ClampDepthRange(nearest - margin, farthest + margin);
}
