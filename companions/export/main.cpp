// tervolk-export: a 3DS scene into glTF 2.0 (.glb, .gltf), a web page
// (.html) or STL (.stl). The options; the work is RunExport's, the telling
// the front end's.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>

#include "companions/front_end/front_end.h"
#include "companions/export/export_run.h"
#include "platform/version.h"

namespace {

// The number the whole text spells, if it is one: "" when it is, else the
// message. strtod tells a number too small for a double (ERANGE, near 0)
// from text that is none, which std::stod does not.
std::string ReadWholeNumber(const std::string& text, double& value) {
  if (text.empty()) return "not a number: " + text;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return "not a number: " + text;
  if (end != text.c_str() + text.size()) return "must be a positive number: " + text;
  return "";
}

// A positive finite number for CLI11's check of an option's value. Every
// such value ends in the file's 32-bit numbers, so one below the least of
// them would write zeros.
std::string Positive(const std::string& text) {
  double value = 0;
  if (std::string problem = ReadWholeNumber(text, value); !problem.empty()) return problem;
  if (!std::isfinite(value) || !(value > 0)) return "must be a positive number: " + text;
  if (value < FLT_MIN) return "must be at least 1.2e-38, the least a 32-bit number of the file holds: " + text;
  return "";
}

// A finite number of at least 0; one too small to tell from 0 counts as 0.
std::string NotNegative(const std::string& text) {
  double value = 0;
  if (std::string problem = ReadWholeNumber(text, value); !problem.empty()) {
    return problem.rfind("must", 0) == 0 ? "must be 0 or a positive number: " + text : problem;
  }
  if (!std::isfinite(value) || !(value >= 0)) return "must be 0 or a positive number: " + text;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const CompanionProgram program = StartCompanion("tervolk-export", TERVOLK_VERSION);
  // CLI11 throws as well, while the options are set up.
  try {
    CLI::App app{
        "Turns a 3DS scene into a glTF 2.0 scene (.glb, .gltf) that keeps its camera and light, or into an "
        "STL surface or solid for 3D printing (.stl), or into one web page that shows the scene in any browser "
        "(.html). The format comes from OUTPUT's extension."};
    ExportCommand command;
    ExportOptions& options = command.Options;
    NamesAFile(app.add_option("SCENE", command.ScenePath,
                              "the 3DS scene to read, or a mosaic's NAME.mosaic.json: every tile's scene beside it")
                   ->required());
    NamesAFile(
        app.add_option("OUTPUT", command.OutputPath, "the file to write: NAME.glb, NAME.gltf, NAME.html or NAME.stl")
            ->required());
    app.add_option("--aspect", command.Aspect,
                   "glTF: the cameras' picture width to height, W:H or a number (default 4:3)");
    app.add_flag("--honour-ranges", options.Gltf.HonourRanges,
                 "glTF: the cameras' own near and far ranges instead of the scene's extent");
    app.add_flag("--point-light", options.Gltf.PointLight,
                 "glTF: the light as a point light at its position, not a directional sun");
    app.add_option("--metres-per-unit", options.Gltf.MetresPerUnit,
                   "glTF: metres in one scene unit (default: the terrain description's, else 1)")
        ->check(Positive);
    CLI::Option* terrain = app.add_option("--terrain", command.TerrainPath,
                                          "the terrain description to use (default: NAME.terrain.json beside "
                                          "the scene, NAME its name up to the first '.')");
    NamesAFile(terrain)->type_name("FILE");
    app.add_flag("--no-terrain", command.NoTerrain, "ignore any terrain description: the scene exported whole")
        ->excludes(terrain);
    NamesAFile(app.add_option("--colours", command.Colours,
                              "glTF: colour the heights by this palette: a gdaldem or QGIS colour file, or "
                              "terrain, relative or grey")
                   ->type_name("FILE|NAME"));
    app.add_flag("--solid", options.Print.Solid, "STL: close the height-field mesh into a watertight solid");
    app.add_option("--base", options.Print.Base,
                   "STL: the bottom's depth below the lowest point in scene units (implies --solid; "
                   "default 5 % of the height range)")
        ->check(Positive);
    app.add_option("--scale-mm", options.Print.ScaleMillimetres,
                   "STL: scale so that the longer horizontal side is W millimetres")
        ->check(Positive)
        ->type_name("W");
    app.add_option("--vertical-exaggeration", options.Print.VerticalExaggeration,
                   "STL: stretch the heights by F about the lowest point (default 1)")
        ->check(Positive)
        ->type_name("F");
    app.add_option_function<double>(
           "--max-error", [&options](double error) { options.MaxError = error; },
           "fewer triangles: keep every point of a height-field grid within E above or below the written "
           "surface, in metres of the ground when a terrain description gives the unit, else in scene units; 0 "
           "keeps only what exactness needs")
        ->check(NotNegative)
        ->type_name("E");
    if (const auto status = ParseCompanionCommandLine(program, app, argc, argv)) return *status;
    for (const CLI::Option* option : app.get_options()) {
      if (option->count() > 0) command.GivenOptions.push_back(option->get_name());
    }
    return TellRun(program, RunExport(command));
  } catch (...) {
    return TellException(program);
  }
}
