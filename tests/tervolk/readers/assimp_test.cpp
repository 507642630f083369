// Assimp 5.2 loads the converted sample with its data-structure validation,
// and its command-line tool exports it to OBJ. Assimp's logger is captured,
// so that every warning and error it gives is checked.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/converted_sample.h"
#include "tests/support/run_binary.h"

namespace {

// Assimp's logger calls back through this interface; the stream keeps what
// it is given.
class CollectingStream : public Assimp::LogStream {
 public:
  // Keeps a reference, not a copy, so the vector must outlive the stream.
  explicit CollectingStream(std::vector<std::string>& messages) : Messages(messages) {}
  void write(const char* message) override { Messages.emplace_back(message); }

 private:
  std::vector<std::string>& Messages;
};

// One load and what it gave. Scene belongs to Importer and dies with it, so the two are kept
// together and Scene must not be deleted on its own. Error is filled when Scene is null; the two
// lists come from the logger.
struct Loaded {
  std::unique_ptr<Assimp::Importer> Importer = std::make_unique<Assimp::Importer>();
  const aiScene* Scene = nullptr;
  std::string Error;
  std::vector<std::string> Warnings;
  std::vector<std::string> Errors;
};

// Loads a 3DS file from memory with the validation and the given steps,
// collecting Assimp's warnings and errors on the way.
std::unique_ptr<Loaded> Load(const std::string& bytes, unsigned steps) {
  // Made on the heap before the streams, because they refer to its lists: returning the pointer
  // leaves those lists where they are.
  auto loaded = std::make_unique<Loaded>();
  // The logger is one global object for the process, so loads must not overlap. The final 0 asks
  // for none of the default streams, and messages reach only the two attached below.
  Assimp::DefaultLogger::create("", Assimp::Logger::NORMAL, 0);
  Assimp::Logger* logger = Assimp::DefaultLogger::get();
  // The logger owns and deletes its streams.
  logger->attachStream(new CollectingStream(loaded->Warnings), Assimp::Logger::Warn);
  logger->attachStream(new CollectingStream(loaded->Errors), Assimp::Logger::Err);
  // A buffer has no file name to judge by, so the hint "3ds" names the format.
  loaded->Scene =
      loaded->Importer->ReadFileFromMemory(bytes.data(), bytes.size(), aiProcess_ValidateDataStructure | steps, "3ds");
  if (loaded->Scene == nullptr) loaded->Error = loaded->Importer->GetErrorString();
  // Ends the logger, and its streams with it, before the caller can free the lists they write to.
  Assimp::DefaultLogger::kill();
  return loaded;
}

// Adds a newline just to messages that lack one. An empty list gives a "(none)" line, which the
// tests compare with to say that nothing was logged.
std::string Joined(const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& message : messages) text += message.back() == '\n' ? message : message + "\n";
  return text.empty() ? "(none)\n" : text;
}

// Nine significant digits are enough to tell any two different floats apart, so equal text means
// equal coordinates, and a failed check prints both points.
std::string Show(const aiVector3D& v) {
  std::ostringstream text;
  text.precision(9);
  text << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return text.str();
}

bool Same(const aiVector3D& v, const SceneVertex& expected) {
  return v.x == expected.X && v.y == expected.Y && v.z == expected.Z;
}

class AssimpSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A failed conversion leaves Sample null, and SetUp reports it for each test. Joining merges
    // corners that agree in all their data, which the vertex count checked below depends on.
    if (ConvertedSample().Failure.empty()) Sample = Load(ConvertedSample().Bytes, aiProcess_JoinIdenticalVertices);
  }
  static void TearDownTestSuite() { Sample.reset(); }

  void SetUp() override {
    // This check has to come first: Sample is null when the conversion failed, and a fatal failure
    // here keeps the test body from running.
    ASSERT_EQ(ConvertedSample().Failure, "") << "the sample was not converted";
    ASSERT_NE(Sample->Scene, nullptr) << "Assimp rejected the scene: " << Sample->Error << "\nerrors:\n"
                                      << Joined(Sample->Errors);
  }

  static std::unique_ptr<Loaded> Sample;
};

std::unique_ptr<Loaded> AssimpSample::Sample;

