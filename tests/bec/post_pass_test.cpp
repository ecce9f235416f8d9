// The pass over final code on hand-built code words: the blocks it cuts,
// the group records it decodes, the waits for long-latency results, the
// issue delays, and the rebuilt code with its branches, fixups and call
// entries moved. Expected code is written word by word.
#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/post_pass.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec_test_support.h"
#include "eu_words.h"

namespace {

using namespace bectest;
using Word = std::array<uint64_t, 2>;

// Code words: an instruction alone in the low or the high half.
Word lo(uint64_t w) { return {w, 0}; }
Word hi(uint64_t w) { return {0, w}; }
Word dec(Word w, uint32_t d) {
    euSetField(w[0], 61, 3, d);
    return w;
}
// The CHK bit of the low half: the word waits for the outstanding unit.
Word chk(Word w) {
    euSetField(w[0], 55, 1, 1);
    return w;
}
Word withHigh(Word w, uint32_t bit, uint64_t v = 1) {
    euSetField(w[1], bit - 64, 1, v);
    return w;
}
// The pass's own words: a NOP issuing `issues` times, a CHECK for a mask of
// check types (bit 0 SMP 77, 1 SFU 78, 2 SM 79, 3 LS 80, 4 ILD 85, 6 SMPSRC
// 82, 7 LSSRC 83).
Word nop(uint32_t issues) { return dec(hi(rec(EU_NOP).set(50, 2, issues - 1).w), 1); }
uint64_t checkHigh(uint32_t mask) {
    const uint32_t bit[8] = {77, 78, 79, 80, 85, 0, 82, 83};
    Fields f = rec(EU_CHECK);
    for (uint32_t t = 0; t < 8; ++t)
        if (mask & (1u << t)) f.set(bit[t] - 64, 1, 1);
    return f.w;
}
Word check(uint32_t mask) { return dec(hi(checkHigh(mask)), 1); }

constexpr uint32_t kSmp = 1, kSfu = 2, kLs = 8, kLsSrc = 0x80;

uint64_t fadd(uint32_t d, uint32_t a, uint32_t b) { return rec(EU_FADD).dst(d).a(a).b(b).w; }

// A data struct whose instance holds the given code, with the counting
// client's callbacks and the two switches of the pass.
struct Pass {
    ScmClientInfo client = countingClient(SCM_CLIENT_GL);
    ScmContext ctx{};
    ScmDataStruct ds{};
    ScmShaderInfo info{};
    std::vector<ScmFixupRecord> fixups;
    std::vector<ScmCallEntry> entries;
    int32_t result = 0;

    explicit Pass(const std::vector<Word>& code, uint32_t hwDependencyCheck = 0, uint32_t issueDelays = 1) {
        client.optionValues[5] = hwDependencyCheck;
        client.optionValues[12] = issueDelays;
        scmInitContext(&client, &ctx);
        ds.context = &ctx;
        ds.shaderInfo = &info;
        void* p = nullptr;
        irAlloc(&ctx, code.size() * 16 + 16, &p);
        std::memcpy(p, code.data(), code.size() * 16);
        info.code = p;
        info.codeSize = uint32_t(code.size() * 16);
        ds.codeWordCount = uint32_t(code.size());
    }
    ~Pass() { irFree(&ctx, info.code); }
    void run() {
        ds.fixups = fixups.empty() ? nullptr : fixups.data();
        ds.fixupCount = uint32_t(fixups.size());
        ds.callEntries = entries.empty() ? nullptr : entries.data();
        ds.callEntryCount = uint32_t(entries.size());
        ds.callEntriesInUse = entries.empty() ? 0 : 1;
        result = postInsertWaits(&ds, info.code, ds.codeWordCount, 1);
    }
    std::vector<Word> code() const {
        std::vector<Word> out(info.codeSize / 16);
        std::memcpy(out.data(), info.code, out.size() * 16);
        return out;
    }
};

std::vector<Word> run(const std::vector<Word>& code, uint32_t hwDependencyCheck = 0, uint32_t issueDelays = 1) {
    Pass p(code, hwDependencyCheck, issueDelays);
    p.run();
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.ds.codeWordCount, p.info.codeSize / 16);
    return p.code();
}

