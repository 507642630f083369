#pragma once
// The bundled sample as the readers get it: samples/VALLEY.DEM converted by
// the built tervolk in a fresh directory, and what the scene must hold,
// worked out from the sample's heights and header values alone.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/file_format.h"

struct ConvertedScene {
  std::string Bytes;    // VALLEY.3DS as tervolk left it
  std::string Failure;  // why there is no scene; "" when the run succeeded
};

// Runs "tervolk -iVALLEY" once per test program and keeps the result.
const ConvertedScene& ConvertedSample();

// The 3DS file the built tervolk writes for these DEM bytes, converted as
// VALLEY.DEM in a fresh directory.
ConvertedScene ConvertDem(const std::vector<uint8_t>& dem);

inline constexpr uint16_t FirstTriangleFlags = 0x04B3;
inline constexpr uint16_t SecondTriangleFlags = 0x04B5;

struct SceneVertex {
  float X = 0;
  float Y = 0;
  float Z = 0;
};

// Vertex 129 i + j: every second grid point, 60 m apart at spacing 30.0,
// the height of grid row 2i, column 2j.
SceneVertex ExpectedVertex(int index);

struct SceneFace {
  uint16_t A = 0;
  uint16_t B = 0;
  uint16_t C = 0;
  uint16_t Flags = 0;
};

// Face 256 i + 2j and 256 i + 2j + 1: the two triangles of cell (i, j),
// split along the diagonal from (i, j) to (i + 1, j + 1).
SceneFace ExpectedFace(int index);

// The sample's camera and light as tervolk writes them: the header's
// integers as singles, the focal 2400 / fov of lens 50, and the light at
// azimuth 45 and elevation 30, 100000 from the origin.
inline constexpr float CameraPosition[3] = {3870.0f, -2000.0f, 3000.0f};
inline constexpr float CameraTarget[3] = {3870.0f, 3870.0f, 0.0f};
inline constexpr float CameraBank = 0.0f;
inline constexpr float CameraFocal = 67.6259307861328125f;
inline constexpr float CameraNearRange = 0.0f;
inline constexpr float CameraFarRange = 1000.0f;
inline constexpr float LightPosition[3] = {-61237.2421875f, 61237.2421875f, 50000.0f};
inline constexpr float LightColour = 0.705882370471954345703125f;  // 180 / 255
inline constexpr float LightOuterRange = 100.0f;
inline constexpr float LightInnerRange = 10.0f;
inline constexpr float LightMultiplier = 1.0f;
