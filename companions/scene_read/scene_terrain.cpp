/*
 * Pairs a scene with the terrain description that fits it, then uses the kinds of the
 * description's points to choose faces to draw and cells for a solid. FindSceneTerrain does the
 * pairing: it settles on a path, reads and parses the file, looks for a mesh laid out as a terrain
 * grid, and keeps description and mesh only when they agree. The functions after it look up points
 * through VertexKind, so they rely on vertices numbered row by row, as in the mesh that was found.
 */
#include "companions/scene_read/scene_terrain.h"

#include <cerrno>
#include <cmath>
#include <cstdint>

#include "platform/plain_file.h"
#include "companions/scene_read/file_beside.h"

namespace {

constexpr size_t Side = FingerprintPoints;

// NaN fails the first test and infinities the range, so a height that passes converts to int16_t
// without loss.
bool WholeHeight(double z) { return z == std::trunc(z) && z >= INT16_MIN && z <= INT16_MAX; }

// The DEM spacing a vertex coordinate twice that far out stands for, when it
// is one exactly.
bool SpacingOf(double coordinate, float& spacing) {
  spacing = static_cast<float>(coordinate / 2);
  // Halving is exact here, so only rounding to float can break the equality: 60 gives 30 and
  // passes, while 0.2 fails because 0.1 is no float.
  return static_cast<double>(spacing) * 2 == coordinate;
}

// The DEM a description was imported with: NAME.DEM beside it for
// NAME.terrain.json (as found there, ignoring case), else the scene's NAME.
std::string DemOfDescription(const std::string& descriptionPath, const std::string& scenePath) {
  const size_t slash = descriptionPath.find_last_of('/');
  // Keeps its trailing slash, or stays empty for a bare name, so the folder can be put before a
  // file name as it is.
  const std::string folder = slash == std::string::npos ? "" : descriptionPath.substr(0, slash + 1);
  const std::string name = descriptionPath.substr(folder.size());
  const std::string ending = ".terrain.json";
  std::string stem;
  if (name.size() > ending.size() && SameIgnoringCase(name.substr(name.size() - ending.size()), ending)) {
    stem = name.substr(0, name.size() - ending.size());
  } else {
    // With no slash, npos + 1 wraps to 0 and the whole path is taken as the name.
    const std::string scene = scenePath.substr(scenePath.find_last_of('/') + 1);
    stem = scene.substr(0, scene.find('.'));
  }
  const std::string found = FileBesideIgnoringCase(folder.empty() ? "." : folder, stem + ".DEM");
  // When no such file exists the name is still built from the stem, since the warning needs one to
  // show.
  return folder + (found.empty() ? stem + ".DEM" : found);
}

}  // namespace

// The first mesh that passes every test wins. The point count is tested first, which makes the
// fixed indices below valid.
std::optional<TerrainMesh> FindTerrainMesh(const Scene& scene) {
  for (size_t m = 0; m < scene.Meshes.size(); ++m) {
    const std::vector<Vector3>& points = scene.Meshes[m].Points;
    if (points.size() != Side * Side) continue;
    TerrainMesh mesh;
    mesh.Index = m;
    // Point 1 is one column along and point Side one row down, each two DEM steps from the origin.
    if (!SpacingOf(points[1][0], mesh.Spacing[0]) || !SpacingOf(points[Side][1], mesh.Spacing[1])) continue;
    bool grid = true;
    for (size_t i = 0; i < Side && grid; ++i) {
      for (size_t j = 0; j < Side && grid; ++j) {
        const Vector3& p = points[i * Side + j];
        // Rows share their y and columns step along x, as accumulated.
        grid = p[1] == points[i * Side][1] && p[0] == points[j][0] && WholeHeight(p[2]);
      }
    }
    // With the row and column equalities above, a first point at 0, 0 puts the whole first row at
    // y 0 and the first column at x 0.
    if (!grid || points[0][0] != 0 || points[0][1] != 0) continue;
    mesh.Heights.reserve(points.size());
    for (const Vector3& p : points) mesh.Heights.push_back(static_cast<int16_t>(p[2]));
    return mesh;
  }
  return std::nullopt;
}

// For maps/ALPS.V2.3DS this looks in maps/ for ALPS.terrain.json, and returns the name as the
// folder spells it.
std::string DescriptionBeside(const std::string& scenePath) {
  const size_t slash = scenePath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : scenePath.substr(0, slash + 1);
  const std::string name = scenePath.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string wanted = name.substr(0, name.find('.')) + ".terrain.json";
  // 13 is the length of ".terrain.json" alone.
  if (wanted.size() == 13) return "";  // a scene name that starts with '.'
  const std::string found = FileBesideIgnoringCase(folder, wanted);
  if (found.empty()) return "";
  return slash == std::string::npos ? found : folder + found;
}

