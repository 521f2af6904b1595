#!/usr/bin/env python3
"""Checks that the source folders include only the layers below them.

The house, bottom to top:
  drivers/driver_abi.h, drivers/bios_keys.h,
  drivers/builtin_palette.h                   C headers shared with driver files
  src/platform                                the stand-ins for the PC
  src/geometry (standard library only), src/devices (on platform)
  src/world_files                             on geometry and platform
  src/render (on world_files, geometry, devices, platform), src/script (on platform)
  src/shell                                   on everything

Driver files (drivers/*) include only each other and the shared headers.
Every quoted include of every .h and .cpp under src/ and drivers/ is read;
an include of a folder the layer may not use is printed with its file and
line, and the exit status is 1. Also prints the folder graph when asked
with --graph.
"""

import os
import re
import sys

ALLOWED = {
    "platform": {"platform", "abi"},
    "geometry": {"geometry"},
    "devices": {"devices", "platform", "abi"},
    "world_files": {"world_files", "geometry", "platform", "abi"},
    "render": {"render", "world_files", "geometry", "devices", "platform", "abi"},
    "script": {"script", "platform", "abi"},
    "shell": {"shell", "render", "script", "world_files", "geometry", "devices", "platform", "abi"},
    "drivers": {"drivers", "abi"},
}

SHARED_HEADERS = {"driver_abi.h", "bios_keys.h", "builtin_palette.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of_file(top, path):
    rel = os.path.relpath(path, top).split(os.sep)
    if rel[0] == "src" and len(rel) > 2:
        return rel[1]
    if rel[0] == "drivers":
        return "abi" if len(rel) == 2 and rel[1] in SHARED_HEADERS else "drivers"
    return None


def layer_of_include(target, including_layer):
    first = target.split("/")[0]
    if target in SHARED_HEADERS:
        return "abi"
    if "/" in target and first in ALLOWED and first != "drivers":
        return first
    # A bare or driver-relative name inside the driver tree stays there.
    if including_layer in ("drivers", "abi"):
        return "drivers"
    # A bare name elsewhere means a header beside the including file.
    return including_layer


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = []
    edges = {}
    for root_name in ("src", "drivers"):
        for folder, _, files in os.walk(os.path.join(top, root_name)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".c")):
                    continue
                path = os.path.join(folder, name)
                layer = layer_of_file(top, path)
                if layer is None:
                    continue
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = layer_of_include(match.group(1), layer)
                        allowed = ALLOWED["drivers"] if layer == "abi" else ALLOWED[layer]
                        if target != layer:
                            edges.setdefault(layer, set()).add(target)
                        if target not in allowed:
                            faults.append("%s:%d: %s (%s) includes %s (%s)" % (
                                os.path.relpath(path, top), number, name, layer, match.group(1), target))
    if "--graph" in sys.argv:
        for layer in sorted(edges):
            print("%s -> %s" % (layer, ", ".join(sorted(edges[layer]))))
    for fault in faults:
        print(fault)
    if faults:
        print("%d include(s) run against the layers" % len(faults))
        return 1
    print("layers: every include runs down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
