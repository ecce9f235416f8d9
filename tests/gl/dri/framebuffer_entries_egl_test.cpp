// The framebuffer and renderbuffer commands as an application calls them
// through libgbm and EGL in a GL 4.5 core context on the simulated machine:
// names and bindings (a name never generated is refused whatever the gate),
// the attachment, level and layer checks of every attach command and their
// named forms, status and parameters, and renderbuffer storage through the
// internal-format table. Textures are made through the objects' own
// operations until the texture entries exist.
#include <GL/glcorearb.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/egl_surface_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;
using dritest::SurfaceKind;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGETSTRINGIPROC, glGetStringi);
    GL_PROC(PFNGLGETINTEGERVPROC, glGetIntegerv);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLISFRAMEBUFFERPROC, glIsFramebuffer);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLCREATERENDERBUFFERSPROC, glCreateRenderbuffers);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLISRENDERBUFFERPROC, glIsRenderbuffer);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE1DPROC, glFramebufferTexture1D);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE3DPROC, glFramebufferTexture3D);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURELAYERPROC, glFramebufferTextureLayer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTUREPROC, glFramebufferTexture);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, glNamedFramebufferTexture);
    GL_PROC(PFNGLNAMEDFRAMEBUFFERTEXTURELAYERPROC, glNamedFramebufferTextureLayer);
    GL_PROC(PFNGLNAMEDFRAMEBUFFERRENDERBUFFERPROC, glNamedFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, glCheckNamedFramebufferStatus);
    GL_PROC(PFNGLFRAMEBUFFERPARAMETERIPROC, glFramebufferParameteri);
    GL_PROC(PFNGLNAMEDFRAMEBUFFERPARAMETERIPROC, glNamedFramebufferParameteri);
    GL_PROC(PFNGLGETFRAMEBUFFERPARAMETERIVPROC, glGetFramebufferParameteriv);
    GL_PROC(PFNGLGETNAMEDFRAMEBUFFERPARAMETERIVPROC, glGetNamedFramebufferParameteriv);
    GL_PROC(PFNGLGETNAMEDFRAMEBUFFERATTACHMENTPARAMETERIVPROC, glGetNamedFramebufferAttachmentParameteriv);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample);
    GL_PROC(PFNGLGETRENDERBUFFERPARAMETERIVPROC, glGetRenderbufferParameteriv);
    GL_PROC(PFNGLNAMEDRENDERBUFFERSTORAGEPROC, glNamedRenderbufferStorage);
    GL_PROC(PFNGLNAMEDRENDERBUFFERSTORAGEMULTISAMPLEPROC, glNamedRenderbufferStorageMultisample);
    GL_PROC(PFNGLGETNAMEDRENDERBUFFERPARAMETERIVPROC, glGetNamedRenderbufferParameteriv);
    GL_PROC(PFNGLBLITNAMEDFRAMEBUFFERPROC, glBlitNamedFramebuffer);
};

constexpr GLuint kNeverMade = 123;

// The chip's sample counts as the hardware layer would answer them: 4 for
// every format.
void fourSamples(GLContext*, uint32_t, uint32_t, uint32_t pname, int32_t count, int64_t* results) {
    if (pname == GL_SAMPLES && count > 0) results[0] = 4;
}
// Legacy formats the core header leaves out.
constexpr GLenum kGlAlpha8 = 0x803C;
constexpr GLenum kGlLuminance8 = 0x8040;

class FramebufferEntries : public dritest::EglMachine {
protected:
    void SetUp() override {
        dritest::EglMachine::SetUp();
        session = std::make_unique<dritest::EglSurfaceSession>(fd, SurfaceKind::Window);
        ASSERT_TRUE(session->ok());
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        session.reset();
        dritest::EglMachine::TearDown();
    }
    // A texture object of the target, made as glCreateTextures makes it.
    GLuint texture(GLenum target) {
        GLuint name = 0;
        implCreateTextures(context, target, 1, &name, textureTargetToIndex(target));
        return name;
    }
    bool extensionEnabled(const char* wanted) {
        GLint count = 0;
        gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            if (std::string(reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i)))) == wanted)
                return true;
        return false;
    }

    std::unique_ptr<dritest::EglSurfaceSession> session;
    GLContext* context = nullptr;
    Gl gl;
};

