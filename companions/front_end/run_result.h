#pragma once
// What a companion tool's run hands its front end to tell: the notes and
// warnings, the failure if any, and the report of a run that succeeded.
#include <string>
#include <vector>

#include "companions/front_end/messages.h"
#include "platform/problem.h"

enum class ReportStream { Output, Errors };

struct [[nodiscard]] CompanionRun {
  // "" as its reason when the run succeeded.
  Problem Failure;
  // Told first, on standard error, whether the run succeeded or not.
  std::vector<Message> Messages;
  // Told after a success, with its line ends; its maker made it printable.
  std::string Report;
  ReportStream Stream = ReportStream::Output;
};
