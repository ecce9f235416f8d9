// Region updates of defined levels (glTexSubImage1D/2D/3D after their
// checks): straight to the hardware as a pending source when the level is
// resident and the data needs no conversion, else into the CPU copy, whose
// dirty box says what the hardware still lacks.
#include "gl/pixel/texture/texture_sub_image.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_mipmap.h"
#include "gl/pixel/texture/texture_upload.h"
#include "gl/pixel/pixel_image.h"

namespace {

constexpr int32_t kWorkaroundUnpackShadow = 4;

FormatIndex formatOf(uint32_t format, uint32_t type) {
    uint8_t sized = 0;
    return formatIndexFromFormatType(format, type, &sized);
}

int64_t bytesPerPixel(FormatIndex index) { return (int64_t(formatDesc(index).bitsPerPixel) + 7) / 8; }

// One region update: the records it touches (with the offset of each
// one's source slice) and what the hook is told.
struct Region {
    TextureObject* texture;
    uint32_t face;  // the record the conversion writes, and the hook's face
    uint32_t level;
    int32_t x, y, z, width, height, depth;
    FormatIndex source;
    BufferObject* buffer;
    uint64_t pixels;
    int kind;  // 1, 2 or 3: the member
    bool askSwizzle;
    struct Touched {
        uint32_t record;
        uint64_t offset;
        int32_t box[6];
    };
    std::vector<Touched> touched;
};

BufferObject* boundUnpackBuffer(GLContext* context, bool* missing) {
    *missing = false;
    const uint32_t name = unpackBufferNameInForce(context);
    if (name == 0) return nullptr;
    BufferObject* buffer = bufferLookup(context, name);
    *missing = buffer == nullptr;
    return buffer;
}

bool resident(GLContext* context, const Region& r) {
    return context->hooks.IsTextureLevelResident &&
           context->hooks.IsTextureLevelResident(context, r.texture, r.face, r.level) != 0;
}

// The conversion into the CPU copy; false when the source could not be read.
bool convert(GLContext* context, Region& r) {
    TextureImage* image = textureImage(r.texture, r.face, r.level);
    PixelImage* d = contextPixelImage(context);
    if (!image || !d || !allocTextureImageData(context, r.texture, r.face, r.level)) return false;
    const uint8_t* base = nullptr;
    bool mapped = false;
    if (!r.buffer) {
        base = reinterpret_cast<const uint8_t*>(uintptr_t(r.pixels));
    } else if (context->workaroundCode == kWorkaroundUnpackShadow && r.buffer->cpuCopy) {
        base = r.buffer->cpuCopy + r.pixels;
    } else {
        void* address = context->hooks.MapBuffer ? context->hooks.MapBuffer(context, r.buffer) : nullptr;
        mapped = true;
        if (address) base = static_cast<const uint8_t*>(address) + r.pixels;
    }
    if (base) {
        initTexelSourceDesc(context, d, r.width, r.height, r.depth, r.source, uint64_t(uintptr_t(base)));
        dropClientImages(d, r.texture);
        // A 1D array's region starts at the record of its first layer (the
        // face), and the layers after it follow in the level's one block:
        // the second offset is spent already.
        const int32_t y = r.texture->targetIndex == kTexture1DArray ? 0 : r.y;
        initTextureSubImageDestDesc(context, d, r.texture, r.face, r.level, r.x, y, r.face == 0 ? r.z : 0);
        pixelImageClientLayout(context, d);
        pixelImageTextureLayout(context, d);
        if (r.askSwizzle && !d->swapBytes)
            d->useUploadSwizzle = context->hooks.SelectUploadFormat &&
                                  context->hooks.SelectUploadFormat(context, r.texture, r.face, r.level);
        pixelImageConvertSimple(context, d, formatIsIntegerForUpload(image->storageFormatIndex) ? 0 : 1);
    }
    if (mapped && context->hooks.UnmapBuffer) context->hooks.UnmapBuffer(context, r.buffer);
    image->pendingData = 0;
    return base != nullptr;
}

void clearPending(GLContext* context, TextureImage* image) {
    releaseImageUnpackBuffer(context, image, nullptr, 0);
    image->pendingWidth = image->pendingHeight = image->pendingDepth = 0;
}

void callHook(GLContext* context, const Region& r) {
    switch (r.kind) {
    case 1:
        if (context->hooks.TexSubImage1D) context->hooks.TexSubImage1D(context, r.texture, r.level, r.x, r.width);
        break;
    case 2:
        if (context->hooks.TexSubImage2D)
            context->hooks.TexSubImage2D(context, r.texture, r.face, r.level, r.x, r.y, r.width, r.height);
        break;
    default:
        if (context->hooks.TexSubImage3D)
            context->hooks.TexSubImage3D(context, r.texture, r.face, r.level, r.x, r.y, r.z, r.width, r.height,
                                         r.depth);
        break;
    }
}

void update(GLContext* context, Region& r) {
    TextureObject* texture = r.texture;
    TextureImage* image = textureImage(texture, r.face, r.level);
    if (!image) return;
    bool converted = false;
    if (texUploadNeedsConversion(context, r.source, image->storageFormatIndex, r.width, r.height) ||
        !resident(context, r)) {
        if (!convert(context, r)) return;
        converted = true;
    } else {
        for (const Region::Touched& t : r.touched) {
            TextureImage* record = textureImage(texture, t.record, r.level);
            if (!record) continue;
            releaseImageUnpackBuffer(context, record, r.buffer, r.pixels + t.offset);
            record->pendingWidth = r.width;
            record->pendingHeight = r.height;
            record->pendingDepth = r.depth;
        }
    }
    for (const Region::Touched& t : r.touched) {
        TextureImage* record = textureImage(texture, t.record, r.level);
        if (!record) continue;
        if (texture->levelDirtyMask && t.record < texture->faceCount && r.level < 32)
            texture->levelDirtyMask[t.record] |= 1u << r.level;
        if (record->data || record->pendingBuffer || record->pendingData) growTextureDirtyBox(record, t.box);
    }
    callHook(context, r);
    if (resident(context, r)) {
        const int32_t layers =
            image->layerCount > 1 && textureIndexIsLayered(texture->targetIndex) ? image->layerCount : 1;
        for (int32_t layer = 0; layer < layers; ++layer)
            freeTextureImageData(texture, layers > 1 ? uint32_t(layer) : r.face, r.level);
        for (const Region::Touched& t : r.touched) {
            TextureImage* record = textureImage(texture, t.record, r.level);
            if (!record) continue;
            clearTextureLevelDirty(texture, t.record, r.level);
            clearPending(context, record);
        }
    } else {
        if (!converted) convert(context, r);
        for (const Region::Touched& t : r.touched)
            if (TextureImage* record = textureImage(texture, t.record, r.level)) clearPending(context, record);
    }
    if (texture->params.autoGenerateMipmap && int64_t(r.level) == texture->params.baseLevel)
        generateMipmap(context, texture, r.face, texture->params.baseLevel);
    markTextureUnitsChanged(context, texture);
    ++texture->changeSerial;
}

// The common front of the three members: checks, the source, the buffer.
bool prepare(GLContext* context, Region& r, uint32_t format, uint32_t type, const void* pixels) {
    const bool check = glChecksArguments(context);
    if (check && !validateTexSubImageRegion(context, r.texture, r.face, int32_t(r.level), r.x, r.y, r.z, r.width,
                                            r.height, r.depth, format, type, 1))
        return false;
    if (!check && int64_t(r.width) * r.height * r.depth == 0) return false;
    r.source = formatOf(format, type);
    r.pixels = uint64_t(uintptr_t(pixels));
    bool missing = false;
    r.buffer = boundUnpackBuffer(context, &missing);
    if (missing || (!r.buffer && !pixels)) return false;
    if (r.buffer && check &&
        !validateUnpackBufferRange(context, r.texture, r.width, r.height, r.depth, r.source, type, r.buffer, r.pixels))
        return false;
    return textureImage(r.texture, r.face, r.level) != nullptr;
}

}  // namespace

