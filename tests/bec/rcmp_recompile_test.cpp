// The recompiler on compiled shaders: a copy with no handler (or the empty
// one) is the base instance again, its code buffer is kept for the next
// recompile, a handler that fails leaves nothing behind, allocation failures give
// everything back, and branches follow words that move.
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "eu_roundtrip.h"
#include "eu_words.h"
#include "gl_compile.h"

namespace {

using namespace bectest;

// A recompile of a compiled shader into an instance of its own.
struct Recompile {
    GlCompile& base;
    ScmShaderInfo info{};
    ScmRecompileArgs args{};

    explicit Recompile(GlCompile& c) : base(c) {}
    int32_t run(uint64_t mask, uint32_t estimate = 0) {
        ScmDataStruct* ds = base.attach();
        ds->shaderInfo = &base.info;
        ds->recompile.patchMask = mask;
        ds->recompile.sizeEstimate = estimate;
        args.context = ds->context;
        args.newInfo = &info;
        return scmRecompile_v7q(&args, ds);
    }
    void release() {
        ScmReleaseRequest r{&base.client, nullptr, nullptr, &info};
        scmDeleteInstanceInfo(&r);
        info = ScmShaderInfo{};
    }
    ~Recompile() {
        release();
        base.ds->context = nullptr;
    }
    std::vector<uint64_t> code() const {
        const auto* w = static_cast<const uint64_t*>(info.code);
        return std::vector<uint64_t>(w, w + info.codeSize / 8);
    }
};

std::vector<uint64_t> baseCode(const GlCompile& c) { return {c.code(), c.code() + c.codeWords() * 2}; }

void expectSameTable(const ScmComponentTable& a, const ScmComponentTable& b, const char* what) {
    EXPECT_EQ(a.slotMask, b.slotMask) << what;
    ASSERT_EQ(a.count, b.count) << what;
    if (!a.count) return;
    EXPECT_NE(a.entries, b.entries) << what;
    EXPECT_EQ(std::memcmp(a.entries, b.entries, a.count * sizeof(ScmComponentEntry)), 0) << what;
}

TEST(RcmpRecompile, ACopyWithoutHandlersIsTheBaseInstance) {
    // Final code as the GL driver compiles it (waits, issue delays, loop
    // branches re-patched): unpacked, packed back, its branches re-patched
    // and passed through the final-code pass again, it comes back word for
    // word. A copy of the geometry type with no handler chosen comes back
    // alike.
    struct Row {
        const char* stream;
        bool vertex;
        uint32_t shaderType;  // 0: as compiled
        uint64_t mask;
    };
    const Row rows[] = {
        {"vs30_loop", true, 0, 0},        {"ps30_flow", false, 0, 0},   {"ps20_texld", false, 0, 0},
        {"ps20_arithmetic", false, 0, 0}, {"ps40_sample", false, 0, 0}, {"vs20_transform", true, SCM_TYPE_GEOMETRY, 0},
    };
    for (const Row& r : rows) {
        GlCompile c(streamWords(r.stream), r.vertex, kGlDefaults);
        ASSERT_EQ(c.result, 1u) << r.stream;
        if (r.shaderType) c.ds->shaderType = r.shaderType;
        Recompile rc(c);
        ASSERT_EQ(rc.run(r.mask), 0) << r.stream;
        EXPECT_EQ(rc.code(), baseCode(c)) << r.stream;
        EXPECT_EQ(std::memcmp(rc.info.props, c.info.props, sizeof c.info.props), 0) << r.stream;
        EXPECT_EQ(rc.info.outputMask, c.info.outputMask) << r.stream;
        EXPECT_EQ(rc.info.inputRegCount, c.info.inputRegCount) << r.stream;
        EXPECT_EQ(rc.info.outputRegCount, c.info.outputRegCount) << r.stream;
        EXPECT_EQ(rc.info.outputSlotCount, c.info.outputSlotCount) << r.stream;
        EXPECT_EQ(rc.info.gprCount, c.info.gprCount) << r.stream;
        expectSameTable(rc.info.inputTable, c.info.inputTable, r.stream);
        expectSameTable(rc.info.outputTable, c.info.outputTable, r.stream);
        expectSameTable(rc.info.patchTable, c.info.patchTable, r.stream);
        ASSERT_EQ(rc.info.extraCount, c.info.extraCount) << r.stream;
        if (c.info.extraCount) {
            EXPECT_EQ(
                std::memcmp(rc.info.extraTable, c.info.extraTable, c.info.extraCount * sizeof(ScmConstPatchRecord)), 0)
                << r.stream;
        }
        EXPECT_EQ(c.ds->shaderInfo, &rc.info) << r.stream;
        EXPECT_EQ(c.ds->appliedPatchMask, r.mask) << r.stream;
        // The copy's fixups live only during the recompile.
        EXPECT_EQ(c.ds->recompile.fixups, nullptr) << r.stream;
    }
}

TEST(RcmpRecompile, TheCodeBufferIsKeptForTheNextRecompile) {
    GlCompile c(streamWords("vs30_loop"), true, kGlDefaults);
    ASSERT_EQ(c.result, 1u);
    const uint32_t words = c.codeWords();
    void* first = nullptr;
    {
        Recompile rc(c);
        ASSERT_EQ(rc.run(0, words + 8), 0);
        first = c.ds->recompileCode;
        EXPECT_EQ(c.ds->recompileCodeCapacity, 2 * (words + 8));
    }
    struct Row {
        uint32_t estimate;
        bool kept;
    };
    // Room for twice the estimate is enough; an estimate below the base
    // code is taken as the base code's size.
    const Row rows[] = {{words + 8, true}, {words, true}, {0, true}, {words + 9, false}};
    for (const Row& r : rows) {
        const uint32_t capacity = c.ds->recompileCodeCapacity;
        resetAllocLog();
        Recompile rc(c);
        ASSERT_EQ(rc.run(0, r.estimate), 0) << r.estimate;
        EXPECT_EQ(rc.code(), baseCode(c)) << r.estimate;
        if (r.kept) {
            EXPECT_EQ(c.ds->recompileCode, first) << r.estimate;
            EXPECT_EQ(c.ds->recompileCodeCapacity, capacity) << r.estimate;
        } else {
            EXPECT_EQ(c.ds->recompileCodeCapacity, 2 * r.estimate);
        }
    }
}

TEST(RcmpRecompile, AHandlerThatOutgrowsItsRoomLeavesNothingBehind) {
    // The pass-through geometry program for a previous stage with sixteen
    // output slots needs more words than the copy of a small shader has room
    // for, alone and after a handler that ran: the recompile fails, no code
    // is attached to the new instance, and the temporary buffers are given
    // back.
    std::vector<ScmComponentEntry> outputs(16);
    for (uint32_t s = 0; s < 16; ++s) {
        outputs[s].semantic = s ? 5 : 0;
        outputs[s].slot = uint8_t(s);
    }
    ScmShaderInfo prevInfo{};
    prevInfo.outputTable.entries = outputs.data();
    prevInfo.outputTable.count = 16;
    prevInfo.outputTable.slotMask = 0xFFFF;
    ScmDataStruct prev{};
    prev.shaderInfo = &prevInfo;
    for (const uint64_t mask : {1ull << 0, 1ull << 0 | 1ull << 2}) {
        GlCompile c(streamWords("vs20_transform"), true, kGlDefaults);
        ASSERT_EQ(c.result, 1u);
        c.ds->shaderType = SCM_TYPE_GEOMETRY;
        const size_t before = outstanding();
        Recompile rc(c);
        rc.args.previousStage = &prev;
        EXPECT_EQ(rc.run(mask), RCMP_E_HANDLER) << mask;
        EXPECT_EQ(rc.info.code, nullptr);
        EXPECT_EQ(c.ds->recompile.fixups, nullptr);
        rc.release();
        // Only the code buffer the data struct keeps is left.
        EXPECT_EQ(outstanding(), before + 1) << mask;
    }
}

// The unpacked words of final code.
std::vector<uint64_t> unpacked(ScmDataStruct* ds, const void* code, uint32_t count) {
    std::vector<uint64_t> words(uint64_t(count) * 3 + 1);
    uint32_t n = 0;
    if (euUnpackCode(ds, code, count, words.data(), &n) != 0) return {};
    words.resize(n);
    return words;
}

// Multiplies (FMUL) reading register `reg`.
uint32_t multipliesOf(const std::vector<uint64_t>& words, uint32_t reg) {
    uint32_t n = 0;
    for (uint64_t w : words)
        if (euLinkOf(w) != EU_LINK_EXTENSION && euOpcodeOfWord(w & ~(7ull << 61)) == EU_FMUL &&
            ((w & 0xFF) == reg || ((w >> 12) & 0xFF) == reg))
            ++n;
    return n;
}

TEST(RcmpRecompile, FlatColoursOfARealStreamAreNotMultipliedByW) {
    // ps_2_0 texld: v0 is a colour, multiplied by the reciprocal of the
    // centroid w in the base instance; the flat-colour instance reads it as
    // delivered.
    GlCompile c(streamWords("ps20_texld"), false, kGlDefaults);
    ASSERT_EQ(c.result, 1u);
    const ScmComponentTable& in = c.info.inputTable;
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < in.count; ++i)
        if (in.entries[i].semantic == 10) colours.push_back(in.entries[i].reg);
    ASSERT_FALSE(colours.empty());
    const std::vector<uint64_t> base = unpacked(c.attach(), c.code(), c.codeWords());
    // Each colour component: its correction and the program's own multiply.
    for (uint32_t r : colours) EXPECT_EQ(multipliesOf(base, r), 2u) << r;
    Recompile rc(c);
    ASSERT_EQ(rc.run(1ull << 0), 0);
    ScmDataStruct* ds = c.attach();
    EXPECT_TRUE(euCodeRoundTrips(ds, rc.info.code, rc.info.codeSize / 16));
    const std::vector<uint64_t> flat = unpacked(ds, rc.info.code, rc.info.codeSize / 16);
    ASSERT_FALSE(flat.empty());
    for (uint32_t r : colours) EXPECT_EQ(multipliesOf(flat, r), 1u) << r;
    for (uint32_t i = 0; i < rc.info.inputTable.count; ++i) {
        const ScmComponentEntry& e = rc.info.inputTable.entries[i];
        if (e.semantic == 10) {
            EXPECT_EQ(e.flags & 0x04, 0u);
        }
    }
    EXPECT_EQ(rc.info.props[3] & 0x0C, 0x0C);
}

