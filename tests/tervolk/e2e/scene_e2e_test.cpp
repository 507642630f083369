// Whole conversions as a user runs them: the screen of a complete run, the
// 3DS file byte for byte against one built here from the chunk tree and the
// mesh, camera and light arithmetic, the lens-0 stop, replaced files and the
// failures while writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/bytes_text.h"
#include "tests/support/dem_builder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_format.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen.h"
#include "tests/support/terminal.h"
#include "tests/support/tervolk_run.h"

namespace {

// Turns a byte offset of the scene into words for a failure message. Regions are half-open, so an
// offset equal to End belongs to the next one. Vertex and face records are split further by
// division: byte 88 of the vertex records is 88 / 12 = vertex 7 with 4 bytes left over, shown as
// mesh row 0, column 7, y. An offset in none of the regions gives "past the end".
std::string RegionAt(size_t offset) {
  for (const SceneRegion& region : SceneRegions) {
    if (offset < region.Begin || offset >= region.End) continue;
    size_t inside = offset - region.Begin;
    std::string text = std::string(region.Name) + " +" + std::to_string(inside);
    if (region.Begin == VertexRecords.Begin) {
      const size_t vertex = inside / VertexRecordSize;
      text += ": mesh row " + std::to_string(vertex / MeshSide) + ", column " + std::to_string(vertex % MeshSide) +
              ", " + "xyz"[inside % VertexRecordSize / 4];
    } else if (region.Begin == FaceRecords.Begin) {
      text += ": face " + std::to_string(inside / FaceRecordSize);
    }
    return text;
  }
  return "past the end";
}

// Equal bytes, or the first place that differs with its region and the
// bytes around it.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  // Only the common length is compared byte by byte. When one text is the start of the other, the
  // loop stops at the shorter length, and that offset is reported as the first difference, so a
  // truncated file is described by the region where it breaks off.
  size_t common = std::min(actual.size(), expected.size());
  size_t at = 0;
  while (at < common && actual[at] == expected[at]) ++at;
  if (at == common && actual.size() == expected.size()) return testing::AssertionSuccess();
  // The guard keeps the unsigned subtraction from wrapping when the difference lies in the first 8
  // bytes. Otherwise the 24 bytes shown are 8 before the difference and 16 from it on.
  size_t from = at >= 8 ? at - 8 : 0;
  return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                     << " expected; first difference at offset " << at << " (" << RegionAt(at)
                                     << ")\n  actual:   " << Hex(actual, from, 24)
                                     << "\n  expected: " << Hex(expected, from, 24);
}

// The expected file, from the chunk tree and the arithmetic of the mesh, the
// camera and the light, little-endian throughout.
class SceneWriter {
 public:
  // Takes a 32-bit value and keeps its low 16 bits, so callers can pass computed indices without a
  // cast. A value above 65535 would lose its upper half silently; the largest one passed by the
  // mesh code is the face count, 32768.
  void U16(uint32_t value) {
    Bytes += static_cast<char>(value & 0xFF);
    Bytes += static_cast<char>((value >> 8) & 0xFF);
  }
  // The low half goes first, which together with U16 gives little-endian order: 462033, or
  // 0x00070CD1, becomes D1 0C 07 00.
  void U32(uint32_t value) {
    U16(value & 0xFFFF);
    U16(value >> 16);
  }
  // Copies the bit pattern rather than converting the number, so the sign of a zero survives into
  // the expected bytes.
  void Single(float value) { U32(std::bit_cast<uint32_t>(value)); }
  // Writes the six-byte header of a chunk. The length counts this header and everything nested
  // below it, and it is given by the caller, not measured: a chunk holding one single has length 6
  // + 4 = 10. Changing what a chunk contains therefore means changing its length and that of each
  // chunk around it.
  void Chunk(uint32_t id, uint32_t length) {
    U16(id);
    U32(length);
  }
  // The terminating zero is part of the stored name and counts in the chunk lengths: "Landscape"
  // takes 10 bytes.
  void Name(const char* name) {
    Bytes += name;
    Bytes += '\0';
  }
  std::string Bytes;
};

// Degrees per radian as the program holds it.
const float Degrees = std::bit_cast<float>(0x42652EE1u);

// The limit itself is still accepted, on both sides: 200 and -200 stay, 250 and -1.0e30 become 30.
// Zero and negative spacings stay too, so a mesh can be flat in one direction or run towards
// negative coordinates.
float Spacing(float value) { return std::fabs(value) > 200.0f ? 30.0f : value; }

// The array order is the order in the file, so the focal, index 7, stands 28 bytes into the camera
// record. The tests read it at that offset.
struct CameraValues {
  float Values[8];  // position x, y, z, target x, y, z, bank, focal
};

// Needs a lens other than 0, which is a divisor here; ExpectedScene returns before calling it in
// that case. Positions and targets are converted from 32-bit integers to singles, which rounds
// beyond 24 bits: 16777217 becomes 16777216 and 16777219 becomes 16777220.
CameraValues ExpectedCamera(const DemFields& fields) {
  CameraValues camera{};
  for (int i = 0; i < 3; ++i) camera.Values[i] = static_cast<float>(fields.CameraPosition[static_cast<size_t>(i)]);
  for (int i = 0; i < 3; ++i) camera.Values[3 + i] = static_cast<float>(fields.CameraTarget[static_cast<size_t>(i)]);
  camera.Values[6] = static_cast<float>(fields.CameraBank);
  // The field of view in degrees is twice the arc tangent of 16 / lens. Lens 16 gives 2 x 45 = 90
  // degrees, and a negative lens gives a negative angle and so a negative focal.
  long double view =
      std::atan(16.0L / static_cast<long double>(fields.Lens)) * 2.0L * static_cast<long double>(Degrees);
  // The angle is rounded to a single before the division, and the quotient is rounded again.
  // Dividing the unrounded angle could change the last bit of the focal, and the files are
  // compared byte for byte. For lens 16 the result is 2400 / 90 = 26.666666.
  float field = static_cast<float>(view);
  camera.Values[7] = static_cast<float>(2400.0L / static_cast<long double>(field));
  return camera;
}

