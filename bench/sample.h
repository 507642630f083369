#pragma once
// The bundled sample, read once into memory, and the program state the
// benchmarks need around the procedures they time.
#include <cstdint>
#include <string>
#include <vector>

// The bytes of samples/VALLEY.DEM; empty when the file cannot be read.
const std::vector<uint8_t>& SampleBytes();

// A copy of the sample in a temporary file with a short name (the
// converter's names hold at most 255 characters), removed at exit; empty when
// it cannot be made.
const std::string& SampleFilePath();

// Console on /dev/null, the height banks allocated, the names of the sample.
// Returns false when the banks cannot be had.
bool PrepareRun();

// Header and rows of the sample decoded from memory into the grid. Returns
// false, with the reason in why, when the sample is missing or damaged.
bool DecodeSample(const char*& why);
