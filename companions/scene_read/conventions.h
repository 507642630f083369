#pragma once
// What the companion tools agree on when they show a scene: the box of its
// points, the camera and light of a scene that has none, how a camera's
// fields become a view, and the depth range that keeps the scene in sight.
#include <string>

#include "companions/scene_read/scene.h"

// The box around every point of every mesh. Empty only for a scene without
// points.
struct SceneBox {
  Vector3 Low = {0, 0, 0};
  Vector3 High = {0, 0, 0};
  bool Empty = true;
};

SceneBox BoxOfScene(const Scene& scene);

// The unit normals of a mesh's points, smooth across its faces: the sum of
// the normals of the faces around each point, weighted by the faces' areas
// (their cross products, whose direction follows the corners' order by the
// right-hand rule). A point on no face (or only on degenerate ones, or whose
// sum passes double's range) gets +z.
std::vector<Vector3> PointNormals(const SceneMesh& mesh);

// The field of view used in place of one outside (0, 180) degrees.
inline constexpr double FallbackFieldOfView = 45;

struct FieldOfView {
  double Degrees = FallbackFieldOfView;
  bool Replaced = false;
};

// The camera's horizontal field of view when it is inside (0, 180) degrees
// (not a NaN), else the fallback with Replaced set.
FieldOfView UsableFieldOfView(double degrees);

// A camera that frames the box from the south-west (-x, -y), above, at 35
// degrees, with the fallback field of view across the width; aspect is the
// picture's height over its width.
SceneCamera DefaultCamera(const SceneBox& box, double aspect);

// A light from the camera's upper left, as far from the camera as the
// camera is from its target.
SceneLight DefaultLight(const SceneCamera& camera);

// The camera's axes in scene coordinates: lib3ds_matrix_camera's camera
// space (x right, y forward, z up) with the bank, in degrees in the file,
// turned to radians as lib3ds_matrix_camera takes it.
struct CameraFrame {
  Vector3 Position = {0, 0, 0};
  Vector3 Right = {1, 0, 0};
  Vector3 Forward = {0, 1, 0};
  Vector3 Up = {0, 0, 1};
};

// False when the camera has no direction (target at its position, or a
// coordinate that is not finite).
bool FrameOfCamera(const SceneCamera& camera, CameraFrame& frame);

// Why FrameOfCamera finds no direction for the camera, as a phrase ("its
// target is its position"); "" when it finds one.
std::string CameraWithoutDirection(const SceneCamera& camera);

// True when the camera's focal length gives no field of view (it is 0, or
// so near it that lib3ds put 45 degrees in its place).
bool FocalLengthWithoutView(const SceneCamera& camera);

// Distances along the camera's forward axis.
struct DepthRange {
  double Near = 1;
  double Far = 1000;
};

// The near plane never comes closer than this share of the far one, so
// depth keeps its precision (a camera inside the box, a near range of 0).
inline constexpr double NearestShareOfFar = 1e-3;

// near and far with far above 0 and near between far * NearestShareOfFar
// and far.
DepthRange ClampDepthRange(double nearRange, double farRange);

// The range that holds every corner of the box in front of the camera,
// clamped. A box wholly behind the camera gives a range in front of it that
// holds nothing of the scene.
DepthRange DepthRangeOfBox(const CameraFrame& frame, const SceneBox& box);
