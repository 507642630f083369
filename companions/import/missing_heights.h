#pragma once
// What the import does with points the source has no height for: a gap that
// reaches the edge of the region lies outside the data and becomes a flat
// apron, never invented land; a hole inside the data is filled from its rim.
#include <cstdint>
#include <vector>

#include "companions/import/terrain_grid.h"
#include "companions/terrain_description/description.h"

// NoData points joined to the region's edge through NoData points (four
// neighbours, so a valid outline closed only at a corner still keeps the
// outside out) are Outside, the other NoData points are Holes.
std::vector<PointKind> ClassifyPoints(const TerrainGrid& grid);

// Fills every Hole point with the harmonic (Laplace) interpolation of its
// hole's rim, so each filled height lies between the rim's lowest and
// highest and a hole in a plane is filled on that plane. Marks the points
// valid. Returns the number filled.
long FillHoles(TerrainGrid& grid, const std::vector<PointKind>& kinds);

// Sets every Outside point to the lowest height of a Data point and marks it
// valid. Returns that height. Needs at least one Data point.
double LayApron(TerrainGrid& grid, const std::vector<PointKind>& kinds);

long CountKind(const std::vector<PointKind>& kinds, PointKind kind);
