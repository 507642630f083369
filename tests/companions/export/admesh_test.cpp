// admesh, Debian's STL checker, on what tervolk-export makes of the sample:
// the solid closed (no facet with an open edge, none degenerate, none turned
// or with a wrong normal, one part) with the volume of the prisms under the
// terrain; the open surface with exactly the scene's triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/companions/export/admesh_report.h"
#include "tests/support/converted_sample.h"
#include "tests/support/dem_builder.h"
#include "tests/fixtures/valley_terrain.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_binary.h"

namespace {

// Runs tervolk-export on the sample with the options; the STL's bytes.
std::string SceneStl(const std::string& scene, std::vector<std::string> options) {
  RunSetup setup;
  options.push_back("VALLEY.3DS");
  options.push_back("valley.stl");
  setup.Arguments = options;
  setup.Files["VALLEY.3DS"] = RunFile{scene};
  const RunResult result = RunBinary(TERVOLK_EXPORT_BINARY, setup);
  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  const auto file = result.Files.find("valley.stl");
  return file == result.Files.end() ? "" : file->second;
}

std::string SampleStl(std::vector<std::string> options) {
  return SceneStl(ConvertedSample().Bytes, std::move(options));
}

// The volume between the sample's terrain, its heights stretched by
// exaggeration about the lowest point, and the plane `depth` below that
// point: per face its shadow's area times its corners' mean height.
double SamplePrismVolume(double exaggeration, double depth) {
  double low = 1e300;
  for (int i = 0; i < MeshVertexCount; ++i) low = std::min(low, double(ExpectedVertex(i).Z));
  double volume = 0;
  for (int f = 0; f < MeshFaceCount; ++f) {
    const SceneFace face = ExpectedFace(f);
    const SceneVertex a = ExpectedVertex(face.A), b = ExpectedVertex(face.B), c = ExpectedVertex(face.C);
    const double area =
        std::abs((double(b.X) - a.X) * (double(c.Y) - a.Y) - (double(b.Y) - a.Y) * (double(c.X) - a.X)) / 2;
    const double mean = (double(a.Z) + b.Z + c.Z) / 3;
    volume += area * ((mean - low) * exaggeration + depth);
  }
  return volume;
}

double SampleHeightRange() {
  double low = 1e300, high = -1e300;
  for (int i = 0; i < MeshVertexCount; ++i) {
    low = std::min(low, double(ExpectedVertex(i).Z));
    high = std::max(high, double(ExpectedVertex(i).Z));
  }
  return high - low;
}

// The signed volume of the STL's facets, summed in double precision.
double StlVolume(const std::string& stl) {
  double volume = 0;
  for (size_t at = 84; at + 50 <= stl.size(); at += 50) {
    double p[3][3];
    for (size_t k = 0; k < 3; ++k) {
      for (size_t axis = 0; axis < 3; ++axis) p[k][axis] = LittleSingle(stl, at + 12 + 12 * k + 4 * axis);
    }
    volume += p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
              p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
  }
  return volume / 6;
}

void ExpectClosed(const AdmeshReport& report, double facets) {
  const std::map<std::string, double>& f = report.Figures;
  ExpectClosedAsItStands(report);
  EXPECT_EQ(f.at("Number of facets"), facets) << report.Text;
  EXPECT_EQ(f.at("Number of parts"), 1) << report.Text;
}

class AdmeshChecks : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ConvertedSample().Failure, ""); }
};

TEST_F(AdmeshChecks, TheSolidIsClosedWithThePrismsVolume) {
  const std::string stl = SampleStl({"--solid"});
  const AdmeshReport report = Admesh(stl);
  ExpectClosed(report, 66560);
  const double expected = SamplePrismVolume(1, 0.05 * SampleHeightRange());
  EXPECT_NEAR(StlVolume(stl), expected, 1e-7 * expected);
  // admesh sums the volume in single precision.
  EXPECT_NEAR(report.Figures.at("Volume"), expected, 1e-4 * expected) << report.Text;
}

TEST_F(AdmeshChecks, AStretchedSolidScaledToMillimetres) {
  const std::string stl = SampleStl({"--base", "100", "--vertical-exaggeration", "2.5", "--scale-mm", "150"});
  const AdmeshReport report = Admesh(stl);
  ExpectClosed(report, 66560);
  const double scale = 150.0 / 7680.0;
  const double expected = SamplePrismVolume(2.5, 100) * scale * scale * scale;
  EXPECT_NEAR(StlVolume(stl), expected, 1e-7 * expected);
  EXPECT_NEAR(report.Figures.at("Volume"), expected, 1e-4 * expected) << report.Text;
  EXPECT_NEAR(report.Figures.at("Max X") - report.Figures.at("Min X"), 150, 1e-4) << report.Text;
  EXPECT_NEAR(report.Figures.at("Max Y") - report.Figures.at("Min Y"), 150, 1e-4) << report.Text;
}

