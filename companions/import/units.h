#pragma once
// The scene has no scale of its own: one number of metres per scene unit
// divides both the spacings and the heights, so the terrain keeps its true
// proportions. The DEM holds spacings of at most 200 units and heights as
// signed 16-bit whole units.
#include <cstdint>
#include <vector>

#include "dem/dem_format.h"

// The converter replaces a larger spacing.
inline constexpr double LargestSpacingUnits = SpacingLimit;

// The series ..., 0.01, 0.02, 0.025, 0.05, 0.1, ..., 1, 2, 2.5, 5, 10, ...:
// the k-th value counted from 1 metre (k may be negative).
double MetresPerUnitStep(int k);

// The least spacing the header's 32-bit float holds as a normal number: below
// it the spacing is stored as 0 or nearly, and the converter builds a terrain
// of no size.
inline constexpr double SmallestSpacingUnits = 1.17549435e-38;  // FLT_MIN

// Whether a spacing, as the 32-bit float the header stores, stays within the
// converter's range.
bool SpacingFits(double metres, double metresPerUnit);

// Whether a spacing, as the header stores it, is below SmallestSpacingUnits.
bool SpacingTooSmall(double metres, double metresPerUnit);

// Whether a height in metres rounds into the 16-bit range of units.
bool HeightFits(double metres, double metresPerUnit);

// The finest value of the series at which both spacings (metres per grid
// step) fit and every height (metres, exaggeration applied) rounds into the
// 16-bit range.
double ChooseMetresPerUnit(double spacingX, double spacingY, double lowestHeight, double highestHeight);

// Heights in metres to whole units, rounded to the nearest; those beyond the
// 16-bit range are clamped and counted.
struct ScaledHeights {
  std::vector<int16_t> Units;
  long Clamped = 0;
};
ScaledHeights ScaleHeights(const std::vector<double>& metres, double metresPerUnit);
