#include "platform/kinterface/sim_compute.h"
#include "platform/kinterface/sim_register_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/kinterface/sim_2d_engine.h"
#include "platform/kinterface/sim_blit_escape.h"
#include "platform/kinterface/sim_draw.h"
#include "platform/kinterface/sim_eu_interp.h"
#include "platform/kinterface/sim_exec.h"
#include "platform/kinterface/sim_raster.h"
#include "platform/kinterface/sim_state.h"
#include "platform/kinterface/sim_threads.h"

namespace simgpu {

namespace {

constexpr uint32_t kDispatchHeader = 0xB720000Du;
constexpr uint32_t kDispatchHighPriority = 0x10;
constexpr uint32_t kDispatchWords = 14;
constexpr uint32_t kDispatchType = 0xB, kDispatchUnit = 0xE, kDispatchCountMask = 0xF;
// The GL driver's dispatch: 13 words after the header, 12 for the indirect
// form (bit 20), whose counts come from memory.
constexpr uint32_t kDispatchIndirect = 1u << 20, kGroupDispatchWords = 13;
// The most code words a dispatch whose size the packet does not say decodes.
constexpr uint64_t kMaxCodeWords = 1u << 16;
constexpr uint32_t kRegisterWrite = 0x4;
constexpr uint32_t kDrawPacket = 0x7;
constexpr uint32_t kDrawPredicated = 1u << 0;  // a draw header's predicate bit
// A cache operation: its payload words (bits 0-11) follow the header.
constexpr uint32_t kCacheOperation = 0x9, kCacheOperationPayloadMask = 0xFFF;
// An immediate copy (a cache-operation header of its own kind, without its
// predicate bit): its destination rectangle (two words) and data follow.
constexpr uint32_t kImmediateCopy = 0x93003000u, kImmediateCopyMask = 0xFFBFF000u;
// The 3D blit writes its vertices with an immediate copy into the kernel's
// vertex buffer, named (address >> 8) in render target 1's address word.
constexpr uint32_t kBlockBackEnd = 6, kTarget1Address = 27;
constexpr uint64_t kKernelVertexBytes = 0x10000;
// The context save and restore markers, each followed by the address of
// the context image (two words): the chip keeps every register of the 3D
// pipe in the image and loads them back from it.
constexpr uint32_t kContextSave = 0x90200002u, kContextRestore = 0x90300002u, kContextMarkerWords = 3;
constexpr uint32_t kMaskedWrite = 0x200;
// The load form: the values come from memory at the address of the two
// words that follow, the count in bits 19 and up of the second.
constexpr uint32_t kModeMask = 0x380, kLoadMode = 0x100;
constexpr uint32_t kLoadCountShift = 19;
constexpr uint32_t kStreamOutBlock = 21;
constexpr uint32_t kVideoEngineFirst = 7, kVideoEngineLast = 8;

constexpr uint32_t kBlock3D = 3, kBlockCompute = 14, kBlockUav = 8;
// The compute stage's texture and sampler windows (block 10 registers 0x12
// and 0x13, as the compute context image sets them).
constexpr uint32_t kBlockTexture = 10, kComputeTextureWindow = 0x12;
constexpr uint32_t kConstRegister = 256;
constexpr uint32_t kConstWords = 1024;
constexpr uint32_t kUavSlots = 64;
constexpr uint32_t kUavWords = 8;

// The registers a dispatch reads, on the 3D pipe and on the compute pipe.
struct PipeRegisters {
    uint32_t block;
    uint32_t codeAddress;
    uint32_t uavDescriptor;  // in block 8, 8 words per slot
    uint32_t localMemory;    // bit 0 enable, bits 1-10 size in 64-byte units
    // Private memory: bit 0 of privateEnable turns it on, privateSize holds
    // an invocation's bytes in 16-byte units, and the scratch descriptor
    // (block 8) the scratch allocation's address in its first two words.
    uint32_t privateEnable;
    uint32_t privateSize;
    uint32_t scratchDescriptor;
};
constexpr PipeRegisters kPipes[] = {
    {kBlockCompute, 0x14, 24, 3, 4, 6, 144},
    {kBlock3D, 0x56, 408, 0x1E, 0x36, 0x38, 528},
};
constexpr uint32_t kPrivateSizeUnit = 16, kPrivateSizeMask = 0x3FFF;
// Denorm_En of each pipe's configuration register (Cs_Cfg, Fs_Cfg): the
// float arithmetic keeps denormal sources.
constexpr uint32_t kComputeConfig = 2, kComputeDenormals = 1u << 11, k3DConfig = 8, k3DDenormals = 1u << 5;

struct Settings {
    bool execute = true;
    uint64_t limit = kSimGpuDefaultInstructionLimit;
    Settings() {
        const char* on = std::getenv("VANTA_SIM_EXEC");
        if (on && std::strcmp(on, "0") == 0) execute = false;
        const char* limitText = std::getenv("VANTA_SIM_EXEC_LIMIT");
        if (limitText && *limitText) {
            const unsigned long long n = std::strtoull(limitText, nullptr, 0);
            if (n) limit = n;
        }
    }
};

// What a device's register writes have set, per pipe.
struct PipeState {
    uint32_t constants[kConstWords] = {};
    uint64_t codeAddress = 0;
    uint64_t uavAddress[kUavSlots] = {};           // GPU address of each slot's buffer, 0 unbound
    uint32_t uavWords[kUavSlots][kUavWords] = {};  // each slot's descriptor words as written
    uint32_t localMemory = 0;
    // New at every change (never repeated in the process; 0 is the state
    // never written): equal versions are equal contents, so a context save
    // or restore copies a pipe only when it differs.
    uint64_t version = 0;
};

uint64_t newPipeVersion() {
    static uint64_t last = 0;  // under the state lock, as every walk
    return ++last;
}

// Stores a value of the pipe state, giving the pipe a new version when it
// changes.
template <typename T>
void putPipe(PipeState& ps, T& field, std::common_type_t<T> value) {
    if (field == value) return;
    field = value;
    ps.version = newPipeVersion();
}

struct DeviceState {
    PipeState pipes[2];
    RegisterFile<uint32_t> registers;  // (block << 13 | register) -> value
    RegisterFile<uint64_t> addresses;  // the GPU address patched into the word that wrote one, 0 none
    int lastPipe = 0;                  // the pipe whose code address was written last
    // The last predicate command found the draws that carry the predicate
    // bit to be skipped.
    bool predicateSkips = false;
    // The registers kept in each context image, by the image's GPU address.
    struct Saved {
        PipeState pipes[2];
        RegisterFile<uint32_t> registers;
        RegisterFile<uint64_t> addresses;
        int lastPipe = 0;
    };
    std::map<uint64_t, Saved> images;
    // The kernel's blit vertex buffer (outside GPU memory): what the last
    // immediate copy into it wrote.
    std::vector<uint32_t> kernelVertices;
};

// Allocations by GPU address, for the addresses the state words hold: the
// state keeps them so as they come and go.
class AddressMap {
public:
    explicit AddressMap(const State& s) : byAddress_(s.byAddress) {}
    // The bytes from address to the end of its allocation.
    EuBuffer find(uint64_t address) const {
        auto it = byAddress_.upper_bound(address);
        if (it == byAddress_.begin()) return {};
        --it;
        const uint64_t offset = address - it->first;
        if (offset >= it->second->size) return {};
        return {static_cast<uint8_t*>(it->second->memory) + offset, it->second->size - offset};
    }

private:
    const std::multimap<uint64_t, Allocation*>& byAddress_;
};

struct ComputeRecord {
    Settings settings;
    std::map<uint32_t, DeviceState> devices;
    uint32_t dispatches = 0;
    uint32_t draws = 0;
    uint32_t skippedDraws = 0;
    uint64_t instructions = 0;
    uint64_t walks = 0;  // submissions walked
    std::deque<std::string> messages;
};

// Made at first use under the state lock and freed as the library unloads,
// after every other destructor, as the state is: a driver may still submit
// while the process's static objects go.
ComputeRecord* g_record = nullptr;

ComputeRecord& record() {
    if (!g_record) g_record = new ComputeRecord;
    return *g_record;
}

__attribute__((destructor(101))) void freeComputeAtUnload() {
    delete g_record;
    g_record = nullptr;
}

constexpr size_t kKeptMessages = 256;

// GPU memory as the interpreter's global accesses see it.
class GlobalMemory final : public EuGlobalMemory {
public:
    explicit GlobalMemory(const AddressMap& map) : map_(map) {}
    EuBuffer find(uint64_t address) const override { return map_.find(address); }

private:
    const AddressMap& map_;
};

}  // namespace

void addExecutionMessage(const std::string& text) {
    ComputeRecord& r = record();
    if (r.messages.size() == kKeptMessages) r.messages.pop_front();
    r.messages.push_back(text);
    std::fprintf(stderr, "simgpu: %s\n", text.c_str());
}

class SubmissionWalk {
public:
    SubmissionWalk(State& s, int fd, Submission& sub, DeviceState& device)
        : s_(s), fd_(fd), sub_(sub), device_(device) {
        for (const QV_PATCH_ENTRY& p : sub.patches)
            if (p.kernelIndex != 0 && p.kernelIndex < sub.allocations.size() && p.addressOffset != QV_PATCH_NO_OFFSET &&
                p.addressOffset != QV_PATCH_LIST_ONLY)
                patchAt_.emplace_back(p.location / 4, &p);
        // By command word; of two patches of one word the later holds. The
        // command writer lists them in command order nearly always.
        const auto before = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(patchAt_.begin(), patchAt_.end(), before))
            std::stable_sort(patchAt_.begin(), patchAt_.end(), before);
        size_t kept = 0;
        for (size_t i = 0; i < patchAt_.size(); ++i) {
            if (kept && patchAt_[kept - 1].first == patchAt_[i].first)
                patchAt_[kept - 1] = patchAt_[i];
            else
                patchAt_[kept++] = patchAt_[i];
        }
        patchAt_.resize(kept);
        looked_.assign(sub.allocations.size(), 0);
        visible_.assign(sub.allocations.size(), 0);
        base_.assign(sub.allocations.size(), 0);
    }

