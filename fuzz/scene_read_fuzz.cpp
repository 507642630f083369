// Feeds arbitrary bytes, as a whole 3DS file, through the reading path of
// the companion tools: the chunk-tree check, lib3ds over the bounded
// buffer, the conversion to Scene. Every input must end in a scene or a
// refusal with a reason; a crash, a sanitizer report or a hang (the
// run's -timeout) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scene_read/read_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  Scene scene;
  std::string problem;
  const bool read = ReadScene(bytes, scene, problem);
  if (read != problem.empty()) std::abort();
  if (read) {
    // What the tools rely on: a mesh to draw and every corner inside it.
    if (scene.Meshes.empty()) std::abort();
    for (const SceneMesh& mesh : scene.Meshes) {
      for (const auto& face : mesh.Faces) {
        for (uint32_t corner : face) {
          if (corner >= mesh.Points.size()) std::abort();
        }
      }
    }
  }
  return 0;
}
