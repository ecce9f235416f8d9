// The stage link block: outputs of the stage that feeds the rasteriser
// routed to the fragment stage's input registers, the stage-interface
// counts, and the sizes of the stages' on-chip buffers. Blocks are cached
// per combination of bound instances (by their numbers), so consecutive
// draws with the same stages send nothing.
#include "gl/hw/stm_stage_link.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "core/services/scm_records.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/stm_shader.h"
#include "gl/shader/program_link_info.h"

namespace {

// Dwords of the block, by what they hold.
namespace lw {
constexpr uint32_t kOutputCount = 1;      // bits 12-17 output registers, 22-24 buffer class
constexpr uint32_t kBases = 4;            // two dwords of 16-bit buffer bases
constexpr uint32_t kSizes = 7;            // two dwords of 16-bit buffer sizes
constexpr uint32_t kTessEval = 10;        // bits 6-11 register count, 16-18 class
constexpr uint32_t kTessControlA = 13;    // bits 0-5, 6-11
constexpr uint32_t kBufferClass = 16;     // bits 7-9
constexpr uint32_t kTessControlB = 19;    // bits 0-5, 6-11
constexpr uint32_t kTessControlC = 21;    // bits 0-5, 6-11, 12-17, 18-28
constexpr uint32_t kGeometryIn = 23;      // bits 0-5
constexpr uint32_t kLinked = 26;          // bits 0-5 linked count, 17-25 vertex budget
constexpr uint32_t kDepthCode = 29;       // bits 14-16
constexpr uint32_t kInputFill = 35;       // twelve dwords, one byte a register
constexpr uint32_t kInterface = 48;       // the fragment interface word
constexpr uint32_t kInputControl = 50;    // k, special flags, point divisor
constexpr uint32_t kPositionLinked = 53;  // value; its mask in 54
constexpr uint32_t kPrimitive = 56;       // bits 0-5 class, 6-11 count
constexpr uint32_t kTessFactor = 58;
constexpr uint32_t kSlotTargets = 60;   // twelve dwords, 6 bits a slot
constexpr uint32_t kSlotModes = 73;     // three dwords, 2 bits a slot
constexpr uint32_t kSlotMasks = 77;     // six dwords, 4 bits a slot
constexpr uint32_t kPointSize = 84;     // bit 12
constexpr uint32_t kUnlinked = 87;      // bits 0-6, 7-8, 9, 10
constexpr uint32_t kSpecialCodes = 90;  // bits 0-5
constexpr uint32_t kCullBits = 92;      // bits 0-7: the packed distance bits that cull
constexpr uint32_t kSecondSlot = 97;    // bits 0-5, 6-11
constexpr uint32_t kRemap = 99;         // twelve dwords, 6 bits a register
constexpr uint32_t kLastFill = 112;
}  // namespace lw

// The template: every register write's header, the masks of the masked
// forms, data zero.
constexpr uint32_t kTemplate[kStageLinkWords] = {
    0x41802E02, 0, 0x01C3F000,  // 0: block 3 reg 0x0B, output count and buffer class
    0x41801002, 0, 0,           // 3: block 3 reg 0x04, buffer bases
    0x41801802, 0, 0,           // 6: block 3 reg 0x06, buffer sizes
    0x41803E02, 0, 0x0007CFC0,  // 9: block 3 reg 0x0F, tessellation-evaluation count and class
    0x41804202, 0, 0x00000FFF,  // 12: block 3 reg 0x10, tessellation-control counts
    0x41803202, 0, 0x00000380,  // 15: block 3 reg 0x0C, buffer class
    0x41803401, 0,              // 18: block 3 reg 0x0D
    0x41803801, 0,              // 20: block 3 reg 0x0E
    0x41804A02, 0, 0x0000003F,  // 22: block 3 reg 0x12, geometry input count
    0x41804E02, 0, 0x03FE003F,  // 25: block 3 reg 0x13, linked count, vertex budget
    0x41804602, 0, 0x0001C000,  // 28: block 3 reg 0x11, buffer depth code
    0,          0, 0,           // 31: unused
    0x4B004C0C, 0, 0,          0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 34: block 22 reg 0x13, input fill
    0x4B000001, 0,                                            // 47: block 22 reg 0x00, interface word
    0x42000602, 0, 0x01FFC1FF,                                // 49: block 4 reg 0x01, input control
    0x41800A02, 0, 0x00001000,                                // 52: block 3 reg 0x02, position and count
    0x4A800401, 0,                                            // 55: block 21 reg 0x01, primitive class
    0x4000DC01, 0,                                            // 57: block 0 reg 0x37, tessellation factor
    0x4180840C, 0, 0,          0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 59: block 3 reg 0x21, slot targets
    0x4180B403, 0, 0,          0,                             // 72: block 3 reg 0x2D, slot modes
    0x4180C006, 0, 0,          0, 0, 0, 0,                    // 76: block 3 reg 0x30, slot masks
    0x42000202, 0, 0x00001000,                                // 83: block 4 reg 0x00, point size linked
    0x42000A02, 0, 0x000007FF,                                // 86: block 4 reg 0x02, unlinked inputs
    0x4B000401, 0,                                            // 89: block 22 reg 0x01, special codes
    0x4B000801, 0,                                            // 91: block 22 reg 0x02
    0x4B000C02, 0, 0,                                         // 93: block 22 reg 0x03
    0x4B001401, 0,                                            // 96: block 22 reg 0x05
    0x4B00180C, 0, 0,          0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 98: block 22 reg 0x06, register remap
    0x4B004801, 0,                                            // 111: block 22 reg 0x12
};

constexpr uint32_t kUnusedRegister = 0x95;

uint32_t bits(uint32_t w, uint32_t lo, uint32_t n) { return (w >> lo) & ((1u << n) - 1); }
void setBits(uint32_t& w, uint32_t lo, uint32_t n, uint32_t v) {
    const uint32_t m = ((1u << n) - 1) << lo;
    w = (w & ~m) | ((v << lo) & m);
}
void setBit(uint32_t& w, uint32_t bit, bool on) { setBits(w, bit, 1, on ? 1 : 0); }

const ScmComponentEntry* outputs(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.outputTable.entries; }
uint32_t outputCount(const STM_SHADER_INSTANCE_V7Q* s) {
    return s->desc.outputTable.entries ? s->desc.outputTable.count : 0;
}
uint32_t inputCount(const STM_SHADER_INSTANCE_V7Q* s) {
    return s->desc.inputTable.entries ? s->desc.inputTable.count : 0;
}
uint32_t outputRegisters(const STM_SHADER_INSTANCE_V7Q* s) { return s ? s->desc.outputRegCount : 0; }
bool writesPosition(const STM_SHADER_INSTANCE_V7Q* s) { return s && (s->outputFeature[0] & 0x01); }

// The special outputs the analysis records: the position, point-size and
// second point-size registers, then the table positions of the three
// special outputs (kinds 22, 23 and 63).
uint32_t positionSlot(const STM_SHADER_INSTANCE_V7Q* s) { return s->specialOutputPos[0]; }
uint32_t pointSizeSlot(const STM_SHADER_INSTANCE_V7Q* s) { return s->specialOutputPos[1]; }
uint32_t secondPointSizeSlot(const STM_SHADER_INSTANCE_V7Q* s) { return s->specialOutputPos[2]; }

// The three special outputs in the order their component codes are kept:
// the flag bit of the output byte, the table position, the interface bit.
struct SpecialOutput {
    uint8_t flagBit;
    uint8_t position;
    uint8_t interfaceBit;
};
constexpr SpecialOutput kSpecials[3] = {{2, 3, 22}, {5, 4, 23}, {3, 5, 24}};

// Tessellation counts of a hull instance: the patch's two count words,
// the packed control-point field and the output count.
struct HullCounts {
    uint32_t p, q, w, o;
};
HullCounts hullCounts(const STM_SHADER_INSTANCE_V7Q* s) {
    return {s->desc.typeWords[2], s->desc.typeWords[3], s->desc.typeWords[0] & 0xFFFF, s->desc.outputRegCount};
}
uint32_t geometryVertexCount(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.typeWords[2]; }
uint32_t geometryTopology(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.typeWords[1]; }

uint32_t primitiveCode(const StageSet* set) { return bits(set->countField, 2, 8); }

// ---- Output limits: the tessellation factor word and the control-stage counts.
void setOutputLimits(const StageLinkContext* link, const StageSet* set, uint32_t* b) {
    b[lw::kTessFactor] = link->tessFactorOverride ? link->tessFactorOverride : set->tessEval ? 16 : 64;
    if (!set->tessEval || !set->tessControl) return;
    HullCounts h = hullCounts(set->tessControl);
    if (stmFlagByte(set->tessControl, 0) & 0x10) h.p = h.q = hullCounts(set->tessEval).p;
    uint32_t k = bits(h.w, 0, 6);
    const uint32_t c = bits(set->countField, 4, 6);
    if (c) {
        k = c;
        if (stmFlagByte(set->tessControl, 0) & 0x10) setBits(h.w, 6, 6, c);
    }
    setBits(b[lw::kTessControlB], 0, 6, k);
    setBits(b[lw::kTessControlB], 6, 6, k ? h.p + 1 : 0);
    const uint32_t d = bits(h.w, 6, 6);
    const uint32_t e = d ? h.q + 1 : 0;
    const uint32_t t = d ? e * ((d + 3) / 4) : 0;
    setBits(b[lw::kTessControlC], 0, 6, d);
    setBits(b[lw::kTessControlC], 6, 6, e);
    setBits(b[lw::kTessControlC], 12, 6, h.o + 1);
    setBits(b[lw::kTessControlC], 18, 11, t + (h.o + 4) / 4);
    setBits(b[lw::kTessControlA], 0, 6, d);
    setBits(b[lw::kTessControlA], 6, 6, e);
}

// Results of the slot assignment.
struct LinkResult {
    uint32_t linked, first, registers;
};

LinkResult linkDirect(const StageLinkContext* link, const StageSet* set, uint32_t* b) {
    uint32_t cls;
    if (set->geometry)
        cls = stmGeometryTopologyClass(geometryTopology(set->geometry));
    else if (set->tessControl)
        cls = stmTessTopologyClass(hullCounts(set->tessControl).w >> 12);
    else
        cls = stmPrimitiveClass_v7q(link->chipCode, primitiveCode(set));
    const uint32_t count = set->directCount ? *set->directCount : 0;
    setBits(b[lw::kPrimitive], 0, 6, cls);
    setBits(b[lw::kPrimitive], 6, 6, count);
    return {count, 0, count};
}

LinkResult linkOutputsOnly(const StageSet* set, const STM_SHADER_INSTANCE_V7Q* f, uint32_t* b) {
    uint32_t reg = 0, c = 0;
    const auto slot = [&](uint32_t s, uint32_t mask, uint32_t mode) {
        if (s < kStageLinkSlots) stmSetLinkSlotBits(b, s, mask, reg, mode);
        ++reg;
    };
    if (writesPosition(f)) slot(positionSlot(f), 0xF, 0);
    c = 1;
    if ((f->outputFeature[0] & 0x02) && !(set->codeByte & kStageSetNoPointSize)) {
        slot(pointSizeSlot(f), 1, 0);
        c = 2;
        setBit(b[lw::kPointSize], 12, true);
    }
    if (f->outputFeature[1] & 0x01) {
        slot(secondPointSizeSlot(f), 1, 1);
        c = 2;
    }
    if (f->outputFeature[0] & 0x04) {
        const uint32_t pos = f->specialOutputPos[kSpecials[0].position];
        if (pos < outputCount(f)) {
            const ScmComponentEntry& e = outputs(f)[pos];
            slot(stmEntryRegister(e), 1u << (e.component & 3), 0);
        }
        setBits(b[lw::kInterface], 25, 6, 1);
        setBits(b[lw::kSpecialCodes], 0, 2, 0);
        setBit(b[lw::kInterface], 22, true);
    }
    setBits(b[lw::kSecondSlot], 0, 6, 0);
    if (c == 2) setBits(b[lw::kSecondSlot], 6, 6, 1);
    return {reg - c, c, 0};
}

// ---- Slot assignment with a fragment stage.

// Fragment input kinds that are never linked to an output.
bool neverLinked(uint32_t kind) {
    switch (kind) {
    case 0:
    case 29:
    case 32:
    case 35:
    case 37:
    case 58:
    case 59:
    case SCM_SEMANTIC_TARGET_COLOUR:
    case 67: return true;
    default: return false;
    }
}
// Every fragment input but the system values takes part in the link,
// whatever its interpolation: the back end marks every interpolated input
// in bits 0-2 of its flags (interpolated, centroid, perspective), so
// passing over those would leave each varying unlinked.
// The second slot of an input's gradient pair holds its window gradients,
// which the interpolator gives: nothing links into it.
constexpr uint32_t kSecondGradientFlag = 1u << 10;
bool linkable(const ScmComponentEntry& in) { return !neverLinked(in.semantic) && !(in.flags & kSecondGradientFlag); }
bool looseKind(uint32_t kind) { return kind == 22 || kind == 23 || kind == 26 || kind == 63; }
int specialIndexOf(uint32_t kind) { return kind == 22 ? 0 : kind == 23 ? 1 : kind == 63 ? 2 : -1; }

// The name hash and tag of an interface entry (the bytes behind its kind
// index).
uint32_t entryHash(const ScmComponentEntry& e) {
    uint32_t h;
    std::memcpy(&h, e.unwritten, sizeof h);
    return h;
}
uint8_t entryTag(const ScmComponentEntry& e) { return e.unwritten[4]; }

struct SlotRecord {
    uint32_t target, mode, mask, inputSlot, inputRegister;
    bool fromInput;
};

struct InputLinker {
    const StageLinkContext* link;
    const StageSet* set;
    const STM_SHADER_INSTANCE_V7Q* feed;
    const STM_SHADER_INSTANCE_V7Q* frag;
    uint32_t* b;
    SlotRecord slots[kStageLinkSlots] = {};
    uint8_t registerUse[kStageLinkSlots] = {};
    bool widening[kStageLinkSlots] = {};
    uint32_t remap[kStageLinkSlots] = {};
    // An input register that reads the attribute of another one (the
    // centroid copy of an input: one output feeds both).
    uint8_t aliasOf[kStageLinkSlots] = {};
    uint32_t specialCodes[3] = {};
    bool specialTaken[3] = {};
    uint32_t first = 0;

