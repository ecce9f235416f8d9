// IL operands into IR operands: register mapping, the slot marks it leaves,
// the shared scalarized emitters and the operand rewrites that run around
// every handler (sources before it, destinations and predicates around it).
#pragma once

#include <cstdint>

#include "bec/il/il_instr.h"

struct ScmContext;
struct ScmDataStruct;
struct ScmSlotTable;
struct IrInstr;
struct IrOperand;

// IL register types the translation names.
enum IltRegType : uint32_t {
    ILT_TEMP = 0,
    ILT_INPUT = 1,
    ILT_CONST = 2,
    ILT_ADDRESS = 3,
    ILT_RAST_OUT = 4,
    ILT_ATTR_OUT = 5,
    ILT_TEXCRD_OUT = 6,
    ILT_CONST_INT = 7,
    ILT_COLOR_OUT = 8,
    ILT_DEPTH_OUT = 9,
    ILT_SAMPLER = 10,
    ILT_CONST_BOOL = 14,
    ILT_LOOP = 15,
    ILT_MISC_INPUT = 17,
    ILT_LABEL = 18,
    ILT_PREDICATE = 19,
    ILT_GENERIC_OUT = 20,
    ILT_GENERIC_IN = 21,
    ILT_IMMEDIATE = 37,
    ILT_TEXCRD_IN = 39,
    ILT_OUTPUT = 41,
    ILT_INDEXABLE = 42,
    ILT_CONST_BUFFER = 43,
    ILT_ICB = 44,
    ILT_NULL = 46,
    ILT_RASTERIZER = 48,
    ILT_INDEXABLE_REGS = 50,
    ILT_THIS = 76,
    ILT_UAV = 77,
    ILT_THREAD_GROUP_SIZE = 92,
};

// Source modifiers (the model 1-3 numbering, used for every input form).
enum IltSrcMod : uint32_t {
    ILT_MOD_NONE = 0,
    ILT_MOD_NEG = 1,
    ILT_MOD_BIAS = 2,
    ILT_MOD_BIAS_NEG = 3,
    ILT_MOD_SIGN = 4,
    ILT_MOD_SIGN_NEG = 5,
    ILT_MOD_COMP = 6,
    ILT_MOD_X2 = 7,
    ILT_MOD_X2_NEG = 8,
    ILT_MOD_DZ = 9,
    ILT_MOD_DW = 10,
    ILT_MOD_ABS = 11,
    ILT_MOD_ABS_NEG = 12,
    ILT_MOD_NOT = 13,
};

// Allowances of a source (its second translation word).
constexpr uint32_t ILT_ALLOW_IMM = 1, ILT_ALLOW_ABS = 2, ILT_ALLOW_NEG = 4, ILT_ALLOW_ABS_NEG = 8;
inline uint32_t& iltAllowances(IlSource& s) { return s.transWords[1]; }

constexpr uint32_t ILT_SWIZZLE_IDENTITY = 0xE4;  // the untouched predicate swizzle

// Program-wide IR numbers.
constexpr uint32_t ILT_INPUT_BASE = 0xC6000;
constexpr uint32_t ILT_OUTPUT_BASE = 0xC7000;
constexpr uint32_t ILT_PATCH_OUT_BASE = 0xC8000;
constexpr uint32_t ILT_ARRAY_BASE = 0xC9000;
constexpr uint32_t ILT_ARRAY_STRIDE = 512;
constexpr uint32_t ILT_OUTPUT_ARRAY_BASE = 0x20C8C00;
constexpr uint32_t ILT_VIEW_INDEX_REG = 12132;
constexpr uint32_t ILT_SPECIAL_REG_BASE = 12134;  // output control point, fork and join instance ids
constexpr uint32_t ILT_ADDRESS_REG_BASE = 12136;
// The loop counter of a function's loop depth d: ILT_LOOP_REG_BASE + d plus
// the function's loop slot times the stride.
constexpr uint32_t ILT_LOOP_REG_BASE = 12151;
constexpr uint32_t ILT_LOOP_SLOT_STRIDE = 64;
constexpr uint32_t ILT_LANE_MASK_PRED = 8192;

// Fixed tables the mapping indexes with numbers from the program.
constexpr uint32_t ILT_CONST_GROUPS = 18;
constexpr uint32_t ILT_CONSTS_PER_GROUP = 16;
constexpr uint32_t ILT_INT_CONST_GROUP = 17;
constexpr uint32_t ILT_BOOL_CONST_GROUP = 16;

