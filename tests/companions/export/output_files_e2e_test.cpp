// What tervolk-export refuses to write, run as a user runs it: its own input
// under any name, an STL whose numbers would pass single precision, and
// damaged scenes that once crashed it. Nothing is written in any case, and
// the largest value a refusal offers does work.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/converted_sample.h"
#include "tests/support/fresh_directory.h"
#include "tests/support/run_binary.h"

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RunResult Export(const std::vector<std::string>& arguments, std::map<std::string, RunFile> files = {}) {
  RunSetup setup;
  setup.Arguments = arguments;
  setup.Files = std::move(files);
  return RunBinary(TERVOLK_EXPORT_BINARY, setup);
}

class ExportOwnInput : public FreshDirectoryTest {
 protected:
  ExportOwnInput() : FreshDirectoryTest("export-own-input") {}
};

// A .glb given as the scene and the output: refused before anything is
// written, by any name that leads to it.
TEST_F(ExportOwnInput, RefusesToWriteOverItsOwnScene) {
  const std::string scene = FileText("/usr/share/assimp/models/3DS/RotatingCube.3DS");
  ASSERT_FALSE(scene.empty());
  std::ofstream("w.glb", std::ios::binary) << scene;
  ASSERT_EQ(link("w.glb", "hard.glb"), 0);
  ASSERT_EQ(symlink("w.glb", "soft.glb"), 0);
  const std::string input = root_ + "/w.glb";
  for (const std::string output : {"w.glb", "hard.glb", "soft.glb", "./w.glb"}) {
    const std::string path = root_ + "/" + output;
    const RunResult run = Export({input, path});
    EXPECT_EQ(run.ExitStatus, 1) << output;
    const std::string same = output == "w.glb" ? "" : " (the same file as " + input + ")";
    EXPECT_EQ(run.Errors,
              "tervolk-export: " + path + ": is the scene this run reads" + same + "; choose another output\n");
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(FileText("w.glb"), scene) << output;
  }
  struct stat status {};
  ASSERT_EQ(lstat("soft.glb", &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
}

// Every coordinate and normal of a binary STL is a finite float.
bool AllFinite(const std::string& stl, size_t& triangles) {
  if (stl.size() < 84) return false;
  uint32_t count = 0;
  std::memcpy(&count, stl.data() + 80, 4);
  triangles = count;
  if (stl.size() != 84 + size_t{count} * 50) return false;
  for (size_t t = 0; t < count; ++t) {
    for (size_t k = 0; k < 12; ++k) {
      float value = 0;
      std::memcpy(&value, stl.data() + 84 + t * 50 + k * 4, 4);
      if (!std::isfinite(value)) return false;
    }
  }
  return true;
}

struct RangeCase {
  const char* Name;
  std::vector<std::string> Options;
  std::string Problem;
  // The option whose largest value the refusal offers, to try it.
  std::string Option;
  std::string Largest;
};

// The sample (a height field) and Debian's RotatingCube (a surface only).
TEST(ExportNumbers, RefusesAnStlBeyondSinglePrecisionAndOffersWhatWorks) {
  const std::string beyond = " would take the model past the largest number an STL file holds (3.403e+38); ";
  const RangeCase cases[] = {
      {"ScaleOfTheSurface",
       {"--scale-mm", "1e308"},
       "--scale-mm 1e+308" + beyond + "use at most 3.402e+38",
       "--scale-mm",
       "3.402e+38"},
      {"ScaleOfTheSolid",
       {"--solid", "--scale-mm", "1e39"},
       "--scale-mm 1e+39" + beyond + "use at most 3.402e+38",
       "--scale-mm",
       "3.402e+38"},
      {"Base", {"--base", "1e308"}, "--base 1e+308" + beyond + "use at most 3.402e+38", "--base", "3.402e+38"},
      {"ExaggerationOfTheSolid",
       {"--solid", "--vertical-exaggeration", "1e308"},
       "--vertical-exaggeration 1e+308" + beyond + "use at most 1.541e+35",
       "--vertical-exaggeration",
       "1.541e+35"},
  };
  for (const RangeCase& test : cases) {
    std::vector<std::string> arguments = test.Options;
    arguments.insert(arguments.end(), {"VALLEY.3DS", "valley.stl"});
    const RunResult run = Export(arguments, {{"VALLEY.3DS", {ConvertedSample().Bytes}}});
    EXPECT_EQ(run.ExitStatus, 1) << test.Name;
    EXPECT_EQ(run.Errors, "tervolk-export: VALLEY.3DS: " + test.Problem + "\n") << test.Name;
    EXPECT_EQ(run.Files.count("valley.stl"), 0u) << test.Name;

    for (std::string& argument : arguments) {
      if (&argument != &arguments.front() && *(&argument - 1) == test.Option) argument = test.Largest;
    }
    const RunResult largest = Export(arguments, {{"VALLEY.3DS", {ConvertedSample().Bytes}}});
    ASSERT_EQ(largest.ExitStatus, 0) << test.Name << ": " << largest.Errors;
    size_t triangles = 0;
    EXPECT_TRUE(AllFinite(largest.Files.at("valley.stl"), triangles)) << test.Name;
    EXPECT_GT(triangles, 0u) << test.Name;
  }

  const std::string cube = FileText("/usr/share/assimp/models/3DS/RotatingCube.3DS");
  const RunResult surface =
      Export({"--vertical-exaggeration", "1e308", "cube.3ds", "cube.stl"}, {{"cube.3ds", {cube}}});
  EXPECT_EQ(surface.ExitStatus, 1);
  EXPECT_EQ(surface.Errors,
            "tervolk-export: cube.3ds: --vertical-exaggeration 1e+308" + beyond + "use at most 4.559e+36\n");
  EXPECT_EQ(surface.Files.count("cube.stl"), 0u);
}

// Debian's test models with the first keyframe node's node-id chunk given
// the id 0, which once made lib3ds recurse without end.
TEST(ExportDamage, RefusesScenesWhoseKeyframeNodeIsCutShort) {
  const std::map<std::string, size_t> cases = {
      {"RotatingCube", 859},
      {"CameraRollAnimWithChildObject", 1692},
      {"TargetCameraAnim", 926},
      {"cubes_with_alpha", 5102},
  };
  for (const auto& [model, node] : cases) {
    const std::string scene =
        FileText(std::string(TERVOLK_SOURCE_DIR) + "/fuzz/scene_regressions/node-cut-short-" + model + ".3ds");
    ASSERT_FALSE(scene.empty()) << model;
    const RunResult run = Export({"cut.3ds", "cut.glb"}, {{"cut.3ds", {scene}}});
    EXPECT_EQ(run.ExitStatus, 1) << model;
    EXPECT_EQ(run.Errors, "tervolk-export: cut.3ds: chunk 0xB002 at byte " + std::to_string(node) +
                              ": its parent node 0 does not come before it (lib3ds stops reading the node at the "
                              "chunk of id 0 at byte " +
                              std::to_string(node + 6) + ")\n");
    EXPECT_EQ(run.Files.count("cut.glb"), 0u) << model;
  }
}

}  // namespace
