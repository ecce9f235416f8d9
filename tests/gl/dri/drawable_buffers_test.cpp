// The GPU buffers of drawables on a simulated screen: the formats a buffer
// set takes from the visual, the loader's images opened as the set's colour
// buffers next to driver-made depth and stencil, buffers the driver makes
// for drawables without loader buffers, present and swap, texture from
// pixmap, and the buffers a drawable keeps for its contexts torn down in
// either order. The simulated kernel's leak check ends every test.
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/services/mm.h"
#include "gl/context/drawable.h"
#include "gl/hw/drawable_ops.h"
#include "gl/context/dri_config.h"
#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_device.h"
#include "gl/context/make_current.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_object.h"
#include "gl/hw/hw_view_forgetting.h"
#include "gl/hw/hw_context.h"
#include "platform/kinterface/sim_compute.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/dri/drawable.h"
#include "gl/dri/dri_config.h"
#include "gl/hw/hw_drawable_buffers.h"
#include "gl/dri/make_current.h"

namespace {

using vanta::harness::LoaderDrawable;

constexpr uint32_t kGlTexture2D = 0x0DE1;
constexpr uint32_t kGlTextureCubeMap = 0x8513;

class DrawableBuffersTest : public dritest::HarnessScreen {
protected:
    void TearDown() override {
        for (__DRIimage* image : images_) session.image->destroyImage(image);
        images_.clear();
        HarnessScreen::TearDown();
    }

    // A configuration by buffering and depth bits (stencil follows depth).
    const __DRIconfig* config(bool doubleBuffered, int depthBits, int samples = 0) const {
        for (int i = 0; session.configs[i]; ++i) {
            const VisualConfig* v = configVisual(session.configs[i]);
            if (bool(v->doubleBuffered) == doubleBuffered && v->depthBits == depthBits && v->samples == samples &&
                v->colorBits == 32 && !v->hasAccumBuffer)
                return session.configs[i];
        }
        return nullptr;
    }
    __DRIcontext* context(const __DRIconfig* cfg, int api = __DRI_API_OPENGL_CORE, __DRIcontext* shared = nullptr) {
        const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, api == __DRI_API_GLES ? 1u : 4u,
                                    __DRI_CTX_ATTRIB_MINOR_VERSION, api == __DRI_API_GLES ? 1u : 5u};
        unsigned error = 0;
        return driver.dri2->createContextAttribs(session.screen, api, cfg, shared, 2, attribs, &error, nullptr);
    }
    __DRIimage* image(int w, int h) {
        __DRIimage* i = session.image->createImage(session.screen, w, h, __DRI_IMAGE_FORMAT_ARGB8888, 0, nullptr);
        if (i) images_.push_back(i);
        return i;
    }
    GLDevice* device() const { return session.screen->priv->binding.device; }

    std::vector<__DRIimage*> images_;
};

DrawableBufferSet* setOf(__DRIcontext* c) { return static_cast<DrawableBufferSet*>(c->priv->context->drawBuffers); }
RM_RESOURCE_V7Q* resourceOf(const DrawableBuffer& b) { return b.resources ? b.resources->resource : nullptr; }
uint32_t kernelHandleOf(const DrawableBuffer& b) {
    RM_RESOURCE_V7Q* r = resourceOf(b);
    return r && r->pAllocation ? mmGetKMHandle(r->pAllocation[0].hAllocation) : 0;
}

// ---- Formats of a buffer set ---------------------------------------------

struct FormatCase {
    int32_t colorBits, alphaBits, depthBits, stencilBits, accumBits;
    uint32_t color, colorDevice;
    uint32_t depth;
    int32_t depthBytes;
    uint32_t stencil, accum;
};

