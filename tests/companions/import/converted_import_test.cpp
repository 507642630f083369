// The converter on every imported file: it takes each one (status 0, a scene
// of 462033 bytes), and lib3ds reads back the DEM's heights at the even rows
// and columns, a camera that frames the whole terrain from the south, and a
// light that stands north-west of the terrain's centre.
#include <gtest/gtest.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/companions/import/dem_reading.h"
#include "tests/companions/import/real_rasters.h"
#include "tests/support/run_binary.h"

namespace {

constexpr size_t SceneSize = 462033;

// Source is both the key RasterFiles looks up and the import's first argument; Options follow the
// DEM's name on the command line.
struct ImportCase {
  const char* Name;
  std::string Source;
  std::vector<std::string> Options;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ImportCase's namespace;
// without it a failure would print the struct's raw bytes.
void PrintTo(const ImportCase& imported, std::ostream* out) { *out << imported.Name; }

class ConvertedImportTest : public ::testing::TestWithParam<ImportCase> {};

double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

TEST_P(ConvertedImportTest, TervolkConvertsItAndLib3dsReadsTheTerrainBack) {
  ASSERT_EQ(MakeRealRasters().Failure, "");
  const ImportCase& imported = GetParam();
  RunSetup import;
  import.Files = RasterFiles(imported.Source);
  import.Arguments = {imported.Source, "TERRAIN.DEM"};
  import.Arguments.insert(import.Arguments.end(), imported.Options.begin(), imported.Options.end());
  const RunResult importRun = RunBinary(TERVOLK_IMPORT_BINARY, import);
  ASSERT_EQ(importRun.ExitStatus, 0) << importRun.Errors;
  const std::string demBytes = importRun.Files.at("TERRAIN.DEM");
  const ReadDem dem = ReadDemBytes(demBytes);
  ASSERT_EQ(dem.Failure, "");

  RunSetup convert;
  convert.Files["TERRAIN.DEM"].Bytes = demBytes;
  convert.Arguments = {"-ITERRAIN"};
  // lib3ds loads from a path, so the directory must outlive the run; the test then removes it
  // itself.
  convert.KeepDirectory = true;
  const RunResult converted = RunBinary(TERVOLK_BINARY, convert);
  ASSERT_EQ(converted.ExitStatus, 0) << converted.Output;
  ASSERT_EQ(converted.Files.count("TERRAIN.3DS"), 1u);
  EXPECT_EQ(converted.Files.at("TERRAIN.3DS").size(), SceneSize);
  const std::string scenePath = converted.Directory + "/TERRAIN.3DS";
  Lib3dsFile* scene = lib3ds_file_load(scenePath.c_str());
  std::error_code ignored;
  // Removed before the check on scene, which leaves the test when the load failed; a loaded scene
  // is in memory by now and no longer needs the file.
  std::filesystem::remove_all(converted.Directory, ignored);
  ASSERT_NE(scene, nullptr);

  const Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(scene, "Landscape");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->points, 129u * 129u);
  // Stops the comparison after 5 bad vertices, so a shifted mesh does not report all 16641.
  int wrong = 0;
  float y = 0.0f;
  for (int i = 0; i < 129; ++i) {
    float x = 0.0f;
    for (int j = 0; j < 129 && wrong < 5; ++j) {
      // Vertex 131 is i = 1, j = 2, and takes its height from DEM row 2, column 4.
      const float* p = mesh->pointL[129 * i + j].pos;
      const float height = dem.Heights[static_cast<size_t>(2 * i)][static_cast<size_t>(2 * j)];
      if (p[0] != x || p[1] != y || p[2] != height) {
        ++wrong;
        ADD_FAILURE() << "vertex " << i << ", " << j << ": (" << p[0] << ", " << p[1] << ", " << p[2] << "), expected ("
                      << x << ", " << y << ", " << height << ")";
      }
      // The comparison is exact, so x grows by repeated single-precision addition; 2 * j *
      // SpacingX could round differently in the last bit.
      x = x + 2.0f * dem.SpacingX;
    }
    y = y + 2.0f * dem.SpacingY;
  }

