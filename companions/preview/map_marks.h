#pragma once
// The marks of the map, drawn over the scene seen from above: where the
// camera stands, where it looks, the two edges of its field of view, and
// where the light comes from.
#include <cstdint>
#include <vector>

#include "companions/preview/raster.h"
#include "companions/scene_read/conventions.h"
#include "companions/scene_read/scene.h"

inline constexpr uint8_t CameraMarkColour[3] = {220, 30, 40};
inline constexpr uint8_t TargetMarkColour[3] = {255, 220, 40};
inline constexpr uint8_t ViewEdgeColour[3] = {230, 40, 200};
inline constexpr uint8_t LightMarkColour[3] = {255, 140, 0};

void DrawMapMarks(const View& map, const SceneCamera& camera, const CameraFrame& frame, double fieldOfViewDegrees,
                  const std::vector<SceneLight>& lights, Picture& picture);
