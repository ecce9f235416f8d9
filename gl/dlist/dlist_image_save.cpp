// Images in display lists: the stored image record, the raster images
// (glBitmap, glPolygonStipple, glDrawPixels), the texture image, sub-image,
// copy and compressed commands, and the sub-images of direct state access.
// Each image command keeps its scalar arguments, the image's size and the
// compact image; replay hands the stored image to the command's entry,
// which reads it with the tight unpack state while the list executes.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_image_record.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_param_counts.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_state_fields.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/name_table.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/pixel_buffer_memory.h"
#include "gl/objects/texture_object.h"
#include "gl/context/pixel_store.h"
#include "gl/pixel/pixel_unpack.h"

using dlfields::at;
using dlfields::executing;
using dlfields::pack;
using dlfields::refusedInsideBeginEnd;
using dlimage::imageArea;
using dlimage::StoredImage;

// ---- The image record ----------------------------------------------------------------

namespace {

int64_t roundUp(int64_t value, int64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Bytes of the source the copy reads under the unpack state, from the
// pointer on: the end of the last pixel of the last row.
uint64_t sourceExtent(const GLContext* context, const StoredImage& image) {
    if (image.raw) return image.area;
    const PixelStoreRecord& u = unpackStateInForce(context);
    const int64_t alignment = u.alignment > 0 ? u.alignment : 1;
    const int64_t skipRows = u.skipRows > 0 ? u.skipRows : 0, skipPixels = u.skipPixels > 0 ? u.skipPixels : 0;
    const int64_t rowLength = u.rowLength > 0 ? u.rowLength : image.width;
    if (image.type == GL_BITMAP) {
        const int64_t n = imageByteSize(8, 1, image.format, GL_BITMAP);
        const int64_t stride = roundUp((rowLength * n + 7) / 8, alignment);
        return uint64_t((skipRows + image.height - 1) * stride + ((skipPixels + image.width) * n + 7) / 8);
    }
    const int64_t pixel = imageByteSize(1, 1, image.format, image.type);
    const int64_t stride = roundUp(rowLength * pixel, alignment);
    return uint64_t((skipRows + int64_t(image.height) * image.depth - 1) * stride + (skipPixels + image.width) * pixel);
}

bool readsSource(const StoredImage& image, bool bufferNamed) {
    return image.area > 0 && (image.pixels || bufferNamed || !image.skipNull);
}

}  // namespace

namespace dlimage {

uint64_t imageArea(int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type) {
    if (width <= 0 || height <= 0 || depth <= 0) return 0;
    uint64_t bytes;
    if (type == GL_BITMAP)  // one layer of whole bytes per row
        bytes = (uint64_t(width) + 7) / 8 * uint64_t(height) * imageByteSize(8, 1, format, GL_BITMAP);
    else
        bytes = uint64_t(width) * uint64_t(height) * uint64_t(depth) * imageByteSize(1, 1, format, type);
    return (bytes + 3) & ~uint64_t(3);
}

void recordImages(GLContext* context, DlistOpcode opcode, const void* head, uint32_t headBytes,
                  std::initializer_list<StoredImage> images) {
    uint64_t total = headBytes;
    for (const StoredImage& image : images) total += image.area;
    if (total > dlfields::kMostPayloadBytes) return dlistSaveErrorInvalidValue(context);
    std::vector<std::unique_ptr<PixelBufferMemory>> sources;
    std::vector<const uint8_t*> starts;
    for (const StoredImage& image : images) {
        sources.push_back(std::make_unique<PixelBufferMemory>(context, image.pixels, kBufferPixelUnpack));
        PixelBufferMemory& memory = *sources.back();
        const uint8_t* start = nullptr;
        if (readsSource(image, memory.bufferNamed())) {
            if (memory.bufferNamed() && (!memory.bufferBound() || !memory.holds(sourceExtent(context, image))))
                return dlistSaveErrorInvalidOperation(context);
            start = memory.start();
            if (!start && memory.bufferBound()) return dlistSaveErrorInvalidOperation(context);
        }
        starts.push_back(start);
    }
    DlistNode* node = dlist_alloc_node(context, total);
    if (!node) return;
    node->opcode = opcode;
    uint8_t* payload = dlistNodePayload(node);
    if (headBytes) memcpy(payload, head, headBytes);
    uint8_t* area = payload + headBytes;
    memset(area, 0, size_t(total - headBytes));
    size_t i = 0;
    for (const StoredImage& image : images) {
        if (const uint8_t* start = starts[i++]) {
            if (image.raw)
                memcpy(area, start, size_t(image.area));
            else
                copyClientImageCompact(context, image.width, image.height, image.depth, image.format, image.type, start,
                                       area);
        }
        area += image.area;
    }
    dlist_append_node(context, node);
}

}  // namespace dlimage

// ---- Raster images -------------------------------------------------------------------

void glBitmap_save_body(GLContext* context, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                        GLfloat ymove, const GLubyte* bitmap) {
    EXEC_FIRST(glBitmap, width, height, xorig, yorig, xmove, ymove, bitmap);
    if (width < 0 || height < 0) return dlistSaveErrorInvalidValue(context);
    const uint64_t area = imageArea(width, height, 1, GL_COLOR_INDEX, GL_BITMAP);
    const auto head = pack(width, height, xorig, yorig, xmove, ymove, uint32_t(area));
    dlimage::recordImages(context, kDlBitmap, head.data(), uint32_t(head.size()),
                          {{width, height, 1, GL_COLOR_INDEX, GL_BITMAP, bitmap, area, false}});
}
const uint8_t* dlExecBitmap(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glBitmap, at<GLsizei>(p, 0), at<GLsizei>(p, 4), at<GLfloat>(p, 8), at<GLfloat>(p, 12),
                  at<GLfloat>(p, 16), at<GLfloat>(p, 20), p + 28);
    return p + 28 + at<uint32_t>(p, 24);
}

