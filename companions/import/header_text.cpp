#include "companions/import/header_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

bool PrintableByte(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 32 && code <= 126;
}

// Every other byte as '?'.
void ReplaceUnprintable(std::string& text) {
  for (char& c : text) {
    if (!PrintableByte(c)) c = '?';
  }
}

}  // namespace

bool PrintableAscii(const std::string& text) {
  for (char c : text) {
    if (!PrintableByte(c)) return false;
  }
  return true;
}

std::string NameFromPath(const std::string& path) {
  std::string stem = path;
  const size_t slash = stem.find_last_of('/');
  if (slash != std::string::npos) stem.erase(0, slash + 1);
  const size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  ReplaceUnprintable(stem);
  return stem.substr(0, LongestName);
}

std::string ShortNumber(double value) {
  // The fewest digits that read back as the same double: plain decimals for
  // everyday sizes, an exponent only for the very small or large.
  char text[64];
  const double size = std::fabs(value);
  if (size == 0.0 || (size >= 1e-4 && size < 1e15)) {
    for (int decimals = 0; decimals <= 20; ++decimals) {
      (void)std::snprintf(text, sizeof text, "%.*f", decimals, value);
      if (std::strtod(text, nullptr) == value) return text;
    }
  }
  for (int digits = 1; digits <= 17; ++digits) {
    (void)std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string BriefNumber(double value, bool decimals) {
  const double size = std::fabs(value);
  char text[32];
  if (size != 0.0 && (size < 0.01 || size >= 1e15 || !std::isfinite(value))) {
    (void)std::snprintf(text, sizeof text, "%.4g", value);
    return text;
  }
  if (decimals) {
    (void)std::snprintf(text, sizeof text, "%.2f", value);
    return text;
  }
  return ShortNumber(std::round(value * 100.0) / 100.0);
}

std::string DefaultComment(const std::string& format, double metresPerUnit, double exaggeration) {
  std::string comment = format + ", 1 unit = " + ShortNumber(metresPerUnit) + " m";
  if (exaggeration != 1.0) comment += ", heights x" + ShortNumber(exaggeration);
  ReplaceUnprintable(comment);
  return comment.substr(0, LongestComment);
}
