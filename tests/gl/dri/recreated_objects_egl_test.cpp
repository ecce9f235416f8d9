// Draws after the objects of an earlier draw were deleted and others made in
// their place, through libgbm and EGL with the GLSL front end, the shader
// back end and the simulated GPU running both draws: each draw reads only
// what its own program and vertex layout give it, whatever the one before
// left in the driver's state or caches. Each case draws the window with a
// first program and layout, deletes every object, makes the second ones and
// draws again; a shader that finds what it reads as given colours green,
// else red.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

constexpr int kWidth = 64, kHeight = 32;
constexpr int kVertices = 3;

// One vertex input: its location, components and type, and the values every
// vertex holds. GL_DOUBLE goes through glVertexAttribLPointer, the integer
// types through glVertexAttribIPointer, GL_FLOAT through glVertexAttribPointer.
struct Input {
    GLuint location;
    GLint size;
    GLenum type;
    std::vector<double> values;
};

// A program and its vertex layout: the vertex shader's "position", a vec2,
// is bound to its own location. The capabilities are enabled for the draw
// alone; green is the number of green pixels it leaves.
struct Drawing {
    std::string vertex, fragment;
    GLuint positionLocation;
    std::vector<Input> inputs;
    std::vector<GLenum> enables = {};
    size_t green = kWidth * kHeight;
};

// The first drawing, its objects deleted, then the second.
struct Case {
    const char* what;
    Drawing first, second;
};

const char* const kGreenIfGood = " ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0)";

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glCreateShader);
    GL_PROC1(glShaderSource);
    GL_PROC1(glCompileShader);
    GL_PROC1(glGetShaderiv);
    GL_PROC1(glGetShaderInfoLog);
    GL_PROC1(glDeleteShader);
    GL_PROC1(glCreateProgram);
    GL_PROC1(glAttachShader);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glLinkProgram);
    GL_PROC1(glGetProgramiv);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glUseProgram);
    GL_PROC1(glDeleteProgram);
    GL_PROC1(glGenBuffers);
    GL_PROC1(glBindBuffer);
    GL_PROC1(glBufferData);
    GL_PROC1(glDeleteBuffers);
    GL_PROC1(glGenVertexArrays);
    GL_PROC1(glBindVertexArray);
    GL_PROC1(glDeleteVertexArrays);
    GL_PROC1(glVertexAttribPointer);
    GL_PROC1(glVertexAttribIPointer);
    GL_PROC1(glVertexAttribLPointer);
    GL_PROC1(glEnableVertexAttribArray);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glClear);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glFinish);
    GL_PROC1(glReadPixels);
};

const char* const kColourFragment =
    "#version 430 core\n"
    "in vec4 colour;\n"
    "out vec4 result;\n"
    "void main() { result = colour; }\n";

// A vertex shader of the inputs declared that passes green on when good
// holds for them, red when not.
std::string checkingVertex(const char* declarations, const char* good, GLuint positionLocation) {
    return std::string("#version 430 core\n") + declarations + "layout(location = " + std::to_string(positionLocation) +
           ") in vec2 position;\n"
           "out vec4 colour;\n"
           "void main() {\n"
           "    gl_Position = vec4(position, 0.0, 1.0);\n"
           "    colour = (" +
           good + ")" + kGreenIfGood + ";\n}\n";
}

