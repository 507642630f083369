// tervolk-export: a 3DS scene into glTF 2.0 (.glb, .gltf), a web page
// (.html) or STL (.stl).
// Options are parsed here; the work is done by ReadSceneFile and
// ExportScene, and the file is written all or nothing.
#include <CLI/CLI.hpp>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "platform/plain_file.h"
#include "scene_read/read_scene.h"

namespace {

constexpr char ProgramName[] = "tervolk-export";
constexpr char ProgramVersion[] = "tervolk-export " TERVOLK_VERSION;

// Returns the exit status, so a caller can report and leave in one statement.
int Fail(const std::string& message) {
  std::cerr << ProgramName << ": " << message << "\n";
  return 1;
}

// A positive finite number for CLI11's check of an option's value.
std::string Positive(const std::string& text) {
  double value = 0;
  size_t used = 0;
  try {
    // stod throws for text without a number and also for one out of double's range, so "1e999" is
    // reported as not a number.
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return "not a number: " + text;
  }
  // stod stops quietly at the first character it cannot use: "5mm" gives 5 with one character
  // used, and the length comparison refuses it.
  if (used != text.size() || !std::isfinite(value) || !(value > 0)) return "must be a positive number: " + text;
  // An empty string tells CLI11 that the value passed; any other text is its error message.
  return "";
}

// A finite number of at least 0.
std::string NotNegative(const std::string& text) {
  double value = 0;
  size_t used = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return "not a number: " + text;
  }
  // Differs from Positive only in letting 0 through, which --max-error takes as a bound of its
  // own.
  if (used != text.size() || !std::isfinite(value) || !(value >= 0)) return "must be 0 or a positive number: " + text;
  return "";
}

}  // namespace

