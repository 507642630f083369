// Every file a run reads, refused as that run's output by the three
// companion tools, run as a user runs them on real files: a scene of
// Jacksboro imported and converted with its terrain description beside it,
// a palette, a converted 2 x 2 mosaic, the GeoTIFF itself with a side file,
// and a VRT naming it from a folder. The output is given under the input's
// own name, through a symbolic link or as a hard link. Each run ends with
// status 1 and one line naming the output and the input it is, and leaves
// every file of the directory as it was, with nothing new beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/companions/import/real_rasters.h"
#include "tests/companions/scene_read/converted_mosaic.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fresh_directory.h"
#include "tests/support/run_binary.h"

namespace {

// A case starts from one of three sets of files held in memory, adds links that make an output
// name meet an input, runs one tool, and compares its messages and the files left with what was
// there before. The sets are made by running the real tools in a temporary folder and are kept in
// function-local statics, so later cases reuse them and must not change them. When a set cannot be
// made, its Failure text travels with it and fails the cases that need it, before their tool is
// run.
const std::string Palette = "0% 0 0 0\n100% 255 255 255\n";

// The files a shell command makes in a fresh folder, by their paths in it,
// or the reason there are none.
struct MadeFiles {
  // Keys are relative to the folder and keep its subfolders, as in rasters/jacksboro.tif. The map
  // stays empty whenever Failure is set.
  std::map<std::string, RunFile> Files;
  std::string Failure;
};

// Runs the command in a new folder, reads each regular file found there into memory and removes
// the folder, so the result does not depend on anything left on disk. The rasters are checked
// first because the callers' commands read from their directory.
MadeFiles MadeBy(const std::string& command) {
  MadeFiles made;
  if (!MakeRealRasters().Failure.empty()) {
    made.Failure = MakeRealRasters().Failure;
    return made;
  }
  const std::string folder = MakeFreshDirectory("inputs");
  if (folder.empty()) {
    made.Failure = "no fresh directory";
    return made;
  }
  // The && keeps the command from starting in the wrong directory if cd fails. An empty string
  // from RunCommand means success.
  made.Failure = RunCommand("cd '" + folder + "' && " + command);
  if (made.Failure.empty()) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      // Directories get no entry of their own; a subfolder shows only in the paths of its files.
      if (entry.is_regular_file()) {
        made.Files[std::filesystem::relative(entry.path(), folder).string()].Bytes = FileBytes(entry.path().string());
      }
    }
  }
  // Reached after a failed command as well, so its folder does not stay behind. The early returns
  // above happen before there is a folder to remove.
  RemoveFreshDirectory(folder);
  return made;
}

// LUX.3DS and LUX.terrain.json, a palette pal.txt, and copies of both under
// the names of export outputs (p.glb, d.glb).
const MadeFiles& DescribedScene() {
  // The lambda runs once, on the first call; later calls return the same set without running the
  // tools again.
  static const MadeFiles made = [] {
    // The import has to come first, because the converter takes the LUX it has just made as its
    // input; with && a failed import ends the command there.
    MadeFiles scene = MadeBy(std::string(TERVOLK_IMPORT_BINARY) + " '" + MakeRealRasters().Directory +
                             "/jacksboro.tif' LUX.DEM 2>/dev/null && " + TERVOLK_BINARY + " -iLUX >/dev/null");
    // After a failure Files is empty, and the at() below would throw instead of letting the reason
    // reach the test.
    if (scene.Failure.empty()) {
      // The elevation file is only a step on the way to the scene, and no case reads it.
      scene.Files.erase("LUX.DEM");
      scene.Files["pal.txt"].Bytes = Palette;
      // Palette text under a .glb name lets one name serve as both the palette and an output whose
      // ending the export accepts, so the run gets as far as comparing the output with its inputs.
      scene.Files["p.glb"].Bytes = Palette;
      scene.Files["d.glb"] = scene.Files.at("LUX.terrain.json");
    }
    return scene;
  }();
  return made;
}

