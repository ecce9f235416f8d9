// The rebuild every patch handler runs over the unpacked words, and the
// tables it grows. The old words are copied into the first half of the
// recompile code buffer (the second half held the base code, which is no
// longer needed once unpacked), so the handler can write the array in place.
#include "bec/recompile/rcmp_word_rewrite.h"

#include <cstring>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kLastPrivateSlot = 0xFFF;
constexpr uint32_t kWordsPerCodeWord = 3;
constexpr uint32_t kU64PerCodeWord = 2;
constexpr uint32_t kCodePatchGrowth = 8;

RcmpFixupList fixupsOf(ScmRecompileWork* work) { return RcmpFixupList{work->fixups, work->fixupCount}; }

ScmConstPatchRecord* patchesOf(ScmDataStruct* ds) {
    return ds->shaderInfo ? static_cast<ScmConstPatchRecord*>(ds->shaderInfo->extraTable) : nullptr;
}

uint32_t patchCountOf(ScmDataStruct* ds) { return ds->shaderInfo ? ds->shaderInfo->extraCount : 0; }

}  // namespace

RcmpRewrite::RcmpRewrite(ScmRecompileArgs* a, ScmDataStruct* d, ScmRecompileWork* w, uint64_t* words)
    : args(a), ds(d), work(w), dst_(words), capacity_(w->sizeEstimate * kWordsPerCodeWord + 1) {
    count_ = work->instrCount;
    auto* scratch = static_cast<uint64_t*>(ds->recompileCode);
    const uint64_t room = uint64_t(ds->recompileCodeCapacity) * kU64PerCodeWord;
    if (count_ > capacity_ || (count_ && (!scratch || count_ > room))) {
        failed_ = true;
        count_ = 0;
        return;
    }
    if (count_) std::memcpy(scratch, words, uint64_t(count_) * sizeof(uint64_t));
    src_ = scratch;
}

void RcmpRewrite::put(uint64_t w) {
    if (out_ >= capacity_) {
        failed_ = true;
        ++out_;
        return;
    }
    dst_[out_++] = w;
}

void RcmpRewrite::insert(uint64_t w) {
    // Both kinds of pair mark say the next word belongs to this group; an
    // inserted word must not become a partner it was never packed with.
    if (out_ && out_ <= capacity_) {
        const uint32_t link = euLinkOf(dst_[out_ - 1]);
        if (link == EU_LINK_MORE || link == EU_LINK_PAIR_SEPARATE) endGroup();
    }
    put(w);
}

void RcmpRewrite::copyAs(uint32_t i, uint64_t w) {
    put(w);
    rcmpRemapFixupRegister(ds, fixupsOf(work), patchesOf(ds), patchCountOf(ds), i, out_ - 1, 0);
}

void RcmpRewrite::copyAs(uint32_t i, uint64_t w, uint32_t to) {
    put(w);
    rcmpRemapFixupRegister(ds, fixupsOf(work), patchesOf(ds), patchCountOf(ds), i, to, 0);
}

void RcmpRewrite::copyEnteredAt(uint32_t i, uint64_t w, uint32_t to) {
    put(w);
    rcmpRemapFixupRegister(ds, fixupsOf(work), nullptr, 0, i, to, 0);
    rcmpRemapFixupRegister(ds, RcmpFixupList{nullptr, 0}, patchesOf(ds), patchCountOf(ds), i, out_ - 1, 0);
}

void RcmpRewrite::dropOld(uint32_t i) {
    rcmpRemapFixupRegister(ds, fixupsOf(work), patchesOf(ds), patchCountOf(ds), i, out_, 0);
}

int32_t RcmpRewrite::finish() {
    rcmpResetFixups(ds, fixupsOf(work), patchesOf(ds), patchCountOf(ds));
    if (out_ > capacity_)
        rcmpReportRebuildFailure(
            ds, "a patch needs %u instruction words, past the %u the recompile check made room for", out_, capacity_);
    if (failed_) return RCMP_E_HANDLER;
    work->instrCount = out_;
    return SCM_OK;
}

