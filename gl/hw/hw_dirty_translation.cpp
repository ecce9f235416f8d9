// Dirty-state translation: the GL dirty set's groups and detail bits land
// on the hardware dirty-state record's bytes, group by group, in the order
// the passes of the validation name them. The core translation serves the
// core profile and GL ES 2.0-3.2; the compatibility translation (and GL ES
// 1.x) differs in the clip-plane pass, the polygon modes, the stipples and
// the multisample bits.
#include "gl/hw/hw_dirty_translation.h"

#include <initializer_list>

#include "core/chip/hwm_fence.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/draw_path_state.h"
#include "gl/objects/vertex_array.h"
#include "gl/hw/hw_context_textures.h"
#include "gl/hw/hw_draw_groups.h"
#include "gl/hw/hw_texture_units.h"

namespace {

constexpr uint32_t kGlFlat = 0x1D00;
constexpr uint32_t kGlFront = 0x0404, kGlBack = 0x0405, kGlFrontAndBack = 0x0408;
constexpr uint32_t kGlFill = 0x1B02;
// Board whose programs are validated by its own variant.
constexpr uint32_t kBoardProgramVariant = 18;

// The chip's primitive codes by GL primitive mode (GL_POINTS to GL_PATCHES).
constexpr uint8_t kPrimitiveCodes[] = {
    0,   // GL_POINTS
    1,   // GL_LINES
    9,   // GL_LINE_LOOP
    2,   // GL_LINE_STRIP
    3,   // GL_TRIANGLES
    4,   // GL_TRIANGLE_STRIP
    10,  // GL_TRIANGLE_FAN
    13,  // GL_QUADS
    14,  // GL_QUAD_STRIP
    15,  // GL_POLYGON
    5,   // GL_LINES_ADJACENCY
    6,   // GL_LINE_STRIP_ADJACENCY
    7,   // GL_TRIANGLES_ADJACENCY
    8,   // GL_TRIANGLE_STRIP_ADJACENCY
    12,  // GL_PATCHES
};
constexpr uint16_t kPrimitiveCodeField = 0xFF << 2;

bool has(uint32_t word, uint32_t bits) { return (word & bits) != 0; }

// One detail bit (or any of several) landing on bits of one byte of the
// hardware record.
struct ByteLanding {
    uint32_t source;
    bool output;  // outputDirty, else rasterDirty
    uint8_t index;
    uint8_t bits;
};

void land(HwDirtyState& d, uint32_t detail, std::initializer_list<ByteLanding> rows) {
    for (const ByteLanding& r : rows)
        if (has(detail, r.source)) (r.output ? d.outputDirty : d.rasterDirty)[r.index] |= r.bits;
}

constexpr ByteLanding R(uint32_t source, uint8_t index, uint8_t bits) { return {source, false, index, bits}; }
constexpr ByteLanding O(uint32_t source, uint8_t index, uint8_t bits) { return {source, true, index, bits}; }

struct Translation {
    GLContext* context;
    HwContext* hw;
    const StateDirtySet& gl;
    HwDirtyState& d;
    HwDrawState& keys;
    uint32_t pass;
    bool compat;

    bool group(uint32_t bits) const { return has(gl.groups, bits); }
    bool inPass(uint32_t bits) const { return has(pass, bits); }
    const GLStateBlock& state() const { return context->state; }

    void framebuffer() {
        if (!group(DIRTY_FRAMEBUFFER)) return;
        land(d, gl.framebufferBits, {O(1u << 1, 0, 0x10), O(1u << 0, 0, 0x20)});
    }

    void shaderResources() {
        if (!inPass(kHwPassAttributes) || !group(DIRTY_SHADER_RESOURCES)) return;
        // Output layout of the last vertex stage, program point size.
        land(d, gl.resourceBits, {R(1u << 8, 3, 0x80), R(1u << 7, 1, 0x10)});
        if (has(gl.resourceBits, 1u << 8)) keys.quadFlatSource = keys.glFlatQuad;
    }

    void twoSideLighting() {
        if (!inPass(kHwPassAttributes | kHwPassRaster) || !(group(DIRTY_LIGHTING) || group(DIRTY_PROGRAM_PARAMS)))
            return;
        const bool twoSide = has(gl.programParamBits, 1u << 2) || has(gl.lightingBits, 1u << 0);
        d.outputDirty[7] = uint8_t((d.outputDirty[7] & ~0x04) | (twoSide ? 0x04 : 0));
    }

