#pragma once
// The DEM and the terrain description beside it, written as one: both into
// temporary files first, then the description renamed into place and the
// DEM after it, so that a failure before the renames replaces neither, and
// one between them leaves at worst a description whose fingerprint matches
// no scene (which its readers ignore).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/problem.h"
#include "platform/run_inputs.h"

// Whether the description's path may take a new description: nothing there,
// or a regular file that is neither one the run reads nor the DEM. The user
// named the DEM, not its description, so a link, a directory, a device or a
// pipe found there is never written into or replaced.
Problem DescriptionPathProblem(const RunInputs& read, const std::string& dem, const std::string& description);

// The folder an output goes into: "." for a bare name, else the path up to
// its last "/", that slash kept.
std::string OutputFolder(const std::string& output);

// The output's folder missing or not a folder, as a problem naming the
// output; found before a long read, not after it.
Problem OutputFolderProblem(const std::string& output);

// True when the DEM's path leads to a FIFO or a character device: the DEM
// goes straight through, and no file lies beside it for a description.
bool DemWrittenThrough(const std::string& dem);

// Writes the DEM, and the description when its path is not empty.
Problem WriteDemAndDescription(const std::string& demPath, const std::vector<uint8_t>& dem,
                               const std::string& descriptionPath, const std::string& description);
