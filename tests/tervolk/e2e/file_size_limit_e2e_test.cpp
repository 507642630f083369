// A limit on the size of the files the process writes (ulimit -f), with
// SIGXFSZ at its default disposition as a shell leaves it. A scene write
// that passes the limit is run-time error 027 (EFBIG) at the place of that
// write, with every byte up to the limit in the file; a report into a log
// file that passes the limit is dropped and the conversion goes on.
#include <errno.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/file_format.h"
#include "tests/support/run_binary.h"
#include "tests/support/sample_run.h"
#include "tests/support/screen.h"
#include "tests/support/tervolk_run.h"

namespace {

// The rows after the size lines when a write after the counters fails: the
// counters, the first cameraRows camera lines, then the error line.
constexpr size_t CameraRowsToFocal = 6;
std::vector<std::string> AfterCameraRows(size_t cameraRows, const char* place) {
  std::vector<std::string> rows = SampleCountRows;
  rows.insert(rows.end(), ValleyCameraRows.begin(), ValleyCameraRows.begin() + static_cast<std::ptrdiff_t>(cameraRows));
  rows.push_back(RunTimeErrorRow(EFBIG, place));
  return rows;
}

// The scene passes the limit at every kind of write of the output stage: the
// status and the error line of the write that passed it, where that write
// leaves the cursor (after a counter's last digit, or on the row after a
// line), in both renderings, with every byte up to the limit in the file.
struct SceneLimitCase {
  const char* Name;
  size_t Limit;
  std::vector<std::string> RowsAfterSizes;
};

void PrintTo(const SceneLimitCase& c, std::ostream* out) { *out << c.Name; }

class SceneLimit : public testing::TestWithParam<std::tuple<SceneLimitCase, bool>> {};

TEST_P(SceneLimit, IsRunTimeError027AtThatWrite) {
  const auto& [limit, terminal] = GetParam();
  ASSERT_EQ(SampleScene().size(), SceneFileSize) << "the sample does not convert without a limit";
  RunSetup setup;
  setup.Arguments = {"-iVALLEY"};
  setup.Files = {{"VALLEY.DEM", RunFile{Sample()}}};
  setup.FileSizeLimitBytes = limit.Limit;
  setup.Terminal = terminal;
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, EFBIG));
  const std::vector<std::string> expected = Then(RowsToSizes("VALLEY.DEM", "VALLEY.3DS"), limit.RowsAfterSizes);
  ExpectScreen(setup, result, expected);
  ASSERT_EQ(result.Files.count("VALLEY.3DS"), 1u);
  const std::string& written = result.Files.at("VALLEY.3DS");
  EXPECT_EQ(written.size(), limit.Limit);
  EXPECT_TRUE(written == SampleScene().substr(0, limit.Limit)) << "the bytes written before the failure differ";
  EXPECT_TRUE(result.Files.at("VALLEY.DEM") == Sample());
}

