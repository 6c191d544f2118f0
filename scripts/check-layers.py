#!/usr/bin/env python3
"""Checks that the runtime's calls run one way, from the symbols of a build.

Usage: check-layers.py BUILD_DIR [PROGRAM_FILE LIBRARY...]

Each object file of app/, scan/ and platform/ is given its layer by the
library it is built into: the runtime's state at the bottom, the services
(waits, tone, window, clipboard) on it, the supervisor on top, and the
program (app/, scan/) above all. From `nm`, an object calls another when it
leaves undefined a symbol the other defines. The check fails when

- two objects reach each other through calls (a circle, also within a layer);
- an object calls one of a higher layer, or a service calls another service.

With a linked program and the names of runtime libraries (targets of the
build), it also fails when the program holds a global symbol defined by an
object of another runtime library than those named: a program on one service
links only that service and what lies beneath it.
"""

import collections
import pathlib
import subprocess
import sys

# Library (CMake target) -> (layer, rank). Services share a rank, and may
# call within their own library only.
LIBRARIES = {
    "brantivo_runtime_state": ("bottom", 0),
    "brantivo_x11": ("bottom", 0),
    "brantivo_wait": ("service", 1),
    "brantivo_tone": ("service", 1),
    "brantivo_window": ("service", 1),
    "brantivo_clipboard": ("service", 1),
    "brantivo_platform": ("top", 2),
    "brantivo_scan": ("program", 3),
    "brantivo": ("program", 3),
}

# Strong definitions only: a weak one (an inline function or a template that
# was not inlined) stands in every object that uses it and is no call.
DEFINED_TYPES = set("TDBR")


def symbols(path):
    """The global symbols an object or program defines, and those it needs."""
    out = subprocess.run(["nm", "-C", str(path)], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        stripped = line.strip()
        if stripped.startswith("U "):
            undefined.add(stripped[2:])
            continue
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in DEFINED_TYPES:
            defined.add(parts[2])
    return defined, undefined


def runtime_objects(build):
    """(library, object name, path) for every object of the runtime's libraries."""
    found = []
    for library in LIBRARIES:
        for directory in build.rglob(f"CMakeFiles/{library}.dir"):
            for path in sorted(directory.rglob("*.o")):
                found.append((library, path.relative_to(directory).as_posix()[:-2], path))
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


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1])
    objects = runtime_objects(build)
    if not objects:
        print(f"check-layers: no runtime objects under {build}", file=sys.stderr)
        return 2

    library_of, defines, needs = {}, {}, {}
    for library, name, path in objects:
        key = f"{library}:{name}"
        library_of[key] = library
        defines[key], needs[key] = symbols(path)
    owner = {symbol: key for key, defined in defines.items() for symbol in defined}

    edges = collections.defaultdict(set)
    faults = []
    for key, needed in needs.items():
        edges[key]
        for symbol in sorted(needed):
            callee = owner.get(symbol)
            if callee is None or callee == key:
                continue
            edges[key].add(callee)
            caller_library, callee_library = library_of[key], library_of[callee]
            caller_layer, caller_rank = LIBRARIES[caller_library]
            callee_layer, callee_rank = LIBRARIES[callee_library]
            upward = callee_rank > caller_rank
            sideways = callee_rank == caller_rank and caller_layer == "service" and callee_library != caller_library
            if upward or sideways:
                faults.append(f"{key} ({caller_layer}) calls {callee} ({callee_layer}): {symbol}")

    for group in circles(edges):
        faults.append("these objects reach each other through calls: " + ", ".join(group))

    if len(sys.argv) > 2:
        program, allowed = pathlib.Path(sys.argv[2]), set(sys.argv[3:])
        held, _ = symbols(program)
        for symbol in sorted(held):
            key = owner.get(symbol)
            if key and LIBRARIES[library_of[key]][0] != "program" and library_of[key] not in allowed:
                faults.append(f"{program.name} links {key}, outside {', '.join(sorted(allowed))}: {symbol}")

    for fault in faults:
        print(fault)
    print(f"check-layers: {len(objects)} objects, {sum(len(e) for e in edges.values())} calls between them, "
          f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
