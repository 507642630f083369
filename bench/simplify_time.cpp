// The simplifier timed inside the process, on the height grid of a 3DS
// scene's first mesh: per bound, one warm-up and then RUNS calls of
// SimplifyHeightGrid, the median wall time; then what the export writes of
// it, and the error its measure finds there. Also writes the grid's heights as little-endian doubles, row after
// row, for delatin to read the very same numbers.
//
//   simplify_time SCENE.3DS HEIGHTS-OUT RUNS BOUND...
//   prints per bound:
//   "bound B: P points, T triangles, median M ms; written W points, max error E"
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "companions/export/height_field.h"
#include "companions/export/simplify.h"
#include "companions/export/simplify_scene.h"
#include "companions/scene_read/read_scene.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    (void)std::fprintf(stderr, "usage: simplify_time SCENE.3DS HEIGHTS-OUT RUNS BOUND...\n");
    return 1;
  }
  Scene scene;
  if (const Problem problem = ReadSceneFile(argv[1], scene); Failed(problem)) {
    (void)std::fprintf(stderr, "simplify_time: %s: %s\n", argv[1], problem.Reason.c_str());
    return 1;
  }
  HeightFieldGrid found;
  if (scene.Meshes.empty() || !FindHeightFieldGrid(scene.Meshes[0], found) || !IsEvenGrid(scene.Meshes[0], found)) {
    (void)std::fprintf(stderr, "simplify_time: %s: the first mesh is not an even height-field grid\n", argv[1]);
    return 1;
  }
  const SceneMesh& mesh = scene.Meshes[0];
  HeightGrid grid{found.Rows, found.Columns, {}, {}};
  for (const Vector3& p : mesh.Points) grid.Heights.push_back(p[2]);
  std::vector<unsigned char> bytes;
  for (const double h : grid.Heights) {
    const uint64_t bits = std::bit_cast<uint64_t>(h);
    for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<unsigned char>(bits >> (8 * k) & 0xFF));
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 1;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) return 1;
  (void)std::printf("grid %zu x %zu\n", grid.Rows, grid.Columns);
  const long runs = std::strtol(argv[3], nullptr, 10);
  for (int a = 4; a < argc; ++a) {
    const double bound = std::strtod(argv[a], nullptr);
    GridSurface surface = SimplifyHeightGrid(grid, bound);
    std::vector<double> times;
    for (long run = 0; run < runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      surface = SimplifyHeightGrid(grid, bound);
      const auto end = std::chrono::steady_clock::now();
      times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    const double median =
        times.size() % 2 == 1 ? times[times.size() / 2] : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    // What the export writes: the surface again with the points its measure
    // finds beyond the bound, and that measure.
    Scene alone;
    alone.Meshes = {mesh};
    const SimplifiedScene exported = SimplifyScene(alone, bound, TerrainUnit{}, {});
    (void)std::printf("bound %s: %zu points, %zu triangles, median %.3f ms; written %zu points, max error %.6g\n",
                      argv[a], surface.Points.size(), surface.Triangles.size(), median, exported.Points,
                      exported.LargestError);
  }
  return 0;
}
