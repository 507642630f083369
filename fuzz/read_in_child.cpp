/*
 * Forks so that a crash or hang in the parse ends a child, and turns the child's end into one of
 * three results: read, refused, or an abort of the fuzzing process. ReadForFuzzing reads a file
 * here only after the child has read it, so a refusal at that point means two reads of the same
 * bytes disagree, and it aborts too.
 */
#include "fuzz/read_in_child.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "companions/scene_read/chunk_tree.h"
#include "companions/scene_read/read_scene.h"

namespace {

constexpr int ReadStatus = 0;
constexpr int RefusedStatus = 1;

// Ends through _exit, so the exit handlers and stdio buffers inherited from the fuzzer do not run
// a second time in the child.
[[noreturn]] void ReadAndCheck(const std::vector<uint8_t>& bytes) {
  Scene scene;
  Problem problem;
  problem = ReadScene(bytes, scene);
  const bool read = !Failed(problem);
  if (!read) _exit(RefusedStatus);
  if (scene.Meshes.empty()) std::abort();
  for (const SceneMesh& mesh : scene.Meshes) {
    for (const auto& face : mesh.Faces) {
      for (uint32_t corner : face) {
        if (corner >= mesh.Points.size()) std::abort();
      }
    }
  }
  _exit(ReadStatus);
}

}  // namespace

bool ReadsInAChild(const std::vector<uint8_t>& bytes) {
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    // libFuzzer's own alarm handler would only look at the clock: the limit
    // kills, and so does the end of the fuzzing process.
    signal(SIGALRM, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(5);
    ReadAndCheck(bytes);
  }
  // libFuzzer's own timer interrupts the wait once a second.
  int status = 0;
  pid_t ended = -1;
  do {
    ended = waitpid(child, &status, 0);
  } while (ended < 0 && errno == EINTR);
  if (ended != child) std::abort();
  // Only the two agreed statuses count as an answer; a signal or another exit status falls through
  // to the abort.
  if (WIFEXITED(status) && (WEXITSTATUS(status) == ReadStatus || WEXITSTATUS(status) == RefusedStatus)) {
    return WEXITSTATUS(status) == ReadStatus;
  }
  std::fprintf(stderr, "fuzzer: the reading child %s %d\n", WIFEXITED(status) ? "exited with" : "got signal",
               WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
  std::abort();
}

bool ReadForFuzzing(const std::vector<uint8_t>& bytes, Scene& scene) {
  if (Failed(CheckChunkTree(bytes))) return false;
  if (!ReadsInAChild(bytes)) return false;
  Problem problem;
  problem = ReadScene(bytes, scene);
  if (Failed(problem)) std::abort();
  return true;
}
