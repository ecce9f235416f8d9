// The textures a hardware context makes for itself, on contexts bound to a
// harness window: the stipple texture made at the first make-current and
// freed with the context, its view over level 0 and sampler words, and its
// upload only when the pattern changes, and a texture that cannot be made
// leaving nothing behind. The simulated kernel's leak check ends every
// test.
#include <GL/internal/dri_interface.h>

#include <cstring>
#include <string>

#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/services/cm.h"
#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_context_textures.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_sampler_words.h"
#include "platform/heapfault/calloc_fault.h"
#include "platform/heapfault/heapfault.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

using vanta::harness::LoaderDrawable;

class ContextTexturesTest : public dritest::HarnessScreen {
protected:
    void TearDown() override {
        if (context_) {
            driver.core->unbindContext(context_);
            driver.core->destroyContext(context_);
        }
        if (drawable_) driver.core->destroyDrawable(drawable_);
        for (__DRIimage* image : images_)
            if (image) session.image->destroyImage(image);
        HarnessScreen::TearDown();
    }

    // A GL 4.5 compatibility context bound to a 32 x 32 window.
    GLContext* bind() {
        const __DRIconfig* cfg = session.configs[0];
        const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, 4, __DRI_CTX_ATTRIB_MINOR_VERSION, 5};
        unsigned error = 0;
        context_ = driver.imageDriver->createContextAttribs(session.screen, __DRI_API_OPENGL, cfg, nullptr, 2, attribs,
                                                            &error, nullptr);
        window_.width = window_.height = 32;
        for (int i = 0; i < 2; ++i) {
            images_[i] = session.image->createImage(session.screen, 32, 32, __DRI_IMAGE_FORMAT_XRGB8888, 0, nullptr);
        }
        window_.front = images_[0];
        window_.back = images_[1];
        drawable_ = driver.imageDriver->createNewDrawable(session.screen, cfg, &window_);
        if (!context_ || !drawable_ || !driver.core->bindContext(context_, drawable_, drawable_)) return nullptr;
        return context_->priv->context;
    }

    __DRIcontext* context_ = nullptr;
    __DRIdrawable* drawable_ = nullptr;
    __DRIimage* images_[2] = {};
    LoaderDrawable window_;
};

TEST_F(ContextTexturesTest, TheStippleTextureLivesWithTheContext) {
    GLContext* gl = bind();
    ASSERT_NE(gl, nullptr);
    HwContext* hw = gl->hooks.HwContext;
    ASSERT_NE(hw, nullptr);
    ASSERT_NE(hw->textures, nullptr) << "made at the first make-current";
    const HwContextTextures& t = *hw->textures;
    ASSERT_NE(t.stippleBlock, nullptr);
    const RM_RESOURCE_V7Q* r = t.stippleBlock->resource;
    EXPECT_EQ(r->Width, 32u);
    EXPECT_EQ(r->Height, 32u);
    EXPECT_EQ(r->MipLevels, 1u);
    EXPECT_EQ(uint32_t(r->Format), 185u);
    ASSERT_NE(t.stippleView, nullptr);
    EXPECT_EQ(hwViewKind(t.stippleView), uint32_t(kHwViewShaderResource));
    // The view covers level 0, the level the sampler reads.
    EXPECT_EQ(t.stippleView->FirstSubresource, 0u);
    EXPECT_EQ(t.stippleView->MipCount, 1u);
    EXPECT_EQ(t.depthFunction, 0x0201u);  // GL_LESS
    // Nearest filtering and repeat wrapping encode as zero fields; the
    // compare function GL_NEVER is code 0 too: a sampler of all zeros but
    // the fields other stages own.
    uint32_t expect[kHwSamplerWords] = {};
    HwSamplerParams p{};
    p.compareFunc = 0x0200;
    p.wrapS = p.wrapT = p.wrapR = 0x2901;
    p.minFilter = p.magFilter = 0x2600;
    hwSetSamplerWords(expect, p);
    EXPECT_EQ(memcmp(t.stippleSampler, expect, sizeof expect), 0);

    // A second make-current keeps the same texture.
    HwResourceBlock* block = t.stippleBlock;
    ASSERT_TRUE(driver.core->unbindContext(context_));
    ASSERT_TRUE(driver.core->bindContext(context_, drawable_, drawable_));
    EXPECT_EQ(hw->textures->stippleBlock, block);
}

// The stipple texture's texels through a CPU lock (the upload from the
// staging copy runs on the CPU for this placement). `mark` writes texel 0
// before the read-back when given.
uint8_t* lockStipple(HwContext* hw, uint32_t* pitch) {
    uint64_t address = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = hw->textures->stippleBlock->resource;
    lock.AccessFlags = RM_LOCK_WRITE;
    lock.pAddress = &address;
    lock.pRowPitch = pitch;
    if (rmLock_v7q(&hw->part.server, &lock) != CORE_OK) return nullptr;
    if (!*pitch) *pitch = 32;
    return reinterpret_cast<uint8_t*>(uintptr_t(address));
}
void unlockStipple(HwContext* hw) {
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = hw->textures->stippleBlock->resource;
    unlock.AccessFlags = RM_LOCK_WRITE;
    rmUnlock_v7q(&hw->part.server, &unlock);
}

