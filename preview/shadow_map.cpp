#include "preview/shadow_map.h"

#include "scene_read/vector3.h"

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
