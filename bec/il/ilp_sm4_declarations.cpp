// Declaration parsers of model 4/5 programs: what each declaration keeps in
// its IL record (imm of source slot 0 unless stated) and, for a few, in the
// program: hull phases and instance counts, function bodies, function tables
// and interfaces.
#include <algorithm>

#include "bec/il/ilp_operands.h"
#include "bec/il/ilp_reader.h"
#include "bec/ir/ir_operand_utils.h"
#include "bec/ir/ir_types.h"
#include "bec/ir/prg_tables.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kIlImmediate = 37;
constexpr uint32_t kIlIcb = 44;
constexpr uint32_t kIlIndexableTemp = 42;
constexpr uint32_t kDclOutput = 229;
constexpr uint32_t kDclOutputSiv = 231;
constexpr uint32_t kHsControlPointPhase = 2;

uint32_t bits(uint32_t t, uint32_t lo, uint32_t n) { return (t >> lo) & ((1u << n) - 1); }
uint32_t& imm(IlInstr* i, uint32_t k) { return i->ilSrc[0].imm[k]; }

bool destination(IlpReader* r, IlInstr* i) { return ilpParseOperandToken(r, i, &i->ilDst[0], 0); }

// Hull outputs: the highest register declared with a system value, per phase.
void noteHullOutput(IlpReader* r, const IlInstr* i) {
    IrProgram* p = r->ds->program;
    if (scmShaderType(r->ds->versionToken) != SCM_TYPE_HULL) return;
    if (i->ilOpcode != kDclOutput && i->ilOpcode != kDclOutputSiv) return;
    uint32_t& highest = p->hsPhase == kHsControlPointPhase ? p->hsMaxOutputCp : p->hsMaxOutputPatch;
    highest = std::max(highest, i->ilDst[0].reg);
}

// Source 0 becomes the immediate value of a stream index.
uint32_t becomeImmediate(IlInstr* i, uint32_t value) {
    IlSource& s = i->ilSrc[0];
    s.imm[0] = value;
    s.type = kIlImmediate;
    s.srcMod = 0;
    s.flags &= uint8_t(~0x0E);
    i->ilOperandMask |= 1u << 3;
    return 1;
}

}  // namespace

uint32_t ilpParseDclResource(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    imm(i, 0) = bits(r->opcodeToken, 11, 4);
    imm(i, 2) = bits(r->opcodeToken, 16, 8);
    return destination(r, i) && r->take(&imm(i, 1));
}

uint32_t ilpParseDclConstantBuffer(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    imm(i, 0) = bits(r->opcodeToken, 11, 1);
    return destination(r, i);
}

uint32_t ilpParseDclSampler(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    imm(i, 0) = bits(r->opcodeToken, 11, 4);
    return destination(r, i);
}

uint32_t ilpParseDclSystemValue(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    imm(i, 0) = bits(r->opcodeToken, 11, 4);
    if (!destination(r, i) || !r->take(&imm(i, 1))) return 0;
    noteHullOutput(r, i);
    return 1;
}

uint32_t ilpParseDclInOut(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    imm(i, 0) = bits(r->opcodeToken, 11, 4);
    // dcl_input_ps: bit 15 marks a fixed colour, whose form the shade model
    // of the context chooses.
    imm(i, 2) = bits(r->opcodeToken, 15, 1);
    if (!destination(r, i)) return 0;
    noteHullOutput(r, i);
    return 1;
}

uint32_t ilpParseDclIndexRange(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    return destination(r, i) && r->take(&imm(i, 0));
}

uint32_t ilpParseDclPrimitive(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    imm(i, 0) = bits(r->opcodeToken, 11, 6);
    return 1;
}

uint32_t ilpParseDclCount(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) { return r->take(&imm(i, 0)); }

