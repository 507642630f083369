#include "companions/preview/raster.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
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

// How far the side planes lie from the view's axis, across and up, at depth
// 1 (or on the map).
struct PlaneReach {
  double X = 0;
  double Y = 0;
};

PlaneReach ReachOf(const View& view) {
  return {(view.Width / 2.0 + GuardBand) / view.Focal, (view.Height / 2.0 + GuardBand) / view.Focal};
}

// Signed distance of a corner from clipping plane `plane`: not negative on
// the side that is drawn.
double PlaneSide(const View& view, const PlaneReach& reach, const CameraPoint& p, int plane) {
  const double reachX = reach.X;
  const double reachY = reach.Y;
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
// end), as std::llround does: the part truncated off is exact at these
// sizes.
int64_t Snap(double value) {
  const double largest = static_cast<double>(LargestSnapped);
  const double within = std::fmin(largest, std::fmax(-largest, value * SubpixelScale));
  auto whole = static_cast<int64_t>(within);
  const double part = within - static_cast<double>(whole);
  if (part >= 0.5) ++whole;
  if (part <= -0.5) --whole;
  return whole;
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
  // A half on top, so that truncating the interpolated colour rounds it.
  for (size_t i = 0; i < 3; ++i) {
    p.Colour[i] = std::clamp(corner.Colour[i], 0.0, 1.0) * 255 + 0.5;
    p.Shadowed[i] = std::clamp(corner.Shadowed[i], 0.0, 1.0) * 255 + 0.5;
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

// Project puts corner colours from 0 to 255 and a half on top;
// interpolation keeps a value inside that range but for rounding far below
// a half, so truncating rounds the colour to the nearest byte.
uint8_t ChannelByte(double value) { return static_cast<uint8_t>(value); }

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
// The farthest a sample lies from its pixel's centre, across or down.
constexpr int64_t SampleReach = 96;

// A triangle set up for filling (its colours' planes only when Colours,
// for a picture rather than depth layers): its corners wound one way, the box of
// pixels it may cover, its edge functions at the box's first pixel centre
// with their steps, and its planes.
struct Setup {
  // The corners, which outlive the filling.
  const Projected* A = nullptr;
  const Projected* B = nullptr;
  const Projected* C = nullptr;
  int64_t FirstColumn = 0, LastColumn = 0, FirstRow = 0, LastRow = 0;
  // The rows of the box whose samples lie within the triangle's height: the
  // only ones it can cover.
  int64_t FirstCoveredRow = 0, LastCoveredRow = 0;
  int64_t W[3] = {0, 0, 0};
  int64_t Column[3] = {0, 0, 0};
  int64_t Row[3] = {0, 0, 0};
  // How each edge function changes with one 1/256 of a pixel across and
  // down, for the samples.
  int64_t Dx[3] = {0, 0, 0};
  int64_t Dy[3] = {0, 0, 0};
  Interpolated Origin, Across, Down;
};

// False when the triangle has no area or its extent holds no sample of the
// box. reach: how far a pixel's samples lie from its centre, across and down, in
// 1/256 pixel.
template <bool Colours>
bool SetUp(const Projected& first, const Projected& second, const Projected& third, int width, int height,
           int64_t reach, Setup& t) {
  t.A = &first;
  t.B = &second;
  t.C = &third;
  assert(WithinSnapRange(first.X) && WithinSnapRange(first.Y) && WithinSnapRange(second.X) &&
         WithinSnapRange(second.Y) && WithinSnapRange(third.X) && WithinSnapRange(third.Y));
  int64_t area = Edge(first, second, third.X, third.Y);
  if (area == 0) return false;
  if (area < 0) {
    std::swap(t.B, t.C);
    area = -area;
  }
  const Projected& a = *t.A;
  const Projected& b = *t.B;
  const Projected& c = *t.C;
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
  // No sample of a column or row outside the triangle's extent can be
  // covered; the box itself, where the planes start, stays as it is.
  const auto firstWithin = [&](int64_t low) {
    return (low - HalfPixel - reach + (int64_t{1} << SubpixelBits) - 1) >> SubpixelBits;
  };
  const auto lastWithin = [&](int64_t high) { return (high - HalfPixel + reach) >> SubpixelBits; };
  if (std::max(t.FirstColumn, firstWithin(lowX)) > std::min(t.LastColumn, lastWithin(highX))) return false;
  t.FirstCoveredRow = std::max(t.FirstRow, firstWithin(lowY));
  t.LastCoveredRow = std::min(t.LastRow, lastWithin(highY));
  if (t.FirstCoveredRow > t.LastCoveredRow) return false;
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
inline bool SampleSpan(const Setup& t, int64_t row, int64_t dx, int64_t dy, int64_t& low, int64_t& high) {
  low = t.FirstColumn;
  high = t.LastColumn;
  for (int e = 0; e < 3; ++e) {
    const int64_t w = t.W[e] + row * t.Row[e] + t.Dx[e] * dx + t.Dy[e] * dy;
    if (!NarrowSpan(w, t.Column[e], t.FirstColumn, low, high)) return false;
  }
  return low <= high;
}

// One sample a pixel, at its centre.
template <bool TopDown, bool Shadowed>
void FillCentres(const Setup& t, const Shading& shading, Picture& picture) {
  const auto width = static_cast<size_t>(picture.Width);
  const Interpolated& step = t.Across;
  for (int64_t row = t.FirstCoveredRow; row <= t.LastCoveredRow; ++row) {
    int64_t low = 0;
    int64_t high = 0;
    if (!SampleSpan(t, row - t.FirstRow, 0, 0, low, high)) continue;
    // The planes at the span's first pixel, evaluated afresh for every row,
    // then stepped; plain locals and row pointers, as the stores through
    // uint8_t could otherwise alias every value the loop reads.
    const Interpolated first = Along(t.Origin, t.Across, t.Down, static_cast<double>(low - t.FirstColumn),
                                     static_cast<double>(row - t.FirstRow));
    double weight = first.Weight;
    double depthOnMap = first.Depth;
    double lit[3] = {first.Colour[0], first.Colour[1], first.Colour[2]};
    double dark[3] = {first.Shadowed[0], first.Shadowed[1], first.Shadowed[2]};
    const size_t at = static_cast<size_t>(row) * width + static_cast<size_t>(low);
    float* depthAt = picture.Depth.data() + at;
    uint8_t* rgb = picture.Rgb.data() + at * 3;
    for (int64_t column = low; column <= high; ++column, ++depthAt, rgb += 3) {
      const auto depth = static_cast<float>(TopDown ? depthOnMap : 1 / weight);
      if (depth < *depthAt) {
        const double inverseWeight = 1 / weight;
        double colour[3] = {lit[0] * inverseWeight, lit[1] * inverseWeight, lit[2] * inverseWeight};
        if constexpr (Shadowed) {
          const double shadowed[3] = {dark[0] * inverseWeight, dark[1] * inverseWeight, dark[2] * inverseWeight};
          // Where the shadowing lights add nothing (the face turned from
          // them) the shadow maps cannot change the colour.
          if (shadowed[0] != colour[0] || shadowed[1] != colour[1] || shadowed[2] != colour[2]) {
            const double reaching =
                UnblockedShare(*shading.Probes, static_cast<double>(column) + 0.5, static_cast<double>(row) + 0.5,
                               TopDown ? depthOnMap : inverseWeight);
            if (reaching < 1) {
              for (size_t i = 0; i < 3; ++i) colour[i] = shadowed[i] + (colour[i] - shadowed[i]) * reaching;
            }
          }
        }
        *depthAt = depth;
        for (size_t i = 0; i < 3; ++i) rgb[i] = ChannelByte(colour[i]);
      }
      weight += step.Weight;
      if constexpr (TopDown) depthOnMap += step.Depth;
      for (size_t i = 0; i < 3; ++i) lit[i] += step.Colour[i];
      if constexpr (Shadowed) {
        for (size_t i = 0; i < 3; ++i) dark[i] += step.Shadowed[i];
      }
    }
  }
}

// Four samples a pixel, two lanes of SSE2 at a time, with the operations of
// one lane at a time in the same order, so the same bits. The colours in
// pairs of lanes: lit red and green, lit blue and a zero, and the shadowed
// colour likewise.
struct ColourLanes {
  __m128d LitRedGreen;
  __m128d LitBlue;
  __m128d DarkRedGreen;
  __m128d DarkBlue;
  // The sum of weights and the depth.
  __m128d WeightDepth;
};

ColourLanes LanesOf(const Interpolated& v) {
  return {_mm_set_pd(v.Colour[1], v.Colour[0]), _mm_set_pd(0, v.Colour[2]), _mm_set_pd(v.Shadowed[1], v.Shadowed[0]),
          _mm_set_pd(0, v.Shadowed[2]), _mm_set_pd(v.Depth, v.Weight)};
}

// Rounds red, green and blue (each 0 to 255 and a half on top, see
// ChannelByte) to bytes, red in the low byte of the word, then green and
// blue.
inline uint32_t ColourWord(__m128d redGreen, __m128d blue) {
  const __m128i channels = _mm_unpacklo_epi64(_mm_cvttpd_epi32(redGreen), _mm_cvttpd_epi32(blue));
  const __m128i shorts = _mm_packs_epi32(channels, channels);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(shorts, shorts)));
}

// The colour of a pixel shaded where the sum of weights is weight and the
// weighted colours are colours; depth is the point's depth along the view,
// (x, y) its place in the picture. TopDown: depthOnMap is the depth; else
// the depth is 1 / weight.
template <bool TopDown, bool Shadowed>
inline uint32_t ShadedWord(const Shading& shading, double faceShare, double weight, const ColourLanes& colours,
                           double depthOnMap, double x, double y) {
  const double inverseWeight = 1 / weight;
  const __m128d inverse = _mm_set1_pd(inverseWeight);
  __m128d redGreen = _mm_mul_pd(colours.LitRedGreen, inverse);
  __m128d blue = _mm_mul_pd(colours.LitBlue, inverse);
  if constexpr (Shadowed) {
    const __m128d darkRedGreen = _mm_mul_pd(colours.DarkRedGreen, inverse);
    const __m128d darkBlue = _mm_mul_pd(colours.DarkBlue, inverse);
    // Where the shadowing lights add nothing (the face turned from them)
    // the shadow maps cannot change the colour.
    const int differ =
        _mm_movemask_pd(_mm_cmpneq_pd(redGreen, darkRedGreen)) | (_mm_movemask_pd(_mm_cmpneq_pd(blue, darkBlue)) & 1);
    if (differ != 0) {
      const double reaching =
          faceShare >= 0 ? faceShare : UnblockedShare(*shading.Probes, x, y, TopDown ? depthOnMap : inverseWeight);
      if (reaching < 1) {
        const __m128d share = _mm_set1_pd(reaching);
        redGreen = _mm_add_pd(darkRedGreen, _mm_mul_pd(_mm_sub_pd(redGreen, darkRedGreen), share));
        blue = _mm_add_pd(darkBlue, _mm_mul_pd(_mm_sub_pd(blue, darkBlue), share));
      }
    }
  }
  return ColourWord(redGreen, blue);
}

// How the planes of a face change from a pixel's centre to one of its
// samples, in pixels across and down.
struct SampleShift {
  ColourLanes Colours;
  double Weight;
  double Depth;
  double Across;
  double Down;
};

// For each set of four samples, the mask that keeps the new value in the
// samples whose bit is set.
struct SampleMasks {
  uint32_t Lanes[16][AntiAliasSamples];
};

constexpr SampleMasks MakeSampleMasks() {
  SampleMasks masks = {};
  for (unsigned set = 0; set < 16; ++set) {
    for (unsigned s = 0; s < AntiAliasSamples; ++s) masks.Lanes[set][s] = (set & 1u << s) != 0 ? ~0u : 0u;
  }
  return masks;
}

constexpr SampleMasks Masks = MakeSampleMasks();

// Whether a face's sample spans can be found in doubles with the same
// columns as in integers: every edge function over its box exact in a
// double, and each column step small enough that a quotient of the box's
// columns falls on the right side of every whole column (see SpanLanes).
bool SpansFitInDoubles(const Setup& t) {
  constexpr int64_t ExactInDouble = int64_t{1} << 52;
  constexpr int64_t LargestStep = int64_t{1} << 35;
  constexpr int64_t WidestBox = int64_t{1} << 14;
  const int64_t columns = t.LastColumn - t.FirstColumn + 1;
  // A row beyond the last, as the edges are stepped past it.
  const int64_t rows = t.LastRow - t.FirstRow + 2;
  if (columns >= WidestBox) return false;
  for (int e = 0; e < 3; ++e) {
    if (std::abs(t.Column[e]) > LargestStep || std::abs(t.Row[e]) > LargestStep) return false;
    const int64_t reach = std::abs(t.W[e]) + std::abs(t.Column[e]) * columns + std::abs(t.Row[e]) * rows +
                          (std::abs(t.Dx[e]) + std::abs(t.Dy[e])) * SampleReach;
    if (reach >= ExactInDouble) return false;
  }
  return true;
}

// The spans of four samples' rows, as SpanLanes finds them: for each edge,
// its functions at the samples of the row (two lanes each, stepped from row
// to row) and its column step's size; edges whose function rises to the
// right bound the spans' first columns, those falling bound their last.
struct SampleSpans {
  __m128d Edges[3][2] = {};
  __m128d RowSteps[3] = {};
  __m128d Steps[3] = {};
  // 0 where the edge bounds that end of the span, else an infinity that
  // takes it out of the bound.
  __m128d FirstOffset[3] = {};
  __m128d LastOffset[3] = {};
  bool Level[3] = {false, false, false};
  bool AnyLevel = false;
  // The box's last column, counted from its first.
  double LastInBox = 0;
};

SampleSpans SpansOf(const Setup& t, const int64_t (&sampleW)[3][AntiAliasSamples]) {
  SampleSpans spans;
  const double infinity = std::numeric_limits<double>::infinity();
  spans.LastInBox = static_cast<double>(t.LastColumn - t.FirstColumn);
  for (int e = 0; e < 3; ++e) {
    // At the first row that can be covered; SpansFitInDoubles bounds each
    // of these within a double's exact integers.
    const int64_t w = t.W[e] + (t.FirstCoveredRow - t.FirstRow) * t.Row[e];
    spans.Edges[e][0] = _mm_set_pd(static_cast<double>(w + sampleW[e][1]), static_cast<double>(w + sampleW[e][0]));
    spans.Edges[e][1] = _mm_set_pd(static_cast<double>(w + sampleW[e][3]), static_cast<double>(w + sampleW[e][2]));
    spans.RowSteps[e] = _mm_set1_pd(static_cast<double>(t.Row[e]));
    const int64_t step = t.Column[e];
    spans.Level[e] = step == 0;
    spans.AnyLevel = spans.AnyLevel || step == 0;
    spans.Steps[e] = _mm_set1_pd(step == 0 ? 1.0 : static_cast<double>(std::abs(step)));
    spans.FirstOffset[e] = _mm_set1_pd(step > 0 ? 0.0 : -infinity);
    spans.LastOffset[e] = _mm_set1_pd(step < 0 ? 0.0 : infinity);
  }
  return spans;
}

// The first and last column of the box where each of the row's four samples
// is covered, counted from the box's first (first beyond last where none
// is), two lanes each, then steps the edges to the next row. An edge
// function w with column step c covers column k when w + k c >= 0: from
// ceil(-w / c) = -floor(w / c) on when c rises, up to floor(w / -c) when it
// falls. The quotient w / |c| is rounded, but an inexact one is at least
// 1 / |c| from every whole number, far more than its rounding and that of
// the sum that floors it within the box. A quotient beyond the box's last
// column is cut to one past it; one far below its first truncates to below
// it (or to the lowest int), and either end leaves the sample out as it
// should.
inline void SpanLanes(SampleSpans& spans, __m128d (&first)[2], __m128d (&last)[2]) {
  const __m128d lastInBox = _mm_set1_pd(spans.LastInBox);
  const __m128d beyond = _mm_set1_pd(spans.LastInBox + 1);
  // Added before truncating, so that what is truncated within the box is
  // positive.
  const __m128d lift = _mm_set1_pd(spans.LastInBox + 2);
  for (int half = 0; half < 2; ++half) {
    __m128d low = _mm_setzero_pd();
    __m128d high = lastInBox;
    for (int e = 0; e < 3; ++e) {
      const __m128d w = spans.Edges[e][half];
      const __m128d quotient = _mm_min_pd(beyond, _mm_div_pd(w, spans.Steps[e]));
      const __m128d floor = _mm_sub_pd(_mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_add_pd(quotient, lift))), lift);
      low = _mm_max_pd(low, _mm_sub_pd(spans.FirstOffset[e], floor));
      high = _mm_min_pd(high, _mm_add_pd(spans.LastOffset[e], floor));
      if (spans.AnyLevel && spans.Level[e]) {
        // A level edge covers the whole row or none of it.
        const __m128d below = _mm_cmplt_pd(w, _mm_setzero_pd());
        low = _mm_or_pd(_mm_and_pd(below, beyond), _mm_andnot_pd(below, low));
      }
      spans.Edges[e][half] = _mm_add_pd(w, spans.RowSteps[e]);
    }
    first[half] = low;
    last[half] = high;
  }
}

