// A GLSL program linked through libgbm and EGL on the simulated machine,
// queried as an application queries it: its inputs, outputs and uniforms
// through the program-interface and the older per-kind queries, values
// read back as written; then saved as a binary, loaded into a new program
// of a second context and drawn with (both stages' code reaching the GPU),
// and damaged binaries refused as a failed link.
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/hw/hw_program.h"
#include "gl/shader/shader_object.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"
#include "tests/gl/dri/vertex_array_procs.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

constexpr uint32_t kVertexCodeCommand = 0x91800000;
constexpr uint32_t kFragmentCodeCommand = 0x94804000;

const char* const kVertex =
    "#version 450 core\n"
    "layout(location = 0) in vec4 position;\n"
    "layout(location = 3) in vec2 offset;\n"
    "uniform mat4 transform;\n"
    "uniform float weights[3];\n"
    "void main() { gl_Position = transform * position + vec4(offset * weights[2], 0.0, 0.0); }\n";
const char* const kFragment =
    "#version 450 core\n"
    "uniform vec4 colour;\n"
    "uniform mat2x3 tint;\n"
    "uniform bool bright;\n"
    "uniform sampler2D tex;\n"
    "layout(location = 0) out vec4 fragColour;\n"
    "void main() {\n"
    "    vec4 c = colour * texture(tex, vec2(0.5));\n"
    "    fragColour = bright ? c + vec4(tint[1], 0.0) : c;\n"
    "}\n";

// The pair the binary tests draw with.
const char* const kDrawnVertex =
    "#version 450 core\n"
    "layout(location = 0) in vec4 position;\n"
    "uniform mat4 transform;\n"
    "void main() { gl_Position = transform * position; }\n";
const char* const kDrawnFragment =
    "#version 450 core\n"
    "uniform vec4 colour;\n"
    "layout(location = 0) out vec4 fragColour;\n"
    "void main() { fragColour = colour; }\n";

struct Gl : dritest::VertexArrayProcs {
    template <typename Fn>
    static Fn get(const char* name) {
        return glProcOf<Fn>(name);
    }
    PFNGLCREATESHADERPROC createShader = get<PFNGLCREATESHADERPROC>("glCreateShader");
    PFNGLSHADERSOURCEPROC shaderSource = get<PFNGLSHADERSOURCEPROC>("glShaderSource");
    PFNGLCOMPILESHADERPROC compileShader = get<PFNGLCOMPILESHADERPROC>("glCompileShader");
    PFNGLCREATEPROGRAMPROC createProgram = get<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    PFNGLATTACHSHADERPROC attachShader = get<PFNGLATTACHSHADERPROC>("glAttachShader");
    PFNGLLINKPROGRAMPROC linkProgram = get<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    PFNGLGETPROGRAMIVPROC getProgramiv = get<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    PFNGLUSEPROGRAMPROC useProgram = get<PFNGLUSEPROGRAMPROC>("glUseProgram");
    PFNGLGETUNIFORMLOCATIONPROC uniformLocation = get<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    PFNGLUNIFORMMATRIX4FVPROC uniformMatrix4fv = get<PFNGLUNIFORMMATRIX4FVPROC>("glUniformMatrix4fv");
    PFNGLUNIFORMMATRIX2X3FVPROC uniformMatrix2x3fv = get<PFNGLUNIFORMMATRIX2X3FVPROC>("glUniformMatrix2x3fv");
    PFNGLUNIFORM4FPROC uniform4f = get<PFNGLUNIFORM4FPROC>("glUniform4f");
    PFNGLUNIFORM1FVPROC uniform1fv = get<PFNGLUNIFORM1FVPROC>("glUniform1fv");
    PFNGLUNIFORM1IPROC uniform1i = get<PFNGLUNIFORM1IPROC>("glUniform1i");
    PFNGLGETUNIFORMFVPROC getUniformfv = get<PFNGLGETUNIFORMFVPROC>("glGetUniformfv");
    PFNGLGETUNIFORMIVPROC getUniformiv = get<PFNGLGETUNIFORMIVPROC>("glGetUniformiv");
    PFNGLGETUNIFORMDVPROC getUniformdv = get<PFNGLGETUNIFORMDVPROC>("glGetUniformdv");
    PFNGLGETACTIVEUNIFORMPROC activeUniform = get<PFNGLGETACTIVEUNIFORMPROC>("glGetActiveUniform");
    PFNGLGETACTIVEATTRIBPROC activeAttrib = get<PFNGLGETACTIVEATTRIBPROC>("glGetActiveAttrib");
    PFNGLGETATTRIBLOCATIONPROC attribLocation = get<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation");
    PFNGLGETPROGRAMINTERFACEIVPROC interfaceiv = get<PFNGLGETPROGRAMINTERFACEIVPROC>("glGetProgramInterfaceiv");
    PFNGLGETPROGRAMRESOURCEINDEXPROC resourceIndex = get<PFNGLGETPROGRAMRESOURCEINDEXPROC>("glGetProgramResourceIndex");
    PFNGLGETPROGRAMRESOURCENAMEPROC resourceName = get<PFNGLGETPROGRAMRESOURCENAMEPROC>("glGetProgramResourceName");
    PFNGLGETPROGRAMRESOURCEIVPROC resourceiv = get<PFNGLGETPROGRAMRESOURCEIVPROC>("glGetProgramResourceiv");
    PFNGLGETPROGRAMRESOURCELOCATIONPROC resourceLocation =
        get<PFNGLGETPROGRAMRESOURCELOCATIONPROC>("glGetProgramResourceLocation");
    PFNGLGETFRAGDATALOCATIONPROC fragDataLocation = get<PFNGLGETFRAGDATALOCATIONPROC>("glGetFragDataLocation");
    PFNGLGETPROGRAMBINARYPROC getProgramBinary = get<PFNGLGETPROGRAMBINARYPROC>("glGetProgramBinary");
    PFNGLPROGRAMBINARYPROC programBinary = get<PFNGLPROGRAMBINARYPROC>("glProgramBinary");
    PFNGLCREATESHADERPROGRAMVPROC createShaderProgram = get<PFNGLCREATESHADERPROGRAMVPROC>("glCreateShaderProgramv");

