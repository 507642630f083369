#include "companions/scene_read/chunk_tree.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t ChunkHeaderSize = 6;  // id (16 bits), length (32 bits)
constexpr int DeepestNesting = 32;     // lib3ds's own tree is 8 levels deep

// Chunk ids, by what the chunk holds.
constexpr uint16_t ListEndChunk = 0x0000;  // lib3ds ends every list of subchunks at an id of 0
constexpr uint16_t MainChunk = 0x4D4D;
constexpr uint16_t EditorChunk = 0x3D3D;
constexpr uint16_t NamedObjectChunk = 0x4000;
constexpr uint16_t TriangleMeshChunk = 0x4100;
constexpr uint16_t PointsChunk = 0x4110;
constexpr uint16_t PointFlagsChunk = 0x4111;
constexpr uint16_t FacesChunk = 0x4120;
constexpr uint16_t FaceMaterialChunk = 0x4130;
constexpr uint16_t TextureCoordinatesChunk = 0x4140;
constexpr uint16_t SmoothingGroupsChunk = 0x4150;
constexpr uint16_t LightChunk = 0x4600;
constexpr uint16_t SpotlightChunk = 0x4610;
constexpr uint16_t CameraChunk = 0x4700;
constexpr uint16_t MaterialChunk = 0xAFFF;
constexpr uint16_t AmbientColourChunk = 0xA010;
constexpr uint16_t DiffuseColourChunk = 0xA020;
constexpr uint16_t SpecularColourChunk = 0xA030;
constexpr uint16_t ShininessChunk = 0xA040;
constexpr uint16_t ShininessStrengthChunk = 0xA041;
constexpr uint16_t TransparencyChunk = 0xA050;
constexpr uint16_t TransparencyFallOffChunk = 0xA052;
constexpr uint16_t ReflectionBlurChunk = 0xA053;
constexpr uint16_t SelfIlluminationChunk = 0xA084;
constexpr uint16_t TextureMapChunk = 0xA200;
constexpr uint16_t SecondTextureMapChunk = 0xA33A;
constexpr uint16_t OpacityMapChunk = 0xA210;
constexpr uint16_t BumpMapChunk = 0xA230;
constexpr uint16_t SpecularMapChunk = 0xA204;
constexpr uint16_t ShininessMapChunk = 0xA33C;
constexpr uint16_t SelfIlluminationMapChunk = 0xA33D;
constexpr uint16_t ReflectionMapChunk = 0xA220;
constexpr uint16_t KeyframeChunk = 0xB000;
constexpr uint16_t AmbientNodeChunk = 0xB001;
constexpr uint16_t ObjectNodeChunk = 0xB002;
constexpr uint16_t CameraNodeChunk = 0xB003;
constexpr uint16_t CameraTargetNodeChunk = 0xB004;
constexpr uint16_t LightNodeChunk = 0xB005;
constexpr uint16_t LightTargetNodeChunk = 0xB006;
constexpr uint16_t SpotlightNodeChunk = 0xB007;
constexpr uint16_t NodeHeaderChunk = 0xB010;
constexpr uint16_t PositionTrackChunk = 0xB020;
constexpr uint16_t RotationTrackChunk = 0xB021;
constexpr uint16_t ScaleTrackChunk = 0xB022;
constexpr uint16_t FieldOfViewTrackChunk = 0xB023;
constexpr uint16_t RollTrackChunk = 0xB024;
constexpr uint16_t ColourTrackChunk = 0xB025;
constexpr uint16_t MorphTrackChunk = 0xB026;
constexpr uint16_t HotSpotTrackChunk = 0xB027;
constexpr uint16_t FallOffTrackChunk = 0xB028;
constexpr uint16_t HideTrackChunk = 0xB029;
constexpr uint16_t NodeIdChunk = 0xB030;

// How a chunk's body is laid out, as far as the check needs it. Only chunks
// that lib3ds reads as containers are walked into: any other chunk is a leaf
// whose length must lie inside its parent.
enum class Body {
  Children,           // subchunks only
  NameThenChildren,   // a zero-ended name, then subchunks
  FixedThenChildren,  // Size bytes of own data, then subchunks
  PointList,          // a 16-bit count of Size-byte records
  FaceList,           // a 16-bit count of 8-byte faces, then subchunks
  MaterialGroup,      // a name, a 16-bit count of 16-bit face numbers
  SmoothGroup,        // a 32-bit word per face of the enclosing face list
  Track,              // keyframe track: header, 32-bit key count, keys of Size value bytes
  MorphTrack,         // the same, each key's value a zero-ended name
};

