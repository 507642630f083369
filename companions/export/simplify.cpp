// The triangulation is kept as half-edges: triangle t owns the half-edges
// 3t, 3t + 1 and 3t + 2, half-edge e runs from corner e to corner Next(e) of
// its triangle, and Opposite[e] is the same edge in the neighbouring
// triangle (None on the grid's border). Every triangle knows its candidate,
// the grid point inside it or on its edges farthest from its plane, found by
// walking the triangle's rows; a heap orders the triangles by that distance.
// Each step inserts the farthest candidate of all, flips edges until the
// triangulation is Delaunay again, and finds the candidates of the triangles
// it changed.
#include "companions/export/simplify.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t None = -1;

int32_t Next(int32_t e) { return e % 3 == 2 ? e - 2 : e + 1; }
int32_t Previous(int32_t e) { return e % 3 == 0 ? e + 2 : e - 1; }

// Twice the signed area of (a, b, p): positive when p lies left of a -> b.
// Grid coordinates are below 2^31, so the products fit.
int64_t Orient(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Positive when d lies inside the circle through a, b, c (counter-clockwise).
// Exact for grids below 2^13 on a side; beyond, a wrong answer near the
// circle costs only the triangles' shape, as a flip is also checked for a
// convex quadrilateral.
double InCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  const double adx = ax - dx, ady = ay - dy;
  const double bdx = bx - dx, bdy = by - dy;
  const double cdx = cx - dx, cdy = cy - dy;
  const double a2 = adx * adx + ady * ady;
  const double b2 = bdx * bdx + bdy * bdy;
  const double c2 = cdx * cdx + cdy * cdy;
  return a2 * (bdx * cdy - cdx * bdy) - b2 * (adx * cdy - cdx * ady) + c2 * (adx * bdy - bdx * ady);
}

struct HeapEntry {
  double Error;
  int32_t Triangle;
};

struct Triangulation {
  const HeightGrid* Grid = nullptr;
  int32_t Columns = 0;
  double Bound = 0;
  // Per vertex: its grid coordinates and grid point.
  std::vector<int32_t> X, Y;
  std::vector<uint32_t> GridPoint;
  // Per half-edge.
  std::vector<int32_t> Corner;
  std::vector<int32_t> Opposite;
  // Per triangle: its candidate (None when every point is within the bound)
  // and the candidate's vertical distance (0 for None); its place in Heap
  // (None when out).
  std::vector<int32_t> Candidate;
  std::vector<double> Error;
  std::vector<int32_t> HeapPlace;
  std::vector<uint8_t> Pending;
  std::vector<HeapEntry> Heap;
  // Triangles whose candidates are to be found again.
  std::vector<int32_t> Changed;
  // Half-edges facing a new point, waiting for the Delaunay check.
  std::vector<int32_t> Flips;
};

int32_t AddVertex(Triangulation& t, uint32_t point) {
  t.X.push_back(static_cast<int32_t>(point % static_cast<uint32_t>(t.Columns)));
  t.Y.push_back(static_cast<int32_t>(point / static_cast<uint32_t>(t.Columns)));
  t.GridPoint.push_back(point);
  return static_cast<int32_t>(t.GridPoint.size() - 1);
}

int32_t AddTriangle(Triangulation& t) {
  const auto id = static_cast<int32_t>(t.Candidate.size());
  t.Corner.insert(t.Corner.end(), 3, None);
  t.Opposite.insert(t.Opposite.end(), 3, None);
  t.Candidate.push_back(None);
  t.Error.push_back(0);
  t.HeapPlace.push_back(None);
  t.Pending.push_back(0);
  return id;
}

