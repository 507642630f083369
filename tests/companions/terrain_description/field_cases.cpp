/*
 * Turns one good JSON text and its table of fields into many edited texts, and judges what a
 * reader says about each. Every edit starts from a fresh copy of the parsed text, so a case
 * departs from the good one at a single field. Paths from the table are followed to a value for
 * editing and rewritten into the form that messages use. The judging step looks for words in a
 * case's name to know whether the range must be told, so the names made here and that check have
 * to change together. A separate walk over a whole text collects keys that the table lacks.
 */
#include "tests/companions/terrain_description/field_cases.h"

#include <cmath>
#include <limits>

namespace {

// The value at a field's path, the first element standing for each of an
// array of objects ("tiles[].row" the first tile's row); nullptr when absent.
FieldJson* At(FieldJson& top, const std::string& path) {
  // Follows the path one key at a time. For "tiles[].row" the first key loses its brackets,
  // "tiles" is looked up, its element 0 is entered, and "row" is looked up there. The pointer
  // returned leads into top, so it holds only while top lives and keeps its shape.
  FieldJson* at = &top;
  size_t from = 0;
  for (;;) {
    const size_t dot = path.find('.', from);
    std::string key = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    const bool each = key.size() > 2 && key.compare(key.size() - 2, 2, "[]") == 0;
    if (each) key.resize(key.size() - 2);
    // The key is checked first because indexing a JSON object with an absent key would insert it,
    // and a missing field would then seem present.
    if (!at->is_object() || !at->contains(key)) return nullptr;
    at = &(*at)[key];
    if (each) {
      if (!at->is_array() || at->empty()) return nullptr;
      at = &(*at)[0];
    }
    if (dot == std::string::npos) return at;
    from = dot + 1;
  }
}

std::string ShownName(const std::string& path) {
  std::string shown = path;
  // Messages count elements from one, so the element 0 that At enters is shown as [1]. The loop
  // ends because the replacement holds no empty brackets.
  for (size_t at = shown.find("[]"); at != std::string::npos; at = shown.find("[]")) shown.replace(at, 2, "[1]");
  return shown;
}

// Numbers as the JSON library writes them, which reads them back exactly.
FieldJson NumberOf(const Field& field, double value) {
  // A whole number kept as a double would be written as 1.0, which a reader may refuse for its
  // type before it looks at the range.
  if (field.Type == FieldType::Whole) return FieldJson(static_cast<long long>(value));
  return FieldJson(value);
}

void Undeclared(const FieldJson& object, const std::string& prefix, std::span<const Field> fields,
                std::vector<std::string>& found) {
  for (const auto& [key, value] : object.items()) {
    const std::string path = prefix + key;
    bool declared = false;
    // The path must match a table entry exactly, brackets included: a tile's row is compared as
    // "tiles[].row".
    for (const Field& field : fields) declared = declared || path == field.Path;
    if (!declared) found.push_back(path);
    // The walk goes on below a key that is not declared, so its children are listed too. Elements
    // of an array share one path, so a key undeclared in two of them is found twice.
    if (value.is_object()) Undeclared(value, path + ".", fields, found);
    if (value.is_array()) {
      for (const FieldJson& element : value) {
        if (element.is_object()) Undeclared(element, path + "[].", fields, found);
      }
    }
  }
}

}  // namespace

std::vector<std::string> UndeclaredFields(const std::string& text, std::span<const Field> fields) {
  std::vector<std::string> found;
  Undeclared(FieldJson::parse(text), "", fields, found);
  return found;
}

bool NamesTheField(const std::string& problem, const std::string& shown) {
  // The closing quote and the space keep "step" from matching a message about "step_metres". Both
  // searches from position 0 match only at the start.
  return problem.rfind("\"" + shown + "\" ", 0) == 0 || problem.rfind("no \"" + shown + "\" (", 0) == 0;
}

std::string FieldCaseProblem(const FieldCase& c, const std::string& problem) {
  const std::string range = "must be " + c.Range;
  // True when the message ends with the range, as "it must be at least 1.2e-38 and finite" does
  // for the range "at least 1.2e-38 and finite". The length is compared first because the
  // subtraction would wrap on a shorter message.
  const bool ofRange = !c.Range.empty() && problem.size() >= range.size() &&
                       problem.compare(problem.size() - range.size(), range.size(), range) == 0;
  const bool ofType = problem.rfind("\"" + c.Shown + "\" must be ", 0) == 0;
  if (c.Refused) {
    if (!NamesTheField(problem, c.Shown)) return "refused without naming " + c.Shown + ": " + problem;
    // Names with " at " come from numbers and those with " of " from text lengths. Cases of a
    // wrong type or a missing field need only name the field.
    if (c.Name.find(" at ") != std::string::npos || c.Name.find(" of ") != std::string::npos) {
      if (!ofRange) return "refused, but not for its range (" + c.Range + "): " + problem;
    }
    return "";
  }
  // Other problems are let through: a value within its own range may still break another of the
  // reader's rules, which is not what this case tests.
  if (ofRange || ofType || problem.rfind("no \"" + c.Shown + "\" (", 0) == 0) return "refused: " + problem;
  return "";
}