    GLuint shader(GLenum type, const char* text) const {
        const GLuint s = createShader(type);
        shaderSource(s, 1, &text, nullptr);
        compileShader(s);
        return s;
    }
    GLuint program(const char* vertex = kVertex, const char* fragment = kFragment) const {
        const GLuint p = createProgram();
        attachShader(p, shader(GL_VERTEX_SHADER, vertex));
        attachShader(p, shader(GL_FRAGMENT_SHADER, fragment));
        linkProgram(p);
        return p;
    }
    GLint linked(GLuint p) const {
        GLint ok = -1;
        getProgramiv(p, GL_LINK_STATUS, &ok);
        return ok;
    }
    std::string name(GLuint p, GLenum interface, GLuint index) const {
        GLchar text[64] = {};
        GLsizei length = 0;
        resourceName(p, interface, index, 64, &length, text);
        return std::string(text, size_t(length));
    }
};

using ProgramQueriesEgl = dritest::EglSessionTest;

// Every active resource of the program, found by name, named back, and its
// type, size and location as the shaders declare them.
TEST_F(ProgramQueriesEgl, ResourcesOfALinkedProgramInATable) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    const GLuint p = g.program();
    ASSERT_EQ(g.linked(p), 1);
    const struct {
        GLenum interface;
        const char* name;  // as the program names it back
        GLenum type;
        GLint arraySize;
        GLint location;  // -2: not asked
    } resources[] = {
        {GL_PROGRAM_INPUT, "position", GL_FLOAT_VEC4, 1, 0},
        {GL_PROGRAM_INPUT, "offset", GL_FLOAT_VEC2, 1, 3},
        {GL_PROGRAM_OUTPUT, "fragColour", GL_FLOAT_VEC4, 1, 0},
        {GL_UNIFORM, "transform", GL_FLOAT_MAT4, 1, -2},
        {GL_UNIFORM, "weights[0]", GL_FLOAT, 3, -2},
        {GL_UNIFORM, "colour", GL_FLOAT_VEC4, 1, -2},
        {GL_UNIFORM, "tint", GL_FLOAT_MAT2x3, 1, -2},
        {GL_UNIFORM, "bright", GL_BOOL, 1, -2},
        {GL_UNIFORM, "tex", GL_SAMPLER_2D, 1, -2},
    };
    for (GLenum interface : {GL_PROGRAM_INPUT, GL_PROGRAM_OUTPUT, GL_UNIFORM}) {
        GLint count = -1;
        g.interfaceiv(p, interface, GL_ACTIVE_RESOURCES, &count);
        GLint expected = 0;
        for (const auto& r : resources) expected += r.interface == interface ? 1 : 0;
        EXPECT_EQ(count, expected) << interface;
    }
    for (const auto& r : resources) {
        SCOPED_TRACE(r.name);
        const GLuint index = g.resourceIndex(p, r.interface, r.name);
        ASSERT_NE(index, GL_INVALID_INDEX);
        EXPECT_EQ(g.name(p, r.interface, index), r.name);
        const GLenum props[] = {GL_TYPE, GL_ARRAY_SIZE, GL_NAME_LENGTH};
        GLint values[3] = {};
        GLsizei length = 0;
        g.resourceiv(p, r.interface, index, 3, props, 3, &length, values);
        EXPECT_EQ(length, 3);
        EXPECT_EQ(GLenum(values[0]), r.type);
        EXPECT_EQ(values[1], r.arraySize);
        EXPECT_EQ(values[2], GLint(strlen(r.name)) + 1);
        const GLint location = g.resourceLocation(p, r.interface, r.name);
        if (r.location != -2) {
            EXPECT_EQ(location, r.location);
        }
        if (r.interface == GL_UNIFORM) {
            EXPECT_EQ(location, g.uniformLocation(p, r.name));
        }
    }
    EXPECT_EQ(g.resourceLocation(p, GL_UNIFORM, "weights[2]"), g.uniformLocation(p, "weights") + 2);
    EXPECT_EQ(g.fragDataLocation(p, "fragColour"), 0);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));

    // glGetActiveAttrib names the inputs the interface lists.
    GLchar text[32];
    GLint size = 0;
    GLenum type = 0;
    GLsizei length = 0;
    std::vector<std::string> attributes;
    GLint attributeCount = 0;
    g.getProgramiv(p, GL_ACTIVE_ATTRIBUTES, &attributeCount);
    for (GLint i = 0; i < attributeCount; ++i) {
        g.activeAttrib(p, GLuint(i), 32, &length, &size, &type, text);
        attributes.push_back(text);
    }
    EXPECT_EQ(attributes.size(), 2u);
    g.activeAttrib(p, GLuint(attributeCount), 32, &length, &size, &type, text);
    EXPECT_EQ(g.getError(), GLenum(GL_INVALID_VALUE));

    // The errors of bad interfaces, indices, properties and sizes.
    const GLenum locationIndex = GL_LOCATION_INDEX;
    GLint value = -5;
    g.resourceiv(p, GL_PROGRAM_INPUT, 0, 1, &locationIndex, 1, &length, &value);
    EXPECT_EQ(g.getError(), GLenum(GL_INVALID_ENUM));
    g.resourceiv(p, GL_PROGRAM_OUTPUT, 0, 1, &locationIndex, 1, &length, &value);
    EXPECT_EQ(value, 0);
    g.resourceiv(p, GL_UNIFORM, 0, 1, &locationIndex, -1, &length, &value);
    EXPECT_EQ(g.getError(), GLenum(GL_INVALID_VALUE));
    g.resourceName(p, GL_PROGRAM_INPUT, 2, 32, &length, text);
    EXPECT_EQ(g.getError(), GLenum(GL_INVALID_VALUE));
    g.resourceName(p, GL_ATOMIC_COUNTER_BUFFER, 0, 32, &length, text);
    EXPECT_EQ(g.getError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(g.resourceIndex(p, GL_PROGRAM_INPUT, "position[1]"), GL_INVALID_INDEX);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    const GLuint unlinked = g.createProgram();
    EXPECT_EQ(g.resourceIndex(unlinked, GL_UNIFORM, "colour"), GL_INVALID_INDEX);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(g.resourceLocation(unlinked, GL_UNIFORM, "colour"), -1);
    EXPECT_EQ(g.getError(), GLenum(GL_INVALID_OPERATION));
}

