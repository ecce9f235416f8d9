// The steps of the compressed image definitions that the core and GL ES
// 2.0-3.2 entries share: the expected image size, the failure of a proxy
// query, and the definition of the level followed by its upload.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

#include "gl/api/texture_image_targets.h"
#include "gl/objects/format_index.h"

struct CompressedImage {
    GLenum target;
    GLint level;
    GLenum internalformat;
    bool is3D;
    GLsizei width, height, depth;  // depth unused by the 2D command
    GLint border;
    GLsizei imageSize;
    const void* data;
};

// The failure of a compressed definition. A proxy target empties its level
// (face 0) instead of recording anything.
void compressedFailed(GLContext* context, const ImageTarget& t, GLint level, uint32_t error);

// The expected image size (from the format's blocks, or from the pixel-store
// block values where they apply); false ends the call with the error
// recorded or, on a proxy, the level emptied.
bool compressedImageSizeMatches(GLContext* context, const ImageTarget& t, const CompressedImage& c, FormatIndex index);

// Which rule set ends a definition whose unpack buffer is too small: the
// desktop entries answer GL_INVALID_ENUM, the GL ES ones
// GL_INVALID_OPERATION and empty a proxy level when the buffer is gone.
enum class CompressedRules : uint8_t { kCore, kEs };

// Defines the level (after the checks of the entry) and uploads the image
// from the client or the bound unpack buffer.
void compressedDefineAndUpload(GLContext* context, const ImageTarget& t, const CompressedImage& c, FormatIndex index,
                               CompressedRules rules);
