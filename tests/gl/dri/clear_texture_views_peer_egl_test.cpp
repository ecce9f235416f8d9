// glClearTexImage through a view of some layers of a 2D array, through
// libgbm and EGL on the simulated GPU against Mesa's llvmpipe in the same
// run: the view's layers take the value and the storage's other layers keep
// theirs, read back through a framebuffer attached to each layer and by
// glGetTexImage of the whole array.
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/framebuffer_procs.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

struct Gl : dritest::FramebufferProcs {
    GL_PROC1(glGetError);
    GL_PROC1(glReadPixels);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glGetTexImage);
    GL_PROC(PFNGLTEXSTORAGE3DPROC, glTexStorage3D);
    GL_PROC(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D);
    GL_PROC(PFNGLTEXTUREVIEWPROC, glTextureView);
    GL_PROC(PFNGLCLEARTEXIMAGEPROC, glClearTexImage);
    GL_PROC(PFNGLCLEARTEXSUBIMAGEPROC, glClearTexSubImage);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURELAYERPROC, glFramebufferTextureLayer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
};

struct ViewCase {
    int size;       // width and height of the array
    int layers;     // layers of the array
    int minLayer;   // the view's first layer
    int numLayers;  // and its count
    GLenum target;  // the view's target
};

// The piglit-sized case (one texel, two layers) first, then wider arrays
// with views in the middle and at the end, as 2D and as array views.
constexpr ViewCase kCases[] = {
    {1, 2, 0, 1, GL_TEXTURE_2D_ARRAY}, {1, 2, 1, 1, GL_TEXTURE_2D_ARRAY}, {4, 4, 1, 2, GL_TEXTURE_2D_ARRAY},
    {4, 4, 3, 1, GL_TEXTURE_2D},       {8, 3, 0, 1, GL_TEXTURE_2D},       {8, 3, 1, 2, GL_TEXTURE_2D_ARRAY},
};

// Each layer's texels, red naming the layer.
std::vector<GLubyte> layerTexels(int size, int layers) {
    std::vector<GLubyte> out;
    for (int layer = 0; layer < layers; ++layer)
        for (int i = 0; i < size * size; ++i) out.insert(out.end(), {GLubyte(40 + layer), 20, 30, 255});
    return out;
}

// The first and last texel of a layer, read through a framebuffer that is
// made for the read, as piglit's probes make theirs.
void recordLayerThroughFramebuffer(const Gl& g, dritest::PeerRecorder& rec, GLenum target, GLuint texture, int layer,
                                   int size) {
    GLuint fb = 0;
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    if (target == GL_TEXTURE_2D)
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    else
        g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, layer);
    std::vector<GLubyte> px(size_t(size) * size * 4);
    g.glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (size_t at : {size_t(0), px.size() - 4})
        for (int c = 0; c < 4; ++c) rec.value(px[at + c]);
    rec.error();
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
}

void clearsThroughViews(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    for (const ViewCase& c : kCases) {
        GLuint textures[2] = {};
        g.glGenTextures(2, textures);
        const GLuint array = textures[0], view = textures[1];
        g.glBindTexture(GL_TEXTURE_2D_ARRAY, array);
        g.glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, c.size, c.size, c.layers);
        rec.error();
        g.glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, c.size, c.size, c.layers, GL_RGBA, GL_UNSIGNED_BYTE,
                          layerTexels(c.size, c.layers).data());
        rec.error();
        g.glTextureView(view, c.target, array, GL_RGBA8, 0, 1, GLuint(c.minLayer), GLuint(c.numLayers));
        rec.error();
        const float green[4] = {0, 1, 0, 1};
        g.glClearTexImage(view, 0, GL_RGBA, GL_FLOAT, green);
        rec.error();
        // The view's own layers, then every layer of the storage, the last
        // first as piglit reads them.
        for (int layer = 0; layer < c.numLayers; ++layer)
            recordLayerThroughFramebuffer(g, rec, c.target, view, layer, c.size);
        for (int layer = c.layers - 1; layer >= 0; --layer)
            recordLayerThroughFramebuffer(g, rec, GL_TEXTURE_2D_ARRAY, array, layer, c.size);
        std::vector<GLubyte> all(size_t(c.size) * c.size * c.layers * 4);
        g.glBindTexture(GL_TEXTURE_2D_ARRAY, array);
        g.glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        for (int layer = 0; layer < c.layers; ++layer)
            for (int ch = 0; ch < 4; ++ch) rec.value(all[size_t(layer) * c.size * c.size * 4 + ch]);
        rec.error();
        g.glDeleteTextures(2, textures);
    }
}

class ClearTextureViewsPeer : public dritest::PeerSequenceTest {};

TEST_F(ClearTextureViewsPeer, AViewsClearReachesItsLayersOnlyAsOnLlvmpipe) { compareWithLlvmpipe(clearsThroughViews); }

}  // namespace
