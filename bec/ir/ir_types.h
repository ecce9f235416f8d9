// The records of the IR: instructions with their operands, blocks and
// functions, the call links and interface tables between functions, the
// arrays and pools they live in, and the program record of one compile.
#pragma once

#include <cstdint>

#include "bec/il/il_instr.h"

struct IlInstr;
struct BhHeap;
struct ScmCallEntry;

// Register files of operands and destinations.
enum IrRegType : uint32_t {
    IR_REG_GENERAL = 0,
    IR_REG_GENERAL_INDEXED = 1,
    IR_REG_PREDICATE = 2,
    IR_REG_IMMEDIATE = 3,
    IR_REG_INT_FORWARD = 5,
    IR_REG_INPUT = 6,
    IR_REG_PC = 8,
    IR_REG_VOID = 9,
    IR_REG_LINK = 10,
    IR_REG_CC = 11,
    IR_REG_OPB = 12,
    IR_REG_BFR = 13,
    IR_REG_BANK_CONST = 14,
    IR_REG_BANK_CONST_RELATIVE = 15,
    IR_REG_HW_GENERAL = 16,
    IR_REG_HW_PREDICATE = 17,
    IR_REG_FORWARD = 18,
    IR_REG_PREDEFINED = 19,
    IR_REG_RELATIVE = 20,
    IR_REG_CONST = 21,
    IR_REG_CONST_RELATIVE = 22,
    IR_REG_CONST_HW_INDEXED = 23,
    IR_REG_SPECIAL_A = 33,
    IR_REG_LOOP_COUNTER = 34,
    IR_REG_FORWARD_SRC0 = 41,
    IR_REG_FORWARD_SRC1 = 42,
    IR_REG_FORWARD_SRC2 = 43,
};

// A type that reads the value its group partner forwards.
inline bool irIsForwardType(uint32_t t) {
    return t == IR_REG_INT_FORWARD || t == IR_REG_FORWARD || (t >= IR_REG_FORWARD_SRC0 && t <= IR_REG_FORWARD_SRC2);
}

constexpr uint16_t IR_NO_INDEX = 0xFFFF;
constexpr uint32_t IR_NONE = 0xFFFFFFFFu;

struct IrOperand {
    uint32_t reg;
    uint32_t compWords[4];
    uint32_t opType;
    uint64_t valueWords[2];
    uint32_t savedType;
    uint32_t savedReg;  // the register a physical operand named before spilling
    uint32_t mods;      // bit 0 negate, bit 1 absolute
    uint32_t indexType;
    uint16_t indexReg;
    uint16_t indexSel;
    uint32_t chanSel;
    uint8_t elemFlags;
    uint8_t opFlags2;
    uint32_t groupWords[8];
    // The SSA version of the value read (constant folding numbers them; 0
    // elsewhere).
    uint16_t version;
};

struct IrPredSlot {
    uint32_t reg;
    uint32_t enabled;
    uint32_t negated;
    uint32_t spare;
};

// Bits of the instruction's flag bytes.
constexpr uint8_t IR_BRANCH_TARGET = 0x04;  // branchMark: the instruction is a branch target
constexpr uint8_t IR_BLOCK_SPLIT = 0x02;    // branchMark: the block was closed by a split
// listMarks: a private-memory access of the RC form; a lane operation in
// quad mode; a JUMP that holds its target's location.
constexpr uint8_t IR_RC_MARK = 0x01;
constexpr uint8_t IR_QUAD_MARK = 0x02;
constexpr uint8_t IR_LOCATION_MARK = 0x04;
constexpr uint8_t IR_GROUP_PAIRED = 0x40;  // groupFlags: issued together with partner
constexpr uint8_t IR_GROUP_CONT = 0x80;    // groupFlags: group continuation mark
constexpr uint8_t IR_WAIT_LISTED = 0x01;   // listFlags: a block-entry wait point

// Flow kinds that never count as branches when blocks are linked.
constexpr uint32_t IR_FLOW_CALL = 15;
constexpr uint32_t IR_FLOW_CALL_COND = 16;
constexpr uint32_t IR_FLOW_RETURN = 17;
constexpr uint32_t IR_FLOW_PROGRAM_END = 21;
// A branch the whole group takes or leaves together (relabelled by dead-code
// elimination from an if whose condition is uniform), and the jump from an
// if's then part over its else part.
constexpr uint32_t IR_FLOW_UNIFORM = 2;
constexpr uint32_t IR_FLOW_ELSE = 5;
inline bool irIsCallOrReturnKind(uint32_t k) { return k >= IR_FLOW_CALL && k <= IR_FLOW_RETURN; }

// Slots of the position words that register allocation and the optimiser
// keep per instruction; reset to -1.
constexpr uint32_t IR_POSITION_WORDS = 9;

