// The core-profile texture entries as an application calls them through
// libgbm and EGL: tables of bad arguments with the GL error each family
// gives (image definition, compressed images, sub-images, copies,
// read-back; names, binding, parameters, samplers and image units), what
// the accepted calls leave behind and read back, the checks that hold with
// argument checking off, and the calls an unchecked context must survive.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/chip/rm_resource.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/context/image_units.h"
#include "gl/objects/sampler_object.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

// The GL commands the tests call, as an application gets them.
struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGenTextures);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage1D);
    GL_PROC1(glTexImage2D);
    GL_PROC(PFNGLTEXIMAGE3DPROC, glTexImage3D);
    GL_PROC1(glTexSubImage2D);
    GL_PROC(PFNGLTEXIMAGE2DMULTISAMPLEPROC, glTexImage2DMultisample);
    GL_PROC(PFNGLTEXIMAGE3DMULTISAMPLEPROC, glTexImage3DMultisample);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glClear);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLCOMPRESSEDTEXIMAGE1DPROC, glCompressedTexImage1D);
    GL_PROC(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D);
    GL_PROC(PFNGLCOMPRESSEDTEXIMAGE3DPROC, glCompressedTexImage3D);
    GL_PROC(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, glCompressedTexSubImage2D);
    GL_PROC1(glCopyTexImage2D);
    GL_PROC1(glCopyTexSubImage1D);
    GL_PROC1(glCopyTexSubImage2D);
    GL_PROC(PFNGLCOPYTEXSUBIMAGE3DPROC, glCopyTexSubImage3D);
    GL_PROC1(glGetTexImage);
    GL_PROC(PFNGLGETCOMPRESSEDTEXIMAGEPROC, glGetCompressedTexImage);
    GL_PROC(PFNGLGETNCOMPRESSEDTEXIMAGEARBPROC, glGetnCompressedTexImageARB);
    GL_PROC(PFNGLGETNTEXIMAGEARBPROC, glGetnTexImageARB);
    GL_PROC1(glGetTexLevelParameteriv);
    GL_PROC1(glGetTexLevelParameterfv);
    GL_PROC1(glPixelStorei);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLACTIVETEXTUREPROC, glActiveTexture);
    GL_PROC(PFNGLBINDTEXTURESPROC, glBindTextures);
    GL_PROC(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexParameterfv);
    GL_PROC(PFNGLTEXPARAMETERIIVPROC, glTexParameterIiv);
    GL_PROC1(glGetTexParameteriv);
    GL_PROC1(glGetTexParameterfv);
    GL_PROC(PFNGLGETTEXPARAMETERIIVPROC, glGetTexParameterIiv);
    GL_PROC(PFNGLGENSAMPLERSPROC, glGenSamplers);
    GL_PROC(PFNGLDELETESAMPLERSPROC, glDeleteSamplers);
    GL_PROC(PFNGLISSAMPLERPROC, glIsSampler);
    GL_PROC(PFNGLBINDSAMPLERPROC, glBindSampler);
    GL_PROC(PFNGLBINDSAMPLERSPROC, glBindSamplers);
    GL_PROC(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri);
    GL_PROC(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf);
    GL_PROC(PFNGLSAMPLERPARAMETERFVPROC, glSamplerParameterfv);
    GL_PROC(PFNGLGETSAMPLERPARAMETERIVPROC, glGetSamplerParameteriv);
    GL_PROC(PFNGLGETSAMPLERPARAMETERFVPROC, glGetSamplerParameterfv);
    GL_PROC(PFNGLBINDIMAGETEXTUREPROC, glBindImageTexture);
    GL_PROC(PFNGLBINDIMAGETEXTURESPROC, glBindImageTextures);
};

// One call and the error it leaves.
struct BadCall {
    const char* what;
    std::function<void(const Gl&)> call;
    GLenum error;
};

class TextureEntries : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(context->coreProfile);
    }
    void run(const Gl& g, const BadCall* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            cases[i].call(g);
            EXPECT_EQ(g.glGetError(), cases[i].error) << cases[i].what;
        }
    }
    // The level record of the active unit's texture of a target index.
    const TextureImage* level(TextureTargetIndex index, uint32_t face, uint32_t level) {
        return textureImage(boundTexture(context, context->state.texture.activeUnit, index), face, level);
    }
    GLContext* context = nullptr;
};

// RGTC2 (two 8-byte blocks per 4 x 4 texels): a 16 x 16 image is 256 bytes.
constexpr GLsizei kRgtc2Bytes16 = 256;

