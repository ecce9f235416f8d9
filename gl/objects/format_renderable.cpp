// Whether a format can be a render target. Desktop contexts follow the
// format table (and the shared-exponent extension); GL ES refuses signed
// normalised colour, three-channel integer and float formats other than
// the packed R11F_G11F_B10F, and the alpha-only and sRGB8 formats, which
// ES does not list as colour-renderable (the 8-bit signed normalised ones
// but RGB8_SNORM render with GL_EXT_render_snorm); neither renders the sRGB luminance
// formats. No depth or stencil format is colour-renderable in either.
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/gl_context.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"

namespace {

bool isIntegerFormat(const FormatDesc& d) {
    const FormatChannel* channels[] = {&d.red,       &d.green,     &d.blue,  &d.alpha,
                                       &d.luminance, &d.intensity, &d.depth, d.depth.bits ? nullptr : &d.stencil};
    for (const FormatChannel* c : channels)
        if (c && (c->type == GL_INT || c->type == GL_UNSIGNED_INT)) return true;
    return false;
}

bool renderableFlag(const FormatDesc& d) { return (d.caps & kFormatCapRender) != 0; }

// GL_EXT_render_snorm makes the one-, two- and four-channel 8-bit signed
// normalised formats colour-renderable (the 16-bit ones need
// GL_EXT_texture_norm16 as well, which the driver does not list).
bool esSnormRenderable(const GLContext* context, const FormatDesc& d) {
    if (!extIsEnabled(context, "GL_EXT_render_snorm") || d.red.type != GL_SIGNED_NORMALIZED || d.red.bits != 8)
        return false;
    const bool rgbOnly = d.blue.bits && !d.alpha.bits;
    return !rgbOnly && !d.luminance.bits && !d.intensity.bits;
}

bool esColourRenderable(const GLContext* context, FormatIndex format, const FormatDesc& d) {
    if (d.red.type == GL_SIGNED_NORMALIZED || d.alpha.type == GL_SIGNED_NORMALIZED)
        return esSnormRenderable(context, d) && renderableFlag(d);
    const bool rgbOnly = d.red.bits && d.green.bits && d.blue.bits && !d.alpha.bits;
    if (format != kFormatR11fG11fB10f && rgbOnly && (isIntegerFormat(d) || formatElementIsFloat(d.elementType)))
        return false;
    if (format == kFormatA8 || format == kFormatA16 || format == kFormatSrgb8) return false;
    return renderableFlag(d);
}

}  // namespace

bool isFormatRenderable(const GLContext* context, FormatIndex format, bool colour) {
    if (format > kFormatEmpty) return false;
    const FormatDesc& d = formatDesc(format);
    if (!colour) return (d.depth.bits || d.stencil.bits) && renderableFlag(d);
    // The format table's flag says the format can be a render target of
    // some point; a depth or stencil format is never colour-renderable.
    if (d.depth.bits || d.stencil.bits) return false;
    // The sRGB luminance formats are kept in RGBA formats, whose drawn
    // green and blue would be read back as luminance; GL lists only the sRGB
    // RGB and RGBA formats as colour-renderable.
    if (d.luminance.bits && d.colorSpace == kColorSpaceSrgb) return false;
    if (context->api == kApiGles1 || context->api == kApiGles2) return esColourRenderable(context, format, d);
    return renderableFlag(d) || (format == kFormatRgb9E5 && extIsEnabled(context, "GL_EXT_texture_shared_exponent"));
}
