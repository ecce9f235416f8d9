// Copies from the read framebuffer into texture levels (glCopyTexImage*,
// glCopyTexSubImage*) and mipmap chains built inside the texture resource.
// Each hook answers whether the GPU did the work; a false answer leaves the
// level bits such that the GL side's CPU result is uploaded afterwards.
#include "gl/hw/hw_texture_copy.h"

#include "gl/hw/hw_query.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/chip/rm_blt.h"
#include "core/chip/rm_mipmap.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_query.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_targets.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_level.h"
#include "gl/pixel/codec/bc6h_codec.h"
#include "gl/pixel/codec/bc7_codec.h"
#include "gl/pixel/codec/rgtc_codec.h"
#include "gl/pixel/codec/s3tc_codec.h"
#include "gl/pixel/stages/pixel_stages.h"

namespace {

constexpr FormatIndex kFormatRgb9e5 = 135;
constexpr uint32_t kFilterLinear = 2;

uint32_t bit(uint32_t level) { return level < 32 ? 1u << level : 0; }

// Destinations whose unused byte reads as alpha: the copy writes it opaque.
bool paddedAlphaTarget(uint32_t format) {
    return format == HSF_R8G8B8X8_UNORM || format == HSF_B8G8R8X8_UNORM || format == HSF_X8R8G8B8_UNORM ||
           format == HSF_X8B8G8R8_UNORM;
}

uint32_t subresourceWidth(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    if (r->pSubResourceInfo && sub < r->SubResourceCount) return r->pSubResourceInfo[sub].Width;
    const uint32_t level = r->MipLevels ? sub % r->MipLevels : 0;
    const uint32_t w = r->Width >> level;
    return w ? w : 1;
}
uint32_t subresourceHeight(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    if (r->pSubResourceInfo && sub < r->SubResourceCount) return r->pSubResourceInfo[sub].Height;
    const uint32_t level = r->MipLevels ? sub % r->MipLevels : 0;
    const uint32_t h = r->Height >> level;
    return h ? h : 1;
}

// One copy source: a view of the read framebuffer and, for the stencil pass
// of a depth-stencil texture, the texture's stencil plane as destination.
struct Pass {
    const RM_VIEW_V7Q* view;
    bool toStencilPlane;
};

// The passes that fill a level of the format: colour (intensity formats
// among them), stencil alone, or depth with a second pass for a stencil
// kept apart in the read buffer.
uint32_t passesFor(const HwFramebuffer* read, FormatIndex format, Pass out[2]) {
    const FormatDesc& d = formatDesc(format);
    if (d.red.bits || d.alpha.bits || d.luminance.bits || d.intensity.bits) {
        out[0] = {read->readView, false};
        return 1;
    }
    if (d.stencil.bits && !d.depth.bits) {
        out[0] = {read->packedDepthStencil ? read->depthView : read->stencilView, false};
        return 1;
    }
    out[0] = {read->depthView, false};
    if (d.stencil.bits && !read->packedDepthStencil) {
        out[1] = {read->stencilView, true};
        return 2;
    }
    return 1;
}

RM_RESOURCE_V7Q* destinationOf(RM_RESOURCE_V7Q* texture, bool stencilPlane) {
    if (!stencilPlane) return texture;
    return texture->ppStencilResource && *texture->ppStencilResource ? *texture->ppStencilResource : texture;
}

// The range of faces (layers) a level's bookkeeping covers.
void layersOf(const TextureObject* t, uint32_t face, uint32_t level, uint32_t* first, uint32_t* end) {
    const TextureImage* image = textureImage(t, face, level);
    if (image && image->layerCount > 1) {
        *first = 0;
        *end = uint32_t(image->layerCount);
    } else {
        *first = face;
        *end = face + 1;
    }
}

void setWholeDirtyBox(TextureImage* image) {
    const int32_t box[6] = {0, image->width, 0, image->height, 0, image->depth};
    for (int i = 0; i < 6; ++i) image->dirtyBox[i] = box[i];
}
void resetDirtyBox(TextureImage* image) {
    const int32_t box[6] = {image->width, 0, image->height, 0, image->depth, 0};
    for (int i = 0; i < 6; ++i) image->dirtyBox[i] = box[i];
}

// The level goes to the CPU path: its whole content is to be uploaded again
// once the GL side filled it, and the bit tells the allocation hook that
// re-specifies it that the resource has the level's place.
int copyFailed(TextureObject* t, HwTexture* record, uint32_t face, uint32_t level) {
    uint32_t first = 0, end = 0;
    layersOf(t, face, level, &first, &end);
    if (t->targetIndex == kTexture1DArray) first = 0, end = record->allocatedFaces;
    for (uint32_t f = first; f < end && f < record->allocatedFaces; ++f) {
        if (TextureImage* image = textureImage(t, f, level)) setWholeDirtyBox(image);
        record->levelMask[f] |= bit(level);
    }
    return 0;
}

bool compressedLevel(const TextureImage* image) {
    const FormatIndex format = image->storageFormatIndex;
    return format < kFormatEmpty && formatDesc(format).compression != kCompressionNone;
}

// A level whose alpha the resource keeps in a colour channel (a float
// alpha in red, a float luminance-alpha in red and green): the engine's
// copy moves the read surface's channels in place and would store a colour
// component as the alpha. The CPU copy converts such levels.
bool alphaKeptInColour(FormatIndex format, const RM_RESOURCE_V7Q* resource) {
    return format < kFormatEmpty && formatDesc(format).alpha.bits &&
           !rmFormatHasAlphaChannel_v7q(Hw_Surf_Format(resource->Format));
}

bool blit(HwContext* hw, const RM_VIEW_V7Q* view, const CIL2_BOX& src, RM_RESOURCE_V7Q* destination, uint32_t dstSub,
          const CIL2_BOX& dst, bool paddedAlpha) {
    RMARG_BLT_V7Q blt{};
    blt.pSrc = view->pResource;
    blt.srcSubresource = view->FirstSubresource;
    blt.pDst = destination;
    blt.dstSubresource = dstSub;
    blt.subresourceCount = 1;
    blt.srcBox = src;
    blt.dstBox = dst;
    if (paddedAlpha) blt.sampleFlags |= RM_BLT_SAMPLE_FORCE_ALPHA;
    return rmBlt_v7q(&hw->part.server, &blt, nullptr) == CORE_OK;
}

// The layer of the read attachment of a user read framebuffer; 0 for the
// window.
uint32_t readLayer(const GLContext* context) {
    const auto* fb = static_cast<const FramebufferObject*>(context->readFramebuffer);
    if (!hwfboIsUser(fb)) return 0;
    const uint32_t read = fb->readBuffer;
    if (read >= GL_COLOR_ATTACHMENT0 && read < GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments)
        return fb->attachments[read - GL_COLOR_ATTACHMENT0].layer;
    const FramebufferAttachment& depth = fb->attachments[kFramebufferDepthAttachment];
    return depth.type ? depth.layer : fb->attachments[kFramebufferStencilAttachment].layer;
}

bool makeStorage(GLContext* context, HwContext* hw, TextureObject* t, FormatIndex format, uint32_t top) {
    if (!hwTextureCheckStorage(context, t, format, top)) return true;
    if (!hwTextureCreateResource(context, hw, t, format, top)) return false;
    hwTextureReattachTargets(context, hw, t);
    return true;
}

// The top level of a resource made for a copy: the levels the base image's
// chain has, within the texture's range. The effective maximum stays GL's
// default 1000 until a draw settles it, more levels than a resource holds.
uint32_t storageTop(const TextureObject* t) {
    int32_t top = std::min(t->params.effectiveMaxLevel, t->params.maxLevel);
    const int32_t baseLevel = t->params.baseLevel > 0 ? t->params.baseLevel : 0;
    if (const TextureImage* base = textureImage(t, 0, uint32_t(baseLevel)))
        top = std::min(top, baseLevel + hwTextureChainTop(t, *base));
    return top > 0 ? uint32_t(top) : 0;
}

}  // namespace

