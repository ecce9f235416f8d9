// Rules of GLSL and GLSL ES that glslang reads otherwise (see the header).
// The text is read with its comments and directives blanked; macros are
// not expanded, except where a rewrite says so.
#include "platform/glslfrontend/glsl_language_rules.h"

#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ShaderLang.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <vector>

namespace glslfe {

using namespace glslang;

namespace {

bool isWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The text with comments blanked and, unless `keepDirectives`, the
// preprocessor's lines too; new lines stay.
std::string blankedCode(const std::string& text, bool keepDirectives);

// The rules ask for the same text's code a dozen times a compile: the last
// answer of each kind is kept (per thread, as compiles may run on several).
std::string codeOnly(const std::string& text, bool keepDirectives = false) {
    struct Kept {
        bool filled = false;
        std::string text, code;
    };
    thread_local Kept kept[2];
    Kept& k = kept[keepDirectives ? 1 : 0];
    if (!k.filled || k.text != text) {
        k.code = blankedCode(text, keepDirectives);
        k.text = text;
        k.filled = true;
    }
    return k.code;
}

std::string blankedCode(const std::string& text, bool keepDirectives) {
    std::string plain = text;
    bool lineStart = true;
    for (size_t at = 0; at < plain.size();) {
        const char c = plain[at];
        if (c == '\n') {
            lineStart = true;
            ++at;
            continue;
        }
        size_t end = at;
        // The slash tested alone first: this runs over every character of
        // every shader, several times.
        const char next = c == '/' && at + 1 < plain.size() ? plain[at + 1] : '\0';
        if (next == '/' || (lineStart && c == '#' && !keepDirectives)) {
            end = plain.find('\n', at);
            if (end == std::string::npos) end = plain.size();
        } else if (next == '*') {
            end = plain.find("*/", at + 2);
            end = end == std::string::npos ? plain.size() : end + 2;
        }
        if (end != at) {
            for (size_t k = at; k < end; ++k)
                if (plain[k] != '\n') plain[k] = ' ';
            at = end;
            continue;
        }
        if (!isSpace(c)) lineStart = false;
        ++at;
    }
    return plain;
}

bool enables(const std::string& text, const char* name) { return namesExtensionEnabled(text, name); }

// The closing bracket matching the one at `open` ('(' , '[' or '{'), or npos.
size_t closing(const std::string& plain, size_t open) {
    const char o = plain[open];
    const char c = o == '(' ? ')' : o == '[' ? ']' : '}';
    int depth = 0;
    for (size_t k = open; k < plain.size(); ++k) {
        if (plain[k] == o) ++depth;
        if (plain[k] == c && --depth == 0) return k;
    }
    return std::string::npos;
}

std::string wordAt(const std::string& plain, size_t at) {
    size_t end = at;
    while (end < plain.size() && isWord(plain[end])) ++end;
    return plain.substr(at, end - at);
}

size_t skipSpace(const std::string& plain, size_t at) {
    while (at < plain.size() && isSpace(plain[at])) ++at;
    return at;
}

// The line of a position, from 1.
int lineOf(const std::string& text, size_t at) {
    return 1 + int(std::count(text.begin(), text.begin() + long(std::min(at, text.size())), '\n'));
}

std::string errorAt(const std::string& text, size_t at, const std::string& what) {
    return "ERROR: 0:" + std::to_string(lineOf(text, at)) + ": " + what + "\n";
}

// Blanks [from, to) of the text, new lines kept.
void blank(std::string* text, size_t from, size_t to) {
    for (size_t k = from; k < to && k < text->size(); ++k)
        if ((*text)[k] != '\n') (*text)[k] = ' ';
}

const std::set<std::string>& basicTypes() {
    static const std::set<std::string> types = [] {
        std::set<std::string> t = {"void", "float", "int", "uint", "bool", "double"};
        for (const char* p : {"", "i", "u", "b", "d"})
            for (int n = 2; n <= 4; ++n) t.insert(std::string(p) + "vec" + std::to_string(n));
        for (const char* p : {"", "d"})
            for (int c = 2; c <= 4; ++c) {
                t.insert(std::string(p) + "mat" + std::to_string(c));
                for (int r = 2; r <= 4; ++r)
                    t.insert(std::string(p) + "mat" + std::to_string(c) + "x" + std::to_string(r));
            }
        return t;
    }();
    return types;
}

// The names the text defines as structures.
std::set<std::string> structNames(const std::string& plain) {
    std::set<std::string> names;
    if (plain.find("struct") == std::string::npos) return names;
    static const std::regex kStruct("\\bstruct\\s+([A-Za-z_][A-Za-z0-9_]*)");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kStruct), end; m != end; ++m) names.insert((*m)[1].str());
    return names;
}

// The first words of a statement (at most `count`), each with where it
// ends; long statements are walked, never matched by a regular
// expression (whose recursion a long text overflows).
std::vector<std::pair<std::string, size_t>> leadingWords(const std::string& text, size_t count) {
    std::vector<std::pair<std::string, size_t>> words;
    size_t at = skipSpace(text, 0);
    while (words.size() < count && at < text.size() && isWord(text[at])) {
        const std::string w = wordAt(text, at);
        words.push_back({w, at + w.size()});
        at = skipSpace(text, at + w.size());
    }
    return words;
}

bool isPrecision(const std::string& w) { return w == "lowp" || w == "mediump" || w == "highp"; }

// A preprocessor line of text [at, end): its kind, the name after it and
// the rest (a function-like macro's parameters start the rest). Walked by
// hand: a joined macro may be long.
struct Directive {
    std::string kind, name, rest;
};

bool directiveOf(const std::string& text, size_t at, size_t end, Directive* d) {
    auto blankAt = [&](size_t k) { return k < end && (text[k] == ' ' || text[k] == '\t'); };
    while (blankAt(at)) ++at;
    if (at >= end || text[at] != '#') return false;
    ++at;
    while (blankAt(at)) ++at;
    size_t k = at;
    while (k < end && std::islower(static_cast<unsigned char>(text[k]))) ++k;
    d->kind = text.substr(at, k - at);
    while (blankAt(k)) ++k;
    size_t n = k;
    while (n < end && isWord(text[n])) ++n;
    d->name = text.substr(k, n - k);
    d->rest = text.substr(n, end - n);
    return !d->kind.empty();
}

// The conditional groups of a text (comments blanked, directives kept), as
// far as the text alone settles them: #ifdef and #ifndef of the text's own
// macros and #if of 0 or 1 are judged; a group of any other condition is
// not (neither branch counts as taken). `each(at, end, directive, d,
// active)` sees every line [at, end), after the line's directive has moved
// the groups; `active`: every group around the line is taken.
template <typename Each>
void walkConditionalGroups(const std::string& plain, Each each) {
    std::set<std::string> defined;
    std::vector<int> groups;  // 1 taken, 0 left out, -1 not judged
    auto active = [&] { return std::all_of(groups.begin(), groups.end(), [](int g) { return g == 1; }); };
    size_t at = 0;
    while (at < plain.size()) {
        size_t end = plain.find('\n', at);
        if (end == std::string::npos) end = plain.size();
        Directive d;
        const bool directive = directiveOf(plain, at, end, &d);
        if (directive) {
            const bool alone = d.rest.find_first_not_of(" \t") == std::string::npos;
            if (d.kind == "ifdef" || d.kind == "ifndef")
                groups.push_back(defined.count(d.name) == (d.kind == "ifdef") ? 1 : 0);
            else if (d.kind == "if")
                groups.push_back(d.name == "0" && alone ? 0 : d.name == "1" && alone ? 1 : -1);
            else if (d.kind == "elif" && !groups.empty())
                groups.back() = -1;
            else if (d.kind == "else" && !groups.empty())
                groups.back() = groups.back() < 0 ? -1 : 1 - groups.back();
            else if (d.kind == "endif" && !groups.empty())
                groups.pop_back();
            else if (d.kind == "undef" && active())
                defined.erase(d.name);
            else if (d.kind == "define" && active())
                defined.insert(d.name);
        }
        if (!each(at, end, directive, d, active())) return;
        at = end + 1;
    }
}

// The code the preprocessor hands on, as far as the text alone tells it:
// comments and directive lines blanked, and so is every line of a group
// left out or not judged (both branches: a check must never fault code the
// compile may not see). New lines stay, so positions keep their lines.
std::string activeCodeOnly(const std::string& text) {
    std::string plain = codeOnly(text, true);
    const std::string walked = plain;
    walkConditionalGroups(walked, [&](size_t at, size_t end, bool directive, const Directive&, bool active) {
        if (directive || !active)
            for (size_t k = at; k < end; ++k) plain[k] = ' ';
        return true;
    });
    return plain;
}

