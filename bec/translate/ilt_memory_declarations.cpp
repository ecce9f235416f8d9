// Operand parsers of the memory and resource declarations: what the
// translation of their family reads back from the IL record. The
// translation itself comes with the memory instructions.
#include "bec/il/ilp_operands.h"
#include "bec/il/ilp_reader.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kTgsmGrowth = 16;
// Shared-memory registers a program may declare.
constexpr uint32_t kMaxTgsmRegister = 4095;

uint32_t& imm(IlInstr* i, uint32_t slot, uint32_t k = 0) { return i->ilSrc[slot].imm[k]; }

bool destination(IlpReader* r, IlInstr* i) { return ilpParseOperandToken(r, i, &i->ilDst[0], 0); }

// Coherence marks of a UAV declared without a binding table.
void markUav(IlpReader* r, const IlInstr* i) {
    if (r->ds->bindingTable) return;
    const uint64_t bit = 1ull << (i->ilDst[0].reg & 63);
    if (r->opcodeToken & (1u << 16)) r->ds->uavCoherentMask |= bit;
    if (r->opcodeToken & (1u << 17)) r->ds->uavRovMask |= bit;
}

bool tgsmFits(IlpReader* r, const IlInstr* i) {
    ScmDataStruct* ds = r->ds;
    const uint32_t reg = i->ilDst[0].reg;
    if (reg > kMaxTgsmRegister) return false;
    while (reg >= ds->tgsmCapacity)
        if (scmFailed(irGrowArray(ds->context, &ds->tgsm, &ds->tgsmCapacity, kTgsmGrowth, sizeof(ScmTgsmEntry))))
            return false;
    return true;
}

}  // namespace

uint32_t ilpParseDclUavTyped(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    if (!destination(r, i)) return 0;
    markUav(r, i);
    imm(i, 0) = i->ilControl & 15;
    uint32_t ret;
    if (!r->take(&ret)) return 0;
    imm(i, 0, 1) = ret;
    for (uint32_t k = 0; k < 4; ++k) imm(i, 1, k) = (ret >> (4 * k)) & 0xF;
    return 1;
}

uint32_t ilpParseDclUavRaw(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    if (!destination(r, i)) return 0;
    markUav(r, i);
    return 1;
}

uint32_t ilpParseDclUavStructured(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    if (!destination(r, i)) return 0;
    markUav(r, i);
    return r->take(&imm(i, 0));
}

uint32_t ilpParseDclResourceRaw(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) { return destination(r, i); }

uint32_t ilpParseDclResourceStructured(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    return destination(r, i) && r->take(&imm(i, 0));
}

uint32_t ilpParseDclTgsmRaw(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    return destination(r, i) && r->take(&imm(i, 0)) && tgsmFits(r, i);
}

uint32_t ilpParseDclTgsmStructured(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    return destination(r, i) && r->take(&imm(i, 0)) && r->take(&imm(i, 1)) && tgsmFits(r, i);
}

uint32_t ilpParseDclThreadGroup(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    return r->take(&imm(i, 0)) && r->take(&imm(i, 1)) && r->take(&imm(i, 2));
}

uint32_t ilpParseDclGsInstanceCount(IlpReader* r, IlInstr* i, uint32_t*, uint32_t*) {
    if (!r->take(&imm(i, 0))) return 0;
    r->ds->gsByte = uint8_t((r->ds->gsByte & 3) | (imm(i, 0) & 0x3F) << 2);
    return 1;
}

uint32_t ilpParseSync(IlpReader* r, IlInstr* i, uint32_t* numDst, uint32_t* numSrc) {
    if (!ilpParseSm4Default(r, i, numDst, numSrc)) return 0;
    i->ilDst[0].texelOffset = (r->opcodeToken >> 11) & 0xF;
    return 1;
}
