// tervolk-import refuses a source whose coordinate system is longer than a
// terrain description holds for the preview and the export, so that no
// description it writes is one they refuse; one at the limit is written.
// The source is an ESRI ASCII grid whose .prj names a local system.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/run_binary.h"

namespace {

std::string Grid() {
  std::string text = "ncols 20\nnrows 20\nxllcorner 0\nyllcorner 0\ncellsize 30\n";
  for (int row = 0; row < 20; ++row) {
    for (int column = 0; column < 20; ++column) text += std::to_string(100 + row * 3 + column) + " ";
    text += "\n";
  }
  return text;
}

// A local system whose name takes that many bytes; GDAL gives it back as
// WKT 72 bytes longer (its unit and axes).
std::string LocalSystem(size_t name) { return "LOCAL_CS[\"" + std::string(name, 'a') + "\",UNIT[\"metre\",1]]"; }

TEST(ImportDescribedSource, ACoordinateSystemLongerThanADescriptionHoldsIsRefused) {
  RunSetup setup;
  setup.Files["a.asc"].Bytes = Grid();
  setup.Files["a.prj"].Bytes = LocalSystem(65536 - 72 + 1);
  setup.Arguments = {"a.asc", "A.DEM"};
  const RunResult over = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  EXPECT_EQ(over.ExitStatus, 1);
  EXPECT_EQ(over.Errors,
            "tervolk-import: a.asc: its coordinate system takes 65537 bytes of WKT, more than the 65536 a terrain "
            "description holds for the preview and the export\n");
  EXPECT_EQ(over.Files.size(), 2U) << "a file was written";

  setup.Files["a.prj"].Bytes = LocalSystem(65536 - 72);
  const RunResult at = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  ASSERT_EQ(at.ExitStatus, 0) << at.Errors;
  const nlohmann::json description = nlohmann::json::parse(at.Files.at("A.terrain.json"));
  EXPECT_EQ(description.at("coordinate_system").get<std::string>().size(), 65536U);
}

}  // namespace
