// Level transfers between a texture's CPU copies and its resource. Data
// moves through staging resources made over the CPU memory itself (the
// level's CPU copy or the client's pointer), so one blit carries it without
// a CPU copy; data in a pixel-unpack buffer goes straight from the buffer's
// resource. Uploads set the level's hardware bit and drop the CPU copy;
// read-backs fill the CPU copy and set its CPU-valid bit.
#include <cstdlib>
#include <cstring>

#include "core/chip/blt_2d.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_staging.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/texture_level.h"

namespace {

uint32_t bit(uint32_t level) { return level < 32 ? 1u << level : 0; }

bool cpuValid(const TextureObject* t, uint32_t face, uint32_t level) {
    return t->levelDirtyMask && face < t->faceCount && (t->levelDirtyMask[face] & bit(level));
}
void setCpuValid(TextureObject* t, uint32_t face, uint32_t level, bool valid) {
    if (!t->levelDirtyMask || face >= t->faceCount) return;
    if (valid)
        t->levelDirtyMask[face] |= bit(level);
    else
        t->levelDirtyMask[face] &= ~bit(level);
}
bool hwValid(const HwTexture* r, uint32_t face, uint32_t level) {
    return face < r->allocatedFaces && (r->levelMask[face] & bit(level));
}

// Whether the image is laid out in the format of the resource made in
// `heldFormat`: a cube face given another format than its storage's is no
// part of it, as one of another size is not. A copy in either direction
// would lay out its texels at the other format's size.
bool formatFits(const TextureObject* texture, uint32_t heldFormat, const TextureImage& image) {
    return texture->isView || heldFormat == kFormatNone || image.storageFormatIndex == heldFormat;
}

bool clientPointer(const TextureImage& image) { return !image.pendingBuffer && image.pendingData; }

void resetDirtyBox(TextureImage* image) {
    image->dirtyBox[0] = image->width;
    image->dirtyBox[1] = 0;
    image->dirtyBox[2] = image->height;
    image->dirtyBox[3] = 0;
    image->dirtyBox[4] = image->depth;
    image->dirtyBox[5] = 0;
}

// The dirty box as a blit box; an empty one stands for the whole level.
CIL2_BOX dirtyBox(const TextureImage& image, bool withDepth) {
    const int32_t* b = image.dirtyBox;
    CIL2_BOX box{b[0], b[2], b[1], b[3], withDepth ? b[4] : 0, withDepth ? b[5] : 1};
    if (box.left >= box.right || box.top >= box.bottom || box.front >= box.back)
        box = CIL2_BOX{0, 0, image.width, image.height, 0, withDepth ? image.depth : 1};
    return box;
}

void levelPitches(FormatIndex format, Hw_Surf_Format surface, uint32_t width, uint32_t height, uint32_t* row,
                  uint32_t* slice) {
    const FormatDesc& d = formatDesc(format);
    if (d.compression != kCompressionNone) {
        const uint32_t bw = (d.block >> 8 & 0xFF) ? (d.block >> 8 & 0xFF) : 1;
        const uint32_t bh = (d.block >> 16 & 0xFF) ? (d.block >> 16 & 0xFF) : 1;
        *row = (width + bw - 1) / bw * d.bitsPerPixel / 8;
        *slice = (height + bh - 1) / bh * *row;
    } else if (surface == HSF_NV12) {
        *row = width;
        *slice = width * height * 3 / 2;
    } else {
        *row = (width * d.bitsPerPixel + 7) / 8;
        *slice = *row * height;
    }
}

using StagingLevel = HwStagingLevel;

// A resource over CPU memory, one subresource per entry (faces x levels,
// face-major); null when it cannot be made.
HwResourceBlock* makeStaging(HwContext* hw, const RM_RESOURCE_V7Q* like, Hw_Surf_Format surface, uint32_t faces,
                             uint32_t levels, const StagingLevel* entries, bool volume) {
    const uint32_t count = faces * levels;
    auto* infos = static_cast<RM_PREALLOC_PACKED_INFO_V7Q*>(calloc(count, sizeof(RM_PREALLOC_PACKED_INFO_V7Q)));
    if (!infos) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const StagingLevel& e = entries[i];
        RM_PREALLOC_PACKED_INFO_V7Q& p = infos[i];
        p.Width = e.width ? e.width : 1;
        p.Height = e.height ? e.height : 1;
        p.Depth = e.depth ? e.depth : 1;
        p.CpuAddress = reinterpret_cast<uintptr_t>(e.memory);
        levelPitches(e.format, surface, p.Width, p.Height, &p.RowPitch, &p.SlicePitch);
        if (e.rowPitch) p.RowPitch = e.rowPitch;
        if (e.slicePitch) p.SlicePitch = e.slicePitch;
    }
    RMARG_CALC_V7Q calc{};
    calc.Flags = RM_FLAG_PREALLOCATED;
    calc.Usage = RM_USAGE_SHADER_RESOURCE;
    calc.SubResourceCount = count;
    calc.Depth = volume ? infos[0].Depth : 1;
    calc.Dimension = like->Dimension;
    calc.Format = surface;
    calc.bMultipleSubresources = count > 1;
    HwResourceBlock* block = hwAllocResourceBlock(&hw->part, &calc);
    if (!block) {
        free(infos);
        return nullptr;
    }
    RM_RESOURCE_V7Q* r = block->resource;
    r->Pool = RM_POOL_SYSTEM;
    r->Dimension = like->Dimension;
    r->Width = infos[0].Width;
    r->Height = infos[0].Height;
    r->Depth = calc.Depth;
    r->MipLevels = levels;
    r->ArraySize = faces;
    r->SubResourceCount = count;
    r->SampleCount = like->SampleCount ? like->SampleCount : 1;
    r->SampleQuality = like->SampleQuality;
    r->bBorder = like->bBorder & 1;
    r->Flags = RM_FLAG_PREALLOCATED;
    if (isDepthStencilSurfaceFormat(like->Format)) r->Usage |= RM_USAGE_PACKED_DS;
    r->Usage |= RM_USAGE_SHADER_RESOURCE;
    r->Format = surface;
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = r;
    create.pPackedInfo = infos;
    const bool made = rmCreateResource_v7q(&hw->part.server, &create) == CORE_OK;
    free(infos);
    if (!made) {
        hwDestroyResourceBlock(&hw->part, block);
        return nullptr;
    }
    return block;
}