// The 32 x 32 pattern, 4 bytes a row; a null mask keeps zeros.
void glPolygonStipple_save_body(GLContext* context, const GLubyte* mask) {
    EXEC_FIRST(glPolygonStipple, mask);
    dlimage::recordImages(context, kDlPolygonStipple, nullptr, 0,
                          {{32, 32, 1, GL_COLOR_INDEX, GL_BITMAP, mask, 128, false}});
}
const uint8_t* dlExecPolygonStipple(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glPolygonStipple, p);
    return p + 128;
}

// A packed type with a format it does not fit is refused at once.
void glDrawPixels_save_body(GLContext* context, GLsizei width, GLsizei height, GLenum format, GLenum type,
                            const void* pixels) {
    EXEC_FIRST(glDrawPixels, width, height, format, type, pixels);
    if (width < 0 || height < 0) return dlistSaveErrorInvalidValue(context);
    uint32_t copyFormat, copyType;
    const uint32_t refused = packedImageCopyPair(format, type, true, &copyFormat, &copyType);
    if (refused == GL_INVALID_OPERATION) return glRecordErrorIn(context, kGLInvalidOperation);
    if (refused) return dlistSaveErrorInvalidEnum(context);
    const uint64_t area = imageArea(width, height, 1, format, type);
    const auto head = pack(width, height, format, type, uint32_t(area));
    dlimage::recordImages(context, kDlDrawPixels, head.data(), uint32_t(head.size()),
                          {{width, height, 1, copyFormat, copyType, pixels, area, false}});
}
const uint8_t* dlExecDrawPixels(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glDrawPixels, at<GLsizei>(p, 0), at<GLsizei>(p, 4), at<GLenum>(p, 8), at<GLenum>(p, 12), p + 20);
    return p + 20 + at<uint32_t>(p, 16);
}

// ---- Texture images ------------------------------------------------------------------

