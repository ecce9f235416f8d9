// The hardware initialisation stream a hardware context sends on its first
// make-current, as the chip receives it, and where it turns up in the
// simulated GPU's submissions.
#pragma once

#include <cstdint>
#include <cstring>

#include "gl/hw/hw_init_stream.h"
#include "platform/kinterface/sim_gpu.h"

namespace dritest {

// The stream behind the core's initial state, as the chip receives it.
inline constexpr uint32_t kInitStream[] = {
    0x4202CC01, 0,                       // Reg_Point_Size = 0
    0x42000202, 0x00404023, 0x07C04023,  // Reg_Tasfe_Ctrl: Zero_Det_Mode, Leading_Vtx, bits 0, 5, 22
    0x42000602, 0x30000000, 0x7E000000,  // Reg_Tasfe_Ctrl_Misc: line rule 2, point rule 1
    0x42000A02, 0x00000000, 0x00200000,  // Reg_Pre_Setup_Ctrl: bit 21 cleared
    0x44800202, 0x00000001, 0x00000001,  // Reg_Ps_Cfg: bit 0
    0x41800A02, 0x00000800, 0x00000800,  // Reg_Eu_Fe_Glb: Ogl_En
    0x43012A02, 0x000C0000, 0x001C0000,  // Reg_Zs_Req_Ctrl: Zl1_Clip_En, Zl2_Clip_En
    0x43012202, 0x00000000, 0x000000E0,  // Reg_Rast_Ctrl: bits 5-7 cleared
    0x43012602, 0x00000028, 0x0000003F,  // Reg_Sg_Ctrl: line rule 2, MSAA line rule 2
    0x43800202, 0x05000000, 0x0FC00000,  // Reg_Iu_Ctrl: MSAA line rule 1, line rule 1
    0x43800602, 0x00000000, 0x00000E00,  // Reg_Iu_Ctrl_Ex: Api_Version 0
    0x45004602, 0x00000600, 0x00000E00,  // Reg_Tu_Si_Ctl: Api_Mode 3
};
static_assert(sizeof kInitStream / 4 == kHwInitStreamDwords);

// Where the stream starts in the words, or -1.
inline int64_t findStream(const uint32_t* words, uint32_t count) {
    const uint32_t n = kHwInitStreamDwords;
    for (uint32_t i = 0; i + n <= count; ++i)
        if (memcmp(words + i, kInitStream, sizeof kInitStream) == 0) return i;
    return -1;
}

// Submissions from the first-th on that carry the stream.
inline uint32_t streamsSince(uint32_t first) {
    uint32_t found = 0;
    for (uint32_t n = first; n < simGpuSubmissionCount(); ++n) {
        SimGpuSubmission s{};
        simGpuSubmissionAt(n, &s);
        found += findStream(s.words, s.length / 4) >= 0;
    }
    return found;
}

}  // namespace dritest
