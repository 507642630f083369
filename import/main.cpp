// tervolk-import: a real elevation raster in, a DEM file that tervolk
// converts out. main parses the options and reports; the work is RunImport.
#include <CLI/CLI.hpp>
#include <cpl_error.h>
#include <gdal.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <map>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "import/import_run.h"
#include "import/source_check.h"

#ifndef TERVOLK_VERSION
// Stands in when the build defines no version, so --version then prints "tervolk-import unknown".
#define TERVOLK_VERSION "unknown"
#endif

namespace {

constexpr const char* Program = "tervolk-import";

// The message is passed as an argument, not as the format, so a percent sign in a path or an error
// text prints literally.
void Complain(const std::string& message) { std::fprintf(stderr, "%s: %s\n", Program, message.c_str()); }

// An empty vector means the option was not given and becomes nullopt. Otherwise values must hold
// at least N numbers, since the loop indexes without checking; for --window and --bounds,
// expected(4) makes the parser see to that. So 0 0 512 256 becomes an array of four.
template <size_t N>
std::optional<std::array<double, N>> Fixed(const std::vector<double>& values) {
  if (values.empty()) return std::nullopt;
  std::array<double, N> fixed{};
  for (size_t i = 0; i < N; ++i) fixed[i] = values[i];
  return fixed;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past a file size limit then fails with EFBIG and a message.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  // CLI11 keeps references to these fields and writes one only when its option is given, so the
  // defaults set in ImportOptions hold for the rest.
  ImportOptions options;
  // The options that may be absent are parsed into plain locals and copied into their
  // std::optional fields after the parse. They must outlive app.parse, which writes to them.
  std::vector<double> window, bounds;
  std::string name, comment;
  double metresPerUnit = 0.0;

  CLI::App app{"Turn an elevation raster that GDAL reads into a DEM file for tervolk.", Program};
  app.set_version_flag("--version", std::string(Program) + " " + TERVOLK_VERSION);
  app.add_option("SOURCE", options.Source, "the elevation raster (GeoTIFF, SRTM .hgt, ESRI ASCII grid, PNG, ...)")
      ->required();
  app.add_option("DEM", options.Output, "the DEM file to write")->required();
  app.add_option("--band", options.Band, "the band to read (default 1)");
  app.add_option("--window", window, "the region in pixels: XOFF YOFF XSIZE YSIZE")->expected(4);
  app.add_option("--bounds", bounds, "the region in the raster's coordinates: WEST SOUTH EAST NORTH")->expected(4);
  app.add_option("--resample", options.Resample,
                 "GDAL's method: nearest, bilinear, cubic, cubicspline, lanczos, average, rms, mode, gauss "
                 "(default average when shrinking, bilinear when enlarging)");
  app.add_option("--height-scale", options.HeightScale, "metres per raw height value, for rasters without a unit");
  app.add_option("--height-offset", options.HeightOffset, "metres added to every height");
  app.add_option("--spacing", options.Spacing, "the ground size of a source pixel in metres: METRES or X Y")
      ->expected(1, 2);
  // The option's handle is kept because the value alone cannot tell an absent option from a typed
  // 0.
  auto* unitOption =
      app.add_option("--metres-per-unit", metresPerUnit, "metres per scene unit (default the finest that fits)");
  app.add_option("--vertical-exaggeration", options.VerticalExaggeration, "factor on the heights only (default 1)");
  // The transformer turns the word into its enumerator before it is stored; a word such as "flat"
  // fails the parse.
  app.add_option("--outside", options.Outside,
                 "NoData reaching the region's edge: apron (a flat apron at the lowest height, the default) or fill "
                 "(filled from the data like the holes)")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, OutsideData>{{"apron", OutsideData::Apron}, {"fill", OutsideData::Fill}}));
  auto* nameOption = app.add_option("--name", name, "the DEM's name, up to 31 characters (default the file's stem)");
  auto* commentOption =
      app.add_option("--comment", comment, "the DEM's comment, up to 71 characters (default format and unit)");
  app.add_option("--camera-azimuth", options.Camera.Azimuth,
                 "where the camera stands, compass degrees from north (default 180)");
  app.add_option("--camera-elevation", options.Camera.Elevation,
                 "the camera's angle above the horizontal (default 30)");
  app.add_option("--lens", options.Camera.Lens, "the camera's lens in mm (default 50)");
  app.add_option("--light-azimuth", options.LightAzimuth, "where the light stands, compass degrees (default 315)");
  app.add_option("--light-elevation", options.LightElevation, "the light's angle above the horizon (default 45)");
  app.add_flag("--trust-source", options.TrustSource,
               "let GDAL read what the source names: the network, other files' raw bytes, any format, Python");
  app.footer("Exit status: 0 when the DEM file is written, 1 on any failure.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 also throws for --help and --version, with the success code; app.exit then prints the
    // text asked for and returns 0.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    // Real parse errors return 1 rather than CLI11's own codes, such as 106 for a missing required
    // argument, which keeps the footer's promise.
    Complain(error.what());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", Program);
    return 1;
  }
  options.Window = Fixed<4>(window);
  options.Bounds = Fixed<4>(bounds);
  // An option tests true when it appeared on the command line, so a typed 0 reaches RunImport as
  // 0, not as "choose the default".
  if (*unitOption) options.MetresPerUnit = metresPerUnit;
  if (*nameOption) options.Name = name;
  if (*commentOption) options.Comment = comment;
  // Progress is shown only when standard error is a terminal, which keeps it out of redirected
  // logs.
  options.Progress = isatty(STDERR_FILENO) != 0;

  // GDAL's messages would print themselves; the failures come back here and
  // are told once, in the program's words.
  CPLSetErrorHandler(CPLQuietErrorHandler);
  // Comes before RunImport, so the choice about trusting the source is in place when the import
  // starts.
  PrepareGdal(options.TrustSource);
  std::vector<std::string> report;
  const std::string error = RunImport(options, report);
  // An empty text is success. On failure only the message is printed, and whatever the report had
  // gathered is dropped.
  if (!error.empty()) {
    Complain(error);
    return 1;
  }
  // Only the first line carries the program's name: "a" and "b" print as "tervolk-import: a" and
  // "b". Both formats take two strings, so later lines pass an empty one first.
  for (size_t i = 0; i < report.size(); ++i) {
    std::fprintf(stderr, i == 0 ? "%s: %s\n" : "%s%s\n", i == 0 ? Program : "", report[i].c_str());
  }
  return 0;
}
