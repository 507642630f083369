#pragma once
// The converter tervolk's run control (app/): the run sequence, the console
// report, the command line and the error reports, over the DEM input of dem/
// and the 3DS writer of scene/.

// The whole run, from start-up to exit status 0. Never returns.
[[noreturn]] void RunConversion(int argc, const char* const* argv);