// An array input is found by its name and by its first element's (its
// location by any element's), and named by its first element's ("a[0]"; glGetActiveAttrib names the array);
// inputs sharing a location and fragment outputs sharing one report the
// component each starts at.
TEST_F(ProgramQueriesEgl, ArrayInputsAndComponentsAnswerAsGlNamesThem) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    const GLuint p = g.program(
        "#version 450 core\n"
        "layout(location = 1) in vec3 a[2];\nlayout(location = 1, component = 3) in float b[2];\n"
        "layout(location = 0) in vec4 position;\nlayout(location = 4) in mat2 m[2];\n"
        "out vec4 c;\n"
        "void main() { c = vec4(a[1], b[0]) + vec4(m[1][1], m[0][0]); gl_Position = position; }\n",
        "#version 450 core\nin vec4 c;\n"
        "layout(location = 0) out vec2 d;\nlayout(location = 0, component = 2) out vec2 e;\n"
        "void main() { d = c.xy; e = c.zw; }\n");
    ASSERT_EQ(g.linked(p), 1);
    const struct {
        GLenum interface;
        const char* name;
        const char* named;  // as the program names it back
        GLint location, component, arraySize;
    } resources[] = {
        {GL_PROGRAM_INPUT, "a", "a[0]", 1, 0, 2},    {GL_PROGRAM_INPUT, "a[0]", "a[0]", 1, 0, 2},
        {GL_PROGRAM_INPUT, "b[0]", "b[0]", 1, 3, 2}, {GL_PROGRAM_INPUT, "position", "position", 0, 0, 1},
        {GL_PROGRAM_OUTPUT, "d", "d", 0, 0, 1},      {GL_PROGRAM_OUTPUT, "e", "e", 0, 2, 1},
    };
    for (const auto& r : resources) {
        SCOPED_TRACE(r.name);
        const GLuint index = g.resourceIndex(p, r.interface, r.name);
        ASSERT_NE(index, GL_INVALID_INDEX);
        EXPECT_EQ(g.name(p, r.interface, index), r.named);
        const GLenum props[] = {GL_LOCATION, GL_LOCATION_COMPONENT, GL_ARRAY_SIZE};
        GLint values[3] = {};
        GLsizei length = 0;
        g.resourceiv(p, r.interface, index, 3, props, 3, &length, values);
        EXPECT_EQ(values[0], r.location);
        EXPECT_EQ(values[1], r.component);
        EXPECT_EQ(values[2], r.arraySize);
    }
    EXPECT_EQ(g.resourceIndex(p, GL_PROGRAM_INPUT, "a[1]"), GL_INVALID_INDEX);
    EXPECT_EQ(g.resourceLocation(p, GL_PROGRAM_INPUT, "b[0]"), 1);
    EXPECT_EQ(g.attribLocation(p, "a"), 1);
    EXPECT_EQ(g.attribLocation(p, "b"), 1);
    // An element's location: past the locations of the elements before it
    // (a matrix's columns each).
    EXPECT_EQ(g.attribLocation(p, "a[1]"), 2);
    EXPECT_EQ(g.attribLocation(p, "m[0]"), 4);
    EXPECT_EQ(g.attribLocation(p, "m[1]"), 6);
    for (const char* none : {"a[2]", "a[01]", "a[]", "position[0]", "m[1]x"})
        EXPECT_EQ(g.attribLocation(p, none), -1) << none;
    GLint count = 0;
    g.getProgramiv(p, GL_ACTIVE_ATTRIBUTES, &count);
    std::vector<std::string> named;
    for (GLint k = 0; k < count; ++k) {
        GLchar text[32] = {};
        GLint size = 0;
        GLenum type = 0;
        g.activeAttrib(p, GLuint(k), sizeof text, nullptr, &size, &type, text);
        named.push_back(std::string(text) + " " + std::to_string(size));
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::string>{"a 2", "b 2", "m 2", "position 1"}));
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
}

