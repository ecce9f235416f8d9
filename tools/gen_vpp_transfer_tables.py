#!/usr/bin/env python3
"""Writes Server/vpm/vpp/vpp_transfer_tables.cpp: the transfer curves of the
VPP's colour-management block, the one source of the blit path and of the
register-script (VAT) path.

  gen_vpp_transfer_tables.py OUT            writes the file
  gen_vpp_transfer_tables.py --check OUT    exit 1 when OUT differs

The five curves are the standard ones, evaluated in double precision on a
0 to 1024 scale (code value x and light L both as fractions of 1024):
  code 2: a 2.2 power;  code 3: BT.709 (4.5 L below 0.018, then
  1.099 L^0.45 - 0.099);  code 4: BT.1886 with no black lift (a 2.4 power);
  code 5: SMPTE ST 2084 (PQ), light 1 = 10,000 cd/m2;  code 6: BT.2100 HLG.

Degamma tables (code value to light) sample the 29 code values of
DEGAMMA_GRID; the engine's tables fix the first three and the last (every
first entry the documents give, and the last of each curve, come out of
those four points), the points between are ours: the square root of the
2.2-curve light keeps the step of the first three up to point 8, then even
steps of the code value to the last point.

Gamma tables (light to code value, rounded) sample the 41 light values of
GAMMA_GRID (in units of 2^-20 of full scale): the first five, the eighth
and the last two are where the engine's first and last entries of all five
curves fall; between them the points rise geometrically.

The PQ-to-SDR degamma table shows PQ light with 100 cd/m2 as white, clipped
there. The HLG sample positions are the engine's abscissa, as given.
"""
import math
import sys

SCALE = 1024.0

# The first three and the last degamma points, as the engine's values give
# them (code 2 entries 3.541563, 14.4036, 32.5988 and 1021.279907: a 2.2
# power of these code values on the 1024 scale).
_ANCHORS = [(3.541563 / SCALE) ** (1 / 2.2), (14.4036 / SCALE) ** (1 / 2.2), (32.5988 / SCALE) ** (1 / 2.2)]
_LAST = (1021.279907 / SCALE) ** (1 / 2.2)


def degamma_grid():
    root = [x ** 1.1 for x in _ANCHORS]  # the square root of the 2.2-curve light
    step = (root[2] - root[0]) / 2
    grid = list(_ANCHORS)
    for n in range(4, 9):
        grid.append((root[0] + (n - 1) * step) ** (1 / 1.1))
    first, count = grid[-1], 29 - 8
    for n in range(1, count + 1):
        grid.append(first + (_LAST - first) * n / count)
    return grid


def gamma_grid():
    # Fixed points (index 1-based: value in 2^-20 of full scale).
    fixed = {1: 2, 2: 5, 3: 11, 4: 21, 5: 37, 8: 150, 40: 749250, 41: 896858}
    keys = sorted(fixed)
    grid = {}
    for a, b in zip(keys, keys[1:]):
        for m in range(a, b + 1):
            t = (m - a) / (b - a)
            grid[m] = fixed[a] * (fixed[b] / fixed[a]) ** t
    return [grid[m] / 2 ** 20 for m in range(1, 42)]


M1, M2 = 0.1593017578125, 78.84375
C1, C2, C3 = 0.8359375, 18.8515625, 18.6875
HA = 0.17883277
HB = 1 - 4 * HA
HC = 0.5 - HA * math.log(4 * HA)


def pq_eotf(e):
    p = e ** (1 / M2)
    return (max(p - C1, 0.0) / (C2 - C3 * p)) ** (1 / M1)


def pq_oetf(y):
    p = y ** M1
    return ((C1 + C2 * p) / (1 + C3 * p)) ** M2


def hlg_eotf(x):
    return x * x / 3 if x <= 0.5 else (math.exp((x - HC) / HA) + HB) / 12


def hlg_oetf(light):
    return math.sqrt(3 * light) if light <= 1 / 12 else HA * math.log(12 * light - HB) + HC


DEGAMMA = {
    2: lambda x: x ** 2.2,
    3: lambda x: x / 4.5 if x < 0.081 else ((x + 0.099) / 1.099) ** (1 / 0.45),
    4: lambda x: x ** 2.4,
    5: pq_eotf,
    6: hlg_eotf,
}
GAMMA = {
    2: lambda y: y ** (1 / 2.2),
    3: lambda y: 4.5 * y if y < 0.018 else 1.099 * y ** 0.45 - 0.099,
    4: lambda y: y ** (1 / 2.4),
    5: pq_oetf,
    6: hlg_oetf,
}