// One GPU copy of bytes between buffer resources, in the order of the
// commands around it.
CORE_STATUS copyBufferBytes(HwContext* hw, RM_RESOURCE_V7Q* from, uint64_t fromOffset, RM_RESOURCE_V7Q* to,
                            uint64_t toOffset, uint64_t bytes) {
    if (fromOffset + bytes > from->Width || toOffset + bytes > to->Width) return CORE_ERR_FAILED;
    RMARG_BUFFERBLT_V7Q arg{};
    arg.pSrc = from;
    arg.pDst = to;
    arg.srcOffset = uint32_t(fromOffset);
    arg.dstOffset = uint32_t(toOffset);
    arg.size = uint32_t(bytes);
    arg.gpuOnly = 1;
    return rmBufferBlt_v7q(&hw->part.server, &arg, nullptr);
}

// The box's packed rows at `offset` of the buffer moved by the GPU into a
// scratch buffer where every row starts on a whole element, and copied into
// the image from there. The engine addresses a buffer row as a 256-byte
// base and whole elements from it, while GL takes rows from any offset of
// whole components (an RGBA8 image from byte 1). Packed rows from byte 0
// start on whole elements when the elements divide 256 bytes; other
// elements (12-byte texels) get a 256-byte base for each row.
CORE_STATUS uploadThroughScratch(HwContext* hw, const TextureImage& image, RM_RESOURCE_V7Q* source, uint64_t offset,
                                 RM_RESOURCE_V7Q* target, uint32_t face, uint32_t level, CIL2_BOX box) {
    const uint32_t e = rmBltBufferImageElementBytes(target);
    uint32_t row = 0, slice = 0;
    levelPitches(image.storageFormatIndex, target->Format, uint32_t(box.right - box.left),
                 uint32_t(box.bottom - box.top), &row, &slice);
    const uint64_t rows = row ? slice / row : 0, slices = uint64_t(box.back - box.front);
    if (e == 0 || rows == 0 || slices == 0) return CORE_ERR_FAILED;
    const uint64_t pitch = 256 % e == 0 ? row : (uint64_t(row) + 255) / 256 * 256;
    const uint64_t bytes = pitch * rows * slices;
    if (bytes > UINT32_MAX || offset + uint64_t(row) * rows * slices > source->Width) return CORE_ERR_FAILED;
    HwResourceBlock* scratch = hwCreateScratchBuffer(hw, uint32_t(bytes));
    if (!scratch) return CORE_ERR_OUT_OF_MEMORY;
    CORE_STATUS status = CORE_OK;
    if (pitch == row) {
        status = copyBufferBytes(hw, source, offset, scratch->resource, 0, bytes);
    } else {
        for (uint64_t r = 0; status == CORE_OK && r < rows * slices; ++r)
            status = copyBufferBytes(hw, source, offset + r * row, scratch->resource, r * pitch, row);
    }
    if (status == CORE_OK) {
        RM_BLT_BUFFER_IMAGE arg{scratch->resource,     target, face, level, 0, &box, uint32_t(pitch),
                                uint32_t(pitch * rows)};
        status = rmBltBufferToImage(&hw->part.server, &arg, nullptr);
    }
    hwResourceRelease(hw, scratch);
    return status;
}