// ---- Rewrites.

// GLSL 1.10 lets a structure define another inside it ("struct S { struct
// { float f; } inner; };"); 1.20 and glslang do not. Each embedded
// definition is moved ahead of the statement of the outermost structure,
// on its line (an unnamed one given a name of its own), and the member
// keeps the name of its type where the definition stood.
void embeddedStructsHoisted(std::string* text) {
    int named = 0;
    // Each round hoists one definition; the bound is the number of structs.
    for (int round = 0; round < 256; ++round) {
        const std::string plain = codeOnly(*text);
        // The open braces: where each starts, whether it opens a struct's
        // body, and where the statement holding it starts.
        struct Open {
            bool structBody;
            size_t statement;
        };
        std::vector<Open> open;
        size_t statement = std::string::npos;
        size_t lastStruct = std::string::npos;  // the last "struct" word outside a body, awaiting its brace
        bool edited = false;
        for (size_t at = 0; at < plain.size() && !edited;) {
            const char c = plain[at];
            if (isSpace(c)) {
                ++at;
                continue;
            }
            if (statement == std::string::npos) statement = at;
            if (c == '{') {
                const bool body = lastStruct != std::string::npos;
                open.push_back({body, statement});
                lastStruct = std::string::npos;
                statement = std::string::npos;
                ++at;
                continue;
            }
            if (c == '}') {
                if (!open.empty()) {
                    // After a struct's body the declaration goes on.
                    statement = open.back().structBody ? open.back().statement : std::string::npos;
                    open.pop_back();
                }
                ++at;
                continue;
            }
            if (c == ';') {
                statement = std::string::npos;
                lastStruct = std::string::npos;
                ++at;
                continue;
            }
            if (!isWord(c)) {
                ++at;
                continue;
            }
            const std::string word = wordAt(plain, at);
            if (word != "struct") {
                at += word.size();
                continue;
            }
            if (open.empty() || !open.back().structBody) {
                lastStruct = at;
                at += word.size();
                continue;
            }
            // An embedded definition: its name and body.
            size_t after = skipSpace(plain, at + word.size());
            std::string type = after < plain.size() && isWord(plain[after]) ? wordAt(plain, after) : std::string();
            if (!type.empty()) after = skipSpace(plain, after + type.size());
            const size_t end = after < plain.size() && plain[after] == '{' ? closing(plain, after) : std::string::npos;
            if (end == std::string::npos) return;
            if (type.empty()) type = "embedded_struct" + std::to_string(named++);
            // The outermost structure's statement.
            size_t outer = std::string::npos;
            for (const Open& o : open)
                if (o.structBody) {
                    outer = o.statement;
                    break;
                }
            std::string body = text->substr(after, end + 1 - after);
            std::replace(body.begin(), body.end(), '\n', ' ');
            std::replace(body.begin(), body.end(), '\r', ' ');
            std::string kept = type;
            for (size_t m = at; m <= end; ++m)
                if ((*text)[m] == '\n') kept += '\n';
            text->replace(at, end + 1 - at, kept);
            text->insert(outer, "struct " + type + " " + body + "; ");
            edited = true;
        }
        if (!edited) return;
    }
}

// GLSL 1.10 and GLSL ES 1.00 take a sequence of constant expressions as a
// constant expression ("const float f = (1.0, 2.0);": an operator of
// constant operands); glslang does not. A parenthesized sequence whose
// operands before the last are constant (literals, constructors and
// operators of them, names declared const) is replaced by its last operand:
// the others have no effect. So is an index of such a sequence.
void constantSequencesFolded(std::string* text) {
    const std::string plain = codeOnly(*text);
    std::set<std::string> constants = structNames(plain);
    static const std::regex kConst(
        "\\bconst\\s+(?:(?:lowp|mediump|highp)\\s+)?[A-Za-z_][A-Za-z0-9_]*\\s+([A-Za-z_][A-Za-z0-9_]*)");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kConst), end; m != end; ++m)
        constants.insert((*m)[1].str());
    const std::set<std::string>& types = basicTypes();
    auto constantOperand = [&](const std::string& e) {
        for (size_t k = 0; k < e.size();) {
            if (isWord(e[k]) && !(k > 0 && (isWord(e[k - 1]) || e[k - 1] == '.'))) {
                const std::string w = wordAt(e, k);
                const bool number = std::isdigit(static_cast<unsigned char>(w[0])) != 0;
                if (!number && !types.count(w) && !constants.count(w) && w != "true" && w != "false") return false;
                k += w.size();
                continue;
            }
            if (e.compare(k, 2, "++") == 0 || e.compare(k, 2, "--") == 0) return false;
            if (e[k] == '=' && !(k + 1 < e.size() && e[k + 1] == '=') &&
                !(k > 0 && (e[k - 1] == '=' || e[k - 1] == '!' || e[k - 1] == '<' || e[k - 1] == '>')))
                return false;
            ++k;
        }
        return true;
    };
    std::vector<std::pair<size_t, size_t>> blanks;
    for (size_t at = 0; at < plain.size(); ++at) {
        if (plain[at] != '(' && plain[at] != '[') continue;
        size_t before = at;
        while (before > 0 && isSpace(plain[before - 1])) --before;
        // A call's or a constructor's arguments are no sequence; an index
        // ("m[0, 1]") is one.
        if (plain[at] == '(' && before > 0 && (isWord(plain[before - 1]) || plain[before - 1] == ']')) continue;
        // The size of a declared array is a constant expression of the
        // grammar, which holds no sequence: a name after a word.
        if (plain[at] == '[' && before > 0 && isWord(plain[before - 1])) {
            size_t word = before;
            while (word > 0 && isWord(plain[word - 1])) --word;
            while (word > 0 && isSpace(plain[word - 1])) --word;
            if (word > 0 && isWord(plain[word - 1])) continue;
        }
        const size_t end = closing(plain, at);
        if (end == std::string::npos) break;
        // The commas at the group's own depth.
        std::vector<size_t> commas;
        int depth = 0;
        for (size_t k = at + 1; k < end; ++k) {
            if (plain[k] == '(' || plain[k] == '[' || plain[k] == '{') ++depth;
            if (plain[k] == ')' || plain[k] == ']' || plain[k] == '}') --depth;
            if (plain[k] == ',' && depth == 0) commas.push_back(k);
        }
        if (commas.empty()) continue;
        bool constant = true;
        size_t from = at + 1;
        for (size_t comma : commas) {
            constant = constant && constantOperand(plain.substr(from, comma - from));
            from = comma + 1;
        }
        if (constant) blanks.push_back({at + 1, commas.back() + 1});
    }
    for (const auto& b : blanks) blank(text, b.first, b.second);
}