// What FillSamples needs of a face at every pixel: each edge function's
// change, and the planes', from a pixel's centre to each of its samples,
// and the face's planes in lanes.
struct SampleFrame {
  int64_t W[3][AntiAliasSamples];
  // Each sample's change of what gives its depth (the depth on a map, else
  // the sum of weights), two lanes each.
  __m128d TowardsFirst;
  __m128d TowardsLast;
  ColourLanes Origins;
  ColourLanes Steps;
  ColourLanes Downs;
  SampleShift Shifts[AntiAliasSamples];
};

template <bool TopDown>
[[gnu::always_inline]] inline SampleFrame FrameOf(const Setup& t) {
  constexpr int Samples = AntiAliasSamples;
  SampleFrame frame;
  double sampleWeight[Samples];
  double sampleDepth[Samples];
  for (int s = 0; s < Samples; ++s) {
    const int64_t dx = SampleOffsets[s][0];
    const int64_t dy = SampleOffsets[s][1];
    for (int e = 0; e < 3; ++e) frame.W[e][s] = t.Dx[e] * dx + t.Dy[e] * dy;
    const double across = static_cast<double>(dx) / SubpixelScale;
    const double down = static_cast<double>(dy) / SubpixelScale;
    sampleWeight[s] = across * t.Across.Weight + down * t.Down.Weight;
    sampleDepth[s] = across * t.Across.Depth + down * t.Down.Depth;
  }
  const double* const towards = TopDown ? sampleDepth : sampleWeight;
  frame.TowardsFirst = _mm_set_pd(towards[1], towards[0]);
  frame.TowardsLast = _mm_set_pd(towards[3], towards[2]);
  frame.Origins = LanesOf(t.Origin);
  frame.Steps = LanesOf(t.Across);
  frame.Downs = LanesOf(t.Down);
  // How the planes change from a pixel's centre to each sample, where a
  // pixel the face covers in part is shaded.
  for (int s = 0; s < Samples; ++s) {
    SampleShift& shift = frame.Shifts[s];
    shift.Across = static_cast<double>(SampleOffsets[s][0]) / SubpixelScale;
    shift.Down = static_cast<double>(SampleOffsets[s][1]) / SubpixelScale;
    const __m128d across = _mm_set1_pd(shift.Across);
    const __m128d down = _mm_set1_pd(shift.Down);
    const auto shiftOf = [&](__m128d byColumn, __m128d byRow) {
      return _mm_add_pd(_mm_mul_pd(across, byColumn), _mm_mul_pd(down, byRow));
    };
    shift.Colours.LitRedGreen = shiftOf(frame.Steps.LitRedGreen, frame.Downs.LitRedGreen);
    shift.Colours.LitBlue = shiftOf(frame.Steps.LitBlue, frame.Downs.LitBlue);
    shift.Colours.DarkRedGreen = shiftOf(frame.Steps.DarkRedGreen, frame.Downs.DarkRedGreen);
    shift.Colours.DarkBlue = shiftOf(frame.Steps.DarkBlue, frame.Downs.DarkBlue);
    shift.Colours.WeightDepth = _mm_setzero_pd();
    shift.Weight = sampleWeight[s];
    shift.Depth = sampleDepth[s];
  }
  return frame;
}

