#pragma once
// The target camera "Camera01" and the light "Light01", placed from the DEM
// header with single roundings exactly where the records store singles.
#include <cstdint>

#include "platform/outcome.h"

struct CameraRecord {
  float PositionX, PositionY, PositionZ;
  float TargetX, TargetY, TargetZ;
  float Bank;
  float Focal;
};

struct LightPosition {
  float X, Y, Z;
};

// Degrees per radian as the system uses it: the single 0x42652EE1.
inline constexpr float DegreesPerRadian = 57.295780181884765625f;

// The records of this run, filled just before they are printed and written.
extern CameraRecord Camera;
extern LightPosition Light;

// Fill the record from the header's fields, or hand back the arithmetic fault
// (DivisionByZeroError for a lens of 0, OverflowError for a value that is not
// finite) at PlaceCameraArithmetic or PlaceLightArithmetic, leaving the record
// as it was.
StageOutcome ComputeCamera(const uint8_t* header, CameraRecord& record);
StageOutcome ComputeLight(const uint8_t* header, LightPosition& position);

// The camera's field of view in degrees for a lens, the value whose quotient
// 2400 / degrees becomes the focal. A lens of 0 is DivisionByZeroError with
// degrees untouched.
StageOutcome FieldOfView(int32_t lens, float& degrees);

// The little-endian bytes of the records as the file holds them.
void PutCameraRecord(uint8_t* out, const CameraRecord& record);      // 32 bytes
void PutLightPosition(uint8_t* out, const LightPosition& position);  // 12 bytes
