// Core-profile entries of the sample-position query and the internal-format
// queries. A sample index is bounded by the sample count of the draw
// framebuffer: the object's attachments, or the visual of the window.
#include <cstdlib>

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/renderbuffer_format_table.h"
#include "gl/api/state_query_entries.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/image_units.h"
#include "gl/objects/renderbuffer_storage.h"
#include "gl/objects/sample_positions.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_storage.h"
#include "gl/state/framebuffer_samples.h"

namespace {

// ---- The internal-format answers beyond the sample counts.

bool isTextureTarget(uint32_t target) { return target != GL_RENDERBUFFER; }
bool multisample(uint32_t target) {
    return target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
}
bool layeredTarget(uint32_t target) {
    switch (target) {
    case GL_TEXTURE_3D:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return true;
    default: return false;
    }
}
// Targets with a chain of levels.
bool mipmapped(uint32_t target) {
    return isTextureTarget(target) && target != GL_TEXTURE_RECTANGLE && target != GL_TEXTURE_BUFFER &&
           !multisample(target);
}

bool bufferTextureFormat(uint32_t f) {
    return (f >= GL_R8 && f <= GL_RG32UI) || f == GL_RGBA8 || f == GL_RGBA16 || f == GL_RGBA16F || f == GL_RGBA32F ||
           f == GL_RGB32F || f == GL_RGBA8I || f == GL_RGBA8UI || f == GL_RGBA16I || f == GL_RGBA16UI ||
           f == GL_RGBA32I || f == GL_RGBA32UI || f == GL_RGB32I || f == GL_RGB32UI;
}

bool integerChannel(const FormatChannel& c) { return c.type == GL_INT || c.type == GL_UNSIGNED_INT; }

struct FormatFacts {
    const FormatDesc* d = nullptr;
    bool colour = false, depth = false, stencil = false, integer = false, compressed = false, srgb = false;
    bool colourRenderable = false, depthRenderable = false, stencilRenderable = false;
};

FormatFacts factsOf(const GLContext* context, FormatIndex index) {
    FormatFacts f;
    f.d = &formatDesc(index);
    const FormatDesc& d = *f.d;
    f.colour = d.red.bits || d.green.bits || d.blue.bits || d.alpha.bits || d.luminance.bits || d.intensity.bits;
    f.depth = d.depth.bits != 0;
    f.stencil = d.stencil.bits != 0;
    f.integer = integerChannel(d.red) || integerChannel(d.green) || integerChannel(d.blue) || integerChannel(d.alpha) ||
                integerChannel(d.luminance) || integerChannel(d.intensity);
    f.compressed = d.compression != kCompressionNone;
    f.srgb = d.colorSpace == kColorSpaceSrgb;
    const bool renderbuffer = renderbufferFormatAccepted(context, index);
    f.colourRenderable = f.colour && !f.compressed && renderbuffer && isFormatRenderable(context, index, true);
    f.depthRenderable = f.depth && renderbuffer;
    f.stencilRenderable = f.stencil && renderbuffer;
    return f;
}

// Whether the internal format makes an image of the target: a texture or
// renderbuffer could be defined with it.
bool supportedFor(const GLContext* context, uint32_t target, uint32_t internalFormat, FormatIndex index,
                  const FormatFacts& f) {
    if (index >= kFormatEmpty || !isKnownInternalFormat(internalFormat)) return false;
    if ((context->coreProfile || context->forwardCompatible) && isLegacyInternalFormat(internalFormat)) return false;
    if (target == GL_TEXTURE_BUFFER) return bufferTextureFormat(internalFormat);
    if (target == GL_RENDERBUFFER || multisample(target))
        return f.colourRenderable || f.depthRenderable || f.stencilRenderable;
    if (f.compressed)
        return target == GL_TEXTURE_2D || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP ||
               target == GL_TEXTURE_CUBE_MAP_ARRAY;
    if (f.depth || f.stencil) return target != GL_TEXTURE_3D;
    return true;
}

// The largest image of the target in each dimension (0 where it has none).
void maxDimensions(const GLContext* context, uint32_t target, int64_t out[4]) {
    const GLLimits& l = context->limits;
    int64_t w = l.maxTextureSize, h = l.maxTextureSize, d = 0, layers = 0;
    switch (target) {
    case GL_TEXTURE_1D: h = 0; break;
    // An array's layers count as its next dimension too.
    case GL_TEXTURE_1D_ARRAY: h = layers = l.maxArrayTextureLayers; break;
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: d = layers = l.maxArrayTextureLayers; break;
    case GL_TEXTURE_3D: w = h = d = l.max3DTextureSize; break;
    case GL_TEXTURE_CUBE_MAP: w = h = l.maxCubeMapTextureSize; break;
    case GL_TEXTURE_CUBE_MAP_ARRAY:
        w = h = l.maxCubeMapTextureSize;
        d = layers = l.maxArrayTextureLayers;
        break;
    case GL_TEXTURE_RECTANGLE: w = h = l.maxRectangleTextureSize; break;
    case GL_TEXTURE_BUFFER:
        w = l.maxTextureBufferSize;
        h = 0;
        break;
    case GL_RENDERBUFFER:
        w = l.maxRenderbufferWidth;
        h = l.maxRenderbufferHeight;
        break;
    default: break;
    }
    out[0] = w, out[1] = h, out[2] = d, out[3] = layers;
}

// The image unit answers of a format shaders load and store.
struct ImageFacts {
    uint32_t texelBits, compatibilityClass, pixelFormat, pixelType;
};
ImageFacts imageFactsOf(const FormatDesc& d, uint32_t internalFormat) {
    ImageFacts i{d.bitsPerPixel, 0, 0, 0};
    const uint32_t channels =
        (d.red.bits ? 1 : 0) + (d.green.bits ? 1 : 0) + (d.blue.bits ? 1 : 0) + (d.alpha.bits ? 1 : 0);
    const uint32_t size = channels ? d.bitsPerPixel / channels : 0;
    if (internalFormat == GL_R11F_G11F_B10F)
        i.compatibilityClass = GL_IMAGE_CLASS_11_11_10;
    else if (internalFormat == GL_RGB10_A2UI || internalFormat == GL_RGB10_A2)
        i.compatibilityClass = GL_IMAGE_CLASS_10_10_10_2;
    else if (size == 32)
        i.compatibilityClass = channels == 4   ? GL_IMAGE_CLASS_4_X_32
                               : channels == 2 ? GL_IMAGE_CLASS_2_X_32
                                               : GL_IMAGE_CLASS_1_X_32;
    else if (size == 16)
        i.compatibilityClass = channels == 4   ? GL_IMAGE_CLASS_4_X_16
                               : channels == 2 ? GL_IMAGE_CLASS_2_X_16
                                               : GL_IMAGE_CLASS_1_X_16;
    else if (size == 8)
        i.compatibilityClass = channels == 4   ? GL_IMAGE_CLASS_4_X_8
                               : channels == 2 ? GL_IMAGE_CLASS_2_X_8
                                               : GL_IMAGE_CLASS_1_X_8;
    const bool integer = integerChannel(d.red);
    const bool unsignedInt = d.red.type == GL_UNSIGNED_INT;
    i.pixelFormat = channels == 4   ? (integer ? GL_RGBA_INTEGER : GL_RGBA)
                    : channels == 3 ? (integer ? GL_RGB_INTEGER : GL_RGB)
                    : channels == 2 ? (integer ? GL_RG_INTEGER : GL_RG)
                                    : (integer ? GL_RED_INTEGER : GL_RED);
    if (internalFormat == GL_R11F_G11F_B10F) {
        i.pixelType = GL_UNSIGNED_INT_10F_11F_11F_REV;
    } else if (internalFormat == GL_RGB10_A2UI || internalFormat == GL_RGB10_A2) {
        i.pixelType = GL_UNSIGNED_INT_2_10_10_10_REV;
    } else {
        const bool floating = d.red.type == GL_FLOAT;
        const bool snorm = d.red.type == GL_SIGNED_NORMALIZED;
        const bool signedInt = d.red.type == GL_INT;
        i.pixelType = floating     ? (size == 16 ? GL_HALF_FLOAT : GL_FLOAT)
                      : size == 32 ? (signedInt ? GL_INT : GL_UNSIGNED_INT)
                      : size == 16 ? (signedInt || snorm ? GL_SHORT : GL_UNSIGNED_SHORT)
                                   : (signedInt || snorm ? GL_BYTE : GL_UNSIGNED_BYTE);
        (void)unsignedInt;
    }
    return i;
}

// The type of a texture image's data as glGetTexImage returns it best.
uint32_t imageTypeOf(const FormatFacts& f) {
    const FormatDesc& d = *f.d;
    if (!f.compressed) return d.elementType;
    if (d.red.type == GL_FLOAT) return GL_FLOAT;
    return d.red.type == GL_SIGNED_NORMALIZED ? GL_BYTE : GL_UNSIGNED_BYTE;
}

uint32_t support(bool on) { return on ? GL_FULL_SUPPORT : GL_NONE; }

// One answer of a supported format; false for a pname answered elsewhere
// (the sample counts) or by nothing.
bool supportedAnswer(const GLContext* context, uint32_t target, uint32_t internalFormat, const FormatFacts& f,
                     uint32_t pname, int64_t* value) {
    const FormatDesc& d = *f.d;
    const bool texture = isTextureTarget(target);
    const bool renderable = f.colourRenderable || f.depthRenderable || f.stencilRenderable;
    const bool sampled = texture && target != GL_TEXTURE_BUFFER;
    const bool image = texture && isImageFormat(internalFormat);
    auto type = [](const FormatChannel& c) { return int64_t(c.bits ? c.type : GL_NONE); };
    switch (pname) {
    case GL_INTERNALFORMAT_SUPPORTED: *value = GL_TRUE; return true;
    case GL_INTERNALFORMAT_PREFERRED: *value = internalFormat; return true;
    case GL_INTERNALFORMAT_RED_SIZE: *value = d.red.bits; return true;
    case GL_INTERNALFORMAT_GREEN_SIZE: *value = d.green.bits; return true;
    case GL_INTERNALFORMAT_BLUE_SIZE: *value = d.blue.bits; return true;
    case GL_INTERNALFORMAT_ALPHA_SIZE: *value = d.alpha.bits; return true;
    case GL_INTERNALFORMAT_DEPTH_SIZE: *value = d.depth.bits; return true;
    case GL_INTERNALFORMAT_STENCIL_SIZE: *value = d.stencil.bits; return true;
    case GL_INTERNALFORMAT_SHARED_SIZE: *value = d.sharedExponentBits; return true;
    case GL_INTERNALFORMAT_RED_TYPE: *value = type(d.red); return true;
    case GL_INTERNALFORMAT_GREEN_TYPE: *value = type(d.green); return true;
    case GL_INTERNALFORMAT_BLUE_TYPE: *value = type(d.blue); return true;
    case GL_INTERNALFORMAT_ALPHA_TYPE: *value = type(d.alpha); return true;
    case GL_INTERNALFORMAT_DEPTH_TYPE: *value = type(d.depth); return true;
    case GL_INTERNALFORMAT_STENCIL_TYPE: *value = type(d.stencil); return true;
    case GL_MAX_WIDTH:
    case GL_MAX_HEIGHT:
    case GL_MAX_DEPTH:
    case GL_MAX_LAYERS:
    case GL_MAX_COMBINED_DIMENSIONS: {
        int64_t m[4];
        maxDimensions(context, target, m);
        if (pname == GL_MAX_COMBINED_DIMENSIONS) {
            int64_t product = m[0];
            for (int k = 1; k < 3; ++k) product *= m[k] ? m[k] : 1;
            // A multisample image counts each of its samples.
            if (multisample(target)) {
                int64_t samples = 1;
                if (context->hooks.GetInternalformat)
                    context->hooks.GetInternalformat(const_cast<GLContext*>(context), target, f.d->index, GL_SAMPLES, 1,
                                                     &samples);
                product *= samples > 0 ? samples : 1;
            }
            *value = target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY ? product * 6 : product;
        } else {
            *value = m[pname - GL_MAX_WIDTH];
        }
        return true;
    }
    case GL_COLOR_COMPONENTS: *value = f.colour; return true;
    case GL_DEPTH_COMPONENTS: *value = f.depth; return true;
    case GL_STENCIL_COMPONENTS: *value = f.stencil; return true;
    case GL_COLOR_RENDERABLE: *value = f.colourRenderable && target != GL_TEXTURE_BUFFER; return true;
    case GL_DEPTH_RENDERABLE: *value = f.depthRenderable && target != GL_TEXTURE_BUFFER; return true;
    case GL_STENCIL_RENDERABLE: *value = f.stencilRenderable && target != GL_TEXTURE_BUFFER; return true;
    case GL_FRAMEBUFFER_RENDERABLE: *value = support(renderable && target != GL_TEXTURE_BUFFER); return true;
    case GL_FRAMEBUFFER_RENDERABLE_LAYERED: *value = support(renderable && layeredTarget(target)); return true;
    case GL_FRAMEBUFFER_BLEND:
        *value = support(f.colourRenderable && !f.integer && target != GL_TEXTURE_BUFFER);
        return true;
    case GL_READ_PIXELS: *value = support(renderable && target != GL_TEXTURE_BUFFER); return true;
    case GL_READ_PIXELS_FORMAT:
        *value = renderable && target != GL_TEXTURE_BUFFER ? d.baseFormat : GL_NONE;
        return true;
    case GL_READ_PIXELS_TYPE: *value = renderable && target != GL_TEXTURE_BUFFER ? d.elementType : GL_NONE; return true;
    case GL_TEXTURE_IMAGE_FORMAT:
    case GL_GET_TEXTURE_IMAGE_FORMAT: *value = sampled && !multisample(target) ? d.baseFormat : GL_NONE; return true;
    case GL_TEXTURE_IMAGE_TYPE:
    case GL_GET_TEXTURE_IMAGE_TYPE: *value = sampled && !multisample(target) ? imageTypeOf(f) : GL_NONE; return true;
    case GL_MIPMAP: *value = mipmapped(target); return true;
    case GL_MANUAL_GENERATE_MIPMAP:
    case GL_AUTO_GENERATE_MIPMAP:
        *value = support(mipmapped(target) && f.colour && !f.integer && !f.compressed);
        return true;
    case GL_COLOR_ENCODING: *value = f.colour ? (f.srgb ? GL_SRGB : GL_LINEAR) : GL_NONE; return true;
    case GL_SRGB_READ: *value = support(f.srgb); return true;
    case GL_SRGB_WRITE: *value = support(f.srgb && f.colourRenderable); return true;
    case GL_SRGB_DECODE_ARB: *value = support(f.srgb && sampled); return true;
    case GL_FILTER: *value = support(sampled && !multisample(target) && !f.integer && !f.stencil); return true;
    case GL_VERTEX_TEXTURE:
    case GL_TESS_CONTROL_TEXTURE:
    case GL_TESS_EVALUATION_TEXTURE:
    case GL_GEOMETRY_TEXTURE:
    case GL_FRAGMENT_TEXTURE:
    case GL_COMPUTE_TEXTURE: *value = support(texture); return true;
    case GL_TEXTURE_SHADOW:
    case GL_TEXTURE_GATHER_SHADOW:
        *value = support(f.depth && sampled && !multisample(target) && target != GL_TEXTURE_3D);
        return true;
    case GL_TEXTURE_GATHER: *value = support(sampled && !multisample(target) && !f.stencil); return true;
    case GL_SHADER_IMAGE_LOAD:
    case GL_SHADER_IMAGE_STORE: *value = support(image); return true;
    case GL_SHADER_IMAGE_ATOMIC:
        *value = support(image && (internalFormat == GL_R32UI || internalFormat == GL_R32I));
        return true;
    case GL_IMAGE_TEXEL_SIZE: *value = image ? imageFactsOf(d, internalFormat).texelBits : 0; return true;
    case GL_IMAGE_COMPATIBILITY_CLASS:
        *value = image ? imageFactsOf(d, internalFormat).compatibilityClass : GL_NONE;
        return true;
    case GL_IMAGE_PIXEL_FORMAT: *value = image ? imageFactsOf(d, internalFormat).pixelFormat : GL_NONE; return true;
    case GL_IMAGE_PIXEL_TYPE: *value = image ? imageFactsOf(d, internalFormat).pixelType : GL_NONE; return true;
    // What every texture's GL_IMAGE_FORMAT_COMPATIBILITY_TYPE parameter
    // says (a buffer texture has no parameters).
    case GL_IMAGE_FORMAT_COMPATIBILITY_TYPE:
        *value = texture && target != GL_TEXTURE_BUFFER ? GL_IMAGE_FORMAT_COMPATIBILITY_BY_SIZE : GL_NONE;
        return true;
    case GL_SIMULTANEOUS_TEXTURE_AND_DEPTH_TEST:
    case GL_SIMULTANEOUS_TEXTURE_AND_STENCIL_TEST:
    case GL_SIMULTANEOUS_TEXTURE_AND_DEPTH_WRITE:
    case GL_SIMULTANEOUS_TEXTURE_AND_STENCIL_WRITE: *value = GL_NONE; return true;
    case GL_TEXTURE_COMPRESSED: *value = f.compressed; return true;
    case GL_TEXTURE_COMPRESSED_BLOCK_WIDTH: *value = f.compressed ? (d.block >> 8) & 0xFF : 0; return true;
    case GL_TEXTURE_COMPRESSED_BLOCK_HEIGHT: *value = f.compressed ? (d.block >> 16) & 0xFF : 0; return true;
    case GL_TEXTURE_COMPRESSED_BLOCK_SIZE: *value = f.compressed ? d.block & 0xFF : 0; return true;
    case GL_CLEAR_BUFFER: *value = support(bufferTextureFormat(internalFormat)); return true;
    case GL_CLEAR_TEXTURE: *value = support(sampled && !f.compressed); return true;
    case GL_TEXTURE_VIEW: *value = support(sampled && textureViewClass(internalFormat) != 12); return true;
    case GL_VIEW_COMPATIBILITY_CLASS: {
        static constexpr uint32_t kClasses[12] = {
            GL_VIEW_CLASS_128_BITS,  GL_VIEW_CLASS_96_BITS,  GL_VIEW_CLASS_64_BITS,    GL_VIEW_CLASS_48_BITS,
            GL_VIEW_CLASS_32_BITS,   GL_VIEW_CLASS_24_BITS,  GL_VIEW_CLASS_16_BITS,    GL_VIEW_CLASS_8_BITS,
            GL_VIEW_CLASS_RGTC1_RED, GL_VIEW_CLASS_RGTC2_RG, GL_VIEW_CLASS_BPTC_UNORM, GL_VIEW_CLASS_BPTC_FLOAT};
        const uint32_t c = textureViewClass(internalFormat);
        *value = sampled && c < 12 ? kClasses[c] : GL_NONE;
        return true;
    }
    default: return false;
    }
}

// The internal-format query's answer for a pname other than the sample
// counts: the unsupported answer (false, zero or GL_NONE) where the format
// makes no image of the target. False when the pname is the hardware
// layer's to answer.
bool answerInternalformat(GLContext* context, uint32_t target, uint32_t internalFormat, uint32_t pname, int32_t count,
                          int64_t* results) {
    if (pname == GL_SAMPLES || pname == GL_NUM_SAMPLE_COUNTS) {
        uint8_t sized = 0;
        const FormatIndex index = formatIndexFromFormatType(internalFormat, 0, &sized);
        if (index < kFormatEmpty && supportedFor(context, target, internalFormat, index, factsOf(context, index)))
            return false;
        // An unsupported format has no sample counts; GL_SAMPLES writes
        // nothing.
        if (pname == GL_NUM_SAMPLE_COUNTS && count > 0 && results) results[0] = 0;
        return true;
    }
    if (count <= 0 || !results) return true;
    uint8_t sized = 0;
    // An unsized format takes the index its image of the target would get:
    // an image of unsigned bytes, a multisample array's as for float data,
    // a single multisample image's by the format alone.
    const uint32_t type = target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY ? GL_FLOAT
                          : target == GL_TEXTURE_2D_MULTISAMPLE     ? 0
                                                                    : GL_UNSIGNED_BYTE;
    const FormatIndex index = formatIndexFromFormatType(internalFormat, type, &sized);
    int64_t value = 0;
    if (index < kFormatEmpty) {
        const FormatFacts f = factsOf(context, index);
        if (supportedFor(context, target, internalFormat, index, f) &&
            supportedAnswer(context, target, internalFormat, f, pname, &value)) {
            results[0] = value;
            return true;
        }
    }
    results[0] = 0;
    return true;
}

int32_t drawSampleCount(const GLContext* context) {
    const auto* framebuffer = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    if (framebuffer && framebuffer->head.name != 0) return framebufferSampleCount(context);
    return context->visual.samples;
}

}  // namespace