// GLSL ES 1.00's grammar takes an array size after the type of a
// declaration ("float[2] x;"), which glslang leaves to ES 3.00: the size is
// moved after the name.
void esArrayTypesMoved(std::string* text) {
    const std::string plain = codeOnly(*text);
    static const std::regex kDeclaration(
        "\\b([A-Za-z_][A-Za-z0-9_]*)(\\s*\\[[^\\]\\[]{0,4096}\\])(\\s+)([A-Za-z_][A-Za-z0-9_]*)(\\s*)(?=[;),])");
    struct Edit {
        size_t at, length;
        std::string with;
    };
    std::vector<Edit> edits;
    static const std::set<std::string> notTypes = {"return", "else", "in", "out", "inout", "const", "uniform"};
    for (std::sregex_iterator m(plain.begin(), plain.end(), kDeclaration), end; m != end; ++m) {
        if (notTypes.count((*m)[1].str())) continue;
        const std::string with = (*m)[1].str() + (*m)[3].str() + (*m)[4].str() + (*m)[2].str() + (*m)[5].str();
        edits.push_back({size_t(m->position()), size_t(m->length()), with});
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    for (const Edit& e : edits) text->replace(e.at, e.length, e.with);
}

// GLSL 4.60 takes (and GL drivers take in every version) a semicolon at
// global scope that stands alone ("uniform int i;;"); glslang refuses it
// before 4.60. Such a semicolon, after another at global scope, is blanked.
void extraSemicolonsBlanked(std::string* text) {
    const std::string plain = codeOnly(*text);
    int depth = 0;
    char previous = ';';
    for (size_t at = 0; at < plain.size(); ++at) {
        const char c = plain[at];
        if (isSpace(c)) continue;
        if (c == '{' || c == '(' || c == '[') ++depth;
        if ((c == '}' || c == ')' || c == ']') && depth > 0) --depth;
        if (c == ';' && depth == 0 && previous == ';' && at > 0) {
            (*text)[at] = ' ';
            continue;
        }
        if (depth == 0 || c == '{') previous = c;
    }
}

// The body of a do-while loop is a scope of its own that ends before the
// loop's condition, even where it is a single statement; glslang ends it
// after the condition, so a name the body declares hides the outer one
// there. A body that is one plain statement is put between braces, on its
// own lines' characters, so that messages keep their lines.
void doBodiesScoped(std::string* text) {
    const std::string plain = codeOnly(*text);
    std::vector<std::pair<size_t, size_t>> bodies;  // the body's first character, its ';'
    for (size_t at = plain.find("do"); at != std::string::npos; at = plain.find("do", at + 2)) {
        if ((at > 0 && isWord(plain[at - 1])) || (at + 2 < plain.size() && isWord(plain[at + 2]))) continue;
        const size_t first = skipSpace(plain, at + 2);
        if (first >= plain.size() || plain[first] == '{' || plain[first] == ';') continue;
        const std::string lead = wordAt(plain, first);
        // A compound form (a loop, a selection) has scopes of its own.
        if (lead == "if" || lead == "for" || lead == "while" || lead == "do" || lead == "switch") continue;
        int depth = 0;
        size_t end = first;
        for (; end < plain.size(); ++end) {
            const char c = plain[end];
            if (c == '(' || c == '[' || c == '{') ++depth;
            if (c == ')' || c == ']' || c == '}') {
                if (depth == 0) break;
                --depth;
            }
            if (c == ';' && depth == 0) break;
        }
        if (end >= plain.size() || plain[end] != ';') continue;
        if (wordAt(plain, skipSpace(plain, end + 1)) != "while") continue;
        bodies.push_back({first, end});
    }
    for (auto it = bodies.rbegin(); it != bodies.rend(); ++it) {
        text->insert(it->second + 1, " }");
        text->insert(it->first, "{ ");
    }
}

// The preprocessor of GLSL (C's) gives a function-like macro of one
// parameter one empty argument where it is invoked with nothing between
// its parentheses; glslang counts no argument and fails. Such invocations
// are replaced by the macro's body with the parameter empty (a paste with
// it left to its other operand).
void emptyMacroArgumentsExpanded(std::string* text) {
    std::map<std::string, std::pair<std::string, std::string>> macros;  // name: parameter, body
    for (size_t at = 0; at < text->size();) {
        size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        Directive d;
        if (directiveOf(*text, at, end, &d) && d.kind == "define" && d.rest.size() > 1 && d.rest[0] == '(') {
            const size_t close = d.rest.find(')');
            const auto words = close == std::string::npos ? decltype(leadingWords(d.rest, 2)){}
                                                          : leadingWords(d.rest.substr(1, close - 1), 2);
            const std::string inside = close == std::string::npos ? std::string() : d.rest.substr(1, close - 1);
            if (words.size() == 1 && skipSpace(inside, words[0].second) == inside.size())
                macros[d.name] = {words[0].first, d.rest.substr(close + 1)};
        }
        at = end + 1;
    }
    if (macros.empty()) return;
    // Whether the text may call the macro with nothing between its
    // parentheses (the name, then "(" and ")" with only white space around
    // them): where it cannot, no line changes.
    const auto mayCallEmpty = [text](const std::string& name) {
        const auto space = [text](size_t k) {
            while (k < text->size() && std::strchr(" \t\n\v\f\r", (*text)[k]) && (*text)[k]) ++k;
            return k;
        };
        for (size_t at = text->find(name); at != std::string::npos; at = text->find(name, at + 1)) {
            size_t k = space(at + name.size());
            if (k >= text->size() || (*text)[k] != '(') continue;
            k = space(k + 1);
            if (k < text->size() && (*text)[k] == ')') return true;
        }
        return false;
    };
    for (const auto& [name, macro] : macros) {
        if (!mayCallEmpty(name)) continue;
        const std::regex invocation("\\b" + name + "\\s*\\(\\s*\\)");
        const std::regex parameter("\\s*##\\s*" + macro.first + "\\b|\\b" + macro.first + "\\s*##\\s*|\\b" +
                                   macro.first + "\\b");
        const std::string body = std::regex_replace(macro.second, parameter, "");
        // The directive's own line is left alone.
        std::string out;
        size_t at = 0;
        while (at < text->size()) {
            size_t lineEnd = text->find('\n', at);
            if (lineEnd == std::string::npos) lineEnd = text->size();
            std::string line = text->substr(at, lineEnd - at);
            const size_t first = line.find_first_not_of(" \t");
            Directive d;
            const bool defines = first != std::string::npos && line[first] == '#' &&
                                 directiveOf(line, 0, line.size(), &d) && d.kind == "define" && d.name == name;
            if (!defines) line = std::regex_replace(line, invocation, " " + body + " ");
            out += line;
            if (lineEnd < text->size()) out += '\n';
            at = lineEnd + 1;
        }
        *text = out;
    }
}

// glslang refuses names longer than 1,024 characters; desktop GLSL sets no
// limit. Each such name is replaced by a shorter one of its own.
void longNamesShortened(std::string* text) {
    std::map<std::string, std::string> names;
    std::string out;
    out.reserve(text->size());
    for (size_t at = 0; at < text->size();) {
        if (!isWord((*text)[at])) {
            out += (*text)[at++];
            continue;
        }
        const std::string w = wordAt(*text, at);
        at += w.size();
        if (w.size() <= 1000 || std::isdigit(static_cast<unsigned char>(w[0]))) {
            out += w;
            continue;
        }
        auto it = names.find(w);
        if (it == names.end()) it = names.emplace(w, w.substr(0, 64) + "_long" + std::to_string(names.size())).first;
        out += it->second;
    }
    *text = out;
}

// A structure's definition that declares nothing ("varying struct S {
// float f; };") declares the type alone: GL drivers let its storage
// qualifier go (with nothing to qualify), glslang checks it as a variable
// of the type. The qualifier is blanked.
void emptyDeclarationQualifiersBlanked(std::string* text) {
    if (text->find("struct") == std::string::npos) return;
    const std::string plain = codeOnly(*text);
    static const std::regex kForm(
        "\\b(varying|attribute|uniform|in|out|const)\\s+struct\\s+[A-Za-z_][A-Za-z0-9_]*\\s*\\{");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kForm), end; m != end; ++m) {
        const size_t open = plain.find('{', size_t(m->position()));
        const size_t close = closing(plain, open);
        if (close == std::string::npos) return;
        const size_t next = skipSpace(plain, close + 1);
        if (next < plain.size() && plain[next] == ';')
            blank(text, size_t(m->position()), size_t(m->position()) + size_t(m->length(1)));
    }
}

// GLSL 1.10 keeps functions and variables in name spaces of their own
// ("float foo(); const float foo = 1.0;"); glslang, as 1.20 does, in one.
// A variable (no uniform, attribute or varying, whose names the
// application reads) named after a function of the shader is renamed
// wherever its name is not followed by a parenthesis: in 1.10 that is
// every use of a variable and no call.
void separateNameSpaces(std::string* text) {
    const std::string plain = codeOnly(*text);
    std::set<std::string> functions;
    static const std::regex kFunction("(^|[;}])\\s*[A-Za-z_][A-Za-z0-9_]*\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*\\(");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kFunction), end; m != end; ++m)
        functions.insert((*m)[2].str());
    static const std::regex kVariable(
        "(^|[;{}])\\s*((?:const|uniform|attribute|varying)\\s+)?[A-Za-z_][A-Za-z0-9_]*\\s+([A-Za-z_][A-Za-z0-9_]*)"
        "\\s*(?=[=;\\[,])");
    std::set<std::string> renamed;
    for (std::sregex_iterator m(plain.begin(), plain.end(), kVariable), end; m != end; ++m) {
        const std::string qualifier = (*m)[2].matched ? (*m)[2].str() : std::string();
        if (functions.count((*m)[3].str()) && qualifier.compare(0, 5, "const") == 0) renamed.insert((*m)[3].str());
        if (functions.count((*m)[3].str()) && qualifier.empty()) renamed.insert((*m)[3].str());
    }
    for (const std::string& name : renamed) {
        const std::string code = codeOnly(*text);
        std::string out;
        for (size_t at = 0; at < text->size();) {
            if (!isWord((*text)[at]) || code[at] == ' ') {
                out += (*text)[at++];
                continue;
            }
            const std::string w = wordAt(*text, at);
            const size_t next = skipSpace(code, at + w.size());
            out += w == name && !(at > 0 && (*text)[at - 1] == '.') && (next >= code.size() || code[next] != '(')
                       ? w + "_variable"
                       : w;
            at += w.size();
        }
        *text = out;
    }
}

// One declaration's layout qualifiers: each list's span and items.
struct LayoutList {
    size_t open, close;                            // the parentheses
    std::vector<std::pair<size_t, size_t>> items;  // each item's span, inside
};

