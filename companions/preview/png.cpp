#include "companions/preview/png.h"

#include <spng.h>

#include <cstring>
#include <memory>
#include <new>

#include "platform/plain_file.h"

namespace {

constexpr int FastLevel = 1;
constexpr int SmallLevel = 9;
// zlib's hash of 2^(6+7) heads in place of 2^(8+7): the smaller table stays in
// the cache, and at the fastest level the picture grows by less than 1 %.
constexpr int FastMemoryLevel = 6;

struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// Where libspng's output goes: appended to bytes, or written to a file whose
// first failure is kept.
struct Sink {
  std::vector<uint8_t>* Bytes = nullptr;
  AtomicFile* File = nullptr;
  int WriteError = 0;
  bool NoMemory = false;
};

int Take(spng_ctx* /*context*/, void* user, void* data, size_t length) {
  Sink& sink = *static_cast<Sink*>(user);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (sink.Bytes != nullptr) {
    // No exception may cross libspng's C.
    try {
      sink.Bytes->insert(sink.Bytes->end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
      sink.NoMemory = true;
      return SPNG_EMEM;
    }
    return 0;
  }
  sink.WriteError = WriteAtomicFile(*sink.File, bytes, length);
  return sink.WriteError == 0 ? 0 : SPNG_IO_ERROR;
}

// Encodes the picture row by row into the sink: 0 or libspng's error.
int Encode(const Picture& picture, PngPacking packing, Sink& sink) {
  std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) return SPNG_EMEM;
  spng_ihdr header = {};
  header.width = static_cast<uint32_t>(picture.Width);
  header.height = static_cast<uint32_t>(picture.Height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  const bool small = packing == PngPacking::Small;
  int error = spng_set_png_stream(context.get(), Take, &sink);
  if (error == 0) error = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, small ? SmallLevel : FastLevel);
  if (error == 0) {
    error =
        spng_set_option(context.get(), SPNG_FILTER_CHOICE, small ? SPNG_FILTER_CHOICE_ALL : SPNG_FILTER_CHOICE_NONE);
  }
  if (error == 0 && !small) error = spng_set_option(context.get(), SPNG_IMG_MEM_LEVEL, FastMemoryLevel);
  if (error == 0) error = spng_set_ihdr(context.get(), &header);
  if (error == 0) {
    error = spng_encode_image(context.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  }
  const size_t rowBytes = static_cast<size_t>(picture.Width) * 3;
  for (size_t row = 0; error == 0 && row < static_cast<size_t>(picture.Height); ++row) {
    error = spng_encode_row(context.get(), picture.Rgb.data() + row * rowBytes, rowBytes);
  }
  // The last row ends the image, and with it the file.
  return error == SPNG_EOI ? 0 : error;
}

// An encoding that failed for memory, libspng's own or zlib's (whose set-up
// fails only for that, with the fixed settings here), is a failed
// allocation like any other.
void ThrowWhenOutOfMemory(int error, const Sink& sink) {
  if (sink.NoMemory || error == SPNG_EMEM || error == SPNG_EZLIB_INIT) throw std::bad_alloc();
}

}  // namespace

MadeBytes EncodePng(const Picture& picture, PngPacking packing) {
  MadeBytes png;
  Sink sink;
  sink.Bytes = &png.Bytes;
  if (const int error = Encode(picture, packing, sink); error != 0) {
    ThrowWhenOutOfMemory(error, sink);
    return {{}, Problem{"", std::string("the picture cannot be encoded: ") + spng_strerror(error)}};
  }
  return png;
}

Problem WritePngFile(const Picture& picture, PngPacking packing, const std::string& path) {
  AtomicFile file;
  if (const int error = BeginAtomicFile(path, file); error != 0) {
    return Problem{path, "cannot write: " + PlainFileProblem(error)};
  }
  Sink sink;
  sink.File = &file;
  if (const int error = Encode(picture, packing, sink); error != 0) {
    AbandonAtomicFile(file);
    ThrowWhenOutOfMemory(error, sink);
    return Problem{path, sink.WriteError != 0 ? "cannot write: " + PlainFileProblem(sink.WriteError)
                                              : std::string("the picture cannot be encoded: ") + spng_strerror(error)};
  }
  if (const int closed = FinishAtomicFile(file); closed != 0) {
    return Problem{path, "cannot write: " + PlainFileProblem(closed)};
  }
  return {};
}
