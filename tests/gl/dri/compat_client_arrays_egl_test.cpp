// The fixed-function client-array pointers of a compatibility context,
// driven by name through libgbm and EGL: what each pointer command and
// glInterleavedArrays store reads back (sizes, types, strides, buffers,
// pointers as offsets into a bound buffer, enables) as in llvmpipe, run in
// the same test; and the checks of the BGRA and packed layouts.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::EglSession;
using dritest::PeerValues;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glGetPointerv);
    GL_PROC1(glIsEnabled);
    GL_PROC1(glEnableClientState);
    GL_PROC1(glDisableClientState);
    GL_PROC1(glVertexPointer);
    GL_PROC1(glNormalPointer);
    GL_PROC1(glColorPointer);
    GL_PROC1(glTexCoordPointer);
    GL_PROC1(glIndexPointer);
    GL_PROC1(glEdgeFlagPointer);
    GL_PROC1(glInterleavedArrays);
    GL_PROC(PFNGLSECONDARYCOLORPOINTERPROC, glSecondaryColorPointer);
    GL_PROC(PFNGLFOGCOORDPOINTERPROC, glFogCoordPointer);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC1(glDrawArrays);
    GL_PROC(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor);
    GL_PROC(PFNGLVERTEXATTRIBBINDINGPROC, glVertexAttribBinding);
    GL_PROC(PFNGLVERTEXBINDINGDIVISORPROC, glVertexBindingDivisor);
    GL_PROC(PFNGLBINDVERTEXBUFFERPROC, glBindVertexBuffer);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
};

const void* offset(uintptr_t bytes) { return reinterpret_cast<const void*>(bytes); }

struct ArrayCase {
    const char* what;
    std::function<void(const Gl&)> run;
};

const std::vector<ArrayCase>& cases() {
    static const std::vector<ArrayCase> table = {
        {"vertex, normal and colour pointers",
         [](const Gl& g) {
             g.glVertexPointer(3, GL_FLOAT, 32, offset(0));
             g.glNormalPointer(GL_SHORT, 16, offset(12));
             g.glColorPointer(4, GL_UNSIGNED_BYTE, 0, offset(24));
         }},
        {"the other arrays",
         [](const Gl& g) {
             g.glTexCoordPointer(2, GL_DOUBLE, 24, offset(8));
             g.glIndexPointer(GL_INT, 4, offset(4));
             g.glEdgeFlagPointer(1, offset(3));
             g.glSecondaryColorPointer(3, GL_FLOAT, 12, offset(16));
             g.glFogCoordPointer(GL_FLOAT, 4, offset(20));
         }},
        {"BGRA colours", [](const Gl& g) { g.glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, 4, offset(64)); }},
        {"vertex size out of range", [](const Gl& g) { g.glVertexPointer(1, GL_FLOAT, 0, offset(0)); }},
        {"normal of bytes unsigned", [](const Gl& g) { g.glNormalPointer(GL_UNSIGNED_BYTE, 0, offset(0)); }},
        {"index of unsigned shorts", [](const Gl& g) { g.glIndexPointer(GL_UNSIGNED_SHORT, 0, offset(0)); }},
        {"fog coordinates of ints", [](const Gl& g) { g.glFogCoordPointer(GL_INT, 0, offset(0)); }},
        {"colour of 2 components", [](const Gl& g) { g.glColorPointer(2, GL_FLOAT, 0, offset(0)); }},
        {"interleaved T2F_C4UB_V3F", [](const Gl& g) { g.glInterleavedArrays(GL_T2F_C4UB_V3F, 0, offset(16)); }},
        {"interleaved C4F_N3F_V3F with a stride",
         [](const Gl& g) { g.glInterleavedArrays(GL_C4F_N3F_V3F, 64, offset(8)); }},
        {"interleaved V2F after others enabled",
         [](const Gl& g) {
             g.glEnableClientState(GL_INDEX_ARRAY);
             g.glInterleavedArrays(GL_V2F, 0, offset(0));
         }},
        {"unknown interleaved format", [](const Gl& g) { g.glInterleavedArrays(GL_RGBA, 0, offset(0)); }},
    };
    return table;
}

const GLenum kArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY,    GL_COLOR_ARRAY,     GL_TEXTURE_COORD_ARRAY,
                          GL_INDEX_ARRAY,  GL_EDGE_FLAG_ARRAY, GL_FOG_COORD_ARRAY, GL_SECONDARY_COLOR_ARRAY};

