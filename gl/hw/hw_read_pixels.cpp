// The read copies the source rectangle with the copy engine into a linear
// staging resource over the context's kept read-back memory. A window's
// surface is stored top row first, so its rows are read bottom-up
// (mirrored) and the staged rows run from the GL origin upwards as a
// framebuffer object's do. Small colour reads keep their staging resource
// and its shadow for the next read of the same shape (HwReadStaging).
#include "gl/hw/hw_read_pixels.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_shadow.h"
#include "core/chip/rm_view.h"
#include "core/gl/clear_frame.h"
#include "core/services/mm.h"
#include "core/services/cpum_maths.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/context/hw_drawable_buffers.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_tbr.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_staging.h"
#include "gl/hw/hw_texture_targets.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "gl/pixel/pixel_image.h"
#include "gl/hw/hw_drawable_buffers.h"

namespace {

constexpr uint32_t kStencilIndexFormat = 83;
constexpr uint32_t kLastMappedSurface = HSF_R10G10B10A10_UNORM;

bool userFramebuffer(const void* framebuffer) {
    return framebuffer && static_cast<const FramebufferObject*>(framebuffer)->head.name != 0;
}

// The attachment a read of `format` takes from a framebuffer object.
const FramebufferAttachment* readAttachmentOf(const FramebufferObject* fb, uint32_t format) {
    if (format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL)
        return &fb->attachments[kFramebufferDepthAttachment];
    if (format == GL_STENCIL_INDEX) return &fb->attachments[kFramebufferStencilAttachment];
    const uint32_t read = fb->readBuffer;
    if (read >= GL_COLOR_ATTACHMENT0 && read < GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments)
        return &fb->attachments[read - GL_COLOR_ATTACHMENT0];
    return nullptr;
}

static_assert(kLastMappedSurface < HSF_FORMAT_COUNT, "the surface formats a read maps lie in the bit-count table");

// The drawable buffers' table turned round, once: every read asks it for
// its staging format (a probe loop asks thousands of times), and a search
// of the whole table each time cost more than the read's own work.
struct SurfaceFormatIndexes {
    // The first FormatIndex the drawable buffers map to each surface format.
    uint32_t first[kLastMappedSurface + 1];
    // The first of them whose pixels count as many bits as the surface's.
    uint32_t sameBits[kLastMappedSurface + 1];
};

const SurfaceFormatIndexes& surfaceFormatIndexes() {
    static const SurfaceFormatIndexes table = [] {
        SurfaceFormatIndexes t;
        std::fill(std::begin(t.first), std::end(t.first), uint32_t(kFormatNone));
        std::fill(std::begin(t.sameBits), std::end(t.sameBits), uint32_t(kFormatNone));
        for (FormatIndex f = 0; f < kFormatNone; ++f) {
            const uint32_t surface = uint32_t(hwDrawableSurfaceFormat(f));
            if (surface > kLastMappedSurface) continue;
            if (t.first[surface] == kFormatNone) t.first[surface] = f;
            if (t.sameBits[surface] == kFormatNone && BitCountTable[surface] != 0 &&
                formatDesc(f).bitsPerPixel == BitCountTable[surface])
                t.sameBits[surface] = f;
        }
        return t;
    }();
    return table;
}

// The FormatIndex of a surface format: the first one the drawable buffers
// map to it; none past the formats the table maps.
uint32_t formatIndexOfSurface(Hw_Surf_Format surface) {
    return uint32_t(surface) <= kLastMappedSurface ? surfaceFormatIndexes().first[surface] : kFormatNone;
}

// A FormatIndex stored as the surface format with as many bits a pixel;
// none when there is none.
uint32_t layoutFormatOf(Hw_Surf_Format surface) {
    return uint32_t(surface) <= kLastMappedSurface ? surfaceFormatIndexes().sameBits[surface] : kFormatNone;
}

uint32_t subresourceWidth(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    if (r->pSubResourceInfo && sub < r->SubResourceCount) return r->pSubResourceInfo[sub].Width;
    return r->Width;
}
uint32_t subresourceHeight(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    if (r->pSubResourceInfo && sub < r->SubResourceCount) return r->pSubResourceInfo[sub].Height;
    return r->Height;
}

// Stages the rectangle of a texture level that has no target view on the
// chip from the level's CPU copy (brought up to date from the chip first).
int stageFromTextureLevel(GLContext* context, PixelImage* image, const FramebufferAttachment& a, int32_t x, int32_t y,
                          int32_t width, int32_t height) {
    auto* texture = static_cast<TextureObject*>(a.object);
    if (!texture || !hwTextureEnsureStorage(context, texture, a.level)) return 0;
    const TextureImage* level = textureImage(texture, a.face, a.level);
    if (!level || !level->data || level->storageFormatIndex == kFormatNone || level->compressed) return 0;
    const uint32_t bytes = formatDesc(level->storageFormatIndex).bitsPerPixel / 8;
    const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(int64_t(x) + width, level->width);
    const int64_t bottom = std::max<int64_t>(y, 0), top = std::min<int64_t>(int64_t(y) + height, level->height);
    if (bytes == 0 || right <= left || top <= bottom) return 0;
    const uint64_t pitch = uint64_t(right - left) * bytes, levelPitch = uint64_t(level->width) * bytes;
    pixelImageDropRead(image);
    uint8_t* buffer = pixelImageReadStore(image, size_t(pitch * uint64_t(top - bottom)));
    if (!buffer) return 0;
    for (int64_t row = bottom; row < top; ++row)
        cpumCopyBytes(buffer + uint64_t(row - bottom) * pitch,
                      level->data + uint64_t(row) * levelPitch + uint64_t(left) * bytes, size_t(pitch));
    image->readData = buffer;
    image->readRowBytes = int32_t(pitch);
    image->readAlignment = 1;
    image->readFormat = level->storageFormatIndex;
    image->readAttachment = GL_TEXTURE;
    image->readStorageFormat = level->storageFormatIndex;
    image->srcX = float(left);
    image->srcY = float(bottom);
    image->destRowLength = int32_t(right - left);
    image->destImageHeight = int32_t(top - bottom);
    return 1;
}

// A packed depth-stencil surface keeps its stencil in a plane of its own:
// a depth-and-stencil read stages that plane too and puts each index into
// the staged pixel's stencil byte (the low byte of the 24/8 word, of the
// second word after a float depth).
// A window keeps its stencil in a surface of its own beside the depth one
// (`separate`): that surface is the plane then.
// A depth-only layout of 24 bits in a 32-bit word (`depthOnly`) has no
// stencil byte: each word becomes GL's packed 24/8 one, depth above index.
int stageStencilPlane(HwContext* hw, const RM_RESOURCE_V7Q* depth, RM_RESOURCE_V7Q* separate, uint32_t z, uint32_t sub,
                      int32_t x, int32_t y, uint32_t w, uint32_t h, uint32_t pixelBytes, bool depthOnly,
                      uint8_t* rows) {
    RM_RESOURCE_V7Q* plane = depth->ppStencilResource ? *depth->ppStencilResource : nullptr;
    if (!plane && separate != depth) plane = separate;
    if (!plane) return depthOnly ? 0 : 1;
    if (pixelBytes != 4 && pixelBytes != 8) return 0;
    const uint32_t planeBits = uint32_t(plane->Format) < HSF_FORMAT_COUNT ? BitCountTable[plane->Format] : 0;
    if (planeBits != 8) return 0;
    auto* indexes = static_cast<uint8_t*>(std::calloc(size_t(w) * h, 1));
    if (!indexes) return 0;
    const int staged = hwReadPixelsStage(hw, plane, sub, z, x, y, w, h, plane->Format, w, uint64_t(w) * h, indexes,
                                         kStencilIndexFormat);
    if (staged && depthOnly && pixelBytes == 4) {
        for (uint64_t i = 0; i < uint64_t(w) * h; ++i) {
            uint32_t word;
            std::memcpy(&word, rows + i * 4, 4);
            word = (word & 0xFFFFFFu) << 8 | indexes[i];
            std::memcpy(rows + i * 4, &word, 4);
        }
    } else if (staged) {
        const uint32_t at = pixelBytes == 8 ? 4 : 0;
        for (uint64_t i = 0; i < uint64_t(w) * h; ++i) rows[i * pixelBytes + at] = indexes[i];
    }
    std::free(indexes);
    return staged;
}

// Rows the kept pair lends a read in place of copying them out: the first
// staged pixel and the pair's pitch.
struct LentRows {
    uint8_t* rows;
    uint32_t rowPitch;
};

// hwReadPixelsStage, with the rows of a read served from the kept pair lent
// through `lent` (when given) instead of copied into `buffer`.
int stageRows(HwContext* hw, RM_RESOURCE_V7Q* source, uint32_t subresource, uint32_t z, int32_t x, int32_t y,
              uint32_t width, uint32_t height, Hw_Surf_Format staging, uint32_t rowPitch, uint64_t bytes, void* buffer,
              uint32_t stagedFormat, LentRows* lent);

}  // namespace

