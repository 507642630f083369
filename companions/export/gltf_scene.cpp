// The document is built as JSON with nlohmann::json, keys in the order glTF
// lists them, so the text reads in a stable order; the binary buffer is laid
// out here: per mesh its positions, normals, colours and indices, each view
// starting on a 4-byte boundary.
#include "companions/export/gltf_scene.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "companions/export/camera_view.h"
#include "companions/export/gltf_container.h"
#include "companions/export/smooth_normals.h"
#include "platform/little_endian.h"
#include "companions/scene_read/conventions.h"
#include "companions/scene_read/name_text.h"
#include "companions/scene_read/vector3.h"
#include "platform/version.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int ComponentFloat = 5126;
constexpr int ComponentUnsignedShort = 5123;
constexpr int ComponentUnsignedInt = 5125;
constexpr int TargetArrayBuffer = 34962;
constexpr int TargetElementArrayBuffer = 34963;
constexpr int ModeTriangles = 4;
constexpr char LightsExtension[] = "KHR_lights_punctual";
// Turns z up into y up: -90 degrees about x, as x, y, z, w.
constexpr double HalfSqrt2 = 0.70710678118654752440;
const Json ZUpToYUp = Json::array({-HalfSqrt2, 0.0, 0.0, HalfSqrt2});

struct Builder {
  Json Accessors = Json::array();
  Json BufferViews = Json::array();
  std::vector<uint8_t> Binary;

  void PutLittle32(uint32_t value) {
    Binary.resize(Binary.size() + 4);
    PutU32(Binary.data() + Binary.size() - 4, value);
  }
  void PutLittle16(uint16_t value) {
    Binary.resize(Binary.size() + 2);
    PutU16(Binary.data() + Binary.size() - 2, value);
  }

  // Starts a view at the next 4-byte boundary, for the bytes appended after.
  size_t OpenView() {
    Binary.resize((Binary.size() + 3) / 4 * 4, 0);
    return Binary.size();
  }
  int CloseView(size_t start, int target) {
    BufferViews.push_back(
        Json{{"buffer", 0}, {"byteOffset", start}, {"byteLength", Binary.size() - start}, {"target", target}});
    return static_cast<int>(BufferViews.size() - 1);
  }

  // A VEC3 float accessor; with bounds, its exact minimum and maximum per
  // component, as POSITION requires.
  int AddVectors(const std::vector<std::array<float, 3>>& vectors, bool bounds) {
    const size_t start = OpenView();
    for (const auto& v : vectors) {
      for (float component : v) PutLittle32(std::bit_cast<uint32_t>(component));
    }
    const int view = CloseView(start, TargetArrayBuffer);
    Json accessor{{"bufferView", view}, {"componentType", ComponentFloat}, {"count", vectors.size()}, {"type", "VEC3"}};
    if (bounds) {
      std::array<float, 3> low = vectors.front(), high = vectors.front();
      for (const auto& v : vectors) {
        for (size_t k = 0; k < 3; ++k) {
          low[k] = std::min(low[k], v[k]);
          high[k] = std::max(high[k], v[k]);
        }
      }
      accessor["min"] = Json::array({double{low[0]}, double{low[1]}, double{low[2]}});
      accessor["max"] = Json::array({double{high[0]}, double{high[1]}, double{high[2]}});
    }
    Accessors.push_back(accessor);
    return static_cast<int>(Accessors.size() - 1);
  }

  // 16-bit indices while every index fits below 65535, the value that means
  // "restart" to some readers.
  int AddIndices(const std::vector<std::array<uint32_t, 3>>& faces, size_t pointCount) {
    const bool shortIndices = pointCount <= 65535;
    const size_t start = OpenView();
    for (const auto& face : faces) {
      for (uint32_t index : face) {
        if (shortIndices) {
          PutLittle16(static_cast<uint16_t>(index));
        } else {
          PutLittle32(index);
        }
      }
    }
    const int view = CloseView(start, TargetElementArrayBuffer);
    Accessors.push_back(Json{{"bufferView", view},
                             {"componentType", shortIndices ? ComponentUnsignedShort : ComponentUnsignedInt},
                             {"count", faces.size() * 3},
                             {"type", "SCALAR"}});
    return static_cast<int>(Accessors.size() - 1);
  }
};

