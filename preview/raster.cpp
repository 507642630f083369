#include "preview/raster.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr int SubpixelBits = 8;
constexpr double SubpixelScale = 1 << SubpixelBits;
constexpr int64_t HalfPixel = int64_t{1} << (SubpixelBits - 1);
// Faces are cut this many pixels outside the picture, so snapped positions
// stay small and edges of cut faces never reach a pixel centre.
constexpr double GuardBand = 8;
constexpr int PlaneCount = 6;
// A triangle cut by six planes has at most nine corners.
constexpr int MostClippedCorners = 3 + PlaneCount;

// Signed distance of a corner from clipping plane `plane`: not negative on
// the side that is drawn.
double PlaneSide(const View& view, const CameraPoint& p, int plane) {
  const double reachX = (view.Width / 2.0 + GuardBand) / view.Focal;
  const double reachY = (view.Height / 2.0 + GuardBand) / view.Focal;
  if (view.TopDown) {
    switch (plane) {
      case 0: return p.Depth - view.Depth.Near;
      case 1: return view.Depth.Far - p.Depth;
      case 2: return reachX - p.X;
      case 3: return reachX + p.X;
      case 4: return reachY - p.Y;
      default: return reachY + p.Y;
    }
  }
  switch (plane) {
    case 0: return p.Depth - view.Depth.Near;
    case 1: return view.Depth.Far - p.Depth;
    case 2: return reachX * p.Depth - p.X;
    case 3: return reachX * p.Depth + p.X;
    case 4: return reachY * p.Depth - p.Y;
    default: return reachY * p.Depth + p.Y;
  }
}

ShadedCorner Between(const ShadedCorner& a, const ShadedCorner& b, double t) {
  ShadedCorner c;
  c.At.X = a.At.X + (b.At.X - a.At.X) * t;
  c.At.Y = a.At.Y + (b.At.Y - a.At.Y) * t;
  c.At.Depth = a.At.Depth + (b.At.Depth - a.At.Depth) * t;
  for (size_t i = 0; i < 3; ++i) {
    c.Colour[i] = a.Colour[i] + (b.Colour[i] - a.Colour[i]) * t;
    c.Shadowed[i] = a.Shadowed[i] + (b.Shadowed[i] - a.Shadowed[i]) * t;
  }
  return c;
}

struct Projected {
  int64_t X = 0;
  int64_t Y = 0;
  // 1 / depth in perspective, so that interpolation is perspective-correct;
  // 1 on the map.
  double Weight = 1;
  double Depth = 0;
  Vector3 Colour = {0, 0, 0};
  Vector3 Shadowed = {0, 0, 0};
};

// Snapped positions are held within this many subpixels of the origin
// (2^21 pixels, far outside the largest picture and its guard band). The
// guard band keeps a sound corner within 8 pixels of the picture, but the
// rounding of a cut near float's range can leave one anywhere; the edge
// functions multiply two differences of positions, which must stay in 64 bits.
constexpr int64_t LargestSnapped = int64_t{1} << 29;
static_assert((2 * LargestSnapped) * (2 * LargestSnapped) <= std::numeric_limits<int64_t>::max() / 4);

// Rounds half away from zero, within LargestSnapped (a NaN goes to its low
// end).
int64_t Snap(double value) {
  const double largest = static_cast<double>(LargestSnapped);
  return std::llround(std::fmin(largest, std::fmax(-largest, value * SubpixelScale)));
}

[[maybe_unused]] bool WithinSnapRange(const int64_t position) {
  return position >= -LargestSnapped && position <= LargestSnapped;
}

