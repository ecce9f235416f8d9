// The command words of the video engine: each routine's words for a small
// record, written out with what they mean.
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"

namespace {

struct WordsRow {
    const char* what;
    std::function<void(VCPCommandRecord*, uint32_t**)> write;
    std::vector<uint32_t> words;
};

TEST(VideoCommandWords, RoutinesAndTheirWords) {
    static const uint32_t values[26] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                        14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
    std::vector<uint32_t> block66 = {0x4142001A};
    block66.insert(block66.end(), values, values + 26);
    const WordsRow rows[] = {
        {"register 66, 26 values on unit 1",
         [](VCPCommandRecord* r, uint32_t** c) { vpmi9_EmitRegisterBlock(r, c, 1, 66, 26, values); }, block66},
        {"time-out sync with its value, then the plain word, unit 0 (decode without fence words)",
         [](VCPCommandRecord* r, uint32_t** c) { vpmi9_EmitTimeoutSync(r, c, 1, 600, false, false); },
         {0xD0108018, 600, 0xD0000018}},
        {"time-out sync without the flag",
         [](VCPCommandRecord* r, uint32_t** c) { vpmi9_EmitTimeoutSync(r, c, 0, 600, false, false); },
         {0xD0000018, 0xD0000018}},
        {"end sync with wait: unit 1 is left out when fence words are on",
         [](VCPCommandRecord* r, uint32_t** c) { vpmi9_EmitEndSync(r, c, 1, 0, true, false); },
         {0xD00E0018}},
        {"end sync with the end marker on both units",
         [](VCPCommandRecord* r, uint32_t** c) { vpmi9_EmitEndSync(r, c, 0, 1, true, false); },
         {0xD0110018, 0x12345678, 0xD1110018, 0x12345678}},
        {"kind 6 without its last-group flag gets no end marker",
         [](VCPCommandRecord* r, uint32_t** c) {
             r->vcpKind = VCP_KIND_H264_SECOND_PATH;
             vpmi9_EmitEndSync(r, c, 0, 1, false, false);
         },
         {0xD0000030}},
        {"signal sync: the sync word and the fence base on each unit's slot",
         [](VCPCommandRecord* r, uint32_t** c) { vpmi9_EmitSignalSync(r, c, 0, 1, true, false); },
         {0xD0010018, 0x80000581, 0x2345, 0xD1010018, 0x81000601, 0x2345}},
        {"an encode writes unit-1 words only",
         [](VCPCommandRecord* r, uint32_t** c) {
             r->vcpKind = VCP_KIND_H264_ENCODE;
             vpmi9_EmitEndSync(r, c, 0, 1, false, true);
             vpmi9_EmitTimeoutSync(r, c, 0, 0, false, true);
         },
         {0xD1110400, 0x12345678, 0xD1000400, 0xD1000400}},
        {"flush requests: one word per valid entry, unit 1 with the flag",
         [](VCPCommandRecord* r, uint32_t** c) {
             r->flushRequest[2] = r->flushRequest[9] = 1;
             r->flushRequestDump[4] = 1;  // a dump line only
             vpmi9_EmitFlushRequests(r, c, true);
         },
         {0xD1004000, 0xD1004000}},
        {"indirect call of the shared work buffer: address low, high, length in words",
         [](VCPCommandRecord* r, uint32_t** c) {
             r->sharedWorkBuffer = 0x20'0080'0000;
             r->sharedWorkBufferBytes = 0x800000;
             vpmi9_EmitIndirectCall(r, nullptr, c);
         },
         {0x11000013, 0x00800000, 0x20, 0x200000}},
        {"semaphore signal keeps the low 16 bits of the value",
         [](VCPCommandRecord*, uint32_t** c) { vpmi9_EmitSemaphoreSignal(nullptr, c, 14, 0x12345, 1); },
         {0x81000701, 0x2345}},
    };
    for (const WordsRow& row : rows) {
        SCOPED_TRACE(row.what);
        auto r = std::make_unique<VCPCommandRecord>();
        memset(r.get(), 0, sizeof *r);
        r->vcpKind = 3;
        r->fenceBase = 0x12345;
        r->queueIds[0] = 11;
        r->queueIds[1] = 12;
        std::vector<uint32_t> buffer(64, 0xDEADBEEF);
        uint32_t* cursor = buffer.data();
        row.write(r.get(), &cursor);
        EXPECT_EQ(std::vector<uint32_t>(buffer.data(), cursor), row.words);
        EXPECT_EQ(buffer[row.words.size()], 0xDEADBEEFu) << "nothing written past the cursor";
    }
}

TEST(VideoCommandWords, IndirectCallWithoutABufferWritesNothing) {
    auto r = std::make_unique<VCPCommandRecord>();
    memset(r.get(), 0, sizeof *r);
    uint32_t words[4] = {};
    uint32_t* cursor = words;
    EXPECT_LT(vpmi9_EmitIndirectCall(r.get(), nullptr, &cursor), 0);
    EXPECT_EQ(cursor, words);
}

TEST(VideoCommandWords, SurfaceSizes) {
    // 1920 x 1080 NV12: 8 x ceil((544 + 1088) / 256) = 8 x 7 blocks of 64 KiB.
    EXPECT_EQ(vpmi9_SurfaceBytesNV12(1920, 1080), 8u * 7 * 65536);
    EXPECT_EQ(vpmi9_SurfaceBytesW256(1920, 1080), 9u * 8 * 65536);
    EXPECT_EQ(vpmi9_SurfaceBytesW128(1920, 1080), 9u * 15 * 65536);
}

// Displays closing second-path groups at the same time: every close moves
// the process-wide group counter on, none is lost between a read and a write
// of another thread. The threads are released together and close in a
// tight loop (the checks are counted, not asserted, inside it), so that a
// read-then-store counter loses closes in every run.
TEST(VideoCommandWords, ConcurrentGroupClosesEachCount) {
    auto r = std::make_unique<VCPCommandRecord>();
    memset(r.get(), 0, sizeof *r);
    r->vcpKind = VCP_KIND_H264_SECOND_PATH;
    r->lastGroupFlag = 1;
    r->commandCount = 2;
    vpmi9_SetEngineGroupCounter(0);
    constexpr uint32_t kThreads = 8;
    constexpr uint32_t kCloses = 50000;
    std::atomic<uint32_t> ready{0};
    std::atomic<bool> go{false};
    std::atomic<uint32_t> wrongFlags{0};
    auto close = [&] {
        ready.fetch_add(1);
        while (!go.load(std::memory_order_acquire)) {}
        uint32_t wrong = 0;
        for (uint32_t k = 0; k < kCloses; ++k) {
            // The unit-0 start reads, the unit-1 start of the last command closes.
            wrong += vpmi9_EngineStartGroup(r.get(), 0, 1).last ? 1 : 0;
            wrong += vpmi9_EngineStartGroup(r.get(), 1, 1).last ? 0 : 1;
        }
        wrongFlags.fetch_add(wrong);
    };
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) threads.emplace_back(close);
    while (ready.load() != kThreads) std::this_thread::yield();
    go.store(true, std::memory_order_release);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrongFlags.load(), 0u);
    EXPECT_EQ(vpmi9_EngineGroupCounter(), kThreads * kCloses);
    vpmi9_SetEngineGroupCounter(0);
}

}  // namespace
