// Sampler objects on contexts made through the driver's records: objects
// made on first use, binding with the unit marks, deletion while bound,
// the parameter table with its conversions and errors, the queries, and a
// teardown that leaves nothing behind (the sanitizer build checks leaks).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/sampler_object.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

// Every parameter bit of a unit's dirty record.
constexpr uint64_t kAllParameterBits = 0x7FFFFFF0ull << 32;

class SamplerObjectTest : public dritest::HarnessContexts {
protected:
    GLContext* make(int api = __DRI_API_OPENGL_CORE, unsigned major = 4, unsigned minor = 5) {
        return makeContext(api, major, minor);
    }
    static uint64_t unitBits(GLContext* gl, uint32_t unit) { return gl->hwDirty.textureUnitBits[unit]; }
    static void clearUnitBits(GLContext* gl) {
        for (uint32_t unit = 0; unit < gl->modules.textures->unitCount; ++unit) gl->hwDirty.textureUnitBits[unit] = 0;
    }
    static void* slot(GLContext* gl, uint32_t unit) {
        return gl->modules.textures->bindings[unit].slots[kUnitSamplerSlot];
    }
};

TEST_F(SamplerObjectTest, NamesGetObjectsOnFirstUseAndNameZeroOnlyOnce) {
    GLContext* gl = make();
    GLContext* es = make(__DRI_API_GLES3, 3, 2);
    ASSERT_TRUE(gl && es);
    uint32_t names[3] = {};
    implGenSamplers(gl, 3, names);
    EXPECT_EQ(names[1], names[0] + 1);
    EXPECT_EQ(nameTableObject(gl, gl->names.samplers, names[0]), nullptr);  // reserved only
    EXPECT_TRUE(implIsSampler(gl, names[0]));
    auto* made = static_cast<SamplerObject*>(nameTableObject(gl, gl->names.samplers, names[0]));
    ASSERT_NE(made, nullptr);
    // The template's defaults.
    EXPECT_EQ(made->sampler.wrapS, uint32_t(GL_REPEAT));
    EXPECT_EQ(made->sampler.minFilter, uint32_t(GL_NEAREST_MIPMAP_LINEAR));
    EXPECT_EQ(made->sampler.magFilter, uint32_t(GL_LINEAR));
    EXPECT_EQ(made->sampler.compareFunc, uint32_t(GL_LEQUAL));
    EXPECT_EQ(made->sampler.minLod, -1000.0f);
    EXPECT_EQ(made->sampler.maxLod, 1000.0f);
    EXPECT_EQ(made->sampler.maxAnisotropy, 1.0f);
    EXPECT_FALSE(implIsSampler(gl, names[2] + 10));
    implDeleteSamplers(gl, 1, &names[0]);
    EXPECT_FALSE(implIsSampler(gl, names[0]));
    implDeleteSamplers(gl, -1, names);
    EXPECT_EQ(glTakeError(gl), kGLInvalidValue);

    // Desktop GL answers true for name 0 and keeps one object for it.
    EXPECT_TRUE(implIsSampler(gl, 0));
    SamplerObject* zero = samplerObjectOf(gl, 0);
    EXPECT_TRUE(implIsSampler(gl, 0));
    EXPECT_EQ(samplerObjectOf(gl, 0), zero);
    implSamplerParameteri(gl, 0, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    EXPECT_EQ(samplerObjectOf(gl, 0), zero);
    EXPECT_EQ(zero->sampler.magFilter, uint32_t(GL_NEAREST));
    EXPECT_FALSE(implIsSampler(es, 0));
    float out[4] = {};
    EXPECT_EQ(getSamplerParameter(es, 0, GL_TEXTURE_MAG_FILTER, out, GL_FLOAT), 0u);
    EXPECT_EQ(glTakeError(es), kGLInvalidOperation);

    uint32_t created[2] = {};
    implCreateSamplers(es, 2, created);
    EXPECT_NE(nameTableObject(es, es->names.samplers, created[1]), nullptr);
    // Sampler names are the context's own.
    EXPECT_EQ(getSamplerParameter(gl, names[2] + 20, GL_TEXTURE_MAG_FILTER, out, GL_FLOAT), 0u);
    EXPECT_EQ(glTakeError(gl), kGLInvalidOperation);
}

TEST_F(SamplerObjectTest, BindingMarksEveryUnitThatHoldsTheSampler) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    uint32_t s = 0;
    implGenSamplers(gl, 1, &s);
    clearUnitBits(gl);
    bindSamplers(gl, 0, s);
    bindSamplers(gl, 3, s);
    auto* sampler = static_cast<SamplerObject*>(slot(gl, 0));
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(slot(gl, 3), sampler);
    EXPECT_EQ(sampler->refCount, 2u);
    EXPECT_EQ(unitBits(gl, 0), kAllParameterBits);
    EXPECT_EQ(unitBits(gl, 3), kAllParameterBits);
    // Binding it again does nothing, not even a mark.
    clearUnitBits(gl);
    bindSamplers(gl, 0, s);
    EXPECT_EQ(unitBits(gl, 0), 0u);
    EXPECT_EQ(sampler->refCount, 2u);

    implSamplerParameteri(gl, s, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    const uint64_t minification = 0x02ull << 40;  // byte 5, 0x02
    EXPECT_EQ(unitBits(gl, 0), minification);
    EXPECT_EQ(unitBits(gl, 3), minification);
    EXPECT_EQ(unitBits(gl, 1), 0u);

    // Unbinding one unit; then deleting unbinds the rest and frees it.
    clearUnitBits(gl);
    bindSamplers(gl, 3, 0);
    EXPECT_EQ(slot(gl, 3), nullptr);
    EXPECT_EQ(sampler->refCount, 1u);
    EXPECT_EQ(unitBits(gl, 3), kAllParameterBits);
    implDeleteSamplers(gl, 1, &s);
    EXPECT_EQ(slot(gl, 0), nullptr);
    EXPECT_FALSE(implIsSampler(gl, s));

    // A new name on a unit that held a deleted one.
    uint32_t other = 0;
    implGenSamplers(gl, 1, &other);
    bindSamplers(gl, 0, other);
    EXPECT_NE(slot(gl, 0), nullptr);
    // Teardown with the sampler still bound frees it too.
}

TEST_F(SamplerObjectTest, ParameterTableConversionsAndQueries) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    uint32_t s = 0;
    implGenSamplers(gl, 1, &s);
    const float maxAnisotropy = float(gl->limits.maxTextureMaxAnisotropy);
    struct Case {
        const char* what;
        uint32_t pname;
        float value;
        uint32_t error;
        float stored;
    } cases[] = {
        {"mag nearest", GL_TEXTURE_MAG_FILTER, GL_NEAREST, kGLNoError, GL_NEAREST},
        {"mag mipmap", GL_TEXTURE_MAG_FILTER, GL_NEAREST_MIPMAP_NEAREST, kGLInvalidEnum, GL_NEAREST},
        {"min mipmap", GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST, kGLNoError, GL_LINEAR_MIPMAP_NEAREST},
        {"wrap clamp", GL_TEXTURE_WRAP_S, GL_CLAMP, kGLNoError, GL_CLAMP},
        {"wrap mirror clamp to edge", GL_TEXTURE_WRAP_T, GL_MIRROR_CLAMP_TO_EDGE, kGLNoError, GL_MIRROR_CLAMP_TO_EDGE},
        // Texture objects take it; samplers do not.
        {"wrap mirror clamp", GL_TEXTURE_WRAP_R, GL_MIRROR_CLAMP_EXT, kGLInvalidEnum, GL_REPEAT},
        {"min LOD", GL_TEXTURE_MIN_LOD, -3.5f, kGLNoError, -3.5f},
        {"LOD bias", GL_TEXTURE_LOD_BIAS, 1.25f, kGLNoError, 1.25f},
        {"anisotropy below 1", GL_TEXTURE_MAX_ANISOTROPY_EXT, 0.5f, kGLInvalidValue, 1.0f},
        {"anisotropy clamps", GL_TEXTURE_MAX_ANISOTROPY_EXT, 100.0f, kGLNoError, maxAnisotropy},
        {"compare mode", GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE, kGLNoError, GL_COMPARE_REF_TO_TEXTURE},
        {"compare func", GL_TEXTURE_COMPARE_FUNC, GL_NOTEQUAL, kGLNoError, GL_NOTEQUAL},
        {"compare func bad", GL_TEXTURE_COMPARE_FUNC, GL_LINEAR, kGLInvalidEnum, GL_NOTEQUAL},
        {"not a sampler parameter", GL_TEXTURE_BASE_LEVEL, 1.0f, kGLInvalidEnum, 0.0f},
    };
    for (const Case& c : cases) {
        implSamplerParameterf(gl, s, c.pname, c.value);
        EXPECT_EQ(glTakeError(gl), c.error) << c.what;
        float out[4] = {};
        if (c.pname == GL_TEXTURE_BASE_LEVEL) continue;
        ASSERT_EQ(getSamplerParameter(gl, s, c.pname, out, GL_FLOAT), 1u) << c.what;
        EXPECT_EQ(out[0], c.stored) << c.what;
    }

    // sRGB decode is stored and answered (GL_EXT_texture_sRGB_decode names
    // it for sampler objects), GL_DECODE_EXT before it is set.
    float out[4] = {};
    EXPECT_EQ(getSamplerParameter(gl, s, GL_TEXTURE_SRGB_DECODE_EXT, out, GL_FLOAT), 1u);
    EXPECT_EQ(out[0], float(GL_DECODE_EXT));
    implSamplerParameteri(gl, s, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    EXPECT_EQ(getSamplerParameter(gl, s, GL_TEXTURE_SRGB_DECODE_EXT, out, GL_FLOAT), 1u);
    EXPECT_EQ(out[0], float(GL_SKIP_DECODE_EXT));
    EXPECT_EQ(glTakeError(gl), kGLNoError);

    // Border colours: the scalar forms set red alone, the integer form
    // normalises, the I forms keep the bits.
    implSamplerParameterf(gl, s, GL_TEXTURE_BORDER_COLOR, -2.0f);
    ASSERT_EQ(getSamplerParameter(gl, s, GL_TEXTURE_BORDER_COLOR, out, GL_FLOAT), 4u);
    EXPECT_EQ(out[0], -2.0f);
    EXPECT_EQ(out[3], 0.0f);
    int32_t asInt[4] = {};
    storeSamplerParameterAsInt(gl, GL_TEXTURE_BORDER_COLOR, asInt, out);
    EXPECT_EQ(asInt[0], -2147483647);
    const int32_t normalised[4] = {INT32_MAX, INT32_MIN, 0, 1073741824};
    implSamplerParameteriv(gl, s, GL_TEXTURE_BORDER_COLOR, normalised);
    getSamplerParameter(gl, s, GL_TEXTURE_BORDER_COLOR, out, GL_FLOAT);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[3], 0.5f);
    const int32_t integers[4] = {-9, 1, 2, 70000};
    implSamplerParameterIiv(gl, s, GL_TEXTURE_BORDER_COLOR, integers);
    getSamplerParameter(gl, s, GL_TEXTURE_BORDER_COLOR, out, GL_INT);
    storeSamplerParameterAsIntI(gl, GL_TEXTURE_BORDER_COLOR, asInt, out);
    EXPECT_EQ(memcmp(asInt, integers, sizeof integers), 0);
    const uint32_t unsignedColour[4] = {3000000000u, 5, 6, 7};
    implSamplerParameterIuiv(gl, s, GL_TEXTURE_BORDER_COLOR, unsignedColour);
    uint32_t asUint[4] = {};
    getSamplerParameter(gl, s, GL_TEXTURE_BORDER_COLOR, out, GL_UNSIGNED_INT);
    storeSamplerParameterAsUintI(gl, GL_TEXTURE_BORDER_COLOR, asUint, out);
    EXPECT_EQ(memcmp(asUint, unsignedColour, sizeof unsignedColour), 0);
    // Other values round half away from zero for the integer query.
    implSamplerParameterf(gl, s, GL_TEXTURE_MAX_LOD, 2.5f);
    getSamplerParameter(gl, s, GL_TEXTURE_MAX_LOD, out, GL_FLOAT);
    storeSamplerParameterAsInt(gl, GL_TEXTURE_MAX_LOD, asInt, out);
    EXPECT_EQ(asInt[0], 3);

    // Marks of a bound sampler come with every store, failed ones included
    // (the stored value is checked again and passes).
    bindSamplers(gl, 2, s);
    clearUnitBits(gl);
    implSamplerParameterf(gl, s, GL_TEXTURE_LOD_BIAS, 1.25f);
    EXPECT_EQ(unitBits(gl, 2), 0x20ull << 40);  // byte 5, 0x20, unchanged value
    clearUnitBits(gl);
    implSamplerParameteri(gl, s, GL_TEXTURE_WRAP_S, GL_MIRROR_CLAMP_EXT);
    EXPECT_EQ(glTakeError(gl), kGLInvalidEnum);
    EXPECT_EQ(unitBits(gl, 2), 0x40ull << 32);  // byte 4, 0x40
}

}  // namespace
