// Immutable storage, buffer textures, views, invalidation, clears and image
// copies as a GL 4.5 core application calls them through libgbm and EGL:
// the errors of each family in a table, the levels a storage defines, the
// records a view describes, and the bytes a clear and a copy leave, read
// back through glGetTexImage.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/chip/rm_resource.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

GLenum error() { return glProcOf<PFNGLGETERRORPROC>("glGetError")(); }

struct Gl {
    decltype(&::glGenTextures) genTextures = glProcOf<decltype(&::glGenTextures)>("glGenTextures");
    decltype(&::glDeleteTextures) deleteTextures = glProcOf<decltype(&::glDeleteTextures)>("glDeleteTextures");
    decltype(&::glBindTexture) bindTexture = glProcOf<decltype(&::glBindTexture)>("glBindTexture");
    decltype(&::glTexImage2D) texImage2D = glProcOf<decltype(&::glTexImage2D)>("glTexImage2D");
    decltype(&::glTexSubImage2D) texSubImage2D = glProcOf<decltype(&::glTexSubImage2D)>("glTexSubImage2D");
    PFNGLTEXSTORAGE1DPROC storage1D = glProcOf<PFNGLTEXSTORAGE1DPROC>("glTexStorage1D");
    PFNGLTEXSTORAGE2DPROC storage2D = glProcOf<PFNGLTEXSTORAGE2DPROC>("glTexStorage2D");
    PFNGLTEXSTORAGE3DPROC storage3D = glProcOf<PFNGLTEXSTORAGE3DPROC>("glTexStorage3D");
    PFNGLTEXSTORAGE2DMULTISAMPLEPROC storage2DMS =
        glProcOf<PFNGLTEXSTORAGE2DMULTISAMPLEPROC>("glTexStorage2DMultisample");
    PFNGLTEXBUFFERPROC texBuffer = glProcOf<PFNGLTEXBUFFERPROC>("glTexBuffer");
    PFNGLTEXBUFFERRANGEPROC texBufferRange = glProcOf<PFNGLTEXBUFFERRANGEPROC>("glTexBufferRange");
    PFNGLTEXTUREVIEWPROC textureView = glProcOf<PFNGLTEXTUREVIEWPROC>("glTextureView");
    PFNGLINVALIDATETEXIMAGEPROC invalidate = glProcOf<PFNGLINVALIDATETEXIMAGEPROC>("glInvalidateTexImage");
    PFNGLINVALIDATETEXSUBIMAGEPROC invalidateSub = glProcOf<PFNGLINVALIDATETEXSUBIMAGEPROC>("glInvalidateTexSubImage");
    PFNGLCLEARTEXIMAGEPROC clear = glProcOf<PFNGLCLEARTEXIMAGEPROC>("glClearTexImage");
    PFNGLCLEARTEXSUBIMAGEPROC clearSub = glProcOf<PFNGLCLEARTEXSUBIMAGEPROC>("glClearTexSubImage");
    PFNGLCOPYIMAGESUBDATAPROC copy = glProcOf<PFNGLCOPYIMAGESUBDATAPROC>("glCopyImageSubData");
    decltype(&::glGetTexImage) getTexImage = glProcOf<decltype(&::glGetTexImage)>("glGetTexImage");
    decltype(&::glGetTexLevelParameteriv) levelParameter =
        glProcOf<decltype(&::glGetTexLevelParameteriv)>("glGetTexLevelParameteriv");
    decltype(&::glGetTexParameteriv) parameter = glProcOf<decltype(&::glGetTexParameteriv)>("glGetTexParameteriv");
    decltype(&::glTexParameteri) setParameter = glProcOf<decltype(&::glTexParameteri)>("glTexParameteri");
    PFNGLGENBUFFERSPROC genBuffers = glProcOf<PFNGLGENBUFFERSPROC>("glGenBuffers");
    PFNGLBINDBUFFERPROC bindBuffer = glProcOf<PFNGLBINDBUFFERPROC>("glBindBuffer");
    PFNGLBUFFERDATAPROC bufferData = glProcOf<PFNGLBUFFERDATAPROC>("glBufferData");
    PFNGLCOMPRESSEDTEXIMAGE2DPROC compressed2D = glProcOf<PFNGLCOMPRESSEDTEXIMAGE2DPROC>("glCompressedTexImage2D");
};

class TextureStorageEntries : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
    }
    TextureObject* named(GLuint name) {
        void* object = nullptr;
        return nameTableLookup(context, context->names.textures, name, &object) ? static_cast<TextureObject*>(object)
                                                                                : nullptr;
    }
    GLContext* context = nullptr;
};

struct Call {
    const char* what;
    std::function<void()> call;
    GLenum error;
};

void run(const Call* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        cases[i].call();
        EXPECT_EQ(error(), cases[i].error) << cases[i].what;
    }
}

TEST_F(TextureStorageEntries, StorageChecksInOrder) {
    const Gl g;
    GLuint t[6] = {};
    g.genTextures(6, t);
    GLuint buffer = 0;
    g.genBuffers(1, &buffer);
    g.bindBuffer(GL_TEXTURE_BUFFER, buffer);
    g.bufferData(GL_TEXTURE_BUFFER, 300, nullptr, GL_STATIC_DRAW);
    const Call cases[] = {
        {"default texture", [&] { g.storage2D(GL_TEXTURE_2D, 5, GL_RGBA8, 16, 16); }, GL_INVALID_OPERATION},
        {"1D entry, 2D target", [&] { g.storage1D(GL_TEXTURE_2D, 1, GL_RGBA8, 16); }, GL_INVALID_OPERATION},
        {"2D entry, 3D target", [&] { g.storage2D(GL_TEXTURE_3D, 1, GL_RGBA8, 16, 16); }, GL_INVALID_ENUM},
        {"bind", [&] { g.bindTexture(GL_TEXTURE_2D, t[0]); }, GL_NO_ERROR},
        {"levels 0", [&] { g.storage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16); }, GL_INVALID_VALUE},
        {"unsized", [&] { g.storage2D(GL_TEXTURE_2D, 1, GL_RGBA, 16, 16); }, GL_INVALID_ENUM},
        {"16 allows 5 levels", [&] { g.storage2D(GL_TEXTURE_2D, 6, GL_RGBA8, 16, 16); }, GL_INVALID_OPERATION},
        {"storage", [&] { g.storage2D(GL_TEXTURE_2D, 5, GL_RGBA8, 16, 16); }, GL_NO_ERROR},
        {"again", [&] { g.storage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 16, 16); }, GL_INVALID_OPERATION},
        {"bind multisample", [&] { g.bindTexture(GL_TEXTURE_2D_MULTISAMPLE, t[1]); }, GL_NO_ERROR},
        {"multisample through the 2D entry", [&] { g.storage2D(GL_TEXTURE_2D_MULTISAMPLE, 1, GL_RGBA8, 16, 16); },
         GL_INVALID_OPERATION},
        {"multisample samples 0", [&] { g.storage2DMS(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_RGBA8, 16, 16, GL_TRUE); },
         GL_INVALID_VALUE},
        {"multisample samples past the device's",
         [&] {
             g.storage2DMS(GL_TEXTURE_2D_MULTISAMPLE, GLsizei(context->limits.maxColorTextureSamples) + 1, GL_RGBA8, 16,
                           16, GL_TRUE);
         },
         GL_INVALID_OPERATION},
        {"multisample", [&] { g.storage2DMS(GL_TEXTURE_2D_MULTISAMPLE, 1, GL_RGBA8, 16, 16, GL_TRUE); }, GL_NO_ERROR},
        {"multisample again", [&] { g.storage2DMS(GL_TEXTURE_2D_MULTISAMPLE, 1, GL_RGBA8, 16, 16, GL_TRUE); },
         GL_INVALID_OPERATION},
        {"proxy", [&] { g.storage3D(GL_PROXY_TEXTURE_2D_ARRAY, 1, GL_RGBA8, 4, 4, 7); }, GL_NO_ERROR},
        {"proxy levels 0", [&] { g.storage3D(GL_PROXY_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 4, 4, 7); }, GL_INVALID_VALUE},
        {"proxy unsized", [&] { g.storage3D(GL_PROXY_TEXTURE_3D, 1, GL_RGBA, 4, 4, 4); }, GL_INVALID_ENUM},
        {"proxy 4 allows 3 levels", [&] { g.storage2D(GL_PROXY_TEXTURE_2D, 4, GL_RGBA8, 4, 4); }, GL_INVALID_OPERATION},
        {"bind cube", [&] { g.bindTexture(GL_TEXTURE_CUBE_MAP, t[2]); }, GL_NO_ERROR},
        {"cube", [&] { g.storage2D(GL_TEXTURE_CUBE_MAP, 3, GL_RGBA8, 8, 8); }, GL_NO_ERROR},
        {"bind array", [&] { g.bindTexture(GL_TEXTURE_2D_ARRAY, t[3]); }, GL_NO_ERROR},
        {"array depth 0", [&] { g.storage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, 8, 8, 0); }, GL_INVALID_VALUE},
        {"array", [&] { g.storage3D(GL_TEXTURE_2D_ARRAY, 3, GL_RGBA8, 8, 8, 4); }, GL_NO_ERROR},
        {"bind 3D", [&] { g.bindTexture(GL_TEXTURE_3D, t[5]); }, GL_NO_ERROR},
        {"3D depth-stencil", [&] { g.storage3D(GL_TEXTURE_3D, 1, GL_DEPTH24_STENCIL8, 8, 8, 4); },
         GL_INVALID_OPERATION},
        {"3D depth", [&] { g.storage3D(GL_TEXTURE_3D, 1, GL_DEPTH_COMPONENT24, 8, 8, 4); }, GL_INVALID_OPERATION},
        // Compressed 3D storage: ASTC, without its sliced-3D extension here,
        // records the operation error its extensions name, the others the
        // value error.
        {"3D ASTC", [&] { g.storage3D(GL_TEXTURE_3D, 1, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 8, 8, 4); },
         GL_INVALID_OPERATION},
        {"3D RGTC", [&] { g.storage3D(GL_TEXTURE_3D, 1, GL_COMPRESSED_RED_RGTC1, 8, 8, 4); }, GL_INVALID_VALUE},
        {"3D colour", [&] { g.storage3D(GL_TEXTURE_3D, 1, GL_RGBA8, 8, 8, 4); }, GL_NO_ERROR},
        // Buffer textures.
        {"buffer format not listed", [&] { g.texBuffer(GL_TEXTURE_BUFFER, GL_RGB8, buffer); }, GL_INVALID_ENUM},
        {"buffer target", [&] { g.texBuffer(GL_TEXTURE_2D, GL_RGBA8, buffer); }, GL_INVALID_ENUM},
        {"buffer without object", [&] { g.texBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, 999); }, GL_INVALID_OPERATION},
        {"range offset not aligned", [&] { g.texBufferRange(GL_TEXTURE_BUFFER, GL_RGBA8, buffer, 100, 64); },
         GL_INVALID_VALUE},
        {"range past the end", [&] { g.texBufferRange(GL_TEXTURE_BUFFER, GL_RGBA8, buffer, 256, 64); },
         GL_INVALID_VALUE},
        // Buffer 0 detaches: its offset and size are ignored.
        {"range size 0 with buffer 0", [&] { g.texBufferRange(GL_TEXTURE_BUFFER, GL_RGBA8, 0, 0, 0); }, GL_NO_ERROR},
        {"bad range with buffer 0", [&] { g.texBufferRange(GL_TEXTURE_BUFFER, GL_RGBA8, 0, -4, -1); }, GL_NO_ERROR},
        {"bind buffer texture", [&] { g.bindTexture(GL_TEXTURE_BUFFER, t[4]); }, GL_NO_ERROR},
        {"range", [&] { g.texBufferRange(GL_TEXTURE_BUFFER, GL_RGBA8, buffer, 256, 44); }, GL_NO_ERROR},
    };
    run(cases, sizeof cases / sizeof cases[0]);

    // The storage defined every level, halving, and made the texture
    // immutable; the cube defined six faces per level, the array kept its
    // layers on each level.
    g.bindTexture(GL_TEXTURE_2D, t[0]);
    GLint value = -1;
    g.parameter(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &value);
    EXPECT_EQ(value, GL_TRUE);
    g.parameter(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &value);
    EXPECT_EQ(value, 5);
    g.levelParameter(GL_TEXTURE_2D, 4, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 1);
    g.levelParameter(GL_TEXTURE_2D, 2, GL_TEXTURE_HEIGHT, &value);
    EXPECT_EQ(value, 4);
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face) {
        g.levelParameter(face, 2, GL_TEXTURE_WIDTH, &value);
        EXPECT_EQ(value, 2) << std::hex << face;
    }
    g.levelParameter(GL_TEXTURE_2D_ARRAY, 2, GL_TEXTURE_DEPTH, &value);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(proxyTexture(context, kTexture2DArray)->storageFaceCount, 7);
    g.levelParameter(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 11);  // 44 bytes of 4-byte texels
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

