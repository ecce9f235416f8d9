// Images: the "DRI_IMAGE" operations over buffer objects of the buffer
// manager, and the format tables they translate with.
#include "gl/context/dri_image.h"

#include <GL/gl.h>
#include <drm_fourcc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gl/dri/dri_driver_api.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_device.h"
#include "gl/context/name_table.h"
#include "gl/hw/hw_texture_share.h"
#include "gl/objects/texture_object.h"
#include "gl/dri/dri_image.h"

// The interface's codes (and the fourccs of the DRM format list) these
// tables are written in.
static_assert(__DRI_IMAGE_FORMAT_RGB565 == 0x1001 && __DRI_IMAGE_FORMAT_XRGB8888 == 0x1002 &&
              __DRI_IMAGE_FORMAT_ARGB8888 == 0x1003 && __DRI_IMAGE_FORMAT_ABGR8888 == 0x1004 &&
              __DRI_IMAGE_FORMAT_XBGR8888 == 0x1005 && __DRI_IMAGE_FORMAT_R8 == 0x1006 &&
              __DRI_IMAGE_FORMAT_GR88 == 0x1007 && __DRI_IMAGE_FORMAT_NONE == 0x1008 &&
              __DRI_IMAGE_FORMAT_ARGB2101010 == 0x100a && __DRI_IMAGE_FORMAT_SARGB8 == 0x100b &&
              __DRI_IMAGE_FORMAT_R16 == 0x100d && __DRI_IMAGE_FORMAT_GR1616 == 0x100e &&
              __DRI_IMAGE_FORMAT_YUYV == 0x100f);
static_assert(DRM_FORMAT_ARGB8888 == 0x34325241 && DRM_FORMAT_ABGR8888 == 0x34324241 &&
              __DRI_IMAGE_FOURCC_SARGB8888 == 0x83324258u && DRM_FORMAT_XRGB8888 == 0x34325258 &&
              DRM_FORMAT_XBGR8888 == 0x34324258 && DRM_FORMAT_RGB565 == 0x36314752 && DRM_FORMAT_YUV410 == 0x39565559 &&
              DRM_FORMAT_YUV411 == 0x31315559 && DRM_FORMAT_YUV420 == 0x32315559 && DRM_FORMAT_YUV422 == 0x36315559 &&
              DRM_FORMAT_YUV444 == 0x34325559 && DRM_FORMAT_NV12 == 0x3231564e && DRM_FORMAT_NV16 == 0x3631564e &&
              DRM_FORMAT_YUYV == 0x56595559 && DRM_FORMAT_R8 == 0x20203852 && DRM_FORMAT_GR88 == 0x38385247 &&
              DRM_FORMAT_R16 == 0x20363152 && DRM_FORMAT_GR1616 == 0x32335247);
static_assert(__DRI_IMAGE_ATTRIB_STRIDE == 0x2000 && __DRI_IMAGE_ATTRIB_OFFSET == 0x200A &&
              __DRI_IMAGE_ATTRIB_MODIFIER_UPPER == 0x200C);
static_assert(__DRI_IMAGE_ERROR_SUCCESS == 0 && __DRI_IMAGE_ERROR_BAD_ALLOC == 1 && __DRI_IMAGE_ERROR_BAD_MATCH == 2 &&
              __DRI_IMAGE_ERROR_BAD_PARAMETER == 3);
// The loader's image list and the operation record as the header lays them.
static_assert(sizeof(__DRIimageList) == 24 && offsetof(__DRIimageList, back) == 8 &&
              offsetof(__DRIimageList, front) == 16);
static_assert(offsetof(__DRIimageExtension, createImageFromName) == 16 &&
              offsetof(__DRIimageExtension, createImageFromRenderbuffer2) == 16 + 21 * sizeof(void*));

