// Damaged input and failing devices, end to end: the bundled sample cut at
// every byte of its header and through its rows, thousands of seeded byte
// changes of it, outputs that cannot be written, the break key, and names
// that stretch the command line. Every run must end with a documented status
// and exactly the screen and files that status leaves, never with a signal.
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/errors.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen.h"

namespace {

constexpr size_t SceneFileSize = 462033;
// A lens of 0 stops the file after CameraPrologue.
constexpr size_t SceneSizeBeforeCamera = 461907;
constexpr size_t HeaderSize = 1024;
constexpr int GridRows = 258;
constexpr size_t RowBufferSize = 774;

// Byte ranges of the scene file: the vertex records, the camera record and
// the light position depend on the input; everything else is fixed.
constexpr size_t VertexRecordsBegin = 42;
constexpr size_t VertexRecordsEnd = 199734;
constexpr size_t VertexRecordSize = 12;
constexpr size_t VertexRowSize = 1548;
constexpr size_t FaceRecordsBegin = 199742;
constexpr size_t FaceRowSize = 2048;
constexpr size_t CameraRecordBegin = 461907;
constexpr size_t CameraRecordEnd = 461939;
constexpr size_t LightPositionBegin = 461973;
constexpr size_t LightPositionEnd = 461985;

// Header fields of the sample (big-endian).
constexpr size_t NameOffset = 0x020;
constexpr size_t CommentOffset = 0x040;
constexpr size_t ColumnCountOffset = 0x088;
constexpr size_t RowCountOffset = 0x08C;
constexpr size_t DataOffsetOffset = 0x094;
constexpr size_t SpacingXOffset = 0x0B0;
constexpr size_t SpacingYOffset = 0x0B4;
constexpr size_t LensOffset = 0x0E4;
constexpr size_t LightOffset = 0x130;
constexpr size_t ReadHeaderEnd = 0x138;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

const std::string& Sample() {
  static const std::string bytes = SampleDemBytes();
  return bytes;
}

uint8_t ByteAt(const std::string& bytes, uint64_t at) { return static_cast<uint8_t>(bytes[static_cast<size_t>(at)]); }

uint32_t BigEndian32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(ByteAt(bytes, at)) << 24 | static_cast<uint32_t>(ByteAt(bytes, at + 1)) << 16 |
         static_cast<uint32_t>(ByteAt(bytes, at + 2)) << 8 | ByteAt(bytes, at + 3);
}

bool IsNanBits(uint32_t bits) { return (bits & 0x7FFF'FFFFu) > 0x7F80'0000u; }

uint64_t DataOffsetOf(const std::string& file) {
  const uint32_t offset = BigEndian32(file, DataOffsetOffset);
  return offset == 0 ? 2048 : offset;
}

std::string RunTimeErrorRow(int number, FailPlace place) {
  char row[64];
  std::snprintf(row, sizeof row, "Runtime error %03d at %04X:%04X.", number, static_cast<unsigned>(place >> 16),
                static_cast<unsigned>(place & 0xFFFFu));
  return row;
}

// The rows of the sample's complete run, as the report documents them for
// its header: VALLEY, SAMPLE-GRID, spacing 30, the camera and the light.
std::vector<std::string> ReadingRows(const std::string& inputShown) {
  return Screen({"Reading DEM file : " + inputShown});
}

const std::vector<std::string> SampleTextRows = {"  Name    : VALLEY", "  Comment : SAMPLE-GRID"};
const std::vector<std::string> SampleSizeRows = {"  Size X   :  7740", "  Size Y   :  7740"};

// The rows of a run of the sample up to the "Writing" line, and up to the
// "Size Y" line.
std::vector<std::string> RowsToWriting(const std::string& inputShown, const std::string& outputShown) {
  return Then(Then(ReadingRows(inputShown), SampleTextRows), {"  Line : 258", "", "Writing 3DS file : " + outputShown});
}

std::vector<std::string> RowsToSizes(const std::string& inputShown, const std::string& outputShown) {
  return Then(RowsToWriting(inputShown, outputShown), SampleSizeRows);
}

std::vector<std::string> CompleteRows(const std::string& inputShown, const std::string& outputShown) {
  return Then(Then(RowsToSizes(inputShown, outputShown), {"  Vertices : 16641", "  Faces    : 32768"}),
              ValleyCameraRows);
}

RunResult RunTervolk(const RunSetup& setup) { return RunBinary(TERVOLK_BINARY, setup); }

std::string Printable(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}

std::string Describe(const RunSetup& setup, const RunResult& result) {
  std::string text = "arguments:";
  for (const std::string& word : setup.Arguments) text += " \"" + Printable(word) + "\"";
  text += setup.Terminal ? " on a terminal" : " on a pipe";
  text += "\nexit status " + std::to_string(result.ExitStatus) + ", signal " + std::to_string(result.Signal) +
          (result.TimedOut ? ", timed out" : "") + "\n";
  if (!result.SetupFailure.empty()) text += "set-up failure: " + result.SetupFailure + "\n";
  if (!result.Errors.empty()) text += "standard error:\n" + result.Errors + "\n";
  text += "screen:\n" + ShowRows(setup.Terminal ? TerminalRows(result.Output) : ScreenRows(result.Output));
  text += "files:";
  for (const auto& [name, bytes] : result.Files)
    text += " " + Printable(name) + " (" + std::to_string(bytes.size()) + ")";
  return text + "\n";
}

// What a run of the sample with no fault gives: its scene, the reference for
// every run that reaches the output stage.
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

TEST(Sample, ConvertsWithTheDocumentedReport) {
  ASSERT_GT(Sample().size(), 2048u) << "samples/VALLEY.DEM is missing";
  const RunResult& result = SampleRun();
  SCOPED_TRACE(Describe(RunSetup{}, result));
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Errors, "");
  EXPECT_EQ(ScreenRows(result.Output), CompleteRows("VALLEY.DEM", "VALLEY.3DS"));
  EXPECT_EQ(SampleScene().size(), SceneFileSize);
}

