// The per-instruction records that the parser fills and that combining and the
// dependency-delay pass read.
#pragma once

#include <cstdint>

namespace oclasm {

// Register kinds of an operand.
enum RegKind : int {
    COMMON_REGISTER = 1,
    CB_REGISTER = 2,
    SCALE_REGISTER = 3,
    LPC_REGISTER = 4,
    ILPC_INDEX = 5,
    PREDICATE_REGISTER = 6,
    LINK_REGISTER = 7,
    VOID_REGISTER = 8,
    ACC_REGISTER = 9,
    SFWD0_REGISTER = 10,
    SFWD1_REGISTER = 11,
    SFWD2_REGISTER = 12,
    SFWDD_REGISTER = 13,
    IFWD_REGISTER = 14,
    PDC_REGISTER = 15,
    CCR_REGISTER = 16,
    CRF_INDEX_CRF = 17,
    CRF_INDEX_SRF = 19,
    CRF_INDEX_LPC = 20,
    CRF_INDEX_ILPC = 21,
    CRF_INDEX_LINK = 22,
    CB_INDEX_CRF = 33,
    CB_INDEX_SRF = 35,
    CB_INDEX_LPC = 36,
    CB_INDEX_ILPC = 37,
    CB_INDEX_LINK = 38,
    INVALID_REGISTER = 63,
};

// SINGLE_INSTR_ST: one 32-bit word per instruction line, created as 0xFFFFFFFE.
namespace instr_state {
constexpr uint32_t kInitial = 0xFFFFFFFEu;
constexpr uint32_t kCombined = 1u;  // the line began with "+"
constexpr uint32_t kDstShift = 8, kSrc2Shift = 14, kSrc1Shift = 20, kSrc0Shift = 26;
inline int kind(uint32_t st, uint32_t shift) { return int((st >> shift) & 63); }
inline void setKind(uint32_t& st, uint32_t shift, int kind) {
    uint32_t k = (kind < 0 || kind > 63) ? 63u : uint32_t(kind);
    st = (st & ~(63u << shift)) | (k << shift);
}
}  // namespace instr_state

struct operand_use {
    uint16_t present : 1;
    uint16_t address : 8;
    uint16_t da : 1;
    uint16_t hp : 1;
    uint16_t : 5;
    uint32_t kind;
};

struct SINGLE_INSTR_INFO {
    uint8_t dec_given;
    uint32_t dec_value;
    uint8_t cm_given;
    uint8_t pm_given;
    uint8_t double_dst;
    uint8_t two_dst;
    uint8_t acc;
    uint8_t deali;
    uint8_t lpc_update;
    uint8_t frexp;
    uint8_t dcmp;
    uint8_t repeat;  // low 2 bits
    uint32_t comb_position;
    uint32_t dp_fmt;
    uint32_t special_mov;
    uint32_t lp_op;
    uint64_t sub_sel;
    operand_use dst;
    operand_use src0;
    operand_use src1;
    operand_use src2;
    operand_use index_dst;
};

}  // namespace oclasm
