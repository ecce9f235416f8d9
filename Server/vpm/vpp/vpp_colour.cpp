// The colour path of a VPP pass: the colour class of each side, the front
// and back colour converters with the YUV adjustment, and the colour
// management block between them.
#include "Server/vpm/vpp/vpp_colour.h"

#include <cmath>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "Server/vpm/vpp/vpp_transfer_tables.h"
#include "core/chip/hw_format_table.h"

namespace {

// One converter: out = M x in + offset; offsets with 10 fraction bits
// (16384 = 16.0), coefficients with 10 (1024 = 1.0).
struct CscRecord {
    int32_t offset[3];
    int32_t m[3][3];
};

constexpr CscRecord kCscRecords[32] = {
    {{16384, 131072, 131072}, {{187, 628, 63}, {-103, -346, 449}, {449, -408, -40}}},
    {{16384, 131072, 131072}, {{231, 596, 52}, {-125, -324, 449}, {449, -413, -36}}},
    {{16384, 131072, 131072}, {{263, 516, 100}, {-151, -297, 449}, {449, -376, -72}}},
    {{-19077, -19077, -19077}, {{1192, 0, 0}, {0, 1192, 0}, {0, 0, 1192}}},
    {{0, 131072, 131072}, {{269, 694, 60}, {-146, -377, 523}, {523, -481, -42}}},
    {{-239110, 90717, -299822}, {{1192, 0, 1718}, {1192, -191, -666}, {1192, 2193, 0}}},
    {{-17116, 30269, 26642}, {{879, 89, 172}, {0, 890, -99}, {0, -65, 884}}},
    {{53631, 614, 4378}, {{879, -103, -187}, {0, 916, 103}, {0, 67, 922}}},
    {{16384, 15938, 15938}, {{879, 0, 0}, {0, 899, 0}, {0, 0, 899}}},
    {{0, 131072, 131072}, {{218, 732, 73}, {-119, -403, 523}, {523, -475, -48}}},
    {{0, 131072, 131072}, {{306, 601, 116}, {-176, -347, 523}, {523, -438, -84}}},
    {{42399, -17466, -13156}, {{1024, -118, -212}, {0, 1043, 117}, {0, 76, 1049}}},
    {{-38142, 15833, 11671}, {{1024, 101, 196}, {0, 1013, -113}, {0, -74, 1006}}},
    {{16384, 16384, 16384}, {{879, 0, 0}, {0, 879, 0}, {0, 0, 879}}},
    {{0, 131072, 131072}, {{306, 601, 116}, {-172, -339, 512}, {512, -428, -83}}},
    {{0, 131072, 131072}, {{217, 732, 73}, {-117, -394, 512}, {512, -465, -46}}},
    {{-183762, 138700, -232259}, {{1024, 0, 1435}, {1024, -352, -731}, {1024, 1814, 0}}},
    {{-188966, 94293, -241106}, {{1024, 0, 1476}, {1024, -164, -572}, {1024, 1883, 0}}},
    {{-160864, 90160, -192507}, {{879, 0, 1384}, {879, -164, -411}, {879, 1631, 0}}},
    {{-39007, 15807, 11678}, {{1024, 103, 200}, {0, 1013, -113}, {0, -74, 1007}}},
    {{-228261, 138739, -283574}, {{1191, 0, 1634}, {1191, -400, -832}, {1191, 2066, 0}}},
    {{-141435, 135503, -183085}, {{879, 0, 1232}, {879, -302, -628}, {879, 1558, 0}}},
    {{43358, -17445, -13159}, {{1024, -120, -217}, {0, 1043, 117}, {0, 76, 1049}}},
    {{-254083, 78839, -296288}, {{1191, 0, 1836}, {1191, -218, -546}, {1191, 2165, 0}}},
    {{-19077, 131072, 131072}, {{356, 699, 135}, {-201, -395, 596}, {596, -499, -96}}},
    {{-19077, 131072, 131072}, {{253, 852, 86}, {-136, -459, 596}, {596, -541, -54}}},
    {{-201850, 84148, -238026}, {{1024, 0, 1576}, {1024, -187, -470}, {1024, 1859, 0}}},
    {{-179699, 135528, -227016}, {{1024, 0, 1403}, {1024, -344, -714}, {1024, 1773, 0}}},
    {{30451, -38579, -33683}, {{1192, -137, -247}, {0, 1187, 133}, {0, 87, 1195}}},
    {{-63497, -141, -4851}, {{1192, 118, 228}, {0, 1154, -128}, {0, -84, 1146}}},
    {{-19077, -18140, -18140}, {{1192, 0, 0}, {0, 1165, 0}, {0, 0, 1165}}},
    {{-206385, 85904, -243230}, {{1024, 0, 1612}, {1024, -191, -479}, {1024, 1900, 0}}},
};

// The classes in the order of the pair tables' rows and columns.
constexpr uint32_t kClasses[9] = {1, 2, 3, 4, 6, 7, 9, 10, 11};

// One class pair: front and back record (-1: converter off) and the
// colour-management classes (0: none).
struct CscPair {
    int8_t front, back;
    uint8_t cmIn, cmOut;
};

// [transfer codes differ][SR on][source class][destination class]
constexpr CscPair kCscPairs[2][2][9][9] = {
    {
        {
            {{-1, -1, 0, 0},
             {-1, 0, 0, 0},
             {2, -1, 0, 0},
             {-1, 13, 0, 0},
             {-1, 14, 0, 0},
             {-1, 15, 0, 0},
             {-1, -1, 1, 9},
             {-1, 13, 1, 9},
             {-1, 1, 1, 9}},
            {{-1, 23, 0, 0},
             {-1, -1, 0, 0},
             {12, -1, 0, 0},
             {-1, 26, 0, 0},
             {-1, 29, 0, 0},
             {-1, 30, 0, 0},
             {12, -1, 3, 9},
             {12, 13, 3, 9},
             {12, 1, 3, 9}},
            {{-1, 20, 0, 0},
             {-1, 11, 0, 0},
             {-1, -1, 0, 0},
             {-1, 27, 0, 0},
             {-1, 30, 0, 0},
             {-1, 28, 0, 0},
             {-1, -1, 3, 9},
             {-1, 13, 3, 9},
             {-1, 1, 3, 9}},
            {{3, -1, 0, 0},
             {9, -1, 0, 0},
             {10, -1, 0, 0},
             {-1, -1, 0, 0},
             {24, -1, 0, 0},
             {25, -1, 0, 0},
             {10, -1, 3, 9},
             {10, 13, 3, 9},
             {10, 1, 3, 9}},
            {{-1, 16, 0, 0},
             {7, -1, 0, 0},
             {8, -1, 0, 0},
             {-1, 21, 0, 0},
             {-1, -1, 0, 0},
             {-1, 22, 0, 0},
             {8, -1, 3, 9},
             {8, 13, 3, 9},
             {8, 1, 3, 9}},
            {{-1, 31, 0, 0},
             {8, -1, 0, 0},
             {6, -1, 0, 0},
             {-1, 18, 0, 0},
             {-1, 19, 0, 0},
             {-1, -1, 0, 0},
             {6, -1, 3, 9},
             {6, 13, 3, 9},
             {6, 1, 3, 9}},
            {{-1, -1, 9, 1},
             {-1, 0, 9, 1},
             {-1, 2, 9, 1},
             {-1, 13, 9, 1},
             {-1, 14, 9, 1},
             {-1, 15, 9, 1},
             {-1, -1, 0, 0},
             {-1, 13, 0, 0},
             {-1, 1, 0, 0}},
            {{3, -1, 9, 1},
             {3, 0, 9, 1},
             {3, 2, 9, 1},
             {3, 13, 9, 1},
             {3, 14, 9, 1},
             {3, 15, 9, 1},
             {3, -1, 0, 0},
             {-1, -1, 0, 0},
             {4, -1, 0, 0}},
            {{5, -1, 9, 1},
             {5, 0, 9, 1},
             {5, 2, 9, 1},
             {5, 13, 9, 1},
             {5, 14, 9, 1},
             {5, 15, 9, 1},
             {5, -1, 0, 0},
             {17, -1, 0, 0},
             {-1, -1, 0, 0}},
        },
        {
            {{2, 20, 0, 0},
             {0, -1, 0, 0},
             {2, -1, 0, 0},
             {2, 27, 0, 0},
             {14, -1, 0, 0},
             {15, -1, 0, 0},
             {2, -1, 3, 9},
             {2, 13, 3, 9},
             {2, 1, 3, 9}},
            {{-1, 23, 0, 0},
             {-1, -1, 0, 0},
             {12, -1, 0, 0},
             {-1, 26, 0, 0},
             {-1, 29, 0, 0},
             {-1, 30, 0, 0},
             {12, -1, 3, 9},
             {12, 13, 3, 9},
             {12, 1, 3, 9}},
            {{-1, 20, 0, 0},
             {-1, 11, 0, 0},
             {-1, -1, 0, 0},
             {-1, 27, 0, 0},
             {-1, 30, 0, 0},
             {-1, 28, 0, 0},
             {-1, -1, 3, 9},
             {-1, 13, 3, 9},
             {-1, 1, 3, 9}},
            {{9, 23, 0, 0},
             {9, -1, 0, 0},
             {10, -1, 0, 0},
             {9, 26, 0, 0},
             {24, -1, 0, 0},
             {25, -1, 0, 0},
             {10, -1, 3, 9},
             {10, 13, 3, 9},
             {10, 1, 3, 9}},
            {{-1, 16, 0, 0},
             {7, -1, 0, 0},
             {8, -1, 0, 0},
             {-1, 21, 0, 0},
             {-1, -1, 0, 0},
             {-1, 22, 0, 0},
             {8, -1, 3, 9},
             {8, 13, 3, 9},
             {8, 1, 3, 9}},
            {{-1, 31, 0, 0},
             {8, -1, 0, 0},
             {6, -1, 0, 0},
             {-1, 18, 0, 0},
             {-1, 19, 0, 0},
             {-1, -1, 0, 0},
             {6, -1, 3, 9},
             {6, 13, 3, 9},
             {6, 1, 3, 9}},
            {{-1, -1, 9, 1},
             {-1, 0, 9, 1},
             {-1, 2, 9, 1},
             {-1, 13, 9, 1},
             {-1, 14, 9, 1},
             {-1, 15, 9, 1},
             {-1, -1, 0, 0},
             {-1, 13, 0, 0},
             {-1, 1, 0, 0}},
            {{3, -1, 9, 1},
             {3, 0, 9, 1},
             {3, 2, 9, 1},
             {3, 13, 9, 1},
             {3, 14, 9, 1},
             {3, 15, 9, 1},
             {3, -1, 0, 0},
             {-1, -1, 0, 0},
             {4, -1, 0, 0}},
            {{5, -1, 9, 1},
             {5, 0, 9, 1},
             {5, 2, 9, 1},
             {5, 13, 9, 1},
             {5, 14, 9, 1},
             {5, 15, 9, 1},
             {5, -1, 0, 0},
             {17, -1, 0, 0},
             {-1, -1, 0, 0}},
        },
    },
    {
        {
            {{-1, -1, 1, 1},
             {-1, 0, 1, 1},
             {2, 2, 3, 1},
             {-1, 13, 1, 1},
             {-1, 14, 1, 1},
             {-1, 15, 1, 1},
             {-1, -1, 1, 9},
             {-1, 13, 1, 9},
             {-1, 1, 1, 9}},
            {{12, -1, 3, 1},
             {12, 0, 3, 1},
             {12, 2, 3, 1},
             {12, 13, 3, 1},
             {12, 14, 3, 1},
             {12, 15, 3, 1},
             {12, -1, 3, 9},
             {12, 13, 3, 9},
             {12, 1, 3, 9}},
            {{-1, -1, 3, 1},
             {-1, 0, 3, 1},
             {-1, 2, 3, 1},
             {-1, 13, 3, 1},
             {-1, 14, 3, 1},
             {-1, 15, 3, 1},
             {-1, -1, 3, 9},
             {-1, 13, 3, 9},
             {-1, 1, 3, 9}},
            {{3, -1, 1, 1},
             {10, 0, 3, 1},
             {10, 2, 3, 1},
             {3, 13, 1, 1},
             {10, 14, 3, 1},
             {10, 15, 3, 1},
             {10, -1, 3, 9},
             {10, 13, 3, 9},
             {10, 1, 3, 9}},
            {{8, -1, 3, 1},
             {8, 0, 3, 1},
             {8, 2, 3, 1},
             {8, 13, 3, 1},
             {8, 14, 3, 1},
             {8, 15, 3, 1},
             {8, -1, 3, 9},
             {8, 13, 3, 9},
             {8, 1, 3, 9}},
            {{6, -1, 3, 1},
             {6, 0, 3, 1},
             {6, 2, 3, 1},
             {6, 13, 3, 1},
             {6, 14, 3, 1},
             {6, 15, 3, 1},
             {6, -1, 3, 9},
             {6, 13, 3, 9},
             {6, 1, 3, 9}},
            {{-1, -1, 9, 1},
             {-1, 0, 9, 1},
             {-1, 2, 9, 1},
             {-1, 13, 9, 1},
             {-1, 14, 9, 1},
             {-1, 15, 9, 1},
             {-1, -1, 9, 9},
             {-1, 13, 9, 9},
             {-1, 1, 9, 9}},
            {{3, -1, 9, 1},
             {3, 0, 9, 1},
             {3, 2, 9, 1},
             {3, 13, 9, 1},
             {3, 14, 9, 1},
             {3, 15, 9, 1},
             {3, -1, 9, 9},
             {3, 13, 9, 9},
             {3, 1, 9, 9}},
            {{5, -1, 9, 1},
             {5, 0, 9, 1},
             {5, 2, 9, 1},
             {5, 13, 9, 1},
             {5, 14, 9, 1},
             {5, 15, 9, 1},
             {5, -1, 9, 9},
             {5, 13, 9, 9},
             {5, 1, 9, 9}},
        },
        {
            {{2, -1, 3, 1},
             {2, 0, 3, 1},
             {2, 2, 3, 1},
             {2, 13, 3, 1},
             {2, 14, 3, 1},
             {2, 15, 3, 1},
             {2, -1, 3, 9},
             {2, 13, 3, 9},
             {2, 1, 3, 9}},
            {{12, -1, 3, 1},
             {12, 0, 3, 1},
             {12, 2, 3, 1},
             {12, 13, 3, 1},
             {12, 14, 3, 1},
             {12, 15, 3, 1},
             {12, -1, 3, 9},
             {12, 13, 3, 9},
             {12, 1, 3, 9}},
            {{-1, -1, 3, 1},
             {-1, 0, 3, 1},
             {-1, 2, 3, 1},
             {-1, 13, 3, 1},
             {-1, 14, 3, 1},
             {-1, 15, 3, 1},
             {-1, -1, 3, 9},
             {-1, 13, 3, 9},
             {-1, 1, 3, 9}},
            {{10, -1, 3, 1},
             {10, 0, 3, 1},
             {10, 2, 3, 1},
             {10, 13, 3, 1},
             {10, 14, 3, 1},
             {10, 15, 3, 1},
             {10, -1, 3, 9},
             {10, 13, 3, 9},
             {10, 1, 3, 9}},
            {{8, -1, 3, 1},
             {8, 0, 3, 1},
             {8, 2, 3, 1},
             {8, 13, 3, 1},
             {8, 14, 3, 1},
             {8, 15, 3, 1},
             {8, -1, 3, 9},
             {8, 13, 3, 9},
             {8, 1, 3, 9}},
            {{6, -1, 3, 1},
             {6, 0, 3, 1},
             {6, 2, 3, 1},
             {6, 13, 3, 1},
             {6, 14, 3, 1},
             {6, 15, 3, 1},
             {6, -1, 3, 9},
             {6, 13, 3, 9},
             {6, 1, 3, 9}},
            {{-1, -1, 9, 1},
             {-1, 0, 9, 1},
             {-1, 2, 9, 1},
             {-1, 13, 9, 1},
             {-1, 14, 9, 1},
             {-1, 15, 9, 1},
             {-1, -1, 9, 9},
             {-1, 13, 9, 9},
             {-1, 1, 9, 9}},
            {{3, -1, 9, 1},
             {3, 0, 9, 1},
             {3, 2, 9, 1},
             {3, 13, 9, 1},
             {3, 14, 9, 1},
             {3, 15, 9, 1},
             {3, -1, 9, 9},
             {3, 13, 9, 9},
             {3, 1, 9, 9}},
            {{5, -1, 9, 1},
             {5, 0, 9, 1},
             {5, 2, 9, 1},
             {5, 13, 9, 1},
             {5, 14, 9, 1},
             {5, 15, 9, 1},
             {5, -1, 9, 9},
             {5, 13, 9, 9},
             {5, 1, 9, 9}},
        },
    },
};

int classIndex(uint32_t c) {
    for (int i = 0; i < 9; ++i)
        if (kClasses[i] == c) return i;
    return -1;
}

void writeFront(Vpp_Global_regs* regs, const CscRecord& r) {
    const RegFieldId m[3][3] = {{gb_cscf_m_00, gb_cscf_m_01, gb_cscf_m_02},
                                {gb_cscf_m_10, gb_cscf_m_11, gb_cscf_m_12},
                                {gb_cscf_m_20, gb_cscf_m_21, gb_cscf_m_22}};
    const RegFieldId off[3] = {gb_cscf_off_00, gb_cscf_off_01, gb_cscf_off_02};
    for (int i = 0; i < 3; ++i) {
        regs->set(off[i], uint32_t(r.offset[i]));
        for (int j = 0; j < 3; ++j) regs->set(m[i][j], uint32_t(r.m[i][j]));
    }
}

void writeBack(Vpp_Global_regs* regs, const CscRecord& r) {
    const RegFieldId m[3][3] = {{gb_cscb_m_00, gb_cscb_m_01, gb_cscb_m_02},
                                {gb_cscb_m_10, gb_cscb_m_11, gb_cscb_m_12},
                                {gb_cscb_m_20, gb_cscb_m_21, gb_cscb_m_22}};
    const RegFieldId off[3] = {gb_cscb_off_00, gb_cscb_off_01, gb_cscb_off_02};
    for (int i = 0; i < 3; ++i) {
        regs->set(off[i], uint32_t(r.offset[i]));
        for (int j = 0; j < 3; ++j) regs->set(m[i][j], uint32_t(r.m[i][j]));
    }
}

uint32_t fixed(uint32_t a, uint32_t b, double x) { return uint32_t(VPPFloatToFixed(a, b, float(x))); }

void setYuvAdjust(Vpp_Global_regs* regs, const VPP_YUV_ADJUST& a) {
    if (!a.enable) {
        regs->set(gb_hslc_y_a0, 0x100);
        regs->set(gb_hslc_uv_a0, 0x400);
        regs->set(gb_hslc_y_b0, 0);
        regs->set(gb_hslc_uv_a1, 0);
        regs->set(gb_hslc_u_b0, 0);
        regs->set(gb_hslc_v_b0, 0);
        return;
    }
    const double c = a.contrast;
    double k = double(a.contrast) * double(a.saturation);
    if (k > 15.0) k = 15.0;
    const double h = double(a.hue) * 0.017453292222222222;
    const double k512 = 512.0 * k;
    regs->set(gb_hslc_y_a0, fixed(4, 8, c));
    regs->set(gb_hslc_y_b0, fixed(11, 2, double(a.brightness) + (1.0 - c) * 64.0));
    regs->set(gb_hslc_uv_a0, fixed(4, 10, k * std::cos(h)));
    regs->set(gb_hslc_uv_a1, fixed(4, 10, k * std::sin(h)));
    regs->set(gb_hslc_u_b0, fixed(11, 2, 512.0 - k512 * (std::cos(h) + std::sin(h))));
    regs->set(gb_hslc_v_b0, fixed(11, 2, 512.0 + k512 * (std::sin(h) - std::cos(h))));
}

bool sdr(uint32_t transfer) { return transfer >= 2 && transfer <= 4; }

// The degamma curve of the source (entries 1 to 29) as the block reads it
// for the destination's curve. An HLG source shown on an SDR curve gets a
// table rebuilt from its own: the low part scaled, the top bent into the
// SDR range by fixed steps.
void degammaCurve(uint32_t ts, uint32_t td, float out[VPP_DEGAMMA_ENTRIES]) {
    const float* table = ts == 5 && sdr(td) ? vppDegammaPqToSdrTable() : vppDegammaTable(ts);
    for (uint32_t i = 0; i < VPP_DEGAMMA_ENTRIES; ++i) out[i] = table ? table[i] : 0.0f;
    if (ts != 6 || !sdr(td)) return;
    for (int32_t n = 1; n <= int32_t(VPP_DEGAMMA_ENTRIES); ++n) {
        float& e = out[n - 1];
        if (n <= 8)
            e = float(double(e) * 10.0 * 0.7);
        else if (n == 9)
            e = 725.0f;
        else if (n <= 14)
            e = float(485 + 30 * (n - 1));
        else if (n <= 20)
            e = float(875 + (100 * (n - 1) - 1300) / 6);
        else
            e = float(975 + (49 * (n - 1) - 931) / 9);
    }
}

// Degamma entries 0 to 29, two per register: the low half holds entries 0
// to 15, the high half 16 to 29. The first entries are small and keep more
// fraction bits.
void writeDegamma(Vpp_Global_regs* regs, const float curve[VPP_DEGAMMA_ENTRIES]) {
    regs->SetVPPRegField(gb_dg_tbl_0, 0, 0);
    for (uint32_t n = 1; n <= VPP_DEGAMMA_ENTRIES; ++n) {
        const double x = curve[n - 1];
        const uint32_t bits = n == 1 ? fixed(6, 10, x) : n <= 4 ? fixed(7, 9, x) : fixed(10, 6, x);
        regs->SetVPPRegField(n < 16 ? gb_dg_tbl_0 : gb_dg_tbl_1, int32_t(n % 16), bits & 0xFFFF);
    }
}

// Gamma entries 0 to 41, three per register: field n / 16, register n % 16.
void writeGamma(Vpp_Global_regs* regs, const float* table) {
    static constexpr RegFieldId kFields[3] = {gb_g_tbl_0, gb_g_tbl_1, gb_g_tbl_2};
    regs->SetVPPRegField(gb_g_tbl_0, 0, 0);
    for (uint32_t n = 1; n <= VPP_GAMMA_ENTRIES; ++n)
        regs->SetVPPRegField(kFields[n / 16], int32_t(n % 16), table ? fixed(10, 0, table[n - 1]) : 0);
}

// One hybrid log-gamma table, entries 0 to 34: pow(x / 1024, exponent) x
// 1024 at 2/1024 and the first 33 curve samples; entries 0 to 31 two per
// register as the degamma table, 32 to 34 in registers of their own.
void writeHlg(Vpp_Global_regs* regs, double exponent, RegFieldId low, RegFieldId high, const RegFieldId (&last)[3]) {
    const float* samples = vppHlgSamples();
    regs->SetVPPRegField(low, 0, 0);
    for (uint32_t n = 1; n <= 34; ++n) {
        const double x = n == 1 ? 0.001953125 : double(samples[n - 2]);
        const uint32_t bits = fixed(10, 6, std::pow(x / 1024.0, exponent) * 1024.0) & 0xFFFF;
        if (n < 32)
            regs->SetVPPRegField(n < 16 ? low : high, int32_t(n % 16), bits);
        else
            regs->set(last[n - 32], bits);
    }
}

// Gamut matrices of the colour-management block (1024 = 1.0).
constexpr int32_t kIdentity[9] = {1024, 0, 0, 0, 1024, 0, 0, 0, 1024};
constexpr int32_t kBt2020To709[9] = {1700, -601, -74, -127, 1160, -8, -18, -103, 1145};
constexpr int32_t kBt709To2020[9] = {642, 337, 44, 70, 941, 11, 16, 90, 917};

}  // namespace