// The unit quaternion (x, y, z, w) of the rotation whose matrix has the
// columns x, y and z, an orthonormal right-handed frame.
Json Quaternion(const Vector3& x, const Vector3& y, const Vector3& z) {
  const double trace = x[0] + y[1] + z[2];
  double q[4];
  if (trace > 0) {
    const double s = 2 * std::sqrt(1 + trace);
    q[3] = s / 4;
    q[0] = (y[2] - z[1]) / s;
    q[1] = (z[0] - x[2]) / s;
    q[2] = (x[1] - y[0]) / s;
  } else if (x[0] > y[1] && x[0] > z[2]) {
    const double s = 2 * std::sqrt(1 + x[0] - y[1] - z[2]);
    q[3] = (y[2] - z[1]) / s;
    q[0] = s / 4;
    q[1] = (y[0] + x[1]) / s;
    q[2] = (z[0] + x[2]) / s;
  } else if (y[1] > z[2]) {
    const double s = 2 * std::sqrt(1 + y[1] - x[0] - z[2]);
    q[3] = (z[0] - x[2]) / s;
    q[0] = (y[0] + x[1]) / s;
    q[1] = s / 4;
    q[2] = (z[1] + y[2]) / s;
  } else {
    const double s = 2 * std::sqrt(1 + z[2] - x[0] - y[1]);
    q[3] = (x[1] - y[0]) / s;
    q[0] = (z[0] + x[2]) / s;
    q[1] = (z[1] + y[2]) / s;
    q[2] = s / 4;
  }
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  return Json::array({q[0] / length, q[1] / length, q[2] / length, q[3] / length});
}

// A node rotation whose -z points along direction (a unit vector), with its
// y as close to the scene's up (+z) as the direction allows.
Json LookRotation(const Vector3& direction) {
  const Vector3 sceneUp = std::abs(direction[2]) < 0.999999 ? Vector3{0, 0, 1} : Vector3{0, 1, 0};
  const Vector3 right = Unit(Cross(direction, sceneUp));
  const Vector3 up = Cross(right, direction);
  return Quaternion(right, up, {-direction[0], -direction[1], -direction[2]});
}

Json Translation(const Vector3& point, double scale) {
  return Json::array({point[0] * scale, point[1] * scale, point[2] * scale});
}

