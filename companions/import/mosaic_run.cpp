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

// The options a mosaic takes beyond a plain import's, and the output's
// folder and name, before GDAL opens anything.
Problem CheckMosaicOptions(const ImportOptions& options) {
  if (Problem problem = CheckOptions(options); Failed(problem)) return problem;
  if (options.Outside == OutsideData::Fill) {
    return Problem{"--outside",
                   "fill cannot be given with --tiles: a fill made in each tile would differ "
                   "along the seams"};
  }
  // More tiles than the preview and the export read would be a mosaic no
  // tool of ours takes.
  static_assert(MosaicMostTiles == 65536, "MaxTilesRange names the most tiles");
  if (options.MaxTiles < 1 || options.MaxTiles > MosaicMostTiles) return Problem{"--max-tiles", MaxTilesRange};
  if (Problem problem = OutputFolderProblem(options.Output); Failed(problem)) return problem;
  return FolderAsNameProblem(options.Output);
}

Problem OpenMosaicSource(const ImportOptions& options, OpenSource& open) {
  RecordGdalErrors();
  PrepareGdal(options.TrustSource);
  SizeGdalCache();
  if (Problem problem = OpenSourceRaster(options.Source, options.Band, options.TrustSource, open.Raster);
      Failed(problem)) {
    return problem;
  }
  return DescribableSource(options.Source, open.Raster);
}

// The raster the heights are read from: the source, or a view of it in
// which an undeclared sentinel is NoData; the band's warnings on the way.
Problem ChooseReading(const ImportOptions& options, const SourceRaster& source, const MosaicFrame& frame,
                      std::vector<Message>& messages, SentinelView& sentinelView, const SourceRaster*& reading) {
  for (const std::string& warning : BandWarnings(source, options.HeightScale != 1.0)) {
    messages.push_back(Message{MessageKind::Warning, options.Source, warning});
  }
  UndeclaredSentinel sentinel;
  if (Problem problem = FindUndeclaredSentinel(source, frame.Region, sentinel); Failed(problem)) return problem;
  reading = &source;
  if (sentinel.Pixels > 0) {
    messages.push_back(Message{MessageKind::Warning, options.Source, SentinelWarning(sentinel)});
    if (Problem problem = ViewSentinelAsNoData(source, sentinel.Value, sentinelView.View); Failed(problem)) {
      return problem;
    }
    reading = &sentinelView.View;
  }
  if (frame.Units.UnknownUnit) {
    messages.push_back(Message{MessageKind::Warning, options.Source,
                               "vertical unit '" + frame.Units.Unit + "' is not known: taken as metres"});
  }
  return {};
}

// The tiles over the region, and the mosaic's points they make.
Problem SettleMosaicGrid(const ImportOptions& options, MosaicFrame& frame, AutomaticGrid& settled) {
  if (Problem problem = SettleTiles(*options.Tiles, frame.Region, options.MaxTiles, settled); Failed(problem)) {
    return problem;
  }
  frame.Grid = settled.Grid;
  frame.Points = {MosaicPoints(frame.Grid.Columns), MosaicPoints(frame.Grid.Rows)};
  if (options.Tile) return CheckTilePlace(*options.Tile, frame.Grid);
  return {};
}

// Where the run writes: the mosaic's description's path, then the tiles'
// paths without their endings (as PathsProblem takes them).
struct MosaicPaths {
  MosaicName Name;
  std::string MosaicPath;
  std::vector<std::string> Paths;
};

Problem PlanMosaicPaths(const ImportOptions& options, const SourceRaster& source, const TileGrid& grid,
                        MosaicPaths& plan) {
  if (Problem problem = SplitMosaicName(options.Output, grid, plan.Name); Failed(problem)) return problem;
  plan.MosaicPath = plan.Name.Folder + plan.Name.Name + ".mosaic.json";
  plan.Paths = {plan.MosaicPath};
  for (const TilePlace& place : PlacesToWrite(options, grid)) {
    plan.Paths.push_back(plan.Name.Folder + TileName(plan.Name.Name, grid, place));
  }
  return PathsProblem(source.Files, plan.Paths);
}

// The region's heights, and the one unit and spacings of every tile.
struct MosaicScale {
  Survey Heights;
  std::array<double, 2> Step{};  // metres a grid step
  double Unit = 1.0;
  std::array<float, 2> Spacing{};
};

