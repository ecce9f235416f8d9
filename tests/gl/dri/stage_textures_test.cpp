// Texture validation on contexts of the built driver: the kind the
// programs sample at a unit, the texture that stands for it, the items that
// really changed, kind conflicts and their status, the GL_DECAL refusal and
// the compute variant.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_error.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_object.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_context.h"
#include "gl/state/state_validation.h"
#include "gl/state/state_validation.h"
#include "tests/gl/dri/dri_fixture.h"
#include "tests/gl/dri/validation_fixture.h"

namespace {

using validationtest::makeProgram;
using validationtest::ProgramPtr;

constexpr uint64_t kBits0To2 = 0x7;
constexpr uint64_t kParamBits = ((1ull << 63) - 1) & ~((1ull << 36) - 1);  // 36-62

class StageTextureTest : public dritest::HarnessScreen {
protected:
    void TearDown() override {
        for (__DRIcontext* c : contexts_) {
            c->priv->context->modules.programs->current = nullptr;
            driver.core->destroyContext(c);
        }
        HarnessScreen::TearDown();
    }
    GLContext* make(int api, unsigned major, unsigned minor) {
        const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, major, __DRI_CTX_ATTRIB_MINOR_VERSION, minor};
        unsigned error = 0;
        __DRIcontext* c = driver.imageDriver->createContextAttribs(session.screen, api, session.configs[0], nullptr, 2,
                                                                   attribs, &error, nullptr);
        if (!c) return nullptr;
        contexts_.push_back(c);
        return c->priv->context;
    }
    GLContext* core() {
        GLContext* gl = make(__DRI_API_OPENGL_CORE, 4, 5);
        if (gl) cleanUnits(gl);
        return gl;
    }

    // A texture name bound to (unit, target), its level 0 defined.
    TextureObject* bindDefined(GLContext* gl, uint32_t unit, uint32_t target, uint32_t name, FormatIndex format,
                               int32_t size = 4) {
        const uint32_t active = gl->state.texture.activeUnit;
        gl->state.texture.activeUnit = unit;
        bindTextureToUnit(gl, unit, textureTargetToIndex(target), name);
        gl->state.texture.activeUnit = active;
        TextureObject* t = boundTexture(gl, unit, textureTargetToIndex(target));
        TextureImage* image = textureImage(t, 0, 0);
        image->width = image->innerWidth = size;
        image->height = image->innerHeight = size;
        image->depth = image->innerDepth = 1;
        image->layerCount = 1;
        image->formatIndex = format;
        t->params.sampler.minFilter = GL_NEAREST;
        unitCopy(gl, unit, textureTargetToIndex(target)).sampler.minFilter = GL_NEAREST;
        t->head.flags &= ~kTextureCompletenessCached;
        return t;
    }
    TextureParams& unitCopy(GLContext* gl, uint32_t unit, TextureTargetIndex index) {
        return gl->modules.textures->units[unit].params[index];
    }
    // The program samples `kindMask` at `unit` in `stage`.
    static void samples(ProgramObject* p, uint32_t stage, uint32_t unit, uint32_t kindMask) {
        p->unitStageMask[stage][unit / 64] |= 1ull << (unit % 64);
        p->unitUsage[unit][stage].classMask |= kindMask;
    }
    static void markUnit(GLContext* gl, uint32_t unit, uint64_t bits) { stateMarkTextureUnit(gl, unit, bits); }
    // Forgets the marks context creation left on every unit.
    static void cleanUnits(GLContext* gl) {
        gl->hwDirty.textureUnitMask[0] = gl->hwDirty.textureUnitMask[1] = 0;
        memset(gl->hwDirty.textureUnitBits, 0, 8 * gl->limits.maxCombinedTextureImageUnits);
        gl->hwDirty.groups &= ~DIRTY_TEXTURE_UNITS;
    }
    static void validate(GLContext* gl) { validateStageTextures(gl, &gl->state, &gl->hwStateCopy, 0, gl->api); }

    std::vector<__DRIcontext*> contexts_;
};

constexpr uint32_t kind(TextureTargetIndex index) { return 1u << (index + 1); }

FormatIndex formatIndexOfInternalFormat(uint32_t internalFormat) {
    uint8_t sized = 0;
    return formatIndexFromFormatType(internalFormat, GL_UNSIGNED_BYTE, &sized);
}

