/*
 * Makes a set of test rasters from matplotlib's sample elevation data by running shell commands:
 * GDAL tools, a converter from contrib and small Python scripts written out beside the results.
 * MakeRealRasters does the work on its first call, in a fresh temporary directory, and hands later
 * callers the same outcome. RasterBytes and RasterFiles go through it, so they start the making
 * themselves if nothing has yet. A command that fails leaves its text in Failure, to be checked
 * before the files are used; the directory lasts until the program exits.
 */
#include "tests/import/real_rasters.h"

#include <stdlib.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Built before main in no fixed order against other sources' globals, so MakeRealRasters must not
// be called from another source's static initialiser.
const std::string SampleData = "/usr/share/matplotlib/mpl-data/sample_data/";
const std::string Python = "/usr/bin/python3";

// Jacksboro with a NoData border four pixels wide, a hole of 30 x 20 pixels
// inside and single pixels knocked out on a lattice.
const char* NoDataScript = R"(
import sys
from osgeo import gdal
gdal.UseExceptions()
source = gdal.Open(sys.argv[1])
heights = source.GetRasterBand(1).ReadAsArray()
heights[:4, :] = -32768; heights[-4:, :] = -32768; heights[:, :4] = -32768; heights[:, -4:] = -32768
heights[150:170, 200:230] = -32768
heights[10::37, 10::41] = -32768
out = gdal.GetDriverByName('GTiff').CreateCopy(sys.argv[2], source)
band = out.GetRasterBand(1)
band.SetNoDataValue(-32768)
band.WriteArray(heights)
)";

// The same holes marked by a mask band of the file instead of a NoData
// value: the heights under the mask stay -32768, a cliff if read as data.
const char* MaskScript = R"(
import sys
from osgeo import gdal
gdal.UseExceptions()
gdal.SetConfigOption('GDAL_TIFF_INTERNAL_MASK', 'YES')
source = gdal.Open(sys.argv[1])
heights = source.GetRasterBand(1).ReadAsArray()
out = gdal.GetDriverByName('GTiff').CreateCopy(sys.argv[2], source)
band = out.GetRasterBand(1)
band.DeleteNoDataValue()
band.WriteArray(heights)
out.CreateMaskBand(gdal.GMF_PER_DATASET)
band.GetMaskBand().WriteArray(((heights != -32768) * 255).astype('uint8'))
)";

// Jacksboro whose every pixel is NoData.
const char* EmptyScript = R"(
import sys
from osgeo import gdal
gdal.UseExceptions()
out = gdal.GetDriverByName('GTiff').CreateCopy(sys.argv[2], gdal.Open(sys.argv[1]))
band = out.GetRasterBand(1)
band.SetNoDataValue(483)
band.Fill(483)
)";

// Jacksboro with a geotransform turned by a small angle.
const char* RotatedScript = R"(
import sys
from osgeo import gdal
gdal.UseExceptions()
out = gdal.GetDriverByName('GTiff').CreateCopy(sys.argv[2], gdal.Open(sys.argv[1]))
g = list(out.GetGeoTransform())
g[2] = 0.0001; g[4] = 0.0001
out.SetGeoTransform(g)
)";

// Jacksboro stored the other ways round: rows from the south (a positive
// pixel height), and also columns from the east (a negative pixel width).
const char* TurnedScript = R"(
import sys
from osgeo import gdal
gdal.UseExceptions()
source = gdal.Open(sys.argv[1])
heights = source.GetRasterBand(1).ReadAsArray()
g = source.GetGeoTransform()
south = g[3] + g[5] * source.RasterYSize
east = g[0] + g[1] * source.RasterXSize
for name, rows, columns, transform in (
    (sys.argv[2], heights[::-1, :], None, (g[0], g[1], 0.0, south, 0.0, -g[5])),
    (sys.argv[3], heights[::-1, ::-1], None, (east, -g[1], 0.0, south, 0.0, -g[5]))):
    out = gdal.GetDriverByName('GTiff').CreateCopy(name, source)
    out.SetGeoTransform(transform)
    out.GetRasterBand(1).WriteArray(rows.copy())
)";

// Jacksboro in feet, and in tenths of a metre above 100 m through the band's
// scale and offset.
const char* UnitsScript = R"(
import sys
import numpy
from osgeo import gdal
gdal.UseExceptions()
source = gdal.Open(sys.argv[1])
metres = source.GetRasterBand(1).ReadAsArray().astype(numpy.float64)
feet = gdal.GetDriverByName('GTiff').Create(sys.argv[2], source.RasterXSize, source.RasterYSize, 1, gdal.GDT_Float32)
tenths = gdal.GetDriverByName('GTiff').Create(sys.argv[3], source.RasterXSize, source.RasterYSize, 1, gdal.GDT_Int32)
for out in (feet, tenths):
    out.SetGeoTransform(source.GetGeoTransform())
    out.SetProjection(source.GetProjection())
feet.GetRasterBand(1).WriteArray(metres / 0.3048)
feet.GetRasterBand(1).SetUnitType('ft')
tenths.GetRasterBand(1).WriteArray(numpy.rint((metres - 100.0) * 10.0).astype(numpy.int32))
tenths.GetRasterBand(1).SetScale(0.1)
tenths.GetRasterBand(1).SetOffset(100.0)
)";

std::string WriteScript(const std::string& directory, const std::string& name, const char* text) {
  const std::string path = directory + "/" + name;
  // The unnamed stream closes at the end of this statement, so the whole script is on disk before
  // its path goes into a command.
  std::ofstream(path) << text;
  return path;
}

