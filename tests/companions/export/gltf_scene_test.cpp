// The glTF document of small scenes, read back through its JSON and its
// buffer: the turn to y up, positions, colours, the cameras' orientation and
// projection, and the lights. Orientations are checked by rotating the
// node's local axes with its quaternion, as glTF defines it.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "companions/export/export_run.h"
#include "companions/export/gltf_scene.h"
#include "companions/scene_read/palette.h"

namespace {

using nlohmann::json;

// A 3 x 3 terrain in tervolk's layout, a red box face, a camera and a light.
Scene SmallScene() {
  // The tests below repeat these coordinates as literals: moving a point or the light changes the
  // box centre, depths and directions they expect. The order matters too, since meshes, camera and
  // light become nodes 1 to 4.
  Scene scene;
  SceneMesh land;
  land.Name = "Landscape";
  for (int r = 0; r < 3; ++r) {
    // Heights alternate like a chessboard between 100 and 150, so neighbours in a row or column
    // differ and the colour ramp has just its two ends in use.
    for (int c = 0; c < 3; ++c) land.Points.push_back({60.0 * c, 60.0 * r, 100.0 + 50 * ((r + c) % 2)});
  }
  for (uint32_t r = 0; r < 2; ++r) {
    for (uint32_t c = 0; c < 2; ++c) {
      // Corners run anticlockwise seen from above: the first face is 0, 4, 3, or (0, 0), (60, 60),
      // (0, 60). The reverse order would turn the normals down and fail the test that wants them
      // up.
      land.Faces.push_back({3 * r + c, 3 * (r + 1) + c + 1, 3 * (r + 1) + c});
      land.Faces.push_back({3 * r + c + 1, 3 * (r + 1) + c + 1, 3 * r + c});
    }
  }
  scene.Meshes.push_back(land);
  SceneMesh red;
  red.Name = "Red";
  red.Points = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  red.Faces = {{0, 1, 2}};
  red.HasMaterialColour = true;
  // The middle value 0.5 shows whether the display curve was undone; 0 and 1 stay the same either
  // way.
  red.MaterialColour = {1, 0.5, 0};
  scene.Meshes.push_back(red);
  SceneCamera camera;
  camera.Name = "Camera01";
  // Camera and target share x = 60, so the line of sight has no sideways part and the expected
  // direction is easy to work out.
  camera.Position = {60, -200, 300};
  camera.Target = {60, 60, 100};
  camera.FieldOfViewDegrees = 60;
  scene.Cameras.push_back(camera);
  SceneLight light;
  light.Name = "Light01";
  light.Position = {-1000, 1000, 500};
  light.Colour = {0.5, 0.25, 1};
  scene.Lights.push_back(light);
  return scene;
}

// The parser throws on malformed JSON and on invalid UTF-8, so either one fails the calling test
// here.
json Parse(const GltfDocument& document) { return json::parse(document.Json); }

using Vec = std::array<double, 3>;

// v rotated by the unit quaternion q = (x, y, z, w).
Vec Rotate(const json& q, const Vec& v) {
  // The quaternion must have length 1, or the formula stretches the vector as well as turning it.
  // With s the square root of 1/2, (-s, 0, 0, s) takes (0, 0, 1) to t = (0, 2s, 0) and then to (0,
  // 1, 0), the turn expected of the root node.
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // v + 2 w (u x v) + 2 u x (u x v), u = (x, y, z)
  const Vec t = {2 * (y * v[2] - z * v[1]), 2 * (z * v[0] - x * v[2]), 2 * (x * v[1] - y * v[0])};
  return {v[0] + w * t[0] + (y * t[2] - z * t[1]), v[1] + w * t[1] + (z * t[0] - x * t[2]),
          v[2] + w * t[2] + (x * t[1] - y * t[0])};
}

// The length must not be zero: the division would give NaN, which no EXPECT_NEAR accepts.
Vec Unit(Vec v) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / l, v[1] / l, v[2] / l};
}