namespace {

bool cubeFace(GLenum target) {
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

// What a texture image command does with its target in GL_COMPILE mode.
enum class TargetUse { kRecord, kAtOnce, kRefused };
TargetUse textureImageTarget(GLenum target, int dims, bool subImage) {
    switch (dims) {
    case 1:
        if (target == GL_TEXTURE_1D) return TargetUse::kRecord;
        if (!subImage && target == GL_PROXY_TEXTURE_1D) return TargetUse::kAtOnce;
        break;
    case 2:
        if (target == GL_TEXTURE_2D || cubeFace(target)) return TargetUse::kRecord;
        if (!subImage && (target == GL_PROXY_TEXTURE_2D || target == GL_PROXY_TEXTURE_CUBE_MAP))
            return TargetUse::kAtOnce;
        break;
    default:
        if (target == GL_TEXTURE_3D) return TargetUse::kRecord;
        if (!subImage && target == GL_PROXY_TEXTURE_3D) return TargetUse::kAtOnce;
        break;
    }
    return TargetUse::kRefused;
}

// The bytes of one 4 x 4 block of the compressed formats a list keeps; 0
// for any other.
int32_t compressedBlockBytes(GLenum format) {
    switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_LUMINANCE_LATC1_EXT:
    case GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT:
    case GL_COMPRESSED_RED_RGTC1:
    case GL_COMPRESSED_SIGNED_RED_RGTC1: return 8;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT:
    case GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT:
    case GL_COMPRESSED_RG_RGTC2:
    case GL_COMPRESSED_SIGNED_RG_RGTC2: return 16;
    default: return 0;
    }
}

// 0 when a compressed image of this size may be kept, else the error its
// node records: an unknown format, or a size other than the blocks the
// region covers (counted in 64 bits; a negative size is never kept).
uint32_t compressedSizeCheck(GLenum format, GLsizei width, GLsizei height, GLsizei imageSize) {
    const int64_t block = compressedBlockBytes(format);
    if (block == 0) return GL_INVALID_ENUM;
    const int64_t expected = (int64_t(width) + 3) / 4 * ((int64_t(height) + 3) / 4) * block;
    return expected != imageSize || imageSize < 0 ? uint32_t(GL_INVALID_VALUE) : 0u;
}

StoredImage compressedData(const void* data, GLsizei imageSize) {
    StoredImage image{};
    image.pixels = data;
    image.area = uint64_t(imageSize);
    image.skipNull = true;
    image.raw = true;
    return image;
}

// The level's format needs depth (and stencil) bits the visual lacks.
bool copyNeedsMissingBits(GLContext* context, GLenum target, GLint level) {
    const bool face = cubeFace(target);
    const TextureTargetIndex index = target == GL_TEXTURE_1D   ? kTexture1D
                                     : target == GL_TEXTURE_3D ? kTexture3D
                                     : face                    ? kTextureCubeMap
                                                               : kTexture2D;
    const TextureObject* texture = boundTexture(context, context->state.texture.activeUnit, index);
    const TextureImage* image =
        texture ? textureImage(texture, face ? target - GL_TEXTURE_CUBE_MAP_POSITIVE_X : 0, uint32_t(level)) : nullptr;
    if (!image) return false;
    const FormatDesc& desc = formatDesc(image->formatIndex < kFormatIndexCount ? image->formatIndex : kFormatNone);
    if (desc.depth.bits && context->visual.depthBits <= 0) return true;
    return desc.depth.bits && desc.stencil.bits && context->visual.stencilBits <= 0;
}

}  // namespace

#define TEX_IMAGE_TARGET(cmd, dims, sub, ...)                                \
    if (executing(context)) {                                                \
        EXEC_FIRST(cmd, __VA_ARGS__);                                        \
    } else {                                                                 \
        switch (textureImageTarget(target, dims, sub)) {                     \
        case TargetUse::kRecord: break;                                      \
        case TargetUse::kAtOnce: DLIST_EXECUTE(cmd, __VA_ARGS__); return;    \
        case TargetUse::kRefused: return dlistSaveErrorInvalidEnum(context); \
        }                                                                    \
    }

void glTexImage1D_save_body(GLContext* context, GLenum target, GLint level, GLint internalformat, GLsizei width,
                            GLint border, GLenum format, GLenum type, const void* pixels) {
    TEX_IMAGE_TARGET(glTexImage1D, 1, false, target, level, internalformat, width, border, format, type, pixels);
    const uint64_t area = imageArea(width, 1, 1, format, type);
    const auto head = pack(target, level, internalformat, width, border, format, type, uint32_t(area));
    dlimage::recordImages(context, kDlTexImage1D, head.data(), uint32_t(head.size()),
                          {{width, 1, 1, format, type, pixels, area, true}});
}
const uint8_t* dlExecTexImage1D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glTexImage1D, at<GLenum>(p, 0), at<GLint>(p, 4), at<GLint>(p, 8), at<GLsizei>(p, 12),
                  at<GLint>(p, 16), at<GLenum>(p, 20), at<GLenum>(p, 24), p + 32);
    return p + 32 + at<uint32_t>(p, 28);
}

