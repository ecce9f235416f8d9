// Issue groups: the records that gather what the pairing checks need of one
// to three instructions the EU issues as one code word, the trial groups
// built from copies when two groups are to be joined, the rule matcher and
// the per-rule and per-class checks that decide whether the joined group is
// legal, and the commit of a legal trial into the real instructions.
#pragma once

#include <cstdint>

#include "bec/ir/ir_types.h"

struct ScmDataStruct;

constexpr uint32_t SCHED_GROUP_CONSTS = 9;
constexpr uint32_t SCHED_SLOT_CONSTS = 4;
constexpr uint32_t SCHED_GROUP_STEP = 64;

struct SchedGroupSub {
    uint8_t instr;  // 0xFF: not set yet
    int32_t span;
};

struct SchedGroupSlot {
    uint8_t first;
    uint32_t used;
    int32_t span;  // -1: an accumulating member
    SchedGroupSub subs[2];
    uint8_t subCount;
    uint32_t genReads, genWrites, predReads, predWrites, k33Writes, k33Reads, k10Reads, k10Writes;
    uint32_t constCount;
    uint32_t consts[SCHED_SLOT_CONSTS];
    int32_t guardReg;  // -1: unguarded
    uint32_t guardNegate;
};

struct SchedGroup {
    IrInstr* instrs[3];
    uint8_t instrCount;
    SchedGroupSlot slots[3];
    uint32_t genReads, genWrites;
    uint32_t predReads, predWrites;
    uint32_t k10Reads, k10Writes;
    uint32_t k33Reads, k33Writes;
    uint32_t constCount;
    uint32_t consts[SCHED_GROUP_CONSTS];  // bits 1-31 constant register, bit 0 a kind-22 read
    uint32_t indexedCount;
    uint32_t slotCount;
    uint32_t index;
    int32_t node;
    uint32_t free;
};

// The records of a program and the three scratch instructions trials are
// built in.
struct SchedGroupPool {
    SchedGroup* records;
    uint32_t count;
    uint32_t capacity;
    IrInstr scratch[3];
};

// Pair candidate orders.
constexpr uint8_t SCHED_ORDER_NATURAL = 0;
constexpr uint8_t SCHED_ORDER_SWAP = 1;
constexpr uint8_t SCHED_ORDER_ROTATE = 2;
constexpr uint8_t SCHED_ORDER_APPLIED = 3;
constexpr uint8_t SCHED_PAIR_SOLE_USE = 0x01;
constexpr uint8_t SCHED_PAIR_VIA_SFWDD = 0x02;

struct SchedPairCandidate {
    uint32_t kind;
    int32_t reg;      // -1: forwards nothing
    int32_t newKind;  // 18 SFWDD, 5 IFWD, -1 none
    uint32_t srcMask;
    IrInstr* producer;
    IrInstr* consumer;
    uint8_t ruleId;
    uint8_t ruleClass;
    uint8_t orderState;
    uint8_t orderApplied;
    uint8_t flags;
};

// ---- Records.
void schedInitGroup(SchedGroup* group, uint32_t index);
int32_t schedNewGroup(ScmDataStruct* ds, uint32_t* outIndex);
int32_t schedNewGroupIndex(ScmDataStruct* ds);
SchedGroup* schedGroupAt(ScmDataStruct* ds, int32_t index);
void schedReleaseGroup(SchedGroup* group, uint32_t keep);
void schedReleaseGroupAt(ScmDataStruct* ds, int32_t index);
void schedFreeAllGroups(ScmDataStruct* ds);
void schedReleaseGroupPool(ScmDataStruct* ds);
SchedGroup* schedBuildGroup(ScmDataStruct* ds, SchedGroup* group, IrInstr* first, IrInstr* last, uint32_t replaceGuard);
int32_t schedGroupOf(ScmDataStruct* ds, IrInstr* instr);
int32_t schedComponentSpan(const ScmDataStruct* ds, const IrInstr* instr, int32_t source);
void schedSaveKinds(IrInstr* instr);
uint32_t schedWritesReadBy(const IrInstr* a, const IrInstr* b);