    void place(uint32_t s, uint32_t target, uint32_t mode, uint32_t mask) {
        if (s >= kStageLinkSlots) return;
        slots[s].target = target;
        slots[s].mode = mode;
        slots[s].mask = mask;
    }

    void linkFixedOutputs() {
        const uint32_t f0 = writesPosition(feed) ? 1 : 0;
        if (f0) place(positionSlot(feed), 0, 0, 0xF);
        bool any = false;
        const uint32_t prim = primitiveCode(set);
        const bool pointsOff = prim == 1 || prim == 2 || prim == 5 || prim == 6 || prim == 9;
        if ((feed->outputFeature[0] & 0x02) && !(set->codeByte & kStageSetNoPointSize) && !pointsOff) {
            place(pointSizeSlot(feed), f0, 0, 1);
            setBit(b[lw::kPointSize], 12, true);
            any = true;
        }
        if (feed->outputFeature[1] & 0x01) {
            place(secondPointSizeSlot(feed), f0, 1, 1);
            setBit(b[lw::kUnlinked], 10, true);
            any = true;
        }
        first = any ? f0 + 1 : f0;
        for (uint32_t i = 0; i < 3; ++i) {
            if (!(feed->outputFeature[0] & (1u << kSpecials[i].flagBit))) continue;
            const uint32_t pos = feed->specialOutputPos[kSpecials[i].position];
            if (pos < outputCount(feed)) {
                const uint32_t s = stmEntryRegister(outputs(feed)[pos]);
                if (s < kStageLinkSlots) slots[s].target = 255;
            }
            specialTaken[i] = true;
            setBit(b[lw::kInterface], kSpecials[i].interfaceBit, true);
            if (i == 1) setBit(b[lw::kInputControl], 6, true);
        }
    }