bool hwClipCopyToReadBuffer(const RM_VIEW_V7Q* view, bool bottomUp, int32_t dstX, int32_t dstY, int32_t dstZ, int32_t x,
                            int32_t y, int32_t width, int32_t height, uint32_t layer, CIL2_BOX* src, CIL2_BOX* dst) {
    if (!view || !view->pResource) return false;
    const int64_t surfaceW = subresourceWidth(view->pResource, view->FirstSubresource);
    const int64_t surfaceH = subresourceHeight(view->pResource, view->FirstSubresource);
    const int64_t left = x > 0 ? x : 0, right = std::min<int64_t>(int64_t(x) + width, surfaceW);
    const int64_t top = y > 0 ? y : 0, bottom = std::min<int64_t>(int64_t(y) + height, surfaceH);
    const int64_t clippedW = right - left, clippedH = bottom - top;
    if (clippedW <= 0 || clippedH <= 0) return false;
    const int32_t z = int32_t(layer ? layer : view->FirstDepthSlice);
    src->left = int32_t(left);
    src->right = int32_t(right);
    src->top = int32_t(bottomUp ? surfaceH - bottom : top);
    src->bottom = int32_t(bottomUp ? surfaceH - top : bottom);
    src->front = z;
    src->back = z + 1;
    dst->left = dstX + (x < 0 ? -x : 0);
    dst->right = dst->left + int32_t(clippedW);
    dst->top = dstY + (y < 0 ? -y : 0);
    dst->bottom = dst->top + int32_t(clippedH);
    dst->front = dstZ;
    dst->back = dstZ + 1;
    return true;
}

