// What the simulated kernel answers to the two chip escapes that hand the
// 3D blit its kernel-provided pieces: escape 5 the GPU addresses of the blit
// vertex buffer, vertex shaders and pixel shaders (18 64-bit entries),
// escape 6 their register counts (18 words). The values are the stand-in's
// own; tests read them from here to check what the core stored.
#pragma once

#include <cstdint>

#include "core/services/kinterface.h"

namespace simgpu {

constexpr uint32_t kBlitShaderEntries = 18;
constexpr uint32_t kBlitAddressEscape = 5;
constexpr uint32_t kBlitRegisterCountEscape = 6;

// Above 4 GB and 256-byte aligned, so that both address words and the
// shifted forms are exercised.
constexpr uint64_t blitShaderAddress(uint32_t entry) { return 0x12'3450'0000ull + uint64_t(entry) * 0x1'0000; }
constexpr uint32_t blitRegisterCount(uint32_t entry) { return 0x40 + entry * 0x10; }

struct State;
// The chip-escape class: fills the two blit escapes' outputs; every other
// chip escape is accepted with nothing written back. The kernel record
// carries no output size, so the two blit escapes say how large their output
// is in the input size; no more than that is written. 0 or a refusal.
int answerChipEscape(State& s, QV_ESCAPE& rec);

}  // namespace simgpu