struct LightValues {
  float X, Y, Z;
};

// Places the light on a sphere of radius 100000 around the origin. Elevation gives the height and
// the radius of the horizontal circle, azimuth the point on that circle. Azimuth 45 and elevation
// 30 give a circle of about 86602.54, hence x = -61237.24, y = 61237.24 and z = 50000.
LightValues ExpectedLight(const DemFields& fields) {
  float elevation = static_cast<float>(fields.LightElevation);
  float azimuth = static_cast<float>(fields.LightAzimuth);
  long double degrees = static_cast<long double>(Degrees);
  // This value is a single on purpose: x and y are computed from the rounded radius. It turns
  // negative beyond 90 degrees of elevation, so at 135 the y at azimuth 0 is -70710.68.
  float radius = static_cast<float>(std::cos(static_cast<long double>(elevation) / degrees) * 100000.0L);
  LightValues light{};
  // The minus sign belongs to the radius, not to the product's place in a subtraction, which
  // decides the sign of a zero. At azimuth 0 a positive radius yields negative zero, while at
  // elevation 135 the negated radius is positive and yields positive zero.
  light.X =
      static_cast<float>(static_cast<long double>(-radius) * std::sin(static_cast<long double>(azimuth) / degrees));
  light.Y =
      static_cast<float>(std::cos(static_cast<long double>(azimuth) / degrees) * static_cast<long double>(radius));
  light.Z = static_cast<float>(std::sin(static_cast<long double>(elevation) / degrees) * 100000.0L);
  return light;
}

// Builds the whole expected file in one pass, in file order, with the chunk lengths written as
// constants. They nest: 462027 is 6 for its own header plus 461874 for the mesh object, 67 for the
// camera and 80 for the light. The grid must have at least 257 rows and columns, since index 256
// is read.
std::string ExpectedScene(const DemFields& fields, const HeightRows& grid) {
  SceneWriter out;
  out.Chunk(0x4D4D, SceneFileSize);
  out.Chunk(0x3D3D, 462027);
  out.Chunk(0x4000, 461874);
  out.Name("Landscape");
  out.Chunk(0x4100, 461858);
  // The length is 6 for the header, 2 for the count and 16641 x 12 for the vertices, together
  // 199700.
  out.Chunk(0x4110, 199700);
  out.U16(129 * 129);
  // Only every second row and column of the grid becomes a vertex, so neighbouring vertices are
  // two spacings apart. With spacing 30 the step is 60 and the last vertex stands at 128 x 60 =
  // 7680.
  float stepX = 2.0f * Spacing(fields.SpacingX);
  float stepY = 2.0f * Spacing(fields.SpacingY);
  // Coordinates are summed step by step in single precision, not multiplied out, and the rounding
  // errors add up. With spacing 0.1 the last x of a row is 25.600025 instead of 25.6. Replacing
  // the sums by j * stepX would change bytes in the file.
  float y = 0.0f;
  for (size_t i = 0; i <= 128; ++i) {
    // The sum for x starts again in each row, so the drift depends on the column alone and a given
    // column has the same x in all rows.
    float x = 0.0f;
    for (size_t j = 0; j <= 128; ++j) {
      out.Single(x);
      out.Single(y);
      out.Single(static_cast<float>(grid[2 * i][2 * j]));
      x = x + stepX;
    }
    y = y + stepY;
  }
  out.Chunk(0x4120, 262152);
  // 32768 just fits the unsigned 16-bit count and is stored as 00 80.
  out.U16(2 * 128 * 128);
  for (uint32_t i = 0; i < 128; ++i) {
    for (uint32_t j = 0; j < 128; ++j) {
      // Vertices are numbered row by row, 129 to a row, so corner + 1 is the next column, corner +
      // 129 the next row and corner + 130 the opposite corner. Each cell gives two triangles that
      // share the diagonal from corner to corner + 130. The last cell has corner 129 x 127 + 127 =
      // 16510, and its opposite corner, 16640, is the last vertex.
      uint32_t corner = 129 * i + j;
      out.U16(corner);
      out.U16(corner + 130);
      out.U16(corner + 129);
      out.U16(0x04B3);
      out.U16(corner + 1);
      out.U16(corner + 130);
      out.U16(corner);
      out.U16(0x04B5);
    }
  }
  out.Chunk(0x4000, 67);
  out.Name("Camera01");
  out.Chunk(0x4700, 52);
  // With lens 0 the file ends here, behind the 21 bytes of the camera's prologue. The lengths
  // already written are those of a complete scene, so the outer chunks announce more bytes than
  // the file holds.
  if (fields.Lens == 0) return out.Bytes;
  // The array belongs to a temporary, which the loop keeps alive until it ends because its range
  // refers to a member of that object.
  for (float value : ExpectedCamera(fields).Values) out.Single(value);
  out.Chunk(0x4720, 14);
  out.Single(0.0f);
  out.Single(1000.0f);
  out.Chunk(0x4000, 80);
  out.Name("Light01");
  out.Chunk(0x4600, 66);
  LightValues light = ExpectedLight(fields);
  out.Single(light.X);
  out.Single(light.Y);
  out.Single(light.Z);
  out.Chunk(0x0010, 18);
  // Given as bits, so no decimal conversion stands between the source and the bytes B5 B4 34 3F
  // that the fixed-block test lists.
  for (int i = 0; i < 3; ++i) out.U32(0x3F34B4B5);
  out.Chunk(0x465A, 10);
  out.Single(100.0f);
  out.Chunk(0x4659, 10);
  out.Single(10.0f);
  out.Chunk(0x465B, 10);
  out.Single(1.0f);
  return out.Bytes;
}

