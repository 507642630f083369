#include "preview/raster.h"

#include <algorithm>
#include <array>
#include <cassert>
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
  for (size_t i = 0; i < 3; ++i) c.Colour[i] = a.Colour[i] + (b.Colour[i] - a.Colour[i]) * t;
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
  for (size_t i = 0; i < 3; ++i) p.Colour[i] = std::clamp(corner.Colour[i], 0.0, 1.0) * 255;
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
uint8_t ChannelByte(double value) { return static_cast<uint8_t>(value + 0.5); }

// What a pixel interpolates, each as a plane over the picture: the sum of
// weights, the weighted colour and the depth.
struct Interpolated {
  double Weight = 0;
  double Colour[3] = {0, 0, 0};
  double Depth = 0;
};

Interpolated Mix(const Projected& a, const Projected& b, const Projected& c, double la, double lb, double lc) {
  Interpolated v;
  const double qa = la * a.Weight;
  const double qb = lb * b.Weight;
  const double qc = lc * c.Weight;
  v.Weight = qa + qb + qc;
  for (size_t i = 0; i < 3; ++i) v.Colour[i] = qa * a.Colour[i] + qb * b.Colour[i] + qc * c.Colour[i];
  v.Depth = la * a.Depth + lb * b.Depth + lc * c.Depth;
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

template <bool TopDown>
void FillSpans(const Projected& a, const Projected& b, const Projected& c, Picture& picture);

void Fill(const View& view, const Projected& a, const Projected& b, const Projected& c, Picture& picture) {
  if (view.TopDown) {
    FillSpans<true>(a, b, c, picture);
  } else {
    FillSpans<false>(a, b, c, picture);
  }
}

template <bool TopDown>
void FillSpans(const Projected& first, const Projected& second, const Projected& third, Picture& picture) {
  Projected a = first;
  Projected b = second;
  Projected c = third;
  assert(WithinSnapRange(a.X) && WithinSnapRange(a.Y) && WithinSnapRange(b.X) && WithinSnapRange(b.Y) &&
         WithinSnapRange(c.X) && WithinSnapRange(c.Y));
  int64_t area = Edge(a, b, c.X, c.Y);
  if (area == 0) return;
  if (area < 0) {
    std::swap(b, c);
    area = -area;
  }
  const int64_t lowX = std::min({a.X, b.X, c.X});
  const int64_t highX = std::max({a.X, b.X, c.X});
  const int64_t lowY = std::min({a.Y, b.Y, c.Y});
  const int64_t highY = std::max({a.Y, b.Y, c.Y});
  const int64_t firstColumn = std::max<int64_t>(0, (lowX - HalfPixel) >> SubpixelBits);
  const int64_t lastColumn = std::min<int64_t>(picture.Width - 1, ((highX - HalfPixel) >> SubpixelBits) + 1);
  const int64_t firstRow = std::max<int64_t>(0, (lowY - HalfPixel) >> SubpixelBits);
  const int64_t lastRow = std::min<int64_t>(picture.Height - 1, ((highY - HalfPixel) >> SubpixelBits) + 1);
  if (firstColumn > lastColumn || firstRow > lastRow) return;

  const int64_t biasA = EdgeBias(b, c);
  const int64_t biasB = EdgeBias(c, a);
  const int64_t biasC = EdgeBias(a, b);
  // How each edge function changes from one column, and one row, to the next.
  const int64_t columnA = -(c.Y - b.Y) << SubpixelBits;
  const int64_t columnB = -(a.Y - c.Y) << SubpixelBits;
  const int64_t columnC = -(b.Y - a.Y) << SubpixelBits;
  const int64_t rowA = (c.X - b.X) << SubpixelBits;
  const int64_t rowB = (a.X - c.X) << SubpixelBits;
  const int64_t rowC = (b.X - a.X) << SubpixelBits;
  const double inverseArea = 1.0 / static_cast<double>(area);
  // Everything interpolated is a plane over the picture: its value at the
  // first pixel centre of the box and its change by column and by row.
  const int64_t startX = (firstColumn << SubpixelBits) + HalfPixel;
  const int64_t startY = (firstRow << SubpixelBits) + HalfPixel;
  int64_t wa = Edge(b, c, startX, startY);
  int64_t wb = Edge(c, a, startX, startY);
  int64_t wc = Edge(a, b, startX, startY);
  const Interpolated origin = Mix(a, b, c, static_cast<double>(wa) * inverseArea, static_cast<double>(wb) * inverseArea,
                                  static_cast<double>(wc) * inverseArea);
  const Interpolated across =
      Mix(a, b, c, static_cast<double>(columnA) * inverseArea, static_cast<double>(columnB) * inverseArea,
          static_cast<double>(columnC) * inverseArea);
  const Interpolated down = Mix(a, b, c, static_cast<double>(rowA) * inverseArea,
                                static_cast<double>(rowB) * inverseArea, static_cast<double>(rowC) * inverseArea);
  wa += biasA;
  wb += biasB;
  wc += biasC;
  const auto width = static_cast<size_t>(picture.Width);
  for (int64_t row = firstRow; row <= lastRow; ++row, wa += rowA, wb += rowB, wc += rowC) {
    int64_t low = firstColumn;
    int64_t high = lastColumn;
    if (!NarrowSpan(wa, columnA, firstColumn, low, high) || !NarrowSpan(wb, columnB, firstColumn, low, high) ||
        !NarrowSpan(wc, columnC, firstColumn, low, high) || low > high) {
      continue;
    }
    // The planes at the span's first pixel, evaluated afresh for every row;
    // plain locals and row pointers, as the stores through uint8_t could
    // otherwise alias every value the loop reads.
    const auto rows = static_cast<double>(row - firstRow);
    const auto columns = static_cast<double>(low - firstColumn);
    const double weightStep = across.Weight;
    const double depthStep = across.Depth;
    const double redStep = across.Colour[0];
    const double greenStep = across.Colour[1];
    const double blueStep = across.Colour[2];
    double weight = origin.Weight + rows * down.Weight + columns * weightStep;
    double depthOnMap = origin.Depth + rows * down.Depth + columns * depthStep;
    double red = origin.Colour[0] + rows * down.Colour[0] + columns * redStep;
    double green = origin.Colour[1] + rows * down.Colour[1] + columns * greenStep;
    double blue = origin.Colour[2] + rows * down.Colour[2] + columns * blueStep;
    const size_t rowStart = static_cast<size_t>(row) * width;
    float* depthAt = picture.Depth.data() + rowStart + static_cast<size_t>(low);
    uint8_t* rgb = picture.Rgb.data() + (rowStart + static_cast<size_t>(low)) * 3;
    for (int64_t column = low; column <= high; ++column, ++depthAt, rgb += 3) {
      const double inverseWeight = 1 / weight;
      const auto depth = static_cast<float>(TopDown ? depthOnMap : inverseWeight);
      if (depth < *depthAt) {
        *depthAt = depth;
        rgb[0] = ChannelByte(red * inverseWeight);
        rgb[1] = ChannelByte(green * inverseWeight);
        rgb[2] = ChannelByte(blue * inverseWeight);
      }
      weight += weightStep;
      if constexpr (TopDown) depthOnMap += depthStep;
      red += redStep;
      green += greenStep;
      blue += blueStep;
    }
  }
}

uint8_t OutsidePlanes(const View& view, const CameraPoint& point) {
  uint8_t outside = 0;
  for (int plane = 0; plane < PlaneCount; ++plane) {
    if (!(PlaneSide(view, point, plane) >= 0)) outside = static_cast<uint8_t>(outside | 1u << plane);
  }
  return outside;
}

void DrawClipped(const View& view, const ShadedCorner (&corners)[3], Picture& picture) {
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
    Fill(view, first, previous, next, picture);
    previous = next;
  }
}

}  // namespace