TEST_F(StageTextureTest, ASampledCompleteTextureStandsForItsUnit) {
    GLContext* gl = core();
    ASSERT_NE(gl, nullptr);
    auto program = makeProgram(1, true, true);
    samples(program.get(), kStageFragment, 2, kind(kTexture2D));
    gl->modules.programs->current = program.get();
    const FormatIndex rgba = formatIndexOfInternalFormat(GL_RGBA8);
    TextureObject* t = bindDefined(gl, 2, GL_TEXTURE_2D, 5, rgba);
    cleanUnits(gl);
    markUnit(gl, 2, TEXTURE_UNIT_BINDING);
    validate(gl);
    EXPECT_EQ(gl->modules.textures->bindings[2].slots[kUnitSampledSlot], t);
    EXPECT_EQ(gl->state.texture.units[2].sampledKind, 2);
    EXPECT_EQ(gl->state.texture.units[2].activeKind, 2);
    EXPECT_EQ(gl->hwStateCopy.texture.units[2].activeKind, 2);
    EXPECT_EQ(gl->completeUnitMask & (1u << 2), 1u << 2);
    // A new active kind: bits 0-2 and the parameter set, bit 62 clear.
    const uint64_t h = gl->hwDirty.textureUnitBits[2];
    EXPECT_EQ(h & kBits0To2, kBits0To2);
    EXPECT_EQ(h & (1ull << 61), 1ull << 61);
    EXPECT_EQ(h & (1ull << 62), 0u);
    EXPECT_EQ(gl->hwDirty.textureUnitMask[0], 1ull << 2);
    EXPECT_EQ(gl->hwStateCopy.texture.units[2].hwParams.sampler.minFilter, uint32_t(GL_NEAREST)) << "copied";

    // Nothing changed since: the same kind clears bit 0, equal parameters
    // clear their bits.
    gl->hwDirty.textureUnitBits[2] = 0;
    markUnit(gl, 2, TEXTURE_UNIT_BINDING | (1ull << 41));
    validate(gl);
    EXPECT_EQ(gl->hwDirty.textureUnitBits[2], 0u);
    EXPECT_EQ(gl->hwDirty.textureUnitMask[0], 0u);
    EXPECT_EQ(gl->hwDirty.groups & DIRTY_TEXTURE_UNITS, 0u);

    // A minification filter changed for real stays marked and is copied.
    unitCopy(gl, 2, kTexture2D).sampler.minFilter = GL_LINEAR;
    markUnit(gl, 2, 1ull << 41);
    validate(gl);
    EXPECT_EQ(gl->hwDirty.textureUnitBits[2], 1ull << 41);
    EXPECT_EQ(gl->hwStateCopy.texture.units[2].hwParams.sampler.minFilter, uint32_t(GL_LINEAR));
}

