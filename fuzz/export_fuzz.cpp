// Feeds arbitrary bytes, as a whole 3DS file, through tervolk-export's work:
// the reading path, then every output format, the solid with its options
// too. Whatever a file holds, each export ends in bytes or a reason; a
// crash, a sanitizer report or a hang (the run's -timeout) is a finding.
// lib3ds first reads each input in a child (see read_in_child.h); one it
// reads there it reads cleanly here too, leaving its indentation as it was,
// and the export runs here, where the fuzzer sees its coverage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "fuzz/read_in_child.h"
#include "scene_read/chunk_tree.h"
#include "scene_read/read_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  if (!CheckChunkTree(bytes).empty()) return 0;
  if (!ReadsInAChild(bytes)) return 0;
  Scene scene;
  std::string problem;
  if (!ReadScene(bytes, scene, problem)) std::abort();
  ExportOptions options;
  options.Gltf.PointLight = size % 2 == 0;
  options.Gltf.HonourRanges = size % 3 == 0;
  for (ExportFormat format : {ExportFormat::Glb, ExportFormat::Gltf, ExportFormat::Stl}) {
    const ExportResult result = ExportScene(scene, format, options);
    if (result.Error.empty() == result.Bytes.empty()) std::abort();
  }
  options.Print.Solid = true;
  options.Print.ScaleMillimetres = 100;
  options.Print.VerticalExaggeration = 3;
  const ExportResult solid = ExportScene(scene, ExportFormat::Stl, options);
  if (solid.Error.empty() == solid.Bytes.empty()) std::abort();
  return 0;
}
