// The renderbuffer internal formats, one row each. The legacy component
// counts 3 and 4 stand for GL_RGB and GL_RGBA; 0x83AA and 0x83AB are the
// driver's own three-channel formats stored in 32 bits, 0xFFF2 to 0xFFF6 its
// own four-channel 8-bit formats.
#include "gl/api/core/renderbuffer_format_table.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/gl_context.h"
#include "gl/context/gl_extensions.h"

namespace {
constexpr FormatIndex kSharedExponentFormat = 135;  // GL_RGB9_E5
}

const RenderbufferFormatRow kRenderbufferFormats[] = {
    {3, 0},
    {4, 146},
    {GL_STENCIL_INDEX, 83},
    {GL_DEPTH_COMPONENT, 80},
    {GL_RED, 22},
    {GL_ALPHA, 44},
    {GL_RGB, 0},
    {GL_RGBA, 146},
    {GL_ALPHA4, 44},
    {GL_ALPHA8, 44},
    {GL_ALPHA12, 47},
    {GL_ALPHA16, 47},
    {GL_R3_G3_B2, 325},
    {GL_RGB4, 130},
    {GL_RGB5, 131},
    {GL_RGB8, 0},
    {GL_RGB10, 299},
    {GL_RGB12, 332},
    {GL_RGB16, 6},
    {GL_RGBA2, 330},
    {GL_RGBA4, 136},
    {GL_RGB5_A1, 137},
    {GL_RGBA8, 146},
    {GL_RGB10_A2, 211},
    {GL_RGBA12, 331},
    {GL_RGBA16, 152},
    {GL_BGR, 366},
    {GL_BGRA, 175},
    {GL_DEPTH_COMPONENT16, 78},
    {GL_DEPTH_COMPONENT24, 80},
    {GL_DEPTH_COMPONENT32, 300},
    {GL_RG, 106},
    {GL_RG_INTEGER, 107},
    {GL_R8, 22},
    {GL_R16, 28},
    {GL_RG8, 106},
    {GL_RG16, 111},
    {GL_R16F, 34},
    {GL_R32F, 41},
    {GL_RG16F, 117},
    {GL_RG32F, 124},
    {GL_R8I, 25},
    {GL_R8UI, 24},
    {GL_R16I, 31},
    {GL_R16UI, 30},
    {GL_R32I, 38},
    {GL_R32UI, 37},
    {GL_RG8I, 108},
    {GL_RG8UI, 107},
    {GL_RG16I, 114},
    {GL_RG16UI, 113},
    {GL_RG32I, 121},
    {GL_RG32UI, 120},
    {0x83AA, 217},
    {0x83AB, 218},
    {GL_DEPTH_STENCIL, 92},
    {GL_RGBA32F, 165},
    {GL_RGB32F, 19},
    {GL_RGBA16F, 158},
    {GL_RGB16F, 12},
    {GL_DEPTH24_STENCIL8, 92},
    {GL_R11F_G11F_B10F, 134},
    {GL_RGB9_E5, kSharedExponentFormat},
    {GL_SRGB, 129},
    {GL_SRGB8, 129},
    {GL_SRGB_ALPHA, 170},
    {GL_SRGB8_ALPHA8, 170},
    {GL_DEPTH_COMPONENT32F, 82},
    {GL_DEPTH32F_STENCIL8, 93},
    {GL_STENCIL_INDEX1, 83},
    {GL_STENCIL_INDEX4, 83},
    {GL_STENCIL_INDEX8, 83},
    // Stencil tests and writes keep 8 bits: a 16-bit stencil renderbuffer
    // is an 8-bit one.
    {GL_STENCIL_INDEX16, 83},
    {GL_RGB565, 127},
    {GL_RGBA32UI, 161},
    {GL_RGB32UI, 17},
    {GL_RGBA16UI, 154},
    {GL_RGB16UI, 10},
    {GL_RGBA8UI, 148},
    {GL_RGB8UI, 4},
    {GL_RGBA32I, 162},
    {GL_RGB32I, 18},
    {GL_RGBA16I, 155},
    {GL_RGB16I, 11},
    {GL_RGBA8I, 149},
    {GL_RGB8I, 5},
    {GL_RED_INTEGER, 24},
    {GL_RGB_INTEGER, 4},
    {GL_RGBA_INTEGER, 148},
    {GL_BGRA_INTEGER, 181},
    {GL_DEPTH_COMPONENT32F_NV, 82},
    {GL_R8_SNORM, 23},
    {GL_RG8_SNORM, 105},
    {GL_RGB8_SNORM, 1},
    {GL_RGBA8_SNORM, 147},
    {GL_R16_SNORM, 29},
    {GL_RG16_SNORM, 112},
    {GL_RGB16_SNORM, 7},
    {GL_RGBA16_SNORM, 153},
    // GL_EXT_texture_snorm's (not its alpha and luminance-alpha formats,
    // which no colour buffer holds).
    {GL_RED_SNORM, 23},
    {GL_RG_SNORM, 105},
    {GL_RGB_SNORM, 1},
    {GL_RGBA_SNORM, 147},
    {GL_LUMINANCE_SNORM, 394},
    {GL_INTENSITY_SNORM, 65},
    {GL_LUMINANCE8_SNORM, 394},
    {GL_INTENSITY8_SNORM, 65},
    {GL_LUMINANCE16_SNORM, 395},
    {GL_INTENSITY16_SNORM, 69},
    {GL_SR8_EXT, 22},
    {GL_RGB10_A2UI, 215},
    {0xFFF2, 333},
    {0xFFF3, 334},
    {0xFFF4, 335},
    {0xFFF5, 336},
    {0xFFF6, 337},
    // Luminance and intensity formats render in compatibility contexts
    // (framebuffer objects take every base format of the texture formats
    // there); core contexts refuse them.
    {GL_LUMINANCE, 54},
    {GL_LUMINANCE4, 54},
    {GL_LUMINANCE8, 54},
    {GL_LUMINANCE12, 57},
    {GL_LUMINANCE16, 57},
    {GL_LUMINANCE_ALPHA, 95},
    {GL_LUMINANCE4_ALPHA4, 94},
    {GL_LUMINANCE6_ALPHA2, 95},
    {GL_LUMINANCE8_ALPHA8, 95},
    {GL_LUMINANCE12_ALPHA4, 98},
    {GL_LUMINANCE12_ALPHA12, 98},
    {GL_LUMINANCE16_ALPHA16, 98},
    {GL_INTENSITY, 64},
    {GL_INTENSITY4, 64},
    {GL_INTENSITY8, 64},
    {GL_INTENSITY12, 68},
    {GL_INTENSITY16, 68},
    {GL_ALPHA16F_ARB, 50},
    {GL_ALPHA32F_ARB, 53},
    {GL_LUMINANCE16F_ARB, 60},
    {GL_LUMINANCE32F_ARB, 63},
    {GL_LUMINANCE_ALPHA16F_ARB, 101},
    {GL_LUMINANCE_ALPHA32F_ARB, 104},
    {GL_INTENSITY16F_ARB, 72},
    {GL_INTENSITY32F_ARB, 75},
};
const size_t kRenderbufferFormatCount = sizeof(kRenderbufferFormats) / sizeof(kRenderbufferFormats[0]);