    // Carries out the commands before word `limit` not yet carried out.
    void until(size_t limit) {
        const std::vector<uint32_t>& w = sub_.words;
        const size_t end = std::min<size_t>(limit, sub_.view.length / 4);
        while (at_ < end) {
            const uint32_t h = w[at_];
            if ((h & ~kDispatchHighPriority) == kDispatchHeader && at_ + kDispatchWords <= sub_.view.length / 4) {
                quiet_.valid = false;
                dispatch(at_ + 1);
                at_ += kDispatchWords;
            } else if (h >> 28 == kDispatchType && (h >> 23 & 0x1F) == kDispatchUnit) {
                const uint32_t count = h & kDispatchCountMask;
                if (at_ + 1 + count > sub_.view.length / 4) {
                    at_ = end;
                    break;
                }
                quiet_.valid = false;
                groupDispatch(h, at_ + 1, count);
                at_ += 1 + count;
            } else if (h >> 28 == kDrawPacket && draws_) {
                const size_t n = drawPacketWords(&w[at_], sub_.view.length / 4 - at_);
                if (!n) {
                    at_ = end;
                    break;
                }
                draw(at_, n);
                at_ += n;
            } else if ((h == kContextSave || h == kContextRestore) &&
                       at_ + kContextMarkerWords <= sub_.view.length / 4) {
                quiet_.valid = false;
                context(h == kContextSave, at_ + 1);
                at_ += kContextMarkerWords;
            } else if ((h & kImmediateCopyMask) == kImmediateCopy) {
                const uint32_t count = h & kCacheOperationPayloadMask;
                if (at_ + 1 + count > sub_.view.length / 4) {
                    at_ = end;
                    break;
                }
                quiet_.valid = false;
                immediateCopy(at_ + 1, count);
                at_ += 1 + count;
            } else if (h >> 28 == kCacheOperation) {
                // Its payload is data, never a command of its own.
                at_ += 1 + (simRangeCommand(h) ? kSimRangeCommandPayload : h & kCacheOperationPayloadMask);
            } else if (h >> 28 == kRegisterWrite) {
                const uint32_t count = h & 0x7F;
                if (at_ + 1 + count > sub_.view.length / 4) {
                    at_ = end;
                    break;
                }
                registers(h, at_ + 1, count);
                at_ += 1 + count;
            } else {
                const uint32_t words = videoCommandWords(h);
                at_ += words ? words : 1;
            }
        }
    }

