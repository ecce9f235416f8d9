// Clears through the entry functions on a context bound to a harness window:
// what reaches the hardware hook, what is refused and with which error, the
// viewport and clear-value setters, buffer regions, and a window clear seen
// in the simulated GPU's submissions.
#include <GL/glcorearb.h>

#include <cstring>
#include <vector>

#include "core/chip/rm_resource.h"
#include "gl/api/clear_entries.h"
#include "gl/api/flush_entries.h"
#include "gl/dri/buffer_region.h"
#include "gl/context/drawable.h"
#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

using vanta::harness::LoaderDrawable;

// What the hardware hooks were asked.
struct HookLog {
    std::vector<uint32_t> clears;  // masks
    struct Buffer {
        uint32_t buffer;
        int32_t drawBuffer;
    };
    std::vector<Buffer> bufferClears;
    int regionsMade = 0;
    std::vector<CIL2_RECT> reads;  // window rectangles
} g_log;

void logClear(GLContext*, uint32_t mask) { g_log.clears.push_back(mask); }
void logClearBuffer(GLContext*, void*, uint32_t buffer, int32_t drawBuffer, const void*) {
    g_log.bufferClears.push_back({buffer, drawBuffer});
}
int acceptRegion(GLContext*, BufferRegion*) { return ++g_log.regionsMade, 1; }
void logRead(GLContext*, BufferRegion*, const CIL2_RECT* window, const CIL2_RECT*) { g_log.reads.push_back(*window); }

class ClearTest : public dritest::HarnessScreen {
protected:
    void SetUp() override {
        HarnessScreen::SetUp();
        g_log = HookLog{};
    }
    void TearDown() override {
        release();
        HarnessScreen::TearDown();
    }
    // Unbinds and destroys the context, its window and the window's images.
    void release() {
        if (context_) {
            driver.core->unbindContext(context_);
            driver.core->destroyContext(context_);
        }
        if (drawable_) driver.core->destroyDrawable(drawable_);
        for (__DRIimage* image : images_) session.image->destroyImage(image);
        context_ = nullptr;
        drawable_ = nullptr;
        images_.clear();
        window_ = LoaderDrawable{};
    }

    // A double-buffered configuration with or without a stencil buffer.
    const __DRIconfig* config(bool stencil) {
        for (int i = 0; i < session.configCount(); ++i) {
            unsigned dbl = 0, bits = 0, samples = 0;
            session.attribute(session.configs[i], __DRI_ATTRIB_DOUBLE_BUFFER, &dbl);
            session.attribute(session.configs[i], __DRI_ATTRIB_STENCIL_SIZE, &bits);
            session.attribute(session.configs[i], __DRI_ATTRIB_SAMPLES, &samples);
            if (dbl && (bits != 0) == stencil && samples <= 1) return session.configs[i];
        }
        return nullptr;
    }

    // Binds a new context of the API to a window of the size (no buffers
    // for 0 x 0) and answers its GL context.
    GLContext* bind(int api, unsigned major, unsigned minor, int width = 64, int height = 32, bool stencil = true) {
        const __DRIconfig* cfg = config(stencil);
        if (!cfg) return nullptr;
        const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, major, __DRI_CTX_ATTRIB_MINOR_VERSION, minor};
        unsigned error = 0;
        context_ =
            driver.imageDriver->createContextAttribs(session.screen, api, cfg, nullptr, 2, attribs, &error, nullptr);
        window_.width = width;
        window_.height = height;
        if (width && height) {
            for (__DRIimage** slot : {&window_.front, &window_.back}) {
                *slot =
                    session.image->createImage(session.screen, width, height, __DRI_IMAGE_FORMAT_XRGB8888, 0, nullptr);
                images_.push_back(*slot);
            }
        }
        drawable_ = driver.imageDriver->createNewDrawable(session.screen, cfg, &window_);
        if (!context_ || !drawable_ || !driver.core->bindContext(context_, drawable_, drawable_)) return nullptr;
        return context_->priv->context;
    }

    static void recordHooks(GLContext* gl) {
        gl->hooks.Clear = logClear;
        gl->hooks.ClearBuffer = logClearBuffer;
    }

    __DRIcontext* context_ = nullptr;
    __DRIdrawable* drawable_ = nullptr;
    LoaderDrawable window_;
    std::vector<__DRIimage*> images_;
};

