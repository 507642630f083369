/*
 * Hands the arguments to RunConversion, which ends the process itself.
 */
#include "app/run.h"

int main(int argc, char** argv) { RunConversion(argc, argv); }
