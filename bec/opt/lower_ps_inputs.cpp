// Pixel-shader inputs: the used components of ordinary inputs packed densely
// into as few registers as their interpolation modes allow, and up to three
// special inputs placed into a free z or w of the last ordinary register.
// Each component's place is its packed register and component in the input
// table (bytes 0 and 1 of the slot entry).
#include "bec/ir/ir_types.h"
#include "bec/opt/opt_services.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kFirstModel4Pixel = 0xFFFF03FF;
constexpr uint32_t kFullRegister = 55;
constexpr uint8_t kPlacedZ = 0x01, kPlaced32 = 0x02, kPlaced37 = 0x04, kZInterpolation = 0x20;

using Slot = ScmSlotEntry[4];

bool used(const ScmSlotEntry& e) { return e.flags & SCM_SLOT_USED; }
uint32_t modeCode(const ScmSlotEntry& e) {
    // A fixed colour takes the shade model's form, which other inputs do not.
    return ((e.flags >> 4) & 1) | ((e.flags >> 5) & 1) << 1 | ((e.flags >> 7) & 1) << 2 | (e.flags2 & 1) << 3 |
           ((e.flags2 & SCM_SLOT_SHADE_MODEL) ? 1u : 0u) << 4;
}
bool targetColour(const Slot& s) {
    for (const ScmSlotEntry& e : s)
        if (e.semantic == SCM_SEMANTIC_TARGET_COLOUR) return true;
    return false;
}
// A draw buffer's delivered colour keeps a register group of its own, which
// the layout of the inputs places.
bool special(const Slot& s) {
    return targetColour(s) || s[0].semantic == 0 || s[0].semantic == 29 || s[2].semantic == 0 || s[2].semantic == 36 ||
           s[3].semantic == 32 || s[3].semantic == 37;
}
bool fullRegister(const Slot& s) {
    for (const ScmSlotEntry& e : s)
        if (e.semantic == kFullRegister) return true;
    return false;
}
bool anyUsed(const Slot& s) { return used(s[0]) || used(s[1]) || used(s[2]) || used(s[3]); }
void place(ScmSlotEntry& e, uint32_t reg, uint32_t comp) {
    e.bytes[0] = uint8_t(reg);
    e.bytes[1] = uint8_t(comp);
}

// Inputs read through an index keep their slots.
bool readsIndexedInputs(const ScmDataStruct* ds) {
    if (ds->indexedInputs) return true;
    const IrProgram* p = ds->program;
    for (uint32_t f = 0; p && f < p->funcCount; ++f)
        for (const IrInstr* i = p->functions[f].firstIr; i; i = i->next)
            for (const IrOperand& o : i->src)
                if (o.opType == IR_REG_GENERAL_INDEXED) return true;
    return false;
}

}  // namespace

void lowerPackPsInputs(ScmDataStruct* ds) {
    if (readsIndexedInputs(ds) || ds->versionToken <= kFirstModel4Pixel) return;
    Slot* slots = ds->inputSlots.slots;
    uint32_t count[SCM_SLOTS] = {}, mode[SCM_SLOTS] = {};
    bool full[SCM_SLOTS] = {};
    uint32_t ordinary = 0, counted = 0;
    for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
        if (!anyUsed(slots[s]) || special(slots[s])) continue;
        ++counted;
        if (fullRegister(slots[s])) {
            count[s] = 4;
            full[s] = true;
            continue;
        }
        for (const ScmSlotEntry& e : slots[s]) {
            if (!used(e)) continue;
            ++count[s];
            mode[s] = modeCode(e);
        }
        ++ordinary;
    }
    if (ordinary < 2) return;
    uint32_t e = 0, registers = 0, previous = ~0u;
    for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
        if (!count[s]) continue;
        const uint32_t roundUp = (e + 3) & ~3u;
        if (registers == 0 || roundUp < e + count[s] || mode[s] != previous) {
            if (registers) e = roundUp;
            ++registers;
        }
        for (ScmSlotEntry& c : slots[s]) {
            place(c, e / 4, e % 4);
            if (full[s] || used(c)) ++e;
        }
        previous = mode[s];
    }
    ds->inputsPacked = registers < counted ? 1 : 0;
}

void lowerPlaceSpecialPsInputs(ScmDataStruct* ds) {
    Slot* slots = ds->inputSlots.slots;
    int32_t z = -1, in32 = -1, in37 = -1;
    bool plainLed = false;
    for (uint32_t s = 0; s < SCM_SLOTS; ++s) {
        const Slot& t = slots[s];
        const bool led = (used(t[0]) && t[0].semantic == 0) || (used(t[1]) && t[1].semantic == 0);
        if (led) plainLed = true;
        if (used(t[2]) && t[2].semantic == 0) z = int32_t(s);
        if (used(t[3]) || led) {
            if (t[3].semantic == 32) in32 = int32_t(s);
            if (t[3].semantic == 37) in37 = int32_t(s);
        }
    }
    if (in32 < 0 && in37 < 0 && z < 0) return;
    int32_t last = -1;
    for (int32_t s = SCM_SLOTS - 1; s >= 0 && last < 0; --s) {
        const Slot& t = slots[s];
        if (anyUsed(t) && !targetColour(t) && t[2].semantic != 36 && t[3].semantic != 37 && t[3].semantic != 32 &&
            t[0].semantic != kFullRegister && t[0].semantic != 29 && t[1].semantic != kFullRegister &&
            t[2].semantic != kFullRegister && t[3].semantic != kFullRegister)
            last = s;
    }
    uint8_t& placed = ds->specialInputPlacement;
    auto zBit5 = [&] { return (slots[z][2].flags >> 5) & 1; };
    if (last < 0) {
        if (z >= 0 && !plainLed && !(placed & kPlacedZ))
            placed = uint8_t((placed & ~kZInterpolation) | (zBit5() ? kZInterpolation : 0));
        return;
    }
    const Slot& t = slots[last];
    uint32_t h = 0;
    for (uint32_t c = 0; c < 4; ++c)
        if (used(t[c])) h = c;
    uint32_t reg;
    bool zTaken, wTaken, wClosed;
    const bool bit5 = (t[h].flags >> 5) & 1;
    if (!ds->inputsPacked) {
        reg = uint32_t(last);
        zTaken = used(t[2]);
        wTaken = h == 3 || bit5;
        wClosed = h == 3 || !bit5;
    } else {
        reg = t[h].bytes[0];
        const uint32_t p = t[h].bytes[1];
        zTaken = p >= 2;
        wTaken = p == 3 || bit5;
        wClosed = p == 3 || !bit5;
    }
    auto place32 = [&] {
        if (in32 >= 0 && !wTaken) {
            place(slots[in32][3], reg, 3);
            placed |= kPlaced32;
        }
    };
    bool toCode37 = true;
    bool plainCase = plainLed;
    if (!plainLed && z >= 0) {
        if (!zTaken) {
            place(slots[z][2], reg, 2);
            placed |= kPlacedZ;
        }
        if (placed & kPlacedZ) {
            place32();
        } else {
            placed = uint8_t((placed & ~kZInterpolation) | (zBit5() ? kZInterpolation : 0));
            plainCase = true;
        }
    } else if (!plainLed) {
        place32();
    }
    if (plainCase) {
        if (placed & kZInterpolation) {
            place32();
            toCode37 = false;
        }
    }
    if (toCode37 && in37 >= 0 && !wClosed) {
        place(slots[in37][3], reg, 3);
        placed |= kPlaced37;
    }
}