Picture BlankPicture(const View& view, const uint8_t (&background)[3]) {
  Picture picture;
  picture.Width = view.Width;
  picture.Height = view.Height;
  const size_t pixels = static_cast<size_t>(view.Width) * static_cast<size_t>(view.Height);
  picture.Rgb.resize(pixels * 3);
  if (pixels == 0) return picture;
  // One row by pixels, the others copied from it.
  const size_t row = static_cast<size_t>(view.Width) * 3;
  for (size_t i = 0; i < row; ++i) picture.Rgb[i] = background[i % 3];
  for (size_t start = row; start < picture.Rgb.size(); start += row) {
    std::copy(picture.Rgb.begin(), picture.Rgb.begin() + static_cast<long>(row),
              picture.Rgb.begin() + static_cast<long>(start));
  }
  picture.Depth.assign(pixels, std::numeric_limits<float>::infinity());
  return picture;
}

void DrawTriangle(const View& view, const ShadedCorner (&corners)[3], Picture& picture) {
  const uint8_t outside[3] = {OutsidePlanes(view, corners[0].At), OutsidePlanes(view, corners[1].At),
                              OutsidePlanes(view, corners[2].At)};
  if ((outside[0] & outside[1] & outside[2]) != 0) return;
  if ((outside[0] | outside[1] | outside[2]) == 0) {
    Fill(view, Project(view, corners[0]), Project(view, corners[1]), Project(view, corners[2]), picture);
    return;
  }
  DrawClipped(view, corners, picture);
}

void DrawMesh(const View& view, const std::vector<ShadedCorner>& corners,
              const std::vector<std::array<uint32_t, 3>>& faces, Picture& picture) {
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
      Fill(view, placed[face[0]], placed[face[1]], placed[face[2]], picture);
      continue;
    }
    const ShadedCorner triangle[3] = {corners[face[0]], corners[face[1]], corners[face[2]]};
    DrawClipped(view, triangle, picture);
  }
}

size_t CoveredPixels(const Picture& picture) {
  size_t covered = 0;
  for (float depth : picture.Depth) covered += depth != std::numeric_limits<float>::infinity() ? 1 : 0;
  return covered;
}
