// Levels and slices of textures drawn into through a framebuffer object, then
// sampled, through libgbm and EGL on the simulated GPU, against Mesa's
// llvmpipe in the same run. Each case makes a texture of several levels (a
// volume, a plane of uneven size), gives every slice of every
// level its own colours (a clear, then a quad over its left part drawn in
// another colour), and samples each of them with textureLod into its own
// 8 x 8 cell of a 32 x 32 RGBA8 target; every byte read back must agree
// within one unit.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 32, kCell = 8;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC1(glVertex3f);
    GL_PROC1(glColor4f);
    GL_PROC1(glMultiTexCoord3f);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC1(glGetIntegerv);
    GL_PROC(PFNGLTEXIMAGE3DPROC, glTexImage3D);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE3DPROC, glFramebufferTexture3D);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURELAYERPROC, glFramebufferTextureLayer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLUNIFORM1IPROC, glUniform1i);
    GL_PROC(PFNGLUNIFORM1FPROC, glUniform1f);
};

struct LevelCase {
    const char* what;
    GLenum target;  // GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY or GL_TEXTURE_3D
    GLenum internalFormat;
    int width, height, depth;  // depth: a volume's depth or an array's layers
    int levels;
};

const std::vector<LevelCase>& cases() {
    static const std::vector<LevelCase> table = {
        {"volume of one level, drawn slice by slice", GL_TEXTURE_3D, GL_RGBA, 32, 32, 6, 1},
        {"volume of one level and a power-of-two depth", GL_TEXTURE_3D, GL_RGBA8, 32, 32, 8, 1},
        {"mipmapped volume", GL_TEXTURE_3D, GL_RGBA8, 16, 16, 8, 5},
        {"mipmapped volume deeper than wide", GL_TEXTURE_3D, GL_RGBA8, 4, 8, 16, 5},
        {"mipmapped volume of uneven size", GL_TEXTURE_3D, GL_RGBA8, 12, 10, 5, 4},
        {"mipmapped plane", GL_TEXTURE_2D, GL_RGBA8, 32, 32, 1, 6},
        {"mipmapped plane of uneven size", GL_TEXTURE_2D, GL_RGBA8, 23, 13, 1, 5},
    };
    return table;
}

// The slices of a level of a case.
int slicesOf(const LevelCase& c, int level) {
    if (c.target == GL_TEXTURE_3D) return std::max(c.depth >> level, 1);
    return c.target == GL_TEXTURE_2D_ARRAY ? c.depth : 1;
}

// Colour k of a sequence, distinct for the first few dozen.
void colourOf(int k, float out[4]) {
    out[0] = float((k * 37 + 40) % 256) / 255.0f;
    out[1] = float((k * 91 + 200) % 256) / 255.0f;
    out[2] = float((k * 53 + 9) % 256) / 255.0f;
    out[3] = 1.0f;
}

GLuint useProgram(const Gl& g, const char* vertex, const char* fragment) {
    const GLuint p = g.glCreateProgram();
    for (const auto& stage :
         {std::make_pair(GLenum(GL_VERTEX_SHADER), vertex), std::make_pair(GLenum(GL_FRAGMENT_SHADER), fragment)}) {
        const GLuint s = g.glCreateShader(stage.first);
        g.glShaderSource(s, 1, &stage.second, nullptr);
        g.glCompileShader(s);
        g.glAttachShader(p, s);
        g.glDeleteShader(s);
    }
    g.glLinkProgram(p);
    GLint linked = 0;
    g.glGetProgramiv(p, GL_LINK_STATUS, &linked);
    if (!linked) {
        g.glDeleteProgram(p);
        return 0;
    }
    g.glUseProgram(p);
    return p;
}

