#pragma once
// One run of tervolk-preview: read the scene, settle camera, light and depth
// range, draw, encode and write the picture. Messages go into the texts the
// caller prints; nothing here touches the process.
#include <cstdint>
#include <string>
#include <vector>

#include "preview/raster.h"
#include "preview/view.h"
#include "scene_read/scene.h"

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
};

// Everything of a run but reading the file and writing the picture: notes
// (one line each, without the program's name) are appended to notes. False
// with a problem when the scene has no camera of that name.
bool DrawPreview(const Scene& scene, const PreviewOptions& options, Drawing& drawing, std::vector<std::string>& notes,
                 std::string& problem);

// The line on standard output, with its line end.
std::string DrawingLine(const Drawing& drawing, bool map);

// A whole run: the exit status (0 or 1), the text for standard output and
// the text for standard error.
int RunPreview(const PreviewOptions& options, std::string& output, std::string& errors);

// The option texts as the user gives them: "WxH" and "RRGGBB" (a leading
// '#' allowed). False when the text is not one.
bool ParsePictureSize(const std::string& text, int& width, int& height);
bool ParseColour(const std::string& text, uint8_t (&colour)[3]);