// What the scheduling passes keep on an instruction: its place in the
// dependence graph and issue group, the level the dependence rules give it,
// and the value counts of the pressure accounting.
constexpr uint32_t IR_SCHED_COMPONENTS = 8;
struct IrInstr;
struct IrSchedFields {
    uint32_t schedLevel;
    int32_t schedNode;  // -1: in no node
    int32_t schedSlot;
    int32_t schedNodeBuilt;
    int32_t schedSlotBuilt;
    int32_t groupIndex;  // -1: in no group record
    int32_t groupSlot;
    uint8_t pairClass;
    uint8_t lastUseMask[IR_SCHED_COMPONENTS];  // per component: source positions that end a counted value
    uint8_t countedDefMask;                    // per component: the destination starts a counted value
    int32_t regChange;
    int32_t regTouched;
    int32_t regChangeLeft;
    int32_t useCount;
    int32_t fixedDst;
    int32_t pressureAfter, pressurePeak, touchedAfter, touchedPeak;
    int32_t issueCycle;
    struct SchedNodeSlot* waitConsumers;
    uint32_t waitConsumerCount;
    uint32_t waitProducerCount;
    IrInstr* nextOutstanding;
    IrInstr* savedOutstanding;
    IrInstr* nextWaitListed;
};

struct IrInstr {
    uint32_t opcode;  // EU opcode word; bits 0-1 the source count
    uint32_t spare0;
    uint32_t dstReg;
    uint16_t dstComp;
    uint16_t dstSub;
    uint32_t dstMapWords[4];
    uint32_t dstType;
    int32_t dstSavedType;
    uint32_t dstSavedReg;   // the register a physical destination named before spilling
    uint32_t dstIndexType;  // register type of the destination's index (34: the loop counter)
    uint32_t dstResultMod;  // the IL destination's result modifier (bit 0 saturate)
    uint32_t dstShift;      // the IL destination's result shift
    uint32_t dstWord;
    uint16_t dstIndexReg;
    uint16_t dstIndexSel;
    void* passPointer;
    uint8_t dstFlags;     // bits 3-4: written components - 1
    uint16_t dstVersion;  // the SSA version of the value written
    // Listing marks (IR_RC_MARK, IR_QUAD_MARK, IR_LOCATION_MARK).
    uint8_t listMarks;
    IrOperand src[3];
    IrPredSlot pred[4];
    // How flattening guards the instruction with its block's predicate:
    // bits 1-2 (irGuardMode), see IR_GUARD_*.
    uint8_t guardMode;
    // The instruction that opens the innermost construct around this one;
    // null outside every construct.
    IrInstr* constructOpen;
    uint32_t seq;
    uint32_t positionWords[IR_POSITION_WORDS];
    uint32_t passWordsA[4];
    uint8_t branchMark;
    uint8_t flagsA[3];
    uint8_t groupFlags;
    uint8_t groupFlags2;  // bits 2 and 5 copied; bit 0 group member mark
    uint8_t splitFlags;   // bit 1: splitFlags proper; bits 0-1 set on reset
    uint8_t unitGroup;    // bits 0-5 unit, bits 6-7 group
    uint8_t suffixFlags[3];
    uint32_t passWordsB[2];
    IrInstr* loopEnd;
    uint32_t subOp;
    // FCMP: with IR_COMPARE_PAIRS its repeat makes one value of several
    // components only above 1, as DPTFP's and DPTFX's does.
    uint8_t compareMode;
    uint32_t counterOp;
    uint32_t counterInc;
    uint32_t lpcSel;
    uint32_t imm;
    uint32_t sampExt;
    uint8_t repeatFlags;
    uint8_t repeatFlags2;  // keeps bits 2, 3, 6 and 7 on reset
    uint32_t passWordsC[2];
    uint32_t targetSeq;
    IrInstr* target;
    uint64_t passWord64;
    uint32_t ifaceIndex;
    uint32_t callSite;
    IrInstr* pendingTarget;
    uint32_t flowKind;
    uint32_t repeat;
    // A reciprocal and the multiplies that take its result carry one tag: in
    // a vertex shader such a multiply issues after every earlier RCP of its
    // tag whose tag kind is 3. -1: no tag.
    int32_t rcpTag;
    uint32_t rcpTagKind;
    // Bit 0: the instruction is a wait point at the start of its block that
    // waits for results from before the block (IR_WAIT_LISTED).
    uint8_t listFlags;
    uint32_t delaySlot;
    IrInstr* partner;
    uint64_t passWordsD[2];
    uint64_t code[2];  // the encoded 128-bit word
    IrInstr* next;
    IrInstr* prev;
    IrInstr* loopParent;
    IrInstr* flowLink;  // the next branch waiting in the same flow-control chain
    uint32_t passWordsE[2];
    uint32_t funcIndex;
    uint32_t blockIndex;
    uint32_t issueOrder;
    void* attachment;
    uint32_t* liveDefs;    // definitions live here, kept by register allocation
    IrInstr* servedInstr;  // the instruction an index addition was made for
    IrInstr* spillLink;    // a spill store (PM_WR): the first reload of the value it stores
    // Sampler fields: resource slot (bits 4-11 of slotWord) and space key;
    // operandCount bit 2 takes the dimension from the instruction, bits 4-7
    // the last address component.
    // Bits 0-3 of slotWord: the written components; bits 12-17 the sampler.
    uint32_t samplerSlotWord;
    uint8_t samplerSpace;
    uint8_t samplerOperandCount;
    uint8_t samplerDimension;
    // What the encoder reads besides operands: sample options (bit 2 texture
    // and bit 3 sampler index in a register, bits 4-7 coordinate count), the
    // texture and sampler heaps, the gather component, encoding options (bit 2
    // double precision, bit 3 bit-field option, bit 4 resource slot in a
    // register, bits 6-7 global-memory access), bit 0 DEALI option and bits
    // 1-2 link-register select, constant-slot immediate (bit 1; bits 2-3 go
    // to the patch record), sample/ILD/EMIT options, destination half (bit 0),
    // conversion formats and the PACK/UNPACK position. (The upper half of
    // subOp is the EMIT's first component.)
    uint8_t sampleFlags;
    uint8_t sampleHeaps;
    uint8_t gatherComp;
    uint8_t encodeFlags;
    uint8_t encodeFlags2;
    uint8_t constFlags;
    uint8_t opModeFlags;
    uint8_t dstFlags2;
    // Bit 3: the instruction asks for the unit slot in its u# bits; bit 6:
    // the last interpolation of the program.
    uint8_t slotRequest;
    uint32_t opFormat;
    uint32_t opFormat2;
    uint32_t opPos;
    // The instructions that compute a relatively addressed operand's index.
    IrInstr* dstIndexInstr;
    IrInstr* srcIndexInstr[3];
    // Encoding results: the slot word, the final position and the code word.
    uint64_t slotWord;
    uint32_t finalIndex;
    uint32_t bundleIndex;
    IrSchedFields sched;
};
// Guard modes: the block predicate in a guard slot; no guard; for SEL and
// FFB the predicate taken as an operand instead of a guard.
constexpr uint32_t IR_GUARD_SLOT = 0;
constexpr uint32_t IR_GUARD_NONE = 1;
constexpr uint32_t IR_GUARD_OPERAND = 2;
inline uint32_t irGuardMode(const IrInstr* i) { return (i->guardMode >> 1) & 3u; }
// Bits of the encoder's option bytes.
constexpr uint8_t IR_SAMPLE_DYNAMIC_TEXTURE = 0x04;
constexpr uint8_t IR_SAMPLE_DYNAMIC_SAMPLER = 0x08;
inline uint32_t irSampleCoordCount(const IrInstr* i) { return i->sampleFlags >> 4; }
constexpr uint8_t IR_COMPARE_PAIRS = 0x04;
// flagsA[0] of an index addition: its sum is final, no range base is added.
constexpr uint8_t IR_INDEX_ADD_FINAL = 0x01;
// flagsA[2] of a unit instruction: it reaches the append and consume
// counters (unit 15).
constexpr uint8_t IR_COUNTER_ACCESS = 0x80;
constexpr uint8_t IR_ENCODE_DOUBLE = 0x04;
constexpr uint8_t IR_ENCODE_BF_OPTION = 0x08;
constexpr uint8_t IR_ENCODE_DYNAMIC_SLOT = 0x10;
constexpr uint8_t IR_CONST_FROM_SLOT = 0x02;
constexpr uint8_t IR_UNIT_SLOT_REQUEST = 0x08;
constexpr uint8_t IR_LAST_INTERPOLATION = 0x40;
// Bits of groupFlags and groupFlags2 the scheduler's pairing sets.
constexpr uint8_t IR_GROUP_COMBINE_NEXT = IR_GROUP_CONT;
constexpr uint8_t IR_GROUP2_SEPARATE_PAIR = 0x01;
constexpr uint8_t IR_GROUP2_COMBINE_MOVE_NEXT = 0x02;
constexpr uint8_t IR_GROUP2_KEEP_REPEAT = 0x20;