// Makes a full 258 by 258 grid by calling the function once for each row and column. The result is
// narrowed to 16 bits, so a function must stay within -32768 to 32767; a value outside would wrap
// into another height.
HeightRows Grid(const std::function<int(int row, int column)>& height) {
  HeightRows rows(258, HeightRow(258));
  for (int r = 0; r < 258; ++r) {
    for (int c = 0; c < 258; ++c)
      rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = static_cast<int16_t>(height(r, c));
  }
  return rows;
}

// A valley along the rows between two ridges, with some unevenness.
HeightRows ValleyGrid() {
  // Heights run from -200 to 1397: column 129 is the floor, column 0 the highest edge with 129 x
  // 12 = 1548 before the shift by -200. The remainder term adds 0 to 49 and varies with both row
  // and column, so swapped or shifted indices show up in the bytes.
  return Grid([](int r, int c) { return std::abs(c - 129) * 12 + (r * 7 + c * 13) % 50 - 200; });
}

// Gives the run a single input file and no output name, so the scene goes to VALLEY.3DS, derived
// from the input. Tests that need other arguments, links or directories change the returned setup
// before running it.
RunSetup ConversionSetup(const DemFields& fields, const HeightRows& grid) {
  RunSetup setup;
  setup.Arguments = {"-iVALLEY"};
  setup.Files = {{"VALLEY.DEM", RunFile{AsText(BuildDemFile(fields, grid).Bytes)}}};
  return setup;
}

// From "Reading DEM file" to the size lines, for the VALLEY names and 30.0
// spacing.
const std::vector<std::string> ValleyInputRows = {
    "Reading DEM file : VALLEY.DEM", "  Name    : VALLEY", "  Comment : SAMPLE-GRID", "  Line : 258", "",
};

// The order matters, because tests of interrupted runs take the first two or three rows by index.
// 7740 is 258 x 30, one step more than the last vertex at 7680; the counts are 129 x 129 and 2 x
// 128 x 128.
const std::vector<std::string> ValleyMeshRows = {
    "  Size X   :  7740",
    "  Size Y   :  7740",
    "  Vertices : 16641",
    "  Faces    : 32768",
};

// OverwriteTest replaces the "Writing" row by its position, directly after the banner and the
// input rows. A row added before it has to go into one of those two lists, or that index points at
// the wrong row.
std::vector<std::string> ValleyScreen() {
  return Then(Then(Then(Then(BannerRows, ValleyInputRows), {"Writing 3DS file : VALLEY.3DS"}), ValleyMeshRows),
              ValleyCameraRows);
}

// Only the three-digit number is captured. The address after it must have the right form, but its
// digits are not compared.
const std::regex RunTimeErrorPattern("Runtime error (\\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.");

// The screen of the sample run, row for row, in both renderings, and its file.
class ValleyRunTest : public testing::TestWithParam<bool> {};

// The parameter chooses the rendering: false for plain output, true for a terminal. The expected
// rows and the expected file are the same for both.
TEST_P(ValleyRunTest, ShowsTheWholeReportAndWritesTheScene) {
  RunSetup setup = ConversionSetup(DemFields{}, ValleyGrid());
  setup.Terminal = GetParam();
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 0));
  ExpectScreen(setup, result, ValleyScreen());
  // Exactly the input and the scene may remain, so a leftover temporary file fails the test as
  // well.
  ASSERT_EQ(result.Files.size(), 2u);
  EXPECT_EQ(result.Files["VALLEY.DEM"], setup.Files["VALLEY.DEM"].Bytes) << "the input was changed";
  const std::string& scene = result.Files["VALLEY.3DS"];
  EXPECT_TRUE(SameBytes(scene, ExpectedScene(DemFields{}, ValleyGrid())));
  // Stops the test on a wrong size, since the reads below use fixed offsets that a shorter file
  // may not have.
  ASSERT_EQ(scene.size(), SceneFileSize);
  // The values the report shows, as the file holds them.
  EXPECT_EQ(LittleSingle(scene, CameraRecordBytes.Begin + 28), 67.6259307861328125f) << "focal";
  EXPECT_EQ(LittleSingle(scene, LightPositionBytes.Begin), -61237.2421875f) << "light x";
  EXPECT_EQ(LittleSingle(scene, LightPositionBytes.Begin + 4), 61237.2421875f) << "light y";
  EXPECT_EQ(LittleSingle(scene, LightPositionBytes.Begin + 8), 50000.0f) << "light z";
}