void glTexImage2D_save_body(GLContext* context, GLenum target, GLint level, GLint internalformat, GLsizei width,
                            GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
    TEX_IMAGE_TARGET(glTexImage2D, 2, false, target, level, internalformat, width, height, border, format, type,
                     pixels);
    const uint64_t area = imageArea(width, height, 1, format, type);
    const auto head = pack(target, level, internalformat, width, height, border, format, type, uint32_t(area));
    dlimage::recordImages(context, kDlTexImage2D, head.data(), uint32_t(head.size()),
                          {{width, height, 1, format, type, pixels, area, true}});
}
const uint8_t* dlExecTexImage2D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glTexImage2D, at<GLenum>(p, 0), at<GLint>(p, 4), at<GLint>(p, 8), at<GLsizei>(p, 12),
                  at<GLsizei>(p, 16), at<GLint>(p, 20), at<GLenum>(p, 24), at<GLenum>(p, 28), p + 36);
    return p + 36 + at<uint32_t>(p, 32);
}

void glTexImage3D_save_body(GLContext* context, GLenum target, GLint level, GLint internalformat, GLsizei width,
                            GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type,
                            const void* pixels) {
    TEX_IMAGE_TARGET(glTexImage3D, 3, false, target, level, internalformat, width, height, depth, border, format, type,
                     pixels);
    uint32_t copyFormat, copyType;
    if (!saveImage3DCheck(context, format, type, &copyFormat, &copyType)) return;
    const uint64_t area = imageArea(width, height, depth, format, type);
    const auto head = pack(target, level, internalformat, width, height, depth, border, format, type, uint32_t(area));
    dlimage::recordImages(context, kDlTexImage3D, head.data(), uint32_t(head.size()),
                          {{width, height, depth, copyFormat, copyType, pixels, area, true}});
}
const uint8_t* dlExecTexImage3D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glTexImage3D, at<GLenum>(p, 0), at<GLint>(p, 4), at<GLint>(p, 8), at<GLsizei>(p, 12),
                  at<GLsizei>(p, 16), at<GLsizei>(p, 20), at<GLint>(p, 24), at<GLenum>(p, 28), at<GLenum>(p, 32),
                  p + 40);
    return p + 40 + at<uint32_t>(p, 36);
}

// Sub-images read the caller's pointer whenever the image has bytes.
void glTexSubImage1D_save_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLsizei width,
                               GLenum format, GLenum type, const void* pixels) {
    TEX_IMAGE_TARGET(glTexSubImage1D, 1, true, target, level, xoffset, width, format, type, pixels);
    const uint64_t area = imageArea(width, 1, 1, format, type);
    const auto head = pack(target, level, xoffset, width, format, type, uint32_t(area));
    dlimage::recordImages(context, kDlTexSubImage1D, head.data(), uint32_t(head.size()),
                          {{width, 1, 1, format, type, pixels, area, false}});
}
const uint8_t* dlExecTexSubImage1D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glTexSubImage1D, at<GLenum>(p, 0), at<GLint>(p, 4), at<GLint>(p, 8), at<GLsizei>(p, 12),
                  at<GLenum>(p, 16), at<GLenum>(p, 20), p + 28);
    return p + 28 + at<uint32_t>(p, 24);
}