namespace {

struct IndexRow {
    uint32_t index, driFormat, bytesPerPixel, glFormat;
};
constexpr IndexRow kIndexRows[] = {
    {2, 0x1001, 2, 127},  {7, 0x1003, 4, 175}, {8, 0x1002, 4, 218},  {9, 0x1004, 4, 146}, {10, 0x1005, 4, 217},
    {12, 0, 2, 333},      {13, 0, 1, 335},     {14, 0, 1, 336},      {20, 0x1006, 1, 22}, {24, 0x100a, 4, 191},
    {25, 0x1007, 2, 106}, {26, 0x100d, 1, 28}, {27, 0x100e, 1, 111},
};

struct CodeRow {
    uint32_t driFormat, index;
};
constexpr CodeRow kCodeRows[] = {
    {0x1001, 2},  {0x1002, 8},  {0x1003, 7},  {0x1004, 9},  {0x1005, 10}, {0x1006, 20}, {0x1007, 25},
    {0x1008, 20}, {0x100a, 24}, {0x100d, 26}, {0x100e, 27}, {0x100f, 12}, {0x1020, 13},
};

constexpr PlanarFormat kPlanar[] = {
    {0x34325241, 0x3002, 1, {{0, 0, 0, 0x1003, 4}}},
    {0x34324241, 0x3002, 1, {{0, 0, 0, 0x1004, 4}}},
    {0x83324258, 0x3002, 1, {{0, 0, 0, 0x100b, 4}}},
    {0x34325258, 0x3001, 1, {{0, 0, 0, 0x1002, 4}}},
    {0x34324258, 0x3001, 1, {{0, 0, 0, 0x1005, 4}}},
    {0x36314752, 0x3001, 1, {{0, 0, 0, 0x1001, 2}}},
    {0x39565559, 0x3003, 3, {{0, 0, 0, 0x1006, 1}, {1, 2, 2, 0x1006, 1}, {2, 2, 2, 0x1006, 1}}},
    {0x31315559, 0x3003, 3, {{0, 0, 0, 0x1006, 1}, {1, 2, 0, 0x1006, 1}, {2, 2, 0, 0x1006, 1}}},
    {0x32315559, 0x3003, 3, {{0, 0, 0, 0x1006, 1}, {1, 1, 1, 0x1006, 1}, {2, 1, 1, 0x1006, 1}}},
    {0x36315559, 0x3003, 3, {{0, 0, 0, 0x1006, 1}, {1, 1, 0, 0x1006, 1}, {2, 1, 0, 0x1006, 1}}},
    {0x34325559, 0x3003, 3, {{0, 0, 0, 0x1006, 1}, {1, 0, 0, 0x1006, 1}, {2, 0, 0, 0x1006, 1}}},
    {0x3231564e, 0x3004, 1, {{0, 0, 0, 0x1020, 1}}},
    {0x3631564e, 0x3004, 2, {{0, 0, 0, 0x1006, 1}, {1, 1, 0, 0x1007, 2}}},
    {0x56595559, 0x3004, 1, {{0, 0, 0, 0x100f, 2}}},
    {0x20203852, 0x3006, 1, {{0, 0, 0, 0x1006, 1}}},
    {0x38385247, 0x3007, 1, {{0, 0, 0, 0x1007, 2}}},
    {0x20363152, 0x3006, 1, {{0, 0, 0, 0x100d, 2}}},
    {0x32335247, 0x3007, 1, {{0, 0, 0, 0x100e, 4}}},
};

const IndexRow* indexRow(uint32_t index) {
    for (const IndexRow& r : kIndexRows)
        if (r.index == index) return &r;
    return nullptr;
}

QV_BUFMGR* bufmgrOf(__DRIscreen* screen) { return screen && screen->priv ? screen->priv->bufmgr : nullptr; }

// A record for the DRI format; null when the format has no index.
__DRIimage* newImage(uint32_t driFormat, void* loaderPrivate) {
    const uint32_t index = imageFormatIndexOfDriFormat(driFormat);
    if (!index) return nullptr;
    auto* image = static_cast<__DRIimage*>(calloc(1, sizeof(__DRIimage)));
    if (!image) return nullptr;
    image->formatIndex = index;
    image->driFormat = imageDriFormatOfIndex(index) ? imageDriFormatOfIndex(index) : driFormat;
    image->loaderPrivate = loaderPrivate;
    return image;
}

uint64_t modifierOfObject(const QV_BO* bo) {
    if (!(bo->flags & QV_BO_TILED)) return kImageModifierBase + 1;
    return bo->kernelWord[0] ? kImageModifierBase + 4 : kImageModifierBase + 2;
}

void fillFromObject(__DRIimage* image) {
    image->width = image->bo->width;
    image->height = image->bo->height;
    image->pitch = image->bo->pitch;
    image->tiled = (image->bo->flags & QV_BO_TILED) ? 1 : 0;
}

// A new image with its own buffer object; null when the format has no
// index or the object cannot be made.
__DRIimage* newImageWithObject(__DRIscreen* screen, int width, int height, int format, uint32_t usage,
                               void* loaderPrivate) {
    if (width <= 0 || height <= 0) return nullptr;
    __DRIimage* image = newImage(uint32_t(format), loaderPrivate);
    if (!image) return nullptr;
    image->bo =
        imageCreateObject(screen, uint32_t(width), uint32_t(height), imageBytesPerPixelOfIndex(image->formatIndex),
                          imageFormatIndexToGl(image->formatIndex), usage);
    if (!image->bo) {
        free(image);
        return nullptr;
    }
    fillFromObject(image);
    return image;
}

// ---- The operations -------------------------------------------------------

__DRIimage* createImageFromName(__DRIscreen* screen, int width, int height, int format, int name, int pitch,
                                void* loaderPrivate) {
    QV_BUFMGR* mgr = bufmgrOf(screen);
    if (!mgr || width <= 0 || height <= 0 || pitch <= 0) return nullptr;
    __DRIimage* image = newImage(uint32_t(format), loaderPrivate);
    if (!image) return nullptr;
    const uint32_t cpp = imageBytesPerPixelOfIndex(image->formatIndex);
    image->bo = bufmgr_interface_v2->qv_bo_create_from_name(mgr, uint32_t(name), uint32_t(width), uint32_t(height),
                                                            uint32_t(pitch) * cpp, cpp * 8, image->formatIndex);
    if (!image->bo) {
        free(image);
        return nullptr;
    }
    image->width = uint32_t(width);
    image->height = uint32_t(height);
    image->pitch = uint32_t(pitch) * cpp;
    image->tiled = (image->bo->flags & QV_BO_TILED) ? 1 : 0;
    image->modifier = modifierOfObject(image->bo);
    return image;
}

void destroyImage(__DRIimage* image) {
    if (!image) return;
    if (image->bo) bufmgr_interface_v2->qvBoPut(image->bo);
    free(image->data);
    free(image);
}

__DRIimage* createImage(__DRIscreen* screen, int width, int height, int format, unsigned use, void* loaderPrivate) {
    uint32_t usage = 24;
    if (use == __DRI_IMAGE_USE_SHARE)
        usage = 8;
    else if ((use & __DRI_IMAGE_USE_SHARE) && (use & __DRI_IMAGE_USE_LINEAR))
        usage = 0x4000;
    else if (use & __DRI_IMAGE_USE_CURSOR)
        usage = 4;
    else if (use & (__DRI_IMAGE_USE_SCANOUT | __DRI_IMAGE_USE_BACKBUFFER))
        usage = 17;
    __DRIimage* image = newImageWithObject(screen, width, height, format, usage, loaderPrivate);
    if (image) image->modifier = modifierOfObject(image->bo);
    return image;
}

GLboolean queryImage(__DRIimage* image, int attribute, int* value) {
    if (!image || !image->bo || !value) return GL_FALSE;
    switch (attribute) {
    case __DRI_IMAGE_ATTRIB_STRIDE: *value = int(image->bo->pitch); return GL_TRUE;
    case __DRI_IMAGE_ATTRIB_HANDLE: *value = int(image->bo->handle); return GL_TRUE;
    case __DRI_IMAGE_ATTRIB_NAME:
        if (!image->bo->globalName) return GL_FALSE;
        *value = int(image->bo->globalName);
        return GL_TRUE;
    case __DRI_IMAGE_ATTRIB_FORMAT: *value = int(image->driFormat); return GL_TRUE;
    case __DRI_IMAGE_ATTRIB_WIDTH: *value = int(image->bo->width); return GL_TRUE;
    case __DRI_IMAGE_ATTRIB_HEIGHT: *value = int(image->bo->height); return GL_TRUE;
    case __DRI_IMAGE_ATTRIB_COMPONENTS:
        if (image->planar) *value = int(image->planar->components);
        return GL_TRUE;
    case __DRI_IMAGE_ATTRIB_FD: {
        int fd = -1;
        if (bufmgr_interface_v2->qvHandleToFd(image->bo, &fd) != 0 || fd < 0) return GL_FALSE;
        *value = fd;
        return GL_TRUE;
    }
    case __DRI_IMAGE_ATTRIB_OFFSET: *value = int(image->offset); return GL_TRUE;
    case __DRI_IMAGE_ATTRIB_MODIFIER_LOWER: *value = int(uint32_t(image->modifier)); return GL_TRUE;
    case __DRI_IMAGE_ATTRIB_MODIFIER_UPPER: *value = int(uint32_t(image->modifier >> 32)); return GL_TRUE;
    default: return GL_FALSE;
    }
}

// Another reference on an image's object, through its global name.
QV_BO* reference(QV_BO* bo) {
    return bufmgr_interface_v2->qv_bo_create_from_name(bo->bufmgr, bo->globalName, 0, 0, 0, 0, 0);
}

__DRIimage* dupImage(__DRIimage* image, void* loaderPrivate) {
    if (!image || !image->bo) return nullptr;
    auto* copy = static_cast<__DRIimage*>(calloc(1, sizeof(__DRIimage)));
    if (!copy) return nullptr;
    *copy = *image;
    copy->data = nullptr;
    copy->loaderPrivate = loaderPrivate;
    copy->bo = reference(image->bo);
    if (!copy->bo) {
        free(copy);
        return nullptr;
    }
    return copy;
}

GLboolean validateUsage(__DRIimage* image, unsigned use) {
    if (!image) return GL_FALSE;
    if (use & __DRI_IMAGE_USE_CURSOR) return image->bo && image->bo->width == 64 && image->bo->height == 64;
    return GL_TRUE;
}

void recordPlanes(__DRIimage* image, const int* strides, const int* offsets) {
    for (uint32_t p = 0; p < image->planar->planeCount; ++p) {
        const uint32_t b = image->planar->planes[p].bufferIndex;
        image->strides[b] = uint32_t(strides[b]);
        image->offsets[b] = uint32_t(offsets[b]);
    }
}

__DRIimage* createImageFromNames(__DRIscreen* screen, int width, int height, int fourcc, int* names, int count,
                                 int* strides, int* offsets, void* loaderPrivate) {
    const PlanarFormat* row = imagePlanarFormat(uint32_t(fourcc));
    if (!names || count != 1 || !row || !strides || !offsets) return nullptr;
    __DRIimage* image =
        createImageFromName(screen, width, height, __DRI_IMAGE_FORMAT_NONE, names[0], strides[0], loaderPrivate);
    if (!image) return nullptr;
    image->planar = row;
    recordPlanes(image, strides, offsets);
    return image;
}

__DRIimage* fromPlanar(__DRIimage* image, int plane, void* loaderPrivate) {
    if (!image || !image->planar || plane < 0 || uint32_t(plane) >= image->planar->planeCount) return nullptr;
    const PlanarPlane& p = image->planar->planes[plane];
    const uint32_t height = image->height >> p.heightShift;
    const uint64_t end = uint64_t(image->offsets[p.bufferIndex]) + uint64_t(height) * image->strides[p.bufferIndex];
    if (end > image->bo->size) return nullptr;
    __DRIimage* out = newImage(p.driFormat, loaderPrivate);
    if (!out) return nullptr;
    out->bo = reference(image->bo);
    if (!out->bo) {
        free(out);
        return nullptr;
    }
    out->width = image->width >> p.widthShift;
    out->height = height;
    out->pitch = image->strides[p.bufferIndex];
    out->offset = image->offsets[p.bufferIndex];
    out->tiled = image->tiled;
    out->modifier = image->modifier;
    return out;
}

// The dma-buf import; null with the reason in *error.
__DRIimage* importDmaBufs(__DRIscreen* screen, int width, int height, int fourcc, int* fds, int count, int* strides,
                          int* offsets, uint64_t modifier, void* loaderPrivate, unsigned* error) {
    *error = __DRI_IMAGE_ERROR_BAD_PARAMETER;
    const PlanarFormat* row = imagePlanarFormat(uint32_t(fourcc));
    if (!row) {
        *error = __DRI_IMAGE_ERROR_BAD_MATCH;
        return nullptr;
    }
    QV_BUFMGR* mgr = bufmgrOf(screen);
    if (!fds || count < 1 || !strides || !offsets || !mgr || width <= 0 || height <= 0) return nullptr;
    if (row->planeCount != 1) return nullptr;  // only one-plane rows have a format index
    __DRIimage* image = newImage(row->planes[0].driFormat, loaderPrivate);
    if (!image) return nullptr;
    const uint32_t bpp = row->planes[0].bytesPerPixel * 8;
    image->bo = bufmgr_interface_v2->qv_bo_create_from_fd(mgr, fds[0], uint32_t(width), uint32_t(height),
                                                          uint32_t(strides[0]), bpp, image->formatIndex);
    if (!image->bo) {
        free(image);
        *error = __DRI_IMAGE_ERROR_BAD_ALLOC;
        return nullptr;
    }
    for (int i = 1; i < count; ++i) {
        QV_BO* other = bufmgr_interface_v2->qv_bo_create_from_fd(mgr, fds[i], 0, 0, 0, 0, 0);
        if (other) bufmgr_interface_v2->qvBoPut(other);
        if (other != image->bo) {
            destroyImage(image);
            return nullptr;
        }
    }
    image->width = uint32_t(width);
    image->height = uint32_t(height);
    image->pitch = uint32_t(strides[0]);
    image->planar = row;
    image->bitsPerPixel = bpp;
    recordPlanes(image, strides, offsets);
    image->offset = uint32_t(offsets[row->planes[0].bufferIndex]);
    image->modifier = modifier;
    image->tiled = (image->bo->flags & QV_BO_TILED) ? 1 : 0;
    *error = __DRI_IMAGE_ERROR_SUCCESS;
    return image;
}

__DRIimage* createImageFromFds(__DRIscreen* screen, int width, int height, int fourcc, int* fds, int count,
                               int* strides, int* offsets, void* loaderPrivate) {
    unsigned error;
    return importDmaBufs(screen, width, height, fourcc, fds, count, strides, offsets, kImageModifierNone, loaderPrivate,
                         &error);
}

__DRIimage* createImageFromDmaBufs(__DRIscreen* screen, int width, int height, int fourcc, int* fds, int count,
                                   int* strides, int* offsets, enum __DRIYUVColorSpace space,
                                   enum __DRISampleRange range, enum __DRIChromaSiting hsiting,
                                   enum __DRIChromaSiting vsiting, unsigned* error, void* loaderPrivate) {
    unsigned ignored;
    if (!error) error = &ignored;
    __DRIimage* image = importDmaBufs(screen, width, height, fourcc, fds, count, strides, offsets, kImageModifierNone,
                                      loaderPrivate, error);
    if (image) {
        image->colorSpace = space;
        image->sampleRange = range;
        image->horizontalSiting = hsiting;
        image->verticalSiting = vsiting;
    } else if (*error == __DRI_IMAGE_ERROR_BAD_PARAMETER) {
        *error = __DRI_IMAGE_ERROR_BAD_ALLOC;
    }
    return image;
}

__DRIimage* createImageFromDmaBufs2(__DRIscreen* screen, int width, int height, int fourcc, uint64_t modifier, int* fds,
                                    int count, int* strides, int* offsets, enum __DRIYUVColorSpace,
                                    enum __DRISampleRange, enum __DRIChromaSiting, enum __DRIChromaSiting, unsigned*,
                                    void* loaderPrivate) {
    unsigned error;
    return importDmaBufs(screen, width, height, fourcc, fds, count, strides, offsets, modifier, loaderPrivate, &error);
}

int getCapabilities(__DRIscreen*) { return 1; }

void* mapImage(__DRIcontext*, __DRIimage* image, int x, int y, int width, int height, unsigned, int* stride,
               void** data) {
    if (!image || !image->bo || !stride || !data || *data) return nullptr;
    const int w = int(image->width), h = int(image->height);
    if (x < 0 || x >= w || width > w - x || y < 0 || y >= h || height > h - y) return nullptr;
    QV_BO* bo = reference(image->bo);
    if (!bo) return nullptr;
    QV_BO_MAP map{};
    if (bufmgr_interface_v2->qvBoMap(bo, &map) != 0) {
        bufmgr_interface_v2->qvBoPut(bo);
        return nullptr;
    }
    *stride = int(map.pitch ? map.pitch : image->pitch);
    *data = bo;
    const uint32_t cpp = imageBytesPerPixelOfIndex(image->formatIndex);
    return reinterpret_cast<uint8_t*>(uintptr_t(map.address)) + image->offset + size_t(y) * size_t(*stride) +
           size_t(x) * cpp;
}

void unmapImage(__DRIcontext*, __DRIimage*, void* data) {
    auto* bo = static_cast<QV_BO*>(data);
    if (!bo) return;
    bufmgr_interface_v2->qvBoUnmap(bo);
    bufmgr_interface_v2->qvBoPut(bo);
}

__DRIimage* createImageWithModifiers(__DRIscreen* screen, int width, int height, int format, const uint64_t* modifiers,
                                     const unsigned count, void* loaderPrivate) {
    if (width <= 0 || height <= 0) return nullptr;
    uint64_t modifier = imageChooseModifier(modifiers, count);
    const DriScreen* s = screen ? screen->priv : nullptr;
    if (s && strcmp(s->osName, "uos") == 0 && s->processName && strcmp(s->processName, "deepin-movie") == 0)
        modifier = kImageModifierBase + 4;
    uint32_t usage = 64;
    if (modifier == kImageModifierBase || modifier == kImageModifierBase + 5) usage = 17;
    if (modifier == kImageModifierBase + 4) usage = 16;
    __DRIimage* image = newImageWithObject(screen, width, height, format, usage, loaderPrivate);
    if (image) image->modifier = modifier;
    return image;
}

GLboolean queryDmaBufFormats(__DRIscreen*, int max, int* formats, int* count) {
    int n = 0;
    for (const PlanarFormat& row : kPlanar) {
        if (row.fourcc == __DRI_IMAGE_FOURCC_SARGB8888) continue;
        if (max > 0 && formats && n < max) formats[n] = int(row.fourcc);
        if (max > 0 && n >= max) break;
        ++n;
    }
    if (count) *count = n;
    return GL_TRUE;
}

GLboolean queryDmaBufModifiers(__DRIscreen*, int, int max, uint64_t* modifiers, unsigned* externalOnly, int* count) {
    for (int k = 0; k < 7 && k < max; ++k) {
        if (modifiers) modifiers[k] = kImageModifierBase + uint64_t(k);
        if (externalOnly) externalOnly[k] = 0;
    }
    if (count) *count = 7;
    return GL_TRUE;
}

GLboolean queryDmaBufFormatModifierAttribs(__DRIscreen*, uint32_t, uint64_t, int, uint64_t*) { return GL_FALSE; }

// Renderbuffer images need the renderbuffers' hardware storage, which is
// not given out yet: every name is refused as a bad parameter.
__DRIimage* createImageFromRenderbuffer(__DRIcontext*, int, void*) { return nullptr; }
__DRIimage* createImageFromRenderbuffer2(__DRIcontext*, int, void*, unsigned* error) {
    if (error) *error = __DRI_IMAGE_ERROR_BAD_PARAMETER;
    return nullptr;
}

// A texture level as an image: the hardware layer exports the level's
// allocation (making the texture's resource if it has none), and the image
// holds its own reference to that buffer object. `depth` is the cube face,
// or the layer of an array texture.
__DRIimage* createImageFromTexture(__DRIcontext* context, int, unsigned name, int depth, int level, unsigned* error,
                                   void* loaderPrivate) {
    auto fail = [error](unsigned code) -> __DRIimage* {
        if (error) *error = code;
        return nullptr;
    };
    GLContext* gl = context && context->priv ? context->priv->context : nullptr;
    QV_BUFMGR* mgr = context ? bufmgrOf(context->screen) : nullptr;
    if (!gl || !mgr || depth < 0 || level < 0 || !gl->hooks.GetTextureImageResource)
        return fail(__DRI_IMAGE_ERROR_BAD_PARAMETER);
    auto* texture = static_cast<TextureObject*>(nameTableObject(gl, gl->names.textures, name));
    const TextureImage* level_ = texture ? textureImage(texture, uint32_t(depth), uint32_t(level)) : nullptr;
    const uint32_t index = level_ ? imageIndexOfGlFormat(level_->storageFormatIndex) : 0;
    const IndexRow* row = index ? indexRow(index) : nullptr;
    if (!row || !row->driFormat) return fail(__DRI_IMAGE_ERROR_BAD_PARAMETER);
    const uint32_t handle =
        gl->hooks.GetTextureImageResource(gl, texture, GL_TEXTURE, uint32_t(depth), uint32_t(level));
    const QV_BO* exported = handle ? bufmgr_interface_v2->qvBoLookup(mgr, handle) : nullptr;
    if (!exported) return fail(__DRI_IMAGE_ERROR_BAD_ALLOC);
    __DRIimage* image = newImage(row->driFormat, loaderPrivate);
    if (!image) return fail(__DRI_IMAGE_ERROR_BAD_ALLOC);
    // Reopening by the global name takes the image's own reference.
    image->bo = bufmgr_interface_v2->qv_bo_create_from_name(
        mgr, exported->globalName, exported->width, exported->height, exported->pitch, row->bytesPerPixel * 8, index);
    if (!image->bo) {
        free(image);
        return fail(__DRI_IMAGE_ERROR_BAD_ALLOC);
    }
    fillFromObject(image);
    // Another level or face lies inside the texture's allocation: the
    // image is that part of it, at the level's offset and pitch (a level of
    // a tiled chain is laid out as a tiled level of its size on its own).
    if (level > 0 || depth > 0) {
        HwTextureLevelPlace place{};
        if (!hwTextureLevelPlace(texture, uint32_t(depth), uint32_t(level), &place)) {
            bufmgr_interface_v2->qvBoPut(image->bo);
            free(image);
            return fail(__DRI_IMAGE_ERROR_BAD_MATCH);
        }
        image->offset = place.offset;
        image->pitch = place.pitch;
        image->width = place.width;
        image->height = place.height;
    }
    image->modifier = modifierOfObject(image->bo);
    if (error) *error = __DRI_IMAGE_ERROR_SUCCESS;
    return image;
}

// A rectangle cut to the image's buffer object: the origin to at least 0,
// the far edges to the object's size; false when nothing is left.
bool clampToObject(const QV_BO* bo, int x, int y, int width, int height, int32_t* box) {
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + width, bo->width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height, bo->height);
    if (right <= left || bottom <= top) return false;
    box[0] = int32_t(left);
    box[1] = int32_t(top);
    box[2] = int32_t(right - left);
    box[3] = int32_t(bottom - top);
    return true;
}