bool uploadFromBuffer(GLContext* context, HwContext* hw, TextureImage* image, RM_RESOURCE_V7Q* target, uint32_t face,
                      uint32_t level, bool volume) {
    const auto* buffer = static_cast<const HwBuffer*>(image->pendingBuffer->hardware);
    if (!buffer || !buffer->resource) return false;
    CIL2_BOX box = dirtyBox(*image, volume);
    if (!volume) box.front = 0, box.back = 1;
    // The engine makes the box whole blocks in place: the scratch road
    // starts again from the level's box.
    const CIL2_BOX asked = box;
    RM_RESOURCE_V7Q* source = buffer->resource->resource;
    RM_BLT_BUFFER_IMAGE arg{source, target, face, level, uint32_t(image->pendingData), &box, 0, 0};
    CORE_STATUS status = rmBltBufferToImage(&hw->part.server, &arg, nullptr);
    if (status == CORE_ERR_REFUSED)
        status = uploadThroughScratch(hw, *image, source, image->pendingData, target, face, level, asked);
    if (status != CORE_OK) return false;
    releaseImageUnpackBuffer(context, image, nullptr, 0);
    return true;
}

bool blitFromStaging(HwContext* hw, const TextureObject* t, RM_RESOURCE_V7Q* staging, uint32_t stagingSub,
                     RM_RESOURCE_V7Q* target, uint32_t targetSub, const TextureImage& image, bool volume) {
    RMARG_BLT_V7Q blt{};
    blt.pSrc = staging;
    blt.pDst = target;
    blt.srcSubresource = stagingSub;
    blt.dstSubresource = targetSub;
    blt.subresourceCount = 1;
    blt.dstBox = dirtyBox(image, volume);
    if (clientPointer(image)) {
        const int32_t height = t->targetIndex == kTexture1DArray ? image.height : image.pendingHeight;
        blt.srcBox = CIL2_BOX{0, 0, image.pendingWidth, height, 0, volume ? image.pendingDepth : 1};
    } else {
        blt.srcBox = blt.dstBox;
    }
    hwSetBlitFlags(&blt, staging->Format == target->Format);
    return rmBlt_v7q(&hw->part.server, &blt, nullptr) == CORE_OK;
}