// Corners a, b, c counter-clockwise; the half-edges' neighbours are linked
// by the caller.
void SetCorners(Triangulation& t, int32_t triangle, int32_t a, int32_t b, int32_t c) {
  assert(Orient(t.X[a], t.Y[a], t.X[b], t.Y[b], t.X[c], t.Y[c]) > 0);
  t.Corner[3 * static_cast<size_t>(triangle)] = a;
  t.Corner[3 * triangle + 1] = b;
  t.Corner[3 * triangle + 2] = c;
  if (t.Pending[triangle] == 0) {
    t.Pending[triangle] = 1;
    t.Changed.push_back(triangle);
  }
}

void Link(Triangulation& t, int32_t e, int32_t opposite) {
  t.Opposite[e] = opposite;
  if (opposite != None) t.Opposite[opposite] = e;
}

// ---- The heap: the triangle with the largest error on top.

void HeapSwap(Triangulation& t, size_t i, size_t j) {
  std::swap(t.Heap[i], t.Heap[j]);
  t.HeapPlace[t.Heap[i].Triangle] = static_cast<int32_t>(i);
  t.HeapPlace[t.Heap[j].Triangle] = static_cast<int32_t>(j);
}

// Both move the entry along a hole, writing it and its place once at the
// end: the same comparisons and the same heap as swapping it step by step.
void HeapUp(Triangulation& t, size_t i) {
  const HeapEntry moving = t.Heap[i];
  while (i > 0) {
    const size_t parent = (i - 1) / 2;
    if (!(moving.Error > t.Heap[parent].Error)) break;
    t.Heap[i] = t.Heap[parent];
    t.HeapPlace[t.Heap[i].Triangle] = static_cast<int32_t>(i);
    i = parent;
  }
  t.Heap[i] = moving;
  t.HeapPlace[moving.Triangle] = static_cast<int32_t>(i);
}

void HeapDown(Triangulation& t, size_t i) {
  const size_t size = t.Heap.size();
  const HeapEntry moving = t.Heap[i];
  for (;;) {
    size_t largest = i;
    double largestError = moving.Error;
    const size_t left = 2 * i + 1, right = left + 1;
    if (left < size && t.Heap[left].Error > largestError) {
      largest = left;
      largestError = t.Heap[left].Error;
    }
    if (right < size && t.Heap[right].Error > largestError) largest = right;
    if (largest == i) break;
    t.Heap[i] = t.Heap[largest];
    t.HeapPlace[t.Heap[i].Triangle] = static_cast<int32_t>(i);
    i = largest;
  }
  t.Heap[i] = moving;
  t.HeapPlace[moving.Triangle] = static_cast<int32_t>(i);
}

// Only a triangle with a candidate is in the heap: one within the bound is
// never split for its own sake, and a smaller heap is a quicker one.
void HeapPlaceChanged(Triangulation& t, int32_t triangle) {
  const int32_t place = t.HeapPlace[triangle];
  if (t.Candidate[triangle] == None) {
    if (place == None) return;
    const auto i = static_cast<size_t>(place);
    HeapSwap(t, i, t.Heap.size() - 1);
    t.Heap.pop_back();
    t.HeapPlace[triangle] = None;
    if (i < t.Heap.size()) {
      // The last entry, moved into the gap, goes up or down from there.
      const int32_t moved = t.Heap[i].Triangle;
      HeapUp(t, i);
      HeapDown(t, static_cast<size_t>(t.HeapPlace[moved]));
    }
    return;
  }
  if (place == None) {
    t.Heap.push_back({t.Error[triangle], triangle});
    t.HeapPlace[triangle] = static_cast<int32_t>(t.Heap.size() - 1);
    HeapUp(t, t.Heap.size() - 1);
    return;
  }
  const auto i = static_cast<size_t>(place);
  t.Heap[i].Error = t.Error[triangle];
  HeapUp(t, i);
  HeapDown(t, static_cast<size_t>(t.HeapPlace[triangle]));
}

int32_t HeapPop(Triangulation& t) {
  const int32_t top = t.Heap.front().Triangle;
  HeapSwap(t, 0, t.Heap.size() - 1);
  t.Heap.pop_back();
  t.HeapPlace[top] = None;
  if (!t.Heap.empty()) HeapDown(t, 0);
  return top;
}

