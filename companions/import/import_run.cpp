#include "companions/import/import_run.h"

#include <cpl_error.h>
#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "companions/front_end/messages.h"
#include "dem/dem_writer.h"
#include "companions/import/fill_nodata.h"
#include "companions/import/header_text.h"
#include "companions/import/description_out.h"
#include "companions/import/memory_room.h"
#include "companions/import/missing_heights.h"
#include "companions/import/output_files.h"
#include "companions/import/region_size.h"
#include "companions/import/resample.h"
#include "companions/import/source_check.h"
#include "companions/import/source_warnings.h"
#include "companions/import/terrain_grid.h"
#include "companions/import/units.h"
#include "platform/plain_file.h"
#include "platform/run_inputs.h"

namespace {

// Rows start right after the header: nothing lies between them.
constexpr uint32_t RowDataOffset = DemHeaderSize;
// A source above this many bytes of raster shows GDAL's progress.
constexpr double ProgressBytes = 100.0 * 1000 * 1000;
// The longest lens, as LensRange states it.
constexpr int32_t LongestLens = 10000;

std::string Format(const char* format, double value) {
  char text[64];
  (void)std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Metres(double value) { return BriefNumber(value) + " m"; }

bool Finite(double value) { return std::isfinite(value); }

Problem CheckText(const std::optional<std::string>& text, const char* option, size_t longest) {
  if (!text) return {};
  if (!PrintableAscii(*text)) return Problem{option, "takes printable ASCII only (codes 32 to 126)"};
  if (text->size() > longest) return Problem{option, "takes at most " + std::to_string(longest) + " characters"};
  return {};
}

// A header field from a scene coordinate; false when it does not fit.
bool ToField(double value, int32_t& field) {
  const double rounded = std::round(value);
  if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max())) {
    return false;
  }
  field = static_cast<int32_t>(rounded);
  return true;
}

// The options that shape the heights, as given: " with --height-scale 0.1",
// or "" when none is.
std::string HeightOptions(const ImportOptions& options, bool exaggeration) {
  std::vector<std::string> given;
  if (options.HeightScale != 1.0) given.push_back("--height-scale " + ShortNumber(options.HeightScale));
  if (options.HeightOffset != 0.0) given.push_back("--height-offset " + ShortNumber(options.HeightOffset));
  if (exaggeration && options.VerticalExaggeration != 1.0) {
    given.push_back("--vertical-exaggeration " + ShortNumber(options.VerticalExaggeration));
  }
  std::string text;
  for (size_t i = 0; i < given.size(); ++i) text += (i == 0 ? " with " : " and ") + given[i];
  return text;
}

// A problem of the ground size of a point, on what sets it: --spacing, or
// the source's pixels.
Problem PixelSizeProblem(const ImportOptions& options, const std::string& path, const std::string& reason) {
  if (options.Spacing.empty()) return Problem{path, "its pixels put the points " + reason};
  std::string given;
  for (double spacing : options.Spacing) given.append(given.empty() ? "" : " ").append(ShortNumber(spacing));
  return Problem{"--spacing", given + " puts the points " + reason};
}

// The source opened and the part of it to read: its orientation, its region,
// the ground a point covers and the resampling.
struct Framing {
  Orientation Turn;
  PixelRegion Region;
  GroundSpacing Ground;
  GDALRIOResampleAlg Method = GRIORA_NearestNeighbour;
};

