// The GL state a new context starts from, per API and per buffering of its
// configuration, read from contexts made through the loader harness.
#include "gl/dispatch/gl_types.h"

#include <cstring>
#include <functional>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_context.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

enum ApiMask : unsigned {
    kCore = 1,
    kCompat = 2,
    kEs1 = 4,
    kEs2 = 8,
    kDesktop = kCore | kCompat,
    kEs = kEs1 | kEs2,
    kAll = kDesktop | kEs,
};

struct DefaultRow {
    const char* field;
    unsigned apis;
    double value;
    std::function<double(const GLContext&)> read;
    int buffering = -1;  // 1 double-buffered only, 0 single-buffered only, -1 both
};

double bits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return double(u);
}

const DefaultRow kDefaults[] = {
    // Current values.
    {"colour", kAll, 1.0, [](const GLContext& c) { return c.state.current.attribs[kCurrentAttribColor].w; }},
    {"normal z", kAll, 1.0, [](const GLContext& c) { return c.state.current.attribs[kCurrentAttribNormal].z; }},
    {"texture coordinate 7 q", kAll, 1.0,
     [](const GLContext& c) { return c.state.current.attribs[kCurrentAttribTexCoord0 + 7].w; }},
    {"generic attribute 15 w", kAll, 1.0, [](const GLContext& c) { return c.state.current.genericAttribs[15].w; }},
    {"secondary colour w", kAll, 1.0,
     [](const GLContext& c) { return c.state.current.attribs[kCurrentAttribSecondaryColor].w; }},
    {"colour index", kAll, 1.0, [](const GLContext& c) { return c.state.current.colorIndex; }},
    {"edge flag", kAll, 1.0,
     [](const GLContext& c) {
         return double(reinterpret_cast<const uint8_t*>(&c.state.current.attribs[kCurrentAttribEdgeFlag])[0]);
     }},
    // Raster position.
    {"raster distance", kAll, 1.0, [](const GLContext& c) { return c.state.current.rasterDistance; }},
    {"raster position valid", kAll, 1, [](const GLContext& c) { return c.state.current.rasterPosValid; }},
    {"raster clip z", kAll, -1.0, [](const GLContext& c) { return c.state.current.rasterClipPos[2]; }},
    {"raster colour selected", kAll, 1,
     [](const GLContext& c) { return c.state.current.rasterColorSelected == &c.state.current.rasterColor[0]; }},
    // Enables.
    {"GL_FRAMEBUFFER_SRGB", kDesktop, 0, [](const GLContext& c) { return c.state.enables.framebufferSrgb; }},
    {"GL_FRAMEBUFFER_SRGB", kEs, 1, [](const GLContext& c) { return c.state.enables.framebufferSrgb; }},
    {"GL_MULTISAMPLE", kAll, 1, [](const GLContext& c) { return c.state.enables.multisample; }},
    {"GL_DITHER", kAll, 1, [](const GLContext& c) { return c.state.enables.dither; }},
    {"GL_LINE_STIPPLE", kAll, 0, [](const GLContext& c) { return c.state.enables.lineStipple; }},
    {"GL_DEPTH_TEST", kAll, 0, [](const GLContext& c) { return c.state.enables.depthTest; }},
    {"effective fragment clamp", kAll, 1, [](const GLContext& c) { return c.state.enables.effectiveFragmentClamp; }},
    {"fragment clamp copy", kAll, GL_FIXED_ONLY, [](const GLContext& c) { return c.state.enables.fragmentColorClamp; }},
    {"read clamp copy", kAll, GL_FIXED_ONLY, [](const GLContext& c) { return c.state.enables.readColorClamp; }},
    // Hints, stencil, depth.
    {"GL_FRAGMENT_SHADER_DERIVATIVE_HINT", kAll, GL_DONT_CARE,
     [](const GLContext& c) { return c.state.hints.hints[7]; }},
    {"GL_STENCIL_VALUE_MASK", kAll, 0xFFFFFFFFu,
     [](const GLContext& c) { return c.state.stencil.effective[0].valueMask; }},
    {"GL_STENCIL_BACK_WRITEMASK", kAll, 0xFFFFFFFFu,
     [](const GLContext& c) { return c.state.stencil.effective[1].writeMask; }},
    {"two-sided stencil pass op", kAll, GL_KEEP,
     [](const GLContext& c) { return c.state.stencil.twoSide[1].depthPassOp; }},
    {"GL_STENCIL_FUNC", kAll, GL_ALWAYS, [](const GLContext& c) { return c.state.stencil.separate[0].func; }},
    {"active stencil face", kAll, GL_FRONT, [](const GLContext& c) { return c.state.stencil.activeFace; }},
    {"GL_DEPTH_FUNC", kAll, GL_LESS, [](const GLContext& c) { return c.state.depth.func; }},
    {"GL_DEPTH_WRITEMASK", kAll, 1, [](const GLContext& c) { return c.state.depth.writeMask; }},
    {"GL_DEPTH_CLEAR_VALUE", kAll, 1.0, [](const GLContext& c) { return c.state.depth.clearValue; }},
    {"GL_DEPTH_BOUNDS max", kAll, 1.0, [](const GLContext& c) { return c.state.depth.boundsMax; }},
    // Points, lines, polygons.
    {"GL_POINT_SIZE", kAll, 1.0, [](const GLContext& c) { return c.state.point.size; }},
    {"GL_POINT_SIZE_MAX is the limit", kAll, 1,
     [](const GLContext& c) { return c.state.point.sizeMax == c.limits.pointSizeMax; }},
    {"GL_POINT_SPRITE_COORD_ORIGIN", kAll, GL_UPPER_LEFT,
     [](const GLContext& c) { return c.state.point.spriteCoordOrigin; }},
    {"GL_POINT_DISTANCE_ATTENUATION constant", kAll, 1.0,
     [](const GLContext& c) { return c.state.point.distanceAttenuation[0]; }},
    {"GL_LINE_STIPPLE_PATTERN", kAll, 0xFFFF, [](const GLContext& c) { return c.state.line.stipplePattern; }},
    {"GL_LINE_STIPPLE_REPEAT", kAll, 1, [](const GLContext& c) { return c.state.line.stippleRepeat; }},
    {"rounded line width", kAll, 1, [](const GLContext& c) { return c.state.line.roundedWidth; }},
    {"GL_POLYGON_MODE back", kAll, GL_FILL, [](const GLContext& c) { return c.state.polygon.backMode; }},
    {"both fill", kAll, 1, [](const GLContext& c) { return c.state.polygon.bothFill; }},
    {"GL_CULL_FACE_MODE", kAll, GL_BACK, [](const GLContext& c) { return c.state.polygon.cullFaceMode; }},
    {"GL_FRONT_FACE", kAll, GL_CCW, [](const GLContext& c) { return c.state.polygon.frontFace; }},
    {"stipple row 31", kAll, 0xFF, [](const GLContext& c) { return c.state.polygonStipple.pattern[127]; }},
    // Multisample, blending, colour buffer.
    {"GL_SAMPLE_COVERAGE_VALUE", kAll, 1.0, [](const GLContext& c) { return c.state.multisample.coverageValue; }},
    {"GL_ALPHA_TEST_FUNC", kAll, GL_ALWAYS, [](const GLContext& c) { return c.state.colorBuffer.alphaFunc; }},
    {"GL_CLAMP_READ_COLOR", kAll, GL_FIXED_ONLY, [](const GLContext& c) { return c.state.colorBuffer.clampReadColor; }},
    {"GL_BLEND_SRC_ALPHA", kAll, GL_ONE, [](const GLContext& c) { return c.state.colorBuffer.blendSrcAlpha[0]; }},
    {"GL_BLEND_DST_RGB", kAll, GL_ZERO, [](const GLContext& c) { return c.state.colorBuffer.blendDstRGB[0]; }},
    {"GL_BLEND_EQUATION_ALPHA", kAll, GL_FUNC_ADD,
     [](const GLContext& c) { return c.state.colorBuffer.blendEquationAlpha[0]; }},
    {"GL_LOGIC_OP_MODE", kAll, GL_COPY, [](const GLContext& c) { return c.state.colorBuffer.logicOpMode; }},
    {"GL_COLOR_WRITEMASK alpha", kAll, 1, [](const GLContext& c) { return c.state.colorBuffer.colorWriteMask[0][3]; }},
    {"GL_COLOR_CLEAR_VALUE red", kAll, bits(0.0f),
     [](const GLContext& c) { return c.state.colorBuffer.clearColor[0]; }},
    {"GL_DRAW_BUFFER", kAll, GL_BACK, [](const GLContext& c) { return c.state.colorBuffer.drawBuffers[0]; }, 1},
    {"GL_DRAW_BUFFER", kAll, GL_FRONT, [](const GLContext& c) { return c.state.colorBuffer.drawBuffers[0]; }, 0},
    {"front-buffer rendering", kAll, 0,
     [](const GLContext& c) { return (c.status & kCtxStatusFrontBufferRendering) != 0; }, 1},
    {"front-buffer rendering", kAll, 1,
     [](const GLContext& c) { return (c.status & kCtxStatusFrontBufferRendering) != 0; }, 0},
    {"requested draw buffer", kAll, GL_BACK, [](const GLContext& c) { return c.state.defaultBuffers.drawBuffer; }, 1},
    {"requested read buffer", kAll, GL_FRONT, [](const GLContext& c) { return c.state.defaultBuffers.readBuffer; }, 0},
    // Clip control, viewports, scissor, sample mask, write masks, patches.
    {"GL_CLIP_ORIGIN", kAll, GL_LOWER_LEFT, [](const GLContext& c) { return c.state.clipControl.origin; }},
    {"GL_CLIP_DEPTH_MODE", kAll, GL_NEGATIVE_ONE_TO_ONE,
     [](const GLContext& c) { return c.state.clipControl.depthMode; }},
    {"GL_DEPTH_RANGE far of viewport 15", kAll, 1.0,
     [](const GLContext& c) { return c.state.viewport.depthRanges[15][1]; }},
    {"boxes spread", kAll, 0, [](const GLContext& c) { return c.state.scissor.boxesSpread; }},
    {"GL_SAMPLE_MASK_VALUE", kAll, 0xFFFFFFFFu, [](const GLContext& c) { return c.state.sampleMaskWord; }},
    {"multiple render targets", kAll, 0, [](const GLContext& c) { return c.state.multipleRenderTargets; }},
    {"committed depth write", kAll, kWriteMaskDepth,
     [](const GLContext& c) { return c.state.writeMasks.committedMaskWord & kWriteMaskDepth; }},
    {"pending colour mask", kAll, 0xFFFFFFFFu,
     [](const GLContext& c) { return c.state.writeMasks.pendingColorMaskWord; }},
    {"GL_PATCH_VERTICES", kAll, 3, [](const GLContext& c) { return c.state.patch.vertices; }},
    {"GL_PATCH_DEFAULT_INNER_LEVEL", kAll, 1.0, [](const GLContext& c) { return c.state.patch.defaultInnerLevel[1]; }},
    // Stored by the fixed-function and pixel modules.
    {"GL_SHADE_MODEL", kAll, GL_SMOOTH, [](const GLContext& c) { return c.state.lighting.shadeModel; }},
    {"GL_PROVOKING_VERTEX", kAll, GL_LAST_VERTEX_CONVENTION,
     [](const GLContext& c) { return c.state.lighting.provokingVertex; }},
    {"vertex clamp", kAll, 1, [](const GLContext& c) { return c.state.lighting.clampVertexColor; }},
    {"GL_COLOR_MATERIAL_PARAMETER", kAll, GL_AMBIENT_AND_DIFFUSE,
     [](const GLContext& c) { return c.state.lighting.colorMaterialMode; }},
    {"GL_ZOOM_X", kAll, 1.0, [](const GLContext& c) { return c.state.pixelMode.zoomX; }},
    {"GL_READ_BUFFER", kAll, GL_BACK, [](const GLContext& c) { return c.state.pixelMode.readBuffer; }, 1},
};