TEST(RcmpRecompile, APassThroughGeometryProgramForARealVertexShader) {
    // The outputs of vs20_transform passed through for triangles: the
    // generated program packs into code words that unpack and pack again,
    // and every output slot is emitted once per vertex.
    GlCompile vs(streamWords("vs20_transform"), true, kGlDefaults);
    ASSERT_EQ(vs.result, 1u);
    GlCompile gs(streamWords("vs20_transform"), true, kGlDefaults);
    ASSERT_EQ(gs.result, 1u);
    ScmDataStruct* prev = vs.attach();
    prev->shaderInfo = &vs.info;
    gs.attach()->shaderType = SCM_TYPE_GEOMETRY;
    ScmGeometryState key{};
    key.passThroughProgram = 0xFFFFFFFF;
    {
        Recompile rc(gs);
        rc.args.previousStage = prev;
        rc.args.resolvedKeys[RCMP_STAGE_GEOMETRY] = rc.args.currentKeys[RCMP_STAGE_GEOMETRY] = &key;
        ASSERT_EQ(rc.run(1ull << 0, 512), 0);
        ScmDataStruct* ds = gs.attach();
        EXPECT_TRUE(euCodeRoundTrips(ds, rc.info.code, rc.info.codeSize / 16));
        const std::vector<uint64_t> words = unpacked(ds, rc.info.code, rc.info.codeSize / 16);
        uint64_t slots = 0;
        uint32_t emits = 0;
        for (uint64_t w : words)
            if (euLinkOf(w) != EU_LINK_EXTENSION && euOpcodeOfWord(w & ~(7ull << 61)) == EU_EMIT) {
                slots |= 1ull << ((w >> 40) & 0x3F);
                ++emits;
            }
        EXPECT_EQ(slots, vs.info.outputTable.slotMask);
        EXPECT_EQ(emits, 3u * uint32_t(__builtin_popcountll(slots)));
        EXPECT_EQ(rc.info.inputTable.count, vs.info.outputTable.count);
    }
    gs.attach();
    irFree(gs.ds->context, gs.ds->recompileCode);
    gs.ds->recompileCode = nullptr;
    gs.ds->context = nullptr;
    vs.ds->context = nullptr;
}

