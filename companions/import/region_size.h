#pragma once
// The smallest region that makes a scene. The header holds the camera and
// its target in whole scene units, so a region whose scene spans a unit or
// so puts the camera on its target, and the converter's scene then looks
// nowhere. The camera's distance grows with the region it frames: a region
// grown about its centre until that distance reaches a whole unit along
// some axis keeps the camera off its target, whatever the rounding.
#include <array>
#include <optional>
#include <string>

#include "companions/import/framing.h"
#include "companions/import/source_raster.h"
#include "platform/problem.h"

// The factor by which a region must grow about its centre for its camera to
// stand a whole unit off its target along some axis; extentX and extentY
// are the scene units the camera frames (256 grid steps of a scene, of
// every tile of a mosaic). Flat ground is the least the camera must frame,
// so the factor holds for any heights.
double CameraGrowth(double extentX, double extentY, const CameraRequest& camera);

// The ground under one pixel of the source at the region's centre, in
// metres: from pixelSize (--spacing) when given, else from the
// georeference. Empty when it cannot be measured.
std::optional<std::array<double, 2>> PixelMetres(const SourceRaster& source, const PixelRegion& region,
                                                 const std::optional<std::array<double, 2>>& pixelSize);

// "the smallest region the source allows there is ... pixels (... m x ...
// m)": this one grown by growth about its centre, rounded up.
std::string SmallestRegion(const PixelRegion& region, const std::array<double, 2>& pixelMetres, double growth);

// The refusal of a region (what: "the region", "the mosaic's region") too
// small for a scene at unit metres a scene unit, naming the smallest region
// the source allows there: this one grown by growth about its centre.
Problem RegionTooSmall(const std::string& source, const std::string& what, const PixelRegion& region,
                       const std::array<double, 2>& pixelMetres, double unit, double growth);