// jacksboro.tif with a side file GDAL reads (jacksboro.tif.aux.xml), m.vrt
// naming a copy of both in rasters/, and a.zip holding the GeoTIFF.
const MadeFiles& Sources() {
  static const MadeFiles made = [] {
    const std::string tif = "'" + MakeRealRasters().Directory + "/jacksboro.tif'";
    // The steps depend on their order: rasters/ must exist before anything is copied into it, and
    // the VRT is built from the copy already there. The tee command writes the side file next to
    // the first copy while its standard output becomes the one in rasters/. The paths given to
    // gdalbuildvrt are relative, since the files are later used in a directory other than the one
    // they were made in.
    MadeFiles sources = MadeBy(
        "mkdir rasters && cp " + tif + " jacksboro.tif && cp " + tif +
        " rasters/ && echo '<PAMDataset><Metadata><MDI key=\"SURVEY\">USGS</MDI></Metadata></PAMDataset>' | "
        "tee jacksboro.tif.aux.xml > rasters/jacksboro.tif.aux.xml && gdalbuildvrt -q m.vrt rasters/jacksboro.tif && "
        "/usr/bin/python3 -c \"import zipfile; zipfile.ZipFile('a.zip', 'w').write('jacksboro.tif')\"");
    return sources;
  }();
  return made;
}

// Names the set of files a case starts from; Given() turns it into the files.
enum class Inputs { Scene, Mosaic, Sources };

struct Case {
  const char* Label;
  const char* Binary;
  Inputs Given;
  // The last argument is the output, but the file refused may be one whose name is derived from
  // it: J.DEM also brings J.terrain.json, and jb with --tiles 1x1 brings jb_R1C1.DEM and
  // jb.mosaic.json.
  std::vector<std::string> Arguments;
  std::map<std::string, std::string> Links;      // name -> target
  // The file must be a key of the chosen set, because the test looks up its bytes with at().
  std::map<std::string, std::string> HardLinks;  // name -> file
  // The whole of standard error, compared exactly, final newline included. The part "(the same
  // file as ...)" is expected only where the output's name differs from the input's: p.glb given
  // as both palette and output goes without it, while pal.png linked to pal.txt has it.
  std::string Errors;
};

// googletest finds this overload by the argument's type and shows the label in place of a dump of
// the structure.
void PrintTo(const Case& c, std::ostream* out) { *out << c.Label; }

// These prefixes must stay above Cases: objects at namespace scope in one file are initialised in
// order, and the table builds its messages from them.
const std::string Preview = "tervolk-preview: ";
const std::string Export = "tervolk-export: ";
const std::string Import = "tervolk-import: ";

