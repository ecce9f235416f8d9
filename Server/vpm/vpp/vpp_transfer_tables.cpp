// The transfer curves of the colour-management block as rows of the
// engine's tables. Each transfer code has a degamma table (its non-linear
// code value to linear light) and a gamma table (linear light back to the
// code value), both on a 0 to 1023 scale with entry 0 = 0 left out:
//   code 2: a pure 2.2 power;
//   code 3: the BT.709 transfer (linear below 0.018, then 1.099 L^0.45 - 0.099);
//   code 4: the BT.1886 display curve with a black level of 0 (a 2.4 power);
//   code 5: the SMPTE ST 2084 (PQ) curve, linear light 1.0 = 10,000 cd/m2;
//   code 6: the hybrid log-gamma curve of BT.2100.
// A PQ source shown on an SDR curve takes its own degamma table: PQ light
// with 100 cd/m2 as white, clipped there.
// The degamma tables sample the code value at 29 points: the first eight
// rise as 0.0761 n^0.919 (the low end, where the curves bend most), the rest
// are even steps from there to 1.0. The gamma tables sample linear light in
// half-octave steps, 2^((n - 41) / 2) for entries 1 to 41, dense near black
// where the code value moves fastest. The values are computed from the
// curves at those points (double precision, gamma values rounded).
#include "Server/vpm/vpp/vpp_transfer_tables.h"

