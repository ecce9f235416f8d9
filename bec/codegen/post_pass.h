// The pass over finished EU code that makes it safe to issue on a chip that
// does not interlock every dependence: waits for long-latency results
// (CHECK words, the CHK bit, GE/SRE tags), issue delays for fixed-latency
// results (DEC fields, NOP words), and the rebuild that moves branches,
// fixups and call entries to the new positions.
#pragma once

#include <cstdint>

struct ScmDataStruct;

// A register operand of a decoded instruction; count 0 means absent.
struct PostOperand {
    uint32_t bank;
    uint32_t reg;
    uint32_t half;
    uint32_t highHalf;
    uint32_t single;  // one register for every repetition
    uint32_t count;
};

struct PostInstr {
    uint32_t key;       // opcode key
    uint32_t op;        // the instruction set's opcode word of the key
    uint64_t word;      // the unpacked instruction word
    uint8_t predicate;  // bits 2-5 the predicate register, 6 its negation, 1 the SM_REDU option
    int32_t repeat;
    int32_t branchOffset;  // code words, -1 for non-branches
    uint8_t checkAll;      // a CHECK without BLD or ROV
    PostOperand src[4];    // sources A-D
    PostOperand dst;
};

struct PostWaitNode {
    uint32_t placement;  // 1 front (before the group), 0 back (behind it)
    PostWaitNode* next;
    uint32_t mask;  // check types
};

struct PostGroup {
    uint8_t isTarget;
    uint8_t isCallTarget;
    uint32_t groupIndex;
    uint32_t tagTypes;
    uint32_t instrCount;
    PostInstr instrs[3];
    PostWaitNode* waitNodes;
    uint8_t separatePair;
    uint8_t pairedGroup;
    uint8_t checkInGroup;
    int32_t minAge;
    int32_t stall;
    uint8_t displaceHigh;
    int32_t innerStall;
    int32_t innerStallAfter;
    uint8_t checkBit;
};

struct PostBlock {
    uint32_t first;
    uint32_t last;
};

struct PostDef {
    uint32_t group;
    uint32_t slot;
    uint32_t reg;
    uint32_t bank;
    int32_t firstUse;
    uint32_t half;
    uint32_t halfIndex;
};

struct PostUse {
    uint32_t group;
    uint32_t reg;
    uint32_t bank;
    int32_t next;
};

// A long-latency operation of one check type in one block and the group
// before which it must have completed (its wait point). Producers whose
// waits would share a completion counter form a run: only the last of a run
// is tagged, and a wait is needed only where the counter changes.
struct PostProducer {
    uint32_t group;
    int32_t waitIndex;
    int32_t counter;
    uint32_t isNew;
    uint32_t isRunEnd;
    uint32_t type;
};

struct PostWaitPoint {
    int32_t group;
    int32_t producer;
    int32_t counter;
    uint32_t needed;
    uint32_t type;
};

// The span of one counter: from a new producer to its wait.
struct PostInterval {
    int32_t counter;
    int32_t startGap;
    int32_t endGap;
    uint32_t start;
    uint32_t end;
};

// Completion counters one check type can have live at once.
constexpr uint32_t POST_COUNTER_LIMIT = 15;

// Tagged long-latency operations of one check type that have issued and
// not been waited for.
struct PostTypeRing {
    uint32_t head;
    uint32_t tail;
    uint32_t count;
};

struct PostState {
    PostDef* defs;
    uint32_t defCount;
    PostUse* uses;
    uint32_t useCount;
    uint32_t useCapacityNow;
    PostBlock* blocks;
    uint32_t blockCapacity;
    uint32_t blockCount;
    PostWaitNode* waitNodePool;
    uint32_t poolCapacity;
    uint32_t poolGroupCount;
    uint32_t waitNodeCount;
    uint32_t destCapacity;
    uint32_t useCapacity;
    int32_t addedCheckWords;
    int32_t addedNopWords;
    PostGroup* groups;
    uint32_t groupCount;
    PostTypeRing typeRings[8];
    // Issue timing: cycles since each register of bank 0 was last written
    // and the opcode that wrote it (0 none, POST_UNKNOWN_WRITER at a branch
    // target, where any path may have written it just before). Kept across
    // blocks that are entered only from the code in front of them.
    int32_t ages[256];
    uint32_t writers[256];
};
constexpr uint32_t POST_UNKNOWN_WRITER = 1;

