#pragma once
// The triangles that go to a printer: the scene's surface as it is, or each
// mesh closed into a watertight solid with side walls and a flat bottom; the
// heights stretched and the whole scaled to millimetres on request.
#include <array>
#include <string>
#include <vector>

#include "platform/problem.h"
#include "companions/scene_read/scene.h"

using PrintPoint = std::array<float, 3>;
using PrintTriangle = std::array<PrintPoint, 3>;

struct PrintOptions {
  // Close every mesh into a solid; each must be a height field.
  bool Solid = false;
  // The bottom's depth below the scene's lowest point in scene units; 0 for
  // the default, 5 % of the (stretched) height range, or 5 % of the longer
  // horizontal side for a flat scene.
  double Base = 0;
  // The longer horizontal side of the result in millimetres; 0 keeps scene
  // units.
  double ScaleMillimetres = 0;
  // Heights are stretched by this factor about the scene's lowest point.
  double VerticalExaggeration = 1;
  // The STL's numbers in one scene unit when not scaled to millimetres: the
  // metres a unit stands for when the terrain's description gives them.
  double UnitScale = 1;
};

struct PrintMesh {
  std::vector<PrintTriangle> Triangles;
  // Why the scene cannot be printed as asked; no reason on success.
  Problem Failure;
};

// Every corner of a mesh point is the same float triple wherever it occurs,
// so readers that join corners by their coordinates find the shared edges.
// For a solid every mesh must be a height-field grid, or be known to the
// caller as a height field: heightFieldFacing[m], when there and not 0, is
// the turning sense seen from +z (+1 counter-clockwise) of mesh m, a height
// field the caller made (a simplified grid).
PrintMesh BuildPrintMesh(const Scene& scene, const PrintOptions& options,
                         const std::vector<int>& heightFieldFacing = {});