std::string itemName(const std::string& plain, const std::pair<size_t, size_t>& item) {
    size_t k = skipSpace(plain, item.first);
    return k < item.second ? wordAt(plain, k) : std::string();
}

// The layout lists of each statement of the text (split at ; { and }).
std::vector<std::vector<LayoutList>> statementLayouts(const std::string& plain) {
    std::vector<std::vector<LayoutList>> statements(1);
    for (size_t at = 0; at < plain.size(); ++at) {
        const char c = plain[at];
        if (c == ';' || c == '{' || c == '}') {
            if (!statements.back().empty()) statements.emplace_back();
            continue;
        }
        if (!isWord(c) || (at > 0 && isWord(plain[at - 1]))) continue;
        const std::string w = wordAt(plain, at);
        if (w != "layout") {
            at += w.size() - 1;
            continue;
        }
        const size_t open = skipSpace(plain, at + w.size());
        if (open >= plain.size() || plain[open] != '(') continue;
        const size_t close = closing(plain, open);
        if (close == std::string::npos) break;
        LayoutList list{open, close, {}};
        int depth = 0;
        size_t from = open + 1;
        for (size_t k = open + 1; k <= close; ++k) {
            if (plain[k] == '(') ++depth;
            if (plain[k] == ')' && k != close) --depth;
            if ((plain[k] == ',' && depth == 0) || k == close) {
                list.items.push_back({from, k});
                from = k + 1;
            }
        }
        statements.back().push_back(list);
        at = close;
    }
    return statements;
}

// Where a layout qualifier names one identifier more than once in a
// declaration (which GLSL 4.40 and GL_ARB_enhanced_layouts, and across
// layouts GLSL 4.20 and GL_ARB_shading_language_420pack, take), the last
// one holds: the earlier ones of a value are blanked (glslang keeps the
// first). A list left empty is blanked with its keyword.
void repeatedLayoutsLastHolds(std::string* text) {
    const std::string plain = codeOnly(*text);
    for (const std::vector<LayoutList>& statement : statementLayouts(plain)) {
        std::map<std::string, std::pair<size_t, size_t>> lastOf;  // name: (list, item)
        for (size_t l = 0; l < statement.size(); ++l)
            for (size_t i = 0; i < statement[l].items.size(); ++i) {
                const std::pair<size_t, size_t>& item = statement[l].items[i];
                if (plain.find('=', item.first) >= item.second) continue;
                lastOf[itemName(plain, item)] = {l, i};
            }
        for (size_t l = 0; l < statement.size(); ++l) {
            const LayoutList& list = statement[l];
            size_t dropped = 0;
            for (size_t i = 0; i < list.items.size(); ++i) {
                const std::pair<size_t, size_t>& item = list.items[i];
                if (plain.find('=', item.first) >= item.second) continue;
                const auto last = lastOf.find(itemName(plain, item));
                if (last == lastOf.end() || last->second == std::make_pair(l, i)) continue;
                // The item with the comma after it (the one before it for the last).
                if (i + 1 < list.items.size())
                    blank(text, item.first, list.items[i + 1].first);
                else
                    blank(text, i > 0 ? list.items[i - 1].second : item.first, item.second);
                ++dropped;
            }
            if (dropped == list.items.size()) {
                size_t keyword = list.open;
                while (keyword > 0 && !isWord(plain[keyword - 1])) --keyword;
                blank(text, keyword - std::string("layout").size(), list.close + 1);
            }
        }
    }
}

// ---- Text faults.

// A vertex attribute is a float, a floating-point vector or matrix before
// GLSL 1.30 and in GLSL ES 1.00 (GL_EXT_gpu_shader4 lets it hold integers).
std::string attributeTypeFault(const std::string& plain, const LanguageOf& l, bool gpuShader4) {
    if (l.stage != 0 || (!l.es && (l.version >= 130 || gpuShader4)) || (l.es && l.version >= 300) ||
        plain.find("attribute") == std::string::npos)
        return {};
    static const std::regex kAttribute(
        "\\battribute\\s+(?:(?:lowp|mediump|highp)\\s+)?(bool|int|uint|[biu]vec[234])\\b");
    std::smatch m;
    if (!std::regex_search(plain, m, kAttribute)) return {};
    return errorAt(
        plain, size_t(m.position()),
        "'attribute' : an attribute cannot be of type " + m[1].str() + " (only float, vectors and matrices of it)");
}

// From GLSL 1.30 on the interpolation qualifiers precede in, out, centroid
// in and centroid out only, never the deprecated varying.
std::string varyingInterpolationFault(const std::string& plain, const LanguageOf& l) {
    if (l.es || l.version < 130 || plain.find("varying") == std::string::npos) return {};
    static const std::regex kForm("\\b(smooth|flat|noperspective)\\s+(?:centroid\\s+)?varying\\b");
    std::smatch m;
    if (!std::regex_search(plain, m, kForm)) return {};
    return errorAt(plain, size_t(m.position()),
                   "'" + m[1].str() + "' : interpolation qualifiers do not apply to varying (use in or out)");
}

// The statements of the text, with their starts and brace depth.
struct Statement {
    size_t at;
    std::string text;
    int depth;
};

std::vector<Statement> statementsOf(const std::string& plain) {
    std::vector<Statement> out;
    int depth = 0;
    size_t from = 0;
    for (size_t at = 0; at < plain.size(); ++at) {
        const char c = plain[at];
        if (c == ';' || c == '{' || c == '}') {
            out.push_back({from, plain.substr(from, at - from), depth});
            if (c == '{') ++depth;
            if (c == '}' && depth > 0) --depth;
            from = at + 1;
        }
    }
    return out;
}

// Whether a declaration statement declares `name`: one of the declarators
// after its type (initializers and array sizes passed over).
bool declaresName(const std::string& text, const std::string& name, const std::set<std::string>& structs) {
    const auto words = leadingWords(text, 8);
    size_t k = 0;
    while (k < words.size() && !basicTypes().count(words[k].first) && !structs.count(words[k].first)) ++k;
    if (k == words.size()) return false;
    bool declarator = true;
    int depth = 0;
    for (size_t at = words[k].second; at < text.size();) {
        const char c = text[at];
        if (isWord(c)) {
            const std::string w = wordAt(text, at);
            if (declarator && depth == 0 && w == name) return true;
            declarator = false;
            at += w.size();
            continue;
        }
        if (c == '(' || c == '[') ++depth;
        if ((c == ')' || c == ']') && depth > 0) --depth;
        if (c == ',' && depth == 0) declarator = true;
        ++at;
    }
    return false;
}

// Inside a function, `precise` redeclares only a variable of the same scope
// (a parameter for the function's outermost block): one of an enclosing
// scope cannot be made precise there, as its other uses would not be.
std::string preciseOuterScopeFault(const std::string& plain) {
    if (plain.find("precise") == std::string::npos) return {};
    const std::set<std::string> structs = structNames(plain);
    const std::vector<Statement> statements = statementsOf(plain);
    for (size_t k = 0; k < statements.size(); ++k) {
        const Statement& s = statements[k];
        if (s.depth == 0) continue;
        const auto words = leadingWords(s.text, 3);
        if (words.size() != 2 || words[0].first != "precise" || skipSpace(s.text, words[1].second) != s.text.size())
            continue;
        const std::string& name = words[1].first;
        if (basicTypes().count(name) || structs.count(name)) continue;
        bool declared = false;
        for (size_t j = k; j-- > 0 && !declared;) {
            const Statement& t = statements[j];
            if (t.depth == s.depth) declared = declaresName(t.text, name, structs);
            if (t.depth >= s.depth) continue;
            // The block's opening: a function's header names its parameters.
            const size_t open = t.depth == 0 ? t.text.find('(') : std::string::npos;
            const size_t close = open == std::string::npos ? open : closing(t.text, open);
            for (size_t at = open; close != std::string::npos && at < close && !declared; ++at)
                if (isWord(t.text[at]) && (at == 0 || !isWord(t.text[at - 1]))) declared = wordAt(t.text, at) == name;
            break;
        }
        if (!declared)
            return errorAt(plain, s.at + skipSpace(s.text, 0),
                           "'" + name + "' : a variable of an outer scope cannot be redeclared precise in this one");
    }
    return {};
}