// ---- Candidates

// The x of an edge from (x0, y0) to (x1, y1), y0 < y1, row after row, as an
// exact fraction: Whole + Part / Rows, 0 <= Part < Rows.
struct EdgeWalk {
  int64_t Whole = 0, Part = 0;
  int64_t StepWhole = 0, StepPart = 0, Rows = 1;
};

// Floor of n / d for d > 0; grid coordinates fit 32 bits, whose division is
// the quicker.
int64_t FloorDivide(int64_t n, int64_t d) {
  assert(d > 0 && n >= INT32_MIN && n <= INT32_MAX && d <= INT32_MAX);
  const auto n32 = static_cast<int32_t>(n), d32 = static_cast<int32_t>(d);
  // Truncated, and one less where a negative n leaves a remainder: no
  // branch on the sign, which follows the edges' directions.
  const int32_t quotient = n32 / d32, remainder = n32 % d32;
  return quotient - (remainder < 0 ? 1 : 0);
}

// From the edge's own first row, where x is exactly x0.
EdgeWalk StartEdge(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  assert(y1 > y0);
  EdgeWalk walk;
  walk.Whole = x0;
  walk.Rows = y1 - y0;
  const int64_t dx = x1 - x0;
  walk.StepWhole = FloorDivide(dx, walk.Rows);
  walk.StepPart = dx - walk.StepWhole * walk.Rows;
  return walk;
}

// Without a branch: whether the part carries follows the edge's slope row
// by row, a guess the processor misses often on rows this short.
void StepEdge(EdgeWalk& walk) {
  walk.Whole += walk.StepWhole;
  walk.Part += walk.StepPart;
  const int64_t carry = walk.Part >= walk.Rows ? 1 : 0;
  walk.Part -= -carry & walk.Rows;
  walk.Whole += carry;
}

int64_t FirstPointFrom(const EdgeWalk& walk) { return walk.Whole + (walk.Part != 0 ? 1 : 0); }
int64_t LastPointTo(const EdgeWalk& walk) { return walk.Whole; }

// One triangle's search: the plane's height at (x, y) times the doubled area
// is PlaneRow + PlaneStepX * x on the row under way, and the farthest point
// so far.
struct TriangleScan {
  const double* Heights = nullptr;
  const uint8_t* Outside = nullptr;
  size_t Columns = 0;
  std::array<uint32_t, 3> Corners{};
  double Whole = 1;
  double PlaneRow = 0;
  double PlaneStepX = 0;
  double PlaneStepY = 0;
  double Farthest = 0;
  int64_t FarthestX = -1, FarthestY = 0;
};

// Inlined into FindCandidate, the scan's fields stay in registers there in
// place of a stack copy read back by each of the two calls.
[[gnu::always_inline]] inline void ScanRows(TriangleScan& scan, int64_t from, int64_t to, EdgeWalk& leftEdge,
                                            EdgeWalk& rightEdge) {
  // In locals: the heights and the farthest point's stores might alias the
  // fields for all the compiler knows, which would keep them in memory, and
  // a triangle's rows are short (five points on average), so each row's own
  // steps count.
  EdgeWalk left = leftEdge, right = rightEdge;
  const double whole = scan.Whole, stepX = scan.PlaneStepX, stepY = scan.PlaneStepY;
  const double* heights = scan.Heights;
  const size_t columns = scan.Columns;
  double plane = scan.PlaneRow, farthest = scan.Farthest;
  int64_t farthestX = scan.FarthestX, farthestY = scan.FarthestY;
  for (int64_t y = from; y <= to; ++y) {
    const int64_t low = FirstPointFrom(left), high = LastPointTo(right);
    StepEdge(left);
    StepEdge(right);
    const size_t rowStart = static_cast<size_t>(y) * columns;
    const double* row = heights + rowStart;
    for (int64_t x = low; x <= high; ++x) {
      const double distance = std::abs(row[x] * whole - (plane + stepX * static_cast<double>(x)));
      if (distance > farthest) {
        // A corner is on the plane, but rounding must not make it a
        // candidate.
        const auto point = static_cast<uint32_t>(rowStart + static_cast<size_t>(x));
        if ((scan.Outside != nullptr && scan.Outside[point] != 0) || point == scan.Corners[0] ||
            point == scan.Corners[1] || point == scan.Corners[2])
          continue;
        farthest = distance;
        farthestX = x;
        farthestY = y;
      }
    }
    plane += stepY;
  }
  leftEdge = left;
  rightEdge = right;
  scan.PlaneRow = plane;
  scan.Farthest = farthest;
  scan.FarthestX = farthestX;
  scan.FarthestY = farthestY;
}

