// The fixed-function programs: the generators' token streams for small keys
// written out line by line, a table of fixed-function states whose programs
// go through the real shader back end to EU code, the two caches (one
// program per key, a second for a changed key bit, reuse of the least
// recently used entry), and the constants the vertex programs read.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/services/scm_records.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/fixedfunc/ff_fragment_state.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/fixedfunc/ff_programs.h"
#include "gl/fixedfunc/ff_vertex_state.h"
#include "gl/hw/hw_arb_program.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_shader.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_validation.h"
#include "tests/gl/dri/dri_fixture.h"
#include "tests/gl/dri/ff_token_text.h"

namespace {

using Lines = std::vector<std::string>;

// A vertex state of its own for the generator alone.
struct VertexRig {
    std::unique_ptr<FFVertexState> state = std::make_unique<FFVertexState>();
    std::vector<uint32_t> buffer = std::vector<uint32_t>(kFFVertexTokenWords);
    FFVertexCacheEntry entry{};
    VertexRig() {
        *state = FFVertexState{};
        state->tokens = buffer.data();
        state->tokenWords = uint32_t(buffer.size());
    }
    void bit(uint32_t b, uint32_t v = 1) { ffSetKeyBits(state->key, b, 1, v); }
    std::vector<uint32_t> generate() {
        const uint32_t n = ffGenerateVertexProgram(state.get(), &entry);
        return std::vector<uint32_t>(buffer.begin(), buffer.begin() + n);
    }
};

struct FragmentRig {
    std::unique_ptr<FFFragmentState> state = std::make_unique<FFFragmentState>();
    std::vector<uint32_t> buffer = std::vector<uint32_t>(kFFFragmentTokenWords);
    FFFragmentCacheEntry entry{};
    FragmentRig() {
        *state = FFFragmentState{};
        state->tokens = buffer.data();
        state->tokenWords = uint32_t(buffer.size());
        state->key.colorOutputs = 1;
        state->unitLimit = 16;
    }
    FFUnitKey& unit(uint32_t u, uint32_t target = 2) {
        state->key.targetsAndFlags |= target << (3 * u);
        return state->key.units[u];
    }
    std::vector<uint32_t> generate() {
        ffFragmentInputs(nullptr, state.get());
        const uint32_t n = ffGenerateFragmentProgram(state.get(), &entry);
        return std::vector<uint32_t>(buffer.begin(), buffer.begin() + n);
    }
};

void setUnit(FFUnitKey& k, uint32_t fn, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t afn, uint32_t b0, uint32_t b1,
             uint32_t b2, uint32_t rgbScale = 1, uint32_t alphaScale = 1) {
    const uint32_t values[] = {rgbScale, alphaScale, fn, a0, a1, a2, afn, b0, b1, b2};
    for (uint32_t f = 0; f < 10; ++f) ffSetUnitField(k, f, values[f]);
}

// ---- Generators ---------------------------------------------------------------------

TEST(FixedFunctionVertexProgram, TheAllZeroKeyTransformsThePositionAndPassesTheColour) {
    VertexRig rig;
    const std::vector<uint32_t> words = rig.generate();
    ASSERT_GE(words.size(), 2u);
    EXPECT_EQ(words[0], 0x00010040u);  // vertex program, model 4.0
    EXPECT_EQ(words[1], words.size());
    const Lines expected = {
        "dcl_input v0",  // position
        "dcl_input v1",  // primary colour
        "dcl_temps 30",
        "dcl_constantbuffer cb0[12]",  // c8-c11 are the highest read
        "dcl_output_siv o0, 1",
        "dcl_output o19",
        "dp4 r1.x, c8, v0",  // projection x modelview, row by row
        "dp4 r1.y, c9, v0",
        "dp4 r1.z, c10, v0",
        "dp4 r1.w, c11, v0",
        "mov r5, v1",
        "mov o0, r1",
        "mov_sat o19, r5",
    };
    EXPECT_EQ(fftext::lines(words), expected);
    EXPECT_EQ(rig.entry.payload.inputMap[kFFAttribPosition], 0);
    EXPECT_EQ(rig.entry.payload.inputMap[kFFAttribColor], 1);
    EXPECT_EQ(rig.entry.payload.usedAttribMask, 0x9u);
}

TEST(FixedFunctionVertexProgram, CurrentValuesAreReadFromTheirConstantsAndNotDeclared) {
    VertexRig rig;
    rig.bit(kVkLighting);
    rig.bit(kVkFrontColor);
    ffSetKeyBits(rig.state->key, kVkFrontMaterial, 4, kMatDiffuse);
    ffSetLightKindCount(rig.state->key, 0, 1);  // one directional light
    rig.bit(kVkCurrentValues + kFFAttribColor);
    rig.bit(kVkCurrentValues + kFFAttribNormal);
    const Lines text = fftext::lines(rig.generate());
    EXPECT_EQ(text[0], "dcl_input v0");
    EXPECT_NE(text[1].rfind("dcl_input", 0), 0u) << "only the position is an input";
    const auto has = [&](const std::string& line) { return std::find(text.begin(), text.end(), line) != text.end(); };
    EXPECT_TRUE(has("dp3 r3.x, c12, c20"));  // the normal from its current value
    EXPECT_TRUE(has("mov r10, c21"));        // the colour-material diffuse from the current colour
    EXPECT_EQ(rig.entry.payload.usedAttribMask, 0x1u);
}

TEST(FixedFunctionVertexProgram, TheBackFaceSumsItsOwnLights) {
    VertexRig rig;
    rig.bit(kVkLighting);
    rig.bit(kVkFrontColor);
    rig.bit(kVkBackColor);
    ffSetLightKindCount(rig.state->key, 0, 1);
    const Lines text = fftext::lines(rig.generate());
    const auto at = std::find(text.begin(), text.end(), "add r3.xyz, l(0, 0, 0, 0), -r3");
    ASSERT_NE(at, text.end()) << "the back pass negates the normal";
    ASSERT_GE(at - text.begin(), 3);
    // The sums start again from zero: the front colour's light must not
    // reach the back colour.
    EXPECT_EQ(*(at - 3), "mov r12, l(0, 0, 0, 0)");
    EXPECT_EQ(*(at - 2), "mov r13, l(0, 0, 0, 0)");
    EXPECT_EQ(*(at - 1), "mov r14, l(0, 0, 0, 0)");
    EXPECT_NE(std::find(text.begin(), text.end(), "pow r11.z, r11.yyyy, c41.xxxx"), text.end())
        << "the back pass takes the back shininess";
}

TEST(FixedFunctionVertexProgram, SphereMapOnSeveralUnitsMakesTheReflectionOnce) {
    VertexRig rig;
    for (uint32_t u = 0; u < 3; ++u) {
        rig.bit(kVkTexCoordOutput + u);
        ffSetTexGenCode(rig.state->key, u, kGenSphereMap | kGenSphereMap << 3);
    }
    const Lines text = fftext::lines(rig.generate());
    EXPECT_EQ(std::count(text.begin(), text.end(), "nrm3 r10.xyz, r2"), 1);
    EXPECT_EQ(std::count(text.begin(), text.end(), "rsq r17.w, r17.wwww"), 1);
    EXPECT_EQ(rig.state->coordSizes, 0x124u) << "four components on each of the three units";
}

TEST(FixedFunctionVertexProgram, EveryClipPlaneSizesTheConstantBufferTo199) {
    VertexRig rig;
    ffSetKeyBits(rig.state->key, kVkClipPlanes, 8, 0xFF);
    const Lines text = fftext::lines(rig.generate());
    EXPECT_NE(std::find(text.begin(), text.end(), "dcl_constantbuffer cb0[199]"), text.end());
    EXPECT_NE(std::find(text.begin(), text.end(), "dcl_output o3"), text.end());
    EXPECT_NE(std::find(text.begin(), text.end(), "mov o3.w, r28.wwww"), text.end());
}

// The largest key does not fit a 10,242-byte token buffer: the buffer is
// sized for it, and the program comes out whole.
TEST(FixedFunctionVertexProgram, TheLargestKeyIsGeneratedWhole) {
    VertexRig rig;
    rig.bit(kVkLighting);
    rig.bit(kVkFrontColor);
    rig.bit(kVkBackColor);
    rig.bit(kVkLocalViewer);
    ffSetLightKindCount(rig.state->key, 3, 8);  // eight local spot lights
    ffSetKeyBits(rig.state->key, kVkClipPlanes, 8, 0xFF);
    rig.bit(kVkFogOutput);
    ffSetKeyBits(rig.state->key, kVkFogSource, 2, 2);
    rig.bit(kVkPointSize);
    rig.bit(kVkPointAttenuation);
    for (uint32_t u = 0; u < 8; ++u) {
        rig.bit(kVkTexCoordOutput + u);
        ffSetTexGenCode(rig.state->key, u, kGenEyeLinear | kGenObjectLinear << 3 | kGenSphereMap << 6);
        ffSetTexMatrixInUse(rig.state->key, u, true);
    }
    const std::vector<uint32_t> words = rig.generate();
    ASSERT_FALSE(words.empty());
    EXPECT_GT(words.size() * 4, 10242u);
    EXPECT_EQ(fftext::lines(words).back(), "mov o3.w, r28.wwww");
}

TEST(FixedFunctionVertexProgram, TheShortKeyPassesTwoCoordinatesThrough) {
    VertexRig rig;
    rig.state->keyMode = 1;
    rig.state->shortKey = 1;
    const Lines expected = {"dcl_input v0",   "dcl_input v1", "dcl_input v2", "dcl_output_siv o0, 1", "dcl_output o23",
                            "dcl_output o24", "mov o0, v0",   "mov o23, v1",  "mov o24, v2"};
    EXPECT_EQ(fftext::lines(rig.generate()), expected);
    EXPECT_EQ(rig.entry.payload.usedAttribMask, 0x301u);
    EXPECT_EQ(rig.entry.payload.coordSizes, 0x12u);
    EXPECT_EQ(rig.entry.key[0], 0xFF);
}

TEST(FixedFunctionFragmentProgram, NoUnitPassesThePrimaryColour) {
    FragmentRig rig;
    const std::vector<uint32_t> words = rig.generate();
    EXPECT_EQ(words[0], 0x00000040u);
    const Lines expected = {
        "dcl_input_ps v19, interp 2",  // linear
        "dcl_temps 21",
        "dcl_constantbuffer cb0[17]",
        "dcl_output o0",
        "mov r0, v19",
        "mov r4.xyz, r0",
        "mov r4.w, r0.wwww",
        "mov o0, r4",
    };
    EXPECT_EQ(fftext::lines(words), expected);
}

TEST(FixedFunctionFragmentProgram, ModulateWithEqualHalvesIsOneMultiply) {
    FragmentRig rig;
    setUnit(rig.unit(0), kFnModulate, kSrcTexture, kSrcPrevious, 0, kFnModulate, kSrcTexture, kSrcPrevious, 0);
    const Lines text = fftext::lines(rig.generate());
    const Lines code(std::find(text.begin(), text.end(), "mov r0, v19"), text.end());
    const Lines expected = {
        "mov r0, v19",
        "mov r19, r0",  // the primary colour kept for later units
        "sample r6, v23, t0, s0",
        "mul r0, r6, r0",
        "mov r4.xyz, r0",
        "mov r4.w, r0.wwww",
        "mov o0, r4",
    };
    EXPECT_EQ(code, expected);
    EXPECT_EQ(rig.entry.payload.samplerMap[0], 0);
    EXPECT_EQ(rig.entry.payload.samplerMap[1], 16);
}

TEST(FixedFunctionFragmentProgram, DifferentScalesSplitThePasses) {
    FragmentRig rig;
    setUnit(rig.unit(0), kFnModulate, kSrcTexture, kSrcPrevious, 0, kFnModulate, kSrcTexture, kSrcPrevious, 0, 2, 4);
    const Lines text = fftext::lines(rig.generate());
    const Lines code(std::find(text.begin(), text.end(), "mul r0.xyz, r6, r0"), text.end());
    ASSERT_GE(code.size(), 4u);
    EXPECT_EQ(code[1], "add r0.xyz, r0, r0");
    EXPECT_EQ(code[2], "mul r0.w, r6.wwww, r0.wwww");
    EXPECT_EQ(code[3], "mul r0.w, r0, c0.wwww");
}

TEST(FixedFunctionFragmentProgram, InterpolateWithOneMinusArgumentsCopiesEachFirst) {
    FragmentRig rig;
    const uint32_t om = kArgOneMinus;
    setUnit(rig.unit(0), kFnInterpolate, kSrcTexture | om, kSrcPrevious | om, kSrcConstant | om, kFnInterpolate,
            kSrcTexture | om, kSrcPrevious | om, kSrcConstant | om);
    const Lines text = fftext::lines(rig.generate());
    const Lines code(std::find(text.begin(), text.end(), "add r15, c0.yyyy, -r6"), text.end());
    const Lines expected = {
        "add r15, c0.yyyy, -r6",  // argument 0
        "add r16, c0.yyyy, -r0",  // argument 1
        "add r14, c0.yyyy, -c2",  // argument 2, the unit's constant colour
        "add r17, r15, -r16",    "mul r17, r17, r14", "add r0, r17, r16",
    };
    ASSERT_GE(code.size(), expected.size());
    EXPECT_EQ(Lines(code.begin(), code.begin() + 6), expected);
}

TEST(FixedFunctionFragmentProgram, ProjectiveCoordinatesDivideOnlyByANonZeroQ) {
    FragmentRig rig;
    rig.state->key.coordSizes = 4;
    setUnit(rig.unit(0), kFnReplace, kSrcTexture, 0, 0, kFnReplace, kSrcTexture, 0, 0);
    const Lines text = fftext::lines(rig.generate());
    const Lines code(std::find(text.begin(), text.end(), "sign r5.w, |v23.wwww|"), text.end());
    const Lines expected = {
        "sign r5.w, |v23.wwww|",              // 1 where q is not 0
        "add r5.w, l(1, 1, 1, 1), -r5.wwww",  // 1 where q is 0
        "add r5.w, r5.wwww, v23.wwww",        // q, or 1
        "div r5.xyz, v23, r5.wwww",
        "sample r6, r5, t0, s0",
    };
    ASSERT_GE(code.size(), expected.size());
    EXPECT_EQ(Lines(code.begin(), code.begin() + 5), expected);
}

TEST(FixedFunctionFragmentProgram, FiveClipPlanesReadTheFifthFromV3) {
    FragmentRig rig;
    rig.state->key.misc |= 0x1F;
    const Lines text = fftext::lines(rig.generate());
    EXPECT_NE(std::find(text.begin(), text.end(), "dcl_input_ps v2, interp 2"), text.end());
    EXPECT_NE(std::find(text.begin(), text.end(), "dcl_input_ps v3.x, interp 2"), text.end());
    // Each distance is tested for d > 0 and, on its plane, by its steps.
    EXPECT_NE(std::find(text.begin(), text.end(), "lt r2.x, c1.xxxx, v3.xxxx"), text.end());
    EXPECT_NE(std::find(text.begin(), text.end(), "deriv_rtx r2.z, v3.xxxx"), text.end());
    EXPECT_EQ(std::count(text.begin(), text.end(), "discard_z r2.xxxx"), 5);
}

TEST(FixedFunctionFragmentProgram, DecalOnLuminanceAndIntensityPassesThePreviousColour) {
    for (FFTexEnvKeyFn fn : {ffTexEnvKeyLuminance, ffTexEnvKeyLuminanceAlpha, ffTexEnvKeyIntensity, ffTexEnvKeyAlpha}) {
        FFFragmentKey key{};
        fn(&key, GL_DECAL, 3);
        EXPECT_EQ(ffUnitField(key.units[3], kUfRgbFunction), uint32_t(kFnReplace));
        EXPECT_EQ(ffUnitField(key.units[3], kUfRgbArg0), uint32_t(kSrcPrevious));
        EXPECT_EQ(ffUnitField(key.units[3], kUfAlphaFunction), uint32_t(kFnReplace));
        EXPECT_EQ(ffUnitField(key.units[3], kUfAlphaArg0), uint32_t(kSrcPrevious));
    }
    FFFragmentKey rgba{};
    ffTexEnvKeyRgba(&rgba, GL_DECAL, 0);
    EXPECT_EQ(ffUnitField(rgba.units[0], kUfRgbFunction), uint32_t(kFnDecalBlend));
}

// ---- Through a context and the back end --------------------------------------------

class FixedFunctionContext : public dritest::HarnessContext {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpContext(__DRI_API_OPENGL)); }
    FFVertexState* vertex() { return gl->modules.ffVertex; }
    FFFragmentState* fragment() { return gl->modules.ffFragment; }
    void validate() {
        stateMarkAllDirty(gl);
        validateStateCompat(gl, VALIDATE_FF_PROGRAMS | VALIDATE_VERTEX_STATE | VALIDATE_PROGRAM_RESOURCES);
    }
    static uint32_t codeBytes(void* shader) {
        const auto* s = static_cast<const HwShader*>(shader);
        return s && s->shaderInfo ? s->shaderInfo->codeSize : 0;
    }
};

