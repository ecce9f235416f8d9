// The data-flow framework: per register class the definitions of every
// written component, the reads each definition reaches, webs, and the
// reaching-definition and live sets per block, over the whole program at
// once (subroutines included). Register allocation, scheduling and the
// optimiser's passes read these tables; each pass rebuilds them when it
// needs fresh facts.
#pragma once

#include <cstdint>

#include "bec/ir/ir_types.h"

struct ScmDataStruct;

// Register classes: general registers, predicates, the link register.
constexpr uint32_t DF_CLASS_GENERAL = 0;
constexpr uint32_t DF_CLASS_PREDICATE = 1;
constexpr uint32_t DF_CLASS_LINK = 2;

// Register-number ranges the framework treats apart.
constexpr uint32_t DF_SPECIAL_FIRST = 0xC6000;
constexpr uint32_t DF_INPUT_FIRST = 0xC7000;
constexpr uint32_t DF_HULL_INPUT_FIRST = 0xC8000;
constexpr uint32_t DF_ARRAY_FIRST = 0xC9000;
constexpr uint32_t DF_ARRAY_STRIDE = 512;
constexpr uint32_t DF_CC_FIRST = 7184;  // five condition codes, 4 apart
constexpr uint32_t DF_RENAMED_PRED_FIRST = 10240;
// Value groups are 16 bits wide in a definition.
constexpr uint32_t DF_MAX_GROUPS = 0x10000;

// Class selection and the tables.
void dfSelectRegClass(ScmDataStruct* ds, uint32_t regClass);
IrProgram* dfSelectRegClassTables(ScmDataStruct* ds, uint32_t regClass);
int32_t dfResetChains(ScmDataStruct* ds);
// Empties the buckets and the register chains of the current class.
void dfResetBuckets(ScmDataStruct* ds);
int32_t dfBuildChains(ScmDataStruct* ds);
uint32_t dfDefCount(const ScmDataStruct* ds);
uint32_t dfUseCount(const ScmDataStruct* ds);
uint32_t dfWebCount(const ScmDataStruct* ds);
DfDefinition* dfDef(const ScmDataStruct* ds, uint32_t index);
DfUse* dfUseAt(const ScmDataStruct* ds, uint32_t index);
DfWeb* dfWebAt(const ScmDataStruct* ds, uint32_t index);

// Lookups; all ones (or 0 for the yes-no searches) when nothing matches.
uint32_t dfFindDef(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr);
// The first definition whose register number is `reg` itself, by the
// register chains; DF_NONE when it has none or the chains were given up
// (dfRegChainsKept false: the buckets are then what lookups walk).
uint32_t dfFirstDefOfReg(const ScmDataStruct* ds, uint32_t reg);
bool dfRegChainsKept(const ScmDataStruct* ds);
uint32_t dfNextDefOfReg(ScmDataStruct* ds, uint32_t reg, uint32_t* cursor);
uint32_t dfFindUse(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t* def, uint32_t* use);
uint32_t dfNextUse(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t* def, uint32_t* use);
uint32_t dfLookupReg(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t mode);
uint32_t dfLookupRegClass0(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t mode);
uint32_t dfLookupRegClass1(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t mode);
uint32_t dfGetWeb(ScmDataStruct* ds, uint32_t reg, const IrInstr* instr, uint32_t mode);
IrInstr* dfFirstUseInstr(ScmDataStruct* ds, const IrInstr* instr);
uint32_t dfFindWebUseOf(ScmDataStruct* ds, uint32_t web, const IrInstr* instr);

// Keeping the tables right while a pass edits the IR.
void dfFindWebUse(ScmDataStruct* ds, IrInstr* instr, uint32_t slot, IrInstr* newInstr, uint32_t newSlot,
                  uint32_t component, uint32_t newComponent);
void dfUnlinkWebUse(ScmDataStruct* ds, uint32_t web, const IrInstr* instr);
void dfUnlinkUse(ScmDataStruct* ds, uint32_t def, const IrInstr* instr);
uint32_t dfMoveDefToInstr(ScmDataStruct* ds, const IrInstr* instr, IrInstr* newInstr);
void dfAddDefToWeb(ScmDataStruct* ds, uint32_t web, uint32_t def);
// The record at the next free index, zeroed, for the caller to fill; null
// when the table cannot grow.
DfDefinition* dfSpareDef(ScmDataStruct* ds);
// False when the register chains could not grow: the definition is in its
// bucket, but the build cannot go on without the chains' memory.
bool dfAddDef(ScmDataStruct* ds);
// Gives a definition another register number, moving it between buckets and
// register chains (web renaming).
void dfMoveDefToReg(ScmDataStruct* ds, uint32_t def, uint32_t newReg);
// Gives a definition another writing instruction (the lookups by
// instruction follow).
void dfSetDefInstr(ScmDataStruct* ds, uint32_t def, IrInstr* instr);
DfUse* dfNewUse(ScmDataStruct* ds, uint32_t* index);
void dfLinkUse(ScmDataStruct* ds, uint32_t def, uint32_t use);
DfWeb* dfNewWeb(ScmDataStruct* ds, uint32_t* index);