uint32_t CalcCCSpace(uint32_t hwFormat, int32_t colorSpace, int32_t transfer, uint32_t* colorClass,
                     uint32_t* outTransfer) {
    const int32_t t = colorSpace;
    uint32_t c = 0;
    switch (hwFormat) {
    case HSF_R8G8B8A8_UNORM:
    case HSF_R8G8B8X8_UNORM:
    case HSF_B8G8R8A8_UNORM:
    case HSF_B8G8R8X8_UNORM: c = t == 4 ? 4 : 1; break;
    case HSF_R10G10B10A2_UNORM:
    case HSF_B10G10R10A2_UNORM: c = (t == 4 || t == 9 || t == 10) ? uint32_t(t) : 1; break;
    case HSF_AYUV_VIDEO:
    case HSF_YUYV:
    case HSF_NV12:
    case HSF_R8G8_B8G8_UNORM:
    case HSF_G8R8_G8B8_UNORM:
    case HSF_UYVY: c = t == 3 ? 3 : (t == 5 || t == 6) ? 6 : t == 7 ? 7 : 2; break;
    case HSF_P010:
    case HSF_UYVA1010102_VIDEO: c = t == 11 ? 11 : 2; break;
    default:
        vpmi9_DebugPrintf(":VPP:e:CalcCCSpace: VPP could not support format: %d.\n", int(hwFormat));
        return VPP_ERR_FAILED;
    }
    if (colorClass) *colorClass = c;
    if (outTransfer) *outTransfer = transfer == 0 ? 2 : uint32_t(transfer);
    return 0;
}

