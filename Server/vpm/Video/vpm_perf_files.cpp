// The video performance files: the counter snapshots the engine writes into
// each frame slot's performance and bandwidth allocations become one
// tab-separated line per frame (four frames late, the last up to four at
// the device's end), and every device adds a summary row to the final
// statistics.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "core/server/server_v7q.h"

namespace {

std::atomic<bool> fileFailureReported{false};
std::atomic<bool> finalFailureReported{false};

// What the devices of the process share: the last good back-end busy count
// and the largest frame so far. One lock for the three, as they move together.
std::mutex sharedLock;
uint32_t LastBeBusyCycles = 0;
uint32_t MaxFrameBits = 0;
uint32_t MaxFrameBitsIndex = 0;

constexpr uint32_t kBeJump = 50000000;

constexpr const char* kBeIlaNames[] = {"BETotalStallCycle",     "BEWriteBackPressByMemCyc", "BETotalBackPressByTBCyc",
                                       "QTMTotalBusyCycle",     "QTMWaitDataCycle",         "MXUBackQTMCycle",
                                       "StartBETotalBusyCycle", "EndBETotalBusyCycle"};
constexpr const char* kFeIlaNames[] = {"FETotalStallCycle", "FEWriteBackPressByMemCyc", "FETotalBackPressCycle",
                                       "StartFETotalBusyCycle", "EndFETotalBusyCycle"};
constexpr const char* kBeMemNames[] = {"BEMemoryReadLatencyCount",
                                       "BEMemoryReadTotalCount",
                                       "BEMemoryWriteTotalCount",
                                       "BEDMAReadInCount",
                                       "BEMemoryCmpReadTotalCount",
                                       "BEMemoryCmpWriteTotalCount",
                                       "StartBEMemoryReadLatencyCount",
                                       "EndBEMemoryReadLatencyCount",
                                       "StartBEMemoryReadTotalCount",
                                       "EndBEMemoryReadTotalCount",
                                       "StartBEMemoryWriteTotalCount",
                                       "EndBEMemoryWriteTotalCount",
                                       "StartBEDMAReadInCount",
                                       "EndBEDMAReadInCount",
                                       "StartBEMemoryCmpReadTotalCount",
                                       "EndBEMemoryCmpReadTotalCount",
                                       "StartBEMemoryCmpWriteTotalCount",
                                       "EndBEMemoryCmpWriteTotalCount",
                                       "",
                                       "",
                                       ""};
constexpr const char* kFeMemNames[] = {"FEMemoryReadLatencyCount",
                                       "FEMemoryReadTotalCount",
                                       "FEMemoryWriteTotalCount",
                                       "FEDMAWriteOutCount",
                                       "FEMemoryCmpReadTotalCount",
                                       "FEMemoryCmpWriteTotalCount",
                                       "StartFEMemoryReadLatencyCount",
                                       "EndFEMemoryReadLatencyCount",
                                       "StartFEMemoryReadTotalCount",
                                       "EndFEMemoryReadTotalCount",
                                       "StartFEMemoryWriteTotalCount",
                                       "EndFEMemoryWriteTotalCount",
                                       "StartFEDMAWriteOutCount",
                                       "EndFEDMAWriteOutCount",
                                       "StartFEMemoryCmpReadTotalCount",
                                       "EndFEMemoryCmpReadTotalCount",
                                       "StartFEMemoryCmpWriteTotalCount",
                                       "EndFEMemoryCmpWriteTotalCount",
                                       "",
                                       "",
                                       ""};
constexpr const char* kFeLevelNames[] = {
    "RiscTotalCyle",         "VldTotalCycle",        "VldBusyCycle",        "VldBackPressCycle",
    "VldWaitMemCycle",       "NonVldRiscTotalCycle", "NonVldRiscBusyCycle", "NonVldRiscBackPressCycle",
    "NonVldRiscWaitMemCycle"};
constexpr const char* kBeLevelNames[] = {
    "QtmMcTotalCycle", "QtmMcBusyCycle", "QtmMcBackPressCycle", "QtmMcWaitMemCycle", "QtmMcWaitCmdCycle",
    "QtmTotalCycle", "QtmMcIdctBackPressCycle", "QtmMcIdctWaitCmdCycle", "QtmIdctTotalCycle", "QtmIdctBusyCycle",
    "QtmIdctBackPressCycle", "QtmIdctWaitMemCycle", "QtmIdctWaitCmdCycle", "QtmDbkTotalCycle", "QtmDbkBusyCycle",
    "QtmDbkBackPressCycle", "QtmDbkWaitMemCycle", "QtmDbkWaitCmdCycle", "QtmDbkWaitIdctMcCycle", "QtmDbkWaitIdctCycle",
    "QtmDbkWaitMcCycle", "CmgTotalCycle", "CmgBusyCycle", "CmgBackPressCycle", "CmgWaitCmdCycle", "CmgCh0WaitCh1Cycle",
    "CmgWaitBufFullCycle", "PrdTotalCycle", "PrdBusyCycle", "PrdVcpCh0BackPressCycle", "PrdVcpCh1BackPressCycle",
    "PrdWaitMemCycle", "PrdWaitCmdCycle",
    // The encoders' counters.
    "BERiscTotalCycle", "BERiscVleTotalCycle", "BERiscVleBusyCycle", "BERiscVleBackpressByMemCycle",
    "BERiscVleWaitMeeCycle", "BERiscNonVleTotalCycle", "BERiscNonVleBusyCycle", "MEETotalCycle", "MEETotalUsefulCycle",
    "MEETotalidleCycle", "MEETotalbackpressbyCMGCycle", "MEETotalbackpressbySADInCycle",
    "MEETotalbackpressbyMCFInCycle", "MEEIntraPredSearchCycle", "MEEINPidleCycle", "MEEINPwaitfordataCycle",
    "MEEGetSearchCenterCycle", "MEESkiptestCycle", "MEECoarseSearchCycle", "MEEFineSearchCycle",
    "MEEInterIntraSelCycle", "MEEFRCsearchCycle", "MEEupdateMVCycle", "EncoderMCCycle", "EncoderMCwaitfordataCycle",
    "EncoderFTQIQTCycle", "EncoderFTQIQTwaitfordataCycle", "EncoderbackpressbySRAMinputCycle", "QTMSADTotalCycle",
    "QTMSADUsefulCycle", "QTMSADTotalbackpresureCycle", "QTMSADTotalwaitformemoryCycle", "QTMSADwaitCMDCycle",
    "QTMSAOcompensationCycle", "QTMSDHdeltaCycle", "MEECuSplitCycle", "MEEGetMergeMVCycle", "MEEdealresidualCycle"};
static_assert(sizeof kBeLevelNames / sizeof *kBeLevelNames == 71, "33 counters, and 38 more of the encoders");

constexpr uint32_t kBeLevelDecode = 33;
constexpr uint32_t kBeLevelEncode = 71;

enum File : uint32_t { BeIla, FeIla, BeMem, FeMem, FeLevel, BeLevel };

bool isEncoderType(uint32_t t) { return t == 23 || t == 38 || t == 42; }
bool dualMode(const CIL2DecodeDevice* d) { return d->TwoUnitMode && (d->deviceType == 23 || d->deviceType == 42); }
uint32_t beLevelCount(const CIL2DecodeDevice* d) {
    return d->deviceType == 23 || d->deviceType == 42 ? kBeLevelEncode : kBeLevelDecode;
}

template <size_t N>
void writeNames(FILE* f, const char* const (&names)[N], uint32_t count = N) {
    // Each name fills its 50-byte slot of the table, padded with blanks; a
    // count past the table writes the table only.
    for (uint32_t i = 0; i < count && i < N; ++i) fprintf(f, "%-49s\t", names[i]);
}

void writeHeader(const CIL2DecodeDevice* d, File file, FILE* f) {
    switch (file) {
    case BeIla:
        fputs("Frame \t BETotalBusyCycle\t Average  \t BitsSize \t Average  \t FrameType\t ", f);
        writeNames(f, kBeIlaNames);
        break;
    case FeIla:
        fputs("Frame \t\t\t FETotalBusyCycle\t Average  \t BitsSize \t Average  \t FrameType\t ", f);
        writeNames(f, kFeIlaNames);
        break;
    case BeMem:
        fputs("Frame \t ", f);
        writeNames(f, kBeMemNames);
        break;
    case FeMem:
        fputs("Frame \t ", f);
        writeNames(f, kFeMemNames);
        break;
    case FeLevel:
        fputs("Frame \t ", f);
        writeNames(f, kFeLevelNames);
        break;
    case BeLevel:
        fputs("Frame \t ", f);
        writeNames(f, kBeLevelNames, beLevelCount(d));
        break;
    }
    fputc('\n', f);
}

// The file name of a writer, made when its file is created.
void buildName(const CIL2DecodeDevice* d, File file, char* out, size_t size) {
    char script[VPM_DUMP_PATH_BYTES];
    vpmi9_VatScriptName(d, script, sizeof script);
    const char* encode = isEncoderType(d->deviceType) ? ".encode" : "";
    switch (file) {
    case BeIla:
        snprintf(out, size, "%s",
                 vpmi9_DumpPath("Performance\\BEILAPerf_%s%s%s.txt", script, vpmi9_TimeStampSuffix(), encode));
        break;
    case FeIla:
        snprintf(out, size, "%s",
                 vpmi9_DumpPath("Performance\\FEILAPerf_%s%s%s.txt", script, vpmi9_TimeStampSuffix(), encode));
        break;
    case BeMem: snprintf(out, size, "%s", vpmi9_DumpPath("hw\\BEFrameMemCount_%s%s.txt", script, encode)); break;
    case FeMem: snprintf(out, size, "%s", vpmi9_DumpPath("hw\\FEFrameMemCount_%s%s.txt", script, encode)); break;
    case FeLevel: snprintf(out, size, "%s", vpmi9_DumpPath("hw\\FEFrameLvlPerf_%s%s.txt", script, encode)); break;
    case BeLevel: snprintf(out, size, "%s", vpmi9_DumpPath("hw\\BEFrameLvlPerf_%s%s.txt", script, encode)); break;
    }
}

MM_ALLOCATION_V7Q* allocationOf(CIL2DecodeDevice* d, File file, uint32_t slot) {
    VPM_FRAME_SLOT& s = d->frameSlots[slot % VPM_FRAME_SLOTS];
    switch (file) {
    case BeIla:
    case BeLevel: return &s.perfBackEnd;
    case FeIla:
    case FeLevel: return &s.perfFrontEnd;
    case BeMem: return &s.bandwidthBackEnd;
    case FeMem: return &s.bandwidthFrontEnd;
    }
    return nullptr;
}

// Byte offsets of the start and end sets of a writer's counters and their
// size, within the slot's allocation.
struct Sets {
    uint32_t start, end, bytes;
};
Sets setsOf(const CIL2DecodeDevice* d, File file) {
    const bool dual = dualMode(d);
    switch (file) {
    case BeIla: return dual ? Sets{624, 936, 28} : Sets{0, 312, 28};
    case FeIla: return {0, 52, 16};
    case BeMem: return dual ? Sets{56, 84, 28} : Sets{0, 28, 28};
    case FeMem: return {0, 28, 28};
    case FeLevel: return {16, 68, 36};
    // The writer clears the first 160 bytes of each set.
    case BeLevel: return dual ? Sets{652, 964, 160} : Sets{28, 340, 160};
    }
    return {0, 0, 0};
}

uint32_t u32At(const uint8_t* p, uint32_t offset) {
    uint32_t v;
    memcpy(&v, p + offset, sizeof v);
    return v;
}
uint64_t u64At(const uint8_t* p, uint32_t offset) {
    uint64_t v;
    memcpy(&v, p + offset, sizeof v);
    return v;
}

// Formats one line of a writer from the slot's counters.
void formatLine(CIL2DecodeDevice* d, File file, const uint8_t* a, const Sets& sets, uint32_t frame, uint32_t slot,
                char* line, size_t size) {
    size_t n = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const auto put = [&](const char* format, auto... values) {
        if (n < size) n += size_t(snprintf(line + n, size - n, format, values...));
    };
#pragma GCC diagnostic pop
    const uint32_t bits = d->perfSlotBits[slot];
    const uint32_t type = d->perfSlotFrameType[slot];
    switch (file) {
    case BeIla: {
        const uint32_t s0 = u32At(a, sets.start), e0 = u32At(a, sets.end);
        uint32_t busy;
        {
            const std::lock_guard<std::mutex> lock(sharedLock);
            busy = s0 < e0 && e0 - s0 < kBeJump ? e0 - s0 : LastBeBusyCycles;
            LastBeBusyCycles = busy;
        }
        d->BeTotalCycles += busy;
        put("%06u\t %09u       \t %09llu\t ", frame, busy, (unsigned long long)(d->BeTotalCycles / (frame + 1ull)));
        put("%09u\t ", bits);
        put("%09llu\t ", (unsigned long long)(d->codedBytesTotal / (frame + 1ull)));
        put("%u        \t ", type);
        for (uint32_t i = 1; i <= 6; ++i)
            put("%09u               \t", u32At(a, sets.end + 4 * i) - u32At(a, sets.start + 4 * i));
        put("%09u               \t", s0);
        put("%09u               \t", e0);
        break;
    }
    case FeIla: {
        const uint32_t s0 = u32At(a, sets.start), e0 = u32At(a, sets.end);
        const uint32_t busy = e0 - s0;
        d->FeTotalCycles += busy;
        d->codedBytesTotal += bits;
        uint32_t maxIndex;
        {
            const std::lock_guard<std::mutex> lock(sharedLock);
            if (bits > MaxFrameBits) {
                MaxFrameBits = bits;
                MaxFrameBitsIndex = frame;
            }
            maxIndex = MaxFrameBitsIndex;
        }
        put("%06u-%06u\t %09u       \t %09llu\t ", frame, maxIndex, busy,
            (unsigned long long)(d->FeTotalCycles / (frame + 1ull)));
        put("%09u\t ", bits);
        put("%09llu\t ", (unsigned long long)(d->codedBytesTotal / (frame + 1ull)));
        put("%u        \t ", type);
        for (uint32_t i = 1; i <= 3; ++i)
            put("%09u               \t", u32At(a, sets.end + 4 * i) - u32At(a, sets.start + 4 * i));
        put("%09u               \t", s0);
        put("%09u               \t", e0);
        break;
    }
    case BeMem:
    case FeMem: {
        const bool fe = file == FeMem;
        const char* wide = fe ? "%012llu                         \t" : "%012llu               \t";
        const char* narrow = fe ? "%09u                         \t" : "%09u               \t";
        const uint64_t s64 = u64At(a, sets.start), e64 = u64At(a, sets.end);
        put("%06u\t ", frame);
        put(wide, (unsigned long long)(e64 - s64));
        for (uint32_t i = 0; i < 5; ++i) put(narrow, u32At(a, sets.end + 8 + 4 * i) - u32At(a, sets.start + 8 + 4 * i));
        put(wide, (unsigned long long)s64);
        put(wide, (unsigned long long)e64);
        for (uint32_t i = 0; i < 5; ++i) {
            put(narrow, u32At(a, sets.start + 8 + 4 * i));
            put(narrow, u32At(a, sets.end + 8 + 4 * i));
        }
        break;
    }
    case FeLevel:
    case BeLevel: {
        const uint32_t count = file == FeLevel ? 9 : beLevelCount(d);
        put("%06u\t ", frame);
        for (uint32_t i = 0; i < count; ++i)
            put("%09u               \t", u32At(a, sets.end + 4 * i) - u32At(a, sets.start + 4 * i));
        break;
    }
    }
    put("\n");
}

// One writer's call: the header at the first frame, then the lines due.
void writePerf(CIL2DecodeDevice* d, File file, uint32_t bytes, uint32_t flush) {
    const uint32_t n = d->frameCount;
    const uint32_t current = d->frameSlot % VPM_FRAME_SLOTS;
    const bool ila = file == BeIla || file == FeIla;
    char* path = d->perfPaths[file];
    if (!flush) {
        if (ila) {
            d->perfSlotBits[current] = bytes;
            d->perfSlotFrameType[current] = d->GetPictureCodingType(d->pictureParameters);
        }
        if (n == 0 || (n == 1 && d->deviceType == 13)) {
            buildName(d, file, path, VPM_DUMP_PATH_BYTES);
            FILE* f = vpmi9_OpenDumpFile(path, "w+");
            if (!f) {
                vpmi9_ReportDumpFailureOnce(&fileFailureReported, "Can't open performance file %s\n", path);
                path[0] = '\0';
                return;
            }
            writeHeader(d, file, f);
            fclose(f);
            if (file == BeIla) {
                const std::lock_guard<std::mutex> lock(sharedLock);
                LastBeBusyCycles = 0;
            }
        }
    }
    // A writer whose file was never made has nothing to add to.
    if (!path[0]) return;
    uint32_t lines = 0;
    if (n >= 4)
        lines = flush ? 4 : 1;
    else if (flush)
        lines = n;
    if (!lines) {
        if (file == BeIla) d->BeTotalCycles = 0, d->codedBytesTotal = 0;
        if (file == FeIla) d->FeTotalCycles = 0, d->codedBytesTotal = 0;
        return;
    }
    const Sets sets = setsOf(d, file);
    for (uint32_t L = lines; L >= 1; --L) {
        const uint32_t slot =
            flush ? (current + VPM_FRAME_SLOTS - L) % VPM_FRAME_SLOTS : (current + 1) % VPM_FRAME_SLOTS;
        const uint32_t frame = flush ? n - L : n - 4;
        MM_ALLOCATION_V7Q* a = allocationOf(d, file, slot);
        if (!a || !a->hAllocation || a->desc.size < sets.end + sets.bytes) return;
        void* cpu = nullptr;
        d->memMan.GetBuffer(a, &cpu, 0, 0, 0);
        if (!cpu) return;
        char line[4096];
        formatLine(d, file, static_cast<const uint8_t*>(cpu), sets, frame, slot, line, sizeof line);
        memset(static_cast<uint8_t*>(cpu) + sets.start, 0, sets.bytes);
        memset(static_cast<uint8_t*>(cpu) + sets.end, 0, sets.bytes);
        d->memMan.ReleaseBuffer(a);
        FILE* f = fopen(path, "a+");
        if (!f) {
            vpmi9_ReportDumpFailureOnce(&fileFailureReported, "Can't open performance file %s\n", path);
            return;
        }
        fputs(line, f);
        fclose(f);
        if (!flush) break;
    }
}

bool isLevelDecoder(uint32_t t) { return t == 13 || t == 14 || t == 17 || t == 40 || t == 41 || t == 48; }
bool hasMemoryCounts(uint32_t t) { return isLevelDecoder(t) || t == 23 || t == 42; }

}  // namespace

