#pragma once

// The whole run, from start-up to exit status 0. Never returns.
[[noreturn]] void RunConversion(int argc, const char* const* argv);
