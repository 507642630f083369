#pragma once
// The scene's meshes shaded and drawn: each corner lit by Lambert's law from
// every light plus an ambient term, with vertex normals so that light runs
// smoothly across faces; a mesh without a material coloured by height; each
// light's cast shadows from its shadow map (preview/shadow_map.h).
#include <vector>

#include "preview/raster.h"
#include "preview/cast_shadows.h"
#include "scene_read/conventions.h"
#include "scene_read/scene.h"

inline constexpr double AmbientLight = 0.4;
inline constexpr double DiffuseLight = 0.8;

// Draws every mesh of the scene. Heights are spread over the box's lowest
// to highest point. A light with a shadow map lights only the points its
// map does not shadow; the others light every point.
void DrawScene(const Scene& scene, const SceneBox& box, const View& view, const std::vector<SceneLight>& lights,
               const Shadows& shadows, Picture& picture);
