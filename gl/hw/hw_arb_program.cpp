// The hardware record of an ARB program: made at the first bind, translated
// by every glProgramStringARB through the ARB program compiler, and freed
// with the program. The translation leaves the token stream the back end
// compiles, the state map of the parameter bindings and the input map; the
// hidden program object gets the stage's constant storage, its inputs and,
// for fragment programs, the texture units the program samples.
#include "gl/hw/hw_arb_program.h"

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_shader.h"
#include "core/chip/stm_records.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"

namespace {

// Input kinds of the compiler's descriptors: the map slot of index 0 (-1
// none) and the mask bit of index 0.
struct InputKind {
    uint32_t kind;
    int32_t slot;
    uint32_t bit;
};
// Output kinds of a vertex program's shader the program notes.
constexpr uint32_t kArbOutputPointSize = 4, kArbOutputGeneric = 6, kArbOutputColour = 10, kArbOutputFog = 11;

constexpr InputKind kInputKinds[] = {
    {0, 0, 0x1},         // position
    {1, 1, 0x2},         // blend weight
    {2, 16, 0x10000},    // blend indices
    {3, 2, 0x4},         // normal
    {5, 8, 0x100},       // texture coordinate
    {6, 16, 0x10000},    // tangent
    {10, 3, 0x8},        // colour
    {11, 5, 0x20},       // fog
    {18, -1, 0x400000},  //
    {19, 0, 0x1000},     //
};

// Target codes of the compiler's unit table as the ARB program keeps them.
int unitTargetCode(uint32_t c) {
    switch (c) {
    case 0: return 0;
    case 1:
    case 6: return 1;
    case 2:
    case 7: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5:
    case 8: return 5;
    default: return -1;  // left as it was
    }
}

// Three bits per attribute: the components its mask names, 2 where it has
// none. Fields past the word's 32 bits would wrap onto the low attributes,
// so attributes from the eleventh on are not stored.
uint32_t attributeSizes(const uint32_t* masks, uint32_t count) {
    constexpr uint32_t kFields = 11;
    uint32_t word = 0x492492;
    for (uint32_t i = 0; masks && i < count && i < kFields; ++i) {
        if (!masks[i]) continue;
        const uint32_t shift = 3 * i;
        const uint64_t field = uint64_t(0x7) << shift;
        const uint64_t value = uint64_t(__builtin_popcount(masks[i] & 0xF)) << shift;
        word = uint32_t((uint64_t(word) & ~field) | value);
    }
    return word;
}

// Which colours, fog and point size the vertex program's shader writes.
void noteVertexOutputs(ArbProgram* program, const HwShader* shader) {
    std::fill(std::begin(program->colourOutputs), std::end(program->colourOutputs), uint8_t(0));
    program->fogOutput = program->pointSizeOutput = 0;
    const STM_SHADER_INSTANCE_V7Q* s = shader ? shader->instance : nullptr;
    if (!s || !s->desc.outputTable.entries) return;
    const ScmComponentTable& t = s->desc.outputTable;
    for (uint32_t i = 0; i < t.count; ++i) {
        const ScmComponentEntry& e = t.entries[i];
        if (e.semantic == kArbOutputColour && e.semanticIndex < 4) program->colourOutputs[e.semanticIndex] = 1;
        // The compiler writes result.fogcoord to the back end's generic
        // output 0, its only generic output (the fragment side reads it back
        // as generic input 0), and the back end reports that as generic.
        if (e.semantic == kArbOutputFog || (e.semantic == kArbOutputGeneric && e.semanticIndex == 0))
            program->fogOutput = 1;
        if (e.semantic == kArbOutputPointSize) program->pointSizeOutput = 1;
    }
}

// The colour and fog inputs a fragment program reads (input mask bits 3-5).
void noteFragmentInputs(ArbProgram* program) {
    program->primaryColourInput = uint8_t(program->inputMask >> 3 & 1);
    program->secondaryColourInput = uint8_t(program->inputMask >> 4 & 1);
    program->fogInput = uint8_t(program->inputMask >> 5 & 1);
}

// Compiler codes that do not mean the program is over a native limit.
bool withinNativeLimits(int32_t code) { return code != 14 && code != 15 && code != 19; }

// The counts of a translation's code: the shader-model-2 words the compiler
// wrote (a version word, then instruction tokens each followed by as many
// operand words as their length field says, up to the end token).
// Declarations and constant definitions are no instructions; a texture
// instruction whose coordinate is a temporary an arithmetic instruction
// wrote since the last indirection starts another.
ArbProgramCounts codeCounts(const uint32_t* words, uint32_t count, bool vertex, uint32_t inputs,
                            const ArbParamBinding* bindings, uint32_t bindingCount) {
    constexpr uint32_t kDcl = 31, kDef = 81, kTexKill = 65, kTex = 66, kTexCompare = 108, kEnd = 0xFFFF;
    constexpr uint32_t kTemp = 0, kConst = 2, kAddress = 3;
    ArbProgramCounts c{};
    uint64_t written = 0;  // temporaries an arithmetic instruction wrote in this indirection
    uint32_t constants = 0;
    for (uint32_t b = 0; b < bindingCount; ++b)
        constants = std::max<uint32_t>(constants, uint32_t(bindings[b].firstRegister) + bindings[b].registerCount);
    bool textures = false;
    for (uint32_t i = 1; i < count;) {
        const uint32_t token = words[i];
        const uint32_t opcode = token & 0xFFFF;
        if (opcode == kEnd) break;
        const uint32_t length = std::min<uint32_t>(token >> 24 & 0xF, count - i - 1);
        const uint32_t* operands = words + i + 1;
        i += 1 + length;
        if (opcode == kDcl) continue;
        auto typeOf = [](uint32_t w) { return (w >> 28 & 7) | (w >> 11 & 3) << 3; };
        if (opcode == kDef) {
            if (length && typeOf(operands[0]) == kConst) constants = std::max(constants, (operands[0] & 0x7FF) + 1);
            continue;
        }
        ++c.instructions;
        const bool texture = opcode == kTex || opcode == kTexKill || opcode == kTexCompare;
        for (uint32_t k = 0; k < length; ++k) {
            const uint32_t w = operands[k];
            if (!(w >> 31)) continue;
            const uint32_t type = typeOf(w), reg = w & 0x7FF;
            if (type == kTemp) c.temporaries = std::max(c.temporaries, reg + 1);
            if (type == kConst) constants = std::max(constants, reg + 1);
            if (vertex && type == kAddress) c.addressRegisters = 1;
        }
        if (!texture) {
            ++c.aluInstructions;
            if (length && typeOf(operands[0]) == kTemp && (operands[0] & 0x7FF) < 64)
                written |= 1ull << (operands[0] & 0x7FF);
            continue;
        }
        ++c.texInstructions;
        // The coordinate: the first source (the only operand of a kill).
        const uint32_t* coordinate = opcode == kTexKill ? operands : length > 1 ? operands + 1 : nullptr;
        if (coordinate && length && typeOf(*coordinate) == kTemp && (*coordinate & 0x7FF) < 64 &&
            written >> (*coordinate & 0x7FF) & 1) {
            ++c.texIndirections;
            written = 0;
        }
        textures = true;
    }
    // A fragment program takes its first indirection with its first fetch
    // (or with no fetch at all).
    if (!vertex && (textures || c.instructions)) ++c.texIndirections;
    c.parameters = constants;
    c.attribs = inputs;
    return c;
}

void clearTranslation(HwArbProgram* hw) {
    const size_t begin = offsetof(HwArbProgram, usesState), end = offsetof(HwArbProgram, compileOutput);
    memset(reinterpret_cast<uint8_t*>(hw) + begin, 0, end - begin);
    std::fill(std::begin(hw->stateMap), std::end(hw->stateMap), -1);
}

uint32_t textureUnitLimit(const GLContext* context) {
    return std::min<uint32_t>(std::max(context->limits.maxTextureImageUnits, context->limits.maxTextureCoords),
                              kArbMaxUnits);
}

// The stage's constant storage of the hidden program, slot 0: made when
// missing, sized for the program's registers.
UniformStorageHolder* stageStorage(GLContext* context, HwArbProgram* hw, ProgramObject* hidden, uint32_t stage) {
    UniformStorageHolder*& holder = hidden->uniformHolders[stage][0];
    if (!holder) {
        holder = uniformStorageCreate(context, kArbStorageBytes, false, stage);
        hw->ownedStorage = holder;
    }
    if (!holder || !holder->storage) return nullptr;
    hidden->uniformStorageBytes[stage][0] = kArbStorageRegisters;
    hidden->uniformHolderWords[stage][0] = 0;
    hidden->uniformSlotCount[stage] = 1;
    return holder;
}

ArbStorageBinding bindingOf(UniformStorageHolder* holder) {
    if (!holder || !holder->storage) return {};
    return {holder->storage->words, holder->storage->dirty, &holder->changed};
}

// What the hidden program object takes from a fragment program: inputs,
// the texture units it samples and the target each unit is sampled as.
void setUpFragment(GLContext* context, HwArbProgram* hw, ProgramObject* hidden) {
    hidden->activeInputMask = hw->inputMask;
    if (hidden->attribLocations) memcpy(hidden->attribLocations, hw->inputMap, sizeof hw->inputMap);
    const uint32_t limit = std::min<uint32_t>(textureUnitLimit(context), kProgramSamplerSlots);
    hidden->unitStageMask[kStageFragment][0] = hidden->unitStageMask[kStageFragment][1] = 0;
    for (uint32_t i = 0; i < kProgramSamplerSlots; ++i) hidden->samplerUnits[kStageFragment][i] = limit;
    const uint32_t* targets = hw->compileOutput.unitTargets;
    for (uint32_t i = 0; i < limit && targets; ++i) {
        const uint32_t c = targets[i] & 0xFF;
        if (!c) continue;
        hidden->unitStageMask[kStageFragment][i / 64] |= 1ull << (i % 64);
        hidden->samplerUnits[kStageFragment][i] = i;
        if (c < 16) {
            UnitUsage& u = hidden->unitUsage[i][kStageFragment];
            u.classMask |= 1u << c;
            if (u.classCount[c] < 0xFF) ++u.classCount[c];
        }
    }
    hw->fragmentStorage = bindingOf(stageStorage(context, hw, hidden, kStageFragment));
}

void setUpVertex(GLContext* context, HwArbProgram* hw, ProgramObject* hidden) {
    hidden->activeInputMask = hw->inputMask;
    hidden->activeAttribMask = hw->inputMask;
    if (hidden->attribLocations) memcpy(hidden->attribLocations, hw->inputMap, sizeof hw->inputMap);
    hw->vertexStorage = bindingOf(stageStorage(context, hw, hidden, kStageVertex));
}

// The hidden program's record of hardware code, made when missing.
HwProgram* hiddenRecord(ProgramObject* hidden) {
    if (!hidden->hwProgram) hidden->hwProgram = calloc(1, sizeof(HwProgram));
    return hwProgramOf(hidden);
}

// The shaders a translation made read its token stream for as long as they
// live: they go before the stream does.
void freeHiddenShaders(GLContext* context, ProgramObject* hidden) {
    HwProgram* record = hwProgramOf(hidden);
    if (!record) return;
    HwContext* hw = hwctxOf(context);
    for (HwShader** shader : {&record->vertex, &record->fragment}) {
        hwFreeShader(hw, *shader);
        *shader = nullptr;
    }
    record->ready = 0;
    record->serial = 0;
}

// The stage's hardware shader from the translation's token stream. A
// stream the back end does not compile leaves the stage empty: the
// compiler accepted the text, so the program stays valid and its draws
// are refused.
void createStageShader(GLContext* context, HwArbProgram* hw, ProgramObject* hidden, HwProgram* record) {
    HwContext* chip = hwctxOf(context);
    const ArbCompileOutput& out = hw->compileOutput;
    if (!chip || !out.tokens || out.tokenBytes < 4) return;
    const uint32_t length = out.tokenBytes / 4;
    const int made = hw->target == kArbFragmentTarget
                         ? hwCreateFragmentShader(chip, out.tokens, length, &record->fragment)
                         : hwCreateVertexShader(chip, out.tokens, length, &record->vertex, 1, kArbVertexAllotment);
    if (!made) return;
    record->ready = 1;
    record->serial = hidden->stateSerial;
}

}  // namespace

