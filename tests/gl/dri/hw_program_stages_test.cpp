// Program stage binding at validation: constant storages bound as a stage's
// constant buffers (full bind and refresh, shared storages), literal
// constants inside and outside a storage's range, sampler-unit marks and
// subroutine tables, on programs built by hand in a real context.
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_error.h"
#include "gl/hw/hw_context.h"
#include "core/chip/stm_records.h"
#include "gl/hw/hw_draw_groups.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_program_stages.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_texture.h"
#include "gl/context/image_units.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/texture_parameters.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "gl/context/state_dirty.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/objects/image_units.h"

namespace {

class HwProgramStagesTest : public dritest::HarnessContext {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        program = static_cast<ProgramObject*>(calloc(1, sizeof(ProgramObject)));
        program->linkInfo = static_cast<ProgramLinkInfo*>(calloc(1, sizeof(ProgramLinkInfo)));
    }
    void TearDown() override {
        if (context)
            for (UniformStorageHolder* h : holders) uniformStorageRelease(gl, h);
        free(program->linkInfo);
        free(program);
        HarnessContext::TearDown();
    }
    UniformStorageHolder* storage(uint32_t slot, uint64_t bytes, uint32_t stage = kStageVertex) {
        UniformStorageHolder* h = uniformStorageCreate(gl, bytes, false, stage);
        holders.push_back(h);
        program->uniformHolders[stage][slot] = h;
        program->uniformStorageBytes[stage][slot] = bytes;
        if (slot + 1 > program->uniformSlotCount[stage]) program->uniformSlotCount[stage] = slot + 1;
        return h;
    }
    uint32_t dirtyWords(const UniformStorageHolder* h) const {
        uint32_t n = 0;
        for (uint64_t i = 0; i < (h->storage->byteSize + 3) / 4; ++i) n += h->storage->dirty[i];
        return n;
    }
    ProgramObject* program = nullptr;
    std::vector<UniformStorageHolder*> holders;
};

// Literal constants come from the bound stage shader's instance: each lands
// in the storage of the slot whose range holds its dword position.
TEST_F(HwProgramStagesTest, LiteralConstantsInsideTheSlotOnly) {
    UniformStorageHolder* h = storage(0, 32);  // eight dwords
    UniformStorageHolder* unused = storage(1, 32);
    auto* instance = static_cast<STM_SHADER_INSTANCE_V7Q*>(calloc(1, sizeof(STM_SHADER_INSTANCE_V7Q)));
    HwShader shader{};
    shader.instance = instance;
    instance->cbSlots[0] = STM_CB_SLOT_V7Q{1, 0, 4, 12, {}};  // dwords 4-15, past the storage's eight
    instance->cbSlots[1] = STM_CB_SLOT_V7Q{0, 0, 0, 8, {}};   // not in use
    const STM_LITERAL_CONST_V7Q literals[] = {
        {0x11111111, 4, 0},   // first dword of the slot
        {0x3F800000, 11, 0},  // last dword the storage holds, value unchanged: not dirty
        {0x22222222, 12, 0},  // in the slot's range, past the storage
        {0x33333333, 3, 0},   // one before the slot
        {0x44444444, 16, 0},  // one past the slot
        {0x55555555, 5, STM_LITERAL_NO_SLOT},
    };
    instance->literalCount = uint32_t(std::size(literals));
    std::copy(std::begin(literals), std::end(literals), instance->literals);
    hw->stageStates[kStageVertex].shader = &shader;
    memset(h->storage->dirty, 0, 8);
    memset(unused->storage->dirty, 0, 8);
    h->storage->words[7] = 0x3F800000;

    EXPECT_EQ(hwFillLiteralConstants(gl, program, kStageVertex, 0), 1u);
    EXPECT_EQ(h->storage->words[0], 0x11111111u);
    EXPECT_EQ(h->storage->words[1], 0x55555555u);
    EXPECT_EQ(h->storage->dirty[0], 1u);
    EXPECT_EQ(h->storage->dirty[7], 0u);
    EXPECT_EQ(dirtyWords(h), 2u);
    // A slot the instance does not use and a slot without a storage get nothing.
    EXPECT_EQ(hwFillLiteralConstants(gl, program, kStageVertex, 1), 1u);
    EXPECT_EQ(dirtyWords(unused), 0u);
    EXPECT_EQ(hwFillLiteralConstants(gl, program, kStageVertex, 5), 1u);
    // Nor does any slot without a bound stage shader.
    hw->stageStates[kStageVertex].shader = nullptr;
    h->storage->words[0] = 0;
    EXPECT_EQ(hwFillLiteralConstants(gl, program, kStageVertex, 0), 1u);
    EXPECT_EQ(h->storage->words[0], 0u);
    free(instance);
}