void blitImage(__DRIcontext* context, __DRIimage* dst, __DRIimage* src, int dstx0, int dsty0, int dstwidth,
               int dstheight, int srcx0, int srcy0, int srcwidth, int srcheight, int flushFlag) {
    GLContext* gl = context && context->priv ? context->priv->context : nullptr;
    if (!gl || !dst || !src || !dst->bo || !src->bo) return;
    int32_t d[4], s[4];
    if (!clampToObject(dst->bo, dstx0, dsty0, dstwidth, dstheight, d) ||
        !clampToObject(src->bo, srcx0, srcy0, srcwidth, srcheight, s))
        return;
    const DriverHookTable& hooks = gl->hooks;
    const HookImportImage create = hooks.CreateImageBlitResource;
    const HookDestroyImage destroy = hooks.DestroyImageBlitResource;
    const HookBlitImage blit = hooks.BlitImage;
    if (!create || !destroy || !blit) return;
    const int32_t width = std::min(d[2], s[2]), height = std::min(d[3], s[3]);
    HwResourceBlock* source = create(gl, src->bo->handle);
    HwResourceBlock* destination = source ? create(gl, dst->bo->handle) : nullptr;
    if (source && destination) blit(gl, destination, source, d[0], d[1], width, height, s[0], s[1], width, height);
    if (source) destroy(gl, source);
    if (destination) destroy(gl, destination);
    if ((flushFlag & __BLIT_FLAG_FLUSH) && hooks.Flush) hooks.Flush(gl);
}

}  // namespace