void glTexSubImage2D_save_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                               GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
    TEX_IMAGE_TARGET(glTexSubImage2D, 2, true, target, level, xoffset, yoffset, width, height, format, type, pixels);
    const uint64_t area = imageArea(width, height, 1, format, type);
    const auto head = pack(target, level, xoffset, yoffset, width, height, format, type, uint32_t(area));
    dlimage::recordImages(context, kDlTexSubImage2D, head.data(), uint32_t(head.size()),
                          {{width, height, 1, format, type, pixels, area, false}});
}
const uint8_t* dlExecTexSubImage2D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glTexSubImage2D, at<GLenum>(p, 0), at<GLint>(p, 4), at<GLint>(p, 8), at<GLint>(p, 12),
                  at<GLsizei>(p, 16), at<GLsizei>(p, 20), at<GLenum>(p, 24), at<GLenum>(p, 28), p + 36);
    return p + 36 + at<uint32_t>(p, 32);
}

void glTexSubImage3D_save_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                               GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                               const void* pixels) {
    TEX_IMAGE_TARGET(glTexSubImage3D, 3, true, target, level, xoffset, yoffset, zoffset, width, height, depth, format,
                     type, pixels);
    uint32_t copyFormat, copyType;
    if (!saveImage3DCheck(context, format, type, &copyFormat, &copyType)) return;
    const uint64_t area = imageArea(width, height, depth, format, type);
    const auto head =
        pack(target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, uint32_t(area));
    dlimage::recordImages(context, kDlTexSubImage3D, head.data(), uint32_t(head.size()),
                          {{width, height, depth, copyFormat, copyType, pixels, area, false}});
}
const uint8_t* dlExecTexSubImage3D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glTexSubImage3D, at<GLenum>(p, 0), at<GLint>(p, 4), at<GLint>(p, 8), at<GLint>(p, 12),
                  at<GLint>(p, 16), at<GLsizei>(p, 20), at<GLsizei>(p, 24), at<GLsizei>(p, 28), at<GLenum>(p, 32),
                  at<GLenum>(p, 36), p + 44);
    return p + 44 + at<uint32_t>(p, 40);
}

// ---- Copies into textures: the arguments only -----------------------------------------

namespace {

// In GL_COMPILE mode: the target, then a depth internal format needs depth
// bits (else the list keeps GL_INVALID_OPERATION), a depth-stencil one
// depth and stencil bits (else GL_INVALID_OPERATION at once).
bool copyImageAccepted(GLContext* context, GLenum target, int dims, GLenum internalformat) {
    if (textureImageTarget(target, dims, true) != TargetUse::kRecord) {
        dlistSaveErrorInvalidEnum(context);
        return false;
    }
    const bool depth = context->visual.depthBits > 0, stencil = context->visual.stencilBits > 0;
    if (internalformat == GL_DEPTH_STENCIL || internalformat == GL_DEPTH24_STENCIL8) {
        if (depth && stencil) return true;
        glRecordErrorIn(context, kGLInvalidOperation);
        return false;
    }
    const bool depthFormat = internalformat == GL_DEPTH_COMPONENT ||
                             (internalformat >= GL_DEPTH_COMPONENT16 && internalformat <= GL_DEPTH_COMPONENT32);
    if (!depthFormat || depth) return true;
    dlistSaveErrorInvalidOperation(context);
    return false;
}

}  // namespace

void glCopyTexImage1D_save_body(GLContext* context, GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                                GLsizei width, GLint border) {
    EXEC_FIRST(glCopyTexImage1D, target, level, internalformat, x, y, width, border);
    if (!executing(context) && !copyImageAccepted(context, target, 1, internalformat)) return;
    dlfields::recordFields(context, kDlCopyTexImage1D, target, level, internalformat, x, y, width, border);
}
REPLAY_FIELDS(dlExecCopyTexImage1D, glCopyTexImage1D, true, GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLint)

void glCopyTexImage2D_save_body(GLContext* context, GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                                GLsizei width, GLsizei height, GLint border) {
    EXEC_FIRST(glCopyTexImage2D, target, level, internalformat, x, y, width, height, border);
    if (!executing(context) && !copyImageAccepted(context, target, 2, internalformat)) return;
    dlfields::recordFields(context, kDlCopyTexImage2D, target, level, internalformat, x, y, width, height, border);
}
REPLAY_FIELDS(dlExecCopyTexImage2D, glCopyTexImage2D, true, GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLsizei,
              GLint)