Problem ScaleMosaic(const ImportOptions& options, const SourceRaster& reading, const MosaicFrame& frame,
                    std::vector<Message>& messages, MosaicScale& scale) {
  if (Problem problem = SurveyRegion(options, reading, frame, scale.Heights); Failed(problem)) return problem;
  if (std::string warning = HeightRangeWarning(scale.Heights.LowestMetres, scale.Heights.HighestMetres);
      !warning.empty()) {
    messages.push_back(Message{MessageKind::Warning, options.Source, warning});
  }
  scale.Step = {StepMetres(frame.Ground.X, frame.Points[0]), StepMetres(frame.Ground.Y, frame.Points[1])};
  if (Problem problem = ChooseMosaicUnit(options, frame, scale.Step, scale.Heights, scale.Unit); Failed(problem)) {
    return problem;
  }
  scale.Spacing = {MosaicSpacing(scale.Step[0], scale.Unit, frame.Grid.Columns),
                   MosaicSpacing(scale.Step[1], scale.Unit, frame.Grid.Rows)};
  return {};
}

// The run writes the tile at row, column (1 based, row 1 the north).
bool Written(const ImportOptions& options, int row, int column) {
  return !options.Tile || (options.Tile->Row == row && options.Tile->Column == column);
}

// Every tile's heights: their range and mean frame the one camera. The
// tiles to write are kept; the others only counted.
struct MosaicTiles {
  std::vector<TileHeights> Kept;
  double Lowest = INFINITY, Highest = -INFINITY, Mean = 0;
  long Clamped = 0;
};

Problem MakeMosaicTiles(const ImportOptions& options, const SourceRaster& reading, const MosaicFrame& frame,
                        const MosaicScale& scale, MosaicTiles& tiles) {
  int64_t sum = 0;
  for (int row = 1; row <= frame.Grid.Rows; ++row) {
    for (int column = 1; column <= frame.Grid.Columns; ++column) {
      TileHeights tile;
      if (Problem problem = MakeTileHeights(options, reading, frame, scale.Heights, scale.Unit, column - 1,
                                            frame.Grid.Rows - row, tile);
          Failed(problem)) {
        return problem;
      }
      for (int16_t height : tile.Units) {
        sum += height;
        tiles.Lowest = std::min(tiles.Lowest, static_cast<double>(height));
        tiles.Highest = std::max(tiles.Highest, static_cast<double>(height));
      }
      tiles.Clamped += tile.Clamped;
      if (Written(options, row, column)) tiles.Kept.push_back(std::move(tile));
    }
  }
  tiles.Mean = static_cast<double>(sum) / (double{TerrainPointCount} * frame.Grid.Columns * frame.Grid.Rows);
  return {};
}

// The mosaic's one camera and light, and the box of a single tile that
// each tile's view is placed in.
Problem ViewMosaic(const ImportOptions& options, const MosaicFrame& frame, const MosaicScale& scale,
                   const MosaicTiles& tiles, MosaicView& view, TerrainBox& tileBox) {
  const TerrainBox mosaicBox = MosaicBox(scale.Spacing, frame.Grid, tiles.Lowest, tiles.Highest, tiles.Mean);
  if (Problem problem = PlaceMosaicView(mosaicBox, options.Camera, options.LightAzimuth, options.LightElevation, view);
      Failed(problem)) {
    return problem;
  }
  // Every tile's camera is the mosaic's moved by whole units.
  if (view.Position == view.Target) {
    const double growth = CameraGrowth(mosaicBox.SpacingX * TileSteps, mosaicBox.SpacingY * TileSteps, options.Camera);
    return RegionTooSmall(options.Source, "the mosaic's region", frame.Region, frame.PixelMetres, scale.Unit, growth);
  }
  tileBox = MosaicBox(scale.Spacing, {1, 1}, tiles.Lowest, tiles.Highest, tiles.Mean);
  return {};
}

// What the mosaic's description and each tile's say alike: the grid's
// step, the one unit and what was done to the heights.
template <typename Description>
void DescribeShared(const ImportOptions& options, const MosaicScale& scale, const GridPlacement& placement,
                    Description& description) {
  description.Spacing = scale.Spacing;
  description.Step = placement.Step;
  description.StepMetres = scale.Step;
  description.MetresPerUnit = scale.Unit;
  description.HeightOffsetMetres = options.HeightOffset;
  description.VerticalExaggeration = options.VerticalExaggeration;
}