// Description and Mesh are either both set or both empty on return; Path stays set even when the
// description is refused.
SceneTerrain FindSceneTerrain(const Scene& scene, const std::string& scenePath, const std::string& named) {
  SceneTerrain terrain;
  terrain.Path = named.empty() ? DescriptionBeside(scenePath) : named;
  if (terrain.Path.empty()) return terrain;
  // A named description that is not one stops the run, as a mistyped name
  // would; one found beside the scene is only passed over.
  const auto unusable = [&terrain, &named](const std::string& problem) {
    if (!named.empty()) {
      terrain.Failure = Problem{named, problem};
    } else {
      terrain.Warnings.push_back(problem + "; not used");
    }
  };
  std::vector<uint8_t> bytes;
  if (const int error = ReadWholeFile(terrain.Path, bytes, LargestDescriptionBytes); error != 0) {
    if (error == EFBIG) {
      unusable(DescriptionTooLarge());
    } else if (!named.empty()) {
      terrain.Failure = Problem{named, "cannot read: " + ReadWholeFileProblem(named, error, LargestDescriptionBytes,
                                                                              "a terrain description")};
    } else {
      terrain.Warnings.push_back(
          "cannot be read: " +
          ReadWholeFileProblem(terrain.Path, error, LargestDescriptionBytes, "a terrain description") + "; not used");
    }
    return terrain;
  }
  const DescriptionRead read = ReadDescriptionJson(BytesText(bytes));
  if (!read.Problem.empty()) {
    unusable(read.Problem);
    return terrain;
  }
  if (!read.Warning.empty()) {
    // Only a warning even for a named file, as is a fingerprint mismatch below.
    terrain.Warnings.push_back(read.Warning + "; not used");
    return terrain;
  }
  terrain.Mesh = FindTerrainMesh(scene);
  if (!terrain.Mesh || !DescribesScene(read.Description, terrain.Mesh->Spacing, terrain.Mesh->Heights)) {
    terrain.Warnings.push_back("describes another scene (its fingerprint does not match); not used (convert " +
                               DemOfDescription(terrain.Path, scenePath) + " again, or give --no-terrain)");
    // A terrain mesh may have been found even though the description is for another scene, so it
    // is dropped too.
    terrain.Mesh.reset();
    return terrain;
  }
  terrain.Description = read.Description;
  return terrain;
}

PointKind VertexKind(const TerrainDescription& description, size_t vertex) {
  // Vertex 130 is row 1, column 1 of the mesh, so DEM point (2, 2). The vertex must be below Side
  // * Side.
  const size_t row = 2 * (vertex / Side), column = 2 * (vertex % Side);
  return description.Points[row * DescribedPoints + column];
}

bool AnyVertexInTheData(const TerrainDescription& description) {
  for (size_t vertex = 0; vertex < Side * Side; ++vertex) {
    if (VertexKind(description, vertex) != PointKind::Outside) return true;
  }
  return false;
}

std::vector<uint8_t> FacesInsideTheData(const SceneMesh& mesh, const TerrainDescription& description) {
  std::vector<uint8_t> kept(mesh.Faces.size(), 1);
  for (size_t f = 0; f < mesh.Faces.size(); ++f) {
    bool outside = true;
    // Corners serve directly as vertex numbers, so the mesh must be the terrain mesh itself. One
    // corner in the data keeps the face.
    for (uint32_t corner : mesh.Faces[f]) outside = outside && VertexKind(description, corner) == PointKind::Outside;
    kept[f] = outside ? 0 : 1;
  }
  return kept;
}

std::vector<uint8_t> CellsOfTheSolid(const TerrainDescription& description) {
  constexpr size_t Cells = Side - 1;
  std::vector<uint8_t> kept(Cells * Cells, 0);
  const auto inside = [&](size_t i, size_t j) { return VertexKind(description, i * Side + j) != PointKind::Outside; };
  for (size_t i = 0; i < Cells; ++i) {
    for (size_t j = 0; j < Cells; ++j) {
      // A vertex in the data keeps all the cells around it, so a corner contact can arise only at
      // a vertex outside.
      kept[i * Cells + j] = inside(i, j) || inside(i, j + 1) || inside(i + 1, j) || inside(i + 1, j + 1) ? 1 : 0;
    }
  }
  // Each pass adds cells only, so it ends; a cell added can make a new
  // corner contact, which the next pass joins.
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i + 1 < Cells; ++i) {
      for (size_t j = 0; j + 1 < Cells; ++j) {
        uint8_t* a = &kept[i * Cells + j];
        uint8_t* b = &kept[i * Cells + j + 1];
        uint8_t* c = &kept[(i + 1) * Cells + j];
        uint8_t* d = &kept[(i + 1) * Cells + j + 1];
        // Looks at the four cells around one inner vertex. If only (0, 0) and (1, 1) are kept, (0,
        // 1) is added and joins them by edges; that cell may then touch one in a row already
        // passed, hence the repeat.
        if (*a && *d && !*b && !*c) {
          *b = 1;
          changed = true;
        } else if (*b && *c && !*a && !*d) {
          *a = 1;
          changed = true;
        }
      }
    }
  }
  return kept;
}
