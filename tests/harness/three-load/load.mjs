// Loads a glTF file with three.js's GLTFLoader (the npm package three, pinned
// in package.json) as a web page would, and prints as JSON what three.js made
// of it, in its own world space (y up): each camera, light and mesh with its
// world placement, and the bounding box of the meshes, in the terms
// tests/harness/blender-load.py uses. Exits 1 when the file
// cannot be read or loaded.
//
//   node DIR/load.mjs FILE    (DIR holding node_modules/three)
import { readFileSync } from 'node:fs';
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

function fail(message) {
  process.stderr.write(`three-load: ${message}\n`);
  process.exit(1);
}

if (process.argv.length !== 3) fail('usage: node load.mjs FILE');
let bytes;
try {
  bytes = readFileSync(process.argv[2]);
} catch (error) {
  fail(`cannot read ${process.argv[2]}: ${error.message}`);
}
const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);

function placement(object) {
  const position = object.getWorldPosition(new THREE.Vector3());
  const turn = object.getWorldQuaternion(new THREE.Quaternion());
  return {
    name: object.name,
    position: position.toArray(),
    // Where the object's -z and +y point: a camera's view and its up.
    forward: new THREE.Vector3(0, 0, -1).applyQuaternion(turn).toArray(),
    up: new THREE.Vector3(0, 1, 0).applyQuaternion(turn).toArray(),
  };
}

// The same terms as tests/harness/blender-load.py prints.
new GLTFLoader().parse(buffer, '', (gltf) => {
  gltf.scene.updateMatrixWorld(true);
  const found = { cameras: [], lights: [], meshes: [] };
  gltf.scene.traverse((object) => {
    if (object.isCamera) {
      found.cameras.push({ ...placement(object), kind: object.isPerspectiveCamera ? 'perspective' : object.type,
                           yfov: THREE.MathUtils.degToRad(object.fov), aspect: object.aspect, near: object.near,
                           far: object.far });
    } else if (object.isLight) {
      const light = { ...placement(object), intensity: object.intensity, color: object.color.toArray() };
      if (object.isDirectionalLight) {
        // three.js aims a directional light from its place at its target.
        const target = object.target.getWorldPosition(new THREE.Vector3());
        Object.assign(light, { kind: 'sun', beam: target.sub(object.getWorldPosition(new THREE.Vector3())).normalize().toArray() });
      } else if (object.isPointLight) {
        Object.assign(light, { kind: 'point', distance: object.distance, decay: object.decay });
      } else {
        light.kind = object.type;
      }
      found.lights.push(light);
    } else if (object.isMesh) {
      const geometry = object.geometry;
      found.meshes.push({ name: object.name, vertices: geometry.attributes.position.count,
                          triangles: geometry.index ? geometry.index.count / 3 : geometry.attributes.position.count / 3,
                          normals: 'normal' in geometry.attributes,
                          colours: 'color' in geometry.attributes && object.material.vertexColors === true,
                          doubleSided: object.material.side === THREE.DoubleSide });
    }
  });
  const box = new THREE.Box3().setFromObject(gltf.scene);
  found.box = { min: box.min.toArray(), max: box.max.toArray() };
  process.stdout.write(JSON.stringify(found) + '\n');
}, (error) => fail(`cannot load ${process.argv[2]}: ${error.message || error}`));
