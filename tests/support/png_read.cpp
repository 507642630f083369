/*
 * Decodes a PNG held in memory to 8-bit RGB and counts pixels of a given colour. Each decoding
 * step runs only if the one before it returned no error, so the first failure is the one reported.
 */
#include "tests/support/png_read.h"

#include <spng.h>

#include <memory>

namespace {

struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

}  // namespace

RgbPicture DecodePng(const std::string& bytes) {
  RgbPicture picture;
  // The deleter frees the context on both return paths; a null context is turned into the
  // out-of-memory error on the next line.
  std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(0));
  int error = context ? spng_set_png_buffer(context.get(), bytes.data(), bytes.size()) : SPNG_EMEM;
  spng_ihdr header = {};
  if (error == 0) error = spng_get_ihdr(context.get(), &header);
  size_t size = 0;
  if (error == 0) error = spng_decoded_image_size(context.get(), SPNG_FMT_RGB8, &size);
  if (error == 0) {
    picture.Rgb.resize(size);
    error = spng_decode_image(context.get(), picture.Rgb.data(), size, SPNG_FMT_RGB8, 0);
  }
  if (error != 0) {
    picture.Problem = spng_strerror(error);
    // The buffer was sized before decoding, so it is emptied to keep half-decoded pixels from
    // reaching a test.
    picture.Rgb.clear();
    return picture;
  }
  picture.Width = header.width;
  picture.Height = header.height;
  return picture;
}

size_t PixelsOfColour(const RgbPicture& picture, uint8_t red, uint8_t green, uint8_t blue) {
  size_t count = 0;
  // An empty picture gives 0, and the bound keeps the reads of green and blue inside the buffer.
  for (size_t i = 0; i + 2 < picture.Rgb.size(); i += 3) {
    count += picture.Rgb[i] == red && picture.Rgb[i + 1] == green && picture.Rgb[i + 2] == blue ? 1 : 0;
  }
  return count;
}
