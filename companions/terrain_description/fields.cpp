/*
 * Checks JSON text in two steps that the file readers share. ParseWithinLimits counts bytes,
 * nesting and values in the raw text and builds a tree only when all three are within bounds.
 * CheckFields then walks a table of fields over that tree and returns the first problem as a
 * phrase, an empty string meaning none. Readers call them in this order, and only afterwards take
 * values through FieldValue without testing for nullptr.
 */
#include "companions/terrain_description/fields.h"

namespace {

std::string Wanted(const Field& field) {
  const std::string items = std::to_string(field.Items);
  switch (field.Type) {
    case FieldType::Object: return "an object";
    case FieldType::Objects: return "an array of objects";
    case FieldType::Text: return field.Items == 0 ? "a text" : "an array of " + items + " texts";
    case FieldType::Number:
      if (field.Items == 0) return "a number";
      return field.Items == 2 ? "a pair of numbers" : "an array of " + items + " numbers";
    case FieldType::Whole:
      if (field.Items == 0) return "a whole number";
      return field.Items == 2 ? "a pair of whole numbers" : "an array of " + items + " whole numbers";
  }
  return "";
}

// What a value is, as a message shows it: a number or true, false and null
// as written, else its kind.
std::string Shown(const FieldJson& value) {
  // Only the length of a text is told, so a message does not carry thousands of bytes from the
  // file. An array likewise gives just its count.
  if (value.is_string()) {
    const size_t bytes = value.get_ref<const std::string&>().size();
    return "a text of " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  }
  if (value.is_array()) return "an array of " + std::to_string(value.size());
  if (value.is_object()) return "an object";
  return value.dump();
}

// For Objects this asks only for an array; CheckFields looks at the elements. Number takes 3 as
// well as 3.5, while Whole goes by how the number is written: 3 passes and 3.0, parsed as floating
// point, does not.
bool OfType(const FieldJson& value, FieldType type) {
  switch (type) {
    case FieldType::Object: return value.is_object();
    case FieldType::Objects: return value.is_array();
    case FieldType::Text: return value.is_string();
    case FieldType::Number: return value.is_number();
    case FieldType::Whole: return value.is_number_integer();
  }
  return false;
}

// The measure a range bounds: a number itself, a text's length in bytes, an
// array's count of objects.
double Measure(const FieldJson& value) {
  if (value.is_string()) return static_cast<double>(value.get_ref<const std::string&>().size());
  if (value.is_array()) return static_cast<double>(value.size());
  return value.get<double>();
}

// "\"grid.origin\" must be a pair of numbers, not null".
std::string WrongType(const std::string& shown, const Field& field, const FieldJson& value) {
  std::string problem = "\"" + shown + "\" must be ";
  problem += Wanted(field);
  problem += ", not ";
  problem += Shown(value);
  return problem;
}

// With Items 0 the loop runs once on the value itself; otherwise the array must have exactly Items
// elements and each is tested by type and range. An Objects field has Items 0, so its whole array
// is the one item and its range bounds the element count.
std::string CheckValue(const FieldJson& value, const Field& field, const std::string& shown) {
  const std::string name = "\"" + shown + "\"";
  const bool array = field.Items > 0;
  if (array && !(value.is_array() && value.size() == field.Items)) return WrongType(shown, field, value);
  for (size_t i = 0; i < (array ? field.Items : 1); ++i) {
    const FieldJson& item = array ? value[i] : value;
    if (!OfType(item, field.Type)) return WrongType(shown, field, item);
    if (field.Type == FieldType::Object) continue;
    const double measure = Measure(item);
    // Put as a negated "within" so that a NaN, for which both comparisons are false, is refused
    // too.
    if (!(measure >= field.Least && measure <= field.Most)) {
      return name + (array ? " holds " : " is ") + Shown(item) + ": " + (array ? "each" : "it") + " must be " +
             field.Range;
    }
  }
  return "";
}

// The path is where to look below top, shown is the name for the message. They differ for an
// array's elements: "row" is looked up, "tiles[2].row" is told.
std::string CheckField(const FieldJson& top, const Field& field, std::string_view path, const std::string& shown) {
  const FieldJson* value = FieldValue(top, path);
  if (value == nullptr) return "no \"" + shown + "\" (" + Wanted(field) + ")";
  return CheckValue(*value, field, shown);
}

bool IsElementField(const Field& field) { return std::string_view(field.Path).find("[].") != std::string_view::npos; }

}  // namespace

