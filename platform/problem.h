#pragma once
// The one failure shape of the companion tools' procedures and of the DEM
// writer, as outcome.h is the converter's: what went wrong, in a phrase a
// user can act on, and what it concerns. Only the tools' front end prints it.
#include <cstdint>
#include <string>
#include <vector>

struct [[nodiscard]] Problem {
  // The file as the user named it, an option ("--size"), or "" when the
  // reason stands alone.
  std::string Subject;
  // The phrase that follows the subject; "" when nothing went wrong.
  std::string Reason;
};

[[nodiscard]] inline bool Failed(const Problem& problem) { return !problem.Reason.empty(); }

// Bytes a procedure made, or the problem that kept it from making them (and
// then no bytes at all).
struct [[nodiscard]] MadeBytes {
  std::vector<uint8_t> Bytes;
  Problem Failure;
};