// The camera's frame is lib3ds's, worked out in single precision.
constexpr double FrameTolerance = 1e-6;

void ExpectNear(const Vec& got, const Vec& want, const char* what) {
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(got[size_t(k)], want[size_t(k)], FrameTolerance) << what << " component " << k;
}

// The result refers into the caller's document, which must therefore be a named object that
// outlives it. With duplicate names the first node wins.
const json& NodeNamed(const json& gltf, const std::string& name) {
  for (const json& node : gltf["nodes"]) {
    if (node.value("name", "") == name) return node;
  }
  // The static null gives the reference something to point at after the function returns. The
  // failure is recorded but does not stop the caller.
  static const json none;
  ADD_FAILURE() << "no node " << name;
  return none;
}

// Meant for accessors of three floats per element, packed without gaps: positions, normals and
// colours.
std::vector<float> Floats(const GltfDocument& document, const json& gltf, int accessor) {
  const json& a = gltf["accessors"][size_t(accessor)];
  const json& view = gltf["bufferViews"][a["bufferView"].get<size_t>()];
  // An accessor may omit its byteOffset, which then counts as 0; the view's own offset is expected
  // to be present.
  const size_t offset = view["byteOffset"].get<size_t>() + a.value("byteOffset", size_t{0});
  std::vector<float> values(a["count"].get<size_t>() * 3);
  for (size_t i = 0; i < values.size(); ++i) {
    const uint8_t* b = document.Binary.data() + offset + 4 * i;
    // glTF buffers are little-endian, so the word is put together by shifts and does not depend on
    // the host's byte order. The bytes 00 00 80 3F give 0x3F800000, which is 1.0.
    values[i] =
        std::bit_cast<float>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
  }
  return values;
}

// A glb's JSON and binary chunks, as the document they were made from.
GltfDocument FromGlb(const std::vector<uint8_t>& glb) {
  // Each byte is widened before its shift; as an int, a high byte of 0x80 or more shifted by 24
  // would reach the sign bit.
  const auto word = [&](size_t at) {
    return size_t{glb[at]} | size_t{glb[at + 1]} << 8 | size_t{glb[at + 2]} << 16 | size_t{glb[at + 3]} << 24;
  };
  GltfDocument document;
  // The stored length includes the padding spaces, which stay in the text and do no harm when it
  // is parsed.
  const size_t jsonLength = word(12);
  document.Json.assign(glb.begin() + 20, glb.begin() + 20 + static_cast<long>(jsonLength));
  // The binary chunk begins with its own length and type, so its data lies 8 bytes further on. The
  // glb must have such a chunk; the scene used here supplies one.
  const size_t binary = 20 + jsonLength;
  document.Binary.assign(glb.begin() + static_cast<long>(binary + 8),
                         glb.begin() + static_cast<long>(binary + 8 + word(binary)));
  return document;
}

// The linear value glTF keeps for a display (sRGB) value.
float Linear(double display) {
  // Small values follow a straight line, the rest a power curve: display 0.25 becomes about 0.051
  // and 0.5 about 0.214.
  return static_cast<float>(display <= 0.04045 ? display / 12.92 : std::pow((display + 0.055) / 1.055, 2.4));
}

