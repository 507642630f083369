#pragma once
// lib3ds keeps a static indentation text that grows by two characters with
// every chunk it enters and shrinks only on a clean exit: each file it fails
// to read leaves a few characters behind, and after some dozens of failures
// in one process its strcat overflows the 128-byte array. A tool reads one
// file per process, so this never adds up there; a fuzzer reads thousands,
// so it lets lib3ds read each input first in a child process of its own.
#include <cstdint>
#include <vector>

#include "companions/scene_read/scene.h"

// Reads the file through the whole reading path in a child process, with a
// limit of 5 seconds, and checks what the tools rely on: a read scene has a
// mesh and every face corner inside its mesh; a refusal gives its reason.
// True when the scene was read. A crash, a failed check or the limit in the
// child aborts this process, so the fuzzer counts it as a finding.
bool ReadsInAChild(const std::vector<uint8_t>& bytes);

// The whole reading path as a fuzzer wants it: the chunk check here, where
// the fuzzer sees its coverage; then ReadsInAChild; then, for a file the
// child read, the same read here too (a clean read leaves lib3ds as it was),
// so the fuzzer sees that coverage as well and gets the scene. False when
// the file is refused.
bool ReadForFuzzing(const std::vector<uint8_t>& bytes, Scene& scene);
