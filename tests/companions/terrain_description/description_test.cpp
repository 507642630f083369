// The terrain description: its fingerprint against digests made apart from
// it, its JSON read back field for field, the run-length rows and what a
// reader refuses.
#include "companions/terrain_description/description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/companions/terrain_description/field_cases.h"

namespace {

// Vertex heights (i × 37) mod 2^16 as signed values, whose bytes low first
// Python's hashlib digested to the second digest below.
std::vector<int16_t> Pattern() {
  // 16641 is 129 × 129, one height for each vertex of a square grid.
  std::vector<int16_t> heights(16641);
  // The remainder is shifted down by 32768 to fit 16 bits: i = 0 gives -32768, i = 1 gives -32731,
  // and i = 1772 wraps (65564 mod 65536 = 28) to -32740. High and low bytes both vary, so swapping
  // them would change the digest.
  for (size_t i = 0; i < heights.size(); ++i)
    heights[i] = static_cast<int16_t>(static_cast<int>((i * 37) % 65536) - 32768);
  return heights;
}

TEST(SceneHeightsSha256, IsTheDigestOfTheHeightsLowByteFirst) {
  // Zeros have the same bytes in either order, so this digest pins only the amount hashed, 33282
  // bytes. The pattern below pins the byte order too.
  EXPECT_EQ(SceneHeightsSha256(std::vector<int16_t>(16641, 0)),
            "a965791baa8a24fac8a3d1e8096e4fecc8ff9a8adf7fa546913250cb6104f7df");
  EXPECT_EQ(SceneHeightsSha256(Pattern()), "6f906ca7ae0eafba7d0d407b5a3cf24d29170af2f361db5beeefb99d85d8aad7");
}

// A description whose parts agree with each other, which the tests below either read back or spoil
// in one place. Replaced searches its JSON for exact text, so changing a value here can also mean
// changing the search texts of the problem cases.
TerrainDescription Example() {
  TerrainDescription d;
  d.Source = "lux.tif";
  d.CoordinateSystem = "GEOGCS[\"WGS 84\"]";
  d.Origin = {5.7, 49.4};
  d.Step = {0.001, 0.0008};
  d.StepMetres = {72.5, 88.9};
  d.MetresPerUnit = 2.0;
  d.HeightOffsetMetres = -10.0;
  d.VerticalExaggeration = 1.5;
  d.LowestMetres = 129.5;
  d.HighestMetres = 559.0;
  // The steps in metres divided by the metres per unit: 72.5 / 2 = 36.25 and 88.9 / 2 = 44.45. The
  // second has no exact float, so reading it back equal also tests the digits written.
  d.Spacing = {36.25f, 44.45f};
  // Ties the description to the heights of Pattern, which DescribesScene is given below.
  d.HeightsSha256 = SceneHeightsSha256(Pattern());
  d.Points.assign(size_t{DescribedPoints} * DescribedPoints, PointKind::Data);
  // Holes are set after the outside points and win where both fall, as at index 14. Row 0
  // therefore starts with the runs o1, d2, h1, d3, and the case that turns its first run into o2
  // depends on that start.
  for (size_t i = 0; i < d.Points.size(); i += 7) d.Points[i] = PointKind::Outside;
  for (size_t i = 3; i < d.Points.size(); i += 11) d.Points[i] = PointKind::Hole;
  return d;
}

TEST(DescriptionJson, ReadsBackEveryField) {
  const TerrainDescription written = Example();
  const std::string text = DescriptionJson(written);
  const DescriptionRead read = ReadDescriptionJson(text);
  // A refused text leaves nothing worth comparing, so the test stops here instead of reporting a
  // failure for each field.
  ASSERT_EQ(read.Problem, "");
  ASSERT_EQ(read.Warning, "");
  const TerrainDescription& d = read.Description;
  EXPECT_EQ(d.Source, written.Source);
  EXPECT_EQ(d.CoordinateSystem, written.CoordinateSystem);
  EXPECT_EQ(d.Origin, written.Origin);
  EXPECT_EQ(d.Step, written.Step);
  EXPECT_EQ(d.StepMetres, written.StepMetres);
  EXPECT_EQ(d.MetresPerUnit, 2.0);
  EXPECT_EQ(d.HeightOffsetMetres, -10.0);
  EXPECT_EQ(d.VerticalExaggeration, 1.5);
  EXPECT_EQ(d.LowestMetres, 129.5);
  EXPECT_EQ(d.HighestMetres, 559.0);
  EXPECT_EQ(d.Spacing, written.Spacing);
  EXPECT_EQ(d.HeightsSha256, written.HeightsSha256);
  EXPECT_EQ(d.Points, written.Points);
  // Searching backwards from position 0 can match only at the start, so the format has to be the
  // first key. The version below may stand anywhere on a line of its own.
  EXPECT_EQ(text.rfind("{\n \"format\": \"tervolk terrain description\",\n", 0), 0u) << text.substr(0, 80);
  EXPECT_NE(text.find("\n \"version\": 1,\n"), std::string::npos);
}

TEST(DescribesScene, NeedsTheSpacingsAndEveryHeight) {
  const TerrainDescription d = Example();
  std::vector<int16_t> heights = Pattern();
  EXPECT_TRUE(DescribesScene(d, {36.25f, 44.45f}, heights));
  // Same heights, but the second spacing is 44.5 instead of 44.45: a matching digest is not
  // enough.
  EXPECT_FALSE(DescribesScene(d, {36.25f, 44.5f}, heights));
  // The last height goes from -6912 to -6911, the smallest change at the far end, which shows that
  // the digest covers the heights to the end. The sum stays well inside 16 bits.
  heights[16640] = static_cast<int16_t>(heights[16640] + 1);
  EXPECT_FALSE(DescribesScene(d, {36.25f, 44.45f}, heights));
  // 129 heights are a single row of the grid. Too few heights make the answer false.
  EXPECT_FALSE(DescribesScene(d, {36.25f, 44.45f}, std::vector<int16_t>(129)));
}

struct RowCase {
  std::string Text;
  bool Reads;
};

class RunLengthCases : public testing::TestWithParam<RowCase> {};

TEST_P(RunLengthCases, ReadsOnlyRunsThatMakeTheRow) {
  std::vector<PointKind> row;
  // The row is read for a width of 258, which the runs must fill exactly.
  EXPECT_EQ(ReadRunLengthRow(GetParam().Text, 258, row), GetParam().Reads) << GetParam().Text;
  // Runs of one letter side by side read, but are written as one.
  if (GetParam().Reads) {
    // Writing the row again must give the text it was read from, apart from d100d158, whose
    // neighbouring runs merge into d258.
    EXPECT_EQ(RunLengthRow(row.data(), 258), GetParam().Text == "d100d158" ? "d258" : GetParam().Text);
  }
}

// Adding up to 258 is needed but not enough: o12d240h3o3 does and reads, while d0d258 has an empty
// run, d0258 a leading zero and d-1d259 a sign, and all three are refused. The long row of nines
// checks that a count too large for an integer is refused instead of wrapping.
INSTANTIATE_TEST_SUITE_P(Description, RunLengthCases,
                         testing::Values(RowCase{"d258", true}, RowCase{"o12d240h3o3", true}, RowCase{"d257", false},
                                         RowCase{"d259", false}, RowCase{"x258", false}, RowCase{"d", false},
                                         RowCase{"", false}, RowCase{"d0d258", false}, RowCase{"d0258", false},
                                         RowCase{"d100d158", true}, RowCase{"d-1d259", false},
                                         RowCase{"d99999999999999999999999", false}, RowCase{"d258 ", false}));

// Problem is the reason for refusing the text and Warning a remark on one that was read. A newer
// version gives only a warning. Name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct ProblemCase {
  std::string Name, Text, Problem, Warning;
};

