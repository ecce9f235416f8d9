// Which vertex of a primitive gives its viewport index and its layer, where
// the vertices of one primitive write different ones: the vertex that
// GL_VIEWPORT_INDEX_PROVOKING_VERTEX and GL_LAYER_PROVOKING_VERTEX promise,
// under either provoking-vertex convention in a desktop context (for quads
// too, where the compatibility profile draws them) and under GL ES's only
// one, drawn by the simulated GPU through libgbm and EGL with the GLSL front
// end and the shader back end.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kSize = 16, kHalf = kSize / 2;
constexpr GLenum kQuads = 0x0007;  // GL_QUADS, which the core header leaves out

// Four vertices of a strip over the whole clip square, vertex k writing k:
// its first triangle (0, 1, 2) is the lower left half, its second (1, 2, 3)
// the upper right half.
const char* const kStripCorners = "vec2(k < 2 ? -1.0 : 1.0, (k & 1) == 1 ? 1.0 : -1.0)";
// The same square as one quad, its vertices in turn around it.
const char* const kQuadCorners = "vec2(k == 1 || k == 2 ? 1.0 : -1.0, k < 2 ? -1.0 : 1.0)";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glProvokingVertex);
    GL_PROC1(glViewportIndexedf);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexStorage3D);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glFramebufferTexture);
    GL_PROC1(glFramebufferTextureLayer);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glDeleteFramebuffers);
    GL_PROC1(glDeleteTextures);
};

enum class Selects { Viewport, Layer };
// The stage that writes them: a geometry program's strip, or the vertex
// stage's own strip or quad.
enum class Writer { GeometryStrip, VertexStrip, VertexQuad };

struct Api {
    const dritest::EglApi* egl;
    const char* name;
    std::vector<Writer> writers;
    bool es;  // no glProvokingVertex: always the last vertex's convention
};
void PrintTo(const Api& api, std::ostream* os) { *os << api.egl->what; }

class LayerViewportVertexEgl : public dritest::GlslDrawTest<Gl>, public ::testing::WithParamInterface<Api> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(*GetParam().egl, kSize, kSize, 1);
    }

    // The program whose stage `writer` writes vertex k's number as the
    // viewport index or the layer; 0 when a stage did not compile or link.
    GLuint program(Selects selects, Writer writer) const {
        const bool es = GetParam().es;
        const std::string version = es ? "#version 320 es\n" : "#version 450\n";
        const std::string write = selects == Selects::Viewport ? "gl_ViewportIndex = k;\n" : "gl_Layer = k;\n";
        std::string vertex = version, geometry;
        if (writer != Writer::GeometryStrip) {
            vertex +=
                "#extension GL_ARB_shader_viewport_layer_array : require\n"
                "void main() {\n"
                "    int k = gl_VertexID;\n"
                "    gl_Position = vec4(" +
                std::string(writer == Writer::VertexStrip ? kStripCorners : kQuadCorners) + ", 0.0, 1.0);\n    " +
                write + "}\n";
        } else {
            vertex += "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
            // GL ES has no viewport index without its extension.
            geometry = version +
                       (es && selects == Selects::Viewport ? "#extension GL_OES_viewport_array : require\n" : "") +
                       "layout(points) in;\n"
                       "layout(triangle_strip, max_vertices = 4) out;\n"
                       "void main() {\n"
                       "    for (int k = 0; k < 4; ++k) {\n"
                       "        gl_Position = vec4(" +
                       kStripCorners + ", 0.0, 1.0);\n        " + write +
                       "        EmitVertex();\n"
                       "    }\n"
                       "}\n";
        }
        const std::string fragment = version + (es ? "precision mediump float;\n" : "") +
                                     "out vec4 colour;\nvoid main() { colour = vec4(1.0, 1.0, 1.0, 1.0); }\n";
        std::vector<std::pair<GLenum, const char*>> stages{{GL_VERTEX_SHADER, vertex.c_str()},
                                                           {GL_FRAGMENT_SHADER, fragment.c_str()}};
        if (writer == Writer::GeometryStrip) stages.push_back({GL_GEOMETRY_SHADER, geometry.c_str()});
        return linkStages(stages);
    }

    // Whether the first and the second triangle of the strip lit the
    // pixels of their halves in place p (viewport p, a quadrant of the
    // window; or layer p of a layered framebuffer of four): two bits a
    // place, bit 0 the first triangle, bit 1 the second (a quad lights both).
    std::vector<int> draw(Selects selects, Writer writer) const {
        GLuint texture = 0, fb = 0;
        if (selects == Selects::Layer) {
            g->glGenTextures(1, &texture);
            g->glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
            g->glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, kSize, kSize, 4);
            g->glGenFramebuffers(1, &fb);
            g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
            for (GLint layer = 0; layer < 4; ++layer) {
                g->glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, layer);
                g->glClear(GL_COLOR_BUFFER_BIT);
            }
            g->glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0);
            EXPECT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
            g->glViewport(0, 0, kSize, kSize);
        } else {
            for (GLuint k = 0; k < 4; ++k)
                g->glViewportIndexedf(k, float((k & 1) * kHalf), float((k >> 1) * kHalf), kHalf, kHalf);
            g->glClear(GL_COLOR_BUFFER_BIT);
        }
        switch (writer) {
        case Writer::GeometryStrip: g->glDrawArrays(GL_POINTS, 0, 1); break;
        case Writer::VertexStrip: g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4); break;
        case Writer::VertexQuad: g->glDrawArrays(kQuads, 0, 4); break;
        }
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        // A pixel well inside each triangle's half of its place.
        auto lit = [&](int x, int y) {
            uint8_t rgba[4] = {};
            g->glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            return rgba[0] == 255 ? 1 : 0;
        };
        std::vector<int> got;
        for (int p = 0; p < 4; ++p) {
            if (selects == Selects::Layer) {
                g->glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, p);
                got.push_back(lit(1, 1) | lit(kSize - 2, kSize - 2) << 1);
            } else {
                const int x = (p & 1) * kHalf, y = (p >> 1) * kHalf;
                got.push_back(lit(x + 1, y + 1) | lit(x + kHalf - 2, y + kHalf - 2) << 1);
            }
        }
        if (selects == Selects::Layer) {
            g->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            g->glDeleteFramebuffers(1, &fb);
            g->glDeleteTextures(1, &texture);
        }
        return got;
    }
};