  // The camera stands south of the centre, 30 degrees up, and sees every
  // vertex within its horizontal field of view and that of a 4:3 picture;
  // the fit is tight, so some vertex lies at an edge.
  ASSERT_NE(scene->cameras, nullptr);
  const Lib3dsCamera& camera = *scene->cameras;
  double toCamera[3], forward[3];
  for (int k = 0; k < 3; ++k) toCamera[k] = camera.position[k] - camera.target[k];
  EXPECT_NEAR(Degrees(std::atan2(toCamera[0], toCamera[1])), 180.0, 0.5);
  EXPECT_NEAR(Degrees(std::atan2(toCamera[2], std::hypot(toCamera[0], toCamera[1]))), 30.0, 0.5);
  const double length = std::sqrt(toCamera[0] * toCamera[0] + toCamera[1] * toCamera[1] + toCamera[2] * toCamera[2]);
  for (int k = 0; k < 3; ++k) forward[k] = -toCamera[k] / length;
  // This is forward x (0, 0, 1): looking due north, (0, 1, 0), gives (1, 0, 0), east. Its length
  // is the cosine of the camera's pitch, about 0.87 at 30 degrees, hence the divisions by
  // rightLength.
  const double right[3] = {forward[1], -forward[0], 0.0};
  const double rightLength = std::hypot(right[0], right[1]);
  // up = right x forward, right being level.
  const double up[3] = {right[1] * forward[2] / rightLength, -right[0] * forward[2] / rightLength,
                        (right[0] * forward[1] - right[1] * forward[0]) / rightLength};
  // fov is the full horizontal angle in degrees; the tangent of its half is the picture's
  // half-width at depth 1.
  const double tanHorizontal = std::tan(camera.fov / 2 * std::numbers::pi / 180.0);
  const double tanVertical = tanHorizontal * 3.0 / 4.0;
  double widest = 0.0;
  for (Lib3dsDword v = 0; v < mesh->points; ++v) {
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = mesh->pointL[v].pos[k] - camera.position[k];
    const double depth = d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2];
    const double across = (d[0] * right[0] + d[1] * right[1]) / rightLength;
    const double upward = d[0] * up[0] + d[1] * up[1] + d[2] * up[2];
    // Checked before dividing: a vertex behind the camera would give negative ratios and pass
    // unnoticed under the maximum.
    ASSERT_GT(depth, 0.0) << "vertex " << v << " behind the camera";
    // A ratio of 1 is the picture's edge: 50 across at depth 100 with a tangent of 0.5 gives 50 /
    // 100 / 0.5 = 1.
    widest = std::max({widest, std::fabs(across) / depth / tanHorizontal, std::fabs(upward) / depth / tanVertical});
  }
  EXPECT_LE(widest, 1.005);
  EXPECT_GE(widest, 0.95);

  // The light, where the converter put it, seen from the terrain's centre at
  // its mean height: bearing 315 (north-west), 45 degrees up.
  ASSERT_NE(scene->lights, nullptr);
  const float* light = scene->lights->position;
  double mean = 0.0;
  for (const auto& row : dem.Heights) {
    for (int16_t height : row) mean += height;
  }
  mean /= 258.0 * 258.0;
  // The mesh spans 128 steps of two spacings, 256 in all, so its centre lies 128 spacings from the
  // origin.
  const double toLight[3] = {light[0] - 128.0 * dem.SpacingX, light[1] - 128.0 * dem.SpacingY, light[2] - mean};
  // With east before north, atan2 gives a compass bearing from -180 to 180: (-1, 1) gives -45,
  // which becomes 315.
  double bearing = Degrees(std::atan2(toLight[0], toLight[1]));
  if (bearing < 0) bearing += 360.0;
  EXPECT_NEAR(bearing, 315.0, 1.0);
  EXPECT_NEAR(Degrees(std::atan2(toLight[2], std::hypot(toLight[0], toLight[1]))), 45.0, 1.0);
  lib3ds_file_free(scene);
}

// Name ends up in the test's name, so it must be unique and hold only letters, digits and
// underscores. The PNG carries no georeference, so its case gives the spacing.
INSTANTIATE_TEST_SUITE_P(
    Import, ConvertedImportTest,
    ::testing::Values(ImportCase{"GeoTiff", "jacksboro.tif", {}}, ImportCase{"AsciiGrid", "jacksboro.asc", {}},
                      ImportCase{"Png", "jacksboro.png", {"--spacing", "74.5", "92.5"}},
                      ImportCase{
                          "SrtmTile", "N36W085.hgt", {"--bounds", "-84.41375", "36.44625", "-84.0779", "36.7329"}},
                      ImportCase{"Bathymetry", "topobathy.tif", {}}, ImportCase{"NoDataHoles", "holes.tif", {}},
                      ImportCase{"Exaggerated", "jacksboro.tif", {"--vertical-exaggeration", "3"}}),
    [](const ::testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.Name); });

}  // namespace
