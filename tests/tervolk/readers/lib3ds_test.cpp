// lib3ds 1.3 loads the converted sample. It is read through I/O functions of
// the test's own over a copy of the file in memory, which note every read or
// seek past the end: lib3ds's own file loading reports success even for a
// cut-off file.
#include <gtest/gtest.h>
#include <lib3ds/camera.h>
#include <lib3ds/chunk.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/light.h>
#include <lib3ds/mesh.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/converted_sample.h"

namespace {

// The file under test and the place reached in it. Position stays from 0 to the size of Bytes:
// MemorySeek refuses a target outside that range, and MemoryRead moves on by no more than is left.
struct MemoryFile {
  std::string Bytes;
  long Position = 0;
  // Every access past the end, as text; lib3ds must cause none.
  std::vector<std::string> Overruns;
};

// Signed, so that a seek before the start gives a negative number to compare.
long Size(const MemoryFile& file) { return static_cast<long>(file.Bytes.size()); }

// Once an overrun is noted the error stays set for the rest of the load, since nothing empties the
// list.
Lib3dsBool MemoryError(void* self) {
  return static_cast<MemoryFile*>(self)->Overruns.empty() ? LIB3DS_FALSE : LIB3DS_TRUE;
}

long MemorySeek(void* self, long offset, Lib3dsIoSeek origin) {
  auto& file = *static_cast<MemoryFile*>(self);
  const long base = origin == LIB3DS_SEEK_SET ? 0 : origin == LIB3DS_SEEK_CUR ? file.Position : Size(file);
  const long target = base + offset;
  // The end itself is a valid place to stand. In a file of 100 bytes at position 40, a relative
  // seek of 60 reaches 100 and succeeds; one of 61 is noted, returns -1 and leaves the position at
  // 40.
  if (target < 0 || target > Size(file)) {
    file.Overruns.push_back("seek to " + std::to_string(target) + " in a file of " + std::to_string(Size(file)));
    return -1;
  }
  file.Position = target;
  return 0;
}

long MemoryTell(void* self) { return static_cast<MemoryFile*>(self)->Position; }

size_t MemoryRead(void* self, void* buffer, size_t size) {
  auto& file = *static_cast<MemoryFile*>(self);
  const auto left = static_cast<size_t>(Size(file) - file.Position);
  const size_t count = size < left ? size : left;
  // A short read is noted but still hands over what is left: 4 bytes asked for at position 8 of 10
  // copy 2, move to 10 and return 2.
  if (count < size) {
    file.Overruns.push_back("read of " + std::to_string(size) + " bytes at " + std::to_string(file.Position) +
                            " in a file of " + std::to_string(Size(file)));
  }
  std::memcpy(buffer, file.Bytes.data() + file.Position, count);
  file.Position += static_cast<long>(count);
  return count;
}

size_t MemoryWrite(void*, const void*, size_t) { return 0; }

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text.empty() ? "(none)" : text;
}

// What lib3ds made of one file.
struct Loaded {
  MemoryFile File;
  bool ReadReported = false;
  Lib3dsWord MainChunkId = 0;
  Lib3dsDword MainChunkLength = 0;
  Lib3dsFile* Scene = nullptr;
};

// The main chunk's header through lib3ds's own chunk reader, then the whole
// file through lib3ds_file_read; both over the same strict I/O.
void Load(Loaded& loaded, const std::string& bytes) {
  // Expects a fresh Loaded: the position, the overruns and the scene of an earlier load are not
  // cleared here.
  loaded.File.Bytes = bytes;
  // The I/O object keeps a pointer to loaded.File, so Loaded must stay in place until
  // lib3ds_io_free.
  Lib3dsIo* io = lib3ds_io_new(&loaded.File, MemoryError, MemorySeek, MemoryTell, MemoryRead, MemoryWrite);
  Lib3dsChunk chunk{};
  if (lib3ds_chunk_read(&chunk, io)) {
    loaded.MainChunkId = chunk.chunk;
    loaded.MainChunkLength = chunk.size;
  }
  // Back to the start, because lib3ds_file_read expects the main chunk's header, which the read
  // above has already passed.
  lib3ds_io_seek(io, 0, LIB3DS_SEEK_SET);
  loaded.Scene = lib3ds_file_new();
  // Not enough by itself: callers also look at the overruns, which both passes add to the same
  // list.
  loaded.ReadReported = lib3ds_file_read(loaded.Scene, io) == LIB3DS_TRUE;
  lib3ds_io_free(io);
}

// Works after a load that never happened and when called twice, since a null scene is skipped and
// the pointer is cleared.
void Unload(Loaded& loaded) {
  if (loaded.Scene != nullptr) lib3ds_file_free(loaded.Scene);
  loaded.Scene = nullptr;
}