// The resolved predicate lives in the fourth guard slot: register, pending
// word, condition and the special-predicate word.
constexpr uint32_t IR_RESOLVED_PRED = 3;
constexpr uint32_t IR_GUARD_SLOTS = 3;
constexpr uint32_t IR_ENTRY_PREDICATE = 8192;
// Flag-byte bits the optimiser and the data-flow framework read.
constexpr uint8_t IR_SIGNED = 0x08;         // branchMark: the integer operation is signed
constexpr uint8_t IR_CHECK = 0x10;          // branchMark: wait for a result before this instruction
constexpr uint8_t IR_CHECK_SAVED = 0x20;    // branchMark: the wait mark as the first graph build found it
constexpr uint8_t IR_LONG_LATENCY = 0x20;   // suffixFlags[0]: the result must be waited for
constexpr uint8_t IR_WAIT_COUNTS = 0x01;    // splitFlags: the check counts
constexpr uint8_t IR_SETS_CC = 0x08;        // groupFlags2: sets the condition-code predicates
constexpr uint8_t IR_KEEP_REACHING = 0x40;  // repeatFlags2: a guarded reader keeps reaching
// Operand modifier byte (elemFlags).
constexpr uint8_t IR_READS_LONG_LATENCY = 0x01;
constexpr uint8_t IR_NO_REPEAT = 0x02;
constexpr uint8_t IR_INPUT_TABLE_READ = 0x40;
// Half-precision marks: a source's second flag byte, the destination flags.
constexpr uint8_t IR_SRC_HALF = 0x01;
constexpr uint8_t IR_DST_HALF = 0x80;
inline uint32_t irOperandCount(const IrOperand& o) { return ((o.elemFlags >> 2) & 0xF) + 1; }
inline uint32_t irWriteMaskCode(const IrInstr* i) { return (i->dstFlags >> 3) & 3; }

