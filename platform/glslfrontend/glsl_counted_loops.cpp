// Loops of a few iterations counted by an int from one literal to another,
// written out as one copy of the body per value of the counter, the counter
// a constant in each: the elements the body reads and writes at the counter
// become elements at constant indices. Indexed at run time, each access of
// an array or vector in temporaries is a test of the index and a select per
// element (the writer's only road there), and the back end's unroller takes
// no loop whose body has grown past its weight, so a loop over an array that
// sets every element cost a select chain per element per iteration.
#include "platform/glslfrontend/glsl_counted_loops.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/glslfrontend/glsl_language_rules.h"

namespace glslfe {

namespace {

// Copies of a body stop at this many iterations and this much text.
constexpr long kMostIterations = 8;
constexpr size_t kMostCopiedText = 4096;

bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A reader of one loop header over the blanked text.
struct Cursor {
    const std::string& s;
    size_t at;
    void skip() {
        while (at < s.size() && blank(s[at])) ++at;
    }
    bool take(const char* t) {
        skip();
        const size_t n = std::strlen(t);
        if (s.compare(at, n, t) != 0) return false;
        // A word ends where the text's word does.
        if (wordChar(t[n - 1]) && at + n < s.size() && wordChar(s[at + n])) return false;
        at += n;
        return true;
    }
    bool name(std::string* out) {
        skip();
        const size_t from = at;
        if (at >= s.size() || !(std::isalpha(static_cast<unsigned char>(s[at])) || s[at] == '_')) return false;
        while (at < s.size() && wordChar(s[at])) ++at;
        *out = s.substr(from, at - from);
        return true;
    }
    bool number(long* out) {
        skip();
        const size_t from = at;
        if (at < s.size() && s[at] == '-') ++at;
        const size_t digits = at;
        while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
        if (at == digits || at - digits > 6 || (at < s.size() && wordChar(s[at]))) return false;
        // No octal forms: a leading zero is zero alone.
        if (s[digits] == '0' && at - digits > 1) return false;
        *out = std::strtol(s.substr(from, at - from).c_str(), nullptr, 10);
        return true;
    }
};

// The object-like macros that stand for an int literal, by name.
using LiteralMacros = std::map<std::string, long>;

// A literal, or the name of a macro that stands for one.
bool bound(Cursor& c, const LiteralMacros& macros, long* out) {
    if (c.number(out)) return true;
    std::string name;
    const size_t from = c.at;
    if (c.name(&name)) {
        const auto it = macros.find(name);
        if (it != macros.end()) {
            *out = it->second;
            return true;
        }
    }
    c.at = from;
    return false;
}

// Reads the text's macros into `macros`: false where a directive could
// change what the text around a loop means (a macro of more than an int
// literal, a function-like one, one defined twice, or, with macros, any
// other directive than #version and #extension), so the words of the text
// are the words the compiler reads but for the macros' names, each a
// literal.
bool literalMacrosOnly(const std::string& code, LiteralMacros* macros) {
    bool others = false;
    for (size_t line = 0; line < code.size();) {
        size_t next = code.find('\n', line);
        if (next == std::string::npos) next = code.size();
        const std::string text = code.substr(line, next - line);
        line = next + 1;
        Cursor c{text, 0};
        if (!c.take("#")) continue;
        if (c.take("version") || c.take("extension")) continue;
        if (!c.take("define")) {
            others = true;
            continue;
        }
        std::string name;
        if (!c.name(&name) || macros->count(name)) return false;
        if (c.at < text.size() && text[c.at] == '(') return false;
        long value = 0;
        if (!c.number(&value)) return false;
        c.skip();
        if (c.at != text.size()) return false;
        (*macros)[name] = value;
    }
    return macros->empty() || !others;
}

// The word that ends right before position `end` (blanks skipped), or "".
std::string wordBefore(const std::string& s, size_t end) {
    while (end > 0 && blank(s[end - 1])) --end;
    size_t from = end;
    while (from > 0 && wordChar(s[from - 1])) --from;
    return s.substr(from, end - from);
}

bool scalarConstructor(const std::string& w) {
    return w == "int" || w == "uint" || w == "float" || w == "double" || w == "bool";
}

// Whether each use of the counter in the body reads it where a constant
// reads the same and where its being constant makes nothing valid that was
// not: as an array index, a scalar constructor's argument, or an operand;
// never written, declared again or in a call of a function.
bool readsCounterOnly(const std::string& body, const std::string& counter) {
    // Words that mark places where a constant differs from a variable: the
    // constant expressions of declarations and labels, texel offsets; and
    // the statements that leave an iteration early.
    for (const char* w : {"const", "case", "switch", "layout", "break", "continue", "return", "discard"})
        if (hasWord(body, w)) return false;
    if (body.find("ffset") != std::string::npos || body.find('#') != std::string::npos) return false;
    const size_t n = counter.size();
    for (size_t at = body.find(counter); at != std::string::npos; at = body.find(counter, at + 1)) {
        if (!wholeWordAt(body, at, n)) continue;
        size_t before = at;
        while (before > 0 && blank(body[before - 1])) --before;
        if (before > 0 && body[before - 1] == '.') continue;  // a member or swizzle of that name
        size_t after = at + n;
        while (after < body.size() && blank(body[after])) ++after;
        const char prev = before > 0 ? body[before - 1] : ';';
        const char next = after < body.size() ? body[after] : ';';
        if (!std::strchr("[(+-*/%<>=!&|^?:,", prev) || !std::strchr("])+-*/%<>=!&|^?:,;", next)) return false;
        if (before >= 2 && (body.compare(before - 2, 2, "++") == 0 || body.compare(before - 2, 2, "--") == 0))
            return false;
        if (body.compare(after, 2, "++") == 0 || body.compare(after, 2, "--") == 0) return false;
        if (next == '=' && body.compare(after, 2, "==") != 0) return false;
        for (const char* assign : {"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="})
            if (body.compare(after, std::strlen(assign), assign) == 0) return false;
        // The innermost open bracket around this use.
        int depth = 0;
        size_t open = std::string::npos;
        for (size_t k = at; k-- > 0;) {
            const char c = body[k];
            if (c == ')' || c == ']' || c == '}') ++depth;
            if (c == '(' || c == '[' || c == '{') {
                if (depth == 0) {
                    open = k;
                    break;
                }
                --depth;
            }
        }
        if (open == std::string::npos || body[open] == '{') continue;
        if (body[open] == '(') {
            // A constructor of a scalar, or parentheses of an expression.
            const std::string w = wordBefore(body, open);
            if (!w.empty() && !scalarConstructor(w)) return false;
            continue;
        }
        // An index of an element, not the size of a declared array: the
        // name before the bracket follows no other word.
        size_t nameEnd = open;
        while (nameEnd > 0 && blank(body[nameEnd - 1])) --nameEnd;
        if (nameEnd > 0 && body[nameEnd - 1] == ']') continue;
        const std::string array = wordBefore(body, open);
        if (array.empty()) return false;
        if (!wordBefore(body, nameEnd - array.size()).empty()) return false;
    }
    return true;
}

// The position past the bracket that closes the one opened at `open`, or
// npos.
size_t closing(const std::string& s, size_t open) {
    int depth = 0;
    for (size_t k = open; k < s.size(); ++k) {
        if (s[k] == '[' || s[k] == '(') ++depth;
        if ((s[k] == ']' || s[k] == ')') && --depth == 0) return k + 1;
    }
    return std::string::npos;
}

// Whether the body writes an element at the counter (`a[i] = ...`,
// `t[i][j] += ...`): the accesses a run-time index makes dear. Loops that
// only read at the counter are left to the run (relative reads of
// uniforms and inputs are cheap, and keep their arrays wholly active).
bool writesAtCounter(const std::string& body, const std::string& counter) {
    const size_t n = counter.size();
    for (size_t at = body.find(counter); at != std::string::npos; at = body.find(counter, at + 1)) {
        if (!wholeWordAt(body, at, n)) continue;
        size_t open = at;
        while (open > 0 && blank(body[open - 1])) --open;
        if (open == 0 || body[open - 1] != '[') continue;
        size_t k = closing(body, open - 1);
        // Further indices, members and swizzles of the element.
        while (k != std::string::npos && k < body.size()) {
            while (k < body.size() && blank(body[k])) ++k;
            if (k < body.size() && body[k] == '[') {
                k = closing(body, k);
            } else if (k < body.size() && body[k] == '.') {
                ++k;
                while (k < body.size() && (wordChar(body[k]) || blank(body[k]))) ++k;
            } else {
                break;
            }
        }
        if (k == std::string::npos || k >= body.size()) continue;
        if (body[k] == '=' && body.compare(k, 2, "==") != 0) return true;
        if (body.compare(k, 2, "++") == 0 || body.compare(k, 2, "--") == 0) return true;
        // A prefix step of the element: before its array's name.
        size_t name = open - 1;
        while (name > 0 && blank(body[name - 1])) --name;
        while (name > 0 && wordChar(body[name - 1])) --name;
        while (name > 0 && blank(body[name - 1])) --name;
        if (name >= 2 && (body.compare(name - 2, 2, "++") == 0 || body.compare(name - 2, 2, "--") == 0)) return true;
        for (const char* assign : {"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="})
            if (body.compare(k, std::strlen(assign), assign) == 0) return true;
    }
    return false;
}

// Whether every uniform array the body names is indexed by the counter
// alone over all its elements: the same elements stay active (an array
// read at constant indices is active up to the highest one).
bool uniformArraysCovered(const std::string& code, const LiteralMacros& macros, const std::string& body,
                          const std::string& counter, long first, long last) {
    for (size_t at = code.find("uniform"); at != std::string::npos; at = code.find("uniform", at + 1)) {
        if (!wholeWordAt(code, at, 7)) continue;
        const size_t end = code.find_first_of(";{", at);
        if (end == std::string::npos) return false;
        if (code[end] == '{') return false;  // a block: left alone
        // Each name declared with a size, "name [ size ]".
        for (size_t b = code.find('[', at); b != std::string::npos && b < end; b = code.find('[', b + 1)) {
            const std::string array = wordBefore(code, b);
            if (array.empty() || !hasWord(body, array.c_str())) continue;
            // A size other than a literal or a literal's macro (a constant's
            // name) is not known here.
            Cursor sized{code, b + 1};
            long size = 0;
            if (!bound(sized, macros, &size) || !sized.take("]")) return false;
            for (size_t u = body.find(array); u != std::string::npos; u = body.find(array, u + 1)) {
                if (!wholeWordAt(body, u, array.size())) continue;
                Cursor c{body, u + array.size()};
                std::string index;
                if (!c.take("[") || !c.name(&index) || index != counter || !c.take("]") || first > 0 || last < size)
                    return false;
            }
        }
    }
    return true;
}

// The end of a body that starts at `at` (blanks skipped): past its closing
// brace, or past the semicolon of a single simple statement; npos where it
// is neither.
size_t bodyEnd(const std::string& s, size_t at, bool* braced) {
    if (at >= s.size()) return std::string::npos;
    if (s[at] == '{') {
        *braced = true;
        int depth = 0;
        for (size_t k = at; k < s.size(); ++k) {
            if (s[k] == '{') ++depth;
            if (s[k] == '}' && --depth == 0) return k + 1;
        }
        return std::string::npos;
    }
    *braced = false;
    std::string first;
    Cursor c{s, at};
    if (c.name(&first) && (first == "if" || first == "while" || first == "do" || first == "else" || first == "switch"))
        return std::string::npos;
    // A nested counted loop of a single statement: its header, then that
    // statement.
    size_t from = at;
    if (first == "for") {
        int depth = 0;
        size_t k = c.at;
        for (; k < s.size(); ++k) {
            if (s[k] == '(') ++depth;
            if (s[k] == ')' && --depth == 0) break;
        }
        if (k >= s.size()) return std::string::npos;
        from = k + 1;
        while (from < s.size() && blank(s[from])) ++from;
        bool inner = false;
        const size_t end = bodyEnd(s, from, &inner);
        return end;
    }
    int depth = 0;
    for (size_t k = from; k < s.size(); ++k) {
        if (s[k] == '{' || s[k] == '}') return std::string::npos;
        if (s[k] == '(') ++depth;
        if (s[k] == ')') --depth;
        if (s[k] == ';' && depth == 0) return k + 1;
    }
    return std::string::npos;
}

// One pass over the text: each counted loop found is written out.
bool unrollPass(std::string* text) {
    const std::string code = commentsBlanked(*text);
    LiteralMacros macros;
    if (!literalMacrosOnly(code, &macros)) return false;
    std::string out;
    size_t from = 0;
    bool changed = false;
    for (size_t at = code.find("for"); at != std::string::npos; at = code.find("for", at + 1)) {
        if (at < from || !wholeWordAt(code, at, 3)) continue;
        Cursor c{code, at + 3};
        std::string counter, again;
        long first = 0, last = 0, one = 0;
        if (!c.take("(") || !c.take("int") || !c.name(&counter) || macros.count(counter) || !c.take("=") ||
            !bound(c, macros, &first) || !c.take(";") || !c.name(&again) || again != counter || !c.take("<") ||
            !bound(c, macros, &last) || !c.take(";"))
            continue;
        if (c.take("++")) {
            if (!c.name(&again) || again != counter) continue;
        } else if (!c.name(&again) || again != counter ||
                   !(c.take("++") || (c.take("+=") && c.number(&one) && one == 1))) {
            continue;
        }
        if (!c.take(")")) continue;
        c.skip();
        const size_t bodyStart = c.at;
        bool braced = false;
        const size_t end = bodyEnd(code, bodyStart, &braced);
        if (end == std::string::npos) continue;
        const long count = last - first;
        // Comments inside stay where they are: such a loop is left alone.
        if (count < 1 || count > kMostIterations || code.compare(at, end - at, *text, at, end - at) != 0) continue;
        std::string body =
            braced ? code.substr(bodyStart + 1, end - bodyStart - 2) : code.substr(bodyStart, end - bodyStart);
        if (size_t(count) * body.size() > kMostCopiedText || !readsCounterOnly(body, counter) ||
            !writesAtCounter(body, counter) || !uniformArraysCovered(code, macros, body, counter, first, last))
            continue;
        // The body's lines run together; the new lines follow the copies,
        // so the lines after the loop keep their numbers.
        size_t lines = 0;
        for (char& ch : body)
            if (ch == '\n') {
                ch = ' ';
                ++lines;
            }
        for (size_t k = at; k < bodyStart; ++k) lines += code[k] == '\n';
        std::string copies;
        for (long v = first; v < last; ++v)
            copies += "{ const int " + counter + " = " + std::to_string(v) + "; " + body + " } ";
        out.append(*text, from, at - from);
        out += "{ " + copies + "}";
        out.append(lines, '\n');
        from = end;
        changed = true;
    }
    if (!changed) return false;
    out.append(*text, from, std::string::npos);
    *text = out;
    return true;
}

}  // namespace

void unrollCountedLoops(std::string* text) {
    // A macro could write the counter where no use of it shows: only
    // shaders whose macros are int literals are read (unrollPass).
    if (text->find("for") == std::string::npos) return;
    // Nested loops: the copies of an outer body hold the inner loops, each
    // written out in the next pass.
    for (int pass = 0; pass < 3 && unrollPass(text); ++pass) {}
}

}  // namespace glslfe
