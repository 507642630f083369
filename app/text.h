#pragma once
#include <string>
#include <string_view>

// Texts of the system hold at most 255 8-bit characters.
inline constexpr size_t TextLimit = 255;

// Appends as much of more as fits within the limit.
void AppendText(std::string& text, std::string_view more);