// A proxy storage answers as the proxy images of its levels would: the
// levels it would make, each halved but for an array's layers, or empty
// levels and no error for a storage too large; a smaller storage empties
// the levels a larger one left.
TEST_F(TextureStorageEntries, AProxyStorageDefinesTheLevelsItWouldMake) {
    const Gl g;
    struct Level {
        GLenum target;
        GLint level;
        GLint width, height, depth;
    };
    auto expectLevels = [&](const char* what, std::initializer_list<Level> levels) {
        for (const Level& l : levels) {
            GLint w = -1, h = -1, d = -1;
            g.levelParameter(l.target, l.level, GL_TEXTURE_WIDTH, &w);
            g.levelParameter(l.target, l.level, GL_TEXTURE_HEIGHT, &h);
            g.levelParameter(l.target, l.level, GL_TEXTURE_DEPTH, &d);
            EXPECT_EQ(w, l.width) << what << " level " << l.level;
            EXPECT_EQ(h, l.height) << what << " level " << l.level;
            EXPECT_EQ(d, l.depth) << what << " level " << l.level;
        }
    };
    g.storage3D(GL_PROXY_TEXTURE_3D, 4, GL_RGBA8, 16, 8, 4);
    expectLevels("3D", {{GL_PROXY_TEXTURE_3D, 0, 16, 8, 4},
                        {GL_PROXY_TEXTURE_3D, 2, 4, 2, 1},
                        {GL_PROXY_TEXTURE_3D, 3, 2, 1, 1},
                        {GL_PROXY_TEXTURE_3D, 4, 0, 0, 0}});
    g.storage3D(GL_PROXY_TEXTURE_3D, 1, GL_RGBA8, 8, 8, 8);
    expectLevels("3D again, one level", {{GL_PROXY_TEXTURE_3D, 0, 8, 8, 8}, {GL_PROXY_TEXTURE_3D, 1, 0, 0, 0}});
    g.storage3D(GL_PROXY_TEXTURE_3D, 1, GL_RGBA32F, 1 << 20, 4, 4);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    expectLevels("3D too wide", {{GL_PROXY_TEXTURE_3D, 0, 0, 0, 0}});
    // 8192^3 texels of 16 bytes: within the size rules, not the memory.
    g.storage3D(GL_PROXY_TEXTURE_3D, 1, GL_RGBA32F, 8192, 8192, 8192);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    expectLevels("3D past the memory", {{GL_PROXY_TEXTURE_3D, 0, 0, 0, 0}});
    g.storage3D(GL_PROXY_TEXTURE_2D_ARRAY, 3, GL_R8, 8, 4, 5);
    expectLevels("2D array", {{GL_PROXY_TEXTURE_2D_ARRAY, 0, 8, 4, 5}, {GL_PROXY_TEXTURE_2D_ARRAY, 2, 2, 1, 5}});
    g.storage2D(GL_PROXY_TEXTURE_1D_ARRAY, 2, GL_RGBA8, 8, 3);
    expectLevels("1D array", {{GL_PROXY_TEXTURE_1D_ARRAY, 1, 4, 3, 1}});
    g.storage2D(GL_PROXY_TEXTURE_CUBE_MAP, 2, GL_RGBA8, 8, 8);
    expectLevels("cube", {{GL_PROXY_TEXTURE_CUBE_MAP, 1, 4, 4, 1}});
    g.storage1D(GL_PROXY_TEXTURE_1D, 2, GL_RGBA8, 8);
    expectLevels("1D", {{GL_PROXY_TEXTURE_1D, 1, 4, 1, 1}});
    GLint format = 0;
    g.levelParameter(GL_PROXY_TEXTURE_1D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_RGBA8);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

// A base level past the storage's levels: the effective base is the last
// level the storage has.
// A buffer texture's level counts texels of its format (three-component
// 32-bit formats as three one-component texels), a repeated attach changes
// nothing, and new data of another size redefines the level and the
// hardware's resource over the buffer's new storage.
TEST_F(TextureStorageEntries, BufferTexturesFollowTheirBuffer) {
    Gl g;
    GLuint texture = 0, buffer = 0;
    g.genTextures(1, &texture);
    g.genBuffers(1, &buffer);
    g.bindTexture(GL_TEXTURE_BUFFER, texture);
    auto getInteger = glProcOf<decltype(&::glGetIntegerv)>("glGetIntegerv");
    GLint format = 0;
    getInteger(GL_TEXTURE_BUFFER_FORMAT_ARB, &format);
    EXPECT_EQ(format, GL_R8) << "the initial format of a core context's buffer texture";
    g.bindBuffer(GL_TEXTURE_BUFFER, buffer);
    std::vector<uint8_t> bytes(240, 0x5A);
    g.bufferData(GL_TEXTURE_BUFFER, 120, bytes.data(), GL_STATIC_DRAW);
    g.texBuffer(GL_TEXTURE_BUFFER, GL_RGB32F, buffer);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    getInteger(GL_TEXTURE_BUFFER_FORMAT_ARB, &format);
    EXPECT_EQ(format, GL_RGB32F);
    TextureObject* t = named(texture);
    ASSERT_NE(t, nullptr);
    auto texels = [&] { return textureImage(t, 0, 0) ? textureImage(t, 0, 0)->width : -1; };
    auto hardwareTexels = [&]() -> int64_t {
        const auto* record = static_cast<const HwTexture*>(t->hwTexture);
        return record && record->storage && record->storage->resource ? record->storage->resource->Width : -1;
    };
    // The level counts single-channel texels; the hardware reads each
    // three as one three-channel element.
    EXPECT_EQ(texels(), 30);
    EXPECT_EQ(hardwareTexels(), 10);
    const uint32_t serial = t->changeSerial;
    g.texBuffer(GL_TEXTURE_BUFFER, GL_RGB32F, buffer);
    EXPECT_EQ(t->changeSerial, serial) << "the same buffer again changes nothing";
    g.bufferData(GL_TEXTURE_BUFFER, 240, bytes.data(), GL_STATIC_DRAW);
    EXPECT_EQ(texels(), 60);
    EXPECT_EQ(hardwareTexels(), 20);
    EXPECT_NE(t->changeSerial, serial);
    g.deleteTextures(1, &texture);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureStorageEntries, EffectiveBaseFollowsTheLevelCount) {
    const Gl g;
    GLuint t = 0;
    g.genTextures(1, &t);
    g.bindTexture(GL_TEXTURE_2D, t);
    g.setParameter(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 5);
    g.storage2D(GL_TEXTURE_2D, 3, GL_RGBA8, 16, 16);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(named(t)->params.effectiveBaseLevel, 2);
}

// The extension's storage commands name the target before the level count,
// the GL 4.5 commands of the same names less the suffix do not: each form,
// fetched by its own name, makes the storage its own arguments describe.
TEST_F(TextureStorageEntries, ExtensionStorageCommandsTakeTheTargetFirst) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    context = EglSession::current();
    const Gl g;
    const auto ext1D = glProcOf<PFNGLTEXTURESTORAGE1DEXTPROC>("glTextureStorage1DEXT");
    const auto ext2D = glProcOf<PFNGLTEXTURESTORAGE2DEXTPROC>("glTextureStorage2DEXT");
    const auto ext3D = glProcOf<PFNGLTEXTURESTORAGE3DEXTPROC>("glTextureStorage3DEXT");
    const auto arb2D = glProcOf<PFNGLTEXTURESTORAGE2DPROC>("glTextureStorage2D");
    const auto create = glProcOf<PFNGLCREATETEXTURESPROC>("glCreateTextures");
    ASSERT_TRUE(ext1D && ext2D && ext3D && arb2D && create);
    GLuint t[4] = {};
    g.genTextures(3, t);
    create(GL_TEXTURE_2D, 1, &t[3]);
    struct Case {
        const char* what;
        std::function<void()> call;
        GLuint texture;
        GLenum target;
        GLint levels, width, height, depth;
    } cases[] = {
        {"1D", [&] { ext1D(t[0], GL_TEXTURE_1D, 4, GL_RGBA8, 16); }, t[0], GL_TEXTURE_1D, 4, 16, 1, 1},
        {"2D", [&] { ext2D(t[1], GL_TEXTURE_2D, 3, GL_RGBA8, 16, 8); }, t[1], GL_TEXTURE_2D, 3, 16, 8, 1},
        {"3D", [&] { ext3D(t[2], GL_TEXTURE_3D, 2, GL_RGBA8, 8, 4, 4); }, t[2], GL_TEXTURE_3D, 2, 8, 4, 4},
        {"2D, GL 4.5 form", [&] { arb2D(t[3], 2, GL_RGBA8, 8, 8); }, t[3], GL_TEXTURE_2D, 2, 8, 8, 1},
    };
    for (const Case& c : cases) {
        c.call();
        ASSERT_EQ(error(), GLenum(GL_NO_ERROR)) << c.what;
        g.bindTexture(c.target, c.texture);
        GLint levels = 0, immutable = 0, width = 0, height = 0, depth = 0;
        g.parameter(c.target, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
        g.parameter(c.target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        g.levelParameter(c.target, c.levels - 1, GL_TEXTURE_WIDTH, &width);
        g.levelParameter(c.target, c.levels - 1, GL_TEXTURE_HEIGHT, &height);
        g.levelParameter(c.target, c.levels - 1, GL_TEXTURE_DEPTH, &depth);
        EXPECT_EQ(levels, c.levels) << c.what;
        EXPECT_EQ(immutable, GL_TRUE) << c.what;
        const int last = c.levels - 1;
        EXPECT_EQ(width, std::max(c.width >> last, 1)) << c.what;
        EXPECT_EQ(height, c.target == GL_TEXTURE_1D ? 1 : std::max(c.height >> last, 1)) << c.what;
        EXPECT_EQ(depth, std::max(c.depth >> last, 1)) << c.what;
    }
    // The target must match the texture's kind.
    ext2D(t[0], GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
    g.deleteTextures(4, t);
}

// An immutable texture's maximum level stays inside its levels, from its base
// level up; a mutable texture keeps any maximum.
TEST_F(TextureStorageEntries, AnImmutableMaximumLevelStaysInsideTheLevels) {
    const Gl g;
    GLuint t[2] = {};
    g.genTextures(2, t);
    g.bindTexture(GL_TEXTURE_2D, t[0]);
    g.storage2D(GL_TEXTURE_2D, 3, GL_RGBA8, 16, 16);
    const struct { GLint base, max, expected; } cases[] = {{0, 4, 2}, {0, 1, 1}, {1, 0, 1}, {2, 1000, 2}, {0, 2, 2}};
    for (const auto& c : cases) {
        g.setParameter(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, c.base);
        g.setParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, c.max);
        GLint max = -1;
        g.parameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &max);
        EXPECT_EQ(max, c.expected) << "base " << c.base << ", max " << c.max;
    }
    g.bindTexture(GL_TEXTURE_2D, t[1]);
    g.setParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 4);
    GLint max = -1;
    g.parameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &max);
    EXPECT_EQ(max, 4);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    g.deleteTextures(2, t);
}