void arbProgramInputMap(HwArbProgram* hw, uint32_t* mask, int32_t* map) {
    for (uint32_t i = 0; i < kArbInputMapEntries; ++i) map[i] = -1;
    *mask = 0;
    const ArbCompileOutput& out = hw->compileOutput;
    const uint32_t count = std::min<uint32_t>(out.inputCount, kArbInputBufferBytes / 4);
    for (uint32_t i = 0; i < count && out.inputs; ++i) {
        const uint32_t kind = out.inputs[i] & 0xFF, index = (out.inputs[i] >> 16) & 0xFF;
        for (const InputKind& k : kInputKinds) {
            if (k.kind != kind) continue;
            // Entries past the map and bits past the word are dropped.
            if (k.slot >= 0 && uint32_t(k.slot) + index < kArbInputMapEntries)
                map[uint32_t(k.slot) + index] = int32_t(i);
            if (index < 32) *mask |= k.bit << index;
        }
    }
}

void arbProgramFreeHw(ArbCompileOutput* out) {
    free(out->bindings);
    free(out->inputs);
    free(out->unitTargets);
    free(out->attribMasks);
    out->bindings = nullptr;
    out->inputs = out->unitTargets = out->attribMasks = nullptr;
    out->bindingCount = out->inputCount = out->usedUnits = 0;
    // A stream of a compiler library that was closed meanwhile cannot be
    // handed back.
    if (out->tokens && g_compilerEntryPoints.arbLibraryHandle && g_compilerEntryPoints.__glCompilerDeleteProgramARB) {
        ArbProgramRecord record{};
        record.code = out->tokens;
        record.codeSize = out->tokenBytes;
        g_compilerEntryPoints.__glCompilerDeleteProgramARB(&record);
    }
    out->tokens = nullptr;
    out->tokenBytes = 0;
}