// Data-flow records of one register class: one definition per written
// component, one use per component read, and webs of definitions that share
// readers (the units register allocation colours). Lists link by index; all
// ones ends a list.
struct DfPendingNode;
struct DfDefinition {
    uint32_t reg;        // for an array member: the array's base register
    uint32_t component;  // which written component, or the input component
    uint32_t kind;       // DF_KIND_* bits, component position and count
    uint16_t group;      // value group, or the array number
    uint8_t groupFlags;  // DF_GROUP_* bits
    IrInstr* instr;      // DF_NO_INSTR for the entry predicate
    uint32_t web;
    uint32_t nextInBucket;
    uint32_t nextInWeb;
    uint32_t firstUse;
    uint32_t longLatency;
    uint32_t nextOfReg;      // the next definition of the same register, in its bucket's order
    DfPendingNode* pending;  // guarded redefinitions met while linking uses
    uint32_t pendingStamp;   // the block walk the pending list belongs to
};
struct DfPendingNode {
    uint32_t def;
    IrInstr* instr;
    uint32_t active;
    DfPendingNode* next;
    DfPendingNode* nextInBlock;  // every node of the block walk
};
struct DfUse {
    IrInstr* instr;  // DF_END_OF_PROGRAM for the end-of-program reader
    uint32_t nextUse;
    uint32_t nextWebUse;
    uint32_t slot;  // 0-2 sources, 3 store data, 4 destination, 5 predicate, 255 link
    uint8_t component;
};
struct DfWeb {
    uint32_t firstDef;
    uint32_t userWords[2];
    uint32_t firstUse;
    uint32_t node;      // the allocator's graph node of the web
    uint32_t assigned;  // after allocation: hardware predicate, or component (half register when half)
    uint32_t longLatency;
    uint32_t markWord;
    uint8_t precision;  // 1: half precision
};

// Per-block vectors of a flow problem: A generated or upward-exposed, B killed
// or used-or-defined (B holds A), C the in set or the live-out set.
struct DfBlockEntry {
    uint32_t block;
    uint32_t* a;
    uint32_t* b;
    uint32_t* c;
    uint32_t queued;
    uint32_t lowPriority;
};
struct DfFlowRecord {
    DfBlockEntry* entries;
    uint32_t entryCount;
    uint32_t entryCapacity;
    uint64_t storageBytes;  // sized in 64 bits: definitions x blocks can pass 4 GB
    uint32_t* storage;      // the entry vector first
    uint32_t* exitVector;
    uint32_t* firstBlockVector;
    uint32_t* entryOfBlock;  // block index to entry index, all ones unlisted
};

constexpr uint32_t DF_NONE = 0xFFFFFFFFu;
constexpr uint32_t DF_BUCKETS = 256;
// Definition kind bits; bits 4-12 the component position, 13-18 the count.
constexpr uint32_t DF_KIND_GROUPED = 0x1;
constexpr uint32_t DF_KIND_INPUT = 0x2;
constexpr uint32_t DF_KIND_ARRAY = 0x4;
constexpr uint32_t DF_KIND_LOAD = 0x8;
inline uint32_t dfKindPosition(uint32_t kind) { return (kind >> 4) & 0x1FF; }
inline uint32_t dfKindCount(uint32_t kind) { return (kind >> 13) & 0x3F; }
inline uint32_t dfKindWith(uint32_t kind, uint32_t position, uint32_t count) {
    return (kind & ~0x7FFF0u) | (position & 0x1FF) << 4 | (count & 0x3F) << 13;
}
// Value-group flags.
constexpr uint8_t DF_GROUP_MULTI = 0x01;
constexpr uint8_t DF_GROUP_COMPLETE = 0x02;
constexpr uint8_t DF_GROUP_UNIFORM = 0x04;
constexpr uint8_t DF_GROUP_RENUMBERED = 0x08;
constexpr uint8_t DF_GROUP_READ_BY_LOAD = 0x10;
constexpr uint8_t DF_GROUP_FROM_LOAD = 0x20;
// Readers and writers that are not instructions.
inline IrInstr* const DF_NO_INSTR = reinterpret_cast<IrInstr*>(~uintptr_t(1));
inline IrInstr* const DF_END_OF_PROGRAM = reinterpret_cast<IrInstr*>(~uintptr_t(2));