// glTF colour factors and vertex colours are linear; the 3DS colours and
// the height ramp are display (sRGB) values.
double Linear(double display) {
  const double c = std::clamp(display, 0.0, 1.0);
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Every position goes out as a float, and the cameras' and lights' places
// stay within the same range, so no number of the document overflows:
// glTF has no infinities.
bool FitsFloats(const Scene& scene, const SceneBox& extent, double scale) {
  double largest = 0;
  auto widen = [&largest](const Vector3& p) {
    for (double c : p) largest = std::max(largest, std::abs(c));
  };
  widen(extent.Low);
  widen(extent.High);
  for (const SceneCamera& camera : scene.Cameras) widen(camera.Position);
  for (const SceneLight& light : scene.Lights) widen(light.Position);
  return largest * scale <= std::numeric_limits<float>::max();
}

// The document as it is built: the binary data and the lists of objects,
// each object named by its place in its list.
struct GltfParts {
  Builder Data;
  Json Nodes = Json::array();
  Json Meshes = Json::array();
  Json Materials = Json::array();
  Json Cameras = Json::array();
  Json Lights = Json::array();
  int RampMaterial = -1;  // the shared material of the height-coloured meshes
};

// The mesh's material: its own colour, or the height ramp through colours
// at its points (added to its attributes), one material for all such meshes.
int MeshMaterial(const SceneMesh& mesh, const HeightColouring& colouring, Json& attributes, GltfParts& parts) {
  if (mesh.HasMaterialColour) {
    parts.Materials.push_back(
        Json{{"name", NameText(mesh.Name)},
             {"pbrMetallicRoughness",
              {{"baseColorFactor", Json::array({Linear(mesh.MaterialColour[0]), Linear(mesh.MaterialColour[1]),
                                                Linear(mesh.MaterialColour[2]), 1.0})},
               {"metallicFactor", 0.0},
               {"roughnessFactor", 1.0}}},
             {"doubleSided", true}});
    return static_cast<int>(parts.Materials.size() - 1);
  }
  const std::vector<Vector3> display = PointColours(mesh, colouring);
  std::vector<std::array<float, 3>> colours(mesh.Points.size());
  for (size_t i = 0; i < mesh.Points.size(); ++i) {
    for (size_t k = 0; k < 3; ++k) colours[i][k] = static_cast<float>(Linear(display[i][k]));
  }
  attributes["COLOR_0"] = parts.Data.AddVectors(colours, false);
  if (parts.RampMaterial < 0) {
    parts.Materials.push_back(Json{{"name", "Height ramp"},
                                   {"pbrMetallicRoughness", {{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}}},
                                   {"doubleSided", true}});
    parts.RampMaterial = static_cast<int>(parts.Materials.size() - 1);
  }
  return parts.RampMaterial;
}

// A node for every mesh, and a glTF mesh for every one with faces.
void AddMeshes(const Scene& scene, const HeightColouring& colouring, double scale, GltfParts& parts) {
  for (const SceneMesh& mesh : scene.Meshes) {
    Json node{{"name", NameText(mesh.Name)}};
    if (!mesh.Faces.empty()) {
      std::vector<std::array<float, 3>> positions(mesh.Points.size());
      for (size_t i = 0; i < mesh.Points.size(); ++i) {
        for (size_t k = 0; k < 3; ++k) positions[i][k] = static_cast<float>(mesh.Points[i][k] * scale);
      }
      Json attributes{{"POSITION", parts.Data.AddVectors(positions, true)},
                      {"NORMAL", parts.Data.AddVectors(SmoothNormals(mesh), false)}};
      const int material = MeshMaterial(mesh, colouring, attributes, parts);
      const int indices = parts.Data.AddIndices(mesh.Faces, mesh.Points.size());
      parts.Meshes.push_back(Json{
          {"name", NameText(mesh.Name)},
          {"primitives",
           Json::array({Json{
               {"attributes", attributes}, {"indices", indices}, {"material", material}, {"mode", ModeTriangles}}})}});
      node["mesh"] = parts.Meshes.size() - 1;
    }
    parts.Nodes.push_back(node);
  }
}

// Every camera that makes a view, with its node; notes on what was changed.
void AddCameras(const Scene& scene, const SceneBox& extent, const GltfOptions& options, GltfParts& parts,
                std::vector<std::string>& notes) {
  const double scale = options.MetresPerUnit;
  for (const SceneCamera& camera : scene.Cameras) {
    CameraView view;
    if (!ViewOfCamera(extent, camera, options.HonourRanges, view, notes)) continue;
    const double half = view.HorizontalFieldOfViewDegrees * std::numbers::pi / 360;
    const double yfov = 2 * std::atan(std::tan(half) / options.AspectRatio);
    parts.Cameras.push_back(Json{{"name", NameText(camera.Name)},
                                 {"type", "perspective"},
                                 {"perspective",
                                  {{"aspectRatio", options.AspectRatio},
                                   {"yfov", yfov},
                                   {"zfar", view.Depth.Far * scale},
                                   {"znear", view.Depth.Near * scale}}}});
    parts.Nodes.push_back(
        Json{{"name", NameText(camera.Name)},
             {"camera", parts.Cameras.size() - 1},
             {"rotation", Quaternion(view.Frame.Right, view.Frame.Up,
                                     {-view.Frame.Forward[0], -view.Frame.Forward[1], -view.Frame.Forward[2]})},
             {"translation", Translation(view.Frame.Position, scale)}});
  }
}

// Every light as a sun on the scene's centre (or a spot's target), or as a
// point light, with its node.
void AddLights(const Scene& scene, const Vector3& centre, const GltfOptions& options, GltfParts& parts) {
  const double scale = options.MetresPerUnit;
  for (const SceneLight& light : scene.Lights) {
    const Json colour = Json::array({std::clamp(light.Colour[0], 0.0, 1.0), std::clamp(light.Colour[1], 0.0, 1.0),
                                     std::clamp(light.Colour[2], 0.0, 1.0)});
    Json node{{"name", NameText(light.Name)}};
    if (options.PointLight) {
      // The same illuminance at the centre as the sun's: E = I / d^2.
      const Vector3 offset = Minus(centre, light.Position);
      const double distance = Length(offset) * scale;
      const double intensity = distance > 0 ? SunIlluminanceLux * distance * distance : SunIlluminanceLux;
      parts.Lights.push_back(
          Json{{"name", NameText(light.Name)}, {"type", "point"}, {"color", colour}, {"intensity", intensity}});
    } else {
      Vector3 direction = Minus(light.Spot ? light.SpotTarget : centre, light.Position);
      if (Dot(direction, direction) == 0) direction = {0, 0, -1};
      parts.Lights.push_back(Json{{"name", NameText(light.Name)},
                                  {"type", "directional"},
                                  {"color", colour},
                                  {"intensity", SunIlluminanceLux}});
      node["rotation"] = LookRotation(Unit(direction));
    }
    node["extensions"] = Json{{LightsExtension, {{"light", parts.Lights.size() - 1}}}};
    node["translation"] = Translation(light.Position, scale);
    parts.Nodes.push_back(node);
  }
}

// The whole document: every node a child of the root that turns z up into
// glTF's y up, and only the lists that hold something (glTF allows no empty
// ones).
Json AssembledDocument(GltfParts& parts, bool embedBuffer) {
  Json& nodes = parts.Nodes;
  for (size_t n = 1; n < nodes.size(); ++n) nodes[0]["children"].push_back(n);
  if (nodes[0]["children"].empty()) nodes[0].erase("children");

  Json gltf{{"asset", {{"generator", "tervolk-export " TERVOLK_VERSION}, {"version", "2.0"}}}};
  if (!parts.Lights.empty()) gltf["extensionsUsed"] = Json::array({LightsExtension});
  gltf["scene"] = 0;
  gltf["scenes"] = Json::array({Json{{"name", "Scene"}, {"nodes", Json::array({0})}}});
  gltf["nodes"] = nodes;
  if (!parts.Cameras.empty()) gltf["cameras"] = parts.Cameras;
  if (!parts.Meshes.empty()) {
    gltf["meshes"] = parts.Meshes;
    gltf["materials"] = parts.Materials;
    gltf["accessors"] = parts.Data.Accessors;
    gltf["bufferViews"] = parts.Data.BufferViews;
    Json buffer{{"byteLength", parts.Data.Binary.size()}};
    if (embedBuffer) buffer["uri"] = BufferDataUri(parts.Data.Binary);
    gltf["buffers"] = Json::array({buffer});
  }
  if (!parts.Lights.empty()) gltf["extensions"] = Json{{LightsExtension, {{"lights", parts.Lights}}}};
  return gltf;
}

}  // namespace