TEST(PostPass, IssueDelaysBetweenDependentGroups) {
    struct Row {
        const char* what;
        std::vector<Word> in;
        std::vector<Word> out;
    };
    const uint64_t movc = rec(EU_MOVC).dst(3).a(1).w;
    const Row rows[] = {
        {"code that touches no register: DEC 1 everywhere",
         {hi(rec(EU_NOP).w), hi(rec(EU_JUMP).w)},
         {dec(hi(rec(EU_NOP).w), 1), dec(hi(rec(EU_JUMP).w), 1)}},
        {"two dependent FADDs: class 1, one cycle",
         {lo(fadd(2, 0, 1)), lo(fadd(3, 2, 2))},
         {
             dec(lo(fadd(2, 0, 1)), 1),  // r2 <- r0 + r1
             dec(lo(fadd(3, 2, 2)), 0),  // reads r2 a cycle later: waits one
         }},
        {"independent FADDs do not wait",
         {lo(fadd(2, 0, 1)), lo(fadd(3, 0, 1))},
         {dec(lo(fadd(2, 0, 1)), 1), dec(lo(fadd(3, 0, 1)), 1)}},
        {"MOVC read one group later: stall 3",
         {lo(movc), lo(fadd(4, 3, 3))},
         {
             dec(lo(movc), 1),
             nop(2),                     // H_RPT 1: two issues
             dec(lo(fadd(4, 3, 3)), 0),  // and DEC 0 the third cycle
         }},
        {"MOVC with one unrelated group between: stall 2",
         {lo(movc), lo(fadd(5, 0, 1)), lo(fadd(4, 3, 3))},
         {dec(lo(movc), 1), dec(lo(fadd(5, 0, 1)), 1), nop(1), dec(lo(fadd(4, 3, 3)), 0)}},
        {"DMUL into DADD: class 1",
         {lo(rec(EU_DMUL).dst(4).a(0).b(2).w), lo(rec(EU_DADD).dst(8).a(4).b(6).w)},
         {dec(lo(rec(EU_DMUL).dst(4).a(0).b(2).w), 1), dec(lo(rec(EU_DADD).dst(8).a(4).b(6).w), 0)}},
        {"DMUL into FADD: class 3",
         {lo(rec(EU_DMUL).dst(4).a(0).b(2).w), lo(fadd(8, 4, 5))},
         {dec(lo(rec(EU_DMUL).dst(4).a(0).b(2).w), 1), nop(2), dec(lo(fadd(8, 4, 5)), 0)}},
        {"FMUL into DMUL: class 3",
         {lo(rec(EU_FMUL).dst(4).a(0).b(1).w), lo(rec(EU_DMUL).dst(8).a(4).b(6).w)},
         {dec(lo(rec(EU_FMUL).dst(4).a(0).b(1).w), 1), nop(2), dec(lo(rec(EU_DMUL).dst(8).a(4).b(6).w), 0)}},
        {"a predicate read never waits",
         {lo(rec(EU_FCMP).dst(210).a(0).b(1).w), lo(rec(EU_MOV).dst(4).a(210).w)},
         {dec(lo(rec(EU_FCMP).dst(210).a(0).b(1).w), 1), dec(lo(rec(EU_MOV).dst(4).a(210).w), 1)}},
        {"special register 226: class 2",
         {lo(rec(EU_MOV).dst(226).a(0).w), lo(rec(EU_MOV).dst(4).a(226).w)},
         {dec(lo(rec(EU_MOV).dst(226).a(0).w), 1), nop(1), dec(lo(rec(EU_MOV).dst(4).a(226).w), 0)}},
        {"a constant read through a register waits for that register",
         {lo(fadd(3, 0, 1)), lo(rec(EU_FADD).dst(4).a(0).b(3).set(22, 2, 3).w)},
         {dec(lo(fadd(3, 0, 1)), 1), dec(lo(rec(EU_FADD).dst(4).a(0).b(3).set(22, 2, 3).w), 0)}},
        {"a relatively addressed read may read any register just written",
         {lo(fadd(7, 0, 1)), lo(rec(EU_MOV).dst(4).a(2).set(10, 2, 1).w)},
         {dec(lo(fadd(7, 0, 1)), 1), dec(lo(rec(EU_MOV).dst(4).a(2).set(10, 2, 1).w), 0)}},
        {"a constant register has no producer",
         {lo(fadd(3, 0, 1)), lo(rec(EU_FADD).dst(4).a(0).b(3).set(22, 2, 2).w)},
         {dec(lo(fadd(3, 0, 1)), 1), dec(lo(rec(EU_FADD).dst(4).a(0).b(3).set(22, 2, 2).w), 1)}},
        {"the encoder's lone NOP word goes",
         {lo(fadd(2, 0, 1)), dec(hi(rec(EU_NOP).set(50, 2, 1).w), 1), lo(fadd(3, 0, 1))},
         {dec(lo(fadd(2, 0, 1)), 1), dec(lo(fadd(3, 0, 1)), 1)}},
    };
    for (const Row& r : rows) EXPECT_EQ(run(r.in), r.out) << r.what;
}

