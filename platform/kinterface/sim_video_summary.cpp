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

}  // namespace

void recordVideoSummary(const Submission& sub) {
    const char* path = getenv("VANTA_SIM_VIDEO_SUMMARY");
    if (path == nullptr || *path == 0 || sub.view.engine < 7 || sub.view.engine > 8) return;
    const std::vector<uint32_t>& w = sub.words;
    const size_t commandWords = sub.view.length / 4;
    int64_t kind = -1;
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
        if (header >> 28 == kRegisterWrite && unit == 0 && kind < 0) {
            const uint32_t first = (header >> 16) & 0xFF, count = header & 0x7F;
            if (first <= kKindRegister && kKindRegister < first + count) kind = w[at + 1 + kKindRegister - first];
        }
        if (header >> 28 == kSliceFetch && words >= 4) {
            if (!fetches.empty()) fetches += ',';
            fetches += std::to_string(patchedOffset(sub, at + 1)) + ':' + std::to_string(w[at + 3]);
        }
        at += words;
    }
    FILE* f = fopen(path, "a");
    if (f == nullptr) return;
    fprintf(f, "engine=%u kind=%lld fetches=%s\n", sub.view.engine, static_cast<long long>(kind), fetches.c_str());
    fclose(f);
}

}  // namespace simgpu
