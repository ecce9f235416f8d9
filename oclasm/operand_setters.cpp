// Register operand setters: they check a register operand against the opcode,
// write its fields and fill the instruction's state and information records.
#include <cstring>

#include "oclasm/asm_parser.h"

namespace oclasm {

namespace {

constexpr EuField kLRpt = euField("L_RPT");
constexpr EuField kHRpt = euField("H_RPT");
constexpr EuField kGe = euField("GE");
constexpr EuField kBrOpcode = euField("BR_OPCODE");

bool startsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }
bool isNegate(const std::string& s) { return !s.empty() && (s[0] == '-' || s[0] == '!'); }
bool isSampler(uint64_t h) { return h >= 192 && h <= 204; }

}  // namespace

void CASMParser::writeOperandRecord(operand_use& rec, int64_t address, int kind, bool da, bool hp) {
    rec.present = 1;
    rec.address = uint16_t(uint64_t(address) & 0xFF);
    rec.da = da ? 1 : 0;
    rec.hp = hp ? 1 : 0;
    rec.kind = kind < 0 ? uint32_t(INVALID_REGISTER) : uint32_t(kind);
}

void CASMParser::recordKind(uint32_t shift, int kind) {
    if (!states.empty()) instr_state::setKind(states.back(), shift, kind);
}

uint64_t CASMParser::wordRepeatH(const UINT128& w) const {
    if (be_branch_V7Q(w) || be_thc_V7Q(w)) return 0;
    return getField(w, kHRpt);
}

CASMParser::RegOperand CASMParser::parseRegOperand(std::string& v) {
    RegOperand r;
    r.kind = parse_register_info(v, r.scale, r.address, r.hp);
    return r;
}

CASMParser::RegOperand CASMParser::parseRegOperand(std::string& v, uint32_t kindShift) {
    RegOperand r = parseRegOperand(v);
    recordKind(kindShift, r.kind);
    return r;
}

// "width<n>" and "offset<n>" operands of the bit-field instructions: an
// immediate of the given width in place of a register. Answers whether the
// operand was one (an out-of-range value is reported and written nowhere).
bool CASMParser::setBitFieldImmediate(const std::string& op, const std::string& v, const char* prefix, int bits,
                                      const char* flagField, const char* srcField, const char* error, UINT128& w) {
    if (!startsWith(v, prefix)) return false;
    int64_t n = get_imm_data(v.substr(std::strlen(prefix)));
    if (!check_imm_range(n, bits)) {
        err(error, 8);
        return true;
    }
    set_field_value_V7Q(op, flagField, 1, w);
    set_field_value_V7Q(op, srcField, uint64_t(n), w);
    return true;
}

// The constant-bank high bits, the address field and the operand record that
// close every source operand.
void CASMParser::writeSourceAddress(const std::string& op, const char* srcField, RegOperand r, operand_use& rec,
                                    bool da, UINT128& w) {
    if (r.kind == CB_REGISTER) set_field_value_V7Q(op, "CBH", getCBHvalue(r.kind, r.address), w);
    set_field_value_V7Q(op, srcField, uint64_t(r.address), w);
    writeOperandRecord(rec, r.address, r.kind, da, r.hp);
}

