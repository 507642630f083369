#include "companions/scene_read/tile_fields.h"

#include <cpl_error.h>
#include <dlfcn.h>
#include <ogr_srs_api.h>

#include <array>
#include <charconv>

namespace {

// The shortest text that reads back as the same double, so two values that
// differ never look the same.
std::string NumberText(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

std::string NumbersText(const std::vector<double>& numbers) {
  if (numbers.size() == 1) return NumberText(numbers.front());
  std::string text = "[";
  for (size_t i = 0; i < numbers.size(); ++i) text += (i == 0 ? "" : ", ") + NumberText(numbers[i]);
  return text + "]";
}

SharedField Numbers(const char* name, const std::vector<double>& tile, const std::vector<double>& mosaic) {
  return {name, tile == mosaic, NumbersText(tile), NumbersText(mosaic)};
}

std::vector<double> Pair(const std::array<double, 2>& pair) { return {pair[0], pair[1]}; }

// The name a coordinate system's WKT gives it first: PROJCS["NAME", ...].
std::string WktName(const std::string& wkt) {
  const size_t open = wkt.find('"');
  const size_t close = open == std::string::npos ? open : wkt.find('"', open + 1);
  return close == std::string::npos ? "" : wkt.substr(open, close + 1 - open);
}

// Told by their names where these differ, else whole; "none" for an empty
// one.
SharedField CoordinateSystems(const std::string& tile, const std::string& mosaic) {
  SharedField field{"coordinate_system", SameCoordinateSystem(tile, mosaic), tile, mosaic};
  const std::string tileName = WktName(tile), mosaicName = WktName(mosaic);
  if (!tileName.empty() && !mosaicName.empty() && tileName != mosaicName) {
    field.OfTile = tileName;
    field.OfMosaic = mosaicName;
  }
  if (field.OfTile.empty()) field.OfTile = "none";
  if (field.OfMosaic.empty()) field.OfMosaic = "none";
  return field;
}

// GDAL's OGR, loaded the first time two coordinate systems are written
// differently. Linked in, its hundred libraries would be loaded by every
// preview and export, and their start-up would cost more than drawing the
// sample; tiles of one import write one text, so most runs never need it.
struct Ogr {
  decltype(&OSRNewSpatialReference) New = nullptr;
  decltype(&OSRImportFromWkt) ImportFromWkt = nullptr;
  decltype(&OSRIsSame) IsSame = nullptr;
  decltype(&OSRDestroySpatialReference) Destroy = nullptr;
  decltype(&CPLPushErrorHandler) PushErrorHandler = nullptr;
  decltype(&CPLPopErrorHandler) PopErrorHandler = nullptr;
  CPLErrorHandler Quiet = nullptr;
};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  return function != nullptr;
}

Ogr LoadOgr() {
  void* library = dlopen(TERVOLK_GDAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  Ogr ogr;
  if (library == nullptr) return ogr;
  const bool found =
      Find(library, "OSRNewSpatialReference", ogr.New) && Find(library, "OSRImportFromWkt", ogr.ImportFromWkt) &&
      Find(library, "OSRIsSame", ogr.IsSame) && Find(library, "OSRDestroySpatialReference", ogr.Destroy) &&
      Find(library, "CPLPushErrorHandler", ogr.PushErrorHandler) &&
      Find(library, "CPLPopErrorHandler", ogr.PopErrorHandler) && Find(library, "CPLQuietErrorHandler", ogr.Quiet);
  if (!found) ogr.IsSame = nullptr;
  return ogr;
}

// The library's procedures, or none when it cannot be loaded.
const Ogr* LoadedOgr() {
  static const Ogr ogr = LoadOgr();
  return ogr.IsSame == nullptr ? nullptr : &ogr;
}

// A coordinate system read by OGR from WKT, or none.
struct ReadSystem {
  const Ogr& Library;
  OGRSpatialReferenceH System = nullptr;
  ReadSystem(const Ogr& library, const std::string& wkt) : Library(library), System(library.New(nullptr)) {
    std::string text = wkt;
    char* at = text.data();
    if (System != nullptr && Library.ImportFromWkt(System, &at) != OGRERR_NONE) {
      Library.Destroy(System);
      System = nullptr;
    }
  }
  ~ReadSystem() {
    if (System != nullptr) Library.Destroy(System);
  }
  ReadSystem(const ReadSystem&) = delete;
  ReadSystem& operator=(const ReadSystem&) = delete;
};

}  // namespace

bool SameCoordinateSystem(const std::string& first, const std::string& second) {
  if (first == second) return true;
  if (first.empty() || second.empty()) return false;
  const Ogr* ogr = LoadedOgr();
  if (ogr == nullptr) return false;
  // OGR tells what it cannot read through GDAL's error handler, which
  // would print it; the refusal says it instead.
  ogr->PushErrorHandler(ogr->Quiet);
  bool same = false;
  {
    const ReadSystem a(*ogr, first), b(*ogr, second);
    same = a.System != nullptr && b.System != nullptr && ogr->IsSame(a.System, b.System) != 0;
  }
  ogr->PopErrorHandler();
  return same;
}

std::vector<SharedField> SharedFields(const TerrainDescription& d, const MosaicFile& m, const MosaicFileTile& tile) {
  return {
      Numbers("metres_per_unit", {d.MetresPerUnit}, {m.MetresPerUnit}),
      Numbers("vertical_exaggeration", {d.VerticalExaggeration}, {m.VerticalExaggeration}),
      Numbers("height_offset_metres", {d.HeightOffsetMetres}, {m.HeightOffsetMetres}),
      CoordinateSystems(d.CoordinateSystem, m.CoordinateSystem),
      Numbers("scene\": \"spacing", {d.Spacing[0], d.Spacing[1]}, Pair(m.Spacing)),
      Numbers("grid\": \"step", Pair(d.Step), Pair(m.Step)),
      Numbers("grid\": \"step_metres", Pair(d.StepMetres), Pair(m.StepMetres)),
      // The tile's place in the mosaic's grid: its grid point (0, 0).
      Numbers("grid\": \"origin", Pair(d.Origin), Pair(tile.SourceOrigin)),
  };
}

std::string FieldMismatch(const std::vector<SharedField>& fields) {
  for (const SharedField& field : fields) {
    if (field.Same) continue;
    std::string told = "\"" + field.Name + "\" is ";
    told += field.OfTile;
    told += ", the mosaic's is ";
    told += field.OfMosaic;
    return told;
  }
  return "";
}
