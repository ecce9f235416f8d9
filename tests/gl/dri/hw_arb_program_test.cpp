// ARB programs on the chip side: real programs through the ARB program
// compiler library (their inputs, state map, texture units and errors),
// state maps of hand-made bindings whose slots fall outside their groups,
// and the parameter uploads into the program's constant storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/hw/hw_context.h"
#include "core/services/cm.h"
#include "core/services/scm_interface.h"
#include "gl/hw/hw_arb_program.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_shader.h"
#include "platform/kinterface/sim_gpu.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

constexpr uint32_t kFormatAscii = 0x8875;
constexpr uint32_t kInvalidOperation = 0x0502;

class HwArbProgramTest : public dritest::HarnessContext {
public:
    // A program of the target bound, given its text; the record at hand.
    ArbProgram* load(uint32_t target, const std::string& text) {
        uint32_t name = 0;
        implGenProgramsARB(gl, 1, &name);
        implBindProgramARB(gl, arbTargetIndex(target), name);
        ArbProgram* p = arbBoundProgram(gl, arbTargetIndex(target));
        EXPECT_EQ(p->name, name);
        string(p, text);
        return p;
    }
    void string(ArbProgram* p, const std::string& text) {
        implProgramStringARB(gl, p->target, kFormatAscii, int32_t(text.size()), text.data(), p);
    }
    HwArbProgram* record(ArbProgram* p) { return hwArbProgramOf(p->hwRecord); }
};

TEST_F(HwArbProgramTest, VertexInputsAndAStateMapRange) {
    ArbProgram* p = load(kGlVertexProgramArb,
                         "!!ARBvp1.0\n"
                         "PARAM e[4] = { program.env[4..7] };\n"
                         "PARAM m[4] = { state.matrix.mvp };\n"
                         "PARAM l = state.light[1].diffuse;\n"
                         "ADDRESS A;\n"
                         "TEMP t;\n"
                         "ARL A.x, vertex.position.x;\n"
                         "DP4 t.x, m[0], vertex.position;\n"
                         "DP4 t.y, m[1], vertex.position;\n"
                         "DP4 t.z, m[2], vertex.position;\n"
                         "DP4 t.w, m[3], vertex.position;\n"
                         "ADD t, t, e[A.x];\n"
                         "MAD result.position, t, l, vertex.color;\n"
                         "END\n");
    ASSERT_EQ(glTakeError(gl), 0u);
    HwArbProgram* hw = record(p);
    ASSERT_NE(hw, nullptr);
    ASSERT_NE(p->state & kArbStateValid, 0u);
    // Position then primary colour.
    for (uint32_t i = 0; i < kArbInputMapEntries; ++i) EXPECT_EQ(hw->inputMap[i], i == 0 ? 0 : i == 3 ? 1 : -1) << i;
    EXPECT_EQ(hw->inputMask, 0x9u);
    // The environment range, read through an address register: consecutive
    // registers, one mask bit each.
    ASSERT_GE(hw->stateMap[4], 1);
    for (int e = 5; e <= 7; ++e) EXPECT_EQ(hw->stateMap[e], hw->stateMap[4] + (e - 4)) << e;
    EXPECT_EQ(hw->stateMap[3], -1);
    EXPECT_EQ(hw->stateMap[8], -1);
    EXPECT_EQ(hw->envMask[0], 0xF0u);
    // The mvp matrix's four rows, and its row group in the matrix word.
    ASSERT_GE(hw->stateMap[1040], 1);
    for (int r = 1; r < 4; ++r) EXPECT_EQ(hw->stateMap[1040 + r], hw->stateMap[1040] + r);
    EXPECT_EQ(hw->matrixGroupA, 1u << 20);
    // Light 1's diffuse colour.
    EXPECT_GE(hw->stateMap[522 + 7 + 1], 1);
    EXPECT_EQ(hw->lightFlags[1], 64u);
    EXPECT_EQ(hw->lightCount, 2u);
    EXPECT_EQ(hw->usesState, 1u);
    EXPECT_EQ(hw->usesStateFixed, 0u);
    // The token stream the back end reads, and the vertex storage.
    EXPECT_NE(hw->compileOutput.tokens, nullptr);
    EXPECT_GT(hw->compileOutput.tokenBytes, 0u);
    EXPECT_NE(hw->vertexStorage.shadow, nullptr);
    ProgramObject* hidden = arbHiddenProgram(gl, p);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->uniformSlotCount[0], 1u);
}