    void setFlatShading(bool flat) {
        const uint8_t vertex = uint8_t((keys.vertexShaderKey & ~kHwVertexKeyFlat) | (flat ? kHwVertexKeyFlat : 0));
        const uint8_t fragment =
            uint8_t((keys.fragmentShaderKey & ~kHwFragmentKeyFlat) | (flat ? kHwFragmentKeyFlat : 0));
        const bool vertexChanged = vertex != keys.vertexShaderKey, fragmentChanged = fragment != keys.fragmentShaderKey;
        keys.vertexShaderKey = vertex;
        keys.fragmentShaderKey = fragment;
        if (vertexChanged) keys.shaderKeyChanged |= kHwVertexKeyChanged;
        if (fragmentChanged) keys.shaderKeyChanged |= kHwFragmentKeyChanged;
        if (vertexChanged || fragmentChanged) d.rasterDirty[3] |= 0x80;
    }

    void lighting() {
        if (!inPass(kHwPassRaster) || !group(DIRTY_LIGHTING)) return;
        // Shade model, provoking vertex.
        land(d, gl.lightingBits, {R(1u << 2, 1, 0x04), R(1u << 20, 1, 0x08)});
        if (has(gl.lightingBits, 1u << 2)) setFlatShading(state().lighting.shadeModel == kGlFlat);
    }

    void points() {
        if (!inPass(kHwPassRaster) || !group(DIRTY_POINT)) return;
        if (has(gl.pointBits, 1u << 1)) d.auxDirty |= 0x01;
        land(d, gl.pointBits, {R(0x3E, 1, 0x20), R(1u << 7, 1, 0x40), R(1u << 7, 3, 0x10), R(1u << 8, 1, 0x80)});
    }

    void lines() {
        if (!inPass(kHwPassRaster) || !group(DIRTY_LINE)) return;
        d.rasterDirty[2] |= uint8_t(gl.lineBits & 0x0F);
        land(d, gl.lineBits, {R(1u << 4, 4, 0x08)});
    }

    // Compatibility: the wide and stippled line paths follow the polygon
    // modes, the line state, the primitive and multisampling.
    void compatLinePaths() {
        if (!inPass(kHwPassRaster)) return;
        const bool polygonModes = group(DIRTY_POLYGON) && has(gl.polygonBits, 1u << 3);
        const bool lineBits = group(DIRTY_LINE);
        if (polygonModes || (lineBits && has(gl.lineBits, (1u << 1) | (1u << 3))) ||
            (group(DIRTY_PRIMITIVE) && has(gl.primitiveBits, 1u << 0)) ||
            (group(DIRTY_MULTISAMPLE) && has(gl.multisampleBits, 1u << 1)))
            d.rasterDirty[2] |= 0x02;
        if ((lineBits && has(gl.lineBits, (1u << 2) | (1u << 3))) || state().enables.lineStippleActive) {
            d.rasterDirty[2] |= 0x04;
            keys.fragmentShaderKey &= uint8_t(~kHwFragmentKeyLineStipple);
            keys.vertexShaderKey &= uint8_t(~kHwVertexKeyLineStipple);
            keys.shaderKeyChanged |= kHwVertexKeyChanged | kHwFragmentKeyChanged;
        }
    }

    void recomputeStipple() {
        const GLStateBlock& s = state();
        const uint32_t mode = keys.primitiveMode;
        const bool filled = s.polygon.frontMode == kGlFill && s.polygon.backMode == kGlFill;
        const bool polygonPrimitive = (mode >= 4 && mode <= 9) || mode == 12 || mode == 13;
        const bool active = s.enables.polygonStipple && !keys.stippleOff && filled && polygonPrimitive;
        if (active == bool(keys.stippleActive)) return;
        keys.stippleActive = active;
        keys.fragmentShaderKey = uint8_t((keys.fragmentShaderKey & ~kHwFragmentKeyPolygonStipple) |
                                         (active ? kHwFragmentKeyPolygonStipple : 0));
        keys.shaderKeyChanged |= kHwFragmentKeyChanged;
        d.rasterDirty[3] |= 0x08;
        hwBindPolygonStipple(context, hw);
    }

    // The fragment stage reads the stipple texture while stippling is on:
    // its resource counts one more fragment reader then, one fewer when it
    // goes off, and the last reader gone leaves this pass as its last read.
    void countStippleReader() {
        const HwContextTextures* textures = hw->textures;
        const RM_VIEW_V7Q* view = textures ? textures->stippleView : nullptr;
        HWM_SYNC_RESOURCE_V7Q* sync = view && view->pResource ? view->pResource->pSyncInfo : nullptr;
        if (!sync) return;
        if (keys.stippleActive)
            ++sync->computeRead;
        else if (sync->computeRead > 0 && --sync->computeRead == 0)
            hwmUpdateReadFenceToUnboundResource(&hw->part.server, sync, 1);
    }

