// The records of one ARB compile. Every one of them comes from a typed pool of
// the parse context and dies with it; none is released on its own.
#pragma once

#include <cstdint>

#include "arbcompiler/arb_program_record.h"

struct ArbParseContext;

// Target words.
constexpr uint32_t kArbVertexTarget = 0xFFFE;
constexpr uint32_t kArbFragmentTarget = 0xFFFF;

// Symbol kinds (vertex variables use the same numbers).
enum ArbSymbolKind : uint32_t {
    kArbOption = 1,
    kArbAttrib = 2,
    kArbParam = 4,
    kArbTemp = 8,
    kArbOutput = 16,
    kArbAlias = 32,
    kArbAddress = 64,
    kArbSamplerKind = 128,
};

struct ArbSelectorItem {
    uint32_t code;
    uint32_t argument;
    ArbSelectorItem* next;
};

struct ArbSymbol;

// A binding element: either four literal values or a selector-item list. The
// same record is the literal-constant record of register assignment.
struct ArbBindingElement {
    uint32_t reg;
    uint32_t registerCount;
    uint32_t stateFlag;  // 1 state, parameter, attribute or result binding; 0 literal
    float values[4];
    ArbSelectorItem* items;
    ArbSymbol* owner;
    ArbBindingElement* next;
};

struct ArbUsagePair {
    uint32_t reg;
    uint32_t useCount;
};

struct ArbVariable;

struct ArbSymbol {
    char* name;
    uint32_t kind;
    uint32_t reg;
    int32_t registerType;
    uint32_t count;
    ArbBindingElement* elements;
    ArbVariable* variable;
    ArbSymbol* aliasTarget;
    ArbUsagePair* usage;
    uint32_t inputSlot;
    uint32_t flags;  // bit 0: fragment TEMP referenced after a full colour write
    ArbSymbol* previous;
    ArbSymbol* next;
};

// Vertex-program variable: what a symbol is bound to.
struct ArbVariable {
    uint32_t kind;
    uint32_t index;
    uint32_t countWord;  // bits 0-29 count, bit 30 relatively addressed, bit 31 array
    int32_t* registers;  // one word per element (pool 12)
};
constexpr uint32_t kArbCountMask = 0x3FFFFFFF;
constexpr uint32_t kArbRelativeArray = 1u << 30;
constexpr uint32_t kArbArrayFlag = 1u << 31;

// Vertex-program state record. The first word packs kind, group, selector,
// property and row flag in the layout of the binding entry's selector word.
struct ArbStateRecord {
    uint32_t first;
    uint16_t indexSlot;
    uint16_t rowSlot;
    uint32_t stateIndex;
    uint32_t firstRow;
    uint32_t lastRow;
    float values[4];  // literal constants
    ArbStateRecord* next;
    uint32_t ordinal;  // position in the grammar state's list
};
constexpr uint32_t arbStateWord(uint32_t kind, uint32_t group, uint32_t selector, uint32_t property, uint32_t rowFlag) {
    return (kind & 0xF) | (group & 0xFF) << 4 | (selector & 0xFF) << 12 | (property & 0xFF) << 20 |
           (rowFlag & 0xF) << 28;
}
constexpr uint32_t arbStateKind(uint32_t first) { return first & 0xF; }

struct ArbSourceOperand;

struct ArbIndexRecord {
    ArbSourceOperand* address;  // null for absolute addressing
    int32_t offset;
};

struct ArbSourceOperand {
    ArbSymbol* symbol;
    uint32_t element;
    uint32_t swizzle;  // byte i = source component of result component i
    uint32_t modifier;
    ArbIndexRecord* index;
};
constexpr uint32_t kArbIdentitySwizzle = 0x03020100;

struct ArbDestOperand {
    ArbSymbol* symbol;
    uint32_t element;
    uint32_t mask;
};

// Texture targets of texture instructions.
enum ArbTextureTarget : uint8_t {
    kArbTex1D = 1,
    kArbTex2D,
    kArbTex3D,
    kArbTexCube,
    kArbTexRect,
    kArbTexShadow1D,
    kArbTexShadow2D,
    kArbTexShadowRect,
};

struct ArbInstruction {
    uint32_t target;
    uint32_t opcode;
    uint32_t destModifier;
    uint32_t control;
    ArbDestOperand* dest;
    uint32_t sourceCount;
    ArbSourceOperand* sources[4];
    ArbSourceOperand* predicate;
    uint8_t textureUnit;
    uint8_t textureTarget;
    uint32_t samplerDecl;
    uint32_t coordMask;
    uint32_t conditionUpdate;
    uint32_t grammarFlag;
    ArbInstruction* previous;
    ArbInstruction* next;
};

