// The bundled sample damaged, end to end: cut at every byte of its header
// and through its rows, and thousands of seeded byte changes of it. What each
// run must give is worked out from the damaged bytes by a model of the file
// format of its own (WalkRows follows the row records as a reader must), so
// that it can disagree with the program: every run must end with the status,
// the screen and the files the model predicts, never with a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/file_format.h"
#include "tests/support/run_binary.h"
#include "tests/support/sample_run.h"
#include "tests/support/screen.h"
#include "tests/support/terminal.h"
#include "tests/support/tervolk_run.h"

namespace {

bool IsNanBits(uint32_t bits) { return (bits & 0x7FFF'FFFFu) > 0x7F80'0000u; }

uint64_t DataOffsetOf(const std::string& file) {
  const uint32_t offset = BigU32(file, DataOffsetField);
  return offset == 0 ? DefaultRowsOffset : offset;
}

TEST(Sample, ConvertsWithTheDocumentedReport) {
  ASSERT_GT(Sample().size(), size_t{DefaultRowsOffset}) << "samples/VALLEY.DEM is missing";
  const RunResult& result = SampleRun();
  SCOPED_TRACE(Describe(RunSetup{}, result));
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Errors, "");
  EXPECT_EQ(ScreenRows(result.Output), CompleteRows("VALLEY.DEM", "VALLEY.3DS"));
  EXPECT_EQ(SampleScene().size(), SceneFileSize);
}

enum class RowsEnd { Complete, Damaged, Short };

struct RowsVerdict {
  RowsEnd End = RowsEnd::Complete;
  int RowsDone = 0;
  const char* Place = RowLengthPlace;
};

// Follows the row records from the data offset as the decoder reads them. A
// token is judged from its count byte before its bytes are read: one that
// passes the packed length (with fewer than two bytes left, any token does)
// or the 774-byte row buffer makes the row damaged; a read that the file
// cannot satisfy is a short read at that place.
RowsVerdict WalkRows(const std::string& file, uint64_t at) {
  auto has = [&](uint64_t count) { return at <= file.size() && file.size() - at >= count; };
  for (int row = 0; row < GridSide; ++row) {
    if (!has(2)) return {RowsEnd::Short, row, RowLengthPlace};
    const size_t packedLength = static_cast<size_t>(ByteAt(file, at)) << 8 | ByteAt(file, at + 1);
    at += 2;
    size_t consumed = 0;
    size_t written = 0;
    do {
      if (packedLength - consumed < 2) return {RowsEnd::Damaged, row, RowLengthPlace};
      if (!has(1)) return {RowsEnd::Short, row, CountBytePlace};
      const int count = static_cast<int8_t>(ByteAt(file, at));
      at += 1;
      if (count >= 1) {
        const auto literal = static_cast<size_t>(count) + 1;
        if (literal + 1 > packedLength - consumed || literal > UnpackedRowLimit - written)
          return {RowsEnd::Damaged, row, RowLengthPlace};
        if (!has(literal)) return {RowsEnd::Short, row, LiteralBytesPlace};
        at += literal;
        consumed += literal + 1;
        written += literal;
      } else {
        const auto copies = static_cast<size_t>(1 - count);
        if (copies > UnpackedRowLimit - written) return {RowsEnd::Damaged, row, RowLengthPlace};
        if (!has(1)) return {RowsEnd::Short, row, RunValuePlace};
        at += 1;
        consumed += 2;
        written += copies;
      }
    } while (consumed != packedLength);
  }
  return {RowsEnd::Complete, GridSide, RowLengthPlace};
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
    {SpacingXField, SpacingXField + 4, 10},                   // Size X
    {SpacingYField, SpacingYField + 4, 11},                   // Size Y
    {CameraPositionField, CameraPositionField + 4, 15},       // Position X
    {CameraTargetField, CameraTargetField + 4, 15},           // Target X
    {CameraPositionField + 4, CameraPositionField + 8, 16},   // Position Y
    {CameraTargetField + 4, CameraTargetField + 8, 16},       // Target Y
    {CameraPositionField + 8, CameraPositionField + 12, 17},  // Position Z
    {CameraTargetField + 8, CameraTargetField + 12, 17},      // Target Z
    {CameraBankField, CameraBankField + 4, 18},               // Bank
    {LensField, LensField + 4, 19},                           // focal
    {LightField, LightField + 8, 21},                         // the light line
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
  std::string Bytes;
};

void MakeBytes(SweepCase& sweep) {
  sweep.Bytes = Sample().substr(0, sweep.Size);
  for (const ByteChange& change : sweep.Changes) sweep.Bytes[change.At] = static_cast<char>(change.Value);
}

// Whether the case's bytes differ from the sample's anywhere from begin to
// end; a cut is not a change.
bool ChangedWithin(const SweepCase& sweep, size_t begin, size_t end) {
  end = std::min(end, sweep.Bytes.size());
  return begin < end && sweep.Bytes.compare(begin, end - begin, Sample(), begin, end - begin) != 0;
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

  if (file.size() < DemHeaderBytes) return fail(100, {RunTimeErrorRow(100, HeaderReadPlace)});
  if (BigU32(file, ColumnCountField) != 258 || BigU32(file, RowCountField) != 258)
    return fail(5, {"This is not a 258x258 DEM file"});
  // The name and comment rows, compared when their bytes are the sample's.
  outcome.TextsChanged = ChangedWithin(sweep, NameField, ColumnCountField);
  for (const std::string& row : SampleTextRows) {
    if (outcome.TextsChanged) {
      outcome.Rows.emplace_back();
    } else {
      outcome.Rows.emplace_back(row);
    }
  }
  if (IsNanBits(BigU32(file, SpacingXField))) return fail(207, {RunTimeErrorRow(207, SpacingXPlace)});
  if (IsNanBits(BigU32(file, SpacingYField))) return fail(207, {RunTimeErrorRow(207, SpacingYPlace)});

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
  const bool lensZero = BigU32(file, LensField) == 0;
  const size_t last = lensZero ? FacesRow : complete.size() - 1;
  if (lensZero) complete[FacesRow] += RunTimeErrorRow(200, CameraArithmeticPlace);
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
// unless the header fields behind them changed, the heights unless the rows
// or their offset did.
std::string CompareScene(const SweepCase& sweep, const Outcome& outcome, const std::string& scene) {
  const std::string& reference = SampleScene();
  if (scene.size() != *outcome.OutputSize)
    return "the scene holds " + std::to_string(scene.size()) + " bytes, not " + std::to_string(*outcome.OutputSize);
  auto same = [&](size_t begin, size_t end) {
    end = std::min(end, scene.size());
    return begin >= end || scene.compare(begin, end - begin, reference, begin, end - begin) == 0;
  };
  if (!same(0, VertexRecords.Begin) || !same(VertexRecords.End, CameraRecordBytes.Begin) ||
      !same(CameraRecordBytes.End, LightPositionBytes.Begin) || !same(LightPositionBytes.End, SceneFileSize))
    return "a fixed part of the scene or its face list differs from the sample's";
  if (!ChangedWithin(sweep, SpacingXField, SpacingYField + 4)) {
    for (size_t at = VertexRecords.Begin; at < VertexRecords.End; at += VertexRecordSize)
      if (!same(at, at + 8)) return "vertex x or y at " + std::to_string(at) + " differs from the sample's";
  }
  // The heights come from the rows alone: with the rows and their offset as
  // the sample's, every vertex height is the sample's.
  const std::string& sample = Sample();
  if (sweep.Bytes.size() == sample.size() && sweep.Bytes.compare(DataOffsetField, 4, sample, DataOffsetField, 4) == 0 &&
      sweep.Bytes.compare(DemHeaderBytes, std::string::npos, sample, DemHeaderBytes, std::string::npos) == 0) {
    for (size_t at = VertexRecords.Begin; at < VertexRecords.End; at += VertexRecordSize)
      if (!same(at + 8, at + 12)) return "vertex height at " + std::to_string(at) + " differs from the sample's";
  }
  if (scene.size() == SceneFileSize) {
    if (!ChangedWithin(sweep, CameraPositionField, CameraBankField + 4) &&
        !ChangedWithin(sweep, LensField, LensField + 4) && !same(CameraRecordBytes.Begin, CameraRecordBytes.End))
      return "the camera record differs from the sample's";
    if (!ChangedWithin(sweep, LightField, LightField + 8) && !same(LightPositionBytes.Begin, LightPositionBytes.End))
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
  ASSERT_GT(Sample().size(), size_t{DefaultRowsOffset}) << "samples/VALLEY.DEM is missing";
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

SweepCase CutAt(size_t size) { return SweepCase{"cut at " + std::to_string(size), size, {}, {}}; }

// The byte ranges of the sample's row records, from its data offset.
std::vector<std::pair<size_t, size_t>> SampleRecords() {
  std::vector<std::pair<size_t, size_t>> records;
  size_t at = static_cast<size_t>(DataOffsetOf(Sample()));
  for (int row = 0; row < GridSide && at + 2 <= Sample().size(); ++row) {
    const size_t end = at + 2 + (static_cast<size_t>(ByteAt(Sample(), at)) << 8 | ByteAt(Sample(), at + 1));
    records.emplace_back(at, end);
    at = end;
  }
  return records;
}

TEST(Sweep, SampleCutInsideItsHeader) {
  std::vector<SweepCase> cases;
  for (size_t size = 0; size <= DemHeaderBytes; ++size) cases.push_back(CutAt(size));
  // Past the header but before the rows: the first row cannot be read.
  for (size_t size : {size_t{1025}, size_t{1500}, size_t{2047}}) cases.push_back(CutAt(size));
  RunSweep(cases);
}

TEST(Sweep, SampleCutThroughItsRows) {
  const auto records = SampleRecords();
  ASSERT_EQ(records.size(), static_cast<size_t>(GridSide));
  ASSERT_EQ(WalkRows(Sample(), DataOffsetOf(Sample())).End, RowsEnd::Complete);
  std::vector<SweepCase> cases;
  // Every byte of the first and of the last record: the packed length, count
  // bytes, literal bytes and run values; the end of the last record is the
  // whole sample.
  for (int row : {0, GridSide - 1}) {
    const auto [begin, end] = records[static_cast<size_t>(row)];
    for (size_t size = begin; size <= end; ++size) cases.push_back(CutAt(size));
  }
  // Seeded cuts anywhere else in the rows, the ends of the banks among them.
  std::mt19937 random(20261222);
  const size_t rowsBegin = records[1].first;
  const size_t rowsEnd = records[GridSide - 1].first;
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
  SweepCase sweep{"", Sample().size(), {}, {}};
  std::string what;
  for (int i = 0; i < count; ++i) {
    const size_t at = offsets.empty() ? begin + random() % (end - begin) : offsets[random() % offsets.size()];
    // A second change at the same offset changes the first one's value.
    uint8_t old = ByteAt(Sample(), at);
    for (const ByteChange& earlier : sweep.Changes)
      if (earlier.At == at) old = earlier.Value;
    const auto value = static_cast<uint8_t>(old ^ (1 + random() % 255));
    sweep.Changes.push_back({at, value});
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
                    {}};
    return sweep;
  };
  const size_t lastLength = records.back().second - records.back().first - 2;
  for (size_t row : {size_t{0}, size_t{85}, size_t{257}}) {
    cases.push_back(withLength(row, 0));
    cases.push_back(withLength(row, 1));
  }
  for (size_t more : {1, 2, 3, 300, 0xFFFF - 1000})
    cases.push_back(withLength(GridSide - 1, std::min<size_t>(lastLength + more, 0xFFFF)));
  RunSweep(cases);
}

TEST(Sweep, SampleWithChangedHeaderBytes) {
  std::mt19937 random(7);
  std::vector<SweepCase> cases;
  for (int number = 0; number < 800; ++number) {
    // Mostly the bytes the program reads, sometimes any byte of the header.
    const size_t begin = number % 5 == 4 ? 0 : NameField;
    const size_t end = number % 5 == 4 ? DemHeaderBytes : ReadHeaderEnd;
    cases.push_back(Changed(random, number, begin, end, 1 + static_cast<int>(random() % 2)));
  }
  // The fields that decide the outcome, set whole.
  auto with = [](const std::string& name, size_t offset, uint32_t value) {
    SweepCase sweep{name, Sample().size(), {}, {}};
    for (size_t i = 0; i < 4; ++i) {
      const auto byte = static_cast<uint8_t>(value >> (24 - 8 * i));
      sweep.Changes.push_back({offset + i, byte});
    }
    return sweep;
  };
  cases.push_back(with("column count 257", ColumnCountField, 257));
  cases.push_back(with("row count 0x02010000", RowCountField, 0x02010000));
  cases.push_back(with("data offset 1024", DataOffsetField, 1024));
  cases.push_back(with("data offset 2048", DataOffsetField, 2048));
  cases.push_back(with("data offset 2049", DataOffsetField, 2049));
  cases.push_back(with("data offset at the end", DataOffsetField, static_cast<uint32_t>(Sample().size())));
  cases.push_back(with("data offset 0xFFFFFFFF", DataOffsetField, 0xFFFF'FFFFu));
  cases.push_back(with("X spacing NaN", SpacingXField, 0x7FC0'0000u));
  cases.push_back(with("Y spacing signalling NaN", SpacingYField, 0xFF80'0001u));
  cases.push_back(with("lens 0", LensField, 0));
  RunSweep(cases);
}

}  // namespace
