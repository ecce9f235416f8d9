#!/usr/bin/env python3
"""Reads inputs of the GL call-sequence fuzz target the way the target
reads them and names the records they make: each command with the bytes of
its arguments, each scenario with the records nested in it.

    gl_call_sequence_records.py show <gl_commands.table> <input>
        prints one line per record: its offset, depth and what it calls.
    gl_call_sequence_records.py check <gl_commands.table> <corpus> <expected>
        compares the records of every saved input named in <expected> (lines
        "input: record record ...") with the list there; a change of any
        input's records fails.
    gl_call_sequence_records.py reencode <old table> <new table> <input> <out>
        writes an input read with the old command table so that it makes the
        same records with the new one (picks in the target's stable form).

The reading follows gl_call_sequence_fuzz.cpp: where the target's byte use
depends on the context's state (a primitive a record opened, a command the
dispatch library does not know), this reads as the common case does: every
entry known, a primitive open between a glBegin of a compatibility context
that names a primitive and the next glEnd.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gl_call_sequence_gen as gen  # noqa: E402

SCENARIOS = ["generated", "buffer", "begin", "list"]
# Picks from here on name the scenarios; picks below the table's length name
# its entries by index, so that commands appended to the table move none.
SCENARIO_PICKS = 0xFF00
HEADERS = ["/usr/include/GL/gl.h", "/usr/include/GL/glext.h", "/usr/include/GLES2/gl2ext.h",
           "/usr/include/GLES/glext.h"]
MAX_RECORDS = 256
MAX_DEPTH = 3
GL_POLYGON = 9
GL_COMPILE = 0x1300

INTEGRAL = {"GLenum", "GLbitfield", "GLint", "GLuint", "GLsizei", "GLshort", "GLushort", "GLbyte", "GLubyte",
            "GLhalfNV", "GLfixed", "GLintptr", "GLsizeiptr", "GLint64", "GLuint64", "GLint64EXT", "GLuint64EXT",
            "GLintptrARB", "GLsizeiptrARB", "GLhandleARB", "GLvdpauSurfaceNV", "GLclampx", "GLchar"}
FLOATING = {"GLfloat", "GLclampf", "GLdouble", "GLclampd"}


def kinds(table):
    """Per entry name, the kind of each parameter as the target's C types
    make it: pointer, function pointer, floating, boolean or integral."""
    out = {}
    for cols, names in gen.commands(table):
        ks = []
        for t, _ in gen.parameters(cols):
            t = t.replace("const", "").strip()
            if "PROC" in t:
                ks.append("fn")
            elif "*" in t or t in ("GLsync", "GLeglImageOES", "GLeglClientBufferEXT"):
                ks.append("ptr")
            elif t in FLOATING:
                ks.append("real")
            elif t == "GLboolean":
                ks.append("bool")
            elif t in INTEGRAL:
                ks.append("int")
            else:
                raise SystemExit("%s: a parameter type the reader does not know: %s" % (names[0], t))
        out[names[0]] = ks
    return out


class Reader:
    def __init__(self, table, data):
        self.entries = gen.entries(table)
        self.kinds = kinds(table)
        self.enums = gen.enums(HEADERS)
        self.data = data
        self.at = 1
        self.api = data[0] % 4 if data else 0
        self.es1 = self.api == 2
        self.open = False
        self.compiling = 0
        self.records = []  # (offset of the pick, depth, label)

    def done(self):
        return self.at >= len(self.data)

    def u8(self):
        if self.at < len(self.data):
            self.at += 1
            return self.data[self.at - 1]
        return 0

    def u32(self):
        v = 0
        for i in range(4):
            v |= self.u8() << (8 * i)
        return v

    def enum_value(self):
        c = self.u8()
        if c < 224:
            return self.enums[((c << 8) | self.u8()) % len(self.enums)]
        if c < 240:
            return c & 15
        if c < 252:
            return self.u32()
        return 0xFFFFFFFF

    def integer(self, huge):
        c = self.u8()
        if c >= 230 and huge and c < 245:
            self.u32()

    def argument(self, kind, role, huge, nullable):
        if kind == "fn":
            return None
        if kind == "ptr":
            c = self.u8()
            if nullable and c >= 232:
                return None
            if role == "q":
                for _ in range(16):
                    self.u8()
            return None
        if kind in ("real", "bool"):
            self.u8()
            return None
        if role == "e":
            return self.enum_value()
        if role == "b":
            if self.u8() < 200:
                self.u8()
                self.u8()
            else:
                self.u32()
            return None
        if role in "nlo":
            self.u8()
            return None
        self.integer(huge)
        return None

    def call(self, name, roles):
        ks = self.kinds[name]
        reads = name.startswith(("glDraw", "glMultiDraw", "glArrayElement", "glCallList", "glPixelStore",
                                 "glEvalMesh", "glInterleavedArrays", "glMap1", "glMap2", "glVertexAttribFormat",
                                 "glBindVertexBuffer", "glVertexArrayVertexBuffer", "glDispatch")) or "Pointer" in name
        huge = "ptr" not in ks and not reads
        nullable = "Pointer" not in name and not name.startswith("glInterleavedArrays")
        values = [self.argument(k, r, huge, nullable) for k, r in zip(ks, roles)]
        if self.api == 0 and not self.compiling:
            if name == "glBegin" and values[0] is not None and values[0] <= GL_POLYGON and not self.open:
                self.open = True
            elif name == "glEnd":
                self.open = False

    def one(self, depth):
        at = self.at
        pick = self.u8() | self.u8() << 8
        if pick >= SCENARIO_PICKS:
            s = pick - SCENARIO_PICKS
            if s >= len(SCENARIOS):
                self.records.append((at, depth, "-"))
                return
            self.scenario(at, depth, SCENARIOS[s])
            return
        _, name, roles, _ = self.entries[pick % len(self.entries)]
        self.records.append((at, depth, name))
        self.call(name, roles)

    def scenario(self, at, depth, which):
        self.records.append((at, depth, "[" + which + "]"))
        if which == "buffer":
            if self.es1:
                return
            size = self.u8()
            if self.open:
                return
            if size:
                self.u8()
            return
        if which in ("begin", "list"):
            if depth >= MAX_DEPTH:
                return
            mode = self.u8()
            compiling = which == "list" and not mode & 1
            opened = which == "begin" and self.api == 0 and not self.compiling and not self.open
            self.compiling += compiling
            if opened:
                self.open = True
            self.run(depth + 1)
            self.compiling -= compiling
            if which == "begin" and self.api == 0 and not self.compiling:
                self.open = False
            self.records.append((self.at, depth, "[/" + which + "]"))

    def run(self, depth=0):
        n = 0
        while n < MAX_RECORDS and not self.done():
            if depth > 0 and self.u8() == 0:
                return
            self.one(depth)
            n += 1
        return self.records


def labels(table, data):
    return [label for _, _, label in Reader(table, data).run()]


def reencode(old_table, new_table, data, old_scenario_count=True):
    """The old target took pick % (entries + scenarios); the records keep
    their bytes, their picks are written in the stable form."""
    old = Reader(old_table, data)
    old_entries = old.entries
    index = {e[1]: i for i, e in enumerate(gen.entries(new_table))}
    new_kinds = kinds(new_table)
    out = bytearray(data)
    # Read the old input with the old rule: patch the reader's pick.
    picks = []

    def one(depth):
        at = old.at
        pick = old.u8() | old.u8() << 8
        which = pick % (len(old_entries) + len(SCENARIOS))
        if which >= len(old_entries):
            picks.append((at, SCENARIO_PICKS + which - len(old_entries)))
            old.scenario(at, depth, SCENARIOS[which - len(old_entries)])
            return
        _, name, roles, _ = old_entries[which]
        if name not in index or new_kinds[name] != old.kinds[name]:
            raise SystemExit("%s: no longer in the table with its parameters" % name)
        picks.append((at, index[name]))
        old.records.append((at, depth, name))
        old.call(name, roles)

    old.one = one
    old.run()
    for at, pick in picks:
        if at + 1 < len(out):
            out[at] = pick & 255
            out[at + 1] = pick >> 8
    return bytes(out), [label for _, _, label in old.records]


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "show":
        for at, depth, label in Reader(sys.argv[2], open(sys.argv[3], "rb").read()).run():
            print("%5d %s%s" % (at, "  " * depth, label))
        return 0
    if len(sys.argv) == 5 and sys.argv[1] == "check":
        table, corpus, expected = sys.argv[2:]
        bad = 0
        for line in open(expected):
            if not line.strip() or line.startswith("#"):
                continue
            name, want = line.split(":", 1)
            got = labels(table, open(os.path.join(corpus, name.strip()), "rb").read())
            if got != want.split():
                print("%s: the input makes other records than it was saved for:\n  saved for: %s\n  makes:     %s" %
                      (name.strip(), want.strip(), " ".join(got)))
                bad += 1
        return 1 if bad else 0
    if len(sys.argv) == 6 and sys.argv[1] == "reencode":
        data, records = reencode(sys.argv[2], sys.argv[3], open(sys.argv[4], "rb").read())
        if labels(sys.argv[3], data) != records:
            raise SystemExit("the re-encoded input reads differently")
        open(sys.argv[5], "wb").write(data)
        print(" ".join(records))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
