/*
 * Collects what a run has read and later checks an output name against that list, so inputs must
 * be noted before the check.
 */
#include "platform/run_inputs.h"

#include <sys/stat.h>

void NoteInput(RunInputs& inputs, const std::string& path, const std::string& role) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return;
  inputs.push_back(RunInput{status.st_dev, status.st_ino, path, role});
}

Problem OutputAmongInputs(const std::string& output, const RunInputs& inputs) {
  struct stat status {};
  // A name stat cannot resolve, such as that of a new file, matches no input.
  if (stat(output.c_str(), &status) != 0) return {};
  for (const RunInput& input : inputs) {
    if (input.Device != status.st_dev || input.Inode != status.st_ino) continue;
    const std::string named = input.Path == output ? "" : " (the same file as " + input.Path + ")";
    return Problem{output, "is " + input.Role + " this run reads" + named + "; choose another output"};
  }
  return {};
}
