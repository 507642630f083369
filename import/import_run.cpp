/*
 * Turns one band of a raster into a DEM file. RunImport first checks the paths and options, then
 * ImportTerrain builds the whole file in memory, and only a complete result is written. On the way
 * the heights go from the source's units to metres, then to the DEM's whole units, and the camera
 * and light are placed from the scaled terrain. Errors travel as strings, empty meaning success.
 * ImportTerrain does not repeat the option checks, so CheckOptions must have passed before it is
 * called.
 */
#include "import/import_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "dem/dem_writer.h"
#include "import/fill_nodata.h"
#include "import/missing_heights.h"
#include "import/header_text.h"
#include "import/resample.h"
#include "import/source_raster.h"
#include "import/source_units.h"
#include "import/terrain_grid.h"
#include "import/units.h"
#include "platform/plain_file.h"

namespace {

// Rows start right after the header: nothing lies between them.
constexpr uint32_t RowDataOffset = DemHeaderSize;
// A source above this many bytes of raster shows GDAL's progress.
constexpr double ProgressBytes = 100.0 * 1000 * 1000;
constexpr int32_t LongestLens = 10000;

// The format must take exactly one double. A result longer than 63 characters is cut, not overrun.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Metres(double value) { return BriefNumber(value) + " m"; }

bool Finite(double value) { return std::isfinite(value); }

// An absent text passes, because ImportTerrain then makes a name or comment of its own. The length
// limit itself is still allowed.
std::string CheckText(const std::optional<std::string>& text, const char* option, size_t longest) {
  if (!text) return {};
  if (!PrintableAscii(*text)) {
    return std::string(option) + " takes printable ASCII only (codes 32 to 126)";
  }
  if (text->size() > longest) {
    return std::string(option) + " takes at most " + std::to_string(longest) + " characters";
  }
  return {};
}

// A header field from a scene coordinate; false when it does not fit.
bool ToField(double value, int32_t& field) {
  // Halves round away from zero: 2147483647.4 still fits as 2147483647, while 2147483647.5 becomes
  // 2147483648 and is refused.
  const double rounded = std::round(value);
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well. The
  // test has to come before the cast, since converting a double outside the int32_t range is
  // undefined.
  if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max())) {
    return false;
  }
  field = static_cast<int32_t>(rounded);
  return true;
}

// The options that shape the heights, as given: "--height-scale 0.1", or ""
// when none is.
std::string HeightOptions(const ImportOptions& options, bool exaggeration) {
  std::vector<std::string> given;
  if (options.HeightScale != 1.0) given.push_back("--height-scale " + ShortNumber(options.HeightScale));
  if (options.HeightOffset != 0.0) given.push_back("--height-offset " + ShortNumber(options.HeightOffset));
  if (exaggeration && options.VerticalExaggeration != 1.0) {
    given.push_back("--vertical-exaggeration " + ShortNumber(options.VerticalExaggeration));
  }
  std::string text;
  // The text brings its own leading space so that callers can append it directly: a scale of 0.1
  // and an offset of 5 give " with --height-scale 0.1 and --height-offset 5".
  for (size_t i = 0; i < given.size(); ++i) text += (i == 0 ? " with " : " and ") + given[i];
  return text;
}

// What sets the ground size of a point: the option, or the source's pixels.
std::string PixelSizeOrigin(const ImportOptions& options, const std::string& path) {
  // Returns a subject with its verb, and the caller continues with " the points ...". Spacings of
  // 30 and 40 give "--spacing 30 40 puts".
  std::string text;
  if (options.Spacing.empty()) {
    text.append("the pixels of '").append(path).append("' put");
    return text;
  }
  text = "--spacing";
  for (double spacing : options.Spacing) text.append(" ").append(ShortNumber(spacing));
  text.append(" puts");
  return text;
}

// Closes the source on every way out of ImportTerrain. That includes a failed open, so
// CloseSourceRaster has to cope with a source that was never fully opened.
struct ImportState {
  SourceRaster Source;
  ~ImportState() { CloseSourceRaster(Source); }
};

}  // namespace

