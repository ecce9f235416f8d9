// The packed choice of register components, for clients that ask for the
// packed layout: half- and full-precision values never share a register,
// sample vectors stay inside one register, and values are packed at any
// component rather than at register starts.

#include "bec/codegen/ra_graph.h"
#include "bec/codegen/ra_internal.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/scm_data_struct.h"

namespace {

constexpr uint32_t kArrayLate = 0xFFFD;
constexpr uint32_t kArrayEarly = 0xFFFE;
constexpr uint32_t kBaseWord = 2;
constexpr uint32_t kComponents = 256;

struct Flat {
    uint32_t w[kComponents / 32] = {};
    void set(uint32_t c) {
        if (c < kComponents) w[c >> 5] |= 1u << (c & 31);
    }
    void setRegister(uint32_t c) {
        for (uint32_t k = 0; k < 4; ++k) set((c & ~3u) + k);
    }
    bool has(uint32_t c) const { return c >= kComponents || ((w[c >> 5] >> (c & 31)) & 1); }
};

bool half(const RaNode& n) { return (n.state & RA_NODE_HALF) != 0; }
bool member(const RaNode& n) {
    return (n.defFlags & DF_KIND_GROUPED) && !(n.defFlags & (DF_KIND_ARRAY | DF_KIND_INPUT));
}

template <typename Visit>
void eachNeighbour(const RaGraph* g, uint32_t x, Visit visit) {
    const uint32_t* row = raRow(g, x);
    for (uint32_t w = 0; w < g->rowWords; ++w)
        for (uint32_t bits = row[w]; bits; bits &= bits - 1) visit(w * 32 + uint32_t(__builtin_ctz(bits)));
}

// What coloured neighbour y blocks for node x.
void block(const RaGraph* g, uint32_t x, uint32_t y, Flat* busy) {
    const RaNode& n = g->nodes[x];
    const RaNode& m = g->nodes[y];
    if (m.colour == RA_NO_COLOUR) return;
    const bool other = half(m) != half(n);
    if (member(m) && (other || (half(m) && half(n)))) {
        // The whole span of its group.
        uint32_t members[RA_GROUP_SLOTS];
        raCollectGroupMembers(g, m.group, members);
        for (uint32_t p = 0; p < RA_GROUP_SLOTS; ++p)
            if (members[p] != DF_NONE && g->nodes[members[p]].colour != RA_NO_COLOUR)
                busy->setRegister(g->nodes[members[p]].colour);
        return;
    }
    if (other) {
        busy->setRegister(m.colour);
    } else if (m.defFlags & DF_KIND_ARRAY) {
        for (uint32_t k = 0; k < 4 * raWidth(m); ++k) busy->set(m.colour + k);
    } else if (m.defFlags & DF_KIND_LOAD) {
        const uint32_t w = raWidth(m) ? raWidth(m) : 1;
        for (uint32_t k = 0; k < w && k < 4; ++k) busy->set((m.colour & ~3u) | ((m.colour + k) & 3u));
    } else {
        busy->set(m.colour);
    }
}

Flat neighbourBusy(const RaGraph* g, uint32_t x) {
    Flat busy;
    eachNeighbour(g, x, [&](uint32_t y) {
        if (raBit(g->coloured, y)) block(g, x, y, &busy);
    });
    return busy;
}

bool take(RaGraph* g, uint32_t x, uint32_t colour) {
    g->nodes[x].colour = colour;
    raMarkColoured(g, x);
    return true;
}

bool madeBySample(ScmDataStruct* ds, uint32_t web) {
    for (uint32_t d = dfWebAt(ds, web)->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb) {
        const IrInstr* i = dfDef(ds, d)->instr;
        if (i != DF_NO_INSTR && raIsSample(i->opcode)) return true;
    }
    return false;
}

// A sample vector: the web, or (for group members and outputs) a member or
// interface value in the same register, is written by a sample.
bool sampleVector(ScmDataStruct* ds, const RaGraph* g, uint32_t x) {
    const RaNode& n = g->nodes[x];
    if (madeBySample(ds, n.web)) return true;
    if (!(n.defFlags & (DF_KIND_GROUPED | DF_KIND_INPUT))) return false;
    for (uint32_t y = 0; y < g->nodeCount; ++y) {
        const RaNode& m = g->nodes[y];
        if (y != x && (m.defFlags & (DF_KIND_GROUPED | DF_KIND_INPUT)) && (m.reg >> 2) == (n.reg >> 2) &&
            madeBySample(ds, m.web))
            return true;
    }
    return false;
}

bool pickOutput(ScmDataStruct* ds, RaGraph* g, uint32_t x, uint32_t limit) {
    const uint32_t d = g->nodes[x].reg;
    ScmSlotTable* table = d >= RA_PATCH_FIRST ? &ds->patchSlots : &ds->outputSlots;
    const uint32_t slot = (d - (d >= RA_PATCH_FIRST ? RA_PATCH_FIRST : RA_OUTPUT_FIRST)) / 4;
    if (slot >= RA_OUTPUT_SLOTS) return false;
    if (table->slots[slot][d & 3].reg != IR_NONE) return take(g, x, table->slots[slot][d & 3].reg);
    Flat busy;
    uint32_t n = 1;
    for (uint32_t y = 0; y < g->nodeCount; ++y) {
        const RaNode& m = g->nodes[y];
        if (!(m.defFlags & DF_KIND_INPUT) || m.reg < RA_OUTPUT_FIRST) continue;
        if ((m.reg >> 2) == (d >> 2)) {
            if (raGroupPosition(m) + 1 > n) n = raGroupPosition(m) + 1;
            eachNeighbour(g, y, [&](uint32_t z) { block(g, x, z, &busy); });
        }
        if (m.colour != RA_NO_COLOUR) busy.set(m.colour);
    }
    ScmSlotTable* tables[2];
    for (uint32_t t = 0, count = raHeldOutputTables(ds, tables); t < count; ++t)
        for (uint32_t s = 0; s < RA_OUTPUT_SLOTS; ++s)
            for (const ScmSlotEntry& e : tables[t]->slots[s])
                if (e.reg != IR_NONE) busy.set(e.reg);
    const bool vector = sampleVector(ds, g, x);
    const bool wide = raDoubleWeb(ds, g->nodes[x].web);
    if (n > limit) return false;
    for (uint32_t s = 0; s + n <= limit;) {
        if (vector && (s & 3) + n > 4) {
            s = (s & ~3u) + 4;
            continue;
        }
        if (wide && (s & 1)) {
            ++s;
            continue;
        }
        bool free = true;
        for (uint32_t k = 0; k < n && free; ++k) free = !busy.has(s + k);
        if (!free) {
            ++s;
            continue;
        }
        for (uint32_t c = 0; c < 4; ++c) table->slots[slot][c].reg = s + c;
        take(g, x, s + (d & 3));
        for (uint32_t y = 0; y < g->nodeCount; ++y) {
            const RaNode& m = g->nodes[y];
            if (y == x || !(m.defFlags & DF_KIND_INPUT) || (m.reg >> 2) != (d >> 2) || m.colour != RA_NO_COLOUR)
                continue;
            const uint32_t reg = table->slots[slot][m.reg & 3].reg;
            if (reg != IR_NONE) take(g, y, reg);
        }
        return true;
    }
    return false;
}

bool pickArray(ScmDataStruct* ds, RaGraph* g, uint32_t x, uint32_t limit) {
    const RaNode& node = g->nodes[x];
    const uint32_t id = (node.reg - RA_ARRAY_FIRST) >> 9;
    IrDeclEntry* e = irFindDeclEntry(ds, id);
    if ((id == kArrayLate || id == kArrayEarly) && e) return take(g, x, e->translationWords[kBaseWord]);
    const Flat busy = neighbourBusy(g, x);
    const uint32_t span = 4 * (raWidth(node) ? raWidth(node) : 1);
    for (uint32_t b = 0; b + span <= limit; ++b) {
        bool free = true;
        for (uint32_t k = 0; k < span && free; ++k) free = !busy.has(b + k);
        if (!free) continue;
        if (e) e->translationWords[kBaseWord] = b;
        return take(g, x, b);
    }
    return false;
}

bool pickGroup(ScmDataStruct* ds, RaGraph* g, uint32_t x, uint32_t limit) {
    const RaNode& node = g->nodes[x];
    if (raGroupPosition(node) >= RA_GROUP_SLOTS) return false;
    uint32_t members[RA_GROUP_SLOTS];
    raCollectGroupMembers(g, node.group, members);
    Flat busy[RA_GROUP_SLOTS];
    uint32_t width = 0;
    for (uint32_t p = 0; p < RA_GROUP_SLOTS; ++p)
        if (members[p] != DF_NONE) {
            busy[p] = neighbourBusy(g, members[p]);
            ++width;
        }
    const bool vector = sampleVector(ds, g, x);
    const bool wide = raDoubleWeb(ds, node.web);
    for (uint32_t c = 0; c + width < limit;) {
        if (vector && width + (c & 3) > 4 && (c & 3)) {
            c = (c & ~3u) + 4;
            continue;
        }
        if (wide && (c & 1)) {
            ++c;
            continue;
        }
        bool free = true;
        uint32_t k = 0;
        for (uint32_t p = 0; p < RA_GROUP_SLOTS && free; ++p)
            if (members[p] != DF_NONE) free = !busy[p].has(c + k++);
        if (!free) {
            ++c;
            continue;
        }
        k = 0;
        for (uint32_t p = 0; p < RA_GROUP_SLOTS; ++p)
            if (members[p] != DF_NONE) take(g, members[p], c + k++);
        return true;
    }
    return false;
}

}  // namespace

