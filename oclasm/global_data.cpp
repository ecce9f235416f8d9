// Global data: the GV-indexed variables, the constant data of the immediate
// constant buffer, the .globl names and the program strings. Every size comes
// from the text, so data is appended as its lines are read, never reserved
// from a declared size.
#include <cstring>

#include "oclasm/asm_cl.h"

namespace oclasm {

namespace {

constexpr uint32_t kMaxGvIndex = 65535;
constexpr uint32_t kMaxAlignment = 4096;

bool contains(const std::string& s, const char* p) { return s.find(p) != std::string::npos; }

// The first token after a directive.
std::string tokenAfter(const std::string& line, const char* directive) {
    std::string rest = line.substr(line.find(directive) + std::strlen(directive));
    std::string t;
    CASMParser::get_line_token(rest, t);
    return t;
}

void putLittleEndian(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

int CASMCL::ParserGlobalData(size_t start, size_t length) {
    const char* cur = sourceBegin() + start;
    const char* end = sourceBegin() + std::min(start + length, size_t(sourceEnd() - sourceBegin()));
    auto nextLine = [&](std::string& line) {
        while (cur < end) {
            line.clear();
            read_line(cur, line);
            if (!line.empty()) return true;
        }
        return false;
    };
    auto growGvTables = [&](uint32_t index) {
        if (gvPointer.size() < size_t(index) + 1) gvPointer.resize(size_t(index) + 1, 0);
    };
    auto setGvSize = [&](uint32_t index, uint32_t size) {
        if (gvSize.size() < size_t(index) + 1) gvSize.resize(size_t(index) + 1, 0);
        gvSize[index] = size;
    };
    std::string line;
    while (nextLine(line)) {
        if (contains(line, ".gv_index:")) {
            int64_t g = get_imm_data(tokenAfter(line, ".gv_index:"));
            if (g < 0 || g > kMaxGvIndex) {
                traceLog << "Invalid gv_index\n";
                print_err(106);
                continue;
            }
            gvIndex = uint32_t(g);
            growGvTables(gvIndex);
            gvPending = true;
        } else if (contains(line, ".globl")) {
            globlNames.push_back(tokenAfter(line, ".globl"));
        } else if (contains(line, ".comm")) {
            std::string rest = line.substr(line.find(".comm") + 5);
            std::string name, size;
            get_line_token(rest, name);
            size_t comma = rest.find(',');
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
            get_line_token(rest, size);
            if (firstCommonGv == 0xFFFFFFFFu) firstCommonGv = gvIndex;
            if (gvPending) {
                int64_t s = get_imm_data(size);
                setGvSize(gvIndex, uint32_t(s < 0 ? 0 : std::min<int64_t>(s, 0xFFFFFFFF)));
                gvPending = false;
            }
        } else if (contains(line, ".align")) {
            int64_t a = get_imm_data(tokenAfter(line, ".align"));
            if (a < 0 || a > kMaxAlignment || (a & (a - 1)) != 0) {
                traceLog << "Invalid alignment\n";
                print_err(106);
                continue;
            }
            alignment = uint32_t(a);
        } else if (contains(line, ".size")) {
            int64_t sz = get_imm_data(tokenAfter(line, ".size"));
            uint64_t size = sz < 0 ? 0 : uint64_t(sz);
            std::vector<uint8_t>* block;
            if (gvPending) {
                setGvSize(gvIndex, uint32_t(std::min<uint64_t>(size, 0xFFFFFFFF)));
                block = &gvData;
            } else {
                if (alignment > 1) constData.resize((constData.size() + alignment - 1) / alignment * alignment, 0);
                block = &constData;
            }
            uint64_t taken = 0;
            std::string data;
            while (taken < size && nextLine(data)) {
                int width;
                const char* keyword;
                if (contains(data, "data4"))
                    width = 4, keyword = "data4";
                else if (contains(data, "data2"))
                    width = 2, keyword = "data2";
                else if (contains(data, "data1"))
                    width = 1, keyword = "data1";
                else if (contains(data, "data8"))
                    width = 8, keyword = "data8";
                else
                    continue;
                std::string value = tokenAfter(data, keyword);
                uint64_t v;
                if (width == 8 && !value.empty() && value[0] == '_') {
                    // A symbol address: the name's place among the .globl names and an offset.
                    size_t plus = value.find('+');
                    std::string name = value.substr(0, plus);
                    int64_t offset = plus == std::string::npos ? 0 : get_imm_data(value.substr(plus + 1));
                    uint64_t index = 0;
                    for (size_t i = 0; i < globlNames.size(); ++i)
                        if (globlNames[i] == name) {
                            index = i;
                            break;
                        }
                    v = (index << 32) | (uint64_t(offset) & 0xFFFFFFFF);
                    if (gvPending) gvPointer[gvIndex] = 1;  // no variable to mark before any .gv_index:
                } else {
                    v = uint64_t(get_imm_data(value));
                }
                putLittleEndian(*block, v, width);
                taken += uint64_t(width);
            }
            gvPending = false;
        } else if (contains(line, "L_.str")) {
            std::string sizeLine;
            if (!nextLine(sizeLine) || !contains(sizeLine, ".size")) {
                traceLog << "Invalid string literal\n";
                print_err(106);
                continue;
            }
            int64_t sz = get_imm_data(tokenAfter(sizeLine, ".size"));
            std::vector<uint8_t> text;
            std::string data;
            bool bad = false;
            for (int64_t i = 0; i < sz && nextLine(data); ++i) {
                if (!contains(data, "data1")) {
                    bad = true;
                    break;
                }
                text.push_back(uint8_t(get_imm_data(tokenAfter(data, "data1"))));
            }
            if (bad) {
                traceLog << "Invalid string literal\n";
                print_err(106);
                continue;
            }
            if (result.strings.size() >= CCLbuiltresult_VNT::kMaxStrings) {
                traceLog << "Too many program strings\n";
                print_err(106);
                continue;
            }
            result.strings.push_back(std::move(text));
        }
    }
    uint64_t total = constData.size();
    for (uint32_t s : gvSize) total += s;
    result.header.progGlobalValSize = uint32_t(std::min<uint64_t>(total, 0xFFFFFFFF));
    result.set_prog_gv_data(gvData);
    result.gvPointerFlags.assign(gvPointer.begin(),
                                 gvPointer.begin() + long(std::min(gvPointer.size(), gvSize.size())));
    return 0;
}

}  // namespace oclasm
