// The one resource that holds a texture's levels: its shape, surface format,
// usage and creation flags, the carry-over of the old resource's levels by
// blits, the shader view; and the level-allocation hooks that run after the
// GL side (re)specified a level and decide whether the resource is made and
// filled now or at the first use.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/chip/rm_blt.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/services/mm.h"
#include "core/services/svc_device.h"
#include "core/services/svc_resource.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_extensions.h"
#include "gl/hw/hw_context.h"
#include "gl/context/hw_part.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_shared_resource.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_targets.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/sampler_object.h"

namespace {

constexpr uint32_t kTexturePool = 2;  // local video memory, as drawables

// FormatIndex values with rules of their own.
constexpr FormatIndex kFormatRgb9e5 = 135;
constexpr FormatIndex kFormatR11fG11fB10f = 134;
constexpr FormatIndex kFormatsNeverTargetsOnEs[] = {129, 44, 47};  // SRGB8, ALPHA8, ALPHA16
constexpr FormatIndex kFormatsTiledVideo[] = {336, 337};           // stored as NV12 and P010
constexpr FormatIndex kFormatsLinearVideo[] = {333, 335};          // stored as YUYV and NV12

constexpr uint32_t kGlHalfFloatOes = 0x8D61;
constexpr uint32_t kGlFloat32UnsignedInt248Rev = 0x8DAD;

bool in(FormatIndex f, const FormatIndex* list, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (list[i] == f) return true;
    return false;
}
template <size_t N>
bool in(FormatIndex f, const FormatIndex (&list)[N]) {
    return in(f, list, N);
}

bool isEs(const GLContext* context) { return context->api == kApiGles1 || context->api == kApiGles2; }

bool integerOrFloatType(uint32_t type) { return type == GL_INT || type == GL_UNSIGNED_INT; }

bool floatElementType(uint32_t type) {
    return type == GL_FLOAT || type == GL_HALF_FLOAT || type == kGlHalfFloatOes ||
           type == GL_UNSIGNED_INT_10F_11F_11F_REV || type == GL_UNSIGNED_INT_5_9_9_9_REV ||
           type == kGlFloat32UnsignedInt248Rev;
}

uint32_t colourUsage(const GLContext* context, FormatIndex format, const FormatDesc& d) {
    if (!d.red.bits && !d.alpha.bits) return 0;
    const bool renderable = (d.caps & kFormatCapRender) != 0;
    if (!isEs(context)) {
        if (renderable) return kHwTextureUsageColor;
        return format == kFormatRgb9e5 && extIsEnabled(context, "GL_EXT_texture_shared_exponent")
                   ? uint32_t(kHwTextureUsageColor)
                   : 0u;
    }
    for (const FormatChannel* c : {&d.red, &d.alpha, &d.luminance, &d.intensity, &d.depth})
        if (c->type == GL_SIGNED_NORMALIZED) return 0;
    if (!d.depth.bits && d.stencil.type == GL_SIGNED_NORMALIZED) return 0;
    if (format == kFormatR11fG11fB10f) return renderable ? uint32_t(kHwTextureUsageColor) : 0u;
    bool integerOrFloat = floatElementType(d.elementType);
    for (const FormatChannel* c : {&d.red, &d.green, &d.blue, &d.alpha, &d.luminance, &d.depth})
        integerOrFloat = integerOrFloat || integerOrFloatType(c->type);
    if (!d.depth.bits) integerOrFloat = integerOrFloat || integerOrFloatType(d.stencil.type);
    if (integerOrFloat && d.red.bits && d.green.bits && d.blue.bits && !d.alpha.bits) return 0;
    if (in(format, kFormatsNeverTargetsOnEs)) return 0;
    return renderable ? uint32_t(kHwTextureUsageColor) : 0u;
}

bool showsImportedMemory(const TextureObject* t) {
    return (t->eglImageBacked && t->eglImageDesc) || (t->vdpauMapped && t->vdpauPlane);
}

// What the open of an EGL image's or video surface's memory left: the
// description to import and the record commands name it by.
struct ImportedMemory {
    __SvcOpenResourceInfoRec* info;
    __SvcAllocation* allocation;
    uint32_t width, height;
};

const TextureImportRecord* importRecordOf(const TextureObject* t) {
    return static_cast<const TextureImportRecord*>(t->eglImageBacked && t->eglImageDesc ? t->eglImageDesc
                                                                                        : t->vdpauPlane);
}

// Opens the memory the texture shows. false (nothing held) when it cannot
// be opened; the texture then gets memory of its own.
bool openImported(HwContext* hw, const TextureObject* texture, HwTexture* record, ImportedMemory* out) {
    const TextureImportRecord* image = importRecordOf(texture);
    if (!image || !hw->part.service) return false;
    HwSharedOpen& open = record->sharedOpen;
    open = HwSharedOpen{};
    open.handle = image->handle;
    open.openFlag = 1;
    open.width = image->width;
    open.height = image->height;
    memcpy(open.layout, image->layout, sizeof open.layout);
    open.fourthWord = 0;
    if (!hwOpenSharedResource(hw, &open) || !open.info) return false;
    out->info = open.info;
    out->allocation = mmOpenSharedAllocation(hw->part.service, open.info->hKernel);
    out->width = image->width;
    out->height = image->height;
    open.info = nullptr;
    if (!out->allocation) {
        svcFreeOpenResourceInfo(hw->part.service, out->info);
        *out = ImportedMemory{};
        return false;
    }
    return true;
}

// rmCreateResource_v7q with the opened memory as the resource's first
// allocation; on failure the half-built resource goes and the block is
// freed.
bool createOverImported(HwContext* hw, HwResourceBlock* block, const ImportedMemory& imported) {
    MM_ALLOCATION_V7Q described{};
    described.desc = *imported.info->desc;
    const RM_IMPORTED_ALLOCATION_V7Q import{imported.allocation, &described};
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = block->resource;
    create.ImportCount = 1;
    create.pImports = &import;
    if (rmCreateResource_v7q(&hw->part.server, &create) == CORE_OK) return true;
    hwDestroyResourceBlock(&hw->part, block);
    return false;
}

// An image or video-surface plane lies in the imported memory at the
// offset and with the row pitch its exporter gave: level 0 is placed there
// (the chroma planes of a video surface follow its luma; a level of a tiled
// texture lies inside the texture's chain, laid out as a tiled level of its
// size on its own is). false when the plane does not fit the memory, or
// when the texture units could not sample it: their descriptor starts at an
// address in 256-byte units and steps rows by the pitch the chip lays such
// a level out with.
bool placeImportedPlane(RM_RESOURCE_V7Q* r, const TextureImportRecord* image) {
    if (!image || !r->pSubResourceInfo || !r->pAllocation) return true;
    // A tiled video surface keeps its planes where the chip put them.
    if ((r->Flags & RM_FLAG_TILED) && ((r->Flags & RM_FLAG_VIDEO) || image->layout[2] == 0)) return true;
    RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[0];
    const uint64_t pitch = image->layout[0] ? image->layout[0] : s.RowPitch;
    const uint64_t offset = image->layout[2];
    const uint64_t rows = s.Height ? s.Height : 1;
    const uint64_t size = r->pAllocation[0].desc.size;
    if (pitch < s.RowBytes || offset > size || (rows - 1) * pitch + s.RowBytes > size - offset) return false;
    if (offset % kHwAddressUnit || (rows > 1 && pitch != s.RowPitch)) return false;
    // A level inside a tiled chain was resolved for the image: its memory
    // holds plain texels, which the copy engine reads at the offset.
    if (r->Flags & RM_FLAG_TILED) r->HwCompressFormat = 0;
    const uint32_t bytes = r->BitCount / 8;
    s.RowPitch = uint32_t(pitch);
    s.SlicePitch = uint32_t(pitch * rows);
    s.PitchInPixels = bytes ? uint32_t(pitch / bytes) : s.PitchInPixels;
    r->Pitch0InPixels = s.PitchInPixels;
    if (s.pSliceInfo) s.pSliceInfo[0].SliceOffset = uint32_t(offset);
    return true;
}

// The shape of a new resource, from the base image of the root.
struct ResourceShape {
    uint32_t dimension, width, height, depth, levels, arraySize, samples;
    uint32_t border;
};

bool shapeOf(const TextureObject* texture, const TextureObject* root, const TextureImage& base, uint32_t baseLevel,
             uint32_t topLevel, ResourceShape* s) {
    const uint32_t index = root->targetIndex;
    const uint64_t border2 = 2ull * uint32_t(base.border > 0 ? base.border : 0);
    const uint64_t width = (uint64_t(uint32_t(base.innerWidth)) << baseLevel) + border2;
    const uint64_t height = index == kTexture1D || index == kTexture1DArray
                                ? 1
                                : (uint64_t(uint32_t(base.innerHeight)) << baseLevel) + border2;
    const uint64_t depth = index == kTexture3D ? (uint64_t(uint32_t(base.innerDepth)) << baseLevel) + border2
                                               : uint64_t(base.depth > 0 ? base.depth : 1);
    if (width > UINT32_MAX || height > UINT32_MAX || depth > UINT32_MAX || topLevel >= 32) return false;
    s->dimension = hwTextureDimension(index);
    s->width = uint32_t(width);
    s->height = uint32_t(height);
    s->depth = uint32_t(depth);
    s->levels = topLevel + 1;
    // Layered targets keep a face slot for every possible layer; the
    // resource holds the layers the base level has.
    uint32_t faces = root->faceCount ? root->faceCount : 1;
    if (textureIndexIsLayered(index) && base.layerCount > 0) faces = uint32_t(base.layerCount);
    s->arraySize = faces;
    s->samples = texture->params.samples > 0 ? uint32_t(texture->params.samples) : 1;
    s->border = uint32_t(base.border) & 1;
    return true;
}

// The 16 bytes of creation flags: the core's Flags word, then its Usage word.
void creationFlags(const HwContext* hw, const TextureObject* texture, const TextureImage& base, uint32_t usage,
                   uint64_t* flags, uint64_t* rmUsage) {
    uint64_t f = 0, u = 0;
    if (texture->params.multisampleStorage == 1 && texture->params.samples > 1) f |= RM_FLAG_MULTISAMPLE;
    (void)hw;
    if (in(base.formatIndex, kFormatsTiledVideo)) {
        f |= RM_FLAG_TILED | RM_FLAG_VIDEO;
    } else if (in(base.formatIndex, kFormatsLinearVideo)) {
        f |= RM_FLAG_HW_LINEAR_PITCH | RM_FLAG_VIDEO;
    }
    u |= RM_USAGE_SHADER_RESOURCE;
    if (usage & kHwTextureUsageColor) {
        u |= RM_USAGE_RENDER_TARGET;
    } else if (usage & kHwTextureUsageDepth) {
        u |= RM_USAGE_DEPTH;
        if (usage & kHwTextureUsageDepthStencil) u |= RM_USAGE_STENCIL;
    } else if (usage & kHwTextureUsageStencil) {
        u |= RM_USAGE_STENCIL;
    }
    if (!(usage & (kHwTextureUsageColor | kHwTextureUsageDepth | kHwTextureUsageDepthStencil | kHwTextureUsageStencil)))
        u |= RM_USAGE_NO_CPU_VISIBLE;
    if (texture->exportedAsImage) u |= RM_USAGE_UNCOMPRESSED;
    *flags = f;
    *rmUsage = u;
}

Hw_Surf_Format shaderViewFormat(Hw_Surf_Format format) {
    if (format == HSF_S8_UINT_D24_UNORM) return HSF_D24_UNORM;
    if (format == HSF_S8_UINT_D32_FLOAT) return HSF_D32_FLOAT;
    return format;
}

// The size of (face, level) for a whole-level copy: the root's image for
// 3D textures, the texture's own otherwise (face 0's for layer slots that
// have no records of their own).
const TextureImage* levelImage(const TextureObject* texture, const TextureObject* root, uint32_t face, uint32_t level) {
    const TextureObject* owner = root->targetIndex == kTexture3D ? root : texture;
    const TextureImage* image = textureImage(owner, face, level);
    return image ? image : textureImage(owner, 0, level);
}

// Content written into (face, level) since the old resource was put aside
// (a pending source, or a CPU copy with a dirty box) that the upload still
// has to bring over the carried level.
bool newerContentPending(const TextureObject* root, uint32_t face, uint32_t level) {
    const TextureImage* image = textureImage(root, face, level);
    if (!image) return false;
    if (image->pendingBuffer || image->pendingData) return true;
    const int32_t* b = image->dirtyBox;
    const bool cpuValid =
        root->levelDirtyMask && face < root->faceCount && level < 32 && (root->levelDirtyMask[face] >> level & 1);
    return image->data && cpuValid && b[0] < b[1] && b[2] < b[3] && b[4] < b[5];
}

// Every level the old resource holds comes over where it has the same
// size in both (the levels it does not are added to *left); false at the
// first failed blit. A level with newer content pending stays marked
// missing, so that the upload writes that content over the carried one.
bool carryOver(HwContext* hw, const TextureObject* texture, const TextureObject* root, HwTexture* record,
               HwResourceBlock* fresh, uint32_t baseLevel, uint32_t topLevel, uint32_t faces, uint32_t* left) {
    RM_RESOURCE_V7Q* from = record->oldStorage->resource;
    RM_RESOURCE_V7Q* to = fresh->resource;
    const uint32_t oldLevels = from->MipLevels;
    for (uint32_t f = 0; f < faces && f < record->allocatedFaces; ++f)
        for (uint32_t level = baseLevel; level <= topLevel; ++level) {
            if (!(record->oldLevelMask[f] >> level & 1) || level >= oldLevels || f >= from->ArraySize) continue;
            const TextureImage* image = levelImage(texture, root, f, level);
            if (!image) continue;
            if (!hwTextureLevelFitsResource(root, to, *image, level)) {
                *left |= 1u << level;
                continue;
            }
            RMARG_BLT_V7Q blt{};
            blt.pSrc = from;
            blt.pDst = to;
            blt.srcSubresource = level + f * oldLevels;
            blt.dstSubresource = level + f * (topLevel + 1);
            blt.subresourceCount = 1;
            const int32_t depth = root->targetIndex == kTexture3D ? image->depth : 1;
            blt.srcBox = CIL2_BOX{0, 0, image->width, image->height, 0, depth};
            blt.dstBox = blt.srcBox;
            hwSetBlitFlags(&blt, from->Format == to->Format);
            if (rmBlt_v7q(&hw->part.server, &blt, nullptr) != CORE_OK) return false;
            if (!newerContentPending(root, f, level)) record->levelMask[f] |= 1u << level;
        }
    return true;
}

}  // namespace

