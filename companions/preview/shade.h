#pragma once
// The scene's meshes shaded and drawn: each corner lit by Lambert's law from
// every light plus an ambient term, with vertex normals so that light runs
// smoothly across faces; a mesh without a material coloured by height; each
// light's cast shadows from its shadow map (companions/preview/shadow_map.h).
#include <vector>

#include "companions/preview/raster.h"
#include "companions/preview/cast_shadows.h"
#include "companions/scene_read/conventions.h"
#include "companions/scene_read/height_colours.h"
#include "companions/scene_read/scene.h"

inline constexpr double AmbientLight = 0.4;
inline constexpr double DiffuseLight = 0.8;

// The lit colour of a surface of base colour at point with unit normal,
// seen from the viewer's side: a normal facing away from the viewer is
// turned round, so both sides of a face are lit alike, and a light behind
// the surface adds nothing (it never darkens below the ambient term).
Vector3 LitColour(const Vector3& base, const Vector3& point, Vector3 normal, const Vector3& towardsViewer,
                  const std::vector<SceneLight>& lights);

// Draws every mesh of the scene, a mesh without a material in the colours
// of its heights. A light with a shadow map lights only the points its map
// does not shadow; the others light every point.
void DrawScene(const Scene& scene, const HeightColouring& colouring, const View& view,
               const std::vector<SceneLight>& lights, const Shadows& shadows, Picture& picture);