TEST_F(DrawableBuffersTest, BufferSetFormatsFollowTheVisual) {
    const FormatCase cases[] = {
        // colour a  depth st accum -> colour (device), depth (bytes), stencil, accumulation
        {16, 1, 16, 0, 0, 137, 137, 78, 2, kFormatNone, kFormatNone},  // RGB 5-5-5-1
        {16, 4, 24, 8, 0, 136, 136, 80, 4, 83, kFormatNone},           // RGBA 4-4-4-4; 24-bit depth takes 4 bytes
        {16, 0, 32, 0, 64, 127, 127, 82, 4, kFormatNone, 158},         // RGB 5-6-5
        {32, 8, 0, 0, 48, 175, 175, kFormatNone, 0, kFormatNone, 12},  // BGRA 8-8-8-8
        {32, 0, 0, 0, 128, 0, 217, kFormatNone, 0, kFormatNone, 165},  // RGB 8-8-8 stored in 32 bits
        {24, 0, 0, 0, 0, 366, 218, kFormatNone, 0, kFormatNone, kFormatNone},
        {12, 0, 0, 0, 0, kFormatNone, kFormatNone, kFormatNone, 0, kFormatNone, kFormatNone},
    };
    for (const FormatCase& k : cases) {
        SCOPED_TRACE(testing::Message() << k.colorBits << "/" << k.alphaBits);
        DrawableRecord r{};
        r.device = device();
        r.visual = drawableDefaultVisual();
        r.visual.colorBits = k.colorBits;
        r.visual.alphaBits = k.alphaBits;
        r.visual.depthBits = k.depthBits;
        r.visual.hasDepthBuffer = k.depthBits != 0;
        r.visual.stencilBits = k.stencilBits;
        r.visual.hasStencilBuffer = k.stencilBits != 0;
        r.visual.accumBits = k.accumBits;
        r.width = 8;
        r.height = 4;
        DrawableBufferSet* set = drawableNewFramebufferRecord(&r);
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(drawableCheckResize(nullptr, &r, set));
        EXPECT_EQ(set->color.index, k.color);
        EXPECT_EQ(set->color.device, k.colorDevice);
        EXPECT_EQ(set->depth.index, k.depth);
        EXPECT_EQ(set->stencil.index, k.stencil);
        EXPECT_EQ(set->accum.index, k.accum);
        // Without a context only buffer 0 and the driver's draw buffer of
        // the colour records are described.
        EXPECT_EQ(set->buffers[kBufFrontLeft].width, 8);
        EXPECT_EQ(set->buffers[kBufFrontLeft].formatIndex, k.color);
        EXPECT_EQ(set->buffers[kBufFrontRight].width, 0);
        EXPECT_EQ(set->buffers[kBufDraw].bytesPerPixel, (k.colorBits - 1) / 8 + 1);
        if (k.depthBits) {
            EXPECT_EQ(set->buffers[kBufDepth].bytesPerPixel, k.depthBytes);
        }
        EXPECT_FALSE(drawableCheckResize(nullptr, &r, set));
        drawableFreeFramebufferRecord(&r, set);
        EXPECT_EQ(r.bufferSets, nullptr);
    }
}

TEST_F(DrawableBuffersTest, AGles1ContextDescribesOnlyTheBackBesidesTheDrawBuffer) {
    const __DRIconfig* cfg = config(true, 24);
    ASSERT_NE(cfg, nullptr);
    __DRIcontext* es1 = context(cfg, __DRI_API_GLES);
    __DRIcontext* core = context(cfg);
    ASSERT_TRUE(es1 && core);
    for (__DRIcontext* c : {es1, core}) {
        DrawableRecord r{};
        r.device = device();
        r.visual = *configVisual(cfg);
        r.width = r.height = 4;
        DrawableBufferSet* set = drawableNewFramebufferRecord(&r);
        drawableCheckResize(c->priv->context, &r, set);
        const bool isEs1 = c == es1;
        EXPECT_EQ(set->buffers[kBufFrontLeft].width, isEs1 ? 0 : 4);
        EXPECT_EQ(set->buffers[kBufBackLeft].width, 4);
        EXPECT_EQ(set->buffers[kBufDraw].width, 4);
        EXPECT_EQ(set->buffers[kBufDepth].width, 4);
        drawableFreeFramebufferRecord(&r, set);
    }
    driver.core->destroyContext(es1);
    driver.core->destroyContext(core);
}

// ---- Loader drawables ------------------------------------------------------