INSTANTIATE_TEST_SUITE_P(Scene, ValleyRunTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Terminal" : "Log"; });

// The file of simple grids and headers, byte for byte.
struct SceneCase {
  const char* Name;
  DemFields Fields;
  HeightRows Heights;
};

// All other fields keep the defaults of DemFields, so a difference in the scene comes from the
// spacing alone.
DemFields WithSpacing(float x, float y) {
  DemFields fields;
  fields.SpacingX = x;
  fields.SpacingY = y;
  return fields;
}

// Spacing and names keep their defaults; only the values behind the camera record and the light
// position are set.
DemFields WithCamera(std::array<int32_t, 3> position, std::array<int32_t, 3> target, int32_t bank, int32_t lens,
                     int32_t azimuth, int32_t elevation) {
  DemFields fields;
  fields.CameraPosition = position;
  fields.CameraTarget = target;
  fields.CameraBank = bank;
  fields.Lens = lens;
  fields.LightAzimuth = azimuth;
  fields.LightElevation = elevation;
  return fields;
}

// Built once and shared by the parameterized test and by the stated-value test, which finds its
// cases by name. A renamed case must be renamed there too. The names also become test names, so
// they have to be unique and made of letters, digits and underscores.
const std::vector<SceneCase>& SceneCases() {
  static const std::vector<SceneCase> cases = {
      {"FlatZero", DemFields{}, UniformGrid(0)},
      {"FlatRaised", DemFields{}, UniformGrid(1234)},
      {"RampAlongRows", DemFields{}, Grid([](int, int c) { return c * 100 - 12800; })},
      {"RampAcrossRows", DemFields{}, Grid([](int r, int) { return -r * 50; })},
      {"LowestEverywhere", DemFields{}, UniformGrid(-32768)},
      {"HighestEverywhere", DemFields{}, UniformGrid(32767)},
      {"ExtremesAlternating", DemFields{},
       Grid([](int r, int c) { return (r / 2 + c / 2) % 2 == 0 ? -32768 : 32767; })},
      // The accumulated x and y drift from j x 2 x spacing.
      {"FineSpacing", WithSpacing(0.1f, 0.1f), Grid([](int r, int c) { return r - c; })},
      {"WidestAndZeroSpacing", WithSpacing(-200.0f, 0.0f), Grid([](int r, int c) { return (r * c) % 1000; })},
      {"SpacingOutOfRangeBecomes30", WithSpacing(250.0f, -1.0e30f), UniformGrid(7)},
      {"CameraRoundingAndLightAtAzimuthZero", WithCamera({16777217, 16777219, -7}, {0, 0, 0}, 45, 16, 0, 0),
       UniformGrid(0)},
      {"NegativeLensAndHighElevation", WithCamera({-1000000000, 5, 5}, {1, 2, 3}, -90, -50, 0, 135), UniformGrid(0)},
      {"LongestLensAndFullTurn", WithCamera({0, 0, 0}, {0, 0, 0}, 0, 2147483647, 360, 0), UniformGrid(0)},
      {"NegativeAngles", WithCamera({0, 0, 0}, {0, 0, 0}, 0, 1, -45, -30), UniformGrid(0)},
  };
  return cases;
}

// GoogleTest calls this when it prints a parameter. The heights are left out, as a grid has 66564
// of them.
void PrintTo(const SceneCase& sceneCase, std::ostream* out) {
  const DemFields& f = sceneCase.Fields;
  *out << sceneCase.Name << " (spacing " << f.SpacingX << ", " << f.SpacingY << "; position " << f.CameraPosition[0]
       << ", " << f.CameraPosition[1] << ", " << f.CameraPosition[2] << "; target " << f.CameraTarget[0] << ", "
       << f.CameraTarget[1] << ", " << f.CameraTarget[2] << "; bank " << f.CameraBank << "; lens " << f.Lens
       << "; azimuth " << f.LightAzimuth << "; elevation " << f.LightElevation << ")";
}

class SceneBytesTest : public testing::TestWithParam<SceneCase> {};

TEST_P(SceneBytesTest, MatchesTheSceneBuiltFromTheGrid) {
  const SceneCase& sceneCase = GetParam();
  RunSetup setup = ConversionSetup(sceneCase.Fields, sceneCase.Heights);
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 0));
  // Checked first because the lookup below would otherwise insert an empty file under the missing
  // name and report a confusing difference.
  ASSERT_EQ(result.Files.count("VALLEY.3DS"), 1u);
  EXPECT_TRUE(SameBytes(result.Files["VALLEY.3DS"], ExpectedScene(sceneCase.Fields, sceneCase.Heights)));
}

INSTANTIATE_TEST_SUITE_P(Scene, SceneBytesTest, testing::ValuesIn(SceneCases()),
                         [](const testing::TestParamInfo<SceneCase>& info) { return info.param.Name; });

// Values the expected scene must hold, stated as numbers rather than
// computed, so the model above cannot drift with the program.
TEST(SceneBytes, HoldTheStatedValues) {
  // Case is an index into SceneCases and Offset a byte position in the expected file, where a
  // single is read and compared with Value.
  struct Probe {
    const char* Name;
    size_t Case;
    size_t Offset;
    float Value;
  };
  // The first vertex stands at byte 42, after 40 bytes of nested headers and the 2-byte count.
  // Field 0 is x, 1 is y and 2 is z, so x at row 0, column 7 is at 42 + 7 x 12 = 126.
  auto vertex = [](size_t i, size_t j, size_t field) { return 42 + (129 * i + j) * 12 + field * 4; };
  const std::vector<SceneCase>& cases = SceneCases();
  // An unknown name yields the number of cases, one past the last index, which the range assertion
  // in the loop below turns into a failure before anything is indexed.
  auto caseNamed = [&](const char* name) {
    for (size_t k = 0; k < cases.size(); ++k) {
      if (std::string(cases[k].Name) == name) return k;
    }
    return cases.size();
  };
  // Several values can be checked by hand: spacing -200 gives steps of -400 and a last x of 128 x
  // -400 = -51200. The x after a full turn is not zero because the degrees-per-radian constant is
  // a rounded single, so 360 degrees does not come out as exactly two pi.
  const Probe probes[] = {
      {"x at column 7 with spacing 0.1", caseNamed("FineSpacing"), vertex(0, 7, 0), 1.4000001f},
      {"x at the end of a row with spacing 0.1", caseNamed("FineSpacing"), vertex(5, 128, 0), 25.600025f},
      {"last x with spacing -200", caseNamed("WidestAndZeroSpacing"), vertex(3, 128, 0), -51200.0f},
      {"y with spacing 0", caseNamed("WidestAndZeroSpacing"), vertex(128, 0, 1), 0.0f},
      {"last x of a replaced spacing", caseNamed("SpacingOutOfRangeBecomes30"), vertex(0, 128, 0), 7680.0f},
      {"last y of a replaced spacing", caseNamed("SpacingOutOfRangeBecomes30"), vertex(128, 0, 1), 7680.0f},
      {"lowest height", caseNamed("LowestEverywhere"), vertex(64, 64, 2), -32768.0f},
      {"highest height", caseNamed("HighestEverywhere"), vertex(64, 64, 2), 32767.0f},
      {"position 16777217", caseNamed("CameraRoundingAndLightAtAzimuthZero"), CameraRecordBytes.Begin, 16777216.0f},
      {"position 16777219", caseNamed("CameraRoundingAndLightAtAzimuthZero"), CameraRecordBytes.Begin + 4, 16777220.0f},
      {"focal of lens 16", caseNamed("CameraRoundingAndLightAtAzimuthZero"), CameraRecordBytes.Begin + 28, 26.666666f},
      {"light y at azimuth 0", caseNamed("CameraRoundingAndLightAtAzimuthZero"), LightPositionBytes.Begin + 4,
       100000.0f},
      {"focal of lens -50", caseNamed("NegativeLensAndHighElevation"), CameraRecordBytes.Begin + 28, -67.62593f},
      {"light y at elevation 135", caseNamed("NegativeLensAndHighElevation"), LightPositionBytes.Begin + 4, -70710.68f},
      {"light z at elevation 135", caseNamed("NegativeLensAndHighElevation"), LightPositionBytes.Begin + 8, 70710.68f},
      {"light x after a full turn", caseNamed("LongestLensAndFullTurn"), LightPositionBytes.Begin, 0.0073342393f},
      {"light y after a full turn", caseNamed("LongestLensAndFullTurn"), LightPositionBytes.Begin + 4, 100000.0f},
      {"focal of lens 1", caseNamed("NegativeAngles"), CameraRecordBytes.Begin + 28, 13.885085f},
  };
  for (const Probe& probe : probes) {
    ASSERT_LT(probe.Case, cases.size()) << probe.Name;
    // The program is not run here. These numbers hold the model in place, and SceneBytesTest then
    // compares the program's files with the model.
    std::string scene = ExpectedScene(cases[probe.Case].Fields, cases[probe.Case].Heights);
    ASSERT_EQ(scene.size(), SceneFileSize);
    // Exact equality is intended: one wrong rounding moves a single by its last bit, which a
    // tolerance would hide.
    EXPECT_EQ(LittleSingle(scene, probe.Offset), probe.Value) << probe.Name << " at offset " << probe.Offset;
  }
  std::string zeroAzimuth =
      ExpectedScene(cases[caseNamed("CameraRoundingAndLightAtAzimuthZero")].Fields, UniformGrid(0));
  // Compared as bits, because negative and positive zero are equal as floating-point values and a
  // comparison of singles would accept either.
  EXPECT_EQ(LittleU32(zeroAzimuth, LightPositionBytes.Begin), 0x80000000u) << "light x at azimuth 0 is negative zero";
  std::string overTheTop = ExpectedScene(cases[caseNamed("NegativeLensAndHighElevation")].Fields, UniformGrid(0));
  EXPECT_EQ(LittleU32(overTheTop, LightPositionBytes.Begin), 0u) << "light x at elevation 135 is positive zero";
}