TEST_F(TextureEntries, ImageCommandsAnswerWithTheirErrors) {
    const Gl g;
    GLuint textures[4] = {};
    g.glGenTextures(4, textures);
    static const uint8_t texels[16 * 16 * 4] = {};
    static const uint8_t blocks[kRgtc2Bytes16] = {};
    GLuint buffer = 0;
    g.glGenBuffers(1, &buffer);
    const BadCall cases[] = {
        // Definition: targets, levels, sizes past the limits, format pairs.
        {"bind 2D", [&](const Gl& g) { g.glBindTexture(GL_TEXTURE_2D, textures[0]); }, GL_NO_ERROR},
        {"1D entry, 2D target",
         [](const Gl& g) { g.glTexImage1D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels); },
         GL_INVALID_ENUM},
        {"2D multisample target",
         [](const Gl& g) {
             g.glTexImage2D(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         },
         GL_INVALID_ENUM},
        {"border in a core context",
         [](const Gl& g) { g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 6, 6, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); },
         GL_INVALID_VALUE},
        {"level past the levels",
         [](const Gl& g) { g.glTexImage2D(GL_TEXTURE_2D, 15, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); },
         GL_INVALID_VALUE},
        {"width past the largest",
         [](const Gl& g) {
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32768, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         },
         GL_INVALID_VALUE},
        {"unknown type",
         [](const Gl& g) { g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_RGBA, texels); },
         GL_INVALID_ENUM},
        {"packed type of three with four",
         [](const Gl& g) {
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, texels);
         },
         GL_INVALID_OPERATION},
        {"BPTC with data (compressed on the way)",
         [](const Gl& g) {
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            texels);
         },
         GL_NO_ERROR},
        {"ETC2 with data",
         [](const Gl& g) {
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA8_ETC2_EAC, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            texels);
         },
         GL_INVALID_OPERATION},
        {"BPTC without data",
         [](const Gl& g) {
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            nullptr);
         },
         GL_NO_ERROR},
        {"defined",
         [](const Gl& g) { g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels); },
         GL_NO_ERROR},
        {"empty image is no definition",
         [](const Gl& g) { g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels); },
         GL_NO_ERROR},
        {"cube face not square",
         [](const Gl& g) {
             g.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         },
         GL_INVALID_VALUE},
        {"proxy cube not square",
         [](const Gl& g) {
             g.glTexImage2D(GL_PROXY_TEXTURE_CUBE_MAP, 0, GL_RGBA8, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         },
         GL_NO_ERROR},
        {"cube-map array layers not of six",
         [](const Gl& g) {
             g.glTexImage3D(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_RGBA8, 16, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         },
         GL_INVALID_VALUE},
        {"3D multisample array target",
         [](const Gl& g) {
             g.glTexImage3D(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            nullptr);
         },
         GL_INVALID_ENUM},
        {"multisample entry, plain target",
         [](const Gl& g) { g.glTexImage2DMultisample(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4, GL_TRUE); }, GL_INVALID_ENUM},
        // A bound unpack buffer too small for the image.
        {"unpack buffer",
         [&](const Gl& g) {
             g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
             g.glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STATIC_DRAW);
         },
         GL_NO_ERROR},
        {"unpack buffer too small",
         [](const Gl& g) {
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            reinterpret_cast<const void*>(4));
         },
         GL_INVALID_OPERATION},
        {"unpack buffer holds it",
         [](const Gl& g) { g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); },
         GL_NO_ERROR},
        {"compressed data past the unpack buffer",
         [](const Gl& g) {
             g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RG_RGTC2, 16, 16, 0, kRgtc2Bytes16, nullptr);
         },
         GL_INVALID_ENUM},
        {"unbind unpack buffer", [](const Gl& g) { g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0); }, GL_NO_ERROR},
        // Compressed definition.
        {"RGTC2 16 x 16",
         [](const Gl& g) {
             g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RG_RGTC2, 16, 16, 0, kRgtc2Bytes16, blocks);
         },
         GL_NO_ERROR},
        {"RGTC2 a byte short",
         [](const Gl& g) {
             g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RG_RGTC2, 16, 16, 0, kRgtc2Bytes16 - 1, blocks);
         },
         GL_INVALID_VALUE},
        {"compressed on a rectangle",
         [](const Gl& g) {
             g.glCompressedTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_COMPRESSED_RG_RGTC2, 16, 16, 0, kRgtc2Bytes16,
                                      blocks);
         },
         GL_INVALID_ENUM},
        {"compressed on a 1D array",
         [](const Gl& g) {
             g.glCompressedTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_COMPRESSED_RG_RGTC2, 16, 16, 0, kRgtc2Bytes16, blocks);
         },
         GL_INVALID_OPERATION},
        {"uncompressed internal format",
         [](const Gl& g) { g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, kRgtc2Bytes16, blocks); },
         GL_INVALID_ENUM},
        {"negative image size",
         [](const Gl& g) { g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RG_RGTC2, 16, 16, 0, -1, blocks); },
         GL_INVALID_VALUE},
        {"block store: skipped pixels off a block",
         [](const Gl& g) {
             g.glPixelStorei(GL_UNPACK_COMPRESSED_BLOCK_WIDTH, 4);
             g.glPixelStorei(GL_UNPACK_COMPRESSED_BLOCK_HEIGHT, 4);
             g.glPixelStorei(GL_UNPACK_COMPRESSED_BLOCK_SIZE, 16);
             g.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 2);
             g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RG_RGTC2, 16, 16, 0, kRgtc2Bytes16, blocks);
         },
         GL_INVALID_OPERATION},
        {"block store: skipped pixels on a block",
         [](const Gl& g) {
             g.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 4);
             g.glPixelStorei(GL_UNPACK_ROW_LENGTH, 32);
             std::vector<uint8_t> wide(1024);
             g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RG_RGTC2, 16, 16, 0, kRgtc2Bytes16, wide.data());
             g.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
             g.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
             g.glPixelStorei(GL_UNPACK_COMPRESSED_BLOCK_SIZE, 0);
         },
         GL_NO_ERROR},
        {"bind 3D", [&](const Gl& g) { g.glBindTexture(GL_TEXTURE_3D, textures[1]); }, GL_NO_ERROR},
        {"RGTC1 on a 3D texture",
         [](const Gl& g) {
             g.glCompressedTexImage3D(GL_TEXTURE_3D, 0, GL_COMPRESSED_RED_RGTC1, 4, 4, 4, 0, 32, blocks);
         },
         GL_INVALID_OPERATION},
        {"bind 2D array", [&](const Gl& g) { g.glBindTexture(GL_TEXTURE_2D_ARRAY, textures[2]); }, GL_NO_ERROR},
        {"RGTC1 on a 2D array",
         [](const Gl& g) {
             g.glCompressedTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_COMPRESSED_RED_RGTC1, 4, 4, 4, 0, 32, blocks);
         },
         GL_NO_ERROR},
        {"compressed 1D",
         [](const Gl& g) { g.glCompressedTexImage1D(GL_TEXTURE_1D, 0, GL_COMPRESSED_RED_RGTC1, 4, 0, 8, blocks); },
         GL_INVALID_OPERATION},
        {"compressed 1D of an uncompressed format",
         [](const Gl& g) { g.glCompressedTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, 8, blocks); }, GL_INVALID_ENUM},
        // Sub-images and copies.
        {"sub-image of a 3D target",
         [](const Gl& g) { g.glTexSubImage2D(GL_TEXTURE_3D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels); },
         GL_INVALID_ENUM},
        {"compressed sub-image of another format",
         [](const Gl& g) {
             g.glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_COMPRESSED_RED_RGTC1, 16, blocks);
         },
         GL_INVALID_OPERATION},
        {"compressed sub-image off a block",
         [](const Gl& g) {
             g.glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 2, 0, 4, 4, GL_COMPRESSED_RG_RGTC2, 16, blocks);
         },
         GL_INVALID_OPERATION},
        {"compressed sub-image",
         [](const Gl& g) {
             g.glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 4, 4, 4, GL_COMPRESSED_RG_RGTC2, 16, blocks);
         },
         GL_NO_ERROR},
        {"copy level before target", [](const Gl& g) { g.glCopyTexSubImage1D(GL_TEXTURE_2D, -1, 0, 0, 0, 1); },
         GL_INVALID_VALUE},
        {"copy 1D into 2D", [](const Gl& g) { g.glCopyTexSubImage1D(GL_TEXTURE_2D, 0, 0, 0, 0, 1); }, GL_INVALID_ENUM},
        {"copy into rectangle level 1",
         [](const Gl& g) { g.glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 1, 0, 0, 0, 0, 1, 1); }, GL_INVALID_VALUE},
        {"copy into a 3D level past the 3D levels",
         [](const Gl& g) { g.glCopyTexSubImage3D(GL_TEXTURE_3D, 12, 0, 0, 0, 0, 0, 1, 1); }, GL_INVALID_VALUE},
        {"copy image of a 3D target",
         [](const Gl& g) { g.glCopyTexImage2D(GL_TEXTURE_3D, 0, GL_RGBA8, 0, 0, 4, 4, 0); }, GL_INVALID_ENUM},
        // Read-back.
        {"read back a proxy",
         [](const Gl& g) { g.glGetTexImage(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); },
         GL_INVALID_ENUM},
        {"compressed read-back of a rectangle level 1",
         [](const Gl& g) { g.glGetCompressedTexImage(GL_TEXTURE_RECTANGLE, 1, nullptr); }, GL_INVALID_VALUE},
        {"compressed read-back of a cube without faces",
         [](const Gl& g) { g.glGetCompressedTexImage(GL_TEXTURE_CUBE_MAP, 0, nullptr); }, GL_INVALID_OPERATION},
        {"compressed read-back of an uncompressed level",
         [&](const Gl& g) {
             g.glBindTexture(GL_TEXTURE_2D, textures[3]);
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
             g.glGetCompressedTexImage(GL_TEXTURE_2D, 0, nullptr);
         },
         GL_INVALID_OPERATION},
        {"read-back of a rectangle level 1",
         [](const Gl& g) {
             uint8_t out[64];
             g.glGetTexImage(GL_TEXTURE_RECTANGLE, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
         },
         GL_INVALID_VALUE},
        {"read-back into a pack buffer at an offset off the element size",
         [&](const Gl& g) {
             g.glBindTexture(GL_TEXTURE_2D, textures[3]);
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
             EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
             GLuint buffer = 0;
             g.glGenBuffers(1, &buffer);
             g.glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
             g.glBufferData(GL_PIXEL_PACK_BUFFER, 256, nullptr, GL_STREAM_READ);
             g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_SHORT, reinterpret_cast<void*>(1));
             g.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
             g.glDeleteBuffers(1, &buffer);
         },
         GL_INVALID_OPERATION},
        {"bounded read-back a byte short",
         [](const Gl& g) {
             std::vector<uint8_t> out(64);
             g.glGetnTexImageARB(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, 63, out.data());
         },
         GL_INVALID_OPERATION},
        {"bounded compressed read-back a byte short",
         [&](const Gl& g) {
             std::vector<uint8_t> out(kRgtc2Bytes16);
             g.glBindTexture(GL_TEXTURE_2D, textures[0]);
             g.glGetnCompressedTexImageARB(GL_TEXTURE_2D, 0, kRgtc2Bytes16 - 1, out.data());
         },
         GL_INVALID_OPERATION},
        {"read-back of an integer format as colour",
         [&](const Gl& g) {
             g.glBindTexture(GL_TEXTURE_2D, textures[3]);
             std::vector<uint8_t> out(64);
             g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, out.data());
         },
         GL_INVALID_OPERATION},
    };
    run(g, cases, sizeof cases / sizeof cases[0]);
    g.glDeleteTextures(4, textures);
}

