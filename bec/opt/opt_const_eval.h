// The constant evaluator: what one IR instruction produces when every source
// is a known constant, bit for bit as the EU computes it. Constant folding
// and the lattice propagation ask it per component; it changes nothing but
// its output and keeps no state.
#pragma once

#include <cstdint>

struct IrInstr;
struct IrOperand;
struct ScmDataStruct;

// Four 32-bit lanes of raw bits: IEEE singles for float opcodes, integers
// for integer ones.
struct FoldVec4 {
    uint32_t x, y, z, w;
};

// 0: folded; `result` then holds a copy of source 0 (a constant-register
// copy) or the four result lanes in its component words. 1: not foldable,
// `result` unchanged.
uint32_t optFoldEvaluateInstr(ScmDataStruct* ds, const IrInstr* instr, IrOperand* result);
// The rule of the opcode over three source vectors; 1 when the opcode, code,
// mode or conversion has no rule (nothing written).
uint32_t optFoldEvaluateOp(const IrInstr* instr, FoldVec4* result, const FoldVec4 sources[3]);
void optFoldApplySourceModifier(FoldVec4* v, uint32_t modifier, bool integer);
void optFoldScaleResult(FoldVec4* v, uint32_t scaleCode);
void optFoldApplyResultModifiers(FoldVec4* v, uint32_t flags, bool integer);