TEST_F(DrawableBuffersTest, LoaderImagesBecomeTheColourBuffersNextToDriverDepthAndStencil) {
    const __DRIconfig* cfg = config(true, 24);
    ASSERT_NE(cfg, nullptr);
    ASSERT_EQ(configVisual(cfg)->stencilBits, 8);
    LoaderDrawable window;
    window.back = image(48, 24);
    window.front = image(48, 24);
    ASSERT_TRUE(window.back && window.front);
    __DRIcontext* c = context(cfg);
    __DRIdrawable* d = driver.imageDriver->createNewDrawable(session.screen, cfg, &window);
    ASSERT_TRUE(c && d);
    ASSERT_TRUE(driver.core->bindContext(c, d, d));

    DrawableBufferSet* set = setOf(c);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->width, 48);
    EXPECT_EQ(set->height, 24);
    // The back buffer is the loader's image, opened over its allocation;
    // the front was not asked for (mask: back only).
    const DrawableBuffer& back = set->buffers[kBufBackLeft];
    ASSERT_NE(resourceOf(back), nullptr);
    EXPECT_EQ(kernelHandleOf(back), d->priv->back->globalName);
    EXPECT_EQ(resourceOf(back)->Width, 48u);
    EXPECT_EQ(resourceOf(back)->Format, HSF_B8G8R8A8_UNORM);  // the drawable format of FormatIndex 175
    EXPECT_EQ(resourceOf(set->buffers[kBufFrontLeft]), nullptr);
    // Depth and stencil are the driver's, with their views.
    const DrawableBuffer& depth = set->buffers[kBufDepth];
    ASSERT_NE(resourceOf(depth), nullptr);
    EXPECT_EQ(depth.formatIndex, 80u);
    EXPECT_EQ(depth.bytesPerPixel, 4);
    EXPECT_NE(depth.resources->renderTarget, nullptr);
    EXPECT_NE(depth.resources->shaderResource, nullptr);
    ASSERT_NE(resourceOf(set->buffers[kBufStencil]), nullptr);
    EXPECT_EQ(resourceOf(set->buffers[kBufDraw]), nullptr) << "a loader drawable draws into buffer 0";
    // The window framebuffer renders into those buffers until they are
    // collected for replacement.
    hwfboBuildWindowDrawState(c->priv->context, nullptr);
    HwFramebuffer* fb = &hwctxOf(c->priv->context)->windowFramebuffer;
    EXPECT_EQ(fb->targets[0], back.resources->renderTarget);
    EXPECT_EQ(fb->depthView, depth.resources->renderTarget);
    hwfboCollectDrawableResources(c->priv->context, d->priv->record, set);
    EXPECT_EQ(fb->targets[0], nullptr);
    EXPECT_EQ(fb->depthView, nullptr);
    EXPECT_EQ(fb->stencilView, nullptr);
    ASSERT_NE(set->state, nullptr);
    EXPECT_EQ(set->state->valid, 1);
    EXPECT_EQ(set->state->drawSlot, &set->buffers[kBufFrontLeft].resources);
    EXPECT_EQ(set->state->depth, depth.resources);
    EXPECT_EQ(set->state->hasStencil, 1);

    // Rendering to the front asks for both; the added front is reported
    // once by take-new-buffer-flags.
    DrawableRecord* r = d->priv->record;
    c->priv->context->status |= kCtxStatusFrontBufferRendering;
    driGetDrawableBuffers(d);
    EXPECT_EQ(window.lastMask, uint32_t(__DRI_IMAGE_BUFFER_BACK | __DRI_IMAGE_BUFFER_FRONT));
    uint32_t names[4] = {};
    r->services.queryBuffers(r, 0x5, names);
    EXPECT_EQ(names[0], d->priv->front->globalName);
    EXPECT_EQ(names[2], d->priv->back->globalName);
    EXPECT_EQ(r->services.takeNewBufferFlags(r), 0x1u);
    EXPECT_EQ(r->services.takeNewBufferFlags(r), 0u);
    drawableLock(r);
    drawableCheckResize(c->priv->context, r, set);
    drawableUnlock(r);
    EXPECT_EQ(kernelHandleOf(set->buffers[kBufFrontLeft]), d->priv->front->globalName);
    c->priv->context->status &= ~kCtxStatusFrontBufferRendering;

    ASSERT_TRUE(driver.core->unbindContext(c));
    driver.core->destroyDrawable(d);
    driver.core->destroyContext(c);
}

// The loader hands a window images of a new size between two frames (a
// gbm surface made anew at another size, a window resized): the next
// frame's buffer fetch re-creates the set at that size, the colour buffer
// over the new image and depth and stencil the driver's own again; a frame
// at the same size keeps every buffer.
TEST_F(DrawableBuffersTest, ALoaderWindowOfANewSizeGetsBuffersOfThatSize) {
    const __DRIconfig* cfg = config(true, 24);
    ASSERT_NE(cfg, nullptr);
    LoaderDrawable window;
    window.back = image(48, 24);
    ASSERT_NE(window.back, nullptr);
    __DRIcontext* c = context(cfg);
    __DRIdrawable* d = driver.imageDriver->createNewDrawable(session.screen, cfg, &window);
    ASSERT_TRUE(c && d);
    ASSERT_TRUE(driver.core->bindContext(c, d, d));
    GLContext* gl = c->priv->context;
    DrawableBufferSet* set = setOf(c);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->width, 48);
    const RM_RESOURCE_V7Q* oldDepth = resourceOf(set->buffers[kBufDepth]);
    ASSERT_NE(oldDepth, nullptr);

    window.back = image(64, 32);
    ASSERT_NE(window.back, nullptr);
    session.flush->invalidate(d);
    driGetDrawableBuffers(d);
    ctxProcessEvents(gl);
    set = setOf(c);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->width, 64);
    EXPECT_EQ(set->height, 32);
    EXPECT_EQ(kernelHandleOf(set->buffers[kBufBackLeft]), d->priv->back->globalName);
    for (int i : {int(kBufBackLeft), int(kBufDepth), int(kBufStencil)}) {
        SCOPED_TRACE(i);
        ASSERT_NE(resourceOf(set->buffers[i]), nullptr);
        EXPECT_EQ(resourceOf(set->buffers[i])->Width, 64u);
        EXPECT_EQ(resourceOf(set->buffers[i])->Height, 32u);
    }

    // The same size again: nothing is made anew.
    const RM_RESOURCE_V7Q* depth = resourceOf(set->buffers[kBufDepth]);
    session.flush->invalidate(d);
    driGetDrawableBuffers(d);
    ctxProcessEvents(gl);
    EXPECT_EQ(resourceOf(setOf(c)->buffers[kBufDepth]), depth);

    ASSERT_TRUE(driver.core->unbindContext(c));
    driver.core->destroyDrawable(d);
    driver.core->destroyContext(c);
}

