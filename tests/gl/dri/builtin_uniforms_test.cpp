// Built-in state uniforms: the writers' word patterns in the storages of two
// stages, the values computed from GL state, the dirty triggers, which
// programs validation refreshes, and the fixed-function current-value
// compare.
#include <GL/glcorearb.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "gl/context/name_table.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/uniform_storage.h"
#include "gl/state/builtin_uniforms.h"
#include "gl/state/state_validation.h"
#include "tests/gl/dri/validation_fixture.h"
#include "gl/fixedfunc/context_modules.h"

namespace {

using validationtest::BareContext;
using validationtest::makeProgram;
using validationtest::ProgramPtr;

constexpr uint32_t kWords = 64;

uint64_t anyAllocation(GLContext*, uint64_t) { return 1; }

float wordAsFloat(uint32_t w) {
    float f;
    memcpy(&f, &w, 4);
    return f;
}

// A program whose vertex stage keeps its built-ins in bank 0 and whose
// fragment stage keeps them in bank 2, 64 words each.
class BuiltinTest : public ::testing::Test {
protected:
    BuiltinTest() : c(kApiCompat), program(makeProgram(3, true, true)) {
        c->hooks.AllocUniformStorage = anyAllocation;
        matrixInitContext(c.get());
        for (const auto& [stage, bank] : {std::pair{kStageVertex, 0u}, std::pair{kStageFragment, 2u}}) {
            program->uniformHolders[stage][bank] = uniformStorageCreate(c.get(), kWords * 4, false, stage);
            program->uniformSlotCount[stage] = bank + 1;
        }
        c.use(program.get());
        clearStorages();
    }
    ~BuiltinTest() override {
        for (auto& stage : program->uniformHolders)
            for (UniformStorageHolder* h : stage) uniformStorageRelease(c.get(), h);
        matrixFreeContext(c.get());
    }

    // Uniform at `slot`: in the vertex stage at `vertexWord`, in the
    // fragment stage at `fragmentWord` (either may be absent).
    void place(uint32_t slot, int vertexWord, int fragmentWord) {
        uint32_t* l = program->linkInfo->stateUniformLayout.slots[slot];
        memset(l, 0, 18 * 4);
        if (vertexWord >= 0) l[kStageVertex] = 1, l[6 + kStageVertex] = 0, l[12 + kStageVertex] = uint32_t(vertexWord);
        if (fragmentWord >= 0)
            l[kStageFragment] = 1, l[6 + kStageFragment] = 2, l[12 + kStageFragment] = uint32_t(fragmentWord);
    }
    UniformStorage* storage(uint32_t stage) {
        return program->uniformHolders[stage][stage == kStageVertex ? 0 : 2]->storage;
    }
    uint8_t changed(uint32_t stage) { return program->uniformHolders[stage][stage == kStageVertex ? 0 : 2]->changed; }
    float word(uint32_t stage, uint32_t w) { return wordAsFloat(storage(stage)->words[w]); }
    void clearStorages() {
        for (uint32_t stage : {kStageVertex, kStageFragment}) {
            memset(storage(stage)->words, 0xEE, kWords * 4);
            memset(storage(stage)->dirty, 0, kWords);
            program->uniformHolders[stage][stage == kStageVertex ? 0 : 2]->changed = 0;
        }
    }
    StateUniformLayout& layout() { return program->linkInfo->stateUniformLayout; }

