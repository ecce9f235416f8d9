// The command words of the video engine and the routines that write them.
//
// A command is one header word and its payload, little-endian 32-bit words.
// Bits 31-28 of the header hold the opcode and, for every opcode but 0x1 and
// 0x2, bits 27-24 the engine unit (0 or 1; the signal words also use 8, 9
// and 0xC). Every routine takes the submission's command record and a write
// cursor, appends its words and advances the cursor by exactly what it
// wrote. Allocation addresses go in as the memory manager's two-word form,
// registered for patching on engine 8 when the record's core is 1, else 7.
//
// Per-unit routines take the kickoff's two flags: fence words (a decode
// whose syncMode is neither 1 nor 3) and encode. Unit 0 is written unless
// encoding; unit 1 when either flag is set.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct VCPCommandRecord;
struct MM_ALLOCATION_V7Q;
class VPM9_MemMan_v7q;

// ---- Header words ---------------------------------------------------------

enum : uint32_t {
    VCP_OP_INDIRECT_CALL = 0x1,
    VCP_OP_SEMAPHORE_WAIT = 0x2,
    VCP_OP_CHANNEL_STORE = 0x3,
    VCP_OP_REGISTER_WRITE = 0x4,
    VCP_OP_ENGINE_START = 0x7,
    VCP_OP_SIGNAL = 0x8,
    VCP_OP_SYNC = 0xD,
    VCP_OP_SLICE_FETCH = 0xE,
};

constexpr uint32_t VCP_INDIRECT_CALL_HEADER = 0x11000013;
constexpr uint32_t VCP_END_MARKER = 0x12345678;  // payload of an end sync with the end bit
constexpr uint32_t VCP_FLUSH_WORD = 0xD0004000;  // | unit << 24

constexpr uint32_t vcpRegisterWrite(uint32_t unit, uint32_t first, uint32_t count) {
    return 0x40000000 | (unit & 0xf) << 24 | (first & 0xff) << 16 | (count & 0x7f);
}
// Signal of a sync slot: sub-operation 0, one payload word (the value).
constexpr uint32_t vcpSemaphoreSignal(uint32_t unit, uint32_t slot) {
    return 0x80000001 | (unit & 0xf) << 24 | (slot & 0x1f) << 7;
}
// The signal written when the command processor is off (VideoCmdFlag clear).
constexpr uint32_t vcpSemaphoreSignalNoCp(uint32_t slot) { return 0x8C000001 | (slot & 0x1f) << 7; }
// 64-bit memory write: sub-operation 3, address and value (4 payload words).
constexpr uint32_t vcpMemoryWrite(uint32_t unit) { return 0x80000064 | (unit & 0xf) << 24; }
// Semaphore wait; bit 27 carries the caller's flag only with VideoCmdFlag.
constexpr uint32_t vcpSemaphoreWait(uint32_t slot, uint32_t value, bool flag) {
    return 0x20000000 | (flag ? 1u << 27 : 0u) | (slot & 0x1f) << 22 | (value & 0xffff);
}
constexpr uint32_t vcpChannelStore(uint32_t unit, uint32_t channel, uint32_t words) {
    return 0x30000000 | (unit & 0xf) << 24 | (channel & 0xff) << 16 | (words & 0x1fff);
}
constexpr uint32_t vcpSyncWord(uint32_t unit, uint32_t kind) {
    return 0xD0000000 | (unit & 0xf) << 24 | (kind & 0xff) << 3;
}
enum : uint32_t {
    VCP_SYNC_LENGTH_SHIFT = 20,
    VCP_SYNC_WAIT_BITS = 0x7u << 17,
    VCP_SYNC_END = 1u << 16,
    VCP_SYNC_TIMEOUT = 1u << 15,
    VCP_SYNC_FLUSH = 1u << 14,
};
// Engine start without its group bits (9-8) and last-of-group bit (6).
constexpr uint32_t vcpEngineStart(uint32_t unit, uint32_t sequence, uint32_t dump) {
    return 0x70000000 | (unit & 0xf) << 24 | (sequence & 0x7f) << 16 | (dump & 0x3f) << 10 | 0x30 | (unit ? 4 : 6);
}
constexpr uint32_t VCP_ENGINE_START_LAST = 1u << 6;
constexpr uint32_t vcpSliceFetch(bool commandProcessor, uint32_t pictureStructureKind) {
    return 0xE0000000 | (commandProcessor ? 0u : 2u) << 24 | 3u << 21 | (pictureStructureKind == 2 ? 1u << 3 : 0u) |
           (pictureStructureKind == 1 ? 1u << 2 : 0u);
}

