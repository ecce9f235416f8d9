// glCopyImageSubData between texture levels and renderbuffers: each side's
// data is taken where it is current (the resource or the CPU copy), so a
// copy runs resource to resource with one blit, through a staging resource
// between a CPU copy and a resource, or by rows between two CPU copies.
#include "gl/hw/hw_image_copy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_staging.h"
#include "gl/hw/hw_texture_targets.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"

namespace {

uint32_t bit(int32_t level) { return level >= 0 && level < 32 ? 1u << level : 0; }

// FormatIndex pairs stored with an alpha the requested format lacks: the
// copy writes that alpha as ones.
bool paddedAlpha(FormatIndex requested, FormatIndex stored) {
    return (requested == 5 && stored == 149) || (requested == 12 && stored == 158);
}

uint32_t blockWidth(const FormatDesc& d) { return d.compression && (d.block >> 8 & 0xFF) ? d.block >> 8 & 0xFF : 1; }
uint32_t blockHeight(const FormatDesc& d) { return d.compression && (d.block >> 16 & 0xFF) ? d.block >> 16 & 0xFF : 1; }
// Bytes of one element: a block of a compressed format, else a texel.
uint32_t elementBytes(const FormatDesc& d) { return d.bitsPerPixel / 8 ? d.bitsPerPixel / 8 : 1; }

// A texel of four 8-bit channels kept as one 32-bit word of the packed
// 8_8_8_8 type holds its first channel in its highest byte: in memory its
// bytes run the other way round from the same channels kept as bytes.
bool wordOfFourBytes(const FormatDesc& d) {
    return d.compression == kCompressionNone && d.bitsPerPixel == 32 && d.elementType == GL_UNSIGNED_INT_8_8_8_8;
}
bool fourBytes(const FormatDesc& d) {
    return d.compression == kCompressionNone && d.bitsPerPixel == 32 && d.red.bits == 8 && d.green.bits == 8 &&
           d.blue.bits == 8 && d.alpha.bits == 8;
}
// The two stored layouts of one copy put the same channels in opposite
// byte orders: each texel's bytes are reversed on the way.
bool reversedTexels(const FormatDesc& a, const FormatDesc& b) {
    return fourBytes(a) && fourBytes(b) && a.baseFormat == b.baseFormat && wordOfFourBytes(a) != wordOfFourBytes(b);
}

// One side of the copy.
struct Side {
    TextureObject* texture = nullptr;
    RenderbufferObject* renderbuffer = nullptr;
    int32_t level = 0;
    int32_t x = 0, y = 0, z = 0;