// A level larger than the device's memory could never be made: it is refused
// with GL_OUT_OF_MEMORY and the texture keeps what it had, where taking it
// left every draw into it undone. A proxy reads such a level as empty.
TEST_F(TextureStorageEntries, ALevelLargerThanTheDevicesMemoryIsOutOfMemory) {
    const Gl g;
    const auto texImage3D = glProcOf<PFNGLTEXIMAGE3DPROC>("glTexImage3D");
    const auto texImage2DMS = glProcOf<PFNGLTEXIMAGE2DMULTISAMPLEPROC>("glTexImage2DMultisample");
    const auto storage3DMS = glProcOf<PFNGLTEXSTORAGE3DMULTISAMPLEPROC>("glTexStorage3DMultisample");
    const GLsizei big = 16384;  // 4 GiB a layer of 32-bit float RGBA, 16 GiB at 4 samples
    struct Case {
        const char* what;
        GLenum target;
        std::function<void()> call;
        GLenum error;
    } cases[] = {
        {"multisample storage", GL_TEXTURE_2D_MULTISAMPLE,
         [&] { g.storage2DMS(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA32F, big, big, GL_TRUE); }, GL_OUT_OF_MEMORY},
        {"multisample array storage", GL_TEXTURE_2D_MULTISAMPLE_ARRAY,
         [&] { storage3DMS(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, 4, GL_RGBA16F, big, big / 2, 4, GL_TRUE); },
         GL_OUT_OF_MEMORY},
        {"multisample image", GL_TEXTURE_2D_MULTISAMPLE,
         [&] { texImage2DMS(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA32F, big, big, GL_TRUE); }, GL_OUT_OF_MEMORY},
        {"array image", GL_TEXTURE_2D_ARRAY,
         [&] { texImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA32F, big, big, 16, 0, GL_RGBA, GL_FLOAT, nullptr); },
         GL_OUT_OF_MEMORY},
        {"array storage", GL_TEXTURE_2D_ARRAY, [&] { g.storage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA32F, big, big, 16); },
         GL_OUT_OF_MEMORY},
        {"2D storage", GL_TEXTURE_2D, [&] { g.storage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, big, big); }, GL_OUT_OF_MEMORY},
        {"multisample storage that fits", GL_TEXTURE_2D_MULTISAMPLE,
         [&] { g.storage2DMS(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA32F, 256, 256, GL_TRUE); }, GL_NO_ERROR},
        {"array image that fits", GL_TEXTURE_2D_ARRAY,
         [&] { texImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA32F, 256, 256, 16, 0, GL_RGBA, GL_FLOAT, nullptr); },
         GL_NO_ERROR},
    };
    for (const Case& c : cases) {
        GLuint t = 0;
        g.genTextures(1, &t);
        g.bindTexture(c.target, t);
        c.call();
        EXPECT_EQ(error(), c.error) << c.what;
        GLint width = -1;
        g.levelParameter(c.target, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, c.error == GL_NO_ERROR ? 256 : 0) << c.what;
        GLint immutable = -1;
        g.parameter(c.target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        const bool storage = std::string(c.what).find("storage") != std::string::npos;
        EXPECT_EQ(immutable, c.error == GL_NO_ERROR && storage ? GL_TRUE : GL_FALSE) << c.what;
        g.deleteTextures(1, &t);
    }
    // The proxy of a level too large: no error, an empty level.
    texImage2DMS(GL_PROXY_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA32F, big, big, GL_TRUE);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    GLint width = -1;
    g.levelParameter(GL_PROXY_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 0);
}

TEST_F(TextureStorageEntries, ViewsDescribeTheirParentsLevels) {
    const Gl g;
    GLuint t[6] = {};
    g.genTextures(6, t);
    GLuint mutableTexture = 0;
    g.genTextures(1, &mutableTexture);
    g.bindTexture(GL_TEXTURE_2D, mutableTexture);
    g.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.bindTexture(GL_TEXTURE_2D, t[0]);
    g.storage2D(GL_TEXTURE_2D, 7, GL_RGBA8, 64, 64);
    g.bindTexture(GL_TEXTURE_2D_ARRAY, t[1]);
    g.storage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, 8, 8, 12);
    ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
    const Call cases[] = {
        {"name 0", [&] { g.textureView(0, GL_TEXTURE_2D, t[0], GL_RGBA8, 0, 1, 0, 1); }, GL_INVALID_VALUE},
        {"name never generated", [&] { g.textureView(9999, GL_TEXTURE_2D, t[0], GL_RGBA8, 0, 1, 0, 1); },
         GL_INVALID_OPERATION},
        {"name with a texture", [&] { g.textureView(t[0], GL_TEXTURE_2D, t[0], GL_RGBA8, 0, 1, 0, 1); },
         GL_INVALID_OPERATION},
        {"parent without object", [&] { g.textureView(t[2], GL_TEXTURE_2D, 4242, GL_RGBA8, 0, 1, 0, 1); },
         GL_INVALID_VALUE},
        {"mutable parent", [&] { g.textureView(t[2], GL_TEXTURE_2D, mutableTexture, GL_RGBA8, 0, 1, 0, 1); },
         GL_INVALID_OPERATION},
        {"levels 0", [&] { g.textureView(t[2], GL_TEXTURE_2D, t[0], GL_RGBA8, 0, 0, 0, 1); }, GL_INVALID_OPERATION},
        {"first level past the parent", [&] { g.textureView(t[2], GL_TEXTURE_2D, t[0], GL_RGBA8, 7, 1, 0, 1); },
         GL_INVALID_VALUE},
        {"3D view of 2D", [&] { g.textureView(t[2], GL_TEXTURE_3D, t[0], GL_RGBA8, 0, 1, 0, 1); },
         GL_INVALID_OPERATION},
        {"RG8 view of RGBA8", [&] { g.textureView(t[2], GL_TEXTURE_2D, t[0], GL_RG8, 0, 1, 0, 1); },
         GL_INVALID_OPERATION},
        {"cube of 5 layers", [&] { g.textureView(t[2], GL_TEXTURE_CUBE_MAP, t[1], GL_RGBA8, 0, 1, 0, 5); },
         GL_INVALID_VALUE},
        {"R32F view of RGBA8, levels 1-2", [&] { g.textureView(t[2], GL_TEXTURE_2D, t[0], GL_R32F, 1, 2, 0, 1); },
         GL_NO_ERROR},
        {"cube view of layers 6-11", [&] { g.textureView(t[3], GL_TEXTURE_CUBE_MAP, t[1], GL_RGBA8UI, 0, 1, 6, 6); },
         GL_NO_ERROR},
        {"view of a view", [&] { g.textureView(t[4], GL_TEXTURE_2D, t[2], GL_RGBA8, 1, 1, 0, 1); }, GL_NO_ERROR},
    };
    run(cases, sizeof cases / sizeof cases[0]);
    // Records at the owner's level numbers: levels 1 and 2 of a 64 x 64
    // texture are 32 x 32 and 16 x 16.
    const TextureObject* view = named(t[2]);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isView);
    EXPECT_EQ(view->viewParent, named(t[0]));
    ASSERT_NE(textureImage(view, 0, 1), nullptr);
    EXPECT_EQ(textureImage(view, 0, 1)->width, 32);
    EXPECT_EQ(textureImage(view, 0, 2)->width, 16);
    EXPECT_EQ(view->params.viewMinLevel, 1);
    EXPECT_EQ(view->params.viewNumLevels, 2);
    // A view of the view starts at the absolute level 2.
    EXPECT_EQ(named(t[4])->params.viewMinLevel, 2);
    EXPECT_EQ(named(t[3])->params.viewMinLayer, 6);
    EXPECT_EQ(named(t[3])->params.viewNumLayers, 6);
    // The parent lives as long as its views.
    const uint32_t references = named(t[0])->refCount;
    EXPECT_GE(references, 1u);
    g.deleteTextures(1, &t[0]);
    g.deleteTextures(1, &t[4]);
    g.deleteTextures(1, &t[2]);
    g.deleteTextures(1, &t[3]);
    g.deleteTextures(1, &t[1]);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

// A view's base and maximum level count from its first level (glTexParameter
// on the bound view and glTextureParameter by name, and the queries), while
// its records and effective range stay in the owner's numbering, bounded by
// the view's own last level.
TEST_F(TextureStorageEntries, AViewsLevelParametersCountFromItsFirstLevel) {
    const Gl g;
    auto textureParameter = glProcOf<PFNGLTEXTUREPARAMETERIPROC>("glTextureParameteri");
    ASSERT_NE(textureParameter, nullptr);
    GLuint t[2] = {};
    g.genTextures(2, t);
    g.bindTexture(GL_TEXTURE_2D, t[0]);
    g.storage2D(GL_TEXTURE_2D, 7, GL_RGBA8, 64, 64);
    g.textureView(t[1], GL_TEXTURE_2D, t[0], GL_RGBA8, 2, 3, 0, 1);  // owner's levels 2-4
    g.bindTexture(GL_TEXTURE_2D, t[1]);
    ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
    const TextureObject* view = named(t[1]);
    ASSERT_NE(view, nullptr);
    auto query = [&](GLenum pname) {
        GLint value = -1;
        g.parameter(GL_TEXTURE_2D, pname, &value);
        return value;
    };
    struct Row {
        const char* what;
        std::function<void()> set;
        GLint base, max;                      // as queried
        int32_t effectiveBase, effectiveMax;  // in the owner's levels
    } const rows[] = {
        {"as made", [] {}, 0, 1000, 2, 4},
        {"bound: base 1, max 1",
         [&] {
             g.setParameter(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 1);
             g.setParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
         },
         1, 1, 3, 3},
        // An immutable texture's maximum stays inside its levels: the view's last.
        {"bound: max 10 (past the view's levels)", [&] { g.setParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 10); }, 1,
         2, 3, 4},
        {"by name: base 0", [&] { textureParameter(t[1], GL_TEXTURE_BASE_LEVEL, 0); }, 0, 2, 2, 4},
    };
    for (const Row& r : rows) {
        r.set();
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR)) << r.what;
        EXPECT_EQ(query(GL_TEXTURE_BASE_LEVEL), r.base) << r.what;
        EXPECT_EQ(query(GL_TEXTURE_MAX_LEVEL), r.max) << r.what;
        EXPECT_EQ(query(GL_TEXTURE_VIEW_MIN_LEVEL), 2) << r.what;
        EXPECT_EQ(view->params.effectiveBaseLevel, r.effectiveBase) << r.what;
        EXPECT_EQ(view->params.effectiveMaxLevel, r.effectiveMax) << r.what;
    }
    // The owner's own parameters are untouched.
    g.bindTexture(GL_TEXTURE_2D, t[0]);
    EXPECT_EQ(query(GL_TEXTURE_BASE_LEVEL), 0);
    EXPECT_EQ(query(GL_TEXTURE_MAX_LEVEL), 1000);
    g.deleteTextures(2, t);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

