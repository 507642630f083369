/*
 * Loads a glb from memory with tinygltf and flattens one scene into world-space triangle corners
 * and one camera. ViewThroughFirstCamera parses the bytes, picks the scene and hands its root
 * nodes in turn to Walk::Visit, which goes depth first, multiplies each node's local matrix onto
 * its parent's and passes meshes to AddMesh. Walk holds references to the parsed model and the
 * result, so both must outlive it. A problem travels up as a non-empty string and ends the walk,
 * so a view with an Error may still hold corners gathered before it.
 */
#include "tests/companions/export/gltf_view.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

Matrix4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The node's local matrix: its "matrix", or T * R * S.
Matrix4 LocalMatrix(const tinygltf::Node& node) {
  if (node.matrix.size() == 16) {
    Matrix4 m;
    for (size_t i = 0; i < 16; ++i) m[i] = node.matrix[i];
    return m;
  }
  // The defaults are the identity, so a node that gives none of the three is left where its parent
  // puts it.
  double t[3] = {0, 0, 0}, s[3] = {1, 1, 1}, q[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < node.translation.size() && i < 3; ++i) t[i] = node.translation[i];
  for (size_t i = 0; i < node.scale.size() && i < 3; ++i) s[i] = node.scale[i];
  for (size_t i = 0; i < node.rotation.size() && i < 4; ++i) q[i] = node.rotation[i];
  // The quaternion is stored x, y, z, w and taken to be of unit length. A quarter turn about z,
  // (0, 0, 0.707, 0.707), gives r[0] = 0 and r[1] = 1: the x axis lands on y.
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                       2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                       2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
  // Column c of the rotation is r[3c .. 3c + 2]; scaled by s[c].
  return {r[0] * s[0], r[1] * s[0], r[2] * s[0], 0, r[3] * s[1], r[4] * s[1], r[5] * s[1], 0,
          r[6] * s[2], r[7] * s[2], r[8] * s[2], 0, t[0],        t[1],        t[2],        1};
}

std::array<double, 3> Transform(const Matrix4& m, const std::array<double, 3>& p) {
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// The inverse of a rigid transform with uniform scale: (R s)^-1 = R^T / s.
Matrix4 InverseRigid(const Matrix4& m) {
  // The first column's squared length is s². Entries of m already carry one factor s, so dividing
  // the transpose by s² leaves R^T / s; at scale 2 an entry of 2 becomes 0.5.
  const double scale2 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
  Matrix4 inverse = Identity();
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) inverse[size_t(4 * c + r)] = m[size_t(4 * r + c)] / scale2;
  }
  // Needs the 3 x 3 part filled above. With scale 2 and translation (6, 0, 0) the new x offset is
  // -(0.5 * 6) = -3, which takes the point x = 6 back to 0.
  for (int r = 0; r < 3; ++r) {
    inverse[size_t(12 + r)] =
        -(inverse[size_t(r)] * m[12] + inverse[size_t(4 + r)] * m[13] + inverse[size_t(8 + r)] * m[14]);
  }
  return inverse;
}

struct Walk {
  const tinygltf::Model& Model;
  GltfView& View;
  bool CameraFound = false;