struct Case {
    const char* what;
    std::function<void(Gl&)> call;
    GLenum error;
};

// Each case with checks on; with checks off every case runs again and
// records nothing.
void runCases(GLContext* context, Gl& gl, const std::vector<Case>& cases, bool alsoUnchecked) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call(gl);
        EXPECT_EQ(gl.glGetError(), c.error);
    }
    if (!alsoUnchecked) return;
    context->validateArguments = 0;
    for (const Case& c : cases) c.call(gl);
    context->validateArguments = 1;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FramebufferEntries, NamesAndBindings) {
    GLuint framebuffer = 0, renderbuffer = 0, created = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glGenRenderbuffers(1, &renderbuffer);
    gl.glCreateFramebuffers(1, &created);
    ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_FALSE(gl.glIsFramebuffer(framebuffer)) << "generated, not yet bound";
    EXPECT_TRUE(gl.glIsFramebuffer(created));

    runCases(context, gl,
             {
                 {"negative count",
                  [](Gl& g) {
                      GLuint n[1];
                      g.glGenFramebuffers(-1, n);
                  },
                  GL_INVALID_VALUE},
                 {"negative create",
                  [](Gl& g) {
                      GLuint n[1];
                      g.glCreateRenderbuffers(-1, n);
                  },
                  GL_INVALID_VALUE},
                 {"negative delete", [](Gl& g) { g.glDeleteFramebuffers(-1, nullptr); }, GL_NO_ERROR},
                 {"unknown target", [&](Gl& g) { g.glBindFramebuffer(GL_TEXTURE_2D, framebuffer); }, GL_INVALID_ENUM},
                 {"unknown renderbuffer target", [&](Gl& g) { g.glBindRenderbuffer(GL_TEXTURE_2D, renderbuffer); },
                  GL_INVALID_ENUM},
             },
             true);
    EXPECT_EQ(static_cast<FramebufferObject*>(context->drawFramebuffer)->head.name, 0u) << "nothing was bound";

    // A name never generated is refused whatever the gate, and before the
    // target is looked at.
    for (int checked : {1, 0}) {
        context->validateArguments = uint8_t(checked);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, kNeverMade);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION)) << checked;
        gl.glBindFramebuffer(GL_TEXTURE_2D, kNeverMade);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION)) << checked;
        gl.glBindRenderbuffer(GL_RENDERBUFFER, kNeverMade);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION)) << checked;
    }
    context->validateArguments = 1;

    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(gl.glIsFramebuffer(framebuffer));
    EXPECT_TRUE(gl.glIsRenderbuffer(renderbuffer));
    EXPECT_EQ(static_cast<FramebufferObject*>(context->readFramebuffer)->head.name, framebuffer);
    EXPECT_EQ(static_cast<FramebufferObject*>(context->drawFramebuffer)->head.name, 0u);
    gl.glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(static_cast<FramebufferObject*>(context->readFramebuffer)->head.name, 0u);
    EXPECT_FALSE(gl.glIsFramebuffer(framebuffer));
}