// The preview reports a name without .png before it reports an output that is an input, so
// LUX.terrain.json given directly yields the PNG message. To reach the other message, the preview
// cases use a link whose name ends in .png, such as d.png.
const Case Cases[] = {
    // The scene's own files.
    {"PreviewOverTheDescriptionBeside",
     TERVOLK_PREVIEW_BINARY,
     Inputs::Scene,
     {"LUX.3DS", "LUX.terrain.json"},
     {},
     {},
     Preview + "LUX.terrain.json: the picture is a PNG; give it a name that ends in .png\n"},
    {"PreviewThroughALinkToTheDescriptionBeside",
     TERVOLK_PREVIEW_BINARY,
     Inputs::Scene,
     {"LUX.3DS", "d.png"},
     {{"d.png", "LUX.terrain.json"}},
     {},
     Preview + "d.png: is the terrain description this run reads (the same file as LUX.terrain.json); choose another "
               "output\n"},
    {"PreviewOverTheNamedDescription",
     TERVOLK_PREVIEW_BINARY,
     Inputs::Scene,
     {"--terrain", "t.png", "LUX.3DS", "t.png"},
     {},
     {{"t.png", "LUX.terrain.json"}},
     Preview + "t.png: is the terrain description this run reads; choose another output\n"},
    {"PreviewOverThePalette",
     TERVOLK_PREVIEW_BINARY,
     Inputs::Scene,
     {"--colours", "pal.txt", "LUX.3DS", "pal.txt"},
     {},
     {},
     Preview + "pal.txt: the picture is a PNG; give it a name that ends in .png\n"},
    {"PreviewOverAHardLinkToThePalette",
     TERVOLK_PREVIEW_BINARY,
     Inputs::Scene,
     {"--colours", "pal.txt", "LUX.3DS", "pal.png"},
     {},
     {{"pal.png", "pal.txt"}},
     Preview + "pal.png: is the palette this run reads (the same file as pal.txt); choose another output\n"},
    {"PreviewOverAHardLinkToTheScene",
     TERVOLK_PREVIEW_BINARY,
     Inputs::Scene,
     {"LUX.3DS", "s.png"},
     {},
     {{"s.png", "LUX.3DS"}},
     Preview + "s.png: is the scene this run reads (the same file as LUX.3DS); choose another output\n"},
    {"ExportOverThePalette",
     TERVOLK_EXPORT_BINARY,
     Inputs::Scene,
     {"--colours", "p.glb", "LUX.3DS", "p.glb"},
     {},
     {},
     Export + "p.glb: is the palette this run reads; choose another output\n"},
    {"ExportOverTheNamedDescription",
     TERVOLK_EXPORT_BINARY,
     Inputs::Scene,
     {"--terrain", "d.glb", "LUX.3DS", "d.glb"},
     {},
     {},
     Export + "d.glb: is the terrain description this run reads; choose another output\n"},
    {"ExportThroughALinkToTheDescriptionBeside",
     TERVOLK_EXPORT_BINARY,
     Inputs::Scene,
     {"LUX.3DS", "out.stl"},
     {{"out.stl", "LUX.terrain.json"}},
     {},
     Export + "out.stl: is the terrain description this run reads (the same file as LUX.terrain.json); choose another "
              "output\n"},
    {"ExportThroughALinkToTheScene",
     TERVOLK_EXPORT_BINARY,
     Inputs::Scene,
     {"LUX.3DS", "s.glb"},
     {{"s.glb", "LUX.3DS"}},
     {},
     Export + "s.glb: is the scene this run reads (the same file as LUX.3DS); choose another output\n"},
    // A mosaic's description and every tile's scene and description.
    {"PreviewOverATilesDescription",
     TERVOLK_PREVIEW_BINARY,
     Inputs::Mosaic,
     {"jb.mosaic.json", "jb_R2C2.terrain.json"},
     {},
     {},
     Preview + "jb_R2C2.terrain.json: the picture is a PNG; give it a name that ends in .png\n"},
    {"PreviewThroughALinkToATilesDescription",
     TERVOLK_PREVIEW_BINARY,
     Inputs::Mosaic,
     {"jb.mosaic.json", "t.png"},
     {{"t.png", "jb_R2C2.terrain.json"}},
     {},
     Preview + "t.png: is the terrain description of tile R2C2 this run reads (the same file as "
               "jb_R2C2.terrain.json); choose another output\n"},
    {"PreviewOverAHardLinkToATilesScene",
     TERVOLK_PREVIEW_BINARY,
     Inputs::Mosaic,
     {"jb.mosaic.json", "s.png"},
     {},
     {{"s.png", "JB_R1C2.3DS"}},
     Preview +
         "s.png: is the scene of tile R1C2 this run reads (the same file as JB_R1C2.3DS); choose another output\n"},
    {"ExportOverAHardLinkToTheMosaicDescription",
     TERVOLK_EXPORT_BINARY,
     Inputs::Mosaic,
     {"jb.mosaic.json", "m.glb"},
     {},
     {{"m.glb", "jb.mosaic.json"}},
     Export + "m.glb: is the mosaic description this run reads (the same file as jb.mosaic.json); choose another "
              "output\n"},
    {"ExportThroughALinkToATilesDescription",
     TERVOLK_EXPORT_BINARY,
     Inputs::Mosaic,
     {"jb.mosaic.json", "t.stl"},
     {{"t.stl", "jb_R1C1.terrain.json"}},
     {},
     Export + "t.stl: is the terrain description of tile R1C1 this run reads (the same file as "
              "jb_R1C1.terrain.json); choose another output\n"},
    // The import's source and what GDAL reads with it.
    {"ImportOverTheSource",
     TERVOLK_IMPORT_BINARY,
     Inputs::Sources,
     {"jacksboro.tif", "jacksboro.tif"},
     {},
     {},
     Import + "jacksboro.tif: is the source this run reads; choose another output\n"},
    {"ImportOverAHardLinkToTheSource",
     TERVOLK_IMPORT_BINARY,
     Inputs::Sources,
     {"jacksboro.tif", "J.DEM"},
     {},
     {{"J.DEM", "jacksboro.tif"}},
     Import + "J.DEM: is the source this run reads (the same file as jacksboro.tif); choose another output\n"},
    {"ImportsDescriptionOverAHardLinkToTheSource",
     TERVOLK_IMPORT_BINARY,
     Inputs::Sources,
     {"jacksboro.tif", "J.DEM"},
     {},
     {{"J.terrain.json", "jacksboro.tif"}},
     Import + "J.terrain.json: is the source this run reads (the same file as jacksboro.tif); choose another output\n"},
    {"ImportThroughALinkToTheSourcesSideFile",
     TERVOLK_IMPORT_BINARY,
     Inputs::Sources,
     {"jacksboro.tif", "J.DEM"},
     {{"J.DEM", "jacksboro.tif.aux.xml"}},
     {},
     Import + "J.DEM: is a file of the source this run reads (the same file as jacksboro.tif.aux.xml); choose another "
              "output\n"},
    {"ImportOverTheVrtsSource",
     TERVOLK_IMPORT_BINARY,
     Inputs::Sources,
     {"m.vrt", "rasters/jacksboro.tif"},
     {},
     {},
     Import + "rasters/jacksboro.tif: is a file of the source this run reads; choose another output\n"},
    {"ImportThroughALinkToTheVrtsSourcesSideFile",
     TERVOLK_IMPORT_BINARY,
     Inputs::Sources,
     {"m.vrt", "V.DEM"},
     {{"V.DEM", "rasters/jacksboro.tif.aux.xml"}},
     {},
     Import + "V.DEM: is a file of the source this run reads (the same file as rasters/jacksboro.tif.aux.xml); choose "
              "another output\n"},
    {"ImportOverTheArchiveOfTheSource",
     TERVOLK_IMPORT_BINARY,
     Inputs::Sources,
     {"/vsizip/a.zip/jacksboro.tif", "a.zip"},
     {},
     {},
     Import + "a.zip: is the source this run reads; choose another output\n"},
    {"MosaicOverAHardLinkToTheSource",
     TERVOLK_IMPORT_BINARY,
     Inputs::Sources,
     {"--tiles", "1x1", "jacksboro.tif", "jb"},
     {},
     {{"jb_R1C1.DEM", "jacksboro.tif"}},
     Import + "jb_R1C1.DEM: is the source this run reads (the same file as jacksboro.tif); choose another output\n"},
    {"MosaicsDescriptionOverAHardLinkToTheVrtsSource",
     TERVOLK_IMPORT_BINARY,
     Inputs::Sources,
     {"--tiles", "1x1", "m.vrt", "jb"},
     {},
     {{"jb.mosaic.json", "rasters/jacksboro.tif"}},
     Import + "jb.mosaic.json: is a file of the source this run reads (the same file as rasters/jacksboro.tif); choose "
              "another output\n"},
};