int CASMParser::callSetter(uint64_t slot, const std::string& op, std::string& v, UINT128& w) {
    switch (slot) {
    case 0: set_thc_imm(op, v, w); return 1;
    case 1: set_h_dst(op, v, w); return 1;
    case 2: set_h_src1(op, v, w); return 1;
    case 3: set_emit_grp(op, v, w); return 1;
    case 4: set_emit_indir(op, v, w); return 1;
    case 5: set_h_src0(op, v, w); return 1;
    case 6: set_br_imm(op, v, w); return 1;
    case 7: set_br_link(op, v, w); return 1;
    case 8: return set_br_delayslot(op, v, w);
    case 9: set_br_lpc(op, v, w); return 1;
    case 10: set_smp_addr0(op, v, w); return 1;
    case 11: return set_smp_addr1(op, v, w);
    case 12: set_smp_tslot(op, v, w); return 1;
    case 13: return set_smp_sslot(op, v, w);
    case 14: set_smp_coord(op, v, w); return 1;
    case 15: set_smp_cid(op, v, w); return 1;
    case 16: set_l_dst(op, v, w); return 1;
    case 17: set_l_src2(op, v, w); return 1;
    case 18: set_l_src1(op, v, w); return 1;
    case 19: set_lp_lpc_V7Q(op, v, w); return 1;
    case 20: set_l_src0(op, v, w); return 1;
    case 21: set_l_imm(op, v, w); return 1;
    case 22: return set_lpop_V7Q(op, v, w);
    case 23: set_cntr_inc6_V7Q(op, v, w); return 1;
    case 25: set_fncvt_fmt(op, v, w); return 1;
    case 27: set_fncvt_dpos(op, v, w); return 1;
    case 31: set_fixfmt(op, v, w); return 1;
    case 41: set_movimm_h_imm(op, v, w); return 1;
    case 42: set_ld_uslot(op, v, w); return 1;
    case 43: set_redu_opcode(op, v, w); return 1;
    case 44: return set_cfmt(op, v, w);
    case 45:
    case 46: set_MMA_fmt(op, v, w); return 1;
    case 48:
    case 49: set_vtx_offset(op, v, w); return 1;
    case 52:
    case 53:
    case 54: set_heap_base_reg(op, v, w); return 1;
    default: set_keyword_operand(slot, op, v, w); return 1;
    }
}

void CASMParser::set_l_src0(const std::string& op, std::string& v, UINT128& w) {
    uint64_t cat;
    uint64_t code = parse_major_l(w, cat);
    uint64_t repeat = getField(w, kLRpt);
    bool redu = be_post_redu_V7Q(w);
    bool dbl = be_double_ALU_V7Q(w);
    if (op == "BFMSK" &&
        setBitFieldImmediate(op, v, "width", 6, "IW", "L_SRC0", "##Err_Log: WIDTH value out of range", w))
        return;
    int64_t shift = get_shift_value(v);
    if (shift != 0) set_field_value_V7Q(op, "SHIFT6", uint64_t(shift), w);
    if (isNegate(v)) {
        if (op == "IMUL" || op == "IMUL24" || op == "IMAC" || op == "IMAC24" || op == "IMULI" || op == "IMUL24I") {
            err("##Err_Log: Unsupported src-modifier for SRC0.", 14);
            return;
        }
        if (redu) {
            err("##Err_Log: Unsupported src-modifier for REDU's Data0.", 14);
            return;
        }
        const char* field = cat == 7                    ? "S0M_33"
                            : (code == 1 || code == 11) ? "S0M_54"
                            : (code >= 2 && code <= 40) ? "S0M_25"
                                                        : "S0M_12";
        set_field_value_V7Q(op, field, 1, w);
        v.erase(0, 1);
    }
    bool da = false;
    if (parse_src_da(v, da, repeat) < 0) return;
    if (da) set_field_value_V7Q(op, "L_DA0", 1, w);
    RegOperand r = parseRegOperand(v, instr_state::kSrc0Shift);
    if (r.kind < 0) return;
    if (dbl) {
        if (r.kind == PDC_REGISTER || r.kind == ACC_REGISTER) {
        } else if (r.kind == CB_REGISTER) {
            if (repeat > 0 && !da) {
                err("##Err_Log: CB should set DA when RPT > 0 for Double-instr.", 15);
                return;
            }
        } else {
            int low = r.kind & 15;
            if (!(low == 1 || low == 3 || low == 4 || low == 5 || low == 13)) {
                err("##Err_Log: Unsupported SRC Register Type for Double-instr.", 10);
                return;
            }
        }
        if (r.hp) {
            err("##Err_Log: Unsupported HP mode for Double-instr's SRC0.", 38);
            return;
        }
    }
    if (r.hp) set_field_value_V7Q(op, "L_S0HP", 1, w);
    set_field_value_V7Q(op, "L_S0S", uint64_t(r.scale), w);
    writeSourceAddress(op, "L_SRC0", r, redu ? curInfo_.src1 : curInfo_.src0, da, w);
}

