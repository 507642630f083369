// tervolk-preview on real terrain with a terrain description, run as a user
// runs it: Jacksboro cut to an outline and the topobathy coast, imported by
// tervolk-import (with its description) and converted by tervolk; other
// descriptions made here from the DEM (their fingerprint) and from the
// source raster (the outline, as the test itself finds it). On the map, whose framing the test works out itself, the
// outside shows the background, the sea is blue and a palette file's colours
// stand at their heights; the description's warnings, --no-terrain and the
// refusal of a palette line are checked word for word.
#include <gdal.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "companions/terrain_description/description.h"
#include "tests/companions/import/dem_reading.h"
#include "tests/companions/import/real_rasters.h"
#include "tests/support/png_read.h"
#include "tests/support/run_binary.h"
#include "tests/support/unusable_descriptions.h"

namespace {

struct Converted {
  std::string Scene;        // the 3DS file's bytes
  std::string Description;  // the import's NAME.terrain.json
  ReadDem Dem;
  double MetresPerUnit = 0;
  std::string Failure;
};

// The raster imported into NAME.DEM and converted into NAME.3DS.
Converted ImportAndConvert(const std::string& raster, const std::string& name) {
  Converted converted;
  if (!MakeRealRasters().Failure.empty()) {
    converted.Failure = MakeRealRasters().Failure;
    return converted;
  }
  RunSetup import;
  import.Files = RasterFiles(raster);
  import.Arguments = {raster, name + ".DEM"};
  const RunResult imported = RunBinary(TERVOLK_IMPORT_BINARY, import);
  if (imported.ExitStatus != 0) {
    converted.Failure = "import: " + imported.Errors;
    return converted;
  }
  const std::string label = "unit: 1 unit = ";
  const size_t unit = imported.Errors.find(label);
  if (unit == std::string::npos) {
    converted.Failure = "no unit in the import's report: " + imported.Errors;
    return converted;
  }
  converted.MetresPerUnit = std::stod(imported.Errors.substr(unit + label.size()));
  const std::string dem = imported.Files.at(name + ".DEM");
  if (imported.Files.count(name + ".terrain.json") == 0) {
    converted.Failure = "the import wrote no description: " + imported.Errors;
    return converted;
  }
  converted.Description = imported.Files.at(name + ".terrain.json");
  converted.Dem = ReadDemBytes(dem);
  RunSetup convert;
  convert.Files[name + ".DEM"].Bytes = dem;
  convert.Arguments = {"-I" + name};
  const RunResult run = RunBinary(TERVOLK_BINARY, convert);
  if (run.ExitStatus != 0 || run.Files.count(name + ".3DS") == 0) {
    converted.Failure = "tervolk: " + run.Output;
    return converted;
  }
  converted.Scene = run.Files.at(name + ".3DS");
  return converted;
}

// A description of the converted scene: its fingerprint from the DEM, every
// point data unless kinds says otherwise.
TerrainDescription DescriptionOf(const Converted& converted, std::vector<PointKind> kinds = {}) {
  TerrainDescription d;
  d.Source = "test";
  d.MetresPerUnit = converted.MetresPerUnit;
  d.LowestMetres = 0;
  d.HighestMetres = 0;
  d.Spacing = {converted.Dem.SpacingX, converted.Dem.SpacingY};
  std::vector<int16_t> heights;
  for (size_t i = 0; i < 129; ++i) {
    for (size_t j = 0; j < 129; ++j) heights.push_back(converted.Dem.Heights[2 * i][2 * j]);
  }
  d.HeightsSha256 = SceneHeightsSha256(heights);
  d.Points = kinds.empty() ? std::vector<PointKind>(size_t{258} * 258, PointKind::Data) : std::move(kinds);
  return d;
}

// The outline's kinds from the source itself: each DEM point takes the
// source pixel it lies in (the grid spans the raster, row 0 the south);
// NoData there is outside the data but in the lake the fixture cut inside.
std::vector<PointKind> OutlineKinds(std::string& failure) {
  std::vector<PointKind> kinds;
  const std::string path = MakeRealRasters().Directory + "/outline.tif";
  GDALAllRegister();
  GDALDatasetH source = GDALOpen(path.c_str(), GA_ReadOnly);
  if (source == nullptr) {
    failure = "GDAL cannot open " + path;
    return kinds;
  }
  const int columns = GDALGetRasterXSize(source);
  const int rows = GDALGetRasterYSize(source);
  std::vector<int16_t> pixels(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  const CPLErr read = GDALRasterIO(GDALGetRasterBand(source, 1), GF_Read, 0, 0, columns, rows, pixels.data(), columns,
                                   rows, GDT_Int16, 0, 0);
  GDALClose(source);
  if (read != CE_None) {
    failure = "GDAL cannot read " + path;
    return kinds;
  }
  for (int r = 0; r < 258; ++r) {
    const int row = static_cast<int>((258 - r - 0.5) * rows / 258);
    for (int c = 0; c < 258; ++c) {
      const int column = static_cast<int>((c + 0.5) * columns / 258);
      const bool noData = pixels[static_cast<size_t>(row) * static_cast<size_t>(columns) + column] == -32768;
      const bool lake = row >= 140 && row < 165 && column >= 180 && column < 215;
      kinds.push_back(!noData ? PointKind::Data : lake ? PointKind::Hole : PointKind::Outside);
    }
  }
  return kinds;
}

const Converted& Outline() {
  static const Converted converted = ImportAndConvert("outline.tif", "OUT");
  return converted;
}

const Converted& Coast() {
  static const Converted converted = ImportAndConvert("topobathy.tif", "COAST");
  return converted;
}

RunResult Preview(const std::vector<std::string>& arguments, const std::map<std::string, RunFile>& files) {
  RunSetup setup;
  setup.Arguments = arguments;
  setup.Files = files;
  return RunBinary(TERVOLK_PREVIEW_BINARY, setup);
}

// Where the map puts scene points, as the manual tells it: the box of the
// terrain and of the camera's position and target, seen from straight
// above, north up, centred, with a twentieth of the picture's width or
// height (whichever binds) as its margin.
struct MapFrame {
  double CentreX = 0, CentreY = 0, Focal = 1;
  int Width = 0, Height = 0;
};

bool ReadTriple(const std::string& text, const std::string& label, double (&value)[3]) {
  const size_t at = text.find(label + " (");
  return at != std::string::npos &&
         std::sscanf(text.c_str() + at + label.size(), " (%lf, %lf, %lf)", &value[0], &value[1], &value[2]) == 3;
}

MapFrame FrameOfMap(const std::string& report, const ReadDem& dem, int width, int height) {
  MapFrame frame;
  frame.Width = width;
  frame.Height = height;
  double position[3] = {0, 0, 0}, target[3] = {0, 0, 0};
  EXPECT_TRUE(ReadTriple(report, "position", position) && ReadTriple(report, "target", target)) << report;
  const double terrainX = 256.0 * dem.SpacingX, terrainY = 256.0 * dem.SpacingY;
  const double lowX = std::min({0.0, position[0], target[0]}), highX = std::max({terrainX, position[0], target[0]});
  const double lowY = std::min({0.0, position[1], target[1]}), highY = std::max({terrainY, position[1], target[1]});
  frame.Focal = std::min(width * 0.9 / (highX - lowX), height * 0.9 / (highY - lowY));
  frame.CentreX = (lowX + highX) / 2;
  frame.CentreY = (lowY + highY) / 2;
  return frame;
}

// The scene point under a picture position (in pixels from the top left).
void SceneAt(const MapFrame& frame, double x, double y, double& sceneX, double& sceneY) {
  sceneX = frame.CentreX + (x - frame.Width / 2.0) / frame.Focal;
  sceneY = frame.CentreY - (y - frame.Height / 2.0) / frame.Focal;
}

const uint8_t* PixelAt(const RgbPicture& picture, size_t x, size_t y) {
  return &picture.Rgb[(y * picture.Width + x) * 3];
}

bool IsColour(const uint8_t* rgb, const uint8_t (&colour)[3]) {
  return rgb[0] == colour[0] && rgb[1] == colour[1] && rgb[2] == colour[2];
}

// What the description says of the 128 x 128 cells: whether all four
// corners lie outside the data (both faces cut) or none does (both drawn).
enum class CellKind { Cut, Drawn, Mixed };

CellKind KindOfCell(const TerrainDescription& d, int i, int j) {
  int outside = 0;
  for (int di = 0; di < 2; ++di) {
    for (int dj = 0; dj < 2; ++dj) {
      outside +=
          d.Points[static_cast<size_t>(2 * (i + di)) * 258 + static_cast<size_t>(2 * (j + dj))] == PointKind::Outside;
    }
  }
  return outside == 4 ? CellKind::Cut : outside == 0 ? CellKind::Drawn : CellKind::Mixed;
}

// The cell under a picture position, false off the terrain.
bool CellAt(const MapFrame& frame, const ReadDem& dem, double x, double y, int& i, int& j) {
  double sceneX = 0, sceneY = 0;
  SceneAt(frame, x, y, sceneX, sceneY);
  const double u = sceneX / (2.0 * dem.SpacingX), v = sceneY / (2.0 * dem.SpacingY);
  if (!(u >= 0 && v >= 0 && u < 128 && v < 128)) return false;
  i = static_cast<int>(v);
  j = static_cast<int>(u);
  return true;
}

// The kind of a cell and of every cell around it, Mixed where they differ:
// the import and this test may place the outline half a point apart.
CellKind KindAround(const TerrainDescription& d, int i, int j) {
  const CellKind kind = KindOfCell(d, i, j);
  for (int di = -1; di <= 1; ++di) {
    for (int dj = -1; dj <= 1; ++dj) {
      if (KindOfCell(d, std::clamp(i + di, 0, 127), std::clamp(j + dj, 0, 127)) != kind) return CellKind::Mixed;
    }
  }
  return kind;
}

// The kind of the cells under the whole pixel (its four corners), Mixed
// where they differ or leave the terrain.
CellKind KindUnderPixel(const MapFrame& frame, const ReadDem& dem, const TerrainDescription& d, size_t x, size_t y) {
  CellKind kind = CellKind::Mixed;
  for (int corner = 0; corner < 4; ++corner) {
    int i = 0, j = 0;
    if (!CellAt(frame, dem, static_cast<double>(x) + (corner & 1), static_cast<double>(y) + (corner >> 1), i, j)) {
      return CellKind::Mixed;
    }
    const CellKind here = KindAround(d, i, j);
    if (here == CellKind::Mixed || (corner > 0 && here != kind)) return CellKind::Mixed;
    kind = here;
  }
  return kind;
}

constexpr int MapWidth = 1600, MapHeight = 1200;
const std::vector<std::string> MapArguments = {"--map", "--size", "1600x1200", "--background", "010203"};
constexpr uint8_t Background[3] = {0x01, 0x02, 0x03};

std::vector<std::string> With(std::vector<std::string> arguments, const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The import's own description, found beside the scene; the picture is
// checked against the outline as this test finds it in the source.
TEST(PreviewTerrain, TheOutsideOfTheDataShowsTheBackgroundOnTheMapAndThroughTheCamera) {
  const Converted& outline = Outline();
  ASSERT_EQ(outline.Failure, "");
  std::string failure;
  const TerrainDescription d = DescriptionOf(outline, OutlineKinds(failure));
  ASSERT_EQ(failure, "");
  const DescriptionRead imported = ReadDescriptionJson(outline.Description);
  ASSERT_EQ(imported.Problem, "");
  const std::map<std::string, RunFile> files = {{"OUT.3DS", {outline.Scene}},
                                                {"out.terrain.json", {outline.Description}}};
  const RunResult run = Preview(With(MapArguments, {"OUT.3DS", "map.png"}), files);
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  const size_t newline = run.Output.find('\n');
  ASSERT_NE(newline, std::string::npos);
  // The faces the description cuts, bounded here whichever diagonal splits
  // a cell: a cell with four corners outside loses both faces, one with
  // three at most one, any other none.
  size_t cutCells = 0, partly = 0;
  for (int i = 0; i < 128; ++i) {
    for (int j = 0; j < 128; ++j) {
      int outside = 0;
      for (int corner = 0; corner < 4; ++corner) {
        outside += imported.Description.Points[static_cast<size_t>(2 * (i + corner / 2)) * 258 +
                                               static_cast<size_t>(2 * (j + corner % 2))] == PointKind::Outside;
      }
      cutCells += outside == 4;
      partly += outside == 3;
    }
  }
  const std::string terrainLine = run.Output.substr(newline + 1);
  const std::string prefix =
      "terrain description out.terrain.json: 1 unit = 1 m; coloured by elevation in metres "
      "(palette \"terrain\"); ";
  ASSERT_EQ(terrainLine.substr(0, prefix.size()), prefix) << run.Output;
  const long faces = std::stol(terrainLine.substr(prefix.size()));
  EXPECT_GE(faces, static_cast<long>(2 * cutCells));
  EXPECT_LE(faces, static_cast<long>(2 * cutCells + partly));
  EXPECT_EQ(terrainLine.substr(terrainLine.find(" of ")), " of 32768 faces lie outside the data and are not drawn\n");

  const RgbPicture map = DecodePng(run.Files.at("map.png"));
  ASSERT_EQ(map.Problem, "");
  const MapFrame frame = FrameOfMap(run.Output, outline.Dem, MapWidth, MapHeight);
  size_t cut = 0, cutShown = 0, drawn = 0, drawnShown = 0;
  for (size_t y = 0; y < map.Height; ++y) {
    for (size_t x = 0; x < map.Width; ++x) {
      const CellKind kind = KindUnderPixel(frame, outline.Dem, d, x, y);
      const bool background = IsColour(PixelAt(map, x, y), Background);
      if (kind == CellKind::Cut) {
        ++cut;
        cutShown += background ? 1 : 0;
      } else if (kind == CellKind::Drawn) {
        ++drawn;
        drawnShown += background ? 0 : 1;
      }
    }
  }
  ASSERT_GT(cut, 20000u);
  ASSERT_GT(drawn, 20000u);
  // The map's marks (the camera's view lines) cross a few pixels of each.
  EXPECT_GE(static_cast<double>(cutShown), 0.99 * static_cast<double>(cut));
  EXPECT_GE(static_cast<double>(drawnShown), 0.99 * static_cast<double>(drawn));

  // Through the camera: every pixel the whole scene leaves to the
  // background still shows it, and the cut shows much more of it.
  const RunResult whole = Preview({"--no-terrain", "--background", "010203", "OUT.3DS", "whole.png"}, files);
  const RunResult cutView = Preview({"--background", "010203", "OUT.3DS", "cut.png"}, files);
  ASSERT_EQ(whole.ExitStatus, 0) << whole.Errors;
  ASSERT_EQ(cutView.ExitStatus, 0) << cutView.Errors;
  const RgbPicture wholePicture = DecodePng(whole.Files.at("whole.png"));
  const RgbPicture cutPicture = DecodePng(cutView.Files.at("cut.png"));
  ASSERT_EQ(wholePicture.Rgb.size(), cutPicture.Rgb.size());
  size_t before = 0, after = 0;
  for (size_t p = 0; p < wholePicture.Rgb.size(); p += 3) {
    const bool was = IsColour(&wholePicture.Rgb[p], Background);
    const bool is = IsColour(&cutPicture.Rgb[p], Background);
    ASSERT_TRUE(!was || is) << "pixel " << p / 3 << " was background and is not";
    before += was;
    after += is;
  }
  EXPECT_GT(after, before + wholePicture.Rgb.size() / 3 / 10) << before << " -> " << after;
}

TEST(PreviewTerrain, TheSeaBelowZeroMetresIsBlueAndTheLandIsNot) {
  const Converted& coast = Coast();
  ASSERT_EQ(coast.Failure, "");
  ASSERT_EQ(coast.MetresPerUnit, 10);
  const std::map<std::string, RunFile> files = {{"COAST.3DS", {coast.Scene}},
                                                {"COAST.terrain.json", {coast.Description}}};
  const RunResult run = Preview(With(MapArguments, {"COAST.3DS", "coast.png"}), files);
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_NE(run.Output.find("\nterrain description COAST.terrain.json: 1 unit = 10 m; coloured by elevation in "
                            "metres (palette \"terrain\"); 0 of 32768 faces lie outside the data and are not drawn\n"),
            std::string::npos)
      << run.Output;
  const RgbPicture map = DecodePng(run.Files.at("coast.png"));
  ASSERT_EQ(map.Problem, "");
  // Without the description the ramp runs over the scene's own heights,
  // and the sea is green as the land.
  const RunResult whole = Preview(With(MapArguments, {"--no-terrain", "COAST.3DS", "whole.png"}), files);
  ASSERT_EQ(whole.ExitStatus, 0) << whole.Errors;
  const RgbPicture wholeMap = DecodePng(whole.Files.at("whole.png"));
  ASSERT_EQ(wholeMap.Rgb.size(), map.Rgb.size());
  const MapFrame frame = FrameOfMap(run.Output, coast.Dem, MapWidth, MapHeight);
  // A vertex is sea when it and its neighbours lie at least a unit (10 m)
  // below 0 m, land when they lie at least a unit above: the scene's
  // heights are whole units, and between them the colours blend.
  const auto side = [&](int i, int j) {
    int sea = 0, land = 0;
    for (int di = -1; di <= 1; ++di) {
      for (int dj = -1; dj <= 1; ++dj) {
        const int h = coast.Dem.Heights[static_cast<size_t>(2 * std::clamp(i + di, 0, 128))]
                                       [static_cast<size_t>(2 * std::clamp(j + dj, 0, 128))];
        sea += h <= -1;
        land += h >= 1;
      }
    }
    return sea == 9 ? -1 : land == 9 ? 1 : 0;
  };
  size_t sea = 0, seaBlue = 0, land = 0, landBlue = 0, seaBlueWhole = 0;
  for (size_t y = 0; y < map.Height; ++y) {
    for (size_t x = 0; x < map.Width; ++x) {
      double sceneX = 0, sceneY = 0;
      SceneAt(frame, static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5, sceneX, sceneY);
      const double u = sceneX / (2.0 * coast.Dem.SpacingX), v = sceneY / (2.0 * coast.Dem.SpacingY);
      if (!(u >= 0.5 && v >= 0.5 && u < 127.5 && v < 127.5)) continue;
      const int where = side(static_cast<int>(std::lround(v)), static_cast<int>(std::lround(u)));
      const uint8_t* rgb = PixelAt(map, x, y);
      const bool blue = rgb[2] > rgb[0] && rgb[2] > rgb[1];
      const uint8_t* wholeRgb = PixelAt(wholeMap, x, y);
      if (where < 0) {
        ++sea;
        seaBlue += blue;
        seaBlueWhole += wholeRgb[2] > wholeRgb[0] && wholeRgb[2] > wholeRgb[1];
      } else if (where > 0) {
        ++land;
        landBlue += blue;
      }
    }
  }
  ASSERT_GT(sea, 20000u);
  ASSERT_GT(land, 20000u);
  EXPECT_GE(static_cast<double>(seaBlue), 0.99 * static_cast<double>(sea));
  EXPECT_LE(static_cast<double>(landBlue), 0.01 * static_cast<double>(land));
  EXPECT_LE(static_cast<double>(seaBlueWhole), 0.01 * static_cast<double>(sea));
}

TEST(PreviewTerrain, APaletteFilesColoursStandAtTheirHeights) {
  const Converted& outline = Outline();
  ASSERT_EQ(outline.Failure, "");
  // Red up to 600 m, blue above, in a QGIS colour map.
  const std::string palette =
      "# QGIS Generated Color Map Export File\nINTERPOLATION:DISCRETE\n600,255,0,0,255,Low\n"
      "5000,0,0,255,255,High\n";
  const std::map<std::string, RunFile> files = {{"OUT.3DS", {outline.Scene}},
                                                {"OUT.terrain.json", {DescriptionJson(DescriptionOf(outline))}},
                                                {"steps.txt", {palette}}};
  const RunResult run = Preview(With(MapArguments, {"--colours", "steps.txt", "OUT.3DS", "steps.png"}), files);
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_NE(run.Output.find("(palette \"steps.txt\")"), std::string::npos) << run.Output;
  const RgbPicture map = DecodePng(run.Files.at("steps.png"));
  const MapFrame frame = FrameOfMap(run.Output, outline.Dem, MapWidth, MapHeight);
  size_t low = 0, lowRed = 0, high = 0, highBlue = 0;
  for (size_t y = 0; y < map.Height; ++y) {
    for (size_t x = 0; x < map.Width; ++x) {
      // The heights of the corners of every cell under the pixel, whose
      // samples may fall in any of them.
      int lowest = 1 << 20, highest = -(1 << 20);
      bool onTerrain = true;
      for (int pixelCorner = 0; pixelCorner < 4 && onTerrain; ++pixelCorner) {
        int i = 0, j = 0;
        onTerrain = CellAt(frame, outline.Dem, static_cast<double>(x) + (pixelCorner & 1),
                           static_cast<double>(y) + (pixelCorner >> 1), i, j);
        for (int corner = 0; corner < 4 && onTerrain; ++corner) {
          const int h =
              outline.Dem.Heights[static_cast<size_t>(2 * (i + corner / 2))][static_cast<size_t>(2 * (j + corner % 2))];
          lowest = std::min(lowest, h);
          highest = std::max(highest, h);
        }
      }
      if (!onTerrain) continue;
      const uint8_t* rgb = PixelAt(map, x, y);
      if (highest < 600) {
        ++low;
        lowRed += rgb[0] > 0 && rgb[1] == 0 && rgb[2] == 0;
      } else if (lowest > 600) {
        ++high;
        highBlue += rgb[2] > 0 && rgb[0] == 0 && rgb[1] == 0;
      }
    }
  }
  ASSERT_GT(low, 20000u);
  ASSERT_GT(high, 20000u);
  EXPECT_GE(static_cast<double>(lowRed), 0.98 * static_cast<double>(low));
  EXPECT_GE(static_cast<double>(highBlue), 0.98 * static_cast<double>(high));
}

TEST(PreviewTerrain, ADescriptionThatIsNotUsedIsAWarningAndTheSceneIsDrawnWhole) {
  const Converted& outline = Outline();
  ASSERT_EQ(outline.Failure, "");
  std::string failure;
  const TerrainDescription d = DescriptionOf(outline, OutlineKinds(failure));
  ASSERT_EQ(failure, "");
  const std::string good = DescriptionJson(d);
  TerrainDescription other = d;
  other.HeightsSha256[0] = other.HeightsSha256[0] == '0' ? '1' : '0';
  std::string newer = good;
  newer.replace(newer.find("\"version\": 1"), 12, "\"version\": 2");
  const std::vector<std::string> small = {"--size", "320x240"};
  const RunResult alone = Preview(With(small, {"OUT.3DS", "p.png"}), {{"OUT.3DS", {outline.Scene}}});
  ASSERT_EQ(alone.ExitStatus, 0) << alone.Errors;
  const std::string note = alone.Errors;  // the camera's far range
  const std::string wholePicture = alone.Files.at("p.png");

  struct Case {
    const char* Name;
    std::vector<std::string> Arguments;
    std::map<std::string, RunFile> Files;
    std::string Warning;
  };
  const Case cases[] = {
      {"another scene's",
       {"OUT.3DS", "p.png"},
       {{"OUT.terrain.json", {DescriptionJson(other)}}},
       "tervolk-preview: OUT.terrain.json: warning: describes another scene (its fingerprint does not match); not "
       "used (convert OUT.DEM again, or give --no-terrain)\n"},
      {"a newer version",
       {"OUT.3DS", "p.png"},
       {{"Out.Terrain.Json", {newer}}},
       "tervolk-preview: Out.Terrain.Json: warning: version 2 is not known (this program reads 1); not used\n"},
      {"not JSON",
       {"OUT.3DS", "p.png"},
       {{"OUT.terrain.json", {"{"}}},
       "tervolk-preview: OUT.terrain.json: warning: not a JSON object; not used\n"},
      {"--no-terrain", {"--no-terrain", "OUT.3DS", "p.png"}, {{"OUT.terrain.json", {good}}}, ""},
  };
  for (const Case& c : cases) {
    std::map<std::string, RunFile> files = c.Files;
    files["OUT.3DS"] = {outline.Scene};
    const RunResult run = Preview(With(small, c.Arguments), files);
    ASSERT_EQ(run.ExitStatus, 0) << c.Name << ": " << run.Errors;
    EXPECT_EQ(run.Errors, c.Warning + note) << c.Name;
    EXPECT_EQ(run.Output, alone.Output) << c.Name;
    EXPECT_TRUE(run.Files.at("p.png") == wholePicture) << c.Name << ": not the scene drawn whole";
  }
  // What is no description: beside the scene passed over with a warning;
  // named, the run stops before anything is written, every file as it was.
  for (const UnusableDescription& u : UnusableDescriptions(good)) {
    const RunResult beside =
        Preview(With(small, {"OUT.3DS", "p.png"}), {{"OUT.3DS", {outline.Scene}}, {"OUT.terrain.json", {u.Text}}});
    ASSERT_EQ(beside.ExitStatus, 0) << u.Name << ": " << beside.Errors;
    EXPECT_EQ(beside.Errors, "tervolk-preview: OUT.terrain.json: warning: " + u.Problem + "; not used\n" + note)
        << u.Name;
    EXPECT_TRUE(beside.Files.at("p.png") == wholePicture) << u.Name << ": not the scene drawn whole";

    const std::map<std::string, RunFile> files = {
        {"OUT.3DS", {outline.Scene}}, {"bad.json", {u.Text}}, {"p.png", {"the old picture"}}};
    const RunResult named = Preview(With(small, {"--terrain", "bad.json", "OUT.3DS", "p.png"}), files);
    EXPECT_EQ(named.ExitStatus, 1) << u.Name;
    EXPECT_EQ(named.Errors, "tervolk-preview: bad.json: " + u.Problem + "\n") << u.Name;
    EXPECT_EQ(named.Output, "") << u.Name;
    ASSERT_EQ(named.Files.size(), files.size()) << u.Name;
    for (const auto& [path, file] : files) EXPECT_TRUE(named.Files.at(path) == file.Bytes) << u.Name << ": " << path;
  }

  // A named description that is not there stops the run: going on would
  // hide the mistyped name.
  const RunResult gone = Preview(With(small, {"--terrain", "gone.json", "OUT.3DS", "p.png"}),
                                 {{"OUT.3DS", {outline.Scene}}, {"OUT.terrain.json", {good}}});
  EXPECT_EQ(gone.ExitStatus, 1);
  EXPECT_EQ(gone.Errors, "tervolk-preview: gone.json: cannot read: No such file or directory\n");
  EXPECT_EQ(gone.Output, "");
  EXPECT_EQ(gone.Files.count("p.png"), 0u);

  // A description named elsewhere is used, and named in the report.
  const RunResult named = Preview(With(small, {"--terrain", "kept/d.json", "OUT.3DS", "p.png"}),
                                  {{"OUT.3DS", {outline.Scene}}, {"kept/d.json", {good}}});
  ASSERT_EQ(named.ExitStatus, 0) << named.Errors;
  EXPECT_EQ(named.Errors, note);
  EXPECT_NE(named.Output.find("\nterrain description kept/d.json: 1 unit = 1 m;"), std::string::npos) << named.Output;
  EXPECT_FALSE(named.Files.at("p.png") == wholePicture);

  const RunResult both =
      Preview({"--terrain", "kept/d.json", "--no-terrain", "OUT.3DS", "p.png"}, {{"OUT.3DS", {outline.Scene}}});
  EXPECT_EQ(both.ExitStatus, 1);
  EXPECT_EQ(both.Errors,
            "tervolk-preview: --terrain excludes --no-terrain\nTry 'tervolk-preview --help' for more information.\n");
  EXPECT_EQ(both.Files.count("p.png"), 0u);
}

// A description whose data all lie between the scene's vertices (every
// point the scene takes outside, the others data) leaves nothing of the
// terrain: the empty picture is drawn, with the warning the export gives,
// found beside the scene or named.
TEST(PreviewTerrain, DataOnlyBetweenTheVerticesIsAWarning) {
  const Converted& outline = Outline();
  ASSERT_EQ(outline.Failure, "");
  std::vector<PointKind> kinds(size_t{258} * 258, PointKind::Data);
  for (size_t r = 0; r < 258; r += 2) {
    for (size_t c = 0; c < 258; c += 2) kinds[r * 258 + c] = PointKind::Outside;
  }
  const std::string between = DescriptionJson(DescriptionOf(outline, kinds));
  const std::vector<std::string> small = {"--size", "320x240", "--background", "010203"};
  const RunResult alone = Preview(With(small, {"OUT.3DS", "p.png"}), {{"OUT.3DS", {outline.Scene}}});
  ASSERT_EQ(alone.ExitStatus, 0) << alone.Errors;
  const std::string note = alone.Errors;  // the camera's far range
  for (const bool named : {false, true}) {
    std::vector<std::string> arguments = {"OUT.3DS", "p.png"};
    if (named) arguments.insert(arguments.begin(), {"--terrain", "d.json"});
    const std::string path = named ? "d.json" : "OUT.terrain.json";
    const RunResult run = Preview(With(small, arguments), {{"OUT.3DS", {outline.Scene}}, {path, {between}}});
    ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
    std::string warning = "tervolk-preview: " + path;
    warning +=
        ": warning: says no point of the terrain holds data, so none of it is drawn; --no-terrain draws the "
        "scene whole\n";
    EXPECT_EQ(run.Errors, warning + note);
    EXPECT_NE(run.Output.find("32768 of 32768 faces lie outside the data and are not drawn\n"), std::string::npos)
        << run.Output;
    const RgbPicture picture = DecodePng(run.Files.at("p.png"));
    ASSERT_EQ(picture.Problem, "");
    size_t drawn = 0;
    for (size_t p = 0; p < picture.Rgb.size(); p += 3) drawn += IsColour(&picture.Rgb[p], Background) ? 0 : 1;
    EXPECT_EQ(drawn, 0U) << path;
  }
  // One vertex in the data is enough to draw something: no warning.
  kinds[0] = PointKind::Data;
  const RunResult one =
      Preview(With(small, {"OUT.3DS", "p.png"}),
              {{"OUT.3DS", {outline.Scene}}, {"OUT.terrain.json", {DescriptionJson(DescriptionOf(outline, kinds))}}});
  ASSERT_EQ(one.ExitStatus, 0) << one.Errors;
  EXPECT_EQ(one.Errors, note);
}

TEST(PreviewTerrain, APaletteLineThatCannotBeReadIsRefusedWithItsNumber) {
  const Converted& outline = Outline();
  ASSERT_EQ(outline.Failure, "");
  const std::map<std::string, RunFile> files = {
      {"OUT.3DS", {outline.Scene}}, {"bad.txt", {"0 0 0 0\n# a comment\n500 0 0\n"}}, {"p.png", {"the old picture"}}};
  struct Case {
    std::string Colours, Errors;
  };
  const Case cases[] = {
      {"bad.txt",
       "tervolk-preview: bad.txt: line 3: not a height and a colour (red green blue, each 0 to 255, or a colour "
       "name)\n"},
      {"rainbow",
       "tervolk-preview: rainbow: cannot be read: No such file or directory (nor is it a built-in palette: terrain, "
       "relative, grey)\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = Preview({"--colours", c.Colours, "OUT.3DS", "p.png"}, files);
    EXPECT_EQ(run.ExitStatus, 1) << c.Colours;
    EXPECT_EQ(run.Errors, c.Errors);
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(run.Files.at("p.png"), "the old picture") << c.Colours;
  }
  // A palette of heights on a scene without a description: a note.
  const RunResult units =
      Preview({"--size", "64x48", "--colours", "terrain", "OUT.3DS", "p.png"}, {{"OUT.3DS", {outline.Scene}}});
  ASSERT_EQ(units.ExitStatus, 0) << units.Errors;
  EXPECT_EQ(units.Errors.substr(0, units.Errors.find('\n') + 1),
            "tervolk-preview: terrain: note: the scene has no terrain description, so the palette's heights are "
            "taken as the scene's own units\n");
}

}  // namespace
