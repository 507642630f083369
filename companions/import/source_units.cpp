/*
 * Finds the factors that turn raw band values into metres of height and source pixels into metres
 * of ground. BandHeightUnits folds the band's scale, offset and unit name, then the user's factor
 * and offset, into one linear mapping. MeasureGround cuts the region into TerrainPoints steps a
 * side and measures one step, taking the first way that applies: the user's pixel size, the
 * lengths of a degree, the map projection, or the bare linear unit. Both need the source still
 * open, since they ask its band and dataset, but neither reads a pixel.
 */
#include "companions/import/source_units.h"

#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "companions/import/ground.h"
#include "companions/import/terrain_grid.h"

namespace {

struct NamedUnit {
  const char* Name;
  double Metres;
};

// Names stand in lower case because MetresOfUnit lowers the band's name before an exact
// comparison; an entry with a capital would never match. The US survey foot, 1200/3937 m, is about
// 0.3048006 m, so it keeps its own entries.
constexpr NamedUnit VerticalUnits[] = {
    {"m", 1.0},
    {"metre", 1.0},
    {"metres", 1.0},
    {"meter", 1.0},
    {"meters", 1.0},
    {"cm", 0.01},
    {"mm", 0.001},
    {"dm", 0.1},
    {"km", 1000.0},
    {"ft", 0.3048},
    {"foot", 0.3048},
    {"feet", 0.3048},
    {"international foot", 0.3048},
    {"us-ft", 1200.0 / 3937.0},
    {"ft-us", 1200.0 / 3937.0},
    {"us survey foot", 1200.0 / 3937.0},
    {"foot_us", 1200.0 / 3937.0},
};

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char beyond ASCII may be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The metres of one unit of a vertical unit name ("m", "ft", "US survey
// foot", ...); 0 when the name is not known.
double MetresOfUnit(const std::string& name) {
  const std::string key = Lower(name);
  for (const NamedUnit& unit : VerticalUnits) {
    if (key == unit.Name) return unit.Metres;
  }
  return 0.0;
}

}  // namespace

HeightUnits BandHeightUnits(const SourceRaster& source, double userScale, double userOffset) {
  HeightUnits units;
  int hasScale = FALSE, hasOffset = FALSE;
  double scale = GDALGetRasterScale(source.Band, &hasScale);
  double offset = GDALGetRasterOffset(source.Band, &hasOffset);
  // The flags tell a declared value from an absent one, so a band without them gets the neutral 1
  // and 0.
  if (!hasScale) scale = 1.0;
  if (!hasOffset) offset = 0.0;
  const char* unit = GDALGetRasterUnitType(source.Band);
  units.Unit = unit != nullptr ? unit : "";
  double metres = 1.0;
  if (!units.Unit.empty()) {
    metres = MetresOfUnit(units.Unit);
    // No table entry is 0, so 0 can only mean an unknown name. The factor then goes back to 1, or
    // every height would collapse to the offset.
    units.UnknownUnit = metres == 0.0;
    if (units.UnknownUnit) metres = 1.0;
  }
  units.Scale = scale * metres * userScale;
  // The user's offset is already in metres and is added last, untouched by any factor. With scale
  // 0.1, offset 100, unit "ft", userScale 1 and userOffset 5, Scale is 0.03048 and Offset is 30.48
  // + 5 = 35.48.
  units.Offset = offset * metres * userScale + userOffset;
  return units;
}

Problem MeasureGround(const SourceRaster& source, const PixelRegion& region,
                      const std::optional<std::array<double, 2>>& pixelSize, GroundSpacing& spacing) {
  const double steps = TerrainPoints;
  // An explicit pixel size is settled before the georeference is looked at, so it also serves
  // rasters that have none. A region 2580 pixels wide at 30 m a pixel gives 2580 * 30 / 258 = 300
  // m a step.
  if (pixelSize) {
    spacing.X = region.XSize * (*pixelSize)[0] / steps;
    spacing.Y = region.YSize * (*pixelSize)[1] / steps;
    spacing.System = "none (--spacing)";
    return {};
  }
  if (!source.Georeferenced) {
    return Problem{source.Path, "has no georeference: give the ground size of a pixel with --spacing METRES"};
  }
  OGRSpatialReferenceH system = GDALGetSpatialRef(source.Dataset);
  if (system == nullptr) {
    return Problem{source.Path, "has no coordinate system: give the ground size of a pixel with --spacing METRES"};
  }
  const char* systemName = OSRGetName(system);
  spacing.System = systemName != nullptr ? systemName : "unnamed";
  const auto& g = source.GeoTransform;
  // The signs only tell which way the raster runs, hence fabs; a north-up raster has a negative
  // g[5]. The terms g[2] and g[4] are not used, so this holds only for rasters that
  // RasterOrientation accepts.
  const double stepX = region.XSize * std::fabs(g[1]) / steps;
  const double stepY = region.YSize * std::fabs(g[5]) / steps;
  const double centreX = g[0] + g[1] * (region.XOffset + region.XSize / 2.0);
  const double centreY = g[3] + g[5] * (region.YOffset + region.YSize / 2.0);

  if (OSRIsGeographic(system)) {
    // OSRGetAngularUnits gives radians per unit, so this is the number of degrees in one unit: 1
    // for a system in degrees, 0.9 for one in gons.
    const double degrees = OSRGetAngularUnits(system, nullptr) * 180.0 / M_PI;
    const double latitude = centreY * degrees;
    spacing.X = stepX * degrees * ParallelDegreeMetres(latitude);
    spacing.Y = stepY * degrees * MeridianDegreeMetres(latitude);
    return {};
  }

  // A projected raster: a step either way at the centre, taken back to
  // latitude and longitude and measured on the ground. Without a way back
  // (a local system), the linear unit alone.
  const double linear = OSRGetLinearUnits(system, nullptr);
  // Set first as the fallback: the measured distances below replace both values only when all four
  // points transform.
  spacing.X = stepX * linear;
  spacing.Y = stepY * linear;
  if (!OSRIsProjected(system)) return {};
  OGRSpatialReferenceH geographic = OSRCloneGeogCS(system);
  OGRSpatialReferenceH projected = OSRClone(system);
  OGRCoordinateTransformationH transform = nullptr;
  if (geographic != nullptr && projected != nullptr) {
    // Without the traditional order a system may put latitude first, and x and y would be swapped.
    // The mapping is set on clones because the dataset owns the handle from GDALGetSpatialRef.
    OSRSetAxisMappingStrategy(geographic, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(projected, OAMS_TRADITIONAL_GIS_ORDER);
    transform = OCTNewCoordinateTransformation(projected, geographic);
  }
  if (transform != nullptr) {
    // Points 0 and 1 lie half a step either side of the centre along x, points 2 and 3 along y, so
    // each pair spans exactly one grid step. The transform overwrites them in place with longitude
    // and latitude.
    double x[4] = {centreX - stepX / 2, centreX + stepX / 2, centreX, centreX};
    double y[4] = {centreY, centreY, centreY - stepY / 2, centreY + stepY / 2};
    int ok[4] = {0, 0, 0, 0};
    if (OCTTransformEx(transform, 4, x, y, nullptr, ok) && ok[0] && ok[1] && ok[2] && ok[3]) {
      const double degrees = OSRGetAngularUnits(geographic, nullptr) * 180.0 / M_PI;
      spacing.X = GroundDistanceMetres(x[0] * degrees, y[0] * degrees, x[1] * degrees, y[1] * degrees);
      spacing.Y = GroundDistanceMetres(x[2] * degrees, y[2] * degrees, x[3] * degrees, y[3] * degrees);
    }
    OCTDestroyCoordinateTransformation(transform);
  }
  if (geographic != nullptr) OSRDestroySpatialReference(geographic);
  if (projected != nullptr) OSRDestroySpatialReference(projected);
  return {};
}