    void polygon() {
        // Culling decides whether a draw's packet is sent at all.
        if (group(DIRTY_POLYGON) && has(gl.polygonBits, (1u << 1) | (1u << 2)))
            hw->drawPath.drawDirty |= kHwDrawDirtyCulling;
        if (!inPass(kHwPassRaster) || !group(DIRTY_POLYGON)) return;
        const uint32_t p = gl.polygonBits;
        // Front face, cull mode, cull enable; modes, offset and its three
        // enables; smoothing.
        land(d, p,
             {R(1u << 0, 0, 0x01), R(1u << 1, 0, 0x02), R(1u << 2, 0, 0x04), R(1u << 3, 2, 0x10), R(1u << 4, 2, 0x20),
              R(1u << 5, 2, 0x40), R(1u << 6, 2, 0x80), R(1u << 7, 3, 0x01)});
        if (!compat && has(p, 1u << 3)) {
            const uint32_t front = hwPolygonModeCode(state().polygon.frontMode);
            const uint32_t back = hwPolygonModeCode(state().polygon.backMode);
            keys.polygonModeCodes = uint8_t((keys.polygonModeCodes & 0x03) | front << 2 | back << 5);
            d.outputDirty[6] |= 0x08;
        }
        if (has(p, (1u << 1) | (1u << 2))) {
            const uint32_t mode = state().polygon.cullFaceMode;
            const bool on = state().enables.cullFace;
            const bool front = on && (mode == kGlFront || mode == kGlFrontAndBack);
            const bool back = on && (mode == kGlBack || mode == kGlFrontAndBack);
            uint8_t& byte5 = keys.zcullKey[5];
            byte5 = uint8_t((byte5 & ~(kHwZcullFrontCulled | kHwZcullBackCulled)) | (front ? kHwZcullFrontCulled : 0) |
                            (back ? kHwZcullBackCulled : 0));
            keys.stateChangeWord |= kHwCullChanged;
        }
        if (!compat) return;
        if (has(p, 1u << 10)) hwUpdatePolygonStippleTexture(context, hw);
        if (has(p, (1u << 3) | (1u << 9) | (1u << 10))) recomputeStipple();
        if (has(p, 1u << 9)) countStippleReader();
    }

    void primitive() {
        // The packet builder is chosen by primitive: a new one is chosen
        // for every pass, also those that leave the raster state alone.
        if (group(DIRTY_PRIMITIVE) && has(gl.primitiveBits, 1u << 0)) hw->drawPath.drawDirty |= kHwDrawDirtyPrimitive;
        if (!inPass(kHwPassRaster) || !group(DIRTY_PRIMITIVE)) return;
        if (has(gl.primitiveBits, 1u << 0)) {
            if (compat) recomputeStipple();
            uint32_t code = 0;
            if (hwPrimitiveCode(keys.primitiveMode, &code))
                keys.primitiveCodeWord = uint16_t((keys.primitiveCodeWord & ~kPrimitiveCodeField) | code << 2);
            d.outputDirty[6] |= 0x08;
            d.rasterDirty[3] |= 0x01;
            keys.stateChangeWord |= kHwPrimitiveCodeChanged;
        }
        if (has(gl.primitiveBits, 1u << 1)) d.outputDirty[6] |= 0x08;
    }

    void textures() {
        if (!inPass(kHwPassRaster)) return;
        if (group(DIRTY_TEXTURE_UNITS)) hwBindTextureUnits(context, 0);
    }

    void viewports() {
        if (!inPass(kHwPassOutput)) return;
        if (group(DIRTY_VIEWPORTS) && gl.viewportBits) {
            for (uint32_t i = 0; i < context->limits.maxViewports; ++i) {
                const uint8_t entry = gl.viewportBits[i];
                if (entry & 0x01) d.rasterDirty[0] |= 0xA0;
                if (entry & 0x02) d.rasterDirty[0] |= 0x60;
                if (entry & 0x03) d.stageDirty[kHwDirtyVertex].flags |= kHwStageRoutines;
            }
        }
        if (group(DIRTY_SCISSORS)) d.rasterDirty[0] |= 0x80;
    }

