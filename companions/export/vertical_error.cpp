// The faces are sorted into square buckets of the surface's box by their
// own boxes, so a point is tested against the few faces of its bucket.
#include "companions/export/vertical_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// A point this close to an edge, as a share of the face's doubled area,
// lies on it: the corners and the points are the same floats, and rounding
// must not put a point on an edge outside both faces.
constexpr double EdgeTolerance = 1e-9;

double Orient(const Vector3& a, const Vector3& b, const Vector3& p) {
  return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
}

struct Buckets {
  double LowX = 0, LowY = 0, Size = 1;
  size_t Across = 1, Down = 1;
  // Faces per bucket: the faces of bucket i are Faces[Start[i]] up to
  // Faces[Start[i + 1]].
  std::vector<size_t> Start;
  std::vector<uint32_t> Faces;
};

size_t Cell(double value, double low, double size, size_t count) {
  const double cell = std::floor((value - low) / size);
  if (!(cell > 0)) return 0;
  return std::min(count - 1, static_cast<size_t>(cell));
}

Buckets SortFaces(const SceneMesh& surface) {
  Buckets buckets;
  double lowX = std::numeric_limits<double>::max(), lowY = lowX;
  double highX = std::numeric_limits<double>::lowest(), highY = highX;
  for (const auto& face : surface.Faces) {
    for (const uint32_t corner : face) {
      lowX = std::min(lowX, surface.Points[corner][0]);
      highX = std::max(highX, surface.Points[corner][0]);
      lowY = std::min(lowY, surface.Points[corner][1]);
      highY = std::max(highY, surface.Points[corner][1]);
    }
  }
  const double width = std::max(highX - lowX, highY - lowY);
  const auto side = static_cast<size_t>(std::max(1.0, std::ceil(std::sqrt(static_cast<double>(surface.Faces.size())))));
  buckets.LowX = lowX;
  buckets.LowY = lowY;
  buckets.Size = width > 0 ? width / static_cast<double>(side) : 1;
  buckets.Across = std::max<size_t>(1, std::min(side, static_cast<size_t>((highX - lowX) / buckets.Size) + 1));
  buckets.Down = std::max<size_t>(1, std::min(side, static_cast<size_t>((highY - lowY) / buckets.Size) + 1));
  std::vector<std::array<size_t, 4>> ranges(surface.Faces.size());
  std::vector<size_t> count(buckets.Across * buckets.Down + 1, 0);
  for (size_t f = 0; f < surface.Faces.size(); ++f) {
    const auto& face = surface.Faces[f];
    double fx[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    double fy[2] = {fx[0], fx[1]};
    for (const uint32_t corner : face) {
      fx[0] = std::min(fx[0], surface.Points[corner][0]);
      fx[1] = std::max(fx[1], surface.Points[corner][0]);
      fy[0] = std::min(fy[0], surface.Points[corner][1]);
      fy[1] = std::max(fy[1], surface.Points[corner][1]);
    }
    ranges[f] = {Cell(fx[0], lowX, buckets.Size, buckets.Across), Cell(fx[1], lowX, buckets.Size, buckets.Across),
                 Cell(fy[0], lowY, buckets.Size, buckets.Down), Cell(fy[1], lowY, buckets.Size, buckets.Down)};
    for (size_t y = ranges[f][2]; y <= ranges[f][3]; ++y) {
      for (size_t x = ranges[f][0]; x <= ranges[f][1]; ++x) ++count[y * buckets.Across + x + 1];
    }
  }
  for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
  buckets.Start = count;
  buckets.Faces.resize(count.back());
  for (size_t f = 0; f < surface.Faces.size(); ++f) {
    for (size_t y = ranges[f][2]; y <= ranges[f][3]; ++y) {
      for (size_t x = ranges[f][0]; x <= ranges[f][1]; ++x)
        buckets.Faces[count[y * buckets.Across + x]++] = static_cast<uint32_t>(f);
    }
  }
  return buckets;
}

}  // namespace

VerticalError MeasureVerticalError(const std::vector<Vector3>& points, const std::vector<uint8_t>& outside,
                                   const SceneMesh& surface) {
  VerticalError error;
  error.Distance.assign(points.size(), 0);
  if (surface.Faces.empty()) {
    for (size_t i = 0; i < points.size(); ++i) {
      if (!outside.empty() && outside[i] != 0) continue;
      ++error.Measured;
      error.Distance[i] = std::numeric_limits<double>::infinity();
    }
    error.Uncovered = error.Measured;
    return error;
  }
  const Buckets buckets = SortFaces(surface);
  for (size_t i = 0; i < points.size(); ++i) {
    if (!outside.empty() && outside[i] != 0) continue;
    const Vector3& p = points[i];
    ++error.Measured;
    const size_t x = Cell(p[0], buckets.LowX, buckets.Size, buckets.Across);
    const size_t y = Cell(p[1], buckets.LowY, buckets.Size, buckets.Down);
    const size_t bucket = y * buckets.Across + x;
    bool covered = false;
    double largest = 0;
    for (size_t k = buckets.Start[bucket]; k < buckets.Start[bucket + 1]; ++k) {
      const auto& face = surface.Faces[buckets.Faces[k]];
      const Vector3& a = surface.Points[face[0]];
      const Vector3& b = surface.Points[face[1]];
      const Vector3& c = surface.Points[face[2]];
      const double area = Orient(a, b, c);
      if (area == 0) continue;
      // The corners' weights, doubled areas of the sub-triangles, all of the
      // area's sign inside the face, whichever way it turns. Divided only at
      // the end, so exact coordinates and heights give an exact distance.
      const double sign = area > 0 ? 1 : -1;
      const double wa = Orient(b, c, p) * sign, wb = Orient(c, a, p) * sign, wc = Orient(a, b, p) * sign;
      const double edge = -EdgeTolerance * std::abs(area);
      if (wa < edge || wb < edge || wc < edge) continue;
      covered = true;
      largest =
          std::max(largest, std::abs((wa * a[2] + wb * b[2] + wc * c[2]) - p[2] * std::abs(area)) / std::abs(area));
    }
    if (!covered) {
      ++error.Uncovered;
      error.Distance[i] = std::numeric_limits<double>::infinity();
      continue;
    }
    error.Distance[i] = largest;
    error.Largest = std::max(error.Largest, largest);
  }
  return error;
}
