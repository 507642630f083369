/*
 * Loads a mosaic's description and then its tiles one by one, each passing through ReadTile: find
 * and read the scene, read the terrain description, check it against the mosaic and then against
 * the scene, and only then move the scene by the tile's origin. The first failure ends the whole
 * read. MosaicAsOneScene and ColouringOfMosaic work on the result and rely on those checks:
 * positions already in mosaic coordinates, and a terrain mesh index that is valid in each tile's
 * scene.
 */
#include "companions/scene_read/mosaic_scenes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/plain_file.h"
#include "companions/scene_read/file_beside.h"
#include "companions/scene_read/read_scene.h"
#include "companions/scene_read/tile_fields.h"

namespace {

// Row 2, column 3 gives "tile R2C3".
std::string TileLabel(const MosaicFileTile& tile) {
  return "tile R" + std::to_string(tile.Row) + "C" + std::to_string(tile.Column);
}

// Shifts x and y only; heights are shared by the tiles and stay as they are.
void Move(Vector3& point, const std::array<int64_t, 2>& origin) {
  point[0] += static_cast<double>(origin[0]);
  point[1] += static_cast<double>(origin[1]);
}

// Adds the origin in place, so it must run once per scene: a second call would shift it twice.
// Targets move with their positions, which keeps the directions of cameras and spotlights.
void PlaceInMosaic(Scene& scene, const std::array<int64_t, 2>& origin) {
  for (SceneMesh& mesh : scene.Meshes) {
    for (Vector3& point : mesh.Points) Move(point, origin);
  }
  for (SceneCamera& camera : scene.Cameras) {
    Move(camera.Position, origin);
    Move(camera.Target, origin);
  }
  for (SceneLight& light : scene.Lights) {
    Move(light.Position, origin);
    Move(light.SpotTarget, origin);
  }
}

// Folder is empty or ends in '/'.
Problem ReadTile(const std::string& path, const std::string& folder, const MosaicFile& m, PlacedTile& placed) {
  // The caller sets placed.Tile first; the rest of placed is filled in here. Problems carry the
  // mosaic's path as their subject, so the label and the file at fault go into the reason.
  const std::string label = TileLabel(placed.Tile);
  const std::string sceneName = TileSceneName(placed.Tile.Dem);
  // An empty folder is searched as ".", because opendir fails on an empty name.
  const std::string found = FileBesideIgnoringCase(folder.empty() ? "." : folder, sceneName);
  if (found.empty()) {
    return {path, label + ": no scene " + sceneName + " beside it (convert " + placed.Tile.Dem + " with tervolk)"};
  }
  // Uses the spelling found in the folder, not sceneName: where file names are case-sensitive,
  // only that one opens.
  placed.ScenePath = folder + found;
  if (const Problem problem = ReadSceneFile(placed.ScenePath, placed.TileScene); Failed(problem)) {
    return {path, label + ": " + problem.Subject + ": " + problem.Reason};
  }
  // Unlike the scene, this file is opened exactly as the mosaic spells it, with no search ignoring
  // case.
  const std::string terrainPath = folder + placed.Tile.Terrain;
  std::vector<uint8_t> bytes;
  if (const int error = ReadWholeFile(terrainPath, bytes, LargestDescriptionBytes); error != 0) {
    return {path,
            label + ": " + terrainPath + " " +
                (error == EFBIG ? DescriptionTooLarge()
                                : "cannot be read: " + ReadWholeFileProblem(terrainPath, error, LargestDescriptionBytes,
                                                                            "a terrain description"))};
  }
  const DescriptionRead read = ReadDescriptionJson(BytesText(bytes));
  // A warning is refused like a problem here, so a description is kept only when it reads without
  // either.
  if (!read.Problem.empty() || !read.Warning.empty()) {
    return {path, label + ": " + terrainPath + ": " + (read.Problem.empty() ? read.Warning : read.Problem)};
  }
  placed.Description = read.Description;
  // Checked before the scene, which its description fingerprints: a tile of
  // another import is told as such, not as a scene converted from another DEM.
  if (const std::string mismatch = FieldMismatch(SharedFields(placed.Description, m, placed.Tile)); !mismatch.empty()) {
    return {path, label + ": " + terrainPath + ": " + mismatch +
                      ": not a tile of this mosaic (import it again as its other tiles were, with --tile " +
                      std::to_string(placed.Tile.Row) + "," + std::to_string(placed.Tile.Column) + ", and convert it)"};
  }
  std::optional<TerrainMesh> mesh = FindTerrainMesh(placed.TileScene);
  // The mesh test comes first, as the spacing and heights exist only when a terrain mesh was
  // found.
  if (!mesh || !DescribesScene(placed.Description, mesh->Spacing, mesh->Heights)) {
    return {path, label + ": " + placed.ScenePath + " is not the scene " + placed.Tile.Terrain +
                      " describes (convert " + placed.Tile.Dem + " again)"};
  }
  // From here Mesh.Index is known to name a mesh of TileScene, which ColouringOfMosaic uses
  // without a test. The move below changes coordinates but not the order of meshes or points, so
  // the index stays valid.
  placed.Mesh = std::move(*mesh);
  PlaceInMosaic(placed.TileScene, placed.Tile.Origin);
  return {};
}

}  // namespace

