// Where the shader's inputs sit before general registers are coloured: the
// hardware delivers each input in a fixed place, so every input web later
// takes the component chosen here. System values of vertex and compute
// shaders come first, the ordinary slots follow four components each, and
// the pixel specials close the table; the pass-through layout puts the
// output or patch-constant slots right after the inputs.
#include <algorithm>

#include "bec/codegen/ra_internal.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/scm_data_struct.h"
#include "bec/translate/ilt_operands.h"

namespace {

constexpr uint32_t kNoSemantic = SCM_SEMANTIC_NONE;
constexpr uint32_t kDrawId = 25, kBaseInstance = 24, kPatchVertices = 36, kFrontColour2 = 29;
constexpr uint32_t kPointCoord = 32, kSamplePosition = 35, kDriverSpecial = 37;
constexpr uint8_t kRelative = 0x08;
constexpr uint16_t kInputRangeKey = 0xFFFD;
constexpr uint16_t kPassThroughRangeKey = 0xFFFE;
constexpr uint32_t kSystemValue65 = 65;

bool used(const ScmSlotEntry& e) { return e.flags & SCM_SLOT_USED; }
bool slotUsed(const ScmSlotTable& t, uint32_t s) {
    for (const ScmSlotEntry& e : t.slots[s])
        if (used(e)) return true;
    return false;
}

// A slot of a draw buffer's colour, which the chip delivers into a register
// group of its own (the blend delivery's), not the interpolator.
bool targetColour(const ScmSlotEntry* c) {
    for (uint32_t k = 0; k < 4; ++k)
        if (c[k].semantic == SCM_SEMANTIC_TARGET_COLOUR) return true;
    return false;
}

bool vertexSystemValue(uint32_t sem) { return sem == kDrawId || sem == kBaseInstance || (sem >= 64 && sem <= 66); }

// Pixel slots the main pass leaves for the end.
bool pixelLate(const ScmSlotEntry* c) {
    return c[0].semantic == kNoSemantic || c[2].semantic == kPatchVertices || c[3].semantic == kPointCoord ||
           c[3].semantic == kDriverSpecial;
}

}  // namespace

