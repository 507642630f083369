// tervolk-export run as a user runs it, in fresh directories with real
// files: what it prints, its exit status, the files it leaves, and that a
// failure leaves no file and an existing output as it was.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/version.h"
#include "tests/companions/export/surface_model.h"
#include "tests/support/converted_sample.h"
#include "tests/support/dem_builder.h"
#include "tests/fixtures/valley_terrain.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_binary.h"

namespace {

// Runs the program once with the given files in its directory. The maps are taken by value and
// moved on, so a caller can pass a temporary or keep its own copy for comparing afterwards.
RunResult Export(const std::vector<std::string>& arguments, std::map<std::string, RunFile> files,
                 std::map<std::string, mode_t> directories = {}) {
  RunSetup setup;
  setup.Arguments = arguments;
  setup.Files = std::move(files);
  setup.Directories = std::move(directories);
  return RunBinary(TERVOLK_EXPORT_BINARY, setup);
}

// Adds the converted sample to the given files. It is assigned last, so an entry already called
// VALLEY.3DS would be replaced.
std::map<std::string, RunFile> WithSample(std::map<std::string, RunFile> more = {}) {
  more["VALLEY.3DS"] = RunFile{ConvertedSample().Bytes};
  return more;
}

// The names as a set, so one comparison catches a missing output as well as a file left over.
std::set<std::string> Names(const RunResult& result) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : result.Files) names.insert(name);
  return names;
}

// A failed assertion in SetUp keeps the test body from running, so a broken conversion is reported
// as such and not as an export that went wrong.
class ExportSample : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ConvertedSample().Failure, ""); }
};

// A run that must succeed. The extension of Output selects the format, and the test chooses its
// checks of the bytes by the same extension.
struct WrittenCase {
  const char* Name;
  std::vector<std::string> Options;
  std::string Output;
  // What the line on standard output says before the byte count.
  std::string Summary;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class ExportWrites : public ExportSample, public testing::WithParamInterface<WrittenCase> {};

TEST_P(ExportWrites, OneLineOnStandardOutputAndTheFileBesideTheScene) {
  const WrittenCase& c = GetParam();
  std::vector<std::string> arguments = c.Options;
  arguments.push_back("VALLEY.3DS");
  arguments.push_back(c.Output);
  const RunResult result = Export(arguments, WithSample());
  ASSERT_EQ(result.SetupFailure, "");
  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Errors, "");
  EXPECT_EQ(Names(result), (std::set<std::string>{c.Output, "VALLEY.3DS"})) << "no temporary file is left";
  const std::string& bytes = result.Files.at(c.Output);
  // The whole of standard output is compared, so the printed byte count must be the size of the
  // file that was really left, and no second line may follow.
  EXPECT_EQ(result.Output, c.Output + ": " + c.Summary + ", " + std::to_string(bytes.size()) + " bytes\n");
  // Cases such as "V.GLB" and "Valley.HTML" give the extension in capitals, so it is lowered
  // before the checks are chosen.
  std::string lowered = c.Output;
  for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lowered.ends_with(".glb")) {
    // A glb begins with a 12-byte header and the 8-byte header of its first chunk. Checking for 20
    // bytes first keeps the read at offset 8 inside the string.
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    // The header's third field is the length of the whole file, header included.
    EXPECT_EQ(LittleU32(bytes, 8), bytes.size());
  } else if (lowered.ends_with(".html")) {
    EXPECT_TRUE(bytes.starts_with("<!DOCTYPE html>")) << bytes.substr(0, 100);
    EXPECT_TRUE(bytes.ends_with("</html>\n"));
  } else if (lowered.ends_with(".gltf")) {
    EXPECT_EQ(bytes.front(), '{');
    EXPECT_EQ(bytes.back(), '}');
    // The buffer is embedded as base64, in keeping with the check above that no file appears
    // beside the .gltf.
    EXPECT_NE(bytes.find("\"uri\":\"data:application/octet-stream;base64,"), std::string::npos);
  } else {
    ASSERT_GE(bytes.size(), 84u);
    // A binary STL has an 80-byte header, a 4-byte triangle count and 50 bytes for each triangle.
    // The surface's 32768 triangles make 84 + 1638400 = 1638484 bytes. The count is widened to
    // size_t before the product is compared with the size.
    EXPECT_EQ(bytes.size(), 84 + 50 * size_t{LittleU32(bytes, 80)});
  }
}

