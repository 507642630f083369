#include "companions/import/memory_room.h"

#include <cpl_error.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "companions/front_end/front_end.h"
#include "companions/import/source_check.h"
#include "platform/spare_memory.h"

namespace {

constexpr uint64_t Unbounded = std::numeric_limits<uint64_t>::max();
constexpr int64_t SmallestCache = int64_t{256} << 10;
// GDAL's resampling cuts its source into chunks of about this many pixels,
// and beyond what a read needs it keeps a little of its own.
constexpr double ChunkPixels = 1024.0 * 1024.0;
constexpr uint64_t ReadOverheadBytes = uint64_t{1} << 20;

std::atomic<bool> OutOfMemory{false};

// A "Vm...:" line of /proc/self/status in bytes; 0 when it cannot be read.
uint64_t HeldBytes(const char* field) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  uint64_t kilobytes = 0;
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, field, length) != 0) continue;
    kilobytes = std::strtoull(line + length, nullptr, 10);
    break;
  }
  (void)std::fclose(status);
  return kilobytes * 1024;
}

uint64_t LeftUnder(int resource, const char* field) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return Unbounded;
  const uint64_t held = HeldBytes(field);
  return limit.rlim_cur > held ? limit.rlim_cur - held : 0;
}

// The most the process may ever hold: its limits, the machine's memory.
uint64_t Allowance() {
  uint64_t most = Unbounded;
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      most = std::min<uint64_t>(most, limit.rlim_cur);
  }
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) most = std::min(most, static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize));
  return most;
}

// GDAL's own allocations report CPLE_OutOfMemory; the libraries below it
// (PROJ and its SQLite, libtiff, zlib) come through as other errors in their
// own words.
constexpr const char* ShortageWords[] = {"out of memory", "bad_alloc", "cannot allocate", "failed to allocate",
                                         "insufficient memory"};

// The bytes a report says could not be allocated: GDAL's "cannot allocate
// N bytes", libtiff's "(N elements of M bytes each)".
std::optional<uint64_t> RequestedBytes(const char* message) {
  constexpr const char* Allocate = "cannot allocate ";
  constexpr const char* Elements = " elements of ";
  char* end = nullptr;
  if (const char* at = strcasestr(message, Allocate); at != nullptr) {
    const uint64_t bytes = std::strtoull(at + std::strlen(Allocate), &end, 10);
    if (end != at + std::strlen(Allocate)) return bytes;
  }
  if (const char* at = std::strstr(message, Elements); at != nullptr) {
    const char* open = at;
    while (open > message && open[-1] != '(') --open;
    const uint64_t count = std::strtoull(open, &end, 10);
    if (end != at) return std::nullopt;
    const uint64_t size = std::strtoull(at + std::strlen(Elements), &end, 10);
    if (end != at + std::strlen(Elements)) return count * size;
  }
  return std::nullopt;
}

// A failed allocation is a shortage when what was asked for could fit the
// process at all: a damaged file asks for nothing or for more than the
// machine has, which is the file's fault, and GDAL's words say so. Any other
// report (libgeotiff finds tags "corrupt" when it cannot hold them) is
// taken as a shortage when memory is short as it is made.
constexpr size_t ShortageProbeBytes = size_t{1} << 20;

void CPL_STDCALL RecordGdalError(CPLErr level, CPLErrorNum number, const char* message) {
  if (message == nullptr) message = "";
  bool allocation = number == CPLE_OutOfMemory;
  for (const char* words : ShortageWords) allocation = allocation || strcasestr(message, words) != nullptr;
  // GDAL aborts after a fatal report, which CPLMalloc makes of every failed
  // allocation.
  if (level == CE_Fatal && allocation) EndForWantOfMemory();
  const std::optional<uint64_t> requested = allocation ? RequestedBytes(message) : std::nullopt;
  if (requested ? *requested > 0 && *requested <= Allowance() : !MemoryToSpare(ShortageProbeBytes)) {
    OutOfMemory = true;
  }
}

