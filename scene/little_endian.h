#pragma once
// The 3DS file is little-endian whatever the host: values go out byte by
// byte, by shifts.
#include <bit>
#include <cstdint>

inline void PutU16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutU32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

inline void PutF32(uint8_t* out, float value) { PutU32(out, std::bit_cast<uint32_t>(value)); }
