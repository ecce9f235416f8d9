// Texture views that start past their storage's first level or layer,
// through libgbm and EGL on the simulated GPU against Mesa's llvmpipe in the
// same run: glCopyImageSubData between views names the views' own levels
// and layers, and an image unit bound to a view reads the view's layers,
// also when another view takes the unit between two draws of one program.
// The sequences record the texels read back from the storage.
#include <GL/gl.h>
#include <GL/glext.h>

#include <utility>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/fbo_target.h"
#include "tests/gl/dri/framebuffer_procs.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 4;
constexpr int kLayers = 6;

struct Gl : dritest::FramebufferProcs {
    GL_PROC1(glGetError);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glReadPixels);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glGetTexImage);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLUNIFORM1IPROC, glUniform1i);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
    GL_PROC(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GL_PROC(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
    GL_PROC(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays);
    GL_PROC(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    GL_PROC(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
    GL_PROC(PFNGLTEXSTORAGE2DPROC, glTexStorage2D);
    GL_PROC(PFNGLTEXSTORAGE3DPROC, glTexStorage3D);
    GL_PROC1(glTexSubImage2D);
    GL_PROC(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D);
    GL_PROC(PFNGLTEXTUREVIEWPROC, glTextureView);
    GL_PROC(PFNGLCOPYIMAGESUBDATAPROC, glCopyImageSubData);
    GL_PROC(PFNGLBINDIMAGETEXTUREPROC, glBindImageTexture);
    GL_PROC(PFNGLBINDIMAGETEXTURESPROC, glBindImageTextures);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);

    // The two shaders linked with the position at attribute 0; 0 when a
    // step failed.
    GLuint program(const char* vertex, const char* fragment) const {
        const GLuint p = glCreateProgram();
        for (const auto& [type, text] :
             {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
            const GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &text, nullptr);
            glCompileShader(s);
            glAttachShader(p, s);
            glDeleteShader(s);
        }
        glBindAttribLocation(p, 0, "position");
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (ok) return p;
        glDeleteProgram(p);
        return 0;
    }
    GLuint buffer(GLenum target, GLsizeiptr size, const void* data) const {
        GLuint b = 0;
        glGenBuffers(1, &b);
        glBindBuffer(target, b);
        glBufferData(target, size, data, GL_STATIC_DRAW);
        return b;
    }
};

// kSize x kSize texels of one colour whose red names what they are.
std::vector<GLubyte> texels(int red, int size = kSize) {
    std::vector<GLubyte> out;
    for (int i = 0; i < size * size; ++i) out.insert(out.end(), {GLubyte(red), 20, 30, 255});
    return out;
}

// The red channel of the first texel of each layer of a 2D array's level.
void recordLayers(const Gl& g, dritest::PeerRecorder& rec, GLuint array, int level, int size) {
    std::vector<GLubyte> all(size_t(size) * size * kLayers * 4);
    g.glBindTexture(GL_TEXTURE_2D_ARRAY, array);
    g.glGetTexImage(GL_TEXTURE_2D_ARRAY, level, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    for (int layer = 0; layer < kLayers; ++layer) rec.value(all[size_t(layer) * size * size * 4]);
}

// Copies between views of one level of a mipmapped 2D texture and of one
// layer of a 2D array: each view's level 0 and layer 0 are its storage's
// first level and layer of the view.
void copiesBetweenViews(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint textures[6] = {};
    g.glGenTextures(6, textures);
    const GLuint mipmapped = textures[0], levelOne = textures[1], levelTwo = textures[2];
    g.glBindTexture(GL_TEXTURE_2D, mipmapped);
    g.glTexStorage2D(GL_TEXTURE_2D, 3, GL_RGBA8, 8, 8);
    for (int level = 0; level < 3; ++level)
        g.glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, 8 >> level, 8 >> level, GL_RGBA, GL_UNSIGNED_BYTE,
                          texels(10 + level, 8 >> level).data());
    g.glTextureView(levelOne, GL_TEXTURE_2D, mipmapped, GL_RGBA8, 1, 2, 0, 1);
    g.glTextureView(levelTwo, GL_TEXTURE_2D, mipmapped, GL_RGBA8, 2, 1, 0, 1);
    rec.error();
    // The view of level 2 into the second level of the view of level 1
    // (the storage's level 2 into itself, shifted), then the view of
    // level 1's first level into the storage's level 0.
    g.glCopyImageSubData(levelTwo, GL_TEXTURE_2D, 0, 0, 0, 0, levelOne, GL_TEXTURE_2D, 1, 1, 1, 0, 1, 1, 1);
    rec.error();
    g.glCopyImageSubData(levelOne, GL_TEXTURE_2D, 0, 0, 0, 0, mipmapped, GL_TEXTURE_2D, 0, 4, 4, 0, 4, 4, 1);
    rec.error();
    // A level past the view's own is refused, though its storage has it.
    g.glCopyImageSubData(levelTwo, GL_TEXTURE_2D, 1, 0, 0, 0, mipmapped, GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1);
    rec.error();
    for (int level = 0; level < 3; ++level) {
        const int size = 8 >> level;
        std::vector<GLubyte> got(size_t(size) * size * 4);
        g.glBindTexture(GL_TEXTURE_2D, mipmapped);
        g.glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        for (int at : {0, size * size - 1}) rec.value(got[size_t(at) * 4]);
    }

    const GLuint array = textures[3], layerFour = textures[4], layersOneToThree = textures[5];
    g.glBindTexture(GL_TEXTURE_2D_ARRAY, array);
    g.glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, kSize, kSize, kLayers);
    for (int layer = 0; layer < kLayers; ++layer)
        g.glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, kSize, kSize, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                          texels(100 + layer).data());
    g.glTextureView(layerFour, GL_TEXTURE_2D, array, GL_RGBA8, 0, 1, 4, 1);
    g.glTextureView(layersOneToThree, GL_TEXTURE_2D_ARRAY, array, GL_RGBA8, 0, 1, 1, 3);
    rec.error();
    // Layer 4 (the 2D view) into the array view's layer 2 (the storage's
    // layer 3), and the array view's layer 0 (the storage's layer 1) into
    // the 2D view.
    g.glCopyImageSubData(layerFour, GL_TEXTURE_2D, 0, 0, 0, 0, layersOneToThree, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 2, kSize,
                         kSize, 1);
    rec.error();
    g.glCopyImageSubData(layersOneToThree, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, layerFour, GL_TEXTURE_2D, 0, 0, 0, 0, kSize,
                         kSize, 1);
    rec.error();
    // The array view has three layers: a fourth is outside it.
    g.glCopyImageSubData(layerFour, GL_TEXTURE_2D, 0, 0, 0, 0, layersOneToThree, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 3, kSize,
                         kSize, 1);
    rec.error();
    recordLayers(g, rec, array, 0, kSize);
    rec.error();
    g.glDeleteTextures(6, textures);
}

