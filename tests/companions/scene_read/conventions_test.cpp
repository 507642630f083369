// The conventions of showing a scene: the field-of-view fix, the camera's
// frame and bank, the default camera and light, and the depth range.
#include "companions/scene_read/conventions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

double Dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vector3 Minus(const Vector3& a, const Vector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Compares axis by axis, with a tolerance that absorbs rounding in the computed frame but would
// show a swapped or negated axis.
void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what) {
  for (size_t axis = 0; axis < 3; ++axis) EXPECT_NEAR(actual[axis], expected[axis], 1e-6) << what << " axis " << axis;
}

// Both ends, 0 and 180, are outside the range. NaN compares false with everything, so a test that
// only looked for values too small or too large would let it through.
TEST(FieldOfView, KeepsAngleInsideTheOpenRangeAndReplacesOthers) {
  struct Case {
    double Degrees;
    double Used;
    bool Replaced;
  };
  const Case cases[] = {
      {35.489346, 35.489346, false}, {0.001, 0.001, false}, {179.9, 179.9, false}, {0, 45, true}, {180, 45, true},
      {-35.489346, 45, true},        {INFINITY, 45, true},  {NAN, 45, true}};
  for (const Case& test : cases) {
    const FieldOfView fov = UsableFieldOfView(test.Degrees);
    // Compared exactly: an angle that is kept must come back unchanged, not merely close.
    EXPECT_EQ(fov.Degrees, test.Used) << test.Degrees;
    EXPECT_EQ(fov.Replaced, test.Replaced) << test.Degrees;
  }
}

TEST(CameraFrame, LooksFromPositionToTargetWithZUp) {
  SceneCamera camera;
  camera.Position = {3870, -2000, 3000};
  camera.Target = {3870, 3870, 0};
  CameraFrame frame;
  ASSERT_TRUE(FrameOfCamera(camera, frame));
  // The offset to the target is (0, 5870, -3000), and its length scales forward to one. Up is at
  // right angles to that and leans forward: 5870 * 3000 - 3000 * 5870 = 0.
  const double length = std::hypot(5870.0, 3000.0);
  ExpectNear(frame.Forward, {0, 5870 / length, -3000 / length}, "forward");
  ExpectNear(frame.Right, {1, 0, 0}, "right");
  ExpectNear(frame.Up, {0, 3000 / length, 5870 / length}, "up");
}

// A positive bank turns the camera's up axis towards its left (and its
// right axis upwards): the camera rolls anticlockwise as seen from behind
// it, so the picture turns clockwise.
TEST(CameraFrame, PositiveBankRollsTheCameraAnticlockwise) {
  struct Case {
    double Bank;
    Vector3 Right;
    Vector3 Up;
  };
  // The cosine of 30 degrees; the sine is 0.5. Looking along +y, the right axis becomes (cos, 0,
  // sin) of the bank and the up axis (-sin, 0, cos).
  const double s = std::sqrt(0.75);
  const Case cases[] = {{0, {1, 0, 0}, {0, 0, 1}},
                        {30, {s, 0, 0.5}, {-0.5, 0, s}},
                        {90, {0, 0, 1}, {-1, 0, 0}},
                        {-30, {s, 0, -0.5}, {0.5, 0, s}}};
  for (const Case& test : cases) {
    SceneCamera camera;
    camera.Position = {0, 0, 0};
    camera.Target = {0, 10, 0};
    camera.BankDegrees = test.Bank;
    CameraFrame frame;
    ASSERT_TRUE(FrameOfCamera(camera, frame));
    ExpectNear(frame.Forward, {0, 1, 0}, "forward");
    for (size_t axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(frame.Right[axis], test.Right[axis], 1e-6) << "bank " << test.Bank;
      EXPECT_NEAR(frame.Up[axis], test.Up[axis], 1e-6) << "bank " << test.Bank;
    }
  }
}

// Equal points give an offset of length zero, which cannot be scaled to a direction, and NaN in
// one coordinate spoils the direction as well. Both must be reported by the return value.
TEST(CameraFrame, RefusesACameraWithoutDirection) {
  SceneCamera camera;
  camera.Position = camera.Target = {5, 5, 5};
  CameraFrame frame;
  EXPECT_FALSE(FrameOfCamera(camera, frame));
  camera.Target = {NAN, 0, 0};
  EXPECT_FALSE(FrameOfCamera(camera, frame));
  // Straight down has a frame too: lib3ds then takes -x as up.
  camera.Position = {0, 0, 10};
  camera.Target = {0, 0, 0};
  // Looking straight down is parallel to the z axis, so z cannot serve to find the right axis. It
  // must still give a frame, and not be taken for a camera without direction.
  ASSERT_TRUE(FrameOfCamera(camera, frame));
  ExpectNear(frame.Forward, {0, 0, -1}, "forward");
  ExpectNear(frame.Up, {-1, 0, 0}, "up");
}