// Layers written one at a time into immutable array storage each reach the
// storage: only the first did (the others were taken as up to date, as the
// first layer's record, already uploaded, held no new data), and a read of
// the whole array gave zeros for them. A write through a view of some
// layers and a level lands in the owner's.
TEST_F(TextureStorageEntries, LayersWrittenOneByOneIntoArrayStorageAreKept) {
    const Gl g;
    auto storage1D = glProcOf<PFNGLTEXSTORAGE2DPROC>("glTexStorage2D");
    auto subImage2D = glProcOf<decltype(&::glTexSubImage2D)>("glTexSubImage2D");
    auto subImage3D = glProcOf<PFNGLTEXSUBIMAGE3DPROC>("glTexSubImage3D");
    ASSERT_TRUE(storage1D && subImage2D && subImage3D);
    constexpr int kLayers = 8;
    struct Shape {
        GLenum target;
        int width, height;  // of a layer
    } const shapes[] = {{GL_TEXTURE_2D_ARRAY, 1, 1}, {GL_TEXTURE_2D_ARRAY, 64, 64}, {GL_TEXTURE_1D_ARRAY, 16, 1}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.target) + " " + std::to_string(shape.width));
        GLuint t = 0;
        g.genTextures(1, &t);
        g.bindTexture(shape.target, t);
        const int texels = shape.width * shape.height;
        if (shape.target == GL_TEXTURE_1D_ARRAY)
            storage1D(shape.target, 1, GL_RGBA8, shape.width, kLayers);
        else
            g.storage3D(shape.target, 1, GL_RGBA8, shape.width, shape.height, kLayers);
        std::vector<uint32_t> layer(static_cast<size_t>(texels));
        for (int k = 0; k < kLayers; ++k) {
            std::fill(layer.begin(), layer.end(), 0xFF000000u | uint32_t(k + 1));
            if (shape.target == GL_TEXTURE_1D_ARRAY)
                subImage2D(shape.target, 0, 0, k, shape.width, 1, GL_RGBA, GL_UNSIGNED_BYTE, layer.data());
            else
                subImage3D(shape.target, 0, 0, 0, k, shape.width, shape.height, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                           layer.data());
        }
        std::vector<uint32_t> all(size_t(texels) * kLayers);
        g.getTexImage(shape.target, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        for (int k = 0; k < kLayers; ++k)
            EXPECT_EQ(all[size_t(k) * texels + texels - 1], 0xFF000000u | uint32_t(k + 1)) << "layer " << k;
        g.deleteTextures(1, &t);
    }

    // Through a view of layers 2 and 3, level 1: the view's layer 1 of its
    // level 0 is the owner's layer 3 of level 1 (glTexSubImage3D recorded
    // GL_INVALID_OPERATION, the view having no record at its own numbers).
    GLuint t[2] = {};
    g.genTextures(2, t);
    g.bindTexture(GL_TEXTURE_2D_ARRAY, t[0]);
    g.storage3D(GL_TEXTURE_2D_ARRAY, 2, GL_RGBA8, 4, 4, kLayers);
    g.textureView(t[1], GL_TEXTURE_2D_ARRAY, t[0], GL_RGBA8, 1, 1, 2, 2);
    g.bindTexture(GL_TEXTURE_2D_ARRAY, t[1]);
    const std::vector<uint32_t> texel(4, 0xFF00AA55u);
    subImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 1, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    g.bindTexture(GL_TEXTURE_2D_ARRAY, t[0]);
    std::vector<uint32_t> level1(size_t(2 * 2 * kLayers), 0);
    g.getTexImage(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
    for (int k = 0; k < kLayers; ++k) EXPECT_EQ(level1[size_t(k) * 4] == 0xFF00AA55u, k == 3) << "layer " << k;
    g.deleteTextures(2, t);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

// A clear of a framebuffer whose colour attachment is a view lands in the
// view's owner, at the owner's layers and level the view starts at: a 2D
// view of layer 2 of an array, a 2D-array view of layers 2-3 attached at its
// layer 1, and the same view of layers 2-4 attached whole (layered) clear
// only those layers, read back from the owner.
TEST_F(TextureStorageEntries, AClearIntoAViewLandsInItsOwnersLayer) {
    const Gl g;
    auto subImage3D = glProcOf<PFNGLTEXSUBIMAGE3DPROC>("glTexSubImage3D");
    auto genFramebuffers = glProcOf<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    auto bindFramebuffer = glProcOf<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    auto deleteFramebuffers = glProcOf<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
    auto texture2D = glProcOf<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
    auto textureLayer = glProcOf<PFNGLFRAMEBUFFERTEXTURELAYERPROC>("glFramebufferTextureLayer");
    auto textureLayered = glProcOf<PFNGLFRAMEBUFFERTEXTUREPROC>("glFramebufferTexture");
    auto status = glProcOf<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
    auto clearColor = glProcOf<decltype(&::glClearColor)>("glClearColor");
    auto clear = glProcOf<decltype(&::glClear)>("glClear");
    auto viewport = glProcOf<decltype(&::glViewport)>("glViewport");
    ASSERT_TRUE(subImage3D && genFramebuffers && bindFramebuffer && texture2D && textureLayer && textureLayered &&
                status);
    constexpr int kLayers = 5, kSize = 8;
    constexpr uint32_t kBlue = 0xFFFF0000u, kGreen = 0xFF00FF00u;
    struct Case {
        const char* what;
        GLenum viewTarget;
        GLuint firstLayer, layers;
        GLint attachedLayer;            // -1: glFramebufferTexture2D, -2: glFramebufferTexture (layered)
        int firstCleared, lastCleared;  // the owner's layers
        bool filled;                    // the owner's layers written first
    } const cases[] = {
        {"2D view of layer 2", GL_TEXTURE_2D, 2, 1, -1, 2, 2, true},
        {"2D view of layer 2, storage never written", GL_TEXTURE_2D, 2, 1, -1, 2, 2, false},
        {"array view of layers 2-3, its layer 1", GL_TEXTURE_2D_ARRAY, 2, 2, 1, 3, 3, true},
        {"array view of layers 2-4, layered", GL_TEXTURE_2D_ARRAY, 2, 3, -2, 2, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint t[2] = {}, fb = 0;
        g.genTextures(2, t);
        g.bindTexture(GL_TEXTURE_2D_ARRAY, t[0]);
        g.storage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, kSize, kSize, kLayers);
        std::vector<uint32_t> all(size_t(kSize) * kSize * kLayers, c.filled ? kBlue : 0u);
        if (c.filled)
            subImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, kSize, kSize, kLayers, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        g.textureView(t[1], c.viewTarget, t[0], GL_RGBA8, 0, 1, c.firstLayer, c.layers);
        genFramebuffers(1, &fb);
        bindFramebuffer(GL_FRAMEBUFFER, fb);
        if (c.attachedLayer == -1)
            texture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t[1], 0);
        else if (c.attachedLayer == -2)
            textureLayered(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t[1], 0);
        else
            textureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t[1], 0, c.attachedLayer);
        EXPECT_EQ(status(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        viewport(0, 0, kSize, kSize);
        clearColor(0, 1, 0, 1);
        clear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        std::fill(all.begin(), all.end(), 0xDEADBEEFu);
        g.bindTexture(GL_TEXTURE_2D_ARRAY, t[0]);
        g.getTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        for (int k = 0; k < kLayers; ++k) {
            const uint32_t want = k >= c.firstCleared && k <= c.lastCleared ? kGreen : c.filled ? kBlue : 0u;
            const size_t first = size_t(k) * kSize * kSize;
            EXPECT_EQ(all[first], want) << "layer " << k;
            EXPECT_EQ(all[first + kSize * kSize - 1], want) << "layer " << k;
        }
        bindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteFramebuffers(1, &fb);
        g.deleteTextures(2, t);
    }
}

// glClearTexImage of a view writes its owner's layers the view covers and
// no others, through views of one or two layers and of a layer seen as a 2D
// texture. The filled cases share one owner, its layers uploaded again
// before each clear after the last one was read back; the last case clears
// storage never written.
TEST_F(TextureStorageEntries, AClearTexImageOfAViewWritesOnlyTheLayersItCovers) {
    const Gl g;
    auto subImage3D = glProcOf<PFNGLTEXSUBIMAGE3DPROC>("glTexSubImage3D");
    ASSERT_TRUE(subImage3D);
    constexpr int kLayers = 4, kSize = 1;
    constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;
    static const float kGreenValue[4] = {0, 1, 0, 1};
    struct Case {
        const char* what;
        GLenum viewTarget;
        GLuint firstLayer, layers;
        bool filled;
    } const cases[] = {
        {"array view of layer 0", GL_TEXTURE_2D_ARRAY, 0, 1, true},
        {"array view of layer 1", GL_TEXTURE_2D_ARRAY, 1, 1, true},
        {"array view of layers 2-3", GL_TEXTURE_2D_ARRAY, 2, 2, true},
        {"2D view of layer 3", GL_TEXTURE_2D, 3, 1, true},
        {"array view of layer 1, storage never written", GL_TEXTURE_2D_ARRAY, 1, 1, false},
    };
    GLuint owner = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.filled || !owner) {
            if (owner) g.deleteTextures(1, &owner);
            g.genTextures(1, &owner);
            g.bindTexture(GL_TEXTURE_2D_ARRAY, owner);
            g.storage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, kSize, kSize, kLayers);
        }
        std::vector<uint32_t> all(size_t(kSize) * kSize * kLayers, c.filled ? kRed : 0u);
        g.bindTexture(GL_TEXTURE_2D_ARRAY, owner);
        if (c.filled)
            subImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, kSize, kSize, kLayers, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        GLuint view = 0;
        g.genTextures(1, &view);
        g.textureView(view, c.viewTarget, owner, GL_RGBA8, 0, 1, c.firstLayer, c.layers);
        g.clear(view, 0, GL_RGBA, GL_FLOAT, kGreenValue);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        std::fill(all.begin(), all.end(), 0xDEADBEEFu);
        g.getTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        for (int k = 0; k < kLayers; ++k) {
            const bool covered = GLuint(k) >= c.firstLayer && GLuint(k) < c.firstLayer + c.layers;
            const uint32_t want = covered ? kGreen : c.filled ? kRed : 0u;
            const size_t first = size_t(k) * kSize * kSize;
            EXPECT_EQ(all[first], want) << "layer " << k;
            EXPECT_EQ(all[first + kSize * kSize - 1], want) << "layer " << k;
        }
        g.deleteTextures(1, &view);
    }
    g.deleteTextures(1, &owner);
}

