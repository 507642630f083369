// The Khronos glTF validator (npm gltf-validator, pinned in
// tests/harness/gltf-validate) finds no error and no warning in the glb and gltf
// files of the sample (whole and cut to a described outline) and of every
// scene of assimp-testmodels. It runs
// through tests/harness/gltf-validate/validate.js under Node.js.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/companions/export/described_sample.h"
#include "tests/support/converted_sample.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_binary.h"

namespace {

// Each case supplies one 3DS scene, and the test passes it through two processes for each output
// format: the exporter turns it into a glb or gltf, then Node.js runs the validation script on
// that file. The bytes are held in memory between the runs, so the validator gets exactly what the
// exporter wrote. Without Node.js the case is skipped, while a model that cannot be read fails it.
struct ValidatedCase {
  const char* Name;
  // The 3DS scene: "" for the converted sample, else a file of
  // assimp-testmodels.
  const char* Model;
  // Placed ahead of the two file names on the exporter's command line, so an option and its value
  // are two neighbouring entries, as in "--max-error", "5".
  std::vector<std::string> Options;
  // The sample with a terrain description beside it: cut to its outline,
  // in metres.
  bool Described = false;
};

class KhronosValidator : public testing::TestWithParam<ValidatedCase> {
 protected:
  void SetUp() override {
    if (std::string(NODE_COMMAND).empty()) {
      GTEST_SKIP() << "Node.js is not installed (Debian nodejs and npm): the Khronos glTF validator cannot run";
    }
  }
};

TEST_P(KhronosValidator, ReportsNoErrorAndNoWarning) {
  const ValidatedCase& c = GetParam();
  std::string scene;
  if (std::string(c.Model).empty()) {
    ASSERT_EQ(ConvertedSample().Failure, "");
    scene = ConvertedSample().Bytes;
  } else {
    scene = FileBytes(std::string("/usr/share/assimp/models/3DS/") + c.Model);
    ASSERT_FALSE(scene.empty()) << "assimp-testmodels is not installed";
  }
  RunSetup exportRun;
  for (const char* output : {"scene.glb", "scene.gltf"}) {
    // Assigned afresh in each pass; appending to the previous pass's arguments would leave its
    // file names in the command.
    exportRun.Arguments = c.Options;
    exportRun.Arguments.push_back("scene.3ds");
    exportRun.Arguments.push_back(output);
    exportRun.Files = {{"scene.3ds", RunFile{scene}}};
    // Added after Files is assigned, since that assignment drops whatever the map held. The name
    // shares the stem of scene.3ds.
    if (c.Described) exportRun.Files["scene.terrain.json"] = RunFile{DescriptionText(2, 1)};
    const RunResult exported = RunBinary(TERVOLK_EXPORT_BINARY, exportRun);
    // Has to stop the test here: after a failed export, Files.at(output) below could throw for a
    // file that was never written.
    ASSERT_EQ(exported.ExitStatus, 0) << exported.Errors;
    RunSetup validate;
    validate.Arguments = {VALIDATE_SCRIPT, output};
    // Only the exported file is handed on, so anything else the exporter might have written is not
    // there for the validator.
    validate.Files = {{output, RunFile{exported.Files.at(output)}}};
    validate.Environment = {std::string("NODE_PATH=") + VALIDATOR_MODULES};
    const RunResult verdict = RunBinary(NODE_COMMAND, validate);
    EXPECT_EQ(verdict.ExitStatus, 0) << verdict.Output << verdict.Errors;
    EXPECT_EQ(verdict.Errors, "");
    // The text is cut before " infos", so "scene.glb: 0 errors, 0 warnings, 0 infos" is compared
    // as "scene.glb: 0 errors, 0 warnings, 0". The last 0 is the count of infos, which must be
    // zero too; what follows it is not compared.
    EXPECT_EQ(verdict.Output.substr(0, verdict.Output.find(" infos")),
              std::string(output) + ": 0 errors, 0 warnings, 0")
        << verdict.Output;
  }
}

// The Name fields become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Scenes, KhronosValidator,
    testing::Values(ValidatedCase{"Sample", "", {}},
                    ValidatedCase{
                        "SampleWithPointLightAndRanges", "", {"--point-light", "--honour-ranges", "--aspect", "21:9"}},
                    ValidatedCase{"SampleSimplified", "", {"--max-error", "5"}},
                    ValidatedCase{"SampleSimplifiedExactly", "", {"--max-error", "0"}},
                    ValidatedCase{"SampleCutToItsOutline", "", {}, true},
                    ValidatedCase{"SampleCutAndSimplified", "", {"--max-error", "5"}, true},
                    ValidatedCase{"CameraRollAnim", "CameraRollAnim.3ds", {}},
                    ValidatedCase{"CameraRollAnimWithChildObject", "CameraRollAnimWithChildObject.3ds", {}},
                    ValidatedCase{"RotatingCube", "RotatingCube.3DS", {}},
                    ValidatedCase{"TargetCameraAnim", "TargetCameraAnim.3ds", {}},
                    ValidatedCase{"CubeWithDiffuseTexture", "cube_with_diffuse_texture.3DS", {}},
                    ValidatedCase{"CubeWithSpecularTexture", "cube_with_specular_texture.3DS", {}},
                    ValidatedCase{"CubesWithAlpha", "cubes_with_alpha.3DS", {}}, ValidatedCase{"Fels", "fels.3ds", {}},
                    ValidatedCase{"Test1", "test1.3ds", {}}),
    [](const testing::TestParamInfo<ValidatedCase>& info) { return info.param.Name; });

}  // namespace
