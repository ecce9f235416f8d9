// glCopyTexSubImage* into the layers and slices of array and 3D textures
// through libgbm and EGL on the simulated GPU against Mesa's llvmpipe in the
// same run: the texels a copy leaves, read back through glGetTexImage, for
// the base formats whose stored components differ from the read surface's,
// and depth copied into the layers and faces of packed depth-stencil
// textures.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 4;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glClearDepth);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLUNIFORM1FPROC, glUniform1f);
    GL_PROC1(glReadBuffer);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage1D);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glCopyTexSubImage2D);
    GL_PROC1(glCopyTexImage2D);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glTexCoord3f);
    GL_PROC1(glVertex2f);
    GL_PROC1(glReadPixels);
    GL_PROC1(glRectf);
    GL_PROC1(glDrawPixels);
    GL_PROC1(glRasterPos2f);
    GL_PROC(PFNGLTEXIMAGE3DPROC, glTexImage3D);
    GL_PROC(PFNGLCOPYTEXSUBIMAGE3DPROC, glCopyTexSubImage3D);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
};

// The read format of glGetTexImage that returns each stored component.
struct Format {
    GLenum internalFormat;
    GLenum readFormat;
    int components;
};

constexpr Format kFormats[] = {
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, 2},
    {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, 2},
    {GL_LUMINANCE, GL_LUMINANCE, 1},
    {GL_ALPHA, GL_ALPHA, 1},
    {GL_INTENSITY, GL_RED, 1},
    {GL_RGBA8, GL_RGBA, 4},
};

// GL_TEXTURE_1D_ARRAY twice: a sub-image copy of one row, and a whole
// image copy whose rows are its layers.
constexpr GLenum kTargets[] = {GL_TEXTURE_2D, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D_ARRAY,
                               GL_TEXTURE_3D};