// The inputs and outputs of a separable program of one stage after the
// vertex stage list the members of the per-vertex blocks it reads and
// writes ("gl_PerVertex.gl_Position" of gl_in and gl_out), the built-in
// values it uses, its patch varyings, and each per-vertex input (and the
// control shader's per-vertex outputs) as an array of the stage's vertices;
// an input of the stage is none of its outputs. Each is found by its name,
// named back, and its array size and patch flag are GL's; the longest name
// is that of the interface's own resources.
TEST_F(ProgramQueriesEgl, EachStagesBuiltInsAndVertexArraysAreResources) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    const struct {
        const char* name;
        GLenum stage;
        const char* text;
        std::vector<std::string> inputs, outputs;  // "name array-size per-patch"
        GLint longestInput, longestOutput;
    } cases[] = {
        {"geometry",
         GL_GEOMETRY_SHADER,
         "#version 150\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n"
         "in gl_PerVertex { vec4 gl_Position; } gl_in[];\nout gl_PerVertex { vec4 gl_Position; };\n"
         "in vec4 vs_output1[3];\nout vec4 fs_input1;\n"
         "void main() {\n"
         "    for (int i = 0; i < 3; i++) {\n"
         "        gl_Position = vs_output1[i] * gl_in[i].gl_Position;\n"
         "        fs_input1 = vs_output1[0];\n"
         "        EmitVertex();\n"
         "    }\n"
         "}\n",
         {"gl_PerVertex.gl_Position 1 0", "vs_output1[0] 3 0"},
         {"fs_input1 1 0", "gl_Position 1 0"},
         25,
         12},
        {"tessellation control",
         GL_TESS_CONTROL_SHADER,
         "#version 400\nlayout(vertices = 3) out;\n"
         "out gl_PerVertex { vec4 gl_Position; } gl_out[];\nout vec4 tes_input1[3];\n"
         "in gl_PerVertex { vec4 gl_Position; } gl_in[gl_MaxPatchVertices];\n"
         "in vec4 vs_output1[gl_MaxPatchVertices];\npatch out vec4 tcs_patch;\n"
         "void main() {\n"
         "    gl_out[gl_InvocationID].gl_Position = gl_in[0].gl_Position;\n"
         "    tes_input1[gl_InvocationID] = vs_output1[0];\n"
         "    tcs_patch = vec4(1.0);\n"
         "    gl_TessLevelOuter[0] = 1.0;\n"
         "}\n",
         {"gl_InvocationID 1 0", "gl_PerVertex.gl_Position 1 0", "vs_output1[0] 32 0"},
         {"gl_PerVertex.gl_Position 1 0", "gl_TessLevelOuter[0] 4 1", "tcs_patch 1 1", "tes_input1[0] 3 0"},
         25,
         25},
        {"tessellation evaluation",
         GL_TESS_EVALUATION_SHADER,
         "#version 400\nlayout(triangles) in;\nout vec4 tes_output1;\n"
         "in gl_PerVertex { vec4 gl_Position; } gl_in[gl_MaxPatchVertices];\n"
         "in vec4 tes_input1[gl_MaxPatchVertices];\npatch in vec4 tcs_patch;\n"
         "void main() {\n"
         "    gl_Position = gl_in[0].gl_Position + tes_input1[0] + tcs_patch + gl_TessLevelOuter[1];\n"
         "    tes_output1 = vec4(gl_TessCoord, 1.0);\n"
         "}\n",
         {"gl_PerVertex.gl_Position 1 0", "gl_TessCoord 1 0", "gl_TessLevelOuter[0] 4 1", "tcs_patch 1 1",
          "tes_input1[0] 32 0"},
         {"gl_Position 1 0", "tes_output1 1 0"},
         25,
         12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GLuint p = g.createShaderProgram(c.stage, 1, &c.text);
        ASSERT_EQ(g.linked(p), 1);
        const struct {
            GLenum interface;
            const std::vector<std::string>& want;
            GLint longest;
        } interfaces[] = {{GL_PROGRAM_INPUT, c.inputs, c.longestInput},
                          {GL_PROGRAM_OUTPUT, c.outputs, c.longestOutput}};
        for (const auto& i : interfaces) {
            GLint count = 0, longest = 0;
            g.interfaceiv(p, i.interface, GL_ACTIVE_RESOURCES, &count);
            g.interfaceiv(p, i.interface, GL_MAX_NAME_LENGTH, &longest);
            EXPECT_EQ(longest, i.longest);
            std::vector<std::string> got;
            for (GLint k = 0; k < count; ++k) {
                const std::string name = g.name(p, i.interface, GLuint(k));
                EXPECT_EQ(g.resourceIndex(p, i.interface, name.c_str()), GLuint(k)) << name;
                const GLenum props[] = {GL_ARRAY_SIZE, GL_IS_PER_PATCH};
                GLint values[2] = {};
                g.resourceiv(p, i.interface, GLuint(k), 2, props, 2, nullptr, values);
                got.push_back(name + " " + std::to_string(values[0]) + " " + std::to_string(values[1]));
            }
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, i.want);
        }
    }
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
}