// The fixed blocks as the file layout lists them, independent of the chunk
// writer above.
TEST(SceneBytes, FixedBlocksStandWhereTheLayoutPutsThem) {
  struct Block {
    const char* Name;
    size_t Offset;
    std::vector<uint8_t> Bytes;
  };
  // The blocks follow from one another: the vertices end at 42 + 199692 = 199734, the face list
  // header takes 6 bytes, and the face count stands at 199740. The last two faces fill the 16
  // bytes before the camera's prologue.
  const Block blocks[] = {
      {"scene prologue", 0, {0x4D, 0x4D, 0xD1, 0x0C, 0x07, 0x00, 0x3D, 0x3D, 0xCB, 0x0C, 0x07, 0x00, 0x00, 0x40,
                             0x32, 0x0C, 0x07, 0x00, 0x4C, 0x61, 0x6E, 0x64, 0x73, 0x63, 0x61, 0x70, 0x65, 0x00,
                             0x00, 0x41, 0x22, 0x0C, 0x07, 0x00, 0x10, 0x41, 0x14, 0x0C, 0x03, 0x00}},
      {"vertex count", 40, {0x01, 0x41}},
      {"face list header", FaceListStart.Begin, {0x20, 0x41, 0x08, 0x00, 0x04, 0x00}},
      {"face count", 199740, {0x00, 0x80}},
      {"first two faces", FaceRecords.Begin, {0, 0, 130, 0, 129, 0, 0xB3, 0x04, 1, 0, 130, 0, 0, 0, 0xB5, 0x04}},
      {"last two faces",
       CameraPrologueBytes.Begin - 16,
       {0x7E, 0x40, 0x00, 0x41, 0xFF, 0x40, 0xB3, 0x04, 0x7F, 0x40, 0x00, 0x41, 0x7E, 0x40, 0xB5, 0x04}},
      {"camera prologue", CameraPrologueBytes.Begin, {0x00, 0x40, 0x43, 0x00, 0x00, 0x00, 0x43, 0x61, 0x6D, 0x65, 0x72,
                                                      0x61, 0x30, 0x31, 0x00, 0x00, 0x47, 0x34, 0x00, 0x00, 0x00}},
      {"camera ranges",
       CameraRangeBytes.Begin,
       {0x20, 0x47, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7A, 0x44}},
      {"light prologue", LightPrologueBytes.Begin, {0x00, 0x40, 0x50, 0x00, 0x00, 0x00, 0x4C, 0x69, 0x67, 0x68,
                                                    0x74, 0x30, 0x31, 0x00, 0x00, 0x46, 0x42, 0x00, 0x00, 0x00}},
      {"light settings",
       LightSettingBytes.Begin,
       {0x10, 0x00, 0x12, 0x00, 0x00, 0x00, 0xB5, 0xB4, 0x34, 0x3F, 0xB5, 0xB4, 0x34, 0x3F, 0xB5, 0xB4,
        0x34, 0x3F, 0x5A, 0x46, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x42, 0x59, 0x46, 0x0A, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x20, 0x41, 0x5B, 0x46, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F}},
  };
  // This test reads a file written by the program, so a mistake shared by the program and
  // SceneWriter would still show against the listed bytes.
  RunSetup setup = ConversionSetup(DemFields{}, ValleyGrid());
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_EQ(result.ExitStatus, 0);
  const std::string& scene = result.Files["VALLEY.3DS"];
  ASSERT_EQ(scene.size(), SceneFileSize);
  for (const Block& block : blocks) {
    std::string expected(block.Bytes.begin(), block.Bytes.end());
    EXPECT_EQ(Hex(scene, block.Offset, expected.size()), Hex(expected, 0, expected.size()))
        << block.Name << " at offset " << block.Offset;
  }
}

