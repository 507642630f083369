#include "companions/import/source_check.h"

#include <cpl_conv.h>
#include <cpl_minixml.h>
#include <cpl_string.h>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/plain_file.h"

namespace {

// The drivers of GDAL 3.6 that read an elevation raster from the local file
// they are given and from nothing else the file names (a VRT's sources are
// walked here first). Drivers whose header can point at another file's raw
// bytes (PDS, ISIS, ERS, FAST, GenBin) or that reach for the network stay out.
constexpr const char* LocalDrivers[] = {
    "GTiff",    "VRT",  "AAIGrid",  "GRASSASCIIGrid", "XYZ",  "SRTMHGT", "DTED", "USGSDEM", "PNG",    "PNM",   "JPEG",
    "GIF",      "BMP",  "WEBP",     "JP2OpenJPEG",    "EHdr", "ENVI",    "HFA",  "GSAG",    "GSBG",   "GS7BG", "BT",
    "Terragen", "HF2",  "Leveller", "NWT_GRD",        "SAGA", "RST",     "ISG",  "BYN",     "SIGDEM", "ZMap",  "ACE2",
    "GXF",      "GPKG", nullptr};

// Kept registered for the import's own use (the NoData fill works on a MEM
// dataset); a source never reaches it, as no MEM::: name passes the walk.
constexpr const char* InternalDriver = "MEM";

// The drivers that fetch from the network, skipped by GDAL_SKIP before any
// other is dropped.
constexpr const char* NetworkDrivers =
    "HTTP WMS WMTS WCS DAAS EEDAI EEDA OGCAPI STACTA STACIT PLMOSAIC PLSCENES NGW PostGISRaster PostgreSQL WFS OAPIF "
    "CSW Elasticsearch CouchDB CARTO AmigoCloud KMLSUPEROVERLAY";

// /vsicurl/ and the cloud handlers built on it open only this name, which no
// file can have: /dev/null is not a folder.
constexpr const char* NoFileName = "/dev/null/no-network";

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

const std::string TrustHint = std::string(" (") + TrustSourceOption + " lets such sources in)";

}  // namespace

const std::string NotALocalFormat = std::string("not a raster of the formats the import reads (") + TrustSourceOption +
                                    " lets every format of GDAL in)";

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsLocalDriver(const char* name) {
  if (EQUAL(name, InternalDriver)) return true;
  for (const char* const* driver = LocalDrivers; *driver != nullptr; ++driver) {
    if (EQUAL(name, *driver)) return true;
  }
  return false;
}

// "DRIVER:..." with a name of letters, digits and underscores before the
// first colon and no slash before it: how GDAL's drivers spell their
// connection strings (MEM:::, NETCDF:, PG:, GTIFF_DIR:, ...).
bool LooksLikeConnection(const std::string& name) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) && c != '_') return false;
  }
  return true;
}

