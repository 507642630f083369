/*
 * Reads a whole file in binary mode, so no byte is translated; a file that cannot be opened gives
 * an empty result.
 */
#include "tests/support/file_bytes.h"

#include <fstream>
#include <iterator>

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> FileByteVector(const std::string& path) {
  const std::string bytes = FileBytes(path);
  return {bytes.begin(), bytes.end()};
}