// The mesh has 129 x 129 = 16641 vertices, and its 128 x 128 cells of two triangles each make
// 32768.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportWrites,
    testing::Values(
        WrittenCase{"Glb", {}, "valley.glb", "glTF binary, 1 mesh, 16641 vertices, 32768 triangles, 1 camera, 1 light"},
        WrittenCase{"GlbWithEveryGltfOption",
                    {"--aspect", "16:9", "--honour-ranges", "--point-light", "--metres-per-unit", "0.5"},
                    "V.GLB",
                    "glTF binary, 1 mesh, 16641 vertices, 32768 triangles, 1 camera, 1 light"},
        WrittenCase{"Gltf", {}, "valley.gltf", "glTF, 1 mesh, 16641 vertices, 32768 triangles, 1 camera, 1 light"},
        WrittenCase{"Html",
                    {"--metres-per-unit", "1"},
                    "Valley.HTML",
                    "HTML page with a glTF binary, 1 mesh, 16641 vertices, 32768 triangles, 1 camera, 1 light"},
        WrittenCase{"StlSurface", {}, "valley.stl", "STL surface, 32768 triangles"},
        // Top and bottom 32768 each, and 2 x 4 x 128 wall triangles.
        WrittenCase{"StlSolid", {"--solid"}, "valley.stl", "STL solid, 66560 triangles"},
        WrittenCase{"StlBaseImpliesSolid",
                    {"--base", "100", "--scale-mm", "150", "--vertical-exaggeration", "2"},
                    "valley.stl",
                    "STL solid, 66560 triangles"}),
    [](const testing::TestParamInfo<WrittenCase>& info) { return info.param.Name; });

// Like WrittenCase, but for runs with an error bound, which print a second line. Options holds
// just what a case adds to the bound that the test appends.
struct SimplifiedCase {
  const char* Name;
  std::vector<std::string> Options;
  std::string Output;
  // The first line on standard output, before the byte count.
  std::string Summary;
};

class ExportSimplified : public ExportSample, public testing::WithParamInterface<SimplifiedCase> {};

// The same surface in every format, and the error measured on it.
TEST_P(ExportSimplified, TheSummaryAndThenTheMeasuredErrorWithTheCounts) {
  const SimplifiedCase& c = GetParam();
  std::vector<std::string> arguments = c.Options;
  // Adds the bound and then the scene, so that the output, pushed next, stays the last positional
  // argument.
  for (const char* more : {"--max-error", "5", "VALLEY.3DS"}) arguments.emplace_back(more);
  arguments.push_back(c.Output);
  const RunResult result = Export(arguments, WithSample());
  ASSERT_EQ(result.SetupFailure, "");
  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Errors, "");
  ASSERT_EQ(Names(result), (std::set<std::string>{c.Output, "VALLEY.3DS"}));
  // The second line reports the simplified surface, so it is the same for all four cases. The
  // solid shows the difference: its summary counts 25260 triangles with bottom and walls, while
  // this line still says 12355.
  EXPECT_EQ(result.Output, c.Output + ": " + c.Summary + ", " + std::to_string(result.Files.at(c.Output).size()) +
                               " bytes\n" + c.Output +
                               ": max vertical error 5 units; 6316 of 16641 vertices, 12355 triangles\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportSimplified,
    testing::Values(
        SimplifiedCase{
            "Glb", {}, "valley.glb", "glTF binary, 1 mesh, 6316 vertices, 12355 triangles, 1 camera, 1 light"},
        SimplifiedCase{"Gltf", {}, "valley.gltf", "glTF, 1 mesh, 6316 vertices, 12355 triangles, 1 camera, 1 light"},
        SimplifiedCase{"StlSurface", {}, "valley.stl", "STL surface, 12355 triangles"},
        // Top and bottom 12355 each, two wall triangles along each of the
        // simplified border's 275 edges (12355 = 2 x 6316 - 275 - 2).
        SimplifiedCase{"StlSolid", {"--solid"}, "valley.stl", "STL solid, 25260 triangles"}),
    [](const testing::TestParamInfo<SimplifiedCase>& info) { return info.param.Name; });

