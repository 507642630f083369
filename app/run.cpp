// The run sequence: one straight pass from the banner to exit status 0. Each
// step calls the procedure of the folder that owns it; any failure ends the
// program inside Settle, ReportError or FailRun.
#include "app/run.h"

#include "app/command_line.h"
#include "app/errors.h"
#include "app/report.h"
#include "app/run_steps.h"
#include "dem/dem_header.h"
#include "dem/height_grid.h"
#include "platform/break_key.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/names.h"
#include "platform/process.h"
#include "scene/camera.h"
#include "scene/layout.h"

namespace {

// One block of the scene file, fixed or filled, through the I/O check.
void WriteSceneBlock(const uint8_t* block, size_t size, FailPlace place) { CheckIo(WriteBlock(block, size), place); }

}  // namespace

void RunConversion(int argc, const char* const* argv) {
  // Start-up: the break key first, then the standard descriptors, the
  // arguments, the floating-point environment and the console.
  ArmBreakKey();
  ProcessStart(argc, argv);
  ConsoleStart(1, ConsoleRenderingFor(1));

  WriteBanner();

  // The three banks, before the command line is looked at.
  if (!AllocateHeightBanks()) FailRun(OutOfMemoryError, PlaceBankAllocation);

  Settle(ParseCommandLine());

  // Open the DEM file, read and check its header, show the name and
  // comment, settle the spacings.
  Settle(ReadDemHeader());

  // The 258 rows, then the input file is closed.
  Settle(ReadHeightGrid());
  ConsoleEndLine();
  ConsoleEndLine();

  // The output file, created by the converter's name rules; never the input.
  WriteLabelledLine(WritingLabel, OutputName);
  CheckIo(CreateOutputFile(FileSystemName(OutputName, RunDirectoryReads), RunInputFile), PlaceOutputCreate);

  ReportSizeLines(SwapLong(DemHeader + DemColumnCountOffset), SwapSingle(DemHeader + DemSpacingXOffset),
                  SwapLong(DemHeader + DemRowCountOffset), SwapSingle(DemHeader + DemSpacingYOffset));

  // The vertex list.
  WriteSceneBlock(ScenePrologue, sizeof ScenePrologue, PlaceScenePrologue);
  WriteSceneBlock(VertexCount, sizeof VertexCount, PlaceVertexCount);
  Settle(WriteVertexRows());
  ConsoleEndLine();

  // The face list.
  WriteSceneBlock(FaceListHeader, sizeof FaceListHeader, PlaceFaceListHeader);
  WriteSceneBlock(FaceCount, sizeof FaceCount, PlaceFaceCount);
  Settle(WriteFaceRows());

  // The camera, computed after its prologue is written.
  WriteSceneBlock(CameraPrologue, sizeof CameraPrologue, PlaceCameraPrologue);
  Settle(ComputeCamera(DemHeader, Camera));
  ReportCamera(Camera);

  // The camera record and ranges, the light's prologue.
  uint8_t record[CameraRecordBytes];
  PutCameraRecord(record, Camera);
  WriteSceneBlock(record, sizeof record, PlaceCameraRecord);
  WriteSceneBlock(CameraRanges, sizeof CameraRanges, PlaceCameraRanges);
  WriteSceneBlock(LightPrologue, sizeof LightPrologue, PlaceLightPrologue);

  // The light, computed and shown between its prologue and its position.
  Settle(ComputeLight(DemHeader, Light));
  ReportLight(Light);

  // The light's position and settings; the file is complete.
  uint8_t position[LightPositionBytes];
  PutLightPosition(position, Light);
  WriteSceneBlock(position, sizeof position, PlaceLightPosition);
  WriteSceneBlock(LightSettings, sizeof LightSettings, PlaceLightSettings);
  CheckIo(CloseFile(), PlaceOutputClose);

  // An orderly end.
  ReleaseHeightBanks();
  EndRun(0);
}