TEST_F(FramebufferEntries, AttachmentChecks) {
    GLuint framebuffer = 0, renderbuffer = 0;
    gl.glCreateFramebuffers(1, &framebuffer);
    gl.glCreateRenderbuffers(1, &renderbuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    const GLuint tex2D = texture(GL_TEXTURE_2D);
    const GLuint tex1D = texture(GL_TEXTURE_1D);
    const GLuint tex3D = texture(GL_TEXTURE_3D);
    const GLuint rect = texture(GL_TEXTURE_RECTANGLE);
    const GLuint array = texture(GL_TEXTURE_2D_ARRAY);
    const GLuint msArray = texture(GL_TEXTURE_2D_MULTISAMPLE_ARRAY);
    const GLuint buffer = texture(GL_TEXTURE_BUFFER);
    ASSERT_TRUE(tex2D && tex1D && tex3D && rect && array && msArray && buffer);
    ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    const GLint levels = GLint(context->limits.maxTextureLevels);
    const GLint depth3D = GLint(context->limits.max3DTextureSize);
    const GLint layers = GLint(context->limits.maxArrayTextureLayers);

    // The draw binding holds the object, the read binding the window.
    const GLenum D = GL_DRAW_FRAMEBUFFER, C0 = GL_COLOR_ATTACHMENT0;
    runCases(
        context, gl,
        {
            {"colour attachment 8",
             [&](Gl& g) { g.glFramebufferTexture2D(D, GL_COLOR_ATTACHMENT8, GL_TEXTURE_2D, tex2D, 0); },
             GL_INVALID_OPERATION},
            {"colour attachment 16",
             [&](Gl& g) { g.glFramebufferTexture2D(D, GL_COLOR_ATTACHMENT0 + 16, GL_TEXTURE_2D, tex2D, 0); },
             GL_INVALID_ENUM},
            {"the window", [&](Gl& g) { g.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, C0, GL_TEXTURE_2D, tex2D, 0); },
             GL_INVALID_OPERATION},
            {"unknown target", [&](Gl& g) { g.glFramebufferTexture2D(GL_TEXTURE_2D, C0, GL_TEXTURE_2D, tex2D, 0); },
             GL_INVALID_ENUM},
            {"texture 0, any textarget", [&](Gl& g) { g.glFramebufferTexture2D(D, C0, GL_TEXTURE_3D, 0, 0); },
             GL_NO_ERROR},
            {"2D, unknown name", [&](Gl& g) { g.glFramebufferTexture2D(D, C0, GL_TEXTURE_2D, kNeverMade, 0); },
             GL_INVALID_OPERATION},
            {"2D, last level", [&](Gl& g) { g.glFramebufferTexture2D(D, C0, GL_TEXTURE_2D, tex2D, levels - 1); },
             GL_NO_ERROR},
            {"2D, level past the last", [&](Gl& g) { g.glFramebufferTexture2D(D, C0, GL_TEXTURE_2D, tex2D, levels); },
             GL_INVALID_VALUE},
            {"2D, negative level", [&](Gl& g) { g.glFramebufferTexture2D(D, C0, GL_TEXTURE_2D, tex2D, -1); },
             GL_INVALID_VALUE},
            {"2D texture as a cube face",
             [&](Gl& g) { g.glFramebufferTexture2D(D, C0, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, tex2D, 0); },
             GL_INVALID_OPERATION},
            {"2D, unknown textarget", [&](Gl& g) { g.glFramebufferTexture2D(D, C0, GL_TEXTURE_1D, tex2D, 0); },
             GL_INVALID_ENUM},
            {"rectangle, level 1", [&](Gl& g) { g.glFramebufferTexture2D(D, C0, GL_TEXTURE_RECTANGLE, rect, 1); },
             GL_INVALID_VALUE},
            {"1D, another textarget", [&](Gl& g) { g.glFramebufferTexture1D(D, C0, GL_TEXTURE_2D, tex1D, 0); },
             GL_INVALID_ENUM},
            {"1D, a 2D texture", [&](Gl& g) { g.glFramebufferTexture1D(D, C0, GL_TEXTURE_1D, tex2D, 0); },
             GL_INVALID_OPERATION},
            {"3D, negative slice", [&](Gl& g) { g.glFramebufferTexture3D(D, C0, GL_TEXTURE_3D, tex3D, 0, -1); },
             GL_INVALID_VALUE},
            {"layer of a 2D texture", [&](Gl& g) { g.glFramebufferTextureLayer(D, C0, tex2D, 0, 0); },
             GL_INVALID_OPERATION},
            {"negative layer", [&](Gl& g) { g.glFramebufferTextureLayer(D, C0, array, 0, -1); }, GL_INVALID_VALUE},
            {"multisample array, level 1", [&](Gl& g) { g.glFramebufferTextureLayer(D, C0, msArray, 1, 0); },
             GL_INVALID_VALUE},
            {"layer, unknown name", [&](Gl& g) { g.glFramebufferTextureLayer(D, C0, kNeverMade, 0, 0); },
             GL_INVALID_OPERATION},
            {"whole texture, unknown name", [&](Gl& g) { g.glFramebufferTexture(D, C0, kNeverMade, 0); },
             GL_INVALID_VALUE},
            {"whole texture, a buffer texture", [&](Gl& g) { g.glFramebufferTexture(D, C0, buffer, 0); },
             GL_INVALID_OPERATION},
            {"renderbuffer, unknown name",
             [&](Gl& g) { g.glFramebufferRenderbuffer(D, C0, GL_RENDERBUFFER, kNeverMade); }, GL_INVALID_OPERATION},
            {"renderbuffer, unknown target",
             [&](Gl& g) { g.glFramebufferRenderbuffer(D, C0, GL_TEXTURE_2D, renderbuffer); }, GL_INVALID_ENUM},
            {"named, colour attachment 20",
             [&](Gl& g) { g.glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0 + 20, tex2D, 0); },
             GL_INVALID_OPERATION},
            {"named, not an attachment", [&](Gl& g) { g.glNamedFramebufferTexture(framebuffer, GL_BACK, tex2D, 0); },
             GL_INVALID_ENUM},
            {"named, unknown texture", [&](Gl& g) { g.glNamedFramebufferTexture(framebuffer, C0, kNeverMade, 0); },
             GL_INVALID_VALUE},
            {"named, unknown framebuffer", [&](Gl& g) { g.glNamedFramebufferTexture(kNeverMade, C0, tex2D, 0); },
             GL_INVALID_OPERATION},
            {"named, framebuffer 0", [&](Gl& g) { g.glNamedFramebufferTexture(0, C0, 0, 0); }, GL_INVALID_OPERATION},
            {"named layer, 3D slice at the limit",
             [&](Gl& g) { g.glNamedFramebufferTextureLayer(framebuffer, C0, tex3D, 0, depth3D); }, GL_INVALID_VALUE},
            {"named layer, array layer at the limit",
             [&](Gl& g) { g.glNamedFramebufferTextureLayer(framebuffer, C0, array, 0, layers); }, GL_INVALID_VALUE},
            {"named layer, unknown framebuffer",
             [&](Gl& g) { g.glNamedFramebufferTextureLayer(kNeverMade, C0, array, 0, 0); }, GL_INVALID_OPERATION},
            {"named renderbuffer, unknown framebuffer",
             [&](Gl& g) { g.glNamedFramebufferRenderbuffer(kNeverMade, C0, GL_RENDERBUFFER, renderbuffer); },
             GL_INVALID_OPERATION},
        },
        true);
}