Projected Project(const View& view, const ShadedCorner& corner) {
  double x = 0;
  double y = 0;
  ToPicture(view, corner.At, x, y);
  Projected p;
  p.X = Snap(x);
  p.Y = Snap(y);
  p.Weight = view.TopDown ? 1 : 1 / corner.At.Depth;
  p.Depth = corner.At.Depth;
  for (size_t i = 0; i < 3; ++i) {
    p.Colour[i] = std::clamp(corner.Colour[i], 0.0, 1.0) * 255;
    p.Shadowed[i] = std::clamp(corner.Shadowed[i], 0.0, 1.0) * 255;
  }
  return p;
}

int64_t Edge(const Projected& a, const Projected& b, int64_t x, int64_t y) {
  return (b.X - a.X) * (y - a.Y) - (b.Y - a.Y) * (x - a.X);
}

// A pixel centre exactly on an edge belongs to the triangle when the edge is
// a top edge (level, the inside below it) or a left edge (the inside to its
// right); rows run downwards.
int64_t EdgeBias(const Projected& a, const Projected& b) {
  const int64_t dy = b.Y - a.Y;
  const int64_t dx = b.X - a.X;
  return (dy < 0 || (dy == 0 && dx > 0)) ? 0 : -1;
}

// Project puts corner colours from 0 to 255; interpolation keeps a value
// inside that range but for rounding far below a half, so adding a half and
// truncating rounds to the nearest byte.
// NOLINTNEXTLINE(bugprone-incorrect-roundings): never negative, see above.
uint8_t ChannelByte(double value) { return static_cast<uint8_t>(value + 0.5); }

// What a pixel interpolates, each as a plane over the picture: the sum of
// weights, the weighted colours and the depth.
struct Interpolated {
  double Weight = 0;
  double Colour[3] = {0, 0, 0};
  double Shadowed[3] = {0, 0, 0};
  double Depth = 0;
};

template <bool Colours = true>
Interpolated Mix(const Projected& a, const Projected& b, const Projected& c, double la, double lb, double lc) {
  Interpolated v;
  const double qa = la * a.Weight;
  const double qb = lb * b.Weight;
  const double qc = lc * c.Weight;
  v.Weight = qa + qb + qc;
  for (size_t i = 0; Colours && i < 3; ++i) {
    v.Colour[i] = qa * a.Colour[i] + qb * b.Colour[i] + qc * c.Colour[i];
    v.Shadowed[i] = qa * a.Shadowed[i] + qb * b.Shadowed[i] + qc * c.Shadowed[i];
  }
  v.Depth = la * a.Depth + lb * b.Depth + lc * c.Depth;
  return v;
}

// origin + across * columns + down * rows, plane by plane.
Interpolated Along(const Interpolated& origin, const Interpolated& across, const Interpolated& down, double columns,
                   double rows) {
  Interpolated v;
  v.Weight = origin.Weight + rows * down.Weight + columns * across.Weight;
  for (size_t i = 0; i < 3; ++i) {
    v.Colour[i] = origin.Colour[i] + rows * down.Colour[i] + columns * across.Colour[i];
    v.Shadowed[i] = origin.Shadowed[i] + rows * down.Shadowed[i] + columns * across.Shadowed[i];
  }
  v.Depth = origin.Depth + rows * down.Depth + columns * across.Depth;
  return v;
}

// The columns of a row where an edge's biased function, wStart at
// firstColumn and changing by step a column, is not negative: narrows
// [low, high]; false when none is.
bool NarrowSpan(int64_t wStart, int64_t step, int64_t firstColumn, int64_t& low, int64_t& high) {
  if (step == 0) return wStart >= 0;
  if (step > 0) {
    if (wStart < 0) low = std::max(low, firstColumn + (-wStart + step - 1) / step);
    return true;
  }
  if (wStart < 0) return false;
  high = std::min(high, firstColumn + wStart / -step);
  return true;
}

// Sample positions in a pixel, in 1/256 pixel from its centre, rows down:
// the rotated grid, so that no two samples share a row or a column.
constexpr int64_t SampleOffsets[AntiAliasSamples][2] = {{-32, -96}, {96, -32}, {-96, 32}, {32, 96}};