struct StateCase {
    const char* name;
    std::function<void(GLContext*)> set;
};

const StateCase kStates[] = {
    {"no lighting", [](GLContext*) {}},
    {"one directional light",
     [](GLContext* c) {
         c->state.enables.lighting = 1;
         c->state.enables.lights[0] = 1;
     }},
    {"two point lights with attenuation, two-sided",
     [](GLContext* c) {
         LightingState& l = c->state.lighting;
         c->state.enables.lighting = 1;
         l.lightModelTwoSide = 1;
         for (int i : {1, 2}) {
             c->state.enables.lights[i] = 1;
             l.lights[i].diffuse[0] = 1.0f;
             l.lights[i].position[3] = 1.0f;
             l.lights[i].linearAttenuation = 0.5f;
         }
         l.lights[2].spotCutoff = 30.0f;
     }},
    {"linear fog",
     [](GLContext* c) {
         c->state.enables.fog = 1;
         c->state.fog.mode = GL_LINEAR;
     }},
    {"exp fog",
     [](GLContext* c) {
         c->state.enables.fog = 1;
         c->state.fog.mode = GL_EXP;
     }},
    {"exp2 fog from the fog coordinate",
     [](GLContext* c) {
         c->state.enables.fog = 1;
         c->state.fog.mode = GL_EXP2;
         c->state.fog.coordSource = GL_FOG_COORD;
     }},
    {"user clip planes", [](GLContext* c) { c->state.enables.clipPlaneMask = 0x2D; }},
    {"colour sum and local viewer specular",
     [](GLContext* c) {
         c->state.enables.lighting = 1;
         c->state.enables.lights[0] = 1;
         c->state.lighting.lightModelLocalViewer = 1;
         c->state.lighting.lightModelColorControl = GL_SEPARATE_SPECULAR_COLOR;
         c->state.enables.colorMaterialEnable = 1;
     }},
    {"point size with attenuation",
     [](GLContext* c) {
         c->state.point.distanceAttenuation[1] = 0.25f;
         c->drawPrimitive = GL_POINTS;
     }},
};

