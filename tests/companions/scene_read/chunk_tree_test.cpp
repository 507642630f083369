// The chunk-tree check: each way a file can mislead lib3ds, found and named
// with the chunk and the byte where it is, and sound files let through.
#include "companions/scene_read/chunk_tree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <string>
#include <vector>

#include "tests/support/chunk_builder.h"

namespace {

// Three points, so the valid corner numbers are 0 to 2; the CornerPastThePoints case names 3 to go
// one past them.
const std::vector<std::vector<float>> Triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// The base for the cut and lengthened files below. It must itself pass the check, which the Sound
// case confirms, or those cases would not show that the cut or the added byte is what gets
// refused.
ChunkBytes SoundScene() {
  return SceneFile({MaterialChunk("Red", 255, 0, 0), MeshObject("A", Triangle, {{0, 1, 2}}, "Red"),
                    CameraObject("Camera01", {0, -5, 5}, {0, 0, 0}, 0, 50), LightObject("Light01", {5, 5, 5})});
}

// A node header: name, two flag words, the parent's node id.
ChunkBytes NodeHeader(uint16_t parent) {
  // Takes 14 bytes with its name of one letter: 6 of chunk header, 2 of name and end, 6 of words.
  // The byte positions expected below count on that. A parent of 0xFFFF means none.
  return Chunk(0xB010, Join({ZeroEnded("N"), LittleWord(0), LittleWord(0), LittleWord(parent)}));
}

// The empty 0x3D3D section takes bytes 6 to 11 and the header of 0xB000 bytes 12 to 17, so the
// first node starts at byte 18 and its first child chunk at byte 24.
ChunkBytes KeyframeScene(const std::vector<ChunkBytes>& nodes) {
  return Chunk(0x4D4D, Join({Chunk(0x3D3D, {}), Chunk(0xB000, Join(nodes))}));
}

// A keyframe section holding one object node, without a parent, with one
// position track whose header gives keyCount and which then holds the keys.
ChunkBytes TrackScene(int32_t keyCount, const ChunkBytes& keys) {
  // The track's own header is 14 bytes: a flag word, two dwords and the key count. The count is
  // signed here so that a case can ask for -1, which is written as 0xFFFFFFFF.
  const ChunkBytes track =
      Join({LittleWord(0), LittleDword(0), LittleDword(0), LittleDword(static_cast<uint32_t>(keyCount)), keys});
  // The node's header chunk fills bytes 24 to 37, which puts the track at byte 38 in each of these
  // cases.
  return KeyframeScene({Chunk(0xB002, Join({NodeHeader(0xFFFF), Chunk(0xB020, track)}))});
}

// A key's size depends on its flags: 18 bytes without spline values, and 4 more for each of the
// five low bits that is set. 0x1F gives 38 bytes and 0x05, with bits 0 and 2, gives 26.
ChunkBytes PositionKey(uint16_t splineFlags) {
  ChunkBytes key = Join({LittleDword(0), LittleWord(splineFlags)});
  for (int bit = 0; bit < 5; ++bit) {
    if (splineFlags >> bit & 1) key = Join({key, LittleFloat(0.5f)});
  }
  return Join({key, LittleFloat(1), LittleFloat(2), LittleFloat(3)});
}

// One file and the exact reason the check must give for it; an empty Problem means that the file
// must pass.
struct TreeCase {
  const char* Name;
  ChunkBytes Bytes;
  std::string Problem;
};

// Positions in the expected texts follow from the nesting. With 6 bytes to a chunk header, a
// scene's first inner chunk is at byte 12. Under an object named "A" the mesh is then at 12 + 6 +
// 2 = 20 and its first list at 26. Changing a name's length or the order of chunks moves these
// numbers.
std::vector<TreeCase> TreeCases() {
  const ChunkBytes sound = SoundScene();
  // The last byte is dropped but the length in the main chunk stays, so the two sizes in the
  // message differ by one.
  ChunkBytes cut(sound.begin(), sound.end() - 1);
  ChunkBytes longer = sound;
  longer.push_back(0);
  const std::string size = std::to_string(sound.size());
  // Claims 5 points and holds one: 6 + 2 + 12 = 20 bytes, the size the message gives.
  const ChunkBytes onePoint = Join({LittleWord(5), LittleFloat(0), LittleFloat(0), LittleFloat(0)});
  // A sound list of three points, 44 bytes as a chunk. It moves a face list that follows it from
  // byte 26 to byte 70.
  const ChunkBytes pointList = Join({LittleWord(3), LittleFloat(0), LittleFloat(0), LittleFloat(0), LittleFloat(1),
                                     LittleFloat(0), LittleFloat(0), LittleFloat(0), LittleFloat(1), LittleFloat(0)});
  // One entry, naming face 1. Faces count from 0, so in a list of one face only 0 would do.
  const ChunkBytes badGroup = Join({ZeroEnded("Red"), LittleWord(1), LittleWord(1)});
  // One face of three corners and a flag word, followed by the material group as an inner chunk.
  // The group comes after 6 + 2 + 8 bytes of the face list, so at 70 + 16 = 86.
  const ChunkBytes faceList =
      Join({LittleWord(1), LittleWord(0), LittleWord(1), LittleWord(2), LittleWord(0), Chunk(0x4130, badGroup)});
  // All five spline values are present. Without its last 4 bytes the key still has 34, more than
  // the 18 of a plain key, so only a check that reads the flags finds it too short.
  const ChunkBytes splineKey = PositionKey(0x1F);
  ChunkBytes manyObjects;
  // Runs to 10000 inclusive and so makes 10001 objects, one over the limit. Each takes 8 bytes,
  // which puts the refused one at 12 + 10000 * 8 = 80012.
  for (int i = 0; i <= 10000; ++i) manyObjects = Join({manyObjects, Chunk(0x4000, ZeroEnded("A"))});
  return {
      {"Sound", sound, ""},
      {"TrackWithSplineKeys", TrackScene(2, Join({PositionKey(0x1F), PositionKey(0x05)})), ""},
      {"Empty", {}, "is empty"},
      {"NotMainChunk", Chunk(0x3D3D, {}), "is not a 3DS scene: it does not begin with the main chunk 0x4D4D"},
      {"CutOff", cut,
       "the main chunk says " + size + " bytes, but the file has " + std::to_string(cut.size()) + ": it is cut off"},
      {"BytesAfterTheEnd", longer,
       "the main chunk says " + size + " bytes, but the file has " + std::to_string(longer.size())},
      {"ChunkOfLengthZero", SceneFile({ChunkWithLength(0x4000, 0, {})}),
       "chunk 0x4000 at byte 12: its length 0 is shorter than a chunk header"},
      {"ChunkPastItsParent", SceneFile({ChunkWithLength(0x0002, 100, LittleDword(3))}),
       "chunk 0x0002 at byte 12: its length 100 runs past the end of its parent at byte 22"},
      {"NoRoomForAHeader", SceneFile({{1, 2, 3}}),
       "byte 12: 3 bytes before the end of the parent chunk, too few for a chunk header"},
      {"NameWithoutEnd", SceneFile({Chunk(0x4000, {'A', 'B', 'C'})}),
       "chunk 0x4000 at byte 12: its name does not end inside the chunk"},
      {"PointCountPastTheChunk",
       SceneFile({Chunk(0x4000, Join({ZeroEnded("A"), Chunk(0x4100, Chunk(0x4110, onePoint))}))}),
       "chunk 0x4110 at byte 26: 5 records do not fit in its 20 bytes"},
      // The count's own two bytes come before the records: three points in
      // 36 bytes after the count would fit, in 36 bytes with it they do not.
      {"PointListTwoBytesShort",
       SceneFile({Chunk(
           0x4000,
           Join({ZeroEnded("A"), Chunk(0x4100, Chunk(0x4110, Join({LittleWord(3),
                                                                   Join({LittleFloat(0), LittleFloat(0), LittleFloat(0),
                                                                         LittleFloat(1), LittleFloat(0), LittleFloat(0),
                                                                         LittleFloat(0), LittleFloat(1)}),
                                                                   LittleWord(0)})))}))}),
       "chunk 0x4110 at byte 26: 3 records do not fit in its 42 bytes"},
      {"CornerPastThePoints", SceneFile({MeshObject("A", Triangle, {{0, 1, 3}})}),
       "chunk 0x4100 at byte 20: a face names point 3, but the mesh has 3 points"},
      {"FacesWithoutPoints",
       SceneFile({Chunk(
           0x4000, Join({ZeroEnded("A"), Chunk(0x4100, Chunk(0x4120, Join({LittleWord(1), LittleWord(0), LittleWord(0),
                                                                           LittleWord(0), LittleWord(0)})))}))}),
       "chunk 0x4100 at byte 20: a face names point 0, but the mesh has 0 points"},
      {"MaterialGroupPastTheFaces",
       SceneFile({Chunk(
           0x4000, Join({ZeroEnded("A"), Chunk(0x4100, Join({Chunk(0x4110, pointList), Chunk(0x4120, faceList)}))}))}),
       "chunk 0x4130 at byte 86: face 1 is past the 1 faces of its face list"},
      {"SmoothingGroupsTooShort",
       SceneFile({Chunk(
           0x4000,
           Join({ZeroEnded("A"),
                 Chunk(0x4100, Join({Chunk(0x4110, pointList),
                                     Chunk(0x4120, Join({LittleWord(2), LittleWord(0), LittleWord(1), LittleWord(2),
                                                         LittleWord(0), LittleWord(0), LittleWord(1), LittleWord(2),
                                                         LittleWord(0), Chunk(0x4150, LittleDword(1))}))}))}))}),
       "chunk 0x4150 at byte 94: too short for the groups of 2 faces"},
      {"CameraTooShort", SceneFile({Chunk(0x4000, Join({ZeroEnded("C"), Chunk(0x4700, LittleFloat(1))}))}),
       "chunk 0x4700 at byte 20: too short for its 32 bytes of data"},
      {"KeysPastTheTrack", TrackScene(3, PositionKey(0)), "chunk 0xB020 at byte 38: 3 keys do not fit in its 38 bytes"},
      {"SplineValuesPastTheTrack", TrackScene(1, ChunkBytes(splineKey.begin(), splineKey.end() - 4)),
       "chunk 0xB020 at byte 38: 1 keys do not fit in its 54 bytes"},
      {"NegativeKeyCount", TrackScene(-1, {}), "chunk 0xB020 at byte 38: a negative key count"},
      {"TooManyKeys", TrackScene(10001, {}), "chunk 0xB020 at byte 38: 10001 keys, more than 10000"},
      {"ParentBeforeChild", KeyframeScene({Chunk(0xB002, NodeHeader(0xFFFF)), Chunk(0xB002, NodeHeader(0))}), ""},
      {"ParentByNodeId",
       KeyframeScene(
           {Chunk(0xB002, Join({Chunk(0xB030, LittleWord(7)), NodeHeader(0xFFFF)})), Chunk(0xB002, NodeHeader(7))}),
       ""},
      {"NodeWithoutHeader", KeyframeScene({Chunk(0xB002, {})}),
       "chunk 0xB002 at byte 18: its parent node 0 does not come before it"},
      {"NodeCutShortByAListEnd",
       KeyframeScene({Chunk(0xB002, Join({Chunk(0x0000, LittleWord(7)), NodeHeader(0xFFFF)}))}),
       "chunk 0xB002 at byte 18: its parent node 0 does not come before it (lib3ds stops reading the node at the "
       "chunk of id 0 at byte 24)"},
      {"NothingAfterAListEndIsRead", SceneFile({Chunk(0x0000, {}), ChunkWithLength(0x4000, 0, {})}), ""},
      {"ParentAfterChild", KeyframeScene({Chunk(0xB002, NodeHeader(1)), Chunk(0xB002, NodeHeader(0xFFFF))}),
       "chunk 0xB002 at byte 18: its parent node 1 does not come before it"},
      {"NodeHeaderTooShort", KeyframeScene({Chunk(0xB002, Chunk(0xB010, Join({ZeroEnded("N"), LittleWord(0)})))}),
       "chunk 0xB010 at byte 24: too short for a node's name, flags and parent"},
      {"TooManyObjects", SceneFile({manyObjects}), "chunk 0x4000 at byte 80012: more than 10000 named objects"},
  };
}

TEST(ChunkTree, FindsWhatIsWrongAndWhere) {
  for (const TreeCase& test : TreeCases()) {
    // The whole text is compared, so a changed wording or position fails here, and the case's name
    // tells which one.
    EXPECT_EQ(CheckChunkTree(test.Bytes).Reason, test.Problem) << test.Name;
  }
}

// Debian's test models with the id of their first keyframe node's node-id
// chunk overwritten by 0: lib3ds stops reading the node there and, left
// with node 0 as its own parent, recursed without end.
TEST(ChunkTree, RefusesTestModelsWhoseFirstNodeIsCutShort) {
  // NodeId is the byte where the node-id chunk starts and Node the byte of the node chunk around
  // it. They lie 6 apart, one chunk header, as the id is the node's first child.
  struct ModelCase {
    const char* File;
    size_t NodeId;
    size_t Node;
  };
  const ModelCase cases[] = {
      {"RotatingCube.3DS", 865, 859},
      {"CameraRollAnimWithChildObject.3ds", 1698, 1692},
      {"TargetCameraAnim.3ds", 932, 926},
      {"cubes_with_alpha.3DS", 5108, 5102},
  };
  for (const ModelCase& test : cases) {
    std::ifstream in(std::string("/usr/share/assimp/models/3DS/") + test.File, std::ios::binary);
    ChunkBytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A model that is not installed reads as no bytes and stops the test here, before the indexing
    // below.
    ASSERT_GT(bytes.size(), test.NodeId + 2) << test.File;
    // The untouched model must pass first, so that the refusal further down can come only from the
    // two bytes changed.
    ASSERT_EQ(CheckChunkTree(bytes).Reason, "") << test.File;
    // Ids are stored low byte first: 0x30 and then 0xB0. This makes sure that the position really
    // is the node-id chunk's before it is overwritten.
    ASSERT_EQ(bytes[test.NodeId] | bytes[test.NodeId + 1] << 8, 0xB030) << test.File;
    // Only the id changes. The chunk's length stays right, so the tree still adds up and the fault
    // lies only in where reading stops.
    bytes[test.NodeId] = bytes[test.NodeId + 1] = 0;
    EXPECT_EQ(CheckChunkTree(bytes).Reason,
              "chunk 0xB002 at byte " + std::to_string(test.Node) +
                  ": its parent node 0 does not come before it (lib3ds stops reading the node "
                  "at the chunk of id 0 at byte " +
                  std::to_string(test.NodeId) + ")")
        << test.File;
  }
}

// Cut anywhere past the main chunk's header, with its length made to match,
// a sound scene is refused: some chunk then runs past its parent.
TEST(ChunkTree, RefusesEveryCutOfASoundScene) {
  const ChunkBytes sound = SoundScene();
  // Starts at 7, the first size with a byte after the main chunk's 6-byte header. The copy below
  // needs at least those 6 bytes to write into.
  for (size_t size = 7; size < sound.size(); ++size) {
    ChunkBytes cut(sound.begin(), sound.begin() + static_cast<long>(size));
    const ChunkBytes length = LittleDword(static_cast<uint32_t>(size));
    // The main chunk's length is in bytes 2 to 5. Left as it was, each cut would be refused for
    // that length alone and the chunks inside would not be tested.
    std::copy(length.begin(), length.end(), cut.begin() + 2);
    EXPECT_TRUE(Failed(CheckChunkTree(cut))) << "cut at " << size;
  }
}

// A nesting of known containers deeper than lib3ds's own tree is refused
// before the check's recursion could run out of stack.
TEST(ChunkTree, RefusesDeepNesting) {
  ChunkBytes nested = Chunk(0x3D3D, {});
  // Makes 41 chunks of 0x3D3D, one inside the other, and the main chunk around them adds one more
  // level.
  for (int level = 0; level < 40; ++level) nested = Chunk(0x3D3D, nested);
  // Each level starts 6 bytes after the one around it. The main chunk at byte 0 is the first
  // level, so the 33rd, the first one too deep, is at 32 * 6 = 192.
  EXPECT_EQ(CheckChunkTree(Chunk(0x4D4D, nested)).Reason, "chunk 0x3D3D at byte 192: nested deeper than 32 levels");
}

}  // namespace
