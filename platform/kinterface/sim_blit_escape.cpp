#include "platform/kinterface/sim_blit_escape.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kinterface/sim_state.h"

namespace simgpu {

int answerChipEscape(State& s, QV_ESCAPE& rec) {
    if (rec.code != kBlitAddressEscape && rec.code != kBlitRegisterCountEscape) return 0;
    void* out = reinterpret_cast<void*>(uintptr_t(rec.output));
    if (!out) return s.refuse(-EFAULT, "chip escape %u without an output buffer", rec.code);
    // The record's only size says how much the caller's buffer takes.
    const size_t room = rec.inputSize;
    if (rec.code == kBlitAddressEscape) {
        uint64_t table[kBlitShaderEntries];
        for (uint32_t i = 0; i < kBlitShaderEntries; ++i) table[i] = blitShaderAddress(i);
        std::memcpy(out, table, std::min(room, sizeof table));
    } else {
        uint32_t table[kBlitShaderEntries];
        for (uint32_t i = 0; i < kBlitShaderEntries; ++i) table[i] = blitRegisterCount(i);
        std::memcpy(out, table, std::min(room, sizeof table));
    }
    return 0;
}

}  // namespace simgpu