    void setPredicate(bool skips) { device_.predicateSkips = skips; }
    uint32_t pipeRegister(uint32_t block, uint32_t reg) const { return registerValue(block, reg); }
    void pipeRegisters(uint32_t block, uint32_t reg, uint32_t count, uint32_t* out) const {
        device_.registers.get(block << 13 | reg, count, out);
    }
    // Memory written by a command outside the walk (a fence or counter
    // write, a copy, a clear): a draw after it reads what it wrote.
    void memoryWritten() { quiet_.valid = false; }

private:
    // The GPU address a patch puts at a command word, or 0.
    using PatchAt = std::vector<std::pair<size_t, const QV_PATCH_ENTRY*>>::const_iterator;

    // The first patch at command word `word` or after it.
    PatchAt firstPatchFrom(size_t word) const {
        return std::lower_bound(patchAt_.begin(), patchAt_.end(), word,
                                [](const auto& entry, size_t w) { return entry.first < w; });
    }

    // The allocation of each list entry is looked up once for the walk:
    // every draw's packet asks again for the few its patches name, and no
    // allocation goes or moves while a submission runs.
    uint64_t addressOf(const std::pair<size_t, const QV_PATCH_ENTRY*>& patch) const {
        const uint32_t index = patch.second->kernelIndex;
        if (!looked_[index]) {
            const Allocation* a = s_.visibleAllocation(sub_.allocations[index].hAllocation, fd_);
            visible_[index] = a != nullptr;
            base_[index] = a ? a->bo.gpuAddress : 0;
            looked_[index] = 1;
        }
        return visible_[index] ? base_[index] + patch.second->addressOffset : 0;
    }

    // The walk asks for the words in increasing order: the search goes on
    // from where the last one ended while the words increase.
    size_t patchIndexFrom(size_t word) const {
        size_t at = patchCursor_;
        if (at > patchAt_.size() || (at > 0 && patchAt_[at - 1].first >= word)) {
            at = size_t(firstPatchFrom(word) - patchAt_.begin());
        } else {
            while (at < patchAt_.size() && patchAt_[at].first < word) ++at;
        }
        patchCursor_ = at;
        return at;
    }

    uint64_t patchedAddress(size_t word) const {
        const size_t at = patchIndexFrom(word);
        if (at == patchAt_.size() || patchAt_[at].first != word) return 0;
        return addressOf(patchAt_[at]);
    }

    // A pipe's state is some 5 KB, and most saves and restores (a copy's
    // around its own pipe work) find it as it was.
    static void copyPipes(const PipeState (&from)[2], PipeState (&to)[2]) {
        for (int p = 0; p < 2; ++p)
            if (to[p].version != from[p].version) to[p] = from[p];
    }

    // A context save keeps the registers in the image's place; a restore
    // puts back what the image holds (an image never saved holds nothing
    // the walk knows: the registers stay).
    void context(bool save, size_t word) {
        uint64_t image = patchedAddress(word);
        if (!image) image = sub_.words[word] | uint64_t(sub_.words[word + 1] & 0xFF) << 32;
        if (save) {
            DeviceState::Saved& kept = device_.images[image];
            copyPipes(device_.pipes, kept.pipes);
            kept.registers = device_.registers;
            kept.addresses = device_.addresses;
            kept.lastPipe = device_.lastPipe;
            return;
        }
        auto it = device_.images.find(image);
        if (it == device_.images.end()) return;
        const DeviceState::Saved& kept = it->second;
        copyPipes(kept.pipes, device_.pipes);
        device_.registers = kept.registers;
        device_.addresses = kept.addresses;
        device_.lastPipe = kept.lastPipe;
    }

    void registers(uint32_t h, size_t first, uint32_t count) {
        const uint32_t block = (h >> 23) & 0x1F, reg = (h >> 10) & 0x1FFF;
        const uint32_t* v = &sub_.words[first];
        if ((h & kModeMask) == kLoadMode && count == 2) {
            load(block, reg, first);
            return;
        }
        if ((h & kMaskedWrite) && count == 2) {
            const uint32_t r = (device_.registers.get(block << 13 | reg) & ~v[1]) | (v[0] & v[1]);
            set(block, reg, r, first);
            return;
        }
        for (uint32_t k = 0; k < count; ++k) set(block, reg + k, v[k], first + k);
    }

    // An immediate copy into the kernel's blit vertex buffer keeps its data
    // for the blit's draw; the 2D engine carries out the others.
    void immediateCopy(size_t first, uint32_t count) {
        if (count < 2 ||
            device_.registers.get(kBlockBackEnd << 13 | kTarget1Address) != uint32_t(blitShaderAddress(0) >> 8))
            return;
        const uint32_t* data = &sub_.words[first + 2];
        device_.kernelVertices.assign(data, data + (count - 2));
    }

    // Registers loaded from memory: what lies at the address when the
    // command runs (0 past the end of its allocation).
    void load(uint32_t block, uint32_t reg, size_t first) {
        const uint32_t* v = &sub_.words[first];
        uint64_t address = patchedAddress(first);
        if (!address) address = (v[0] & ~3u) | uint64_t(v[1] & 0xFF) << 32;
        const uint32_t count = v[1] >> kLoadCountShift;
        const EuBuffer from = memory_.find(address);
        for (uint32_t k = 0; k < count && reg + k < 0x2000; ++k) {
            uint32_t value = 0;
            if (from.bytes && 4ull * k + 4 <= from.size) std::memcpy(&value, from.bytes + 4ull * k, 4);
            set(block, reg + k, value, SIZE_MAX);
        }
    }

