// The camera and the light. Every formula runs in long double (a 64-bit
// significand on x86-64); a value becomes a single only where a record or a
// working value stores one, so each float cast below is one of those roundings.
// A zero divisor is caught before its division and a result that is not
// finite counts as an overflow, so the outcome never rests on a trap. Only
// the quotients and products can be checked meaningfully: every 32-bit
// integer converts to a finite single.
#include "scene/camera.h"

#include <cmath>

#include "dem/dem_header.h"
#include "platform/float_environment.h"
#include "platform/little_endian.h"

CameraRecord Camera;
LightPosition Light;

namespace {

using Extended = long double;

constexpr Extended LensTangentNumerator = 16.0L;
constexpr Extended FocalNumerator = 2400.0L;
constexpr Extended LightDistance = 100000.0L;

// A camera or light field: the header's signed integer rounded to a single.
float FieldAsSingle(const uint8_t* header, size_t offset) { return static_cast<float>(SwapLong(header + offset)); }

}  // namespace

StageOutcome FieldOfView(int32_t lens, float& degrees) {
  if (lens == 0) return RunTimeFailure(DivisionByZeroError, PlaceCameraArithmetic);
  const Extended halfAngle = atanl(LensTangentNumerator / static_cast<Extended>(lens));
  // Both products on the extended value; only the last one is rounded.
  degrees = static_cast<float>(halfAngle * 2.0L * static_cast<Extended>(DegreesPerRadian));
  return StageOk;
}

StageOutcome ComputeCamera(const uint8_t* header, CameraRecord& record) {
  const int32_t lens = SwapLong(header + DemLensOffset);
  float fieldOfView = 0.0f;
  if (StageOutcome outcome = FieldOfView(lens, fieldOfView); Failed(outcome)) return outcome;
  // The field of view of a non-zero lens is never 0, so the focal is finite.
  const float focal = static_cast<float>(FocalNumerator / static_cast<Extended>(fieldOfView));
  if (!IsFinite(focal)) return RunTimeFailure(OverflowError, PlaceCameraArithmetic);

  CameraRecord filled;
  filled.PositionX = FieldAsSingle(header, DemCameraPositionOffset);
  filled.PositionY = FieldAsSingle(header, DemCameraPositionOffset + 4);
  filled.PositionZ = FieldAsSingle(header, DemCameraPositionOffset + 8);
  filled.TargetX = FieldAsSingle(header, DemCameraTargetOffset);
  filled.TargetY = FieldAsSingle(header, DemCameraTargetOffset + 4);
  filled.TargetZ = FieldAsSingle(header, DemCameraTargetOffset + 8);
  filled.Bank = FieldAsSingle(header, DemCameraBankOffset);
  filled.Focal = focal;
  record = filled;
  return StageOk;
}

StageOutcome ComputeLight(const uint8_t* header, LightPosition& position) {
  const float elevation = FieldAsSingle(header, DemLightElevationOffset);
  const float azimuth = FieldAsSingle(header, DemLightAzimuthOffset);
  const Extended degreesPerRadian = DegreesPerRadian;
  const Extended elevationRadians = static_cast<Extended>(elevation) / degreesPerRadian;
  const Extended azimuthRadians = static_cast<Extended>(azimuth) / degreesPerRadian;

  // The radius is a single before x and y use it, and it is negated exactly.
  const float radius = static_cast<float>(cosl(elevationRadians) * LightDistance);
  LightPosition filled;
  filled.X = static_cast<float>(-static_cast<Extended>(radius) * sinl(azimuthRadians));
  filled.Y = static_cast<float>(cosl(azimuthRadians) * static_cast<Extended>(radius));
  filled.Z = static_cast<float>(sinl(elevationRadians) * LightDistance);
  if (!AllFinite({radius, filled.X, filled.Y, filled.Z})) return RunTimeFailure(OverflowError, PlaceLightArithmetic);
  position = filled;
  return StageOk;
}

void PutCameraRecord(uint8_t* out, const CameraRecord& record) {
  const float fields[] = {record.PositionX, record.PositionY, record.PositionZ, record.TargetX,
                          record.TargetY,   record.TargetZ,   record.Bank,      record.Focal};
  for (float field : fields) {
    PutF32(out, field);
    out += 4;
  }
}

void PutLightPosition(uint8_t* out, const LightPosition& position) {
  PutF32(out, position.X);
  PutF32(out + 4, position.Y);
  PutF32(out + 8, position.Z);
}
