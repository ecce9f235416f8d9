// Field access of the VPP register image, by the one field description.
#include "Server/vpm/vpp/vpp_regs.h"

#include <cstdio>
#include <cstring>

namespace {

uint32_t maskOf(uint32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

void writeBits(uint32_t& word, uint32_t lo, uint32_t width, uint64_t value) {
    const uint32_t mask = maskOf(width) << lo;
    word = (word & ~mask) | ((uint32_t(value) << lo) & mask);
}

uint32_t readBits(uint32_t word, uint32_t lo, uint32_t width) { return (word >> lo) & maskOf(width); }

// The register of a field's entry, or -1 when the index lies outside its
// table: an index past the table would land in another register or past
// the image.
int32_t registerOf(const VPP_REG_FIELD_DESC& f, int32_t index) {
    if (f.entries == 0) return f.reg;
    if (index < 0 || index >= int32_t(f.entries)) return -1;
    return f.reg + index;
}

uint64_t readField(const uint32_t* reg, const VPP_REG_FIELD_DESC& f, int32_t r) {
    uint64_t value = readBits(reg[r], f.lo, f.width);
    if (f.width2) value |= uint64_t(readBits(reg[f.reg2], f.lo2, f.width2)) << f.width;
    return value;
}

}  // namespace

int64_t Vpp_Global_regs::SetVPPRegField(uint32_t id, int32_t index, uint64_t value) {
    if (id >= VPP_REG_FIELD_COUNT) return 0;
    const VPP_REG_FIELD_DESC& f = g_VppRegFields[id];
    const int32_t r = registerOf(f, index);
    if (r < 0) return 0;
    writeBits(reg[r], f.lo, f.width, value);
    if (f.width2) writeBits(reg[f.reg2], f.lo2, f.width2, value >> f.width);
    return 1;
}

uint64_t Vpp_Global_regs::GetVPPRegField(uint32_t id) const {
    if (id >= VPP_REG_FIELD_COUNT) {
        std::fprintf(stderr, "Error! There is no register named as %d, please check vector setting!\n", int(id));
        return 0;
    }
    const VPP_REG_FIELD_DESC& f = g_VppRegFields[id];
    return readField(reg, f, f.reg);
}

uint64_t Vpp_Global_regs::GetVPPRegTableEntry(uint32_t id, int32_t index) const {
    if (id >= VPP_REG_FIELD_COUNT) return 0;
    const VPP_REG_FIELD_DESC& f = g_VppRegFields[id];
    const int32_t r = registerOf(f, f.entries ? index : 0);
    return r < 0 ? 0 : readField(reg, f, r);
}

uint32_t VPPRegFieldIdByName(const char* name) {
    if (!name) return VPP_REG_FIELD_COUNT;
    for (const VPP_REG_FIELD_DESC& f : g_VppRegFields)
        if (std::strcmp(f.name, name) == 0) return f.id;
    return VPP_REG_FIELD_COUNT;
}

const char* VPPRegFieldName(uint32_t id) { return id < VPP_REG_FIELD_COUNT ? g_VppRegFields[id].name : nullptr; }
