#pragma once
// The import tests' own reading of a DEM file, written from the format and
// sharing no code with the writer it checks: the header's fields by offset,
// big-endian, and the rows unpacked from their tokens and differences.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ReadDem {
  std::string Name, Comment;
  int32_t Columns = 0, Rows = 0;
  uint32_t DataOffset = 0;
  float SpacingX = 0, SpacingY = 0;
  std::array<int32_t, 3> CameraPosition{}, CameraTarget{};
  int32_t Bank = 0, Lens = 0, LightAzimuth = 0, LightElevation = 0;
  // 258 x 258, row 0 first.
  std::vector<std::vector<int16_t>> Heights;
  // Why the file could not be read; "" when it was.
  std::string Failure;
};

ReadDem ReadDemBytes(const std::string& bytes);
