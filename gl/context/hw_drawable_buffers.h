// The GPU buffers of drawables: what the drawable layer's buffer records
// point at. One call makes (or, for a loader's buffer, opens) the resource
// of one buffer with the views rendering and sampling reach it through;
// another takes it down. Drawables outlive the contexts that render into
// them, so their buffers are made and destroyed on the device's own
// hardware part, under the device lock.
#pragma once

#include <cstdint>

#include "core/chip/hw_format_table.h"

struct FramebufferAttachment;
struct GLContext;
struct GLDevice;
struct RM_RESOURCE_V7Q;
struct RM_VIEW_V7Q;
struct __SvcAllocation;
struct HwPart;

// Kinds of drawable buffer.
enum HwDrawableBufferKind : uint32_t {
    kHwBufferPrimaryColor = 1,  // sized by the window
    kHwBufferColor = 2,
    kHwBufferDepth = 3,
    kHwBufferStencil = 8,
    kHwBufferTextureColor = 9,  // texture-shaped (texture-from-pixmap and bound pbuffers)
    kHwBufferColorPair = 10,    // accumulation: two colour surfaces
};

// Texture kinds of a texture-shaped buffer.
enum : uint16_t {
    kHwTextureKindNone = 0,
    kHwTextureKind2D = 1,
    kHwTextureKind3D = 2,
    kHwTextureKindCube = 3,
    kHwTextureKindRectangle = 4,
    kHwTextureKind2DMultisample = 8,
};

// What one buffer record points at.
struct HwDrawableResources {
    RM_RESOURCE_V7Q* resource;
    RM_VIEW_V7Q* renderTarget;  // the depth-stencil view for depth and stencil buffers
    RM_VIEW_V7Q* shaderResource;
    __SvcAllocation* sharedAllocation;  // the loader's buffer this resource is built over
    // Texture-shaped buffers: one render-target view per face and level.
    uint32_t levelCount, faceCount;
    RM_VIEW_V7Q** faceLevelViews;
    // Colour pairs: the second surface.
    RM_RESOURCE_V7Q* second;
    RM_VIEW_V7Q* secondRenderTarget;
    RM_VIEW_V7Q* secondShaderResource;
    // Textures the buffer is bound to (texture from pixmap, bound pbuffers)
    // each hold it: a buffer the drawable lets go of while held leaves the
    // drawable's record at once and is freed when the last texture lets go.
    // Both counts change under the device lock.
    GLDevice* device;
    int32_t textureHolds;
    uint8_t released;
};

// The buffer record a drawable keeps per buffer (its width, height and
// FormatIndex are read here; the resources pointer is written).
struct DrawableBuffer {
    int32_t width, height;
    int32_t bitsPerPixel, bytesPerPixel;
    HwDrawableResources* resources;
    uint32_t formatIndex;   // FormatIndex; kFormatNone = none
    uint32_t deviceFormat;  // the format the device stores for it
    // A framebuffer object's attachment the record stands for (the software
    // path's records of a bound framebuffer object), with its position (0-7
    // colour, 8 depth, 9 stencil); null for a drawable's own buffers. Its
    // lock maps the attachment's image and says what it locked; locks
    // nest (a copy maps the same image to read and to write), the last
    // unlock forgets it.
    const FramebufferAttachment* attachment;
    uint32_t attachmentIndex;
    RM_RESOURCE_V7Q* lockedResource;
    uint32_t lockedSubresource;
    uint32_t lockCount;
};

struct HwDrawableBufferRequest {
    DrawableBuffer* buffer;
    uint32_t kind;        // HwDrawableBufferKind
    uint32_t usageWord;   // the drawable's buffer-usage word
    uint32_t loaderName;  // global name of the loader's buffer to open, or 0
    uint32_t screenWords[2];
    uint32_t subDevice;
    GLDevice* device;
    uint32_t samples;
    uint32_t sampleBuffers;  // non-zero for a multisampled drawable
    uint8_t display;         // shown on the display or shared with another process
    uint16_t textureKind;    // texture-shaped buffers
    uint16_t levelCount;
};

struct HwDrawableBufferRelease {
    DrawableBuffer* buffer;
    uint32_t kind;
    GLDevice* device;
};