uint32_t hwTranslateArbProgram(GLContext* context, HwArbProgram* hw, ArbProgram* program) {
    const bool vertex = program->target == kArbVertexTarget;
    if (!vertex && program->target != kArbFragmentTarget) return 1;
    auto compile = vertex ? g_compilerEntryPoints.__glCompilerCreateVertexProgramARB
                          : g_compilerEntryPoints.__glCompilerCreateFragmentProgramARB;
    ArbCompileOutput& out = hw->compileOutput;
    out.errorText[0] = '\0';
    out.bindings = static_cast<ArbParamBinding*>(calloc(1, kArbBindingBufferBytes));
    out.inputs = static_cast<uint32_t*>(calloc(1, kArbInputBufferBytes));
    // The compiler writes both tables in full whatever the target.
    out.unitTargets = static_cast<uint32_t*>(calloc(kArbSamplerWords, 4));
    const uint32_t attribs = std::max<uint32_t>(context->limits.maxVertexAttribs, kArbTexCoordOutMasks);
    out.attribMasks = static_cast<uint32_t*>(calloc(attribs, 4));
    uint32_t* table = out.unitTargets;
    if (!compile || !out.bindings || !out.inputs || !table || !out.attribMasks) {
        static constexpr char kNoCompiler[] = "ARB program compiler not available";
        memcpy(out.errorText, kNoCompiler, sizeof kNoCompiler);
        out.errorPosition = 0;
        memcpy(program->errorText, out.errorText, sizeof kNoCompiler);
        program->errorPosition = 0;
        return 0;
    }
    ArbProgramRecord record{};
    record.programText = program->text;
    record.programLength = uint32_t(std::max(program->textLength, 0));
    record.errorText = out.errorText;
    record.errorTextSize = kArbCompileErrorBytes;
    record.paramBindings = out.bindings;
    record.inputDecls = out.inputs;
    record.samplerTable = out.unitTargets;
    record.texCoordOutMasks = out.attribMasks;
    const uint32_t result = compile(&record);
    out.bindingCount = std::min<uint32_t>(record.paramBindingCount, kArbBindingBufferBytes / sizeof(ArbParamBinding));
    out.inputCount = std::min<uint32_t>(record.inputDeclCount, kArbInputBufferBytes / 4);
    out.tokens = record.code;
    out.tokenBytes = record.codeSize;
    out.resultCode = uint32_t(record.errorCode);
    out.usedUnits = record.samplerCount;
    arbProgramInputMap(hw, &hw->inputMask, hw->inputMap);
    program->inputMask = hw->inputMask;
    if (!vertex) {
        // The per-unit target codes as the program keeps them.
        for (uint32_t i = 0; i < kArbSamplerWords; ++i) {
            const int code = unitTargetCode(table[i] & 0xFF);
            if (code >= 0) table[i] = uint32_t(code);
            if (i < kArbUnitTargets && code >= 0) program->unitTargets[i] = uint32_t(code);
        }
        program->usedUnits = out.usedUnits;
    } else {
        program->attributeSizes = attributeSizes(out.attribMasks, attribs);
    }
    arbProgramBuildStateMap(hw);
    program->underNativeLimits = withinNativeLimits(record.errorCode) ? 1 : 0;
    program->counts = result == 0 && out.tokens ? codeCounts(out.tokens, out.tokenBytes / 4, vertex, out.inputCount,
                                                             out.bindings, out.bindingCount)
                                                : ArbProgramCounts{};
    program->nativeInstructionCount = program->counts.instructions;
    // The compiler's text is copied whole into the program's error area,
    // which then ends with a terminator whatever the compiler wrote.
    memcpy(program->errorText, out.errorText, kArbErrorTextBytes - 1);
    program->errorText[kArbErrorTextBytes - 1] = '\0';
    // The compiler reports no offset into the text: its error code stands
    // in for the position.
    program->errorPosition = result ? record.errorCode : -1;
    out.errorPosition = program->errorPosition;
    return result == 0 ? 1 : 0;
}

