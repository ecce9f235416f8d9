#include "platform/glslfrontend/glsl_subroutines.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>

namespace glslfe {

namespace {

struct Token {
    size_t begin, end;
};

// The text with its comments and preprocessor lines blanked, new lines
// kept, so that offsets into it are offsets into the text.
std::string blanked(const std::string& text) {
    std::string m = text;
    bool lineStart = true;
    for (size_t i = 0; i < m.size();) {
        if (m.compare(i, 2, "//") == 0 || (lineStart && m[i] == '#')) {
            while (i < m.size() && m[i] != '\n') m[i++] = ' ';
            continue;
        }
        if (m.compare(i, 2, "/*") == 0) {
            const size_t close = m.find("*/", i + 2);
            const size_t end = close == std::string::npos ? m.size() : close + 2;
            for (; i < end; ++i)
                if (m[i] != '\n') m[i] = ' ';
            continue;
        }
        if (m[i] == '\n')
            lineStart = true;
        else if (m[i] != ' ' && m[i] != '\t' && m[i] != '\r')
            lineStart = false;
        ++i;
    }
    return m;
}

bool identifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

std::vector<Token> tokenize(const std::string& m) {
    std::vector<Token> tokens;
    for (size_t i = 0; i < m.size();) {
        const char c = m[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        const size_t begin = i;
        if (identifierStart(c)) {
            while (i < m.size() && (std::isalnum(static_cast<unsigned char>(m[i])) || m[i] == '_')) ++i;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < m.size() && std::isdigit(m[i + 1]))) {
            while (i < m.size() && wordChar(m[i])) ++i;
        } else {
            ++i;
        }
        tokens.push_back({begin, i});
    }
    return tokens;
}

std::string newLinesOf(const std::string& text, size_t begin, size_t end) {
    return std::string(size_t(std::count(text.begin() + long(begin), text.begin() + long(end), '\n')), '\n');
}

const std::set<std::string>& parameterQualifiers() {
    static const std::set<std::string> words{"in",       "out",      "inout",    "const",    "highp",
                                             "mediump",  "lowp",     "precise",  "coherent", "volatile",
                                             "restrict", "readonly", "writeonly"};
    return words;
}

struct TypeDecl {
    std::string name, returns;
    std::string returnWords;              // the return type's tokens, one space between them
    std::vector<std::string> parameters;  // each with a name
    std::vector<std::string> arguments;
};

struct Edit {
    size_t begin, end;
    std::string text;
};

// Layout values are integral constant expressions from GLSL 4.40 on and
// with GL_ARB_enhanced_layouts, integer literals before.
bool layoutsTakeExpressions(const std::string& text) {
    static const std::regex kVersion("(^|\\n)[ \\t]*#[ \\t]*version[ \\t]+([0-9]+)");
    static const std::regex kEnhanced(
        "(^|\\n)[ \\t]*#[ \\t]*extension[ \\t]+GL_ARB_enhanced_layouts[ \\t]*:[ \\t]*(enable|require|warn)");
    std::smatch m;
    if (std::regex_search(text, m, kVersion) && std::stoi(m[2].str()) >= 440) return true;
    return std::regex_search(text, kEnhanced);
}

class Rewriter {
public:
    Rewriter(const std::string& text, bool explicitLayouts, SubroutineDecls* decls, std::string* error)
        : text_(text),
          mask_(blanked(text)),
          tokens_(tokenize(mask_)),
          explicitLayouts_(explicitLayouts),
          constantExpressions_(layoutsTakeExpressions(text)),
          decls_(decls),
          error_(error) {}