// Owns the temporary directory. The one instance is a static local, so its destructor runs at
// program exit; an empty Directory means mkdtemp failed and there is nothing to remove.
struct Made {
  RealRasters Rasters;
  ~Made() {
    if (!Rasters.Directory.empty()) std::system(("rm -rf '" + Rasters.Directory + "'").c_str());
  }
};

}  // namespace

// Gives "" on success, otherwise the command, its status and what it printed. The status is
// pclose's wait status, not the exit code: on Linux, exit 1 is told as 256. The appended 2>&1
// binds only to the last command of a list, so a compound command needs parentheses to have all
// its errors caught.
std::string RunCommand(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "cannot start: " + command;
  std::string output;
  std::array<char, 512> chunk{};
  while (size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), got);
  const int status = pclose(pipe);
  if (status != 0) return command + " failed (" + std::to_string(status) + "):\n" + output;
  return {};
}

const RealRasters& MakeRealRasters() {
  static Made made;
  static bool tried = false;
  // A failed first attempt is kept as well: later calls return the same Failure without running
  // anything again.
  if (tried) return made.Rasters;
  tried = true;
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/tervolk-rasters-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    made.Rasters.Failure = "mkdtemp failed";
    return made.Rasters;
  }
  const std::string d = pattern;
  // Set before the first command runs, so the directory is removed at exit even when a command
  // fails.
  made.Rasters.Directory = d;
  const std::string tool = std::string(TERVOLK_SOURCE_DIR) + "/contrib/npz-to-raster";
  const std::string quiet = "gdal_translate -q ";
  // The order matters: jacksboro.tif feeds all the later rasters but topobathy.tif, padded.tif
  // must precede the .hgt and holes.tif must precede masked.tif. The scripts are written while
  // this list is built, before any command runs, and the last command deletes them with GDAL's
  // side files. The -projwin edges lie half a 3-arc-second pixel outside the whole degrees:
  // 1.000833 degrees x 1200 pixels a degree = 1201, a side length the SRTMHGT format accepts.
  const std::vector<std::string> commands = {
      tool + " " + SampleData + "jacksboro_fault_dem.npz " + d + "/jacksboro.tif",
      tool + " " + SampleData + "topobathy.npz " + d + "/topobathy.tif",
      quiet + "-of AAIGrid " + d + "/jacksboro.tif " + d + "/jacksboro.asc",
      // A heightmap as image programs write it: no georeference anywhere.
      quiet + "--config GDAL_PAM_ENABLED NO -of PNG -ot UInt16 -co WORLDFILE=NO " + d + "/jacksboro.tif " + d +
          "/jacksboro.png",
      // The whole 1-degree tile around Jacksboro, voids elsewhere.
      quiet + "-projwin -85.000416666667 37.000416666667 -83.999583333333 35.999583333333 -a_nodata -32768 " + d +
          "/jacksboro.tif " + d + "/padded.tif",
      quiet + "--config GDAL_PAM_ENABLED NO -of SRTMHGT " + d + "/padded.tif " + d + "/N36W085.hgt",
      quiet + "-outsize 258 258 -r average " + d + "/jacksboro.tif " + d + "/gdal_average.tif",
      Python + " " + WriteScript(d, "nodata.py", NoDataScript) + " " + d + "/jacksboro.tif " + d + "/holes.tif",
      Python + " " + WriteScript(d, "mask.py", MaskScript) + " " + d + "/holes.tif " + d + "/masked.tif",
      Python + " " + WriteScript(d, "empty.py", EmptyScript) + " " + d + "/jacksboro.tif " + d + "/empty.tif",
      Python + " " + WriteScript(d, "rotated.py", RotatedScript) + " " + d + "/jacksboro.tif " + d + "/rotated.tif",
      Python + " " + WriteScript(d, "turned.py", TurnedScript) + " " + d + "/jacksboro.tif " + d + "/southfirst.tif " +
          d + "/eastsouthfirst.tif",
      Python + " " + WriteScript(d, "units.py", UnitsScript) + " " + d + "/jacksboro.tif " + d + "/feet.tif " + d +
          "/tenths.tif",
      quiet + "-srcwin 40 30 201 172 -outsize 258 258 -r bilinear " + d + "/jacksboro.tif " + d + "/gdal_window.tif",
      "rm -f " + d + "/*.aux.xml " + d + "/*.py",
  };
  for (const std::string& command : commands) {
    // Each success overwrites this with "", so after the loop it holds the first failure or
    // nothing.
    made.Rasters.Failure = RunCommand(command);
    if (!made.Rasters.Failure.empty()) break;
  }
  return made.Rasters;
}

// A file that does not exist reads as "", the same as an empty one; RasterFiles relies on this to
// find out whether there is a .prj.
std::string RasterBytes(const std::string& name) {
  std::ifstream in(MakeRealRasters().Directory + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The raster under its own name, with the .prj of the same stem if there is one: "jacksboro.asc"
// also brings "jacksboro.prj", which holds the grid's coordinate system.
std::map<std::string, RunFile> RasterFiles(const std::string& name) {
  std::map<std::string, RunFile> files;
  files[name].Bytes = RasterBytes(name);
  const size_t dot = name.find_last_of('.');
  const std::string prj = name.substr(0, dot) + ".prj";
  const std::string side = RasterBytes(prj);
  if (!side.empty()) files[prj].Bytes = side;
  return files;
}
