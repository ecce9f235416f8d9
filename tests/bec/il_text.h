// IL instructions as short text for the IL passes' golden lists:
// "and r12121.x, !r1.x, r2.x" or "(!p4.x) add r0, r1, c2", registers by
// their IL files (r temporaries, v inputs, c constants, o outputs, p
// predicates), immediates as l(...), and a list as lines joined by "; ".
#pragma once

#include <cstdio>
#include <string>

#include "bec/il/il_instr.h"
#include "bec/il/il_opcode_table.h"
#include "bec/scm_data_struct.h"

namespace bectest {

inline std::string ilRegister(uint32_t type, uint32_t reg) {
    const char* file = "?";
    switch (type) {
    case 0: file = "r"; break;
    case 1: file = "v"; break;
    case 2: file = "c"; break;
    case 3: file = "t"; break;
    case 6: file = "o"; break;  // model 3 vertex outputs
    case 10: file = "s"; break;
    case 14: file = "b"; break;
    case 18: file = "l"; break;
    case 19: file = "p", reg -= 0x1800; break;
    case 41: file = "o"; break;
    case 42: file = "x"; break;
    case 43: file = "cb"; break;
    case 46: return "null";
    case 74: file = "vpc"; break;
    }
    return file + std::to_string(reg);
}

inline std::string ilMask(uint32_t mask) {
    if (mask == 0xF) return "";
    std::string s = ".";
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) s += "xyzw"[c];
    return s;
}

inline std::string ilSwizzle(const uint32_t sw[4]) {
    if (sw[0] == 0 && sw[1] == 1 && sw[2] == 2 && sw[3] == 3) return "";
    std::string s = ".";
    if (sw[0] == sw[1] && sw[1] == sw[2] && sw[2] == sw[3]) return s + "xyzw"[sw[0] & 3];
    for (uint32_t c = 0; c < 4; ++c) s += "xyzw"[sw[c] & 3];
    return s;
}

// Immediates print the values of the components the instruction writes
// (all four without a destination), once when they are all the same.
inline std::string ilSource(const IlSource& s, uint32_t mask = 0xF) {
    std::string mod = s.srcMod == 1 ? "-" : s.srcMod == 13 ? "!" : s.srcMod ? "?" : "";
    if (s.type == 37) {
        std::string values[4];
        uint32_t n = 0;
        bool same = true;
        for (uint32_t c = 0; c < 4; ++c) {
            if (!(mask & (1u << c))) continue;
            values[n] = std::to_string(s.imm[s.swizzle[c] & 3]);
            same = same && values[n] == values[0];
            ++n;
        }
        std::string v = "l(";
        for (uint32_t k = 0; k < (same ? 1u : n); ++k) v += (k ? "," : "") + values[k];
        return mod + v + ")";
    }
    return mod + ilRegister(s.type, s.reg) + ilSwizzle(s.swizzle);
}

inline std::string ilInstrText(const IlInstr* i) {
    std::string t;
    if (i->ilPredFlags & 1) {
        const uint32_t sw = i->ilPredSwizzle & 3;
        t += std::string("(") + ((i->ilPredFlags & 2) ? "!" : "") + "p" + std::to_string(i->ilPredReg - 0x1800) + "." +
             "xyzw"[sw] + ") ";
    }
    const IlOpcodeDesc* d = ilpLookupOpcodeDesc(i->ilOpcode);
    t += d && d->mnemonic ? d->mnemonic : "?";
    std::string ops;
    auto dest = [](const IlDest& dst) {
        return dst.type == 46 ? std::string("null") : ilRegister(dst.type, dst.reg) + ilMask(dst.writeMask);
    };
    if (i->ilOperandMask & 1) ops += " " + dest(i->ilDst[0]);
    if (d && d->numDst == 2 && (i->ilOperandMask & 1)) ops += ", " + dest(i->ilDst[1]);
    for (uint32_t k = 0; k < IL_SOURCES; ++k) {
        if (!((i->ilOperandMask >> (3 + k)) & 1)) continue;
        const uint32_t written = i->ilDst[0].writeMask | (d && d->numDst == 2 ? i->ilDst[1].writeMask : 0);
        const uint32_t mask = (i->ilOperandMask & 1) && written ? written : 0xF;
        ops += (ops.empty() ? " " : ", ") + ilSource(i->ilSrc[k], mask);
    }
    return t + ops;
}

inline std::string ilText(const ScmDataStruct* ds) {
    std::string out;
    for (const IlInstr* i = ds->ilList; i; i = i->next) {
        if (!out.empty()) out += "; ";
        out += ilInstrText(i);
    }
    return out;
}

}  // namespace bectest
