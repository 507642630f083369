#pragma once
// A 3DS scene as a glTF 2.0 document: meshes with positions, smooth normals
// and height colours or a base colour, the cameras as perspective cameras and
// the lights through KHR_lights_punctual, all under one root node that turns
// the scene from z up to glTF's y up.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/problem.h"
#include "companions/scene_read/height_colours.h"
#include "companions/scene_read/scene.h"

struct GltfOptions {
  // Width over height of the picture the cameras are meant for.
  double AspectRatio = 4.0 / 3.0;
  // The cameras' own near and far ranges instead of planes from the scene's
  // extent.
  bool HonourRanges = false;
  // Lights as point lights at their positions instead of the sun's
  // directional light.
  bool PointLight = false;
  // glTF's unit is the metre.
  double MetresPerUnit = 1;
  // The buffer as a data URI inside the JSON (.gltf) rather than the binary
  // chunk of a .glb.
  bool EmbedBuffer = false;
  // The vertex colours of the meshes without a material; nullopt for the
  // default palette over the scene's own heights.
  std::optional<HeightColouring> Colouring;
};

// Illuminance at the scene's centre, in lux, of the light that stands in for
// the sun.
inline constexpr double SunIlluminanceLux = 3;

struct GltfDocument {
  std::string Json;
  // The one buffer's bytes; empty when embedded in the JSON.
  std::vector<uint8_t> Binary;
  // The cameras and lights written; a camera without a direction is left
  // out.
  size_t CameraCount = 0;
  size_t LightCount = 0;
  // Lines for standard error: what had to be changed on the way.
  std::vector<std::string> Notes;
  // Why the scene cannot be written; no reason on success.
  Problem Failure;
};

[[nodiscard]] GltfDocument BuildGltfDocument(const Scene& scene, const GltfOptions& options);
