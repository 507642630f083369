#pragma once
// Vertex normals that make a faceted mesh look smooth.
#include <array>
#include <vector>

#include "companions/scene_read/scene.h"

// The reading module's smooth point normals (PointNormals), as the floats a
// glTF buffer holds.
std::vector<std::array<float, 3>> SmoothNormals(const SceneMesh& mesh);