    bool matches(const ScmComponentEntry& in, const ScmComponentEntry& out) const {
        if (out.semantic == in.semantic && out.component == in.component && out.semanticIndex == in.semanticIndex)
            return true;
        if (looseKind(in.semantic) && out.semantic == in.semantic) return true;
        return link->clientKind == SCM_CLIENT_GL && set->nameMatching && out.component == in.component &&
               entryHash(out) != 0 && entryHash(out) == entryHash(in) && entryTag(out) == entryTag(in);
    }

    bool systemInput(const ScmComponentEntry& in) const {
        if (in.semantic == 55) return true;
        if (in.semantic != 5 || !(set->control & kStageSetKind5System)) return false;
        // The GL client still links it for primitives whose points are
        // drawn as such.
        return !(link->clientKind == SCM_CLIENT_GL && primitiveCode(set) != 0 && bits(set->primitiveByte, 2, 3) != 1 &&
                 bits(set->primitiveByte, 5, 3) != 1);
    }

    void noMatch(const ScmComponentEntry& in, uint32_t w, uint32_t k) {
        if (in.slot < kStageLinkSlots) widening[in.slot] = in.component == 1 || in.component == 2;
        if (in.semantic == 26) {
            setBit(b[lw::kInterface], 31, true);
            setBit(b[lw::kInputControl], 14, true);
            if (stmFlagByte(frag, 0) & 0x01) {
                setBits(b[lw::kUnlinked], 0, 7, 2 * w + 1);
                setBits(b[lw::kUnlinked], 7, 2, k);
            }
        }
        b[lw::kInputFill + w / 4] |= 1u << (k == 3 ? 8 * (w % 4) + 7 : 8 * (w % 4) + 2 * k);
    }

    // The input a centroid copy (flag bit 8) or the first slot of a gradient
    // pair (flag bit 9) copies: the entry of the same component in the slot
    // its bits 12-17 name; null for other inputs.
    static bool isCopy(const ScmComponentEntry& e) { return (e.flags >> 8 & 3) != 0; }
    const ScmComponentEntry* copiedInput(const ScmComponentEntry& in) const {
        if (!isCopy(in)) return nullptr;
        const uint32_t slot = in.flags >> 12 & 0x3F;
        for (uint32_t i = 0; i < inputCount(frag); ++i) {
            const ScmComponentEntry& e = frag->desc.inputTable.entries[i];
            if (!isCopy(e) && e.slot == slot && e.component == in.component) return &e;
        }
        return nullptr;
    }
    // The first input entry held in register group w.
    uint32_t firstInputOf(uint32_t w) const {
        for (uint32_t i = 0; i < inputCount(frag); ++i)
            if (frag->desc.inputTable.entries[i].reg / 4 == w) return i;
        return 0;
    }