TEST_F(HwProgramStagesTest, FullBindRefreshAndSharedStorages) {
    UniformStorageHolder* own = storage(0, 64);
    UniformStorageHolder* other = storage(2, 16);
    // Slot 1 reads another holder's storage: bound without its words marked.
    UniformStorageHolder* shared = uniformStorageCreate(gl, 0, true, kStageVertex);
    ASSERT_TRUE(uniformStorageAttach(gl, shared, other->storage));
    holders.insert(holders.begin(), shared);
    program->uniformHolders[kStageVertex][1] = shared;
    shared->changed = HOLDER_CONTENTS_CHANGED;
    memset(own->storage->dirty, 0, 16);
    memset(other->storage->dirty, 0, 4);
    HwStageProgramState& s = hw->programStages[kStageVertex];
    s.constantChanged = 0;

    hwBindStageStorages(gl, hw, program, kStageVertex);
    EXPECT_EQ(s.constantChanged, 0x7u);
    EXPECT_EQ(s.constants[0].storage, own);
    EXPECT_EQ(s.constants[0].byteSize, 64u);
    EXPECT_EQ(s.constants[1].storage, shared);
    EXPECT_EQ(dirtyWords(own), 16u);   // the whole shadow goes up again
    EXPECT_EQ(dirtyWords(other), 4u);  // through its own slot 2, not through slot 1
    EXPECT_EQ(own->changed, 0u);
    EXPECT_EQ(shared->changed, 0u);
    EXPECT_EQ(hw->draw.constantBindings[kStageVertex][0].data, own->storage->words);

    // Nothing changed: a refresh binds nothing; a changed storage is bound again.
    s.constantChanged = 0;
    hwRefreshStageStorages(gl, hw, program, kStageVertex, false);
    EXPECT_EQ(s.constantChanged, 0u);
    other->changed = HOLDER_CONTENTS_CHANGED;
    hwRefreshStageStorages(gl, hw, program, kStageVertex, false);
    EXPECT_EQ(s.constantChanged, 0x4u);
    // A slot whose storage went loses its binding.
    program->uniformHolders[kStageVertex][0] = nullptr;
    hwRefreshStageStorages(gl, hw, program, kStageVertex, false);
    EXPECT_EQ(s.constants[0].storage, nullptr);
    program->uniformHolders[kStageVertex][0] = own;
}

// A program with fewer storages than the one bound before leaves none of
// the other's bindings in its stage: the other program's storages go with
// it, and the stage's constants would be read from freed memory.
TEST_F(HwProgramStagesTest, AFullBindDropsTheSlotsOfTheProgramBefore) {
    UniformStorageHolder* own = storage(0, 64, kStageFragment);
    storage(1, 16, kStageFragment);
    hwBindStageStorages(gl, hw, program, kStageFragment);
    ASSERT_EQ(hw->draw.constantBindings[kStageFragment][0].data, own->storage->words);
    ASSERT_NE(hw->draw.constantBindings[kStageFragment][1].data, nullptr);

    auto* next = static_cast<ProgramObject*>(calloc(1, sizeof(ProgramObject)));
    next->linkInfo = program->linkInfo;
    hwBindStageStorages(gl, hw, next, kStageFragment);
    for (uint32_t slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(hw->draw.constantBindings[kStageFragment][slot].data, nullptr) << slot;
        EXPECT_EQ(hw->programStages[kStageFragment].constants[slot].storage, nullptr) << slot;
    }
    free(next);
}

