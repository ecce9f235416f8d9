#!/usr/bin/env python3
"""Writes the seed corpus of the GL call-sequence fuzz target: short
programs of each context kind (textures, buffers, framebuffers, draws in
immediate mode and from arrays, display lists, queries), encoded the way the
target reads its records. The entry numbers come from the command table
through the generator the target's build uses.

    gl_call_sequence_seeds.py <gl_commands.table> <corpus folder> <GL header>...
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gl_call_sequence_gen as gen  # noqa: E402

SMALL = [0, 1, 2, 3, 4, 8, 16, 64, 256, 4096]
REALS = [0.0, 1.0, -1.0, 0.5, 2.0, 8.0, 1e30, -1e30]
SCENARIOS = ["generated", "buffer", "begin", "list"]

# GL enum values the seeds name.
E = {
    "TEXTURE_2D": 0x0DE1, "RGBA": 0x1908, "UNSIGNED_BYTE": 0x1401, "ARRAY_BUFFER": 0x8892,
    "STATIC_DRAW": 0x88E4, "TRIANGLES": 0x0004, "FLOAT": 0x1406, "FRAMEBUFFER": 0x8D40,
    "RENDERBUFFER": 0x8D41, "RGBA8": 0x8058, "COLOR_ATTACHMENT0": 0x8CE0, "TEXTURE_MIN_FILTER": 0x2801,
    "NEAREST": 0x2600, "VIEWPORT": 0x0BA2, "MAX_TEXTURE_SIZE": 0x0D33, "SAMPLES_PASSED": 0x8914,
    "QUERY_RESULT": 0x8866, "VERTEX_ARRAY": 0x8074, "ELEMENT_ARRAY_BUFFER": 0x8893, "UNSIGNED_SHORT": 0x1403,
    "COLOR_BUFFER_BIT": 0x4000, "DEPTH_TEST": 0x0B71, "TEXTURE0": 0x84C0, "MODELVIEW": 0x1700,
}


class Seed:
    def __init__(self, entries, enums, api):
        self.index = {name: i for i, (_, _, _, names) in enumerate(entries) for name in names}
        self.roles = {name: roles for (_, _, roles, names) in entries for name in names}
        self.count = len(entries)
        self.enums = enums
        self.out = bytearray([api])

    def pick(self, i):
        self.out += struct.pack("<H", i)

    def enum(self, v):
        i = self.enums.index(v)
        self.out += bytes([i >> 8, i & 255])

    def arg(self, role, v):
        if role == "e":
            if isinstance(v, str):
                self.enum(E[v])
            else:
                self.out += bytes([224 + v])  # a small number
        elif role in "nl":
            self.out.append(SMALL.index(v))
        elif role == "o":
            self.out.append(v)  # the v-th name seen
        elif role == "i":
            self.out.append(v)
        elif role in "fd":
            self.out.append(REALS.index(v))
        elif role == "z":
            self.out.append(v)
        elif role == "b":
            self.out += bytes([0, v, 1 if v == 14 else 0]) if v != "color" else bytes([0, 14, 0])
        elif role in "pwq":
            if v is None:
                self.out.append(240)
            else:
                self.out.append(0)
                if role == "q":
                    self.out += bytes([v] * 16)
        # callbacks take no bytes

    def call(self, name, *args):
        roles = self.roles[name]
        assert len(roles) == len(args), (name, roles, args)
        self.pick(self.index[name])
        for r, a in zip(roles, args):
            self.arg(r, a)

    def scenario(self, which, *extra):
        self.pick(0xFF00 + SCENARIOS.index(which))  # the scenario picks, past every entry
        self.out += bytes(extra)

    def end(self):
        self.out.append(0)


def seeds(entries, enums):
    out = {}
    for api, label in ((0, "compat"), (1, "core"), (3, "es3")):
        s = Seed(entries, enums, api)
        s.scenario("generated")
        s.scenario("buffer", 5, 3)
        s.call("glGenTextures", 1, 0)
        s.call("glBindTexture", "TEXTURE_2D", 0)
        s.call("glTexParameteri", "TEXTURE_2D", "TEXTURE_MIN_FILTER", "NEAREST")
        s.call("glTexImage2D", "TEXTURE_2D", 0, "RGBA", 4, 4, 0, "RGBA", "UNSIGNED_BYTE", 0)
        s.call("glTexSubImage2D", "TEXTURE_2D", 0, 1, 1, 2, 2, "RGBA", "UNSIGNED_BYTE", 0)
        s.call("glGetIntegerv", "VIEWPORT", 0)
        s.call("glGetIntegerv", "MAX_TEXTURE_SIZE", 0)
        s.call("glClearColor", 0.5, 1.0, 0.0, 1.0)
        s.call("glClear", "color")
        s.call("glReadPixels", 0, 0, 4, 4, "RGBA", "UNSIGNED_BYTE", 0)
        s.call("glDeleteTextures", 1, 0)
        s.call("glBindTexture", "TEXTURE_2D", 0)
        out["textures_" + label] = bytes(s.out)

        s = Seed(entries, enums, api)
        s.call("glGenFramebuffers", 1, 0)
        s.call("glGenRenderbuffers", 1, 0)
        s.call("glBindRenderbuffer", "RENDERBUFFER", 1)
        s.call("glRenderbufferStorage", "RENDERBUFFER", "RGBA8", 16, 8)
        s.call("glBindFramebuffer", "FRAMEBUFFER", 0)
        s.call("glFramebufferRenderbuffer", "FRAMEBUFFER", "COLOR_ATTACHMENT0", "RENDERBUFFER", 1)
        s.call("glCheckFramebufferStatus", "FRAMEBUFFER")
        s.call("glClear", "color")
        s.call("glReadPixels", 1, 1, 2, 2, "RGBA", "UNSIGNED_BYTE", 0)
        s.call("glDeleteRenderbuffers", 1, 1)
        s.call("glClear", "color")
        s.call("glDeleteFramebuffers", 1, 0)
        out["framebuffers_" + label] = bytes(s.out)

        s = Seed(entries, enums, api)
        s.call("glGenBuffers", 1, 0)
        s.call("glBindBuffer", "ARRAY_BUFFER", 0)
        s.call("glBufferData", "ARRAY_BUFFER", 256, 0, "STATIC_DRAW")
        s.call("glBufferSubData", "ARRAY_BUFFER", 16, 64, 0)
        s.call("glEnableVertexAttribArray", 0)
        s.call("glVertexAttribPointer", 0, 3, "FLOAT", 0, 0, None)
        s.call("glDrawArrays", "TRIANGLES", 0, 3)
        s.call("glDrawArrays", "TRIANGLES", 1, 16)
        s.call("glDeleteBuffers", 1, 0)
        s.call("glDrawArrays", "TRIANGLES", 0, 3)
        out["arrays_" + label] = bytes(s.out)

    s = Seed(entries, enums, 0)
    s.call("glMatrixMode", "MODELVIEW")
    s.call("glLoadIdentity")
    s.scenario("begin", 4)
    s.out.append(1)
    s.call("glColor3f", 1.0, 0.0, 0.5)
    s.out.append(1)
    s.call("glVertex3f", 0.0, 1.0, 0.0)
    s.out.append(1)
    s.call("glVertex3f", 1.0, 0.0, 0.0)
    s.out.append(1)
    s.call("glVertex3f", 0.0, 0.0, 1.0)
    s.end()
    s.scenario("list", 0)
    s.out.append(1)
    s.call("glColor4ub", 1, 2, 3, 4)
    s.out.append(1)
    s.scenario("begin", 4)
    s.out.append(1)
    s.call("glVertex3f", 0.0, 1.0, 0.0)
    s.out.append(1)
    s.call("glVertex3f", 1.0, 0.0, 0.0)
    s.end()
    s.out.append(1)
    s.call("glClear", "color")
    s.end()
    s.call("glCallList", 0)
    s.call("glDeleteLists", 0, 1)
    s.call("glCallList", 0)
    out["immediate_lists_compat"] = bytes(s.out)

    # GL_EXT_direct_state_access: objects by name (made on first use), units
    # and matrix stacks by name, a named vertex array's pointer, and the
    # commands kept in a list.
    s = Seed(entries, enums, 0)
    s.call("glGenTextures", 1, 0)
    s.call("glTextureParameteriEXT", 0, "TEXTURE_2D", "TEXTURE_MIN_FILTER", "NEAREST")
    s.call("glTextureImage2DEXT", 0, "TEXTURE_2D", 0, "RGBA", 4, 4, 0, "RGBA", "UNSIGNED_BYTE", 0)
    s.call("glMultiTexParameteriEXT", "TEXTURE0", "TEXTURE_2D", "TEXTURE_MIN_FILTER", "NEAREST")
    s.call("glBindMultiTextureEXT", "TEXTURE0", "TEXTURE_2D", 0)
    s.call("glEnableIndexedEXT", "TEXTURE_2D", 1)
    s.call("glMatrixTranslatefEXT", "MODELVIEW", 1.0, 2.0, 0.5)
    s.call("glGenBuffers", 1, 0)
    s.call("glNamedBufferDataEXT", 1, 256, 0, "STATIC_DRAW")
    s.call("glGenVertexArrays", 1, 0)
    s.call("glVertexArrayVertexOffsetEXT", 2, 1, 3, "FLOAT", 0, 0)
    s.call("glEnableVertexArrayEXT", 2, "VERTEX_ARRAY")
    s.scenario("list", 0)
    s.out.append(1)
    s.call("glMatrixLoadIdentityEXT", "MODELVIEW")
    s.out.append(1)
    s.call("glTextureSubImage2DEXT", 0, "TEXTURE_2D", 0, 1, 1, 2, 2, "RGBA", "UNSIGNED_BYTE", 0)
    s.end()
    s.call("glCallList", 0)
    s.call("glDeleteTextures", 1, 0)
    s.call("glTextureParameteriEXT", 0, "TEXTURE_2D", "TEXTURE_MIN_FILTER", "NEAREST")
    out["ext_direct_state_access_compat"] = bytes(s.out)

    s = Seed(entries, enums, 2)
    s.call("glEnableClientState", "VERTEX_ARRAY")
    s.call("glVertexPointer", 3, "FLOAT", 0, 0)
    s.call("glDrawArrays", "TRIANGLES", 0, 3)
    s.call("glColor4f", 1.0, 0.5, 0.0, 1.0)
    s.call("glClear", "color")
    s.call("glReadPixels", 0, 0, 4, 4, "RGBA", "UNSIGNED_BYTE", 0)
    s.scenario("buffer", 2, 1)
    out["arrays_es1"] = bytes(s.out)
    return out


def main():
    table, folder, headers = sys.argv[1], sys.argv[2], sys.argv[3:]
    entries = gen.entries(table)
    enums = gen.enums(headers)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds(entries, enums).items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
