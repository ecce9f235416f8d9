// The rebuilt code: every old word with its DEC field, tags and CHK bit,
// preceded by the NOP words of its stall and a CHECK word where its wait is
// not carried by the word itself, followed by a CHECK word where a wait
// belongs behind it. Branches, fixups, call entries and constant-patch
// records move with the words.
#include <cstring>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/codegen/post_pass.h"
#include "bec/ir/ir_memory.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

// Bit positions within the high half (the 128-bit position minus 64).
constexpr uint32_t kGe = 118 - 64;
constexpr uint32_t kSre = 113 - 64;
constexpr uint32_t kPairMark = 119 - 64;
constexpr uint32_t kCombined = 127 - 64;
constexpr uint32_t kConstBank = 125 - 64;  // two bits
constexpr uint32_t kRepeat = 114 - 64;     // two bits
constexpr uint32_t kBld = 81 - 64;
constexpr uint32_t kRov = 84 - 64;
// Bits of the low half.
constexpr uint32_t kDec = 61;  // three bits
constexpr uint32_t kChk = 55;

// CHECK mask bit of each check type (type 5, the delivered destination
// colours, the BLD bit).
constexpr int32_t kCheckBit[8] = {77 - 64, 78 - 64, 79 - 64, 80 - 64, 85 - 64, 81 - 64, 82 - 64, 83 - 64};

struct Word {
    uint64_t lo;
    uint64_t hi;
};

uint32_t keyOf(uint64_t half) { return disDecodeOpcodeKey(&half); }
uint32_t opOf(uint64_t half) { return disIsaOpcodeWord(keyOf(half) << 20); }

uint64_t checkHigh(uint32_t mask) {
    uint64_t hi = 0;
    euSetField(hi, 32, 8, EU_CHECK >> 24);
    for (uint32_t t = 0; t < 8; ++t)
        if ((mask & (1u << t)) && kCheckBit[t] >= 0) euSetField(hi, uint32_t(kCheckBit[t]), 1, 1);
    return hi;
}

struct Writer {
    Word* out;
    uint32_t capacity;
    uint32_t count = 0;
    void put(const Word& w) {
        if (count < capacity) out[count] = w;
        ++count;
    }
};

void moveTargets(ScmDataStruct* ds, RcmpFixupList fixups, uint32_t from, uint32_t to) {
    for (uint32_t i = 0; fixups.records && i < fixups.count; ++i) {
        ScmFixupRecord& r = fixups.records[i];
        if (r.targetBundle == from && !r.targetBundleMoved) {
            r.targetBundle = to;
            r.targetBundleMoved = 1;
        }
    }
    if (!ds->callEntriesInUse || !ds->callEntries) return;
    for (uint32_t i = 0; i < ds->callEntryCount; ++i) {
        ScmCallEntry& e = ds->callEntries[i];
        if (e.codeWord == from && !(e.flags & SCM_CALL_ENTRY_MOVED)) {
            e.codeWord = to;
            e.flags |= SCM_CALL_ENTRY_MOVED;
        }
    }
}

void tag(Word& w, const PostGroup& g) {
    const uint32_t m = opOf(w.hi);
    if (postIsSample(m)) {
        euSetField(w.hi, kGe, 1, 0);
        euSetField(w.hi, kSre, 1, 0);
    }
    if (postIsLongLatency(m)) euSetField(w.hi, kGe, 1, 0);
    if (postIsLsOp(m)) euSetField(w.hi, kSre, 1, 0);
    for (uint32_t t = 0; t < 8; ++t) {
        if (!(g.tagTypes & (1u << t))) continue;
        euSetField(w.hi, t == POST_SMPSRC || t == POST_LSSRC ? kSre : kGe, 1, 1);
    }
}

}  // namespace

void postBuildCheckWord(const PostWaitNode* node, uint64_t word[2]) {
    word[0] = 0;
    euSetField(word[0], kDec, 3, 1);
    word[1] = checkHigh(node ? node->mask : 0);
}