// An archive handler's local file: the part of rest, from its start, that
// is a file other than a folder ("{...}" spells it out), or "".
std::string ArchiveIn(const std::string& prefix, const std::string& rest) {
  if (StartsWith(rest, "{")) return rest.substr(1, rest.find('}') - 1);
  if (prefix == "/vsigzip/") return rest;
  for (size_t end = rest.find('/', 1);; end = rest.find('/', end + 1)) {
    std::string candidate = rest.substr(0, end);
    struct stat status {};
    if (stat(candidate.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) return candidate;
    if (end == std::string::npos) return {};
  }
}

constexpr const char* ArchivePrefixes[] = {"/vsizip/", "/vsigzip/", "/vsitar/"};

std::string ArchiveProblem(const std::string& prefix, const std::string& rest) {
  if (StartsWith(rest, "/vsi") || rest.find("://") != std::string::npos) {
    return ": " + prefix + " over another GDAL virtual file system, not over a local file" + TrustHint;
  }
  const std::string archive = ArchiveIn(prefix, rest);
  if (archive.empty()) return std::string(": ") + std::strerror(ENOENT);
  if (std::string problem = LocalFileProblem(archive); !problem.empty()) {
    return ": the archive " + Quoted(archive) + " is " + problem;
  }
  return {};
}

// The problem with a name GDAL is to open, as the text that follows it in
// the message (": reason"), or "".
std::string NameProblem(const std::string& name) {
  if (name.find("://") != std::string::npos) {
    return ": a network address; the import reads local files only" + TrustHint;
  }
  if (StartsWith(name, "/vsi")) {
    for (const char* prefix : ArchivePrefixes) {
      if (StartsWith(name, prefix)) return ArchiveProblem(prefix, name.substr(std::strlen(prefix)));
    }
    return ": a GDAL virtual file system path, not a local file" + TrustHint;
  }
  struct stat status {};
  if (stat(name.c_str(), &status) != 0 && errno == ENOENT && LooksLikeConnection(name)) {
    return ": a GDAL connection string, not a file" + TrustHint;
  }
  if (std::string problem = LocalFileProblem(name); !problem.empty()) return ": " + problem;
  return {};
}

// The entries of a folder that are neither regular files nor folders (by
// stat, following links), once per folder.
using SpecialEntries = std::map<std::string, std::vector<std::string>>;

const std::vector<std::string>& FolderSpecials(const std::string& folder, SpecialEntries& known) {
  const auto found = known.find(folder);
  if (found != known.end()) return found->second;
  std::vector<std::string>& special = known[folder];
  DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
  if (directory == nullptr) return special;
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_type == DT_REG || entry->d_type == DT_DIR) continue;
    std::string path = folder;
    if (!path.empty()) path += '/';
    path += entry->d_name;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) continue;
    special.emplace_back(entry->d_name);
  }
  closedir(directory);
  return special;
}

// A file GDAL may open beside a local source (NAME.aux.xml, NAME.ovr,
// STEM.prj, STEM.tfw, STEM_rpc.txt, ...) that is a pipe, a device or a
// socket, as the text after the source's name, or "".
std::string SideFileProblem(const std::string& path, SpecialEntries& known) {
  if (StartsWith(path, "/vsi")) return {};
  const std::string folder = CPLGetPath(path.c_str());
  const std::string name = CPLGetFilename(path.c_str());
  const std::string stem = CPLGetBasename(path.c_str());
  for (const std::string& entry : FolderSpecials(folder, known)) {
    if (entry == name || entry.size() <= stem.size() || strncasecmp(entry.c_str(), stem.c_str(), stem.size()) != 0) {
      continue;
    }
    if (entry[stem.size()] != '.' && entry[stem.size()] != '_') continue;
    std::string side = folder;
    if (!side.empty()) side += '/';
    side += entry;
    std::string tail = ": " + Quoted(side);
    tail.append(" beside it is ").append(LocalFileProblem(side));
    return tail;
  }
  return {};
}

// A problem found in the walk: the chain of files from the source the user
// named down to the one at fault, and what follows the last in the message.
struct SourceProblem {
  std::vector<std::string> Chain;
  std::string Tail;
};

// Told in the tools' one form: the source the user named, then the chain
// below it and what is wrong at its end.
Problem Told(const SourceProblem& problem) {
  const bool reason = StartsWith(problem.Tail, ":");
  std::string text;
  for (size_t i = 1; i < problem.Chain.size(); ++i)
    text += (i == 1 ? "names " : ", which names ") + Quoted(problem.Chain[i]);
  if (problem.Chain.size() > 1 && !reason) text += ", which";
  text += problem.Tail;
  // What follows the source's own name starts with the reason itself.
  if (problem.Chain.size() == 1) text.erase(0, reason ? 2 : 1);
  return Problem{problem.Chain.front(), text};
}

// The text of an element, as CPLGetXMLValue gives it.
std::string ElementText(const CPLXMLNode* node) {
  for (const CPLXMLNode* child = node->psChild; child != nullptr; child = child->psNext) {
    if (child->eType == CXT_Text) return child->pszValue != nullptr ? child->pszValue : "";
  }
  return {};
}

bool IsElement(const CPLXMLNode* node, const char* name) {
  return node->eType == CXT_Element && node->pszValue != nullptr && EQUAL(node->pszValue, name);
}

// A source name as the VRT driver resolves it: relative to the VRT's folder
// when relativeToVRT says so.
std::string ResolvedSource(const CPLXMLNode* node, const std::string& folder) {
  std::string name = ElementText(node);
  // As GDAL reads the attribute: a leading number, anything else 0.
  if (std::strtol(CPLGetXMLValue(node, "relativeToVRT", "0"), nullptr, 10) == 0) return name;
  return CPLProjectRelativeFilename(folder.c_str(), name.c_str());
}