TEST_F(AssimpSample, PassesValidationWithOnlyTheMissingHierarchyWarning) {
  EXPECT_EQ(Joined(Sample->Errors), "(none)\n");
  ASSERT_EQ(Sample->Warnings.size(), 1u) << Joined(Sample->Warnings);
  EXPECT_NE(Sample->Warnings[0].find("No hierarchy information has been found in the file."), std::string::npos)
      << Sample->Warnings[0];
  // Only these two bits must be clear; the flag word may carry others, such as the one that marks
  // a validated scene.
  EXPECT_EQ(Sample->Scene->mFlags & (AI_SCENE_FLAGS_INCOMPLETE | AI_SCENE_FLAGS_VALIDATION_WARNING), 0u);
}

TEST_F(AssimpSample, HoldsOneMeshOneCameraAndOneLight) {
  const aiScene& scene = *Sample->Scene;
  EXPECT_EQ(scene.mNumMeshes, 1u);
  EXPECT_EQ(scene.mNumCameras, 1u);
  EXPECT_EQ(scene.mNumLights, 1u);
  EXPECT_EQ(scene.mNumAnimations, 0u);
  // The counts above are noted without stopping the test; this guard and the ones below stop it
  // before an index into an empty array.
  ASSERT_GE(scene.mNumCameras, 1u);
  EXPECT_STREQ(scene.mCameras[0]->mName.C_Str(), "Camera01");
  ASSERT_GE(scene.mNumLights, 1u);
  EXPECT_STREQ(scene.mLights[0]->mName.C_Str(), "Light01");
  // Without a hierarchy section Assimp makes up the nodes, and the mesh's
  // name "Landscape" is lost on the way.
  ASSERT_GE(scene.mNumMeshes, 1u);
  EXPECT_STRNE(scene.mMeshes[0]->mName.C_Str(), "Landscape");
}

TEST_F(AssimpSample, MeshIsTheTerrainOnceIdenticalVerticesAreJoined) {
  ASSERT_GE(Sample->Scene->mNumMeshes, 1u);
  const aiMesh& mesh = *Sample->Scene->mMeshes[0];
  EXPECT_EQ(mesh.mPrimitiveTypes, static_cast<unsigned>(aiPrimitiveType_TRIANGLE));
  // With 129 points a side, the 128 by 128 cells give 32768 faces and so 98304 corners, which
  // joining brings down to 129 * 129 = 16641 vertices.
  ASSERT_EQ(mesh.mNumVertices, static_cast<unsigned>(MeshVertexCount));
  ASSERT_EQ(mesh.mNumFaces, static_cast<unsigned>(MeshFaceCount));
  // Joining may order the vertices anew: each face's corners must stand at
  // the points of the face that tervolk wrote, in the same order.
  int wrong = 0;
  std::set<unsigned> used;
  for (unsigned index = 0; index < mesh.mNumFaces; ++index) {
    const aiFace& face = mesh.mFaces[index];
    ASSERT_EQ(face.mNumIndices, 3u) << "face " << index;
    const SceneFace expected = ExpectedFace(static_cast<int>(index));
    const uint16_t corners[3] = {expected.A, expected.B, expected.C};
    for (int corner = 0; corner < 3; ++corner) {
      ASSERT_LT(face.mIndices[corner], mesh.mNumVertices) << "face " << index;
      used.insert(face.mIndices[corner]);
      const aiVector3D& at = mesh.mVertices[face.mIndices[corner]];
      // The count is raised just for a mismatch, because || stops at a match. The first five are
      // reported in full; from the sixth on the loop continues silently, with the test already
      // failed.
      if (Same(at, ExpectedVertex(corners[corner])) || ++wrong > 5) continue;
      const SceneVertex want = ExpectedVertex(corners[corner]);
      ADD_FAILURE() << "face " << index << " corner " << corner << ": " << Show(at) << ", expected vertex "
                    << corners[corner] << " at " << Show(aiVector3D(want.X, want.Y, want.Z));
    }
  }
  // A set counts a shared vertex once, so this size shows that every vertex belongs to some face.
  EXPECT_EQ(used.size(), static_cast<size_t>(MeshVertexCount)) << "vertices used by the faces";
}

