// Pre-assembled EU code: a header of directive words describes the shader's
// interface, the code words after it were assembled elsewhere. The instance
// is built from them without the compile pipeline: the data struct from the
// directives, the facts the driver must know from a scan of the code, and the
// code and component tables in the shader-information record.
#include <cstring>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_opcode_classes.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_job.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kCodeWordBytes = 16;
constexpr uint32_t kCodeSpareBytes = 16;
constexpr uint32_t kWordsPerCodeWord = 3;  // room the unpacker takes per code word

// Semantic selectors of declarations and the codes they stand for.
constexpr uint32_t kSelectors = 30;
constexpr uint8_t kSemanticOf[kSelectors] = {27, 0,  20, 21, 22, 23, 25, 26, 24, 29, 35, 51, 52, 53, 27,
                                             38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 10, 23};
constexpr uint32_t kSemanticDefault = 27, kSemanticPosition = 0, kSemanticPositionInput = 32;

bool isDirective(uint32_t d) {
    if (d >= 0xFFFFFFFCu) return true;
    if (d < 0xFFFFFF00u) return false;
    const uint32_t n = d & 0xFF;
    return n <= 0x0E || n == 0x13 || n == 0x14 || (n >= 0x17 && n <= 0x31 && n != 0x20 && n != 0x27) ||
           (n >= 0x40 && n <= 0x44) || n == 0x48;
}

uint32_t bits(uint32_t v, uint32_t lo, uint32_t hi) { return (v >> lo) & ((2u << (hi - lo)) - 1); }

struct AsmState {
    ScmDataStruct* ds;
    uint8_t* props;  // the shader-property bytes
    uint32_t positionMode = 0;
    uint32_t hullPhase = 0;
    bool positionInputMarked = false;
    uint32_t constRunning = 0;
};

uint32_t typeOf(const ScmDataStruct* ds) { return scmShaderType(ds->versionToken); }

// The semantic code of a declaration's selector; false for selectors past
// the table (such a declaration is refused).
bool semanticFor(uint32_t selector, uint32_t* code) {
    if (selector == 0 || selector == 255) {
        *code = kSemanticDefault;
        return true;
    }
    if (selector >= kSelectors) return false;
    *code = kSemanticOf[selector];
    return true;
}

int32_t declareInput(AsmState& st, uint32_t d, uint32_t v) {
    ScmDataStruct* ds = st.ds;
    const uint32_t s = bits(v, 0, 7), mask = bits(v, 8, 11), c = bits(v, 12, 19), mode = bits(v, 20, 23),
                   w = bits(v, 24, 27);
    if (s >= SCM_SLOTS) return SCM_E_INVALIDARG;
    uint32_t code;
    if (!semanticFor(c, &code)) return SCM_E_INVALIDARG;
    const uint32_t type = typeOf(ds);
    const bool patch = d == 0xFFFFFF2D && (type == SCM_TYPE_HULL || type == SCM_TYPE_DOMAIN);
    ScmSlotTable& t = patch ? ds->patchSlots : ds->inputSlots;
    ScmSemanticRecord* map = patch ? ds->patchSemanticMap : ds->inputSemanticMap;
    const uint32_t mapSize = patch ? SCM_PATCH_SEMANTICS : SCM_SEMANTIC_CODES;
    if (type == SCM_TYPE_PIXEL && c != 255 && c != 0 && code == kSemanticPosition) {
        ds->inputSemanticMap[kSemanticPositionInput].slot = s;
        st.positionInputMarked = true;
    }
    bool any = false;
    for (uint32_t k = 0; k < 4; ++k) {
        ScmSlotEntry& e = t.slots[s][k];
        if (!(mask & (1u << k))) {
            e.semantic = SCM_SEMANTIC_NONE;
            continue;
        }
        any = true;
        e.flags |= 0x09;
        e.semanticIndex = s;
        const uint32_t at = 4 * s + k, lower = st.positionInputMarked ? 4 : 0;
        e.reg = at >= lower ? at - lower : 0;
        e.flags2 = uint8_t((e.flags2 & ~0x20) | (w == 2 ? 0x20 : 0));
        e.semantic = code;
        if (c != 0 && c != 255) {
            // The patch table's records are numbered from its first code.
            const uint32_t index = patch ? code - SCM_PATCH_SEMANTIC_FIRST : code;
            if (index < mapSize) map[index] = ScmSemanticRecord{1, s, 0, mask};
        }
        switch (mode) {
        case 0: e.flags &= uint8_t(~0x10); break;
        case 1:
            e.flags &= uint8_t(~0x10);
            st.props[3] |= 0x04;
            break;
        case 2: e.flags |= 0x90; break;
        case 3: e.flags |= 0xB0; break;
        case 4: e.flags |= 0x10; break;
        case 5: e.flags |= 0x30; break;
        case 6:
            e.flags |= 0x90;
            e.flags2 |= 0x01;
            st.props[0] |= 0x20;
            break;
        case 7:
            e.flags |= 0x10;
            e.flags2 |= 0x01;
            st.props[0] |= 0x20;
            break;
        case 8:
            e.flags &= uint8_t(~0x10);
            e.flags2 |= 0x04;
            st.props[3] |= 0x04;
            break;
        default: break;
        }
        if (e.flags & 0x10) st.props[1] |= 0x20;
    }
    if (any && !(t.slotMask & (1ull << s))) {
        t.count += 4;
        t.componentCount += 4;
        ++t.slotCount;
    }
    t.slotMask |= 1ull << s;
    return SCM_OK;
}