// The words the engine decodes; a change here changes what the engine runs.
static_assert(vcpRegisterWrite(1, 66, 26) == 0x4142001A);
static_assert(vcpSemaphoreSignal(0, 12) == 0x80000601 && vcpSemaphoreSignal(1, 14) == 0x81000701);
static_assert(vcpMemoryWrite(1) == 0x81000064 && vcpMemoryWrite(9) == 0x89000064);
static_assert(vcpSemaphoreWait(13, 0x1234, true) == 0x2B401234 && vcpSemaphoreWait(13, 0x1234, false) == 0x23401234);
static_assert(vcpChannelStore(1, 0x19, 2) == 0x31190002);
static_assert(vcpSyncWord(1, 3) == 0xD1000018);
static_assert(vcpEngineStart(0, 5, 2) == 0x70050836 && vcpEngineStart(1, 5, 2) == 0x71050834);
static_assert(vcpSliceFetch(true, 1) == 0xE0600004 && vcpSliceFetch(false, 2) == 0xE2600008);

// ---- Usage codes of the addresses the words carry --------------------------

enum : uint32_t {
    VCP_USAGE_COUNTERS = 67,
    VCP_USAGE_SIGNATURE = 68,
    VCP_USAGE_FENCE = 69,
    VCP_USAGE_BITSTREAM = 71,
    VCP_USAGE_STATUS = 73,
    VCP_USAGE_CONTEXT = 74,
    VCP_USAGE_WORK = 79,
};

// ---- Signature channels ---------------------------------------------------

struct VCP_CHANNEL {
    uint32_t id;
    const char* name;
};
// In bit order of the signature mask: the first ten on unit 1, the last two on unit 0.
constexpr VCP_CHANNEL kVcpChannels[12] = {
    {0x19, "DECODE"}, {0x1b, "ENCODE"}, {0x1d, "CMG0"},     {0x1f, "CMG1"},    {0x21, "TBICH0"}, {0x23, "TBICH1"},
    {0x25, "SADIN"},  {0x27, "MCFIN"},  {0x29, "SRCIMAGE"}, {0x2b, "DMAREAD"}, {0x16, "AESIN"},  {0x18, "DMAWRITE"},
};
constexpr uint32_t VCP_SIGNATURE_CHIP = 27;  // the only chip with channel signatures

// Sync-slot escapes.
enum : uint32_t {
    VCP_ESCAPE_QUERY_SLOT = 52,
    VCP_ESCAPE_SELECT_SLOT = 53,
};
// The escape block of both, 32 bytes.
struct VCP_SYNC_SLOT_ESCAPE {
    uint32_t code;
    uint32_t slot;
    uint64_t reserved0;
    uint32_t result;
    uint32_t reserved1;
    uint64_t reserved2;
};
static_assert(sizeof(VCP_SYNC_SLOT_ESCAPE) == 32 && __builtin_offsetof(VCP_SYNC_SLOT_ESCAPE, result) == 16);

// Fence table: entry i of a time-stamp allocation at byte 32 x i.
constexpr uint32_t VCP_FENCE_ENTRY_BYTES = 32;
constexpr uint32_t VCP_TIME_STAMP_SLOT = 5;

// ---- Routines -------------------------------------------------------------
// Emission routines return 0, or a negative value when a word they must
// write names an allocation or address the record does not hold (nothing
// is written then).

int32_t vpmi9_EmitRegisterBlock(VCPCommandRecord* record, uint32_t** cursor, uint32_t unit, uint32_t first,
                                uint32_t count, const uint32_t* values);
int32_t vpmi9_EmitFrameRegisters(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VCPCommandRecord* record,
                                 uint32_t** cursor, bool fenceWords, bool encode);
int32_t vpmi9_EmitIndirectCall(VCPCommandRecord* record, CIL2Server_v7q* server, uint32_t** cursor);
int32_t vpmi9_EmitSliceFetch(CIL2Server_v7q* server, uint32_t** cursor, VPM9_MemMan_v7q* memMan,
                             VCPCommandRecord* record, uint32_t command);
int32_t vpmi9_EmitEngineStart(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VCPCommandRecord* record,
                              uint32_t** cursor, uint32_t command, bool fenceWords, bool encode);