class StateDefaultsTest : public dritest::HarnessScreen {};

TEST_F(StateDefaultsTest, EveryApiAndBuffering) {
    struct ApiCase {
        const char* what;
        int api;
        unsigned major, minor;
        unsigned mask;
    } apis[] = {
        {"GL 4.5 core", __DRI_API_OPENGL_CORE, 4, 5, kCore},
        {"compatibility", __DRI_API_OPENGL, 3, 0, kCompat},
        {"GL ES 1.1", __DRI_API_GLES, 1, 1, kEs1},
        {"GL ES 3.2", __DRI_API_GLES3, 3, 2, kEs2},
    };
    // The first double- and the first single-buffered configuration.
    const __DRIconfig* configs[2] = {};
    for (int i = 0; i < session.configCount(); ++i) {
        unsigned doubleBuffered = 0;
        ASSERT_TRUE(session.attribute(session.configs[i], __DRI_ATTRIB_DOUBLE_BUFFER, &doubleBuffered));
        if (!configs[doubleBuffered ? 1 : 0]) configs[doubleBuffered ? 1 : 0] = session.configs[i];
    }
    ASSERT_NE(configs[0], nullptr);
    ASSERT_NE(configs[1], nullptr);
    for (const ApiCase& a : apis) {
        for (int buffering : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << a.what << (buffering ? ", double-buffered" : ", single-buffered"));
            const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, a.major, __DRI_CTX_ATTRIB_MINOR_VERSION,
                                        a.minor};
            unsigned error = 0;
            __DRIcontext* dri = driver.imageDriver->createContextAttribs(session.screen, a.api, configs[buffering],
                                                                         nullptr, 2, attribs, &error, nullptr);
            ASSERT_NE(dri, nullptr) << error;
            const GLContext& c = *dri->priv->context;
            for (const DefaultRow& row : kDefaults) {
                if (!(row.apis & a.mask) || (row.buffering >= 0 && row.buffering != buffering)) continue;
                EXPECT_EQ(row.read(c), row.value) << row.field;
            }
            driver.core->destroyContext(dri);
        }
    }
}

}  // namespace