    // One register written by the command word at `word` (SIZE_MAX: loaded).
    void set(uint32_t block, uint32_t reg, uint32_t value, size_t word) {
        const uint32_t key = block << 13 | reg;
        device_.registers.put(key, value);
        device_.addresses.put(key, word == SIZE_MAX ? 0 : patchedAddress(word));
        // The stream output's write offsets are what its counter stores copy.
        if (block == kStreamOutBlock) setCounterRegister(block, reg, value);
        if (block == kBlockCompute || block == kBlock3D || block == kBlockUav) note(block, reg, value, word);
    }

    // Keeps what a dispatch reads of one written register.
    void note(uint32_t block, uint32_t reg, uint32_t value, size_t word) {
        for (int p = 0; p < 2; ++p) {
            const PipeRegisters& r = kPipes[p];
            PipeState& ps = device_.pipes[p];
            if (block == r.block) {
                if (reg >= kConstRegister && reg < kConstRegister + kConstWords)
                    putPipe(ps, ps.constants[reg - kConstRegister], value);
                if (reg == r.codeAddress) {
                    putPipe(ps, ps.codeAddress, (ps.codeAddress & ~0xFFFFFFFFull) | value);
                    device_.lastPipe = p;
                }
                if (reg == r.codeAddress + 1)
                    putPipe(ps, ps.codeAddress, (ps.codeAddress & 0xFFFFFFFFull) | uint64_t(value & 0xFF) << 32);
                if (reg == r.localMemory) putPipe(ps, ps.localMemory, value);
            }
            if (block == kBlockUav && reg >= r.uavDescriptor && reg < r.uavDescriptor + kUavSlots * kUavWords) {
                const uint32_t slot = (reg - r.uavDescriptor) / kUavWords, at = (reg - r.uavDescriptor) % kUavWords;
                putPipe(ps, ps.uavWords[slot][at], value);
                if (at == 0) putPipe(ps, ps.uavAddress[slot], word == SIZE_MAX ? 0 : patchedAddress(word));
            }
        }
    }

    // The kernel dispatch packet: global size, local size, global offset,
    // the code's size, on the pipe whose code address was written last.
    void dispatch(size_t first) {
        const uint32_t* packet = &sub_.words[first];
        const PipeState& ps = device_.pipes[device_.lastPipe];
        Grid grid;
        for (int d = 0; d < 3; ++d) {
            grid.global[d] = packet[d];
            grid.local[d] = packet[3 + d] ? packet[3 + d] : 1;
            grid.offset[d] = packet[6 + d];
        }
        grid.codeAddress = ps.codeAddress;
        grid.codeWords = packet[10];
        grid.constants = ps.constants;
        grid.uavAddress = ps.uavAddress;
        grid.uavWords = ps.uavWords;
        grid.localMemory = ps.localMemory;
        grid.pipe = device_.lastPipe;
        grid.typedSlotsBound = true;
        // The kernel's images and samplers, through the compute stage's
        // descriptor windows (both pipes read the same texture block).
        std::vector<SimTexture> textures;
        std::vector<SimSampler> samplers;
        simDecodeStageTextures(Pipe(*this, first), kBlockTexture, kComputeTextureWindow, textures, samplers);
        const std::unique_ptr<EuTextureUnit> unit = simMakeTextureUnit(textures, samplers);
        grid.textures = unit.get();
        grid.textureList = &textures;
        grid.samplerList = &samplers;
        run(grid);
    }

    // The GL driver's dispatch: group counts (or, with bit 20, the address
    // of the three counts in memory, which the register load before it also
    // reads), the work-group size and the code's address in 16-byte units.
    // The program's constants are the 3D pipe's, its storage views the UAV
    // descriptors from slot 0 on, its shared memory the 3D pipe's local
    // memory; the code runs to its closing word.
    void groupDispatch(uint32_t h, size_t first, uint32_t count) {
        const bool indirect = h & kDispatchIndirect;
        if (count != (indirect ? kGroupDispatchWords - 1 : kGroupDispatchWords)) {
            fail("dispatch: a GL dispatch of an unknown length");
            return;
        }
        const uint32_t* body = &sub_.words[first];
        uint32_t groups[3];
        if (indirect) {
            uint64_t address = patchedAddress(first);
            if (!address) address = body[0];
            const EuBuffer counts = memory_.find(address);
            if (!counts.bytes || counts.size < sizeof groups) {
                fail("dispatch: the indirect group counts are not in GPU memory");
                return;
            }
            std::memcpy(groups, counts.bytes, sizeof groups);
            body += 2;
        } else {
            std::memcpy(groups, body, sizeof groups);
            body += 3;
        }
        const PipeState& pipe3D = device_.pipes[1];
        Grid grid;
        for (int d = 0; d < 3; ++d) {
            grid.local[d] = body[d] ? body[d] : 1;
            // A count past what the 32-bit global size holds is cut there.
            grid.global[d] = uint32_t(std::min<uint64_t>(uint64_t(groups[d]) * grid.local[d], UINT32_MAX));
        }
        grid.codeAddress = uint64_t(body[7]) << 4;
        grid.constants = pipe3D.constants;
        grid.uavAddress = device_.pipes[0].uavAddress;
        grid.uavWords = device_.pipes[0].uavWords;
        grid.localMemory = pipe3D.localMemory;
        grid.entryPredicate = true;
        grid.pipe = 1;
        // The textures the program samples, through the compute stage's
        // descriptor windows.
        std::vector<SimTexture> textures;
        std::vector<SimSampler> samplers;
        simDecodeStageTextures(Pipe(*this, first), kBlockTexture, kComputeTextureWindow, textures, samplers);
        grid.stageScratch = true;
        simDecodeStageScratch(Pipe(*this, first), SimScratchStage::Vertex, grid.scratch, grid.privateBytes);
        const std::unique_ptr<EuTextureUnit> unit = simMakeTextureUnit(textures, samplers);
        grid.textures = unit.get();
        grid.textureList = &textures;
        grid.samplerList = &samplers;
        run(grid);
    }

