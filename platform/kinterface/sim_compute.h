// Compute dispatches of the simulated GPU. A submission's register writes
// build the compute state of its device (kept between submissions, as the
// chip's context keeps it): the constant words (registers 256-1279 of the
// pipe's block), the kernel code address, the UAV descriptors (block 8,
// whose first word the patch list points at an allocation), the local
// memory size. A dispatch packet (0xB720000D: global size, local size,
// global offset, 0, code words, 0, 0) then runs its grid group by group
// through the interpreter (sim_eu_interp.h), writing buffers in the
// allocations' host memory. The GL driver's dispatch (0xB7 with group
// counts, or 0xB71 with their address) runs the same way.
//
// Execution is on unless VANTA_SIM_EXEC=0 was in the environment when the
// library loaded (simGpuSetExecution changes it); a submission runs at most
// the instruction limit (VANTA_SIM_EXEC_LIMIT, simGpuSetInstructionLimit).
// A dispatch that stops keeps what it wrote so far; its message goes into
// the execution record and the submission's record says the run was partial.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/services/core_types.h"

namespace simgpu {
struct State;
struct Submission;
class SubmissionWalk;
// The compute work of an accepted submission, carried out in command order
// with the simulated GPU's other work: until(word) runs what lies before a
// command word, the end of the run what is left. Under the state lock.
class ComputeRun {
public:
    ComputeRun(State& s, int fd, Submission& sub);
    ~ComputeRun();
    ComputeRun(const ComputeRun&) = delete;
    ComputeRun& operator=(const ComputeRun&) = delete;
    void until(size_t word);
    // A predicate command: the draws after it that carry the predicate bit
    // are skipped (true) or run.
    void setPredicate(bool skips);
    // A command outside the compute work wrote memory (fences, counters,
    // copies, clears): the work after it reads what it wrote.
    void memoryWritten();
    // A register of the device's pipes as the commands carried out so far
    // left it (0 when never written, or when the walk does not run).
    uint32_t pipeRegister(uint32_t block, uint32_t reg) const;
    // Registers reg .. reg + count - 1 of a block the same way, into out.
    void pipeRegisters(uint32_t block, uint32_t reg, uint32_t count, uint32_t* out) const;

private:
    Submission& sub_;
    SubmissionWalk* walk_ = nullptr;
    uint32_t dispatchesBefore_ = 0;
};
// Forgets every device's compute state and the execution record.
void resetCompute();
// Forgets one destroyed device's register state. Under the state lock.
void forgetComputeDevice(uint32_t device);
// Adds a stopped piece of work's message to the execution record (and
// standard error). Under the state lock.
void addExecutionMessage(const std::string& text);
}  // namespace simgpu

// A watchdog against code that never ends, set past what real programs run
// in one submission (piglit's stream-output ordering test runs 1.6 G
// instructions in one draw): at the interpreter's tens of millions of
// instructions a second, about a minute of one core.
constexpr uint64_t kSimGpuDefaultInstructionLimit = 1ull << 32;

extern "C" {

// Execution of EU code on (1) or off (0).
CORE_EXPORT void simGpuSetExecution(int on);
// Instructions one submission may run before its dispatch stops; 0 restores
// the default.
CORE_EXPORT void simGpuSetInstructionLimit(uint64_t limit);
// Host threads the groups of a dispatch and the vertices of a draw may be
// spread over (sim_threads.h: VANTA_SIM_THREADS, by default the cores the
// process may run on); 1 runs everything on the submitting thread, 0
// restores the default.
CORE_EXPORT void simGpuSetThreads(uint32_t threads);
// Every quad of a draw's pixels run alone (1), or side by side with the other
// quads of its triangle where they can (0, the default).
CORE_EXPORT void simGpuSetQuadsApart(int apart);
// Dispatches and vertex runs carried out over more than one thread since the
// process started.
CORE_EXPORT uint64_t simGpuSpreadRuns(void);
// Dispatches run and instructions executed since the last reset.
CORE_EXPORT uint32_t simGpuExecutedDispatches(void);
CORE_EXPORT uint64_t simGpuExecutedInstructions(void);
// Draw packets carried out (stopped ones included) and vertices written by
// stream output since the last reset.
CORE_EXPORT uint32_t simGpuExecutedDraws(void);
// Draws a predicate command left out (their predicate bit set while the
// predicate said skip).
CORE_EXPORT uint32_t simGpuSkippedDraws(void);
CORE_EXPORT uint64_t simGpuCapturedVertices(void);
// The messages of stopped dispatches since the last reset, oldest first
// (the newest 256 are kept). Copies the index-th into out (truncated to
// size); returns its full length, or -1 past the end.
CORE_EXPORT uint32_t simGpuExecutionMessageCount(void);
CORE_EXPORT long simGpuExecutionMessageAt(uint32_t index, char* out, size_t size);

}  // extern "C"