struct IrLinkList {
    uint32_t count;
    uint32_t head;
    uint32_t tail;
};
// One record of a link list, in the growable array of its function.
struct IrLinkRecord {
    int32_t value;
    uint32_t next;  // all ones ends the list
    uint32_t extra;
};
static_assert(sizeof(IrLinkRecord) == 12);
struct IrLinkArray {
    IrLinkRecord* records;  // first: the array grows through the client
    uint32_t used;
    uint32_t capacity;
};

constexpr uint32_t IR_MAX_PREDS = 128;

// A phi node of a block: the register, its components (bits 0-3 of flags)
// with their versions, and one operand per value that reaches the block.
struct IrPhiOperand {
    uint32_t type;
    uint32_t reg;
    uint8_t present;  // bit c: the operand has component c
    uint16_t versions[4];
    IrPhiOperand* next;
};
struct IrPhiNode {
    uint32_t type;
    uint32_t reg;
    uint8_t flags;
    uint16_t versions[4];
    IrPhiOperand* operands;
    IrPhiNode* next;
};

struct IrBlock {
    uint32_t inUse;
    uint32_t visited;
    uint32_t cleared0;
    uint32_t dead;
    uint32_t closeMark;
    uint32_t closeGroup;
    uint32_t optWord0;
    uint32_t hasSampling;
    uint32_t closedWord;
    uint32_t flowKind;
    uint32_t cleared1;
    IlInstr* firstIl;
    IlInstr* lastIl;
    IrInstr* firstIr;
    IrInstr* lastIr;
    uint32_t succ[2];
    uint32_t preds[IR_MAX_PREDS];
    IrLinkList pdomList;
    IrLinkList ipdomList;
    IrLinkList thirdList;
    IrPhiNode* phiList;
    // Predicated flattening: the control-dependence and predicate-group
    // lists, the block's predicate and entry predicate, the chain of blocks
    // sharing one predicate, how far an idle run under the predicate reaches
    // (held-until flag, block and whether the block returns), the call word,
    // and whether the block is guarded by its predicate's complement.
    IrLinkList cdList;
    IrLinkList groupList;
    uint32_t hasPred;
    uint32_t predNum;
    uint32_t hasEntryPred;
    uint32_t entryPredNum;
    uint32_t chainFirst;
    uint32_t chainNext;
    uint32_t heldFlag;
    uint32_t heldUntil;
    uint32_t heldReturn;
    uint32_t callWord;
    uint32_t takeComplement;
    uint32_t optWords[4];
    uint32_t nestDepth;
    uint32_t lastChild;
    uint32_t prevSibling;
    uint32_t minusOneWord;
    uint32_t enclosing;
    uint32_t optWords2[4];
    uint32_t runIndex;
    // Scheduling: the highest node level of the block's graph, and whether
    // the block writes the predicate the output slice is marked from.
    uint32_t schedMaxLevel;
    uint8_t holdsSliceTarget;
    // Nonzero: the scheduling passes leave the block as it is.
    uint32_t skip;
    // Nonzero: the block ends in a branch whose condition is the same in
    // every invocation (flow kind 2), or in the jump over the else part of
    // such a branch; predicated flattening keeps it a branch.
    uint32_t uniform;
    // Nonzero: the block's writes of the shader inputs kill nothing that
    // reaches it (liveness keeps the earlier input values).
    uint32_t hold;
};

// A block's node in its function's dominator tree.
struct IrBlockList {
    IrBlock* block;
    IrBlockList* parent;  // the immediate dominator
    IrBlockList* firstChild;
    IrBlockList* nextSibling;
};

// Entry and exit records come first in every block array.
constexpr uint32_t IR_ENTRY_BLOCK = 0;
constexpr uint32_t IR_EXIT_BLOCK = 1;
constexpr uint32_t IR_FIRST_BLOCK = 2;

struct IrFunction {
    uint8_t flags;
    uint8_t flags2;
    uint32_t id;
    IlInstr* firstIl;
    IlInstr* lastIl;
    IrInstr* firstIr;
    IrInstr* lastIr;
    uint32_t callSites;
    uint32_t condCallSites;
    IrBlock* blocks;
    uint32_t blockCapacity;
    uint32_t blockCount;
    uint32_t switchCount;
    uint32_t ifCount;
    uint32_t loopCount;
    uint32_t callerHead;
    uint32_t calleeHead;
    // Call-graph analysis.
    uint32_t minDepth;  // -1 until reached
    uint32_t maxDepth;  // -1: unbounded (recursion)
    uint32_t visitMark;
    uint32_t* reachRow;
    uint64_t analysisWords[12];
    uint32_t optWords[48];  // words of the optimiser and the allocator
    // Data-flow: the record of the current class, class 0's, and the one
    // classes 1 and 2 share.
    DfFlowRecord* flow;
    DfFlowRecord flow0;
    DfFlowRecord flow12;
    const uint32_t* calleeBits;  // one bit per function; null: none marked
    // The register the function saves its return address in when no call
    // depth names one; 0 until assigned.
    uint32_t saveReg;
    // The function's loop-register slot plus one; 0 until its first loop
    // register or the first call that hands it the caller's aL.
    uint32_t alSlot;
    // Predicated flattening: the predicate numbers handed to the function,
    // and its link records while the step runs.
    uint32_t predCount;
    IrLinkArray links;
};
// The function array is allocated at this stride.
constexpr uint32_t IR_FUNCTION_RECORD_BYTES = 552;
static_assert(sizeof(IrFunction) <= IR_FUNCTION_RECORD_BYTES);

