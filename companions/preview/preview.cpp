/*
 * Turns a preview command into a PNG file, a one-line report and a list of messages. RunPreview
 * drives the run: it checks options and names before reading anything, reads palette, scene and
 * terrain description while noting the inputs, then draws, writes the picture and makes the
 * report. DrawPreview fills one Drawing in stages, and each stage reads what the earlier ones set:
 * camera, frame, field of view, view, picture. Failures travel as a Problem, and the first one
 * ends the run; notes and warnings gather beside it and do not stop it.
 */
#include "companions/preview/preview.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include "companions/front_end/messages.h"
#include "platform/plain_file.h"
#include "platform/run_inputs.h"
#include "companions/preview/cast_shadows.h"
#include "companions/preview/map_marks.h"
#include "companions/preview/png.h"
#include "companions/preview/shade.h"
#include "companions/scene_read/conventions.h"
#include "companions/scene_read/file_beside.h"
#include "companions/scene_read/height_colours.h"
#include "companions/scene_read/mosaic_scenes.h"
#include "companions/scene_read/name_text.h"
#include "companions/scene_read/read_scene.h"
#include "companions/scene_read/scene_terrain.h"
#include "companions/scene_read/vector3.h"

namespace {

// Six significant digits, so 0.1234567 reads 0.123457 and 1234567 reads 1.23457e+06; the longest
// such text fits well within the 32 characters.
std::string Number(double value) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string Point(const Vector3& p) {
  std::string text = "(";
  text.append(Number(p[0])).append(", ").append(Number(p[1])).append(", ").append(Number(p[2])).append(")");
  return text;
}

std::string Quoted(const std::string& name) {
  std::string quoted = "\"";
  quoted += NameText(name);
  quoted += '"';
  return quoted;
}

// Whether the file's own ranges would hide most of what lies in front of
// the camera, and what they would need to be to show all of it.
void NoteHidingRanges(const Scene& scene, const SceneCamera& camera, const CameraFrame& frame,
                      std::vector<std::string>& notes) {
  size_t ahead = 0;
  size_t hidden = 0;
  double nearest = INFINITY;
  double farthest = 0;
  for (const SceneMesh& mesh : scene.Meshes) {
    for (const Vector3& point : mesh.Points) {
      const double depth = (point[0] - frame.Position[0]) * frame.Forward[0] +
                           (point[1] - frame.Position[1]) * frame.Forward[1] +
                           (point[2] - frame.Position[2]) * frame.Forward[2];
      // Points behind the camera, or level with it, count neither as ahead nor as hidden; written
      // as a negation, the test also skips a depth that is NaN.
      if (!(depth > 0)) continue;
      ++ahead;
      nearest = std::min(nearest, depth);
      farthest = std::max(farthest, depth);
      if (depth < camera.NearRange || depth > camera.FarRange) ++hidden;
    }
  }
  // Exactly half hidden is not yet worth a note: 1 of 2 points returns here, 2 of 3 goes on and
  // reports 66.7%. The test for zero also keeps the division below from 0 / 0.
  if (ahead == 0 || hidden * 2 <= ahead) return;
  // One line: what the ranges hide, and the ranges that would show it all.
  const double share = std::round(1000.0 * static_cast<double>(hidden) / static_cast<double>(ahead)) / 10;
  std::string note = "camera " + Quoted(camera.Name) + " ranges " + Number(camera.NearRange) + " to " +
                     Number(camera.FarRange) + " hide " + Number(share) + "% of the scene in other viewers; set ";
  // At least one of these two is true here, because some point was hidden, and it lies either
  // before the near range or beyond the far one. The last branch below therefore means the near
  // range alone.
  const bool nearTooFar = nearest < camera.NearRange;
  const bool farTooNear = farthest > camera.FarRange;
  if (nearTooFar && farTooNear) {
    // Rounded outwards so that the outermost points stay inside: depths from 12.7 to 340.2 give 12
    // to 341.
    note += "its ranges to " + Number(std::floor(nearest)) + " to " + Number(std::ceil(farthest));
  } else if (farTooNear) {
    note += "its far range to " + Number(std::ceil(farthest)) + " or more";
  } else {
    note += "its near range to " + Number(std::floor(nearest)) + " or less";
  }
  notes.push_back(note);
}

// The scene as it is drawn: with a description, the terrain mesh without
// the faces wholly outside the data, so the background shows through them
// and they cast no shadow.
// Drops the terrain mesh's faces wholly outside the data; how many.
size_t CutToTheData(SceneMesh& mesh, const TerrainDescription& description) {
  const std::vector<uint8_t> kept = FacesInsideTheData(mesh, description);
  // Kept faces move down in place and in order. next never passes f, so no face is overwritten
  // before it is read: with kept 1, 0, 1, 1, faces 0, 2 and 3 end at 0, 1 and 2, and one is
  // dropped. The points stay as they are, so the corner indices of the faces remain valid.
  size_t next = 0;
  for (size_t f = 0; f < mesh.Faces.size(); ++f) {
    if (kept[f] != 0) mesh.Faces[next++] = mesh.Faces[f];
  }
  // Counted before the resize, while the size is still the original number of faces.
  const size_t dropped = mesh.Faces.size() - next;
  mesh.Faces.resize(next);
  return dropped;
}

// Works on a copy, so the caller's scene keeps all its faces. Without a terrain mesh the copy
// comes back uncut and the two face counts in drawing are left alone.
Scene WithoutFacesOutside(const Scene& scene, const TerrainDescription& description, Drawing& drawing) {
  Scene drawn = scene;
  const std::optional<TerrainMesh> terrain = FindTerrainMesh(scene);
  if (!terrain) return drawn;
  // The index was found in scene, and holds for the copy because its meshes are in the same order.
  SceneMesh& mesh = drawn.Meshes[terrain->Index];
  drawing.TerrainFaces = mesh.Faces.size();
  drawing.FacesOutside = CutToTheData(mesh, description);
  return drawn;
}

}  // namespace

