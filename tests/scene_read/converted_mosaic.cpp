/*
 * Enlarges the Jacksboro raster once to 700 x 560 pixels, then on each call imports the named
 * source as tiles into the caller's folder and converts every DEM there; "" means success.
 */
#include "tests/scene_read/converted_mosaic.h"

#include "tests/import/real_rasters.h"

namespace {

const std::string& EnlargedFailure() {
  static const std::string failure = [] {
    if (!MakeRealRasters().Failure.empty()) return MakeRealRasters().Failure;
    const std::string d = MakeRealRasters().Directory;
    return RunCommand("test -e " + d + "/enlarged.tif || gdal_translate -q -outsize 700 560 -r bilinear " + d +
                      "/jacksboro.tif " + d + "/enlarged.tif");
  }();
  return failure;
}

}  // namespace

std::string MakeConvertedMosaic(const std::string& folder, const std::string& tiles, const std::string& source) {
  if (!EnlargedFailure().empty()) return EnlargedFailure();
  // The parentheses let RunCommand's 2>&1 cover the whole chain; exit 1 stops at the first tile
  // that fails.
  return RunCommand("(cd '" + folder + "' && " + TERVOLK_IMPORT_BINARY + " '" + MakeRealRasters().Directory + "/" +
                    source + "' jb --tiles " + tiles + " >/dev/null && for dem in *.DEM; do " + TERVOLK_BINARY +
                    " -i\"$dem\" >/dev/null || exit 1; done)");
}