// Nine significant digits tell every single from its neighbours.
std::string Show(float x, float y, float z) {
  char text[96];
  // A float takes at most 15 characters this way, as in -1.17549435e-38, so the whole text is 51
  // at most and fits.
  std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", static_cast<double>(x), static_cast<double>(y),
                static_cast<double>(z));
  return text;
}

std::string Show(const float* v) { return Show(v[0], v[1], v[2]); }

std::string Show(const SceneVertex& v) { return Show(v.X, v.Y, v.Z); }

std::string Show(uint16_t a, uint16_t b, uint16_t c, uint16_t flags) {
  char text[64];
  std::snprintf(text, sizeof text, "(%u, %u, %u, 0x%04X)", a, b, c, flags);
  return text;
}

std::string Show(const Lib3dsFace& face) { return Show(face.points[0], face.points[1], face.points[2], face.flags); }

std::string Show(const SceneFace& face) { return Show(face.A, face.B, face.C, face.Flags); }

class Lib3dsSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Read once for the whole suite. After a failed conversion Sample keeps its defaults, and
    // TearDownTestSuite has nothing to free.
    if (ConvertedSample().Failure.empty()) Load(Sample, ConvertedSample().Bytes);
  }
  static void TearDownTestSuite() { Unload(Sample); }

  void SetUp() override {
    ASSERT_EQ(ConvertedSample().Failure, "") << "the sample was not converted";
    ASSERT_TRUE(Sample.ReadReported) << "lib3ds_file_read failed; accesses past the end:\n"
                                     << Joined(Sample.File.Overruns);
    // A separate check, as a read that reports success may still have run past the end.
    ASSERT_EQ(Joined(Sample.File.Overruns), "(none)") << "lib3ds read past the end of the file";
  }

  static Loaded Sample;
};

Loaded Lib3dsSample::Sample;

TEST_F(Lib3dsSample, ReadsTheWholeFileAsOneMainChunk) {
  EXPECT_EQ(Sample.MainChunkId, 0x4D4D);
  // A chunk's length includes its own header, so the main chunk's is the size of the whole file.
  EXPECT_EQ(Sample.MainChunkLength, SceneFileSize) << "main chunk length against a file of " << SceneFileSize;
  EXPECT_EQ(Sample.File.Bytes.size(), SceneFileSize);
  EXPECT_EQ(Sample.File.Position, static_cast<long>(SceneFileSize)) << "lib3ds stopped short of the file's end";
}

TEST_F(Lib3dsSample, HoldsOneMeshOneCameraAndOneLight) {
  const Lib3dsFile& scene = *Sample.Scene;
  ASSERT_NE(scene.meshes, nullptr);
  EXPECT_STREQ(scene.meshes->name, "Landscape");
  // The message is built only when the check fails, so next is not followed while it is null.
  EXPECT_EQ(scene.meshes->next, nullptr) << "a second mesh " << scene.meshes->next->name;
  ASSERT_NE(scene.cameras, nullptr);
  EXPECT_STREQ(scene.cameras->name, "Camera01");
  EXPECT_EQ(scene.cameras->next, nullptr);
  ASSERT_NE(scene.lights, nullptr);
  EXPECT_STREQ(scene.lights->name, "Light01");
  EXPECT_EQ(scene.lights->next, nullptr);
  // No materials and no keyframe section are written.
  EXPECT_EQ(scene.materials, nullptr);
  EXPECT_EQ(scene.nodes, nullptr);
}

TEST_F(Lib3dsSample, EveryPointLiesOnTheSampleTerrain) {
  const Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(Sample.Scene, "Landscape");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->points, static_cast<Lib3dsDword>(MeshVertexCount));
  // The corners of the terrain by name, then every point.
  const struct {
    const char* Name;
    int Index;
  } corners[] = {{"first", 0},
                 {"end of the first row", MeshSide - 1},
                 {"start of the last row", MeshVertexCount - MeshSide},
                 {"last", MeshVertexCount - 1}};
  // With 129 points a side these are 0, 128, 16512 and 16640.
  for (const auto& corner : corners) {
    EXPECT_EQ(Show(mesh->pointL[corner.Index].pos), Show(ExpectedVertex(corner.Index)))
        << corner.Name << " point " << corner.Index;
  }
  int wrong = 0;
  // Stops at the fifth wrong point, so that one shift in the data does not give thousands of
  // failures.
  for (int index = 0; index < MeshVertexCount && wrong < 5; ++index) {
    const SceneVertex expected = ExpectedVertex(index);
    const float* pos = mesh->pointL[index].pos;
    if (pos[0] == expected.X && pos[1] == expected.Y && pos[2] == expected.Z) continue;
    ++wrong;
    ADD_FAILURE() << "point " << index << " (mesh row " << index / MeshSide << ", column " << index % MeshSide
                  << "): " << Show(pos) << ", expected " << Show(expected);
  }
}