    bool volume() const { return texture && texture->targetIndex == kTexture3D; }
    // A 1D array's layers are faces too, named by z as the other arrays'.
    bool layered() const {
        if (!texture) return false;
        const uint32_t i = texture->targetIndex;
        return i == kTexture1DArray || i == kTexture2DArray || i == kTextureCubeMap ||
               i == kTexture2DMultisampleArray || i == kTextureCubeMapArray;
    }
    // The face of step i of the depth loop.
    uint32_t face(int32_t step) const { return layered() ? uint32_t(z + step) : 0; }
    TextureImage* image(int32_t step) const {
        return texture ? textureImage(texture, face(step), uint32_t(level)) : nullptr;
    }
    FormatIndex requested(int32_t step) const {
        if (renderbuffer) return renderbuffer->requestedFormat;
        const TextureImage* i = image(step);
        return i ? i->formatIndex : kFormatNone;
    }
    FormatIndex stored(int32_t step) const {
        if (renderbuffer) return renderbuffer->formatIndex;
        const TextureImage* i = image(step);
        return i ? i->storageFormatIndex : kFormatNone;
    }
    HwTexture* record() const { return hwTextureOf(texture); }
    bool onCpu(int32_t step) const {
        return texture && texture->levelDirtyMask && face(step) < texture->faceCount &&
               (texture->levelDirtyMask[face(step)] & bit(level));
    }
    bool onGpu(int32_t step) const {
        if (renderbuffer) return true;
        const HwTexture* r = record();
        return r && face(step) < r->allocatedFaces && (r->levelMask[face(step)] & bit(level));
    }
    RM_RESOURCE_V7Q* resource() const {
        if (renderbuffer)
            return renderbuffer->hw && renderbuffer->hw->block ? renderbuffer->hw->block->resource : nullptr;
        const HwTexture* r = record();
        return r && r->storage ? r->storage->resource : nullptr;
    }
    uint32_t subresource(int32_t step) const {
        if (renderbuffer) return uint32_t(level);
        const HwTexture* r = record();
        return uint32_t(level) + face(step) * (r ? r->levelCount : 0);
    }
    // The surface format data of this side has: its resource's, else its
    // FormatIndex's.
    Hw_Surf_Format surface(int32_t step) const {
        if (const RM_RESOURCE_V7Q* r = resource()) return r->Format;
        return hwTextureSurfaceFormat(stored(step));
    }
    void markWritten(int32_t step) const {
        HwTexture* r = record();
        if (!r || face(step) >= r->allocatedFaces) return;
        r->levelMask[face(step)] |= bit(level);
        if (texture->levelDirtyMask && face(step) < texture->faceCount)
            texture->levelDirtyMask[face(step)] &= ~bit(level);
    }
};

struct Region {
    int32_t width, height, depth;
    int32_t dstWidth, dstHeight;  // the extent in the destination's texels
};

Region regionOf(const FormatDesc& src, const FormatDesc& dst, int32_t width, int32_t height, int32_t depth) {
    Region r{width, height, depth, width, height};
    const bool cs = src.compression != kCompressionNone, cd = dst.compression != kCompressionNone;
    if (!cs && cd) {
        r.dstWidth = width * int32_t(blockWidth(dst));
        r.dstHeight = height * int32_t(blockHeight(dst));
    } else if (cs && !cd) {
        const int32_t bw = int32_t(blockWidth(src)), bh = int32_t(blockHeight(src));
        r.dstWidth = bw ? width / bw : 0;
        r.dstHeight = bh ? height / bh : 0;
    }
    return r;
}

struct Copy {
    GLContext* context;
    HwContext* hw;
    Side src, dst;
    Region region;
};

void prepareBlit(const Copy& c, int32_t step, RMARG_BLT_V7Q* blt, RM_RESOURCE_V7Q* from, uint32_t fromSub,
                 RM_RESOURCE_V7Q* to, uint32_t toSub, int32_t srcZ, int32_t dstZ, int32_t srcDepth) {
    *blt = RMARG_BLT_V7Q{};
    blt->pSrc = from;
    blt->srcSubresource = fromSub;
    blt->pDst = to;
    blt->dstSubresource = toSub;
    blt->subresourceCount = 1;
    blt->srcBox =
        CIL2_BOX{c.src.x, c.src.y, c.src.x + c.region.width, c.src.y + c.region.height, srcZ, srcZ + srcDepth};
    blt->dstBox =
        CIL2_BOX{c.dst.x, c.dst.y, c.dst.x + c.region.dstWidth, c.dst.y + c.region.dstHeight, dstZ, dstZ + srcDepth};
    // Channels kept in opposite byte orders are converted, each side read
    // or written in its own format.
    const bool convert = reversedTexels(formatDesc(c.src.stored(step)), formatDesc(c.dst.stored(step)));
    hwSetBlitFlags(blt, !convert);
    if (paddedAlpha(c.dst.requested(step), c.dst.stored(step))) blt->sampleFlags |= RM_BLT_SAMPLE_FORCE_ALPHA;
    // Otherwise both sides are read and written in the destination's format.
    blt->srcFormat = int32_t(convert ? from->Format : to->Format);
    blt->dstFormat = to->Format;
}

bool runBlit(HwContext* hw, RMARG_BLT_V7Q* blt) { return rmBlt_v7q(&hw->part.server, blt, nullptr) == CORE_OK; }

// The top level of a resource made for a copy: the levels the base image's
// chain has, within the texture's range.
uint32_t copyStorageTop(const TextureObject* t) {
    int32_t top = std::min(t->params.effectiveMaxLevel, t->params.maxLevel);
    const int32_t baseLevel = t->params.baseLevel > 0 ? t->params.baseLevel : 0;
    if (const TextureImage* base = textureImage(t, 0, uint32_t(baseLevel)))
        top = std::min(top, baseLevel + hwTextureChainTop(t, *base));
    return top > 0 ? uint32_t(top) : 0;
}

// The side's level of this step is in a resource, holding its data: the
// resource is made when the texture has none yet (a texture is given one
// lazily, at its first draw), and data still pending on the CPU is
// uploaded. False when the level cannot be had there (no resource could be
// made, or the level is outside the resource's chain).
bool readyOnGpu(const Copy& c, const Side& s, int32_t step) {
    if (!s.texture) return s.resource() != nullptr;
    TextureObject* t = s.texture;
    HwTexture* record = s.record();
    if (!record) return false;
    if (!record->storage) {
        const int32_t baseLevel = t->params.baseLevel > 0 ? t->params.baseLevel : 0;
        const TextureImage* base = textureImage(t, 0, uint32_t(baseLevel));
        if (!base || base->width <= 0) return false;
        const uint32_t top = copyStorageTop(t);
        if (hwTextureCheckStorage(c.context, t, base->storageFormatIndex, top)) {
            if (!hwTextureCreateResource(c.context, c.hw, t, base->storageFormatIndex, top)) return false;
            hwTextureReattachTargets(c.context, c.hw, t);
        }
    }
    if (!record->storage || uint32_t(s.level) >= record->levelCount) return false;
    const TextureImage* image = s.image(step);
    if (!image || !hwTextureLevelFitsResource(t, record->storage->resource, *image, uint32_t(s.level))) return false;
    return hwTextureEnsureLevel(c.context, c.hw, t, s.face(step), uint32_t(s.level));
}

// A texture without a resource is given one, holding the level's pending
// data; one that has its resource keeps it as it is (making it again would
// lose what draws and copies left there).
void ensureResource(const Copy& c, const Side& s, int32_t step) {
    if (s.texture && !s.resource()) readyOnGpu(c, s, step);
}

// A copy that found no resource to run on (none could be made) is
// reported: the destination keeps what it held.
void copyFailed(const Copy& c) { glRecordErrorIn(c.context, kGLOutOfMemory); }

// A staging resource over the side's CPU copy.
HwResourceBlock* stagingOver(const Copy& c, const Side& s, int32_t step, const RM_RESOURCE_V7Q* like) {
    const TextureImage* image = s.image(step);
    if (!image || !image->data || !like) return nullptr;
    return hwMakeLevelStaging(c.hw, like, s.surface(step), uint32_t(image->width), uint32_t(image->height),
                              s.volume() ? uint32_t(image->depth) : 1, image->data, s.stored(step));
}

// Copies rows from the region of a temporary level into the destination's
// CPU copy; both in the destination's layout.
void rowsIntoCpuCopy(const Copy& c, int32_t step, const uint8_t* from, uint32_t fromRowPitch, uint32_t fromSlicePitch) {
    TextureImage* image = c.dst.image(step);
    if (!image || !image->data) return;
    const FormatDesc& d = formatDesc(c.dst.stored(step));
    uint32_t rowPitch = 0, slicePitch = 0;
    hwLevelPitches(c.dst.stored(step), c.dst.surface(step), uint32_t(image->width), uint32_t(image->height), &rowPitch,
                   &slicePitch);
    const uint32_t bw = blockWidth(d), bh = blockHeight(d), bytes = elementBytes(d);
    const uint32_t x = uint32_t(c.dst.x) / bw, y = uint32_t(c.dst.y) / bh;
    const uint32_t z = c.dst.volume() ? uint32_t(c.dst.z + step) : 0;
    const uint32_t columns = (uint32_t(c.region.dstWidth) + bw - 1) / bw;
    const uint32_t rows = (uint32_t(c.region.dstHeight) + bh - 1) / bh;
    const uint64_t levelBytes = uint64_t(slicePitch) * (c.dst.volume() ? uint32_t(image->depth) : 1);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint64_t at = uint64_t(z) * slicePitch + uint64_t(y + r) * rowPitch + uint64_t(x) * bytes;
        const uint64_t source = uint64_t(z) * fromSlicePitch + uint64_t(y + r) * fromRowPitch + uint64_t(x) * bytes;
        if (at + uint64_t(columns) * bytes > levelBytes) break;
        memcpy(image->data + at, from + source, size_t(columns) * bytes);
    }
}