TEST(RcmpRecompile, EveryFailedAllocationGivesBackWhatTheRecompileTook) {
    GlCompile c(streamWords("ps20_texld"), false, kGlDefaults);
    ASSERT_EQ(c.result, 1u);
    const std::vector<uint64_t> expected = baseCode(c);
    bool succeeded = false;
    for (uint64_t n = 1; n < 200 && !succeeded; ++n) {
        const size_t before = outstanding();
        Recompile rc(c);
        resetAllocLog(n);
        const int32_t r = rc.run(0);
        resetAllocLog();
        if (r == 0) {
            succeeded = true;
            EXPECT_EQ(rc.code(), expected) << n;
        } else {
            EXPECT_EQ(r, SCM_E_OUTOFMEMORY) << n;
        }
        rc.release();
        // Besides the code buffer the data struct keeps, nothing stays.
        const size_t kept = c.ds->recompileCode ? 1 : 0;
        EXPECT_LE(outstanding(), before + kept) << n;
        c.attach();
        irFree(c.ds->context, c.ds->recompileCode);
        c.ds->recompileCode = nullptr;
        c.ds->recompileCodeCapacity = 0;
        EXPECT_EQ(outstanding(), before) << n;
    }
    EXPECT_TRUE(succeeded);
}

// Unpacked words for the packing tests: one instruction a code word.
uint64_t single(uint64_t w) { return w & ~(3ull << 62); }
uint64_t fadd(uint32_t d) { return rec(EU_FADD).dst(d).a(0).b(1).w; }
uint64_t branch() { return rec(EU_B).w; }
uint32_t branchOffset(const std::vector<uint64_t>& code, uint32_t word) {
    return uint32_t(euField(code[2 * word + 1], 77 - 64, 17));
}