    uint32_t linkInputs() {
        int32_t highest = -1;
        for (uint32_t i = 0; i < inputCount(frag); ++i) {
            const ScmComponentEntry& in = frag->desc.inputTable.entries[i];
            if (!linkable(in)) continue;
            const uint32_t w = in.reg / 4, k = in.reg % 4;
            // Registers past the block's twelve fill dwords are not linked.
            if (w >= kStageLinkSlots) continue;
            highest = std::max(highest, int32_t(w));
            if (systemInput(in)) {
                registerUse[w] = 2;
                setBit(b[lw::kInputControl], 8, true);
                if (in.semantic == 5 || set->pointWord) setBit(b[lw::kUnlinked], 9, true);
                continue;
            }
            // A centroid copy links as the input it copies: its semantic
            // index is its own slot number.
            const ScmComponentEntry* source = copiedInput(in);
            const ScmComponentEntry& key = source ? *source : in;
            const ScmComponentEntry* match = nullptr;
            for (uint32_t o = 0; o < outputCount(feed) && !match; ++o)
                if (matches(key, outputs(feed)[o])) match = &outputs(feed)[o];
            const uint32_t s = match ? stmEntryRegister(*match) : kStageLinkSlots;
            if (!match || s >= kStageLinkSlots) {
                noMatch(in, w, k);
                continue;
            }
            const int special = specialIndexOf(in.semantic);
            if (special >= 0) specialCodes[special] = k;
            SlotRecord& r = slots[s];
            if (r.mask && r.fromInput && r.inputRegister != w &&
                (source || copiedInput(frag->desc.inputTable.entries[firstInputOf(r.inputRegister)]))) {
                registerUse[w] = 3;
                aliasOf[w] = uint8_t(r.inputRegister);
                continue;
            }
            if (!r.mask) {
                r.target = first + w;
                r.mode = k;
                r.inputSlot = in.slot;
                r.inputRegister = w;
                r.fromInput = true;
            }
            r.mask |= 1u << (match->component & 3);
            registerUse[w] = 1;
        }
        uint32_t n = 0;
        for (int32_t j = 0; j <= highest; ++j) {
            if (registerUse[j] == 1) {
                remap[j] = first + n;
                setBits(b[lw::kRemap + j / 4], 6 * (j % 4), 6, first + n);
                ++n;
            } else if (registerUse[j] != 3) {
                b[lw::kInputFill + j / 4] |= kUnusedRegister << (8 * (j % 4));
            }
        }
        for (int32_t j = 0; j <= highest; ++j) {
            if (registerUse[j] != 3) continue;
            remap[j] = remap[aliasOf[j]];
            setBits(b[lw::kRemap + j / 4], 6 * (j % 4), 6, remap[j]);
        }
        return n;
    }

    // The special outputs share one register after the linked ones, each
    // in its own component: the layer in x, the viewport index in y, the
    // third in z (a slot that holds more than one keeps the place of its
    // first).
    uint32_t placeSpecials(uint32_t& n) {
        if (!specialTaken[0] && !specialTaken[1] && !specialTaken[2]) return 0;
        const uint32_t reg = first + n++;
        for (uint32_t i = 0; i < 3; ++i) {
            if (!specialTaken[i]) continue;
            const uint32_t pos = feed->specialOutputPos[kSpecials[i].position];
            if (pos >= outputCount(feed)) continue;
            const ScmComponentEntry& e = outputs(feed)[pos];
            const uint32_t s = stmEntryRegister(e);
            if (s >= kStageLinkSlots) continue;
            if (slots[s].target != reg || !slots[s].mask) slots[s].mode = i;
            slots[s].target = reg;
            slots[s].fromInput = false;
            slots[s].mask |= 1u << (e.component & 3);
        }
        setBits(b[lw::kSpecialCodes], 0, 6, specialCodes[0] | specialCodes[1] << 2 | specialCodes[2] << 4);
        setBits(b[lw::kInterface], 25, 6, reg);
        if (specialTaken[2]) setBits(b[lw::kCullBits], 0, 8, packedCullBits(feed));
        return 1;
    }

    // The bits of the packed distance word that cull a primitive: the
    // feeding stage packs its clip and cull distances in the order of its
    // output slots and components, bit k set where distance k is not below
    // zero; a primitive whose vertices all leave a cull distance's bit
    // clear is dropped. The clip distances are the pixel stage's to kill
    // (they count only where enabled).
    static uint32_t packedCullBits(const STM_SHADER_INSTANCE_V7Q* feed) {
        constexpr uint32_t kClipDistance = 20, kCullDistance = 21, kPackedDistances = 8;
        // Each distance as its place (register x 4 + component) x 2, plus
        // one for a cull distance.
        uint32_t found[kStageLinkSlots * 4];
        uint32_t n = 0;
        for (uint32_t i = 0; i < outputCount(feed) && n < std::size(found); ++i) {
            const ScmComponentEntry& e = outputs(feed)[i];
            if (e.semantic == kClipDistance || e.semantic == kCullDistance)
                found[n++] = (stmEntryRegister(e) * 4 + (e.component & 3)) * 2 + (e.semantic == kCullDistance);
        }
        std::sort(found, found + n);
        uint32_t bits = 0, k = 0;
        for (uint32_t i = 0; i < n && k < kPackedDistances; ++i) {
            if (i > 0 && found[i] / 2 == found[i - 1] / 2) continue;
            if (found[i] & 1) bits |= 1u << k;
            ++k;
        }
        return bits;
    }

    static uint32_t widen(uint32_t mask) {
        if (mask != 5 && mask != 9 && mask != 10 && mask != 11 && mask != 13) return mask;
        const uint32_t lo = uint32_t(__builtin_ctz(mask)), hi = 31u - uint32_t(__builtin_clz(mask));
        return ((1u << (hi + 1)) - 1) & ~((1u << lo) - 1);
    }

    // Every slot that received an output is written: an entry's slot is the
    // slot it was declared in, which for the generated programs' colours
    // and coordinates (19 and up) lies past the count of output registers.
    void writeSlots() {
        for (uint32_t j = 0; j < kStageLinkSlots; ++j) {
            SlotRecord& r = slots[j];
            if (!r.mask) continue;
            uint32_t mask = r.mask;
            if (r.fromInput && r.inputSlot < kStageLinkSlots && widening[r.inputSlot]) mask = widen(mask);
            const uint32_t target = r.fromInput ? remap[r.inputRegister] : r.target;
            stmSetLinkSlotBits(b, j, mask, target, r.mode);
        }
    }