TEST_F(FramebufferEntries, StatusAndParameters) {
    GLuint framebuffer = 0;
    gl.glCreateFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    const GLint width = GLint(context->limits.maxFramebufferWidth);

    EXPECT_EQ(gl.glCheckFramebufferStatus(GL_TEXTURE_2D), 0u);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(gl.glCheckNamedFramebufferStatus(0, GL_FRAMEBUFFER), 0u);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << "the window";
    EXPECT_NE(gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE))
        << "an object without attachments";
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    context->validateArguments = 0;
    EXPECT_EQ(gl.glCheckFramebufferStatus(GL_TEXTURE_2D), 0u);
    EXPECT_EQ(gl.glCheckNamedFramebufferStatus(kNeverMade, GL_FRAMEBUFFER), 0u);
    context->validateArguments = 1;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));

    GLint value = -5;
    runCases(
        context, gl,
        {
            {"width at the limit",
             [&](Gl& g) { g.glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, width); },
             GL_NO_ERROR},
            {"width past the limit",
             [&](Gl& g) { g.glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, width + 1); },
             GL_INVALID_VALUE},
            {"negative layers",
             [&](Gl& g) { g.glNamedFramebufferParameteri(framebuffer, GL_FRAMEBUFFER_DEFAULT_LAYERS, -1); },
             GL_INVALID_VALUE},
            {"unknown pname", [&](Gl& g) { g.glFramebufferParameteri(GL_FRAMEBUFFER, GL_SAMPLES, 1); },
             GL_INVALID_ENUM},
            {"the window",
             [&](Gl& g) { g.glFramebufferParameteri(GL_READ_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, 4); },
             GL_INVALID_OPERATION},
            {"named, unknown framebuffer",
             [&](Gl& g) { g.glNamedFramebufferParameteri(kNeverMade, GL_FRAMEBUFFER_DEFAULT_WIDTH, 4); },
             GL_INVALID_OPERATION},
            {"window default asked",
             [&](Gl& g) { g.glGetFramebufferParameteriv(GL_READ_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, &value); },
             GL_INVALID_OPERATION},
            {"named window default asked",
             [&](Gl& g) { g.glGetNamedFramebufferParameteriv(0, GL_FRAMEBUFFER_DEFAULT_HEIGHT, &value); },
             GL_INVALID_OPERATION},
            {"unknown pname asked",
             [&](Gl& g) { g.glGetFramebufferParameteriv(GL_FRAMEBUFFER, GL_TEXTURE_2D, &value); }, GL_INVALID_ENUM},
            {"attachment of an unknown framebuffer",
             [&](Gl& g) {
                 g.glGetNamedFramebufferAttachmentParameteriv(kNeverMade, GL_COLOR_ATTACHMENT0,
                                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &value);
             },
             GL_INVALID_OPERATION},
        },
        false);
    EXPECT_EQ(value, -5) << "refused queries write nothing";
    EXPECT_EQ(static_cast<FramebufferObject*>(context->drawFramebuffer)->defaultWidth, uint32_t(width));

    // Unchecked, a name without an object reaches nothing.
    context->validateArguments = 0;
    runCases(context, gl,
             {
                 {"named parameter",
                  [&](Gl& g) { g.glNamedFramebufferParameteri(kNeverMade, GL_FRAMEBUFFER_DEFAULT_WIDTH, 4); }, 0},
                 {"named parameter asked",
                  [&](Gl& g) { g.glGetNamedFramebufferParameteriv(kNeverMade, GL_SAMPLES, &value); }, 0},
                 {"named attachment asked",
                  [&](Gl& g) {
                      g.glGetNamedFramebufferAttachmentParameteriv(kNeverMade, GL_COLOR_ATTACHMENT0,
                                                                   GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &value);
                  },
                  0},
             },
             false);
    context->validateArguments = 1;
    EXPECT_EQ(value, -5);
}