void CASMParser::set_l_src1(const std::string& op, std::string& v, UINT128& w) {
    uint64_t cat;
    uint64_t code = parse_major_l(w, cat);
    uint64_t repeat = getField(w, kLRpt);
    bool redu = be_post_redu_V7Q(w);
    bool dbl = be_double_ALU_V7Q(w);
    bool narrow = cat == 7 || code == 1 || code == 11;  // FMAD family, SEL, BFE
    if (op == "BFE" &&
        setBitFieldImmediate(op, v, "width", 6, "IW", "L_SRC1", "##Err_Log: WIDTH value out of range", w))
        return;
    if (op == "BFMSK" &&
        setBitFieldImmediate(op, v, "offset", 5, "IO", "L_SRC1", "##Err_Log: Offset value out of range", w))
        return;
    int64_t shift = get_shift_value(v);
    if (shift != 0) set_field_value_V7Q(op, "SHIFT6", uint64_t(shift), w);
    if (isNegate(v)) {
        if (narrow || (cat != 7 && code >= 16 && code <= 19)) {
            err("##Err_Log: Unsupported src-modifier for SRC1.", 14);
            return;
        }
        if (redu) {
            err("##Err_Log: Unsupported src-modifier for REDU's Data1.", 14);
            return;
        }
        set_field_value_V7Q(op, "L_S1M", 1, w);
        v.erase(0, 1);
    }
    bool da = false;
    if (parse_src_da(v, da, repeat) < 0) return;
    if (da) {
        if (narrow) {
            err("##Err_Log: FMADs and SEL doesn't support DA# for SRC1.", 14);
            return;
        }
        set_field_value_V7Q(op, "L_DA1", 1, w);
    }
    RegOperand r = parseRegOperand(v, instr_state::kSrc1Shift);
    if (r.kind < 0) return;
    if (narrow && (r.scale == 2 || r.scale == 3)) {
        err("##Err_Log: Unsupported SRC Register Type", 10);
        return;
    }
    if (dbl) {
        if (r.hp) {
            err("##Err_Log: Unsupported HP mode for Double-instr's SRC1.", 38);
            return;
        }
        if (r.kind == CB_REGISTER && repeat > 0 && !da) {
            err("##Err_Log: CB should set DA when RPT > 0 for Double-instr.", 15);
            return;
        }
    }
    if (r.hp) set_field_value_V7Q(op, narrow ? "S1HP_52" : "L_S1HP", 1, w);
    if (code != 11 || cat == 7)
        set_field_value_V7Q(op, (cat == 7 || code == 1) ? "S1S_53" : "L_S1S", uint64_t(r.scale), w);
    writeSourceAddress(op, "L_SRC1", r, redu ? curInfo_.src2 : curInfo_.src1, da, w);
}

void CASMParser::set_l_src2(const std::string& op, std::string& v, UINT128& w) {
    uint64_t cat;
    uint64_t code = parse_major_l(w, cat);
    uint64_t repeat = getField(w, kLRpt);
    bool sel = cat != 7 && code == 1;
    bool bfe = cat != 7 && code == 11;
    if ((op == "BFE" || op == "BFMSK") &&
        setBitFieldImmediate(op, v, "offset", 5, "IO", "L_SRC2", "##Err_Log: OFFSET value out of range", w))
        return;
    int64_t shift = get_shift_value(v);
    if (shift != 0) set_field_value_V7Q(op, "SHIFT6", uint64_t(shift), w);
    if (isNegate(v)) {
        set_field_value_V7Q(op, sel ? "S2M_31" : "S2M_32", 1, w);
        v.erase(0, 1);
    }
    bool da = false;
    if (parse_src_da(v, da, repeat) < 0) return;
    if (da) set_field_value_V7Q(op, "L_DA2", 1, w);
    RegOperand r = parseRegOperand(v, instr_state::kSrc2Shift);
    if (r.kind < 0) return;
    if (sel && !(r.kind == PREDICATE_REGISTER || r.kind == CCR_REGISTER || (r.kind >= 10 && r.kind <= 13))) {
        err("##Err_Log: Unsupported SRC Register Type for SEL", 10);
        return;
    }
    if (cat == 7 && code == 31 && r.hp) {
        err("##Err_Log: Unsupported HP mode for SRC of Double instr.", 38);
        return;
    }
    if (r.hp) set_field_value_V7Q(op, "L_S2HP", 1, w);
    if (!bfe) set_field_value_V7Q(op, sel ? "S2S_1B" : "S2S_2B", uint64_t(r.scale), w);
    writeSourceAddress(op, "L_SRC2", r, curInfo_.src2, da, w);
}