int hwReadPixelsFast(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                     uint32_t type, uint32_t destinationFormat, void*, uint8_t* direct) {
    HwContext* hw = hwctxOf(context);
    PixelImage* image = contextPixelImage(context);
    // A framebuffer object's attachments may have changed since its read
    // state was last built (an attached texture gets its target view when
    // its storage exists): build it again for the read.
    if (hw && userFramebuffer(context->readFramebuffer)) {
        auto* fb = static_cast<FramebufferObject*>(context->readFramebuffer);
        if (const FramebufferAttachment* a = readAttachmentOf(fb, format)) {
            if (a->type == GL_TEXTURE && a->object)
                hwTextureEnsureTarget(context, hw, static_cast<TextureObject*>(a->object),
                                      uint32_t(a - fb->attachments), a->level, a->face, a->layer);
        }
        hwfboUpdateAttachments(hw, fb);
        hwfboUpdateReadState(context, fb);
    }
    const HwFramebuffer* read = hw ? hw->readFramebuffer : nullptr;
    if (!read || !image || width <= 0 || height <= 0) return 0;
    const bool stencil = format == GL_STENCIL_INDEX;
    const bool depth = format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL;
    const RM_VIEW_V7Q* view = depth     ? read->depthView
                              : stencil ? (read->packedDepthStencil ? read->depthView : read->stencilView)
                                        : read->readView;
    if (!view || !view->pResource) {
        // A texture attachment that never became a target on the chip
        // holds its texels in its level.
        if (userFramebuffer(context->readFramebuffer))
            if (const FramebufferAttachment* a =
                    readAttachmentOf(static_cast<const FramebufferObject*>(context->readFramebuffer), format))
                if (a->type == GL_TEXTURE) return stageFromTextureLevel(context, image, *a, x, y, width, height);
        return 0;
    }
    RM_RESOURCE_V7Q* source = view->pResource;
    const uint32_t sub = view->FirstSubresource;
    // A stencil read of a packed depth-stencil surface takes its stencil plane.
    if (stencil && (source->Format == HSF_S8_UINT_D24_UNORM || source->Format == HSF_S8_UINT_D32_FLOAT) &&
        source->ppStencilResource && *source->ppStencilResource)
        source = *source->ppStencilResource;

    // Everything recorded that draws into the source is in the command
    // buffer first; the staging submits it with its copy (or finds that
    // nothing wrote the source since rows it keeps were copied).
    hwTbrEnd(&hw->part);

    Hw_Surf_Format staging = source->Format;
    uint32_t staged = formatIndexOfSurface(staging);
    image->readAttachment = 0;
    image->readStorageFormat = kFormatNone;
    if (userFramebuffer(context->readFramebuffer)) {
        const auto* fb = static_cast<const FramebufferObject*>(context->readFramebuffer);
        if (const FramebufferAttachment* a = readAttachmentOf(fb, format)) {
            image->readAttachment = a->type;
            image->readStorageFormat = a->storageFormatIndex;
            if (a->type == GL_RENDERBUFFER && a->object)
                staged = static_cast<const RenderbufferObject*>(a->object)->formatIndex;
            else if (a->storageFormatIndex != kFormatNone)
                staged = a->storageFormatIndex;
        }
    }
    // A stencil plane is kept in an 8-bit layout; a colour buffer kept in
    // L8 is read as its own format.
    if (stencil && (staging == HSF_L8_UNORM || staging == HSF_R8_UINT)) staged = kStencilIndexFormat;
    if (direct && hwReadPixelsDirectFormat(context, type, destinationFormat, &staging, &staged, source)) *direct = 1;
    if (staged == kFormatNone) return 0;

    // Clip to the source.
    const int64_t surfaceW = subresourceWidth(source, sub), surfaceH = subresourceHeight(source, sub);
    const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(int64_t(x) + width, surfaceW);
    const int64_t bottom = std::max<int64_t>(y, 0), top = std::min<int64_t>(int64_t(y) + height, surfaceH);
    if (right <= left || top <= bottom) return 0;
    const uint32_t w = uint32_t(right - left), h = uint32_t(top - bottom);
    const uint32_t bits = uint32_t(staging) < HSF_FORMAT_COUNT ? BitCountTable[staging] : 0;
    if (bits == 0 || bits % 8) return 0;
    const uint64_t pitch = uint64_t(w) * bits / 8;
    pixelImageDropRead(image);
    uint8_t* buffer = pixelImageReadStore(image, size_t(pitch * h));
    if (!buffer) return 0;

    // A caller that converts the rows at once may take the kept ones in
    // place, when their pixels count the staged format's bits (the pitch is
    // then a whole number of its pixels). The stencil plane of a
    // depth-and-stencil read goes into the copy, so that copy is its own.
    const bool lend = image->readMayBorrow && format != GL_DEPTH_STENCIL && staged < kFormatEmpty &&
                      formatDesc(staged).bitsPerPixel == bits;
    LentRows lent{};
    const bool copied = stageRows(hw, source, sub, view->FirstDepthSlice, int32_t(left), int32_t(bottom), w, h, staging,
                                  uint32_t(pitch), pitch * h, buffer, staged, lend ? &lent : nullptr) != 0;
    // A window's depth is kept without stencil bits, its stencil beside it:
    // the staged words take GL's packed layout with the indexes in.
    const bool depthOnly = format == GL_DEPTH_STENCIL && staged < kFormatEmpty && !formatDesc(staged).stencil.bits &&
                           formatDesc(staged).depth.bits == 24 && bits == 32;
    if (!copied || (format == GL_DEPTH_STENCIL &&
                    !stageStencilPlane(hw, source, read->stencilView ? read->stencilView->pResource : nullptr,
                                       view->FirstDepthSlice, sub, int32_t(left), int32_t(bottom), w, h, bits / 8,
                                       depthOnly, buffer)))
        return 0;
    if (depthOnly) {
        uint8_t sized = 0;
        staged = formatIndexFromFormatType(GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &sized);
    }
    image->readData = lent.rows ? lent.rows : buffer;
    image->readRowBytes = int32_t(lent.rows ? lent.rowPitch : pitch);
    image->readBorrowed = lent.rows ? 1 : 0;
    image->readAlignment = 1;
    image->readFormat = staged;
    // Where the staged rectangle lies in the framebuffer and its size.
    image->srcX = float(left);
    image->srcY = float(bottom);
    image->destRowLength = int32_t(w);
    image->destImageHeight = int32_t(h);
    return 1;
}

