// The submission of one VPP operation on engine 9: the register program of
// the image with its address references and synchronisation allocations,
// copied into the engine's command buffer, submitted, and waited for.
#pragma once

#include <cstddef>
#include <cstdint>

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;
struct Vpp_Global_regs;
class VPM9_MemMan_v7q;

constexpr uint32_t VPP_KICKOFF_MAX_WORDS = 1024;

// Command words of the VPP engine.
constexpr uint32_t VPP_CMD_END = 0xC0000000;
constexpr uint32_t VPP_CMD_COMPRESSION_FLUSH = 0xC4000000;
constexpr uint32_t VPP_CMD_SIGNATURE = 0x38000402;
constexpr uint32_t VPP_CMD_SIGNATURE_TAIL = 0x01000000;
constexpr uint32_t VPP_CMD_FENCE_WRITE = 0x89000064;
// Patch slot kinds of the register program's address words.
constexpr uint32_t VPP_SLOT_READ = 89;
constexpr uint32_t VPP_SLOT_WRITE = 90;
constexpr uint32_t VPP_SLOT_SIGNATURE = 68;
// The words of one register image: three register blocks and the end word.
constexpr uint32_t VPP_PROGRAM_WORDS = 273;

// A register block header: the next count words go to registers
// first..first+count-1.
constexpr uint32_t vppRegisterHeader(uint32_t first, uint32_t count) {
    return 4u << 28 | 16u << 23 | (first & 0x1fff) << 10 | (count & 0x7f);
}

// One VPP operation; zero-filled before each use. Only the register-script
// path gives fence and signature allocations and uses the kept words.
struct VPP_Kickoff_Param {
    MM_ALLOCATION_V7Q* fenceAllocation;
    MM_ALLOCATION_V7Q* signatureAllocation;
    MM_ALLOCATION_V7Q* resultAllocations[2];
    uint32_t commands[VPP_KICKOFF_MAX_WORDS];
    uint32_t commandCount;
    uint32_t fenceValue;  // counts the submissions made with this record
    uint32_t scriptWords[2];
    uint32_t compressionFlush;  // the destination may be compressed
    uint32_t scriptResultWords[2];
    MM_ALLOCATION_V7Q* srcAllocation;  // the allocations the submission synchronises on
    MM_ALLOCATION_V7Q* dstAllocation;
    MM_ALLOCATION_V7Q* dst2Allocation;
};
static_assert(offsetof(VPP_Kickoff_Param, commands) == 32 && offsetof(VPP_Kickoff_Param, commandCount) == 4128 &&
                  offsetof(VPP_Kickoff_Param, compressionFlush) == 4144 &&
                  offsetof(VPP_Kickoff_Param, srcAllocation) == 4160 && sizeof(VPP_Kickoff_Param) == 4184,
              "the operation record's fields in order");

// Appends the register program of the image (273 words). The command index
// of its first word, or VPP_KICKOFF_MAX_WORDS (nothing appended) when the
// record has no room left.
uint32_t VPPAddRegisterProgram(VPP_Kickoff_Param* param, const Vpp_Global_regs* regs);
// The command index of register reg's word in a program starting at start.
uint32_t VPPRegisterWordIndex(uint32_t start, uint32_t reg);
// Records that register reg of the program at start receives the address of
// the allocation (plus offset) at submission.
void VPPReferenceRegister(VPM9_MemMan_v7q* memMan, uint32_t start, uint32_t reg, MM_ALLOCATION_V7Q* allocation,
                          uint32_t slotKind, uint32_t write, uint32_t offset);

// Submits the record on engine 9 and waits until the chip is idle: 0;
// 0x80000003 for a record without room for its words; 0x80000008 when no
// command space can be had (nothing submitted, the memory manager's
// references dropped) or the submission failed. The GPU selection is
// restored on every return.
uint32_t vpm9_Kickoff_v7q(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VPP_Kickoff_Param* param);