Problem FrameSource(const ImportOptions& options, const SourceRaster& source, Framing& framing,
                    ImportSummary& summary) {
  summary.Source = source.Path;
  summary.Format = source.Format;
  summary.Width = source.Width;
  summary.Height = source.Height;
  summary.Band = source.BandNumber;
  summary.BandCount = source.BandCount;
  summary.Type = GDALGetDataTypeName(source.Type);
  if (Problem problem = RasterOrientation(source, framing.Turn); Failed(problem)) return problem;
  framing.Region = WholeRaster(source);
  summary.RegionKind = "whole raster";
  if (options.Window) {
    if (Problem problem = RegionFromWindow(source, *options.Window, framing.Region); Failed(problem)) return problem;
    summary.RegionKind = "window";
  } else if (options.Bounds) {
    if (Problem problem = RegionFromBounds(source, *options.Bounds, framing.Region); Failed(problem)) return problem;
    summary.RegionKind = "bounds";
  }
  std::optional<std::array<double, 2>> pixelSize;
  if (!options.Spacing.empty()) pixelSize = {options.Spacing.front(), options.Spacing.back()};
  GroundSpacing& ground = framing.Ground;
  if (Problem problem = MeasureGround(source, framing.Region, pixelSize, ground); Failed(problem)) return problem;
  if (!(ground.X > 0.0 && ground.Y > 0.0 && Finite(ground.X) && Finite(ground.Y))) {
    // A region far smaller than a pixel is lost in the coordinates' digits:
    // measured as its share of a whole pixel.
    const std::optional<std::array<double, 2>> pixel = PixelMetres(source, framing.Region, pixelSize);
    if (!pixel) return Problem{source.Path, "cannot measure the ground"};
    ground.X = framing.Region.XSize * (*pixel)[0] / TerrainPoints;
    ground.Y = framing.Region.YSize * (*pixel)[1] / TerrainPoints;
  }
  framing.Method = AutomaticResampling(framing.Region);
  if (!options.Resample.empty()) ResamplingByName(options.Resample, framing.Method);
  summary.Region = framing.Region;
  summary.Resampling = ResamplingName(framing.Method);
  summary.Ground = ground;
  return {};
}

// The region resampled onto the grid, a sentinel the band does not declare
// taken as its NoData.
Problem ReadGrid(const ImportOptions& options, const SourceRaster& source, const Framing& framing, TerrainGrid& grid,
                 ImportSummary& summary) {
  const double rasterBytes = static_cast<double>(source.Width) * source.Height * GDALGetDataTypeSizeBytes(source.Type);
  const bool progress = options.Progress && rasterBytes > ProgressBytes;
  UndeclaredSentinel sentinel;
  if (Problem problem = FindUndeclaredSentinel(source, framing.Region, sentinel); Failed(problem)) return problem;
  if (sentinel.Pixels == 0) return ReadTerrain(source, framing.Region, framing.Turn, framing.Method, progress, grid);
  summary.SourceWarnings.push_back(SentinelWarning(sentinel));
  SentinelView view;
  if (Problem problem = ViewSentinelAsNoData(source, sentinel.Value, view.View); Failed(problem)) return problem;
  return ReadTerrain(view.View, framing.Region, framing.Turn, framing.Method, progress, grid);
}

// The heights of the 258 x 258 points in metres, exaggerated, with every
// point without data filled; lowest and highest before the exaggeration;
// what the source said at each point.
Problem ReadHeights(const ImportOptions& options, const SourceRaster& source, const Framing& framing,
                    std::vector<double>& metres, std::vector<PointKind>& kinds, ImportSummary& summary) {
  TerrainGrid grid;
  if (Problem problem = ReadGrid(options, source, framing, grid, summary); Failed(problem)) return problem;
  if (ValidPoints(grid) == 0) return Problem{source.Path, "has no valid height in the region"};
  kinds = ClassifyPoints(grid);
  double apron = 0.0;
  if (options.Outside == OutsideData::Fill) {
    if (Problem problem = FillNoData(grid, summary.Filled); Failed(problem)) return problem;
  } else {
    summary.Filled = FillHoles(grid, kinds);
    summary.Outside = CountKind(kinds, PointKind::Outside);
    if (summary.Outside > 0) apron = LayApron(grid, kinds);
  }

  const HeightUnits units = BandHeightUnits(source, options.HeightScale, options.HeightOffset);
  if (units.UnknownUnit) summary.UnknownUnit = units.Unit;
  summary.ApronMetres = apron * units.Scale + units.Offset;
  metres.assign(TerrainPointCount, 0.0);
  double lowest = INFINITY, highest = -INFINITY;
  for (int i = 0; i < TerrainPointCount; ++i) {
    if (std::isinf(grid.Heights[static_cast<size_t>(i)])) return Problem{source.Path, "holds infinite heights"};
    const double height = grid.Heights[static_cast<size_t>(i)] * units.Scale + units.Offset;
    lowest = std::min(lowest, height);
    highest = std::max(highest, height);
    metres[static_cast<size_t>(i)] = height * options.VerticalExaggeration;
  }
  if (!Finite(lowest) || !Finite(highest)) {
    const std::string given = HeightOptions(options, false);
    return Problem{source.Path,
                   "its heights become infinite" + (given.empty() ? " by its own scale and offset" : given)};
  }
  if (!std::all_of(metres.begin(), metres.end(), Finite)) {
    return Problem{source.Path, "its heights become infinite" + HeightOptions(options, true)};
  }
  summary.LowestMetres = lowest;
  summary.HighestMetres = highest;
  if (std::string warning = HeightRangeWarning(lowest, highest); !warning.empty()) {
    summary.SourceWarnings.push_back(std::move(warning));
  }
  return {};
}

