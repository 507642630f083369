#pragma once
// The message form of the companion tools: "PROGRAM: FILE: reason", with
// "warning: " or "note: " before the reason of a warning or a note, every
// byte of it made printable so that no name reaches a terminal as a control
// code.
#include <string>
#include <string_view>
#include <vector>

#include "platform/problem.h"

enum class MessageKind { Failure, Warning, Note };

struct Message {
  MessageKind Kind = MessageKind::Note;
  // The file as the user named it, an option, or "" for none.
  std::string Subject;
  std::string Reason;
};

// Text as it may reach a terminal: well-formed UTF-8 stays as it is; a
// control character (codes 0 to 31, 127 and 128 to 159) and every byte that
// is not part of well-formed UTF-8 is shown as \xHH, so a file's name shows
// what it holds and moves no cursor.
std::string PrintableText(std::string_view bytes);

// The line a message makes, with its line end.
std::string MessageLine(std::string_view program, const Message& message);

// The line a problem makes: a failure's message.
std::string ProblemLine(std::string_view program, const Problem& problem);
