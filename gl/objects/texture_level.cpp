// Texture level records: defining and resetting a level, its CPU copy (one
// block per level; the layers of an array level point into the block layer
// 0 owns), the level-dirty masks and dirty boxes, and the texture whose
// storage a view uses.
#include "gl/objects/texture_level.h"

#include "gl/objects/texel_fetch.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_error.h"
#include "gl/context/room_hooks.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"

namespace {

int32_t floorLog2(int32_t size) {
    int32_t log = 0;
    while (size >= 2) {
        size >>= 1;
        ++log;
    }
    return log;
}

int64_t blocks(int64_t size, uint32_t edge) { return edge ? (size + edge - 1) / edge : size; }

bool arrayOfLayers(TextureTargetIndex index) {
    return index == kTexture2DArray || index == kTexture2DMultisampleArray || index == kTextureCubeMapArray;
}

void clearLevelBit(TextureObject* texture, uint32_t face, uint32_t level) {
    if (texture->levelDirtyMask && face < texture->faceCount && level < 32)
        texture->levelDirtyMask[face] &= ~(1u << level);
}

// The level's copy goes, for every layer record that points into it.
void dropLevelCopy(TextureObject* texture, uint32_t level, int32_t layers) {
    TextureImage* first = textureImage(texture, 0, level);
    if (!first) return;
    free(first->data);
    for (int32_t layer = 0; layer < layers; ++layer) {
        if (TextureImage* image = textureImage(texture, uint32_t(layer), level)) {
            image->data = nullptr;
            image->hasCpuCopy = 0;
            clearLevelBit(texture, uint32_t(layer), level);
        }
    }
}

// Everything of a record but what belongs to that layer alone: its place
// in the copy, its pending source and its dirty box.
void copyLayerRecord(const TextureImage& from, TextureImage& to) {
    TextureImage kept = to;
    to = from;
    to.data = kept.data;
    to.hasCpuCopy = kept.hasCpuCopy;
    to.pendingBuffer = kept.pendingBuffer;
    to.pendingData = kept.pendingData;
    to.pendingWidth = kept.pendingWidth;
    to.pendingHeight = kept.pendingHeight;
    to.pendingDepth = kept.pendingDepth;
    memcpy(to.dirtyBox, kept.dirtyBox, sizeof to.dirtyBox);
}

}  // namespace

FormatIndex textureStorageFormat(GLContext* context, FormatIndex index) {
    GLDevice* device = context->services.device;
    if (!device || !device->callbacks.mapRenderFormat) return index;
    return device->callbacks.mapRenderFormat(context, gRoomHooks.hardwarePartOf(context), index);
}