// Walks the grid points of the triangle, edges included, row by row between
// its edges (followed exactly, so no point on an edge is missed): the rows
// down to the middle corner between the long edge and the first short one,
// then those down to the bottom between the long edge and the second. It
// keeps the point farthest from the plane through the corners. The plane's
// height at p times the doubled area is ha * area + (hb - ha) * wb +
// (hc - ha) * wc with the corners' weights w the doubled areas of the
// sub-triangles, exact integers, and linear in x and y: on a plane of
// integer heights every value is an exact integer, and the plane's own
// points are found on it exactly.
void FindCandidate(Triangulation& t, int32_t triangle) {
  const int32_t a = t.Corner[3 * static_cast<size_t>(triangle)], b = t.Corner[3 * triangle + 1],
                c = t.Corner[3 * triangle + 2];
  const int64_t ax = t.X[a], ay = t.Y[a], bx = t.X[b], by = t.Y[b], cx = t.X[c], cy = t.Y[c];
  const int64_t area = Orient(ax, ay, bx, by, cx, cy);
  assert(area > 0);
  TriangleScan scan;
  scan.Heights = t.Grid->Heights.data();
  scan.Outside = t.Grid->Outside.empty() ? nullptr : t.Grid->Outside.data();
  scan.Columns = static_cast<size_t>(t.Columns);
  scan.Corners = {t.GridPoint[a], t.GridPoint[b], t.GridPoint[c]};
  const double ha = scan.Heights[scan.Corners[0]];
  const double hb = scan.Heights[scan.Corners[1]] - ha;
  const double hc = scan.Heights[scan.Corners[2]] - ha;
  scan.Whole = static_cast<double>(area);
  // The weights of b and c are those of edges c -> a and a -> b.
  scan.PlaneStepX = hb * static_cast<double>(cy - ay) + hc * static_cast<double>(ay - by);
  scan.PlaneStepY = hb * static_cast<double>(ax - cx) + hc * static_cast<double>(bx - ax);
  // Only a distance beyond the bound makes a candidate: a triangle within
  // it is never split for its own sake, so its farthest point is not
  // needed, and the search passes most points without a new farthest.
  scan.Farthest = t.Bound * scan.Whole;
  // The corners by row: top, middle, bottom.
  std::array<int64_t, 2> p0{ax, ay}, p1{bx, by}, p2{cx, cy};
  if (p1[1] < p0[1]) std::swap(p0, p1);
  if (p2[1] < p1[1]) std::swap(p1, p2);
  if (p1[1] < p0[1]) std::swap(p0, p1);
  const auto [x0, y0] = p0;
  const auto [x1, y1] = p1;
  const auto [x2, y2] = p2;
  scan.PlaneRow = ha * scan.Whole + hb * static_cast<double>(Orient(cx, cy, ax, ay, 0, y0)) +
                  hc * static_cast<double>(Orient(ax, ay, bx, by, 0, y0));
  // The middle corner left of the long edge top -> bottom puts the short
  // edges on the left.
  const bool shortOnLeft = Orient(x0, y0, x2, y2, x1, y1) > 0;
  EdgeWalk longEdge = StartEdge(x0, y0, x2, y2);
  if (y0 < y1) {
    EdgeWalk upper = StartEdge(x0, y0, x1, y1);
    ScanRows(scan, y0, y1 - 1, shortOnLeft ? upper : longEdge, shortOnLeft ? longEdge : upper);
  }
  // A bottom row of its own ends at the middle corner.
  EdgeWalk lower = y1 < y2 ? StartEdge(x1, y1, x2, y2) : EdgeWalk{x1, 0, 0, 0, 1};
  ScanRows(scan, y1, y2, shortOnLeft ? lower : longEdge, shortOnLeft ? longEdge : lower);
  const bool found = scan.FarthestX >= 0;
  t.Candidate[triangle] = found ? static_cast<int32_t>(scan.FarthestY * t.Columns + scan.FarthestX) : None;
  t.Error[triangle] = found ? scan.Farthest / scan.Whole : 0;
}

