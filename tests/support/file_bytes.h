#pragma once
// Files and the numbers in them as the tests read them: a whole file's bytes,
// and the little- and big-endian fields at an offset of any byte sequence (a
// std::string, a std::vector<uint8_t>, a pointer to bytes). Written here on
// their own, not taken from the programs' byte writers they check.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The whole file, or "" when it cannot be read.
std::string FileBytes(const std::string& path);
// The same, as bytes.
std::vector<uint8_t> FileByteVector(const std::string& path);

template <class Bytes>
uint8_t ByteAt(const Bytes& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]);
}

template <class Bytes>
uint16_t LittleU16(const Bytes& bytes, size_t at = 0) {
  return static_cast<uint16_t>(ByteAt(bytes, at) | ByteAt(bytes, at + 1) << 8);
}

template <class Bytes>
uint32_t LittleU32(const Bytes& bytes, size_t at = 0) {
  return uint32_t{ByteAt(bytes, at)} | uint32_t{ByteAt(bytes, at + 1)} << 8 | uint32_t{ByteAt(bytes, at + 2)} << 16 |
         uint32_t{ByteAt(bytes, at + 3)} << 24;
}

template <class Bytes>
float LittleSingle(const Bytes& bytes, size_t at = 0) {
  return std::bit_cast<float>(LittleU32(bytes, at));
}

template <class Bytes>
uint16_t BigU16(const Bytes& bytes, size_t at = 0) {
  return static_cast<uint16_t>(ByteAt(bytes, at) << 8 | ByteAt(bytes, at + 1));
}

template <class Bytes>
uint32_t BigU32(const Bytes& bytes, size_t at = 0) {
  return uint32_t{ByteAt(bytes, at)} << 24 | uint32_t{ByteAt(bytes, at + 1)} << 16 |
         uint32_t{ByteAt(bytes, at + 2)} << 8 | uint32_t{ByteAt(bytes, at + 3)};
}

template <class Bytes>
float BigSingle(const Bytes& bytes, size_t at = 0) {
  return std::bit_cast<float>(BigU32(bytes, at));
}
