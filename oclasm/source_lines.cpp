// The parser's text layer: blanks and comments, lines and tokens, source line
// numbers for the error log, the label table, and the per-line loop over one
// kernel's code. Every reader is bounded by the end of the text: a NUL or the
// given length ends it, an unterminated block comment runs to it.
#include <algorithm>
#include <cstring>

#include "oclasm/asm_parser.h"

namespace oclasm {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("!#()+-.<>[]_|", c) != nullptr && c != '\0';
}

bool isNameChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && std::strchr("_.-* ", c) != nullptr;
}

}  // namespace

void CASMParser::setSource(const char* begin, size_t length) {
    src_ = begin ? begin : "";
    const char* nul = begin ? static_cast<const char*>(std::memchr(begin, '\0', length)) : nullptr;
    srcEnd_ = begin ? (nul ? nul : begin + length) : src_;
    pos_ = 0;
    lineCachePos_ = 0;
    lineCacheCount_ = 0;
    curLine_ = 0;
}

size_t CASMParser::skip_blank(const char*& cur) const {
    const char* start = cur;
    while (cur < srcEnd_ && isBlank(*cur)) ++cur;
    return size_t(cur - start);
}

size_t CASMParser::skip_line_comment(const char*& cur) const {
    const char* start = cur;
    while (cur < srcEnd_ && *cur != '\n') ++cur;
    return size_t(cur - start);
}

size_t CASMParser::skip_block_comment(const char*& cur) const {
    // The closing "*/" is searched from the opening slash on, so "/*/" closes itself.
    const char* start = cur;
    const char* p = cur + 1;
    while (p + 1 < srcEnd_ && !(p[0] == '*' && p[1] == '/')) ++p;
    cur = (p + 1 < srcEnd_) ? p + 2 : srcEnd_;
    return size_t(cur - start);
}

size_t CASMParser::skip_comment(const char*& cur) const {
    if (cur + 1 >= srcEnd_ || cur[0] != '/') return 0;
    if (cur[1] == '/') return skip_line_comment(cur);
    if (cur[1] == '*') return skip_block_comment(cur);
    return 0;
}

size_t CASMParser::skip_invalid(const char*& cur) const {
    size_t total = 0;
    for (;;) {
        size_t n = skip_blank(cur);
        n += skip_comment(cur);
        if (n == 0) return total;
        total += n;
    }
}

size_t CASMParser::skip_invalid(std::string& text) {
    size_t i = 0;
    for (;;) {
        size_t before = i;
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i + 1 < text.size() && text[i] == '/' && text[i + 1] == '/') {
            i = text.size();
        } else if (i + 1 < text.size() && text[i] == '/' && text[i + 1] == '*') {
            size_t close = text.find("*/", i + 1);
            i = close == std::string::npos ? text.size() : close + 2;
        }
        if (i == before) break;
    }
    text.erase(0, i);
    return i;
}

size_t CASMParser::read_line(const char*& cur, std::string& line) {
    const char* start = cur;
    skip_invalid(cur);
    while (cur < srcEnd_ && *cur == '\n') {
        ++cur;
        skip_invalid(cur);
    }
    if (cur >= src_ && cur <= srcEnd_) pos_ = size_t(cur - src_);
    size_t lineStart = line.size();
    while (cur < srcEnd_ && *cur != '\n') {
        if (*cur == '\r') {
            ++cur;
        } else if (*cur == '/' && cur + 1 < srcEnd_ && cur[1] == '*') {
            skip_block_comment(cur);
        } else {
            line.push_back(*cur++);
        }
    }
    size_t cut = line.find("//", lineStart);
    if (cut != std::string::npos) line.erase(cut);
    // The terminating newline, or the end of the text, counts as one character.
    size_t consumed = size_t(cur - start) + 1;
    if (cur < srcEnd_) ++cur;
    return consumed;
}

size_t CASMParser::find_end(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && isTokenChar(text[i])) ++i;
    return i;
}

size_t CASMParser::find_nameend(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && isNameChar(text[i])) ++i;
    return i;
}

size_t CASMParser::get_line_token(std::string& text, std::string& token) {
    size_t b = 0;
    while (b < text.size() && isBlank(text[b])) ++b;
    size_t e = b;
    while (e < text.size() && isTokenChar(text[e])) ++e;
    if (e < text.size() && text[e] == ':') ++e;
    token = text.substr(b, e - b);
    text.erase(0, e);
    return token.size();
}