// Each primitive lands in the place its chosen vertex names: the first or
// the last of its vertices as the query answers, or, where it answers
// GL_PROVOKING_VERTEX, the one the convention names. The queries must name
// a vertex: a program cannot rely on an undefined one.
TEST_P(LayerViewportVertexEgl, EachPrimitiveTakesTheVertexTheQueryPromises) {
    const bool es = GetParam().es;
    for (Selects selects : {Selects::Viewport, Selects::Layer})
        for (Writer writer : GetParam().writers)
            for (GLenum convention : {GL_FIRST_VERTEX_CONVENTION, GL_LAST_VERTEX_CONVENTION}) {
                if (es && convention == GL_FIRST_VERTEX_CONVENTION) continue;
                SCOPED_TRACE(std::string(selects == Selects::Viewport ? "viewport index" : "layer") + " from the " +
                             (writer == Writer::GeometryStrip ? "geometry stage's strip"
                              : writer == Writer::VertexStrip ? "vertex stage's strip"
                                                              : "vertex stage's quad") +
                             (convention == GL_FIRST_VERTEX_CONVENTION ? ", first" : ", last") + "-vertex convention");
                const GLuint p = program(selects, writer);
                ASSERT_NE(p, 0u);
                g->glUseProgram(p);
                if (!es) g->glProvokingVertex(convention);
                GLint promised = 0;
                g->glGetIntegerv(
                    selects == Selects::Viewport ? GL_VIEWPORT_INDEX_PROVOKING_VERTEX : GL_LAYER_PROVOKING_VERTEX,
                    &promised);
                const GLenum chosen = GLenum(promised) == GL_PROVOKING_VERTEX ? convention : GLenum(promised);
                ASSERT_TRUE(chosen == GL_FIRST_VERTEX_CONVENTION || chosen == GL_LAST_VERTEX_CONVENTION)
                    << std::hex << promised;
                const bool first = chosen == GL_FIRST_VERTEX_CONVENTION;
                std::vector<int> want(4, 0);
                if (writer == Writer::VertexQuad) {
                    want[first ? 0 : 3] = 3;
                } else {
                    // The first triangle's first vertex is 0 and its last 2;
                    // the second's 1 and 3.
                    want[first ? 0 : 2] |= 1;
                    want[first ? 1 : 3] |= 2;
                }
                EXPECT_EQ(draw(selects, writer), want);
            }
}

INSTANTIATE_TEST_SUITE_P(
    Apis, LayerViewportVertexEgl,
    ::testing::Values(Api{&dritest::kEglCore45, "Core", {Writer::GeometryStrip, Writer::VertexStrip}, false},
                      Api{&dritest::kEglCompat, "Compatibility", {Writer::VertexQuad}, false},
                      Api{&dritest::kEglEs32, "Es", {Writer::GeometryStrip}, true}),
    [](const ::testing::TestParamInfo<Api>& info) { return std::string(info.param.name); });

}  // namespace