  std::string AddMesh(const tinygltf::Mesh& mesh, const Matrix4& world) {
    for (const tinygltf::Primitive& primitive : mesh.primitives) {
      if (primitive.mode != TINYGLTF_MODE_TRIANGLES) return "a primitive that is not triangles";
      const auto position = primitive.attributes.find("POSITION");
      if (position == primitive.attributes.end()) return "a primitive without positions";
      const tinygltf::Accessor& pa = Model.accessors[size_t(position->second)];
      const tinygltf::BufferView& pv = Model.bufferViews[size_t(pa.bufferView)];
      const std::vector<unsigned char>& pb = Model.buffers[size_t(pv.buffer)].data;
      if (pa.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || pa.type != TINYGLTF_TYPE_VEC3) return "odd positions";
      // A stride of 0 means tightly packed: three 4-byte floats.
      const size_t stride = pv.byteStride ? pv.byteStride : 12;
      auto point = [&](size_t i) {
        float v[3];
        std::memcpy(v, pb.data() + pv.byteOffset + pa.byteOffset + stride * i, sizeof v);
        return Transform(world, {v[0], v[1], v[2]});
      };
      const tinygltf::Accessor& ia = Model.accessors[size_t(primitive.indices)];
      const tinygltf::BufferView& iv = Model.bufferViews[size_t(ia.bufferView)];
      const unsigned char* ib = Model.buffers[size_t(iv.buffer)].data.data() + iv.byteOffset + ia.byteOffset;
      for (size_t k = 0; k < ia.count; ++k) {
        size_t index;
        if (ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
          uint16_t i16;
          std::memcpy(&i16, ib + 2 * k, 2);
          index = i16;
        } else if (ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
          uint32_t i32;
          std::memcpy(&i32, ib + 4 * k, 4);
          index = i32;
        } else {
          return "odd indices";
        }
        // Checked before the read, since point() does no bounds check of its own.
        if (index >= pa.count) return "an index past the positions";
        // One corner for each index, so a vertex shared by several triangles is repeated.
        View.Corners.push_back(point(index));
      }
    }
    return "";
  }

  std::string Visit(int index, const Matrix4& parent) {
    const tinygltf::Node& node = Model.nodes[size_t(index)];
    // The parent stands on the left: with column vectors the local transform applies first.
    const Matrix4 world = Multiply(parent, LocalMatrix(node));
    if (node.mesh >= 0) {
      if (std::string problem = AddMesh(Model.meshes[size_t(node.mesh)], world); !problem.empty()) return problem;
    }
    // The flag is shared by all roots, so the first camera in depth-first order wins and later
    // ones are passed over.
    if (node.camera >= 0 && !CameraFound) {
      CameraFound = true;
      const tinygltf::Camera& camera = Model.cameras[size_t(node.camera)];
      if (camera.type != "perspective") return "the first camera is not a perspective camera";
      View.View = InverseRigid(world);
      View.Yfov = camera.perspective.yfov;
      View.AspectRatio = camera.perspective.aspectRatio;
      View.Near = camera.perspective.znear;
      View.Far = camera.perspective.zfar;
      const double f = 1 / std::tan(View.Yfov / 2);
      const double n = View.Near, z = View.Far;
      // Maps depth -n to -1 and -z to 1 after the division by w. With n = 1 and z = 3 the two
      // terms are -2 and -3: depth -1 gives -1 / 1, depth -3 gives 3 / 3.
      View.Projection = {f / View.AspectRatio, 0, 0, 0, 0, f, 0, 0, 0, 0, (z + n) / (n - z), -1, 0, 0,
                         2 * z * n / (n - z),  0};
    }
    for (int child : node.children) {
      if (std::string problem = Visit(child, world); !problem.empty()) return problem;
    }
    return "";
  }
};

}  // namespace

// Each column of the result is a applied to that column of b, so the product applies b first, then
// a.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 m{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[size_t(4 * k + r)] * b[size_t(4 * c + k)];
      m[size_t(4 * c + r)] = sum;
    }
  }
  return m;
}

GltfView ViewThroughFirstCamera(const std::string& glb) {
  GltfView view;
  tinygltf::Model model;
  tinygltf::TinyGLTF loader;
  std::string error, warning;
  const std::vector<unsigned char> bytes(glb.begin(), glb.end());
  if (!loader.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(), static_cast<unsigned>(bytes.size()))) {
    view.Error = "tinygltf cannot read it: " + error;
    return view;
  }
  // A warning counts as a failure too, so a glb passes only if tinygltf has nothing to say about
  // it.
  if (!warning.empty()) {
    view.Error = "tinygltf warns: " + warning;
    return view;
  }
  // A negative defaultScene means the file names none; scene 0 stands in, and is indexed only
  // after the check for an empty list.
  const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
  if (model.scenes.empty()) {
    view.Error = "no scene";
    return view;
  }
  Walk walk{model, view};
  for (int root : model.scenes[size_t(scene)].nodes) {
    if (std::string problem = walk.Visit(root, Identity()); !problem.empty()) {
      view.Error = problem;
      return view;
    }
  }
  if (!walk.CameraFound) view.Error = "no camera";
  return view;
}
