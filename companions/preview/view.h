#pragma once
// How scene points land in the picture: through the scene's camera in
// perspective, or orthographically from straight above for the map.
#include "companions/scene_read/conventions.h"
#include "companions/scene_read/scene.h"

struct View {
  int Width = 1024;
  int Height = 768;
  // The map: orthographic from above; otherwise perspective.
  bool TopDown = false;
  CameraFrame Frame;
  // Perspective: pixels per unit of (sideways / depth), from the horizontal
  // field of view across the width. Map: pixels per scene unit.
  double Focal = 1;
  // Distances along Frame.Forward between which faces are drawn.
  DepthRange Depth;
  // Samples a pixel: 1 (its centre) or AntiAliasSamples (companions/preview/raster.h).
  int Samples = 1;
};

// A point in camera space: along Right, along Up and along Forward from the
// camera's position.
struct CameraPoint {
  double X = 0;
  double Y = 0;
  double Depth = 0;
};

CameraPoint ToCamera(const View& view, const Vector3& point);

// Perspective view of a camera with a usable frame and field of view.
View CameraView(const CameraFrame& frame, double fieldOfViewDegrees, const DepthRange& depth, int width, int height);

// The map: the box and the given extra points (the camera, its target) seen
// from straight above, north up, with a margin around them.
View MapView(const SceneBox& box, const Vector3& cameraPosition, const Vector3& cameraTarget, int width, int height);

// Where a camera-space point lands, in pixels from the picture's top left
// corner (pixel centres at half-integers). Perspective needs Depth > 0.
void ToPicture(const View& view, const CameraPoint& point, double& x, double& y);
