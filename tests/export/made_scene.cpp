/*
 * Builds a DEM in memory, runs the tervolk binary on it, and takes the scene from the files of the
 * run's result.
 */
#include "tests/export/made_scene.h"

#include <string>

#include "tests/support/run_binary.h"
#include "tools/valley_terrain.h"

std::string SceneFromDem(const DemFields& fields, std::string& failure) {
  // Made on the first call and reused, since only the fields vary.
  static const HeightRows heights = ValleyHeights();
  const DemBytes dem = BuildDemFile(fields, heights);
  RunSetup setup;
  setup.Arguments = {"-iVALLEY"};
  setup.Files["VALLEY.DEM"] = RunFile{std::string(dem.begin(), dem.end())};
  const RunResult result = RunBinary(TERVOLK_BINARY, setup);
  const auto scene = result.Files.find("VALLEY.3DS");
  // A zero status without the scene file is a failure too.
  if (result.ExitStatus != 0 || scene == result.Files.end()) {
    failure = "tervolk -iVALLEY ended with status " + std::to_string(result.ExitStatus) + ": " + result.Output;
    return "";
  }
  failure.clear();
  return scene->second;
}
