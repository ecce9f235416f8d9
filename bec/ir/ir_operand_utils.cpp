// Operand, mask and table utilities.
#include "bec/ir/ir_operand_utils.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "bec/il/il_instr.h"
#include "bec/il/il_opcode_table.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

bool among(uint32_t v, std::initializer_list<uint32_t> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

template <typename Entry>
int32_t addEntry(ScmDataStruct* ds, IrTable& t) {
    if (t.count + 1 >= t.capacity &&
        scmFailed(irGrowArray(ds->context, &t.entries, &t.capacity, IR_TABLE_GROWTH, sizeof(Entry))))
        return SCM_E_OUTOFMEMORY;
    static_cast<Entry*>(t.entries)[t.count] = Entry{};
    ++t.count;
    return SCM_OK;
}

}  // namespace

uint32_t irMaskToSwizzle(uint32_t mask, uint32_t* count) {
    uint32_t swizzle = 0, n = 0, last = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        swizzle |= c << (2 * n++);
        last = c;
    }
    for (uint32_t k = n; k < 4; ++k) swizzle |= last << (2 * k);
    if (count) *count = n;
    return swizzle;
}

uint32_t irSwizzleToMask(uint32_t swizzle) {
    uint32_t mask = 0;
    for (uint32_t c = 0; c < 4; ++c) mask |= 1u << ((swizzle >> (2 * c)) & 3);
    return mask;
}

uint32_t irComponentsToMask(const uint32_t components[4]) {
    uint32_t mask = 0;
    for (uint32_t c = 0; c < 4; ++c) mask |= 1u << (components[c] & 3);
    return mask;
}

uint32_t irHighestMaskComponent(uint32_t mask) {
    for (uint32_t c = 4; c-- > 0;)
        if (mask & (1u << c)) return c;
    return 0;
}

uint32_t irCountToMask(uint32_t code) { return (2u << (code & 3)) - 1; }

uint32_t irMaskBitToComponent(uint32_t mask, uint32_t* component) {
    for (uint32_t c = 0; c < 4; ++c)
        if (mask == (1u << c)) {
            *component = c;
            return 1;
        }
    *component = 0;
    return 0;
}

uint32_t ilpIsResourceRead(const IlInstr* instr) {
    const uint32_t op = instr->ilOpcode;
    if (among(op, {66, 67, 68, 69, 70, 72, 74, 76, 77, 82, 83, 93, 95, 113, 115})) return 1;
    if (among(op, {173, 174, 197, 198, 199, 200, 201, 202, 236, 237, 240, 254, 255, 256, 657, 658, 659, 706, 707}))
        return 1;
    constexpr uint32_t kResource = 3;
    if (op == 293) return instr->ilSrc[1].type == kResource;
    if (op == 295) return instr->ilSrc[2].type == kResource;
    return 0;
}

uint32_t irSrcReadMask(const IlInstr* instr, uint32_t source) {
    const uint32_t op = instr->ilOpcode;
    uint32_t channels;
    if (among(op, {37, 205, 166, 206, 209, 270, 640, 675}))
        channels = instr->ilDst[0].writeMask | instr->ilDst[1].writeMask;
    else if (among(op, {90, 143, 259, 323, 324, 325, 326}))
        channels = 3;
    else if (among(op, {8, 144, 22, 23, 24, 27, 33}))
        channels = 7;
    else if (op == 102)
        channels = source == 1 ? 15 : 7;
    else if (among(op, {40, 41, 45, 96, 159}))
        channels = 1;
    else if (among(op, {9, 145, 20, 21, 654, 655}) || (op >= 291 && op <= 296) || (op >= 306 && op <= 317) ||
             ilpIsResourceRead(instr))
        channels = 15;
    else
        channels = (instr->ilOperandMask & 1) ? instr->ilDst[0].writeMask : 1;
    uint32_t mask = 0;
    for (uint32_t c = 0; c < 4; ++c)
        if (channels & (1u << c)) mask |= 1u << (instr->ilSrc[source].swizzle[c] & 3);
    return mask;
}

uint32_t ilpIsSm4FlowOp(uint32_t op) {
    return among(op, {130, 131, 132, 133, 134, 135, 136, 138, 146, 159, 172, 176, 191, 204}) ? 1 : 0;
}

uint32_t irSwapCompareCode(uint32_t code) {
    switch (code) {
    case 1: return 4;
    case 4: return 1;
    case 3: return 6;
    case 6: return 3;
    default: return code;
    }
}

uint32_t ilpSm3RegisterKey(const ScmDataStruct* ds, const IrOperand* o) {
    if (scmMajorVersion(ds->versionToken) >= 4) return IR_NONE;
    return (((o->reg >> 14) << 6) & 0x7FF) | (o->reg & 0x3F);
}

int32_t irAddDeclEntry(ScmDataStruct* ds) { return addEntry<IrDeclEntry>(ds, ds->program->declarations); }
int32_t irAddRangeEntry(ScmDataStruct* ds) { return addEntry<IrRangeEntry>(ds, ds->program->ranges); }

IrDeclEntry* irFindDeclEntry(ScmDataStruct* ds, uint32_t key) {
    IrTable& t = ds->program->declarations;
    auto* e = static_cast<IrDeclEntry*>(t.entries);
    for (uint32_t i = 0; i < t.count; ++i)
        if (e[i].key == (key & 0xFFFF)) return &e[i];
    return nullptr;
}

IrRangeEntry* irFindRangeEntry(ScmDataStruct* ds, uint32_t kind, uint32_t key, uint32_t value) {
    IrTable& t = ds->program->ranges;
    auto* e = static_cast<IrRangeEntry*>(t.entries);
    for (uint32_t i = 0; i < t.count; ++i)
        if (e[i].kind == kind && e[i].key == key && e[i].first <= value && value < uint32_t(e[i].first) + e[i].count)
            return &e[i];
    return nullptr;
}

void dfTransferSelect(uint32_t* out, const uint32_t* sel, const uint32_t* a, const uint32_t* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] |= (sel[i] & a[i]) | (~sel[i] & b[i]);
}
void dfMeetUnion(uint32_t* out, const uint32_t* in, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] |= in[i];
}
void dfInitEmpty(uint32_t* v, uint32_t n) { std::fill(v, v + n, 0u); }
void dfInitFull(uint32_t* v, uint32_t n) { std::fill(v, v + n, ~0u); }
