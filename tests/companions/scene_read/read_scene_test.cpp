// Reading scenes through the chunk check and lib3ds: the converted sample,
// the 3DS files of Debian's assimp-testmodels, built scenes and damaged ones.
#include "companions/scene_read/read_scene.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/converted_sample.h"
#include "tests/support/chunk_builder.h"
#include "tests/support/file_bytes.h"

namespace {

const std::string ModelDirectory = "/usr/share/assimp/models/";

TEST(ReadScene, ReadsTheConvertedSample) {
  const ConvertedScene& sample = ConvertedSample();
  // A failed conversion is reported here in its own words, before its bytes could fail as an
  // unreadable scene.
  ASSERT_EQ(sample.Failure, "");
  const std::vector<uint8_t> bytes(sample.Bytes.begin(), sample.Bytes.end());
  Scene scene;
  Problem problem;
  problem = ReadScene(bytes, scene);
  ASSERT_FALSE(Failed(problem)) << problem.Reason;
  ASSERT_EQ(scene.Meshes.size(), 1u);
  const SceneMesh& mesh = scene.Meshes[0];
  EXPECT_EQ(mesh.Name, "Landscape");
  EXPECT_FALSE(mesh.HasMaterialColour);
  ASSERT_EQ(mesh.Points.size(), size_t{MeshVertexCount});
  ASSERT_EQ(mesh.Faces.size(), size_t{MeshFaceCount});
  // The grid has 129 points a row: 128 ends the first row, 129 starts the second, and 8320 = 64 x
  // 129 + 64 is the middle of the grid.
  for (int index : {0, 128, 129, 8320, MeshVertexCount - 1}) {
    const SceneVertex expected = ExpectedVertex(index);
    const Vector3& point = mesh.Points[static_cast<size_t>(index)];
    EXPECT_EQ(point[0], expected.X) << index;
    EXPECT_EQ(point[1], expected.Y) << index;
    EXPECT_EQ(point[2], expected.Z) << index;
  }
  // A row of 128 cells has 256 triangles, so 255 and 256 lie on either side of the step to the
  // second row.
  for (int index : {0, 1, 255, 256, MeshFaceCount - 1}) {
    const SceneFace expected = ExpectedFace(index);
    const auto& face = mesh.Faces[static_cast<size_t>(index)];
    EXPECT_EQ(face[0], expected.A) << index;
    EXPECT_EQ(face[1], expected.B) << index;
    EXPECT_EQ(face[2], expected.C) << index;
  }
  ASSERT_EQ(scene.Cameras.size(), 1u);
  const SceneCamera& camera = scene.Cameras[0];
  EXPECT_EQ(camera.Name, "Camera01");
  for (size_t axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(camera.Position[axis], CameraPosition[axis]);
    EXPECT_EQ(camera.Target[axis], CameraTarget[axis]);
  }
  EXPECT_EQ(camera.BankDegrees, CameraBank);
  // The angle is 2400 divided by the focal length, so 53.33 mm gives 45 degrees. It is compared as
  // a float, since the division is done in that precision.
  EXPECT_FLOAT_EQ(static_cast<float>(camera.FieldOfViewDegrees), 2400.0f / CameraFocal);
  EXPECT_EQ(camera.NearRange, CameraNearRange);
  EXPECT_EQ(camera.FarRange, CameraFarRange);
  ASSERT_EQ(scene.Lights.size(), 1u);
  EXPECT_EQ(scene.Lights[0].Name, "Light01");
  for (size_t axis = 0; axis < 3; ++axis) EXPECT_EQ(scene.Lights[0].Position[axis], LightPosition[axis]);
  EXPECT_FALSE(scene.Lights[0].Spot);
}

struct ModelCase {
  const char* Path;
  size_t Meshes;
  size_t Cameras;
  bool Coloured;
};

// What lib3ds finds in each: meshes with faces, cameras, and whether the
// first mesh has a material colour.
const ModelCase ModelCases[] = {
    {"3DS/CameraRollAnim.3ds", 1, 1, false},
    {"3DS/CameraRollAnimWithChildObject.3ds", 2, 1, false},
    {"3DS/RotatingCube.3DS", 1, 0, false},
    {"3DS/TargetCameraAnim.3ds", 1, 1, false},
    {"3DS/cube_with_diffuse_texture.3DS", 1, 0, true},
    {"3DS/cube_with_specular_texture.3DS", 1, 0, true},
    {"3DS/cubes_with_alpha.3DS", 5, 0, true},
    {"3DS/fels.3ds", 1, 0, true},
    {"3DS/test1.3ds", 9, 0, true},
};

TEST(ReadScene, ReadsTheTestModels) {
  for (const ModelCase& model : ModelCases) {
    Scene scene;
    Problem problem;
    problem = ReadSceneFile(ModelDirectory + model.Path, scene);
    // This must stop the test on failure, because a refused scene has no first mesh for the colour
    // check below to look at.
    ASSERT_FALSE(Failed(problem)) << model.Path << ": " << problem.Reason;
    EXPECT_EQ(scene.Meshes.size(), model.Meshes) << model.Path;
    EXPECT_EQ(scene.Cameras.size(), model.Cameras) << model.Path;
    EXPECT_EQ(scene.Meshes[0].HasMaterialColour, model.Coloured) << model.Path;
    for (const SceneMesh& mesh : scene.Meshes) {
      for (const auto& face : mesh.Faces) {
        // Code that draws a face looks its corners up in Points, so each index has to be below the
        // number of points.
        for (uint32_t corner : face) ASSERT_LT(corner, mesh.Points.size()) << model.Path;
      }
    }
  }
}

// The focal length comes from the file's bytes, which lib3ds does not keep:
// TargetCameraAnim's camera has 53.33 mm, and 0 once its four bytes are 0.
TEST(ReadScene, KeepsTheFocalLengthOfEachCamera) {
  std::vector<uint8_t> bytes = FileByteVector(ModelDirectory + "3DS/TargetCameraAnim.3ds");
  Scene scene;
  Problem problem = ReadScene(bytes, scene);
  ASSERT_FALSE(Failed(problem)) << problem.Reason;
  ASSERT_EQ(scene.Cameras.size(), 1u);
  EXPECT_NEAR(scene.Cameras[0].FocalLength, 2400.0 / 45, 1e-5);
  // A 3DS chunk header takes 6 bytes, and position, target and bank take seven floats, or 28
  // bytes, before the focal length. The sum, 857, holds for this one model file only.
  constexpr size_t FocalAt = 823 + 6 + 28;
  ASSERT_GT(bytes.size(), FocalAt + 4);
  std::fill(bytes.begin() + FocalAt, bytes.begin() + FocalAt + 4, 0);
  // The scene still holds the first reading. Were the second camera appended instead of replacing
  // it, Cameras[0] would keep its 53.33 and the check below would fail.
  problem = ReadScene(bytes, scene);
  ASSERT_FALSE(Failed(problem)) << problem.Reason;
  EXPECT_EQ(scene.Cameras[0].FocalLength, 0);
  // No angle can be had by dividing by 0; the expected 45 is the same figure the intact file
  // gives.
  EXPECT_EQ(scene.Cameras[0].FieldOfViewDegrees, 45);
}

TEST(ReadScene, RefusesTheEmptyTestModel) {
  Scene scene;
  Problem problem;
  problem = ReadSceneFile(ModelDirectory + "invalid/empty.3ds", scene);
  EXPECT_TRUE(Failed(problem));
  EXPECT_EQ(problem.Reason, "is empty");
}

TEST(ReadScene, TakesTheDiffuseColourOfTheFirstMaterial) {
  // The channels 255, 51 and 0 come back as 1, 0.2 and 0, since 51 / 255 = 0.2.
  const ChunkBytes bytes = SceneFile(
      {MaterialChunk("Clay", 255, 51, 0), MeshObject("A", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, "Clay")});
  Scene scene;
  Problem problem;
  problem = ReadScene(bytes, scene);
  ASSERT_FALSE(Failed(problem)) << problem.Reason;
  ASSERT_EQ(scene.Meshes.size(), 1u);
  EXPECT_TRUE(scene.Meshes[0].HasMaterialColour);
  EXPECT_FLOAT_EQ(static_cast<float>(scene.Meshes[0].MaterialColour[0]), 1.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(scene.Meshes[0].MaterialColour[1]), 0.2f);
  EXPECT_FLOAT_EQ(static_cast<float>(scene.Meshes[0].MaterialColour[2]), 0.0f);
  EXPECT_TRUE(scene.Cameras.empty());
  EXPECT_TRUE(scene.Lights.empty());
}

TEST(ReadScene, RefusesScenesWithNothingToDraw) {
  struct Case {
    const char* Name;
    ChunkBytes Bytes;
    std::string Problem;
  };
  // The last case has a face, so it gets past the check for something to draw and is refused for
  // its point instead. Points are counted from 0 there: point 1 is the second.
  const Case cases[] = {
      {"NoObjects", SceneFile({}), "holds no mesh with faces: there is nothing to draw"},
      {"OnlyACamera", SceneFile({CameraObject("C", {0, 0, 0}, {0, 1, 0}, 0, 50)}),
       "holds no mesh with faces: there is nothing to draw"},
      {"PointsWithoutFaces", SceneFile({MeshObject("A", {{0, 0, 0}}, {})}),
       "holds no mesh with faces: there is nothing to draw"},
      {"PointNotFinite", SceneFile({MeshObject("A", {{0, 0, 0}, {INFINITY, 0, 0}, {0, 1, 0}}, {{0, 1, 2}})}),
       "mesh \"A\": point 1 is not a finite position"},
  };
  for (const Case& test : cases) {
    Scene scene;
    Problem problem;
    problem = ReadScene(test.Bytes, scene);
    EXPECT_TRUE(Failed(problem)) << test.Name;
    EXPECT_EQ(problem.Reason, test.Problem) << test.Name;
    // A refusal leaves no meshes behind that a caller could draw by mistake.
    EXPECT_TRUE(scene.Meshes.empty()) << test.Name;
  }
}

TEST(ReadScene, NamesWhyAFileCannotBeRead) {
  Scene scene;
  Problem problem;
  // On Linux a directory can be opened for reading and fails only at the read itself, so this
  // covers a different step from the missing file below.
  problem = ReadSceneFile("/", scene);
  EXPECT_TRUE(Failed(problem));
  EXPECT_EQ(problem.Reason, "cannot read: Is a directory");
  problem = ReadSceneFile("/nonexistent/scene.3ds", scene);
  EXPECT_TRUE(Failed(problem));
  EXPECT_EQ(problem.Reason, "cannot read: No such file or directory");
}

// Random byte changes of every test model: each changed file is read or
// refused, never a crash, a hang or an access outside a buffer (the
// sanitizer build checks the last). Each is read in a child process of its
// own, as the tools read one scene per process: lib3ds keeps a little state
// from every file it fails to read.
TEST(ReadScene, SurvivesRandomByteChangesOfTheTestModels) {
  // The fixed seed gives the same changes on every run. The state carries on from model to model,
  // so repeating a failing round means going through all the rounds before it.
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    // The low bits of a generator modulo a power of two repeat after very few steps, so the lowest
    // eight are dropped.
    return state >> 8;
  };
  // These differ from 0 and 1, so an ordinary exit, or the status 1 given below for a scene
  // accepted without meshes, is not taken for either result.
  constexpr int Refused = 10;
  constexpr int Read = 11;
  for (const ModelCase& model : ModelCases) {
    const std::vector<uint8_t> original = FileByteVector(ModelDirectory + model.Path);
    // An empty file would make the remainder by its size below a division by zero.
    ASSERT_FALSE(original.empty()) << model.Path;
    size_t read = 0;
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> changed = original;
      const uint32_t changes = 1 + next() % 4;
      // The new value is drawn before the position, as an assignment evaluates its right side
      // first. A byte may be hit twice or get its old value, so a round can leave the file
      // unchanged.
      for (uint32_t i = 0; i < changes; ++i) changed[next() % changed.size()] = static_cast<uint8_t>(next());
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // A reader that hangs is ended by SIGALRM after ten seconds, which the parent reports as a
        // death by signal.
        alarm(10);
        Scene scene;
        Problem problem;
        problem = ReadScene(changed, scene);
        const bool ok = !Failed(problem);
        if (ok && scene.Meshes.empty()) _exit(1);
        // Leaving with _exit keeps the child out of the rest of the test run and skips exit
        // handlers and the flushing of output buffers copied from the parent, which could print
        // text twice.
        _exit(ok ? Read : Refused);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      // The signal number means something only when the child did not exit by itself, and the
      // message is built only in that case.
      ASSERT_TRUE(WIFEXITED(status)) << model.Path << " round " << round << ": ended by signal " << WTERMSIG(status);
      ASSERT_TRUE(WEXITSTATUS(status) == Read || WEXITSTATUS(status) == Refused)
          << model.Path << " round " << round << ": status " << WEXITSTATUS(status);
      read += WEXITSTATUS(status) == Read ? 1 : 0;
    }
    // If all 300 rounds were refused, the code after a successful parse would go untested for this
    // model.
    EXPECT_GT(read, 0u) << model.Path << ": some small changes leave a readable scene";
  }
}

}  // namespace
