// The GLB container and the base64 data URI, read back by hand: lengths,
// chunk types, padding bytes, and the RFC 4648 test vectors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "companions/export/gltf_container.h"
#include "tests/support/file_bytes.h"

namespace {

// Builds GLB files and data URIs from small inputs and compares them byte by byte with sizes and
// offsets worked out in the tests. Each GlbCase goes through one parameterised test that walks the
// file in order: header, JSON chunk, then the binary chunk if there is one. The expected offsets
// build on each other, so the total size is asserted before anything is indexed.
struct GlbCase {
  const char* Name;
  std::string Json;
  std::vector<uint8_t> Binary;
};

class GlbLayout : public testing::TestWithParam<GlbCase> {};

TEST_P(GlbLayout, ChunksArePaddedToFourBytesWithTheirOwnFill) {
  const GlbCase& c = GetParam();
  const std::vector<uint8_t> glb = GlbBytes(c.Json, c.Binary);
  // Rounds up to a multiple of four: 2 bytes of JSON take 4, 5 bytes of binary take 8.
  const size_t jsonPadded = (c.Json.size() + 3) / 4 * 4;
  const size_t binPadded = (c.Binary.size() + 3) / 4 * 4;
  // A 12 byte header, then 8 bytes of length and type before each chunk. "{}" with five binary
  // bytes gives 12 + 8 + 4 + 8 + 8 = 40. Empty binary data drops its whole chunk, header included.
  const size_t expected = 12 + 8 + jsonPadded + (c.Binary.empty() ? 0 : 8 + binPadded);
  ASSERT_EQ(glb.size(), expected);
  EXPECT_EQ(std::string(glb.begin(), glb.begin() + 4), "glTF");
  EXPECT_EQ(LittleU32(glb, 4), 2u);
  EXPECT_EQ(LittleU32(glb, 8), expected);
  // A chunk's length counts its padding, so a reader can step from one chunk to the next.
  EXPECT_EQ(LittleU32(glb, 12), jsonPadded);
  EXPECT_EQ(std::string(glb.begin() + 16, glb.begin() + 20), "JSON");
  EXPECT_EQ(std::string(glb.begin() + 20, glb.begin() + 20 + static_cast<long>(c.Json.size())), c.Json);
  // Spaces are legal after a JSON value, where zero bytes would break a parser.
  for (size_t i = 20 + c.Json.size(); i < 20 + jsonPadded; ++i) EXPECT_EQ(glb[i], ' ') << "JSON padding at " << i;
  if (c.Binary.empty()) return;
  const size_t bin = 20 + jsonPadded;
  EXPECT_EQ(LittleU32(glb, bin), binPadded);
  // The length 4 is given because a plain C string would end before the type's zero byte.
  EXPECT_EQ(std::string(glb.begin() + static_cast<long>(bin) + 4, glb.begin() + static_cast<long>(bin) + 8),
            std::string("BIN\0", 4));
  EXPECT_EQ(std::vector<uint8_t>(glb.begin() + static_cast<long>(bin) + 8,
                                 glb.begin() + static_cast<long>(bin + 8 + c.Binary.size())),
            c.Binary);
  for (size_t i = bin + 8 + c.Binary.size(); i < glb.size(); ++i) EXPECT_EQ(glb[i], 0) << "BIN padding at " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, GlbLayout,
                         testing::Values(GlbCase{"AlignedJsonNoBinary", "{\"a\":1}", {}},
                                         GlbCase{"JsonNeedsThreeSpaces", "{\"ab\":1}", {}},
                                         GlbCase{"BinaryNeedsPadding", "{}", {1, 2, 3, 4, 5}},
                                         GlbCase{"BothAligned", "{\"a\":12}", {0xFF, 0xFE, 0xFD, 0xFC}},
                                         GlbCase{"OneByteEach", "1", {0x80}}),
                         [](const testing::TestParamInfo<GlbCase>& info) { return info.param.Name; });

// The last row's bytes FB FF BF split into the six-bit values 62, 63, 62, 63, which reach the
// alphabet's two symbols, "+/+/". Empty input still yields the prefix.
TEST(BufferDataUri, EncodesTheStandardVectorsWithPadding) {
  const struct {
    std::string Plain;
    std::string Encoded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"\xFB\xFF\xBF", "+/+/"}};
  for (const auto& c : cases) {
    EXPECT_EQ(BufferDataUri(std::vector<uint8_t>(c.Plain.begin(), c.Plain.end())),
              "data:application/octet-stream;base64," + c.Encoded)
        << "plain text \"" << c.Plain << "\"";
  }
}

}  // namespace