    struct Grid {
        uint32_t global[3] = {}, local[3] = {1, 1, 1}, offset[3] = {};
        uint64_t codeAddress = 0;
        uint32_t codeWords = 0;  // 0: to the end of the code's allocation
        const uint32_t* constants = nullptr;
        const uint64_t* uavAddress = nullptr;
        const uint32_t (*uavWords)[kUavWords] = nullptr;
        uint32_t localMemory = 0;
        bool entryPredicate = false;
        // A kernel's typed accesses name slots the driver bound: one without
        // an image stops the dispatch (a GL program's unbound image units
        // read zeros and drop stores).
        bool typedSlotsBound = false;
        EuTextureUnit* textures = nullptr;  // the program's textures, or null for none
        // What the texture unit was made of, for the units of other threads.
        const std::vector<SimTexture>* textureList = nullptr;
        const std::vector<SimSampler>* samplerList = nullptr;
        int pipe = 0;  // whose private memory registers it reads
        // The GL driver's compute stage takes the scratch space of the
        // geometry stages' vertex slot (its request counted in four-byte
        // units a lane), decoded as for a draw, not the pipe's private
        // memory registers of a kernel (16-byte units).
        bool stageScratch = false;
        EuBuffer scratch;
        uint32_t privateBytes = 0;
    };

    uint32_t registerValue(uint32_t block, uint32_t reg) const { return device_.registers.get(block << 13 | reg); }

    // The dispatch's scratch space and an invocation's share of it, as the
    // pipe's private memory registers set them (none when they are off).
    void privateMemory(int pipe, EuBuffer& scratch, uint32_t& bytes) {
        const PipeRegisters& r = kPipes[pipe];
        scratch = EuBuffer{};
        bytes = 0;
        if (!(registerValue(r.block, r.privateEnable) & 1)) return;
        const uint32_t key = kBlockUav << 13 | r.scratchDescriptor;
        const uint64_t patched = device_.addresses.get(key);
        const uint64_t address = patched ? patched
                                         : registerValue(kBlockUav, r.scratchDescriptor) |
                                               uint64_t(registerValue(kBlockUav, r.scratchDescriptor + 1) & 0xFF) << 32;
        if (!address) return;
        scratch = memory_.find(address);
        bytes = (registerValue(r.block, r.privateSize) & kPrivateSizeMask) * kPrivateSizeUnit;
    }

    void run(const Grid& grid) {
        ComputeRecord& rec = record();
        giveBudget();
        const EuBuffer code = memory_.find(grid.codeAddress);
        const uint32_t codeWords =
            grid.codeWords ? grid.codeWords : uint32_t(std::min<uint64_t>(code.size / 16, kMaxCodeWords));
        if (!code.bytes || !codeWords || code.size < 16ull * codeWords) {
            fail("dispatch: the kernel code is not in GPU memory");
            return;
        }
        std::vector<EuBuffer> uavs(kUavSlots);
        std::vector<EuImage> images(kUavSlots);
        for (uint32_t u = 0; u < kUavSlots; ++u) {
            if (!grid.uavAddress[u]) continue;
            uavs[u] = memory_.find(grid.uavAddress[u]);
            if (grid.typedSlotsBound) {
                // A kernel's descriptor is the view's hardware words from
                // its address word on (HD0-HD7), two words further into the
                // view record than those a GL program's storage views write.
                uint32_t words[kUavWords] = {};
                std::copy(grid.uavWords[u], grid.uavWords[u] + kUavWords - 2, words + 2);
                images[u] = euDecodeTypedView(words, uavs[u]);
            } else {
                images[u] = euDecodeTypedView(grid.uavWords[u], uavs[u]);
                uavs[u] = euRawViewMemory(grid.uavWords[u], uavs[u]);
            }
        }
        const uint32_t localBytes = ((grid.localMemory >> 1) & 0x3FF) * 64;
        std::vector<uint8_t> localMemory(localBytes);
        const bool keepDenormals = grid.pipe == 0
                                       ? (registerValue(kBlockCompute, kComputeConfig) & kComputeDenormals) != 0
                                       : (registerValue(kBlock3D, k3DConfig) & k3DDenormals) != 0;
        const std::shared_ptr<const EuProgram> program = euCachedProgram(code.bytes, codeWords, keepDenormals);
        EuGroupSetup g;
        g.keepDenormals = keepDenormals;
        g.code = code.bytes;
        g.codeWords = codeWords;
        g.program = program.get();
        g.constants = grid.constants;
        g.constantCount = kConstWords;
        g.uavs = uavs.data();
        g.images = images.data();
        g.uavCount = kUavSlots;
        g.localBytes = localBytes;
        g.entryPredicate = grid.entryPredicate;
        g.typedSlotsBound = grid.typedSlotsBound;
        g.textures = grid.textures;
        const GlobalMemory global(memory_);
        g.global = &global;
        if (grid.stageScratch) {
            g.scratch = grid.scratch;
            g.privateBytes = grid.privateBytes;
        } else {
            privateMemory(grid.pipe, g.scratch, g.privateBytes);
        }
        std::memcpy(g.globalOffset, grid.offset, sizeof grid.offset);
        uint32_t groups[3];
        for (int d = 0; d < 3; ++d)
            groups[d] = uint32_t((uint64_t(grid.global[d]) + grid.local[d] - 1) / grid.local[d]);
        ++rec.dispatches;

        const uint64_t total = uint64_t(groups[0]) * groups[1] * groups[2];
        auto groupOf = [&](uint64_t flat, uint32_t id[3]) {
            id[0] = uint32_t(flat % groups[0]);
            id[1] = uint32_t(flat / groups[0] % groups[1]);
            id[2] = uint32_t(flat / groups[0] / groups[1]);
        };
        // One group in the setup and local memory given: false when it
        // stopped (message says why).
        auto runOne = [&](EuGroupSetup& setup, std::vector<uint8_t>& local, uint64_t flat, uint64_t& budget,
                          std::string& message) {
            uint32_t id[3];
            groupOf(flat, id);
            for (int d = 0; d < 3; ++d) {
                setup.groupId[d] = id[d];
                // The last group of a dimension takes what is left.
                setup.localSize[d] = std::min(grid.local[d], grid.global[d] - id[d] * grid.local[d]);
            }
            std::fill(local.begin(), local.end(), 0);
            setup.local = local.data();
            return euRunGroup(setup, budget, message);
        };
        auto stopped = [&](uint64_t flat, const std::string& message) {
            uint32_t id[3];
            groupOf(flat, id);
            char where[96];
            std::snprintf(where, sizeof where, "dispatch of group (%u, %u, %u) of %u code words stopped: ", id[0],
                          id[1], id[2], codeWords);
            fail(where + message);
        };
        uint64_t flat = 0;
        uint64_t spent = 0, meanCost = 0;
        for (; flat < total; ++flat) {
            const uint64_t before = budget_;
            std::string message;
            const bool ok = runOne(g, localMemory, flat, budget_, message);
            rec.instructions += before - budget_;
            if (!ok) {
                stopped(flat, message);
                return;
            }
            spent += before - budget_;
            // After the first group, the second, the fourth and so on: the
            // rest side by side when the mean cost so far says that is
            // worth it and it cannot change what they give. The mean, not
            // the first group's cost alone: groups whose loops their ids
            // bound may cost nothing at first.
            const uint64_t done = flat + 1;
            if (done < total && !(done & (done - 1))) {
                meanCost = spent / done;
                if (spreadable(grid, *program, codeWords, meanCost * (total - done))) {
                    ++flat;
                    break;
                }
            }
        }
        if (flat < total) spread(grid, g, localBytes, meanCost, flat, total, runOne, stopped);
    }