int32_t declareOutput(AsmState& st, uint32_t v) {
    ScmDataStruct* ds = st.ds;
    const uint32_t s = bits(v, 0, 7), mask = bits(v, 8, 11), c = bits(v, 12, 19);
    if (s >= SCM_SLOTS) return SCM_E_INVALIDARG;
    uint32_t code;
    if (!semanticFor(c, &code)) return SCM_E_INVALIDARG;
    const uint32_t type = typeOf(ds);
    ScmSlotTable& t =
        type == SCM_TYPE_HULL && (st.hullPhase == 3 || st.hullPhase == 4) ? ds->patchSlots : ds->outputSlots;
    bool any = false;
    for (uint32_t k = 0; k < 4; ++k) {
        if (!(mask & (1u << k))) continue;
        ScmSlotEntry& e = t.slots[s][k];
        any = true;
        e.flags |= 0x01;
        e.semanticIndex = s;
        e.reg = 0;
        // Pixel outputs other than depth and coverage are render targets.
        if (type == SCM_TYPE_PIXEL && code != 12 && code != 34) ds->outputMask |= 1u << (s & 31);
        e.semantic = code;
        if (c != 0 && c != 255) ds->outputSemanticMap[code] = ScmSemanticRecord{1, 0, 0, mask};
    }
    if (any && !(t.slotMask & (1ull << s))) {
        t.count += 1;
        ++t.slotCount;
    }
    t.slotMask |= 1ull << s;
    return SCM_OK;
}