const MadeFiles& Given(Inputs inputs) {
  // Built on the first call whichever set is asked for, so even a case on the scene may wait for
  // the mosaic. A failure here is kept in the set and touches only the mosaic cases.
  static const MadeFiles mosaic = [] {
    MadeFiles made;
    made.Failure = TwoByTwoMosaic().Failure;
    if (made.Failure.empty()) made.Files = FolderFiles(TwoByTwoMosaic().Folder);
    return made;
  }();
  switch (inputs) {
    case Inputs::Scene: return DescribedScene();
    case Inputs::Mosaic: return mosaic;
    // Leaves the switch for the return below it, which also gives the function a value on every
    // path.
    case Inputs::Sources: break;
  }
  return Sources();
}

class InputAsOutput : public testing::TestWithParam<Case> {};

TEST_P(InputAsOutput, IsRefusedNamingTheInputAndNothingChanges) {
  const Case& c = GetParam();
  const MadeFiles& given = Given(c.Given);
  // Stops with the reason the set is missing; running the tool on an empty directory would only
  // give a misleading message.
  ASSERT_EQ(given.Failure, "");
  RunSetup setup;
  // A copy, so the shared set stays as it was made for the cases that follow.
  setup.Files = given.Files;
  setup.Arguments = c.Arguments;
  setup.Links = c.Links;
  setup.HardLinks = c.HardLinks;
  const RunResult run = RunBinary(c.Binary, setup);
  // Checked before the status, so that a directory or link that could not be prepared is not
  // mistaken for the tool's own refusal.
  ASSERT_EQ(run.SetupFailure, "");
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Errors, c.Errors);
  EXPECT_EQ(run.Output, "");
  // Every file as it was, and nothing new: no output, no temporary file,
  // no file where a symbolic link stood (a link is listed as its file).
  std::map<std::string, std::string> before;
  // Hard links are added next with the bytes of the file they stand for: for pal.png linked to
  // pal.txt, both names must still hold the palette. Symbolic links are left out, so a file listed
  // under such a name counts as new.
  for (const auto& [name, file] : given.Files) before[name] = file.Bytes;
  for (const auto& [name, file] : c.HardLinks) before[name] = given.Files.at(file).Bytes;
  // Finds what was lost or overwritten; the loop after it finds what was added. Both use EXPECT,
  // so one run reports every file that differs.
  for (const auto& [name, bytes] : before) {
    const auto left = run.Files.find(name);
    EXPECT_TRUE(left != run.Files.end() && left->second == bytes) << name << " is gone or changed";
  }
  for (const auto& [name, bytes] : run.Files) EXPECT_EQ(before.count(name), 1u) << name << " is new";
}

// The labels end up in the test names, so a new case needs one of its own, made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, InputAsOutput, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.Label); });

}  // namespace