// A level outside the texture's levels is refused at once in both modes; in
// GL_COMPILE mode the target, and the depth (and stencil) bits the bound
// level's format needs, are checked as well.
#define COPY_TEX_SUB_CHECK(cmd, dims, ...)                                                                           \
    if (level < 0 || uint32_t(level) >= context->limits.maxTextureLevels)                                            \
        return glRecordErrorIn(context, kGLInvalidValue);                                                            \
    if (executing(context)) {                                                                                        \
        EXEC_FIRST(cmd, __VA_ARGS__);                                                                                \
    } else {                                                                                                         \
        if (textureImageTarget(target, dims, true) != TargetUse::kRecord) return dlistSaveErrorInvalidEnum(context); \
        if (copyNeedsMissingBits(context, target, level)) return dlistSaveErrorInvalidOperation(context);            \
    }

void glCopyTexSubImage1D_save_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint x, GLint y,
                                   GLsizei width) {
    COPY_TEX_SUB_CHECK(glCopyTexSubImage1D, 1, target, level, xoffset, x, y, width);
    dlfields::recordFields(context, kDlCopyTexSubImage1D, target, level, xoffset, x, y, width);
}
REPLAY_FIELDS(dlExecCopyTexSubImage1D, glCopyTexSubImage1D, true, GLenum, GLint, GLint, GLint, GLint, GLsizei)

void glCopyTexSubImage2D_save_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                   GLint x, GLint y, GLsizei width, GLsizei height) {
    COPY_TEX_SUB_CHECK(glCopyTexSubImage2D, 2, target, level, xoffset, yoffset, x, y, width, height);
    dlfields::recordFields(context, kDlCopyTexSubImage2D, target, level, xoffset, yoffset, x, y, width, height);
}
REPLAY_FIELDS(dlExecCopyTexSubImage2D, glCopyTexSubImage2D, true, GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei,
              GLsizei)

void glCopyTexSubImage3D_save_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                   GLint zoffset, GLint x, GLint y, GLsizei width, GLsizei height) {
    COPY_TEX_SUB_CHECK(glCopyTexSubImage3D, 3, target, level, xoffset, yoffset, zoffset, x, y, width, height);
    dlfields::recordFields(context, kDlCopyTexSubImage3D, target, level, xoffset, yoffset, zoffset, x, y, width,
                           height);
}
REPLAY_FIELDS(dlExecCopyTexSubImage3D, glCopyTexSubImage3D, true, GLenum, GLint, GLint, GLint, GLint, GLint, GLint,
              GLsizei, GLsizei)

// ---- Compressed images: the data as given ---------------------------------------------

void glCompressedTexImage2D_save_body(GLContext* context, GLenum target, GLint level, GLenum internalformat,
                                      GLsizei width, GLsizei height, GLint border, GLsizei imageSize,
                                      const void* data) {
    TEX_IMAGE_TARGET(glCompressedTexImage2D, 2, false, target, level, internalformat, width, height, border, imageSize,
                     data);
    const uint32_t refused = compressedSizeCheck(internalformat, width, height, imageSize);
    if (refused) return dlistSaveError(context, refused);
    if (border != 0) return dlistSaveErrorInvalidValue(context);
    const auto head = pack(target, level, internalformat, width, height, border, imageSize);
    dlimage::recordImages(context, kDlCompressedTexImage2D, head.data(), uint32_t(head.size()),
                          {compressedData(data, imageSize)});
}
const uint8_t* dlExecCompressedTexImage2D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const GLsizei imageSize = at<GLsizei>(p, 24);
    DLIST_EXECUTE(glCompressedTexImage2D, at<GLenum>(p, 0), at<GLint>(p, 4), at<GLenum>(p, 8), at<GLsizei>(p, 12),
                  at<GLsizei>(p, 16), at<GLint>(p, 20), imageSize, p + 28);
    return p + 28 + uint32_t(imageSize);
}

