#pragma once
// The bundled sample, samples/VALLEY.DEM, and its conversion by the built
// tervolk: the reference for every run of a changed sample or of the sample
// on a failing device, and the check of the files such a run leaves.
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"

// The committed sample's bytes ("" when it cannot be read).
const std::string& Sample();

// One run of "tervolk -iVALLEY" on the sample, made once per test program,
// and the scene it wrote ("" when it wrote none).
const RunResult& SampleRun();
const std::string& SampleScene();

// In the files expected after a run, this content stands for SampleScene().
inline const std::string SceneMark = "SCENE";

// The screen of a sample run whose scene write the break key cut after
// sceneBytes bytes (at least the vertex rows' start): the rows down to the
// sizes, then the counter of the rows written whole (left out while it is 0),
// then "^C".
std::vector<std::string> RowsCutAt(const std::string& outputShown, size_t sceneBytes);

// The run left exactly these regular files with these bytes.
void ExpectFilesAfter(const RunResult& result, const std::map<std::string, std::string>& expected);