TEST(RcmpRecompile, BranchesFollowTheWordsTheyName) {
    // Packing gives each fixup the code word its instruction positions fall
    // in (wherever a handler moved them), and the offsets become the
    // distance between the new words (17 bits, backward as two's
    // complement).
    struct Row {
        const char* what;
        uint32_t branchAt, targetAt;  // positions in the unpacked words
        uint32_t expected;
    };
    const Row rows[] = {
        {"forward", 1, 6, 5},
        {"backward", 6, 2, (0u - 4u) & 0x1FFFF},
        {"to itself", 3, 3, 0},
    };
    for (const Row& r : rows) {
        GlCompile c(streamWords("ps20_arithmetic"), false);
        ScmDataStruct* ds = c.attach();
        std::vector<uint64_t> words;
        for (uint32_t k = 0; k < 8; ++k) words.push_back(single(k == r.branchAt ? branch() : fadd(k)));
        ScmFixupRecord f{};
        f.instrIndex = r.branchAt;
        f.targetIndex = r.targetAt;
        f.bundleIndex = f.targetBundle = 99;
        std::vector<uint64_t> code(2 * 8);
        uint32_t count = 0;
        ASSERT_EQ(rcmpRepackCode(ds, code.data(), 8, &count, words.data(), 8, RcmpFixupList{&f, 1}, 0), 0) << r.what;
        EXPECT_EQ(count, 8u) << r.what;
        EXPECT_EQ(f.bundleIndex, r.branchAt) << r.what;
        EXPECT_EQ(f.targetBundle, r.targetAt) << r.what;
        rcmpPatchBranchOffsets(ds, RcmpFixupList{&f, 1}, code.data(), count);
        EXPECT_EQ(branchOffset(code, r.branchAt), r.expected) << r.what;
        c.ds->context = nullptr;
    }
}

