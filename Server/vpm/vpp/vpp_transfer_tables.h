// The transfer tables of the VPP's colour-management block: per transfer
// code (2 to 6) the degamma and gamma curves, the PQ-to-SDR degamma curve
// and the hybrid log-gamma sample positions.
#pragma once

#include <cstdint>

constexpr uint32_t VPP_DEGAMMA_ENTRIES = 29;  // entries 1 to 29 (entry 0 is 0)
constexpr uint32_t VPP_GAMMA_ENTRIES = 41;    // entries 1 to 41 (entry 0 is 0)
constexpr uint32_t VPP_HLG_SAMPLES = 34;

// The degamma table of a transfer code, null outside 2 to 6.
const float* vppDegammaTable(uint32_t code);
// The degamma table of a PQ (code 5) source shown on an SDR curve (2 to 4).
const float* vppDegammaPqToSdrTable();
// The gamma table of a transfer code (whole numbers), null outside 2 to 6.
const float* vppGammaTable(uint32_t code);
// The 34 rising sample positions (0 to 1024) of the hybrid log-gamma curve.
const float* vppHlgSamples();
