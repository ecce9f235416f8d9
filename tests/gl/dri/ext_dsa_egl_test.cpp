// GL_EXT_direct_state_access as a compatibility-profile application uses it,
// through libgbm and EGL on the simulated machine: the extension named in
// compatibility contexts only, names that get their object on first use,
// the caller's selections (bindings, active units, matrix mode) left as they
// were around every command and around every refused one, display lists
// that keep the commands for later, the indexed queries of texture-unit
// state, and the client arrays of a named vertex array.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glGetFloatv);
    GL_PROC(PFNGLGETSTRINGIPROC, glGetStringi);
    GL_PROC1(glIsEnabled);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glIsTexture);
    GL_PROC1(glGetTexParameteriv);
    GL_PROC1(glActiveTexture);
    GL_PROC1(glClientActiveTexture);
    GL_PROC1(glMatrixMode);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLISBUFFERPROC, glIsBuffer);
    GL_PROC(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GL_PROC(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
    GL_PROC1(glEdgeFlagPointer);
    GL_PROC1(glIndexPointer);
    GL_PROC1(glTexCoordPointer);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glPopClientAttrib);
    GL_PROC1(glGenLists);
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glCallList);
    GL_PROC1(glViewport);
    GL_PROC(PFNGLGETINTEGERI_VPROC, glGetIntegeri_v);
    // GL_EXT_direct_state_access.
    GL_PROC(PFNGLTEXTUREPARAMETERIEXTPROC, glTextureParameteriEXT);
    GL_PROC(PFNGLTEXTUREPARAMETERIVEXTPROC, glTextureParameterivEXT);
    GL_PROC(PFNGLGETTEXTUREPARAMETERIVEXTPROC, glGetTextureParameterivEXT);
    GL_PROC(PFNGLTEXTUREIMAGE2DEXTPROC, glTextureImage2DEXT);
    GL_PROC(PFNGLGETTEXTUREIMAGEEXTPROC, glGetTextureImageEXT);
    GL_PROC(PFNGLMULTITEXPARAMETERIEXTPROC, glMultiTexParameteriEXT);
    GL_PROC(PFNGLBINDMULTITEXTUREEXTPROC, glBindMultiTextureEXT);
    GL_PROC(PFNGLMATRIXTRANSLATEFEXTPROC, glMatrixTranslatefEXT);
    GL_PROC(PFNGLMATRIXLOADFEXTPROC, glMatrixLoadfEXT);
    GL_PROC(PFNGLMATRIXLOADIDENTITYEXTPROC, glMatrixLoadIdentityEXT);
    GL_PROC(PFNGLNAMEDBUFFERDATAEXTPROC, glNamedBufferDataEXT);
    GL_PROC(PFNGLGETNAMEDBUFFERSUBDATAEXTPROC, glGetNamedBufferSubDataEXT);
    GL_PROC(PFNGLVERTEXARRAYVERTEXOFFSETEXTPROC, glVertexArrayVertexOffsetEXT);
    GL_PROC(PFNGLGETVERTEXARRAYINTEGERVEXTPROC, glGetVertexArrayIntegervEXT);
    GL_PROC(PFNGLGETINTEGERINDEXEDVEXTPROC, glGetIntegerIndexedvEXT);
    GL_PROC(PFNGLENABLEINDEXEDEXTPROC, glEnableIndexedEXT);
    GL_PROC(PFNGLISENABLEDINDEXEDEXTPROC, glIsEnabledIndexedEXT);
    GL_PROC(PFNGLPUSHCLIENTATTRIBDEFAULTEXTPROC, glPushClientAttribDefaultEXT);
    GL_PROC(PFNGLBINDPROGRAMARBPROC, glBindProgramARB);
    GL_PROC(PFNGLGETPROGRAMIVARBPROC, glGetProgramivARB);
    GL_PROC(PFNGLNAMEDPROGRAMSTRINGEXTPROC, glNamedProgramStringEXT);
    GL_PROC(PFNGLGETNAMEDPROGRAMIVEXTPROC, glGetNamedProgramivEXT);
};