TEST_F(HwArbProgramTest, FragmentUnitsAndTargets) {
    ArbProgram* p = load(kGlFragmentProgramArb,
                         "!!ARBfp1.0\n"
                         "TEMP a, b;\n"
                         "TEX a, fragment.texcoord[0], texture[0], 2D;\n"
                         "TEX b, fragment.texcoord[1], texture[3], CUBE;\n"
                         "ADD result.color, a, b;\n"
                         "END\n");
    ASSERT_EQ(glTakeError(gl), 0u);
    ProgramObject* hidden = arbHiddenProgram(gl, p);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->unitStageMask[1][0], 0x9ull);  // units 0 and 3
    const uint32_t limit = hidden->samplerUnits[1][1];
    EXPECT_GT(limit, 3u);  // the unit limit marks units without a sampler
    EXPECT_EQ(hidden->samplerUnits[1][0], 0u);
    EXPECT_EQ(hidden->samplerUnits[1][3], 3u);
    EXPECT_EQ(hidden->samplerUnits[1][2], limit);
    EXPECT_EQ(hidden->unitUsage[0][1].classMask, 1u << 2);  // 2D
    EXPECT_EQ(hidden->unitUsage[3][1].classMask, 1u << 4);  // cube
    HwArbProgram* hw = record(p);
    EXPECT_EQ(hw->inputMask & 0x100u, 0x100u);  // texture coordinate 0
    EXPECT_NE(hw->fragmentStorage.shadow, nullptr);
}

// The counts glGetProgramivARB answers come from the translation's code:
// instructions without the declarations, arithmetic and texture ones, the
// texture indirections a fetch from a computed coordinate adds, the
// temporaries, constant registers and inputs used, the address register.
TEST_F(HwArbProgramTest, TheProgramCountsItsCode) {
    struct Row {
        uint32_t target;
        const char* text;
        ArbProgramCounts counts;
    };
    const Row rows[] = {
        {kGlVertexProgramArb,
         "!!ARBvp1.0\nPARAM e[4] = { program.env[0..3] };\nTEMP t, u;\n"
         "MOV t, vertex.position;\nADD t, t, e[1];\nMUL u, t, e[2];\n"
         "MOV result.position, u;\nMOV result.color, vertex.color;\nEND\n",
         {5, 5, 0, 0, 2, 3, 2, 0}},
        {kGlFragmentProgramArb,
         "!!ARBfp1.0\nTEMP a, b;\nTEX a, fragment.texcoord[0], texture[0], 2D;\n"
         "MUL b, a, fragment.color;\nTEX b, b, texture[1], 2D;\nMOV result.color, b;\nEND\n",
         {4, 2, 2, 2, 2, 0, 2, 0}},
        {kGlFragmentProgramArb,
         "!!ARBfp1.0\nTEMP a, b;\nTEX a, fragment.texcoord[0], texture[0], 2D;\n"
         "TEX b, fragment.texcoord[1], texture[1], 2D;\nADD result.color, a, b;\nEND\n",
         {3, 1, 2, 1, 2, 0, 2, 0}},
    };
    for (const Row& r : rows) {
        ArbProgram* p = load(r.target, r.text);
        ASSERT_EQ(glTakeError(gl), 0u) << r.text;
        const ArbProgramCounts& c = p->counts;
        EXPECT_EQ(c.instructions, r.counts.instructions) << r.text;
        EXPECT_EQ(p->nativeInstructionCount, r.counts.instructions) << r.text;
        EXPECT_EQ(c.aluInstructions, r.counts.aluInstructions) << r.text;
        EXPECT_EQ(c.texInstructions, r.counts.texInstructions) << r.text;
        EXPECT_EQ(c.texIndirections, r.counts.texIndirections) << r.text;
        EXPECT_EQ(c.temporaries, r.counts.temporaries) << r.text;
        EXPECT_GE(c.parameters, r.counts.parameters) << r.text;
        EXPECT_EQ(c.attribs, r.counts.attribs) << r.text;
        EXPECT_EQ(c.addressRegisters, r.counts.addressRegisters) << r.text;
    }
    // An address register counts; its relative reads may take the
    // translation an instruction more than the text has.
    ArbProgram* relative = load(kGlVertexProgramArb,
                                "!!ARBvp1.0\nPARAM e[4] = { program.env[0..3] };\nADDRESS A;\nTEMP t;\n"
                                "ARL A.x, vertex.position.x;\nADD t, vertex.position, e[A.x];\n"
                                "MOV result.position, t;\nEND\n");
    ASSERT_EQ(glTakeError(gl), 0u);
    EXPECT_EQ(relative->counts.addressRegisters, 1u);
    EXPECT_GE(relative->counts.instructions, 3u);
    EXPECT_GE(relative->counts.parameters, 4u) << "the whole range a relative read may reach";
    // A string that does not compile leaves no counts.
    ArbProgram* p = load(kGlVertexProgramArb, "!!ARBvp1.0\nMOV result.position.yx, vertex.position;\nEND");
    EXPECT_EQ(glTakeError(gl), kInvalidOperation);
    EXPECT_EQ(p->counts.instructions, 0u);
    EXPECT_EQ(p->counts.attribs, 0u);
}

