#include "companions/export/print_solid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "companions/export/height_field.h"
#include "companions/scene_read/name_text.h"

namespace {

struct Extent {
  Vector3 Low = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                 std::numeric_limits<double>::max()};
  Vector3 High = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                  std::numeric_limits<double>::lowest()};
  bool Empty = true;
};

// The extent of the points that faces use: a stray point outside every face
// would shift the base and the scale otherwise.
Extent FacePointExtent(const Scene& scene) {
  Extent extent;
  for (const SceneMesh& mesh : scene.Meshes) {
    for (const auto& face : mesh.Faces) {
      for (uint32_t index : face) {
        for (size_t k = 0; k < 3; ++k) {
          extent.Low[k] = std::min(extent.Low[k], mesh.Points[index][k]);
          extent.High[k] = std::max(extent.High[k], mesh.Points[index][k]);
        }
        extent.Empty = false;
      }
    }
  }
  return extent;
}

struct Placement {
  double Scale = 1;
  double LowestZ = 0;
  double Exaggeration = 1;
};

PrintPoint Place(const Placement& placement, const Vector3& point) {
  const double z = placement.LowestZ + (point[2] - placement.LowestZ) * placement.Exaggeration;
  return {static_cast<float>(point[0] * placement.Scale), static_cast<float>(point[1] * placement.Scale),
          static_cast<float>(z * placement.Scale)};
}

// The largest magnitude an STL file's single-precision numbers hold.
constexpr double LargestCoordinate = std::numeric_limits<float>::max();

std::string Short(double value) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// A bound in four digits, rounded down so that the value shown still works.
std::string ShortAtMost(double bound) {
  if (!(bound > 0) || !std::isfinite(bound)) return Short(bound);
  const double unit = std::pow(10.0, std::floor(std::log10(bound)) - 3);
  return Short(std::floor(bound * (1 - 1e-12) / unit) * unit);
}

// The largest magnitude of any coordinate placed, worked out in double from
// the extent's corners (placing is linear in each axis); bottom is the
// solid's bottom in scene units, NAN for a surface.
double LargestPlaced(const Extent& extent, const Placement& placement, double bottom) {
  const double top = placement.LowestZ + (extent.High[2] - placement.LowestZ) * placement.Exaggeration;
  double largest = std::max({std::fabs(extent.Low[0]), std::fabs(extent.High[0]), std::fabs(extent.Low[1]),
                             std::fabs(extent.High[1]), std::fabs(extent.Low[2]), std::fabs(top)});
  if (!std::isnan(bottom)) largest = std::max(largest, std::fabs(bottom));
  return largest * placement.Scale;
}

// Why the placed model passes STL's number range, naming the option that
// takes it there and the values that keep it inside.
std::string BeyondTheRange(const Extent& extent, const Placement& placement, const PrintOptions& options,
                           double bottom) {
  const std::string beyond =
      " would take the model past the largest number an STL file holds (" + Short(LargestCoordinate) + "); ";
  Placement unscaled = placement;
  unscaled.Scale = 1;
  const double range = extent.High[2] - extent.Low[2];
  if (LargestPlaced(extent, unscaled, bottom) > LargestCoordinate) {
    if (options.Base > 0 && std::fabs(bottom) > LargestCoordinate) {
      return "--base " + Short(options.Base) + beyond + "use at most " + ShortAtMost(LargestCoordinate + extent.Low[2]);
    }
    // Heights grow with the factor, and so does a default base.
    double most = (LargestCoordinate - extent.Low[2]) / range;
    if (options.Solid && options.Base == 0) most = std::min(most, (LargestCoordinate + extent.Low[2]) / (0.05 * range));
    return "--vertical-exaggeration " + Short(options.VerticalExaggeration) + beyond + "use at most " +
           ShortAtMost(most);
  }
  const double longerSide = std::max(extent.High[0] - extent.Low[0], extent.High[1] - extent.Low[1]);
  if (options.ScaleMillimetres == 0) {
    return "the terrain's unit of " + Short(options.UnitScale) + " m" + beyond + "use --scale-mm, at most " +
           ShortAtMost(LargestCoordinate / LargestPlaced(extent, unscaled, bottom) * longerSide);
  }
  return "--scale-mm " + Short(options.ScaleMillimetres) + beyond + "use at most " +
         ShortAtMost(LargestCoordinate / LargestPlaced(extent, unscaled, bottom) * longerSide);
}

uint64_t EdgeKey(uint32_t from, uint32_t to) { return uint64_t{from} << 32 | to; }

