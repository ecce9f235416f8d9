// Orders over the blocks of a function and what dominates what: the
// depth-first walks over successor edges, the walk that finds the blocks on
// cycles, the dominator tree and the post-dominator lists. The optimiser,
// the lowering passes and the scheduler all take their orders from here.
#pragma once

#include <cstdint>

#include "bec/ir/ir_types.h"

struct ScmDataStruct;

// Depth-first walks from a block over blocks whose visited word is clear
// (the caller clears the ones it wants walked); each block is appended to
// the list as it is entered (preorder) or left (postorder) and counted.
// 0, or 0x8007000E when the walk's own stack could not be allocated.
int32_t prgDfsPreorder(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t* list, uint32_t* count);
// The preorder walk for callers that carry two words of their own along.
int32_t prgDfsPreorderFrom(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t* list, uint32_t* count, uint32_t,
                           uint32_t);
int32_t prgDfsPostorder(ScmDataStruct* ds, uint32_t func, uint32_t block, uint32_t* list, uint32_t* count);

// The caller's state of the numbering walk: every array holds one entry
// per block record, the discovery numbers start at 0 and the loop set
// (one bit per block) starts empty.
struct PrgNumbering {
    uint32_t* loopSet;
    uint32_t* discovery;
    uint32_t* low;
    uint32_t* stack;
    int32_t top;
    int32_t counter;
};
// Numbers the blocks reached from `block` and sets the loop bit of every
// block that lies on a cycle of the flow graph; `count` counts the blocks
// numbered. 0, or 0x8007000E when the walk's own stack could not be made.
int32_t prgDfsNumbering(ScmDataStruct* ds, uint32_t func, uint32_t block, PrgNumbering* state, uint32_t* count);

// The dominator-tree nodes of every function (one per block record).
int32_t prgAllocBlockLists(ScmDataStruct* ds);
void prgFreeBlockLists(ScmDataStruct* ds);
// Links the function's tree nodes into its dominator tree; needs
// prgAllocBlockLists first. 0 or 0x8007000E.
int32_t prgComputeDominators(ScmDataStruct* ds, uint32_t func);
// Fills every reached block's post-dominator list and the list naming its
// immediate post-dominator, with records appended to `links`.
int32_t prgComputeBlockSets(ScmDataStruct* ds, uint32_t func, IrLinkArray* links);

// Appends {value, end, extra} to a list kept in `links`, growing the array
// by 128 records when it becomes full. 0 or 0x8007000E.
int32_t lowerAppendLinkRecord(ScmDataStruct* ds, IrLinkArray* links, IrLinkList* list, int32_t value, uint32_t extra);
constexpr uint32_t IR_LINK_GROWTH = 128;