    BareContext c;
    ProgramPtr program;
};

TEST_F(BuiltinTest, WritersWordPatterns) {
    float source[16];
    for (int i = 0; i < 16; ++i) source[i] = float(i + 1);
    struct Row {
        const char* what;
        void (*write)(const uint32_t*, const StageStorageView*, const float*);
        std::vector<uint32_t> words;  // relative words written
        std::vector<float> values;    // their values
    };
    const Row rows[] = {
        {"float",
         [](const uint32_t* l, const StageStorageView* v, const float* s) { setBuiltinUniformFloat(l, v, s[0]); },
         {0},
         {1}},
        {"array of three",
         [](const uint32_t* l, const StageStorageView* v, const float* s) { setBuiltinUniformArray(l, v, s, 3); },
         {0, 1, 2},
         {1, 2, 3}},
        {"pair: two rows of two", setBuiltinUniformPair, {0, 1, 4, 5}, {1, 2, 3, 4}},
        {"record: three rows of three",
         setBuiltinUniformRecord,
         {0, 1, 2, 4, 5, 6, 8, 9, 10},
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"4x4 matrix",
         setBuiltinUniformVec8,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"upper 3x3 of a matrix", setBuiltinUniformBlock, {0, 1, 2, 4, 5, 6, 8, 9, 10}, {1, 2, 3, 5, 6, 7, 9, 10, 11}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        clearStorages();
        place(0, 4, 20);
        StageStorageView view[6] = {};
        for (uint32_t s : {kStageVertex, kStageFragment}) {
            const uint32_t bank = s == kStageVertex ? 0 : 2;
            view[s].banks = bank + 1;
            view[s].words[bank] = storage(s)->words;
            view[s].wordCount[bank] = kWords;
            view[s].dirty[bank] = storage(s)->dirty;
            view[s].changed[bank] = &program->uniformHolders[s][bank]->changed;
        }
        r.write(layout().slots[0], view, source);
        for (const auto& [stage, base] : {std::pair{kStageVertex, 4u}, std::pair{kStageFragment, 20u}}) {
            EXPECT_EQ(changed(stage), 1);
            uint32_t written = 0;
            for (uint32_t w = 0; w < kWords; ++w) written += storage(stage)->dirty[w];
            EXPECT_EQ(written, r.words.size()) << "only the pattern's words are dirty";
            for (size_t i = 0; i < r.words.size(); ++i) {
                EXPECT_EQ(storage(stage)->dirty[base + r.words[i]], 1);
                EXPECT_EQ(word(stage, base + r.words[i]), r.values[i]);
            }
        }
    }
}

// One value of the tables: its slot, the state that feeds it and the words
// expected (in the fragment stage, which sees the same as the vertex one).
TEST_F(BuiltinTest, ValuesFromGlState) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* what;
        uint32_t slot;
        uint32_t* mask;
        uint32_t bit;
        void (*set)(GLContext*);
        std::vector<float> expected;
    };
    StateUniformLayout& L = layout();
    const Row rows[] = {
        {"spot cut-off 180",
         kBuiltinLightSlot + 8,
         &L.lightFieldMask[0],
         8,
         [](GLContext* c) { c->state.lighting.lights[0].spotCutoff = 180; },
         {-1.0f}},
        {"spot cut-off 90",
         kBuiltinLightSlot + 8,
         &L.lightFieldMask[0],
         8,
         [](GLContext* c) { c->state.lighting.lights[0].spotCutoff = 90; },
         {-4.371139e-08f}},
        {"fog start equal to end",
         kBuiltinMiscSlot + 20,
         &L.stateMiscMaskA,
         20,
         [](GLContext* c) { c->state.fog.start = c->state.fog.end = 2; },
         {inf}},
        {"half vector of a position at the eye",
         kBuiltinLightSlot + 4,
         &L.lightFieldMask[0],
         4,
         [](GLContext* c) {
             const float p[4] = {0, 0, 0, 1};
             memcpy(c->state.lighting.lights[0].eyePosition, p, 16);
         },
         {0, 0, 1, 1}},
        {"environment colour unclamped",
         kBuiltinUnitSlot + 0,
         &L.unitItemMask[0],
         0,
         [](GLContext* c) {
             const float v[4] = {2, -1, 0.5f, 1};
             memcpy(c->state.texture.units[0].env.color, v, 16);
             c->state.enables.effectiveFragmentClamp = 0;
         },
         {2, -1, 0.5f, 1}},
        {"environment colour clamped",
         kBuiltinUnitSlot + 0,
         &L.unitItemMask[0],
         0,
         [](GLContext* c) {
             const float v[4] = {2, -1, 0.5f, 1};
             memcpy(c->state.texture.units[0].env.color, v, 16);
             c->state.enables.effectiveFragmentClamp = 1;
         },
         {1, 0, 0.5f, 1}},
        {"fog colour clamped",
         kBuiltinMiscSlot + 16,
         &L.stateMiscMaskA,
         16,
         [](GLContext* c) {
             const float v[4] = {2, -1, 0.5f, 1};
             memcpy(c->state.fog.color, v, 16);
             c->state.enables.effectiveFragmentClamp = 1;
         },
         {1, 0, 0.5f, 1}},
        {"depth range difference in double precision",
         kBuiltinMiscSlot + 2,
         &L.stateMiscMaskA,
         2,
         [](GLContext* c) {
             c->state.viewport.depthRanges[0][0] = 0.25;
             c->state.viewport.depthRanges[0][1] = 1.0;
         },
         {0.75f}},
        {"front scene colour",
         kBuiltinMaterialSlot + 11,
         &L.stateMiscMaskB,
         11,
         [](GLContext* c) {
             LightingState& l = c->state.lighting;
             const float e[4] = {0.1f, 0, 0, 1}, a[4] = {0.5f, 0.5f, 0, 0}, m[4] = {0.5f, 1, 1, 1}, d[4] = {0, 0, 0, 1};
             memcpy(l.front.emission, e, 16);
             memcpy(l.front.diffuse, d, 16);
             memcpy(l.front.ambient, a, 16);
             memcpy(l.lightModelAmbient, m, 16);
         },
         {0.35f, 0.5f, 0, 1}},
        // Its alpha is the lit colour's, the material's diffuse alpha (as the
        // assembly programs' scene colour has it), not a sum of alphas.
        {"back scene colour's alpha",
         kBuiltinMaterialSlot + 12,
         &L.stateMiscMaskB,
         12,
         [](GLContext* c) {
             LightingState& l = c->state.lighting;
             const float e[4] = {0, 0, 0.25f, 1}, a[4] = {1, 0, 0, 0.5f}, m[4] = {0.5f, 1, 1, 1},
                         d[4] = {1, 1, 1, 0.25f};
             memcpy(l.back.emission, e, 16);
             memcpy(l.back.ambient, a, 16);
             memcpy(l.back.diffuse, d, 16);
             memcpy(l.lightModelAmbient, m, 16);
         },
         {0.5f, 0, 0.25f, 0.25f}},
        {"front diffuse product keeps the material's alpha",
         kBuiltinLightSlot + 13,
         &L.lightFieldMask[0],
         13,
         [](GLContext* c) {
             LightingState& l = c->state.lighting;
             const float m[4] = {0.5f, 0.5f, 0.5f, 0.25f}, d[4] = {1, 0.5f, 0, 0.75f};
             memcpy(l.front.diffuse, m, 16);
             memcpy(l.lights[0].diffuse, d, 16);
         },
         {0.5f, 0.25f, 0, 0.25f}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        memset(&L, 0, offsetof(StateUniformLayout, slots));
        L.stateGroupMask = 0x3E;
        L.stateLightMask = 1;
        L.stateUnitMask = 1;
        *r.mask |= 1u << r.bit;
        place(r.slot, 8, 24);
        clearStorages();
        r.set(c.get());
        uploadBuiltinUniformsAll(c.get(), program.get());
        for (size_t i = 0; i < r.expected.size(); ++i) {
            EXPECT_EQ(word(kStageFragment, 24 + uint32_t(i)), r.expected[i]) << "component " << i;
            EXPECT_EQ(storage(kStageVertex)->words[8 + i], storage(kStageFragment)->words[24 + i]);
        }
        EXPECT_EQ(storage(kStageFragment)->dirty[24 + uint32_t(r.expected.size())], 0);
    }
}

TEST_F(BuiltinTest, AHalfVectorAwayFromTheEyeVanishes) {
    StateUniformLayout& L = layout();
    L.stateGroupMask = 4;
    L.stateLightMask = 1;
    L.lightFieldMask[0] = 1u << 4;
    place(kBuiltinLightSlot + 4, -1, 0);
    const float p[4] = {0, 0, -1, 1};
    memcpy(c->state.lighting.lights[0].eyePosition, p, 16);
    uploadBuiltinUniformsAll(c.get(), program.get());
    EXPECT_EQ(word(kStageFragment, 0), 0.0f);
    EXPECT_EQ(word(kStageFragment, 1), 0.0f);
    // The approximate square root leaves a rounding residue of the cancelled
    // direction.
    EXPECT_NEAR(word(kStageFragment, 2), 0.0f, 0.01f);
    EXPECT_EQ(word(kStageFragment, 3), 1.0f);
}

TEST_F(BuiltinTest, MatricesAndTheSampleCount) {
    StateUniformLayout& L = layout();
    L.stateGroupMask = 2 | 0x20;
    L.stateMatrixMask = (1u << 0) | (1u << 1) | (1u << 3) | (1u << 12);
    L.stateMiscMaskB = 1u << 13;
    place(0, 0, -1);
    place(1, 16, -1);
    place(3, 32, -1);
    place(12, 48, -1);
    place(kBuiltinMaterialSlot + 13, -1, 60);
    MatrixStackEntry* mv = matrixCurrentEntry(c.get(), kMatrixModelview);
    ASSERT_NE(mv, nullptr);
    // A scale by 2 with a translation: column order.
    const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
    memcpy(mv->matrix, m, sizeof m);
    mv->inverseDirty = 1;
    uploadBuiltinUniformsAll(c.get(), program.get());
    EXPECT_EQ(word(kStageVertex, 12), 5.0f) << "the matrix in column order";
    EXPECT_EQ(word(kStageVertex, 16 + 3), 5.0f) << "its transpose";
    EXPECT_EQ(mv->inverseDirty, 0) << "the inverse was recomputed";
    EXPECT_EQ(word(kStageVertex, 32), 0.5f);
    EXPECT_EQ(word(kStageVertex, 32 + 3), -2.5f) << "the inverse as stored: row by row";
    EXPECT_EQ(word(kStageVertex, 48), 0.5f) << "the normal matrix";
    EXPECT_EQ(storage(kStageVertex)->dirty[48 + 3], 0) << "word 3 of the normal matrix is not written";
    // Single-sampled window: 1, as an integer.
    EXPECT_EQ(storage(kStageFragment)->words[60], 1u);
}

TEST_F(BuiltinTest, DirtyTriggers) {
    StateUniformLayout& L = layout();
    L.stateGroupMask = 0x10;
    L.stateMiscMaskA = (1u << 18) | (1u << 19) | (1u << 20) | (1u << 17);
    for (uint32_t bit : {17u, 18u, 19u, 20u}) place(kBuiltinMiscSlot + bit, int(bit), -1);
    c->state.fog.start = 1;
    c->state.fog.end = 3;
    c->state.fog.density = 7;
    c.clearDirty();
    c->hwDirty.groups = DIRTY_FOG;
    c->hwDirty.fogBits = FOG_START;
    uploadBuiltinUniformsDirty(c.get(), program.get());
    EXPECT_EQ(word(kStageVertex, 18), 1.0f) << "start";
    EXPECT_EQ(word(kStageVertex, 20), 0.5f) << "scale";
    EXPECT_EQ(storage(kStageVertex)->dirty[19], 0) << "end untouched";
    EXPECT_EQ(storage(kStageVertex)->dirty[17], 0) << "density untouched";
    // Nothing is written while no group the uniforms depend on is marked.
    clearStorages();
    c->hwDirty.groups = DIRTY_LINE;
    uploadBuiltinUniformsDirty(c.get(), program.get());
    EXPECT_EQ(changed(kStageVertex), 0);
}

TEST_F(BuiltinTest, ValidationRefreshesProgramsThatUseBuiltins) {
    StateUniformLayout& L = layout();
    L.stateMiscMaskA = 1u << 17;
    place(kBuiltinMiscSlot + 17, 5, -1);
    c->state.fog.density = 3;
    struct Row {
        const char* what;
        uint32_t groupsMask;
        uint32_t kind;
        uint8_t programBits;
        uint32_t dirtyGroups;
        bool written;
    };
    const Row rows[] = {
        {"program change refreshes everything", 0x10, 0, PROGRAM_DRAW, 0, true},
        {"an empty usage is never refreshed", 0, 0, PROGRAM_DRAW, DIRTY_FOG, false},
        {"nothing relevant marked", 0x10, 0, 0, DIRTY_LINE, false},
        {"fog marked", 0x10, 0, 0, DIRTY_FOG, true},
        {"compute work looks at the compute stage only", 0x10, 1, PROGRAM_DRAW, 0, false},
        {"an unknown kind does nothing", 0x10, 2, PROGRAM_DRAW, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        clearStorages();
        L.stateGroupMask = r.groupsMask;
        c.clearDirty();
        c->hwDirty.programBits = r.programBits;
        c->hwDirty.groups = r.dirtyGroups;
        c->hwDirty.fogBits = FOG_DENSITY;
        validateStageUniforms(c.get(), r.kind);
        EXPECT_EQ(changed(kStageVertex), r.written ? 1 : 0);
        if (r.written) {
            EXPECT_EQ(word(kStageVertex, 5), 3.0f);
        }
    }
}

// ---- Current values the fixed-function stage reads ------------------------

TEST(FixedFunctionSync, CurrentValuesCompareByTheirComponents) {
    struct Row {
        const char* what;
        uint16_t bit;
        int slot;
        float live[4];
        float copy[4];
        bool kept;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {"colour set to its previous value", CURRENT_COLOR, 3, {1, 2, 3, 4}, {1, 2, 3, 4}, false},
        {"texture coordinate w only", uint16_t(CURRENT_TEX_COORD0 << 7), 15, {1, 2, 3, 4}, {1, 2, 3, 5}, true},
        {"fog coordinate: first component only", CURRENT_FOG_COORD, 5, {1, 2, 3, 4}, {1, 9, 9, 9}, false},
        {"edge flag: first byte only", 0x10, 6, {1, 2, 3, 4}, {1, 0, 0, 0}, false},
        {"a NaN colour", CURRENT_COLOR, 3, {nan, 0, 0, 1}, {nan, 0, 0, 1}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BareContext c(kApiCompat);
        memcpy(&c->state.current.attribs[r.slot], r.live, 16);
        memcpy(&c->hwStateCopy.current.attribs[r.slot], r.copy, 16);
        c->hwDirty.currentBits = r.bit;
        syncFixedFunctionState(c.get(), &c->state, &c->hwStateCopy);
        EXPECT_EQ(c->hwDirty.currentBits, r.kept ? r.bit : 0);
        EXPECT_EQ(c->swDirty.currentBits, c->hwDirty.currentBits);
        if (r.kept) {
            EXPECT_EQ(memcmp(&c->hwStateCopy.current.attribs[r.slot], r.live, 16), 0) << "copied";
        }
    }
}

}  // namespace