// Values written through glUniform* read back through glGetUniform*, and
// the names, types and sizes of glGetActiveUniform.
TEST_F(ProgramQueriesEgl, UniformsReadBackAsWritten) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    const GLuint p = g.program();
    ASSERT_EQ(g.linked(p), 1);
    g.useProgram(p);
    const GLfloat matrix[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0.25f, 0.5f, 0, 1};
    g.uniformMatrix4fv(g.uniformLocation(p, "transform"), 1, GL_FALSE, matrix);
    const GLfloat weights[3] = {0.5f, 1.5f, -2.5f};
    g.uniform1fv(g.uniformLocation(p, "weights"), 3, weights);
    g.uniform4f(g.uniformLocation(p, "colour"), 0.25f, 0.5f, 0.75f, 1);
    const GLfloat tint[6] = {1, 2, 3, 4, 5, 6};
    g.uniformMatrix2x3fv(g.uniformLocation(p, "tint"), 1, GL_FALSE, tint);
    g.uniform1i(g.uniformLocation(p, "bright"), 1);
    g.uniform1i(g.uniformLocation(p, "tex"), 3);
    ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));

    GLfloat f[16] = {};
    g.getUniformfv(p, g.uniformLocation(p, "transform"), f);
    EXPECT_EQ(std::vector<GLfloat>(f, f + 16), std::vector<GLfloat>(matrix, matrix + 16));
    g.getUniformfv(p, g.uniformLocation(p, "weights[2]"), f);
    EXPECT_EQ(f[0], -2.5f);
    g.getUniformfv(p, g.uniformLocation(p, "tint"), f);
    EXPECT_EQ(std::vector<GLfloat>(f, f + 6), std::vector<GLfloat>(tint, tint + 6));
    GLdouble d[4] = {};
    g.getUniformdv(p, g.uniformLocation(p, "colour"), d);
    EXPECT_EQ(std::vector<GLdouble>(d, d + 4), (std::vector<GLdouble>{0.25, 0.5, 0.75, 1}));
    GLint i[4] = {};
    g.getUniformiv(p, g.uniformLocation(p, "bright"), i);
    EXPECT_EQ(i[0], 1);
    g.getUniformiv(p, g.uniformLocation(p, "tex"), i);
    EXPECT_EQ(i[0], 3);
    g.getUniformfv(p, g.uniformLocation(p, "tex"), f);
    EXPECT_EQ(g.getError(), GLenum(GL_INVALID_OPERATION));

    GLint count = 0;
    g.getProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
    std::vector<std::string> names;
    for (GLint k = 0; k < count; ++k) {
        GLchar text[32];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        g.activeUniform(p, GLuint(k), 32, &length, &size, &type, text);
        names.push_back(std::string(text) + ":" + std::to_string(size));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"bright:1", "colour:1", "tex:1", "tint:1", "transform:1", "weights[0]:3"}));
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
}

