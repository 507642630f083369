#pragma once
// DEM files for tests beyond what the writer makes: single tokens, row
// records with any packed length, raw byte and float writes into a block, and rows
// placed anywhere, the header included. Sound files come from the writer,
// included here for the tests that use both.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "dem/dem_writer.h"

using DemBytes = std::vector<uint8_t>;

// count copies of a byte; the parts one after another.
DemBytes Repeat(uint8_t value, size_t count);
DemBytes Join(std::initializer_list<DemBytes> parts);

// Raw big-endian writes into a byte block, for fields and odd cases; the
// block grows with zero bytes when the write passes its end.
void PutBytes(DemBytes& block, size_t offset, const DemBytes& bytes);
void PutSingle(DemBytes& block, size_t offset, float value);

// Single tokens, for hand-made rows. A literal carries 2 to 128 bytes, a run
// gives 1 to 129 copies.
DemBytes LiteralToken(const DemBytes& bytes);
DemBytes RunToken(uint8_t value, int copies);

// The row record: the big-endian packed length of the tokens, then the
// tokens. RawRowRecord takes any packed length, for damaged rows.
DemBytes RowRecord(const DemBytes& tokens);
DemBytes RawRowRecord(uint16_t packedLength, const DemBytes& tokens);

// The writer's row records of any number of rows, one after the other.
DemBytes EncodeRows(const HeightRows& rows);

// Every height of the grid the same.
HeightRows UniformGrid(int16_t height);

// The writer's header, zero bytes up to the data offset (2048 for 0), then
// the row records given as bytes. A data offset inside the header puts the
// rows over the header's bytes from that offset on, as a reader finds them.
DemBytes BuildDemFileWithRows(const DemFields& fields, const DemBytes& rowRecords);

// Appends more to block.
void Append(DemBytes& block, const DemBytes& more);
