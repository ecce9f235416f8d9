#include "platform/oclfrontend/oclc_vector_lanes.h"

#include <cctype>
#include <cstring>
#include <cstdlib>
#include <set>

namespace oclfe {

namespace {

// "<4 x float>": its lane count and element type; false for anything else
// (pointers to vectors and packed structures included).
bool vectorType(const std::string& text, unsigned& n, std::string& elem) {
    const std::string t = trim(text);
    if (t.size() < 7 || t[0] != '<' || t[1] == '{' || t.back() != '>') return false;
    const size_t x = t.find(" x ");
    if (x == std::string::npos) return false;
    n = unsigned(std::strtoul(t.c_str() + 1, nullptr, 10));
    elem = t.substr(x + 3, t.size() - x - 4);
    return n > 0 && n <= 16 && elem.find('<') == std::string::npos;
}

bool isVector(const std::string& type) {
    unsigned n;
    std::string e;
    return vectorType(type, n, e);
}

// A typed operand split into its type and its value: "<2 x i16> %5",
// "float addrspace(1)* %p", "<2 x i32> <i32 1, i32 2>". Attribute words
// between them (noundef, signext) are skipped.
bool splitTyped(const std::string& text, std::string& type, std::string& value) {
    const std::string t = trim(text);
    if (t.empty()) return false;
    size_t end = 0;
    if (t[0] == '<' || t[0] == '[' || t[0] == '{') {
        int depth = 0;
        for (; end < t.size(); ++end) {
            if (t[end] == '<' || t[end] == '[' || t[end] == '{' || t[end] == '(') ++depth;
            if ((t[end] == '>' || t[end] == ']' || t[end] == '}' || t[end] == ')') && --depth == 0) break;
        }
        if (end == t.size()) return false;
        ++end;
    } else {
        end = t.find(' ');
        if (end == std::string::npos) return false;
    }
    // Pointer marks: "*", " addrspace(N)*".
    for (;;) {
        if (end < t.size() && t[end] == '*') {
            ++end;
        } else if (t.compare(end, 11, " addrspace(") == 0) {
            const size_t close = t.find(')', end);
            if (close == std::string::npos) return false;
            end = close + 1;
        } else {
            break;
        }
    }
    type = t.substr(0, end);
    std::string rest = trim(after(t, end));
    for (std::string w = firstWord(rest); !w.empty() && isFlag(w); w = firstWord(rest))
        rest = trim(after(rest, w.size()));
    value = rest;
    return !value.empty();
}

// The bits of a scalar type, 0 where a lane cannot be reinterpreted.
unsigned bitsOf(const std::string& type) {
    if (type == "i8") return 8;
    if (type == "i16" || type == "half") return 16;
    if (type == "i32" || type == "float") return 32;
    if (type == "i64" || type == "double") return 64;
    return 0;
}

bool isFloatType(const std::string& type) { return type == "half" || type == "float" || type == "double"; }

std::string zeroOf(const std::string& type) {
    if (isFloatType(type)) return "0.0";
    if (!type.empty() && type.back() == '*') return "null";
    return "0";
}

// A vector value's lanes: the element type and each lane's value text.
struct Lanes {
    std::string elem;
    std::vector<std::string> values;
    std::string typed(size_t i) const { return elem + " " + values[i]; }
};

class Splitter {
public:
    Splitter(const std::map<std::string, std::string>& params) : params_(params) {}
    bool run(std::vector<Block>& blocks);
    const std::string& why() const { return why_; }
    uint32_t line() const { return line_; }

private:
    bool fail(const std::string& why) {
        if (why_.empty()) why_ = why;
        return false;
    }
    void add(const std::string& result, const std::string& text) { out_.push_back({result, text, at_}); }
    std::string fresh(const std::string& tag) { return "%v$" + std::to_string(next_++) + "$" + tag; }
    bool lanesOf(const std::string& type, const std::string& value, Lanes& out);
    bool lanesOfTyped(const std::string& typed, Lanes& out) {
        std::string type, value;
        return splitTyped(typed, type, value) ? lanesOf(type, value, out) : fail("the vector operand " + typed);
    }
    void define(const std::string& result, const std::string& elem, unsigned n);
    bool instruction(const Instr& in, bool& rewritten);
    bool elementwise(const Instr& in, const std::string& op, bool& rewritten);
    bool memory(const Instr& in, bool store);
    bool insertElement(const Instr& in);
    bool extractElement(const Instr& in, bool& rewritten);
    bool shuffle(const Instr& in);
    bool bitcast(const Instr& in, const std::string& from, const std::string& to);
    bool call(const Instr& in, bool& rewritten);
    bool builtinLanes(const Instr& in, const std::string& name, const std::vector<std::string>& args);
    bool imageCall(const Instr& in, const std::string& name, const std::vector<std::string>& args);
    std::string substitute(const std::string& text) const;