TEST(RcmpRecompile, PackingRefusesWordsThatDoNotFormACodeWord) {
    // More than three instructions in one group, or a third one that is not
    // a move spread over a combined pair, cannot be packed: the recompile
    // fails rather than dropping an instruction; so does code that needs
    // more words than there is room for.
    GlCompile c(streamWords("ps20_arithmetic"), false);
    ScmDataStruct* ds = c.attach();
    const uint64_t more = 2ull << 62;
    struct Row {
        const char* what;
        std::vector<uint64_t> words;
        uint32_t room;
    };
    const Row rows[] = {
        {"four instructions", {fadd(1) | more, fadd(2) | more, fadd(3) | more, fadd(4)}, 4},
        {"a third that is no move", {fadd(1) | more, fadd(2) | more, fadd(3)}, 4},
        {"no room", {fadd(1), fadd(2), fadd(3)}, 2},
    };
    for (const Row& r : rows) {
        std::vector<uint64_t> code(2 * r.room + 2);
        uint32_t count = 0;
        EXPECT_EQ(rcmpRepackCode(ds, code.data(), r.room, &count, r.words.data(), uint32_t(r.words.size()),
                                 RcmpFixupList{nullptr, 0}, 0),
                  RCMP_E_HANDLER)
            << r.what;
    }
    c.ds->context = nullptr;
}

// Where every branch of final code lands: the first instruction key of its
// target code word, in branch order.
std::vector<uint32_t> branchTargets(ScmDataStruct* ds, const ScmShaderInfo& info) {
    const uint32_t count = info.codeSize / 16;
    std::vector<uint64_t> words(uint64_t(count) * 3 + 1);
    uint32_t n = 0;
    if (euUnpackCode(ds, info.code, count, words.data(), &n) != 0) return {};
    std::vector<uint32_t> firstKey;
    bool start = true;
    for (uint32_t i = 0; i < n; ++i) {
        if (start && euLinkOf(words[i]) != EU_LINK_EXTENSION) {
            firstKey.push_back(disDecodeOpcodeKey(&words[i]));
            start = false;
        }
        if (euLinkOf(words[i]) == EU_LINK_LAST) start = true;
    }
    std::vector<uint32_t> targets;
    const auto* code = static_cast<const uint64_t*>(info.code);
    for (uint32_t j = 0; j < count; ++j) {
        const uint64_t hi = code[2 * j + 1];
        const uint32_t op = euOpcodeOfWord(hi);
        if (!euInRange(op, EU_B, EU_BRL)) continue;
        const uint32_t raw = uint32_t(euField(hi, 13, 17));
        const int32_t offset = int32_t(raw << 15) >> 15;
        const int64_t target = int64_t(j) + offset;
        targets.push_back(target >= 0 && target < int64_t(firstKey.size()) ? firstKey[target] : 0xFFFFFFFF);
    }
    return targets;
}