intptr_t hwArbProgramCreate(GLContext*, ArbProgram* program, intptr_t) {
    if (!program || program->hwRecord) return 0;
    auto* hw = static_cast<HwArbProgram*>(calloc(1, sizeof(HwArbProgram)));
    if (!hw) return 0;
    std::fill(std::begin(hw->stateMap), std::end(hw->stateMap), -1);
    std::fill(std::begin(hw->inputMap), std::end(hw->inputMap), -1);
    hw->target = program->target;
    program->hwRecord = hw;
    return 0;
}

void hwArbProgramDestroy(GLContext* context, void** record) {
    if (!record || !*record) return;
    HwArbProgram* hw = hwArbProgramOf(*record);
    ProgramObject* hidden = hw->hiddenName && context ? programLookup(context, hw->hiddenName) : nullptr;
    if (hidden) freeHiddenShaders(context, hidden);
    if (hw->ownedStorage) {
        // The hidden program object goes right after; it must not keep the
        // storage either way.
        if (hidden)
            for (auto& stage : hidden->uniformHolders)
                for (UniformStorageHolder*& h : stage)
                    if (h == hw->ownedStorage) h = nullptr;
        uniformStorageRelease(context, hw->ownedStorage);
    }
    arbProgramFreeHw(&hw->compileOutput);
    free(hw->hwShader);
    free(hw);
    *record = nullptr;
}

