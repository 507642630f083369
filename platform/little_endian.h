#pragma once
// Little-endian values written byte by byte, by shifts, whatever the host:
// the converter's 3DS file, and the export's GLB and STL files.
#include <bit>
#include <cstdint>
#include <cstring>

// The bytes are formed in a local array and copied out whole: GCC turns that
// into one store, where it fuses byte stores into neighbouring fields badly.
inline void PutU16(uint8_t* out, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  std::memcpy(out, bytes, sizeof bytes);
}

inline void PutU32(uint8_t* out, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  std::memcpy(out, bytes, sizeof bytes);
}

inline void PutF32(uint8_t* out, float value) { PutU32(out, std::bit_cast<uint32_t>(value)); }