// What the accepted calls leave: proxy answers, layer counts, the level a
// zero-sized call keeps, and the texels and blocks read back.
// The level queries of the border and of the luminance and intensity
// channels left the core profile: GL_INVALID_ENUM there, the value left as
// it was; a compatibility context answers them.
TEST_F(TextureEntries, LegacyLevelQueriesAreRefusedInTheCoreProfile) {
    const GLenum kLegacy[] = {GL_TEXTURE_BORDER, GL_TEXTURE_LUMINANCE_SIZE, GL_TEXTURE_INTENSITY_SIZE,
                              GL_TEXTURE_LUMINANCE_TYPE, GL_TEXTURE_INTENSITY_TYPE};
    for (const dritest::EglApi* api : {&dritest::kEglCore45, &dritest::kEglCompat}) {
        SCOPED_TRACE(api->what);
        ASSERT_TRUE(session->makeCurrent(*api));
        const Gl g;
        const bool core = api == &dritest::kEglCore45;
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        for (GLenum pname : kLegacy) {
            GLint value = -7;
            g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, pname, &value);
            EXPECT_EQ(g.glGetError(), core ? GLenum(GL_INVALID_ENUM) : GLenum(GL_NO_ERROR)) << std::hex << pname;
            EXPECT_EQ(value, core ? -7 : 0) << std::hex << pname;
        }
        GLint width = 0;
        g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 4);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glDeleteTextures(1, &texture);
    }
}

