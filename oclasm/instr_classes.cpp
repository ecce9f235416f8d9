// Instruction classes: tests on the major opcodes of an encoded word that the
// parser, combining and the delay pass share.
#include <algorithm>
#include <initializer_list>

#include "oclasm/asm_parser.h"

namespace oclasm {

namespace {

constexpr EuField kLMajorCat = euField("L_MAJORCAT");
constexpr EuField kLMajorCode = euField("L_MAJORCODE");
constexpr EuField kLMajorCode6 = euField("L_MAJORCODE_6B");
constexpr EuField kHMajorCat = euField("H_MAJORCAT");
constexpr EuField kHMajorCode = euField("H_MAJORCODE");
constexpr EuField kHMajorCode9 = euField("H_MAJORCODE_9B");
constexpr EuField kHMajorCode10 = euField("H_MAJORCODE_10B");
constexpr EuField kBrOpcode = euField("BR_OPCODE");
constexpr EuField kSmpCoord = euField("SMP_COORD");

bool in(uint64_t v, std::initializer_list<uint64_t> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

// The L code outside category 7 (the four 6-bit opcodes share codes 28-31 with
// NOR, AND and two unused codes).
uint64_t codeL8(const UINT128& w) {
    uint64_t cat;
    uint64_t code = CASMParser::parse_major_l(w, cat);
    return cat == 7 ? 0 : code;
}

uint64_t code6(const UINT128& w) {
    uint64_t cat;
    uint64_t code = CASMParser::parse_major_l(w, cat);
    return cat == 7 ? code : 0;
}

}  // namespace

uint64_t CASMParser::parse_major_l(const UINT128& w, uint64_t& category) {
    category = getField(w, kLMajorCat);
    return category == 7 ? getField(w, kLMajorCode6) : getField(w, kLMajorCode);
}

uint64_t CASMParser::parse_major_h(const UINT128& w, uint64_t& category) {
    category = getField(w, kHMajorCat);
    if (category == 13) return getField(w, kHMajorCode9);
    uint64_t c = getField(w, kHMajorCode);
    if (category == 11 && c <= 177) return getField(w, kHMajorCode9);
    if (category == 14 && c <= 227) return getField(w, kHMajorCode10);
    return c;
}

bool CASMParser::be_add_ALU_V7Q(const UINT128& w) {
    return in(codeL8(w), {2,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25,
                          26, 27, 34, 36, 37, 38, 40, 66, 67, 68, 69, 70, 71, 72, 73, 78});
}
bool CASMParser::be_mul_ALU_V7Q(const UINT128& w) {
    return code6(w) != 0 || in(codeL8(w), {3, 4, 10, 16, 17, 18, 19, 49, 64, 65});
}
bool CASMParser::be_sel_ALU_V7Q(const UINT128& w) { return codeL8(w) == 1; }
bool CASMParser::be_normalize_ALU_V7Q(const UINT128& w) {
    return in(codeL8(w), {48, 50, 51, 52, 54, 56, 58, 59, 60, 61, 63});
}
bool CASMParser::be_normal_ALU_V7Q(const UINT128& w) {
    return be_mul_ALU_V7Q(w) || be_add_ALU_V7Q(w) || be_normalize_ALU_V7Q(w);
}
bool CASMParser::be_fmt_ALU_V7Q(const UINT128& w) { return in(codeL8(w), {53, 55, 62}); }
int CASMParser::be_special_mov_V7Q(const UINT128& w) {
    uint64_t c = codeL8(w);
    return c == 84 ? 1 : c == 86 ? 2 : 0;
}
int CASMParser::DPfmt_ALU_V7Q(const UINT128& w) {
    uint64_t c = codeL8(w);
    if (c == 60 || c == 63) return 1;
    if (c == 59 || c == 62) return 2;
    return 0;
}
bool CASMParser::be_cmp_ALU_V7Q(const UINT128& w) {
    return in(codeL8(w), {5, 6, 7, 8, 12, 13, 14, 15, 22, 23, 24, 25, 34, 68, 69, 70, 71, 78});
}
bool CASMParser::be_ACC_ALU_V7Q(const UINT128& w) { return code6(w) == 29 || in(codeL8(w), {4, 18, 19}); }
bool CASMParser::be_2DST_ALU_V7Q(const UINT128& w) {
    return code6(w) == 31 || in(codeL8(w), {9, 10, 12, 13, 14, 16, 18, 40, 52, 58, 60, 63, 64});
}
bool CASMParser::be_double_ALU_V7Q(const UINT128& w) {
    return code6(w) == 31 || in(codeL8(w), {9, 10, 12, 13, 14, 15, 40, 58, 59, 60, 61, 62, 63});
}
bool CASMParser::be_pre_ALU_V7Q(const UINT128& w) { return in(codeL8(w), {39, 57, 80, 81, 83, 96, 97, 98}); }
bool CASMParser::be_bitwise_ALU_V7Q(const UINT128& w) { return in(codeL8(w), {87, 88, 89}); }
bool CASMParser::be_logical_ALU_V7Q(const UINT128& w) {
    return in(codeL8(w), {28, 29, 30, 31, 32, 33, 74, 75, 76, 77});
}
bool CASMParser::be_bypass_ALU_V7Q(const UINT128& w) { return in(codeL8(w), {82, 84, 85, 86, 87, 88, 89}); }
bool CASMParser::be_DEALI_V7Q(const UINT128& w) { return codeL8(w) == 80; }
bool CASMParser::Src_MultiType_Instr(const UINT128& w) { return in(codeL8(w), {11, 37}); }

bool CASMParser::be_branch_V7Q(const UINT128& w) { return majorH(w) == 248; }
bool CASMParser::be_thc_V7Q(const UINT128& w) {
    uint64_t c = majorH(w);
    return c >= 249 && c <= 253;
}
bool CASMParser::be_jump_V7Q(const UINT128& w) { return majorH(w) == 252; }
bool CASMParser::be_check_ALU_V7Q(const UINT128& w) { return majorH(w) == 253; }
bool CASMParser::be_nop_V7Q(const UINT128& w) { return majorH(w) == 254; }
bool CASMParser::be_post_sfu_V7Q(const UINT128& w) {
    uint64_t c = majorH(w);
    return c >= 240 && c <= 246;
}
bool CASMParser::be_post_emit_V7Q(const UINT128& w) {
    uint64_t c = majorH(w);
    return c >= 228 && c <= 237;
}
bool CASMParser::be_post_ild_V7Q(const UINT128& w) {
    uint64_t c = majorH(w);
    return c >= 896 && c <= 900;
}
bool CASMParser::be_sm_rw_V7Q(const UINT128& w) { return in(majorH(w), {352, 354}); }
bool CASMParser::be_sm_rd_V7Q(const UINT128& w) { return majorH(w) == 352; }
bool CASMParser::be_sm_wr_V7Q(const UINT128& w) { return majorH(w) == 354; }
bool CASMParser::be_sm_redu_V7Q(const UINT128& w) { return majorH(w) == 178; }
bool CASMParser::be_uav_V7Q(const UINT128& w) {
    uint64_t c = majorH(w);
    return (c >= 416 && c <= 426) || (c >= 432 && c <= 440);
}
bool CASMParser::be_post_smp_V7Q(const UINT128& w) {
    uint64_t c = majorH(w);
    return c >= 192 && c <= 203;
}
bool CASMParser::be_comm_ls_V7Q(const UINT128& w) {
    uint64_t c = majorH(w);
    return c >= 416 && c <= 419;
}
bool CASMParser::be_post_redu_V7Q(const UINT128& w) { return in(majorH(w), {432, 433, 434, 178}); }

bool CASMParser::be_combine_opcode_V7Q(const UINT128& w) {
    uint64_t cat;
    uint64_t c = parse_major_h(w, cat);
    switch (cat) {
    case 11: return c != 178;
    case 12: return !(c >= 192 && c <= 203 && getField(w, kSmpCoord) <= 3);
    case 13: return !(c >= 432 && c <= 434);
    case 15: return !(c >= 249 && c <= 252);
    default: return true;
    }
}

bool CASMParser::be_post_instr_V7Q(uint64_t half) {
    UINT128 w;
    w.high = half;
    return be_post_sfu_V7Q(w) || be_post_emit_V7Q(w) || be_post_ild_V7Q(w) || be_sm_rw_V7Q(w) || be_post_smp_V7Q(w) ||
           be_comm_ls_V7Q(w) || be_post_redu_V7Q(w);
}

int CASMParser::NeedLINKOperatInstr(const UINT128& w) {
    switch (getField(w, kBrOpcode)) {
    case 1: return 1;
    case 4: return 0;
    case 5: return 2;
    case 7: return 1;
    default: return -1;
    }
}

bool CASMParser::cover_cb_crf(int kind) { return kind == 1 || kind == 2 || (kind >= 17 && kind <= 47); }
bool CASMParser::cover_prf_ccr(int kind) { return kind == 6 || kind == 16; }

uint64_t CASMParser::getCBHvalue(int, int64_t& value) {
    if (value >= 256 && value <= 1023) {
        uint64_t bank = uint64_t(value) / 256;
        value &= 0xFF;
        return bank;
    }
    return 0;
}

uint32_t CASMParser::get_cfmt_size(uint64_t cfmt) {
    switch (cfmt) {
    case 0:
    case 2:
    case 4:
    case 6: return 4;
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 13: return 2;
    case 9:
    case 10:
    case 11:
    case 12: return 1;
    default: return 0;
    }
}

}  // namespace oclasm
