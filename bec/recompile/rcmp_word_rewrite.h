// What every patch handler shares: the rebuild of the word list from a copy
// in the scratch area (moving the fixups and code-patch entries of every word
// it copies, never letting a group run on over an inserted word), the fields
// of an unpacked word, and the instance tables the handlers grow.
#pragma once

#include <cstdint>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_data_struct.h"

// Fields of an unpacked instruction word.
constexpr uint32_t RCMP_SRC0 = 0, RCMP_SRC1 = 12, RCMP_SRC2 = 20, RCMP_DST = 40;
constexpr uint32_t RCMP_REG_BITS = 8;
constexpr uint32_t RCMP_S0S = 10;       // source-0 select (2 bits)
constexpr uint32_t RCMP_RPT = 50;       // repeat count (2 bits): components - 1
constexpr uint32_t RCMP_OFFSET = 52;    // an export's component offset (2 bits)
constexpr uint32_t RCMP_SAT = 54;       // saturate; on a fetch, the last of its run
constexpr uint32_t RCMP_PRED = 56;      // the word's own predicate (5 bits with its negate)
constexpr uint32_t RCMP_MAJOR = 32;     // major code (8 bits)
constexpr uint32_t RCMP_MODIFIER = 48;  // modifier byte
constexpr uint32_t RCMP_FIRST_SPECIAL = 208;
constexpr uint32_t RCMP_P7 = 215;   // the live-pixel mask
constexpr uint32_t RCMP_ONE = 211;  // the constant one (source select 1)

inline uint32_t rcmpKey(uint64_t w) { return disDecodeOpcodeKey(&w); }
inline uint32_t rcmpReg(uint64_t w, uint32_t field) { return uint32_t(euField(w, field, RCMP_REG_BITS)); }
inline uint64_t rcmpWithReg(uint64_t w, uint32_t field, uint32_t reg) {
    euSetField(w, field, RCMP_REG_BITS, reg);
    return w;
}
inline uint64_t rcmpWithMark(uint64_t w, uint32_t mark) {
    euSetField(w, 62, 2, mark);
    return w;
}
// Three registers of a word: destination, source 0 and source 1.
inline uint64_t rcmpOp3(uint64_t op, uint32_t d, uint32_t a, uint32_t b) {
    return rcmpWithReg(rcmpWithReg(rcmpWithReg(op, RCMP_DST, d), RCMP_SRC0, a), RCMP_SRC1, b);
}
// The closing JUMP of a program (offset 0); an extension word is no
// instruction of its own.
inline bool rcmpIsEndJump(uint64_t w) {
    return euLinkOf(w) != EU_LINK_EXTENSION && rcmpKey(w) == (EU_JUMP >> 20) && euField(w, 13, 17) == 0;
}
// The entry of a component table with this semantic and component, or -1.
inline int32_t rcmpFindInput(const ScmComponentTable& t, uint32_t semantic, uint32_t component) {
    for (uint32_t i = 0; t.entries && i < t.count; ++i)
        if (t.entries[i].semantic == semantic && t.entries[i].component == component) return int32_t(i);
    return -1;
}
inline uint32_t rcmpRoundUp4(uint32_t v) { return (v + 3) & ~3u; }
// Component c of the vector whose first component is in register `base`:
// the components wrap within their group of four.
inline uint32_t rcmpComponent(uint32_t base, uint32_t c) { return (base & ~3u) | ((base + c) & 3u); }
inline bool rcmpIsSample(uint32_t key) { return key >= (EU_SAMP >> 20) && key <= (EU_SAMP_LOD >> 20); }

// One handler's rebuild of the word array. The old words are read from the
// scratch copy; inserted and copied words go to the array in order. Every
// write is bounded: a rebuild that would pass the room the recompiler gave
// (three words per code word of the estimate) is refused at the end.
class RcmpRewrite {
public:
    RcmpRewrite(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words);

    uint32_t oldCount() const { return count_; }
    uint64_t old(uint32_t i) const { return src_[i]; }
    const uint64_t* oldWords() const { return src_; }
    uint32_t pos() const { return out_; }
    // The word last written (0 before any).
    uint64_t last() const { return out_ && out_ <= capacity_ ? dst_[out_ - 1] : 0; }
    uint64_t* at(uint32_t p) { return p < capacity_ ? &dst_[p] : &spare_; }

