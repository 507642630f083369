// tervolk-import: a real elevation raster in, a DEM file that tervolk
// converts out. The options; the work is RunImport's, the telling the front
// end's.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "companions/front_end/front_end.h"
#include "companions/import/import_run.h"
#include "companions/import/mosaic_run.h"
#include "platform/version.h"

namespace {

// The mosaic options' texts as typed, kept until the parse is done: they are
// checked against each other only then.
struct MosaicTexts {
  // An empty text here may mean the option was left out or was typed with an empty value. Only the
  // option's count tells the two apart, which is why the pointers below are kept.
  std::string Tiles;
  std::string Tile;
  // The app owns the options behind these three pointers. They stay null until AddMosaicOptions
  // sets them, and TakeMosaicTexts follows them unchecked, so it must run after that and while the
  // app still exists.
  CLI::Option* TilesOption = nullptr;
  CLI::Option* MaxTilesOption = nullptr;
  CLI::Option* TileOption = nullptr;
};

// The two names without dashes are positional, and CLI11 fills them in the order they are added:
// the first bare argument becomes the source, the second the output. Swapping the two calls would
// swap their meaning.
void AddFileOptions(CLI::App& app, ImportOptions& options) {
  NamesAFile(
      app.add_option("SOURCE", options.Source, "the elevation raster (GeoTIFF, SRTM .hgt, ESRI ASCII grid, PNG, ...)")
          ->required());
  NamesAFile(app.add_option("DEM", options.Output,
                            "the DEM file to write; with --tiles the mosaic's FOLDER/NAME, its tiles NAME_RrCc.DEM")
                 ->required());
  NumberWithin<int>(app.add_option("--band", options.Band, "the band to read (default 1)"), BandRange);
}

void AddRegionOptions(CLI::App& app, ImportOptions& options) {
  // Makes the callback that stores four numbers in an optional region, which stays empty when its
  // option is not given. Indexing up to values[3] relies on the expected(4) of both options below,
  // which fails the parse on another count. With --window 10 20 300 400 the region becomes {10,
  // 20, 300, 400}. The region is held by reference, so the options must outlive the parse.
  const auto four = [](std::optional<std::array<double, 4>>& region) {
    return [&region](const std::vector<double>& values) { region = {values[0], values[1], values[2], values[3]}; };
  };
  NumberWithin<double>(app.add_option_function<std::vector<double>>("--window", four(options.Window),
                                                                    "the region in pixels: XOFF YOFF XSIZE YSIZE")
                           ->expected(4),
                       WindowRange);
  NumberWithin<double>(
      app.add_option_function<std::vector<double>>("--bounds", four(options.Bounds),
                                                   "the region in the raster's coordinates: WEST SOUTH EAST NORTH")
          ->expected(4),
      BoundsRange);
  // The method's name is taken as typed and not checked against the list here. Left empty, it asks
  // for the default, which depends on whether the region shrinks or grows.
  app.add_option("--resample", options.Resample,
                 "GDAL's method: nearest, bilinear, cubic, cubicspline, lanczos, average, rms, mode, gauss "
                 "(default average when shrinking, bilinear when enlarging)");
}

void AddHeightOptions(CLI::App& app, ImportOptions& options) {
  NumberWithin<double>(
      app.add_option("--height-scale", options.HeightScale, "metres per raw height value, for rasters without a unit"),
      HeightScaleRange);
  NumberWithin<double>(app.add_option("--height-offset", options.HeightOffset, "metres added to every height"),
                       HeightOffsetRange);
  // The vector's length carries the meaning: empty when the option is absent, one number for both
  // directions, two for X and Y.
  NumberWithin<double>(
      app.add_option("--spacing", options.Spacing, "the ground size of a source pixel in metres: METRES or X Y")
          ->expected(1, 2),
      SpacingRange);
  // Set through a callback so that the optional stays empty without the option; no number has to
  // stand for the default choice of unit.
  NumberWithin<double>(app.add_option_function<double>(
                           "--metres-per-unit", [&options](double unit) { options.MetresPerUnit = unit; },
                           "metres per scene unit (default the finest that fits)"),
                       MetresPerUnitRange);
  NumberWithin<double>(
      app.add_option("--vertical-exaggeration", options.VerticalExaggeration, "factor on the heights only (default 1)"),
      ExaggerationRange);
  // The transformer swaps the word for its enumerator before CLI11 converts it. Matching heeds
  // case, so "fill" is taken while "Fill" fails the parse.
  app.add_option("--outside", options.Outside,
                 "NoData reaching the region's edge: apron (a flat apron at the lowest height, the default) or fill "
                 "(filled from the data like the holes)")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, OutsideData>{{"apron", OutsideData::Apron}, {"fill", OutsideData::Fill}}));
}

void AddLabelOptions(CLI::App& app, ImportOptions& options) {
  // Without the option the name stays unset, which differs from a name typed as empty. The length
  // in the help text is not enforced here.
  app.add_option_function<std::string>(
      "--name", [&options](const std::string& name) { options.Name = name; },
      "the DEM's name, up to 31 characters (default the file's stem)");
  app.add_option_function<std::string>(
      "--comment", [&options](const std::string& comment) { options.Comment = comment; },
      "the DEM's comment, up to 71 characters (default format and unit)");
}