TEST_F(FixedFunctionContext, EveryStateOfTheTableCompilesToEuCode) {
    for (const StateCase& row : kStates) {
        SCOPED_TRACE(row.name);
        row.set(gl);
        validate();
        ASSERT_NE(vertex()->currentEntry, nullptr);
        ASSERT_NE(fragment()->currentEntry, nullptr);
        EXPECT_GT(codeBytes(vertex()->currentEntry->hwShader), 0u);
        EXPECT_GT(codeBytes(fragment()->currentEntry->hwShader), 0u);
    }
}

// Texture units with each environment mode, and texture generation: the
// programs compile with the units' keys made directly.
TEST_F(FixedFunctionContext, TextureEnvironmentsAndGenerationCompileToEuCode) {
    const uint32_t modes[] = {GL_REPLACE, GL_MODULATE, GL_ADD, GL_BLEND, GL_DECAL};
    FFFragmentState* f = fragment();
    for (uint32_t m = 0; m < 5; ++m) {
        SCOPED_TRACE(modes[m]);
        f->key = FFFragmentKey{};
        f->key.colorOutputs = 1;
        f->key.targetsAndFlags = 2 | 2 << 3 | kFkColorSum;
        ffTexEnvKeyRgba(&f->key, modes[m], 0);
        ffTexEnvKeyLuminance(&f->key, modes[(m + 1) % 5], 1);
        f->changed = 1;
        ffSelectFragmentProgram(gl);
        EXPECT_GT(codeBytes(f->currentEntry->hwShader), 0u);
    }
    {
        SCOPED_TRACE("two-sided colours, a projective coordinate, clip planes, fog, clamping");
        f->key = FFFragmentKey{};
        f->key.colorOutputs = 2;
        f->key.targetsAndFlags = 2 | kFkColorSum | 3u << kFkFogShift | kFkClamp;
        f->key.coordSizes = 4;
        f->key.misc = 0x3F | kFkLighting | kFkTwoSided;
        ffTexEnvKeyRgba(&f->key, GL_DECAL, 0);
        f->changed = 1;
        ffSelectFragmentProgram(gl);
        EXPECT_GT(codeBytes(f->currentEntry->hwShader), 0u);
    }
    FFVertexState* v = vertex();
    const uint32_t gens[] = {kGenObjectLinear, kGenEyeLinear, kGenSphereMap, kGenReflectionMap, kGenNormalMap};
    for (uint32_t g : gens) {
        SCOPED_TRACE(g);
        std::memset(v->key, 0, sizeof v->key);
        ffSetKeyBits(v->key, kVkTexCoordOutput, 2, 3);
        ffSetTexGenCode(v->key, 0, g | g << 3 | (g == kGenSphereMap ? 0 : g) << 6);
        ffSetTexMatrixInUse(v->key, 1, true);
        v->keyChanged = 1;
        ffSelectVertexProgram(gl);
        EXPECT_GT(codeBytes(v->currentEntry->hwShader), 0u);
    }
}

