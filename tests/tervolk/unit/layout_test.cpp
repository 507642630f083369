/*
 * Checks the fixed byte blocks of the scene file and the offsets that follow from their sizes. A
 * parameterised test compares each block with a copy written by hand. Other tests build a skeleton
 * of the file, in which the program's own blocks stand in writing order with zero-filled gaps for
 * the computed records, and then walk it as nested chunks or read names, counts and floats at
 * absolute offsets. The chunk lengths are constants inside the blocks, so a block or gap that
 * changes size without them breaks the walk and shifts the later offsets.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scene/layout.h"
#include "tests/support/bytes_text.h"
#include "tests/support/file_bytes.h"

namespace {

// The fixed blocks written out again by hand, byte for byte.
const std::vector<uint8_t> ExpectedScenePrologue = {0x4D, 0x4D, 0xD1, 0x0C, 0x07, 0x00, 0x3D, 0x3D, 0xCB, 0x0C,
                                                    0x07, 0x00, 0x00, 0x40, 0x32, 0x0C, 0x07, 0x00, 0x4C, 0x61,
                                                    0x6E, 0x64, 0x73, 0x63, 0x61, 0x70, 0x65, 0x00, 0x00, 0x41,
                                                    0x22, 0x0C, 0x07, 0x00, 0x10, 0x41, 0x14, 0x0C, 0x03, 0x00};
const std::vector<uint8_t> ExpectedVertexCount = {0x01, 0x41};
const std::vector<uint8_t> ExpectedFaceListHeader = {0x20, 0x41, 0x08, 0x00, 0x04, 0x00};
const std::vector<uint8_t> ExpectedFaceCount = {0x00, 0x80};
const std::vector<uint8_t> ExpectedCameraPrologue = {0x00, 0x40, 0x43, 0x00, 0x00, 0x00, 0x43, 0x61, 0x6D, 0x65, 0x72,
                                                     0x61, 0x30, 0x31, 0x00, 0x00, 0x47, 0x34, 0x00, 0x00, 0x00};
const std::vector<uint8_t> ExpectedCameraRanges = {0x20, 0x47, 0x0E, 0x00, 0x00, 0x00, 0x00,
                                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x7A, 0x44};
const std::vector<uint8_t> ExpectedLightPrologue = {0x00, 0x40, 0x50, 0x00, 0x00, 0x00, 0x4C, 0x69, 0x67, 0x68,
                                                    0x74, 0x30, 0x31, 0x00, 0x00, 0x46, 0x42, 0x00, 0x00, 0x00};
const std::vector<uint8_t> ExpectedLightSettings = {
    0x10, 0x00, 0x12, 0x00, 0x00, 0x00, 0xB5, 0xB4, 0x34, 0x3F, 0xB5, 0xB4, 0x34, 0x3F, 0xB5, 0xB4,
    0x34, 0x3F, 0x5A, 0x46, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x42, 0x59, 0x46, 0x0A, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x20, 0x41, 0x5B, 0x46, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F};

// Pairs a block of the program with its handwritten copy. Only addresses are held, so both must
// outlive the tests, as these namespace-scope constants do. The size is stored beside the pointer
// because an array passed as a pointer no longer carries its length.
struct BlockCase {
  const char* Name;
  const uint8_t* Block;
  size_t Size;
  const std::vector<uint8_t>* Expected;
};

// GoogleTest finds this overload by argument lookup and prints the name; without it a failing case
// would be shown as the raw bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.Name; }

class FixedBlockTable : public testing::TestWithParam<BlockCase> {};

TEST_P(FixedBlockTable, HoldsExactlyTheFileBytes) {
  const BlockCase& c = GetParam();
  // The sizes are compared first and a difference ends the test, so the comparison below is
  // between blocks of equal length.
  ASSERT_EQ(c.Size, c.Expected->size()) << c.Name;
  EXPECT_EQ(Hex(c.Block, c.Size), Hex(c.Expected->data(), c.Expected->size())) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, FixedBlockTable,
    testing::Values(BlockCase{"ScenePrologue", ScenePrologue, sizeof ScenePrologue, &ExpectedScenePrologue},
                    BlockCase{"VertexCount", VertexCount, sizeof VertexCount, &ExpectedVertexCount},
                    BlockCase{"FaceListHeader", FaceListHeader, sizeof FaceListHeader, &ExpectedFaceListHeader},
                    BlockCase{"FaceCount", FaceCount, sizeof FaceCount, &ExpectedFaceCount},
                    BlockCase{"CameraPrologue", CameraPrologue, sizeof CameraPrologue, &ExpectedCameraPrologue},
                    BlockCase{"CameraRanges", CameraRanges, sizeof CameraRanges, &ExpectedCameraRanges},
                    BlockCase{"LightPrologue", LightPrologue, sizeof LightPrologue, &ExpectedLightPrologue},
                    BlockCase{"LightSettings", LightSettings, sizeof LightSettings, &ExpectedLightSettings}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.Name); });

// The computed parts of the file, by size: 16641 vertex records, 32768 face
// records, the camera record and the light position.
constexpr size_t VertexRecordsSize = 16641 * 12;
// Two triangles for each of 128 x 128 cells give 32768 records of 8 bytes, 262144 bytes in all.
constexpr size_t FaceRecordsSize = 32768 * 8;
constexpr size_t CameraRecordSize = 32;
constexpr size_t LightPositionSize = 12;

// The whole file in writing order, with zeros where computed records go.
std::vector<uint8_t> SceneSkeleton() {
  std::vector<uint8_t> file;
  auto append = [&file](const uint8_t* block, size_t size) { file.insert(file.end(), block, block + size); };
  // Inserts a count of zero bytes. Their value does not matter to the tests, as the computed
  // records are leaf data or own data that the walk steps over.
  auto gap = [&file](size_t size) { file.insert(file.end(), size, 0); };
  append(ScenePrologue, sizeof ScenePrologue);
  append(VertexCount, sizeof VertexCount);
  gap(VertexRecordsSize);
  append(FaceListHeader, sizeof FaceListHeader);
  append(FaceCount, sizeof FaceCount);
  gap(FaceRecordsSize);
  append(CameraPrologue, sizeof CameraPrologue);
  gap(CameraRecordSize);
  append(CameraRanges, sizeof CameraRanges);
  append(LightPrologue, sizeof LightPrologue);
  gap(LightPositionSize);
  append(LightSettings, sizeof LightSettings);
  return file;
}

// Adds blocks and gaps independently of the constant: 42 + 199692 + 8 + 262144 + 21 + 32 + 34 + 12
// + 48 = 462033.
TEST(SceneLayout, WritesAddUpToTheFileSize) {
  EXPECT_EQ(OutputFileSize, 462033u);
  EXPECT_EQ(SceneSkeleton().size(), OutputFileSize);
}

TEST(SceneLayout, ComputedRecordsSitAtTheirOffsets) {
  // Where each computed part begins once the fixed blocks before it are written.
  const size_t vertices = sizeof ScenePrologue + sizeof VertexCount;
  // The 199692 bytes of vertex records follow offset 42, then come 6 + 2 bytes of fixed blocks: 42
  // + 199692 + 8 = 199742.
  const size_t faces = vertices + VertexRecordsSize + sizeof FaceListHeader + sizeof FaceCount;
  const size_t camera = faces + FaceRecordsSize + sizeof CameraPrologue;
  // The camera record is followed by two fixed blocks of 14 and 20 bytes, so 461907 + 32 + 34 =
  // 461973.
  const size_t light = camera + CameraRecordSize + sizeof CameraRanges + sizeof LightPrologue;
  EXPECT_EQ(vertices, 42u);
  EXPECT_EQ(faces, 199742u);
  EXPECT_EQ(camera, 461907u);
  EXPECT_EQ(light, 461973u);
}

// One chunk found by walking the tree: its depth, id, start and length.
struct Chunk {
  // Zero for the outermost chunk, and one more for each level of nesting.
  int Depth;
  uint16_t Id;
  size_t Offset;
  // Counts the chunk's own 6-byte header and everything nested in it, so Offset + Length is where
  // the next sibling starts.
  uint32_t Length;
  bool operator==(const Chunk&) const = default;
};

// Switches back to decimal after the id, since std::hex stays set on the stream and would also
// turn the offset and length into hexadecimal.
std::ostream& operator<<(std::ostream& out, const Chunk& chunk) {
  return out << "{depth " << chunk.Depth << ", id 0x" << std::hex << chunk.Id << std::dec << ", offset " << chunk.Offset
             << ", length " << chunk.Length << "}";
}

// How many bytes of own data come before a chunk's nested chunks, or -1 for
// a leaf, whose data fills the chunk. Named objects begin with a zero-ended
// name (-2).
int OwnDataBefore(uint16_t id) {
  switch (id) {
    case 0x4D4D:
    case 0x3D3D:
    case 0x4100: return 0;
    case 0x4000: return -2;
    case 0x4700: return 32;
    case 0x4600: return 12;
    default: return -1;
  }
}

// Walks the chunks in [begin, end); every chunk must end inside its parent
// and the nested chunks must fill the parent exactly.
void Walk(const std::vector<uint8_t>& file, size_t begin, size_t end, int depth, std::vector<Chunk>& found) {
  size_t at = begin;
  while (at < end) {
    // A header is a 2-byte id and a 4-byte length. Checking for 6 bytes first keeps the two reads
    // below inside the parent.
    ASSERT_LE(at + 6, end) << "chunk header passes its parent at " << at;
    const Chunk chunk{depth, LittleU16(file, at), at, LittleU32(file, at + 2)};
    // A length below 6 could not even cover the header, and a length of 0 would leave the loop at
    // the same place for good.
    ASSERT_GE(chunk.Length, 6u) << chunk;
    ASSERT_LE(at + chunk.Length, end) << chunk << " passes its parent's end " << end;
    found.push_back(chunk);
    const int own = OwnDataBefore(chunk.Id);
    if (own != -1) {
      size_t nested = at + 6;
      // Skips the name and its zero byte: the object at 12 has its name at 18, nine letters and a
      // zero, so its nested chunk starts at 28. The bound is tested before the byte is read. If no
      // zero is found, nested ends one past the chunk and the check at the end of the nested call
      // fails.
      if (own == -2) {
        while (nested < at + chunk.Length && file[nested] != 0) ++nested;
        ++nested;
      } else {
        nested += static_cast<size_t>(own);
      }
      // The nested range ends where this chunk ends, which makes the final check of that call
      // prove that the children fill their parent.
      Walk(file, nested, at + chunk.Length, depth + 1, found);
    }
    at += chunk.Length;
  }
  // Also catches a start that already lies past the end, when the own data is longer than the
  // chunk: the loop then does not run and the two values differ.
  EXPECT_EQ(at, end) << "the chunks at depth " << depth << " do not end at " << end;
}

TEST(SceneLayout, ChunkTreeLengthsAreConsistent) {
  const std::vector<uint8_t> file = SceneSkeleton();
  std::vector<Chunk> found;
  Walk(file, 0, file.size(), 0, found);
  // In file order, parents first. A row can be checked by hand: the chunk at 199734 has 6 bytes of
  // header, 2 of count and 262144 of records, so its length is 262152 and it ends at 461886, where
  // the next object begins.
  const std::vector<Chunk> expected = {
      {0, 0x4D4D, 0, 462033},  {1, 0x3D3D, 6, 462027},      {2, 0x4000, 12, 461874}, {3, 0x4100, 28, 461858},
      {4, 0x4110, 34, 199700}, {4, 0x4120, 199734, 262152}, {2, 0x4000, 461886, 67}, {3, 0x4700, 461901, 52},
      {4, 0x4720, 461939, 14}, {2, 0x4000, 461953, 80},     {3, 0x4600, 461967, 66}, {4, 0x0010, 461985, 18},
      {4, 0x465A, 462003, 10}, {4, 0x4659, 462013, 10},     {4, 0x465B, 462023, 10},
  };
  // Must stop the test on a difference, because the loop indexes both lists with the same k.
  ASSERT_EQ(found.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(found[k], expected[k]) << "chunk " << k;
}

TEST(SceneLayout, ObjectNamesAndCounts) {
  const std::vector<uint8_t> file = SceneSkeleton();
  struct NameCase {
    const char* Name;
    size_t Offset;
  };
  // Each offset is the start of an object chunk plus its 6-byte header: 12 + 6, 461886 + 6 and
  // 461953 + 6.
  for (const NameCase& c : {NameCase{"Landscape", 18}, NameCase{"Camera01", 461892}, NameCase{"Light01", 461959}}) {
    const size_t length = std::strlen(c.Name);
    EXPECT_EQ(
        std::string(file.begin() + static_cast<long>(c.Offset), file.begin() + static_cast<long>(c.Offset + length)),
        c.Name);
    EXPECT_EQ(file[c.Offset + length], 0) << c.Name << " is not followed by a zero byte";
  }
  // Each count stands in the two bytes just before its records, which begin at 42 and 199742. The
  // values are 129 x 129 vertices and 2 x 128 x 128 faces; the second fits 16 bits only when read
  // as unsigned.
  EXPECT_EQ(LittleU16(file, 40), 16641);
  EXPECT_EQ(LittleU16(file, 199740), 32768);
}

TEST(SceneLayout, FixedFloatValues) {
  const std::vector<uint8_t> file = SceneSkeleton();
  struct FloatCase {
    const char* Name;
    size_t Offset;
    // The float's bit pattern, compared as an integer so that no rounding or tolerance can hide a
    // wrong byte.
    uint32_t Bits;
  };
  // The offsets are chunk starts from the tree above plus the 6-byte header: the chunk at 461939
  // holds its two floats at 461945 and 461949, and the one at 461985 its three from 461991 on.
  for (const FloatCase& c :
       {FloatCase{"near range 0.0", 461945, 0x00000000}, FloatCase{"far range 1000.0", 461949, 0x447A0000},
        FloatCase{"red 180/255", 461991, 0x3F34B4B5}, FloatCase{"green 180/255", 461995, 0x3F34B4B5},
        FloatCase{"blue 180/255", 461999, 0x3F34B4B5}, FloatCase{"outer range 100.0", 462009, 0x42C80000},
        FloatCase{"inner range 10.0", 462019, 0x41200000}, FloatCase{"multiplier 1.0", 462029, 0x3F800000}}) {
    EXPECT_EQ(LittleU32(file, c.Offset), c.Bits) << c.Name << " at " << c.Offset;
  }
}

}  // namespace
