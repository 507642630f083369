#pragma once
// The converted sample described as a country's terrain: its scene read
// back, and a terrain description of it written with the terrain
// description's own API, an outline of the test's making.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "companions/scene_read/scene.h"

// An oval country with a lake outside the data and an island off its
// coast, by the terrain mesh's vertex row and column (129 x 129).
bool InsideTheOutline(int r, int c);

struct Sample {
  Scene Read;
  std::vector<int16_t> Heights;  // the terrain mesh's, vertex order
  std::array<float, 2> Spacing{};
};

// The converted sample as the reading module gives it, once per program.
const Sample& SampleScene();

// The description's JSON: the outline's points data (with a filled hole in
// the country), the others outside; of another scene (one height off in
// its fingerprint) unless ofThisScene; with no data point at all unless
// anyData.
std::string DescriptionText(double metresPerUnit, double exaggeration, bool ofThisScene = true, bool anyData = true);
