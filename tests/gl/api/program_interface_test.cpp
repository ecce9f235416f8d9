// The program queries through the core entries on a program whose link
// information the test writes (every basic uniform type, arrays, samplers,
// an image, a uniform block with five members, and two fragment-stage
// subroutines with one subroutine uniform): uniform values read back in
// each command's type, the active-uniform and block queries, the
// program-interface answers and errors, and the subroutine selection on its
// way to the stage's binding record.
#include <GL/glcorearb.h>

#include <cstring>
#include <string>

#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_program_stages.h"
#include "gl/context/state_dirty.h"
#include "tests/gl/api/linked_program_fixture.h"

namespace {

constexpr uint32_t kFragment = 1;

class ProgramInterfaceTest : public apitest::LinkedProgramTest {
protected:
    void SetUp() override {
        LinkedProgramTest::SetUp();
        // Five members of the block, by their uniform records.
        tables.blocks[0].activeVariables = blockMembers;
        tables.blocks[0].activeVariableCount = 5;
        tables.blocks[0].instanceName = "blk";
        // Two subroutines of the fragment stage and one uniform choosing
        // between them, at location 0 and slot 0.
        for (int k = 0; k < 2; ++k) {
            subroutines[k].name = k ? "blue" : "red";
            subroutines[k].stagePresent[kFragment] = 1;
            subroutines[k].stageIndex[kFragment] = uint32_t(k);
        }
        paint.name = "paint";
        paint.stageActive[kFragment] = 1;
        paint.stageCompatibleCount[kFragment] = 2;
        paint.stageCompatible[kFragment] = compatible;
        ASSERT_TRUE(linkWithSubroutines());
        proc<PFNGLUSEPROGRAMPROC>("glUseProgram")(name);
        ASSERT_EQ(takeError(), GLenum(GL_NO_ERROR));
    }
    void TearDown() override {
        proc<PFNGLUSEPROGRAMPROC>("glUseProgram")(0);
        LinkedProgramTest::TearDown();
    }
    bool linkWithSubroutines() {
        tables.fill(program->linkInfo);
        ProgramLinkInfo* info = program->linkInfo;
        info->subroutineCount = 2;
        info->subroutines = subroutines;
        info->subroutineUniformCount = 1;
        info->subroutineUniforms = &paint;
        info->subroutineMaxNameLength[kFragment] = 5;
        info->subroutineUniformMaxNameLength[kFragment] = 6;
        program->linkStatus = 1;
        program->hasVertex = program->hasFragment = 1;
        program->linkedVertex = program->linkedFragment = 1;
        return programPostLink(gl, program);
    }

    template <typename Fn>
    Fn glf(const char* command) {
        return proc<Fn>(command);
    }