FormatIndex renderbufferRequestedFormat(uint32_t internalFormat) {
    for (const RenderbufferFormatRow& row : kRenderbufferFormats)
        if (row.internalFormat == internalFormat) return row.requested;
    return kFormatNone;
}

bool renderbufferFormatAccepted(const GLContext* context, FormatIndex requested) {
    if (requested == kSharedExponentFormat) return extIsEnabled(context, "GL_EXT_texture_shared_exponent");
    if (requested >= kFormatNone) return false;
    const FormatDesc& d = formatDesc(requested);
    if (!(d.caps & 0xFF00)) return false;
    // The float alpha-only formats are legacy formats as luminance and
    // intensity are: compatibility contexts with float textures render them.
    const bool floatAlphaOnly = d.alpha.type == GL_FLOAT && !(d.red.bits & 0xFF);
    if ((d.luminance.bits & 0xFF) || (d.intensity.bits & 0xFF) || floatAlphaOnly) {
        const bool compatibility = context && !context->coreProfile && !context->forwardCompatible &&
                                   context->api != kApiGles1 && context->api != kApiGles2;
        const bool floating = d.luminance.type == GL_FLOAT || d.intensity.type == GL_FLOAT || floatAlphaOnly;
        return compatibility && (!floating || extIsEnabled(context, "GL_ARB_texture_float"));
    }
    return (d.red.bits & 0xFF) || (d.alpha.bits & 0xFF) || (d.depth.bits & 0xFF) || (d.stencil.bits & 0xFF);
}