// Upload of every pending level of the range into the root's resource.
bool uploadPending(GLContext* context, TextureObject* texture, bool volume) {
    HwContext* hw = hwctxOf(context);
    TextureObject* root = texture->isView ? hwTextureViewRoot(context, texture) : texture;
    HwTexture* record = hwTextureOf(root);
    if (!hw || !record || !record->storage) return false;
    RM_RESOURCE_V7Q* target = record->storage->resource;
    int32_t first = texture->params.baseLevel, last = texture->params.maxLevel;
    if (texture->params.effectiveMaxLevel < last) last = texture->params.effectiveMaxLevel;
    if (!texture->isView && int32_t(record->baseLevel) > first) first = int32_t(record->baseLevel);
    if (last > int32_t(record->levelCount) - 1) last = int32_t(record->levelCount) - 1;
    if (last > 31) last = 31;
    if (first < 0) first = 0;
    if (last < first) return true;
    const uint32_t levels = uint32_t(last - first + 1);
    const uint32_t faces =
        volume ? 1 : (record->faceCount < record->allocatedFaces ? record->faceCount : record->allocatedFaces);

    HwResourceBlock* staging = nullptr;
    bool ok = true;
    for (uint32_t face = 0; ok && face < faces; ++face)
        for (uint32_t level = uint32_t(first); ok && level <= uint32_t(last); ++level) {
            TextureImage* image = textureImage(root, face, level);
            if (!image || hwValid(record, face, level)) continue;
            if (!hwTextureLevelFitsResource(root, target, *image, level) || !formatFits(root, record->format, *image))
                continue;
            const uint32_t targetSub = level + face * record->levelCount;
            if (image->pendingBuffer) {
                if (!uploadFromBuffer(context, hw, image, target, face, level, volume)) {
                    ok = false;
                    break;
                }
            } else {
                if (!cpuValid(root, face, level) && !clientPointer(*image)) continue;
                if (!staging) {
                    // One staging resource over every level of the range
                    // the resource lacks, of every face.
                    auto* entries = static_cast<StagingLevel*>(calloc(size_t(faces) * levels, sizeof(StagingLevel)));
                    if (!entries) {
                        ok = false;
                        break;
                    }
                    for (uint32_t f = 0; f < faces; ++f)
                        for (uint32_t l = 0; l < levels; ++l) {
                            const TextureImage* e = textureImage(root, f, uint32_t(first) + l);
                            StagingLevel& s = entries[f * levels + l];
                            s = e ? hwStagingEntry(*e, volume)
                                  : StagingLevel{1, 1, 1, nullptr, image->storageFormatIndex, 0, 0};
                            if (e && (hwValid(record, f, uint32_t(first) + l) ||
                                      !hwTextureLevelFitsResource(root, target, *e, uint32_t(first) + l) ||
                                      !formatFits(root, record->format, *e)))
                                s.memory = nullptr;
                        }
                    // The staging is in the texture's own format, as its
                    // memory is: a pending client pointer is only kept for
                    // data of the level's format, and every other upload
                    // (one that swaps components too) was converted into
                    // the CPU copy in that format.
                    staging = makeStaging(hw, target, target->Format, faces, levels, entries, volume);
                    free(entries);
                    if (!staging) {
                        ok = false;
                        break;
                    }
                }
                const uint32_t stagingSub = face * levels + level - uint32_t(first);
                if (!blitFromStaging(hw, root, staging->resource, stagingSub, target, targetSub, *image, volume)) {
                    ok = false;
                    break;
                }
                if (clientPointer(*image)) releaseImageUnpackBuffer(context, image, nullptr, 0);
            }
            record->levelMask[face] |= bit(level);
            if (root->uploadSwizzle) setCpuValid(root, face, level, false);
            resetDirtyBox(image);
            hwTextureDropCpuCopy(root, face, level);
        }
    if (ok) hwfboMarkResourceTargetsDirty(context, hw, target);
    // The staging goes on every path, the failed ones too.
    hwDestroyResourceBlock(&hw->part, staging);
    return ok;
}

bool uploadLevel(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level,
                 bool volume) {
    HwTexture* record = hwTextureOf(texture);
    TextureImage* image = textureImage(texture, face, level);
    if (!record || !record->storage || !image) return false;
    RM_RESOURCE_V7Q* target = record->storage->resource;
    if (!hwTextureLevelFitsResource(texture, target, *image, level) || !formatFits(texture, record->format, *image))
        return false;
    if (image->pendingBuffer) return uploadFromBuffer(context, hw, image, target, face, level, volume);
    const StagingLevel entry = hwStagingEntry(*image, volume);
    // In the texture's own format, as the level's memory is (see above).
    HwResourceBlock* staging = makeStaging(hw, target, target->Format, 1, 1, &entry, volume);
    if (!staging) return false;
    const bool ok =
        blitFromStaging(hw, texture, staging->resource, 0, target, level + face * record->levelCount, *image, volume);
    if (ok && texture->uploadSwizzle) setCpuValid(texture, face, level, false);
    if (ok && clientPointer(*image)) releaseImageUnpackBuffer(context, image, nullptr, 0);
    hwDestroyResourceBlock(&hw->part, staging);
    return ok;
}

}  // namespace

