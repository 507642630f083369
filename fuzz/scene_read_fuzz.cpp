// Feeds arbitrary bytes, as a whole 3DS file, through the reading path of
// the companion tools: the chunk-tree check, lib3ds over the bounded
// buffer, the conversion to Scene. Every input must end in a scene or a
// refusal with a reason; a crash, a sanitizer report or a hang (the run's
// -timeout, or the reading child's limit) is a finding. lib3ds first reads
// in a child (see read_in_child.h); a file the child read is read again
// here, cleanly, so the fuzzer sees the coverage of the whole path.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/read_in_child.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scene scene;
  ReadForFuzzing(std::vector<uint8_t>(data, data + size), scene);
  return 0;
}
