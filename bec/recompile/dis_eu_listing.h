// The EU listing: one text line per instruction of final code, for
// debugging. The operations are the steps of a line; a listing hands each
// line to the sink its caller passes (none: lines are dropped).
#pragma once

#include <cstddef>
#include <cstdint>

struct ScmDataStruct;

constexpr size_t DIS_LINE_BYTES = 256;

// Receives every formed line of one listing; passed by each call, so that
// listings made at once on several threads keep their lines apart.
struct DisLineSink {
    void (*line)(void* user, const char* text);
    void* user;
};

// Lists `wordCount` code words into the sink (null: the lines are dropped).
void disListEuCode(ScmDataStruct* ds, const void* code, uint32_t wordCount, const DisLineSink* sink);
// The dump entries: the listing without a sink, then the output hook.
void disDumpEuCode(ScmDataStruct* ds, const void* code, uint32_t wordCount, void* outA, void* outB);
void disDumpCompiledEuCode(ScmDataStruct* ds, const DisLineSink* sink = nullptr);
// The line of one unpacked record; `previous` is the record in front of it
// (null for the first), which reductions and indexed memory forms read.
void disFormatInstruction(ScmDataStruct* ds, const uint64_t* record, int32_t dec, uint32_t check, char* line,
                          uint32_t group, uint32_t versionToken, const uint64_t* previous);
uint32_t disFormatMnemonic(uint32_t key, uint32_t compare, uint32_t saturate, uint32_t indexed, uint32_t repeat,
                           char* line, uint32_t registerForm, uint32_t conditionCode);
void disFormatPredicate(uint32_t negate, uint32_t reg, char* line);
void disPadColumn(char* line, uint32_t column);
void disFormatSpecialOperand(uint32_t regClass, uint32_t opKind, uint32_t reg, const uint16_t* second, uint32_t width,
                             char* line, uint32_t mode, uint32_t hasSecond, uint32_t half);
void disFormatEuOperand(uint32_t position, uint32_t opcodeWord, uint32_t negate, uint32_t select, uint32_t reg,
                        uint32_t lane, uint32_t shift, char* line, uint32_t comma, uint32_t shiftAllowed,
                        uint32_t width, uint32_t half);
// The text of a 4-bit channel mask (".x" to ".xyzw", or ".r" to ".rgba").
const char* disChannelMaskText(uint32_t mask, bool rgba);
// The column stop `index` of every listing (0 past the last).
uint32_t disColumnStop(uint32_t index);
// The name of a reduction code (0-15) and of a predefined constant (0-9).
const char* disReductionName(uint32_t code);
const char* disPredefinedConstantText(uint32_t index);
void disFlushLine(ScmDataStruct* ds, void* outA, void* outB);
void disEmptyHook(const void* p, size_t length);
