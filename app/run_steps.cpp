/*
 * Pairs each stage's work with its console output and stops at the first failed outcome.
 * ReadDemHeader leaves the input open for ReadHeightGrid, which closes it; the vertex rows then
 * draw on the decoded grid.
 */
#include "app/run_steps.h"

#include "app/command_line.h"
#include "app/report.h"
#include "dem/dem_header.h"
#include "dem/height_grid.h"
#include "platform/file.h"
#include "platform/names.h"
#include "scene/mesh.h"

DirectoryReads RunDirectoryReads;
FileIdentity RunInputFile;

StageOutcome ReadDemHeader() {
  // The input's lookup is the first of a run; what an earlier one read may
  // have changed since.
  RunDirectoryReads = DirectoryReads{};
  // Cleared before the open, so a failed open leaves no earlier input's identity behind.
  RunInputFile = FileIdentity{};
  if (StageOutcome outcome = OpenDemFile(FileSystemName(InputName, RunDirectoryReads)); Failed(outcome)) return outcome;
  RunInputFile = OpenInputIdentity();
  return ReadOpenedDemHeader();
}

StageOutcome ReadOpenedDemHeader() {
  WriteLabelledLine(ReadingLabel, InputName);
  if (StageOutcome outcome = ReadHeaderBlock(); Failed(outcome)) return outcome;
  WriteLabelledLine(NameLabel, DemName);
  WriteLabelledLine(CommentLabel, DemComment);
  return SettleSpacings();
}

StageOutcome ReadHeightGrid() {
  for (uint16_t row = 0; row < GridRows; ++row) {
    if (StageOutcome outcome = DecodeRow(row); Failed(outcome)) return outcome;
    ProgressCounter(LineLabel, static_cast<unsigned>(row) + 1);
  }
  // Reached only when every row decoded; a failed row returns with the input still open.
  return IoOutcome(CloseFile(), PlaceInputClose);
}

StageOutcome WriteVertexRows() {
  VertexPass pass = StartVertexRows(DemHeader);
  // WriteVertexRow must advance pass.Row, as nothing here does; the counter therefore shows 129
  // after the first row and 16641 after the last.
  while (pass.Row < MeshSize) {
    if (StageOutcome outcome = WriteVertexRow(pass); Failed(outcome)) return outcome;
    ProgressCounter(VerticesLabel, static_cast<unsigned>(MeshSize * pass.Row));
  }
  return StageOk;
}

StageOutcome WriteFaceRows() {
  for (int row = 0; row < CellRows; ++row) {
    if (StageOutcome outcome = WriteFaceRow(row); Failed(outcome)) return outcome;
    // Two faces per cell, with CellRows also the cells in a row: 256 after row 0, 32768 after row
    // 127.
    ProgressCounter(FacesLabel, static_cast<unsigned>(2 * CellRows * (row + 1)));
  }
  return StageOk;
}