int32_t rcmpAddCodePatch(ScmDataStruct* ds, ScmRecompileWork* work, uint32_t kind, uint32_t pos, uint8_t count,
                         uint8_t kindByte, bool markShader) {
    ScmShaderInfo* info = ds->shaderInfo;
    if (info->extraCount >= work->codePatchCapacity || !info->extraTable) {
        // The check reserves one entry per patch it expects; a shader with
        // several exports of one kind needs more.
        const uint32_t capacity = info->extraCount + kCodePatchGrowth;
        void* p = nullptr;
        if (scmFailed(irAlloc(ds->context, uint64_t(capacity) * sizeof(ScmConstPatchRecord), &p)))
            return SCM_E_OUTOFMEMORY;
        std::memset(p, 0, uint64_t(capacity) * sizeof(ScmConstPatchRecord));
        if (info->extraCount && info->extraTable)
            std::memcpy(p, info->extraTable, uint64_t(info->extraCount) * sizeof(ScmConstPatchRecord));
        irFree(ds->context, info->extraTable);
        info->extraTable = p;
        work->codePatchCapacity = capacity;
    }
    ScmConstPatchRecord& e = static_cast<ScmConstPatchRecord*>(info->extraTable)[info->extraCount++];
    e = ScmConstPatchRecord{};
    e.kind = kind;
    e.instrIndex = pos;
    e.countByte = count;
    e.kindByte = kindByte;
    // The position is already the new one: the marks keep the moves of the
    // rewrite in progress off it.
    e.slotComp = SCM_PATCH_NUMBERED;
    if (markShader) ds->recompileFlags |= SCM_RECOMPILE_HAS_CODE_PATCHES;
    return SCM_OK;
}

namespace {

enum Operands : uint32_t {
    kDst = 1,
    kSrc0 = 2,
    kSrc1 = 4,
    kSrc2 = 8,
};

// Which fields of a word are register operands, by its opcode class.
uint32_t operandsOf(uint64_t w, uint32_t op) {
    // Waits, branches and immediates keep other things in those fields.
    if (op == EU_CHECK || op == EU_JUMP || op == EU_NOP || euInRange(op, EU_B, EU_IFALLI)) return 0;
    if (op == EU_MOVIMM || op == EU_MOVCIMM) return kDst;
    uint32_t m = 0;
    const bool noDst = op == EU_STU || op == EU_STT || op == EU_GM_ST || op == EU_PM_WR || op == EU_SM_WR ||
                       op == EU_CHECK || op == EU_JUMP || euInRange(op, EU_EMIT, EU_EMITSTL);
    if (!noDst) m |= kDst;
    if (!euField(w, 11, 1)) m |= kSrc0;
    if ((euIsTwoSourceAlu(op) || euIsThreeSourceFma(op) || op == EU_SEL) && !euField(w, 23, 1)) m |= kSrc1;
    if (op == EU_SEL || ((op == EU_BFE || euIsThreeSourceFma(op)) && !euField(w, 31, 1))) m |= kSrc2;
    return m;
}

void shiftField(uint64_t& w, uint32_t field, uint32_t low, uint32_t high, uint32_t offset) {
    const uint32_t r = rcmpReg(w, field);
    if (r >= low && r <= high && r < RCMP_FIRST_SPECIAL) w = rcmpWithReg(w, field, r + offset);
}

}  // namespace

void rcmpShiftRegisters(uint64_t* words, uint32_t from, uint32_t to, uint32_t low, uint32_t high, uint32_t offset) {
    for (uint32_t i = from; i < to; ++i) {
        uint64_t& w = words[i];
        if (euLinkOf(w) == EU_LINK_EXTENSION) continue;
        const uint32_t m = operandsOf(w, euOpcodeOfWord(w));
        if (m & kDst) shiftField(w, RCMP_DST, low, high, offset);
        if (m & kSrc0) shiftField(w, RCMP_SRC0, low, high, offset);
        if (m & kSrc1) shiftField(w, RCMP_SRC1, low, high, offset);
        if (m & kSrc2) shiftField(w, RCMP_SRC2, low, high, offset);
    }
}

uint32_t rcmpFindComponentEntry(const ScmComponentTable* table, uint32_t* slot, uint32_t* position, uint32_t semantic,
                                uint32_t index) {
    for (uint32_t i = *position; table->entries && i < table->count; ++i) {
        const ScmComponentEntry& e = table->entries[i];
        if (semantic != 255 && e.semantic != semantic) continue;
        if (index != 255 && e.semanticIndex != index) continue;
        if (e.slot == *slot) continue;
        *slot = e.slot;
        *position = i;
        return 1;
    }
    return 0;
}