// A kSize square texture (two layers or slices where it has them) of the
// format, defined from float data (which gives the unsized formats float
// storage) without texels, then the framebuffer's colour copied over layer
// 1 (or row 1 of a 1D array, the whole of a 2D texture); or a 1D array
// copied whole from the framebuffer's lower two rows.
void defineAndCopy(const Gl& g, GLenum target, const Format& f, bool wholeImage = false) {
    if (wholeImage) {
        g.glCopyTexImage2D(target, 0, f.internalFormat, 0, 0, kSize, 2, 0);
        return;
    }
    switch (target) {
    case GL_TEXTURE_2D:
        g.glTexImage2D(target, 0, GLint(f.internalFormat), kSize, kSize, 0, GL_RGBA, GL_FLOAT, nullptr);
        g.glCopyTexSubImage2D(target, 0, 0, 0, 0, 0, kSize, kSize);
        break;
    case GL_TEXTURE_1D_ARRAY:
        g.glTexImage2D(target, 0, GLint(f.internalFormat), kSize, 2, 0, GL_RGBA, GL_FLOAT, nullptr);
        g.glCopyTexSubImage2D(target, 0, 0, 1, 0, 0, kSize, 1);
        break;
    default:
        g.glTexImage3D(target, 0, GLint(f.internalFormat), kSize, kSize, 2, 0, GL_RGBA, GL_FLOAT, nullptr);
        g.glCopyTexSubImage3D(target, 0, 0, 0, 1, 0, 0, kSize, kSize);
        break;
    }
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint rb = 0, fb = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g.glReadBuffer(GL_COLOR_ATTACHMENT0);
    g.glViewport(0, 0, kSize, kSize);
    // Every component its own value, none of them 0 or 1, drawn as an
    // image.
    float image[kSize * kSize][4];
    for (auto& texel : image) texel[0] = 0.2f, texel[1] = 0.4f, texel[2] = 0.6f, texel[3] = 0.8f;
    g.glRasterPos2f(-1, -1);
    g.glDrawPixels(kSize, kSize, GL_RGBA, GL_FLOAT, image);
    rec.error();
    bool rowsSeen = false;
    for (const GLenum target : kTargets) {
        const bool wholeImage = target == GL_TEXTURE_1D_ARRAY && rowsSeen;
        rowsSeen = rowsSeen || target == GL_TEXTURE_1D_ARRAY;
        for (const Format& f : kFormats) {
            GLuint texture = 0;
            g.glGenTextures(1, &texture);
            g.glBindTexture(target, texture);
            g.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            defineAndCopy(g, target, f, wholeImage);
            rec.error();
            GLubyte texels[kSize * kSize * 2 * 4] = {};
            g.glGetTexImage(target, 0, f.readFormat, GL_UNSIGNED_BYTE, texels);
            rec.error();
            // The first texel of each layer (row of a 1D array).
            const int layers = target == GL_TEXTURE_2D ? 1 : 2;
            const int layerTexels = target == GL_TEXTURE_1D_ARRAY ? kSize : kSize * kSize;
            for (int layer = 0; layer < layers; ++layer)
                for (int c = 0; c < f.components; ++c) rec.value(texels[layer * layerTexels * f.components + c]);
            g.glDeleteTextures(1, &texture);
        }
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    g.glDeleteRenderbuffers(1, &rb);
}

// The copied slice of a 3D texture drawn through the fixed-function
// texture stage (GL_MODULATE with white) into the cleared framebuffer.
void sampled(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint rb = 0, fb = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g.glReadBuffer(GL_COLOR_ATTACHMENT0);
    g.glViewport(0, 0, kSize, kSize);
    for (const Format& f : kFormats) {
        g.glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
        g.glClear(GL_COLOR_BUFFER_BIT);
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_3D, texture);
        g.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        defineAndCopy(g, GL_TEXTURE_3D, f);
        g.glClearColor(0, 0, 0, 0);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glEnable(GL_TEXTURE_3D);
        g.glBegin(GL_QUADS);
        for (const float* v :
             {(const float[]){-1, -1}, (const float[]){1, -1}, (const float[]){1, 1}, (const float[]){-1, 1}}) {
            g.glTexCoord3f((v[0] + 1) / 2, (v[1] + 1) / 2, 0.75f);
            g.glVertex2f(v[0], v[1]);
        }
        g.glEnd();
        g.glDisable(GL_TEXTURE_3D);
        rec.error();
        GLubyte rgba[4] = {};
        g.glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        for (GLubyte c : rgba) rec.value(c);
        g.glDeleteTextures(1, &texture);
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    g.glDeleteRenderbuffers(1, &rb);
}

// A depth in thousandths: a 24-bit depth read as a float differs in its
// last bits between the two.
double thousandths(float depth) { return double(int(depth * 1000 + 0.5f)); }

// Depths copied from a 24-bit depth-stencil framebuffer into each layer of
// a 2D array and each face of a cube map of both packed depth-stencil
// formats: each layer sampled by a shader and read back.
void depthLayers(PeerValues& out) {
    // Large enough for the chip to tile the levels.
    constexpr int kDepthSize = 32;
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint rb[2] = {}, fb = 0;
    g.glGenRenderbuffers(2, rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kDepthSize, kDepthSize);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kDepthSize, kDepthSize);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    g.glViewport(0, 0, kDepthSize, kDepthSize);
    for (const GLenum target : {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP}) {
        // One texture for both formats: the second redefines the first's levels.
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        for (const GLenum format : {GL_DEPTH24_STENCIL8, GL_DEPTH32F_STENCIL8}) {
            g.glBindTexture(target, texture);
            const GLenum type =
                format == GL_DEPTH24_STENCIL8 ? GL_UNSIGNED_INT_24_8 : GL_FLOAT_32_UNSIGNED_INT_24_8_REV;
            const int layers = target == GL_TEXTURE_CUBE_MAP ? 6 : 3;
            // A cube map's faces are each defined by their copy.
            if (target != GL_TEXTURE_CUBE_MAP)
                g.glTexImage3D(target, 0, GLint(format), kDepthSize, kDepthSize, layers, 0, GL_DEPTH_STENCIL, type,
                               nullptr);
            for (int layer = 0; layer < layers; ++layer) {
                g.glClearDepth(0.125 * (layer + 1));
                g.glClear(GL_DEPTH_BUFFER_BIT);
                if (target == GL_TEXTURE_CUBE_MAP)
                    g.glCopyTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + layer), 0, format, 0, 0, kDepthSize,
                                       kDepthSize, 0);
                else
                    g.glCopyTexSubImage3D(target, 0, 0, 0, layer, 0, 0, kDepthSize, kDepthSize);
            }
            rec.error();
            // Each layer (face) sampled, its depth drawn as red.
            {
                const bool cube = target == GL_TEXTURE_CUBE_MAP;
                const char* vertex = "#version 130\nin vec4 p;\nvoid main() { gl_Position = gl_Vertex; }\n";
                const char* fragment =
                    cube ? "#version 130\nuniform samplerCube s;\nuniform float layer;\n"
                           "void main() {\n"
                           "  vec3 d = layer < 0.5 ? vec3(1, 0, 0) : layer < 1.5 ? vec3(-1, 0, 0) :\n"
                           "    layer < 2.5 ? vec3(0, 1, 0) : layer < 3.5 ? vec3(0, -1, 0) :\n"
                           "    layer < 4.5 ? vec3(0, 0, 1) : vec3(0, 0, -1);\n"
                           "  gl_FragColor = vec4(texture(s, d).r, 0, 0, 1); }\n"
                         : "#version 130\nuniform sampler2DArray s;\nuniform float layer;\n"
                           "void main() { gl_FragColor = vec4(texture(s, vec3(0.5, 0.5, layer)).r, 0, 0, 1); }\n";
                const GLuint vs = g.glCreateShader(GL_VERTEX_SHADER), fs = g.glCreateShader(GL_FRAGMENT_SHADER);
                g.glShaderSource(vs, 1, &vertex, nullptr);
                g.glShaderSource(fs, 1, &fragment, nullptr);
                g.glCompileShader(vs);
                g.glCompileShader(fs);
                const GLuint p = g.glCreateProgram();
                g.glAttachShader(p, vs);
                g.glAttachShader(p, fs);
                g.glLinkProgram(p);
                g.glUseProgram(p);
                g.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                g.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                for (int layer = 0; layer < layers; ++layer) {
                    g.glUniform1f(g.glGetUniformLocation(p, "layer"), float(layer));
                    g.glRectf(-1, -1, 1, 1);
                    GLubyte rgba[4] = {};
                    g.glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
                    rec.value(rgba[0]);
                }
                g.glUseProgram(0);
                g.glDeleteProgram(p);
                g.glDeleteShader(vs);
                g.glDeleteShader(fs);
                rec.error();
            }
            float depth[kDepthSize * kDepthSize * 6] = {};
            if (target == GL_TEXTURE_CUBE_MAP) {
                for (int f = 0; f < 6; ++f) {
                    g.glGetTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
                    rec.value(thousandths(depth[5]));
                }
            } else {
                g.glGetTexImage(target, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
                for (int layer = 0; layer < layers; ++layer)
                    rec.value(thousandths(depth[layer * kDepthSize * kDepthSize + 5]));
            }
            rec.error();
        }
        g.glDeleteTextures(1, &texture);
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    g.glDeleteRenderbuffers(2, rb);
}

class CopyTexLayersPeer : public dritest::PeerSequenceTest {};

TEST_F(CopyTexLayersPeer, CopiesIntoLayersAndSlicesStoreTheFormatsComponentsAsOnLlvmpipe) {
    compareWithLlvmpipe(sequence);
}

TEST_F(CopyTexLayersPeer, ACopiedSliceSamplesAsOnLlvmpipe) { compareWithLlvmpipe(sampled); }

TEST_F(CopyTexLayersPeer, DepthCopiedIntoLayersAndFacesReadsBackAsOnLlvmpipe) { compareWithLlvmpipe(depthLayers); }

}  // namespace
