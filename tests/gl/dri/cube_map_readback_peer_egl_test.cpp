// glGetTextureImage of a cube map, through libgbm and EGL on the simulated
// GPU against Mesa's llvmpipe in the same run: the level is its six faces,
// read one after the other as the images of a volume, into client memory or
// a pixel-pack buffer, from a cube map of its own or a cube view of a
// cube-map array's second cube; a buffer too small for six faces is
// refused. The sequence records the first texel of each face read back.
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 2;
constexpr int kFaceBytes = kSize * kSize * 4;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glGenTextures);
    GL_PROC(PFNGLCREATETEXTURESPROC, glCreateTextures);
    GL_PROC(PFNGLTEXTURESTORAGE2DPROC, glTextureStorage2D);
    GL_PROC(PFNGLTEXTURESTORAGE3DPROC, glTextureStorage3D);
    GL_PROC(PFNGLTEXTURESUBIMAGE3DPROC, glTextureSubImage3D);
    GL_PROC(PFNGLTEXTUREVIEWPROC, glTextureView);
    GL_PROC(PFNGLGETTEXTUREIMAGEPROC, glGetTextureImage);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
};

// Faces (or layers) whose texels all hold red = 10 * (first + index + 1).
std::vector<GLubyte> faces(int count, int first = 0) {
    std::vector<GLubyte> out;
    for (int f = 0; f < count; ++f)
        for (int i = 0; i < kSize * kSize; ++i) out.insert(out.end(), {GLubyte(10 * (first + f + 1)), 1, 2, 255});
    return out;
}

void recordFaces(dritest::PeerRecorder& rec, const std::vector<GLubyte>& read) {
    for (int f = 0; f < 6; ++f) rec.value(read[size_t(f) * kFaceBytes]);
}

void readCubeMaps(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint cube = 0, array = 0;
    g.glCreateTextures(GL_TEXTURE_CUBE_MAP, 1, &cube);
    g.glTextureStorage2D(cube, 1, GL_RGBA8, kSize, kSize);
    g.glTextureSubImage3D(cube, 0, 0, 0, 0, kSize, kSize, 6, GL_RGBA, GL_UNSIGNED_BYTE, faces(6).data());
    rec.error();
    std::vector<GLubyte> read(6 * kFaceBytes, 0);
    g.glGetTextureImage(cube, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(read.size()), read.data());
    rec.error();
    recordFaces(rec, read);
    // Room for five faces is too little.
    g.glGetTextureImage(cube, 0, GL_RGBA, GL_UNSIGNED_BYTE, 5 * kFaceBytes, read.data());
    rec.error();

    GLuint pack = 0;
    g.glGenBuffers(1, &pack);
    g.glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
    g.glBufferData(GL_PIXEL_PACK_BUFFER, 6 * kFaceBytes, nullptr, GL_STREAM_READ);
    g.glGetTextureImage(cube, 0, GL_RGBA, GL_UNSIGNED_BYTE, 6 * kFaceBytes, nullptr);
    rec.error();
    std::vector<GLubyte> packed(6 * kFaceBytes, 0);
    g.glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(packed.size()), packed.data());
    recordFaces(rec, packed);
    g.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    g.glDeleteBuffers(1, &pack);

    // A cube view of the second cube of a two-cube array.
    g.glCreateTextures(GL_TEXTURE_CUBE_MAP_ARRAY, 1, &array);
    g.glTextureStorage3D(array, 1, GL_RGBA8, kSize, kSize, 12);
    g.glTextureSubImage3D(array, 0, 0, 0, 0, kSize, kSize, 12, GL_RGBA, GL_UNSIGNED_BYTE, faces(12).data());
    GLuint view = 0;
    g.glGenTextures(1, &view);
    g.glTextureView(view, GL_TEXTURE_CUBE_MAP, array, GL_RGBA8, 0, 1, 6, 6);
    rec.error();
    std::fill(read.begin(), read.end(), 0);
    g.glGetTextureImage(view, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(read.size()), read.data());
    rec.error();
    recordFaces(rec, read);
    const GLuint textures[3] = {view, array, cube};
    g.glDeleteTextures(3, textures);
}

class CubeMapReadbackPeer : public dritest::PeerSequenceTest {};

TEST_F(CubeMapReadbackPeer, TheLevelIsItsSixFacesAsOnLlvmpipe) { compareWithLlvmpipe(readCubeMaps); }

}  // namespace