INSTANTIATE_TEST_SUITE_P(
    FileSizeLimit, SceneLimit,
    testing::Combine(
        testing::Values(
            // 42 + 66 x 1548 = 102210 bytes hold 66 vertex rows; the 67th
            // passes 100 blocks of 1024 bytes, as "ulimit -f 100" sets.
            SceneLimitCase{
                "InsideTheVertexRows", 102400, {"  Vertices : 8514" + RunTimeErrorRow(EFBIG, VertexRowPlace)}},
            // Nothing of the file can be written.
            SceneLimitCase{"AtTheFirstByte", 1, {RunTimeErrorRow(EFBIG, SceneProloguePlace)}},
            // 42 + 64 x 1548 = 99114 bytes hold 64 vertex rows; the 65th passes 100000.
            SceneLimitCase{
                "InsideTheVertexRowsAt100000", 100000, {"  Vertices : 8256" + RunTimeErrorRow(EFBIG, VertexRowPlace)}},
            SceneLimitCase{"InsideTheVertexCount", SceneStart.End - 1, {RunTimeErrorRow(EFBIG, VertexCountPlace)}},
            SceneLimitCase{"AtTheFaceListHeader",
                           FaceListStart.Begin,
                           {SampleCountRows[0], RunTimeErrorRow(EFBIG, FaceListHeaderPlace)}},
            SceneLimitCase{
                "AtTheFaceCount", FaceListStart.End - 2, {SampleCountRows[0], RunTimeErrorRow(EFBIG, FaceCountPlace)}},
            // 199742 + 48 x 2048 = 298046 bytes hold 48 face rows.
            SceneLimitCase{"InsideTheFaceRows",
                           300000,
                           {SampleCountRows[0], "  Faces    : 12288" + RunTimeErrorRow(EFBIG, FaceRowPlace)}},
            SceneLimitCase{"AtTheCameraPrologue",
                           CameraPrologueBytes.Begin,
                           {SampleCountRows[0], SampleCountRows[1] + RunTimeErrorRow(EFBIG, CameraProloguePlace)}},
            SceneLimitCase{"AtTheCameraRecord", CameraRecordBytes.Begin,
                           AfterCameraRows(CameraRowsToFocal, CameraRecordPlace)},
            SceneLimitCase{"AtTheCameraRanges", CameraRangeBytes.Begin,
                           AfterCameraRows(CameraRowsToFocal, CameraRangesPlace)},
            SceneLimitCase{"AtTheLightPrologue", LightPrologueBytes.Begin,
                           AfterCameraRows(CameraRowsToFocal, LightProloguePlace)},
            SceneLimitCase{"AtTheLightPosition", LightPositionBytes.Begin,
                           AfterCameraRows(ValleyCameraRows.size(), LightPositionPlace)},
            SceneLimitCase{"AtTheLightSettings", LightSettingBytes.Begin,
                           AfterCameraRows(ValleyCameraRows.size(), LightSettingsPlace)}),
        testing::Bool()),
    [](const testing::TestParamInfo<SceneLimit::ParamType>& info) {
      return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "_Terminal" : "_Log");
    });

// Standard output appended to a log file that already holds Before bytes:
// what passes the limit is dropped, and the scene is written or fails as it
// would with the log fitting.
struct LogLimitCase {
  const char* Name;
  size_t Limit;
  size_t Before;
  int Status;
  // Bytes the scene holds at the end.
  size_t SceneSize;
};

void PrintTo(const LogLimitCase& c, std::ostream* out) { *out << c.Name; }

class LogLimit : public testing::TestWithParam<LogLimitCase> {};

TEST_P(LogLimit, DropsTheReportPastTheLimit) {
  const LogLimitCase& log = GetParam();
  ASSERT_EQ(SampleScene().size(), SceneFileSize) << "the sample does not convert without a limit";
  const std::string before(log.Before, 'L');
  RunSetup setup;
  setup.Arguments = {"-iVALLEY"};
  setup.Files = {{"VALLEY.DEM", RunFile{Sample()}}, {"RUN.LOG", RunFile{before}}};
  setup.OutputFile = "RUN.LOG";
  setup.FileSizeLimitBytes = log.Limit;
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, log.Status));
  ASSERT_EQ(result.Files.count("RUN.LOG"), 1u);
  const std::string& written = result.Files.at("RUN.LOG");
  // The log holds what it held and as much of the report as fits.
  const size_t room = log.Limit > log.Before ? log.Limit - log.Before : 0;
  const std::string expected = before + SampleRun().Output.substr(0, room);
  EXPECT_TRUE(written == expected) << "the log holds " << written.size() << " bytes, expected " << expected.size();
  ASSERT_EQ(result.Files.count("VALLEY.3DS"), 1u);
  const std::string& scene = result.Files.at("VALLEY.3DS");
  EXPECT_EQ(scene.size(), log.SceneSize);
  EXPECT_TRUE(scene == SampleScene().substr(0, log.SceneSize)) << "the scene differs";
}

INSTANTIATE_TEST_SUITE_P(FileSizeLimit, LogLimit,
                         testing::Values(
                             // The limit is reached inside the report: its first 300 bytes stay.
                             LogLimitCase{"ReachedInsideTheReport", 470000, 470000 - 300, 0, SceneFileSize},
                             LogLimitCase{"AlreadyPassedByTheLog", 470000, 480000, 0, SceneFileSize},
                             // The scene fails at its own write; the error line has no room.
                             LogLimitCase{"PassedByTheLogAndTheScene", 102400, 200000, EFBIG, 102400}),
                         [](const testing::TestParamInfo<LogLimitCase>& info) { return std::string(info.param.Name); });

}  // namespace
