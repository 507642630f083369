/*
 * Builds tables of broken terrain and mosaic descriptions, each paired with the complaint expected
 * for it. Every entry starts from a good description passed in by the caller and spoils one thing,
 * so that the complaint can have only one cause. Terrain descriptions are edited as text, mosaics
 * as a parsed JSON tree. The last function joins both tables into cases that name the file to
 * spoil and the whole error line expected from the program.
 */
#include "tests/support/unusable_descriptions.h"

#include "companions/terrain_description/description.h"
#include "companions/terrain_description/fields.h"
#include "companions/terrain_description/mosaic.h"

// Only the first occurrence changes. When there is none, the result is no description at all but a
// note naming the text sought, so a case whose pattern no longer fits shows up instead of passing
// the good text on.
std::string ReplacedOnce(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) return "missing: " + from;
  return text.replace(at, from.size(), to);
}

std::vector<UnusableDescription> UnusableDescriptions(const std::string& good) {
  const std::string format = "\"format\": \"tervolk terrain description\"";
  // The field is cut out with whatever value it has, up to but not including the next comma. It
  // must be present: otherwise substr throws std::out_of_range.
  const size_t unit = good.find("\"metres_per_unit\": ");
  const std::string unitField = good.substr(unit, good.find(',', unit) - unit);
  // The import's own description nests three levels deep; a field of
  // levels - 1 arrays in the top object nests levels.
  const auto nested = [&good](size_t levels) {
    // For 65 levels this writes 64 opening and 64 closing brackets, which with the top object is
    // one level past the limit of 64. levels must be at least 1, as the subtraction is unsigned.
    return ReplacedOnce(good, "\"source\": ",
                        "\"deep\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + ", \"source\": ");
  };
  std::string large = good;
  // Trailing blanks are valid JSON, so size alone is wrong here.
  large.resize(LargestDescriptionBytes + 1, ' ');
  return {
      {"format a number", ReplacedOnce(good, format, "\"format\": 5"), "\"format\" must be a text, not 5"},
      {"format an array", ReplacedOnce(good, format, "\"format\": []"), "\"format\" must be a text, not an array of 0"},
      {"version null", ReplacedOnce(good, "\"version\": 1", "\"version\": null"),
       "\"version\" must be a whole number, not null"},
      {"unit below a 32-bit float's least", ReplacedOnce(good, unitField, "\"metres_per_unit\": 1e-45"),
       "\"metres_per_unit\" is 1e-45: it must be at least 1.2e-38 and finite"},
      {"unit a text", ReplacedOnce(good, unitField, "\"metres_per_unit\": \"2\""),
       "\"metres_per_unit\" must be a number, not a text of 1 byte"},
      {"nested 65 levels", nested(65), "nests arrays and objects more than 64 levels deep"},
      {"nested 100000 levels", nested(100000), "nests arrays and objects more than 64 levels deep"},
      {"one byte too large", large,
       "is larger than 598638 bytes, twice the largest terrain description tervolk-import writes"},
  };
}

std::vector<UnusableDescription> UnusableMosaics(const std::string& good) {
  const FieldJson json = FieldJson::parse(good);
  // Each change works on its own copy, so edits never add up. The edits below index two tiles,
  // which the good mosaic must have; the messages count them from 1, so tiles[0] is told as
  // tiles[1].
  const auto edited = [&json](const auto& change) {
    FieldJson copy = json;
    change(copy);
    return copy.dump(2) + "\n";
  };
  return {
      {"version a text", edited([](FieldJson& m) { m["version"] = "1"; }),
       "\"version\" must be a whole number, not a text of 1 byte"},
      {"unit below a 32-bit float's least", edited([](FieldJson& m) { m["metres_per_unit"] = 1e-45; }),
       "\"metres_per_unit\" is 1e-45: it must be at least 1.2e-38 and finite"},
      {"lens below --lens", edited([](FieldJson& m) { m["camera"]["lens"] = 0.5; }),
       "\"camera.lens\" is 0.5: it must be from 1 to 10000"},
      {"a tile's origin far out", edited([](FieldJson& m) { m["tiles"][0]["origin"][0] = 16777217; }),
       "\"tiles[1].origin\" holds 16777217: each must be from -16777216 to 16777216"},
      {"a tile's row a number with a fraction", edited([](FieldJson& m) { m["tiles"][1]["row"] = 1.5; }),
       "\"tiles[2].row\" must be a whole number, not 1.5"},
      {"nested 65 levels", edited([](FieldJson& m) {
         // The empty array is level 1 and the loop wraps it 63 times; the top object makes the 64
         // arrays 65 levels.
         FieldJson deep = FieldJson::array();
         for (int level = 2; level < 65; ++level) deep = FieldJson::array({deep});
         m["deep"] = deep;
       }),
       "nests arrays and objects more than 64 levels deep"},
      // Well within the size, but a tree of many small values.
      {"more values than the limit",
       edited([](FieldJson& m) { m["padding"] = std::vector<int>(MostMosaicDescriptionValues, 0); }),
       "holds more than 3014738 JSON values, twice as many as the largest mosaic description tervolk-import writes"},
  };
}

std::vector<UnusableMosaicCase> UnusableMosaicCases(const std::string& program, const std::string& mosaic,
                                                    const std::string& tileDescription) {
  std::vector<UnusableMosaicCase> cases;
  for (const UnusableDescription& u : UnusableMosaics(mosaic)) {
    cases.push_back({u.Name, "jb.mosaic.json", u.Text, program + ": jb.mosaic.json: " + u.Problem + "\n"});
  }
  // Here the mosaic itself stays good and its tile's description is spoiled, so the expected line
  // names the mosaic, the tile and then the tile's file.
  for (const UnusableDescription& u : UnusableDescriptions(tileDescription)) {
    // A file too large is told as its own sentence, after the file's name.
    const std::string separator = u.Problem.rfind("is larger", 0) == 0 ? " " : ": ";
    cases.push_back({"tile R1C1: " + u.Name, "jb_R1C1.terrain.json", u.Text,
                     program + ": jb.mosaic.json: tile R1C1: jb_R1C1.terrain.json" + separator + u.Problem + "\n"});
  }
  return cases;
}
