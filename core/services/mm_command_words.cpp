// What command writers need of the memory manager besides allocations: the
// table of patch-slot bases they pass to cmAddAllocation, and the rule that
// merges a GPU address into a command dword.
#include <array>
#include <mutex>

#include "core/services/mm.h"

namespace {

// Tracking-table entries each patch-slot kind occupies (kind n starts where
// kind n-1 ends).
constexpr uint32_t slotKindWidth(uint32_t kind) {
    switch (kind) {
    case 9:
    case 10:
    case 15:
    case 20:
    case 24:
    case 25:
    case 29:
    case 30:
    case 42:
    case 43: return 130;
    case 12:
    case 27:
    case 32:
    case 68: return 16;
    case 4: return 32;
    case 6: return 4;
    case 33:
    case 69:
    case 71:
    case 90:
    case 91: return 8;
    case 45: return 128;
    case 73: return 20;
    default: return 1;
    }
}

constexpr std::array<uint32_t, MM_SLOT_KINDS> makeSlotBase() {
    std::array<uint32_t, MM_SLOT_KINDS> base{};
    for (uint32_t n = 1; n < MM_SLOT_KINDS; ++n) base[n] = base[n - 1] + slotKindWidth(n);
    return base;
}
constexpr auto kSlotBase = makeSlotBase();
static_assert(kSlotBase[MM_SLOT_KINDS - 1] == 1675, "the tracking table holds 1675 slots before the last kind");
static_assert(kSlotBase[MM_SLOT_KINDS - 1] + slotKindWidth(MM_SLOT_KINDS - 1) == MM_TRACKED_SLOTS);

// How an address goes into a command dword, by command kind.
enum class Merge : uint8_t {
    kKeep,          // the dword carries no address
    kHigh24,        // address bits 8-39 under the dword's top byte
    kWhole,         // the low 32 address bits
    kShift5,        // 32-byte units
    kDwordAligned,  // the low 32 bits with the two low bits cleared
    kShift9,        // 512-byte units
};

constexpr uint32_t kMergeKinds = 110;
constexpr std::array<Merge, kMergeKinds> makeMergeTable() {
    std::array<Merge, kMergeKinds> t{};
    for (uint32_t k : {1, 2, 3, 8, 11, 13, 16, 18, 21, 23, 26, 28, 31, 32, 33, 34, 41, 44, 49, 50, 51, 52, 53})
        t[k] = Merge::kHigh24;
    for (uint32_t k : {4, 5, 6, 7, 12, 17, 22, 27, 40, 55, 93, 94, 95, 96, 97, 98, 108, 109}) t[k] = Merge::kWhole;
    t[35] = Merge::kShift5;
    t[36] = t[54] = Merge::kDwordAligned;
    t[63] = Merge::kShift9;
    return t;
}
constexpr auto kMergeByKind = makeMergeTable();

std::mutex g_slotBaseLock;

}  // namespace

extern "C" {

uint32_t SlotBase[MM_SLOT_KINDS];

void mmInitSlotID_v7q(void) {
    // Each device's start-up fills the table while other threads read it
    // for their patches: the first start-up writes it under the lock, and
    // later ones find every word in place and write nothing.
    const std::lock_guard<std::mutex> hold(g_slotBaseLock);
    for (uint32_t n = 0; n < MM_SLOT_KINDS; ++n)
        if (SlotBase[n] != kSlotBase[n]) SlotBase[n] = kSlotBase[n];
}

uint32_t program_allocation_v7q_helper(uint32_t dword, uint32_t kind, uint64_t address) {
    switch (kind < kMergeKinds ? kMergeByKind[kind] : Merge::kKeep) {
    case Merge::kKeep: return dword;
    case Merge::kHigh24: return uint32_t(address >> 8) | (dword & 0xFF000000u);
    case Merge::kWhole: return uint32_t(address);
    case Merge::kShift5: return uint32_t(address >> 5);
    case Merge::kDwordAligned: return uint32_t(address) & ~3u;
    case Merge::kShift9: return uint32_t(address >> 9);
    }
    return dword;
}

}  // extern "C"
