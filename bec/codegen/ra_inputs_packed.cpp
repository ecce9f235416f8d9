// The packed input layout of pixel shaders: inputs are packed component by
// component, grouped by interpolation mode so that two modes never share a
// register, then the values with a placement of their own, the specials
// that share registers with others, and the driver's inputs.
#include <initializer_list>

#include "bec/codegen/ra_internal.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kNone = SCM_SEMANTIC_NONE;
constexpr uint32_t kArrayIndex = 5, kPointSize = 26, kFrontColour2 = 29, kPointCoord = 32, kSamplePosition = 35;
constexpr uint32_t kDriver37 = 37;
constexpr uint16_t kInputRangeKey = 0xFFFD;
constexpr uint32_t kPatterns[7] = {0x0, 0x5, 0x7, 0x1, 0x3, 0xD, 0x9};

bool used(const ScmSlotEntry& e) { return e.flags & SCM_SLOT_USED; }
uint32_t roundUp(uint32_t v) { return (v + 3) & ~3u; }
uint32_t attributes(const ScmSlotEntry& e) {
    return ((e.flags >> 4) & 1) | (((e.flags >> 5) & 1) << 1) | (((e.flags >> 7) & 1) << 2) | ((e.flags2 & 1) << 3);
}
uint32_t linkedSlot(const ScmSlotEntry& e) { return (e.marks >> 3) & 0x3F; }
void setLinkedSlot(ScmSlotEntry& e, uint32_t v) { e.marks = uint16_t((e.marks & ~(0x3F << 3)) | ((v & 0x3F) << 3)); }
void setPosition(ScmSlotEntry& e, uint32_t p) { e.marks = uint16_t((e.marks & ~(3 << 9)) | ((p & 3) << 9)); }
uint32_t position(const ScmSlotEntry& e) { return (e.marks >> 9) & 3; }

struct Packed {
    ScmDataStruct* ds;
    ScmSlotTable& in;
    uint32_t count = 0;
    bool lastSet = false;
    uint32_t lastSlot = 0, lastComponent = 0, lastValue = 0;

    bool anyCode(uint32_t s, uint32_t code) const {
        for (const ScmSlotEntry& e : in.slots[s])
            if (used(e) && e.semantic == code) return true;
        return false;
    }
    int firstUsed(uint32_t s) const {
        for (uint32_t k = 0; k < 4; ++k)
            if (used(in.slots[s][k])) return int(k);
        return -1;
    }
    bool slotUsed(uint32_t s) const { return firstUsed(s) >= 0; }
    bool every() const { return (ds->layoutFlags & 0x04) != 0; }
    void give(uint32_t s, uint32_t k, uint32_t reg) {
        in.slots[s][k].reg = reg;
        lastSet = true;
        lastSlot = s;
        lastComponent = k;
        lastValue = reg;
    }
    void place(uint32_t s) {
        for (uint32_t k = 0; k < 4; ++k)
            if (used(in.slots[s][k]) || every()) give(s, k, count++);
    }
    bool sameAttributes(const ScmSlotEntry& e) const {
        const ScmSlotEntry& l = in.slots[lastSlot][lastComponent];
        return (l.flags & 0x30) == (e.flags & 0x30) && (l.flags2 & 1) == (e.flags2 & 1);
    }
};

// Slots the interpolation passes leave for later steps.
bool passedOver(Packed& pk, uint32_t s, bool* noCode, bool* flag, uint32_t* h, uint32_t* m) {
    const ScmSlotEntry* c = pk.in.slots[s];
    bool skip = false;
    for (uint32_t k = 0; k < 2; ++k)
        if (c[k].semantic == kNone) {
            skip = true;
            if (used(c[k])) *noCode = true;
        }
    if (skip || c[2].semantic == kNone || c[3].semantic == kPointCoord || c[3].semantic == kDriver37) return true;
    if (c[0].semantic == 57) return true;
    if (c[0].semantic == 58 || c[0].semantic == 67) {
        *flag = true;
        return true;
    }
    if (c[0].semantic == 59 || pk.anyCode(s, kArrayIndex)) return true;
    if (pk.anyCode(s, 55)) {
        *h = s;
        return true;
    }
    if (pk.anyCode(s, kPointSize)) {
        *m = s;
        return true;
    }
    return (c[0].flags2 & 0x80) || (c[0].marks & 3);
}

}  // namespace

