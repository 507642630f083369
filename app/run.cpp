// The run sequence: one straight pass from the banner to exit status 0. Each
// step calls the procedure of the folder that owns it; any failure ends the
// program inside Settle, ReportError or FailRun.
#include "app/run.h"

#include "app/command_line.h"
#include "app/errors.h"
#include "app/report.h"
#include "dem/dem_header.h"
#include "dem/height_grid.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/process.h"
#include "scene/camera.h"
#include "scene/layout.h"
#include "scene/mesh.h"

namespace {

void WriteFixedBlock(const uint8_t* block, size_t size, FailPlace place) { CheckIo(WriteBlock(block, size), place); }

}  // namespace

void RunConversion(int argc, const char* const* argv) {
  // 1. Start-up: arguments, break key, floating-point environment, console.
  ProcessStart(argc, argv);
  ConsoleStart(1, ConsoleRenderingFor(1));

  // 2. An empty line and the banner.
  WriteBanner();

  // 3. The three banks, before the command line is looked at.
  if (!AllocateHeightBanks()) FailRun(OutOfMemoryError, PlaceBankAllocation);

  // 4. InputName and OutputName.
  ParseCommandLine();

  // 5 to 9. Open the DEM file, read and check its header, show the name and
  // comment, settle the spacings.
  Settle(ReadDemHeader());

  // 10 and 11. The 258 rows, then the input file is closed.
  Settle(ReadHeightGrid());
  ConsoleEndLine();
  ConsoleEndLine();

  // 12 and 13. The output file.
  WriteLabelledLine(WritingLabel, OutputName);
  CheckIo(CreateOutputFile(OutputName), PlaceOutputCreate);

  // 14. The size lines.
  ReportSizeLines(SwapLong(DemHeader + DemColumnCountOffset), SwapSingle(DemHeader + DemSpacingXOffset),
                  SwapLong(DemHeader + DemRowCountOffset), SwapSingle(DemHeader + DemSpacingYOffset));

  // 15 and 16. The vertex list.
  WriteFixedBlock(ScenePrologue, sizeof ScenePrologue, PlaceScenePrologue);
  WriteFixedBlock(VertexCount, sizeof VertexCount, PlaceVertexCount);
  WriteVertexRows();
  ConsoleEndLine();

  // 17 and 18. The face list.
  WriteFixedBlock(FaceListHeader, sizeof FaceListHeader, PlaceFaceListHeader);
  WriteFixedBlock(FaceCount, sizeof FaceCount, PlaceFaceCount);
  WriteFaceRows();

  // 19 to 21. The camera, computed after its prologue is written.
  WriteFixedBlock(CameraPrologue, sizeof CameraPrologue, PlaceCameraPrologue);
  if (int number = ComputeCamera(DemHeader, Camera); number != 0) FailRun(number, PlaceCameraArithmetic);
  ReportCamera(Camera);

  // 22. The camera record and ranges, the light's prologue.
  uint8_t record[32];
  PutCameraRecord(record, Camera);
  WriteFixedBlock(record, sizeof record, PlaceCameraRecord);
  WriteFixedBlock(CameraRanges, sizeof CameraRanges, PlaceCameraRanges);
  WriteFixedBlock(LightPrologue, sizeof LightPrologue, PlaceLightPrologue);

  // 23 and 24. The light.
  if (int number = ComputeLight(DemHeader, Light); number != 0) FailRun(number, PlaceLightArithmetic);
  ReportLight(Light);

  // 25. The light's position and settings; the file is complete.
  uint8_t position[12];
  PutLightPosition(position, Light);
  WriteFixedBlock(position, sizeof position, PlaceLightPosition);
  WriteFixedBlock(LightSettings, sizeof LightSettings, PlaceLightSettings);
  CheckIo(CloseFile(), PlaceOutputClose);

  // 26. An orderly end.
  ReleaseHeightBanks();
  EndProcess(0);
}