TEST(PostPass, WaitsForLongLatencyResults) {
    const uint64_t samp = rec(EU_SAMP).dst(8).a(0).set(23, 2, 3).w;  // r8-r11 <- sample at r0
    const uint64_t rcp = rec(EU_RCP).dst(5).a(4).w;
    const uint64_t ldu = rec(EU_LDU).dst(12).a(0).w;
    const uint64_t gmst = rec(EU_GM_ST).dst(6).a(0).w;  // stores r6 at the address in r0
    struct Row {
        const char* what;
        std::vector<Word> in;
        std::vector<Word> out;
    };
    const Row rows[] = {
        {"a sample read two groups later: GE and the CHECK in the reader's word",
         {hi(samp), lo(fadd(2, 0, 1)), lo(fadd(3, 8, 1))},
         {
             dec(withHigh(hi(samp), 118), 1),  // GE
             dec(lo(fadd(2, 0, 1)), 1),
             // the reader's word takes the CHECK in its high half (CM set)
             Word{dec(lo(fadd(3, 8, 1)), 1)[0], checkHigh(kSmp) | 1ull << 63},
         }},
        {"a sample with no reader in the last group: the wait behind it",
         {lo(fadd(2, 0, 1)), hi(samp)},
         {dec(lo(fadd(2, 0, 1)), 1), dec(withHigh(hi(samp), 118), 1), check(kSmp)}},
        {"a load never read waits in front of the block's last group (in the word before it, which has room)",
         {hi(ldu), lo(fadd(2, 0, 1)), hi(rec(EU_JUMP).w)},
         {dec(withHigh(hi(ldu), 118), 1), Word{dec(lo(fadd(2, 0, 1)), 1)[0], checkHigh(kLs) | 1ull << 63},
          dec(hi(rec(EU_JUMP).w), 1)}},
        {"one unit outstanding and no room in the word: the wait rides on its CHK bit",
         {hi(ldu), hi(rec(EU_JUMP).w)},
         {dec(withHigh(hi(ldu), 118), 1), chk(dec(hi(rec(EU_JUMP).w), 1))}},
        {"a flush in the last group: GE and an LS wait behind it",
         {lo(fadd(2, 0, 1)), hi(rec(EU_GM_FLUSH).w)},
         {dec(lo(fadd(2, 0, 1)), 1), dec(withHigh(hi(rec(EU_GM_FLUSH).w), 118), 1), check(kLs)}},
        {"a store's data not overwritten: LSSRC in front of the last group",
         {hi(gmst), lo(fadd(2, 0, 1)), lo(fadd(3, 0, 1))},
         {dec(withHigh(hi(gmst), 113), 1), dec(lo(fadd(2, 0, 1)), 1),
          Word{dec(lo(fadd(3, 0, 1)), 1)[0], checkHigh(kLsSrc) | 1ull << 63}}},
        {"a store before a JUMP needs no source wait",
         {hi(gmst), lo(fadd(2, 0, 1)), hi(rec(EU_JUMP).w)},
         {dec(hi(gmst), 1), dec(lo(fadd(2, 0, 1)), 1), dec(hi(rec(EU_JUMP).w), 1)}},
        {"a sample whose sources are not overwritten needs no source wait, only its result one",
         {hi(samp), lo(fadd(2, 1, 1))},
         {dec(withHigh(hi(samp), 118), 1), Word{dec(lo(fadd(2, 1, 1)), 1)[0], checkHigh(kSmp) | 1ull << 63}}},
        {"the encoder's CHECK gives way to the pass's own",
         {hi(rcp), hi(rec(EU_CHECK).set(14, 1, 1).w), lo(fadd(6, 5, 5))},
         {dec(withHigh(hi(rcp), 118), 1), Word{dec(lo(fadd(6, 5, 5)), 1)[0], checkHigh(kSfu) | 1ull << 63}}},
    };
    for (const Row& r : rows) EXPECT_EQ(run(r.in), r.out) << r.what;
}