    const std::map<std::string, std::string>& params_;
    std::map<std::string, Lanes> lanes_;
    std::map<std::string, std::string> alias_;  // an extracted lane: the value it is
    std::vector<Instr> out_, entry_;
    struct PendingPhi {
        size_t block, index;
        std::string type;                                           // the element type
        std::vector<std::pair<std::string, std::string>> incoming;  // vector value, predecessor
        unsigned lane;
    };
    std::vector<PendingPhi> phis_;
    std::string why_;
    uint32_t line_ = 0, at_ = 0;
    unsigned next_ = 0;
};

void Splitter::define(const std::string& result, const std::string& elem, unsigned n) {
    Lanes l;
    l.elem = elem;
    for (unsigned i = 0; i < n; ++i) l.values.push_back(result + "$" + std::to_string(i));
    lanes_[result] = l;
}

bool Splitter::lanesOf(const std::string& type, const std::string& value, Lanes& out) {
    unsigned n;
    std::string elem;
    if (!vectorType(type, n, elem)) return fail("the vector operand " + type + " " + value);
    out.elem = elem;
    out.values.assign(n, zeroOf(elem));
    const std::string v = trim(value);
    if (v == "zeroinitializer" || v == "undef" || v == "poison") return true;
    if (v[0] == '%') {
        if (auto it = lanes_.find(v); it != lanes_.end()) {
            // A value used with another lane count than it was made with
            // is refused: its lanes would be read past their end.
            if (it->second.values.size() != n) return fail("the vector value " + v + " as " + type);
            out = it->second;
            return true;
        }
        if (params_.count(v)) {
            // A parameter's lanes, read once at the start of the function.
            for (unsigned i = 0; i < n; ++i)
                entry_.push_back({v + "$" + std::to_string(i),
                                  "extractelement " + type + " " + v + ", i32 " + std::to_string(i), 0});
            define(v, elem, n);
            out = lanes_[v];
            return true;
        }
        return fail("the vector value " + v);
    }
    if (v.size() < 2 || v[0] != '<' || v.back() != '>') return fail("the vector constant " + v);
    const std::vector<std::string> items = splitTop(v.substr(1, v.size() - 2));
    if (items.size() != n) return fail("the vector constant " + v);
    for (unsigned i = 0; i < n; ++i) {
        std::string t, c;
        if (!splitTyped(items[i], t, c)) return fail("the vector constant " + v);
        if (c != "undef" && c != "poison") out.values[i] = c;
    }
    return true;
}

// Every use of an extracted lane reads the value it is.
std::string Splitter::substitute(const std::string& text) const {
    if (alias_.empty()) return text;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        size_t e = i + 1;
        while (e < text.size() && (std::isalnum(static_cast<unsigned char>(text[e])) || text[e] == '.' ||
                                   text[e] == '_' || text[e] == '-' || text[e] == '$'))
            ++e;
        std::string name = text.substr(i, e - i);
        for (int k = 0; k < 64; ++k) {
            auto it = alias_.find(name);
            if (it == alias_.end()) break;
            name = it->second;
        }
        out += name;
        i = e;
    }
    return out;
}

bool Splitter::insertElement(const Instr& in) {
    // "insertelement <N x T> V, T x, iK idx"
    const std::vector<std::string> parts = splitTop(after(in.text, 14));
    Lanes l;
    if (parts.size() != 3 || !lanesOfTyped(parts[0], l)) return fail("the insertelement " + in.text);
    std::string t, x, it, idx;
    if (!splitTyped(parts[1], t, x) || !splitTyped(parts[2], it, idx)) return fail("the insertelement " + in.text);
    char* end = nullptr;
    const long k = std::strtol(idx.c_str(), &end, 10);
    if (end && *end == '\0' && !idx.empty()) {
        if (k < 0 || size_t(k) >= l.values.size()) return fail("the insertelement " + in.text);
        l.values[size_t(k)] = x;
    } else {
        // A lane chosen at run time: each lane takes the new value where the
        // index names it.
        for (size_t i = 0; i < l.values.size(); ++i) {
            const std::string c = fresh("c"), s = fresh("s");
            add(c, "icmp eq " + it + " " + idx + ", " + std::to_string(i));
            add(s, "select i1 " + c + ", " + t + " " + x + ", " + l.typed(i));
            l.values[i] = s;
        }
    }
    lanes_[in.result] = l;
    return true;
}

bool Splitter::extractElement(const Instr& in, bool& rewritten) {
    // "extractelement <N x T> V, iK idx"
    const std::vector<std::string> parts = splitTop(after(in.text, 15));
    std::string vt, vv, it, idx;
    if (parts.size() != 2 || !splitTyped(parts[0], vt, vv) || !splitTyped(parts[1], it, idx))
        return fail("the extractelement " + in.text);
    char* end = nullptr;
    const long k = std::strtol(idx.c_str(), &end, 10);
    const bool constant = end && *end == '\0' && !idx.empty();
    // A parameter's lane at a constant index is read from its words as it is.
    if (constant && params_.count(vv) && !lanes_.count(vv)) {
        rewritten = false;
        return true;
    }
    Lanes l;
    if (!lanesOf(vt, vv, l)) return false;
    if (constant) {
        if (k < 0 || size_t(k) >= l.values.size()) return fail("the extractelement " + in.text);
        alias_[in.result] = l.values[size_t(k)];
        if (l.values[size_t(k)][0] != '%') {
            // A constant lane: copied, since a constant cannot stand for a name everywhere.
            alias_.erase(in.result);
            add(in.result, "select i1 true, " + l.typed(size_t(k)) + ", " + l.typed(size_t(k)));
        }
        return true;
    }
    std::string acc = l.typed(0);
    for (size_t i = 1; i < l.values.size(); ++i) {
        const std::string c = fresh("c");
        const std::string s = i + 1 == l.values.size() ? in.result : fresh("s");
        add(c, "icmp eq " + it + " " + idx + ", " + std::to_string(i));
        add(s, "select i1 " + c + ", " + l.typed(i) + ", " + acc);
        acc = l.elem + " " + s;
    }
    if (l.values.size() == 1) add(in.result, "select i1 true, " + acc + ", " + acc);
    return true;
}

bool Splitter::shuffle(const Instr& in) {
    // "shufflevector <N x T> a, <N x T> b, <M x i32> <i32 0, ...>"
    const std::vector<std::string> parts = splitTop(after(in.text, 14));
    Lanes a, b;
    if (parts.size() != 3 || !lanesOfTyped(parts[0], a) || !lanesOfTyped(parts[1], b))
        return fail("the shufflevector " + in.text);
    std::string mt, mv;
    unsigned m;
    std::string me;
    if (!splitTyped(parts[2], mt, mv) || !vectorType(mt, m, me)) return fail("the shufflevector " + in.text);
    std::vector<std::string> mask(m, "undef");
    if (mv == "zeroinitializer") {
        mask.assign(m, "0");
    } else if (mv != "undef" && mv != "poison") {
        const std::vector<std::string> items = splitTop(mv.substr(1, mv.size() - 2));
        if (mv[0] != '<' || items.size() != m) return fail("the shufflevector mask " + mv);
        for (unsigned i = 0; i < m; ++i) mask[i] = lastWord(items[i]);
    }
    Lanes r;
    r.elem = a.elem;
    for (unsigned i = 0; i < m; ++i) {
        if (mask[i] == "undef" || mask[i] == "poison") {
            r.values.push_back(zeroOf(a.elem));
            continue;
        }
        const size_t k = std::strtoul(mask[i].c_str(), nullptr, 10);
        if (k < a.values.size())
            r.values.push_back(a.values[k]);
        else if (k - a.values.size() < b.values.size())
            r.values.push_back(b.values[k - a.values.size()]);
        else
            return fail("the shufflevector mask " + mv);
    }
    lanes_[in.result] = r;
    return true;
}

// A vector load or store: one access per lane at the lane's place, each an
// access of its own as a volatile one asks.
bool Splitter::memory(const Instr& in, bool store) {
    std::string body = trim(after(in.text, store ? 6 : 5));
    if (body.compare(0, 9, "volatile ") == 0) body = trim(body.substr(9));
    const std::vector<std::string> parts = splitTop(body);
    std::string pt, pv;
    if (parts.size() < 2 || !splitTyped(parts[1], pt, pv)) return fail("the vector access " + in.text);
    Lanes value;
    unsigned n;
    std::string elem;
    if (store) {
        if (!lanesOfTyped(parts[0], value)) return false;
        n = unsigned(value.values.size());
        elem = value.elem;
    } else if (!vectorType(parts[0], n, elem)) {
        return fail("the vector access " + in.text);
    }
    if (bitsOf(elem) == 0 && !(elem.size() > 1 && elem.back() == '*')) return fail("a vector access of " + elem);
    std::string space;
    if (const size_t as = pt.find(" addrspace("); as != std::string::npos)
        space = pt.substr(as, pt.find(')', as) - as + 1);
    const std::string elemPtr = elem + space + "*";
    const std::string base = fresh("p");
    add(base, "bitcast " + pt + " " + pv + " to " + elemPtr);
    if (!store) define(in.result, elem, n);
    for (unsigned i = 0; i < n; ++i) {
        std::string place = base;
        if (i) {
            place = fresh("a");
            add(place, "getelementptr " + elem + ", " + elemPtr + " " + base + ", i64 " + std::to_string(i));
        }
        if (store)
            add("", "store " + value.typed(i) + ", " + elemPtr + " " + place);
        else
            add(in.result + "$" + std::to_string(i), "load " + elem + ", " + elemPtr + " " + place);
    }
    return true;
}

// A bitcast between vectors of other lane counts, or between a vector and a
// scalar: the bits regrouped through integer lanes (low lane, low bits).
bool Splitter::bitcast(const Instr& in, const std::string& from, const std::string& to) {
    std::string ft, fv;
    if (!splitTyped(from, ft, fv)) return fail("the cast " + in.text);
    Lanes src;
    if (isVector(ft)) {
        if (!lanesOf(ft, fv, src)) return false;
    } else {
        src.elem = ft;
        src.values = {fv};
    }
    unsigned tn = 1;
    std::string te = to;
    const bool toVector = vectorType(to, tn, te);
    const unsigned sb = bitsOf(src.elem), tb = bitsOf(te);
    if (!sb || !tb || sb * src.values.size() != tb * tn) return fail("the cast " + in.text);
    // The source as integer lanes.
    const std::string si = "i" + std::to_string(sb), ti = "i" + std::to_string(tb);
    std::vector<std::string> ints;
    for (size_t i = 0; i < src.values.size(); ++i) {
        if (isFloatType(src.elem)) {
            const std::string r = fresh("i");
            add(r, "bitcast " + src.typed(i) + " to " + si);
            ints.push_back(r);
        } else {
            ints.push_back(src.values[i]);
        }
    }
    std::vector<std::string> outs;  // integer lanes of the target
    if (sb == tb) {
        outs = ints;
    } else if (sb > tb) {
        // Each source lane splits into pieces, the low bits first.
        for (const std::string& v : ints)
            for (unsigned j = 0; j < sb / tb; ++j) {
                std::string piece = v;
                if (j) {
                    piece = fresh("h");
                    add(piece, "lshr " + si + " " + v + ", " + std::to_string(j * tb));
                }
                const std::string t = fresh("t");
                add(t, "trunc " + si + " " + piece + " to " + ti);
                outs.push_back(t);
            }
    } else {
        // Pieces gathered into each target lane.
        const unsigned k = tb / sb;
        for (unsigned t = 0; t < tn; ++t) {
            std::string acc;
            for (unsigned j = 0; j < k; ++j) {
                const std::string z = fresh("z");
                add(z, "zext " + si + " " + ints[t * k + j] + " to " + ti);
                std::string piece = z;
                if (j) {
                    piece = fresh("l");
                    add(piece, "shl " + ti + " " + z + ", " + std::to_string(j * sb));
                }
                if (acc.empty()) {
                    acc = piece;
                } else {
                    const std::string o = fresh("o");
                    add(o, "or " + ti + " " + acc + ", " + piece);
                    acc = o;
                }
            }
            outs.push_back(acc);
        }
    }
    std::vector<std::string> finals;
    for (const std::string& v : outs) {
        if (isFloatType(te)) {
            const std::string r = fresh("f");
            add(r, "bitcast " + ti + " " + v + " to " + te);
            finals.push_back(r);
        } else {
            finals.push_back(v);
        }
    }
    if (toVector) {
        Lanes r;
        r.elem = te;
        r.values = finals;
        lanes_[in.result] = r;
        return true;
    }
    add(in.result, "select i1 true, " + te + " " + finals[0] + ", " + te + " " + finals[0]);
    return true;
}

// The vector built-ins the library leaves to the device, lane by lane
// through their scalar forms: "_Z16convert_int4_rtzDv4_f" becomes
// "_Z15convert_int_rtzf" per lane. The relational ones answer -1 for true
// on vectors where the scalar form answers 1; select tests the top bit of
// each lane, any and all the top bits of the lanes.
bool Splitter::builtinLanes(const Instr& in, const std::string& name, const std::vector<std::string>& args) {
    size_t at = 2;
    const size_t len = std::strtoul(name.c_str() + at, nullptr, 10);
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
    if (len == 0 || at + len > name.size()) return fail("the call of " + name);
    std::string base = name.substr(at, len);
    const std::string result = in.text.substr(0, in.text.find('@'));
    // The scalar argument codes: a vector "Dv4_f" is its element "f"; "S_"
    // repeats the first vector written, "S0_" the second.
    std::vector<std::string> codes, vectors;
    for (size_t p = at + len; p < name.size();) {
        if (name.compare(p, 2, "Dv") == 0) {
            const size_t u = name.find('_', p);
            if (u == std::string::npos || u + 1 >= name.size()) return fail("the call of " + name);
            const size_t e = name.compare(u + 1, 2, "Dh") == 0 ? 2 : 1;
            codes.push_back(name.substr(u + 1, e));
            vectors.push_back(codes.back());
            p = u + 1 + e;
        } else if (name[p] == 'S') {
            const size_t u = name.find('_', p);
            if (u == std::string::npos) return fail("the call of " + name);
            const size_t k = u == p + 1 ? 0 : std::strtoul(name.c_str() + p + 1, nullptr, 36) + 1;
            if (k >= vectors.size()) return fail("the call of " + name);
            codes.push_back(vectors[k]);
            p = u + 1;
        } else if (std::string("chstijlmfd").find(name[p]) != std::string::npos) {
            codes.push_back(name.substr(p, 1));
            ++p;
        } else if (name.compare(p, 2, "Dh") == 0) {
            codes.push_back("Dh");
            p += 2;
        } else {
            return fail("the call of " + name);
        }
    }
    if (codes.size() != args.size()) return fail("the call of " + name);
    std::vector<Lanes> argLanes(args.size());
    unsigned n = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string t, v;
        if (!splitTyped(args[i], t, v)) return fail("the call of " + name);
        if (isVector(t)) {
            if (!lanesOf(t, v, argLanes[i])) return false;
            n = unsigned(argLanes[i].values.size());
        } else {
            argLanes[i].elem = t;
            argLanes[i].values = {v};
        }
    }
    auto argOf = [&](size_t i, unsigned lane) { return argLanes[i].typed(argLanes[i].values.size() == 1 ? 0 : lane); };
    const std::string head = trim(result);
    const size_t lt = head.find('<');
    const std::string rt = lt != std::string::npos ? head.substr(lt) : lastWord(head);
    unsigned rn = 0;
    std::string re;
    const bool vectorResult = vectorType(rt, rn, re);
    static const std::set<std::string> relational = {
        "isnan",   "isinf",      "isfinite",  "isnormal",       "signbit", "isordered",   "isunordered",
        "isequal", "isnotequal", "isgreater", "isgreaterequal", "isless",  "islessequal", "islessgreater"};
    if ((base == "any" || base == "all") && args.size() == 1 && !vectorResult) {
        std::string acc;
        for (unsigned i = 0; i < n; ++i) {
            const std::string c = fresh("m");
            add(c, "icmp slt " + argOf(0, i) + ", 0");
            if (acc.empty()) {
                acc = c;
            } else {
                const std::string o = fresh("o");
                add(o, std::string(base == "any" ? "or" : "and") + " i1 " + acc + ", " + c);
                acc = o;
            }
        }
        add(in.result, "zext i1 " + acc + " to " + rt);
        return true;
    }
    if (!vectorResult || rn != n) return fail("the call of " + name);
    if (base.compare(0, 8, "convert_") == 0) {
        // "convert_int4_rtz": the lane count leaves the name.
        size_t d = 8;
        while (d < base.size() && std::isalpha(static_cast<unsigned char>(base[d]))) ++d;
        size_t e = d;
        while (e < base.size() && std::isdigit(static_cast<unsigned char>(base[e]))) ++e;
        base.erase(d, e - d);
    }
    std::string scalar = "_Z" + std::to_string(base.size()) + base;
    for (const std::string& c : codes) scalar += c;
    define(in.result, re, n);
    for (unsigned i = 0; i < n; ++i) {
        const std::string lane = in.result + "$" + std::to_string(i);
        if (base == "select" && args.size() == 3) {
            const std::string c = fresh("m");
            add(c, "icmp slt " + argOf(2, i) + ", 0");
            add(lane, "select i1 " + c + ", " + argOf(1, i) + ", " + argOf(0, i));
            continue;
        }
        std::string list;
        for (size_t a = 0; a < args.size(); ++a) list += (a ? ", " : "") + argOf(a, i);
        const bool negate = relational.count(base) != 0;
        const std::string r = negate ? fresh("r") : lane;
        add(r, "call spir_func " + re + " @" + scalar + "(" + list + ")");
        if (negate) add(lane, "sub " + re + " 0, " + r);
    }
    return true;
}

