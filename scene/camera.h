#pragma once
// The target camera "Camera01" and the light "Light01", placed from the DEM
// header with single roundings exactly where the records store singles.
#include <cstdint>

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

// Fill the record from the header's fields. Return 0, or the run-time error
// number of an arithmetic fault (200 for a lens of 0), which leaves the record
// as it was.
int ComputeCamera(const uint8_t* header, CameraRecord& record);
int ComputeLight(const uint8_t* header, LightPosition& position);

// The camera's field of view in degrees for a lens, the value whose quotient
// 2400 / degrees becomes the focal. Return 0, or 200 for a lens of 0 with
// degrees untouched.
int FieldOfView(int32_t lens, float& degrees);

// The little-endian bytes of the records as the file holds them.
void PutCameraRecord(uint8_t* out, const CameraRecord& record);  // 32 bytes
void PutLightPosition(uint8_t* out, const LightPosition& position);  // 12 bytes