bool hwTextureLevelFitsResource(const TextureObject* root, const RM_RESOURCE_V7Q* resource, const TextureImage& image,
                                uint32_t level) {
    // Imported memory has its owner's size, and views their root's levels.
    if (!root || !resource || (resource->Flags & RM_FLAG_IMPORTED) || root->isView || level >= 32) return true;
    const int64_t border2 = (resource->bBorder & 1) ? 2 : 0;
    auto sizeAt = [&](uint32_t size) { return std::max<int64_t>((int64_t(size) - border2) >> level, 1) + border2; };
    // Block and packed formats are sized in elements; their pixel sizes
    // are kept aside.
    const bool blocks = (resource->Flags & (RM_FLAG_BLOCK_COMPRESSED | RM_FLAG_ASTC)) != 0;
    const uint32_t width = blocks || (resource->Flags & RM_FLAG_YUY2) ? resource->PixelWidth : resource->Width;
    const uint32_t height = blocks ? resource->PixelHeight : resource->Height;
    const uint32_t depth = blocks ? resource->PixelDepth : resource->Depth;
    if (image.width != sizeAt(width)) return false;
    const uint32_t index = root->targetIndex;
    if (index != kTexture1D && index != kTexture1DArray && image.height != sizeAt(height)) return false;
    return index != kTexture3D || image.depth == sizeAt(depth);
}