bool Splitter::call(const Instr& in, bool& rewritten) {
    const size_t at = in.text.find('@');
    const size_t open = in.text.find('(', at);
    if (at == std::string::npos || open == std::string::npos) return true;
    const std::string name = in.text.substr(at + 1, open - at - 1);
    const std::vector<std::string> args = splitTop(in.text.substr(open + 1, in.text.rfind(')') - open - 1));
    // The result type is what stands before the callee.
    const std::string head = trim(in.text.substr(0, at));
    const size_t lt = head.find('<');
    bool vectors = lt != std::string::npos && isVector(head.substr(lt));
    for (const std::string& a : args) {
        std::string t, v;
        if (splitTyped(a, t, v) && isVector(t)) vectors = true;
    }
    if (!vectors) {
        rewritten = false;
        return true;
    }
    // printf of vectors: each vector argument becomes its lanes, one
    // argument each; the translation reads the format's vector conversions
    // (%v4f and the like) as that many scalar ones.
    if (name == "printf") {
        std::string list;
        for (size_t a = 0; a < args.size(); ++a) {
            std::string t, v;
            if (splitTyped(args[a], t, v) && isVector(t)) {
                Lanes l;
                if (!lanesOf(t, v, l)) return false;
                for (size_t i = 0; i < l.values.size(); ++i) list += (list.empty() ? "" : ", ") + l.typed(i);
            } else {
                list += (list.empty() ? "" : ", ") + args[a];
            }
        }
        add(in.result, in.text.substr(0, open + 1) + list + ")");
        return true;
    }
    // vloadN and vstoreN the built-in library leaves (those of the generic
    // address space): N element accesses from the pointer plus N times the
    // offset.
    size_t digits = 2;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
    const bool vstore = name.compare(digits, 6, "vstore") == 0, vload = name.compare(digits, 5, "vload") == 0;
    if (name.compare(0, 2, "_Z") == 0 && (vstore || vload)) {
        const size_t at = digits + (vstore ? 6 : 5);
        size_t end = at;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
        const unsigned n = end > at ? unsigned(std::stoul(name.substr(at, end - at))) : 0;
        if (n == 2 || n == 3 || n == 4 || n == 8 || n == 16) {
            std::string pt, pv, ot, ov;
            if (args.size() != (vstore ? 3u : 2u) || !splitTyped(args[vstore ? 2 : 1], pt, pv) ||
                !splitTyped(args[vstore ? 1 : 0], ot, ov) || ot != "i64" || pt.empty() || pt.back() != '*')
                return fail("the call of " + name);
            const std::string elem = pt.find(" addrspace(") != std::string::npos ? pt.substr(0, pt.find(" addrspace("))
                                                                                 : pt.substr(0, pt.size() - 1);
            Lanes value;
            if (vstore && !lanesOfTyped(args[0], value)) return false;
            if (vstore && value.values.size() != n) return fail("the call of " + name);
            const std::string scaled = fresh("o"), base = fresh("p");
            add(scaled, "mul i64 " + ov + ", " + std::to_string(n));
            add(base, "getelementptr " + elem + ", " + pt + " " + pv + ", i64 " + scaled);
            if (vload) define(in.result, elem, n);
            for (unsigned i = 0; i < n; ++i) {
                std::string place = base;
                if (i) {
                    place = fresh("a");
                    add(place, "getelementptr " + elem + ", " + pt + " " + base + ", i64 " + std::to_string(i));
                }
                if (vstore)
                    add("", "store " + value.typed(i) + ", " + pt + " " + place);
                else
                    add(in.result + "$" + std::to_string(i), "load " + elem + ", " + pt + " " + place);
            }
            return true;
        }
    }
    if (name.compare(0, 5, "llvm.") == 0) {
        // An intrinsic on vectors: the same intrinsic on each lane, its
        // type suffixes ".v4f32" written for the element (".f32").
        std::string scalar;
        size_t p = 0;
        while (p < name.size()) {
            size_t q = name.find('.', p);
            if (q == std::string::npos) q = name.size();
            std::string part = name.substr(p, q - p);
            if (part.size() > 1 && part[0] == 'v' && std::isdigit(static_cast<unsigned char>(part[1]))) {
                size_t k = 1;
                while (k < part.size() && std::isdigit(static_cast<unsigned char>(part[k]))) ++k;
                part = part.substr(k);
            }
            scalar += (scalar.empty() ? "" : ".") + part;
            p = q + 1;
        }
        unsigned n = 0;
        std::string re;
        if (lt == std::string::npos || !vectorType(head.substr(lt), n, re))
            return fail("the call of " + name + " (a vector intrinsic without a vector result)");
        std::vector<Lanes> argLanes(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            std::string t, v;
            if (!splitTyped(args[i], t, v)) return fail("the call of " + name);
            if (isVector(t)) {
                if (!lanesOf(t, v, argLanes[i])) return false;
            } else {
                argLanes[i].elem = t;
                argLanes[i].values = {v};
            }
        }
        define(in.result, re, n);
        for (unsigned i = 0; i < n; ++i) {
            std::string list;
            for (size_t a = 0; a < args.size(); ++a)
                list += (a ? ", " : "") + argLanes[a].typed(argLanes[a].values.size() == 1 ? 0 : i);
            add(in.result + "$" + std::to_string(i), "call " + re + " @" + scalar + "(" + list + ")");
        }
        return true;
    }
    if (name.compare(0, 17, "_Z13get_image_dim") == 0) {
        // The image's width, height and (for a volume) depth, each from its
        // own query; a fourth lane is 0.
        const std::string image = name.substr(17);
        const std::string head = trim(in.text.substr(0, at));
        unsigned n = 0;
        std::string re;
        if (args.size() != 1 || head.find('<') == std::string::npos || !vectorType(head.substr(head.find('<')), n, re))
            return fail("the call of " + name);
        static const char* const queries[] = {"_Z15get_image_width", "_Z16get_image_height", "_Z15get_image_depth"};
        define(in.result, re, n);
        for (unsigned i = 0; i < n; ++i) {
            const std::string lane = in.result + "$" + std::to_string(i);
            if (i < 3 && (i < 2 || n == 4))
                add(lane, "call spir_func " + re + " @" + queries[i] + image + "(" + args[0] + ")");
            else
                add(lane, "select i1 true, " + re + " 0, " + re + " 0");
        }
        return true;
    }
    auto startsWith = [&](const char* prefix) { return name.compare(0, std::strlen(prefix), prefix) == 0; };
    if (startsWith("_Z11read_image") || startsWith("_Z12read_imageui") || startsWith("_Z12write_image") ||
        startsWith("_Z13write_imageui"))
        return imageCall(in, name, args);
    if (name.compare(0, 2, "_Z") == 0) return builtinLanes(in, name, args);
    return fail("the call of " + name + " on vectors");
}

