#pragma once
// The companion tools' checked 3DS reader (companions/scene_read/; the converter's 3DS
// writer is scene/). A 3DS scene as the tools see it: the file's static
// positions (keyframes are not evaluated), read through lib3ds after our own
// check of the chunk tree. Plain data; z is up, as in the file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

using Vector3 = std::array<double, 3>;

struct SceneMesh {
  std::string Name;
  // The points in scene coordinates, as lib3ds gives them: a 3DS file keeps
  // a mesh's points already placed, so its matrix is not applied again.
  std::vector<Vector3> Points;
  // Corner indices into Points; every index is below Points.size().
  std::vector<std::array<uint32_t, 3>> Faces;
  // The diffuse colour of the mesh's first material, when it names one the
  // file defines; a mesh without one is coloured by height.
  bool HasMaterialColour = false;
  Vector3 MaterialColour = {0.8, 0.8, 0.8};
};

struct SceneCamera {
  std::string Name;
  Vector3 Position = {0, 0, 0};
  Vector3 Target = {0, 1, 0};
  // As lib3ds keeps them: bank (roll) in degrees, horizontal field of view in
  // degrees (2400 / focal), near and far ranges in scene units.
  double BankDegrees = 0;
  double FieldOfViewDegrees = 45;
  double NearRange = 0;
  double FarRange = 1000;
  // The focal length the file holds, in millimetres. lib3ds makes a field of
  // view of 45 degrees of one within 1e-8 of 0, which has none.
  double FocalLength = 2400.0 / 45;
};

struct SceneLight {
  std::string Name;
  Vector3 Position = {0, 0, 0};
  Vector3 Colour = {1, 1, 1};
  double Multiplier = 1;
  bool Spot = false;
  Vector3 SpotTarget = {0, 0, 0};
};

// Meshes, cameras and lights each in the order of their names, as lib3ds
// keeps them. Names are the file's bytes as they stand: 3DS names are 8-bit
// text, not necessarily UTF-8.
struct Scene {
  std::vector<SceneMesh> Meshes;
  std::vector<SceneCamera> Cameras;
  std::vector<SceneLight> Lights;
};
