// The current vertex values as an application sets and reads them: every
// family of glVertexAttrib command by name through libgbm and EGL in a
// GL 4.5 core context of the simulated machine, with the context's
// argument checks on and off; the words each command stores, the answers of
// the attribute queries, glGetPointerv and the locked-arrays range.
#include <GL/glcorearb.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/objects/vertex_array.h"
#include "gl/context/gl_state_block.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

// The fixed-function packed commands and the locked arrays have no pointer
// type in the core header: the dispatch table's signatures name them.

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLVERTEXATTRIB1SPROC, glVertexAttrib1s);
    GL_PROC(PFNGLVERTEXATTRIB2FPROC, glVertexAttrib2f);
    GL_PROC(PFNGLVERTEXATTRIB3DPROC, glVertexAttrib3d);
    GL_PROC(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f);
    GL_PROC(PFNGLVERTEXATTRIB4FVPROC, glVertexAttrib4fv);
    GL_PROC(PFNGLVERTEXATTRIB4DVPROC, glVertexAttrib4dv);
    GL_PROC(PFNGLVERTEXATTRIB4IVPROC, glVertexAttrib4iv);
    GL_PROC(PFNGLVERTEXATTRIB4UBVPROC, glVertexAttrib4ubv);
    GL_PROC(PFNGLVERTEXATTRIB4NUBPROC, glVertexAttrib4Nub);
    GL_PROC(PFNGLVERTEXATTRIB4NBVPROC, glVertexAttrib4Nbv);
    GL_PROC(PFNGLVERTEXATTRIB4NSVPROC, glVertexAttrib4Nsv);
    GL_PROC(PFNGLVERTEXATTRIB4NIVPROC, glVertexAttrib4Niv);
    GL_PROC(PFNGLVERTEXATTRIB4NUSVPROC, glVertexAttrib4Nusv);
    GL_PROC(PFNGLVERTEXATTRIB4NUIVPROC, glVertexAttrib4Nuiv);
    GL_PROC(PFNGLVERTEXATTRIBI1IPROC, glVertexAttribI1i);
    GL_PROC(PFNGLVERTEXATTRIBI3UIPROC, glVertexAttribI3ui);
    GL_PROC(PFNGLVERTEXATTRIBI4IPROC, glVertexAttribI4i);
    GL_PROC(PFNGLVERTEXATTRIBI4BVPROC, glVertexAttribI4bv);
    GL_PROC(PFNGLVERTEXATTRIBI4UBVPROC, glVertexAttribI4ubv);
    GL_PROC(PFNGLVERTEXATTRIBI4SVPROC, glVertexAttribI4sv);
    GL_PROC(PFNGLVERTEXATTRIBL1DPROC, glVertexAttribL1d);
    GL_PROC(PFNGLVERTEXATTRIBL2DPROC, glVertexAttribL2d);
    GL_PROC(PFNGLVERTEXATTRIBL4DVPROC, glVertexAttribL4dv);
    GL_PROC(PFNGLVERTEXATTRIBP1UIPROC, glVertexAttribP1ui);
    GL_PROC(PFNGLVERTEXATTRIBP3UIPROC, glVertexAttribP3ui);
    GL_PROC(PFNGLVERTEXATTRIBP4UIPROC, glVertexAttribP4ui);
    GL_PROC(PFNGLVERTEXATTRIBP4UIVPROC, glVertexAttribP4uiv);
    GL_PROC(glsig::glColorP3ui*, glColorP3ui);
    GL_PROC(glsig::glColorP4ui*, glColorP4ui);
    GL_PROC(glsig::glTexCoordP4ui*, glTexCoordP4ui);
    GL_PROC(glsig::glMultiTexCoordP2ui*, glMultiTexCoordP2ui);
    GL_PROC(glsig::glNormalP3ui*, glNormalP3ui);
    GL_PROC(glsig::glVertexP2ui*, glVertexP2ui);
    GL_PROC(PFNGLGETVERTEXATTRIBFVPROC, glGetVertexAttribfv);
    GL_PROC(PFNGLGETVERTEXATTRIBIVPROC, glGetVertexAttribiv);
    GL_PROC(PFNGLGETVERTEXATTRIBDVPROC, glGetVertexAttribdv);
    GL_PROC(PFNGLGETVERTEXATTRIBLDVPROC, glGetVertexAttribLdv);
    GL_PROC(PFNGLGETVERTEXATTRIBIIVPROC, glGetVertexAttribIiv);
    GL_PROC(PFNGLGETVERTEXATTRIBIUIVPROC, glGetVertexAttribIuiv);
    GL_PROC(PFNGLGETPOINTERVPROC, glGetPointerv);
    GL_PROC(PFNGLDEBUGMESSAGECALLBACKPROC, glDebugMessageCallback);
    GL_PROC(glsig::glLockArraysEXT*, glLockArraysEXT);
    GL_PROC(glsig::glUnlockArraysEXT*, glUnlockArraysEXT);
};

