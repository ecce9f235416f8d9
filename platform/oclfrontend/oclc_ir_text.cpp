#include "platform/oclfrontend/oclc_ir_text.h"

#include <set>

namespace oclfe {

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::vector<std::string> splitTop(const std::string& s) {
    std::vector<std::string> out;
    int depth = 0;
    std::string cur;
    for (char c : s) {
        if (c == '(' || c == '[' || c == '<' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '>' || c == '}') --depth;
        if (c == ',' && depth == 0) {
            out.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!trim(cur).empty()) out.push_back(trim(cur));
    return out;
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < s.size()) {
        while (at < s.size() && s[at] == ' ') ++at;
        size_t end = at;
        int depth = 0;
        while (end < s.size() && (s[end] != ' ' || depth > 0)) {
            if (s[end] == '(') ++depth;
            if (s[end] == ')') --depth;
            ++end;
        }
        if (end > at) out.push_back(s.substr(at, end - at));
        at = end;
    }
    return out;
}

std::string firstWord(const std::string& s) {
    const std::vector<std::string> w = words(s);
    return w.empty() ? std::string() : w.front();
}

std::string lastWord(const std::string& s) {
    const std::vector<std::string> w = words(s);
    return w.empty() ? std::string() : w.back();
}

std::string after(const std::string& s, size_t n) { return n < s.size() ? s.substr(n) : std::string(); }

bool isFlag(const std::string& w) {
    static const std::set<std::string> flags = {"nsw",     "nuw",     "exact", "fast",     "nnan",
                                                "ninf",    "nsz",     "arcp",  "contract", "afn",
                                                "reassoc", "noundef", "tail",  "zeroext",  "signext"};
    return flags.count(w) != 0;
}

}  // namespace oclfe
