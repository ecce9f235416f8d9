// Texture levels attached to a user framebuffer through the hooks: the
// bound colour target is the texture's own target view, described for the
// attached level (one view per face serves every level of it, so moving
// the attachment to another level describes the same view again and marks
// the colour target dirty), and the binding counts on the texture's
// resource until the framebuffer is unbound; a texture sampled while it is
// a colour target moves to a copy of its storage.
#include <GL/glcorearb.h>

#include <cstdlib>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_dirty_state.h"
#include "gl/hw/hw_draw_groups.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_texture_targets.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

class TextureAttachmentTest : public dritest::HarnessContext {
protected:
    // A 2D RGBA8 texture of two levels, 16 x 8 and 8 x 4, with CPU copies.
    TextureObject* twoLevelTexture() {
        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        bindTextureToUnit(gl, 0, kTexture2D, name);
        TextureObject* t = boundTexture(gl, 0, kTexture2D);
        if (!t) return nullptr;
        for (uint32_t level = 0; level < 2; ++level) {
            TextureImage* image = textureImage(t, 0, level);
            if (!image) return nullptr;
            image->width = image->innerWidth = int32_t(16u >> level);
            image->height = image->innerHeight = int32_t(8u >> level);
            image->depth = image->innerDepth = image->layerCount = 1;
            image->formatIndex = image->storageFormatIndex = image->uploadFormatIndex = 146;  // RGBA8
            image->imageSize = uint32_t(image->width * image->height * 4);
            image->data = static_cast<uint8_t*>(calloc(image->imageSize, 1));
            image->hasCpuCopy = 1;
            t->levelDirtyMask[0] |= 1u << level;
        }
        t->params.maxLevel = t->params.effectiveMaxLevel = 1;
        name_ = name;
        return t;
    }
    // Framebuffer 7 drawing into the texture's level as colour target 0.
    void attachAsTarget(FramebufferObject* fb, TextureObject* t, uint32_t level) {
        fb->head.name = 7;
        fb->drawBufferCount = 1;
        fb->drawBuffers[0] = GL_COLOR_ATTACHMENT0;
        fb->attachments[0].type = GL_TEXTURE;
        fb->attachments[0].name = name_;
        fb->attachments[0].object = t;
        fb->attachments[0].level = level;
        gl->hooks.FramebufferTexture(gl, fb, 0, t, level, 0);
    }
    uint32_t name_ = 0;
};

TEST_F(TextureAttachmentTest, TheColourTargetIsTheTexturesViewDescribedForTheAttachedLevel) {
    TextureObject* t = twoLevelTexture();
    ASSERT_NE(t, nullptr);
    FramebufferObject fb{};
    attachAsTarget(&fb, t, 1);
    HwTexture* record = hwTextureOf(t);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->storage, nullptr);
    const uint32_t slot = hwTextureTargetSlot(record, 0, 1);
    ASSERT_LT(slot, record->targetViewCount);
    RM_VIEW_V7Q* view = record->targetViews[slot];
    ASSERT_NE(view, nullptr);
    RM_RESOURCE_V7Q* r = record->storage->resource;

    gl->drawFramebuffer = &fb;
    gl->hooks.BindDrawFramebuffer(gl, nullptr, &fb);
    ASSERT_EQ(hw->drawFramebuffer, fb.hw);
    EXPECT_EQ(hw->drawFramebuffer->targets[0], view);
    EXPECT_EQ(view->FirstSubresource, 1u) << "level 1 of face 0";
    EXPECT_EQ(hw->drawFramebuffer->width, 8u);
    EXPECT_EQ(hw->drawFramebuffer->height, 4u);
    EXPECT_EQ(r->TargetBindingMask & 1u, 1u);

    // The attachment moves to level 0: that level's own view (level 1's
    // stays as it was, for another framebuffer attached to it), and the
    // colour target marked for the next draw.
    hw->dirty = HwDirtyState{};
    fb.attachments[0].level = 0;
    gl->hooks.FramebufferTexture(gl, &fb, 0, t, 0, 0);
    gl->hooks.BindDrawFramebuffer(gl, nullptr, &fb);
    ASSERT_NE(hw->drawFramebuffer->targets[0], nullptr);
    EXPECT_NE(hw->drawFramebuffer->targets[0], view);
    EXPECT_EQ(hw->drawFramebuffer->targets[0]->FirstSubresource, 0u);
    EXPECT_EQ(view->FirstSubresource, 1u);
    EXPECT_EQ(hw->drawFramebuffer->width, 16u);
    EXPECT_EQ(hw->drawFramebuffer->height, 8u);
    EXPECT_EQ(hw->dirty.outputDirty[8] & 1u, 1u);

    gl->drawFramebuffer = nullptr;
    gl->hooks.BindDrawFramebuffer(gl, nullptr, nullptr);
    EXPECT_EQ(r->TargetBindingMask & 1u, 0u);
    gl->hooks.FreeFramebufferPrivate(gl, &fb);
}

