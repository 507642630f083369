/*
 * Builds nested chunks from the inside out. The little-endian helpers make the bytes of a body,
 * Join strings them together, and Chunk puts id and length in front, so that a finished chunk can
 * be part of the next body. The object and material builders return chunks that SceneFile can wrap
 * in its two outer ones.
 */
#include "tests/support/chunk_builder.h"

#include <bit>

ChunkBytes LittleWord(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

ChunkBytes LittleDword(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

// Stores the bit pattern, not a rounded number: 1.0f is 0x3F800000 and gives 00 00 80 3F.
ChunkBytes LittleFloat(float value) { return LittleDword(std::bit_cast<uint32_t>(value)); }

ChunkBytes ZeroEnded(const std::string& text) {
  ChunkBytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

ChunkBytes ChunkWithLength(uint16_t id, uint32_t length, const ChunkBytes& body) {
  return Join({LittleWord(id), LittleDword(length), body});
}

ChunkBytes Chunk(uint16_t id, const ChunkBytes& body) {
  // The length counts its own header, two bytes of id and four of length, so a 3-byte body gives
  // 9.
  return ChunkWithLength(id, static_cast<uint32_t>(6 + body.size()), body);
}

ChunkBytes Join(const std::vector<ChunkBytes>& parts) {
  ChunkBytes joined;
  for (const ChunkBytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

ChunkBytes SceneFile(const std::vector<ChunkBytes>& editorChunks) {
  return Chunk(0x4D4D, Chunk(0x3D3D, Join(editorChunks)));
}

ChunkBytes MeshObject(const std::string& name, const std::vector<std::vector<float>>& points,
                      const std::vector<std::vector<uint16_t>>& faces, const std::string& material) {
  // Counts are 16 bits wide, so points and faces must each number at most 65535.
  ChunkBytes pointList = LittleWord(static_cast<uint16_t>(points.size()));
  for (const auto& point : points) {
    for (float c : point) pointList = Join({pointList, LittleFloat(c)});
  }
  ChunkBytes faceList = LittleWord(static_cast<uint16_t>(faces.size()));
  for (const auto& face : faces) {
    for (uint16_t corner : face) faceList = Join({faceList, LittleWord(corner)});
    faceList = Join({faceList, LittleWord(0)});
  }
  // The group goes into the face list's body, after the faces, so the length of 0x4120 covers it
  // too. It assigns the material to every face: for two faces the name is followed by count 2,
  // then 0 and 1.
  if (!material.empty()) {
    ChunkBytes group = Join({ZeroEnded(material), LittleWord(static_cast<uint16_t>(faces.size()))});
    for (size_t face = 0; face < faces.size(); ++face) group = Join({group, LittleWord(static_cast<uint16_t>(face))});
    faceList = Join({faceList, Chunk(0x4130, group)});
  }
  return Chunk(0x4000,
               Join({ZeroEnded(name), Chunk(0x4100, Join({Chunk(0x4110, pointList), Chunk(0x4120, faceList)}))}));
}

ChunkBytes MaterialChunk(const std::string& name, uint8_t red, uint8_t green, uint8_t blue) {
  return Chunk(0xAFFF, Join({Chunk(0xA000, ZeroEnded(name)), Chunk(0xA020, Chunk(0x0011, {red, green, blue}))}));
}

ChunkBytes CameraObject(const std::string& name, const std::vector<float>& position, const std::vector<float>& target,
                        float bank, float focal, float nearRange, float farRange) {
  ChunkBytes record;
  for (float c : position) record = Join({record, LittleFloat(c)});
  for (float c : target) record = Join({record, LittleFloat(c)});
  record = Join({record, LittleFloat(bank), LittleFloat(focal)});
  // The ranges chunk follows the record inside 0x4700. With three floats each for position and
  // target, that length is 6 + 32 + 14 = 52.
  return Chunk(
      0x4000,
      Join({ZeroEnded(name),
            Chunk(0x4700, Join({record, Chunk(0x4720, Join({LittleFloat(nearRange), LittleFloat(farRange)}))}))}));
}

ChunkBytes LightObject(const std::string& name, const std::vector<float>& position) {
  ChunkBytes record;
  for (float c : position) record = Join({record, LittleFloat(c)});
  // The nested chunk carries three floats of 1 whatever the caller passes; only name and position
  // vary.
  return Chunk(
      0x4000,
      Join({ZeroEnded(name),
            Chunk(0x4600, Join({record, Chunk(0x0010, Join({LittleFloat(1), LittleFloat(1), LittleFloat(1)}))}))}));
}
