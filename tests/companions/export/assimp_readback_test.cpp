// Assimp 5.2 reads back what tervolk-export writes, with its own glTF 2.0
// importer and its data-structure validation: the sample's mesh at the 3DS
// positions turned to y up, its camera and its light; and the scenes of
// assimp-testmodels with as many triangles as Assimp finds in the 3DS files.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/converted_sample.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_binary.h"

namespace {

// Appends to a string that it refers to and does not own, so that string must outlive the stream.
// Load points it at a field of a heap-allocated Loaded, whose address stays the same when the
// unique_ptr is returned.
class CollectingStream : public Assimp::LogStream {
 public:
  explicit CollectingStream(std::string& messages) : Messages(messages) {}
  void write(const char* message) override { Messages += message; }

 private:
  std::string& Messages;
};

// The importer owns the scene it has read. Scene is a borrowed pointer into it and is valid only
// while Importer lives, which is why both travel in one object. After a failed read Scene is null
// and Error says why.
struct Loaded {
  std::unique_ptr<Assimp::Importer> Importer = std::make_unique<Assimp::Importer>();
  const aiScene* Scene = nullptr;
  std::string Error;
  std::string Problems;  // Assimp's warnings and errors
};

// Reads a file from memory. There is no file name to go by, so hint gives the extension that helps
// Assimp choose its importer. Assimp's default logger is global to the process: it is created and
// killed around this one read, so two loads must not overlap.
std::unique_ptr<Loaded> Load(const std::string& bytes, const char* hint) {
  auto loaded = std::make_unique<Loaded>();
  // The last argument asks for no default streams, so messages reach just the stream attached
  // next.
  Assimp::DefaultLogger::create("", Assimp::Logger::NORMAL, 0);
  // The logger takes ownership of the stream and deletes it when killed, so the bare new needs no
  // matching delete here. The mask lets warnings and errors through and keeps information messages
  // out of Problems.
  Assimp::DefaultLogger::get()->attachStream(new CollectingStream(loaded->Problems),
                                             Assimp::Logger::Warn | Assimp::Logger::Err);
  // Validation is the one processing step requested. Steps that join or reorder vertices would
  // break the comparison by index that the sample's mesh test makes.
  loaded->Scene =
      loaded->Importer->ReadFileFromMemory(bytes.data(), bytes.size(), aiProcess_ValidateDataStructure, hint);
  if (loaded->Scene == nullptr) loaded->Error = loaded->Importer->GetErrorString();
  // Ends the capture before the result is handed out, so nothing logged by a later load can land
  // in this Problems.
  Assimp::DefaultLogger::kill();
  return loaded;
}

// Runs tervolk-export on the scene bytes in a fresh directory; the output's
// bytes, or "" with a failure added.
std::string Exported(const std::string& scene, const std::string& output, std::vector<std::string> options = {}) {
  RunSetup setup;
  // The positional arguments follow the options, scene first and output second.
  options.push_back("scene.3ds");
  options.push_back(output);
  setup.Arguments = options;
  setup.Files["scene.3ds"] = RunFile{scene};
  const RunResult result = RunBinary(TERVOLK_EXPORT_BINARY, setup);
  const auto file = result.Files.find(output);
  // An exit status of 0 without the output file counts as a failure too. ADD_FAILURE does not end
  // the calling test, so callers have to cope with the empty string.
  if (result.ExitStatus != 0 || file == result.Files.end()) {
    ADD_FAILURE() << "tervolk-export ended with " << result.ExitStatus << ": " << result.Errors;
    return "";
  }
  return file->second;
}

// Walks from the node up to the root and puts each parent's matrix on the left, so a point goes
// through the node's own transform first. For a node N under a root R the loop makes N, then R *
// N. A null node gives the identity.
aiMatrix4x4 GlobalTransform(const aiNode* node) {
  aiMatrix4x4 m;
  for (; node != nullptr; node = node->mParent) m = node->mTransformation * m;
  return m;
}

// Gives null when no node has the name, so the tests assert on the result before using it.
const aiNode* Named(const aiScene* scene, const char* name) { return scene->mRootNode->FindNode(name); }

// The export and the read happen once for the suite, and the tests share the result without
// changing it. Setting up the suite leaves Sample null when the conversion or the export fails;
// SetUp then turns that into a failure of each test.
class AssimpReadsTheSample : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!ConvertedSample().Failure.empty()) return;
    const std::string glb = Exported(ConvertedSample().Bytes, "valley.glb");
    if (!glb.empty()) Sample = Load(glb, "glb");
  }
  static void TearDownTestSuite() { Sample.reset(); }
  void SetUp() override {
    ASSERT_EQ(ConvertedSample().Failure, "");
    // Tells two failures apart: with no Sample there was no glb to read, while a Sample without a
    // scene carries Assimp's own error.
    ASSERT_TRUE(Sample != nullptr && Sample->Scene != nullptr) << (Sample ? Sample->Error : "no glb");
  }
  static std::unique_ptr<Loaded> Sample;
};
std::unique_ptr<Loaded> AssimpReadsTheSample::Sample;

