/*
 * Builds terrain files that differ in their camera alone, and works out by vector arithmetic the
 * view matrix such a camera should give. A table entry's camera goes into the header fields before
 * the file is built; the matrix is computed from a scene's camera, with no state shared between
 * the two.
 */
#include "tests/companions/preview/scenes.h"

#include <cmath>
#include <numbers>

#include "tests/support/run_binary.h"
#include "tests/fixtures/valley_terrain.h"

// Each entry gives position, target, bank and lens in that order; Sample keeps the struct's
// defaults. StraightDown alone has equal x and y in position and target, so it alone takes the
// vertical branch below.
const std::vector<PlacedCamera> PlacedCameras = {
    {"Sample", {}},
    {"Far", {{3870, -30000, 15000}, {3870, 3870, 500}, 0, 50}},
    {"NearInsideTheBox", {{3870, 1000, 1500}, {3870, 5000, 500}, 0, 35}},
    {"FromTheSide", {{-5000, 3870, 3000}, {3870, 3870, 800}, 0, 50}},
    {"LookingDown", {{3870, 3000, 12000}, {3870, 3900, 0}, 0, 28}},
    {"StraightDown", {{3870, 3870, 9000}, {3870, 3870, 0}, 0, 50}},
    {"BankedPositive", {{3870, -2000, 3000}, {3870, 3870, 0}, 30, 50}},
    {"BankedNegative", {{3870, -30000, 15000}, {3870, 3870, 500}, -60, 50}},
    {"BankedFromTheSide", {{-5000, 1000, 3000}, {3870, 3870, 800}, 45, 35}},
    {"WideLens", {{-2000, -2000, 4000}, {3870, 3870, 0}, 0, 10}},
    {"LongLens", {{-9000, -9000, 9000}, {3870, 3870, 1000}, 0, 200}},
};

DemBytes DemWithCamera(const DemCamera& camera) {
  DemFields fields = ValleyFields();
  fields.CameraPosition = camera.Position;
  fields.CameraTarget = camera.Target;
  fields.CameraBank = camera.Bank;
  fields.Lens = camera.Lens;
  return BuildDemFile(fields, ValleyHeights()).Bytes;
}

GlMatrix ViewOfCamera(const SceneCamera& camera) {
  // Position and target must differ, or the division by the length yields no direction.
  std::array<double, 3> forward = {camera.Target[0] - camera.Position[0], camera.Target[1] - camera.Position[1],
                                   camera.Target[2] - camera.Position[2]};
  const double length = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
  for (double& c : forward) c /= length;
  // Right is forward across z; looking straight up or down, lib3ds takes -x
  // in place of z.
  const bool vertical = forward[0] == 0 && forward[1] == 0;
  const std::array<double, 3> reference = vertical ? std::array<double, 3>{-1, 0, 0} : std::array<double, 3>{0, 0, 1};
  std::array<double, 3> right = {forward[1] * reference[2] - forward[2] * reference[1],
                                 forward[2] * reference[0] - forward[0] * reference[2],
                                 forward[0] * reference[1] - forward[1] * reference[0]};
  // Right is shorter than 1 unless the view is level: forward (0, 0.6, -0.8) gives (0.6, 0, 0). Up
  // then needs no scaling, being the cross product of perpendicular unit vectors.
  const double across = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
  for (double& c : right) c /= across;
  const std::array<double, 3> up = {right[1] * forward[2] - right[2] * forward[1],
                                    right[2] * forward[0] - right[0] * forward[2],
                                    right[0] * forward[1] - right[1] * forward[0]};
  const double bank = camera.BankDegrees * std::numbers::pi / 180;
  std::array<double, 3> rolledUp{};
  // A bank of 90 turns up into minus right.
  for (size_t i = 0; i < 3; ++i) rolledUp[i] = up[i] * std::cos(bank) - right[i] * std::sin(bank);
  return LookAlong({camera.Position[0], camera.Position[1], camera.Position[2]}, forward, rolledUp);
}
