/*
 * Sorts a tile's missing points into gaps that reach the edge and holes enclosed by data, then
 * gives both a height. ClassifyPoints floods inward from the edge, and the other functions go by
 * its kinds, not by Valid. FillHoles solves one sparse linear system for all holes together and
 * clamps each answer to its own hole's rim, while LayApron lays one flat height on the rest. Both
 * write Heights and Valid but leave the kinds alone, so these still tell filled points from
 * measured ones.
 */
#include "companions/import/missing_heights.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

// Flooding, solving and the rim search share these four steps, so a Hole point never borders an
// Outside one.
constexpr int Steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

bool Inside(int row, int column) { return row >= 0 && row < TerrainPoints && column >= 0 && column < TerrainPoints; }

size_t At(int row, int column) { return static_cast<size_t>(PointIndex(row, column)); }

// The discrete Laplace equation over the hole points: 4 u - (hole
// neighbours) = (rim neighbours). Holes never touch the region's edge, so
// every hole point has all four neighbours.
struct HoleSystem {
  std::vector<int> Points;     // grid index of each unknown
  std::vector<int> Neighbour;  // 4 a point: the unknown's number, or -1 for a rim point
  std::vector<double> Rim;     // the sum of each unknown's rim neighbours
};

HoleSystem BuildSystem(const TerrainGrid& grid, const std::vector<PointKind>& kinds) {
  HoleSystem system;
  // Maps a grid index to its unknown's number; -1 marks a point that is not a Hole.
  std::vector<int> number(kinds.size(), -1);
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == PointKind::Hole) {
      number[i] = static_cast<int>(system.Points.size());
      system.Points.push_back(static_cast<int>(i));
    }
  }
  system.Neighbour.resize(system.Points.size() * 4);
  system.Rim.assign(system.Points.size(), 0.0);
  for (size_t k = 0; k < system.Points.size(); ++k) {
    const int row = system.Points[k] / TerrainPoints, column = system.Points[k] % TerrainPoints;
    for (size_t s = 0; s < 4; ++s) {
      const int r = row + Steps[s][0], c = column + Steps[s][1];
      // Kinds changed after ClassifyPoints must still keep every Hole off the edge and away from
      // Outside points.
      assert(Inside(r, c) && kinds[At(r, c)] != PointKind::Outside);
      system.Neighbour[k * 4 + s] = number[At(r, c)];
      // Known heights move to the right-hand side: a lone hole point with rim heights 10, 12, 14
      // and 16 gets Rim 52, so 4 u = 52 and u = 13.
      if (number[At(r, c)] < 0) system.Rim[k] += grid.Heights[At(r, c)];
    }
  }
  return system;
}

// Multiplies by the system's matrix without storing it. x and out must be different vectors, as
// neighbours are read after earlier results are written.
void Apply(const HoleSystem& system, const std::vector<double>& x, std::vector<double>& out) {
  for (size_t k = 0; k < x.size(); ++k) {
    double sum = 4.0 * x[k];
    for (size_t s = 0; s < 4; ++s) {
      const int n = system.Neighbour[k * 4 + s];
      if (n >= 0) sum -= x[static_cast<size_t>(n)];
    }
    out[k] = sum;
  }
}

