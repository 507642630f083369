#include "companions/scene_read/read_scene.h"

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "platform/plain_file.h"
#include "platform/spare_memory.h"
#include "companions/scene_read/chunk_tree.h"
#include "companions/scene_read/vector3.h"

namespace {

// The bytes lib3ds reads, bounded: a read past the end gives zero bytes in
// place of the missing ones and marks the source failed, and so does any
// call after lib3ds has used up its budget. A zero chunk id ends every chunk
// loop of lib3ds, so a failed source always brings it to an end.
struct BoundedSource {
  const std::vector<uint8_t>* Bytes = nullptr;
  size_t Position = 0;
  size_t CallsLeft = 0;
  bool Failed = false;
};

bool Spend(BoundedSource& source) {
  if (source.CallsLeft == 0) {
    source.Failed = true;
    return false;
  }
  --source.CallsLeft;
  return true;
}

Lib3dsBool SourceError(void* self) { return static_cast<BoundedSource*>(self)->Failed ? LIB3DS_TRUE : LIB3DS_FALSE; }

long SourceSeek(void* self, long offset, Lib3dsIoSeek origin) {
  auto& source = *static_cast<BoundedSource*>(self);
  if (!Spend(source)) return -1;
  const auto size = static_cast<long long>(source.Bytes->size());
  const long long base = origin == LIB3DS_SEEK_SET   ? 0
                         : origin == LIB3DS_SEEK_CUR ? static_cast<long long>(source.Position)
                                                     : size;
  const long long target = base + offset;
  if (target < 0 || target > size) {
    source.Failed = true;
    return -1;
  }
  source.Position = static_cast<size_t>(target);
  return 0;
}

long SourceTell(void* self) { return static_cast<long>(static_cast<BoundedSource*>(self)->Position); }

size_t SourceRead(void* self, void* buffer, size_t size) {
  auto& source = *static_cast<BoundedSource*>(self);
  auto* destination = static_cast<uint8_t*>(buffer);
  const size_t left = source.Bytes->size() - source.Position;
  // lib3ds reads one value at a time, nearly all of them words and floats:
  // those are copied as one move each when the budget and the bytes allow.
  if (size <= left && source.CallsLeft != 0 && !source.Failed) {
    --source.CallsLeft;
    const uint8_t* from = source.Bytes->data() + source.Position;
    if (size == 4) {
      std::memcpy(destination, from, 4);
    } else if (size == 2) {
      std::memcpy(destination, from, 2);
    } else {
      std::memcpy(destination, from, size);
    }
    source.Position += size;
    return size;
  }
  const size_t count = !Spend(source) || source.Failed ? 0 : size < left ? size : left;
  if (count != 0) std::memcpy(destination, source.Bytes->data() + source.Position, count);
  if (count < size) {
    std::memset(destination + count, 0, size - count);
    source.Failed = true;
  }
  source.Position += count;
  return count;
}

size_t SourceWrite(void*, const void*, size_t) { return 0; }

struct FileDeleter {
  void operator()(Lib3dsFile* file) const { lib3ds_file_free(file); }
};
struct IoDeleter {
  void operator()(Lib3dsIo* io) const { lib3ds_io_free(io); }
};

Vector3 ToVector(const Lib3dsVector v) { return {v[0], v[1], v[2]}; }

// lib3ds names are fixed arrays; a name of all 64 bytes has no zero byte.
std::string NameOf(const char (&name)[64]) { return std::string(name, strnlen(name, sizeof name)); }

Problem ConvertMesh(Lib3dsFile& file, const Lib3dsMesh& source, SceneMesh& mesh) {
  mesh.Name = NameOf(source.name);
  mesh.Points.reserve(source.points);
  for (Lib3dsDword i = 0; i < source.points; ++i) {
    mesh.Points.push_back(ToVector(source.pointL[i].pos));
    if (!Finite(mesh.Points.back())) {
      return Problem{"", "mesh \"" + mesh.Name + "\": point " + std::to_string(i) + " is not a finite position"};
    }
  }
  mesh.Faces.reserve(source.faces);
  // lib3ds looks a name up along the whole material list: each name once, or
  // a file of many faces naming a missing material among many would take
  // faces x materials steps.
  std::set<std::string> tried;
  for (Lib3dsDword i = 0; i < source.faces; ++i) {
    const Lib3dsFace& face = source.faceL[i];
    // The chunk check has made sure of this; the test keeps the invariant
    // local to the code that relies on it.
    if (face.points[0] >= source.points || face.points[1] >= source.points || face.points[2] >= source.points) {
      return Problem{"",
                     "mesh \"" + mesh.Name + "\": face " + std::to_string(i) + " names a point past its point list"};
    }
    mesh.Faces.push_back({face.points[0], face.points[1], face.points[2]});
    if (!mesh.HasMaterialColour && face.material[0] != 0) {
      char name[64];
      std::memcpy(name, face.material, sizeof name);
      name[sizeof name - 1] = 0;
      if (!tried.insert(name).second) continue;
      if (const Lib3dsMaterial* material = lib3ds_file_material_by_name(&file, name)) {
        const Vector3 colour = {material->diffuse[0], material->diffuse[1], material->diffuse[2]};
        if (Finite(colour)) {
          mesh.HasMaterialColour = true;
          for (size_t c = 0; c < 3; ++c) mesh.MaterialColour[c] = std::fmin(1.0, std::fmax(0.0, colour[c]));
        }
      }
    }
  }
  return {};
}

// lib3ds holds a face in 96 bytes that the file gives in 8, its other
// records in less than that to the byte: a read that needs more than this
// has failed for what the file holds.
size_t MostLibraryBytes(const std::vector<uint8_t>& bytes) { return 16 * bytes.size() + (size_t{1} << 20); }

Problem ReadCheckedScene(const std::vector<uint8_t>& bytes, Scene& scene) {
  if (Problem problem = CheckChunkTree(bytes); Failed(problem)) return problem;

  // A sound file costs lib3ds a few calls per chunk and one per value; a
  // file needs more than this only when it makes lib3ds go round in circles.
  BoundedSource source{&bytes, 0, 4 * bytes.size() + 4096, false};
  std::unique_ptr<Lib3dsIo, IoDeleter> io(
      lib3ds_io_new(&source, SourceError, SourceSeek, SourceTell, SourceRead, SourceWrite));
  std::unique_ptr<Lib3dsFile, FileDeleter> file(lib3ds_file_new());
  if (!io || !file) throw std::bad_alloc();
  // lib3ds indents a static text by two characters for every chunk it
  // enters and takes them back only on a clean exit; a failed read leaves
  // a few behind. Dozens of failed reads in one process overflow its 128
  // bytes, so a program reads one scene per process.
  const bool read = lib3ds_file_read(file.get(), io.get()) == LIB3DS_TRUE;
  if (!read || source.Failed) {
    // lib3ds says no more than that it failed, also when an allocation did:
    // with what it took given back, memory for the whole read tells which.
    file.reset();
    if (!MemoryToSpare(MostLibraryBytes(bytes))) throw std::bad_alloc();
    return Problem{"", "lib3ds cannot read it: its chunks hold values that do not fit them"};
  }

  for (const Lib3dsMesh* mesh = file->meshes; mesh != nullptr; mesh = mesh->next) {
    if (mesh->faces == 0) continue;
    scene.Meshes.emplace_back();
    if (Problem problem = ConvertMesh(*file, *mesh, scene.Meshes.back()); Failed(problem)) return problem;
  }
  if (scene.Meshes.empty()) return Problem{"", "holds no mesh with faces: there is nothing to draw"};
  for (const Lib3dsCamera* camera = file->cameras; camera != nullptr; camera = camera->next) {
    SceneCamera& out = scene.Cameras.emplace_back();
    out.Name = NameOf(camera->name);
    out.Position = ToVector(camera->position);
    out.Target = ToVector(camera->target);
    out.BankDegrees = camera->roll;
    out.FieldOfViewDegrees = camera->fov;
    out.NearRange = camera->near_range;
    out.FarRange = camera->far_range;
  }
  std::vector<CameraFocalLength> focals = CameraFocalLengths(bytes);
  for (SceneCamera& camera : scene.Cameras) {
    const auto same = std::find_if(focals.begin(), focals.end(), [&](const auto& f) { return f.Name == camera.Name; });
    if (same == focals.end()) continue;
    camera.FocalLength = same->Millimetres;
    focals.erase(same);
  }
  for (const Lib3dsLight* light = file->lights; light != nullptr; light = light->next) {
    SceneLight& out = scene.Lights.emplace_back();
    out.Name = NameOf(light->name);
    out.Position = ToVector(light->position);
    out.Colour = ToVector(light->color);
    out.Multiplier = light->multiplier;
    out.Spot = light->spot_light == LIB3DS_TRUE;
    out.SpotTarget = ToVector(light->spot);
  }
  return {};
}

}  // namespace

Problem ReadScene(const std::vector<uint8_t>& bytes, Scene& scene) {
  scene = Scene{};
  Problem problem = ReadCheckedScene(bytes, scene);
  if (Failed(problem)) scene = Scene{};
  return problem;
}

Problem ReadSceneFile(const std::string& path, Scene& scene) {
  std::vector<uint8_t> bytes;
  const int error = ReadWholeFile(path, bytes, LargestSceneFile);
  if (error != 0) {
    scene = Scene{};
    return Problem{path, "cannot read: " + ReadWholeFileProblem(path, error, LargestSceneFile, "a scene")};
  }
  Problem problem = ReadScene(bytes, scene);
  problem.Subject = path;
  return problem;
}