// Where a row's samples are covered: the columns where any is (Low to
// High), where every one is and so the centre too (AllLow to AllHigh), and
// each sample's first and last covered column, first beyond last where none
// is.
struct RowCover {
  int64_t Low;
  int64_t High;
  int64_t AllLow;
  int64_t AllHigh;
  __m128i LowLanes;
  __m128i HighLanes;
};

// The row's cover from the spans in doubles, stepping them to the next row.
[[gnu::always_inline]] inline RowCover CoverInDoubles(const Setup& t, SampleSpans& spans) {
  __m128d firsts[2];
  __m128d lasts[2];
  SpanLanes(spans, firsts, lasts);
  const __m128d none = _mm_set1_pd(spans.LastInBox + 1);
  const __m128d noneLast = _mm_set1_pd(-1);
  for (int half = 0; half < 2; ++half) {
    const __m128d empty = _mm_cmpgt_pd(firsts[half], lasts[half]);
    firsts[half] = _mm_or_pd(_mm_and_pd(empty, none), _mm_andnot_pd(empty, firsts[half]));
    lasts[half] = _mm_or_pd(_mm_and_pd(empty, noneLast), _mm_andnot_pd(empty, lasts[half]));
  }
  const auto lowest = [](__m128d pair) { return _mm_cvttsd_si64(_mm_min_sd(pair, _mm_unpackhi_pd(pair, pair))); };
  const auto highest = [](__m128d pair) { return _mm_cvttsd_si64(_mm_max_sd(pair, _mm_unpackhi_pd(pair, pair))); };
  RowCover cover;
  cover.Low = t.FirstColumn + lowest(_mm_min_pd(firsts[0], firsts[1]));
  cover.High = t.FirstColumn + highest(_mm_max_pd(lasts[0], lasts[1]));
  cover.AllLow = t.FirstColumn + highest(_mm_max_pd(firsts[0], firsts[1]));
  cover.AllHigh = t.FirstColumn + lowest(_mm_min_pd(lasts[0], lasts[1]));
  // Columns are below the picture's width, and so within int.
  const __m128i firstColumn = _mm_set1_epi32(static_cast<int>(t.FirstColumn));
  cover.LowLanes =
      _mm_add_epi32(_mm_unpacklo_epi64(_mm_cvttpd_epi32(firsts[0]), _mm_cvttpd_epi32(firsts[1])), firstColumn);
  cover.HighLanes =
      _mm_add_epi32(_mm_unpacklo_epi64(_mm_cvttpd_epi32(lasts[0]), _mm_cvttpd_epi32(lasts[1])), firstColumn);
  return cover;
}

