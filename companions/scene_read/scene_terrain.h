#pragma once
// A scene's terrain description: found beside the scene or named by the
// user, read, and taken only when its fingerprint matches the scene's
// terrain mesh exactly.
#include <optional>
#include <string>
#include <vector>

#include "platform/problem.h"
#include "companions/scene_read/scene.h"
#include "companions/terrain_description/description.h"

// The mesh as the converter writes a terrain: 129 x 129 points in rows, x
// and y accumulated from 0 by twice the DEM's spacings, z whole 16-bit
// heights. Index is into the scene's meshes; nullopt when no mesh is one.
struct TerrainMesh {
  size_t Index = 0;
  std::array<float, 2> Spacing{};
  std::vector<int16_t> Heights;  // 129 x 129, vertex order
};
std::optional<TerrainMesh> FindTerrainMesh(const Scene& scene);

// Where a description is looked for: NAME.terrain.json in the scene's
// folder, NAME the scene's file name up to its first '.', compared ignoring
// the case of ASCII letters (the converter names scenes in upper case, the
// import its descriptions as the user typed the DEM's name). Empty when the
// folder holds none.
std::string DescriptionBeside(const std::string& scenePath);

// The description a tool uses for the scene, with what to tell the user.
struct SceneTerrain {
  std::optional<TerrainDescription> Description;
  std::optional<TerrainMesh> Mesh;
  std::string Path;                   // the description used, or the one that was not
  std::vector<std::string> Warnings;  // each a phrase that follows the description's name
  // A description the user named that cannot be read: the run stops, since
  // going on without it would hide a mistyped name.
  Problem Failure;
};

// Named is the user's --terrain FILE, or empty to look beside the scene. A
// description that cannot be read or is not one (too large, nested too
// deep, a field missing, of the wrong type or out of its range), of an
// unknown version or that does not match the scene is not used, with a
// warning; a named file that cannot be read or is not a description is a
// failure.
SceneTerrain FindSceneTerrain(const Scene& scene, const std::string& scenePath, const std::string& named);

// The kind of the DEM point a vertex of the terrain mesh stands on: vertex
// (i, j) is DEM point (2i, 2j).
PointKind VertexKind(const TerrainDescription& description, size_t vertex);

// Whether some vertex of the terrain lies in the data (or a filled hole):
// with none, the description leaves nothing of the terrain.
bool AnyVertexInTheData(const TerrainDescription& description);

// Which of the terrain mesh's faces are drawn and exported: not those whose
// three corners all lie outside the data. One flag a face of the mesh.
std::vector<uint8_t> FacesInsideTheData(const SceneMesh& mesh, const TerrainDescription& description);

// The cells (128 x 128, row 0 first) a solid is built on: those with a
// corner in the data, joined so that no two meet at a corner only (where
// they would, a cell beside both is added), so that the solid's walls never
// pinch to an edge shared by four faces.
std::vector<uint8_t> CellsOfTheSolid(const TerrainDescription& description);