uint32_t ilpParseDclIndexableTemp(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    uint32_t id, size, components;
    if (!r->take(&id) || !r->take(&size) || !r->take(&components)) return 0;
    // The array records hold 16-bit ids and sizes: a larger one is refused
    // rather than cut (a cut size would let an index reach past the array).
    if (id > 0xFFFF || size == 0 || size > 0xFFFF) return 0;
    IlDest& d = i->ilDst[0];
    d.type = kIlIndexableTemp;
    d.writeMask = 15;
    d.altIndex = id;
    d.reg = size;
    i->ilOperandMask |= 1;
    if (scmFailed(irAddDeclEntry(r->ds))) return 0;
    IrTable& t = r->ds->program->declarations;
    IrDeclEntry& e = static_cast<IrDeclEntry*>(t.entries)[t.count - 1];
    e.flags &= uint8_t(~0x05);
    e.key = uint16_t(id);
    e.size = uint16_t(size);
    return 1;
}

uint32_t ilpParseDclGlobalFlags(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    imm(i, 0) = r->opcodeToken & 0xFFF800;
    return 1;
}

uint32_t ilpParseDclStream(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    if (!ilpParseSourceToken(r, i, 0)) return 0;
    return becomeImmediate(i, i->ilSrc[0].reg);
}

uint32_t ilpParseStreamOp(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    uint32_t next;
    if (!r->peek(&next)) return 1;  // cut_stream and emitthencut_stream may carry no operand
    if (!ilpParseSourceToken(r, i, 0)) return 0;
    const IlSource& s = i->ilSrc[0];
    if (s.type != kIlIcb) return becomeImmediate(i, s.reg);
    // A stream index read from the immediate constant buffer must lie in it.
    const IrProgram* p = r->ds->program;
    const uint64_t entry = s.reg;
    if (!p->icbData || entry >= p->icbEntries) return 0;
    return becomeImmediate(i, p->icbData[entry * 4 + (s.swizzle[0] & 3)]);
}

uint32_t ilpParseDclFunctionBody(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    uint32_t body;
    if (!r->take(&body) || !prgReserveBodies(r->ds, body)) return 0;
    IrProgram* p = r->ds->program;
    p->bodyCount = std::max(p->bodyCount, body + 1);
    imm(i, 0) = body;
    return 1;
}

uint32_t ilpParseDclFunctionTable(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    uint32_t table, count;
    if (!r->take(&table) || !r->take(&count) || !prgReserveFunctionTables(r->ds, table)) return 0;
    IrProgram* p = r->ds->program;
    p->functionTableCount = std::max(p->functionTableCount, table + 1);
    IrFunctionTable& ft = p->functionTables[table];
    ft.bodyCount = count;
    ft.firstBody = IR_NONE;
    uint32_t previous = IR_NONE;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t body;
        if (!r->take(&body) || !prgReserveBodies(r->ds, body)) return 0;
        p->bodyCount = std::max(p->bodyCount, body + 1);
        if (previous == IR_NONE)
            ft.firstBody = body;
        else
            p->bodies[previous].nextBody = (p->bodies[previous].nextBody & 0x80000000u) | (body & 0x7FFFFFFFu);
        p->bodies[body].nextBody |= 0x7FFFFFFFu;
        previous = body;
    }
    imm(i, 0) = table;
    return 1;
}