TEST_F(HwProgramStagesTest, SamplerUnitsMarkedForValidation) {
    struct Case {
        const char* what;
        bool arb;
        uint32_t stage;
        uint64_t units;  // marked units 0-63
    } cases[] = {
        {"fragment stage of an ARB program: all sixteen samplers", true, kStageFragment, 0x15555555},
        {"vertex stage of an ARB program: none", true, kStageVertex, 0},
        {"a stage without samplers", false, kStageGeometry, 0},
    };
    ArbProgram arb{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(hw->unitsToValidate, 0, sizeof hw->unitsToValidate);
        program->arbProgram = c.arb ? &arb : nullptr;
        for (uint32_t b = 0; b < 16; ++b) program->samplerUnits[c.stage][b] = 2 * b;  // units 0, 2, .. 30
        program->samplerUnits[c.stage][15] = 500;                                     // past the unit limit: skipped
        hwMarkStageSamplerUnits(gl, hw, program, c.stage);
        EXPECT_EQ(hw->unitsToValidate[0][0], c.units);
        EXPECT_EQ(hw->unitsToValidate[1][0], c.units);
    }
    program->arbProgram = nullptr;
}

TEST_F(HwProgramStagesTest, SubroutineTables) {
    LinkedSubroutineUniform uniforms[2] = {};
    uniforms[0].stageActive[kStageFragment] = 1;  // one entry at slot 0, location 0
    uniforms[1].stageActive[kStageFragment] = 1;  // two entries at slot 1, locations 1-2
    uniforms[1].stageArraySize[kStageFragment] = 2;
    uniforms[1].stageSlot[kStageFragment] = 1;
    uniforms[1].stageLocation[kStageFragment] = 1;
    ProgramLinkInfo* link = program->linkInfo;
    link->subroutineUniforms = uniforms;
    link->subroutineUniformCount = 2;
    link->stageSubroutineUniformCount[kStageFragment] = 2;
    uint32_t selected[3] = {5, 6, 7};
    struct Case {
        uint32_t length;  // selections the program holds
        std::vector<uint32_t> table;
    } cases[] = {
        {3, {5, 6, 7}},
        {2, {5, 6, 0}},  // the last location has no selection
        {0, {0, 0, 0}},  // no selection at all: zeros
    };
    HwStageProgramState& s = hw->programStages[kStageFragment];
    for (const Case& c : cases) {
        link->stageSubroutineSelection[kStageFragment] = SubroutineSelection{selected, nullptr, c.length};
        s.flags = 0;
        s.subroutines[0] = s.subroutines[1] = s.subroutines[2] = 99;
        hwRefreshStageBlockBits(gl, hw, program, kStageFragment);
        EXPECT_EQ(std::vector<uint32_t>(s.subroutines, s.subroutines + 3), c.table) << c.length;
        EXPECT_EQ(s.subroutineCount, 3u);
        EXPECT_EQ(s.flags & kHwStageSubroutinesValid, kHwStageSubroutinesValid);
    }
    link->stageSubroutineUniformCount[kStageFragment] = 0;
    hwRefreshStageBlockBits(gl, hw, program, kStageFragment);
    EXPECT_EQ(s.subroutineCount, 0u);
}