int defineTextureImageLevel(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level,
                            uint32_t internalFormat, FormatIndex index, FormatIndex storageIndex, int32_t width,
                            int32_t height, int32_t depth, int32_t border, int keepSize) {
    TextureImage* image = ensureTextureFace(context, texture, face);
    if (!image || level >= texture->levelCount) return 1;
    image = &image[level];
    const TextureTargetIndex target = texture->targetIndex;

    // A texture that held an EGL image gets an image of its own.
    if (texture->eglImageBacked) {
        texture->respecified = 1;
        texture->eglImageBacked = 0;
    }
    image->exportedToEglImage = 0;
    image->importedFromEglImage = 0;

    if (image->storageFormatIndex != storageIndex) {
        image->storageFormatIndex = storageIndex;
        if (TextureContextState* state = context->modules.textures; state && state->bindings) {
            for (const BufferUserNode* node = texture->unitUsers; node; node = node->next) {
                const uint32_t unit = uint32_t(uintptr_t(node->item));
                if (unit < state->unitCount &&
                    state->units[unit].boundName[target < kTextureTargets ? target : 0] == texture->head.name)
                    markTextureUnitDirty(context, unit, 0, 0);
            }
        }
    }
    // The framebuffers the texture is attached to judge their completeness
    // anew: the level's size and format may have changed, or come to be.
    for (BufferUserNode* node = texture->framebufferUsers; node; node = node->next)
        if (auto* framebuffer = static_cast<FramebufferObject*>(node->item)) invalidateFramebufferObject(framebuffer);

    const int32_t oldLayers = image->layerCount;
    const int64_t oldSize = image->imageSize;
    image->internalFormat = internalFormat;
    image->width = width;
    image->height = height;
    image->border = border;
    image->formatIndex = index;
    image->depth = depth;
    image->sliceTexels = width * height;
    const FormatDesc& storage = formatDesc(storageIndex);
    image->compressed = storage.compression != kCompressionNone;
    // Sizes in 64 bits: a 16,384 x 16,384 RGBA32F level is 4 GiB.
    int64_t levelSize;
    if (image->compressed) {
        const FormatDesc& requested = formatDesc(index);
        const uint32_t block = requested.compression != kCompressionNone ? requested.block : storage.block;
        image->compressedSize = blocks(width, (block >> 8) & 0xFF) * blocks(height, (block >> 16) & 0xFF) *
                                blocks(depth, (block >> 24) & 0xFF) * int64_t(block & 0xFF);
        levelSize = image->compressedSize;
    } else {
        levelSize = int64_t(width) * height * depth * int64_t(storage.bitsPerPixel / 8);
    }
    if (!keepSize) {
        if (target == kTexture1DArray && height > 0) {
            levelSize /= height;
            image->sliceTexels = width;
        } else if (arrayOfLayers(target) && depth > 0) {
            levelSize /= depth;
        }
    }
    image->imageSize = levelSize;
    const bool grew = levelSize > oldSize;

    image->innerWidth = width - 2 * border;
    int32_t finalHeight = height, finalDepth = depth, layers = 1;
    if (target < kTextureInvalid) {
        image->innerDepth = 1;
        switch (target) {
        case kTexture1D:
        case kTextureBuffer: image->innerHeight = 1; break;
        case kTexture3D:
            image->innerHeight = height - 2 * border;
            image->innerDepth = depth - 2 * border;
            break;
        case kTextureCubeMap:
            image->innerHeight = height - 2 * border;
            finalDepth = 1;
            break;
        case kTexture1DArray:
            image->innerHeight = 1;
            layers = height;
            finalHeight = 1;
            break;
        case kTexture2DArray:
        case kTexture2DMultisampleArray:
        case kTextureCubeMapArray:
            image->innerHeight = height - 2 * border;
            layers = depth;
            finalDepth = 1;
            break;
        default: image->innerHeight = height - 2 * border; break;
        }
    }
    image->innerWidthF = float(image->innerWidth);
    image->innerHeightF = float(image->innerHeight);
    image->innerDepthF = float(image->innerDepth);
    image->log2Width = floorLog2(image->innerWidth);
    image->log2Height = floorLog2(image->innerHeight);
    image->log2Depth = floorLog2(image->innerDepth);
    image->fetchTexel2D = fetchTexel2D;
    image->fetchTexel2DBordered = fetchTexel2DBordered;
    image->fetchTexel3D = fetchTexel3D;
    image->fetchTexel3DBordered = fetchTexel3DBordered;
    image->fetchTexel = border ? image->fetchTexel2DBordered : image->fetchTexel2D;
    if (target == kTexture3D) image->fetchTexel = border ? image->fetchTexel3DBordered : image->fetchTexel3D;
    ++image->generation;

    image->height = finalHeight;
    image->depth = finalDepth;
    image->layerCount = layers;
    if (face == 0 && int64_t(level) == texture->params.baseLevel) computeTextureMipmapRange(context, texture);

    // A layered level whose layers or layer size change gives up its block
    // at once: every layer pointed into it. Other levels keep a copy that
    // still fits.
    const bool layered = layers > 1 || oldLayers > 1;
    if (layered && (levelSize != oldSize || layers != oldLayers) && face == 0) {
        dropLevelCopy(texture, level, oldLayers > layers ? oldLayers : layers);
    } else if (grew) {
        freeTextureImageData(texture, face, level);
    }
    for (int32_t layer = 1; layer < layers; ++layer) {
        TextureImage* records = ensureTextureFace(context, texture, uint32_t(face + layer));
        if (!records) break;
        copyLayerRecord(*image, records[level]);
    }
    if (layers > 1 && image->data) {
        for (int32_t layer = 1; layer < layers; ++layer) {
            TextureImage* other = textureImage(texture, uint32_t(face + layer), level);
            if (!other) break;
            other->data = image->data + layer * image->imageSize;
            other->hasCpuCopy = 1;
        }
    }
    return 1;
}

int32_t resetTextureImageLevel(TextureImage* image) {
    if (image->imageSize > 0 && image->hasCpuCopy) free(image->data);
    const int32_t generation = image->generation + 1;
    const FetchTexelFn fetch[4] = {image->fetchTexel2D, image->fetchTexel2DBordered, image->fetchTexel3D,
                                   image->fetchTexel3DBordered};
    BufferObject* pending = image->pendingBuffer;
    const uint64_t pendingData = image->pendingData;
    *image = TextureImage{};
    image->pendingBuffer = pending;
    image->pendingData = pendingData;
    image->formatIndex = image->storageFormatIndex = image->uploadFormatIndex = kFormatNone;
    image->fetchTexel2D = fetch[0];
    image->fetchTexel2DBordered = fetch[1];
    image->fetchTexel3D = fetch[2];
    image->fetchTexel3DBordered = fetch[3];
    image->generation = generation;
    return generation;
}

