// Executing display lists: the record bound to a list name, its flattened
// block of handler entries, the opcode table, and glCallList and glCallLists
// behind their entries.
//
// A flattened block is a run of entries packed with no padding: the 8-byte
// address of the entry's execute handler, then the node's payload as it was
// recorded. An entry may therefore start on any 4-byte boundary. The block
// ends with the address of dlistNopCallback. A handler is given the address
// of its payload and returns the address just past it (the next entry), or
// null to end the execution of the list (the Begin/End error of the
// handlers that check it).
#pragma once

#include <array>
#include <cstdint>

#include "gl/dlist/dlist_node.h"

struct GLContext;

using DlistExecHandler = const uint8_t* (*)(GLContext* context, const uint8_t* payload);

// One node that owned something, found again when the list is deleted.
struct DlistReleaseEntry {
    DlistNodeFunction release;
    DlistNodeFunction reset;
    void* payload;  // in the flattened block
};

struct DlistReleaseTable {
    uint32_t count;
    DlistReleaseEntry entries[];
};

// The record bound to a list name (zero-filled when made).
struct DlistRecord {
    uint32_t name;
    uint8_t* block;  // null for a list compiled with no nodes
    DlistReleaseTable* releases;
};

constexpr int kDlistOpcodeCount = 603;
extern const std::array<DlistExecHandler, kDlistOpcodeCount> dlistOpcodeTable;

// The end marker of every block; compared with, never called.
const uint8_t* dlistNopCallback(GLContext* context, const uint8_t* payload);

// Flattens the chain into the list's record; null after GL_OUT_OF_MEMORY
// (the pool is reset, the chain emptied and the list name cleared then).
DlistRecord* dlist_finalize(GLContext* context, DlistCompileState* state);
// The record for a name, with a zeroed block of blockSize bytes and a
// release table of releaseCount entries (none when 0); a record of the name
// that holds a block or a release table is deleted first. Null after
// GL_OUT_OF_MEMORY.
DlistRecord* dlistNodeBlockAlloc(GLContext* context, uint64_t blockSize, uint32_t releaseCount, uint32_t name);

// Replays one list's block.
void callListSimple(GLContext* context, const DlistRecord* record);
// glCallList and glCallLists once their entries accepted them.
void dlist_call_list(GLContext* context, uint32_t list);
void dlist_call_lists(GLContext* context, int32_t n, uint32_t type, const void* lists);

// The vertex cache is off while a list is compiled or executed; afterwards
// it takes its enable flag again unless the front buffer is drawn, a
// framebuffer object is bound or a list is still open or executing.
void dlistRearmVertexCache(GLContext* context);

// The handlers of each opcode: gl/dlist/dlist_handlers.h.