int32_t rcmpAppendComponentEntry(ScmDataStruct* ds, ScmComponentTable* table, const ScmComponentEntry& entry) {
    const uint32_t n = table->count;
    if (n >= 255) return SCM_E_OUTOFMEMORY;  // the count is a byte
    void* p = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(n + 1) * sizeof(ScmComponentEntry), &p))) return SCM_E_OUTOFMEMORY;
    if (n && table->entries) std::memcpy(p, table->entries, uint64_t(n) * sizeof(ScmComponentEntry));
    irFree(ds->context, table->entries);
    table->entries = static_cast<ScmComponentEntry*>(p);
    table->entries[n] = entry;
    table->count = uint8_t(n + 1);
    if (entry.slot < 64) table->slotMask |= uint64_t(1) << entry.slot;
    return 1;
}

uint32_t rcmpUnpairEmitSource(RcmpRewrite& rw, uint32_t prev, uint32_t* temp, uint64_t emit, uint32_t* source,
                              uint32_t* split) {
    uint64_t* p = rw.at(prev);
    uint32_t result = 0;
    if (euLinkOf(emit) == EU_LINK_PAIR_SEPARATE) {
        *p = rcmpWithReg(*p, RCMP_DST, *temp);
        *source = *temp;
        *temp += 1;
        *split = 1;
        result = 1;
    } else if (rcmpReg(emit, RCMP_SRC0) == EU_REG_SFWDD && euField(emit, RCMP_S0S, 2) == 0) {
        if (rcmpReg(*p, RCMP_DST) == EU_REG_SFWDD && !euField(*p, 49, 1)) {
            *p = rcmpWithReg(*p, RCMP_DST, *temp);
            *temp += 1;
        }
        *source = rcmpReg(*p, RCMP_DST);
        result = 1;
    }
    *p = rcmpWithMark(*p, EU_LINK_LAST);
    return result;
}

bool rcmpSplitWritesTemp(uint64_t partner, uint64_t emit) {
    if (euLinkOf(emit) == EU_LINK_PAIR_SEPARATE) return true;
    return rcmpReg(emit, RCMP_SRC0) == EU_REG_SFWDD && euField(emit, RCMP_S0S, 2) == 0 &&
           rcmpReg(partner, RCMP_DST) == EU_REG_SFWDD && !euField(partner, 49, 1);
}

bool rcmpJoinedToPrevious(const uint64_t* words, uint32_t i) {
    const uint32_t link = euLinkOf(words[i]);
    return euLinkOf(words[i + 1]) == EU_LINK_PAIR_SEPARATE || link == EU_LINK_MORE || link == EU_LINK_PAIR_SEPARATE;
}

void rcmpCollectClobberedRegs(ScmDataStruct*, const uint64_t* words, uint32_t n, uint32_t base, uint32_t count,
                              RcmpRegisterSet* set, uint32_t at) {
    // Components of a vector wrap inside their aligned group of four.
    auto forWritten = [&](uint64_t w, auto&& fn) {
        const uint32_t key = rcmpKey(w);
        const uint32_t op = disIsaOpcodeWord(key << 20);
        if (op == EU_STU || op == EU_STT || op == EU_GM_ST || op == EU_PM_WR || op == EU_SM_WR) return;
        if (euLinkOf(w) == EU_LINK_EXTENSION) return;
        const uint32_t d = rcmpReg(w, RCMP_DST);
        if (d >= RCMP_FIRST_SPECIAL) return;
        // A sample's highest component is where the encoder puts it (bits 23-24).
        const uint32_t c = rcmpIsSample(key) ? uint32_t(euField(w, 23, 2)) : uint32_t(euField(w, RCMP_RPT, 2));
        for (uint32_t i = 0; i <= c; ++i) fn((d & ~3u) | ((d + i) & 3u));
    };
    for (uint32_t k = n; k-- > 0;) {
        forWritten(words[k], [&](uint32_t r) {
            if (r >= base && r < base + count && r < RCMP_FIRST_SPECIAL) set->bits[r / 32] |= 1u << (r % 32);
        });
    }
    forWritten(words[at], [&](uint32_t r) { set->bits[r / 32] &= ~(1u << (r % 32)); });
}