TEST_F(TextureEntries, ImagesAreDefinedAndReadBack) {
    const Gl g;
    GLint value = -1;
    // A proxy query that fails is no error: its level is empty.
    g.glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 32768, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 0);
    g.glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &value);
    EXPECT_EQ(value, GL_RGBA);
    // An error pending before the query stays; the level is still emptied.
    g.glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 8);
    g.glBindTexture(GL_TEXTURE_2D, 12345);  // never generated
    g.glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 32768, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    g.glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 0);
    // Arguments no image can have are errors for a proxy too, and leave
    // the proxy's level as it was.
    g.glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    struct Malformed {
        GLint level;
        GLsizei width;
        GLint border;
        GLenum format, type, error;
    };
    const Malformed kMalformed[] = {
        {1000, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
        {-1, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
        {0, -4, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
        {0, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
        {0, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT, GL_INVALID_OPERATION},
    };
    for (const Malformed& m : kMalformed) {
        g.glTexImage2D(GL_PROXY_TEXTURE_2D, m.level, GL_RGBA8, m.width, 4, m.border, m.format, m.type, nullptr);
        EXPECT_EQ(g.glGetError(), m.error) << "level " << m.level << " width " << m.width << " border " << m.border;
        g.glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
        EXPECT_EQ(value, 8) << "level " << m.level << " width " << m.width << " border " << m.border;
    }

    GLuint textures[3] = {};
    g.glGenTextures(3, textures);
    // A 1D array's height is its layer count.
    g.glBindTexture(GL_TEXTURE_1D_ARRAY, textures[0]);
    g.glTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 16, 5, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_NE(level(kTexture1DArray, 0, 0), nullptr);
    EXPECT_EQ(level(kTexture1DArray, 0, 0)->layerCount, 5);

    // Texels in, texels out; a zero-sized call empties the level, and the
    // next definition fills it again.
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    uint8_t texels[4 * 4 * 4];
    for (size_t i = 0; i < sizeof texels; ++i) texels[i] = uint8_t(i * 7 + 3);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 0);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 4);
    GLfloat height = 0;
    g.glGetTexLevelParameterfv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(height, 4.0f);
    uint8_t out[sizeof texels] = {};
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(std::vector<uint8_t>(out, out + sizeof out), std::vector<uint8_t>(texels, texels + sizeof texels));

    // Compressed blocks in and out unchanged, a region replaced in place
    // (a level of an incomplete texture: its CPU copy holds the blocks).
    g.glBindTexture(GL_TEXTURE_2D, textures[2]);
    std::vector<uint8_t> blocks(kRgtc2Bytes16);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = uint8_t(i * 13 + 1);
    g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RG_RGTC2, 16, 16, 0, kRgtc2Bytes16, blocks.data());
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &value);
    EXPECT_EQ(value, kRgtc2Bytes16);
    std::vector<uint8_t> region(16, 0xA5);
    g.glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 0, 4, 4, GL_COMPRESSED_RG_RGTC2, 16, region.data());
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    memcpy(&blocks[16], region.data(), 16);  // the second block of the first block row
    std::vector<uint8_t> read(kRgtc2Bytes16);
    g.glGetnCompressedTexImageARB(GL_TEXTURE_2D, 0, kRgtc2Bytes16, read.data());
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(read, blocks);
    g.glDeleteTextures(3, textures);
}