// ---- Mapping (one IL register reference into an IR type and number).
struct IltRegRef {
    uint32_t type;
    uint32_t reg;
    uint32_t second;  // constant-buffer slot or array id
    uint32_t component;
    uint32_t relative;
};
struct IltMapped {
    uint32_t type;
    uint32_t reg;
};

int iltMapRegister(const IltRegRef& ref, IltMapped* out, ScmDataStruct* ds, const IlInstr* instr, IrInstr* open,
                   bool mark);
void iltMarkSlotUsed(ScmDataStruct* ds, uint32_t slot, const IltRegRef& ref, bool input);
int iltMapSrcOperand(const IlInstr* instr, uint32_t n, uint32_t channel, IrInstr** cursor, ScmDataStruct* ds);
int iltMapDstOperand(const IlInstr* instr, uint32_t channel, IrInstr** cursor, ScmDataStruct* ds);
int iltStartInstr(const IlInstr* instr, uint32_t opcode, IrInstr** cursor);
uint32_t iltPredicateBank(uint32_t ilPredReg);
// Float-constant groups: reads, and the values a program or client defines.
void iltMarkConstantUsed(ScmDataStruct* ds, uint32_t number, uint32_t mask);
bool iltConstantKnown(const ScmDataStruct* ds, uint32_t number);
void iltDefineConstant(ScmDataStruct* ds, uint32_t number, const uint32_t values[4], bool byDef);
int iltRecordPatchOutputMask(ScmDataStruct* ds, const IlInstr* instr, bool fork);

uint32_t irNewPredicateReg(ScmDataStruct* ds);
// The loop-register slot of a function, handed out on first use: its loop
// counters are ILT_LOOP_REG_BASE + the slot times the stride + the depth.
uint32_t iltLoopSlot(ScmDataStruct* ds, uint32_t function);
// The hull phase the walk is in (1 declarations, 2 control points, 3 fork,
// 4 join; 0 in a subroutine of no phase).
uint32_t iltHullPhaseKind(const ScmDataStruct* ds);
uint32_t irNextUsedInputSlot(const ScmSlotTable* table, uint32_t* slot);
uint32_t irNextFlaggedInputSlot(const ScmSlotTable* table, uint32_t* slot);
uint32_t irPrevUsedInputSlot(const ScmSlotTable* table, uint32_t* slot);
uint32_t irLastUsedInputComponent(const ScmSlotTable* table, uint32_t* slot, uint32_t* component);
uint32_t irLastFlaggedInputComponent(const ScmSlotTable* table, uint32_t* slot, uint32_t* component);

void iltGetInstrRegs(ScmDataStruct* ds, const IrInstr* instr, uint32_t* srcMask, uint32_t srcRegs[3], uint32_t* hasDst,
                     uint32_t* dstReg, uint32_t* repeat);
int iltLoadIndexedConstant(ScmDataStruct* ds, IrInstr* instr, uint32_t n, IrInstr** blockCursor);

// ---- Emitters (Part of every handler's output).
int iltEmitScalarized(const IlInstr* instr, uint32_t opcode, IrInstr** cursor);
int iltEmitScalarized2(const IlInstr* instr, uint32_t opcode, IrInstr** cursor);
int iltEmitScalarized3(const IlInstr* instr, uint32_t opcode, IrInstr** cursor);
int iltEmitScalarized2Signed(const IlInstr* instr, uint32_t opcode, IrInstr** cursor);
int iltEmitOp1(ScmContext* ctx, const IlInstr* instr, uint32_t opcode, IrInstr** cursor);
int iltEmitOp2(ScmContext* ctx, const IlInstr* instr, uint32_t opcode, IrInstr** cursor);
int iltEmitOp3(ScmContext* ctx, const IlInstr* instr, uint32_t opcode, IrInstr** cursor);
struct IltConversion {
    uint32_t width;
    uint32_t format;
    uint32_t mode;
    bool adjust;
};
int iltEmitOp2Cond(ScmContext* ctx, const IlInstr* instr, uint32_t opcode, IrInstr** cursor, IltConversion conv);
int iltEmitOp2SignedCond(ScmContext* ctx, const IlInstr* instr, uint32_t opcode, IrInstr** cursor, IltConversion conv);
int iltEmitOp2Direct(ScmContext* ctx, const IlInstr* instr, IrInstr** cursor, uint32_t opcode, IrInstr* target);
// Completes the open instruction and opens the next; 0 (and the walk's
// out-of-memory mark) when no instruction can be had.
int iltCompleteInstr(IrInstr** cursor, ScmDataStruct* ds);

