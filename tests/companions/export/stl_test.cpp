// Binary STL bytes against a file laid out here by hand.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "companions/export/stl.h"

namespace {

// Least significant byte first, whatever the host's byte order: 3 goes out as 03 00 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void PutF(std::vector<uint8_t>& out, float v) { Put32(out, std::bit_cast<uint32_t>(v)); }

TEST(StlBytes, LaysOutHeaderCountNormalsCornersAndAttributes) {
  const std::vector<PrintTriangle> triangles = {
      {{{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}},     // counter-clockwise from +z: normal +z
      {{{1, 1, 1}, {1, 1, 5}, {1, 4, 1}}},     // in the plane x = 1: normal -x
      {{{0.5f, 0, 0}, {1, 0, 0}, {2, 0, 0}}},  // no area: normal zero
  };
  std::vector<uint8_t> expected;
  const std::string header = "binary STL written by tervolk-export";
  expected.insert(expected.end(), header.begin(), header.end());
  // The text takes 36 bytes, so 44 zeros follow it and the triangle count starts at byte 80.
  expected.resize(80, 0);
  Put32(expected, 3);
  // The second normal by hand: edges (0, 0, 4) and (0, 3, 0) have the cross product (-12, 0, 0),
  // of unit length (-1, 0, 0). The comparison is by bytes, so a -0.0 in place of a zero would
  // fail.
  const float normals[3][3] = {{0, 0, 1}, {-1, 0, 0}, {0, 0, 0}};
  for (int t = 0; t < 3; ++t) {
    for (float n : normals[t]) PutF(expected, n);
    for (const auto& corner : triangles[static_cast<size_t>(t)]) {
      for (float v : corner) PutF(expected, v);
    }
    // Two attribute bytes close each record at 50 bytes, 12 floats and these; the three make 234
    // bytes with the header.
    expected.push_back(0);
    expected.push_back(0);
  }
  EXPECT_EQ(StlBytes(triangles), expected);
}

TEST(StlBytes, AnEmptyListIsAHeaderAndACountOfZero) {
  const std::vector<uint8_t> bytes = StlBytes({});
  ASSERT_EQ(bytes.size(), 84u);
  // Readers commonly take a file that begins with "solid" for the text form of STL.
  EXPECT_NE(std::string(bytes.begin(), bytes.begin() + 5), "solid");
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 80, bytes.end()), std::vector<uint8_t>(4, 0));
}

}  // namespace