// ---------------------------------------------------------------------------
// The sweep: what a damaged copy of the sample must give, worked out from its
// bytes, and a check of each run against it.

enum class RowsEnd { Complete, Damaged, Short };

struct RowsVerdict {
  RowsEnd End = RowsEnd::Complete;
  int RowsDone = 0;
  FailPlace Place = PlaceRowLength;
};

// Follows the row records from the data offset as the decoder reads them. A
// token is judged from its count byte before its bytes are read: one that
// passes the packed length (with fewer than two bytes left, any token does)
// or the 774-byte row buffer makes the row damaged; a read that the file
// cannot satisfy is a short read at that place.
RowsVerdict WalkRows(const std::string& file, uint64_t at) {
  auto has = [&](uint64_t count) { return at <= file.size() && file.size() - at >= count; };
  for (int row = 0; row < GridRows; ++row) {
    if (!has(2)) return {RowsEnd::Short, row, PlaceRowLength};
    const size_t packedLength = static_cast<size_t>(ByteAt(file, at)) << 8 | ByteAt(file, at + 1);
    at += 2;
    size_t consumed = 0;
    size_t written = 0;
    do {
      if (packedLength - consumed < 2) return {RowsEnd::Damaged, row, PlaceRowLength};
      if (!has(1)) return {RowsEnd::Short, row, PlaceCountByte};
      const int count = static_cast<int8_t>(ByteAt(file, at));
      at += 1;
      if (count >= 1) {
        const auto literal = static_cast<size_t>(count) + 1;
        if (literal + 1 > packedLength - consumed || literal > RowBufferSize - written)
          return {RowsEnd::Damaged, row, PlaceRowLength};
        if (!has(literal)) return {RowsEnd::Short, row, PlaceLiteralBytes};
        at += literal;
        consumed += literal + 1;
        written += literal;
      } else {
        const auto copies = static_cast<size_t>(1 - count);
        if (copies > RowBufferSize - written) return {RowsEnd::Damaged, row, PlaceRowLength};
        if (!has(1)) return {RowsEnd::Short, row, PlaceRunValue};
        at += 1;
        consumed += 2;
        written += copies;
      }
    } while (consumed != packedLength);
  }
  return {RowsEnd::Complete, GridRows, PlaceRowLength};
}

// Header bytes a change may touch, and the rows of a complete run that
// show them.
struct ShownField {
  size_t Begin;
  size_t End;
  size_t Row;  // index in CompleteRows
};

constexpr size_t FirstTailRow = 7;  // "  Line : 258" in CompleteRows
constexpr size_t FacesRow = 13;
const ShownField ShownFields[] = {
    {SpacingXOffset, SpacingXOffset + 4, 10},  // Size X
    {SpacingYOffset, SpacingYOffset + 4, 11},  // Size Y
    {0x0C0, 0x0C4, 15},                        // Position X
    {0x0CC, 0x0D0, 15},                        // Target X
    {0x0C4, 0x0C8, 16},                        // Position Y
    {0x0D0, 0x0D4, 16},                        // Target Y
    {0x0C8, 0x0CC, 17},                        // Position Z
    {0x0D4, 0x0D8, 17},                        // Target Z
    {0x0D8, 0x0DC, 18},                        // Bank
    {LensOffset, LensOffset + 4, 19},          // focal
    {LightOffset, LightOffset + 8, 21},        // the light line
};

struct ByteChange {
  size_t At;
  uint8_t Value;
};

// A copy of the sample cut off after Size bytes, with some bytes changed.
// The bytes are made only for the run, so that thousands of cases stay small.
struct SweepCase {
  std::string Name;
  size_t Size = 0;
  std::vector<ByteChange> Changes;
  // Offsets whose bytes differ from the sample's.
  std::vector<size_t> Changed;
  std::string Bytes;
};

void MakeBytes(SweepCase& sweep) {
  sweep.Bytes = Sample().substr(0, sweep.Size);
  for (const ByteChange& change : sweep.Changes) sweep.Bytes[change.At] = static_cast<char>(change.Value);
}

bool ChangedWithin(const SweepCase& sweep, size_t begin, size_t end) {
  return std::any_of(sweep.Changed.begin(), sweep.Changed.end(), [&](size_t at) { return at >= begin && at < end; });
}

// What the run must leave: the status, the screen (rows not compared are
// empty optionals), and the output file's size (none when not made).
struct Outcome {
  int Status = 0;
  std::vector<std::optional<std::string>> Rows;
  // The name and comment rows are not compared: changed texts may hold line
  // feeds and make more rows. The head rows are then matched at the start,
  // the rest at the end.
  size_t HeadRows = 0;
  bool TextsChanged = false;
  std::optional<size_t> OutputSize;
};

std::vector<std::optional<std::string>> Compared(const std::vector<std::string>& rows) {
  return std::vector<std::optional<std::string>>(rows.begin(), rows.end());
}