// A triangle set up for filling (its colours' planes only when Colours,
// for a picture rather than depth layers): its corners wound one way, the box of
// pixels it may cover, its edge functions at the box's first pixel centre
// with their steps, and its planes.
struct Setup {
  Projected A, B, C;
  int64_t FirstColumn = 0, LastColumn = 0, FirstRow = 0, LastRow = 0;
  int64_t W[3] = {0, 0, 0};
  int64_t Column[3] = {0, 0, 0};
  int64_t Row[3] = {0, 0, 0};
  // How each edge function changes with one 1/256 of a pixel across and
  // down, for the samples.
  int64_t Dx[3] = {0, 0, 0};
  int64_t Dy[3] = {0, 0, 0};
  Interpolated Origin, Across, Down;
};

// False when the triangle covers no pixel centre of the box or has no area.
template <bool Colours>
bool SetUp(const Projected& first, const Projected& second, const Projected& third, int width, int height, Setup& t) {
  t.A = first;
  t.B = second;
  t.C = third;
  assert(WithinSnapRange(t.A.X) && WithinSnapRange(t.A.Y) && WithinSnapRange(t.B.X) && WithinSnapRange(t.B.Y) &&
         WithinSnapRange(t.C.X) && WithinSnapRange(t.C.Y));
  int64_t area = Edge(t.A, t.B, t.C.X, t.C.Y);
  if (area == 0) return false;
  if (area < 0) {
    std::swap(t.B, t.C);
    area = -area;
  }
  const Projected& a = t.A;
  const Projected& b = t.B;
  const Projected& c = t.C;
  const int64_t lowX = std::min({a.X, b.X, c.X});
  const int64_t highX = std::max({a.X, b.X, c.X});
  const int64_t lowY = std::min({a.Y, b.Y, c.Y});
  const int64_t highY = std::max({a.Y, b.Y, c.Y});
  // Samples lie within half a pixel of their centres, so the box of the
  // centres holds them too.
  t.FirstColumn = std::max<int64_t>(0, (lowX - HalfPixel) >> SubpixelBits);
  t.LastColumn = std::min<int64_t>(width - 1, ((highX - HalfPixel) >> SubpixelBits) + 1);
  t.FirstRow = std::max<int64_t>(0, (lowY - HalfPixel) >> SubpixelBits);
  t.LastRow = std::min<int64_t>(height - 1, ((highY - HalfPixel) >> SubpixelBits) + 1);
  if (t.FirstColumn > t.LastColumn || t.FirstRow > t.LastRow) return false;
  const Projected* from[3] = {&b, &c, &a};
  const Projected* to[3] = {&c, &a, &b};
  const int64_t startX = (t.FirstColumn << SubpixelBits) + HalfPixel;
  const int64_t startY = (t.FirstRow << SubpixelBits) + HalfPixel;
  double l[3];
  double lColumn[3];
  double lRow[3];
  const double inverseArea = 1.0 / static_cast<double>(area);
  for (int e = 0; e < 3; ++e) {
    t.Dx[e] = -(to[e]->Y - from[e]->Y);
    t.Dy[e] = to[e]->X - from[e]->X;
    t.Column[e] = t.Dx[e] << SubpixelBits;
    t.Row[e] = t.Dy[e] << SubpixelBits;
    t.W[e] = Edge(*from[e], *to[e], startX, startY);
    l[e] = static_cast<double>(t.W[e]) * inverseArea;
    lColumn[e] = static_cast<double>(t.Column[e]) * inverseArea;
    lRow[e] = static_cast<double>(t.Row[e]) * inverseArea;
    t.W[e] += EdgeBias(*from[e], *to[e]);
  }
  // Everything interpolated is a plane over the picture: its value at the
  // first pixel centre of the box and its change by column and by row.
  t.Origin = Mix<Colours>(a, b, c, l[0], l[1], l[2]);
  t.Across = Mix<Colours>(a, b, c, lColumn[0], lColumn[1], lColumn[2]);
  t.Down = Mix<Colours>(a, b, c, lRow[0], lRow[1], lRow[2]);
  return true;
}