// Multisample images: the sample count is one the chip makes, a failing
// proxy query empties the proxy and raises nothing (an error pending before
// it stays), a real image gets a multisampled resource, and a new image
// reaches the framebuffers that have the texture attached.
TEST_F(TextureEntries, MultisampleImagesRoundProxyAllocateAndInvalidate) {
    const Gl g;
    GLint maxSamples = 0, value = -1;
    g.glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &maxSamples);
    ASSERT_GE(maxSamples, 4);
    GLuint textures[3] = {};
    g.glGenTextures(3, textures);
    const struct {
        GLsizei asked;
        GLint made;
    } counts[] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {maxSamples, maxSamples}};
    g.glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, textures[0]);
    for (const auto& k : counts) {
        if (k.asked > maxSamples) continue;
        SCOPED_TRACE(k.asked);
        g.glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, k.asked, GL_RGBA8, 8, 4, GL_TRUE);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &value);
        EXPECT_EQ(value, k.made);
    }
    // Proxies: a good query fills the level, a failing one empties it.
    for (GLenum proxy : {GL_PROXY_TEXTURE_2D_MULTISAMPLE, GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY}) {
        SCOPED_TRACE(proxy);
        auto query = [&](GLsizei samples) {
            if (proxy == GL_PROXY_TEXTURE_2D_MULTISAMPLE)
                g.glTexImage2DMultisample(proxy, samples, GL_RGBA8, 16, 16, GL_FALSE);
            else
                g.glTexImage3DMultisample(proxy, samples, GL_RGBA8, 16, 16, 3, GL_FALSE);
        };
        query(2);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glGetTexLevelParameteriv(proxy, 0, GL_TEXTURE_WIDTH, &value);
        EXPECT_EQ(value, 16);
        query(maxSamples + 1);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glGetTexLevelParameteriv(proxy, 0, GL_TEXTURE_WIDTH, &value);
        EXPECT_EQ(value, 0);
        g.glGetTexLevelParameteriv(proxy, 0, GL_TEXTURE_INTERNAL_FORMAT, &value);
        EXPECT_EQ(value, GL_RGBA);
        query(2);
        g.glBindTexture(GL_TEXTURE_2D, 12345);  // never generated
        query(maxSamples + 1);
        EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glGetTexLevelParameteriv(proxy, 0, GL_TEXTURE_WIDTH, &value);
        EXPECT_EQ(value, 0);
    }
    // A real target that fails keeps its error.
    g.glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, maxSamples + 1, GL_RGBA8, 8, 4, GL_TRUE);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));

    // Two attachments of one sample count are complete; a new image of
    // another count makes the framebuffer incomplete at once.
    g.glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, 8, 8, GL_TRUE);
    g.glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, textures[1]);
    g.glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, 8, 8, GL_TRUE);
    GLuint framebuffer = 0;
    g.glGenFramebuffers(1, &framebuffer);
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, textures[0], 0);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D_MULTISAMPLE, textures[1], 0);
    EXPECT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // Drawn into, the texture has a resource of its sample count.
    g.glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const TextureObject* t = boundTexture(context, context->state.texture.activeUnit, kTexture2DMultisample);
    const auto* record = static_cast<const HwTexture*>(t->hwTexture);
    ASSERT_TRUE(record && record->storage && record->storage->resource);
    EXPECT_EQ(record->storage->resource->SampleCount, 4u);
    // Nothing is copied out of a multisampled framebuffer: both copies
    // refuse it as an invalid operation.
    g.glBindTexture(GL_TEXTURE_2D, textures[2]);
    g.glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 4, 4, 0);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 4, 4);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    g.glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, textures[1]);
    g.glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 2, GL_RGBA8, 8, 8, GL_TRUE);
    EXPECT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE));
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &framebuffer);
    g.glDeleteTextures(3, textures);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureEntries, ObjectParameterSamplerAndImageUnitCommands) {
    const Gl g;
    GLuint textures[4] = {}, samplers[1] = {};
    g.glGenTextures(4, textures);
    g.glGenSamplers(1, samplers);
    const GLuint s = samplers[0];
    const BadCall cases[] = {
        // Names, units and binding.
        {"negative count", [](const Gl& g) { g.glGenTextures(-1, nullptr); }, GL_INVALID_VALUE},
        {"unit past the combined units", [](const Gl& g) { g.glActiveTexture(GL_TEXTURE0 + 80); }, GL_INVALID_ENUM},
        {"last unit", [](const Gl& g) { g.glActiveTexture(GL_TEXTURE0 + 79); }, GL_NO_ERROR},
        {"first unit", [](const Gl& g) { g.glActiveTexture(GL_TEXTURE0); }, GL_NO_ERROR},
        {"name never generated", [](const Gl& g) { g.glBindTexture(GL_TEXTURE_2D, 12345); }, GL_INVALID_OPERATION},
        {"name 0", [](const Gl& g) { g.glBindTexture(GL_TEXTURE_2D, 0); }, GL_NO_ERROR},
        {"target without textures", [&](const Gl& g) { g.glBindTexture(GL_RGBA, textures[0]); }, GL_INVALID_ENUM},
        {"bind 2D", [&](const Gl& g) { g.glBindTexture(GL_TEXTURE_2D, textures[0]); }, GL_NO_ERROR},
        {"bound as another target", [&](const Gl& g) { g.glBindTexture(GL_TEXTURE_3D, textures[0]); },
         GL_INVALID_OPERATION},
        {"multi-bind past the units", [&](const Gl& g) { g.glBindTextures(78, 3, textures); }, GL_INVALID_OPERATION},
        // Parameters.
        {"border colour scalar", [](const Gl& g) { g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 0); },
         GL_INVALID_ENUM},
        {"filter of a multisample texture",
         [](const Gl& g) { g.glTexParameteri(GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST); },
         GL_INVALID_ENUM},
        {"parameter of a buffer texture",
         [](const Gl& g) { g.glTexParameteri(GL_TEXTURE_BUFFER, GL_TEXTURE_MAX_LEVEL, 0); }, GL_INVALID_ENUM},
        {"unknown parameter", [](const Gl& g) { g.glTexParameteri(GL_TEXTURE_2D, GL_RGBA, 0); }, GL_INVALID_ENUM},
        {"filter value", [](const Gl& g) { g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_REPEAT); },
         GL_INVALID_ENUM},
        {"filter", [](const Gl& g) { g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST); },
         GL_NO_ERROR},
        {"query of an external image, integer",
         [](const Gl& g) {
             GLint v = 0;
             g.glGetTexParameteriv(0x8D65, GL_TEXTURE_MIN_FILTER, &v);
         },
         GL_INVALID_ENUM},
        {"query of an external image, float",
         [](const Gl& g) {
             GLfloat v = 0;
             g.glGetTexParameterfv(0x8D65, GL_TEXTURE_MIN_FILTER, &v);
         },
         GL_NO_ERROR},
        {"level query of the cube target",
         [](const Gl& g) {
             GLfloat v = 0;
             g.glGetTexLevelParameterfv(GL_TEXTURE_CUBE_MAP, 0, GL_TEXTURE_WIDTH, &v);
         },
         GL_INVALID_ENUM},
        {"level query of a face",
         [](const Gl& g) {
             GLfloat v = -1;
             g.glGetTexLevelParameterfv(GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, GL_TEXTURE_WIDTH, &v);
         },
         GL_NO_ERROR},
        {"mipmaps of a rectangle", [](const Gl& g) { g.glGenerateMipmap(GL_TEXTURE_RECTANGLE); }, GL_INVALID_ENUM},
        {"mipmaps of a cube with a face missing",
         [&](const Gl& g) {
             g.glBindTexture(GL_TEXTURE_CUBE_MAP, textures[1]);
             g.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
             g.glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
         },
         GL_INVALID_OPERATION},
        {"mipmaps of an integer base level",
         [&](const Gl& g) {
             g.glBindTexture(GL_TEXTURE_2D, textures[3]);
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8UI, 4, 4, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, nullptr);
             g.glGenerateMipmap(GL_TEXTURE_2D);
         },
         GL_INVALID_OPERATION},
        {"mipmaps of a depth-stencil base level",
         [&](const Gl& g) {
             g.glBindTexture(GL_TEXTURE_2D, textures[3]);
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, 4, 4, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                            nullptr);
             g.glGenerateMipmap(GL_TEXTURE_2D);
         },
         GL_INVALID_OPERATION},
        // Samplers.
        {"negative sampler count", [](const Gl& g) { g.glGenSamplers(-1, nullptr); }, GL_INVALID_VALUE},
        {"negative sampler delete count", [](const Gl& g) { g.glDeleteSamplers(-1, nullptr); }, GL_INVALID_VALUE},
        {"sRGB decode on a sampler",
         [=](const Gl& g) { g.glSamplerParameteri(s, GL_TEXTURE_SRGB_DECODE_EXT, GL_DECODE_EXT); }, GL_NO_ERROR},
        {"another value of sRGB decode on a sampler",
         [=](const Gl& g) { g.glSamplerParameteri(s, GL_TEXTURE_SRGB_DECODE_EXT, GL_LINEAR); }, GL_INVALID_ENUM},
        {"border colour scalar on a sampler",
         [=](const Gl& g) { g.glSamplerParameteri(s, GL_TEXTURE_BORDER_COLOR, 0); }, GL_INVALID_ENUM},
        {"anisotropy below one", [=](const Gl& g) { g.glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY_EXT, 0.5f); },
         GL_INVALID_VALUE},
        {"wrap value", [=](const Gl& g) { g.glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_NEAREST); }, GL_INVALID_ENUM},
        {"sampler never generated", [](const Gl& g) { g.glSamplerParameteri(777, GL_TEXTURE_WRAP_S, GL_REPEAT); },
         GL_INVALID_OPERATION},
        {"sampler unit past the units", [=](const Gl& g) { g.glBindSampler(80, s); }, GL_INVALID_VALUE},
        {"bind sampler never generated", [](const Gl& g) { g.glBindSampler(0, 777); }, GL_INVALID_OPERATION},
        {"sampler multi-bind past the units", [&](const Gl& g) { g.glBindSamplers(79, 2, samplers); },
         GL_INVALID_OPERATION},
        // Image units.
        {"image unit past the units",
         [&](const Gl& g) { g.glBindImageTexture(16, textures[0], 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8); },
         GL_INVALID_VALUE},
        {"image access", [&](const Gl& g) { g.glBindImageTexture(0, textures[0], 0, GL_FALSE, 0, GL_RGBA, GL_RGBA8); },
         GL_INVALID_VALUE},
        {"image format",
         [&](const Gl& g) { g.glBindImageTexture(0, textures[0], 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGB8); },
         GL_INVALID_VALUE},
        {"image texture never generated",
         [](const Gl& g) { g.glBindImageTexture(0, 4321, 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8); }, GL_INVALID_VALUE},
        {"image multi-bind past the units", [&](const Gl& g) { g.glBindImageTextures(7, 2, textures); },
         GL_INVALID_OPERATION},
        {"image multi-bind of an RGB8 texture",
         [&](const Gl& g) {
             g.glBindTexture(GL_TEXTURE_2D, textures[2]);
             g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
             g.glBindImageTextures(0, 1, &textures[2]);
         },
         GL_INVALID_OPERATION},
    };
    run(g, cases, sizeof cases / sizeof cases[0]);
    g.glDeleteTextures(4, textures);
    g.glDeleteSamplers(1, samplers);
}