// The written STL surface read back and checked by the test's own model:
// every vertex of the sample located in the written triangles, by its grid
// place, and its height interpolated; the triangles cover the ground once,
// facing up. The report says the largest distance found.
TEST_F(ExportSample, EveryVertexOfTheSampleWithinTheBoundOfTheWrittenSurface) {
  // Finds a vertex by its exact ground position. Floats can serve as keys here because no scaling
  // option is given and the STL is expected to hold the sample's own 32-bit values; a coordinate
  // off by the last bit would count as no vertex.
  std::map<std::pair<float, float>, uint32_t> gridPoint;
  std::vector<double> heights;
  for (int i = 0; i < MeshVertexCount; ++i) {
    const SceneVertex v = ExpectedVertex(i);
    gridPoint[{v.X, v.Y}] = static_cast<uint32_t>(i);
    heights.push_back(v.Z);
  }
  // 0 is the strict end of the range: the surface may then differ from no vertex at all. The
  // format below prints the bounds as "0", "1", "5" and "20".
  for (const double bound : {0.0, 1.0, 5.0, 20.0}) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%g", bound);
    const RunResult result = Export({"--max-error", text, "VALLEY.3DS", "v.stl"}, WithSample());
    ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
    const std::string& stl = result.Files.at("v.stl");
    ASSERT_GE(stl.size(), 84u);
    const uint32_t count = LittleU32(stl, 80);
    // Makes sure the file holds as many triangles as it claims, so the reads in the loop below
    // stay inside it.
    ASSERT_EQ(stl.size(), 84 + 50 * size_t{count});
    std::vector<std::array<uint32_t, 3>> triangles;
    for (size_t t = 0; t < count; ++t) {
      std::array<uint32_t, 3> corners{};
      for (size_t k = 0; k < 3; ++k) {
        // Skips the 84 bytes before the triangles, the whole triangles before this one, the 12
        // bytes of its normal and the corners before this one. Triangle 1, corner 2 starts at 84 +
        // 50 + 12 + 24 = 170.
        const size_t at = 84 + 50 * t + 12 + 12 * k;
        const auto found = gridPoint.find({LittleSingle(stl, at), LittleSingle(stl, at + 4)});
        ASSERT_NE(found, gridPoint.end()) << "triangle " << t << " corner " << k << " is no vertex of the sample";
        // Simplifying may drop vertices but must not move those it keeps, so the height is
        // compared exactly and without a tolerance.
        ASSERT_EQ(LittleSingle(stl, at + 8), float(heights[found->second]));
        corners[k] = found->second;
      }
      triangles.push_back(corners);
    }
    // Measures the surface from the vertex numbers recovered above, independently of what the
    // program reports about itself.
    const SurfaceCheck check = CheckGridSurface(MeshSide, MeshSide, heights, {}, triangles);
    EXPECT_EQ(check.Problem, "");
    EXPECT_LE(check.LargestError, bound) << "bound " << bound;
    EXPECT_EQ(check.Uncovered, 0u) << "bound " << bound;
    EXPECT_EQ(check.Flat, 0u) << "bound " << bound;
    // Triangles lying on top of each other could leave nothing uncovered, so the area must match
    // the grid's as well.
    EXPECT_EQ(check.DoubledArea, check.GridDoubledArea) << "bound " << bound;
    char measured[32];
    (void)std::snprintf(measured, sizeof measured, "%.3g", check.LargestError);
    // The report must agree with the error measured here to three significant digits. Including "
    // units; " in the search keeps a reported 5.25 from passing for 5.
    EXPECT_NE(result.Output.find(std::string("v.stl: max vertical error ") + measured + " units; "), std::string::npos)
        << result.Output;
  }
}