// Two runs on inputs that differ in every field the scene uses: only the
// vertex records, the camera record and the light position may differ, and
// each of them does.
TEST(SceneRegions, OnlyTheComputedRecordsDependOnTheInput) {
  // Each of these values has to differ from the default it replaces, or a computed region could
  // match by coincidence and fail the check below. The name and comment are changed to show that
  // they do not reach the scene.
  DemFields other = WithCamera({-100, 200, 50}, {10, 20, 30}, 5, 16, 90, 10);
  other.SpacingX = -5.0f;
  other.SpacingY = 12.5f;
  other.Name = "OTHER";
  other.Comment = "ANOTHER GRID";
  RunSetup first = ConversionSetup(DemFields{}, ValleyGrid());
  RunSetup second = ConversionSetup(other, Grid([](int r, int c) { return (r * 31 + c * 17) % 4000 - 2000; }));
  RunResult firstResult = RunTervolk(first);
  RunResult secondResult = RunTervolk(second);
  SCOPED_TRACE(Describe(first, firstResult) + Describe(second, secondResult));
  ASSERT_EQ(firstResult.ExitStatus, 0);
  ASSERT_EQ(secondResult.ExitStatus, 0);
  const std::string& a = firstResult.Files["VALLEY.3DS"];
  const std::string& b = secondResult.Files["VALLEY.3DS"];
  ASSERT_EQ(a.size(), SceneFileSize);
  ASSERT_EQ(b.size(), SceneFileSize);
  for (const SceneRegion& region : SceneRegions) {
    bool mayDiffer = region.Begin == VertexRecords.Begin || region.Begin == CameraRecordBytes.Begin ||
                     region.Begin == LightPositionBytes.Begin;
    bool same = a.compare(region.Begin, region.End - region.Begin, b, region.Begin, region.End - region.Begin) == 0;
    // Works in both directions: a fixed region fails when it differs, and a computed region fails
    // when it is the same, which would mean that the input had been ignored.
    EXPECT_EQ(same, !mayDiffer) << region.Name << (mayDiffer ? " is the same for both inputs" : " differs");
  }
}

// Heights of odd rows and columns, and of row and column 257, never reach
// the file.
TEST(SceneRegions, SkippedRowsAndColumnsLeaveTheFileUnchanged) {
  HeightRows base = ValleyGrid();
  HeightRows changed = base;
  for (int r = 0; r < 258; ++r) {
    for (int c = 0; c < 258; ++c) {
      // Changes a height when its row or its column is odd, which includes 257. What stays
      // untouched are the heights at even rows and columns up to 256, the ones ExpectedScene
      // reads. The replacement values lie between -29999 and 0, so they fit 16 bits.
      if (r % 2 == 1 || c % 2 == 1)
        changed[static_cast<size_t>(r)][static_cast<size_t>(c)] = static_cast<int16_t>(-r * c % 30000);
    }
  }
  RunSetup first = ConversionSetup(DemFields{}, base);
  RunSetup second = ConversionSetup(DemFields{}, changed);
  RunResult firstResult = RunTervolk(first);
  RunResult secondResult = RunTervolk(second);
  SCOPED_TRACE(Describe(first, firstResult) + Describe(second, secondResult));
  ASSERT_EQ(firstResult.ExitStatus, 0);
  ASSERT_EQ(secondResult.ExitStatus, 0);
  // Without a real difference between the two inputs, equal scenes would prove nothing.
  ASSERT_NE(first.Files["VALLEY.DEM"].Bytes, second.Files["VALLEY.DEM"].Bytes);
  EXPECT_TRUE(SameBytes(secondResult.Files["VALLEY.3DS"], firstResult.Files["VALLEY.3DS"]));
}

// Lens 0 stops after the camera's prologue: status 200, the error line after
// the face counter on its row, nothing of the camera shown or written.
class LensZeroTest : public testing::TestWithParam<bool> {};

TEST_P(LensZeroTest, StopsAfterTheCameraPrologue) {
  DemFields fields;
  fields.Lens = 0;
  RunSetup setup = ConversionSetup(fields, ValleyGrid());
  setup.Terminal = GetParam();
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 200));
  std::vector<std::string> expected = Then(Then(BannerRows, ValleyInputRows), {"Writing 3DS file : VALLEY.3DS"});
  // The "Faces" row is left out of the expected rows because the error text follows on the same
  // row. It is taken apart separately below.
  expected = Then(expected, {ValleyMeshRows[0], ValleyMeshRows[1], ValleyMeshRows[2]});
  std::vector<std::string> rows = RowsOf(setup, result);
  // Fixes the number of rows before the last one is split off, so taking rows.back() and
  // rows.end() - 1 cannot meet an empty list.
  ASSERT_EQ(rows.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.end() - 1), expected);
  const std::string& last = rows.back();
  const std::string faces = "  Faces    : 32768";
  ASSERT_EQ(last.substr(0, faces.size()), faces);
  std::smatch match;
  // Kept in a variable because the match refers to the characters of this string and is read after
  // the call.
  std::string error = last.substr(faces.size());
  ASSERT_TRUE(std::regex_match(error, match, RunTimeErrorPattern)) << last;
  EXPECT_EQ(match[1], "200");
  const std::string& scene = result.Files["VALLEY.3DS"];
  EXPECT_EQ(scene.size(), SceneSizeBeforeCamera);
  // ExpectedScene stops at the same place for lens 0, so this compares the whole of the shortened
  // file, including the full lengths in its headers.
  EXPECT_TRUE(SameBytes(scene, ExpectedScene(fields, ValleyGrid())));
}