TEST_F(AssimpReadsTheSample, OneMeshAtThe3dsPositionsTurnedToYUp) {
  const aiScene* scene = Sample->Scene;
  // Empty means that neither the importer nor the validation step warned about the file.
  EXPECT_EQ(Sample->Problems, "");
  ASSERT_EQ(scene->mNumMeshes, 1u);
  const aiMesh* mesh = scene->mMeshes[0];
  EXPECT_EQ(std::string(mesh->mName.C_Str()), "Landscape");
  ASSERT_EQ(mesh->mNumVertices, unsigned(MeshVertexCount));
  ASSERT_EQ(mesh->mNumFaces, unsigned(MeshFaceCount));
  const aiNode* node = Named(scene, "Landscape");
  ASSERT_NE(node, nullptr);
  const aiMatrix4x4 toWorld = GlobalTransform(node);
  // Assimp turns the root's rotation into a single-precision matrix: a
  // thousandth of a unit on coordinates of thousands.
  for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
    // The file may keep the turn to y up in a node, so vertices are compared after the node
    // transforms. A 3DS point (100, 200, 50) must arrive at (100, 50, -200): height becomes y, and
    // the old y becomes -z.
    const aiVector3D world = toWorld * mesh->mVertices[i];
    const SceneVertex v = ExpectedVertex(int(i));
    ASSERT_NEAR(world.x, v.X, 2e-3) << "vertex " << i;
    ASSERT_NEAR(world.y, v.Z, 2e-3) << "vertex " << i;
    ASSERT_NEAR(world.z, -v.Y, 2e-3) << "vertex " << i;
  }
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const SceneFace e = ExpectedFace(int(f));
    ASSERT_EQ(mesh->mFaces[f].mNumIndices, 3u);
    // The corners must come in the same order, not merely be the same three. Turning z up into y
    // up is a rotation and not a mirroring, so the winding that makes a face look up is kept.
    ASSERT_EQ(mesh->mFaces[f].mIndices[0], e.A) << "face " << f;
    ASSERT_EQ(mesh->mFaces[f].mIndices[1], e.B) << "face " << f;
    ASSERT_EQ(mesh->mFaces[f].mIndices[2], e.C) << "face " << f;
  }
  ASSERT_TRUE(mesh->HasNormals());
  ASSERT_TRUE(mesh->HasVertexColors(0));
}

TEST_F(AssimpReadsTheSample, TheCameraStandsAtItsPlaceAndLooksAtItsTarget) {
  const aiScene* scene = Sample->Scene;
  ASSERT_EQ(scene->mNumCameras, 1u);
  const aiCamera* camera = scene->mCameras[0];
  EXPECT_EQ(std::string(camera->mName.C_Str()), "Camera01");
  const aiNode* node = Named(scene, "Camera01");
  ASSERT_NE(node, nullptr);
  const aiMatrix4x4 toWorld = GlobalTransform(node);
  // glTF puts a camera at its node's origin.
  const aiVector3D position = toWorld * aiVector3D(0, 0, 0);
  EXPECT_NEAR(position.x, CameraPosition[0], 1e-2);
  EXPECT_NEAR(position.y, CameraPosition[2], 1e-2);
  EXPECT_NEAR(position.z, -CameraPosition[1], 1e-2);
  // A direction takes just the 3x3 part of the matrix; the full one would add the node's position
  // to it.
  aiVector3D look = aiMatrix3x3(toWorld) * camera->mLookAt;
  look.Normalize();
  aiVector3D toTarget(CameraTarget[0] - CameraPosition[0], CameraTarget[2] - CameraPosition[2],
                      -(CameraTarget[1] - CameraPosition[1]));
  toTarget.Normalize();
  // Both vectors have length 1, so for small errors the length of their difference is the angle
  // between them in radians.
  EXPECT_NEAR((look - toTarget).Length(), 0, 1e-5);
  // Assimp 5.2 reports yfov x aspectRatio as the horizontal field of view.
  const double fov = 2400.0 / double(CameraFocal) * std::numbers::pi / 180;
  const double aspect = 4.0 / 3.0;
  // Converts the horizontal angle to the vertical one through the half-angle tangents. A focal
  // length of 50 would give 48 degrees across and 2 * atan(tan(24) / (4/3)), about 36.9 degrees,
  // upwards. Scaling the angle itself would give 36.
  const double yfov = 2 * std::atan(std::tan(fov / 2) / aspect);
  EXPECT_NEAR(camera->mAspect, aspect, 1e-6);
  EXPECT_NEAR(camera->mHorizontalFOV, yfov * aspect, 1e-6);
  // The planes hold the whole terrain, whose nearest vertex lies beyond the
  // 3DS far range of 1000.
  float nearest = 1e30f, farthest = 0;
  for (int i = 0; i < MeshVertexCount; ++i) {
    const SceneVertex v = ExpectedVertex(i);
    const aiVector3D offset(v.X - CameraPosition[0], v.Z - CameraPosition[2], -(v.Y - CameraPosition[1]));
    // The product of two aiVector3D is their dot product. As toTarget has length 1, this is the
    // depth along the view axis, which is what clip planes bound, and not the distance from the
    // camera.
    nearest = std::min(nearest, offset * toTarget);
    farthest = std::max(farthest, offset * toTarget);
  }
  // Guards the premise of this test: were the terrain nearer than this, a far plane taken from the
  // 3DS range could no longer be told from one that was fitted.
  EXPECT_GT(nearest, 1000);
  EXPECT_GT(camera->mClipPlaneNear, 0);
  EXPECT_LE(camera->mClipPlaneNear, nearest);
  EXPECT_GE(camera->mClipPlaneFar, farthest);
}

