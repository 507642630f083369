#include "companions/import/mosaic_run.h"

#include <cpl_error.h>
#include <gdal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <utility>

#include "companions/front_end/messages.h"
#include "dem/dem_writer.h"
#include "companions/import/description_out.h"
#include "companions/import/header_text.h"
#include "companions/import/memory_room.h"
#include "companions/import/missing_heights.h"
#include "companions/import/output_files.h"
#include "companions/import/region_size.h"
#include "companions/import/resample.h"
#include "companions/import/source_check.h"
#include "companions/import/source_units.h"
#include "companions/import/source_warnings.h"
#include "companions/terrain_description/mosaic.h"
#include "companions/import/terrain_grid.h"
#include "companions/import/units.h"
#include "platform/plain_file.h"

namespace {

constexpr uint32_t RowDataOffset = DemHeaderSize;

// What the whole region is read as: the raster's orientation, the region,
// a grid step on the ground for one tile, the resampling, and the tiles.
struct MosaicFrame {
  Orientation Turn;
  PixelRegion Region;
  GroundSpacing Ground;
  GDALRIOResampleAlg Method = GRIORA_NearestNeighbour;
  HeightUnits Units;
  TileGrid Grid;
  std::array<int, 2> Points{};          // the mosaic's grid points a side
  std::array<double, 2> PixelMetres{};  // the ground of a pixel at the region's centre
};

Problem FrameMosaic(const ImportOptions& options, const SourceRaster& source, MosaicFrame& frame) {
  if (Problem problem = RasterOrientation(source, frame.Turn); Failed(problem)) return problem;
  frame.Region = WholeRaster(source);
  if (options.Window) {
    if (Problem problem = RegionFromWindow(source, *options.Window, frame.Region); Failed(problem)) return problem;
  } else if (options.Bounds) {
    if (Problem problem = RegionFromBounds(source, *options.Bounds, frame.Region); Failed(problem)) return problem;
  }
  std::optional<std::array<double, 2>> pixelSize;
  if (!options.Spacing.empty()) pixelSize = {options.Spacing.front(), options.Spacing.back()};
  if (Problem problem = MeasureGround(source, frame.Region, pixelSize, frame.Ground); Failed(problem)) return problem;
  const std::optional<std::array<double, 2>> pixel = PixelMetres(source, frame.Region, pixelSize);
  if (!(frame.Ground.X > 0.0 && frame.Ground.Y > 0.0 && std::isfinite(frame.Ground.X) &&
        std::isfinite(frame.Ground.Y))) {
    // A region far smaller than a pixel is lost in the coordinates' digits:
    // measured as its share of a whole pixel.
    if (!pixel) return Problem{source.Path, "cannot measure the ground"};
    frame.Ground.X = frame.Region.XSize * (*pixel)[0] / TilePoints;
    frame.Ground.Y = frame.Region.YSize * (*pixel)[1] / TilePoints;
  }
  frame.PixelMetres = pixel ? *pixel
                            : std::array<double, 2>{frame.Ground.X * TilePoints / frame.Region.XSize,
                                                    frame.Ground.Y * TilePoints / frame.Region.YSize};
  frame.Units = BandHeightUnits(source, options.HeightScale, options.HeightOffset);
  return {};
}

// A step of the mosaic's grid in metres: the ground's step for 258 points,
// spread over the mosaic's points.
double StepMetres(double groundStep, int points) {
  return points == TilePoints ? groundStep : groundStep * TilePoints / points;
}

// One canonical piece of the mosaic's grid read from the source.
struct Piece {
  PointSpan Columns, Rows;
  std::vector<double> Heights;
  std::vector<uint8_t> Valid;
};

Problem ReadPiece(const ImportOptions& options, const SourceRaster& source, const MosaicFrame& frame, Piece& piece) {
  const PixelSpan x =
      SpanPixels(frame.Region.XOffset, frame.Region.XSize, frame.Points[0], piece.Columns, frame.Turn.EastFirst);
  const PixelSpan y =
      SpanPixels(frame.Region.YOffset, frame.Region.YSize, frame.Points[1], piece.Rows, frame.Turn.NorthFirst);
  const PixelRegion window{x.Offset, y.Offset, x.Size, y.Size};
  const size_t count = static_cast<size_t>(piece.Columns.Count) * static_cast<size_t>(piece.Rows.Count);
  piece.Heights.assign(count, 0.0);
  piece.Valid.assign(count, 0);
  GDALRIOResampleAlg method = AutomaticResampling(frame.Region);
  if (!options.Resample.empty()) ResamplingByName(options.Resample, method);
  return ReadPoints(source, window, piece.Columns.Count, piece.Rows.Count, frame.Turn, method, false,
                    piece.Heights.data(), piece.Valid.data());
}

// A tile's 258 x 258 points from its pieces.
Problem ReadTile(const ImportOptions& options, const SourceRaster& source, const MosaicFrame& frame, int columnIndex,
                 int rowIndex, TerrainGrid& grid) {
  for (const PointSpan& rows : TilePieces(rowIndex, frame.Grid.Rows)) {
    for (const PointSpan& columns : TilePieces(columnIndex, frame.Grid.Columns)) {
      Piece piece{columns, rows, {}, {}};
      if (Problem problem = ReadPiece(options, source, frame, piece); Failed(problem)) return problem;
      for (int r = 0; r < rows.Count; ++r) {
        for (int c = 0; c < columns.Count; ++c) {
          const size_t from = static_cast<size_t>(r) * static_cast<size_t>(columns.Count) + static_cast<size_t>(c);
          const auto to = static_cast<size_t>(
              PointIndex(rows.First - TileSteps * rowIndex + r, columns.First - TileSteps * columnIndex + c));
          grid.Heights[to] = piece.Heights[from];
          grid.Valid[to] = piece.Valid[from];
        }
      }
    }
  }
  return {};
}

// The whole region's valid heights in metres, read piece by piece, each
// piece once.
struct Survey {
  double LowestMetres = INFINITY, HighestMetres = -INFINITY;
  long Valid = 0;
};

std::vector<PointSpan> SidePieces(int tiles) {
  std::vector<PointSpan> pieces;
  for (int tile = 0; tile < tiles; ++tile) {
    for (const PointSpan& span : TilePieces(tile, tiles)) {
      if (pieces.empty() || pieces.back().First < span.First) pieces.push_back(span);
    }
  }
  return pieces;
}

Problem SurveyRegion(const ImportOptions& options, const SourceRaster& source, const MosaicFrame& frame,
                     Survey& survey) {
  for (const PointSpan& rows : SidePieces(frame.Grid.Rows)) {
    for (const PointSpan& columns : SidePieces(frame.Grid.Columns)) {
      Piece piece{columns, rows, {}, {}};
      if (Problem problem = ReadPiece(options, source, frame, piece); Failed(problem)) return problem;
      for (size_t i = 0; i < piece.Heights.size(); ++i) {
        if (piece.Valid[i] == 0) continue;
        const double metres = piece.Heights[i] * frame.Units.Scale + frame.Units.Offset;
        if (std::isinf(piece.Heights[i]) || !std::isfinite(metres)) {
          return Problem{source.Path, "its heights become infinite"};
        }
        survey.LowestMetres = std::min(survey.LowestMetres, metres);
        survey.HighestMetres = std::max(survey.HighestMetres, metres);
        ++survey.Valid;
      }
    }
  }
  if (survey.Valid == 0) return Problem{source.Path, "has no valid height in the region"};
  return {};
}

// The one unit for every tile: the one given, or the finest that keeps the
// region's heights and the spacings in range.
Problem ChooseMosaicUnit(const ImportOptions& options, const MosaicFrame& frame, const std::array<double, 2>& step,
                         const Survey& survey, double& unit) {
  const double low = survey.LowestMetres * options.VerticalExaggeration;
  const double high = survey.HighestMetres * options.VerticalExaggeration;
  unit = options.MetresPerUnit ? *options.MetresPerUnit
                               : ChooseMetresPerUnit(step[0], step[1], std::min(low, high), std::max(low, high));
  const std::string subject = options.MetresPerUnit ? "--metres-per-unit" : options.Source;
  if (!SpacingFits(step[0], unit) || !SpacingFits(step[1], unit)) {
    return Problem{subject, "puts the mosaic's points " + BriefNumber(step[0]) + " m x " + BriefNumber(step[1]) +
                                " m apart: more than 200 units at " + ShortNumber(unit) + " m a unit"};
  }
  if (!(step[0] / unit >= 1.0 / TileSteps && step[1] / unit >= 1.0 / TileSteps)) {
    // Grown about its centre, the region's steps reach 1/256 unit.
    const double growth = unit / TileSteps / std::min(step[0], step[1]);
    return Problem{subject, "puts the mosaic's points " + BriefNumber(step[0]) + " m x " + BriefNumber(step[1]) +
                                " m apart: less than 1/256 unit at " + ShortNumber(unit) +
                                " m a unit, finer than whole-unit tile origins allow; " +
                                SmallestRegion(frame.Region, frame.PixelMetres, growth)};
  }
  const double reach = std::max(std::fabs(low), std::fabs(high));
  if (!options.MetresPerUnit && !HeightFits(reach, unit)) {
    return Problem{options.Source, "its heights reach " + BriefNumber(reach) + " m: more than 32767 units even at " +
                                       ShortNumber(unit) + " m a unit"};
  }
  return {};
}

// A tile's heights, filled and scaled: the apron at the region's lowest
// height, its own holes from their rims.
Problem MakeTileHeights(const ImportOptions& options, const SourceRaster& source, const MosaicFrame& frame,
                        const Survey& survey, double unit, int columnIndex, int rowIndex, TileHeights& tile) {
  TerrainGrid grid;
  if (Problem problem = ReadTile(options, source, frame, columnIndex, rowIndex, grid); Failed(problem)) return problem;
  tile.Kinds = ClassifyPoints(grid);
  ShareHoles(tile.Kinds, columnIndex, frame.Grid, rowIndex);
  tile.Filled = FillHoles(grid, tile.Kinds);
  tile.Outside = CountKind(tile.Kinds, PointKind::Outside);
  std::vector<double> metres(TerrainPointCount);
  tile.LowestMetres = INFINITY;
  tile.HighestMetres = -INFINITY;
  for (size_t i = 0; i < metres.size(); ++i) {
    const double height = tile.Kinds[i] == PointKind::Outside
                              ? survey.LowestMetres
                              : grid.Heights[i] * frame.Units.Scale + frame.Units.Offset;
    tile.LowestMetres = std::min(tile.LowestMetres, height);
    tile.HighestMetres = std::max(tile.HighestMetres, height);
    metres[i] = height * options.VerticalExaggeration;
    if (!std::isfinite(metres[i])) return Problem{source.Path, "its heights become infinite"};
  }
  ScaledHeights scaled = ScaleHeights(metres, unit);
  tile.Units = std::move(scaled.Units);
  tile.Clamped = scaled.Clamped;
  return {};
}

HeightRows RowsOf(const std::vector<int16_t>& units) {
  HeightRows rows(TerrainPoints, HeightRow(TerrainPoints));
  for (int row = 0; row < TerrainPoints; ++row) {
    for (int column = 0; column < TerrainPoints; ++column) {
      rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = units[static_cast<size_t>(PointIndex(row, column))];
    }
  }
  return rows;
}

// A tile's grid point (0, 0) and a step in the source's coordinates
// (pixels for a raster without georeference).
GridPlacement PlaceMosaicGrid(const SourceRaster& source, const MosaicFrame& frame) {
  const std::array<double, 6>& g = source.GeoTransform;
  const double stepX = std::fabs(g[1]) * frame.Region.XSize / frame.Points[0];
  const double stepY = std::fabs(g[5]) * frame.Region.YSize / frame.Points[1];
  const double west =
      g[0] + g[1] * (frame.Turn.EastFirst ? frame.Region.XOffset + frame.Region.XSize : frame.Region.XOffset);
  const double south =
      g[3] + g[5] * (frame.Turn.NorthFirst ? frame.Region.YOffset + frame.Region.YSize : frame.Region.YOffset);
  GridPlacement placement;
  placement.Origin = {west + stepX / 2, south + stepY / 2};
  placement.Step = {stepX, stepY};
  return placement;
}

// The tiles the run writes: every one, or the one --tile names; row 1 (the
// north) first.
std::vector<TilePlace> PlacesToWrite(const ImportOptions& options, const TileGrid& grid) {
  if (options.Tile) return {*options.Tile};
  std::vector<TilePlace> places;
  for (int row = 1; row <= grid.Rows; ++row) {
    for (int column = 1; column <= grid.Columns; ++column) places.push_back({row, column});
  }
  return places;
}

// A path the run would write: nothing there, or a regular file the run
// does not read. A link, a folder, a device or a pipe found there is never
// written into or replaced.
Problem OutputPathProblem(const RunInputs& read, const std::string& path) {
  if (Problem input = OutputAmongInputs(path, read); Failed(input)) return input;
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0) {
    return errno == ENOENT ? Problem{} : Problem{path, "cannot write: " + PlainFileProblem(errno)};
  }
  if (S_ISREG(named.st_mode)) return {};
  if (S_ISDIR(named.st_mode)) return Problem{path, "cannot write: " + PlainFileProblem(EISDIR)};
  const std::string what = S_ISLNK(named.st_mode) ? "a symbolic link" : "not a regular file";
  return Problem{path, "cannot write: " + what + ", which a mosaic's file never replaces; nothing is written"};
}