constexpr const char* kVertex = R"(#version 150
in vec4 position;
void main() { gl_Position = position; }
)";

constexpr const char* kLoadLayer = R"(#version 150
#extension GL_ARB_shader_image_load_store : require
layout(rgba8) readonly uniform image2DArray layers;
uniform int layer;
out vec4 colour;
void main() { colour = imageLoad(layers, ivec3(0, 0, layer)); }
)";

// One program draws with views of a 2D array made after its layers were
// given (so they are still the driver's to upload) and bound to image unit
// 0 in turn, each view starting at another layer.
void imageLoadsThroughViews(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    const dritest::FboTarget<Gl> target(g, 8, 8);
    rec.value(target.complete());
    g.glViewport(0, 0, 8, 8);
    GLuint array = 0;
    g.glGenTextures(1, &array);
    g.glBindTexture(GL_TEXTURE_2D_ARRAY, array);
    g.glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, kSize, kSize, kLayers);
    for (int layer = 0; layer < kLayers; ++layer)
        g.glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, kSize, kSize, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                          texels(40 * layer).data());
    const GLuint program = g.program(kVertex, kLoadLayer);
    rec.value(program != 0);
    g.glUseProgram(program);
    GLuint vao = 0;
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const GLuint corners = g.buffer(GL_ARRAY_BUFFER, sizeof quad, quad);
    g.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.glEnableVertexAttribArray(0);
    g.glUniform1i(g.glGetUniformLocation(program, "layer"), 1);
    for (const int first : {0, 1, 3}) {
        GLuint view = 0;
        g.glGenTextures(1, &view);
        g.glTextureView(view, GL_TEXTURE_2D_ARRAY, array, GL_RGBA8, 0, 1, first, kLayers - first);
        // The last view is bound by the form that takes each texture's own
        // format: its first layer's.
        if (first == 3)
            g.glBindImageTextures(0, 1, &view);
        else
            g.glBindImageTexture(0, view, 0, GL_TRUE, 0, GL_READ_ONLY, GL_RGBA8);
        rec.error();
        g.glClearColor(0, 0, 1, 0);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        GLubyte pixel[4] = {};
        g.glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        for (GLubyte c : pixel) rec.value(c);
        g.glDeleteTextures(1, &view);
    }
    rec.error();
    g.glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
    g.glDeleteBuffers(1, &corners);
    g.glDeleteVertexArrays(1, &vao);
    g.glDeleteProgram(program);
    g.glDeleteTextures(1, &array);
}

class TextureViewRangesPeer : public dritest::PeerSequenceTest {};

TEST_F(TextureViewRangesPeer, CopiesNameTheViewsLevelsAndLayersAsOnLlvmpipe) {
    compareWithLlvmpipe(copiesBetweenViews);
}

TEST_F(TextureViewRangesPeer, ImageUnitsReadTheViewsLayersAsOnLlvmpipe) { compareWithLlvmpipe(imageLoadsThroughViews); }

}  // namespace