int hwCopyTexImage2D(GLContext* context, TextureObject* t, uint32_t face, uint32_t level, int32_t readX,
                     int32_t readY) {
    HwContext* hw = hwctxOf(context);
    const HwUnpredicated unconditional(hw);
    HwTexture* record = hwTextureOf(t);
    TextureImage* image = textureImage(t, face, level);
    if (!hw || !record || !image || level >= 32 || face >= record->allocatedFaces) return 0;
    hwTextureSyncLevelDesc(context, hw, t, face, level, true);
    // A copy into a 1D array writes rows of several layers: the CPU does it.
    if (t->targetIndex == kTexture1DArray) return copyFailed(t, record, face, level);
    if (!makeStorage(context, hw, t, image->storageFormatIndex, level)) return copyFailed(t, record, face, level);
    // Block-compressed and shared-exponent levels take their texels
    // through the format's encoder, which the CPU path runs; the engine's
    // copy would store the read surface's texels as they are.
    if (image->storageFormatIndex == kFormatRgb9e5 || compressedLevel(image)) return 0;
    if (level >= record->levelCount) {
        if (t->targetIndex == kTextureCubeMap || t->targetIndex == kTextureCubeMapArray)
            return copyFailed(t, record, face, level);
        return 1;
    }
    const HwFramebuffer* read = hw->readFramebuffer;
    if (!read || !record->storage) return copyFailed(t, record, face, level);
    Pass passes[2] = {};
    const uint32_t count = passesFor(read, image->storageFormatIndex, passes);
    RM_RESOURCE_V7Q* texture = record->storage->resource;
    if (alphaKeptInColour(image->storageFormatIndex, texture)) return copyFailed(t, record, face, level);
    const bool padded = paddedAlphaTarget(texture->Format);
    for (uint32_t p = 0; p < count; ++p) {
        CIL2_BOX src{}, dst{};
        if (!hwClipCopyToReadBuffer(passes[p].view, read->yInverted != 0, 0, 0, 0, readX, readY, image->width,
                                    image->height, 0, &src, &dst))
            return 1;
        if (!blit(hw, passes[p].view, src, destinationOf(texture, passes[p].toStencilPlane),
                  level + face * record->levelCount, dst, padded))
            return copyFailed(t, record, face, level);
    }
    record->levelMask[face] |= bit(level);
    hwTextureDropCpuCopy(t, face, level);
    uint32_t first = 0, end = 0;
    layersOf(t, face, level, &first, &end);
    for (uint32_t f = first; f < end; ++f)
        if (TextureImage* layer = textureImage(t, f, level)) resetDirtyBox(layer);
    return 1;
}

int hwCopyTexImage1D(GLContext* context, TextureObject* texture, uint32_t level, int32_t readX, int32_t readY) {
    return hwCopyTexImage2D(context, texture, 0, level, readX, readY);
}