// The mosaic's description without its tiles.
MosaicDescription DescribeMosaic(const ImportOptions& options, const SourceRaster& source, const std::string& name,
                                 const TileGrid& grid, const MosaicScale& scale, const GridPlacement& placement,
                                 const MosaicView& view) {
  MosaicDescription mosaic;
  mosaic.Name = name;
  // JSON holds UTF-8 only: a name's other bytes as the messages show them.
  mosaic.Source = PrintableText(options.Source);
  const char* wkt = GDALGetProjectionRef(source.Dataset);
  mosaic.CoordinateSystem = PrintableText(wkt != nullptr ? wkt : "");
  mosaic.Grid = grid;
  DescribeShared(options, scale, placement, mosaic);
  mosaic.LowestMetres = scale.Heights.LowestMetres;
  mosaic.HighestMetres = scale.Heights.HighestMetres;
  mosaic.View = view;
  return mosaic;
}

// A tile of the mosaic's description: its place, origins and view.
Problem DescribeTile(const std::string& mosaicName, const TileGrid& grid, const MosaicScale& scale,
                     const GridPlacement& placement, const MosaicView& view, const TerrainBox& tileBox, int row,
                     int column, MosaicTile& tile) {
  tile.Place = {row, column};
  tile.Name = TileName(mosaicName, grid, tile.Place);
  const int rowIndex = grid.Rows - row;
  tile.Origin = TileOrigin(scale.Spacing, column - 1, rowIndex);
  tile.SourceOrigin = {placement.Origin[0] + placement.Step[0] * TileSteps * (column - 1),
                       placement.Origin[1] + placement.Step[1] * TileSteps * rowIndex};
  return TileViewOf(view, tileBox, tile.Origin, tile.View);
}

DemFields TileDemFields(const ImportOptions& options, const SourceRaster& source, const MosaicScale& scale,
                        const MosaicTile& tile) {
  DemFields fields;
  fields.Name = options.Name ? *options.Name : tile.Name.substr(0, LongestName);
  fields.Comment =
      options.Comment ? *options.Comment : DefaultComment(source.Format, scale.Unit, options.VerticalExaggeration);
  fields.ColumnCount = TerrainPoints;
  fields.RowCount = TerrainPoints;
  fields.DataOffset = RowDataOffset;
  fields.SpacingX = scale.Spacing[0];
  fields.SpacingY = scale.Spacing[1];
  fields.CameraPosition = tile.View.Position;
  fields.CameraTarget = tile.View.Target;
  fields.CameraBank = 0;
  fields.Lens = options.Camera.Lens;
  fields.LightAzimuth = tile.View.Light.Azimuth;
  fields.LightElevation = tile.View.Light.Elevation;
  return fields;
}

// A written tile's two files, its description then its DEM, as WriteAll
// takes them.
Problem PackTile(const ImportOptions& options, const SourceRaster& source, const std::string& folder,
                 const MosaicDescription& mosaic, const MosaicScale& scale, const GridPlacement& placement,
                 const MosaicTile& tile, const TileHeights& heights, std::vector<Output>& outputs) {
  const std::string demPath = folder + tile.Name + ".DEM";
  MadeBytes file = BuildDemFile(TileDemFields(options, source, scale, tile), RowsOf(heights.Units));
  if (Failed(file.Failure)) return Problem{demPath, "cannot build the DEM: " + file.Failure.Reason};
  TerrainDescription d;
  d.Source = mosaic.Source;
  d.CoordinateSystem = mosaic.CoordinateSystem;
  d.Origin = tile.SourceOrigin;
  DescribeShared(options, scale, placement, d);
  d.LowestMetres = heights.LowestMetres;
  d.HighestMetres = heights.HighestMetres;
  d.HeightsSha256 = SceneHeightsSha256(SceneHeights(heights.Units));
  d.Points = heights.Kinds;
  outputs.push_back({folder + tile.Name + ".terrain.json", Bytes(DescriptionJson(d))});
  outputs.push_back({demPath, std::move(file.Bytes)});
  return {};
}