Outcome Predict(const SweepCase& sweep) {
  const std::string& file = sweep.Bytes;
  Outcome outcome;
  outcome.Rows = Compared(ReadingRows("VALLEY.DEM"));
  outcome.HeadRows = outcome.Rows.size();
  auto fail = [&](int status, const std::vector<std::string>& rows) {
    outcome.Status = status;
    for (const std::string& row : rows) outcome.Rows.emplace_back(row);
    return outcome;
  };

  if (file.size() < HeaderSize) return fail(100, {RunTimeErrorRow(100, PlaceHeaderRead)});
  if (BigEndian32(file, ColumnCountOffset) != 258 || BigEndian32(file, RowCountOffset) != 258)
    return fail(5, {"This is not a 258x258 DEM file"});
  // The name and comment rows, compared when their bytes are the sample's.
  outcome.TextsChanged = ChangedWithin(sweep, NameOffset, ColumnCountOffset);
  for (const std::string& row : SampleTextRows) {
    if (outcome.TextsChanged) {
      outcome.Rows.emplace_back();
    } else {
      outcome.Rows.emplace_back(row);
    }
  }
  if (IsNanBits(BigEndian32(file, SpacingXOffset))) return fail(207, {RunTimeErrorRow(207, PlaceSpacingX)});
  if (IsNanBits(BigEndian32(file, SpacingYOffset))) return fail(207, {RunTimeErrorRow(207, PlaceSpacingY)});

  const RowsVerdict rows = WalkRows(file, DataOffsetOf(file));
  const std::string counter = "  Line : " + std::to_string(rows.RowsDone);
  if (rows.End == RowsEnd::Short) {
    const std::string error = RunTimeErrorRow(100, rows.Place);
    return fail(100, {rows.RowsDone == 0 ? error : counter + error});
  }
  if (rows.End == RowsEnd::Damaged) {
    const std::string message = "Damaged DEM file: row " + std::to_string(rows.RowsDone + 1);
    return fail(6, rows.RowsDone == 0 ? std::vector<std::string>{message} : std::vector<std::string>{counter, message});
  }

  // The output stage: the rows of a complete run, less those that show a
  // changed field. A lens of 0 stops after the face counter.
  std::vector<std::string> complete = CompleteRows("VALLEY.DEM", "VALLEY.3DS");
  const bool lensZero = BigEndian32(file, LensOffset) == 0;
  const size_t last = lensZero ? FacesRow : complete.size() - 1;
  if (lensZero) complete[FacesRow] += RunTimeErrorRow(200, PlaceCameraArithmetic);
  outcome.Status = lensZero ? 200 : 0;
  outcome.OutputSize = lensZero ? SceneSizeBeforeCamera : SceneFileSize;
  for (size_t row = FirstTailRow; row <= last; ++row) {
    bool shown = true;
    for (const ShownField& field : ShownFields)
      if (field.Row == row && ChangedWithin(sweep, field.Begin, field.End)) shown = false;
    if (shown) {
      outcome.Rows.emplace_back(complete[row]);
    } else {
      outcome.Rows.emplace_back();
    }
  }
  return outcome;
}

std::string ShowExpected(const Outcome& outcome) {
  std::string text;
  for (size_t i = 0; i < outcome.Rows.size(); ++i)
    text += "  " + std::to_string(i + 1) + ": " + (outcome.Rows[i] ? "\"" + *outcome.Rows[i] + "\"" : "(any)") + "\n";
  return text;
}

std::string CompareRows(const Outcome& outcome, const std::vector<std::string>& rows) {
  auto matches = [&](size_t expectedIndex, size_t rowIndex) {
    const auto& expected = outcome.Rows[expectedIndex];
    return !expected || *expected == rows[rowIndex];
  };
  bool same = true;
  if (!outcome.TextsChanged) {
    same = rows.size() == outcome.Rows.size();
    for (size_t i = 0; same && i < rows.size(); ++i) same = matches(i, i);
  } else {
    // The two text rows may have become more rows.
    same = rows.size() >= outcome.Rows.size();
    for (size_t i = 0; same && i < outcome.HeadRows; ++i) same = matches(i, i);
    const size_t tail = outcome.Rows.size() - outcome.HeadRows - SampleTextRows.size();
    for (size_t k = 1; same && k <= tail; ++k) same = matches(outcome.Rows.size() - k, rows.size() - k);
  }
  if (same) return {};
  return "screen differs; expected:\n" + ShowExpected(outcome);
}

// The scene of a changed sample: the fixed parts and the face list always
// equal the sample's scene; the vertex x and y, the camera and the light do
// unless the header fields behind them changed.
std::string CompareScene(const SweepCase& sweep, const Outcome& outcome, const std::string& scene) {
  const std::string& reference = SampleScene();
  if (scene.size() != *outcome.OutputSize)
    return "the scene holds " + std::to_string(scene.size()) + " bytes, not " + std::to_string(*outcome.OutputSize);
  auto same = [&](size_t begin, size_t end) {
    end = std::min(end, scene.size());
    return begin >= end || scene.compare(begin, end - begin, reference, begin, end - begin) == 0;
  };
  if (!same(0, VertexRecordsBegin) || !same(VertexRecordsEnd, CameraRecordBegin) ||
      !same(CameraRecordEnd, LightPositionBegin) || !same(LightPositionEnd, SceneFileSize))
    return "a fixed part of the scene or its face list differs from the sample's";
  if (!ChangedWithin(sweep, SpacingXOffset, SpacingYOffset + 4)) {
    for (size_t at = VertexRecordsBegin; at < VertexRecordsEnd; at += VertexRecordSize)
      if (!same(at, at + 8)) return "vertex x or y at " + std::to_string(at) + " differs from the sample's";
  }
  if (scene.size() == SceneFileSize) {
    if (!ChangedWithin(sweep, 0x0C0, 0x0DC) && !ChangedWithin(sweep, LensOffset, LensOffset + 4) &&
        !same(CameraRecordBegin, CameraRecordEnd))
      return "the camera record differs from the sample's";
    if (!ChangedWithin(sweep, LightOffset, LightOffset + 8) && !same(LightPositionBegin, LightPositionEnd))
      return "the light position differs from the sample's";
  }
  return {};
}