// Instruction and operand field numbers of the grammar's setters.
enum ArbInstructionField : uint32_t {
    kArbFieldOpcode = 1,
    kArbFieldDestModifier = 2,
    kArbFieldControl = 3,
    kArbFieldTexUnit = 4,
    kArbFieldTexTarget = 5,
    kArbFieldSourceCount = 8,
    kArbFieldSource0 = 9,
    kArbFieldGrammarFlag = 13,
    kArbFieldDest = 19,
    kArbFieldPredicate = 20,
    kArbFieldConditionUpdate = 22,
};
enum ArbOperandField : uint32_t {
    kArbOperandSwizzle = 14,
    kArbOperandModifier = 15,
    kArbOperandIndex = 17,
    kArbOperandSymbol = 18,
    kArbOperandMask = 21,
    kArbIndexAddress = 6,
    kArbIndexOffset = 7,
};

struct ArbHashTable;

struct ArbSymbolTable {
    ArbParseContext* ctx;
    ArbHashTable* hash;
    ArbSymbol* first;
    ArbSymbol* last;
    ArbSymbol* current;
};

struct ArbInstructionList {
    ArbParseContext* ctx;
    ArbInstruction* first;
    ArbInstruction* last;
    ArbInstruction* current;
    ArbInstruction** textureList;
    uint32_t textureCount;
    uint32_t* tokens;
    uint32_t tokenCount;
};

// Grammar words shared by the vertex grammar actions and legalisation.
struct ArbGrammarState {
    uint32_t tokenLength;
    uint32_t legalisedSources;
    uint32_t attributeUsage[16];
    uint32_t declarationMode;
    uint32_t nextTemporary;
    uint32_t addressCount;
    ArbStateRecord* currentRecord;
    ArbStateRecord* firstRecord;
    ArbStateRecord* lastRecord;
    uint32_t recordCount;
    uint32_t negativeOffsets;
    uint32_t flags;  // kArbPositionInvariant
    int32_t reservedTemps[3];
};

// The vertex program declared ARB_position_invariant: result.position is
// written by the fixed transform and must not be written by the program.
constexpr uint32_t kArbPositionInvariant = 1u << 0;

struct ArbParserState;
using ArbParserFn = uint32_t (*)(ArbParseContext*);
using ArbScannerResetFn = void (*)(void*);

struct ArbParserState {
    ArbParseContext* ctx;
    ArbParserFn parse;
    ArbScannerResetFn resetScanner;
    char* text;
    uint32_t textLength;  // program length + 3
    uint32_t readPosition;
    int32_t errorIndex;
    char* errorToken;  // 256 characters plus a terminator
    int32_t errorLine;
    int32_t errorColumn;
    ArbGrammarState* grammar;
};
constexpr uint32_t kArbErrorTokenSize = 256;

struct ArbProgramInfo {
    ArbParseContext* ctx;
    ArbParamBinding* firstBinding;
    ArbParamBinding* lastBinding;
    uint32_t constRegisters;
    ArbBindingElement** literals;
    uint32_t literalCount;
    uint32_t* firstInput;
    uint32_t* lastInput;
    uint32_t* firstSampler;
    uint32_t* lastSampler;
    uint32_t temporaries;
    uint32_t addressRegisters;
    uint32_t partialColorWrite;
    uint32_t colorRewriteFlag;
    ArbSymbol* resultSymbols[8];
    uint32_t resultMasks[8];
    uint32_t fullColorWrite;
    ArbSymbol* registeredResults[8];
    uint32_t texCoordSetMask;
    uint32_t* texCoordOutMasks;
    uint32_t fogOptions;
    uint32_t bindingCount;
    uint32_t inputCount;
};

struct ArbPoolSet;

struct ArbParseContext {
    uint32_t target;
    ArbSymbolTable* symbols;
    ArbInstructionList* instructions;
    ArbPoolSet* pools;
    ArbParserState* parser;
    ArbProgramInfo* info;
    uint32_t options;
};

// Error indices of the report table.
enum ArbError : int32_t {
    kArbErrNone = -1,
    kArbErrSyntax = 0,
    kArbErrDuplicate = 1,
    kArbErrUndefined = 3,
    kArbErrRange = 4,
    kArbErrRangeOrder = 5,
    kArbErrArrayIncomplete = 6,
    kArbErrArraySize = 7,
    kArbErrAttribConflict = 8,
    kArbErrRegisterKind = 9,
    kArbErrSwizzle = 10,
    kArbErrMask = 11,
    kArbErrScalar = 12,
    kArbErrTooManyConsts = 14,
    kArbErrTooManyTemps = 15,
    kArbErrFixedPool = 16,
    kArbErrSymbolKind = 17,
    kArbErrDivisible = 18,
    kArbErrTooManyAddress = 19,
    kArbErrUnsupported = 20,
};
