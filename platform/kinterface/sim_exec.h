// What the simulated GPU carries out of a submission. It runs no commands
// except those whose effect the CPU reads back:
//   - external fence writes (0x80000064: a 64-bit value, with the unit of a
//     video engine in bits 24-27 as in 0x81000064 and 0x89000064;
//     0x80000043: a 32-bit value) store their value at the patched address;
//   - the semaphore signals of the video engines (engines 7 and 8) set their
//     sync slot to their value (sim_video.h);
//   - query packets (type 3, two payload dwords) copy `count` 32-bit counter
//     registers, starting at the register word's register, to the patched
//     address. The end flag (header bit 4) also stores a 64-bit 1 right after
//     the copied registers: the counter's result-available word.
//   - the 2D engine's surface copies, fills and immediate copies, and the
//     colour clears drawn through render target 0 (sim_2d_engine.h);
//   - the pictures of the video cores' decode jobs (sim_video_decode.h).
// All are found through the patch list: the command word before each
// patched address dword names what the address is for.
//
// Counter registers read 0 until a test sets them or a draw counts into
// them (sim_draw.h: primitives generated, written and needed; the samples
// passed behind the depth and stencil tests); block 0 registers 41 and
// 42 are the GPU clock (low and high word), which ticks at 27 MHz as the
// chip's does and follows the host's monotonic clock, read by the packets
// that copy it and by the time-stamp query alike. After simGpuClearCounterRegisters it instead advances by
// kSimGpuClockStep at every such read, so that a test names its values.
#pragma once

#include <cstdint>
#include <vector>

#include "core/services/core_types.h"

namespace simgpu {
struct State;
struct Submission;
// Called by qvRender for an accepted submission, under the state lock.
void executeSubmission(State& s, int fd, Submission& sub);
// Words of a video engine command with this header (header included), or 0
// for a word that is no video command.
uint32_t videoCommandWords(uint32_t header);
// The GPU clock as the time-stamp query reads it: the clock the counter
// copies read, advanced by one step as by any read. Under the state lock.
uint64_t readGpuClock();
// Sets a counter register as the chip's own work does (the stream output's
// write offsets). Under the state lock.
void setCounterRegister(uint32_t block, uint32_t reg, uint32_t value);
// Adds n to the 64-bit count the chip keeps in two counter registers (low
// word at reg, high word at reg + 1), as a draw counts its primitives.
// Under the state lock.
void addToCounter(uint32_t block, uint32_t reg, uint64_t n);
// A counter addition, as a draw made it, with the two words it added to
// (the counter registers stay where they are once written).
struct SimCounterAdd {
    uint32_t block, reg;
    uint64_t n;
    uint32_t* low = nullptr;
    uint32_t* high = nullptr;
};
// Makes a logged addition again, on the words it found. Under the state
// lock.
void addToCounterAgain(const SimCounterAdd& add);
// While a log is set, each addToCounter is appended to it too (null: no
// log), so that a draw carried out again counts what it counted the first
// time. Under the state lock.
void setCounterLog(std::vector<SimCounterAdd>* log);
}  // namespace simgpu

constexpr uint64_t kSimGpuClockStep = 1000;  // ticks
constexpr uint64_t kSimGpuClockMHz = 27;

extern "C" {

// Sets one 32-bit counter register of a counter block.
CORE_EXPORT void simGpuSetCounterRegister(uint32_t block, uint32_t reg, uint32_t value);
// Forgets every register set and restarts the clock at 0, stepping from
// then on.
CORE_EXPORT void simGpuClearCounterRegisters(void);
// External fence writes and query packets carried out since the last clear.
CORE_EXPORT uint32_t simGpuExecutedWrites(void);
// 2D engine copies (sim_2d_engine.h) carried out since the last clear.
CORE_EXPORT uint32_t simGpuExecuted2DCopies(void);

}  // extern "C"