int32_t applyDirective(AsmState& st, uint32_t d, uint32_t v) {
    ScmDataStruct* ds = st.ds;
    ScmShaderInfo* info = ds->shaderInfo;
    uint8_t* p = st.props;
    switch (d & 0xFF) {
    case 0x00: {
        static constexpr uint32_t kTypes[8] = {SCM_TYPE_PIXEL, SCM_TYPE_VERTEX, SCM_TYPE_GEOMETRY, 0, 0,
                                               SCM_TYPE_HULL,  SCM_TYPE_DOMAIN, SCM_TYPE_COMPUTE};
        const uint32_t n = bits(v, 16, 23);
        const uint32_t type = n < 8 && kTypes[n] ? kTypes[n] : n;
        ds->versionToken = type << 16 | bits(v, 8, 11) << 8 | bits(v, 0, 3);
        ds->shaderType = type;
        break;
    }
    case 0x01: {
        const uint32_t b = bits(v, 0, 7);
        if (b >= SCM_CONST_BUFFERS) return SCM_E_INVALIDARG;
        ScmConstBuffer& cb = ds->constBuffers[b];
        const uint32_t size = bits(v, 8, 21) * 4;
        cb.start = uint16_t(st.constRunning);
        cb.size = uint16_t(size);
        cb.flags = uint16_t((cb.flags & ~0x04) | 0x01 | (v >> 31 ? 0x04 : 0));
        st.constRunning += size;
        ds->constTotal += size;
        break;
    }
    case 0x02: ds->shaderProps[2] = (ds->shaderProps[2] & ~0x3FFFu) | bits(v, 0, 7); break;
    case 0x03: {
        const uint32_t x = bits(v, 0, 3) == 14 ? (bits(v, 4, 11) + 7) & 0x3F : bits(v, 0, 3);
        ds->shaderProps[2] = (ds->shaderProps[2] & ~(0x3Fu << 20)) | x << 20;
        break;
    }
    case 0x04: ds->shaderProps[2] = (ds->shaderProps[2] & ~(0x3Fu << 14)) | bits(v, 0, 3) << 14; break;
    case 0x05:
    case 0x2B:
    case 0x2D: return declareInput(st, d, v);
    case 0x06:
    case 0x42: return declareOutput(st, v);
    case 0x07: {
        const uint32_t r = bits(v, 0, 7);
        if (r >= SCM_RESOURCE_RECORDS) return SCM_E_INVALIDARG;
        ds->resources[r].dimension = bits(v, 8, 11);
        ds->resourceMask[r / 32] |= 1u << (r % 32);
        break;
    }
    case 0x08: {
        const uint32_t r = bits(v, 0, 7);
        if (r >= 16) return SCM_E_INVALIDARG;
        ds->records[r][0] = bits(v, 8, 11);
        ds->recordMask = uint16_t(ds->recordMask | 1u << r);
        break;
    }
    case 0x09: info->gprCount = (bits(v, 0, 7) + 3) / 4; break;
    case 0x0A:
        ds->stackMemorySize = bits(v, 0, 17);
        ds->usesPrivateMemory |= 0x01;
        break;
    case 0x0B: {
        const uint32_t s = bits(v, 0, 7), at = bits(v, 8, 15);
        if (s >= SCM_SLOTS) return SCM_E_INVALIDARG;
        for (uint32_t k = 0; k < 4; ++k) {
            ScmSlotEntry& e = ds->outputSlots.slots[s][k];
            if (!(e.flags & SCM_SLOT_USED)) continue;
            e.reg = at + k;
            if (e.semantic != 0 && e.semantic < SCM_OUTPUT_SEMANTIC_RECORDS)
                ds->outputSemanticMap[e.semantic].slot = at & 0xFC;
        }
        break;
    }
    case 0x0C:
        ds->stackMemorySize = bits(v, 2, 17);
        ds->usesPrivateMemory |= 0x01;
        p[5] = uint8_t((p[5] & ~0x18) | bits(v, 18, 18) << 3 | bits(v, 19, 19) << 4);
        break;
    case 0x0D: ds->samplerMask = uint16_t(ds->samplerMask | (1u << bits(v, 0, 4))); break;
    case 0x13:
        ds->inputSemanticMap[56].present = 1;
        p[11] = uint8_t((p[11] & 0x03) | bits(v, 0, 5) << 2);
        break;
    case 0x14: ds->descBytes[0] = uint8_t(bits(v, 0, 3)); break;
    case 0x18: scmSharedMemoryWord(ds) = bits(v, 0, 17); break;
    case 0x19:
        ds->groupSize[0] = bits(v, 0, 9);
        ds->groupSize[1] = bits(v, 10, 19);
        ds->groupSize[2] = bits(v, 20, 29);
        break;
    case 0x1E: {
        const uint32_t m = bits(v, 0, 3);
        ds->modeByte = info->modeByte = uint8_t(m < 4 ? m - 1 : 2);
        break;
    }
    case 0x21: p[8] = uint8_t((p[8] & ~0x3F) | bits(v, 0, 5)); break;
    case 0x22: ds->shaderProps[2] = (ds->shaderProps[2] & ~(0x3Fu << 6)) | bits(v, 0, 5) << 6; break;
    case 0x23: p[9] = uint8_t((p[9] & ~0x30) | bits(v, 0, 1) << 4); break;
    case 0x24: ds->shaderProps[2] = (ds->shaderProps[2] & ~(0x7u << 14)) | bits(v, 0, 2) << 14; break;
    case 0x25: p[10] = uint8_t((p[10] & ~0x0E) | bits(v, 0, 2) << 1); break;
    case 0x26: {
        const float f = float(bits(v, 0, 7));
        std::memcpy(&ds->shaderProps[3], &f, 4);
        break;
    }
    case 0x28:
    case 0x2F: ds->inputSemanticMap[26].present = 1; break;
    case 0x2E: ds->inputSemanticMap[50].present = 1; break;
    case 0x40: info->asmRegCount = (bits(v, 0, 7) + 3) / 4; break;
    case 0x41: st.positionMode = bits(v, 0, 7) ? 2 : 1; break;
    case 0x43: st.hullPhase = bits(v, 0, 7); break;
    case 0x48: ds->descBytes[1] = uint8_t(bits(v, 0, 5)); break;
    default: break;  // directives without an effect here
    }
    return SCM_OK;
}