int hwCopyTexSubImage3D(GLContext* context, TextureObject* t, uint32_t face, uint32_t level, int32_t readX,
                        int32_t readY, int32_t width, int32_t height, int32_t xOffset, int32_t yOffset,
                        int32_t zOffset) {
    HwContext* hw = hwctxOf(context);
    const HwUnpredicated unconditional(hw);
    HwTexture* record = hwTextureOf(t);
    TextureImage* image = textureImage(t, face, level);
    if (!hw || !record || !image || level >= 32) return 0;
    uint32_t first = 0, count = 1;
    switch (t->targetIndex) {
    case kTextureCubeMap: first = face; break;
    case kTexture1DArray:
        first = uint32_t(yOffset > 0 ? yOffset : 0);
        count = uint32_t(height > 0 ? height : 0);
        break;
    case kTexture2DArray:
    case kTextureCubeMapArray: first = uint32_t(zOffset > 0 ? zOffset : 0); break;
    default: break;
    }
    const uint32_t end = first + count;
    // Declined: the GL side copies on the CPU into the level's CPU copy,
    // which must hold what the resource holds first; the records it writes
    // are then the CPU copy's to upload.
    auto failed = [&]() {
        hwTextureEnsureStorage(context, t, level);
        for (uint32_t f = first; f < end && f < record->allocatedFaces; ++f) record->levelMask[f] &= ~bit(level);
        return 0;
    };
    // A 1D array's rows are its layers: each row of the rectangle is a copy
    // of its own. A face that is not the range's first layer is a copy the
    // CPU makes.
    const bool rows = t->targetIndex == kTexture1DArray;
    if ((!rows && face != first) || end > record->allocatedFaces || compressedLevel(image)) return failed();
    if ((level == 0 || !record->storage) && !makeStorage(context, hw, t, image->storageFormatIndex, storageTop(t)))
        return failed();
    if (level >= record->levelCount) {
        if (t->targetIndex != kTextureCubeMapArray && int32_t(level) > t->params.effectiveMaxLevel) return 1;
        return failed();
    }
    // The layers of an array level share one CPU block, which goes with
    // the last of them: every layer still held on the CPU moves into the
    // resource before the copy writes one of them.
    uint32_t pendingFirst = first, pendingEnd = end;
    if (image->layerCount > 1) pendingFirst = 0, pendingEnd = uint32_t(image->layerCount);
    for (uint32_t f = pendingFirst; f < pendingEnd && f < record->allocatedFaces; ++f)
        if (!(record->levelMask[f] & bit(level)) && t->levelDirtyMask && (t->levelDirtyMask[f] & bit(level)) &&
            !hwTextureEnsureLevel(context, hw, t, f, level))
            return failed();
    const HwFramebuffer* read = hw->readFramebuffer;
    if (!read || !record->storage) return failed();
    Pass passes[2] = {};
    const uint32_t passCount = passesFor(read, image->storageFormatIndex, passes);
    RM_RESOURCE_V7Q* texture = record->storage->resource;
    if (alphaKeptInColour(image->storageFormatIndex, texture)) return failed();
    const uint32_t layer = readLayer(context);
    const bool bottomUp = read->yInverted != 0;
    const int32_t dstZ = t->targetIndex == kTexture3D ? zOffset : 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        if (!passes[p].view) return 1;
        for (uint32_t row = 0; row < (rows ? count : 1); ++row) {
            CIL2_BOX src{}, dst{};
            // A part of the rectangle outside the read surface copies nothing.
            if (!hwClipCopyToReadBuffer(passes[p].view, bottomUp, xOffset, rows ? 0 : yOffset, dstZ, readX,
                                        rows ? readY + int32_t(row) : readY, width, rows ? 1 : height, layer, &src,
                                        &dst))
                continue;
            if (!blit(hw, passes[p].view, src, destinationOf(texture, passes[p].toStencilPlane),
                      level + (first + row) * record->levelCount, dst, false))
                return failed();
        }
    }
    for (uint32_t f = first; f < end && f < record->allocatedFaces; ++f) record->levelMask[f] |= bit(level);
    return 1;
}

int hwCopyTexSubImage2D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t readX,
                        int32_t readY, int32_t width, int32_t height, int32_t xOffset, int32_t yOffset) {
    return hwCopyTexSubImage3D(context, texture, face, level, readX, readY, width, height, xOffset, yOffset, 0);
}

int hwCopyTexSubImage1D(GLContext* context, TextureObject* texture, uint32_t level, int32_t readX, int32_t readY,
                        int32_t width, int32_t xOffset) {
    return hwCopyTexSubImage3D(context, texture, 0, level, readX, readY, width, 1, xOffset, 0, 0);
}

// ---- Mipmaps -------------------------------------------------------------------

namespace {

// The block formats whose levels are made on the CPU: the chip's filter
// would average the blocks' bits as texels of their size, which only looks
// right where four solid blocks of one level meet in one of the next (an
// uneven level's blocks never line up so). Each level is decoded, filtered
// and encoded again, as glTexImage2D compresses a client's image. Texels
// are held as floats: bytes of the 8-bit codecs (rounded to whole values
// at each level, as those codecs store them), half-float values of BPTC
// float.
struct BlockCodec {
    FormatIndex format;
    uint32_t blockBytes, channels;  // values a texel while decoded
    void (*decode)(const uint8_t* block, uint8_t* texels);
    void (*encode)(int width, int height, const uint8_t* source, uint8_t* block);
    void (*decodeFloat)(const uint8_t* block, float* texels);
    void (*encodeFloat)(int width, int height, const float* source, uint8_t* block);
    // The signed 8-bit codecs: texels from -128 to 127.
    void (*decodeSigned)(const uint8_t* block, int8_t* texels) = nullptr;
    void (*encodeSigned)(int width, int height, const int8_t* source, uint8_t* block) = nullptr;
};

void bc7Decode(const uint8_t* block, uint8_t* texels) { bc7DecodeBlock(block, texels); }

template <uint8_t kSigned>
void bc6hDecode(const uint8_t* block, float* texels) {
    Texel4f out[16] = {};
    bc6hDecodeBlock(kSigned, block, out);
    for (int i = 0; i < 16; ++i) {
        texels[3 * i] = out[i].r;
        texels[3 * i + 1] = out[i].g;
        texels[3 * i + 2] = out[i].b;
    }
}

// A block of a level smaller than the block repeats its last column and row.
template <uint8_t kSigned>
void bc6hEncode(int width, int height, const float* source, uint8_t* block) {
    float texels[16 * 4];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const float* rgb = source + (std::min(y, height - 1) * width + std::min(x, width - 1)) * 3;
            float* texel = texels + 4 * (4 * y + x);
            texel[0] = rgb[0];
            texel[1] = rgb[1];
            texel[2] = rgb[2];
            texel[3] = 1.0f;
        }
    bc6h_encode_block(kSigned, texels, block);
}

