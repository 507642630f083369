#pragma once
// Builds 3DS chunks for tests, independent of the reading code: a chunk is
// its id, its length and its body, little-endian; the length is counted
// here from what the body holds.
#include <cstdint>
#include <string>
#include <vector>

using ChunkBytes = std::vector<uint8_t>;

ChunkBytes LittleWord(uint16_t value);
ChunkBytes LittleDword(uint32_t value);
ChunkBytes LittleFloat(float value);
// The text's bytes and a zero byte.
ChunkBytes ZeroEnded(const std::string& text);

// id, 6 + body size, body.
ChunkBytes Chunk(uint16_t id, const ChunkBytes& body);
// id and the given length, whatever the body holds, for damaged chunks.
ChunkBytes ChunkWithLength(uint16_t id, uint32_t length, const ChunkBytes& body);

// Concatenation.
ChunkBytes Join(const std::vector<ChunkBytes>& parts);

// A whole scene: main chunk, editor data, then the given editor chunks.
ChunkBytes SceneFile(const std::vector<ChunkBytes>& editorChunks);

// A named object holding a triangle mesh of the points and faces (three
// corner numbers each, flags 0), with a material group naming material
// when it is not empty.
ChunkBytes MeshObject(const std::string& name, const std::vector<std::vector<float>>& points,
                      const std::vector<std::vector<uint16_t>>& faces, const std::string& material = "");

// A material of that name with a diffuse colour of 8-bit channels.
ChunkBytes MaterialChunk(const std::string& name, uint8_t red, uint8_t green, uint8_t blue);

// A camera object: position, target, bank (degrees), focal, then the
// ranges chunk.
ChunkBytes CameraObject(const std::string& name, const std::vector<float>& position, const std::vector<float>& target,
                        float bank, float focal, float nearRange = 0, float farRange = 1000);

// A light object at position.
ChunkBytes LightObject(const std::string& name, const std::vector<float>& position);
