// Early returns in flattened programs: a lane that returned keeps what it
// wrote, takes no later write, and a return in a subroutine leaves the
// subroutine only. Model 4 streams (as other clients than the GLSL stand-in
// send them), each run on the simulated GPU's interpreter one lane at a
// time with the condition inputs chosen per row.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/services/options_block.h"
#include "gl_compile.h"
#include "platform/kinterface/sim_eu_interp.h"
#include "token_streams.h"

namespace {

using namespace bectest;
using namespace tokens;

// Operand types of the published encoding.
constexpr uint32_t kTemp = 0, kInput = 1, kOutput = 2, kLabel = 10;

// The words of one instruction, its length token made from them.
std::vector<uint32_t> op(uint32_t opcode, std::vector<uint32_t> operands, uint32_t control = 0) {
    std::vector<uint32_t> w{sm4Op(opcode, uint32_t(operands.size()) + 1, control)};
    w.insert(w.end(), operands.begin(), operands.end());
    return w;
}
constexpr uint32_t kNonZero = 1u << 7;  // the test of if, retc and breakc
std::vector<uint32_t> imm(uint32_t v) { return {sm4Imm4(), v, v, v, v}; }
std::vector<uint32_t> cat(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> w;
    for (const auto& p : parts) w.insert(w.end(), p.begin(), p.end());
    return w;
}
// Register operands: a temporary's or output's component mask, an input's
// or temporary's component replicated.
std::vector<uint32_t> dst(uint32_t type, uint32_t reg, uint32_t mask = 0xF) {
    return {sm4Operand(2, 0, mask, type, 1), reg};
}
std::vector<uint32_t> scalar(uint32_t type, uint32_t reg, uint32_t component) {
    return {sm4Operand(2, 2, component, type, 1), reg};
}
std::vector<uint32_t> label(uint32_t n) { return {sm4Operand(0, 0, 0, kLabel, 1), n}; }

// mov o1, l(v): the value that tells which way the lane went.
std::vector<uint32_t> mark(uint32_t v) { return op(0x36, cat({dst(kOutput, 1), imm(v)})); }
std::vector<uint32_t> ifNz(std::vector<uint32_t> src) { return op(0x1F, src, kNonZero); }
std::vector<uint32_t> retcNz(std::vector<uint32_t> src) { return op(0x3F, src, kNonZero); }
std::vector<uint32_t> breakcNz(std::vector<uint32_t> src) { return op(0x03, src, kNonZero); }
const std::vector<uint32_t> kRet = op(0x3E, {}), kElse = op(0x12, {}), kEndif = op(0x15, {}), kLoop = op(0x30, {}),
                            kEndloop = op(0x16, {}), kBreak = op(0x02, {});
// The lane's two condition inputs, v1.x and v1.y.
const std::vector<uint32_t> kFirst = scalar(kInput, 1, 0), kSecond = scalar(kInput, 1, 1);

// A vertex program: o0 = v0, then the body that writes o1.
std::vector<uint32_t> vertexProgram(const std::vector<uint32_t>& body) {
    const std::vector<uint32_t> head = cat({
        op(0x5F, dst(kInput, 0)),
        op(0x5F, dst(kInput, 1, 0x3)),
        op(0x67, cat({dst(kOutput, 0), {1}})),  // position
        op(0x65, dst(kOutput, 1)),
        op(0x68, {2}),  // dcl_temps 2
        op(0x36, cat({dst(kOutput, 0), {sm4Operand(2, 1, kSwizzleXyzw, kInput, 1), 0}})),
    });
    return sm4Program(sm4Version(kSm4Vertex, 4, 0), cat({head, body}));
}

// The optimiser's passes off, and the settings' default (as the GL driver
// compiles).
constexpr uint64_t kOptionWords[] = {0, kCompilerOptionDefault};

struct Row {
    uint32_t first, second;  // v1.x, v1.y
    uint32_t expected;       // o1 (all four components)
};
struct Case {
    const char* name;
    std::vector<uint32_t> body;
    std::vector<Row> rows;
};

std::vector<Case> vertexCases() {
    // r0.x counts the passes of a loop: iadd r0.x, r0.x, l(1).
    const std::vector<uint32_t> count = op(0x1E, cat({dst(kTemp, 0, 1), scalar(kTemp, 0, 0), imm(1)}));
    // r1.x = (r0.x == v1.x); r1.x = (r0.x >= 4), unsigned.
    const std::vector<uint32_t> passIsFirst = op(0x20, cat({dst(kTemp, 1, 1), scalar(kTemp, 0, 0), kFirst}));
    const std::vector<uint32_t> fourPasses = op(0x50, cat({dst(kTemp, 1, 1), scalar(kTemp, 0, 0), imm(4)}));
    const std::vector<uint32_t> zeroCount = op(0x36, cat({dst(kTemp, 0, 1), imm(0)}));
    // o1 = r0.xxxx
    const std::vector<uint32_t> passes = op(0x36, cat({dst(kOutput, 1), scalar(kTemp, 0, 0)}));
    return {
        {"return in the then arm",
         cat({mark(1), ifNz(kFirst), mark(2), kRet, kEndif, mark(3), kRet}),
         {{0, 0, 3}, {1, 0, 2}}},
        {"returns in both arms",
         cat({ifNz(kFirst), mark(2), kRet, kElse, mark(4), kRet, kEndif, mark(3), kRet}),
         {{0, 0, 4}, {1, 0, 2}}},
        {"return in the else arm",
         cat({ifNz(kFirst), mark(1), kElse, mark(2), kRet, kEndif, mark(3), kRet}),
         {{1, 0, 3}, {0, 0, 2}}},
        {"returns in both arms of nested ifs",
         cat({ifNz(kFirst), ifNz(kSecond), mark(1), kRet, kElse, mark(2), kRet, kEndif, kEndif, mark(3), kRet}),
         {{0, 0, 3}, {0, 1, 3}, {1, 0, 2}, {1, 1, 1}}},
        {"conditional return", cat({mark(1), retcNz(kFirst), mark(2), kRet}), {{0, 0, 2}, {1, 0, 1}}},
        {"two conditional returns",
         cat({mark(1), retcNz(kFirst), mark(2), retcNz(kSecond), mark(3), kRet}),
         {{0, 0, 3}, {1, 1, 1}, {1, 0, 1}, {0, 1, 2}}},
        {"return from a loop on the pass v1.x names",
         cat({zeroCount, kLoop, count, passIsFirst, ifNz(scalar(kTemp, 1, 0)), passes, kRet, kEndif, fourPasses,
              breakcNz(scalar(kTemp, 1, 0)), kEndloop, mark(99), kRet}),
         {{0, 0, 99}, {2, 0, 2}, {3, 0, 3}, {5, 0, 99}}},
        {"conditional return inside a loop",
         cat({zeroCount, kLoop, count, op(0x20, cat({dst(kTemp, 1, 1), scalar(kTemp, 0, 0), kSecond})), passes,
              retcNz(scalar(kTemp, 1, 0)), fourPasses, breakcNz(scalar(kTemp, 1, 0)), kEndloop, mark(99), kRet}),
         {{0, 0, 99}, {0, 1, 1}, {0, 4, 4}}},
        {"return after a loop's break",
         cat({kLoop, mark(1), kBreak, kEndloop, ifNz(kFirst), kRet, kEndif, mark(2), kRet}),
         {{0, 0, 2}, {1, 0, 1}}},
        // The subroutine counts into r1.x: +1, then +10 unless it returned.
        {"conditional return in a subroutine called twice",
         cat({op(0x36, cat({dst(kTemp, 1, 1), imm(0)})), op(0x04, label(0)), op(0x04, label(0)),
              op(0x36, cat({dst(kOutput, 1), scalar(kTemp, 1, 0)})), kRet, op(0x2C, label(0)),
              op(0x1E, cat({dst(kTemp, 1, 1), scalar(kTemp, 1, 0), imm(1)})), retcNz(kFirst),
              op(0x1E, cat({dst(kTemp, 1, 1), scalar(kTemp, 1, 0), imm(10)})), kRet}),
         {{0, 0, 22}, {1, 0, 2}}},
        // The subroutine sets r1.x; its caller adds 100 after the call.
        {"return in an if of a subroutine",
         cat({op(0x04, label(0)), op(0x1E, cat({dst(kTemp, 1, 1), scalar(kTemp, 1, 0), imm(100)})),
              op(0x36, cat({dst(kOutput, 1), scalar(kTemp, 1, 0)})), kRet, op(0x2C, label(0)),
              op(0x36, cat({dst(kTemp, 1, 1), imm(1)})), ifNz(kFirst), op(0x36, cat({dst(kTemp, 1, 1), imm(2)})), kRet,
              kEndif, op(0x36, cat({dst(kTemp, 1, 1), imm(3)})), kRet}),
         {{0, 0, 103}, {1, 0, 102}}},
    };
}

TEST(LowerFlattenReturns, AVertexLaneThatReturnedTakesNoLaterWrite) {
    for (uint64_t word : kOptionWords)
        for (const Case& t : vertexCases()) {
            SCOPED_TRACE(testing::Message() << "option word " << std::hex << word);
            GlCompile c(vertexProgram(t.body), true, kEncoderCode, 0, word);
            ASSERT_EQ(c.result, 1u) << t.name;
            std::vector<uint32_t> constants(1024);
            placeImmediates(c, constants);
            for (const Row& row : t.rows) {
                SCOPED_TRACE(testing::Message() << t.name << ", v1 = (" << row.first << ", " << row.second << ")");
                std::vector<uint32_t> inputs(8, 0);
                inputs[4] = row.first;
                inputs[5] = row.second;
                std::string message;
                const std::vector<uint32_t> out = runVertexProgram(c, constants, inputs, &message);
                ASSERT_FALSE(out.empty()) << message;
                for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(out[4 + k], row.expected) << "component " << k;
            }
        }
}

// A pixel program writing o0, its condition a constant input: the
// colour a pixel exports at the program's end is the one of its way.
std::vector<uint32_t> pixelProgram(const std::vector<uint32_t>& body) {
    return sm4Program(sm4Version(kSm4Pixel, 4, 0), cat({op(0x62, dst(kInput, 1, 0x1), 1),  // dcl_input_ps constant v1.x
                                                        op(0x65, dst(kOutput, 0)), op(0x68, {2}), body}));
}
std::vector<uint32_t> colour(uint32_t v) { return op(0x36, cat({dst(kOutput, 0), imm(v)})); }

TEST(LowerFlattenReturns, APixelThatReturnedExportsTheColourOfItsReturn) {
    const std::vector<uint32_t> input = scalar(kInput, 1, 0);
    const Case cases[] = {
        {"return in an if",
         cat({colour(1), ifNz(input), colour(2), kRet, kEndif, colour(3), kRet}),
         {{0, 0, 3}, {1, 0, 2}}},
        {"conditional return", cat({colour(1), retcNz(input), colour(3), kRet}), {{0, 0, 3}, {1, 0, 1}}},
        {"return in the else arm",
         cat({ifNz(input), colour(1), kElse, colour(2), kRet, kEndif, colour(3), kRet}),
         {{0, 0, 2}, {1, 0, 3}}},
    };
    for (uint64_t word : kOptionWords)
        for (const Case& t : cases) {
            SCOPED_TRACE(testing::Message() << "option word " << std::hex << word);
            GlCompile c(pixelProgram(t.body), false, kEncoderCode, 0, word);
            ASSERT_EQ(c.result, 1u) << t.name;
            std::vector<uint32_t> constants(1024);
            placeImmediates(c, constants);
            for (const Row& row : t.rows) {
                SCOPED_TRACE(testing::Message() << t.name << ", v1.x = " << row.first);
                simgpu::EuGroupSetup g;
                g.code = static_cast<const uint8_t*>(c.info.code);
                g.codeWords = c.codeWords();
                g.constants = constants.data();
                g.constantCount = uint32_t(constants.size());
                // The input wherever the raster puts it.
                simgpu::EuInvocation inv;
                for (uint32_t k = 0; k < 64; ++k) inv.r[k] = row.first;
                inv.p[simgpu::kEuEntryPredicate] = true;
                simgpu::EuPixelOutputs pixel;
                inv.pixel = &pixel;
                uint64_t budget = 100000;
                std::string message;
                ASSERT_EQ(simgpu::euRunInvocation(g, inv, budget, message), simgpu::EuStatus::Ended) << message;
                for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(pixel.colour[0][k], row.expected) << "component " << k;
            }
        }
}

// A geometry program: a point for each emit, o1 telling which; the
// primitive's id is the condition.
constexpr uint32_t kPrimitiveId = 11;
const std::vector<uint32_t> kPrimitive = {sm4Operand(1, 0, 0, kPrimitiveId, 0)};
std::vector<uint32_t> emitMarked(uint32_t v) {
    return cat({op(0x36, cat({dst(kOutput, 0), imm(0)})), mark(v), op(0x13, {})});
}
std::vector<uint32_t> geometryProgram(const std::vector<uint32_t>& body) {
    const std::vector<uint32_t> head = cat({
        op(0x5D, {}, 3),  // dcl_inputprimitive triangle
        op(0x5C, {}, 1),  // dcl_outputtopology pointlist
        op(0x5F, kPrimitive), op(0x67, cat({dst(kOutput, 0), {1}})), op(0x65, dst(kOutput, 1)), op(0x68, {2}),
        op(0x5E, {8}),  // dcl_maxout 8
    });
    return sm4Program(sm4Version(kSm4Geometry, 4, 0), cat({head, body}));
}

class PointLog : public simgpu::EuGeometryStage {
public:
    bool input(uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& out, std::string& message) override {
        return placedTriangleInput(vertex, slot, component, out, message);
    }
    void emitVertex(uint32_t, const uint32_t* outputs) override { marks.push_back(outputs[4]); }
    void cut(uint32_t) override {}
    std::vector<uint32_t> marks;  // o1.x of each point
};

TEST(LowerFlattenReturns, AGeometryLaneThatReturnedEmitsNoMore) {
    const std::vector<uint32_t> count = op(0x1E, cat({dst(kTemp, 0, 1), scalar(kTemp, 0, 0), imm(1)}));
    const struct {
        const char* name;
        std::vector<uint32_t> body;
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> rows;  // primitive id, the points' marks
    } cases[] = {
        {"return in an if after an emit",
         cat({emitMarked(1), ifNz(kPrimitive), kRet, kEndif, emitMarked(2), kRet}),
         {{0, {1, 2}}, {1, {1}}}},
        {"conditional return between emits",
         cat({emitMarked(1), retcNz(kPrimitive), emitMarked(2), emitMarked(3), kRet}),
         {{0, {1, 2, 3}}, {5, {1}}}},
        // Point k of the loop marked k; the pass the primitive's id names
        // returns after its point.
        {"return from a loop of emits",
         cat({op(0x36, cat({dst(kTemp, 0, 1), imm(0)})), kLoop, count, op(0x36, cat({dst(kOutput, 0), imm(0)})),
              op(0x36, cat({dst(kOutput, 1), scalar(kTemp, 0, 0)})), op(0x13, {}),
              op(0x20, cat({dst(kTemp, 1, 1), scalar(kTemp, 0, 0), kPrimitive})), retcNz(scalar(kTemp, 1, 0)),
              op(0x50, cat({dst(kTemp, 1, 1), scalar(kTemp, 0, 0), imm(3)})), breakcNz(scalar(kTemp, 1, 0)), kEndloop,
              emitMarked(99), kRet}),
         {{0, {1, 2, 3, 99}}, {1, {1}}, {2, {1, 2}}}},
    };
    for (uint64_t word : kOptionWords)
        for (const auto& t : cases) {
            SCOPED_TRACE(testing::Message() << "option word " << std::hex << word);
            GlCompile c(geometryProgram(t.body), false, kEncoderCode, 0, word);
            ASSERT_EQ(c.result, 1u) << t.name;
            std::vector<uint32_t> constants(1024);
            placeImmediates(c, constants);
            for (const auto& row : t.rows) {
                SCOPED_TRACE(testing::Message() << t.name << ", primitive " << row.first);
                std::vector<uint32_t> outputs(32 * 4);
                PointLog points;
                points.primitiveId = row.first;
                simgpu::EuGroupSetup g;
                g.code = static_cast<const uint8_t*>(c.info.code);
                g.codeWords = c.codeWords();
                g.constants = constants.data();
                g.constantCount = uint32_t(constants.size());
                g.outputs = outputs.data();
                g.outputSlots = 32;
                g.geometry = &points;
                simgpu::EuInvocation inv;
                inv.p[simgpu::kEuEntryPredicate] = true;
                uint64_t budget = 100000;
                std::string message;
                ASSERT_EQ(simgpu::euRunInvocation(g, inv, budget, message), simgpu::EuStatus::Ended) << message;
                EXPECT_EQ(points.marks, row.second);
            }
        }
}

// A compute program of one group of four: each invocation stores into its
// own dword of u0, its flat local id the condition.
constexpr uint32_t kUav = 30, kLocalIndex = 36;
const std::vector<uint32_t> kLocal = {sm4Operand(1, 0, 0, kLocalIndex, 0)};
// store_raw u0.x, r0.x, l(v), where r0.x is the invocation's byte offset.
std::vector<uint32_t> store(uint32_t v) {
    return op(0xA6, cat({{sm4Operand(2, 0, 0x1, kUav, 1), 0}, scalar(kTemp, 0, 0), imm(v)}));
}
std::vector<uint32_t> computeProgram(const std::vector<uint32_t>& body) {
    const std::vector<uint32_t> head = cat({
        op(0x9D, {sm4Operand(0, 0, 0, kUav, 1), 0}),        // dcl_uav_raw u0
        op(0x5F, kLocal),                                   // dcl_input vThreadIDInGroupFlattened
        op(0x68, {2}), op(0x9B, {4, 1, 1}),                 // dcl_thread_group 4, 1, 1
        op(0x29, cat({dst(kTemp, 0, 1), kLocal, imm(2)})),  // ishl r0.x, vThreadIDInGroupFlattened, 2
        op(0x01, cat({dst(kTemp, 1, 1), kLocal, imm(1)})),  // and r1.x, vThreadIDInGroupFlattened, 1
    });
    return sm4Program(sm4Version(kSm4Compute, 5, 0), cat({head, body}));
}

TEST(LowerFlattenReturns, AComputeLaneThatReturnedStoresNoMore) {
    const std::vector<uint32_t> odd = scalar(kTemp, 1, 0);
    const struct {
        const char* name;
        std::vector<uint32_t> body;
        std::vector<uint32_t> stored;  // u0's four dwords
    } cases[] = {
        {"odd invocations return in an if", cat({store(1), ifNz(odd), kRet, kEndif, store(2), kRet}), {2, 1, 2, 1}},
        {"odd invocations return conditionally", cat({store(1), retcNz(odd), store(2), kRet}), {2, 1, 2, 1}},
        {"even invocations return in an else arm",
         cat({store(1), ifNz(odd), store(3), kElse, kRet, kEndif, store(2), kRet}),
         {1, 2, 1, 2}},
    };
    for (uint64_t word : kOptionWords)
        for (const auto& t : cases) {
            SCOPED_TRACE(testing::Message() << t.name << ", option word " << std::hex << word);
            GlCompile c(computeProgram(t.body), false, kEncoderCode, 0, word);
            ASSERT_EQ(c.result, 1u);
            std::vector<uint32_t> constants(1024);
            placeImmediates(c, constants);
            std::vector<uint32_t> words(4, 0);
            const simgpu::EuBuffer uav{reinterpret_cast<uint8_t*>(words.data()), 16};
            simgpu::EuGroupSetup g;
            g.code = static_cast<const uint8_t*>(c.info.code);
            g.codeWords = c.codeWords();
            g.constants = constants.data();
            g.constantCount = uint32_t(constants.size());
            g.uavs = &uav;
            g.uavCount = 1;
            g.localSize[0] = 4;
            g.entryPredicate = true;
            uint64_t budget = 100000;
            std::string message;
            ASSERT_TRUE(simgpu::euRunGroup(g, budget, message)) << message;
            EXPECT_EQ(words, t.stored);
        }
}

}  // namespace
