/*
 * Checks that NameText turns a name's raw bytes into UTF-8 by way of code page 437, with control
 * codes shown as visible glyphs; one parameterised test runs each row of bytes and expected text.
 */
#include <gtest/gtest.h>

#include <string>

#include "companions/scene_read/name_text.h"

namespace {

struct NameCase {
  const char* Label;
  std::string Bytes;
  std::string Text;
};

class NameTextTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameTextTest, IsUtf8WithoutControlCodes) {
  const NameCase& c = GetParam();
  EXPECT_EQ(NameText(c.Bytes), c.Text) << c.Label;
}

// Byte 0xFF is the no-break space of code page 437; its expected text is spelt as the UTF-8 bytes
// C2 A0 because the character itself could not be told from a space.
INSTANTIATE_TEST_SUITE_P(Names, NameTextTest,
                         testing::Values(NameCase{"PrintableAsciiStays", "Camera01", "Camera01"},
                                         NameCase{"EmptyStaysEmpty", "", ""},
                                         NameCase{"Code437Letters", "Gel\x84nde", "Gelände"},
                                         NameCase{"LoneHighByteIsNotBrokenUtf8", "\xC3", "├"},
                                         NameCase{"EscapeBecomesAGlyph", "\x1B[31mred", "←[31mred"},
                                         NameCase{"BellAndBackspace", "\x07\x08", "•◘"},
                                         NameCase{"DeleteAndNoBreakSpace", "\x7F\xFF", "⌂\xC2\xA0"}),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.Label); });

}  // namespace