// The columns of row (counted from the box's first) whose sample at offset
// (dx, dy) the triangle covers: false when none.
bool SampleSpan(const Setup& t, int64_t row, int64_t dx, int64_t dy, int64_t& low, int64_t& high) {
  low = t.FirstColumn;
  high = t.LastColumn;
  for (int e = 0; e < 3; ++e) {
    const int64_t w = t.W[e] + row * t.Row[e] + t.Dx[e] * dx + t.Dy[e] * dy;
    if (!NarrowSpan(w, t.Column[e], t.FirstColumn, low, high)) return false;
  }
  return low <= high;
}

template <bool TopDown, int Samples, bool Shadowed>
void FillSpans(const Setup& t, const Shading& shading, Picture& picture) {
  static_assert(Samples == 1 || Samples == AntiAliasSamples);
  const auto width = static_cast<size_t>(picture.Width);
  // Each edge function's change, and the planes', from a pixel's centre to
  // each of its samples.
  int64_t sampleW[3][Samples];
  double sampleWeight[Samples];
  double sampleDepth[Samples];
  for (int s = 0; s < Samples; ++s) {
    const int64_t dx = Samples == 1 ? 0 : SampleOffsets[s][0];
    const int64_t dy = Samples == 1 ? 0 : SampleOffsets[s][1];
    for (int e = 0; e < 3; ++e) sampleW[e][s] = t.Dx[e] * dx + t.Dy[e] * dy;
    const double across = static_cast<double>(dx) / SubpixelScale;
    const double down = static_cast<double>(dy) / SubpixelScale;
    sampleWeight[s] = across * t.Across.Weight + down * t.Down.Weight;
    sampleDepth[s] = across * t.Across.Depth + down * t.Down.Depth;
  }
  for (int64_t row = t.FirstRow; row <= t.LastRow; ++row) {
    const int64_t rowsIn = row - t.FirstRow;
    const int64_t rowW[3] = {t.W[0] + rowsIn * t.Row[0], t.W[1] + rowsIn * t.Row[1], t.W[2] + rowsIn * t.Row[2]};
    int64_t lows[Samples];
    int64_t highs[Samples];
    int64_t low = t.LastColumn + 1;
    int64_t high = t.FirstColumn - 1;
    // The columns where every sample is covered, and so the centre too.
    int64_t allLow = t.FirstColumn;
    int64_t allHigh = t.LastColumn;
    for (int s = 0; s < Samples; ++s) {
      lows[s] = t.FirstColumn;
      highs[s] = t.LastColumn;
      bool some = true;
      for (int e = 0; e < 3 && some; ++e) {
        some = NarrowSpan(rowW[e] + sampleW[e][s], t.Column[e], t.FirstColumn, lows[s], highs[s]);
      }
      if (!some || lows[s] > highs[s]) {
        lows[s] = t.LastColumn + 1;
        highs[s] = t.FirstColumn - 1;
      }
      low = std::min(low, lows[s]);
      high = std::max(high, highs[s]);
      allLow = std::max(allLow, lows[s]);
      allHigh = std::min(allHigh, highs[s]);
    }
    if (low > high) continue;
    // The planes at the span's first pixel, evaluated afresh for every row;
    // plain locals and row pointers, as the stores through uint8_t could
    // otherwise alias every value the loop reads.
    const Interpolated first =
        Along(t.Origin, t.Across, t.Down, static_cast<double>(low - t.FirstColumn), static_cast<double>(rowsIn));
    const Interpolated& step = t.Across;
    double weight = first.Weight;
    double depthOnMap = first.Depth;
    double red = first.Colour[0];
    double green = first.Colour[1];
    double blue = first.Colour[2];
    double darkRed = first.Shadowed[0];
    double darkGreen = first.Shadowed[1];
    double darkBlue = first.Shadowed[2];
    const size_t rowStart = static_cast<size_t>(row) * width;
    float* depthAt = picture.Depth.data() + (rowStart + static_cast<size_t>(low)) * Samples;
    uint8_t* rgb = picture.Rgb.data() + (rowStart + static_cast<size_t>(low)) * 3 * Samples;
    constexpr size_t SampleBytes = size_t{3} * Samples;
    for (int64_t column = low; column <= high; ++column, depthAt += Samples, rgb += SampleBytes) {
      unsigned nearer = 0;
      float depths[Samples] = {};
      for (int s = 0; s < Samples; ++s) {
        if (Samples > 1 && (column < lows[s] || column > highs[s])) continue;
        depths[s] = static_cast<float>(TopDown ? depthOnMap + sampleDepth[s] : 1 / (weight + sampleWeight[s]));
        if (depths[s] < depthAt[s]) nearer |= 1u << s;
      }
      if (nearer != 0) {
        // Shaded once: at the centre when the face covers it whole, else at
        // the first sample it covers, which is inside the face.
        double across = 0;
        double down = 0;
        if (Samples > 1 && (column < allLow || column > allHigh)) {
          int at = 0;
          while (column < lows[at] || column > highs[at]) ++at;
          across = static_cast<double>(SampleOffsets[at][0]) / SubpixelScale;
          down = static_cast<double>(SampleOffsets[at][1]) / SubpixelScale;
        }
        const double inverseWeight = 1 / (weight + across * step.Weight + down * t.Down.Weight);
        double colour[3] = {(red + across * step.Colour[0] + down * t.Down.Colour[0]) * inverseWeight,
                            (green + across * step.Colour[1] + down * t.Down.Colour[1]) * inverseWeight,
                            (blue + across * step.Colour[2] + down * t.Down.Colour[2]) * inverseWeight};
        if constexpr (Shadowed) {
          const double dark[3] = {(darkRed + across * step.Shadowed[0] + down * t.Down.Shadowed[0]) * inverseWeight,
                                  (darkGreen + across * step.Shadowed[1] + down * t.Down.Shadowed[1]) * inverseWeight,
                                  (darkBlue + across * step.Shadowed[2] + down * t.Down.Shadowed[2]) * inverseWeight};
          // Where the shadowing lights add nothing (the face turned from
          // them) the shadow maps cannot change the colour.
          if (dark[0] != colour[0] || dark[1] != colour[1] || dark[2] != colour[2]) {
            const double depth = TopDown ? depthOnMap + across * step.Depth + down * t.Down.Depth : inverseWeight;
            const double reaching = UnblockedShare(*shading.Probes, static_cast<double>(column) + 0.5 + across,
                                                   static_cast<double>(row) + 0.5 + down, depth);
            if (reaching < 1) {
              for (size_t i = 0; i < 3; ++i) colour[i] = dark[i] + (colour[i] - dark[i]) * reaching;
            }
          }
        }
        const uint8_t r = ChannelByte(colour[0]);
        const uint8_t g = ChannelByte(colour[1]);
        const uint8_t b = ChannelByte(colour[2]);
        for (int s = 0; s < Samples; ++s) {
          if ((nearer & 1u << s) == 0) continue;
          depthAt[s] = depths[s];
          uint8_t* sample = rgb + static_cast<ptrdiff_t>(3) * s;
          sample[0] = r;
          sample[1] = g;
          sample[2] = b;
        }
      }
      weight += step.Weight;
      if constexpr (TopDown) depthOnMap += step.Depth;
      red += step.Colour[0];
      green += step.Colour[1];
      blue += step.Colour[2];
      if constexpr (Shadowed) {
        darkRed += step.Shadowed[0];
        darkGreen += step.Shadowed[1];
        darkBlue += step.Shadowed[2];
      }
    }
  }
}