void FindChangedCandidates(Triangulation& t) {
  for (const int32_t triangle : t.Changed) {
    t.Pending[triangle] = 0;
    FindCandidate(t, triangle);
    HeapPlaceChanged(t, triangle);
  }
  t.Changed.clear();
}

// ---- Insertion

// The half-edges on the stack face a new point p at the third corner of
// their triangles. Where the far corner d of the neighbour lies inside the
// circle through the triangle, the edge is flipped to p - d, and the two
// edges that then face p are checked in turn.
void RestoreDelaunay(Triangulation& t) {
  while (!t.Flips.empty()) {
    const int32_t e = t.Flips.back();
    t.Flips.pop_back();
    const int32_t o = t.Opposite[e];
    if (o == None) continue;
    const int32_t first = e / 3, second = o / 3;
    const int32_t x = t.Corner[e], y = t.Corner[Next(e)], p = t.Corner[Previous(e)];
    const int32_t d = t.Corner[Previous(o)];
    if (!(InCircle(t.X[x], t.Y[x], t.X[y], t.Y[y], t.X[p], t.Y[p], t.X[d], t.Y[d]) > 0)) continue;
    if (Orient(t.X[x], t.Y[x], t.X[d], t.Y[d], t.X[p], t.Y[p]) <= 0 ||
        Orient(t.X[d], t.Y[d], t.X[y], t.Y[y], t.X[p], t.Y[p]) <= 0)
      continue;
    const int32_t yp = t.Opposite[Next(e)], px = t.Opposite[Previous(e)];
    const int32_t xd = t.Opposite[Next(o)], dy = t.Opposite[Previous(o)];
    SetCorners(t, first, x, d, p);
    SetCorners(t, second, d, y, p);
    Link(t, 3 * first, xd);
    Link(t, 3 * first + 1, 3 * second + 2);
    Link(t, 3 * first + 2, px);
    Link(t, 3 * second, dy);
    Link(t, 3 * second + 1, yp);
    t.Flips.push_back(3 * second);
    t.Flips.push_back(3 * first);
  }
}

// Splits the triangle (and across edge e its neighbour) at p, which lies on
// e between its ends.
void InsertOnEdge(Triangulation& t, int32_t e, int32_t p) {
  const int32_t triangle = e / 3;
  const int32_t x = t.Corner[e], y = t.Corner[Next(e)], z = t.Corner[Previous(e)];
  const int32_t zx = t.Opposite[Previous(e)], yz = t.Opposite[Next(e)];
  const int32_t o = t.Opposite[e];
  const int32_t second = AddTriangle(t);
  SetCorners(t, triangle, z, x, p);
  SetCorners(t, second, y, z, p);
  Link(t, 3 * triangle, zx);
  Link(t, 3 * second, yz);
  Link(t, 3 * triangle + 2, 3 * second + 1);
  t.Flips.push_back(3 * triangle);
  t.Flips.push_back(3 * second);
  if (o == None) {
    t.Opposite[3 * triangle + 1] = None;
    t.Opposite[3 * second + 2] = None;
    return;
  }
  const int32_t across = o / 3;
  const int32_t w = t.Corner[Previous(o)];
  const int32_t wy = t.Opposite[Previous(o)], xw = t.Opposite[Next(o)];
  const int32_t fourth = AddTriangle(t);
  SetCorners(t, across, w, y, p);
  SetCorners(t, fourth, x, w, p);
  Link(t, 3 * across, wy);
  Link(t, 3 * fourth, xw);
  Link(t, 3 * across + 1, 3 * second + 2);
  Link(t, 3 * across + 2, 3 * fourth + 1);
  Link(t, 3 * fourth + 2, 3 * triangle + 1);
  t.Flips.push_back(3 * across);
  t.Flips.push_back(3 * fourth);
}