    uint32_t blockMembers[5] = {0, 1, 2, 3, 4};
    uint32_t compatible[2] = {0, 1};
    LinkedSubroutine subroutines[2] = {};
    LinkedSubroutineUniform paint = {};
};

// Values written through glUniform* come back through every read command,
// converted to its type; matrices column-major without the rows' padding.
TEST_F(ProgramInterfaceTest, UniformValuesReadBackInEachType) {
    const GLint f = 0, v4 = 3, i = 4, b = 8, m23 = 11, fa = 13, d = 17, dm2 = 20, texs = 24;
    glf<PFNGLUNIFORM1FPROC>("glUniform1f")(f, 2.5f);
    glf<PFNGLUNIFORM4FPROC>("glUniform4f")(v4, 1, 2, 3, 4);
    glf<PFNGLUNIFORM1IPROC>("glUniform1i")(i, -7);
    glf<PFNGLUNIFORM1IPROC>("glUniform1i")(b, 9);
    const GLfloat m[6] = {1, 2, 3, 4, 5, 6};
    glf<PFNGLUNIFORMMATRIX2X3FVPROC>("glUniformMatrix2x3fv")(m23, 1, GL_FALSE, m);
    const GLfloat elements[4] = {10, 11, 12, 13};
    glf<PFNGLUNIFORM1FVPROC>("glUniform1fv")(fa, 4, elements);
    glf<PFNGLUNIFORM1DPROC>("glUniform1d")(d, 0.125);
    const GLdouble dm[4] = {1.5, 2.5, 3.5, 4.5};
    glf<PFNGLUNIFORMMATRIX2DVPROC>("glUniformMatrix2dv")(dm2, 1, GL_FALSE, dm);
    glf<PFNGLUNIFORM1IPROC>("glUniform1i")(texs + 1, 5);
    ASSERT_EQ(takeError(), GLenum(GL_NO_ERROR));

    auto getf = glf<PFNGLGETUNIFORMFVPROC>("glGetUniformfv");
    auto geti = glf<PFNGLGETUNIFORMIVPROC>("glGetUniformiv");
    auto getd = glf<PFNGLGETUNIFORMDVPROC>("glGetUniformdv");
    auto getnf = glf<PFNGLGETNUNIFORMFVPROC>("glGetnUniformfv");
    auto getnd = glf<PFNGLGETNUNIFORMDVARBPROC>("glGetnUniformdvARB");
    GLfloat fv[8] = {};
    GLint iv[4] = {};
    GLdouble dv[4] = {};
    getf(name, f, fv);
    EXPECT_EQ(fv[0], 2.5f);
    geti(name, f, iv);
    EXPECT_EQ(iv[0], 3);  // halves round away from zero
    getf(name, v4, fv);
    EXPECT_EQ(std::vector<GLfloat>(fv, fv + 4), (std::vector<GLfloat>{1, 2, 3, 4}));
    geti(name, i, iv);
    EXPECT_EQ(iv[0], -7);
    geti(name, b, iv);
    EXPECT_EQ(iv[0], 1);  // a bool reads 1
    getf(name, b, fv);
    EXPECT_EQ(fv[0], 1.0f);
    getf(name, m23, fv);
    EXPECT_EQ(std::vector<GLfloat>(fv, fv + 6), (std::vector<GLfloat>{1, 2, 3, 4, 5, 6}));
    getf(name, fa + 2, fv);
    EXPECT_EQ(fv[0], 12.0f);  // element 2's own location
    getd(name, d, dv);
    EXPECT_EQ(dv[0], 0.125);
    getf(name, dm2, fv);
    EXPECT_EQ(std::vector<GLfloat>(fv, fv + 4), (std::vector<GLfloat>{1.5f, 2.5f, 3.5f, 4.5f}));
    geti(name, texs + 1, iv);
    EXPECT_EQ(iv[0], 5);  // a sampler element answers its unit
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));

    // The robust forms need room for every value.
    GLfloat guard[4] = {-1, -1, -1, -1};
    getnf(name, v4, 12, guard);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(guard[0], -1.0f);
    getnf(name, v4, 16, guard);
    EXPECT_EQ(guard[3], 4.0f);
    getnf(name, dm2, 16, fv);
    getnd(name, dm2, 32, dv);
    EXPECT_EQ(dv[3], 4.5);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    getnd(name, dm2, 24, dv);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));

    // Each check with its error; the double form takes a null pointer.
    const GLuint shader = glf<PFNGLCREATESHADERPROC>("glCreateShader")(GL_VERTEX_SHADER);
    const struct {
        GLuint program;
        GLint location;
        GLenum error;
    } refused[] = {
        {name, texs, GL_INVALID_OPERATION},  // a sampler through the float form
        {name, -1, GL_INVALID_OPERATION},   {name, 999, GL_INVALID_OPERATION}, {0, f, GL_INVALID_VALUE},
        {4242, f, GL_INVALID_VALUE},        {shader, f, GL_INVALID_OPERATION},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.location);
        getf(r.program, r.location, fv);
        EXPECT_EQ(takeError(), r.error);
    }
    getd(name, d, nullptr);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