TEST_F(DrawableBuffersTest, SwapPresentsTheBackBufferWithASubmission) {
    const __DRIconfig* cfg = config(true, 0);
    ASSERT_NE(cfg, nullptr);
    LoaderDrawable window;
    window.back = image(32, 16);
    __DRIcontext* c = context(cfg);
    __DRIdrawable* d = driver.imageDriver->createNewDrawable(session.screen, cfg, &window);
    ASSERT_TRUE(c && d);
    ASSERT_TRUE(driver.core->bindContext(c, d, d));
    DrawableRecord* r = d->priv->record;
    const uint32_t before = simGpuSubmissionCount();
    driver.core->swapBuffers(d);
    EXPECT_EQ(r->presentCount, 1u);
    EXPECT_GT(simGpuSubmissionCount(), before) << "the context's flush and the present reach the GPU";
    // The loader shows what the driver rendered: nothing was exchanged.
    EXPECT_EQ(kernelHandleOf(setOf(c)->buffers[kBufBackLeft]), d->priv->back->globalName);
    // A window present through the core reports 1 (the core's present
    // answers 0); exchange of a single-sampled drawable changes nothing.
    HwDrawableResources* backBefore = setOf(c)->buffers[kBufBackLeft].resources;
    EXPECT_EQ(drawablePresent(c->priv->context, r, kPresentBack, 1), 1);
    drawableExchangeBuffers(c->priv->context, r, setOf(c));
    EXPECT_EQ(setOf(c)->buffers[kBufBackLeft].resources, backBefore);
    ASSERT_TRUE(driver.core->unbindContext(c));
    // Without a context the present goes through the device.
    EXPECT_EQ(drawablePresent(nullptr, r, kPresentBack, 0), 1);
    EXPECT_EQ(r->presentCount, 2u);
    driver.core->destroyDrawable(d);
    driver.core->destroyContext(c);
}

// A multisampled window renders into the driver's multisampled buffers; the
// loader's images sit in the loader-buffer records and receive the resolve
// when the loader flushes the drawable for a swap.
TEST_F(DrawableBuffersTest, MultisampledWindowsResolveIntoTheLoadersBuffers) {
    const __DRIconfig* cfg = config(true, 0, 4);
    ASSERT_NE(cfg, nullptr);
    LoaderDrawable window;
    window.back = image(32, 16);
    window.front = image(32, 16);
    __DRIcontext* c = context(cfg);
    __DRIdrawable* d = driver.imageDriver->createNewDrawable(session.screen, cfg, &window);
    ASSERT_TRUE(c && d);
    ASSERT_TRUE(driver.core->bindContext(c, d, d));
    DrawableBufferSet* set = setOf(c);
    ASSERT_NE(resourceOf(set->buffers[kBufBackLeft]), nullptr);
    EXPECT_EQ(resourceOf(set->buffers[kBufBackLeft])->SampleCount, 4u);
    EXPECT_EQ(kernelHandleOf(set->loaderBuffers[kBufBackLeft]), d->priv->back->globalName);
    EXPECT_EQ(resourceOf(set->loaderBuffers[kBufBackLeft])->SampleCount, 1u)
        << "the loader's images are single-sampled";
    EXPECT_EQ(resourceOf(set->buffers[kBufFrontLeft]), nullptr) << "the loader gave no front";
    const uint32_t stops = simGpuExecutionMessageCount();

    const uint32_t before = simGpuSubmissionCount();
    session.flush->flush_with_flags(c, d, __DRI2_FLUSH_DRAWABLE, __DRI2_THROTTLE_SWAPBUFFER);
    EXPECT_GT(simGpuSubmissionCount(), before);
    EXPECT_TRUE(resourceOf(set->buffers[kBufBackLeft])->pSubResourceInfo[0].SubFlags & RM_SUB_RESOLVED);

    // Rendering to the front adds the loader's front: the driver makes its
    // multisampled front, and a swap's flush exchanges the two.
    DrawableRecord* r = d->priv->record;
    c->priv->context->status |= kCtxStatusFrontBufferRendering;
    driGetDrawableBuffers(d);
    drawableLock(r);
    drawableCheckResize(c->priv->context, r, set);
    drawableUnlock(r);
    c->priv->context->status &= ~kCtxStatusFrontBufferRendering;
    HwDrawableResources* front = set->buffers[kBufFrontLeft].resources;
    HwDrawableResources* back = set->buffers[kBufBackLeft].resources;
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->resource->SampleCount, 4u);
    session.flush->flush_with_flags(c, d, __DRI2_FLUSH_DRAWABLE, __DRI2_THROTTLE_FLUSHFRONT);
    EXPECT_EQ(set->buffers[kBufFrontLeft].resources, front) << "only a swap's flush exchanges";
    session.flush->flush_with_flags(c, d, __DRI2_FLUSH_DRAWABLE, __DRI2_THROTTLE_SWAPBUFFER);
    EXPECT_EQ(set->buffers[kBufFrontLeft].resources, back);
    EXPECT_EQ(set->buffers[kBufBackLeft].resources, front);
    EXPECT_EQ(set->state->front, back);
    // The loader's front came into the driver's multisampled front as the
    // copy of a single-sampled image, and every resolve read what it named.
    EXPECT_EQ(resourceOf(set->loaderBuffers[kBufFrontLeft])->SampleCount, 1u);
    EXPECT_EQ(simGpuExecutionMessageCount(), stops) << "the simulated GPU stopped";
    ASSERT_TRUE(driver.core->unbindContext(c));
    driver.core->destroyDrawable(d);
    driver.core->destroyContext(c);
}

