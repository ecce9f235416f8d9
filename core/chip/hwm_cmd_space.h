// Command space of the hardware manager's writers.
//
// Every writer takes an optional pointer to the caller's write pointer. Given,
// the caller has reserved room: the writer appends there and advances it.
// Null, the writer reserves its own space on the current engine, writes, and
// commits exactly what it wrote. HwmCmdSpace hides the difference: pos() is
// the write pointer either way, and nested writers get pos() so that they
// append into the same space instead of reserving again.
#pragma once

#include <cstdint>

#include "core/services/cm.h"
#include "core/services/core_types.h"
#include "core/server/server_v7q.h"

struct MM_ALLOCATION_V7Q;

class HwmCmdSpace {
public:
    HwmCmdSpace(CIL2Server_v7q* server, uint32_t** callerPos, uint32_t dwords, uint32_t kernelEntries = 0,
                uint32_t patchEntries = 0);
    // Commits an own reservation that was not committed yet.
    ~HwmCmdSpace() { commit(); }
    HwmCmdSpace(const HwmCmdSpace&) = delete;
    HwmCmdSpace& operator=(const HwmCmdSpace&) = delete;

    // False when the own reservation failed, or the caller's write pointer is
    // null: the writer writes nothing.
    bool ok() const { return pos_ != nullptr; }
    // The cmGetSpace status of a failed own reservation, else 0.
    CORE_STATUS status() const { return status_; }
    bool own() const { return start_ != nullptr; }
    // The write pointer to write at and to hand to nested writers.
    uint32_t** pos() { return pos_; }
    uint32_t*& at() { return *pos_; }
    void put(uint32_t word) { *(*pos_)++ = word; }

    // Releases exactly the dwords written into an own reservation; a whole
    // operation also marks a split point after itself. Debug builds assert
    // that no more dwords were written than were reserved.
    void commit(bool splitPoint = false);

private:
    CIL2Server_v7q* server_;
    uint32_t** pos_ = nullptr;
    uint32_t* own_ = nullptr;    // write pointer of an own reservation
    uint32_t* start_ = nullptr;  // where it started
    uint32_t reserved_ = 0;      // dwords of the own reservation
    CORE_STATUS status_ = CORE_OK;
};

// Writes the low 32 bits of the GPU address at offset inside the allocation
// and registers the dword for patching under the slot of `kind`.
void hwmPutAddress(CIL2Server_v7q* server, uint32_t** pos, const MM_ALLOCATION_V7Q* allocation, uint64_t offset,
                   uint32_t kind, bool write);
// Writes the surface form of the GPU address at offset (bits 8-39) at `at`,
// registers the dword for patching under the slot of `kind` and answers it.
uint32_t hwmSetSurfaceAddress(CIL2Server_v7q* server, uint32_t* at, const MM_ALLOCATION_V7Q* allocation,
                              uint64_t offset, uint32_t kind, bool write);
// The allocation's high address byte (bits 32-39 of its GPU address).
uint32_t hwmAddressHighByte(const MM_ALLOCATION_V7Q* allocation);

// Patch-slot kinds the hardware manager names.
enum : uint32_t {
    HWM_PATCH_KIND_QUERY = 55,  // query items, 32-bit fences, dummy fences, captures
    HWM_PATCH_KIND_SIGNATURE = 56,
    HWM_PATCH_KIND_DRAW_SIGNATURE = 57,
    HWM_PATCH_KIND_MIU = 66,
    HWM_PATCH_KIND_FENCE = 69,  // external fence slots
};
