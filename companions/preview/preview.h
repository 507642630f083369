#pragma once
// One run of tervolk-preview: read the scene, settle camera, light and depth
// range, draw, encode and write the picture. Messages go into the texts the
// caller prints; nothing here touches the process.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companions/front_end/run_result.h"
#include "platform/problem.h"
#include "companions/preview/raster.h"
#include "companions/preview/view.h"
#include "companions/scene_read/palette.h"
#include "companions/scene_read/height_colours.h"
#include "companions/scene_read/scene.h"
#include "companions/terrain_description/description.h"

inline constexpr int LargestPictureSide = 16384;
inline constexpr uint8_t SkyBlue[3] = {0x87, 0xCE, 0xEB};

struct PreviewOptions {
  std::string ScenePath;
  std::string PicturePath;
  int Width = 1024;
  int Height = 768;
  uint8_t Background[3] = {SkyBlue[0], SkyBlue[1], SkyBlue[2]};
  // Empty for the scene's first camera.
  std::string CameraName;
  // 0 for the camera's own.
  double FieldOfView = 0;
  bool HonourRanges = false;
  bool Map = false;
  // Compress the picture hard instead of writing it fast.
  bool Small = false;
  // Samples a pixel: AntiAliasSamples, or 1 for pixel centres alone.
  int Samples = AntiAliasSamples;
  // The scene's terrain description: the file named, or empty to look for
  // one beside the scene; NoTerrain ignores any.
  std::string TerrainPath;
  bool NoTerrain = false;
  // A built-in palette's name or a palette file; empty for the default.
  std::string Colours;
};

// What a run found for the scene: the palette the user named (nullopt for
// the default) and the terrain description that matches the scene, if one
// does. Without a description the scene is drawn whole, coloured over its
// own heights.
struct PreviewTerrain {
  std::optional<Palette> Colours;
  const TerrainDescription* Description = nullptr;
  // The colours settled beforehand, for a mosaic, whose tiles share one
  // unit: in place of those of Colours and Description.
  std::optional<HeightColouring> Colouring;
};

// What was drawn and how, for the line on standard output and for tests.
struct Drawing {
  SceneCamera Camera;
  CameraFrame Frame;
  double FieldOfView = 45;
  View Used;
  Picture Result;
  // Pixels covered, each by the share of its samples covered.
  double CoveredPixels = 0;
  // With a description: the terrain mesh's faces, and those of them not
  // drawn because all three corners lie outside the data.
  size_t TerrainFaces = 0;
  size_t FacesOutside = 0;
};

// Everything of a run but reading the files and writing the picture: notes
// on the scene (each the reason of a note) are appended to notes. A problem
// when the scene has no camera of that name.
Problem DrawPreview(const Scene& scene, const PreviewOptions& options, Drawing& drawing,
                    std::vector<std::string>& notes, const PreviewTerrain& terrain = {});

// The line on standard output, with its line end.
std::string DrawingLine(const Drawing& drawing, bool map);

// The command line's options, the size and the colour as the user typed them.
struct PreviewCommand {
  PreviewOptions Options;
  std::string Size = "1024x768";
  std::string Background = "87CEEB";
  bool FieldOfViewGiven = false;
};

// A whole run: the options checked, the palette and the scene read, the
// terrain description found, the scene drawn and the picture written; the
// drawing's line is the report, on standard output, with a line on the
// description used.
CompanionRun RunPreview(const PreviewCommand& command);

// The option texts as the user gives them: "WxH" and "RRGGBB" (a leading
// '#' allowed). False when the text is not one.
bool ParsePictureSize(const std::string& text, int& width, int& height);
bool ParseColour(const std::string& text, uint8_t (&colour)[3]);
