/*
 * Sets up a libspng encoder for one picture, runs it in a single call and copies the result out.
 * Each step runs only while error is 0, so the first failure is the one named in the Problem.
 */
#include "preview/png.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace {

struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

}  // namespace

MadeBytes EncodePng(const Picture& picture, PngPacking packing) {
  std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) return {{}, Problem{"", "not enough memory to encode the picture"}};
  spng_ihdr header = {};
  header.width = static_cast<uint32_t>(picture.Width);
  header.height = static_cast<uint32_t>(picture.Height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  int error = spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
  const bool small = packing == PngPacking::Small;
  if (error == 0) error = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, small ? 9 : 0);
  if (error == 0) {
    error =
        spng_set_option(context.get(), SPNG_FILTER_CHOICE, small ? SPNG_FILTER_CHOICE_ALL : SPNG_FILTER_CHOICE_NONE);
  }
  if (error == 0) error = spng_set_ihdr(context.get(), &header);
  // libspng wants exactly Width * Height * 3 bytes, 2359296 for 1024 x 768, so the picture must
  // hold one sample a pixel by now.
  if (error == 0) {
    error =
        spng_encode_image(context.get(), picture.Rgb.data(), picture.Rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  }
  size_t size = 0;
  // The caller owns this buffer, so it is freed below once copied.
  void* buffer = error == 0 ? spng_get_png_buffer(context.get(), &size, &error) : nullptr;
  if (buffer == nullptr)
    return {{}, Problem{"", std::string("the picture cannot be encoded: ") + spng_strerror(error)}};
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  MadeBytes png{{bytes, bytes + size}, {}};
  std::free(buffer);
  return png;
}
