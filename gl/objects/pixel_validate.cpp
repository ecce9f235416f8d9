// The checks of pixel rectangles moving between client memory and the GL.
// The (format, type) tables name for each format the type classes it
// accepts, those it refuses as an operation (a type of another packing)
// and, by default, refuses the rest as an unknown enum.
#include "gl/objects/pixel_validate.h"

#include <GL/gl.h>
#include <initializer_list>
#include <GL/glext.h>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"

namespace {

constexpr uint32_t kHalfFloatOes = 0x8D61;  // GL ES's half-float type

enum TypeClass : uint32_t {
    kInteger = 0x1,
    kFloat = 0x2,
    kRgbPacked = 0x4,
    kRgbFloatPacked = 0x8,
    kRgbaPacked = 0x10,
    kDepthStencilPacked = 0x20,
    kBitmap = 0x40,
    kHalfOes = 0x80,
    kUnknown = 0x100,
    kPacked = kRgbPacked | kRgbFloatPacked | kRgbaPacked | kDepthStencilPacked,
};

TypeClass classOf(uint32_t type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_INT:
    case GL_UNSIGNED_INT: return kInteger;
    case GL_FLOAT:
    case GL_HALF_FLOAT: return kFloat;
    case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV: return kRgbPacked;
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV: return kRgbFloatPacked;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV: return kRgbaPacked;
    case GL_UNSIGNED_INT_24_8:
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return kDepthStencilPacked;
    case GL_BITMAP: return kBitmap;
    case kHalfFloatOes: return kHalfOes;
    default: return kUnknown;
    }
}

// A row of a (format, type) table: the accepted classes and the classes
// refused with GL_INVALID_OPERATION; every other class is GL_INVALID_ENUM.
struct Rule {
    uint32_t accepted, invalidOperation;
};

// The read table; `depthTypes` is the depth row's own list.
Rule readRule(uint32_t format) {
    switch (format) {
    case GL_COLOR_INDEX: return {0, ~0u};
    case GL_STENCIL_INDEX: return {kInteger | kFloat | kBitmap, kPacked};
    case GL_DEPTH_COMPONENT:
    case GL_ALPHA:
    case GL_LUMINANCE_ALPHA: return {0, ~0u};  // their own type lists below
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_LUMINANCE:
    case GL_RG:
    case GL_BGR: return {kInteger | kFloat, kPacked};
    case GL_RGB: return {kInteger | kFloat | kRgbPacked | kRgbFloatPacked, kPacked};
    case GL_RGBA:
    case GL_BGRA:
    case GL_ABGR_EXT: return {kInteger | kFloat | kRgbaPacked, kPacked};
    case GL_RED_INTEGER:
    case GL_GREEN_INTEGER:
    case GL_BLUE_INTEGER:
    case GL_ALPHA_INTEGER:
    case GL_LUMINANCE_INTEGER_EXT:
    case GL_LUMINANCE_ALPHA_INTEGER_EXT:
    case GL_RG_INTEGER:
    case GL_BGR_INTEGER: return {kInteger, kPacked};
    case GL_RGB_INTEGER: return {kInteger | kRgbPacked, kPacked};
    case GL_RGBA_INTEGER:
    case GL_BGRA_INTEGER: return {kInteger | kRgbaPacked, kPacked};
    case GL_DEPTH_STENCIL: return {kDepthStencilPacked, 0};
    default: return {0, 0};
    }
}