// Resource data into the destination's CPU copy through a temporary level.
bool resourceToCpu(const Copy& c, int32_t step, RM_RESOURCE_V7Q* from, uint32_t fromSub, int32_t srcZ) {
    const TextureImage* image = c.dst.image(step);
    if (!image || !image->data || !from) return false;
    const uint32_t depth = c.dst.volume() ? uint32_t(image->depth) : 1;
    uint32_t rowPitch = 0, slicePitch = 0;
    hwLevelPitches(c.dst.stored(step), c.dst.surface(step), uint32_t(image->width), uint32_t(image->height), &rowPitch,
                   &slicePitch);
    auto* temporary = static_cast<uint8_t*>(calloc(size_t(slicePitch) * depth + 1, 1));
    if (!temporary) return false;
    HwResourceBlock* staging = hwMakeLevelStaging(c.hw, from, c.dst.surface(step), uint32_t(image->width),
                                                  uint32_t(image->height), depth, temporary, c.dst.stored(step));
    bool ok = staging != nullptr;
    if (ok) {
        RMARG_BLT_V7Q blt;
        const int32_t dstZ = c.dst.volume() ? c.dst.z + step : 0;
        prepareBlit(c, step, &blt, from, fromSub, staging->resource, 0, srcZ, dstZ, 1);
        ok = runBlit(c.hw, &blt);
        if (ok) rowsIntoCpuCopy(c, step, temporary, rowPitch, slicePitch);
    }
    hwDestroyResourceBlock(&c.hw->part, staging);
    free(temporary);
    return ok;
}