// The row's cover in integers, for a face whose spans do not fit in
// doubles; rowsIn counts the row from the box's first.
inline RowCover CoverExact(const Setup& t, const int64_t (&sampleW)[3][AntiAliasSamples], int64_t rowsIn) {
  constexpr int Samples = AntiAliasSamples;
  RowCover cover = {t.LastColumn + 1, t.FirstColumn - 1, t.FirstColumn, t.LastColumn, {}, {}};
  const int64_t rowW[3] = {t.W[0] + rowsIn * t.Row[0], t.W[1] + rowsIn * t.Row[1], t.W[2] + rowsIn * t.Row[2]};
  int64_t lows[Samples];
  int64_t highs[Samples];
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
    cover.Low = std::min(cover.Low, lows[s]);
    cover.High = std::max(cover.High, highs[s]);
    cover.AllLow = std::max(cover.AllLow, lows[s]);
    cover.AllHigh = std::min(cover.AllHigh, highs[s]);
  }
  cover.LowLanes = _mm_set_epi32(static_cast<int>(lows[3]), static_cast<int>(lows[2]), static_cast<int>(lows[1]),
                                 static_cast<int>(lows[0]));
  cover.HighLanes = _mm_set_epi32(static_cast<int>(highs[3]), static_cast<int>(highs[2]), static_cast<int>(highs[1]),
                                  static_cast<int>(highs[0]));
  return cover;
}