TEST_F(ExportSample, ReplacesAnExistingOutputWhole) {
  const RunResult result =
      Export({"VALLEY.3DS", "out.stl"}, WithSample({{"out.stl", RunFile{std::string(5000000, 'x')}}}));
  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Files.at("out.stl").size(), 84u + 50 * 32768);
}

// RFC 4648 base64 back to bytes, apart from the export's encoder; "?" on a
// character outside the alphabet.
std::string FromBase64(const std::string& text) {
  static const std::string Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  // Collects six bits for each character, and count says how many of them are not yet written out.
  // Earlier bits fall off the top, which is well defined for an unsigned type.
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    // Padding ends the data; the two or four bits still pending then belong to no byte.
    if (c == '=') break;
    const size_t value = Alphabet.find(c);
    // "?" cannot pass for a decoded glb, which begins with "glTF".
    if (value == std::string::npos) return "?";
    bits = bits << 6 | uint32_t(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      // Takes the oldest eight pending bits. In "TWFu", T is 19 and W is 22: together 1238 with 12
      // bits pending, and after taking eight off the count, 1238 >> 4 = 77 is "M".
      bytes += char(bits >> count & 0xFF);
    }
  }
  return bytes;
}

// The page holds the very glb the export writes, and the scene's file name,
// markup in it, as text in its title; without --metres-per-unit it knows no
// unit.
TEST_F(ExportSample, APageHoldsTheGlbAndTheScenesNameAsText) {
  // A legal file name on Linux that contains a tag, an ampersand and apostrophes, each of which
  // has to be escaped in HTML.
  const std::string scene = "<b>Tal & 'Berg'.3ds";
  const RunResult page = Export({scene, "page.html"}, {{scene, RunFile{ConvertedSample().Bytes}}});
  const RunResult glb = Export({scene, "scene.glb"}, {{scene, RunFile{ConvertedSample().Bytes}}});
  ASSERT_EQ(page.ExitStatus, 0) << page.Errors;
  ASSERT_EQ(glb.ExitStatus, 0) << glb.Errors;
  const std::string& html = page.Files.at("page.html");
  EXPECT_NE(html.find("<title>&lt;b&gt;Tal &amp; &#39;Berg&#39;.3ds</title>"), std::string::npos);
  // Searches the whole page, so the raw name may not turn up outside the title either.
  EXPECT_EQ(html.find(scene), std::string::npos) << "the name went in as markup";
  EXPECT_NE(html.find("<script type=\"application/json\" id=\"settings\">{\"metres\":false}</script>"),
            std::string::npos);
  const std::string open = "<script type=\"application/octet-stream\" id=\"glb\">";
  const size_t start = html.find(open);
  ASSERT_NE(start, std::string::npos);
  // The search starts at the data's own tag because the page has other script elements. Base64 has
  // no "<", so the first closing tag found is the one that ends the data.
  const size_t end = html.find("</script>", start);
  ASSERT_NE(end, std::string::npos);
  const std::string base64 = html.substr(start + open.size(), end - start - open.size());
  // Each started group of three bytes becomes four characters: 100 bytes would give 34 x 4 = 136.
  // An exact match also leaves no room for line breaks in the data.
  EXPECT_EQ(base64.size(), (glb.Files.at("scene.glb").size() + 2) / 3 * 4);
  // Compared as a bool, so a failure prints the message and not the contents of both files.
  EXPECT_TRUE(FromBase64(base64) == glb.Files.at("scene.glb")) << "the page's glb is not the export's";
}