template <bool TopDown, int Samples>
void FillShaded(const Setup& t, const Shading& shading, Picture& picture) {
  if (shading.Probes != nullptr && !shading.Probes->empty()) {
    FillSpans<TopDown, Samples, true>(t, shading, picture);
  } else {
    FillSpans<TopDown, Samples, false>(t, shading, picture);
  }
}

// Keeps the two nearest depths at each texel centre.
template <bool TopDown>
void FillLayers(const Setup& t, DepthLayers& layers) {
  const auto width = static_cast<size_t>(layers.Width);
  for (int64_t row = t.FirstRow; row <= t.LastRow; ++row) {
    int64_t low = 0;
    int64_t high = 0;
    if (!SampleSpan(t, row - t.FirstRow, 0, 0, low, high)) continue;
    const auto columns = static_cast<double>(low - t.FirstColumn);
    const auto rows = static_cast<double>(row - t.FirstRow);
    double weight = t.Origin.Weight + rows * t.Down.Weight + columns * t.Across.Weight;
    double depthOnMap = t.Origin.Depth + rows * t.Down.Depth + columns * t.Across.Depth;
    const size_t at = static_cast<size_t>(row) * width + static_cast<size_t>(low);
    float* nearest = layers.Nearest.data() + at;
    float* second = layers.Second.data() + at;
    for (int64_t column = low; column <= high; ++column, ++nearest, ++second) {
      const auto depth = static_cast<float>(TopDown ? depthOnMap : 1 / weight);
      if (depth < *nearest) {
        *second = *nearest;
        *nearest = depth;
      } else if (depth < *second) {
        *second = depth;
      }
      weight += t.Across.Weight;
      depthOnMap += t.Across.Depth;
    }
  }
}