void reset(const Gl& g) {
    g.glVertexPointer(4, GL_FLOAT, 0, offset(0));
    g.glNormalPointer(GL_FLOAT, 0, offset(0));
    g.glColorPointer(4, GL_FLOAT, 0, offset(0));
    g.glTexCoordPointer(4, GL_FLOAT, 0, offset(0));
    g.glIndexPointer(GL_FLOAT, 0, offset(0));
    g.glEdgeFlagPointer(0, offset(0));
    g.glFogCoordPointer(GL_FLOAT, 0, offset(0));
    g.glSecondaryColorPointer(3, GL_FLOAT, 0, offset(0));
    for (const GLenum array : kArrays) g.glDisableClientState(array);
    g.glGetError();
}

void readBack(const Gl& g, PeerValues& out) {
    out.push_back(g.glGetError());
    const GLenum integers[] = {
        GL_VERTEX_ARRAY_SIZE,
        GL_VERTEX_ARRAY_TYPE,
        GL_VERTEX_ARRAY_STRIDE,
        GL_NORMAL_ARRAY_TYPE,
        GL_NORMAL_ARRAY_STRIDE,
        GL_COLOR_ARRAY_SIZE,
        GL_COLOR_ARRAY_TYPE,
        GL_COLOR_ARRAY_STRIDE,
        GL_TEXTURE_COORD_ARRAY_SIZE,
        GL_TEXTURE_COORD_ARRAY_TYPE,
        GL_TEXTURE_COORD_ARRAY_STRIDE,
        GL_INDEX_ARRAY_TYPE,
        GL_INDEX_ARRAY_STRIDE,
        GL_EDGE_FLAG_ARRAY_STRIDE,
        GL_FOG_COORD_ARRAY_TYPE,
        GL_FOG_COORD_ARRAY_STRIDE,
        GL_SECONDARY_COLOR_ARRAY_SIZE,
        GL_SECONDARY_COLOR_ARRAY_TYPE,
        GL_SECONDARY_COLOR_ARRAY_STRIDE,
        GL_VERTEX_ARRAY_BUFFER_BINDING,
        GL_COLOR_ARRAY_BUFFER_BINDING,
    };
    for (const GLenum pname : integers) {
        GLint v = -1;
        g.glGetIntegerv(pname, &v);
        out.push_back(v);
    }
    const GLenum pointers[] = {GL_VERTEX_ARRAY_POINTER,    GL_NORMAL_ARRAY_POINTER,
                               GL_COLOR_ARRAY_POINTER,     GL_TEXTURE_COORD_ARRAY_POINTER,
                               GL_INDEX_ARRAY_POINTER,     GL_EDGE_FLAG_ARRAY_POINTER,
                               GL_FOG_COORD_ARRAY_POINTER, GL_SECONDARY_COLOR_ARRAY_POINTER};
    for (const GLenum pname : pointers) {
        void* p = reinterpret_cast<void*>(uintptr_t(0xDEAD));
        g.glGetPointerv(pname, &p);
        out.push_back(double(reinterpret_cast<uintptr_t>(p)));
    }
    for (const GLenum array : kArrays) out.push_back(g.glIsEnabled(array));
    out.push_back(g.glGetError());
}

// The arrays read a buffer object: their pointers are offsets the two
// drivers agree on.
void runTable(PeerValues& out) {
    const Gl g;
    GLuint buffer = 0;
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    for (const ArrayCase& c : cases()) {
        reset(g);
        c.run(g);
        readBack(g, out);
    }
}

class CompatClientArrays : public dritest::EglSessionTest {};

TEST_F(CompatClientArrays, PointersReadBackAsLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runTable, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    runTable(got);
    ASSERT_EQ(got.size(), expected.size());
    const size_t perCase = got.size() / cases().size();
    for (size_t at = 0; at < got.size(); ++at)
        EXPECT_EQ(got[at], expected[at]) << cases()[at / perCase].what << ", value " << at % perCase;
}