TEST_F(ProgramInterfaceTest, ActiveUniformsAndBlocks) {
    const ProgramLinkInfo* info = program->linkInfo;
    ASSERT_EQ(info->uniformResourceCount, 22u);  // 19 plain, two samplers, one image
    GLchar text[64];
    GLsizei length = -1;
    GLint size = 0;
    GLenum type = 0;
    glf<PFNGLGETACTIVEUNIFORMPROC>("glGetActiveUniform")(name, 13, 64, &length, &size, &type, text);
    EXPECT_EQ(std::string(text), "fa[0]");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(type, GLenum(GL_FLOAT));
    glf<PFNGLGETACTIVEUNIFORMPROC>("glGetActiveUniform")(name, 20, 64, &length, &size, &type, text);
    EXPECT_EQ(std::string(text), "texs[0]");
    EXPECT_EQ(type, GLenum(GL_SAMPLER_2D));
    glf<PFNGLGETACTIVEUNIFORMPROC>("glGetActiveUniform")(name, 22, 64, &length, &size, &type, text);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));

    const GLchar* names[] = {"fa", "fa[0]", "fa[1]", "texs", "texs[1]", "nothing"};
    GLuint indices[6];
    glf<PFNGLGETUNIFORMINDICESPROC>("glGetUniformIndices")(name, 6, names, indices);
    EXPECT_EQ(std::vector<GLuint>(indices, indices + 6),
              (std::vector<GLuint>{13, 13, GL_INVALID_INDEX, 20, GL_INVALID_INDEX, GL_INVALID_INDEX}));
    glf<PFNGLGETUNIFORMINDICESPROC>("glGetUniformIndices")(name, 0, names, indices);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));

    // One bad index leaves every value as it was.
    const GLuint asked[3] = {0, 1, 9999};
    GLint params[3] = {-5, -5, -5};
    glf<PFNGLGETACTIVEUNIFORMSIVPROC>("glGetActiveUniformsiv")(name, 3, asked, GL_UNIFORM_TYPE, params);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(std::vector<GLint>(params, params + 3), (std::vector<GLint>{-5, -5, -5}));
    const GLuint good[3] = {11, 13, 21};
    glf<PFNGLGETACTIVEUNIFORMSIVPROC>("glGetActiveUniformsiv")(name, 3, good, GL_UNIFORM_TYPE, params);
    EXPECT_EQ(std::vector<GLint>(params, params + 3), (std::vector<GLint>{GL_FLOAT_MAT2x3, GL_FLOAT, GL_IMAGE_2D}));
    glf<PFNGLGETACTIVEUNIFORMSIVPROC>("glGetActiveUniformsiv")(name, 3, good, GL_UNIFORM_BLOCK_INDEX, params);
    EXPECT_EQ(std::vector<GLint>(params, params + 3), (std::vector<GLint>{-1, -1, -1}));
    glf<PFNGLGETACTIVEUNIFORMSIVPROC>("glGetActiveUniformsiv")(name, 1, &good[0], GL_UNIFORM_OFFSET, params);
    EXPECT_EQ(params[0], 0);  // the record's offset, not -1
    // No buffer layout in the default block: both strides -1.
    glf<PFNGLGETACTIVEUNIFORMSIVPROC>("glGetActiveUniformsiv")(name, 3, good, GL_UNIFORM_ARRAY_STRIDE, params);
    EXPECT_EQ(std::vector<GLint>(params, params + 3), (std::vector<GLint>{-1, -1, -1}));
    glf<PFNGLGETACTIVEUNIFORMSIVPROC>("glGetActiveUniformsiv")(name, 3, good, GL_UNIFORM_MATRIX_STRIDE, params);
    EXPECT_EQ(std::vector<GLint>(params, params + 3), (std::vector<GLint>{-1, -1, -1}));
    const GLuint sampler = 20;
    glf<PFNGLGETACTIVEUNIFORMSIVPROC>("glGetActiveUniformsiv")(name, 1, &sampler,
                                                               GL_UNIFORM_ATOMIC_COUNTER_BUFFER_INDEX, params);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_ENUM));

    // The block by its name and its instance name; its binding set and read.
    auto blockIndex = glf<PFNGLGETUNIFORMBLOCKINDEXPROC>("glGetUniformBlockIndex");
    EXPECT_EQ(blockIndex(name, "Block"), 0u);
    EXPECT_EQ(blockIndex(name, "blk"), 0u);
    EXPECT_EQ(blockIndex(name, "Other"), GL_INVALID_INDEX);
    glf<PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC>("glGetActiveUniformBlockName")(name, 0, 3, &length, text);
    EXPECT_EQ(std::string(text), "Bl");
    EXPECT_EQ(length, 2);
    gl->hwDirty.resourceBits = 0;
    glf<PFNGLUNIFORMBLOCKBINDINGPROC>("glUniformBlockBinding")(name, 0, 5);
    EXPECT_NE(gl->hwDirty.resourceBits & kResourceUniformBuffers, 0);
    GLint value[8] = {};
    glf<PFNGLGETACTIVEUNIFORMBLOCKIVPROC>("glGetActiveUniformBlockiv")(name, 0, GL_UNIFORM_BLOCK_BINDING, value);
    EXPECT_EQ(value[0], 5);
    glf<PFNGLGETACTIVEUNIFORMBLOCKIVPROC>("glGetActiveUniformBlockiv")(name, 0, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES,
                                                                       value);
    EXPECT_EQ(std::vector<GLint>(value, value + 5), (std::vector<GLint>{0, 1, 2, 3, 4}));
    glf<PFNGLUNIFORMBLOCKBINDINGPROC>("glUniformBlockBinding")(name, 0, gl->limits.maxUniformBufferBindings);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));
    glf<PFNGLUNIFORMBLOCKBINDINGPROC>("glUniformBlockBinding")(name, 1, 0);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));
}