int32_t CASMParser::get_line_nums(size_t from, size_t to) const {
    size_t size = size_t(srcEnd_ - src_);
    from = std::min(from, size);
    to = std::min(to, size);
    if (to <= from) return 0;
    return int32_t(std::count(src_ + from, src_ + to, '\n'));
}

int32_t CASMParser::get_cur_line_num() {
    // Errors come in source order, so counting on from the last answer keeps
    // many errors from rescanning the text.
    if (pos_ < lineCachePos_) {
        lineCachePos_ = 0;
        lineCacheCount_ = 0;
    }
    lineCacheCount_ += get_line_nums(lineCachePos_, pos_);
    lineCachePos_ = std::max(lineCachePos_, std::min(pos_, size_t(srcEnd_ - src_)));
    return lineCacheCount_;
}

int32_t CASMParser::get_cur_col_num() const {
    size_t p = std::min(pos_, size_t(srcEnd_ - src_));
    size_t q = p;
    while (q > 0 && src_[q] != '\n') --q;
    return int32_t(p - q);
}

uint32_t CASMParser::print_err(uint32_t error, int64_t instruction) {
    int32_t line;
    if (instruction >= 0 && size_t(instruction) < lineNumbers.size())
        line = lineNumbers[size_t(instruction)];
    else
        line = get_cur_line_num() + 1;
    errorLog << "[ Line " << line << " err]:" << errorText(error);
    return ++errorLog.count;
}

int CASMParser::read_label(const std::string& line, size_t colon) {
    std::string name = line.substr(0, std::min(colon, line.size()));
    if (labels_.count(name)) {
        traceLog << "##Err_Log: " << name << " has been defined.\n";
        print_err(5);
        return -1;
    }
    labels_.emplace(name, instrCounter);
    labelPositions_.push_back(int32_t(instrCounter + combinedLines));
    return 1;
}

int CASMParser::parse_label(std::string& text) {
    std::string rest = text;
    skip_invalid(rest);
    std::string token;
    get_line_token(rest, token);
    if (token.empty() || token.back() != ':') return 1;
    text = rest;
    std::string name = token.substr(0, token.size() - 1);
    traceLog << "\nRead a Label token " << name;
    if (labels_.count(name)) {
        traceLog << "--Valid ";
        skip_invalid(text);
        return 1;
    }
    traceLog << "--Invalid ";
    return 255;
}

void CASMParser::clearKernel() {
    words.clear();
    states.clear();
    infos.clear();
    texts.clear();
    lineNumbers.clear();
    instrCounter = 0;
    combinedCount = 0;
}

int CASMParser::ParseInstruction(size_t codeStart, size_t length) {
    size_t size = size_t(srcEnd_ - src_);
    codeStart = std::min(codeStart, size);
    pos_ = codeStart;
    curLine_ = get_line_nums(0, codeStart);
    const char* cur = src_ + codeStart;
    size_t remaining = length;
    while (remaining > 0 && cur < srcEnd_) {
        std::string line;
        size_t consumed = read_line(cur, line);
        if (!line.empty()) {
            curLine_ = get_cur_line_num() + 1;
            traceLog << "\nLine " << curLine_ << ": " << line << "\n";
            if (line.find(':') == std::string::npos) {
                states.push_back(instr_state::kInitial);
                UINT128 word;
                curInfo_ = SINGLE_INSTR_INFO{};
                ParseLineInstruction_V7Q(line, word);
                words.push_back(word);
                texts.push_back(line);
                lineNumbers.push_back(curLine_);
                infos.push_back(curInfo_);
                curInfo_ = SINGLE_INSTR_INFO{};
            }
        }
        pos_ = size_t(cur - src_);
        remaining -= std::min(consumed, remaining);
    }
    traceLog << "\nTrying to do instruction combine ...\n";
    int result = do_instr_combine_V7Q();
    traceLog << "End Instruction combining ...\n";
    if (euAsm) {
        traceLog << "\nTrying to add DEC ...\n";
        result = do_DEC_Insert();
        traceLog << "End DEC inserting ...\n";
    }
    return result;
}

}  // namespace oclasm
