#include "platform/kinterface/sim_exec.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/kinterface/sim_2d_engine.h"
#include "platform/kinterface/sim_vpp.h"
#include "platform/kinterface/sim_compute.h"
#include "platform/kinterface/sim_state.h"
#include "platform/kinterface/sim_video_decode.h"
#include "platform/kinterface/sim_video_summary.h"

namespace simgpu {

namespace {

// The 64-bit write carries its unit in bits 24-27: 0x80000064 on the 3D
// engines, 0x81000064 (unit 1) and 0x89000064 (the fence of a shared
// allocation) on the video engines.
constexpr uint32_t kFence64Header = 0x80000064;
constexpr uint32_t kFence64UnitMask = 0xF0FFFFFF;
constexpr uint32_t kVideoEngineFirst = 7, kVideoEngineLast = 8;
constexpr uint32_t kVppEngine = 9;
constexpr uint32_t kFence32Header = 0x80000043;
constexpr uint32_t kQueryEndFlag = 0x10;
constexpr uint32_t kClockBlock = 0;
constexpr uint32_t kClockRegister = 41;

struct Execution {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> registers;  // (block, register) -> value
    uint64_t clock = 0;
    bool stepped = false;  // the clock steps by kSimGpuClockStep per read instead of following real time
    uint32_t writes = 0;
    uint32_t copies = 0;
    uint32_t clears = 0;  // colour, depth and stencil clears drawn through the pipe
};

Execution& execution() {
    static Execution e;
    return e;
}

bool isQueryPacket(uint32_t header) { return header >> 28 == 3 && (header & 0x7) == 2; }
// A predicate command: the query item's address follows the header; bit 26
// skips the predicated draws where the item's count is zero, else where it
// is not. An item holds the count at the query's begin (bytes 0-7) and at
// its end (bytes 16-23).
bool isPredicatePacket(uint32_t header) { return header >> 28 == 6 && (header & 0x3) == 2; }
constexpr uint32_t kPredicateOnZero = 1u << 26;

// Whether the draws after a predicate command are skipped. The command's
// kind (bits 2-3) says what the query item holds: 0 a samples-passed pair
// (begin, end two counters on), zero when they are equal; 1 one vertex
// stream's written and needed primitives, 2 the four streams' pairs (the
// begins from the item's start, the ends 64 bytes on), zero when no stream
// needed more than it wrote. A command whose item lies outside its
// allocation reads zeros.
bool predicateSkips(uint32_t header, const Allocation& a, uint64_t offset) {
    uint64_t counts[16] = {};
    const uint32_t kind = (header >> 2) & 3;
    const size_t bytes = kind == 0 ? 3 * sizeof(uint64_t) : sizeof counts;
    if (a.memory && offset <= a.size && a.size - offset >= bytes)
        std::memcpy(counts, static_cast<const uint8_t*>(a.memory) + offset, bytes);
    bool zero = counts[2] == counts[0];
    if (kind != 0) {
        zero = true;
        for (uint32_t s = 0; s < (kind == 1 ? 1u : 4u); ++s)
            if (counts[8 + 2 * s + 1] - counts[2 * s + 1] > counts[8 + 2 * s] - counts[2 * s]) zero = false;
    }
    return (header & kPredicateOnZero) ? zero : !zero;
}

// Stores bytes at offset of the allocation when they fit.
void store(Allocation& a, uint64_t offset, const void* bytes, size_t size) {
    if (!a.memory || offset > a.size || size > a.size - offset) return;
    std::memcpy(static_cast<uint8_t*>(a.memory) + offset, bytes, size);
}

// Registers reg .. reg + count - 1 of a block as a store copies them: the
// clock, a counter, or else what the commands wrote there (the pipe state a
// context save keeps, some hundred registers in a run).
void readRegisters(Execution& e, const ComputeRun& pipes, uint32_t block, uint32_t reg, uint32_t count, uint32_t* out) {
    pipes.pipeRegisters(block, reg, count, out);
    const uint64_t end = uint64_t(reg) + count;
    for (auto it = e.registers.lower_bound({block, reg});
         it != e.registers.end() && it->first.first == block && it->first.second < end; ++it)
        out[it->first.second - reg] = it->second;
    if (block != kClockBlock) return;
    if (reg <= kClockRegister && kClockRegister < end) out[kClockRegister - reg] = uint32_t(e.clock);
    if (reg <= kClockRegister + 1 && kClockRegister + 1 < end) out[kClockRegister + 1 - reg] = uint32_t(e.clock >> 32);
}

// The semaphore signals of a video engine's commands set their sync slots.
void runVideoSignals(State& s, const Submission& sub) {
    const std::vector<uint32_t>& w = sub.words;
    const size_t commandWords = sub.view.length / 4;
    for (size_t at = 0; at < commandWords;) {
        const uint32_t header = w[at];
        const uint32_t words = videoCommandWords(header);
        if (words == 0) {
            ++at;
            continue;
        }
        const bool signal = header >> 28 == 0x8 && ((header >> 5) & 3) == 0 && (header & 0x1f) == 1;
        if (signal && at + 1 < commandWords) signalSyncSlot(s, (header >> 7) & 0x1f, w[at + 1] & 0xffff);
        at += words;
    }
}

// Ticks of the chip's 27 MHz clock, following the host's monotonic clock
// as the chip's clock follows real time; a read never sees the same value
// twice. Stepped (after a clear), every read adds one step, so that a test
// names the values.
uint64_t advanceClock(Execution& e) {
    if (e.stepped) return e.clock += kSimGpuClockStep;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    const uint64_t ticks = ns / 1000 * kSimGpuClockMHz + ns % 1000 * kSimGpuClockMHz / 1000;
    e.clock = std::max(e.clock + 1, ticks);
    return e.clock;
}

}  // namespace

// Words of a video engine command with this header, or 0 for a word that is
// no video command (what a client writes at the start of a buffer, the
// core's closing words): the walk steps over it word by word.
uint32_t videoCommandWords(uint32_t header) {
    switch (header >> 28) {
    case 0x1: return header == 0x11000013 ? 4 : 0;
    case 0x2: return 1;
    case 0x3: return 3;
    case 0x4: return 1 + (header & 0x7f);
    case 0x7: return 1 + (header & 0xf);
    case 0x8: return 1 + (header & 0x1f);
    case 0xD: return 1 + ((header >> 20) & 0xf);
    case 0xE: return 1 + ((header >> 21) & 0x7);
    default: return 0;
    }
}

uint64_t readGpuClock() { return advanceClock(execution()); }

void setCounterRegister(uint32_t block, uint32_t reg, uint32_t value) { execution().registers[{block, reg}] = value; }

namespace {
std::vector<SimCounterAdd>* g_counterLog = nullptr;
}  // namespace

void setCounterLog(std::vector<SimCounterAdd>* log) { g_counterLog = log; }

namespace {
void addToWords(uint32_t& low, uint32_t& high, uint64_t n) {
    const uint64_t sum = (uint64_t(high) << 32 | low) + n;
    low = uint32_t(sum);
    high = uint32_t(sum >> 32);
}
}  // namespace

// The registers map never lets go of an entry, so the words of a logged
// addition stay valid for addToCounterAgain.
void addToCounter(uint32_t block, uint32_t reg, uint64_t n) {
    Execution& e = execution();
    uint32_t& low = e.registers[{block, reg}];
    uint32_t& high = e.registers[{block, reg + 1}];
    if (g_counterLog) g_counterLog->push_back({block, reg, n, &low, &high});
    addToWords(low, high, n);
}

void addToCounterAgain(const SimCounterAdd& add) {
    if (!add.low || !add.high) return addToCounter(add.block, add.reg, add.n);
    if (g_counterLog) g_counterLog->push_back(add);
    addToWords(*add.low, *add.high, add.n);
}

void executeSubmission(State& s, int fd, Submission& sub) {
    if (sub.view.engine >= kVideoEngineFirst && sub.view.engine <= kVideoEngineLast) runVideoSignals(s, sub);
    recordVideoSummary(sub);
    Execution& e = execution();
    // In command order, so later writes to one place win.
    std::vector<const QV_PATCH_ENTRY*> order;
    order.reserve(sub.patches.size());
    for (const QV_PATCH_ENTRY& p : sub.patches)
        if (p.kernelIndex != 0 && p.addressOffset != QV_PATCH_NO_OFFSET && p.addressOffset != QV_PATCH_LIST_ONLY)
            order.push_back(&p);
    // The command writer lists them in command order nearly always.
    const auto before = [](const QV_PATCH_ENTRY* a, const QV_PATCH_ENTRY* b) { return a->location < b->location; };
    if (!std::is_sorted(order.begin(), order.end(), before)) std::stable_sort(order.begin(), order.end(), before);
    const std::vector<uint32_t>& w = sub.words;
    const size_t commandWords = sub.view.length / 4;
    // The allocation of each list entry, looked up once for the submission
    // (many patches name one entry).
    std::vector<Allocation*> listed(sub.allocations.size(), nullptr);
    std::vector<uint8_t> looked(sub.allocations.size(), 0);
    const auto allocationAt = [&](uint32_t index) {
        if (!looked[index]) {
            listed[index] = s.visibleAllocation(sub.allocations[index].hAllocation, fd);
            looked[index] = 1;
        }
        return listed[index];
    };
    // The first patch of a word in the sorted list wins (the accepted ones
    // are dword-aligned).
    const SimAddressAt resolve = [&](size_t word, uint8_t** bytes, uint64_t* size) {
        const auto it = std::lower_bound(order.begin(), order.end(), word,
                                         [](const QV_PATCH_ENTRY* p, size_t w) { return p->location / 4 < w; });
        if (it == order.end() || (*it)->location / 4 != word || (*it)->kernelIndex >= sub.allocations.size())
            return false;
        Allocation* a = allocationAt((*it)->kernelIndex);
        const uint64_t offset = (*it)->addressOffset;
        if (!a || !a->memory || offset > a->size) return false;
        *bytes = static_cast<uint8_t*>(a->memory) + offset;
        *size = a->size - offset;
        return true;
    };
    // The decode engine reads the descriptor's addresses from the memory
    // writes themselves, so it runs before they are carried out.
    if (sub.view.engine >= kVideoEngineFirst && sub.view.engine <= kVideoEngineLast) {
        const SimVideoAddressAt resolveVideo = [&](size_t word, VideoSpan* out) {
            if (!resolve(word, &out->bytes, &out->size)) return false;
            const auto it = std::lower_bound(order.begin(), order.end(), word,
                                             [](const QV_PATCH_ENTRY* p, size_t w) { return p->location / 4 < w; });
            out->offset = (*it)->addressOffset;
            return true;
        };
        runVideoDecode(sub, resolveVideo);
    }
    // Dispatches run in command order with the copies and fence writes, so
    // that a copy after a dispatch reads what it wrote.
    ComputeRun compute(s, fd, sub);
    // The patches inside a run of the 2D engine belong to it.
    size_t engineRunEnd = 0;
    std::vector<uint32_t> values;  // what a register store copies
    for (const QV_PATCH_ENTRY* p : order) {
        const size_t at = p->location / 4;
        if (at == 0 || at >= commandWords || p->kernelIndex >= sub.allocations.size()) continue;
        if (at < engineRunEnd) continue;
        compute.until(at - 1);
        Allocation* a = allocationAt(p->kernelIndex);
        if (!a) continue;
        if (sub.view.engine == kVppEngine) {
            std::string stopped;
            if (runVppCopy(w, commandWords, at, resolve, &stopped)) {
                compute.memoryWritten();
                ++e.copies;
                continue;
            }
            // A program the video processor cannot carry out stops with its
            // message; the submission counts as a fault of its context.
            if (!stopped.empty()) {
                addExecutionMessage("video processor program at command word " + std::to_string(at - 1) +
                                    " stopped: " + stopped);
                sub.view.executionPartial = 1;
                continue;
            }
        }
        const uint32_t header = w[at - 1];
        Sim2DRun engineRun{};
        if ((header & kFence64UnitMask) == kFence64Header && at + 3 < commandWords) {
            const uint64_t value = uint64_t(w[at + 2]) | uint64_t(w[at + 3]) << 32;
            store(*a, p->addressOffset, &value, sizeof value);
            compute.memoryWritten();
            ++e.writes;
        } else if (header == kFence32Header && at + 2 < commandWords) {
            store(*a, p->addressOffset, &w[at + 2], sizeof(uint32_t));
            compute.memoryWritten();
            ++e.writes;
        } else if (isQueryPacket(header) && at + 1 < commandWords) {
            compute.memoryWritten();
            const uint32_t block = (header >> 23) & 0x1F;
            const uint32_t count = (header >> 7) & 0x1FFF;
            const uint32_t reg = w[at + 1] >> 19;
            if (block == kClockBlock && reg <= kClockRegister && reg + count > kClockRegister) advanceClock(e);
            values.resize(count);
            readRegisters(e, compute, block, reg, count, values.data());
            if (count && uint64_t(p->addressOffset) + 4ull * count <= a->size)
                store(*a, p->addressOffset, values.data(), 4ull * count);
            else
                for (uint32_t i = 0; i < count; ++i)
                    store(*a, uint64_t(p->addressOffset) + 4 * i, &values[i], sizeof values[i]);
            if (header & kQueryEndFlag) {
                const uint64_t available = 1;
                store(*a, uint64_t(p->addressOffset) + 4 * count, &available, sizeof available);
            }
            ++e.writes;
        } else if (isPredicatePacket(header)) {
            compute.setPredicate(predicateSkips(header, *a, p->addressOffset));
        } else if (std::string stopped; runRangeFill(w, commandWords, at, a->bo.format, resolve, &stopped)) {
            compute.memoryWritten();
            if (stopped.empty()) {
                ++e.clears;
            } else {
                addExecutionMessage("range fill at command word " + std::to_string(at - 1) + " stopped: " + stopped);
                sub.view.executionPartial = 1;
            }
        } else if (!sim2DCommandWord(header)) {
            // An address the draw or dispatch reads (an index buffer, a
            // target): nothing to carry out here.
        } else if (std::string stopped; run2DCopy(w, commandWords, at, resolve, &stopped, &engineRun)) {
            compute.memoryWritten();
            engineRunEnd = engineRun.end;
            e.copies += engineRun.copies;
            if (!stopped.empty()) {
                // A copy the engine cannot carry out stops with its message;
                // the submission counts as a fault of its context.
                addExecutionMessage("2D command at command word " + std::to_string(at - 1) + " stopped: " + stopped);
                sub.view.executionPartial = 1;
            }
        } else if (runColourClear(w, commandWords, at, resolve) || runDepthStencilClear(w, commandWords, at, resolve)) {
            compute.memoryWritten();
            ++e.clears;
        }
    }
}

}  // namespace simgpu

extern "C" {

void simGpuSetCounterRegister(uint32_t block, uint32_t reg, uint32_t value) {
    std::lock_guard<std::mutex> lock(simgpu::state().mutex);
    simgpu::execution().registers[{block, reg}] = value;
}

void simGpuClearCounterRegisters(void) {
    std::lock_guard<std::mutex> lock(simgpu::state().mutex);
    simgpu::execution() = simgpu::Execution{};
    simgpu::execution().stepped = true;
}

uint32_t simGpuExecutedWrites(void) {
    std::lock_guard<std::mutex> lock(simgpu::state().mutex);
    return simgpu::execution().writes;
}

uint32_t simGpuExecuted2DCopies(void) {
    std::lock_guard<std::mutex> lock(simgpu::state().mutex);
    return simgpu::execution().copies;
}

}  // extern "C"