TEST_F(HwArbProgramTest, RespecifiedProgramAndCompilerErrors) {
    ArbProgram* p = load(kGlVertexProgramArb, "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n");
    ASSERT_EQ(glTakeError(gl), 0u);
    HwArbProgram* hw = record(p);
    const uint32_t firstBytes = hw->compileOutput.tokenBytes;
    // The second string's compile replaces the first stream (the leak check
    // at the end sees a stream that was not given back).
    const std::string second =
        "!!ARBvp1.0\nTEMP t;\nADD t, vertex.position, vertex.color;\nMOV result.position, t;\nEND\n";
    string(p, second);
    ASSERT_EQ(glTakeError(gl), 0u);
    EXPECT_NE(hw->compileOutput.tokenBytes, firstBytes);
    // A text the compiler refuses: GL_INVALID_OPERATION with its message
    // and position, the program no longer valid.
    const std::string bad = "!!ARBvp1.0\nMOV result.position.yx, vertex.position;\nEND\n";
    string(p, bad);
    EXPECT_EQ(glTakeError(gl), kInvalidOperation);
    EXPECT_EQ(p->state & kArbStateValid, 0u);
    EXPECT_GE(arbErrorPosition(gl), 0);
    ASSERT_NE(gl->programErrorString, nullptr);
    EXPECT_EQ(std::string(gl->programErrorString).rfind("Error[", 0), 0u) << gl->programErrorString;
    EXPECT_LT(strlen(p->errorText), size_t(kArbErrorTextBytes));
}

// ---- Stage shaders through the back end.

constexpr char kScaleVertexProgram[] =
    "!!ARBvp1.0\n"
    "PARAM s = program.local[0];\n"
    "MUL result.position, vertex.position, s;\n"
    "MOV result.color, vertex.color;\n"
    "END\n";
constexpr char kLocalColourFragmentProgram[] =
    "!!ARBfp1.0\n"
    "MOV result.color, program.local[0];\n"
    "END\n";

class ArbStageShaderTest : public HwArbProgramTest {
public:
    // GPU allocations alive once the recorded commands went out, and the
    // words the engine received since the last call.
    uint32_t live() {
        submitted();
        return simGpuLiveAllocations();
    }
    std::vector<uint32_t> submitted() {
        cmFlush(hw->part.service, 0);
        std::vector<uint32_t> w;
        for (; seen < simGpuSubmissionCount(); ++seen) {
            SimGpuSubmission s{};
            if (simGpuSubmissionAt(seen, &s) == 0) w.insert(w.end(), s.words, s.words + s.wordCount);
        }
        return w;
    }
    uint32_t seen = 0;
};

TEST_F(ArbStageShaderTest, EachTargetGetsItsStageShaderFromTheTokenStream) {
    const struct {
        const char* what;
        uint32_t target;
        const char* text;
        uint32_t stage, other;
        uint32_t type;
        uint32_t flags;        // request word: feeds the rasteriser, allotment 1024
        uint32_t codeCommand;  // the stage unit told of new code
    } rows[] = {
        {"vertex", kGlVertexProgramArb, kScaleVertexProgram, kHwStageVertex, kHwStageFragment, 0xFFFE,
         0x100 | 1024u << 14, 0x91800000},
        {"fragment", kGlFragmentProgramArb, kLocalColourFragmentProgram, kHwStageFragment, kHwStageVertex, 0xFFFF, 0,
         0x94804000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const uint32_t before = live();
        ArbProgram* p = load(row.target, row.text);
        ASSERT_EQ(glTakeError(gl), 0u);
        ASSERT_NE(p->state & kArbStateValid, 0u);
        const HwArbProgram* arb = record(p);
        const HwProgram* chip = hwProgramOf(arbHiddenProgram(gl, p));
        ASSERT_NE(chip, nullptr);
        const HwShader* sh = hwProgramShader(const_cast<HwProgram*>(chip), row.stage);
        ASSERT_NE(sh, nullptr);
        EXPECT_EQ(hwProgramShader(const_cast<HwProgram*>(chip), row.other), nullptr);
        EXPECT_EQ(chip->ready, 1u);
        EXPECT_EQ(sh->stageType, row.type);
        EXPECT_EQ(sh->request.requestFlags, row.flags);
        // The back end reads the compiler's token stream whole.
        EXPECT_EQ(sh->io.inputWords, arb->compileOutput.tokens);
        EXPECT_EQ(sh->io.inputLength, arb->compileOutput.tokenBytes / 4);
        ASSERT_NE(sh->instance, nullptr);
        EXPECT_NE(sh->instance->pCodeResource, nullptr);
        EXPECT_GT(sh->instance->desc.codeSize, 0u);
        std::vector<uint32_t> w = submitted();
        EXPECT_EQ(std::count(w.begin(), w.end(), row.codeCommand), 1);
        const uint32_t made = live();

        // Strung again: the first shader goes before its stream, a new one
        // is made from the new stream.
        string(p, row.text);
        ASSERT_EQ(glTakeError(gl), 0u);
        const HwShader* again = hwProgramShader(const_cast<HwProgram*>(chip), row.stage);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->io.inputWords, arb->compileOutput.tokens);
        EXPECT_EQ(live(), made);

        // Deleted: nothing of it stays on the GPU.
        uint32_t name = p->name;
        implDeleteProgramsARB(gl, 1, &name);
        EXPECT_EQ(live(), before);
    }
}

