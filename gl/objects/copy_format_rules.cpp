// The GL ES 3.0 table of the copies glCopyTexImage* may make, with the
// allowances its extensions add: luminance and alpha colour buffers
// (GL_NV_render_luminance_alpha), packed-float colour buffers
// (GL_APPLE_color_buffer_packed_float), the small luminance formats
// (GL_OES_required_internalformat) and signed-normalized levels
// (GL_EXT_render_snorm).
#include "gl/objects/copy_format_rules.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>

#include "gl/context/gl_extensions.h"
#include "gl/objects/format_index.h"

namespace {

enum Base : uint8_t { kAlpha, kLuminance, kLuminanceAlpha, kRed, kRg, kRgb, kRgba, kNoColour };

Base baseOf(const FormatDesc& d) {
    if (d.luminance.bits || d.intensity.bits) return d.alpha.bits ? kLuminanceAlpha : kLuminance;
    if (!d.red.bits) return d.alpha.bits ? kAlpha : kNoColour;
    if (!d.green.bits) return kRed;
    if (!d.blue.bits) return kRg;
    return d.alpha.bits ? kRgba : kRgb;
}

// The kind of the colour channels (the first one the format has).
uint32_t kindOf(const FormatDesc& d) {
    for (const FormatChannel* c : {&d.red, &d.green, &d.blue, &d.alpha, &d.luminance, &d.intensity})
        if (c->bits) return c->type;
    return 0;
}

bool fixedPoint(uint32_t kind) { return kind == GL_UNSIGNED_NORMALIZED || kind == GL_SIGNED_NORMALIZED; }
bool integer(uint32_t kind) { return kind == GL_UNSIGNED_INT || kind == GL_INT; }

// The destination bases each read-buffer base can feed, one bit per Base.
constexpr uint8_t bits(std::initializer_list<Base> bases) {
    uint8_t mask = 0;
    for (Base b : bases) mask = uint8_t(mask | 1u << b);
    return mask;
}
constexpr uint8_t kFeeds[] = {
    bits({kAlpha}),                                                       // alpha
    bits({kLuminance}),                                                   // luminance
    bits({kAlpha, kLuminance, kLuminanceAlpha}),                          // luminance-alpha
    bits({kLuminance, kRed}),                                             // red
    bits({kLuminance, kRed, kRg}),                                        // RG
    bits({kLuminance, kRed, kRg, kRgb}),                                  // RGB
    bits({kAlpha, kLuminance, kLuminanceAlpha, kRed, kRg, kRgb, kRgba}),  // RGBA
};

bool unsizedInternalFormat(uint32_t internalFormat) {
    return internalFormat >= GL_ALPHA && internalFormat <= GL_LUMINANCE_ALPHA;
}

// The destinations an extension must be on for.
bool destinationAllowed(const GLContext* context, FormatIndex destination, uint32_t internalFormat, uint32_t kind) {
    if (destination == kFormatRgb9E5 && !extIsEnabled(context, "GL_APPLE_color_buffer_packed_float")) return false;
    if ((internalFormat == GL_LUMINANCE8 || internalFormat == GL_LUMINANCE4_ALPHA4 ||
         internalFormat == GL_LUMINANCE8_ALPHA8) &&
        !extIsEnabled(context, "GL_OES_required_internalformat"))
        return false;
    return kind != GL_SIGNED_NORMALIZED || extIsEnabled(context, "GL_EXT_render_snorm");
}

bool basesPair(const GLContext* context, const FormatDesc& to, const FormatDesc& from) {
    const Base destination = baseOf(to), source = baseOf(from);
    if (destination == kNoColour || source == kNoColour) return false;
    // Luminance and alpha colour buffers exist only with the extension
    // that renders into them.
    if (source <= kLuminanceAlpha && !extIsEnabled(context, "GL_NV_render_luminance_alpha")) return false;
    if (!(kFeeds[source] & (1u << destination))) return false;
    return (to.colorSpace == kColorSpaceSrgb) == (from.colorSpace == kColorSpaceSrgb);
}

bool sizesMatch(const FormatDesc& to, const FormatDesc& from) {
    for (auto channel : {&FormatDesc::red, &FormatDesc::green, &FormatDesc::blue, &FormatDesc::alpha}) {
        const FormatChannel& a = to.*channel;
        const FormatChannel& b = from.*channel;
        if (a.bits && b.bits && a.bits != b.bits) return false;
    }
    return true;
}

}  // namespace

bool esCopyFormatsCompatible(const GLContext* context, FormatIndex destination, uint32_t destinationInternalFormat,
                             FormatIndex source) {
    if (destination >= kFormatEmpty || source >= kFormatEmpty) return false;
    const FormatDesc& to = formatDesc(destination);
    const FormatDesc& from = formatDesc(source);
    const uint32_t toKind = kindOf(to), fromKind = kindOf(from);
    if (formatComponentCount(destination) > formatComponentCount(source)) return false;
    // Integer levels come from integer buffers of the same signedness;
    // every other level from a buffer of normalized or float channels.
    if (integer(toKind) || integer(fromKind))
        return toKind == fromKind && basesPair(context, to, from) && sizesMatch(to, from);
    if (!destinationAllowed(context, destination, destinationInternalFormat, toKind) || !basesPair(context, to, from))
        return false;
    // Normalized levels keep the buffer's normalization; a fixed-point
    // buffer feeds no float level.
    if (fixedPoint(toKind) && toKind != fromKind) return false;
    if (toKind == GL_FLOAT && fixedPoint(fromKind)) return false;
    if (unsizedInternalFormat(destinationInternalFormat)) return source != kFormatRgb10A2;
    return sizesMatch(to, from);
}
