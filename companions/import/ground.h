#pragma once
// Ground lengths of a degree on the ellipsoid, for rasters in geographic
// coordinates. A region of a few degrees at most is measured at its centre's
// latitude.

// Metres along a parallel for one degree of longitude at a latitude.
double ParallelDegreeMetres(double latitudeDegrees);

// Metres along a meridian for one degree of latitude at a latitude: from
// 110574 m at the equator to 111694 m at the poles.
double MeridianDegreeMetres(double latitudeDegrees);

// The ground distance between two nearby points given in degrees.
double GroundDistanceMetres(double longitude0, double latitude0, double longitude1, double latitude1);
