// The steps of register allocation the allocation files call across each
// other (the records are in ra_graph.h).
#pragma once

#include <cstdint>

#include "bec/codegen/ra_graph.h"

struct ScmDataStruct;
struct ScmSlotTable;

// Predicates.
bool raPickLowestColour(ScmDataStruct* ds, RaGraph* g, uint32_t node, uint32_t k);
int32_t raColourPredicates(ScmDataStruct* ds, RaGraph* g, uint32_t k);
int32_t raSpillPredicates(ScmDataStruct* ds, RaGraph* g, uint32_t* changedWebs);
int32_t raInsertPredicateReload(ScmDataStruct* ds, IrInstr* use, bool direct, uint32_t fresh, uint32_t spill,
                                bool noGroup);
bool raUseReadsSpillDirectly(const IrInstr* use);
int32_t raUnpairSpilledDef(ScmDataStruct* ds, IrInstr* def);

// General registers.
constexpr uint32_t RA_GROUP_SLOTS = 12;
int32_t raColourGeneral(ScmDataStruct* ds, RaGraph* g, uint32_t limit);
int32_t raPropagateGroupPositions(ScmDataStruct* ds, RaGraph* g);
void raMarkHalfNodes(ScmDataStruct* ds, RaGraph* g);
int32_t raFinalizeHalfRegisters(ScmDataStruct* ds, RaGraph* g);
bool raPickGeneralRegister(ScmDataStruct* ds, RaGraph* g, uint32_t node, uint32_t limit);
bool raPickGeneralRegisterPacked(ScmDataStruct* ds, RaGraph* g, uint32_t node, uint32_t limit);
// The output and patch-constant tables have 48 slots; the entries past them
// belong to the larger input table's shape and are never assigned.
constexpr uint32_t RA_OUTPUT_SLOTS = 48;
// The tables whose registers no new output may take: the output table, and
// the patch-constant table in hull shaders only (no other shader fills it).
uint32_t raHeldOutputTables(ScmDataStruct* ds, ScmSlotTable* tables[2]);
// A web of doubles: written or read by a double-precision instruction, its
// two components must be one even and the next component of one register.
bool raDoubleWeb(ScmDataStruct* ds, uint32_t web);
void raCollectGroupMembers(const RaGraph* g, uint32_t group, uint32_t members[RA_GROUP_SLOTS]);
uint32_t raWebOfOperand(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t mode);

// Input layout.
void raLayoutInputs(ScmDataStruct* ds);
void raLayoutPixelInputsPacked(ScmDataStruct* ds);
void raLayoutPassThrough(ScmDataStruct* ds);

// Precision.
void raLegalisePrecision(ScmDataStruct* ds);
bool raHasHalfPrecision(ScmDataStruct* ds);
uint32_t raInstrKind(const IrInstr* instr);
bool raNeedsUniformPrecision(const IrInstr* instr);
bool raForcedFullOperands(ScmDataStruct* ds, const IrInstr* instr, bool* dst, bool src[3]);
void raSetWebPrecision(ScmDataStruct* ds, IrInstr* instr, bool half);

// An added instruction that copies `guarded`'s guard reads its predicate
// in the class-1 tables too; 0 or 0x8007000E.
int32_t raAddGuardRead(ScmDataStruct* ds, const IrInstr* guarded, IrInstr* copy);

// Spilling to private memory. Physical operand kinds: a general register
// (IR_REG_HW_GENERAL), an indexed range and an indexed constant's register.
constexpr uint32_t RA_KIND_HW_RELATIVE = 35;
int32_t raSpillGeneral(ScmDataStruct* ds, RaGraph* g, uint32_t limit);
void raMarkOverLimit(RaGraph* g, uint32_t limit);

inline uint32_t raGroupPosition(const RaNode& n) { return dfKindPosition(n.defFlags); }
inline uint32_t raWidth(const RaNode& n) { return dfKindCount(n.defFlags); }