TEST_F(ProgramInterfaceTest, ResourcePropertiesNamesAndTheirErrors) {
    auto iv = glf<PFNGLGETPROGRAMRESOURCEIVPROC>("glGetProgramResourceiv");
    auto resourceName = glf<PFNGLGETPROGRAMRESOURCENAMEPROC>("glGetProgramResourceName");
    auto interfaceiv = glf<PFNGLGETPROGRAMINTERFACEIVPROC>("glGetProgramInterfaceiv");
    auto index = glf<PFNGLGETPROGRAMRESOURCEINDEXPROC>("glGetProgramResourceIndex");

    // Counts and longest names per interface.
    const struct {
        GLenum interface, pname;
        GLint value;
    } counts[] = {
        {GL_UNIFORM, GL_ACTIVE_RESOURCES, 22},
        {GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, 1},
        {GL_UNIFORM_BLOCK, GL_MAX_NUM_ACTIVE_VARIABLES, 0},  // as the library wrote it
        {GL_FRAGMENT_SUBROUTINE, GL_ACTIVE_RESOURCES, 2},
        {GL_FRAGMENT_SUBROUTINE, GL_MAX_NAME_LENGTH, 5},
        {GL_FRAGMENT_SUBROUTINE_UNIFORM, GL_ACTIVE_RESOURCES, 1},
        {GL_FRAGMENT_SUBROUTINE_UNIFORM, GL_MAX_NUM_COMPATIBLE_SUBROUTINES, 2},
        {GL_VERTEX_SUBROUTINE, GL_ACTIVE_RESOURCES, 0},
        {GL_BUFFER_VARIABLE, GL_ACTIVE_RESOURCES, 0},
    };
    for (const auto& c : counts) {
        SCOPED_TRACE(std::to_string(c.interface) + " " + std::to_string(c.pname));
        GLint v = -99;
        interfaceiv(name, c.interface, c.pname, &v);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    }
    const struct {
        GLenum interface, pname, error;
    } badCounts[] = {
        {GL_ATOMIC_COUNTER_BUFFER, GL_MAX_NAME_LENGTH, GL_INVALID_OPERATION},
        {GL_UNIFORM, GL_MAX_NUM_ACTIVE_VARIABLES, GL_INVALID_OPERATION},
        {GL_UNIFORM_BLOCK, GL_MAX_NUM_COMPATIBLE_SUBROUTINES, GL_INVALID_OPERATION},
        {GL_TEXTURE_2D, GL_ACTIVE_RESOURCES, GL_INVALID_ENUM},
        {GL_UNIFORM, GL_TEXTURE_2D, GL_INVALID_ENUM},
    };
    for (const auto& c : badCounts) {
        GLint v = -99;
        interfaceiv(name, c.interface, c.pname, &v);
        EXPECT_EQ(takeError(), c.error) << c.interface << " " << c.pname;
        EXPECT_EQ(v, -99);
    }
    // A program that captures nothing writes no transform-feedback buffer.
    GLint buffers = -99;
    interfaceiv(name, GL_TRANSFORM_FEEDBACK_BUFFER, GL_ACTIVE_RESOURCES, &buffers);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(buffers, 0);

    // Properties of a plain uniform, an array, a sampler, the block and the
    // subroutine uniform.
    const GLenum uniformProps[] = {GL_NAME_LENGTH,
                                   GL_TYPE,
                                   GL_ARRAY_SIZE,
                                   GL_OFFSET,
                                   GL_BLOCK_INDEX,
                                   GL_LOCATION,
                                   GL_REFERENCED_BY_VERTEX_SHADER,
                                   GL_REFERENCED_BY_GEOMETRY_SHADER};
    const struct {
        GLuint index;
        std::vector<GLint> values;
    } uniforms[] = {
        {3, {3, GL_FLOAT_VEC4, 1, -1, -1, 3, 1, 0}},    // v4
        {13, {6, GL_FLOAT, 4, -1, -1, 13, 1, 0}},       // fa[0]
        {20, {8, GL_SAMPLER_2D, 4, -1, -1, 24, 1, 0}},  // texs[0]
    };
    for (const auto& u : uniforms) {
        SCOPED_TRACE(u.index);
        GLint values[8];
        GLsizei length = 0;
        iv(name, GL_UNIFORM, u.index, 8, uniformProps, 8, &length, values);
        EXPECT_EQ(std::vector<GLint>(values, values + length), u.values);
    }
    const GLenum blockProps[] = {GL_NAME_LENGTH, GL_BUFFER_DATA_SIZE, GL_NUM_ACTIVE_VARIABLES, GL_ACTIVE_VARIABLES};
    GLint values[8] = {};
    GLsizei length = 0;
    iv(name, GL_UNIFORM_BLOCK, 0, 4, blockProps, 8, &length, values);
    EXPECT_EQ(std::vector<GLint>(values, values + length), (std::vector<GLint>{6, 64, 5, 0, 1, 2, 3, 4}));
    // The list stops where the buffer does.
    const GLenum list = GL_ACTIVE_VARIABLES;
    iv(name, GL_UNIFORM_BLOCK, 0, 1, &list, 3, &length, values);
    EXPECT_EQ(length, 3);
    const GLenum subroutineProps[] = {GL_NAME_LENGTH, GL_NUM_COMPATIBLE_SUBROUTINES, GL_COMPATIBLE_SUBROUTINES,
                                      GL_LOCATION};
    iv(name, GL_FRAGMENT_SUBROUTINE_UNIFORM, 0, 4, subroutineProps, 8, &length, values);
    EXPECT_EQ(std::vector<GLint>(values, values + length), (std::vector<GLint>{6, 2, 0, 1, 0}));
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));

    // A property the interface does not answer ends the walk with values
    // already written kept.
    const GLenum withBinding[] = {GL_TYPE, GL_ARRAY_SIZE, GL_BUFFER_BINDING, GL_LOCATION};
    length = -1;
    iv(name, GL_UNIFORM, 3, 4, withBinding, 8, &length, values);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(length, 2);
    const GLenum perPatch = GL_IS_PER_PATCH;
    iv(name, GL_FRAGMENT_SUBROUTINE, 0, 1, &perPatch, 8, &length, values);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_ENUM));
    // An index at the count writes nothing and is no error; nor is bufSize 0
    // with an unknown interface.
    values[0] = -77;
    length = -1;
    iv(name, GL_UNIFORM, 22, 1, uniformProps, 8, &length, values);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(values[0], -77);
    EXPECT_EQ(length, -1);
    iv(name, GL_TEXTURE_2D, 0, 1, uniformProps, 0, &length, values);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    iv(name, GL_TEXTURE_2D, 0, 1, uniformProps, 8, &length, values);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_ENUM));

    // Names cut to the buffer, "[0]" after an array's.
    const struct {
        GLenum interface;
        GLuint index;
        GLsizei bufSize;
        const char* text;
    } cut[] = {
        {GL_UNIFORM, 13, 64, "fa[0]"},
        {GL_UNIFORM, 13, 4, "fa["},
        {GL_UNIFORM, 13, 1, ""},
        {GL_UNIFORM, 14, 64, "d"},
        {GL_UNIFORM_BLOCK, 0, 64, "Block"},
        {GL_FRAGMENT_SUBROUTINE, 1, 64, "blue"},
        {GL_FRAGMENT_SUBROUTINE_UNIFORM, 0, 64, "paint"},
    };
    for (const auto& c : cut) {
        SCOPED_TRACE(c.text);
        GLchar text[64];
        memset(text, 'x', sizeof text);
        resourceName(name, c.interface, c.index, c.bufSize, &length, text);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(length, GLsizei(strlen(c.text)));
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    }
    GLchar text[8];
    resourceName(name, GL_UNIFORM, 22, 8, &length, text);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));

    // Names to indexes.
    const struct {
        GLenum interface;
        const char* text;
        GLuint index;
    } lookups[] = {
        {GL_UNIFORM, "fa", 13},
        {GL_UNIFORM, "fa[0]", 13},
        {GL_UNIFORM, "fa[1]", GL_INVALID_INDEX},
        {GL_UNIFORM, "texs[1]", 20},  // samplers do not compare the element
        {GL_UNIFORM, "fa[01]", GL_INVALID_INDEX},
        {GL_UNIFORM_BLOCK, "Block", 0},
        {GL_UNIFORM_BLOCK, "blk", GL_INVALID_INDEX},
        {GL_FRAGMENT_SUBROUTINE, "blue", 1},
        {GL_VERTEX_SUBROUTINE, "blue", GL_INVALID_INDEX},
        {GL_FRAGMENT_SUBROUTINE_UNIFORM, "paint", 0},
    };
    for (const auto& l : lookups) {
        SCOPED_TRACE(l.text);
        EXPECT_EQ(index(name, l.interface, l.text), l.index);
    }
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(index(name, GL_IS_PER_PATCH, "fa"), GL_INVALID_INDEX);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_ENUM));
    auto location = glf<PFNGLGETPROGRAMRESOURCELOCATIONPROC>("glGetProgramResourceLocation");
    EXPECT_EQ(location(name, GL_UNIFORM, "fa[2]"), 15);
    EXPECT_EQ(location(name, GL_FRAGMENT_SUBROUTINE_UNIFORM, "paint"), 0);
    EXPECT_EQ(location(name, GL_UNIFORM_BLOCK, "Block"), -1);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_ENUM));
}

