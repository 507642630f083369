#include "companions/preview/cast_shadows.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "companions/preview/raster.h"
#include "companions/scene_read/vector3.h"

namespace {

// The widest a light's view may be to frame the box.
constexpr double WidestLightDegrees = 150;

double Strength(const SceneLight& light) {
  return std::fabs(light.Multiplier) *
         (std::fabs(light.Colour[0]) + std::fabs(light.Colour[1]) + std::fabs(light.Colour[2]));
}

// The light's view of the whole box, or false when it has none.
bool LightView(const SceneBox& box, const SceneLight& light, int side, View& view) {
  SceneCamera camera;
  camera.Position = light.Position;
  camera.Target = {(box.Low[0] + box.High[0]) / 2, (box.Low[1] + box.High[1]) / 2, (box.Low[2] + box.High[2]) / 2};
  CameraFrame frame;
  if (!FrameOfCamera(camera, frame)) return false;
  view.Width = side;
  view.Height = side;
  view.Frame = frame;
  double nearest = std::numeric_limits<double>::infinity();
  double farthest = 0;
  double across = 0;
  double up = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 point = {(corner & 1) != 0 ? box.High[0] : box.Low[0], (corner & 2) != 0 ? box.High[1] : box.Low[1],
                           (corner & 4) != 0 ? box.High[2] : box.Low[2]};
    const CameraPoint at = ToCamera(view, point);
    if (!(at.Depth > 0)) return false;
    nearest = std::min(nearest, at.Depth);
    farthest = std::max(farthest, at.Depth);
    across = std::max(across, std::fabs(at.X) / at.Depth);
    up = std::max(up, std::fabs(at.Y) / at.Depth);
  }
  const double spread = std::max(across, up);
  if (!(spread < std::tan(WidestLightDegrees * std::numbers::pi / 360)) || !std::isfinite(farthest)) return false;
  // A texel of margin on each side, so that the box's corners fall inside.
  view.Focal = (side / 2.0 - 1) / std::max(spread, 1e-12);
  // The narrower way of the box takes only the texels it reaches, at the
  // same texel size, and whole texels fewer on each side, so that the texels
  // lie where those of the full side would.
  const auto reach = [&](double extent) {
    const int texels = std::min(side, 2 * (static_cast<int>(std::ceil(extent * view.Focal)) + 1));
    return (side - texels) % 2 == 0 ? texels : texels + 1;
  };
  if (across < up) view.Width = reach(across);
  if (up < across) view.Height = reach(up);
  view.Depth = ClampDepthRange(nearest * 0.99, farthest * 1.01);
  return true;
}

// The depth beyond which each texel is in shadow, in place of the nearest
// depth: halfway to the second surface, or a few texels beyond a lone one
// (a texel spans depth / focal across at its depth). Four texels at a time
// in SSE2, each as it would be alone.
void ShadowDepths(DepthLayers& layers, double focal) {
  float* nearest = layers.Nearest.data();
  const float* second = layers.Second.data();
  const size_t texels = layers.Nearest.size();
  const auto one = [&](size_t t) {
    const float first = nearest[t];
    const float other = second[t];
    nearest[t] = std::isfinite(other) ? first + (other - first) / 2
                                      : static_cast<float>(first + LoneSurfaceSlack * first / focal);
  };
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
  const __m128 two = _mm_set1_ps(2);
  const __m128d slack = _mm_set1_pd(LoneSurfaceSlack);
  const __m128d lens = _mm_set1_pd(focal);
  const auto lone = [&](__m128d first) { return _mm_add_pd(first, _mm_div_pd(_mm_mul_pd(slack, first), lens)); };
  size_t t = 0;
  for (; t + 4 <= texels; t += 4) {
    const __m128 first = _mm_loadu_ps(nearest + t);
    const __m128 other = _mm_loadu_ps(second + t);
    const __m128 finite = _mm_cmplt_ps(_mm_and_ps(other, magnitude), infinity);
    const auto halfway = [&] { return _mm_add_ps(first, _mm_div_ps(_mm_sub_ps(other, first), two)); };
    const auto beyond = [&] {
      return _mm_movelh_ps(_mm_cvtpd_ps(lone(_mm_cvtps_pd(first))),
                           _mm_cvtpd_ps(lone(_mm_cvtps_pd(_mm_movehl_ps(first, first)))));
    };
    // Most texels of a terrain see one surface: four alike take one form.
    // Where they see none, the nearest depth stays infinite.
    const int twoSurfaces = _mm_movemask_ps(finite);
    if (twoSurfaces == 0 && _mm_movemask_ps(_mm_cmplt_ps(first, infinity)) == 0) continue;
    if (twoSurfaces == 0) {
      _mm_storeu_ps(nearest + t, beyond());
    } else if (twoSurfaces == 15) {
      _mm_storeu_ps(nearest + t, halfway());
    } else {
      _mm_storeu_ps(nearest + t, _mm_or_ps(_mm_and_ps(finite, halfway()), _mm_andnot_ps(finite, beyond())));
    }
  }
  for (; t < texels; ++t) one(t);
}

}  // namespace

int ShadowMapSide(int width, int height) { return std::clamp(std::max(width, height), 512, 4096); }

Shadows CastShadows(const Scene& scene, const SceneBox& box, const std::vector<SceneLight>& lights, int side) {
  Shadows shadows;
  shadows.Mapped.assign(lights.size(), false);
  std::vector<ShadowMap>& maps = shadows.Maps;
  if (box.Empty || side < 1) return shadows;
  double strength = 0;
  for (size_t l = 0; l < lights.size(); ++l) {
    ShadowMap map;
    if (!LightView(box, lights[l], side, map.From)) continue;
    DepthLayers layers = BlankLayers(map.From);
    std::vector<ShadedCorner> corners;
    for (const SceneMesh& mesh : scene.Meshes) {
      corners.clear();
      corners.reserve(mesh.Points.size());
      for (const Vector3& point : mesh.Points) corners.push_back({ToCamera(map.From, point), {0, 0, 0}, {0, 0, 0}});
      DrawMeshLayers(map.From, corners, mesh.Faces, layers);
    }
    ShadowDepths(layers, map.From.Focal);
    map.Shadowed = std::move(layers.Nearest);
    map.Share = Strength(lights[l]);
    strength += map.Share;
    shadows.Mapped[l] = true;
    maps.push_back(std::move(map));
  }
  for (ShadowMap& map : maps) map.Share = strength > 0 ? map.Share / strength : 1.0 / static_cast<double>(maps.size());
  return shadows;
}