// The metres in a scene unit: the one given, or the finest that keeps the
// heights and the spacings in range.
Problem ChooseUnit(const ImportOptions& options, const GroundSpacing& ground, ImportSummary& summary) {
  const double exaggeration = options.VerticalExaggeration;
  double& unit = summary.MetresPerUnit;
  if (options.MetresPerUnit) {
    unit = *options.MetresPerUnit;
    const std::string spacings = ShortNumber(unit) + " makes the spacings " + BriefNumber(ground.X / unit, true) +
                                 " x " + BriefNumber(ground.Y / unit, true) + " units; the DEM holds ";
    if (!SpacingFits(ground.X, unit) || !SpacingFits(ground.Y, unit)) {
      return Problem{"--metres-per-unit", spacings + "at most 200"};
    }
    if (SpacingTooSmall(ground.X, unit) || SpacingTooSmall(ground.Y, unit)) {
      return Problem{"--metres-per-unit", spacings + BriefNumber(SmallestSpacingUnits) + " to 200"};
    }
    return {};
  }
  const double low = summary.LowestMetres * exaggeration, high = summary.HighestMetres * exaggeration;
  unit = ChooseMetresPerUnit(ground.X, ground.Y, std::min(low, high), std::max(low, high));
  // The coarsest unit of the series, when even that leaves a spacing past
  // what the converter keeps.
  const std::string apart = Metres(ground.X) + " x " + Metres(ground.Y) + " apart: ";
  if (!SpacingFits(ground.X, unit) || !SpacingFits(ground.Y, unit)) {
    return PixelSizeProblem(options, summary.Source,
                            apart + "more than 200 units even at " + ShortNumber(unit) + " m a unit");
  }
  if (SpacingTooSmall(ground.X, unit) || SpacingTooSmall(ground.Y, unit)) {
    return PixelSizeProblem(
        options, summary.Source,
        apart + "less than " + BriefNumber(SmallestSpacingUnits) + " units even at " + ShortNumber(unit) + " m a unit");
  }
  const double reach = std::max(std::fabs(low), std::fabs(high));
  if (!HeightFits(reach, unit)) {
    return Problem{summary.Source, "its heights reach " + Metres(reach) + HeightOptions(options, true) +
                                       ": more than 32767 units even at " + ShortNumber(unit) + " m a unit"};
  }
  return {};
}

TerrainBox BoxOf(const ScaledHeights& scaled, const GroundSpacing& ground, double unit) {
  TerrainBox box;
  box.SpacingX = static_cast<float>(ground.X / unit);
  box.SpacingY = static_cast<float>(ground.Y / unit);
  box.LowestHeight = *std::min_element(scaled.Units.begin(), scaled.Units.end());
  box.HighestHeight = *std::max_element(scaled.Units.begin(), scaled.Units.end());
  double sum = 0.0;
  for (int16_t height : scaled.Units) sum += height;
  box.MeanHeight = sum / TerrainPointCount;
  return box;
}