Rule clientRule(uint32_t format) {
    switch (format) {
    case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX: return {kInteger | kFloat | kHalfOes | kBitmap, kPacked};
    case GL_DEPTH_COMPONENT:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA:
    case GL_RG:
    case GL_BGR:
    case GL_R16:
    case GL_RG16: return {kInteger | kFloat | kHalfOes, kPacked};
    case GL_RGB: return {kInteger | kFloat | kHalfOes | kRgbPacked | kRgbFloatPacked, kPacked};
    case GL_RGBA:
    case GL_BGRA:
    case GL_ABGR_EXT: return {kInteger | kFloat | kHalfOes | kRgbaPacked, kPacked};
    case GL_RED_INTEGER:
    case GL_GREEN_INTEGER:
    case GL_BLUE_INTEGER:
    case GL_ALPHA_INTEGER:
    case GL_LUMINANCE_INTEGER_EXT:
    case GL_LUMINANCE_ALPHA_INTEGER_EXT:
    case GL_RG_INTEGER:
    // Integer data of a float type is GL_INVALID_ENUM, as the reads have it.
    case GL_BGR_INTEGER: return {kInteger, kPacked};
    case GL_RGB_INTEGER: return {kInteger | kRgbPacked, kPacked};
    case GL_RGBA_INTEGER:
    case GL_BGRA_INTEGER: return {kInteger | kRgbaPacked, kPacked};
    case GL_DEPTH_STENCIL: return {kDepthStencilPacked, 0};
    default: return {0, 0};
    }
}

// 0 for an accepted pair, else the error.
uint32_t judge(const Rule& rule, uint32_t type) {
    const TypeClass c = classOf(type);
    if (rule.accepted & c) return 0;
    if (rule.invalidOperation & c) return kGLInvalidOperation;
    return kGLInvalidEnum;
}

bool fail(GLContext* context, uint32_t error) {
    if (glChecksArguments(context)) glRecordErrorIn(context, error);
    return false;
}

bool integerType(uint32_t t) { return t == GL_INT || t == GL_UNSIGNED_INT; }

// An integer red, green, blue, alpha, luminance, intensity or depth
// component, or an integer stencil without depth bits.
bool hasIntegerComponent(FormatIndex f) {
    if (f >= kFormatEmpty) return false;
    const FormatDesc& d = formatDesc(f);
    for (const FormatChannel* c : {&d.red, &d.green, &d.blue, &d.alpha, &d.luminance, &d.intensity, &d.depth})
        if (c->bits && integerType(c->type)) return true;
    return d.stencil.bits && integerType(d.stencil.type) && !d.depth.bits;
}

FormatIndex pairIndex(uint32_t format, uint32_t type) {
    uint8_t sized = 0;
    return formatIndexFromFormatType(format, type, &sized);
}

bool compatibilityRefusesColorIndex(const GLContext* context) {
    const bool arbCompatibility = extIsEnabled(context, "GL_ARB_compatibility") != 0;
    return context->forwardCompatible || (context->coreProfile && !arbCompatibility);
}

FramebufferObject* userFramebuffer(void* framebuffer) {
    auto* fb = static_cast<FramebufferObject*>(framebuffer);
    return fb && fb->head.name != 0 ? fb : nullptr;
}

bool drawableDefined(const DrawableRecord* drawable, const void* buffers) {
    const auto* set = static_cast<const DrawableBufferSet*>(buffers);
    return drawable && set && set->state && set->state->valid;
}

bool depthOrStencilFormat(uint32_t format) {
    return format == GL_STENCIL_INDEX || format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL;
}

bool colorAttached(const FramebufferObject* fb) {
    for (uint32_t i = 0; i < kFramebufferColorAttachments; ++i)
        if (fb->attachments[i].object) return true;
    return false;
}

const FramebufferAttachment* readColorAttachment(const FramebufferObject* fb) {
    const uint32_t read = fb->readBuffer;
    if (read < GL_COLOR_ATTACHMENT0 || read >= GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments) return nullptr;
    return &fb->attachments[read - GL_COLOR_ATTACHMENT0];
}

bool channelOfType(const FormatChannel& c, uint32_t type) { return c.bits && c.type == type; }

// The GL ES colour-read pair of an attachment: GL_INT or GL_UNSIGNED_INT
// for integer attachments, else GL_UNSIGNED_BYTE, in the format of its
// component count.
void esColorReadPair(const FramebufferAttachment& a, uint32_t* format, uint32_t* type) {
    static constexpr uint32_t kIntegerFormats[] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
    static constexpr uint32_t kFormats[] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    const uint32_t n = formatComponentCount(FormatIndex(a.formatIndex));
    const uint32_t row = n >= 1 && n <= 3 ? n - 1 : 3;
    *format = a.integer ? kIntegerFormats[row] : kFormats[row];
    *type = a.integer ? (a.signedInteger ? GL_INT : GL_UNSIGNED_INT) : GL_UNSIGNED_BYTE;
}

