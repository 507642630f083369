#pragma once
// The colours of a scene's heights, which the preview draws and the export
// writes as vertex colours: a palette over the source's elevation in metres
// when a terrain description gives the scene's unit, over the scene's own
// heights when none does.
#include <optional>
#include <string>
#include <vector>

#include "platform/problem.h"
#include "companions/scene_read/palette.h"
#include "companions/scene_read/scene.h"
#include "companions/terrain_description/description.h"

// The palettes used when the user names none.
inline constexpr char MetresPaletteName[] = "terrain";
inline constexpr char UnitsPaletteName[] = "relative";

// A palette settled for one scene: z to the height the palette reads, and
// the palette with its percentages turned into those heights.
struct HeightColouring {
  Palette Resolved;
  // The height of a scene z is z * Scale - Offset: the source's elevation in
  // metres with a description, the scene's own units without one.
  double Scale = 1;
  double Offset = 0;
  bool InMetres = false;
};

// palette: the user's, or nullopt for the default ("terrain" with a
// description, "relative" without). Percentages resolve over the data's
// lowest to highest: with a description, the terrain mesh's points that lie
// not outside the data (the apron excluded); without one, every point of
// every mesh.
HeightColouring ColouringOfScene(const Scene& scene, const std::optional<Palette>& palette,
                                 const TerrainDescription* description);

// The display colour (0 to 1 a channel) of every point of a mesh: its
// material's colour when it has one, else its height's.
std::vector<Vector3> PointColours(const SceneMesh& mesh, const HeightColouring& colouring);

// The palette an option names: a built-in name, else a palette file (at
// most a few megabytes). A failure names the argument: "cannot be read:
// ..." or "line N: ...". Note tells, when a file of a built-in's name
// exists, that the built-in was taken.
Problem NamedPalette(const std::string& argument, Palette& palette, std::string& note);

// The note for a palette of heights (not only percentages) on a scene
// without a description, whose heights are then the scene's own units; ""
// otherwise.
std::string PaletteUnitsNote(const Palette& palette, const TerrainDescription* description);