// The header: the texts, the spacings, the camera and the light.
Problem HeaderFields(const ImportOptions& options, const TerrainBox& box, DemFields& fields, ImportSummary& summary) {
  // A bearing a whole number of turns away is the same bearing, and its
  // radians stay finite.
  CameraRequest request = options.Camera;
  request.Azimuth = std::fmod(request.Azimuth, 360.0);
  const CameraPlacement camera = PlaceCamera(box, request);
  const LightAngles light = PlaceLight(box, std::fmod(options.LightAzimuth, 360.0), options.LightElevation);
  fields.Name = options.Name ? *options.Name : NameFromPath(summary.Source);
  fields.Comment =
      options.Comment ? *options.Comment : DefaultComment(summary.Format, summary.MetresPerUnit, summary.Exaggeration);
  fields.ColumnCount = TerrainPoints;
  fields.RowCount = TerrainPoints;
  fields.DataOffset = RowDataOffset;
  fields.SpacingX = static_cast<float>(box.SpacingX);
  fields.SpacingY = static_cast<float>(box.SpacingY);
  for (size_t i = 0; i < 3; ++i) {
    if (!ToField(camera.Position[i], fields.CameraPosition[i]) || !ToField(camera.Target[i], fields.CameraTarget[i])) {
      return Problem{"--lens", "the camera lies beyond the DEM's range: choose a shorter lens"};
    }
  }
  fields.CameraBank = 0;
  fields.Lens = options.Camera.Lens;
  fields.LightAzimuth = light.Azimuth;
  fields.LightElevation = light.Elevation;
  summary.Camera = request;
  summary.CameraDistance = camera.Distance;
  summary.Light = BearingFrom(TerrainCentre(box), ConverterLight(light));
  summary.HeaderLight = light;
  return {};
}

// A region whose camera stands on its target, told with the smallest region
// the source allows there.
Problem SmallRegionProblem(const ImportOptions& options, const SourceRaster& source, const Framing& framing,
                           const TerrainBox& box, double unit) {
  std::optional<std::array<double, 2>> pixelSize;
  if (!options.Spacing.empty()) pixelSize = {options.Spacing.front(), options.Spacing.back()};
  const PixelRegion& region = framing.Region;
  std::optional<std::array<double, 2>> pixel = PixelMetres(source, region, pixelSize);
  if (!pixel)
    pixel = {framing.Ground.X * TerrainPoints / region.XSize, framing.Ground.Y * TerrainPoints / region.YSize};
  const double growth = CameraGrowth(box.SpacingX * TileSteps, box.SpacingY * TileSteps, options.Camera);
  return RegionTooSmall(source.Path, "the region", region, *pixel, unit, growth);
}

HeightRows RowsOf(const ScaledHeights& scaled) {
  HeightRows rows(TerrainPoints, HeightRow(TerrainPoints));
  for (int row = 0; row < TerrainPoints; ++row) {
    for (int column = 0; column < TerrainPoints; ++column) {
      rows[static_cast<size_t>(row)][static_cast<size_t>(column)] =
          scaled.Units[static_cast<size_t>(PointIndex(row, column))];
    }
  }
  return rows;
}

}  // namespace