TEST_F(ContextTexturesTest, OnlyAChangedPatternIsUploaded) {
    GLContext* gl = bind();
    ASSERT_NE(gl, nullptr);
    HwContext* hw = gl->hooks.HwContext;
    ASSERT_NE(hw, nullptr);
    ASSERT_NE(hw->textures, nullptr);
    ASSERT_NE(hw->textures->stippleBlock, nullptr);
    constexpr uint8_t kMarker = 0x11;  // no conversion writes it
    struct Step {
        const char* what;
        uint8_t fill;    // every pattern byte
        bool uploaded;   // the texels follow the pattern (else the marker stays)
        uint8_t texel0;  // bit 7 of byte 0
        uint8_t texel1;  // bit 6 of byte 0
        uint8_t allOnes;
    };
    const Step steps[] = {
        {"all ones", 0xFF, true, 0xFF, 0xFF, 1},
        {"the same again", 0xFF, false, kMarker, 0xFF, 1},
        {"the top bit of every byte clear", 0x7F, true, 0x00, 0xFF, 0},
        {"unchanged, the flag recomputed", 0x7F, false, kMarker, 0xFF, 0},
        {"zeros", 0x00, true, 0x00, 0x00, 0},
    };
    for (const Step& s : steps) {
        uint32_t pitch = 0;
        uint8_t* texels = lockStipple(hw, &pitch);
        ASSERT_NE(texels, nullptr) << s.what;
        texels[0] = kMarker;
        unlockStipple(hw);
        memset(gl->state.polygonStipple.pattern, s.fill, sizeof gl->state.polygonStipple.pattern);
        hw->textures->allOnes = 0x55;
        hwUpdatePolygonStippleTexture(gl, hw);
        EXPECT_EQ(hw->textures->allOnes, s.allOnes) << s.what;
        texels = lockStipple(hw, &pitch);
        ASSERT_NE(texels, nullptr) << s.what;
        EXPECT_EQ(texels[0], s.texel0) << s.what;
        EXPECT_EQ(texels[1], s.texel1) << s.what;
        // The last row: byte 124, texels 992-999.
        if (s.uploaded) {
            EXPECT_EQ(texels[31 * pitch + 1], s.texel1) << s.what;
        }
        unlockStipple(hw);
    }
}

}  // namespace

// The stipple texture made again on a bound context, each of its heap,
// record and kernel allocations failing in turn: a context left without
// it holds nothing of it, and the next attempt makes it.
TEST_F(ContextTexturesTest, AStippleTextureThatCannotBeMadeLeavesNothing) {
    GLContext* gl = bind();
    ASSERT_NE(gl, nullptr);
    HwContext* hw = gl->hooks.HwContext;
    ASSERT_NE(hw, nullptr);
    hwDestroyContextTextures(hw);
    const uint32_t live = simGpuLiveAllocations();
    vantaHeapReset();
    const uint32_t kernelBefore = simGpuCallsOf("qvCreateAllocation");
    ASSERT_EQ(hwCreateContextTextures(gl, hw), 1);
    const uint32_t heapAllocs = vantaHeapAllocCount();
    const uint32_t kernelAllocs = simGpuCallsOf("qvCreateAllocation") - kernelBefore;
    ASSERT_GT(heapAllocs, 0u);
    ASSERT_GT(kernelAllocs, 0u);
    hwDestroyContextTextures(hw);
    EXPECT_EQ(simGpuLiveAllocations(), live);

    struct Failure {
        const char* what;
        uint32_t count;
        void (*arm)(uint32_t nth);
    };
    const Failure failures[] = {
        {"heap", heapAllocs, [](uint32_t nth) { vantaHeapFailAlloc(nth); }},
        {"record", 3, [](uint32_t nth) { vantaCallocFailAt(nth); }},
        {"kernel allocation", kernelAllocs, [](uint32_t nth) { simGpuFailCall("qvCreateAllocation", nth, -12); }},
    };
    uint32_t refused = 0;
    for (const Failure& f : failures) {
        for (uint32_t nth = 1; nth <= f.count; ++nth) {
            SCOPED_TRACE(std::string(f.what) + " " + std::to_string(nth));
            vantaHeapReset();
            f.arm(nth);
            const int made = hwCreateContextTextures(gl, hw);
            vantaCallocFailAt(0);
            if (!made) {
                ++refused;
                EXPECT_TRUE(!hw->textures || !hw->textures->stippleBlock);
                EXPECT_EQ(simGpuLiveAllocations(), live);
                EXPECT_EQ(hwCreateContextTextures(gl, hw), 1) << "the next attempt makes it";
            }
            ASSERT_NE(hw->textures, nullptr);
            EXPECT_NE(hw->textures->stippleBlock, nullptr);
            EXPECT_NE(hw->textures->stippleView, nullptr);
            hwDestroyContextTextures(hw);
            EXPECT_EQ(simGpuLiveAllocations(), live);
            EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
        }
    }
    EXPECT_GT(refused, 0u);
    vantaHeapReset();
    ASSERT_EQ(hwCreateContextTextures(gl, hw), 1);
}
