#pragma once
// Binary STL: an 80-byte header, the triangle count, then per triangle its
// unit normal, its three corners and a zero attribute word, all
// little-endian.
#include <cstdint>
#include <vector>

#include "companions/export/print_solid.h"

inline constexpr size_t StlHeaderSize = 80;
inline constexpr size_t StlTriangleSize = 4 * 3 * 4 + 2;  // normal, corners, attribute

// The normal of each triangle is its corners' cross product, normalised; the
// zero vector for a triangle without area.
std::vector<uint8_t> StlBytes(const std::vector<PrintTriangle>& triangles);
