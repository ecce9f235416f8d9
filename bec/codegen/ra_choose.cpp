// The choice of register components for one node of the general class:
// inputs where the input layout put them, the four components of an output
// register together in a register no other output holds, indexed arrays as
// blocks of whole registers, vector groups placed as one, and ordinary
// values in the lowest free component.
#include <cstring>

#include "bec/codegen/ra_graph.h"
#include "bec/codegen/ra_internal.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kArrayLate = 0xFFFD;
constexpr uint32_t kArrayEarly = 0xFFFE;
constexpr uint32_t kBaseWord = 2;  // the declaration word that holds an array's base register

// Components 4r + c for registers 0-63: one mask per component position.
struct Busy {
    uint64_t bits[4] = {};
    void block(uint32_t m) {
        if (m < 256) bits[m & 3] |= uint64_t(1) << (m >> 2);
    }
    bool taken(uint32_t m) const { return m >= 256 || ((bits[m & 3] >> (m >> 2)) & 1); }
    bool registerFree(uint32_t r) const {
        for (uint32_t c = 0; c < 4; ++c)
            if (taken(4 * r + c)) return false;
        return true;
    }
};

// What a coloured neighbour y blocks.
void blockNeighbour(const RaGraph* g, uint32_t y, Busy* busy) {
    const RaNode& m = g->nodes[y];
    if (m.colour == RA_NO_COLOUR) return;
    if (m.defFlags & DF_KIND_ARRAY) {
        for (uint32_t k = 0; k < 4 * raWidth(m); ++k) busy->block(m.colour + k);
    } else if (m.defFlags & DF_KIND_LOAD) {
        const uint32_t w = raWidth(m) ? raWidth(m) : 1;
        for (uint32_t k = 0; k < w && k < 4; ++k) busy->block((m.colour & ~3u) | ((m.colour + k) & 3u));
    } else {
        busy->block(m.colour);
    }
}

template <typename Visit>
void eachNeighbour(const RaGraph* g, uint32_t x, Visit visit) {
    const uint32_t* row = raRow(g, x);
    for (uint32_t w = 0; w < g->rowWords; ++w)
        for (uint32_t bits = row[w]; bits; bits &= bits - 1) visit(w * 32 + uint32_t(__builtin_ctz(bits)));
}

Busy neighbourBusy(const RaGraph* g, uint32_t x) {
    Busy busy;
    eachNeighbour(g, x, [&](uint32_t y) {
        if (raBit(g->coloured, y)) blockNeighbour(g, y, &busy);
    });
    return busy;
}

bool take(RaGraph* g, uint32_t x, uint32_t colour) {
    g->nodes[x].colour = colour;
    raMarkColoured(g, x);
    return true;
}

bool pickOrdinary(RaGraph* g, uint32_t x, uint32_t limit) {
    const Busy busy = neighbourBusy(g, x);
    uint32_t best = RA_NO_COLOUR;
    for (uint32_t c = 0; c < 4; ++c) {
        const uint64_t free = ~busy.bits[c];
        if (!free) continue;
        const uint32_t cand = c + 4 * uint32_t(__builtin_ctzll(free));
        if (cand < best) best = cand;
    }
    return best < limit ? take(g, x, best) : false;
}

ScmSlotTable* outputTable(ScmDataStruct* ds, uint32_t reg) {
    return reg >= RA_PATCH_FIRST ? &ds->patchSlots : &ds->outputSlots;
}
uint32_t outputSlot(uint32_t reg) { return (reg - (reg >= RA_PATCH_FIRST ? RA_PATCH_FIRST : RA_OUTPUT_FIRST)) / 4; }

bool pickInterface(ScmDataStruct* ds, RaGraph* g, uint32_t x, uint32_t limit) {
    const uint32_t d = g->nodes[x].reg;
    if (d < RA_OUTPUT_FIRST) {
        const uint32_t slot = (d - RA_INPUT_FIRST) / 4;
        const uint32_t reg = slot < SCM_SLOTS ? ds->inputSlots.slots[slot][d & 3].reg : IR_NONE;
        if (reg != IR_NONE) return take(g, x, reg);
        return pickOrdinary(g, x, limit);
    }
    ScmSlotTable* table = outputTable(ds, d);
    const uint32_t slot = outputSlot(d);
    if (slot >= RA_OUTPUT_SLOTS) return false;
    if (table->slots[slot][d & 3].reg != IR_NONE) return take(g, x, table->slots[slot][d & 3].reg);
    Busy busy;
    for (uint32_t y = 0; y < g->nodeCount; ++y) {
        const RaNode& m = g->nodes[y];
        if (m.reg >> 2 == d >> 2 && (m.defFlags & DF_KIND_INPUT))
            eachNeighbour(g, y, [&](uint32_t z) { blockNeighbour(g, z, &busy); });
        if ((m.defFlags & DF_KIND_INPUT) && m.reg >= RA_OUTPUT_FIRST && m.reg < RA_ARRAY_FIRST)
            blockNeighbour(g, y, &busy);
    }
    // Registers other output slots already hold.
    ScmSlotTable* tables[2];
    for (uint32_t t = 0, n = raHeldOutputTables(ds, tables); t < n; ++t)
        for (uint32_t s = 0; s < RA_OUTPUT_SLOTS; ++s)
            for (const ScmSlotEntry& e : tables[t]->slots[s])
                if (e.reg != IR_NONE) busy.block(e.reg);
    for (uint32_t r = 0; 4 * r < limit && r < 64; ++r) {
        if (!busy.registerFree(r)) continue;
        for (uint32_t c = 0; c < 4; ++c) table->slots[slot][c].reg = 4 * r + c;
        return take(g, x, 4 * r + (d & 3));
    }
    return false;
}

