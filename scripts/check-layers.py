#!/usr/bin/env python3
"""Checks that the runtime's calls run one way, from the symbols of a build.

Usage: check-layers.py BUILD_DIR [PROGRAM_FILE FOLDER...]

Each object of app/, scan/ and platform/ takes the layer of the folder its
library or program is built in (layer_of), and calls another when it leaves
undefined a symbol the other defines (`nm`). The check fails on a circle of
calls, a call upward or from one service to another, and, given a linked
program and runtime folders, on a global symbol the program holds from an
object outside those folders.
"""

import collections
import pathlib
import subprocess
import sys

# Layers by rank. Services share a rank, and may call within their own folder
# only.
BOTTOM, SERVICE, TOP, PROGRAM = "bottom", "service", "top", "program"
RANK = {BOTTOM: 0, SERVICE: 1, TOP: 2, PROGRAM: 3}

# Strong definitions only: a weak one (an inline function or a template that
# was not inlined) stands in every object that uses it and is no call.
DEFINED_TYPES = set("TDBR")


def layer_of(folder):
    """(layer, service) of a source folder, or None for a folder outside the runtime and the program.

    - platform/runtime/ and the folders below it: the bottom, the state the
      threads share and what every service may use;
    - any other folder below platform/: a service of its own (the waits, the
      tone, the window, the clipboard), which may call within its own folder
      only;
    - platform/ itself: the supervisor, on top;
    - app/ and scan/: the program, above all.
    """
    parts = folder.split("/")
    if parts[0] in ("app", "scan"):
        return PROGRAM, None
    if parts[0] != "platform":
        return None
    if len(parts) == 1:
        return TOP, None
    if parts[1] == "runtime":
        return BOTTOM, None
    return SERVICE, parts[1]


def read_symbols(nm_output):
    """{member: (defined, undefined)} from `nm -C` of an object or an archive."""
    found = {}
    defined, undefined = set(), set()
    found[""] = (defined, undefined)
    for line in nm_output.splitlines():
        stripped = line.strip()
        if stripped.endswith(".o:") and " " not in stripped:
            defined, undefined = set(), set()
            found[stripped[:-1]] = (defined, undefined)
            continue
        if stripped.startswith("U "):
            undefined.add(stripped[2:])
            continue
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in DEFINED_TYPES:
            defined.add(parts[2])
    if not found[""][0] and not found[""][1]:
        del found[""]
    return found


def nm(path):
    return subprocess.run(["nm", "-C", str(path)], capture_output=True, text=True, check=True).stdout


def runtime_objects(build):
    """(folder, object name, defined, undefined) for every object of the runtime and the program.

    The libraries and programs are those the build's last configuration knows
    (CMakeFiles/TargetDirectories.txt), and a library's objects are the
    members of its archive, so that objects a moved or renamed source left
    behind in the build tree count for nothing.
    """
    listing = build / "CMakeFiles" / "TargetDirectories.txt"
    if not listing.exists():
        return []
    found = []
    for line in listing.read_text().splitlines():
        target_dir = pathlib.Path(line.strip())
        if target_dir.parent.name != "CMakeFiles" or target_dir.suffix != ".dir":
            continue
        try:
            folder = target_dir.parent.parent.relative_to(build.resolve()).as_posix()
        except ValueError:
            continue
        if layer_of(folder) is None:
            continue
        archive = target_dir.parent.parent / f"lib{target_dir.stem}.a"
        if archive.exists():
            for member, (defined, undefined) in read_symbols(nm(archive)).items():
                found.append((folder, member[:-2], defined, undefined))
        else:
            for path in sorted(target_dir.rglob("*.o")):
                defined, undefined = read_symbols(nm(path)).get("", (set(), set()))
                found.append((folder, path.relative_to(target_dir).as_posix()[:-2], defined, undefined))
    return found


def circles(edges):
    """The groups of two or more objects that reach each other."""
    def reach(start):
        seen, todo = set(), [start]
        while todo:
            for other in edges[todo.pop()]:
                if other not in seen:
                    seen.add(other)
                    todo.append(other)
        return seen

    reached = {node: reach(node) for node in list(edges)}
    groups = {frozenset([n] + [m for m in reached[n] if n in reached[m]]) for n in reached if n in reached[n]}
    return sorted(sorted(group) for group in groups if len(group) > 1)


def within(folder, allowed):
    return any(folder == a or folder.startswith(a.rstrip("/") + "/") for a in allowed)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1])
    objects = runtime_objects(build)
    if not objects:
        print(f"check-layers: no runtime objects under {build}", file=sys.stderr)
        return 2

    folder_of, defines, needs = {}, {}, {}
    for folder, name, defined, undefined in objects:
        key = f"{folder}/{name}"
        folder_of[key] = folder
        defines[key], needs[key] = defined, undefined
    owner = {symbol: key for key, defined in defines.items() for symbol in defined}

    edges = collections.defaultdict(set)
    faults = []
    for key, needed in needs.items():
        edges[key]
        caller_layer, caller_service = layer_of(folder_of[key])
        for symbol in sorted(needed):
            callee = owner.get(symbol)
            if callee is None or callee == key:
                continue
            edges[key].add(callee)
            callee_layer, callee_service = layer_of(folder_of[callee])
            upward = RANK[callee_layer] > RANK[caller_layer]
            sideways = caller_layer == callee_layer == SERVICE and caller_service != callee_service
            if upward or sideways:
                faults.append(f"{key} ({caller_layer}) calls {callee} ({callee_layer}): {symbol}")

    for group in circles(edges):
        faults.append("these objects reach each other through calls: " + ", ".join(group))

    if len(sys.argv) > 2:
        program, allowed = pathlib.Path(sys.argv[2]), sys.argv[3:]
        held = set().union(*(d for d, _ in read_symbols(nm(program)).values()))
        for symbol in sorted(held):
            key = owner.get(symbol)
            if key and layer_of(folder_of[key])[0] != PROGRAM and not within(folder_of[key], allowed):
                faults.append(f"{program.name} links {key}, outside {', '.join(sorted(allowed))}: {symbol}")

    for fault in faults:
        print(fault)
    print(f"check-layers: {len(objects)} objects, {sum(len(e) for e in edges.values())} calls between them, "
          f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