int hwReadPixelsDirectFormat(GLContext*, uint32_t type, uint32_t destinationFormat, Hw_Surf_Format* staging,
                             uint32_t* staged, const RM_RESOURCE_V7Q* source) {
    if (!staging || !staged || !source || source->Dimension != RESOURCE_DIMENSION_2D || type != GL_UNSIGNED_BYTE ||
        *staging != HSF_R8G8B8A8_UNORM)
        return 0;
    // A B8G8R8A8 destination stays staged in the source's order: the copy
    // engine that would swizzle on the way is the 3D one.
    return hwDrawableSurfaceFormat(destinationFormat) == HSF_R8G8B8A8_UNORM ? 1 : 0;
}

namespace {

// A staging resource over the caller's memory in the staging format, with
// the rows the caller counts; null when it cannot be made so.
HwResourceBlock* makeStaging(HwContext* hw, const RM_RESOURCE_V7Q* source, Hw_Surf_Format staging, uint32_t width,
                             uint32_t height, uint32_t rowPitch, void* buffer, uint32_t layout) {
    HwResourceBlock* block = hwMakeLevelStaging(hw, source, staging, width, height, 1, buffer, layout);
    if (!block) return nullptr;
    const RM_SUBRESOURCEINFO_V7Q* info = block->resource->pSubResourceInfo;
    // The staged rows must lie in the buffer as the caller counts them.
    if (info && info[0].RowPitch && info[0].RowPitch != rowPitch) {
        hwDestroyResourceBlock(&hw->part, block);
        return nullptr;
    }
    return block;
}

// The copy of the read box of the source into a staging resource's
// rows, the source read mirrored from its bottom rows when the read set
// is y-inverted (pDst is the caller's).
RMARG_BLT_V7Q readCopy(const HwContext* hw, RM_RESOURCE_V7Q* source, uint32_t subresource, uint32_t z, int32_t x,
                       int32_t y, uint32_t width, uint32_t height) {
    const HwFramebuffer* read = hw->readFramebuffer;
    const bool yInverted = read && read->yInverted;
    const int32_t surfaceH = int32_t(subresourceHeight(source, subresource));
    RMARG_BLT_V7Q blt{};
    blt.pSrc = source;
    blt.srcSubresource = subresource;
    blt.dstSubresource = 0;
    blt.subresourceCount = 1;
    const int32_t top = y + int32_t(height);
    blt.srcBox = {x,
                  yInverted ? surfaceH - top : y,
                  x + int32_t(width),
                  yInverted ? surfaceH - y : top,
                  int32_t(z),
                  int32_t(z) + 1};
    blt.dstBox = {0, 0, int32_t(width), int32_t(height), 0, 1};
    if (yInverted) blt.copyMode |= uint8_t(RM_BLT_TRANSFORM_FLIP_Y << RM_BLT_TRANSFORM_SHIFT);
    return blt;
}

}  // namespace