TEST_F(AdmeshChecks, TheOpenSurfaceIsExactlyTheScenesTriangles) {
  const std::string stl = SampleStl({});
  const AdmeshReport report = Admesh(stl);
  EXPECT_EQ(report.Figures.at("Number of facets"), MeshFaceCount) << report.Text;
  EXPECT_EQ(report.Figures.at("Degenerate facets"), 0) << report.Text;
  // The border's 512 edges are open: 508 facets with one, the two corner
  // triangles with two.
  EXPECT_EQ(report.Figures.at("Facets with 1 disconnected edge"), 508) << report.Text;
  EXPECT_EQ(report.Figures.at("Facets with 2 disconnected edges"), 2) << report.Text;
  ASSERT_EQ(stl.size(), 84u + 50u * MeshFaceCount);
  for (int f = 0; f < MeshFaceCount; ++f) {
    const SceneFace face = ExpectedFace(f);
    const uint16_t corners[3] = {face.A, face.B, face.C};
    for (int k = 0; k < 3; ++k) {
      const SceneVertex v = ExpectedVertex(corners[k]);
      const size_t at = 84 + 50 * size_t(f) + 12 + 12 * size_t(k);
      ASSERT_EQ(LittleSingle(stl, at), v.X) << "facet " << f << " corner " << k;
      ASSERT_EQ(LittleSingle(stl, at + 4), v.Y) << "facet " << f << " corner " << k;
      ASSERT_EQ(LittleSingle(stl, at + 8), v.Z) << "facet " << f << " corner " << k;
    }
  }
}

TEST_F(AdmeshChecks, AMirroredTerrainFacingDownIsClosedFacingOut) {
  // A negative X spacing makes tervolk's triangles face -z; the solid turns
  // its top up, so the volume is the same as the sample's.
  DemFields fields;
  fields.SpacingX = -30;
  const ConvertedScene converted = ConvertDem(BuildDemFile(fields, ValleyHeights()).Bytes);
  ASSERT_EQ(converted.Failure, "");
  const std::string& scene = converted.Bytes;
  const std::string stl = SceneStl(scene, {"--solid"});
  const AdmeshReport report = Admesh(stl);
  ExpectClosed(report, 66560);
  const double expected = SamplePrismVolume(1, 0.05 * SampleHeightRange());
  EXPECT_NEAR(StlVolume(stl), expected, 1e-7 * expected);
  EXPECT_NEAR(report.Figures.at("Volume"), expected, 1e-4 * expected) << report.Text;
  EXPECT_EQ(report.Figures.at("Min X"), -7680) << report.Text;
}

// Simplified solids: closed, one part, walls along the simplified border,
// at every bound and facing either way, the bottom the base below the
// lowest point kept. (The bound holds at the vertices: even at 0 another
// choice of diagonals changes the volume between them.)
TEST_F(AdmeshChecks, SimplifiedSolidsAreClosed) {
  DemFields fields;
  fields.SpacingX = -30;
  const ConvertedScene mirrored = ConvertDem(BuildDemFile(fields, ValleyHeights()).Bytes);
  ASSERT_EQ(mirrored.Failure, "");
  double lowest = 1e300;
  for (int i = 0; i < MeshVertexCount; ++i) lowest = std::min(lowest, double(ExpectedVertex(i).Z));
  for (const std::string& scene : {ConvertedSample().Bytes, mirrored.Bytes}) {
    for (const double bound : {0.0, 1.0, 5.0, 20.0}) {
      const std::string stl = SceneStl(scene, {"--base", "100", "--max-error", std::to_string(bound)});
      ASSERT_GE(stl.size(), 84u);
      uint32_t facets = 0;
      for (size_t k = 0; k < 4; ++k) facets |= uint32_t{uint8_t(stl[80 + k])} << (8 * k);
      EXPECT_LT(facets, 66560u) << "bound " << bound;
      const AdmeshReport report = Admesh(stl);
      ExpectClosed(report, facets);
      // The lowest point kept is within the bound of the lowest of all.
      EXPECT_GE(report.Figures.at("Min Z"), lowest - 100) << report.Text;
      EXPECT_LE(report.Figures.at("Min Z"), lowest - 100 + bound) << report.Text;
    }
  }
}

}  // namespace
