#include "companions/import/ground.h"

#include <cmath>
#include <numbers>

namespace {

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

double ParallelDegreeMetres(double latitudeDegrees) { return 111320.0 * std::cos(Radians(latitudeDegrees)); }

double MeridianDegreeMetres(double latitudeDegrees) {
  // The WGS 84 meridian arc per degree, to a few centimetres.
  const double phi = Radians(latitudeDegrees);
  return 111132.954 - 559.822 * std::cos(2.0 * phi) + 1.175 * std::cos(4.0 * phi);
}

double GroundDistanceMetres(double longitude0, double latitude0, double longitude1, double latitude1) {
  const double middle = (latitude0 + latitude1) / 2.0;
  const double east = (longitude1 - longitude0) * ParallelDegreeMetres(middle);
  const double north = (latitude1 - latitude0) * MeridianDegreeMetres(middle);
  return std::hypot(east, north);
}
