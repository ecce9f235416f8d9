// Texture parameters and level queries on contexts made through the
// driver's records: each parameter's accepted and refused values, the field
// it writes in the texture and in every unit copy, the unit dirty bit it
// sets (and whether only on a change), the effective level range, the query
// conversions, the fixed-point and direct-state-access forms and the level
// queries per target.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/texture_parameters.h"
#include "tests/gl/dri/dri_fixture.h"

#ifndef GL_TEXTURE_CROP_RECT_OES
#define GL_TEXTURE_CROP_RECT_OES 0x8B9D
#endif

namespace {

uint32_t bitsOf(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

class TextureParameterTest : public dritest::HarnessContexts {
protected:
    GLContext* make(int api = __DRI_API_OPENGL, unsigned major = 4, unsigned minor = 5) {
        return makeContext(api, major, minor);
    }
    // A new texture of the target bound to the given units (the active
    // unit left at 0).
    static TextureObject* bound(GLContext* gl, TextureTargetIndex index, std::initializer_list<uint32_t> units) {
        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        for (uint32_t unit : units) bindTextureToUnit(gl, unit, index, name);
        return implIsTexture(gl, name);
    }
    static uint64_t unitBits(GLContext* gl, uint32_t unit) { return gl->hwDirty.textureUnitBits[unit]; }
    static void clearUnitBits(GLContext* gl) {
        for (uint32_t unit = 0; unit < gl->modules.textures->unitCount; ++unit) gl->hwDirty.textureUnitBits[unit] = 0;
    }
    static const TextureParams& copyOf(GLContext* gl, uint32_t unit, TextureTargetIndex index) {
        return gl->modules.textures->units[unit].params[index];
    }
    static float query(GLContext* gl, TextureObject* t, uint32_t pname) {
        double out[4] = {};
        getTexParameter(gl, t, pname, out, GL_FLOAT);
        return float(out[0]);
    }
};

// The unit copy holds what the texture holds.
void expectSameParams(const TextureParams& a, const TextureParams& b, const char* what) {
    EXPECT_EQ(memcmp(&a.sampler, &b.sampler, offsetof(SamplerState, modernEsFlag)), 0) << what;
    EXPECT_EQ(a.priority, b.priority) << what;
    EXPECT_EQ(a.compareFailValue, b.compareFailValue) << what;
    EXPECT_EQ(a.autoGenerateMipmap, b.autoGenerateMipmap) << what;
    EXPECT_EQ(a.baseLevel, b.baseLevel) << what;
    EXPECT_EQ(a.maxLevel, b.maxLevel) << what;
    EXPECT_EQ(a.effectiveBaseLevel, b.effectiveBaseLevel) << what;
    EXPECT_EQ(a.effectiveMaxLevel, b.effectiveMaxLevel) << what;
    EXPECT_EQ(a.depthTextureMode, b.depthTextureMode) << what;
    EXPECT_EQ(a.depthStencilTextureMode, b.depthStencilTextureMode) << what;
    EXPECT_EQ(memcmp(a.swizzle, b.swizzle, sizeof a.swizzle), 0) << what;
}

TEST_F(TextureParameterTest, EachParameterWritesTheTextureAndEveryUnitCopyAndMarksItsBit) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    TextureObject* t = bound(gl, kTexture2D, {3, 0});
    ASSERT_NE(t, nullptr);
    const float maxAnisotropy = float(gl->limits.maxTextureMaxAnisotropy);
    struct Case {
        const char* what;
        uint32_t pname;
        float value;
        uint32_t error;
        float stored;  // what the float query answers afterwards
        uint32_t byte;
        uint8_t bit;
        bool always;  // marks again when set to the same value
    } cases[] = {
        {"mag nearest", GL_TEXTURE_MAG_FILTER, GL_NEAREST, kGLNoError, GL_NEAREST, 5, 0x04, false},
        {"mag mipmap filter", GL_TEXTURE_MAG_FILTER, GL_LINEAR_MIPMAP_LINEAR, kGLInvalidEnum, GL_NEAREST, 0, 0, false},
        {"wrap S to edge", GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE, kGLNoError, GL_CLAMP_TO_EDGE, 4, 0x40, false},
        {"wrap T mirror clamp", GL_TEXTURE_WRAP_T, GL_MIRROR_CLAMP_EXT, kGLNoError, GL_MIRROR_CLAMP_EXT, 4, 0x80,
         false},
        {"wrap R clamp (compatibility)", GL_TEXTURE_WRAP_R, GL_CLAMP, kGLNoError, GL_CLAMP, 5, 0x01, false},
        {"wrap R bad", GL_TEXTURE_WRAP_R, GL_LINEAR, kGLInvalidEnum, GL_CLAMP, 0, 0, false},
        {"priority clamps", GL_TEXTURE_PRIORITY, 2.0f, kGLNoError, 1.0f, 4, 0x20, true},
        {"compare fail value clamps", GL_TEXTURE_COMPARE_FAIL_VALUE_ARB, -1.0f, kGLNoError, 0.0f, 6, 0x40, true},
        {"min LOD", GL_TEXTURE_MIN_LOD, -4.0f, kGLNoError, -4.0f, 5, 0x40, false},
        {"max LOD", GL_TEXTURE_MAX_LOD, 6.0f, kGLNoError, 6.0f, 5, 0x80, false},
        {"generate mipmap", GL_GENERATE_MIPMAP, 1.0f, kGLNoError, 1.0f, 4, 0x10, true},
        {"generate mipmap 2", GL_GENERATE_MIPMAP, 2.0f, kGLInvalidEnum, 1.0f, 0, 0, false},
        {"anisotropy below 1", GL_TEXTURE_MAX_ANISOTROPY_EXT, 0.5f, kGLInvalidValue, 1.0f, 0, 0, false},
        {"anisotropy clamps", GL_TEXTURE_MAX_ANISOTROPY_EXT, 100.0f, kGLNoError, maxAnisotropy, 6, 0x01, false},
        {"LOD bias", GL_TEXTURE_LOD_BIAS, 0.25f, kGLNoError, 0.25f, 5, 0x20, true},
        {"depth texture mode", GL_DEPTH_TEXTURE_MODE, GL_ALPHA, kGLNoError, GL_ALPHA, 6, 0x08, false},
        {"depth texture mode RGB", GL_DEPTH_TEXTURE_MODE, GL_RGB, kGLInvalidEnum, GL_ALPHA, 0, 0, false},
        {"compare mode", GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE, kGLNoError, GL_COMPARE_REF_TO_TEXTURE, 6,
         0x10, false},
        {"compare func", GL_TEXTURE_COMPARE_FUNC, GL_GREATER, kGLNoError, GL_GREATER, 6, 0x20, false},
        {"compare func none", GL_TEXTURE_COMPARE_FUNC, GL_NONE, kGLInvalidEnum, GL_GREATER, 0, 0, false},
        {"sRGB decode", GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT, kGLNoError, GL_SKIP_DECODE_EXT, 5, 0x10, false},
        {"swizzle R", GL_TEXTURE_SWIZZLE_R, GL_ONE, kGLNoError, GL_ONE, 6, 0x80, false},
        {"swizzle G", GL_TEXTURE_SWIZZLE_G, GL_ZERO, kGLNoError, GL_ZERO, 7, 0x01, false},
        {"swizzle B", GL_TEXTURE_SWIZZLE_B, GL_RED, kGLNoError, GL_RED, 7, 0x02, false},
        {"swizzle A", GL_TEXTURE_SWIZZLE_A, GL_GREEN, kGLNoError, GL_GREEN, 7, 0x04, false},
        {"swizzle A bad", GL_TEXTURE_SWIZZLE_A, GL_RGBA, kGLInvalidEnum, GL_GREEN, 0, 0, false},
        {"depth-stencil mode", GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX, kGLNoError, GL_STENCIL_INDEX, 7, 0x10,
         false},
        {"negative value as an enum", GL_TEXTURE_MIN_FILTER, -1.0f, kGLInvalidEnum, GL_NEAREST_MIPMAP_LINEAR, 0, 0,
         false},
    };
    for (const Case& c : cases) {
        clearUnitBits(gl);
        const uint32_t serial = t->changeSerial;
        implTexParameterf(gl, GL_TEXTURE_2D, c.pname, c.value);
        EXPECT_EQ(glTakeError(gl), c.error) << c.what;
        // The compare-fail value has no query.
        const float stored =
            c.pname == GL_TEXTURE_COMPARE_FAIL_VALUE_ARB ? t->params.compareFailValue : query(gl, t, c.pname);
        EXPECT_EQ(stored, c.stored) << c.what;
        const uint64_t mark = uint64_t(c.bit) << (8 * c.byte);
        for (uint32_t unit : {0u, 3u}) {
            expectSameParams(copyOf(gl, unit, kTexture2D), t->params, c.what);
            if (c.error == kGLNoError)
                EXPECT_EQ(unitBits(gl, unit) & mark, mark) << c.what << " unit " << unit;
            else
                EXPECT_EQ(unitBits(gl, unit), 0u) << c.what << " unit " << unit;
        }
        EXPECT_EQ(unitBits(gl, 1), 0u) << c.what;  // holds the default texture
        if (c.error != kGLNoError) {
            EXPECT_EQ(t->changeSerial, serial) << c.what;
            continue;
        }
        EXPECT_EQ(t->changeSerial, serial + 2) << c.what;  // once per holding unit
        // The same value again.
        clearUnitBits(gl);
        implTexParameterf(gl, GL_TEXTURE_2D, c.pname, c.value);
        EXPECT_EQ(unitBits(gl, 0) & mark, c.always ? mark : 0) << c.what;
    }

    // A refused sRGB decode value still counts as a change of the texture.
    const uint32_t serial = t->changeSerial;
    implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_RGBA);
    EXPECT_EQ(glTakeError(gl), kGLInvalidEnum);
    EXPECT_EQ(t->changeSerial, serial + 2);
    EXPECT_EQ(query(gl, t, GL_TEXTURE_SRGB_DECODE_EXT), float(GL_SKIP_DECODE_EXT));