INSTANTIATE_TEST_SUITE_P(Scene, LensZeroTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Terminal" : "Log"; });

// An existing file is replaced whole, whatever its size, under the name it
// has; naming the input file replaces the input.
struct OverwriteCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::map<std::string, std::string> Before;  // besides VALLEY.DEM
  std::string Written;                        // the file that gets the scene
  std::string Shown;                          // the name on the "Writing" row
};

// Prints the sizes of the earlier files instead of their contents, one of which is 600000 bytes
// long.
void PrintTo(const OverwriteCase& overwrite, std::ostream* out) {
  *out << overwrite.Name << ":";
  for (const std::string& word : overwrite.Arguments) *out << " \"" << word << "\"";
  for (const auto& [name, bytes] : overwrite.Before) *out << "; " << name << " of " << bytes.size() << " bytes";
}

class OverwriteTest : public testing::TestWithParam<OverwriteCase> {};

TEST_P(OverwriteTest, ReplacesTheExistingFile) {
  const OverwriteCase& overwrite = GetParam();
  RunSetup setup = ConversionSetup(DemFields{}, ValleyGrid());
  setup.Arguments = overwrite.Arguments;
  for (const auto& [name, bytes] : overwrite.Before) setup.Files[name] = RunFile{bytes};
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 0));
  std::vector<std::string> rows = ScreenRows(result.Output);
  std::vector<std::string> expected = ValleyScreen();
  // The row shows the upper-case name from the command line even when the file replaced has
  // another case: "VALLEY.3DS" is shown while "valley.3ds" gets the scene.
  expected[BannerRows.size() + ValleyInputRows.size()] = "Writing 3DS file : " + overwrite.Shown;
  EXPECT_EQ(rows, expected) << "expected:\n" << ShowRows(expected);

  // The expected directory is everything that was there before, with one entry exchanged for the
  // scene. Comparing the count and then each file catches both a second output beside the existing
  // one and a change to a case variant that should have been left alone.
  std::map<std::string, std::string> after;
  for (const auto& [name, file] : setup.Files) after[name] = file.Bytes;
  after[overwrite.Written] = ExpectedScene(DemFields{}, ValleyGrid());
  ASSERT_EQ(result.Files.size(), after.size()) << "a file was made besides the replaced one";
  for (const auto& [name, bytes] : after) {
    ASSERT_EQ(result.Files.count(name), 1u) << name << " is missing";
    EXPECT_TRUE(SameBytes(result.Files[name], bytes)) << name;
  }
}

// The scene has 462033 bytes, so the file of 600000 shows whether an old tail is cut off, and the
// short one whether the file grows. The names Written and Shown differ where the match ignores
// case.
INSTANTIATE_TEST_SUITE_P(
    Scene, OverwriteTest,
    testing::Values(
        OverwriteCase{
            "LongerFile", {"-iVALLEY"}, {{"VALLEY.3DS", std::string(600000, 'x')}}, "VALLEY.3DS", "VALLEY.3DS"},
        OverwriteCase{"ShorterFile", {"-iVALLEY"}, {{"VALLEY.3DS", "old"}}, "VALLEY.3DS", "VALLEY.3DS"},
        OverwriteCase{
            "LowerCaseName", {"-iVALLEY"}, {{"valley.3ds", std::string(5000, 'y')}}, "valley.3ds", "VALLEY.3DS"},
        // Without an exact match, the first in byte order.
        OverwriteCase{"FirstMatchInByteOrder",
                      {"-iVALLEY"},
                      {{"valley.3ds", "lower"}, {"Valley.3DS", "mixed"}},
                      "Valley.3DS",
                      "VALLEY.3DS"},
        OverwriteCase{"ExactNameBeforeOtherCase",
                      {"-iVALLEY"},
                      {{"valley.3ds", "lower"}, {"VALLEY.3DS", "upper"}},
                      "VALLEY.3DS",
                      "VALLEY.3DS"}),
    [](const testing::TestParamInfo<OverwriteCase>& info) { return info.param.Name; });

// Failures while writing, with the error line where the run stood.
// The output cannot be created: the system's number, three digits, on the
// row after the "Writing" line; no file is made.
TEST(WriteFailures, CreateFailsWithTheSystemsNumber) {
  if (!UnprivilegedRunUnavailable().empty()) GTEST_SKIP() << UnprivilegedRunUnavailable();
  struct CreateCase {
    const char* Name;
    const char* Argument;
    const char* Shown;
    std::map<std::string, mode_t> Directories;
    const char* Number;
    int Status;
  };
  // The same system error appears twice in each case: with leading zeros in the error line and as
  // the plain exit status, "002" and 2 or "013" and 13.
  const CreateCase cases[] = {
      {"missing directory", "-oNODIR/OUT", "NODIR/OUT.3DS", {}, "002", 2},
      // As nobody when the tests run as root, so the mode holds.
      {"read-only directory", "-oLOCKED/OUT", "LOCKED/OUT.3DS", {{"LOCKED", 0555}}, "013", 13},
  };
  for (const CreateCase& createCase : cases) {
    for (bool terminal : {false, true}) {
      RunSetup setup = ConversionSetup(DemFields{}, ValleyGrid());
      setup.Arguments = {"-iVALLEY", createCase.Argument};
      setup.Directories = createCase.Directories;
      // Permission bits do not stop root from creating a file, so the read-only case needs a run
      // without those privileges.
      setup.Unprivileged = true;
      setup.Terminal = terminal;
      RunResult result = RunTervolk(setup);
      SCOPED_TRACE(std::string(createCase.Name) + "\n" + Describe(setup, result));
      ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, createCase.Status));
      std::vector<std::string> expected =
          Then(Then(BannerRows, ValleyInputRows), {std::string("Writing 3DS file : ") + createCase.Shown});
      std::vector<std::string> rows = RowsOf(setup, result);
      // The error has a row of its own here, unlike the lens-0 stop, so all expected rows are
      // complete and exactly one follows them.
      ASSERT_EQ(rows.size(), expected.size() + 1);
      EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.end() - 1), expected);
      std::smatch match;
      ASSERT_TRUE(std::regex_match(rows.back(), match, RunTimeErrorPattern)) << rows.back();
      EXPECT_EQ(match[1], createCase.Number);
      EXPECT_EQ(result.Files.size(), 1u) << "a file was made";
    }
  }
}