void CIL2DecodeDevice::WriteBeIlaPerf(uint32_t bytes, uint32_t flush) { writePerf(this, BeIla, bytes, flush); }
void CIL2DecodeDevice::WriteFeIlaPerf(uint32_t bytes, uint32_t flush) { writePerf(this, FeIla, bytes, flush); }
void CIL2DecodeDevice::WriteBeFrameMemCount(uint32_t flush) { writePerf(this, BeMem, 0, flush); }
void CIL2DecodeDevice::WriteFeFrameMemCount(uint32_t flush) { writePerf(this, FeMem, 0, flush); }
void CIL2DecodeDevice::WriteFeFrameLvlPerf(uint32_t flush) { writePerf(this, FeLevel, 0, flush); }
void CIL2DecodeDevice::WriteBeFrameLvlPerf(uint32_t flush) { writePerf(this, BeLevel, 0, flush); }

void CIL2DecodeDevice::WriteFinalPerformance() {
    char script[VPM_DUMP_PATH_BYTES];
    vpmi9_VatScriptName(this, script, sizeof script);
    char path[VPM_DUMP_PATH_BYTES];
    snprintf(path, sizeof path, "%s", vpmi9_DumpPath("Performance\\FinalPerformanceStatistics.csv"));
    FILE* f = fopen(path, "a+");
    bool header = false;
    if (!f) {
        f = vpmi9_OpenDumpFile(path, "w+");
        if (!f) {
            vpmi9_ReportDumpFailureOnce(&finalFailureReported, "Can't open final performance statistics file %s\n",
                                        path);
            return;
        }
        header = true;
    } else {
        fseek(f, 0, SEEK_END);
        header = ftell(f) == 0;
    }
    if (header) fputs("Vector,FE Average Cycle,BE Average Cycle,Average Bitstream Size (Mbps)\n", f);
    const uint64_t frames = frameCount;
    const unsigned long long fe = frames ? FeTotalCycles / frames : 0;
    const unsigned long long be = frames ? BeTotalCycles / frames : 0;
    const float rate = frames ? float(codedBytesTotal) / float(frames) * 30 * 8 / 1024 / 1024 : 0.0f;
    fprintf(f, "%s,", script);
    fprintf(f, " %09llu,", fe);
    fprintf(f, "%09llu,", be);
    fprintf(f, "%9.2f,\n", double(rate));
    fclose(f);
}