// Stops at the first problem and returns it as the finished message. It looks at the options alone
// and opens nothing.
std::string CheckOptions(const ImportOptions& options) {
  if (options.Band < 1) return "--band counts from 1";
  if (options.Window && options.Bounds) return "--window and --bounds exclude each other";
  if (!options.Resample.empty()) {
    GDALRIOResampleAlg method;
    if (!ResamplingByName(options.Resample, method)) {
      return "--resample takes nearest, bilinear, cubic, cubicspline, lanczos, average, rms, mode or gauss, not '" +
             options.Resample + "'";
    }
  }
  // A negative scale is accepted and turns the heights upside down; 0 would flatten every height
  // to the offset.
  if (!Finite(options.HeightScale) || options.HeightScale == 0.0) return "--height-scale must be finite and not 0";
  if (!Finite(options.HeightOffset)) return "--height-offset must be finite";
  // No value at all is valid too and means that the source's own pixels set the spacing.
  if (options.Spacing.size() > 2) return "--spacing takes one or two values";
  for (double spacing : options.Spacing) {
    if (!Finite(spacing) || spacing <= 0.0) return "--spacing must be above 0 metres";
  }
  if (options.MetresPerUnit && (!Finite(*options.MetresPerUnit) || *options.MetresPerUnit <= 0.0)) {
    return "--metres-per-unit must be above 0";
  }
  if (!Finite(options.VerticalExaggeration) || options.VerticalExaggeration <= 0.0) {
    return "--vertical-exaggeration must be above 0";
  }
  if (std::string error = CheckText(options.Name, "--name", LongestName); !error.empty()) return error;
  if (std::string error = CheckText(options.Comment, "--comment", LongestComment); !error.empty()) return error;
  if (!Finite(options.Camera.Azimuth)) return "--camera-azimuth must be finite";
  // The negated form also refuses NaN, which a plain "below -89 or above 89" test would let
  // through. The light's elevation is tested the same way.
  if (!(options.Camera.Elevation >= -89.0 && options.Camera.Elevation <= 89.0)) {
    return "--camera-elevation must lie from -89 to 89 degrees";
  }
  if (options.Camera.Lens < 1 || options.Camera.Lens > LongestLens) {
    return "--lens must lie from 1 to " + std::to_string(LongestLens) + " mm";
  }
  if (!Finite(options.LightAzimuth)) return "--light-azimuth must be finite";
  if (!(options.LightElevation >= 0.0 && options.LightElevation <= 90.0)) {
    return "--light-elevation must lie from 0 to 90 degrees";
  }
  return {};
}

