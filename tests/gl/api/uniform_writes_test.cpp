// glUniform* and glProgramUniform* through the core entries on a program of
// every kind of uniform: where each form's values land in both stages'
// storages, the GL errors of each check in its order, the redundant call
// that marks nothing, and sampler and image units moving.
#include <GL/glcorearb.h>

#include <cmath>
#include <functional>

#include "gl/context/gl_context.h"
#include "gl/shader/current_program.h"
#include "gl/shader/shader_context.h"
#include "gl/context/state_dirty.h"
#include "tests/gl/api/linked_program_fixture.h"

namespace {

using apitest::CoreContextTest;

class UniformWritesTest : public apitest::LinkedProgramTest {
protected:
    void SetUp() override {
        LinkedProgramTest::SetUp();
        ASSERT_TRUE(link());
        proc<PFNGLUSEPROGRAMPROC>("glUseProgram")(name);
        ASSERT_EQ(takeError(), GLenum(GL_NO_ERROR));
    }
    void TearDown() override {
        proc<PFNGLUSEPROGRAMPROC>("glUseProgram")(0);
        LinkedProgramTest::TearDown();
    }
    // The words of one declaration's element 0 onwards in both stages.
    std::vector<uint32_t> words(const char* uniform, uint32_t count) const {
        std::vector<uint32_t> w;
        for (uint32_t stage : {0u, 1u})
            for (uint32_t i = 0; i < count; ++i) w.push_back(stored(stage, firstWord(uniform) + i));
        return w;
    }
    static uint32_t bits(float f) {
        uint32_t w;
        memcpy(&w, &f, 4);
        return w;
    }
    static std::vector<uint32_t> twice(std::vector<uint32_t> v) {
        std::vector<uint32_t> w = v;
        w.insert(w.end(), v.begin(), v.end());
        return w;
    }
};

constexpr uint32_t kTrue = 0xFFFFFFFFu;

TEST_F(UniformWritesTest, EveryFormLandsInBothStages) {
    const GLint f = 0, v2 = 1, v3 = 2, v4 = 3, i = 4, iv3 = 5, u = 6, uv4 = 7, b = 8, bv4 = 9, m2 = 10, m23 = 11,
                m4 = 12, fa = 13, d = 17, dv3 = 18, dm2 = 20, sv = 22;
    proc<PFNGLUNIFORM1FPROC>("glUniform1f")(f, 1.5f);
    EXPECT_EQ(words("f", 1), twice({bits(1.5f)}));
    proc<PFNGLUNIFORM2FPROC>("glUniform2f")(v2, 1, 2);
    EXPECT_EQ(words("v2", 2), twice({bits(1), bits(2)}));
    const GLfloat three[] = {3, 4, 5};
    proc<PFNGLUNIFORM3FVPROC>("glUniform3fv")(v3, 1, three);
    EXPECT_EQ(words("v3", 3), twice({bits(3), bits(4), bits(5)}));
    proc<PFNGLUNIFORM4FPROC>("glUniform4f")(v4, 6, 7, 8, 9);
    EXPECT_EQ(words("v4", 4), twice({bits(6), bits(7), bits(8), bits(9)}));
    proc<PFNGLUNIFORM1IPROC>("glUniform1i")(i, -3);
    EXPECT_EQ(words("i", 1), twice({uint32_t(-3)}));
    proc<PFNGLUNIFORM3IPROC>("glUniform3i")(iv3, 1, 2, 3);
    EXPECT_EQ(words("iv3", 3), twice({1, 2, 3}));
    proc<PFNGLUNIFORM1UIPROC>("glUniform1ui")(u, 7);
    EXPECT_EQ(words("u", 1), twice({7}));
    const GLuint four[] = {1, 2, 3, 4};
    proc<PFNGLUNIFORM4UIVPROC>("glUniform4uiv")(uv4, 1, four);
    EXPECT_EQ(words("uv4", 4), twice({1, 2, 3, 4}));
    proc<PFNGLUNIFORM4FPROC>("glUniform4f")(sv, 1, 2, 3, 4);  // a struct member
    EXPECT_EQ(words("s.v", 4), twice({bits(1), bits(2), bits(3), bits(4)}));
    // Bools: 0 or all bits, from ints, unsigned values and floats. A scalar
    // float is tested as a float (-0.0 false), an array of floats by its bits.
    proc<PFNGLUNIFORM1IPROC>("glUniform1i")(b, 5);
    EXPECT_EQ(words("b", 1), twice({kTrue}));
    proc<PFNGLUNIFORM1FPROC>("glUniform1f")(b, -0.0f);
    EXPECT_EQ(words("b", 1), twice({0}));
    const GLfloat negativeZero = -0.0f;
    proc<PFNGLUNIFORM1FVPROC>("glUniform1fv")(b, 1, &negativeZero);
    EXPECT_EQ(words("b", 1), twice({kTrue}));
    proc<PFNGLUNIFORM4UIPROC>("glUniform4ui")(bv4, 0, 9, 0, 1);
    EXPECT_EQ(words("bv4", 4), twice({0, kTrue, 0, kTrue}));
    // Matrices: a column a row; transposed sources read row by row.
    const GLfloat square[] = {1, 2, 3, 4};
    proc<PFNGLUNIFORMMATRIX2FVPROC>("glUniformMatrix2fv")(m2, 1, GL_TRUE, square);
    EXPECT_EQ(words("m2", 6), twice({bits(1), bits(3), 0, 0, bits(2), bits(4)}));
    const GLfloat twoByThree[] = {1, 2, 3, 4, 5, 6};  // two columns of three rows
    proc<PFNGLUNIFORMMATRIX2X3FVPROC>("glUniformMatrix2x3fv")(m23, 1, GL_FALSE, twoByThree);
    EXPECT_EQ(words("m23", 7), twice({bits(1), bits(2), bits(3), 0, bits(4), bits(5), bits(6)}));
    GLfloat identity[16] = {};
    for (int k = 0; k < 4; ++k) identity[5 * k] = 1;
    proc<PFNGLUNIFORMMATRIX4FVPROC>("glUniformMatrix4fv")(m4, 1, GL_FALSE, identity);
    EXPECT_EQ(stored(1, firstWord("m4") + 3 * 4 + 3), bits(1));
    // An array written from element 2 with more values than remain: the
    // rest is ignored.
    const GLfloat five[] = {10, 11, 12, 13, 14};
    proc<PFNGLUNIFORM1FVPROC>("glUniform1fv")(fa + 2, 5, five);
    EXPECT_EQ(words("fa", 16), twice({0, 0, 0, 0, 0, 0, 0, 0, bits(10), 0, 0, 0, bits(11), 0, 0, 0}));
    // One element by value: its row alone.
    proc<PFNGLUNIFORM1FPROC>("glUniform1f")(fa + 1, 7);
    EXPECT_EQ(words("fa", 16), twice({0, 0, 0, 0, bits(7), 0, 0, 0, bits(10), 0, 0, 0, bits(11), 0, 0, 0}));
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    // Doubles: 8 bytes a component; a dvec3 row is 32 bytes.
    proc<PFNGLUNIFORM1DPROC>("glUniform1d")(d, 0.5);
    double back = 0;
    memcpy(&back, &program->uniformHolders[0][0]->storage->words[firstWord("d")], 8);
    EXPECT_EQ(back, 0.5);
    const GLdouble vectors[] = {1, 2, 3, 4, 5, 6};
    proc<PFNGLUNIFORM3DVPROC>("glUniform3dv")(dv3, 2, vectors);
    memcpy(&back, &program->uniformHolders[1][0]->storage->words[firstWord("dv3") + 8], 8);
    EXPECT_EQ(back, 4.0);
    const GLdouble dsquare[] = {1, 2, 3, 4};
    proc<PFNGLUNIFORMMATRIX2DVPROC>("glUniformMatrix2dv")(dm2, 1, GL_TRUE, dsquare);
    memcpy(&back, &program->uniformHolders[0][0]->storage->words[firstWord("dm2") + 2], 8);
    EXPECT_EQ(back, 3.0);  // column 0 = (1, 3)
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    // glProgramUniform with name 0 writes where glUniform would.
    proc<PFNGLPROGRAMUNIFORM1FPROC>("glProgramUniform1f")(0, f, 2.5f);
    EXPECT_EQ(words("f", 1), twice({bits(2.5f)}));
    proc<PFNGLPROGRAMUNIFORM2IPROC>("glProgramUniform2i")(name, iv3, 1, 2);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));  // an ivec3 takes three
}