void quad(const Gl& g, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, float r) {
    g.glBegin(GL_QUADS);
    g.glMultiTexCoord3f(GL_TEXTURE0, s0, t0, r);
    g.glVertex2f(x0, y0);
    g.glMultiTexCoord3f(GL_TEXTURE0, s1, t0, r);
    g.glVertex2f(x1, y0);
    g.glMultiTexCoord3f(GL_TEXTURE0, s1, t1, r);
    g.glVertex2f(x1, y1);
    g.glMultiTexCoord3f(GL_TEXTURE0, s0, t1, r);
    g.glVertex2f(x0, y1);
    g.glEnd();
}

// Every slice of every level cleared to one colour and, over its left part
// (ending off the pixel centres; the quad starts past the level's edges),
// drawn in another.
void drawLevels(const Gl& g, const LevelCase& c, GLuint texture, PeerValues& out) {
    GLint outer = 0;
    g.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &outer);
    GLuint fbo = 0;
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    int k = 0;
    for (int level = 0; level < c.levels; ++level) {
        for (int slice = 0; slice < slicesOf(c, level); ++slice, k += 2) {
            if (c.target == GL_TEXTURE_3D)
                g.glFramebufferTexture3D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, c.target, texture, level, slice);
            else if (c.target == GL_TEXTURE_2D_ARRAY)
                g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, level, slice);
            else
                g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, c.target, texture, level);
            out.push_back(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
            g.glViewport(0, 0, std::max(c.width >> level, 1), std::max(c.height >> level, 1));
            float colour[4];
            colourOf(k, colour);
            g.glClearColor(colour[0], colour[1], colour[2], colour[3]);
            g.glClear(GL_COLOR_BUFFER_BIT);
            colourOf(k + 1, colour);
            g.glColor4f(colour[0], colour[1], colour[2], colour[3]);
            g.glBegin(GL_QUADS);
            g.glVertex2f(-1.3f, -1.2f);
            g.glVertex2f(-0.1f, -1.2f);
            g.glVertex2f(-0.1f, 0.8f);
            g.glVertex2f(-1.3f, 0.8f);
            g.glEnd();
        }
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(outer));
    g.glDeleteFramebuffers(1, &fbo);
    g.glViewport(0, 0, kSize, kSize);
}

// Each slice of each level sampled with textureLod into its own cell, in
// reading order from the bottom left.
void sampleLevels(const Gl& g, const LevelCase& c) {
    static const char* const vertex =
        "#version 130\nout vec3 tc;\nvoid main() { gl_Position = gl_Vertex; tc = gl_MultiTexCoord0.xyz; }\n";
    const char* fragment = nullptr;
    switch (c.target) {
    case GL_TEXTURE_3D:
        fragment =
            "#version 130\nuniform sampler3D tex;\nuniform float lod;\nin vec3 tc;\n"
            "void main() { gl_FragColor = textureLod(tex, tc, lod); }\n";
        break;
    case GL_TEXTURE_2D_ARRAY:
        fragment =
            "#version 130\nuniform sampler2DArray tex;\nuniform float lod;\nin vec3 tc;\n"
            "void main() { gl_FragColor = textureLod(tex, tc, lod); }\n";
        break;
    default:
        fragment =
            "#version 130\nuniform sampler2D tex;\nuniform float lod;\nin vec3 tc;\n"
            "void main() { gl_FragColor = textureLod(tex, tc.xy, lod); }\n";
        break;
    }
    const GLuint p = useProgram(g, vertex, fragment);
    if (!p) return;
    g.glUniform1i(g.glGetUniformLocation(p, "tex"), 0);
    const GLint lod = g.glGetUniformLocation(p, "lod");
    int cell = 0;
    for (int level = 0; level < c.levels; ++level) {
        g.glUniform1f(lod, float(level));
        const int slices = slicesOf(c, level);
        for (int slice = 0; slice < slices; ++slice, ++cell) {
            const float x0 = float(cell % (kSize / kCell) * kCell) * 2.0f / kSize - 1.0f;
            const float y0 = float(cell / (kSize / kCell) * kCell) * 2.0f / kSize - 1.0f;
            const float step = float(kCell) * 2.0f / kSize;
            const float r = c.target == GL_TEXTURE_3D ? (float(slice) + 0.5f) / float(slices) : float(slice);
            quad(g, x0, y0, x0 + step, y0 + step, 0, 0, 1, 1, r);
        }
    }
    g.glUseProgram(0);
    g.glDeleteProgram(p);
}