void InsertInside(Triangulation& t, int32_t triangle, int32_t p) {
  const int32_t a = t.Corner[3 * static_cast<size_t>(triangle)], b = t.Corner[3 * triangle + 1],
                c = t.Corner[3 * triangle + 2];
  const int32_t ab = t.Opposite[3 * static_cast<size_t>(triangle)], bc = t.Opposite[3 * triangle + 1],
                ca = t.Opposite[3 * triangle + 2];
  const int32_t second = AddTriangle(t), third = AddTriangle(t);
  SetCorners(t, triangle, a, b, p);
  SetCorners(t, second, b, c, p);
  SetCorners(t, third, c, a, p);
  Link(t, 3 * triangle, ab);
  Link(t, 3 * second, bc);
  Link(t, 3 * third, ca);
  Link(t, 3 * triangle + 1, 3 * second + 2);
  Link(t, 3 * second + 1, 3 * third + 2);
  Link(t, 3 * third + 1, 3 * triangle + 2);
  t.Flips.push_back(3 * triangle);
  t.Flips.push_back(3 * second);
  t.Flips.push_back(3 * third);
}

// Inserts the grid point, which lies inside the triangle or on its edges
// and is none of its corners.
void InsertPoint(Triangulation& t, int32_t triangle, uint32_t point) {
  const int32_t p = AddVertex(t, point);
  for (int32_t e = 3 * triangle; e < 3 * triangle + 3; ++e) {
    const int32_t u = t.Corner[e], v = t.Corner[Next(e)];
    if (Orient(t.X[u], t.Y[u], t.X[v], t.Y[v], t.X[p], t.Y[p]) == 0) {
      InsertOnEdge(t, e, p);
      RestoreDelaunay(t);
      return;
    }
  }
  InsertInside(t, triangle, p);
  RestoreDelaunay(t);
}

// A triangle that holds the grid point, inside or on an edge: there is
// always one, as the triangles cover the grid.
int32_t FindTriangleOf(const Triangulation& t, uint32_t point) {
  const int64_t px = point % static_cast<uint32_t>(t.Columns), py = point / static_cast<uint32_t>(t.Columns);
  const auto triangles = static_cast<int32_t>(t.Candidate.size());
  for (int32_t triangle = 0; triangle < triangles; ++triangle) {
    bool inside = true;
    for (int32_t e = 3 * triangle; e < 3 * triangle + 3 && inside; ++e) {
      const int32_t u = t.Corner[e], v = t.Corner[Next(e)];
      inside = Orient(t.X[u], t.Y[u], t.X[v], t.Y[v], px, py) >= 0;
    }
    if (inside) return triangle;
  }
  assert(false && "the triangles cover the grid");
  return 0;
}

}  // namespace

