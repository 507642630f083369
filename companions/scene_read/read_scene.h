#pragma once
// Reading a 3DS file into a Scene: our own check of the chunk tree, then
// lib3ds 1.3 through its I/O callbacks over the bytes in memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/problem.h"
#include "companions/scene_read/scene.h"

// The largest 3DS file read; a scene of 65535-point meshes fills this with
// some 90 of them.
inline constexpr size_t LargestSceneFile = size_t{64} << 20;

// Reads the scene from the bytes of a whole file. lib3ds keeps a little
// state from every file it fails to read: read one scene per process (the
// tests and the fuzzer read many, in child processes where lib3ds may
// fail often). The problem is a phrase that follows the file's name. A
// file without a single face is refused too: there is nothing to show. A
// failed allocation, lib3ds's own among them, throws std::bad_alloc.
Problem ReadScene(const std::vector<uint8_t>& bytes, Scene& scene);

// ReadScene of the file at path, read whole by ReadWholeFile; the problem
// names the file.
Problem ReadSceneFile(const std::string& path, Scene& scene);
