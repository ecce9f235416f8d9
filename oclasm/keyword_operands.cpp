// Operands that are not plain registers: sampler slots and heaps, branch
// targets and loop control, and the keyword or number operands of the ALU,
// conversion, memory and vertex-load opcodes.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "oclasm/asm_parser.h"

namespace oclasm {

namespace {

constexpr EuField kLRpt = euField("L_RPT");
constexpr EuField kLDhp = euField("L_DHP");
constexpr EuField kLS0hp = euField("L_S0HP");
constexpr EuField kBt = euField("BT");
constexpr EuField kDfmt = euField("DFMT");
constexpr EuField kUs = euField("US");
constexpr EuField kQd = euField("QD");
constexpr EuField kTs = euField("TS");
constexpr EuField kIh = euField("IH");
constexpr EuField kLpOp = euField("LP_OP");
constexpr EuField kR = euField("R");
constexpr EuField kSmpTsi = euField("SMP_TSI");
constexpr EuField kHDa0 = euField("H_DA0");
constexpr EuField kLSrc1 = euField("L_SRC1");
constexpr size_t kFieldFB = euFieldIndex("FB");

bool startsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

int indexOf(const std::string& s, std::initializer_list<const char*> names) {
    int i = 0;
    for (const char* n : names) {
        if (s == n) return i;
        ++i;
    }
    return -1;
}

// A keyword operand "prefix n" with its range and messages.
struct KeywordRow {
    uint64_t slot;
    const char* prefix;
    const char* alternative;  // a second accepted prefix, or null
    uint64_t bits;
    const char* field;
    const char* prefixMessage;
    uint32_t prefixError;
    const char* rangeMessage;
};

constexpr KeywordRow kKeywordOperands[] = {
    {24, "offset", nullptr, 5, "OFFSET5_26", "##Err_Log: Invalid OFFSET5 info for BFI instr.", 10,
     "##Err_Log: OFFSET value out of range"},
    {33, "OFFSET_", nullptr, 5, "OFFSET5", "##Err_Log: Invalid OFFSET5 info for BFMSK instr.", 10,
     "##Err_Log: OFFSET value out of range"},
    {34, "WIDTH_", nullptr, 5, "WIDTH5", "##Err_Log: Invalid WIDTH5 info for BFMSK instr.", 10,
     "##Err_Log: WIDTH value out of range"},
    {37, "lane", nullptr, 2, "LANE_2", "##Err_Log: Invalid LANE_2 info for REPL instr.", 10,
     "##Err_Log: LANE value out of range"},
    {38, "lane", nullptr, 6, "LANE_6", "##Err_Log: Invalid lane value", 14, "##Err_Log: LANE value out of range"},
    {39, "sqd", nullptr, 4, "SQD", "##Err_Log: Invalid sqd value", 14, "##Err_Log: LANE value out of range"},
    {40, "qdn", nullptr, 2, "QN", "##Err_Log: Invalid qdn value", 14, "##Err_Log: LANE value out of range"},
    {35, "Lane_", "Quad_", 8, "LANE_QD_SWIZZLE", "##Err_Log: Invalid Operation", 14,
     "##Err_Log: LANE_SWIZZLE value out of range"},
    {36, "SS_", nullptr, 8, "SUB_SELECTION", "##Err_Log: Invalid Operation", 14,
     "##Err_Log: SUB_SELECTION value out of range"},
    {30, "num", nullptr, 2, "NUM", "##Err_Log: Invalid Operand info for UNPACK.", 14,
     "##Err_Log: UNPACK NUM Out of Range."},
};

}  // namespace

void CASMParser::set_keyword_operand(uint64_t slot, const std::string& op, std::string& v, UINT128& w) {
    for (const KeywordRow& row : kKeywordOperands) {
        if (row.slot != slot) continue;
        std::string prefix = row.prefix;
        if (!startsWith(v, row.prefix)) {
            if (!row.alternative || !startsWith(v, row.alternative)) {
                err(row.prefixMessage, row.prefixError);
                return;
            }
            prefix = row.alternative;
            if (!getField(w, kQd)) {
                err("##Err_Log: Invalid Qd when no '.qd' modifier", 14);
                return;
            }
        }
        std::string number = v.substr(prefix.size());
        if (!check_imm_data(number)) {
            if (slot == 34)
                err("##Err_Log: Error Immediate Value", 7);
            else
                err("##Err_Log: Invalid immediate value", 7);
            return;
        }
        int64_t n = get_imm_data(number);
        if (!check_imm_range(n, row.bits)) {
            err(row.rangeMessage, slot == 30 ? 7 : 8);
            return;
        }
        if (slot == 40) {
            if (n == 0) {
                err("##Err_Log: Qd Num must be 1 or 2.", 14);
                return;
            }
            n -= 1;
        }
        if (slot == 30 && getField(w, kLRpt) > 0 && n != 0) {
            err("##Err_Log: UNPACK NUM must be 0 when RPT > 0.", 7);
            return;
        }
        if (slot == 36) curInfo_.sub_sel = uint64_t(n);
        set_field_value_V7Q(op, row.field, uint64_t(n), w);
        return;
    }
    switch (slot) {
    case 26: {  // BT
        int bt = indexOf(v, {"8bits", "16bits"});
        if (bt < 0) {
            err("##Err_Log: Invalid BT info for PACK.", 14);
            return;
        }
        if (bt == 1 && op == "PACK" && getField(w, kLDhp)) {
            err("##Err_Log: Mismatch between HP Mode and BT info.", 10);
            return;
        }
        set_field_value_V7Q(op, "BT", uint64_t(bt), w);
        return;
    }
    case 28: {  // DPOS
        int pos = indexOf(v, {"dpos0", "dpos16"});
        if (pos < 0) {
            err("##Err_Log: Invalid BT info for PACK.", 14);
            return;
        }
        if (pos == 1 && (getField(w, kLDhp) || getField(w, kBt))) {
            err("##Err_Log: Mismatch between D_HP,BT and DPOS info.", 10);
            return;
        }
        set_field_value_V7Q(op, "DPOS", pos == 1 ? 2 : 0, w);
        return;
    }
    case 29: {  // SPOS
        int pos = indexOf(v, {"spos0", "spos8", "spos16", "spos24"});
        if (pos < 0) {
            err("##Err_Log: Invalid SPOS info for UNPACK.", 14);
            return;
        }
        set_field_value_V7Q(op, "SPOS", uint64_t(pos), w);
        return;
    }
    case 32: {  // FMT
        int fmt = indexOf(v, {"s8", "s16", "s24"});
        if (fmt < 0) fmt = indexOf(v, {"S8", "S16", "S24"});
        if (fmt < 0) {
            err("##Err_Log: Invalid FMT info for SGX.", 10);
            return;
        }
        set_field_value_V7Q(op, "FMT", uint64_t(fmt), w);
        return;
    }
    case 47: {  // CAMD
        int camd = indexOf(lower(v), {"slc", "llc", "glc", "ffc"});
        if (camd < 0) {
            err("##Err_Log: Invalid CAMD info\n", 51);
            return;
        }
        set_field_value_V7Q(op, "CAMD", uint64_t(camd), w);
        return;
    }
    case 50: {  // ILD_GRP
        int grp = indexOf(v, {"VSDS_DATA", "HS_CP", "HS_PC"});
        if (grp < 0) {
            err("##Err_Log: Invalid ILD Group Info", 53);
            return;
        }
        set_field_value_V7Q(op, "ILD_GRP", uint64_t(grp), w);
        return;
    }
    case 51: {  // ELEMN
        if (lower(v).compare(0, 3, "ele") != 0 || !check_imm_data(v.substr(3))) {
            err("##Err_Log: Invalid ILD Ele Format", 55);
            return;
        }
        set_field_value_V7Q(op, "ELEMN", uint64_t(get_imm_data(v.substr(3))), w);
        return;
    }
    default: err("##Err_Log: Kernsmith's bug, please contact developers.", 112); return;
    }
}

void CASMParser::set_emit_grp(const std::string& op, std::string& v, UINT128& w) {
    int64_t grp = -1;
    if (v == "VS" || v == "DS" || v == "GS" || v == "HS_CP")
        grp = 0;
    else if (v == "HS_PC")
        grp = 1;
    else if (startsWith(v, "GS_STO") && check_imm_data(v.substr(6))) {
        int64_t n = get_imm_data(v.substr(6));
        if (n >= 0 && n <= 3) grp = n;
    }
    if (grp < 0) {
        err("Invalid GRP for EMITs", 14);
        return;
    }
    set_field_value_V7Q(op, "EMIT_GRP", uint64_t(grp), w);
}

void CASMParser::set_smp_tslot(const std::string& op, std::string& v, UINT128& w) {
    if (v.empty() || (v[0] != 'T' && v[0] != 't')) {
        err("##Err_Log: Invalid TSlot Info for SAMPLE instr.", 43);
        return;
    }
    if (v.size() > 1 && (v[1] == 'S' || v[1] == 's')) {
        size_t close = v.rfind(']');
        if (v.size() < 3 || v[2] != '[' || close == std::string::npos || close < 3) {
            err("##Err_Log: Invalid TSI-Addr info.\n", 42);
            return;
        }
        std::string reg = v.substr(3, close - 3);
        int scale;
        int64_t address;
        bool hp;
        if (parse_register_info(reg, scale, address, hp) < 0) return;
        set_field_value_V7Q(op, "SMP_TSI", 1, w);
        if (hp) set_field_value_V7Q(op, "POST_IHP", 1, w);
        set_field_value_V7Q(op, "POST_ADDR", uint64_t(address), w);
        return;
    }
    if (!check_imm_data(v.substr(1))) {
        err("##Err_Log: Invalid TSlot Info For SAMPLE instr.", 43);
        return;
    }
    set_field_value_V7Q(op, "SMP_TSLOT", uint64_t(get_imm_data(v.substr(1))), w);
}

int CASMParser::set_smp_sslot(const std::string& op, std::string& v, UINT128& w) {
    bool tsi = getField(w, kSmpTsi) != 0;
    if (!v.empty() && (v[0] == 'S' || v[0] == 's')) {
        if (tsi) {
            err("##Err_Log: Invalid SSlot info for SAMPLE instr when TSL has been set.", 44);
            return 1;
        }
        if (!check_imm_data(v.substr(1))) err("##Err_Log: Invalid SSlot info for SAMPLE instr.", 44);
        set_field_value_V7Q(op, "SMP_SSLOT", uint64_t(get_imm_data(v.substr(1))), w);
        return 1;
    }
    if (tsi) {
        traceLog << "No SMP_SSLOT!";
        return 0;
    }
    err("##Err_Log: Invalid SSlot info for SAMPLE instr.", 44);
    return 1;
}

void CASMParser::set_smp_coord(const std::string& op, std::string& v, UINT128& w) {
    if (!(startsWith(v, "COORD") || startsWith(v, "Coord")) || !check_imm_data(v.substr(5))) {
        err("##Err_Log: Invalid Coordinate info for SAMPLE instr.", 10);
        return;
    }
    int64_t n = get_imm_data(v.substr(5));
    if (op == "SAMPLE_MTX" && n != 0) {
        err("##Err_Log: COORD should be 0 if SAMPLE_MTX.", 10);
        return;
    }
    if (n == 0 && getField(w, kHDa0)) {
        err("##Err_Log: Please disable DA since COORD is 0.  ", 30);
        return;
    }
    bool addr1 = GET_VALUE_V7Q(w, 114, 1) != 0;
    if (addr1 && n < 4) {
        err("##Err_Log: Mismatch between ADDR1 and COORD#, if with ADDR1, COORD should be >= 4.\n", 10);
        return;
    }
    if (!addr1 && n >= 4) {
        err("##Err_Log: Mismatch between ADDR1 and COORD#, if without ADDR1, COORD should be < 4.\n", 10);
        return;
    }
    set_field_value_V7Q(op, "SMP_COORD", uint64_t(n), w);
}

void CASMParser::set_smp_cid(const std::string& op, std::string& v, UINT128& w) {
    if (!(startsWith(v, "CID") || startsWith(v, "cid")) || !check_imm_data(v.substr(3))) {
        err("##Err_Log: Invalid ChannelID for SAMPLE instr.", 10);
        return;
    }
    set_field_value_V7Q(op, "SMP_CID", uint64_t(get_imm_data(v.substr(3))), w);
}

void CASMParser::set_heap_base_reg(const std::string& op, std::string& v, UINT128& w) {
    std::string p = v.substr(0, 5);
    const char* field = nullptr;
    const char* trace = nullptr;
    if (p == "THeap" || p == "theap" || p == "Theap")
        field = "SMP_THEAP", trace = "THEAP - ";
    else if (p == "SHeap" || p == "sheap" || p == "Sheap")
        field = "SMP_SHEAP", trace = "SHEAP - ";
    else if (p == "UHeap" || p == "uheap" || p == "Uheap")
        field = "LS_UHEAP", trace = "UHEAP - ";
    if (!field) {
        err("##Err_Log: Invalid HEAP Base Reg info.\n", 45);
        return;
    }
    traceLog << trace;
    set_field_value_V7Q(op, field, uint64_t(get_imm_data(v.substr(5))), w);
}

void CASMParser::set_ld_uslot(const std::string& op, std::string& v, UINT128& w) {
    if (v.size() > 1 && (v[0] == 'U' || v[0] == 'u') && v[1] == '[') {
        size_t close = v.rfind(']');
        if (close != std::string::npos && close > 2) {
            std::string reg = v.substr(2, close - 2);
            int scale;
            int64_t address;
            bool hp;
            if (parse_register_info(reg, scale, address, hp) < 0) return;
            set_field_value_V7Q(op, "LS_UI", 1, w);
            if (hp) set_field_value_V7Q(op, "POST_IHP", 1, w);
            set_field_value_V7Q(op, "POST_ADDR", uint64_t(address), w);
            return;
        }
    } else if (!v.empty() && (v[0] == 'U' || v[0] == 'u') && check_imm_data(v.substr(1))) {
        set_field_value_V7Q(op, "LS_USLOT", uint64_t(get_imm_data(v.substr(1))), w);
        return;
    }
    err("##Err_Log: Invalid USlot info.\n", 41);
}

void CASMParser::set_br_imm(const std::string& op, std::string& v, UINT128& w) {
    auto it = labels().find(v);
    if (it == labels().end()) {
        err("##Err_Log: Undefined label", 6);
        return;
    }
    int64_t diff = int64_t(it->second) - (int64_t(instrCounter) - 1);
    // The delay pass reads the offset back as a signed 16-bit number; a farther
    // label would silently branch elsewhere.
    if (diff < -32768 || diff > 32767) {
        err("##Err_Log: Immediate value out of range", 8);
        return;
    }
    set_field_value_V7Q(op, "BR_IMM", uint64_t(diff), w);
}

void CASMParser::set_thc_imm(const std::string& op, std::string& v, UINT128& w) {
    int64_t value;
    auto it = labels().find(v);
    if (it != labels().end()) {
        value = int64_t(it->second) - (int64_t(instrCounter) - 1);
    } else if (check_imm_data(v)) {
        value = get_imm_data(v);
    } else {
        err("##Err_Log: Invalid Imm_Value/Label for THC", 6);
        return;
    }
    if (!check_imm_range(value, 32)) {
        err("##Err_Log: Immediate value out of range", 8);
        return;
    }
    if (op == "JUMP") {
        bool r = getField(w, kR) != 0;
        bool fb = modifiers_.count(kFieldFB) != 0;
        if (!(r || (fb && value == 0))) {
            err("##Err_Log: Invalid Imm_Value/Label for THC", 6);
            return;
        }
    }
    set_field_value_V7Q(op, "H_IMM17", uint64_t(value), w);
}

void CASMParser::set_br_link(const std::string& op, std::string& v, UINT128& w) {
    if (!startsWith(v, "LINK") || !check_imm_data(v.substr(4))) {
        err("##Err_Log: Invalid LINK Value", 7);
        return;
    }
    int64_t n = get_imm_data(v.substr(4));
    if (n < 0 || n > 3) {
        err("##Err_Log: LINK Value Must be LINK0~LINK3!", 7);
        return;
    }
    set_field_value_V7Q(op, "BR_LINK", uint64_t(n), w);
    curInfo_.lpc_update = 1;
    int need = NeedLINKOperatInstr(w);
    if (need == 0 || need == 2) writeOperandRecord(curInfo_.src2, 228 + n, LINK_REGISTER, false, true);
}

int CASMParser::set_br_delayslot(const std::string& op, std::string& v, UINT128& w) {
    if (check_imm_data(v)) {
        set_field_value_V7Q(op, "BR_DS5", uint64_t(get_imm_data(v)), w);
        return 1;
    }
    if (v == "noupdate" || v == "lpcupdate" || v == "lpcreset") {
        traceLog << "No DelaySlot Value";
        return 0;
    }
    err("##Err_Log: Invalid DelaySlot Value", 14);
    return 1;
}

void CASMParser::set_br_lpc(const std::string& op, std::string& v, UINT128& w) {
    int lpc = indexOf(v, {"noupdate", "lpcupdate", "lpcreset"});
    if (lpc < 0) {
        err("##Err_log: Error LPC updating info", 14);
        return;
    }
    set_field_value_V7Q(op, "BR_LPC", uint64_t(lpc), w);
    if (lpc == 1) {
        curInfo_.lpc_update = 1;
        curInfo_.lp_op = 1;
    }
}

int CASMParser::set_lpop_V7Q(const std::string& op, std::string& v, UINT128& w) {
    uint64_t value;
    int taken = 1;
    if (startsWith(v, "NOP"))
        value = 0;
    else if (startsWith(v, "INCREMENT"))
        value = 1;
    else if (startsWith(v, "RESETALL"))
        value = 3;
    else if (startsWith(v, "RESET"))
        value = 2;
    else if (startsWith(v, "INCR"))
        value = 1, taken = 0;  // the same token is the loop increment
    else {
        err("Error Reg", 15);
        return 1;
    }
    set_field_value_V7Q(op, "LP_OP", value, w);
    curInfo_.lp_op = uint32_t(value);
    return taken;
}

void CASMParser::set_cntr_inc6_V7Q(const std::string& op, std::string& v, UINT128& w) {
    if (getField(w, kLpOp) != 1 || !startsWith(v, "INCR") || !check_imm_data(v.substr(4))) {
        err("Error Reg", 15);
        return;
    }
    int64_t n = get_imm_data(v.substr(4));
    if (getField(w, kUs)) {
        if (n < -32) return err("INCR MINIMUM is -32 when .s as U|S modifier.", 15);
        if (n > 31) return err("INCR MAX is 31 when .s as U|S modifier.", 15);
    } else {
        if (n < 0) return err("INCR can't be Negtive when .u as U|S modifier.", 15);
        if (n > 63) return err("INCR MAX is 63 when .u as U|S modifier.", 15);
    }
    set_field_value_V7Q(op, "CNTR_INC6", uint64_t(n), w);
}

void CASMParser::set_l_imm(const std::string& op, std::string& v, UINT128& w) {
    if (!check_imm_data(v)) {
        err("##Err_Log: Invalid immediate value", 7);
        return;
    }
    int64_t n = get_imm_data(v);
    uint64_t cat;
    uint64_t code = parse_major_l(w, cat);
    const char* field = nullptr;
    if (code == 71)
        field = "L_IMM15";
    else if (code == 72 || code == 73)
        field = "L_IMM_5";
    else if (code == 64 || code == 65)
        field = "L_IMM16";
    else if ((code >= 66 && code <= 70) || (code >= 74 && code <= 78))
        field = "L_IMM13";
    else if (code >= 96 && code <= 98)
        field = "L_IMM32";
    if (field) set_field_value_V7Q(op, field, uint64_t(n), w);
}

void CASMParser::set_movimm_h_imm(const std::string& op, std::string& v, UINT128& w) {
    if (!check_imm_data(v)) {
        err("##Err_Log: Invalid immediate value", 7);
        return;
    }
    if (getField(w, kTs)) {
        err("THC need read TimeStamp register,not from H_IMM32 when .ts is on", 14);
        return;
    }
    if (!getField(w, kIh)) {
        err("Invalid H_IMM32 when .ih is not on", 14);
        return;
    }
    set_field_value_V7Q(op, "H_IMM32", uint64_t(get_imm_data(v)), w);
}

void CASMParser::set_fncvt_fmt(const std::string& op, std::string& v, UINT128& w) {
    size_t to = v.find("To");
    if (to == std::string::npos) {
        err("##Err_Log: Invalid CVT_TYPE info for FNCVT.", 48);
        return;
    }
    int s = indexOf(v.substr(0, to), {"fp32", "fp16", "unm16", "snm16", "unm8", "snm8"});
    int d = indexOf(v.substr(to + 2), {"fp32", "fp16", "unm16", "snm16", "unm8", "snm8"});
    bool ok = s >= 0 && d >= 0 && ((s >= 2 && d <= 1) || (s <= 1 && d != s && !(s == 0 && d == 0)));
    if (!ok) {
        err("##Err_Log: Unsupported CVT_TYPE info for FNCVT.", 48);
        return;
    }
    if ((getField(w, kLDhp) && d == 0) || (getField(w, kLS0hp) && s == 0)) {
        err("##Err_Log: Mismatch between Dst_HP|Src_HP and DFMT|SMFT.", 10);
        return;
    }
    set_field_value_V7Q(op, "SFMT", uint64_t(s), w);
    set_field_value_V7Q(op, "DFMT", uint64_t(d), w);
}

void CASMParser::set_fncvt_dpos(const std::string& op, std::string& v, UINT128& w) {
    int pos = indexOf(v, {"dpos0", "dpos8", "dpos16", "dpos24"});
    if (pos < 0) {
        err("##Err_Log: Invalid DPOS info for FNCVT.", 14);
        return;
    }
    uint64_t dfmt = getField(w, kDfmt);
    bool byteFormat = dfmt == 4 || dfmt == 5;
    bool allowed;
    if (!getField(w, kLDhp))
        allowed = byteFormat || pos == 0 || pos == 2;
    else
        allowed = byteFormat ? (pos == 0 || pos == 1) : (dfmt >= 1 && dfmt <= 3 && pos == 0);
    if (!allowed) {
        err("##Err_Log: Mismatched DPOS info for FNCVT.", 14);
        return;
    }
    set_field_value_V7Q(op, "FNCVT_DPOS", uint64_t(pos), w);
}

void CASMParser::set_fixfmt(const std::string& op, std::string& v, UINT128& w) {
    std::string l = lower(v);
    size_t dot = l.find('.');
    if (l.compare(0, 2, "fx") != 0 || dot == std::string::npos) {
        err("Error  Fix-point format", 95);
        return;
    }
    std::string i = l.substr(2, dot - 2);
    std::string f = l.substr(dot + 1);
    if (!check_imm_data(i) || !check_imm_data(f)) {
        err("Error Fix-point format", 95);
        return;
    }
    int64_t ii = get_imm_data(i);
    int64_t ff = get_imm_data(f);
    set_field_value_V7Q(op, "WIDTH6", uint64_t(getField(w, kUs) ? ii + ff : ii + ff - 1), w);
    set_field_value_V7Q(op, "FRC6", uint64_t(ff), w);
}

void CASMParser::set_MMA_fmt(const std::string& op, std::string& v, UINT128& w) {
    const char* field = startsWith(v, "a_") ? "A_FMT" : startsWith(v, "b_") ? "B_FMT" : nullptr;
    if (!field) {
        err("invalid MMA FMT.", 50);
        return;
    }
    std::string type = v.substr(2);
    int fmt = indexOf(type, {"uint8", "sint8", "uint16", "sint16"});
    if (fmt < 0) fmt = indexOf(type, {"", "int8", "", "int16"});
    if (fmt < 0 || type.empty()) {
        err("##Err_Log: Invalid FMT info for MMA.", 10);
        return;
    }
    set_field_value_V7Q(op, field, uint64_t(fmt), w);
}

int CASMParser::set_cfmt(const std::string& op, std::string& v, UINT128& w) {
    std::string l = lower(v);
    uint64_t cat;
    uint64_t code = parse_major_h(w, cat);
    if (cat == 11) {
        int b = indexOf(l, {"8bits", "16bits", "32bits", "64bits"});
        if (b < 0) {
            err("##Err_Log: Invalid BFMT", 49);
            b = 0;
        }
        if (code == 178 && b < 2) {
            err("##Err_Log: BFMT for SM_REDU should only be 32bits or 64bits.\n", 49);
            return 1;
        }
        if (code != 178 && b == 3) {
            err("##Err_Log: BFMT for SM_RW shouldn't be 64bits.\n", 49);
            return 1;
        }
        set_field_value_V7Q(op, "BFMT", uint64_t(b), w);
        return 1;
    }
    if (l.compare(0, 5, "uheap") == 0) {
        traceLog << "No CFMT set.";
        return 0;
    }
    static const char* const kNames[][2] = {
        {"fp32", nullptr},   {"fp16", nullptr},    {"int32", "sint32"},  {"int16", "sint16"},  {"uint32", nullptr},
        {"uint16", nullptr}, {"unorm24", nullptr}, {"unorm16", nullptr}, {"unorm10", nullptr}, {"unorm8", nullptr},
        {"int8", "sint8"},   {"uint8", nullptr},   {"snorm8", nullptr},  {"snorm16", nullptr}, {"uint64", nullptr},
    };
    int c = -1;
    for (int i = 0; i < 15 && c < 0; ++i)
        if (l == kNames[i][0] || (kNames[i][1] && l == kNames[i][1])) c = i;
    if (c < 0) {
        err("##Err_Log: Invalid CFMT", 49);
        c = 0;
    }
    if (cat == 13 && be_post_redu_V7Q(w) && c != 4 && c != 14) {
        err("##Err_Log: CFMT for REDU should only be uint32 or uint64.\n", 49);
        return 1;
    }
    set_field_value_V7Q(op, "CFMT", uint64_t(c), w);
    return 1;
}

void CASMParser::set_redu_opcode(const std::string& op, std::string& v, UINT128& w) {
    int r = indexOf(v, {"ADD", "MIN", "MAX", "AND", "OR", "XOR", "EXCH", "UMIN", "UMAX", "CMP_EXCH", "PP_PRODU",
                        "PP_CONSU", "KKK_ALLOC", "KKK_INC", "KKK_DEC1"});
    if (r < 0) {
        err("##Err_Log: Invalid REDU atomic opcode.\n", 35);
        return;
    }
    if (r != 9 && r != 13 && be_post_redu_V7Q(w) && getField(w, kLSrc1) != 240)
        err("##Err_Log: REDU's Data1 should be VOID when REDU_OP isn't CMP_EXCH.  ", 14);
    set_field_value_V7Q(op, "REDU_OP", uint64_t(r), w);
}

void CASMParser::set_vtx_offset(const std::string& op, std::string& v, UINT128& w) {
    if (op == "ILD_SGV") {
        int shader = indexOf(v, {"", "HS", "DS", "GS", "CS"});
        if (shader > 0) {
            SET_VALUE_V7Q(uint64_t(shader), w, 64, 8);
            traceLog << "SHD_TYPE = " << int32_t(shader) << " ";
            return;
        }
        if (v == "VS" || v == "PS") {
            err("##Err_Log: Unsupported shader type for ILD_SGV\n", 54);
            return;
        }
        uint64_t type = GET_VALUE_V7Q(w, 64, 8);
        struct LoadType {
            const char* name;
            uint64_t value;
            uint32_t shaders;  // bit per accepted shader type
        };
        static const LoadType kLoads[] = {
            {"VID", 0, 1u << 0},
            {"IID", 1, (1u << 0) | (1u << 3)},
            {"PID", 2, 0xFFu & ~(1u << 4)},
            {"Domain", 3, (1u << 0) | (1u << 2)},
            {"GroupID", 0, 0x11},
            {"LocalID", 1, 0x11},
            {"Hw_ThreadID", 2, 0x11},
            {"Argu_Addr", 3, 0x11},
            {"GlobalID_Thread0", 4, 0x11},
            {"GlobalID_Lane0", 5, 0x11},
        };
        for (const LoadType& l : kLoads) {
            if (v != l.name) continue;
            if (type > 7 || !((l.shaders >> type) & 1)) {
                err("##Err_Log: Mismatch between shader_type and LD_type for ILD_SGV\n", 54);
                return;
            }
            set_field_value_V7Q(op, "OFFSET", l.value, w);
            return;
        }
        err("##Err_Log: Unsupported LD_type for ILD_SGV\n", 54);
        return;
    }
    // V[vertex][offset]
    if (v.size() < 2 || (v[0] != 'V' && v[0] != 'v') || v[1] != '[') {
        err("##Err_Log: Invalid Vertex Info", 52);
        return;
    }
    size_t c1 = v.find(']', 2);
    if (c1 == std::string::npos || c1 + 1 >= v.size() || v[c1 + 1] != '[' || v.back() != ']') {
        err("##Err_Log: Invalid Vertex Info", 52);
        return;
    }
    std::string vertex = v.substr(2, c1 - 2);
    std::string offset = v.substr(c1 + 2, v.size() - c1 - 3);
    bool vertexNumber = op == "ILD" || op == "ILD_IO";
    bool offsetNumber = op == "ILD" || op == "ILD_IV";
    auto read = [&](std::string text, bool number, operand_use& rec, int64_t& out) {
        if (number) {
            if (!check_imm_data(text)) return false;
            out = get_imm_data(text);
            return true;
        }
        int scale;
        bool hp;
        int kind = parse_register_info(text, scale, out, hp);
        if (kind < 0 || scale != 0) return false;
        writeOperandRecord(rec, out, kind, false, hp);
        return true;
    };
    int64_t vx = 0, off = 0;
    if (!read(vertex, vertexNumber, curInfo_.src1, vx) || !read(offset, offsetNumber, curInfo_.src0, off)) {
        err("##Err_Log: Invalid Vertex Info", 52);
        return;
    }
    set_field_value_V7Q(op, "VERTEX", uint64_t(vx), w);
    set_field_value_V7Q(op, "OFFSET", uint64_t(off), w);
}

}  // namespace oclasm