// Board 5: once the stage's subroutine table is valid, the level bound to
// each image unit an image uniform of the stage reads leaves the image
// layout: in the bound layer's word, or in every layer's for a layered
// binding. Other boards and units the stage does not read keep theirs.
TEST_F(HwProgramStagesTest, BoundImageLevelsLeaveTheImageLayoutOnBoard5) {
    uint32_t name = 0;
    implGenTextures(gl, 1, &name);
    bindTextureToUnit(gl, 0, kTexture2DArray, name);
    implTexParameteri(gl, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    TextureObject* texture = boundTexture(gl, 0, kTexture2DArray);
    const std::vector<uint8_t> texels(4 * 4 * 3 * 4, 1);
    implTexImage3D(gl, 0, GL_RGBA8, 4, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data(), texture, 0, 0);
    HwTexture* t = hwTextureOf(texture);
    ASSERT_TRUE(t && t->storage);
    t->imageLevelBits = static_cast<uint32_t*>(calloc(3, sizeof(uint32_t)));
    t->imageLevelBitWords = 3;
    int32_t units[1] = {4};
    LinkedImage image{};
    image.stageUsed[kStageFragment] = 1;
    image.units = units;
    ProgramLinkInfo* link = program->linkInfo;
    link->images = &image;
    link->imageCount = 1;
    LinkedSubroutineUniform uniform{};
    uniform.stageActive[kStageFragment] = 1;
    link->subroutineUniforms = &uniform;
    link->subroutineUniformCount = 1;
    link->stageSubroutineUniformCount[kStageFragment] = 1;
    uint16_t& board = hw->part.device->hw->adapter.deviceId;
    const uint16_t saved = board;
    const struct {
        const char* what;
        uint16_t board;
        uint32_t unit;
        uint8_t layered;
        std::vector<uint32_t> left;
    } rows[] = {
        {"one layer", 5, 4, 0, {0xF, 0xE, 0xF}},
        {"every layer", 5, 4, 1, {0xE, 0xE, 0xE}},
        {"another board", 1, 4, 1, {0xF, 0xF, 0xF}},
        {"a unit the stage does not read", 5, 5, 1, {0xF, 0xF, 0xF}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        board = row.board;
        std::fill(t->imageLevelBits, t->imageLevelBits + 3, 0xFu);
        implBindImageTexture(gl, 4, 0, 0, 0, 0, GL_READ_ONLY, GL_R32UI);
        implBindImageTexture(gl, row.unit, name, 0, row.layered, 1, GL_READ_WRITE, GL_RGBA8);
        hwRefreshStageBlockBits(gl, hw, program, kStageFragment);
        EXPECT_EQ(std::vector<uint32_t>(t->imageLevelBits, t->imageLevelBits + 3), row.left);
        implBindImageTexture(gl, row.unit, 0, 0, 0, 0, GL_READ_ONLY, GL_R32UI);
    }
    board = saved;
    link->images = nullptr;
    link->imageCount = 0;
    link->subroutineUniforms = nullptr;
    link->subroutineUniformCount = 0;
    bindTextureToUnit(gl, 0, kTexture2DArray, 0);
    implDeleteTextures(gl, 1, &name);
}

// Without a program of the application the fixed-function program serves,
// and without hardware code of its own it binds no stage.
TEST_F(HwProgramStagesTest, NoProgramWithCodeLeavesTheStagesUnbound) {
    int32_t inputs[32] = {};
    hw->vertexInputs = inputs;
    hw->vertexInputMask = 0x9;
    hw->programStages[kStageFragment].samplerUnits = program->samplerUnits[kStageFragment];
    gl->state.enables.vertexProgram = 0;
    gl->state.enables.fragmentProgram = 0;
    ProgramObject* inUse = nullptr;
    getActiveStageProgramFF(gl, &inUse, kWorkGraphics, kStageAny);
    ASSERT_TRUE(!inUse || !inUse->hwProgram);
    hwBindProgramStages(gl, 0xFF, kHwBindFull, 0);
    EXPECT_EQ(hw->vertexInputs, nullptr);
    EXPECT_EQ(hw->vertexInputMask, 0u);
    EXPECT_EQ(hw->programStages[kStageFragment].samplerUnits, nullptr);
}

// The stage shaders of enabled ARB programs, made through the ARB compiler
// and the back end, are bound for the draw with the vertex program's inputs;
// a stage without its program is unbound.
TEST_F(HwProgramStagesTest, AssemblyProgramsBindTheirStageShaders) {
    constexpr uint32_t kFormatAscii = 0x8875;
    const std::string texts[2] = {
        "!!ARBvp1.0\nMOV result.position, vertex.position;\nMOV result.color, vertex.color;\nEND\n",
        "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n"};
    const uint32_t targets[2] = {kGlVertexProgramArb, kGlFragmentProgramArb};
    HwShader* shaders[2] = {};
    ProgramObject* hidden[2] = {};
    for (uint32_t t = 0; t < 2; ++t) {
        uint32_t name = 0;
        implGenProgramsARB(gl, 1, &name);
        implBindProgramARB(gl, targets[t], name);
        ArbProgram* p = arbBoundProgram(gl, t);
        implProgramStringARB(gl, t, kFormatAscii, int32_t(texts[t].size()), texts[t].data(), p);
        hidden[t] = arbHiddenProgram(gl, p);
        shaders[t] = hwProgramShader(hwProgramOf(hidden[t]), t == 0 ? kHwStageVertex : kHwStageFragment);
        ASSERT_NE(shaders[t], nullptr) << t;
    }
    ASSERT_EQ(glTakeError(gl), 0u);
    const struct {
        const char* what;
        uint8_t vertex, fragment;  // enabled targets
    } rows[] = {{"both programs", 1, 1}, {"the vertex program", 1, 0}, {"the fragment program", 0, 1}, {"none", 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        gl->state.enables.vertexProgram = row.vertex;
        gl->state.enables.fragmentProgram = row.fragment;
        hwBindProgramStages(gl, 0, kHwBindFull, 0);
        EXPECT_EQ(hw->stageStates[kHwStageVertex].shader, row.vertex ? shaders[0] : nullptr);
        EXPECT_EQ(hw->stageStates[kHwStageFragment].shader, row.fragment ? shaders[1] : nullptr);
        EXPECT_EQ(hw->vertexInputs, row.vertex ? hidden[0]->attribLocations : nullptr);
        EXPECT_EQ(hw->vertexInputMask, row.vertex ? 0x9u : 0u);  // position and colour
        EXPECT_EQ(hw->programStages[kStageFragment].samplerUnits,
                  row.fragment ? hidden[1]->samplerUnits[kStageFragment] : nullptr);
        EXPECT_EQ(hw->programStages[kStageVertex].resourceCount, row.vertex ? shaders[0]->resourceCount : 0u);
        EXPECT_EQ(hw->stageStates[kHwStageGeometry].shader, nullptr);
        EXPECT_EQ(hw->preRasterUav | hw->fragmentUav, 0u);
    }
}

// Validation binds the stages anew only when a program or an assembly
// program's binding, string or enable changed since the last validation;
// the assembly bits core validation leaves behind once their group is
// cleared ask for nothing.
TEST_F(HwProgramStagesTest, OnlyAChangedProgramRebindsTheStages) {
    constexpr uint32_t kFormatAscii = 0x8875;
    const std::string text = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    uint32_t name = 0;
    implGenProgramsARB(gl, 1, &name);
    implBindProgramARB(gl, kGlVertexProgramArb, name);
    ArbProgram* p = arbBoundProgram(gl, kArbVertexTarget);
    implProgramStringARB(gl, kArbVertexTarget, kFormatAscii, int32_t(text.size()), text.data(), p);
    HwShader* shader = hwProgramShader(hwProgramOf(arbHiddenProgram(gl, p)), kHwStageVertex);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(glTakeError(gl), 0u);
    gl->state.enables.vertexProgram = 1;
    const struct {
        const char* what;
        uint32_t groups;
        uint8_t programBits;
        uint16_t paramBits;
        bool rebound;
    } rows[] = {
        {"a program changed", DIRTY_PROGRAMS, 0x01, 0, true},
        {"an assembly binding changed", DIRTY_PROGRAM_PARAMS, 0, PROGRAM_PARAM_BINDING, true},
        {"an assembly string changed", DIRTY_PROGRAM_PARAMS, 0, PROGRAM_PARAM_STRING, true},
        {"only a local parameter", DIRTY_PROGRAM_PARAMS, 0, 1u << 8, false},
        {"the bits left once their group was cleared", 0, 0, PROGRAM_PARAM_BINDING | PROGRAM_PARAM_STRING, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        hw->stageStates[kHwStageVertex].shader = nullptr;
        gl->hwDirty.groups = row.groups;
        gl->hwDirty.programBits = row.programBits;
        gl->hwDirty.programParamBits = row.paramBits;
        hwValidatePrograms(gl, hw);
        EXPECT_EQ(hw->stageStates[kHwStageVertex].shader, row.rebound ? shader : nullptr);
    }
    gl->hwDirty.groups = 0;
    gl->hwDirty.programBits = 0;
    gl->hwDirty.programParamBits = 0;
}

}  // namespace
