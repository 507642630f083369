#pragma once
#include <string>

// A real value in fixed-point form: "-" when the sign bit is set, the exact
// decimal value rounded half away from zero to decimals places, blanks in
// front up to width, never cut. Every real value on the console goes
// through it.
std::string FormatFixed(long double value, int width, int decimals);
void WriteFixed(long double value, int width, int decimals);
