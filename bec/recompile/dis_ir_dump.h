// The IR dump: the intermediate representation of a compile as text lines
// in the EU listing's columns, for debugging. Lines go to the sink the
// caller passes (none: they are dropped).
#pragma once

#include <cstdint>

#include "bec/recompile/dis_eu_listing.h"

struct IlInstr;
struct IrInstr;
struct IrOperand;
struct IrPhiNode;
struct ScmDataStruct;

void disDumpIrFunction(ScmDataStruct* ds, uint32_t function, uint32_t withTargets, const DisLineSink* sink = nullptr);
void disDumpIrFunctionBlocks(ScmDataStruct* ds, uint32_t function, uint32_t withTargets,
                             const DisLineSink* sink = nullptr);
void disDumpIrBlock(ScmDataStruct* ds, uint32_t function, uint32_t block, uint32_t withTargets,
                    const DisLineSink* sink = nullptr);
// Returns the number of functions.
uint32_t disDumpIlAndIr(ScmDataStruct* ds, const DisLineSink* sink = nullptr);
void disDumpIlWithIr(ScmDataStruct* ds, const IlInstr* in, const DisLineSink* sink = nullptr);
void disDumpFinalIr(ScmDataStruct* ds, const DisLineSink* sink = nullptr);
// Walks the caller and callee lists of every function to their ends; it
// forms no text.
void disDumpCallTables(ScmDataStruct* ds);
// `line` is DIS_LINE_BYTES long.
void disFormatIrInstr(ScmDataStruct* ds, const IrInstr* instr, char* line, uint32_t finalPosition, uint32_t numbering);
void disFormatIrSource(uint32_t position, uint32_t opcodeWord, const IrOperand* operand, const uint16_t* version,
                       uint32_t shift, uint32_t versionToken, char* line, uint32_t comma, uint32_t shiftAllowed,
                       uint32_t offsetAllowed, uint32_t predicateNot, uint32_t numbering);
// One phi node: its register and version, then at most nine operands that
// carry its lowest component.
void disFormatPhi(const IrPhiNode* phi, char* line);
