/*
 * Builds the lines the tools print. MessageLine puts the program, subject, kind and reason
 * together, and ProblemLine goes through it with the kind set to Failure. Subject and reason pass
 * through PrintableText, which walks the bytes one UTF-8 sequence at a time and escapes what
 * SequenceLength rejects or IsControl picks out.
 */
#include "companions/front_end/messages.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0 when the
// byte there starts none (RFC 3629: no overlong forms, no surrogates, nothing
// past U+10FFFF). code is its code point.
size_t SequenceLength(std::string_view text, size_t at, uint32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint32_t lowest = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    lowest = 0x10000;
  } else {
    return 0;
  }
  // The caller keeps at below text.size(), so the subtraction cannot wrap; a sequence cut off by
  // the end of the text counts as broken.
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // The lead byte alone does not rule out every bad form: E0 80 80 decodes to 0, below 0x800, and
  // F4 90 80 80 to 0x110000.
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsControl(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

void AppendEscaped(std::string& text, uint8_t byte) {
  constexpr char Digits[] = "0123456789abcdef";
  text += "\\x";
  text += Digits[byte >> 4];
  text += Digits[byte & 0x0F];
}

}  // namespace

std::string PrintableText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  size_t at = 0;
  while (at < bytes.size()) {
    uint32_t code = 0;
    const size_t length = SequenceLength(bytes, at, code);
    if (length == 0 || IsControl(code)) {
      // A control character's bytes one by one, as a broken byte is shown.
      const size_t shown = length == 0 ? 1 : length;
      for (size_t i = 0; i < shown; ++i) AppendEscaped(text, static_cast<uint8_t>(bytes[at + i]));
      // A broken lead byte is passed alone, so the text after it is still read: E2 41 gives \xe2
      // and then A.
      at += shown;
      continue;
    }
    text.append(bytes.substr(at, length));
    at += length;
  }
  return text;
}

std::string MessageLine(std::string_view program, const Message& message) {
  std::string line(program);
  line += ": ";
  if (!message.Subject.empty()) line += PrintableText(message.Subject) + ": ";
  if (message.Kind == MessageKind::Warning) line += "warning: ";
  if (message.Kind == MessageKind::Note) line += "note: ";
  line += PrintableText(message.Reason);
  // Added after the escaping, so it is the one line end that stays: a newline inside the reason
  // becomes \x0a.
  line += '\n';
  return line;
}

std::string ProblemLine(std::string_view program, const Problem& problem) {
  return MessageLine(program, Message{MessageKind::Failure, problem.Subject, problem.Reason});
}