// The planes at a pixel of a row, and where its samples are stored.
struct RowPlanes {
  double Weight;
  double DepthOnMap;
  ColourLanes V;
  float* DepthAt;
  uint32_t* ColourAt;
};

// The planes at the span's first pixel (column low), evaluated afresh for
// every row, then stepped: locals whose address no store reaches, and row
// pointers.
template <bool Shadowed>
[[gnu::always_inline]] inline RowPlanes PlanesAt(const Setup& t, const SampleFrame& frame, int64_t row, int64_t low,
                                                 Picture& picture) {
  // Lane by lane as Along gives them: origin + rows * down + columns *
  // across.
  const __m128d columnsIn = _mm_set1_pd(static_cast<double>(low - t.FirstColumn));
  const __m128d rowLanes = _mm_set1_pd(static_cast<double>(row - t.FirstRow));
  const auto along = [&](__m128d origin, __m128d down, __m128d across) {
    return _mm_add_pd(_mm_add_pd(origin, _mm_mul_pd(rowLanes, down)), _mm_mul_pd(columnsIn, across));
  };
  const ColourLanes& origins = frame.Origins;
  const ColourLanes& downs = frame.Downs;
  const ColourLanes& steps = frame.Steps;
  RowPlanes p;
  const __m128d weightAndDepth = along(origins.WeightDepth, downs.WeightDepth, steps.WeightDepth);
  p.Weight = _mm_cvtsd_f64(weightAndDepth);
  p.DepthOnMap = _mm_cvtsd_f64(_mm_unpackhi_pd(weightAndDepth, weightAndDepth));
  p.V.WeightDepth = _mm_setzero_pd();
  p.V.LitRedGreen = along(origins.LitRedGreen, downs.LitRedGreen, steps.LitRedGreen);
  p.V.LitBlue = along(origins.LitBlue, downs.LitBlue, steps.LitBlue);
  if constexpr (Shadowed) {
    p.V.DarkRedGreen = along(origins.DarkRedGreen, downs.DarkRedGreen, steps.DarkRedGreen);
    p.V.DarkBlue = along(origins.DarkBlue, downs.DarkBlue, steps.DarkBlue);
  } else {
    p.V.DarkRedGreen = p.V.DarkBlue = _mm_setzero_pd();
  }
  const size_t at =
      (static_cast<size_t>(row) * static_cast<size_t>(picture.Width) + static_cast<size_t>(low)) * AntiAliasSamples;
  p.DepthAt = picture.SampleDepths.data() + at;
  p.ColourAt = picture.SampleColours.data() + at;
  return p;
}

// The planes and the stores one pixel to the right.
template <bool TopDown, bool Shadowed>
[[gnu::always_inline]] inline void Advance(RowPlanes& p, const Interpolated& step, const ColourLanes& steps) {
  p.Weight += step.Weight;
  if constexpr (TopDown) p.DepthOnMap += step.Depth;
  p.V.LitRedGreen = _mm_add_pd(p.V.LitRedGreen, steps.LitRedGreen);
  p.V.LitBlue = _mm_add_pd(p.V.LitBlue, steps.LitBlue);
  if constexpr (Shadowed) {
    p.V.DarkRedGreen = _mm_add_pd(p.V.DarkRedGreen, steps.DarkRedGreen);
    p.V.DarkBlue = _mm_add_pd(p.V.DarkBlue, steps.DarkBlue);
  }
  p.DepthAt += AntiAliasSamples;
  p.ColourAt += AntiAliasSamples;
}

// The four samples' depths at this pixel, wherever the face covers them or
// not.
template <bool TopDown>
[[gnu::always_inline]] inline __m128 SampleDepths(const RowPlanes& p, const SampleFrame& frame) {
  const __m128d base = _mm_set1_pd(TopDown ? p.DepthOnMap : p.Weight);
  __m128d firstTwo = _mm_add_pd(base, frame.TowardsFirst);
  __m128d lastTwo = _mm_add_pd(base, frame.TowardsLast);
  if constexpr (!TopDown) {
    const __m128d one = _mm_set1_pd(1);
    firstTwo = _mm_div_pd(one, firstTwo);
    lastTwo = _mm_div_pd(one, lastTwo);
  }
  return _mm_movelh_ps(_mm_cvtpd_ps(firstTwo), _mm_cvtpd_ps(lastTwo));
}

// The new depths and colour into the samples of nearer.
[[gnu::always_inline]] inline void StoreNearer(unsigned nearer, __m128 newDepths, uint32_t word, const RowPlanes& p) {
  const __m128i colours = _mm_set1_epi32(static_cast<int>(word));
  if (nearer == 15) {
    _mm_storeu_ps(p.DepthAt, newDepths);
    std::memcpy(p.ColourAt, &colours, sizeof colours);
    return;
  }
  __m128i keep;
  std::memcpy(&keep, Masks.Lanes[nearer], sizeof keep);
  __m128i old;
  std::memcpy(&old, p.ColourAt, sizeof old);
  const __m128i mixed = _mm_or_si128(_mm_and_si128(keep, colours), _mm_andnot_si128(keep, old));
  std::memcpy(p.ColourAt, &mixed, sizeof mixed);
  const __m128 keepDepths = _mm_castsi128_ps(keep);
  _mm_storeu_ps(p.DepthAt,
                _mm_or_ps(_mm_and_ps(keepDepths, newDepths), _mm_andnot_ps(keepDepths, _mm_loadu_ps(p.DepthAt))));
}