struct IrCallLink {
    uint32_t other;
    uint32_t callSite;
    uint32_t next;
};
static_assert(sizeof(IrCallLink) == 12);

struct IrInterface {
    uint32_t words[5];  // word 2: function-table count, word 4: first function-table entry
};
struct IrFunctionTable {
    uint32_t bodyCount;
    uint32_t firstBody;
    uint32_t nextTable;
};
struct IrBodyEntry {
    uint32_t function;
    uint32_t word1;
    uint32_t nextBody;  // bits 0-30
};

// Array of fixed-size elements carved from the block heap: chunked (every
// chunk the same capacity, never moved) or doubling (moved as it grows,
// addressed by index only).
struct IrArray {
    uint8_t* storage;
    uint32_t capacity;
    uint32_t count;
    uint32_t elementSize;
    uint32_t mode;  // 1 chunked, 0 doubling
    IrArray* nextChunk;
};
constexpr uint32_t IR_ARRAY_DOUBLING = 0;
constexpr uint32_t IR_ARRAY_CHUNKED = 1;
// Room behind each storage block; a chunked array keeps its next chunk's
// header there.
constexpr uint32_t IR_ARRAY_SPARE = 32;
static_assert(sizeof(IrArray) <= IR_ARRAY_SPARE);

// Fixed-size elements with a free list, chunks through the client.
struct IrPool {
    uint32_t elementSize;
    uint32_t perChunk;
    uint32_t left;
    uint8_t* nextUnused;
    void* freeList;
    void* chunks;
};

struct IrQueue {
    IrPool pool;
    uint32_t itemSize;
    void* first;
    void* last;
};

// Guard combinations already made in the block being walked.
struct PredComboEntry {
    uint32_t valid;
    uint32_t reg;
    uint32_t cond;
    uint32_t slotMask;
    uint32_t conds[3];
    uint32_t regs[3];
};
constexpr uint32_t IR_PRED_CACHE_ENTRIES = 8;
struct PredComboCache {
    uint32_t ring;
    PredComboEntry entries[IR_PRED_CACHE_ENTRIES];
};

// The definitions of one register, first and last in its bucket's order.
struct DfRegChain {
    uint32_t reg;  // DF_NONE: a free entry
    uint32_t head;
    uint32_t tail;
};
// The first definition of a register that one instruction writes, in its
// chain's order; DF_NONE - 1 when the chain must be walked for it (a
// definition moved between registers or instructions).
struct DfInstrDef {
    const IrInstr* instr;  // null: a free entry
    uint32_t reg;
    uint32_t def;
};
struct DfClassTables {
    uint32_t buckets[DF_BUCKETS];
    uint32_t bucketTails[DF_BUCKETS];
    // The chains of each register, by an open hash of its number: the
    // buckets mix many registers, and a long program's lookups along them
    // would be quadratic. Without the table (it could not grow) the lookups
    // walk the buckets.
    DfRegChain* regChains;
    uint32_t regChainCapacity;  // a power of two, or 0
    uint32_t regChainCount;
    bool regChainsLost;  // with the instruction index below
    DfInstrDef* instrDefs;
    uint32_t instrDefCapacity;
    uint32_t instrDefCount;
    IrArray defs;
    IrArray uses;
    IrArray webs;
    uint32_t groupedWebs;
    uint32_t inputWebs;
    uint32_t arrayWebs;
};
constexpr uint32_t IR_REG_CLASSES = 3;

// Declaration and range tables of the operand utilities.
struct IrDeclEntry {
    uint8_t flags;
    uint16_t key;   // the indexable temporary's id
    uint16_t size;  // its element count
    uint32_t translationWords[3];
};
struct IrRangeEntry {
    uint32_t kind;
    uint16_t key;
    uint16_t first;
    uint16_t count;
    uint8_t spare[2];
    uint32_t dimension;
    uint32_t stride;
    uint32_t returnType;
};
static_assert(sizeof(IrRangeEntry) == 24);
constexpr uint32_t IR_TABLE_GROWTH = 16;
struct IrTable {
    void* entries;
    uint32_t count;
    uint32_t capacity;
};

// Sampler registers of model 1-3 programs (s0-s15).
constexpr uint32_t IR_MAX_SAMPLERS = 16;

struct IrArrayBase {
    uint32_t arrayFirstReg;
    uint32_t arrayBase;
};