int32_t postRebuildCode(ScmDataStruct* ds, void* code, PostState* st, uint32_t wordCount, uint32_t fromCompile) {
    ScmContext* ctx = ds->context;
    const bool issueDelays = ctx->optionValues[SCM_OPTION_ISSUE_DELAYS] != 0;
    const bool software = ctx->optionValues[SCM_OPTION_HW_DEPENDENCY_CHECK] == 0;
    // Room for the most a word can become: its NOP words, a CHECK in front,
    // the word, a displaced high instruction and a CHECK behind.
    uint64_t capacity = 1;
    for (uint32_t j = 0; j < wordCount; ++j) capacity += 4 + postNopWordsFor(st->groups[j].stall);
    void* p = nullptr;
    if (scmFailed(irAlloc(ctx, capacity * sizeof(Word) + 16, &p))) return SCM_E_OUTOFMEMORY;
    std::memset(p, 0, capacity * sizeof(Word) + 16);
    Writer out{static_cast<Word*>(p), uint32_t(capacity)};

    const RcmpFixupList fixups = fromCompile ? RcmpFixupList{ds->fixups, ds->fixupCount}
                                             : RcmpFixupList{ds->recompile.fixups, ds->recompile.fixupCount};
    auto* patches = static_cast<ScmConstPatchRecord*>(ds->shaderInfo->extraTable);
    const uint32_t patchCount = patches ? ds->shaderInfo->extraCount : 0;
    const auto remap = [&](uint32_t from, uint32_t to, uint32_t wordLevel) {
        rcmpRemapFixupRegister(ds, fixups, patches, patchCount, from, to, wordLevel);
    };

    const auto* old = static_cast<const uint8_t*>(code);
    uint32_t newPos = 0, oldPos = 0;
    // Words this pass drops (its own NOP and CHECK words from an earlier
    // run, the encoder's waits): a branch or entry that named one lands on
    // what the next group becomes, its NOP words and wait included.
    int64_t droppedFrom = -1;
    for (uint32_t j = 0; j < wordCount; ++j) {
        const PostGroup& g = st->groups[j];
        if (droppedFrom >= 0) {
            for (uint32_t d = uint32_t(droppedFrom); d < j; ++d) remap(d, out.count, 1);
            droppedFrom = -1;
        }
        const uint32_t groupStart = out.count;
        Word w;
        std::memcpy(&w.lo, old + uint64_t(j) * 16, 8);
        std::memcpy(&w.hi, old + uint64_t(j) * 16 + 8, 8);
        const bool displaced = g.checkInGroup && g.displaceHigh;

        if (issueDelays && !displaced) {
            euSetField(w.lo, kDec, 3, g.stall <= 0 ? 1 : 0);
            if (g.stall >= 2) {
                const uint32_t firstNop = out.count;
                // A NOP word issues up to four times; the word's own DEC 0
                // adds the last cycle.
                for (int32_t left = g.stall - 1; left > 0; left -= 4) {
                    Word nop{0, 0};
                    euSetField(nop.lo, kDec, 3, 1);
                    euSetField(nop.hi, 32, 8, EU_NOP >> 24);
                    euSetField(nop.hi, kRepeat, 2, uint32_t((left > 4 ? 4 : left) - 1));
                    out.put(nop);
                    ++newPos;
                }
                if (g.isTarget) moveTargets(ds, fixups, j, firstNop);
            }
        }

        uint32_t highWord = 0;
        bool dropped = false;
        Word moved{0, 0};
        if (!software) {
            highWord = out.count;
            out.put(w);
        } else {
            tag(w, g);
            const uint32_t m = opOf(w.hi);
            if (m == EU_CHECK && !euField(w.hi, kBld, 1) && !euField(w.hi, kRov, 1)) {
                // The encoder's own wait: recomputed here.
                if (keyOf(w.lo) != 0)
                    w.hi &= 3ull << kConstBank;
                else
                    dropped = true;
            } else if (m == EU_NOP) {
                dropped = true;
            }
            const PostWaitNode* front = postFindNode(g, 1);
            if (front && !g.checkInGroup) {
                if (g.checkBit) {
                    euSetField(w.lo, kChk, 1, 1);
                } else {
                    uint64_t c[2];
                    postBuildCheckWord(front, c);
                    out.put(Word{c[0], c[1]});
                    ++newPos;
                }
            } else if (front) {
                if (g.displaceHigh) {
                    if (postInRange(m, EU_B, EU_IFALLI)) {
                        moved = Word{0, w.hi};
                        euSetField(moved.hi, kPairMark, 1, 0);
                        euSetField(moved.hi, kCombined, 1, 0);
                    } else {
                        moved = Word{w.hi, w.hi & (3ull << kConstBank)};
                    }
                    // Neither word waits: the CHECK between them does.
                    euSetField(w.lo, kDec, 3, g.innerStall <= 0 ? 1 : 0);
                    euSetField(moved.lo, kDec, 3, g.innerStallAfter <= 0 ? 1 : 0);
                }
                w.hi = checkHigh(front->mask) | (w.hi & (3ull << kConstBank));
                euSetField(w.hi, kCombined, 1, 1);
            }
            highWord = out.count ? out.count - 1 : 0;
            if (!dropped) {
                highWord = out.count;
                out.put(w);
            }
        }

        for (uint32_t k = 0; k < g.instrCount; ++k) {
            remap(oldPos, newPos, 0);
            ++oldPos;
            const PostInstr& in = g.instrs[k];
            if (!(in.op == EU_NOP || (in.op == EU_CHECK && in.checkAll))) ++newPos;
            if (k == 0 && software && displaced) {
                highWord = out.count;
                out.put(moved);
                ++newPos;
            }
        }
        if (software && g.checkInGroup && !g.displaceHigh) ++newPos;

        if (const PostWaitNode* back = postFindNode(g, 0); software && back) {
            uint64_t c[2];
            postBuildCheckWord(back, c);
            out.put(Word{c[0], c[1]});
            ++newPos;
        }
        if (dropped && out.count == groupStart) {
            if (droppedFrom < 0) droppedFrom = j;
        } else {
            remap(j, highWord, 1);
        }
    }
    // Dropped words at the very end stay with the last word.
    for (int64_t d = droppedFrom; d >= 0 && d < int64_t(wordCount); ++d)
        remap(uint32_t(d), out.count ? out.count - 1 : 0, 1);

    rcmpResetFixups(ds, fixups, patches, patchCount);
    const uint32_t newWord = out.count > out.capacity ? out.capacity : out.count;
    if (const int32_t s = rcmpPatchBranchOffsets(ds, fixups, p, newWord); scmFailed(s)) {
        irFree(ctx, p);
        return s;
    }
    irFree(ctx, ds->shaderInfo->code);
    ds->shaderInfo->code = p;
    ds->shaderInfo->codeSize = newWord * 16;
    if (fromCompile) ds->codeWordCount = newWord;
    return SCM_OK;
}