constexpr BlockCodec kBlockCodecs[] = {
    {225, 8, 3, dxt1DecodeRgbBlock, dxt1EncodeRgbBlock3, nullptr, nullptr},  // DXT1 RGB
    {226, 8, 3, dxt1DecodeRgbBlock, dxt1EncodeRgbBlock3, nullptr, nullptr},
    {229, 8, 4, dxt1DecodeRgbaBlock, dxt1EncodeRgbaBlock, nullptr, nullptr},  // DXT1 RGBA
    {232, 8, 4, dxt1DecodeRgbaBlock, dxt1EncodeRgbaBlock, nullptr, nullptr},
    {230, 16, 4, dxt3DecodeBlock, dxt3EncodeBlock, nullptr, nullptr},
    {233, 16, 4, dxt3DecodeBlock, dxt3EncodeBlock, nullptr, nullptr},
    {231, 16, 4, dxt5DecodeBlock, dxt5EncodeBlock, nullptr, nullptr},
    {234, 16, 4, dxt5DecodeBlock, dxt5EncodeBlock, nullptr, nullptr},
    {287, 8, 1, rgtcDecodeRedBlock, rgtcEncodeRedBlock, nullptr, nullptr},  // RGTC1
    {289, 16, 2, rgtcDecodeRedGreenBlock, rgtcEncodeRedGreenBlock, nullptr, nullptr},
    {294, 8, 1, rgtcDecodeRedBlock, rgtcEncodeRedBlock, nullptr, nullptr},  // LATC1
    {387, 8, 1, rgtcDecodeRedBlock, rgtcEncodeRedBlock, nullptr, nullptr},
    {292, 16, 2, rgtcDecodeRedGreenBlock, rgtcEncodeRedGreenBlock, nullptr, nullptr},  // LATC2
    {388, 16, 2, rgtcDecodeRedGreenBlock, rgtcEncodeRedGreenBlock, nullptr, nullptr},
    // The signed RGTC1 and RGTC2 and their LATC twins.
    {288, 8, 1, nullptr, nullptr, nullptr, nullptr, rgtcDecodeSignedRedBlock, rgtcEncodeSignedRedBlock},
    {290, 16, 2, nullptr, nullptr, nullptr, nullptr, rgtcDecodeSignedRedGreenBlock, rgtcEncodeSignedRedGreenBlock},
    {291, 8, 1, nullptr, nullptr, nullptr, nullptr, rgtcDecodeSignedRedBlock, rgtcEncodeSignedRedBlock},
    {293, 16, 2, nullptr, nullptr, nullptr, nullptr, rgtcDecodeSignedRedGreenBlock, rgtcEncodeSignedRedGreenBlock},
    {295, 16, 4, bc7Decode, bc7EncodeBlock, nullptr, nullptr},  // BC7
    {296, 16, 4, bc7Decode, bc7EncodeBlock, nullptr, nullptr},
    {297, 16, 3, nullptr, nullptr, bc6hDecode<1>, bc6hEncode<1>},  // BPTC float, signed
    {298, 16, 3, nullptr, nullptr, bc6hDecode<0>, bc6hEncode<0>},  // and unsigned
};

const BlockCodec* blockCodecOf(FormatIndex format) {
    for (const BlockCodec& c : kBlockCodecs)
        if (c.format == format) return &c;
    return nullptr;
}

std::vector<float> decodeLayer(const BlockCodec& c, const uint8_t* data, int32_t w, int32_t h) {
    const int32_t across = (w + 3) / 4, down = (h + 3) / 4;
    std::vector<float> texels(size_t(w) * size_t(h) * c.channels);
    uint8_t bytes[16 * 4];
    int8_t signedBytes[16 * 4];
    float values[16 * 4];
    for (int32_t by = 0; by < down; ++by)
        for (int32_t bx = 0; bx < across; ++bx) {
            const uint8_t* block = data + (int64_t(by) * across + bx) * c.blockBytes;
            if (c.decodeFloat) {
                c.decodeFloat(block, values);
            } else if (c.decodeSigned) {
                c.decodeSigned(block, signedBytes);
                for (uint32_t i = 0; i < 16 * c.channels; ++i) values[i] = float(signedBytes[i]);
            } else {
                c.decode(block, bytes);
                for (uint32_t i = 0; i < 16 * c.channels; ++i) values[i] = float(bytes[i]);
            }
            for (int32_t y = 0; y < 4 && 4 * by + y < h; ++y)
                for (int32_t x = 0; x < 4 && 4 * bx + x < w; ++x)
                    memcpy(&texels[(size_t(4 * by + y) * size_t(w) + size_t(4 * bx + x)) * c.channels],
                           values + (4 * y + x) * c.channels, c.channels * sizeof(float));
        }
    return texels;
}