Problem CheckOptions(const ImportOptions& options) {
  if (options.Band < 1) return Problem{"--band", BandRange};
  if (options.Window && options.Bounds) return Problem{"--bounds", "cannot be given with --window"};
  if (!options.Resample.empty()) {
    GDALRIOResampleAlg method;
    if (!ResamplingByName(options.Resample, method)) {
      return Problem{"--resample",
                     "takes nearest, bilinear, cubic, cubicspline, lanczos, average, rms, mode or "
                     "gauss, not '" +
                         options.Resample + "'"};
    }
  }
  if (!Finite(options.HeightScale) || options.HeightScale == 0.0) {
    return Problem{"--height-scale", HeightScaleRange};
  }
  if (!Finite(options.HeightOffset)) return Problem{"--height-offset", HeightOffsetRange};
  if (options.Spacing.size() > 2) return Problem{"--spacing", "takes one or two values"};
  for (double spacing : options.Spacing) {
    if (!Finite(spacing) || spacing <= 0.0) return Problem{"--spacing", SpacingRange};
  }
  if (options.MetresPerUnit && (!Finite(*options.MetresPerUnit) || *options.MetresPerUnit <= 0.0)) {
    return Problem{"--metres-per-unit", MetresPerUnitRange};
  }
  if (!Finite(options.VerticalExaggeration) || options.VerticalExaggeration <= 0.0) {
    return Problem{"--vertical-exaggeration", ExaggerationRange};
  }
  if (Problem problem = CheckText(options.Name, "--name", LongestName); Failed(problem)) return problem;
  if (Problem problem = CheckText(options.Comment, "--comment", LongestComment); Failed(problem)) return problem;
  if (!Finite(options.Camera.Azimuth)) return Problem{"--camera-azimuth", AzimuthRange};
  if (!(options.Camera.Elevation >= -89.0 && options.Camera.Elevation <= 89.0)) {
    return Problem{"--camera-elevation", CameraElevationRange};
  }
  if (options.Camera.Lens < 1 || options.Camera.Lens > LongestLens) {
    return Problem{"--lens", LensRange};
  }
  if (!Finite(options.LightAzimuth)) return Problem{"--light-azimuth", AzimuthRange};
  if (!(options.LightElevation >= 0.0 && options.LightElevation <= 90.0)) {
    return Problem{"--light-elevation", LightElevationRange};
  }
  return {};
}

namespace {

// What the import knows of the terrain, for the description beside the DEM.
TerrainDescription Describe(const ImportOptions& options, const SourceRaster& source, const Framing& framing,
                            const ImportSummary& summary, const DemFields& fields, const ScaledHeights& scaled,
                            std::vector<PointKind> kinds) {
  TerrainDescription d;
  // JSON holds UTF-8 only: a name's other bytes as the messages show them.
  d.Source = PrintableText(options.Source);
  const char* wkt = GDALGetProjectionRef(source.Dataset);
  d.CoordinateSystem = PrintableText(wkt != nullptr ? wkt : "");
  const GridPlacement placement = PlaceGrid(source, framing.Region, framing.Turn);
  d.Origin = placement.Origin;
  d.Step = placement.Step;
  d.StepMetres = {framing.Ground.X, framing.Ground.Y};
  d.MetresPerUnit = summary.MetresPerUnit;
  d.HeightOffsetMetres = options.HeightOffset;
  d.VerticalExaggeration = options.VerticalExaggeration;
  d.LowestMetres = summary.LowestMetres;
  d.HighestMetres = summary.HighestMetres;
  d.Spacing = {fields.SpacingX, fields.SpacingY};
  d.HeightsSha256 = SceneHeightsSha256(SceneHeights(scaled.Units));
  d.Points = std::move(kinds);
  return d;
}

}  // namespace