// BGRA and packed layouts: the checks refuse what the layout cannot be, and
// with the checks off the packed vertex is still stored as size 4.
TEST_F(CompatClientArrays, BgraAndPackedLayouts) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    GLContext* context = EglSession::current();
    const Gl g;
    const float data[16] = {};
    // The version the context was made with decides BGRA's rule.
    const int32_t major = context->major, minor = context->minor;
    g.glColorPointer(GL_BGRA, GL_FLOAT, 0, data);
    EXPECT_EQ(g.glGetError(), GLenum(major <= 3 && minor <= 2 ? GL_INVALID_VALUE : GL_INVALID_OPERATION));
    // The packed types are BGRA colours whatever the version, as their
    // extension says.
    for (GLenum packed : {GLenum(GL_INT_2_10_10_10_REV), GLenum(GL_UNSIGNED_INT_2_10_10_10_REV)}) {
        g.glColorPointer(GL_BGRA, packed, 4, data);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        GLint stride = 0;
        g.glGetIntegerv(GL_COLOR_ARRAY_STRIDE, &stride);
        EXPECT_EQ(stride, 4);
    }
    g.glVertexPointer(3, GL_INT_2_10_10_10_REV, 0, data);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    g.glSecondaryColorPointer(3, GL_UNSIGNED_INT_2_10_10_10_REV, 0, data);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    // A refused pointer changes nothing.
    g.glNormalPointer(GL_FLOAT, -4, data);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    GLint stride = -1;
    g.glGetIntegerv(GL_NORMAL_ARRAY_STRIDE, &stride);
    EXPECT_EQ(stride, 0);

    context->validateArguments = 0;
    g.glVertexPointer(3, GL_INT_2_10_10_10_REV, 0, data);
    GLint size = 0;
    g.glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &size);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// A compatibility context has vertex array object 0: the commands the core
// profile refuses without a bound object work on it, and their own checks
// still run.
TEST_F(CompatClientArrays, DefaultVertexArrayTakesFormatsAndBindings) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLint maxAttribs = 0;
    g.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttribs);
    g.glVertexAttribDivisor(1, 2);
    g.glVertexAttribBinding(1, 1);
    g.glVertexBindingDivisor(1, 3);
    g.glBindVertexBuffer(1, 0, 0, 16);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glVertexAttribDivisor(GLuint(maxAttribs), 1);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
}

}  // namespace

namespace {

// Fixed-function arrays whose pointers are offsets into a bound buffer
// draw from that buffer: the offsets are never read as client memory.
TEST_F(CompatClientArrays, ArraysInABufferDrawFromTheBuffer) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const Gl g;
    float data[64] = {};
    for (int v = 0; v < 4; ++v) {
        data[32 + 4 * v] = v & 1 ? 0.5f : -0.5f;
        data[33 + 4 * v] = v & 2 ? 0.5f : -0.5f;
        data[35 + 4 * v] = 1.0f;
        data[48 + 4 * v + 1] = 1.0f;
        data[48 + 4 * v + 3] = 1.0f;
    }
    GLuint buffer = 0;
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_DYNAMIC_DRAW);
    g.glEnableClientState(GL_VERTEX_ARRAY);
    g.glEnableClientState(GL_COLOR_ARRAY);
    g.glVertexPointer(4, GL_FLOAT, 0, offset(0x80));
    g.glColorPointer(4, GL_FLOAT, 0, offset(0xC0));
    g.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

namespace {

// Two draws of one interleaved array (position, then two colours per
// vertex) whose colour pointer moves to the second colour between them, the
// vertex pointer and every format staying: the second draw reads the moved
// colour, from client memory and from a buffer alike.
TEST_F(CompatClientArrays, AColourPointerMovedWithinAnInterleavedArrayIsFollowed) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const Gl g;
    float data[4 * 12] = {};
    for (int v = 0; v < 4; ++v) {
        float* p = data + 12 * v;
        p[0] = v & 1 ? 1.0f : -1.0f;
        p[1] = v & 2 ? 1.0f : -1.0f;
        p[3] = 1.0f;
        p[5] = p[7] = 1.0f;    // green
        p[10] = p[11] = 1.0f;  // blue
    }
    constexpr GLsizei kStride = 12 * sizeof(float);
    for (const bool inBuffer : {false, true}) {
        SCOPED_TRACE(inBuffer ? "buffer" : "client memory");
        GLuint buffer = 0;
        if (inBuffer) {
            g.glGenBuffers(1, &buffer);
            g.glBindBuffer(GL_ARRAY_BUFFER, buffer);
            g.glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
        }
        const uintptr_t base = inBuffer ? 0 : uintptr_t(data);
        g.glEnableClientState(GL_VERTEX_ARRAY);
        g.glEnableClientState(GL_COLOR_ARRAY);
        g.glVertexPointer(4, GL_FLOAT, kStride, offset(base));
        const uint32_t expected[2] = {0x00FF00FFu, 0x0000FFFFu};
        for (int draw = 0; draw < 2; ++draw) {
            g.glColorPointer(4, GL_FLOAT, kStride, offset(base + (draw ? 8 : 4) * sizeof(float)));
            g.glClear(GL_COLOR_BUFFER_BIT);
            g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            uint8_t p[4] = {};
            g.glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
            const uint32_t rgba = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            EXPECT_EQ(rgba, expected[draw]) << "draw " << draw;
        }
        g.glDisableClientState(GL_COLOR_ARRAY);
        g.glDisableClientState(GL_VERTEX_ARRAY);
        g.glBindBuffer(GL_ARRAY_BUFFER, 0);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    }
}

}  // namespace