bool listsExtension(Gl& gl, const char* name) {
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (std::strcmp(reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i))), name) == 0)
            return true;
    return false;
}

class ExtDsa : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        gl = std::make_unique<Gl>();
        ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    }
    GLint integer(GLenum pname) {
        GLint v = -1;
        gl->glGetIntegerv(pname, &v);
        return v;
    }
    std::unique_ptr<Gl> gl;
};

TEST_F(ExtDsa, NamedInCompatibilityContextsOnly) {
    EXPECT_TRUE(listsExtension(*gl, "GL_EXT_direct_state_access"));
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    Gl core;
    EXPECT_FALSE(listsExtension(core, "GL_EXT_direct_state_access"));
    // The commands exist there as names only, and refuse.
    core.glMatrixLoadIdentityEXT(GL_MODELVIEW);
    EXPECT_EQ(core.glGetError(), GLenum(GL_INVALID_OPERATION));
}

// A name never generated becomes a texture of the command's target; the
// caller's binding stays. The same name under another target, or with a
// proxy, is refused and changes nothing.
TEST_F(ExtDsa, TextureNamesGetTheirTextureOnFirstUse) {
    GLuint bound = 0;
    gl->glGenTextures(1, &bound);
    gl->glBindTexture(GL_TEXTURE_2D, bound);
    const GLuint fresh = 77;
    ASSERT_FALSE(gl->glIsTexture(fresh));
    gl->glTextureParameteriEXT(fresh, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(gl->glIsTexture(fresh));
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(bound));
    GLint filter = 0;
    gl->glGetTextureParameterivEXT(fresh, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    gl->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST_MIPMAP_LINEAR) << "the bound texture is another";

    gl->glTextureParameteriEXT(fresh, GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_3D), 0);
    gl->glGetTextureParameterivEXT(fresh, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);

    gl->glTextureImage2DEXT(fresh, GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
    gl->glTextureImage2DEXT(0, GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// A unit command acts on that unit's texture; the active unit stays, also
// when the unit is refused.
TEST_F(ExtDsa, UnitCommandsLeaveTheActiveUnit) {
    GLuint textures[2] = {};
    gl->glGenTextures(2, textures);
    gl->glActiveTexture(GL_TEXTURE2);
    gl->glBindMultiTextureEXT(GL_TEXTURE5, GL_TEXTURE_2D, textures[1]);
    gl->glMultiTexParameteriEXT(GL_TEXTURE5, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    GLint filter = 0;
    gl->glGetTextureParameterivEXT(textures[1], GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    EXPECT_EQ(
        [&] {
            GLint v = -1;
            gl->glGetIntegerIndexedvEXT(GL_TEXTURE_BINDING_2D, 5, &v);
            return v;
        }(),
        GLint(textures[1]));

    const GLint units = integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    gl->glMultiTexParameteriEXT(GL_TEXTURE0 + GLenum(units), GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
}

// Each mode names its own stack (GL_TEXTUREi the texture stack of unit i);
// the matrix mode and the active unit stay, and a mode no stack has is
// refused.
TEST_F(ExtDsa, MatrixCommandsNameTheirStack) {
    struct Case {
        GLenum mode;
        GLenum query;  // the matrix read back
        GLenum unit;   // the active unit while it is read
    };
    const Case cases[] = {
        {GL_MODELVIEW, GL_MODELVIEW_MATRIX, GL_TEXTURE0},
        {GL_PROJECTION, GL_PROJECTION_MATRIX, GL_TEXTURE0},
        {GL_TEXTURE, GL_TEXTURE_MATRIX, GL_TEXTURE1},
        {GL_TEXTURE3, GL_TEXTURE_MATRIX, GL_TEXTURE3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        gl->glActiveTexture(GL_TEXTURE1);
        gl->glMatrixMode(GL_COLOR);
        gl->glMatrixTranslatefEXT(c.mode, 2.0f, 3.0f, 4.0f);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(integer(GL_MATRIX_MODE), GL_COLOR);
        EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
        gl->glActiveTexture(c.unit);
        float m[16] = {};
        gl->glGetFloatv(c.query, m);
        EXPECT_EQ(m[12], 2.0f);
        EXPECT_EQ(m[13], 3.0f);
        EXPECT_EQ(m[14], 4.0f);
        gl->glMatrixLoadIdentityEXT(c.mode);
    }
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glMatrixTranslatefEXT(GL_TEXTURE_2D, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    float m[16] = {};
    gl->glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[12], 0.0f);
}

// Buffers and vertex arrays by name: a buffer name gets its buffer on first
// use, 0 is refused; a vertex array must have been generated. The array
// buffer and vertex array bindings stay.
TEST_F(ExtDsa, BufferAndVertexArrayNames) {
    GLuint buffer = 0;
    gl->glGenBuffers(1, &buffer);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLuint fresh = 41;
    const uint32_t data[2] = {0x01020304u, 0xA0B0C0D0u};
    gl->glNamedBufferDataEXT(fresh, sizeof data, data, GL_STATIC_DRAW);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(gl->glIsBuffer(fresh));
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), GLint(buffer));
    uint32_t back[2] = {};
    gl->glGetNamedBufferSubDataEXT(fresh, 0, sizeof back, back);
    EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
    gl->glNamedBufferDataEXT(0, sizeof data, data, GL_STATIC_DRAW);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));

    GLuint vao = 0;
    gl->glGenVertexArrays(1, &vao);
    gl->glVertexArrayVertexOffsetEXT(vao, fresh, 3, GL_FLOAT, 12, 4);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), GLint(buffer));
    GLint v = 0;
    gl->glGetVertexArrayIntegervEXT(vao, GL_VERTEX_ARRAY_BUFFER_BINDING, &v);
    EXPECT_EQ(v, GLint(fresh));
    gl->glGetVertexArrayIntegervEXT(vao, GL_VERTEX_ARRAY_STRIDE, &v);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BUFFER_BINDING), 0) << "the default vertex array is another";
    for (GLuint refused : {0u, vao + 100}) {
        gl->glVertexArrayVertexOffsetEXT(refused, fresh, 3, GL_FLOAT, 12, 4);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION)) << refused;
    }
}