intptr_t hwArbProgramString(GLContext* context, ArbProgram* program) {
    if (!context || !program) return 0;
    // A program strung before any bind gets its record now.
    if (!program->hwRecord) hwArbProgramCreate(context, program, 0);
    HwArbProgram* hw = hwArbProgramOf(program->hwRecord);
    ProgramObject* hidden = arbHiddenProgram(context, program);
    if (!hw || !hidden) return 0;
    hw->hiddenName = program->hiddenProgramName;
    clearTranslation(hw);
    // The previous translation's shaders and token stream go before the
    // new stream is made.
    freeHiddenShaders(context, hidden);
    arbProgramFreeHw(&hw->compileOutput);
    free(hw->hwShader);
    hw->hwShader = nullptr;
    if (!hwTranslateArbProgram(context, hw, program)) return 0;
    // Without a record for the code the program stays valid and its draws
    // are refused.
    if (HwProgram* chip = hiddenRecord(hidden))
        createStageShader(context, hw, hidden, chip);
    else
        glRecordErrorIn(context, kGLOutOfMemory);
    if (program->target == kArbFragmentTarget) {
        setUpFragment(context, hw, hidden);
        noteFragmentInputs(program);
    } else {
        setUpVertex(context, hw, hidden);
        const HwProgram* chip = hwProgramOf(hidden);
        noteVertexOutputs(program, chip ? chip->vertex : nullptr);
    }
    hw->programSerial = program->localSerial;
    return 1;
}