// "" when the run ended as predicted, else what differed.
std::string CheckSweepRun(const SweepCase& sweep, const RunResult& result) {
  const Outcome outcome = Predict(sweep);
  std::string problems;
  if (!result.SetupFailure.empty()) return "set-up failure: " + result.SetupFailure;
  if (result.TimedOut) problems += "timed out; ";
  if (result.Signal != 0) problems += "ended by signal " + std::to_string(result.Signal) + "; ";
  if (result.ExitStatus != outcome.Status)
    problems += "status " + std::to_string(result.ExitStatus) + ", expected " + std::to_string(outcome.Status) + "; ";
  if (!result.Errors.empty()) problems += "standard error: " + result.Errors + "; ";
  for (char byte : result.Output) {
    if (byte != '\n' && static_cast<unsigned char>(byte) < 0x20) {
      problems += "control byte in the log; ";
      break;
    }
  }
  std::string rows = CompareRows(outcome, ScreenRows(result.Output));
  if (!rows.empty()) problems += rows;

  auto input = result.Files.find("VALLEY.DEM");
  if (input == result.Files.end() || input->second != sweep.Bytes) problems += "the input file was changed; ";
  auto scene = result.Files.find("VALLEY.3DS");
  if (!outcome.OutputSize) {
    if (scene != result.Files.end()) problems += "an output file was made before the output stage; ";
  } else if (scene == result.Files.end()) {
    problems += "no output file; ";
  } else {
    std::string difference = CompareScene(sweep, outcome, scene->second);
    if (!difference.empty()) problems += difference + "; ";
  }
  if (result.Files.size() != (outcome.OutputSize ? 2u : 1u)) problems += "other files were made; ";
  if (problems.empty()) return {};
  return sweep.Name + ": " + problems + "\nscreen:\n" + ShowRows(ScreenRows(result.Output));
}

// Runs the cases on several threads (each run is a few milliseconds of a
// separate process) and reports every case that differed, up to a limit.
void RunSweep(const std::vector<SweepCase>& cases) {
  ASSERT_GT(Sample().size(), 2048u) << "samples/VALLEY.DEM is missing";
  ASSERT_EQ(SampleScene().size(), SceneFileSize) << "the sample itself does not convert";
  std::vector<std::string> problems(cases.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t index = next++; index < cases.size(); index = next++) {
      SweepCase sweep = cases[index];
      MakeBytes(sweep);
      RunSetup setup;
      setup.Arguments = {"-iVALLEY"};
      setup.Files = {{"VALLEY.DEM", RunFile{sweep.Bytes}}};
      setup.TimeoutSeconds = 30;
      problems[index] = CheckSweepRun(sweep, RunTervolk(setup));
    }
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(worker);
  for (std::thread& thread : pool) thread.join();

  size_t failures = 0;
  for (const std::string& problem : problems) {
    if (problem.empty()) continue;
    if (++failures <= 10) ADD_FAILURE() << problem;
  }
  EXPECT_EQ(failures, 0u) << "of " << cases.size() << " runs";
}

SweepCase CutAt(size_t size) { return SweepCase{"cut at " + std::to_string(size), size, {}, {}, {}}; }

// The byte ranges of the sample's row records, from its data offset.
std::vector<std::pair<size_t, size_t>> SampleRecords() {
  std::vector<std::pair<size_t, size_t>> records;
  size_t at = static_cast<size_t>(DataOffsetOf(Sample()));
  for (int row = 0; row < GridRows && at + 2 <= Sample().size(); ++row) {
    const size_t end = at + 2 + (static_cast<size_t>(ByteAt(Sample(), at)) << 8 | ByteAt(Sample(), at + 1));
    records.emplace_back(at, end);
    at = end;
  }
  return records;
}

TEST(Sweep, SampleCutInsideItsHeader) {
  std::vector<SweepCase> cases;
  for (size_t size = 0; size <= HeaderSize; ++size) cases.push_back(CutAt(size));
  // Past the header but before the rows: the first row cannot be read.
  for (size_t size : {size_t{1025}, size_t{1500}, size_t{2047}}) cases.push_back(CutAt(size));
  RunSweep(cases);
}

TEST(Sweep, SampleCutThroughItsRows) {
  const auto records = SampleRecords();
  ASSERT_EQ(records.size(), static_cast<size_t>(GridRows));
  ASSERT_EQ(WalkRows(Sample(), DataOffsetOf(Sample())).End, RowsEnd::Complete);
  std::vector<SweepCase> cases;
  // Every byte of the first and of the last record: the packed length, count
  // bytes, literal bytes and run values; the end of the last record is the
  // whole sample.
  for (int row : {0, GridRows - 1}) {
    const auto [begin, end] = records[static_cast<size_t>(row)];
    for (size_t size = begin; size <= end; ++size) cases.push_back(CutAt(size));
  }
  // Seeded cuts anywhere else in the rows, the ends of the banks among them.
  std::mt19937 random(20261222);
  const size_t rowsBegin = records[1].first;
  const size_t rowsEnd = records[GridRows - 1].first;
  for (int i = 0; i < 150; ++i) cases.push_back(CutAt(rowsBegin + random() % (rowsEnd - rowsBegin)));
  for (size_t row : {85u, 86u, 171u, 172u}) cases.push_back(CutAt(records[row].first));
  RunSweep(cases);
}

// The offsets of the sample's packed lengths and count bytes: a change there
// changes how the rest of the row, or of the file, is read.
std::vector<size_t> SampleStructure() {
  std::vector<size_t> offsets;
  for (const auto& [begin, end] : SampleRecords()) {
    offsets.push_back(begin);
    offsets.push_back(begin + 1);
    for (size_t at = begin + 2; at < end;) {
      offsets.push_back(at);
      const int count = static_cast<int8_t>(ByteAt(Sample(), at));
      at += count >= 1 ? static_cast<size_t>(count) + 2 : 2;
    }
  }
  return offsets;
}