// Where a triangle goes: a picture with its shading, or depth layers.
struct Target {
  Picture* Colours = nullptr;
  const Shading* Shades = nullptr;
  DepthLayers* Layers = nullptr;
};

void Fill(const View& view, const Projected& a, const Projected& b, const Projected& c, const Target& target) {
  Setup t;
  if (target.Layers != nullptr) {
    if (!SetUp<false>(a, b, c, target.Layers->Width, target.Layers->Height, t)) return;
    if (view.TopDown) {
      FillLayers<true>(t, *target.Layers);
    } else {
      FillLayers<false>(t, *target.Layers);
    }
    return;
  }
  Picture& picture = *target.Colours;
  if (!SetUp<true>(a, b, c, picture.Width, picture.Height, t)) return;
  const bool many = picture.Samples > 1;
  if (view.TopDown) {
    many ? FillShaded<true, AntiAliasSamples>(t, *target.Shades, picture)
         : FillShaded<true, 1>(t, *target.Shades, picture);
  } else {
    many ? FillShaded<false, AntiAliasSamples>(t, *target.Shades, picture)
         : FillShaded<false, 1>(t, *target.Shades, picture);
  }
}

uint8_t OutsidePlanes(const View& view, const CameraPoint& point) {
  uint8_t outside = 0;
  for (int plane = 0; plane < PlaneCount; ++plane) {
    if (!(PlaneSide(view, point, plane) >= 0)) outside = static_cast<uint8_t>(outside | 1u << plane);
  }
  return outside;
}