void raLayoutPixelInputsPacked(ScmDataStruct* ds) {
    ScmSlotTable& in = ds->inputSlots;
    for (auto& slot : in.slots)
        for (ScmSlotEntry& e : slot) e.reg = 0;
    Packed pk{ds, in};
    bool noCode = false, flag = false;
    uint32_t h = SCM_SLOTS, m = SCM_SLOTS;
    // 1. Interpolation modes, one pass per attribute pattern.
    for (uint32_t pattern : kPatterns) {
        bool firstOfPass = true, prevU = true;
        for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
            if (!pk.slotUsed(s) || passedOver(pk, s, &noCode, &flag, &h, &m)) continue;
            const ScmSlotEntry& f = in.slots[s][pk.firstUsed(s)];
            if (attributes(f) != pattern) continue;
            const bool u = (f.flags2 & 0x0C) != 0;
            if (firstOfPass || u != prevU) pk.count = roundUp(pk.count);
            firstOfPass = false;
            prevU = u;
            for (uint32_t k = 0; k < 4; ++k) {
                ScmSlotEntry& e = in.slots[s][k];
                if (!used(e) && !pk.every()) continue;
                if (e.semantic == kFrontColour2 || e.semantic == kSamplePosition) {
                    if (pk.count % 4 == 0) {
                        e.reg = pk.count;  // moved again with the other specials
                        continue;
                    }
                    ds->tableFlags |= e.semantic == kFrontColour2 ? 0x40 : 0x80;
                }
                pk.give(s, k, pk.count++);
            }
        }
    }
    // 2. Array-index inputs, by the same patterns.
    for (uint32_t pattern : kPatterns) {
        bool firstOfPass = true;
        for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
            if (!pk.slotUsed(s) || !pk.anyCode(s, kArrayIndex)) continue;
            if (attributes(in.slots[s][pk.firstUsed(s)]) != pattern) continue;
            if (firstOfPass) pk.count = roundUp(pk.count);
            firstOfPass = false;
            pk.place(s);
        }
    }
    // 3. The two driver slots.
    for (uint32_t s : {h, m}) {
        if (s >= SCM_SLOTS) continue;
        pk.count = roundUp(pk.count);
        pk.place(s);
        if (s == m)
            for (const ScmSlotEntry& e : in.slots[s]) {
                if (!used(e)) continue;
                if (e.semantic != kPointSize) ds->pointSizeSlotShared |= 1;
                if (e.semantic == kFrontColour2) ds->tableFlags |= 0x40;
                if (e.semantic == kSamplePosition) ds->tableFlags |= 0x80;
            }
    }
    // 4. Slots with a placement of their own.
    pk.count = roundUp(pk.count);
    for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
        ScmSlotEntry* c = in.slots[s];
        if (!pk.slotUsed(s) || !((c[0].flags2 & 0x80) || (c[0].marks & 1))) continue;
        for (uint32_t k = 0; k < 4; ++k) {
            if (!used(c[k]) && !pk.every()) continue;
            pk.give(s, k, pk.count++);
            const uint32_t l = linkedSlot(c[k]);
            if (l >= SCM_SLOTS || !pk.slotUsed(l)) continue;
            int last = -1;
            for (uint32_t j = 0; j < 4; ++j)
                if (used(in.slots[l][j])) last = int(j);
            setLinkedSlot(c[k], in.slots[l][last].reg >> 2);
            const uint32_t p = in.slots[l][pk.firstUsed(l)].reg & 3;
            if (p) {
                setPosition(c[k], p);
                c[k].reg = (c[k].reg & ~3u) | ((c[k].reg + p) & 3u);
            }
        }
    }
    // 5. The specials that share registers, from the last slot down.
    uint32_t t = DF_NONE;
    for (uint32_t s = SCM_SLOTS; s-- > 0;) {
        ScmSlotEntry* c = in.slots[s];
        if (!pk.slotUsed(s)) continue;
        if (!(c[0].semantic == kNone || c[1].semantic == kNone || c[2].semantic == kNone ||
              c[3].semantic == kPointCoord || c[3].semantic == kDriver37))
            continue;
        if (noCode) {
            pk.count = roundUp(pk.count);
            for (uint32_t k = 0; k < 4; ++k) {
                if (s == 48 || s == 50) {
                    if (!used(c[k])) continue;
                    c[k].reg = pk.count + 3;
                    pk.count += 4;
                } else {
                    c[k].reg = pk.count++;
                }
            }
            continue;
        }
        for (uint32_t k = 0; k < 4; ++k) {
            ScmSlotEntry& e = c[k];
            if (!used(e)) continue;
            const bool third = (k == 3 && (e.semantic == kNone || e.semantic == kPointCoord)) ||
                               (s == 48 && c[3].semantic == kPointCoord) || (s == 50 && c[3].semantic == kDriver37);
            const bool second = (k == 2 || s == 49) && e.semantic == kNone;
            if (third) {
                if (t != DF_NONE) {
                    e.reg = t + 1;
                    pk.count = t + 2;
                } else if (pk.lastSet && (pk.lastValue & 3) != 3 && pk.sameAttributes(e)) {
                    e.reg = pk.lastValue | 3;
                    ds->pixelInputFlags |= s == 50 ? 4 : 2;
                } else {
                    e.reg = (pk.count + 3) | 3;
                    pk.count = e.reg + 1;
                }
            } else if (second) {
                ds->layoutFlags |= 0x40;
                if (pk.lastSet && (pk.lastValue & 3) <= 1 && pk.sameAttributes(e)) {
                    e.reg = (pk.lastValue & ~3u) + 2;
                    ds->pixelInputFlags |= 1;
                } else {
                    t = roundUp(pk.count) + 2;
                    e.reg = t;
                    pk.count = t + 1;
                }
            } else {
                e.reg = pk.count++;
            }
        }
    }
    // 6. Driver values and the pixel specials on component 0.
    uint32_t u = roundUp(pk.count);
    bool moved = false;
    for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
        ScmSlotEntry& e = in.slots[s][0];
        if (!used(e)) continue;
        if (e.semantic == 67) e.reg = u + 1;
        if (e.semantic == 58) e.reg = u + 2;
        if (e.semantic == kFrontColour2 && !(ds->tableFlags & 0x40)) {
            e.reg = u;
            moved = true;
        }
        if (e.semantic == kSamplePosition && !(ds->tableFlags & 0x80)) {
            e.reg = u + 3;
            moved = true;
        }
    }
    if (flag || moved) u += 4;
    pk.count = u;
    // 7. Driver values of code 59, packed on.
    for (uint32_t s = 0; s < SCM_SLOTS; ++s)
        if (used(in.slots[s][0]) && in.slots[s][0].semantic == 59)
            for (uint32_t k = 0; k < 4; ++k)
                if (used(in.slots[s][k])) in.slots[s][k].reg = pk.count++;
    // 8. Slots that follow a linked slot's interpolation.
    for (uint32_t pass = 0; pass < 2; ++pass) {
        bool firstOfPass = true;
        for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
            ScmSlotEntry* c = in.slots[s];
            if (!used(c[0]) || !(c[0].marks & 2)) continue;
            const uint32_t l = linkedSlot(c[pass]);
            if (l < SCM_SLOTS) setLinkedSlot(c[pass], in.slots[l][0].reg >> 2);
            if (((c[0].marks >> 2) & 1) != pass) continue;
            if (firstOfPass) pk.count = roundUp(pk.count);
            firstOfPass = false;
            for (uint32_t k = 0; k < 4; ++k) {
                if (!used(c[k]) && !pk.every()) continue;
                c[k].reg = pk.count++;
                if (l < SCM_SLOTS) setPosition(c[k], position(in.slots[l][k]));
            }
        }
    }
    // 9. Code 57 takes the next values and is then no input of its own.
    for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
        ScmSlotEntry* c = in.slots[s];
        if (!used(c[0]) || c[0].semantic != 57) continue;
        for (uint32_t k = 0; k < 4; ++k)
            if (used(c[k])) c[k].reg = pk.count++;
        c[0].semantic = kNone;
        c[0].flags &= uint8_t(~SCM_SLOT_USED);
    }
    if (ds->layoutFlags & 0x04)
        if (IrDeclEntry* e = irFindDeclEntry(ds, kInputRangeKey)) e->translationWords[2] = 0;
    in.count = pk.count;
    in.componentCount = roundUp(pk.count);
}