// count changes at offsets drawn from the list, or from begin to end when it
// is empty, each to a value other than the byte's own.
SweepCase Changed(std::mt19937& random, int number, size_t begin, size_t end, int count,
                  const std::vector<size_t>& offsets = {}) {
  SweepCase sweep{"", Sample().size(), {}, {}, {}};
  std::string what;
  for (int i = 0; i < count; ++i) {
    const size_t at = offsets.empty() ? begin + random() % (end - begin) : offsets[random() % offsets.size()];
    // A second change at the same offset changes the first one's value.
    uint8_t old = ByteAt(Sample(), at);
    for (const ByteChange& earlier : sweep.Changes)
      if (earlier.At == at) old = earlier.Value;
    const auto value = static_cast<uint8_t>(old ^ (1 + random() % 255));
    sweep.Changes.push_back({at, value});
    sweep.Changed.push_back(at);
    char text[48];
    std::snprintf(text, sizeof text, " [%zu] %02X->%02X", at, old, value);
    what += text;
  }
  sweep.Name = "change " + std::to_string(number) + ":" + what;
  return sweep;
}

TEST(Sweep, SampleWithChangedRowBytes) {
  std::mt19937 random(5);
  std::vector<SweepCase> cases;
  const size_t rowsBegin = static_cast<size_t>(DataOffsetOf(Sample()));
  const std::vector<size_t> structure = SampleStructure();
  // Any byte of the rows (mostly heights), then packed lengths and count
  // bytes only (mostly damaged rows and files that end early).
  for (int number = 0; number < 1600; ++number)
    cases.push_back(Changed(random, number, rowsBegin, Sample().size(), 1 + static_cast<int>(random() % 3)));
  for (int number = 1600; number < 2400; ++number)
    cases.push_back(Changed(random, number, 0, 0, 1 + static_cast<int>(random() % 2), structure));
  // Packed lengths set whole: 0 and 1, which even the first token passes, and
  // longer last rows, whose reading runs into the end of the file.
  const auto records = SampleRecords();
  auto withLength = [&](size_t row, size_t length) {
    const size_t at = records[row].first;
    SweepCase sweep{"row " + std::to_string(row) + " packed length " + std::to_string(length),
                    Sample().size(),
                    {{at, static_cast<uint8_t>(length >> 8)}, {at + 1, static_cast<uint8_t>(length)}},
                    {at, at + 1},
                    {}};
    return sweep;
  };
  const size_t lastLength = records.back().second - records.back().first - 2;
  for (size_t row : {size_t{0}, size_t{85}, size_t{257}}) {
    cases.push_back(withLength(row, 0));
    cases.push_back(withLength(row, 1));
  }
  for (size_t more : {1, 2, 3, 300, 0xFFFF - 1000})
    cases.push_back(withLength(GridRows - 1, std::min<size_t>(lastLength + more, 0xFFFF)));
  RunSweep(cases);
}