Problem DrawPreview(const Scene& scene, const PreviewOptions& options, Drawing& drawing,
                    std::vector<std::string>& notes, const PreviewTerrain& terrain) {
  // Measured on the whole scene, before any face is cut, so that dropping faces outside the data
  // does not move the default camera, the map's extent, the depth range or the shadow maps.
  const SceneBox box = BoxOfScene(scene);
  // Height over width, 0.75 for 1024x768. The cast matters: in integers 768 / 1024 would be 0. The
  // width must not be 0, which ParsePictureSize ensures for a whole run.
  const double aspect = static_cast<double>(options.Height) / options.Width;
  // True while the camera is one of the scene's own; the note on hiding ranges is about the file's
  // ranges and makes no sense for a default camera.
  bool fromFile = false;
  if (!options.CameraName.empty()) {
    const auto found = std::find_if(scene.Cameras.begin(), scene.Cameras.end(), [&](const SceneCamera& c) {
      // Messages and the report show a name as NameText gives it, so both that form and the stored
      // one are accepted. Of several cameras that match, the first is taken.
      return c.Name == options.CameraName || NameText(c.Name) == options.CameraName;
    });
    if (found == scene.Cameras.end()) {
      std::string names;
      for (const SceneCamera& c : scene.Cameras) names += (names.empty() ? "" : ", ") + Quoted(c.Name);
      return Problem{options.ScenePath,
                     "has no camera named " + Quoted(options.CameraName) +
                         (names.empty() ? std::string(" (it has no camera at all)") : " (its cameras: " + names + ")")};
    }
    drawing.Camera = *found;
    fromFile = true;
  } else if (!scene.Cameras.empty()) {
    drawing.Camera = scene.Cameras.front();
    fromFile = true;
  } else {
    drawing.Camera = DefaultCamera(box, aspect);
    notes.push_back("the scene has no camera; drawing it from the south-west, above");
  }
  if (!FrameOfCamera(drawing.Camera, drawing.Frame)) {
    // The note is put together before the camera is replaced, as it names the one that failed.
    notes.push_back("camera " + Quoted(drawing.Camera.Name) + " looks nowhere (" +
                    CameraWithoutDirection(drawing.Camera) + "); drawing from the south-west, above");
    drawing.Camera = DefaultCamera(box, aspect);
    fromFile = false;
    // The frame must follow the new camera: the depth range, the view and the map marks below all
    // read it.
    FrameOfCamera(drawing.Camera, drawing.Frame);
  }
  // A field of view given in the options wins over the camera's own, and then no note is made
  // about the camera's value.
  if (options.FieldOfView > 0) {
    drawing.FieldOfView = options.FieldOfView;
  } else {
    const FieldOfView fov = UsableFieldOfView(drawing.Camera.FieldOfViewDegrees);
    if (fov.Replaced) {
      notes.push_back("camera " + Quoted(drawing.Camera.Name) + " has a field of view of " +
                      Number(drawing.Camera.FieldOfViewDegrees) + " degrees, outside 0 to 180; using " +
                      Number(fov.Degrees));
    }
    if (FocalLengthWithoutView(drawing.Camera)) {
      notes.push_back("camera " + Quoted(drawing.Camera.Name) + " has a focal length of " +
                      Number(drawing.Camera.FocalLength) + " mm, which gives no field of view; using " +
                      Number(fov.Degrees));
    }
    drawing.FieldOfView = fov.Degrees;
  }

  std::vector<SceneLight> lights;
  for (const SceneLight& light : scene.Lights) {
    // A light with an infinite or NaN value is left out, since one NaN would spread through every
    // sum it enters.
    if (Finite(light.Position) && Finite(light.Colour) && std::isfinite(light.Multiplier)) lights.push_back(light);
  }
  // This also covers a scene whose lights were all left out above, so lights is not empty from
  // here on.
  if (lights.empty()) lights.push_back(DefaultLight(drawing.Camera));

  if (fromFile) NoteHidingRanges(scene, drawing.Camera, drawing.Frame, notes);
  // The camera's own ranges cut the scene only on request; otherwise the range is fitted to the
  // scene's box as seen from the frame.
  const DepthRange depth = options.HonourRanges ? ClampDepthRange(drawing.Camera.NearRange, drawing.Camera.FarRange)
                                                : DepthRangeOfBox(drawing.Frame, box);
  drawing.Used = options.Map
                     ? MapView(box, drawing.Camera.Position, drawing.Camera.Target, options.Width, options.Height)
                     : CameraView(drawing.Frame, drawing.FieldOfView, depth, options.Width, options.Height);
  // Set after the view is assigned, which would overwrite it, and before BlankPicture, which sizes
  // the picture's buffers by it.
  drawing.Used.Samples = options.Samples;
  // Lives to the end of the function because drawn may refer to it. The scene is copied only when
  // a description calls for a cut.
  Scene cut;
  if (terrain.Description != nullptr) cut = WithoutFacesOutside(scene, *terrain.Description, drawing);
  const Scene& drawn = terrain.Description != nullptr ? cut : scene;
  const Shadows shadows = CastShadows(drawn, box, lights, ShadowMapSide(options.Width, options.Height));
  drawing.Result = BlankPicture(drawing.Used, options.Background);
  // The cut scene is drawn, but its colouring is worked out from the whole one.
  DrawScene(drawn,
            terrain.Colouring ? *terrain.Colouring : ColouringOfScene(scene, terrain.Colours, terrain.Description),
            drawing.Used, lights, shadows, drawing.Result);
  // With several samples a pixel, Rgb is empty until this call averages the samples into it and
  // frees them.
  ResolvePicture(drawing.Result);
  drawing.CoveredPixels = CoveredPixels(drawing.Result);
  // The marks go on last: resolving writes Rgb anew from the samples and would lose anything drawn
  // there earlier.
  if (options.Map) {
    DrawMapMarks(drawing.Used, drawing.Camera, drawing.Frame, drawing.FieldOfView, lights, drawing.Result);
  }
  return {};
}