bool raPickGeneralRegisterPacked(ScmDataStruct* ds, RaGraph* g, uint32_t node, uint32_t limit) {
    const RaNode& n = g->nodes[node];
    if (n.colour != RA_NO_COLOUR) return true;
    if (n.defFlags & DF_KIND_INPUT) {
        if (n.reg >= RA_OUTPUT_FIRST) return pickOutput(ds, g, node, limit);
        // Inputs take their place from the layout, as in the default choice.
        return raPickGeneralRegister(ds, g, node, limit);
    }
    if (n.defFlags & DF_KIND_ARRAY) return pickArray(ds, g, node, limit);
    if (member(n)) return pickGroup(ds, g, node, limit);
    const Flat busy = neighbourBusy(g, node);
    for (uint32_t c = 0; c < limit; ++c)
        if (!busy.has(c)) return take(g, node, c);
    return false;
}

// A double value spans two components that must start on an even one.
bool raDoubleWeb(ScmDataStruct* ds, uint32_t web) {
    const DfWeb* w = dfWebAt(ds, web);
    for (uint32_t d = w->firstDef; d != DF_NONE; d = dfDef(ds, d)->nextInWeb) {
        const IrInstr* i = dfDef(ds, d)->instr;
        if (i != DF_NO_INSTR && (i->encodeFlags & IR_ENCODE_DOUBLE)) return true;
    }
    for (uint32_t u = w->firstUse; u != DF_NONE; u = dfUseAt(ds, u)->nextWebUse) {
        const IrInstr* i = dfUseAt(ds, u)->instr;
        if (i != DF_NO_INSTR && i != DF_END_OF_PROGRAM && (i->encodeFlags & IR_ENCODE_DOUBLE)) return true;
    }
    return false;
}