class ProgramBinaryEgl : public dritest::EglSessionTest {
protected:
    // The binary of a linked program of a first context.
    std::vector<uint8_t> save(GLenum* format) {
        if (!session->makeCurrent(dritest::kEglCore45)) return {};
        const Gl g;
        const GLuint p = g.program(kDrawnVertex, kDrawnFragment);
        if (g.linked(p) != 1) return {};
        GLint size = 0;
        g.getProgramiv(p, GL_PROGRAM_BINARY_LENGTH, &size);
        std::vector<uint8_t> blob(size_t(size > 0 ? size : 0));
        GLsizei length = 0;
        g.getProgramBinary(p, GLsizei(blob.size()), &length, format, blob.data());
        EXPECT_EQ(size_t(length), blob.size());
        EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
        return blob;
    }
};

// Saved in one context, loaded in another without any source, and drawn
// with: both stages' code reaches the GPU.
TEST_F(ProgramBinaryEgl, ABinaryLoadsInASecondContextAndDraws) {
    GLenum format = 0;
    const std::vector<uint8_t> blob = save(&format);
    ASSERT_GT(blob.size(), 64u);
    EXPECT_EQ(format, GLenum(0x13FF));
    uint32_t words[6];
    memcpy(words, blob.data(), sizeof words);
    EXPECT_EQ(words[0], 0x13FFu);      // the format
    EXPECT_EQ(words[5], blob.size());  // the whole length
    EXPECT_EQ(words[1], 1u);           // version

    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    const GLuint p = g.createProgram();
    g.programBinary(p, format, blob.data(), GLsizei(blob.size()));
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    ASSERT_EQ(g.linked(p), 1);
    GLint attached = -1;
    g.getProgramiv(p, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 0);  // the shaders of the load went again
    EXPECT_GE(g.uniformLocation(p, "colour"), 0);
    // Saved again before a link: the same bytes.
    GLint size = 0;
    g.getProgramiv(p, GL_PROGRAM_BINARY_LENGTH, &size);
    std::vector<uint8_t> again(size_t(size > 0 ? size : 0));
    g.getProgramBinary(p, GLsizei(again.size()), nullptr, nullptr, again.data());
    EXPECT_EQ(again, blob);

    const uint32_t start = simGpuSubmissionCount();
    g.triangle();
    g.useProgram(p);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    g.uniform4f(g.uniformLocation(p, "colour"), 1, 0, 0, 1);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    g.viewport(0, 0, 64, 32);
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(window.swap());
    const ProgramObject* program = programLookup(gl, p);
    HwProgram* record = program ? hwProgramOf(program) : nullptr;
    ASSERT_NE(record, nullptr);
    const HwShader* vs = hwProgramShader(record, kHwStageVertex);
    const HwShader* fs = hwProgramShader(record, kHwStageFragment);
    ASSERT_TRUE(vs && vs->instance && fs && fs->instance);
    const dritest::Words all = dritest::sentSince(start).words();
    EXPECT_GE(std::count(all.begin(), all.end(), kVertexCodeCommand), 1);
    EXPECT_GE(std::count(all.begin(), all.end(), kFragmentCodeCommand), 1);
}