// Values set are the values read back, and the multi-bind entries bind
// what they can.
TEST_F(TextureEntries, ValuesAndBindingsReadBack) {
    const Gl g;
    GLuint textures[3] = {}, sampler = 0;
    g.glGenTextures(3, textures);
    g.glGenSamplers(1, &sampler);
    GLint value = 0;
    g.glBindTexture(GL_TEXTURE_2D, textures[0]);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    const GLint border[4] = {1, -2, 3, 70000};
    g.glTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    GLint borderOut[4] = {};
    g.glGetTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, borderOut);
    EXPECT_EQ(std::vector<GLint>(borderOut, borderOut + 4), std::vector<GLint>(border, border + 4));

    EXPECT_EQ(g.glIsSampler(sampler), GLboolean(GL_TRUE));
    g.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    g.glGetSamplerParameteriv(sampler, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_MIRRORED_REPEAT);
    const GLfloat color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    g.glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, color);
    GLfloat colorOut[4] = {};
    g.glGetSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colorOut);
    EXPECT_EQ(std::vector<GLfloat>(colorOut, colorOut + 4), std::vector<GLfloat>(color, color + 4));
    g.glBindSampler(3, sampler);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    TextureContextState* units = context->modules.textures;
    EXPECT_EQ(static_cast<SamplerObject*>(units->bindings[3].slots[kUnitSamplerSlot])->head.name, sampler);

    // One unit failing leaves the others bound and the active unit as it was.
    g.glActiveTexture(GL_TEXTURE5);
    const GLuint pair[2] = {textures[0], 999};
    g.glBindTextures(0, 2, pair);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(context->state.texture.activeUnit, 5u);
    EXPECT_EQ(units->units[0].boundName[kTexture2D], textures[0]);
    // A null list unbinds every target of the units.
    g.glBindTexture(GL_TEXTURE_3D, textures[1]);  // unit 5
    g.glBindTextures(5, 1, nullptr);
    g.glBindTextures(0, 1, nullptr);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    for (uint32_t index = 0; index < kTextureTargets; ++index) {
        EXPECT_EQ(units->units[0].boundName[index], 0u) << index;
        EXPECT_EQ(units->units[5].boundName[index], 0u) << index;
    }

    // An RGBA8 texture goes to its image unit layered, level 0, read-write.
    g.glBindTexture(GL_TEXTURE_2D, textures[2]);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glBindImageTextures(1, 1, &textures[2]);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const ImageUnitBinding& unit = context->imageUnits[1];
    ASSERT_NE(unit.texture, nullptr);
    EXPECT_EQ(unit.texture->head.name, textures[2]);
    EXPECT_EQ(unit.layered, 1);
    EXPECT_EQ(unit.level, 0);
    EXPECT_EQ(unit.access, GLenum(GL_READ_WRITE));
    EXPECT_EQ(unit.format, GLenum(GL_RGBA8));
    g.glBindImageTextures(1, 1, nullptr);
    EXPECT_EQ(context->imageUnits[1].texture, nullptr);
    EXPECT_EQ(context->imageUnits[1].format, GLenum(GL_R8));
    g.glDeleteTextures(3, textures);
    g.glDeleteSamplers(1, &sampler);
}

