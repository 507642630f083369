#include "companions/preview/map_marks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct Spot {
  double X = 0;
  double Y = 0;
};

Spot OnMap(const View& map, const Vector3& point) {
  Spot spot;
  ToPicture(map, ToCamera(map, point), spot.X, spot.Y);
  return spot;
}

void Plot(Picture& picture, long x, long y, const uint8_t (&colour)[3]) {
  if (x < 0 || y < 0 || x >= picture.Width || y >= picture.Height) return;
  uint8_t* rgb =
      &picture.Rgb[(static_cast<size_t>(y) * static_cast<size_t>(picture.Width) + static_cast<size_t>(x)) * 3];
  std::copy(colour, colour + 3, rgb);
}

// A line two pixels wide, cut to the picture first so that a far end does
// not cost steps.
void Line(Picture& picture, Spot from, Spot to, const uint8_t (&colour)[3]) {
  double t0 = 0;
  double t1 = 1;
  const double dx = to.X - from.X;
  const double dy = to.Y - from.Y;
  // Each side of the picture as how fast the line runs out of it and how
  // much room there is at the start.
  struct Side {
    double Rate;
    double Room;
  };
  const Side sides[4] = {
      {-dx, from.X + 2}, {dx, picture.Width + 2 - from.X}, {-dy, from.Y + 2}, {dy, picture.Height + 2 - from.Y}};
  for (const Side& side : sides) {
    if (side.Rate == 0) {
      if (side.Room < 0) return;
      continue;
    }
    const double t = side.Room / side.Rate;
    if (side.Rate < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
  }
  if (!(t0 <= t1)) return;
  const Spot a = {from.X + dx * t0, from.Y + dy * t0};
  const Spot b = {from.X + dx * t1, from.Y + dy * t1};
  // Cut to the picture, the line spans at most its size and margins; a
  // line of no finite length draws nothing.
  const double span = std::ceil(std::max(std::fabs(b.X - a.X), std::fabs(b.Y - a.Y)));
  if (!(span >= 0 && span <= double{1 << 20})) return;
  const auto steps = static_cast<long>(span);
  for (long step = 0; step <= steps; ++step) {
    const double t = steps > 0 ? static_cast<double>(step) / static_cast<double>(steps) : 0;
    const auto x = static_cast<long>(std::floor(a.X + (b.X - a.X) * t));
    const auto y = static_cast<long>(std::floor(a.Y + (b.Y - a.Y) * t));
    Plot(picture, x, y, colour);
    Plot(picture, x + 1, y, colour);
    Plot(picture, x, y + 1, colour);
    Plot(picture, x + 1, y + 1, colour);
  }
}

void Disc(Picture& picture, Spot centre, double radius, const uint8_t (&colour)[3]) {
  if (!std::isfinite(centre.X) || !std::isfinite(centre.Y)) return;
  const auto reach = static_cast<long>(std::ceil(radius));
  const auto cx = static_cast<long>(std::floor(centre.X));
  const auto cy = static_cast<long>(std::floor(centre.Y));
  for (long y = cy - reach; y <= cy + reach; ++y) {
    for (long x = cx - reach; x <= cx + reach; ++x) {
      const double ex = static_cast<double>(x) + 0.5 - centre.X;
      const double ey = static_cast<double>(y) + 0.5 - centre.Y;
      if (ex * ex + ey * ey <= radius * radius) Plot(picture, x, y, colour);
    }
  }
}

}  // namespace

void DrawMapMarks(const View& map, const SceneCamera& camera, const CameraFrame& frame, double fieldOfViewDegrees,
                  const std::vector<SceneLight>& lights, Picture& picture) {
  const double unit = std::min(picture.Width, picture.Height) / 100.0;
  const Spot position = OnMap(map, camera.Position);
  const Spot target = OnMap(map, camera.Target);
  // The edges of the field of view, seen from above, as long as the map is
  // wide.
  const double spread = std::tan(fieldOfViewDegrees * std::numbers::pi / 360);
  const double reach = (picture.Width + picture.Height) / map.Focal;
  for (double side : {-1.0, 1.0}) {
    const Vector3 direction = {frame.Forward[0] + side * spread * frame.Right[0],
                               frame.Forward[1] + side * spread * frame.Right[1], 0};
    const double length = std::hypot(direction[0], direction[1]);
    if (!(length > 1e-9)) continue;
    const Vector3 end = {camera.Position[0] + direction[0] / length * reach,
                         camera.Position[1] + direction[1] / length * reach, camera.Position[2]};
    Line(picture, position, OnMap(map, end), ViewEdgeColour);
  }
  // Where the light comes from: a ray from the middle of the map towards
  // each light, ending in a disc.
  const Spot middle = {picture.Width / 2.0, picture.Height / 2.0};
  for (const SceneLight& light : lights) {
    const Spot at = OnMap(map, light.Position);
    const double dx = at.X - middle.X;
    const double dy = at.Y - middle.Y;
    const double length = std::hypot(dx, dy);
    if (!(length > 1e-9) || !std::isfinite(length)) continue;
    const Spot end = {middle.X + dx / length * 12 * unit, middle.Y + dy / length * 12 * unit};
    Line(picture, middle, end, LightMarkColour);
    Disc(picture, end, 2 * unit, LightMarkColour);
  }
  Line(picture, {target.X - 2 * unit, target.Y - 2 * unit}, {target.X + 2 * unit, target.Y + 2 * unit},
       TargetMarkColour);
  Line(picture, {target.X - 2 * unit, target.Y + 2 * unit}, {target.X + 2 * unit, target.Y - 2 * unit},
       TargetMarkColour);
  Disc(picture, position, 1.5 * unit, CameraMarkColour);
}
