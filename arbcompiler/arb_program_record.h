// The records the ARB program compiler shares with the GL driver: the program
// record passed to the three entry points and the constant-binding entry. Both
// cross a library boundary, so their layouts are pinned.
#pragma once

#include <cstddef>
#include <cstdint>

// One constant-binding entry: which piece of GL state (or program parameter)
// the GL driver loads into a run of constant registers.
struct ArbParamBinding {
    uint16_t firstRegister;
    uint16_t registerCount;
    uint32_t selector;      // fields 1..5: bits 0-3, 4-11, 12-19, 20-27, 28-31
    uint32_t arguments[4];  // argument words of selector fields 2..5
};
static_assert(sizeof(ArbParamBinding) == 24, "binding entry is 24 bytes");
static_assert(offsetof(ArbParamBinding, registerCount) == 2, "binding layout");
static_assert(offsetof(ArbParamBinding, selector) == 4, "binding layout");
static_assert(offsetof(ArbParamBinding, arguments) == 8, "binding layout");

// Argument word of a selector field: kind (0 none, 1 single value, 2 range),
// value, low index, high index, one byte each.
constexpr uint32_t arbArgumentWord(uint32_t kind, uint32_t value, uint32_t low = 0, uint32_t high = 0) {
    return (kind & 0xFF) | (value & 0xFF) << 8 | (low & 0xFF) << 16 | (high & 0xFF) << 24;
}

// The single argument of the three exports; owned by the GL driver.
struct ArbProgramRecord {
    uint64_t reserved;
    const char* programText;
    uint32_t programLength;
    char* errorText;
    int32_t errorCode;
    uint32_t errorTextSize;
    ArbParamBinding* paramBindings;
    uint32_t* inputDecls;
    uint32_t* samplerTable;
    uint32_t* texCoordOutMasks;
    uint32_t options;
    uint32_t paramBindingCount;
    uint32_t inputDeclCount;
    uint32_t samplerCount;
    uint32_t texCoordSetMask;
    uint32_t* code;
    uint32_t codeSize;
    uint32_t texCoordOutCount;
};
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(ArbProgramRecord) == 112, "program record is 112 bytes on 64-bit");
static_assert(offsetof(ArbProgramRecord, programText) == 8, "program record layout");
static_assert(offsetof(ArbProgramRecord, programLength) == 16, "program record layout");
static_assert(offsetof(ArbProgramRecord, errorText) == 24, "program record layout");
static_assert(offsetof(ArbProgramRecord, errorCode) == 32, "program record layout");
static_assert(offsetof(ArbProgramRecord, errorTextSize) == 36, "program record layout");
static_assert(offsetof(ArbProgramRecord, paramBindings) == 40, "program record layout");
static_assert(offsetof(ArbProgramRecord, inputDecls) == 48, "program record layout");
static_assert(offsetof(ArbProgramRecord, samplerTable) == 56, "program record layout");
static_assert(offsetof(ArbProgramRecord, texCoordOutMasks) == 64, "program record layout");
static_assert(offsetof(ArbProgramRecord, options) == 72, "program record layout");
static_assert(offsetof(ArbProgramRecord, paramBindingCount) == 76, "program record layout");
static_assert(offsetof(ArbProgramRecord, inputDeclCount) == 80, "program record layout");
static_assert(offsetof(ArbProgramRecord, samplerCount) == 84, "program record layout");
static_assert(offsetof(ArbProgramRecord, texCoordSetMask) == 88, "program record layout");
static_assert(offsetof(ArbProgramRecord, code) == 96, "program record layout");
static_assert(offsetof(ArbProgramRecord, codeSize) == 104, "program record layout");
static_assert(offsetof(ArbProgramRecord, texCoordOutCount) == 108, "program record layout");
#endif

// Sampler-table word of one texture unit: {target, unit, unit, 0}.
constexpr uint32_t arbSamplerWord(uint32_t target, uint32_t unit) {
    return (target & 0xFF) | (unit & 0xFF) << 8 | (unit & 0xFF) << 16;
}

// Sizes of the tables the compiler always writes in full.
constexpr uint32_t kArbSamplerWords = 16;
constexpr uint32_t kArbTexCoordOutMasks = 8;

extern "C" {
uint32_t __glCompilerCreateVertexProgramARB(ArbProgramRecord* record);
uint32_t __glCompilerCreateFragmentProgramARB(ArbProgramRecord* record);
uint32_t __glCompilerDeleteProgramARB(ArbProgramRecord* record);
}