// A clear of one row of a 1D array, or of one layer of a 2D array, whose
// rows are one texel each reaches that row alone, after the whole array was
// uploaded and read back.
TEST_F(TextureStorageEntries, AClearOfOneLayerOfASmallArrayReachesThatLayer) {
    const Gl g;
    auto subImage3D = glProcOf<PFNGLTEXSUBIMAGE3DPROC>("glTexSubImage3D");
    ASSERT_TRUE(subImage3D);
    constexpr int kLayers = 4;
    constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;
    static const uint8_t kGreenBytes[4] = {0, 0xFF, 0, 0xFF};
    for (const GLenum target : {GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D_ARRAY}) {
        SCOPED_TRACE(target == GL_TEXTURE_1D_ARRAY ? "1D array" : "2D array");
        const bool rows = target == GL_TEXTURE_1D_ARRAY;
        GLuint t = 0;
        g.genTextures(1, &t);
        g.bindTexture(target, t);
        std::vector<uint32_t> all(kLayers, kRed);
        if (rows) {
            g.storage2D(target, 1, GL_RGBA8, 1, kLayers);
            g.texSubImage2D(target, 0, 0, 0, 1, kLayers, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        } else {
            g.storage3D(target, 1, GL_RGBA8, 1, 1, kLayers);
            subImage3D(target, 0, 0, 0, 0, 1, 1, kLayers, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        }
        g.getTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        g.clearSub(t, 0, 0, rows ? 2 : 0, rows ? 0 : 2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kGreenBytes);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        std::fill(all.begin(), all.end(), 0xDEADBEEFu);
        g.getTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        for (int k = 0; k < kLayers; ++k) EXPECT_EQ(all[size_t(k)], k == 2 ? kGreen : kRed) << "layer " << k;
        g.deleteTextures(1, &t);
    }
}

// Every level of immutable storage takes a clear and is read through a
// framebuffer, whatever the texture's level range: the levels above the
// maximum level or below the base level are the texture's all the same.
TEST_F(TextureStorageEntries, ClearedLevelsOutsideTheLevelRangeAreReadThroughAFramebuffer) {
    const Gl g;
    auto genFramebuffers = glProcOf<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    auto bindFramebuffer = glProcOf<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    auto deleteFramebuffers = glProcOf<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
    auto attach = glProcOf<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
    auto readPixels = glProcOf<decltype(&::glReadPixels)>("glReadPixels");
    ASSERT_TRUE(genFramebuffers && bindFramebuffer && attach && readPixels);
    constexpr int kLevels = 3, kSize = 8;
    struct Range {
        GLint base, max;
    } const ranges[] = {{0, 0}, {0, 1}, {1, 2}, {2, 2}, {0, 1000}};
    for (const Range& r : ranges) {
        SCOPED_TRACE("levels " + std::to_string(r.base) + " to " + std::to_string(r.max));
        GLuint t = 0, fb = 0;
        g.genTextures(1, &t);
        g.bindTexture(GL_TEXTURE_2D, t);
        g.storage2D(GL_TEXTURE_2D, kLevels, GL_RGBA8, kSize, kSize);
        g.setParameter(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, r.base);
        g.setParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, r.max);
        for (int level = 0; level < kLevels; ++level) {
            const uint8_t value[4] = {uint8_t(0x20 * (level + 1)), 0x40, 0x60, 0x80};
            g.clear(t, level, GL_RGBA, GL_UNSIGNED_BYTE, value);
        }
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        genFramebuffers(1, &fb);
        bindFramebuffer(GL_FRAMEBUFFER, fb);
        for (int level = 0; level < kLevels; ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, level);
            const int size = kSize >> level;
            std::vector<uint32_t> texels(size_t(size * size), 0xDEADBEEFu);
            readPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
            const uint32_t want = 0x80604000u | uint32_t(0x20 * (level + 1));
            EXPECT_EQ(texels.front(), want);
            EXPECT_EQ(texels.back(), want);
        }
        bindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteFramebuffers(1, &fb);
        g.deleteTextures(1, &t);
    }
}

// A view reads back its owner's bytes in its own format, checked against
// its own format, over its own levels and layers, through glGetTexImage on
// the bound view, glGetTextureImage and glGetnTexImageARB. Every texel of
// owner layer k, level l is 0x0A0B0C00 + 16 * l + k.
TEST_F(TextureStorageEntries, AViewReadsBackItsOwnersBytesInItsOwnFormat) {
    const Gl g;
    auto subImage3D = glProcOf<PFNGLTEXSUBIMAGE3DPROC>("glTexSubImage3D");
    auto textureImage = glProcOf<PFNGLGETTEXTUREIMAGEPROC>("glGetTextureImage");
    auto getnTexImage = glProcOf<PFNGLGETNTEXIMAGEARBPROC>("glGetnTexImageARB");
    ASSERT_TRUE(subImage3D && textureImage && getnTexImage);
    constexpr int kSize = 4;
    struct Case {
        const char* what;
        GLenum ownerTarget, ownerFormat;  // 2D, 2D array or cube map, 2 levels
        int ownerLayers;
        GLenum viewTarget, viewFormat;
        GLuint firstLevel, firstLayer, layers;
        GLenum format, type;  // read back as
        GLenum error;
    } const cases[] = {
        {"R32UI view of RGBA8", GL_TEXTURE_2D, GL_RGBA8, 1, GL_TEXTURE_2D, GL_R32UI, 0, 0, 1, GL_RED_INTEGER,
         GL_UNSIGNED_INT, GL_NO_ERROR},
        {"RGBA8 view of R32UI", GL_TEXTURE_2D, GL_R32UI, 1, GL_TEXTURE_2D, GL_RGBA8, 0, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE,
         GL_NO_ERROR},
        {"R32UI view of RGBA8 from level 1", GL_TEXTURE_2D, GL_RGBA8, 1, GL_TEXTURE_2D, GL_R32UI, 1, 0, 1,
         GL_RED_INTEGER, GL_UNSIGNED_INT, GL_NO_ERROR},
        {"R32UI 2D view of array layer 2", GL_TEXTURE_2D_ARRAY, GL_RGBA8, 3, GL_TEXTURE_2D, GL_R32UI, 0, 2, 1,
         GL_RED_INTEGER, GL_UNSIGNED_INT, GL_NO_ERROR},
        {"R32UI array view of layers 1-2, level 1", GL_TEXTURE_2D_ARRAY, GL_RGBA8, 3, GL_TEXTURE_2D_ARRAY, GL_R32UI, 1,
         1, 2, GL_RED_INTEGER, GL_UNSIGNED_INT, GL_NO_ERROR},
        {"RGBA8 whole array view of R32UI", GL_TEXTURE_2D_ARRAY, GL_R32UI, 3, GL_TEXTURE_2D_ARRAY, GL_RGBA8, 0, 0, 3,
         GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR},
        {"R32UI 2D view of cube face 3", GL_TEXTURE_CUBE_MAP, GL_RGBA8, 6, GL_TEXTURE_2D, GL_R32UI, 0, 3, 1,
         GL_RED_INTEGER, GL_UNSIGNED_INT, GL_NO_ERROR},
        {"RGBA8 array view of cube faces 2-4, level 1", GL_TEXTURE_CUBE_MAP, GL_R32UI, 6, GL_TEXTURE_2D_ARRAY, GL_RGBA8,
         1, 2, 3, GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR},
        {"integer read of a normalised view", GL_TEXTURE_2D, GL_R32UI, 1, GL_TEXTURE_2D, GL_RGBA8, 0, 0, 1,
         GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, GL_INVALID_OPERATION},
        {"normalised read of an integer view", GL_TEXTURE_2D, GL_RGBA8, 1, GL_TEXTURE_2D, GL_R32UI, 0, 0, 1, GL_RED,
         GL_UNSIGNED_INT, GL_INVALID_OPERATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint t[2] = {};
        g.genTextures(2, t);
        g.bindTexture(c.ownerTarget, t[0]);
        const bool array = c.ownerTarget == GL_TEXTURE_2D_ARRAY;
        if (array)
            g.storage3D(c.ownerTarget, 2, c.ownerFormat, kSize, kSize, c.ownerLayers);
        else
            g.storage2D(c.ownerTarget, 2, c.ownerFormat, kSize, kSize);
        const bool integerOwner = c.ownerFormat == GL_R32UI;
        for (int level = 0; level < 2; ++level) {
            const int size = kSize >> level;
            std::vector<uint32_t> texels;
            for (int k = 0; k < c.ownerLayers; ++k)
                texels.insert(texels.end(), size_t(size) * size, 0x0A0B0C00u + 16u * uint32_t(level) + uint32_t(k));
            const GLenum format = integerOwner ? GL_RED_INTEGER : GL_RGBA;
            const GLenum type = integerOwner ? GL_UNSIGNED_INT : GL_UNSIGNED_BYTE;
            if (array)
                subImage3D(c.ownerTarget, level, 0, 0, 0, size, size, c.ownerLayers, format, type, texels.data());
            else if (c.ownerTarget == GL_TEXTURE_CUBE_MAP)
                for (int k = 0; k < 6; ++k)
                    g.texSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + k, level, 0, 0, size, size, format, type,
                                    &texels[size_t(k) * size * size]);
            else
                g.texSubImage2D(c.ownerTarget, level, 0, 0, size, size, format, type, texels.data());
        }
        g.textureView(t[1], c.viewTarget, t[0], c.viewFormat, c.firstLevel, 1, c.firstLayer, c.layers);
        ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
        const int size = kSize >> c.firstLevel;
        const size_t texels = size_t(size) * size * c.layers;
        for (int entry = 0; entry < 3; ++entry) {
            SCOPED_TRACE(entry == 0 ? "glGetTexImage" : entry == 1 ? "glGetTextureImage" : "glGetnTexImageARB");
            std::vector<uint32_t> back(texels + 1, 0xDEADBEEFu);
            const GLsizei bytes = GLsizei(texels * 4);
            g.bindTexture(c.viewTarget, t[1]);
            if (entry == 0)
                g.getTexImage(c.viewTarget, 0, c.format, c.type, back.data());
            else if (entry == 1)
                textureImage(t[1], 0, c.format, c.type, bytes, back.data());
            else
                getnTexImage(c.viewTarget, 0, c.format, c.type, bytes, back.data());
            ASSERT_EQ(error(), c.error);
            if (c.error != GL_NO_ERROR) {
                EXPECT_EQ(back[0], 0xDEADBEEFu);
                continue;
            }
            for (GLuint k = 0; k < c.layers; ++k) {
                const uint32_t want = 0x0A0B0C00u + 16u * c.firstLevel + c.firstLayer + k;
                const size_t first = size_t(k) * size * size;
                EXPECT_EQ(back[first], want) << "layer " << k;
                EXPECT_EQ(back[first + size_t(size) * size - 1], want) << "layer " << k;
            }
            EXPECT_EQ(back[texels], 0xDEADBEEFu) << "written past the view's level";
        }
        g.deleteTextures(2, t);
    }
}