std::string DrawingLine(const Drawing& drawing, bool map) {
  const double pixels = static_cast<double>(drawing.Result.Width) * drawing.Result.Height;
  // One decimal: 600000 of the 786432 pixels of 1024x768 is 762.9 thousandths, rounded to 763 and
  // shown as 76.3%. The picture must have at least one pixel.
  const double share = std::round(1000.0 * static_cast<double>(drawing.CoveredPixels) / pixels) / 10;
  return std::string(map ? "map of camera " : "camera ") + Quoted(drawing.Camera.Name) + ": position " +
         Point(drawing.Camera.Position) + ", target " + Point(drawing.Camera.Target) + ", field of view " +
         Number(drawing.FieldOfView) + " degrees, near " + Number(drawing.Used.Depth.Near) + ", far " +
         Number(drawing.Used.Depth.Far) + "; the scene covers " + Number(share) + "% of the picture\n";
}

namespace {

// The options as typed, checked and turned into numbers.
Problem CheckedOptions(const PreviewCommand& command, PreviewOptions& options) {
  // Starts from the options as given, then overwrites size and background from their texts. After
  // a problem the result may be half filled and is not to be used.
  options = command.Options;
  if (!ParsePictureSize(command.Size, options.Width, options.Height)) {
    return Problem{"--size", "\"" + command.Size + "\" is not WIDTHxHEIGHT with each side from 1 to 16384"};
  }
  if (!ParseColour(command.Background, options.Background)) {
    return Problem{"--background", "\"" + command.Background + "\" is not a colour RRGGBB of six hexadecimal digits"};
  }
  // The flag tells a typed 0, which is refused, from the default 0, which stands for the camera's
  // own. The negated test refuses NaN as well.
  if (command.FieldOfViewGiven && !(options.FieldOfView > 0 && options.FieldOfView < 180)) {
    char degrees[32];
    (void)std::snprintf(degrees, sizeof degrees, "%g", options.FieldOfView);
    return Problem{"--fov", std::string(degrees) + " is not above 0 and below 180 degrees"};
  }
  return {};
}

// The picture is a PNG whatever its name, so a name that says otherwise
// would mislead whoever opens it. A FIFO or a character device
// (/dev/stdout, a pipe a reader takes the picture from) is written through
// under any name.
Problem PictureNameProblem(const std::string& path) {
  struct stat status {};
  // stat follows symbolic links, so a link to a pipe counts as one. A path that does not exist yet
  // fails here and is judged by its name.
  if (stat(path.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode))) return {};
  const std::string ending = ".png";
  const size_t stem = path.size() > ending.size() ? path.size() - ending.size() : 0;
  // Something must stand before the ending: "a.PNG" passes with stem 1, while ".png" (stem 0) and
  // "out/.png" (a slash just before the ending) are refused.
  if (stem > 0 && path[stem - 1] != '/' && SameIgnoringCase(path.substr(stem), ending)) return {};
  return Problem{path, "the picture is a PNG; give it a name that ends in .png"};
}

