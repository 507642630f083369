#pragma once
// The converter's own name rules, used by its run control only: the names of
// the command line, upper case and cut at 79 characters, found on a file
// system that keeps case. Other programs name files exactly (plain_file.h).
#include <string>
#include <string_view>

// Only this many characters of a name reach the file system.
inline constexpr size_t FileSystemNameLimit = 79;

// The path that a program name stands for on this file system: its first 79
// characters, "/" and "\" both separating components, and each component
// matched against its directory's entries ignoring ASCII case (an exact
// match first, else the first case-insensitive match in byte order). A
// component that matches nothing stays as written.
std::string FileSystemName(std::string_view name);
