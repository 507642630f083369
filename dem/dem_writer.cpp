#include "dem/dem_writer.h"

#include <compare>
#include <cstddef>
#include <deque>

#include "dem/dem_format.h"

namespace {

inline constexpr size_t LongestRun = 129;      // count byte 0x80
inline constexpr size_t ShortestLiteral = 2;   // count byte 0x01; one byte is a run of count 0
inline constexpr size_t LongestLiteral = 128;  // count byte 0x7F
inline constexpr size_t RunTokenSize = 2;      // count byte and value byte

void PushHeight(std::vector<uint8_t>& bytes, int16_t height) {
  const auto word = static_cast<uint16_t>(height);
  bytes.push_back(static_cast<uint8_t>(word >> 8));
  bytes.push_back(static_cast<uint8_t>(word));
}

std::string TextProblem(const char* what, const std::string& text, size_t fieldSize) {
  if (text.size() >= fieldSize) {
    return std::string("the ") + what + " has " + std::to_string(text.size()) + " characters; at most " +
           std::to_string(fieldSize - 1) + " fit";
  }
  if (text.find('\0') != std::string::npos)
    return std::string("the ") + what + " holds a zero byte, which would end it";
  return "";
}

// A text and its zero byte; the rest of the field is already zero.
void StoreText(uint8_t* field, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) field[i] = static_cast<uint8_t>(text[i]);
  field[text.size()] = 0;
}

std::string HeightRowsProblem(const HeightRows& rows) {
  if (rows.size() != static_cast<size_t>(DemGridSize)) {
    return "the grid has " + std::to_string(rows.size()) + " rows; a DEM file holds " + std::to_string(DemGridSize);
  }
  for (size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].size() != static_cast<size_t>(DemGridSize)) {
      return "row " + std::to_string(row) + " has " + std::to_string(rows[row].size()) + " heights; a DEM row holds " +
             std::to_string(DemGridSize);
    }
  }
  return "";
}

// Compared bytes first, then tokens.
struct Cost {
  size_t Bytes = 0;
  size_t Tokens = 0;
  auto operator<=>(const Cost&) const = default;
};

struct Token {
  size_t Start = 0;  // first unpacked byte the token gives
  bool Run = false;
};

void AppendToken(std::vector<uint8_t>& tokens, const std::vector<uint8_t>& unpacked, size_t start, size_t end,
                 bool run) {
  const size_t length = end - start;
  if (run) {
    // The count byte is 1 - copies as a signed byte: 0x00 for one copy, 0x80 for 129.
    tokens.push_back(static_cast<uint8_t>(1 - static_cast<int>(length)));
    tokens.push_back(unpacked[start]);
    return;
  }
  tokens.push_back(static_cast<uint8_t>(length - 1));
  tokens.insert(tokens.end(), unpacked.begin() + static_cast<std::ptrdiff_t>(start),
                unpacked.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

MadeBytes BuildDemHeader(const DemFields& fields) {
  for (const std::string& problem : {TextProblem("name", fields.Name, DemLongestName + 1),
                                     TextProblem("comment", fields.Comment, DemLongestComment + 1)}) {
    if (!problem.empty()) return {{}, Problem{"", problem}};
  }
  std::vector<uint8_t> header(DemHeaderSize, 0);
  uint8_t* const block = header.data();
  StoreText(block + DemNameOffset, fields.Name);
  StoreText(block + DemCommentOffset, fields.Comment);
  StoreLong(block + DemColumnCountOffset, fields.ColumnCount);
  StoreLong(block + DemRowCountOffset, fields.RowCount);
  // The data offset is unsigned: its 32 bits stored as they are.
  StoreLong(block + DemDataOffsetOffset, static_cast<int32_t>(fields.DataOffset));
  StoreSingle(block + DemSpacingXOffset, fields.SpacingX);
  StoreSingle(block + DemSpacingYOffset, fields.SpacingY);
  for (size_t axis = 0; axis < 3; ++axis) {
    StoreLong(block + DemCameraPositionOffset + 4 * axis, fields.CameraPosition[axis]);
    StoreLong(block + DemCameraTargetOffset + 4 * axis, fields.CameraTarget[axis]);
  }
  StoreLong(block + DemCameraBankOffset, fields.CameraBank);
  StoreLong(block + DemLensOffset, fields.Lens);
  StoreLong(block + DemLightAzimuthOffset, fields.LightAzimuth);
  StoreLong(block + DemLightElevationOffset, fields.LightElevation);
  return {header, {}};
}

std::vector<uint8_t> EncodeRowDeltas(const HeightRow& heights) {
  std::vector<uint8_t> bytes;
  if (heights.empty()) return bytes;
  bytes.reserve(3 * heights.size());
  PushHeight(bytes, heights[0]);
  for (size_t column = 1; column < heights.size(); ++column) {
    // The reader adds a signed difference byte in 16-bit arithmetic that
    // wraps around, so the difference that counts is the wrapped 16-bit one:
    // 32767 then -32768 is +1, one byte. -128 cannot be a byte: 0x80 is the
    // escape.
    const auto difference =
        static_cast<int16_t>(static_cast<uint16_t>(heights[column]) - static_cast<uint16_t>(heights[column - 1]));
    if (difference >= -127 && difference <= 127) {
      bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(difference)));
    } else {
      bytes.push_back(EscapeByte);
      PushHeight(bytes, heights[column]);
    }
  }
  return bytes;
}