// Report lines are added as the work proceeds, so a failure still leaves those gathered before it.
// The DEM bytes are set only at the very end.
std::string ImportTerrain(const ImportOptions& options, ImportResult& result) {
  auto& report = result.Report;
  ImportState state;
  SourceRaster& source = state.Source;
  if (std::string error = OpenSourceRaster(options.Source, options.Band, options.TrustSource, source); !error.empty())
    return error;
  report.push_back(source.Path + ": " + source.Format + ", " + std::to_string(source.Width) + " x " +
                   std::to_string(source.Height) + " pixels, band " + std::to_string(source.BandNumber) + " of " +
                   std::to_string(source.BandCount) + " (" + GDALGetDataTypeName(source.Type) + ")");

  Orientation orientation;
  if (std::string error = RasterOrientation(source, orientation); !error.empty()) return error;
  PixelRegion region = WholeRaster(source);
  std::string regionText = "whole raster";
  if (options.Window) {
    if (std::string error = RegionFromWindow(source, *options.Window, region); !error.empty()) return error;
    regionText = "window";
  } else if (options.Bounds) {
    if (std::string error = RegionFromBounds(source, *options.Bounds, region); !error.empty()) return error;
    regionText = "bounds";
  }

  std::optional<std::array<double, 2>> pixelSize;
  // One value serves both directions and two are X then Y: 30 alone gives 30 x 30, while 30 and 40
  // give 30 x 40.
  if (!options.Spacing.empty()) pixelSize = {options.Spacing.front(), options.Spacing.back()};
  GroundSpacing ground;
  if (std::string error = MeasureGround(source, region, pixelSize, ground); !error.empty()) return error;
  // Both spacings are later divided by the unit and compared with the DEM's limits, so zero,
  // infinite and NaN measurements must stop here.
  if (!(ground.X > 0.0 && ground.Y > 0.0 && Finite(ground.X) && Finite(ground.Y))) {
    return "cannot measure the ground of '" + source.Path + "'";
  }
  GDALRIOResampleAlg method = AutomaticResampling(region);
  // The result of the lookup can be ignored because CheckOptions has already accepted this name.
  if (!options.Resample.empty()) ResamplingByName(options.Resample, method);
  report.push_back("  coordinate system: " + ground.System);
  report.push_back("  region: " + regionText + ", pixels " + ShortNumber(region.XOffset) + " " +
                   ShortNumber(region.YOffset) + " " + ShortNumber(region.XSize) + " " + ShortNumber(region.YSize) +
                   ", " + ResamplingName(method) + " to 258 x 258");
  // Each point counts as a full cell, not as the end of a gap: 258 points 30 m apart are reported
  // as 7740 m, not 7710 m.
  report.push_back("  ground: " + Metres(ground.X * TerrainPoints) + " east-west x " +
                   Metres(ground.Y * TerrainPoints) + " north-south, " + Metres(ground.X) + " x " + Metres(ground.Y) +
                   " a point");

  // The cast comes first so that the whole product is computed in double; 50000 x 50000 pixels
  // would already overflow a 32-bit int. It measures the whole band, not the chosen region: 10000
  // x 10000 pixels of 2 bytes make 200 MB and pass the progress limit.
  const double rasterBytes = static_cast<double>(source.Width) * source.Height * GDALGetDataTypeSizeBytes(source.Type);
  TerrainGrid grid;
  if (std::string error =
          ReadTerrain(source, region, orientation, method, options.Progress && rasterBytes > ProgressBytes, grid);
      !error.empty()) {
    return error;
  }
  // Has to precede the filling, which needs at least one valid height to work from.
  if (ValidPoints(grid) == 0) return "'" + source.Path + "' has no valid height in the region";
  // Classified before any filling, while the grid still shows which points lack data.
  const std::vector<PointKind> kinds = ClassifyPoints(grid);
  long filled = 0, outside = 0;
  double apron = 0.0;
  // Fill mode gives every NoData point a height and leaves the outside count at 0. Otherwise only
  // the holes are filled, and points outside the data get a flat apron. The apron's height is in
  // the source's units, so the report converts it like any other height.
  if (options.Outside == OutsideData::Fill) {
    std::string fillError;
    filled = FillNoData(grid, fillError);
    if (!fillError.empty()) return fillError;
  } else {
    filled = FillHoles(grid, kinds);
    outside = CountKind(kinds, PointKind::Outside);
    if (outside > 0) apron = LayApron(grid, kinds);
  }

  const HeightUnits units = BandHeightUnits(source, options.HeightScale, options.HeightOffset);
  if (units.UnknownUnit) report.push_back("  vertical unit '" + units.Unit + "' is not known: taken as metres");
  std::vector<double> metres(TerrainCells);
  double lowest = INFINITY, highest = -INFINITY;
  for (int i = 0; i < TerrainCells; ++i) {
    // Tested on the raw height, so that an infinity already in the source is not blamed on the
    // scale or offset.
    if (std::isinf(grid.Heights[static_cast<size_t>(i)])) return "'" + source.Path + "' holds infinite heights";
    // The lowest and highest stay free of exaggeration for the report, while the stored metres
    // include it, offset and all. With scale 0.1, offset 5 and exaggeration 2, a raw 1000 counts
    // as 105 m in the range and is stored as 210 m.
    const double height = grid.Heights[static_cast<size_t>(i)] * units.Scale + units.Offset;
    lowest = std::min(lowest, height);
    highest = std::max(highest, height);
    metres[static_cast<size_t>(i)] = height * options.VerticalExaggeration;
  }
  // Exaggeration has not touched these two values, so the message names only the height scale and
  // offset options, or the source's own scale when neither was given.
  if (!Finite(lowest) || !Finite(highest)) {
    return "the heights of '" + source.Path + "' become infinite" +
           (HeightOptions(options, false).empty() ? " by its own scale and offset" : HeightOptions(options, false));
  }
  // Catches heights that overflow only once exaggerated. It also stops a NaN, which the min and
  // max above pass over without a trace.
  if (!std::all_of(metres.begin(), metres.end(), Finite)) {
    return "the heights of '" + source.Path + "' become infinite" + HeightOptions(options, true);
  }

  const double exaggeration = options.VerticalExaggeration;
  double unit = 0.0;
  // A unit given by the user is used as it is or refused, never adjusted: points 500 m apart at 2
  // m a unit would be 250 units, above the limit of 200. The heights' reach is not tested in this
  // branch; those that do not fit show up in the clamped count.
  if (options.MetresPerUnit) {
    unit = *options.MetresPerUnit;
    if (!SpacingFits(ground.X, unit) || !SpacingFits(ground.Y, unit)) {
      return "--metres-per-unit " + ShortNumber(unit) + " makes the spacings " + BriefNumber(ground.X / unit, true) +
             " x " + BriefNumber(ground.Y / unit, true) + " units; the DEM holds at most 200";
    }
    if (SpacingTooSmall(ground.X, unit) || SpacingTooSmall(ground.Y, unit)) {
      return "--metres-per-unit " + ShortNumber(unit) + " makes the spacings " + BriefNumber(ground.X / unit, true) +
             " x " + BriefNumber(ground.Y / unit, true) + " units; the DEM holds " + BriefNumber(SmallestSpacingUnits) +
             " to 200";
    }
  } else {
    // The exaggerated range is passed, since those are the heights the DEM has to hold.
    unit = ChooseMetresPerUnit(ground.X, ground.Y, std::min(lowest * exaggeration, highest * exaggeration),
                               std::max(lowest * exaggeration, highest * exaggeration));
    // The coarsest unit of the series, when even that leaves a spacing past
    // what the converter keeps.
    if (!SpacingFits(ground.X, unit) || !SpacingFits(ground.Y, unit)) {
      return PixelSizeOrigin(options, source.Path) + " the points " + Metres(ground.X) + " x " + Metres(ground.Y) +
             " apart: more than 200 units even at " + ShortNumber(unit) + " m a unit";
    }
    if (SpacingTooSmall(ground.X, unit) || SpacingTooSmall(ground.Y, unit)) {
      return PixelSizeOrigin(options, source.Path) + " the points " + Metres(ground.X) + " x " + Metres(ground.Y) +
             " apart: less than " + BriefNumber(SmallestSpacingUnits) + " units even at " + ShortNumber(unit) +
             " m a unit";
    }
    // The end farther from zero decides, as depths count as much as summits: -500 to 300 m with
    // exaggeration 2 reaches 1000 m. Unlike a unit given by the user, an automatic one that cannot
    // hold this reach is refused.
    const double reach = std::max(std::fabs(lowest * exaggeration), std::fabs(highest * exaggeration));
    if (!HeightFits(reach, unit)) {
      return "the heights of '" + source.Path + "' reach " + Metres(reach) + HeightOptions(options, true) +
             ": more than 32767 units even at " + ShortNumber(unit) + " m a unit";
    }
  }
  // From here on, the terrain is in whole DEM units; the metres are kept only for the report.
  const ScaledHeights scaled = ScaleHeights(metres, unit);

  TerrainBox box;
  box.SpacingX = static_cast<float>(ground.X / unit);
  box.SpacingY = static_cast<float>(ground.Y / unit);
  box.LowestHeight = *std::min_element(scaled.Units.begin(), scaled.Units.end());
  box.HighestHeight = *std::max_element(scaled.Units.begin(), scaled.Units.end());
  // Summed as double because 258 x 258 heights near 32767 add up to more than a 32-bit int holds.
  // Filled and apron points weigh in the mean like measured ones.
  double sum = 0.0;
  for (int16_t height : scaled.Units) sum += height;
  box.MeanHeight = sum / TerrainCells;

  report.push_back("  unit: 1 unit = " + ShortNumber(unit) + " m" +
                   (exaggeration != 1.0 ? ", heights x" + ShortNumber(exaggeration) : std::string()) + "; spacings " +
                   Format("%.4g", box.SpacingX) + " x " + Format("%.4g", box.SpacingY) + " units");
  report.push_back("  heights: " + Metres(lowest) + " to " + Metres(highest) + ", " + ShortNumber(box.LowestHeight) +
                   " to " + ShortNumber(box.HighestHeight) + " units");
  report.push_back("  NoData points filled: " + std::to_string(filled) + " of " + std::to_string(TerrainCells));
  if (outside > 0) {
    report.push_back("  outside the data: " + std::to_string(outside) + " points, a flat apron at " +
                     Metres(apron * units.Scale + units.Offset));
  }
  report.push_back("  heights clamped: " + std::to_string(scaled.Clamped));

  // A bearing a whole number of turns away is the same bearing, and its
  // radians stay finite.
  CameraRequest request = options.Camera;
  // fmod keeps the sign, so 725 becomes 5 and -450 becomes -90; the report shows the reduced
  // bearing.
  request.Azimuth = std::fmod(request.Azimuth, 360.0);
  const CameraPlacement camera = PlaceCamera(box, request);
  const LightAngles light = PlaceLight(box, std::fmod(options.LightAzimuth, 360.0), options.LightElevation);
  DemFields fields;
  // Only an absent option falls back to the path. A name given as an empty text is kept empty, and
  // the comment follows the same rule.
  fields.Name = options.Name ? *options.Name : NameFromPath(source.Path);
  fields.Comment = options.Comment ? *options.Comment : DefaultComment(source.Format, unit, exaggeration);
  fields.ColumnCount = TerrainPoints;
  fields.RowCount = TerrainPoints;
  fields.DataOffset = RowDataOffset;
  fields.SpacingX = static_cast<float>(box.SpacingX);
  fields.SpacingY = static_cast<float>(box.SpacingY);
  for (int i = 0; i < 3; ++i) {
    // A coordinate that does not fit its header field ends the import, since a clamped one would
    // move the camera or turn its view.
    if (!ToField(camera.Position[static_cast<size_t>(i)], fields.CameraPosition[static_cast<size_t>(i)]) ||
        !ToField(camera.Target[static_cast<size_t>(i)], fields.CameraTarget[static_cast<size_t>(i)])) {
      return "the camera lies beyond the DEM's range: choose a shorter --lens";
    }
  }
  fields.CameraBank = 0;
  fields.Lens = options.Camera.Lens;
  fields.LightAzimuth = light.Azimuth;
  fields.LightElevation = light.Elevation;
  // Worked back from the angles that go into the header, not from those requested, so the report
  // shows the light the DEM will really give.
  const Bearing seen = BearingFrom(TerrainCentre(box), ConverterLight(light));
  report.push_back("  camera: bearing " + ShortNumber(request.Azimuth) + ", elevation " +
                   ShortNumber(options.Camera.Elevation) + ", " + Format("%.0f", camera.Distance) +
                   " units from the centre, lens " + std::to_string(options.Camera.Lens));
  report.push_back("  light: bearing " + Format("%.1f", seen.Azimuth) + ", elevation " +
                   Format("%.1f", seen.Elevation) + " from the centre (header azimuth " +
                   std::to_string(light.Azimuth) + ", elevation " + std::to_string(light.Elevation) + ")");

  // The scaled heights lie in one flat array; PointIndex maps each row and column to its place
  // there.
  HeightRows rows(TerrainPoints, HeightRow(TerrainPoints));
  for (int row = 0; row < TerrainPoints; ++row) {
    for (int column = 0; column < TerrainPoints; ++column) {
      rows[static_cast<size_t>(row)][static_cast<size_t>(column)] =
          scaled.Units[static_cast<size_t>(PointIndex(row, column))];
    }
  }
  // An empty file is the builder's sign of failure, and DemFileProblem then gets the same fields
  // and rows to find the reason.
  result.Dem = BuildDemFile(fields, rows);
  if (result.Dem.empty()) return "cannot build the DEM: " + DemFileProblem(fields, rows);
  return {};
}

