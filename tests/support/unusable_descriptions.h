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

// A mosaic whose description, or whose tile R1C1's description, is one of
// the above: File is the file replaced by Text, Errors what program (the
// preview or the export) says on reading the mosaic jb.mosaic.json.
struct UnusableMosaicCase {
  std::string Name, File, Text, Errors;
};
std::vector<UnusableMosaicCase> UnusableMosaicCases(const std::string& program, const std::string& mosaic,
                                                    const std::string& tileDescription);

// The text with its first from replaced by to; "missing: from" when there
// is none, which no reader takes.
std::string ReplacedOnce(std::string text, const std::string& from, const std::string& to);