TEST(GltfScene, VertexColoursFollowThePaletteInTheSourcesMetresWithADescription) {
  const Scene scene = SmallScene();  // heights 100 and 150
  ExportOptions options;
  // A grey ramp from black at 0 to white at 100, so a height in metres reads directly as a
  // percentage of display brightness.
  options.Colours = ReadPalette("0 0 0 0\n100 255 255 255\n").Result;
  // 1 unit = 0.5 m, 25 m added by the import: 100 is 25 m, 150 is 50 m.
  TerrainDescription description;
  description.MetresPerUnit = 0.5;
  // The offset is taken off after scaling: 100 * 0.5 - 25 = 25 and 150 * 0.5 - 25 = 50, hence the
  // greys 0.25 and 0.5. Without a description the raw heights 100 and 150 lie at or beyond the
  // last stop, and both come out white.
  description.HeightOffsetMetres = 25;
  const struct {
    const char* Name;
    const TerrainDescription* Description;
    double Low, High;
  } cases[] = {{"with a description", &description, 0.25, 0.5}, {"in scene units", nullptr, 1, 1}};
  for (const auto& c : cases) {
    const ExportResult result = ExportScene(scene, ExportFormat::Glb, options, c.Description);
    ASSERT_EQ(result.Failure.Reason, "") << c.Name;
    const GltfDocument document = FromGlb(result.Bytes);
    const json gltf = Parse(document);
    const std::vector<float> colours =
        Floats(document, gltf, gltf["meshes"][0]["primitives"][0]["attributes"]["COLOR_0"]);
    // Nine points of three components; the size is asserted because the loop below indexes without
    // a check.
    ASSERT_EQ(colours.size(), 27u) << c.Name;
    for (size_t i = 0; i < 9; ++i) {
      const double display = scene.Meshes[0].Points[i][2] == 100 ? c.Low : c.High;
      for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(colours[3 * i + k], Linear(display), 1e-6) << c.Name << ", point " << i;
    }
  }
}

TEST(GltfScene, OneRootTurnsTheSceneToYUpAndKeepsEveryName) {
  const GltfDocument document = BuildGltfDocument(SmallScene(), {});
  ASSERT_EQ(document.Failure.Reason, "");
  const json gltf = Parse(document);
  EXPECT_EQ(gltf["asset"]["version"], "2.0");
  // Node 0 is the scene's single root, so its rotation reaches each object and the children keep
  // their z up coordinates.
  EXPECT_EQ(gltf["scenes"][0]["nodes"], json::array({0}));
  const json& root = gltf["nodes"][0];
  // z up turned to y up, and y to -z: a rotation, so nothing is mirrored.
  ExpectNear(Rotate(root["rotation"], {0, 0, 1}), {0, 1, 0}, "scene up");
  ExpectNear(Rotate(root["rotation"], {0, 1, 0}), {0, 0, -1}, "scene north");
  ExpectNear(Rotate(root["rotation"], {1, 0, 0}), {1, 0, 0}, "scene east");
  // Children come as meshes, then cameras, then lights.
  EXPECT_EQ(root["children"], json::array({1, 2, 3, 4}));
  EXPECT_EQ(gltf["nodes"][1]["name"], "Landscape");
  EXPECT_EQ(gltf["nodes"][2]["name"], "Red");
  EXPECT_EQ(gltf["nodes"][3]["name"], "Camera01");
  EXPECT_EQ(gltf["nodes"][4]["name"], "Light01");
  EXPECT_EQ(gltf["extensionsUsed"], json::array({"KHR_lights_punctual"}));
}

// 3DS names are bytes of code page 437; a glTF document is UTF-8 throughout,
// so a name with a byte above 127 (or a control code) must still give a
// document, with the characters the bytes stand for.
TEST(GltfScene, NamesOfAnyBytesBecomeUtf8) {
  Scene scene = SmallScene();
  // 0x84 is "ä" in code page 437, but a stray continuation byte in UTF-8.
  scene.Meshes[0].Name = "Gel\x84nde";
  // The escape code and 0xFF become a left arrow and a no-break space, while the printable "[0m"
  // between them passes unchanged.
  scene.Cameras[0].Name = "Cam\x1B[0m\xFF";
  // 0xC3 opens a two-byte UTF-8 sequence; copied raw at the end of a name it would leave that
  // sequence unfinished.
  scene.Lights[0].Name = "\xC3";
  const GltfDocument document = BuildGltfDocument(scene, {});
  ASSERT_EQ(document.Failure.Reason, "");
  const json gltf = Parse(document);
  EXPECT_EQ(gltf["nodes"][1]["name"], "Gelände");
  EXPECT_EQ(gltf["nodes"][3]["name"], "Cam←[0m\xC2\xA0");
  EXPECT_EQ(gltf["nodes"][4]["name"], "├");
}

