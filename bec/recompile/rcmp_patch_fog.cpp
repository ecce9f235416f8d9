// Fog in the pixel shader: the colour exported to render target 0 is
// captured, blended towards the fog colour by a factor computed from the
// fog coordinate, the position z or w (as the mode says), and exported.
// The fog parameters and colour are immediates the driver fills at bind
// time.
#include "bec/codegen/eu_isa_table.h"
#include "bec/recompile/rcmp_patch_handlers.h"
#include "bec/recompile/rcmp_word_rewrite.h"
#include "bec/scm_context.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kSemPosition = 0, kSemFog = 11, kSemW = 32;
constexpr uint32_t kFogKind = 2;
constexpr uint32_t kInputSlots = 53, kOwnWSlot = 48, kNone = UINT32_MAX;
constexpr uint8_t kAddedEntry = 0x05;
constexpr uint8_t kFogFromW = 0x20, kFogFromZ = 0x40, kWPlacedByPatch = 0x02;

constexpr uint64_t kMove = 0x0000003100000000ull;        // FMOV
constexpr uint64_t kReciprocal = 0x004000F000000000ull;  // RCP
constexpr uint64_t kWaitReciprocal = 0x000000FD00004000ull;
constexpr uint64_t kSaturateColor = 0x004C003100000000ull;  // FMOV.sat, four components
constexpr uint64_t kMoveImmediate = 0x0000006000000000ull;
constexpr uint64_t kExportColor = 0x074E00E900000000ull;

// The fog blocks: r0-r3 the captured colour, r4 the fog coordinate (r5 its
// factor in mode 1), r8-r10 the fog colour, r11-r13 the fog parameters.
// Each starts with the moves whose immediates the driver fills.
struct FogBlock {
    uint32_t immediates;
    uint32_t words;
    uint64_t code[12];
};
constexpr FogBlock kLinearFromFogInput = {3,
                                          7,
                                          {
                                              0x0000086000000000ull,  // MOVIMM r8 (fog red)
                                              0x0000096000000000ull,  // MOVIMM r9
                                              0x00000A6000000000ull,  // MOVIMM r10
                                              0x0008000201008000ull,  // FADD r0-r2 = r0-r2 - r8-r10
                                              0x0040040300005004ull,  // FMUL.sat r4 = r4 x r5
                                              0x0008007000800104ull,  // FMAD r0-r2 = r4 x r0-r2 + r8-r10
                                              kExportColor,
                                          }};
constexpr FogBlock kExp = {4,
                           10,
                           {
                               0x00000B6000000000ull,  // MOVIMM r11 (k)
                               0x0000086000000000ull,
                               0x0000096000000000ull,
                               0x00000A6000000000ull,
                               0x0008000201008000ull,
                               0x00000B030000400Bull,  // FMUL r11 = r11 x r4
                               0x00400BF40000000Bull,  // EXP r11
                               kWaitReciprocal,        // CHECK of the function unit
                               0x000800700080010Bull,  // FMAD r0-r2 = r11 x r0-r2 + r8-r10
                               kExportColor,
                           }};
constexpr FogBlock kExp2 = {5,
                            12,
                            {
                                0x00000C6000000000ull,  // MOVIMM r12 (k1)
                                0x00000D6000000000ull,  // MOVIMM r13 (k2)
                                0x0000086000000000ull,
                                0x0000096000000000ull,
                                0x00000A6000000000ull,
                                0x0008000201008000ull,
                                0x00040C030010400Cull,  // FMUL r12, r13 = r12, r13 x r4
                                0x00000C030000D00Cull,  // FMUL r12 = r12 x r13
                                0x00400CF40000000Cull,  // EXP r12
                                kWaitReciprocal,
                                0x000800700080010Cull,
                                kExportColor,
                            }};
constexpr FogBlock kLinear = {5,
                              10,
                              {
                                  0x00000B6000000000ull,  // MOVIMM r11 (end)
                                  0x00000C6000000000ull,  // MOVIMM r12 (scale)
                                  0x0000086000000000ull,
                                  0x0000096000000000ull,
                                  0x00000A6000000000ull,
                                  0x0008000201008000ull,
                                  0x00000B020100400Bull,  // FADD r11 = r11 - r4
                                  0x00400B030000C00Bull,  // FMUL.sat r11 = r11 x r12
                                  0x000800700080010Bull,
                                  kExportColor,
                              }};

const FogBlock& blockOf(uint32_t mode) {
    switch (mode) {
    case 1: return kLinearFromFogInput;
    case 2:
    case 5: return kExp;
    case 3:
    case 6: return kExp2;
    default: return kLinear;
    }
}

uint32_t captureOffset(uint32_t mode) {
    switch (mode) {
    case 3:
    case 6: return 16;
    case 4:
    case 7: return 12;
    default: return 8;
    }
}

