// Instruction combining: every line marked with a leading "+" is packed into the
// word of the instruction before it, after the rules of its combination kind
// have been checked. Refusals are reported and leave the words unpacked.
#include "oclasm/asm_parser.h"

namespace oclasm {

namespace {

constexpr EuField kCm = euField("CM");
constexpr EuField kPm = euField("PM");
constexpr EuField kCbh = euField("CBH");
constexpr EuField kDec = euField("DEC");
constexpr EuField kChk = euField("CHK");
constexpr EuField kLRpt = euField("L_RPT");

void move(const UINT128& from, uint64_t fromPos, UINT128& to, uint64_t toPos, uint64_t width) {
    PACK_VALUE_V7Q(GET_VALUE_V7Q(from, fromPos, width), to, toPos, width);
}

}  // namespace

int CASMParser::kindOf(size_t i, int operand) const {
    static const uint32_t kShifts[4] = {instr_state::kDstShift, instr_state::kSrc2Shift, instr_state::kSrc1Shift,
                                        instr_state::kSrc0Shift};
    return instr_state::kind(states[i], kShifts[operand]);
}

bool CASMParser::has_data_ifwd(size_t i) const {
    for (int k = 0; k < 4; ++k)
        if (kindOf(i, k) == IFWD_REGISTER) return true;
    return false;
}

bool CASMParser::has_data_sfwd(size_t i) const {
    for (int k = 0; k < 4; ++k)
        if (be_data_sfwd(kindOf(i, k))) return true;
    return false;
}

int CASMParser::interrupt_invalid_combine(const std::string& text, uint32_t code, size_t i, bool three) {
    traceLog << texts[i - 1] << "\n" << texts[i] << "\n";
    if (three && i + 1 < texts.size()) traceLog << texts[i + 1] << "\n";
    traceLog << "##Err_Log: " << text << "\n";
    print_err(code, int64_t(i - 1));
    return 0;
}

int CASMParser::do_instr_combine_V7Q() {
    const size_t n = words.size();
    auto combined = [&](size_t k) { return k < n && (states[k] & instr_state::kCombined) != 0; };
    auto report = [&](size_t k, const char* text, uint32_t code) {
        traceLog << texts[k] << "\n" << text << "\n";
        print_err(code, int64_t(k));
    };
    bool validPre = false;
    size_t i = 0;
    while (i < n) {
        if (!combined(i)) {
            bool cm = getField(words[i], kCm) != 0;
            bool pm = getField(words[i], kPm) != 0;
            if (!cm && pm)
                report(i, "##Err_Log: .m is invalid for a comb without .sc", 61);
            else if (!cm && (has_data_ifwd(i) || has_data_sfwd(i)) && !combined(i + 1))
                report(i, "##Err_Log: Invalid data_FWDed for instr without combine.", 24);
            else if (cm && !combined(i + 1))
                report(i, "##Err_Log: Invalid instr-combine, pre-comb.sc without 2nd comb.", 62);
            validPre = true;
            ++i;
            continue;
        }
        if (!validPre) {
            traceLog << texts[i] << "\n"
                     << "##Err_Log: "
                     << "Invalid instr-combine, '+' without valid pre-comb."
                     << "\n";
            print_err(61, int64_t(i));
            ++i;
            continue;
        }
        // A valid pre-comb exists, so i >= 1 here.
        const UINT128& pre = words[i - 1];
        const UINT128& second = words[i];
        bool bypassed = getField(pre, kPm) != 0;
        size_t next = i + 1;
        validPre = false;
        if (pre.empty() && second.empty()) {
            interrupt_invalid_combine("{VOID + VOID} should be forbidden.", 60, i, false);
            i = next;
            continue;
        }
        if (bypassed && !combined(i + 1)) {
            interrupt_invalid_combine("Invalid Bypassed-combine(.m), without 3rd-comb.", 63, i, false);
            i = next;
            continue;
        }
        if (bypassed && majorL(words[i + 1]) != 83) {
            interrupt_invalid_combine("Invalid Bypassed-combine(.m), 3rd-comb should be MOVC.", 60, i, true);
            i = i + 2;
            continue;
        }
        if (getField(second, kCm) || getField(second, kPm) ||
            (bypassed && (getField(words[i + 1], kCm) || getField(words[i + 1], kPm)))) {
            interrupt_invalid_combine(".sc/.m shouldn't be carried by 2nd-comb or 3rd-comb of an instr-combine.", 58, i,
                                      bypassed);
            i = bypassed ? i + 2 : i + 1;
            continue;
        }
        int code;
        size_t last = i;
        if (getField(pre, kCm)) {
            if (pre.empty() || second.empty()) {
                code = interrupt_invalid_combine("VOID couldn't form static-combine or post-combine(.cm)", 60, i,
                                                 bypassed);
            } else if (majorL(second) != 0 || be_branch_V7Q(second) || be_check_ALU_V7Q(second)) {
                code = parse_StaticCombine(i);
            } else {
                code = parse_PostCombine(i);
            }
            if (bypassed) last = i + 1;
        } else if (bypassed) {
            code = interrupt_invalid_combine("Invalid .m for no-combine or internal-combine.", 58, i, false);
        } else if (pre.empty() || second.empty()) {
            code = parse_NoCombine(i);
        } else {
            code = parse_InternalCombine(i);
        }
        if (checkCBRangIncombine(last, code))
            pack_instr_combine(last, code);
        else
            interrupt_invalid_combine("2 different CB range can't form combine!", 57, i, false);
        i = last + 1;
    }
    return 1;
}

int CASMParser::parse_NoCombine(size_t i) {
    size_t k = words[i].empty() ? i - 1 : i;
    if (has_data_ifwd(k) || has_data_sfwd(k))
        return interrupt_invalid_combine("For no-combine, there shouldn't be IFWDed.", 59, i, false);
    uint64_t code = k == i ? majorH(words[k]) : majorL(words[k]);
    if (code == 0) return interrupt_invalid_combine("No-combine with invalid VOID", 60, i, false);
    return k == i ? 2 : 1;
}

int CASMParser::parse_InternalCombine(size_t i) {
    const UINT128& pre = words[i - 1];
    const UINT128& second = words[i];
    auto fail = [&](const char* text, uint32_t code) { return interrupt_invalid_combine(text, code, i, false); };
    if (!(majorL(second) != 0 || majorH(second) == 0 || be_branch_V7Q(second)))
        return fail("ONLY EUDP/BRANCH instr could form internal-combine.", 60);
    if (!(majorL(pre) != 0 || majorL(second) != 0 || (be_branch_V7Q(pre) && be_branch_V7Q(second))))
        return fail("If 2 combs are post instr, ONLY BRANCH + BRANCH instr could form internal-combine.", 60);
    if (has_data_sfwd(i - 1) || has_data_sfwd(i)) return fail("Invalid SFWDed for internal-combine.", 59);
    for (int k = 1; k < 4; ++k)
        if (kindOf(i - 1, k) == IFWD_REGISTER)
            return fail("Invalid IFWD for pre-comb's src while internal-combine.", 59);
    if (kindOf(i, 0) == IFWD_REGISTER) return fail("Invalid IFWD for 2nd-comb's dst while internal-combine.", 59);
    if (has_data_ifwd(i)) {
        if (be_2DST_ALU_V7Q(pre) || be_double_ALU_V7Q(pre) || be_2DST_ALU_V7Q(second) || be_double_ALU_V7Q(second))
            return fail("2DST,Double instr couldn't form internal-combine with fwd.", 60);
        if (be_sel_ALU_V7Q(second) && kindOf(i, 1) == IFWD_REGISTER)
            return fail("For internal-combine with fwd,  'SEL'as 2nd-combo, src2 shouldn't be IFWDed.", 59);
        if (getField(second, kDec) || getField(second, kChk))
            return fail("For internal-combine with fwd, DEC or CHK should be carried by pre-comb.", 57);
        if (!has_data_ifwd(i - 1)) return 4;
        if (getField(pre, kLRpt) != getField(second, kLRpt) && !be_ACC_ALU_V7Q(pre))
            return fail("For internal-combine with 1st combo fwd, two combs should have same RPT.", 57);
        return 4;
    }
    if (has_data_ifwd(i - 1)) return fail("For internal-combine without fwd, pre_comb shouldn't have IFWD.", 59);
    if (getField(second, kDec)) return fail("For internal-combine, DEC should be carried by pre-comb.", 57);
    return 3;
}

bool CASMParser::checkCBRangIncombine(size_t i, int code) {
    auto readsCB = [&](size_t k) {
        const SINGLE_INSTR_INFO& x = infos[k];
        return x.src0.kind == CB_REGISTER || x.src1.kind == CB_REGISTER || x.src2.kind == CB_REGISTER;
    };
    auto cbh = [&](size_t k) { return getField(words[k], kCbh); };
    if (i < 1) return true;
    if (readsCB(i - 1) && readsCB(i) && cbh(i - 1) != cbh(i)) return false;
    if (code != 7 && code != 10) return true;
    if (i < 2) return true;
    if (readsCB(i - 2)) {
        if (readsCB(i) && cbh(i) != cbh(i - 2)) return false;
        if (readsCB(i - 1) && cbh(i - 1) != cbh(i - 2)) return false;
    }
    return true;
}

void CASMParser::pack_instr_combine(size_t i, int code) {
    auto mergeCbh2 = [&](UINT128& to, const UINT128& from) {
        if (getField(to, kCbh) == 0) setField(to, kCbh, getField(from, kCbh));
    };
    auto mergeCbh3 = [&](UINT128& f, const UINT128& m, const UINT128& v) {
        if (getField(f, kCbh) != 0) return;
        if (getField(m, kCbh) != 0) setField(f, kCbh, getField(m, kCbh));
        if (getField(v, kCbh) != 0) setField(f, kCbh, getField(v, kCbh));
    };
    switch (code) {
    case 0:
    case 1: return;
    case 2:
        words[i - 1] = words[i];
        words[i] = UINT128{};
        return;
    case 3:
    case 4:
    case 6:
    case 9: {
        UINT128& to = words[i - 1];
        const UINT128 from = words[i];
        bool branch = be_branch_V7Q(from);
        if (code == 9 || ((code == 3 || code == 4) && branch) || (code == 6 && (branch || be_check_ALU_V7Q(from)))) {
            if ((code == 3 || code == 4) && be_branch_V7Q(to))
                move(from, 64, to, 0, 55);
            else
                move(from, 64, to, 64, 61);
            if (code == 9) {
                if (GET_VALUE_V7Q(to, 55, 1) == 0) move(from, 55, to, 55, 1);
                mergeCbh2(to, from);
            }
        } else {
            move(from, 0, to, 64, 55);
            move(from, 56, to, 120, 5);
            mergeCbh2(to, from);
            if (code == 3) move(from, 55, to, 119, 1);
        }
        words[i] = UINT128{};
        infos[i].comb_position = 1;
        return;
    }
    case 7: {
        UINT128& f = words[i - 2];
        UINT128& m = words[i - 1];
        const UINT128 v = words[i];
        bool mPost = be_branch_V7Q(m) || be_check_ALU_V7Q(m);
        bool mCheck = be_check_ALU_V7Q(m);
        uint64_t s = GET_VALUE_V7Q(v, 0, 12);
        uint64_t neg = GET_VALUE_V7Q(v, 12, 1);
        if (mPost) {
            PACK_VALUE_V7Q(s, m, 64, 12);
            PACK_VALUE_V7Q(neg, m, GET_VALUE_V7Q(m, 114, 4) < 6 ? 76 : 89, 1);
        } else {
            PACK_VALUE_V7Q(s, m, 0, 12);
            uint64_t l = majorL(m);
            PACK_VALUE_V7Q(neg, m, l == 1 ? 54 : l <= 40 ? 25 : 12, 1);
        }
        if (mCheck)
            move(v, 40, m, 104, 10);
        else
            move(v, 40, f, 40, 10);
        move(v, 56, f, 120, 5);
        if (mCheck)
            move(v, 50, m, 114, 2);
        else
            move(v, 50, m, 50, 2);
        move(m, mPost ? 64 : 0, f, 64, 55);
        mergeCbh3(f, m, v);
        words[i - 1] = UINT128{};
        words[i] = UINT128{};
        infos[i - 1].comb_position = 1;
        infos[i].comb_position = 2;
        return;
    }
    case 10: {
        UINT128& f = words[i - 2];
        UINT128& m = words[i - 1];
        const UINT128 v = words[i];
        move(v, 0, m, 64, 13);
        move(v, 12, m, 76, 1);
        move(v, 40, f, 40, 10);
        move(v, 56, f, 120, 5);
        move(v, 50, m, 114, 2);
        move(m, 64, f, 64, 55);
        mergeCbh3(f, m, v);
        words[i - 1] = UINT128{};
        words[i] = UINT128{};
        infos[i - 1].comb_position = 1;
        infos[i].comb_position = 2;
        return;
    }
    default:
        traceLog << "##Err_Log: Kernsmith's bug, please contact developers.";
        print_err(112, int64_t(i));
        return;
    }
}

void CASMParser::log_m_vInstrState() {
    auto name = [](int k) -> const char* {
        switch (k) {
        case 1: return "COMMON_REGISTER";
        case 2: return "CB_REGISTER";
        case 3: return "SCALE_REGISTER";
        case 4: return "LPC_REGISTER";
        case 6: return "PREDICATE_REGISTER";
        case 7: return "LINK_REGISTER";
        case 8: return "VOID_REGISTER";
        case 9: return "ACC_REGISTER";
        case 10: return "SFWD0_REGISTER";
        case 11: return "SFWD1_REGISTER";
        case 12: return "SFWD2_REGISTER";
        case 13: return "SFWDD_REGISTER";
        case 14: return "IFWD_REGISTER";
        case 15: return "PDC_REGISTER";
        case 16: return "CCR_REGISTER";
        case 17: return "CRF_INDEX_CRF";
        case 19: return "CRF_INDEX_SRF";
        case 20: return "CRF_INDEX_LPC";
        case 33: return "CB_INDEX_CRF";
        case 35: return "CB_INDEX_SRF";
        case 36: return "CB_INDEX_LPC";
        case 63: return "INVALID_REGISTER";
        default: return "";
        }
    };
    for (size_t i = 0; i < words.size(); ++i) {
        traceLog << "\n"
                 << uint64_t(i) << ":   " << texts[i] << "\n\t#  Dst:  " << name(kindOf(i, 0))
                 << "\n\t#  Src2: " << name(kindOf(i, 1)) << "\n\t#  Src1: " << name(kindOf(i, 2))
                 << "\n\t#  Src0: " << name(kindOf(i, 3));
    }
}

}  // namespace oclasm
