// tervolk-preview: draws a 3DS scene as its camera sees it into a PNG. The
// options; the work is RunPreview's, the telling the front end's.
#include <CLI/CLI.hpp>

#include "companions/front_end/front_end.h"
#include "companions/preview/preview.h"
#include "platform/version.h"

// Binds the command line to one PreviewCommand, hands it to RunPreview and returns the exit status
// that TellRun makes of the result. Options are declared first, then parsed, and only then is the
// command complete enough to run. A parse that yields a status ends the program before any
// drawing, and an exception from the setup, the parse or the run becomes a status through
// TellException.
int main(int argc, char** argv) {
  // Stays outside the try block because the catch handler needs program too.
  const CompanionProgram program = StartCompanion("tervolk-preview", TERVOLK_VERSION);
  // CLI11 throws as well, while the options are set up.
  try {
    CLI::App app{"Draws a 3DS scene as the scene's own camera sees it, lit by its light, into a PNG picture."};
    PreviewCommand command;
    // A reference into command, so what the parser stores through it reaches RunPreview with the
    // rest.
    PreviewOptions& options = command.Options;
    NamesAFile(app.add_option("SCENE", options.ScenePath,
                              "The 3DS scene to draw, or a mosaic's NAME.mosaic.json: every tile's scene beside it")
                   ->required());
    NamesAFile(app.add_option("PICTURE", options.PicturePath, "The PNG picture to write (replaced whole)")->required());
    // The defaults quoted in these help texts are only words: changing one here leaves the value
    // used as it was.
    app.add_option("--size", command.Size, "Picture size WIDTHxHEIGHT, each 1 to 16384 (default 1024x768)");
    app.add_option("--background", command.Background, "Colour of every pixel no face covers, RRGGBB (default 87CEEB)");
    app.add_option("--camera", options.CameraName, "Draw through the camera of this name (default: the first by name)");
    auto* fieldOfView = NumberWithin<double>(
        app.add_option("--fov", options.FieldOfView, "Horizontal field of view in degrees, above 0 and below 180"),
        "takes degrees above 0 and below 180");
    app.add_flag("--honour-ranges", options.HonourRanges, "Clip at the camera's own near and far ranges");
    app.add_flag("--map", options.Map, "Draw a top view with the camera, its view and the light marked");
    app.add_flag("--small", options.Small, "Compress the picture hard (slower) instead of fast");
    auto* terrain = app.add_option("--terrain", options.TerrainPath,
                                   "The scene's terrain description (default: SCENE's NAME.terrain.json beside it)")
                        ->type_name("FILE");
    NamesAFile(terrain);
    // Giving both this and --terrain is a parse error; terrain must be declared first, as excludes
    // takes its pointer.
    app.add_flag("--no-terrain", options.NoTerrain, "Ignore any terrain description: draw the scene whole")
        ->excludes(terrain);
    NamesAFile(
        app.add_option("--colours", options.Colours,
                       "Colour heights by this palette: a gdaldem or QGIS colour file, or terrain, relative or grey")
            ->type_name("FILE|NAME"));
    if (const auto status = ParseCompanionCommandLine(program, app, argc, argv)) return *status;
    // Read after the parse, since the count is 0 until then; it tells a --fov typed by the user
    // from a field left at its initial value.
    command.FieldOfViewGiven = fieldOfView->count() > 0;
    return TellRun(program, RunPreview(command));
  } catch (...) {
    return TellException(program);
  }
}