void hwSetBlitFlags(RMARG_BLT_V7Q* blt, bool sameFormat) {
    if (sameFormat) blt->copyMode |= RM_BLT_COPY_ALLOW_REINTERPRET;
    // A compressed destination needs its caches flushed and invalidated
    // around the copy.
    if (blt->pDst && (blt->pDst->HwCompressFormat & kHwCompressionBits)) blt->passFlags |= RM_BLT_PASS_FLUSH_ALL;
}

uint32_t hwTextureUsageBits(GLContext* context, TextureObject* texture, uint32_t format) {
    const FormatDesc& d = formatDesc(format);
    const bool renderable = (d.caps & kFormatCapRender) != 0;
    uint32_t usage = 0;
    if (d.depth.bits && d.stencil.bits) {
        usage = kHwTextureUsageDepth | kHwTextureUsageDepthStencil;
    } else if (d.depth.bits && renderable) {
        usage = kHwTextureUsageDepth;
    } else if (d.stencil.bits && !d.depth.bits && renderable) {
        usage = kHwTextureUsageStencil;
    } else {
        usage = colourUsage(context, format, d);
    }
    if (showsImportedMemory(texture)) usage |= kHwTextureUsageColor;
    return usage;
}

bool hwTextureCreateResource(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t format,
                             uint32_t topLevel) {
    if (!context || !hw || !texture) return false;
    TextureObject* root = texture->isView ? hwTextureViewRoot(context, texture) : texture;
    if (!root) return false;
    if (!hwTextureOf(root)) hwTextureCreate(context, root);
    HwTexture* record = hwTextureOf(root);
    if (!record) return false;
    // Imported memory is the content itself: nothing is carried over, and
    // the record naming the old memory goes with the old resource.
    if (showsImportedMemory(texture)) record->keepOld = 0;
    hwTextureReleaseStorage(context, hw, root, record, false, true);

    const int32_t baseLevelSigned = texture->params.baseLevel;
    const uint32_t baseLevel = baseLevelSigned > 0 ? uint32_t(baseLevelSigned) : 0;
    const TextureImage* base = textureImage(root, 0, baseLevel);
    ResourceShape shape{};
    if (!base || !shapeOf(texture, root, *base, baseLevel, topLevel, &shape)) return false;
    record->usage |= hwTextureUsageBits(context, root, format);
    uint64_t flags = 0, usage = 0;
    creationFlags(hw, texture, *base, record->usage, &flags, &usage);
    const Hw_Surf_Format surface = hwTextureSurfaceFormat(format);

    RMARG_CALC_V7Q calc{};
    calc.Flags = flags;
    calc.Usage = usage;
    calc.SubResourceCount = shape.levels * shape.arraySize;
    calc.Depth = shape.depth;
    calc.Dimension = shape.dimension;
    calc.Format = surface;
    calc.bMultipleSubresources = shape.levels > 1;
    HwResourceBlock* block = hwAllocResourceBlock(&hw->part, &calc);
    if (!block) return false;
    ImportedMemory imported{};
    if (showsImportedMemory(texture) && !openImported(hw, texture, record, &imported)) imported = ImportedMemory{};
    RM_RESOURCE_V7Q* r = block->resource;
    r->Pool = kTexturePool;
    r->Dimension = _RESOURCE_DIMENSION(shape.dimension);
    r->Width = shape.width;
    r->Height = shape.height;
    r->Depth = shape.depth;
    r->MipLevels = shape.levels;
    r->ArraySize = shape.arraySize;
    r->SubResourceCount = shape.levels * shape.arraySize;
    r->bBorder = uint8_t(shape.border);
    r->SampleCount = shape.samples;
    r->Flags = flags;
    r->Usage = usage;
    r->Format = surface;
    if (imported.info) {
        // The memory's own layout: tiled as its owner made it, else linear
        // with the hardware's pitch.
        const bool tiled = (imported.info->desc->flagBytes[0] & MM_DESC_TILED) != 0;
        r->Flags &= ~uint64_t(RM_FLAG_TILED | RM_FLAG_HW_LINEAR_PITCH);
        r->Flags |= RM_FLAG_IMPORTED | (tiled ? RM_FLAG_TILED : RM_FLAG_HW_LINEAR_PITCH);
        if (imported.width && imported.height) {
            r->Width = imported.width;
            r->Height = imported.height;
        }
    }
    bool made = imported.info ? createOverImported(hw, block, imported) : hwCreateBlockResource(&hw->part, block);
    if (imported.info) svcFreeOpenResourceInfo(hw->part.service, imported.info);
    if (made && imported.allocation && !placeImportedPlane(r, importRecordOf(texture))) {
        hwDestroyResourceBlock(&hw->part, block);
        made = false;
    }
    if (!made) {
        if (imported.allocation) mmCloseSharedAllocation(imported.allocation);
        return false;
    }
    if (imported.allocation) {
        // The image's memory is the content of every level in range.
        record->importedAllocation = imported.allocation;
        if (g_VmiMode) block->handle = importRecordOf(texture)->handle;
        const uint32_t levels = hwLevelRangeMask(0, topLevel);
        for (uint32_t f = 0; f < record->allocatedFaces && f < shape.arraySize; ++f) {
            record->levelMask[f] |= levels;
            if (f < root->faceCount) root->levelDirtyMask[f] &= ~levels;
        }
    }

    uint32_t left = 0;
    if (record->keepOld && record->oldStorage &&
        !carryOver(hw, texture, root, record, block, baseLevel, topLevel, shape.arraySize, &left)) {
        // The new resource goes; the old one stays parked for the next try.
        hwDestroyResourceBlock(&hw->part, block);
        memset(record->levelMask, 0, record->allocatedFaces * sizeof(uint32_t));
        return false;
    }
    record->storage = block;
    // Memory the texture imports is shown, never traded for a copy.
    block->copyAllowed = imported.allocation ? 0 : 1;
    // A mapped video surface is shown as it is now; it asks to be opened
    // again only when it moves.
    if (texture->vdpauMapped && texture->vdpauPlane) static_cast<TextureImportRecord*>(texture->vdpauPlane)->reopen = 0;
    record->shaderView = hwCreateResourceViewFor(&hw->part, block, shaderViewFormat(surface), shape.dimension, 0,
                                                 shape.arraySize, baseLevel, topLevel + 1);
    record->baseLevel = baseLevel;
    record->levelCount = topLevel + 1;
    record->faceCount = shape.arraySize;
    record->format = format;
    // A view per face or layer of each level the resource holds.
    record->targetViewLayers = shape.depth * shape.arraySize;
    record->targetViewCount = record->targetViewLayers * record->levelCount;
    record->targetViews = static_cast<RM_VIEW_V7Q**>(calloc(record->targetViewCount, sizeof(RM_VIEW_V7Q*)));
    if (record->keepOld) {
        // The levels the old resource held and the new one does not (below
        // its base level, above its top, or at another size) come back to
        // the CPU copies before the old resource goes, so that a later range
        // that holds them again uploads them rather than losing their
        // content.
        const uint32_t oldLevels =
            record->oldStorage && record->oldStorage->resource ? record->oldStorage->resource->MipLevels : 0;
        for (uint32_t level = 0; level < oldLevels && level < 32; ++level)
            if ((level < baseLevel || level > topLevel || (left >> level & 1)) &&
                (record->oldLevelMask[0] >> level & 1))
                hwTextureReadBackFromOld(context, root, level);
        hwReleaseTextureBlock(&hw->part, record->oldStorage);
        record->oldStorage = nullptr;
        memset(record->oldLevelMask, 0, record->allocatedFaces * sizeof(uint32_t));
    }
    return true;
}