// The next level's texels: each the bilinear mean at its centre in the
// level above (a 2 x 2 box where the size halves exactly).
std::vector<float> filterLevel(const BlockCodec& c, const std::vector<float>& source, int32_t sw, int32_t sh,
                               int32_t dw, int32_t dh) {
    const uint32_t channels = c.channels;
    std::vector<float> out(size_t(dw) * size_t(dh) * channels);
    auto at = [&](int32_t x, int32_t y, uint32_t k) {
        return source[(size_t(y) * size_t(sw) + size_t(x)) * channels + k];
    };
    for (int32_t i = 0; i < dh; ++i)
        for (int32_t j = 0; j < dw; ++j) {
            const float y = std::max((float(i) + 0.5f) * float(sh) / float(dh) - 0.5f, 0.0f);
            const float x = std::max((float(j) + 0.5f) * float(sw) / float(dw) - 0.5f, 0.0f);
            const int32_t x0 = std::min(int32_t(x), sw - 1), y0 = std::min(int32_t(y), sh - 1);
            const int32_t x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
            const float fx = x - float(x0), fy = y - float(y0);
            for (uint32_t k = 0; k < channels; ++k) {
                const float v = at(x0, y0, k) * (1 - fx) * (1 - fy) + at(x1, y0, k) * fx * (1 - fy) +
                                at(x0, y1, k) * (1 - fx) * fy + at(x1, y1, k) * fx * fy;
                out[(size_t(i) * size_t(dw) + size_t(j)) * channels + k] =
                    c.decodeFloat    ? v
                    : c.decodeSigned ? std::floor(std::clamp(v + 0.5f, -128.0f, 127.0f))
                                     : std::floor(std::min(v + 0.5f, 255.0f));
            }
        }
    return out;
}

void encodeLayer(const BlockCodec& c, const std::vector<float>& texels, int32_t w, int32_t h, uint8_t* data) {
    const int32_t across = (w + 3) / 4, down = (h + 3) / 4;
    uint8_t bytes[16 * 4];
    int8_t signedBytes[16 * 4];
    float values[16 * 4];
    for (int32_t by = 0; by < down; ++by)
        for (int32_t bx = 0; bx < across; ++bx) {
            const int32_t bw = std::min(4, w - 4 * bx), bh = std::min(4, h - 4 * by);
            for (int32_t y = 0; y < bh; ++y)
                memcpy(values + size_t(y * bw) * c.channels,
                       &texels[(size_t(4 * by + y) * size_t(w) + size_t(4 * bx)) * c.channels],
                       size_t(bw) * c.channels * sizeof(float));
            uint8_t* block = data + (int64_t(by) * across + bx) * c.blockBytes;
            if (c.encodeFloat) {
                c.encodeFloat(bw, bh, values, block);
            } else if (c.encodeSigned) {
                for (uint32_t i = 0; i < uint32_t(bw * bh) * c.channels; ++i) signedBytes[i] = int8_t(values[i]);
                c.encodeSigned(bw, bh, signedBytes, block);
            } else {
                for (uint32_t i = 0; i < uint32_t(bw * bh) * c.channels; ++i) bytes[i] = uint8_t(values[i]);
                c.encode(bw, bh, bytes, block);
            }
        }
}