// Every tile into the mosaic's description, the written ones packed as
// files, the mosaic's description last.
Problem PackMosaic(const ImportOptions& options, const SourceRaster& source, const MosaicPaths& plan,
                   const TileGrid& grid, const MosaicScale& scale, const GridPlacement& placement,
                   const TerrainBox& tileBox, const MosaicTiles& tiles, MosaicDescription& mosaic,
                   std::vector<Output>& outputs) {
  size_t keptIndex = 0;
  for (int row = 1; row <= grid.Rows; ++row) {
    for (int column = 1; column <= grid.Columns; ++column) {
      MosaicTile tile;
      if (Problem problem =
              DescribeTile(plan.Name.Name, grid, scale, placement, mosaic.View, tileBox, row, column, tile);
          Failed(problem)) {
        return problem;
      }
      mosaic.Tiles.push_back(tile);
      if (!Written(options, row, column)) continue;
      if (Problem problem = PackTile(options, source, plan.Name.Folder, mosaic, scale, placement, tile,
                                     tiles.Kept[keptIndex++], outputs);
          Failed(problem)) {
        return problem;
      }
    }
  }
  outputs.push_back({plan.MosaicPath, Bytes(MosaicJson(mosaic))});
  return {};
}

Problem CheckAndWrite(const ImportOptions& options, const SourceRaster& source, const MosaicPaths& plan,
                      const std::vector<Output>& outputs) {
  if (GdalRanOutOfMemory()) return NoMemory();
  // Checked again at the end of a long read: the paths may have changed.
  if (Problem problem = PathsProblem(source.Files, plan.Paths); Failed(problem)) return problem;
  if (Problem problem = CheckRoom(OutputFolder(options.Output), outputs); Failed(problem)) return problem;
  return WriteAll(outputs);
}

CompanionRun MosaicRun(const ImportOptions& options) {
  CompanionRun run;
  run.Stream = ReportStream::Errors;
  run.Failure = CheckMosaicOptions(options);
  if (Failed(run.Failure)) return run;
  OpenSource open;
  const SourceRaster& source = open.Raster;
  run.Failure = OpenMosaicSource(options, open);
  if (Failed(run.Failure)) return run;
  MosaicFrame frame;
  run.Failure = FrameMosaic(options, source, frame);
  if (Failed(run.Failure)) return run;
  SentinelView sentinelView;
  const SourceRaster* reading = &source;
  run.Failure = ChooseReading(options, source, frame, run.Messages, sentinelView, reading);
  if (Failed(run.Failure)) return run;
  AutomaticGrid settled;
  run.Failure = SettleMosaicGrid(options, frame, settled);
  if (Failed(run.Failure)) return run;
  MosaicPaths plan;
  run.Failure = PlanMosaicPaths(options, source, frame.Grid, plan);
  if (Failed(run.Failure)) return run;

  MosaicScale scale;
  run.Failure = ScaleMosaic(options, *reading, frame, run.Messages, scale);
  if (Failed(run.Failure)) return run;
  MosaicTiles tiles;
  run.Failure = MakeMosaicTiles(options, *reading, frame, scale, tiles);
  if (Failed(run.Failure)) return run;
  MosaicView view;
  TerrainBox tileBox;
  run.Failure = ViewMosaic(options, frame, scale, tiles, view, tileBox);
  if (Failed(run.Failure)) return run;

  const GridPlacement placement = PlaceMosaicGrid(source, frame);
  MosaicDescription mosaic = DescribeMosaic(options, source, plan.Name.Name, frame.Grid, scale, placement, view);
  std::vector<Output> outputs;
  run.Failure = PackMosaic(options, source, plan, frame.Grid, scale, placement, tileBox, tiles, mosaic, outputs);
  if (Failed(run.Failure)) return run;
  run.Failure = CheckAndWrite(options, source, plan, outputs);
  if (Failed(run.Failure)) return run;
  MosaicDescription told = mosaic;
  if (options.Tile) {
    told.Tiles = {
        mosaic.Tiles[static_cast<size_t>((options.Tile->Row - 1) * frame.Grid.Columns + options.Tile->Column - 1)]};
  }
  run.Report = MosaicReport(options, source, frame, settled, told, plan.MosaicPath, tiles.Kept.size(), tiles.Clamped);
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
