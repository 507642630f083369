/*
 * Decodes a DEM held in memory in two stages for each row: the packed tokens become a plain byte
 * string, and that string becomes heights. The header comes first, since its data offset says
 * where row 0 starts, and each row's length leads to the next row. The first problem sets Failure
 * and returns at once, so Heights may then hold fewer rows than the grid has.
 */
#include "tests/companions/import/dem_reading.h"

#include "tests/support/file_bytes.h"
#include "tests/support/file_format.h"

namespace {

int32_t Long(const std::string& b, size_t at) { return static_cast<int32_t>(BigU32(b, at)); }

float Single(const std::string& b, size_t at) { return BigSingle(b, at); }

std::string Text(const std::string& b, size_t at, size_t end) {
  std::string text;
  for (size_t i = at; i < end && b[i] != '\0'; ++i) text += b[i];
  return text;
}

}  // namespace

ReadDem ReadDemBytes(const std::string& b) {
  ReadDem dem;
  if (b.size() < DemHeaderBytes) {
    dem.Failure = "shorter than a header: " + std::to_string(b.size()) + " bytes";
    return dem;
  }
  dem.Name = Text(b, NameField, ColumnCountField);
  dem.Comment = Text(b, CommentField, ColumnCountField);
  dem.Columns = Long(b, ColumnCountField);
  dem.Rows = Long(b, RowCountField);
  dem.DataOffset = BigU32(b, DataOffsetField);
  dem.SpacingX = Single(b, SpacingXField);
  dem.SpacingY = Single(b, SpacingYField);
  for (size_t i = 0; i < 3; ++i) {
    dem.CameraPosition[i] = Long(b, CameraPositionField + 4 * i);
    dem.CameraTarget[i] = Long(b, CameraTargetField + 4 * i);
  }
  dem.Bank = Long(b, CameraBankField);
  dem.Lens = Long(b, LensField);
  dem.LightAzimuth = Long(b, LightField);
  dem.LightElevation = Long(b, LightField + 4);

  size_t at = dem.DataOffset == 0 ? DefaultRowsOffset : dem.DataOffset;
  for (int row = 0; row < GridSide; ++row) {
    if (at + 2 > b.size()) {
      dem.Failure = "the file ends before row " + std::to_string(row);
      return dem;
    }
    // The length counts the packed bytes after itself, high byte first: 0x01 0x04 is 260.
    const size_t length = size_t{static_cast<uint8_t>(b[at])} << 8 | static_cast<uint8_t>(b[at + 1]);
    at += 2;
    const size_t end = at + length;
    if (end > b.size()) {
      dem.Failure = "row " + std::to_string(row) + " runs past the end";
      return dem;
    }
    std::string unpacked;
    while (at < end) {
      // A token of 3 copies the next 4 bytes as they stand; -3 repeats the next byte 4 times, and
      // 0 gives it once.
      const auto count = static_cast<int8_t>(b[at++]);
      if (count >= 1) {
        unpacked += b.substr(at, static_cast<size_t>(count) + 1);
        at += static_cast<size_t>(count) + 1;
      } else {
        unpacked += std::string(static_cast<size_t>(1 - count), b[at++]);
      }
    }
    if (at != end) {
      dem.Failure = "row " + std::to_string(row) + "'s tokens pass its length";
      return dem;
    }
    std::vector<int16_t> heights;
    size_t k = 2;
    // Reading past the end gives 0, so the loop below can finish and leave the shortage for the
    // check on k.
    auto byte = [&](size_t i) -> uint8_t { return i < unpacked.size() ? static_cast<uint8_t>(unpacked[i]) : 0; };
    heights.push_back(static_cast<int16_t>(byte(0) << 8 | byte(1)));
    for (int column = 1; column < GridSide; ++column) {
      // 0x80 marks a full height rather than a difference of -128: after 500, 0xFE gives 498,
      // while 0x80 0x02 0x58 gives 600.
      if (byte(k) == 0x80) {
        heights.push_back(static_cast<int16_t>(byte(k + 1) << 8 | byte(k + 2)));
        k += 3;
      } else {
        heights.push_back(static_cast<int16_t>(heights.back() + static_cast<int8_t>(byte(k))));
        k += 1;
      }
    }
    if (k > unpacked.size()) {
      dem.Failure = "row " + std::to_string(row) + " unpacks to fewer bytes than its columns need";
      return dem;
    }
    dem.Heights.push_back(heights);
  }
  return dem;
}