TEST_F(FramebufferEntries, RenderbufferStorageThroughTheFormatTable) {
    GLuint renderbuffer = 0;
    gl.glGenRenderbuffers(1, &renderbuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    context->hooks.GetInternalformat = fourSamples;
    const GLsizei largest = GLsizei(context->limits.maxRenderbufferWidth);
    const bool sharedExponent = extensionEnabled("GL_EXT_texture_shared_exponent");

    struct Storage {
        GLenum format;
        GLsizei width, height;
        GLsizei samples;  // -1: glRenderbufferStorage
        GLenum error;
        GLint storedWidth, storedSamples;  // afterwards; storedWidth 0: as before
    };
    const Storage cases[] = {
        {GL_RGBA8, 16, 8, -1, GL_NO_ERROR, 16, 0},
        {kGlAlpha8, 4, 4, -1, GL_NO_ERROR, 4, 0},
        {GL_RED, 5, 4, -1, GL_NO_ERROR, 5, 0},
        {GL_DEPTH24_STENCIL8, 6, 4, -1, GL_NO_ERROR, 6, 0},
        {kGlLuminance8, 16, 16, -1, GL_INVALID_ENUM, 0, 0},
        {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 16, 16, -1, GL_INVALID_ENUM, 0, 0},
        {GL_RGB9_E5, 7, 4, -1, sharedExponent ? GLenum(GL_NO_ERROR) : GLenum(GL_INVALID_ENUM), sharedExponent ? 7 : 0,
         0},
        {GL_RGBA8, largest, 1, -1, GL_NO_ERROR, largest, 0},
        {GL_RGBA8, largest + 1, 1, -1, GL_INVALID_VALUE, 0, 0},
        {GL_RGBA8, -1, 1, -1, GL_INVALID_VALUE, 0, 0},
        // A zero size keeps the storage the renderbuffer had.
        {GL_RGBA4, 0, 16, -1, GL_NO_ERROR, 0, 0},
        {GL_RGBA8, 9, 4, 0, GL_NO_ERROR, 9, 0},
        {GL_RGBA8, 9, 4, -2, GL_INVALID_VALUE, 0, 0},
        {GL_RGBA8, 9, 4, 4, GL_NO_ERROR, 9, 4},
        {GL_RGBA8, 9, 4, 5, GL_INVALID_VALUE, 0, 0},  // more than the format has
    };
    for (const Storage& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.format << std::dec << " " << c.width << "x" << c.height
                                        << " samples " << c.samples);
        GLint before = -1;
        gl.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &before);
        if (c.samples == -1)
            gl.glRenderbufferStorage(GL_RENDERBUFFER, c.format, c.width, c.height);
        else
            gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, c.samples == -2 ? -1 : c.samples, c.format, c.width,
                                                c.height);
        EXPECT_EQ(gl.glGetError(), c.error);
        GLint width = -1, samples = -1;
        gl.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
        gl.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
        EXPECT_EQ(width, c.storedWidth ? c.storedWidth : before);
        if (c.storedWidth) {
            EXPECT_EQ(samples, c.storedSamples);
        }
    }

    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 8);
    struct Parameter {
        GLenum pname;
        GLint value;
    };
    const Parameter parameters[] = {
        {GL_RENDERBUFFER_WIDTH, 16},       {GL_RENDERBUFFER_HEIGHT, 8},     {GL_RENDERBUFFER_INTERNAL_FORMAT, GL_RGBA8},
        {GL_RENDERBUFFER_RED_SIZE, 8},     {GL_RENDERBUFFER_ALPHA_SIZE, 8}, {GL_RENDERBUFFER_DEPTH_SIZE, 0},
        {GL_RENDERBUFFER_STENCIL_SIZE, 0},
    };
    for (const Parameter& p : parameters) {
        GLint bound = -1, named = -1;
        gl.glGetRenderbufferParameteriv(GL_RENDERBUFFER, p.pname, &bound);
        gl.glGetNamedRenderbufferParameteriv(renderbuffer, p.pname, &named);
        EXPECT_EQ(bound, p.value) << std::hex << p.pname;
        EXPECT_EQ(named, p.value) << std::hex << p.pname;
    }
    GLint value = -5;
    runCases(context, gl,
             {
                 {"unknown pname", [&](Gl& g) { g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_SAMPLES, &value); },
                  GL_INVALID_ENUM},
                 {"named, unknown name",
                  [&](Gl& g) { g.glGetNamedRenderbufferParameteriv(kNeverMade, GL_RENDERBUFFER_WIDTH, &value); },
                  GL_INVALID_OPERATION},
             },
             true);
    gl.glGetRenderbufferParameteriv(GL_TEXTURE_2D, GL_RENDERBUFFER_WIDTH, &value);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM));
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &value);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION)) << "no renderbuffer bound";
    EXPECT_EQ(value, -5);
}