void CASMParser::set_h_src1(const std::string& op, std::string& v, UINT128& w) {
    if (isNegate(v)) {
        set_field_value_V7Q(op, "H_S1M", 1, w);
        v.erase(0, 1);
    }
    bool da = false;
    if (parse_src_da(v, da, wordRepeatH(w)) < 0) return;
    if (da) set_field_value_V7Q(op, "H_DA1", 1, w);
    RegOperand r = parseRegOperand(v, instr_state::kSrc1Shift);
    if (r.kind < 0) return;
    if (r.hp) set_field_value_V7Q(op, "H_S1HP", 1, w);
    set_field_value_V7Q(op, "H_S1S", uint64_t(r.scale), w);
    writeSourceAddress(op, "H_SRC1", r, curInfo_.src1, da, w);
}

void CASMParser::set_lp_lpc_V7Q(const std::string& op, std::string& v, UINT128& w) {
    if (isNegate(v)) {
        set_field_value_V7Q(op, op == "LPCMPI" ? "S0M_12" : "S0M_25", 1, w);
        v.erase(0, 1);
    }
    bool da = false;
    if (parse_src_da(v, da, getField(w, kLRpt)) < 0) return;
    if (da) set_field_value_V7Q(op, "L_DA0", 1, w);
    RegOperand r = parseRegOperand(v, instr_state::kSrc0Shift);
    if (r.kind != LPC_REGISTER) {
        err("##Err_Log: Invalid Register for LPC.", 14);
    } else {
        if (r.hp) set_field_value_V7Q(op, "L_S0HP", 1, w);
        set_field_value_V7Q(op, "LP_LPC", uint64_t(r.address - 224), w);
    }
    writeOperandRecord(curInfo_.src0, r.address, r.kind, da, r.hp);
}

void CASMParser::set_emit_indir(const std::string& op, std::string& v, UINT128& w) {
    RegOperand r = parseRegOperand(v);
    if (r.kind < 0) return;
    if (r.hp) {
        err("Invalid HP mode for INDIR.", 14);
        return;
    }
    set_field_value_V7Q(op, "EMIT_INDIR", uint64_t(r.address), w);
    writeOperandRecord(curInfo_.src1, r.address, r.kind, false, r.hp);
}

void CASMParser::set_smp_addr0(const std::string& op, std::string& v, UINT128& w) {
    bool da = false;
    if (parse_src_da(v, da, 1) < 0) return;
    if (da) set_field_value_V7Q(op, "H_DA0", 1, w);
    RegOperand r = parseRegOperand(v, instr_state::kSrc0Shift);
    if (r.kind < 0) return;
    if (r.kind != COMMON_REGISTER) {
        err("##Err_Log: Unsupported Address1 Register Type For SAMPLE instr.", 10);
        return;
    }
    if (r.hp) set_field_value_V7Q(op, "H_S0HP", 1, w);
    set_field_value_V7Q(op, "SMP_ADDR0", uint64_t(r.address), w);
}

