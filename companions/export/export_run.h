#pragma once
// One export: the options checked against the format of the output's name,
// the scene read and turned into that file's bytes, the file written, and a
// line saying what it holds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companions/front_end/run_result.h"
#include "companions/export/gltf_scene.h"
#include "companions/export/html_page.h"
#include "companions/export/print_solid.h"
#include "companions/scene_read/height_colours.h"
#include "companions/scene_read/palette.h"
#include "companions/scene_read/scene.h"
#include "companions/terrain_description/description.h"

enum class ExportFormat { Unknown, Glb, Gltf, Html, Stl };

// By the name's extension, in any letter case.
ExportFormat FormatOfOutput(const std::string& path);

struct ExportOptions {
  GltfOptions Gltf;
  PrintOptions Print;
  // The .html page around the glb.
  HtmlPageOptions Page;
  // Simplify the height-field grids so that no point of theirs lies farther
  // than this (finite, >= 0) above or below the written surface.
  std::optional<double> MaxError;
  // The terrain's description, when one is used, and the scene's mesh it
  // describes: what lies outside the data is cut away, heights and the
  // bound are in metres, and the STL's numbers are metres unless scaled.
  std::optional<TerrainDescription> Terrain;
  size_t TerrainMesh = 0;
  // The palette of the glTF's vertex colours; nullopt for the default.
  std::optional<Palette> Colours;
  // The height colours settled already, for a scene the tools put together
  // (a mosaic's); nullopt to settle them from the scene as read.
  std::optional<HeightColouring> Colouring;
};

struct ExportResult {
  std::vector<uint8_t> Bytes;
  // What the file holds, for standard output: "glb: 1 mesh, ...".
  std::string Summary;
  // Lines for standard error about what was changed on the way.
  std::vector<std::string> Notes;
  // With MaxError, for standard output: the error measured on the written
  // surface and the counts, "max vertical error 4.97 units; ..."; "" when no
  // mesh was simplified.
  std::string Simplification;
  // Why the scene cannot be written in this format; no reason on success.
  Problem Failure;
};

// description: the scene's terrain description, when one matches it; the
// vertex colours then follow the source's elevation in metres.
[[nodiscard]] ExportResult ExportScene(const Scene& scene, ExportFormat format, const ExportOptions& options,
                                       const TerrainDescription* description = nullptr);

// Reads "W:H" or a plain number as a width-to-height ratio; false for
// anything else, or a ratio that is not a positive finite number.
bool ParseAspectRatio(const std::string& text, double& ratio);

// The command line: the files, the options, the aspect as typed and the
// names of the options the user gave, which must suit the format.
struct ExportCommand {
  std::string ScenePath;
  std::string OutputPath;
  std::string Aspect = "4:3";
  // --colours as given: a built-in palette's name or a palette file.
  std::string Colours;
  ExportOptions Options;
  std::vector<std::string> GivenOptions;
  // --terrain FILE, or "" to look beside the scene; --no-terrain.
  std::string TerrainPath;
  bool NoTerrain = false;
};

// The options that apply to one format only.
inline const std::vector<std::string> GltfOnlyOptions = {"--aspect", "--honour-ranges", "--point-light",
                                                         "--metres-per-unit", "--colours"};
inline const std::vector<std::string> StlOnlyOptions = {"--solid", "--base", "--scale-mm", "--vertical-exaggeration"};

// The whole run: the options checked (--base implies --solid), ReadSceneFile,
// the terrain's description found (FindSceneTerrain; its metres per unit the
// default of --metres-per-unit), ExportScene, the file written all or
// nothing; the report is the lines on standard output.
CompanionRun RunExport(const ExportCommand& command);