bool hwTextureCreateResource(GLContext* context, TextureObject* texture) {
    const TextureImage* base = texture ? textureImage(texture, 0, uint32_t(texture->params.baseLevel)) : nullptr;
    if (!base) return false;
    return hwTextureCreateResource(context, hwctxOf(context), texture, base->storageFormatIndex,
                                   uint32_t(hwTextureStorageTop(texture)));
}

// ---- Level allocation ----------------------------------------------------------

bool hwTextureCompleteForActiveUnit(GLContext* context, TextureObject* texture) {
    const TextureContextState* state = context->modules.textures;
    const uint32_t unit = context->state.texture.activeUnit;
    const SamplerState* sampler = nullptr;
    if (state && state->bindings && unit < state->unitCount)
        if (auto* object = static_cast<const SamplerObject*>(state->bindings[unit].slots[kUnitSamplerSlot]))
            sampler = &object->sampler;
    return checkTextureCompleteness(context, texture, sampler, 0);
}

namespace {

bool levelHasSource(const TextureImage& image) { return image.pendingBuffer || image.pendingData || image.data; }

bool exportedOrImage(const TextureObject* t) { return t->exportedAsImage || (t->eglImageBacked && t->eglImageDesc); }

bool showsVideoSurface(const TextureObject* t) { return t->vdpauMapped && t->vdpauPlane; }

}  // namespace