// In GL_COMPILE mode the commands run only when the list does: the matrix
// and the image as they were when the list was compiled.
TEST_F(ExtDsa, DisplayListsKeepTheNamedCommands) {
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    uint8_t pixel[4] = {10, 20, 30, 40};
    const GLuint list = gl->glGenLists(1);
    gl->glNewList(list, GL_COMPILE);
    gl->glMatrixLoadfEXT(GL_PROJECTION, matrix);
    gl->glTextureImage2DEXT(texture, GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    gl->glTextureParameteriEXT(texture, GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl->glEndList();
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    float m[16] = {};
    gl->glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_EQ(m[12], 0.0f) << "compiled, not run";
    EXPECT_FALSE(gl->glIsTexture(texture)) << "a generated name without its texture yet";
    matrix[12] = 50;
    pixel[0] = 99;

    gl->glCallList(list);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    gl->glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_EQ(m[12], 5.0f);
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    uint8_t back[4] = {};
    gl->glGetTextureImageEXT(texture, GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(back[0], 10);
    EXPECT_EQ(back[3], 40);
    GLint maxLevel = -1;
    gl->glGetTextureParameterivEXT(texture, GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(maxLevel, 0);
}

// The indexed forms answer texture-unit state by unit and every other
// indexed state as the plain indexed queries do; glGetIntegeri_v, which
// the dispatch library hands to the same slot, still answers.
TEST_F(ExtDsa, IndexedEnablesAndQueries) {
    gl->glEnableIndexedEXT(GL_TEXTURE_2D, 4);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(gl->glIsEnabledIndexedEXT(GL_TEXTURE_2D, 4));
    EXPECT_FALSE(gl->glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    const GLint units = integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    gl->glEnableIndexedEXT(GL_TEXTURE_2D, GLuint(units));
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_VALUE));

    gl->glViewport(1, 2, 30, 40);
    GLint viewport[4] = {};
    gl->glGetIntegeri_v(GL_VIEWPORT, 0, viewport);
    EXPECT_EQ(viewport[2], 30);
    gl->glGetIntegerIndexedvEXT(GL_VIEWPORT, 0, viewport);
    EXPECT_EQ(viewport[3], 40);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// The client arrays of a bound named vertex array: the edge-flag and
// colour-index arrays answer their buffers, and the texture-coordinate
// queries read the context's client unit.
TEST_F(ExtDsa, ClientArraysOfANamedVertexArray) {
    GLuint vao = 0, buffer = 0;
    gl->glGenVertexArrays(1, &vao);
    gl->glGenBuffers(1, &buffer);
    gl->glBindVertexArray(vao);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl->glEdgeFlagPointer(0, reinterpret_cast<const void*>(8));
    gl->glIndexPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(8));
    EXPECT_EQ(integer(GL_EDGE_FLAG_ARRAY_BUFFER_BINDING), GLint(buffer));
    EXPECT_EQ(integer(GL_INDEX_ARRAY_BUFFER_BINDING), GLint(buffer));
    gl->glClientActiveTexture(GL_TEXTURE2);
    gl->glTexCoordPointer(3, GL_SHORT, 10, nullptr);
    EXPECT_EQ(integer(GL_TEXTURE_COORD_ARRAY_SIZE), 3);
    EXPECT_EQ(integer(GL_TEXTURE_COORD_ARRAY_STRIDE), 10);
    gl->glClientActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(integer(GL_TEXTURE_COORD_ARRAY_SIZE), 4);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// glPushClientAttribDefaultEXT pushes the groups and sets them to their
// initial values; the pop brings the caller's back.
TEST_F(ExtDsa, PushClientAttribDefault) {
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glPixelStorei(GL_PACK_ROW_LENGTH, 9);
    gl->glPushClientAttribDefaultEXT(GL_CLIENT_PIXEL_STORE_BIT);
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 4);
    EXPECT_EQ(integer(GL_PACK_ROW_LENGTH), 0);
    EXPECT_EQ(integer(GL_CLIENT_ATTRIB_STACK_DEPTH), 1);
    gl->glPopClientAttrib();
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_EQ(integer(GL_PACK_ROW_LENGTH), 9);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

// A named program answers its counts as the bound query does, every one of
// them written; its binding query answers the program bound to the target.
TEST_F(ExtDsa, NamedProgramQueries) {
    static constexpr char kText[] =
        "!!ARBfp1.0\nTEMP a;\nTEX a, fragment.texcoord[0], texture[0], 2D;\nMUL a, a, fragment.color;\n"
        "TEX a, a, texture[1], 2D;\nMOV result.color, a;\nEND";
    gl->glNamedProgramStringEXT(5, GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(strlen(kText)), kText);
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    gl->glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 6);
    const struct {
        GLenum pname;
        GLint value;
    } rows[] = {
        {GL_PROGRAM_INSTRUCTIONS_ARB, 4},      {GL_PROGRAM_NATIVE_INSTRUCTIONS_ARB, 4},
        {GL_PROGRAM_ALU_INSTRUCTIONS_ARB, 2},  {GL_PROGRAM_TEX_INSTRUCTIONS_ARB, 2},
        {GL_PROGRAM_TEX_INDIRECTIONS_ARB, 2},  {GL_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB, 2},
        {GL_PROGRAM_TEMPORARIES_ARB, 1},       {GL_PROGRAM_ATTRIBS_ARB, 2},
        {GL_PROGRAM_ADDRESS_REGISTERS_ARB, 0}, {GL_PROGRAM_BINDING_ARB, 6},
    };
    for (const auto& r : rows) {
        GLint named = -7;
        gl->glGetNamedProgramivEXT(5, GL_FRAGMENT_PROGRAM_ARB, r.pname, &named);
        EXPECT_EQ(named, r.value) << std::hex << r.pname;
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    }
    GLint parameters = -7;
    gl->glGetNamedProgramivEXT(5, GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_PARAMETERS_ARB, &parameters);
    EXPECT_GE(parameters, 0);
    gl->glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 5);
    GLint bound = -7;
    gl->glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_PARAMETERS_ARB, &bound);
    EXPECT_EQ(bound, parameters);
}