TEST_F(AssimpSample, CameraAndLightStandWhereTervolkPutThem) {
  ASSERT_GE(Sample->Scene->mNumCameras, 1u);
  ASSERT_GE(Sample->Scene->mNumLights, 1u);
  const aiCamera& camera = *Sample->Scene->mCameras[0];
  EXPECT_EQ(Show(camera.mPosition), Show(aiVector3D(CameraPosition[0], CameraPosition[1], CameraPosition[2])));
  // Assimp keeps the direction to the target, made a unit vector.
  aiVector3D direction(CameraTarget[0] - CameraPosition[0], CameraTarget[1] - CameraPosition[1],
                       CameraTarget[2] - CameraPosition[2]);
  direction.Normalize();
  // Normalising rounds, so the length of the difference is held to a small bound instead of
  // comparing exactly.
  EXPECT_NEAR((camera.mLookAt - direction).Length(), 0.0f, 1e-6f) << Show(camera.mLookAt);
  // Assimp reads the focal as an angle in degrees and keeps it in radians.
  EXPECT_FLOAT_EQ(camera.mHorizontalFOV, CameraFocal * std::numbers::pi_v<float> / 180.0f);
  EXPECT_EQ(camera.mClipPlaneNear, CameraNearRange);
  EXPECT_EQ(camera.mClipPlaneFar, CameraFarRange);

  const aiLight& light = *Sample->Scene->mLights[0];
  EXPECT_EQ(light.mType, aiLightSource_POINT);
  EXPECT_EQ(Show(light.mPosition), Show(aiVector3D(LightPosition[0], LightPosition[1], LightPosition[2])));
  // An Assimp light has no separate multiplier, so the expected colour is the product.
  EXPECT_EQ(light.mColorDiffuse.r, LightColour * LightMultiplier);
  EXPECT_EQ(light.mColorDiffuse.g, LightColour * LightMultiplier);
  EXPECT_EQ(light.mColorDiffuse.b, LightColour * LightMultiplier);
}

TEST(AssimpCutOff, IsRejected) {
  ASSERT_EQ(ConvertedSample().Failure, "");
  const std::string& whole = ConvertedSample().Bytes;
  const struct {
    const char* Name;
    size_t Length;
  } cuts[] = {{"half the file", SceneFileSize / 2}, {"one byte short", SceneFileSize - 1}};
  for (const auto& cut : cuts) {
    const std::unique_ptr<Loaded> loaded = Load(whole.substr(0, cut.Length), 0);
    EXPECT_EQ(loaded->Scene, nullptr) << cut.Name << " (" << cut.Length << " bytes) was accepted";
    EXPECT_NE(loaded->Error, "") << cut.Name;
    EXPECT_NE(Joined(loaded->Errors), "(none)\n") << cut.Name << ": no error logged";
  }
}

// The number of lines that begin with prefix.
size_t LinesStartingWith(const std::string& text, const std::string& prefix) {
  size_t count = 0;
  std::istringstream lines(text);
  // Searching backwards from position 0 can match only at the start of the line, and the true or
  // false result adds 1 or 0.
  for (std::string line; std::getline(lines, line);) count += line.rfind(prefix, 0) == 0;
  return count;
}

TEST(AssimpExport, ToObjGivesEveryVertexOnceAndEveryFace) {
  ASSERT_EQ(ConvertedSample().Failure, "");
  RunSetup setup;
  setup.Arguments = {"export", "VALLEY.3DS", "out.obj"};
  setup.Files["VALLEY.3DS"] = RunFile{ConvertedSample().Bytes};
  const RunResult result = RunBinary(ASSIMP_COMMAND, setup);
  ASSERT_EQ(result.SetupFailure, "");
  ASSERT_EQ(result.ExitStatus, 0) << "assimp export:\n" << result.Output << result.Errors;
  const auto obj = result.Files.find("out.obj");
  ASSERT_NE(obj, result.Files.end()) << "no out.obj:\n" << result.Output << result.Errors;
  // The blank in the prefix matters: it leaves out "vn" and "vt" lines, so "v 0 0 0" counts and
  // "vn 0 0 1" does not.
  EXPECT_EQ(LinesStartingWith(obj->second, "v "), static_cast<size_t>(MeshVertexCount));
  EXPECT_EQ(LinesStartingWith(obj->second, "f "), static_cast<size_t>(MeshFaceCount));
}

}  // namespace