    bool run(std::string* out);

private:
    std::string tok(size_t i) const {
        return i < tokens_.size() ? mask_.substr(tokens_[i].begin, tokens_[i].end - tokens_[i].begin) : std::string();
    }
    bool isIdentifier(size_t i) const { return i < tokens_.size() && identifierStart(mask_[tokens_[i].begin]); }
    // The token after the group that opens at i ("(" or "["), or the end.
    size_t pastGroup(size_t i) const {
        const char open = mask_[tokens_[i].begin], close = open == '(' ? ')' : ']';
        int depth = 0;
        for (size_t k = i; k < tokens_.size(); ++k) {
            const std::string t = tok(k);
            if (t.size() == 1 && t[0] == open) ++depth;
            if (t.size() == 1 && t[0] == close && --depth == 0) return k + 1;
        }
        return tokens_.size();
    }
    std::string textOf(size_t first, size_t last) const {  // tokens [first, last)
        return first < last ? text_.substr(tokens_[first].begin, tokens_[last - 1].end - tokens_[first].begin)
                            : std::string();
    }
    std::string words(size_t first, size_t last) const {
        std::string out;
        for (size_t k = first; k < last; ++k) out += (out.empty() ? "" : " ") + tok(k);
        return out;
    }
    bool fail(const std::string& message) {
        *error_ = "ERROR: " + message + "\n";
        return false;
    }
    // The value of the integral constant expression of tokens [first,
    // last): an integer literal, or (where layouts take constant
    // expressions) literals and const int or uint variables of literal
    // values with + - * / % and parentheses.
    bool constantValue(size_t first, size_t last, long* value) const;
    bool declaration(size_t at, size_t* next);
    bool typeDeclaration(size_t first, size_t at, size_t* next);
    bool uniformDeclaration(size_t first, size_t at, int32_t location, size_t* next);
    bool functionQualifier(size_t first, size_t at, int32_t index, size_t* next);
    bool parameters(size_t open, size_t close, TypeDecl* type);
    void calls();
    bool assignIndices();
    bool plainFunctions();
    std::string dispatchers() const;
    bool insideEdit(size_t offset) const {
        return std::any_of(edits_.begin(), edits_.end(),
                           [offset](const Edit& e) { return offset >= e.begin && offset < e.end; });
    }

