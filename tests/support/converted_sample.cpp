/*
 * Converts DEM bytes by running the built tervolk on them, and works out from indices alone which
 * vertices and faces the resulting scene must hold. ConvertDem returns either the scene's bytes or
 * a failure text; ConvertedSample feeds it the bundled sample and hands out one stored result.
 * ExpectedVertex and ExpectedFace take nothing from the converted scene, so a test can hold the
 * two sides against each other.
 */
#include "tests/support/converted_sample.h"

#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/screen.h"
#include "tests/support/terminal.h"
#include "tests/fixtures/valley_terrain.h"

ConvertedScene ConvertDem(const std::vector<uint8_t>& dem) {
  ConvertedScene scene;
  RunSetup setup;
  setup.Arguments = {"-iVALLEY"};
  setup.Files["VALLEY.DEM"] = RunFile{std::string(dem.begin(), dem.end())};
  const RunResult result = RunBinary(TERVOLK_BINARY, setup);
  const auto output = result.Files.find("VALLEY.3DS");
  // Checked first, because a run that never started has no exit status worth reporting.
  if (!result.SetupFailure.empty()) {
    scene.Failure = "the run could not be set up: " + result.SetupFailure;
  } else if (result.ExitStatus != 0 || output == result.Files.end()) {
    scene.Failure = "tervolk -iVALLEY ended with status " + std::to_string(result.ExitStatus) + ", signal " +
                    std::to_string(result.Signal) + (output == result.Files.end() ? ", no VALLEY.3DS" : "") +
                    "\nscreen:\n" + ShowRows(ScreenRows(result.Output)) + "standard error:\n" + result.Errors;
  } else {
    scene.Bytes = output->second;
  }
  return scene;
}

const ConvertedScene& ConvertedSample() {
  // The static is filled on the first call, and a failure is kept just like a success, so neither
  // is tried again.
  static const ConvertedScene scene = [] {
    const std::string dem = SampleDemBytes();
    if (dem.empty()) return ConvertedScene{"", "samples/VALLEY.DEM cannot be read"};
    return ConvertDem(std::vector<uint8_t>(dem.begin(), dem.end()));
  }();
  return scene;
}

SceneVertex ExpectedVertex(int index) {
  static const HeightRows heights = ValleyHeights();
  // Index 130 gives i = 1 and j = 1: X and Y are 60 and the height comes from grid row 2, column
  // 2.
  const int i = index / MeshSide;
  const int j = index % MeshSide;
  // 2 x 30.0 added up j times stays exact: every sum is a whole number below 2^24.
  return SceneVertex{static_cast<float>(60 * j), static_cast<float>(60 * i),
                     static_cast<float>(heights[static_cast<size_t>(2 * i)][static_cast<size_t>(2 * j)])};
}

SceneFace ExpectedFace(int index) {
  const int cellsPerRow = MeshSide - 1;
  // Index 259 gives i = 1, j = 1 and the odd triangle: vertices 131, 260 and 130.
  const int i = index / (2 * cellsPerRow);
  const int j = index % (2 * cellsPerRow) / 2;
  const auto vertex = [](int row, int column) { return static_cast<uint16_t>(MeshSide * row + column); };
  if (index % 2 == 0) return SceneFace{vertex(i, j), vertex(i + 1, j + 1), vertex(i + 1, j), FirstTriangleFlags};
  return SceneFace{vertex(i, j + 1), vertex(i + 1, j + 1), vertex(i, j), SecondTriangleFlags};
}
