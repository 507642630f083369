// make_sample: writes the bundled sample terrain, samples/VALLEY.DEM, to the
// path given as its one argument, and writes nothing else.
//
//   make_sample samples/VALLEY.DEM
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/fixtures/valley_terrain.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT.DEM\n");
    return 2;
  }
  const char* path = argv[1];
  const MadeBytes made = BuildDemFile(ValleyFields(), ValleyHeights());
  if (Failed(made.Failure)) {
    std::fprintf(stderr, "make_sample: %s\n", made.Failure.Reason.c_str());
    return 1;
  }
  const std::vector<uint8_t>& file = made.Bytes;

  std::FILE* stream = std::fopen(path, "wb");
  if (stream == nullptr) {
    std::fprintf(stderr, "make_sample: cannot create %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  const size_t written = std::fwrite(file.data(), 1, file.size(), stream);
  const int writeError = written == file.size() ? 0 : errno;
  // A failed close is a failed write: buffered bytes may not have reached the file.
  const bool closed = std::fclose(stream) == 0;
  if (written != file.size() || !closed) {
    std::fprintf(stderr, "make_sample: cannot write %s: %s\n", path,
                 std::strerror(writeError != 0 ? writeError : errno));
    return 1;
  }
  return 0;
}