uint32_t iltToggleSrcNegate(uint32_t mod);
int iltMaterializeImmediateSrc(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor);
int iltMaterializeSrcModifier(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor);
int iltMaterializeIntSrcModifier(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor, bool isSigned);
int iltEmitIntAbs(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
bool iltImmFits16(uint32_t value, bool isSigned);
void iltImmediatesFit16(IlInstr* instr, bool commutative, bool isSigned);

// ---- Source preparation.
int iltPrepareSrcOperands(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);
int iltPrepareIntConstSrc(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor);
int iltPrepareFloatConstSrc(ScmDataStruct* ds, IlInstr* instr, uint32_t n);
int iltPrepareIndexedConstSrc(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor);
int iltPrepareIcbSrc(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor);
int iltPrepareIndexableTempSrc(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor);
// An array kept in private memory: its element e, component c lies at word
// 4 (offset + e) + c of the invocation's share, the offset given on the
// array's first use. `iltPrivateArrayAddresses` computes into new
// temporaries (address[c], component x) the byte address of each component
// c of `mask` of the element the index operand idx picks, plus `element`,
// kept inside the array; 0 when an emitted step fails.
struct IrDeclEntry;
uint32_t iltPrivateArrayOffset(ScmDataStruct* ds, IrDeclEntry* a);
int iltPrivateArrayAddresses(ScmContext* ctx, const IlInstr* instr, IrDeclEntry* a, uint32_t element,
                             const IlSource& idx, uint32_t mask, uint32_t address[4], IrInstr** cursor);
// The same for a fixed element whose words lie past what the immediate
// address of a private-memory access holds (its words from 0x10000 on).
bool iltPrivateWordsPastImmediate(uint32_t offset, uint32_t element);
int iltPrivateFixedAddresses(ScmContext* ctx, const IlInstr* instr, uint32_t offset, uint32_t element, uint32_t mask,
                             uint32_t address[4], IrInstr** cursor);
int iltPrepareInputSrc(ScmContext* ctx, IlInstr* instr, uint32_t n, IrInstr** cursor);

// ---- Destinations and predicates.
struct IltPendingDst {
    IlDest saved[2];
    uint32_t finish[2];
};
int iltPrepareDstOperands(ScmContext* ctx, IlInstr* instr, IltPendingDst* pending, uint32_t* flag0, uint32_t* flag1,
                          IrInstr** cursor);
int iltFinishDstOperands(ScmContext* ctx, ScmDataStruct* ds, IlInstr* instr, IltPendingDst* pending, uint32_t* flag0,
                         uint32_t* flag1, IrInstr** cursor);
int iltDstOverlapsSrc(ScmContext* ctx, const IlInstr* instr, uint32_t d);
int iltWriteIndexableTempDst(ScmContext* ctx, IlInstr* instr, IlDest* saved, uint32_t d, IrInstr** cursor);
int iltApplyInstrPredicate(ScmContext* ctx, IlInstr* instr, IrInstr** cursor);

// ---- Small builders of IL operands for the handlers' local copies.
void iltSetTempDst(IlDest& d, uint32_t reg, uint32_t mask);
void iltSetTempSrc(IlSource& s, uint32_t reg, uint32_t swizzle = ILT_SWIZZLE_IDENTITY);
void iltSetImmSrc(IlSource& s, uint32_t x, uint32_t y, uint32_t z, uint32_t w);
void iltSetSwizzle(IlSource& s, uint32_t swizzle);
// The same as values: a temporary source, an immediate read as .xxxx, a
// temporary destination; and a source's swizzle set to one component.
inline IlSource iltTempSource(uint32_t reg, uint32_t swizzle = ILT_SWIZZLE_IDENTITY) {
    IlSource s{};
    iltSetTempSrc(s, reg, swizzle);
    return s;
}
inline IlSource iltImmediateSource(uint32_t value) {
    IlSource s{};
    iltSetImmSrc(s, value, value, value, value);
    iltSetSwizzle(s, 0);
    return s;
}
inline IlDest iltTempDest(uint32_t reg, uint32_t mask) {
    IlDest d{};
    iltSetTempDst(d, reg, mask);
    return d;
}
inline void iltSplatComponent(IlSource& s, uint32_t comp) { iltSetSwizzle(s, (comp & 3) * 0x55); }
inline ScmDataStruct* iltOwner(const IlInstr* instr) { return instr->ilOwner; }
// Marks an allocation failure for the walk's status.
void iltNoteOutOfMemory(ScmDataStruct* ds);