// A pixel the face covers in part: the samples it covers, shaded at the
// first of them, which is inside the face. y is the row's centre.
template <bool TopDown, bool Shadowed>
[[gnu::always_inline]] inline void FillPartly(const Shading& shading, double faceShare, const SampleFrame& frame,
                                              const RowCover& cover, const RowPlanes& p, int64_t column, double y) {
  const __m128i here = _mm_set1_epi32(static_cast<int>(column));
  const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(cover.LowLanes, here), _mm_cmpgt_epi32(here, cover.HighLanes));
  const unsigned covered = ~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(outside))) & 15u;
  const __m128 newDepths = SampleDepths<TopDown>(p, frame);
  const unsigned nearer =
      static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(newDepths, _mm_loadu_ps(p.DepthAt)))) & covered;
  if (nearer == 0) return;
  const SampleShift& shift = frame.Shifts[std::countr_zero(covered)];
  ColourLanes there;
  there.WeightDepth = _mm_setzero_pd();
  there.LitRedGreen = _mm_add_pd(p.V.LitRedGreen, shift.Colours.LitRedGreen);
  there.LitBlue = _mm_add_pd(p.V.LitBlue, shift.Colours.LitBlue);
  if constexpr (Shadowed) {
    there.DarkRedGreen = _mm_add_pd(p.V.DarkRedGreen, shift.Colours.DarkRedGreen);
    there.DarkBlue = _mm_add_pd(p.V.DarkBlue, shift.Colours.DarkBlue);
  } else {
    there.DarkRedGreen = there.DarkBlue = _mm_setzero_pd();
  }
  const uint32_t word =
      ShadedWord<TopDown, Shadowed>(shading, faceShare, p.Weight + shift.Weight, there, p.DepthOnMap + shift.Depth,
                                    static_cast<double>(column) + 0.5 + shift.Across, y + shift.Down);
  StoreNearer(nearer, newDepths, word, p);
}

// One row's covered pixels: those covered in part at either end, those
// covered whole between them shaded at the centre.
template <bool TopDown, bool Shadowed>
[[gnu::always_inline]] inline void FillRow(const Setup& t, const Shading& shading, double faceShare,
                                           const SampleFrame& frame, const RowCover& cover, int64_t row,
                                           Picture& picture) {
  RowPlanes p = PlanesAt<Shadowed>(t, frame, row, cover.Low, picture);
  const double y = static_cast<double>(row) + 0.5;
  int64_t column = cover.Low;
  for (; column < cover.AllLow; ++column) {
    FillPartly<TopDown, Shadowed>(shading, faceShare, frame, cover, p, column, y);
    Advance<TopDown, Shadowed>(p, t.Across, frame.Steps);
  }
  for (; column <= cover.AllHigh; ++column) {
    const __m128 newDepths = SampleDepths<TopDown>(p, frame);
    const auto nearer = static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(newDepths, _mm_loadu_ps(p.DepthAt))));
    if (nearer != 0) {
      StoreNearer(nearer, newDepths,
                  ShadedWord<TopDown, Shadowed>(shading, faceShare, p.Weight, p.V, p.DepthOnMap,
                                                static_cast<double>(column) + 0.5, y),
                  p);
    }
    Advance<TopDown, Shadowed>(p, t.Across, frame.Steps);
  }
  for (; column <= cover.High; ++column) {
    FillPartly<TopDown, Shadowed>(shading, faceShare, frame, cover, p, column, y);
    Advance<TopDown, Shadowed>(p, t.Across, frame.Steps);
  }
}

// faceShare: the share of the mapped lights that reaches every point of the
// face, or -1 when each pixel looks it up.
template <bool TopDown, bool Shadowed>
void FillSamples(const Setup& t, const Shading& shading, double faceShare, Picture& picture) {
  static_assert(AntiAliasSamples == 4, "one SSE2 register holds a pixel's samples");
  const SampleFrame frame = FrameOf<TopDown>(t);
  const bool inDoubles = SpansFitInDoubles(t);
  SampleSpans spans;
  if (inDoubles) spans = SpansOf(t, frame.W);
  for (int64_t row = t.FirstCoveredRow; row <= t.LastCoveredRow; ++row) {
    RowCover cover = inDoubles ? CoverInDoubles(t, spans) : CoverExact(t, frame.W, row - t.FirstRow);
    if (cover.Low > cover.High) continue;
    if (cover.AllLow > cover.AllHigh) cover.AllLow = cover.High + 1;
    FillRow<TopDown, Shadowed>(t, shading, faceShare, frame, cover, row, picture);
  }
}

PicturePoint Placed(const Projected& corner) {
  return {static_cast<double>(corner.X) / SubpixelScale, static_cast<double>(corner.Y) / SubpixelScale, corner.Depth};
}

template <bool TopDown>
void FillShaded(const Setup& t, const Shading& shading, Picture& picture) {
  const bool shadowed = shading.Probes != nullptr && !shading.Probes->empty();
  if (picture.Samples > 1) {
    double share = 1;
    bool same = false;
    if (shadowed) {
      const PicturePoint corners[3] = {Placed(*t.A), Placed(*t.B), Placed(*t.C)};
      same = SameShareOverTriangle(*shading.Probes, corners, share);
    }
    if (!shadowed || (same && share == 1)) {
      FillSamples<TopDown, false>(t, shading, -1, picture);
    } else if (same && share == 0) {
      // No mapped light reaches the face: its shadowed colours are its
      // colours, the same bits as blending them by a share of 0.
      Setup dark = t;
      for (Interpolated* plane : {&dark.Origin, &dark.Across, &dark.Down}) {
        std::copy(std::begin(plane->Shadowed), std::end(plane->Shadowed), std::begin(plane->Colour));
      }
      FillSamples<TopDown, false>(dark, shading, -1, picture);
    } else {
      FillSamples<TopDown, true>(t, shading, same ? share : -1, picture);
    }
  } else {
    shadowed ? FillCentres<TopDown, true>(t, shading, picture) : FillCentres<TopDown, false>(t, shading, picture);
  }
}

