// IL built by hand for the IL passes' tests: a data struct as the front end
// prepares it, instructions appended in order, and the functions and blocks
// the front end forms from them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bec/il/il_list.h"
#include "bec/ir/prg_blocks.h"
#include "il_text.h"
#include "translate_fixture.h"

namespace bectest {

constexpr uint32_t kVs20 = 0xFFFE0200, kVs11 = 0xFFFE0101, kPs11 = 0xFFFF0101, kPs20 = 0xFFFF0200;
constexpr uint32_t kVs40 = 0xFFFE0400, kPs40 = 0xFFFF0400, kHs50 = 0xFFFC0500, kCs50 = 0xFFFA0500;
constexpr uint32_t kPred = 19, kBool = 14, kOut = 41, kNull = 46, kLabel = 18;
constexpr uint32_t kIfNz = 1u << 7, kIfZ = 0;

// Swizzles as the readers write them: one component in all four.
constexpr uint32_t kX = 0x00, kY = 0x55, kZ = 0xAA;

struct IlFixture {
    Bench bench;
    IlInstr* tail = nullptr;
    explicit IlFixture(uint32_t version) : bench(version) {}
    ScmDataStruct* ds() const { return bench.ds.get(); }

    IlInstr* add(uint32_t opcode, uint32_t control = 0) {
        IlInstr* pos = tail;
        EXPECT_EQ(ilpInsertIlInstr(&pos, ds(), nullptr, 0), SCM_OK);
        pos->ilOpcode = opcode;
        pos->ilControl = control;
        pos->ilPredSwizzle = ILT_SWIZZLE_IDENTITY;
        tail = pos;
        return pos;
    }
    IlInstr* op(uint32_t opcode, IlDest d, std::initializer_list<IlSource> sources, uint32_t control = 0) {
        IlInstr* i = add(opcode, control);
        i->ilDst[0] = d;
        i->ilOperandMask |= 1;
        uint32_t k = 0;
        for (const IlSource& s : sources) {
            i->ilSrc[k] = s;
            i->ilOperandMask |= 8u << k++;
        }
        return i;
    }
    IlInstr* flow(uint32_t opcode, std::initializer_list<IlSource> sources = {}, uint32_t control = 0) {
        IlInstr* i = add(opcode, control);
        uint32_t k = 0;
        for (const IlSource& s : sources) {
            i->ilSrc[k] = s;
            i->ilOperandMask |= 8u << k++;
        }
        return i;
    }
    // Functions and IL blocks, as the front end forms them.
    void structure() {
        uint32_t labels = 0;
        for (IlInstr* i = ds()->ilList; i; i = i->next) labels += i->ilOpcode == 172 || i->ilOpcode == 30;
        ASSERT_EQ(prgCreateFunctions(&bench.ctx, ds(), labels + 1), SCM_OK);
        ASSERT_EQ(prgBuildCallGraph(ds()), SCM_OK);
        for (uint32_t f = 0; f < ds()->program->funcCount; ++f) ASSERT_EQ(prgBuildIlBlocks(ds(), f), SCM_OK);
    }
    std::string text() const { return ilText(ds()); }
};

inline IlSource r(uint32_t reg, uint32_t swizzle = 0xE4, uint32_t mod = 0) { return src(0, reg, swizzle, mod); }
inline IlSource p(uint32_t n, uint32_t swizzle = kX) { return src(kPred, 0x1800 + n, swizzle); }
inline IlSource l(uint32_t v) { return imm(v, v, v, v); }
inline IlSource label(uint32_t id) { return src(kLabel, id); }
inline IlDest rd(uint32_t reg, uint32_t mask = 0xF) { return dst(0, reg, mask); }

// The temporary a rewrite took, named T in the text.
inline std::string named(std::string text, uint32_t reg, const std::string& name) {
    const std::string from = "r" + std::to_string(reg);
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + name.size()))
        text.replace(at, from.size(), name);
    return text;
}

}  // namespace bectest