void DrawClipped(const View& view, const ShadedCorner (&corners)[3], const Target& target) {
  ShadedCorner polygon[MostClippedCorners];
  ShadedCorner cut[MostClippedCorners];
  int count = 3;
  for (int i = 0; i < 3; ++i) polygon[i] = corners[i];
  for (int plane = 0; plane < PlaneCount && count > 0; ++plane) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      const ShadedCorner& from = polygon[i];
      const ShadedCorner& to = polygon[(i + 1) % count];
      const double sFrom = PlaneSide(view, from.At, plane);
      const double sTo = PlaneSide(view, to.At, plane);
      // Each plane adds at most one corner to a convex polygon.
      if (sFrom >= 0) cut[kept++] = from;
      if ((sFrom >= 0) != (sTo >= 0) && kept < MostClippedCorners) {
        cut[kept++] = Between(from, to, sFrom / (sFrom - sTo));
      }
    }
    count = kept;
    std::copy(cut, cut + count, polygon);
  }
  if (count < 3) return;
  const Projected first = Project(view, polygon[0]);
  Projected previous = Project(view, polygon[1]);
  for (int i = 2; i < count; ++i) {
    const Projected next = Project(view, polygon[i]);
    Fill(view, first, previous, next, target);
    previous = next;
  }
}

void DrawFaces(const View& view, const std::vector<ShadedCorner>& corners,
               const std::vector<std::array<uint32_t, 3>>& faces, const Target& target) {
  // Each corner is placed once, not once for each of its faces.
  std::vector<uint8_t> outside(corners.size());
  std::vector<Projected> placed(corners.size());
  for (size_t i = 0; i < corners.size(); ++i) {
    outside[i] = OutsidePlanes(view, corners[i].At);
    if (outside[i] == 0) placed[i] = Project(view, corners[i]);
  }
  for (const auto& face : faces) {
    const uint8_t a = outside[face[0]];
    const uint8_t b = outside[face[1]];
    const uint8_t c = outside[face[2]];
    if ((a & b & c) != 0) continue;
    if ((a | b | c) == 0) {
      Fill(view, placed[face[0]], placed[face[1]], placed[face[2]], target);
      continue;
    }
    const ShadedCorner triangle[3] = {corners[face[0]], corners[face[1]], corners[face[2]]};
    DrawClipped(view, triangle, target);
  }
}

}  // namespace

Picture BlankPicture(const View& view, const uint8_t (&background)[3]) {
  Picture picture;
  picture.Width = view.Width;
  picture.Height = view.Height;
  picture.Samples = view.Samples > 1 ? AntiAliasSamples : 1;
  const size_t samples =
      static_cast<size_t>(view.Width) * static_cast<size_t>(view.Height) * static_cast<size_t>(picture.Samples);
  picture.Rgb.resize(samples * 3);
  std::copy(background, background + 3, picture.Background);
  picture.Depth.assign(samples, std::numeric_limits<float>::infinity());
  // With several samples a pixel, ResolvePicture gives the uncovered ones
  // the background.
  if (samples == 0 || picture.Samples > 1) return picture;
  // One row by pixels, the others copied from it.
  const size_t row = static_cast<size_t>(view.Width) * 3;
  for (size_t i = 0; i < row; ++i) picture.Rgb[i] = background[i % 3];
  for (size_t start = row; start < picture.Rgb.size(); start += row) {
    std::copy(picture.Rgb.begin(), picture.Rgb.begin() + static_cast<long>(row),
              picture.Rgb.begin() + static_cast<long>(start));
  }
  return picture;
}

