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
#include <vector>

#include "companions/export/export_run.h"
#include "fuzz/read_in_child.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scene scene;
  if (!ReadForFuzzing(std::vector<uint8_t>(data, data + size), scene)) return 0;
  ExportOptions options;
  options.Gltf.PointLight = size % 2 == 0;
  options.Gltf.HonourRanges = size % 3 == 0;
  for (ExportFormat format : {ExportFormat::Glb, ExportFormat::Gltf, ExportFormat::Stl}) {
    const ExportResult result = ExportScene(scene, format, options);
    if (result.Failure.Reason.empty() == result.Bytes.empty()) std::abort();
  }
  options.Print.Solid = true;
  options.Print.ScaleMillimetres = 100;
  options.Print.VerticalExaggeration = 3;
  const ExportResult solid = ExportScene(scene, ExportFormat::Stl, options);
  if (solid.Failure.Reason.empty() == solid.Bytes.empty()) std::abort();
  return 0;
}