    LinkResult run() {
        linkFixedOutputs();
        uint32_t n = linkInputs();
        int32_t highest = -1;
        for (uint32_t i = 0; i < inputCount(frag); ++i) {
            const ScmComponentEntry& in = frag->desc.inputTable.entries[i];
            if (!linkable(in) || in.reg / 4 >= kStageLinkSlots) continue;
            highest = std::max(highest, int32_t(in.reg / 4));
        }
        const uint32_t linked = n + placeSpecials(n);
        writeSlots();
        return {linked, first, uint32_t(highest + 1)};
    }
};

// ---- Point sprites, counts and on-chip sizing.

void setPointSprite(const StageSet* set, const STM_SHADER_INSTANCE_V7Q* feed, uint32_t* b, bool direct) {
    const uint32_t a = (set->fragment && !direct) ? set->fragment->desc.inputRegCount : 0;
    setBits(b[lw::kInputControl], 15, 10, writesPosition(feed) ? 1024 / (a + 2) - 1 : 0x1FF);
    if (direct) {
        setBits(b[lw::kInterface], 0, 2, 2);
        setBit(b[lw::kInputControl], 7, true);
    } else if (!set->fragment) {
        setBit(b[lw::kInterface], 0, bits(set->control, 2, 2) != 0);
    } else {
        const bool position = writesPosition(feed);
        setBit(b[lw::kInterface], 0, position);
        setBit(b[lw::kPositionLinked], 7, position);
        setBit(b[lw::kPositionLinked + 1], 7, true);
    }
}

uint32_t orOne(uint32_t v) { return (v & 63) ? (v & 63) : 1; }

void setCounts(const StageSet* set, uint32_t code, uint32_t feedRegisters, const LinkResult& r, uint32_t* b) {
    const uint32_t bcount = feedRegisters, L = r.linked, F = r.first;
    const uint32_t vertexOut = outputRegisters(set->vertex) + 1;
    if (code == kStageFeedVertex) {
        setBits(b[lw::kOutputCount], 12, 6, orOne(F + L - bcount));
    } else if (code == kStageFeedTessEval) {
        setBits(b[lw::kTessEval], 6, 6, orOne(F + L - bcount));
        setBits(b[lw::kOutputCount], 12, 6, vertexOut);
    } else if (code == kStageFeedGeometry) {
        uint32_t in = vertexOut;
        if (set->tessEval) {
            in = outputRegisters(set->tessEval) + 1;
            setBits(b[lw::kTessEval], 6, 6, in);
        }
        setBits(b[lw::kGeometryIn], 0, 6, in);
        const uint32_t linked = orOne(L + F);
        setBits(b[lw::kLinked], 0, 6, linked);
        setBits(b[lw::kOutputCount], 12, 6, vertexOut);
        uint32_t budget = 0;
        if (set->geometry) budget = ((geometryVertexCount(set->geometry) + 3) / 4 * linked) & 0x1FF;
        setBits(b[lw::kLinked], 17, 9, budget ? budget : 1);
    }
    if (bcount == L + F) {
        setBits(b[lw::kInterface], 2, 6, 1);
        if (F == 0) {
            setBits(b[lw::kInterface], 14, 2, 1);
            b[lw::kLastFill] |= kUnusedRegister;
        }
    } else {
        setBits(b[lw::kInterface], 14, 2, F);
        setBits(b[lw::kInterface], 2, 6, (F + L - bcount) & 63);
    }
    setBits(b[lw::kInterface], 8, 6, bcount);
    const uint32_t k = (r.registers + bits(b[lw::kUnlinked], 0, 1) - bits(b[lw::kInputControl], 8, 1) -
                        bits(b[lw::kInterface], 31, 1)) &
                       63;
    setBits(b[lw::kInterface], 16, 6, k);
    setBits(b[lw::kInputControl], 0, 6, k);
    setBit(b[lw::kPositionLinked], 12, k <= 24);
}

// Picks the code of the first limit the value fits, else keeps the old one.
template <size_t N>
void classBy(uint32_t& word, uint32_t lo, uint32_t value, const uint32_t (&limits)[N], const uint32_t (&codes)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (value <= limits[i]) {
            setBits(word, lo, 3, codes[i]);
            return;
        }
}

void setBuffers(uint32_t* b, uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3, uint32_t s0, uint32_t s1, uint32_t s2,
                uint32_t s3) {
    b[lw::kBases] = b0 | b1 << 16;
    b[lw::kBases + 1] = b2 | b3 << 16;
    b[lw::kSizes] = s0 | s1 << 16;
    b[lw::kSizes + 1] = s2 | s3 << 16;
}

void setDepthCode(const StageSet* set, uint32_t* b, uint32_t g, const uint32_t (&limits)[4],
                  const uint32_t (&codes)[4]) {
    uint32_t& w = b[lw::kDepthCode];
    const bool wide = primitiveCode(set) > 11;
    bool set_ = false;
    for (size_t i = 0; i < 4 && !set_; ++i) {
        if (g > limits[i]) continue;
        setBits(w, 14, 3, (i < 2 && wide) ? 3 : codes[i]);
        set_ = true;
    }
    if (!set_ && wide && (w & (1u << 16))) setBits(w, 14, 3, 3);
}

void sizeOnChip(const StageSet* set, uint32_t* b) {
    const STM_SHADER_INSTANCE_V7Q* g = set->geometry;
    const STM_SHADER_INSTANCE_V7Q* t = set->tessEval;
    const uint32_t A = t ? bits(b[lw::kTessEval], 6, 6) : 0;
    const uint32_t C = bits(b[lw::kOutputCount], 12, 6);
    const uint32_t E = bits(b[lw::kTessControlC], 18, 11);
    const uint32_t G = bits(b[lw::kLinked], 17, 9);
    if (g && t) {
        setBuffers(b, 192, 320, 256, 256, 0, 192, 512, 768);
        classBy(b[lw::kOutputCount], 22, C, {16u, 32u, 48u}, {5u, 4u, 3u});
        classBy(b[lw::kBufferClass], 7, E, {16u, 32u, 64u, 266u}, {5u, 4u, 3u, 1u});
        classBy(b[lw::kTessEval], 16, A, {32u, 64u, 96u}, {5u, 4u, 3u});
        setDepthCode(set, b, G, {8u, 16u, 32u, 256u}, {5u, 4u, 3u, 0u});
    } else if (g) {
        setBuffers(b, 256, 0, 0, 768, 0, 0, 0, 256);
        classBy(b[lw::kOutputCount], 22, C, {20u, 32u, 48u}, {5u, 4u, 3u});
        setDepthCode(set, b, G, {24u, 48u, 96u, 256u}, {5u, 4u, 3u, 1u});
    } else if (t) {
        setBuffers(b, 192, 512, 320, 0, 0, 192, 704, 0);
        classBy(b[lw::kOutputCount], 22, C, {16u, 32u, 48u}, {5u, 4u, 3u});
        classBy(b[lw::kBufferClass], 7, E, {32u, 64u, 128u, 266u}, {5u, 4u, 3u, 1u});
        classBy(b[lw::kTessEval], 16, A, {32u, 64u, 96u}, {5u, 4u, 3u});
    } else {
        b[lw::kBases] = (b[lw::kBases] & 0xFFFF0000u) | 1024;
        classBy(b[lw::kOutputCount], 22, C, {64u, 96u}, {5u, 4u});
    }
    if (g) {
        const uint32_t v = geometryVertexCount(g);
        uint32_t code = bits(b[lw::kDepthCode], 14, 3);
        if (v > 512) {
            code = 0;
        } else {
            while (code > 0 && v * (1u << code) * 2 > 1024) --code;
        }
        setBits(b[lw::kDepthCode], 14, 3, code);
    }
    const uint32_t n = bits(b[lw::kTessControlB], 0, 6);
    uint32_t& cls = b[lw::kBufferClass];
    if (n >= 9 && n <= 16 && bits(cls, 7, 3) > 4) setBits(cls, 7, 3, 4);
    if (n > 16 && (cls & (1u << 9))) setBits(cls, 7, 3, 3);
}

void updateShadow(StageLinkContext* link, const uint32_t* b) {
    link->bufferBases[0] = b[lw::kBases];
    link->bufferBases[1] = b[lw::kBases + 1];
    link->bufferSizes[0] = b[lw::kSizes];
    link->bufferSizes[1] = b[lw::kSizes + 1];
    const uint32_t mask = b[lw::kPositionLinked + 1];
    link->interfaceRegister = (link->interfaceRegister & ~mask) | (b[lw::kPositionLinked] & mask);
    link->tessEvalCount = bits(b[lw::kTessEval], 6, 6);
    link->geometryInputCount = bits(b[lw::kLinked], 0, 6);
    link->geometryBudget = bits(b[lw::kLinked], 17, 9);
    link->outputCount = bits(b[lw::kOutputCount], 12, 6);
}

void emitBlock(uint32_t** pos, const uint32_t* block, uint32_t advance) {
    std::memcpy(*pos, block, sizeof(uint32_t) * kStageLinkWords);
    *pos += advance;
}

}  // namespace