// A separable program's binary restores a separable program, which a
// pipeline stage takes and merges with another program's; a plain
// program's binary restores a plain one, which it refuses.
TEST_F(ProgramBinaryEgl, ABinaryKeepsWhetherTheProgramWasSeparable) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    auto parameteri = Gl::get<PFNGLPROGRAMPARAMETERIPROC>("glProgramParameteri");
    auto genPipelines = Gl::get<PFNGLGENPROGRAMPIPELINESPROC>("glGenProgramPipelines");
    auto useStages = Gl::get<PFNGLUSEPROGRAMSTAGESPROC>("glUseProgramStages");
    auto shaderProgram = Gl::get<PFNGLCREATESHADERPROGRAMVPROC>("glCreateShaderProgramv");
    auto validate = Gl::get<PFNGLVALIDATEPROGRAMPIPELINEPROC>("glValidateProgramPipeline");
    auto pipelineiv = Gl::get<PFNGLGETPROGRAMPIPELINEIVPROC>("glGetProgramPipelineiv");
    ASSERT_TRUE(parameteri && genPipelines && useStages && shaderProgram && validate && pipelineiv);
    GLuint pipeline = 0;
    genPipelines(1, &pipeline);
    for (const bool separable : {true, false}) {
        SCOPED_TRACE(separable ? "separable" : "plain");
        const GLuint saved = g.createProgram();
        parameteri(saved, GL_PROGRAM_SEPARABLE, separable ? GL_TRUE : GL_FALSE);
        // The separable one holds the vertex stage alone.
        g.attachShader(saved, g.shader(GL_VERTEX_SHADER, kDrawnVertex));
        if (!separable) g.attachShader(saved, g.shader(GL_FRAGMENT_SHADER, kDrawnFragment));
        g.linkProgram(saved);
        ASSERT_EQ(g.linked(saved), 1);
        GLint size = 0;
        g.getProgramiv(saved, GL_PROGRAM_BINARY_LENGTH, &size);
        std::vector<uint8_t> blob(size_t(size > 0 ? size : 0));
        GLenum format = 0;
        g.getProgramBinary(saved, GLsizei(blob.size()), nullptr, &format, blob.data());
        const GLuint restored = g.createProgram();
        g.programBinary(restored, format, blob.data(), GLsizei(blob.size()));
        ASSERT_EQ(g.linked(restored), 1);
        GLint flag = -1;
        g.getProgramiv(restored, GL_PROGRAM_SEPARABLE, &flag);
        EXPECT_EQ(flag, separable ? 1 : 0);
        EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
        useStages(pipeline, GL_VERTEX_SHADER_BIT, restored);
        EXPECT_EQ(g.getError(), separable ? GLenum(GL_NO_ERROR) : GLenum(GL_INVALID_OPERATION));
        if (!separable) continue;
        // The pipeline merges the restored vertex stage with a fragment
        // program of its own: it validates.
        const char* fragmentText = kDrawnFragment;
        useStages(pipeline, GL_FRAGMENT_SHADER_BIT, shaderProgram(GL_FRAGMENT_SHADER, 1, &fragmentText));
        EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
        validate(pipeline);
        GLint valid = 0;
        pipelineiv(pipeline, GL_VALIDATE_STATUS, &valid);
        EXPECT_EQ(valid, 1);
    }
}

