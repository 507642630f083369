/*
 * Converts byte by byte; the unsigned cast keeps bytes from 128 up from going negative.
 */
#include "companions/scene_read/name_text.h"

#include <cstdint>

#include "platform/cp437.h"

std::string NameText(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char byte : bytes) text += Cp437ToUtf8(static_cast<uint8_t>(byte));
  return text;
}