TEST(PostPass, ManyProducersOfOneUnitReuseCounters) {
    // Twenty samples, then their readers in the same order: twenty counters
    // would be live at once, more than the unit has. Runs of two share one
    // (ten live): the second sample of each pair carries the tag, and the
    // reader of the first sample of each pair waits, in its own word.
    std::vector<Word> in;
    for (uint32_t k = 0; k < 20; ++k) in.push_back(hi(rec(EU_SAMP).dst(8 + k).a(0).w));
    for (uint32_t k = 0; k < 20; ++k) in.push_back(lo(fadd(40 + k, 8 + k, 8 + k)));
    const std::vector<Word> out = run(in);
    ASSERT_EQ(out.size(), in.size());
    for (uint32_t k = 0; k < 20; ++k) {
        const Word sample = hi(rec(EU_SAMP).dst(8 + k).a(0).w);
        EXPECT_EQ(out[k], k % 2 ? dec(withHigh(sample, 118), 1) : dec(sample, 1)) << k;
        const Word reader = dec(lo(fadd(40 + k, 8 + k, 8 + k)), 1);
        EXPECT_EQ(out[20 + k], k % 2 ? reader : (Word{reader[0], checkHigh(kSmp) | 1ull << 63})) << k;
    }
}

TEST(PostPass, FifteenCountersAreEnoughForFifteenProducers) {
    // Fifteen samples read in order: one counter each, every sample tagged
    // and every reader waiting.
    std::vector<Word> in;
    for (uint32_t k = 0; k < 15; ++k) in.push_back(hi(rec(EU_SAMP).dst(8 + k).a(0).w));
    for (uint32_t k = 0; k < 15; ++k) in.push_back(lo(fadd(40 + k, 8 + k, 8 + k)));
    const std::vector<Word> out = run(in);
    ASSERT_EQ(out.size(), in.size());
    for (uint32_t k = 0; k < 15; ++k) {
        EXPECT_EQ(out[k], dec(withHigh(hi(rec(EU_SAMP).dst(8 + k).a(0).w), 118), 1)) << k;
        const Word reader = dec(lo(fadd(40 + k, 8 + k, 8 + k)), 1);
        EXPECT_EQ(out[15 + k], (Word{reader[0], checkHigh(kSmp) | 1ull << 63})) << k;
    }
}

