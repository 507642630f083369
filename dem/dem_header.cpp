/*
 * Reads the DEM header into DemHeader, keeps it there in the file's byte order and converts
 * numbers at each use. The steps go in order: OpenDemFile, ReadHeaderBlock, which leaves the input
 * positioned at the rows, then SettleSpacings. The last one rewrites the spacing bytes in place,
 * so whoever reads them with SwapSingle afterwards gets the settled values.
 */
#include "dem/dem_header.h"

#include <bit>
#include <cmath>

#include "platform/file.h"
#include "platform/float_environment.h"

uint8_t DemHeader[DemHeaderSize];
std::string DemName;
std::string DemComment;

namespace {

uint32_t BigEndianWord(const uint8_t* bytes) {
  // Widened before the shift, since a byte promotes to a signed int. 00 00 01 02 gives 258, the
  // grid size.
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

void StoreBigEndianWord(uint8_t* bytes, uint32_t word) {
  bytes[0] = static_cast<uint8_t>(word >> 24);
  bytes[1] = static_cast<uint8_t>(word >> 16);
  bytes[2] = static_cast<uint8_t>(word >> 8);
  bytes[3] = static_cast<uint8_t>(word);
}

}  // namespace

int32_t SwapLong(const uint8_t* bytes) { return static_cast<int32_t>(BigEndianWord(bytes)); }

// The bits are reinterpreted, not converted by value: 41 F0 00 00 is 30.0.
float SwapSingle(const uint8_t* bytes) { return std::bit_cast<float>(BigEndianWord(bytes)); }

void StoreSingle(uint8_t* bytes, float value) { StoreBigEndianWord(bytes, std::bit_cast<uint32_t>(value)); }

void StoreLong(uint8_t* bytes, int32_t value) { StoreBigEndianWord(bytes, static_cast<uint32_t>(value)); }

std::string TakeHeaderText(const uint8_t* header, size_t start) {
  // Taken untested: a zero byte here becomes the first character and the copy goes on after it, so
  // the text is never empty.
  std::string text(1, static_cast<char>(header[start]));
  // A checked header has a zero at the column count (0x088); the end of the
  // block only bounds a header that was never checked.
  for (size_t at = start + 1; at < DemHeaderSize && header[at] != 0; ++at)
    text.push_back(static_cast<char>(header[at]));
  return text;
}

ErrorCode CheckGridSize(const uint8_t* header) {
  if (SwapLong(header + DemColumnCountOffset) != DemGridSize) return GridSizeError;
  if (SwapLong(header + DemRowCountOffset) != DemGridSize) return GridSizeError;
  return 0;
}

StageOutcome SettleSpacing(uint8_t* header, size_t offset, FailPlace place) {
  const float spacing = SwapSingle(header + offset);
  // The magnitude compare with a NaN is an invalid operation.
  if (IsNan(spacing)) return RunTimeFailure(InvalidOperationError, place);
  // The sign is lost: -250 becomes +30. An infinity is replaced too, while 0 and exactly 200 or
  // -200 stay.
  if (std::fabs(spacing) > SpacingLimit) StoreSingle(header + offset, DefaultSpacing);
  return StageOk;
}

StageOutcome OpenDemFile(const std::string& path) {
  if (OpenInputFile(path) != 0) return InputError(OpenInputError);
  return StageOk;
}

StageOutcome ReadHeaderBlock() {
  if (int number = ReadBlock(DemHeader, DemHeaderSize); number != 0) return RunTimeFailure(number, PlaceHeaderRead);

  // Must precede the texts, whose copy relies on the zero byte in the column count. On failure
  // DemHeader already holds the refused block.
  if (ErrorCode code = CheckGridSize(DemHeader); code != 0) return InputError(code);

  // Read as unsigned, so an offset with its top bit set does not turn negative.
  uint32_t dataOffset = BigEndianWord(DemHeader + DemDataOffsetOffset);
  if (dataOffset == 0) dataOffset = DefaultDataOffset;
  if (int number = SetFilePosition(dataOffset); number != 0) return RunTimeFailure(number, PlaceDataSeek);

  // Set only once the size check and the seek have succeeded; after an earlier failure both texts
  // keep their former values.
  DemName = TakeHeaderText(DemHeader, DemNameOffset);
  DemComment = TakeHeaderText(DemHeader, DemCommentOffset);
  return StageOk;
}

StageOutcome SettleSpacings() {
  if (StageOutcome outcome = SettleSpacing(DemHeader, DemSpacingXOffset, PlaceSpacingX); Failed(outcome))
    return outcome;
  return SettleSpacing(DemHeader, DemSpacingYOffset, PlaceSpacingY);
}
