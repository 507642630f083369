/*
 * Runs admesh on STL bytes, turns its output into a map of named figures and checks those that
 * must be 0 for a closed solid, with the whole output attached to each failure message.
 */
#include "tests/companions/export/admesh_report.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/support/run_binary.h"

AdmeshReport Admesh(const std::string& stl) {
  RunSetup setup;
  setup.Arguments = {"-e", "-d", "-v", "model.stl"};
  setup.Files["model.stl"] = RunFile{stl};
  const RunResult result = RunBinary(ADMESH_COMMAND, setup);
  AdmeshReport report;
  report.Text = result.Output + result.Errors;
  EXPECT_EQ(result.ExitStatus, 0) << report.Text;
  // "Name : original final", "Name : value" and "Min X = value"; the first
  // figure is kept.
  const std::regex figure(R"(([A-Z][A-Za-z0-9 ]*[a-zA-Z])\s+[:=]\s+(-?[0-9.]+))");
  for (std::sregex_iterator it(report.Text.begin(), report.Text.end(), figure), end; it != end; ++it) {
    // emplace ignores a name already present, so the first line to give a figure wins; a line with
    // two columns, such as "Degenerate facets : 3 0", gives 3, the count before fixes.
    report.Figures.emplace((*it)[1].str(), std::stod((*it)[2].str()));
  }
  return report;
}

void ExpectClosedAsItStands(const AdmeshReport& report) {
  const std::map<std::string, double>& f = report.Figures;
  for (const char* name :
       {"Facets with 1 disconnected edge", "Facets with 2 disconnected edges", "Facets with 3 disconnected edges",
        "Total disconnected facets", "Degenerate facets", "Edges fixed", "Facets removed", "Facets added",
        "Facets reversed", "Backwards edges", "Normals fixed"}) {
    // Asserted first because at() throws on a missing name.
    ASSERT_EQ(f.count(name), 1u) << name << " missing in\n" << report.Text;
    EXPECT_EQ(f.at(name), 0) << name << " in\n" << report.Text;
  }
}
