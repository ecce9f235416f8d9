// glGetTransformFeedbackVarying on a linked program's capture list: names
// cut to the caller's buffer, the array size and type of each output, the
// buffer and skip markers of a glTransformFeedbackVaryings list, and the
// errors of a missing, unlinked or wrong object. The capture list is put on
// the program's link record by hand: no front end here links captured
// outputs.
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "gl/shader/program_code_tables.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_resources.h"
#include "gl/shader/resource_array_name.h"
#include "gl/shader/shader_object.h"
#include "tests/gl/api/core_context_fixture.h"

namespace {

using apitest::CoreContextTest;

class TransformFeedbackVarying : public CoreContextTest {
protected:
    struct Answer {
        GLsizei length = -1, size = -1;
        GLenum type = 0xFFFF;
        char name[32] = "untouched";
    };
    Answer query(GLuint program, GLuint index, GLsizei bufSize) {
        Answer a;
        proc<PFNGLGETTRANSFORMFEEDBACKVARYINGPROC>("glGetTransformFeedbackVarying")(program, index, bufSize, &a.length,
                                                                                    &a.size, &a.type, a.name);
        return a;
    }
};

TEST_F(TransformFeedbackVarying, CaptureListFromVaryingsAndFromShaders) {
    const GLuint name = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
    ProgramObject* program = programLookup(gl, name);
    ASSERT_NE(program, nullptr);
    ProgramLinkInfo* saved = program->linkInfo;
    const uint8_t savedStatus = program->linkStatus;

    const LinkedXfbOutput outputs[2] = {{"position", nullptr, 11, 1, 4, {}, 0}, {"weights", nullptr, 0, 3, 1, {}, 0}};
    LinkedXfbEntry entries[2] = {{0, 0, 0, -1}, {1, 1, 16, -1}};
    char* names[4] = {const_cast<char*>("position"), const_cast<char*>("gl_NextBuffer"),
                      const_cast<char*>("weights[1]"), const_cast<char*>("gl_SkipComponents3")};
    uint32_t toOutput[4] = {0, 0, 1, 0};
    uint32_t toEntry[4] = {0, 0, 1, 0};
    ProgramLinkInfo info{};
    info.xfbVaryingCount = 4;
    info.xfbLinkedVaryingCount = 4;
    info.xfbVaryingNames = names;
    info.xfbVaryingOutputMap = toOutput;
    info.xfbVaryingEntryMap = toEntry;
    info.xfbOutputs = outputs;
    info.xfbOutputCount = 2;
    info.xfbEntries = entries;
    program->linkInfo = &info;
    program->linkStatus = 1;

    struct Case {
        GLuint index;
        GLsizei bufSize;
        const char* name;
        GLsizei length, size;
        GLenum type;
    };
    const Case cases[] = {
        {0, 32, "position", 8, 1, glslTypeToEnum(11)},
        {0, 4, "pos", 3, 1, glslTypeToEnum(11)},
        {1, 32, "gl_NextBuffer", 13, 0, 0},
        {2, 32, "weights[1]", 10, 1, glslTypeToEnum(0)},
        {3, 32, "gl_SkipComponents3", 18, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = query(name, c.index, c.bufSize);
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
        EXPECT_STREQ(a.name, c.name);
        EXPECT_EQ(a.length, c.length);
        EXPECT_EQ(a.size, c.size);
        EXPECT_EQ(a.type, c.type);
    }
    // Past the list: GL_INVALID_VALUE and nothing written.
    Answer past = query(name, 4, 32);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));
    EXPECT_STREQ(past.name, "untouched");
    EXPECT_EQ(past.size, -1);
    // Unchecked, a size of 0 or below has room for no character.
    gl->validateArguments = 0;
    for (GLsizei bufSize : {0, -1, -100}) {
        const Answer none = query(name, 0, bufSize);
        EXPECT_STREQ(none.name, "untouched") << bufSize;
        char named[8] = "unset";
        implGetProgramResourceName(gl, name, GL_TRANSFORM_FEEDBACK_VARYING, 0, bufSize, nullptr, named);
        EXPECT_STREQ(named, "unset") << bufSize;
    }
    gl->validateArguments = 1;
    // A name recorded after the link is listed, with no records until the
    // next link (the maps hold the linked four).
    char* later[5] = {names[0], names[1], names[2], names[3], const_cast<char*>("later")};
    info.xfbVaryingNames = later;
    info.xfbVaryingCount = 5;
    const Answer recorded = query(name, 4, 32);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_STREQ(recorded.name, "later");
    EXPECT_EQ(recorded.size, 0);
    EXPECT_EQ(recorded.type, GLenum(0));

    // Declared in the shaders: the entries name the outputs, markers are not
    // looked for, and an output's own array size is answered.
    info = ProgramLinkInfo{};
    info.xfbFromShader = 1;
    info.xfbShaderVaryingCount = 2;
    info.xfbEntries = entries;
    info.xfbOutputs = outputs;
    info.xfbOutputCount = 2;
    const Answer declared = query(name, 1, 32);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_STREQ(declared.name, "weights");
    EXPECT_EQ(declared.size, 3);
    GLint buffer = -1;
    const GLenum prop = GL_TRANSFORM_FEEDBACK_BUFFER_INDEX;
    implGetProgramResourceiv(gl, name, GL_TRANSFORM_FEEDBACK_VARYING, 1, 1, &prop, 1, nullptr, &buffer);
    EXPECT_EQ(buffer, 1);