std::vector<FieldCase> FieldCases(const std::string& good, std::span<const Field> fields) {
  const FieldJson json = FieldJson::parse(good);
  std::vector<FieldCase> cases;
  for (const Field& field : fields) {
    const std::string path = field.Path, shown = ShownName(path);
    // Refused names whether the change must be refused for this field.
    const auto add = [&](const std::string& what, const auto& change, bool refused, const std::string& range) {
      FieldJson edited = json;
      FieldJson* value = At(edited, path);
      if (value == nullptr) {
        // A field in the table but not in the good text becomes a case that has to fail: its text
        // is not JSON, so the reader's problem cannot name the field as a refused case demands.
        cases.push_back({shown + " " + what, "missing in the good text: " + path, shown, true, field.Range});
        return;
      }
      change(edited, *value);
      cases.push_back({shown + " " + what, edited.dump(1), shown, refused, range});
    };
    // The value that holds the range: the field or, for an array, its first.
    const auto item = [&field](FieldJson& value) -> FieldJson& { return field.Items > 0 ? value[0] : value; };
    {
      FieldJson edited = json;
      const size_t dot = path.rfind('.');
      // Erasing needs the object that holds the key: for "tiles[].row" that is the first tile, and
      // for a path without a dot the top object.
      FieldJson* parent = dot == std::string::npos ? &edited : At(edited, path.substr(0, dot));
      const std::string key = path.substr(dot == std::string::npos ? 0 : dot + 1);
      if (parent != nullptr) parent->erase(key);
      cases.push_back({shown + " missing", edited.dump(1), shown, true, field.Range});
    }
    const FieldJson wrong[] = {5, 1.5, "x", FieldJson::array(), FieldJson::object(), nullptr, true};
    for (const FieldJson& other : wrong) {
      // A field with a fixed number of items fits none of these values, not even the empty array,
      // which lacks its items. For a single number 5 and 1.5 both fit; for a whole number only 5
      // does.
      const bool fits = field.Items == 0 && ((field.Type == FieldType::Number && other.is_number()) ||
                                             (field.Type == FieldType::Whole && other.is_number_integer()) ||
                                             (field.Type == FieldType::Text && other.is_string()) ||
                                             (field.Type == FieldType::Object && other.is_object()) ||
                                             (field.Type == FieldType::Objects && other.is_array()));
      if (fits) continue;
      add(
          "as " + other.dump(), [&other](FieldJson&, FieldJson& value) { value = other; }, true, field.Range);
    }
    if (field.Type == FieldType::Number || field.Type == FieldType::Whole) {
      const double infinity = std::numeric_limits<double>::infinity();
      const bool whole = field.Type == FieldType::Whole;
      // The nearest value outside the range: one less for a whole number, the next double down for
      // any other. A least of 1 gives 0 for a whole number and just under 1 otherwise.
      const double below = whole ? field.Least - 1 : std::nextafter(field.Least, -infinity);
      const double above = whole ? field.Most + 1 : std::nextafter(field.Most, infinity);
      for (const double inside : {field.Least, field.Most}) {
        add(
            "at " + FieldJson(inside).dump(),
            [&](FieldJson&, FieldJson& value) { item(value) = NumberOf(field, inside); }, false, field.Range);
      }
      for (const double outside : {below, above}) {
        if (!std::isfinite(outside)) continue;  // JSON holds no infinity
        add(
            "at " + FieldJson(outside).dump(),
            [&](FieldJson&, FieldJson& value) { item(value) = NumberOf(field, outside); }, true, field.Range);
      }
    }
    if (field.Type == FieldType::Text) {
      const auto length = [&](size_t bytes, bool refused) {
        add(
            "of " + std::to_string(bytes) + " bytes",
            [&](FieldJson&, FieldJson& value) { item(value) = std::string(bytes, 'a'); }, refused, field.Range);
      };
      length(static_cast<size_t>(field.Least), false);
      length(static_cast<size_t>(field.Most), false);
      // A least length of 0 has nothing shorter, and subtracting from it would wrap to a huge
      // size. With both limits at 64 the lengths tried are 64 twice, 63 and 65.
      if (field.Least > 0) length(static_cast<size_t>(field.Least) - 1, true);
      length(static_cast<size_t>(field.Most) + 1, true);
    }
  }
  return cases;
}