GltfDocument BuildGltfDocument(const Scene& scene, const GltfOptions& options) {
  GltfDocument document;
  const SceneBox extent = BoxOfScene(scene);
  if (!FitsFloats(scene, extent, options.MetresPerUnit)) {
    document.Failure.Reason = "the scene's coordinates are too large for glTF's floats at this scale";
    return document;
  }
  const Vector3 centre = {(extent.Low[0] + extent.High[0]) / 2, (extent.Low[1] + extent.High[1]) / 2,
                          (extent.Low[2] + extent.High[2]) / 2};
  GltfParts parts;
  parts.Nodes.push_back(Json{{"name", "3DS scene, z up"}, {"rotation", ZUpToYUp}, {"children", Json::array()}});
  const HeightColouring colouring =
      options.Colouring ? *options.Colouring : ColouringOfScene(scene, std::nullopt, nullptr);
  AddMeshes(scene, colouring, options.MetresPerUnit, parts);
  AddCameras(scene, extent, options, parts, document.Notes);
  AddLights(scene, centre, options, parts);
  document.CameraCount = parts.Cameras.size();
  document.LightCount = parts.Lights.size();
  document.Json = AssembledDocument(parts, options.EmbedBuffer).dump();
  if (!options.EmbedBuffer) document.Binary = std::move(parts.Data.Binary);
  return document;
}
