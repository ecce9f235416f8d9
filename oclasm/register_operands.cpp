// Register operand tokens: which register kind a token names, its 8-bit operand
// address, its scale kind and HP mode, and the absolute/disable attribute.
#include <cstring>

#include "oclasm/asm_parser.h"

namespace oclasm {

namespace {

struct NamedAddress {
    const char* name;
    int address;
};

constexpr NamedAddress kPredefinedConstants[] = {
    {"ZERO", 208}, {"INT_ONE", 209}, {"INT_M_ONE", 210}, {"ONE", 211},  {"TWO", 212},
    {"FOUR", 213}, {"EIGHT", 214},   {"HALF", 215},      {"QUTR", 216}, {"ONEEIGHT", 217},
};

constexpr NamedAddress kConditionRegisters[] = {
    {"LT0", 240}, {"EQ0", 241}, {"LE0", 242}, {"NE0", 243}, {"GT0", 244},
    {"GE0", 245}, {"V", 246},   {"C", 247},   {"NAN", 248},
};

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }
bool contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int64_t CASMParser::get_reg_addr_pdc(const std::string& text) {
    if (!(startsWith(text, "FP_") || startsWith(text, "HP_") || startsWith(text, "DP_"))) return -1;
    std::string name = text.substr(3);
    for (const NamedAddress& c : kPredefinedConstants)
        if (name == c.name) return c.address;
    return -1;
}

int64_t CASMParser::get_reg_addr_ccr(const std::string& text) {
    std::string s = text;
    if (startsWith(s, "FP_") || startsWith(s, "HP_")) s.erase(0, 3);
    if (!startsWith(s, "CCR_")) return -1;
    s.erase(0, 4);
    for (const NamedAddress& c : kConditionRegisters)
        if (s == c.name) return c.address;
    return -1;
}

int64_t CASMParser::get_reg_addr_sfwd(const std::string& text) {
    if (text == "SFWDD") return 245;
    if (text == "SFWD0") return 242;
    if (text == "SFWD1") return 243;
    if (text == "SFWD2") return 244;
    return -1;
}

int64_t CASMParser::get_reg_idx_crf(const std::string& text) {
    int64_t n = get_reg_index(text.substr(1));
    if (n < 0 || n >= 208) {
        err("##Err_Log: Invalid CRF", 16);
        return -1;
    }
    return n;
}

int64_t CASMParser::get_reg_idx_prf(const std::string& text) {
    int64_t n = get_reg_index(text.substr(1));
    if (n < 0 || n > 15) {
        err("##Err_Log: Invalid predicate register", 17);
        return -1;
    }
    return n;
}

int64_t CASMParser::get_reg_idx_lpc(const std::string& text) {
    size_t at = text.find("LPC");
    int64_t n = at == std::string::npos ? -1 : get_reg_index(text.substr(at + 3));
    if (n < 0 || n > 1) {
        err("##Err_Log: Invalid LPC register", 21);
        return -1;
    }
    return n;
}

int64_t CASMParser::get_reg_idx_lnk(const std::string& text) {
    size_t at = text.find("LINK");
    int64_t n = at == std::string::npos ? -1 : get_reg_index(text.substr(at + 4));
    if (n < 0 || n > 3) {
        err("##Err_Log: Invalid LINK register", 20);
        return -1;
    }
    return n;
}

int64_t CASMParser::get_reg_idx_srf(const std::string& text, bool hp) {
    int64_t n = get_reg_index(text.substr(2));
    if (n < 0 || n > 15 || (!hp && n > 7)) {
        err("##Err_Log: Invalid Scale register", 19);
        return -1;
    }
    return n;
}

int CASMParser::parse_indexed_reg(std::string text, int64_t& address, bool& hp) {
    hp = false;
    if (!text.empty() && text[0] == 'H') {
        hp = true;
        text.erase(0, 1);
    }
    if (text.size() >= 2 && text[0] == 'R' && isDigit(text[1])) {
        int64_t n = get_reg_idx_crf(text);
        address = n;
        return COMMON_REGISTER;
    }
    if (startsWith(text, "SR")) {
        int64_t n = get_reg_idx_srf(text, hp);
        address = n < 0 ? -1 : 224 + n;
        return SCALE_REGISTER;
    }
    if (contains(text, "ILPC")) {
        int64_t n = get_reg_idx_lpc(text.substr(1));
        address = n < 0 ? -1 : 222 + n;
        return ILPC_INDEX;
    }
    if (contains(text, "LPC")) {
        int64_t n = get_reg_idx_lpc(text);
        address = n < 0 ? -1 : 224 + n;
        return LPC_REGISTER;
    }
    if (contains(text, "LINK")) {
        hp = true;
        int64_t n = get_reg_idx_lnk(text);
        address = n < 0 ? -1 : 228 + n;
        return LINK_REGISTER;
    }
    err("##Err_Log: Unsupported Indexing Register", 15);
    address = -1;
    return -1;
}

namespace {

// Kind of an indexed operand from the kind of its index register.
int indexedKind(int indexKind, int base) {
    switch (indexKind) {
    case COMMON_REGISTER: return base + 1;
    case SCALE_REGISTER: return base + 3;
    case LPC_REGISTER: return base + 4;
    case ILPC_INDEX: return base + 5;
    case LINK_REGISTER: return base + 6;
    default: return -1;
    }
}

}  // namespace

int CASMParser::parse_register_info(std::string& text, int& scale, int64_t& address, bool& hp) {
    scale = 0;
    address = -1;
    hp = false;
    if (!text.empty() && text[0] == 'H') {
        hp = true;
        if (!(text.size() > 2 && text[2] == '_')) text.erase(0, 1);
    }
    if (text.size() >= 2 && text[0] == 'R' && isDigit(text[1])) {
        address = get_reg_idx_crf(text);
        return COMMON_REGISTER;
    }
    if (!text.empty() && text[0] == 'R') {
        size_t close = text.rfind(']');
        if (close == std::string::npos || close == 0) {
            err("##Err_Log: Invalid CRF-indexing.", 15);
            return -1;
        }
        std::string inner = close > 2 ? text.substr(2, close - 2) : std::string();
        bool indexHp = false;
        int k = indexedKind(parse_indexed_reg(inner, address, indexHp), 16);
        if (k < 0) return -1;
        scale = 1;
        if (indexHp != hp) err("##Err_Log: Mismatched HP in CRF-indexing", 15);
        return k;
    }
    if (startsWith(text, "CB[")) {
        size_t close = text.rfind(']');
        if (close == std::string::npos || close < 3) {
            err("##Err_Log: Invalid CB-indexing.", 15);
            return -1;
        }
        std::string inner = text.substr(3, close - 3);
        if (!inner.empty() && isDigit(inner[0])) {
            int64_t n = get_reg_index(inner);
            scale = 2;
            if (n < 0 || n > 1023) {
                err("##Err_Log: CB Range should be 0~511 when CB[IMM].", 18);
                address = -1;
            } else {
                address = n;
            }
            return CB_REGISTER;
        }
        int k = indexedKind(parse_indexed_reg(inner, address, hp), 32);
        if (k < 0) return -1;
        scale = 3;
        return k;
    }
    if (contains(text, "CCR")) {
        scale = 1;
        address = get_reg_addr_ccr(text);
        if (address < 0) err("##Err_Log: Invalid CCR register", 22);
        return CCR_REGISTER;
    }
    int64_t constant = get_reg_addr_pdc(text);
    if (constant >= 0) {
        scale = 1;
        address = constant;
        return PDC_REGISTER;
    }
    if (!text.empty() && text[0] == 'P') {
        address = get_reg_idx_prf(text);
        if (address >= 0) address += 208;
        return PREDICATE_REGISTER;
    }
    if (startsWith(text, "SR")) {
        int64_t n = get_reg_idx_srf(text, hp);
        address = n < 0 ? -1 : 224 + n;
        return SCALE_REGISTER;
    }
    if (startsWith(text, "SFWD")) {
        if (text.size() == 5 && text[4] == 'D') {
            address = 245;
            return SFWDD_REGISTER;
        }
        int64_t n = get_reg_index(text.substr(4));
        if (n < 0 || n > 2) {
            err("##Err_Log: Invalid Forwarding register", 24);
            return -1;
        }
        address = 242 + n;
        return int(SFWD0_REGISTER + n);
    }
    if (startsWith(text, "LPC")) {
        int64_t n = get_reg_idx_lpc(text);
        address = n < 0 ? -1 : 224 + n;
        return LPC_REGISTER;
    }
    if (startsWith(text, "LINK")) {
        hp = true;
        int64_t n = get_reg_idx_lnk(text);
        address = n < 0 ? -1 : 228 + n;
        return LINK_REGISTER;
    }
    if (contains(text, "NULL") || contains(text, "VOID")) {
        address = 240;
        hp = contains(text, "HP_");
        return VOID_REGISTER;
    }
    if (text == "ACC") {
        address = 241;
        return ACC_REGISTER;
    }
    if (text == "IFWD") {
        address = 246;
        return IFWD_REGISTER;
    }
    err("##Err_Log: Unrecognized Register", 15);
    return -1;
}

int CASMParser::parse_src_da(std::string& text, bool& da, uint64_t repeat) {
    da = false;
    if (!text.empty() && text[0] == '|') {
        size_t last = text.rfind('|');
        if (last == 0) {
            err("##Err_Log: Invalid DA attr", 30);
            text.erase(0, 1);
            return -1;
        }
        bool disable = contains(text, ".rp0");
        std::string inner = text.substr(1, last - 1);
        if (disable) {
            err("##Err_Log: ABS and Disable cannot appear at same time.  ", 30);
            text = inner;
            return -1;
        }
        if (repeat > 0) {
            err("##Err_Log: DA attr shouldn't be ABS when RPT > 0. ", 30);
            text = inner;
            return -1;
        }
        da = true;
        text = inner;
        return 1;
    }
    size_t at = text.find(".rp0");
    if (at != std::string::npos) {
        da = true;
        text.erase(at, 4);
        if (repeat == 0) {
            err("##Err_Log: DA Invalid when RPT is 0.  ", 30);
            return -1;
        }
    }
    return da ? 1 : 0;
}

}  // namespace oclasm
