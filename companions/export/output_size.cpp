/*
 * Works out output sizes from vertex and triangle counts alone and turns a size past its limit
 * into a message, so a caller can refuse before building anything.
 */
#include "companions/export/output_size.h"

#include <cstdio>

#include "companions/export/stl.h"

namespace {

std::string ShortNumber(double value) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

double GlbBytesAtLeast(const Scene& scene) {
  double bytes = 0;
  for (const SceneMesh& mesh : scene.Meshes) {
    // 36 is nine 4-byte floats, 6 is three 2-byte indices: 4 points and 2 faces give 144 + 12 =
    // 156 bytes.
    bytes += 36.0 * static_cast<double>(mesh.Points.size()) + 6.0 * static_cast<double>(mesh.Faces.size());
  }
  return bytes;
}

uint64_t StlBytesFor(size_t triangles) {
  // The 4 bytes hold the triangle count; widening before the product keeps it 64-bit.
  return StlHeaderSize + 4 + static_cast<uint64_t>(StlTriangleSize) * triangles;
}

std::string GlbTooLarge(double bytes) {
  if (bytes <= LargestGlbBytes) return "";
  return "would make a glb of more than " + ShortNumber(bytes / 1048576.0) + " MiB, past the " +
         ShortNumber(LargestGlbBytes / 1048576.0) + " MiB a glb holds";
}

std::string StlTooLarge(size_t triangles) {
  if (triangles <= LargestStlTriangles) return "";
  return "would make an STL of " + std::to_string(triangles) + " triangles (" + std::to_string(StlBytesFor(triangles)) +
         " bytes), past the " + std::to_string(LargestStlTriangles) + " triangles (" +
         std::to_string(StlBytesFor(LargestStlTriangles)) + " bytes) that slicers load";
}
