/*
 * Tests how a grid of 258 x 258 heights becomes a mesh of 129 x 129 vertices and 32,768 triangles.
 * The row functions fill the shared buffers VertexRow and FaceRow, and the tests decode those
 * bytes back into floats and indices. Their inputs are globals too: heights come from HeightBank
 * and, for the file passes, the spacings from DemHeader, so a test sets these before it calls a
 * fill or write function. The last group sends whole passes through the process's file handle into
 * a temporary file and applies the same checks to what was written.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_steps.h"
#include "dem/dem_header.h"
#include "dem/height_grid.h"
#include "platform/console.h"
#include "platform/file.h"
#include "scene/mesh.h"
#include "tests/support/file_bytes.h"

namespace {

// Field 0, 1, 2 (x, y, z) of vertex record j of a row of records.
float VertexField(const uint8_t* row, int j, int field) {
  // A record has three 4-byte little-endian floats, so z of record 1 starts at byte 12 + 8 = 20.
  return std::bit_cast<float>(LittleU32(row + 12 * j + 4 * field));
}

// Comparing bits is stricter than comparing floats: it tells 0.0 from -0.0 and makes the smallest
// rounding difference count.
uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

struct Face {
  uint16_t A, B, C, Flags;
  bool operator==(const Face&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Face& face) {
  // The switch back to std::dec matters because the stream keeps its base; without it, numbers
  // printed later would come out in hex.
  return out << "(" << face.A << ", " << face.B << ", " << face.C << ", 0x" << std::hex << face.Flags << std::dec
             << ")";
}

Face FaceAt(const uint8_t* records, int record) {
  // A record is 8 bytes, four little-endian 16-bit values, so record 2 starts at byte 16.
  const uint8_t* at = records + 8 * record;
  return Face{LittleU16(at), LittleU16(at + 2), LittleU16(at + 4), LittleU16(at + 6)};
}

// The grid in memory with every height set; heights are written straight
// into the banks.
class MeshGrid : public testing::Test {
 protected:
  // The banks are allocated once for each suite built on this fixture and released after its last
  // test; SetUp only clears them, so heights never carry over from one test to the next.
  static void SetUpTestSuite() { ASSERT_TRUE(AllocateHeightBanks()); }
  static void TearDownTestSuite() { ReleaseHeightBanks(); }

  void SetUp() override {
    for (int16_t* bank : HeightBank) {
      ASSERT_NE(bank, nullptr);
      std::memset(bank, 0, HeightBankBytes);
    }
  }

  static void SetHeight(int row, int column, int16_t height) {
    // Each bank holds 86 rows of 258 heights. Row 256, column 256 is in bank 2, at row 84, index
    // 84 * 258 + 256 = 21928. Nothing checks the range, so row and column must stay within 0 to
    // 257.
    HeightBank[row / 86][(row % 86) * 258 + column] = height;
  }
};

// --- Vertex rows ---------------------------------------------------------

struct XCase {
  const char* Name;
  float Spacing;
  int Column;
  float X;
};

void PrintTo(const XCase& c, std::ostream* out) { *out << c.Name; }

class VertexXTable : public MeshGrid, public testing::WithParamInterface<XCase> {};

TEST_P(VertexXTable, AccumulatesTwiceTheSpacing) {
  const XCase& c = GetParam();
  // Only every second grid column becomes a vertex, so neighbouring vertices lie two spacings
  // apart and the caller passes the doubled value as the step.
  FillVertexRow(0, 0.0f, 2.0f * c.Spacing);
  const float x = VertexField(VertexRow, c.Column, 0);
  EXPECT_EQ(Bits(x), Bits(c.X)) << "spacing " << c.Spacing << " column " << c.Column << ": x " << x << ", expected "
                                << c.X;
}

// The step 0.2 has no exact float, so adding it again and again drifts away from the product, and
// the table expects the drifted sum. Steps such as 60 or 400 add without rounding: 128 x 60 is
// 7680 either way.
INSTANTIATE_TEST_SUITE_P(Cases, VertexXTable,
                         testing::Values(XCase{"FirstColumnIsZero", 0.1f, 0, 0.0f},
                                         // 7 x 2 x 0.1f would give 1.4 and 128 x 2 x 0.1f 25.6.
                                         XCase{"TenthAccumulatedAtColumn7", 0.1f, 7, 1.4000001f},
                                         XCase{"TenthAccumulatedAtLastColumn", 0.1f, 128, 25.600025f},
                                         XCase{"ThirtyAtColumn1", 30.0f, 1, 60.0f},
                                         XCase{"ThirtyAtLastColumn", 30.0f, 128, 7680.0f},
                                         XCase{"LargestSpacing", 200.0f, 128, 51200.0f},
                                         XCase{"LargestNegativeSpacing", -200.0f, 128, -51200.0f},
                                         XCase{"NegativeDecreases", -30.0f, 3, -180.0f},
                                         XCase{"ZeroSpacing", 0.0f, 128, 0.0f}),
                         [](const testing::TestParamInfo<XCase>& info) { return std::string(info.param.Name); });

TEST_F(MeshGrid, ThirtySpacingIsExactInEveryColumn) {
  FillVertexRow(0, 0.0f, 60.0f);
  for (int j = 0; j < 129; ++j) {
    EXPECT_EQ(VertexField(VertexRow, j, 0), static_cast<float>(60 * j)) << "column " << j;
  }
}

TEST_F(MeshGrid, EveryRecordCarriesTheRowsY) {
  // The y given is not a multiple of the step or the row number, so it can reach the records only
  // by being copied from the argument.
  FillVertexRow(5, 1.4000001f, 60.0f);
  for (int j = 0; j < 129; ++j) {
    EXPECT_EQ(Bits(VertexField(VertexRow, j, 1)), Bits(1.4000001f)) << "column " << j;
  }
}

TEST_F(MeshGrid, HeightsComeFromEvenRowsAndColumnsOnly) {
  // Even cells hold the index of their vertex, odd rows and columns a value
  // that must never show up.
  for (int r = 0; r < 258; ++r) {
    for (int c = 0; c < 258; ++c) {
      const bool used = r % 2 == 0 && c % 2 == 0;
      // Grid cell (4, 6) gets 129 * 2 + 3 = 261, the index of the vertex in mesh row 2, column 3.
      // The largest index, 16640, still fits in an int16_t, and -1000 cannot be mistaken for an
      // index.
      SetHeight(r, c, static_cast<int16_t>(used ? 129 * (r / 2) + c / 2 : -1000));
    }
  }
  for (int i = 0; i < 129; ++i) {
    FillVertexRow(i, 0.0f, 60.0f);
    for (int j = 0; j < 129; ++j) {
      ASSERT_EQ(VertexField(VertexRow, j, 2), static_cast<float>(129 * i + j)) << "mesh row " << i << " column " << j;
    }
  }
}

struct HeightCase {
  const char* Name;
  // Row and column must be even, because the test halves them to find the vertex.
  int GridRow;
  int GridColumn;
  int16_t Height;
  float Z;
};

void PrintTo(const HeightCase& c, std::ostream* out) { *out << c.Name; }

class VertexHeightTable : public MeshGrid, public testing::WithParamInterface<HeightCase> {};

TEST_P(VertexHeightTable, ConvertsExactly) {
  const HeightCase& c = GetParam();
  SetHeight(c.GridRow, c.GridColumn, c.Height);
  FillVertexRow(c.GridRow / 2, 0.0f, 60.0f);
  const float z = VertexField(VertexRow, c.GridColumn / 2, 2);
  EXPECT_EQ(Bits(z), Bits(c.Z)) << "height " << c.Height << " at " << c.GridRow << ", " << c.GridColumn << ": z " << z;
}

// The cells cover the first row of each bank, at grid rows 0, 86 and 172, and the last cell used,
// (256, 256), which is vertex (128, 128). A float holds each 16-bit height exactly, so no
// tolerance is needed.
INSTANTIATE_TEST_SUITE_P(Cases, VertexHeightTable,
                         testing::Values(HeightCase{"Lowest", 0, 0, -32768, -32768.0f},
                                         HeightCase{"Highest", 0, 2, 32767, 32767.0f},
                                         HeightCase{"LowestInLastCell", 256, 256, -32768, -32768.0f},
                                         HeightCase{"HighestInBank1", 86, 128, 32767, 32767.0f},
                                         HeightCase{"MinusOne", 172, 254, -1, -1.0f}),
                         [](const testing::TestParamInfo<HeightCase>& info) { return std::string(info.param.Name); });

TEST_F(MeshGrid, VertexRecordBytesAreLittleEndian) {
  // Grid column 2 is mesh column 1, so this height belongs to the second record.
  SetHeight(0, 2, -2);
  FillVertexRow(0, 0.5f, 60.0f);
  // Record 1: x 60.0 (0x42700000), y 0.5 (0x3F000000), z -2.0 (0xC0000000).
  const uint8_t expected[12] = {0x00, 0x00, 0x70, 0x42, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0xC0};
  EXPECT_EQ(std::memcmp(VertexRow + 12, expected, sizeof expected), 0);
}

// --- Face rows -----------------------------------------------------------

struct FaceCase {
  const char* Name;
  int CellRow;
  int Record;
  Face Expected;
};

void PrintTo(const FaceCase& c, std::ostream* out) { *out << c.Name; }

class FaceRecordTable : public testing::TestWithParam<FaceCase> {};

TEST_P(FaceRecordTable, HoldsTheCellsTriangle) {
  const FaceCase& c = GetParam();
  FillFaceRow(c.CellRow);
  EXPECT_EQ(FaceAt(FaceRow, c.Record), c.Expected) << "cell row " << c.CellRow << " record " << c.Record;
}

// With a = 129 * row + column as the cell's first corner, the two faces are (a, a + 130, a + 129)
// and (a + 1, a + 130, a). For the last cell a is 127 * 129 + 127 = 16510, which gives 16510,
// 16640, 16639 and then 16511, 16640, 16510.
INSTANTIATE_TEST_SUITE_P(Cases, FaceRecordTable,
                         testing::Values(FaceCase{"FirstOfFirstRow", 0, 0, {0, 130, 129, 0x04B3}},
                                         FaceCase{"SecondOfFirstRow", 0, 1, {1, 130, 0, 0x04B5}},
                                         FaceCase{"LastCellOfFirstRow", 0, 255, {128, 257, 127, 0x04B5}},
                                         FaceCase{"SecondCellOfRow1", 1, 2, {130, 260, 259, 0x04B3}},
                                         FaceCase{"PenultimateOfLastRow", 127, 254, {16510, 16640, 16639, 0x04B3}},
                                         FaceCase{"LastOfLastRow", 127, 255, {16511, 16640, 16510, 0x04B5}}),
                         [](const testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.Name); });

TEST(FaceRows, RecordBytesAreLittleEndian) {
  FillFaceRow(0);
  const uint8_t expected[16] = {0x00, 0x00, 0x82, 0x00, 0x81, 0x00, 0xB3, 0x04,
                                0x01, 0x00, 0x82, 0x00, 0x00, 0x00, 0xB5, 0x04};
  EXPECT_EQ(std::memcmp(FaceRow, expected, sizeof expected), 0);
}

// The mesh position (row, column) of a vertex index.
struct MeshPoint {
  int Row, Column;
};
// Rows have 129 vertices, so index 130 is row 1, column 1.
MeshPoint PointOf(int index) { return MeshPoint{index / 129, index % 129}; }

// Checks the whole face list for what any correct triangulation of the
// 128 x 128 cells in this order must hold. Reports the first few faults
// rather than one line per face.
void CheckFaceList(const std::vector<Face>& faces) {
  // 128 x 128 cells with two triangles each make 32,768 faces.
  ASSERT_EQ(faces.size(), 32768u);
  std::vector<int> uses(16641, 0);
  int firstFlags = 0;
  int secondFlags = 0;
  int faults = 0;
  std::string shown;
  auto fault = [&](size_t k, const Face& face, const char* what) {
    // Each fault is counted, but only the first five are put into words.
    if (++faults <= 5) {
      std::ostringstream line;
      line << "face " << k << " " << face << ": " << what << "\n";
      shown += line.str();
    }
  };
  for (size_t k = 0; k < faces.size(); ++k) {
    const Face& face = faces[k];
    if (face.A >= 16641 || face.B >= 16641 || face.C >= 16641) {
      fault(k, face, "index out of range");
      // An index out of range must be skipped here, since it would write past the end of uses
      // below.
      continue;
    }
    ++uses[face.A];
    ++uses[face.B];
    ++uses[face.C];
    firstFlags += face.Flags == 0x04B3;
    secondFlags += face.Flags == 0x04B5;

    // Counter-clockwise seen from +z with x along columns and y along rows.
    const MeshPoint a = PointOf(face.A), b = PointOf(face.B), c = PointOf(face.C);
    // Twice the signed area of the triangle in grid steps. For face 0 the corners (row, column)
    // are (0, 0), (1, 1) and (1, 0), which gives 1 * 1 - 1 * 0 = 1. A result of 0 would mean
    // corners on one line, so that is a fault as well.
    const int cross = (b.Column - a.Column) * (c.Row - a.Row) - (b.Row - a.Row) * (c.Column - a.Column);
    if (cross <= 0) fault(k, face, "not counter-clockwise");

    // The one hidden edge is the cell's diagonal, 130 indices apart; the
    // visible ones are its sides.
    struct Edge {
      int Bit;
      uint16_t From, To;
    };
    // Bit 0 stands for edge CA, bit 1 for BC and bit 2 for AB. In face (0, 130, 129) with flags
    // 0x04B3 the low bits are 011: CA spans 129 and BC spans 1, both visible, while AB spans 130
    // and is hidden.
    for (const Edge& edge : {Edge{0, face.C, face.A}, Edge{1, face.B, face.C}, Edge{2, face.A, face.B}}) {
      const int apart = edge.From > edge.To ? edge.From - edge.To : edge.To - edge.From;
      const bool visible = (face.Flags >> edge.Bit & 1) != 0;
      if (visible != (apart != 130)) fault(k, face, "edge visibility is not the cell's sides");
    }
    if ((face.Flags & ~7) != 0x04B0) fault(k, face, "flag bits above the edges are not 0x04B0");

    // Faces 256 i + 2 j and 256 i + 2 j + 1 lie in cell (i, j).
    const int cellRow = static_cast<int>(k) / 256;
    // Face 258, for example, is in cell row 1, and 258 % 256 / 2 puts it in column 1.
    const int cellColumn = static_cast<int>(k) % 256 / 2;
    for (const MeshPoint& p : {a, b, c}) {
      if (p.Row - cellRow < 0 || p.Row - cellRow > 1 || p.Column - cellColumn < 0 || p.Column - cellColumn > 1) {
        fault(k, face, "corner outside its cell");
      }
    }
  }
  EXPECT_EQ(faults, 0) << shown;
  // Each cell has one face of each kind, so both counts are 128 x 128 = 16384.
  EXPECT_EQ(firstFlags, 16384);
  EXPECT_EQ(secondFlags, 16384);
  int unused = 0;
  int firstUnused = -1;
  for (int index = 0; index < 16641; ++index) {
    // The second test runs only for an unused vertex, so unused counts those alone, and
    // firstUnused is set just once, while the count is still 0.
    if (uses[index] == 0 && unused++ == 0) firstUnused = index;
  }
  EXPECT_EQ(unused, 0) << "vertices in no face, the first " << firstUnused;
}

std::vector<Face> FacesOf(const uint8_t* records, size_t count) {
  std::vector<Face> faces;
  // The caller must make sure that records holds 8 * count bytes.
  for (size_t k = 0; k < count; ++k) faces.push_back(FaceAt(records, static_cast<int>(k)));
  return faces;
}

TEST(FaceRows, TriangulateEveryCell) {
  std::vector<Face> faces;
  for (int i = 0; i < 128; ++i) {
    FillFaceRow(i);
    // The next FillFaceRow overwrites FaceRow, so the 256 records are copied out before the loop
    // goes on.
    const std::vector<Face> row = FacesOf(FaceRow, 256);
    faces.insert(faces.end(), row.begin(), row.end());
  }
  CheckFaceList(faces);
}

// --- The two passes into a real file -------------------------------------

class MeshFile : public MeshGrid {
 protected:
  void SetUp() override {
    // This override replaces the base SetUp, so the call is needed to have the height banks
    // cleared.
    MeshGrid::SetUp();
    null_ = open("/dev/null", O_WRONLY);
    ASSERT_GE(null_, 0);
    // What the passes show on the console goes to /dev/null. The descriptor has to stay open for
    // the whole test and is closed in TearDown.
    ConsoleStart(null_, ConsoleRendering::Log);
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/meshXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    path_ = directory_ + "/MESH.3DS";
  }

  void TearDown() override {
    if (FileIsOpen()) CloseFile();
    // rmdir removes only an empty directory, so the file has to go first. If the test never
    // created it, unlink just fails without harm.
    unlink(path_.c_str());
    rmdir(directory_.c_str());
    if (null_ >= 0) close(null_);
  }

  static void SetSpacings(float x, float y) {
    // DemHeader is global and is not reset between tests, so a test that depends on the spacings
    // must set both.
    StoreSingle(DemHeader + DemSpacingXOffset, x);
    StoreSingle(DemHeader + DemSpacingYOffset, y);
  }

  std::vector<uint8_t> Written() const { return FileByteVector(path_); }

  int null_ = -1;
  std::string directory_;
  std::string path_;
};

TEST_F(MeshFile, VertexRowsAccumulateYAndUseEachSpacing) {
  // Different spacings on the two axes show which one each axis takes.
  SetSpacings(0.1f, -200.0f);
  // This is the grid cell of the very last vertex, checked at the end of the test; the other
  // heights stay 0.
  SetHeight(256, 256, 32767);
  ASSERT_EQ(CreateOutputFile(path_, FileIdentity{}), 0);
  ASSERT_FALSE(Failed(WriteVertexRows()));
  ASSERT_EQ(CloseFile(), 0);
  const std::vector<uint8_t> file = Written();
  // 129 rows of 129 records at 12 bytes each: 1548 bytes a row and nothing between the rows.
  ASSERT_EQ(file.size(), 129u * 1548u);

  struct RowCase {
    const char* Name;
    int Row;
    float Y;
  };
  // The y step is 2 * -200 = -400, so the last row lies at 128 * -400 = -51200.
  for (const RowCase& c : {RowCase{"first", 0, 0.0f}, RowCase{"second", 1, -400.0f}, RowCase{"last", 128, -51200.0f}}) {
    const uint8_t* row = file.data() + 1548 * c.Row;
    for (int j = 0; j < 129; ++j) {
      ASSERT_EQ(Bits(VertexField(row, j, 1)), Bits(c.Y)) << c.Name << " row " << c.Row << " column " << j;
    }
    // The same x in the first, second and last row shows that the sum starts again from 0 in every
    // row.
    EXPECT_EQ(Bits(VertexField(row, 7, 0)), Bits(1.4000001f)) << c.Name << " row";
    EXPECT_EQ(Bits(VertexField(row, 128, 0)), Bits(25.600025f)) << c.Name << " row";
  }
  EXPECT_EQ(VertexField(file.data() + 1548 * 128, 128, 2), 32767.0f);
}

TEST_F(MeshFile, TenthYSpacingIsAccumulated) {
  SetSpacings(30.0f, 0.1f);
  ASSERT_EQ(CreateOutputFile(path_, FileIdentity{}), 0);
  ASSERT_FALSE(Failed(WriteVertexRows()));
  ASSERT_EQ(CloseFile(), 0);
  const std::vector<uint8_t> file = Written();
  ASSERT_EQ(file.size(), 129u * 1548u);
  // The y sum runs on from row to row, so row 7 shows the same rounding as column 7 does for x,
  // where a product would give 1.4.
  EXPECT_EQ(Bits(VertexField(file.data() + 1548 * 7, 0, 1)), Bits(1.4000001f));
  EXPECT_EQ(Bits(VertexField(file.data() + 1548 * 128, 64, 1)), Bits(25.600025f));
  EXPECT_EQ(VertexField(file.data() + 1548 * 128, 128, 0), 7680.0f);
}

TEST_F(MeshFile, FaceRowsFormTheWholeFaceList) {
  ASSERT_EQ(CreateOutputFile(path_, FileIdentity{}), 0);
  ASSERT_FALSE(Failed(WriteFaceRows()));
  ASSERT_EQ(CloseFile(), 0);
  const std::vector<uint8_t> file = Written();
  // 128 cell rows of 256 records at 8 bytes each, 2048 bytes a row.
  ASSERT_EQ(file.size(), 128u * 2048u);
  const std::vector<Face> faces = FacesOf(file.data(), 32768);
  EXPECT_EQ(faces.front(), (Face{0, 130, 129, 0x04B3}));
  EXPECT_EQ(faces[1], (Face{1, 130, 0, 0x04B5}));
  EXPECT_EQ(faces[32766], (Face{16510, 16640, 16639, 0x04B3}));
  EXPECT_EQ(faces.back(), (Face{16511, 16640, 16510, 0x04B5}));
  // The check ties each face's place in the list to its cell, so rows written twice, left out or
  // out of order would fail it.
  CheckFaceList(faces);
}

}  // namespace
