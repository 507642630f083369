# Imports a glTF file into an empty Blender scene with Blender's own glTF
# importer, as File > Import > glTF 2.0 does, and prints as JSON what Blender
# made of it, in Blender's world space (z up): each camera, light and mesh
# with its world placement, and the bounding box of the meshes, in the terms
# tests/harness/three-load/load.mjs uses. Exit status 1 when the import fails.
#
#   blender -b --factory-startup --python tests/harness/blender-load.py -- FILE [SHADING]
#
# SHADING is the importer's Shading option: NORMALS (its default), SMOOTH or
# FLAT. Debian 12's Blender 3.4 fails under NORMALS on every mesh with
# normals (its importer asks numpy 1.24 for the removed np.bool), so the
# default here is SMOOTH, which gives the same smooth terrain.
import json
import sys

import bpy
import mathutils


def fail(message):
    sys.stderr.write("blender-load: %s\n" % message)
    sys.exit(1)


arguments = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
if len(arguments) not in (1, 2):
    fail("usage: blender -b --factory-startup --python blender-load.py -- FILE [SHADING]")
shading = arguments[1] if len(arguments) == 2 else "SMOOTH"

bpy.ops.wm.read_factory_settings(use_empty=True)
try:
    result = bpy.ops.import_scene.gltf(filepath=arguments[0], import_shading=shading)
except Exception as error:  # the importer reports its failures as exceptions
    lines = str(error).strip().splitlines() or ["no reason given"]
    reasons = [line.strip() for line in lines if "Error" in line and "Traceback" not in line]
    fail("cannot import %s: %s" % (arguments[0], (reasons or lines)[-1]))
if "FINISHED" not in result:
    fail("cannot import %s: %s" % (arguments[0], result))


def placement(item):
    turn = item.matrix_world.to_3x3()
    return {
        "name": item.name,
        "position": list(item.matrix_world.translation),
        # Where the object's -z and +y point: a camera's view and its up, a
        # sun's beam.
        "forward": list((turn @ mathutils.Vector((0, 0, -1))).normalized()),
        "up": list((turn @ mathutils.Vector((0, 1, 0))).normalized()),
    }


# The same terms as tests/harness/three-load/load.mjs prints.
found = {"cameras": [], "lights": [], "meshes": []}
low = [float("inf")] * 3
high = [float("-inf")] * 3
for item in bpy.data.objects:
    if item.type == "CAMERA":
        camera = placement(item)
        camera.update({"kind": "perspective" if item.data.type == "PERSP" else item.data.type,
                       "sensor_fit": item.data.sensor_fit, "near": item.data.clip_start, "far": item.data.clip_end})
        # With the vertical fit the importer sets, the angle across the height.
        if item.data.sensor_fit == "VERTICAL":
            camera["yfov"] = item.data.angle_y
        found["cameras"].append(camera)
    elif item.type == "LIGHT":
        light = placement(item)
        light.update({"kind": {"SUN": "sun", "POINT": "point"}.get(item.data.type, item.data.type),
                      "intensity": item.data.energy, "color": list(item.data.color)})
        if item.data.type == "SUN":
            light["beam"] = light["forward"]
        found["lights"].append(light)
    elif item.type == "MESH":
        corners = [item.matrix_world @ mathutils.Vector(corner) for corner in item.bound_box]
        for axis in range(3):
            low[axis] = min([low[axis]] + [corner[axis] for corner in corners])
            high[axis] = max([high[axis]] + [corner[axis] for corner in corners])
        found["meshes"].append({
            "name": item.name,
            "vertices": len(item.data.vertices),
            "triangles": sum(1 for polygon in item.data.polygons if len(polygon.vertices) == 3),
            "faces": len(item.data.polygons),
            "colours": len(item.data.color_attributes) > 0,
            "smooth": all(polygon.use_smooth for polygon in item.data.polygons),
        })
found["box"] = {"min": low, "max": high}
print("blender-load: " + json.dumps(found))
