#pragma once
// The rasterizer: triangles in camera space clipped to the depth range and a
// guard band around the picture, filled by the top-left rule over pixel
// centres, colour and depth interpolated perspective-correctly (linearly on
// the map), the nearest face kept by a depth buffer. Integer edge functions
// on positions snapped to 1/256 pixel make the result exact and the same on
// every machine.
//
// Anti-aliasing: a view of 4 samples a pixel tests coverage and depth at
// four points of each pixel (the rotated grid of Direct3D's 4x pattern), but
// shades a face once a pixel, at the pixel's centre when the face covers all
// four samples, else at its first covered sample; ResolvePicture then
// averages the samples, so edges against the background and between faces
// blend.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "companions/preview/shadow_map.h"
#include "companions/preview/unset_vector.h"
#include "companions/preview/view.h"

inline constexpr int AntiAliasSamples = 4;

struct Picture {
  int Width = 0;
  int Height = 0;
  // Samples a pixel, 1 or AntiAliasSamples; 1 after ResolvePicture.
  int Samples = 1;
  // Three bytes a pixel, red, green, blue, pixels in rows from the top. With
  // several samples a pixel, empty until ResolvePicture.
  UnsetVector<uint8_t> Rgb;
  // Distance along the camera's forward axis of the face each pixel shows;
  // infinity where no face covers it. One sample a pixel only: empty while
  // several are drawn and after ResolvePicture of them.
  UnsetVector<float> Depth;
  // While several samples a pixel are drawn, before ResolvePicture: each
  // sample's colour (red in the low byte, then green, then blue) and depth
  // as above, a pixel's samples together; uncovered samples hold the
  // background. Empty after.
  UnsetVector<uint32_t> SampleColours;
  UnsetVector<float> SampleDepths;
  // After ResolvePicture: how many of each pixel's CoveredOf samples a face
  // covers. Empty before.
  UnsetVector<uint8_t> Covered;
  int CoveredOf = 1;
  // What uncovered samples show.
  uint8_t Background[3] = {0, 0, 0};
};

// The picture at the view's size and samples, every sample uncovered and
// the background.
Picture BlankPicture(const View& view, const uint8_t (&background)[3]);

// One colour a pixel, the mean of its samples (rounded to the nearest
// byte), and the coverage counts.
void ResolvePicture(Picture& picture);

struct ShadedCorner {
  CameraPoint At;
  // Lit colour, each channel from 0 to 1.
  Vector3 Colour = {0, 0, 0};
  // The colour where every light with a shadow map is blocked; read only
  // when the faces are drawn with shadow maps.
  Vector3 Shadowed = {0, 0, 0};
};

// The shadow maps that darken the faces, as the picture reads them
// (ProbesFor the picture's view); none by default.
struct Shading {
  const std::vector<ShadowProbe>* Probes = nullptr;
};

// Draws one triangle, both sides, into the picture.
void DrawTriangle(const View& view, const ShadedCorner (&corners)[3], Picture& picture, const Shading& shading = {});

// Draws the faces (corner numbers into corners, each below its size), in
// order, as DrawTriangle would one by one.
void DrawMesh(const View& view, const std::vector<ShadedCorner>& corners,
              const std::vector<std::array<uint32_t, 3>>& faces, Picture& picture, const Shading& shading = {});

// The two nearest surfaces at each texel's centre, for shadow maps: depths
// as in a picture of one sample, infinity where there is none.
struct DepthLayers {
  int Width = 0;
  int Height = 0;
  UnsetVector<float> Nearest;
  UnsetVector<float> Second;
};

DepthLayers BlankLayers(const View& view);

// Draws the faces' depths (colours are not read) into the layers.
void DrawMeshLayers(const View& view, const std::vector<ShadedCorner>& corners,
                    const std::vector<std::array<uint32_t, 3>>& faces, DepthLayers& layers);

// How many pixels faces cover: a pixel counts by the share of its samples
// covered.
double CoveredPixels(const Picture& picture);