// A folder given as the mosaic's FOLDER/NAME would put the tiles beside it,
// named after it.
Problem FolderAsNameProblem(const std::string& argument) {
  struct stat status {};
  if (stat(argument.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};
  std::string folder = argument;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return Problem{argument, "is a folder, not the mosaic's NAME: give FOLDER/NAME, such as " + folder +
                               (folder == "/" ? "" : "/") + "NAME"};
}

// The mosaic's description's path, then the tiles' paths without their
// endings: each DEM's and description's.
Problem PathsProblem(const RunInputs& read, const std::vector<std::string>& paths) {
  if (Problem problem = OutputPathProblem(read, paths.front()); Failed(problem)) return problem;
  for (size_t i = 1; i < paths.size(); ++i) {
    const std::string dem = paths[i] + ".DEM";
    if (Problem problem = OutputPathProblem(read, dem); Failed(problem)) return problem;
    if (Problem problem = DescriptionPathProblem(read, dem, paths[i] + ".terrain.json"); Failed(problem)) {
      return problem;
    }
  }
  return {};
}

struct Output {
  std::string Path;
  std::vector<uint8_t> Bytes;
};

// The files, each in whole blocks of the folder's file system, checked
// against the room it has left, so that a full disk is found before the
// first tile is written rather than after. Every file is written as a
// temporary beside the one it replaces, so a replaced file's room is not
// counted as free.
Problem CheckRoom(const std::string& folder, const std::vector<Output>& outputs) {
  struct statvfs room {};
  if (statvfs(folder.c_str(), &room) != 0 || room.f_frsize == 0) return {};
  const uint64_t block = room.f_frsize;
  uint64_t blocks = 0;
  for (const Output& output : outputs) blocks += (output.Bytes.size() + block - 1) / block;
  const uint64_t free = static_cast<uint64_t>(room.f_bavail) * block;
  if (blocks > room.f_bavail) {
    return Problem{folder, "cannot write: the mosaic takes " + std::to_string(blocks * block) +
                               " bytes in whole blocks of " + std::to_string(block) + " and its file system has " +
                               std::to_string(free) + " free; nothing is written"};
  }
  // A file system that counts its files has one for each.
  if (room.f_files != 0 && outputs.size() > room.f_favail) {
    return Problem{folder, "cannot write: the mosaic takes " + std::to_string(outputs.size()) +
                               " files and its file system has room for " + std::to_string(room.f_favail) +
                               " more; nothing is written"};
  }
  return {};
}

// A file the run made where nothing was: its path and what it is, so that
// only that very file is taken away again.
struct MadeFile {
  std::string Path;
  dev_t Device = 0;
  ino_t Inode = 0;
};

bool Missing(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

void Remember(const std::string& path, std::vector<MadeFile>& made) {
  struct stat status {};
  if (lstat(path.c_str(), &status) == 0) made.push_back({path, status.st_dev, status.st_ino});
}

// Takes away the files the run made, each only while it is still the one
// the run made.
void RemoveMade(const std::vector<MadeFile>& made) {
  for (const MadeFile& file : made) {
    struct stat status {};
    if (lstat(file.Path.c_str(), &status) == 0 && status.st_dev == file.Device && status.st_ino == file.Inode) {
      (void)unlink(file.Path.c_str());
    }
  }
}

// Tile by tile, each tile's description and DEM together as a plain
// import writes them, the mosaic's description last. A failure takes away
// every file the run made where none was, so it leaves nothing new; a tile
// it replaced stays replaced, and the mosaic's old description, if any,
// stays in place.
Problem WriteAll(const std::vector<Output>& outputs) {
  // Every description's text made first, and room for the list of files
  // made, so that memory cannot run out once the first tile is written.
  std::vector<std::string> texts;
  for (size_t i = 0; i + 1 < outputs.size(); i += 2)
    texts.emplace_back(outputs[i].Bytes.begin(), outputs[i].Bytes.end());
  std::vector<bool> fresh;
  fresh.reserve(outputs.size());
  for (const Output& output : outputs) fresh.push_back(Missing(output.Path));
  std::vector<MadeFile> made;
  made.reserve(outputs.size());
  for (size_t i = 0; i + 1 < outputs.size(); i += 2) {
    const Output& description = outputs[i];
    const Output& dem = outputs[i + 1];
    const std::string& text = texts[i / 2];
    if (Problem problem = WriteDemAndDescription(dem.Path, dem.Bytes, description.Path, text); Failed(problem)) {
      // The description goes into place before its DEM.
      if (fresh[i]) Remember(description.Path, made);
      RemoveMade(made);
      return problem;
    }
    if (fresh[i]) Remember(description.Path, made);
    if (fresh[i + 1]) Remember(dem.Path, made);
  }
  const Output& mosaic = outputs.back();
  if (const int error = WriteFileAtomically(mosaic.Path, mosaic.Bytes); error != 0) {
    RemoveMade(made);
    return Problem{mosaic.Path, "cannot write: " + PlainFileProblem(error)};
  }
  return {};
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// What the run tells when it is done.
std::string MosaicReport(const ImportOptions& options, const SourceRaster& source, const MosaicFrame& frame,
                         const AutomaticGrid& settled, const MosaicDescription& mosaic, const std::string& path,
                         size_t written, long clamped) {
  std::vector<std::string> lines;
  lines.push_back(source.Path + ": " + source.Format + ", " + std::to_string(source.Width) + " x " +
                  std::to_string(source.Height) + " pixels, band " + std::to_string(source.BandNumber));
  lines.push_back("  mosaic: " + std::to_string(frame.Grid.Columns) + " x " + std::to_string(frame.Grid.Rows) +
                  " tiles (columns x rows) of 258 x 258 points, " + std::to_string(frame.Points[0]) + " x " +
                  std::to_string(frame.Points[1]) + " points in all");
  if (settled.Grid.Columns != settled.Needed.Columns || settled.Grid.Rows != settled.Needed.Rows) {
    lines.push_back("  (the source's pixels need " + std::to_string(settled.Needed.Columns) + " x " +
                    std::to_string(settled.Needed.Rows) + " tiles; --max-tiles " + std::to_string(options.MaxTiles) +
                    " keeps the vertices " + BriefNumber(2.0 * frame.Region.XSize / frame.Points[0]) + " x " +
                    BriefNumber(2.0 * frame.Region.YSize / frame.Points[1]) + " pixels apart)");
  }
  lines.push_back("  ground: " + BriefNumber(mosaic.StepMetres[0]) + " m x " + BriefNumber(mosaic.StepMetres[1]) +
                  " m a point");
  lines.push_back("  unit: 1 unit = " + ShortNumber(mosaic.MetresPerUnit) + " m; spacings " +
                  ShortNumber(mosaic.Spacing[0]) + " x " + ShortNumber(mosaic.Spacing[1]) + " units");
  lines.push_back("  heights: " + BriefNumber(mosaic.LowestMetres) + " m to " + BriefNumber(mosaic.HighestMetres) +
                  " m");
  lines.push_back("  heights clamped: " + std::to_string(clamped));
  lines.push_back("  written: " + std::to_string(written) + (written == 1 ? " tile" : " tiles") +
                  (options.Tile ? " (" + mosaic.Tiles.front().Name + ")" : std::string()) + " and " + path);
  std::string report = std::string(ImportProgram) + ": ";
  for (const std::string& line : lines) report += PrintableText(line) + "\n";
  return report;
}

}  // namespace

void ShareHoles(std::vector<PointKind>& kinds, int columnIndex, const TileGrid& grid, int rowIndex) {
  // The points this tile shares: two columns or rows at each border with a
  // neighbour.
  const auto shared = [&](int row, int column) {
    return (columnIndex > 0 && column < 2) || (columnIndex < grid.Columns - 1 && column >= TileSteps) ||
           (rowIndex > 0 && row < 2) || (rowIndex < grid.Rows - 1 && row >= TileSteps);
  };
  std::vector<int> reach;
  for (int row = 0; row < TerrainPoints; ++row) {
    for (int column = 0; column < TerrainPoints; ++column) {
      const auto at = static_cast<size_t>(PointIndex(row, column));
      if (kinds[at] == PointKind::Hole && shared(row, column)) {
        kinds[at] = PointKind::Outside;
        reach.push_back(PointIndex(row, column));
      }
    }
  }
  // The rest of such a hole goes with it.
  while (!reach.empty()) {
    const int at = reach.back();
    reach.pop_back();
    const int row = at / TerrainPoints, column = at % TerrainPoints;
    const int next[4][2] = {{row - 1, column}, {row + 1, column}, {row, column - 1}, {row, column + 1}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[0] >= TerrainPoints || n[1] < 0 || n[1] >= TerrainPoints) continue;
      const auto neighbour = static_cast<size_t>(PointIndex(n[0], n[1]));
      if (kinds[neighbour] == PointKind::Hole) {
        kinds[neighbour] = PointKind::Outside;
        reach.push_back(PointIndex(n[0], n[1]));
      }
    }
  }
}

namespace {

CompanionRun MosaicRun(const ImportOptions& options) {
  CompanionRun run;
  run.Stream = ReportStream::Errors;
  run.Failure = CheckOptions(options);
  if (Failed(run.Failure)) return run;
  if (options.Outside == OutsideData::Fill) {
    run.Failure = Problem{"--outside",
                          "fill cannot be given with --tiles: a fill made in each tile would differ "
                          "along the seams"};
    return run;
  }
  // More tiles than the preview and the export read would be a mosaic no
  // tool of ours takes.
  static_assert(MosaicMostTiles == 65536, "MaxTilesRange names the most tiles");
  if (options.MaxTiles < 1 || options.MaxTiles > MosaicMostTiles) {
    run.Failure = Problem{"--max-tiles", MaxTilesRange};
    return run;
  }
  run.Failure = OutputFolderProblem(options.Output);
  if (Failed(run.Failure)) return run;
  run.Failure = FolderAsNameProblem(options.Output);
  if (Failed(run.Failure)) return run;
  RecordGdalErrors();
  PrepareGdal(options.TrustSource);
  SizeGdalCache();
  OpenSource open;
  const SourceRaster& source = open.Raster;
  run.Failure = OpenSourceRaster(options.Source, options.Band, options.TrustSource, open.Raster);
  if (Failed(run.Failure)) return run;
  run.Failure = DescribableSource(options.Source, source);
  if (Failed(run.Failure)) return run;
  MosaicFrame frame;
  run.Failure = FrameMosaic(options, source, frame);
  if (Failed(run.Failure)) return run;
  for (const std::string& warning : BandWarnings(source, options.HeightScale != 1.0)) {
    run.Messages.push_back(Message{MessageKind::Warning, options.Source, warning});
  }
  UndeclaredSentinel sentinel;
  run.Failure = FindUndeclaredSentinel(source, frame.Region, sentinel);
  if (Failed(run.Failure)) return run;
  SentinelView sentinelView;
  const SourceRaster* reading = &source;
  if (sentinel.Pixels > 0) {
    run.Messages.push_back(Message{MessageKind::Warning, options.Source, SentinelWarning(sentinel)});
    run.Failure = ViewSentinelAsNoData(source, sentinel.Value, sentinelView.View);
    if (Failed(run.Failure)) return run;
    reading = &sentinelView.View;
  }
  if (frame.Units.UnknownUnit) {
    run.Messages.push_back(Message{MessageKind::Warning, options.Source,
                                   "vertical unit '" + frame.Units.Unit + "' is not known: taken as metres"});
  }
  AutomaticGrid settled;
  run.Failure = SettleTiles(*options.Tiles, frame.Region, options.MaxTiles, settled);
  if (Failed(run.Failure)) return run;
  frame.Grid = settled.Grid;
  frame.Points = {MosaicPoints(frame.Grid.Columns), MosaicPoints(frame.Grid.Rows)};
  if (options.Tile) {
    run.Failure = CheckTilePlace(*options.Tile, frame.Grid);
    if (Failed(run.Failure)) return run;
  }
  MosaicName name;
  run.Failure = SplitMosaicName(options.Output, frame.Grid, name);
  if (Failed(run.Failure)) return run;
  const std::string mosaicPath = name.Folder + name.Name + ".mosaic.json";
  const std::vector<TilePlace> places = PlacesToWrite(options, frame.Grid);
  std::vector<std::string> paths = {mosaicPath};
  for (const TilePlace& place : places) paths.push_back(name.Folder + TileName(name.Name, frame.Grid, place));
  run.Failure = PathsProblem(source.Files, paths);
  if (Failed(run.Failure)) return run;

  Survey survey;
  run.Failure = SurveyRegion(options, *reading, frame, survey);
  if (Failed(run.Failure)) return run;
  if (std::string warning = HeightRangeWarning(survey.LowestMetres, survey.HighestMetres); !warning.empty()) {
    run.Messages.push_back(Message{MessageKind::Warning, options.Source, warning});
  }
  const std::array<double, 2> step = {StepMetres(frame.Ground.X, frame.Points[0]),
                                      StepMetres(frame.Ground.Y, frame.Points[1])};
  double unit = 1.0;
  run.Failure = ChooseMosaicUnit(options, frame, step, survey, unit);
  if (Failed(run.Failure)) return run;
  const std::array<float, 2> spacing = {MosaicSpacing(step[0], unit, frame.Grid.Columns),
                                        MosaicSpacing(step[1], unit, frame.Grid.Rows)};

  // Every tile's heights: their range and mean frame the one camera. The
  // tiles to write are kept; the others only counted.
  std::vector<TileHeights> kept;
  int64_t sum = 0;
  double lowest = INFINITY, highest = -INFINITY;
  long clamped = 0;
  for (int row = 1; row <= frame.Grid.Rows; ++row) {
    for (int column = 1; column <= frame.Grid.Columns; ++column) {
      TileHeights tile;
      run.Failure = MakeTileHeights(options, *reading, frame, survey, unit, column - 1, frame.Grid.Rows - row, tile);
      if (Failed(run.Failure)) return run;
      for (int16_t height : tile.Units) {
        sum += height;
        lowest = std::min(lowest, static_cast<double>(height));
        highest = std::max(highest, static_cast<double>(height));
      }
      clamped += tile.Clamped;
      const bool written = !options.Tile || (options.Tile->Row == row && options.Tile->Column == column);
      if (written) kept.push_back(std::move(tile));
    }
  }
  const double mean = static_cast<double>(sum) / (double{TerrainPointCount} * frame.Grid.Columns * frame.Grid.Rows);
  MosaicView view;
  const TerrainBox mosaicBox = MosaicBox(spacing, frame.Grid, lowest, highest, mean);
  run.Failure = PlaceMosaicView(mosaicBox, options.Camera, options.LightAzimuth, options.LightElevation, view);
  if (Failed(run.Failure)) return run;
  // Every tile's camera is the mosaic's moved by whole units.
  if (view.Position == view.Target) {
    const double growth = CameraGrowth(mosaicBox.SpacingX * TileSteps, mosaicBox.SpacingY * TileSteps, options.Camera);
    run.Failure = RegionTooSmall(options.Source, "the mosaic's region", frame.Region, frame.PixelMetres, unit, growth);
    return run;
  }
  const TerrainBox tileBox = MosaicBox(spacing, {1, 1}, lowest, highest, mean);

  const GridPlacement placement = PlaceMosaicGrid(source, frame);
  MosaicDescription mosaic;
  mosaic.Name = name.Name;
  // JSON holds UTF-8 only: a name's other bytes as the messages show them.
  mosaic.Source = PrintableText(options.Source);
  const char* wkt = GDALGetProjectionRef(source.Dataset);
  mosaic.CoordinateSystem = PrintableText(wkt != nullptr ? wkt : "");
  mosaic.Grid = frame.Grid;
  mosaic.Spacing = spacing;
  mosaic.Step = placement.Step;
  mosaic.StepMetres = step;
  mosaic.MetresPerUnit = unit;
  mosaic.HeightOffsetMetres = options.HeightOffset;
  mosaic.VerticalExaggeration = options.VerticalExaggeration;
  mosaic.LowestMetres = survey.LowestMetres;
  mosaic.HighestMetres = survey.HighestMetres;
  mosaic.View = view;
  std::vector<Output> outputs;
  size_t keptIndex = 0;
  for (int row = 1; row <= frame.Grid.Rows; ++row) {
    for (int column = 1; column <= frame.Grid.Columns; ++column) {
      MosaicTile tile;
      tile.Place = {row, column};
      tile.Name = TileName(name.Name, frame.Grid, tile.Place);
      const int rowIndex = frame.Grid.Rows - row;
      tile.Origin = TileOrigin(spacing, column - 1, rowIndex);
      tile.SourceOrigin = {placement.Origin[0] + placement.Step[0] * TileSteps * (column - 1),
                           placement.Origin[1] + placement.Step[1] * TileSteps * rowIndex};
      run.Failure = TileViewOf(view, tileBox, tile.Origin, tile.View);
      if (Failed(run.Failure)) return run;
      mosaic.Tiles.push_back(tile);
      const bool written = !options.Tile || (options.Tile->Row == row && options.Tile->Column == column);
      if (!written) continue;
      const TileHeights& heights = kept[keptIndex++];
      DemFields fields;
      fields.Name = options.Name ? *options.Name : tile.Name.substr(0, LongestName);
      fields.Comment =
          options.Comment ? *options.Comment : DefaultComment(source.Format, unit, options.VerticalExaggeration);
      fields.ColumnCount = TerrainPoints;
      fields.RowCount = TerrainPoints;
      fields.DataOffset = RowDataOffset;
      fields.SpacingX = spacing[0];
      fields.SpacingY = spacing[1];
      fields.CameraPosition = tile.View.Position;
      fields.CameraTarget = tile.View.Target;
      fields.CameraBank = 0;
      fields.Lens = options.Camera.Lens;
      fields.LightAzimuth = tile.View.Light.Azimuth;
      fields.LightElevation = tile.View.Light.Elevation;
      const std::string demPath = name.Folder + tile.Name + ".DEM";
      MadeBytes file = BuildDemFile(fields, RowsOf(heights.Units));
      if (Failed(file.Failure)) {
        run.Failure = Problem{demPath, "cannot build the DEM: " + file.Failure.Reason};
        return run;
      }
      TerrainDescription d;
      d.Source = mosaic.Source;
      d.CoordinateSystem = mosaic.CoordinateSystem;
      d.Origin = tile.SourceOrigin;
      d.Step = placement.Step;
      d.StepMetres = step;
      d.MetresPerUnit = unit;
      d.HeightOffsetMetres = options.HeightOffset;
      d.VerticalExaggeration = options.VerticalExaggeration;
      d.LowestMetres = heights.LowestMetres;
      d.HighestMetres = heights.HighestMetres;
      d.Spacing = spacing;
      d.HeightsSha256 = SceneHeightsSha256(SceneHeights(heights.Units));
      d.Points = heights.Kinds;
      outputs.push_back({name.Folder + tile.Name + ".terrain.json", Bytes(DescriptionJson(d))});
      outputs.push_back({demPath, std::move(file.Bytes)});
    }
  }
  outputs.push_back({mosaicPath, Bytes(MosaicJson(mosaic))});
  if (GdalRanOutOfMemory()) {
    run.Failure = NoMemory();
    return run;
  }
  // Checked again at the end of a long read: the paths may have changed.
  run.Failure = PathsProblem(source.Files, paths);
  if (Failed(run.Failure)) return run;
  run.Failure = CheckRoom(OutputFolder(options.Output), outputs);
  if (Failed(run.Failure)) return run;
  run.Failure = WriteAll(outputs);
  if (Failed(run.Failure)) return run;
  MosaicDescription told = mosaic;
  if (options.Tile) {
    told.Tiles = {
        mosaic.Tiles[static_cast<size_t>((options.Tile->Row - 1) * frame.Grid.Columns + options.Tile->Column - 1)]};
  }
  run.Report = MosaicReport(options, source, frame, settled, told, mosaicPath, kept.size(), clamped);
  return run;
}

}  // namespace

CompanionRun RunMosaic(const ImportOptions& options) {
  CompanionRun run = MosaicRun(options);
  // A failure after GDAL could not allocate is that shortage, whatever GDAL
  // made of it.
  if (Failed(run.Failure) && GdalRanOutOfMemory()) run.Failure = NoMemory();
  return run;
}