// A name's bytes that are not UTF-8 or are control codes reach the title
// as the messages show them, markup escaped.
TEST_F(ExportSample, APagesTitleShowsTheNameAsTheMessagesDo) {
  // 0xFF cannot occur in UTF-8, and 0x01, 0x1B and 0x7F are control codes. The pair 0xC3 0xBC is a
  // valid two-byte character and must come through unchanged.
  const std::string scene = "a\xFF\x01\x1B[2J\x7F<&\"\xC3\xBC.3ds";
  const RunResult page = Export({scene, "page.html"}, {{scene, RunFile{ConvertedSample().Bytes}}});
  ASSERT_EQ(page.ExitStatus, 0) << page.Errors;
  const std::string& html = page.Files.at("page.html");
  const size_t open = html.find("<title>"), close = html.find("</title>");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  // Adding 8 takes in the closing tag itself. The "[2J" after the escape code is ordinary text and
  // stays as it is.
  EXPECT_EQ(html.substr(open, close + 8 - open), "<title>a\\xff\\x01\\x1b[2J\\x7f&lt;&amp;&quot;\xC3\xBC.3ds</title>");
}

// A run that must fail. Errors is the complete text expected on standard error, so a change of
// wording in the program has to be made here too.
struct FailureCase {
  const char* Name;
  std::vector<std::string> Arguments;
  // Made when the case runs, so that listing the tests converts nothing.
  std::function<std::map<std::string, RunFile>()> Files;
  std::string Errors;
  // The default lets the other cases leave it out; OutputIsAFolder uses it to put a directory
  // where the output should go.
  std::map<std::string, mode_t> Directories = {};
};

class ExportFails : public ExportSample, public testing::WithParamInterface<FailureCase> {};

// Every case runs with an old OUT.glb (or OUT.stl) in place: it must stay
// as it was, and no other file may appear.
TEST_P(ExportFails, SaysWhyOnStandardErrorExitsOneAndLeavesEveryFileAsItWas) {
  const FailureCase& c = GetParam();
  // Kept in a variable, since it is both the input of the run and the source of what is expected
  // afterwards.
  std::map<std::string, RunFile> files = c.Files();
  files["OUT.glb"] = RunFile{"old glb"};
  files["OUT.stl"] = RunFile{"old stl"};
  const RunResult result = Export(c.Arguments, files, c.Directories);
  ASSERT_EQ(result.SetupFailure, "");
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Output, "");
  EXPECT_EQ(result.Errors, c.Errors);
  std::map<std::string, std::string> expected;
  // The expected state is simply the input: comparing names and bytes covers the old outputs, the
  // scene and stray temporary files in one step.
  for (const auto& [name, file] : files) expected[name] = file.Bytes;
  EXPECT_EQ(result.Files, expected);
}