TEST_F(StageTextureTest, RebindingAndReplacingTextures) {
    GLContext* gl = core();
    ASSERT_NE(gl, nullptr);
    auto program = makeProgram(1, true, true);
    samples(program.get(), kStageFragment, 0, kind(kTexture2D));
    gl->modules.programs->current = program.get();
    const FormatIndex rgba = formatIndexOfInternalFormat(GL_RGBA8);
    const FormatIndex r8 = formatIndexOfInternalFormat(GL_R8);
    bindDefined(gl, 0, GL_TEXTURE_2D, 5, rgba);
    markUnit(gl, 0, TEXTURE_UNIT_BINDING);  // as the program's sampler assignment does
    validate(gl);
    gl->hwDirty.textureUnitBits[0] = 0;

    struct Row {
        const char* what;
        uint32_t name;
        FormatIndex format;
        bool keepsDefinition;
    };
    const Row rows[] = {
        {"another texture of the same format", 6, rgba, false},
        {"another texture of a different format", 7, r8, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        bindDefined(gl, 0, GL_TEXTURE_2D, r.name, r.format);
        validate(gl);
        const uint64_t h = gl->hwDirty.textureUnitBits[0];
        EXPECT_EQ(h & TEXTURE_UNIT_IMAGE_CONTENTS, TEXTURE_UNIT_IMAGE_CONTENTS);
        EXPECT_EQ((h & TEXTURE_UNIT_IMAGE_DEFINITION) != 0, r.keepsDefinition);
        gl->hwDirty.textureUnitBits[0] = 0;
    }
    // The same texture bound again (the binding marks bits 1, 2 and 36-61):
    // the parameter bits clear, bits 1 and 2 stay for the hardware layer.
    markUnit(gl, 0, (1ull << 1) | (1ull << 2) | (kParamBits & ~(1ull << 62)));
    validate(gl);
    EXPECT_EQ(gl->hwDirty.textureUnitBits[0], (1ull << 1) | (1ull << 2));
}

TEST_F(StageTextureTest, AnUnusedUnitLosesItsTexture) {
    GLContext* gl = core();
    ASSERT_NE(gl, nullptr);
    auto program = makeProgram(1, true, true);
    samples(program.get(), kStageFragment, 1, kind(kTexture2D));
    gl->modules.programs->current = program.get();
    bindDefined(gl, 1, GL_TEXTURE_2D, 5, formatIndexOfInternalFormat(GL_RGBA8));
    markUnit(gl, 1, TEXTURE_UNIT_BINDING);
    validate(gl);
    ASSERT_EQ(gl->hwStateCopy.texture.units[1].activeKind, 2);
    // The program stops sampling the unit.
    program->unitStageMask[kStageFragment][0] = 0;
    gl->hwDirty.textureUnitBits[1] = 0;
    markUnit(gl, 1, TEXTURE_UNIT_BINDING);
    validate(gl);
    EXPECT_EQ(gl->modules.textures->bindings[1].slots[kUnitSampledSlot], nullptr);
    EXPECT_EQ(gl->hwStateCopy.texture.units[1].activeKind, 0);
    EXPECT_EQ(gl->hwDirty.textureUnitBits[1] & kBits0To2, kBits0To2);
    EXPECT_EQ(gl->completeUnitMask & 2u, 0u);
}

TEST_F(StageTextureTest, TwoKindsAtOneUnit) {
    struct Row {
        const char* what;
        int32_t board;
        uint32_t error;
    };
    const Row rows[] = {{"any board", 0, GL_INVALID_OPERATION}, {"board 22 records nothing", 22, GL_NO_ERROR}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        GLContext* gl = core();
        ASSERT_NE(gl, nullptr);
        gl->workaroundCode = r.board;
        auto program = makeProgram(1, true, true);
        samples(program.get(), kStageVertex, 0, kind(kTexture2D));
        samples(program.get(), kStageFragment, 0, kind(kTextureCubeMap));
        gl->modules.programs->current = program.get();
        gl->pendingError = 0;
        markUnit(gl, 0, TEXTURE_UNIT_BINDING);
        validate(gl);
        EXPECT_EQ(gl->pendingError, r.error);
        EXPECT_EQ(gl->status & kCtxStatusTexturesInvalid, kCtxStatusTexturesInvalid);
        EXPECT_EQ(program->validateFlags & kValidateSamplerKinds, kValidateSamplerKinds);
        EXPECT_EQ(gl->conflictingUnitMask[0], 1u);
        EXPECT_EQ(gl->state.texture.units[0].activeKind, 0) << "the unit has no texture";
        // The conflict gone, the status and the flag go with it.
        program->unitUsage[0][kStageFragment].classMask = 0;
        markUnit(gl, 0, TEXTURE_UNIT_BINDING);
        validate(gl);
        EXPECT_EQ(gl->status & kCtxStatusTexturesInvalid, 0u);
        EXPECT_EQ(program->validateFlags & kValidateSamplerKinds, 0u);
    }
}

TEST_F(StageTextureTest, AFragmentDeclarationDoesNotCountWhileNothingIsRasterized) {
    GLContext* gl = core();
    ASSERT_NE(gl, nullptr);
    auto program = makeProgram(1, true, true);
    samples(program.get(), kStageVertex, 0, kind(kTexture2D));
    samples(program.get(), kStageFragment, 0, kind(kTextureCubeMap));
    gl->modules.programs->current = program.get();
    gl->state.enables.rasterizerDiscard = 1;
    gl->pendingError = 0;
    markUnit(gl, 0, TEXTURE_UNIT_BINDING);
    validate(gl);
    EXPECT_EQ(gl->pendingError, 0u);
    EXPECT_EQ(gl->state.texture.units[0].sampledKind, 2) << "the vertex stage's kind alone";
}

TEST_F(StageTextureTest, DecalOverALuminanceTextureSamplesNothing) {
    GLContext* gl = make(__DRI_API_OPENGL, 2, 1);
    ASSERT_NE(gl, nullptr);
    cleanUnits(gl);
    ASSERT_EQ(gl->api, kApiCompat);
    auto program = makeProgram(1, true, true);
    samples(program.get(), kStageFragment, 0, kind(kTexture2D));
    gl->modules.programs->current = program.get();
    for (const auto& [format, sampled] : {std::pair{GL_LUMINANCE8, false}, std::pair{GL_RGBA8, true}}) {
        SCOPED_TRACE(format);
        gl->state.texture.units[0].env.mode = GL_DECAL;
        bindDefined(gl, 0, GL_TEXTURE_2D, 5 + uint32_t(sampled), formatIndexOfInternalFormat(format));
        gl->pendingError = 0;
        markUnit(gl, 0, TEXTURE_UNIT_BINDING);
        validate(gl);
        EXPECT_EQ(gl->pendingError, 0u);
        EXPECT_EQ(gl->state.texture.units[0].activeKind, sampled ? 2 : 0);
    }
}

TEST_F(StageTextureTest, HighUnitsKeepTheGroupMarked) {
    GLContext* gl = core();
    ASSERT_NE(gl, nullptr);
    ASSERT_GT(gl->limits.maxCombinedTextureImageUnits, 70u);
    auto program = makeProgram(1, true, true);
    samples(program.get(), kStageFragment, 70, kind(kTexture2D));
    gl->modules.programs->current = program.get();
    bindDefined(gl, 70, GL_TEXTURE_2D, 5, formatIndexOfInternalFormat(GL_RGBA8));
    markUnit(gl, 3, TEXTURE_UNIT_BINDING);
    validate(gl);
    EXPECT_EQ(gl->hwDirty.textureUnitMask[0], 0u) << "unit 3 is clean";
    EXPECT_EQ(gl->hwDirty.textureUnitMask[1], 1ull << 6);
    EXPECT_EQ(gl->hwDirty.groups & DIRTY_TEXTURE_UNITS, DIRTY_TEXTURE_UNITS);
}

TEST_F(StageTextureTest, TheComputeVariantLeavesSwizzlesAndStatusAlone) {
    GLContext* gl = core();
    ASSERT_NE(gl, nullptr);
    auto compute = makeProgram(2, false, false, true);
    samples(compute.get(), kStageCompute, 0, kind(kTexture2D) | kind(kTexture3D));
    gl->modules.programs->current = compute.get();
    gl->pendingError = 0;
    gl->workaroundCode = 22;
    markUnit(gl, 0, TEXTURE_UNIT_BINDING);
    validateComputeTextures(gl, &gl->state, &gl->hwStateCopy);
    EXPECT_EQ(gl->pendingError, uint32_t(GL_INVALID_OPERATION)) << "on every board";
    EXPECT_EQ(gl->computeConflictUnitMask[0], 1u);
    EXPECT_EQ(gl->status & kCtxStatusTexturesInvalid, 0u);
    EXPECT_EQ(compute->validateFlags & kValidateSamplerKinds, kValidateSamplerKinds);

    // One kind: the texture is validated; equal swizzles keep their bits.
    compute->unitUsage[0][kStageCompute].classMask = kind(kTexture2D);
    bindDefined(gl, 0, GL_TEXTURE_2D, 5, formatIndexOfInternalFormat(GL_RGBA8));
    markUnit(gl, 0, TEXTURE_UNIT_BINDING);
    validateComputeTextures(gl, &gl->state, &gl->hwStateCopy);
    EXPECT_EQ(gl->state.texture.units[0].activeKind, 2);
    gl->hwDirty.textureUnitBits[0] = 0;
    markUnit(gl, 0, (1ull << 55) | (1ull << 41));
    validateComputeTextures(gl, &gl->state, &gl->hwStateCopy);
    EXPECT_EQ(gl->hwDirty.textureUnitBits[0], 1ull << 55);
    EXPECT_EQ(compute->validateFlags & kValidateSamplerKinds, 0u);
}

}  // namespace
