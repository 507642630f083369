#pragma once
// admesh, Debian's STL checker, on STL bytes, its figures read back.
#include <map>
#include <string>

struct AdmeshReport {
  std::string Text;
  std::map<std::string, double> Figures;
};

// admesh -e (exact edge matches only) -d -v (check, and count fixes of,
// facet directions and normal values) on the STL bytes; a failed run is a
// test failure.
AdmeshReport Admesh(const std::string& stl);

// The report gives every figure of an open edge, a degenerate facet or a
// fix, and each is 0: the solid is closed as it stands.
void ExpectClosedAsItStands(const AdmeshReport& report);