// What is wrong with a camera without direction, said as it is: a point
// that is not finite, a bank that is not, or a target that single precision
// cannot tell from the position or cannot reach.
TEST(CameraFrame, SaysWhyACameraHasNoDirection) {
  struct Case {
    const char* Name;
    Vector3 Position;
    Vector3 Target;
    double Bank;
    const char* Why;
  };
  // The far points are finite and fit a float, whose largest value is about 3.4e38, but the square
  // of such a distance does not. In OneFloatApart the points differ as doubles, while 1 + 1e-12
  // rounds to 1 as a float, where the next value is about 1.2e-7 away.
  const Case cases[] = {
      {"Sound", {0, 0, 10}, {5, 5, 0}, 0, ""},
      {"SamePoint", {5, 5, 5}, {5, 5, 5}, 0, "its target is its position"},
      {"NanPosition", {NAN, 0, 0}, {5, 5, 0}, 0, "its position is not a finite point"},
      {"InfiniteTarget", {0, 0, 10}, {INFINITY, 0, 0}, 0, "its target is not a finite point"},
      {"NanBank", {0, 0, 10}, {5, 5, 0}, NAN, "its bank is not a finite angle"},
      {"FarPosition", {3e38, 0, 0}, {100, 28, 0}, 0, "its target is too far from its position for single precision"},
      {"FarTarget", {-65, 16, -2}, {1e38, 28, 0}, 0, "its target is too far from its position for single precision"},
      {"OneFloatApart", {1, 1, 1}, {1 + 1e-12, 1, 1}, 0, "its target is its position in single precision"},
  };
  for (const Case& c : cases) {
    SceneCamera camera;
    camera.Position = c.Position;
    camera.Target = c.Target;
    camera.BankDegrees = c.Bank;
    EXPECT_EQ(CameraWithoutDirection(camera), c.Why) << c.Name;
    CameraFrame frame;
    // Ties the two functions together: a frame is given exactly when no reason is. A caller may
    // then ask for the reason after a refusal and be sure to get one.
    EXPECT_EQ(FrameOfCamera(camera, frame), std::string(c.Why).empty()) << c.Name;
  }
}

// lib3ds puts 45 degrees in place of a focal length within 1e-8 of 0.
TEST(FieldOfView, TellsAFocalLengthThatGivesNone) {
  // The size counts and not the sign: -1e-9 is within the limit here, while -5 in the list below
  // is outside it.
  for (double focal : {0.0, 1e-30, -1e-9}) {
    SceneCamera camera;
    camera.FocalLength = focal;
    EXPECT_TRUE(FocalLengthWithoutView(camera)) << focal;
  }
  for (double focal : {1e-7, 53.3, -5.0}) {
    SceneCamera camera;
    camera.FocalLength = focal;
    EXPECT_FALSE(FocalLengthWithoutView(camera)) << focal;
  }
}

TEST(DefaultCamera, FramesTheBoxFromTheSouthWestAbove) {
  SceneBox box;
  box.Low = {0, 0, 300};
  box.High = {7680, 7680, 2500};
  box.Empty = false;
  // The second argument is the picture's height over its width, as the limits at the end of this
  // test use it: 45 degrees span the width and the height gets 0.75 of that.
  const SceneCamera camera = DefaultCamera(box, 0.75);
  // The middle of the box on each axis; for z that is (300 + 2500) / 2 = 1400.
  ExpectNear(camera.Target, {3840, 3840, 1400}, "target");
  const Vector3 from = Minus(camera.Position, camera.Target);
  EXPECT_LT(from[0], 0);
  EXPECT_LT(from[1], 0);
  EXPECT_GT(from[2], 0);
  EXPECT_EQ(camera.FieldOfViewDegrees, 45);
  // Every corner of the box lies inside the view, across and up.
  CameraFrame frame;
  ASSERT_TRUE(FrameOfCamera(camera, frame));
  // The tangent of half the angle, about 0.414: how far to the side a point may lie for each unit
  // of depth. Upwards the limit is 0.75 of it, about 0.311.
  const double across = std::tan(45.0 / 2 * M_PI / 180);
  // The three bits of the number choose the high or low side for x, y and z; corner 5 is high x,
  // low y, high z.
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 point = {(corner & 1) ? box.High[0] : box.Low[0], (corner & 2) ? box.High[1] : box.Low[1],
                           (corner & 4) ? box.High[2] : box.Low[2]};
    const Vector3 offset = Minus(point, camera.Position);
    const double depth = Dot(offset, frame.Forward);
    // Must come before the divisions: with a negative depth the quotients would be negative and
    // pass as less than the limit.
    ASSERT_GT(depth, 0) << corner;
    EXPECT_LT(std::fabs(Dot(offset, frame.Right)) / depth, across) << corner;
    EXPECT_LT(std::fabs(Dot(offset, frame.Up)) / depth, across * 0.75) << corner;
  }
}

