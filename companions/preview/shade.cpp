/*
 * Lights the corners of every mesh and hands them to the rasterizer. DrawScene first sets apart
 * the lights without a shadow map and builds the probes, then per mesh calls LitColour at each
 * point, once with all lights and, when there are probes, again with only the unmapped ones.
 * DrawMesh receives both colours.
 */
#include "companions/preview/shade.h"

#include <cmath>

#include "companions/scene_read/vector3.h"

Vector3 LitColour(const Vector3& base, const Vector3& point, Vector3 normal, const Vector3& towardsViewer,
                  const std::vector<SceneLight>& lights) {
  if (Dot(normal, towardsViewer) < 0) {
    for (double& c : normal) c = -c;
  }
  Vector3 light = {AmbientLight, AmbientLight, AmbientLight};
  for (const SceneLight& source : lights) {
    const Vector3 offset = Minus(source.Position, point);
    // A light at the point itself gives no direction, so it adds nothing.
    if (!HasDirection(offset)) continue;
    const Vector3 direction = Unit(offset);
    const double facing = Dot(normal, direction);
    if (!(facing > 0)) continue;
    // Distance does not dim a light: a white one of multiplier 1 at 60 degrees from the normal
    // gives 0.4 + 0.8 * 0.5 = 0.8.
    for (size_t i = 0; i < 3; ++i) light[i] += DiffuseLight * facing * source.Colour[i] * source.Multiplier;
  }
  return {base[0] * light[0], base[1] * light[1], base[2] * light[2]};
}

void DrawScene(const Scene& scene, const HeightColouring& colouring, const View& view,
               const std::vector<SceneLight>& lights, const Shadows& shadows, Picture& picture) {
  // The lights that light a point whatever lies between.
  std::vector<SceneLight> unshadowed;
  for (size_t l = 0; l < lights.size(); ++l) {
    // A light past the end of Mapped counts as unmapped.
    if (l >= shadows.Mapped.size() || !shadows.Mapped[l]) unshadowed.push_back(lights[l]);
  }
  const std::vector<ShadowProbe> probes = ProbesFor(view, shadows.Maps);
  Shading shading;
  if (!probes.empty()) shading.Probes = &probes;
  std::vector<ShadedCorner> corners;
  for (const SceneMesh& mesh : scene.Meshes) {
    const std::vector<Vector3> normals = PointNormals(mesh);
    const std::vector<Vector3> bases = PointColours(mesh, colouring);
    // Each corner made whole in place, not zeroed first.
    corners.clear();
    corners.reserve(mesh.Points.size());
    for (size_t i = 0; i < mesh.Points.size(); ++i) {
      const Vector3& point = mesh.Points[i];
      const Vector3& base = bases[i];
      // Only the sign of its dot product with the normal matters, so it stays unnormalised.
      const Vector3 towardsViewer =
          view.TopDown ? Vector3{-view.Frame.Forward[0], -view.Frame.Forward[1], -view.Frame.Forward[2]}
                       : Minus(view.Frame.Position, point);
      const Vector3 lit = LitColour(base, point, normals[i], towardsViewer, lights);
      const Vector3 dark =
          shading.Probes != nullptr ? LitColour(base, point, normals[i], towardsViewer, unshadowed) : Vector3{0, 0, 0};
      // Corners keep the order of mesh.Points, since the faces index them.
      corners.push_back({ToCamera(view, point), lit, dark});
    }
    DrawMesh(view, corners, mesh.Faces, picture, shading);
  }
}