// Rows of the source CPU copy into the destination's, each side addressed
// in its own layout (blocks for compressed levels) and neither passed.
void cpuToCpu(const Copy& c, int32_t step) {
    TextureImage* si = c.src.image(step);
    TextureImage* di = c.dst.image(step);
    if (!si || !di || !si->data || !di->data) return;
    const FormatDesc& sd = formatDesc(c.src.stored(step));
    const FormatDesc& dd = formatDesc(c.dst.stored(step));
    uint32_t sRow = 0, sSlice = 0, dRow = 0, dSlice = 0;
    hwLevelPitches(c.src.stored(step), c.src.surface(step), uint32_t(si->width), uint32_t(si->height), &sRow, &sSlice);
    hwLevelPitches(c.dst.stored(step), c.dst.surface(step), uint32_t(di->width), uint32_t(di->height), &dRow, &dSlice);
    const uint32_t sbw = blockWidth(sd), sbh = blockHeight(sd), dbw = blockWidth(dd), dbh = blockHeight(dd);
    const uint32_t sBytes = elementBytes(sd), dBytes = elementBytes(dd);
    const uint32_t columns = (uint32_t(c.region.width) + sbw - 1) / sbw;
    const uint32_t rows = (uint32_t(c.region.height) + sbh - 1) / sbh;
    const uint32_t rowBytes = std::min(columns * sBytes, columns * dBytes);
    const uint64_t sLevel = uint64_t(sSlice) * (c.src.volume() ? uint32_t(si->depth) : 1);
    const uint64_t dLevel = uint64_t(dSlice) * (c.dst.volume() ? uint32_t(di->depth) : 1);
    const uint32_t sz = c.src.volume() ? uint32_t(c.src.z + step) : 0;
    const uint32_t dz = c.dst.volume() ? uint32_t(c.dst.z + step) : 0;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint64_t from = uint64_t(sz) * sSlice + uint64_t(uint32_t(c.src.y) / sbh + r) * sRow +
                              uint64_t(uint32_t(c.src.x) / sbw) * sBytes;
        const uint64_t to = uint64_t(dz) * dSlice + uint64_t(uint32_t(c.dst.y) / dbh + r) * dRow +
                            uint64_t(uint32_t(c.dst.x) / dbw) * dBytes;
        if (from + rowBytes > sLevel || to + rowBytes > dLevel) break;
        if (!reversedTexels(sd, dd)) {
            memcpy(di->data + to, si->data + from, rowBytes);
            continue;
        }
        for (uint32_t k = 0; k + 4 <= rowBytes; k += 4)
            for (uint32_t b = 0; b < 4; ++b) di->data[to + k + b] = si->data[from + k + 3 - b];
    }
}