int CASMParser::set_smp_addr1(const std::string& op, std::string& v, UINT128& w) {
    if (!v.empty() && v[0] == 'T') {
        traceLog << "No SMP_ADDR1!";
        return 0;
    }
    if (isNegate(v) || v.find(".rp0") != std::string::npos) {
        err("##Err_Log: Unsupported Address1 Register modifiers For SAMPLE instr.", 36);
        return 1;
    }
    RegOperand r = parseRegOperand(v);
    if (r.kind < 0) return 1;
    if (r.kind != COMMON_REGISTER) {
        err("##Err_Log: Unsupported Address1 Register Type For SAMPLE instr.", 10);
        return 1;
    }
    if (r.hp) set_field_value_V7Q(op, "L_S0HP", 1, w);
    set_field_value_V7Q(op, "SMP_ADDR1", uint64_t(r.address), w);
    SET_VALUE_V7Q(1, w, 114, 4);  // marks that a second r.address was given
    return 1;
}

void CASMParser::set_l_dst(const std::string& op, std::string& v, UINT128& w) {
    uint64_t cat;
    uint64_t code = parse_major_l(w, cat);
    RegOperand r = parseRegOperand(v, instr_state::kDstShift);
    if (r.kind < 0) return;
    if (r.scale == 2 || r.scale == 3 || r.kind == PDC_REGISTER || r.kind == CCR_REGISTER ||
        (r.kind >= 10 && r.kind <= 12)) {
        err("##Err_Log: Invalid readOnly Register Type for DST", 37);
        return;
    }
    if (be_double_ALU_V7Q(w)) {
        int low = r.kind & 15;
        bool ok = low == 1 || low == 3 || low == 4 || low == 5 || r.kind == ACC_REGISTER || r.kind == SFWDD_REGISTER ||
                  (cat != 7 && code == 15 && r.kind == PREDICATE_REGISTER);
        if (!ok) {
            err("##Err_Log: Unsupported DST Register Type for Double instr", 37);
            return;
        }
    }
    if (r.hp) {
        if (cat != 7 && (code == 17 || code == 19 || code == 65)) {
            err("##Err_Log: Unsupported HP mode for IMAC24, IMUL24, IMUL24I!", 38);
            return;
        }
        set_field_value_V7Q(op, "L_DHP", 1, w);
    }
    set_field_value_V7Q(op, "L_DS", uint64_t(r.scale), w);
    set_field_value_V7Q(op, "L_DST", uint64_t(r.address), w);
    curInfo_.double_dst = be_double_ALU_V7Q(w);
    curInfo_.two_dst = be_2DST_ALU_V7Q(w);
    curInfo_.acc = be_ACC_ALU_V7Q(w);
    curInfo_.dp_fmt = uint32_t(DPfmt_ALU_V7Q(w));
    curInfo_.special_mov = uint32_t(be_special_mov_V7Q(w));
    curInfo_.dcmp = cat != 7 && code == 15;
    curInfo_.frexp = cat != 7 && code == 52;
    curInfo_.deali = be_DEALI_V7Q(w);
    if (curInfo_.deali) curInfo_.sub_sel = simdWidth == 32 ? 4 : 228;
    writeOperandRecord(curInfo_.dst, r.address, r.kind, false, r.hp);
    if (r.kind > 16) writeOperandRecord(curInfo_.index_dst, r.address, r.kind, false, r.hp);
}