GridSurface SimplifyHeightGrid(const HeightGrid& grid, double maxError, const std::vector<uint32_t>& required) {
  assert(grid.Rows >= 2 && grid.Columns >= 2 && grid.Heights.size() == grid.Rows * grid.Columns);
  assert(grid.Outside.empty() || grid.Outside.size() == grid.Heights.size());
  assert(maxError >= 0);
  Triangulation t;
  t.Grid = &grid;
  t.Columns = static_cast<int32_t>(grid.Columns);
  t.Bound = maxError;
  // At most every point a vertex, and twice as many triangles.
  const size_t points = grid.Heights.size();
  t.X.reserve(points);
  t.Y.reserve(points);
  t.GridPoint.reserve(points);
  t.Corner.reserve(6 * points);
  t.Opposite.reserve(6 * points);
  t.Candidate.reserve(2 * points);
  t.Error.reserve(2 * points);
  t.HeapPlace.reserve(2 * points);
  t.Pending.reserve(2 * points);
  t.Heap.reserve(2 * points);
  const auto last = static_cast<uint32_t>(grid.Columns - 1);
  const auto top = static_cast<uint32_t>((grid.Rows - 1) * grid.Columns);
  const int32_t p0 = AddVertex(t, 0), p1 = AddVertex(t, last), p2 = AddVertex(t, top), p3 = AddVertex(t, top + last);
  // Two triangles split along the diagonal from the first point to the last.
  const int32_t lower = AddTriangle(t), upper = AddTriangle(t);
  SetCorners(t, lower, p0, p1, p3);
  SetCorners(t, upper, p0, p3, p2);
  Link(t, 3 * lower + 2, 3 * upper);
  FindChangedCandidates(t);
  std::vector<uint8_t> isVertex(grid.Heights.size(), 0);
  for (const uint32_t point : t.GridPoint) isVertex[point] = 1;
  for (const uint32_t point : required) {
    assert(point < grid.Heights.size());
    if (isVertex[point] != 0) continue;
    isVertex[point] = 1;
    InsertPoint(t, FindTriangleOf(t, point), point);
    FindChangedCandidates(t);
  }
  while (!t.Heap.empty() && t.Heap.front().Error > maxError) {
    const int32_t triangle = HeapPop(t);
    InsertPoint(t, triangle, static_cast<uint32_t>(t.Candidate[triangle]));
    FindChangedCandidates(t);
  }

  GridSurface surface;
  // The points in grid order, each numbered by its place among them.
  std::vector<uint32_t> place(grid.Heights.size(), 0);
  for (const uint32_t point : t.GridPoint) place[point] = 1;
  surface.Points.reserve(t.GridPoint.size());
  for (size_t point = 0; point < place.size(); ++point) {
    if (place[point] == 0) continue;
    place[point] = static_cast<uint32_t>(surface.Points.size());
    surface.Points.push_back(static_cast<uint32_t>(point));
  }
  surface.Triangles.resize(t.Candidate.size());
  for (size_t triangle = 0; triangle < surface.Triangles.size(); ++triangle) {
    for (size_t k = 0; k < 3; ++k) {
      surface.Triangles[triangle][k] = place[t.GridPoint[static_cast<size_t>(t.Corner[3 * triangle + k])]];
    }
  }
  return surface;
}

namespace {

// The triangles whose centres lie in kept cells, with the points they use.
// Three times the centre is a sum of whole grid coordinates, so the cell is
// found exactly; a triangle that crosses no outline lies in kept cells
// wholly or not at all.
GridSurface InKeptCells(const GridSurface& surface, size_t columns, const std::vector<uint8_t>& keptCells) {
  const size_t cellColumns = columns - 1;
  const size_t cellRows = keptCells.size() / cellColumns;
  std::vector<uint32_t> number(surface.Points.size(), UINT32_MAX);
  std::vector<std::array<uint32_t, 3>> kept;
  for (const auto& triangle : surface.Triangles) {
    size_t x3 = 0, y3 = 0;
    for (const uint32_t corner : triangle) {
      x3 += surface.Points[corner] % columns;
      y3 += surface.Points[corner] / columns;
    }
    const size_t cell = std::min(y3 / 3, cellRows - 1) * cellColumns + std::min(x3 / 3, cellColumns - 1);
    if (keptCells[cell] == 0) continue;
    kept.push_back(triangle);
    for (const uint32_t corner : triangle) number[corner] = 0;
  }
  GridSurface cut;
  for (size_t k = 0; k < surface.Points.size(); ++k) {
    if (number[k] != 0) continue;
    number[k] = static_cast<uint32_t>(cut.Points.size());
    cut.Points.push_back(surface.Points[k]);
  }
  for (auto& triangle : kept) {
    for (uint32_t& corner : triangle) corner = number[corner];
  }
  cut.Triangles = std::move(kept);
  return cut;
}

}  // namespace