    // Unlinked with nothing attached: GL_INVALID_VALUE; a name that is no
    // program: GL_INVALID_VALUE; a shader: GL_INVALID_OPERATION.
    program->linkStatus = 0;
    query(name, 0, 32);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));
    query(name + 100, 0, 32);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));
    const GLuint shader = proc<PFNGLCREATESHADERPROC>("glCreateShader")(GL_VERTEX_SHADER);
    query(shader, 0, 32);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));

    program->linkInfo = saved;
    program->linkStatus = savedStatus;
}

// The buffer interface lists the buffers the captured varyings write, in
// binding order, each with its binding, its varyings and its stride; a
// varying's buffer index is the index of its buffer in that list.
TEST_F(TransformFeedbackVarying, BufferInterfaceListsTheBuffersWritten) {
    const GLuint name = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
    ProgramObject* program = programLookup(gl, name);
    ASSERT_NE(program, nullptr);
    ProgramLinkInfo* saved = program->linkInfo;
    const uint8_t savedStatus = program->linkStatus;

    const LinkedXfbOutput outputs[4] = {{"a", nullptr, 11, 1, 4, {}, 0},
                                        {"b", nullptr, 11, 1, 4, {}, 0},
                                        {"c", nullptr, 0, 1, 1, {}, 0},
                                        {"d", nullptr, 0, 1, 1, {}, 0}};
    // Buffer 3 holds b, c and d, buffer 0 holds a; 1 and 2 hold nothing.
    LinkedXfbEntry entries[4] = {{1, 3, 0, -1}, {0, 0, 0, -1}, {2, 3, 16, -1}, {3, 3, 20, -1}};
    int32_t strides[kLinkXfbBufferCount] = {16, 0, 0, 24};
    ProgramLinkInfo info{};
    info.xfbFromShader = 1;
    info.xfbShaderVaryingCount = 4;
    info.xfbEntries = entries;
    info.xfbOutputs = outputs;
    info.xfbOutputCount = 4;
    info.xfbBufferStrides = strides;
    program->linkInfo = &info;
    program->linkStatus = 1;

    const auto interfaceiv = proc<PFNGLGETPROGRAMINTERFACEIVPROC>("glGetProgramInterfaceiv");
    const auto resourceiv = proc<PFNGLGETPROGRAMRESOURCEIVPROC>("glGetProgramResourceiv");
    GLint value = -1;
    interfaceiv(name, GL_TRANSFORM_FEEDBACK_BUFFER, GL_ACTIVE_RESOURCES, &value);
    EXPECT_EQ(value, 2);
    value = -1;
    interfaceiv(name, GL_TRANSFORM_FEEDBACK_BUFFER, GL_MAX_NUM_ACTIVE_VARIABLES, &value);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));

    const GLenum props[4] = {GL_BUFFER_BINDING, GL_NUM_ACTIVE_VARIABLES, GL_TRANSFORM_FEEDBACK_BUFFER_STRIDE,
                             GL_ACTIVE_VARIABLES};
    struct Case {
        GLuint index;
        std::vector<GLint> values;  // binding, count, stride, the varyings
    };
    for (const Case& c : {Case{0, {0, 1, 16, 1}}, Case{1, {3, 3, 24, 0, 2, 3}}}) {
        SCOPED_TRACE(c.index);
        GLint out[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        GLsizei length = -1;
        resourceiv(name, GL_TRANSFORM_FEEDBACK_BUFFER, c.index, 4, props, 8, &length, out);
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
        // No assertion may leave before the program's own record is back.
        EXPECT_EQ(std::vector<GLint>(out, out + std::clamp<GLsizei>(length, 0, 8)), c.values);
    }
    // Past the buffers written nothing is answered.
    GLint past = -1;
    resourceiv(name, GL_TRANSFORM_FEEDBACK_BUFFER, 2, 1, props, 1, nullptr, &past);
    EXPECT_EQ(past, -1);
    // Each varying names its buffer's place in the list.
    const GLenum bufferIndex = GL_TRANSFORM_FEEDBACK_BUFFER_INDEX;
    for (const auto& [varying, expected] : {std::pair<GLuint, GLint>{0, 1}, {1, 0}, {3, 1}}) {
        GLint got = -1;
        resourceiv(name, GL_TRANSFORM_FEEDBACK_VARYING, varying, 1, &bufferIndex, 1, nullptr, &got);
        EXPECT_EQ(got, expected) << varying;
    }
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));

    program->linkInfo = saved;
    program->linkStatus = savedStatus;
}

TEST(ResourceArrayNames, SplitsOnlyWellFormedIndices) {
    struct Case {
        const char* name;
        bool ok, indexed;
        uint32_t base, index;
    };
    const Case cases[] = {
        {"a[1]", true, true, 1, 1},        {"abc", true, false, 3, 0},   {"x[]", true, false, 3, 0},
        {"colour[12]", true, true, 6, 12}, {"v[01]", false, true, 0, 0}, {"v[1x]", false, true, 0, 0},
        {"v[]]", false, true, 0, 0},       {"vec[]", true, true, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t base = 99, index = 99;
        bool indexed = false;
        EXPECT_EQ(parseResourceArrayName(c.name, &base, &index, &indexed), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(indexed, c.indexed);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(index, c.index);
    }
}

}  // namespace