template <typename T>
void append(std::vector<uint8_t>& bytes, T value) {
    const size_t at = bytes.size();
    bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The values of every vertex, tightly packed in the input's type.
std::vector<uint8_t> vertexBytes(const Input& in) {
    std::vector<uint8_t> bytes;
    for (int v = 0; v < kVertices; ++v)
        for (double x : in.values) switch (in.type) {
            case GL_DOUBLE: append(bytes, x); break;
            case GL_FLOAT: append(bytes, float(x)); break;
            case GL_UNSIGNED_BYTE: append(bytes, uint8_t(x)); break;
            case GL_SHORT: append(bytes, int16_t(x)); break;
            case GL_INT: append(bytes, int32_t(x)); break;
            default: ADD_FAILURE() << "no packing for type " << in.type; break;
            }
    return bytes;
}

class RecreatedObjectsEgl : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        window = std::make_unique<dritest::EglWindow>(*session);
    }
    // The window with a context of the API current.
    void open(const dritest::EglApi& api) {
        ASSERT_TRUE(window->open(api));
        ASSERT_NE(EglSession::current(), nullptr);
        g = std::make_unique<Gl>();
        g->glViewport(0, 0, kWidth, kHeight);
        g->glClearColor(0, 0, 1, 1);
    }
    void TearDown() override {
        g.reset();
        window.reset();
        dritest::EglSessionTest::TearDown();
    }

    GLuint shader(GLenum type, const std::string& text) const {
        const GLuint s = g->glCreateShader(type);
        const char* source = text.c_str();
        g->glShaderSource(s, 1, &source, nullptr);
        g->glCompileShader(s);
        GLint ok = 0;
        g->glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        char log[1024] = {};
        g->glGetShaderInfoLog(s, sizeof log, nullptr, log);
        EXPECT_EQ(ok, 1) << log << text;
        return s;
    }

    // Draws a triangle over the window with the drawing's program and
    // layout, deletes all it made and gives the green pixels it drew.
    size_t drawAndDelete(const Drawing& d) {
        const GLuint vs = shader(GL_VERTEX_SHADER, d.vertex), fs = shader(GL_FRAGMENT_SHADER, d.fragment);
        const GLuint program = g->glCreateProgram();
        g->glAttachShader(program, vs);
        g->glAttachShader(program, fs);
        g->glBindAttribLocation(program, d.positionLocation, "position");
        g->glLinkProgram(program);
        GLint linked = 0;
        g->glGetProgramiv(program, GL_LINK_STATUS, &linked);
        char log[1024] = {};
        g->glGetProgramInfoLog(program, sizeof log, nullptr, log);
        EXPECT_EQ(linked, 1) << log;
        g->glUseProgram(program);

        GLuint vao = 0;
        g->glGenVertexArrays(1, &vao);
        g->glBindVertexArray(vao);
        std::vector<GLuint> buffers(d.inputs.size() + 1);
        g->glGenBuffers(GLsizei(buffers.size()), buffers.data());
        for (size_t i = 0; i < d.inputs.size(); ++i) {
            const Input& in = d.inputs[i];
            const std::vector<uint8_t> bytes = vertexBytes(in);
            g->glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
            g->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
            if (in.type == GL_DOUBLE)
                g->glVertexAttribLPointer(in.location, in.size, in.type, 0, nullptr);
            else if (in.type == GL_FLOAT)
                g->glVertexAttribPointer(in.location, in.size, in.type, GL_FALSE, 0, nullptr);
            else
                g->glVertexAttribIPointer(in.location, in.size, in.type, 0, nullptr);
            g->glEnableVertexAttribArray(in.location);
        }
        const float xy[kVertices][2] = {{-1.0f, -1.0f}, {3.0f, -1.0f}, {-1.0f, 3.0f}};
        g->glBindBuffer(GL_ARRAY_BUFFER, buffers.back());
        g->glBufferData(GL_ARRAY_BUFFER, sizeof xy, xy, GL_STATIC_DRAW);
        g->glVertexAttribPointer(d.positionLocation, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(d.positionLocation);
        for (GLenum cap : d.enables) g->glEnable(cap);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, kVertices);
        for (GLenum cap : d.enables) g->glDisable(cap);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        size_t green = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) green += rgba[i] == 0 && rgba[i + 1] == 255 && rgba[i + 2] == 0;

        g->glUseProgram(0);
        g->glDeleteProgram(program);
        g->glDeleteShader(vs);
        g->glDeleteShader(fs);
        g->glBindVertexArray(0);
        g->glDeleteVertexArrays(1, &vao);
        g->glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
        return green;
    }

    // Each case's first and second drawing, each leaving its green pixels.
    void drawCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(drawAndDelete(c.first), c.first.green) << "first drawing";
            EXPECT_EQ(drawAndDelete(c.second), c.second.green) << "second drawing";
        }
    }

    std::unique_ptr<dritest::EglWindow> window;
    std::unique_ptr<Gl> g;
};