uint32_t bits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}

struct Words {
    uint32_t w[4];
    bool operator==(const Words& o) const { return memcmp(w, o.w, sizeof w) == 0; }
};

Words floats(float x, float y, float z, float w) { return {{bits(x), bits(y), bits(z), bits(w)}}; }

void PrintTo(const Words& v, std::ostream* os) {
    *os << std::hex << "{" << v.w[0] << ", " << v.w[1] << ", " << v.w[2] << ", " << v.w[3] << "}";
}

void APIENTRY noteMessage(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar*, const void*) {}

class CurrentValues : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        gl = std::make_unique<Gl>();
    }
    CurrentState& current() { return context->state.current; }
    Words stored(GLuint index) {
        Words v;
        memcpy(v.w, &current().genericAttribs[index], sizeof v.w);
        return v;
    }
    GLContext* context = nullptr;
    std::unique_ptr<Gl> gl;
};

// What each command family leaves as the four words of the current value:
// conversions, normalisation and its clamp, missing components, integers
// stored as integers, packed words unpacked field by field.
TEST_F(CurrentValues, EachFormStoresItsConvertedWords) {
    const float nan = std::nanf("0x123");
    struct Row {
        const char* what;
        std::function<void(Gl&)> call;
        GLuint index;
        Words expected;
    };
    const std::vector<Row> rows = {
        {"2f: z and w missing", [](Gl& g) { g.glVertexAttrib2f(3, 1.5f, -2.0f); }, 3, floats(1.5f, -2.0f, 0, 1)},
        {"1s converted to float", [](Gl& g) { g.glVertexAttrib1s(1, -5); }, 1, floats(-5, 0, 0, 1)},
        {"3d rounded to float", [](Gl& g) { g.glVertexAttrib3d(2, 0.1, 2.5, -0.0); }, 2, floats(0.1f, 2.5f, -0.0f, 1)},
        {"4fv words copied (NaN payload, negative zero)",
         [=](Gl& g) {
             const float v[4] = {nan, -0.0f, 3, 4};
             g.glVertexAttrib4fv(4, v);
         },
         4, floats(nan, -0.0f, 3, 4)},
        {"4iv converted, not normalised",
         [](Gl& g) {
             const GLint v[4] = {-7, 2147483647, 0, 1};
             g.glVertexAttrib4iv(5, v);
         },
         5, floats(-7, 2147483648.0f, 0, 1)},
        {"4ubv converted, not normalised",
         [](Gl& g) {
             const GLubyte v[4] = {255, 0, 1, 2};
             g.glVertexAttrib4ubv(6, v);
         },
         6, floats(255, 0, 1, 2)},
        {"4Nub: bytes over 255", [](Gl& g) { g.glVertexAttrib4Nub(7, 255, 0, 51, 0); }, 7,
         floats(1.0f, 0, 51.0f * (1.0f / 255.0f), 0)},
        {"4Nbv: -128 and -127 clamp to -1, 127 is 1",
         [](Gl& g) {
             const GLbyte v[4] = {-128, 127, 0, -127};
             g.glVertexAttrib4Nbv(8, v);
         },
         8, floats(-1, 1, 0, -1)},
        {"4Nsv: -32768 clamps to -1",
         [](Gl& g) {
             const GLshort v[4] = {-32768, 32767, 0, 0};
             g.glVertexAttrib4Nsv(9, v);
         },
         9, floats(-1, 1, 0, 0)},
        {"4Niv: the ends give -1 and 1",
         [](Gl& g) {
             const GLint v[4] = {2147483647, -2147483647 - 1, 0, 0};
             g.glVertexAttrib4Niv(10, v);
         },
         10, floats(1, -1, 0, 0)},
        {"4Nusv: the largest value is 1",
         [](Gl& g) {
             const GLushort v[4] = {65535, 0, 0, 65535};
             g.glVertexAttrib4Nusv(11, v);
         },
         11, floats(1, 0, 0, 1)},
        {"4Nuiv: the largest value is 1",
         [](Gl& g) {
             const GLuint v[4] = {4294967295u, 0, 0, 0};
             g.glVertexAttrib4Nuiv(12, v);
         },
         12, floats(1, 0, 0, 0)},
        {"I1i: the integer 1, not the float", [](Gl& g) { g.glVertexAttribI1i(2, 7); }, 2, {{7, 0, 0, 1}}},
        {"I3ui", [](Gl& g) { g.glVertexAttribI3ui(3, 0xFFFFFFFFu, 5, 6); }, 3, {{0xFFFFFFFFu, 5, 6, 1}}},
        {"I4i", [](Gl& g) { g.glVertexAttribI4i(4, -1, -2, 3, 4); }, 4, {{0xFFFFFFFFu, 0xFFFFFFFEu, 3, 4}}},
        {"I4bv sign-extends",
         [](Gl& g) {
             const GLbyte v[4] = {-1, 127, -128, 0};
             g.glVertexAttribI4bv(1, v);
         },
         1,
         {{0xFFFFFFFFu, 127, 0xFFFFFF80u, 0}}},
        {"I4sv sign-extends",
         [](Gl& g) {
             const GLshort v[4] = {-2, 0, 0, 0};
             g.glVertexAttribI4sv(1, v);
         },
         1,
         {{0xFFFFFFFEu, 0, 0, 0}}},
        {"I4ubv zero-extends",
         [](Gl& g) {
             const GLubyte v[4] = {255, 0, 0, 0};
             g.glVertexAttribI4ubv(1, v);
         },
         1,
         {{255, 0, 0, 0}}},
        {"P4ui signed: x -512", [](Gl& g) { g.glVertexAttribP4ui(0, GL_INT_2_10_10_10_REV, GL_FALSE, 0x200); }, 0,
         floats(-512, 0, 0, 0)},
        {"P4ui signed: every field on its own width",
         [](Gl& g) { g.glVertexAttribP4ui(0, GL_INT_2_10_10_10_REV, GL_FALSE, 0x3FFFFFFF); }, 0, floats(-1, -1, -1, 0)},
        {"P4ui signed: y and z all ones",
         [](Gl& g) { g.glVertexAttribP4ui(0, GL_INT_2_10_10_10_REV, GL_FALSE, 0x3FFFFC00); }, 0, floats(0, -1, -1, 0)},
        {"P4ui signed: w -2", [](Gl& g) { g.glVertexAttribP4ui(0, GL_INT_2_10_10_10_REV, GL_FALSE, 0x80000000); }, 0,
         floats(0, 0, 0, -2)},
        {"P4ui signed: w -1", [](Gl& g) { g.glVertexAttribP4ui(0, GL_INT_2_10_10_10_REV, GL_FALSE, 0xC0000000); }, 0,
         floats(0, 0, 0, -1)},
        {"P4ui signed normalised: -512 and -511 clamp, 511 is 1, the 2-bit -1 is -1",
         [](Gl& g) {
             // x -512, y -511 (0x201), z 511 (0x1FF), w -1 (3)
             const GLuint word = 0x200u | (0x201u << 10) | (0x1FFu << 20) | (3u << 30);
             g.glVertexAttribP4uiv(0, GL_INT_2_10_10_10_REV, GL_TRUE, &word);
         },
         0, floats(-1, -1, 1, -1)},
        {"P4ui unsigned normalised: all ones",
         [](Gl& g) { g.glVertexAttribP4ui(13, GL_UNSIGNED_INT_2_10_10_10_REV, GL_TRUE, 0xFFFFFFFF); }, 13,
         floats(1, 1, 1, 1)},
        {"P4ui unsigned normalised: w 1 is one third (0x3EAAAAAB)",
         [](Gl& g) { g.glVertexAttribP4ui(13, GL_UNSIGNED_INT_2_10_10_10_REV, GL_TRUE, 0x40000000); },
         13,
         {{0, 0, 0, 0x3EAAAAABu}}},
        {"P3ui small floats: x 0x3C0 and z 0x1E0 are 1, w 1",
         [](Gl& g) { g.glVertexAttribP3ui(14, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_FALSE, 0x3C0u | (0x1E0u << 22)); },
         14, floats(1, 0, 1, 1)},
        {"P1ui unsigned: only x taken",
         [](Gl& g) { g.glVertexAttribP1ui(15, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, 0xFFFFFFFF); }, 15,
         floats(1023, 0, 0, 1)},
    };
    for (const Row& row : rows) {
        row.call(*gl);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << row.what;
        EXPECT_EQ(stored(row.index), row.expected) << row.what;
        EXPECT_EQ(current().genericAttribKinds[row.index], kGenericValueWords) << row.what;
    }
}

