#!/usr/bin/env python3
"""The rooms of the GL driver and the includes between them.

Each folder under gl/ is a room; the rooms stand in one order, bottom to top,
and a file may include headers of its own room and of the rooms below it.
Inside a room no two files include each other through a loop. A function
is declared in the room of its body or above, never below it, and a file
calls no function whose bodies all live in rooms above its own: work of a
higher room is reached through the hooks of gl/context/room_hooks.h. The GLSL stand-in under platform/glslfrontend/
sees the driver only through the compiler interface the shader room
publishes for it.

  gl_rooms.py check <tree>     fail (exit 1) on an upward include, a loop
                               inside a room, a declaration below its body's
                               room, a call into a higher room or a stand-in
                               include past the interface; messages on
                               stderr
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

# The header the driver publishes for the GLSL compiler library; the GLSL
# stand-in includes it and, of the other driver headers, only those of
# STAND_IN_READS (what else it needs comes in through it).
COMPILER_INTERFACE = "gl/shader/glsl_compiler_interface.h"
STAND_IN = "platform/glslfrontend"
# Besides the interface, the stand-in reads the driver's extension table
# (it defines and takes the extensions the driver lists) and the shader
# forms of its records.
STAND_IN_READS = {COMPILER_INTERFACE, "gl/context/gl_extensions.h", "gl/context/gl_extension_forms.h"}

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


# Comments, string and character literals, and preprocessor lines blanked
# out (line breaks kept), so that only code is searched.
LEXEME = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|^[ \t]*#[^\n]*(?:\\\n[^\n]*)*',
                    re.S | re.M)


def code_of(text):
    def blank(m):
        t = m.group(0)
        if t.startswith(("//", "/*", "#")) or t.lstrip().startswith("#"):
            return re.sub(r"[^\n]", " ", t)
        return t[0] + " " * (len(t) - 2) + t[-1]
    return LEXEME.sub(blank, text)


# A function defined at namespace scope: the line starts in column 0 with
# its return type (clang-format keeps it there), the name is unqualified and
# the parameter list is followed by a body, not by a semicolon.
DEFINITION = re.compile(r"^(?!(?:return|else|case|namespace|using|typedef|struct|class|enum|union)\b)"
                        r"[A-Za-z_][\w:<>,*& \t]*?[\s*&]([A-Za-z_]\w*)\s*\(([^;{}]*?)\)[\w\s]*\{",
                        re.M)
# A function declared at namespace scope (the same shape, ending in a
# semicolon).
DECLARATION = re.compile(r"^(?!(?:return|else|case|namespace|using|typedef|struct|class|enum|union|extern\s+\"C\")\b)"
                         r"[A-Za-z_][\w:<>,*& \t]*?[\s*&]([A-Za-z_]\w*)\s*\(([^;{}()]*(?:\([^;{}()]*\)[^;{}()]*)*)\)"
                         r"[\w\s]*;", re.M)
ANON_OPEN = re.compile(r"^namespace\s*\{", re.M)
CALL = re.compile(r"(?<![\w.>:~])([A-Za-z_]\w*)\s*\(")
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "static_assert", "defined",
            "catch", "alignas", "noexcept", "throw", "__attribute__"}


def block_end(code, start):
    """The offset past the brace block that opens at or after start."""
    depth = 0
    for i in range(code.index("{", start), len(code)):
        c = code[i]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(code)


def definitions_in(code):
    """The names a file defines: (exported, file-local); file-local ones are
    inside an unnamed namespace or static."""
    local_spans = [(m.start(), block_end(code, m.start())) for m in ANON_OPEN.finditer(code)]
    exported, local = set(), set()
    for m in DEFINITION.finditer(code):
        head = code[m.start():m.start(1)]
        inside = any(a <= m.start() < b for a, b in local_spans)
        (local if inside or re.match(r"(inline\s+)?static\b", head) else exported).add(m.group(1))
    return exported, local


def upward_calls(tree):
    """Each declaration of a function whose bodies all lie in rooms above
    the declaring file's room, and each call of one from a source file of a
    lower room (calls are searched in source files; a header's declarations
    are not calls)."""
    codes = {}
    for rel in sources(tree, "gl"):
        with open(os.path.join(tree, rel), encoding="utf-8", errors="replace") as f:
            codes[rel] = code_of(f.read())
    lowest = {}  # name -> the lowest room holding a body, as its rank
    local_of = {}
    for rel, code in codes.items():
        room = room_of(rel)
        if room not in ORDER:
            continue
        exported, local = definitions_in(code)
        # Names the file binds itself (lambdas, function pointers) shadow
        # any function of that name.
        bound = set(re.findall(r"\b([A-Za-z_]\w*)\s*=\s*(?:\[|&|\w+;)", code))
        # Parameters (a callable passed in) and member functions.
        bound |= set(re.findall(r"\b[A-Za-z_][\w:<>]*[\s*&]+([A-Za-z_]\w*)\s*[,)]", code))
        bound |= set(re.findall(r"^[ \t]+[A-Za-z_][\w:<>,*& ]*[\s*&]([A-Za-z_]\w*)\s*\([^;{}]*\)[\w\s]*\{",
                                code, re.M))
        local_of[rel] = exported | local | bound
        for name in exported:
            rank = ORDER.index(room)
            if rank < lowest.get(name, len(ORDER)):
                lowest[name] = rank
    out = []
    # A file declares only what its own room or a room below it defines:
    # the declaration of a higher room's work lives in that room, where no
    # lower room can include it.
    for rel, code in sorted(codes.items()):
        room = room_of(rel)
        if room not in ORDER:
            continue
        rank = ORDER.index(room)
        for m in DECLARATION.finditer(code):
            name = m.group(1)
            if lowest.get(name, 0) > rank and name not in local_of[rel]:
                out.append(f"{rel}: declares {name}, whose bodies live in gl/{ORDER[lowest[name]]}/ or above "
                           f"(declare it in that room)")
    for rel, code in sorted(codes.items()):
        room = room_of(rel)
        if room not in ORDER or rel.endswith(".h"):
            continue
        rank = ORDER.index(room)
        seen = set()
        for m in CALL.finditer(code):
            name = m.group(1)
            if name in KEYWORDS or name in seen or name in local_of[rel] or lowest.get(name, 0) <= rank:
                continue
            seen.add(name)
            out.append(f"{rel}: calls {name}, whose bodies live in gl/{ORDER[lowest[name]]}/ or above, higher "
                       f"than gl/{room}/ (call it through a hook of gl/context/room_hooks.h or move the body down)")
    return out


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
    out.extend(upward_calls(tree))
    for loop in loops_in_rooms(graph):
        out.append("include loop inside gl/%s/: %s" % (room_of(loop[0]), " ".join(loop)))
    if os.path.isdir(os.path.join(tree, STAND_IN)):
        for rel in sources(tree, STAND_IN):
            for inc in includes_of(tree, rel):
                if inc.startswith("gl/") and inc not in STAND_IN_READS:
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
        sys.stderr.write("The GL driver's rooms include or call upwards, or include in loops:\n  " + "\n  ".join(found) + "\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