TEST_F(UniformWritesTest, EachCheckGivesItsError) {
    GLuint shader = proc<PFNGLCREATESHADERPROC>("glCreateShader")(GL_VERTEX_SHADER);
    const GLint f = 0, v3 = 2, fa = 13, tex = 23, texs = 24, img = 28;
    const GLint values[5] = {1, 2, 3, 4, 5};
    const struct {
        const char* what;
        std::function<void()> call;
        GLenum error;
    } cases[] = {
        {"location -1", [] { proc<PFNGLUNIFORM1FPROC>("glUniform1f")(-1, 1); }, GL_NO_ERROR},
        {"other negative location", [] { proc<PFNGLUNIFORM1FPROC>("glUniform1f")(-2, 1); }, GL_INVALID_OPERATION},
        {"past the plain locations", [] { proc<PFNGLUNIFORM2FPROC>("glUniform2f")(23, 1, 2); }, GL_INVALID_OPERATION},
        {"a location of another program", [] { proc<PFNGLUNIFORM1FPROC>("glUniform1f")(40, 1); }, GL_INVALID_OPERATION},
        {"1i past every location", [] { proc<PFNGLUNIFORM1IPROC>("glUniform1i")(29, 1); }, GL_INVALID_VALUE},
        // A named program's location that names nothing is the GL's
        // invalid-location error, in the one-int forms too.
        {"program 1i past every location", [=] { proc<PFNGLPROGRAMUNIFORM1IPROC>("glProgramUniform1i")(name, 29, 1); },
         GL_INVALID_OPERATION},
        {"program 1iv past every location",
         [=] { proc<PFNGLPROGRAMUNIFORM1IVPROC>("glProgramUniform1iv")(name, 29, 1, values); }, GL_INVALID_OPERATION},
        {"vec4 on a vec3", [=] { proc<PFNGLUNIFORM4FPROC>("glUniform4f")(v3, 1, 2, 3, 4); }, GL_INVALID_OPERATION},
        {"int on a float", [=] { proc<PFNGLUNIFORM1IPROC>("glUniform1i")(f, 1); }, GL_INVALID_OPERATION},
        {"uint on a float", [=] { proc<PFNGLUNIFORM1UIPROC>("glUniform1ui")(f, 1); }, GL_INVALID_OPERATION},
        {"double on a float", [=] { proc<PFNGLUNIFORM1DPROC>("glUniform1d")(f, 1); }, GL_INVALID_OPERATION},
        {"matrix on a vector",
         [=] {
             const GLfloat m[4] = {};
             proc<PFNGLUNIFORMMATRIX2FVPROC>("glUniformMatrix2fv")(v3, 1, GL_FALSE, m);
         },
         GL_INVALID_OPERATION},
        {"count 3 on a non-array",
         [=] {
             const GLfloat v[3] = {};
             proc<PFNGLUNIFORM1FVPROC>("glUniform1fv")(f, 3, v);
         },
         GL_INVALID_OPERATION},
        {"negative count", [=] { proc<PFNGLUNIFORM1FVPROC>("glUniform1fv")(fa, -1, nullptr); }, GL_INVALID_VALUE},
        {"vec4 on a sampler", [=] { proc<PFNGLUNIFORM4FPROC>("glUniform4f")(tex, 1, 2, 3, 4); }, GL_INVALID_OPERATION},
        {"unit 80", [=] { proc<PFNGLUNIFORM1IPROC>("glUniform1i")(tex, 80); }, GL_INVALID_VALUE},
        {"unit -1", [=] { proc<PFNGLUNIFORM1IPROC>("glUniform1i")(tex, -1); }, GL_INVALID_VALUE},
        {"past a sampler array", [=] { proc<PFNGLUNIFORM1IVPROC>("glUniform1iv")(texs + 2, 5, values); },
         GL_INVALID_OPERATION},
        {"image unit 16", [=] { proc<PFNGLUNIFORM1IPROC>("glUniform1i")(img, 16); }, GL_INVALID_VALUE},
        {"program name without object", [] { proc<PFNGLPROGRAMUNIFORM1FPROC>("glProgramUniform1f")(999, 0, 1); },
         GL_INVALID_VALUE},
        {"program name of a shader", [=] { proc<PFNGLPROGRAMUNIFORM1FPROC>("glProgramUniform1f")(shader, 0, 1); },
         GL_INVALID_OPERATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> before = words("f", 1);
        c.call();
        EXPECT_EQ(takeError(), c.error);
        EXPECT_EQ(words("f", 1), before);
    }
    // The sampler array kept its units: the bad call wrote none of them.
    EXPECT_EQ(tables.samplerUnits[1], std::vector<int32_t>({3, 4, 5, 6}));
    // No current program.
    proc<PFNGLUSEPROGRAMPROC>("glUseProgram")(0);
    proc<PFNGLUNIFORM1FPROC>("glUniform1f")(f, 1);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    // An unlinked program.
    const GLuint unlinked = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
    proc<PFNGLPROGRAMUNIFORM1FPROC>("glProgramUniform1f")(unlinked, f, 1);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
}

TEST_F(UniformWritesTest, ARedundantCallMarksNothing) {
    proc<PFNGLUNIFORM4FPROC>("glUniform4f")(3, 1, 2, 3, 4);
    EXPECT_NE(gl->hwDirty.resourceBits & kResourceUniformValues, 0);
    for (uint32_t stage : {0u, 1u}) EXPECT_NE(program->uniformHolders[stage][0]->changed, 0);
    gl->hwDirty.resourceBits = 0;
    for (uint32_t stage : {0u, 1u}) program->uniformHolders[stage][0]->changed = 0;
    proc<PFNGLUNIFORM4FPROC>("glUniform4f")(3, 1, 2, 3, 4);
    EXPECT_EQ(gl->hwDirty.resourceBits, 0);
    for (uint32_t stage : {0u, 1u}) EXPECT_EQ(program->uniformHolders[stage][0]->changed, 0);
    // The words written are marked for upload, the others not.
    UniformStorage* s = program->uniformHolders[1][0]->storage;
    memset(s->dirty, 0, size_t(s->byteSize / 4));
    proc<PFNGLUNIFORM2FPROC>("glUniform2f")(1, 5, 6);
    EXPECT_EQ(s->dirty[firstWord("v2")], 1);
    EXPECT_EQ(s->dirty[firstWord("v2") + 1], 1);
    EXPECT_EQ(s->dirty[firstWord("v2") + 2], 0);
    EXPECT_EQ(s->dirty[firstWord("v3")], 0);
}

TEST_F(UniformWritesTest, SamplersMoveBetweenUnits) {
    ProgramState* state = gl->modules.programs;
    const ProgramLinkInfo* info = program->linkInfo;
    gl->hwDirty.textureUnitMask[0] = 0;
    state->stageSamplerSlotsDirty[0] = state->stageSamplerSlotsDirty[1] = 0;
    // The same unit again changes nothing.
    proc<PFNGLUNIFORM1IPROC>("glUniform1i")(23, 0);
    EXPECT_EQ(gl->hwDirty.textureUnitMask[0], 0u);
    // tex moves from unit 0 to unit 3, where texs[0] already reads: both
    // stages' slot 0 move, units 0 and 3 are marked, and unit 0 leaves the
    // stages' unit masks.
    proc<PFNGLUNIFORM1IPROC>("glUniform1i")(23, 3);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    for (uint32_t stage : {0u, 1u}) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(program->samplerUnits[stage][0], 3u);
        EXPECT_EQ(info->unitStageSlots[0][stage].count, 0);
        ASSERT_EQ(info->unitStageSlots[3][stage].count, 2);
        EXPECT_EQ(info->unitStageSlots[3][stage].slots[1], 0);
        EXPECT_EQ(program->unitUsage[3][stage].classCount[2], 2);
        EXPECT_EQ(program->unitStageMask[stage][0] & 1u, 0u);
        EXPECT_EQ(state->stageSamplerSlotsDirty[stage], 1u);
    }
    EXPECT_EQ(gl->hwDirty.textureUnitMask[0] & 9u, 9u);
    EXPECT_EQ(tables.samplerUnits[0][0], 3);
    EXPECT_EQ(info->unitToSamplerLocation[3], 23);
    // An image gets its unit, its stage slot and its mark.
    gl->hwDirty.imageUnitMask = 0;
    proc<PFNGLUNIFORM1IPROC>("glUniform1i")(28, 5);
    EXPECT_EQ(tables.imageUnits[0], 5);
    EXPECT_EQ(info->imageUnitToLocation[5], 28);
    EXPECT_NE(info->stageImageUnitMask[1] & (1u << 5), 0u);
    EXPECT_EQ(gl->hwDirty.imageUnitMask, 1u << 5);
}

TEST_F(UniformWritesTest, DeletingTheCurrentProgramKeepsItUntilItIsReplaced) {
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(name);
    EXPECT_EQ(programLookup(gl, name), program);
    proc<PFNGLUNIFORM1FPROC>("glUniform1f")(0, 4);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    // The tables are the test's: the program reads them no more once freed.
    clearLibraryLinkInfo(program->linkInfo);
    proc<PFNGLUSEPROGRAMPROC>("glUseProgram")(0);
    EXPECT_EQ(programLookup(gl, name), nullptr);
    program = nullptr;
}

}  // namespace