uint32_t SetVPPCSC(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    if (!regs || !blit || !blit->internal) return VPP_ERR_FAILED;
    VPP_INTERNAL* in = blit->internal;
    const uint32_t cs = in->srcColorClass, cd = in->dstColorClass;
    const uint32_t ts = in->srcTransfer, td = in->dstTransfer;
    // The detail filter does not run on wide-gamut or HDR sources.
    if (cs >= 8 && cs <= 11) blit->srEnable = 0;
    regs->set(gb_cscf_round, 1);
    regs->set(gb_cscb_round, 1);
    setYuvAdjust(regs, blit->yuvAdjust);

    const bool srcBasic = cs >= 1 && cs <= 7, dstBasic = cd >= 1 && cd <= 7;
    in->colorManage = (cs && cd && srcBasic != dstBasic) || ts != td;
    in->cmInClass = cs;
    in->cmOutClass = cd;
    const bool sr = blit->srEnable != 0;
    if (cs == cd && !sr && !in->colorManage) return 0;

    const int s = classIndex(cs), d = classIndex(cd);
    // A class no table knows: nothing to convert with.
    const CscPair pair = s >= 0 && d >= 0 ? kCscPairs[ts != td][sr][s][d] : CscPair{-1, -1, 0, 0};
    in->colorManage = pair.cmIn != 0;
    in->cmInClass = pair.cmIn;
    in->cmOutClass = pair.cmOut;
    regs->set(gb_cscf_en, pair.front >= 0);
    regs->set(gb_cscb_en, pair.back >= 0);
    if (pair.front >= 0) writeFront(regs, kCscRecords[pair.front]);
    if (pair.back >= 0) writeBack(regs, kCscRecords[pair.back]);

    if (cd == 2 || cd == 3 || cd == 11) {
        regs->set(gb_mob_range_min, 1);
        regs->set(gb_mob_range_maxry, 2);
        regs->set(gb_mob_range_maxgbuv, 1);
    } else if (cd == 4 || cd == 10) {
        regs->set(gb_mob_range_min, 1);
        regs->set(gb_mob_range_maxry, 2);
        regs->set(gb_mob_range_maxgbuv, 2);
    }
    if (!sr) regs->set(gb_en_sr, 0);
    return 0;
}

