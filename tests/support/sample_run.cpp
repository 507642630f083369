/*
 * Converts the bundled sample once per test program and lets tests compare other runs with that
 * result. The scene comes from the files of the cached run, which itself uses the cached sample
 * bytes, so the first request for the scene sets off both. The row builder works out the screen of
 * an interrupted run from the number of bytes written.
 */
#include "tests/support/sample_run.h"

#include <gtest/gtest.h>

#include "tests/support/bytes_text.h"
#include "tests/support/file_format.h"
#include "tests/support/screen.h"
#include "tests/support/tervolk_run.h"

const std::string& Sample() {
  static const std::string bytes = SampleDemBytes();
  return bytes;
}

const RunResult& SampleRun() {
  static const RunResult result = [] {
    RunSetup setup;
    setup.Arguments = {"-iVALLEY"};
    setup.Files = {{"VALLEY.DEM", RunFile{Sample()}}};
    return RunTervolk(setup);
  }();
  return result;
}

const std::string& SampleScene() {
  static const std::string scene = [] {
    auto found = SampleRun().Files.find("VALLEY.3DS");
    return found == SampleRun().Files.end() ? std::string() : found->second;
  }();
  return scene;
}

void ExpectFilesAfter(const RunResult& result, const std::map<std::string, std::string>& expected) {
  // Catches files that nobody expected, which the loop over the expected names never looks at.
  EXPECT_EQ(result.Files.size(), expected.size());
  for (const auto& [name, stated] : expected) {
    const std::string& bytes = stated == SceneMark ? SampleScene() : stated;
    auto found = result.Files.find(name);
    if (found == result.Files.end()) {
      ADD_FAILURE() << Printable(name) << " is missing";
      continue;
    }
    EXPECT_TRUE(found->second == bytes) << Printable(name) << " holds " << found->second.size() << " bytes, expected "
                                        << bytes.size() << " bytes of other content";
  }
}

std::vector<std::string> RowsCutAt(const std::string& outputShown, size_t sceneBytes) {
  std::vector<std::string> rows = RowsToSizes("VALLEY.DEM", outputShown);
  auto counter = [](const std::string& label, size_t count) { return count == 0 ? "" : label + std::to_string(count); };
  if (sceneBytes >= VertexRecords.End) {
    // A cut after the vertices but before the first face gives 0 rows; without this test the
    // unsigned subtraction would wrap to a huge count. The division drops a face row cut partway.
    const size_t faceRows = sceneBytes < FaceRecords.Begin ? 0 : (sceneBytes - FaceRecords.Begin) / FaceRowSize;
    rows.push_back(SampleCountRows[0]);
    rows.push_back(counter("  Faces    : ", size_t{2 * (MeshSide - 1)} * faceRows) + "^C");
  } else {
    const size_t vertexRows = (sceneBytes - VertexRecords.Begin) / VertexRowSize;
    rows.push_back(counter("  Vertices : ", size_t{MeshSide} * vertexRows) + "^C");
  }
  return rows;
}