// The selection of the fragment stage's subroutine: the checks in their
// order, the dirty mark only for a change, and the selected index in the
// stage's binding record once the hardware layer refreshes it.
TEST_F(ProgramInterfaceTest, SubroutineSelectionReachesTheStageBindings) {
    auto subroutineIndex = glf<PFNGLGETSUBROUTINEINDEXPROC>("glGetSubroutineIndex");
    auto select = glf<PFNGLUNIFORMSUBROUTINESUIVPROC>("glUniformSubroutinesuiv");
    auto selected = glf<PFNGLGETUNIFORMSUBROUTINEUIVPROC>("glGetUniformSubroutineuiv");
    auto stageiv = glf<PFNGLGETPROGRAMSTAGEIVPROC>("glGetProgramStageiv");
    EXPECT_EQ(subroutineIndex(name, GL_FRAGMENT_SHADER, "red"), 0u);
    EXPECT_EQ(subroutineIndex(name, GL_FRAGMENT_SHADER, "blue"), 1u);
    EXPECT_EQ(subroutineIndex(name, GL_VERTEX_SHADER, "blue"), GL_INVALID_INDEX);
    EXPECT_EQ(
        glf<PFNGLGETSUBROUTINEUNIFORMLOCATIONPROC>("glGetSubroutineUniformLocation")(name, GL_FRAGMENT_SHADER, "paint"),
        0);
    const struct {
        GLenum pname;
        GLint value;
    } stage[] = {{GL_ACTIVE_SUBROUTINES, 2},
                 {GL_ACTIVE_SUBROUTINE_UNIFORMS, 1},
                 {GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS, 1},
                 {GL_ACTIVE_SUBROUTINE_MAX_LENGTH, 5}};
    for (const auto& s : stage) {
        GLint v = -1;
        stageiv(name, GL_FRAGMENT_SHADER, s.pname, &v);
        EXPECT_EQ(v, s.value) << s.pname;
    }
    GLchar text[16];
    GLsizei length = 0;
    glf<PFNGLGETACTIVESUBROUTINENAMEPROC>("glGetActiveSubroutineName")(name, GL_FRAGMENT_SHADER, 1, 16, &length, text);
    EXPECT_EQ(std::string(text), "blue");
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));

    GLuint now = 99;
    selected(GL_FRAGMENT_SHADER, 0, &now);
    EXPECT_EQ(now, 0u);  // the first compatible subroutine by default
    const GLuint blue = 1, missing = 5;
    const struct {
        GLenum type;
        GLsizei count;
        const GLuint* indices;
        GLenum error;
    } refused[] = {
        {GL_TEXTURE_2D, 1, &blue, GL_INVALID_ENUM},
        {GL_VERTEX_SHADER, 1, &blue, GL_INVALID_VALUE},  // the vertex stage has no locations
        {GL_FRAGMENT_SHADER, 0, &blue, GL_INVALID_VALUE},
        {GL_FRAGMENT_SHADER, 1, &missing, GL_INVALID_VALUE},
        {GL_FRAGMENT_SHADER, 1, nullptr, GL_INVALID_VALUE},
    };
    for (const auto& r : refused) {
        select(r.type, r.count, r.indices);
        EXPECT_EQ(takeError(), r.error) << r.type << " " << r.count;
    }
    selected(GL_FRAGMENT_SHADER, 0, &now);
    EXPECT_EQ(now, 0u);

    gl->hwDirty.resourceBits = 0;
    select(GL_FRAGMENT_SHADER, 1, &blue);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_NE(gl->hwDirty.resourceBits & kResourceSubroutines, 0);
    gl->hwDirty.resourceBits = 0;
    select(GL_FRAGMENT_SHADER, 1, &blue);
    EXPECT_EQ(gl->hwDirty.resourceBits & kResourceSubroutines, 0);  // the same index marks nothing
    selected(GL_FRAGMENT_SHADER, 0, &now);
    EXPECT_EQ(now, 1u);
    selected(GL_FRAGMENT_SHADER, 1, &now);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));

    HwContext* hw = hwctxOf(gl);
    ASSERT_NE(hw, nullptr);
    hwRefreshStageBlockBits(gl, hw, program, kFragment);
    EXPECT_EQ(hw->programStages[kFragment].subroutineCount, 1u);
    EXPECT_EQ(hw->programStages[kFragment].subroutines[0], 1u);
}