    // Targets without mipmaps refuse the mipmap filters and the repeating
    // and mirroring wraps; they clamp.
    TextureObject* rect = bound(gl, kTextureRectangle, {0});
    const std::pair<uint32_t, int32_t> kRefused[] = {{GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR},
                                                     {GL_TEXTURE_WRAP_S, GL_MIRROR_CLAMP_TO_EDGE},
                                                     {GL_TEXTURE_WRAP_R, GL_MIRROR_CLAMP_EXT},
                                                     {GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT},
                                                     {GL_TEXTURE_WRAP_S, GL_REPEAT}};
    for (const auto& [pname, value] : kRefused) {
        implTexParameteri(gl, GL_TEXTURE_RECTANGLE, pname, value);
        EXPECT_EQ(glTakeError(gl), kGLInvalidEnum) << std::hex << pname << " " << value;
    }
    EXPECT_NE(rect->params.sampler.wrapR, uint32_t(GL_MIRROR_CLAMP_EXT));
    implTexParameteri(gl, GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_BORDER);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    EXPECT_EQ(rect->params.sampler.wrapR, uint32_t(GL_CLAMP_TO_BORDER));

    // GL_CLAMP is gone from core contexts without the compatibility extension.
    GLContext* core = make(__DRI_API_OPENGL_CORE);
    ASSERT_NE(core, nullptr);
    extSetEnabled(&core->extensions, "GL_ARB_compatibility", false);
    bound(core, kTexture2D, {0});
    implTexParameteri(core, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    EXPECT_EQ(glTakeError(core), kGLInvalidOperation);
}

TEST_F(TextureParameterTest, EffectiveLevelsFollowTheLevelRule) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    TextureObject* t = bound(gl, kTexture2D, {0});
    ASSERT_NE(t, nullptr);
    implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    clearUnitBits(gl);
    implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 2);
    // A processed base level marks byte 0 bit 0x04 and byte 6 bit 0x02.
    EXPECT_EQ(unitBits(gl, 0) & 0x0002000000000004ull, 0x0002000000000004ull);
    implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
    // Without mipmaps the range never ends below its base.
    EXPECT_EQ(t->params.effectiveBaseLevel, 2);
    EXPECT_EQ(t->params.effectiveMaxLevel, 2);
    clearUnitBits(gl);
    implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(t->params.effectiveMaxLevel, 1);
    EXPECT_EQ(unitBits(gl, 0) & 0x0004000000000000ull, 0x0004000000000000ull);  // byte 6, 0x04
    expectSameParams(copyOf(gl, 0, kTexture2D), t->params, "after the rule");

    struct Case {
        const char* what;
        uint32_t pname;
        float value;
        uint32_t error;
        int32_t stored;
    } cases[] = {
        {"max level rounds half up", GL_TEXTURE_MAX_LEVEL, 2.5f, kGLNoError, 3},
        {"max level just below zero", GL_TEXTURE_MAX_LEVEL, -0.2f, kGLInvalidValue, 3},
        {"base level rounds down", GL_TEXTURE_BASE_LEVEL, 1.4f, kGLNoError, 1},
        {"negative base level", GL_TEXTURE_BASE_LEVEL, -1.0f, kGLInvalidValue, 1},
    };
    for (const Case& c : cases) {
        implTexParameterf(gl, GL_TEXTURE_2D, c.pname, c.value);
        EXPECT_EQ(glTakeError(gl), c.error) << c.what;
        EXPECT_EQ(c.pname == GL_TEXTURE_MAX_LEVEL ? t->params.maxLevel : t->params.baseLevel, c.stored) << c.what;
    }

    // A base level past the level records is stored and does nothing else.
    clearUnitBits(gl);
    const uint32_t serial = t->changeSerial;
    const int32_t effectiveBase = t->params.effectiveBaseLevel;
    implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 20);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    EXPECT_EQ(t->params.baseLevel, 20);
    EXPECT_EQ(t->params.effectiveBaseLevel, effectiveBase);
    EXPECT_EQ(t->changeSerial, serial);
    EXPECT_EQ(unitBits(gl, 0), 0u);

    // Immutable textures stay inside their levels.
    TextureObject* immutable = bound(gl, kTexture2D, {1});
    immutable->params.immutable = 1;
    immutable->params.immutableLevels = 4;
    gl->state.texture.activeUnit = 1;
    implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 10);
    EXPECT_EQ(immutable->params.effectiveBaseLevel, 3);
    implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
    EXPECT_EQ(immutable->params.effectiveMaxLevel, 3);
    gl->state.texture.activeUnit = 0;

    // Single-level targets take base level 0 only.
    bound(gl, kTextureRectangle, {0});
    implTexParameteri(gl, GL_TEXTURE_RECTANGLE, GL_TEXTURE_BASE_LEVEL, 1);
    EXPECT_EQ(glTakeError(gl), kGLInvalidOperation);
    implTexParameteri(gl, GL_TEXTURE_RECTANGLE, GL_TEXTURE_BASE_LEVEL, 0);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
}