// Keeps the two nearest depths at each texel centre.
template <bool TopDown>
void FillLayers(const Setup& t, DepthLayers& layers) {
  const auto width = static_cast<size_t>(layers.Width);
  for (int64_t row = t.FirstCoveredRow; row <= t.LastCoveredRow; ++row) {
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
      // Without branches: a nearer depth pushes the nearest to second,
      // else one nearer than second takes its place.
      const auto depth = static_cast<float>(TopDown ? depthOnMap : 1 / weight);
      const float first = *nearest;
      const float other = *second;
      *second = depth < first ? first : (depth < other ? depth : other);
      *nearest = depth < first ? depth : first;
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
  // Where each triangle is set up, one after another: made once, as it is
  // large.
  Setup* Work = nullptr;
};

void Fill(const View& view, const Projected& a, const Projected& b, const Projected& c, const Target& target) {
  Setup& t = *target.Work;
  if (target.Layers != nullptr) {
    if (!SetUp<false>(a, b, c, target.Layers->Width, target.Layers->Height, 0, t)) return;
    if (view.TopDown) {
      FillLayers<true>(t, *target.Layers);
    } else {
      FillLayers<false>(t, *target.Layers);
    }
    return;
  }
  Picture& picture = *target.Colours;
  if (!SetUp<true>(a, b, c, picture.Width, picture.Height, picture.Samples > 1 ? SampleReach : 0, t)) return;
  if (view.TopDown) {
    FillShaded<true>(t, *target.Shades, picture);
  } else {
    FillShaded<false>(t, *target.Shades, picture);
  }
}

uint8_t OutsidePlanes(const View& view, const PlaneReach& reach, const CameraPoint& point) {
  uint8_t outside = 0;
  for (int plane = 0; plane < PlaneCount; ++plane) {
    if (!(PlaneSide(view, reach, point, plane) >= 0)) outside = static_cast<uint8_t>(outside | 1u << plane);
  }
  return outside;
}

void DrawClipped(const View& view, const ShadedCorner (&corners)[3], const Target& target) {
  const PlaneReach reach = ReachOf(view);
  ShadedCorner polygon[MostClippedCorners];
  ShadedCorner cut[MostClippedCorners];
  int count = 3;
  for (int i = 0; i < 3; ++i) polygon[i] = corners[i];
  for (int plane = 0; plane < PlaneCount && count > 0; ++plane) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      const ShadedCorner& from = polygon[i];
      const ShadedCorner& to = polygon[(i + 1) % count];
      const double sFrom = PlaneSide(view, reach, from.At, plane);
      const double sTo = PlaneSide(view, reach, to.At, plane);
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
  const PlaneReach reach = ReachOf(view);
  // Each corner is placed once, not once for each of its faces.
  std::vector<uint8_t> outside(corners.size());
  std::vector<Projected> placed(corners.size());
  for (size_t i = 0; i < corners.size(); ++i) {
    outside[i] = OutsidePlanes(view, reach, corners[i].At);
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

// count words of four bytes from to, each set to value: thirty-two words a
// step, as the buffers are millions of words.
template <typename Word>
void FillWords(Word* to, size_t count, Word value) {
  static_assert(sizeof(Word) == 4 && std::is_trivially_copyable_v<Word>);
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const __m128i four = _mm_set1_epi32(static_cast<int>(bits));
  __m128i block[8] = {four, four, four, four, four, four, four, four};
  size_t i = 0;
  for (; i + 32 <= count; i += 32) std::memcpy(to + i, block, sizeof block);
  for (; i < count; ++i) to[i] = value;
}

}  // namespace

Picture BlankPicture(const View& view, const uint8_t (&background)[3]) {
  Picture picture;
  picture.Width = view.Width;
  picture.Height = view.Height;
  picture.Samples = view.Samples > 1 ? AntiAliasSamples : 1;
  std::copy(background, background + 3, picture.Background);
  const size_t pixels = static_cast<size_t>(view.Width) * static_cast<size_t>(view.Height);
  constexpr float Uncovered = std::numeric_limits<float>::infinity();
  if (picture.Samples > 1) {
    const size_t samples = pixels * static_cast<size_t>(picture.Samples);
    picture.SampleColours.resize(samples);
    FillWords(picture.SampleColours.data(), samples,
              uint32_t{background[0]} | uint32_t{background[1]} << 8 | uint32_t{background[2]} << 16);
    picture.SampleDepths.resize(samples);
    FillWords(picture.SampleDepths.data(), samples, Uncovered);
    return picture;
  }
  picture.Depth.resize(pixels);
  FillWords(picture.Depth.data(), pixels, Uncovered);
  if (pixels == 0) return picture;
  // One row by pixels, the others copied from it.
  picture.Rgb.resize(pixels * 3);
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
  picture.Covered.resize(pixels);
  constexpr float Uncovered = std::numeric_limits<float>::infinity();
  if (picture.Samples == 1) {
    for (size_t p = 0; p < pixels; ++p) picture.Covered[p] = picture.Depth[p] != Uncovered ? 1 : 0;
    return;
  }
  constexpr size_t Count = AntiAliasSamples;
  static_assert(Count == 4, "one SSE2 register holds a pixel's samples");
  picture.Rgb.resize(pixels * 3);
  picture.Depth = {};
  // Row pointers, as the stores through uint8_t could alias everything else.
  uint8_t* rgb = picture.Rgb.data();
  uint8_t* coveredAt = picture.Covered.data();
  const uint32_t* colours = picture.SampleColours.data();
  const float* depths = picture.SampleDepths.data();
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(Count / 2);
  const __m128 uncovered = _mm_set1_ps(Uncovered);
  // One pixel's colour: uncovered samples hold the background, so every
  // sample counts, the channels summed over the four and rounded to the
  // nearest byte; red in the low byte of the word.
  const auto colourOf = [&](const uint32_t* samplesAt) {
    __m128i samples;
    std::memcpy(&samples, samplesAt, sizeof samples);
    __m128i sums = _mm_add_epi16(_mm_unpacklo_epi8(samples, zero), _mm_unpackhi_epi8(samples, zero));
    sums = _mm_add_epi16(sums, _mm_srli_si128(sums, 8));
    sums = _mm_srli_epi16(_mm_add_epi16(sums, half), 2);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sums, sums)));
  };
  size_t p = 0;
  // How many of a pixel's samples a face covers.
  constexpr uint8_t SetBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  const auto coveredOf = [&](const float* samplesAt) -> uint32_t {
    return SetBits[static_cast<unsigned>(_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(samplesAt), uncovered)))];
  };
  // Two pixels' colours as colourOf gives them, each in four 16-bit lanes.
  const auto pairOf = [&](const uint32_t* samplesAt) {
    __m128i first;
    __m128i second;
    std::memcpy(&first, samplesAt, sizeof first);
    std::memcpy(&second, samplesAt + Count, sizeof second);
    const __m128i firstSums = _mm_add_epi16(_mm_unpacklo_epi8(first, zero), _mm_unpackhi_epi8(first, zero));
    const __m128i secondSums = _mm_add_epi16(_mm_unpacklo_epi8(second, zero), _mm_unpackhi_epi8(second, zero));
    const __m128i sums =
        _mm_add_epi16(_mm_unpacklo_epi64(firstSums, secondSums), _mm_unpackhi_epi64(firstSums, secondSums));
    return _mm_srli_epi16(_mm_add_epi16(sums, half), 2);
  };
  // Four pixels at a time.
  for (; p + 4 <= pixels; p += 4, colours += 4 * Count, depths += 4 * Count) {
    uint32_t words[4];
    const __m128i four = _mm_packus_epi16(pairOf(colours), pairOf(colours + 2 * Count));
    std::memcpy(words, &four, sizeof words);
    const uint32_t packed[3] = {(words[0] & 0xFFFFFFu) | words[1] << 24, (words[1] >> 8 & 0xFFFFu) | words[2] << 16,
                                (words[2] >> 16 & 0xFFu) | words[3] << 8};
    std::memcpy(rgb + p * 3, packed, sizeof packed);
    const auto countBytes = static_cast<uint32_t>(coveredOf(depths)) | coveredOf(depths + Count) << 8 |
                            coveredOf(depths + 2 * Count) << 16 | coveredOf(depths + 3 * Count) << 24;
    std::memcpy(coveredAt + p, &countBytes, sizeof countBytes);
  }
  for (; p < pixels; ++p, colours += Count, depths += Count) {
    const uint32_t word = colourOf(colours);
    rgb[p * 3] = static_cast<uint8_t>(word);
    rgb[p * 3 + 1] = static_cast<uint8_t>(word >> 8);
    rgb[p * 3 + 2] = static_cast<uint8_t>(word >> 16);
    coveredAt[p] = static_cast<uint8_t>(coveredOf(depths));
  }
  picture.SampleColours = {};
  picture.SampleDepths = {};
  picture.Samples = 1;
}

