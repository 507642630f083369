#pragma once
// The DEM's name and comment texts. The converter shows them on a console
// that acts on control bytes, so only printable ASCII (32 to 126) goes in.
#include <string>

#include "dem/dem_writer.h"

inline constexpr size_t LongestName = DemLongestName;
inline constexpr size_t LongestComment = DemLongestComment;

bool PrintableAscii(const std::string& text);

// The source file's stem (its name without folders and last extension),
// every byte outside 32 to 126 replaced by '?', cut to LongestName.
std::string NameFromPath(const std::string& path);

// "GTiff, 1 unit = 2.5 m", with ", heights x2" when exaggerated; cut to
// LongestComment.
std::string DefaultComment(const std::string& format, double metresPerUnit, double exaggeration);

// A number as short as it reads: 2.5, 0.025, 1e-06.
std::string ShortNumber(double value);

// A measure for a message, to two decimals ("116.35", "1233.00" with
// decimals true) and in four digits with an exponent when that would show
// nothing or too much ("1.562e+300", "3.478e-294").
std::string BriefNumber(double value, bool decimals = false);