TEST_F(TextureParameterTest, VectorFormsAndQueryConversions) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    TextureObject* t = bound(gl, kTexture2D, {0});
    ASSERT_NE(t, nullptr);

    // Components are taken in order; the bad one stops the rest.
    const int32_t swizzle[4] = {GL_RED, GL_ONE, 7, GL_ALPHA};
    implTexParameteriv(gl, GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    EXPECT_EQ(glTakeError(gl), kGLInvalidEnum);
    const uint32_t expected[4] = {GL_RED, GL_ONE, GL_BLUE, GL_ALPHA};
    EXPECT_EQ(memcmp(t->params.swizzle, expected, sizeof expected), 0);
    expectSameParams(copyOf(gl, 0, kTexture2D), t->params, "swizzles");
    int32_t swizzleOut[4] = {};
    double values[4] = {};
    ASSERT_EQ(getTexParameter(gl, t, GL_TEXTURE_SWIZZLE_RGBA, values, GL_FLOAT), 4u);
    storeTexParameterAsInt(gl, GL_TEXTURE_SWIZZLE_RGBA, swizzleOut, values);
    EXPECT_EQ(memcmp(swizzleOut, expected, sizeof expected), 0);

    // Border colours through the integer query: scaled to the signed range.
    struct Border {
        float value;
        int32_t asInt;
    } borders[] = {{0.5f, 1073741824}, {-1.5f, -2147483647}, {1.0f, 2147483647}, {0.0f, 0}, {-0.25f, -536870912}};
    for (const Border& b : borders) {
        const float colour[4] = {b.value, 0, 0, 0};
        implTexParameterfv(gl, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, colour);
        int32_t out[4] = {};
        getTexParameter(gl, t, GL_TEXTURE_BORDER_COLOR, values, GL_FLOAT);
        storeTexParameterAsInt(gl, GL_TEXTURE_BORDER_COLOR, out, values);
        EXPECT_EQ(out[0], b.asInt) << b.value;
    }
    // Integer border colours keep their bits in the texture.
    const int32_t integers[4] = {-7, 300, 65536, 0};
    implTexParameterIiv(gl, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, integers);
    EXPECT_EQ(int32_t(t->params.sampler.borderColor[0]), -7);
    EXPECT_EQ(copyOf(gl, 0, kTexture2D).sampler.borderColor[1], 300u);
    int32_t intOut[4] = {};
    getTexParameter(gl, t, GL_TEXTURE_BORDER_COLOR, values, GL_INT);
    storeTexParameterAsIntI(gl, GL_TEXTURE_BORDER_COLOR, intOut, values);
    EXPECT_EQ(memcmp(intOut, integers, sizeof integers), 0);
    const uint32_t unsignedColour[4] = {4000000000u, 1, 2, 3};
    implTexParameterIuiv(gl, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, unsignedColour);
    uint32_t uintOut[4] = {};
    getTexParameter(gl, t, GL_TEXTURE_BORDER_COLOR, values, GL_UNSIGNED_INT);
    storeTexParameterAsUintI(gl, GL_TEXTURE_BORDER_COLOR, uintOut, values);
    EXPECT_EQ(uintOut[0], 4000000000u);  // exactly representable as a float
    EXPECT_EQ(uintOut[3], 3u);
    // Integers no float holds come back as they were set: the values travel
    // as doubles.
    const uint32_t wide[4] = {4000000001u, 16777217u, 0xFFFFFFFFu, 2147483647u};
    implTexParameterIuiv(gl, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, wide);
    getTexParameter(gl, t, GL_TEXTURE_BORDER_COLOR, values, GL_UNSIGNED_INT);
    storeTexParameterAsUintI(gl, GL_TEXTURE_BORDER_COLOR, uintOut, values);
    EXPECT_EQ(memcmp(uintOut, wide, sizeof wide), 0);
    for (const uint32_t pname : {uint32_t(GL_TEXTURE_BASE_LEVEL), uint32_t(GL_TEXTURE_MAX_LEVEL)}) {
        implTexParameteri(gl, GL_TEXTURE_2D, pname, 1804289383);
        int32_t level = 0;
        getTexParameter(gl, t, pname, values, GL_INT);
        storeTexParameterAsInt(gl, pname, &level, values);
        EXPECT_EQ(level, 1804289383) << pname;
        implTexParameteri(gl, GL_TEXTURE_2D, pname, pname == GL_TEXTURE_BASE_LEVEL ? 0 : 1000);
    }
    // Normalised integer border colours and priorities.
    const int32_t normalised[4] = {INT32_MAX, INT32_MIN, 0, 1073741824};
    implTexParameteriv(gl, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, normalised);
    EXPECT_EQ(t->params.sampler.borderColor[0], bitsOf(1.0f));
    EXPECT_EQ(t->params.sampler.borderColor[1], bitsOf(-1.0f));
    EXPECT_EQ(t->params.sampler.borderColor[3], bitsOf(0.5f));
    implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 1073741824);
    EXPECT_FLOAT_EQ(t->params.priority, 0.5f);

    // Other values round half away from zero.
    implTexParameterf(gl, GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, -2.5f);
    int32_t lod = 0;
    getTexParameter(gl, t, GL_TEXTURE_MIN_LOD, values, GL_FLOAT);
    storeTexParameterAsInt(gl, GL_TEXTURE_MIN_LOD, &lod, values);
    EXPECT_EQ(lod, -3);

    // Entry-side checks.
    struct Check {
        const char* what;
        GLContext* gl;
        uint32_t target, pname;
        bool vector;
        uint32_t error;
    };
    GLContext* core = make(__DRI_API_OPENGL_CORE);
    GLContext* es = make(__DRI_API_GLES, 1, 1);
    ASSERT_TRUE(core && es);
    extSetEnabled(&core->extensions, "GL_ARB_compatibility", false);
    const Check checks[] = {
        {"border colour, scalar form", gl, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, false, kGLInvalidEnum},
        {"border colour, vector form", gl, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, true, kGLNoError},
        {"priority in core", core, GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, false, kGLInvalidOperation},
        {"priority in compatibility", gl, GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, false, kGLNoError},
        {"crop rectangle on desktop", gl, GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, true, kGLInvalidEnum},
        {"crop rectangle in GL ES", es, GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, true, kGLNoError},
        {"unknown parameter", gl, GL_TEXTURE_2D, GL_TEXTURE_WIDTH, false, kGLInvalidEnum},
        {"buffer target", gl, GL_TEXTURE_BUFFER, GL_TEXTURE_MAX_LEVEL, false, kGLInvalidEnum},
        {"multisample sampler parameter", gl, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_MIN_FILTER, false, kGLInvalidEnum},
        {"multisample level", gl, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_MAX_LEVEL, false, kGLNoError},
    };
    for (const Check& c : checks) {
        EXPECT_EQ(validateTexParameter(c.gl, c.target, c.pname, c.vector), c.error == kGLNoError) << c.what;
        EXPECT_EQ(glTakeError(c.gl), c.error) << c.what;
    }
    double out[4] = {};
    EXPECT_EQ(getTexParameter(core, defaultTexture(core, kTexture2D), GL_GENERATE_MIPMAP, out, GL_FLOAT), 0u);
    EXPECT_EQ(glTakeError(core), kGLInvalidOperation);
    EXPECT_EQ(getTexParameter(gl, t, GL_TEXTURE_WIDTH, out, GL_FLOAT), 0u);
    EXPECT_EQ(glTakeError(gl), kGLInvalidEnum);
}