double DotProduct(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

// Conjugate gradients: the system is symmetric and positive definite. In a
// fixed order of operations, so one source gives the same bytes every run.
std::vector<double> Solve(const HoleSystem& system) {
  const size_t n = system.Points.size();
  std::vector<double> x(n, 0.0), r = system.Rim, p = r, q(n);
  double scale = 1.0;
  for (double value : system.Rim) scale = std::max(scale, std::fabs(value));
  // Relative to the largest rim sum, with a floor of 1 in scale. If every sum is zero the loop
  // never starts, which leaves the right answer, 0, and avoids dividing by zero.
  const double tolerance = scale * 1e-12;
  double rr = DotProduct(r, r);
  // Exact arithmetic would need at most n rounds; the larger cap leaves room for rounding and
  // still ends the loop.
  for (size_t iteration = 0; iteration < 4 * n + 100 && std::sqrt(rr) > tolerance; ++iteration) {
    Apply(system, p, q);
    const double alpha = rr / DotProduct(p, q);
    for (size_t i = 0; i < n; ++i) {
      x[i] += alpha * p[i];
      r[i] -= alpha * q[i];
    }
    const double next = DotProduct(r, r);
    // Needs the old rr, so it comes before rr is replaced.
    const double beta = next / rr;
    rr = next;
    for (size_t i = 0; i < n; ++i) p[i] = r[i] + beta * p[i];
  }
  return x;
}

// The lowest and highest rim height of the hole holding each hole point, so
// that what is left of the solver's error can never pass the rim.
void RimRanges(const TerrainGrid& grid, const std::vector<PointKind>& kinds, std::vector<double>& lowest,
               std::vector<double>& highest) {
  lowest.assign(kinds.size(), 0.0);
  highest.assign(kinds.size(), 0.0);
  std::vector<uint8_t> seen(kinds.size(), 0);
  std::vector<int> hole;
  for (size_t start = 0; start < kinds.size(); ++start) {
    if (kinds[start] != PointKind::Hole || seen[start]) continue;
    hole.assign(1, static_cast<int>(start));
    seen[start] = 1;
    // A hole off the edge has at least one Data neighbour, so both limits become real heights
    // before they are stored.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    // The list is both queue and result; it grows during the walk, hence the index rather than an
    // iterator.
    for (size_t next = 0; next < hole.size(); ++next) {
      const int row = hole[next] / TerrainPoints, column = hole[next] % TerrainPoints;
      for (size_t s = 0; s < 4; ++s) {
        const size_t to = At(row + Steps[s][0], column + Steps[s][1]);
        if (kinds[to] == PointKind::Data) {
          low = std::min(low, grid.Heights[to]);
          high = std::max(high, grid.Heights[to]);
        } else if (!seen[to]) {
          // Marked when queued, so a point reached from two sides is listed once.
          seen[to] = 1;
          hole.push_back(static_cast<int>(to));
        }
      }
    }
    for (int point : hole) {
      lowest[static_cast<size_t>(point)] = low;
      highest[static_cast<size_t>(point)] = high;
    }
  }
}

}  // namespace

std::vector<PointKind> ClassifyPoints(const TerrainGrid& grid) {
  std::vector<PointKind> kinds(grid.Valid.size(), PointKind::Data);
  std::vector<int> queue;
  for (int r = 0; r < TerrainPoints; ++r) {
    for (int c = 0; c < TerrainPoints; ++c) {
      if (grid.Valid[At(r, c)]) continue;
      // Provisional: the flood below turns it Outside if it joins the edge.
      kinds[At(r, c)] = PointKind::Hole;
      if (r == 0 || c == 0 || r == TerrainPoints - 1 || c == TerrainPoints - 1) {
        kinds[At(r, c)] = PointKind::Outside;
        queue.push_back(PointIndex(r, c));
      }
    }
  }
  for (size_t next = 0; next < queue.size(); ++next) {
    const int row = queue[next] / TerrainPoints, column = queue[next] % TerrainPoints;
    for (size_t s = 0; s < 4; ++s) {
      const int r = row + Steps[s][0], c = column + Steps[s][1];
      if (!Inside(r, c) || kinds[At(r, c)] != PointKind::Hole) continue;
      kinds[At(r, c)] = PointKind::Outside;
      queue.push_back(PointIndex(r, c));
    }
  }
  return kinds;
}

long FillHoles(TerrainGrid& grid, const std::vector<PointKind>& kinds) {
  const HoleSystem system = BuildSystem(grid, kinds);
  if (system.Points.empty()) return 0;
  const std::vector<double> solution = Solve(system);
  std::vector<double> lowest, highest;
  RimRanges(grid, kinds, lowest, highest);
  for (size_t k = 0; k < system.Points.size(); ++k) {
    const auto at = static_cast<size_t>(system.Points[k]);
    // With a rim flat at 100 both limits are 100, so the point comes out at exactly 100.
    grid.Heights[at] = std::clamp(solution[k], lowest[at], highest[at]);
    grid.Valid[at] = 1;
  }
  return static_cast<long>(system.Points.size());
}

double LayApron(TerrainGrid& grid, const std::vector<PointKind>& kinds) {
  double lowest = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < kinds.size(); ++i) {
    // Filled holes need no look, being no lower than their rims, so LayApron and FillHoles may run
    // in either order.
    if (kinds[i] == PointKind::Data) lowest = std::min(lowest, grid.Heights[i]);
  }
  assert(std::isfinite(lowest));
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != PointKind::Outside) continue;
    grid.Heights[i] = lowest;
    grid.Valid[i] = 1;
  }
  return lowest;
}

long CountKind(const std::vector<PointKind>& kinds, PointKind kind) {
  return static_cast<long>(std::count(kinds.begin(), kinds.end(), kind));
}