void textureToTexture(const Copy& c) {
    for (int32_t step = 0; step < c.region.depth; ++step) {
        const bool srcCpu = c.src.onCpu(step), srcGpu = c.src.onGpu(step);
        const bool dstCpu = c.dst.onCpu(step), dstGpu = c.dst.onGpu(step);
        const bool dstResourceSide = !dstCpu || dstGpu;
        const int32_t srcZ = c.src.volume() ? c.src.z + step : 0;
        const int32_t dstZ = c.dst.volume() ? c.dst.z + step : 0;
        RMARG_BLT_V7Q blt;
        if ((!srcCpu || srcGpu) && dstResourceSide) {
            ensureResource(c, c.src, step);
            ensureResource(c, c.dst, step);
            RM_RESOURCE_V7Q* from = c.src.resource();
            RM_RESOURCE_V7Q* to = c.dst.resource();
            if (!from || !to) return copyFailed(c);
            prepareBlit(c, step, &blt, from, c.src.subresource(step), to, c.dst.subresource(step), srcZ, dstZ, 1);
            if (!runBlit(c.hw, &blt)) return copyFailed(c);
            c.dst.markWritten(step);
        } else if (dstResourceSide) {
            ensureResource(c, c.dst, step);
            RM_RESOURCE_V7Q* to = c.dst.resource();
            RM_RESOURCE_V7Q* like = c.src.resource() ? c.src.resource() : to;
            HwResourceBlock* staging = to ? stagingOver(c, c.src, step, like) : nullptr;
            if (!staging) return copyFailed(c);
            prepareBlit(c, step, &blt, staging->resource, 0, to, c.dst.subresource(step), srcZ, dstZ, 1);
            const bool ok = runBlit(c.hw, &blt);
            hwDestroyResourceBlock(&c.hw->part, staging);
            if (!ok) return copyFailed(c);
            c.dst.markWritten(step);
        } else if (!srcCpu || srcGpu) {
            ensureResource(c, c.src, step);
            if (!resourceToCpu(c, step, c.src.resource(), c.src.subresource(step), srcZ)) return copyFailed(c);
        } else {
            cpuToCpu(c, step);
        }
    }
}

void copyRegion(GLContext* context, void* source, void* destination, uint32_t kind, int32_t sourceLevel,
                int32_t sourceX, int32_t sourceY, int32_t sourceZ, int32_t destinationLevel, int32_t destinationX,
                int32_t destinationY, int32_t destinationZ, int32_t width, int32_t height, int32_t depth);

}  // namespace

void hwCopyImageSubData(GLContext* context, void* source, void* destination, uint32_t kind, int32_t sourceLevel,
                        int32_t sourceX, int32_t sourceY, int32_t sourceZ, int32_t destinationLevel,
                        int32_t destinationX, int32_t destinationY, int32_t destinationZ, int32_t width, int32_t height,
                        int32_t depth) {
    if (!hwctxOf(context) || !source || !destination || depth <= 0 || width <= 0 || height <= 0 || kind > 3) return;
    copyRegion(context, source, destination, kind, sourceLevel, sourceX, sourceY, sourceZ, destinationLevel,
               destinationX, destinationY, destinationZ, width, height, depth);
}

