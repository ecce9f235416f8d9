// Texture levels attached to a user framebuffer through the hooks: the
// bound colour target is the texture's own target view, described for the
// attached level (one view per face serves every level of it, so moving
// the attachment to another level describes the same view again and marks
// the colour target dirty), and the binding counts on the texture's
// resource until the framebuffer is unbound.
#include <GL/glcorearb.h>

#include <cstdlib>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/hw_context.h"
#include "gl/hw/hw_dirty_state.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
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
    uint32_t name_ = 0;
};

TEST_F(TextureAttachmentTest, TheColourTargetIsTheTexturesViewDescribedForTheAttachedLevel) {
    TextureObject* t = twoLevelTexture();
    ASSERT_NE(t, nullptr);
    FramebufferObject fb{};
    fb.head.name = 7;
    fb.drawBufferCount = 1;
    fb.drawBuffers[0] = GL_COLOR_ATTACHMENT0;
    fb.attachments[0].type = GL_TEXTURE;
    fb.attachments[0].name = name_;
    fb.attachments[0].object = t;
    fb.attachments[0].level = 1;
    gl->hooks.FramebufferTexture(gl, &fb, 0, t, 1, 0);
    HwTexture* record = hwTextureOf(t);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->storage, nullptr);
    RM_VIEW_V7Q* view = record->targetViews ? record->targetViews[0] : nullptr;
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

    // The attachment moves to level 0: the same view, described again, and
    // the colour target marked for the next draw.
    hw->dirty = HwDirtyState{};
    fb.attachments[0].level = 0;
    gl->hooks.FramebufferTexture(gl, &fb, 0, t, 0, 0);
    gl->hooks.BindDrawFramebuffer(gl, nullptr, &fb);
    EXPECT_EQ(hw->drawFramebuffer->targets[0], view);
    EXPECT_EQ(view->FirstSubresource, 0u);
    EXPECT_EQ(hw->drawFramebuffer->width, 16u);
    EXPECT_EQ(hw->drawFramebuffer->height, 8u);
    EXPECT_EQ(hw->dirty.outputDirty[8] & 1u, 1u);

    gl->drawFramebuffer = nullptr;
    gl->hooks.BindDrawFramebuffer(gl, nullptr, nullptr);
    EXPECT_EQ(r->TargetBindingMask & 1u, 0u);
    gl->hooks.FreeFramebufferPrivate(gl, &fb);
}

}  // namespace