// Views of views outlive their owner: with the owner deleted, what the first
// view's levels are given reads back, byte for byte, through every view in
// its own format (an integer and a float view of the same 16-bit texels),
// and through the last view alone once the views between are deleted too.
TEST_F(TextureStorageEntries, ViewsOfViewsKeepTheirOwnersTexelsAfterItIsDeleted) {
    const Gl g;
    struct Case {
        GLenum first, second, firstFormat, firstType, secondFormat, secondType;
        size_t bytes;
    } const cases[] = {
        {GL_R16UI, GL_R16F, GL_RED_INTEGER, GL_UNSIGNED_SHORT, GL_RED, GL_HALF_FLOAT, 2},
        {GL_RGBA16UI, GL_RGBA16F, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, GL_RGBA, GL_HALF_FLOAT, 8},
        {GL_RG16F, GL_RG16I, GL_RG, GL_HALF_FLOAT, GL_RG_INTEGER, GL_SHORT, 4},
    };
    constexpr int kSize = 32, kLevels = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        GLuint owner = 0, views[3] = {};
        g.genTextures(1, &owner);
        g.genTextures(3, views);
        g.bindTexture(GL_TEXTURE_2D, owner);
        g.storage2D(GL_TEXTURE_2D, kLevels, c.first, kSize, kSize);
        g.textureView(views[0], GL_TEXTURE_2D, owner, c.first, 0, kLevels, 0, 1);
        g.textureView(views[1], GL_TEXTURE_2D, views[0], c.second, 0, kLevels, 0, 1);
        g.textureView(views[2], GL_TEXTURE_2D, views[1], c.first, 0, kLevels, 0, 1);
        g.deleteTextures(1, &owner);
        // The freed name may come back for another texture, with storage
        // and texels of its own.
        GLuint other = 0;
        g.genTextures(1, &other);
        g.bindTexture(GL_TEXTURE_2D, other);
        g.storage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
        const std::vector<uint32_t> otherTexels(16, 0x11223344u);
        g.texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, otherTexels.data());
        ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
        g.bindTexture(GL_TEXTURE_2D, views[0]);
        for (int level = 0, size = kSize; level < kLevels; ++level, size /= 2) {
            // Finite half-float values whatever the level: 0x3C00 + small steps.
            std::vector<uint16_t> texels(size_t(size) * size * c.bytes / 2);
            for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint16_t(0x3C00 + 16 * level + i % 7);
            g.texSubImage2D(GL_TEXTURE_2D, level, 0, 0, size, size, c.firstFormat, c.firstType, texels.data());
        }
        ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> first[kLevels];
        for (int level = 0, size = kSize; level < kLevels; ++level, size /= 2) {
            SCOPED_TRACE(level);
            const size_t bytes = size_t(size) * size * c.bytes;
            std::vector<uint8_t> back[3];
            for (int v = 0; v < 3; ++v) {
                back[v].assign(bytes + 1, uint8_t(0xA0 + v));
                g.bindTexture(GL_TEXTURE_2D, views[v]);
                g.getTexImage(GL_TEXTURE_2D, level, v == 1 ? c.secondFormat : c.firstFormat,
                              v == 1 ? c.secondType : c.firstType, back[v].data());
                ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
                EXPECT_EQ(back[v][bytes], uint8_t(0xA0 + v)) << "view " << v << " wrote past its level";
            }
            uint16_t texel = 0;
            std::memcpy(&texel, back[0].data(), 2);
            EXPECT_EQ(texel, uint16_t(0x3C00 + 16 * level));
            EXPECT_TRUE(std::equal(back[0].begin(), back[0].end() - 1, back[1].begin())) << "view 1";
            EXPECT_TRUE(std::equal(back[0].begin(), back[0].end() - 1, back[2].begin())) << "view 2";
            first[level] = back[0];
        }
        // The last view alone still reads them, through two deleted views.
        g.deleteTextures(2, views);
        g.bindTexture(GL_TEXTURE_2D, views[2]);
        for (int level = 0; level < kLevels; ++level) {
            SCOPED_TRACE(level);
            std::vector<uint8_t> back(first[level].size(), 0xC5);
            back.back() = first[level].back();
            g.getTexImage(GL_TEXTURE_2D, level, c.firstFormat, c.firstType, back.data());
            ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(back, first[level]) << "view 2 alone";
        }
        g.deleteTextures(1, &views[2]);
        g.deleteTextures(1, &other);
    }
}

TEST_F(TextureStorageEntries, InvalidateClearAndCopyChecks) {
    const Gl g;
    GLuint t[4] = {};
    g.genTextures(4, t);
    g.bindTexture(GL_TEXTURE_2D_ARRAY, t[0]);
    g.storage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, 4, 4, 4);
    g.bindTexture(GL_TEXTURE_2D, t[1]);
    g.storage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    g.bindTexture(GL_TEXTURE_2D, t[2]);
    static const uint8_t blocks[16] = {};
    g.compressed2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RG_RGTC2, 4, 4, 0, 16, blocks);
    GLuint parent = 0;
    g.genTextures(1, &parent);
    g.bindTexture(GL_TEXTURE_2D, parent);
    g.storage2D(GL_TEXTURE_2D, 3, GL_RGBA8, 4, 4);
    g.textureView(t[3], GL_TEXTURE_2D, parent, GL_RGBA8, 0, 1, 0, 1);
    GLuint rb = 0, unbound = 0, unboundRb = 0;
    g.genTextures(1, &unbound);
    glProcOf<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers")(1, &unboundRb);
    glProcOf<PFNGLCREATERENDERBUFFERSPROC>("glCreateRenderbuffers")(1, &rb);
    glProcOf<PFNGLNAMEDRENDERBUFFERSTORAGEPROC>("glNamedRenderbufferStorage")(rb, GL_RGBA8, 4, 4);
    ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
    static const GLuint zero[4] = {};
    const Call cases[] = {
        {"invalidate name 0", [&] { g.invalidate(0, 0); }, GL_INVALID_VALUE},
        {"invalidate level -1", [&] { g.invalidate(t[1], -1); }, GL_INVALID_VALUE},
        {"invalidate", [&] { g.invalidate(t[1], 0); }, GL_NO_ERROR},
        {"invalidate past the layers", [&] { g.invalidateSub(t[0], 0, 0, 0, 3, 1, 1, 2); }, GL_INVALID_VALUE},
        {"invalidate the last layer", [&] { g.invalidateSub(t[0], 0, 0, 0, 3, 1, 1, 1); }, GL_NO_ERROR},
        {"invalidate past the width", [&] { g.invalidateSub(t[1], 0, 2, 0, 0, 3, 1, 1); }, GL_INVALID_VALUE},
        {"clear without object", [&] { g.clear(4242, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }, GL_INVALID_OPERATION},
        {"clear integer value into RGBA8", [&] { g.clear(t[1], 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT, zero); },
         GL_INVALID_OPERATION},
        {"clear a compressed level", [&] { g.clear(t[2], 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); },
         GL_INVALID_OPERATION},
        {"clear level past the limit", [&] { g.clear(t[1], 16, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); },
         GL_INVALID_VALUE},
        // Past the level, a level without an image, depth data into colour:
        // invalid operations, where a sub-image upload's region is an
        // invalid value.
        {"clear sub past the level", [&] { g.clearSub(t[1], 0, 2, 2, 0, 3, 3, 1, GL_RGBA, GL_UNSIGNED_BYTE, zero); },
         GL_INVALID_OPERATION},
        {"clear sub negative width", [&] { g.clearSub(t[1], 0, 0, 0, 0, -1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, zero); },
         GL_INVALID_VALUE},
        {"clear a level without image", [&] { g.clear(t[1], 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); },
         GL_INVALID_OPERATION},
        {"clear sub a level without image",
         [&] { g.clearSub(t[1], 1, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, zero); }, GL_INVALID_OPERATION},
        {"clear depth data into RGBA8", [&] { g.clear(t[1], 0, GL_DEPTH_COMPONENT, GL_FLOAT, zero); },
         GL_INVALID_OPERATION},
        {"clear a view past its levels", [&] { g.clear(t[3], 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); },
         GL_INVALID_OPERATION},
        // A name generated and never bound has no images: not complete.
        {"copy from a texture name never bound",
         [&] { g.copy(unbound, GL_TEXTURE_2D, 0, 0, 0, 0, t[1], GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1); },
         GL_INVALID_OPERATION},
        {"copy into a renderbuffer name never bound",
         [&] { g.copy(t[1], GL_TEXTURE_2D, 0, 0, 0, 0, unboundRb, GL_RENDERBUFFER, 0, 0, 0, 0, 1, 1, 1); },
         GL_INVALID_OPERATION},
        // A renderbuffer's one image is its level 0.
        {"copy from renderbuffer level 1",
         [&] { g.copy(rb, GL_RENDERBUFFER, 1, 0, 0, 0, t[1], GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1); }, GL_INVALID_VALUE},
        {"copy into renderbuffer level 5",
         [&] { g.copy(t[1], GL_TEXTURE_2D, 0, 0, 0, 0, rb, GL_RENDERBUFFER, 5, 0, 0, 0, 1, 1, 1); }, GL_INVALID_VALUE},
        {"copy from renderbuffer slices past the first",
         [&] { g.copy(rb, GL_RENDERBUFFER, 0, 0, 0, 1, t[0], GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 1, 1, 1); },
         GL_INVALID_VALUE},
        {"copy into renderbuffer two slices deep",
         [&] { g.copy(t[0], GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, rb, GL_RENDERBUFFER, 0, 0, 0, 0, 1, 1, 2); },
         GL_INVALID_VALUE},
        {"copy into renderbuffer level 0",
         [&] { g.copy(t[1], GL_TEXTURE_2D, 0, 0, 0, 0, rb, GL_RENDERBUFFER, 0, 0, 0, 0, 1, 1, 1); }, GL_NO_ERROR},
        {"copy buffer target",
         [&] { g.copy(t[1], GL_TEXTURE_BUFFER, 0, 0, 0, 0, t[3], GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1); },
         GL_INVALID_ENUM},
        {"copy negative depth",
         [&] { g.copy(t[1], GL_TEXTURE_2D, 0, 0, 0, 0, t[1], GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, -1); }, GL_INVALID_VALUE},
        {"copy name without object",
         [&] { g.copy(4242, GL_TEXTURE_2D, 0, 0, 0, 0, t[1], GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1); }, GL_INVALID_VALUE},
        {"copy target of another kind",
         [&] { g.copy(t[1], GL_TEXTURE_3D, 0, 0, 0, 0, t[1], GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1); }, GL_INVALID_ENUM},
        {"copy past the source",
         [&] { g.copy(t[1], GL_TEXTURE_2D, 0, 3, 0, 0, t[0], GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 2, 1, 1); },
         GL_INVALID_VALUE},
        {"copy 32-bit texels into RGTC2 blocks (128 bits)",
         [&] { g.copy(t[1], GL_TEXTURE_2D, 0, 0, 0, 0, t[2], GL_TEXTURE_2D, 0, 0, 0, 0, 4, 4, 1); },
         GL_INVALID_OPERATION},
    };
    run(cases, sizeof cases / sizeof cases[0]);
}

// A compatibility-profile image with a border cleared whole and in part:
// the clear stays inside the level's memory (the whole-level box counts the
// border in its size).
TEST_F(TextureStorageEntries, ClearsOfABorderedImageStayInsideIt) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLuint texture = 0;
    g.genTextures(1, &texture);
    g.bindTexture(GL_TEXTURE_2D, texture);
    g.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 6, 6, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
    static const uint8_t red[4] = {255, 0, 0, 255};
    g.clear(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    g.clearSub(texture, 0, 0, 0, 0, 4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, red);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    std::vector<uint8_t> read(6 * 6 * 4, 0);
    g.getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    g.deleteTextures(1, &texture);
}

struct CopyRecord {
    void* source;
    void* destination;
    uint32_t kind;
    int32_t sx, sy, dx, dy, w, h, d;
    int calls;
};