Problem ReadMosaicScenes(const std::string& path, MosaicScenes& mosaic) {
  // Cleared at once and filled only at the end from a local, so a failure leaves the caller an
  // empty mosaic, not some of its tiles.
  mosaic = MosaicScenes{};
  std::vector<uint8_t> bytes;
  if (const int error = ReadWholeFile(path, bytes, LargestMosaicDescriptionBytes); error != 0) {
    return {path, error == EFBIG ? MosaicDescriptionTooLarge()
                                 : "cannot be read: " + ReadWholeFileProblem(path, error, LargestMosaicDescriptionBytes,
                                                                             "a mosaic description")};
  }
  MosaicFileRead read = ReadMosaicJson(BytesText(bytes));
  if (!read.Problem.empty()) return {path, read.Problem};
  // The slash is kept, so names can be appended directly: "a/b.mosaic.json" gives "a/", and
  // "b.mosaic.json" gives "".
  const size_t slash = path.find_last_of('/');
  // The tiles' files are named as the description was, its folder before them.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  MosaicScenes placed;
  placed.Mosaic = std::move(read.Mosaic);
  placed.Tiles.resize(placed.Mosaic.Tiles.size());
  for (size_t t = 0; t < placed.Tiles.size(); ++t) {
    // Set before ReadTile, which takes the tile's file names, origin, row and column from it.
    placed.Tiles[t].Tile = placed.Mosaic.Tiles[t];
    if (Problem problem = ReadTile(path, folder, placed.Mosaic, placed.Tiles[t]); Failed(problem)) return problem;
  }
  mosaic = std::move(placed);
  return {};
}

namespace {

// As a 3DS file would hold it: the tools see every scene position as a
// 32-bit float, so a mosaic of one tile is its tile's scene.
Vector3 AsFloats(const std::array<double, 3>& point) {
  // Each coordinate is rounded to a float and widened again: 16777217 becomes 16777216.
  return {static_cast<float>(point[0]), static_cast<float>(point[1]), static_cast<float>(point[2])};
}

}  // namespace