uint32_t SetVPPCCM(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    if (!regs || !blit || !blit->internal) return VPP_ERR_FAILED;
    const VPP_INTERNAL* in = blit->internal;
    const uint32_t ci = in->cmInClass, co = in->cmOutClass;
    const uint32_t ts = in->srcTransfer, td = in->dstTransfer;
    const int32_t* gamut = kIdentity;
    if (ci == 9 && co != 9)
        gamut = kBt2020To709;
    else if (co == 9 && ci != 9)
        gamut = kBt709To2020;
    else if (ts == td)
        return VPP_ERR_FAILED;
    const RegFieldId m[9] = {gb_convert_m_00, gb_convert_m_01, gb_convert_m_02, gb_convert_m_10, gb_convert_m_11,
                             gb_convert_m_12, gb_convert_m_20, gb_convert_m_21, gb_convert_m_22};
    for (int i = 0; i < 9; ++i) regs->set(m[i], uint32_t(gamut[i]));
    regs->set(gb_ccm_en, 1);
    if (ci == 3) regs->set(gb_yuv2rgb_en, 1);
    regs->set(gb_yuv2rgb_mode, 0);

    // Linear light of an SDR source is scaled to the HDR curve's range and
    // back.
    double scale = 1.0;
    if (sdr(ts) && td == 5)
        scale = 0.01;
    else if (sdr(ts) && td == 6)
        scale = 0.1;
    else if (ts == 5 && td == 6)
        scale = 10.0;
    else if (ts == 6 && td == 5)
        scale = 0.1;
    regs->set(gb_dg_hcoe, uint32_t(scale * 1024.0));
    regs->set(gb_dg_lcoe, 0);
    float degamma[VPP_DEGAMMA_ENTRIES];
    degammaCurve(ts, td, degamma);
    writeDegamma(regs, degamma);
    writeGamma(regs, vppGammaTable(td));

    regs->set(gb_1886_en, ts == 4 ? 3 : 0);
    if (ts == 4) {
        regs->set(gb_1886_acoef, fixed(10, 6, 0.976562619));
        regs->set(gb_1886_bcoef, 0);
        regs->set(gb_1886_invacoef, fixed(6, 10, 1.024));
        regs->set(gb_1886_invbcoef, 0);
    }
    regs->set(gb_hlg_en, ts == 6 ? 3 : 0);
    if (ts == 6) {
        regs->set(gb_hlg_acoef, fixed(0, 16, 1.0 / 1024.0));
        regs->set(gb_hlg_bcoef, 0);
        regs->set(gb_hlg_invacoef, fixed(6, 10, 1.0));
        regs->set(gb_hlg_invbcoef, 0);
        writeHlg(regs, 0.2, gb_hlg_tbl_0, gb_hlg_tbl_1, {gb_hlg_tbl_20, gb_hlg_tbl_21, gb_hlg_tbl_22});
        writeHlg(regs, 0.8333333, gb_hlg_invtbl_0, gb_hlg_invtbl_1,
                 {gb_hlg_invtbl_20, gb_hlg_invtbl_21, gb_hlg_invtbl_22});
    }
    return 0;
}