// The report's line on the description used.
std::string TerrainLine(const std::string& path, const TerrainDescription& description, const std::string& colours,
                        const Drawing& drawing) {
  std::string line =
      "terrain description " + PrintableText(path) + ": 1 unit = " + Number(description.MetresPerUnit) + " m";
  if (description.VerticalExaggeration != 1) line += ", heights x" + Number(description.VerticalExaggeration);
  line += "; coloured by elevation in metres (palette \"" +
          PrintableText(colours.empty() ? MetresPaletteName : colours) + "\"); " +
          std::to_string(drawing.FacesOutside) + " of " + std::to_string(drawing.TerrainFaces) +
          " faces lie outside the data and are not drawn\n";
  return line;
}

// The drawing and its picture's bytes; the notes as messages on the scene.
// A mosaic's tiles without their faces wholly outside the data, each by its
// own description, as a described scene is drawn.
void CutTilesToTheData(MosaicScenes& mosaic) {
  for (PlacedTile& tile : mosaic.Tiles) CutToTheData(tile.TileScene.Meshes[tile.Mesh.Index], tile.Description);
}

// The notes are passed on even when the drawing returns a problem. If memory runs out instead, the
// exception leaves before the loop and messages gains nothing.
Problem DrawPicture(const Scene& scene, const PreviewOptions& options, const PreviewTerrain& terrain, Drawing& drawing,
                    std::vector<Message>& messages) {
  std::vector<std::string> notes;
  Problem drawn = DrawPreview(scene, options, drawing, notes, terrain);
  for (std::string& note : notes) messages.push_back(Message{MessageKind::Note, options.ScenePath, std::move(note)});
  return drawn;
}

}  // namespace