std::string RunImport(const ImportOptions& options, std::vector<std::string>& report) {
  // Comes before everything else, since writing the output would replace the source.
  if (SameFile(options.Source, options.Output)) {
    return "cannot write '" + options.Output + "': it is the source itself (the same file as '" + options.Source +
           "'); nothing is written";
  }
  if (std::string error = CheckOptions(options); !error.empty()) return error;
  // A missing folder is found before a long read, not after it.
  const size_t slash = options.Output.find_last_of('/');
  // The slash is kept so that a file in the root still has a folder: "/lux.dem" gives "/",
  // "out/lux.dem" gives "out/", and a bare "lux.dem" gives ".".
  const std::string folder = slash == std::string::npos ? "." : options.Output.substr(0, slash + 1);
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) return "cannot write '" + options.Output + "': " + std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return "cannot write '" + options.Output + "': " + std::strerror(ENOTDIR);
  ImportResult result;
  std::string error = ImportTerrain(options, result);
  // Copied before the error is looked at, so the caller can show how far a failed import came. The
  // earlier returns leave the caller's report untouched.
  report = result.Report;
  if (!error.empty()) return error;
  // Reached only with a finished DEM, so a failed import leaves an existing output file as it was.
  if (int code = WriteFileAtomically(options.Output, result.Dem); code != 0) {
    return "cannot write '" + options.Output + "': " + PlainFileProblem(code);
  }
  report.push_back("  written: " + options.Output + ", " + std::to_string(result.Dem.size()) + " bytes");
  return {};
}