void CASMParser::set_h_dst(const std::string& op, std::string& v, UINT128& w) {
    uint64_t cat;
    uint64_t code = parse_major_h(w, cat);
    bool redu = be_post_redu_V7Q(w);
    if (isSampler(code) || cat == 11 || cat == 13 || cat == 14) {
        size_t dot = v.find('.');
        if (dot != std::string::npos) {
            std::string suffix = v.substr(dot + 1);
            v.erase(dot);
            if (redu)
                set_field_value_V7Q(op, "CID", uint64_t(get_start_channel(suffix)), w);
            else
                set_field_value_V7Q(op, isSampler(code) ? "SMP_CHN" : "CHN", uint64_t(get_channel_mask(suffix)), w);
        }
    }
    RegOperand r = parseRegOperand(v, instr_state::kDstShift);
    if (r.kind < 0) return;
    if (r.kind == VOID_REGISTER && getField(w, kGe)) {
        err("##Err_Log: .ge shouldn't be set when NULL as dst.\n", 40);
        return;
    }
    if (r.hp && (redu || (cat == 14 && code != 900))) {
        err("##Err_Log: Unsupported hp mode for REDU and ILD instr", 39);
        return;
    }
    if (r.scale != 0 || r.kind == PDC_REGISTER || r.kind == CCR_REGISTER || (r.kind >= 10 && r.kind <= 12)) {
        err("##Err_Log: Unsupported DST Register Type", 37);
        return;
    }
    if (isSampler(code) && r.kind != COMMON_REGISTER) {
        err("##Err_Log: Unsupported DST Register Type for SAMPLE instr.", 37);
        return;
    }
    if (r.hp) set_field_value_V7Q(op, "H_DHP", 1, w);
    set_field_value_V7Q(op, "H_DST", uint64_t(r.address), w);
    writeOperandRecord(curInfo_.dst, r.address, r.kind, false, r.hp);
    if (r.kind > 16) writeOperandRecord(curInfo_.index_dst, r.address, r.kind, false, r.hp);
}

void CASMParser::set_h_src0(const std::string& op, std::string& v, UINT128& w) {
    uint64_t cat;
    uint64_t code = parse_major_h(w, cat);
    uint64_t repeat = wordRepeatH(w);
    bool emit = code == 228 || code == 229 || code == 230 || code == 231 || code == 233;
    if (emit) {
        size_t dot = v.find('.');
        if (dot != std::string::npos && v.compare(dot, 4, ".rp0") != 0) {
            set_field_value_V7Q(op, "ST_CHN", uint64_t(get_start_channel(v.substr(dot + 1))), w);
            v.erase(dot);
        }
    } else if ((cat == 11 && startsWith(v, "SM")) || ((op == "PM_RD" || op == "PM_WR") && startsWith(v, "PM"))) {
        size_t open = v.find('[');
        size_t close = v.rfind(']');
        if (open != 2 || close == std::string::npos || close < open) {
            err("##Err_Log: Invalid IMM mode.\n", 46);
            return;
        }
        std::string inner = v.substr(open + 1, close - open - 1);
        if (!check_imm_data(inner)) {
            err("##Err_Log: Invalid IMM mode for SM's addr.\n", 46);
            return;
        }
        int64_t n = get_imm_data(inner);
        set_field_value_V7Q(op, "IMM_FLAG", 1, w);
        set_field_value_V7Q(op, "LS_IMM12", uint64_t(n) & 0xFFF, w);
        SET_VALUE_V7Q(uint64_t(n) >> 12, w, 79, 4);
        traceLog << "IMM16 = " << std::to_string(static_cast<long long>(n)) << " ";
        return;
    } else if (((code >= 416 && code <= 419) || code == 432 || code == 433) && startsWith(v, "GID")) {
        bool done = false;
        set_gid_operand(v, w, repeat, done);
        if (done) return;
    }
    if (isNegate(v)) {
        if (op == "GM_LD" || op == "GM_REDU" || cat == 11 || cat == 13) {
            err("##Err_Log: Unsupported modifier for Addr0.", 36);
            return;
        }
        uint64_t br = getField(w, kBrOpcode);
        set_field_value_V7Q(op, be_branch_V7Q(w) && br >= 6 && br <= 9 ? "S0M_89" : "S0M_76", 1, w);
        v.erase(0, 1);
    }
    bool da = false;
    if (parse_src_da(v, da, repeat) < 0) return;
    RegOperand r = parseRegOperand(v, instr_state::kSrc0Shift);
    if (r.kind < 0) return;
    if ((op == "GM_LD" || op == "GM_REDU") && (da || r.hp || r.scale != 0)) {
        err("##Err_Log: Unsupported attribute for GM-instr's address.\n", 10);
        return;
    }
    if (da) set_field_value_V7Q(op, "H_DA0", 1, w);
    if (r.hp) set_field_value_V7Q(op, "H_S0HP", 1, w);
    if (r.scale != 0) set_field_value_V7Q(op, "H_S0S", uint64_t(r.scale), w);
    writeSourceAddress(op, "H_SRC0", r, curInfo_.src0, da, w);
}

