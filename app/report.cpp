/*
 * Lays out what a run shows on the console, from the banner to the camera and light values. Real
 * numbers go through WriteFixed, and the functions here add the labels, columns and line ends
 * around them. Most functions finish their own line, but ProgressCounter leaves its line open so
 * that the next call can write over it; its caller must end that line before other output. No
 * state is kept here apart from the constant texts.
 */
#include "app/report.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "app/fixed.h"
#include "app/text.h"
#include "platform/console.h"
#include "scene/camera.h"

namespace {

constexpr int BannerWidth = 56;

constexpr std::string_view BannerTopBytes =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
// 0xE1 is the sharp s of the version text.
constexpr std::string_view BannerMiddleBytes = "\xB3 TERVOLK 1.0\xE1 : converts a DEM terrain to a 3DS scene \xB3";
constexpr std::string_view BannerBottomBytes =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";

// These stop the build when a row gains or loses a byte, which would put the right edge of the box
// out of line.
static_assert(BannerTopBytes.size() == BannerWidth);
static_assert(BannerMiddleBytes.size() == BannerWidth);
static_assert(BannerBottomBytes.size() == BannerWidth);

// Values of the camera and light reports: at least six characters, three
// decimals.
void WriteReportValue(float value) { WriteFixed(value, 6, 3); }

// One axis on one line, with the camera's position on the left and its target on the right. The
// move to a fixed column keeps the targets aligned whatever the length of the position: the
// 17-character label and "3870.000" fill columns 1 to 25, and the target still starts at 30.
void WriteCameraAxis(std::string_view positionLabel, float position, std::string_view targetLabel, float target) {
  ConsoleWrite(positionLabel);
  WriteReportValue(position);
  ConsoleMoveToColumn(TargetColumn);
  ConsoleWrite(targetLabel);
  WriteReportValue(target);
  ConsoleEndLine();
}

}  // namespace

// The header offers only these views; the bytes stay constexpr in this file so that their lengths
// can be checked at build time.
const std::string_view BannerTop = BannerTopBytes;
const std::string_view BannerMiddle = BannerMiddleBytes;
const std::string_view BannerBottom = BannerBottomBytes;

void ProgressCounter(std::string_view label, unsigned count) {
  // Called once a row: the text is formed on the stack, not on the heap.
  char text[32];
  // Ten bytes stay free for the digits of the largest 32-bit count, 4294967295, so to_chars has
  // room for any such count. A label longer than 22 characters is cut.
  const size_t length = std::min(label.size(), sizeof text - 10);
  std::memcpy(text, label.data(), length);
  char* end = std::to_chars(text + length, text + sizeof text, count).ptr;
  // The row is not blanked first, so a shorter text could leave old characters standing behind it.
  // Counts should therefore grow from call to call.
  ConsoleMoveToColumn(1);
  ConsoleWrite(std::string_view(text, static_cast<size_t>(end - text)));
}

void WriteLabelledLine(std::string_view label, std::string_view text) {
  // The limit applies to label and text together: the 12 characters of NameLabel leave 243 for the
  // name.
  std::string line;
  AppendText(line, label);
  AppendText(line, text);
  ConsoleWrite(line);
  ConsoleEndLine();
}

void WriteBanner() {
  ConsoleEndLine();
  for (std::string_view row : {BannerTop, BannerMiddle, BannerBottom}) {
    ConsoleWrite(row);
    ConsoleEndLine();
  }
}

// The labels end at the colon, and the width of six supplies the gap: 258 columns at a spacing of
// 30 are shown as "  7740".
void ReportSizeLines(int32_t columnCount, float spacingX, int32_t rowCount, float spacingY) {
  // The products stay in extended precision: 258 x a single is exact there.
  ConsoleWrite(SizeXLabel);
  WriteFixed(static_cast<long double>(columnCount) * spacingX, 6, 0);
  ConsoleEndLine();
  ConsoleWrite(SizeYLabel);
  WriteFixed(static_cast<long double>(rowCount) * spacingY, 6, 0);
  ConsoleEndLine();
}

void ReportCamera(const CameraRecord& record) {
  ConsoleEndLine();
  ConsoleWrite(CameraLabel);
  ConsoleEndLine();
  WriteCameraAxis(PositionXLabel, record.PositionX, TargetXLabel, record.TargetX);
  WriteCameraAxis(PositionYLabel, record.PositionY, TargetYLabel, record.TargetY);
  WriteCameraAxis(PositionZLabel, record.PositionZ, TargetZLabel, record.TargetZ);
  ConsoleWrite(BankLabel);
  WriteReportValue(record.Bank);
  ConsoleEndLine();
  ConsoleWrite(FocalLabel);
  WriteReportValue(record.Focal);
  ConsoleEndLine();
}

void ReportLight(const LightPosition& position) {
  ConsoleWrite(LightLabel);
  ConsoleEndLine();
  ConsoleWrite(LightXLabel);
  WriteReportValue(position.X);
  ConsoleWrite(LightYLabel);
  WriteReportValue(position.Y);
  ConsoleWrite(LightZLabel);
  WriteReportValue(position.Z);
  ConsoleEndLine();
}
