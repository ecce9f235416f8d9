// The stage link block of a combination of instances built by hand: the
// words that differ from the template written out with what they mean, the
// cache that sends a block once for consecutive draws, the direct path, the
// geometry buffer depth code, and the attribute link registers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/services/scm_records.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/stm_shader.h"
#include "gl/hw/stm_stage_link.h"

namespace {

using Words = std::vector<uint32_t>;

// One interface entry: kind, index, packed location (register x 4 +
// component), slot, component.
struct Entry {
    uint32_t kind;
    uint8_t index;
    uint8_t location;
    uint8_t slot;
    uint8_t component;
};

struct Instance {
    std::unique_ptr<STM_SHADER_INSTANCE_V7Q> s = std::make_unique<STM_SHADER_INSTANCE_V7Q>();
    std::vector<ScmComponentEntry> inputs, outputs;
    // Numbered as the product numbers every instance it makes.
    Instance() {
        memset(s.get(), 0, sizeof *s);
        s->uniqueId = stmNextInstanceSerial();
    }
    static void fill(ScmComponentTable& t, std::vector<ScmComponentEntry>& v, const std::vector<Entry>& es) {
        v.clear();
        for (const Entry& e : es) {
            ScmComponentEntry o{};
            o.semantic = e.kind;
            o.semanticIndex = e.index;
            o.reg = e.location;
            o.slot = e.slot;
            o.component = e.component;
            v.push_back(o);
        }
        t.count = uint8_t(v.size());
        t.entries = v.data();
    }
    // Outputs; the first entry of kind 0 is the position.
    void out(const std::vector<Entry>& es, uint32_t registers) {
        fill(s->desc.outputTable, outputs, es);
        s->desc.outputRegCount = registers;
        for (const Entry& e : es)
            if (e.kind == 0) {
                s->outputFeature[0] |= 1;
                s->specialOutputPos[0] = e.slot;
            }
    }
    void in(const std::vector<Entry>& es, uint32_t registers) {
        fill(s->desc.inputTable, inputs, es);
        s->desc.inputRegCount = registers;
    }
    STM_SHADER_INSTANCE_V7Q* get() { return s.get(); }
};

struct LinkFixture : ::testing::Test {
    StageSet set{};
    StageLinkContext link{};
    void SetUp() override {
        ASSERT_EQ(stmInitStageLinkDefaults_v7q(nullptr, &set), 1u);
        link.clientKind = SCM_CLIENT_GL;
    }
    void TearDown() override { stmFreeStageLinkState_v7q(&set); }
    // Emits into a buffer; returns the words the pointer passed.
    Words emit(uint32_t direct = 0) {
        Words buffer(kStageLinkWords + 8, 0xDEADBEEF);
        uint32_t* p = buffer.data();
        stmEmitStageLinkBlock_v7q(&link, &set, &p, direct);
        buffer.resize(size_t(p - buffer.data()));
        return buffer;
    }
    // The template with the given dwords replaced.
    Words expected(const std::map<uint32_t, uint32_t>& changed) const {
        Words w(set.templateBlock, set.templateBlock + kStageLinkWords);
        for (const auto& [i, v] : changed) w[i] = v;
        return w;
    }
};

TEST_F(LinkFixture, TemplateHoldsTheHeadersAndMasks) {
    const Words t(set.templateBlock, set.templateBlock + kStageLinkWords);
    // A few of the thirty register writes, as the chip reads them.
    EXPECT_EQ(t[0], 0x41802E02u);   // block 3 reg 0x0B, masked
    EXPECT_EQ(t[2], 0x01C3F000u);   // output count and buffer class bits
    EXPECT_EQ(t[27], 0x03FE003Fu);  // linked count and geometry budget bits
    EXPECT_EQ(t[34], 0x4B004C0Cu);  // block 22 reg 0x13, twelve words
    EXPECT_EQ(t[51], 0x01FFC1FFu);  // input control bits
    EXPECT_EQ(t[57], 0x4000DC01u);  // block 0 reg 0x37
    EXPECT_EQ(t[59], 0x4180840Cu);  // slot targets
    EXPECT_EQ(t[98], 0x4B00180Cu);  // register remap
    EXPECT_EQ(t[111], 0x4B004801u);
    for (uint32_t i : {31u, 32u, 33u}) EXPECT_EQ(t[i], 0u);
}

TEST_F(LinkFixture, VertexOnlyWithPosition) {
    Instance vs;
    vs.out({{0, 0, 0, 0, 0}, {0, 0, 1, 0, 1}, {0, 0, 2, 0, 2}, {0, 0, 3, 0, 3}}, 1);
    set.vertex = vs.get();
    const Words got = emit();
    EXPECT_EQ(got, expected({
                       {1, 0x01401000},   // one output register; buffer class 5
                       {4, 0x00000400},   // first buffer base 1024
                       {48, 0x00000104},  // F + L - b is 0 -> 1; b = 1
                       {50, 0x00FF8000},  // point divisor 1024 / 2 - 1
                       {53, 0x00001000},  // k = 0 fits 24 registers
                       {58, 64},          // no tessellation
                       {77, 0x0000000F},  // slot 0: x y z w
                   }));
}

TEST_F(LinkFixture, VertexAndFragmentWithMatchedAndUnmatchedInputs) {
    Instance vs, fs;
    vs.out({{0, 0, 0, 0, 0},
            {0, 0, 1, 0, 1},
            {0, 0, 2, 0, 2},
            {0, 0, 3, 0, 3},
            {5, 0, 4, 1, 0},  // texture coordinate 0 .xy in slot 1
            {5, 0, 5, 1, 1},
            {10, 0, 8, 2, 0},  // colour in slot 2
            {10, 0, 9, 2, 1},
            {10, 0, 10, 2, 2},
            {10, 0, 11, 2, 3}},
           3);
    fs.in({{5, 0, 0, 0, 0},  // register 0 .x .y: texture coordinate
           {5, 0, 1, 0, 1},
           {11, 0, 4, 1, 0},  // register 1 .x: fog, which nothing writes
           {10, 0, 8, 2, 0},  // register 2: colour
           {10, 0, 9, 2, 1},
           {10, 0, 10, 2, 2},
           {10, 0, 11, 2, 3}},
          3);
    set.vertex = vs.get();
    set.fragment = fs.get();
    const Words got = emit();
    EXPECT_EQ(got, expected({
                       {1, 0x01401000},   // F + L - b = 0 -> 1; class 5
                       {4, 0x00000400},   // first buffer base 1024
                       {35, 0x00009500},  // register 1 unused; its x default code
                       {48, 0x00030305},  // position; 1 (b = L + F); b = 3; k = 3
                       {50, 0x00658003},  // k = 3; point divisor 1024 / 5 - 1
                       {53, 0x00001080},  // position linked; k fits
                       {54, 0x00001080},  // position bit in the mask
                       {58, 64},          // no tessellation
                       {60, 0x00002040},  // slot 1 -> register 1, slot 2 -> register 2
                       {77, 0x00000F3F},  // slot masks xyzw, xy, xyzw
                       {99, 0x00002001},  // registers 0 and 2 compact to 1 and 2
                   }));
}

// A generated vertex program declares its colour in slot 19, past its two
// output registers, and the fragment stage's colour input comes marked
// interpolated and perspective (flags 5): the colour is still routed.
TEST_F(LinkFixture, AnInterpolatedInputReachesAnOutputDeclaredPastTheRegisterCount) {
    Instance vs, fs;
    vs.out({{0, 0, 4, 0, 0},
            {0, 0, 5, 0, 1},
            {0, 0, 6, 0, 2},
            {0, 0, 7, 0, 3},
            {27, 19, 0, 19, 0},
            {27, 19, 1, 19, 1},
            {27, 19, 2, 19, 2},
            {27, 19, 3, 19, 3}},
           2);
    fs.in({{27, 19, 0, 19, 0}, {27, 19, 1, 19, 1}, {27, 19, 2, 19, 2}, {27, 19, 3, 19, 3}}, 1);
    for (ScmComponentEntry& e : fs.inputs) e.flags = 5;  // interpolated, perspective
    set.vertex = vs.get();
    set.fragment = fs.get();
    const Words got = emit();
    ASSERT_EQ(got.size(), size_t(kStageLinkWords));
    EXPECT_EQ(got[60 + 19 / 4] >> (6 * (19 % 4)) & 0x3F, 1u);   // slot 19 -> register 1
    EXPECT_EQ(got[77 + 19 / 8] >> (4 * (19 % 8)) & 0xF, 0xFu);  // x y z w
    EXPECT_EQ(got[99] & 0x3F, 1u);                              // input register 0 compacts to 1
}

TEST_F(LinkFixture, SlotsAndRegistersPastTheBlockAreNotLinked) {
    Instance vs, fs;
    vs.out({{0, 0, 0, 0, 0}, {5, 0, 4, 1, 0}, {5, 1, 4, 60, 0}}, 2);
    fs.in({{5, 0, 0, 0, 0}}, 1);
    set.vertex = vs.get();
    set.fragment = fs.get();
    const Words plain = emit();
    stmFreeStageLinkState_v7q(&set);
    ASSERT_EQ(stmInitStageLinkDefaults_v7q(nullptr, &set), 1u);
    // An output in slot 60 feeding an input, and an input in register 50.
    fs.in({{5, 0, 0, 0, 0}, {5, 1, 0, 5, 0}, {12, 0, 200, 6, 0}}, 1);
    set.vertex = vs.get();
    set.fragment = fs.get();
    const Words far = emit();
    ASSERT_EQ(far.size(), size_t(kStageLinkWords));
    // The headers the out-of-range values would have reached stay intact.
    for (uint32_t i : {34u, 47u, 59u, 72u, 76u, 98u, 111u}) EXPECT_EQ(far[i], set.templateBlock[i]) << i;
    EXPECT_EQ(far[60], plain[60]);
    EXPECT_EQ(far[77], plain[77]);
}

TEST_F(LinkFixture, IdenticalDrawsEmitTheBlockOnce) {
    Instance vs;
    vs.out({{0, 0, 0, 0, 0}}, 1);
    set.vertex = vs.get();
    EXPECT_EQ(emit().size(), size_t(kStageLinkWords));
    EXPECT_EQ(emit().size(), 0u);  // the same stages: nothing sent
    Instance other;
    other.out({{0, 0, 0, 0, 0}}, 1);
    set.vertex = other.get();
    EXPECT_EQ(emit().size(), size_t(kStageLinkWords));
    set.vertex = vs.get();  // back to the first: its cached block again
    const Words again = emit();
    ASSERT_EQ(again.size(), size_t(kStageLinkWords));
    EXPECT_EQ(again[48], 0x104u);
    // A direct emit forgets what was sent last, so the next cached draw
    // sends its block again.
    emit(1);
    EXPECT_EQ(set.lastEmitted, -1);
    EXPECT_EQ(emit().size(), size_t(kStageLinkWords));
}

// An instance made in the memory of one that was freed (the allocator hands
// the same block out again) is another instance: its own block is built and
// sent, not the one cached for the freed instance at that address.
TEST_F(LinkFixture, AnInstanceInTheMemoryOfAFreedOneGetsItsOwnBlock) {
    Instance vs, fs;
    vs.out({{0, 0, 0, 0, 0}, {10, 0, 4, 1, 0}, {10, 0, 5, 1, 1}, {10, 0, 6, 1, 2}, {10, 0, 7, 1, 3}}, 2);
    fs.in({{10, 0, 0, 0, 0}, {10, 0, 1, 0, 1}, {10, 0, 2, 0, 2}, {10, 0, 3, 0, 3}}, 1);
    set.vertex = vs.get();
    set.fragment = fs.get();
    const Words linked = emit();
    ASSERT_EQ(linked.size(), size_t(kStageLinkWords));
    // Both freed; the next program's instances are made where they were:
    // a vertex stage with the position only, a fragment stage reading none.
    memset(vs.get(), 0, sizeof *vs.get());
    memset(fs.get(), 0, sizeof *fs.get());
    vs.get()->uniqueId = stmNextInstanceSerial();
    fs.get()->uniqueId = stmNextInstanceSerial();
    vs.out({{0, 0, 0, 0, 0}}, 1);
    fs.in({}, 0);
    const Words next = emit();
    ASSERT_EQ(next.size(), size_t(kStageLinkWords));
    EXPECT_NE(next[60], linked[60]);  // no slot routed to a fragment input
    EXPECT_NE(next[77], linked[77]);
}

TEST_F(LinkFixture, DirectPathAdvancesFiftyNineWords) {
    Instance vs;
    vs.out({{0, 0, 0, 0, 0}}, 1);
    const uint32_t outputs = 4;
    set.vertex = vs.get();
    set.directCount = &outputs;
    set.countField = 4 << 2;  // triangle primitive code
    Words buffer(kStageLinkWords, 0);
    uint32_t* p = buffer.data();
    stmEmitStageLinkBlock_v7q(&link, &set, &p, 1);
    EXPECT_EQ(p - buffer.data(), 59);
    EXPECT_EQ(buffer[56], 3u | 4u << 6);  // triangle class, four outputs
    EXPECT_EQ(buffer[48] & 3, 2u);        // direct path's position and point flags
    EXPECT_NE(buffer[50] & 0x80, 0u);     // direct flag
    // The whole block was copied: the words past 59 are the linked ones.
    EXPECT_EQ(buffer[98], 0x4B00180Cu);
}

TEST_F(LinkFixture, GeometryVertexCountDrivesTheDepthCode) {
    struct Case {
        uint32_t vertices, code;
    } cases[] = {
        {100, 2},  // 25 budget -> 4, lowered while 100 x 2^code x 2 > 1024
        {8, 5},    // 2 budget -> 5; 8 x 32 x 2 fits
        {600, 0},  // past 512 vertices
    };
    // Every case keeps its instances: the cache is keyed by their addresses.
    std::vector<Instance> instances(2 * (sizeof cases / sizeof cases[0]));
    size_t next = 0;
    for (const Case& c : cases) {
        Instance& vs = instances[next++];
        Instance& gs = instances[next++];
        vs.out({{0, 0, 0, 0, 0}}, 1);
        gs.out({{0, 0, 0, 0, 0}}, 1);
        gs.s->desc.typeWords[2] = c.vertices;
        set.vertex = vs.get();
        set.geometry = gs.get();
        const Words b = emit();
        ASSERT_EQ(b.size(), size_t(kStageLinkWords));
        EXPECT_EQ((b[29] >> 14) & 7, c.code) << c.vertices;
        EXPECT_EQ((set.codeByte >> 4) & 7, 3u);  // geometry feeds the rasteriser
    }
}

TEST(StageLinkState, AttributeLinkRegisters) {
    StageLinkContext link{};
    StageLinkVertexInput in{};
    in.count = 3;
    in.attribs[0] = {1, 3, 12};
    in.attribs[2] = {1, 5, 16};
    Words out(200, 0);
    uint32_t* p = out.data();
    // Without a vertex shader: every attribute's enable cleared.
    EXPECT_EQ(stmEmitStageLinkState_v7q(&link, &in, nullptr, &p), 17u);
    EXPECT_EQ(Words(out.begin(), out.begin() + 17), (Words{
                                                        0x43012A02, 0x10000000, 0x10000000,  // enables
                                                        0x4300CA02, 0, 0x801,                // attribute 0 off
                                                        0x4300D602, 0, 0x801,                // attribute 1 off
                                                        0x4300E202, 0, 0x801,                // attribute 2 off
                                                        0x44800A02, 0, 0x1C03C1,             // fixed tail
                                                        0x44800C01, 0,                       // no budget
                                                    }));
    Instance vs;
    HwShader shader{};
    shader.instance = vs.get();
    struct Case {
        uint8_t instanceFlags;
        uint32_t o, t, u;
    } cases[] = {
        {0x00, 0x80, 0x1C03E1, 112},  // no instancing: budget 112 with data
        {0x01, 0x80, 0x1C3FE1, 117},  // instanced: float budget rule
    };
    for (const Case& c : cases) {
        vs.s->desc.propBytes[0] = c.instanceFlags;
        std::fill(out.begin(), out.end(), 0);
        p = out.data();
        ASSERT_EQ(stmEmitStageLinkState_v7q(&link, &in, &shader, &p), 24u);
        EXPECT_EQ(Words(out.begin(), out.begin() + 24), (Words{
                                                            0x43012A02, 0x10000000, 0x10000000,  // enables
                                                            0x4300CA02, 0x801,      0x20801,     // attribute 0 fetched
                                                            0x4300D602, 0,          0x20801,     // attribute 1 off
                                                            0x4300E202, 0x801,      0x20801,     // attribute 2 fetched
                                                            0x43800602, 0x8000,     0x8000,  // more than one attribute
                                                            0x44801C01, 0x301,  // slot 0 <- pair 1, slot 2 <- pair 3
                                                            0x44802001, 0x53,   // classes 3 and 5
                                                            0x44800A02, c.o,        c.t,  // two attributes
                                                            0x44800C01, c.u,              // budget
                                                        }))
            << int(c.instanceFlags);
    }
}

TEST(StageLinkClasses, PrimitiveAndTopologyClasses) {
    struct Case {
        uint32_t chip, code, cls;
    } cases[] = {{0, 0, 1}, {0, 1, 2}, {0, 4, 3}, {0, 12, 1}, {0, 13, 4}, {0, 15, 3}, {0xA0000, 14, 3}};
    for (const Case& c : cases) EXPECT_EQ(stmPrimitiveClass_v7q(c.chip, c.code), c.cls) << c.code;
    EXPECT_EQ(stmGeometryTopologyClass(3), 2u);
    EXPECT_EQ(stmGeometryTopologyClass(5), 3u);
    EXPECT_EQ(stmTessTopologyClass(1), 2u);
    EXPECT_EQ(stmTessTopologyClass(3), 3u);
    EXPECT_EQ(stmTessTopologyClass(9), 1u);
}

}  // namespace