TEST(WriteFailures, FullDeviceStopsAtTheFirstWrite) {
  // On Linux, writes to this device fail for lack of space while opening it succeeds, which
  // separates a write error from a create error.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
  for (bool terminal : {false, true}) {
    RunSetup setup = ConversionSetup(DemFields{}, ValleyGrid());
    // Through a link in the run's own directory, so that no run, however
    // wrong its name rules, can create a file among the devices.
    setup.Arguments = {"-iVALLEY", "-ofull"};
    setup.Links = {{"FULL.3DS", "/dev/full"}};
    setup.Terminal = terminal;
    RunResult result = RunTervolk(setup);
    SCOPED_TRACE(Describe(setup, result));
    ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 101));
    std::vector<std::string> expected = Then(Then(BannerRows, ValleyInputRows), {"Writing 3DS file : FULL.3DS"});
    // Two size rows appear and the "Vertices" row does not: the run ends before that count is
    // reported.
    expected = Then(expected, {ValleyMeshRows[0], ValleyMeshRows[1]});
    std::vector<std::string> rows = RowsOf(setup, result);
    ASSERT_EQ(rows.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.end() - 1), expected);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(rows.back(), match, RunTimeErrorPattern)) << rows.back();
    EXPECT_EQ(match[1], "101");
    EXPECT_EQ(result.Files.size(), 1u) << "a file was made";
  }
}

// The report is not the product: with nobody reading it the scene is the
// same and the run still ends with status 0.
TEST(ClosedReport, LeavesTheSceneAndTheStatus) {
  RunSetup setup = ConversionSetup(DemFields{}, ValleyGrid());
  // No screen is compared in this test, as the reading end of the output is closed. The exit
  // status and the scene are the only results left to check.
  setup.ClosedPipe = true;
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 0));
  EXPECT_TRUE(SameBytes(result.Files["VALLEY.3DS"], ExpectedScene(DemFields{}, ValleyGrid())));
}

// The camera report: a long position is overwritten from column 30 by the
// target; zeros of either sign; a focal other than the sample's.
struct ReportCase {
  const char* Name;
  DemFields Fields;
  std::vector<std::string> Rows;  // from "  Camera :" to the light line
};

void PrintTo(const ReportCase& report, std::ostream* out) { *out << report.Name; }

// Each report is paired with both renderings, so the overwriting at column 30 is checked in plain
// output as well as on a terminal.
class CameraReportTest : public testing::TestWithParam<std::tuple<ReportCase, bool>> {};

TEST_P(CameraReportTest, ShowsTheValuesWritten) {
  const auto& [report, terminal] = GetParam();
  RunSetup setup = ConversionSetup(report.Fields, UniformGrid(0));
  setup.Terminal = terminal;
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 0));
  // The report's rows take the place of ValleyCameraRows; everything above them stays as in the
  // sample, because these cases leave names and spacing alone.
  std::vector<std::string> expected = Then(
      Then(Then(Then(BannerRows, ValleyInputRows), {"Writing 3DS file : VALLEY.3DS"}), ValleyMeshRows), report.Rows);
  EXPECT_EQ(RowsOf(setup, result), expected) << "expected:\n" << ShowRows(expected);
  EXPECT_TRUE(SameBytes(result.Files["VALLEY.3DS"], ExpectedScene(report.Fields, UniformGrid(0))));
}

// In the first case "    Position X = " takes 17 columns and "-1000000000.000" 15 more, up to
// column 32. The target starts at column 30, so only the three decimals are lost and the row reads
// "-1000000000.Target X".
INSTANTIATE_TEST_SUITE_P(
    Scene, CameraReportTest,
    testing::Combine(
        testing::Values(ReportCase{"LongPositionOverwritten",
                                   WithCamera({-1000000000, 0, 0}, {3870, 3870, 0}, 0, 50, 45, 30),
                                   {"  Camera :", "    Position X = -1000000000.Target X = 3870.000",
                                    "    Position Y =  0.000      Target Y = 3870.000",
                                    "    Position Z =  0.000      Target Z =  0.000", "    Bank       =  0.000",
                                    "    focal      = 67.626",
                                    "  Light :", "    X = -61237.242     Y = 61237.242     Z = 50000.000"}},
                        ReportCase{"LightAtAzimuthZeroAndLens16",
                                   WithCamera({1, -1, 0}, {0, 0, 0}, -45, 16, 0, 0),
                                   {"  Camera :", "    Position X =  1.000      Target X =  0.000",
                                    "    Position Y = -1.000      Target Y =  0.000",
                                    "    Position Z =  0.000      Target Z =  0.000", "    Bank       = -45.000",
                                    "    focal      = 26.667",
                                    "  Light :", "    X = -0.000     Y = 100000.000     Z =  0.000"}},
                        // Each light value rounds once from extended precision, x and y
                        // from the radius already rounded to a single: at azimuth 5 and
                        // elevation 2 any other order of roundings shows in x and z.
                        ReportCase{"LightRoundingSteps", WithCamera({3870, -2000, 3000}, {3870, 3870, 0}, 0, 50, 5, 2),
                                   Then(std::vector<std::string>(ValleyCameraRows.begin(), ValleyCameraRows.end() - 1),
                                        {"    X = -8710.266     Y = 99558.789     Z = 3489.950"})}),
        testing::Values(false, true)),
    [](const testing::TestParamInfo<CameraReportTest::ParamType>& info) {
      // The suffix keeps the two runs of a case apart, as in LightRoundingSteps_Log and
      // LightRoundingSteps_Terminal; GoogleTest requires unique names within a suite.
      return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "_Terminal" : "_Log");
    });

}  // namespace