void hwTextureAllocLevel(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level) {
    if (!hw || !texture) return;
    const bool option = hw->part.server.options.OGL_IMMUPLOADTEXTURE != 0;
    bool now = false;
    if (texture->params.immutable) {
        now = option || exportedOrImage(texture) || showsVideoSurface(texture);
    } else {
        const bool complete = hwTextureCompleteForActiveUnit(context, texture);
        now = (option || exportedOrImage(texture)) ? complete : showsVideoSurface(texture) && complete;
    }
    if (!now && texture->uploadSwizzle) now = true;
    if (!now) {
        const TextureImage* image = textureImage(texture, face, level);
        if (texture->eglImageBacked && texture->eglImageDesc && image && image->width && image->height)
            hwTextureReopenImage(context, hw, texture);
        return;
    }
    const TextureImage* base = textureImage(texture, 0, uint32_t(texture->params.baseLevel));
    if (!base) return;
    int32_t top = texture->params.effectiveMaxLevel > 0 ? texture->params.effectiveMaxLevel : 0;
    // An EGL image gives a mutable texture the levels its filter reaches of
    // the image (the image's one level when it does not mipmap).
    if (texture->eglImageBacked && !texture->params.immutable && texture->computedMaxLevel >= 0 &&
        top > texture->computedMaxLevel)
        top = texture->computedMaxLevel;
    // A mapped video-surface plane is the texture's one level.
    if (showsVideoSurface(texture)) top = 0;
    if (hwTextureCheckStorage(context, texture, base->storageFormatIndex, uint32_t(top))) {
        if (hwTextureCreateResource(context, hw, texture, base->storageFormatIndex, uint32_t(top)))
            hwTextureReattachTargets(context, hw, texture);
    }
    if (hwTextureIsAllocated(context, texture) && hwTextureHasPendingLevels(context, texture)) {
        if (texture->targetIndex == kTexture3D)
            hwTexture3DUploadPending(context, texture);
        else
            hwTextureUploadPending(context, texture);
    }
}

