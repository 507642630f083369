#pragma once
// Asks the system to back a large buffer with large pages where it can:
// a picture of 4096 x 3072 pixels takes some 600 MB while it is drawn, and
// faulting it in 4 KiB pages cost more time than drawing it. Only advice:
// the buffer works the same whether it is taken or not.
#include <cstddef>

void AdviseLargePages(void* start, size_t bytes);