// Levels base + 1 to top of a 2D, cube map, 2D array or cube map array
// texture of a block format of the table, made in their CPU copies (each
// face and each layer, which has a record of its own, on its own) and
// marked for upload; false when the texture is not such a texture or a
// level cannot be made.
bool generateBlockLevels(GLContext* context, TextureObject* t, uint32_t firstFace, uint32_t base, uint32_t top) {
    const TextureTargetIndex target = t->targetIndex;
    if (target != kTexture2D && target != kTextureCubeMap && target != kTexture2DArray &&
        target != kTextureCubeMapArray)
        return false;
    TextureImage* image = textureImage(t, firstFace, base);
    const BlockCodec* codec = image ? blockCodecOf(image->storageFormatIndex) : nullptr;
    if (!codec) return false;

    const bool layered = target == kTexture2DArray || target == kTextureCubeMapArray;
    const uint32_t faces = target == kTextureCubeMap ? 6 : layered ? uint32_t(std::max(image->layerCount, 1)) : 1;
    if (layered) firstFace = 0;
    if (!image->data && !hwTextureEnsureStorage(context, t, base)) return false;
    // Each face's or layer's base level, as texels.
    std::vector<std::vector<float>> texels;
    int32_t sw = 0, sh = 0;
    for (uint32_t f = firstFace; f < faces; ++f) {
        image = textureImage(t, f, base);
        if (!image || !image->data || image->storageFormatIndex != codec->format) return false;
        sw = image->width;
        sh = std::max(image->height, 1);
        texels.push_back(decodeLayer(*codec, image->data, sw, sh));
    }
    for (uint32_t level = base + 1; level <= top; ++level) {
        int32_t dw = 0, dh = 0;
        if (!allocTextureImageData(context, t, firstFace, level)) return false;
        for (uint32_t f = firstFace; f < faces; ++f) {
            if (!allocTextureImageData(context, t, f, level)) return false;
            TextureImage* next = textureImage(t, f, level);
            if (!next || !next->data || next->storageFormatIndex != codec->format) return false;
            dw = next->width;
            dh = std::max(next->height, 1);
            std::vector<float>& layer = texels[f - firstFace];
            layer = filterLevel(*codec, layer, sw, sh, dw, dh);
            encodeLayer(*codec, layer, dw, dh, next->data);
            markTextureLevelDirty(t, f, level);
        }
        sw = dw;
        sh = dh;
    }
    return true;
}

// The red, green and blue of a shared-exponent texel.
void decodeSharedExponent(uint32_t v, float* rgb) {
    const float scale = std::ldexp(1.0f, int32_t(v >> 27) - 24);
    for (int i = 0; i < 3; ++i) rgb[i] = float((v >> (9 * i)) & 511) * scale;
}

// Levels base + 1 to top of a shared-exponent texture made in their CPU
// copies and marked for upload: the engine's filter cannot write the
// format, so each level is filtered from the one above it in floats (the
// texel centres of the smaller level read linearly between the larger
// level's, across its slices too for a 3D texture) and encoded again.
// False when the texture is not of the format or a level cannot be made.
bool generateSharedExponentLevels(GLContext* context, TextureObject* t, uint32_t firstFace, uint32_t base,
                                  uint32_t top) {
    const TextureTargetIndex target = t->targetIndex;
    TextureImage* image = textureImage(t, firstFace, base);
    if (!image || image->storageFormatIndex != kFormatRgb9e5) return false;
    if (target != kTexture1D && target != kTexture1DArray && target != kTexture2D && target != kTextureCubeMap &&
        target != kTexture2DArray && target != kTextureCubeMapArray && target != kTexture3D)
        return false;
    // Each layer of an array (a 1D array's too) has a record of its own.
    const bool layered = target == kTexture1DArray || target == kTexture2DArray || target == kTextureCubeMapArray;
    const uint32_t faces = target == kTextureCubeMap ? 6 : layered ? uint32_t(std::max(image->layerCount, 1)) : 1;
    if (layered) firstFace = 0;
    if (!image->data && !hwTextureEnsureStorage(context, t, base)) return false;
    const bool volume = target == kTexture3D;
    for (uint32_t f = firstFace; f < faces; ++f) {
        for (uint32_t level = base + 1; level <= top; ++level) {
            if (!allocTextureImageData(context, t, f, level)) return false;
            const TextureImage* from = textureImage(t, f, level - 1);
            TextureImage* to = textureImage(t, f, level);
            if (!from || !to || !from->data || !to->data || to->storageFormatIndex != kFormatRgb9e5) return false;
            const int32_t sw = std::max(from->width, 1), sh = std::max(from->height, 1);
            const int32_t sd = volume ? std::max(from->depth, 1) : 1;
            const int32_t dw = std::max(to->width, 1), dh = std::max(to->height, 1);
            const int32_t dd = volume ? std::max(to->depth, 1) : 1;
            auto texel = [&](int32_t x, int32_t y, int32_t z, float* rgb) {
                uint32_t v = 0;
                memcpy(&v, from->data + ((int64_t(z) * sh + y) * sw + x) * 4, 4);
                decodeSharedExponent(v, rgb);
            };
            // The two neighbours along one axis and the weight of the second.
            auto axis = [](int32_t i, int32_t source, int32_t made, int32_t* a, int32_t* b, float* w) {
                const float c = std::max((float(i) + 0.5f) * float(source) / float(made) - 0.5f, 0.0f);
                *a = std::min(int32_t(c), source - 1);
                *b = std::min(*a + 1, source - 1);
                *w = c - float(*a);
            };
            for (int32_t k = 0; k < dd; ++k)
                for (int32_t i = 0; i < dh; ++i)
                    for (int32_t j = 0; j < dw; ++j) {
                        int32_t x[2], y[2], z[2];
                        float wx, wy, wz;
                        axis(j, sw, dw, &x[0], &x[1], &wx);
                        axis(i, sh, dh, &y[0], &y[1], &wy);
                        axis(k, sd, dd, &z[0], &z[1], &wz);
                        float sum[3] = {};
                        for (int c = 0; c < 8; ++c) {
                            const float weight = (c & 1 ? wx : 1 - wx) * (c & 2 ? wy : 1 - wy) * (c & 4 ? wz : 1 - wz);
                            if (weight == 0.0f) continue;
                            float rgb[3];
                            texel(x[c & 1], y[(c >> 1) & 1], z[(c >> 2) & 1], rgb);
                            for (int n = 0; n < 3; ++n) sum[n] += weight * rgb[n];
                        }
                        const uint32_t v = packRGB9E5(sum);
                        memcpy(to->data + ((int64_t(k) * dh + i) * dw + j) * 4, &v, 4);
                    }
            markTextureLevelDirty(t, f, level);
        }
    }
    return true;
}

}  // namespace

