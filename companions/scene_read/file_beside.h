#pragma once
// Files found beside another as the converter names them: its scenes are
// upper case, the DEMs and descriptions as the user typed them, so a name is
// looked up ignoring the case of ASCII letters.
#include <string>

bool SameIgnoringCase(const std::string& a, const std::string& b);

// The folder's entry that is name, or else the first in byte order that is
// name ignoring the case of ASCII letters; empty when there is none.
std::string FileBesideIgnoringCase(const std::string& folder, const std::string& name);