TEST_F(FixedFunctionContext, OneStateSharesOneProgramAndAKeyBitMakesASecond) {
    validate();
    FFVertexCacheEntry* first = vertex()->currentEntry;
    FFFragmentCacheEntry* firstFragment = fragment()->currentEntry;
    const uint32_t used = vertex()->cache.used, usedFragment = fragment()->cache.used;
    validate();
    EXPECT_EQ(vertex()->currentEntry, first);
    EXPECT_EQ(fragment()->currentEntry, firstFragment);
    EXPECT_EQ(vertex()->cache.used, used);
    EXPECT_EQ(fragment()->cache.used, usedFragment);
    gl->state.enables.normalize = 1;  // key bit 95
    gl->state.enables.colorSum = 1;   // both keys
    validate();
    EXPECT_NE(vertex()->currentEntry, first);
    EXPECT_NE(fragment()->currentEntry, firstFragment);
    EXPECT_EQ(vertex()->cache.used, used + 1);
    EXPECT_EQ(fragment()->cache.used, usedFragment + 1);
    // Back to the first state: the first programs again, nothing compiled.
    gl->state.enables.normalize = 0;
    gl->state.enables.colorSum = 0;
    validate();
    EXPECT_EQ(vertex()->currentEntry, first);
    EXPECT_EQ(fragment()->currentEntry, firstFragment);
    EXPECT_EQ(vertex()->cache.used, used + 1);
    // The program record carries what the draw binds.
    ProgramObject* ff = gl->modules.fixedFunctionProgram;
    auto* record = static_cast<HwProgram*>(ff->hwProgram);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->vertex, first->hwShader);
    EXPECT_EQ(record->fragment, firstFragment->hwShader);
    EXPECT_EQ(ff->attribLocations[kFFAttribPosition], 0);
    ASSERT_NE(ff->uniformHolders[0][0], nullptr);
    EXPECT_EQ(ff->uniformHolders[0][0]->storage->byteSize, 199u * 16);
}

