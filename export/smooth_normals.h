#pragma once
// Vertex normals that make a faceted mesh look smooth.
#include <array>
#include <vector>

#include "scene_read/scene.h"

// Per point the sum of its faces' normals weighted by their areas (the
// faces' cross products), as a unit vector; +z for a point that no face with
// an area uses. A face's normal follows its corners' order by the
// right-hand rule.
std::vector<std::array<float, 3>> SmoothNormals(const SceneMesh& mesh);