// The bytes a clear writes, read back, and what a copy hands the hardware.
TEST_F(TextureStorageEntries, ClearBytesReadBackAndCopyRegion) {
    const Gl g;
    GLuint t[3] = {};
    g.genTextures(3, t);
    g.bindTexture(GL_TEXTURE_2D, t[0]);
    g.storage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    std::vector<uint8_t> texels(4 * 4 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 5 + 1);
    g.texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    g.bindTexture(GL_TEXTURE_2D, t[1]);
    g.storage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    ASSERT_EQ(error(), GLenum(GL_NO_ERROR));

    // A clear of the whole level, then of a 2 x 2 region at (1, 1).
    const uint8_t red[4] = {0xFF, 0x00, 0x00, 0x80};
    const uint8_t blue[4] = {0x00, 0x00, 0xFF, 0xFF};
    g.clear(t[1], 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
    g.clearSub(t[1], 0, 1, 1, 0, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, blue);
    ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
    std::vector<uint8_t> out(texels.size());
    g.getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool inner = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            const uint8_t* expected = inner ? blue : red;
            EXPECT_EQ(std::vector<uint8_t>(out.begin() + (y * 4 + x) * 4, out.begin() + (y * 4 + x) * 4 + 4),
                      std::vector<uint8_t>(expected, expected + 4))
                << x << "," << y;
        }

    // A 2 x 2 block of the first texture at (2, 0) into the cleared one at
    // (0, 2): the hardware layer gets both textures and the region (the
    // bytes move where the simulated GPU's 2D engine carries the blit).
    static CopyRecord seen;
    seen = {};
    auto saved = context->hooks.TexSubImageUpload;
    context->hooks.TexSubImageUpload = [](GLContext*, void* source, void* destination, uint32_t kind, int32_t,
                                          int32_t sx, int32_t sy, int32_t, int32_t, int32_t dx, int32_t dy, int32_t,
                                          int32_t w, int32_t h, int32_t d) {
        seen = {source, destination, kind, sx, sy, dx, dy, w, h, d, seen.calls + 1};
    };
    g.copy(t[0], GL_TEXTURE_2D, 0, 2, 0, 0, t[1], GL_TEXTURE_2D, 0, 0, 2, 0, 2, 2, 1);
    context->hooks.TexSubImageUpload = saved;
    ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.source, named(t[0]));
    EXPECT_EQ(seen.destination, named(t[1]));
    EXPECT_EQ(seen.kind, 0u);  // texture to texture
    EXPECT_EQ((std::vector<int32_t>{seen.sx, seen.sy, seen.dx, seen.dy, seen.w, seen.h, seen.d}),
              (std::vector<int32_t>{2, 0, 0, 2, 2, 2, 1}));
    // A null value clears to zero.
    g.clear(t[1], 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0));

    // A cube map's faces are the layers of a sub-image clear: faces 2-4.
    g.bindTexture(GL_TEXTURE_CUBE_MAP, t[2]);
    g.storage2D(GL_TEXTURE_CUBE_MAP, 1, GL_RGBA8, 4, 4);
    g.clear(t[2], 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
    g.clearSub(t[2], 0, 0, 0, 2, 4, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, blue);
    ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
    for (int face = 0; face < 6; ++face) {
        g.getTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        const uint8_t* expected = face >= 2 && face <= 4 ? blue : red;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), std::vector<uint8_t>(expected, expected + 4))
            << "face " << face;
    }
    // Past the sixth face: an invalid operation, as any region outside the level.
    g.clearSub(t[2], 0, 0, 0, 4, 4, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, blue);
    EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
}

}  // namespace

namespace {

struct Dsa {
    PFNGLCREATETEXTURESPROC create = glProcOf<PFNGLCREATETEXTURESPROC>("glCreateTextures");
    PFNGLTEXTURESTORAGE1DPROC storage1D = glProcOf<PFNGLTEXTURESTORAGE1DPROC>("glTextureStorage1D");
    PFNGLTEXTURESTORAGE2DPROC storage2D = glProcOf<PFNGLTEXTURESTORAGE2DPROC>("glTextureStorage2D");
    PFNGLTEXTURESTORAGE3DPROC storage3D = glProcOf<PFNGLTEXTURESTORAGE3DPROC>("glTextureStorage3D");
    PFNGLTEXTURESUBIMAGE2DPROC subImage2D = glProcOf<PFNGLTEXTURESUBIMAGE2DPROC>("glTextureSubImage2D");
    PFNGLCOMPRESSEDTEXTURESUBIMAGE2DPROC compressedSub2D =
        glProcOf<PFNGLCOMPRESSEDTEXTURESUBIMAGE2DPROC>("glCompressedTextureSubImage2D");
    PFNGLCOPYTEXTURESUBIMAGE2DPROC copySub2D = glProcOf<PFNGLCOPYTEXTURESUBIMAGE2DPROC>("glCopyTextureSubImage2D");
    PFNGLTEXTUREPARAMETERIPROC parameteri = glProcOf<PFNGLTEXTUREPARAMETERIPROC>("glTextureParameteri");
    PFNGLTEXTUREPARAMETERIVPROC parameteriv = glProcOf<PFNGLTEXTUREPARAMETERIVPROC>("glTextureParameteriv");
    PFNGLGETTEXTUREPARAMETERFVPROC getParameterfv = glProcOf<PFNGLGETTEXTUREPARAMETERFVPROC>("glGetTextureParameterfv");
    PFNGLGETTEXTUREPARAMETERIVPROC getParameteriv = glProcOf<PFNGLGETTEXTUREPARAMETERIVPROC>("glGetTextureParameteriv");
    PFNGLTEXTUREPARAMETERFVPROC parameterfv = glProcOf<PFNGLTEXTUREPARAMETERFVPROC>("glTextureParameterfv");
    PFNGLGENERATETEXTUREMIPMAPPROC mipmap = glProcOf<PFNGLGENERATETEXTUREMIPMAPPROC>("glGenerateTextureMipmap");
    PFNGLBINDTEXTUREUNITPROC bindUnit = glProcOf<PFNGLBINDTEXTUREUNITPROC>("glBindTextureUnit");
    PFNGLGETTEXTUREIMAGEPROC getImage = glProcOf<PFNGLGETTEXTUREIMAGEPROC>("glGetTextureImage");
    PFNGLGETTEXTURESUBIMAGEPROC getSubImage = glProcOf<PFNGLGETTEXTURESUBIMAGEPROC>("glGetTextureSubImage");
    PFNGLGETCOMPRESSEDTEXTUREIMAGEPROC getCompressed =
        glProcOf<PFNGLGETCOMPRESSEDTEXTUREIMAGEPROC>("glGetCompressedTextureImage");
    PFNGLGETCOMPRESSEDTEXTURESUBIMAGEPROC getCompressedSub =
        glProcOf<PFNGLGETCOMPRESSEDTEXTURESUBIMAGEPROC>("glGetCompressedTextureSubImage");
    PFNGLGETTEXTURELEVELPARAMETERIVPROC levelParameter =
        glProcOf<PFNGLGETTEXTURELEVELPARAMETERIVPROC>("glGetTextureLevelParameteriv");
};

TEST_F(TextureStorageEntries, NamedTextureCommands) {
    const Dsa d;
    const Gl g;
    GLuint tex2D = 0, cube = 0, array1D = 0, rect = 0, buffer = 0, tex3D = 0, dxt = 0, ms = 0;
    d.create(GL_TEXTURE_2D_MULTISAMPLE, 1, &ms);
    d.create(GL_TEXTURE_2D, 1, &tex2D);
    d.create(GL_TEXTURE_CUBE_MAP, 1, &cube);
    d.create(GL_TEXTURE_1D_ARRAY, 1, &array1D);
    d.create(GL_TEXTURE_RECTANGLE, 1, &rect);
    d.create(GL_TEXTURE_BUFFER, 1, &buffer);
    d.create(GL_TEXTURE_3D, 1, &tex3D);
    d.create(GL_TEXTURE_2D, 1, &dxt);
    const GLint texel[4] = {};
    const GLint border[4] = {-2147483647 - 1, 0, 0, 2147483647};
    GLfloat value = 0;
    const Call cases[] = {
        {"create negative", [&] { d.create(GL_TEXTURE_2D, -1, &tex2D); }, GL_INVALID_VALUE},
        {"create target", [&] { d.create(GL_RGBA, 1, &tex2D); }, GL_INVALID_ENUM},
        {"sub-image without object", [&] { d.subImage2D(4242, 0, 0, 0, 1, 1, GL_RGBA, GL_INT, texel); },
         GL_INVALID_OPERATION},
        {"sub-image 2D on a cube", [&] { d.subImage2D(cube, 0, 0, 0, 1, 1, GL_RGBA, GL_INT, texel); },
         GL_INVALID_OPERATION},
        {"compressed 2D on a rectangle", [&] { d.compressedSub2D(rect, 0, 0, 0, 4, 4, GL_RGBA8, 16, texel); },
         GL_INVALID_ENUM},
        {"copy level before the name", [&] { d.copySub2D(4242, 15, 0, 0, 0, 0, 1, 1); }, GL_INVALID_VALUE},
        {"storage 2D on 3D", [&] { d.storage2D(tex3D, 1, GL_RGBA8, 4, 4); }, GL_INVALID_ENUM},
        // The 2D and 3D storage commands answer another kind with an invalid
        // enum (piglit's gettextureimage-targets expects an invalid operation
        // here, as the 1D command gives).
        {"storage 3D on a cube", [&] { d.storage3D(cube, 1, GL_RGBA8, 4, 4, 6); }, GL_INVALID_ENUM},
        {"storage 1D on 2D", [&] { d.storage1D(tex2D, 1, GL_RGBA8, 4); }, GL_INVALID_OPERATION},
        {"storage 1D array, 6 layers", [&] { d.storage2D(array1D, 1, GL_RGBA8, 8, 6); }, GL_NO_ERROR},
        {"sRGB decode is no parameter here", [&] { d.parameteri(tex2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_DECODE_EXT); },
         GL_INVALID_ENUM},
        {"priority from an integer", [&] { d.parameteri(tex2D, GL_TEXTURE_PRIORITY, 2147483647); }, GL_NO_ERROR},
        {"border colour from integers", [&] { d.parameteriv(tex2D, GL_TEXTURE_BORDER_COLOR, border); }, GL_NO_ERROR},
        {"parameters of a buffer texture", [&] { d.getParameterfv(buffer, GL_TEXTURE_MIN_FILTER, &value); },
         GL_INVALID_OPERATION},
        {"mipmaps of a rectangle", [&] { d.mipmap(rect); }, GL_INVALID_ENUM},
        {"bind unit 0 to name 0", [&] { d.bindUnit(0, 0); }, GL_INVALID_OPERATION},
        {"bind past the units", [&] { d.bindUnit(context->limits.maxCombinedTextureImageUnits, tex2D); },
         GL_INVALID_VALUE},
        {"bind unit 3", [&] { d.bindUnit(3, tex2D); }, GL_NO_ERROR},
        {"image of rectangle level 1", [&] { d.getImage(rect, 1, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr); },
         GL_INVALID_VALUE},
        // A kind without images to read, or without sampler state, refuses
        // the named forms as piglit and applications expect.
        {"image of a buffer texture", [&] { d.getImage(buffer, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr); },
         GL_INVALID_ENUM},
        {"image of a multisample texture", [&] { d.getImage(ms, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr); },
         GL_INVALID_ENUM},
        {"sampler state of a multisample texture", [&] { d.parameteri(ms, GL_TEXTURE_WRAP_R, GL_REPEAT); },
         GL_INVALID_OPERATION},
        {"base level 0 of a multisample texture", [&] { d.parameteri(ms, GL_TEXTURE_BASE_LEVEL, 0); }, GL_NO_ERROR},
    };
    run(cases, sizeof cases / sizeof cases[0]);
    EXPECT_EQ(context->state.texture.activeUnit, 0u);
    EXPECT_EQ(boundTexture(context, 3, kTexture2D), named(tex2D));
    EXPECT_EQ(named(array1D)->params.immutable, 1);
    EXPECT_EQ(named(array1D)->storageFaceCount, 6);
    EXPECT_EQ(named(tex2D)->params.priority, 1.0f);

    // The integer border colour is stored normalised, and read back scaled.
    GLfloat stored[4] = {};
    d.getParameterfv(tex2D, GL_TEXTURE_BORDER_COLOR, stored);
    EXPECT_EQ(std::vector<GLfloat>(stored, stored + 4), (std::vector<GLfloat>{-1.0f, 0.0f, 0.0f, 1.0f}));
    const GLfloat colour[4] = {0.5f, -0.5f, 1.5f, 0.0f};
    d.parameterfv(tex2D, GL_TEXTURE_BORDER_COLOR, colour);
    GLint scaled[4] = {};
    d.getParameteriv(tex2D, GL_TEXTURE_BORDER_COLOR, scaled);
    EXPECT_EQ(std::vector<GLint>(scaled, scaled + 4), (std::vector<GLint>{1073741824, -1073741824, 2147483647, 0}));
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));

    // Storage and texels through the named forms, read back whole and as a
    // region.
    d.storage2D(tex2D, 1, GL_RGBA8, 4, 4);
    std::vector<uint8_t> texels(64);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 3 + 7);
    d.subImage2D(tex2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    std::vector<uint8_t> out(64);
    d.getImage(tex2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, 63, out.data());
    EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));  // one byte short
    d.getImage(tex2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, 64, out.data());
    EXPECT_EQ(out, texels);
    std::vector<uint8_t> region(16);
    d.getSubImage(tex2D, 0, 1, 2, 0, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, 16, region.data());
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(region[y * 8 + x], texels[(2 + y) * 16 + 4 + x]) << x << "," << y;

    // Compressed: a 16 x 16 DXT1-class level (8 bytes a block). The 8 x 8
    // region at (4, 4) is block rows 1 and 2, columns 1 and 2.
    std::vector<uint8_t> blocks(16 * 8);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = uint8_t(i);
    g.bindTexture(GL_TEXTURE_2D, dxt);
    g.compressed2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 16, 16, 0, GLsizei(blocks.size()),
                   blocks.data());
    ASSERT_EQ(error(), GLenum(GL_NO_ERROR));
    std::vector<uint8_t> all(blocks.size());
    d.getCompressed(dxt, 0, GLsizei(all.size()) - 1, all.data());
    EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
    d.getCompressed(dxt, 0, GLsizei(all.size()), all.data());
    EXPECT_EQ(all, blocks);
    std::vector<uint8_t> part(32);
    d.getCompressedSub(dxt, 0, 4, 4, 0, 8, 8, 1, 32, part.data());
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    std::vector<uint8_t> expected;
    for (int row = 1; row <= 2; ++row) expected.insert(expected.end(), &blocks[row * 32 + 8], &blocks[row * 32 + 24]);
    EXPECT_EQ(part, expected);
    GLint width = -1;
    d.levelParameter(dxt, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 16);

    // Unchecked, names without a texture and units past the last do nothing.
    context->validateArguments = 0;
    d.subImage2D(4242, 0, 0, 0, 1, 1, GL_RGBA, GL_INT, texel);
    d.bindUnit(100000, tex2D);
    d.getCompressedSub(dxt, 0, 1 << 20, 1 << 20, 0, 8, 8, 1, 32, part.data());
    d.mipmap(4242);
    context->validateArguments = 1;
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
}