TEST_F(TextureParameterTest, FixedPointAndDirectStateAccessForms) {
    GLContext* es = make(__DRI_API_GLES, 1, 1);
    ASSERT_NE(es, nullptr);
    TextureObject* t = bound(es, kTexture2D, {0});
    ASSERT_NE(t, nullptr);
    implTexParameterx(es, GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 2 * 65536);
    EXPECT_EQ(glTakeError(es), kGLNoError);
    EXPECT_EQ(t->params.sampler.maxAnisotropy, std::min(2.0f, float(es->limits.maxTextureMaxAnisotropy)));
    implTexParameterx(es, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    EXPECT_EQ(t->params.sampler.magFilter, uint32_t(GL_NEAREST));
    const float minLod = t->params.sampler.minLod;
    implTexParameterx(es, GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, 3 * 65536);
    EXPECT_EQ(glTakeError(es), kGLInvalidEnum);
    EXPECT_EQ(t->params.sampler.minLod, minLod);
    const int32_t border[4] = {65536, 0, 0, 65536};
    implTexParameterxv(es, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_EQ(glTakeError(es), kGLInvalidEnum);
    int32_t out = -5;
    implGetTexParameterxv(es, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &out);
    EXPECT_EQ(out, GL_NEAREST);
    out = -5;
    implGetTexParameterxv(es, GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, &out);
    EXPECT_EQ(out, -5);  // answered for the five parameters only
    implGetTexParameterxv(es, GL_TEXTURE_BUFFER, GL_TEXTURE_MAG_FILTER, &out);
    EXPECT_EQ(glTakeError(es), kGLInvalidEnum);

    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    TextureObject* held = bound(gl, kTexture2D, {2});
    uint32_t loneName = 0;
    implCreateTextures(gl, GL_TEXTURE_2D, 1, &loneName, kTexture2D);
    TextureObject* lone = implIsTexture(gl, loneName);
    ASSERT_TRUE(held && lone);
    struct Case {
        const char* what;
        TextureObject* texture;
        uint32_t pname;
        double value;
        uint32_t error;
    } cases[] = {
        {"base level truncated", lone, GL_TEXTURE_BASE_LEVEL, 2.7, kGLNoError},
        {"max level just below zero truncates to zero", lone, GL_TEXTURE_MAX_LEVEL, -0.5, kGLNoError},
        {"negative base level", lone, GL_TEXTURE_BASE_LEVEL, -1.5, kGLInvalidValue},
        {"sRGB decode has no direct form", lone, GL_TEXTURE_SRGB_DECODE_EXT, GL_DECODE_EXT, kGLInvalidEnum},
        {"mag filter", lone, GL_TEXTURE_MAG_FILTER, GL_NEAREST, kGLNoError},
    };
    for (const Case& c : cases) {
        textureParameterCommon(gl, c.texture, c.pname, &c.value);
        EXPECT_EQ(glTakeError(gl), c.error) << c.what;
    }
    EXPECT_EQ(lone->params.baseLevel, 2);
    EXPECT_EQ(lone->params.maxLevel, 0);
    EXPECT_EQ(lone->params.sampler.magFilter, uint32_t(GL_NEAREST));
    // Bound nowhere, the texture still takes its new effective levels, so
    // that sampling it once bound reads the levels set by name.
    EXPECT_EQ(lone->params.effectiveBaseLevel, 2);
    EXPECT_EQ(lone->params.effectiveMaxLevel, 0) << "a mipmap filter keeps the max level below the base";
    lone->head.flags |= kTextureCompletenessCached | kTextureComplete;
    const double linear = GL_LINEAR;
    textureParameterCommon(gl, lone, GL_TEXTURE_MIN_FILTER, &linear);
    EXPECT_EQ(lone->params.effectiveMaxLevel, 2) << "a plain filter never reads below the base";
    EXPECT_EQ(lone->head.flags & (kTextureCompletenessCached | kTextureComplete), 0u)
        << "completeness is decided again";
    const double past = double(lone->levelCount);
    textureParameterCommon(gl, lone, GL_TEXTURE_BASE_LEVEL, &past);
    EXPECT_EQ(lone->params.baseLevel, int32_t(lone->levelCount));
    EXPECT_EQ(lone->params.effectiveBaseLevel, 2) << "a base level past the level records changes nothing else";

    // A bound texture: the store, then every unit that holds it.
    clearUnitBits(gl);
    const double wrap = GL_CLAMP_TO_EDGE;
    textureParameterCommon(gl, held, GL_TEXTURE_WRAP_S, &wrap);
    implTextureParameterf(gl, GL_TEXTURE_WRAP_S, float(wrap), held->targetIndex, held);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    EXPECT_EQ(copyOf(gl, 2, kTexture2D).sampler.wrapS, uint32_t(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(unitBits(gl, 2) & (0x40ull << 32), 0x40ull << 32);

    // Buffer textures and multisample sampler state are refused: the
    // multisample texture's kind, not an argument, is what is wrong.
    uint32_t names[2] = {};
    implCreateTextures(gl, GL_TEXTURE_BUFFER, 1, &names[0], kTextureBuffer);
    implCreateTextures(gl, GL_TEXTURE_2D_MULTISAMPLE, 1, &names[1], kTexture2DMultisample);
    const double filter = GL_NEAREST;
    textureParameterCommon(gl, implIsTexture(gl, names[0]), GL_TEXTURE_MAX_LEVEL, &filter);
    EXPECT_EQ(glTakeError(gl), kGLInvalidEnum);
    textureParameterCommon(gl, implIsTexture(gl, names[1]), GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(glTakeError(gl), kGLInvalidOperation);
    // A multisample texture's sampler state starts nearest and clamped to
    // the edge, as GL reports it.
    const SamplerState& ms = implIsTexture(gl, names[1])->params.sampler;
    EXPECT_EQ(ms.wrapS, uint32_t(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(ms.wrapT, uint32_t(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(ms.wrapR, uint32_t(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(ms.minFilter, uint32_t(GL_NEAREST));
}

TEST_F(TextureParameterTest, LevelQueriesPerTargetFaceAndProxy) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    uint8_t sized = 0;
    const FormatIndex rgba8 = formatIndexFromFormatType(GL_RGBA8, 0, &sized);
    auto fill = [&](TextureImage* image, int32_t w, int32_t h, int32_t d, int32_t layers) {
        image->width = w;
        image->height = h;
        image->depth = d;
        image->layerCount = layers;
        image->formatIndex = rgba8;
        image->internalFormat = GL_RGBA8;
    };
    TextureObject* flat = bound(gl, kTexture2D, {0});
    fill(textureImage(flat, 0, 1), 16, 8, 1, 1);
    TextureObject* rows = bound(gl, kTexture1DArray, {0});
    fill(textureImage(rows, 0, 0), 32, 1, 1, 5);
    TextureObject* layers = bound(gl, kTexture2DArray, {0});
    fill(textureImage(layers, 0, 0), 8, 8, 1, 6);
    TextureObject* cube = bound(gl, kTextureCubeMap, {0});
    fill(textureImage(cube, 4, 0), 4, 4, 1, 1);
    bound(gl, kTextureRectangle, {0});
    fill(textureImage(proxyTexture(gl, kTexture3D), 0, 2), 2, 4, 8, 1);
    struct Case {
        const char* what;
        uint32_t target;
        int32_t level;
        uint32_t pname;
        int32_t value;
        uint32_t error;
    } cases[] = {
        {"width", GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, 16, kGLNoError},
        {"height", GL_TEXTURE_2D, 1, GL_TEXTURE_HEIGHT, 8, kGLNoError},
        {"internal format", GL_TEXTURE_2D, 1, GL_TEXTURE_INTERNAL_FORMAT, GL_RGBA8, kGLNoError},
        {"red bits", GL_TEXTURE_2D, 1, GL_TEXTURE_RED_SIZE, 8, kGLNoError},
        {"alpha type", GL_TEXTURE_2D, 1, GL_TEXTURE_ALPHA_TYPE, GL_UNSIGNED_NORMALIZED, kGLNoError},
        {"depth bits", GL_TEXTURE_2D, 1, GL_TEXTURE_DEPTH_SIZE, 0, kGLNoError},
        {"not compressed", GL_TEXTURE_2D, 1, GL_TEXTURE_COMPRESSED, 0, kGLNoError},
        {"compressed size of an uncompressed level", GL_TEXTURE_2D, 1, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, -1,
         kGLInvalidOperation},
        {"level 15", GL_TEXTURE_2D, 15, GL_TEXTURE_WIDTH, -1, kGLInvalidValue},
        {"unknown pname", GL_TEXTURE_2D, 0, GL_TEXTURE_MIN_FILTER, -1, kGLInvalidEnum},
        {"1D array height is its layers", GL_TEXTURE_1D_ARRAY, 0, GL_TEXTURE_HEIGHT, 5, kGLNoError},
        {"2D array depth is its layers", GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_DEPTH, 6, kGLNoError},
        {"cube face", GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, GL_TEXTURE_WIDTH, 4, kGLNoError},
        {"other cube face", GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_TEXTURE_WIDTH, 0, kGLNoError},
        {"the cube itself", GL_TEXTURE_CUBE_MAP, 0, GL_TEXTURE_WIDTH, -1, kGLInvalidEnum},
        {"rectangle level 1", GL_TEXTURE_RECTANGLE, 1, GL_TEXTURE_WIDTH, -1, kGLInvalidValue},
        {"proxy", GL_PROXY_TEXTURE_3D, 2, GL_TEXTURE_DEPTH, 8, kGLNoError},
        {"proxy compressed size", GL_PROXY_TEXTURE_3D, 2, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, -1, kGLInvalidOperation},
        {"buffer store of a 2D texture", GL_TEXTURE_2D, 0, GL_TEXTURE_BUFFER_DATA_STORE_BINDING, 0, kGLNoError},
    };
    for (const Case& c : cases) {
        int32_t out = -1;
        implGetTexLevelParameteriv(gl, c.target, c.level, c.pname, &out);
        EXPECT_EQ(glTakeError(gl), c.error) << c.what;
        EXPECT_EQ(out, c.value) << c.what;
    }

    // Unchecked, a level past the records answers nothing.
    gl->validateArguments = 0;
    int32_t out = -1;
    getTexLevelParameter(gl, flat, 40, 0, GL_TEXTURE_WIDTH, &out);
    EXPECT_EQ(out, -1);
    getTexLevelParameter(gl, flat, 1, 0, GL_TEXTURE_MIN_FILTER, &out);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    gl->validateArguments = 1;
}

}  // namespace
