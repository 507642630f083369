/*
 * Formats bytes one at a time with snprintf; the vector and string overloads of Hex both end in
 * the pointer one.
 */
#include "tests/support/bytes_text.h"

#include <cstdio>

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  // Holds exactly a blank, two digits and the ending zero.
  char digits[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += digits;
  }
  return text;
}

std::string Hex(const std::vector<uint8_t>& bytes) { return Hex(bytes.data(), bytes.size()); }

std::string Hex(const std::string& bytes, size_t offset, size_t count) {
  std::vector<uint8_t> piece;
  // Stops at the end of the string: of 3 bytes, offset 2 and count 5 take only the last.
  for (size_t i = offset; i < bytes.size() && i < offset + count; ++i) piece.push_back(static_cast<uint8_t>(bytes[i]));
  return Hex(piece);
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Printable(const std::string& bytes) {
  std::string text;
  char escaped[8];
  for (char c : bytes) {
    // Where char is signed, 0xE9 would otherwise widen to a negative int and print as FFFFFFE9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      text += c;
    } else {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}