HwStagingLevel hwStagingEntry(const TextureImage& image, bool volume) {
    if (clientPointer(image))
        return HwStagingLevel{uint32_t(image.pendingWidth),
                              uint32_t(image.pendingHeight),
                              volume ? uint32_t(image.pendingDepth) : 1,
                              reinterpret_cast<const void*>(uintptr_t(image.pendingData)),
                              image.storageFormatIndex,
                              0,
                              0};
    return HwStagingLevel{uint32_t(image.width),
                          uint32_t(image.height),
                          volume ? uint32_t(image.depth) : 1,
                          image.data,
                          image.storageFormatIndex,
                          0,
                          0};
}

void hwLevelPitches(uint32_t formatIndex, Hw_Surf_Format surface, uint32_t width, uint32_t height, uint32_t* row,
                    uint32_t* slice) {
    levelPitches(formatIndex, surface, width, height, row, slice);
}

HwResourceBlock* hwMakeStaging(HwContext* hw, const RM_RESOURCE_V7Q* like, Hw_Surf_Format surface, uint32_t faces,
                               uint32_t levels, const HwStagingLevel* entries, bool volume) {
    return makeStaging(hw, like, surface, faces, levels, entries, volume);
}

HwResourceBlock* hwMakeLevelStaging(HwContext* hw, const RM_RESOURCE_V7Q* like, Hw_Surf_Format surface, uint32_t width,
                                    uint32_t height, uint32_t depth, const void* memory, uint32_t formatIndex) {
    const StagingLevel entry{width, height, depth, memory, formatIndex, 0, 0};
    return hw && like ? makeStaging(hw, like, surface, 1, 1, &entry, depth > 1) : nullptr;
}

// ---- Dropping CPU copies -------------------------------------------------------

void hwTextureDropCpuCopy(TextureObject* texture, uint32_t face, uint32_t level) {
    // The layers of an array level share one block, which goes with the
    // last of them.
    setCpuValid(texture, face, level, false);
    freeTextureImageData(texture, face, level);
}

// ---- Uploads -------------------------------------------------------------------

bool hwTextureUploadPending(GLContext* context, TextureObject* texture) {
    return texture && uploadPending(context, texture, false);
}

bool hwTexture3DUploadPending(GLContext* context, TextureObject* texture) {
    return texture && uploadPending(context, texture, true);
}

void hwTextureUploadLevels(GLContext* context, TextureObject* texture) { hwTextureUploadPending(context, texture); }

void hwTextureUploadLevels3D(GLContext* context, TextureObject* texture) { hwTexture3DUploadPending(context, texture); }

bool hwTextureEnsureLevel(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level) {
    HwTexture* record = hwTextureOf(texture);
    if (!record || face >= record->allocatedFaces || level >= 32) return false;
    if (hwValid(record, face, level)) return true;
    switch (texture->targetIndex) {
    case kTexture1D:
    case kTexture2D:
    case kTextureRectangle:
    case kTextureCubeMap:
    case kTexture1DArray:
    case kTexture2DArray:
    case kTextureCubeMapArray:
    case kTexture3D:
        if (!uploadLevel(context, hw, texture, face, level, texture->targetIndex == kTexture3D)) {
            record->levelMask[face] &= ~bit(level);
            return false;
        }
        break;
    default: break;
    }
    record->levelMask[face] |= bit(level);
    if (TextureImage* image = textureImage(texture, face, level)) resetDirtyBox(image);
    hwTextureDropCpuCopy(texture, face, level);
    return true;
}

bool hwTextureUploadLevel(GLContext* context, TextureObject* texture, uint32_t level) {
    HwContext* hw = hwctxOf(context);
    HwTexture* record = texture ? hwTextureOf(texture) : nullptr;
    if (!hw || !record || !record->storage || level >= 32 || level >= record->levelCount) return true;
    bool ok = true;
    for (uint32_t face = 0; face < record->allocatedFaces; ++face) {
        const TextureImage* image = textureImage(texture, face, level);
        if (!image || hwValid(record, face, level)) continue;
        if (!image->pendingBuffer && !clientPointer(*image) && !cpuValid(texture, face, level)) continue;
        // A face the storage does not hold (a cube face of another size or
        // format) keeps its CPU copy; the others are no less drawable.
        if (!hwTextureLevelFitsResource(texture, record->storage->resource, *image, level) ||
            !formatFits(texture, record->format, *image))
            continue;
        ok = hwTextureEnsureLevel(context, hw, texture, face, level) && ok;
    }
    return ok;
}

