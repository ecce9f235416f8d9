// The rules of static and post combinations: each refusal names the hardware
// rule it enforces in its message.
#include "oclasm/asm_parser.h"

namespace oclasm {

namespace {

constexpr EuField kPm = euField("PM");
constexpr EuField kDec = euField("DEC");
constexpr EuField kChk = euField("CHK");
constexpr EuField kLRpt = euField("L_RPT");
constexpr EuField kHRpt = euField("H_RPT");
constexpr EuField kBrOpcode = euField("BR_OPCODE");
constexpr EuField kSmpTsi = euField("SMP_TSI");
constexpr EuField kSmpCoord = euField("SMP_COORD");
constexpr EuField kLsUi = euField("LS_UI");

uint64_t predL(const UINT128& w) { return GET_VALUE_V7Q(w, 56, 5); }
uint64_t predH(const UINT128& w) { return GET_VALUE_V7Q(w, 120, 5); }

enum Operand { Dst = 0, Src2 = 1, Src1 = 2, Src0 = 3 };

bool sfwd(int k) { return k >= 10 && k <= 13; }
bool crfDst(int k) { return k == 1 || (k >= 16 && k <= 31); }

}  // namespace

// Shorthands inside the rules: P the pre-comb, S the 2nd-comb, V the bypassed MOVC.
#define P_(op) kindOf(i - 1, op)
#define S_(op) kindOf(i, op)
#define FAIL(msg, code) return interrupt_invalid_combine(msg, code, i, b)
#define FAIL2(msg, code) return interrupt_invalid_combine(msg, code, i, false)
#define FAIL3(msg, code) return interrupt_invalid_combine(msg, code, i, true)

int CASMParser::parse_StaticCombine(size_t i) {
    const UINT128& pre = words[i - 1];
    const UINT128& s = words[i];
    const bool b = getField(pre, kPm) != 0;
    if (has_data_ifwd(i - 1) || has_data_ifwd(i)) FAIL("Invalid IFWDed for static-combine.", 59);
    if (sfwd(P_(Src0)) || sfwd(P_(Src1)) || sfwd(P_(Src2)))
        FAIL("Pre-comb's src shouldn't be SFWDed for static-combine.", 59);
    if (P_(Dst) >= 10 && P_(Dst) <= 12) FAIL("Pre-comb's dst couldn't be SFWD0,SFWD1,SFWD2 for static-combine.", 59);
    if (sfwd(S_(Dst))) FAIL("2nd-comb's dst shouldn't be SFWDed for static-combine.", 59);
    if (be_ACC_ALU_V7Q(s) && majorL(s) != 29) FAIL("ACC-instr couldn't be 2nd-comb of static-combine.", 60);
    uint64_t pl = majorL(pre);
    uint64_t sl = majorL(s);
    bool sCheck = be_check_ALU_V7Q(s);
    bool sBranch = be_branch_V7Q(s);
    if ((pl == 10 || pl == 31) && !sCheck) FAIL("DMUL/DFMA couldn't do static-combine.", 60);

    int pair = staticPairCheck(i, b);
    if (pair == 0) return 0;

    const UINT128* v = b ? &words[i + 1] : nullptr;
    if (getField(s, kDec) || (!sBranch && getField(s, kChk)) || (v && (getField(*v, kDec) || getField(*v, kChk))))
        FAIL("For static-combine, DEC and CHK shouldn't be carried by 2nd-comb or bypassed-mov.", 57);
    uint64_t t = getField(pre, kLRpt);
    uint64_t u = getField(s, kLRpt);
    bool sMovc = sl == 83 || sl == 97;
    if (be_ACC_ALU_V7Q(pre)) {
        if (u != 0) FAIL("For static-combine of {ACC-ALU + EUDP}, 2nd-combs shouldn't have PRT.", 57);
    } else {
        if (sMovc && u > t)
            FAIL("For 2 combs static-combine, second comb RPT should be equal or less than first comb RPT.", 57);
        if (!sMovc && !sCheck && pl != 97 && t != u)
            FAIL("For normal static-combine, first 2 combs should have equal RPT.", 57);
    }
    if (!b) return 6;
    if (getField(*v, kLRpt) > t)
        FAIL3("For bypassed static-combine, RPT of bypassed-MOV shouldn't be more than RPT of main-comb.", 57);
    if (!sCheck && predL(pre) != (sBranch ? predH(s) : predL(s)))
        FAIL3("For bypassed static-combine, first two combs should have same PRF mask.", 57);
    if (!sCheck && !(P_(Dst) == SFWDD_REGISTER && S_(Src0) == SFWDD_REGISTER))
        FAIL3("For {A.sc.m + B + MOVC}, pre-comb'dst and 2nd-comb'src0 MUST be SFWDD.", 59);
    if (!crfDst(kindOf(i + 1, Dst))) FAIL3("For static-combine with bypassed-mov, trd-comb'dst MUST be CRF.", 57);
    return 7;
}

int CASMParser::staticPairCheck(size_t i, bool b) {
    const UINT128& pre = words[i - 1];
    const UINT128& s = words[i];
    uint64_t pl = majorL(pre);
    uint64_t sl = majorL(s);
    bool preAlu = be_pre_ALU_V7Q(pre) && pl != 83 && pl != 97;
    bool preNormal = be_normal_ALU_V7Q(pre);
    bool preFmt = be_fmt_ALU_V7Q(pre);
    auto ext3 = [](const UINT128& w) {
        return be_bitwise_ALU_V7Q(w) || be_logical_ALU_V7Q(w) || be_sel_ALU_V7Q(w) || be_bypass_ALU_V7Q(w);
    };
    if ((sl == 83 || sl == 97) && pl != 0) return check_StaticCMB_Eudp_MOV(i, b);
    if (be_check_ALU_V7Q(s) && pl != 0) return check_StaticCMB_Eudp_CHECK(i, b);
    if (be_fmt_ALU_V7Q(s) || be_normalize_ALU_V7Q(s)) {
        if (preAlu) return check_staticCMB_PreALU_FMT(i, b);
        if (preNormal) return check_staticCMB_NormALU_FMT(i, b);
    }
    if (ext3(s)) {
        if (preAlu) return check_staticCMB_PreALU_Ext3(i, b);
        if (preNormal) return check_staticCMB_NormALU_Ext3(i, b);
        if (preFmt) return check_StaticCMB_FMT_Ext3(i, b);
        if (be_logical_ALU_V7Q(pre) || (be_bypass_ALU_V7Q(pre) && be_sel_ALU_V7Q(s)))
            return check_StaticCMB_Ext3_Sel(i, b);
        if (be_bypass_ALU_V7Q(pre) && be_logical_ALU_V7Q(s)) return check_StaticCMB_Bypass_Lgc(i, b);
    }
    if (be_add_ALU_V7Q(s) && preAlu) return check_staticCMB_PreALU_AddALU(i, b);
    uint64_t cat;
    parse_major_l(s, cat);
    if ((sl == 3 && cat != 7) || (cat == 7 && sl != 31)) {
        if (preAlu) return check_staticCMB_PreALU_MadALU(i, b);
    }
    if (be_branch_V7Q(s)) {
        if (preAlu) return check_staticCMB_PreALU_Branch(i, b);
        if (preNormal) return check_staticCMB_NormALU_Branch(i, b);
        if (preFmt) return check_StaticCMB_FMT_Branch(i, b);
        if (ext3(pre)) return check_StaticCMB_Ext3_Branch(i, b);
    }
    FAIL("Unsupported static-combine.", 60);
}

int CASMParser::check_staticCMB_PreALU_AddALU(size_t i, bool b) {
    const UINT128& s = words[i];
    uint64_t sl = majorL(s);
    if (b) FAIL3("Unsupported bypassed combine for {Pre-ALU + ADD-ALU}.", 60);
    if (be_double_ALU_V7Q(s)) FAIL("Unsupported static-combine of {Pre-ALU + Double-ALU}.", 60);
    if (sl == 37) {
        if (S_(Src0) != SFWDD_REGISTER) FAIL("For {Pre-ALU + BFMSK}, 2nd-comb's src0 could only be SFWDD.", 59);
        return 5;
    }
    if (sl == 11 || sl == 36) return 5;
    if (sl >= 40) FAIL("For ADD-instr with IMM, couldn't form {Pre-ALU + ADD-ALU}.", 60);
    if (S_(Src1) != SFWDD_REGISTER) FAIL("For {Pre-ALU + ADD-ALU}, src1 of 2nd-comb could ONLY be SFWDD.", 59);
    return 5;
}

int CASMParser::check_staticCMB_PreALU_MadALU(size_t i, bool b) {
    if (b) FAIL3("Unsupported bypassed combine for {Pre-ALU + MAD-ALU,FMUL}.", 60);
    if (cover_prf_ccr(P_(Src0)) || cover_prf_ccr(S_(Src0)) || cover_prf_ccr(S_(Src1)))
        FAIL2("For {Pre-ALU + MAD-ALU/FMUL}, 2 combs' src couldn't be PRF or CCR.", 57);
    if ((sfwd(S_(Src0)) && S_(Src0) != SFWD0_REGISTER) || (sfwd(S_(Src1)) && S_(Src1) != SFWD0_REGISTER))
        FAIL2("For {Pre-ALU + MAD-ALU/FMUL}, 2nd-comb's src0 and src1 could only be SFWD0 if SFWDed.", 59);
    uint64_t cat;
    uint64_t sl = parse_major_l(words[i], cat);
    bool fmul = sl == 3 && cat != 7;
    if (!fmul && S_(Src2) != SFWDD_REGISTER)
        FAIL2("For {Pre-ALU + MAD-ALU}, src2 of 2nd-comb could ONLY be SFWDD.", 59);
    return 5;
}

int CASMParser::check_staticCMB_PreALU_FMT(size_t i, bool b) {
    if (cover_prf_ccr(P_(Src0))) FAIL("For {Pre-ALU + FMT}, src of Pre-ALU couldn't be PRF or CCR.", 57);
    if (b && P_(Src0) == SCALE_REGISTER) FAIL3("For {Pre-ALU.m + FMT + MOVC}, src of Pre-ALU couldn't be SRF.", 57);
    if (S_(Src0) != SFWDD_REGISTER) FAIL("For {Pre-ALU + FMT}, src of FMT could ONLY be SFWDD.", 57);
    return 5;
}

int CASMParser::check_staticCMB_NormALU_FMT(size_t i, bool b) {
    const UINT128& pre = words[i - 1];
    bool twoDst = be_2DST_ALU_V7Q(pre);
    if (b && twoDst) FAIL3("{2Dst-ALU + FMT} doesn't support bypassed-mov.", 60);
    if (cover_prf_ccr(P_(Src0)) || cover_prf_ccr(P_(Src1)) || cover_prf_ccr(P_(Src2)))
        FAIL("For {Normal-ALU + FMT}: src of pre-comb couldn't be PRF or CCR.", 57);
    if (twoDst) return 5;
    if (!b && be_ACC_ALU_V7Q(pre)) {
        if (P_(Dst) != ACC_REGISTER && P_(Dst) != SFWDD_REGISTER)
            FAIL("For {ACC-ALU + FMT}, ONLY ACC or SFWDD could be used as data-FWDed.", 59);
        return 5;
    }
    if (P_(Dst) != SFWDD_REGISTER) FAIL("For {Normal-ALU(.m) + FMT}, ONLY SFWDD could be used as data-FWDed.", 59);
    return 5;
}

int CASMParser::check_staticCMB_PreALU_Ext3(size_t i, bool b) {
    const UINT128& s = words[i];
    if (cover_prf_ccr(P_(Src0)))
        FAIL("For {Pre-ALU + Bitwise/Logical/Sel}, src of Pre-ALU couldn't be PRF or CCR.", 57);
    if (b && P_(Src0) == SCALE_REGISTER)
        FAIL3("For {Pre-ALU.m + Bitwise/Logical/Sel + MOVC}, src of Pre-ALU couldn't be SRF.", 57);
    if (be_bypass_ALU_V7Q(s)) {
        if (S_(Src0) == SFWDD_REGISTER) FAIL("For {Pre-ALU + by-pass}, src0 of 2nd-comb couldn't be SFWDD.", 57);
    } else if (b) {
        if (cover_cb_crf(S_(Src1)))
            FAIL3("For {Pre-ALU.m + Bitwise/Logical/Sel + MOVC}, src1 of 2nd-comb couldn't be CR or CRF.", 57);
        if (!be_sel_ALU_V7Q(s) && sfwd(S_(Src1)))
            FAIL3("For {Pre-ALU.m + Bitwise/Logical/Sel + MOVC}, src1 of 2nd-comb couldn't be data-SFWDed.", 59);
    } else {
        if (cover_cb_crf(S_(Src0)) || S_(Src0) == CCR_REGISTER)
            FAIL("For {Pre-ALU + Bitwise/Logical/Sel}, src0 of 2nd-comb couldn't be CRF, CB or CCR.", 57);
        if (sfwd(S_(Src0)) && S_(Src0) != SFWDD_REGISTER)
            FAIL("For {Pre-ALU + Bitwise/Logical/Sel}, src0 of 2nd-comb could ONLY be SFWDD if data-FWDed.", 59);
        if (S_(Src1) == CCR_REGISTER)
            FAIL("For {Pre-ALU(.m) + Bitwise/Logical/Sel}, src1 of 2nd-comb couldn't be CCR.", 57);
        if (sfwd(S_(Src1)) && S_(Src1) != SFWD0_REGISTER)
            FAIL("For {Pre-ALU + Bitwise/Logical/Sel}, src1 of 2nd-comb could ONLY be SFWD0 if data-FWDed.", 59);
    }
    if (be_sel_ALU_V7Q(s) && S_(Src2) != PREDICATE_REGISTER)
        FAIL("For {Pre-ALU(.m) + Sel}, src2 of SEL could ONLY be PRF.", 57);
    return 5;
}

int CASMParser::check_staticCMB_NormALU_Ext3(size_t i, bool b) {
    const UINT128& pre = words[i - 1];
    const UINT128& s = words[i];
    bool twoDst = be_2DST_ALU_V7Q(pre);
    if (b && twoDst) FAIL3("For {ALU.m + Bitwise/Logic/Sel + MOV}, 2DST-ALU is unsupported as pre-comb.", 60);
    if (twoDst && (sfwd(P_(Dst)) || sfwd(S_(Src0)) || sfwd(S_(Src1)) || sfwd(S_(Src2))))
        FAIL("For {2DST-ALU + Bitwise/Logic/Sel}, data-FWDed is forbidden.", 59);
    if (cover_prf_ccr(P_(Src0)) || cover_prf_ccr(P_(Src1)) || cover_prf_ccr(P_(Src2)))
        FAIL("For {Normal-ALU(.m) + Bitwise/Logical/Sel}, src of Pre-ALU couldn't be PRF or CCR.", 57);
    uint64_t sl = majorL(s);
    if (!b) {
        if (be_bypass_ALU_V7Q(s) && majorL(pre) == 37) {
            if (S_(Src0) != SFWD1_REGISTER) FAIL("For {BFMSK + by-pass}, src0 of 2nd-comb must be SFWD1.", 59);
        } else if (sl == 88 || sl == 87) {
            if (sfwd(S_(Src0))) FAIL("For {Normal-ALU + CBS/BFREV}, src0 of 2nd-comb can't be SFWDD.", 59);
        } else if (!be_bypass_ALU_V7Q(s)) {
            if (sfwd(S_(Src0)) && S_(Src0) != SFWDD_REGISTER)
                FAIL(
                    "For {Normal-ALU + Bitwise/Logical/Sel}, src0 of 2nd-comb could ONLY be SFWDD if data-FWDed "
                    "except CBS/BFREV.",
                    59);
        }
        if (S_(Src1) == SFWDD_REGISTER)
            FAIL("For {Normal-ALU + Bitwise/Logical/Sel}, src1 of 2nd-comb could ONLY be src-SFWD if data-FWDed.", 59);
    } else {
        if (sfwd(S_(Src1)))
            FAIL3("For {Normal-ALU.m + Bitwise/Logical/Sel + MOVC}, src1 of 2nd-comb couldn't be data-FWDed.", 57);
        if (cover_cb_crf(S_(Src1)))
            FAIL3("For {Normal-ALU.m + Bitwise/Logical/Sel + MOVC}, src1 of 2nd-comb couldn't be CB or CRF.", 57);
    }
    if (be_sel_ALU_V7Q(s)) {
        if (be_cmp_ALU_V7Q(pre) && sfwd(S_(Src2))) {
            if (S_(Src2) != SFWDD_REGISTER)
                FAIL("For {CMP-ALU(.m) + Bitwise/Logical/Sel}, src2 of SEL could ONLY be SFWDD if data-FWDed", 59);
        } else if (!cover_prf_ccr(S_(Src2))) {
            FAIL("For {Normal-ALU(.m) + Bitwise/Logical/Sel}, src2 of SEL could ONLY be PRF, CCR.", 57);
        }
    }
    return 5;
}

int CASMParser::check_StaticCMB_FMT_Ext3(size_t i, bool b) {
    const UINT128& s = words[i];
    if (be_bypass_ALU_V7Q(s)) return 5;
    if (b) FAIL3("For {FMT + Bitwise/Logic/Sel}, bypassed-mov is unsupported.", 60);
    if (cover_prf_ccr(P_(Src0))) FAIL2("For {FMT + Bitwise/Logic/Sell}, src of pre-comb couldn't be PRF or CCR.", 57);
    if (cover_cb_crf(S_(Src0)) || S_(Src0) == CCR_REGISTER)
        FAIL2("For {FMT + Bitwise/Logical/Sel}, src0 of 2nd-comb couldn't be CRF, CB or CCR.", 57);
    uint64_t pl = majorL(words[i - 1]);
    if (sfwd(S_(Src0)) && !(pl == 48 || pl == 50 || pl == 54))
        FAIL2("For {FMT + Bitwise/Logical/Sel}, src0 of 2nd-comb couldn't be SFWDed.", 59);
    if (S_(Src1) == CCR_REGISTER) FAIL2("For {FMT + Bitwise/Logical/Sel}, src1 of 2nd-comb couldn't be CCR.", 57);
    if (sfwd(S_(Src1)) && S_(Src1) != SFWD0_REGISTER)
        FAIL2("For {FMT + Bitwise/Logical/Sel}, src1 of 2nd-comb couldn't ONLY be SFWD0 if data-FWDed.", 59);
    if (be_sel_ALU_V7Q(s) && S_(Src2) != PREDICATE_REGISTER)
        FAIL2("For {FMT + Sel}, src2 of SEL could ONLY be PRF.", 57);
    return 5;
}

int CASMParser::check_StaticCMB_Ext3_Sel(size_t i, bool b) {
    if (b && be_bitwise_ALU_V7Q(words[i - 1])) FAIL3("For {Bitwise + Sel}, bypassed-mov is unsupported.", 60);
    if (cover_cb_crf(P_(Src1)) && cover_cb_crf(S_(Src1)))
        FAIL("For {Bitwise/Logic + Sel}, pre-comb's src1 and 2nd-comb's src1 couldn't be CRF/CB at the same time.", 57);
    if (P_(Src0) == CCR_REGISTER || P_(Src1) == CCR_REGISTER || S_(Src0) == CCR_REGISTER || S_(Src1) == CCR_REGISTER ||
        S_(Src2) == CCR_REGISTER)
        FAIL("For {Bitwise/Logic + Sel}, src of pre-comb and 2nd-comb couldn't be CCR.", 57);
    if (sfwd(S_(Src0)) && S_(Src0) != SFWD0_REGISTER && S_(Src0) != SFWDD_REGISTER)
        FAIL("For {Bitwise/Logic + Sel}, src0 of 2nd-comb could ONLY be SFWD0 or SFWDD if data-FWDed.", 59);
    if (sfwd(S_(Src1)) && S_(Src1) != SFWD1_REGISTER)
        FAIL("For {Bitwise/Logic + Sel}, src1 of 2nd-comb could ONLY be SFWD1 if data-FWDed.", 59);
    if (sfwd(S_(Src2))) {
        if (S_(Src2) != SFWDD_REGISTER)
            FAIL("For {Bitwise/Logic + Sel}, src2 of 2nd-comb could ONLY be SFWDD if data-FWDed.", 59);
        return 5;
    }
    if (S_(Src2) != PREDICATE_REGISTER)
        FAIL("For {Bitwise/Logic + Sel}, src2 of 2nd-comb could ONLY be PRF if without data-FWDed.", 57);
    return 5;
}

int CASMParser::check_StaticCMB_Bypass_Lgc(size_t i, bool b) {
    if (P_(Dst) != SFWDD_REGISTER || S_(Src1) != SFWDD_REGISTER)
        FAIL("For {By-pass + Logic}, By-pass's dst must be SFWDD and combo1's src1 must be SFWDD.", 59);
    return 5;
}

int CASMParser::check_staticCMB_PreALU_Branch(size_t i, bool b) {
    if (b) FAIL3("For {Pre-ALU + Branch}, bypassed-mov is unsupported.", 60);
    if (cover_prf_ccr(P_(Src0))) FAIL2("For {Pre-ALU + Branch}, src of pre-comb couldn't be PRF or CCR.", 57);
    if (S_(Src0) == CCR_REGISTER) FAIL2("For {Pre-ALU + Branch}, src0 of 2nd-comb shouldn't be CCR.", 57);
    if (sfwd(S_(Src0))) FAIL2("For {Pre-ALU + Branch}, src0 of 2nd-comb shouldn't be SFWDed.", 59);
    if (getField(words[i], kBrOpcode) >= 6 && S_(Src1) != SFWDD_REGISTER)
        FAIL2("For {Pre-ALU + Branch}, src1 of 2nd-comb should ONLY be SFWDD.", 59);
    return 5;
}

int CASMParser::check_staticCMB_NormALU_Branch(size_t i, bool b) {
    const UINT128& pre = words[i - 1];
    bool cmp = be_cmp_ALU_V7Q(pre);
    uint64_t br = getField(words[i], kBrOpcode);
    if (b && !cmp) FAIL3("For {ALU + Branch}, ONLY CMP-ALU is support to carry bypassed-mov.", 60);
    if (b && br > 5) FAIL3("For {CMP-ALU.m + Branch + MOVC}, BI/BLI/IFANYI/IFALLI is unsupported.", 60);
    if (cover_prf_ccr(P_(Src0)) || cover_prf_ccr(P_(Src1)) || cover_prf_ccr(P_(Src2)))
        FAIL("For {ALU + Branch}, src of pre-comb couldn't be PRF or CCR.", 57);
    if (!b) {
        if (!cmp && sfwd(S_(Src0)))
            FAIL2("For {ALU + Branch}, only CMP-ALU support 2nd-comb's src0 to be data-FWDed.", 59);
        if (cmp && sfwd(S_(Src0)) && S_(Src0) != SFWDD_REGISTER)
            FAIL2("For {CMP-ALU + Branch + MOVC}, src0 of 2nd-comb could ONLY be SFWDD if data-FWDed.", 59);
    }
    if (br >= 6 && S_(Src1) != SFWDD_REGISTER) FAIL("For {ALU + Branch}, src1 of 2nd-comb could ONLY be SFWDD.", 59);
    return 5;
}

int CASMParser::check_StaticCMB_FMT_Branch(size_t i, bool b) {
    if (b) FAIL3("For {FMT + Branch}, bypassed-mov is unsupported.", 60);
    if (cover_prf_ccr(P_(Src0))) FAIL2("For {FMT + Branch}, src of pre-comb couldn't be PRF or CCR.", 57);
    return 5;
}

int CASMParser::check_StaticCMB_Ext3_Branch(size_t i, bool b) {
    const UINT128& pre = words[i - 1];
    uint64_t br = getField(words[i], kBrOpcode);
    if (P_(Src0) == CCR_REGISTER || P_(Src1) == CCR_REGISTER)
        FAIL("For {Pre-ALU/Logic/Sel + Branch}, src of pre-comb couldn't be CCR.", 57);
    if (be_sel_ALU_V7Q(pre) && P_(Src2) != PREDICATE_REGISTER)
        FAIL("For {Sel + Branch}, src2 of pre-comb could ONLY be PRF.", 57);
    if (b) {
        if (cover_cb_crf(P_(Src1)))
            FAIL3("For {Pre-ALU/Logic/Sel.m + Branch + MOVC}, src1 of pre-comb couldn't be CB or CRF.", 57);
    } else {
        if (S_(Src0) == CCR_REGISTER) FAIL2("For {Pre-ALU/Logic/Sel + Branch}, src0 of 2nd-comb couldn't be CCR.", 57);
        if (sfwd(S_(Src0)) && S_(Src0) != SFWDD_REGISTER)
            FAIL2("For {Pre-ALU/Logic/Sel + Branch}, src0 of 2nd-comb could ONLY be SFWDD if data-FWDed.", 59);
        if (br >= 6 && cover_cb_crf(S_(Src0)))
            FAIL2("For {Pre-ALU/Logic/Sel + Branch}, if Branch has src1, CRF and CB should be disabled for its src0.",
                  57);
    }
    if (br >= 6) {
        if (S_(Src1) == CCR_REGISTER)
            FAIL("For {Pre-ALU/Logic/Sel + Branch}, if Branch has src1, CCR should be forbidden for its src1.", 57);
        if (sfwd(S_(Src1)))
            FAIL("For {Pre-ALU/Logic/Sel + Branch}, if Branch has src1, data-FWDed should be forbidden for its src1.",
                 59);
    }
    return 5;
}

int CASMParser::check_StaticCMB_Eudp_MOV(size_t i, bool b) {
    const UINT128& pre = words[i - 1];
    if (b) FAIL3("Unsupported bypassed combine for {EUDP + MOVC/MOVCIMM}.", 60);
    if (has_data_sfwd(i - 1) || has_data_sfwd(i)) FAIL2("Unsupported data-SFWDed for {EUDP + MOVC/MOVCIMM}.", 59);
    bool ext3 = be_bitwise_ALU_V7Q(pre) || be_logical_ALU_V7Q(pre) || be_bypass_ALU_V7Q(pre) || be_sel_ALU_V7Q(pre);
    if (ext3 && cover_cb_crf(P_(Src1)))
        FAIL2("For {Bitwise/Logic/Sel + MOVC/MOVCIMM}, src1 of pre-comb shouldn't be CB or CRF.", 57);
    return 5;
}

int CASMParser::check_StaticCMB_Eudp_CHECK(size_t i, bool b) {
    if (has_data_sfwd(i - 1) || has_data_sfwd(i)) FAIL("Unsupported data-SFWDed for {EUDP + CHECK}.", 59);
    return 5;
}

bool CASMParser::check_valid_post_comb(const UINT128& w) {
    if (be_post_smp_V7Q(w)) return getField(w, kSmpTsi) == 0 && getField(w, kSmpCoord) < 4;
    if (be_comm_ls_V7Q(w)) return getField(w, kLsUi) == 0;
    return !be_post_redu_V7Q(w);
}

namespace {

bool forwardingPost(const UINT128& w) {
    uint64_t h = CASMParser::majorH(w);
    return h == 352 || h == 354 || CASMParser::be_post_sfu_V7Q(w) || CASMParser::be_post_emit_V7Q(w);
}

bool transferringPost(const UINT128& w, bool withFlush) {
    uint64_t h = CASMParser::majorH(w);
    return CASMParser::be_post_smp_V7Q(w) || CASMParser::be_comm_ls_V7Q(w) || h == 420 || h == 422 || h == 424 ||
           h == 426 || (withFlush && h == 440);
}

}  // namespace

int CASMParser::parse_PostCombine(size_t i) {
    const UINT128& pre = words[i - 1];
    const UINT128& s = words[i];
    const bool b = getField(pre, kPm) != 0;
    bool fwd = S_(Src0) == SFWDD_REGISTER;
    if (be_2DST_ALU_V7Q(pre)) FAIL("Invalid 2DST-ALU as pre-comb for post-combine.", 60);
    if (has_data_ifwd(i - 1) || has_data_ifwd(i)) FAIL("Invalid IFWDed for Post-combine.", 59);
    if (sfwd(S_(Dst)) || sfwd(P_(Src0)) || sfwd(P_(Src1)) || sfwd(P_(Src2)))
        FAIL("For post-combine, pre-comb's src and post-comb's dst shouldn't be SFWDed.", 59);
    if (!fwd && (has_data_sfwd(i - 1) || has_data_sfwd(i)))
        FAIL("Data-SFWDed is unsupported for Bypassing post-combine or Transferring post-combine.", 59);
    if (!fwd && b) FAIL3("Bypassed-mov is unsupported for Bypassing or Transferring post-combine.", 60);
    uint64_t pl = majorL(pre);
    int pair;
    if (be_normal_ALU_V7Q(pre) || be_fmt_ALU_V7Q(pre) || (be_pre_ALU_V7Q(pre) && pl != 83 && pl != 97))
        pair = check_PostCMB_ALU(i, b);
    else if (be_bitwise_ALU_V7Q(pre) || be_logical_ALU_V7Q(pre) || be_sel_ALU_V7Q(pre) || be_bypass_ALU_V7Q(pre))
        pair = check_PostCMB_Ext3(i, b);
    else
        FAIL("Unsupported post-combine.", 60);
    if (pair == 0) return 0;
    const UINT128* v = b ? &words[i + 1] : nullptr;
    if (getField(s, kDec) || (v && (getField(*v, kDec) || getField(*v, kChk))))
        FAIL("For post-combine, DEC and CHK shouldn't be carried by post-comb or bypassed-mov.", 57);
    uint64_t r = getField(pre, kLRpt);
    uint64_t h = getField(s, kHRpt);
    if (be_post_sfu_V7Q(s) || be_post_emit_V7Q(s)) {
        if (fwd && be_ACC_ALU_V7Q(pre)) {
            if (!b && h != 0) FAIL("For {ACC-ALU.fw + POST}, RPT of post-comb should be 0.", 57);
        } else if (fwd) {
            if (pl != 20 && pl != 66 && h != r)
                FAIL("For post-combine with bypassed-mov, first two combs should have same RPT.", 57);
        } else if (!b && h < r) {
            FAIL("Bypassing post-combine, RPT of post-comb should be >= RPT of pre-comb.", 57);
        }
        if (b && getField(*v, kLRpt) > r)
            FAIL("For bypassed static-combine, RPT of bypassed-MOV shouldn't be more than RPT of main-comb.", 57);
    }
    if (!b) return 9;
    if (predL(pre) != predH(s))
        FAIL3("For post-combine with bypassed-mov, first two combs should have same PRF mask.", 57);
    int vs = kindOf(i + 1, Src0);
    if (!(cover_cb_crf(vs) || vs == SCALE_REGISTER || vs == PREDICATE_REGISTER || vs == PDC_REGISTER))
        FAIL3("For post-combine with bypassed-mov, trd-comb'src0 MUST be CRF/CB/PDC/SRF/PRF.", 57);
    if (!crfDst(kindOf(i + 1, Dst))) FAIL3("For post-combine with bypassed-mov, trd-comb'dst MUST be CRF.", 57);
    return 10;
}

int CASMParser::check_PostCMB_ALU(size_t i, bool b) {
    const UINT128& pre = words[i - 1];
    const UINT128& s = words[i];
    if (cover_prf_ccr(P_(Src0)) || cover_prf_ccr(P_(Src1)) || cover_prf_ccr(P_(Src2)))
        FAIL("For post-combine, PRF or CCR is unsupported for pre-comb's src.", 57);
    if (be_pre_ALU_V7Q(pre) && P_(Src0) == SCALE_REGISTER)
        FAIL("For post-combine, if pre-ALU as 1stcomb, SRF is unsupported for pre-comb's src0.", 57);
    if (forwardingPost(s)) {
        if (sfwd(S_(Src0)) && S_(Src0) != SFWDD_REGISTER)
            FAIL("For post-combine, unsupported src-SFWDed for post-comb's src0.", 59);
        if (S_(Src0) == SFWDD_REGISTER && sfwd(P_(Dst)) && P_(Dst) != SFWDD_REGISTER)
            FAIL("For Forwarding post-combine, pre-comb's dst must be SFWDD if SFWDed.", 59);
        return 8;
    }
    if (transferringPost(s, true)) {
        if (!check_valid_post_comb(s)) FAIL("Unsupported post-comb.", 60);
        if (has_data_sfwd(i - 1) || has_data_sfwd(i)) FAIL("For Transferring post-combine, SFWDed is unsupported.", 59);
        return 8;
    }
    FAIL("Unsupported post-combine.", 60);
}

int CASMParser::check_PostCMB_Ext3(size_t i, bool b) {
    const UINT128& pre = words[i - 1];
    const UINT128& s = words[i];
    if (P_(Src0) == CCR_REGISTER || P_(Src1) == CCR_REGISTER || P_(Src2) == CCR_REGISTER)
        FAIL("For post-combine, CCR is unsupported for pre-comb's src.", 57);
    if (be_post_ild_V7Q(s)) {
        // Every rule that applies is looked at; the last one gives the message.
        const char* message = nullptr;
        if (b) message = "For {Bitwise/Logic/Sel/bypass + ILD}, bypassed-mov is unsupported.";
        if (sfwd(S_(Src0))) message = "For post-combine, if ILD as post-combine, data-SFWDed is unsupported.";
        if (!be_bypass_ALU_V7Q(pre)) {
            if (cover_cb_crf(P_(Src0)))
                message = "For {Bitwise/Logic/Sel + ILD}, CRF and CB is unsupported as pre-comb's src0.";
            if (cover_prf_ccr(S_(Src0)) || cover_prf_ccr(S_(Src1)))
                message = "For {Bitwise/Logic/Sel + ILD}, PRF and CCR is unsupported as ILD's src.";
        }
        if (message) FAIL(message, 57);
        return 8;
    }
    if (forwardingPost(s)) {
        if (sfwd(S_(Src0)) && S_(Src0) != SFWDD_REGISTER)
            FAIL("For post-combine, unsupported src-SFWDed for post-comb's src0.", 59);
        if (S_(Src0) == SFWDD_REGISTER && sfwd(P_(Dst)) && P_(Dst) != SFWDD_REGISTER)
            FAIL("For Forwarding post-combine, pre-comb's dst must be SFWDD if SFWDed.", 59);
        if (b && cover_cb_crf(P_(Src1)))
            FAIL(
                "For {Bitwise/Logic/SEL + SFU/SM/EMIT}, CRF and CB is unsupported for pre-comb's src1 if with "
                "bypassed-mov.",
                57);
        return 8;
    }
    if (transferringPost(s, false)) {
        if (!check_valid_post_comb(s)) FAIL("Unsupported post-comb.", 60);
        if (has_data_sfwd(i - 1) || has_data_sfwd(i)) FAIL("For Transferring post-combine, SFWDed is unsupported.", 59);
        return 8;
    }
    FAIL("Unsupported post-combine.", 60);
}

#undef P_
#undef S_
#undef FAIL
#undef FAIL2
#undef FAIL3

}  // namespace oclasm
