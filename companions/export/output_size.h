#pragma once
// The largest outputs written, refused before anything is built or written:
// a glb's lengths are 32-bit, so its chunks stay within 2 GiB; an STL stops
// at what slicers load, the size a binary STL's 50 bytes a triangle make of
// LargestStlTriangles.
#include <cstddef>
#include <cstdint>
#include <string>

#include "companions/scene_read/scene.h"

inline constexpr double LargestGlbBytes = 2147483648.0;
inline constexpr size_t LargestStlTriangles = 20000000;

// A glb's bytes for the scene can be no fewer: each vertex takes its
// position, normal and colour (three floats each), each face at least three
// 16-bit indices.
double GlbBytesAtLeast(const Scene& scene);

// The binary STL's size for that many triangles.
uint64_t StlBytesFor(size_t triangles);

// "" when a glb of that many bytes can be written, else why not:
// "would make a glb of more than 2048 MiB, past the 2048 MiB a glb holds".
std::string GlbTooLarge(double bytes);

// "" when an STL of that many triangles is written, else why not.
std::string StlTooLarge(size_t triangles);