void glCompressedTexSubImage2D_save_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                         GLsizei width, GLsizei height, GLenum format, GLsizei imageSize,
                                         const void* data) {
    TEX_IMAGE_TARGET(glCompressedTexSubImage2D, 2, true, target, level, xoffset, yoffset, width, height, format,
                     imageSize, data);
    const uint32_t refused = compressedSizeCheck(format, width, height, imageSize);
    if (refused) return dlistSaveError(context, refused);
    const auto head = pack(target, level, xoffset, yoffset, width, height, format, imageSize);
    dlimage::recordImages(context, kDlCompressedTexSubImage2D, head.data(), uint32_t(head.size()),
                          {compressedData(data, imageSize)});
}
const uint8_t* dlExecCompressedTexSubImage2D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const GLsizei imageSize = at<GLsizei>(p, 28);
    DLIST_EXECUTE(glCompressedTexSubImage2D, at<GLenum>(p, 0), at<GLint>(p, 4), at<GLint>(p, 8), at<GLint>(p, 12),
                  at<GLsizei>(p, 16), at<GLsizei>(p, 20), at<GLenum>(p, 24), imageSize, p + 32);
    return p + 32 + uint32_t(imageSize);
}

// The one- and three-dimensional compressed forms are never kept: the list
// reports GL_INVALID_OPERATION in their place, and nothing runs now.
void glCompressedTexImage1D_save_body(GLContext* context, GLenum, GLint, GLenum, GLsizei, GLint, GLsizei, const void*) {
    dlistSaveErrorInvalidOperation(context);
}
void glCompressedTexImage3D_save_body(GLContext* context, GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint,
                                      GLsizei, const void*) {
    dlistSaveErrorInvalidOperation(context);
}
void glCompressedTexSubImage1D_save_body(GLContext* context, GLenum, GLint, GLint, GLsizei, GLenum, GLsizei,
                                         const void*) {
    dlistSaveErrorInvalidOperation(context);
}
void glCompressedTexSubImage3D_save_body(GLContext* context, GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei,
                                         GLsizei, GLenum, GLsizei, const void*) {
    dlistSaveErrorInvalidOperation(context);
}

// ---- Sub-images of direct state access ------------------------------------------------

namespace {

// The texture a name has in GL_COMPILE mode; null for a name without one.
const TextureObject* compiledTexture(GLContext* context, GLuint name) {
    void* object = nullptr;
    if (name == 0 || !context->names.textures) return nullptr;
    return nameTableLookup(context, context->names.textures, name, &object) ? static_cast<TextureObject*>(object)
                                                                            : nullptr;
}

}  // namespace

// In GL_COMPILE mode an unknown texture keeps GL_INVALID_OPERATION in the
// command's place.
#define TEXTURE_SUB_IMAGE_TEXTURE(cmd, ...)                    \
    const TextureObject* named = nullptr;                      \
    if (executing(context)) {                                  \
        EXEC_FIRST(cmd, __VA_ARGS__);                          \
    } else if (!(named = compiledTexture(context, texture))) { \
        return dlistSaveErrorInvalidOperation(context);        \
    }

void glTextureSubImage1D_save_body(GLContext* context, GLuint texture, GLint level, GLint xoffset, GLsizei width,
                                   GLenum format, GLenum type, const void* pixels) {
    TEXTURE_SUB_IMAGE_TEXTURE(glTextureSubImage1D, texture, level, xoffset, width, format, type, pixels);
    const uint64_t area = imageArea(width, 1, 1, format, type);
    const auto head = pack(texture, level, xoffset, width, format, type, uint32_t(area));
    dlimage::recordImages(context, kDlTextureSubImage1D, head.data(), uint32_t(head.size()),
                          {{width, 1, 1, format, type, pixels, area, false}});
}
const uint8_t* dlExecTextureSubImage1D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glTextureSubImage1D, at<GLuint>(p, 0), at<GLint>(p, 4), at<GLint>(p, 8), at<GLsizei>(p, 12),
                  at<GLenum>(p, 16), at<GLenum>(p, 20), p + 28);
    return p + 28 + dlfields::wholeWords(at<uint32_t>(p, 24));
}

