// Geometry-shader vertex emission on IL instructions built by hand: the
// EMIT runs over the declared outputs, their end flag and stream group, and
// the bare EMITCUT of a cut.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_isa_table.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_raw_emit.h"
#include "ir_text.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;

constexpr uint32_t kGs50 = 0xFFFD0500;
constexpr uint32_t kCut = 137, kEmit = 147, kEmitThenCut = 148, kEmitStream = 245, kCutStream = 246;

struct Emitted {
    uint32_t opcode, slot, first, repeat, stream;
    bool end;
};

std::vector<Emitted> run(Bench& b, IlInstr i) {
    EXPECT_EQ(b.run(i), 1);
    std::vector<Emitted> out;
    for (IrInstr* e : b.ir())
        out.push_back(
            {e->opcode, e->subOp & 0xFFFF, e->subOp >> 16, e->repeat, uint32_t(e->unitGroup >> 6), iltHasEndFlag(e)});
    return out;
}

bool operator==(const Emitted& a, const Emitted& b) {
    return a.opcode == b.opcode && a.slot == b.slot && a.first == b.first && a.repeat == b.repeat &&
           a.stream == b.stream && a.end == b.end;
}
std::ostream& operator<<(std::ostream& o, const Emitted& e) {
    return o << std::hex << e.opcode << std::dec << " slot " << e.slot << " from " << e.first << " repeat " << e.repeat
             << " stream " << e.stream << (e.end ? " end" : "");
}

void declare(Bench& b, uint32_t slot, uint32_t mask) {
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c)) b.ds->outputSlots.slots[slot][c].flags |= 0x08;
}

TEST(IltGeometryEmit, RunsOfDeclaredComponents) {
    struct Case {
        const char* name;
        uint32_t opcode;
        uint32_t stream;
        std::vector<std::pair<uint32_t, uint32_t>> outputs;  // slot, declared mask
        std::vector<Emitted> emitted;
    } cases[] = {
        {"o0.xyzw and o1.xy: two writes, the second ends the vertex",
         kEmit,
         0,
         {{0, 0xF}, {1, 0x3}},
         {{EU_EMIT, 0, 0, 3, 0, false}, {EU_EMIT, 1, 0, 1, 0, true}}},
        {"o2.xz: y breaks the run", kEmit, 0, {{2, 0x5}}, {{EU_EMIT, 2, 0, 0, 0, false}, {EU_EMIT, 2, 2, 0, 0, true}}},
        {"emitthencut", kEmitThenCut, 0, {{0, 0x7}}, {{EU_EMITCUT, 0, 0, 2, 0, true}}},
        {"emit_stream on stream 1",
         kEmitStream,
         1,
         {{0, 0xF}, {3, 0x1}},
         {{EU_EMIT, 0, 0, 3, 1, false}, {EU_EMIT, 3, 0, 0, 1, true}}},
        {"no declared output: nothing", kEmit, 0, {}, {}},
        {"cut", kCut, 0, {{0, 0xF}}, {{EU_EMITCUT, 0, 0, 0, 0, false}}},
        {"cut_stream on stream 1", kCutStream, 1, {{0, 0xF}}, {{EU_EMITCUT, 0, 0, 0, 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(kGs50);
        for (auto [slot, mask] : c.outputs) declare(b, slot, mask);
        IlInstr i = b.il(c.opcode);
        if (c.opcode == kEmitStream || c.opcode == kCutStream) {
            i.ilOperandMask = 0x8;
            i.ilSrc[0] = imm(c.stream, c.stream, c.stream, c.stream);
        }
        EXPECT_EQ(run(b, i), c.emitted);
    }
}

TEST(IltGeometryEmit, WritesReadTheOutputRegistersUnderTheLaneMask) {
    Bench b(kGs50);
    declare(b, 1, 0x6);
    ASSERT_EQ(b.run(b.il(kEmit)), 1);
    EXPECT_EQ(irTexts(b.ir(), b.ds.get()), (std::vector<std::string>{"EMIT_End o1.y ?p2048.x"}));
    // The cut's bare EMITCUT reads no register.
    Bench c(kGs50);
    ASSERT_EQ(c.run(c.il(kCut)), 1);
    ASSERT_EQ(c.ir().size(), 1u);
    EXPECT_EQ(c.ir()[0]->src[0].opType, uint32_t(IR_REG_IMMEDIATE));
    EXPECT_EQ(c.ir()[0]->suffixFlags[2] & 0x08, 0x08);
}

// The stream number comes from the program: one past the four streams is
// refused instead of landing in another stream's two-bit field.
TEST(IltGeometryEmit, StreamsPastTheFourAreRefused) {
    for (uint32_t opcode : {kEmitStream, kCutStream}) {
        Bench b(kGs50);
        declare(b, 0, 0xF);
        IlInstr i = b.il(opcode);
        i.ilOperandMask = 0x8;
        i.ilSrc[0] = imm(5, 5, 5, 5);
        EXPECT_EQ(b.run(i), 0) << opcode;
    }
}

}  // namespace
