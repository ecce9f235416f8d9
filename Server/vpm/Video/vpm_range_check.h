// The memory range check of the video engine: with it on, the engine may
// touch only the memory ranges the driver lists, each open to a set of
// engine clients. The register-script jobs collect the ranges of one
// submission in the memory manager's range list and write them into a range
// table the command record carries.
//
// Range table (cleared, then written): bytes 0-511 hold 32 client entries
// of 16 bytes (byte 0 the number n of ranges open to client bit c, bytes 1
// to n their indexes, at most 15); from byte 512 range entries of 16 bytes
// {start low word, start high word (address bits 32-39, kernel field in bits
// 8-25), size in bytes, 0}. Starts are in 32-byte units.
#pragma once

#include <cstdint>

#include "core/services/utl_link_list.h"

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;
class CIL2DecodeDevice;
class VPM9_MemMan_v7q;

constexpr uint32_t VPM_RANGE_CLIENTS = 32;
constexpr uint32_t VPM_RANGE_CLIENT_ENTRY_BYTES = 16;
constexpr uint32_t VPM_RANGES_PER_CLIENT = VPM_RANGE_CLIENT_ENTRY_BYTES - 1;
constexpr uint32_t VPM_RANGE_ENTRIES_OFFSET = VPM_RANGE_CLIENTS * VPM_RANGE_CLIENT_ENTRY_BYTES;
constexpr uint32_t VPM_RANGE_ENTRY_BYTES = 16;
// The table of the register-script jobs: 16 range entries.
constexpr uint32_t VPM_RANGE_TABLE_BYTES = 768;
static_assert(VPM_RANGE_ENTRIES_OFFSET == 512, "client entries fill the first 512 bytes");

// The engine's range entry.
struct VPM_RANGE_ENTRY {
    uint32_t startLow;   // start address in 32-byte units, bits 0-31
    uint32_t startHigh;  // bits 0-7: start bits 32-39; bits 8-25: the allocation's kernel field
    uint32_t size;       // bytes
    uint32_t reserved;
};
static_assert(sizeof(VPM_RANGE_ENTRY) == VPM_RANGE_ENTRY_BYTES);

// One range of the memory manager's list.
struct VPM_RANGE_NODE {
    CIL2_LINKLIST_NODE link;
    uint64_t rangeStart;  // bits 0-39 start in 32-byte units, bits 40-57 the kernel field
    uint32_t rangeSize;   // bytes
    uint32_t clientMask;  // one bit per engine client
};

// The bits of the server's VideoMemRangeCheck: 0 build range tables, 1
// program the range-check registers, 2 the register range starts 10,240
// bytes into the work buffer; and bit 9 of VideoSigMode.
uint32_t vpmi9_RangeCheckEnabled(const CIL2Server_v7q* server);
uint32_t vpmi9_RangeCheckMode2(const CIL2Server_v7q* server);
uint32_t vpmi9_RangeCheckOffsetMode(const CIL2Server_v7q* server);
uint32_t vpmi9_VideoSigModeBit9(const CIL2Server_v7q* server);

// The memory manager's address mode (stored, read by the address rule).
void vpmi9_SetAddressMode(VPM9_MemMan_v7q* memMan, uint32_t mode, uint32_t segment);
// Appends each of the five pairs {start, size} that is not all zero (while
// the list has room).
void vpmi9_AddSegmentRanges(VPM9_MemMan_v7q* memMan, const uint32_t pairs[10]);

// The start of a range over the allocation (plus the offset of buffer type
// bufferType of the memory manager's layout, unless it is 32), in 32-byte
// units with the kernel field in bits 40-57.
void vpmi9_RangeStart(VPM9_MemMan_v7q* memMan, uint64_t* start, const MM_ALLOCATION_V7Q* allocation,
                      uint32_t bufferType);
// Appends a range over the whole allocation: 0, or 1 (nothing added) when
// there is no allocation or no memory for the node.
uint32_t vpmi9_AddAllocationRange(VPM9_MemMan_v7q* memMan, const MM_ALLOCATION_V7Q* allocation, uint32_t clientMask);
// Appends a range at a GPU address: 0, or 1 when the address is 0.
uint32_t vpmi9_AddAddressRange(VPM9_MemMan_v7q* memMan, uint64_t address, uint32_t size, uint32_t clientMask);
// Sub-buffers of a work buffer are not registered: 1.
uint32_t vpmi9_AddSubBufferRange(VPM9_MemMan_v7q* memMan, uint32_t clientMask, const MM_ALLOCATION_V7Q* allocation,
                                 uint32_t bufferType, uint32_t alignment);
// Writes the list into the table allocation (cleared first) and empties the
// list. Ranges beyond the table's room, and indexes beyond a client entry's
// 15, are left out (with a message). 0, or 1 when the table cannot be mapped
// (the list is emptied all the same).
uint32_t vpmi9_WriteRangeTable(VPM9_MemMan_v7q* memMan, MM_ALLOCATION_V7Q* table);
// Writes the list into a CPU copy of a table of tableBytes; returns the
// number of ranges written.
uint32_t vpmi9_FillRangeTable(VPM9_MemMan_v7q* memMan, uint8_t* table, uint32_t tableBytes);
