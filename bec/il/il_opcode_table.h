// The IL opcode tables: one record per internal opcode with its operand
// counts, the operand parser the readers call, how the translation treats it
// and the weights the sizing walk counts it with.
#pragma once

#include <cstdint>

#include "bec/translate/ilt_handlers.h"

struct IlInstr;
struct IlpReader;

// Operand parser: reads the operands of one instruction from the reader's
// bounded position. The model 4/5 reader passes the addresses of the
// record's destination and source counts, the model 1-3 reader those of its
// two relative-address flags. 1 when the operands were read, 0 to refuse.
using IlParseFn = uint32_t (*)(IlpReader* reader, IlInstr* instr, uint32_t* a, uint32_t* b);

// How the translation treats an opcode: handled by its family's handler,
// accepted without emitting anything, or refused by its check.
enum IlTranslation : uint8_t { IL_TRANSLATED, IL_NOTHING, IL_REJECTED };

struct IlOpcodeDesc {
    uint32_t opcode;
    uint32_t numDst;
    uint32_t isFlow;
    uint32_t numSrc;
    IlParseFn parseOperands;
    IlTranslation translation;
    // Sizing walk: IL records (times 4 for flow opcodes), IR instructions,
    // and whether the IR count is per written component.
    uint8_t ilWeight;
    uint8_t irWeight;
    uint8_t perComponent;
    const char* mnemonic;
    // The translation's handler slots; an empty slot takes the default of
    // the record's treatment (iltHandlersOf).
    IltHandlerFn prepare = nullptr;
    IltCheckFn check = nullptr;
    IltHandlerFn translate = nullptr;
};

constexpr uint32_t IL_MAIN_OPCODES = 350;
constexpr uint32_t IL_DRIVER_FIRST = 640;
constexpr uint32_t IL_DRIVER_OPCODES = 78;  // 640-717
constexpr uint32_t IL_DRIVER_LAST = 715;    // 716 and 717 close the numbering
constexpr uint32_t IL_SM3_LAST = 117;
constexpr uint32_t IL_SM4_FIRST = 128;
constexpr uint32_t IL_SM4_LAST = 349;

// Internal opcodes named by the readers and the program structure.
enum IlOpcode : uint32_t {
    IL_NOP = 0,
    IL_MOV = 1,
    IL_SM3_CALL = 25,
    IL_SM3_CALLNZ = 26,
    IL_SM3_LOOP = 27,
    IL_SM3_RET = 28,
    IL_SM3_ENDLOOP = 29,
    IL_SM3_LABEL = 30,
    IL_SM3_DCL = 31,
    IL_SM3_REP = 38,
    IL_SM3_ENDREP = 39,
    IL_SM3_IF = 40,
    IL_SM3_IFC = 41,
    IL_SM3_ELSE = 42,
    IL_SM3_ENDIF = 43,
    IL_SM3_BREAK = 44,
    IL_SM3_BREAKC = 45,
    IL_SM3_TEXCOORD = 64,
    IL_SM3_TEX = 66,
    IL_SM3_BREAKP = 96,
    IL_SM3_SWZ = 104,
    IL_SM3_CONTINUE = 112,
    IL_SM3_TEX_C = 113,
    IL_SM4_BREAK = 130,
    IL_SM4_BREAKC = 131,
    IL_SM4_CALL = 132,
    IL_SM4_CALLC = 133,
    IL_SM4_CASE = 134,
    IL_SM4_CONTINUE = 135,
    IL_SM4_CONTINUEC = 136,
    IL_SM4_DEFAULT = 138,
    IL_SM4_ELSE = 146,
    IL_SM4_ENDIF = 149,
    IL_SM4_ENDLOOP = 150,
    IL_SM4_ENDSWITCH = 151,
    IL_SM4_IF = 159,
    IL_SM4_LABEL = 172,
    IL_SM4_LOOP = 176,
    IL_SM4_CUSTOMDATA = 181,
    IL_SM4_MOV = 182,
    IL_SM4_RESINFO = 189,
    IL_SM4_RET = 190,
    IL_SM4_RETC = 191,
    IL_SM4_SWITCH = 204,
    IL_SM4_SAMPLE_INFO = 239,
    IL_SM4_INTERFACE_CALL = 248,
    IL_SM4_UBFE = 266,
    IL_SM4_BFI = 268,
    IL_SM4_DCL_THREAD_GROUP = 283,
    IL_DRV_SIGN = 645,
};

const IlOpcodeDesc* ilpLookupOpcodeDesc(uint32_t opcode);
// 0 and the record, or 0x8000FFFF with *out untouched.
int32_t ilpLookupSm3Opcode(const IlOpcodeDesc** out, uint32_t opcode);
int32_t ilpLookupSm4Opcode(const IlOpcodeDesc** out, uint32_t opcode);

// The 28-byte sizing record of an opcode.
struct IlSizingRecord {
    uint32_t opcode;
    int32_t numDst;
    uint32_t isFlow;
    int32_t numSrc;
    int32_t ilWeight;
    int32_t irWeight;
    uint32_t perComponent;
};
static_assert(sizeof(IlSizingRecord) == 28);
IlSizingRecord ilpSizingRecord(uint32_t opcode);