// Image reads and writes take and give vectors: a read becomes one scalar
// call a lane of its result, "__oclc_read_image.<f|i|u|h>(image, sampler or
// i32 0, i32 lane, coordinates...)", a write one call,
// "__oclc_write_image.<f|i|u|h>(image, i32 coordinate count, coordinates...,
// the four colour lanes)". The coordinates keep their type (integer or
// float), a lane each.
bool Splitter::imageCall(const Instr& in, const std::string& name, const std::vector<std::string>& args) {
    const bool write = name.compare(0, 7, "_Z12wri") == 0 || name.compare(0, 7, "_Z13wri") == 0;
    const bool ui = name.compare(0, 16, "_Z12read_imageui") == 0 || name.compare(0, 17, "_Z13write_imageui") == 0;
    const char kindChar = ui ? 'u' : name[write ? 15 : 14];
    // read_imageh and write_imageh are the float forms, the read's lanes
    // rounded to half.
    if (kindChar != 'f' && kindChar != 'i' && kindChar != 'u' && kindChar != 'h')
        return fail("the image function " + name);
    const std::string kind(1, kindChar);
    // A read names the image, perhaps a sampler, the coordinates; a write
    // the image, the coordinates, perhaps a level (refused), the colour.
    if (args.size() < (write ? 3u : 2u) || args.size() > (write ? 3u : 3u))
        return fail("the image function " + name + " (a level of detail is not translated)");
    auto scalarsOf = [&](const std::string& typed, Lanes& out) {
        std::string t, v;
        if (!splitTyped(typed, t, v)) return fail("the image function " + name);
        if (isVector(t)) return lanesOf(t, v, out);
        out.elem = t;
        out.values = {v};
        return true;
    };
    Lanes coords;
    if (!scalarsOf(args[write ? 1 : args.size() - 1], coords)) return false;
    std::string coordList;
    for (size_t i = 0; i < coords.values.size(); ++i) coordList += ", " + coords.typed(i);
    // A depth image holds one channel: its value is a float, not a vector.
    const bool depth = name.find("_depth") != std::string::npos;
    if (write) {
        Lanes colour;
        if (!scalarsOf(args[2], colour)) return false;
        if (depth && colour.values.size() == 1 && colour.elem == "float")
            colour.values.insert(colour.values.end(), 3, "0.0");
        if (colour.values.size() != 4) return fail("the image function " + name);
        std::string list = args[0] + ", i32 " + std::to_string(coords.values.size()) + coordList;
        for (size_t i = 0; i < 4; ++i) list += ", " + colour.typed(i);
        add(in.result, "call spir_func void @__oclc_write_image." + kind + "(" + list + ")");
        return true;
    }
    const std::string head = trim(in.text.substr(0, in.text.find('@')));
    const size_t lt = head.find('<');
    unsigned n = 0;
    std::string re;
    const std::string sampler = args.size() == 3 ? args[1] : "i32 0";
    if (depth && lt == std::string::npos && lastWord(head) == "float") {
        add(in.result,
            "call spir_func float @__oclc_read_image.f(" + args[0] + ", " + sampler + ", i32 0" + coordList + ")");
        return true;
    }
    if (lt == std::string::npos || !vectorType(head.substr(lt), n, re) || n != 4)
        return fail("the image function " + name);
    define(in.result, re, n);
    for (unsigned i = 0; i < n; ++i)
        add(in.result + "$" + std::to_string(i), "call spir_func " + re + " @__oclc_read_image." + kind + "(" +
                                                     args[0] + ", " + sampler + ", i32 " + std::to_string(i) +
                                                     coordList + ")");
    return true;
}

