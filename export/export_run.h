#pragma once
// One export: the format from the output name, the scene turned into that
// file's bytes, and a line saying what they hold.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/gltf_scene.h"
#include "export/html_page.h"
#include "export/print_solid.h"
#include "scene_read/scene.h"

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
  // Why the scene cannot be written in this format; "" on success.
  std::string Error;
};

ExportResult ExportScene(const Scene& scene, ExportFormat format, const ExportOptions& options);

// Reads "W:H" or a plain number as a width-to-height ratio; false for
// anything else, or a ratio that is not a positive finite number.
bool ParseAspectRatio(const std::string& text, double& ratio);
