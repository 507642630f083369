#pragma once
// The checks every JSON file of the companion tools gets (the terrain
// description, the mosaic's description): its nesting and its values
// counted in the text before a tree is built, and each field's type and
// range from one declared table, so that a field added to a file gets the
// same checks as the rest.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using FieldJson = nlohmann::ordered_json;

// Arrays and objects nested deeper than this are not parsed: the import
// writes five levels at most, and the JSON library copies a tree
// recursively.
inline constexpr int DeepestNesting = 64;

// What a JSON text holds, counted in one pass outside its strings before a
// tree is built: how deep its arrays and objects nest (the top one level
// 1), and its values, each '[', '{' and ',' starting one, for each of which
// the tree takes memory. The parser judges everything else.
struct JsonShape {
  int Depth = 0;
  size_t Values = 1;
};
JsonShape ShapeOfJson(std::string_view text);
// The phrase for a text nested deeper than DeepestNesting.
std::string TooDeepProblem();

// "version 2 is not known (this program reads 1)".
std::string UnknownVersion(long long version, int known);

// What one kind of file the import writes may hold: twice the bytes and
// the values of the largest it writes. Kind names it in the messages.
struct JsonLimits {
  size_t Bytes = 0;
  size_t Values = 0;
  const char* Kind = "";
};
// The phrase for a text larger than limits.Bytes.
std::string TooLargeProblem(const JsonLimits& limits);
// Parses text into top when it keeps to the limits, is nested no deeper
// than DeepestNesting and is a JSON object; otherwise the first problem as
// a phrase, and top is left as it was. Checked before a tree is built.
std::string ParseWithinLimits(std::string_view text, const JsonLimits& limits, FieldJson& top);

// A file's bytes as the text the readers take, without a copy.
inline std::string_view BytesText(const std::vector<uint8_t>& bytes) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): char may alias any bytes.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

enum class FieldType : uint8_t {
  Object,
  Text,     // Least and Most bound its length in bytes
  Number,   // Least and Most bound it
  Whole,    // a number without a fraction, bounded by Least and Most
  Objects,  // an array of objects, each checked by the fields "PATH[].KEY"
};

// One field: Path is its keys from the top joined by '.', "tiles[].row"
// the "row" of each element of "tiles". Items is 0 for a lone value, else
// the field is an array of exactly that many values of the type. Range says
// Least to Most in words, as the messages and the manuals give it.
struct Field {
  const char* Path;
  FieldType Type;
  size_t Items;
  double Least, Most;
  const char* Range;
};

// Checks the fields in the table's order (an object before its fields) and
// gives the first problem as a phrase ("\"metres_per_unit\" is 1e-45: it
// must be at least 1.2e-38"), or "" when every field is there, of its type
// and in its range.
std::string CheckFields(const FieldJson& top, std::span<const Field> fields);

// The value at a field's path below an object, nullptr when a key on the
// way is missing or not an object.
const FieldJson* FieldValue(const FieldJson& top, std::string_view path);