// The double commands keep four doubles beside the words; the next single
// precision command takes the attribute back.
TEST_F(CurrentValues, DoubleFormsKeepDoublesUntilTheNextStore) {
    const double fine = 1.0 + std::ldexp(1.0, -40);  // not a float
    gl->glVertexAttribL2d(5, fine, -2.0);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(current().genericAttribKinds[5], kGenericValueDoubles);
    const CurrentAttribDoubles& d = current().genericDoubles[5];
    EXPECT_EQ(d.x, fine);
    EXPECT_EQ(d.y, -2.0);
    EXPECT_EQ(d.z, 0.0);
    EXPECT_EQ(d.w, 1.0);

    double read[4] = {};
    gl->glGetVertexAttribLdv(5, GL_CURRENT_VERTEX_ATTRIB, read);
    EXPECT_EQ(read[0], fine) << "the double as stored";
    float asFloats[4] = {};
    gl->glGetVertexAttribfv(5, GL_CURRENT_VERTEX_ATTRIB, asFloats);
    EXPECT_EQ(asFloats[0], 1.0f);
    EXPECT_EQ(asFloats[1], -2.0f);
    EXPECT_EQ(asFloats[3], 1.0f);

    gl->glVertexAttrib2f(5, 3.0f, 4.0f);
    EXPECT_EQ(current().genericAttribKinds[5], kGenericValueWords);
    gl->glGetVertexAttribLdv(5, GL_CURRENT_VERTEX_ATTRIB, read);
    EXPECT_EQ(read[0], 3.0) << "the words now, not the doubles left behind";
    EXPECT_EQ(read[1], 4.0);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// What every query form answers for GL_CURRENT_VERTEX_ATTRIB.
TEST_F(CurrentValues, QueriesAnswerInTheirForm) {
    gl->glVertexAttrib4f(1, -2.7f, 2.7f, NAN, 3e10f);
    gl->glVertexAttribI4i(2, -1, 5, 0, 1);
    GLint ints[4] = {};
    gl->glGetVertexAttribiv(1, GL_CURRENT_VERTEX_ATTRIB, ints);
    EXPECT_EQ(ints[0], -2) << "toward zero";
    EXPECT_EQ(ints[1], 2);
    EXPECT_EQ(ints[2], 0) << "NaN";
    EXPECT_EQ(ints[3], 2147483647) << "past the range: its end";
    double doubles[4] = {};
    gl->glGetVertexAttribdv(1, GL_CURRENT_VERTEX_ATTRIB, doubles);
    EXPECT_EQ(doubles[0], double(-2.7f));
    GLint words[4] = {};
    gl->glGetVertexAttribIiv(2, GL_CURRENT_VERTEX_ATTRIB, words);
    EXPECT_EQ(words[0], -1);
    EXPECT_EQ(words[1], 5);
    EXPECT_EQ(words[3], 1);
    GLuint uwords[4] = {};
    gl->glGetVertexAttribIuiv(2, GL_CURRENT_VERTEX_ATTRIB, uwords);
    EXPECT_EQ(uwords[0], 0xFFFFFFFFu);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));

    // Attribute 0: the float and integer forms answer, the others refuse
    // and write nothing.
    gl->glVertexAttrib4f(0, 1, 2, 3, 4);
    float f[4] = {};
    gl->glGetVertexAttribfv(0, GL_CURRENT_VERTEX_ATTRIB, f);
    EXPECT_EQ(f[3], 4.0f);
    double untouched[4] = {-9, -9, -9, -9};
    gl->glGetVertexAttribdv(0, GL_CURRENT_VERTEX_ATTRIB, untouched);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(untouched[0], -9.0);
}