// What a translation notes in the ARB program: the colours and point size
// its vertex shader writes, the component counts of the texture
// coordinates it writes, and the colour and fog inputs of a fragment
// program.
TEST_F(ArbStageShaderTest, TheProgramNotesItsOutputsAndInputs) {
    ArbProgram* vp = load(kGlVertexProgramArb,
                          "!!ARBvp1.0\n"
                          "MOV result.position, vertex.position;\n"
                          "MOV result.color, vertex.color;\n"
                          "MOV result.color.back.secondary, vertex.color;\n"
                          "MOV result.pointsize.x, vertex.position.y;\n"
                          "MOV result.texcoord[0].xy, vertex.position;\n"
                          "MOV result.texcoord[2], vertex.position;\n"
                          "END\n");
    ASSERT_EQ(glTakeError(gl), 0u);
    ASSERT_NE(hwProgramShader(hwProgramOf(arbHiddenProgram(gl, vp)), kHwStageVertex), nullptr);
    EXPECT_EQ(vp->inputMask, 0x9u);  // position and primary colour
    // Texture coordinate 0 has two components, 2 four; the others keep 2.
    EXPECT_EQ(vp->attributeSizes, (0x492492u & ~0x1C7u) | 0x2u | 0x4u << 6);
    // Colour outputs by index: the front primary and the back secondary.
    EXPECT_EQ(std::vector<uint8_t>(vp->colourOutputs, vp->colourOutputs + 4), (std::vector<uint8_t>{1, 0, 0, 1}));
    EXPECT_EQ(vp->pointSizeOutput, 1);

    // Strung again without them: the flags go.
    string(vp, kScaleVertexProgram);
    ASSERT_EQ(glTakeError(gl), 0u);
    EXPECT_EQ(vp->colourOutputs[0], 1);
    EXPECT_EQ(vp->colourOutputs[1] + vp->colourOutputs[2] + vp->colourOutputs[3], 0);
    EXPECT_EQ(vp->fogOutput, 0);
    EXPECT_EQ(vp->pointSizeOutput, 0);
    EXPECT_EQ(vp->attributeSizes, 0x492492u);

    const struct {
        const char* what;
        const char* text;
        uint8_t primary, secondary, fog;
    } fragments[] = {
        {"local colour only", kLocalColourFragmentProgram, 0, 0, 0},
        {"both colours and fog",
         "!!ARBfp1.0\n"
         "TEMP t;\n"
         "ADD t, fragment.color.primary, fragment.color.secondary;\n"
         "ADD result.color, t, fragment.fogcoord.x;\n"
         "END\n",
         1, 1, 1},
        {"the secondary colour", "!!ARBfp1.0\nMOV result.color, fragment.color.secondary;\nEND\n", 0, 1, 0},
    };
    for (const auto& f : fragments) {
        SCOPED_TRACE(f.what);
        ArbProgram* fp = load(kGlFragmentProgramArb, f.text);
        ASSERT_EQ(glTakeError(gl), 0u);
        EXPECT_EQ(fp->primaryColourInput, f.primary);
        EXPECT_EQ(fp->secondaryColourInput, f.secondary);
        EXPECT_EQ(fp->fogInput, f.fog);
    }
    // Fog written by the vertex program is noted, and it leaves under the
    // kind and index the fragment program's fog input is read with, so
    // the linkage pairs them.
    ArbProgram* fogged = load(kGlVertexProgramArb,
                              "!!ARBvp1.0\n"
                              "MOV result.position, vertex.position;\n"
                              "MOV result.fogcoord.x, vertex.position.y;\n"
                              "END\n");
    ASSERT_EQ(glTakeError(gl), 0u);
    EXPECT_EQ(fogged->fogOutput, 1);
    ArbProgram* fogRead = load(kGlFragmentProgramArb, "!!ARBfp1.0\nMOV result.color, fragment.fogcoord.x;\nEND\n");
    ASSERT_EQ(glTakeError(gl), 0u);
    const HwShader* vs = hwProgramShader(hwProgramOf(arbHiddenProgram(gl, fogged)), kHwStageVertex);
    const HwShader* fs = hwProgramShader(hwProgramOf(arbHiddenProgram(gl, fogRead)), kHwStageFragment);
    ASSERT_TRUE(vs && vs->instance && fs && fs->instance);
    const auto kinds = [](const ScmComponentTable& t) {
        std::vector<std::pair<uint32_t, uint32_t>> k;
        for (uint32_t i = 0; t.entries && i < t.count; ++i)
            k.emplace_back(t.entries[i].semantic, t.entries[i].semanticIndex);
        return k;
    };
    // The one output besides the position is the fog; the fragment program
    // reads it under the same kind and index.
    const auto written = kinds(vs->instance->desc.outputTable);
    const auto read = kinds(fs->instance->desc.inputTable);
    const auto fog = std::find_if(written.begin(), written.end(), [](const auto& k) { return k.first != 0; });
    ASSERT_NE(fog, written.end());
    EXPECT_NE(std::find(read.begin(), read.end(), *fog), read.end()) << fog->first << ' ' << unsigned(fog->second);

    ArbProgram* textured = load(kGlFragmentProgramArb,
                                "!!ARBfp1.0\n"
                                "TEX result.color, fragment.texcoord[1], texture[2], RECT;\n"
                                "END\n");
    ASSERT_EQ(glTakeError(gl), 0u);
    EXPECT_EQ(textured->unitTargets[2], 5u);  // rectangle
    EXPECT_EQ(textured->unitTargets[0], 0u);
    EXPECT_EQ(textured->usedUnits, record(textured)->compileOutput.usedUnits);
}