uint32_t imageFormatIndexOfDriFormat(uint32_t driFormat) {
    for (const CodeRow& r : kCodeRows)
        if (r.driFormat == driFormat) return r.index;
    return 0;
}

uint32_t imageDriFormatOfIndex(uint32_t index) {
    const IndexRow* r = indexRow(index);
    return r ? r->driFormat : 0;
}

uint32_t imageBytesPerPixelOfIndex(uint32_t index) {
    const IndexRow* r = indexRow(index);
    return r ? r->bytesPerPixel : 1;
}

uint32_t imageFormatIndexToGl(uint32_t index) {
    const IndexRow* r = indexRow(index);
    return r ? r->glFormat : 0;
}

uint32_t imageIndexOfGlFormat(uint32_t formatIndex) {
    for (const IndexRow& r : kIndexRows)
        if (r.glFormat == formatIndex) return r.index;
    return 0;
}

const PlanarFormat* imagePlanarFormat(uint32_t fourcc) {
    for (const PlanarFormat& row : kPlanar)
        if (row.fourcc == fourcc) return &row;
    return nullptr;
}

uint64_t imageChooseModifier(const uint64_t* modifiers, unsigned count) {
    // Supported modifiers by rising priority.
    constexpr uint64_t kByPriority[] = {kImageModifierBase + 1, kImageModifierBase, kImageModifierBase + 2,
                                        kImageModifierBase + 3, kImageModifierBase + 4};
    int best = -1;
    for (unsigned i = 0; modifiers && i < count; ++i)
        for (int p = 0; p < 5; ++p)
            if (modifiers[i] == kByPriority[p] && p > best) best = p;
    return best < 0 ? kImageModifierNone : kByPriority[best];
}

