#include "tools/valley_terrain.h"

#include <cstdint>
#include <vector>

#include "dem/height_grid.h"

namespace {

// Fixed point with 16 fraction bits: One stands for 1.0. Products are formed
// in 64 bits; a right shift of a negative value rounds towards minus
// infinity, the same on every C++20 compiler.
using Fixed = int64_t;
constexpr Fixed One = 65536;

// Rows and columns share one lattice size.
static_assert(GridRows == GridColumns);
constexpr int GridSide = GridRows;

constexpr uint32_t ValleySeed = 0x56414C4Cu;  // "VALL"
constexpr int LowestHeight = 200;
constexpr int HighestHeight = 2600;

Fixed Metres(int metres) { return metres * One; }

Fixed Multiply(Fixed a, Fixed b) { return (a * b) >> 16; }

// A fraction numerator / denominator in fixed point, for non-negative parts.
Fixed Ratio(int64_t numerator, int64_t denominator) { return numerator * One / denominator; }

// 3t^2 - 2t^3 for t in [0, One]: smooth at both ends, so lattice cells join
// without creases.
Fixed Fade(Fixed t) { return (t * t * (3 * One - 2 * t)) >> 32; }

Fixed SmoothStep(Fixed from, Fixed to, Fixed x) {
  if (x <= from) return 0;
  if (x >= to) return One;
  return Fade((x - from) * One / (to - from));
}

Fixed Mix(Fixed a, Fixed b, Fixed s) { return a + Multiply(b - a, s); }

Fixed Magnitude(Fixed value) { return value < 0 ? -value : value; }

// xorshift32: a tiny generator whose sequence is fixed by its seed alone.
struct Generator {
  uint32_t State = ValleySeed;
};

uint32_t NextWord(Generator& generator) {
  uint32_t x = generator.State;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  generator.State = x;
  return x;
}

// A lattice value from -1.0 up to just below 1.0.
Fixed NextLatticeValue(Generator& generator) { return static_cast<Fixed>(NextWord(generator) >> 15) - One; }

// Value noise: random values at the corners of square cells of Period grid
// points, blended smoothly in between. One-dimensional noise is a lattice
// with a single column.
struct Lattice {
  int Period = 1;
  int Columns = 1;
  std::vector<Fixed> Values;
};

Lattice MakeLattice(Generator& generator, int period, bool twoDimensional) {
  Lattice lattice;
  lattice.Period = period;
  const int cells = (GridSide - 1) / period + 2;
  lattice.Columns = twoDimensional ? cells : 1;
  lattice.Values.resize(static_cast<size_t>(cells * lattice.Columns));
  for (Fixed& value : lattice.Values) value = NextLatticeValue(generator);
  return lattice;
}

Fixed LatticeValue(const Lattice& lattice, int cellRow, int cellColumn) {
  return lattice.Values[static_cast<size_t>(cellRow * lattice.Columns + cellColumn)];
}

Fixed Noise(const Lattice& lattice, int row, int column) {
  const int cellRow = row / lattice.Period;
  const Fixed across = Fade(Ratio(row % lattice.Period, lattice.Period));
  if (lattice.Columns == 1) {
    return Mix(LatticeValue(lattice, cellRow, 0), LatticeValue(lattice, cellRow + 1, 0), across);
  }
  const int cellColumn = column / lattice.Period;
  const Fixed along = Fade(Ratio(column % lattice.Period, lattice.Period));
  const Fixed near =
      Mix(LatticeValue(lattice, cellRow, cellColumn), LatticeValue(lattice, cellRow, cellColumn + 1), along);
  const Fixed far =
      Mix(LatticeValue(lattice, cellRow + 1, cellColumn), LatticeValue(lattice, cellRow + 1, cellColumn + 1), along);
  return Mix(near, far, across);
}

struct Octave {
  int Period;
  int Amplitude;  // metres
};

// Each octave half the size and half the height of the one before.
constexpr Octave Roughness[] = {{64, 360}, {32, 180}, {16, 90}, {8, 45}, {4, 22}};

struct Terrain {
  Lattice Meander;
  Lattice Wiggle;
  Lattice WestCrest;
  Lattice EastCrest;
  std::vector<Lattice> Octaves;
};

// The lattices are drawn from the generator in this fixed order.
Terrain MakeTerrain() {
  Generator generator;
  Terrain terrain;
  terrain.Meander = MakeLattice(generator, 80, false);
  terrain.Wiggle = MakeLattice(generator, 28, false);
  terrain.WestCrest = MakeLattice(generator, 60, false);
  terrain.EastCrest = MakeLattice(generator, 52, false);
  for (const Octave& octave : Roughness) terrain.Octaves.push_back(MakeLattice(generator, octave.Period, true));
  return terrain;
}

Fixed HeightAt(const Terrain& terrain, int row, int column) {
  // The river's line: the middle of the grid, meandering along Y.
  const Fixed middle = Ratio(GridColumns - 1, 2);
  const Fixed river = middle + 14 * Noise(terrain.Meander, row, 0) + 5 * Noise(terrain.Wiggle, row, 0);
  const Fixed distance = Magnitude(column * One - river);  // in grid columns
  const Fixed across = distance / 128;                     // 1.0 about at the grid's edge

  // The valley floor climbs away from the open end at row 0.
  const Fixed floor = Metres(300) + Ratio(220 * row, GridRows - 1);

  // A ridge on each side, its crest some 2 km from the river, its height
  // varying along the valley; beyond the crest the land falls away again.
  const bool west = column * One < river;
  const Fixed crest = west ? Metres(1600) + 250 * Noise(terrain.WestCrest, row, 0)
                           : Metres(1650) + 300 * Noise(terrain.EastCrest, row, 0);
  const Fixed crestAt = Ratio(6, 10);
  const Fixed wall = Multiply(crest, SmoothStep(Ratio(6, 100), crestAt, across));
  const Fixed outer = -Multiply(Multiply(crest, Ratio(45, 100)), SmoothStep(crestAt, Ratio(115, 100), across));

  // The river's own channel, a few metres deep and about five columns wide.
  const Fixed bank = Ratio(25, 10);
  Fixed channel = 0;
  if (distance < bank) {
    const Fixed inside = distance * One / bank;
    channel = -Multiply(Metres(14), One - Multiply(inside, inside));
  }

  // Rough ground, gentler on the valley floor than on the slopes.
  Fixed roughness = 0;
  for (size_t i = 0; i < terrain.Octaves.size(); ++i) {
    roughness += Roughness[i].Amplitude * Noise(terrain.Octaves[i], row, column);
  }
  const Fixed mask = Ratio(12, 100) + Multiply(Ratio(88, 100), SmoothStep(Ratio(3, 100), Ratio(35, 100), across));

  return floor + wall + outer + channel + Multiply(mask, roughness);
}

int16_t RoundedHeight(Fixed height) {
  Fixed metres = (height + One / 2) >> 16;
  if (metres < LowestHeight) metres = LowestHeight;
  if (metres > HighestHeight) metres = HighestHeight;
  return static_cast<int16_t>(metres);
}

}  // namespace

// The writer's defaults are the sample's header.
DemFields ValleyFields() { return DemFields{}; }

HeightRows ValleyHeights() {
  const Terrain terrain = MakeTerrain();
  HeightRows rows(static_cast<size_t>(GridRows), HeightRow(static_cast<size_t>(GridColumns)));
  for (int row = 0; row < GridRows; ++row) {
    for (int column = 0; column < GridColumns; ++column) {
      rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = RoundedHeight(HeightAt(terrain, row, column));
    }
  }
  return rows;
}

std::vector<uint8_t> ValleyDemFile() { return BuildDemFile(ValleyFields(), ValleyHeights()).Bytes; }