// Compiles and destructions counted instead of made.
struct CountingHooks {
    static inline int compiles = 0;
    static inline std::vector<void*> destroyed;
    static intptr_t compile(GLContext*, const void*, uint32_t, uint32_t, void** slot) {
        *slot = reinterpret_cast<void*>(uintptr_t(0x1000 + ++compiles));
        return 1;
    }
    static void destroy(GLContext*, void* shader) { destroyed.push_back(shader); }
    static intptr_t attach(GLContext*, ProgramObject*, uint32_t, void*) { return 1; }
};

TEST_F(FixedFunctionContext, TheOldestProgramGoesWhenTheCacheIsFull) {
    const DriverHookTable saved = gl->hooks;
    gl->hooks.CompileFixedFunctionProgram = CountingHooks::compile;
    gl->hooks.DestroyProgramHardware = CountingHooks::destroy;
    gl->hooks.CreateFixedFunctionProgram = CountingHooks::attach;
    CountingHooks::compiles = 0;
    CountingHooks::destroyed.clear();
    FFVertexState* v = vertex();
    auto select = [&](uint32_t n) {
        std::memset(v->key, 0, sizeof v->key);
        std::memcpy(v->key + 20, &n, sizeof n);  // bits 160-191
        v->keyChanged = 1;
        gl->currentValueAttribMask = 0x10000;  // stores 0
        ffSelectVertexProgram(gl);
        return v->currentEntry;
    };
    FFVertexCacheEntry* firstEntry = select(1);
    void* firstShader = firstEntry->hwShader;
    for (uint32_t n = 2; n <= 512; ++n) select(n);
    EXPECT_EQ(CountingHooks::compiles, 512);
    EXPECT_TRUE(CountingHooks::destroyed.empty());
    // Key 2 used again moves to the front; key 1 is now the oldest.
    FFVertexCacheEntry* second = select(2);
    EXPECT_EQ(CountingHooks::compiles, 512);
    EXPECT_EQ(v->cache.lruHead, second);
    select(513);
    ASSERT_EQ(CountingHooks::destroyed.size(), 1u);
    EXPECT_EQ(CountingHooks::destroyed[0], firstShader);
    EXPECT_EQ(v->currentEntry, firstEntry) << "its entry holds the new program";
    EXPECT_EQ(select(2), second);
    select(1);
    EXPECT_EQ(CountingHooks::compiles, 514);
    gl->hooks = saved;
    // The counted handles are not shaders: the entries forget them.
    for (uint32_t i = 0; i < kFFCacheEntries; ++i) v->cache.entries[i].hwShader = nullptr;
    v->currentEntry = nullptr;
}

