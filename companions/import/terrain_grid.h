#pragma once
// The terrain on the DEM's 258 x 258 points: row 0 the southern edge,
// column 0 the western edge, each point one cell of the resampled region.
#include <cstdint>
#include <vector>

#include "dem/dem_format.h"

inline constexpr int TerrainPoints = DemGridSize;                        // along each side
inline constexpr int TerrainPointCount = TerrainPoints * TerrainPoints;  // in the whole grid

struct TerrainGrid {
  std::vector<double> Heights = std::vector<double>(TerrainPointCount, 0.0);
  // 1 where the source had data for the point.
  std::vector<uint8_t> Valid = std::vector<uint8_t>(TerrainPointCount, 1);
};

inline int PointIndex(int row, int column) { return row * TerrainPoints + column; }
