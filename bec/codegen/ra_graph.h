// Register allocation records: the interference graph both allocators
// colour (one node per web of the register class being allocated), the
// per-web words the allocators leave in the data-flow web table, and the
// helpers the allocation files share. Encoding reads colours from here:
// `DfWeb::assigned` is a hardware predicate for class 1 and a register
// component (a half register for a half web) for class 0.
#pragma once

#include <cstdint>

#include "bec/ir/ir_types.h"
#include "bec/opt/df_framework.h"

struct ScmDataStruct;

// Node state bits.
constexpr uint8_t RA_NODE_REMOVED = 0x01;
constexpr uint8_t RA_NODE_SPILLED = 0x02;
constexpr uint8_t RA_NODE_HALF = 0x10;
constexpr uint32_t RA_NO_COLOUR = 0xFFFFFFFFu;
constexpr uint32_t RA_NEVER_SPILL = 0xFFFFFFFFu;

struct RaNode {
    uint32_t degree;
    uint8_t state;
    uint32_t reg;     // register of the web's representative definition
    uint32_t colour;  // RA_NO_COLOUR until coloured
    uint32_t web;
    uint32_t cost;
    uint32_t defFlags;  // the definition's kind word: group, interface, array, load bits, position, width
    uint16_t group;
    uint32_t defAux;  // the definition's group flags
};

struct RaGraph {
    RaNode* nodes;
    uint32_t* matrix;    // dimension rows of rowWords words, symmetric, no diagonal
    uint32_t* coloured;  // one bit per node
    uint32_t dimension;
    uint32_t rowWords;
    uint32_t nodeCount;
    uint32_t groupWebs;
    uint32_t interfaceWebs;
    uint32_t arrayWebs;
    uint32_t spillCount;
};

// Internal status of a colouring that left nodes uncoloured; never leaves
// the allocators.
constexpr int32_t RA_E_UNCOLOURED = int32_t(0x80004001u);

int32_t raGraphAlloc(ScmDataStruct* ds, RaGraph* g);
int32_t raGraphFree(ScmDataStruct* ds, RaGraph* g);
void raSetEdge(RaGraph* g, uint32_t a, uint32_t b, bool on);
bool raInterferes(const RaGraph* g, uint32_t a, uint32_t b);
void raAddEdgesToLive(RaNode* nodes, uint32_t* matrix, const uint32_t* live, uint32_t words, uint32_t n);
void raRemoveNode(RaGraph* g, uint32_t n);
void raMarkColoured(RaGraph* g, uint32_t n);
int32_t raBuildInterference(ScmDataStruct* ds, RaGraph* g);
void raComputeSpillCosts(ScmDataStruct* ds, RaGraph* g);

inline uint32_t* raRow(const RaGraph* g, uint32_t n) { return g->matrix + uint64_t(n) * g->rowWords; }
inline bool raBit(const uint32_t* v, uint32_t n) { return (v[n >> 5] >> (n & 31)) & 1; }

// The node of web w, or RA_NO_COLOUR.
inline uint32_t raNodeOfWeb(const ScmDataStruct* ds, uint32_t w) {
    if (w == DF_NONE || w >= dfWebCount(ds)) return DF_NONE;
    return dfWebAt(ds, w)->node;
}
inline uint32_t raNodeOfDef(const ScmDataStruct* ds, uint32_t d) {
    return d == DF_NONE ? DF_NONE : raNodeOfWeb(ds, dfDef(ds, d)->web);
}

// Component of a register number at step s of a repeated operand: wraps
// inside the register, the register advancing every four steps.
inline uint32_t raStep(uint32_t n, uint32_t s) { return (n & ~3u) + (s & ~3u) + ((n + s) & 3u); }

// Opcode families the allocators tell apart.
bool raIsSample(uint32_t op);
bool raIsMemoryOrSample(uint32_t op);  // samples, loads, stores, private and shared memory, emits
bool raIsEmit(uint32_t op);
uint32_t raSourceCount(uint32_t op);
inline bool raPaired(const IrInstr* i) { return i && (i->groupFlags & IR_GROUP_PAIRED); }
bool raFirstOfGroup(IrInstr** position);
bool raLastOfGroup(IrInstr** position);

// Register ranges of class 0.
constexpr uint32_t RA_INPUT_FIRST = 0xC6000;
constexpr uint32_t RA_OUTPUT_FIRST = 0xC7000;
constexpr uint32_t RA_PATCH_FIRST = 0xC8000;
constexpr uint32_t RA_ARRAY_FIRST = 0xC9000;

// The loop weight of a block.
uint32_t raBlockDepth(const IrBlock& b);
