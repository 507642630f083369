// The message form of the companion tools and the printable form of the
// names in it.
#include "companions/front_end/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
  const char* Label;
  std::string Bytes;
  std::string Shown;
};

class PrintableTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(PrintableTextTest, ShowsWhatTheNameHoldsAndNoControlCode) {
  const TextCase& c = GetParam();
  EXPECT_EQ(PrintableText(c.Bytes), c.Shown) << c.Label;
}

INSTANTIATE_TEST_SUITE_P(Names, PrintableTextTest,
                         testing::Values(TextCase{"PlainStays", "VALLEY.3DS", "VALLEY.3DS"},
                                         TextCase{"EmptyStaysEmpty", "", ""}, TextCase{"BlankAndTildeStay", " ~", " ~"},
                                         TextCase{"Utf8Stays", "Gel\xC3\xA4nde/\xE2\x86\x90\xF0\x9F\x97\xBB.tif",
                                                  "Gel\xC3\xA4nde/\xE2\x86\x90\xF0\x9F\x97\xBB.tif"},
                                         TextCase{"EscapeSequence", "\x1B[31mred", "\\x1b[31mred"},
                                         TextCase{"TabAndLineEnd", "a\tb\nc\r", "a\\x09b\\x0ac\\x0d"},
                                         TextCase{"FirstAndLastControl", std::string("\x00\x1F", 2), "\\x00\\x1f"},
                                         TextCase{"Delete", "\x7F", "\\x7f"},
                                         // U+009B is a terminal's one-byte CSI; U+00A0 is printable.
                                         TextCase{"C1ControlAsUtf8", "\xC2\x9B\xC2\x80\xC2\x9F\xC2\xA0",
                                                  "\\xc2\\x9b\\xc2\\x80\\xc2\\x9f\xC2\xA0"},
                                         TextCase{"LoneHighByte",
                                                  "\x9B"
                                                  "2J",
                                                  "\\x9b2J"},
                                         TextCase{"CutSequence", "\xE2\x86", "\\xe2\\x86"},
                                         TextCase{"Overlong", "\xC0\xAF\xE0\x80\xAF", "\\xc0\\xaf\\xe0\\x80\\xaf"},
                                         TextCase{"Surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
                                         TextCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
                                         TextCase{"LastCodePointStays", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
                                         TextCase{"BadContinuation", "\xC3(", "\\xc3("},
                                         TextCase{"LeadAfterLead", "\xC3\xC3\xA4", "\\xc3\xC3\xA4"}),
                         [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.Label); });

TEST(MessageLine, HasTheOneFormForEveryKind) {
  EXPECT_EQ(MessageLine("tervolk-export", {MessageKind::Failure, "OUT.glb", "cannot write: Is a directory"}),
            "tervolk-export: OUT.glb: cannot write: Is a directory\n");
  EXPECT_EQ(MessageLine("tervolk-preview", {MessageKind::Warning, "V.3DS", "odd"}),
            "tervolk-preview: V.3DS: warning: odd\n");
  EXPECT_EQ(MessageLine("tervolk-preview", {MessageKind::Note, "V.3DS", "camera \"A\" looks nowhere"}),
            "tervolk-preview: V.3DS: note: camera \"A\" looks nowhere\n");
  EXPECT_EQ(MessageLine("tervolk-import", {MessageKind::Failure, "", "not enough memory"}),
            "tervolk-import: not enough memory\n");
  EXPECT_EQ(MessageLine("tervolk-import", {MessageKind::Note, "", "no file"}), "tervolk-import: note: no file\n");
  EXPECT_EQ(ProblemLine("tervolk-import", Problem{"--band", "counts from 1"}),
            "tervolk-import: --band: counts from 1\n");
}

TEST(MessageLine, MakesTheNameAndTheReasonPrintable) {
  EXPECT_EQ(ProblemLine("tervolk-preview", Problem{"a\nb.3DS", "has no camera named \"\x1B]0;x\x07\""}),
            "tervolk-preview: a\\x0ab.3DS: has no camera named \"\\x1b]0;x\\x07\"\n");
}

}  // namespace