Scene MosaicAsOneScene(const MosaicScenes& mosaic) {
  Scene whole;
  for (const PlacedTile& tile : mosaic.Tiles) {
    // The meshes are already in mosaic coordinates. A tile's Mesh.Index does not hold in the
    // joined list: if the first tile has 3 meshes, index 0 of the second becomes 3.
    whole.Meshes.insert(whole.Meshes.end(), tile.TileScene.Meshes.begin(), tile.TileScene.Meshes.end());
  }
  // Without tiles there is no first scene to take a camera and light from, so the result has
  // neither.
  if (mosaic.Tiles.empty()) return whole;
  const Scene& first = mosaic.Tiles.front().TileScene;
  SceneCamera camera = first.Cameras.empty() ? SceneCamera{} : first.Cameras.front();
  camera.Position = AsFloats(mosaic.Mosaic.CameraPosition);
  camera.Target = AsFloats(mosaic.Mosaic.CameraTarget);
  whole.Cameras.push_back(camera);
  SceneLight light = first.Lights.empty() ? SceneLight{} : first.Lights.front();
  light.Position = AsFloats(mosaic.Mosaic.LightPosition);
  whole.Lights.push_back(light);
  return whole;
}

bool AnyTileVertexInTheData(const MosaicScenes& mosaic) {
  return std::any_of(mosaic.Tiles.begin(), mosaic.Tiles.end(),
                     [](const PlacedTile& tile) { return AnyVertexInTheData(tile.Description); });
}

bool NamesAMosaic(const std::string& path) {
  const std::string ending = ".mosaic.json";
  // The length test comes first so that the subtraction cannot wrap below zero. It is strict:
  // ".mosaic.json" alone, 12 characters, names no mosaic, while "a.MOSAIC.JSON" does.
  return path.size() > ending.size() && SameIgnoringCase(path.substr(path.size() - ending.size()), ending);
}

HeightColouring ColouringOfMosaic(const MosaicScenes& mosaic, const std::optional<Palette>& palette) {
  HeightColouring colouring;
  colouring.Scale = mosaic.Mosaic.MetresPerUnit / mosaic.Mosaic.VerticalExaggeration;
  colouring.Offset = mosaic.Mosaic.HeightOffsetMetres;
  colouring.InMetres = true;
  double lowest = 0, highest = 0;
  // Tells the starting zeros from real heights: data from 200 to 900 m must not get 0 as its
  // lowest. When no vertex lies in the data both ends stay 0, and the percentages resolve to 0; no
  // other meshes are tried, unlike in ColouringOfScene.
  bool any = false;
  for (const PlacedTile& tile : mosaic.Tiles) {
    const std::vector<Vector3>& points = tile.TileScene.Meshes[tile.Mesh.Index].Points;
    for (size_t i = 0; i < points.size(); ++i) {
      if (VertexKind(tile.Description, i) == PointKind::Outside) continue;
      const double height = points[i][2] * colouring.Scale - colouring.Offset;
      lowest = any ? std::min(lowest, height) : height;
      highest = any ? std::max(highest, height) : height;
      any = true;
    }
  }
  const Palette chosen = palette ? *palette : *BuiltInPalette(MetresPaletteName);
  colouring.Resolved = ResolvePalette(chosen, lowest, highest);
  return colouring;
}

Problem ReadMosaicScenesToWrite(const std::string& path, const std::string& terrain, MosaicScenes& mosaic,
                                RunInputs& read) {
  if (!terrain.empty()) {
    return Problem{"--terrain", "does not apply to a mosaic; each tile's description is the one it names"};
  }
  // Inputs are noted only after the whole mosaic has been read, so a failure adds nothing to read.
  if (Problem problem = ReadMosaicScenes(path, mosaic); Failed(problem)) return problem;
  NoteInput(read, path, "the mosaic description");
  const size_t slash = path.find_last_of('/');
  // Must be formed as in ReadMosaicScenes, so that the terrain paths noted are the ones ReadTile
  // opened.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  for (const PlacedTile& tile : mosaic.Tiles) {
    const std::string label = TileLabel(tile.Tile);
    NoteInput(read, tile.ScenePath, "the scene of " + label);
    NoteInput(read, folder + tile.Tile.Terrain, "the terrain description of " + label);
  }
  return {};
}
