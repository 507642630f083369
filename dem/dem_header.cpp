/*
 * Loads the DEM header into one shared buffer and corrects its spacings there. The steps run in
 * order: OpenDemFile, ReadHeaderBlock, SettleSpacings, each relying on what the one before left.
 * The first failure ends a step and is returned.
 */
#include "dem/dem_header.h"

#include <cmath>

#include "platform/file.h"
#include "platform/float_environment.h"

uint8_t DemHeader[DemHeaderSize];
std::string DemName;
std::string DemComment;

ErrorCode CheckGridSize(const uint8_t* header) {
  if (SwapLong(header + DemColumnCountOffset) != DemGridSize) return GridSizeError;
  if (SwapLong(header + DemRowCountOffset) != DemGridSize) return GridSizeError;
  return 0;
}

StageOutcome SettleSpacing(uint8_t* header, size_t offset, FailPlace place) {
  const float spacing = SwapSingle(header + offset);
  // The magnitude compare with a NaN is an invalid operation.
  if (IsNan(spacing)) return RunTimeFailure(InvalidOperationError, place);
  // The sign is lost and the limit itself passes: -250.0 becomes +30.0, while 200.0 and -30.0
  // stay.
  if (std::fabs(spacing) > SpacingLimit) StoreSingle(header + offset, DefaultSpacing);
  return StageOk;
}

StageOutcome OpenDemFile(const std::string& path) {
  if (OpenInputFile(path) != 0) return InputError(OpenInputError);
  return StageOk;
}

StageOutcome ReadHeaderBlock() {
  if (int number = ReadBlock(DemHeader, DemHeaderSize); number != 0) return RunTimeFailure(number, PlaceHeaderRead);

  // Must precede the text copies: 258 is stored as 00 00 01 02, so its first byte ends an overlong
  // comment.
  if (ErrorCode code = CheckGridSize(DemHeader); code != 0) return InputError(code);

  // Unsigned, so a set top bit gives a large offset, not a negative one. The default stays local;
  // DemHeader keeps its 0.
  auto dataOffset = static_cast<uint32_t>(SwapLong(DemHeader + DemDataOffsetOffset));
  if (dataOffset == 0) dataOffset = DefaultDataOffset;
  if (int number = SetFilePosition(dataOffset); number != 0) return RunTimeFailure(number, PlaceDataSeek);

  DemName = TakeHeaderText(DemHeader, DemNameOffset);
  DemComment = TakeHeaderText(DemHeader, DemCommentOffset);
  return StageOk;
}

StageOutcome SettleSpacings() {
  if (StageOutcome outcome = SettleSpacing(DemHeader, DemSpacingXOffset, PlaceSpacingX); Failed(outcome))
    return outcome;
  return SettleSpacing(DemHeader, DemSpacingYOffset, PlaceSpacingY);
}