int32_t vpmi9_EmitTimeoutSync(VCPCommandRecord* record, uint32_t** cursor, uint32_t timeoutFlag, uint32_t value,
                              bool fenceWords, bool encode);
int32_t vpmi9_EmitEndSync(VCPCommandRecord* record, uint32_t** cursor, uint32_t waitFlag, uint32_t endFlag,
                          bool fenceWords, bool encode);
int32_t vpmi9_EmitSignalSync(VCPCommandRecord* record, uint32_t** cursor, uint32_t waitFlag, uint32_t endFlag,
                             bool fenceWords, bool encode);
int32_t vpmi9_EmitFlushRequests(VCPCommandRecord* record, uint32_t** cursor, bool unit1);
int32_t vpmi9_EmitChannelSignature(VCPCommandRecord* record, VPM9_MemMan_v7q* memMan, MM_ALLOCATION_V7Q* allocation,
                                   uint32_t byteOffset, uint32_t usage, uint32_t** cursor, uint32_t channel,
                                   uint32_t words, uint32_t unit);
int32_t vpmi9_EmitChannelSignatures(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VCPCommandRecord* record,
                                    uint32_t** cursor, bool fenceWords, bool encode);
void vpmi9_EmitSemaphoreSignal(void* unused, uint32_t** cursor, uint32_t slot, uint32_t value, uint32_t unit);
void vpmi9_EmitSemaphoreWait(CIL2Server_v7q* server, uint32_t** cursor, uint32_t slot, uint32_t value, uint32_t flag);
int32_t vpmi9_EmitFenceWrite(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, uint32_t** cursor, uint32_t slot,
                             uint64_t value, MM_ALLOCATION_V7Q* allocation, uint32_t unit);

// Single register values of the frame registers.
void vpmi9_RegisterModeWord(CIL2Server_v7q* server, const VCPCommandRecord* record, uint32_t* out);     // register 0
void vpmi9_RegisterRangeWord(const VCPCommandRecord* record, uint32_t* out);                            // register 1
void vpmi9_RegisterControlWord(CIL2Server_v7q* server, const VCPCommandRecord* record, uint32_t* out);  // 2
void vpmi9_RegisterKindWord(const VCPCommandRecord* record, uint32_t* out);                             // 3
void vpmi9_RegisterPerfWord(uint32_t* out);                                                             // 52
void vpmi9_RegisterWord92(const VCPCommandRecord* record, uint32_t* out);                               // 92

// Separate submissions and the fence table.
// Writes fenceBase to the fence table on the device's core and waits for
// the chip; 0 or 0x80000008 without space.
uint32_t vpmi9_SubmitFenceWrite(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VCPCommandRecord* record);
// Polls fence-table entry slot until it reaches target.
uint32_t vpmi9_WaitFenceValue(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, void* unused, uint32_t slot,
                              uint64_t target, MM_ALLOCATION_V7Q* allocation);
uint32_t vpmi9_ReadFenceValue(VPM9_MemMan_v7q* memMan, MM_ALLOCATION_V7Q* allocation, uint32_t slot, uint64_t* value);
// Kernel escape 52: the current value of a sync slot; 0 or 0x80000003.
uint32_t vpmi9_EscapeVideoQuery(CIL2Server_v7q* server, uint32_t slot, uint32_t* value);
// Kernel escape 53 with a slot selector (1..5), then a signal of value 0 on
// the selected slot; 0, 0x80000003 when the escape fails, 0x80000008
// without space.
uint32_t vpmi9_ResetSyncSlot(CIL2Server_v7q* server, uint32_t selector, uint32_t* value);
// Stands in for the kickoff when the command processor is off: nothing.
uint32_t vpmi9_PreSubmitHook(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VCPCommandRecord* record);

// The group an engine start of command i carries on a unit, and whether it
// closes its group; the unit-1 start of a second-path record's last command
// moves the process-wide counter on.
struct VcpEngineGroup {
    uint32_t group;
    bool last;
};
VcpEngineGroup vpmi9_EngineStartGroup(const VCPCommandRecord* record, uint32_t command, uint32_t unit);

// The process-wide engine-start group counter (kinds 3, 4 and 6).
uint32_t vpmi9_EngineGroupCounter(void);
void vpmi9_SetEngineGroupCounter(uint32_t value);
