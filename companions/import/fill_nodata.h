#pragma once
// Points without data take heights from their valid neighbours, never an
// extreme value: a NoData border must not become a cliff.
#include <string>

#include "companions/import/terrain_grid.h"
#include "platform/problem.h"

// GDAL's inverse-distance fill from data within MaxFillDistance points, then
// the nearest valid height for points farther away. Every point is valid
// afterwards. Returns the number of points filled; 0 and nothing changed
// when no point needed it. Needs at least one valid point.
inline constexpr double MaxFillDistance = 100.0;
Problem FillNoData(TerrainGrid& grid, long& filledPoints);

// Only the second stage: each invalid point takes the height of the valid
// point reached first, stepping to the eight neighbours.
void FillFromNearest(TerrainGrid& grid);

long ValidPoints(const TerrainGrid& grid);
