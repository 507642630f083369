#pragma once
// The console report of a run: its fixed texts, the banner and the counters.
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view ReadingLabel = "Reading DEM file : ";
inline constexpr std::string_view NameLabel = "  Name    : ";
inline constexpr std::string_view CommentLabel = "  Comment : ";
inline constexpr std::string_view LineLabel = "  Line : ";
inline constexpr std::string_view WritingLabel = "Writing 3DS file : ";
inline constexpr std::string_view SizeXLabel = "  Size X   :";
inline constexpr std::string_view SizeYLabel = "  Size Y   :";
inline constexpr std::string_view VerticesLabel = "  Vertices : ";
inline constexpr std::string_view FacesLabel = "  Faces    : ";
inline constexpr std::string_view CameraLabel = "  Camera :";
inline constexpr std::string_view PositionXLabel = "    Position X = ";
inline constexpr std::string_view PositionYLabel = "    Position Y = ";
inline constexpr std::string_view PositionZLabel = "    Position Z = ";
inline constexpr std::string_view TargetXLabel = "Target X = ";
inline constexpr std::string_view TargetYLabel = "Target Y = ";
inline constexpr std::string_view TargetZLabel = "Target Z = ";
inline constexpr std::string_view BankLabel = "    Bank       = ";
inline constexpr std::string_view FocalLabel = "    focal      = ";
inline constexpr std::string_view LightLabel = "  Light :";
inline constexpr std::string_view LightXLabel = "    X = ";
inline constexpr std::string_view LightYLabel = "     Y = ";
inline constexpr std::string_view LightZLabel = "     Z = ";

// The camera report moves to this column before each "Target" text.
inline constexpr int TargetColumn = 30;

// The three banner rows, code page 437 bytes, 56 characters each.
extern const std::string_view BannerTop;
extern const std::string_view BannerMiddle;
extern const std::string_view BannerBottom;

// Column 1 of the cursor's row, the label, the count; no line end.
void ProgressCounter(std::string_view label, unsigned count);

// The label and the text as one text of at most 255 characters, then a line
// end.
void WriteLabelledLine(std::string_view label, std::string_view text);

// The banner: an empty line and the three boxed rows.
void WriteBanner();

struct CameraRecord;
struct LightPosition;

// The size lines: 258 x spacing for X and Y, formed in extended precision.
void ReportSizeLines(int32_t columnCount, float spacingX, int32_t rowCount, float spacingY);
// The camera's lines, from the line end of the face counter to the focal line.
void ReportCamera(const CameraRecord& record);
// The light's heading and its position on one line.
void ReportLight(const LightPosition& position);