bool allocTextureImageData(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level) {
    TextureImage* image = textureImage(texture, face, level);
    if (!image) return false;
    if (image->data || image->hasCpuCopy) return true;
    if (image->imageSize <= 0) return false;
    const int32_t layers = image->layerCount;
    if (layers <= 1) {
        image->data = static_cast<uint8_t*>(calloc(1, size_t(image->imageSize)));
        if (!image->data) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return false;
        }
        image->hasCpuCopy = 1;
        return true;
    }
    // One block for the level's layers, owned by layer 0; only the level's
    // own layer records point into it.
    TextureImage* first = textureImage(texture, 0, level);
    if (!first) return false;
    if (!first->data) {
        const uint64_t bytes = uint64_t(image->imageSize) * uint64_t(layers);
        if (bytes / uint64_t(layers) != uint64_t(image->imageSize) || bytes > SIZE_MAX) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return false;
        }
        first->data = static_cast<uint8_t*>(calloc(1, size_t(bytes)));
        if (!first->data) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return false;
        }
    }
    uint8_t* block = first->data;
    for (int32_t layer = 0; layer < layers; ++layer) {
        TextureImage* record = textureImage(texture, uint32_t(layer), level);
        if (!record) continue;
        record->data = block + int64_t(layer) * image->imageSize;
        record->hasCpuCopy = 1;
    }
    return true;
}

void freeTextureImageData(TextureObject* texture, uint32_t face, uint32_t level) {
    TextureImage* image = textureImage(texture, face, level);
    if (!image || !image->hasCpuCopy || !image->data) return;
    // Another layer of an array level whose copy is still held keeps the
    // block: its texels may be the only ones it has.
    bool held = false;
    for (int32_t layer = 0; image->layerCount > 1 && layer < image->layerCount; ++layer) {
        const TextureImage* record = uint32_t(layer) == face ? nullptr : textureImage(texture, uint32_t(layer), level);
        if (record && record->hasCpuCopy && record->data) held = true;
    }
    if (image->layerCount <= 1) {
        free(image->data);
        image->data = nullptr;
    } else if (!held) {
        // The last layer that holds its copy takes the whole block with it;
        // no layer keeps a pointer into it.
        if (TextureImage* first = textureImage(texture, 0, level)) free(first->data);
        for (int32_t layer = 0; layer < image->layerCount; ++layer) {
            if (TextureImage* record = textureImage(texture, uint32_t(layer), level)) {
                record->data = nullptr;
                record->hasCpuCopy = 0;
            }
        }
    } else if (face != 0) {
        image->data = nullptr;
    }
    // Layer 0 of an array level keeps the block for the other layers.
    image->hasCpuCopy = 0;
    clearLevelBit(texture, face, level);
}

void growTextureDirtyBox(TextureImage* image, const int32_t box[6]) {
    for (int i = 0; i < 6; i += 2) {
        if (box[i] < image->dirtyBox[i]) image->dirtyBox[i] = box[i];
        if (box[i + 1] > image->dirtyBox[i + 1]) image->dirtyBox[i + 1] = box[i + 1];
    }
}

void markTextureLevelDirty(TextureObject* texture, uint32_t face, uint32_t level) {
    TextureImage* image = textureImage(texture, face, level);
    if (!image) return;
    if (texture->levelDirtyMask && face < texture->faceCount && level < 32)
        texture->levelDirtyMask[face] |= 1u << level;
    const int32_t whole[6] = {0, image->width, 0, image->height, 0, image->depth};
    memcpy(image->dirtyBox, whole, sizeof whole);
}

void clearTextureLevelDirty(TextureObject* texture, uint32_t face, uint32_t level) {
    TextureImage* image = textureImage(texture, face, level);
    if (!image) return;
    clearLevelBit(texture, face, level);
    const int32_t empty[6] = {image->width, 0, image->height, 0, image->depth, 0};
    memcpy(image->dirtyBox, empty, sizeof empty);
}

TextureObject* textureStorageOwner(GLContext*, TextureObject* texture) {
    // Views of views end at a texture with storage of its own. Each view
    // holds a reference on its parent, so the walk follows those, not the
    // parents' names: a deleted parent's name is gone (or names another
    // texture) while its storage lives on for its views. A chain this long
    // can only be a loop.
    for (uint32_t step = 0; texture && texture->isView; ++step) {
        if (step > 64) return nullptr;
        texture = texture->viewParent;
    }
    return texture;
}