TEST_F(Lib3dsSample, FacesAreTwoTrianglesPerCellWithTheirFlagWords) {
  const Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(Sample.Scene, "Landscape");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->faces, static_cast<Lib3dsDword>(MeshFaceCount));
  // The first and the last two faces, as a 3DS user would read them off.
  const struct {
    int Index;
    const char* Expected;
  } named[] = {{0, "(0, 130, 129, 0x04B3)"},
               {1, "(1, 130, 0, 0x04B5)"},
               {MeshFaceCount - 2, "(16510, 16640, 16639, 0x04B3)"},
               {MeshFaceCount - 1, "(16511, 16640, 16510, 0x04B5)"}};
  // Cell 0 has the corners 0, 1, 129 and 130, split along the line from 0 to 130; the last cell
  // has 16510, 16511, 16639 and 16640. These literals do not depend on ExpectedFace.
  for (const auto& face : named) EXPECT_EQ(Show(mesh->faceL[face.Index]), face.Expected) << "face " << face.Index;

  int first = 0;
  int second = 0;
  int wrong = 0;
  for (int index = 0; index < MeshFaceCount; ++index) {
    const Lib3dsFace& face = mesh->faceL[index];
    for (const Lib3dsWord corner : face.points) {
      EXPECT_LT(corner, mesh->points) << "face " << index << " " << Show(face);
    }
    first += face.flags == FirstTriangleFlags;
    second += face.flags == SecondTriangleFlags;
    const SceneFace expected = ExpectedFace(index);
    // The limit of five holds back only this report; the loop runs on, because the two counts need
    // every face.
    if (wrong < 5 && (face.points[0] != expected.A || face.points[1] != expected.B || face.points[2] != expected.C ||
                      face.flags != expected.Flags)) {
      ++wrong;
      ADD_FAILURE() << "face " << index << ": " << Show(face) << ", expected " << Show(expected);
    }
  }
  // One face of each kind per cell: 128 * 128 = 16384 of each.
  EXPECT_EQ(first, MeshFaceCount / 2) << "faces with the flag word 0x04B3";
  EXPECT_EQ(second, MeshFaceCount / 2) << "faces with the flag word 0x04B5";
}

TEST_F(Lib3dsSample, CameraShowsItsFocalAsAFieldOfView) {
  const Lib3dsCamera* camera = lib3ds_file_camera_by_name(Sample.Scene, "Camera01");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(Show(camera->position), Show(CameraPosition));
  EXPECT_EQ(Show(camera->target), Show(CameraTarget));
  EXPECT_EQ(camera->roll, CameraBank);
  // lib3ds keeps no lens: it turns the focal back into 2400 / focal, which
  // gives the very field of view that lens 50 makes.
  EXPECT_EQ(camera->fov, 2400.0f / CameraFocal);
  // The same value as a plain number: a focal changed both in the converter and in CameraFocal
  // would pass the check above and fail here. It puts the focal near 67.626.
  EXPECT_EQ(camera->fov, 35.489346f);
  EXPECT_EQ(camera->near_range, CameraNearRange);
  EXPECT_EQ(camera->far_range, CameraFarRange);
}

TEST_F(Lib3dsSample, LightIsAnOmniLightWithTheFixedSettings) {
  const Lib3dsLight* light = lib3ds_file_light_by_name(Sample.Scene, "Light01");
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(Show(light->position), Show(LightPosition));
  EXPECT_EQ(Show(light->color), Show(LightColour, LightColour, LightColour));
  EXPECT_EQ(light->multiplier, LightMultiplier);
  EXPECT_EQ(light->outer_range, LightOuterRange);
  EXPECT_EQ(light->inner_range, LightInnerRange);
  EXPECT_FALSE(light->spot_light);
  EXPECT_FALSE(light->off);
}

// The strict I/O is what makes a loading test mean something: a cut-off
// scene is caught by it or by the main chunk's length.
TEST(Lib3dsCutOff, IsNoticedWhereverTheFileEnds) {
  ASSERT_EQ(ConvertedSample().Failure, "");
  const std::string& whole = ConvertedSample().Bytes;
  const struct {
    const char* Name;
    size_t Length;
  } cuts[] = {{"half the file", SceneFileSize / 2},
              {"inside the face list", 300000},
              {"end of the camera's prologue", 461907},
              {"one byte short", SceneFileSize - 1}};
  for (const auto& cut : cuts) {
    // A new Loaded for each cut, so that no overrun of an earlier one is counted.
    Loaded loaded;
    Load(loaded, whole.substr(0, cut.Length));
    EXPECT_NE(Joined(loaded.File.Overruns), "(none)")
        << cut.Name << " (" << cut.Length << " bytes): no read past the end";
    // The header lies at the front and survives each of these cuts, so it still gives the full
    // length, which no longer matches what is left.
    EXPECT_NE(loaded.MainChunkLength, cut.Length) << cut.Name;
    // Reached in each round, because the checks above do not return on failure.
    Unload(loaded);
  }
}

}  // namespace
