#pragma once
// Cases made from a good file's text and its table of fields, so that every
// field, those added later too, is tried the same way: each number and
// text length at the ends of its range and just beyond them, each field of
// every wrong type, and each field missing.
#include <span>
#include <string>
#include <vector>

#include "companions/terrain_description/fields.h"

struct FieldCase {
  std::string Name;  // the field shown and what was done to it
  std::string Text;
  std::string Shown;  // the field as the messages name it, "tiles[1].row"
  bool Refused = false;
  std::string Range;  // the field's
};
std::vector<FieldCase> FieldCases(const std::string& good, std::span<const Field> fields);

// Whether a problem is one about the field shown: it begins with the
// field's name and a space (a type or a range) or is that it is missing.
bool NamesTheField(const std::string& problem, const std::string& shown);

// "" when the reader's problem (empty when it read the text) is what the
// case calls for: a refused case refused naming the field, for its range
// when a number or length was moved beyond it; another one not refused
// for the field's type, range or absence. Else what went wrong.
std::string FieldCaseProblem(const FieldCase& c, const std::string& problem);

// The paths of the keys in a JSON text that the table does not declare
// ("tiles[].row" for the rows of an array of objects): every field a writer
// writes is to be checked when read.
std::vector<std::string> UndeclaredFields(const std::string& text, std::span<const Field> fields);