// Structured flow the translation walk has opened and not closed yet. A
// branch waits in its construct's entry until the closing instruction gives
// it a target; chained branches link through IrInstr::flowLink.
constexpr uint32_t IR_FLOW_STACK_DEPTH = 64;
// Pads of a texture-matrix group: two before a three-row instruction.
constexpr uint32_t IR_TEX_PADS = 2;
struct IrIfEntry {
    IrInstr* branch;
    IrInstr* elseBranch;
};
struct IrLoopEntry {
    IrInstr* head;
    uint32_t counterReg;  // the temporary with the count, start and step of a model 1-3 loop
    IrInstr* continueChain;
    IrInstr* breakChain;
};
struct IrSwitchEntry {
    IrInstr* caseCursor;  // the next case test a case label binds
    IrInstr* exitBranch;
    IrInstr* breakChain;
    IrInstr* lastCase;  // the case test the latest case label bound
};

// The parameter block of the last sample request that needed one: a later
// request with the same coordinate operand reuses it, and the immediates
// already placed in it.
struct IrSampleCache {
    uint32_t type;
    uint32_t reg;
    uint32_t swizzle[4];
    uint32_t block;
    uint32_t values[4];
    uint32_t last;
    uint8_t valid;
    uint8_t reuse;
};

// One of a hull shader's two input tables: which input slots it covers and,
// four bits per slot, which of their components it carries.
constexpr uint32_t IR_HULL_INPUT_SLOTS = 32;
struct IrHullInputTable {
    uint32_t slotMask;
    uint32_t compBits[IR_HULL_INPUT_SLOTS * 4 / 32];
};

// Copies known at a point of the program (copy propagation and value
// numbering): one entry per copied component, chained by source and by
// destination register (number mod 256: long straight code keeps thousands of
// copies alive, and every write walks its register's two chains); killed
// entries stay chained until a walk passes them.
constexpr uint32_t OPT_COPY_CHAINS = 256;
struct OptCopyEntry {
    uint32_t dst;
    uint32_t src;
    uint32_t dstType;
    uint32_t srcType;
    uint32_t nextBySrc;
    uint32_t nextByDst;
    uint32_t valid;
    uint32_t numbered;  // made for a copy that value numbering created
    uint32_t negated;
    uint32_t isFmov;
    IrInstr* instr;
};
struct OptCopyTable {
    OptCopyEntry* entries;
    uint32_t capacity;
    uint32_t count;
    uint32_t srcHeads[OPT_COPY_CHAINS];
    uint32_t dstHeads[OPT_COPY_CHAINS];
};