    // Whether the groups after the first may run on several threads: more
    // than one thread set, work enough to pay for waking them (about a
    // millisecond of one thread's), well inside the instruction limit (so
    // that no group in the middle of the grid reaches it), and a program
    // whose groups cannot see each other's order.
    bool spreadable(const Grid& grid, const EuProgram& program, uint32_t codeWords, uint64_t work) const {
        constexpr uint64_t kSpreadWork = 500000;
        if (simThreads() < 2 || work < kSpreadWork || work > budget_ / 2 || codeWords > kSimSpreadCodeWords)
            return false;
        // Each thread samples through a texture unit of its own.
        if (grid.textures && (!grid.textureList || !grid.samplerList)) return false;
        return euProgramGroupsIndependent(program);
    }

    // Groups first .. total - 1 over the threads, in batches of about a few
    // milliseconds of one thread's work (at the mean cost so far) taken in
    // order. Every group runs
    // with the whole budget left; a batch then counts its groups in order as
    // one thread running them would: the first that stopped, or whose count
    // would take the sum past the budget, stops the dispatch there with its
    // message, and the batches after it are not run.
    template <typename RunOne, typename Stopped>
    void spread(const Grid& grid, const EuGroupSetup& g, uint32_t localBytes, uint64_t meanCost, uint64_t first,
                uint64_t total, RunOne& runOne, Stopped& stopped) {
        ComputeRecord& rec = record();
        const uint32_t workers = simThreads();
        struct Worker {
            EuGroupSetup setup;
            std::vector<uint8_t> local;
            std::unique_ptr<EuTextureUnit> textures;
        };
        std::vector<Worker> own(workers);
        for (Worker& w : own) {
            w.setup = g;
            w.local.assign(localBytes, 0);
            if (grid.textures) {
                w.textures = simMakeTextureUnit(*grid.textureList, *grid.samplerList);
                w.setup.textures = w.textures.get();
            }
        }
        constexpr uint64_t kBatchWork = 4000000;
        const uint64_t batch =
            std::clamp<uint64_t>(kBatchWork / std::max<uint64_t>(meanCost, 1), 4ull * workers, 1ull << 16);
        std::vector<uint64_t> cost;
        std::vector<std::string> messages;
        std::vector<uint8_t> ok;
        for (uint64_t from = first; from < total; from += batch) {
            const uint32_t n = uint32_t(std::min(batch, total - from));
            cost.assign(n, 0);
            ok.assign(n, 1);
            messages.assign(n, std::string());
            const uint64_t budget = budget_;
            simSpread(n, workers, [&](uint32_t worker, uint32_t item) {
                Worker& w = own[worker];
                uint64_t left = budget;
                ok[item] = runOne(w.setup, w.local, from + item, left, messages[item]) ? 1 : 0;
                cost[item] = budget - left;
                return ok[item] != 0;
            });
            for (uint32_t i = 0; i < n; ++i) {
                if (cost[i] > budget_) {
                    // A group that one thread would have stopped at the
                    // limit. (Every group before a stopped one was taken
                    // and ran: the groups are taken in order.)
                    rec.instructions += budget_;
                    budget_ = 0;
                    stopped(from + i, "the instruction limit was reached");
                    return;
                }
                budget_ -= cost[i];
                rec.instructions += cost[i];
                if (!ok[i]) {
                    stopped(from + i, messages[i]);
                    return;
                }
            }
        }
    }