TEST(GltfScene, MeshesCarryTheirPointsNormalsAndColours) {
  const Scene scene = SmallScene();
  GltfOptions options;
  options.MetresPerUnit = 0.5;
  const GltfDocument document = BuildGltfDocument(scene, options);
  const json gltf = Parse(document);
  const json& land = gltf["meshes"][0]["primitives"][0];
  const std::vector<float> positions = Floats(document, gltf, land["attributes"]["POSITION"]);
  ASSERT_EQ(positions.size(), 27u);
  for (size_t i = 0; i < 9; ++i) {
    // Scaling is the one change made to the points, with no swap of axes. The comparison can be
    // exact because halving loses nothing in binary floating point.
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(positions[3 * i + k], float(scene.Meshes[0].Points[i][k] * 0.5)) << i;
  }
  const json& position = gltf["accessors"][land["attributes"]["POSITION"].get<size_t>()];
  // The bounds describe the stored, scaled values: heights 100 to 150 become 50 to 75, and the
  // grid's far edge 120 becomes 60.
  EXPECT_EQ(position["min"], json::array({0.0, 0.0, 50.0}));
  EXPECT_EQ(position["max"], json::array({60.0, 60.0, 75.0}));
  const std::vector<float> normals = Floats(document, gltf, land["attributes"]["NORMAL"]);
  for (size_t i = 0; i < 9; ++i) {
    const double length = std::hypot(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
    EXPECT_NEAR(length, 1, 1e-6) << i;
    // Component 2 is up here, as the mesh data is still in the scene's axes.
    EXPECT_GT(normals[3 * i + 2], 0) << "the terrain's normals point up, point " << i;
  }
  // The ramp runs from the lowest to the highest point: two colours only.
  const std::vector<float> colours = Floats(document, gltf, land["attributes"]["COLOR_0"]);
  // Points 0 and 2 are both 100 high and must match; point 1, at 150, must differ.
  EXPECT_EQ(std::vector<float>(colours.begin(), colours.begin() + 3),
            std::vector<float>(colours.begin() + 6, colours.begin() + 9));
  EXPECT_NE(std::vector<float>(colours.begin(), colours.begin() + 3),
            std::vector<float>(colours.begin() + 3, colours.begin() + 6));
  // glTF multiplies the base colour factor into the vertex colours, so a factor here would tint
  // the ramp. The default is white.
  EXPECT_FALSE(gltf["materials"][land["material"].get<size_t>()]["pbrMetallicRoughness"].contains("baseColorFactor"));
  // The red mesh: its diffuse colour, linear, as the base colour.
  const json& red = gltf["meshes"][1]["primitives"][0];
  // A mesh with a material colour takes no height colours.
  EXPECT_FALSE(red["attributes"].contains("COLOR_0"));
  const json& factor = gltf["materials"][red["material"].get<size_t>()]["pbrMetallicRoughness"]["baseColorFactor"];
  EXPECT_DOUBLE_EQ(factor[0].get<double>(), 1.0);
  EXPECT_NEAR(factor[1].get<double>(), 0.21404, 1e-5);
  EXPECT_DOUBLE_EQ(factor[2].get<double>(), 0.0);
  EXPECT_DOUBLE_EQ(factor[3].get<double>(), 1.0);
}

TEST(GltfScene, TheCameraLooksAtItsTargetWithTheVerticalFieldOfItsAspect) {
  const Scene scene = SmallScene();
  const struct {
    double Aspect;
    double MetresPerUnit;
  } cases[] = {{4.0 / 3.0, 1}, {16.0 / 9.0, 1}, {1, 0.25}};
  for (const auto& c : cases) {
    GltfOptions options;
    options.AspectRatio = c.Aspect;
    options.MetresPerUnit = c.MetresPerUnit;
    const json gltf = Parse(BuildGltfDocument(scene, options));
    const json& node = NodeNamed(gltf, "Camera01");
    const json& camera = gltf["cameras"][node["camera"].get<size_t>()];
    EXPECT_EQ(camera["type"], "perspective");
    const json& p = camera["perspective"];
    EXPECT_DOUBLE_EQ(p["aspectRatio"].get<double>(), c.Aspect);
    // The scene's 60 degrees span the picture's width, while yfov spans its height, so the tangent
    // of the half angle is divided by the aspect. At 4:3, tan 30 = 0.577 becomes 0.433, a vertical
    // field of about 46.8 degrees.
    EXPECT_NEAR(p["yfov"].get<double>(), 2 * std::atan(std::tan(std::numbers::pi / 6) / c.Aspect), 1e-12);
    // Target minus position: (60 - 60, 60 + 200, 100 - 300).
    const Vec forward = Unit({0, 260, -200});
    // A glTF camera looks along its local -z, with +x to the right and +y up. The root's turn is
    // left out, so the result is in scene axes.
    ExpectNear(Rotate(node["rotation"], {0, 0, -1}), forward, "line of sight");
    const Vec right = Rotate(node["rotation"], {1, 0, 0});
    EXPECT_NEAR(right[2], 0, FrameTolerance) << "an unbanked camera's right stays level";
    EXPECT_GT(Rotate(node["rotation"], {0, 1, 0})[2], 0) << "the picture's up points up";
    // The position is scaled but not turned, for the same reason.
    EXPECT_EQ(node["translation"], json::array({60 * c.MetresPerUnit, -200 * c.MetresPerUnit, 300 * c.MetresPerUnit}));
    // Every point of the scene lies between the planes.
    double nearest = 1e300, farthest = 0;
    for (const SceneMesh& mesh : scene.Meshes) {
      for (const Vector3& q : mesh.Points) {
        // Depth is the offset from the camera projected on the line of sight, in scene units. The
        // nearest terrain points, at y = 0 and height 150, lie about 250 away and the farthest
        // about 376; the planes are in metres, so the checks below scale these.
        const double depth = (q[0] - 60) * forward[0] + (q[1] + 200) * forward[1] + (q[2] - 300) * forward[2];
        nearest = std::min(nearest, depth);
        farthest = std::max(farthest, depth);
      }
    }
    EXPECT_GT(p["znear"].get<double>(), 0);
    EXPECT_LE(p["znear"].get<double>(), nearest * c.MetresPerUnit);
    EXPECT_GE(p["zfar"].get<double>(), farthest * c.MetresPerUnit);
  }
}

TEST(GltfScene, ABankTurnsThePictureAboutTheLineOfSight) {
  Scene scene = SmallScene();
  const json level = Parse(BuildGltfDocument(scene, {}));
  scene.Cameras[0].BankDegrees = 30;
  const json banked = Parse(BuildGltfDocument(scene, {}));
  const json& a = NodeNamed(level, "Camera01")["rotation"];
  const json& b = NodeNamed(banked, "Camera01")["rotation"];
  // The bank may turn the picture but not move where it points.
  ExpectNear(Rotate(b, {0, 0, -1}), Rotate(a, {0, 0, -1}), "line of sight");
  const Vec upA = Rotate(a, {0, 1, 0}), upB = Rotate(b, {0, 1, 0});
  // The dot product of the two unit up vectors is the cosine of the angle between them, 30
  // degrees.
  EXPECT_NEAR(upA[0] * upB[0] + upA[1] * upB[1] + upA[2] * upB[2], std::cos(std::numbers::pi / 6), FrameTolerance);
}

TEST(GltfScene, HonouredRangesAndImpossibleFieldsOfView) {
  Scene scene = SmallScene();
  scene.Cameras[0].NearRange = 0;
  scene.Cameras[0].FarRange = 1000;
  scene.Cameras[0].FieldOfViewDegrees = -35;
  GltfOptions options;
  // With this set, the planes come from the camera's own ranges.
  options.HonourRanges = true;
  const GltfDocument document = BuildGltfDocument(scene, options);
  // Asserted first, so that reading Notes[0] is valid. The near range of 0 is adjusted without a
  // note.
  ASSERT_EQ(document.Notes.size(), 1u);
  EXPECT_EQ(document.Notes[0],
            "camera \"Camera01\": a field of view of -35.000000 degrees is outside (0, 180); 45 degrees used");
  const json p = Parse(document)["cameras"][0]["perspective"];
  // The substituted 45 degrees also spans the width. No aspect is set, so the factor 0.75 shows
  // the default of 4:3, giving about 34.5 degrees.
  EXPECT_NEAR(p["yfov"].get<double>(), 2 * std::atan(std::tan(std::numbers::pi / 8) * 0.75), 1e-12);
  EXPECT_DOUBLE_EQ(p["zfar"].get<double>(), 1000);
  // A near range of 0 is clamped to a share of the far one: glTF needs > 0.
  EXPECT_GT(p["znear"].get<double>(), 0);
  // The substitute must stay below 1% of the far range of 1000.
  EXPECT_LT(p["znear"].get<double>(), 10);
}

TEST(GltfScene, TheSunShinesOnTheCentreAndAPointLightMatchesItsIlluminance) {
  const Scene scene = SmallScene();
  // The box of every point: (0, 0, 0) to (120, 120, 150).
  const Vec centre = {60, 60, 75};
  // Centre minus light position, (1060, -940, -425): the way the light travels, not the way to the
  // light.
  const Vec offset = {centre[0] + 1000, centre[1] - 1000, centre[2] - 500};
  const json sun = Parse(BuildGltfDocument(scene, {}));
  const json& sunNode = NodeNamed(sun, "Light01");
  const json& sunLight = sun["extensions"]["KHR_lights_punctual"]["lights"]
                            [sunNode["extensions"]["KHR_lights_punctual"]["light"].get<size_t>()];
  EXPECT_EQ(sunLight["type"], "directional");
  EXPECT_DOUBLE_EQ(sunLight["intensity"].get<double>(), 3);
  // Light colours go in as they are, 0.5 staying 0.5, whereas a material's 0.5 is converted to
  // 0.214.
  EXPECT_EQ(sunLight["color"], json::array({0.5, 0.25, 1.0}));
  ExpectNear(Rotate(sunNode["rotation"], {0, 0, -1}), Unit(offset), "the sun's direction");

  GltfOptions options;
  options.PointLight = true;
  options.MetresPerUnit = 2;
  const json point = Parse(BuildGltfDocument(scene, options));
  const json& pointNode = NodeNamed(point, "Light01");
  const json& pointLight = point["extensions"]["KHR_lights_punctual"]["lights"][0];
  EXPECT_EQ(pointLight["type"], "point");
  EXPECT_FALSE(pointLight.contains("range"));
  // The distance is about 1479 units, or 2958 m at 2 m to the unit; the scale has to be applied
  // before squaring.
  const double metres = 2 * std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
  // Illuminance falls with the square of the distance, so an intensity of 3 times that square
  // gives the centre the same 3 the sun gives. That is about 26 million here.
  EXPECT_NEAR(pointLight["intensity"].get<double>() / (metres * metres), 3, 1e-9);
  EXPECT_EQ(pointNode["translation"], json::array({-2000.0, 2000.0, 1000.0}));
  // A point light shines equally in all directions and needs a place rather than a rotation.
  EXPECT_FALSE(pointNode.contains("rotation"));
}

TEST(GltfScene, ACameraWithoutADirectionIsLeftOutWithANote) {
  Scene scene = SmallScene();
  // With both points equal the line of sight has length zero and no rotation can be derived from
  // it.
  scene.Cameras[0].Target = scene.Cameras[0].Position;
  const GltfDocument document = BuildGltfDocument(scene, {});
  EXPECT_EQ(document.Notes,
            std::vector<std::string>{"camera \"Camera01\" has no direction (its target is its position); left out"});
  EXPECT_EQ(document.CameraCount, 0u);
  const json gltf = Parse(document);
  // glTF does not allow empty arrays, so the key has to go when its last entry does. The camera's
  // node goes as well, leaving nothing that refers to a missing camera.
  EXPECT_FALSE(gltf.contains("cameras"));
  for (const json& node : gltf["nodes"]) EXPECT_NE(node["name"], "Camera01");
}

TEST(GltfScene, ASpotShinesOnItsTargetAndColoursStayInRange) {
  Scene scene = SmallScene();
  scene.Lights[0].Spot = true;
  scene.Lights[0].SpotTarget = {0, 0, 0};
  scene.Lights[0].Colour = {1.5, -0.5, 0.25};
  const json gltf = Parse(BuildGltfDocument(scene, {}));
  const json& node = NodeNamed(gltf, "Light01");
  // The direction runs from the light at (-1000, 1000, 500) to the target at the origin; aiming at
  // the box centre, as the sun does, would give another vector.
  ExpectNear(Rotate(node["rotation"], {0, 0, -1}), Unit({1000, -1000, -500}), "the spot's direction");
  // Each channel is clamped by itself to 0 to 1: 1.5 becomes 1 and -0.5 becomes 0.
  EXPECT_EQ(gltf["extensions"]["KHR_lights_punctual"]["lights"][0]["color"], json::array({1.0, 0.0, 0.25}));
}

// Looking straight along z leaves no sideways direction to derive from the up axis, so a plain
// cross product would be zero. In the third row the light sits on the box centre itself, its
// offset is zero, and straight down is expected.
TEST(GltfScene, ASunStraightAboveOrAtTheCentreStillHasADirection) {
  const struct {
    Vector3 Position;
    Vec Direction;
  } cases[] = {{{60, 60, 100000}, {0, 0, -1}}, {{60, 60, -100000}, {0, 0, 1}}, {{60, 60, 75}, {0, 0, -1}}};
  for (const auto& c : cases) {
    Scene scene = SmallScene();
    scene.Lights[0].Position = c.Position;
    const json gltf = Parse(BuildGltfDocument(scene, {}));
    const json& q = NodeNamed(gltf, "Light01")["rotation"];
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // Checked before Rotate, which takes a unit quaternion for granted.
    EXPECT_NEAR(x * x + y * y + z * z + w * w, 1, 1e-12);
    ExpectNear(Rotate(q, {0, 0, -1}), c.Direction, "the sun's direction");
  }
}

TEST(GltfScene, AMeshWithoutFacesKeepsItsNodeAndNoLightsNoExtension) {
  Scene scene;
  SceneMesh empty;
  empty.Name = "Empty";
  empty.Points = {{0, 0, 0}};
  scene.Meshes.push_back(empty);
  scene.Meshes.push_back(SmallScene().Meshes[0]);
  const GltfDocument document = BuildGltfDocument(scene, {});
  const json gltf = Parse(document);
  // Comparing the whole node shows that it has no mesh key, not even an empty one.
  EXPECT_EQ(gltf["nodes"][1], json({{"name", "Empty"}}));
  // Mesh numbers count the meshes written, not those in the scene: the second scene mesh is glTF
  // mesh 0.
  EXPECT_EQ(gltf["nodes"][2]["mesh"], 0);
  EXPECT_EQ(gltf["meshes"].size(), 1u);
  EXPECT_FALSE(gltf.contains("extensionsUsed"));
  EXPECT_FALSE(gltf.contains("extensions"));
  EXPECT_FALSE(gltf.contains("cameras"));
}

// RFC 4648 base64 read back here, apart from the writer; {} on a byte
// outside the alphabet.
std::vector<uint8_t> Base64Bytes(const std::string& text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    if (c == '=') break;
    const size_t value = alphabet.find(c);
    if (value == std::string::npos) return {};
    // At most 6 bits are left over from the last round, so no more than 12 are in use and the mask
    // drops spent ones.
    bits = (bits << 6 | static_cast<uint32_t>(value)) & 0xFFFFFF;
    held += 6;
    if (held >= 8) {
      held -= 8;
      // The cast keeps the low 8 bits. For "Zg==", Z is 25 and g is 32: 25 * 64 + 32 = 1632, held
      // is 12 and then 4, and 1632 >> 4 = 102, the letter f.
      bytes.push_back(static_cast<uint8_t>(bits >> held));
    }
  }
  return bytes;
}

