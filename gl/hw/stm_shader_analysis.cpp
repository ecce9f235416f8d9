// What the register words of a stage are built from: the feature flags and
// counts of an instance's input and output tables, the depth-output mode,
// and the pixel stage's input layout (which slot each interpolated value
// takes, how it is interpolated, and where the special inputs go).
#include <algorithm>
#include <cstring>

#include "core/server/server_v7q.h"
#include "core/services/scm_records.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/stm_shader.h"

namespace {

// Input kinds and the bit each sets: byte 0 or 1 of the input flags.
struct KindBit {
    uint32_t kind;
    uint8_t byte;
    uint8_t bit;
};
constexpr KindBit kInputKinds[] = {
    {0, 0, 6},  {25, 0, 0}, {26, 1, 4}, {29, 0, 2}, {32, 0, 1}, {35, 0, 4}, {37, 1, 0},
    {58, 0, 3}, {67, 0, 3}, {59, 0, 5}, {64, 1, 1}, {65, 1, 2}, {66, 1, 3},
};

// Output kinds: the bit each sets, and where the register or the table
// position is recorded (-1 none).
struct OutputKind {
    uint32_t kind;
    uint8_t byte;
    uint8_t bit;
    int8_t registerAt;
    int8_t positionAt;
};
constexpr OutputKind kOutputKinds[] = {
    {0, 0, 0, 0, -1},  {4, 0, 1, 1, -1},   {15, 1, 0, 2, -1},  {20, 0, 6, -1, -1}, {22, 0, 2, -1, 3},
    {23, 0, 5, -1, 4}, {26, 0, 7, -1, -1}, {34, 0, 4, -1, -1}, {63, 0, 3, -1, 5},
};

// The kinds interpolated as system values, not mapped to an attribute.
bool specialKind(uint32_t kind) { return kind == 35 || kind == 67 || kind == 58 || kind == 59 || kind == 29; }

constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr uint32_t kNoField = 0x3F;

const ScmComponentEntry* entries(const ScmComponentTable& t) { return t.entries ? t.entries : nullptr; }
uint32_t count(const ScmComponentTable& t) { return t.entries ? t.count : 0; }

void analyseInputs(STM_SHADER_INSTANCE_V7Q* s) {
    const ScmComponentTable& t = s->desc.inputTable;
    const uint8_t f1 = stmFlagByte(s, 1);
    s->inputFeature[0] &= uint8_t(~0x80);
    uint32_t highest = 0, changes = 0;
    uint32_t previous[2] = {255, 255};
    uint64_t groups[4] = {};  // packed register byte / 4 is below 64
    for (uint32_t i = 0; i < count(t); ++i) {
        const ScmComponentEntry& e = entries(t)[i];
        for (const KindBit& k : kInputKinds)
            if (k.kind == e.semantic) s->inputFeature[k.byte] |= uint8_t(1u << k.bit);
        if (e.semantic == 0) {
            const bool set =
                e.component <= 1 || (e.component == 2 && !(f1 & 0x04)) || (e.component == 3 && !(f1 & 0x18));
            if (set) s->inputFeature[0] |= 0x80;
        }
        highest = std::max(highest, stmEntryRegister(e));
        const uint8_t second = stmEntrySecondFlags(e);
        if (second & 0x04) {
            const uint32_t g = stmEntryPackedReg(e) / 4;
            groups[g / 64] |= 1ull << (g % 64);
        }
        for (uint32_t b = 0; b < 2; ++b) {
            if (!(second & (1u << b))) continue;
            if (stmEntryRegister(e) != previous[b]) ++changes;
            previous[b] = stmEntryRegister(e);
        }
    }
    s->highestInput = highest;
    s->interpChanges = changes;
    s->inputGroups = 0;
    for (uint64_t g : groups) s->inputGroups += uint32_t(__builtin_popcountll(g));
}

void analyseOutputs(STM_SHADER_INSTANCE_V7Q* s) {
    const ScmComponentTable& t = s->desc.outputTable;
    uint32_t highest = 0;
    for (uint32_t i = 0; i < count(t); ++i) {
        const ScmComponentEntry& e = entries(t)[i];
        highest = std::max(highest, stmEntryRegister(e));
        for (const OutputKind& k : kOutputKinds) {
            if (k.kind != e.semantic) continue;
            s->outputFeature[k.byte] |= uint8_t(1u << k.bit);
            if (k.registerAt >= 0) s->specialOutputPos[k.registerAt] = stmEntryRegister(e);
            if (k.positionAt >= 0) s->specialOutputPos[k.positionAt] = i;
        }
    }
    s->highestOutput = highest;
}

// ---- Pixel input layout.

uint32_t field(uint32_t w, uint32_t shift) { return (w >> shift) & kNoField; }

// A slot word's two 6-bit fields rebuilt from the stored word: the one the
// sub-field picks takes the entry's value ANDed with the stored one.
uint32_t rebuild(uint32_t w, uint32_t stored, uint32_t subField, uint32_t value) {
    uint32_t low = field(stored, 9), high = field(stored, 15);
    if (subField < 2)
        low &= value;
    else
        high &= value;
    return (w & 0x1FF) | low << 9 | high << 15;
}

uint32_t interpolationMode(const STM_SHADER_INSTANCE_V7Q* s, const ScmComponentEntry& e, uint32_t stored) {
    const uint8_t first = stmEntryFirstFlags(e), second = stmEntrySecondFlags(e);
    const bool kind10Special = e.semantic == 10 && (stmFlagByte(s, 2) & 0x08);
    uint32_t mode;
    if (stmEntryFlagWord(e) & 0x102)
        mode = 2;
    else if (specialKind(e.semantic))
        mode = 2;
    else if (first & 0x08)
        mode = 1;
    else if (first & 0x01)
        mode = 0;
    else if (first & 0x60)
        mode = 4;
    else
        mode = stored != kEmpty && ((stored >> 5) & 7) == 4 ? 4 : 3;
    if (second & 0x02) mode = (second & 0x08) ? 6 : 5;
    if (kind10Special) mode = (first & 0x60) ? 4 : 3;
    return mode;
}

// The slot word of one input entry, combined with what its slot holds.
uint32_t slotWord(STM_SHADER_INSTANCE_V7Q* s, const ScmComponentEntry& e, uint32_t stored) {
    const uint8_t first = stmEntryFirstFlags(e), second = stmEntrySecondFlags(e);
    const uint32_t sub = stmEntryPackedReg(e) & 3;
    uint32_t w = (first >> 7) & 1;
    w |= kNoField << 9 | kNoField << 15;
    // Bits 2 and 8 stay below the rebuilt fields; bit 24 is kept only when
    // it is the last one set.
    constexpr uint32_t kSecondBits[3][2] = {{0x04, 1u << 2}, {0x02, 1u << 8}, {0x01, 1u << 24}};
    for (const auto& b : kSecondBits) {
        if (!(second & b[0])) continue;
        w = rebuild(w, stored, sub, stmEntryValue(e));
        w |= b[1];
    }
    const bool kind10Special = e.semantic == 10 && (stmFlagByte(s, 2) & 0x08);
    if ((first & 0x01) && !kind10Special) {
        const uint32_t code = (first & 0x04) ? 2 : 1;
        w |= code << 3;
        if (code == 1) s->programWords[stmps::kFirstValue] |= 1u << 10;
    }
    w |= interpolationMode(s, e, stored) << 5;
    const uint8_t f1 = stmFlagByte(s, 1);
    if ((e.semantic == 0 && (s->inputFeature[0] & 0x80)) || (e.semantic == 32 && !(f1 & 0x08)) ||
        (e.semantic == 37 && !(f1 & 0x10)))
        w |= 1u << 21;
    if (specialKind(e.semantic)) w |= 1u << 22;
    if (e.semantic == 20) w |= 1u << 23;
    return w;
}

// n-th 6-bit field of a run of words, five fields a word; nothing past the
// run's words.
void putField6(uint32_t* words, uint32_t wordCount, uint32_t n, uint32_t value) {
    if (n / 5 >= wordCount) return;
    words[n / 5] |= (value & kNoField) << (n % 5 * 6);
}

// The constant buffers the code declares, as the constant writers and the
// storage sizing read them.
void describeConstantBuffers(STM_SHADER_INSTANCE_V7Q* s) {
    static_assert(STM_CB_SLOTS <= SCM_CONST_BUFFERS, "every slot has a declaration");
    for (uint32_t i = 0; i < STM_CB_SLOTS; ++i) {
        const ScmDescConstBuffer& d = s->desc.constBuffers[i];
        STM_CB_SLOT_V7Q& slot = s->cbSlots[i];
        slot = STM_CB_SLOT_V7Q{};
        if (!(d.flags & 1) || d.size == 0) continue;
        slot.flags = 1;
        slot.firstDword = d.start;
        slot.sizeDwords = d.size;
    }
}

// The texture slots the code reads: the first words of the back end's
// resource mask, whatever sampler state the slots are bound with.
void describeSamplerUse(STM_SHADER_INSTANCE_V7Q* s) {
    static_assert(STM_SAMPLER_USE_WORDS <= SCM_RESOURCE_MASK_WORDS);
    std::memcpy(s->samplerUse, s->desc.resourceMask, sizeof s->samplerUse);
}

// The unordered-access slots the code reaches: the back end hands its UAV
// mask over in the description word that follows the resource records.
void describeUavSlots(STM_SHADER_INSTANCE_V7Q* s) { s->uavSlotMask = s->desc.samplerMask; }

}  // namespace