// Check types: the unit whose completion a wait is for.
enum PostCheckType : uint32_t {
    POST_SMP = 0,
    POST_SFU = 1,
    POST_SM = 2,
    POST_LS = 3,
    POST_ILD = 4,
    POST_BLD = 5,
    POST_SMPSRC = 6,
    POST_LSSRC = 7,
    POST_NO_TYPE = 10,
};

// The pass; fromCompile 1 from the compile pipeline (the compile's fixups,
// the new word count kept in the data struct), 0 from the recompiler.
int32_t postInsertWaits(ScmDataStruct* ds, void* code, uint32_t wordCount, uint32_t fromCompile);

// Steps, in the order the pass runs them.
int32_t postDecodeGroups(ScmDataStruct* ds, const uint64_t* words, uint32_t n, PostGroup* groups, uint32_t groupCount);
uint32_t postEstimateCapacity(ScmDataStruct* ds, PostState* state);
int32_t postAllocTables(ScmDataStruct* ds, PostState* state);
void postFreeTables(ScmDataStruct* ds, PostState* state);
int32_t postFormBlocks(ScmDataStruct* ds, PostState* state);
int32_t postMarkBranchTargets(ScmDataStruct* ds, PostGroup* groups, uint32_t groupCount);
uint32_t postGroupEndsBlock(const PostGroup* groups, uint32_t index);
int32_t postRunBlocks(ScmDataStruct* ds, PostState* state);
int32_t postBuildDefUse(ScmDataStruct* ds, PostState* state, const PostBlock& block);
int32_t postPlaceChecksInBlock(ScmDataStruct* ds, PostState* state, const PostBlock& block);
uint32_t postCheckType(const PostInstr& instr, uint32_t type);
void postCheckFlushAtBlockEnd(PostState* state, const PostBlock& block);
// Counter numbering of one type's producers, which `postCollectProducers`
// left in group order with wait point i belonging to producer i. On return
// both arrays are in wait order (producer i still owns wait point i) with
// counters, new and run-end marks and needed waits; 0 or 0x8007000E.
int32_t postNumberProducers(ScmDataStruct* ds, PostProducer* producers, PostWaitPoint* waits, uint32_t n);
void postMarkNewProducers(PostProducer* producers, const PostWaitPoint* waits, uint32_t n);
// Counters for more than POST_COUNTER_LIMIT intervals: the first run length
// whose colouring keeps at most that many live; 0 or 0x8007000E.
int32_t postAssignCounters(ScmDataStruct* ds, PostInterval* intervals, uint32_t n);
void postMarkRunEnds(PostProducer* producers, PostWaitPoint* waits, uint32_t n);
PostWaitNode* postAddWaitNode(PostState* state, uint32_t group, uint32_t type, uint32_t placement);
int32_t postComputeDelaysInBlock(ScmDataStruct* ds, PostState* state, const PostBlock& block);
int32_t postRebuildCode(ScmDataStruct* ds, void* code, PostState* state, uint32_t wordCount, uint32_t fromCompile);
void postBuildCheckWord(const PostWaitNode* node, uint64_t word[2]);

// Opcode classes the steps share, by the instruction set's order.
bool postInRange(uint32_t op, uint32_t first, uint32_t last);
bool postIsSample(uint32_t op);
bool postIsLsOp(uint32_t op);
bool postIsStore(uint32_t op);
bool postIsLongLatency(uint32_t op);
bool postIsAluOp(uint32_t op);
bool postHasWideResult(uint32_t op);
bool postWritesRegister(uint32_t op);
// The front or back node of a group, or null.
PostWaitNode* postFindNode(const PostGroup& g, uint32_t placement);
// Stalls of two or more cycles are written as NOP words of up to four
// issues each.
uint32_t postNopWordsFor(int32_t stall);