// Starts with "th", where a 3DS file has the two bytes 0x4D 0x4D.
const std::string Garbage = "this is not a 3DS scene at all";

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFails,
    testing::Values(
        FailureCase{"APaletteLineItCannotRead",
                    {"--colours", "steps.txt", "VALLEY.3DS", "OUT.glb"},
                    [] {
                      return std::map<std::string, RunFile>{{"VALLEY.3DS", {ConvertedSample().Bytes}},
                                                            {"steps.txt", {"0% black\n50% 10 20 300\n"}}};
                    },
                    "tervolk-export: steps.txt: line 2: \"300\" is not a colour value from 0 to 255\n"},
        FailureCase{"ColoursForStl",
                    {"--colours", "grey", "VALLEY.3DS", "OUT.stl"},
                    [] {
                      return std::map<std::string, RunFile>{{"VALLEY.3DS", {ConvertedSample().Bytes}}};
                    },
                    "tervolk-export: --colours: applies to glTF output only, not to OUT.stl\n"},
        FailureCase{"NotA3dsFile",
                    {"BAD.3DS", "OUT.glb"},
                    [] {
                      return std::map<std::string, RunFile>{{"BAD.3DS", {Garbage}}};
                    },
                    "tervolk-export: BAD.3DS: is not a 3DS scene: it does not begin with the main chunk 0x4D4D\n"},
        FailureCase{
            "CutOff3ds",
            {"CUT.3DS", "OUT.glb"},
            [] {
              // The sample has 462033 bytes, the length that its main chunk states. Cutting it at
              // 300000 leaves that number as it was, so the two disagree.
              return std::map<std::string, RunFile>{{"CUT.3DS", {ConvertedSample().Bytes.substr(0, 300000)}}};
            },
            "tervolk-export: CUT.3DS: the main chunk says 462033 bytes, but the file has 300000: it is cut off\n"},
        FailureCase{"EmptyScene",
                    {"EMPTY.3DS", "OUT.stl"},
                    [] {
                      // The file exists but has no bytes, which is reported differently from a
                      // file that does not exist, the case after it.
                      return std::map<std::string, RunFile>{{"EMPTY.3DS", {""}}};
                    },
                    "tervolk-export: EMPTY.3DS: is empty\n"},
        FailureCase{"MissingScene",
                    {"NONE.3DS", "OUT.stl"},
                    [] { return std::map<std::string, RunFile>{}; },
                    "tervolk-export: NONE.3DS: cannot read: No such file or directory\n"},
        FailureCase{
            "UnknownExtension",
            {"VALLEY.3DS", "OUT.obj"},
            [] { return WithSample(); },
            "tervolk-export: OUT.obj: unknown output format: the name must end in .glb, .gltf, .html or .stl\n"},
        FailureCase{"SolidForAPage",
                    {"--solid", "VALLEY.3DS", "OUT.html"},
                    [] { return WithSample(); },
                    "tervolk-export: --solid: applies to STL output only, not to OUT.html\n"},
        FailureCase{"PageIntoAMissingFolder",
                    {"VALLEY.3DS", "nowhere/OUT.html"},
                    [] { return WithSample(); },
                    "tervolk-export: nowhere/OUT.html: cannot write: No such file or directory\n"},
        FailureCase{"MissingFolder",
                    {"VALLEY.3DS", "nowhere/OUT.glb"},
                    [] { return WithSample(); },
                    "tervolk-export: nowhere/OUT.glb: cannot write: No such file or directory\n"},
        FailureCase{"OutputIsAFolder",
                    {"VALLEY.3DS", "dir.glb"},
                    [] { return WithSample(); },
                    "tervolk-export: dir.glb: cannot write: Is a directory\n",
                    {{"dir.glb", 0755}}},
        FailureCase{"SolidForGltf",
                    {"--solid", "VALLEY.3DS", "OUT.glb"},
                    [] { return WithSample(); },
                    "tervolk-export: --solid: applies to STL output only, not to OUT.glb\n"},
        FailureCase{"PointLightForStl",
                    {"--point-light", "VALLEY.3DS", "OUT.stl"},
                    [] { return WithSample(); },
                    "tervolk-export: --point-light: applies to glTF output only, not to OUT.stl\n"},
        FailureCase{"BadAspect",
                    {"--aspect", "4x3", "VALLEY.3DS", "OUT.glb"},
                    [] { return WithSample(); },
                    "tervolk-export: --aspect: not a width to height ratio such as 4:3 or 1.5: 4x3\n"},
        FailureCase{"NegativeBase",
                    {"--base", "-1", "VALLEY.3DS", "OUT.stl"},
                    [] { return WithSample(); },
                    "tervolk-export: --base: must be a positive number: -1\nTry 'tervolk-export --help' for more "
                    "information.\n"},
        FailureCase{"NegativeMaxError",
                    {"--max-error", "-1", "VALLEY.3DS", "OUT.glb"},
                    [] { return WithSample(); },
                    "tervolk-export: --max-error: must be 0 or a positive number: -1\nTry 'tervolk-export --help' "
                    "for more information.\n"},
        FailureCase{"InfiniteMaxError",
                    {"--max-error", "inf", "VALLEY.3DS", "OUT.stl"},
                    [] { return WithSample(); },
                    "tervolk-export: --max-error: must be 0 or a positive number: inf\nTry 'tervolk-export --help' "
                    "for more information.\n"},
        FailureCase{"MaxErrorNotANumber",
                    {"--max-error", "nan", "VALLEY.3DS", "OUT.glb"},
                    [] { return WithSample(); },
                    "tervolk-export: --max-error: must be 0 or a positive number: nan\nTry 'tervolk-export --help' "
                    "for more information.\n"},
        FailureCase{"MaxErrorText",
                    {"--max-error", "5m", "VALLEY.3DS", "OUT.glb"},
                    [] { return WithSample(); },
                    "tervolk-export: --max-error: must be 0 or a positive number: 5m\nTry 'tervolk-export --help' "
                    "for more information.\n"},
        // A number, though too small for the file's numbers: said so, not
        // called no number.
        FailureCase{"ScaleBelowTheFilesNumbers",
                    {"--scale-mm", "1e-308", "VALLEY.3DS", "OUT.stl"},
                    [] { return WithSample(); },
                    "tervolk-export: --scale-mm: must be at least 1.2e-38, the least a 32-bit number of the file "
                    "holds: 1e-308\nTry 'tervolk-export --help' for more information.\n"},
        FailureCase{"ScaleNotANumber",
                    {"--metres-per-unit", "two", "VALLEY.3DS", "OUT.glb"},
                    [] { return WithSample(); },
                    "tervolk-export: --metres-per-unit: not a number: two\nTry 'tervolk-export --help' for more "
                    "information.\n"},
        FailureCase{"ZeroScale",
                    {"--metres-per-unit", "0", "VALLEY.3DS", "OUT.glb"},
                    [] { return WithSample(); },
                    "tervolk-export: --metres-per-unit: must be a positive number: 0\nTry 'tervolk-export --help' "
                    "for more information.\n"},
        FailureCase{
            "UnknownOption",
            {"--frobnicate", "VALLEY.3DS", "OUT.glb"},
            [] { return WithSample(); },
            "tervolk-export: The following argument was not expected: --frobnicate\nTry 'tervolk-export --help' "
            "for more information.\n"},
        FailureCase{"NoOutput",
                    {"VALLEY.3DS"},
                    [] { return WithSample(); },
                    "tervolk-export: OUTPUT is required\nTry 'tervolk-export --help' for more information.\n"},
        FailureCase{"OneArgumentTooMany",
                    {"VALLEY.3DS", "OUT.glb", "MORE.glb"},
                    [] { return WithSample(); },
                    "tervolk-export: The following argument was not expected: MORE.glb\nTry 'tervolk-export --help' "
                    "for more information.\n"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.Name; });