TEST(PostPass, CounterRunsOfOneType) {
    // Producers of one type (their groups and the groups before which they
    // must have completed, in group order); expected in wait order: new,
    // counter, run end (tagged), wait needed.
    struct Row {
        const char* what;
        std::vector<std::array<uint32_t, 2>> producers;
        std::vector<std::array<int32_t, 4>> expected;
    };
    const Row rows[] = {
        {"two read in one group: the later is tagged, one wait", {{18, 21}, {20, 21}}, {{0, 0, 0, 1}, {1, 0, 1, 0}}},
        {"read in their own groups: a counter, a tag and a wait each", {{1, 3}, {2, 4}}, {{1, 1, 1, 1}, {1, 0, 1, 1}}},
        {"the later producer is read first: its wait covers the earlier one",
         {{1, 10}, {2, 5}},
         {{1, 0, 1, 1}, {0, 0, 0, 0}}},
        {"three read in one group: the last takes the counter over",
         {{1, 5}, {2, 5}, {3, 5}},
         {{0, 0, 0, 1}, {0, 0, 0, 0}, {1, 0, 1, 0}}},
        {"a producer read late between two read together",
         {{1, 5}, {2, 10}, {3, 5}},
         {{0, 0, 0, 1}, {1, 0, 1, 0}, {0, 0, 0, 0}}},
    };
    for (const Row& r : rows) {
        Pass pass({lo(fadd(2, 0, 1))});
        std::vector<PostProducer> p;
        std::vector<PostWaitPoint> w;
        for (const auto& pr : r.producers) {
            const int32_t i = int32_t(p.size());
            p.push_back(PostProducer{pr[0], i, -1, 0, 0, POST_SMP});
            w.push_back(PostWaitPoint{int32_t(pr[1]), i, -1, 0, POST_SMP});
        }
        ASSERT_EQ(postNumberProducers(&pass.ds, p.data(), w.data(), uint32_t(p.size())), 0) << r.what;
        for (size_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ(w[i].producer, int32_t(i)) << r.what;
            const std::array<int32_t, 4> got = {int32_t(p[i].isNew), p[i].counter, int32_t(p[i].isRunEnd),
                                                int32_t(w[i].needed)};
            EXPECT_EQ(got, r.expected[i]) << r.what << " #" << i;
            EXPECT_EQ(w[i].counter, p[i].counter) << r.what;
        }
    }
}

TEST(PostPass, CountersPastTheLimitStayWithinIt) {
    // Intervals of new producers (start, end): twenty that overlap need runs
    // of two (ten live); twenty that follow one another each end before the
    // next starts, so a counter is free again once it was waited for: a new
    // one each, numbers wrapping past 14, one live at a time; thirty-two
    // overlapping need runs of three (eleven live).
    struct Row {
        const char* what;
        std::vector<PostInterval> intervals;
        std::vector<int32_t> counters;
    };
    std::vector<PostInterval> overlapping, chained;
    std::vector<int32_t> pairs, wrappingOnes;
    for (uint32_t k = 0; k < 20; ++k) {
        overlapping.push_back(PostInterval{-1, 0, 0, k, 20 + k});
        chained.push_back(PostInterval{-1, 0, 0, 2 * k, 2 * k + 1});
        pairs.push_back(int32_t(k / 2));
        wrappingOnes.push_back(int32_t(k % 15));
    }
    std::vector<PostInterval> many;
    std::vector<int32_t> triples;
    for (uint32_t k = 0; k < 32; ++k) {
        many.push_back(PostInterval{-1, 0, 0, k, 40 + k});
        triples.push_back(int32_t(k / 3));
    }
    const Row rows[] = {
        {"overlapping", overlapping, pairs},
        {"chained", chained, wrappingOnes},
        {"thirty-two overlapping", many, triples},
    };
    for (const Row& r : rows) {
        Pass pass({lo(fadd(2, 0, 1))});
        std::vector<PostInterval> iv = r.intervals;
        ASSERT_EQ(postAssignCounters(&pass.ds, iv.data(), uint32_t(iv.size())), 0) << r.what;
        std::vector<int32_t> got;
        for (const PostInterval& i : iv) got.push_back(i.counter);
        EXPECT_EQ(got, r.counters) << r.what;
    }
}