    const std::string& text_;
    std::string mask_;
    std::vector<Token> tokens_;
    bool explicitLayouts_;
    bool constantExpressions_;
    SubroutineDecls* decls_;
    std::string* error_;
    std::vector<TypeDecl> types_;
    std::vector<int32_t> explicitIndex_;  // per function
    std::set<std::string> defined_;       // functions with a body
    std::set<size_t> ownNames_;           // the name tokens of subroutine functions
    std::vector<Edit> edits_;
};

bool Rewriter::constantValue(size_t first, size_t last, long* value) const {
    auto literal = [&](const std::string& t, long* v) {
        char* end = nullptr;
        *v = std::strtol(t.c_str(), &end, 0);
        return !t.empty() && std::isdigit(static_cast<unsigned char>(t[0])) && (!*end || *end == 'u' || *end == 'U') &&
               (!*end || !end[1]);
    };
    if (last == first + 1) return literal(tok(first), value);
    if (!constantExpressions_ || last <= first) return false;
    std::map<std::string, long> constants;
    static const std::regex kConstant(
        "\\bconst\\s+(?:int|uint)\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*([0-9]+[uU]?|0[xX][0-9a-fA-F]+[uU]?)\\s*;");
    for (std::sregex_iterator m(mask_.begin(), mask_.end(), kConstant), end; m != end; ++m) {
        long v = 0;
        if (literal((*m)[2].str(), &v)) constants[(*m)[1].str()] = v;
    }
    size_t at = first;
    bool ok = true;
    std::function<long()> sum;
    std::function<long()> primary = [&]() -> long {
        const std::string t = at < last ? tok(at) : std::string();
        ++at;
        long v = 0;
        if (t == "-") return -primary();
        if (t == "+") return primary();
        if (t == "(") {
            v = sum();
            if (at >= last || tok(at) != ")") ok = false;
            ++at;
            return v;
        }
        if (literal(t, &v)) return v;
        const auto c = constants.find(t);
        if (c == constants.end()) ok = false;
        return c == constants.end() ? 0 : c->second;
    };
    auto product = [&]() {
        long v = primary();
        while (ok && at < last && (tok(at) == "*" || tok(at) == "/" || tok(at) == "%")) {
            const std::string op = tok(at++);
            const long r = primary();
            if (op != "*" && r == 0) ok = false;
            v = op == "*" ? v * r : r == 0 ? 0 : op == "/" ? v / r : v % r;
        }
        return v;
    };
    sum = [&]() {
        long v = product();
        while (ok && at < last && (tok(at) == "+" || tok(at) == "-")) {
            const std::string op = tok(at++);
            const long r = product();
            v = op == "+" ? v + r : v - r;
        }
        return v;
    };
    *value = sum();
    return ok && at == last;
}

bool Rewriter::run(std::string* out) {
    for (size_t i = 0; i < tokens_.size();) {
        if (tok(i) != "subroutine") {
            ++i;
            continue;
        }
        size_t next = i + 1;
        if (!declaration(i, &next)) return false;
        i = next;
    }
    if (!assignIndices() || !plainFunctions()) return false;
    calls();
    std::sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
    *out = text_;
    for (const Edit& e : edits_) out->replace(e.begin, e.end - e.begin, e.text);
    *out += dispatchers();
    return true;
}

// One declaration that opens with the keyword at token `at`, with a layout
// qualifier before it when there is one.
bool Rewriter::declaration(size_t at, size_t* next) {
    size_t first = at;
    int32_t location = -1, index = -1;
    if (at >= 1 && tok(at - 1) == ")") {
        // Back to the "(" of "layout(".
        int depth = 0;
        size_t k = at - 1;
        for (;; --k) {
            if (tok(k) == ")") ++depth;
            if (tok(k) == "(" && --depth == 0) break;
            if (k == 0) break;
        }
        if (k >= 1 && tok(k) == "(" && tok(k - 1) == "layout") {
            first = k - 1;
            const std::string after = tok(at + 1);
            for (size_t q = k + 1; q + 1 < at; ++q) {
                const std::string name = tok(q);
                if (tok(q + 1) != "=") continue;
                if ((name == "location" || name == "index") && !explicitLayouts_)
                    return fail("the " + name +
                                " of a subroutine declaration needs GLSL 4.30 or GL_ARB_explicit_uniform_location");
                // A subroutine uniform takes a location, a subroutine
                // function an index, neither the other.
                if (name == "location" && after == "(")
                    return fail("a subroutine function takes no location layout (its index names it)");
                if (name == "index" && after == "uniform")
                    return fail("a subroutine uniform takes no index layout (its location names it)");
                // The value runs to the next comma of the layout or its end.
                size_t last = q + 2;
                for (int depth = 0; last + 1 < at; ++last) {
                    const std::string t = tok(last);
                    if (t == "(") ++depth;
                    if (t == ")") --depth;
                    if (t == "," && depth == 0) break;
                }
                const std::string value = textOf(q + 2, last);
                long v = 0;
                if (!constantValue(q + 2, last, &v))
                    return fail("the " + name + " of a subroutine declaration must be " +
                                (constantExpressions_ ? "an integral constant expression" : "an integer literal"));
                if (name == "location") location = int32_t(v);
                if (name == "index") {
                    if (v < 0 || v >= long(kMaxSubroutines))
                        return fail("subroutine index " + value + " is outside 0 to " +
                                    std::to_string(kMaxSubroutines - 1));
                    index = int32_t(v);
                }
            }
        }
    }
    const std::string after = tok(at + 1);
    if (after == "uniform") return uniformDeclaration(first, at, location, next);
    if (after == "(") return functionQualifier(first, at, index, next);
    return typeDeclaration(first, at, next);
}

// subroutine RET NAME(PARAMETERS);
bool Rewriter::typeDeclaration(size_t first, size_t at, size_t* next) {
    size_t k = at + 1;
    while (k + 1 < tokens_.size() && !(isIdentifier(k) && tok(k + 1) == "(") && tok(k) != ";") ++k;
    if (k + 1 >= tokens_.size() || tok(k) == ";" || k == at + 1)
        return fail("a subroutine type declaration needs a return type, a name and parameters");
    TypeDecl type;
    type.name = tok(k);
    type.returns = textOf(at + 1, k);
    type.returnWords = words(at + 1, k);
    const size_t close = pastGroup(k + 1);
    if (close >= tokens_.size() || tok(close) != ";")
        return fail("subroutine type \"" + type.name + "\" must be declared as a prototype ending in ';'");
    if (std::find(decls_->types.begin(), decls_->types.end(), type.name) != decls_->types.end())
        return fail("subroutine type \"" + type.name + "\" is declared twice");
    if (!parameters(k + 1, close - 1, &type)) return false;
    std::string prototype = type.returns + " " + kSubroutineTypePrefix + type.name + "(uint _vsr_sel";
    for (const std::string& p : type.parameters) prototype += ", " + p;
    prototype += ");";
    edits_.push_back({tokens_[first].begin, tokens_[close].end,
                      prototype + newLinesOf(text_, tokens_[first].begin, tokens_[close].end)});
    decls_->types.push_back(type.name);
    types_.push_back(std::move(type));
    *next = close + 1;
    return true;
}

// The parameters between the two parentheses, each given a name where it
// has none, and the arguments that pass them on.
bool Rewriter::parameters(size_t open, size_t close, TypeDecl* type) {
    std::vector<std::pair<size_t, size_t>> pieces;
    size_t start = open + 1;
    int depth = 0;
    for (size_t k = open + 1; k <= close; ++k) {
        const std::string t = tok(k);
        if (t == "(" || t == "[") ++depth;
        if ((t == ")" || t == "]") && k < close) --depth;
        if ((t == "," && depth == 0) || k == close) {
            pieces.push_back({start, k});
            start = k + 1;
        }
    }
    if (pieces.size() == 1 && (pieces[0].first == pieces[0].second ||
                               (pieces[0].second == pieces[0].first + 1 && tok(pieces[0].first) == "void")))
        return true;
    for (size_t p = 0; p < pieces.size(); ++p) {
        auto [from, to] = pieces[p];
        if (from == to) return fail("subroutine type \"" + type->name + "\" has an empty parameter");
        // The array part at the end stays after the name.
        size_t arrayAt = to;
        while (arrayAt > from && tok(arrayAt - 1) == "]") {
            int d = 0;
            size_t k = arrayAt - 1;
            for (; k > from; --k) {
                if (tok(k) == "]") ++d;
                if (tok(k) == "[" && --d == 0) break;
            }
            arrayAt = k;
        }
        size_t words = 0;
        for (size_t k = from; k < arrayAt; ++k)
            if (isIdentifier(k) && !parameterQualifiers().count(tok(k))) ++words;
        if (words >= 2 && isIdentifier(arrayAt - 1)) {
            type->parameters.push_back(textOf(from, to));
            type->arguments.push_back(tok(arrayAt - 1));
        } else {
            const std::string name = "_vsr_p" + std::to_string(p);
            type->parameters.push_back(textOf(from, arrayAt) + " " + name + textOf(arrayAt, to));
            type->arguments.push_back(name);
        }
    }
    return true;
}

// subroutine uniform TYPE a, b[2];
bool Rewriter::uniformDeclaration(size_t first, size_t at, int32_t location, size_t* next) {
    const std::string type = tok(at + 2);
    if (std::find(decls_->types.begin(), decls_->types.end(), type) == decls_->types.end())
        return fail("subroutine uniform of \"" + type + "\", which is no subroutine type declared before it");
    edits_.push_back({tokens_[first].begin, tokens_[at + 2].end,
                      "uniform uint" + newLinesOf(text_, tokens_[first].begin, tokens_[at + 2].end)});
    size_t k = at + 3;
    for (;;) {
        if (!isIdentifier(k)) return fail("subroutine uniform of \"" + type + "\" without a name");
        const std::string name = tok(k);
        edits_.push_back({tokens_[k].begin, tokens_[k].end, kSubroutineUniformPrefix + name});
        decls_->uniforms.push_back({name, type, location});
        location = -1;
        ++k;
        while (tok(k) == "[") k = pastGroup(k);
        if (tok(k) == ",") {
            ++k;
            continue;
        }
        if (tok(k) != ";") return fail("subroutine uniform \"" + name + "\" must end in ';'");
        *next = k + 1;
        return true;
    }
}

// subroutine(TYPE, ...) RET NAME(PARAMETERS) { or ;
bool Rewriter::functionQualifier(size_t first, size_t at, int32_t index, size_t* next) {
    const size_t close = pastGroup(at + 1);
    std::vector<std::string> types;
    for (size_t k = at + 2; k + 1 < close; ++k) {
        if (tok(k) == ",") continue;
        const std::string t = tok(k);
        if (!isIdentifier(k) || std::find(decls_->types.begin(), decls_->types.end(), t) == decls_->types.end())
            return fail("subroutine function qualifier names \"" + t +
                        "\", which is no subroutine type declared before it");
        types.push_back(t);
    }
    if (types.empty()) return fail("a subroutine function qualifier must name at least one subroutine type");
    size_t k = close;
    while (k + 1 < tokens_.size() && !(isIdentifier(k) && tok(k + 1) == "(") && tok(k) != ";" && tok(k) != "{") ++k;
    if (k + 1 >= tokens_.size() || !isIdentifier(k) || tok(k + 1) != "(")
        return fail("a subroutine function qualifier must be followed by a function");
    const std::string name = tok(k);
    ownNames_.insert(k);
    const size_t after = pastGroup(k + 1);
    const bool body = tok(after) == "{";
    if (!body) return fail("subroutine function \"" + name + "\" must be defined where it names its subroutine types");
    // The return type is each type's own (no conversion).
    const std::string returns = words(close, k);
    for (const std::string& t : types) {
        auto type = std::find_if(types_.begin(), types_.end(), [&](const TypeDecl& d) { return d.name == t; });
        if (type != types_.end() && type->returnWords != returns)
            return fail("subroutine function \"" + name + "\" returns " + returns + ", not the " + type->returnWords +
                        " of subroutine type \"" + t + "\"");
    }
    if (std::find(decls_->types.begin(), decls_->types.end(), name) != decls_->types.end())
        return fail("subroutine function \"" + name + "\" has the name of a subroutine type");
    if (body && !defined_.insert(name).second)
        return fail("subroutine function \"" + name + "\" is defined twice (subroutines may not be overloaded)");
    edits_.push_back({tokens_[first].begin, tokens_[close - 1].end,
                      std::string(tokens_[close - 1].end - tokens_[first].begin, ' ')});
    for (size_t c = tokens_[first].begin; c < tokens_[close - 1].end; ++c)
        if (text_[c] == '\n') edits_.back().text[c - tokens_[first].begin] = '\n';
    auto it = std::find_if(decls_->functions.begin(), decls_->functions.end(),
                           [&](const SubroutineFunctionDecl& f) { return f.name == name; });
    if (it == decls_->functions.end()) {
        decls_->functions.push_back({name, types, 0});
        explicitIndex_.push_back(index);
    } else if (it->types != types) {
        return fail("subroutine function \"" + name + "\" is declared with different subroutine types");
    } else if (index >= 0) {
        explicitIndex_[size_t(it - decls_->functions.begin())] = index;
    }
    *next = k + 1;
    return true;
}

bool Rewriter::assignIndices() {
    std::set<uint32_t> taken;
    for (size_t f = 0; f < decls_->functions.size(); ++f) {
        if (explicitIndex_[f] < 0) continue;
        if (!taken.insert(uint32_t(explicitIndex_[f])).second)
            return fail("two subroutine functions have index " + std::to_string(explicitIndex_[f]));
        decls_->functions[f].index = uint32_t(explicitIndex_[f]);
    }
    uint32_t free = 0;
    for (size_t f = 0; f < decls_->functions.size(); ++f) {
        if (explicitIndex_[f] >= 0) continue;
        while (taken.count(free)) ++free;
        if (free >= kMaxSubroutines) return fail("more subroutine functions than the stage may have");
        decls_->functions[f].index = free;
        taken.insert(free);
    }
    return true;
}

// Functions declared at file scope without the qualifier: none may have the
// name of a subroutine type or overload a subroutine function.
bool Rewriter::plainFunctions() {
    int depth = 0;
    for (size_t i = 0; i + 1 < tokens_.size(); ++i) {
        const std::string t = tok(i);
        if (t == "{") ++depth;
        if (t == "}") --depth;
        if (depth != 0 || !isIdentifier(i) || tok(i + 1) != "(" || i == 0 || !isIdentifier(i - 1) ||
            insideEdit(tokens_[i].begin))
            continue;
        if (tok(i - 1) == "return" || tok(i - 1) == "layout" || ownNames_.count(i)) continue;
        if (std::find(decls_->types.begin(), decls_->types.end(), t) != decls_->types.end())
            return fail("function \"" + t + "\" has the name of a subroutine type");
        if (std::any_of(decls_->functions.begin(), decls_->functions.end(),
                        [&](const SubroutineFunctionDecl& f) { return f.name == t; }))
            return fail("subroutine function \"" + t + "\" may not be overloaded");
    }
    return true;
}

// Every call through a subroutine uniform, "u(" or "u[i](", calls the
// type's dispatching function with the uniform's value first.
void Rewriter::calls() {
    std::map<std::string, std::string> typeOf;
    for (const SubroutineUniformDecl& u : decls_->uniforms) typeOf[u.name] = u.type;
    for (size_t i = 0; i < tokens_.size(); ++i) {
        if (!isIdentifier(i) || (i > 0 && tok(i - 1) == ".")) continue;
        auto it = typeOf.find(tok(i));
        if (it == typeOf.end() || insideEdit(tokens_[i].begin)) continue;
        size_t k = i + 1;
        while (tok(k) == "[") k = pastGroup(k);
        if (tok(k) != "(") continue;
        const bool noArguments = tok(k + 1) == ")";
        std::string call = kSubroutineTypePrefix + it->second + "(" + kSubroutineUniformPrefix + it->first;
        if (k > i + 1) call += text_.substr(tokens_[i + 1].begin, tokens_[k - 1].end - tokens_[i + 1].begin);
        if (!noArguments) call += ", ";
        edits_.push_back({tokens_[i].begin, tokens_[k].end, call});
        i = k;
    }
}

// The dispatching function of each type: the compatible subroutine whose
// index the first argument holds (the first of them for any other value).
std::string Rewriter::dispatchers() const {
    std::string out;
    for (const TypeDecl& t : types_) {
        std::string arguments;
        for (const std::string& a : t.arguments) arguments += (arguments.empty() ? "" : ", ") + a;
        out += "\n" + t.returns + " " + kSubroutineTypePrefix + t.name + "(uint _vsr_sel";
        for (const std::string& p : t.parameters) out += ", " + p;
        out += ") {";
        const bool returns = t.returns != "void";
        const SubroutineFunctionDecl* fallback = nullptr;
        for (const SubroutineFunctionDecl& f : decls_->functions) {
            if (std::find(f.types.begin(), f.types.end(), t.name) == f.types.end()) continue;
            if (!fallback) {
                fallback = &f;
                continue;
            }
            const std::string call = f.name + "(" + arguments + ")";
            out += " if (_vsr_sel == " + std::to_string(f.index) + "u) " +
                   (returns ? "return " + call + ";" : "{ " + call + "; return; }");
        }
        if (fallback)
            out += std::string(" ") + (returns ? "return " : "") + fallback->name + "(" + arguments + ");";
        else if (returns)
            out += " " + t.returns + " _vsr_none; return _vsr_none;";
        out += " }";
    }
    return out;
}

}  // namespace

bool rewriteSubroutines(std::string* text, bool explicitLayouts, SubroutineDecls* decls, std::string* error) {
    *decls = SubroutineDecls();
    error->clear();
    // Blanking only turns characters into blanks: a text without the word
    // anywhere has none outside its comments either.
    if (text->find("subroutine") == std::string::npos) return true;
    const std::string m = blanked(*text);
    bool found = false;
    for (size_t at = m.find("subroutine"); at != std::string::npos; at = m.find("subroutine", at + 1)) {
        const bool before = at > 0 && wordChar(m[at - 1]);
        const bool after = at + 10 < m.size() && wordChar(m[at + 10]);
        if (!before && !after) found = true;
    }
    if (!found) return true;
    std::string out;
    Rewriter rewriter(*text, explicitLayouts, decls, error);
    if (!rewriter.run(&out)) return false;
    *text = std::move(out);
    return true;
}

}  // namespace glslfe