// ---- Trials.
uint32_t schedApplyOrder(IrInstr** instrs, uint8_t* classes, uint32_t count, uint32_t permuteSlots,
                         SchedPairCandidate* candidate);
uint32_t schedNextOrder(const SchedGroup* producer, const SchedGroup* consumer, SchedPairCandidate* candidate);
uint32_t schedMatchGroups(const SchedGroup* producer, const SchedGroup* consumer, SchedPairCandidate* candidate);
uint32_t schedBuildTrialGroup(ScmDataStruct* ds, const SchedGroup* producer, const SchedGroup* consumer,
                              SchedGroup* trial, SchedPairCandidate* candidate);
uint32_t schedTryOrder(ScmDataStruct* ds, const SchedGroup* producer, const SchedGroup* consumer, SchedGroup* trial,
                       SchedPairCandidate* candidate);
uint32_t schedTryPair(ScmDataStruct* ds, SchedPairCandidate* candidate);
int32_t schedCommitPair(ScmDataStruct* ds, SchedPairCandidate* candidate);
void schedShareOperands(IrInstr** instrs, uint32_t count, uint32_t ruleId);
uint32_t schedForwardedSourceMask(ScmDataStruct* ds, SchedPairCandidate* candidate);
uint32_t schedUnlinkForwardedUses(ScmDataStruct* ds, SchedPairCandidate* candidate);

// ---- Rules.
uint32_t schedRuleMatch(IrInstr* const* instrs, const uint8_t* classes, uint32_t count, uint32_t forwarding,
                        uint32_t sfwdd);
uint32_t schedRuleClass(uint32_t ruleId);
uint32_t schedCheckRule(ScmDataStruct* ds, const SchedGroup* trial, const SchedPairCandidate* candidate);
uint32_t schedClassCheck(ScmDataStruct* ds, const SchedGroup* trial, const SchedPairCandidate* candidate);
uint32_t schedConstReadConflict(const SchedGroup* group);
uint32_t schedCheckClassPlain(ScmDataStruct* ds, const SchedGroup* trial, const SchedPairCandidate* candidate);
uint32_t schedCheckClassIfwd(ScmDataStruct* ds, const SchedGroup* trial, const SchedPairCandidate* candidate);
uint32_t schedCheckClassSfwddAlu(ScmDataStruct* ds, const SchedGroup* trial, const SchedPairCandidate* candidate);
uint32_t schedCheckClassSfwddSpecial(ScmDataStruct* ds, const SchedGroup* trial, const SchedPairCandidate* candidate);
uint32_t schedCheckClassSpecial(ScmDataStruct* ds, const SchedGroup* trial, const SchedPairCandidate* candidate);
uint32_t schedCheckClassMemory(ScmDataStruct* ds, const SchedGroup* trial, const SchedPairCandidate* candidate);
uint32_t schedCheckClassCondMove(ScmDataStruct* ds, const SchedGroup* trial, const SchedPairCandidate* candidate);
bool schedIsDoubleOrWide(uint32_t opcode);
bool schedHasRegSources(uint32_t opcode);
uint32_t schedKindPlainSource(uint32_t kind);
uint32_t schedKindPlainOrForward(uint32_t kind);
uint32_t schedKindSpecialSource(uint32_t kind);
uint32_t schedKindSpecialOrConst(uint32_t kind);

using SchedCheckFn = uint32_t (*)(ScmDataStruct* ds, const SchedGroup* trial, const SchedPairCandidate* candidate);
struct SchedRuleRecord {
    uint64_t id;
    SchedCheckFn check;
};
// 55 rule records and the end record, then the 7 class records.
constexpr uint32_t SCHED_RULE_RECORDS = 56;
constexpr uint32_t SCHED_CLASS_RECORDS = 7;
extern const SchedRuleRecord schedRuleTable[SCHED_RULE_RECORDS + SCHED_CLASS_RECORDS];
inline const SchedRuleRecord* schedClassCheckTable() { return schedRuleTable + SCHED_RULE_RECORDS; }