// A double vector of three or four components fills its input slot and the
// next one; the next slot held an attribute of the program before.
TEST_F(RecreatedObjectsEgl, WideDoubleInputsOverSlotsOfAnEarlierLayout) {
    open(dritest::kEglCore45);
    const std::vector<Case> cases = {
        {"a dvec3 over the slot of a dvec4 before it",
         {checkingVertex("layout(location = 0) in double d;\nlayout(location = 1) in dvec4 e;\n",
                         "d == 2.5lf && e == dvec4(1.0lf, -2.0lf, 3.25lf, -4.0lf)", 3),
          kColourFragment,
          3,
          {{0, 1, GL_DOUBLE, {2.5}}, {1, 4, GL_DOUBLE, {1.0, -2.0, 3.25, -4.0}}}},
         {checkingVertex("layout(location = 0) in dvec3 v;\n", "v == dvec3(0.5lf, 6.0lf, -7.75lf)", 2),
          kColourFragment,
          2,
          {{0, 3, GL_DOUBLE, {0.5, 6.0, -7.75}}}}},
        {"a dvec4 over the slot of integer inputs before it",
         {checkingVertex("layout(location = 0) in uvec4 u;\nlayout(location = 1) in ivec3 i;\n",
                         "u == uvec4(0u, 127u, 128u, 255u) && i == ivec3(-32768, -5, -1)", 2),
          kColourFragment,
          2,
          {{0, 4, GL_UNSIGNED_BYTE, {0, 127, 128, 255}}, {1, 3, GL_SHORT, {-32768, -5, -1}}}},
         {checkingVertex("layout(location = 0) in dvec4 a;\nlayout(location = 2) in dvec3 b;\n",
                         "a == dvec4(-1.5lf, 1e300lf, 0.0lf, 9.0lf) && b == dvec3(3.0lf, -0.125lf, 42.0lf)", 4),
          kColourFragment,
          4,
          {{0, 4, GL_DOUBLE, {-1.5, 1e300, 0.0, 9.0}}, {2, 3, GL_DOUBLE, {3.0, -0.125, 42.0}}}}},
    };
    drawCases(cases);
}

// A new program made under the name of a deleted one and linked as often
// reads the built-in state (here the defaults of light 0) as it stands.
TEST_F(RecreatedObjectsEgl, BuiltinStateReachesAProgramUnderAReusedName) {
    open(dritest::kEglCompat);
    const std::string vertex =
        "#version 110\nattribute vec2 position;\n"
        "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    const std::string readsLight0 = std::string("#version 110\nvoid main() {\n") +
                                    "    gl_LightSourceParameters l = gl_LightSource[0];\n"
                                    "    bool good = l.constantAttenuation == 1.0 && l.linearAttenuation == 0.0 &&\n"
                                    "                l.ambient == vec4(0.0, 0.0, 0.0, 1.0) && l.diffuse == vec4(1.0);\n"
                                    "    gl_FragColor = good" +
                                    kGreenIfGood + ";\n}\n";
    const std::string green = "#version 110\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    const std::vector<Case> cases = {
        {"after a program without built-in state", {vertex, green, 0, {}}, {vertex, readsLight0, 0, {}}},
        {"after the same program", {vertex, readsLight0, 0, {}}, {vertex, readsLight0, 0, {}}},
    };
    drawCases(cases);
}

// The fragment stage kills the pixels of a negative enabled clip distance
// in an instance of its shader chosen for them: a new shader gets its own,
// also when the clip state is the one the shader before it was drawn with.
TEST_F(RecreatedObjectsEgl, ClipDistancesClipWithAShaderMadeAnew) {
    open(dritest::kEglCompat);
    // The left half of the window has a negative distance.
    const Drawing clipsLeftHalf{
        "#version 130\nin vec2 position;\n"
        "void main() {\n"
        "    gl_Position = vec4(position, 0.0, 1.0);\n"
        "    gl_ClipDistance[0] = position.x;\n"
        "}\n",
        "#version 130\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n",
        0,
        {},
        {GL_CLIP_DISTANCE0},
        kWidth / 2 * kHeight};
    drawCases({{"the same program made again", clipsLeftHalf, clipsLeftHalf}});
}

}  // namespace