// The two-dimensional form keeps GL_INVALID_ENUM for a texture that is not
// two-dimensional, rectangle or one-dimensional array.
void glTextureSubImage2D_save_body(GLContext* context, GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                   GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
    TEXTURE_SUB_IMAGE_TEXTURE(glTextureSubImage2D, texture, level, xoffset, yoffset, width, height, format, type,
                              pixels);
    if (named && named->targetIndex != kTexture2D && named->targetIndex != kTextureRectangle &&
        named->targetIndex != kTexture1DArray)
        return dlistSaveErrorInvalidEnum(context);
    const uint64_t area = imageArea(width, height, 1, format, type);
    const auto head = pack(texture, level, xoffset, yoffset, width, height, format, type, uint32_t(area));
    dlimage::recordImages(context, kDlTextureSubImage2D, head.data(), uint32_t(head.size()),
                          {{width, height, 1, format, type, pixels, area, false}});
}
const uint8_t* dlExecTextureSubImage2D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glTextureSubImage2D, at<GLuint>(p, 0), at<GLint>(p, 4), at<GLint>(p, 8), at<GLint>(p, 12),
                  at<GLsizei>(p, 16), at<GLsizei>(p, 20), at<GLenum>(p, 24), at<GLenum>(p, 28), p + 36);
    return p + 36 + dlfields::wholeWords(at<uint32_t>(p, 32));
}

void glTextureSubImage3D_save_body(GLContext* context, GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                   GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                                   GLenum type, const void* pixels) {
    TEXTURE_SUB_IMAGE_TEXTURE(glTextureSubImage3D, texture, level, xoffset, yoffset, zoffset, width, height, depth,
                              format, type, pixels);
    uint32_t copyFormat, copyType;
    if (!saveImage3DCheck(context, format, type, &copyFormat, &copyType)) return;
    const uint64_t area = imageArea(width, height, depth, format, type);
    const auto head =
        pack(texture, level, xoffset, yoffset, zoffset, width, height, depth, format, type, uint32_t(area));
    dlimage::recordImages(context, kDlTextureSubImage3D, head.data(), uint32_t(head.size()),
                          {{width, height, depth, copyFormat, copyType, pixels, area, false}});
}
const uint8_t* dlExecTextureSubImage3D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glTextureSubImage3D, at<GLuint>(p, 0), at<GLint>(p, 4), at<GLint>(p, 8), at<GLint>(p, 12),
                  at<GLint>(p, 16), at<GLsizei>(p, 20), at<GLsizei>(p, 24), at<GLsizei>(p, 28), at<GLenum>(p, 32),
                  at<GLenum>(p, 36), p + 44);
    return p + 44 + dlfields::wholeWords(at<uint32_t>(p, 40));
}

// In GL_COMPILE mode the texture must be two-dimensional or a
// one-dimensional array (else GL_INVALID_ENUM at once); in both modes the
// format and the data size are checked.
void glCompressedTextureSubImage2D_save_body(GLContext* context, GLuint texture, GLint level, GLint xoffset,
                                             GLint yoffset, GLsizei width, GLsizei height, GLenum format,
                                             GLsizei imageSize, const void* data) {
    TEXTURE_SUB_IMAGE_TEXTURE(glCompressedTextureSubImage2D, texture, level, xoffset, yoffset, width, height, format,
                              imageSize, data);
    if (named && named->params.glTarget != GL_TEXTURE_2D && named->params.glTarget != GL_TEXTURE_1D_ARRAY)
        return glRecordErrorIn(context, kGLInvalidEnum);
    const uint32_t refused = compressedSizeCheck(format, width, height, imageSize);
    if (refused) return dlistSaveError(context, refused);
    const auto head = pack(texture, level, xoffset, yoffset, width, height, format, imageSize);
    dlimage::recordImages(context, kDlCompressedTextureSubImage2D, head.data(), uint32_t(head.size()),
                          {compressedData(data, imageSize)});
}
const uint8_t* dlExecCompressedTextureSubImage2D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const GLsizei imageSize = at<GLsizei>(p, 28);
    DLIST_EXECUTE(glCompressedTextureSubImage2D, at<GLuint>(p, 0), at<GLint>(p, 4), at<GLint>(p, 8), at<GLint>(p, 12),
                  at<GLsizei>(p, 16), at<GLsizei>(p, 20), at<GLenum>(p, 24), imageSize, p + 32);
    return p + 32 + uint32_t(imageSize);
}