uint32_t lowestFreeSlot(uint64_t mask) {
    for (uint32_t s = 0; s < kInputSlots; ++s)
        if (!((mask >> s) & 1)) return s;
    return kOwnWSlot;
}

ScmComponentEntry inputEntry(uint32_t semantic, uint32_t reg, uint32_t slot, uint32_t component) {
    ScmComponentEntry e{};
    e.flags = kAddedEntry;
    e.semantic = semantic;
    e.reg = uint8_t(reg);
    e.slot = uint8_t(slot);
    e.component = uint8_t(component);
    return e;
}

bool isExport0(uint64_t w) {
    return euLinkOf(w) != EU_LINK_EXTENSION && rcmpKey(w) == (EU_EMITCLR >> 20) && rcmpReg(w, RCMP_DST) == 0;
}

// Registers of the block: the parameters and fog colour above the fog
// coordinate at T, the colour at the capture registers C.
uint32_t mapRegister(uint32_t r, uint32_t t, uint32_t c) {
    if (r >= RCMP_FIRST_SPECIAL) return r;
    if (r < 4) return c + r;
    return r + t - 4;
}

uint64_t placed(uint64_t w, uint32_t t, uint32_t c) {
    const uint32_t op = euOpcodeOfWord(w);
    auto map = [&](uint32_t field) { w = rcmpWithReg(w, field, mapRegister(rcmpReg(w, field), t, c)); };
    if (op == EU_CHECK) return w;
    if (op == EU_EMITCLR) {
        map(RCMP_SRC0);
        return w;
    }
    map(RCMP_DST);
    if (op == EU_MOVIMM) return w;
    map(RCMP_SRC0);
    if (euIsTwoSourceAlu(op) || euIsThreeSourceFma(op)) map(RCMP_SRC1);
    if (euIsThreeSourceFma(op)) map(RCMP_SRC2);
    return w;
}

struct Fog {
    ScmDataStruct* ds;
    ScmRecompileWork* work;
    uint32_t mode;
    uint32_t coord = kNone;  // register of the fog input or z
    uint32_t w = kNone;      // register of the w input (its reciprocal is w)
    bool groupAdded = false;

    ScmComponentTable& inputs() { return ds->shaderInfo->inputTable; }
    uint32_t newGroup() {
        groupAdded = true;
        return 4 * work->inputCount++;
    }
    int32_t add(uint32_t semantic, uint32_t reg, uint32_t slot, uint32_t component) {
        return rcmpAppendComponentEntry(ds, &inputs(), inputEntry(semantic, reg, slot, component)) < 0
                   ? SCM_E_OUTOFMEMORY
                   : SCM_OK;
    }
    void findW() {
        int32_t i = rcmpFindInput(inputs(), kSemW, 3);
        if (i < 0) i = rcmpFindInput(inputs(), kSemW, 0);
        if (i < 0) i = rcmpFindInput(inputs(), kSemPosition, 3);
        if (i >= 0) w = inputs().entries[i].reg;
    }

    // The inputs the mode reads, added where the shader lacks them; new
    // groups go above every input, so nothing the program reads moves.
    int32_t placeInputs() {
        uint8_t* props = ds->shaderInfo->props;
        findW();
        if (mode == 1) {
            const uint32_t g = newGroup();
            const uint32_t slot = lowestFreeSlot(inputs().slotMask);
            if (scmFailed(add(kSemFog, g, slot, 0))) return SCM_E_OUTOFMEMORY;
            coord = g;
            if (w == kNone) {
                if (scmFailed(add(kSemW, g + 3, slot, 3))) return SCM_E_OUTOFMEMORY;
                w = g + 3;
                props[2] |= kWPlacedByPatch;
            }
            props[1] |= kFogFromW;
            return SCM_OK;
        }
        if (mode <= 4) {
            props[1] |= kFogFromZ;
            const int32_t z = rcmpFindInput(inputs(), kSemPosition, 2);
            if (z >= 0) {
                coord = inputs().entries[z].reg;
                return SCM_OK;
            }
            int32_t other = rcmpFindInput(inputs(), kSemPosition, 3);
            if (other < 0) other = rcmpFindInput(inputs(), kSemW, 3);
            if (other >= 0) {
                const ScmComponentEntry e = inputs().entries[other];
                coord = (e.reg & ~3u) | 2;
                return add(kSemPosition, coord, e.slot, 2);
            }
            const uint32_t g = newGroup();
            const uint32_t slot = lowestFreeSlot(inputs().slotMask);
            for (uint32_t c = 0; c < 4; ++c)
                if (scmFailed(add(kSemPosition, g + c, slot, c))) return SCM_E_OUTOFMEMORY;
            coord = g + 2;
            return SCM_OK;
        }
        props[1] |= kFogFromW;
        if (w != kNone) return SCM_OK;
        const uint32_t g = newGroup();
        if (scmFailed(add(kSemW, g + 3, kOwnWSlot, 3))) return SCM_E_OUTOFMEMORY;
        w = g + 3;
        return SCM_OK;
    }
};