TEST_F(ArbStageShaderTest, AProgramTheBackEndRefusesStaysValidAndItsDrawsAreRefused) {
    const PFN_scmCreateShaderObject create = scmCreateShaderObject;
    submitted();
    scmCreateShaderObject = [](ScmCreateRequest*) -> uint32_t { return 0; };
    ArbProgram* vertex = load(kGlVertexProgramArb, kScaleVertexProgram);
    ArbProgram* fragment = load(kGlFragmentProgramArb, kLocalColourFragmentProgram);
    scmCreateShaderObject = create;
    // The compiler took the texts: no error, both valid, no code.
    EXPECT_EQ(glTakeError(gl), 0u);
    for (ArbProgram* p : {vertex, fragment}) {
        EXPECT_NE(p->state & kArbStateValid, 0u);
        const HwProgram* chip = hwProgramOf(arbHiddenProgram(gl, p));
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->vertex, nullptr);
        EXPECT_EQ(chip->fragment, nullptr);
        EXPECT_EQ(chip->ready, 0u);
    }
    // No code reached the GPU.
    const std::vector<uint32_t> w = submitted();
    EXPECT_EQ(std::count(w.begin(), w.end(), 0x91800000u) + std::count(w.begin(), w.end(), 0x94804000u), 0);

    // Enabled, each refused program refuses the draw; strung again with the
    // back end that compiles it, the draw may go.
    ASSERT_NE(gl->hooks.ValidateDrawPrograms, nullptr);
    const struct {
        const char* what;
        uint8_t vertexEnabled, fragmentEnabled;
        ArbProgram* restrung;  // strung again through the working back end first
        intptr_t allowed;
    } steps[] = {
        {"vertex program without code", 1, 0, nullptr, 0},
        {"fragment program without code", 0, 1, nullptr, 0},
        {"the vertex program compiled, the fragment one not", 1, 1, vertex, 0},
        {"the vertex program alone", 1, 0, nullptr, 1},
        {"both compiled", 1, 1, fragment, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.restrung)
            string(step.restrung, step.restrung == vertex ? kScaleVertexProgram : kLocalColourFragmentProgram);
        ASSERT_EQ(glTakeError(gl), 0u);
        gl->state.enables.vertexProgram = step.vertexEnabled;
        gl->state.enables.fragmentProgram = step.fragmentEnabled;
        EXPECT_EQ(gl->hooks.ValidateDrawPrograms(gl), step.allowed);
    }
    gl->state.enables.vertexProgram = gl->state.enables.fragmentProgram = 0;
}