    void blend() {
        if (!inPass(kHwPassOutput) || !group(DIRTY_BLEND)) return;
        // Equations, functions, colour; any of the first three; enables.
        land(d, gl.blendBits,
             {O(1u << 0, 0, 0x02), O(1u << 1, 0, 0x01), O(1u << 3, 0, 0x08), O(0x07, 0, 0x04), O(1u << 2, 9, 0x01)});
    }

    void fragmentTests() {
        if (!inPass(kHwPassOutput) || !group(DIRTY_FRAGMENT_TESTS)) return;
        const uint32_t f = gl.fragmentTestBits;
        land(d, f,
             {
                 O(1u << 0, 3, 0x10),   // alpha function
                 O(1u << 1, 3, 0x20),   // alpha test
                 O(1u << 2, 0, 0x40),   // logic op
                 O(1u << 3, 0, 0x80),   // colour logic op
                 O(1u << 4, 1, 0x01),   // dither
                 O(1u << 5, 2, 0x01),   // colour write masks
                 O(1u << 6, 2, 0x02),   // depth function
                 O(1u << 7, 2, 0x04),   // depth write mask
                 O(1u << 8, 2, 0x08),   // depth test
                 O(1u << 9, 2, 0x20),   // front stencil function
                 O(1u << 10, 2, 0x40),  // front stencil operations
                 O(1u << 11, 3, 0x02),  // front stencil write mask
                 O(1u << 12, 2, 0x80),  // back stencil function
                 O(1u << 13, 3, 0x01),  // back stencil operations
                 O(1u << 14, 3, 0x04),  // back stencil write mask
                 O(1u << 15, 3, 0x08),  // stencil test
                 O(1u << 16, 3, 0x80),  // depth bounds
             });
        if (has(f, 1u << 5)) d.outputDirty[9] = d.outputDirty[10] = 1;
        if (has(f, 1u << 17))
            keys.zcullKey[0] = uint8_t((keys.zcullKey[0] & ~kHwZcullDepthBounds) |
                                       (state().enables.depthBoundsTest ? kHwZcullDepthBounds : 0));
    }

    void patch() {
        if (!inPass(kHwPassOutput) || !group(DIRTY_PATCH)) return;
        if (has(gl.patchBits, 1u << 0)) {
            d.miscDirty |= 0x01;
            d.outputDirty[6] |= 0x08;
        }
        if (has(gl.patchBits, 1u << 2)) d.miscDirty |= 0x02;
        if (has(gl.patchBits, 1u << 1)) d.miscDirty |= 0x04;
    }

    // User clip planes and the program serving the draw.
    void clipPlanes(uint32_t inPassBits) {
        if (!inPass(inPassBits) || !(group(DIRTY_CLIP_PLANES) || gl.programBits)) return;
        if (gl.programBits) {
            d.rasterDirty[4] |= 0x02;
            return;
        }
        if (!gl.clipPlaneBits) return;
        for (uint32_t i = 0; i < kStateDirtyClipPlanes; ++i) {
            if (gl.clipPlaneBits[i] & 0x03) {
                d.rasterDirty[4] |= 0x02;
                return;
            }
        }
    }

    void rasterMisc() {
        if (!inPass(kHwPassOutput) || !group(DIRTY_RASTER_MISC)) return;
        const uint32_t r = gl.rasterMiscBits;
        if (has(r, 1u << 1))
            for (uint32_t i = 8; i < 12; ++i) d.outputDirty[i] = 0xFF;
        // The index word is written from the draw state, so the new GL value
        // is taken over with the change that announces it.
        if (has(r, 1u << 4))
            if (const VertexArrayContext* arrays = vertexArraysOf(context))
                keys.primitiveRestartIndex = arrays->drawRestartIndex;
        land(d, r,
             {
                 R((1u << 3) | (1u << 5), 0, 0x08),                              // primitive restart
                 R(1u << 4, 0, 0x10),                                            // restart index
                 R(1u << 6, 1, 0x01),                                            // clip origin
                 R(1u << 6, 0, 0x21), R(1u << 6, 3, 0x40), R(1u << 7, 1, 0x02),  // clip depth mode
                 R(1u << 7, 0, 0x20), R(1u << 2, 4, 0x10),                       // depth clamp
             });
        // Rasterizer discard empties the scissor boxes.
        land(d, r, {R(1u << 0, 0, 0x80)});
    }

