#pragma once
// Bytes as text for failure messages and comparisons.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Two hex digits a byte, a blank between bytes: "01 2C".
std::string Hex(const uint8_t* bytes, size_t count);
std::string Hex(const std::vector<uint8_t>& bytes);
// The bytes from offset on, at most count of them, as far as there are.
std::string Hex(const std::string& bytes, size_t offset, size_t count);

// The bytes unchanged, as a string: file contents as the run set-up and the
// run's result hold them.
std::string AsText(const std::vector<uint8_t>& bytes);

// Printable ASCII kept, every other byte as "\xNN": names and screens with
// control or high bytes in a failure message.
std::string Printable(const std::string& bytes);