// A first unit near 2^32 wraps a 32-bit first + count back into the units:
// the sum is taken whole, so nothing is bound anywhere (without it the
// texture list went to unit 0, and the image list past the image-unit
// records).
TEST_F(TextureEntries, MultiBindFirstNearTheTopBindsNothing) {
    const Gl g;
    GLuint textures[2] = {};
    g.glGenTextures(2, textures);
    g.glBindTexture(GL_TEXTURE_2D, textures[0]);
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glBindTexture(GL_TEXTURE_2D, 0);
    GLuint samplers[2] = {};
    g.glGenSamplers(2, samplers);
    for (bool checks : {true, false}) {
        context->validateArguments = checks;
        g.glBindTextures(0xFFFFFFFFu, 2, textures);
        g.glBindSamplers(0xFFFFFFFFu, 2, samplers);
        g.glBindImageTextures(0xFFFFFFFFu, 2, textures);
        context->validateArguments = 1;
        EXPECT_EQ(g.glGetError(), checks ? GLenum(GL_INVALID_OPERATION) : GLenum(GL_NO_ERROR));
        EXPECT_EQ(context->modules.textures->units[0].boundName[kTexture2D], 0u);
        EXPECT_EQ(context->modules.textures->bindings[0].slots[kUnitSamplerSlot], nullptr);
        EXPECT_EQ(context->imageUnits[0].texture, nullptr);
        EXPECT_EQ(context->state.texture.activeUnit, 0u);
    }
    g.glDeleteTextures(2, textures);
    g.glDeleteSamplers(2, samplers);
}