void implTexSubImage3D(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t xoffset,
                       int32_t yoffset, int32_t zoffset, int32_t width, int32_t height, int32_t depth, uint32_t format,
                       uint32_t type, const void* pixels) {
    if (!texture || level < 0) return;
    // A view writes into the texture whose storage it uses, as the 2D
    // member does: its level 0 is the owner's first level of the view, and
    // the layers of an array view start at its first layer.
    const TextureTargetIndex index = texture->targetIndex;
    TextureObject* owner = texture;
    if (texture->isView) {
        owner = textureStorageOwner(context, texture);
        if (!owner) return;
        level += texture->params.viewMinLevel;
        if (index == kTexture2DArray || index == kTextureCubeMapArray) zoffset += texture->params.viewMinLayer;
    }
    Region r{owner, face, uint32_t(level), xoffset, yoffset, zoffset, width, height, depth, 0, nullptr, 0, 3, true, {}};
    if (!prepare(context, r, format, type, pixels)) return;
    if (index == kTexture2DArray || index == kTextureCubeMapArray) {
        // One record per layer, each reading its own slice of the source.
        const int64_t slice = int64_t(width) * height * bytesPerPixel(r.source);
        for (int32_t layer = zoffset; layer < zoffset + depth; ++layer)
            r.touched.push_back({uint32_t(layer),
                                 uint64_t(int64_t(layer - zoffset) * slice),
                                 {xoffset, xoffset + width, yoffset, yoffset + height, 0, 1}});
        r.face = 0;
    } else {
        r.touched.push_back({face, 0, {xoffset, xoffset + width, yoffset, yoffset + height, zoffset, zoffset + depth}});
    }
    update(context, r);
}

