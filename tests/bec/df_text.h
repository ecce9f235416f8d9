// The data-flow tables of the current class as short text for golden checks:
// one line per definition (register, defining instruction by its place in
// program order, web, value group, the reads it reaches), one per web, and
// the live-out set of every listed block of function 0.
#pragma once

#include "platform/testsupport/build_paths.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/opt/df_framework.h"
#include "bec/scm_data_struct.h"
#include "ir_text.h"

namespace bectest {

// Instructions by their place in program order.
inline std::map<const IrInstr*, uint32_t> instrPlaces(const ScmDataStruct* ds) {
    std::map<const IrInstr*, uint32_t> at;
    uint32_t n = 0;
    for (const IrInstr* i = ds->program->functions[0].firstIr; i; i = i->next) at[i] = n++;
    return at;
}

inline std::string dfReaderName(const std::map<const IrInstr*, uint32_t>& at, const IrInstr* i) {
    if (i == DF_END_OF_PROGRAM) return "end";
    if (i == DF_NO_INSTR) return "entry";
    auto it = at.find(i);
    return it == at.end() ? "?" : "@" + std::to_string(it->second);
}

inline std::string dfRegName(const ScmDataStruct* ds, uint32_t reg) {
    if (ds->program->regClassCurrent == DF_CLASS_PREDICATE) return "p" + std::to_string(reg);
    if (ds->program->regClassCurrent == DF_CLASS_LINK) return "lr" + std::to_string(reg);
    if (reg >= DF_ARRAY_FIRST) return "x" + std::to_string((reg - DF_ARRAY_FIRST) / DF_ARRAY_STRIDE) + "[]";
    const uint32_t firstTemp = scmShaderType(ds->versionToken) == SCM_TYPE_PIXEL ? 11099 : 11096;
    return irRegister(IR_REG_GENERAL, reg, firstTemp);
}

// "d3 r1.x @4 w2 g0:0/2 -> @5.s0.0 @6.s1.0"
inline std::vector<std::string> dfDefTexts(ScmDataStruct* ds) {
    const auto at = instrPlaces(ds);
    std::vector<std::string> out;
    for (uint32_t d = 0; d < dfDefCount(ds); ++d) {
        const DfDefinition& e = *dfDef(ds, d);
        std::string s = "d" + std::to_string(d) + " " + dfRegName(ds, e.reg) + " " + dfReaderName(at, e.instr);
        s += e.web == DF_NONE ? " w-" : " w" + std::to_string(e.web);
        if (e.kind & DF_KIND_GROUPED)
            s += " g" + std::to_string(e.group) + ":" + std::to_string(dfKindPosition(e.kind)) + "/" +
                 std::to_string(dfKindCount(e.kind));
        if (e.kind & DF_KIND_INPUT) s += " input";
        if (e.kind & DF_KIND_ARRAY) s += " array";
        if (e.groupFlags & DF_GROUP_COMPLETE) s += " complete";
        if (e.longLatency) s += " ll";
        if (e.firstUse != DF_NONE) s += " ->";
        for (uint32_t u = e.firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse) {
            const DfUse& x = *dfUseAt(ds, u);
            s += " " + dfReaderName(at, x.instr) + ".s" + std::to_string(x.slot) + "." + std::to_string(x.component);
        }
        out.push_back(s);
    }
    return out;
}

// "w1 d2 d5 uses @6 @4"
inline std::vector<std::string> dfWebTexts(ScmDataStruct* ds) {
    const auto at = instrPlaces(ds);
    std::vector<std::string> out;
    for (uint32_t w = 0; w < dfWebCount(ds); ++w) {
        const DfWeb& web = *dfWebAt(ds, w);
        std::string s = "w" + std::to_string(w);
        for (uint32_t d = web.firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb) s += " d" + std::to_string(d);
        s += " uses";
        for (uint32_t u = web.firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse)
            s += " " + dfReaderName(at, dfUseAt(ds, u)->instr);
        out.push_back(s);
    }
    return out;
}

// "b2 out d0 d3", for every listed block of function 0 in block order.
inline std::vector<std::string> dfLiveTexts(ScmDataStruct* ds) {
    std::vector<std::string> out;
    const IrFunction& f = ds->program->functions[0];
    const DfFlowRecord& fr = *f.flow;
    const uint32_t defs = dfDefCount(ds);
    for (uint32_t b = 0; b < f.blockCapacity && fr.entryOfBlock; ++b) {
        const uint32_t e = fr.entryOfBlock[b];
        if (e == DF_NONE) continue;
        std::string s = "b" + std::to_string(b) + " out";
        for (uint32_t d = 0; d < defs; ++d)
            if (dfBit(fr.entries[e].c, d)) s += " d" + std::to_string(d);
        out.push_back(s);
    }
    return out;
}

// The class-0 tables of a program as one text: its instructions by place,
// then definitions, webs and live-out sets.
inline std::string dfGoldenText(ScmDataStruct* ds) {
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    std::string out;
    uint32_t n = 0;
    for (const IrInstr* i = ds->program->functions[0].firstIr; i; i = i->next)
        out += "@" + std::to_string(n++) + " " + irText(i, ds) + "\n";
    for (const auto& lines : {dfDefTexts(ds), dfWebTexts(ds), dfLiveTexts(ds)})
        for (const std::string& l : lines) out += l + "\n";
    return out;
}

// Compares `text` with the golden file tests/bec/golden/<name>.txt; with
// VANTA_UPDATE_GOLDEN set in the environment the file is written instead.
inline void expectGoldenFile(const std::string& name, const std::string& text) {
    const std::string path = std::string(VANTA_SOURCE_DIR) + "/tests/bec/golden/" + name + ".txt";
    if (std::getenv("VANTA_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream f(path, std::ios::binary);
    ASSERT_TRUE(f.good()) << path;
    const std::string want((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, want) << name;
}

}  // namespace bectest
