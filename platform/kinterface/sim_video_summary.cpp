// The video submission summary (sim_video_summary.h).
#include "platform/kinterface/sim_video_summary.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kinterface/sim_exec.h"
#include "platform/kinterface/sim_state.h"

namespace simgpu {

namespace {

constexpr uint32_t kRegisterWrite = 0x4, kSliceFetch = 0xE;
constexpr uint32_t kKindRegister = 3;

// The byte offset inside its allocation that the patch at a command word
// gives, or -1 when the word is not patched.
int64_t patchedOffset(const Submission& sub, size_t word) {
    for (const QV_PATCH_ENTRY& p : sub.patches)
        if (p.kernelIndex && p.location == word * 4) return p.addressOffset;
    return -1;
}

// The VPP's register program: three register blocks (127, 127 and 15
// registers) and the end word.
constexpr uint32_t kVppEngine = 9;
constexpr uint32_t kVppBlocks[3][2] = {{0x4800007F, 0}, {0x4801FC7F, 127}, {0x4803F80F, 254}};
constexpr uint32_t kVppEnd = 0xC0000000, kVppCompressionFlush = 0xC4000000;
constexpr size_t kVppProgramWords = 273, kVppRegisters = 269;

void recordVppSummary(const char* path, const Submission& sub) {
    const std::vector<uint32_t>& w = sub.words;
    const size_t commandWords = sub.view.length / 4;
    std::string line = "engine=9";
    for (size_t at = 0; at + kVppProgramWords <= commandWords; ++at) {
        if (w[at] != kVppBlocks[0][0] || w[at + 128] != kVppBlocks[1][0] || w[at + 256] != kVppBlocks[2][0] ||
            w[at + kVppProgramWords - 1] != kVppEnd)
            continue;
        char hex[12];
        line += " regs=";
        for (size_t r = 0; r < kVppRegisters; ++r) {
            snprintf(hex, sizeof hex, r ? ",%x" : "%x", w[at + 1 + r + r / 127]);
            line += hex;
        }
        // Each patched register with its patch kind and allocation offset.
        line += " patches=";
        bool first = true;
        for (const QV_PATCH_ENTRY& p : sub.patches) {
            const size_t word = p.location / 4;
            if (!p.kernelIndex || word <= at || word >= at + kVppProgramWords) continue;
            const size_t inProgram = word - at - 1;
            const size_t reg = inProgram - inProgram / 128;
            line += (first ? "" : ",") + std::to_string(reg) + ':' + std::to_string(p.kind & 0xFF) + ':' +
                    std::to_string(p.addressOffset);
            first = false;
        }
        const size_t after = at + kVppProgramWords;
        line += std::string(" flush=") + (after < commandWords && w[after] == kVppCompressionFlush ? "1" : "0");
        break;
    }
    FILE* f = fopen(path, "a");
    if (f == nullptr) return;
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
}

}  // namespace

void recordVideoSummary(const Submission& sub) {
    // The 3D engines' submissions (a probe loop's thousands of one-pixel
    // copies) never look at the setting.
    const bool video = sub.view.engine >= 7 && sub.view.engine <= 8;
    if (!video && sub.view.engine != kVppEngine) return;
    const char* path = getenv("VANTA_SIM_VIDEO_SUMMARY");
    if (path == nullptr || *path == 0) return;
    if (sub.view.engine == kVppEngine) return recordVppSummary(path, sub);
    const std::vector<uint32_t>& w = sub.words;
    const size_t commandWords = sub.view.length / 4;
    // Decode jobs write the kind on both units, encode jobs on unit 1 only.
    int64_t kindOfUnit[2] = {-1, -1};
    std::string fetches;
    for (size_t at = 0; at < commandWords;) {
        const uint32_t header = w[at];
        const uint32_t words = videoCommandWords(header);
        if (words == 0) {  // no video command: step over the word
            ++at;
            continue;
        }
        if (at + words > commandWords) break;
        const uint32_t unit = (header >> 24) & 0xF;
        if (header >> 28 == kRegisterWrite && unit < 2 && kindOfUnit[unit] < 0) {
            const uint32_t first = (header >> 16) & 0xFF, count = header & 0x7F;
            if (first <= kKindRegister && kKindRegister < first + count)
                kindOfUnit[unit] = w[at + 1 + kKindRegister - first];
        }
        if (header >> 28 == kSliceFetch && words >= 4) {
            if (!fetches.empty()) fetches += ',';
            fetches += std::to_string(patchedOffset(sub, at + 1)) + ':' + std::to_string(w[at + 3]);
        }
        at += words;
    }
    const int64_t kind = kindOfUnit[0] >= 0 ? kindOfUnit[0] : kindOfUnit[1];
    FILE* f = fopen(path, "a");
    if (f == nullptr) return;
    fprintf(f, "engine=%u kind=%lld fetches=%s\n", sub.view.engine, static_cast<long long>(kind), fetches.c_str());
    fclose(f);
}

}  // namespace simgpu