void implTexSubImage2D(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t xoffset,
                       int32_t yoffset, int32_t width, int32_t height, uint32_t format, uint32_t type,
                       const void* pixels) {
    if (!texture || level < 0) return;
    // A view writes into the texture whose storage it uses: its first
    // level and layer are where the view's level 0 and face 0 are.
    TextureObject* owner = texture;
    if (texture->isView) {
        owner = textureStorageOwner(context, texture);
        if (!owner) return;
        level += texture->params.viewMinLevel;
        face += uint32_t(texture->params.viewMinLayer);
    }
    Region r{owner, face, uint32_t(level), xoffset, yoffset, 0, width, height, 1, 0, nullptr, 0, 2, true, {}};
    if (!prepare(context, r, format, type, pixels)) return;
    TextureImage* image = textureImage(owner, face, uint32_t(level));
    if (image && r.source != image->storageFormatIndex) image->uploadFormatIndex = r.source;
    if (owner->targetIndex == kTexture1DArray) {
        const int64_t row = int64_t(width) * bytesPerPixel(r.source);
        for (int32_t layer = yoffset; layer < yoffset + height; ++layer)
            r.touched.push_back(
                {uint32_t(layer), uint64_t(int64_t(layer - yoffset) * row), {xoffset, xoffset + width, 0, 1, 0, 1}});
    } else {
        // Through a view into an array owner the record is the layer the
        // hook is told about, so the two agree.
        r.touched.push_back({face, 0, {xoffset, xoffset + width, yoffset, yoffset + height, 0, 1}});
    }
    update(context, r);
}

void implTexSubImage1D(GLContext* context, TextureObject* texture, int32_t level, int32_t xoffset, int32_t width,
                       uint32_t format, uint32_t type, const void* pixels) {
    if (!texture || level < 0) return;
    Region r{texture, 0, uint32_t(level), xoffset, 0, 0, width, 1, 1, 0, nullptr, 0, 1, false, {}};
    if (!prepare(context, r, format, type, pixels)) return;
    r.touched.push_back({0, 0, {xoffset, xoffset + width, 0, 1, 0, 1}});
    update(context, r);
}
