// What the memory loads, stores and atomics share: the kinds of memory
// operand, the coordinate count of a view, the operand that names a view,
// the marks a compile leaves for the binding that follows, and the building
// of one unit instruction from its parts.
#pragma once

#include <cstdint>

#include "bec/il/il_instr.h"

struct ScmContext;
struct ScmDataStruct;
struct IrInstr;

constexpr uint32_t ILT_TGSM = 78;

// Predicates with a fixed role: the lane execution mask (IR 8192, IL
// 6656.x) and its alternative under the client's robustness option (IR
// 7168, IL 6400.x).
constexpr uint32_t ILT_GUARD_PREDICATE = 8192;
constexpr uint32_t ILT_ROBUST_PREDICATE = 7168;
constexpr uint32_t ILT_IL_LANE_PREDICATE = 6656;
constexpr uint32_t ILT_IL_ROBUST_PREDICATE = 6400;

// The driver constant buffer of view sizes and per-view parameters.
constexpr uint32_t ILT_VIEW_PARAM_BUFFER = 18;

// Coordinate count of a UAV, TGSM block or resource: 0 when undeclared.
uint32_t iltCoordCount(const IlInstr* instr, uint32_t type, uint32_t reg);
// The declared dimension of a view (range table with a binding table).
uint32_t iltViewDimension(ScmDataStruct* ds, uint32_t reg);
// The TGSM block of register `reg`, or null when it was never declared.
struct ScmTgsmEntry;
const ScmTgsmEntry* iltTgsmEntry(ScmDataStruct* ds, uint32_t reg);
void iltMarkTgsmUsed(ScmDataStruct* ds, uint32_t reg);
// A view used (relative: every declared view) when there is no binding table.
void iltMarkViewUsed(ScmDataStruct* ds, uint32_t reg, bool relative);

// The operand that names a view: an immediate (its number) or, for a view
// chosen at run time, the index operand (plus the constant part, added into
// a new temporary).
struct IltViewOperand {
    IlSource src;
    bool dynamic;
};
int iltViewOperand(ScmContext* ctx, const IlInstr* instr, bool relative, uint32_t reg, uint32_t indexSlot,
                   uint32_t directValue, IltViewOperand* out, IrInstr** cursor);

// One unit instruction: the parts a handler fills, then emitted with
// iltEmitUnitInstr.
struct IltUnitInstr {
    uint32_t opcode;
    IlDest dst;  // a store's data register too
    IlSource src[3];
    uint32_t sources;
    uint32_t repeat;
    uint32_t maskCode;    // written (or stored) components - 1
    uint32_t element[3];  // element numbers of the sources
    uint8_t noRepeat[3];  // the source stays on its first dword
    uint32_t guard;       // 0: unguarded; else the predicate register
    bool ilPredicate;     // guarded through IL predicate 6656.x instead
    uint32_t unit;
    bool dynamicUnit;
    bool isSigned;
    bool sharedMemory;  // counterOp 2
    uint32_t subOp;
    uint32_t coordMask;  // reductions: (1 << count) - 1
    bool counterAccess;
};
IltUnitInstr iltUnitInstr(uint32_t opcode);
// 1, or 0 when an operand cannot be mapped or no instruction can be had;
// *emitted (when given) receives the instruction.
int iltEmitUnitInstr(const IlInstr* base, const IltUnitInstr& u, IrInstr** cursor, IrInstr** emitted = nullptr);

// A step of the handler's own: no predicate, no result modifier, no repeat.
IlInstr iltMemoryStep(const IlInstr* in, uint32_t operands);
// t.mask = value (iltTranslateMov).
int iltMoveToTemp(ScmContext* ctx, const IlInstr* in, uint32_t t, uint32_t mask, const IlSource& value,
                  IrInstr** cursor);
// t.x = a + b (IADD, IADDI for an immediate b).
int iltAddToTemp(ScmContext* ctx, const IlInstr* in, uint32_t t, uint32_t comp, const IlSource& a, const IlSource& b,
                 IrInstr** cursor);
// t.x = a >> shift (unsigned).
int iltShiftToTemp(ScmContext* ctx, const IlInstr* in, uint32_t t, const IlSource& a, uint32_t shift, IrInstr** cursor);
// t.x = a * b + c through iltTranslateUmad, its multiply reading a's dword only.
int iltMadToTemp(ScmContext* ctx, const IlInstr* in, uint32_t t, const IlSource& a, const IlSource& b,
                 const IlSource& c, IrInstr** cursor);
// iltFoldSampleIndex: the sample index of a multisample view folded into x.
int iltFoldSampleIndex(ScmContext* ctx, const IlInstr* in, IrInstr** cursor, uint32_t view, uint32_t address,
                       uint32_t scratch, bool array);