struct ChunkRule {
  uint16_t Id;
  Body Kind;
  uint32_t Size;
};

// Which list of lib3ds an object chunk lands in, for MostListEntries.
enum class Listed { None, Object, Material, Node };

constexpr ChunkRule ChunkRules[] = {
    {MainChunk, Body::Children, 0},                 // main chunk
    {EditorChunk, Body::Children, 0},               // editor data
    {NamedObjectChunk, Body::NameThenChildren, 0},  // named object
    {TriangleMeshChunk, Body::Children, 0},         // triangle mesh
    {PointsChunk, Body::PointList, 12},             // points: x, y, z
    {PointFlagsChunk, Body::PointList, 2},          // point flags
    {TextureCoordinatesChunk, Body::PointList, 8},  // texture coordinates: u, v
    {FacesChunk, Body::FaceList, 8},                // faces: a, b, c, flags
    {FaceMaterialChunk, Body::MaterialGroup, 2},    // faces of one material
    {SmoothingGroupsChunk, Body::SmoothGroup, 4},   // smoothing groups
    {CameraChunk, Body::FixedThenChildren, 32},     // camera: position, target, bank, focal
    {LightChunk, Body::FixedThenChildren, 12},      // light: position
    {SpotlightChunk, Body::FixedThenChildren, 20},  // spotlight: target, hot spot, fall-off
    {MaterialChunk, Body::Children, 0},             // material
    {AmbientColourChunk, Body::Children, 0},        // material ambient colour
    {DiffuseColourChunk, Body::Children, 0},        // material diffuse colour
    {SpecularColourChunk, Body::Children, 0},       // material specular colour
    {ShininessChunk, Body::Children, 0},            // shininess
    {ShininessStrengthChunk, Body::Children, 0},    // shininess strength
    {TransparencyChunk, Body::Children, 0},         // transparency
    {TransparencyFallOffChunk, Body::Children, 0},  // transparency fall-off
    {ReflectionBlurChunk, Body::Children, 0},       // reflection blur
    {SelfIlluminationChunk, Body::Children, 0},     // self-illumination
    {TextureMapChunk, Body::Children, 0},           // texture map
    {SecondTextureMapChunk, Body::Children, 0},     // second texture map
    {OpacityMapChunk, Body::Children, 0},           // opacity map
    {BumpMapChunk, Body::Children, 0},              // bump map
    {SpecularMapChunk, Body::Children, 0},          // specular map
    {ShininessMapChunk, Body::Children, 0},         // shininess map
    {SelfIlluminationMapChunk, Body::Children, 0},  // self-illumination map
    {ReflectionMapChunk, Body::Children, 0},        // reflection map
    {KeyframeChunk, Body::Children, 0},             // keyframe data
    {AmbientNodeChunk, Body::Children, 0},          // ambient node
    {ObjectNodeChunk, Body::Children, 0},           // object node
    {CameraNodeChunk, Body::Children, 0},           // camera node
    {CameraTargetNodeChunk, Body::Children, 0},     // camera target node
    {LightNodeChunk, Body::Children, 0},            // light node
    {LightTargetNodeChunk, Body::Children, 0},      // light target node
    {SpotlightNodeChunk, Body::Children, 0},        // spotlight node
    {PositionTrackChunk, Body::Track, 12},          // position track
    {RotationTrackChunk, Body::Track, 16},          // rotation track: angle, axis
    {ScaleTrackChunk, Body::Track, 12},             // scale track
    {FieldOfViewTrackChunk, Body::Track, 4},        // field-of-view track
    {RollTrackChunk, Body::Track, 4},               // roll track
    {ColourTrackChunk, Body::Track, 12},            // colour track
    {MorphTrackChunk, Body::MorphTrack, 0},         // morph track
    {HotSpotTrackChunk, Body::Track, 4},            // hot-spot track
    {FallOffTrackChunk, Body::Track, 4},            // fall-off track
    {HideTrackChunk, Body::Track, 0},               // hide track
};

const ChunkRule* RuleOf(uint16_t id) {
  for (const ChunkRule& rule : ChunkRules) {
    if (rule.Id == id) return &rule;
  }
  return nullptr;
}

Listed ListOf(uint16_t id) {
  if (id == NamedObjectChunk) return Listed::Object;
  if (id == MaterialChunk) return Listed::Material;
  if (id >= AmbientNodeChunk && id <= SpotlightNodeChunk) return Listed::Node;
  return Listed::None;
}

uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t Dword(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

float Single(const std::vector<uint8_t>& bytes, size_t at) {
  const uint32_t word = Dword(bytes, at);
  float value = 0;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

// Where a camera chunk's focal length lies: after its position, target and bank.
constexpr size_t CameraFocalAt = 28;

std::string ChunkName(uint16_t id, size_t at) {
  char text[48];
  (void)std::snprintf(text, sizeof text, "chunk 0x%04X at byte %zu", static_cast<unsigned>(id), at);
  return text;
}

// What the children of a mesh tell about it: lib3ds keeps the last point
// list and the last face list it meets, then reads the points of every face.
struct MeshTally {
  uint32_t Points = 0;
  uint32_t Faces = 0;
  uint32_t HighestCorner = 0;
};

struct Walk {
  const std::vector<uint8_t>& Bytes;
  std::string Problem = {};
  size_t Objects = 0;
  size_t Materials = 0;
  size_t Nodes = 0;
  // lib3ds numbers the nodes of each keyframe section from 0 in file order
  // unless a node-id chunk says otherwise, and hangs each node below the
  // node of its parent id.
  uint32_t NodeNumber = 0;
  std::vector<bool> NodeIds = std::vector<bool>(65536, false);
  // The name of the named object being walked, and the cameras met so far.
  std::string ObjectName = {};
  std::vector<CameraFocalLength> Cameras = {};
};

bool Refuse(Walk& walk, uint16_t id, size_t at, const std::string& what) {
  walk.Problem = ChunkName(id, at) + ": " + what;
  return false;
}

// The first zero byte from from on, or end when none comes before it.
size_t ZeroAt(const std::vector<uint8_t>& bytes, size_t from, size_t end) {
  while (from < end && bytes[from] != 0) ++from;
  return from;
}

// A 16-bit count at list, then that many records of size bytes, all before
// end; a refusal names the records as what.
bool CountedRecords(Walk& walk, uint16_t id, size_t at, size_t list, size_t end, size_t size, const char* what,
                    uint16_t& count) {
  if (end - list < 2) return Refuse(walk, id, at, "too short for its count");
  count = Word(walk.Bytes, list);
  if (end - list - 2 < size_t{count} * size) {
    return Refuse(walk, id, at,
                  std::to_string(count) + " " + what + " do not fit in its " + std::to_string(end - at) + " bytes");
  }
  return true;
}

constexpr uint16_t NoParent = 0xFFFF;

// A node's parent must be a node read before it. lib3ds re-hangs nodes
// whose parent comes later, and a parent chain that returns to itself makes
// it recurse without end. Only the subchunks before a list end count: lib3ds
// reads no further, so a node cut short keeps its number and parent 0.
bool CheckNodeParent(Walk& walk, uint16_t id, size_t at, size_t end) {
  const std::vector<uint8_t>& bytes = walk.Bytes;
  uint32_t nodeId = walk.NodeNumber++;
  uint32_t parent = 0;  // lib3ds makes nodes zeroed: parent 0 until a header says otherwise
  std::string cutShort;
  for (size_t child = at + ChunkHeaderSize; child < end; child += Dword(bytes, child + 2)) {
    const uint16_t kind = Word(bytes, child);
    const size_t childEnd = child + Dword(bytes, child + 2);
    const size_t body = child + ChunkHeaderSize;
    if (kind == ListEndChunk) {
      cutShort = " (lib3ds stops reading the node at the chunk of id 0 at byte " + std::to_string(child) + ")";
      break;
    }
    if (kind == NodeIdChunk) {
      if (childEnd - body < 2) return Refuse(walk, kind, child, "too short for a node id");
      nodeId = Word(bytes, body);
    } else if (kind == NodeHeaderChunk) {  // name, two flag words, parent id
      const size_t zero = ZeroAt(bytes, body, childEnd);
      if (zero == childEnd || childEnd - zero - 1 < 6) {
        return Refuse(walk, kind, child, "too short for a node's name, flags and parent");
      }
      parent = Word(bytes, zero + 5);
    }
  }
  if (parent != NoParent && !walk.NodeIds[parent]) {
    return Refuse(walk, id, at, "its parent node " + std::to_string(parent) + " does not come before it" + cutShort);
  }
  if (nodeId <= 0xFFFF) walk.NodeIds[nodeId] = true;
  return true;
}

bool CheckChunk(Walk& walk, size_t at, size_t end, int depth, MeshTally* mesh, uint32_t faces);

// The subchunks from `from` up to `end`, the end of their parent. The walk
// recurses once a level, and refuses a tree deeper than DeepestNesting.
// NOLINTNEXTLINE(misc-no-recursion)
bool CheckChildren(Walk& walk, size_t from, size_t end, int depth, MeshTally* mesh, uint32_t faces) {
  size_t at = from;
  while (at < end) {
    if (end - at < ChunkHeaderSize) {
      walk.Problem = "byte " + std::to_string(at) + ": " + std::to_string(end - at) +
                     " bytes before the end of the parent chunk, too few for a chunk header";
      return false;
    }
    const uint32_t length = Dword(walk.Bytes, at + 2);
    if (length < ChunkHeaderSize) {
      walk.Problem = ChunkName(Word(walk.Bytes, at), at) + ": its length " + std::to_string(length) +
                     " is shorter than a chunk header";
      return false;
    }
    if (length > end - at) {
      walk.Problem = ChunkName(Word(walk.Bytes, at), at) + ": its length " + std::to_string(length) +
                     " runs past the end of its parent at byte " + std::to_string(end);
      return false;
    }
    // lib3ds skips to the parent's end here: what follows is never read.
    if (Word(walk.Bytes, at) == ListEndChunk) return true;
    if (!CheckChunk(walk, at, at + length, depth, mesh, faces)) return false;
    at += length;
  }
  return true;
}

bool CountEntry(Walk& walk, uint16_t id, size_t at) {
  size_t* count = nullptr;
  const char* what = "";
  switch (ListOf(id)) {
    case Listed::Object: count = &walk.Objects, what = "named objects"; break;
    case Listed::Material: count = &walk.Materials, what = "materials"; break;
    case Listed::Node: count = &walk.Nodes, what = "keyframe nodes"; break;
    case Listed::None: return true;
  }
  if (++*count > MostListEntries) {
    return Refuse(walk, id, at, std::string("more than ") + std::to_string(MostListEntries) + " " + what);
  }
  return true;
}

// A keyframe track: flags (16 bits), 8 bytes lib3ds skips, the key count (a
// signed 32-bit number), then per key its frame (32 bits), its spline flags
// (16 bits), one float per flag of the five lowest, and the value.
bool CheckTrack(Walk& walk, uint16_t id, size_t at, size_t end, const ChunkRule& rule) {
  const std::vector<uint8_t>& bytes = walk.Bytes;
  size_t cursor = at + ChunkHeaderSize;
  if (end - cursor < 14) return Refuse(walk, id, at, "too short for a keyframe track");
  const auto keys = static_cast<int32_t>(Dword(bytes, cursor + 10));
  cursor += 14;
  if (keys < 0) return Refuse(walk, id, at, "a negative key count");
  if (static_cast<size_t>(keys) > MostListEntries) {
    return Refuse(walk, id, at, std::to_string(keys) + " keys, more than " + std::to_string(MostListEntries));
  }
  const std::string tooMany = std::to_string(keys) + " keys do not fit in its " + std::to_string(end - at) + " bytes";
  for (int32_t key = 0; key < keys; ++key) {
    if (end - cursor < 6) return Refuse(walk, id, at, tooMany);
    const uint16_t spline = Word(bytes, cursor + 4);
    cursor += 6;
    // Each of the five low flag bits adds one 4-byte spline parameter.
    size_t value = size_t{4} * static_cast<size_t>(std::popcount(static_cast<unsigned>(spline & 0x1Fu)));
    if (end - cursor < value) return Refuse(walk, id, at, tooMany);
    if (rule.Kind == Body::Track) {
      value += rule.Size;
      if (end - cursor < value) return Refuse(walk, id, at, tooMany);
    } else {
      const size_t zero = ZeroAt(bytes, cursor + value, end);
      if (zero == end) return Refuse(walk, id, at, tooMany);
      value = zero + 1 - cursor;
    }
    cursor += value;
  }
  return true;
}

// NOLINTNEXTLINE(misc-no-recursion): bounded by DeepestNesting, as above.
bool CheckChunk(Walk& walk, size_t at, size_t end, int depth, MeshTally* mesh, uint32_t faces) {
  const std::vector<uint8_t>& bytes = walk.Bytes;
  const uint16_t id = Word(bytes, at);
  const ChunkRule* rule = RuleOf(id);
  if (rule == nullptr) return true;
  if (!CountEntry(walk, id, at)) return false;
  if (depth >= DeepestNesting) {
    return Refuse(walk, id, at, "nested deeper than " + std::to_string(DeepestNesting) + " levels");
  }
  const size_t body = at + ChunkHeaderSize;
  const size_t room = end - body;
  switch (rule->Kind) {
    case Body::Children:
      if (id == TriangleMeshChunk) {
        MeshTally tally;
        if (!CheckChildren(walk, body, end, depth + 1, &tally, 0)) return false;
        if (tally.Faces > 0 && tally.HighestCorner >= tally.Points) {
          return Refuse(walk, id, at,
                        "a face names point " + std::to_string(tally.HighestCorner) + ", but the mesh has " +
                            std::to_string(tally.Points) + " points");
        }
        return true;
      }
      if (id == KeyframeChunk) walk.NodeNumber = 0;
      if (!CheckChildren(walk, body, end, depth + 1, nullptr, 0)) return false;
      if (ListOf(id) == Listed::Node) return CheckNodeParent(walk, id, at, end);
      return true;
    case Body::NameThenChildren: {
      const size_t zero = ZeroAt(bytes, body, end);
      if (zero == end) return Refuse(walk, id, at, "its name does not end inside the chunk");
      walk.ObjectName.assign(bytes.begin() + static_cast<long>(body), bytes.begin() + static_cast<long>(zero));
      return CheckChildren(walk, zero + 1, end, depth + 1, nullptr, 0);
    }
    case Body::FixedThenChildren:
      if (room < rule->Size) {
        return Refuse(walk, id, at, "too short for its " + std::to_string(rule->Size) + " bytes of data");
      }
      if (id == CameraChunk) walk.Cameras.push_back({walk.ObjectName, Single(bytes, body + CameraFocalAt)});
      return CheckChildren(walk, body + rule->Size, end, depth + 1, nullptr, 0);
    case Body::PointList: {
      uint16_t count = 0;
      if (!CountedRecords(walk, id, at, body, end, rule->Size, "records", count)) return false;
      if (id == PointsChunk && mesh != nullptr) mesh->Points = count;
      return true;
    }
    case Body::FaceList: {
      uint16_t count = 0;
      if (!CountedRecords(walk, id, at, body, end, rule->Size, "faces", count)) return false;
      uint32_t highest = 0;
      for (size_t face = 0; face < count; ++face) {
        for (size_t corner = 0; corner < 3; ++corner) {
          const uint16_t point = Word(bytes, body + 2 + face * 8 + corner * 2);
          if (point > highest) highest = point;
        }
      }
      if (mesh != nullptr) {
        mesh->Faces = count;
        mesh->HighestCorner = highest;
      }
      // lib3ds reads the material and smoothing groups only of a list that
      // holds faces.
      if (count == 0) return true;
      return CheckChildren(walk, body + 2 + size_t{count} * 8, end, depth + 1, nullptr, count);
    }
    case Body::MaterialGroup: {
      if (faces == 0) return true;
      const size_t zero = ZeroAt(bytes, body, end);
      if (zero == end) return Refuse(walk, id, at, "its material name does not end inside the chunk");
      const size_t list = zero + 1;
      uint16_t count = 0;
      if (!CountedRecords(walk, id, at, list, end, 2, "face numbers", count)) return false;
      for (size_t entry = 0; entry < count; ++entry) {
        const uint16_t face = Word(bytes, list + 2 + entry * 2);
        if (face >= faces) {
          return Refuse(
              walk, id, at,
              "face " + std::to_string(face) + " is past the " + std::to_string(faces) + " faces of its face list");
        }
      }
      return true;
    }
    case Body::SmoothGroup:
      if (faces != 0 && room < size_t{faces} * rule->Size) {
        return Refuse(walk, id, at, "too short for the groups of " + std::to_string(faces) + " faces");
      }
      return true;
    case Body::Track:
    case Body::MorphTrack: return CheckTrack(walk, id, at, end, *rule);
  }
  return true;
}

}  // namespace

Problem CheckChunkTree(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return Problem{"", "is empty"};
  if (bytes.size() < ChunkHeaderSize || Word(bytes, 0) != MainChunk) {
    return Problem{"", "is not a 3DS scene: it does not begin with the main chunk 0x4D4D"};
  }
  const uint32_t length = Dword(bytes, 2);
  if (length != bytes.size()) {
    return Problem{"", "the main chunk says " + std::to_string(length) + " bytes, but the file has " +
                           std::to_string(bytes.size()) + (length > bytes.size() ? ": it is cut off" : "")};
  }
  Walk walk{.Bytes = bytes};
  if (!CheckChildren(walk, 0, bytes.size(), 0, nullptr, 0)) return Problem{"", walk.Problem};
  return {};
}

std::vector<CameraFocalLength> CameraFocalLengths(const std::vector<uint8_t>& bytes) {
  if (Failed(CheckChunkTree(bytes))) return {};
  Walk walk{.Bytes = bytes};
  CheckChildren(walk, 0, bytes.size(), 0, nullptr, 0);
  return walk.Cameras;
}