// Uses plain TEST because the scene is an installed model, so a failed conversion of the sample
// does not stop it.
TEST(ExportModels, SolidRefusesAMeshThatIsNotAHeightField) {
  // A cube has points above one another at the same place on the ground, so it cannot be a field
  // with one height for each point.
  const std::string cube = FileBytes("/usr/share/assimp/models/3DS/RotatingCube.3DS");
  ASSERT_FALSE(cube.empty()) << "assimp-testmodels is not installed";
  const RunResult result = Export({"--solid", "cube.3ds", "cube.stl"}, {{"cube.3ds", {cube}}});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Errors,
            "tervolk-export: cube.3ds: mesh \"Box01\" is not a height field (a grid of points with one height "
            "each), so it cannot be closed into a solid\n");
  // The refusal must come without leaving a partial output behind.
  EXPECT_EQ(result.Files.count("cube.stl"), 0u);
  // The open surface of the same cube is fine.
  const RunResult surface = Export({"cube.3ds", "cube.stl"}, {{"cube.3ds", {cube}}});
  EXPECT_EQ(surface.ExitStatus, 0) << surface.Errors;
  // Six sides of two triangles are 12, and 84 + 50 x 12 = 684 bytes.
  EXPECT_EQ(surface.Output, "cube.stl: STL surface, 12 triangles, 684 bytes\n");
}

