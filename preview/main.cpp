// tervolk-preview: draws a 3DS scene as its camera sees it into a PNG.
// Parses the options, runs the preview and reports; exit 0 or 1.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <new>
#include <string>

#include "preview/preview.h"

#ifndef TERVOLK_VERSION
// Must stay a string literal, because it is joined to the literals beside it at compile time.
#define TERVOLK_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  // A write past a file size limit then fails with EFBIG and a message.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app{"Draws a 3DS scene as the scene's own camera sees it, lit by its light, into a PNG picture."};
  app.name("tervolk-preview");
  app.set_version_flag("--version", "tervolk-preview " TERVOLK_VERSION);
  PreviewOptions options;
  // Both stay text until parsing is done; the defaults then pass the same checks as typed values
  // and overwrite those in PreviewOptions.
  std::string size = "1024x768";
  std::string background = "87CEEB";
  app.add_option("SCENE", options.ScenePath, "The 3DS scene to draw")->required();
  app.add_option("PICTURE", options.PicturePath, "The PNG picture to write (replaced whole)")->required();
  app.add_option("--size", size, "Picture size WIDTHxHEIGHT, each 1 to 16384 (default 1024x768)");
  app.add_option("--background", background, "Colour of every pixel no face covers, RRGGBB (default 87CEEB)");
  app.add_option("--camera", options.CameraName, "Draw through the camera of this name (default: the first by name)");
  app.add_option("--fov", options.FieldOfView, "Horizontal field of view in degrees, above 0 and below 180");
  app.add_flag("--honour-ranges", options.HonourRanges, "Clip at the camera's own near and far ranges");
  app.add_flag("--map", options.Map, "Draw a top view with the camera, its view and the light marked");
  app.add_flag("--small", options.Small, "Compress the picture hard (slower) instead of fast");
  try {
    // CLI11 reports help and version requests as exceptions derived from ParseError, so their
    // handlers must come before the general one, which would turn them into exit 1.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::fputs("tervolk-preview " TERVOLK_VERSION "\n", stdout);
    return 0;
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "tervolk-preview: %s\nTry 'tervolk-preview --help' for more information.\n", error.what());
    return 1;
  }
  const auto refuse = [](const std::string& message) {
    std::fprintf(stderr, "tervolk-preview: %s\n", message.c_str());
    return 1;
  };
  if (!ParsePictureSize(size, options.Width, options.Height)) {
    return refuse("--size: \"" + size + "\" is not WIDTHxHEIGHT with each side from 1 to 16384");
  }
  if (!ParseColour(background, options.Background)) {
    return refuse("--background: \"" + background + "\" is not a colour RRGGBB of six hexadecimal digits");
  }
  // The count tells a typed --fov 0, which is refused, from no option at all, where 0 means the
  // camera's own angle. The range is tested negated so that NaN, which fails both comparisons, is
  // refused too.
  if (app.count("--fov") > 0 && !(options.FieldOfView > 0 && options.FieldOfView < 180)) {
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%g", options.FieldOfView);
    return refuse(std::string("--fov: ") + degrees + " is not above 0 and below 180 degrees");
  }
  // Declared outside the try, like the status of 1, so text gathered before an exception is still
  // printed and the run counts as failed.
  std::string output;
  std::string errors;
  int status = 1;
  try {
    status = RunPreview(options, output, errors);
  } catch (const std::bad_alloc&) {
    // A picture of up to 16384 x 16384 pixels takes up to 7.5 GB while it is
    // drawn, four samples a pixel.
    errors += "tervolk-preview: not enough memory for a picture of " + size + "\n";
    // No success line may go out for a picture that was not finished.
    output.clear();
  }
  std::fputs(errors.c_str(), stderr);
  std::fputs(output.c_str(), stdout);
  // Standard output is buffered, so a full disk may show only at the flush; a run that otherwise
  // succeeded then exits 1.
  if (std::fflush(stdout) != 0 && status == 0) return 1;
  return status;
}