// A staging resource over memory of its own and the linear shadow in GPU
// memory the 2D engine writes for it. A copy into a resource in system
// memory makes that shadow, copies into it, brings the rows over on the CPU
// and destroys it again: two resources made and destroyed for each read were
// two fifths of a one-pixel read, and a probe loop reads some twenty thousand
// times. Kept, a read of the same shape copies into the same shadow and
// brings the rows over as that copy does. Only reads small enough that
// holding their shadow costs little, and only the copies that would take the
// 2D engine anyway.
//
// The rows brought over stay: they are the source's pixels while the
// source's allocation keeps the write stamp it had when they were copied
// (every command that writes it and every CPU lock that may write it moves
// the stamp, and a new allocation's stamps start where no other's were). A
// read inside them then copies them out with nothing submitted and nothing
// waited for, as a probe loop over a finished frame reads.
struct HwReadStaging {
    HwResourceBlock* block;   // over `memory`
    RM_RESOURCE_V7Q* shadow;  // the block's, in GPU memory
    uint8_t* memory;          // the staged rows, the pair's own (64-byte aligned)
    Hw_Surf_Format surface;
    uint32_t width, height, rowPitch, layout;
    uint32_t dimension, sampleCount, sampleQuality, border;
    // What the memory holds: the box at (x, y) of the pair's size of
    // subresource `subresource`, slice z, of `source`, read mirrored when
    // yInverted, taken while `allocation` stood at `writeStamp`. valid is 0
    // until a copy landed.
    const RM_RESOURCE_V7Q* source;
    const __SvcAllocation* allocation;
    uint64_t writeStamp;
    uint32_t subresource, z;
    int32_t x, y;
    uint8_t yInverted;
    uint8_t valid;