// Every way of asking for single-sample storage gives a renderbuffer of 0
// samples, so any mix of them completes a framebuffer; multisample storage
// of a count reads that count.
TEST_F(FramebufferEntries, SingleSampleStorageReadsNoSamplesAndCompletesAFramebuffer) {
    const std::vector<std::function<void(GLuint)>> storages = {
        [&](GLuint) { gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8); },
        [&](GLuint) { gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, 8, 8); },
        [&](GLuint name) { gl.glNamedRenderbufferStorage(name, GL_RGBA8, 8, 8); },
        [&](GLuint name) { gl.glNamedRenderbufferStorageMultisample(name, 0, GL_RGBA8, 8, 8); },
    };
    GLuint framebuffer = 0;
    gl.glCreateFramebuffers(1, &framebuffer);
    for (size_t i = 0; i < storages.size(); ++i) {
        SCOPED_TRACE(i);
        GLuint renderbuffer = 0;
        gl.glCreateRenderbuffers(1, &renderbuffer);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        storages[i](renderbuffer);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        GLint samples = -1;
        gl.glGetNamedRenderbufferParameteriv(renderbuffer, GL_RENDERBUFFER_SAMPLES, &samples);
        EXPECT_EQ(samples, 0);
        gl.glNamedFramebufferRenderbuffer(framebuffer, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_RENDERBUFFER, renderbuffer);
        EXPECT_EQ(gl.glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }

    GLuint multisample = 0;
    gl.glCreateRenderbuffers(1, &multisample);
    gl.glNamedRenderbufferStorageMultisample(multisample, 4, GL_RGBA8, 8, 8);
    GLint samples = -1;
    gl.glGetNamedRenderbufferParameteriv(multisample, GL_RENDERBUFFER_SAMPLES, &samples);
    EXPECT_EQ(samples, 4);
    gl.glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT7, GL_RENDERBUFFER, multisample);
    EXPECT_EQ(gl.glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER),
              GLenum(GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE));
}

