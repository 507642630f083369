#pragma once
// The few vector sums the companion tools share, on the scene's doubles.
#include <cmath>

#include "companions/scene_read/scene.h"

inline double Dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline Vector3 Minus(const Vector3& a, const Vector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

inline Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline double Length(const Vector3& v) { return std::sqrt(Dot(v, v)); }

// Whether v points somewhere: its length is above 0 and finite, so Unit(v)
// is a direction.
inline bool HasDirection(const Vector3& v) {
  const double length = Length(v);
  return length > 0 && std::isfinite(length);
}

// v scaled to length 1; v must have a direction (HasDirection).
inline Vector3 Unit(const Vector3& v) {
  const double length = Length(v);
  return {v[0] / length, v[1] / length, v[2] / length};
}

inline bool Finite(const Vector3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
