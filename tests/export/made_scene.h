#pragma once
// 3DS scenes made by the built tervolk from the sample's terrain with other
// header fields: cameras placed elsewhere, banked, with other lenses.
#include <string>

#include "tests/support/dem_builder.h"

// The VALLEY.3DS that "tervolk -iVALLEY" writes for a VALLEY.DEM of the
// sample's heights and these fields; "" with failure set when it fails.
std::string SceneFromDem(const DemFields& fields, std::string& failure);