TEST_F(FixedFunctionContext, KeysOfOneBucketAreToldApartAndModesKeptApart) {
    const DriverHookTable saved = gl->hooks;
    gl->hooks.CompileFixedFunctionProgram = CountingHooks::compile;
    gl->hooks.DestroyProgramHardware = CountingHooks::destroy;
    gl->hooks.CreateFixedFunctionProgram = CountingHooks::attach;
    CountingHooks::compiles = 0;
    FFFragmentState* f = fragment();
    // Bytes 0x03 and 0x30 against 0x33 and 0x00: one XOR, two keys.
    FFFragmentKey a{}, b{};
    a.reserved[0] = 0x3003;
    b.reserved[0] = 0x0033;
    gl->currentValueAttribMask = 0;
    for (const FFFragmentKey* k : {&a, &b, &a}) {
        f->key = *k;
        f->changed = 1;
        ffSelectFragmentProgram(gl);
    }
    EXPECT_EQ(CountingHooks::compiles, 2);
    // An accumulation program made while the full key was c, under a short
    // key of c's bucket: c's own full-key program is another.
    FFFragmentKey c{};
    c.reserved[1] = 0x33;
    f->key = c;
    f->mode = 1;
    f->shortKey = 0x33;  // combination 3
    f->changed = 1;
    ffSelectFragmentProgram(gl);
    EXPECT_EQ(CountingHooks::compiles, 3);
    f->mode = 0;
    f->changed = 1;
    ffSelectFragmentProgram(gl);
    EXPECT_EQ(CountingHooks::compiles, 4) << "the accumulation program is not key c's";
    f->mode = 1;
    f->changed = 1;
    ffSelectFragmentProgram(gl);
    EXPECT_EQ(CountingHooks::compiles, 4) << "the accumulation program again";
    gl->hooks = saved;
    for (uint32_t i = 0; i < kFFCacheEntries; ++i) f->cache.entries[i].hwShader = nullptr;
    f->currentEntry = nullptr;
}

// ---- Vertex constants -----------------------------------------------------------------

TEST_F(FixedFunctionContext, ConstantsFollowFogPointsSpotsAndTheNormalMatrix) {
    FFVertexState* v = vertex();
    const float* c = v->constants;
    gl->state.fog.start = gl->state.fog.end = 3.0f;
    gl->state.fog.density = 2.0f;
    gl->state.point.sizeMin = 0.5f;
    gl->state.point.sizeMax = 0.25f;
    gl->state.enables.rescaleNormal = 1;
    gl->state.enables.lighting = 1;
    gl->state.enables.lights[0] = 1;
    gl->state.lighting.lights[0].spotCutoff = 180.0f;
    MatrixStackEntry* mv = matrixCurrentEntry(gl, kMatrixModelview);
    for (int i = 0; i < 3; ++i) mv->matrix[i * 5] = 2.0f;
    mv->inverseDirty = 1;
    validate();
    EXPECT_FLOAT_EQ(c[kVcFog * 4 + 0], 2.0f * 1.442695f);
    EXPECT_EQ(c[kVcFog * 4 + 1], 1.0f);
    EXPECT_EQ(c[kVcFog * 4 + 3], 0.0f);
    EXPECT_EQ(c[kVcPoint * 4 + 1], 1.0f);
    EXPECT_EQ(c[kVcPoint * 4 + 2], 1.0f);
    EXPECT_FLOAT_EQ(c[kVcLightSpot * 4 + 3], -1.0f);
    for (uint32_t r = 0; r < 3; ++r) {
        const float* row = &c[(kVcNormalMatrix + r) * 4];
        EXPECT_NEAR(std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]), 1.0f, 1e-6f) << r;
    }
    EXPECT_EQ(c[kVcModelview * 4], 2.0f);
    // A minimum of 2 leaves the maximum as set.
    gl->state.point.sizeMin = 2.0f;
    gl->state.point.sizeMax = 5.0f;
    validate();
    EXPECT_EQ(c[kVcPoint * 4 + 1], 2.0f);
    EXPECT_EQ(c[kVcPoint * 4 + 2], 5.0f);
    // What the program reads reaches the program's storage.
    UniformStorage* storage = gl->modules.fixedFunctionProgram->uniformHolders[0][0]->storage;
    float held;
    std::memcpy(&held, &storage->words[kVcPoint * 4 + 2], 4);
    EXPECT_EQ(held, 5.0f);
}

TEST_F(FixedFunctionContext, ALightOfALowerKindMovesTheOtherToTheNextSlot) {
    LightingState& l = gl->state.lighting;
    gl->state.enables.lighting = 1;
    gl->state.enables.lights[0] = 1;
    l.lights[0].specular[0] = 1.0f;  // kind 4
    l.lights[0].diffuse[1] = 0.75f;
    validate();
    FFVertexState* v = vertex();
    EXPECT_EQ(v->lightSlots[0], 0);
    EXPECT_EQ(v->constants[(kVcLightDiffuse + 0) * 4 + 1], 0.75f);
    gl->state.enables.lights[3] = 1;
    l.lights[3].diffuse[0] = 1.0f;  // kind 0, takes slot 0
    l.lights[3].specular[0] = l.lights[3].specular[1] = l.lights[3].specular[2] = 0.0f;
    stateMarkLight(gl, 3, LIGHT_ENABLE);
    validateStateCompat(gl, VALIDATE_FF_PROGRAMS | VALIDATE_VERTEX_STATE);
    EXPECT_EQ(v->lightSlots[3], 0);
    EXPECT_EQ(v->lightSlots[0], 1);
    EXPECT_EQ(v->constants[(kVcLightDiffuse + 1) * 4 + 1], 0.75f) << "light 0 written in full at its new slot";
    EXPECT_EQ(ffLightKindCount(v->key, 0), 1u);
    EXPECT_EQ(ffLightKindCount(v->key, 4), 1u);
    // A light whose colours are all black does not count.
    std::memset(l.lights[3].diffuse, 0, sizeof l.lights[3].diffuse);
    std::memset(l.lights[3].ambient, 0, sizeof l.lights[3].ambient);
    stateMarkLight(gl, 3, LIGHT_DIFFUSE);
    validateStateCompat(gl, VALIDATE_FF_PROGRAMS | VALIDATE_VERTEX_STATE);
    EXPECT_EQ(ffLightKindCount(v->key, 0), 0u);
    EXPECT_EQ(v->lightSlots[3], -1);
}

}  // namespace

