// The submission walk's register file: a copy (a context save or restore)
// moves only the blocks and runs that changed since the last copy between
// the two files, and gives what a copy of every register gives. Four files
// (the live state and three context images) take writes of random
// registers, clustered in a few blocks as a driver's state groups are, and
// are copied into one another in random order; each is compared, register
// by register, with a plain table that every write and copy goes through
// whole.
#include "platform/kinterface/sim_register_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace {

using simgpu::RegisterFile;

template <typename Value>
void copiesGiveWhatWholeCopiesGive(uint32_t seed) {
    using File = RegisterFile<Value>;
    constexpr uint32_t kKeys = File::kBlocks * File::kPerBlock;
    constexpr int kFiles = 4;
    std::vector<File> files(kFiles);
    std::vector<std::vector<Value>> plain(kFiles, std::vector<Value>(kKeys, Value{}));
    std::mt19937 random(seed);
    // Blocks 0, 3 and 8 (the 3D, back-end and storage-view blocks), one
    // register past the last block (which wraps into block 0), and now and
    // then anywhere.
    const auto key = [&random]() -> uint32_t {
        const uint32_t pick = random() % 16;
        if (pick == 0) return random() % kKeys;
        if (pick == 1) return kKeys + random() % 8;
        const uint32_t blocks[3] = {0, 3, 8};
        const uint32_t block = blocks[random() % 3];
        // Runs near one another, as a state group's registers are.
        const uint32_t base = (random() % 4) * 1000;
        return block << 13 | (base + random() % 300);
    };
    for (int step = 0; step < 4000; ++step) {
        const int f = int(random() % kFiles);
        if (random() % 8 == 0) {
            const int from = int(random() % kFiles);
            files[f] = files[from];
            plain[f] = plain[from];
        } else {
            const uint32_t k = key();
            // Zeros and values already held among the writes: a write of
            // the value a register holds changes nothing.
            const uint32_t kind = random() % 4;
            const Value v = kind == 0 ? Value{} : kind == 1 ? plain[f][k % kKeys] : Value(random() | 1u);
            files[f].put(k, v);
            plain[f][k % kKeys] = v;
        }
        if (step % 1000 != 999) continue;
        for (int i = 0; i < kFiles; ++i)
            for (uint32_t k = 0; k < kKeys; ++k)
                if (files[i].get(k) != plain[i][k])
                    FAIL() << "file " << i << " key " << k << " at step " << step << ": " << files[i].get(k)
                           << " where " << plain[i][k] << " was written";
    }
    // A run read at once gives what its registers give one by one.
    for (int i = 0; i < kFiles; ++i) {
        Value run[40];
        files[i].get(3u << 13 | 990, 40, run);
        for (uint32_t k = 0; k < 40; ++k) EXPECT_EQ(run[k], plain[i][(3u << 13 | 990) + k]);
    }
}

TEST(SimRegisterFile, CopiesGiveWhatWholeCopiesGive) {
    for (uint32_t seed : {1u, 7u, 29u}) {
        SCOPED_TRACE(seed);
        copiesGiveWhatWholeCopiesGive<uint32_t>(seed);
        copiesGiveWhatWholeCopiesGive<uint64_t>(seed);
    }
}

TEST(SimRegisterFile, AVersionChangesOnlyWithAValue) {
    RegisterFile<uint32_t> a;
    EXPECT_EQ(a.version(3), 0u);
    a.put(3u << 13 | 5, 0);  // a zero into a block never written
    EXPECT_EQ(a.version(3), 0u);
    a.put(3u << 13 | 5, 9);
    const uint64_t first = a.version(3);
    EXPECT_NE(first, 0u);
    a.put(3u << 13 | 5, 9);
    EXPECT_EQ(a.version(3), first);
    RegisterFile<uint32_t> b;
    b = a;
    EXPECT_EQ(b.version(3), first);
    EXPECT_EQ(b.get(3u << 13 | 5), 9u);
    b.put(3u << 13 | 6000, 4);
    EXPECT_NE(b.version(3), first);
    a = b;
    EXPECT_EQ(a.get(3u << 13 | 6000), 4u);
    EXPECT_EQ(a.version(3), b.version(3));
}

// The change count stands exactly while no block's version moves, so a
// reader that kept it may skip comparing the versions.
TEST(SimRegisterFile, TheChangeCountMovesWithTheVersions) {
    RegisterFile<uint64_t> a, b;
    struct Step {
        const char* what;
        std::function<void()> run;
        bool moves;
    };
    const Step steps[] = {
        {"a zero into a block never written", [&] { a.put(2u << 13 | 1, 0); }, false},
        {"a new value", [&] { a.put(2u << 13 | 1, 7); }, true},
        {"the value it holds", [&] { a.put(2u << 13 | 1, 7); }, false},
        {"a copy of itself",
         [&] {
             const RegisterFile<uint64_t>& same = a;
             a = same;
         },
         false},
        {"a copy of equal versions",
         [&] {
             b = a;
             a = b;
         },
         false},
        {"a copy that moves a block",
         [&] {
             b.put(9u << 13 | 40, 3);
             a = b;
         },
         true},
        {"a value in a second block", [&] { a.put(31u << 13 | 8191, 5); }, true},
    };
    for (const Step& step : steps) {
        uint64_t versions[RegisterFile<uint64_t>::kBlocks];
        for (uint32_t k = 0; k < RegisterFile<uint64_t>::kBlocks; ++k) versions[k] = a.version(k);
        const uint64_t before = a.changes();
        step.run();
        bool moved = false;
        for (uint32_t k = 0; k < RegisterFile<uint64_t>::kBlocks; ++k) moved |= a.version(k) != versions[k];
        EXPECT_EQ(moved, step.moves) << step.what;
        EXPECT_EQ(a.changes() != before, step.moves) << step.what;
    }
}

}  // namespace
