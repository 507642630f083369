#pragma once
#include <cstdint>
#include <string_view>

// UTF-8 text of a code page 437 character. Byte 0 is shown as a blank; the
// other control codes are shown as their graphic characters.
std::string_view Cp437ToUtf8(uint8_t byte);