// A texture whose levels were never settled keeps GL's default maximum
// levels (1000): attached, it still gets its storage, sized for the full
// chain below its base image, and its target view.
TEST_F(TextureAttachmentTest, AnUnsettledTextureGetsTheStorageOfItsChain) {
    TextureObject* t = twoLevelTexture();
    ASSERT_NE(t, nullptr);
    t->params.maxLevel = t->params.effectiveMaxLevel = 1000;
    FramebufferObject fb{};
    attachAsTarget(&fb, t, 0);
    HwTexture* record = hwTextureOf(t);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->storage, nullptr);
    EXPECT_EQ(record->storage->resource->MipLevels, 5u) << "16 x 8 down to 1 x 1";
    ASSERT_NE(record->targetViews, nullptr);
    EXPECT_NE(record->targetViews[0], nullptr);
    gl->hooks.FreeFramebufferPrivate(gl, &fb);
}

// A texture the pixel stage samples (slot 0, unit 3) while it is colour
// target 0 of the bound user framebuffer: before the draw it moves to a
// copy of its storage, the slot shows the copy and the target is built
// again. A copy the kernel refuses leaves texture, slot and target alone.
TEST_F(TextureAttachmentTest, ASampledColourTargetMovesToACopyOfItsStorage) {
    constexpr int kRefused = -12;
    TextureObject* t = twoLevelTexture();
    ASSERT_NE(t, nullptr);
    FramebufferObject fb{};
    attachAsTarget(&fb, t, 0);
    gl->drawFramebuffer = &fb;
    gl->hooks.BindDrawFramebuffer(gl, nullptr, &fb);
    HwTexture* record = hwTextureOf(t);
    ASSERT_TRUE(record && record->storage && record->shaderView);
    EXPECT_EQ(record->storage->copyAllowed, 1) << "the texture's own storage";
    HwShaderDescriptor desc{};
    HwShader fs{};
    fs.desc = &desc;
    hw->draw.fragmentShader = &fs;
    HwStageTextures& list = hw->textureUnits.stages[kHwDirtyFragment];
    list.slotCount = 1;
    list.slotUnits[0] = 3;
    HwResourceBlock* const first = record->storage;
    RM_VIEW_V7Q* const firstView = record->shaderView;
    hw->textureUnits.views[3] = firstView;
    const uint32_t levels = record->levelMask[0];

    // Nothing is copied for these; the refused copy last.
    const struct {
        const char* what;
        uint8_t discard, copyAllowed, samplerConstants;
        uint32_t unit;
        bool refuse;
    } unchanged[] = {
        {"rasterizer discard", 1, 1, 0, 3, false},
        {"copy not allowed", 0, 0, 0, 3, false},
        {"the one slot holds the stage's constants", 0, 1, 1, 3, false},
        {"the slot samples another unit", 0, 1, 0, 4, false},
        {"the kernel refuses the copy's memory", 0, 1, 0, 3, true},
    };
    for (const auto& row : unchanged) {
        SCOPED_TRACE(row.what);
        gl->state.enables.rasterizerDiscard = row.discard;
        first->copyAllowed = row.copyAllowed;
        desc.hasSamplerConstants = row.samplerConstants;
        list.slotUnits[0] = row.unit;
        hw->dirty = HwDirtyState{};
        if (row.refuse) simGpuFailCall("qvCreateAllocation", 1, kRefused);
        hwCopySampledRenderTargets(gl, hw);
        EXPECT_EQ(record->storage, first);
        EXPECT_EQ(record->shaderView, firstView);
        EXPECT_EQ(hw->textureUnits.views[3], firstView);
        EXPECT_EQ(hw->drawFramebuffer->targets[0]->pResource, first->resource);
        EXPECT_EQ(hw->dirty.resourceMasks[0], 0u);
    }
    gl->state.enables.rasterizerDiscard = 0;
    first->copyAllowed = 1;
    desc.hasSamplerConstants = 0;
    list.slotUnits[0] = 3;

    hwCopySampledRenderTargets(gl, hw);
    ASSERT_NE(record->storage, first);
    EXPECT_EQ(record->oldStorage, first) << "the old resource keeps its content";
    EXPECT_EQ(record->levelMask[0], levels);
    EXPECT_EQ(record->storage->copyAllowed, 1);
    EXPECT_EQ(hw->textureUnits.views[3], record->shaderView);
    EXPECT_EQ(record->shaderView->pResource, record->storage->resource);
    EXPECT_EQ(hw->dirty.resourceMasks[0], 1u << 3) << "the unit's descriptor goes again";
    EXPECT_EQ(hw->drawFramebuffer->targets[0]->pResource, record->storage->resource);

    hw->draw.fragmentShader = nullptr;
    hw->textureUnits.views[3] = nullptr;
    list = HwStageTextures{};
    gl->drawFramebuffer = nullptr;
    gl->hooks.BindDrawFramebuffer(gl, nullptr, nullptr);
    gl->hooks.FreeFramebufferPrivate(gl, &fb);
}

}  // namespace
