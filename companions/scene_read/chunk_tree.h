#pragma once
// The check every 3DS file passes before lib3ds sees it. lib3ds 1.3 trusts
// the file: a chunk of length 0 makes it loop for ever, a face corner past
// the point list or a material group entry past the face list makes it read
// and write outside its arrays, and a huge key count makes it spin. A chunk
// of id 0 ends lib3ds's reading of its parent, so the check reads no further
// either: what lib3ds then misses (a node's id and header) is judged as
// missing. The check walks the whole chunk tree and refuses every such file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/problem.h"

// Bounds on what lib3ds keeps in sorted linked lists (objects, materials,
// keyframe nodes, keys of one track): it inserts each entry by walking its
// list, so the time grows with the square of the count.
inline constexpr size_t MostListEntries = 10000;

// No problem when the tree is sound; otherwise what is wrong, as a phrase
// that follows the file's name ("chunk 0x4110 at byte 40: ...").
Problem CheckChunkTree(const std::vector<uint8_t>& bytes);

// The focal length of each camera as the file holds it, in the order of the
// file, with the name of its object: lib3ds keeps only the field of view it
// makes of it. Empty for a tree CheckChunkTree refuses.
struct CameraFocalLength {
  std::string Name;
  float Millimetres = 0;
};
std::vector<CameraFocalLength> CameraFocalLengths(const std::vector<uint8_t>& bytes);