// ---- Built-in state of assembly programs ----------------------------------------------

// A program record binding a few pieces of state, its storage the test's.
struct StateProgram {
    std::unique_ptr<HwArbProgram> p = std::make_unique<HwArbProgram>();
    std::vector<uint32_t> shadow = std::vector<uint32_t>(kArbStorageBytes / 4, 0xDEADBEEF);
    std::vector<uint8_t> dirty = std::vector<uint8_t>(kArbStorageBytes / 4);
    uint8_t changed = 0;
    StateProgram() {
        *p = HwArbProgram{};
        std::fill(std::begin(p->stateMap), std::end(p->stateMap), -1);
        p->target = kArbVertexTarget;
        p->vertexStorage = {shadow.data(), dirty.data(), &changed};
    }
    void bind(uint32_t slot, int32_t reg) { p->stateMap[slot] = reg; }
    std::vector<float> reg(uint32_t r) const {
        std::vector<float> v(4);
        std::memcpy(v.data(), &shadow[4 * r], 16);
        return v;
    }
    bool written(uint32_t r) const { return dirty[4 * r] != 0; }
};

TEST_F(FixedFunctionContext, AssemblyProgramsReadTheStateTheyBind) {
    StateProgram sp;
    HwArbProgram& p = *sp.p;
    p.usesState = 1;
    p.lightCount = 1;
    p.flagWord = kArbLightPropertiesBound;
    p.lightFlags[0] = LIGHT_SPOT_CUTOFF | LIGHT_SPOT_DIRECTION | LIGHT_DIFFUSE;
    sp.bind(522 + 5, 1);       // light 0: spot direction and cut-off
    sp.bind(522 + 1, 2);       // light 0: diffuse
    p.lightProducts[0] = 0x2;  // the front diffuse product of light 0
    sp.bind(749 + 1, 3);
    sp.bind(749 + 0, 4);      // front ambient product: bound, not used
    p.materialMask = 0x1000;  // front diffuse
    sp.bind(512 + 1, 5);
    p.matrixGroupA = 0x1 | 0x4;  // modelview transpose and matrix
    for (uint32_t k = 0; k < 4; ++k) {
        sp.bind(960 + k, int32_t(10 + k));
        sp.bind(960 + 8 + k, int32_t(20 + k));
    }
    LightingState& l = gl->state.lighting;
    l.lights[0].spotCutoff = 180.0f;
    l.lights[0].diffuse[0] = 0.5f;
    l.front.diffuse[0] = 0.5f;
    l.front.diffuse[3] = 0.25f;
    MatrixStackEntry* mv = matrixCurrentEntry(gl, kMatrixModelview);
    mv->matrix[12] = 7.0f;  // a translation in x: column 3, row 0
    hwUploadBuiltinStateAll(gl, &p);
    EXPECT_FLOAT_EQ(sp.reg(1)[3], -1.0f) << "cos(180 degrees)";
    EXPECT_EQ(sp.reg(1)[2], -1.0f) << "the default direction, unit length";
    EXPECT_EQ(sp.reg(2)[0], 0.5f);
    EXPECT_EQ(sp.reg(3), (std::vector<float>{0.25f, 0.8f, 0.8f, 0.25f}))
        << "light diffuse x material diffuse, the material alpha";
    EXPECT_FALSE(sp.written(4));
    EXPECT_EQ(sp.reg(5)[0], 0.5f);
    EXPECT_EQ(sp.reg(10), (std::vector<float>{1, 0, 0, 7})) << "the transpose's first column is the first row";
    EXPECT_EQ(sp.reg(23), (std::vector<float>{7, 0, 0, 1})) << "the matrix's last column";

    // A refresh writes only what changed: a material change recomputes the
    // used products of every light.
    std::fill(sp.dirty.begin(), sp.dirty.end(), 0);
    gl->hwDirty.lightingBits = LIGHTING_FRONT_DIFFUSE;
    gl->hwDirty.matrixBits = 0;
    if (gl->hwDirty.lightBits) std::fill(gl->hwDirty.lightBits, gl->hwDirty.lightBits + kDirtyLightSlots, 0);
    l.front.diffuse[0] = 1.0f;
    hwUploadBuiltinStateUniforms(gl, hw, &p);
    EXPECT_EQ(sp.reg(3)[0], 0.5f);
    EXPECT_EQ(sp.reg(5)[0], 1.0f);
    EXPECT_FALSE(sp.written(1));
    EXPECT_FALSE(sp.written(10));
    EXPECT_EQ(sp.changed, 1);

    // A program that binds no state is left alone.
    StateProgram none;
    hwUploadBuiltinStateUniforms(gl, hw, none.p.get());
    EXPECT_EQ(none.changed, 0);
    EXPECT_EQ(std::count(none.dirty.begin(), none.dirty.end(), 1), 0);
}

// GL_NORMALIZE reaches the vertex key (and so the generated program's
// normalisation of the eye normal), on and off again.
TEST_F(FixedFunctionContext, NormalizeSetsAndClearsItsKeyBit) {
    gl->state.enables.lighting = 1;
    gl->state.enables.lights[0] = 1;
    for (uint8_t on : {1, 0, 1}) {
        SCOPED_TRACE(int(on));
        gl->state.enables.normalize = on;
        validate();
        EXPECT_EQ(ffKeyBits(vertex()->key, kVkNormalize, 1), uint32_t(on));
        ASSERT_NE(vertex()->currentEntry, nullptr);
    }
    gl->state.enables.normalize = 0;
    gl->state.enables.lighting = 0;
    gl->state.enables.lights[0] = 0;
}