void rcmpEmitRegisterSpill(RcmpRewrite& rw, uint32_t save, const RcmpRegisterSet& set) {
    ScmDataStruct* ds = rw.ds;
    uint32_t slot = ds->nextPrivateSlot ? ds->nextPrivateSlot : SCM_FIRST_PATCH_SAVE_SLOT;
    bool emitted = false;
    for (uint32_t r = 0; r < RCMP_FIRST_SPECIAL; ++r) {
        if (!(set.bits[r / 32] & (1u << (r % 32)))) continue;
        // A save word addresses 4096 slots: one past them would land on an
        // earlier save and give another register's value back.
        if (slot > kLastPrivateSlot) {
            rw.refuse();
            return;
        }
        uint64_t w = save ? 0x000000D500800000ull : 0x000000D400800000ull;
        euSetField(w, 0, 16, slot);
        w = rcmpWithReg(w, RCMP_DST, r);
        euSetField(w, 24, 8, 0x40);
        rw.insert(w);
        ++slot;
        emitted = true;
    }
    // The restore reads the slots its save wrote; only then are they free
    // for the next pair.
    if (!save && emitted) ds->nextPrivateSlot = slot;
    if (save || emitted) ds->usesPrivateMemory = 1;
}

namespace {

constexpr uint32_t kFirstPredicate = 209, kLastPredicate = 222;
constexpr uint32_t kFlagPredicates = 12;

bool writesFlags(uint64_t w, uint32_t op) {
    return euField(w, 52, 1) && (euIsTwoSourceAlu(op) || euIsThreeSourceFma(op) || euIsOneSourceForm(op));
}

// Calls `fn` with every field of a word that names a predicate register.
template <typename Fn>
void forEachPredicateField(uint64_t w, Fn&& fn) {
    if (euLinkOf(w) == EU_LINK_EXTENSION) return;
    const uint32_t op = euOpcodeOfWord(w);
    const uint32_t m = operandsOf(w, op);
    auto named = [](uint32_t r) { return r >= kFirstPredicate && r <= kLastPredicate; };
    if ((m & kDst) && named(rcmpReg(w, RCMP_DST))) fn(RCMP_DST);
    if ((m & kSrc0) && !euField(w, RCMP_S0S, 2) && named(rcmpReg(w, RCMP_SRC0))) fn(RCMP_SRC0);
    if ((m & kSrc1) && !euField(w, 22, 2) && named(rcmpReg(w, RCMP_SRC1))) fn(RCMP_SRC1);
    if ((m & kSrc2) && named(rcmpReg(w, RCMP_SRC2))) fn(RCMP_SRC2);
}

}  // namespace

bool rcmpCollectUsedPredicates(const uint64_t* words, uint32_t first, uint32_t end, uint32_t* table) {
    bool flags = false;
    for (uint32_t i = first; i < end; ++i) {
        const uint64_t w = words[i];
        forEachPredicateField(w, [&](uint32_t field) { table[rcmpReg(w, field) & 15] = 1; });
        if (euLinkOf(w) == EU_LINK_EXTENSION) continue;
        const uint32_t own = uint32_t(euField(w, RCMP_PRED, 4));
        if (own) table[own] = 1;
        if (writesFlags(w, euOpcodeOfWord(w))) flags = true;
    }
    if (flags)
        for (uint32_t i = kFlagPredicates; i < RCMP_PREDICATES; ++i) table[i] = 1;
    return flags;
}

namespace {

uint32_t lowestFree(const uint32_t* table) {
    for (uint32_t i = 1; i < RCMP_PREDICATES; ++i)
        if (!table[i]) return i;
    return RCMP_PREDICATES - 1;
}

}  // namespace

uint32_t rcmpLacksFreePredicates(uint32_t low, uint32_t high, const uint32_t* table) {
    const uint32_t i = lowestFree(table);
    return high - low + 1 > RCMP_PREDICATES - 1 - i ? 1 : 0;
}

void rcmpRenumberBlockPredicates(uint64_t* words, uint32_t first, uint32_t end, uint32_t low, uint32_t high,
                                 const uint32_t* table) {
    const uint32_t b = lowestFree(table);
    auto moved = [&](uint32_t index) { return (b + index - low) & 15; };
    for (uint32_t i = first; i < end; ++i) {
        uint64_t& w = words[i];
        const uint64_t original = w;
        forEachPredicateField(original, [&](uint32_t field) {
            const uint32_t index = rcmpReg(original, field) & 15;
            if (index >= low && index <= high) w = rcmpWithReg(w, field, RCMP_FIRST_SPECIAL | moved(index));
        });
        if (euLinkOf(original) == EU_LINK_EXTENSION) continue;
        const uint32_t own = uint32_t(euField(original, RCMP_PRED, 4));
        if (own >= low && own <= high) euSetField(w, RCMP_PRED, 4, moved(own));
    }
}

namespace {

constexpr uint64_t kSavePredicate = 0x00000052000000D1ull;     // MOV r = P
constexpr uint64_t kRestorePredicate = 0x0000D15200000000ull;  // MOV P = r

uint64_t move(uint64_t op, uint32_t dst, uint32_t src) {
    return rcmpWithReg(rcmpWithReg(op, RCMP_DST, dst), RCMP_SRC0, src);
}

}  // namespace

