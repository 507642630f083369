#pragma once
// PNG files read back through libspng's decoder, for tests of the pictures
// the preview writes.
#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
  // Empty when the file was read; otherwise libspng's reason.
  std::string Problem;
  uint32_t Width = 0;
  uint32_t Height = 0;
  // Three bytes a pixel, rows from the top.
  std::vector<uint8_t> Rgb;
};

RgbPicture DecodePng(const std::string& bytes);

// The number of pixels of exactly that colour.
size_t PixelsOfColour(const RgbPicture& picture, uint8_t red, uint8_t green, uint8_t blue);