    bool fits(const RM_RESOURCE_V7Q* like, Hw_Surf_Format s, uint32_t w, uint32_t h, uint32_t pitch, uint32_t l) const {
        return surface == s && width == w && height == h && rowPitch == pitch && layout == l &&
               dimension == uint32_t(like->Dimension) && sampleCount == like->SampleCount &&
               sampleQuality == like->SampleQuality && border == uint32_t(like->bBorder & 1);
    }
};

namespace {

constexpr uint64_t kKeptStagingBytes = 256 * 1024;
// A whole subresource copied for the reads that follow: a piglit window of
// 400x400 four-byte pixels, and more, while the pair stays a few megabytes.
constexpr uint64_t kKeptWholeBytes = 4 * 1024 * 1024;
constexpr size_t kKeptStagingAlignment = 64;  // the shadow's rows and these sit alike in their lines

// Whether a read of this source may go through a kept staging pair: a
// single-sample 2D colour surface of the size kept.
bool keepable(const RM_RESOURCE_V7Q* source, uint32_t rowPitch, uint32_t height) {
    return source->Dimension == RESOURCE_DIMENSION_2D && source->SampleCount <= 1 && !source->MsaaMode &&
           !isDepthStencilSurfaceFormat(uint32_t(source->Format)) &&
           !(source->ppStencilResource && *source->ppStencilResource) &&
           uint64_t(rowPitch) * height <= kKeptStagingBytes;
}

// The allocation whose write stamp says whether kept rows of the source's
// subresource still hold; null when the rows may change unseen (memory
// another process or API shares, which writes it without our commands) or
// the subresource lies in an allocation of its own.
const __SvcAllocation* stampedAllocation(const RM_RESOURCE_V7Q* source, uint32_t subresource) {
    if (source->Flags & RM_FLAG_IMPORTED) return nullptr;
    // Bound views list the resource's first allocation whichever one holds
    // the subresource: only rows of that first one are kept.
    const MM_ALLOCATION_V7Q* a = rmclear::allocationOf(source, subresource);
    if (!a || a != source->pAllocation || !a->hAllocation || a->hAllocation->dmaBufFd >= 0 || a->hAllocation->exported)
        return nullptr;
    return a->hAllocation;
}

// The kept pair for this read, made (in place of one of another shape)
// when none fits; null when it cannot be made.
HwReadStaging* keptStaging(HwContext* hw, const RM_RESOURCE_V7Q* source, Hw_Surf_Format staging, uint32_t width,
                           uint32_t height, uint32_t rowPitch, uint32_t layout) {
    if (hw->readStaging && hw->readStaging->fits(source, staging, width, height, rowPitch, layout))
        return hw->readStaging;
    hwReadPixelsRelease(hw);
    const size_t bytes = (size_t(rowPitch) * height + kKeptStagingAlignment - 1) & ~(kKeptStagingAlignment - 1);
    auto* memory = static_cast<uint8_t*>(aligned_alloc(kKeptStagingAlignment, bytes));
    auto* kept = static_cast<HwReadStaging*>(calloc(1, sizeof(HwReadStaging)));
    HwResourceBlock* block =
        memory && kept ? makeStaging(hw, source, staging, width, height, rowPitch, memory, layout) : nullptr;
    RM_RESOURCE_V7Q* shadow = nullptr;
    if (!block || coreFailed(rmiGetLinearShadow_v7q(&hw->part.server, block->resource, 0, 0, nullptr, &shadow)) ||
        !shadow) {
        if (block) hwDestroyResourceBlock(&hw->part, block);  // and the shadow, when one was made
        free(kept);
        free(memory);
        return nullptr;
    }
    *kept = HwReadStaging{};
    kept->block = block;
    kept->shadow = shadow;
    kept->memory = memory;
    kept->surface = staging;
    kept->width = width;
    kept->height = height;
    kept->rowPitch = rowPitch;
    kept->layout = layout;
    kept->dimension = uint32_t(source->Dimension);
    kept->sampleCount = source->SampleCount;
    kept->sampleQuality = source->SampleQuality;
    kept->border = uint32_t(source->bBorder & 1);
    hw->readStaging = kept;
    return kept;
}

// Whether the copy into the staging resource takes the 2D engine through
// the resource's shadow, as the engine choice of a copy makes it.
bool takesTwoD(CIL2Server_v7q* server, const RMARG_BLT_V7Q& blt) {
    if (rmiCanCpuBlt_v7q(server, &blt) && rmiNeedCpuBlt_v7q(server, &blt)) return false;
    return rmiCan2dBlt_v7q(server, &blt) != 0;
}

// The copy of a kept pair: the 2D engine into the shadow, then, once it
// landed, the shadow's rows into the pair's memory, as a copy into the
// staging resource does with its shadow of the moment. -1 when the copy
// would take another engine (the caller copies as before), else 1 or 0.
int copyThroughKept(HwContext* hw, HwReadStaging* kept, RMARG_BLT_V7Q blt) {
    CIL2Server_v7q* server = &hw->part.server;
    blt.pDst = kept->block->resource;
    if (!takesTwoD(server, blt)) return -1;
    kept->valid = 0;
    blt.pDst = kept->shadow;
    if (rmBlt_v7q(server, &blt, nullptr) != CORE_OK) return 0;
    RMARG_BLT_V7Q sync{};
    sync.pSrc = kept->shadow;
    sync.pDst = kept->block->resource;
    sync.subresourceCount = 1;
    sync.srcBox = sync.dstBox = blt.dstBox;
    sync.copyMode = RM_BLT_COPY_ALLOW_REINTERPRET;
    const bool synced = rmiSyncShadowWithMasterResource_v7q(server, &sync, nullptr) == CORE_OK;
    hwFlushAndWaitIdle(&hw->part);
    return synced ? 1 : 0;
}

// Whether the kept rows hold the box (x, y, width, height) of the source
// as it is now.
bool keptHolds(const HwReadStaging* kept, const RM_RESOURCE_V7Q* source, uint32_t subresource, uint32_t z,
               bool yInverted, Hw_Surf_Format staging, uint32_t layout, const __SvcAllocation* allocation, int32_t x,
               int32_t y, uint32_t width, uint32_t height) {
    return kept && kept->valid && allocation && kept->source == source && kept->allocation == allocation &&
           kept->writeStamp == allocation->writeStamp && kept->subresource == subresource && kept->z == z &&
           kept->yInverted == uint8_t(yInverted) && kept->surface == staging && kept->layout == layout &&
           x >= kept->x && y >= kept->y && int64_t(x) + width <= int64_t(kept->x) + kept->width &&
           int64_t(y) + height <= int64_t(kept->y) + kept->height;
}

// The box's rows out of the kept memory into the caller's.
void copyOutOfKept(const HwReadStaging* kept, int32_t x, int32_t y, uint32_t width, uint32_t height,
                   uint32_t pixelBytes, uint32_t rowPitch, uint8_t* buffer) {
    const uint8_t* from = kept->memory + uint64_t(y - kept->y) * kept->rowPitch + uint64_t(x - kept->x) * pixelBytes;
    const size_t rowBytes = size_t(width) * pixelBytes;
    if (rowBytes == rowPitch && rowPitch == kept->rowPitch) {
        cpumCopyBytes(buffer, from, rowBytes * height);
        return;
    }
    for (uint32_t row = 0; row < height; ++row)
        cpumCopyBytes(buffer + uint64_t(row) * rowPitch, from + uint64_t(row) * kept->rowPitch, rowBytes);
}

// The box's rows lent (when the caller takes them so) or copied out.
void handOutOfKept(const HwReadStaging* kept, int32_t x, int32_t y, uint32_t width, uint32_t height,
                   uint32_t pixelBytes, uint32_t rowPitch, uint8_t* buffer, LentRows* lent) {
    if (!lent) return copyOutOfKept(kept, x, y, width, height, pixelBytes, rowPitch, buffer);
    lent->rows = kept->memory + uint64_t(y - kept->y) * kept->rowPitch + uint64_t(x - kept->x) * pixelBytes;
    lent->rowPitch = kept->rowPitch;
}

// Through the kept pair: the rows the pair holds when nothing wrote the
// source since they were copied; else a copy of the read box, or of the
// whole subresource (up to kKeptWholeBytes) when the source was read before
// with nothing written since (a probe loop reads pixel after pixel of one
// finished frame). -1
// when the pair cannot serve the read.
int readThroughKept(HwContext* hw, RM_RESOURCE_V7Q* source, uint32_t subresource, uint32_t z, int32_t x, int32_t y,
                    uint32_t width, uint32_t height, Hw_Surf_Format staging, uint32_t layout, uint32_t rowPitch,
                    void* buffer, LentRows* lent) {
    const uint32_t bits = uint32_t(staging) < HSF_FORMAT_COUNT ? BitCountTable[staging] : 0;
    if (bits == 0 || bits % 8) return -1;
    const uint32_t pixelBytes = bits / 8;
    const HwFramebuffer* read = hw->readFramebuffer;
    const bool yInverted = read && read->yInverted;
    const __SvcAllocation* allocation = stampedAllocation(source, subresource);
    HwReadStaging* last = hw->readStaging;
    if (keptHolds(last, source, subresource, z, yInverted, staging, layout, allocation, x, y, width, height)) {
        handOutOfKept(last, x, y, width, height, pixelBytes, rowPitch, static_cast<uint8_t*>(buffer), lent);
        return 1;
    }
    // The commands that write the source are all listed by now: the stamp
    // taken here is the one the copy's rows answer to.
    const uint64_t stamp = allocation ? allocation->writeStamp : 0;
    int32_t boxX = x, boxY = y;
    uint32_t boxW = width, boxH = height;
    const uint32_t wholeW = subresourceWidth(source, subresource), wholeH = subresourceHeight(source, subresource);
    const bool readAgain = last && last->valid && allocation && last->source == source &&
                           last->allocation == allocation && last->writeStamp == stamp &&
                           last->subresource == subresource && last->z == z;
    if (readAgain && uint64_t(wholeW) * pixelBytes * wholeH <= kKeptWholeBytes) {
        boxX = boxY = 0;
        boxW = wholeW;
        boxH = wholeH;
    }
    const uint32_t boxPitch = boxW * pixelBytes;
    HwReadStaging* kept = keptStaging(hw, source, staging, boxW, boxH, boxPitch, layout);
    if (!kept) return -1;
    hwFlushAndWaitIdle(&hw->part);
    const int copied = copyThroughKept(hw, kept, readCopy(hw, source, subresource, z, boxX, boxY, boxW, boxH));
    if (copied != 1) return copied;
    kept->source = source;
    kept->allocation = allocation;
    kept->writeStamp = stamp;
    kept->subresource = subresource;
    kept->z = z;
    kept->x = boxX;
    kept->y = boxY;
    kept->yInverted = uint8_t(yInverted);
    kept->valid = allocation ? 1 : 0;
    handOutOfKept(kept, x, y, width, height, pixelBytes, rowPitch, static_cast<uint8_t*>(buffer), lent);
    return 1;
}

}  // namespace