// A constant expression of GLSL 1.10 holds no call of a function: only
// literals, constant variables, constructors and operators (built-in
// functions join them in 1.20).
std::string constantCallFault(const std::string& plain, const LanguageOf& l) {
    if (l.es || l.version >= 120) return {};
    const std::set<std::string> structs = structNames(plain);
    static const std::regex kCall("\\b([A-Za-z_][A-Za-z0-9_]*)\\s*\\(");
    for (const Statement& s : statementsOf(plain)) {
        const auto words = leadingWords(s.text, 4);
        size_t type = 1;
        if (words.size() > 1 && isPrecision(words[1].first)) ++type;
        if (words.size() < type + 2 || words[0].first != "const") continue;
        const size_t equals = s.text.find('=', words[type + 1].second);
        if (equals == std::string::npos) continue;
        const std::string value = s.text.substr(equals + 1);
        for (std::sregex_iterator c(value.begin(), value.end(), kCall), end; c != end; ++c) {
            const std::string name = (*c)[1].str();
            if (basicTypes().count(name) || structs.count(name)) continue;
            return errorAt(plain, s.at,
                           "'" + name +
                               "' : a constant expression of GLSL 1.10 calls no function "
                               "(the initializer of a const variable)");
        }
    }
    return {};
}

// From GLSL 1.20 on functions are declared at global scope only.
std::string localPrototypeFault(const std::string& plain, const LanguageOf& l) {
    if (l.es || l.version < 120) return {};
    const std::set<std::string> structs = structNames(plain);
    for (const Statement& s : statementsOf(plain)) {
        if (s.depth == 0) continue;
        const auto words = leadingWords(s.text, 3);
        const size_t type = !words.empty() && isPrecision(words[0].first) ? 1 : 0;
        if (words.size() < type + 2) continue;
        // TYPE NAME ( ... ) and nothing after the parenthesis.
        const size_t open = skipSpace(s.text, words[type + 1].second);
        if (open >= s.text.size() || s.text[open] != '(') continue;
        const size_t close = closing(s.text, open);
        if (close == std::string::npos || skipSpace(s.text, close + 1) != s.text.size()) continue;
        if (!basicTypes().count(words[type].first) && !structs.count(words[type].first)) continue;
        return errorAt(plain, s.at,
                       "'" + words[type + 1].first + "' : a function cannot be declared inside a function");
    }
    return {};
}

// Before GLSL 4.20 (and GL_ARB_shading_language_420pack) the qualifiers of
// a parameter come in a strict order: const, then in, out or inout, then
// the precision.
std::string parameterOrderFault(const std::string& plain, const LanguageOf& l, bool pack420) {
    if (l.es || l.version >= 420 || pack420) return {};
    if (plain.find("const") == std::string::npos && plain.find("lowp") == std::string::npos &&
        plain.find("mediump") == std::string::npos && plain.find("highp") == std::string::npos)
        return {};
    // The first pair out of order after a parenthesis or a comma, word by
    // word (a regular expression tried at every place of a long shader
    // cost more than the parse).
    for (size_t at = plain.find_first_of("(,"); at != std::string::npos; at = plain.find_first_of("(,", at + 1)) {
        const size_t first = skipSpace(plain, at + 1);
        const std::string a = wordAt(plain, first);
        const size_t second = skipSpace(plain, first + a.size());
        if (a.empty() || second == first + a.size()) continue;
        const std::string b = wordAt(plain, second);
        const bool precision = a == "lowp" || a == "mediump" || a == "highp";
        const bool direction = a == "in" || a == "out" || a == "inout";
        if ((precision && (b == "const" || b == "in" || b == "out" || b == "inout")) || (direction && b == "const"))
            return errorAt(
                plain, at,
                "'" + a + "' : the qualifiers of a parameter come in the order const, in/out/inout, precision");
    }
    return {};
}

// The size of an array is a scalar integer constant expression (glslang
// takes a vector's first component).
std::string vectorArraySizeFault(const std::string& plain) {
    // The pattern runs only where a bracket opens on a vector or matrix
    // type's name.
    bool typeInBrackets = false;
    for (size_t at = plain.find('['); at != std::string::npos && !typeInBrackets; at = plain.find('[', at + 1)) {
        const size_t word = skipSpace(plain, at + 1);
        for (const char* type : {"vec", "bvec", "ivec", "uvec", "mat", "dmat"})
            if (plain.compare(word, std::strlen(type), type) == 0) typeInBrackets = true;
    }
    if (!typeInBrackets) return {};
    static const std::regex kVector("\\[\\s*(?:[biu]?vec[234]|d?mat[234](?:x[234])?)\\s*\\(");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kVector), end; m != end; ++m) {
        const size_t open = plain.find('(', size_t(m->position()));
        const size_t close = closing(plain, open);
        if (close == std::string::npos) continue;
        const size_t next = skipSpace(plain, close + 1);
        if (next < plain.size() && plain[next] == ']')
            return errorAt(plain, size_t(m->position()),
                           "'[]' : an array size or index is a scalar integer expression, not a vector");
    }
    return {};
}

// Layouts are declared at global scope (and on block members), never on a
// function's parameter.
std::string parameterLayoutFault(const std::string& plain) {
    // The pattern runs only where "layout" follows a parenthesis or comma.
    bool afterList = false;
    for (size_t at = plain.find("layout"); at != std::string::npos && !afterList; at = plain.find("layout", at + 1)) {
        size_t before = at;
        while (before > 0 && isSpace(plain[before - 1])) --before;
        afterList = before > 0 && (plain[before - 1] == '(' || plain[before - 1] == ',');
    }
    if (!afterList) return {};
    static const std::regex kForm("[(,]\\s*layout\\s*\\(");
    std::smatch m;
    if (!std::regex_search(plain, m, kForm)) return {};
    return errorAt(plain, size_t(m.position()), "'layout' : a function parameter takes no layout qualifier");
}

// Names starting with gl_ are reserved: a shader declares no structure of
// such a name.
std::string reservedStructNameFault(const std::string& plain) {
    if (plain.find("struct") == std::string::npos) return {};
    static const std::regex kForm("\\bstruct\\s+(gl_[A-Za-z0-9_]*)");
    std::smatch m;
    if (!std::regex_search(plain, m, kForm)) return {};
    return errorAt(plain, size_t(m.position()), "'" + m[1].str() + "' : names starting with gl_ are reserved");
}

// Several layout qualifiers in one declaration take GLSL 4.20 or
// GL_ARB_shading_language_420pack; one identifier twice in one layout takes
// GLSL 4.40 or GL_ARB_enhanced_layouts; a geometry shader's input layout
// names one primitive.
std::string layoutRepeatFault(const std::string& plain, const LanguageOf& l, bool pack420, bool enhanced) {
    static const std::set<std::string> primitives = {"points", "lines", "lines_adjacency", "triangles",
                                                     "triangles_adjacency"};
    for (const std::vector<LayoutList>& statement : statementLayouts(plain)) {
        if (statement.empty()) continue;
        if (statement.size() > 1 && !l.es && l.version < 420 && !pack420)
            return errorAt(plain, statement[1].open,
                           "'layout' : more than one layout qualifier in a declaration needs GLSL 4.20 or "
                           "GL_ARB_shading_language_420pack");
        for (const LayoutList& list : statement) {
            std::set<std::string> seen;
            int primitive = 0;
            for (const auto& item : list.items) {
                const std::string name = itemName(plain, item);
                if (l.stage == 1 && primitives.count(name) && ++primitive > 1)
                    return errorAt(plain, list.open,
                                   "'" + name + "' : a geometry shader's input layout names one primitive");
                if (!name.empty() && !seen.insert(name).second && !l.es && l.version < 440 && !enhanced)
                    return errorAt(plain, list.open,
                                   "'" + name +
                                       "' : an identifier twice in one layout needs GLSL 4.40 or "
                                       "GL_ARB_enhanced_layouts");
            }
        }
    }
    return {};
}

// A redeclared built-in block keeps its instance name (gl_in of the
// geometry and tessellation inputs), and no member of it is redeclared
// outside it afterwards.
std::string perVertexRedeclarationFault(const std::string& plain, const LanguageOf& l) {
    if (plain.find("gl_PerVertex") == std::string::npos) return {};
    static const std::regex kBlock("\\b(in|out)\\s+gl_PerVertex\\s*\\{");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kBlock), end; m != end; ++m) {
        const size_t open = plain.find('{', size_t(m->position()));
        const size_t close = closing(plain, open);
        if (close == std::string::npos) break;
        const size_t next = skipSpace(plain, close + 1);
        const bool input = (*m)[1].str() == "in";
        if (input && (l.stage == 1 || l.stage == 4 || l.stage == 5) && next < plain.size() && plain[next] == ';')
            return errorAt(plain, size_t(m->position()),
                           "'gl_PerVertex' : the redeclared input block keeps its instance name gl_in");
        static const std::regex kMember("\\b(gl_[A-Za-z0-9_]+)\\s*(?:\\[[^\\]]{0,4096}\\])?\\s*;");
        const std::string body = plain.substr(open + 1, close - open - 1);
        for (std::sregex_iterator n(body.begin(), body.end(), kMember); n != end; ++n) {
            const std::regex later("(^|[;}])\\s*(?:[A-Za-z_]+\\s+)*" + (*m)[1].str() + "\\s+[A-Za-z0-9_]+\\s+" +
                                   (*n)[1].str() + "\\b");
            std::smatch again;
            const std::string rest = plain.substr(close + 1);
            if (std::regex_search(rest, again, later))
                return errorAt(
                    plain, close + 1 + size_t(again.position()),
                    "'" + (*n)[1].str() + "' : a member of the redeclared gl_PerVertex block is redeclared outside it");
        }
    }
    return {};
}