// The pixel position input the hardware delivers: the declared one, or one
// placed behind the declared inputs.
void placePositionInput(AsmState& st) {
    ScmDataStruct* ds = st.ds;
    if (typeOf(ds) != SCM_TYPE_PIXEL || !(st.props[1] & 0x20)) return;
    ScmSlotTable& t = ds->inputSlots;
    ScmSemanticRecord& pos = ds->inputSemanticMap[kSemanticPositionInput];
    pos.present = 1;
    const uint8_t form = st.positionMode == 2 ? 0x20 : 0;
    if (st.positionInputMarked) {
        for (uint32_t k = 0; k < 4; ++k) {
            ScmSlotEntry& e = t.slots[pos.slot < SCM_SLOTS ? pos.slot : 0][k];
            if (!(e.flags & SCM_SLOT_USED)) continue;
            e.reg = t.componentCount - 4 + k;
            e.flags2 = uint8_t((e.flags2 & ~0x20) | form);
        }
        return;
    }
    for (uint32_t s = 0; s < SCM_SLOTS; ++s)
        for (ScmSlotEntry& e : t.slots[s])
            if (e.flags & SCM_SLOT_USED) e.reg -= 4;
    pos.slot = 48;
    pos.component = 3;
    ScmSlotEntry& e = t.slots[48][3];
    e.flags = 0x91;
    e.semantic = kSemanticPositionInput;
    e.semanticIndex = 0;
    e.reg = t.componentCount + 3;
    e.flags2 = uint8_t((e.flags2 & ~0x20) | form);
    t.count += 4;
    t.componentCount += 4;
}

// What the driver must know of the code: sample counts, emits, memory and
// shared-memory use.
int32_t scanCode(AsmState& st, const uint8_t* code, uint32_t codeWords, bool* sharedMemory) {
    ScmDataStruct* ds = st.ds;
    void* p = nullptr;
    const uint64_t room = uint64_t(codeWords) * kWordsPerCodeWord + 1;
    if (scmFailed(irAlloc(ds->context, room * sizeof(uint64_t), &p))) return SCM_E_OUTOFMEMORY;
    auto* words = static_cast<uint64_t*>(p);
    uint32_t n = 0;
    if (scmFailed(euUnpackCode(ds, code, codeWords, words, &n))) {
        irFree(ds->context, p);
        return SCM_E_OUTOFMEMORY;
    }
    bool memoryUse = false;
    uint8_t* props = st.props;
    for (uint32_t k = 0; k < n; ++k) {
        const uint64_t w = words[k];
        if (euLinkOf(w) == EU_LINK_EXTENSION) continue;
        const uint32_t op = euOpcodeOfWord(w), v = uint32_t(w);
        if (euInRange(op, EU_SAMP, EU_SAMP_LOD) || euInRange(op, EU_SAMPLE_C, EU_SAMPLE_C_L)) ++ds->samplerInstrCount;
        if (euInRange(op, EU_EMIT, EU_EMITSTL) || op == EU_EMIT_IDX)
            scmCountOutputWrite(ds, irIsIndexedEmitWord(op), uint32_t(euField(w, 40, 8)));
        if (op == EU_JUMP && v == 0) break;
        if (op == EU_EMITZ) props[0] |= 0x01;
        if (op == EU_EMITSTL) props[0] |= 0x02;
        if (op == EU_EMITMSK) {
            props[0] |= 0x1C;
            props[1] |= 0x01;
        }
        if (((w >> 32) & 0x2FF00) == 0xD700) props[0] |= 0x0C;
        // Every one of these marks an entry of the use table; any mark is
        // what counts.
        if (op == EU_LDU || op == EU_LDT || op == EU_STU || op == EU_STT || op == EU_GM_LD || op == EU_GM_ST ||
            op == EU_PM_RD || op == EU_PM_WR || op == EU_REDUU || op == EU_REDUT)
            memoryUse = true;
        if (euInRange(op, EU_LDU, EU_STT) || op == EU_REDUU || op == EU_REDUT || op == EU_GM_LD || op == EU_GM_ST ||
            op == EU_GM_REDU || op == EU_GM_FLUSH || op == EU_PM_RD || op == EU_PM_WR)
            props[3] |= 0x80;
        if (op == EU_SM_RD || op == EU_SM_WR || op == EU_SM_REDU) *sharedMemory = true;
    }
    if (memoryUse) {
        ds->usesPrivateMemory |= 0x01;
        props[3] |= 0x80;
    }
    irFree(ds->context, p);
    return SCM_OK;
}

