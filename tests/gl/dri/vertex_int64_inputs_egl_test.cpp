// 64-bit integer vertex inputs (GL_ARB_gpu_shader_int64) through libgbm and
// EGL with the GLSL front end, the shader back end and the simulated GPU:
// each component reads the eight bytes glVertexAttribLPointer hands it, a
// vertex at a time, and the program reports the inputs' types.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 16, kHeight = 16;

// Green where every input holds its vertex's values; each vertex k holds
// a = -5000000000 - k, b = (k, k * 2^33 + 2, 2^64 - 1 - k) and c = (2^40 + k,
// k - 7).
const char* const kVertex =
    "#version 150\n"
    "#extension GL_ARB_gpu_shader_int64 : require\n"
    "in vec2 position;\n"
    "in float vertex;\n"
    "in int64_t a;\n"
    "in u64vec3 b;\n"
    "in i64vec2 c;\n"
    "flat out vec4 colour;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    int64_t k = int64_t(vertex);\n"
    "    bool ok = a == -5000000000l - k;\n"
    "    ok = ok && b.x == uint64_t(k) && b.y == uint64_t(k) * 0x200000000ul + 2ul;\n"
    "    ok = ok && b.z == 0xfffffffffffffffful - uint64_t(k);\n"
    "    ok = ok && c == i64vec2(0x10000000000l + k, k - 7l);\n"
    "    colour = ok ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
    "}\n";
const char* const kFragment =
    "#version 150\n"
    "flat in vec4 colour;\n"
    "out vec4 result;\n"
    "void main() { result = colour; }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glVertexAttribLPointer);
    GL_PROC1(glGetAttribLocation);
    GL_PROC1(glGetActiveAttrib);
};

class VertexInt64InputsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kWidth, kHeight, 1);
    }
};

TEST_F(VertexInt64InputsEgl, EachComponentReadsItsEightBytesAVertexAtATime) {
    const GLuint p = g->program(kVertex, kFragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    // The inputs report their types.
    struct Want {
        const char* name;
        GLenum type;
    };
    for (const Want& w :
         {Want{"a", GL_INT64_ARB}, Want{"b", GL_UNSIGNED_INT64_VEC3_ARB}, Want{"c", GL_INT64_VEC2_ARB}}) {
        SCOPED_TRACE(w.name);
        const GLint location = g->glGetAttribLocation(p, w.name);
        ASSERT_GE(location, 0);
        GLint active = 0;
        g->glGetProgramiv(p, GL_ACTIVE_ATTRIBUTES, &active);
        bool found = false;
        for (GLint i = 0; i < active; ++i) {
            char name[16] = {};
            GLint size = 0;
            GLenum type = 0;
            g->glGetActiveAttrib(p, GLuint(i), sizeof name, nullptr, &size, &type, name);
            if (std::string(name) != w.name) continue;
            found = true;
            EXPECT_EQ(type, w.type);
            EXPECT_EQ(size, 1);
        }
        EXPECT_TRUE(found);
    }
    // Three points, vertex k at the centre of pixel (4k + 2, 8).
    std::vector<float> positions;
    for (int k = 0; k < 3; ++k)
        positions.insert(positions.end(), {(4.0f * k + 2.5f) / 8.0f - 1.0f, 8.5f / 8.0f - 1.0f});
    std::vector<float> numbers;
    std::vector<int64_t> a, c;
    std::vector<uint64_t> b;
    for (int64_t k = 0; k < 3; ++k) {
        numbers.push_back(float(k));
        a.push_back(-5000000000ll - k);
        b.insert(b.end(), {uint64_t(k), uint64_t(k) * (1ull << 33) + 2, ~0ull - uint64_t(k)});
        c.insert(c.end(), {(1ll << 40) + k, k - 7});
    }
    const auto feed = [&](const char* name, GLint size, const void* data, GLsizeiptr bytes, bool wide) {
        const GLint location = g->glGetAttribLocation(p, name);
        ASSERT_GE(location, 0) << name;
        g->buffer(GL_ARRAY_BUFFER, bytes, data);
        if (wide)
            g->glVertexAttribLPointer(GLuint(location), size, GL_DOUBLE, 0, nullptr);
        else
            g->glVertexAttribPointer(GLuint(location), size, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(GLuint(location));
    };
    feed("position", 2, positions.data(), GLsizeiptr(positions.size() * sizeof(float)), false);
    feed("vertex", 1, numbers.data(), GLsizeiptr(numbers.size() * sizeof(float)), false);
    feed("a", 1, a.data(), GLsizeiptr(a.size() * sizeof(int64_t)), true);
    feed("b", 3, b.data(), GLsizeiptr(b.size() * sizeof(uint64_t)), true);
    feed("c", 2, c.data(), GLsizeiptr(c.size() * sizeof(int64_t)), true);
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(GL_POINTS, 0, 3);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* px = &rgba[size_t(y * kWidth + x) * 4];
            const bool point = y == 8 && x % 4 == 2 && x < 12;
            EXPECT_EQ(std::vector<int>({px[0], px[1], px[2]}),
                      point ? std::vector<int>({0, 255, 0}) : std::vector<int>({0, 0, 0}))
                << "pixel " << x << ", " << y;
        }
}

}  // namespace