uint32_t ilpParseDclInterface(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    uint32_t first, callSites, counts;
    if (!r->take(&first) || !r->take(&callSites) || !r->take(&counts)) return 0;
    const uint32_t tables = counts & 0xFFFF, n = counts >> 16;
    IrProgram* p = r->ds->program;
    // Call-site bases are 16-bit: a program with more call sites is refused
    // before any table is made for it.
    if (n == 0 || uint64_t(p->callSiteTotal) + uint64_t(callSites) * n > 0xFFFF) return 0;
    if (!prgReserveInterfaces(r->ds, uint64_t(first) + n - 1)) return 0;
    uint32_t firstTable = IR_NONE, previous = IR_NONE;
    for (uint32_t k = 0; k < tables; ++k) {
        uint32_t id;
        if (!r->take(&id) || !prgReserveFunctionTables(r->ds, id)) return 0;
        p->functionTableCount = std::max(p->functionTableCount, id + 1);
        if (previous == IR_NONE)
            firstTable = id;
        else
            p->functionTables[previous].nextTable = id;
        p->functionTables[id].nextTable = IR_NONE;
        previous = id;
    }
    uint64_t base = p->callSiteTotal;
    for (uint32_t k = 0; k < n; ++k) {
        IrInterface& e = p->interfaces[first + k];
        e.words[0] = (r->opcodeToken >> 11) & 1;
        e.words[1] = k == 0 ? 1 : 0;
        e.words[2] = tables;
        e.words[3] = callSites | uint32_t(base) << 16;
        e.words[4] = firstTable;
        base += callSites;
    }
    p->callSiteTotal = uint32_t(base);
    p->interfaceCount += n;
    imm(i, 0) = first;
    return 1;
}

uint32_t ilpParseInterfaceCall(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    return r->take(&imm(i, 0)) && ilpParseSourceToken(r, i, 0);
}

uint32_t ilpParseDclControlPointCount(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    const uint32_t count = bits(r->opcodeToken, 11, 6);
    imm(i, 0) = count;
    uint32_t& w = r->ds->controlPointWord;
    if (i->ilOpcode == 275)
        w = (w & ~0x3Fu) | count;
    else
        w = (w & ~0xFC0u) | count << 6;
    // A hull program's type word carries both counts too: its description
    // hands them to the driver's tessellation words. A domain program's
    // keeps its input count, which gl_PatchVerticesIn reads.
    const uint32_t type = scmShaderType(r->ds->versionToken);
    if (type == SCM_TYPE_HULL || type == SCM_TYPE_DOMAIN)
        r->ds->shaderProps[2] = (r->ds->shaderProps[2] & ~0xFFFu) | (w & 0xFFF);
    return 1;
}

namespace {
uint32_t enterPhase(IlpReader* r, uint32_t phase) {
    r->ds->program->hsPhase = phase;
    return 1;
}
}  // namespace

uint32_t ilpParseHsDecls(IlpReader* r, IlInstr*, uint32_t*, uint32_t*) {
    r->ds->program->forkInstances = r->ds->program->joinInstances = 0;
    return enterPhase(r, 1);
}
uint32_t ilpParseHsControlPointPhase(IlpReader* r, IlInstr*, uint32_t*, uint32_t*) { return enterPhase(r, 2); }
uint32_t ilpParseHsForkPhase(IlpReader* r, IlInstr*, uint32_t*, uint32_t*) {
    r->ds->program->forkInstances = 0;
    return enterPhase(r, 3);
}
uint32_t ilpParseHsJoinPhase(IlpReader* r, IlInstr*, uint32_t*, uint32_t*) {
    r->ds->program->joinInstances = 0;
    r->ds->program->progFlags &= uint8_t(~0x02);
    return enterPhase(r, 4);
}

uint32_t ilpParseDclTessDomain(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    imm(i, 0) = bits(r->opcodeToken, 11, 2);
    return 1;
}
uint32_t ilpParseDclTessPartitioning(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    imm(i, 0) = bits(r->opcodeToken, 11, 3);
    return 1;
}
uint32_t ilpParseDclTessOutputPrimitive(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    imm(i, 0) = bits(r->opcodeToken, 11, 3);
    return 1;
}
uint32_t ilpParseDclMaxTessFactor(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) { return r->take(&imm(i, 0)); }
uint32_t ilpParseDclForkInstanceCount(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    if (!r->take(&imm(i, 0))) return 0;
    r->ds->program->forkInstances = imm(i, 0);
    return 1;
}
uint32_t ilpParseDclJoinInstanceCount(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    if (!r->take(&imm(i, 0))) return 0;
    r->ds->program->joinInstances = imm(i, 0);
    return 1;
}