// Index, type and unit checks in their order, with the checks on and off;
// an unchecked index past the attributes and a null value pointer change
// nothing and do not fail.
TEST_F(CurrentValues, RefusalsLeaveTheValuesAlone) {
    const GLuint max = context->limits.maxVertexAttribs;
    struct Row {
        const char* what;
        bool checks;
        std::function<void(Gl&)> call;
        GLenum error;
        bool changes;  // some current value changes
    };
    const std::vector<Row> rows = {
        {"4f at the limit", true, [=](Gl& g) { g.glVertexAttrib4f(max, 1, 2, 3, 4); }, GL_INVALID_VALUE, false},
        {"4f below the limit", true, [=](Gl& g) { g.glVertexAttrib4f(max - 1, 1, 2, 3, 4); }, GL_NO_ERROR, true},
        {"L1d at the limit", true, [=](Gl& g) { g.glVertexAttribL1d(max, 1); }, GL_INVALID_VALUE, false},
        {"P4ui refuses the small-float type", true,
         [](Gl& g) { g.glVertexAttribP4ui(0, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_FALSE, 0x3C0); }, GL_INVALID_ENUM,
         false},
        {"P3ui takes it", true,
         [](Gl& g) { g.glVertexAttribP3ui(0, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_FALSE, 0x3C0); }, GL_NO_ERROR, true},
        {"P1ui tests the index before the type", true, [=](Gl& g) { g.glVertexAttribP1ui(max, GL_FLOAT, GL_FALSE, 0); },
         GL_INVALID_VALUE, false},
        {"P1ui unknown type", true, [](Gl& g) { g.glVertexAttribP1ui(0, GL_FLOAT, GL_FALSE, 0); }, GL_INVALID_ENUM,
         false},
        {"ColorP3ui refuses the small-float type", true,
         [](Gl& g) { g.glColorP3ui(GL_UNSIGNED_INT_10F_11F_11F_REV, 0x3FF); }, GL_INVALID_ENUM, false},
        {"ColorP3ui", true, [](Gl& g) { g.glColorP3ui(GL_UNSIGNED_INT_2_10_10_10_REV, 0x3FF); }, GL_NO_ERROR, true},
        {"MultiTexCoordP2ui past unit 7", true,
         [](Gl& g) { g.glMultiTexCoordP2ui(GL_TEXTURE8, GL_INT_2_10_10_10_REV, 1); }, GL_INVALID_ENUM, false},
        {"MultiTexCoordP2ui past unit 7, checks off", false,
         [](Gl& g) { g.glMultiTexCoordP2ui(GL_TEXTURE8, GL_INT_2_10_10_10_REV, 1); }, GL_NO_ERROR, false},
        {"4f far past, checks off", false, [](Gl& g) { g.glVertexAttrib4f(1000, 1, 2, 3, 4); }, GL_NO_ERROR, false},
        {"L1d far past, checks off", false, [](Gl& g) { g.glVertexAttribL1d(0xFFFFFFFFu, 1); }, GL_NO_ERROR, false},
        {"P4ui far past, checks off", false,
         [](Gl& g) { g.glVertexAttribP4ui(16, GL_INT_2_10_10_10_REV, GL_FALSE, 1); }, GL_NO_ERROR, false},
        {"4fv null", true, [](Gl& g) { g.glVertexAttrib4fv(0, nullptr); }, GL_NO_ERROR, false},
        {"P4uiv null", true, [](Gl& g) { g.glVertexAttribP4uiv(0, GL_INT_2_10_10_10_REV, GL_FALSE, nullptr); },
         GL_NO_ERROR, false},
    };
    std::vector<uint8_t> before(1024 + 32);
    auto snapshot = [&]() {
        std::vector<uint8_t> now(1024 + 32);
        memcpy(now.data(), current().attribs, 1024);
        memcpy(now.data() + 1024, current().genericAttribKinds, 32);
        return now;
    };
    for (const Row& row : rows) {
        gl->glVertexAttrib4f(0, 9, 9, 9, 9);
        gl->glColorP4ui(GL_UNSIGNED_INT_2_10_10_10_REV, 0);
        ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << row.what;
        before = snapshot();
        context->validateArguments = row.checks ? 1 : 0;
        row.call(*gl);
        context->validateArguments = 1;
        EXPECT_EQ(gl->glGetError(), row.error) << row.what;
        EXPECT_EQ(snapshot() != before, row.changes) << row.what;
    }
}