namespace {

constexpr float kDegamma[5][VPP_DEGAMMA_ENTRIES] = {
    // code 2
    {
        3.53934f, 14.3729f, 32.6261f, 58.3669f, 91.643f,  132.492f, 180.943f, 237.022f, 261.094f, 286.442f,
        313.075f, 341.005f, 370.242f, 400.795f, 432.674f, 465.889f, 500.448f, 536.36f,  573.633f, 612.276f,
        652.298f, 693.705f, 736.507f, 780.709f, 826.321f, 873.349f, 921.8f,   971.681f, 1023.0f,
    },
    // code 3
    {
        17.3001f, 35.7284f, 60.5038f, 91.6221f, 129.107f, 172.982f, 223.267f, 279.984f, 303.978f, 329.062f,
        355.244f, 382.532f, 410.935f, 440.46f,  471.117f, 502.911f, 535.851f, 569.944f, 605.197f, 641.617f,
        679.211f, 717.985f, 757.947f, 799.102f, 841.457f, 885.019f, 929.792f, 975.784f, 1023.0f,
    },
    // code 4
    {
        2.11446f, 9.75328f, 23.8527f, 44.9886f, 73.5948f, 110.024f, 154.578f, 207.517f, 230.612f, 255.14f,
        281.126f, 308.594f, 337.567f, 368.067f, 400.117f, 433.739f, 468.954f, 505.782f, 544.244f, 584.361f,
        626.152f, 669.636f, 714.832f, 761.76f,  810.437f, 860.882f, 913.112f, 967.146f, 1023.0f,
    },
    // code 5
    {
        0.0165639f, 0.090687f, 0.286227f, 0.713778f, 1.56052f, 3.13895f, 5.96654f, 10.8966f, 13.6839f, 17.1321f,
        21.3929f,   26.6529f,  33.1418f,  41.1434f,  51.0081f, 63.1697f, 78.1661f, 96.6655f, 119.5f,   147.708f,
        182.587f,   225.766f,  279.293f,  345.749f,  428.402f, 531.395f, 660.009f, 820.991f, 1023.0f,
    },
    // code 6
    {
        1.9748f,  7.0602f,  14.8755f, 25.2412f, 38.0391f, 53.1821f, 70.6015f, 90.3738f, 99.4982f, 109.882f,
        121.699f, 135.147f, 150.452f, 167.869f, 187.689f, 210.246f, 235.916f, 265.13f,  298.375f, 336.21f,
        379.266f, 428.266f, 484.029f, 547.488f, 619.707f, 701.895f, 795.426f, 901.867f, 1023.0f,
    },
};

constexpr float kDegammaPqToSdr[VPP_DEGAMMA_ENTRIES] = {
    1.65639f, 9.0687f, 28.6227f, 71.3778f, 156.052f, 313.895f, 596.654f, 1023.0f, 1023.0f, 1023.0f,
    1023.0f,  1023.0f, 1023.0f,  1023.0f,  1023.0f,  1023.0f,  1023.0f,  1023.0f, 1023.0f, 1023.0f,
    1023.0f,  1023.0f, 1023.0f,  1023.0f,  1023.0f,  1023.0f,  1023.0f,  1023.0f, 1023.0f,
};

constexpr float kGamma[5][VPP_GAMMA_ENTRIES] = {
    // code 2
    {2.0f,   2.0f,   3.0f,   3.0f,   4.0f,   4.0f,   5.0f,   6.0f,   7.0f,   8.0f,   9.0f,   11.0f,  12.0f,  15.0f,
     17.0f,  20.0f,  23.0f,  27.0f,  32.0f,  37.0f,  44.0f,  51.0f,  60.0f,  70.0f,  82.0f,  96.0f,  113.0f, 132.0f,
     154.0f, 181.0f, 212.0f, 248.0f, 290.0f, 340.0f, 398.0f, 465.0f, 545.0f, 638.0f, 747.0f, 874.0f, 1023.0f},
    // code 3
    {0.0f,  0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,
     1.0f,  1.0f,   1.0f,   2.0f,   2.0f,   3.0f,   4.0f,   6.0f,   9.0f,   13.0f,  18.0f,  25.0f,  36.0f,  51.0f,
     72.0f, 101.0f, 135.0f, 175.0f, 222.0f, 276.0f, 340.0f, 414.0f, 501.0f, 603.0f, 722.0f, 861.0f, 1023.0f},
    // code 4
    {3.0f,   4.0f,   4.0f,   5.0f,   6.0f,   7.0f,   8.0f,   9.0f,   10.0f,  12.0f,  13.0f,  16.0f,  18.0f,  21.0f,
     24.0f,  28.0f,  32.0f,  37.0f,  43.0f,  49.0f,  57.0f,  66.0f,  76.0f,  88.0f,  101.0f, 117.0f, 135.0f, 157.0f,
     181.0f, 209.0f, 241.0f, 279.0f, 322.0f, 372.0f, 430.0f, 497.0f, 574.0f, 663.0f, 766.0f, 885.0f, 1023.0f},
    // code 5
    {21.0f,  25.0f,  30.0f,  36.0f,  42.0f,  49.0f,  57.0f,  66.0f,  76.0f,  87.0f,  100.0f, 114.0f, 129.0f, 146.0f,
     164.0f, 184.0f, 205.0f, 228.0f, 252.0f, 278.0f, 305.0f, 333.0f, 363.0f, 394.0f, 427.0f, 460.0f, 495.0f, 530.0f,
     566.0f, 603.0f, 641.0f, 679.0f, 717.0f, 755.0f, 794.0f, 833.0f, 871.0f, 910.0f, 948.0f, 986.0f, 1023.0f},
    // code 6
    {2.0f,   2.0f,   2.0f,   3.0f,   3.0f,   4.0f,   5.0f,   6.0f,   7.0f,   8.0f,   10.0f,  12.0f,  14.0f,  16.0f,
     20.0f,  23.0f,  28.0f,  33.0f,  39.0f,  47.0f,  55.0f,  66.0f,  78.0f,  93.0f,  111.0f, 132.0f, 157.0f, 186.0f,
     221.0f, 263.0f, 313.0f, 372.0f, 443.0f, 526.0f, 608.0f, 684.0f, 756.0f, 824.0f, 892.0f, 958.0f, 1023.0f},
};

// Positions on the 0 to 1024 light scale at which the hybrid log-gamma
// curve is sampled, finer towards black: the given ends, and a geometric
// run between 0.0214844 and 895.895.
constexpr float kHlgSamples[VPP_HLG_SAMPLES] = {
    0.00488281f, 0.0107422f, 0.0214844f, 0.0306286f, 0.0436649f, 0.0622496f, 0.0887444f, 0.126516f, 0.180364f,
    0.257131f,   0.366572f,  0.522593f,  0.74502f,   1.06212f,   1.51418f,   2.15865f,   3.07741f,  4.38723f,
    6.25453f,    8.9166f,    12.7117f,   18.1221f,   25.8352f,   36.8313f,   52.5075f,   74.8559f,  106.716f,
    152.137f,    216.89f,    309.203f,   440.807f,   628.424f,   895.895f,   1024.0f,
};

bool known(uint32_t code) { return code >= 2 && code <= 6; }

}  // namespace

const float* vppDegammaTable(uint32_t code) { return known(code) ? kDegamma[code - 2] : nullptr; }

const float* vppDegammaPqToSdrTable() { return kDegammaPqToSdr; }

const float* vppGammaTable(uint32_t code) { return known(code) ? kGamma[code - 2] : nullptr; }

const float* vppHlgSamples() { return kHlgSamples; }