int hwGenerateMipmap(GLContext* context, TextureObject* t, uint32_t firstFace, int32_t topSigned) {
    HwContext* hw = hwctxOf(context);
    const HwUnpredicated unconditional(hw);
    HwTexture* record = hwTextureOf(t);
    const int32_t baseSigned = t ? t->params.baseLevel : -1;
    if (!hw || !record || baseSigned < 0 || topSigned < baseSigned || topSigned >= 32) return 0;
    const uint32_t topLevel = uint32_t(topSigned);
    const uint32_t base = uint32_t(baseSigned);
    const uint32_t built = hwLevelRangeMask(base + 1, topLevel);
    auto failed = [&]() {
        for (uint32_t f = 0; f < record->allocatedFaces; ++f) record->levelMask[f] &= ~built;
        hwTextureEnsureStorage(context, t, base);
        return 0;
    };
    for (uint32_t level = base + 1; level <= topLevel; ++level)
        hwTextureSyncLevelDesc(context, hw, t, firstFace, level, true);
    const TextureImage* baseImage = textureImage(t, firstFace, base);
    if (!baseImage) return 0;
    if (hwTextureCheckStorage(context, t, baseImage->storageFormatIndex, topLevel)) {
        if (!hwTextureCreateResource(context, hw, t, baseImage->storageFormatIndex, topLevel)) return failed();
        hwTextureReattachTargets(context, hw, t);
    }
    if (!record->storage || !record->shaderView) return failed();
    if (generateBlockLevels(context, t, firstFace, base, topLevel) ||
        generateSharedExponentLevels(context, t, firstFace, base, topLevel)) {
        // The new levels live in their CPU copies until the upload.
        for (uint32_t f = 0; f < record->allocatedFaces; ++f) record->levelMask[f] &= ~built;
        return 1;
    }
    const uint32_t faces = record->faceCount < record->allocatedFaces ? record->faceCount : record->allocatedFaces;
    for (uint32_t f = firstFace; f < faces; ++f) {
        if (record->levelMask[f] & bit(base)) continue;
        if (!hwTextureEnsureLevel(context, hw, t, f, base)) return failed();
        if (TextureImage* image = textureImage(t, f, base)) resetDirtyBox(image);
    }
    RM_VIEW_V7Q* view = record->shaderView;
    const uint32_t savedFirst = view->FirstSubresource, savedCount = view->MipCount, savedLayers = view->ArrayCount;
    view->FirstSubresource = base;
    view->MipCount = topLevel - base + 1;
    if (view->ViewDimension == RESOURCE_DIMENSION_CUBE) view->ArrayCount = (savedLayers ? savedLayers : 1) * 6;
    const bool ok = rmGenerateViewMipmapsEntry_v7q(&hw->part.server, view, kFilterLinear) == 0;
    view->FirstSubresource = savedFirst;
    view->MipCount = savedCount;
    view->ArrayCount = savedLayers;
    for (uint32_t f = firstFace; f < faces; ++f) record->levelMask[f] |= built;
    if (!ok) return failed();
    for (uint32_t f = firstFace; f < faces; ++f)
        if (record->levelMask[f] & bit(base)) hwTextureDropCpuCopy(t, f, base);
    return 1;
}

void hwFillTextureCopyHooks(DriverHookTable* t) {
    t->CopyTexImage1D = hwCopyTexImage1D;
    t->CopyTexImage2D = hwCopyTexImage2D;
    t->CopyTexSubImage1D = hwCopyTexSubImage1D;
    t->CopyTexSubImage2D = hwCopyTexSubImage2D;
    t->CopyTexSubImage3D = hwCopyTexSubImage3D;
    t->GenerateMipmap = hwGenerateMipmap;
}