// ---- Drawables whose buffers the driver makes -----------------------------

TEST_F(DrawableBuffersTest, OffscreenDrawablesGetDriverBuffersAndPresentByCopying) {
    const __DRIconfig* cfg = config(true, 24);
    ASSERT_NE(cfg, nullptr);
    __DRIcontext* c = context(cfg);
    __DRIdrawable* d = driver.imageDriver->createNewDrawable(session.screen, cfg, nullptr);
    ASSERT_TRUE(c && d);
    DrawableRecord* r = d->priv->record;
    r->loaderBuffers = 0;
    r->mode = kDrawableOffscreen;
    ASSERT_EQ(drawableInitOps(r, 0), 1);
    EXPECT_EQ(r->ops->updateFromLoader, nullptr);
    EXPECT_EQ(r->ops->exchange, nullptr);
    // Empty: nothing to present.
    EXPECT_EQ(drawablePresent(nullptr, r, kPresentBack, 0), 1);

    r->width = 20;
    r->height = 10;
    ASSERT_TRUE(driver.core->bindContext(c, d, d));
    DrawableBufferSet* set = setOf(c);
    ASSERT_NE(set, nullptr);
    for (int i : {int(kBufFrontLeft), int(kBufBackLeft), int(kBufDepth), int(kBufStencil)}) {
        SCOPED_TRACE(i);
        ASSERT_NE(resourceOf(set->buffers[i]), nullptr);
        EXPECT_EQ(resourceOf(set->buffers[i])->Width, 20u);
    }
    EXPECT_EQ(resourceOf(set->buffers[kBufDraw]), nullptr) << "offscreen drawables draw into buffer 0";
    const uint32_t before = simGpuSubmissionCount();
    EXPECT_EQ(drawablePresent(c->priv->context, r, kPresentBack, 0), 0);
    EXPECT_GT(simGpuSubmissionCount(), before);

    // A resize replaces every buffer.
    HwDrawableResources* oldDepth = set->buffers[kBufDepth].resources;
    r->width = 30;
    drawableLock(r);
    EXPECT_TRUE(drawableCheckResize(c->priv->context, r, set));
    drawableUnlock(r);
    ASSERT_NE(resourceOf(set->buffers[kBufDepth]), nullptr);
    EXPECT_EQ(resourceOf(set->buffers[kBufDepth])->Width, 30u);
    (void)oldDepth;
    ASSERT_TRUE(driver.core->unbindContext(c));
    driver.core->destroyDrawable(d);
    driver.core->destroyContext(c);
}

TEST_F(DrawableBuffersTest, HardwareBuffersOfEachKind) {
    DrawableBuffer buffer{};
    buffer.width = 16;
    buffer.height = 8;
    buffer.formatIndex = 175;
    struct Case {
        uint32_t kind;
        uint16_t textureKind, levels;
        uint32_t samples, sampleBuffers;
        uint32_t formatIndex;
        uint32_t views;  // render-target views of a texture-shaped buffer
        uint32_t sampleCount;
        Hw_Surf_Format format;
    } cases[] = {
        {kHwBufferColor, 0, 0, 1, 1, 175, 0, 1, HSF_B8G8R8A8_UNORM},  // one sample: single-sampled
        {kHwBufferColor, 0, 0, 4, 1, 175, 0, 4, HSF_B8G8R8A8_UNORM},
        {kHwBufferColor, 0, 0, 0, 0, kFormatNone, 0, 1, HSF_UNKNOWN},  // no format index: format 0
        {kHwBufferTextureColor, kHwTextureKindCube, 3, 0, 0, 175, 18, 1, HSF_B8G8R8A8_UNORM},
        {kHwBufferColorPair, 0, 0, 0, 0, 158, 0, 1, HSF_R16G16B16A16_FLOAT},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        buffer.formatIndex = k.formatIndex;
        HwDrawableBufferRequest q{};
        q.buffer = &buffer;
        q.kind = k.kind;
        q.device = device();
        q.samples = k.samples;
        q.sampleBuffers = k.sampleBuffers;
        q.textureKind = k.textureKind;
        q.levelCount = k.levels;
        int32_t owner = 7;
        ASSERT_EQ(hwCreateDrawableBuffers(nullptr, &q, &owner), 1);
        ASSERT_NE(buffer.resources, nullptr);
        RM_RESOURCE_V7Q* res = buffer.resources->resource;
        EXPECT_EQ(res->SampleCount, k.sampleCount);
        EXPECT_EQ(res->Format, k.format);
        EXPECT_EQ(res->ClientWord, 7u);
        EXPECT_EQ(buffer.resources->faceCount * buffer.resources->levelCount, k.views ? k.views : 0u);
        if (k.views) {
            // Face by face, each face's levels in order.
            EXPECT_EQ(buffer.resources->faceLevelViews[4]->FirstSubresource, 1u * 3 + 1);
            EXPECT_EQ(buffer.resources->faceLevelViews[17]->FirstSubresource, 17u);
        }
        EXPECT_EQ(buffer.resources->second != nullptr, k.kind == kHwBufferColorPair);
        const HwDrawableBufferRelease release{&buffer, k.kind, device()};
        hwDestroyDrawableBuffers(nullptr, &release);
        EXPECT_EQ(buffer.resources, nullptr);
        hwDestroyDrawableBuffers(nullptr, &release);  // nothing left: nothing to do
    }
    // Unknown kinds make nothing and succeed.
    HwDrawableBufferRequest q{};
    q.buffer = &buffer;
    q.kind = 5;
    q.device = device();
    EXPECT_EQ(hwCreateDrawableBuffers(nullptr, &q, nullptr), 1);
    EXPECT_EQ(buffer.resources, nullptr);
    EXPECT_EQ(drawableTextureLevels(16, 8, 0), 1u);
    EXPECT_EQ(drawableTextureLevels(16, 8, 0x80E1), 5u);
}