TEST(RcmpRecompile, PatchedRealStreamsKeepTheirBranches) {
    // Compiled streams with the GL driver's defaults, patched for GL state:
    // the copy packs into code words that unpack and pack again, every
    // branch of the base lands on the same instruction as before (a patch
    // that adds a branch of its own adds it in front), and nothing but the
    // kept code buffer stays allocated. A branch to a delay NOP lands where
    // that NOP stood: the post-pass writes the delays of the new code afresh,
    // so when the patch put code of its own there, the branch runs it.
    struct Row {
        const char* stream;
        bool vertex;
        uint64_t mask;
        std::function<void(ScmPixelState&, RcmpVertexKey&)> key;
        uint32_t addedBranches;
        std::vector<uint32_t> landings;  // where the base's branches land now, when not where they did
    };
    constexpr uint32_t kNop = EU_NOP >> 20;
    constexpr uint32_t kMovImm = EU_MOVIMM >> 20;
    const Row rows[] = {
        {"ps20_texld",
         false,
         1ull << 1 | 1ull << 3,
         [](ScmPixelState& p, RcmpVertexKey&) { p.alphaFog = 1 | 5 << 1 | 4 << 5; },
         0,
         {}},
        {"ps30_flow", false, 1ull << 7 | 1ull << 18, [](ScmPixelState&, RcmpVertexKey&) {}, 1, {}},
        {"ps30_flow",
         false,
         1ull << 22,
         [](ScmPixelState& p, RcmpVertexKey&) {
             p.colorTargetMask = 1;
             p.stateBits = 1u << 9;
             p.blendTargets[0] = 4;       // source alpha
             p.blendTargets[1] = 5 << 4;  // one minus source alpha (bits 12-17 of the word)
         },
         0,
         {}},
        {"ps30_flow",
         false,
         1ull << 22,
         [](ScmPixelState& p, RcmpVertexKey&) {
             p.colorTargetMask = 1;
             p.stateBits = 1u << 9;
             p.blendTargets[3] = 13;  // soft light (bits 24-28 of the word)
         },
         0,
         {}},
        {"ps20_texld",
         false,
         1ull << 22,
         [](ScmPixelState& p, RcmpVertexKey&) {
             p.colorTargetMask = 1;
             p.stateBits = 1u << 9;
             p.blendTargets[3] = 16;  // HSL hue
         },
         0,
         {}},
        // Target 0 keeps GL's alpha in red: its exports are captured and
        // the alpha exported from red at the end, alone and after a blend.
        {"ps30_flow", false, 1ull << 23, [](ScmPixelState& p, RcmpVertexKey&) { p.alphaInRedTargets = 1; }, 0, {}},
        {"ps30_flow",
         false,
         1ull << 22 | 1ull << 23,
         [](ScmPixelState& p, RcmpVertexKey&) {
             p.colorTargetMask = 1;
             p.stateBits = 1u << 9;
             p.blendTargets[0] = 4;
             p.alphaInGreenTargets = 1;
         },
         0,
         {}},
        // The loop's exit went to the delay in front of the position emit;
        // the plane code now stands there, and the exit runs it.
        {"vs30_loop",
         true,
         1ull << 0 | 1ull << 6,
         [](ScmPixelState&, RcmpVertexKey& v) {
             v.state = 0x0B;
             v.clampOutputMask = ~0ull;
         },
         0,
         {kMovImm, kNop}},
        {"vs20_transform", true, 1ull << 0, [](ScmPixelState&, RcmpVertexKey& v) { v.state = 0x3F; }, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stream);
        GlCompile c(streamWords(r.stream), r.vertex, kGlDefaults);
        ASSERT_EQ(c.result, 1u);
        ScmPixelState pixel{};
        RcmpVertexKey vertex{};
        r.key(pixel, vertex);
        const std::vector<uint32_t> before = branchTargets(c.attach(), c.info);
        // The streams with flow control have branches to keep.
        EXPECT_EQ(before.empty(), std::string(r.stream).find("30") == std::string::npos);
        const size_t outstandingBefore = outstanding();
        {
            Recompile rc(c);
            rc.args.resolvedKeys[RCMP_STAGE_PIXEL] = rc.args.currentKeys[RCMP_STAGE_PIXEL] = &pixel;
            rc.args.resolvedKeys[RCMP_STAGE_VERTEX] = rc.args.currentKeys[RCMP_STAGE_VERTEX] = &vertex;
            ASSERT_EQ(rc.run(r.mask, c.codeWords() + 200), 0);
            EXPECT_GT(rc.info.codeSize, c.info.codeSize);
            ScmDataStruct* ds = c.attach();
            EXPECT_TRUE(euCodeRoundTrips(ds, rc.info.code, rc.info.codeSize / 16));
            std::vector<uint32_t> after = branchTargets(ds, rc.info);
            ASSERT_EQ(after.size(), before.size() + r.addedBranches);
            after.erase(after.begin(), after.begin() + r.addedBranches);
            EXPECT_EQ(after, r.landings.empty() ? before : r.landings);
            for (size_t k = 0; k < after.size(); ++k)
                EXPECT_TRUE(after[k] == before[k] || before[k] == kNop) << "branch " << k;
        }
        // The data struct keeps its code buffer for the next recompile.
        EXPECT_EQ(outstanding(), outstandingBefore + 1);
        c.attach();
        irFree(c.ds->context, c.ds->recompileCode);
        c.ds->recompileCode = nullptr;
        c.ds->recompileCodeCapacity = 0;
        c.ds->context = nullptr;
    }
}

}  // namespace