bool hwTextureSubImage(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t firstLayer,
                       int32_t layerCount) {
    HwTexture* record = hwTextureOf(texture);
    const TextureImage* image = textureImage(texture, face, level);
    if (!record || !image || level >= 32) return true;
    const bool source = image->pendingBuffer || image->pendingData || image->data;
    uint32_t first = face, end = face + 1;
    if (image->layerCount > 1) {
        first = firstLayer > 0 ? uint32_t(firstLayer) : 0;
        end = first + uint32_t(layerCount > 0 ? layerCount : 0);
    }
    // Each layer's record holds what was written into that layer (the
    // first layer's holds the rest only until it is uploaded).
    auto layerSource = [&](uint32_t f) {
        const TextureImage* layer = f == face ? nullptr : textureImage(texture, f, level);
        return layer && (layer->pendingBuffer || layer->pendingData || layer->data);
    };
    for (uint32_t f = first; f < end && f < record->allocatedFaces; ++f) {
        if (source || layerSource(f))
            record->levelMask[f] &= ~bit(level);
        else
            record->levelMask[f] |= bit(level);
    }
    if (!hwTextureIsAllocated(context, texture) || !hwTextureHasPendingLevels(context, texture)) return true;
    return texture->targetIndex == kTexture3D ? hwTexture3DUploadPending(context, texture)
                                              : hwTextureUploadPending(context, texture);
}

void hwTexSubImage1D(GLContext* context, TextureObject* texture, uint32_t level, int32_t, int32_t) {
    hwTextureSubImage(context, texture, 0, level, 0, 1);
}
void hwCompressedTexSubImage1D(GLContext* context, TextureObject* texture, uint32_t level, int32_t x, int32_t width) {
    hwTexSubImage1D(context, texture, level, x, width);
}
void hwTexSubImage2D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t, int32_t y,
                     int32_t, int32_t height) {
    hwTextureSubImage(context, texture, face, level, y, height);
}
void hwCompressedTexSubImage2D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t x,
                               int32_t y, int32_t width, int32_t height) {
    hwTexSubImage2D(context, texture, face, level, x, y, width, height);
}
void hwTexSubImage3D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t, int32_t,
                     int32_t z, int32_t, int32_t, int32_t depth) {
    hwTextureSubImage(context, texture, face, level, z, depth);
}
void hwCompressedTexSubImage3D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t x,
                               int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth) {
    hwTexSubImage3D(context, texture, face, level, x, y, z, width, height, depth);
}

// ---- Read-back -----------------------------------------------------------------

bool hwTextureReadBackLevel(GLContext*, HwContext* hw, TextureObject* texture, const int32_t box[6], uint32_t face,
                            uint32_t level, bool fromOld) {
    HwTexture* record = hwTextureOf(texture);
    TextureImage* image = textureImage(texture, face, level);
    if (!hw || !record || !image || !image->data) return false;
    HwResourceBlock* source = fromOld ? record->oldStorage : record->storage;
    if (!source) return false;
    RM_RESOURCE_V7Q* resource = source->resource;
    const bool volume = texture->targetIndex == kTexture3D;
    const FormatDesc& d = formatDesc(image->storageFormatIndex);
    const bool compressed = d.compression != kCompressionNone;
    const Hw_Surf_Format own = resource->Format;
    Hw_Surf_Format surface = own;
    StagingLevel entry{uint32_t(image->width),
                       uint32_t(image->height),
                       volume ? uint32_t(image->depth) : 1,
                       image->data,
                       image->storageFormatIndex,
                       0,
                       0};
    CIL2_BOX blitBox{box[0], box[2], box[1], box[3], volume ? box[4] : 0, volume ? box[5] : 1};
    // Blocks are copied in the level's own format, as uploads copy them:
    // the copy engine lays a compressed level out by its blocks, which a
    // view as the mapped texel format would not.
    HwResourceBlock* staging = makeStaging(hw, resource, surface, 1, 1, &entry, volume);
    if (!staging) return false;
    RMARG_BLT_V7Q blt{};
    blt.pSrc = resource;
    blt.pDst = staging->resource;
    blt.srcSubresource = level + face * resource->MipLevels;
    blt.dstSubresource = 0;
    blt.subresourceCount = 1;
    blt.srcBox = blitBox;
    blt.dstBox = blitBox;
    if (isDepthStencilSurfaceFormat(own) && staging->resource->Format == own)
        blt.copyMode |= RM_BLT_COPY_ALLOW_REINTERPRET;
    if (compressed) hwSetBlitFlags(&blt, true);
    const bool ok = rmBlt_v7q(&hw->part.server, &blt, nullptr) == CORE_OK;
    hwDestroyResourceBlock(&hw->part, staging);
    if (ok) resetDirtyBox(image);
    return ok;
}

