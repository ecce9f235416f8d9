// Sync objects on the chip: a kernel sync object (or fence descriptor) per
// GL sync, signalled from the command stream by the sync-signal command;
// the waits and the barrier hooks.
#pragma once

#include <cstdint>

struct DriverHookTable;
struct GLContext;
struct HwContext;
struct SyncObject;

struct HwSync {
    uint32_t handle;  // kernel sync object; 0 for an imported fence descriptor
    uint32_t pad0;
    uint64_t signalAddress;  // what the stream writes to signal; 0 when the kernel gave none
    uint64_t signalValue;    // 1 for sync objects, 11 for fence descriptors, 0 imported
    int32_t fd;              // fence descriptor, -1 without
    uint32_t pad1;
    uint64_t extraWord;
};
static_assert(sizeof(HwSync) == 40);

// The sync-signal command: its word, then the address and value, low words
// first.
constexpr uint32_t kHwSyncSignalCommand = 0x80000064;
constexpr uint32_t kHwSyncSignalDwords = 5;

// GL wait statuses.
constexpr uint32_t kGlAlreadySignaled = 0x911A;
constexpr uint32_t kGlTimeoutExpired = 0x911B;
constexpr uint32_t kGlConditionSatisfied = 0x911C;
constexpr uint32_t kGlWaitFailed = 0x911D;

int hwFenceSyncCreate(GLContext* context, SyncObject* sync);
int hwSyncDestroy(GLContext* context, SyncObject* sync);
uint32_t hwSyncWait(GLContext* context, SyncObject* sync, uint32_t flags, uint64_t timeout, int serverWait);
intptr_t hwTextureBarrier(GLContext* context);
void hwMemoryBarrier(GLContext* context, uint32_t bits);
void hwMemoryBarrierByRegion(GLContext* context, uint32_t bits);
// Flushes the pipe and writes the sync-signal command for (handle, address,
// value); 1, or 0 when no command space was given.
int hwSyncInsertSignal(GLContext* context, HwContext* hw, uint32_t handle, uint64_t signalAddress,
                       uint64_t signalValue);
// The GL status of a kernel wait status.
uint32_t hwSyncWaitStatus(uint32_t kernelStatus);
void hwFillSyncHooks(DriverHookTable* table);