class ReadProblemCases : public testing::TestWithParam<ProblemCase> {};

TEST_P(ReadProblemCases, SaysWhatIsWrong) {
  const DescriptionRead read = ReadDescriptionJson(GetParam().Text);
  EXPECT_EQ(read.Problem, GetParam().Problem);
  EXPECT_EQ(read.Warning, GetParam().Warning);
}

// Changes the first occurrence only, so the search text must be long enough to hit the right
// field.
std::string Replaced(const std::string& from, const std::string& to) {
  std::string text = DescriptionJson(Example());
  const size_t at = text.find(from);
  // This text is not JSON, so a search that no longer matches makes its case fail instead of
  // quietly testing the unchanged description.
  if (at == std::string::npos) return "missing: " + from;
  return text.replace(at, from.size(), to);
}

// ShortDigest drops the four characters 6f90, which leaves 60 of 64. In RowThatDoesNotAddUp, o2
// for o1 makes row 0 259 points long. 36.2500001 falls between two floats, which lie about
// 0.000004 apart there.
INSTANTIATE_TEST_SUITE_P(
    Description, ReadProblemCases,
    testing::Values(
        ProblemCase{"NotJson", "{\"version\": 1", "not a JSON object", ""},
        ProblemCase{"OtherFormat", "{\"format\": \"glTF\", \"version\": 1}",
                    "not a tervolk terrain description (its \"format\" is not \"tervolk terrain description\")", ""},
        ProblemCase{"NewerVersion", Replaced("\"version\": 1", "\"version\": 2"), "",
                    "version 2 is not known (this program reads 1)"},
        ProblemCase{"VersionNotWhole", Replaced("\"version\": 1", "\"version\": 1.5"),
                    "\"version\" must be a whole number, not 1.5", ""},
        ProblemCase{"NoUnit", Replaced("\"metres_per_unit\": 2.0", "\"metres_per_unit\": 0"),
                    "\"metres_per_unit\" is 0: it must be at least 1.2e-38 and finite", ""},
        ProblemCase{"SpacingNotAFloat", Replaced("\"spacing\": [\n   36.25", "\"spacing\": [\n   36.2500001"),
                    "\"scene.spacing\" is not a pair of 32-bit floats", ""},
        ProblemCase{"ShortDigest", Replaced("\"heights_sha256\": \"6f90", "\"heights_sha256\": \""),
                    "\"scene.heights_sha256\" is a text of 60 bytes: it must be 64 bytes long", ""},
        ProblemCase{"RowThatDoesNotAddUp", Replaced("\"points\": [\n  \"o1", "\"points\": [\n  \"o2"),
                    "\"points\": row 0 is not runs of d, h and o that make 258 points", ""}),
    [](const testing::TestParamInfo<ProblemCase>& info) { return info.param.Name; });