Problem ImportTerrain(const ImportOptions& options, const std::vector<std::string>& outputs, ImportSummary& summary,
                      std::vector<uint8_t>& dem, TerrainDescription& description) {
  OpenSource open;
  const SourceRaster& source = open.Raster;
  if (Problem problem = OpenSourceRaster(options.Source, options.Band, options.TrustSource, open.Raster);
      Failed(problem))
    return problem;
  if (Problem problem = DescribableSource(options.Source, source); Failed(problem)) return problem;
  for (const std::string& output : outputs) {
    if (Problem problem = OutputAmongInputs(output, source.Files); Failed(problem)) return problem;
  }
  Framing framing;
  if (Problem problem = FrameSource(options, source, framing, summary); Failed(problem)) return problem;
  summary.SourceWarnings = BandWarnings(source, options.HeightScale != 1.0);
  std::vector<double> metres;
  std::vector<PointKind> kinds;
  if (Problem problem = ReadHeights(options, source, framing, metres, kinds, summary); Failed(problem)) return problem;
  summary.Exaggeration = options.VerticalExaggeration;
  if (Problem problem = ChooseUnit(options, framing.Ground, summary); Failed(problem)) return problem;
  const ScaledHeights scaled = ScaleHeights(metres, summary.MetresPerUnit);
  const TerrainBox box = BoxOf(scaled, framing.Ground, summary.MetresPerUnit);
  summary.SpacingX = box.SpacingX;
  summary.SpacingY = box.SpacingY;
  summary.LowestUnits = box.LowestHeight;
  summary.HighestUnits = box.HighestHeight;
  summary.Clamped = scaled.Clamped;
  DemFields fields;
  if (Problem problem = HeaderFields(options, box, fields, summary); Failed(problem)) return problem;
  if (fields.CameraPosition == fields.CameraTarget) {
    return SmallRegionProblem(options, source, framing, box, summary.MetresPerUnit);
  }
  MadeBytes file = BuildDemFile(fields, RowsOf(scaled));
  if (Failed(file.Failure)) return Problem{options.Output, "cannot build the DEM: " + file.Failure.Reason};
  dem = std::move(file.Bytes);
  description = Describe(options, source, framing, summary, fields, scaled, std::move(kinds));
  return {};
}

std::string ImportReport(const ImportSummary& s) {
  std::vector<std::string> lines;
  lines.push_back(s.Source + ": " + s.Format + ", " + std::to_string(s.Width) + " x " + std::to_string(s.Height) +
                  " pixels, band " + std::to_string(s.Band) + " of " + std::to_string(s.BandCount) + " (" + s.Type +
                  ")");
  lines.push_back("  coordinate system: " + s.Ground.System);
  lines.push_back("  region: " + s.RegionKind + ", pixels " + ShortNumber(s.Region.XOffset) + " " +
                  ShortNumber(s.Region.YOffset) + " " + ShortNumber(s.Region.XSize) + " " +
                  ShortNumber(s.Region.YSize) + ", " + s.Resampling + " to 258 x 258");
  lines.push_back("  ground: " + Metres(s.Ground.X * TerrainPoints) + " east-west x " +
                  Metres(s.Ground.Y * TerrainPoints) + " north-south, " + Metres(s.Ground.X) + " x " +
                  Metres(s.Ground.Y) + " a point");
  lines.push_back("  unit: 1 unit = " + ShortNumber(s.MetresPerUnit) + " m" +
                  (s.Exaggeration != 1.0 ? ", heights x" + ShortNumber(s.Exaggeration) : std::string()) +
                  "; spacings " + Format("%.4g", s.SpacingX) + " x " + Format("%.4g", s.SpacingY) + " units");
  lines.push_back("  heights: " + Metres(s.LowestMetres) + " to " + Metres(s.HighestMetres) + ", " +
                  ShortNumber(s.LowestUnits) + " to " + ShortNumber(s.HighestUnits) + " units");
  lines.push_back("  NoData points filled: " + std::to_string(s.Filled) + " of " + std::to_string(TerrainPointCount));
  if (s.Outside > 0) {
    lines.push_back("  outside the data: " + std::to_string(s.Outside) + " points, a flat apron at " +
                    Metres(s.ApronMetres));
  }
  lines.push_back("  heights clamped: " + std::to_string(s.Clamped));
  lines.push_back("  camera: bearing " + ShortNumber(s.Camera.Azimuth) + ", elevation " +
                  ShortNumber(s.Camera.Elevation) + ", " + Format("%.0f", s.CameraDistance) +
                  " units from the centre, lens " + std::to_string(s.Camera.Lens));
  lines.push_back("  light: bearing " + Format("%.1f", s.Light.Azimuth) + ", elevation " +
                  Format("%.1f", s.Light.Elevation) + " from the centre (header azimuth " +
                  std::to_string(s.HeaderLight.Azimuth) + ", elevation " + std::to_string(s.HeaderLight.Elevation) +
                  ")");
  if (s.Bytes != 0) lines.push_back("  written: " + s.Output + ", " + std::to_string(s.Bytes) + " bytes");
  if (!s.Description.empty()) lines.push_back("  description: " + s.Description);
  std::string report = std::string(ImportProgram) + ": ";
  for (const std::string& line : lines) report += PrintableText(line) + "\n";
  return report;
}

