#!/usr/bin/env python3
"""Fails when a file of src/ breaks the layers the build declares.

- A module may see its own headers and those of the modules it links,
  directly or through them, as the korvalin_module() lines of CMakeLists.txt
  declare. So a header included against the layers fails here even where the
  build would still find it on the shared include path.
- The files of one folder include each other one way: a header and the files
  that carry it out (name.h, name.cpp, name_posix.cpp, name_windows.cpp) count
  as one unit, and no unit may reach itself again through its includes.
- The operating system's own headers are included only where the build
  chooses a file by the system (*_posix.cpp, *_windows.cpp) and in the few
  headers that are for one system by their name (SYSTEM_HEADERS).

    check_layers.py [ROOT]    ROOT: the source tree (default: this one)
"""
import pathlib
import re
import sys

root = (pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent).resolve()
cmake = (root / "CMakeLists.txt").read_text()

# Headers that wrap one system's calls and are included only from that
# system's files.
SYSTEM_HEADERS = {"platform/nt_files.h", "platform/posix_io.h", "platform/unique_fd.h",
                  "platform/win32.h"}
OS_HEADER = re.compile(
    r'^\s*#\s*include\s+<(windows\.h|winternl\.h|ntstatus\.h|shlobj\.h|shellapi\.h|unistd\.h|'
    r'fcntl\.h|dirent\.h|signal\.h|sys/[a-z_]+\.h|linux/[a-z_]+\.h|pwd\.h|grp\.h|poll\.h)>', re.M)
SYSTEM_FILE = re.compile(r"_(posix|windows)\.cpp$")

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


def unit_of(path):
    return re.sub(r"_(posix|windows|icu)$", "", path.stem)


# The program itself sits on top of both fronts.
fronts = {"main.cpp": visible("cli") | visible("ui")}

include = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/([a-z0-9_]+)\.h"', re.M)
faults = []
# (folder, unit) -> the units of the same folder that it includes
reaches = {}
for path in sorted((root / "src").rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    relative = path.relative_to(root / "src")
    module = relative.parts[0] if len(relative.parts) > 1 else None
    allowed = visible(module) if module else fronts.get(relative.name, set())
    if module and module not in links:
        faults.append(f"src/{relative}: the folder {module}/ is no module of CMakeLists.txt")
        continue
    text = path.read_text(errors="replace")
    for folder, name in include.findall(text):
        if folder not in allowed:
            faults.append(f"src/{relative}: includes {folder}/, which {module or relative.name} "
                          f"may not see (it sees {', '.join(sorted(allowed))})")
        elif folder == module and name != unit_of(path):
            reaches.setdefault((module, unit_of(path)), set()).add((module, name))
    if not SYSTEM_FILE.search(path.name) and relative.as_posix() not in SYSTEM_HEADERS:
        for header in OS_HEADER.findall(text):
            faults.append(f"src/{relative}: includes <{header}>, which only *_posix.cpp, "
                          f"*_windows.cpp and {', '.join(sorted(SYSTEM_HEADERS))} may")


def cycle_from(start):
    """A shortest way from `start` back to itself, or None."""
    ways = {start: [start]}
    frontier = [start]
    while frontier:
        following = []
        for unit in frontier:
            for next_unit in sorted(reaches.get(unit, ())):
                if next_unit == start:
                    return ways[unit] + [start]
                if next_unit not in ways:
                    ways[next_unit] = ways[unit] + [next_unit]
                    following.append(next_unit)
        frontier = following
    return None


reported = set()
for unit in sorted(reaches):
    cycle = cycle_from(unit)
    if cycle and frozenset(cycle) not in reported:
        reported.add(frozenset(cycle))
        folder = unit[0]
        faults.append(f"src/{folder}/: an include cycle: "
                      + " -> ".join(name for _, name in cycle))

for fault in faults:
    print(fault, file=sys.stderr)
sys.exit(1 if faults else 0)