// The kernel radius GDAL's resampling reads around each chunk, in steps of
// the reduction.
int KernelRadius(GDALRIOResampleAlg method) {
  switch (method) {
    case GRIORA_Bilinear:
    case GRIORA_Gauss: return 1;
    case GRIORA_Cubic:
    case GRIORA_CubicSpline: return 2;
    case GRIORA_Lanczos: return 3;
    default: return 0;
  }
}

uint64_t BlockBytes(GDALRasterBandH band) {
  if (band == nullptr) return 0;
  int width = 0, height = 0;
  GDALGetBlockSize(band, &width, &height);
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
         static_cast<uint64_t>(GDALGetDataTypeSizeBytes(GDALGetRasterDataType(band)));
}

// What the read takes inside GDAL, as ReadRoomProblem reckons it.
uint64_t ReadBytes(const SourceRaster& source, const PixelRegion& region, int columns, int rows,
                   GDALRIOResampleAlg method) {
  // The chunk as GDAL's resampling cuts it: the source pixels under a block
  // of points, the block halved along its longer side until the pixels are
  // few enough, then the kernel's margin around them.
  const double ratioX = region.XSize / columns, ratioY = region.YSize / rows;
  double pointsX = columns, pointsY = rows, chunkX = 0, chunkY = 0;
  for (;;) {
    chunkX = std::min(3.0 + pointsX * ratioX, static_cast<double>(source.Width));
    chunkY = std::min(3.0 + pointsY * ratioY, static_cast<double>(source.Height));
    if ((pointsX <= 1 && pointsY <= 1) || chunkX * chunkY <= ChunkPixels) break;
    if (pointsX > 1 && (chunkX > chunkY || pointsY <= 1)) {
      pointsX = std::floor(pointsX / 2);
    } else {
      pointsY = std::floor(pointsY / 2);
    }
  }
  const int radius = KernelRadius(method);
  chunkX = std::min(chunkX + 2.0 * radius * std::max(1.0, std::round(ratioX)), static_cast<double>(source.Width));
  chunkY = std::min(chunkY + 2.0 * radius * std::max(1.0, std::round(ratioY)), static_cast<double>(source.Height));
  // Eight bytes a pixel for the widest working type, one for its mask; the
  // nearest pixel and pixels read as they are go straight from the blocks.
  const bool resampled = method != GRIORA_NearestNeighbour && (ratioX != 1.0 || ratioY != 1.0);
  const double chunk = resampled ? chunkX * chunkY * 9.0 : 0.0;
  const double points = static_cast<double>(columns) * rows * 8.0;
  const uint64_t blocks = 2 * std::max(BlockBytes(source.Band), BlockBytes(GDALGetMaskBand(source.Band)));
  const int64_t cacheLeft = std::max<int64_t>(0, GDALGetCacheMax64() - GDALGetCacheUsed64());
  return static_cast<uint64_t>(chunk + points) + blocks + static_cast<uint64_t>(cacheLeft) + ReadOverheadBytes;
}

uint64_t MemoryRoom() {
  return std::min({LeftUnder(RLIMIT_AS, "VmSize:"), LeftUnder(RLIMIT_DATA, "VmData:"), Allowance()});
}

int64_t BlockCacheFor(uint64_t room) {
  const uint64_t quarter = room / 4;
  if (quarter >= static_cast<uint64_t>(BlockCacheBytes)) return BlockCacheBytes;
  return std::max(SmallestCache, static_cast<int64_t>(quarter));
}

}  // namespace

void RecordGdalErrors() {
  OutOfMemory = false;
  CPLSetErrorHandler(RecordGdalError);
}

void SizeGdalCache() { GDALSetCacheMax64(BlockCacheFor(MemoryRoom())); }

bool GdalRanOutOfMemory() { return OutOfMemory; }

Problem NoMemory() { return Problem{"", NotEnoughMemory}; }

Problem ReadRoomProblem(const SourceRaster& source, const PixelRegion& region, int columns, int rows,
                        GDALRIOResampleAlg method) {
  // Tried rather than reckoned from what the process holds: memory given back
  // to the allocator stays the process's, yet serves the read.
  const uint64_t bytes = ReadBytes(source, region, columns, rows, method);
  if (bytes > Allowance() || !MemoryToSpare(static_cast<size_t>(bytes))) return NoMemory();
  return {};
}