extern "C" {

uint32_t stmInitStageLinkDefaults_v7q(HwContext*, StageSet* set) {
    std::memset(set, 0, sizeof *set);
    std::memcpy(set->templateBlock, kTemplate, sizeof kTemplate);
    set->lastEmitted = -1;
    set->cache = utlCreateInstanceCache(sizeof(StageLinkEntry), sizeof(StageLinkEntry::key), 64, 16, 0);
    return set->cache ? 1 : 0;
}

void stmFreeStageLinkState_v7q(StageSet* set) {
    if (set->cache) utlDestroyInstanceCache(set->cache);
    set->cache = nullptr;
    set->current = nullptr;
    set->lastEmitted = -1;
}

void stmSetLinkSlotBits(uint32_t* block, uint32_t slot, uint32_t mask, uint32_t target, uint32_t mode) {
    if (slot >= kStageLinkSlots) return;
    block[lw::kSlotTargets + slot / 4] |= (target & 0x3F) << (6 * (slot % 4));
    block[lw::kSlotModes + slot / 16] |= (mode & 3) << (2 * (slot % 16));
    block[lw::kSlotMasks + slot / 8] |= (mask & 0xF) << (4 * (slot % 8));
}

uint32_t stmPrimitiveClass_v7q(uint32_t chipCode, uint32_t code) {
    if ((chipCode == 0xA0000 || chipCode == 0xC0000) && code > 11) return code - 11;
    switch (code) {
    case 0:
    case 12: return 1;
    case 1:
    case 2:
    case 5:
    case 6:
    case 9: return 2;
    case 13:
    case 14: return 4;
    case 3:
    case 4:
    case 7:
    case 8:
    case 10:
    case 11:
    case 15: return 3;
    default: return 1;
    }
}

uint32_t stmTessTopologyClass(uint32_t topology) {
    switch (topology) {
    case 0: return 1;
    case 1: return 2;
    case 2:
    case 3: return 3;
    default: return 1;
    }
}

uint32_t stmGeometryTopologyClass(uint32_t topology) {
    switch (topology) {
    case 1: return 1;
    case 2:
    case 3: return 2;
    case 4:
    case 5: return 3;
    default: return 1;
    }
}

STM_SHADER_INSTANCE_V7Q* stmLinkGetPrevStage_v7q(StageSet* set) {
    STM_SHADER_INSTANCE_V7Q* feed = set->vertex;
    uint32_t code = kStageFeedVertex;
    if (set->geometry) {
        feed = set->geometry;
        code = kStageFeedGeometry;
    } else if (set->tessEval) {
        feed = set->tessEval;
        code = kStageFeedTessEval;
    }
    set->codeByte = uint8_t((set->codeByte & ~0x70) | code << kStageSetFeedShift);
    return feed;
}

void stmLinkStages_v7q(StageLinkContext* link, StageSet* set, STM_SHADER_INSTANCE_V7Q* feed, uint32_t* b,
                       uint32_t direct) {
    setOutputLimits(link, set, b);
    LinkResult r{};
    if (direct)
        r = linkDirect(link, set, b);
    else if (!feed)
        r = {0, 0, 0};
    else if (!set->fragment)
        r = linkOutputsOnly(set, feed, b);
    else
        r = InputLinker{link, set, feed, set->fragment, b}.run();
    setPointSprite(set, feed, b, direct != 0);
    setCounts(set, bits(set->codeByte, kStageSetFeedShift, 3), outputRegisters(feed), r, b);
    sizeOnChip(set, b);
}

void stmEmitStageLinkBlock_v7q(StageLinkContext* link, StageSet* set, uint32_t** pos, uint32_t direct) {
    STM_SHADER_INSTANCE_V7Q* feed = stmLinkGetPrevStage_v7q(set);
    if (direct) {
        uint32_t local[kStageLinkWords];
        std::memcpy(local, set->templateBlock, sizeof local);
        stmLinkStages_v7q(link, set, feed, local, 1);
        emitBlock(pos, local, kStageLinkDirectWords);
        set->lastEmitted = -1;
        updateShadow(link, local);
        return;
    }
    // The stages by their instances' own numbers: a freed instance's memory
    // may hold the next one, whose block its pointer would find.
    const auto serial = [](const STM_SHADER_INSTANCE_V7Q* s) {
        return reinterpret_cast<const void*>(uintptr_t(s ? s->uniqueId : 0));
    };
    const void* key[kStageLinkPointers] = {serial(set->vertex),   serial(set->tessControl), serial(set->tessEval),
                                           serial(set->geometry), serial(set->fragment),    set->sixth,
                                           set->directCount};
    // The stages of the block emitted last: the chip holds it, and hashing
    // the key would only find that entry again. Nothing but the lookup below
    // takes entries out of this cache, and a lookup that does emits the
    // entry it adds, so the last emitted entry is still in its slot.
    if (set->lastEmitted >= 0) {
        const auto* last = static_cast<const StageLinkEntry*>(utlGetInstance(set->cache, uint32_t(set->lastEmitted)));
        if (last && std::memcmp(last->key, key, sizeof key) == 0) return;
    }
    uint32_t index = 0;
    const uint32_t found = utlLookupInstance(set->cache, key, &index);
    auto* entry = static_cast<StageLinkEntry*>(utlGetInstance(set->cache, index));
    if (found == UTL_INSTANCE_NEW && entry) {
        std::memcpy(entry->key, key, sizeof key);
        std::memcpy(entry->block, set->templateBlock, sizeof entry->block);
        stmLinkStages_v7q(link, set, feed, entry->block, 0);
    } else if (found != UTL_INSTANCE_FOUND || !entry) {
        utlReleaseInstance(set->cache, index);
        return;
    } else if (int32_t(index) == set->lastEmitted) {
        utlReleaseInstance(set->cache, index);
        return;
    }
    set->current = entry->block;
    emitBlock(pos, entry->block, kStageLinkWords);
    set->lastEmitted = int32_t(index);
    updateShadow(link, entry->block);
    utlReleaseInstance(set->cache, index);
}

}  // extern "C"