// GLSL's preprocessor has no # operator (only ## from 1.30 and ES 3.00
// on): a macro defined with one fails, unless its definition stands in a
// group the conditional directives leave out (#ifdef and #ifndef of the
// text's own macros, #if of 0 or 1; a group of any other condition is not
// judged).
std::string stringizingFault(const std::string& text) {
    const std::string plain = codeOnly(text, true);
    std::string fault;
    walkConditionalGroups(plain, [&](size_t at, size_t, bool directive, const Directive& d, bool active) {
        if (!directive || d.kind != "define" || !active) return true;
        const size_t close = !d.rest.empty() && d.rest[0] == '(' ? d.rest.find(')') : std::string::npos;
        const std::string body = close == std::string::npos ? std::string() : d.rest.substr(close + 1);
        for (size_t k = 0; k < body.size(); ++k) {
            if (body[k] != '#') continue;
            if (k + 1 < body.size() && body[k + 1] == '#') {
                ++k;
                continue;
            }
            fault = errorAt(plain, at, "'#' : GLSL's preprocessor has no stringizing operator");
            return false;
        }
        return true;
    });
    return fault;
}

// Location layouts are for in and out (GL_ARB_explicit_attrib_location),
// not for the deprecated attribute.
std::string attributeLayoutFault(const std::string& plain) {
    if (plain.find("attribute") == std::string::npos) return {};
    static const std::regex kForm("\\blayout\\s*\\([^)]{0,4096}\\)\\s*(?:[A-Za-z_]+\\s+)*attribute\\b");
    std::smatch m;
    if (!std::regex_search(plain, m, kForm)) return {};
    return errorAt(plain, size_t(m.position()), "'layout' : an attribute takes no layout qualifier (declare it in)");
}

// The memory qualifiers are for images and storage blocks: no member of a
// uniform block takes one.
std::string uniformBlockMemoryFault(const std::string& plain) {
    if (plain.find("uniform") == std::string::npos ||
        (plain.find("readonly") == std::string::npos && plain.find("writeonly") == std::string::npos &&
         plain.find("coherent") == std::string::npos && plain.find("volatile") == std::string::npos &&
         plain.find("restrict") == std::string::npos))
        return {};
    static const std::regex kBlock("\\buniform\\s+[A-Za-z_][A-Za-z0-9_]*\\s*\\{");
    static const std::regex kMemory("\\b(readonly|writeonly|coherent|volatile|restrict)\\b");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kBlock), end; m != end; ++m) {
        const size_t open = plain.find('{', size_t(m->position()));
        const size_t close = closing(plain, open);
        if (close == std::string::npos) break;
        const std::string body = plain.substr(open, close - open);
        std::smatch q;
        if (std::regex_search(body, q, kMemory))
            return errorAt(plain, open + size_t(q.position()),
                           "'" + q[1].str() + "' : a member of a uniform block takes no memory qualifier");
    }
    return {};
}

// The sample qualifier (GLSL 4.00, GL_ARB_gpu_shader5, GLSL ES 3.20) is
// for inputs and outputs only; before it, sample is a name like any.
std::string sampleUniformFault(const std::string& plain, const LanguageOf& l, bool gpuShader5) {
    if (l.es ? l.version < 320 : l.version < 400 && !gpuShader5) return {};
    // Both forms have the word before a blank.
    bool sampleWord = false;
    for (size_t at = plain.find("sample"); at != std::string::npos && !sampleWord; at = plain.find("sample", at + 1))
        sampleWord = at + 6 < plain.size() && isSpace(plain[at + 6]);
    if (!sampleWord) return {};
    static const std::regex kForm(
        "\\bsample\\s+(?:(?:lowp|mediump|highp)\\s+)?uniform\\b|\\buniform\\s+sample\\s+[A-Za-z_][A-Za-z0-9_]*\\s+[A-"
        "Za-z_]");
    std::smatch m;
    if (!std::regex_search(plain, m, kForm)) return {};
    return errorAt(plain, size_t(m.position()), "'sample' : a uniform takes no sample qualifier");
}

// A capture offset is a multiple of 4, of 8 where what it places holds
// doubles (glslang checks variables and members, not whole blocks).
std::string blockCaptureOffsetFault(const std::string& plain) {
    // The block pattern's bounded runs make a search slow, and building it
    // was a twentieth of a short shader test's process: only text that
    // names an offset builds and searches it.
    if (plain.find("xfb_offset") == std::string::npos) return {};
    static const std::regex kBlock(
        "\\blayout\\s*\\([^)]{0,4096}\\bxfb_offset\\s*=\\s*(\\d+)[^)]{0,4096}\\)\\s*out\\s+[A-Za-z_][A-Za-z0-9_]*\\s*"
        "\\{");
    static const std::regex kDouble("\\b(double|dvec[234]|dmat[234](x[234])?)\\b");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kBlock), end; m != end; ++m) {
        const long offset = std::stol((*m)[1].str());
        const size_t open = plain.find('{', size_t(m->position()));
        const size_t close = closing(plain, open);
        if (close == std::string::npos) break;
        const long align = std::regex_search(plain.substr(open, close - open), kDouble) ? 8 : 4;
        if (offset % align)
            return errorAt(plain, size_t(m->position()),
                           "'xfb_offset' : " + std::to_string(offset) + " is not a multiple of the block's alignment " +
                               std::to_string(align));
    }
    return {};
}

// GLSL ES 3.00 takes "#pragma STDGL invariant(all)" in vertex shaders only.
std::string esFragmentInvariantAllFault(const std::string& text, const LanguageOf& l) {
    if (!l.es || l.version < 300 || l.stage != 2) return {};
    const std::string plain = codeOnly(text, true);
    static const std::regex kPragma("(^|\\n)[ \\t]*#[ \\t]*pragma[ \\t]+STDGL[ \\t]+invariant[ \\t]*\\([ \\t]*all");
    std::smatch m;
    if (!std::regex_search(plain, m, kPragma)) return {};
    return errorAt(plain, size_t(m.position()) + 1,
                   "'invariant' : #pragma STDGL invariant(all) is for vertex shaders only in GLSL ES 3.00");
}

// GL_ARB_shading_language_420pack: each element of a matrix's initializer
// list initializes a column, of the column's type (glslang takes vectors
// of other sizes).
std::string matrixInitializerFault(const std::string& plain) {
    // The pattern runs only where an initializer list follows an '='.
    bool list = false;
    for (size_t at = plain.find('{'); at != std::string::npos && !list; at = plain.find('{', at + 1)) {
        size_t before = at;
        while (before > 0 && isSpace(plain[before - 1])) --before;
        list = before > 0 && plain[before - 1] == '=';
    }
    if (!list) return {};
    static const std::regex kDeclaration("\\b(d?)mat([234])(?:x([234]))?\\s+[A-Za-z_][A-Za-z0-9_]*\\s*=\\s*\\{");
    static const std::regex kColumn("^\\s*(d?)vec([234])\\s*\\(");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kDeclaration), end; m != end; ++m) {
        const int rows = std::stoi((*m)[(*m)[3].matched ? 3 : 2].str());
        const size_t open = plain.find('{', size_t(m->position()));
        const size_t close = closing(plain, open);
        if (close == std::string::npos) break;
        int depth = 0;
        size_t from = open + 1;
        for (size_t k = open + 1; k <= close; ++k) {
            const char c = plain[k];
            if (c == '(' || c == '{' || c == '[') ++depth;
            if ((c == ')' || c == '}' || c == ']') && k != close) --depth;
            if ((c == ',' && depth == 0) || k == close) {
                std::smatch column;
                const std::string element = plain.substr(from, k - from);
                if (std::regex_search(element, column, kColumn) && std::stoi(column[2].str()) != rows)
                    return errorAt(plain, from,
                                   "'{}' : a column of " + std::to_string(rows) +
                                       " components initialized by a vector of " + column[2].str());
                from = k + 1;
            }
        }
    }
    return {};
}