TEST(PostPass, WithHardwareChecksAndNoDelaysTheCodeStays) {
    const std::vector<Word> in = {hi(rec(EU_RCP).dst(5).a(4).set(54, 1, 1).w), hi(rec(EU_CHECK).set(14, 1, 1).w),
                                  dec(lo(fadd(6, 5, 5)), 0), hi(rec(EU_NOP).w)};
    EXPECT_EQ(run(in, 1, 0), in);
}

// The group records of single code words.
std::vector<PostGroup> decode(const std::vector<Word>& code) {
    ScmClientInfo client = countingClient(SCM_CLIENT_GL);
    ScmContext ctx{};
    scmInitContext(&client, &ctx);
    ScmDataStruct ds{};
    ds.context = &ctx;
    std::vector<uint64_t> words(code.size() * 3 + 1);
    uint32_t n = 0;
    EXPECT_EQ(euUnpackCode(&ds, code.data(), uint32_t(code.size()), words.data(), &n), 0);
    std::vector<PostGroup> groups(code.size());
    postDecodeGroups(&ds, words.data(), n, groups.data(), uint32_t(groups.size()));
    return groups;
}

TEST(PostPass, DecodedRegisterTraffic) {
    // GM_ST with RPT 1 and CHN 3: the data is source C, four registers from L_DST.
    {
        const PostInstr in = decode({hi(rec(EU_GM_ST).dst(20).a(2).set(50, 2, 1).set(52, 2, 3).w)})[0].instrs[0];
        EXPECT_EQ(in.dst.count, 0u);
        EXPECT_EQ(in.src[2].reg, 20u);
        EXPECT_EQ(in.src[2].count, 4u);
        EXPECT_EQ(in.src[0].count, 2u);  // the address, RPT + 1
    }
    // DFMA with RPT 0: every operand two registers wide.
    {
        const PostInstr in = decode({lo(rec(EU_DFMA).dst(8).a(0).b(2).set(20, 8, 4).w)})[0].instrs[0];
        EXPECT_EQ(in.dst.count, 2u);
        EXPECT_EQ(in.src[0].count, 2u);
        EXPECT_EQ(in.src[1].count, 2u);
        EXPECT_EQ(in.src[2].count, 2u);
        EXPECT_EQ(in.src[2].reg, 4u);
    }
    // Half destinations: a general register names its half, 220 stays.
    {
        const PostOperand d = decode({lo(rec(EU_FADD).dst(201).set(48, 1, 1).w)})[0].instrs[0].dst;
        EXPECT_EQ(d.reg, 100u);
        EXPECT_EQ(d.highHalf, 1u);
        EXPECT_EQ(d.half, 1u);
        const PostOperand p = decode({lo(rec(EU_FADD).dst(220).set(48, 1, 1).w)})[0].instrs[0].dst;
        EXPECT_EQ(p.reg, 220u);
        EXPECT_EQ(p.half, 1u);
        EXPECT_EQ(p.highHalf, 0u);
    }
    // BR reads the return-address register and has an offset.
    {
        const PostInstr in = decode({hi(rec(EU_BR).set(13, 17, 5).w)})[0].instrs[0];
        EXPECT_EQ(in.branchOffset, 5);
        EXPECT_EQ(in.src[1].reg, 228u);
        EXPECT_EQ(in.src[1].count, 1u);
    }
    // UNPACK's count is its own field.
    {
        const PostInstr in = decode({lo(rec(EU_UNPACK).dst(4).set(13, 4, 5).w)})[0].instrs[0];
        EXPECT_EQ(in.repeat, 6);
        EXPECT_EQ(in.dst.count, 6u);
    }
    // A pair with CM clear and a lone word.
    {
        const std::vector<PostGroup> g = decode({{fadd(2, 0, 1), rec(EU_RCP).dst(3).a(1).w}, lo(fadd(4, 0, 1))});
        EXPECT_EQ(g[0].instrCount, 2u);
        EXPECT_EQ(g[0].separatePair, 1u);
        EXPECT_EQ(g[0].pairedGroup, 1u);
        EXPECT_EQ(g[1].instrCount, 1u);
        EXPECT_EQ(g[1].groupIndex, 1u);
        EXPECT_EQ(g[1].stall, -1);
    }
}