// ---- Texture from pixmap ---------------------------------------------------

TEST_F(DrawableBuffersTest, TexBufferBindsThePixmapAndAsksForItsFront) {
    const __DRIconfig* cfg = config(true, 0);
    LoaderDrawable pixmap;
    pixmap.front = image(16, 16);
    pixmap.back = image(16, 16);
    __DRIcontext* c = context(cfg);
    __DRIdrawable* d = driver.imageDriver->createNewDrawable(session.screen, cfg, &pixmap);
    ASSERT_TRUE(c && d && session.texBuffer);
    ASSERT_TRUE(driver.core->bindContext(c, d, d));
    DrawableRecord* r = d->priv->record;
    struct Case {
        int format;
        uint32_t internalFormat, formatIndex;
    } cases[] = {{0x20D9, 0x80E0, 366}, {0x20DA, 0x80E1, 175}};
    GLContext* gl = c->priv->context;
    TextureObject* texture = defaultTexture(gl, kTexture2D);
    for (const Case& k : cases) {
        session.texBuffer->setTexBuffer2(c, kGlTexture2D, k.format, d);
        ASSERT_NE(r->texBinding, nullptr);
        EXPECT_EQ(r->texBinding->bound, 1);
        EXPECT_EQ(r->texBinding->internalFormat, k.internalFormat);
        EXPECT_EQ(r->texBinding->renderFormat, device()->callbacks.mapRenderFormat(gl, nullptr, k.formatIndex));
        // Opening the pixmap's buffer as a texture leaves the set's colour
        // format in the binding.
        EXPECT_EQ(r->texBinding->formatIndex, setOf(c)->color.device);
        // The unit's texture shows the pixmap's front buffer, which it holds.
        EXPECT_EQ(r->texBinding->boundContext, gl);
        EXPECT_EQ(texture->drawable, static_cast<void*>(r));
        const TextureImage* image = textureImage(texture, 0, 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 16);
        EXPECT_EQ(image->internalFormat, k.internalFormat);
        HwDrawableResources* front = setOf(c)->buffers[kBufFrontLeft].resources;
        ASSERT_NE(front, nullptr);
        EXPECT_EQ(hwTextureOf(texture)->borrowedFrom, front);
        EXPECT_EQ(front->textureHolds, 1);
    }
    EXPECT_FALSE(r->flags & kDrawableYFlipped);
    EXPECT_TRUE(r->flags & kDrawableTexture);
    // Bound as a texture, the drawable asks the loader for its front too,
    // and its colour buffers become texture-shaped.
    session.flush->invalidate(d);
    driGetDrawableBuffers(d);
    EXPECT_EQ(pixmap.lastMask, uint32_t(__DRI_IMAGE_BUFFER_BACK | __DRI_IMAGE_BUFFER_FRONT));
    drawableLock(r);
    drawableCheckResize(c->priv->context, r, setOf(c));
    drawableUnlock(r);
    ASSERT_NE(setOf(c)->buffers[kBufFrontLeft].resources, nullptr);
    EXPECT_NE(setOf(c)->buffers[kBufFrontLeft].resources->faceLevelViews, nullptr);
    // The buffer the texture samples was let go of by the drawable: the
    // texture's hold keeps it (and its views) until the texture lets go.
    HwDrawableResources* held = hwTextureOf(texture)->borrowedFrom;
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, setOf(c)->buffers[kBufFrontLeft].resources);
    EXPECT_EQ(held->released, 1);
    EXPECT_EQ(held->textureHolds, 1);
    EXPECT_NE(held->resource, nullptr);
    EXPECT_EQ(hwTextureOf(texture)->shaderView, held->shaderResource);
    const uint32_t before = simGpuSubmissionCount();
    session.texBuffer->releaseTexBuffer(c, kGlTexture2D, d);
    EXPECT_GT(simGpuSubmissionCount(), before) << "release flushes the context";
    EXPECT_EQ(hwTextureOf(texture)->borrowedFrom, nullptr);
    EXPECT_EQ(texture->drawable, nullptr);
    EXPECT_EQ(textureImage(texture, 0, 0)->width, 0);
    EXPECT_EQ(r->texBinding->boundContext, nullptr);
    ASSERT_TRUE(driver.core->unbindContext(c));
    driver.core->destroyDrawable(d);
    driver.core->destroyContext(c);
}