// The light is placed relative to the camera's own axes, so left and up are measured along the
// frame and not along the scene's x and z. Its distance from the camera equals that from the
// camera to its target.
TEST(DefaultLight, ShinesFromTheCamerasUpperLeft) {
  SceneCamera camera;
  camera.Position = {3870, -2000, 3000};
  camera.Target = {3870, 3870, 0};
  const SceneLight light = DefaultLight(camera);
  CameraFrame frame;
  ASSERT_TRUE(FrameOfCamera(camera, frame));
  const Vector3 offset = Minus(light.Position, camera.Position);
  EXPECT_LT(Dot(offset, frame.Right), 0);
  EXPECT_GT(Dot(offset, frame.Up), 0);
  EXPECT_NEAR(std::sqrt(Dot(offset, offset)),
              std::sqrt(Dot(Minus(camera.Target, camera.Position), Minus(camera.Target, camera.Position))), 1e-6);
}

TEST(DepthRange, HoldsTheBoxAndKeepsTheNearPlaneAwayFromZero) {
  SceneBox box;
  box.Low = {-10, 90, -10};
  box.High = {10, 110, 10};
  box.Empty = false;
  CameraFrame frame;  // at the origin, looking along +y
  // Seen from the origin along +y, the box spans depths 90 to 110. The planes may lie a little
  // outside that, by less than one unit, but must not cut into it.
  const DepthRange ahead = DepthRangeOfBox(frame, box);
  EXPECT_LE(ahead.Near, 90);
  EXPECT_GT(ahead.Near, 89);
  EXPECT_GE(ahead.Far, 110);
  EXPECT_LT(ahead.Far, 111);

  frame.Position = {0, 100, 0};  // inside the box
  const DepthRange inside = DepthRangeOfBox(frame, box);
  EXPECT_GE(inside.Far, 10);
  // The box now spans depths -10 to 10. A near plane at or behind the eye cannot be used for a
  // perspective view, so it is set to a fixed share of the far distance.
  EXPECT_DOUBLE_EQ(inside.Near, inside.Far * NearestShareOfFar);

  frame.Position = {0, 200, 0};  // the box behind the camera
  const DepthRange behind = DepthRangeOfBox(frame, box);
  EXPECT_GT(behind.Near, 0);
  // The depths are now -110 to -90. The far plane must stay below 90, which shows that distances
  // behind the camera are not taken as if they were ahead.
  EXPECT_LT(behind.Far, 90);

  struct Case {
    double Near, Far, UsedNear, UsedFar;
  };
  // In turn: a near of 0 is raised to 1000 * 0.001 = 1, a usable one is kept, one past the far
  // plane is brought back to it, a negative far becomes 1 with near at 0.001, and a near of NaN
  // gets 100 * 0.001 = 0.1.
  const Case clamps[] = {
      {0, 1000, 1, 1000}, {5, 1000, 5, 1000}, {2000, 1000, 1000, 1000}, {-3, -5, 0.001, 1}, {NAN, 100, 0.1, 100}};
  for (const Case& test : clamps) {
    const DepthRange range = ClampDepthRange(test.Near, test.Far);
    EXPECT_DOUBLE_EQ(range.Near, test.UsedNear) << test.Near << " " << test.Far;
    EXPECT_DOUBLE_EQ(range.Far, test.UsedFar) << test.Near << " " << test.Far;
  }
}

}  // namespace