void CIL2DecodeDevice::WriteScalingList() {
    if (frameCount != 0) return;
    if (FILE* f = vpmi9_OpenDumpFile(vpmi9_DumpPath("result\\ScalingList.txt"), "w")) fclose(f);
}

void vpmi9_WritePerformanceFiles(CIL2DecodeDevice* d, uint32_t flush) {
    if (!d || !d->server) return;
    const CIL2Server_v7q* s = d->server;
    const uint32_t t = d->deviceType;
    if (!s->options.VIDEO_EnableMbPerfToFile) return;
    const uint32_t bytes = flush ? 0 : d->bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST].size;
    if (s->options.VIDEO_EnableVcpPerfDump) {
        d->WriteFeIlaPerf(bytes, flush);
        d->WriteBeIlaPerf(bytes, flush);
    }
    if (s->video.MbPerfDump) {
        if (isLevelDecoder(t)) {
            d->WriteFeFrameLvlPerf(flush);
            d->WriteBeFrameLvlPerf(flush);
        } else if (t == 23) {
            d->WriteBeFrameLvlPerf(flush);
        }
    }
    if (s->video.VcpBandwidthDump && hasMemoryCounts(t)) {
        d->WriteFeFrameMemCount(flush);
        d->WriteBeFrameMemCount(flush);
    }
}

void vpmi9_WriteFinalPerformance(CIL2DecodeDevice* d) {
    if (!d || !d->server) return;
    if (d->server->options.VIDEO_EnableVcpPerfDump && d->server->options.VIDEO_EnableMbPerfToFile)
        d->WriteFinalPerformance();
}
