#pragma once
// The real terrains the simplification is checked on: the bundled sample
// converted by the built tervolk, and Jacksboro (Debian's matplotlib sample
// DEM) through contrib/npz-to-raster, the built tervolk-import and tervolk, in
// metres (one scene unit is one metre there). Each is made once per test
// program.
#include <string>

#include "companions/scene_read/scene.h"

struct TerrainScene {
  std::string Bytes;    // the 3DS file
  Scene Read;           // as the reading module gives it
  std::string Failure;  // why there is none; "" when there is
};

const TerrainScene& SampleTerrain();
const TerrainScene& JacksboroTerrain();