// The instructions that only apply their operation to each lane.
bool Splitter::elementwise(const Instr& in, const std::string& op, bool& rewritten) {
    static const std::set<std::string> binaries = {"add",  "sub",  "mul",  "udiv", "sdiv", "urem",
                                                   "srem", "shl",  "lshr", "ashr", "and",  "or",
                                                   "xor",  "fadd", "fsub", "fmul", "fdiv", "frem"};
    static const std::set<std::string> casts = {"zext",     "sext",     "trunc",        "fptosi",  "fptoui",
                                                "sitofp",   "uitofp",   "fpext",        "fptrunc", "bitcast",
                                                "ptrtoint", "inttoptr", "addrspacecast"};
    const std::string& t = in.text;
    std::string rest = trim(after(t, op.size()));
    std::string flags;
    auto takeFlags = [&] {
        for (std::string w = firstWord(rest); !w.empty() && isFlag(w); w = firstWord(rest)) {
            flags += w + " ";
            rest = trim(after(rest, w.size()));
        }
    };
    if (binaries.count(op) || op == "fneg" || op == "freeze") {
        takeFlags();
        const std::vector<std::string> parts = splitTop(rest);
        std::string type, a;
        if (parts.empty() || !splitTyped(parts[0], type, a) || !isVector(type)) return rewritten = false, true;
        Lanes x, y;
        if (!lanesOf(type, a, x)) return false;
        if (op == "freeze") {
            lanes_[in.result] = x;
            return true;
        }
        if (op != "fneg" && (parts.size() != 2 || !lanesOf(type, parts[1], y))) return fail("the operation " + t);
        define(in.result, x.elem, unsigned(x.values.size()));
        for (size_t i = 0; i < x.values.size(); ++i)
            add(in.result + "$" + std::to_string(i),
                op + " " + flags + x.typed(i) + (op == "fneg" ? std::string() : ", " + y.values[i]));
        return true;
    }
    if (op == "icmp" || op == "fcmp") {
        const std::string pred = firstWord(rest);
        rest = trim(after(rest, pred.size()));
        takeFlags();
        const std::vector<std::string> parts = splitTop(rest);
        std::string type, a;
        if (parts.size() != 2 || !splitTyped(parts[0], type, a) || !isVector(type)) return rewritten = false, true;
        Lanes x, y;
        if (!lanesOf(type, a, x) || !lanesOf(type, parts[1], y)) return false;
        define(in.result, "i1", unsigned(x.values.size()));
        for (size_t i = 0; i < x.values.size(); ++i)
            add(in.result + "$" + std::to_string(i), op + " " + pred + " " + flags + x.typed(i) + ", " + y.values[i]);
        return true;
    }
    if (op == "select") {
        takeFlags();
        const std::vector<std::string> parts = splitTop(rest);
        std::string ct, cv, type, a;
        if (parts.size() != 3 || !splitTyped(parts[0], ct, cv) || !splitTyped(parts[1], type, a) || !isVector(type))
            return rewritten = false, true;
        Lanes c, x, y;
        if (isVector(ct)) {
            if (!lanesOf(ct, cv, c)) return false;
        } else {
            c.elem = ct;
            c.values = {cv};
        }
        if (!lanesOf(type, a, x) || !lanesOfTyped(parts[2], y)) return false;
        if (y.values.size() != x.values.size() || (c.values.size() != 1 && c.values.size() != x.values.size()))
            return fail("the select " + t);
        define(in.result, x.elem, unsigned(x.values.size()));
        for (size_t i = 0; i < x.values.size(); ++i)
            add(in.result + "$" + std::to_string(i),
                "select " + c.typed(c.values.size() == 1 ? 0 : i) + ", " + x.typed(i) + ", " + y.typed(i));
        return true;
    }
    if (casts.count(op)) {
        const size_t to = t.rfind(" to ");
        if (to == std::string::npos) return rewritten = false, true;
        const std::string from = trim(t.substr(op.size(), to - op.size())), target = trim(t.substr(to + 4));
        std::string ft, fv;
        if (!splitTyped(from, ft, fv)) return fail("the cast " + t);
        const bool fromVector = isVector(ft), toVector = isVector(target);
        if (!fromVector && !toVector) return rewritten = false, true;
        unsigned fn = 0, tn = 0;
        std::string fe, te;
        vectorType(ft, fn, fe);
        vectorType(target, tn, te);
        if (op == "bitcast" && (fn != tn || !fromVector || !toVector)) return bitcast(in, from, target);
        if (fn != tn) return fail("the cast " + t);
        Lanes x;
        if (!lanesOf(ft, fv, x)) return false;
        define(in.result, te, tn);
        for (unsigned i = 0; i < tn; ++i) add(in.result + "$" + std::to_string(i), op + " " + x.typed(i) + " to " + te);
        return true;
    }
    rewritten = false;
    return true;
}

