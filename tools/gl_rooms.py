#!/usr/bin/env python3
"""The rooms of the GL driver and the includes between them.

Each folder under gl/ is a room; the rooms stand in one order, bottom to top,
and a file may include headers of its own room and of the rooms below it.
Inside a room no two files include each other through a loop. The GLSL
stand-in under platform/glslfrontend/ sees the driver only through the
compiler interface the shader room publishes for it, and what that includes.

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
    "state",
    "fixedfunc",
    "hw",
    "draw",
    "pixel",
    "immediate",
    "dlist",
    "swrast",
    "api",
    "dri",
]

# The header the driver publishes for the GLSL compiler library.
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


def interface_closure(tree):
    """The interface header and every driver header it reaches."""
    allowed = set()
    todo = [COMPILER_INTERFACE]
    while todo:
        rel = todo.pop()
        if rel in allowed or not os.path.exists(os.path.join(tree, rel)):
            continue
        allowed.add(rel)
        todo.extend(i for i in includes_of(tree, rel) if i.startswith("gl/"))
    return allowed


def faults(tree):
    graph = read_graph(tree)
    out = []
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
                out.append(f"{rel}: {inc} (gl/{room}/ includes the higher room gl/{target}/)")
    for loop in loops_in_rooms(graph):
        out.append("include loop inside gl/%s/: %s" % (room_of(loop[0]), " ".join(loop)))
    if os.path.isdir(os.path.join(tree, STAND_IN)):
        allowed = interface_closure(tree)
        for rel in sources(tree, STAND_IN):
            for inc in includes_of(tree, rel):
                if inc.startswith("gl/") and inc not in allowed:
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