void ResolvePicture(Picture& picture) {
  const size_t pixels = static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height);
  picture.CoveredOf = picture.Samples;
  picture.Covered.assign(pixels, 0);
  constexpr float Uncovered = std::numeric_limits<float>::infinity();
  if (picture.Samples == 1) {
    for (size_t p = 0; p < pixels; ++p) picture.Covered[p] = picture.Depth[p] != Uncovered ? 1 : 0;
    return;
  }
  // In place: pixel p's samples lie at or after p's resolved place. Row
  // pointers, as the stores through uint8_t could alias everything else.
  constexpr size_t Count = AntiAliasSamples;
  static_assert(Count == 4, "the sums below add four samples");
  uint8_t* rgb = picture.Rgb.data();
  float* depths = picture.Depth.data();
  uint8_t* coveredAt = picture.Covered.data();
  const unsigned background[3] = {picture.Background[0], picture.Background[1], picture.Background[2]};
  for (size_t p = 0; p < pixels; ++p) {
    const uint8_t* from = rgb + p * Count * 3;
    const float* depth = depths + p * Count;
    unsigned sums[3] = {0, 0, 0};
    int covered = 0;
    float mean = Uncovered;
    if (depth[0] != Uncovered && depth[1] != Uncovered && depth[2] != Uncovered && depth[3] != Uncovered) {
      for (size_t i = 0; i < 3; ++i) sums[i] = static_cast<unsigned>(from[i]) + from[3 + i] + from[6 + i] + from[9 + i];
      covered = 4;
      mean = (depth[0] + depth[1] + depth[2] + depth[3]) / 4;
    } else {
      // Samples no face covers show the background.
      float sum = 0;
      sums[0] = sums[1] = sums[2] = 0;
      for (size_t s = 0; s < Count; ++s) {
        const bool in = depth[s] != Uncovered;
        for (size_t i = 0; i < 3; ++i) sums[i] += in ? from[3 * s + i] : background[i];
        covered += in ? 1 : 0;
        sum += in ? depth[s] : 0.0f;
      }
      if (covered > 0) mean = sum / static_cast<float>(covered);
    }
    rgb[p * 3] = static_cast<uint8_t>((sums[0] + Count / 2) / Count);
    rgb[p * 3 + 1] = static_cast<uint8_t>((sums[1] + Count / 2) / Count);
    rgb[p * 3 + 2] = static_cast<uint8_t>((sums[2] + Count / 2) / Count);
    depths[p] = mean;
    coveredAt[p] = static_cast<uint8_t>(covered);
  }
  picture.Rgb.resize(pixels * 3);
  picture.Depth.resize(pixels);
  picture.Samples = 1;
}

void DrawTriangle(const View& view, const ShadedCorner (&corners)[3], Picture& picture, const Shading& shading) {
  Target target;
  target.Colours = &picture;
  target.Shades = &shading;
  const uint8_t outside[3] = {OutsidePlanes(view, corners[0].At), OutsidePlanes(view, corners[1].At),
                              OutsidePlanes(view, corners[2].At)};
  if ((outside[0] & outside[1] & outside[2]) != 0) return;
  if ((outside[0] | outside[1] | outside[2]) == 0) {
    Fill(view, Project(view, corners[0]), Project(view, corners[1]), Project(view, corners[2]), target);
    return;
  }
  DrawClipped(view, corners, target);
}

void DrawMesh(const View& view, const std::vector<ShadedCorner>& corners,
              const std::vector<std::array<uint32_t, 3>>& faces, Picture& picture, const Shading& shading) {
  Target target;
  target.Colours = &picture;
  target.Shades = &shading;
  DrawFaces(view, corners, faces, target);
}

DepthLayers BlankLayers(const View& view) {
  DepthLayers layers;
  layers.Width = view.Width;
  layers.Height = view.Height;
  const size_t texels = static_cast<size_t>(view.Width) * static_cast<size_t>(view.Height);
  layers.Nearest.assign(texels, std::numeric_limits<float>::infinity());
  layers.Second.assign(texels, std::numeric_limits<float>::infinity());
  return layers;
}

void DrawMeshLayers(const View& view, const std::vector<ShadedCorner>& corners,
                    const std::vector<std::array<uint32_t, 3>>& faces, DepthLayers& layers) {
  Target target;
  target.Layers = &layers;
  DrawFaces(view, corners, faces, target);
}

double CoveredPixels(const Picture& picture) {
  if (picture.Covered.empty()) {
    size_t covered = 0;
    for (float depth : picture.Depth) covered += depth != std::numeric_limits<float>::infinity() ? 1 : 0;
    return static_cast<double>(covered) / picture.Samples;
  }
  size_t covered = 0;
  for (uint8_t count : picture.Covered) covered += count;
  return static_cast<double>(covered) / picture.CoveredOf;
}
