// The renderbuffer storage commands' internal-format table walked against
// the format descriptions: every row asks for a renderable format with
// colour, depth or stencil bits (the shared-exponent one only while its
// extension is enabled; luminance, intensity and float alpha-only ones in
// compatibility contexts only), no internal format has two rows, and the formats a
// renderbuffer cannot hold ask for no format at all.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "gl/api/core/renderbuffer_format_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/format_desc.h"

namespace {

TEST(RenderbufferFormatTable, EveryRowAsksForARenderableFormat) {
    std::unique_ptr<GLContext> context(new GLContext());
    context->api = kApiCompat;
    extSetEnabled(&context->extensions, "GL_EXT_texture_shared_exponent", true);
    extSetEnabled(&context->extensions, "GL_ARB_texture_float", true);
    std::set<uint32_t> seen;
    for (size_t i = 0; i < kRenderbufferFormatCount; ++i) {
        const RenderbufferFormatRow& row = kRenderbufferFormats[i];
        SCOPED_TRACE(testing::Message() << std::hex << "internal format 0x" << row.internalFormat);
        EXPECT_TRUE(seen.insert(row.internalFormat).second) << "one row per internal format";
        EXPECT_EQ(renderbufferRequestedFormat(row.internalFormat), row.requested);
        ASSERT_LT(row.requested, kFormatEmpty);
        const FormatDesc& d = formatDesc(row.requested);
        EXPECT_EQ(d.index, row.requested);
        EXPECT_TRUE(renderbufferFormatAccepted(context.get(), row.requested));
        if (row.internalFormat == GL_RGB9_E5) continue;
        EXPECT_NE(d.caps & kFormatCapRender, 0u) << "renderable";
        EXPECT_TRUE(d.red.bits || d.alpha.bits || d.depth.bits || d.stencil.bits || d.luminance.bits ||
                    d.intensity.bits);
        // Core and ES contexts have no luminance, intensity or float
        // alpha-only colour buffers.
        const bool luminance = d.luminance.bits || d.intensity.bits || (d.alpha.type == GL_FLOAT && !d.red.bits);
        context->coreProfile = 1;
        EXPECT_EQ(renderbufferFormatAccepted(context.get(), row.requested), !luminance);
        context->coreProfile = 0;
        context->forwardCompatible = 1;
        EXPECT_EQ(renderbufferFormatAccepted(context.get(), row.requested), !luminance);
        context->forwardCompatible = 0;
        context->api = kApiGles2;
        EXPECT_EQ(renderbufferFormatAccepted(context.get(), row.requested), !luminance);
        context->api = kApiCompat;
    }
    extSetEnabled(&context->extensions, "GL_EXT_texture_shared_exponent", false);
    EXPECT_FALSE(renderbufferFormatAccepted(context.get(), renderbufferRequestedFormat(GL_RGB9_E5)));
}

TEST(RenderbufferFormatTable, FormatsARenderbufferCannotHoldAskForNone) {
    // The legacy counts 1 and 2, single green or blue, float and sRGB
    // luminance, and compressed formats.
    const uint32_t refused[] = {1,
                                2,
                                GL_GREEN,
                                GL_BLUE,
                                GL_SLUMINANCE8,
                                GL_GREEN_INTEGER,
                                GL_BGR_INTEGER,
                                GL_COMPRESSED_RGBA,
                                GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
                                GL_COMPRESSED_RG_RGTC2,
                                GL_COMPRESSED_RGBA_BPTC_UNORM,
                                GL_COMPRESSED_RGB8_ETC2,
                                0x93B0 /* GL_COMPRESSED_RGBA_ASTC_4x4_KHR */,
                                0};
    for (uint32_t format : refused) {
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << format);
        EXPECT_EQ(renderbufferRequestedFormat(format), kFormatNone);
        EXPECT_FALSE(renderbufferFormatAccepted(nullptr, kFormatNone));
    }
}

}  // namespace
