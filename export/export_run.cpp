/*
 * Carries one scene to the finished bytes of one output file, all in memory. The scene is first
 * checked for numbers that are not finite, then optionally simplified, and from there a single
 * reference stands for whichever scene is written. STL takes its own path through a print mesh,
 * while the three other formats share one glTF document and differ in how it is wrapped. A failure
 * puts its reason in the result's Error and returns before any Bytes are set, though Notes may
 * already hold lines by then.
 */
#include "export/export_run.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <vector>

#include "export/gltf_container.h"
#include "export/simplify_scene.h"
#include "export/stl.h"
#include "scene_read/vector3.h"

namespace {

std::string Lowered(std::string text) {
  // tolower is undefined for negative values, which a plain char may hold for bytes above 127,
  // hence the cast first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // Something must stand before the extension, in the same path component: "a.glb" matches, but
  // ".glb" and "out/.glb" do not. The strict size comparison also keeps the index of the character
  // before the extension in range.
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

}  // namespace

ExportFormat FormatOfOutput(const std::string& path) {
  const std::string name = Lowered(path);
  if (EndsWith(name, ".glb")) return ExportFormat::Glb;
  if (EndsWith(name, ".gltf")) return ExportFormat::Gltf;
  if (EndsWith(name, ".html")) return ExportFormat::Html;
  if (EndsWith(name, ".stl")) return ExportFormat::Stl;
  return ExportFormat::Unknown;
}

ExportResult ExportScene(const Scene& scene, ExportFormat format, const ExportOptions& options) {
  ExportResult result;
  // This comes before simplification, so that no NaN or infinity enters its arithmetic or a
  // writer's.
  if (!SceneIsFinite(scene)) {
    result.Error = "the scene holds a coordinate that is not a finite number";
    return result;
  }
  // The bound and the report are in scene units until a description of the
  // terrain gives the scene's unit in metres; until it tells which points
  // lie outside the data, every point is inside.
  const TerrainUnit unit;
  SimplifiedScene simplified;
  // Tests whether a bound was given, not its value: a bound of 0 still simplifies.
  if (options.MaxError) {
    simplified = SimplifyScene(scene, *options.MaxError, unit, {});
    result.Notes = simplified.Notes;
    if (simplified.Simplified > 0) result.Simplification = SimplificationReport(simplified, unit);
  }
  // Both choices are existing objects, so the reference binds without copying a scene; simplified
  // is declared outside the if because it has to outlive this reference.
  const Scene& written = options.MaxError ? simplified.Written : scene;
  if (format == ExportFormat::Stl) {
    const PrintMesh print = BuildPrintMesh(written, options.Print, simplified.Facing);
    if (!print.Error.empty()) {
      result.Error = print.Error;
      return result;
    }
    result.Bytes = StlBytes(print.Triangles);
    result.Summary = std::string(options.Print.Solid ? "STL solid" : "STL surface") + ", " +
                     Counted(print.Triangles.size(), "triangle", "triangles");
    return result;
  }
  HtmlPageParts page;
  // Only .html asks for the page parts, and it does so before the document is built, so a build
  // without them fails early.
  if (format == ExportFormat::Html && !BuiltInPageParts(page)) {
    result.Error = "this tervolk-export was built without three.js (Debian's libjs-three) and writes no .html pages";
    return result;
  }
  GltfOptions gltf = options.Gltf;
  // Overrides whatever the caller set. A .gltf is written from the JSON alone, so its buffer has
  // to be inside it; the other two formats hand the binary part to GlbBytes.
  gltf.EmbedBuffer = format == ExportFormat::Gltf;
  GltfDocument document = BuildGltfDocument(written, gltf);
  if (!document.Error.empty()) {
    result.Error = document.Error;
    return result;
  }
  result.Notes.insert(result.Notes.end(), document.Notes.begin(), document.Notes.end());
  if (format == ExportFormat::Glb) {
    result.Bytes = GlbBytes(document.Json, document.Binary);
  } else if (format == ExportFormat::Html) {
    result.Bytes = HtmlPageBytes(page, GlbBytes(document.Json, document.Binary), options.Page);
  } else {
    result.Bytes.assign(document.Json.begin(), document.Json.end());
  }
  size_t vertices = 0, triangles = 0, meshes = 0;
  // Counts the written scene, after any simplification. A mesh without faces adds neither itself
  // nor its points.
  for (const SceneMesh& mesh : written.Meshes) {
    if (mesh.Faces.empty()) continue;
    ++meshes;
    vertices += mesh.Points.size();
    triangles += mesh.Faces.size();
  }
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
  auto number = [](const std::string& part, double& value) {
    const char* end = part.data() + part.size();
    auto [stop, error] = std::from_chars(part.data(), end, value);
    // from_chars also accepts "inf" and "nan", so finiteness is tested separately. Requiring the
    // parse to stop at the end refuses trailing text: "16:9:1" splits at its first colon, and
    // "9:1" then stops at the second.
    return !part.empty() && error == std::errc() && stop == end && std::isfinite(value) && value > 0;
  };
  const size_t colon = text.find(':');
  // A plain number keeps the height of 1, so "1.5" gives 1.5 and "4:3" gives about 1.333.
  double width = 0, height = 1;
  if (colon == std::string::npos) {
    if (!number(text, width)) return false;
  } else if (!number(text.substr(0, colon), width) || !number(text.substr(colon + 1), height)) {
    return false;
  }
  ratio = width / height;
  // Two valid numbers can still have a quotient that overflows or vanishes: 1e300:1e-300 gives
  // infinity. The output argument has been overwritten by then, even when the answer is false.
  return std::isfinite(ratio) && ratio > 0;
}
