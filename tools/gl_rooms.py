#!/usr/bin/env python3
"""The rooms of the GL driver and the includes between them.

Each folder under gl/ is a room; the rooms stand in one order, bottom to top,
and a file may include headers of its own room and of the rooms below it.
Inside a room no two files include each other through a loop. The GLSL
stand-in under platform/glslfrontend/ sees the driver only through the
compiler interface the shader room publishes for it.

  gl_rooms.py check <tree>     fail (exit 1) on an upward include, a loop
                               inside a room or a stand-in include past the
                               interface; messages on stderr
  gl_rooms.py graph <tree>     print the arrows between rooms with their
                               counts and the loops inside rooms
"""
import os
import re
import sys

# Bottom to top; gl/README.md walks them in this order.
ORDER = [
    "dispatch",
    "context",
    "objects",
    "shader",
    "fixedfunc",
    "pixel",
    "state",
    "hw",
    "draw",
    "immediate",
    "dlist",
    "swrast",
    "api",
    "dri",
]

# The texture transfers and the blit of gl/objects still convert through the
# pixel path's descriptor, which sits above them: the last includes that run
# up, to be broken by giving the transfers hooks or a room above the pixel
# path. The
# check fails on any other upward include, and on a row here that no longer
# includes upwards, so that the list only shrinks.
PENDING_UPWARD = {
    ("gl/objects/framebuffer_blit.cpp", "gl/pixel/pixel_rect.h"),
    ("gl/objects/texture_clear.cpp", "gl/pixel/pixel_image.h"),
    ("gl/objects/texture_copy.cpp", "gl/pixel/pixel_image.h"),
    ("gl/objects/texture_copy.cpp", "gl/pixel/pixel_rect.h"),
    ("gl/objects/texture_image.cpp", "gl/pixel/pixel_image.h"),
    ("gl/objects/texture_image_validation.cpp", "gl/pixel/pixel_validate.h"),
    ("gl/objects/texture_image_validation.cpp", "gl/pixel/pixel_image.h"),
    ("gl/objects/texture_level.cpp", "gl/pixel/fetch/texel_fetch.h"),
    ("gl/objects/texture_readback.cpp", "gl/pixel/pixel_image.h"),
    ("gl/objects/texture_sub_image.cpp", "gl/pixel/pixel_image.h"),
    ("gl/objects/texture_upload.cpp", "gl/pixel/pixel_image.h"),
}

# The header the driver publishes for the GLSL compiler library; the GLSL
# stand-in includes it and no other driver header (what it needs comes in
# through it).
COMPILER_INTERFACE = "gl/shader/glsl_compiler_interface.h"
STAND_IN = "platform/glslfrontend"

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


def room_of(path):
    parts = path.split("/")
    if len(parts) >= 3 and parts[0] == "gl":
        return parts[1]
    return None


def sources(tree, top):
    out = []
    for base, dirs, files in os.walk(os.path.join(tree, top)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".h", ".cpp", ".c")):
                out.append(os.path.relpath(os.path.join(base, name), tree))
    return out


def includes_of(tree, rel):
    with open(os.path.join(tree, rel), encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def read_graph(tree):
    graph = {}
    for rel in sources(tree, "gl"):
        graph[rel] = includes_of(tree, rel)
    return graph


def loops_in_rooms(graph):
    """Each loop of includes between files of one room, once."""
    loops = []
    seen_loops = set()
    for room in set(filter(None, map(room_of, graph))):
        nodes = [f for f in graph if room_of(f) == room]
        edges = {f: [i for i in graph[f] if room_of(i) == room and i in graph] for f in nodes}
        # Tarjan's strongly connected components, iterative.
        index = {}
        low = {}
        stack = []
        on_stack = set()
        counter = [0]
        for start in sorted(nodes):
            if start in index:
                continue
            work = [(start, iter(edges[start]))]
            index[start] = low[start] = counter[0]
            counter[0] += 1
            stack.append(start)
            on_stack.add(start)
            while work:
                node, it = work[-1]
                advanced = False
                for nxt in it:
                    if nxt not in index:
                        index[nxt] = low[nxt] = counter[0]
                        counter[0] += 1
                        stack.append(nxt)
                        on_stack.add(nxt)
                        work.append((nxt, iter(edges[nxt])))
                        advanced = True
                        break
                    if nxt in on_stack:
                        low[node] = min(low[node], index[nxt])
                if advanced:
                    continue
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    comp = []
                    while True:
                        top = stack.pop()
                        on_stack.discard(top)
                        comp.append(top)
                        if top == node:
                            break
                    selfloop = node in edges[node]
                    if len(comp) > 1 or selfloop:
                        key = tuple(sorted(comp))
                        if key not in seen_loops:
                            seen_loops.add(key)
                            loops.append(list(key))
    return sorted(loops)


def faults(tree):
    graph = read_graph(tree)
    out = []
    pending_seen = set()
    for rel, incs in sorted(graph.items()):
        room = room_of(rel)
        if room is None:
            continue
        if room not in ORDER:
            out.append(f"{rel}: the room gl/{room}/ has no place in the order of rooms")
            continue
        for inc in incs:
            target = room_of(inc)
            if target is None or target == room:
                continue
            if target not in ORDER:
                out.append(f"{rel}: {inc} (gl/{target}/ has no place in the order of rooms)")
            elif ORDER.index(target) > ORDER.index(room):
                if (rel, inc) in PENDING_UPWARD:
                    pending_seen.add((rel, inc))
                else:
                    out.append(f"{rel}: {inc} (gl/{room}/ includes the higher room gl/{target}/)")
    if graph:
        for rel, inc in sorted(PENDING_UPWARD - pending_seen):
            out.append(f"{rel}: {inc} (no longer an upward include: drop its row from PENDING_UPWARD)")
    for loop in loops_in_rooms(graph):
        out.append("include loop inside gl/%s/: %s" % (room_of(loop[0]), " ".join(loop)))
    if os.path.isdir(os.path.join(tree, STAND_IN)):
        for rel in sources(tree, STAND_IN):
            for inc in includes_of(tree, rel):
                if inc.startswith("gl/") and inc != COMPILER_INTERFACE:
                    out.append(f"{rel}: {inc} (the GLSL stand-in reaches past {COMPILER_INTERFACE})")
    return out


def graph_report(tree):
    graph = read_graph(tree)
    arrows = {}
    for rel, incs in graph.items():
        room = room_of(rel)
        for inc in incs:
            target = room_of(inc)
            if room and target and target != room:
                arrows[(room, target)] = arrows.get((room, target), 0) + 1
    def rank(r):
        return ORDER.index(r) if r in ORDER else len(ORDER)
    up = 0
    for (a, b), n in sorted(arrows.items(), key=lambda x: (rank(x[0][0]), rank(x[0][1]))):
        upward = rank(b) > rank(a)
        up += upward
        print(f"{a:>10} -> {b:<10} {n:5}{'  UP' if upward else ''}")
    print(f"{len(arrows)} arrows, {up} upward")
    for loop in loops_in_rooms(graph):
        print("loop:", " ".join(loop))


def main(argv):
    if len(argv) != 3 or argv[1] not in ("check", "graph"):
        sys.stderr.write(__doc__)
        return 2
    tree = argv[2]
    if argv[1] == "graph":
        graph_report(tree)
        return 0
    found = faults(tree)
    if found:
        sys.stderr.write("The GL driver's rooms include upwards or in loops:\n  " + "\n  ".join(found) + "\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
