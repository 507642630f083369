// glTF's binary container is small and fixed, so it is written here by hand
// rather than through a library's file writer: the JSON text comes in whole,
// and only lengths and padding are added.
#include "companions/export/gltf_container.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/little_endian.h"

namespace {

constexpr uint32_t GlbMagic = 0x46546C67;  // "glTF"
constexpr uint32_t GlbVersion = 2;
constexpr uint32_t JsonChunkType = 0x4E4F534A;  // "JSON"
constexpr uint32_t BinChunkType = 0x004E4942;   // "BIN\0"
constexpr size_t GlbHeaderSize = 4 + 4 + 4;     // magic, version, length
constexpr size_t ChunkHeaderSize = 4 + 4;       // length, type

void PutLittle32(std::vector<uint8_t>& out, uint32_t value) {
  out.resize(out.size() + 4);
  PutU32(out.data() + out.size() - 4, value);
}

size_t Padded(size_t size) { return (size + 3) / 4 * 4; }

}  // namespace

std::vector<uint8_t> GlbBytes(const std::string& json, const std::vector<uint8_t>& binary) {
  const size_t jsonLength = Padded(json.size());
  const size_t binLength = Padded(binary.size());
  const size_t total =
      GlbHeaderSize + ChunkHeaderSize + jsonLength + (binary.empty() ? 0 : ChunkHeaderSize + binLength);
  // The container's lengths are 32-bit; the reading module's bound on the
  // 3DS file keeps every scene it hands on far below that.
  std::vector<uint8_t> out;
  out.reserve(total);
  PutLittle32(out, GlbMagic);
  PutLittle32(out, GlbVersion);
  PutLittle32(out, static_cast<uint32_t>(total));
  PutLittle32(out, static_cast<uint32_t>(jsonLength));
  PutLittle32(out, JsonChunkType);
  out.insert(out.end(), json.begin(), json.end());
  out.resize(out.size() + (jsonLength - json.size()), ' ');
  if (!binary.empty()) {
    PutLittle32(out, static_cast<uint32_t>(binLength));
    PutLittle32(out, BinChunkType);
    out.insert(out.end(), binary.begin(), binary.end());
    out.resize(out.size() + (binLength - binary.size()), 0);
  }
  return out;
}

std::string BufferDataUri(const std::vector<uint8_t>& binary) {
  return "data:application/octet-stream;base64," + Base64Text(binary);
}

std::string Base64Text(const std::vector<uint8_t>& binary) {
  static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((binary.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= binary.size(); i += 3) {
    const uint32_t group = uint32_t{binary[i]} << 16 | uint32_t{binary[i + 1]} << 8 | binary[i + 2];
    text += Alphabet[group >> 18 & 63];
    text += Alphabet[group >> 12 & 63];
    text += Alphabet[group >> 6 & 63];
    text += Alphabet[group & 63];
  }
  const size_t rest = binary.size() - i;
  if (rest > 0) {
    uint32_t group = uint32_t{binary[i]} << 16;
    if (rest == 2) group |= uint32_t{binary[i + 1]} << 8;
    text += Alphabet[group >> 18 & 63];
    text += Alphabet[group >> 12 & 63];
    text += rest == 2 ? Alphabet[group >> 6 & 63] : '=';
    text += '=';
  }
  return text;
}