void runCase(const Gl& g, const LevelCase& c, PeerValues& out) {
    PeerValues status;
    dritest::runPixelCase(
        g, kSize,
        [&] {
            GLuint texture = 0;
            g.glGenTextures(1, &texture);
            g.glBindTexture(c.target, texture);
            for (int level = 0; level < c.levels; ++level) {
                const int w = std::max(c.width >> level, 1), h = std::max(c.height >> level, 1);
                if (c.target == GL_TEXTURE_2D)
                    g.glTexImage2D(c.target, level, GLint(c.internalFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                   nullptr);
                else
                    g.glTexImage3D(c.target, level, GLint(c.internalFormat), w, h, slicesOf(c, level), 0, GL_RGBA,
                                   GL_UNSIGNED_BYTE, nullptr);
            }
            // A texture of one level keeps GL's default level range and
            // samples without mipmaps.
            if (c.levels > 1) g.glTexParameteri(c.target, GL_TEXTURE_MAX_LEVEL, c.levels - 1);
            g.glTexParameteri(c.target, GL_TEXTURE_MIN_FILTER, c.levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
            g.glTexParameteri(c.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            drawLevels(g, c, texture, status);
            sampleLevels(g, c);
            g.glDeleteTextures(1, &texture);
        },
        out);
    // Whether every level and slice was complete as an attachment, after the
    // case's pixels and error.
    bool complete = true;
    for (double s : status) complete = complete && s == GL_FRAMEBUFFER_COMPLETE;
    out.push_back(complete ? 1 : 0);
}

void runTable(PeerValues& out) {
    const Gl g;
    for (const LevelCase& c : cases()) runCase(g, c, out);
}

// Levels uploaded with glTexImage2D, each of its own texels: a chain of
// uneven size in formats of fewer channels, and levels given smallest first
// that double in size (each a chain of its own only as the base level).
// Each level is sampled (GL_NEAREST, GL_REPLACE) as the base level into a
// cell of its own; a chain is also sampled level by level with textureLod.
struct UploadCase {
    const char* what;
    GLenum internalFormat;
    std::vector<std::pair<int, int>> sizes;  // of levels 0, 1, ...
    bool chain;
};

const std::vector<UploadCase>& uploadCases() {
    static const std::vector<UploadCase> table = {
        {"levels of doubling size, smallest first",
         GL_RGBA8,
         {{1, 1}, {2, 2}, {4, 4}, {8, 8}, {16, 16}, {32, 32}},
         false},
        {"uneven RGBA8 chain", GL_RGBA8, {{23, 13}, {11, 6}, {5, 3}, {2, 1}, {1, 1}}, true},
        {"uneven ALPHA8 chain", GL_ALPHA8, {{23, 13}, {11, 6}, {5, 3}, {2, 1}, {1, 1}}, true},
        {"uneven RGBA4 chain", GL_RGBA4, {{23, 13}, {11, 6}, {5, 3}, {2, 1}, {1, 1}}, true},
        {"uneven LUMINANCE8_ALPHA8 chain", GL_LUMINANCE8_ALPHA8, {{23, 13}, {11, 6}, {5, 3}, {2, 1}, {1, 1}}, true},
    };
    return table;
}

// The cell of a 32 x 32 target at index k, in reading order from the
// bottom left, in clip units.
void cellQuad(const Gl& g, int k) {
    const float step = float(kCell) * 2.0f / kSize;
    const float x0 = float(k % (kSize / kCell)) * step - 1.0f, y0 = float(k / (kSize / kCell)) * step - 1.0f;
    // Texture coordinates a little inside [0, 1]: no pixel samples on a
    // texel edge of any level.
    quad(g, x0, y0, x0 + step, y0 + step, 0.013f, 0.021f, 0.991f, 0.987f, 0);
}

void runUploadCase(const Gl& g, const UploadCase& c, PeerValues& out) {
    dritest::runPixelCase(
        g, kSize,
        [&] {
            GLuint texture = 0;
            g.glGenTextures(1, &texture);
            g.glBindTexture(GL_TEXTURE_2D, texture);
            const int levels = int(c.sizes.size());
            for (int level = 0; level < levels; ++level) {
                const auto [w, h] = c.sizes[size_t(level)];
                // Values a 4-bit channel holds exactly.
                std::vector<uint8_t> texels(size_t(w) * size_t(h) * 4);
                for (size_t i = 0; i < texels.size(); ++i)
                    texels[i] = uint8_t((i * 7 + size_t(level) * 5 + 3) % 16 * 17);
                g.glTexImage2D(GL_TEXTURE_2D, level, GLint(c.internalFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                               texels.data());
            }
            g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            g.glEnable(GL_TEXTURE_2D);
            g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            g.glColor4f(0.4f, 0.6f, 0.8f, 1.0f);
            for (int level = 0; level < levels; ++level) {
                g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, level);
                cellQuad(g, level);
            }
            g.glDisable(GL_TEXTURE_2D);
            g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
            if (c.chain) {
                g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
                static const char* const vertex =
                    "#version 130\nout vec2 tc;\nvoid main() { gl_Position = gl_Vertex; tc = gl_MultiTexCoord0.xy; }\n";
                static const char* const fragment =
                    "#version 130\nuniform sampler2D tex;\nuniform float lod;\nin vec2 tc;\n"
                    "void main() { gl_FragColor = textureLod(tex, tc, lod); }\n";
                const GLuint p = useProgram(g, vertex, fragment);
                if (p) {
                    g.glUniform1i(g.glGetUniformLocation(p, "tex"), 0);
                    for (int level = 0; level < levels; ++level) {
                        g.glUniform1f(g.glGetUniformLocation(p, "lod"), float(level));
                        cellQuad(g, 8 + level);
                    }
                    g.glUseProgram(0);
                    g.glDeleteProgram(p);
                }
            }
            g.glDeleteTextures(1, &texture);
        },
        out);
}

void runUploadTable(PeerValues& out) {
    const Gl g;
    for (const UploadCase& c : uploadCases()) runUploadCase(g, c, out);
}

// A depth texture of several levels, each level cleared through a
// framebuffer object to a depth of its own and, on all but the first, a
// quad drawn into it at another depth; each level then sampled (as
// luminance) with textureLod into a cell of its own.
void depthLevels(PeerValues& out) {
    const Gl g;
    dritest::runPixelCase(
        g, kSize,
        [&] {
            GLint outer = 0;
            g.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &outer);
            GLuint texture = 0, fbo = 0, colour = 0;
            g.glGenTextures(1, &texture);
            g.glBindTexture(GL_TEXTURE_2D, texture);
            constexpr int kLevels = 5;
            for (int level = 0; level < kLevels; ++level)
                g.glTexImage2D(GL_TEXTURE_2D, level, GL_DEPTH_COMPONENT24, 16 >> level, 16 >> level, 0,
                               GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
            g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kLevels - 1);
            g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
            g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            g.glGenFramebuffers(1, &fbo);
            g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            g.glGenRenderbuffers(1, &colour);
            g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
            g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
            g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
            g.glDepthFunc(GL_ALWAYS);
            for (int level = 0; level < kLevels; ++level) {
                g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, level);
                out.push_back(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
                g.glViewport(0, 0, 16 >> level, 16 >> level);
                g.glClearDepth(0.1 + 0.2 * level);
                g.glClear(GL_DEPTH_BUFFER_BIT);
                if (level == 0) continue;
                // A quad over the left part at depth 0.3 + 0.1 x level.
                g.glEnable(GL_DEPTH_TEST);
                const float z = 2.0f * (0.3f + 0.1f * float(level)) - 1.0f;
                g.glBegin(GL_QUADS);
                g.glVertex3f(-1.2f, -1.2f, z);
                g.glVertex3f(-0.1f, -1.2f, z);
                g.glVertex3f(-0.1f, 1.2f, z);
                g.glVertex3f(-1.2f, 1.2f, z);
                g.glEnd();
                g.glDisable(GL_DEPTH_TEST);
            }
            g.glDepthFunc(GL_LESS);
            g.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(outer));
            g.glDeleteFramebuffers(1, &fbo);
            g.glDeleteRenderbuffers(1, &colour);
            g.glViewport(0, 0, kSize, kSize);
            static const char* const vertex =
                "#version 130\nout vec2 tc;\nvoid main() { gl_Position = gl_Vertex; tc = gl_MultiTexCoord0.xy; }\n";
            static const char* const fragment =
                "#version 130\nuniform sampler2D tex;\nuniform float lod;\nin vec2 tc;\n"
                "void main() { gl_FragColor = vec4(textureLod(tex, tc, lod).rrr, 1.0); }\n";
            const GLuint p = useProgram(g, vertex, fragment);
            if (p) {
                g.glUniform1i(g.glGetUniformLocation(p, "tex"), 0);
                for (int level = 0; level < kLevels; ++level) {
                    g.glUniform1f(g.glGetUniformLocation(p, "lod"), float(level));
                    cellQuad(g, level);
                }
                g.glUseProgram(0);
                g.glDeleteProgram(p);
            }
            g.glDeleteTextures(1, &texture);
        },
        out);
}

class TextureLevelsPeer : public dritest::EglSessionTest {};

TEST_F(TextureLevelsPeer, DrawnLevelsAndSlicesSampleAsOnLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runTable, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    runTable(got);
    ASSERT_EQ(got.size(), expected.size());
    // Each case's last value is its attachments' completeness; the rest
    // are a pixel table.
    const size_t perCase = got.size() / cases().size();
    PeerValues gotPixels, expectedPixels;
    std::vector<std::string> names;
    for (size_t k = 0; k < cases().size(); ++k) {
        names.push_back(cases()[k].what);
        const size_t end = (k + 1) * perCase;
        EXPECT_EQ(got[end - 1], expected[end - 1]) << names.back() << ": attachments' completeness";
        gotPixels.insert(gotPixels.end(), got.begin() + long(k * perCase), got.begin() + long(end - 1));
        expectedPixels.insert(expectedPixels.end(), expected.begin() + long(k * perCase),
                              expected.begin() + long(end - 1));
    }
    for (const std::string& problem : dritest::comparePixelTables(gotPixels, expectedPixels, names, kSize))
        ADD_FAILURE() << problem;
}

}  // namespace

namespace {

TEST_F(TextureLevelsPeer, UploadedLevelsSampleAsOnLlvmpipe) {
    for (const std::string& problem : dritest::pixelTableAgainstLlvmpipe(
             runUploadTable, uploadCases(), kSize, [&] { return session->makeCurrent(dritest::kEglCompat); }))
        ADD_FAILURE() << problem;
}

}  // namespace

namespace {

TEST_F(TextureLevelsPeer, DepthLevelsClearedAndDrawnSampleAsOnLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(depthLevels, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    depthLevels(got);
    ASSERT_EQ(got.size(), expected.size());
    // The five attachments' status first, then the pixel table.
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(got[k], expected[k]) << "level " << k << "'s framebuffer status";
    const PeerValues gotPixels(got.begin() + 5, got.end()), expectedPixels(expected.begin() + 5, expected.end());
    for (const std::string& problem :
         dritest::comparePixelTables(gotPixels, expectedPixels, {"depth levels cleared and drawn"}, kSize))
        ADD_FAILURE() << problem;
}

}  // namespace