CompanionRun RunImport(const ImportOptions& options) {
  CompanionRun run;
  run.Stream = ReportStream::Errors;
  // The source by its name first, before the options and the open; the
  // files GDAL reads for it once it is open.
  RunInputs read;
  NoteInput(read, options.Source, "the source");
  run.Failure = OutputAmongInputs(options.Output, read);
  if (Failed(run.Failure)) return run;
  run.Failure = CheckOptions(options);
  if (Failed(run.Failure)) return run;
  run.Failure = OutputFolderProblem(options.Output);
  if (Failed(run.Failure)) return run;
  // A pipe or a device takes the DEM as it comes, with no file beside it.
  const bool throughPipe = DemWrittenThrough(options.Output);
  const DescriptionPath described = DescriptionPathFor(options.Output);
  const std::string descriptionPath = throughPipe ? std::string() : described.Path;
  if (!throughPipe) {
    run.Failure = DescriptionPathProblem(read, options.Output, descriptionPath);
    if (Failed(run.Failure)) return run;
  }
  RecordGdalErrors();
  PrepareGdal(options.TrustSource);
  SizeGdalCache();
  ImportSummary summary;
  std::vector<uint8_t> dem;
  TerrainDescription description;
  std::vector<std::string> outputs = {options.Output};
  if (!descriptionPath.empty()) outputs.push_back(descriptionPath);
  run.Failure = ImportTerrain(options, outputs, summary, dem, description);
  // Whatever GDAL made of an allocation it could not make, the run ran out
  // of memory, and what it read may lack what GDAL could not hold.
  if (GdalRanOutOfMemory()) run.Failure = NoMemory();
  if (!summary.UnknownUnit.empty()) {
    run.Messages.push_back(Message{MessageKind::Warning, options.Source,
                                   "vertical unit '" + summary.UnknownUnit + "' is not known: taken as metres"});
  }
  for (const std::string& warning : summary.SourceWarnings) {
    run.Messages.push_back(Message{MessageKind::Warning, options.Source, warning});
  }
  if (described.SeveralDots && !throughPipe) {
    const size_t slash = options.Output.find_last_of('/');
    const std::string name = options.Output.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string stem = name.substr(0, name.find('.'));
    std::string scene;
    for (char c : stem) scene += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    run.Messages.push_back(Message{MessageKind::Warning, options.Output,
                                   "its name has more than one '.': the converter names its scene " + scene +
                                       ".3DS and the description is " + stem +
                                       ".terrain.json, both from the name up to its first '.'"});
  }
  if (throughPipe) {
    run.Messages.push_back(Message{MessageKind::Warning, options.Output,
                                   "is a pipe or a device: no terrain description is written beside it"});
  }
  if (Failed(run.Failure)) return run;
  // Checked again at the end of a long read: the path may have changed.
  if (!throughPipe) {
    run.Failure = DescriptionPathProblem(read, options.Output, descriptionPath);
    if (Failed(run.Failure)) return run;
  }
  run.Failure = WriteDemAndDescription(options.Output, dem, descriptionPath, DescriptionJson(description));
  if (Failed(run.Failure)) return run;
  summary.Output = options.Output;
  summary.Bytes = dem.size();
  summary.Description = descriptionPath;
  run.Report = ImportReport(summary);
  return run;
}
