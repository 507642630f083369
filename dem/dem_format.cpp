#include "dem/dem_format.h"

#include <bit>

namespace {

uint32_t BigEndianWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

void StoreBigEndianWord(uint8_t* bytes, uint32_t word) {
  bytes[0] = static_cast<uint8_t>(word >> 24);
  bytes[1] = static_cast<uint8_t>(word >> 16);
  bytes[2] = static_cast<uint8_t>(word >> 8);
  bytes[3] = static_cast<uint8_t>(word);
}

}  // namespace

int32_t SwapLong(const uint8_t* bytes) { return static_cast<int32_t>(BigEndianWord(bytes)); }

float SwapSingle(const uint8_t* bytes) { return std::bit_cast<float>(BigEndianWord(bytes)); }

void StoreSingle(uint8_t* bytes, float value) { StoreBigEndianWord(bytes, std::bit_cast<uint32_t>(value)); }

void StoreLong(uint8_t* bytes, int32_t value) { StoreBigEndianWord(bytes, static_cast<uint32_t>(value)); }

std::string TakeHeaderText(const uint8_t* header, size_t start) {
  std::string text(1, static_cast<char>(header[start]));
  // A checked header has a zero at the column count (0x088); the end of the
  // block only bounds a header that was never checked.
  for (size_t at = start + 1; at < DemHeaderSize && header[at] != 0; ++at)
    text.push_back(static_cast<char>(header[at]));
  return text;
}