std::vector<uint8_t> PackTokens(const std::vector<uint8_t>& unpacked) {
  const size_t size = unpacked.size();
  // best[i]: the fewest token bytes that give the first i unpacked bytes,
  // and of those splits the fewest tokens (each token is one more step for
  // the reader); last[i]: the last token of such a split. A split of i + 1
  // bytes makes one of i bytes with no more bytes and no more tokens (drop
  // the last byte of its last token, or the token if it gives one byte; a
  // literal of two becomes a run of one), so best never falls as i grows.
  std::vector<Cost> best(size + 1);
  std::vector<Token> last(size + 1);
  // A literal ending at i costs best[start].Bytes + 1 + i - start: over its
  // window of starts (i - 128 to i - 2) the cheapest is the start of the least
  // best[start].Bytes - start, then of the fewest tokens, then the earliest
  // (ties keep the longer literal). The window's candidates wait in a queue
  // whose keys rise from its front, the earlier first among equals, so its
  // front is that start: each start enters and leaves once.
  const auto key = [&best, size](size_t start) { return Cost{best[start].Bytes + size - start, best[start].Tokens}; };
  std::deque<size_t> starts;
  size_t equalRun = 0;  // equal bytes ending at position i - 1
  for (size_t i = 1; i <= size; ++i) {
    equalRun = i >= 2 && unpacked[i - 1] == unpacked[i - 2] ? equalRun + 1 : 1;
    // A run ending here: since best never falls, the longest one allowed
    // leaves the least before it.
    const size_t runStart = i - (equalRun < LongestRun ? equalRun : LongestRun);
    best[i] = {best[runStart].Bytes + RunTokenSize, best[runStart].Tokens + 1};
    last[i] = {runStart, true};
    // A literal ending here, any length from 2 to 128: its count byte and its
    // bytes. Ties keep the run.
    if (i < ShortestLiteral) continue;
    const size_t entering = i - ShortestLiteral;
    while (!starts.empty() && key(entering) < key(starts.back())) starts.pop_back();
    starts.push_back(entering);
    // The newest start stays: it is always inside the window.
    while (starts.front() + LongestLiteral < i) starts.pop_front();
    const size_t start = starts.front();
    const Cost literal = {best[start].Bytes + 1 + (i - start), best[start].Tokens + 1};
    if (literal < best[i]) {
      best[i] = literal;
      last[i] = {start, false};
    }
  }

  // The split from its end back: the ends of its tokens, last first.
  std::vector<size_t> ends;
  for (size_t end = size; end > 0; end = last[end].Start) ends.push_back(end);
  std::vector<uint8_t> tokens;
  tokens.reserve(best[size].Bytes);
  for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
    const Token& token = last[*end];
    AppendToken(tokens, unpacked, token.Start, *end, token.Run);
  }
  return tokens;
}

MadeBytes EncodeRow(const HeightRow& heights) {
  if (heights.size() != static_cast<size_t>(DemGridSize)) {
    return {{},
            Problem{"", "the row has " + std::to_string(heights.size()) + " heights; a DEM row holds " +
                            std::to_string(DemGridSize)}};
  }
  const std::vector<uint8_t> tokens = PackTokens(EncodeRowDeltas(heights));
  // 773 unpacked bytes at most, so the tokens stay far below the 16-bit
  // packed length: at most one count byte for every unpacked byte.
  std::vector<uint8_t> record;
  record.reserve(2 + tokens.size());
  record.push_back(static_cast<uint8_t>(tokens.size() >> 8));
  record.push_back(static_cast<uint8_t>(tokens.size()));
  record.insert(record.end(), tokens.begin(), tokens.end());
  return {record, {}};
}

MadeBytes BuildDemFile(const DemFields& fields, const HeightRows& rows) {
  MadeBytes file = BuildDemHeader(fields);
  if (Failed(file.Failure)) return file;
  if (std::string problem = HeightRowsProblem(rows); !problem.empty()) return {{}, Problem{"", problem}};
  if (fields.DataOffset != 0 && fields.DataOffset < DemHeaderSize) {
    return {{},
            Problem{"", "the data offset " + std::to_string(fields.DataOffset) + " lies inside the " +
                            std::to_string(DemHeaderSize) + "-byte header"}};
  }
  file.Bytes.resize(fields.DataOffset == 0 ? DefaultDataOffset : fields.DataOffset, 0);
  for (const HeightRow& row : rows) {
    const MadeBytes record = EncodeRow(row);
    file.Bytes.insert(file.Bytes.end(), record.Bytes.begin(), record.Bytes.end());
  }
  return file;
}