TEST(GltfScene, EmbeddedBufferIsADataUriOfTheSameBytes) {
  const GltfDocument binary = BuildGltfDocument(SmallScene(), {});
  GltfOptions options;
  options.EmbedBuffer = true;
  const GltfDocument embedded = BuildGltfDocument(SmallScene(), options);
  EXPECT_TRUE(embedded.Binary.empty());
  const json a = Parse(binary), b = Parse(embedded);
  EXPECT_FALSE(a["buffers"][0].contains("uri"));
  // The length is that of the decoded bytes, not of the base64 text.
  EXPECT_EQ(b["buffers"][0]["byteLength"], binary.Binary.size());
  const std::string uri = b["buffers"][0]["uri"];
  const std::string prefix = "data:application/octet-stream;base64,";
  ASSERT_EQ(uri.substr(0, prefix.size()), prefix);
  // Each started group of three bytes takes four characters: 5 bytes would give (5 + 2) / 3 * 4 =
  // 8.
  EXPECT_EQ(uri.size() - prefix.size(), (binary.Binary.size() + 2) / 3 * 4);
  EXPECT_TRUE(Base64Bytes(uri.substr(prefix.size())) == binary.Binary) << "the data URI holds other bytes";
  json c = b;
  c["buffers"][0].erase("uri");
  EXPECT_EQ(a, c) << "the documents differ only in the buffer's uri";
}