constexpr GLbitfield kAll = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;

TEST_F(ClearTest, TheHookGetsOnlyTheBuffersTheWindowHasAndMayWrite) {
    struct Case {
        const char* what;
        bool stencil;
        bool depthWrites;
        GLbitfield mask, reaches;
    } cases[] = {
        {"all three", true, true, kAll, kAll},
        {"no stencil buffer: stencil dropped", false, true, GL_STENCIL_BUFFER_BIT, 0},
        {"depth writes off: depth dropped", true, false, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
         GL_COLOR_BUFFER_BIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLContext* gl = bind(__DRI_API_OPENGL_CORE, 4, 5, 64, 32, c.stencil);
        ASSERT_NE(gl, nullptr);
        recordHooks(gl);
        gl->state.depth.writeMask = c.depthWrites;
        g_log.clears.clear();
        glClear_core(c.mask);
        ASSERT_EQ(g_log.clears.size(), 1u);
        EXPECT_EQ(g_log.clears[0], c.reaches);
        EXPECT_EQ(gl->pendingError, 0u);
        release();
    }
}

TEST_F(ClearTest, NothingIsClearedOutsideRenderModeUnderDiscardOrOnAnEmptyWindow) {
    GLContext* gl = bind(__DRI_API_OPENGL_CORE, 4, 5);
    ASSERT_NE(gl, nullptr);
    recordHooks(gl);
    gl->renderMode = GL_SELECT;
    glClear_core(GL_COLOR_BUFFER_BIT);
    gl->renderMode = GL_RENDER;
    gl->state.enables.rasterizerDiscard = 1;
    glClear_core(GL_COLOR_BUFFER_BIT);
    const GLfloat zero[4] = {};
    glClearBufferfv_core(GL_COLOR, 0, zero);
    gl->state.enables.rasterizerDiscard = 0;
    gl->state.depth.writeMask = 0;
    glClearBufferfv_core(GL_DEPTH, 0, zero);
    EXPECT_TRUE(g_log.clears.empty());
    EXPECT_TRUE(g_log.bufferClears.empty());
    EXPECT_EQ(gl->pendingError, 0u);

    release();
    gl = bind(__DRI_API_OPENGL_CORE, 4, 5, 0, 0);
    ASSERT_NE(gl, nullptr);
    recordHooks(gl);
    glClear_core(GL_COLOR_BUFFER_BIT);
    glClearBufferfv_core(GL_COLOR, 0, zero);
    EXPECT_TRUE(g_log.clears.empty());
    EXPECT_TRUE(g_log.bufferClears.empty());
    EXPECT_EQ(gl->pendingError, 0u);
}

TEST_F(ClearTest, AWindowWithoutBuffersIsAnIncompleteFramebufferUntilItHasThemAgain) {
    GLContext* gl = bind(__DRI_API_OPENGL_CORE, 4, 5);
    ASSERT_NE(gl, nullptr);
    recordHooks(gl);
    void* held = gl->drawBuffers;
    gl->drawBuffers = nullptr;
    glClear_core(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(gl->pendingError, GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
    EXPECT_TRUE(gl->status & kCtxStatusIncompleteDefaultFramebuffer);
    EXPECT_TRUE(g_log.clears.empty());
    gl->pendingError = 0;
    gl->drawBuffers = held;
    glClear_core(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(gl->pendingError, 0u);
    EXPECT_FALSE(gl->status & kCtxStatusIncompleteDefaultFramebuffer);
    EXPECT_EQ(g_log.clears.size(), 1u);
}

TEST_F(ClearTest, EntriesRefuseBadArgumentsWithTheirErrors) {
    GLContext* gl = bind(__DRI_API_OPENGL_CORE, 4, 5);
    ASSERT_NE(gl, nullptr);
    recordHooks(gl);
    const GLfloat f[4] = {};
    const GLint i[4] = {};
    const GLuint u[4] = {};
    struct Case {
        const char* what;
        void (*call)(const GLfloat*, const GLint*, const GLuint*);
        GLenum error;  // GL_NO_ERROR: accepted and passed on
    } cases[] = {
        {"core: accumulation before the unknown bit",
         [](const GLfloat*, const GLint*, const GLuint*) { glClear_core(GL_ACCUM_BUFFER_BIT | 0x8); },
         GL_INVALID_OPERATION},
        {"core: unknown bit", [](const GLfloat*, const GLint*, const GLuint*) { glClear_core(0x8); }, GL_INVALID_VALUE},
        {"ES: accumulation is just an unknown bit",
         [](const GLfloat*, const GLint*, const GLuint*) { glClear_es2(GL_COLOR_BUFFER_BIT | GL_ACCUM_BUFFER_BIT); },
         GL_INVALID_VALUE},
        {"compatibility: accumulation accepted",
         [](const GLfloat*, const GLint*, const GLuint*) { glClear_compat(GL_ACCUM_BUFFER_BIT); }, GL_NO_ERROR},
        {"colour draw buffer past the last",
         [](const GLfloat* v, const GLint*, const GLuint*) { glClearBufferfv_core(GL_COLOR, 8, v); }, GL_INVALID_VALUE},
        {"uiv clears no stencil",
         [](const GLfloat*, const GLint*, const GLuint* v) { glClearBufferuiv_core(GL_STENCIL, 0, v); },
         GL_INVALID_ENUM},
        {"iv clears stencil",
         [](const GLfloat*, const GLint* v, const GLuint*) { glClearBufferiv_core(GL_STENCIL, 0, v); }, GL_NO_ERROR},
        {"stencil of draw buffer 1",
         [](const GLfloat*, const GLint* v, const GLuint*) { glClearNamedFramebufferiv_core(0, GL_STENCIL, 1, v); },
         GL_INVALID_VALUE},
        {"fi of draw buffer 1",
         [](const GLfloat*, const GLint*, const GLuint*) { glClearBufferfi_core(GL_DEPTH_STENCIL, 1, 1.0f, 0); },
         GL_INVALID_VALUE},
        {"framebuffer never made",
         [](const GLfloat* v, const GLint*, const GLuint*) { glClearNamedFramebufferfv_core(77, GL_COLOR, 0, v); },
         GL_INVALID_OPERATION},
        {"fi of a framebuffer never made",
         [](const GLfloat*, const GLint*, const GLuint*) {
             glClearNamedFramebufferfi_core(77, GL_DEPTH_STENCIL, 0, 1.0f, 0);
         },
         GL_INVALID_OPERATION},
        {"negative viewport", [](const GLfloat*, const GLint*, const GLuint*) { glViewport_core(0, 0, -1, 4); },
         GL_INVALID_VALUE},
        {"negative scissor", [](const GLfloat*, const GLint*, const GLuint*) { glScissor_core(0, 0, 4, -1); },
         GL_INVALID_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = g_log.clears.size() + g_log.bufferClears.size();
        c.call(f, i, u);
        EXPECT_EQ(gl->pendingError, c.error);
        EXPECT_EQ(g_log.clears.size() + g_log.bufferClears.size(), before + (c.error == GL_NO_ERROR ? 1 : 0));
        gl->pendingError = 0;
    }
    // With checks off the accumulation bit goes on (and the window has no
    // accumulation buffer).
    gl->validateArguments = 0;
    glClear_core(GL_ACCUM_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(gl->pendingError, 0u);
    ASSERT_FALSE(g_log.clears.empty());
    EXPECT_EQ(g_log.clears.back(), GLbitfield(GL_COLOR_BUFFER_BIT));
}

TEST_F(ClearTest, ViewportsAreClampedWhereBoundedAndClearValuesStored) {
    struct Case {
        int api;
        unsigned major, minor;
        float x;
    } cases[] = {{__DRI_API_OPENGL_CORE, 4, 5, -32768.0f},
                 {__DRI_API_GLES3, 3, 0, -100000.0f},
                 // GL ES 3.1 on lists GL_OES_viewport_array, which bounds the origin.
                 {__DRI_API_GLES3, 3, 2, -32768.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.api);
        GLContext* gl = bind(c.api, c.major, c.minor, 48, 24);
        ASSERT_NE(gl, nullptr);
        // The first make-current sized every viewport and the scissor box to
        // the window.
        EXPECT_EQ(gl->state.viewport.viewports[0][2], 48.0f);
        EXPECT_EQ(gl->state.viewport.viewports[15][3], 24.0f);
        EXPECT_EQ(gl->state.scissor.boxes[0][2], 48);
        glViewport_core(-100000, 0, 100000, 100);
        EXPECT_EQ(gl->state.viewport.viewports[0][0], c.x);
        EXPECT_EQ(gl->state.viewport.viewports[0][2], 16384.0f);
        EXPECT_EQ(gl->state.viewport.viewports[15][0], c.x);
        glClearDepthf_core(2.0f);
        EXPECT_EQ(gl->state.depth.clearValue, 1.0f);
        glClearColor_core(2.0f, -1.0f, 0.5f, 0.25f);
        float colour[4];
        memcpy(colour, gl->state.colorBuffer.clearColor, sizeof colour);
        EXPECT_EQ(colour[0], 2.0f);  // stored unclamped
        EXPECT_EQ(colour[1], -1.0f);
        glClearStencil_core(0x1FF);
        EXPECT_EQ(gl->state.stencil.clearValue, 0x1FF);
        release();
    }
}

TEST_F(ClearTest, BufferRegionsLiveOnlyInADrawablesRegionList) {
    GLContext* gl = bind(__DRI_API_OPENGL_CORE, 4, 5, 64, 32);
    ASSERT_NE(gl, nullptr);
    // No drawable of this system has a list: every operation answers 0.
    EXPECT_EQ(ctxNewBufferRegion(gl, 1u << kRegionColor), 0u);
    EXPECT_EQ(ctxReadBufferRegion(gl, 1, 0, 0, 8, 8), 0u);
    EXPECT_EQ(ctxDrawBufferRegion(gl, 1, 0, 0, 8, 8, 0, 0), 0u);
    ctxDeleteBufferRegion(gl, 1);

    DrawableRecord* r = gl->drawDrawable;
    ASSERT_TRUE(drawableCreateRegionList(r));
    EXPECT_EQ(ctxNewBufferRegion(gl, 0x10), 0u) << "no known bit";
    EXPECT_EQ(ctxNewBufferRegion(gl, 1u << kRegionColor), 1u) << "the chip accepts every region";
    ASSERT_NE(r->regions->head, &r->regions->sentinel);
    EXPECT_EQ(ctxReadBufferRegion(gl, 1, 0, 0, 8, 8), 1u) << "a read of the chip's region does nothing";
    ctxDeleteBufferRegion(gl, 1);
    EXPECT_EQ(r->regions->head, &r->regions->sentinel) << "deleted";
    auto refuse = [](GLContext*, BufferRegion*) { return 0; };
    gl->hooks.NewBufferRegion = refuse;
    EXPECT_EQ(ctxNewBufferRegion(gl, 1u << kRegionColor), 0u);
    EXPECT_EQ(r->regions->head, &r->regions->sentinel) << "a refused region is unlinked";
    gl->hooks.NewBufferRegion = acceptRegion;
    gl->hooks.ReadBufferRegion = logRead;
    const uint32_t first = ctxNewBufferRegion(gl, 1u << kRegionColor | 1u << kRegionAccum);
    const uint32_t second = ctxNewBufferRegion(gl, 1u << kRegionDepth);
    EXPECT_EQ(first, 3u) << "ids count on from the deleted and the refused one";
    EXPECT_EQ(second, 4u);
    EXPECT_EQ(r->regions->head->mask, 1u << kRegionDepth);
    EXPECT_EQ(r->regions->head->next->mask, 1u << kRegionColor) << "no accumulation buffer, no accumulation bit";

    // Read clamps to the region and counts the window's rows from the top.
    EXPECT_EQ(ctxReadBufferRegion(gl, first, -4, 8, 100, 8), 1u);
    ASSERT_EQ(g_log.reads.size(), 1u);
    EXPECT_EQ(g_log.reads[0].left, 0);
    EXPECT_EQ(g_log.reads[0].top, 32 - 16);
    EXPECT_EQ(g_log.reads[0].right, 64);
    EXPECT_EQ(g_log.reads[0].bottom, 32 - 8);
    EXPECT_EQ(ctxReadBufferRegion(gl, first, 64, 0, 8, 8), 0u) << "nothing left after clamping";
    EXPECT_EQ(ctxDrawBufferRegion(gl, first, 0, 0, 8, 8, 60, 0), 1u);

    // After a resize a region is not drawn.
    auto* set = static_cast<DrawableBufferSet*>(gl->drawBuffers);
    set->width = 80;
    EXPECT_EQ(ctxDrawBufferRegion(gl, first, 0, 0, 8, 8, 0, 0), 0u);
    set->width = 64;
    ctxDeleteBufferRegion(gl, first);
    EXPECT_EQ(ctxReadBufferRegion(gl, first, 0, 0, 8, 8), 0u) << "deleted";
    EXPECT_EQ(r->regions->head->id, second);
}

TEST_F(ClearTest, AWindowClearReachesTheSimulatedGpu) {
    GLContext* gl = bind(__DRI_API_OPENGL_CORE, 4, 5, 64, 32);
    ASSERT_NE(gl, nullptr);
    glClearColor_core(0.25f, 0.5f, 0.75f, 1.0f);
    const uint32_t before = simGpuSubmissionCount();
    glClear_core(GL_COLOR_BUFFER_BIT);
    glFlush_all();
    EXPECT_EQ(gl->pendingError, 0u);
    // The window's loader buffers are XRGB: the value packs B, G, R, X.
    EXPECT_TRUE(dritest::clearValueSubmitted(before, 0xFF407FBF)) << "a submission writes the clear value";
    ASSERT_NE(gl->hooks.HwContext, nullptr);
    EXPECT_EQ(gl->hooks.HwContext->writtenTargets, 1u);
}

// Without argument checks a draw-buffer number no target has clears no
// colour target: only glClear means every draw buffer.
TEST_F(ClearTest, AClearBufferOfAMissingDrawBufferClearsNothing) {
    GLContext* gl = bind(__DRI_API_OPENGL_CORE, 4, 5, 64, 32);
    ASSERT_NE(gl, nullptr);
    gl->validateArguments = 0;
    const GLfloat colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (GLint drawBuffer : {GLint(gl->limits.maxDrawBuffers), 1000, -1}) {
        const uint32_t before = simGpuSubmissionCount();
        glClearBufferfv_core(GL_COLOR, drawBuffer, colour);
        glFlush_all();
        EXPECT_FALSE(dritest::clearValueSubmitted(before, 0xFF407FBF)) << drawBuffer;
    }
    const uint32_t before = simGpuSubmissionCount();
    glClearBufferfv_core(GL_COLOR, 0, colour);
    glFlush_all();
    EXPECT_TRUE(dritest::clearValueSubmitted(before, 0xFF407FBF));
    EXPECT_EQ(gl->pendingError, 0u);
}

// Whether a submission from the first-th on holds the word.
bool wordSubmitted(uint32_t first, uint32_t word) {
    for (uint32_t n = first; n < simGpuSubmissionCount(); ++n) {
        SimGpuSubmission s{};
        if (simGpuSubmissionAt(n, &s) != 0) return false;
        for (uint32_t w = 0; w < s.wordCount; ++w)
            if (s.words[w] == word) return true;
    }
    return false;
}

// A user framebuffer of two renderbuffers bound through the hooks is
// cleared target by target by the hardware clear hook.
TEST_F(ClearTest, AUserFramebufferIsClearedTargetByTarget) {
    GLContext* gl = bind(__DRI_API_OPENGL_CORE, 4, 5, 64, 32);
    ASSERT_NE(gl, nullptr);
    HwContext* hw = gl->hooks.HwContext;
    ASSERT_NE(hw, nullptr);
    struct Storage {
        uint32_t formatIndex;
        Hw_Surf_Format format;
        uint32_t packed;  // the clear colour below in the format
        HwResourceBlock* block = nullptr;
        HwRenderbuffer hw{};
        RenderbufferObject object{};
    };
    Storage storage[] = {{146, HSF_R8G8B8A8_UNORM, 0xFFBF7F40}, {175, HSF_B8G8R8A8_UNORM, 0xFF407FBF}};
    FramebufferObject fb{};
    fb.head.name = 7;
    fb.drawBufferCount = 2;
    for (uint32_t i = 0; i < 2; ++i) {
        Storage& st = storage[i];
        RMARG_CALC_V7Q calc{
            0, RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE, 0, 1, 1, RESOURCE_DIMENSION_2D, st.format, 0};
        st.block = hwAllocResourceBlock(&hw->part, &calc);
        ASSERT_NE(st.block, nullptr);
        RM_RESOURCE_V7Q* r = st.block->resource;
        r->Pool = RM_POOL_INTERNAL;
        r->Dimension = RESOURCE_DIMENSION_2D;
        r->Width = 16;
        r->Height = 8;
        r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
        r->Usage = RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE;
        r->Format = st.format;
        ASSERT_TRUE(hwCreateBlockResource(&hw->part, st.block));
        st.hw.block = st.block;
        st.object.head.name = 20 + i;
        st.object.formatIndex = st.formatIndex;
        st.object.hw = &st.hw;
        fb.drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
        fb.attachments[i].type = GL_RENDERBUFFER;
        fb.attachments[i].name = st.object.head.name;
        fb.attachments[i].object = &st.object;
        gl->hooks.FramebufferRenderbuffer(gl, &fb, i, &st.object);
        ASSERT_NE(st.hw.view, nullptr) << "the attach hook made the renderbuffer's view";
    }
    gl->drawFramebuffer = &fb;
    gl->hooks.BindDrawFramebuffer(gl, nullptr, &fb);
    ASSERT_EQ(hw->drawFramebuffer, fb.hw);
    glClearColor_core(0.25f, 0.5f, 0.75f, 1.0f);
    const uint32_t before = simGpuSubmissionCount();
    gl->hooks.Clear(gl, GL_COLOR_BUFFER_BIT);
    glFlush_all();
    for (const Storage& st : storage) {
        EXPECT_TRUE(dritest::clearValueSubmitted(before, st.packed)) << st.formatIndex;
        const uint32_t address = uint32_t(st.block->resource->pAllocation[0].desc.gpuAddress >> 8);
        EXPECT_TRUE(wordSubmitted(before, address)) << st.formatIndex << ": the clear addresses its resource";
    }
    EXPECT_EQ(hw->writtenTargets & 0x3u, 0x3u);

    // Back to the window; the views and storage go before the context.
    gl->drawFramebuffer = nullptr;
    gl->hooks.BindDrawFramebuffer(gl, nullptr, nullptr);
    gl->hooks.FreeFramebufferPrivate(gl, &fb);
    for (Storage& st : storage) {
        EXPECT_EQ(st.block->resource->TargetBindingMask, 0u);
        hwFreeView(st.hw.view);
        hwDestroyResourceBlock(&hw->part, st.block);
    }
}

// A texture level attached through the hooks renders into the texture's own
// resource: the attach makes it with its target view, a clear reaches it,
// and the level then counts as present there, its CPU copy no longer
// current.
TEST_F(ClearTest, ATextureAttachmentIsClearedInItsResource) {
    GLContext* gl = bind(__DRI_API_OPENGL_CORE, 4, 5, 64, 32);
    ASSERT_NE(gl, nullptr);
    HwContext* hw = gl->hooks.HwContext;
    ASSERT_NE(hw, nullptr);
    uint32_t name = 0;
    implGenTextures(gl, 1, &name);
    bindTextureToUnit(gl, 0, kTexture2D, name);
    TextureObject* t = boundTexture(gl, 0, kTexture2D);
    ASSERT_NE(t, nullptr);
    TextureImage* image = textureImage(t, 0, 0);
    image->width = image->innerWidth = 16;
    image->height = image->innerHeight = 8;
    image->depth = image->innerDepth = image->layerCount = 1;
    image->formatIndex = image->storageFormatIndex = image->uploadFormatIndex = 146;  // RGBA8
    image->imageSize = 16 * 8 * 4;
    image->data = static_cast<uint8_t*>(calloc(16 * 8, 4));
    image->hasCpuCopy = 1;
    t->levelDirtyMask[0] = 1;
    t->params.maxLevel = t->params.effectiveMaxLevel = 0;

    FramebufferObject fb{};
    fb.head.name = 9;
    fb.drawBufferCount = 1;
    fb.drawBuffers[0] = GL_COLOR_ATTACHMENT0;
    fb.attachments[0].type = GL_TEXTURE;
    fb.attachments[0].name = name;
    fb.attachments[0].object = t;
    gl->hooks.FramebufferTexture(gl, &fb, 0, t, 0, 0);
    HwTexture* record = hwTextureOf(t);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->storage, nullptr) << "the attach made the texture's resource";
    ASSERT_NE(record->targetViews[0], nullptr) << "... and the level's target view";
    EXPECT_EQ(record->storage->resource->Usage & RM_USAGE_RENDER_TARGET, RM_USAGE_RENDER_TARGET);

    gl->drawFramebuffer = &fb;
    gl->hooks.BindDrawFramebuffer(gl, nullptr, &fb);
    ASSERT_EQ(hw->drawFramebuffer, fb.hw);
    glClearColor_core(0.25f, 0.5f, 0.75f, 1.0f);
    const uint32_t before = simGpuSubmissionCount();
    gl->hooks.Clear(gl, GL_COLOR_BUFFER_BIT);
    glFlush_all();
    EXPECT_TRUE(dritest::clearValueSubmitted(before, 0xFFBF7F40));
    const uint32_t address = uint32_t(record->storage->resource->pAllocation[0].desc.gpuAddress >> 8);
    EXPECT_TRUE(wordSubmitted(before, address)) << "the clear addresses the texture's resource";
    EXPECT_EQ(record->levelMask[0] & 1u, 1u);
    EXPECT_EQ(t->levelDirtyMask[0] & 1u, 0u);

    gl->drawFramebuffer = nullptr;
    gl->hooks.BindDrawFramebuffer(gl, nullptr, nullptr);
    gl->hooks.FreeFramebufferPrivate(gl, &fb);
}

}  // namespace