// An assembly fragment program with fixed-function vertex processing gets
// the coordinates and colours it reads, enabled units or not.
TEST_F(FixedFunctionContext, AnAssemblyFragmentProgramGetsTheOutputsItReads) {
    ArbProgram* fp = arbBoundProgram(gl, kArbFragmentTarget);
    ASSERT_NE(fp, nullptr);
    fp->state |= kArbStateValid;
    fp->inputMask = 0x100 << 2 | 0x8;  // texture coordinate 2 and the primary colour
    fp->primaryColourInput = 1;
    gl->state.enables.fragmentProgram = 1;
    validate();
    FFVertexState* v = vertex();
    EXPECT_EQ(ffKeyBits(v->key, kVkTexCoordOutput, 8), 0x4u);
    EXPECT_EQ(ffCoordCode(v->key, 2), 4u);
    EXPECT_EQ(ffKeyBits(v->key, kVkProgramReadsColor, 3), 0x1u);
    EXPECT_GT(codeBytes(v->currentEntry->hwShader), 0u);
    gl->state.enables.fragmentProgram = 0;
    validate();
    EXPECT_EQ(ffKeyBits(v->key, kVkTexCoordOutput, 8), 0u);
    EXPECT_EQ(ffKeyBits(v->key, kVkProgramReadsColor, 3), 0u);
    fp->state &= ~uint32_t(kArbStateValid);
}

// A GLSL fragment program with fixed-function vertex processing gets the
// coordinates of the units its texture-coordinate inputs name and the
// colours and fog coordinate it reads; a GLSL vertex program that writes
// the colours and the fog coordinate makes the fixed-function pixel program
// read them.
TEST_F(FixedFunctionContext, GlslProgramsGetAndGiveTheVaryingsTheyName) {
    ProgramObject fragmentOnly{};
    ProgramLinkInfo fragmentInfo{};
    const LinkedVarying inputs[] = {
        {"gl_TexCoord[1]", nullptr, 4, -1, 0, 0, 0, 0, 0, 1},
        {"gl_TexCoord[5]", nullptr, 4, -1, 0, 0, 0, 0, 0, 5},
        {"gl_Color", nullptr, 2, -1, 0, 0, 0, 0, 0, 0},
        {"gl_FogFragCoord", nullptr, 1, -1, 0, 0, 0, 0, 0, 0},
    };
    fragmentInfo.fragmentInputs = {32, 4, inputs};
    fragmentOnly.hasFragment = 1;
    fragmentOnly.linkStatus = 1;
    fragmentOnly.linkInfo = &fragmentInfo;
    ProgramObject* const saved = gl->modules.programs->current;
    gl->modules.programs->current = &fragmentOnly;
    FFVertexState* v = vertex();
    ffSelectVertexProgram(gl);
    EXPECT_EQ(ffKeyBits(v->key, kVkTexCoordOutput, 8), 0x22u);
    EXPECT_EQ(ffCoordCode(v->key, 1), 4u);
    EXPECT_EQ(ffCoordCode(v->key, 5), 4u);
    EXPECT_EQ(ffKeyBits(v->key, kVkProgramReadsColor, 3), 0x5u) << "primary colour and fog coordinate";
    ASSERT_NE(v->currentEntry, nullptr);
    EXPECT_GT(codeBytes(v->currentEntry->hwShader), 0u);

    // The vertex side: a constant colour with lighting off reads c14 unless
    // the application's vertex program writes the front colour.
    ProgramObject vertexOnly{};
    ProgramLinkInfo vertexInfo{};
    const LinkedVarying outputs[] = {
        {"gl_FrontColor", nullptr, 2, -1, 0, 0, 0, 0, 0, 0},
        {"gl_FogFragCoord", nullptr, 1, -1, 0, 0, 0, 0, 0, 0},
    };
    vertexInfo.vertexOutputs = {32, 2, outputs};
    vertexOnly.hasVertex = 1;
    vertexOnly.linkStatus = 1;
    vertexOnly.linkInfo = &vertexInfo;
    FFFragmentState* f = fragment();
    f->key.misc = uint32_t(1u << kCurrentAttribColor) << kFkConstantShift;
    gl->modules.programs->current = nullptr;
    ffFragmentInputs(gl, f);
    EXPECT_TRUE(f->primaryShortcut);
    EXPECT_EQ(f->inputsNeeded & 4, 0u);
    gl->modules.programs->current = &vertexOnly;
    ffFragmentInputs(gl, f);
    EXPECT_FALSE(f->primaryShortcut);
    EXPECT_EQ(f->inputsNeeded & 4, 4u) << "the fog coordinate it writes is read";
    // The key does not count the colour such a program writes among the
    // constant attributes: the program chosen under it reads the colour the
    // program passes on, not the one made for the current colour before.
    const uint32_t savedMask = gl->currentValueAttribMask;
    gl->currentValueAttribMask = 1u << kCurrentAttribColor;
    gl->modules.programs->current = nullptr;
    ffSelectFragmentProgram(gl);
    const FFFragmentCacheEntry* constant = f->currentEntry;
    ASSERT_NE(constant, nullptr);
    EXPECT_NE((f->key.misc >> kFkConstantShift) & (1u << kCurrentAttribColor), 0u);
    gl->modules.programs->current = &vertexOnly;
    ffSelectFragmentProgram(gl);
    EXPECT_NE(f->currentEntry, constant);
    EXPECT_EQ((f->key.misc >> kFkConstantShift) & (1u << kCurrentAttribColor), 0u);
    gl->currentValueAttribMask = savedMask;
    gl->modules.programs->current = saved;
}
