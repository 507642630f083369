/*
 * Takes an export command through to a written file and a report. RunExport checks the options and
 * loads a palette, then either hands a mosaic to RunMosaicExport or reads one scene, finds its
 * terrain description and calls ExportScene. Both routes test the output's name against the inputs
 * read before they build anything, and both end in WroteResult. ExportScene itself only makes
 * bytes in memory: it cuts or simplifies the scene, then builds STL, glTF or a page. The metres
 * per unit must be settled before that, because the error bound, the STL's scale and the glTF's
 * size all depend on it.
 */
#include "companions/export/export_run.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "companions/front_end/messages.h"
#include "companions/export/gltf_container.h"
#include "companions/export/height_field.h"
#include "companions/export/mosaic_simplify.h"
#include "companions/export/mosaic_weld.h"
#include "companions/export/output_size.h"
#include "companions/export/simplify_scene.h"
#include "companions/export/stl.h"
#include "companions/export/terrain_cut.h"
#include "platform/plain_file.h"
#include "platform/run_inputs.h"
#include "companions/scene_read/height_colours.h"
#include "companions/scene_read/mosaic_scenes.h"
#include "companions/scene_read/read_scene.h"
#include "companions/scene_read/scene_terrain.h"
#include "companions/scene_read/vector3.h"