namespace {

// Arrays of 32-bit integers, which the chip fetches raw and the vertex
// shader converts: scaled positions of every size and both signs, and
// normalized colours of three and four components (the fourth of three is
// 1, not scaled), from client memory and from a buffer.
TEST_F(CompatClientArrays, ThirtyTwoBitIntegerArraysAreConverted) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const Gl g;
    struct Case {
        const char* what;
        GLenum positionType;
        GLint positionSize;
        GLenum colourType;
        GLint colourSize;
        uint32_t expected;  // RGBA at the centre
    };
    const Case cases[] = {
        {"int positions of 2, float colour", GL_INT, 2, GL_FLOAT, 4, 0x00FF00FFu},
        {"int positions of 3, float colour", GL_INT, 3, GL_FLOAT, 4, 0x00FF00FFu},
        {"int positions of 4, float colour", GL_INT, 4, GL_FLOAT, 4, 0x00FF00FFu},
        {"float positions, int colour of 4", GL_FLOAT, 2, GL_INT, 4, 0xFF0080FFu},
        {"float positions, int colour of 3", GL_FLOAT, 2, GL_INT, 3, 0xFF0080FFu},
        {"float positions, unsigned colour of 4", GL_FLOAT, 2, GL_UNSIGNED_INT, 4, 0xFF0080FFu},
        {"int positions, unsigned colour of 3", GL_INT, 2, GL_UNSIGNED_INT, 3, 0xFF0080FFu},
    };
    // Four corners of the whole window.
    const int32_t corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const bool inBuffer : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inBuffer ? ", buffer" : ", client memory"));
            // Positions then colours, 16 bytes a component row of each.
            uint8_t data[4 * 32] = {};
            for (int v = 0; v < 4; ++v) {
                uint8_t* p = data + 32 * v;
                for (int i = 0; i < 4; ++i) {
                    const int32_t n = i < 2 ? corners[v][i] : i == 3 ? 1 : 0;
                    if (c.positionType == GL_FLOAT) {
                        const float f = float(n);
                        memcpy(p + 4 * i, &f, 4);
                    } else {
                        memcpy(p + 4 * i, &n, 4);
                    }
                }
                uint8_t* colour = p + 16;
                for (int i = 0; i < 4; ++i) {
                    // Red full, green none, blue half, alpha full.
                    const double share = i == 0 || i == 3 ? 1.0 : i == 1 ? 0.0 : 0.5;
                    if (c.colourType == GL_FLOAT) {
                        const float f = i == 1 ? 1.0f : i == 3 ? 1.0f : 0.0f;  // green
                        memcpy(colour + 4 * i, &f, 4);
                    } else if (c.colourType == GL_INT) {
                        const auto n = int32_t(share * 2147483647.0);
                        memcpy(colour + 4 * i, &n, 4);
                    } else {
                        const auto n = uint32_t(share * 4294967295.0);
                        memcpy(colour + 4 * i, &n, 4);
                    }
                }
            }
            GLuint buffer = 0;
            if (inBuffer) {
                g.glGenBuffers(1, &buffer);
                g.glBindBuffer(GL_ARRAY_BUFFER, buffer);
                g.glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
            }
            const uintptr_t base = inBuffer ? 0 : uintptr_t(data);
            g.glEnableClientState(GL_VERTEX_ARRAY);
            g.glEnableClientState(GL_COLOR_ARRAY);
            g.glVertexPointer(c.positionSize, c.positionType, 32, offset(base));
            g.glColorPointer(c.colourSize, c.colourType, 32, offset(base + 16));
            g.glClear(GL_COLOR_BUFFER_BIT);
            g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            uint8_t p[4] = {};
            g.glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
            // Blue of one half may round either way.
            const uint32_t rgba =
                uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2] == 0x7F ? 0x80 : p[2]) << 8 | p[3];
            EXPECT_EQ(rgba, c.expected);
            g.glDisableClientState(GL_COLOR_ARRAY);
            g.glDisableClientState(GL_VERTEX_ARRAY);
            g.glBindBuffer(GL_ARRAY_BUFFER, 0);
            EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        }
    }
}

}  // namespace
