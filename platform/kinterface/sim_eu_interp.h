// The interpreter of EU code in the simulated GPU: it runs the invocations of
// one work-group, each as a scalar thread with its own registers, one code
// word (16 bytes) at a time. The instructions come from sim_eu_decode.h.
//
// What an invocation sees:
//   - common registers R0-R207 (32 bits, zero at start), predicates P0-P15
//     (an instruction whose predicate field is 0 and not negated always runs),
//     the forwarding registers, the predefined constants and the constant
//     words CB[n] of the dispatch;
//   - ILD_SGV loads its group id (GroupID) or local id (LocalID) as three
//     consecutive registers, or its global id (GlobalID_Thread0,
//     GlobalID_Lane0: one invocation is one lane here);
//   - LDU, STU and REDUU reach the buffer of a UAV slot at the byte offset
//     their address register holds; SM_RD, SM_WR and SM_REDU the group's local
//     memory at a dword index; accesses outside the buffer read 0 and write
//     nothing, as the robust buffer access of the chip;
//   - SYNC is the work-group barrier: invocations of a group run in order of
//     their flat local id, each up to its next barrier or its end, so that a
//     run is deterministic;
//   - B branches by its signed instruction offset when its predicate holds
//     and its source 0 (VOID: always) is not zero.
//   - EMIT writes H_RPT + 1 components from its source register on into its
//     output slot (EMIT_OUTPUT) from its start channel (ST_CHN) on; JUMP, which
//     closes a shader stage's code, ends the invocation;
//   - the instructions of a combined word run in issue order (sim_eu_decode.h),
//     IFWD reading the result of the one before;
// An instruction or operand form it does not carry out stops the whole
// dispatch with a message naming it, never a silent wrong result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace simgpu {

struct EuBuffer {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
};

// Code words decoded once for every invocation that runs them.
struct EuProgram;
std::shared_ptr<const EuProgram> euDecodeProgram(const uint8_t* code, uint32_t codeWords);

// What the invocations of one work-group share.
struct EuGroupSetup {
    const uint8_t* code = nullptr;  // 16-byte code words
    uint32_t codeWords = 0;
    const EuProgram* program = nullptr;  // the code decoded, or null to decode it here
    const uint32_t* constants = nullptr;
    uint32_t constantCount = 0;
    const EuBuffer* uavs = nullptr;
    uint32_t uavCount = 0;
    uint8_t* local = nullptr;
    uint32_t localBytes = 0;
    uint32_t groupId[3] = {0, 0, 0};
    uint32_t localSize[3] = {1, 1, 1};
    uint32_t globalOffset[3] = {0, 0, 0};
    // A vertex invocation's output slots, four 32-bit components each, that
    // EMIT writes; null for compute work.
    uint32_t* outputs = nullptr;
    uint32_t outputSlots = 0;
};

// The hardware predicate a vertex program's code is guarded by: set when an
// invocation of the vertex stage starts.
constexpr uint32_t kEuEntryPredicate = 7;

constexpr uint32_t kEuCommonRegisters = 208;
constexpr uint32_t kEuPredicates = 16;

struct EuInvocation {
    uint32_t r[kEuCommonRegisters] = {};
    uint32_t forward[8] = {};  // the void, accumulator and forwarding addresses 240-247
    bool p[kEuPredicates] = {};
    uint32_t pc = 0;  // code word
    uint32_t localId[3] = {0, 0, 0};
    bool done = false;
    bool atBarrier = false;
};

enum class EuStatus { Ended, Barrier, Stopped };

// Runs one invocation from its pc to its end (past the last code word, or the
// closing word of all ones the assembler puts after a kernel's code) or its
// next barrier. Every executed instruction takes one from budget; at 0 the
// invocation stops. Stopped: message says why.
EuStatus euRunInvocation(const EuGroupSetup& g, EuInvocation& inv, uint64_t& budget, std::string& message);

// Runs every invocation of the group. False when one stopped (message set).
bool euRunGroup(const EuGroupSetup& g, uint64_t& budget, std::string& message);

}  // namespace simgpu