// The mesh's top as placed, turned to face up, its walls down to bottomZ
// along every edge that only one triangle has, and its bottom: the top's own
// triangulation flattened and turned over, so the bottom meets the walls at
// exactly the top's boundary points. Only the grid's facing is used, so a
// height field that is not a grid closes the same way.
void CloseHeightField(const SceneMesh& mesh, const HeightFieldGrid& grid, const Placement& placement, float bottomZ,
                      std::vector<PrintTriangle>& out) {
  std::vector<PrintPoint> top(mesh.Points.size());
  std::vector<PrintPoint> bottom(mesh.Points.size());
  for (size_t i = 0; i < mesh.Points.size(); ++i) {
    top[i] = Place(placement, mesh.Points[i]);
    bottom[i] = {top[i][0], top[i][1], bottomZ};
  }
  std::vector<std::array<uint32_t, 3>> faces = mesh.Faces;
  if (grid.Facing < 0) {
    for (auto& face : faces) std::swap(face[1], face[2]);
  }
  std::unordered_set<uint64_t> edges;
  edges.reserve(faces.size() * 3);
  for (const auto& face : faces) {
    for (size_t k = 0; k < 3; ++k) edges.insert(EdgeKey(face[k], face[(k + 1) % 3]));
  }
  for (const auto& face : faces) out.push_back({top[face[0]], top[face[1]], top[face[2]]});
  for (const auto& face : faces) out.push_back({bottom[face[0]], bottom[face[2]], bottom[face[1]]});
  // An edge a -> b of a counter-clockwise top with no b -> a is on the
  // boundary, with the top on its left: the wall below it faces right, out.
  for (const auto& face : faces) {
    for (size_t k = 0; k < 3; ++k) {
      const uint32_t a = face[k];
      const uint32_t b = face[(k + 1) % 3];
      if (edges.count(EdgeKey(b, a)) != 0) continue;
      out.push_back({top[b], top[a], bottom[a]});
      out.push_back({top[b], bottom[a], bottom[b]});
    }
  }
}

}  // namespace

PrintMesh BuildPrintMesh(const Scene& scene, const PrintOptions& options, const std::vector<int>& heightFieldFacing) {
  PrintMesh result;
  const Extent extent = FacePointExtent(scene);
  if (extent.Empty) {
    result.Failure.Reason = "the scene has no triangles";
    return result;
  }
  Placement placement;
  placement.LowestZ = extent.Low[2];
  placement.Exaggeration = options.VerticalExaggeration;
  placement.Scale = options.UnitScale;
  const double longerSide = std::max(extent.High[0] - extent.Low[0], extent.High[1] - extent.Low[1]);
  if (options.ScaleMillimetres > 0) {
    if (!(longerSide > 0)) {
      result.Failure.Reason = "the scene has no horizontal extent to scale";
      return result;
    }
    placement.Scale = options.ScaleMillimetres / longerSide;
  }

  const double heightRange = (extent.High[2] - extent.Low[2]) * options.VerticalExaggeration;
  double base = options.Base;
  if (base == 0) base = heightRange > 0 ? 0.05 * heightRange : 0.05 * longerSide;
  const double bottom = options.Solid ? extent.Low[2] - base : NAN;
  if (!(LargestPlaced(extent, placement, bottom) <= LargestCoordinate)) {
    result.Failure.Reason = BeyondTheRange(extent, placement, options, bottom);
    return result;
  }

  if (!options.Solid) {
    for (const SceneMesh& mesh : scene.Meshes) {
      for (const auto& face : mesh.Faces) {
        result.Triangles.push_back({Place(placement, mesh.Points[face[0]]), Place(placement, mesh.Points[face[1]]),
                                    Place(placement, mesh.Points[face[2]])});
      }
    }
    return result;
  }

  std::vector<HeightFieldGrid> grids(scene.Meshes.size());
  for (size_t m = 0; m < scene.Meshes.size(); ++m) {
    const SceneMesh& mesh = scene.Meshes[m];
    if (mesh.Faces.empty()) continue;
    if (m < heightFieldFacing.size() && heightFieldFacing[m] != 0) {
      grids[m].Facing = heightFieldFacing[m];
      continue;
    }
    if (!FindHeightFieldGrid(mesh, grids[m])) {
      result.Failure.Reason =
          "mesh \"" + NameText(mesh.Name) +
          "\" is not a height field (a grid of points with one height each), so it cannot be closed "
          "into a solid";
      return result;
    }
  }
  const float bottomZ = static_cast<float>(bottom * placement.Scale);
  // Walls need a height: a base too thin to show in single precision would
  // leave degenerate triangles.
  const float lowestTop = static_cast<float>(extent.Low[2] * placement.Scale);
  if (!(bottomZ < lowestTop)) {
    result.Failure.Reason = "the base is too thin for the scene's size";
    return result;
  }
  for (size_t m = 0; m < scene.Meshes.size(); ++m) {
    if (!scene.Meshes[m].Faces.empty())
      CloseHeightField(scene.Meshes[m], grids[m], placement, bottomZ, result.Triangles);
  }
  return result;
}
