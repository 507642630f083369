#include "fuzz/json_mutations.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The value at a field's path; for "KEY[]" an element of that array, the
// one the fuzz bytes pick. Nullptr when the path does not lead there.
FieldJson* At(FieldJson& top, const std::string& path, FuzzedDataProvider& bytes) {
  FieldJson* at = &top;
  size_t from = 0;
  for (;;) {
    const size_t dot = path.find('.', from);
    std::string key = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    const bool each = key.size() > 2 && key.compare(key.size() - 2, 2, "[]") == 0;
    if (each) key.resize(key.size() - 2);
    if (!at->is_object() || !at->contains(key)) return nullptr;
    at = &(*at)[key];
    if (each) {
      if (!at->is_array() || at->empty()) return nullptr;
      at = &(*at)[bytes.ConsumeIntegralInRange<size_t>(0, at->size() - 1)];
    }
    if (dot == std::string::npos) return at;
    from = dot + 1;
  }
}

double Number(const Field& field, FuzzedDataProvider& bytes) {
  const double infinity = std::numeric_limits<double>::infinity();
  switch (bytes.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: return field.Least;
    case 1: return field.Most;
    case 2: return std::nextafter(field.Least, -infinity);
    case 3: return std::nextafter(field.Most, infinity);
    case 4: return field.Least - 1;
    case 5: return field.Most + 1;
    case 6:
      return bytes.PickValueInArray({0.0, -0.0, 1e-45, 1e-320, 1.17549435e-38, -1.0, 1e15, 16777217.0, 4097.0, 65537.0,
                                     2147483648.0, 9.3e18, 1.8e19, DBL_MAX, -DBL_MAX});
    default: return bytes.ConsumeFloatingPoint<double>();
  }
}

FieldJson Value(const Field& field, FuzzedDataProvider& bytes) {
  switch (bytes.ConsumeIntegralInRange<int>(0, 8)) {
    case 0: {
      const double number = Number(field, bytes);
      if (!std::isfinite(number)) return nullptr;
      // Whole numbers as JSON integers where they fit, so the whole-number
      // checks see both kinds.
      if (number == std::trunc(number) && std::fabs(number) < 9e18) return static_cast<long long>(number);
      return number;
    }
    case 1: return bytes.ConsumeRandomLengthString(600);
    case 2:
      return std::string(bytes.ConsumeIntegralInRange<size_t>(0, 70000),
                         static_cast<char>(bytes.ConsumeIntegral<uint8_t>() % 96 + 32));
    case 3: return nullptr;
    case 4: return bytes.ConsumeBool();
    case 5: return FieldJson::object();
    case 6: return FieldJson::array();
    case 7: {
      FieldJson array = FieldJson::array();
      const size_t count = bytes.ConsumeIntegralInRange<size_t>(0, 4);
      for (size_t i = 0; i < count; ++i) array.push_back(Number(field, bytes));
      return array;
    }
    default: return bytes.ConsumeIntegral<int64_t>();
  }
}

void Mutate(FieldJson& json, std::span<const Field> fields, FuzzedDataProvider& bytes) {
  const Field& field = fields[bytes.ConsumeIntegralInRange<size_t>(0, fields.size() - 1)];
  FieldJson* value = At(json, field.Path, bytes);
  if (value == nullptr) return;
  // The value that holds a range: the field or one of its array's.
  FieldJson* item = value;
  if (field.Items > 0 && value->is_array() && !value->empty() && bytes.ConsumeBool()) {
    item = &(*value)[bytes.ConsumeIntegralInRange<size_t>(0, value->size() - 1)];
  }
  switch (bytes.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: {
      // Deep: the value wrapped in arrays or objects, near the limit or far beyond.
      const size_t levels = bytes.PickValueInArray<size_t>({60, 62, 63, 64, 65, 66, 200, 5000});
      const bool objects = bytes.ConsumeBool();
      FieldJson wrapped = *item;
      for (size_t i = 0; i < levels; ++i) {
        wrapped = objects ? FieldJson{{"k", std::move(wrapped)}} : FieldJson::array({std::move(wrapped)});
      }
      *item = std::move(wrapped);
      break;
    }
    case 1:
      if (item == value) {
        FieldJson* parent = &json;
        const std::string path = field.Path;
        const size_t dot = path.rfind('.');
        if (dot != std::string::npos) parent = At(json, path.substr(0, dot), bytes);
        if (parent != nullptr && parent->is_object())
          parent->erase(path.substr(dot == std::string::npos ? 0 : dot + 1));
        break;
      }
      [[fallthrough]];
    default: *item = Value(field, bytes);
  }
}

}  // namespace

std::string FuzzedJsonText(const uint8_t* data, size_t size, const std::string& good, std::span<const Field> fields) {
  if (size > 0 && (data[0] == '{' || data[0] == '[' || data[0] == ' ' || data[0] == '\n')) {
    return std::string(reinterpret_cast<const char*>(data), size);
  }
  FuzzedDataProvider bytes(data, size);
  FieldJson json = FieldJson::parse(good);
  const int changes = bytes.ConsumeIntegralInRange<int>(0, 6);
  for (int i = 0; i < changes && bytes.remaining_bytes() > 0; ++i) Mutate(json, fields, bytes);
  // Compact as often as indented; a text of bytes that are not UTF-8 gets
  // U+FFFD in their place (the raw inputs try such bytes).
  const auto replace = FieldJson::error_handler_t::replace;
  return bytes.ConsumeBool() ? json.dump(-1, ' ', false, replace) : json.dump(1, ' ', false, replace);
}
