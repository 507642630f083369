#pragma once
// The bundled sample terrain VALLEY: a river valley running along Y between
// two ridges, roughened by summed octaves of smooth value noise. Integer and
// fixed-point arithmetic only, with a fixed seed, so every machine and every
// compiler makes the same heights and so the same file bytes.
#include <cstdint>
#include <vector>

#include "dem/dem_writer.h"

// The header of the sample: name VALLEY, comment SAMPLE-GRID, spacing 30.0,
// the camera looking up the valley from its open end, the light from the
// north-west at 30 degrees.
DemFields ValleyFields();

// 258 rows of 258 heights in metres, from 200 to 2600; row 0 first.
HeightRows ValleyHeights();

// The whole DEM file: ValleyFields and ValleyHeights packed by the writer.
std::vector<uint8_t> ValleyDemFile();