extern "C" {

void stmAnalyseShader_v7q(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* instance) {
    if (!instance) return;
    describeConstantBuffers(instance);
    describeSamplerUse(instance);
    describeUavSlots(instance);
    analyseInputs(instance);
    analyseOutputs(instance);
    switch (stmShaderType(instance)) {
    case kStmShaderCompute:
        stmBuildCsProgramWords_v7q(server, instance);
        (void)stmCalcCsThreadCount_v7q(server, instance);
        break;
    case kStmShaderVertex: stmBuildVsProgramWords_v7q(server, instance); break;
    case kStmShaderHull: stmBuildHsProgramWords_v7q(server, instance); break;
    case kStmShaderDomain: stmBuildDsProgramWords_v7q(server, instance); break;
    case kStmShaderGeometry: stmBuildGsProgramWords_v7q(server, instance); break;
    case kStmShaderPixel: stmBuildPsProgramWords_v7q(server, instance); break;
    default: break;
    }
}

uint32_t stmGetShaderDepthOutputMode_v7q(const STM_SHADER_INSTANCE_V7Q* instance, uint32_t* a, uint32_t* b,
                                         uint32_t* c) {
    uint32_t ra = 0, rb = 0, rc = 0;
    if (instance) {
        const uint8_t in0 = instance->inputFeature[0], in1 = instance->inputFeature[1];
        const uint8_t f = stmFlagByte(instance, 1);
        if (in0 & 0x40) {
            ra = (in0 >> 7) & 1;
            rb = ra ? (f & 0xA8) == 0xA0 : (f & 0x28) == 0x20;
            rc = ra ? (f & 0xD0) == 0x40 : (f & 0x50) == 0x40;
        } else {
            const uint32_t b0 = (in0 & 0x02) && !(f & 0x08);
            const uint32_t c0 = (in1 & 0x01) && !(f & 0x10);
            if ((in0 & 0x02) && (in1 & 0x01)) {
                ra = (f & 0x18) != 0;
                rb = ra ? 0 : b0;
                rc = ra ? 0 : c0;
            } else {
                rb = b0;
                rc = c0;
            }
        }
    }
    if (a) *a = ra;
    if (b) *b = rb;
    if (c) *c = rc;
    return ra;
}

void stmScanShaderIo_v7q(STM_SHADER_INSTANCE_V7Q* s) {
    if (!s) return;
    uint32_t slots[STM_PS_INPUT_SLOTS];
    std::fill(std::begin(slots), std::end(slots), kEmpty);
    bool shadeModel[STM_PS_INPUT_SLOTS] = {};
    s->psShadeModelInputs = 0;
    const uint8_t f3 = stmFlagByte(s, 3);
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t r1 = kNone, c1 = 0, r2 = kNone, c2 = 0;
    const ScmComponentTable& t = s->desc.inputTable;
    for (uint32_t i = 0; i < count(t); ++i) {
        const ScmComponentEntry& e = entries(t)[i];
        if (e.semantic == 29 && (f3 & 0x40)) r1 = stmEntryPackedReg(e) / 4, c1 = stmEntryPackedReg(e) & 3;
        if (e.semantic == 35 && (f3 & 0x80)) r2 = stmEntryPackedReg(e) / 4, c2 = stmEntryPackedReg(e) & 3;
    }
    uint32_t highest = 0;
    bool any = false;
    for (uint32_t i = 0; i < count(t); ++i) {
        const ScmComponentEntry& e = entries(t)[i];
        const uint32_t slot = stmEntryPackedReg(e) / 4;
        // A register past the layout's slots has no place on the chip.
        if (slot >= STM_PS_INPUT_SLOTS) continue;
        slots[slot] = slotWord(s, e, slots[slot]);
        shadeModel[slot] = shadeModel[slot] || (e.flags & SCM_ENTRY_SHADE_MODEL);
        highest = std::max(highest, slot);
        any = true;
    }

    uint32_t* words = s->programWords;
    uint32_t offset = 0, n = 0, bias = 1;
    for (uint32_t slot = 0; any && slot <= highest; ++slot) {
        uint32_t w = slots[slot];
        if (w == kEmpty) continue;
        uint32_t unit;
        if ((w & 3) == 1) {
            unit = offset / 4;
            offset += 4;
        } else {
            offset = (offset + 7) & ~7u;
            unit = offset / 8;
            offset += 8;
        }
        if (w & 0x04) {
            if (field(w, 9) != kNoField) putField6(words + stmps::kSysvalSizes, 10, (w >> 9) & 0xF, unit);
            if (field(w, 15) != kNoField) {
                putField6(words + stmps::kSysvalSizes, 10, (w >> 15) & 0xF, unit);
                words[stmps::kSysvalFlags] |= 1u << ((w >> 15) & 0xF);
            }
            continue;
        }
        putField6(words + stmps::kInputSizes, 10, n, unit);
        uint32_t mode = (w >> 5) & 7;
        if (slot == r2) {
            words[stmps::kSpecial] |= ((((w & 3) << 8) | c2 | unit << 2) & 0x1FF) << 9;
            mode = 4;
            w &= ~(1u << 22);
        }
        if (slot == r1) {
            words[stmps::kSpecial] |= (unit << 2 | (w & 1) << 8 | c1) & 0x1FF;
            mode = 4;
            w &= ~(1u << 22);
        }
        if (n < 64) words[stmps::kInputFlags + n / 32] |= (w & 1) << (n % 32);
        if (n < 48) words[stmps::kSetupCodes + n / 16] |= ((w >> 3) & 3) << (n % 16 * 2);
        words[stmps::kFlatBits] |= ((w >> 23) & 1) << (n % 32);
        if (!(w & (1u << 22))) {
            if (w & (1u << 21)) {
                bias = 0;
            } else {
                uint32_t value = n;
                if (w & (1u << 8 | 1u << 24)) value = field(w, 15) == kNoField ? field(w, 9) : field(w, 15);
                putField6(words + stmps::kMapping, 10, n, value + bias);
            }
        }
        if (n < STM_PS_INPUT_SLOTS) s->psInputMode[n] = uint8_t(mode);
        if (shadeModel[slot] && n < 64) s->psShadeModelInputs |= 1ull << n;
        ++n;
    }
    s->psInputCount = uint8_t(n);
}

CORE_STATUS stmCollectShaderResourceUsage_v7q(CIL2Server_v7q*, HwShader* shader) {
    if (!shader || !shader->instance) return CORE_OK;
    const ScmShaderDesc& d = shader->instance->desc;
    if (((d.versionToken >> 8) & 0xFF) > 3) {
        for (uint32_t i = 0; i < SCM_CONST_BUFFERS; ++i)
            if (d.constBuffers[i].flags & 1) shader->resourceUsage |= 1u << i;
        return CORE_OK;
    }
    // Older models read float constant registers: four bits per register in
    // each group's header, the first 64 bits for the registers read, the
    // next 64 for those the shader defines itself.
    constexpr uint32_t kRegisterGroups = 16;
    for (uint32_t g = 0; g < SCM_FLOAT_CONST_GROUPS; ++g) {
        uint64_t used, defined;
        memcpy(&used, d.floatConstGroups[g].header, sizeof used);
        memcpy(&defined, d.floatConstGroups[g].header + 8, sizeof defined);
        for (uint32_t r = 0; used && r < 16; ++r) {
            if (!(used >> (4 * r) & 0xF)) continue;
            const auto bit = uint16_t(1u << r);
            if (g < kRegisterGroups) shader->constRegsUsed[g] |= bit;
            shader->constRegsByKind[(defined >> (4 * r) & 0xF) ? 0 : 1][g] |= bit;
        }
    }
    for (uint32_t k = 0; k < 2; ++k) {
        shader->constGroupSummary[k] = 0;
        for (uint32_t g = 0; g < SCM_FLOAT_CONST_GROUPS; ++g)
            if (shader->constRegsByKind[k][g]) shader->constGroupSummary[k] |= 1u << g;
    }
    shader->resourceUsage = shader->constGroupSummary[0] | shader->constGroupSummary[1];
    return CORE_OK;
}

}  // extern "C"