// In valid JSON a filled array or object holds one value more than it has commas, so counting
// openers and commas from 1 does not fall short of the tree: {"a":[1,2]} gives 1 + 2 + 1 = 4, the
// object, the array and two numbers. Empty ones count one too many. Depth can drop below 0 at an
// unmatched closer, but the parser stops with an error there.
JsonShape ShapeOfJson(std::string_view text) {
  JsonShape shape;
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > shape.Depth) shape.Depth = depth;
      ++shape.Values;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',') {
      ++shape.Values;
    }
  }
  return shape;
}

std::string TooDeepProblem() {
  return "nests arrays and objects more than " + std::to_string(DeepestNesting) + " levels deep";
}

std::string UnknownVersion(long long version, int known) {
  return "version " + std::to_string(version) + " is not known (this program reads " + std::to_string(known) + ")";
}

std::string TooLargeProblem(const JsonLimits& limits) {
  return "is larger than " + std::to_string(limits.Bytes) + " bytes, twice the largest " + limits.Kind +
         " tervolk-import writes";
}

// The order matters: the size test bounds the counting pass, and the depth and value tests come
// before the parser takes memory.
std::string ParseWithinLimits(std::string_view text, const JsonLimits& limits, FieldJson& top) {
  if (text.size() > limits.Bytes) return TooLargeProblem(limits);
  const JsonShape shape = ShapeOfJson(text);
  if (shape.Depth > DeepestNesting) return TooDeepProblem();
  // Bytes alone do not bound the tree: 200 MB of "0," would take 5 GB.
  if (shape.Values > limits.Values) {
    return "holds more than " + std::to_string(limits.Values) + " JSON values, twice as many as the largest " +
           limits.Kind + " tervolk-import writes";
  }
  // The last two arguments are no callback and no exceptions: broken text comes back as a
  // discarded value, which the next line turns into a phrase.
  FieldJson json = FieldJson::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return "not a JSON object";
  top = std::move(json);
  return "";
}

// Takes one key a round: "scene.spacing" finds "scene", drops six characters and then finds
// "spacing". Without a dot left, substr takes the rest and the loop ends. The result points into
// top and lasts only while top is unchanged.
const FieldJson* FieldValue(const FieldJson& top, std::string_view path) {
  const FieldJson* at = &top;
  for (;;) {
    const size_t dot = path.find('.');
    const std::string key(path.substr(0, dot));
    if (!at->is_object()) return nullptr;
    const auto found = at->find(key);
    if (found == at->end()) return nullptr;
    at = &*found;
    if (dot == std::string_view::npos) return at;
    path.remove_prefix(dot + 1);
  }
}

std::string CheckFields(const FieldJson& top, std::span<const Field> fields) {
  for (const Field& field : fields) {
    // A field of an array's elements has no single place in top; it is checked below, when its
    // array's own entry comes up. Without that entry in the table it would go unchecked.
    if (IsElementField(field)) continue;
    if (std::string problem = CheckField(top, field, field.Path, field.Path); !problem.empty()) return problem;
    if (field.Type != FieldType::Objects) continue;
    const std::string prefix = std::string(field.Path) + "[].";
    // CheckField has just found this path and an array at it, so the pointer is not null.
    const FieldJson& elements = *FieldValue(top, field.Path);
    for (size_t e = 0; e < elements.size(); ++e) {
      const std::string element = std::string(field.Path) + "[" + std::to_string(e + 1) + "]";
      if (!elements[e].is_object()) return "\"" + element + "\" must be an object, not " + Shown(elements[e]);
      const std::string shownPrefix = element + ".";
      for (const Field& inner : fields) {
        const std::string_view path(inner.Path);
        // Keeps the fields whose path starts with the prefix. For "tiles[].camera.position" the
        // prefix is "tiles[]." and "camera.position" is looked up in the element, shown as
        // "tiles[3].camera.position" for the third, since messages count from 1.
        if (path.rfind(prefix, 0) != 0) continue;
        const std::string_view below = path.substr(prefix.size());
        if (std::string problem = CheckField(elements[e], inner, below, shownPrefix + std::string(below));
            !problem.empty()) {
          return problem;
        }
      }
    }
  }
  return "";
}