namespace {

// Settles everything about the command line before the scene is read, and has all output bytes in
// memory before the file is touched. Returns the process's exit status.
int Run(int argc, char** argv) {
  CLI::App app{
      "Turns a 3DS scene into a glTF 2.0 scene (.glb, .gltf) that keeps its camera and light, or into an "
      "STL surface or solid for 3D printing (.stl), or into one web page that shows the scene in any browser "
      "(.html). The format comes from OUTPUT's extension.",
      ProgramName};
  app.set_version_flag("--version", ProgramVersion);
  // The default goes through the same parser as a given value, so the ratio in the options is set
  // in either case.
  std::string input, output, aspect = "4:3";
  ExportOptions options;
  app.add_option("SCENE", input, "the 3DS scene to read")->required();
  app.add_option("OUTPUT", output, "the file to write: NAME.glb, NAME.gltf, NAME.html or NAME.stl")->required();
  // The option pointers are kept because count() later tells a given option from a default, which
  // the value alone cannot.
  auto* aspectOption =
      app.add_option("--aspect", aspect, "glTF: the cameras' picture width to height, W:H or a number (default 4:3)");
  auto* rangesOption = app.add_flag("--honour-ranges", options.Gltf.HonourRanges,
                                    "glTF: the cameras' own near and far ranges instead of the scene's extent");
  auto* pointOption = app.add_flag("--point-light", options.Gltf.PointLight,
                                   "glTF: the light as a point light at its position, not a directional sun");
  auto* metresOption =
      app.add_option("--metres-per-unit", options.Gltf.MetresPerUnit, "glTF: metres in one scene unit (default 1)")
          ->check(Positive);
  auto* solidOption =
      app.add_flag("--solid", options.Print.Solid, "STL: close the height-field mesh into a watertight solid");
  auto* baseOption = app.add_option("--base", options.Print.Base,
                                    "STL: the bottom's depth below the lowest point in scene units (implies --solid; "
                                    "default 5 % of the height range)")
                         ->check(Positive);
  auto* scaleOption = app.add_option("--scale-mm", options.Print.ScaleMillimetres,
                                     "STL: scale so that the longer horizontal side is W millimetres")
                          ->check(Positive)
                          ->type_name("W");
  auto* exaggerationOption = app.add_option("--vertical-exaggeration", options.Print.VerticalExaggeration,
                                            "STL: stretch the heights by F about the lowest point (default 1)")
                                 ->check(Positive)
                                 ->type_name("F");
  // A plain double receives the value; it moves into the optional MaxError only if the option was
  // given, so that leaving it out differs from asking for 0.
  double maxError = 0;
  auto* maxErrorOption = app.add_option("--max-error", maxError,
                                        "fewer triangles: keep every point of a height-field grid within E (scene "
                                        "units) above or below the written surface; 0 keeps only what exactness needs")
                             ->check(NotNegative)
                             ->type_name("E");
  try {
    // Help and version requests arrive as exceptions derived from ParseError, so their handlers
    // must stand before the general one or they would be reported as errors.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << ProgramName << ": " << e.what() << "\n"
              << "Try '" << ProgramName << " --help' for more information.\n";
    // Usage errors end with 1 like the other failures here, instead of CLI11's own code.
    return 1;
  }

  const ExportFormat format = FormatOfOutput(output);
  if (format == ExportFormat::Unknown) {
    return Fail(output + ": unknown output format: the name must end in .glb, .gltf, .html or .stl");
  }
  const std::vector<CLI::Option*> gltfOnly = {aspectOption, rangesOption, pointOption, metresOption};
  const std::vector<CLI::Option*> stlOnly = {solidOption, baseOption, scaleOption, exaggerationOption};
  // Refuses options that the chosen format would ignore: --solid with a .glb or .html, --aspect
  // with an .stl, even when the value given equals the default. --max-error is in neither list
  // because it works on the scene before the formats part.
  for (CLI::Option* option : format == ExportFormat::Stl ? gltfOnly : stlOnly) {
    if (option->count() > 0) {
      return Fail(option->get_name() + " applies to " + (format == ExportFormat::Stl ? "glTF" : "STL") +
                  " output only, not to " + output);
    }
  }
  if (!ParseAspectRatio(aspect, options.Gltf.AspectRatio)) {
    return Fail("--aspect: not a width to height ratio such as 4:3 or 1.5: " + aspect);
  }
  // Has to follow the parse, since --base alone asks for a solid.
  if (baseOption->count() > 0) options.Print.Solid = true;
  options.Page.Title = std::filesystem::path(input).filename().string();
  // Giving the option is what counts, whatever its value: --metres-per-unit 1 says that units are
  // metres, while the default of 1 says nothing.
  options.Page.UnitIsMetres = metresOption->count() > 0;
  if (maxErrorOption->count() > 0) options.MaxError = maxError;
  // Checked before any reading or writing, so that the export does not replace its own source.
  if (SameFile(input, output)) {
    return Fail(output + ": is the scene itself (the same file as " + input + "); nothing is written");
  }

  Scene scene;
  std::string problem;
  if (!ReadSceneFile(input, scene, problem)) return Fail(input + ": " + problem);
  const ExportResult result = ExportScene(scene, format, options);
  // Notes go out before the error is looked at, so a failed export still shows them. They use
  // standard error, which leaves standard output to the summary.
  for (const std::string& note : result.Notes) std::cerr << ProgramName << ": " << input << ": " << note << "\n";
  if (!result.Error.empty()) return Fail(input + ": " + result.Error);
  // A result other than 0 is an error number, which PlainFileProblem turns into text.
  if (const int error = WriteFileAtomically(output, result.Bytes); error != 0) {
    return Fail(output + ": cannot write: " + PlainFileProblem(error));
  }
  std::cout << output << ": " << result.Summary << ", " << result.Bytes.size() << " bytes\n";
  if (!result.Simplification.empty()) std::cout << output << ": " << result.Simplification << "\n";
  // Output may sit in a buffer until now; flushing brings a failed write to light, so the stream's
  // state decides the exit status. The exported file is already in place at this point, even when
  // the status is 1.
  std::cout << std::flush;
  return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past a file size limit then fails with EFBIG and a message.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  // A scene near the reading module's size bound needs some hundred
  // megabytes on the way to its file; without them nothing is written.
  try {
    // Exceptions leave Run before they are reported, so its scene and byte buffers are already
    // released when Fail builds its message. bad_alloc is caught first because it derives from
    // std::exception.
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory");
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
