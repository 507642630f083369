/*
 * Builds the two terrains by running the real programs, and keeps each result for the life of the
 * process. A scene goes through conversion and then Read, which parses the bytes; the Jacksboro
 * one first passes from array file to raster to DEM, each step fed the bytes the last one left.
 * The first step that fails puts its message in Failure and ends the chain, so callers must look
 * at Failure before using the scene.
 */
#include "tests/companions/export/terrain_scenes.h"

#include <cstdint>
#include <string>
#include <vector>

#include "companions/scene_read/read_scene.h"
#include "tests/support/converted_sample.h"
#include "tests/support/run_binary.h"

namespace {

constexpr char JacksboroNpz[] = "/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz";

TerrainScene Read(const ConvertedScene& converted) {
  TerrainScene terrain;
  terrain.Failure = converted.Failure;
  if (!terrain.Failure.empty()) return terrain;
  terrain.Bytes = converted.Bytes;
  // Bytes is filled before parsing, so it stays set even when reading fails; Failure alone tells
  // whether Read can be used.
  const Problem problem = ReadScene(std::vector<uint8_t>(terrain.Bytes.begin(), terrain.Bytes.end()), terrain.Read);
  if (Failed(problem)) terrain.Failure = "the converted scene cannot be read: " + problem.Reason;
  return terrain;
}

// The file a run left, or a failure that says how the run ended.
std::string Made(const char* program, const RunSetup& setup, const std::string& name, std::string& failure) {
  const RunResult result = RunBinary(program, setup);
  const auto made = result.Files.find(name);
  // An exit status of 0 is not enough: the named file must also be there. failure is written only
  // on this path, so the caller has to pass it in empty.
  if (!result.SetupFailure.empty() || result.ExitStatus != 0 || made == result.Files.end()) {
    failure = std::string(program) + " ended with status " + std::to_string(result.ExitStatus) + ": " +
              result.SetupFailure + result.Errors;
    return "";
  }
  return made->second;
}

}  // namespace

const TerrainScene& SampleTerrain() {
  static const TerrainScene terrain = Read(ConvertedSample());
  return terrain;
}

const TerrainScene& JacksboroTerrain() {
  // The lambda runs once, on the first call, and a failure is kept as well: later calls return the
  // same message without running the programs again.
  static const TerrainScene terrain = [] {
    std::string failure;
    RunSetup raster;
    raster.Arguments = {JacksboroNpz, "jacksboro.tif"};
    const std::string tif = Made(NPZ_TO_RASTER, raster, "jacksboro.tif", failure);
    if (!failure.empty()) return TerrainScene{"", {}, failure};
    RunSetup import;
    import.Arguments = {"jacksboro.tif", "JACKS.DEM"};
    import.Files["jacksboro.tif"] = RunFile{tif};
    const std::string dem = Made(TERVOLK_IMPORT_BINARY, import, "JACKS.DEM", failure);
    if (!failure.empty()) return TerrainScene{"", {}, failure};
    // A failed conversion needs no check here, as Read carries its message over.
    return Read(ConvertDem(std::vector<uint8_t>(dem.begin(), dem.end())));
  }();
  return terrain;
}