// Whether the framebuffer a depth or stencil transfer of `format` reaches
// holds the buffers it needs: a framebuffer object's attachments, or the
// window's visual.
bool depthStencilStorageFor(const GLContext* context, const FramebufferObject* fb, uint32_t format) {
    const bool depth =
        fb ? fb->attachments[kFramebufferDepthAttachment].object != nullptr : context->visual.depthBits > 0;
    const bool stencil =
        fb ? fb->attachments[kFramebufferStencilAttachment].object != nullptr : context->visual.stencilBits > 0;
    return !((format == GL_DEPTH_COMPONENT && !depth) || (format == GL_STENCIL_INDEX && !stencil) ||
             (format == GL_DEPTH_STENCIL && (!depth || !stencil)));
}

// The depth and stencil reads of GL ES's read extensions, whatever colour
// buffers the framebuffer object has besides: depth as GL_UNSIGNED_SHORT,
// GL_UNSIGNED_INT or GL_FLOAT, stencil indices as GL_UNSIGNED_BYTE, both as
// GL_UNSIGNED_INT_24_8 or GL_FLOAT_32_UNSIGNED_INT_24_8_REV.
bool esDepthStencilRead(const GLContext* context, uint32_t format, uint32_t type) {
    switch (format) {
    case GL_DEPTH_COMPONENT:
        return (type == GL_UNSIGNED_SHORT || type == GL_UNSIGNED_INT || type == GL_FLOAT ||
                type == GL_UNSIGNED_INT_24_8) &&
               extIsEnabled(context, "GL_NV_read_depth");
    case GL_STENCIL_INDEX: return type == GL_UNSIGNED_BYTE && extIsEnabled(context, "GL_NV_read_stencil");
    case GL_DEPTH_STENCIL:
        return (type == GL_UNSIGNED_INT_24_8 || type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV) &&
               extIsEnabled(context, "GL_NV_read_depth_stencil");
    default: return false;
    }
}

}  // namespace