// Two answers the tables alone would get wrong: a record among the hidden
// ones (no GL_UNIFORM resource of its own) would be given the index of
// another uniform, and a compute program would list its uniforms as its
// inputs.
TEST_F(ProgramInterfaceTest, NoResourceIndexForWhatIsNoResource) {
    auto index = glf<PFNGLGETPROGRAMRESOURCEINDEXPROC>("glGetProgramResourceIndex");
    auto interfaceiv = glf<PFNGLGETPROGRAMINTERFACEIVPROC>("glGetProgramInterfaceiv");
    ProgramLinkInfo* info = program->linkInfo;
    // Records 17 and 18 ("s.f", "s.v") become hidden.
    info->uniformCount = 17;
    info->hiddenUniformEnd = 19;
    EXPECT_EQ(index(name, GL_UNIFORM, "s.f"), GL_INVALID_INDEX);
    EXPECT_EQ(index(name, GL_UNIFORM, "dv3"), 15u);
    info->uniformCount = info->hiddenUniformEnd = 19;

    program->hasVertex = program->hasFragment = 0;
    program->hasCompute = 1;
    GLint inputs = -1;
    interfaceiv(name, GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &inputs);
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(index(name, GL_PROGRAM_INPUT, "f"), GL_INVALID_INDEX);
    program->hasCompute = 0;
    program->hasVertex = program->hasFragment = 1;
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

// A buffer variable that is an array is named by its first element: its
// name reads back with "[0]", and the name with or without it finds it
// (no other element does, nor "[0]" after a variable that is no array).
// Before, only the bare name found it and the name read back without the
// element its length counts.
TEST_F(ProgramInterfaceTest, ArrayBufferVariablesAreNamedByTheirFirstElement) {
    auto index = glf<PFNGLGETPROGRAMRESOURCEINDEXPROC>("glGetProgramResourceIndex");
    auto resourceName = glf<PFNGLGETPROGRAMRESOURCENAMEPROC>("glGetProgramResourceName");
    ProgramLinkInfo* info = program->linkInfo;
    LinkedBufferVariable variables[3] = {};
    variables[0].name = "ssbo.v";
    variables[1].name = "ssbo.s[0].b";  // a member array of mat2 (stride 32)
    variables[1].arraySize = 3;
    variables[1].arrayStride = 32;
    variables[2].name = "ssbo.tail";  // an unsized last member
    variables[2].arrayStride = 16;
    for (LinkedBufferVariable& v : variables) v.blockIndex = -1;
    info->bufferVariables = variables;
    info->bufferVariableCount = 3;
    const struct {
        const char* name;
        GLuint index;
    } lookups[] = {{"ssbo.v", 0},
                   {"ssbo.v[0]", GL_INVALID_INDEX},
                   {"ssbo.s[0].b", 1},
                   {"ssbo.s[0].b[0]", 1},
                   {"ssbo.s[0].b[1]", GL_INVALID_INDEX},
                   {"ssbo.tail[0]", 2},
                   {"ssbo.s[1].b[0]", GL_INVALID_INDEX}};
    for (const auto& l : lookups) EXPECT_EQ(index(name, GL_BUFFER_VARIABLE, l.name), l.index) << l.name;
    const char* const names[] = {"ssbo.v", "ssbo.s[0].b[0]", "ssbo.tail[0]"};
    for (GLuint k = 0; k < 3; ++k) {
        char text[32] = {};
        GLsizei length = -1;
        resourceName(name, GL_BUFFER_VARIABLE, k, sizeof text, &length, text);
        EXPECT_STREQ(text, names[k]);
        EXPECT_EQ(length, GLsizei(std::strlen(names[k])));
    }
    info->bufferVariables = nullptr;
    info->bufferVariableCount = 0;
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

}  // namespace