bool IsEvenGrid(const SceneMesh& mesh, const HeightFieldGrid& grid) {
  assert(grid.Rows >= 2 && grid.Columns >= 2 && mesh.Points.size() == grid.Rows * grid.Columns);
  const Vector3& origin = mesh.Points[0];
  const double column[2] = {mesh.Points[1][0] - origin[0], mesh.Points[1][1] - origin[1]};
  const double row[2] = {mesh.Points[grid.Columns][0] - origin[0], mesh.Points[grid.Columns][1] - origin[1]};
  if (!(column[0] * row[1] - column[1] * row[0] != 0)) return false;
  double largest = 0;
  for (const Vector3& p : mesh.Points) largest = std::max({largest, std::abs(p[0]), std::abs(p[1])});
  // A thousandth of the shorter step, and a few float steps at the grid's
  // largest coordinate, which a 3DS file cannot hold any closer.
  const double step = std::min(std::hypot(column[0], column[1]), std::hypot(row[0], row[1]));
  const double tolerance = 1e-3 * step + 5e-7 * largest;
  for (size_t r = 0; r < grid.Rows; ++r) {
    for (size_t c = 0; c < grid.Columns; ++c) {
      const Vector3& p = mesh.Points[r * grid.Columns + c];
      const auto rd = static_cast<double>(r), cd = static_cast<double>(c);
      if (!(std::abs(origin[0] + cd * column[0] + rd * row[0] - p[0]) <= tolerance &&
            std::abs(origin[1] + cd * column[1] + rd * row[1] - p[1]) <= tolerance))
        return false;
    }
  }
  return true;
}

SceneMesh SimplifiedMesh(const SceneMesh& mesh, const HeightFieldGrid& grid, double maxError,
                         const std::vector<uint8_t>& outside, const std::vector<uint32_t>& required,
                         const std::vector<uint8_t>& keptCells, std::vector<uint32_t>* gridPoints) {
  assert(keptCells.empty() || keptCells.size() == (grid.Rows - 1) * (grid.Columns - 1));
  HeightGrid heights{grid.Rows, grid.Columns, std::vector<double>(mesh.Points.size()), outside};
  for (size_t i = 0; i < mesh.Points.size(); ++i) heights.Heights[i] = mesh.Points[i][2];
  GridSurface surface = SimplifyHeightGrid(heights, maxError, required);
  if (!keptCells.empty()) surface = InKeptCells(surface, grid.Columns, keptCells);
  SceneMesh simplified;
  simplified.Name = mesh.Name;
  simplified.HasMaterialColour = mesh.HasMaterialColour;
  simplified.MaterialColour = mesh.MaterialColour;
  simplified.Points.reserve(surface.Points.size());
  for (const uint32_t point : surface.Points) simplified.Points.push_back(mesh.Points[point]);
  if (gridPoints != nullptr) *gridPoints = surface.Points;
  // Counter-clockwise in the grid's plane turns the way the map to x-y
  // turns; the faces keep the turning sense of the grid's own.
  const Vector3& origin = mesh.Points[0];
  const Vector3& column = mesh.Points[1];
  const Vector3& row = mesh.Points[grid.Columns];
  const double turn = (column[0] - origin[0]) * (row[1] - origin[1]) - (column[1] - origin[1]) * (row[0] - origin[0]);
  const bool reverse = (turn > 0 ? 1 : -1) != grid.Facing;
  simplified.Faces = surface.Triangles;
  if (reverse) {
    for (auto& face : simplified.Faces) std::swap(face[1], face[2]);
  }
  return simplified;
}
