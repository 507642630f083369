#pragma once
// The rasterizer: triangles in camera space clipped to the depth range and a
// guard band around the picture, filled by the top-left rule over pixel
// centres, colour and depth interpolated perspective-correctly (linearly on
// the map), the nearest face kept by a depth buffer. Integer edge functions
// on positions snapped to 1/256 pixel make the result exact and the same on
// every machine.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "preview/view.h"

struct Picture {
  int Width = 0;
  int Height = 0;
  // Three bytes a pixel, red, green, blue, rows from the top.
  std::vector<uint8_t> Rgb;
  // Distance along the camera's forward axis of the face each pixel shows;
  // infinity where no face covers the pixel.
  std::vector<float> Depth;
};

// The picture at the view's size, every pixel the background and uncovered.
Picture BlankPicture(const View& view, const uint8_t (&background)[3]);

struct ShadedCorner {
  CameraPoint At;
  // Lit colour, each channel from 0 to 1.
  Vector3 Colour = {0, 0, 0};
};

// Draws one triangle, both sides, into the picture.
void DrawTriangle(const View& view, const ShadedCorner (&corners)[3], Picture& picture);

// Draws the faces (corner numbers into corners, each below its size), in
// order, as DrawTriangle would one by one.
void DrawMesh(const View& view, const std::vector<ShadedCorner>& corners,
              const std::vector<std::array<uint32_t, 3>>& faces, Picture& picture);

// The number of pixels that a face covers.
size_t CoveredPixels(const Picture& picture);
