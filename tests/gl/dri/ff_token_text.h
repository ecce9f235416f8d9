// The shader-model-4 streams of the fixed-function generators as text, one
// line per declaration or instruction ("dp4 r1.x, c8, v0"), so a test can
// compare a program with lines written by hand. Operands: r/v/o/t/s with
// their number, cN for register N of constant buffer 0, icb for the
// immediate vector; a mask or a swizzle other than xyzw follows the dot.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fftext {

inline const char* opcodeName(uint32_t op) {
    switch (op) {
    case 0: return "add";
    case 1: return "and";
    case 11: return "deriv_rtx";
    case 12: return "deriv_rty";
    case 13: return "discard";
    case 14: return "div";
    case 16: return "dp3";
    case 17: return "dp4";
    case 18: return "else";
    case 21: return "endif";
    case 24: return "eq";
    case 25: return "exp";
    case 29: return "ge";
    case 31: return "if";
    case 49: return "lt";
    case 50: return "mad";
    case 51: return "min";
    case 52: return "max";
    case 54: return "mov";
    case 55: return "movc";
    case 56: return "mul";
    case 60: return "or";
    case 68: return "rsq";
    case 69: return "sample";
    case 70: return "sample_c";
    case 75: return "sqrt";
    case 88: return "dcl_resource";
    case 89: return "dcl_constantbuffer";
    case 90: return "dcl_sampler";
    case 95: return "dcl_input";
    case 98: return "dcl_input_ps";
    case 99: return "dcl_input_ps_sgv";
    case 101: return "dcl_output";
    case 103: return "dcl_output_siv";
    case 104: return "dcl_temps";
    case 514: return "pow";
    case 517: return "sign";
    case 520: return "step";
    case 524: return "nrm3";
    default: return "?";
    }
}

// One operand from position i; i moves past it.
inline std::string operand(const std::vector<uint32_t>& w, size_t& i) {
    const uint32_t t = w[i++];
    const uint32_t comps = t & 3, mode = (t >> 2) & 3, type = (t >> 12) & 0xFF, dims = (t >> 20) & 3;
    uint32_t modifier = 0;
    if (t & 0x80000000u) modifier = w[i++];
    uint32_t index[2] = {0, 0};
    if (type == 4) {  // an immediate: l(x, y, z, w)
        std::string s = "l(";
        for (uint32_t c = 0; c < (comps == 2 ? 4u : 1u); ++c) {
            float f;
            std::memcpy(&f, &w[i++], 4);
            char text[32];
            std::snprintf(text, sizeof text, "%s%g", c ? ", " : "", double(f));
            s += text;
        }
        s += ")";
        return modifier == 0x41 ? "-" + s : s;
    }
    for (uint32_t d = 0; d < dims; ++d) index[d] = w[i++];
    std::string s;
    switch (type) {
    case 0: s = "r" + std::to_string(index[0]); break;
    case 1: s = "v" + std::to_string(index[0]); break;
    case 2: s = "o" + std::to_string(index[0]); break;
    case 6: s = "s" + std::to_string(index[0]); break;
    case 7: s = "t" + std::to_string(index[0]); break;
    case 8: s = "c" + std::to_string(index[1]); break;
    case 9: s = "icb"; break;
    default: s = "?";
    }
    static const char kXyzw[] = "xyzw";
    if (comps == 2) {
        const uint32_t sel = (t >> 4) & 0xFF;
        if (mode == 0 && (sel & 0xF) != 0xF) {
            s += ".";
            for (int c = 0; c < 4; ++c)
                if (sel & (1u << c)) s += kXyzw[c];
        } else if (mode == 1 && sel != 0xE4) {
            s += ".";
            for (int c = 0; c < 4; ++c) s += kXyzw[(sel >> (2 * c)) & 3];
        }
    }
    if (modifier == 0x41) s = "-" + s;
    if (modifier == 0x81) s = "|" + s + "|";
    return s;
}

// The lines of a stream after its version and length tokens; "?" lines
// for what the printer does not know.
inline std::vector<std::string> lines(const std::vector<uint32_t>& w) {
    std::vector<std::string> out;
    size_t i = 2;
    while (i < w.size()) {
        const uint32_t t = w[i];
        const uint32_t op = t & 0x7FF;
        const uint32_t length = (t >> 24) & 0x7F;
        if (op == 53) {  // the immediate constant buffer
            out.push_back("icb " + std::to_string(w[i + 1] - 2) + " words");
            i += w[i + 1];
            continue;
        }
        if (!length) break;
        const size_t end = i + length;
        std::string s = opcodeName(op);
        if (t & (1u << 13)) s += "_sat";
        if ((op == 31 || op == 13)) s += (t & (1u << 18)) ? "_nz" : "_z";
        ++i;
        if (op == 104) {
            s += " " + std::to_string(w[i]);
        } else if (op == 89) {
            i += 2;
            s += " cb0[" + std::to_string(w[i++]) + "]";
        } else {
            bool first = true;
            while (i < end) {
                const bool trailing = (op == 99 || op == 103 || op == 88) && !first;
                s += first ? " " : ", ";
                if (trailing)
                    s += std::to_string(w[i++]);
                else
                    s += operand(w, i);
                first = false;
            }
            if (op == 88) s += ", dim " + std::to_string((t >> 11) & 0x1F);
            if (op == 98 || op == 99) s += ", interp " + std::to_string((t >> 11) & 0xF);
        }
        out.push_back(s);
        i = end;
    }
    return out;
}

}  // namespace fftext
