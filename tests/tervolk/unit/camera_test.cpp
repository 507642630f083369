/*
 * Computes camera records and light positions from header images built in memory and compares the
 * results with expected singles, mostly bit for bit. A test puts big-endian words into a zeroed
 * Header, hands its bytes to ComputeCamera or ComputeLight, checks that the outcome is not a
 * failure and then looks at the filled struct. Value tables drive the lens, coordinate and light
 * tests, while single tests cover extreme input, lens 0 and the byte order of the written records.
 * Camera tests that expect success must put a lens first, because a header left at zero asks for a
 * division by zero.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "scene/camera.h"

namespace {

// Header offsets of the fields the camera and the light read.
constexpr size_t PositionOffset = 0x0C0;
// The target starts right after the position's three 4-byte words: 0x0C0 + 12 = 0x0CC. In both
// groups X, Y and Z stand at +0, +4 and +8.
constexpr size_t TargetOffset = 0x0CC;
constexpr size_t BankOffset = 0x0D8;
constexpr size_t LensOffset = 0x0E4;
constexpr size_t AzimuthOffset = 0x130;
constexpr size_t ElevationOffset = 0x134;

// Starts all zero, so a field that a test does not put reads as 0. Each test builds a fresh one
// for each case, and nothing carries over from the case before.
struct Header {
  std::array<uint8_t, 1024> Bytes{};
  // Stores the most significant byte first. The offset is not checked, so it must be at most 1020
  // for the four bytes to fit.
  void Put(size_t offset, int32_t value) {
    // The unsigned copy keeps the two's complement bits of a negative value: -2000 becomes
    // FFFFF830 and is stored as FF FF F8 30.
    const auto word = static_cast<uint32_t>(value);
    Bytes[offset] = static_cast<uint8_t>(word >> 24);
    Bytes[offset + 1] = static_cast<uint8_t>(word >> 16);
    Bytes[offset + 2] = static_cast<uint8_t>(word >> 8);
    Bytes[offset + 3] = static_cast<uint8_t>(word);
  }
};

// Comparing bits is stricter than comparing floats: -0.0 and 0.0 are equal as floats but differ
// here, and a result one unit off in the last place fails.
uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

// Lets a table row give its expected single by its exact bits, with no decimal rounding in
// between.
float FloatOfBits(uint32_t bits) { return std::bit_cast<float>(bits); }

// Nine significant digits tell any two different singles apart, and the bits show how many units
// in the last place a wrong result is off.
std::string Show(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g (bits %08X)", static_cast<double>(value), Bits(value));
  return text;
}

// The light table depends on this exact single. It exceeds 180 / pi by about 6.7e-7, so 90 degrees
// comes out about 1.8e-8 radians short of a right angle, and 100000 times that cosine is the
// 0.0018335598 expected there.
TEST(DegreesPerRadian, IsTheSingleOfBits42652EE1) { EXPECT_EQ(Bits(DegreesPerRadian), 0x42652EE1u); }

// --- Field of view and focal ---------------------------------------------

struct LensCase {
  const char* Name;
  int32_t Lens;
  float FieldOfView;
  float Focal;
};

// googletest calls this to print a parameter; without it a failure would show the raw bytes of the
// struct.
void PrintTo(const LensCase& c, std::ostream* out) { *out << c.Name; }

class LensTable : public testing::TestWithParam<LensCase> {};

// Checks the lens twice, through FieldOfView alone and through ComputeCamera. If just the second
// part fails, the fault lies in the focal or in reading the header, not in the angle.
TEST_P(LensTable, GivesTheFieldOfViewAndFocal) {
  const LensCase& c = GetParam();
  float degrees = 0.0f;
  ASSERT_FALSE(Failed(FieldOfView(c.Lens, degrees))) << "lens " << c.Lens;
  EXPECT_EQ(Bits(degrees), Bits(c.FieldOfView))
      << "lens " << c.Lens << ": field of view " << Show(degrees) << ", expected " << Show(c.FieldOfView);

  Header header;
  header.Put(LensOffset, c.Lens);
  CameraRecord record{};
  ASSERT_FALSE(Failed(ComputeCamera(header.Bytes.data(), record))) << "lens " << c.Lens;
  EXPECT_EQ(Bits(record.Focal), Bits(c.Focal))
      << "lens " << c.Lens << ": focal " << Show(record.Focal) << ", expected " << Show(c.Focal);
}

// The rows fit a field of view of 2 * atan(16 / lens) in degrees and a focal of 2400 divided by
// that angle. Lens 16 gives 2 * 45 = 90 and 2400 / 90 = 26.666666; lens 50 gives 2 * atan(0.32) =
// 35.489346 and 67.62593. A negative lens is accepted and flips the sign of both results.
INSTANTIATE_TEST_SUITE_P(Cases, LensTable,
                         testing::Values(LensCase{"Lens50", 50, 35.489346f, 67.62593f},
                                         LensCase{"Lens16IsRightAngle", 16, 90.0f, 26.666666f},
                                         LensCase{"Lens1", 1, 172.84734f, 13.885085f},
                                         LensCase{"NegativeLens50", -50, -35.489346f, -67.62593f}),
                         [](const testing::TestParamInfo<LensCase>& info) { return std::string(info.param.Name); });

TEST(Camera, FocalOfLens50IsTheReportedValue) {
  Header header;
  header.Put(LensOffset, 50);
  CameraRecord record{};
  ASSERT_FALSE(Failed(ComputeCamera(header.Bytes.data(), record)));
  // Widening a single to long double is exact, so the literal has to be the full decimal value of
  // that single and not a rounded form of it.
  EXPECT_EQ(static_cast<long double>(record.Focal), 67.6259307861328125L);
}

// A huge lens makes the angle tiny and the focal large: by the relation in the lens table
// INT32_MAX gives about 2.8e9, still far inside the range of a single.
TEST(Camera, ExtremeLensesStayFinite) {
  for (int32_t lens : {INT32_MIN, INT32_MAX, -1}) {
    Header header;
    header.Put(LensOffset, lens);
    CameraRecord record{};
    ASSERT_FALSE(Failed(ComputeCamera(header.Bytes.data(), record))) << "lens " << lens;
    EXPECT_TRUE(std::isfinite(record.Focal)) << "lens " << lens << ": focal " << Show(record.Focal);
    // The focal must take the sign of the lens, for INT32_MIN as well as for -1.
    EXPECT_EQ(std::signbit(record.Focal), lens < 0) << "lens " << lens << ": focal " << Show(record.Focal);
  }
}

TEST(Camera, LensZeroIsDivisionByZeroAndFillsNothing) {
  // A value that no computation here would leave behind, so any write to the output on the error
  // path shows.
  float degrees = 12.5f;
  const StageOutcome outcome = FieldOfView(0, degrees);
  EXPECT_EQ(outcome.RunTimeError, DivisionByZeroError);
  EXPECT_EQ(outcome.Place, PlaceCameraArithmetic);
  EXPECT_EQ(Bits(degrees), Bits(12.5f)) << "the field of view was changed to " << Show(degrees);

  Header header;
  // Fields other than the lens get usable values, so a record filled in part before the lens is
  // rejected would differ from the copy.
  header.Put(PositionOffset, 3870);
  header.Put(TargetOffset + 4, 3870);
  header.Put(BankOffset, 7);
  header.Put(LensOffset, 0);
  // Eight different nonzero values: clearing the record would be noticed just like filling it.
  CameraRecord record{1, 2, 3, 4, 5, 6, 7, 8};
  const CameraRecord before = record;
  const StageOutcome camera = ComputeCamera(header.Bytes.data(), record);
  EXPECT_EQ(camera.RunTimeError, DivisionByZeroError);
  EXPECT_EQ(camera.Place, PlaceCameraArithmetic);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << "the record was changed";
}

// --- Camera coordinates --------------------------------------------------

struct CoordinateCase {
  const char* Name;
  int32_t Value;
  float Single;
};

void PrintTo(const CoordinateCase& c, std::ostream* out) { *out << c.Name; }

class CoordinateTable : public testing::TestWithParam<CoordinateCase> {};

// Puts the value in one field at a time with the rest at zero, so reading from a wrong offset
// gives 0 for the nonzero cases. It does not look at the other fields of the record;
// EachHeaderFieldGoesToItsOwnPlace catches mixed-up fields.
TEST_P(CoordinateTable, EveryFieldRoundsToNearestEven) {
  const CoordinateCase& c = GetParam();
  struct FieldCase {
    const char* Name;
    size_t Offset;
    // A pointer to member, so that one loop can read a different field of the record for each row.
    float CameraRecord::*Field;
  };
  const FieldCase fields[] = {
      {"position x", PositionOffset, &CameraRecord::PositionX},
      {"position y", PositionOffset + 4, &CameraRecord::PositionY},
      {"position z", PositionOffset + 8, &CameraRecord::PositionZ},
      {"target x", TargetOffset, &CameraRecord::TargetX},
      {"target y", TargetOffset + 4, &CameraRecord::TargetY},
      {"target z", TargetOffset + 8, &CameraRecord::TargetZ},
      {"bank", BankOffset, &CameraRecord::Bank},
  };
  for (const FieldCase& field : fields) {
    Header header;
    // Needed for success, although the focal is not checked here.
    header.Put(LensOffset, 50);
    header.Put(field.Offset, c.Value);
    CameraRecord record{};
    ASSERT_FALSE(Failed(ComputeCamera(header.Bytes.data(), record)));
    EXPECT_EQ(Bits(record.*field.Field), Bits(c.Single))
        << field.Name << " from " << c.Value << ": " << Show(record.*field.Field) << ", expected " << Show(c.Single);
  }
}

// From 2^24 = 16777216 on, singles are 2 apart, so odd integers lie halfway between two of them
// and go to the one with the even mantissa: 16777217 down to 16777216, 16777219 up to 16777220.
// INT32_MAX has no single of its own and rounds up to 2^31, while INT32_MIN is exact.
INSTANTIATE_TEST_SUITE_P(Cases, CoordinateTable,
                         testing::Values(CoordinateCase{"Zero", 0, 0.0f}, CoordinateCase{"Negative", -2000, -2000.0f},
                                         CoordinateCase{"TieGoesDownToEven", 16777217, 16777216.0f},
                                         CoordinateCase{"TieGoesUpToEven", 16777219, 16777220.0f},
                                         CoordinateCase{"NegativeTie", -16777217, -16777216.0f},
                                         CoordinateCase{"Largest", INT32_MAX, 2147483648.0f},
                                         CoordinateCase{"Smallest", INT32_MIN, -2147483648.0f}),
                         [](const testing::TestParamInfo<CoordinateCase>& info) {
                           return std::string(info.param.Name);
                         });

// Gives the seven integer fields different values, so two swapped fields cannot cancel out. Lens
// 16 supplies the eighth value, the focal.
TEST(Camera, EachHeaderFieldGoesToItsOwnPlace) {
  Header header;
  const int32_t values[] = {11, 12, 13, 21, 22, 23, 31};
  const size_t offsets[] = {PositionOffset,   PositionOffset + 4, PositionOffset + 8, TargetOffset,
                            TargetOffset + 4, TargetOffset + 8,   BankOffset};
  for (size_t k = 0; k < 7; ++k) header.Put(offsets[k], values[k]);
  header.Put(LensOffset, 16);
  CameraRecord record{};
  ASSERT_FALSE(Failed(ComputeCamera(header.Bytes.data(), record)));
  const float got[] = {record.PositionX, record.PositionY, record.PositionZ, record.TargetX,
                       record.TargetY,   record.TargetZ,   record.Bank,      record.Focal};
  const float expected[] = {11.0f, 12.0f, 13.0f, 21.0f, 22.0f, 23.0f, 31.0f, 26.666666f};
  for (size_t k = 0; k < 8; ++k) EXPECT_EQ(Bits(got[k]), Bits(expected[k])) << "field " << k << ": " << Show(got[k]);
}

// Uses the same camera numbers as the bundled sample's header and follows them through to the
// written bytes.
TEST(Camera, ValleyExample) {
  Header header;
  header.Put(PositionOffset, 3870);
  header.Put(PositionOffset + 4, -2000);
  header.Put(PositionOffset + 8, 3000);
  header.Put(TargetOffset, 3870);
  header.Put(TargetOffset + 4, 3870);
  header.Put(TargetOffset + 8, 0);
  header.Put(BankOffset, 0);
  header.Put(LensOffset, 50);
  CameraRecord record{};
  ASSERT_FALSE(Failed(ComputeCamera(header.Bytes.data(), record)));
  uint8_t bytes[32];
  // Writes eight singles, 32 bytes, in the order position, target, bank, focal. The header is
  // big-endian but this record is little-endian: 3870.0 has the bits 4571E000 and is stored as 00
  // E0 71 45.
  PutCameraRecord(bytes, record);
  const uint8_t expected[32] = {
      0x00, 0xE0, 0x71, 0x45,  // 3870.0
      0x00, 0x00, 0xFA, 0xC4,  // -2000.0
      0x00, 0x80, 0x3B, 0x45,  // 3000.0
      0x00, 0xE0, 0x71, 0x45,  // 3870.0
      0x00, 0xE0, 0x71, 0x45,  // 3870.0
      0x00, 0x00, 0x00, 0x00,  // 0.0
      0x00, 0x00, 0x00, 0x00,  // 0.0
      0x7A, 0x40, 0x87, 0x42,  // 67.62593
  };
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

// --- Light -----------------------------------------------------------------

struct LightCase {
  const char* Name;
  int32_t Azimuth;
  int32_t Elevation;
  float X, Y, Z;
};

void PrintTo(const LightCase& c, std::ostream* out) { *out << c.Name; }

class LightTable : public testing::TestWithParam<LightCase> {};

// The lens in this header stays 0, which must not matter: ComputeLight has to succeed where
// ComputeCamera would report a division by zero.
TEST_P(LightTable, GivesThePositionBitForBit) {
  const LightCase& c = GetParam();
  Header header;
  header.Put(AzimuthOffset, c.Azimuth);
  header.Put(ElevationOffset, c.Elevation);
  LightPosition position{};
  ASSERT_FALSE(Failed(ComputeLight(header.Bytes.data(), position)));
  const std::string input = "azimuth " + std::to_string(c.Azimuth) + " elevation " + std::to_string(c.Elevation);
  EXPECT_EQ(Bits(position.X), Bits(c.X)) << input << ": x " << Show(position.X) << ", expected " << Show(c.X);
  EXPECT_EQ(Bits(position.Y), Bits(c.Y)) << input << ": y " << Show(position.Y) << ", expected " << Show(c.Y);
  EXPECT_EQ(Bits(position.Z), Bits(c.Z)) << input << ": z " << Show(position.Z) << ", expected " << Show(c.Z);
}

// The rows fit radius = 100000 * cos(elevation), x = -radius * sin(azimuth), y = radius *
// cos(azimuth) and z = 100000 * sin(elevation). For 45 and 30 the radius is about 86602.54, which
// gives -61237.24, 61237.24 and 50000. At elevation 135 the radius is negative, so x becomes +0
// and y changes sign. A full turn of 360 falls just short of 2 pi, which leaves a small positive
// x.
INSTANTIATE_TEST_SUITE_P(Cases, LightTable,
                         testing::Values(
                             // The negated radius times sin(+0) is a negative zero.
                             LightCase{"StraightAlongY", 0, 0, -0.0f, 100000.0f, 0.0f},
                             // 57.29578 is a little above 180 / pi, so cos(90 degrees) is not 0.
                             LightCase{"Overhead", 0, 90, -0.0f, 0.0018335598f, 100000.0f},
                             LightCase{"AzimuthRightAngle", 90, 0, -100000.0f, 0.0018335598f, 0.0f},
                             // With azimuth 0, y is the horizontal radius itself.
                             LightCase{"RadiusAt45", 0, 45, -0.0f, 70710.68f, 70710.68f},
                             LightCase{"Diagonal", 45, 45, -50000.0f, 50000.0f, 70710.68f},
                             LightCase{"PastOverhead", 0, 135, 0.0f, -70710.68f, 70710.68f},
                             LightCase{"FullTurn", 360, 0, 0.0073342393f, 100000.0f, 0.0f},
                             LightCase{"Valley", 45, 30, -61237.2421875f, 61237.2421875f, 50000.0f},
                             // The bits below come from the formula worked at 300 bits, each
                             // rounding step applied on its own. At these angles a radius kept in
                             // extended precision moves x and y by one unit in the last place,
                             // angles rounded to singles move them by one or two, and products of
                             // singles in place of extended ones move y and z by one.
                             LightCase{"RadiusIsASingleFirst", 8, 1, FloatOfBits(0xC6596CC2), FloatOfBits(0x47C161DC),
                                       FloatOfBits(0x44DA27B3)},
                             LightCase{"BothRoundings", 15, 1, FloatOfBits(0xC6CA2BEC), FloatOfBits(0x47BCA0EF),
                                       FloatOfBits(0x44DA27B3)},
                             LightCase{"AnglesStayExtended", 71, 1, FloatOfBits(0xC7B8A4BA), FloatOfBits(0x46FE4FB7),
                                       FloatOfBits(0x44DA27B3)},
                             LightCase{"ProductsStayExtended", 45, 2, FloatOfBits(0xC78A05CD), FloatOfBits(0x478A05CE),
                                       FloatOfBits(0x455A1F32)}),
                         [](const testing::TestParamInfo<LightCase>& info) { return std::string(info.param.Name); });

// Takes the angles to both ends of the integer range, where they amount to millions of turns. The
// results must still be finite, and z, a sine times 100000, must stay within that bound.
TEST(Light, ExtremeAnglesStayFinite) {
  for (int32_t angle : {INT32_MIN, INT32_MAX}) {
    Header header;
    header.Put(AzimuthOffset, angle);
    header.Put(ElevationOffset, angle);
    LightPosition position{};
    ASSERT_FALSE(Failed(ComputeLight(header.Bytes.data(), position))) << "angle " << angle;
    EXPECT_TRUE(std::isfinite(position.X) && std::isfinite(position.Y) && std::isfinite(position.Z))
        << "angle " << angle;
    EXPECT_LE(std::fabs(position.Z), 100000.0f) << "angle " << angle;
  }
}

// The sign of a negative zero must survive: -0.0 ends in the byte 80. 100000.0 has the bits
// 47C35000 and is stored as 00 50 C3 47.
TEST(Light, PositionBytesAreLittleEndian) {
  uint8_t bytes[12];
  PutLightPosition(bytes, LightPosition{-0.0f, 100000.0f, 0.0018335598f});
  const uint8_t expected[12] = {0x00, 0x00, 0x00, 0x80, 0x00, 0x50, 0xC3, 0x47, 0x0F, 0x54, 0xF0, 0x3A};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

}  // namespace
