// One instruction line: predicate, combine mark, opcode with postfix and
// modifiers, then the operands in the slot order of the operand fields.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "oclasm/asm_parser.h"

namespace oclasm {

namespace {

constexpr EuField kLPn = euField("L_PN");
constexpr EuField kLSrcp = euField("L_SRCP");
constexpr EuField kHPn = euField("H_PN");
constexpr EuField kHSrcp = euField("H_SRCP");
constexpr size_t kFieldRPT = euFieldIndex("RPT");
constexpr size_t kFieldSAT = euFieldIndex("SAT");
constexpr size_t kFieldDEC = euFieldIndex("DEC");
constexpr size_t kFieldCM = euFieldIndex("CM");
constexpr size_t kFieldPM = euFieldIndex("PM");

const char* const kSlotLabels[kOperandSlots] = {
    "H_IMM17 - ",
    "H_DST    - ",
    "H_SRC1   - ",
    "EMIT_GRP - ",
    "EMIT_INDIR- ",
    "H_SRC0   - ",
    "BR_IMM  - ",
    "BR_LINK - ",
    "BR_DS5  - ",
    "BR_LPC  - ",
    "SMP_ADDR0- ",
    "SMP_ADDR1- ",
    "SMP_TSLOT- ",
    "SMP_SSLOT- ",
    "SMP_COORD- ",
    "SMP_CID  - ",
    "L_DST  - ",
    "L_SRC2 - ",
    "L_SRC1 - ",
    "LP_LPC - ",
    "L_SRC0 - ",
    "L_IMM  - ",
    "LP_OP   - ",
    "CNTR_INC6 - ",
    "OFFSET5_BFI - ",
    "CVT_TYPE- ",
    "BT     - ",
    "DPOS   - ",
    "DPOS   - ",
    "SPOS   - ",
    "NUM - ",
    "FIXFMT - ",
    "FMT    - ",
    "OFFSET  - ",
    "OFFSET  - ",
    "LANE_QD_SWIZZLE - ",
    "SUB_SEL - ",
    "LANE_2 - ",
    "LANE_6 - ",
    "SQD - ",
    "Quad_Num - ",
    "H_IMM32 - ",
    "LS_USLOT- ",
    "REDU_OP - ",
    "CFMT    - ",
    "A_FMT - ",
    "B_FMT - ",
    "CAMD    - ",
    "SHD_TYPE - ",
    "VTX_OFFSET - ",
    "ILD_GRP - ",
    "ELEMN - ",
    "",
    "",
    "",
};

const char* const kNameFamilies[] = {"BFMSK", "SAMPLE", "GM", "SM", "PM", "ILD", "EMIT", "EMITCUT", "MOVIMM"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string dec(uint64_t v) { return std::to_string(static_cast<long long>(v)); }

}  // namespace

bool CASMParser::set_field_value_V7Q(const std::string&, const char* field, uint64_t value, UINT128& word) {
    uint64_t index;
    const _asm_field_desc* f = desc_ ? desc_->Find_Field_Def(field, index) : nullptr;
    if (!f) return false;
    SET_VALUE_V7Q(value, word, f->pos, f->width);
    traceLog << field << " = " << dec(value) << " ";
    return true;
}

int CASMParser::ParseLineInstruction_V7Q(const std::string& line, UINT128& word) {
    modifiers_.clear();
    std::string text = line;
    std::string opcode;
    if (parse_header_V7Q(text, opcode, word) < 0) return -1;
    filter_invalid_around_shift(text);
    if (majorH(word) != 0) {
        setField(word, kHPn, getField(word, kLPn));
        setField(word, kHSrcp, getField(word, kLSrcp));
        setField(word, kLPn, 0);
        setField(word, kLSrcp, 0);
    }
    const _opcode_index* op = desc_->Find_Opcode_Def(opcode);
    skip_invalid(text);
    int32_t k = 0;
    for (uint64_t slot = 0; slot < kOperandSlots && !text.empty(); ++slot) {
        const RegMask& m = operandMasks_[slot];
        if (!((m.bits[0] & op->mask[0]) | (m.bits[1] & op->mask[1]) | (m.bits[2] & op->mask[2]))) continue;
        traceLog << "Operand " << k << ": " << kSlotLabels[slot];
        if (parse_register_V7Q(text, opcode, slot, word) > 0) {
            ++k;
            skip_invalid(text);
        }
        traceLog << "\n";
        if (!text.empty() && text[0] == ',') {
            text.erase(0, 1);
            skip_invalid(text);
            if (text.empty()) {
                traceLog << "Invalid Common";
                print_err(118);
                return -1;
            }
        }
    }
    if (!text.empty()) traceLog << "The extra parameters (" << text << ") is left, please check!\n";
    return 1;
}

int CASMParser::parse_header_V7Q(std::string& text, std::string& opcode, UINT128& word) {
    skip_invalid(text);
    std::string token;
    get_line_token(text, token);
    if (!token.empty() && token[0] == '(') {
        if (parse_pred_V7Q(token, word) < 0) return -1;
        if (token.empty()) {
            skip_invalid(text);
            get_line_token(text, token);
        }
    }
    parse_combine_V7Q(token, word);
    return parse_opcode_V7Q(token, opcode, word);
}

int CASMParser::parse_pred_V7Q(std::string& token, UINT128& word) {
    size_t close = token.find(')');
    if (close == std::string::npos) {
        err("##Err_Log: Invalid predicate reg", 28);
        return -1;
    }
    std::string inner = token.substr(1, close - 1);
    uint64_t negate = 0;
    if (!inner.empty() && inner[0] == '!') {
        negate = 1;
        inner.erase(0, 1);
    }
    int64_t n = -1;
    if (!inner.empty() && (inner[0] == 'P' || inner[0] == 'p')) n = get_reg_index(inner.substr(1));
    if (n < 0 || n >= 16) {
        err("##Err_Log: Invalid predicate reg", 28);
        return -1;
    }
    setField(word, kLPn, negate);
    setField(word, kLSrcp, uint64_t(n));
    traceLog << "Pred - "
             << "PN = " << int32_t(negate) << " "
             << "SRCP  = " << int32_t(n) << " \n";
    token.erase(0, close + 1);
    return 1;
}

void CASMParser::parse_combine_V7Q(std::string& token, UINT128&) {
    if (!token.empty() && token[0] == '+') {
        token.erase(0, 1);
        if (!states.empty()) states.back() |= instr_state::kCombined;
        ++combinedCount;
    } else {
        ++instrCounter;
    }
}

bool CASMParser::get_opcode_token(const std::string& token, std::string& opcode, std::string& rest) {
    size_t u = token.find('_');
    size_t d = token.find('.');
    if (u == std::string::npos && d == std::string::npos) {
        opcode = token;
        rest.clear();
        return false;
    }
    size_t sep = std::min(u, d);
    std::string before = token.substr(0, sep);
    bool family = false;
    for (const char* f : kNameFamilies) family = family || before == f;
    if (token[sep] == '.' || !family) {
        opcode = before;
        rest = token.substr(sep + 1);
        return token[sep] == '_';
    }
    if (before == "MOVIMM") {
        opcode = before;
        rest = d == std::string::npos ? std::string() : token.substr(d + 1);
        queuePatchPositions.push_back(int32_t(int64_t(words.size()) - combinedCount));
        return false;
    }
    opcode = token.substr(0, d);
    rest = d == std::string::npos ? std::string() : token.substr(d + 1);
    return false;
}

int CASMParser::parse_opcode_V7Q(std::string& token, std::string& opcode, UINT128& word) {
    std::string rest;
    bool postfix = get_opcode_token(token, opcode, rest);
    traceLog << "Opcode: " << opcode << "  ";
    if (!desc_->HasOpcode(opcode)) {
        err("##Err_Log: Invalid Opcode", 9);
        return -1;
    }
    set_default_value_V7Q(opcode, word);
    if (postfix) {
        parse_postfix_V7Q(rest, opcode, "RM", word);
        parse_postfix_V7Q(rest, opcode, "CMP_OP", word);
    }
    set_mod_tokens_V7Q(opcode, rest, word);
    traceLog << "\n";
    return 1;
}

void CASMParser::parse_postfix_V7Q(std::string& rest, const std::string& opcode, const char* field, UINT128& word) {
    if (!desc_->OpHasField(opcode, field)) return;
    size_t d = rest.find('.');
    std::string piece = rest.substr(0, d);
    rest = d == std::string::npos ? std::string() : rest.substr(d + 1);
    int64_t value = -1;
    if (std::strcmp(field, "RM") == 0) {
        static const char* const kModes[] = {"NE", "Z", "PI", "NI"};
        for (int i = 0; i < 4; ++i)
            if (piece == kModes[i]) value = i;
        if (value < 0) {
            err("##Err_Log: Unsupported RM", 34);
            return;
        }
    } else {
        static const char* const kOps[] = {"", "GT", "EQ", "GE", "LT", "NE", "LE"};
        for (int i = 1; i < 7; ++i)
            if (piece == kOps[i]) value = i;
        if (value < 0) {
            err("##Err_Log: Unsupported CMP_OP", piece == "NA" || piece == "AL" ? 32 : 31);
            return;
        }
    }
    set_field_value_V7Q(opcode, field, uint64_t(value), word);
}

void CASMParser::set_default_value_V7Q(const std::string& opcode, UINT128& word) {
    const _opcode_index* op = desc_->Find_Opcode_Def(opcode);
    for (const auto& [field, value] : op->values) {
        if (value == 0) continue;
        std::string name;
        desc_->Find_Field_Def(field, name);
        set_field_value_V7Q(opcode, name.c_str(), value, word);
    }
}

void CASMParser::set_mod_tokens_V7Q(const std::string& opcode, std::string& rest, UINT128& word) {
    const _opcode_index* op = desc_->Find_Opcode_Def(opcode);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t d = rest.find('.', start);
        std::string piece = rest.substr(start, d == std::string::npos ? std::string::npos : d - start);
        start = d == std::string::npos ? rest.size() + 1 : d + 1;
        if (piece.empty()) continue;
        if (separateMode && (piece == "spu" || piece == "nonspu")) continue;
        uint64_t field;
        uint64_t value;
        if (const _asm_mod_value* mv = desc_->Find_Mod_Def(piece)) {
            if (piece == "hp") {
                traceLog << "('hp' has been ignored.)";
                continue;
            }
            if (!CBaseAssemDesc::ModValid(mv->field, op)) {
                err("##Err_Log: Invalid modifier", 29);
                continue;
            }
            field = mv->field;
            value = mv->code;
            if (field == kFieldRPT) {
                uint64_t cat;
                uint64_t hcode = parse_major_h(word, cat);
                const char* target = hcode == 0 ? "L_RPT" : (cat == 11 || cat == 13) ? "ADDRN" : "H_RPT";
                if (opcode == "GM_LD" || opcode == "GM_REDU") {
                    if (value != 1) err("##Err_Log: Invalid ADDRN for GM-instr, should be .rp1 ", 30);
                    continue;  // ADDRN is 1 already
                }
                if ((cat == 11 || cat == 13) && hcode != 0 && value > 2) {
                    err("##Err_Log: ADDRN out of range ", 30);
                    continue;
                }
                curInfo_.repeat = uint8_t(value & 3);
                desc_->Find_Field_Def(target, field);
            } else if (field == kFieldSAT) {
                desc_->Find_Field_Def(be_post_sfu_V7Q(word) ? "H_SAT" : "L_SAT", field);
            } else if (field == kFieldDEC) {
                curInfo_.dec_given = 1;
                curInfo_.dec_value = uint32_t(value);
            } else if (field == kFieldCM) {
                curInfo_.cm_given = 1;
            } else if (field == kFieldPM) {
                curInfo_.pm_given = 1;
            }
        } else {
            size_t digits = piece.size();
            while (digits > 0 && isDigit(piece[digits - 1])) --digits;
            std::string name = piece.substr(0, digits);
            if (!desc_->HasField(name)) {
                err("##Err_Log: Invalid modifier", 29);
                continue;
            }
            desc_->Find_Field_Def(name, field);
            if (!CBaseAssemDesc::ModValid(field, op)) {
                err("##Err_Log: Invaid modifier", 30);
                continue;
            }
            value = 0;
            bool overflow = false;
            for (size_t i = digits; i < piece.size(); ++i) {
                if (value > (UINT64_MAX - 9) / 10) overflow = true;
                value = value * 10 + uint64_t(piece[i] - '0');
            }
            if (overflow) {
                err("##Err_Log: Immediate value out of range", 8);
                continue;
            }
        }
        std::string name;
        desc_->Find_Field_Def(field, name);
        traceLog << name << " = " << dec(value) << " ";
        modifiers_.emplace(field, value);  // a later piece for the same field is dropped
    }
    for (const auto& [field, value] : modifiers_) {
        std::string name;
        if (const _asm_field_desc* f = desc_->Find_Field_Def(field, name)) SET_VALUE_V7Q(value, word, f->pos, f->width);
    }
}

int CASMParser::parse_register_V7Q(std::string& text, const std::string& opcode, uint64_t slot, UINT128& word) {
    if (slot >= kOperandSlots) {
        err("##Err_Log: Kernsmith's bug, please contact developers.", 112);
        return -1;
    }
    std::string before = text;
    std::string token;
    get_line_token(text, token);
    int taken = callSetter(slot, opcode, token, word);
    if (taken == 0) text = before;
    return taken;
}

bool CASMParser::check_imm_data(const std::string& text) {
    size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    return i < text.size() && isDigit(text[i]);
}

int64_t CASMParser::get_imm_data(const std::string& input) {
    if (input.empty()) {
        err("##Err_Log: IMM lost! ", 7);
        return -1;
    }
    std::string text = input;
    bool negate = text[0] == '-';
    if (negate) text.erase(0, 1);
    bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char last = text.empty() ? '\0' : text.back();
    if (hex || (last != 'f' && last != 'F')) {
        // Automatic base, stopping at the first unfit character; an overflow is
        // refused rather than wrapped into a small value.
        unsigned base = hex ? 16 : (text.size() > 1 && text[0] == '0') ? 8 : 10;
        size_t i = hex ? 2 : 0;
        uint64_t v = 0;
        for (; i < text.size(); ++i) {
            char c = text[i];
            unsigned d = isDigit(c)               ? unsigned(c - '0')
                         : (c >= 'a' && c <= 'f') ? unsigned(c - 'a' + 10)
                         : (c >= 'A' && c <= 'F') ? unsigned(c - 'A' + 10)
                                                  : 99;
            if (d >= base) break;
            if (v > (UINT64_MAX - d) / base) {
                err("##Err_Log: Immediate value out of range", 8);
                return -1;
            }
            v = v * base + d;
        }
        return negate ? int64_t(0 - v) : int64_t(v);
    }
    float f = std::strtof(text.c_str(), nullptr);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    if (negate) bits |= 0x80000000u;
    return int64_t(bits);
}

bool CASMParser::check_imm_range(int64_t value, uint64_t bits) {
    uint64_t limit = bitMask(bits);
    uint64_t u = uint64_t(value);
    return u <= limit || (0 - u) <= limit;
}

int64_t CASMParser::get_shift_value(std::string& text) {
    size_t l = text.find('<');
    size_t r = text.find('>');
    if (l != std::string::npos && r != std::string::npos) {
        err("##Err_Log: Invalid shift operator", 11);
        return 0;
    }
    size_t at = l != std::string::npos ? l : r;
    if (at == std::string::npos) return 0;
    std::string shift = text.substr(at);
    text.erase(at);
    char c = shift[0];
    if (shift.size() < 2 || shift[1] != c) {
        err("##Err_Log: Invalid shift operator", 11);
        return 0;
    }
    int64_t n = get_imm_data(shift.substr(2));
    if (n == -1) {
        err("##Err_Log: Invalid shift value.", 11);
        return 0;
    }
    return c == '<' ? n : -n;
}

void CASMParser::filter_invalid_around_shift(std::string& text) {
    size_t l = text.find('<');
    size_t r = text.find('>');
    if (l != std::string::npos && r != std::string::npos) {
        err("##Err_Log: left shift and right shift coexist", 11);
        return;
    }
    size_t at = l != std::string::npos ? l : r;
    if (at == std::string::npos) return;
    size_t after = std::min(at + 2, text.size());
    size_t e = after;
    while (e < text.size() && (text[e] == ' ' || text[e] == '\t')) ++e;
    text.erase(after, e - after);
    size_t b = at;
    while (b > 0 && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    text.erase(b, at - b);
}

int CASMParser::get_start_channel(const std::string& text) {
    switch (text.empty() ? '\0' : text[0]) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    default: err("##Err_Log: Invalid start_channel", 13); return 0;
    }
}

int CASMParser::get_channel_mask(const std::string& text) {
    if (text == "x") return 0;
    if (text == "xy") return 1;
    if (text == "xyz") return 2;
    if (text == "xyzw") return 3;
    err("##Err_Log: Invalid channel mask.", 13);
    return 0;
}

int CASMParser::get_write_mask(const std::string& text) {
    if (text.size() > 4) return 0;
    int mask = 0;
    for (char c : text) {
        if (c == 'r' || c == 'x')
            mask += 1;
        else if (c == 'g' || c == 'y')
            mask += 2;
        else if (c == 'b' || c == 'z')
            mask += 4;
        else if (c == 'a' || c == 'w')
            mask += 8;
        else if (!isDigit(c)) {
            err("##Err_Log: Invalid write mask", 13);
            return 0;
        }
    }
    return mask;
}

}  // namespace oclasm
