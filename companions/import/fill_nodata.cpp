#include "companions/import/fill_nodata.h"

#include <cpl_error.h>
#include <gdal.h>
#include <gdal_alg.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A single-band MEM dataset of the grid's values; nullptr when GDAL fails.
GDALDatasetH MemoryBand(GDALDataType type, void* values) {
  GDALDriverH memory = GDALGetDriverByName("MEM");
  if (memory == nullptr) return nullptr;
  GDALDatasetH dataset = GDALCreate(memory, "", TerrainPoints, TerrainPoints, 1, type, nullptr);
  if (dataset == nullptr) return nullptr;
  if (GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, TerrainPoints, TerrainPoints, values, TerrainPoints,
                   TerrainPoints, type, 0, 0) != CE_None) {
    GDALClose(dataset);
    return nullptr;
  }
  return dataset;
}

}  // namespace

long ValidPoints(const TerrainGrid& grid) {
  long count = 0;
  for (uint8_t valid : grid.Valid) count += valid;
  return count;
}

void FillFromNearest(TerrainGrid& grid) {
  // Breadth first from every valid point at once: each invalid point is
  // reached from a nearest valid one in chessboard steps.
  std::vector<int> queue;
  queue.reserve(TerrainPointCount);
  for (int i = 0; i < TerrainPointCount; ++i) {
    if (grid.Valid[static_cast<size_t>(i)]) queue.push_back(i);
  }
  for (size_t next = 0; next < queue.size(); ++next) {
    const int at = queue[next];
    const int row = at / TerrainPoints, column = at % TerrainPoints;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        const int r = row + dr, c = column + dc;
        if (r < 0 || r >= TerrainPoints || c < 0 || c >= TerrainPoints) continue;
        const auto to = static_cast<size_t>(PointIndex(r, c));
        if (grid.Valid[to]) continue;
        grid.Heights[to] = grid.Heights[static_cast<size_t>(at)];
        grid.Valid[to] = 1;
        queue.push_back(PointIndex(r, c));
      }
    }
  }
}

Problem FillNoData(TerrainGrid& grid, long& filledPoints) {
  filledPoints = 0;
  const long missing = TerrainPointCount - ValidPoints(grid);
  if (missing == 0) return {};
  // Points GDAL leaves unfilled keep NaN, which marks them for the second
  // stage.
  for (int i = 0; i < TerrainPointCount; ++i) {
    if (!grid.Valid[static_cast<size_t>(i)]) grid.Heights[static_cast<size_t>(i)] = NAN;
  }
  GDALDatasetH heights = MemoryBand(GDT_Float64, grid.Heights.data());
  GDALDatasetH mask = MemoryBand(GDT_Byte, grid.Valid.data());
  bool filled = false;
  if (heights != nullptr && mask != nullptr) {
    CPLErrorReset();
    filled = GDALFillNodata(GDALGetRasterBand(heights, 1), GDALGetRasterBand(mask, 1), MaxFillDistance, 0, 0, nullptr,
                            nullptr, nullptr) == CE_None &&
             GDALRasterIO(GDALGetRasterBand(heights, 1), GF_Read, 0, 0, TerrainPoints, TerrainPoints,
                          grid.Heights.data(), TerrainPoints, TerrainPoints, GDT_Float64, 0, 0) == CE_None;
  }
  const std::string reason = CPLGetLastErrorMsg();
  if (heights != nullptr) GDALClose(heights);
  if (mask != nullptr) GDALClose(mask);
  if (!filled) return Problem{"", "filling NoData failed: " + reason};
  for (int i = 0; i < TerrainPointCount; ++i) {
    const auto at = static_cast<size_t>(i);
    if (!grid.Valid[at] && !std::isnan(grid.Heights[at])) grid.Valid[at] = 1;
  }
  FillFromNearest(grid);
  filledPoints = missing;
  return {};
}
