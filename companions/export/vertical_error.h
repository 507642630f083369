#pragma once
// How far a written surface lies above or below the points it stands for,
// measured on its own triangles: each point is located in the triangles
// that cover it seen from above, and the surface's height there is
// interpolated from their corners. Knows nothing of how the surface was
// made.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "companions/scene_read/scene.h"

struct VerticalError {
  // The largest vertical distance, in the points' unit.
  double Largest = 0;
  // Points measured, and those among them that no triangle covers.
  size_t Measured = 0;
  size_t Uncovered = 0;
  // Per point: its distance; 0 for one not measured, infinity for one no
  // face covers.
  std::vector<double> Distance;
};

// Every point not marked in outside (empty: every point counts) against the
// faces of surface. A point on an edge or corner shared by several faces
// counts with the largest distance among them.
VerticalError MeasureVerticalError(const std::vector<Vector3>& points, const std::vector<uint8_t>& outside,
                                   const SceneMesh& surface);
