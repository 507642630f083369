#pragma once
// Terrain descriptions that are none, made from a good one's text, each with
// the phrase the preview and the export give for it: a field of the wrong
// type, a number out of its range, nesting too deep, a file too large.
#include <string>
#include <vector>

struct UnusableDescription {
  std::string Name, Text, Problem;
};
std::vector<UnusableDescription> UnusableDescriptions(const std::string& good);

// The same for a mosaic's description, from the import's.
std::vector<UnusableDescription> UnusableMosaics(const std::string& good);

// The text with its first from replaced by to; "missing: from" when there
// is none, which no reader takes.
std::string ReplacedOnce(std::string text, const std::string& from, const std::string& to);