// The fixed-function packed setters: a colour, a texture coordinate and a
// normal become current values; a vertex outside glBegin/glEnd changes
// nothing.
TEST_F(CurrentValues, PackedFixedFunctionValues) {
    const CurrentAttribSlot* attribs = current().attribs;
    gl->glColorP3ui(GL_UNSIGNED_INT_2_10_10_10_REV, 0x3FF);
    const CurrentAttribSlot& color = attribs[kCurrentAttribColor];
    EXPECT_EQ(floats(color.x, color.y, color.z, color.w), floats(1, 0, 0, 1));
    gl->glColorP4ui(GL_UNSIGNED_INT_2_10_10_10_REV, 0xC0000000);
    EXPECT_EQ(floats(color.x, color.y, color.z, color.w), floats(0, 0, 0, 1)) << "alpha field 3 is 1.0";
    gl->glTexCoordP4ui(GL_UNSIGNED_INT_2_10_10_10_REV, 0xC0000000);
    const CurrentAttribSlot& t = attribs[kCurrentAttribTexCoord0];
    EXPECT_EQ(floats(t.x, t.y, t.z, t.w), floats(0, 0, 0, 3)) << "never normalised";
    gl->glMultiTexCoordP2ui(GL_TEXTURE3, GL_INT_2_10_10_10_REV, 0x3FF);
    const CurrentAttribSlot& t3 = attribs[kCurrentAttribTexCoord0 + 3];
    EXPECT_EQ(floats(t3.x, t3.y, t3.z, t3.w), floats(-1, 0, 0, 1));
    gl->glNormalP3ui(GL_INT_2_10_10_10_REV, 0x1FFu | (0x1FFu << 20));
    const CurrentAttribSlot& n = attribs[kCurrentAttribNormal];
    EXPECT_EQ(floats(n.x, n.y, n.z, n.w), floats(1, 0, 1, 1)) << "always normalised";
    std::vector<uint8_t> before(1024);
    memcpy(before.data(), attribs, 1024);
    gl->glVertexP2ui(GL_UNSIGNED_INT_2_10_10_10_REV, 0xFFFFFFFF);
    EXPECT_EQ(memcmp(before.data(), attribs, 1024), 0);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CurrentValues, PointersAndTheLockedRange) {
    void* pointer = reinterpret_cast<void*>(uintptr_t(1));
    gl->glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &pointer);
    EXPECT_EQ(pointer, nullptr);
    int marker = 0;
    gl->glDebugMessageCallback(noteMessage, &marker);
    gl->glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &pointer);
    EXPECT_EQ(pointer, reinterpret_cast<void*>(noteMessage));
    gl->glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &pointer);
    EXPECT_EQ(pointer, &marker);
    gl->glGetPointerv(0x808E, &pointer);  // GL_VERTEX_ARRAY_POINTER: the default object's, never set
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));

    pointer = &marker;
    gl->glGetPointerv(GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_ENUM));
    context->validateArguments = 0;
    gl->glGetPointerv(GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    context->validateArguments = 1;
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(pointer, &marker) << "an unknown pname writes nothing";

    const VertexArrayContext* arrays = context->modules.vertexArrays;
    ASSERT_NE(arrays, nullptr);
    gl->glLockArraysEXT(2, 30);
    EXPECT_EQ(arrays->arraysLocked, 1);
    EXPECT_EQ(arrays->lockedFirst, 2);
    EXPECT_EQ(arrays->lockedCount, 30);
    gl->glUnlockArraysEXT();
    EXPECT_EQ(arrays->arraysLocked, 0);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