// Compressed data at an offset near 2^64 into the unpack buffer: the range
// test compares without a sum that would wrap and let the read go far past
// the buffer.
TEST_F(TextureEntries, CompressedUnpackOffsetNearTheTopIsRefused) {
    const Gl g;
    GLuint texture = 0, buffer = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    g.glBufferData(GL_PIXEL_UNPACK_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
    const void* offset = reinterpret_cast<const void*>(uintptr_t(UINT64_MAX - 100));
    g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RG_RGTC2, 16, 16, 0, kRgtc2Bytes16, offset);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
    g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RG_RGTC2, 16, 16, 0, kRgtc2Bytes16, nullptr);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_COMPRESSED_RG_RGTC2, 16, offset);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    g.glDeleteTextures(1, &texture);
}

// Some checks hold with argument checking off; every other call of an
// unchecked context must survive arguments no check stopped.
// EXT_texture_integer's alpha, luminance and intensity integer formats: a
// compatibility context defines them (their integer texels leave mipmap
// generation out), a core context refuses them as its other alpha,
// luminance and intensity formats.
TEST_F(TextureEntries, TheAlphaLuminanceAndIntensityIntegerFormats) {
    const struct {
        GLenum internalFormat;
        FormatIndex index;
    } kFormats[] = {{GL_ALPHA8I_EXT, 45},           {GL_ALPHA32UI_EXT, 52},           {GL_INTENSITY8I_EXT, 67},
                    {GL_INTENSITY16UI_EXT, 70},     {GL_LUMINANCE8I_EXT, 56},         {GL_LUMINANCE32I_EXT, 61},
                    {GL_LUMINANCE_ALPHA8I_EXT, 96}, {GL_LUMINANCE_ALPHA16UI_EXT, 100}};
    for (const dritest::EglApi* api : {&dritest::kEglCompat, &dritest::kEglCore45}) {
        SCOPED_TRACE(api->what);
        ASSERT_TRUE(session->makeCurrent(*api));
        context = EglSession::current();
        const Gl g;
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        for (const auto& f : kFormats) {
            SCOPED_TRACE(f.internalFormat);
            g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(f.internalFormat), 8, 8, 0, GL_RGBA_INTEGER, GL_INT, nullptr);
            if (context->coreProfile) {
                EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
                continue;
            }
            EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
            const TextureImage* image = level(kTexture2D, 0, 0);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->formatIndex, f.index);
            g.glGenerateMipmap(GL_TEXTURE_2D);
            EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
        }
        g.glDeleteTextures(1, &texture);
    }
}

TEST_F(TextureEntries, UncheckedContexts) {
    const Gl g;
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    context->validateArguments = 0;
    // Whatever the gate: the 3D image rules, sampler and image names.
    g.glTexImage3D(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_RGBA8, 16, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    g.glBindSampler(0, 777);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    g.glBindImageTexture(0, 4321, 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    g.glCopyTexImage2D(GL_TEXTURE_3D, 0, GL_RGBA8, 0, 0, 4, 4, 0);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
    // Survived, no error.
    static const uint8_t data[1024] = {};
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexImage2D(GL_TEXTURE_2D, 99, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, -4, 4, 7, GL_RGBA, GL_UNSIGNED_BYTE, data);
    g.glTexImage1D(GL_TEXTURE_1D, -3, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    g.glCompressedTexImage2D(GL_TEXTURE_2D, 40, GL_COMPRESSED_RG_RGTC2, 16, 16, 0, kRgtc2Bytes16, data);
    g.glCompressedTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_COMPRESSED_RG_RGTC2, 16, 16, 0, kRgtc2Bytes16, data);
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, -5, 1 << 30, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, data);
    g.glCopyTexSubImage2D(GL_TEXTURE_2D, 77, 0, 0, 0, 0, 4, 4);
    g.glCopyTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 1 << 20, 0, 0, 4, 4);
    g.glGetCompressedTexImage(GL_TEXTURE_2D, 1000, nullptr);
    uint8_t out[64];
    g.glGetnTexImageARB(GL_TEXTURE_2D, -7, GL_RGBA, GL_UNSIGNED_BYTE, sizeof out, out);
    g.glActiveTexture(GL_TEXTURE0 + 5000);
    g.glBindTextures(78, 3, nullptr);
    g.glTexParameteri(GL_RGBA, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GLfloat level = 0;
    g.glGetTexLevelParameterfv(GL_RGBA, 0, GL_TEXTURE_WIDTH, &level);
    g.glBindImageTextures(7, 3, nullptr);
    context->validateArguments = 1;
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(context->state.texture.activeUnit, 0u);
    g.glDeleteTextures(1, &texture);
}

}  // namespace