// Blocks as the pass cuts them, as (first, last) pairs.
std::vector<std::pair<uint32_t, uint32_t>> blocksOf(const std::vector<Word>& code,
                                                    std::vector<ScmCallEntry> entries = {}) {
    std::vector<PostGroup> groups = decode(code);
    ScmDataStruct ds{};
    ds.callEntries = entries.data();
    ds.callEntryCount = uint32_t(entries.size());
    ds.callEntriesInUse = entries.empty() ? 0 : 1;
    std::vector<PostBlock> blocks(groups.size());
    PostState st{};
    st.groups = groups.data();
    st.groupCount = uint32_t(groups.size());
    st.blocks = blocks.data();
    st.blockCapacity = st.groupCount;
    postFormBlocks(&ds, &st);
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t b = 0; b < st.blockCount; ++b) out.push_back({blocks[b].first, blocks[b].last});
    return out;
}

TEST(PostPass, Blocks) {
    using B = std::vector<std::pair<uint32_t, uint32_t>>;
    const Word a = lo(fadd(2, 0, 1));
    const auto branch = [](uint32_t op, uint32_t offset) { return hi(rec(op).set(13, 17, offset).w); };
    // A branch back to group 0 keeps group 0 in block 0; a branch as the
    // last group ends the last block.
    EXPECT_EQ(blocksOf({a, a, branch(EU_B, 0x1FFFE)}), (B{{0, 2}}));
    // A backward offset with bit 16 set marks the group that many before.
    EXPECT_EQ(blocksOf({a, a, a, branch(EU_IFANY, 0x1FFFF), a}), (B{{0, 1}, {2, 3}, {4, 4}}));
    // A forward branch and a flush.
    EXPECT_EQ(blocksOf({branch(EU_B, 2), a, a, hi(rec(EU_GM_FLUSH).w), a}), (B{{0, 0}, {1, 1}, {2, 3}, {4, 4}}));
    // BR marks nothing; a call entry marks its group, but never group 0.
    EXPECT_EQ(blocksOf({a, branch(EU_BR, 1), a, a}, {{0, 0, {}, 0}, {1, 3, {}, 0}}), (B{{0, 1}, {2, 2}, {3, 3}}));
    // An offset that leaves the code marks nothing.
    EXPECT_EQ(blocksOf({a, branch(EU_B, 40), a}), (B{{0, 1}, {2, 2}}));
}

TEST(PostPass, BranchesFollowTheWordsTheyNameAndTheirTargetsNopWords) {
    const uint64_t movc = rec(EU_MOVC).dst(3).a(1).w;
    Pass p({lo(movc), lo(fadd(4, 3, 3)), hi(rec(EU_B).set(13, 17, 0x1FFFF).w), hi(rec(EU_JUMP).w)});
    ScmFixupRecord f{};
    f.bundleIndex = 2;  // the loop's back branch
    f.targetBundle = 1;
    f.instrIndex = 2;
    f.targetIndex = 1;
    p.fixups.push_back(f);
    p.entries.push_back(ScmCallEntry{0, 1, {}, 0});
    p.run();
    ASSERT_EQ(p.result, 0);
    const std::vector<Word> want = {
        dec(lo(movc), 1),
        nop(2),                     // the loop head is a target: whatever wrote r3 may have just done so
        dec(lo(fadd(4, 3, 3)), 0),  //
        dec(hi(rec(EU_B).set(13, 17, 0x1FFFE).w), 1),  // back to the NOP word: -2
        dec(hi(rec(EU_JUMP).w), 1),
    };
    EXPECT_EQ(p.code(), want);
    EXPECT_EQ(p.ds.codeWordCount, 5u);
    EXPECT_EQ(p.fixups[0].bundleIndex, 3u);
    EXPECT_EQ(p.fixups[0].targetBundle, 1u);
    EXPECT_EQ(p.fixups[0].instrIndex, 3u);
    EXPECT_EQ(p.fixups[0].targetIndex, 2u);
    EXPECT_EQ(p.fixups[0].bundleIndexMoved | p.fixups[0].targetBundleMoved, 0u);
    EXPECT_EQ(p.entries[0].codeWord, 1u);
    EXPECT_EQ(p.entries[0].flags, 0u);
}