bool Splitter::instruction(const Instr& in, bool& rewritten) {
    std::vector<std::string> w = words(in.text);
    while (!w.empty() && (w[0] == "tail" || w[0] == "notail" || w[0] == "musttail")) w.erase(w.begin());
    if (w.empty()) return rewritten = false, true;
    const std::string& op = w[0];
    Instr plain = in;
    plain.text = trim(in.text.substr(in.text.find(op)));
    if (op == "insertelement") return insertElement(plain);
    if (op == "extractelement") return extractElement(plain, rewritten);
    if (op == "shufflevector") return shuffle(plain);
    if (op == "load" || op == "store") {
        std::string body = trim(after(plain.text, op.size()));
        if (body.compare(0, 9, "volatile ") == 0) body = trim(body.substr(9));
        const std::vector<std::string> parts = splitTop(body);
        std::string type = parts.empty() ? std::string() : parts[0], v;
        if (op == "store" && !parts.empty()) splitTyped(parts[0], type, v);
        if (!isVector(type)) return rewritten = false, true;
        return memory(plain, op == "store");
    }
    if (op == "call") return call(plain, rewritten);
    if (op == "ret" && w.size() > 1 && w[1] != "void") return fail("a vector return");
    return elementwise(plain, op, rewritten);
}

bool Splitter::run(std::vector<Block>& blocks) {
    for (size_t bi = 0; bi < blocks.size(); ++bi) {
        out_.clear();
        for (const Instr& in : blocks[bi].instrs) {
            at_ = in.line;
            const std::string op = firstWord(in.text);
            if (op == "phi") {
                const std::string rest = trim(after(in.text, 4));
                unsigned n;
                std::string elem;
                const size_t close = rest.find('>');
                if (rest[0] == '<' && close != std::string::npos && vectorType(rest.substr(0, close + 1), n, elem)) {
                    // Lane phis, their incoming lanes filled in once every
                    // block has been read (an incoming value may come later).
                    define(in.result, elem, n);
                    PendingPhi p{bi, 0, elem, {}, 0};
                    for (const std::string& pair : splitTop(trim(rest.substr(close + 1)))) {
                        const std::vector<std::string> iv = splitTop(pair.substr(1, pair.size() - 2));
                        if (iv.size() != 2) return line_ = at_, fail("the phi " + in.text);
                        p.incoming.push_back({iv[0], iv[1]});
                    }
                    for (unsigned i = 0; i < n; ++i) {
                        p.index = out_.size();
                        p.lane = i;
                        p.type = rest.substr(0, close + 1);
                        add(in.result + "$" + std::to_string(i), "");
                        phis_.push_back(p);
                    }
                    continue;
                }
            }
            bool rewritten = true;
            if (!instruction(in, rewritten)) return line_ = at_, false;
            if (!rewritten) out_.push_back(in);
        }
        blocks[bi].instrs = out_;
    }
    for (const PendingPhi& p : phis_) {
        Instr& phi = blocks[p.block].instrs[p.index];
        at_ = phi.line;
        std::string text = "phi " + lanes_[phi.result.substr(0, phi.result.rfind('$'))].elem + " ";
        for (size_t k = 0; k < p.incoming.size(); ++k) {
            Lanes l;
            if (!lanesOf(p.type, p.incoming[k].first, l)) return line_ = at_, false;
            text += std::string(k ? ", " : "") + "[ " + l.values[p.lane] + ", " + p.incoming[k].second + " ]";
        }
        phi.text = text;
    }
    if (!entry_.empty() && !blocks.empty())
        blocks.front().instrs.insert(blocks.front().instrs.begin(), entry_.begin(), entry_.end());
    for (Block& b : blocks)
        for (Instr& in : b.instrs) in.text = substitute(in.text);
    return true;
}

}  // namespace

bool splitVectors(std::vector<Block>& blocks, const std::map<std::string, std::string>& vectorParams, std::string& why,
                  uint32_t& line) {
    Splitter s(vectorParams);
    if (s.run(blocks)) return true;
    why = s.why();
    line = s.line();
    return false;
}

}  // namespace oclfe