// The capture mode a program reports is the one its last link laid the
// outputs out in, not one recorded since; its binary restores that mode,
// whatever the program it is loaded into had recorded.
TEST_F(ProgramBinaryEgl, ABinaryKeepsTheCaptureModeOfItsLink) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    auto varyings = Gl::get<PFNGLTRANSFORMFEEDBACKVARYINGSPROC>("glTransformFeedbackVaryings");
    ASSERT_NE(varyings, nullptr);
    const char* names[] = {"gl_Position"};
    auto mode = [&](GLuint p) {
        GLint value = 0;
        g.getProgramiv(p, GL_TRANSFORM_FEEDBACK_BUFFER_MODE, &value);
        return GLenum(value);
    };
    for (const GLenum linkedMode : {GLenum(GL_SEPARATE_ATTRIBS), GLenum(GL_INTERLEAVED_ATTRIBS)}) {
        SCOPED_TRACE(linkedMode == GL_SEPARATE_ATTRIBS ? "separate" : "interleaved");
        const GLenum other = linkedMode == GL_SEPARATE_ATTRIBS ? GL_INTERLEAVED_ATTRIBS : GL_SEPARATE_ATTRIBS;
        const GLuint saved = g.createProgram();
        g.attachShader(saved, g.shader(GL_VERTEX_SHADER, kDrawnVertex));
        g.attachShader(saved, g.shader(GL_FRAGMENT_SHADER, kDrawnFragment));
        varyings(saved, 1, names, linkedMode);
        g.linkProgram(saved);
        ASSERT_EQ(g.linked(saved), 1);
        varyings(saved, 1, names, other);
        EXPECT_EQ(mode(saved), linkedMode) << "names recorded after the link wait for the next one";
        GLint size = 0;
        g.getProgramiv(saved, GL_PROGRAM_BINARY_LENGTH, &size);
        std::vector<uint8_t> blob(size_t(size > 0 ? size : 0));
        GLenum format = 0;
        g.getProgramBinary(saved, GLsizei(blob.size()), nullptr, &format, blob.data());
        for (const bool recorded : {false, true}) {
            const GLuint restored = g.createProgram();
            if (recorded) varyings(restored, 1, names, other);
            g.programBinary(restored, format, blob.data(), GLsizei(blob.size()));
            ASSERT_EQ(g.linked(restored), 1);
            EXPECT_EQ(mode(restored), linkedMode) << (recorded ? "over recorded names" : "into a new program");
        }
        EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    }
}

// Damaged blobs: each is refused as a failed link, never read past its end.
TEST_F(ProgramBinaryEgl, DamagedBinariesFailTheLink) {
    GLenum format = 0;
    const std::vector<uint8_t> blob = save(&format);
    ASSERT_GT(blob.size(), 64u);
    const auto word = [](std::vector<uint8_t> b, size_t offset, uint32_t value) {
        memcpy(b.data() + offset, &value, 4);
        return b;
    };
    std::vector<uint8_t> garbled = blob;
    for (size_t k = 64; k < garbled.size(); ++k) garbled[k] ^= 0x5A;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } damaged[] = {
        {"cut inside the header", std::vector<uint8_t>(blob.begin(), blob.begin() + 40)},
        {"cut inside the library part", std::vector<uint8_t>(blob.begin(), blob.end() - 8)},
        {"another device", word(blob, 60, 0xDEADBEEF)},
        {"the library part garbled", garbled},
        {"a stage part of another length", word(blob, 24, 16)},
        {"a library part past the end", word(blob, 44, 0xFFFFFF00u)},
        {"a hardware part past the end", word(blob, 36, uint32_t(blob.size()) - 2)},
    };
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        const GLuint p = g.program(kDrawnVertex, kDrawnFragment);
        ASSERT_EQ(g.linked(p), 1);
        g.programBinary(p, format, d.bytes.data(), GLsizei(d.bytes.size()));
        EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(g.linked(p), 0);
    }
    const GLuint p = g.program();
    g.programBinary(p, 0x1234, blob.data(), GLsizei(blob.size()));
    EXPECT_EQ(g.getError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(g.linked(p), 1);
    g.programBinary(p, format, blob.data(), -1);
    EXPECT_EQ(g.getError(), GLenum(GL_INVALID_VALUE));
}

}  // namespace