bool validateReadPixelsES(GLContext* context, uint32_t format, uint32_t type) {
    FramebufferObject* fb = userFramebuffer(context->readFramebuffer);
    if (!fb) {
        const bool refused =
            (format == GL_DEPTH_COMPONENT && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT &&
             type != GL_FLOAT) ||
            (format == GL_DEPTH_STENCIL && type != GL_UNSIGNED_INT_24_8 && type != GL_FLOAT_32_UNSIGNED_INT_24_8_REV) ||
            ((format == GL_LUMINANCE_ALPHA || format == GL_ALPHA) && type != GL_UNSIGNED_BYTE) ||
            (format == GL_RGBA && type == GL_UNSIGNED_SHORT_5_6_5) ||
            (format == GL_RGB && (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1));
        return refused ? fail(context, kGLInvalidOperation) : true;
    }
    if (!checkFramebufferCompleteness(context, fb)) return fail(context, kGLInvalidFramebufferOperation);
    if (fb->sampleBuffers) return fail(context, kGLInvalidOperation);
    if (esDepthStencilRead(context, format, type)) return true;
    if (!colorAttached(fb) && fb->attachments[kFramebufferDepthAttachment].object)
        return format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL ? true : fail(context, kGLInvalidOperation);
    const FramebufferAttachment* a = readColorAttachment(fb);
    if (!a) return true;
    const FormatIndex f = FormatIndex(a->formatIndex);
    const FormatDesc& d = formatDesc(f < kFormatIndexCount ? f : kFormatNone);
    auto anyOf = [&](uint32_t componentType) {
        return channelOfType(d.red, componentType) || channelOfType(d.green, componentType) ||
               channelOfType(d.blue, componentType) || channelOfType(d.alpha, componentType) ||
               channelOfType(d.luminance, componentType) || channelOfType(d.intensity, componentType);
    };
    const bool unsignedNormalized =
        channelOfType(d.red, GL_UNSIGNED_NORMALIZED) || channelOfType(d.alpha, GL_UNSIGNED_NORMALIZED) ||
        channelOfType(d.luminance, GL_UNSIGNED_NORMALIZED) || channelOfType(d.intensity, GL_UNSIGNED_NORMALIZED) ||
        channelOfType(d.depth, GL_UNSIGNED_NORMALIZED) ||
        (!d.depth.bits && channelOfType(d.stencil, GL_UNSIGNED_NORMALIZED));
    auto floatChannel = [](const FormatChannel& c) {
        return c.bits && (c.type == GL_FLOAT || c.type == GL_HALF_FLOAT || c.type == kHalfFloatOes);
    };
    if (format == GL_RGBA && type == GL_UNSIGNED_BYTE && unsignedNormalized && !a->integer && !a->floating) return true;
    // GL_EXT_render_snorm reads signed normalised buffers as GL_RGBA and
    // GL_BYTE.
    if (format == GL_RGBA && type == GL_BYTE && channelOfType(d.red, GL_SIGNED_NORMALIZED) && !a->integer &&
        !a->floating && extIsEnabled(context, "GL_EXT_render_snorm"))
        return true;
    if (format == GL_RGBA_INTEGER && type == GL_UNSIGNED_INT && anyOf(GL_UNSIGNED_INT) && a->integer &&
        !a->signedInteger)
        return true;
    if (format == GL_RGBA_INTEGER && type == GL_INT && anyOf(GL_INT) && a->integer && a->signedInteger) return true;
    if (format == GL_RGBA && type == GL_FLOAT && a->floating &&
        (floatChannel(d.red) || floatChannel(d.alpha) || floatChannel(d.depth) || floatChannel(d.luminance)))
        return true;
    uint32_t readFormat = 0, readType = 0;
    esColorReadPair(*a, &readFormat, &readType);
    if (format == readFormat && type == readType) return true;
    if (format == GL_RGBA && type == GL_UNSIGNED_INT_2_10_10_10_REV) {
        // Without its object the attachment point has nothing to judge:
        // nothing is read, and no error is recorded.
        if (!a->object || (a->type != GL_TEXTURE && a->type != GL_RENDERBUFFER)) return false;
        if (a->formatIndex == kFormatRgb10A2) return true;
    }
    return fail(context, kGLInvalidOperation);
}

