#pragma once
// Structure-aware inputs for the description fuzzers: a good description's
// JSON changed, field by field of its reader's own table, as the fuzz bytes
// say: numbers at and beyond the ends of their ranges or any double, values
// of every other type, texts of any bytes and length, a field wrapped in
// arrays and objects many levels deep, a field removed or an unknown one
// added. Input that starts like JSON text ('{', '[' or a blank) is taken as
// the text itself, so the regression inputs are plain files.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "companions/terrain_description/fields.h"

std::string FuzzedJsonText(const uint8_t* data, size_t size, const std::string& good, std::span<const Field> fields);