const __DRIimageExtension g_imageExtension = {
    {__DRI_IMAGE, 17},
    createImageFromName,
    createImageFromRenderbuffer,
    destroyImage,
    createImage,
    queryImage,
    dupImage,
    validateUsage,
    createImageFromNames,
    fromPlanar,
    createImageFromTexture,
    createImageFromFds,
    createImageFromDmaBufs,
    blitImage,
    getCapabilities,
    mapImage,
    unmapImage,
    createImageWithModifiers,
    createImageFromDmaBufs2,
    queryDmaBufFormats,
    queryDmaBufModifiers,
    queryDmaBufFormatModifierAttribs,
    createImageFromRenderbuffer2,
    nullptr,  // the members past version 17 are not offered
    nullptr,
    nullptr,
    nullptr,
};

// A new buffer object of the device: the allocation's one reference is the
// image's, so the object goes with its last user.
QV_BO* imageCreateObject(__DRIscreen* screen, uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t index,
                         uint32_t usage) {
    GLDevice* device = screen && screen->priv ? screen->priv->binding.device : nullptr;
    QV_BUFMGR* mgr = bufmgrOf(screen);
    if (!device || !mgr || !width || !height || width > 16384 || height > 16384) return nullptr;
    const uint32_t pitch = (width * bytesPerPixel + 255) & ~255u;
    MM_ALLOCATION_DESC desc{};
    desc.size = pitch * height;
    desc.alignment = 4096;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.format = index;
    desc.allocationType = usage;
    QV_CREATE_ALLOCATION_DESC entry{};
    entry.desc = &desc;
    uint32_t resource = 0;
    if (bufmgr_interface_v2->qvCreateAllocation(mgr, device->core.hDevice, 1, &entry, 0, 0, 0, &resource) != 0)
        return nullptr;
    QV_BO* bo = bufmgr_interface_v2->qv_bo_create_from_name(
        mgr, bufmgr_interface_v2->qvBoLookup(mgr, entry.hAllocation)->globalName, width, height, pitch,
        bytesPerPixel * 8, index);
    bufmgr_interface_v2->qvDestroyAllocation(mgr, device->core.hDevice, 1, &entry.hAllocation, 0);
    return bo;
}
