#pragma once
// Triangles drawn by Mesa's OpenGL through EGL without a display (the
// surfaceless platform, llvmpipe), as an independent renderer to hold our
// own pictures against. Plain in, plain out: triangles in scene coordinates
// and the two OpenGL matrices; which pixels a triangle covers and the
// linear depth there.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "companions/scene_read/scene.h"

// Column-major 4 x 4, as glLoadMatrixd takes it.
using GlMatrix = std::array<double, 16>;

struct GlPicture {
  // Empty when the picture was drawn; otherwise why not.
  std::string Problem;
  int Width = 0;
  int Height = 0;
  // Rows from the top, as a picture file holds them: 1 where a triangle
  // covers the pixel's centre.
  std::vector<uint8_t> Covered;
  // The distance along the view direction (minus eye z) of the nearest
  // triangle at each covered pixel; infinity elsewhere.
  std::vector<float> Depth;
};

// corners: three per triangle. view: scene to eye coordinates (eye looks
// along -z, y up); projection: eye to clip coordinates, perspective or
// orthographic, whose near and far planes also give the linear depth.
GlPicture RenderWithGl(const std::vector<std::array<float, 3>>& corners, const GlMatrix& view,
                       const GlMatrix& projection, int width, int height);

// The usual matrices: a camera at eye looking along forward with up, and a
// perspective of a horizontal field of view (degrees) over width / height.
GlMatrix LookAlong(const std::array<double, 3>& eye, const std::array<double, 3>& forward,
                   const std::array<double, 3>& up);
GlMatrix PerspectiveAcross(double horizontalDegrees, double width, double height, double nearPlane, double farPlane);

// Every face of every mesh of a scene, three corners each, as RenderWithGl
// takes them.
std::vector<std::array<float, 3>> SceneCorners(const Scene& scene);
