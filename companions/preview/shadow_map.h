#pragma once
// Shadow maps, and how a picture reads them: the scene drawn from a light,
// keeping for every texel the depth beyond which a point is in that light's
// shadow (companions/preview/cast_shadows.h draws them).
// Where the light's ray passes through two surfaces, that depth is halfway
// between them (Woo's midpoint), so a lit surface never shadows itself
// whatever its slope; where it meets one surface only, a few texels beyond
// it. A point that no texel covers is lit.
#include <emmintrin.h>

#include <cstddef>
#include <vector>

#include "companions/preview/unset_vector.h"
#include "companions/preview/view.h"

// Texels of slack beyond a lone surface, as the surface's depth changes
// within a texel by up to 1 / tan of the light's angle over it: a sun 7
// degrees over flat ground.
inline constexpr double LoneSurfaceSlack = 8;

struct ShadowMap {
  // The light's view: from its position towards the middle of the scene,
  // framing the whole box.
  View From;
  // For each texel, rows from the top: the depth beyond which points are in
  // shadow; infinity where nothing blocks the light.
  UnsetVector<float> Shadowed;
  // The light's share of the strength of every light that has a map.
  double Share = 1;
};

// A shadow map as a picture reads it: the position in the map (its column
// and row, each times the depth along the light's view) and that depth, as
// affine functions of (depth, s, t, 1), where s and t are the picture
// position times the depth in perspective, the position itself on the map.
struct MapPlace {
  double Column = 0;
  double Row = 0;
  double Along = 0;
};

struct ShadowProbe {
  const ShadowMap* Map = nullptr;
  bool TopDown = false;
  MapPlace Offset, ByDepth, ByS, ByT;
  // As the lookup reads them: the column and row parts of Offset, ByDepth,
  // ByS and ByT, two lanes each; the map's columns and rows; its texels
  // and the light's share.
  __m128d OffsetPlace = {}, ByDepthPlace = {}, BySPlace = {}, ByTPlace = {};
  __m128d Size = {};
  size_t Stride = 0;
  const float* Shadowed = nullptr;
  double Share = 1;
};

std::vector<ShadowProbe> ProbesFor(const View& picture, const std::vector<ShadowMap>& maps);

// The share of the mapped lights' strength that reaches the point the
// picture shows at (x, y) and depth: 1 where none is blocked. The column
// and the row in two lanes of SSE2, each computed as it would be alone.
inline double UnblockedShare(const std::vector<ShadowProbe>& probes, double x, double y, double depth) {
  double share = 1;
  for (const ShadowProbe& probe : probes) {
    const double s = probe.TopDown ? x : x * depth;
    const double t = probe.TopDown ? y : y * depth;
    const double along = probe.Offset.Along + depth * probe.ByDepth.Along + s * probe.ByS.Along + t * probe.ByT.Along;
    if (!(along > 0)) continue;
    __m128d place = _mm_add_pd(probe.OffsetPlace, _mm_mul_pd(_mm_set1_pd(depth), probe.ByDepthPlace));
    place = _mm_add_pd(place, _mm_mul_pd(_mm_set1_pd(s), probe.BySPlace));
    place = _mm_add_pd(place, _mm_mul_pd(_mm_set1_pd(t), probe.ByTPlace));
    place = _mm_mul_pd(place, _mm_set1_pd(1 / along));
    const __m128d inside = _mm_and_pd(_mm_cmpge_pd(place, _mm_setzero_pd()), _mm_cmplt_pd(place, probe.Size));
    if (_mm_movemask_pd(inside) != 3) continue;
    // Both within the map, so within int.
    const __m128i texel = _mm_cvttpd_epi32(place);
    const auto column = static_cast<size_t>(_mm_cvtsi128_si32(texel));
    const auto row = static_cast<size_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(texel, 1)));
    if (along > probe.Shadowed[row * probe.Stride + column]) share -= probe.Share;
  }
  return share > 0 ? share : 0;
}

// A point as the picture shows it: its place in pixels and its depth.
struct PicturePoint {
  double X = 0;
  double Y = 0;
  double Depth = 0;
};

// Whether UnblockedShare gives every point of the triangle (as a picture
// draws it: depth interpolated in perspective, linearly on the map) the same
// share, and if so that share, in share: the points are convex combinations
// of the corners in the light's view, so their places in each map lie within
// the corners' and their depths along the light between the corners'; when
// those depths are all beyond the map's depths there or none is, every point
// meets the light alike. False when that cannot be told cheaply.
bool SameShareOverTriangle(const std::vector<ShadowProbe>& probes, const PicturePoint (&corners)[3], double& share);