void hwReadPixelsRelease(HwContext* hw) {
    if (!hw || !hw->readStaging) return;
    // The staging resource's own shadow goes with it.
    hwDestroyResourceBlock(&hw->part, hw->readStaging->block);
    free(hw->readStaging->memory);
    free(hw->readStaging);
    hw->readStaging = nullptr;
}

int hwReadPixelsStage(HwContext* hw, RM_RESOURCE_V7Q* source, uint32_t subresource, uint32_t z, int32_t x, int32_t y,
                      uint32_t width, uint32_t height, Hw_Surf_Format staging, uint32_t rowPitch, uint64_t bytes,
                      void* buffer, uint32_t stagedFormat) {
    return stageRows(hw, source, subresource, z, x, y, width, height, staging, rowPitch, bytes, buffer, stagedFormat,
                     nullptr);
}

namespace {

int stageRows(HwContext* hw, RM_RESOURCE_V7Q* source, uint32_t subresource, uint32_t z, int32_t x, int32_t y,
              uint32_t width, uint32_t height, Hw_Surf_Format staging, uint32_t rowPitch, uint64_t bytes, void* buffer,
              uint32_t stagedFormat, LentRows* lent) {
    if (!hw || !source || !buffer || !width || !height || uint64_t(rowPitch) * height > bytes) return 0;
    // The staging rows are laid out by the staging format's own size (an
    // attachment's image format may count fewer bits a pixel than its
    // surface stores).
    uint32_t layout = layoutFormatOf(staging);
    if (layout == kFormatNone) layout = stagedFormat;
    if (keepable(source, rowPitch, height)) {
        const int copied =
            readThroughKept(hw, source, subresource, z, x, y, width, height, staging, layout, rowPitch, buffer, lent);
        if (copied >= 0) return copied;
    }
    hwFlushAndWaitIdle(&hw->part);
    HwResourceBlock* block = makeStaging(hw, source, staging, width, height, rowPitch, buffer, layout);
    if (!block) return 0;
    RMARG_BLT_V7Q blt = readCopy(hw, source, subresource, z, x, y, width, height);
    blt.pDst = block->resource;
    const bool copied = rmBlt_v7q(&hw->part.server, &blt, nullptr) == CORE_OK;
    hwFlushAndWaitIdle(&hw->part);
    hwDestroyResourceBlock(&hw->part, block);
    return copied ? 1 : 0;
}

}  // namespace

void hwFillReadPixelsHooks(DriverHookTable* t) { t->ReadPixels = hwReadPixelsFast; }