// Only a shader that exports all four components of target 0 gets the
// blend: the block follows the fourth component.
bool exportsFullColor(const uint64_t* words, uint32_t count) {
    uint32_t components = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (isExport0(words[i])) components += uint32_t(euField(words[i], RCMP_RPT, 2)) + 1;
    return components >= 4;
}

}  // namespace

int32_t rcmpPatchFog(ScmRecompileArgs* args, ScmDataStruct* ds, ScmRecompileWork* work, uint64_t* words, uint32_t) {
    const auto* key = static_cast<const ScmPixelState*>(args->resolvedKeys[RCMP_STAGE_PIXEL]);
    const uint32_t mode = key ? (key->alphaFog >> 5) & 7 : 0;
    if (!mode || !exportsFullColor(words, work->instrCount)) return SCM_OK;
    Fog fog{ds, work, mode};
    if (scmFailed(fog.placeInputs())) return SCM_E_OUTOFMEMORY;
    RcmpRewrite rw(args, ds, work, words);
    const uint32_t regsBefore = rcmpRoundUp4(work->tempRegs);
    uint32_t t = regsBefore;
    if (fog.groupAdded && t < 4 * work->inputCount) t = 4 * work->inputCount;

    // The fog coordinate in T (mode 1: its factor, w, in T + 1).
    if (mode == 1) {
        rw.insert(rcmpWithReg(rcmpWithReg(kMove, RCMP_DST, t), RCMP_SRC0, fog.coord));
        rw.insert(rcmpWithReg(rcmpWithReg(kReciprocal, RCMP_DST, t + 1), RCMP_SRC0, fog.w));
        rw.insert(kWaitReciprocal);
    } else if (mode <= 4) {
        rw.insert(rcmpWithReg(rcmpWithReg(kMove, RCMP_DST, t), RCMP_SRC0, fog.coord));
    } else {
        rw.insert(rcmpWithReg(rcmpWithReg(kReciprocal, RCMP_DST, t), RCMP_SRC0, fog.w));
        rw.insert(kWaitReciprocal);
    }
    const FogBlock& block = blockOf(mode);
    const bool gl = ds->context->clientKind == SCM_CLIENT_GL;
    uint32_t k = captureOffset(mode), captured = 0;
    for (uint32_t i = 0; i < rw.oldCount(); ++i) {
        const uint64_t w = rw.old(i);
        if (!isExport0(w)) {
            rw.copy(i);
            continue;
        }
        const uint32_t c = t + k;
        const uint32_t target = c + uint32_t(euField(w, RCMP_OFFSET, 2));
        uint64_t capture = w;
        euSetField(capture, RCMP_MAJOR, 8, EU_FMOV >> 24);
        capture = rcmpWithReg(capture, RCMP_DST, target);
        euSetField(capture, RCMP_OFFSET, 3, 0);  // offset and bit 54
        euSetField(capture, RCMP_PRED, 5, 0);
        const uint32_t prevLink = euLinkOf(rw.last());
        if (rw.pos() &&
            (euLinkOf(w) != EU_LINK_LAST || prevLink == EU_LINK_MORE || prevLink == EU_LINK_PAIR_SEPARATE)) {
            rw.endGroup();
            uint64_t* prev = rw.at(rw.pos() - 1);
            if (rcmpReg(*prev, RCMP_DST) == EU_REG_SFWDD && rcmpReg(w, RCMP_SRC0) == EU_REG_SFWDD) {
                // The value came through the forwarding register: its
                // producer writes the capture register instead.
                *prev = rcmpWithReg(*prev, RCMP_DST, target);
                capture = rcmpWithReg(capture, RCMP_SRC0, target);
                euSetField(capture, RCMP_S0S, 2, 0);
            }
            capture = rcmpWithMark(capture, EU_LINK_LAST);
        }
        rw.copyAs(i, capture);
        captured += uint32_t(euField(w, RCMP_RPT, 2)) + 1;
        if (captured < 4) continue;
        captured = 0;
        rw.insert(rcmpWithReg(rcmpWithReg(kSaturateColor, RCMP_DST, c), RCMP_SRC0, c));
        const uint32_t first = rw.pos();
        for (uint32_t n = 0; n < block.words; ++n) {
            uint64_t b = placed(block.code[n], t, c);
            if (n + 1 == block.words) euSetField(b, RCMP_SAT, 1, 1);
            rw.insert(b);
        }
        for (uint32_t n = 0; n < block.immediates; ++n)
            if (scmFailed(rcmpAddCodePatch(ds, work, kFogKind, first + n, uint8_t(block.immediates), 0, gl)))
                return SCM_E_OUTOFMEMORY;
        k += 4;
    }
    work->tempRegs = t + k;
    return rw.finish();
}
