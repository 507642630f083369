#include "companions/preview/shadow_map.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "companions/scene_read/vector3.h"

std::vector<ShadowProbe> ProbesFor(const View& picture, const std::vector<ShadowMap>& maps) {
  // A scene point of the picture: Position + depth Forward + across Right +
  // up Up, where across = (x - Width / 2) / Focal (times the depth in
  // perspective) and up = (Height / 2 - y) / Focal likewise.
  const CameraFrame& f = picture.Frame;
  const double inverseFocal = 1 / picture.Focal;
  std::vector<ShadowProbe> probes;
  for (const ShadowMap& map : maps) {
    const CameraFrame& l = map.From.Frame;
    // A vector in the light's view: column and row times the depth, as
    // ToPicture gives them (Width / 2 + X / Depth * Focal, and so on).
    const double focal = map.From.Focal;
    const double halfWidth = map.From.Width / 2.0;
    const double halfHeight = map.From.Height / 2.0;
    const auto inLight = [&](const Vector3& v) {
      const double across = Dot(v, l.Right);
      const double up = Dot(v, l.Up);
      const double along = Dot(v, l.Forward);
      return MapPlace{halfWidth * along + across * focal, halfHeight * along - up * focal, along};
    };
    ShadowProbe probe;
    probe.Map = &map;
    probe.TopDown = picture.TopDown;
    const Vector3 right = {f.Right[0] * inverseFocal, f.Right[1] * inverseFocal, f.Right[2] * inverseFocal};
    const Vector3 up = {f.Up[0] * inverseFocal, f.Up[1] * inverseFocal, f.Up[2] * inverseFocal};
    // The part of s and t that does not change: -Width / 2 and +Height / 2.
    const double w = picture.Width / 2.0;
    const double h = picture.Height / 2.0;
    const Vector3 fixed = {-w * right[0] + h * up[0], -w * right[1] + h * up[1], -w * right[2] + h * up[2]};
    probe.ByS = inLight(right);
    probe.ByT = inLight({-up[0], -up[1], -up[2]});
    const Vector3 start = Minus(f.Position, l.Position);
    if (picture.TopDown) {
      probe.ByDepth = inLight(f.Forward);
      probe.Offset = inLight({start[0] + fixed[0], start[1] + fixed[1], start[2] + fixed[2]});
    } else {
      probe.ByDepth = inLight({f.Forward[0] + fixed[0], f.Forward[1] + fixed[1], f.Forward[2] + fixed[2]});
      probe.Offset = inLight(start);
    }
    const auto twoLanes = [](const MapPlace& place) { return _mm_set_pd(place.Row, place.Column); };
    probe.OffsetPlace = twoLanes(probe.Offset);
    probe.ByDepthPlace = twoLanes(probe.ByDepth);
    probe.BySPlace = twoLanes(probe.ByS);
    probe.ByTPlace = twoLanes(probe.ByT);
    probe.Size = _mm_set_pd(map.From.Height, map.From.Width);
    probe.Stride = static_cast<size_t>(map.From.Width);
    probe.Shadowed = map.Shadowed.data();
    probe.Share = map.Share;
    probes.push_back(probe);
  }
  return probes;
}

bool SameShareOverTriangle(const std::vector<ShadowProbe>& probes, const PicturePoint (&corners)[3], double& share) {
  // Far wider than the rounding of a pixel's own lookup, which is that of a
  // few sums of products.
  constexpr double TexelMargin = 1.0 / 64;
  constexpr double DepthMargin = 1e-6;
  // Larger faces are looked up pixel by pixel.
  constexpr int64_t LargestFootprint = 256;
  double reaching = 1;
  for (const ShadowProbe& probe : probes) {
    double lowAlong = std::numeric_limits<double>::infinity();
    double highAlong = 0;
    double lowColumn = lowAlong;
    double highColumn = -lowAlong;
    double lowRow = lowAlong;
    double highRow = -lowAlong;
    for (const PicturePoint& corner : corners) {
      const double depth = corner.Depth;
      const double s = probe.TopDown ? corner.X : corner.X * depth;
      const double t = probe.TopDown ? corner.Y : corner.Y * depth;
      const double along = probe.Offset.Along + depth * probe.ByDepth.Along + s * probe.ByS.Along + t * probe.ByT.Along;
      if (!(along > 0) || !std::isfinite(along)) return false;
      const double column =
          (probe.Offset.Column + depth * probe.ByDepth.Column + s * probe.ByS.Column + t * probe.ByT.Column) / along;
      const double row = (probe.Offset.Row + depth * probe.ByDepth.Row + s * probe.ByS.Row + t * probe.ByT.Row) / along;
      if (!std::isfinite(column) || !std::isfinite(row)) return false;
      lowAlong = std::min(lowAlong, along);
      highAlong = std::max(highAlong, along);
      lowColumn = std::min(lowColumn, column);
      highColumn = std::max(highColumn, column);
      lowRow = std::min(lowRow, row);
      highRow = std::max(highRow, row);
    }
    const double margin = DepthMargin * highAlong;
    if (!(lowAlong > 2 * margin)) return false;
    lowColumn -= TexelMargin;
    highColumn += TexelMargin;
    lowRow -= TexelMargin;
    highRow += TexelMargin;
    const auto columns = static_cast<double>(probe.Map->From.Width);
    const auto rows = static_cast<double>(probe.Map->From.Height);
    // Wholly outside the map: lit.
    if (highColumn < 0 || highRow < 0 || lowColumn >= columns || lowRow >= rows) continue;
    const bool inside = lowColumn >= 0 && lowRow >= 0 && highColumn < columns && highRow < rows;
    const auto firstColumn = static_cast<int64_t>(std::max(0.0, lowColumn));
    const auto lastColumn = static_cast<int64_t>(std::min(columns - 1, highColumn));
    const auto firstRow = static_cast<int64_t>(std::max(0.0, lowRow));
    const auto lastRow = static_cast<int64_t>(std::min(rows - 1, highRow));
    if ((lastColumn - firstColumn + 1) * (lastRow - firstRow + 1) > LargestFootprint) return false;
    // Four texels at a time, then one by one; min and max keep the value
    // so far when a texel is not a number, as std::min and std::max would.
    __m128 low = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 high = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    for (int64_t row = firstRow; row <= lastRow; ++row) {
      const float* texel = probe.Shadowed + static_cast<size_t>(row) * probe.Stride;
      int64_t column = firstColumn;
      for (; column + 4 <= lastColumn + 1; column += 4) {
        const __m128 four = _mm_loadu_ps(texel + column);
        low = _mm_min_ps(four, low);
        high = _mm_max_ps(four, high);
      }
      for (; column <= lastColumn; ++column) {
        const __m128 one = _mm_set1_ps(texel[column]);
        low = _mm_min_ps(one, low);
        high = _mm_max_ps(one, high);
      }
    }
    low = _mm_min_ps(low, _mm_movehl_ps(low, low));
    low = _mm_min_ss(low, _mm_shuffle_ps(low, low, 1));
    high = _mm_max_ps(high, _mm_movehl_ps(high, high));
    high = _mm_max_ss(high, _mm_shuffle_ps(high, high, 1));
    const float lowest = _mm_cvtss_f32(low);
    const float highest = _mm_cvtss_f32(high);
    // Nearer than every texel it meets, or out of the map: lit everywhere.
    if (highAlong + margin <= lowest) continue;
    // Within the map and beyond every texel: shadowed everywhere.
    if (!(inside && lowAlong - margin > highest)) return false;
    reaching -= probe.Share;
  }
  share = reaching > 0 ? reaching : 0;
  return true;
}