void glGetMultisamplefv_core_body(GLContext* context, GLenum pname, GLuint index, GLfloat* val) {
    const int32_t count = drawSampleCount(context);
    if (entryChecks(context)) {
        if (pname != GL_SAMPLE_POSITION) return refuse(context, kGLInvalidEnum);
        if (count <= 0 || index >= uint32_t(count)) return refuse(context, kGLInvalidValue);
    }
    implGetMultisamplefv(context, pname, index, val, count);
}

// The answers are gathered as 64-bit values in a scratch array of the
// caller's size and narrowed into the caller's array; only the cells the
// query answered are copied, so a size larger than the answer leaves the
// caller's cells past it alone (the array may be smaller than the size
// where the answer is one value). A size of 0 or below asks for nothing:
// the query's checks run and nothing is allocated or written; without
// memory for the scratch nothing is written either.
// The query's checks, then the answer: the sample counts from the hardware
// layer, the rest from the format's description and the context's limits.
void queryInternalformat(GLContext* context, uint32_t target, uint32_t internalformat, uint32_t pname, int32_t count,
                         int64_t* results) {
    // The checks alone (no room asked for), their error told apart from
    // one recorded before; the first error stays the one recorded.
    const uint32_t pending = context->pendingError;
    context->pendingError = kGLNoError;
    getInternalformat(context, target, internalformat, pname, count < 0 ? count : 0, nullptr);
    const bool refused = context->pendingError != kGLNoError;
    if (pending != kGLNoError) context->pendingError = pending;
    if (refused || count <= 0 || !results) return;
    if (!answerInternalformat(context, target, internalformat, pname, count, results))
        getInternalformat(context, target, internalformat, pname, count, results);
}

void glGetInternalformativ_core_body(GLContext* context, GLenum target, GLenum internalformat, GLenum pname,
                                     GLsizei count, GLint* params) {
    if (count <= 0) return getInternalformat(context, target, internalformat, pname, count, nullptr);
    auto* scratch = static_cast<int64_t*>(calloc(size_t(count) * sizeof(int64_t), 1));
    if (!scratch) return refuse(context, kGLOutOfMemory);
    markInternalformatResults(count, scratch);
    queryInternalformat(context, target, internalformat, pname, count, scratch);
    copyInternalformatResults(context, count, params, scratch);
}

void glGetInternalformati64v_core_body(GLContext* context, GLenum target, GLenum internalformat, GLenum pname,
                                       GLsizei count, GLint64* params) {
    queryInternalformat(context, target, internalformat, pname, count, params);
}