void rcmpSavePredicatesToRegs(RcmpRewrite& rw, uint32_t index, uint32_t reg, uint32_t* table, uint32_t single) {
    const uint32_t count = single ? 1 : 2;
    for (uint32_t k = 0; k < count; ++k) {
        rw.insert(move(kSavePredicate, reg - 1 - k, RCMP_FIRST_SPECIAL + index + k));
        if (table && index + k < RCMP_PREDICATES) table[index + k] = 0;
    }
}

void rcmpRestorePredicatesFromRegs(RcmpRewrite& rw, uint32_t index, uint32_t reg, uint32_t single) {
    const uint32_t count = single ? 1 : 2;
    for (uint32_t k = 0; k < count; ++k)
        rw.insert(move(kRestorePredicate, RCMP_FIRST_SPECIAL + index + k, reg - 1 - k));
}

namespace {

constexpr uint64_t kSrgbCompareLe = 0x0000D10860000000ull;  // FCMP P1 = c <= threshold
constexpr uint64_t kSrgbMultiply = 0x0000000300000000ull;
constexpr uint64_t kSrgbAdd = 0x0000000200000000ull;
constexpr uint64_t kSrgbLog = 0x000000F300000000ull;
constexpr uint64_t kSrgbExp = 0x000000F400000000ull;
constexpr uint64_t kSrgbSelect = 0x000000010D100000ull;  // SEL c = P1 ? linear : curve

// Component j of the vector at src.
uint32_t componentReg(uint32_t src, uint32_t j, bool linear) {
    return linear ? src + j : (src & ~3u) | ((src + j) & 3u);
}

}  // namespace

uint32_t rcmpEmitSrgbExactBlock(RcmpRewrite& rw, uint32_t src, uint32_t mask, const uint32_t* table, uint32_t pred,
                                uint32_t negate, uint32_t c, uint32_t* counter, bool linear, bool withAlpha,
                                uint32_t blockPred, bool renumber) {
    const uint32_t start = rw.pos();
    for (uint32_t j = 0; j < (withAlpha ? 4u : 3u); ++j) {
        if (!((mask >> j) & 1)) continue;
        const uint32_t x = componentReg(src, j, linear);
        const uint32_t first = rw.pos();
        rw.insert(rcmpOp3(kSrgbCompareLe, blockPred, x, c));
        rw.insert(rcmpOp3(kSrgbMultiply, c + 6, x, c + 1));
        rw.insert(rcmpOp3(kSrgbAdd, c + 7, x, c + 2));
        rw.insert(rcmpOp3(kSrgbMultiply, c + 7, c + 7, c + 3));
        rw.insert(rcmpOp3(kSrgbLog, c + 7, c + 7, 0));
        rw.insert(rcmpOp3(kSrgbMultiply, c + 7, c + 7, c + 4));
        rw.insert(rcmpOp3(kSrgbExp, c + 7, c + 7, 0));
        rw.insert(rcmpWithReg(rcmpOp3(kSrgbSelect, x, c + 6, c + 7), RCMP_SRC2, blockPred));
        if (rw.failed()) break;
        if (renumber) rcmpRenumberBlockPredicates(rw.at(0), first, rw.pos(), 1, 1, table);
        // The sample's own predicate goes on the select after the
        // renumbering, which must not move it.
        uint64_t& sel = *rw.at(rw.pos() - 1);
        euSetField(sel, RCMP_PRED, 4, pred);
        euSetField(sel, RCMP_PRED + 4, 1, negate);
    }
    if (counter) *counter += 1;
    return rw.pos() - start;
}

uint32_t rcmpEmitSrgbPowBlock(RcmpRewrite& rw, uint32_t src, uint32_t mask, uint32_t c, uint32_t* counter, bool linear,
                              bool withAlpha) {
    const uint32_t start = rw.pos();
    for (uint32_t j = 0; j < (withAlpha ? 4u : 3u); ++j) {
        if (!((mask >> j) & 1)) continue;
        const uint32_t x = componentReg(src, j, linear);
        rw.insert(rcmpOp3(kSrgbLog, c, x, 0));
        rw.insert(rcmpOp3(kSrgbMultiply, c, c, c + 3));
        rw.insert(rcmpOp3(kSrgbExp, x, c, 0));
    }
    if (counter) *counter += 1;
    return rw.pos() - start;
}