    // The device as a draw sees it.
    class Pipe final : public SimDrawPipe {
    public:
        Pipe(SubmissionWalk& walk, size_t packet) : walk_(walk), packet_(packet) {}
        uint32_t reg(uint32_t block, uint32_t reg) const override {
            return walk_.device_.registers.get(block << 13 | reg);
        }
        uint64_t address(uint32_t block, uint32_t reg) const override {
            return walk_.device_.addresses.get(block << 13 | reg);
        }
        EuBuffer memory(uint64_t gpuAddress) const override {
            const uint64_t kernel = blitShaderAddress(0);
            std::vector<uint32_t>& vertices = walk_.device_.kernelVertices;
            if (gpuAddress >= kernel && gpuAddress < kernel + kKernelVertexBytes) {
                const uint64_t offset = gpuAddress - kernel;
                if (offset >= vertices.size() * 4) return EuBuffer{};
                return EuBuffer{reinterpret_cast<uint8_t*>(vertices.data()) + offset, vertices.size() * 4 - offset};
            }
            return walk_.memory_.find(gpuAddress);
        }
        void regs(uint32_t block, uint32_t first, uint32_t count, uint32_t* out) const override {
            if (uint64_t(first) + count <= RegisterFile<uint32_t>::kPerBlock)
                walk_.device_.registers.get(block << 13 | first, count, out);
            else
                SimDrawPipe::regs(block, first, count, out);
        }
        // The walk's number above the versions of the block's registers and
        // addresses: the memory the addresses reach is this submission's.
        uint64_t stamp(uint32_t block) const override {
            const DeviceState& d = walk_.device_;
            const uint64_t versions = d.registers.version(block) * 0x9E3779B97F4A7C15ull ^ d.addresses.version(block);
            return walk_.serial_ << 40 | (versions & ((1ull << 40) - 1));
        }
        uint64_t addressStamp(uint32_t block) const override {
            return walk_.serial_ << 40 | (walk_.device_.addresses.version(block) & ((1ull << 40) - 1));
        }
        uint64_t packetAddress(size_t k) const override { return walk_.patchedAddress(packet_ + k); }
        void setReg(uint32_t block, uint32_t reg, uint32_t value) override {
            walk_.device_.registers.put(block << 13 | reg, value);
            if (block == kStreamOutBlock) setCounterRegister(block, reg, value);
        }

    private:
        SubmissionWalk& walk_;
        size_t packet_;
    };

    // The last draw of the walk that wrote nothing, while the memory it
    // read is unchanged (no command but draws that wrote nothing since).
    // The same draw again (its packet's words and patched addresses, every
    // register and address the walk holds) reads the same and writes
    // nothing either: it counts what the first one counted (instructions,
    // vertices, primitives) and is not carried out again.
    struct QuietDraw {
        bool valid = false;
        std::vector<uint32_t> words;
        // The packet's patched words: each one's place in the packet and the
        // address its patch gives.
        std::vector<std::pair<size_t, uint64_t>> patched;
        uint64_t versions[2][RegisterFile<uint32_t>::kBlocks] = {};
        // The register and address files' change counts the versions were
        // taken at: while both stand, no version moved.
        uint64_t changes[2] = {};
        uint64_t instructions = 0;
        DrawCounts counted;
        std::vector<SimCounterAdd> counters;
    };

    void keepVersions(uint64_t (&versions)[2][RegisterFile<uint32_t>::kBlocks]) const {
        for (uint32_t b = 0; b < RegisterFile<uint32_t>::kBlocks; ++b) {
            versions[0][b] = device_.registers.version(b);
            versions[1][b] = device_.addresses.version(b);
        }
    }

    // Whether every block holds the version the quiet draw was kept with.
    // Its files' unchanged counts say so at once; otherwise the versions
    // are compared (writes of other blocks, or a restore of what was
    // there), and a match takes the counts, so that the next draw does not
    // compare them again.
    bool quietVersionsHold() {
        QuietDraw& q = quiet_;
        const uint64_t registers = device_.registers.changes(), addresses = device_.addresses.changes();
        if (registers == q.changes[0] && addresses == q.changes[1]) return true;
        uint64_t versions[2][RegisterFile<uint32_t>::kBlocks];
        keepVersions(versions);
        if (std::memcmp(versions, q.versions, sizeof versions) != 0) return false;
        q.changes[0] = registers;
        q.changes[1] = addresses;
        return true;
    }

    bool sameAsQuiet(size_t at, size_t words) {
        const QuietDraw& q = quiet_;
        if (!q.valid || words != q.words.size() || budget_ < q.instructions) return false;
        if (std::memcmp(&sub_.words[at], q.words.data(), 4 * words) != 0) return false;
        if (!quietVersionsHold()) return false;
        // The packet's patches lie together in the sorted list, one at most
        // a word: one search finds the first, the rest follow it, and they
        // are the kept ones, word for word and address for address.
        size_t n = 0;
        for (auto it = patchAt_.begin() + ptrdiff_t(patchIndexFrom(at)); it != patchAt_.end() && it->first < at + words;
             ++it, ++n) {
            if (n == q.patched.size() || q.patched[n].first != it->first - at || q.patched[n].second != addressOf(*it))
                return false;
        }
        return n == q.patched.size();
    }

    void draw(size_t at, size_t words) {
        ComputeRecord& rec = record_;
        if ((sub_.words[at] & kDrawPredicated) && device_.predicateSkips) {
            ++rec.skippedDraws;
            return;
        }
        giveBudget();
        if (sameAsQuiet(at, words)) {
            budget_ -= quiet_.instructions;
            rec.instructions += quiet_.instructions;
            ++rec.draws;
            DrawCounts& counts = drawCounts();
            counts.draws += quiet_.counted.draws;
            counts.vertices += quiet_.counted.vertices;
            counts.captured += quiet_.counted.captured;
            for (const SimCounterAdd& c : quiet_.counters) addToCounterAgain(c);
            return;
        }
        carryOut(at, words);
    }

    // A draw carried out. Out of line, so that a repeated quiet draw does
    // not set up the frame this one needs.
    __attribute__((noinline)) void carryOut(size_t at, size_t words) {
        ComputeRecord& rec = record();
        Pipe pipe(*this, at);
        const uint64_t before = budget_;
        std::string message;
        const DrawCounts countsBefore = drawCounts();
        QuietDraw& q = quiet_;
        q.valid = false;
        q.counters.clear();
        setCounterLog(&q.counters);
        bool wroteNothing = false;
        const bool ok = runDraw(&sub_.words[at], words, pipe, budget_, message, &wroteNothing);
        setCounterLog(nullptr);
        rec.instructions += before - budget_;
        ++rec.draws;
        if (ok && wroteNothing) {
            q.valid = true;
            q.words.assign(&sub_.words[at], &sub_.words[at] + words);
            q.patched.clear();
            for (auto it = firstPatchFrom(at); it != patchAt_.end() && it->first < at + words; ++it)
                q.patched.emplace_back(it->first - at, addressOf(*it));
            keepVersions(q.versions);
            q.changes[0] = device_.registers.changes();
            q.changes[1] = device_.addresses.changes();
            q.instructions = before - budget_;
            const DrawCounts& counts = drawCounts();
            q.counted.draws = counts.draws - countsBefore.draws;
            q.counted.vertices = counts.vertices - countsBefore.vertices;
            q.counted.captured = counts.captured - countsBefore.captured;
        }
        if (!ok) {
            char where[64];
            std::snprintf(where, sizeof where, "draw at command word %zu stopped: ", at);
            fail(where + message);
        }
    }