bool pickArray(ScmDataStruct* ds, RaGraph* g, uint32_t x, uint32_t limit) {
    const RaNode& node = g->nodes[x];
    const uint32_t id = (node.reg - RA_ARRAY_FIRST) >> 9;
    IrDeclEntry* e = irFindDeclEntry(ds, id);
    if ((id == kArrayLate || id == kArrayEarly) && e) return take(g, x, e->translationWords[kBaseWord]);
    const Busy busy = neighbourBusy(g, x);
    const uint32_t span = 4 * (raWidth(node) ? raWidth(node) : 1);
    for (uint32_t b = 0; b + span <= limit; b += 4) {
        bool free = true;
        for (uint32_t k = 0; k < span && free; ++k) free = !busy.taken(b + k);
        if (!free) continue;
        if (e) e->translationWords[kBaseWord] = b;
        return take(g, x, b);
    }
    return false;
}

// The EU steps a repeated operand through consecutive registers, where a
// virtual register's components wrap inside it: a narrow group placed with
// rotation r (its component 0 at r within the register) serves step k of an
// access at position p only when (r + p) mod 4 is at least k, or the access
// would run into the next register where its later components are not.
// Gives the rotations every write and read of the members allows.
uint32_t rotationsOfAccesses(ScmDataStruct* ds, const RaGraph* g, const uint32_t members[RA_GROUP_SLOTS]) {
    uint32_t allowed = 0xF;
    auto step = [&](uint32_t p, uint32_t k) {
        if (k == 0 || k > 3) return;
        for (uint32_t r = 0; r < 4; ++r)
            if (((r + p) & 3) < k) allowed &= ~(1u << r);
    };
    for (uint32_t p = 0; p < RA_GROUP_SLOTS; ++p) {
        if (members[p] == DF_NONE) continue;
        const DfWeb* w = dfWebAt(ds, g->nodes[members[p]].web);
        for (uint32_t d = w->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb) {
            const DfDefinition* def = dfDef(ds, d);
            step(p, def->component);
            for (uint32_t u = def->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextUse)
                step(p, dfUseAt(ds, u)->component);
        }
    }
    return allowed;
}

bool pickGroup(ScmDataStruct* ds, RaGraph* g, uint32_t x, uint32_t limit) {
    const RaNode& node = g->nodes[x];
    if (raGroupPosition(node) >= RA_GROUP_SLOTS) return false;
    uint32_t members[RA_GROUP_SLOTS];
    raCollectGroupMembers(g, node.group, members);
    Busy busy[RA_GROUP_SLOTS];
    uint32_t width = 0, last = 0;
    bool wide = false;
    for (uint32_t p = 0; p < RA_GROUP_SLOTS; ++p)
        if (members[p] != DF_NONE) {
            busy[p] = neighbourBusy(g, members[p]);
            if (raWidth(g->nodes[members[p]]) > width) width = raWidth(g->nodes[members[p]]);
            wide = wide || raDoubleWeb(ds, g->nodes[members[p]].web);
            last = p;
        }
    const bool narrow = width < 5;
    const uint32_t rotations = narrow ? rotationsOfAccesses(ds, g, members) : 1;
    auto at = [&](uint32_t e, uint32_t p) { return narrow ? (e & ~3u) | ((e + p) & 3u) : e + p; };
    for (uint32_t e = 0; e < limit; e += narrow ? 1 : 4) {
        // A narrow group may wrap round its register where its accesses
        // allow, but the two words of a double are an even component and
        // the one after it.
        if (narrow && !((rotations >> (e & 3)) & 1)) continue;
        if (wide && narrow && ((e & 1) || (e & 3) + last > 3)) continue;
        bool free = true;
        for (uint32_t p = 0; p < RA_GROUP_SLOTS && free; ++p)
            if (members[p] != DF_NONE) free = at(e, p) < limit && !busy[p].taken(at(e, p));
        if (!free) continue;
        for (uint32_t p = 0; p < RA_GROUP_SLOTS; ++p)
            if (members[p] != DF_NONE) take(g, members[p], at(e, p));
        return true;
    }
    return false;
}

}  // namespace

uint32_t raHeldOutputTables(ScmDataStruct* ds, ScmSlotTable* tables[2]) {
    tables[0] = &ds->outputSlots;
    if (scmShaderType(ds->versionToken) != SCM_TYPE_HULL) return 1;
    tables[1] = &ds->patchSlots;
    return 2;
}

void raCollectGroupMembers(const RaGraph* g, uint32_t group, uint32_t members[RA_GROUP_SLOTS]) {
    for (uint32_t p = 0; p < RA_GROUP_SLOTS; ++p) members[p] = DF_NONE;
    for (uint32_t y = 0; y < g->nodeCount; ++y) {
        const RaNode& m = g->nodes[y];
        if (!(m.defFlags & DF_KIND_GROUPED) || (m.defFlags & (DF_KIND_ARRAY | DF_KIND_INPUT)) || m.group != group)
            continue;
        if (m.state & RA_NODE_SPILLED) continue;
        const uint32_t p = raGroupPosition(m);
        if (p < RA_GROUP_SLOTS) members[p] = y;
    }
}

bool raPickGeneralRegister(ScmDataStruct* ds, RaGraph* g, uint32_t node, uint32_t limit) {
    const RaNode& n = g->nodes[node];
    if (n.colour != RA_NO_COLOUR) return true;
    if (n.defFlags & DF_KIND_INPUT) return pickInterface(ds, g, node, limit);
    if (n.defFlags & DF_KIND_ARRAY) return pickArray(ds, g, node, limit);
    if (n.defFlags & DF_KIND_GROUPED) return pickGroup(ds, g, node, limit);
    return pickOrdinary(g, node, limit);
}