// A blit from or to a multisampled framebuffer copies between rectangles of
// one size whatever the sample count, one sample included; a single-sample
// pair may scale.
TEST_F(FramebufferEntries, MultisampledBlitsRefuseRectanglesOfDifferentSizes) {
    struct Pair {
        const char* what;
        GLsizei readSamples, drawSamples;
        GLenum scaledError;
    };
    const Pair pairs[] = {
        {"single to single", 0, 0, GL_NO_ERROR},
        {"one sample to single", 1, 0, GL_INVALID_OPERATION},
        {"single to one sample", 0, 1, GL_INVALID_OPERATION},
        {"four samples to single", 4, 0, GL_INVALID_OPERATION},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.what);
        GLuint framebuffers[2] = {}, renderbuffers[2] = {};
        gl.glCreateFramebuffers(2, framebuffers);
        gl.glCreateRenderbuffers(2, renderbuffers);
        const GLsizei samples[2] = {p.readSamples, p.drawSamples};
        for (int i = 0; i < 2; ++i) {
            if (samples[i])
                gl.glNamedRenderbufferStorageMultisample(renderbuffers[i], samples[i], GL_RGBA8, 32, 32);
            else
                gl.glNamedRenderbufferStorage(renderbuffers[i], GL_RGBA8, 32, 32);
            gl.glNamedFramebufferRenderbuffer(framebuffers[i], GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[i]);
            ASSERT_EQ(gl.glCheckNamedFramebufferStatus(framebuffers[i], GL_FRAMEBUFFER),
                      GLenum(GL_FRAMEBUFFER_COMPLETE));
        }
        gl.glBlitNamedFramebuffer(framebuffers[0], framebuffers[1], 0, 0, 32, 32, 0, 0, 32, 32, GL_COLOR_BUFFER_BIT,
                                  GL_NEAREST);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR)) << "equal rectangles";
        gl.glBlitNamedFramebuffer(framebuffers[0], framebuffers[1], 0, 0, 32, 32, 0, 0, 16, 32, GL_COLOR_BUFFER_BIT,
                                  GL_NEAREST);
        EXPECT_EQ(gl.glGetError(), p.scaledError) << "half the width";
        gl.glDeleteFramebuffers(2, framebuffers);
        gl.glDeleteRenderbuffers(2, renderbuffers);
    }
}

}  // namespace