    void fail(const std::string& text) {
        addExecutionMessage(text);
        sub_.view.executionPartial = 1;
        // Work that ran out of instructions hangs the engine: what the
        // submission holds after it stops at once, as after a reset.
        if (text.find("the instruction limit was reached") != std::string::npos) hung_ = true;
    }

    // Each draw and dispatch may run the limit's instructions: a long
    // submission of many draws is no runaway loop, one draw that never ends
    // is.
    void giveBudget() {
        if (!hung_) budget_ = record_.settings.limit;
    }

    State& s_;
    int fd_;
    Submission& sub_;
    DeviceState& device_;
    ComputeRecord& record_ = record();  // for the walk's draws, found once
    const AddressMap memory_{s_};
    std::vector<std::pair<size_t, const QV_PATCH_ENTRY*>> patchAt_;  // the patches by command word
    mutable size_t patchCursor_ = 0;  // patchedAddress: the first patch past the last word asked for
    // addressOf: by allocation list entry, whether it was looked up, whether
    // the submitter sees it, and its GPU address.
    mutable std::vector<uint8_t> looked_, visible_;
    mutable std::vector<uint64_t> base_;
    uint64_t budget_ = record().settings.limit;
    bool hung_ = false;  // a draw or dispatch reached the limit
    QuietDraw quiet_;
    // Each walk's own number, so that no stamp of a block outlives the
    // submission whose memory it names.
    uint64_t serial_ = ++record().walks;
    size_t at_ = 0;
    // Draws run on the 3D engines; the video engines' type-7 words are
    // commands of their own.
    bool draws_ = sub_.view.engine < kVideoEngineFirst || sub_.view.engine > kVideoEngineLast;
};

ComputeRun::ComputeRun(State& s, int fd, Submission& sub) : sub_(sub) {
    ComputeRecord& r = record();
    if (!r.settings.execute) return;
    dispatchesBefore_ = r.dispatches;
    walk_ = new SubmissionWalk(s, fd, sub, r.devices[sub.view.device]);
}

ComputeRun::~ComputeRun() {
    if (!walk_) return;
    walk_->until(sub_.view.length / 4);
    sub_.view.executedDispatches = record().dispatches - dispatchesBefore_;
    delete walk_;
}

void ComputeRun::until(size_t word) {
    if (walk_) walk_->until(word);
}

void ComputeRun::setPredicate(bool skips) {
    if (walk_) walk_->setPredicate(skips);
}

void ComputeRun::memoryWritten() {
    if (walk_) walk_->memoryWritten();
}

uint32_t ComputeRun::pipeRegister(uint32_t block, uint32_t reg) const {
    return walk_ ? walk_->pipeRegister(block, reg) : 0;
}

void ComputeRun::pipeRegisters(uint32_t block, uint32_t reg, uint32_t count, uint32_t* out) const {
    if (walk_)
        walk_->pipeRegisters(block, reg, count, out);
    else
        std::fill(out, out + count, 0u);
}

void forgetComputeDevice(uint32_t device) { record().devices.erase(device); }

void resetCompute() {
    ComputeRecord& r = record();
    r.settings = Settings{};
    simSetThreads(0);
    r.devices.clear();
    r.dispatches = 0;
    r.draws = 0;
    r.skippedDraws = 0;
    r.instructions = 0;
    drawCounts() = DrawCounts{};
    r.messages.clear();
}

}  // namespace simgpu

extern "C" {

void simGpuSetExecution(int on) {
    std::lock_guard<std::mutex> lock(simgpu::state().mutex);
    simgpu::record().settings.execute = on != 0;
}

void simGpuSetThreads(uint32_t threads) { simgpu::simSetThreads(threads); }

void simGpuSetQuadsApart(int apart) { simgpu::simSetQuadsApart(apart != 0); }

uint64_t simGpuSpreadRuns(void) { return simgpu::simSpreadRuns(); }

void simGpuSetInstructionLimit(uint64_t limit) {
    std::lock_guard<std::mutex> lock(simgpu::state().mutex);
    simgpu::record().settings.limit = limit ? limit : kSimGpuDefaultInstructionLimit;
}

uint32_t simGpuExecutedDispatches(void) {
    std::lock_guard<std::mutex> lock(simgpu::state().mutex);
    return simgpu::record().dispatches;
}

uint32_t simGpuSkippedDraws(void) {
    std::lock_guard<std::mutex> lock(simgpu::state().mutex);
    return simgpu::record().skippedDraws;
}

uint32_t simGpuExecutedDraws(void) {
    std::lock_guard<std::mutex> lock(simgpu::state().mutex);
    return simgpu::record().draws;
}

uint64_t simGpuCapturedVertices(void) {
    std::lock_guard<std::mutex> lock(simgpu::state().mutex);
    return simgpu::drawCounts().captured;
}

uint64_t simGpuExecutedInstructions(void) {
    std::lock_guard<std::mutex> lock(simgpu::state().mutex);
    return simgpu::record().instructions;
}

uint32_t simGpuExecutionMessageCount(void) {
    std::lock_guard<std::mutex> lock(simgpu::state().mutex);
    return uint32_t(simgpu::record().messages.size());
}

long simGpuExecutionMessageAt(uint32_t index, char* out, size_t size) {
    std::lock_guard<std::mutex> lock(simgpu::state().mutex);
    const auto& m = simgpu::record().messages;
    if (index >= m.size()) return -1;
    if (out && size) std::snprintf(out, size, "%s", m[index].c_str());
    return long(m[index].size());
}

}  // extern "C"