// GLSL ES 1.00 6.1: a function's declarations and its definition agree on
// the precision of what it returns (the default precision where none is
// written).
std::string esReturnPrecisionFault(const std::string& plain, const LanguageOf& l) {
    if (!l.es) return {};
    static const std::regex kFunction(
        "(^|[;}])\\s*(?:(lowp|mediump|highp)\\s+)?(float|int|[iu]?vec[234]|mat[234])\\s+([A-Za-z_][A-Za-z0-9_]*)"
        "\\s*\\(([^)]{0,4096})\\)\\s*(?=[;{])");
    static const std::regex kDefault("\\bprecision\\s+(lowp|mediump|highp)\\s+(float|int)\\s*;");
    std::map<std::string, std::string> defaults = {{"float", l.stage == 0 ? "highp" : ""},
                                                   {"int", l.stage == 0 ? "highp" : "mediump"}};
    std::map<std::string, std::string> seen;  // name and parameters: precision
    // The default precisions in force at each point: read in order.
    std::vector<std::pair<size_t, std::pair<std::string, std::string>>> changes;
    for (std::sregex_iterator d(plain.begin(), plain.end(), kDefault), end; d != end; ++d)
        changes.push_back({size_t(d->position()), {(*d)[2].str(), (*d)[1].str()}});
    size_t next = 0;
    int depth = 0;
    size_t scanned = 0;
    for (std::sregex_iterator m(plain.begin(), plain.end(), kFunction), end; m != end; ++m) {
        const size_t at = size_t(m->position()) + size_t(m->length(1));
        for (; scanned < at; ++scanned) {
            if (plain[scanned] == '{') ++depth;
            if (plain[scanned] == '}' && depth > 0) --depth;
        }
        if (depth != 0) continue;
        for (; next < changes.size() && changes[next].first < at; ++next)
            defaults[changes[next].second.first] = changes[next].second.second;
        const std::string type = (*m)[3].str();
        const std::string base = type.find("int") != std::string::npos || type[0] == 'i' ? "int" : "float";
        const std::string precision = (*m)[2].matched ? (*m)[2].str() : defaults[base];
        std::string parameters = (*m)[5].str();
        parameters.erase(std::remove_if(parameters.begin(), parameters.end(), isSpace), parameters.end());
        const std::string key = (*m)[4].str() + "(" + parameters + ")";
        const auto it = seen.find(key);
        if (it == seen.end())
            seen[key] = precision;
        else if (it->second != precision)
            return errorAt(plain, at,
                           "'" + (*m)[4].str() + "' : declared returning " + (it->second.empty() ? "no" : it->second) +
                               " precision, defined with " + (precision.empty() ? "none" : precision));
    }
    return {};
}

// The unary + operates on integer and floating-point scalars, vectors and
// matrices (glslang leaves no trace of it in the tree): not on a void
// function's value, nor on an array as a whole.
std::string unaryPlusFault(const std::string& plain) {
    static const std::string kBefore = "(,=?:{};!-*/<>&|^%[~";
    // Where a '+' of the text is unary and reads a name: the names of void
    // functions and arrays are gathered only for text that has one.
    const auto unaryAt = [&plain](size_t at, size_t& operand) {
        if (plain[at] != '+' || (at + 1 < plain.size() && (plain[at + 1] == '+' || plain[at + 1] == '=')) ||
            (at > 0 && plain[at - 1] == '+'))
            return false;
        size_t before = at;
        while (before > 0 && isSpace(plain[before - 1])) --before;
        const bool unary =
            before == 0 || kBefore.find(plain[before - 1]) != std::string::npos ||
            (before >= 6 && plain.compare(before - 6, 6, "return") == 0 && (before == 6 || !isWord(plain[before - 7])));
        operand = skipSpace(plain, at + 1);
        return unary && operand < plain.size() && isWord(plain[operand]);
    };
    bool any = false;
    for (size_t at = plain.find('+'), operand; at != std::string::npos && !any; at = plain.find('+', at + 1))
        any = unaryAt(at, operand);
    if (!any) return {};
    std::set<std::string> voids, arrays;
    static const std::regex kVoid("\\bvoid\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*\\(");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kVoid), end; m != end; ++m) voids.insert((*m)[1].str());
    static const std::regex kArray(
        "\\b[A-Za-z_][A-Za-z0-9_]*\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*\\[[^\\]]{0,4096}\\]\\s*[;,=)]");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kArray), end; m != end; ++m) arrays.insert((*m)[1].str());
    if (voids.empty() && arrays.empty()) return {};
    for (size_t at = 0; at < plain.size(); ++at) {
        size_t operand;
        if (!unaryAt(at, operand)) continue;
        const std::string name = wordAt(plain, operand);
        const size_t next = skipSpace(plain, operand + name.size());
        const char follows = next < plain.size() ? plain[next] : '\0';
        if (follows == '(' && voids.count(name)) return errorAt(plain, at, "'+' : the value of '" + name + "' is void");
        if (follows != '(' && follows != '[' && follows != '.' && arrays.count(name))
            return errorAt(plain, at, "'+' : '" + name + "' is an array, which no arithmetic operator takes whole");
    }
    return {};
}

// ---- Tree faults.

class TreeRules : public TIntermTraverser {
public:
    TreeRules(const LanguageOf& l, const TBuiltInResource& limits, bool gpuShader5, bool pack420,
              const std::string& plain, const std::string& withDirectives)
        : l_(l),
          limits_(limits),
          gpuShader5_(gpuShader5),
          pack420_(pack420),
          plain_(plain),
          withDirectives_(withDirectives) {}
    std::string fault;

    bool visitSelection(TVisit, TIntermSelection* node) override {
        // GLSL 1.10: the second and third operands of ?: are of any type but
        // an array.
        if (!l_.es && l_.version < 120 && node->getBasicType() != EbtVoid && node->getType().isArray())
            report(node->getLoc(), "'?:' : the second and third operands cannot be arrays in GLSL 1.10");
        return fault.empty();
    }

    bool visitBinary(TVisit, TIntermBinary* node) override {
        const TIntermTyped* left = node->getLeft();
        const TType& type = left->getType();
        if (node->getOp() == EOpIndexDirect && type.isArray() && node->getRight()->getAsConstantUnion()) {
            const long long index = node->getRight()->getAsConstantUnion()->getConstArray()[0].getIConst();
            const TIntermSymbol* symbol = left->getAsSymbolNode();
            // An array sized after an element was read: the size holds the
            // element.
            if (type.isSizedArray() && index >= type.getOuterArraySize())
                report(node->getLoc(), "'[]' : index " + std::to_string(index) + " is past the array's size " +
                                           std::to_string(type.getOuterArraySize()));
            // An implicitly sized gl_TexCoord grows to gl_MaxTextureCoords.
            else if (symbol && symbol->getName() == "gl_TexCoord" && index >= limits_.maxTextureCoords)
                report(node->getLoc(),
                       "'gl_TexCoord' : index " + std::to_string(index) + " is not below gl_MaxTextureCoords");
        }
        // Before GLSL 4.00 (GL_ARB_gpu_shader5) and in GLSL ES 3.00 an array
        // of uniform blocks is indexed by constant expressions.
        if (node->getOp() == EOpIndexIndirect && type.isArray() && type.getBasicType() == EbtBlock &&
            type.getQualifier().storage == EvqUniform && !gpuShader5_ &&
            ((!l_.es && l_.version < 400) || (l_.es && l_.version < 310)))
            report(node->getLoc(), "'[]' : an array of uniform blocks is indexed by a constant expression");
        return fault.empty();
    }

    bool visitBranch(TVisit, TIntermBranch* node) override {
        // Before GLSL 4.20 (GL_ARB_shading_language_420pack) no implicit
        // conversion applies to a returned value. glslang converts it, as
        // it converts a constructor's argument: the text after the return
        // tells them apart.
        const TIntermUnary* conversion = node->getExpression() ? node->getExpression()->getAsUnaryNode() : nullptr;
        if (node->getFlowOp() == EOpReturn && conversion && !l_.es && l_.version < 420 && !pack420_ &&
            conversion->getOp() >= EOpConvInt8ToBool && conversion->getOp() <= EOpConvDoubleToFloat &&
            !constructedAt(node->getLoc()))
            report(node->getLoc(),
                   "'return' : a value of another type is not converted (GLSL 4.20 and "
                   "GL_ARB_shading_language_420pack convert it)");
        return fault.empty();
    }