// A pixmap destroyed while a texture shows it leaves the texture sampling
// the buffer it holds until the texture is given other images; a texture
// deleted while bound lets the drawable's later release find nothing.
TEST_F(DrawableBuffersTest, PixmapsGoneOrTexturesRespecifiedWhileBound) {
    const __DRIconfig* cfg = config(true, 0);
    LoaderDrawable window, pixmap, second;
    window.back = image(8, 8);
    pixmap.front = image(8, 4);
    second.front = image(4, 4);
    __DRIcontext* c = context(cfg);
    __DRIdrawable* w = driver.imageDriver->createNewDrawable(session.screen, cfg, &window);
    __DRIdrawable* p = driver.imageDriver->createNewDrawable(session.screen, cfg, &pixmap);
    __DRIdrawable* q = driver.imageDriver->createNewDrawable(session.screen, cfg, &second);
    ASSERT_TRUE(c && w && p && q);
    ASSERT_TRUE(driver.core->bindContext(c, w, w));
    GLContext* gl = c->priv->context;
    uint32_t names[2] = {};
    implGenTextures(gl, 2, names);
    implBindTexture(gl, kGlTexture2D, names[0]);
    TextureObject* texture = implIsTexture(gl, names[0]);
    ASSERT_NE(texture, nullptr);

    session.texBuffer->setTexBuffer2(c, kGlTexture2D, 0x20DA, p);
    HwDrawableResources* held = hwTextureOf(texture)->borrowedFrom;
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(textureImage(texture, 0, 0)->width, 8);
    EXPECT_EQ(textureImage(texture, 0, 0)->height, 4);
    driver.core->destroyDrawable(p);
    EXPECT_EQ(held->released, 1);
    EXPECT_EQ(hwTextureOf(texture)->storage->resource, held->resource);
    // New images: the texture lets go of the drawable and frees the buffer
    // (the leak check sees it gone).
    implTexImage2D(gl, kGlTexture2D, 0, 0x8058 /* GL_RGBA8 */, 2, 2, 0, 0x1908 /* GL_RGBA */,
                   0x1401 /* GL_UNSIGNED_BYTE */, nullptr, texture, 0, 0, 0);
    EXPECT_EQ(texture->drawable, nullptr);
    EXPECT_EQ(hwTextureOf(texture)->borrowedFrom, nullptr);
    EXPECT_EQ(textureImage(texture, 0, 0)->width, 2);

    // Bound to the second pixmap, then deleted: the pixmap's release finds
    // the texture gone and only forgets the binding.
    implBindTexture(gl, kGlTexture2D, names[1]);
    session.texBuffer->setTexBuffer2(c, kGlTexture2D, 0x20DA, q);
    DrawableRecord* r = q->priv->record;
    EXPECT_EQ(r->texBinding->textureName, names[1]);
    implDeleteTextures(gl, 2, names);
    session.texBuffer->releaseTexBuffer(c, kGlTexture2D, q);
    EXPECT_EQ(r->texBinding->boundContext, nullptr);
    EXPECT_EQ(r->texBinding->textureName, 0u);
    EXPECT_EQ(boundTexture(gl, 0, kTexture2D), defaultTexture(gl, kTexture2D));
    EXPECT_EQ(defaultTexture(gl, kTexture2D)->drawable, nullptr);

    // Still bound when the pixmap and then the context go: the context's
    // end frees the buffer the texture held (the leak check sees it).
    session.texBuffer->setTexBuffer2(c, kGlTexture2D, 0x20DA, q);
    EXPECT_EQ(defaultTexture(gl, kTexture2D)->drawable, static_cast<void*>(r));
    ASSERT_TRUE(driver.core->unbindContext(c));
    driver.core->destroyDrawable(q);
    driver.core->destroyDrawable(w);
    driver.core->destroyContext(c);
}