uint32_t hwVaryingRemapParity(const GLContext*, const StageSet* set, uint8_t vertexSide, uint8_t fragmentSide,
                              uint8_t hasFragmentProgram) {
    // vertexSide / fragmentSide: 1 generated program, 2 the context's
    // enable byte is set, 0 otherwise.
    const uint32_t v = (set->geometry || set->tessEval) ? 0 : vertexSide;
    const uint32_t f = hasFragmentProgram ? fragmentSide : 3;
    return (v ^ f) & 3;
}

void hwResolveBuiltinVaryingKind(uint32_t index, bool generated, uint32_t classMask, uint32_t* kind,
                                 uint32_t* outIndex) {
    const auto has = [&](uint32_t cls) { return generated || (classMask & (1u << cls)); };
    if (index >= 23 && index <= 30 && has(4)) {
        *kind = 5;
        *outIndex = index - 23;
    } else if ((index == 19 || index == 21) && has(6)) {
        *kind = 10;
        *outIndex = index == 19 ? 0 : 1;
    } else if ((index == 20 || index == 22) && has(8)) {
        *kind = 10;
        *outIndex = index == 20 ? 2 : 3;
    } else if (index == 31 && has(7)) {
        *kind = 11;
        *outIndex = 0;
    }
}

namespace {

uint32_t shaderVersion(const STM_SHADER_INSTANCE_V7Q* s) { return (s->desc.versionToken >> 8) & 0xFF; }

// An entry whose kind and index the resolution gave it; the back end
// leaves this bit of the flags unwritten.
constexpr uint32_t kEntryResolved = 1u << 31;
constexpr uint32_t kBuiltinVaryingKind = 27;

// The kind-27 index a resolved entry came from.
uint32_t originalIndex(uint32_t kind, uint32_t index) {
    static constexpr uint8_t kColours[4] = {19, 21, 20, 22};
    if (kind == 5) return 23 + index;
    if (kind == 10) return kColours[index & 3];
    return 31;
}

void restoreTable(ScmComponentTable& table) {
    for (uint32_t i = 0; table.entries && i < table.count; ++i) {
        ScmComponentEntry& e = table.entries[i];
        if (!(e.flags & kEntryResolved)) continue;
        e.semanticIndex = uint8_t(originalIndex(e.semantic, e.semanticIndex));
        e.semantic = kBuiltinVaryingKind;
        e.flags &= ~kEntryResolved;
    }
}

// The classes the program's variable table of a stage names (its entries'
// kinds), read for shader versions above 3 only.
uint32_t stageClassMask(GLContext* context, uint32_t stage, uint32_t version) {
    if (version <= 3) return 0;
    uint32_t count = 0;
    const LinkedVarying* table = nullptr;
    ProgramObject* program = nullptr;
    hwGetStageResources(context, stage, &count, &table, &program);
    uint32_t mask = 0;
    for (uint32_t i = 0; table && i < count; ++i)
        if (table[i].kind < 32) mask |= 1u << table[i].kind;
    return mask;
}

void resolveTable(ScmComponentTable& table, uint32_t version, bool generated, uint32_t classMask) {
    if (!table.entries) return;
    // Resolving starts from the kinds the back end wrote, whatever an
    // earlier pairing made of them.
    restoreTable(table);
    for (uint32_t i = 0; i < table.count; ++i) {
        ScmComponentEntry& e = table.entries[i];
        if (version <= 2 || e.semantic == 5 || e.semantic == 10 || e.semantic == 11) {
            if (version <= 2 && e.semantic == 6 && e.semanticIndex == 0) e.semantic = 11;
            continue;
        }
        if (e.semantic != kBuiltinVaryingKind) continue;
        uint32_t kind = e.semantic, index = e.semanticIndex;
        hwResolveBuiltinVaryingKind(e.semanticIndex, generated, classMask, &kind, &index);
        if (kind == e.semantic) continue;
        e.semantic = kind;
        e.semanticIndex = uint8_t(index);
        e.flags |= kEntryResolved;
    }
}

STM_SHADER_INSTANCE_V7Q* feedingInstance(const StageSet* set) {
    return set->geometry ? set->geometry : set->tessEval ? set->tessEval : set->vertex;
}

}  // namespace

bool hwInstanceGenerated(const GLContext* context, const STM_SHADER_INSTANCE_V7Q* instance) {
    const HwProgram* ff = context && instance ? hwProgramOf(context->modules.fixedFunctionProgram) : nullptr;
    if (!ff) return false;
    return (ff->vertex && ff->vertex->instance == instance) || (ff->fragment && ff->fragment->instance == instance);
}

uint8_t hwVaryingSideCode(const GLContext* context, const STM_SHADER_INSTANCE_V7Q* instance, bool fragment) {
    if (hwInstanceGenerated(context, instance)) return 1;
    const uint8_t enable =
        context ? (fragment ? context->state.enables.fragmentProgram : context->state.enables.vertexProgram) : 0;
    return enable ? 2 : 0;
}

void hwResolveStageInterfaceKinds(GLContext* context, StageSet* set) {
    if (!set->fragment) return;
    STM_SHADER_INSTANCE_V7Q* feed = feedingInstance(set);
    if (feed) {
        const uint32_t stage = set->geometry ? kHwStageGeometry : set->tessEval ? kHwStageTessEval : kHwStageVertex;
        const uint32_t version = shaderVersion(feed);
        resolveTable(feed->desc.outputTable, version, hwInstanceGenerated(context, feed),
                     stageClassMask(context, stage, version));
    }
    const uint32_t version = shaderVersion(set->fragment);
    resolveTable(set->fragment->desc.inputTable, version, hwInstanceGenerated(context, set->fragment),
                 stageClassMask(context, kHwStageFragment, version));
}

