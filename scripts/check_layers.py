#!/usr/bin/env python3
"""Fails when a file of src/ includes a header of a module it may not see.

A module may see its own headers and those of the modules it links, directly
or through them, as the korvalin_module() lines of CMakeLists.txt declare. So
a header included against the layers fails here even where the build would
still find it on the shared include path.
"""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
cmake = (root / "CMakeLists.txt").read_text()

links = {}
for name, args in re.findall(r"korvalin_module\((\w+)([^)]*)\)", cmake):
    if name == "name":  # the function's own definition
        continue
    links[name] = re.findall(r"korvalin_(\w+)", args)


def visible(module, seen=None):
    seen = set() if seen is None else seen
    if module not in seen:
        seen.add(module)
        for below in links.get(module, []):
            visible(below, seen)
    return seen


# The program itself sits on top of both fronts.
fronts = {"main.cpp": visible("cli") | visible("ui")}

include = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/', re.M)
faults = []
for path in sorted((root / "src").rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    relative = path.relative_to(root / "src")
    module = relative.parts[0] if len(relative.parts) > 1 else None
    allowed = visible(module) if module else fronts.get(relative.name, set())
    if module and module not in links:
        faults.append(f"src/{relative}: the folder {module}/ is no module of CMakeLists.txt")
        continue
    for included in include.findall(path.read_text(errors="replace")):
        if included not in allowed:
            faults.append(f"src/{relative}: includes {included}/, which {module or relative.name} "
                          f"may not see (it sees {', '.join(sorted(allowed))})")

for fault in faults:
    print(fault, file=sys.stderr)
sys.exit(1 if faults else 0)