void raLayoutInputs(ScmDataStruct* ds) {
    ScmSlotTable& in = ds->inputSlots;
    const uint32_t type = scmShaderType(ds->versionToken);
    const uint32_t model = scmMajorVersion(ds->versionToken);
    uint32_t b = 0;
    uint32_t vertexSpecials = 0;
    // A relatively addressed range keeps all its slots.
    uint32_t first = SCM_SLOTS, last = 0;
    for (uint32_t s = 0; s < SCM_SLOTS; ++s)
        for (const ScmSlotEntry& e : in.slots[s])
            if (e.flags & kRelative) {
                if (first == SCM_SLOTS) first = s;
                last = s;
            }
    if (first < SCM_SLOTS)
        for (uint32_t s = first; s <= last; ++s)
            for (ScmSlotEntry& e : in.slots[s]) {
                if (model >= 3 && (ds->layoutFlags & 0x04) && (type == SCM_TYPE_VERTEX || (e.flags & kRelative)))
                    e.flags |= SCM_SLOT_USED;
                e.reg = 0;
            }
    if (type == SCM_TYPE_COMPUTE)
        for (uint32_t s = 0; s < SCM_SLOTS; ++s)
            for (uint32_t c = 0; c < 4; ++c) {
                ScmSlotEntry& e = in.slots[s][c];
                if (!used(e)) continue;
                if (e.semantic == 52) e.reg = c;
                if (e.semantic == 53) e.reg = 4 + c;
                if (e.semantic == 51) e.reg = 8 + c;
                if (e.semantic == 54) e.reg = 11;
            }
    if (type == SCM_TYPE_VERTEX) {
        const uint32_t order[5] = {kDrawId, kBaseInstance, 66, 64, 65};
        uint32_t specials = 0;
        for (uint32_t k = 0; k < 5; ++k)
            for (uint32_t s = 0; s < SCM_SLOTS; ++s)
                for (ScmSlotEntry& e : in.slots[s])
                    if (used(e) && e.semantic == order[k]) {
                        e.reg = k;
                        ++specials;
                    }
        vertexSpecials = (specials + 3) & ~3u;
        // A data struct that already records a code-65 input (an earlier
        // compile over it) keeps two registers for the system values.
        b = ds->inputSemanticMap[kSystemValue65].present ? 8 : vertexSpecials;
    }
    uint32_t highest = 0;
    bool noSemantic = false;
    const bool preset = (ds->layoutFlags & 0x80) != 0;
    for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
        if (!slotUsed(in, s)) continue;
        ScmSlotEntry* c = in.slots[s];
        if (type == SCM_TYPE_VERTEX) {
            bool skip = false;
            for (uint32_t k = 0; k < 4; ++k) skip = skip || vertexSystemValue(c[k].semantic);
            if (skip) continue;
        }
        if (type == SCM_TYPE_COMPUTE) {
            bool skip = c[0].semantic == 51 || c[1].semantic == 51;
            for (uint32_t k = 0; k < 3; ++k) skip = skip || (c[k].semantic >= 51 && c[k].semantic <= 54);
            if (skip) continue;
        }
        if (type == SCM_TYPE_PIXEL && c[0].semantic == kNoSemantic) noSemantic = true;
        if (type == SCM_TYPE_PIXEL &&
            (pixelLate(c) || targetColour(c) || c[0].semantic == kFrontColour2 || c[0].semantic == kSamplePosition))
            continue;
        if (type == SCM_TYPE_PIXEL && preset) {
            for (uint32_t k = 0; k < 4; ++k)
                if (used(c[k])) {
                    c[k].reg = 4u * c[k].bytes[0] + c[k].bytes[1];
                    if (c[k].reg > highest) highest = c[k].reg;
                }
            continue;
        }
        for (uint32_t k = 0; k < 4; ++k) c[k].reg = b + k;
        const bool twoRegisters =
            type == SCM_TYPE_VERTEX && ds->context && ds->context->clientKind == SCM_CLIENT_GL && (c[0].flags2 & 0x40);
        b += twoRegisters && (s + 1 >= SCM_SLOTS || !used(in.slots[s + 1][0])) ? 8 : 4;
    }
    if (type == SCM_TYPE_DOMAIN)
        for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
            if (!slotUsed(ds->patchSlots, s)) continue;
            for (uint32_t k = 0; k < 4; ++k) ds->patchSlots.slots[s][k].reg = b + k;
            b += 4;
        }
    if (type == SCM_TYPE_PIXEL) {
        if (preset) b = (highest + b + 4) & ~3u;
        bool shared = false;
        for (uint32_t s = SCM_SLOTS; s-- > 0;) {
            if (!slotUsed(in, s) || !pixelLate(in.slots[s])) continue;
            ScmSlotEntry* c = in.slots[s];
            const uint32_t flags = ds->pixelInputFlags;
            const bool hosted = (flags & 1) || ((flags & 2) && c[3].semantic == kPointCoord) ||
                                ((flags & 4) && c[3].semantic == kDriverSpecial);
            if (hosted) {
                const uint32_t linked = (c[0].marks >> 3) & 0x3F;
                for (uint32_t k = 2; k < 4; ++k) {
                    if (!used(c[k])) continue;
                    if (preset)
                        c[k].reg = 4u * c[k].bytes[0] + c[k].bytes[1];
                    else if (linked < SCM_SLOTS)
                        c[k].reg = in.slots[linked][k].reg;
                }
                continue;
            }
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t m = b + k;
                c[k].reg = m;
                if (!used(c[k])) continue;
                // The point-coordinate and driver slots share registers.
                if (s == 48 && c[k].semantic == kPointCoord) {
                    if (!shared)
                        shared = true;
                    else if (flags & 0x20)
                        c[k].reg = (m & ~3u) + 1;
                } else if (s == 49 && c[k].semantic == kNoSemantic && !shared) {
                    c[k].reg = m & ~3u;
                } else if (s == 50 && c[k].semantic == kDriverSpecial) {
                    const bool pointCoordSlot = used(in.slots[48][3]) && in.slots[48][3].semantic == kPointCoord;
                    if ((shared && !(flags & 0x20)) || (!shared && !noSemantic && pointCoordSlot && !(flags & 2)))
                        c[k].reg = (m & ~3u) + 1;
                    else
                        shared = true;
                }
            }
            b += 4;
        }
        bool special = false;
        for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
            ScmSlotEntry& e = in.slots[s][0];
            if (!used(e)) continue;
            if (e.semantic == kFrontColour2) {
                e.reg = b;
                special = true;
            } else if (e.semantic == kSamplePosition) {
                e.reg = b + 3;
                special = true;
            }
        }
        if (special) b += 4;
        // The draw buffers' colours close the table: draw buffer k's in the
        // k-th register group after the others, as the delivery places the
        // groups of the later draw buffers after the first's.
        b = (b + 3) & ~3u;
        uint32_t buffers = 0;
        for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
            ScmSlotEntry* c = in.slots[s];
            if (!slotUsed(in, s) || !targetColour(c)) continue;
            uint32_t buffer = 0;
            for (uint32_t k = 0; k < 4; ++k)
                if (c[k].semantic == SCM_SEMANTIC_TARGET_COLOUR) buffer = c[k].semanticIndex & 7u;
            for (uint32_t k = 0; k < 4; ++k) c[k].reg = b + 4 * buffer + k;
            buffers = std::max(buffers, buffer + 1);
        }
        b += 4 * buffers;
    }
    // The range of relatively addressed inputs starts after the vertex
    // system values.
    if (ds->layoutFlags & 0x04)
        if (IrDeclEntry* e = irFindDeclEntry(ds, kInputRangeKey)) e->translationWords[2] = vertexSpecials;
    in.count = b;
    in.componentCount = (b + 3) & ~3u;
}

void raLayoutPassThrough(ScmDataStruct* ds) {
    ScmSlotTable& t = (ds->layoutFlags & 0x10) ? ds->patchSlots : ds->outputSlots;
    uint32_t first = SCM_SLOTS, last = 0;
    for (uint32_t s = 0; s < SCM_SLOTS; ++s)
        if (slotUsed(t, s)) {
            if (first == SCM_SLOTS) first = s;
            last = s;
        }
    if (first == SCM_SLOTS) return;
    for (uint32_t s = first; s <= last; ++s)
        for (ScmSlotEntry& e : t.slots[s]) e.flags |= SCM_SLOT_USED;
    uint32_t base = ds->inputSlots.componentCount;
    for (uint32_t s = first; s <= last; ++s) {
        for (uint32_t k = 0; k < 4; ++k) t.slots[s][k].reg = base + k;
        base += 4;
    }
    // The copied range is addressed from the register of the slot the
    // program names; a slot outside the table has no register to give.
    const uint32_t named = ds->program ? ds->program->passThroughSlot : SCM_SLOTS;
    if ((ds->layoutFlags & 0x08) && named < SCM_SLOTS)
        if (IrDeclEntry* e = irFindDeclEntry(ds, kPassThroughRangeKey)) e->translationWords[2] = t.slots[named][0].reg;
}