TEST(Sweep, SampleWithChangedHeaderBytes) {
  std::mt19937 random(7);
  std::vector<SweepCase> cases;
  for (int number = 0; number < 800; ++number) {
    // Mostly the bytes the program reads, sometimes any byte of the header.
    const size_t begin = number % 5 == 4 ? 0 : NameOffset;
    const size_t end = number % 5 == 4 ? HeaderSize : ReadHeaderEnd;
    cases.push_back(Changed(random, number, begin, end, 1 + static_cast<int>(random() % 2)));
  }
  // The fields that decide the outcome, set whole.
  auto with = [](const std::string& name, size_t offset, uint32_t value) {
    SweepCase sweep{name, Sample().size(), {}, {}, {}};
    for (size_t i = 0; i < 4; ++i) {
      const auto byte = static_cast<uint8_t>(value >> (24 - 8 * i));
      sweep.Changes.push_back({offset + i, byte});
      if (ByteAt(Sample(), offset + i) != byte) sweep.Changed.push_back(offset + i);
    }
    return sweep;
  };
  cases.push_back(with("column count 257", ColumnCountOffset, 257));
  cases.push_back(with("row count 0x02010000", RowCountOffset, 0x02010000));
  cases.push_back(with("data offset 1024", DataOffsetOffset, 1024));
  cases.push_back(with("data offset 2048", DataOffsetOffset, 2048));
  cases.push_back(with("data offset 2049", DataOffsetOffset, 2049));
  cases.push_back(with("data offset at the end", DataOffsetOffset, static_cast<uint32_t>(Sample().size())));
  cases.push_back(with("data offset 0xFFFFFFFF", DataOffsetOffset, 0xFFFF'FFFFu));
  cases.push_back(with("X spacing NaN", SpacingXOffset, 0x7FC0'0000u));
  cases.push_back(with("Y spacing signalling NaN", SpacingYOffset, 0xFF80'0001u));
  cases.push_back(with("lens 0", LensOffset, 0));
  RunSweep(cases);
}

// ---------------------------------------------------------------------------
// Outputs that cannot be written, inputs that are not files, and outputs that
// replace existing files.

struct FaultCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::map<std::string, RunFile> Files;
  std::map<std::string, mode_t> Directories;
  int Status;
  std::vector<std::string> Rows;
  // The regular files afterwards; "SCENE" stands for the sample's scene.
  std::map<std::string, std::string> FilesAfter;
  bool Unprivileged = false;
};

const std::string SceneMark = "SCENE";

std::vector<FaultCase> FaultCases() {
  const std::map<std::string, RunFile> sample = {{"VALLEY.DEM", RunFile{Sample()}}};
  const std::map<std::string, std::string> sampleAfter = {{"VALLEY.DEM", Sample()}};
  auto withScene = [&](const std::string& name) {
    std::map<std::string, std::string> after = sampleAfter;
    after[name] = SceneMark;
    return after;
  };
  return {
      // The first write, ScenePrologue, fails: the error line stands on the
      // row after the Size Y line.
      {"FullDevice",
       {"-iVALLEY", "-o/dev/./full"},
       sample,
       {},
       101,
       Then(RowsToSizes("VALLEY.DEM", "/DEV/./FULL"), {RunTimeErrorRow(101, PlaceScenePrologue)}),
       sampleAfter},
      {"MissingDirectory",
       {"-iVALLEY", "-oNODIR/OUT"},
       sample,
       {},
       2,
       Then(RowsToWriting("VALLEY.DEM", "NODIR/OUT.3DS"), {RunTimeErrorRow(2, PlaceOutputCreate)}),
       sampleAfter},
      // As nobody when the tests run as root, so that the mode holds.
      {"DirectoryNotWritable",
       {"-iVALLEY", "-oLOCKED/OUT"},
       sample,
       {{"LOCKED", 0555}},
       13,
       Then(RowsToWriting("VALLEY.DEM", "LOCKED/OUT.3DS"), {RunTimeErrorRow(13, PlaceOutputCreate)}),
       sampleAfter,
       true},
      {"OutputIsADirectory",
       {"-iVALLEY"},
       sample,
       {{"VALLEY.3DS", 0755}},
       21,
       Then(RowsToWriting("VALLEY.DEM", "VALLEY.3DS"), {RunTimeErrorRow(21, PlaceOutputCreate)}),
       sampleAfter},
      {"InputIsADirectory",
       {"-iVALLEY"},
       {},
       {{"VALLEY.DEM", 0755}},
       3,
       {"", BannerTopRow, BannerMiddleRow, BannerBottomRow, "Could not open VALLEY.DEM"},
       {}},
      // The input is closed before the output is made in its place.
      {"OutputIsTheInput",
       {"-iVALLEY", "-oValley.Dem"},
       sample,
       {},
       0,
       CompleteRows("VALLEY.DEM", "VALLEY.DEM"),
       {{"VALLEY.DEM", SceneMark}}},
      {"OutputIsTheInputInOtherCase",
       {"-ivalley", "-oVALLEY.DEM"},
       {{"valley.dem", RunFile{Sample()}}},
       {},
       0,
       CompleteRows("VALLEY.DEM", "VALLEY.DEM"),
       {{"valley.dem", SceneMark}}},
      {"LongerOutputReplaced",
       {"-iVALLEY"},
       {{"VALLEY.DEM", RunFile{Sample()}}, {"VALLEY.3DS", RunFile{std::string(SceneFileSize + 40000, '\xAA')}}},
       {},
       0,
       CompleteRows("VALLEY.DEM", "VALLEY.3DS"),
       withScene("VALLEY.3DS")},
  };
}

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.Name; }

class FaultTest : public testing::TestWithParam<std::tuple<FaultCase, bool>> {};

TEST_P(FaultTest, EndsWithTheStatusTheScreenAndTheFilesOfTheFailure) {
  const auto& [fault, terminal] = GetParam();
  if (fault.Arguments.size() > 1 && fault.Arguments[1] == "-o/dev/./full" && access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no writable /dev/full";
  if (fault.Unprivileged && !UnprivilegedRunUnavailable().empty()) GTEST_SKIP() << UnprivilegedRunUnavailable();
  RunSetup setup;
  setup.Arguments = fault.Arguments;
  setup.Files = fault.Files;
  setup.Directories = fault.Directories;
  setup.Unprivileged = fault.Unprivileged;
  setup.Terminal = terminal;
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, fault.Status));
  if (terminal) {
    EXPECT_EQ(TerminalRows(result.Output), fault.Rows) << "expected:\n" << ShowRows(fault.Rows);
    const TerminalCursor cursor = TerminalCursorAfter(result.Output);
    EXPECT_EQ(cursor.Row, static_cast<int>(fault.Rows.size()) + 1);
    EXPECT_EQ(cursor.Column, 1);
  } else {
    EXPECT_EQ(ScreenRows(result.Output), fault.Rows) << "expected:\n" << ShowRows(fault.Rows);
  }
  std::map<std::string, std::string> after = fault.FilesAfter;
  for (auto& [name, bytes] : after)
    if (bytes == SceneMark) bytes = SampleScene();
  EXPECT_EQ(result.Files.size(), after.size());
  for (const auto& [name, bytes] : after) {
    auto found = result.Files.find(name);
    ASSERT_NE(found, result.Files.end()) << name << " is missing";
    EXPECT_TRUE(found->second == bytes) << name << " holds " << found->second.size() << " bytes, expected "
                                        << bytes.size() << " bytes of other content";
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, FaultTest, testing::Combine(testing::ValuesIn(FaultCases()), testing::Bool()),
                         [](const testing::TestParamInfo<FaultTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "_Terminal" : "_Log");
                         });

// A device that fills up at a given size, at every kind of write of the
// output stage: a limit on the file size, with SIGXFSZ ignored, makes the
// write that passes it fail with EFBIG (27). The file keeps every byte up to
// the limit, and the error line stands where the failed write leaves the
// cursor: after a counter's last digit, or on the row after a line.
struct FillCase {
  const char* Name;
  size_t Limit;
  std::vector<std::string> RowsAfterSizes;
};

class DeviceFillsUp : public testing::TestWithParam<FillCase> {};

TEST_P(DeviceFillsUp, StopsAtTheWriteThatPassesTheLimit) {
  const FillCase& fill = GetParam();
  ASSERT_EQ(SampleScene().size(), SceneFileSize) << "the sample itself does not convert";
  RunSetup setup;
  setup.Arguments = {"-iVALLEY"};
  setup.Files = {{"VALLEY.DEM", RunFile{Sample()}}};
  setup.FileSizeLimitBytes = fill.Limit;
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, EFBIG));
  const std::vector<std::string> expected = Then(RowsToSizes("VALLEY.DEM", "VALLEY.3DS"), fill.RowsAfterSizes);
  EXPECT_EQ(ScreenRows(result.Output), expected) << "expected:\n" << ShowRows(expected);
  ASSERT_EQ(result.Files.count("VALLEY.3DS"), 1u);
  const std::string& written = result.Files.at("VALLEY.3DS");
  EXPECT_EQ(written.size(), fill.Limit);
  EXPECT_TRUE(written == SampleScene().substr(0, fill.Limit)) << "the bytes written before the failure differ";
}

std::vector<std::string> CameraRowsToFocal() {
  return std::vector<std::string>(ValleyCameraRows.begin(), ValleyCameraRows.begin() + 6);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, DeviceFillsUp,
    testing::Values(
        // 42 + 64 x 1548 = 99114 bytes hold 64 vertex rows; the 65th passes 100000.
        FillCase{"InsideTheVertexRows", 100000, {"  Vertices : 8256" + RunTimeErrorRow(EFBIG, PlaceVertexRow)}},
        FillCase{"InsideTheVertexCount", 41, {RunTimeErrorRow(EFBIG, PlaceVertexCount)}},
        FillCase{"AtTheFaceListHeader",
                 199734,
                 {"  Vertices : 16641", RunTimeErrorRow(EFBIG, PlaceFaceListHeader)}},
        // 199742 + 48 x 2048 = 298046 bytes hold 48 face rows.
        FillCase{"InsideTheFaceRows",
                 300000,
                 {"  Vertices : 16641", "  Faces    : 12288" + RunTimeErrorRow(EFBIG, PlaceFaceRow)}},
        FillCase{"AtTheCameraPrologue",
                 461886,
                 {"  Vertices : 16641", "  Faces    : 32768" + RunTimeErrorRow(EFBIG, PlaceCameraPrologue)}},
        FillCase{"AtTheCameraRecord",
                 461907,
                 Then(Then({"  Vertices : 16641", "  Faces    : 32768"}, CameraRowsToFocal()),
                      {RunTimeErrorRow(EFBIG, PlaceCameraRecord)})},
        FillCase{"AtTheLightSettings",
                 461985,
                 Then(Then({"  Vertices : 16641", "  Faces    : 32768"}, ValleyCameraRows),
                      {RunTimeErrorRow(EFBIG, PlaceLightSettings)})}),
    [](const testing::TestParamInfo<FillCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// The break key. The output goes into a named pipe that the test reads: once
// the pipe is full the writer waits, and the interrupt comes while it does.
// The waiting write ends there: "^C" follows the last counter shown, and what
// the write had passed stays in the pipe.

// Reads what is there within the deadline; false once the writer is gone.
bool ReadAvailable(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd poll{fd, POLLIN, 0};
    if (::poll(&poll, 1, 50) <= 0) continue;
    char buffer[8192];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<size_t>(got));
      return true;
    }
    if (got == 0) return false;
  }
  return false;
}