TEST_F(DrawableBuffersTest, KwinFlushesTheCurrentContextBeforeAPixmapGoes) {
    free(session.screen->priv->processName);
    session.screen->priv->processName = strdup("kwin_x11");
    const __DRIconfig* cfg = config(true, 0);
    LoaderDrawable window, pixmap;
    window.back = image(8, 8);
    pixmap.front = image(8, 8);
    __DRIcontext* c = context(cfg);
    __DRIdrawable* w = driver.imageDriver->createNewDrawable(session.screen, cfg, &window);
    __DRIdrawable* p = driver.imageDriver->createNewDrawable(session.screen, cfg, &pixmap);
    ASSERT_TRUE(c && w && p);
    ASSERT_TRUE(driver.core->bindContext(c, w, w));
    session.texBuffer->setTexBuffer2(c, kGlTextureCubeMap, 0x20DA, p);
    const uint32_t before = simGpuSubmissionCount();
    driver.core->destroyDrawable(p);
    EXPECT_GT(simGpuSubmissionCount(), before);
    ASSERT_TRUE(driver.core->unbindContext(c));
    driver.core->destroyDrawable(w);
    driver.core->destroyContext(c);
}

// ---- Contexts and drawables ------------------------------------------------

TEST_F(DrawableBuffersTest, SharedContextsOverTwoDrawablesTearDownInEitherOrder) {
    const __DRIconfig* cfg = config(true, 24);
    for (bool drawablesFirst : {true, false}) {
        SCOPED_TRACE(drawablesFirst);
        LoaderDrawable one, two;
        one.back = image(24, 24);
        two.back = image(40, 16);
        __DRIcontext* a = context(cfg);
        __DRIcontext* b = context(cfg, __DRI_API_OPENGL_CORE, a);
        __DRIdrawable* d1 = driver.imageDriver->createNewDrawable(session.screen, cfg, &one);
        __DRIdrawable* d2 = driver.imageDriver->createNewDrawable(session.screen, cfg, &two);
        ASSERT_TRUE(a && b && d1 && d2);
        ASSERT_TRUE(driver.core->bindContext(a, d1, d2));
        ASSERT_TRUE(driver.core->unbindContext(a));
        ASSERT_TRUE(driver.core->bindContext(b, d2, d1));
        EXPECT_EQ(setOf(b)->width, 40);
        EXPECT_NE(resourceOf(setOf(b)->buffers[kBufDepth]), nullptr);
        ASSERT_TRUE(driver.core->unbindContext(b));
        ASSERT_TRUE(driver.core->bindContext(a, d1, d1));
        EXPECT_EQ(setOf(a)->width, 24);
        ASSERT_TRUE(driver.core->unbindContext(a));
        if (drawablesFirst) {
            driver.core->destroyDrawable(d1);
            driver.core->destroyDrawable(d2);
        }
        driver.core->destroyContext(b);
        driver.core->destroyContext(a);
        if (!drawablesFirst) {
            driver.core->destroyDrawable(d2);
            driver.core->destroyDrawable(d1);
        }
    }
}

// A thread that frees views does not write the records of a context current
// on another thread: the views wait in that context's list until its own
// thread drops them. A context current nowhere is scrubbed at once.
TEST_F(DrawableBuffersTest, FreedViewsReachAContextCurrentOnAnotherThreadThroughItsList) {
    const __DRIconfig* cfg = config(true, 24);
    LoaderDrawable window;
    window.back = image(24, 24);
    __DRIcontext* a = context(cfg);
    __DRIcontext* b = context(cfg);
    __DRIdrawable* d = driver.imageDriver->createNewDrawable(session.screen, cfg, &window);
    ASSERT_TRUE(a && b && d);
    HwContext* hwA = hwctxOf(a->priv->context);
    HwContext* hwB = hwctxOf(b->priv->context);
    ASSERT_TRUE(hwA && hwB);
    // The records are scrubbed by pointer: a stand-in view will do.
    alignas(16) static char standIn[256];
    RM_VIEW_V7Q* view = reinterpret_cast<RM_VIEW_V7Q*>(standIn);

    std::promise<void> current, freed;
    RM_VIEW_V7Q* afterDrop = view;
    std::thread other([&] {
        const bool bound = driver.core->bindContext(a, d, d);
        if (bound) hwA->windowFramebuffer.readView = view;
        current.set_value();
        freed.get_future().wait();
        hwfboDropForgottenViews(hwA);
        afterDrop = hwA->windowFramebuffer.readView;
        if (bound) driver.core->unbindContext(a);
    });
    current.get_future().wait();
    hwB->windowFramebuffer.readView = view;
    hwfboForgetViews(hwA->part.device, &view, 1);
    EXPECT_EQ(hwA->windowFramebuffer.readView, view) << "written while current on another thread";
    EXPECT_EQ(hwB->windowFramebuffer.readView, nullptr) << "current nowhere: scrubbed at once";
    freed.set_value();
    other.join();
    EXPECT_EQ(afterDrop, nullptr) << "its own thread dropped the view";
    // Released, the context is current nowhere again.
    hwA->windowFramebuffer.readView = view;
    hwfboForgetViews(hwA->part.device, &view, 1);
    EXPECT_EQ(hwA->windowFramebuffer.readView, nullptr);

    driver.core->destroyDrawable(d);
    driver.core->destroyContext(b);
    driver.core->destroyContext(a);
}

}  // namespace
