// The argument checks shared by the imaging commands: which targets, sizes,
// internal formats, formats and types a table may be given or read in.
#include "gl/pixel/imaging_checks.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"

namespace {

// The largest table in bytes.
constexpr int64_t kTableBytesLimit = 0x20000;

bool imagingInternalFormat(uint32_t internalformat) {
    switch (internalformat) {
    case GL_ALPHA:
    case GL_RGB:
    case GL_RGBA:
    case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA:
    case GL_R3_G3_B2: return true;
    default:
        // GL_ALPHA4 .. GL_INTENSITY16 and GL_RGB4 .. GL_RGBA16; GL_RGB2_EXT
        // between them has no table format.
        return (internalformat >= GL_ALPHA4 && internalformat <= GL_INTENSITY16) ||
               (internalformat >= GL_RGB4 && internalformat <= GL_RGBA16);
    }
}

bool imagingFormat(uint32_t format) {
    return (format >= GL_RED && format <= GL_LUMINANCE_ALPHA) || format == GL_ABGR_EXT || format == GL_BGR ||
           format == GL_BGRA;
}

bool plainType(uint32_t type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_HALF_FLOAT: return true;
    default: return false;
    }
}

bool threeComponentPacked(uint32_t type) {
    return type == GL_UNSIGNED_BYTE_3_3_2 || type == GL_UNSIGNED_BYTE_2_3_3_REV || type == GL_UNSIGNED_SHORT_5_6_5 ||
           type == GL_UNSIGNED_SHORT_5_6_5_REV;
}

bool fourComponentPacked(uint32_t type) {
    switch (type) {
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV: return true;
    default: return false;
    }
}

// The type rule of the convolution and histogram/minmax checks; they differ
// only in what GL_UNSIGNED_INT_10F_11F_11F_REV without GL_RGB gives.
uint32_t matchedType(uint32_t format, uint32_t type, uint32_t floatPackedError) {
    if (plainType(type)) return 0;
    if (threeComponentPacked(type)) return format == GL_RGB || format == GL_BGR ? 0u : uint32_t(kGLInvalidOperation);
    if (fourComponentPacked(type))
        return format == GL_RGBA || format == GL_ABGR_EXT || format == GL_BGRA ? 0u : uint32_t(kGLInvalidOperation);
    if (type == GL_UNSIGNED_INT_5_9_9_9_REV) return format == GL_RGB ? 0u : uint32_t(kGLInvalidOperation);
    if (type == GL_UNSIGNED_INT_10F_11F_11F_REV) return format == GL_RGB ? 0u : floatPackedError;
    return kGLInvalidEnum;
}

uint32_t sizeError(int32_t width, int32_t height, uint32_t maxWidth, uint32_t maxHeight, bool checkHeight) {
    if (width < 0 || uint32_t(width) > maxWidth) return kGLInvalidValue;
    if (checkHeight && (height < 0 || uint32_t(height) > maxHeight)) return kGLInvalidValue;
    return 0;
}

bool colorTableTarget(uint32_t target) {
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_PROXY_TEXTURE_1D:
    case GL_PROXY_TEXTURE_2D:
    case GL_COLOR_TABLE:
    case GL_POST_CONVOLUTION_COLOR_TABLE:
    case GL_POST_COLOR_MATRIX_COLOR_TABLE:
    case GL_PROXY_COLOR_TABLE:
    case GL_PROXY_POST_CONVOLUTION_COLOR_TABLE:
    case GL_PROXY_POST_COLOR_MATRIX_COLOR_TABLE:
    case GL_SHARED_TEXTURE_PALETTE_EXT: return true;
    default: return false;
    }
}

bool colorTableType(uint32_t type) {
    return (type >= GL_BYTE && type <= GL_FLOAT) || type == GL_HALF_FLOAT ||
           (type >= GL_UNSIGNED_BYTE_3_3_2 && type <= GL_UNSIGNED_INT_10_10_10_2) ||
           (type >= GL_UNSIGNED_BYTE_2_3_3_REV && type <= GL_UNSIGNED_INT_2_10_10_10_REV);
}

}  // namespace

uint32_t validateConvolutionFilterSize(GLContext* context, uint32_t target, int32_t width, int32_t height,
                                       uint32_t internalformat, uint32_t format, uint32_t type) {
    const GLLimits& limits = context->limits;
    uint32_t error = 0;
    switch (target) {
    case GL_CONVOLUTION_1D: error = sizeError(width, height, limits.maxConvolution1DWidth, 0, false); break;
    case GL_CONVOLUTION_2D:
        error = sizeError(width, height, limits.maxConvolution2DWidth, limits.maxConvolution2DHeight, true);
        break;
    case GL_SEPARABLE_2D:
        error = sizeError(width, height, limits.maxSeparable2DWidth, limits.maxSeparable2DHeight, true);
        break;
    default: return kGLInvalidEnum;
    }
    if (error) return error;
    if (!imagingInternalFormat(internalformat) || !imagingFormat(format)) return kGLInvalidEnum;
    return matchedType(format, type, kGLInvalidEnum);
}

uint32_t validateColorTable(GLContext*, uint32_t target, uint32_t internalformat, int32_t width, uint32_t format,
                            uint32_t type) {
    if (!colorTableTarget(target) || !imagingInternalFormat(internalformat)) return kGLInvalidEnum;
    if (width < 0 || (width & (width - 1))) return kGLInvalidValue;
    uint8_t sized = 0;
    const int64_t texel = formatDesc(storageFormatIndexFromFormatType(internalformat, type, &sized)).bitsPerPixel / 8;
    if (int64_t(width) > (texel ? kTableBytesLimit / texel : 0)) return GL_TABLE_TOO_LARGE;
    if (!imagingFormat(format)) return kGLInvalidEnum;
    if (colorTableType(type)) return 0;
    if (type == GL_UNSIGNED_INT_5_9_9_9_REV) return format == GL_RGB ? 0u : uint32_t(kGLInvalidOperation);
    if (type == GL_UNSIGNED_INT_10F_11F_11F_REV) return format == GL_RGB ? 0u : uint32_t(kGLInvalidEnum);
    return kGLInvalidEnum;
}

uint32_t validateImagingFormatType(uint32_t format, uint32_t type) {
    if (!imagingFormat(format)) return kGLInvalidEnum;
    return matchedType(format, type, kGLInvalidOperation);
}