// ---- State maps of hand-made bindings.

ArbParamBinding binding(uint32_t cls, uint32_t group, uint32_t h, uint32_t t, uint16_t reg,
                        std::initializer_list<uint32_t> args) {
    ArbParamBinding b{};
    b.firstRegister = reg;
    b.registerCount = 1;
    b.selector = cls | group << 4 | h << 12 | t << 20;
    uint32_t i = 0;
    for (uint32_t a : args) b.arguments[i++] = a;
    return b;
}

struct MapCase {
    const char* what;
    ArbParamBinding b;
    std::vector<std::pair<uint32_t, int32_t>> slots;  // slot -> register
};

TEST(ArbStateMap, SlotsAndMasksOfEachGroup) {
    const MapCase cases[] = {
        {"env 250..255", binding(1, 5, 0, 0, 9, {arbArgumentWord(2, 0, 250, 255)}), {{250, 9}, {255, 14}}},
        {"local 3", binding(1, 6, 0, 0, 2, {arbArgumentWord(1, 3)}), {{259, 2}}},
        {"back material diffuse", binding(2, 7, 9, 4, 5, {0, 0, arbArgumentWord(1, 0)}), {{512 + 5 + 1, 5}}},
        {"light 255 ambient", binding(2, 8, 3, 0, 6, {arbArgumentWord(1, 255)}), {}},
        {"light 31 half vector", binding(2, 8, 13, 0, 6, {arbArgumentWord(1, 31)}), {{522 + 7 * 31 + 6, 6}}},
        {"light product 2 back specular", binding(2, 10, 9, 5, 7, {arbArgumentWord(1, 2)}), {{749 + 2 + 12 + 3, 7}}},
        {"modelview 5 rows", binding(2, 14, 17, 10, 8, {0, arbArgumentWord(1, 5), 0, arbArgumentWord(2, 0, 0, 3)}), {}},
        {"program matrix 9 inverse row 1",
         binding(2, 14, 22, 11, 8, {0, arbArgumentWord(1, 9), 0, arbArgumentWord(1, 1)}),
         {{1200 + 16 * 9 + 4 + 1, 8}}},
        {"texgen 2 object r", binding(2, 15, 24, 16, 3, {arbArgumentWord(1, 2)}), {{1456 + 16 + 2 + 4, 3}}},
        {"fog params", binding(2, 12, 15, 0, 4, {0, arbArgumentWord(1, 0)}), {{958, 4}}},
        {"point attenuation", binding(2, 17, 11, 0, 4, {0, arbArgumentWord(1, 0)}), {{1527, 4}}},
        {"unknown group", binding(3, 1, 0, 0, 12, {}), {{0, 12}}},
    };
    for (const MapCase& c : cases) {
        auto hw = std::make_unique<HwArbProgram>();
        memset(hw.get(), 0, sizeof *hw);
        std::fill(std::begin(hw->stateMap), std::end(hw->stateMap), -1);
        std::vector<ArbParamBinding> list{c.b};
        hw->compileOutput.bindings = list.data();
        hw->compileOutput.bindingCount = 1;
        arbProgramBuildStateMap(hw.get());
        std::vector<std::pair<uint32_t, int32_t>> got;
        for (uint32_t s = 0; s < kArbStateSlots; ++s)
            if (hw->stateMap[s] >= 0 && (c.slots.empty() || s == c.slots.front().first || s == c.slots.back().first))
                got.emplace_back(s, hw->stateMap[s]);
        if (c.slots.empty()) {
            // Slots past the group: nothing mapped, no mask or count.
            EXPECT_TRUE(got.empty()) << c.what;
            EXPECT_EQ(hw->lightCount, 0u) << c.what;
            EXPECT_EQ(hw->matrixGroupA, 0u) << c.what;
        } else {
            EXPECT_EQ(got.front(), c.slots.front()) << c.what;
            EXPECT_EQ(got.back(), c.slots.back()) << c.what;
        }
    }
}

