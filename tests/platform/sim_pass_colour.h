// The pixel code the simulated GPU's tests and benchmark draw with, that of
// the ARB program moving the colour input to the result as the back end
// compiles it (colour in r0-r3, 1 / w in r7), and the inputs that feed it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kinterface/sim_raster.h"

inline constexpr uint64_t kPassColour[][2] = {
    {0x0000000000000000ull, 0x004004f000000007ull}, {0x0000000300004000ull, 0x800000fd00004000ull},
    {0x0000010300004001ull, 0x0000000000000000ull}, {0x0000020300004002ull, 0x0000000000000000ull},
    {0x0000030300004003ull, 0x8000045300000000ull}, {0x0000055200000001ull, 0x0000000000000000ull},
    {0x0000065200000002ull, 0x0000000000000000ull}, {0x0000075200000003ull, 0x0000000000000000ull},
    {0x0000000000000000ull, 0x070200ec00000007ull}, {0x0000000000000000ull, 0x074e00e900000004ull},
    {0x0000000000000000ull, 0x000200fc00000000ull},
};

// The colour of slot 1 into r0-r3 and 1 / w into r7, as kPassColour reads
// them.
inline void addPassColourInputs(std::vector<simgpu::SimPixelInput>& inputs) {
    for (uint32_t k = 0; k < 4; ++k) {
        simgpu::SimPixelInput in;
        in.reg = k;
        in.slot = 1;
        in.component = k;
        inputs.push_back(in);
    }
    simgpu::SimPixelInput w;
    w.kind = simgpu::SimPixelInput::InverseW;
    w.reg = 7;
    inputs.push_back(w);
}
