// The VPP register image: the 269 registers one VPP pass is programmed with,
// built in memory field by field and copied into the pass's command stream.
//
// Every field is described once, in vpp_reg_fields.def; the field ids, the
// descriptor table, the accessors, the name lookup and the tests all read
// that one description.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t VPP_REG_COUNT = 269;
constexpr uint32_t VPP_REG_FIELD_COUNT = 627;

// Field ids, in register order (see vpp_reg_fields.def).
enum RegFieldId : uint32_t {
#define VPP_REG_FIELD(id, name, reg, lo, width, reg2, lo2, width2, entries) name = id,
#include "Server/vpm/vpp/vpp_reg_fields.def"
#undef VPP_REG_FIELD
};

// Where a field lies. width2 is 0 for a field that does not continue into a
// second register; entries is 0 for a field that is not a table column.
struct VPP_REG_FIELD_DESC {
    uint16_t id;
    const char* name;
    uint16_t reg;
    uint8_t lo, width;
    uint16_t reg2;
    uint8_t lo2, width2;
    uint8_t entries;
};

inline constexpr VPP_REG_FIELD_DESC g_VppRegFields[VPP_REG_FIELD_COUNT] = {
#define VPP_REG_FIELD(id, name, reg, lo, width, reg2, lo2, width2, entries) \
    {id, #name, reg, lo, width, reg2, lo2, width2, entries},
#include "Server/vpm/vpp/vpp_reg_fields.def"
#undef VPP_REG_FIELD
};

// The ids name the rows in order, and the anchors the register-script
// clients rely on sit where they must.
constexpr bool vppRegFieldIdsInOrder() {
    for (uint32_t i = 0; i < VPP_REG_FIELD_COUNT; ++i)
        if (g_VppRegFields[i].id != i) return false;
    return true;
}
static_assert(vppRegFieldIdsInOrder(), "row k describes field id k");
static_assert(gb_src_sf_base == 0 && gb_ysum_mem_base == 27 && gb_src_fmt == 34 && gb_rotation_mode == 54 &&
                  gb_cl_left == 79 && gb_lbuf_size == 328 && gb_2v2_th_ratio == 342 && gb_cmlut0 == 409 &&
                  reserved_hdr_ylut1a == 626,
              "field ids the register-script clients address");
static_assert(g_VppRegFields[gb_src_fmt].reg == 15 && g_VppRegFields[gb_src_fmt].lo == 2 &&
                  g_VppRegFields[gb_src_fmt].width == 4,
              "the source format lies in bits 5:2 of register 15");
static_assert(g_VppRegFields[reserved_hdr_ylut1a].reg == VPP_REG_COUNT - 1, "the last field is in the last register");

// One field's value in a stage's table of fixed settings.
struct VppFieldValue {
    RegFieldId id;
    uint32_t value;
};

// The image. Register n is the little-endian word at byte 4 x n.
struct Vpp_Global_regs {
    uint32_t reg[VPP_REG_COUNT];

    // Writes the field's low bits of value (the rest is dropped); index picks
    // the entry of a table column and is ignored for other fields. 1, or 0
    // with the image unchanged for an unknown id or an index outside the
    // table.
    int64_t SetVPPRegField(uint32_t id, int32_t index, uint64_t value);
    // The field's bits, zero-extended; a table column reads entry 0. An
    // unknown id prints a line on standard error and reads 0.
    uint64_t GetVPPRegField(uint32_t id) const;
    // Entry index of a table column (entry 0 of any other field); 0 for an
    // unknown id or an index outside the table.
    uint64_t GetVPPRegTableEntry(uint32_t id, int32_t index) const;

    // Blit-path stages write the fields they compute by id.
    void set(RegFieldId id, uint64_t value) { SetVPPRegField(id, 0, value); }
    uint32_t get(RegFieldId id) const { return uint32_t(GetVPPRegField(id)); }
    template <size_t N>
    void setAll(const VppFieldValue (&fields)[N]) {
        for (const VppFieldValue& f : fields) set(f.id, f.value);
    }
};
static_assert(sizeof(Vpp_Global_regs) == 1076, "the image the command stream carries is 1,076 bytes");

// The id of a field name (exact, case-sensitive), or VPP_REG_FIELD_COUNT when
// no field has it.
uint32_t VPPRegFieldIdByName(const char* name);
// The name of a field id, or null for an unknown id.
const char* VPPRegFieldName(uint32_t id);

// Debug dumps of a prepared pass, appended to "VPP/reg.csv" (both) and
// "VPP/cov.csv" (the command word) under the dump root, the folder made as
// needed. A file that cannot be opened is skipped; links and anything but a
// plain file are never written. Null is ignored.
void DumpVPPCmd(const uint32_t* command);
void DumpVPPRegs(const Vpp_Global_regs* regs);