TEST(ArbStateMap, MaskEffects) {
    auto hw = std::make_unique<HwArbProgram>();
    memset(hw.get(), 0, sizeof *hw);
    std::vector<ArbParamBinding> list{
        binding(1, 5, 0, 0, 1, {arbArgumentWord(2, 0, 30, 33)}),  // env 30..33
        binding(2, 7, 9, 4, 5, {}),                               // back diffuse
        binding(2, 10, 8, 3, 6, {arbArgumentWord(1, 1)}),         // light 1 front ambient product
        binding(2, 8, 13, 0, 7, {arbArgumentWord(1, 1)}),         // light 1 half vector
        binding(2, 14, 22, 12, 8, {0, arbArgumentWord(1, 9), 0, arbArgumentWord(1, 0)}),  // program 9
        binding(2, 12, 14, 0, 9, {}),                                                     // fog colour
    };
    hw->compileOutput.bindings = list.data();
    hw->compileOutput.bindingCount = uint32_t(list.size());
    arbProgramBuildStateMap(hw.get());
    EXPECT_EQ(hw->envMask[0], 0xC0000000u);
    EXPECT_EQ(hw->envMask[1], 0x3u);
    EXPECT_EQ(hw->materialMask, 0x40000u);
    EXPECT_EQ(hw->lightProducts[2], 1u | 64u);  // light 1 front: ambient product and half vector
    EXPECT_EQ(hw->lightCount, 2u);
    EXPECT_EQ(hw->matrixGroupC[1], 1u << (4 * 1 + 2));  // program matrix 9, transpose
    EXPECT_EQ(hw->fogFlags, 1u);
    EXPECT_EQ(hw->usesState, 1u);
    EXPECT_EQ(hw->usesStateFixed, 1u);
}

// Input descriptors whose index reaches past the 32-entry map or the mask
// word are dropped there; a shift of 32 or more is never made.
TEST(ArbInputMap, IndicesPastTheMapAndTheMaskAreDropped) {
    auto hw = std::make_unique<HwArbProgram>();
    memset(hw.get(), 0, sizeof *hw);
    const auto input = [](uint32_t kind, uint32_t index) { return kind | index << 16; };
    uint32_t inputs[] = {
        input(0, 31),   // position 31: the map's last entry, the mask's top bit
        input(0, 32),   // one past both
        input(5, 24),   // texture coordinate 24: map entry 32, mask bit 32
        input(2, 16),   // blend indices 16: map entry 32, mask bit 32
        input(18, 3),   // no map entry; mask bit 22 + 3
        input(0, 200),  // far past both
    };
    hw->compileOutput.inputs = inputs;
    hw->compileOutput.inputCount = uint32_t(std::size(inputs));
    uint32_t mask = 0xDEAD;
    int32_t map[kArbInputMapEntries];
    arbProgramInputMap(hw.get(), &mask, map);
    hw->compileOutput.inputs = nullptr;
    for (uint32_t i = 0; i < kArbInputMapEntries; ++i) EXPECT_EQ(map[i], i == 31 ? 0 : -1) << i;
    EXPECT_EQ(mask, 0x80000000u | 0x2000000u);
}

// ---- Parameter upload.

class ArbUploadTest : public HwArbProgramTest {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HwArbProgramTest::SetUp());
        program = load(kGlVertexProgramArb,
                       "!!ARBvp1.0\n"
                       "PARAM a = program.env[1];\n"
                       "PARAM b = program.local[2];\n"
                       "PARAM f = state.fog.params;\n"
                       "TEMP t;\n"
                       "ADD t, a, b;\n"
                       "MAD result.position, t, f, vertex.position;\n"
                       "END\n");
        ASSERT_EQ(glTakeError(gl), 0u);
        hw = record(program);
        ASSERT_NE(hw, nullptr);
        storage = hw->vertexStorage;
        ASSERT_NE(storage.shadow, nullptr);
        clear();
    }
    void clear() {
        memset(storage.shadow, 0, kArbStorageBytes);
        memset(storage.dirty, 0, kArbStorageBytes / 4);
        *storage.changed = 0;
        hwctxOf(gl)->dirty.stageDirty[kHwDirtyVertex].constantMask = 0;
    }
    std::vector<float> regF(int32_t r) const {
        std::vector<float> v(4);
        memcpy(v.data(), storage.shadow + 4 * r, 16);
        return v;
    }
    uint32_t dirtyRegisters() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < kArbStorageBytes / 4; i += 4) n += storage.dirty[i];
        return n;
    }
    ArbProgram* program = nullptr;
    HwArbProgram* hw = nullptr;
    ArbStorageBinding storage{};
};

