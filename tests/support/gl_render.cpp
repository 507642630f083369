/*
 * Draws triangles into an offscreen framebuffer and turns what OpenGL leaves there into a coverage
 * mask and linear depths. RenderWithGl takes its context from Session, which is set up once and
 * keeps the reason if that fails, so each later call reports the same problem. LookAlong and
 * PerspectiveAcross make the column-major matrices it loads, and SceneCorners flattens a scene
 * into the corner list it draws. The depth conversion at the end relies on the entries of the
 * projection matrix that was passed in.
 */
#include "tests/support/gl_render.h"

// Has to stand before the GL headers: glext.h declares the framebuffer functions only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace {

struct GlSession {
  EGLDisplay Display = EGL_NO_DISPLAY;
  EGLContext Context = EGL_NO_CONTEXT;
  std::string Problem;
};

// One display and context for the whole test program.
GlSession& Session() {
  static GlSession session = [] {
    GlSession s;
    // llvmpipe, whatever hardware the machine has: the same pictures
    // everywhere.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // An extension function is not sure to be exported by the library, so its address is asked for
    // at run time.
    const auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getDisplay == nullptr) {
      s.Problem = "EGL has no eglGetPlatformDisplayEXT";
      return s;
    }
    s.Display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (s.Display == EGL_NO_DISPLAY || eglInitialize(s.Display, &major, &minor) != EGL_TRUE) {
      s.Problem = "no surfaceless EGL display (Mesa's libegl1-mesa / libgl1-mesa-dri)";
      return s;
    }
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match at all, so the count is tested too. The API must
    // be bound before the context is created, because EGL's default is OpenGL ES, which lacks the
    // fixed-function calls used below.
    if (eglChooseConfig(s.Display, attributes, &config, 1, &count) != EGL_TRUE || count < 1 ||
        eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
      s.Problem = "no EGL configuration for desktop OpenGL";
      return s;
    }
    s.Context = eglCreateContext(s.Display, config, EGL_NO_CONTEXT, nullptr);
    // The context is made current without any surface, so there is no default framebuffer to draw
    // on; RenderWithGl brings its own.
    if (s.Context == EGL_NO_CONTEXT ||
        eglMakeCurrent(s.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.Context) != EGL_TRUE) {
      s.Problem = "no OpenGL context without a surface";
    }
    return s;
  }();
  return session;
}

double Dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

GlPicture RenderWithGl(const std::vector<std::array<float, 3>>& corners, const GlMatrix& view,
                       const GlMatrix& projection, int width, int height) {
  GlPicture picture;
  GlSession& session = Session();
  if (!session.Problem.empty()) {
    picture.Problem = session.Problem;
    return picture;
  }
  GLuint framebuffer = 0;
  GLuint colour = 0;
  GLuint depth = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  // Floating-point depth matches the GL_FLOAT read-back below and keeps more precision than the
  // usual 24-bit integers near zero.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    picture.Problem = "the framebuffer is not complete";
    return picture;
  }
  glViewport(0, 0, width, height);
  // Without culling a triangle covers its pixels whichever way its corners wind.
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // The clear colour is black and the triangles are plain white, so a red byte of 0 later means
  // that nothing was drawn at the pixel.
  glClearColor(0, 0, 0, 0);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(projection.data());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(view.data());
  glColor4f(1, 1, 1, 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  // The pointer refers to the caller's own memory, with the corners tightly packed; OpenGL reads
  // it during the draw call.
  glVertexPointer(3, GL_FLOAT, 0, corners.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners.size()));
  glDisableClientState(GL_VERTEX_ARRAY);
  glFinish();

  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> rgba(pixels * 4);
  std::vector<float> window(pixels);
  // Rows are read back without padding, as the sizes of the two vectors assume.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, window.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &colour);
  glDeleteRenderbuffers(1, &depth);
  glDeleteFramebuffers(1, &framebuffer);
  // OpenGL keeps an error until it is asked for, so one test here covers the drawing, the
  // read-back and the clean-up.
  if (glGetError() != GL_NO_ERROR) {
    picture.Problem = "OpenGL reported an error";
    return picture;
  }

  picture.Width = width;
  picture.Height = height;
  picture.Covered.assign(pixels, 0);
  picture.Depth.assign(pixels, std::numeric_limits<float>::infinity());
  // The last matrix entry is 0 for a perspective, where clip w is minus eye z, and 1 for an
  // orthographic projection.
  const bool perspective = projection[15] == 0;
  for (int row = 0; row < height; ++row) {
    // OpenGL's rows run from the bottom.
    const size_t from = static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width);
    const size_t to = static_cast<size_t>(row) * static_cast<size_t>(width);
    for (int column = 0; column < width; ++column) {
      const size_t source = from + static_cast<size_t>(column);
      if (rgba[source * 4] == 0) continue;
      picture.Covered[to + static_cast<size_t>(column)] = 1;
      // The default depth range maps -1 to 1 onto 0 to 1; this undoes it.
      const double ndc = 2.0 * window[source] - 1;
      // Solves the projection for eye z. In a perspective ndc = (a z + b) / -z, with a in entry 10
      // and b in entry 14, so z = b / (-ndc - a). With near 1 and far 3, a is -2 and b is -3: a
      // window depth of 0.5 is ndc 0, eye z -1.5 and a stored distance of 1.5.
      const double eyeZ =
          perspective ? projection[14] / (-ndc - projection[10]) : (ndc - projection[14]) / projection[10];
      picture.Depth[to + static_cast<size_t>(column)] = static_cast<float>(-eyeZ);
    }
  }
  return picture;
}

GlMatrix LookAlong(const std::array<double, 3>& eye, const std::array<double, 3>& forward,
                   const std::array<double, 3>& up) {
  // The cross product of forward and up. Nothing is normalised here, so both must be unit vectors
  // at right angles, or the view would scale or skew the scene and its depths.
  const std::array<double, 3> right = {forward[1] * up[2] - forward[2] * up[1], forward[2] * up[0] - forward[0] * up[2],
                                       forward[0] * up[1] - forward[1] * up[0]};
  // Rows: right, up, -forward; then the eye moved to the origin.
  return {right[0], up[0], -forward[0], 0, right[1],         up[1],         -forward[1],       0,
          right[2], up[2], -forward[2], 0, -Dot(right, eye), -Dot(up, eye), Dot(forward, eye), 1};
}

GlMatrix PerspectiveAcross(double horizontalDegrees, double width, double height, double nearPlane, double farPlane) {
  // Dividing by 360 rather than 180 gives half the angle in radians. 90 degrees gives sx = 1, and
  // at 200 x 100 pixels sy is then 2, which keeps pixels square.
  const double sx = 1 / std::tan(horizontalDegrees * std::numbers::pi / 360);
  const double sy = sx * width / height;
  const double a = -(farPlane + nearPlane) / (farPlane - nearPlane);
  const double b = -2 * farPlane * nearPlane / (farPlane - nearPlane);
  return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, a, -1, 0, 0, b, 0};
}

std::vector<std::array<float, 3>> SceneCorners(const Scene& scene) {
  std::vector<std::array<float, 3>> corners;
  for (const SceneMesh& mesh : scene.Meshes) {
    for (const auto& face : mesh.Faces) {
      for (uint32_t corner : face) {
        // Face indices are used unchecked, so each must lie within its mesh's points. A point
        // shared by several faces is written out once per use.
        const Vector3& p = mesh.Points[corner];
        corners.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
      }
    }
  }
  return corners;
}