// GID[x][y][z] addresses of the common load and store instructions. Sets done
// when the operand was handled completely (immediate forms or an error).
void CASMParser::set_gid_operand(std::string& v, UINT128& w, uint64_t repeat, bool& done) {
    done = true;
    const std::string op = "GID";
    set_field_value_V7Q(op, "GID_FLAG", 1, w);
    std::vector<std::string> offsets;
    size_t p = 3;
    while (p < v.size() && v[p] == '[' && offsets.size() < 3) {
        size_t close = v.find(']', p);
        if (close == std::string::npos) break;
        offsets.push_back(v.substr(p + 1, close - p - 1));
        p = close + 1;
    }
    if (offsets.empty()) {
        err("##Err_Log: Invalid GID-mode.\n", 47);
        return;
    }
    if (check_imm_data(offsets[0])) set_field_value_V7Q(op, "IMM_FLAG", 1, w);
    if (offsets.size() > 1 && repeat == 0) {
        err("##Err_Log: Invalid Y_offset for its RPT.\n", 47);
        return;
    }
    if (offsets.size() > 2 && repeat < 2) {
        err("##Err_Log: Invalid Z_offset for its RPT.\n", 47);
        return;
    }
    bool reg = false;
    for (const std::string& o : offsets) reg = reg || (!o.empty() && o[0] == 'R');
    if (reg) {
        int64_t rs = offsets[0].size() > 1 && offsets[0][0] == 'R' ? get_reg_index(offsets[0].substr(1)) : -1;
        if (rs < 0 || rs + int64_t(repeat) > 207) {
            err("##Err_Log: Rs is out of range for GID-mode.\n", 47);
            return;
        }
        if (offsets.size() > 1 && offsets[1] != "R" + std::to_string(rs + 1)) {
            err("##Err_Log: Invalid Y_offset/Z_offset or out of range for GID-mode.\n", 47);
            return;
        }
        if (offsets.size() > 2 && offsets[2] != "R" + std::to_string(rs + 2)) {
            err("##Err_Log: Invalid Z_offset or out of range for GID-mode.\n", 47);
            return;
        }
        if (p != v.size()) {
            err("##Err_Log: Invalid GID-mode.\n", 47);
            return;
        }
        v = offsets[0];
        done = false;
        return;
    }
    if (offsets.size() == 1) {
        if (repeat != 0) {
            err("##Err_Log: It should be 1D offset when GID[IMM12].\n", 47);
            return;
        }
        int64_t x = get_imm_data(offsets[0]);
        if (!check_imm_range(x, 12)) err("##Err_Log: GID[IMM12] out-of-range.\n", 8);
        set_field_value_V7Q(op, "LS_IMM12", uint64_t(x), w);
        return;
    }
    if (!check_imm_data(offsets[0]) || !check_imm_data(offsets[1])) {
        err("##Err_Log: Invalid IMM offset for GID-mode.\n", 47);
        return;
    }
    if (offsets.size() > 2 && !(check_imm_data(offsets[2]) && get_imm_data(offsets[2]) == 0)) {
        err("##Err_Log: Invalid Z_offset for GID-mode, Z_offset should always be zero.\n", 47);
        return;
    }
    int64_t x = get_imm_data(offsets[0]);
    int64_t y = get_imm_data(offsets[1]);
    bool bad = false;
    if (x < -32 || x > 31) {
        err("##Err_Log: IMM_X offset out-of-range.\n", 8);
        bad = true;
    }
    if (y < -32 || y > 31) {
        err("##Err_Log: IMM_Y offset out-of-range.\n", 8);
        bad = true;
    }
    if (bad) return;
    set_field_value_V7Q(op, "LS_IMM6_X", uint64_t(x), w);
    set_field_value_V7Q(op, "LS_IMM6_Y", uint64_t(y), w);
}

}  // namespace oclasm