bool IsVrt(const std::string& path) {
  const char* const vrt[] = {"VRT", nullptr};
  return GDALIdentifyDriverEx(path.c_str(), GDAL_OF_RASTER, vrt, nullptr) != nullptr;
}

struct Walk {
  std::map<std::string, std::optional<SourceProblem>> Done;  // path -> its problem, if any
  SpecialEntries Folders;
  // The files being checked, from the source down: a VRT among them named
  // again closes a loop, under whatever spelling.
  std::vector<std::pair<dev_t, ino_t>> Open;
};

// The walk recurses through VRTs naming VRTs, at most DeepestVrtNesting deep.
// NOLINTBEGIN(misc-no-recursion)
std::optional<SourceProblem> CheckSource(const std::string& path, int depth, Walk& walk);

// Every element below node that names a file or code, depth first.
std::optional<SourceProblem> CheckElements(const CPLXMLNode* node, const std::string& vrt, int depth, Walk& walk) {
  const std::string folder = CPLGetPath(vrt.c_str());
  for (; node != nullptr; node = node->psNext) {
    if (node->eType != CXT_Element) continue;
    if (IsElement(node, "VRTRasterBand") && EQUAL(CPLGetXMLValue(node, "subClass", ""), "VRTRawRasterBand")) {
      const CPLXMLNode* file = CPLGetXMLNode(node, "SourceFilename");
      const std::string raw = file != nullptr ? ResolvedSource(file, folder) : std::string("a file");
      return SourceProblem{
          {vrt}, " reads the raw bytes of " + Quoted(raw) + " (a VRTRawRasterBand), not a raster" + TrustHint};
    }
    if (IsElement(node, "PixelFunctionLanguage") && EQUAL(ElementText(node).c_str(), "Python")) {
      return SourceProblem{{vrt}, " runs a Python pixel function" + TrustHint};
    }
    // The geolocation arrays a warped VRT may name are files too.
    const bool geolocation = IsElement(node, "MDI") && (EQUAL(CPLGetXMLValue(node, "key", ""), "X_DATASET") ||
                                                        EQUAL(CPLGetXMLValue(node, "key", ""), "Y_DATASET"));
    if (IsElement(node, "SourceFilename") || IsElement(node, "SourceDataset") || geolocation) {
      const std::string source = geolocation ? ElementText(node) : ResolvedSource(node, folder);
      std::optional<SourceProblem> problem = CheckSource(source, depth + 1, walk);
      if (problem) {
        problem->Chain.insert(problem->Chain.begin(), vrt);
        return problem;
      }
      continue;
    }
    if (std::optional<SourceProblem> problem = CheckElements(node->psChild, vrt, depth, walk)) {
      return problem;
    }
  }
  return std::nullopt;
}

std::optional<SourceProblem> CheckOnce(const std::string& path, int depth, Walk& walk) {
  if (std::string tail = NameProblem(path); !tail.empty()) return SourceProblem{{path}, tail};
  if (std::string tail = SideFileProblem(path, walk.Folders); !tail.empty()) return SourceProblem{{path}, tail};
  if (depth > DeepestVrtNesting) {
    return SourceProblem{{path}, ": VRTs nested more than " + std::to_string(DeepestVrtNesting) + " deep"};
  }
  if (IsVrt(path)) {
    CPLXMLNode* root = CPLParseXMLFile(path.c_str());
    if (root == nullptr) return SourceProblem{{path}, ": a VRT that does not read as XML"};
    std::optional<SourceProblem> problem = CheckElements(root, path, depth, walk);
    CPLDestroyXMLNode(root);
    if (problem) return problem;
  }
  // A source that passed is opened, by the local drivers only, for its
  // blocks: GDAL would decode one whole to read a pixel of it. The source
  // the user named is opened for that by the import itself.
  if (depth == 0) return std::nullopt;
  CPLErrorReset();
  GDALDatasetH dataset =
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, LocalRasterDrivers(), nullptr, nullptr);
  if (dataset == nullptr) {
    std::string reason = CPLGetLastErrorMsg();
    if (reason.empty() || reason.find("not recognized as a supported file format") != std::string::npos) {
      reason = NotALocalFormat;
    }
    return SourceProblem{{path}, ": " + reason};
  }
  std::string tail = BlockProblem(dataset, 0);
  GDALClose(dataset);
  if (!tail.empty()) return SourceProblem{{path}, ": " + tail};
  return std::nullopt;
}