TEST(GltfScene, RefusesAScaleThatOverflowsSinglePrecision) {
  GltfOptions options;
  // The grid's far edge becomes 120 * 1e37 = 1.2e39, above a float's limit of about 3.4e38.
  options.MetresPerUnit = 1e37;
  EXPECT_EQ(BuildGltfDocument(SmallScene(), options).Failure.Reason,
            "the scene's coordinates are too large for glTF's floats at this scale");
  // A light far out counts too: its distance squared is the point light's
  // intensity.
  Scene scene = SmallScene();
  scene.Lights[0].Position = {0, 0, 1e30};
  options.MetresPerUnit = 1e10;
  options.PointLight = true;
  EXPECT_EQ(BuildGltfDocument(scene, options).Failure.Reason,
            "the scene's coordinates are too large for glTF's floats at this scale");
  // The light now lies at 1e30 * 1e7 = 1e37, within the limit.
  options.MetresPerUnit = 1e7;
  const GltfDocument fits = BuildGltfDocument(scene, options);
  EXPECT_EQ(fits.Failure.Reason, "");
  // The intensity, around 3e74, has to survive as a finite double; the JSON library writes an
  // infinity as null, which this read would reject.
  EXPECT_TRUE(std::isfinite(Parse(fits)["extensions"]["KHR_lights_punctual"]["lights"][0]["intensity"].get<double>()));
}

}  // namespace
