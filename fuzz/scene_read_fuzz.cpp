// Feeds arbitrary bytes, as a whole 3DS file, through the reading path of
// the companion tools: the chunk-tree check, lib3ds over the bounded
// buffer, the conversion to Scene. Every input must end in a scene or a
// refusal with a reason; a crash, a sanitizer report or a hang (the run's
// -timeout) is a finding.
//
// lib3ds keeps a static indentation text that grows by two characters with
// every chunk it enters and shrinks only on a clean exit: each file it
// fails to read leaves a few characters behind, and after some dozens of
// failures in one process its strcat overflows the 128-byte array. A tool
// reads one file per process, so this never adds up there; here every
// input that passes the check is read by lib3ds in a child process of its
// own, with the same 5-second limit.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scene_read/chunk_tree.h"
#include "scene_read/read_scene.h"

namespace {

void ReadAndCheck(const std::vector<uint8_t>& bytes) {
  Scene scene;
  std::string problem;
  const bool read = ReadScene(bytes, scene, problem);
  if (read != problem.empty()) std::abort();
  if (!read) return;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  // The check runs here, where the fuzzer sees its coverage.
  if (!CheckChunkTree(bytes).empty()) return 0;
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    alarm(5);
    ReadAndCheck(bytes);
    _exit(0);
  }
  // libFuzzer's own timer interrupts the wait once a second.
  int status = 0;
  pid_t ended = -1;
  do {
    ended = waitpid(child, &status, 0);
  } while (ended < 0 && errno == EINTR);
  if (ended != child) std::abort();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "scene_read_fuzz: the reading child %s %d\n", WIFEXITED(status) ? "exited with" : "got signal",
                 WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    std::abort();
  }
  return 0;
}