    bool visitSwitch(TVisit, TIntermSwitch* node) override {
        // Before GLSL 4.00 (and in ES) no conversion joins int and uint: the
        // case labels are of the selector's type.
        if (l_.es || l_.version < 400) {
            const TBasicType selector = node->getCondition()->getAsTyped()->getBasicType();
            for (TIntermNode* s : node->getBody()->getSequence()) {
                const TIntermBranch* b = s->getAsBranchNode();
                if (!b || b->getFlowOp() != EOpCase || !b->getExpression()) continue;
                if (b->getExpression()->getBasicType() != selector) {
                    report(b->getLoc(), "'case' : the label's type differs from the selector's (int and uint)");
                    break;
                }
            }
        }
        return fault.empty();
    }

    bool visitAggregate(TVisit visit, TIntermAggregate* node) override {
        // A parameter of a function's definition is named, since its body
        // could not read it otherwise (a prototype may leave names out).
        // glslang keeps the unnamed one as a nameless symbol.
        if (visit == EvPreVisit && node->getOp() == EOpFunction && !node->getSequence().empty()) {
            const TIntermAggregate* parameters = node->getSequence()[0]->getAsAggregate();
            if (parameters && parameters->getOp() == EOpParameters)
                for (TIntermNode* p : parameters->getSequence()) {
                    const TIntermSymbol* symbol = p->getAsSymbolNode();
                    if (!symbol || !symbol->getName().empty()) continue;
                    const std::string name = node->getName().c_str();
                    report(symbol->getLoc(),
                           "'" + name.substr(0, name.find('(')) + "' : formal parameter lacks a name");
                    break;
                }
        }
        return fault.empty();
    }

private:
    // Whether the return at `loc` hands back a constructor's value (or its
    // text is not found where the location says).
    bool constructedAt(const TSourceLoc& loc) const {
        size_t at = 0;
        for (int line = 1; line < loc.line && at != std::string::npos; ++line) {
            at = plain_.find('\n', at);
            if (at != std::string::npos) ++at;
        }
        if (at == std::string::npos || loc.column < 1) return true;
        at += size_t(loc.column - 1);
        if (plain_.compare(at, 6, "return") != 0) return true;
        static const std::regex kCalled("^return\\s*\\(*\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*\\(");
        const size_t end = plain_.find(';', at);
        const std::string statement = plain_.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::smatch called;
        if (!std::regex_search(statement, called, kCalled)) return false;
        // The called name may be a macro standing for the type (a shader
        // that picks its types by #define): its replacement's first word is
        // followed, a few names deep.
        std::string name = called[1].str();
        for (int depth = 0; depth < 8; ++depth) {
            if (isTypeName(name)) return true;
            const std::regex definition("(^|\\n)[ \\t]*#[ \\t]*define[ \\t]+" + name +
                                        "[ \\t]+\\(*[ \\t]*([A-Za-z_][A-Za-z0-9_]*)");
            std::smatch m;
            if (!std::regex_search(withDirectives_, m, definition)) return false;
            name = m[2].str();
        }
        return false;
    }
    static bool isTypeName(const std::string& word) {
        static const std::regex kType("float|int|uint|bool|double|[ibud]?vec[234]|d?mat[234](?:x[234])?");
        return std::regex_match(word, kType);
    }
    void report(const TSourceLoc& loc, const std::string& what) {
        if (fault.empty()) fault = "ERROR: 0:" + std::to_string(loc.line) + ": " + what + "\n";
    }
    LanguageOf l_;
    const TBuiltInResource& limits_;
    bool gpuShader5_;
    bool pack420_;
    const std::string& plain_;
    const std::string& withDirectives_;  // the same text, its #define lines kept
};

}  // namespace

bool wholeWordAt(const std::string& text, size_t at, size_t n) {
    return (at == 0 || !isWord(text[at - 1])) && (at + n >= text.size() || !isWord(text[at + n]));
}

bool hasWord(const std::string& text, const char* word) {
    const size_t n = std::strlen(word);
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        if (wholeWordAt(text, at, n)) return true;
    return false;
}

bool namesExtensionEnabled(const std::string& text, const char* name, bool wholeBehaviour) {
    const size_t nameLength = std::strlen(name);
    auto blanks = [&](size_t at) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        return at;
    };
    for (size_t hash = text.find('#'); hash != std::string::npos; hash = text.find('#', hash + 1)) {
        size_t at = blanks(hash + 1);
        if (text.compare(at, 9, "extension") != 0) continue;
        const size_t named = blanks(at + 9);
        if (named == at + 9 || text.compare(named, nameLength, name) != 0) continue;
        at = blanks(named + nameLength);
        if (at == text.size() || text[at] != ':') continue;
        at = blanks(at + 1);
        for (const char* behaviour : {"enable", "require", "warn"}) {
            const size_t n = std::strlen(behaviour);
            if (text.compare(at, n, behaviour) == 0 &&
                (!wholeBehaviour || at + n == text.size() || !isWord(text[at + n])))
                return true;
        }
    }
    return false;
}

void languageRewrites(std::string* text, const LanguageOf& l) {
    if (text->find("()") != std::string::npos || text->find("( )") != std::string::npos)
        emptyMacroArgumentsExpanded(text);
    // GLSL ES bounds names at 1,024 characters, as glslang does.
    if (!l.es) longNamesShortened(text);
    if (!l.es && l.version < 120) embeddedStructsHoisted(text);
    if (!l.es && l.version < 120) separateNameSpaces(text);
    if (l.es ? l.version < 300 : l.version < 120) constantSequencesFolded(text);
    if (l.es && l.version < 300) esArrayTypesMoved(text);
    extraSemicolonsBlanked(text);
    if (text->find("do") != std::string::npos) doBodiesScoped(text);
    if (!l.es) emptyDeclarationQualifiersBlanked(text);
    repeatedLayoutsLastHolds(text);
}

std::string languageTextFaults(const std::string& text, const LanguageOf& l) {
    const std::string plain = activeCodeOnly(text);
    const bool pack420 = enables(text, "GL_ARB_shading_language_420pack");
    const bool enhanced = enables(text, "GL_ARB_enhanced_layouts");
    std::string fault = stringizingFault(text);
    if (fault.empty()) fault = attributeTypeFault(plain, l, enables(text, "GL_EXT_gpu_shader4"));
    if (fault.empty()) fault = varyingInterpolationFault(plain, l);
    if (fault.empty()) fault = constantCallFault(plain, l);
    if (fault.empty()) fault = localPrototypeFault(plain, l);
    if (fault.empty()) fault = parameterOrderFault(plain, l, pack420);
    if (fault.empty()) fault = vectorArraySizeFault(plain);
    if (fault.empty()) fault = parameterLayoutFault(plain);
    if (fault.empty()) fault = reservedStructNameFault(plain);
    if (fault.empty()) fault = layoutRepeatFault(plain, l, pack420, enhanced);
    if (fault.empty()) fault = perVertexRedeclarationFault(plain, l);
    if (fault.empty() && !l.es) fault = attributeLayoutFault(plain);
    if (fault.empty()) fault = uniformBlockMemoryFault(plain);
    if (fault.empty())
        fault =
            sampleUniformFault(plain, l, enables(text, "GL_ARB_gpu_shader5") || enables(text, "GL_EXT_gpu_shader5"));
    if (fault.empty()) fault = blockCaptureOffsetFault(plain);
    if (fault.empty()) fault = esFragmentInvariantAllFault(text, l);
    if (fault.empty()) fault = matrixInitializerFault(plain);
    if (fault.empty()) fault = unaryPlusFault(plain);
    if (fault.empty()) fault = esReturnPrecisionFault(plain, l);
    if (fault.empty()) fault = preciseOuterScopeFault(plain);
    return fault;
}

std::string languageTreeFaults(const TIntermediate& tree, const std::string& text, const LanguageOf& l,
                               const TBuiltInResource& limits) {
    if (!tree.getTreeRoot()) return {};
    const std::string plain = codeOnly(text);
    const std::string withDirectives = codeOnly(text, true);
    TreeRules rules(l, limits, enables(text, "GL_ARB_gpu_shader5") || enables(text, "GL_EXT_gpu_shader5"),
                    enables(text, "GL_ARB_shading_language_420pack"), plain, withDirectives);
    tree.getTreeRoot()->traverse(&rules);
    return rules.fault;
}

std::string commentsBlanked(const std::string& text) {
    std::string out = text;
    for (size_t k = 0; k + 1 < out.size(); ++k) {
        if (out[k] == '/' && out[k + 1] == '/') {
            for (; k < out.size() && out[k] != '\n'; ++k) out[k] = ' ';
        } else if (out[k] == '/' && out[k + 1] == '*') {
            const size_t e = out.find("*/", k + 2);
            const size_t stop = e == std::string::npos ? out.size() : e + 2;
            for (; k < stop; ++k)
                if (out[k] != '\n') out[k] = ' ';
            --k;
        }
    }
    return out;
}

}  // namespace glslfe