// The two words a web record leaves to its users (A the first, B the
// second), read and written through function pointers by a walk over webs
// that keeps its marks in one of them: it takes one getter and setter pair.
using DfWebWordGet = uint32_t (*)(const DfWeb* web);
using DfWebWordSet = void (*)(DfWeb* web, uint32_t value);
struct DfWebWordAccess {
    DfWebWordGet get;
    DfWebWordSet set;
};
uint32_t optGetFieldA(const DfWeb* web);
void optSetFieldA(DfWeb* web, uint32_t value);
uint32_t optGetFieldB(const DfWeb* web);
void optSetFieldB(DfWeb* web, uint32_t value);
constexpr DfWebWordAccess kDfWebWordA{optGetFieldA, optSetFieldA};
constexpr DfWebWordAccess kDfWebWordB{optGetFieldB, optSetFieldB};

// The float-result test: 1 when the instruction's result (component) is used
// as a floating-point value.
uint32_t dfCheckDefUses(ScmDataStruct* ds, const IrInstr* instr, uint32_t component);

// Flow problems over bit vectors of definitions.
struct DfProblem {
    uint64_t id;
    void (*transfer)(uint32_t* out, const DfBlockEntry& entry, uint32_t words);
    void (*meet)(uint32_t* out, const uint32_t* in, uint32_t words);
    void (*init)(uint32_t* v, uint32_t words);
};
constexpr uint32_t DF_PROBLEM_UNION = 0;
constexpr uint32_t DF_PROBLEM_AVAIL_COPIES = 1;       // copy propagation
constexpr uint32_t DF_PROBLEM_ANTICIPATED_LOADS = 2;  // input-load hoisting
extern const DfProblem dfProblemTable[3];

// Lists a function's blocks in the current flow record, in the reverse of a
// depth-first walk from block 0, and lays out its vectors: the entry and exit
// vectors, then A, B and C per listed block, `words` words each, cleared.
constexpr uint32_t DF_WALK_POSTORDER = 0;
constexpr uint32_t DF_WALK_PREORDER = 1;
int32_t dfPrepareFlowRecord(ScmDataStruct* ds, uint32_t func, uint32_t walk, uint32_t words);
int32_t dfSolveForward(ScmDataStruct* ds, const uint32_t* funcs, uint32_t funcCount, uint32_t bits,
                       const uint32_t* entry, uint32_t problem);
int32_t dfSolveBackward(ScmDataStruct* ds, const uint32_t* funcs, uint32_t funcCount, uint32_t bits,
                        const uint32_t* exit, uint32_t problem);
void dfFreeLiveSets(ScmDataStruct* ds);
// The function order the solvers walk, in the program's order array.
int32_t dfOrderFunctions(ScmDataStruct* ds, bool callersFirst);

// Live sets and the whole-program analysis steps.
int32_t dfComputeLiveSets(ScmDataStruct* ds);
int32_t dfAnalyzeClass0(ScmDataStruct* ds);
int32_t dfAnalyzeAllClasses(ScmDataStruct* ds);

// Bit vectors over definitions.
inline bool dfBit(const uint32_t* v, uint32_t n) { return (v[n >> 5] >> (n & 31)) & 1; }
inline void dfSetBit(uint32_t* v, uint32_t n) { v[n >> 5] |= 1u << (n & 31); }
inline void dfClearBit(uint32_t* v, uint32_t n) { v[n >> 5] &= ~(1u << (n & 31)); }
// The bits from `from` up to before `to`, a word at a time.
inline uint32_t dfRangeMask(uint32_t w, uint32_t from, uint32_t to) {
    const uint32_t lo = from > w * 32 ? from - w * 32 : 0;
    const uint32_t hi = to - w * 32 < 32 ? to - w * 32 : 32;
    return (hi == 32 ? ~0u : (1u << hi) - 1) & ~((1u << lo) - 1);
}
inline void dfSetRange(uint32_t* v, uint32_t from, uint32_t to) {
    for (uint32_t w = from >> 5; from < to && w <= (to - 1) >> 5; ++w) v[w] |= dfRangeMask(w, from, to);
}
inline void dfClearRange(uint32_t* v, uint32_t from, uint32_t to) {
    for (uint32_t w = from >> 5; from < to && w <= (to - 1) >> 5; ++w) v[w] &= ~dfRangeMask(w, from, to);
}
// Visits the set bits from `from` up to before `to` in rising order while
// `visit` answers true.
template <typename Visit>
void dfEachBitIn(const uint32_t* v, uint32_t from, uint32_t to, Visit visit) {
    for (uint32_t w = from >> 5; from < to && w <= (to - 1) >> 5; ++w)
        for (uint32_t bits = v[w] & dfRangeMask(w, from, to); bits; bits &= bits - 1)
            if (!visit(w * 32 + uint32_t(__builtin_ctz(bits)))) return;
}

// Opcode facts the framework shares with the passes.
bool dfIsStore(uint32_t opcode);
bool dfIsLoad(uint32_t opcode);
bool dfIsSampler(uint32_t opcode);
// The instruction is guarded: its resolved predicate is pending and is not
// the entry predicate.
bool dfIsGuarded(const IrInstr* instr);
// Component k of an operand of register number r.
inline uint32_t dfSourceComponent(uint32_t r, uint32_t k) { return ((k & ~3u) + (r & ~3u)) | ((r + k) & 3u); }
inline uint32_t dfDestComponent(uint32_t d, uint32_t k) { return (d & ~3u) | ((d + k) & 3u); }
// Input slot s of a hull input table carries component c.
inline bool dfHullInputCarried(const IrHullInputTable& t, uint32_t s, uint32_t c) {
    const uint32_t bit = 4 * s + c;
    return s < IR_HULL_INPUT_SLOTS && ((t.slotMask >> s) & 1) && ((t.compBits[bit >> 5] >> (bit & 31)) & 1);
}