void hwAllocTexImage2D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level) {
    HwContext* hw = hwctxOf(context);
    HwTexture* record = hwTextureOf(texture);
    const TextureImage* image = textureImage(texture, face, level);
    if (!hw || !record || !image || level >= 32) return;
    if (hwBandUploadApplies(context, texture, face, level)) {
        hwBandUpload(context, hw, texture, face, level);
        return;
    }
    hwTextureSyncLevelDesc(context, hw, texture, face, level, true);
    const uint32_t bit = 1u << level;
    const uint32_t first = image->layerCount > 1 ? 0 : face;
    const uint32_t end = image->layerCount > 1 ? uint32_t(image->layerCount) : face + 1;
    const bool source = levelHasSource(*image);
    for (uint32_t f = first; f < end && f < record->allocatedFaces; ++f) {
        // A level specified without data counts as present: its content
        // is undefined and nothing needs uploading.
        if (source)
            record->levelMask[f] &= ~bit;
        else
            record->levelMask[f] |= bit;
    }
    hwTextureAllocLevel(context, hw, texture, face, level);
}

void hwAllocCompressedTexImage2D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level) {
    hwAllocTexImage2D(context, texture, face, level);
}

void hwAllocCompressedTexImage3D(GLContext* context, TextureObject* texture, uint32_t level) {
    hwAllocTexImage2D(context, texture, 0, level);
}