TEST(ExportModels, AMeshThatIsNotAGridIsWrittenAsItIsWithANote) {
  const std::string cube = FileBytes("/usr/share/assimp/models/3DS/RotatingCube.3DS");
  ASSERT_FALSE(cube.empty()) << "assimp-testmodels is not installed";
  // Unlike --solid, a bound that cannot be applied does not stop the export: the status is 0, and
  // the note on standard error is the sign that nothing was simplified.
  const RunResult result = Export({"--max-error", "1", "cube.3ds", "cube.stl"}, {{"cube.3ds", {cube}}});
  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(
      result.Errors,
      "tervolk-export: cube.3ds: note: mesh \"Box01\" is not an evenly spaced height-field grid: written as it is, not "
      "simplified\n");
  // The same line as for a run without a bound; no second line with a measured error follows.
  EXPECT_EQ(result.Output, "cube.stl: STL surface, 12 triangles, 684 bytes\n");
}

TEST(ExportNotes, AnImpossibleFieldOfViewIsReportedAndTheFileWritten) {
  DemFields fields;
  fields.Lens = -50;  // focal -67.62593: a field of view of -35.49 degrees
  // Builds a DEM of its own, because the shared sample has a usable lens.
  const ConvertedScene converted = ConvertDem(BuildDemFile(fields, ValleyHeights()).Bytes);
  ASSERT_EQ(converted.Failure, "");
  const std::string& scene = converted.Bytes;
  // The angle comes from 2400 / focal: 2400 / -67.62593 is about -35.489, the value that the note
  // quotes.
  const RunResult result = Export({"neg.3ds", "neg.glb"}, {{"neg.3ds", {scene}}});
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(
      result.Errors,
      "tervolk-export: neg.3ds: note: camera \"Camera01\": a field of view of -35.489346 degrees is outside (0, 180); "
      "45 degrees used\n");
  // Asserted before the size is looked up below, since at() throws when the file is missing.
  ASSERT_EQ(result.Files.count("neg.glb"), 1u);
  EXPECT_EQ(result.Output, "neg.glb: glTF binary, 1 mesh, 16641 vertices, 32768 triangles, 1 camera, 1 light, " +
                               std::to_string(result.Files.at("neg.glb").size()) + " bytes\n");
}

// Neither option needs a scene or an output, so both runs start without files.
TEST(ExportHelp, HelpAndVersionGoToStandardOutputWithStatusZero) {
  const RunResult version = Export({"--version"}, {});
  EXPECT_EQ(version.ExitStatus, 0);
  // The version macro is a string literal that the compiler joins to its neighbours, so the
  // expected text follows the build's version.
  EXPECT_EQ(version.Output, "tervolk-export " TERVOLK_VERSION "\n");
  EXPECT_EQ(version.Errors, "");
  const RunResult help = Export({"--help"}, {});
  EXPECT_EQ(help.ExitStatus, 0);
  EXPECT_EQ(help.Errors, "");
  // SCENE and OUTPUT are the names of the positional arguments; NoOutput above expects the same
  // "OUTPUT" in its message.
  for (const char* option : {"--aspect", "--honour-ranges", "--point-light", "--metres-per-unit", "--solid", "--base",
                             "--scale-mm", "--vertical-exaggeration", "--max-error", "SCENE", "OUTPUT"}) {
    EXPECT_NE(help.Output.find(option), std::string::npos) << option << " in\n" << help.Output;
  }
}

}  // namespace