CompanionRun RunPreview(const PreviewCommand& command) {
  CompanionRun run;
  PreviewOptions options;
  run.Failure = CheckedOptions(command, options);
  if (Failed(run.Failure)) return run;
  run.Failure = PictureNameProblem(options.PicturePath);
  if (Failed(run.Failure)) return run;
  RunInputs read;
  PreviewTerrain terrain;
  if (!options.Colours.empty()) {
    Palette palette;
    std::string note;
    run.Failure = NamedPalette(options.Colours, palette, note);
    if (Failed(run.Failure)) return run;
    // Only a palette read from a file is an input that the picture could overwrite.
    if (!BuiltInPalette(options.Colours)) NoteInput(read, options.Colours, "the palette");
    if (!note.empty()) run.Messages.push_back(Message{MessageKind::Note, options.Colours, note});
    terrain.Colours = std::move(palette);
  }
  Scene scene;
  // terrain.Description will point into this object, so it has to stay in place until the report
  // is written.
  SceneTerrain found;
  if (NamesAMosaic(options.ScenePath)) {
    MosaicScenes mosaic;
    run.Failure = ReadMosaicScenesToWrite(options.ScenePath, options.TerrainPath, mosaic, read);
    if (Failed(run.Failure)) return run;
    // Settled while the tiles still have all their faces, as a single scene's colours also come
    // from the uncut scene.
    terrain.Colouring = ColouringOfMosaic(mosaic, terrain.Colours);
    if (!options.NoTerrain) CutTilesToTheData(mosaic);
    if (!options.NoTerrain && !AnyTileVertexInTheData(mosaic)) {
      run.Messages.push_back(Message{MessageKind::Warning, options.ScenePath,
                                     "its tiles' descriptions say no point of the terrain holds data, so none of it "
                                     "is drawn; --no-terrain draws the mosaic whole"});
    }
    // terrain.Description stays null for a mosaic: its tiles are already cut, so DrawPreview does
    // not cut again, and the report has no line on a description.
    scene = MosaicAsOneScene(mosaic);
  } else {
    run.Failure = ReadSceneFile(options.ScenePath, scene);
    if (Failed(run.Failure)) return run;
    NoteInput(read, options.ScenePath, "the scene");
    // With NoTerrain, found keeps its defaults, so the checks below find no failure, warning or
    // description.
    if (!options.NoTerrain) found = FindSceneTerrain(scene, options.ScenePath, options.TerrainPath);
    if (Failed(found.Failure)) {
      run.Failure = found.Failure;
      return run;
    }
    for (std::string& warning : found.Warnings) {
      run.Messages.push_back(Message{MessageKind::Warning, found.Path, std::move(warning)});
    }
    if (found.Description) terrain.Description = &*found.Description;
    if (!found.Path.empty()) NoteInput(read, found.Path, "the terrain description");
    if (found.Description && found.Mesh && !AnyVertexInTheData(*found.Description)) {
      run.Messages.push_back(Message{MessageKind::Warning, found.Path,
                                     "says no point of the terrain holds data, so none of it is drawn; "
                                     "--no-terrain draws the scene whole"});
    }
  }
  // Placed after the last input is noted and before the drawing, so that a clash is reported
  // without the cost of a picture.
  run.Failure = OutputAmongInputs(options.PicturePath, read);
  if (Failed(run.Failure)) return run;
  // Applies only to a palette the user named, and not to a mosaic, whose colouring is already
  // settled.
  if (terrain.Colours && !terrain.Colouring) {
    if (std::string note = PaletteUnitsNote(*terrain.Colours, terrain.Description); !note.empty()) {
      run.Messages.push_back(Message{MessageKind::Note, options.Colours, std::move(note)});
    }
  }
  Drawing drawing;
  try {
    run.Failure = DrawPicture(scene, options, terrain, drawing, run.Messages);
  } catch (const std::bad_alloc&) {
    // A picture of up to 16384 x 16384 pixels takes up to 10.7 GB while it
    // is drawn: four samples a pixel of 8 bytes each, then 8 bytes a pixel
    // resolved.
    run.Failure = Problem{"", "not enough memory for a picture of " + command.Size};
  }
  if (Failed(run.Failure)) return run;
  run.Failure = WritePngFile(drawing.Result, options.Small ? PngPacking::Small : PngPacking::Fast, options.PicturePath);
  if (Failed(run.Failure)) return run;
  // The report is made only once the picture is written; a failed run returns its messages without
  // one.
  run.Report = DrawingLine(drawing, options.Map);
  if (terrain.Description != nullptr) {
    run.Report += TerrainLine(found.Path, *terrain.Description, options.Colours, drawing);
  }
  return run;
}

// Splits at the first x, so "1024x768x2" fails on the x left in its second part. When only the
// height is bad, width has already been changed.
bool ParsePictureSize(const std::string& text, int& width, int& height) {
  const size_t cross = text.find('x');
  if (cross == std::string::npos) return false;
  auto side = [](const std::string& digits, int& value) {
    // Five digits at most keep the value below 100000, so it cannot overflow an int before the
    // range check. Leading zeros count as digits: "00800" is 800, "000800" is refused.
    if (digits.empty() || digits.size() > 5) return false;
    value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= LargestPictureSide;
  };
  return side(text.substr(0, cross), width) && side(text.substr(cross + 1), height);
}

// Channels are stored as they are read, so a bad digit late in the text leaves the earlier ones
// changed: "87CEZZ" returns false with 135 and 206 already in colour.
bool ParseColour(const std::string& text, uint8_t (&colour)[3]) {
  const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (digits.size() != 6) return false;
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < 3; ++i) {
    const int high = nibble(digits[2 * i]);
    const int low = nibble(digits[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // Two digits make one byte: in "87CEEB", 87 gives 8 * 16 + 7 = 135, CE gives 206 and EB gives
    // 235.
    colour[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}