namespace {

// Reads one (face, level) into its CPU copy, made when missing.
bool readBackFace(GLContext* context, HwContext* hw, TextureObject* texture, uint32_t face, uint32_t level,
                  bool fromOld) {
    TextureImage* image = textureImage(texture, face, level);
    if (!image || !allocTextureImageData(context, texture, face, level)) return false;
    const int32_t box[6] = {0, image->width, 0, image->height, 0, image->depth > 0 ? image->depth : 1};
    return hwTextureReadBackLevel(context, hw, texture, box, face, level, fromOld);
}

// Reads a level's faces the chip holds and the CPU copies lack (all that the
// put-aside resource holds, from it); `skipFace` is left as it is.
bool readBack(GLContext* context, TextureObject* texture, uint32_t level, bool fromOld, int64_t skipFace = -1) {
    HwContext* hw = hwctxOf(context);
    HwTexture* record = hwTextureOf(texture);
    if (!hw || !record || level >= 32) return false;
    const uint32_t index = texture->targetIndex;
    if (index > kTextureExternal || index == kTextureBuffer || index == kTexture2DMultisample ||
        index == kTexture2DMultisampleArray)
        return true;
    uint32_t faces = 1;
    if (index == kTextureCubeMap || textureIndexIsLayered(index)) {
        const TextureImage* first = textureImage(texture, 0, level);
        faces = index == kTextureCubeMap ? 6 : (first && first->layerCount > 0 ? uint32_t(first->layerCount) : 1);
    }
    // Until a resource is made again, the one put aside still holds the
    // levels it held.
    const bool parked = fromOld || (!record->storage && record->oldStorage);
    const HwResourceBlock* held = parked ? record->oldStorage : record->storage;
    const uint32_t heldFormat = parked ? record->oldFormat : record->format;
    for (uint32_t face = 0; face < faces && face < record->allocatedFaces; ++face) {
        if (int64_t(face) == skipFace) continue;
        if (!fromOld && cpuValid(texture, face, level)) continue;
        if (parked ? !(record->oldLevelMask[face] & bit(level)) : !hwValid(record, face, level)) continue;
        // A face given another size or format than the storage's level (a
        // cube left incomplete) is not in the storage: what it holds is its
        // CPU copy, or nothing defined yet. A copy of its size would reach
        // past the storage's level, one in its format would misread it.
        const TextureImage* image = textureImage(texture, face, level);
        if (held && held->resource && image &&
            (!hwTextureLevelFitsResource(texture, held->resource, *image, level) ||
             !formatFits(texture, heldFormat, *image)))
            continue;
        if (!readBackFace(context, hw, texture, face, level, parked)) return false;
        setCpuValid(texture, face, level, true);
    }
    return true;
}

}  // namespace

int hwTextureEnsureStorage(GLContext* context, TextureObject* texture, uint32_t level) {
    return texture && readBack(context, texture, level, false) ? 1 : 0;
}

int hwGetTexImage(GLContext* context, TextureObject* texture, uint32_t level) {
    return hwTextureEnsureStorage(context, texture, level);
}

bool hwTextureKeepOtherFaces(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level) {
    return texture && readBack(context, texture, level, false, face);
}

bool hwTextureReadBackFromOld(GLContext* context, TextureObject* texture, uint32_t level) {
    if (!texture || !readBack(context, texture, level, true)) return false;
    if (TextureImage* image = textureImage(texture, 0, level)) {
        image->dirtyBox[0] = image->dirtyBox[2] = image->dirtyBox[4] = 0;
        image->dirtyBox[1] = image->width;
        image->dirtyBox[3] = image->height;
        image->dirtyBox[5] = image->depth;
    }
    return true;
}

// ---- Image units and clears ----------------------------------------------------

int hwBindImageTexture(GLContext*, void*) { return 1; }

void hwClearTexImage(GLContext*, TextureObject*) {}