bool validateReadPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                        uint32_t type, FormatIndex client) {
    const bool es = context->api == kApiGles1 || context->api == kApiGles2;
    if (es && !validateReadPixelsES(context, format, type)) return false;
    const FormatIndex index = client;
    if (format == GL_COLOR_INDEX && compatibilityRefusesColorIndex(context)) return fail(context, kGLInvalidOperation);
    FramebufferObject* fb = userFramebuffer(context->readFramebuffer);
    int32_t fbWidth = 0, fbHeight = 0;
    if (fb) {
        if (!checkFramebufferCompleteness(context, fb)) return fail(context, kGLInvalidFramebufferOperation);
        // A multisampled framebuffer object is not read pixel by pixel
        // outside GL ES (it is resolved by a blit first).
        if (!es && fb->sampleBuffers) return fail(context, kGLInvalidOperation);
        const FramebufferAttachment* a = readColorAttachment(fb);
        const bool depthOnly = index < kFormatEmpty && formatDesc(index).depth.bits && !formatDesc(index).stencil.bits;
        if (a && a->integer && !hasIntegerComponent(index) && !depthOnly) return fail(context, kGLInvalidOperation);
        fbWidth = fb->width;
        fbHeight = fb->height;
    } else {
        if (!drawableDefined(context->readDrawable, context->readBuffers))
            return fail(context, kGLInvalidFramebufferOperation);
        if (context->state.defaultBuffers.readBuffer == GL_NONE) return fail(context, kGLInvalidOperation);
        fbWidth = context->readDrawable->width;
        fbHeight = context->readDrawable->height;
    }
    if (fb && !colorAttached(fb) && fb->attachments[kFramebufferDepthAttachment].object &&
        !depthOrStencilFormat(format))
        return fail(context, kGLInvalidOperation);
    if (width < 0 || height < 0) return fail(context, kGLInvalidValue);
    if (width == 0 || height == 0) return false;
    if (x >= fbWidth || y >= fbHeight) return false;
    if (!depthStencilStorageFor(context, fb, format)) return fail(context, kGLInvalidOperation);
    if (!context->visual.rgbaMode && !depthOrStencilFormat(format)) return fail(context, kGLInvalidOperation);
    uint32_t error = 0;
    if (format == GL_DEPTH_COMPONENT && es)
        error = type == GL_UNSIGNED_SHORT || type == GL_UNSIGNED_INT || type == GL_FLOAT ||
                        (type == GL_UNSIGNED_INT_24_8 && extIsEnabled(context, "GL_NV_read_depth"))
                    ? 0u
                    : uint32_t(kGLInvalidOperation);
    else if (format == GL_DEPTH_COMPONENT)
        // Desktop GL reads depth as any integer or float type, converted.
        error = judge({kInteger | kFloat, kPacked}, type);
    else if ((format == GL_ALPHA || format == GL_LUMINANCE_ALPHA) && es)
        error = type == GL_UNSIGNED_BYTE ? 0u : uint32_t(kGLInvalidOperation);
    else if (format == GL_ALPHA || format == GL_LUMINANCE_ALPHA)
        // Desktop GL reads these as it reads GL_LUMINANCE: of any
        // integer or float type.
        error = judge(readRule(GL_LUMINANCE), type);
    else if ((format == GL_LUMINANCE_INTEGER_EXT || format == GL_LUMINANCE_ALPHA_INTEGER_EXT) &&
             (context->coreProfile || context->forwardCompatible))
        // The luminance integer formats are the compatibility profile's
        // alone.
        error = kGLInvalidEnum;
    else
        error = judge(readRule(format), type);
    if (error) return fail(context, error);
    // Nor is a colour buffer of fixed-point or float values read as
    // integers (GL's rule; the integer formats would read them raw). The
    // window's colour buffers are never integer.
    if (hasIntegerComponent(index) && !depthOrStencilFormat(format)) {
        const FramebufferAttachment* a = fb ? readColorAttachment(fb) : nullptr;
        if (!fb || (a && a->object && !a->integer)) return fail(context, kGLInvalidOperation);
    }
    // Board 8 reads no depth in GL ES.
    constexpr uint32_t kBoardWithoutEsDepthReads = 8;
    if (es && context->boardId == kBoardWithoutEsDepthReads &&
        (format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL))
        return fail(context, kGLInvalidOperation);
    return true;
}

bool validateReadFormatType(GLContext* context, uint32_t format, uint32_t type) {
    if (format == GL_COLOR_INDEX && compatibilityRefusesColorIndex(context)) return fail(context, kGLInvalidOperation);
    if (!context->visual.rgbaMode && format != GL_COLOR_INDEX && !depthOrStencilFormat(format))
        return fail(context, kGLInvalidOperation);
    const uint32_t error = clientFormatTypeError(format, type);
    return error ? fail(context, error) : true;
}

uint32_t clientFormatTypeError(uint32_t format, uint32_t type) { return judge(clientRule(format), type); }

bool validateDrawPixelsFormat(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type) {
    if (FramebufferObject* fb = userFramebuffer(context->drawFramebuffer)) {
        if (!checkFramebufferCompleteness(context, fb)) return fail(context, kGLInvalidFramebufferOperation);
    } else if (!drawableDefined(context->drawDrawable, context->drawBuffers)) {
        return fail(context, kGLInvalidFramebufferOperation);
    }
    if (width < 0 || height < 0) return fail(context, kGLInvalidValue);
    // Integer colour rows have no drawing; stencil indices are integers
    // and draw.
    if (hasIntegerComponent(pairIndex(format, type)) && !depthOrStencilFormat(format))
        return fail(context, kGLInvalidOperation);
    if (!depthStencilStorageFor(context, userFramebuffer(context->drawFramebuffer), format))
        return fail(context, kGLInvalidOperation);
    return validateReadFormatType(context, format, type);
}
