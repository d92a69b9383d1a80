#!/usr/bin/env python3
"""Checks the rooms of the source tree: every folder of sources is a room
(its internal/ folder belongs to it), and a room that is no test, benchmark
or fuzzer
  - includes no header of another room's internal/ folder,
  - stands in no circle of rooms that include one another's headers, and
  - borrows no other folder's include directories in its CMakeLists.txt
    (it links the target that owns them instead).
Headers are named by file name alone, so an include is resolved to the
header of that name: the including file's own folder first, then the one
header of that name in the tree (in the including room where several are).
Prints each fault; exits 1 when there is one.
Usage: check_rooms.py [SOURCE_DIR]"""

import os
import re
import sys
from collections import defaultdict

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".in", ".rc")
SKIPPED_TOP = {"build", ".git"}
TEST_TOPS = {"bench", "fuzz"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
INCLUDE_DIRS = re.compile(r"target_include_directories\s*\(([^)]*)\)", re.DOTALL)
BORROWED = re.compile(r"\$\{CMAKE_SOURCE_DIR\}/|\$<TARGET_PROPERTY:[^>]*INCLUDE_DIRECTORIES>")


def room_of(path):
    """The room of a file: its folder, internal/ folded into its parent."""
    folder = os.path.dirname(path)
    if os.path.basename(folder) == "internal":
        folder = os.path.dirname(folder)
    return folder


def is_internal(path):
    return os.path.basename(os.path.dirname(path)) == "internal"


def is_test_room(room):
    parts = room.split("/")
    return parts[0] in TEST_TOPS or "tests" in parts


def sources(root):
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel == ".":
            dirs[:] = [d for d in dirs if d not in SKIPPED_TOP]
            continue
        for name in files:
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(rel, name).replace(os.sep, "/")


def resolve(include, source, by_name, root):
    own = os.path.normpath(os.path.join(os.path.dirname(source), include)).replace(os.sep, "/")
    if os.path.isfile(os.path.join(root, own)):
        return own
    if "/" in include:
        return None
    candidates = by_name.get(include, [])
    if len(candidates) == 1:
        return candidates[0]
    mine = [c for c in candidates if room_of(c) == room_of(source)]
    return mine[0] if len(mine) == 1 else None


def circles(edges):
    """The strongly connected sets of more than one room (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for succ in sorted(edges.get(node, ())):
            if succ not in index:
                visit(succ)
                low[node] = min(low[node], low[succ])
            elif succ in on_stack:
                low[node] = min(low[node], index[succ])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = sorted(sources(root))
    by_name = defaultdict(list)
    for path in files:
        by_name[os.path.basename(path)].append(path)

    faults = []
    edges = defaultdict(set)
    why = {}
    for source in files:
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        room = room_of(source)
        for include in INCLUDE.findall(text):
            header = resolve(include, source, by_name, root)
            if header is None:
                continue
            target = room_of(header)
            if target == room:
                continue
            if is_test_room(room):
                continue
            if is_internal(header):
                faults.append(f"{source}: includes {header}, an internal header of {target}")
            edges[room].add(target)
            why.setdefault((room, target), f"{source} includes {header}")
    for folder, dirs, names in os.walk(root):
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        if rel == ".":
            dirs[:] = [d for d in dirs if d not in SKIPPED_TOP]
        if "CMakeLists.txt" not in names or rel == "." or is_test_room(rel):
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as handle:
            text = handle.read()
        for call in INCLUDE_DIRS.findall(text):
            if BORROWED.search(call):
                faults.append(f"{rel}/CMakeLists.txt: borrows include directories: "
                              + " ".join(call.split()))
    for group in circles(edges):
        faults.append("circle of rooms: " + ", ".join(group))
        members = set(group)
        for (a, b), reason in sorted(why.items()):
            if a in members and b in members:
                faults.append(f"  {a} -> {b}: {reason}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
