// IR instructions as short text for the translation's golden lists:
// "FADD r1.x r0.x -c9", with registers by their files (r temporaries of the
// program, t new temporaries in order of allocation, o outputs, po hull
// patch-constant outputs, i inputs,
// p predicates, c constants, cr constants indexed by a register, x array
// elements) and a trailing "?p" or "?!p" for the guarding predicate.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"

namespace bectest {

inline std::string irRegister(uint32_t type, uint32_t reg, uint32_t firstTemp) {
    static const char kComp[] = "xyzw";
    char b[48];
    const char c = kComp[reg & 3];
    switch (type) {
    case IR_REG_GENERAL:
        if (reg >= 0xC7000 && reg < 0xC8000)
            std::snprintf(b, sizeof b, "o%u.%c", (reg - 0xC7000) / 4, c);
        else if (reg >= 0xC8000 && reg < 0xC9000)
            std::snprintf(b, sizeof b, "po%u.%c", (reg - 0xC8000) / 4, c);
        else if (reg >= 0xC6000 && reg < 0xC7000)
            std::snprintf(b, sizeof b, "i%u.%c", (reg - 0xC6000) / 4, c);
        else if (reg / 4 >= firstTemp && reg / 4 < 12120)
            std::snprintf(b, sizeof b, "t%u.%c", reg / 4 - firstTemp, c);
        else
            std::snprintf(b, sizeof b, "r%u.%c", reg / 4, c);
        break;
    case IR_REG_PREDICATE: std::snprintf(b, sizeof b, "p%u.%c", reg / 4, c); break;
    case IR_REG_IMMEDIATE: std::snprintf(b, sizeof b, "#0x%x", reg); break;
    case IR_REG_BANK_CONST: std::snprintf(b, sizeof b, "c%u", reg); break;
    case IR_REG_BANK_CONST_RELATIVE:
    case IR_REG_CONST_RELATIVE: {
        // Indexed by a temporary: "cr[...]" for a bank, "C[...]" for the constant file.
        const char* form = type == IR_REG_BANK_CONST_RELATIVE ? "cr" : "C";
        const bool fresh = reg / 4 >= firstTemp && reg / 4 < 12120;
        std::snprintf(b, sizeof b, "%s[%c%u.%c]", form, fresh ? 't' : 'r', fresh ? reg / 4 - firstTemp : reg / 4, c);
        break;
    }
    case IR_REG_VOID: std::snprintf(b, sizeof b, "void"); break;
    case IR_REG_INPUT: std::snprintf(b, sizeof b, "a%u", reg); break;
    case IR_REG_PREDEFINED: {
        static const char* const kNames[8] = {"0", "+1", "-1", "1.0", "2.0", "4.0", "8.0", "0.5"};
        std::snprintf(b, sizeof b, "PDC[%s]", reg < 8 ? kNames[reg] : "?");
        break;
    }
    case IR_REG_CONST: std::snprintf(b, sizeof b, "C[%u]", reg); break;
    default: std::snprintf(b, sizeof b, "T%u:%u", type, reg); break;
    }
    return b;
}

inline std::string irText(const IrInstr* i, const ScmDataStruct* ds) {
    const uint32_t firstTemp = scmShaderType(ds->versionToken) == SCM_TYPE_PIXEL ? 11099 : 11096;
    std::string s = euFindOpcode(i->opcode)->mnemonic;
    // Output writes that end the program's writes.
    if ((i->opcode >> 28) == 0xE && (i->suffixFlags[0] & 0x20)) s += "_End";
    if (i->opcode & 4) s += " " + irRegister(i->dstType, i->dstReg, firstTemp);
    // Immediate forms keep their immediate as one more source.
    for (uint32_t k = 0; k < 3; ++k) {
        const IrOperand& o = i->src[k];
        if (k >= (i->opcode & 3) && o.opType != IR_REG_IMMEDIATE) break;
        s += " ";
        if (o.mods & 1) s += "-";
        if (o.mods & 2) s += "|";
        if (o.opType == IR_REG_RELATIVE) {
            char b[32];
            std::snprintf(b, sizeof b, "x%u[%u]", o.indexReg, o.indexSel);
            s += b;
        } else {
            s += irRegister(o.opType, o.reg, firstTemp);
        }
    }
    // The guard slots; the fourth holds the resolved predicate.
    for (uint32_t k = 0; k < IR_GUARD_SLOTS; ++k)
        if (const IrPredSlot& p = i->pred[k]; p.enabled)
            s += (p.negated ? " ?!" : " ?") + irRegister(IR_REG_PREDICATE, p.reg, firstTemp);
    return s;
}

inline std::vector<std::string> irTexts(const std::vector<IrInstr*>& list, const ScmDataStruct* ds) {
    std::vector<std::string> out;
    for (const IrInstr* i : list) out.push_back(irText(i, ds));
    return out;
}

}  // namespace bectest
