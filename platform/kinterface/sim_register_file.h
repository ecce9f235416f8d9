// A device's registers as the submission walk keeps them: each block's a
// flat table made at the block's first write (a block never written reads
// as zeros); the key is block << 13 | register, as the write command's
// fields make it. Each block carries a version, new at every write that
// changes a value and copied with the block's contents: equal versions are
// equal contents, so a copy skips the blocks it holds already (a context
// save or restore copies only what changed since the last one), and what is
// decoded from a block's words can be kept while its version stays. Each
// run of kChunk registers of a block carries a version of its own the same
// way, so that a copy of a block that changed moves only the runs that did.
// The file counts its changes (writes of a new value, copies that moved a
// block): an equal count is equal contents without comparing the versions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

namespace simgpu {

template <typename Value>
class RegisterFile {
public:
    static constexpr uint32_t kBlocks = 1u << 5, kPerBlock = 1u << 13, kChunk = 256;
    static constexpr uint32_t kChunks = kPerBlock / kChunk;
    RegisterFile() = default;
    RegisterFile(const RegisterFile& o) { *this = o; }
    RegisterFile& operator=(const RegisterFile& o) {
        if (this == &o) return *this;
        for (uint32_t b = 0; b < kBlocks; ++b) {
            if (versions_[b] == o.versions_[b]) continue;
            ++changes_;
            uint64_t* const mine = chunks_[b];
            const uint64_t* const theirs = o.chunks_[b];
            if (!o.blocks_[b]) {
                if (blocks_[b]) std::fill(blocks_[b].get(), blocks_[b].get() + kPerBlock, Value{});
                std::fill(mine, mine + kChunks, 0);
            } else if (!blocks_[b]) {
                blocks_[b].reset(new Value[kPerBlock]);
                std::copy(o.blocks_[b].get(), o.blocks_[b].get() + kPerBlock, blocks_[b].get());
                std::copy(theirs, theirs + kChunks, mine);
            } else {
                for (uint32_t c = 0; c < kChunks; ++c) {
                    if (mine[c] == theirs[c]) continue;
                    std::copy(o.blocks_[b].get() + c * kChunk, o.blocks_[b].get() + (c + 1) * kChunk,
                              blocks_[b].get() + c * kChunk);
                    mine[c] = theirs[c];
                }
            }
            versions_[b] = o.versions_[b];
        }
        return *this;
    }
    // Values of keys first .. first + count - 1 into out.
    void get(uint32_t first, uint32_t count, Value* out) const {
        const uint32_t b = (first >> 13) & (kBlocks - 1), at = first & (kPerBlock - 1);
        if (at + count > kPerBlock) {
            for (uint32_t i = 0; i < count; ++i) out[i] = get(first + i);
        } else if (blocks_[b]) {
            std::copy(blocks_[b].get() + at, blocks_[b].get() + at + count, out);
        } else {
            std::fill(out, out + count, Value{});
        }
    }
    // Keys past the last block's last register (a run written past the
    // end of the register space) wrap into the first blocks, as their
    // bits say.
    Value get(uint32_t key) const {
        const uint32_t b = (key >> 13) & (kBlocks - 1);
        return blocks_[b] ? blocks_[b][key & (kPerBlock - 1)] : Value{};
    }
    // A write of the value a register holds changes nothing: the block
    // keeps its version, and what was decoded from it stays.
    void put(uint32_t key, Value v) {
        const uint32_t b = (key >> 13) & (kBlocks - 1);
        if (!blocks_[b]) {
            if (v == Value{}) return;
            blocks_[b].reset(new Value[kPerBlock]());
        }
        const uint32_t at = key & (kPerBlock - 1);
        Value& slot = blocks_[b][at];
        if (slot == v) return;
        slot = v;
        versions_[b] = chunks_[b][at / kChunk] = ++lastVersion();
        ++changes_;
    }
    uint64_t version(uint32_t block) const { return versions_[block & (kBlocks - 1)]; }
    // Rises with every change of a version; equal counts of one file mean
    // every block kept its version in between.
    uint64_t changes() const { return changes_; }

private:
    // Versions never repeat within the process (the walks run under the
    // state lock); 0 is the empty block's, and an unwritten run's.
    static uint64_t& lastVersion() {
        static uint64_t last = 0;
        return last;
    }
    std::unique_ptr<Value[]> blocks_[kBlocks];
    uint64_t versions_[kBlocks] = {};
    uint64_t chunks_[kBlocks][kChunks] = {};
    uint64_t changes_ = 0;
};

}  // namespace simgpu