void AddViewOptions(CLI::App& app, ImportOptions& options) {
  NumberWithin<double>(app.add_option("--camera-azimuth", options.Camera.Azimuth,
                                      "where the camera stands, compass degrees from north (default 180)"),
                       AzimuthRange);
  NumberWithin<double>(app.add_option("--camera-elevation", options.Camera.Elevation,
                                      "the camera's angle above the horizontal (default 30)"),
                       CameraElevationRange);
  NumberWithin<int32_t>(app.add_option("--lens", options.Camera.Lens, "the camera's lens in mm (default 50)"),
                        LensRange);
  // The default in the help is plain text; the one that counts is the initial value in
  // ImportOptions. Change both together.
  NumberWithin<double>(
      app.add_option("--light-azimuth", options.LightAzimuth, "where the light stands, compass degrees (default 315)"),
      AzimuthRange);
  NumberWithin<double>(
      app.add_option("--light-elevation", options.LightElevation, "the light's angle above the horizon (default 45)"),
      LightElevationRange);
}

// The texts are bound by reference, so `mosaic` must outlive the parse.
void AddMosaicOptions(CLI::App& app, ImportOptions& options, MosaicTexts& mosaic) {
  mosaic.TilesOption =
      app.add_option("--tiles", mosaic.Tiles,
                     "cut the region into a mosaic of COLSxROWS tiles, or auto: as many as the source's pixels need");
  // This number goes straight into the options, where a typed value equal to the default looks
  // like no option at all. The kept pointer lets TakeMosaicTexts notice it even then.
  mosaic.MaxTilesOption = NumberWithin<int>(
      app.add_option("--max-tiles", options.MaxTiles,
                     "the most tiles --tiles may make (default " + std::to_string(DefaultMaxTiles) + ")"),
      MaxTilesRange);
  mosaic.TileOption = app.add_option("--tile", mosaic.Tile,
                                     "with --tiles, write only the tile at ROW,COLUMN (and the mosaic's description)");
}

void AddTrustOption(CLI::App& app, ImportOptions& options) {
  app.add_flag("--trust-source", options.TrustSource,
               "let GDAL read what the source names: the network, other files' raw bytes, any format, Python");
}

// The mosaic's texts into `options`, in the order the user is told about
// them: a bad --tiles before a --max-tiles or --tile without it.
Problem TakeMosaicTexts(const MosaicTexts& mosaic, ImportOptions& options) {
  // An empty value is still the option given, and refused as its text.
  if (mosaic.TilesOption->count() > 0) {
    // Parsed into a local first, so a refused text leaves the options without tiles.
    TileRequest request;
    if (Problem problem = ParseTiles(mosaic.Tiles, request); Failed(problem)) return problem;
    options.Tiles = request;
  }
  // Relies on the block above having run: by now the tiles are set exactly when --tiles was given
  // and well formed.
  if (mosaic.MaxTilesOption->count() > 0 && !options.Tiles) return Problem{"--max-tiles", "needs --tiles"};
  if (mosaic.TileOption->count() > 0) {
    TilePlace place;
    // Tested before the text is parsed, so a malformed --tile without --tiles is told that it
    // needs --tiles.
    if (!options.Tiles) return Problem{"--tile", "needs --tiles"};
    // Only the text is handed over, not the grid, so whether the tile lies inside the mosaic is
    // not settled here.
    if (Problem problem = ParseTilePlace(mosaic.Tile, place); Failed(problem)) return problem;
    options.Tile = place;
  }
  return Problem{};
}

// Wraps a refusal made before any run has started as a run that failed, so that main tells it
// through TellRun like the outcome of a real one.
CompanionRun Refused(Problem problem) {
  CompanionRun run;
  run.Stream = ReportStream::Errors;
  run.Failure = std::move(problem);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  // Made outside the try block because the handler needs it to tell the exception.
  const CompanionProgram program = StartCompanion(ImportProgram, TERVOLK_VERSION);
  // CLI11 throws as well, while the options are set up.
  try {
    // The options and texts are declared before the app, which keeps references to them, so they
    // are destroyed after it.
    ImportOptions options;
    MosaicTexts mosaic;
    CLI::App app{"Turn an elevation raster that GDAL reads into a DEM file for tervolk."};
    // --help lists the options in the order they are added.
    AddFileOptions(app, options);
    AddRegionOptions(app, options);
    AddHeightOptions(app, options);
    AddLabelOptions(app, options);
    AddViewOptions(app, options);
    AddMosaicOptions(app, options, mosaic);
    AddTrustOption(app, options);
    app.footer("Exit status: 0 when the DEM file is written, 1 on any failure.");
    // A status here ends the program before any work is done; an empty result means the parse
    // succeeded and the run goes on.
    if (const auto status = ParseCompanionCommandLine(program, app, argc, argv)) return *status;
    // Progress is shown only when standard error is a terminal, so a report redirected to a file
    // or pipe stays free of it.
    options.Progress = isatty(STDERR_FILENO) != 0;
    if (Problem problem = TakeMosaicTexts(mosaic, options); Failed(problem)) {
      return TellRun(program, Refused(std::move(problem)));
    }
    // The presence of a tile request alone picks the run: --tiles 2x3 leads to RunMosaic, no
    // --tiles to RunImport.
    return TellRun(program, options.Tiles ? RunMosaic(options) : RunImport(options));
  } catch (...) {
    // The exception is not passed along, so this call belongs inside the handler, where it is
    // still the current one.
    return TellException(program);
  }
}