void hwAllocTexImage1D(GLContext* context, TextureObject* texture, uint32_t level) {
    hwAllocCompressedTexImage3D(context, texture, level);
}

void hwAllocTexImage3D(GLContext* context, TextureObject* texture, uint32_t level) {
    hwAllocCompressedTexImage3D(context, texture, level);
}

void hwAllocCompressedTexImage1D(GLContext* context, TextureObject* texture, uint32_t level) {
    hwAllocCompressedTexImage3D(context, texture, level);
}

void hwTextureReopenImage(GLContext*, HwContext* hw, TextureObject* texture) {
    HwTexture* record = hwTextureOf(texture);
    const auto* image = static_cast<const TextureImportRecord*>(texture ? texture->eglImageDesc : nullptr);
    if (!hw || !record || !image || !hw->part.service) return;
    HwSharedOpen& open = record->sharedOpen;
    open = HwSharedOpen{};
    open.handle = image->handle;
    open.fourthWord = 0;
    __SvcOpenResourceRec rec{};
    rec.hKernel = image->handle;
    if (svcOpenResource(hw->part.service, &rec) != CORE_OK) return;
    // Nothing keeps what the open returned: it goes back at once.
    if (rec.info) svcFreeOpenResourceInfo(hw->part.service, rec.info);
}