char ProcessState(pid_t pid) {
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

int BytesInPipe(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

TEST(BreakKey, StopsInsideTheWaitingWriteWithStatus255) {
  ASSERT_EQ(SampleScene().size(), SceneFileSize) << "the sample itself does not convert";
  RunSetup setup;
  setup.Arguments = {"-iVALLEY", "-oSLOW"};
  setup.Files = {{"VALLEY.DEM", RunFile{Sample()}}};
  setup.Fifos = {"SLOW.3DS"};
  setup.TimeoutSeconds = 60;
  StartedRun run = StartBinary(TERVOLK_BINARY, setup);
  ASSERT_EQ(run.Result.SetupFailure, "");
  ASSERT_GT(run.Pid, 0);

  // Opened without waiting, so a binary that never opens its output cannot
  // hold the test; the first poll then waits for the writer's first bytes.
  const int fifo = open((run.Directory + "/SLOW.3DS").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string drained;
  while (drained.size() < 100 && ReadAvailable(fifo, drained, deadline)) {
  }
  ASSERT_GE(drained.size(), 100u) << "the binary wrote no scene into the pipe";

  // Wait for a full pipe and a sleeping writer.
  bool waiting = false;
  int last = -1;
  int steady = 0;
  while (!waiting && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int now = BytesInPipe(fifo);
    steady = now == last ? steady + 1 : 0;
    last = now;
    waiting = steady >= 5 && ProcessState(run.Pid) == 'S';
  }
  ASSERT_TRUE(waiting) << "the writer never waited on the full pipe";
  ASSERT_EQ(kill(run.Pid, SIGINT), 0);
  // Drained only after the end: a reader making room could let the waiting
  // write go through before the break is seen.
  RunResult result = FinishBinary(run);
  while (ReadAvailable(fifo, drained, deadline)) {
  }
  close(fifo);
  SCOPED_TRACE(Describe(setup, result));

  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.ExitStatus, 255);
  EXPECT_EQ(result.Errors, "");
  ASSERT_LE(drained.size(), SceneFileSize);
  EXPECT_TRUE(drained == SampleScene().substr(0, drained.size())) << "the scene's bytes up to the stop differ";

  // The write the writer waited in is cut short; the counter shows the rows
  // written whole before it, and an unshown counter leaves "^C" alone on its row.
  std::vector<std::string> expected = RowsToSizes("VALLEY.DEM", "SLOW.3DS");
  const size_t size = drained.size();
  auto counter = [](const std::string& label, size_t count) { return count == 0 ? "" : label + std::to_string(count); };
  if (size >= VertexRecordsEnd) {
    const size_t faceRows = size < FaceRecordsBegin ? 0 : (size - FaceRecordsBegin) / FaceRowSize;
    expected.push_back("  Vertices : 16641");
    expected.push_back(counter("  Faces    : ", 256 * faceRows) + "^C");
  } else {
    ASSERT_GE(size, VertexRecordsBegin) << "stopped before the vertex rows: " << size << " bytes";
    expected.push_back(counter("  Vertices : ", 129 * ((size - VertexRecordsBegin) / VertexRowSize)) + "^C");
  }
  EXPECT_EQ(ScreenRows(result.Output), expected) << "expected:\n" << ShowRows(expected);
  EXPECT_EQ(result.Files, (std::map<std::string, std::string>{{"VALLEY.DEM", Sample()}}));
}

// ---------------------------------------------------------------------------
// Names: bytes 128 to 255 are ordinary word characters and are neither
// upper-cased nor matched ignoring case; names are texts of at most 255
// characters; only the first 79 characters reach the file system.

struct NameCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::map<std::string, std::string> Files;
  int Status;
  // Below the banner.
  std::vector<std::string> Rows;
  // The regular files afterwards; SceneMark stands for the sample's scene.
  std::map<std::string, std::string> FilesAfter;
};

std::vector<std::string> BelowBanner(const std::vector<std::string>& rows) {
  return std::vector<std::string>(rows.begin() + 4, rows.end());
}

std::vector<NameCase> NameCases() {
  const std::string a79(79, 'A');
  const std::string c79(79, 'C');
  const std::string d79(79, 'D');
  // Code page 437: 0xE9 is Θ, 0xC9 is ╔, 0xFF is a no-break space, 0x85 is à.
  return {
      {"HighBytesKeptAsTheyAre",
       {"-i\xE9t\xC9"},
       {{"\xE9T\xC9.DEM", Sample()}},
       0,
       BelowBanner(CompleteRows("ΘT╔.DEM", "ΘT╔.3DS")),
       {{"\xE9T\xC9.DEM", Sample()}, {"\xE9T\xC9.3DS", SceneMark}}},
      // 0xE9 and 0xC9 are é and É in Latin-1; only a to z change case.
      {"HighBytesNotMatchedIgnoringCase",
       {"-i\xE9"},
       {{"\xC9.DEM", Sample()}},
       3,
       {"Could not open Θ.DEM"},
       {{"\xC9.DEM", Sample()}}},
      {"HighByteInsideAWord", {"-iA\xFF-oB"}, {}, 3, {"Could not open A\u00A0-OB.DEM"}, {}},
      {"HighByteBeginsAWord",
       {"\x85-iVALLEY"},
       {{"VALLEY.DEM", Sample()}},
       1,
       {"Error in command line.", SyntaxRow},
       {{"VALLEY.DEM", Sample()}}},
      // 254 characters and the "." of ".DEM": the output name derived from it
      // is the same 255 characters, so the scene replaces the input.
      {"Name254",
       {"-i" + std::string(254, 'A')},
       {{a79, Sample()}},
       0,
       BelowBanner(CompleteRows(std::string(236, 'A'), std::string(236, 'A'))),
       {{a79, SceneMark}}},
      // No room for ".DEM": no "." to derive from, so the output is 3DS.3DS.
      {"Name255",
       {"-i" + std::string(255, 'A')},
       {{a79, Sample()}},
       0,
       BelowBanner(CompleteRows(std::string(236, 'A'), "3DS.3DS")),
       {{a79, Sample()}, {"3DS.3DS", SceneMark}}},
      {"Name256",
       {"-i" + std::string(256, 'A')},
       {{a79, Sample()}},
       0,
       BelowBanner(CompleteRows(std::string(236, 'A'), "3DS.3DS")),
       {{a79, Sample()}, {"3DS.3DS", SceneMark}}},
      {"OutputName256",
       {"-iVALLEY", "-o" + std::string(256, 'B')},
       {{"VALLEY.DEM", Sample()}},
       0,
       BelowBanner(CompleteRows("VALLEY.DEM", std::string(236, 'B'))),
       {{"VALLEY.DEM", Sample()}, {std::string(79, 'B'), SceneMark}}},
      // The file named with all 84 characters is never opened; the derived
      // output shares the first 79 characters with the input and replaces it.
      {"InputDiffersAtThe80th",
       {"-i" + c79 + "X"},
       {{c79, Sample()}, {c79 + "X.DEM", "not a DEM file"}},
       0,
       BelowBanner(CompleteRows(c79 + "X.DEM", c79 + "X.3DS")),
       {{c79, SceneMark}, {c79 + "X.DEM", "not a DEM file"}}},
      {"OutputDiffersAtThe80th",
       {"-iVALLEY", "-o" + d79 + "Y"},
       {{"VALLEY.DEM", Sample()}, {d79 + "Y.3DS", "old"}},
       0,
       BelowBanner(CompleteRows("VALLEY.DEM", d79 + "Y.3DS")),
       {{"VALLEY.DEM", Sample()}, {d79 + "Y.3DS", "old"}, {d79, SceneMark}}},
  };
}

void PrintTo(const NameCase& nameCase, std::ostream* out) { *out << nameCase.Name; }

class NameTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameTest, BehavesAsTheCommandLineSays) {
  const NameCase& nameCase = GetParam();
  RunSetup setup;
  setup.Arguments = nameCase.Arguments;
  for (const auto& [name, bytes] : nameCase.Files) setup.Files[name] = RunFile{bytes};
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, nameCase.Status));
  const std::vector<std::string> expected = Screen(nameCase.Rows);
  EXPECT_EQ(ScreenRows(result.Output), expected) << "expected:\n" << ShowRows(expected);
  std::map<std::string, std::string> after = nameCase.FilesAfter;
  for (auto& [name, bytes] : after)
    if (bytes == SceneMark) bytes = SampleScene();
  EXPECT_EQ(result.Files.size(), after.size());
  for (const auto& [name, bytes] : after) {
    auto found = result.Files.find(name);
    ASSERT_NE(found, result.Files.end()) << Printable(name) << " is missing";
    EXPECT_TRUE(found->second == bytes) << Printable(name) << " holds " << found->second.size() << " bytes, expected "
                                        << bytes.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, NameTest, testing::ValuesIn(NameCases()),
                         [](const testing::TestParamInfo<NameCase>& info) { return info.param.Name; });

}  // namespace