// Every field of the table at the ends of its range and beyond, of every
// wrong type and missing.
TEST(ReadDescriptionJson, DeclaresEveryFieldTheWriterWrites) {
  // A field written but left out of the table would get no cases in the next test, so it is caught
  // here.
  EXPECT_EQ(UndeclaredFields(DescriptionJson(Example()), DescriptionFields()), std::vector<std::string>{});
}

TEST(ReadDescriptionJson, ChecksEveryFieldsTypeAndRange) {
  const std::vector<FieldCase> cases = FieldCases(DescriptionJson(Example()), DescriptionFields());
  // Guards against a table that yields few or no cases, with which the loop below would pass
  // without testing much.
  EXPECT_GT(cases.size(), 150U);
  for (const FieldCase& c : cases) {
    const DescriptionRead read = ReadDescriptionJson(c.Text);
    EXPECT_EQ(FieldCaseProblem(c, read.Problem), "") << c.Name;
  }
}

TEST(ReadDescriptionJson, RefusesNestingDeeperThan64LevelsAndTextsOverTheLimit) {
  const std::string good = DescriptionJson(Example());
  const auto problem = [](const std::string& text) { return ReadDescriptionJson(text).Problem; };
  // The top object is the first level.
  const auto arrays = [&good](size_t levels) {
    // The top object is one level and the brackets add levels - 1, so arrays(64) has 63 of them.
    // The new key goes in before "source", whose quoted form is the 8 characters replaced and put
    // back.
    std::string text = good;
    return text.replace(text.find("\"source\""), 8,
                        "\"deep\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + ", \"source\"");
  };
  EXPECT_EQ(problem(arrays(64)), "");
  EXPECT_EQ(problem(arrays(65)), "nests arrays and objects more than 64 levels deep");
  EXPECT_EQ(problem(arrays(100000)), "nests arrays and objects more than 64 levels deep");
  // Brackets in a text, after an escaped quote, are not nesting.
  EXPECT_EQ(problem(Replaced("\"lux.tif\"", "\"\\\"" + std::string(100, '[') + "\"")), "");
  // As many values as the limit, an unknown field's zeros the last of them;
  // then one more.
  const auto values = [&good](size_t count) {
    std::string zeros = "0";
    // The padding array and its first zero count as two values, hence the + 2; each further zero
    // adds one. If the good text held 300 values, a count of 576 would need 274 more zeros.
    for (size_t i = ShapeOfJson(good).Values + 2; i < count; ++i) zeros += ",0";
    std::string text = good;
    return text.replace(text.find("\"source\""), 8, "\"padding\": [" + zeros + "], \"source\"");
  };
  // Checks the helper first, so that the two results below really stand for the limit and one past
  // it.
  EXPECT_EQ(ShapeOfJson(values(MostDescriptionValues)).Values, MostDescriptionValues);
  EXPECT_EQ(problem(values(MostDescriptionValues)), "");
  EXPECT_EQ(problem(values(MostDescriptionValues + 1)),
            "holds more than 576 JSON values, twice as many as the largest terrain description tervolk-import writes");
  std::string large = good;
  // Spaces after the closing brace are valid JSON, so only the size changes: exactly the limit
  // reads, and one more space is refused.
  large.resize(LargestDescriptionBytes, ' ');
  EXPECT_EQ(problem(large), "");
  large += ' ';
  EXPECT_EQ(problem(large), "is larger than 598638 bytes, twice the largest terrain description tervolk-import writes");
}

}  // namespace
