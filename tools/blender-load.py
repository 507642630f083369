# Imports a glTF file into an empty Blender scene with Blender's own glTF
# importer, as File > Import > glTF 2.0 does, and prints as JSON what Blender
# made of it, in Blender's world space (z up): each camera, light and mesh
# with its world placement. Exit status 1 when the import fails.
#
#   blender -b --factory-startup --python tools/blender-load.py -- FILE [SHADING]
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
        "parent": item.parent.name if item.parent else None,
        "position": list(item.matrix_world.translation),
        # Where the object's -z and +y point: a camera's view and its up, a
        # sun's beam.
        "forward": list((turn @ mathutils.Vector((0, 0, -1))).normalized()),
        "up": list((turn @ mathutils.Vector((0, 1, 0))).normalized()),
    }


found = {"cameras": [], "lights": [], "meshes": [], "empties": []}
for item in bpy.data.objects:
    if item.type == "CAMERA":
        camera = placement(item)
        camera.update({"kind": item.data.type, "angle_y": item.data.angle_y, "sensor_fit": item.data.sensor_fit,
                       "clip_start": item.data.clip_start, "clip_end": item.data.clip_end})
        found["cameras"].append(camera)
    elif item.type == "LIGHT":
        light = placement(item)
        light.update({"kind": item.data.type, "energy": item.data.energy, "color": list(item.data.color)})
        found["lights"].append(light)
    elif item.type == "MESH":
        corners = [item.matrix_world @ mathutils.Vector(corner) for corner in item.bound_box]
        found["meshes"].append({
            "name": item.name,
            "vertices": len(item.data.vertices),
            "faces": len(item.data.polygons),
            "color_attributes": [attribute.name for attribute in item.data.color_attributes],
            "smooth": all(polygon.use_smooth for polygon in item.data.polygons),
            "min": [min(corner[axis] for corner in corners) for axis in range(3)],
            "max": [max(corner[axis] for corner in corners) for axis in range(3)],
        })
    elif item.type == "EMPTY":
        found["empties"].append(placement(item))
print("blender-load: " + json.dumps(found))
