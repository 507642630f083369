#pragma once
// The floating-point environment of the run and the tests that must not
// themselves raise a floating-point fault.
#include <initializer_list>

// Rounding to nearest, ties to even, and no exception flag pending. Long
// double keeps its 64-bit significand on this platform. No trap is enabled:
// the procedures test operands and results themselves, so each fault is
// reported at its own place with its run-time error number.
void SetFloatEnvironment();

// On the bits, not by a comparison: comparing a signalling NaN would itself
// be an invalid operation.
bool IsNan(float value);

// Neither an infinity nor a NaN, also judged on the bits.
bool IsFinite(float value);
bool AllFinite(std::initializer_list<float> values);
