#include "companions/import/units.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// One decade of the series in tenths of its decade's base: 1, 2, 2.5, 5.
constexpr double DecadeSteps[] = {10.0, 20.0, 25.0, 50.0};
constexpr int StepsPerDecade = 4;

// The series is searched from 1 micrometre to 100 kilometres a unit: finer
// or coarser can only come from nonsense spacings, which the import refuses
// when even the coarsest leaves a spacing past 200 units.
constexpr int FinestStep = -24;
constexpr int CoarsestStep = 20;

}  // namespace

bool HeightFits(double metres, double metresPerUnit) {
  const double units = std::round(metres / metresPerUnit);
  return units >= std::numeric_limits<int16_t>::min() && units <= std::numeric_limits<int16_t>::max();
}

double MetresPerUnitStep(int k) {
  // Floor division, so that negative k walk down through lower decades.
  const int decade = k >= 0 ? k / StepsPerDecade : -((-k + StepsPerDecade - 1) / StepsPerDecade);
  const int within = k - decade * StepsPerDecade;
  // Tenths times a power of ten, so 0.025 and 2.5 come out as close as
  // doubles hold them.
  const int exponent = decade - 1;
  return exponent >= 0 ? DecadeSteps[within] * std::pow(10.0, exponent)
                       : DecadeSteps[within] / std::pow(10.0, -exponent);
}

bool SpacingFits(double metres, double metresPerUnit) {
  return std::fabs(static_cast<float>(metres / metresPerUnit)) <= LargestSpacingUnits;
}

bool SpacingTooSmall(double metres, double metresPerUnit) {
  return !(std::fabs(static_cast<float>(metres / metresPerUnit)) >= static_cast<float>(SmallestSpacingUnits));
}

double ChooseMetresPerUnit(double spacingX, double spacingY, double lowestHeight, double highestHeight) {
  for (int k = FinestStep; k < CoarsestStep; ++k) {
    const double unit = MetresPerUnitStep(k);
    if (SpacingFits(spacingX, unit) && SpacingFits(spacingY, unit) && HeightFits(lowestHeight, unit) &&
        HeightFits(highestHeight, unit)) {
      return unit;
    }
  }
  return MetresPerUnitStep(CoarsestStep);
}

ScaledHeights ScaleHeights(const std::vector<double>& metres, double metresPerUnit) {
  ScaledHeights scaled;
  scaled.Units.reserve(metres.size());
  constexpr double Lowest = std::numeric_limits<int16_t>::min();
  constexpr double Highest = std::numeric_limits<int16_t>::max();
  for (double height : metres) {
    double units = std::round(height / metresPerUnit);
    if (units < Lowest || units > Highest) {
      units = units < Lowest ? Lowest : Highest;
      ++scaled.Clamped;
    }
    scaled.Units.push_back(static_cast<int16_t>(units));
  }
  return scaled;
}
