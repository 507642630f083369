// The mesh of a 3DS scene drawn by Mesa's OpenGL (llvmpipe through EGL, as
// the preview's agreement tests draw it) through the scene's first camera,
// at the size given, with the depth range the preview uses: the other
// renderer whose whole process bench/run times beside tervolk-preview's.
//
//   mesa_draw SCENE.3DS WIDTH HEIGHT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "companions/scene_read/conventions.h"
#include "companions/scene_read/read_scene.h"
#include "tests/support/gl_render.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    (void)std::fputs("usage: mesa_draw SCENE.3DS WIDTH HEIGHT\n", stderr);
    return 2;
  }
  const long width = std::strtol(argv[2], nullptr, 10);
  const long height = std::strtol(argv[3], nullptr, 10);
  Scene scene;
  Problem problem;
  if (width < 1 || height < 1 || width > 16384 || height > 16384 || Failed(problem = ReadSceneFile(argv[1], scene)) ||
      scene.Cameras.empty()) {
    (void)std::fprintf(stderr, "mesa_draw: %s: %s\n", argv[1],
                       problem.Reason.empty() ? "no camera or no size" : problem.Reason.c_str());
    return 1;
  }
  const SceneCamera& camera = scene.Cameras.front();
  CameraFrame frame;
  if (!FrameOfCamera(camera, frame)) return 1;
  const DepthRange depth = DepthRangeOfBox(frame, BoxOfScene(scene));
  const GlPicture picture =
      RenderWithGl(SceneCorners(scene), LookAlong(frame.Position, frame.Forward, frame.Up),
                   PerspectiveAcross(UsableFieldOfView(camera.FieldOfViewDegrees).Degrees, static_cast<double>(width),
                                     static_cast<double>(height), depth.Near, depth.Far),
                   static_cast<int>(width), static_cast<int>(height));
  if (!picture.Problem.empty()) {
    (void)std::fprintf(stderr, "mesa_draw: %s\n", picture.Problem.c_str());
    return 1;
  }
  size_t covered = 0;
  for (uint8_t c : picture.Covered) covered += c;
  (void)std::printf("%zu of %ld x %ld pixels covered\n", covered, width, height);
  return 0;
}