    // A new word: the group the previous word opened ends before it.
    void insert(uint64_t w);
    // A word that stays in the group the previous word opened.
    void insertPaired(uint64_t w) { put(w); }
    // An existing word at its new place, with its fixups and code patches.
    void copy(uint32_t i) { copyAs(i, src_[i]); }
    void copyAs(uint32_t i, uint64_t w);
    // The same, with what pointed at the old word moved to `to` instead (the
    // first word inserted for it).
    void copyAs(uint32_t i, uint64_t w, uint32_t to);
    // The same, with branches to the old word moved to `to` while its
    // code-patch entries stay on the word itself (saves put in front of it).
    void copyEnteredAt(uint32_t i, uint64_t w, uint32_t to);
    // An old word left out: what pointed at it moves to the next word written.
    void dropOld(uint32_t i);
    // Takes back the word last written (a dropped partner).
    void dropLast() {
        if (out_) --out_;
    }
    // Ends the group of the word last written.
    void endGroup() {
        if (out_ && out_ <= capacity_) dst_[out_ - 1] = rcmpWithMark(dst_[out_ - 1], EU_LINK_LAST);
    }

    // Resets the marks of the moves and stores the new count; 0, or a
    // negative result when the words did not fit.
    int32_t finish();
    bool failed() const { return failed_; }
    // Refuses the rebuild: finish() reports the handler failed.
    void refuse() { failed_ = true; }

    ScmRecompileArgs* args;
    ScmDataStruct* ds;
    ScmRecompileWork* work;

private:
    void put(uint64_t w);

    const uint64_t* src_ = nullptr;
    uint64_t* dst_;
    uint32_t count_ = 0;
    uint32_t out_ = 0;
    uint32_t capacity_;
    uint64_t spare_ = 0;
    bool failed_ = false;
};

// The new instance's code-patch table, grown when full: an entry of `kind`
// at the new word position `pos` (not moved again by the rewrite in
// progress); `markShader` tells the driver the instance has such entries.
// 0 or 0x8007000E.
int32_t rcmpAddCodePatch(ScmDataStruct* ds, ScmRecompileWork* work, uint32_t kind, uint32_t pos, uint8_t count,
                         uint8_t kindByte, bool markShader = true);

// Adds `offset` to every general-register operand in [low, high] of the
// words [from, to), by what the opcode class of each word has as registers.
void rcmpShiftRegisters(uint64_t* words, uint32_t from, uint32_t to, uint32_t low, uint32_t high, uint32_t offset);
// From `*position` on, the first entry with the semantic (255: any) and
// index (255: any) whose slot differs from `*slot`; 1 with its slot and
// position, else 0.
uint32_t rcmpFindComponentEntry(const ScmComponentTable* table, uint32_t* slot, uint32_t* position, uint32_t semantic,
                                uint32_t index);
// Appends one entry through the client; 1, or 0x8007000E.
int32_t rcmpAppendComponentEntry(ScmDataStruct* ds, ScmComponentTable* table, const ScmComponentEntry& entry);
// Splits an export from the word it is paired with so that words can go
// between them. `prev` is the output position of that word; `temp` the next
// free temporary (advanced when one is taken). 1 with the register the
// export should read in `*source`, 0 when its source is neither.
uint32_t rcmpUnpairEmitSource(RcmpRewrite& rw, uint32_t prev, uint32_t* temp, uint64_t emit, uint32_t* source,
                              uint32_t* split);

// Whether splitting `emit` from `partner` (the word before it, in its group)
// makes the partner write a temporary of the handler's.
bool rcmpSplitWritesTemp(uint64_t partner, uint64_t emit);
// Whether old word i + 1 is joined to old word i.
bool rcmpJoinedToPrevious(const uint64_t* words, uint32_t i);