TEST(PostPass, FixupsStayOnTheWordsTheyName) {
    // A wait in front of a branch rides on the branch word's CHK bit; its
    // target starts with the NOP word of its stall.
    {
        Pass p({lo(fadd(2, 0, 1)),
                {rec(EU_FADD).dst(3).a(0).b(1).w, rec(EU_SAMP).dst(8).a(0).w},
                hi(rec(EU_B).set(13, 17, 1).w),
                lo(fadd(9, 0, 1))});
        ScmFixupRecord f{};
        f.bundleIndex = 2;
        f.targetBundle = 3;
        p.fixups.push_back(f);
        p.run();
        ASSERT_EQ(p.result, 0);
        const std::vector<Word> code = p.code();
        ASSERT_EQ(code.size(), 5u);
        EXPECT_EQ(code[2], chk(dec(hi(rec(EU_B).set(13, 17, 1).w), 1)));
        EXPECT_EQ(code[3], nop(2));
        EXPECT_EQ(code[4], dec(lo(fadd(9, 0, 1)), 0));
        EXPECT_EQ(p.fixups[0].bundleIndex, 2u);
        EXPECT_EQ(p.fixups[0].targetBundle, 3u);
    }
    // A wait behind a word: a record naming the word keeps naming it.
    {
        Pass p({lo(fadd(2, 0, 1)), hi(rec(EU_GM_FLUSH).w), lo(fadd(3, 0, 1))});
        ScmFixupRecord f{};
        f.bundleIndex = 1;
        f.targetBundle = 2;
        p.fixups.push_back(f);
        p.run();
        ASSERT_EQ(p.result, 0);
        EXPECT_EQ(p.code().size(), 4u);
        EXPECT_EQ(p.code()[2], check(kLs));
        EXPECT_EQ(p.fixups[0].bundleIndex, 1u);
        EXPECT_EQ(p.fixups[0].targetBundle, 3u);
    }
}

TEST(PostPass, EveryFailedAllocationLeavesTheCodeAsItWas) {
    const std::vector<Word> in = {hi(rec(EU_SAMP).dst(8).a(0).w), lo(fadd(2, 0, 1)), lo(fadd(3, 8, 1)),
                                  hi(rec(EU_B).set(13, 17, 0x1FFFD).w)};
    uint64_t calls = 0;
    {
        Pass p(in);
        resetAllocLog();
        p.run();
        calls = allocLog().calls;
        ASSERT_EQ(p.result, 0);
    }
    ASSERT_GT(calls, 3u);
    for (uint64_t n = 1; n <= calls; ++n) {
        SCOPED_TRACE(n);
        {
            Pass p(in);
            ScmFixupRecord f{};
            f.bundleIndex = 3;
            p.fixups.push_back(f);
            const void* before = p.info.code;
            resetAllocLog(n);
            p.run();
            resetAllocLog();
            // A block's tables too: code whose waits could not all be
            // placed is not written.
            EXPECT_EQ(uint32_t(p.result), 0x8007000Eu);
            EXPECT_EQ(p.info.code, before);
            EXPECT_EQ(p.code(), in);
            EXPECT_EQ(p.fixups[0].bundleIndex, 3u);
            EXPECT_EQ(p.fixups[0].bundleIndexMoved, 0u);
        }
        EXPECT_EQ(outstanding(), 0u);
    }
}

}  // namespace