# The engine's HLG abscissa: 36 points of light on the 0 to 1024 scale.
HLG_ABSCISSA = [
    0, 0.001953, 0.004883, 0.010742, 0.021484, 0.041016, 0.075195, 0.131836, 0.224609, 0.37207, 0.600586,
    0.948242, 1.466797, 2.228516, 3.328125, 4.893555, 7.092773, 10.143555, 14.327148, 20.00293, 27.626953,
    37.772461, 51.15332, 68.657227, 91.375977, 120.154297, 156.152344, 200.760742, 255.564453, 322.359375,
    402.696289, 498.294922, 611.231445, 743.070312, 895.894531, 1024,
]


def rows(values, per_line, fmt):
    out = []
    for i in range(0, len(values), per_line):
        out.append("        " + ", ".join(fmt(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(out)


def flt(v):
    text = f"{v:.9g}"
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def render():
    dg = degamma_grid()
    gg = gamma_grid()
    degamma = {c: [DEGAMMA[c](x) * SCALE for x in dg] for c in range(2, 7)}
    pq_sdr = [min(pq_eotf(x) * 100.0, 1.0) * SCALE for x in dg]
    gamma = {c: [float(round(GAMMA[c](y) * SCALE)) for y in gg] for c in range(2, 7)}
    for c in range(2, 7):
        if any(b < a for a, b in zip(gamma[c], gamma[c][1:])) or any(
                b < a for a, b in zip(degamma[c], degamma[c][1:])):
            raise SystemExit(f"curve {c} is not monotonic")
    names = {2: "code 2, a 2.2 power", 3: "code 3, BT.709", 4: "code 4, BT.1886", 5: "code 5, PQ", 6: "code 6, HLG"}
    out = ["""// Generated by tools/gen_vpp_transfer_tables.py (the curves, their sample
// points and why those points are chosen are described there); do not edit.
// The transfer tables of the colour-management block, read by the blit
// path and the register-script path alike: per transfer code 2 to 6 the
// degamma table (29 code values to light) and the gamma table (41 light
// values to code values), on a 0 to 1024 scale with entry 0 = 0 left out,
// the PQ-to-SDR degamma table and the HLG abscissa.
#include "Server/vpm/vpp/vpp_transfer_tables.h"

namespace {

// clang-format off
constexpr float kDegamma[5][VPP_DEGAMMA_ENTRIES] = {"""]
    for c in range(2, 7):
        out.append(f"    // {names[c]}\n    {{\n{rows(degamma[c], 6, flt)}\n    }},")
    out.append("};\n\n// PQ light with 100 cd/m2 as white, clipped there.")
    out.append(f"constexpr float kDegammaPqToSdr[VPP_DEGAMMA_ENTRIES] = {{\n{rows(pq_sdr, 6, flt)}\n}};\n")
    out.append("constexpr float kGamma[5][VPP_GAMMA_ENTRIES] = {")
    for c in range(2, 7):
        out.append(f"    // {names[c]}\n    {{\n{rows(gamma[c], 10, flt)}\n    }},")
    out.append("};\n\n// The engine's HLG abscissa: light on the 0 to 1024 scale.")
    out.append(f"constexpr float kHlgAbscissa[VPP_HLG_ABSCISSA] = {{\n{rows(HLG_ABSCISSA, 6, flt)}\n}};")
    out.append("""// clang-format on

bool known(uint32_t code) { return code >= 2 && code <= 6; }

}  // namespace

const float* vppDegammaTable(uint32_t code) { return known(code) ? kDegamma[code - 2] : nullptr; }

const float* vppDegammaPqToSdrTable() { return kDegammaPqToSdr; }

const float* vppGammaTable(uint32_t code) { return known(code) ? kGamma[code - 2] : nullptr; }

const float* vppHlgAbscissa() { return kHlgAbscissa; }

const float* vppHlgSamples() { return kHlgAbscissa + 2; }
""")
    return "\n".join(out)


def main(argv):
    check = len(argv) == 3 and argv[1] == "--check"
    if not check and len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    text = render()
    path = argv[-1]
    if check:
        with open(path, encoding="ascii") as f:
            if f.read() != text:
                print(f"gen_vpp_transfer_tables: {path} differs; run the generator", file=sys.stderr)
                return 1
        return 0
    with open(path, "w", encoding="ascii") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