// Register saves around inserted code that needs registers the program
// already uses. A set is 208 bits, one per general register.
struct RcmpRegisterSet {
    uint32_t bits[7];
};
// Marks the registers of [base, base + count) that words [0, n) write, less
// those the word at `at` writes.
void rcmpCollectClobberedRegs(ScmDataStruct* ds, const uint64_t* words, uint32_t n, uint32_t base, uint32_t count,
                              RcmpRegisterSet* set, uint32_t at);
// One private-memory save (save 1) or restore (0) word per register of the
// set, inserted into the rewrite.
void rcmpEmitRegisterSpill(RcmpRewrite& rw, uint32_t save, const RcmpRegisterSet& set);

// Predicates P1-P14 (registers 209-222) in inserted blocks. A table has an
// entry per predicate index 0-15, nonzero when in use.
constexpr uint32_t RCMP_PREDICATES = 16;
// Marks every predicate words [first, end) name; a word that writes the
// condition flags marks P12-P15, where they live. Returns whether one did.
bool rcmpCollectUsedPredicates(const uint64_t* words, uint32_t first, uint32_t end, uint32_t* table);
// 1 when predicates low..high cannot move onto free ones (P15 is never given out).
uint32_t rcmpLacksFreePredicates(uint32_t low, uint32_t high, const uint32_t* table);
// Moves predicates low..high of words [first, end) onto the first free one.
void rcmpRenumberBlockPredicates(uint64_t* words, uint32_t first, uint32_t end, uint32_t low, uint32_t high,
                                 const uint32_t* table);
// Keeps predicate `index` (and `index + 1` unless `single`) in general
// registers reg - 1 (and reg - 2) while a block needs them, and marks them
// free in the table; the restore puts them back from the same registers.
void rcmpSavePredicatesToRegs(RcmpRewrite& rw, uint32_t index, uint32_t reg, uint32_t* table, uint32_t single);
void rcmpRestorePredicatesFromRegs(RcmpRewrite& rw, uint32_t index, uint32_t reg, uint32_t single);

// The sRGB-to-linear blocks of the components in `mask` (bit j component j;
// alpha only `withAlpha`) of the vector at `src`. The exact curve reads its
// five constants at consts .. consts + 4 and works in consts + 6 and
// consts + 7 under predicate `blockPred` (already chosen and saved by the
// caller when none is free), moved onto the first free predicate of `table`
// when `renumber`; the select carries the sample's own predicate (`pred`,
// `negate`). The power form raises each component to the exponent in
// consts + 3 through consts. Both return the words emitted and count the
// block in `*counter`.
uint32_t rcmpEmitSrgbExactBlock(RcmpRewrite& rw, uint32_t src, uint32_t mask, const uint32_t* table, uint32_t pred,
                                uint32_t negate, uint32_t consts, uint32_t* counter, bool linear, bool withAlpha,
                                uint32_t blockPred, bool renumber);
uint32_t rcmpEmitSrgbPowBlock(RcmpRewrite& rw, uint32_t src, uint32_t mask, uint32_t consts, uint32_t* counter,
                              bool linear, bool withAlpha);

// The wrap block of one texture-coordinate slot of the pass-through geometry
// program: the coordinates of the later vertices moved by the shortest step
// from the first vertex on the components the wrap word's nibble (of the
// slot's semantic index) marks. `firstComponent` is the table position of
// the slot's first entry, `stride` the register groups per vertex,
// `inputReg` the slot's register. Nothing when the nibble marks none.
void rcmpEmitGsInputBlock(RcmpRewrite& rw, const ScmComponentTable& in, uint32_t vertices, uint32_t wrapWord,
                          uint32_t slot, uint32_t firstComponent, uint32_t stride, uint32_t inputReg);

// The blend of an advanced equation (5 darken ... 19 HSL luminosity) of the
// premultiplied colour in `color` over the one in `dest`, into `color`;
// registers t .. t + 31 other than the two colours are its scratch.
void rcmpEmitAdvancedBlend(RcmpRewrite& rw, uint32_t equation, uint32_t t, uint32_t color, uint32_t dest);

// The lowest marked slot whose alias field names `slot`: 1 and its index.
uint32_t rcmpFindSamplerAlias(uint32_t mask, uint64_t nibbles, uint32_t slot, uint32_t* index);