TEST_F(AssimpReadsTheSample, TheLightIsASunShiningOnTheTerrainsCentre) {
  const aiScene* scene = Sample->Scene;
  ASSERT_EQ(scene->mNumLights, 1u);
  const aiLight* light = scene->mLights[0];
  EXPECT_EQ(std::string(light->mName.C_Str()), "Light01");
  EXPECT_EQ(light->mType, aiLightSource_DIRECTIONAL);
  const aiNode* node = Named(scene, "Light01");
  ASSERT_NE(node, nullptr);
  aiVector3D direction = aiMatrix3x3(GlobalTransform(node)) * light->mDirection;
  direction.Normalize();
  // The terrain's box: x and y 0 to 7680, heights from the sample's lowest
  // to its highest point.
  float low = ExpectedVertex(0).Z, high = low;
  for (int i = 0; i < MeshVertexCount; ++i) {
    low = std::min(low, ExpectedVertex(i).Z);
    high = std::max(high, ExpectedVertex(i).Z);
  }
  // 3840 is half of 7680. The difference is taken on the 3DS axes and then turned to y up, height
  // second and y negated last, like the positions above.
  aiVector3D toCentre(3840 - LightPosition[0], (low + high) / 2 - LightPosition[2], -(3840 - LightPosition[1]));
  toCentre.Normalize();
  EXPECT_NEAR((direction - toCentre).Length(), 0, 1e-5);
  // Assimp folds the intensity into the colour.
  EXPECT_NEAR(light->mColorDiffuse.r, 3 * LightColour, 1e-5);
  EXPECT_NEAR(light->mColorDiffuse.g, 3 * LightColour, 1e-5);
  EXPECT_NEAR(light->mColorDiffuse.b, 3 * LightColour, 1e-5);
}

// Adds up the faces of all meshes, so the two sides may divide the same triangles into different
// numbers of meshes and still compare equal.
unsigned TriangleCount(const aiScene* scene) {
  unsigned count = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) count += scene->mMeshes[m]->mNumFaces;
  return count;
}

class AssimpReadsTheModels : public testing::TestWithParam<const char*> {};

TEST_P(AssimpReadsTheModels, AsManyTrianglesAsInThe3dsFile) {
  const std::string original = FileBytes(std::string("/usr/share/assimp/models/3DS/") + GetParam());
  ASSERT_FALSE(original.empty()) << "assimp-testmodels is not installed";
  const auto source = Load(original, "3ds");
  ASSERT_NE(source->Scene, nullptr) << source->Error;
  for (const char* output : {"model.glb", "model.gltf"}) {
    const std::string bytes = Exported(original, output);
    // Skipping the six characters of "model." leaves "glb" or "gltf" as the hint.
    const auto loaded = Load(bytes, output + 6);
    ASSERT_NE(loaded->Scene, nullptr) << output << ": " << loaded->Error;
    // Warnings are held against the exported file alone; what Assimp says about the 3DS source is
    // not compared.
    EXPECT_EQ(loaded->Problems, "") << output;
    EXPECT_EQ(TriangleCount(loaded->Scene), TriangleCount(source->Scene)) << output;
    EXPECT_EQ(loaded->Scene->mNumCameras, source->Scene->mNumCameras) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, AssimpReadsTheModels,
                         testing::Values("CameraRollAnim.3ds", "CameraRollAnimWithChildObject.3ds", "RotatingCube.3DS",
                                         "TargetCameraAnim.3ds", "cube_with_diffuse_texture.3DS",
                                         "cube_with_specular_texture.3DS", "cubes_with_alpha.3DS", "fels.3ds",
                                         "test1.3ds"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // GoogleTest accepts letters, digits and underscores in these names,
                           // and they must differ from one another. "RotatingCube.3DS" becomes
                           // "RotatingCube"; two models that differ only after the first dot would
                           // clash.
                           std::string name = info.param;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
