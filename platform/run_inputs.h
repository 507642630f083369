#pragma once
// The files a companion tool's run has read, kept by what they are (device
// and inode, links followed) rather than by name, so that no name the run
// writes, however spelt or linked, leads to one of them.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/problem.h"

struct RunInput {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string Path;  // as the run named it
  std::string Role;  // what it is to the run: "the palette", "the scene of tile R1C2"
};

using RunInputs = std::vector<RunInput>;

// Adds the file path leads to, under role; a name that leads to nothing
// adds nothing (there is nothing there to lose).
void NoteInput(RunInputs& inputs, const std::string& path, const std::string& role);

// The refusal of output when it leads to one of the inputs: "is the palette
// this run reads; choose another output", with "(the same file as PATH)"
// when the input was named otherwise. No reason when it leads to none.
Problem OutputAmongInputs(const std::string& output, const RunInputs& inputs);