namespace {

void copyRegion(GLContext* context, void* source, void* destination, uint32_t kind, int32_t sourceLevel,
                int32_t sourceX, int32_t sourceY, int32_t sourceZ, int32_t destinationLevel, int32_t destinationX,
                int32_t destinationY, int32_t destinationZ, int32_t width, int32_t height, int32_t depth) {
    HwContext* hw = hwctxOf(context);
    Copy c{context, hw, {}, {}, {}};
    const bool srcTexture = kind == 0 || kind == 1, dstTexture = kind == 0 || kind == 2;
    if (srcTexture)
        c.src.texture = static_cast<TextureObject*>(source);
    else
        c.src.renderbuffer = static_cast<RenderbufferObject*>(source);
    if (dstTexture)
        c.dst.texture = static_cast<TextureObject*>(destination);
    else
        c.dst.renderbuffer = static_cast<RenderbufferObject*>(destination);
    c.src.level = sourceLevel, c.src.x = sourceX, c.src.y = sourceY, c.src.z = sourceZ;
    c.dst.level = destinationLevel, c.dst.x = destinationX, c.dst.y = destinationY, c.dst.z = destinationZ;
    c.region = regionOf(formatDesc(c.src.stored(0)), formatDesc(c.dst.stored(0)), width, height, depth);

    if (kind == 0) {
        textureToTexture(c);
        return;
    }
    RMARG_BLT_V7Q blt;
    if (kind == 3) {
        RM_RESOURCE_V7Q* from = c.src.resource();
        RM_RESOURCE_V7Q* to = c.dst.resource();
        if (!from || !to) return copyFailed(c);
        prepareBlit(c, 0, &blt, from, c.src.subresource(0), to, c.dst.subresource(0), sourceZ, destinationZ, depth);
        if (!runBlit(hw, &blt)) copyFailed(c);
        return;
    }
    if (kind == 1) {
        RM_RESOURCE_V7Q* to = c.dst.resource();
        if (!to) return copyFailed(c);
        const int32_t srcZ = c.src.volume() ? sourceZ : 0;
        if (!c.src.onCpu(0) || c.src.onGpu(0)) {
            ensureResource(c, c.src, 0);
            RM_RESOURCE_V7Q* from = c.src.resource();
            if (!from) return copyFailed(c);
            prepareBlit(c, 0, &blt, from, c.src.subresource(0), to, c.dst.subresource(0), srcZ, destinationZ,
                        c.src.volume() ? depth : 1);
            if (!runBlit(hw, &blt)) copyFailed(c);
            return;
        }
        RM_RESOURCE_V7Q* like = c.src.resource() ? c.src.resource() : to;
        HwResourceBlock* staging = stagingOver(c, c.src, 0, like);
        if (!staging) return copyFailed(c);
        prepareBlit(c, 0, &blt, staging->resource, 0, to, c.dst.subresource(0), srcZ, destinationZ, 1);
        if (!runBlit(hw, &blt)) copyFailed(c);
        hwDestroyResourceBlock(&hw->part, staging);
        return;
    }
    // Renderbuffer to texture.
    RM_RESOURCE_V7Q* from = c.src.resource();
    if (!from) return copyFailed(c);
    if (!c.dst.onCpu(0) || c.dst.onGpu(0)) {
        ensureResource(c, c.dst, 0);
        RM_RESOURCE_V7Q* to = c.dst.resource();
        if (!to) return copyFailed(c);
        const int32_t dstZ = c.dst.volume() ? destinationZ : 0;
        prepareBlit(c, 0, &blt, from, c.src.subresource(0), to, c.dst.subresource(0), sourceZ, dstZ, depth);
        if (runBlit(hw, &blt))
            c.dst.markWritten(0);
        else
            copyFailed(c);
        return;
    }
    if (!resourceToCpu(c, 0, from, c.src.subresource(0), sourceZ)) copyFailed(c);
}

}  // namespace