namespace {

std::string Lowered(std::string text) {
  // The cast matters for bytes above 127: where char is signed they are negative, and tolower is
  // defined only for unsigned char values and EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The name needs something before its extension: "a.glb" passes, ".glb" and "out/.glb" do not.
  // The size test comes first so that neither subtraction can wrap below zero.
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0 &&
         text[text.size() - end.size() - 1] != '/';
}

std::string Counted(size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Every coordinate a writer turns into output is a finite number: the
// reading module refuses mesh points that are not, and lib3ds hands on the
// cameras' and lights' floats as the file holds them.
bool SceneIsFinite(const Scene& scene) {
  for (const SceneMesh& mesh : scene.Meshes) {
    for (const Vector3& point : mesh.Points) {
      if (!Finite(point)) return false;
    }
  }
  // The bank and the ranges are checked along with the places, since they too end up in the
  // rotation and the depth planes.
  for (const SceneCamera& camera : scene.Cameras) {
    if (!Finite(camera.Position) || !Finite(camera.Target) || !std::isfinite(camera.BankDegrees) ||
        !std::isfinite(camera.NearRange) || !std::isfinite(camera.FarRange))
      return false;
  }
  for (const SceneLight& light : scene.Lights) {
    if (!Finite(light.Position) || !Finite(light.Colour) || !Finite(light.SpotTarget)) return false;
  }
  return true;
}

// The checks the command line's parser cannot make: the format from the
// output's name, the options for it, the aspect.
Problem CheckedOptions(const ExportCommand& command, ExportFormat& format, ExportOptions& options) {
  format = FormatOfOutput(command.OutputPath);
  if (format == ExportFormat::Unknown) {
    return Problem{command.OutputPath, "unknown output format: the name must end in .glb, .gltf, .html or .stl"};
  }
  const bool stl = format == ExportFormat::Stl;
  for (const std::string& given : command.GivenOptions) {
    // The list searched is the one for the other kind of output. With out.stl a given --aspect is
    // found among the glTF options and refused; --max-error is in neither list and suits both
    // kinds. An .html output counts as glTF here.
    const std::vector<std::string>& others = stl ? GltfOnlyOptions : StlOnlyOptions;
    if (std::find(others.begin(), others.end(), given) != others.end()) {
      return Problem{
          given, std::string("applies to ") + (stl ? "glTF" : "STL") + " output only, not to " + command.OutputPath};
    }
  }
  // The copy comes before the lines below, which write the parsed aspect, the solid flag and the
  // page's settings into it. The aspect's default of 4:3 goes through the same parse as a typed
  // one.
  options = command.Options;
  if (!ParseAspectRatio(command.Aspect, options.Gltf.AspectRatio)) {
    return Problem{"--aspect", "not a width to height ratio such as 4:3 or 1.5: " + command.Aspect};
  }
  const auto& given = command.GivenOptions;
  if (std::find(given.begin(), given.end(), "--base") != given.end()) options.Print.Solid = true;
  options.Page.Title = std::filesystem::path(command.ScenePath).filename().string();
  // Without a terrain description only a given unit makes the page's lengths metres. The runs set
  // this to true later when a description supplies the unit.
  options.Page.UnitIsMetres = std::find(given.begin(), given.end(), "--metres-per-unit") != given.end();
  if (command.NoTerrain && !command.TerrainPath.empty()) {
    return Problem{"--no-terrain", "cannot be given with --terrain " + command.TerrainPath};
  }
  return {};
}

// Six significant digits without trailing zeros: 2.0 gives "2", 0.3048 stays "0.3048" and 1234567
// becomes "1.23457e+06".
std::string ShortNumber(double value) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// "terrain described by lux.terrain.json, outside the data cut away; 1 unit =
// 2 m, from the description", or with the flag the value used and the
// description's.
std::string TerrainReport(const std::string& path, const TerrainDescription& terrain, bool unitGiven,
                          double metresPerUnit) {
  std::string line = "terrain described by " + PrintableText(path) +
                     ", outside the data cut away; 1 unit = " + ShortNumber(metresPerUnit) + " m, ";
  if (!unitGiven) return line + "from the description";
  return line + "from --metres-per-unit (the description gives " + ShortNumber(terrain.MetresPerUnit) + " m)";
}

// The result's notes told, then its failure or its file written; false
// when the run ends in a failure.
bool WroteResult(const ExportCommand& command, const ExportResult& result, CompanionRun& run) {
  // The notes go first so that a failed export still tells what was changed on the way to the
  // failure.
  for (const std::string& note : result.Notes) run.Messages.push_back({MessageKind::Note, command.ScenePath, note});
  if (Failed(result.Failure)) {
    run.Failure = Problem{command.ScenePath, result.Failure.Reason};
    return false;
  }
  // A nonzero return is the error's number. This failure is laid to the output's path, while one
  // from the export is laid to the scene's.
  if (const int error = WriteFileAtomically(command.OutputPath, result.Bytes); error != 0) {
    run.Failure = Problem{command.OutputPath, "cannot write: " + PlainFileProblem(error)};
    return false;
  }
  return true;
}

// The run on a mosaic's description: every tile read and checked, the
// terrain welded and cut, the whole exported as one scene.
CompanionRun RunMosaicExport(const ExportCommand& command, ExportFormat format, ExportOptions options, RunInputs read) {
  CompanionRun run;
  MosaicScenes mosaic;
  run.Failure = ReadMosaicScenesToWrite(command.ScenePath, command.TerrainPath, mosaic, read);
  if (Failed(run.Failure)) return run;
  // Tested once the read has filled in its inputs, and before the costly welding and simplifying.
  run.Failure = OutputAmongInputs(command.OutputPath, read);
  if (Failed(run.Failure)) return run;
  const bool stl = format == ExportFormat::Stl;
  // --no-terrain wins over everything else. Otherwise an STL solid gets its own cut, and an STL
  // surface, a .glb, a .gltf or an .html page gets the surface cut.
  const MosaicCut cut = command.NoTerrain            ? MosaicCut::Whole
                        : stl && options.Print.Solid ? MosaicCut::Solid
                                                     : MosaicCut::Surface;
  if (cut != MosaicCut::Whole && !AnyTileVertexInTheData(mosaic)) {
    run.Failure = Problem{command.ScenePath,
                          "its tiles' descriptions say no point of the terrain holds data, so none of it would be "
                          "written; --no-terrain exports the mosaic whole"};
    return run;
  }
  const bool unitGiven = std::find(command.GivenOptions.begin(), command.GivenOptions.end(), "--metres-per-unit") !=
                         command.GivenOptions.end();
  // A unit typed by the user wins over the description's. It has to be in place here, because the
  // simplification, the STL's scale and the glTF all read it from the options.
  if (!unitGiven) options.Gltf.MetresPerUnit = mosaic.Mosaic.MetresPerUnit;
  std::string simplification;
  MosaicScene made;
  if (options.MaxError) {
    SimplifiedMosaic simplified = SimplifyMosaic(mosaic, cut, *options.MaxError, options.Gltf.MetresPerUnit);
    made = std::move(simplified.Made);
    // The report is made from a SimplifiedScene, so only the figures are copied into one; its
    // scene stays empty. The unit's factor of 1 leaves the measured error as it is, in metres.
    SimplifiedScene figures;
    figures.OriginalPoints = simplified.OriginalPoints;
    figures.Points = simplified.Points;
    figures.Triangles = simplified.Triangles;
    figures.LargestError = simplified.LargestError;
    simplification = SimplificationReport(figures, TerrainUnit{1, "m"});
    // The welded terrain is simplified already, and no longer a grid.
    options.MaxError.reset();
  } else {
    made = MosaicExportScene(mosaic, cut);
  }
  const Scene& scene = made.Written;
  // ExportScene makes the same test, but here the advice can name fewer tiles as a remedy. An STL
  // has its own limit, tested below once its triangles are known.
  if (const std::string tooLarge = GlbTooLarge(GlbBytesAtLeast(scene)); !stl && !tooLarge.empty()) {
    run.Failure = Problem{command.ScenePath, tooLarge + "; simplify it with --max-error, or export fewer tiles"};
    return run;
  }
  options.Page.UnitIsMetres = true;
  // Settled from the tiles now, because ExportScene would otherwise work the colours out from the
  // welded scene, which may no longer be a grid.
  options.Colouring = ColouringOfMosaic(mosaic, options.Colours);
  ExportResult result;
  // The STL is built here rather than in ExportScene, which has no parameter for a facing found on
  // a tile.
  if (stl) {
    // The welded terrain is a height field the way its tiles are, cut or
    // not; the other meshes must be grids of their own.
    std::vector<int> facing(scene.Meshes.size(), 0);
    HeightFieldGrid grid;
    // Needs at least one tile, as front() of an empty vector is undefined. If this tile's mesh is
    // no grid, the terrain's facing stays 0 like that of the other meshes.
    const PlacedTile& first = mosaic.Tiles.front();
    if (FindHeightFieldGrid(first.TileScene.Meshes[first.Mesh.Index], grid)) facing[made.Index] = grid.Facing;
    PrintOptions printing = options.Print;
    printing.UnitScale = options.Gltf.MetresPerUnit;
    const PrintMesh print = BuildPrintMesh(scene, printing, facing);
    result.Failure = print.Failure;
    // A failure from the mesh keeps its own reason; the size only counts when the mesh was built.
    if (const std::string tooLarge = StlTooLarge(print.Triangles.size()); !Failed(print.Failure) && !tooLarge.empty()) {
      result.Failure.Reason = tooLarge + "; simplify it with --max-error, or export fewer tiles";
    }
    // Asked again because the size test may just have set a reason.
    if (!Failed(result.Failure)) {
      result.Bytes = StlBytes(print.Triangles);
      result.Summary = std::string(options.Print.Solid ? "STL solid" : "STL surface") + ", " +
                       Counted(print.Triangles.size(), "triangle", "triangles");
    }
  } else {
    // MaxError is empty by now and no description is passed, so the welded scene is not simplified
    // a second time and keeps the colours settled above.
    result = ExportScene(scene, format, options);
  }
  if (!WroteResult(command, result, run)) return run;
  const std::string output = PrintableText(command.OutputPath);
  // The report is put together only after the file is written, so a failed run leaves it empty.
  run.Report = output + ": " + result.Summary + ", " + std::to_string(result.Bytes.size()) + " bytes\n" + output +
               ": mosaic of " + std::to_string(mosaic.Tiles.size()) + " tiles welded at their seams, " +
               (command.NoTerrain ? std::string("every tile whole") : std::string("outside the data cut away")) +
               "; 1 unit = " + ShortNumber(options.Gltf.MetresPerUnit) + " m, " +
               (unitGiven ? "from --metres-per-unit" : "from the description") + "\n";
  if (!simplification.empty()) run.Report += output + ": " + simplification + "\n";
  return run;
}

}  // namespace

ExportFormat FormatOfOutput(const std::string& path) {
  // The whole path is lowered, but only its end is compared: "OUT.GLB" is a glb, "model.glb.txt"
  // is unknown.
  const std::string name = Lowered(path);
  if (EndsWith(name, ".glb")) return ExportFormat::Glb;
  if (EndsWith(name, ".gltf")) return ExportFormat::Gltf;
  if (EndsWith(name, ".html")) return ExportFormat::Html;
  if (EndsWith(name, ".stl")) return ExportFormat::Stl;
  return ExportFormat::Unknown;
}

ExportResult ExportScene(const Scene& scene, ExportFormat format, const ExportOptions& options,
                         const TerrainDescription* description) {
  ExportResult result;
  // Refused before any work, as JSON has no way to write a NaN or an infinity.
  if (!SceneIsFinite(scene)) {
    result.Failure.Reason = "the scene holds a coordinate that is not a finite number";
    return result;
  }
  const bool solid = format == ExportFormat::Stl && options.Print.Solid;
  // An index past the scene's meshes counts as no terrain: nothing is cut and the units stay the
  // scene's.
  const bool cut = options.Terrain.has_value() && options.TerrainMesh < scene.Meshes.size();
  // Without a description the bound and the report are in scene units, and
  // every point is inside the data. With one, a metre is one of the ground's
  // heights as the source gave them, before the exaggeration the import
  // applied: the exaggeration over the metres per unit in z.
  TerrainUnit unit;
  // Both lists are indexed by mesh and reach only as far as the terrain. With TerrainMesh 2 they
  // get three entries, the first two empty.
  std::vector<std::vector<uint8_t>> outside, keptCells;
  PrintOptions printing = options.Print;
  if (cut) {
    const TerrainDescription& terrain = *options.Terrain;
    // With an exaggeration of 2 and 10 m per unit this is 2 / 10 = 0.2, so a bound of 5 m spans 1
    // scene unit.
    unit.SceneUnitsPerUnit = terrain.VerticalExaggeration / options.Gltf.MetresPerUnit;
    unit.Name = "m";
    outside.resize(options.TerrainMesh + 1);
    outside[options.TerrainMesh] = PointsOutsideTheData(terrain);
    keptCells.resize(options.TerrainMesh + 1);
    keptCells[options.TerrainMesh] = solid ? CellsOfTheSolid(terrain) : CellsWithData(terrain);
    printing.UnitScale = options.Gltf.MetresPerUnit;
  }
  // Both are declared out here because the scene chosen for writing is a reference into one of
  // them and must stay valid until the end.
  SimplifiedScene simplified;
  CutScene whole;
  if (options.MaxError) {
    simplified = SimplifyScene(scene, *options.MaxError, unit, outside, keptCells);
    result.Notes = simplified.Notes;
    // Left empty when no mesh could be simplified, which tells RunExport to print no line about
    // it.
    if (simplified.Simplified > 0) result.Simplification = SimplificationReport(simplified, unit);
    if (cut && simplified.Facing[options.TerrainMesh] == 0) {
      // Left as it was: cut as a whole grid is.
      CutScene left = CutToTheData(simplified.Written, options.TerrainMesh, *options.Terrain, solid);
      simplified.Written = std::move(left.Written);
      // Only the terrain's facing is replaced; the other meshes keep what the simplification found
      // for them.
      simplified.Facing[options.TerrainMesh] = left.Facing[options.TerrainMesh];
    }
  } else if (cut) {
    whole = CutToTheData(scene, options.TerrainMesh, *options.Terrain, solid);
  }
  // The simplified scene goes first because its terrain is already cut. Each branch names an
  // existing scene, so the reference binds without copying one.
  const Scene& written = options.MaxError ? simplified.Written : cut ? whole.Written : scene;
  if (format == ExportFormat::Stl) {
    // With neither a bound nor a cut, whole was never filled and its initial facings are passed
    // on.
    const PrintMesh print = BuildPrintMesh(written, printing, options.MaxError ? simplified.Facing : whole.Facing);
    if (Failed(print.Failure)) {
      result.Failure = print.Failure;
      return result;
    }
    if (const std::string tooLarge = StlTooLarge(print.Triangles.size()); !tooLarge.empty()) {
      result.Failure.Reason = tooLarge + "; simplify it with --max-error";
      return result;
    }
    result.Bytes = StlBytes(print.Triangles);
    result.Summary = std::string(options.Print.Solid ? "STL solid" : "STL surface") + ", " +
                     Counted(print.Triangles.size(), "triangle", "triangles");
    return result;
  }
  HtmlPageParts page;
  // The page's parts are asked for only when a page is wanted, and before the document is built,
  // so a build without them fails early.
  if (format == ExportFormat::Html && !BuiltInPageParts(page)) {
    result.Failure.Reason =
        "this tervolk-export was built without three.js (Debian's libjs-three) and writes no .html pages";
    return result;
  }
  GltfOptions gltf = options.Gltf;
  // A .gltf is a single text, so its buffer has to sit inside the JSON. The .glb, and the one
  // inside a page, carry it as a binary chunk instead.
  gltf.EmbedBuffer = format == ExportFormat::Gltf;
  // From the scene as read: the simplified one keeps no grid to find the
  // data's heights on.
  gltf.Colouring = options.Colouring ? *options.Colouring : ColouringOfScene(scene, options.Colours, description);
  // The glb's bound is applied to .gltf and .html as well, before the document takes up memory.
  if (const std::string tooLarge = GlbTooLarge(GlbBytesAtLeast(written)); !tooLarge.empty()) {
    result.Failure.Reason = tooLarge + "; simplify it with --max-error";
    return result;
  }
  GltfDocument document = BuildGltfDocument(written, gltf);
  if (Failed(document.Failure)) {
    result.Failure = document.Failure;
    return result;
  }
  // Appended rather than assigned, since the simplification's notes may be in the list already.
  result.Notes.insert(result.Notes.end(), document.Notes.begin(), document.Notes.end());
  if (format == ExportFormat::Glb) {
    result.Bytes = GlbBytes(document.Json, document.Binary);
  } else if (format == ExportFormat::Html) {
    result.Bytes = HtmlPageBytes(page, GlbBytes(document.Json, document.Binary), options.Page);
  } else {
    result.Bytes.assign(document.Json.begin(), document.Json.end());
  }
  size_t vertices = 0, triangles = 0, meshes = 0;
  for (const SceneMesh& mesh : written.Meshes) {
    // A mesh without faces gets a node but no glTF mesh, so leaving it out keeps these counts
    // equal to what the file holds.
    if (mesh.Faces.empty()) continue;
    ++meshes;
    vertices += mesh.Points.size();
    triangles += mesh.Faces.size();
  }
  // Cameras and lights are counted from the document, not the scene: a camera without a direction
  // is left out of the file and must not be counted.
  result.Summary = std::string(format == ExportFormat::Glb    ? "glTF binary"
                               : format == ExportFormat::Html ? "HTML page with a glTF binary"
                                                              : "glTF") +
                   ", " + Counted(meshes, "mesh", "meshes") + ", " + Counted(vertices, "vertex", "vertices") + ", " +
                   Counted(triangles, "triangle", "triangles") + ", " +
                   Counted(document.CameraCount, "camera", "cameras") + ", " +
                   Counted(document.LightCount, "light", "lights");
  return result;
}

bool ParseAspectRatio(const std::string& text, double& ratio) {
  // The whole part must be one number: from_chars stops at the first character it cannot use, so
  // "1.5x" fails, as do a leading space and a plus sign. It does accept "inf" and "nan", hence the
  // finite test.
  auto number = [](const std::string& part, double& value) {
    const char* end = part.data() + part.size();
    auto [stop, error] = std::from_chars(part.data(), end, value);
    return !part.empty() && error == std::errc() && stop == end && std::isfinite(value) && value > 0;
  };
  // Splitting at the first colon is enough to refuse "4:3:2", because the rest, "3:2", is not one
  // number.
  const size_t colon = text.find(':');
  // The height of 1 serves the plain form: "1.5" gives 1.5 / 1, while "4:3" gives 4 / 3, about
  // 1.333.
  double width = 0, height = 1;
  if (colon == std::string::npos) {
    if (!number(text, width)) return false;
  } else if (!number(text.substr(0, colon), width) || !number(text.substr(colon + 1), height)) {
    return false;
  }
  ratio = width / height;
  // Two good numbers can still make a bad ratio: 1e300:1e-300 overflows to infinity and
  // 1e-300:1e300 falls to 0. By then ratio has been written, so a caller must not use it after
  // false.
  return std::isfinite(ratio) && ratio > 0;
}

CompanionRun RunExport(const ExportCommand& command) {
  CompanionRun run;
  ExportFormat format = ExportFormat::Unknown;
  ExportOptions options;
  run.Failure = CheckedOptions(command, format, options);
  if (Failed(run.Failure)) return run;
  RunInputs read;
  if (!command.Colours.empty()) {
    Palette palette;
    std::string note;
    run.Failure = NamedPalette(command.Colours, palette, note);
    if (Failed(run.Failure)) return run;
    // A built-in palette is no file, so only a palette file joins the inputs that the output's
    // name is tested against.
    if (!BuiltInPalette(command.Colours)) NoteInput(read, command.Colours, "the palette");
    if (!note.empty()) run.Messages.push_back({MessageKind::Note, command.Colours, note});
    options.Colours = std::move(palette);
  }
  // The inputs go along, so a palette file is still among those the mosaic's run tests the output
  // against.
  if (NamesAMosaic(command.ScenePath)) return RunMosaicExport(command, format, options, std::move(read));
  Scene scene;
  run.Failure = ReadSceneFile(command.ScenePath, scene);
  if (Failed(run.Failure)) return run;
  NoteInput(read, command.ScenePath, "the scene");
  SceneTerrain terrain;
  // With --no-terrain this stays as constructed, and the terrain steps below find nothing to do.
  if (!command.NoTerrain) terrain = FindSceneTerrain(scene, command.ScenePath, command.TerrainPath);
  if (Failed(terrain.Failure)) {
    run.Failure = terrain.Failure;
    return run;
  }
  for (const std::string& warning : terrain.Warnings) {
    run.Messages.push_back({MessageKind::Warning, terrain.Path, warning});
  }
  if (!terrain.Path.empty()) NoteInput(read, terrain.Path, "the terrain description");
  // Comes after the last input is noted; one added later would escape the test.
  run.Failure = OutputAmongInputs(command.OutputPath, read);
  if (Failed(run.Failure)) return run;
  const bool unitGiven = std::find(command.GivenOptions.begin(), command.GivenOptions.end(), "--metres-per-unit") !=
                         command.GivenOptions.end();
  // A description is used only together with the mesh it belongs to. Without that mesh the scene
  // is exported whole, in its own units.
  if (terrain.Description && terrain.Mesh) {
    const std::vector<uint8_t> outside = PointsOutsideTheData(*terrain.Description);
    // A 0 marks a point inside the data, so finding none means the cut would leave no terrain at
    // all.
    if (std::find(outside.begin(), outside.end(), 0) == outside.end()) {
      run.Failure = Problem{terrain.Path,
                            "says no point of the terrain holds data, so none of it would be written; "
                            "--no-terrain exports the scene whole"};
      return run;
    }
    options.Terrain = terrain.Description;
    options.TerrainMesh = terrain.Mesh->Index;
    if (!unitGiven) options.Gltf.MetresPerUnit = terrain.Description->MetresPerUnit;
    options.Page.UnitIsMetres = true;
  }
  // Points into options, so options.Terrain must not be reset or replaced while this is in use. It
  // is null when the description was not taken up.
  const TerrainDescription* description = options.Terrain ? &*options.Terrain : nullptr;
  if (options.Colours) {
    // Waits until the terrain is settled, because the note depends on whether a description is in
    // use.
    if (std::string note = PaletteUnitsNote(*options.Colours, description); !note.empty()) {
      run.Messages.push_back({MessageKind::Note, command.Colours, std::move(note)});
    }
  }
  const ExportResult result = ExportScene(scene, format, options, description);
  if (!WroteResult(command, result, run)) return run;
  run.Report = PrintableText(command.OutputPath) + ": " + result.Summary + ", " + std::to_string(result.Bytes.size()) +
               " bytes\n";
  // Up to three lines make the report, each starting with the output's name: what the file holds,
  // then the terrain and its unit, then the simplification.
  if (options.Terrain) {
    run.Report += PrintableText(command.OutputPath) + ": " +
                  TerrainReport(terrain.Path, *options.Terrain, unitGiven, options.Gltf.MetresPerUnit) + "\n";
  }
  if (!result.Simplification.empty()) {
    run.Report += PrintableText(command.OutputPath) + ": " + result.Simplification + "\n";
  }
  return run;
}
