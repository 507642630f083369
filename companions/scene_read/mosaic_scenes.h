#pragma once
// A mosaic's scenes: every tile's scene read from beside the mosaic's
// description, checked against its tile's terrain description, and placed in
// the mosaic's coordinates.
#include <optional>
#include <string>
#include <vector>

#include "platform/problem.h"
#include "platform/run_inputs.h"
#include "companions/scene_read/height_colours.h"
#include "companions/scene_read/scene.h"
#include "companions/scene_read/scene_terrain.h"
#include "companions/terrain_description/description.h"
#include "companions/terrain_description/mosaic.h"

struct PlacedTile {
  MosaicFileTile Tile;
  std::string ScenePath;  // the scene read, as found beside the description
  // Every point, camera and light moved by the tile's origin into the
  // mosaic's coordinates. Mesh.Index names the terrain mesh in TileScene;
  // Mesh.Heights are its vertex heights, vertex (i, j) of tile (r, c) the
  // mosaic's grid point (i + 128 (rows - r), j + 128 (c - 1)) in vertices.
  Scene TileScene;
  TerrainDescription Description;
  TerrainMesh Mesh;
};

struct MosaicScenes {
  MosaicFile Mosaic;
  std::vector<PlacedTile> Tiles;  // in the order of Mosaic.Tiles
};

// Reads the description at path and every tile's scene under the
// converter's name for it (TileSceneName, found ignoring case). A tile
// whose scene or terrain description is missing or unreadable, whose
// description does not share the mosaic's fields (SharedFields), or whose
// scene is not the one its description fingerprints, is a problem naming
// the tile and the file; nothing is kept then.
Problem ReadMosaicScenes(const std::string& path, MosaicScenes& mosaic);

// ReadMosaicScenes for a run that writes output, refused before anything
// is read when a description was named with --terrain (terrain not empty),
// as each tile names its own. The files read are added to read.
Problem ReadMosaicScenesToWrite(const std::string& path, const std::string& terrain, MosaicScenes& mosaic,
                                RunInputs& read);

// The whole mosaic as one scene: every tile's meshes, tile after tile, and
// the mosaic's one camera and light where the description places them, to
// 32-bit floats as a scene holds positions (the first tile's camera and
// light for their other properties).
Scene MosaicAsOneScene(const MosaicScenes& mosaic);

// Whether some tile's terrain has a vertex in the data (or a filled hole):
// with none, the tiles' descriptions leave nothing of the terrain.
bool AnyTileVertexInTheData(const MosaicScenes& mosaic);

// Whether a path names a mosaic's description: it ends in ".mosaic.json",
// ignoring the case of ASCII letters.
bool NamesAMosaic(const std::string& path);

// The mosaic's height colours as one terrain's: the palette (or the default
// one for metres) over the source's elevation, resolved over the data's
// lowest to highest of every tile (the aprons excluded), as
// ColouringOfScene does for one scene with its description.
HeightColouring ColouringOfMosaic(const MosaicScenes& mosaic, const std::optional<Palette>& palette);