std::optional<SourceProblem> CheckSource(const std::string& path, int depth, Walk& walk) {
  const auto done = walk.Done.find(path);
  if (done != walk.Done.end()) return done->second;
  struct stat status {};
  const bool found = !StartsWith(path, "/vsi") && stat(path.c_str(), &status) == 0;
  const std::pair<dev_t, ino_t> file{status.st_dev, status.st_ino};
  if (found && std::find(walk.Open.begin(), walk.Open.end(), file) != walk.Open.end()) {
    return SourceProblem{{path}, " closes a loop: a VRT that names itself, directly or through others, never ends"};
  }
  if (found) walk.Open.push_back(file);
  std::optional<SourceProblem> problem = CheckOnce(path, depth, walk);
  if (found) walk.Open.pop_back();
  walk.Done[path] = problem;
  return problem;
}
// NOLINTEND(misc-no-recursion)

std::string BlockBytesProblem(GDALRasterBandH band) {
  if (band == nullptr) return {};
  int width = 0, height = 0;
  GDALGetBlockSize(band, &width, &height);
  const GDALDataType type = GDALGetRasterDataType(band);
  const double bytes = static_cast<double>(width) * height * GDALGetDataTypeSizeBytes(type);
  if (bytes <= static_cast<double>(LargestBlockBytes)) return {};
  return "its blocks hold " + std::to_string(width) + " x " + std::to_string(height) + " " + GDALGetDataTypeName(type) +
         " values (" + std::to_string(static_cast<long long>(bytes / (1 << 20))) +
         " MB); the import reads blocks of at most " + std::to_string(LargestBlockBytes >> 20) + " MB";
}

}  // namespace

void PrepareGdal(bool trustSource) {
  if (!trustSource) {
    // Config options take precedence over the environment.
    CPLSetConfigOption("GDAL_VRT_ENABLE_PYTHON", "NO");
    CPLSetConfigOption("CPL_VSIL_CURL_ALLOWED_FILENAME", NoFileName);
    CPLSetConfigOption("GDAL_SKIP", NetworkDrivers);
  }
  GDALAllRegister();
  if (trustSource) return;
  for (int i = GDALGetDriverCount() - 1; i >= 0; --i) {
    GDALDriverH driver = GDALGetDriver(i);
    if (IsLocalDriver(GDALGetDriverShortName(driver))) continue;
    GDALDeregisterDriver(driver);
    GDALDestroyDriver(driver);
  }
}

const char* const* LocalRasterDrivers() { return LocalDrivers; }

std::string LocalArchive(const std::string& path) {
  for (const char* prefix : ArchivePrefixes) {
    if (StartsWith(path, prefix)) return ArchiveIn(prefix, path.substr(std::strlen(prefix)));
  }
  return {};
}

Problem TrustedSourceProblem(const std::string& path) {
  SpecialEntries known;
  const std::string tail = SideFileProblem(path, known);
  return tail.empty() ? Problem{} : Told(SourceProblem{{path}, tail});
}

Problem UntrustedSourceProblem(const std::string& path) {
  Walk walk;
  const std::optional<SourceProblem> problem = CheckSource(path, 0, walk);
  return problem ? Told(*problem) : Problem{};
}

std::string BlockProblem(GDALDatasetH dataset, int band) {
  const int first = band == 0 ? 1 : band;
  const int last = band == 0 ? GDALGetRasterCount(dataset) : band;
  for (int b = first; b <= last; ++b) {
    GDALRasterBandH raster = GDALGetRasterBand(dataset, b);
    if (std::string problem = BlockBytesProblem(raster); !problem.empty()) return problem;
    if (std::string problem = BlockBytesProblem(GDALGetMaskBand(raster)); !problem.empty()) return problem;
    for (int o = 0; o < GDALGetOverviewCount(raster); ++o) {
      if (std::string problem = BlockBytesProblem(GDALGetOverview(raster, o)); !problem.empty()) return problem;
    }
  }
  return {};
}
