#pragma once
// Cast shadows: a shadow map (companions/preview/shadow_map.h) drawn for each light
// that can have one, by the rasterizer from the light's position.
#include <vector>

#include "companions/preview/shadow_map.h"
#include "companions/scene_read/conventions.h"
#include "companions/scene_read/scene.h"

// The side of the maps for a picture: its longer side, so that a texel is
// about a pixel where the light's view and the camera's meet the terrain
// alike, within 512 to 4096.
int ShadowMapSide(int width, int height);

struct Shadows {
  std::vector<ShadowMap> Maps;
  // For each light, whether it has a map in Maps.
  std::vector<bool> Mapped;
};

// A map for each light that can have one; a light inside the scene's box,
// or too close to frame it in less than 150 degrees, has none and shadows
// nothing. side: the maps' width and height in texels.
Shadows CastShadows(const Scene& scene, const SceneBox& box, const std::vector<SceneLight>& lights, int side);