void hwRestoreStageInterfaceKinds(StageSet* set) {
    if (STM_SHADER_INSTANCE_V7Q* feed = feedingInstance(set)) restoreTable(feed->desc.outputTable);
    if (set->fragment) restoreTable(set->fragment->desc.inputTable);
}

// ---- Attribute link registers.

namespace {

constexpr uint32_t kAttribEnableHeader = 0x43012A02;  // block 6 reg 0x4A, masked
constexpr uint32_t kAttribEnableBits = 0x10000000;
constexpr uint32_t kAttribBase = 50;           // block 6: three registers an attribute
constexpr uint32_t kAttribCount = 0x43800602;  // block 7 reg 1, masked
constexpr uint32_t kAttribMap = 0x44801C01;    // block 9 reg 7
constexpr uint32_t kAttribClass = 0x44802001;  // block 9 reg 8
constexpr uint32_t kAttribTail = 0x44800A02;   // block 9 reg 2, masked
constexpr uint32_t kAttribTailU = 0x44800C01;  // block 9 reg 3
constexpr uint32_t kTailMaskFixed = 0x1C03C1;
constexpr uint32_t kTailMaskInstanced = 0x1C3FC1;

struct Writer {
    uint32_t* p;
    uint32_t n = 0;
    void put(uint32_t w) { p[n++] = w; }
    void masked(uint32_t header, uint32_t value, uint32_t mask) {
        put(header);
        put(value);
        put(mask);
    }
    void attrib(uint32_t slot, uint32_t value, uint32_t mask) {
        masked(0x40000000u | 6u << 23 | (kAttribBase + 3 * slot) << 10 | 0x200 | 2, value, mask);
    }
};

uint32_t tailWord(const STM_SHADER_INSTANCE_V7Q* s, const StageLinkVertexInput* in, uint32_t S, uint32_t t, uint32_t m,
                  uint32_t l, uint32_t* oOut, uint32_t* tOut) {
    const uint8_t f0 = stmFlagByte(s, 0), f1 = stmFlagByte(s, 1);
    if ((in->flags & 0x80) && (f0 & 0x10)) setBits(m, 18, 3, in->modeField);
    uint32_t o = l << 6 | (m & ~1u);
    setBits(o, 6, 4, l);
    uint32_t c;
    if (f0 & 0x01) {
        t |= kTailMaskInstanced;
        c = ((f0 >> 1) & 1) + ((in->flags & 0x10) ? 2 : 4);
        setBits(o, 10, 4, (in->flags & 0x10) ? 7 : (in->flags & 0x20) ? 6 : 0);
    } else {
        t |= kTailMaskFixed;
        c = (f0 >> 1) & 1;
    }
    if (f1 & 0x01)
        c += ((in->flags >> 1) & 1) + 1;
    else if (in->flags & 0x02)
        c += 1;
    uint32_t u;
    if (c == 0) {
        u = S ? 112 : 0;
    } else if (S == 0) {
        u = 7;
    } else {
        const float fs = float(S), fc = float(c);
        const float a = std::min(64.0f / fs, 64.0f / fc);
        const float bb = std::max(std::min(128.0f / fs, 32.0f / fc), 0.0f);
        u = std::min(32.0f / fs, 128.0f / fc) > std::max(a, bb) ? 87
            : a > bb                                            ? 102
            : std::min(128.0f / fs, 32.0f / fc) > 0             ? 117
                                                                : 0;
    }
    *oOut = o;
    *tOut = t;
    return u;
}

}  // namespace

extern "C" uint32_t stmEmitStageLinkState_v7q(StageLinkContext*, const StageLinkVertexInput* in, const HwShader* vs,
                                              uint32_t** pos) {
    Writer w{*pos};
    const uint32_t count = std::min<uint32_t>(in->count, 32);
    const STM_SHADER_INSTANCE_V7Q* s = vs ? vs->instance : nullptr;
    if (!s) {
        w.masked(kAttribEnableHeader, kAttribEnableBits, kAttribEnableBits);
        for (uint32_t i = 0; i < count; ++i) w.attrib(i, 0, 0x801);
        w.masked(kAttribTail, 0, kTailMaskFixed);
        w.put(kAttribTailU);
        w.put(0);
        *pos += w.n;
        return w.n;
    }
    uint32_t S = 0, t, m, l;
    if (in->packedSingleStream) {
        const StageLinkAttrib& a = in->attribs[0];
        w.masked(kAttribEnableHeader, kAttribEnableBits, kAttribEnableBits);
        w.attrib(0, 0x20801, 0x20801);
        for (uint32_t j = 1; j < count; ++j) w.attrib(j, 0, 0x20801);
        w.put(kAttribMap);
        w.put(49);
        w.put(kAttribClass);
        w.put(uint32_t(a.classCode & 0xF) * 17);
        S = 2u * a.byteSize;
        t = 0x3C020;
        l = 1;
        m = uint32_t((in->flags >> 2) & 1) << 5 | uint32_t(a.classCode & 0xF) << 14;
    } else {
        uint32_t enabled = 0;
        for (uint32_t j = 0; j < count; ++j) enabled += in->attribs[j].enabled ? 1 : 0;
        if (enabled) w.masked(kAttribEnableHeader, kAttribEnableBits, kAttribEnableBits);
        uint32_t classWord = 0, mapWord = 0, i = 0;
        for (uint32_t j = 0; j < count; ++j) {
            const StageLinkAttrib& a = in->attribs[j];
            w.attrib(j, a.enabled ? 0x801 : 0, 0x20801);
            if (!a.enabled) continue;
            if (i < 8) {
                classWord |= uint32_t(a.classCode & 0xF) << (4 * i);
                if (j < 8) mapWord |= (2 * i + 1) << (4 * j);
            }
            S += a.byteSize;
            ++i;
        }
        w.masked(kAttribCount, enabled > 1 ? 0x8000 : 0, 0x8000);
        w.put(kAttribMap);
        w.put(mapWord);
        w.put(kAttribClass);
        w.put(classWord);
        t = 32;
        m = 0;
        l = enabled & 0xF;
    }
    uint32_t o = 0;
    const uint32_t u = tailWord(s, in, S, t, m, l, &o, &t);
    w.masked(kAttribTail, o, t);
    w.put(kAttribTailU);
    w.put(u);
    *pos += w.n;
    return w.n;
}