void lowerSlotCount(ScmSlotTable& t) {
    // A table of n declared slots ends with n - 1; one without any stays 0.
    if (t.slotCount) --t.slotCount;
}

}  // namespace

int32_t scmCreateShaderEuAsm(ScmCompileJob* job, ScmDataStruct* ds) {
    std::memset(static_cast<void*>(ds), 0, sizeof *ds);
    ds->context = job->context;
    ds->shaderInfo = job->shaderInfo;
    ScmShaderInfo* info = ds->shaderInfo;
    const auto* in = static_cast<const uint32_t*>(job->inputWords);
    // The input is 64-bit words: an odd count of 32-bit words, or code that
    // is not whole 128-bit code words, cannot be read.
    if (!info || !in || job->inputLength % 2) return SCM_E_INVALIDARG;
    info->dataStruct = ds;
    info->code = nullptr;
    info->modeByte = 0;
    // Assembled code comes with no private-memory size of its own.
    info->scratchBytes = 0;
    AsmState st{ds, reinterpret_cast<uint8_t*>(ds->shaderProps)};
    st.props[4] |= 0x10;

    const uint32_t words = job->inputLength / 2;
    uint32_t header = 0;
    for (; header < words; ++header) {
        const uint32_t v = in[2 * header], d = in[2 * header + 1];
        if (!isDirective(d)) break;
        if (d >= 0xFFFFFFFCu) continue;
        const int32_t s = applyDirective(st, d, v);
        if (scmFailed(s)) return s;
    }
    const uint64_t codeBytes = uint64_t(words - header) * 8;
    if (codeBytes % kCodeWordBytes) return SCM_E_INVALIDARG;
    placePositionInput(st);

    const uint8_t* code = reinterpret_cast<const uint8_t*>(in + 2 * header);
    const uint32_t codeWords = uint32_t(codeBytes / kCodeWordBytes);
    bool sharedMemory = false;
    int32_t s = scanCode(st, code, codeWords, &sharedMemory);
    if (scmFailed(s)) return s;

    void* copy = nullptr;
    if (scmFailed(irAlloc(ds->context, codeBytes + kCodeSpareBytes, &copy))) return SCM_E_OUTOFMEMORY;
    std::memcpy(copy, code, size_t(codeBytes));
    std::memset(static_cast<uint8_t*>(copy) + codeBytes, 0, kCodeSpareBytes);
    info->code = copy;
    info->codeSize = uint32_t(codeBytes);
    ds->encodedInstrCount = uint32_t(codeBytes / 8);

    info->inputRegCount = ds->inputSlots.componentCount / 4;
    ds->gprComponentCount = 4 * info->gprCount;
    lowerSlotCount(ds->inputSlots);
    lowerSlotCount(ds->outputSlots);
    if (typeOf(ds) == SCM_TYPE_HULL) lowerSlotCount(ds->patchSlots);
    info->outputSlotCount = ds->outputSlots.slotCount;
    std::memcpy(info->props, ds->shaderProps, sizeof info->props);
    info->outputMask = ds->outputMask;
    if (scmFailed(s = scmFillShaderInfoTables(ds))) {
        // Nothing of the failed instance stays behind.
        scmDeleteShaderInstance_v7q(ds->context, info);
        return s;
    }
    if (!sharedMemory) scmSharedMemoryWord(ds) = 0;
    return SCM_OK;
}