// Copies between targets of mutable textures never drawn with, compared with
// llvmpipe: each case fills a source and a destination level with their own
// bytes, copies a region and reads the destination level back with the
// error. Array layers (a 1D array's too) and cube faces are named by z; a
// level past the base is valid where an image is defined, whatever the
// filter samples.
struct CopyCase {
    const char* what;
    GLenum srcTarget;
    int sw, sh, sd, srcLevel;
    GLenum dstTarget;
    int dw, dh, dd;
    int sx, sy, sz, dx, dy, dz, w, h, depth;
    bool drawn = false;  // both level 0s cleared through a framebuffer first (2D only)
};

const CopyCase kCopyCases[] = {
    {"2D into 2D", GL_TEXTURE_2D, 8, 8, 1, 0, GL_TEXTURE_2D, 8, 4, 1, 1, 2, 0, 3, 1, 0, 4, 3, 1},
    {"level 1 of a non-mipmapped 2D", GL_TEXTURE_2D, 8, 8, 1, 1, GL_TEXTURE_2D, 4, 4, 1, 0, 1, 0, 1, 0, 0, 3, 2, 1},
    {"1D array layers into 2D array layers", GL_TEXTURE_1D_ARRAY, 8, 1, 4, 0, GL_TEXTURE_2D_ARRAY, 8, 2, 3, 2, 0, 1, 1,
     1, 0, 5, 1, 3},
    {"2D array layers into a volume", GL_TEXTURE_2D_ARRAY, 4, 4, 3, 0, GL_TEXTURE_3D, 4, 4, 4, 0, 1, 1, 1, 0, 2, 3, 3,
     2},
    {"cube faces into 2D", GL_TEXTURE_CUBE_MAP, 4, 4, 6, 0, GL_TEXTURE_2D, 4, 4, 1, 1, 1, 4, 0, 0, 0, 2, 3, 1},
    {"2D into 2D, both drawn into first",
     GL_TEXTURE_2D,
     8,
     8,
     1,
     0,
     GL_TEXTURE_2D,
     8,
     8,
     1,
     2,
     1,
     0,
     0,
     3,
     0,
     5,
     4,
     1,
     true},
    {"1D array into 1D array past its layers", GL_TEXTURE_1D_ARRAY, 8, 1, 4, 0, GL_TEXTURE_1D_ARRAY, 8, 1, 2, 0, 0, 0,
     0, 0, 1, 8, 1, 2},
};

void defineCopyLevel(const Gl& g, PFNGLTEXIMAGE3DPROC image3D, GLenum target, int level, int w, int h, int d,
                     uint8_t seed) {
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * size_t(d) * 4);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(seed + i * 7);
    if (target == GL_TEXTURE_CUBE_MAP) {
        for (int face = 0; face < 6; ++face)
            g.texImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, GL_RGBA8, w, h, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, bytes.data() + size_t(face) * size_t(w * h * 4));
    } else if (target == GL_TEXTURE_2D) {
        g.texImage2D(target, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    } else if (target == GL_TEXTURE_1D_ARRAY) {
        g.texImage2D(target, level, GL_RGBA8, w, d, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    } else {
        image3D(target, level, GL_RGBA8, w, h, d, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    }
}

void runCopyCases(dritest::PeerValues& out) {
    Gl g;
    auto image3D = glProcOf<PFNGLTEXIMAGE3DPROC>("glTexImage3D");
    auto genFramebuffers = glProcOf<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    auto bindFramebuffer = glProcOf<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    auto deleteFramebuffers = glProcOf<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
    auto attach = glProcOf<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
    auto clearColor = glProcOf<decltype(&::glClearColor)>("glClearColor");
    auto clear = glProcOf<decltype(&::glClear)>("glClear");
    for (const CopyCase& c : kCopyCases) {
        GLuint names[2] = {0, 0};
        g.genTextures(2, names);
        g.bindTexture(c.srcTarget, names[0]);
        for (int level = 0; level <= c.srcLevel; ++level) {
            const bool layers = c.srcTarget != GL_TEXTURE_3D;
            defineCopyLevel(g, image3D, c.srcTarget, level, std::max(c.sw >> level, 1), std::max(c.sh >> level, 1),
                            layers ? c.sd : std::max(c.sd >> level, 1), uint8_t(11 + level * 50));
        }
        g.setParameter(c.srcTarget, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.bindTexture(c.dstTarget, names[1]);
        defineCopyLevel(g, image3D, c.dstTarget, 0, c.dw, c.dh, c.dd, 200);
        g.setParameter(c.dstTarget, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        if (c.drawn) {
            GLuint fbo = 0;
            genFramebuffers(1, &fbo);
            bindFramebuffer(GL_FRAMEBUFFER, fbo);
            const float colours[2][4] = {{0.2f, 0.4f, 0.6f, 0.8f}, {1.0f, 0.0f, 0.2f, 0.6f}};
            for (int k = 0; k < 2; ++k) {
                attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, names[k], 0);
                clearColor(colours[k][0], colours[k][1], colours[k][2], colours[k][3]);
                clear(GL_COLOR_BUFFER_BIT);
            }
            bindFramebuffer(GL_FRAMEBUFFER, 0);
            deleteFramebuffers(1, &fbo);
        }
        g.copy(names[0], c.srcTarget, c.srcLevel, c.sx, c.sy, c.sz, names[1], c.dstTarget, 0, c.dx, c.dy, c.dz, c.w,
               c.h, c.depth);
        out.push_back(error());
        std::vector<uint8_t> bytes(size_t(c.dw) * size_t(c.dh) * size_t(c.dd) * 4);
        if (c.dstTarget == GL_TEXTURE_CUBE_MAP) {
            for (int face = 0; face < 6; ++face)
                g.getTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              bytes.data() + size_t(face) * size_t(c.dw * c.dh * 4));
        } else {
            g.getTexImage(c.dstTarget, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        }
        for (uint8_t b : bytes) out.push_back(b);
        g.deleteTextures(2, names);
    }
}

TEST_F(TextureStorageEntries, CopiesBetweenTargetsAgreeWithLlvmpipe) {
    dritest::PeerValues expected, got;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runCopyCases, &expected, &why)) << why;
    runCopyCases(got);
    ASSERT_EQ(got.size(), expected.size());
    size_t at = 0;
    for (const CopyCase& c : kCopyCases) {
        const size_t bytes = size_t(c.dw) * size_t(c.dh) * size_t(c.dd) * 4;
        EXPECT_EQ(got[at], expected[at]) << c.what << ": error";
        int wrong = 0;
        std::string first;
        for (size_t i = 1; i <= bytes; ++i) {
            if (got[at + i] == expected[at + i]) continue;
            if (!wrong++)
                first = "; first at byte " + std::to_string(i - 1) + ": " + std::to_string(int(got[at + i])) +
                        " where llvmpipe has " + std::to_string(int(expected[at + i]));
        }
        EXPECT_EQ(wrong, 0) << c.what << ": bytes differ from llvmpipe's" << first;
        at += bytes + 1;
    }
}

// GL ES 3.1 and later clear textures through the extension's names: each
// level and each region takes the value given, read back through a
// framebuffer (GL ES has no glGetTexImage).
TEST_F(TextureStorageEntries, GlEsClearsThroughTheExtensionNames) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32));
    const auto clear = glProcOf<PFNGLCLEARTEXIMAGEPROC>("glClearTexImageEXT");
    const auto clearSub = glProcOf<PFNGLCLEARTEXSUBIMAGEPROC>("glClearTexSubImageEXT");
    ASSERT_NE(clear, nullptr);
    ASSERT_NE(clearSub, nullptr);
    const auto genFramebuffers = glProcOf<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    const auto bindFramebuffer = glProcOf<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    const auto attach = glProcOf<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
    const auto readPixels = glProcOf<decltype(&::glReadPixels)>("glReadPixels");
    Gl g;
    GLuint texture = 0, framebuffer = 0;
    g.genTextures(1, &texture);
    g.bindTexture(GL_TEXTURE_2D, texture);
    g.storage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 4, 4);
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const uint8_t whole[2][4] = {{10, 20, 30, 40}, {50, 60, 70, 80}}, region[4] = {200, 0, 100, 255};
    for (GLint level = 0; level < 2; ++level) clear(texture, level, GL_RGBA, GL_UNSIGNED_BYTE, whole[level]);
    clearSub(texture, 0, 1, 1, 0, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, region);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    const struct {
        const char* what;
        GLint level, x, y;
        const uint8_t* expected;
    } cases[] = {
        {"level 0 outside the region", 0, 0, 0, whole[0]},
        {"level 0 inside the region", 0, 2, 2, region},
        {"level 0 past the region", 0, 3, 3, whole[0]},
        {"level 1", 1, 1, 1, whole[1]},
    };
    for (const auto& c : cases) {
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, c.level);
        uint8_t got[4] = {};
        readPixels(c.x, c.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
        EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(c.expected, c.expected + 4)) << c.what;
    }
    // A region past the level is refused and leaves the texels.
    clearSub(texture, 1, 1, 1, 0, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, region);
    EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
    g.deleteTextures(1, &texture);
}

}  // namespace