struct IrProgram {
    // Element pools of the IR's small records.
    IrPool smallPool;
    IrArray ilPool;
    IrArray irPool;
    uint32_t tempCount;
    uint32_t samplerTypes[IR_MAX_SAMPLERS];
    uint8_t structFlags;
    uint8_t progFlags;
    // Dataflow: the current class and the tables of the three classes.
    DfClassTables* current;
    DfClassTables classes[IR_REG_CLASSES];
    uint32_t regClassCurrent;
    uint32_t nextGroup;   // value groups; back to 0 when webs are formed
    uint32_t* funcOrder;  // one function index per function
    IrPool pendingPool;   // DfPendingNode records, reset per block
    uint32_t lowerTemp;   // the lowering-temporary counter
    uint32_t predRenameBound;
    // Predicates added by predicated flattening (the base of its numbers).
    uint32_t extraPredicates;
    // Web renaming: its temporaries counted from 0 per compile, and the
    // predicate counter's value when it began.
    uint32_t renamedTemps;
    uint32_t renameFirstNew;
    PredComboCache predCache;
    // A lowering pass without a failure result could not insert an
    // instruction; the pipeline stops after that pass.
    uint8_t lowerOutOfMemory;
    // Set with the mark when what failed was no allocation (a chain build
    // past the group limit): the status the compile ends with instead.
    int32_t lowerFailure;
    // Functions and their tables.
    IrFunction* functions;
    uint32_t funcCount;
    uint32_t bodyCount;
    uint32_t interfaceCount;
    uint32_t functionTableCount;
    IrInterface* interfaces;
    uint32_t interfaceCapacity;
    IrFunctionTable* functionTables;
    uint32_t functionTableCapacity;
    IrBodyEntry* bodies;
    uint32_t bodyCapacity;
    IrCallLink* callLinks;
    uint32_t callLinkCapacity;
    uint32_t callLinkCount;
    uint32_t* reachability;
    // Per function the dominator-tree nodes of its blocks; null until made.
    IrBlockList** blockLists;
    uint32_t* orderScratch;
    uint32_t leastRecursiveDepth;
    uint32_t programWords[3];
    uint32_t callSiteTotal;  // call sites of the interfaces declared so far
    IrTable declarations;
    IrTable ranges;
    uint32_t regBudget;
    uint32_t regGroupBudget;
    const uint32_t* icbData;
    uint32_t icbEntries;
    uint32_t hsPhase;
    uint32_t forkInstances;
    uint32_t joinInstances;
    uint32_t hsMaxOutputCp;
    uint32_t hsMaxOutputPatch;
    // The lanes one hull patch occupies (1, 4 or 16).
    uint32_t phaseLanes;
    // Patch-constant outputs the fork and join phases declare: bit 4r + c
    // of a set is component c of register r; a register set has bit r when
    // any component of r is in the set.
    uint32_t forkOutputSet[4];
    uint32_t joinOutputSet[4];
    uint32_t forkRegSet;
    uint32_t joinRegSet;
    // Hull inputs read and written through the two tables and the last slot
    // either covers; indexed inputs count from the input base slot.
    IrHullInputTable hullInputs[2];
    uint32_t lastHullInputSlot;
    uint32_t inputBaseSlot;
    // Register-number counters.
    uint32_t tempCounter;
    uint32_t tempCounter2;
    uint32_t tempBase;
    uint32_t counter12135;
    uint32_t predCounter;
    uint32_t predHanded;    // how many of the 64 virtual predicate numbers were handed out
    uint32_t predOverflow;  // the next predicate number past them, 0 until needed
    uint32_t spillCounter;
    uint32_t laterRegCounter;
    // The translation walk: an allocation failed inside a handler; the
    // branches to the end of the main program that flow control recorded;
    // the patch outputs hull phases write.
    uint8_t walkOutOfMemory;
    // The sources of the pad instructions of a model 1.x texture-matrix
    // group, in program order, until the group's last instruction.
    IlSource texPads[IR_TEX_PADS];
    uint32_t texPadCount;
    uint32_t stackReg;      // the register of the subroutine stack
    uint32_t saveRegCount;  // save registers handed out one by one
    uint32_t alSlotCount;   // loop-register slots handed out
    uint32_t curFunction;   // the function the walk is in
    IrInstr** pendingExits;
    uint32_t pendingExitCount;
    uint32_t hsWrittenOutputs;
    // First and last slot of the input and output arrays; spill loads.
    uint32_t inputRangeFirst, inputRangeLast, outputRangeFirst, outputRangeLast;
    uint32_t spillLoads;
    // Facts of the IL passes: a compute program declares raw or structured
    // views; the highest sampler declared (-1 none); discards inside
    // subroutines; the loop depth the square-root rewrite walks at (the
    // translation walk then counts its open loops in it).
    uint8_t rawStructuredViews;
    int32_t highestSampler;
    uint32_t subroutineDiscards;
    uint32_t loopDepth;
    // Open ifs, loops and switches of the translation walk.
    uint32_t ifDepth;
    uint32_t switchDepth;
    IrIfEntry ifStack[IR_FLOW_STACK_DEPTH];
    IrLoopEntry loopStack[IR_FLOW_STACK_DEPTH];
    IrSwitchEntry switchStack[IR_FLOW_STACK_DEPTH];
    IrSampleCache sampleCache;
    // Scheduler, allocator and encoder.
    uint32_t scheduleMode;
    uint32_t indexWords[3];
    uint32_t oneCount;
    void* scratchBlocks[2];
    void* extraTable;  // the constant-patch records (ScmConstPatchRecord)
    uint32_t extraCount;
    // Register allocation: the next predicate number for reloads (0 until
    // the first allocation picks a start above every front-end number), and
    // the zeroing moves of staging registers at the program start.
    uint32_t nextPredicateReg;
    uint32_t stagingInitCount;
    // The output (or patch-constant) slot whose register the pass-through
    // layout hands to the declaration entry of the pass-through range.
    uint32_t passThroughSlot;
    // Indexed arrays after allocation: first register and physical base.
    IrArrayBase* arrayTable;
    uint32_t arrayCount;
    // Encoding met an allocated array or index register that the tables do
    // not describe; the compile is refused.
    uint8_t encodeInconsistent;
    // Constant loads finalisation lowered into immediate moves.
    uint32_t loweredConstLoads;
    // Functions entered through a table: the encoder records the code word
    // of each one's first instruction; the output copy hands the table to
    // the data struct.
    ScmCallEntry* callTable;
    uint32_t callTableCount;
    // Copy propagation: the copies of the block being rewritten, and every
    // copy of the program numbered for the available-copies sets.
    OptCopyTable copyLocal;
    OptCopyTable copyGlobal;
    // Per function, GEN, KILL and IN of every block (by block number), w
    // words each, while the global pass runs.
    uint32_t** copyBlockSets;
    uint32_t copySetWords;
    // The scheduler's state of the pass that runs (one at a time) and the
    // issue-group records with the trial scratch instructions.
    struct SchedState* sched;
    struct SchedGroupPool* groupPool;
    // A scheduling step rewrote which instruction reads which definition:
    // the data-flow tables are built again before the pass returns.
    uint32_t schedReanalyse;
    // The memory-operation pass ran (its own byte: bit 6 of progFlags marks
    // blocks split for length).
    uint8_t memOpsScheduled;
    // Constant folding's SSA view and lattice while the pass runs; null
    // outside it.
    struct FoldState* fold;
};