// The modelview matrix's forms as a program reads them: row 0 of the
// matrix, of its inverse and of the inverse transposed (column 0 of the
// inverse). M scales by 2, 4, 8 and moves by (1, 2, 3); its inverse's row 0
// is (0.5, 0, 0, -0.5) and its column 0 (0.5, 0, 0, 0).
TEST_F(ArbUploadTest, TheInverseAndTheInverseTransposedAreEachTheirOwn) {
    ArbProgram* p = load(kGlVertexProgramArb,
                         "!!ARBvp1.0\n"
                         "PARAM m = state.matrix.modelview.row[0];\n"
                         "PARAM i = state.matrix.modelview.inverse.row[0];\n"
                         "PARAM t = state.matrix.modelview.invtrans.row[0];\n"
                         "TEMP a;\n"
                         "ADD a, m, i;\n"
                         "MAD result.position, a, t, vertex.position;\n"
                         "END\n");
    ASSERT_EQ(glTakeError(gl), 0u);
    HwArbProgram* h = record(p);
    ASSERT_NE(h, nullptr);
    storage = h->vertexStorage;
    MatrixStackEntry* e = matrixCurrentEntry(gl, kMatrixModelview);
    ASSERT_NE(e, nullptr);
    const float m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1};  // column order
    memcpy(e->matrix, m, sizeof m);
    e->type = MATRIX_GENERAL;
    e->inverseDirty = 1;
    hwUploadBuiltinStateAll(gl, h);
    constexpr uint32_t kModelviewSlot = 960;
    // A program's rows: the matrix's at the group's first slot, the
    // inverse's four further, the inverse transposed's twelve further.
    for (uint32_t slot : {kModelviewSlot, kModelviewSlot + 4, kModelviewSlot + 12})
        ASSERT_GE(h->stateMap[slot], 0) << slot;
    EXPECT_EQ(regF(h->stateMap[kModelviewSlot]), (std::vector<float>{2, 0, 0, 1}));
    EXPECT_EQ(regF(h->stateMap[kModelviewSlot + 4]), (std::vector<float>{0.5f, 0, 0, -0.5f}));
    EXPECT_EQ(regF(h->stateMap[kModelviewSlot + 12]), (std::vector<float>{0.5f, 0, 0, 0}));
}

TEST_F(ArbUploadTest, IncrementalAndFullUploads) {
    ArbProgramState* s = gl->modules.arbPrograms;
    const float env1[4] = {1, 2, 3, 4}, env5[4] = {5, 6, 7, 8};
    implProgramEnvParameter4f(gl, kGlVertexProgramArb, 1, env1);
    implProgramEnvParameter4f(gl, kGlVertexProgramArb, 5, env5);  // not read by the program
    HwContext* h = hwctxOf(gl);
    hwUploadArbEnvParameters(gl, h, hw);
    const int32_t r1 = hw->stateMap[1];
    ASSERT_GE(r1, 0);
    EXPECT_EQ(regF(r1), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(dirtyRegisters(), 1u);  // only the parameter the program reads
    EXPECT_EQ(*storage.changed, 1u);
    EXPECT_EQ(h->dirty.stageDirty[kHwDirtyVertex].constantMask & 1, 1u);
    // The unused parameter's mark went with the group.
    EXPECT_EQ(s->envChanged[0][0], 0u);
    // Nothing changed since: nothing written.
    clear();
    hwUploadArbEnvParameters(gl, h, hw);
    hwUploadArbLocalParameters(gl, h, hw);
    EXPECT_EQ(dirtyRegisters(), 0u);
    EXPECT_EQ(*storage.changed, 0u);
    EXPECT_EQ(h->dirty.stageDirty[kHwDirtyVertex].constantMask, 0u);
    // The full upload writes what the program binds, changed or not.
    const float local2[4] = {9, 10, 11, 12};
    implProgramLocalParameter4f(gl, kGlVertexProgramArb, 2, local2);
    gl->state.fog.density = 0.5f;
    gl->state.fog.start = 10;
    gl->state.fog.end = 10;
    hwUploadArbProgramParameters(gl, h, hw);
    EXPECT_EQ(regF(r1), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(regF(hw->stateMap[258]), (std::vector<float>{9, 10, 11, 12}));
    const std::vector<float> fog = regF(hw->stateMap[958]);
    EXPECT_EQ(fog[0], 0.5f);
    EXPECT_EQ(fog[1], 10.0f);
    EXPECT_EQ(fog[2], 10.0f);
    EXPECT_TRUE(std::isinf(fog[3]));  // end equal to start
    EXPECT_EQ(dirtyRegisters(), 3u);
    EXPECT_EQ(s->localChanged[0][0], 0u);
}

}  // namespace