    void multisample() {
        if (!inPass(kHwPassOutput) || !group(DIRTY_MULTISAMPLE)) return;
        const uint32_t m = gl.multisampleBits;
        // Read before the rows land on them: read after, the two bytes come
        // as one wide load that waits for the byte stores just made.
        const bool samplesMarked = d.outputDirty[4] || d.outputDirty[5];
        land(d, m,
             {
                 O(1u << 0, 4, 0x04),                                       // coverage value
                 O(1u << 1, 4, 0x01),                                       // GL_MULTISAMPLE
                 R(1u << 1, 2, compat ? 0x01 : 0x03), O(1u << 2, 4, 0x40),  // alpha to coverage
                 O(1u << 3, 4, 0x80),                                       // alpha to one
                 O(1u << 4, 4, 0x02),                                       // sample coverage
                 O(1u << 5, 4, 0x10),                                       // sample mask
                 O(1u << 6, 4, 0x20),                                       // sample mask word
                 O(1u << 7, 5, 0x01),                                       // sample shading
                 O(1u << 8, 5, 0x02),                                       // minimum sample shading
             });
        // Each of the nine detail bits the rows take lands on byte 4 or 5.
        if (samplesMarked || (m & 0x1FFu)) d.outputDirty[1] |= 0x02;
        if (has(m, 1u << 2)) {
            const HwFramebuffer* fb = hw->drawFramebuffer;
            const bool multisampleActive = state().enables.multisample && fb && fb->sampleCode > 1;
            keys.zcullKey[4] =
                uint8_t((keys.zcullKey[4] & ~kHwZcullAlphaToCoverage) |
                        (hwAlphaToCoverageActive(context, hw, multisampleActive) ? kHwZcullAlphaToCoverage : 0));
        }
    }

    void run() {
        framebuffer();
        shaderResources();
        twoSideLighting();
        lighting();
        if (compat) clipPlanes(kHwPassRaster);
        points();
        lines();
        if (compat) compatLinePaths();
        polygon();
        primitive();
        textures();
        viewports();
        blend();
        fragmentTests();
        patch();
        if (!compat) clipPlanes(kHwPassOutput);
        rasterMisc();
        multisample();
    }

    // The steps of run() that act when only the fixed-function groups are
    // marked in a context without built-in state programs, and no program
    // or resource bit: every other step finds its group or bits clear.
    void runFixedGroups() {
        viewports();
        rasterMisc();
        multisample();
    }
};

// A draw that finds only fixed-function groups marked leaves the stages'
// programs as they are bound.
bool onlyFixedStateMarked(const GLContext* context) {
    if (context->api == kApiCompat || context->api == kApiGles1) return false;
    const StateDirtySet& d = context->hwDirty;
    return d.groups != 0 && (d.groups & ~kFixedStateGroups) == 0 && d.programBits == 0 && d.resourceBits == 0;
}

uint32_t boardOf(const HwContext* hw) {
    const GLDeviceHw* device = hw->part.device ? hw->part.device->hw : nullptr;
    return device ? device->adapter.deviceId : 0;
}

}  // namespace

bool hwPrimitiveCode(uint32_t glMode, uint32_t* code) {
    if (glMode >= sizeof kPrimitiveCodes) return false;
    *code = kPrimitiveCodes[glMode];
    return true;
}

bool hwAlphaToCoverageActive(GLContext* context, HwContext* hw, bool multisampleActive) {
    if (!context || !hw || !multisampleActive || !context->state.enables.sampleAlphaToCoverage) return false;
    const HwFramebuffer* fb = hw->drawFramebuffer;
    if (!fb || fb == &hw->windowFramebuffer) return true;
    // Colour output 0's alpha gives the coverage also where draw buffer 0 is
    // GL_NONE; only an integer target there leaves alpha to coverage out.
    return !(fb->integerTargets & 0x01);
}

void hwValidateResourceBindings(GLContext* context, uint32_t passMask) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return;
    // The groups below, and the draw's emit step after them, take the
    // primitive of the draw being validated.
    hw->draw.primitiveMode = context->draw.primitive;
    // After a fixed-function switch alone (an enable of multisampling,
    // coverage, restart or clamping, a viewport, a scissor) the programs
    // stand and only those groups land.
    if (onlyFixedStateMarked(context)) {
        Translation{context, hw, context->hwDirty, hw->dirty, hw->draw, passMask, false}.runFixedGroups();
        return;
    }
    if (passMask & kHwPassRaster) {
        if (boardOf(hw) == kBoardProgramVariant) {
            hwValidateProgramsBoard18(context, hw);
        } else {
            hwValidatePrograms(context, hw);
        }
    }
    const bool compat = context->api == kApiCompat || context->api == kApiGles1;
    Translation{context, hw, context->hwDirty, hw->dirty, hw->draw, passMask, compat}.run();
}