void DrawTriangle(const View& view, const ShadedCorner (&corners)[3], Picture& picture, const Shading& shading) {
  Setup work;
  Target target;
  target.Colours = &picture;
  target.Shades = &shading;
  target.Work = &work;
  const PlaneReach reach = ReachOf(view);
  const uint8_t outside[3] = {OutsidePlanes(view, reach, corners[0].At), OutsidePlanes(view, reach, corners[1].At),
                              OutsidePlanes(view, reach, corners[2].At)};
  if ((outside[0] & outside[1] & outside[2]) != 0) return;
  if ((outside[0] | outside[1] | outside[2]) == 0) {
    Fill(view, Project(view, corners[0]), Project(view, corners[1]), Project(view, corners[2]), target);
    return;
  }
  DrawClipped(view, corners, target);
}

void DrawMesh(const View& view, const std::vector<ShadedCorner>& corners,
              const std::vector<std::array<uint32_t, 3>>& faces, Picture& picture, const Shading& shading) {
  Setup work;
  Target target;
  target.Colours = &picture;
  target.Shades = &shading;
  target.Work = &work;
  DrawFaces(view, corners, faces, target);
}

DepthLayers BlankLayers(const View& view) {
  DepthLayers layers;
  layers.Width = view.Width;
  layers.Height = view.Height;
  const size_t texels = static_cast<size_t>(view.Width) * static_cast<size_t>(view.Height);
  layers.Nearest.resize(texels);
  FillWords(layers.Nearest.data(), texels, std::numeric_limits<float>::infinity());
  layers.Second.resize(texels);
  FillWords(layers.Second.data(), texels, std::numeric_limits<float>::infinity());
  return layers;
}

void DrawMeshLayers(const View& view, const std::vector<ShadedCorner>& corners,
                    const std::vector<std::array<uint32_t, 3>>& faces, DepthLayers& layers) {
  Setup work;
  Target target;
  target.Layers = &layers;
  target.Work = &work;
  DrawFaces(view, corners, faces, target);
}

double CoveredPixels(const Picture& picture) {
  if (picture.Covered.empty()) {
    const UnsetVector<float>& depths = picture.Samples > 1 ? picture.SampleDepths : picture.Depth;
    size_t covered = 0;
    for (float depth : depths) covered += depth != std::numeric_limits<float>::infinity() ? 1 : 0;
    return static_cast<double>(covered) / picture.Samples;
  }
  // Sixteen counts at a time, summed in 64-bit lanes.
  const uint8_t* counts = picture.Covered.data();
  const size_t pixels = picture.Covered.size();
  __m128i sums = _mm_setzero_si128();
  size_t p = 0;
  for (; p + 16 <= pixels; p += 16) {
    __m128i sixteen;
    std::memcpy(&sixteen, counts + p, sizeof sixteen);
    sums = _mm_add_epi64(sums, _mm_sad_epu8(sixteen, _mm_setzero_si128()));
  }
  uint64_t lanes[2];
  std::memcpy(lanes, &sums, sizeof lanes);
  uint64_t covered = lanes[0] + lanes[1];
  for (; p < pixels; ++p) covered += counts[p];
  return static_cast<double>(covered) / picture.CoveredOf;
}
