#include "platform/oclfrontend/oclc_ir_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

namespace oclfe {

namespace {

using std::string_view;

// One operand of a metadata node: a number, a string or something else.
struct MdItem {
    bool isNumber = false;
    bool isString = false;
    uint64_t number = 0;
    std::string text;
};

struct IrType {
    uint64_t size = 0;  // allocation size in bytes
    uint64_t align = 1;
    bool pointer = false;
};

string_view trimmed(string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

void skipBlanks(string_view& s) {
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.remove_prefix(1);
}

bool eat(string_view& s, string_view word) {
    skipBlanks(s);
    if (s.substr(0, word.size()) != word) return false;
    s.remove_prefix(word.size());
    return true;
}

bool readNumber(string_view& s, uint64_t& v) {
    skipBlanks(s);
    size_t n = 0;
    v = 0;
    while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n]))) {
        if (v > (UINT64_MAX - 9) / 10) return false;
        v = v * 10 + uint64_t(s[n] - '0');
        ++n;
    }
    s.remove_prefix(n);
    return n > 0;
}

bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '$' || c == '.' || c == '_';
}

// A name after '%' or '@': plain, or quoted with escapes left as written.
std::string readName(string_view& s) {
    if (!s.empty() && s[0] == '"') {
        size_t end = s.find('"', 1);
        if (end == string_view::npos) end = s.size() - 1;
        std::string n(s.substr(0, end + 1));
        s.remove_prefix(end + 1);
        return n;
    }
    size_t n = 0;
    while (n < s.size() && isIdentChar(s[n])) ++n;
    std::string name(s.substr(0, n));
    s.remove_prefix(n);
    return name;
}

uint64_t roundUp(uint64_t v, uint64_t a) { return a ? (v + a - 1) / a * a : v; }

uint64_t powerOfTwoAtLeast(uint64_t v) {
    uint64_t p = 1;
    while (p < v && p < (uint64_t(1) << 40)) p <<= 1;
    return p;
}

class TypeReader {
public:
    explicit TypeReader(const std::map<std::string, std::string>& named) : named_(named) {}

    bool read(string_view& s, IrType& t, int depth = 0) {
        if (depth > 16) return false;
        skipBlanks(s);
        if (!base(s, t, depth)) return false;
        // Pointer suffixes: " addrspace(N)*" or "*", any number of them.
        for (;;) {
            string_view save = s;
            skipBlanks(s);
            if (eat(s, "addrspace(")) {
                uint64_t as;
                if (!readNumber(s, as) || !eat(s, ")")) return false;
                if (!eat(s, "*")) {
                    s = save;
                    break;
                }
            } else if (!s.empty() && s[0] == '*') {
                s.remove_prefix(1);
            } else {
                s = save;
                break;
            }
            t = IrType{8, 8, true};
        }
        return true;
    }

private:
    bool members(string_view& s, string_view close, bool packed, IrType& t, int depth) {
        uint64_t size = 0, align = 1;
        skipBlanks(s);
        if (!eat(s, close)) {
            for (;;) {
                IrType m;
                if (!read(s, m, depth + 1)) return false;
                if (!packed) size = roundUp(size, m.align);
                size += m.size;
                if (!packed && m.align > align) align = m.align;
                if (eat(s, ",")) continue;
                if (eat(s, close)) break;
                return false;
            }
        }
        t = IrType{roundUp(size, align), align, false};
        return true;
    }

    bool base(string_view& s, IrType& t, int depth) {
        if (eat(s, "<{")) return members(s, "}>", true, t, depth);
        if (eat(s, "{")) return members(s, "}", false, t, depth);
        if (eat(s, "<") || eat(s, "[")) {
            bool vector = s.data()[-1] == '<';
            uint64_t n;
            IrType e;
            if (!readNumber(s, n) || !eat(s, "x") || !read(s, e, depth + 1) || !eat(s, vector ? ">" : "]"))
                return false;
            if (n > (uint64_t(1) << 32) || e.size > (uint64_t(1) << 32)) return false;
            if (vector) {
                uint64_t bytes = powerOfTwoAtLeast(n * e.size);
                t = IrType{bytes, bytes, false};
            } else {
                t = IrType{n * e.size, e.align, false};
            }
            return true;
        }
        if (!s.empty() && s[0] == '%') {
            s.remove_prefix(1);
            std::string name = "%" + readName(s);
            // A pointer to a named type needs no size of it, and a type that
            // points at itself would otherwise never end.
            string_view ahead = s;
            skipBlanks(ahead);
            if (!ahead.empty() && (ahead[0] == '*' || ahead.substr(0, 10) == "addrspace(")) {
                t = IrType{0, 1, false};
                return true;
            }
            auto it = named_.find(name);
            if (it == named_.end()) return false;
            string_view body = it->second;
            if (eat(body, "opaque")) {
                t = IrType{0, 1, false};
                return true;
            }
            return read(body, t, depth + 1);
        }
        if (!s.empty() && s[0] == 'i' && s.size() > 1 && std::isdigit(static_cast<unsigned char>(s[1]))) {
            s.remove_prefix(1);
            uint64_t bits;
            if (!readNumber(s, bits) || bits == 0 || bits > 1024) return false;
            uint64_t bytes = powerOfTwoAtLeast((bits + 7) / 8);
            t = IrType{bytes, bytes > 8 ? 8 : bytes, false};
            return true;
        }
        static const struct {
            const char* name;
            uint64_t size;
        } kScalars[] = {{"half", 2}, {"bfloat", 2}, {"float", 4}, {"double", 8}, {"void", 0}};
        for (const auto& sc : kScalars) {
            string_view save = s;
            if (eat(s, sc.name) && (s.empty() || !isIdentChar(s[0]))) {
                t = IrType{sc.size, sc.size ? sc.size : 1, false};
                return true;
            }
            s = save;
        }
        if (eat(s, "ptr")) {
            t = IrType{8, 8, true};
            return true;
        }
        return false;
    }

    const std::map<std::string, std::string>& named_;
};

// Splits at the commas that are not inside brackets or quotes.
std::vector<string_view> splitTopLevel(string_view s) {
    std::vector<string_view> out;
    int depth = 0;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
        if (c == ')' || c == ']' || c == '}' || c == '>') --depth;
        if (c == ',' && depth == 0) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < s.size() || !out.empty()) out.push_back(s.substr(start));
    return out;
}

// Metadata strings escape bytes as a backslash and two hex digits.
std::string unescape(string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(char(std::strtoul(std::string(s.substr(i + 1, 2)).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::vector<MdItem> parseNode(string_view body) {
    std::vector<MdItem> items;
    for (string_view part : splitTopLevel(body)) {
        MdItem item;
        skipBlanks(part);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (part.substr(0, 2) == "!\"" && part.size() >= 3 && part.back() == '"') {
            item.isString = true;
            item.text = unescape(part.substr(2, part.size() - 3));
        } else if (part.size() > 1 && part[0] == 'i' && std::isdigit(static_cast<unsigned char>(part[1]))) {
            size_t sp = part.find(' ');
            if (sp != string_view::npos) {
                string_view v = part.substr(sp + 1);
                uint64_t n;
                item.isNumber = readNumber(v, n);
                item.number = n;
            }
        }
        items.push_back(item);
    }
    return items;
}

struct Module {
    std::map<std::string, std::string> types;             // "%struct.S" -> body text
    std::map<std::string, std::vector<MdItem>> metadata;  // "!7" -> operands
    std::vector<string_view> kernelLines;
    std::vector<std::vector<string_view>> kernelBodies;
    std::vector<string_view> globalLines;
};

void scan(const std::string& ir, Module& m) {
    size_t pos = 0;
    bool inKernel = false;
    while (pos < ir.size()) {
        size_t end = ir.find('\n', pos);
        if (end == std::string::npos) end = ir.size();
        string_view line(ir.data() + pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        if (inKernel) {
            if (line[0] == '}')
                inKernel = false;
            else
                m.kernelBodies.back().push_back(line);
            continue;
        }
        if (line[0] == '%') {
            size_t eq = line.find(" = type ");
            if (eq != string_view::npos) m.types[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 8));
        } else if (line[0] == '!' && line.size() > 1 && std::isdigit(static_cast<unsigned char>(line[1]))) {
            size_t eq = line.find(" = ");
            if (eq == string_view::npos) continue;
            string_view body = line.substr(eq + 3);
            eat(body, "distinct ");
            skipBlanks(body);
            if (body.substr(0, 2) != "!{" || body.back() != '}') continue;
            m.metadata[std::string(line.substr(0, eq))] = parseNode(body.substr(2, body.size() - 3));
        } else if (line.substr(0, 7) == "define ") {
            size_t at = line.find('@');
            if (at != string_view::npos && line.substr(0, at).find(" spir_kernel ") != string_view::npos) {
                m.kernelLines.push_back(line);
                m.kernelBodies.emplace_back();
                inKernel = line.back() == '{';
            }
        } else if (line[0] == '@') {
            m.globalLines.push_back(line);
        }
    }
}

uint32_t typeQualifierBits(const std::string& text) {
    uint32_t bits = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find(' ', i);
        if (e == std::string::npos) e = text.size();
        std::string w = text.substr(i, e - i);
        if (w == "const") bits |= 1;     // CL_KERNEL_ARG_TYPE_CONST
        if (w == "restrict") bits |= 2;  // CL_KERNEL_ARG_TYPE_RESTRICT
        if (w == "volatile") bits |= 4;  // CL_KERNEL_ARG_TYPE_VOLATILE
        if (w == "pipe") bits |= 8;      // CL_KERNEL_ARG_TYPE_PIPE
        i = e + 1;
    }
    return bits;
}

bool isImageType(const std::string& base) {
    return base.size() > 7 && base.compare(0, 5, "image") == 0 && base.compare(base.size() - 2, 2, "_t") == 0 &&
           base.find('*') == std::string::npos;
}

class KernelReader {
public:
    KernelReader(const Module& m, std::string& error) : m_(m), types_(m.types), error_(error) {}

    bool read(string_view line, const std::vector<string_view>& body, KernelDesc& k) {
        string_view s = line.substr(line.find('@') + 1);
        k.name = readName(s);
        if (s.empty() || s[0] != '(') return fail("kernel " + k.name + ": cannot read its parameters");
        size_t close = matchingParen(s);
        if (close == string_view::npos) return fail("kernel " + k.name + ": cannot read its parameters");
        string_view params = s.substr(1, close - 1);
        string_view attachments = s.substr(close + 1);
        std::vector<string_view> list;
        skipBlanks(params);
        if (!params.empty()) list = splitTopLevel(params);
        std::map<std::string, const std::vector<MdItem>*> md;
        readAttachments(attachments, md);
        for (string_view l : body) {
            if (l.find("@__enqueue_kernel_") != string_view::npos) {
                k.enqueues = true;
                if (l.find(kProfilingCopier) == string_view::npos) k.enqueuesLaunches = true;
            }
            if (l.find("@__oclc_launch_profiling_slot(") != string_view::npos) k.capturesProfiling = true;
            if (l.find("@__oclc_profiling_time(") != string_view::npos) k.readsProfiling = true;
        }
        // clang makes a kernel of every block a kernel enqueues, without
        // argument metadata: the block's captures (a generic pointer to
        // them), then a local pointer for each size the enqueue names.
        const size_t block = k.name.rfind("_block_invoke");
        if (k.name.compare(0, 2, "__") == 0 && block != std::string::npos && md.find("kernel_arg_name") == md.end()) {
            k.enqueuedBlock = true;
            for (size_t i = 0; i < list.size(); ++i) {
                KernelArg a;
                a.access = "none";
                a.typeName = a.baseType = "void*";
                std::string param(list[i]);
                param.erase(0, param.find_first_not_of(' '));
                if (i == 0 && param.compare(0, 16, "i8 addrspace(4)*") == 0) {
                    a.name = "captures";
                    a.kind = ArgKind::Value;
                    a.size = kBlockCaptureBytes;
                } else if (i > 0 && param.compare(0, 16, "i8 addrspace(3)*") == 0) {
                    a.name = "local" + std::to_string(i);
                    a.kind = ArgKind::LocalPointer;
                    a.addressSpace = 3;
                    a.size = 8;
                } else {
                    return fail("kernel " + k.name.substr(2, block - 2) + ": a block's parameter " + param +
                                " (an enqueued block takes local pointers only)");
                }
                k.args.push_back(a);
            }
            if (!blockImages(body, k)) return false;
            declaredSamplers(body, k);
            return localMemory(k, body);
        }
        if (!list.empty()) {
            static const char* const kNeeded[] = {"kernel_arg_addr_space", "kernel_arg_access_qual", "kernel_arg_type",
                                                  "kernel_arg_base_type",  "kernel_arg_type_qual",   "kernel_arg_name"};
            for (const char* n : kNeeded) {
                auto it = md.find(n);
                if (it == md.end() || it->second->size() != list.size())
                    return fail("kernel " + k.name + ": no " + n + " for its arguments");
            }
        }
        for (size_t i = 0; i < list.size(); ++i) {
            KernelArg a;
            a.addressSpace = uint32_t(md["kernel_arg_addr_space"]->at(i).number);
            a.access = md["kernel_arg_access_qual"]->at(i).text;
            a.typeName = md["kernel_arg_type"]->at(i).text;
            a.baseType = md["kernel_arg_base_type"]->at(i).text;
            a.typeQualifier = typeQualifierBits(md["kernel_arg_type_qual"]->at(i).text);
            a.name = md["kernel_arg_name"]->at(i).text;
            if (!classify(list[i], a)) return fail("kernel " + k.name + ", argument " + a.name + ": " + error_);
            k.args.push_back(a);
        }
        readSizes(md, "reqd_work_group_size", k.hasReqdWorkGroupSize, k.reqdWorkGroupSize);
        readSizes(md, "work_group_size_hint", k.hasWorkGroupSizeHint, k.workGroupSizeHint);
        declaredSamplers(body, k);
        return localMemory(k, body);
    }

private:
    bool fail(const std::string& what) {
        error_ = what;
        return false;
    }

    static size_t matchingParen(string_view s) {
        int depth = 0;
        bool quoted = false;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '"') quoted = !quoted;
            if (quoted) continue;
            if (s[i] == '(') ++depth;
            if (s[i] == ')' && --depth == 0) return i;
        }
        return string_view::npos;
    }

    void readAttachments(string_view s, std::map<std::string, const std::vector<MdItem>*>& md) {
        for (;;) {
            size_t bang = s.find('!');
            if (bang == string_view::npos) return;
            s.remove_prefix(bang + 1);
            std::string kind = readName(s);
            skipBlanks(s);
            if (s.empty() || s[0] != '!') continue;
            s.remove_prefix(1);
            std::string id = "!" + readName(s);
            auto it = m_.metadata.find(id);
            if (it != m_.metadata.end()) md[kind] = &it->second;
        }
    }

    static void readSizes(std::map<std::string, const std::vector<MdItem>*>& md, const char* kind, bool& has,
                          uint32_t* sizes) {
        auto it = md.find(kind);
        if (it == md.end() || it->second->size() != 3) return;
        for (int d = 0; d < 3; ++d) {
            const MdItem& item = it->second->at(size_t(d));
            if (!item.isNumber || item.number > 0xFFFFFFFFu) return;
            sizes[d] = uint32_t(item.number);
        }
        has = true;
    }

    bool classify(string_view param, KernelArg& a) {
        IrType t;
        string_view rest = param;
        if (!TypeReader(types_).read(rest, t)) {
            error_ = "cannot read the type " + std::string(param);
            return false;
        }
        size_t byval = rest.find("byval(");
        IrType value = t;
        if (byval != string_view::npos) {
            string_view inner = rest.substr(byval + 6);
            if (!TypeReader(types_).read(inner, value)) {
                error_ = "cannot read the type " + std::string(param);
                return false;
            }
        }
        if (a.typeQualifier & 8) {
            a.kind = ArgKind::Pipe;
        } else if (isImageType(a.baseType)) {
            a.kind = ArgKind::Image;
        } else if (a.baseType == "sampler_t") {
            a.kind = ArgKind::Sampler;
        } else if (t.pointer && byval == string_view::npos) {
            switch (a.addressSpace) {
            case 1: a.kind = ArgKind::GlobalPointer; break;
            case 2: a.kind = ArgKind::ConstantPointer; break;
            case 3: a.kind = ArgKind::LocalPointer; break;
            default: error_ = "a pointer to address space " + std::to_string(a.addressSpace); return false;
            }
        } else {
            a.kind = ArgKind::Value;
            a.size = value.size;
            if (a.size == 0) {
                error_ = "a value without a size";
                return false;
            }
            return true;
        }
        a.size = 8;
        return true;
    }

    // A sampler the kernel declares reaches the image functions through
    // clang's initialiser call with the CLK_* value.
    // "%8 = getelementptr inbounds i8, i8 addrspace(4)* %0, i64 16", then
    // "%9 = bitcast i8 addrspace(4)* %8 to %opencl.image2d_ro_t addrspace(1)* addrspace(4)*"
    // and "%10 = load %opencl.image2d_ro_t addrspace(1)*, ... %9": the block
    // reads the image captured at byte 16. Any other image load fails by name.
    bool blockImages(const std::vector<string_view>& body, KernelDesc& k) {
        std::map<std::string, uint64_t> offsets;  // pointers into the captures
        const std::string captures = "%0";
        auto nameOf = [](string_view line) {
            line = trimmed(line);
            const size_t eq = line.find(" = ");
            return eq == string_view::npos ? std::string() : std::string(line.substr(0, eq));
        };
        auto lastOf = [](string_view s) {
            s = trimmed(s);
            const size_t sp = s.find_last_of(' ');
            return std::string(sp == string_view::npos ? s : s.substr(sp + 1));
        };
        for (string_view raw : body) {
            const string_view line = trimmed(raw.substr(0, raw.find(", !")));
            const std::string name = nameOf(line);
            if (name.empty()) continue;
            const string_view rhs = line.substr(name.size() + 3);
            auto starts = [&](string_view with) { return rhs.substr(0, with.size()) == with; };
            if (starts("getelementptr inbounds i8, i8 addrspace(4)* ") ||
                starts("getelementptr i8, i8 addrspace(4)* ")) {
                const std::vector<string_view> parts = splitTopLevel(rhs.substr(rhs.find(',') + 1));
                uint64_t at = 0;
                string_view index = parts.size() == 2 ? trimmed(parts[1]) : string_view();
                if (parts.size() == 2 && lastOf(parts[0]) == captures && index.compare(0, 4, "i64 ") == 0) {
                    index.remove_prefix(4);
                    if (readNumber(index, at)) offsets[name] = at;
                }
            } else if (starts("bitcast ")) {
                const size_t to = rhs.find(" to ");
                if (to != string_view::npos) {
                    const std::string from = lastOf(rhs.substr(0, to));
                    if (offsets.count(from)) offsets[name] = offsets[from];
                    if (from == captures) offsets[name] = 0;
                }
            } else if (starts("load %opencl.")) {
                const string_view type = rhs.substr(5, rhs.find(' ', 5) - 5);
                if (type.compare(0, 13, "%opencl.image") != 0) continue;
                const std::vector<string_view> parts = splitTopLevel(rhs.substr(5));
                const std::string from = parts.size() >= 2 ? lastOf(parts[1]) : std::string();
                if (!offsets.count(from))
                    return fail("kernel " + k.name + ": an image the block does not take from its captures");
                const uint32_t at = uint32_t(offsets[from]);
                auto it = std::find_if(k.blockImages.begin(), k.blockImages.end(),
                                       [&](const KernelDesc::BlockImage& b) { return b.captureOffset == at; });
                if (it == k.blockImages.end()) {
                    KernelDesc::BlockImage b;
                    b.captureOffset = at;
                    b.type = std::string(type.substr(8));
                    k.blockImages.push_back(b);
                    it = k.blockImages.end() - 1;
                } else if (it->type != type.substr(8)) {
                    return fail("kernel " + k.name + ": images of two types at one place of the block's captures");
                }
                it->loads.push_back(name);
            }
        }
        std::sort(k.blockImages.begin(), k.blockImages.end(),
                  [](const KernelDesc::BlockImage& a, const KernelDesc::BlockImage& b) {
                      return a.captureOffset < b.captureOffset;
                  });
        for (KernelDesc::BlockImage& b : k.blockImages) {
            // "image2d_ro_t": the type's name without the access, and the access.
            std::string base = b.type, access = "read_only";
            if (base.size() > 5 && base.compare(base.size() - 5, 1, "_") == 0 && base.back() == 't') {
                const std::string suffix = base.substr(base.size() - 5);
                access = suffix == "_wo_t" ? "write_only" : suffix == "_rw_t" ? "read_write" : "read_only";
                base = base.substr(0, base.size() - 5) + "_t";
            }
            KernelArg a;
            a.kind = ArgKind::Image;
            a.access = access;
            a.typeName = a.baseType = base;
            a.addressSpace = 1;
            a.size = 8;
            a.name = "image" + std::to_string(b.captureOffset);
            b.arg = uint32_t(k.args.size());
            k.args.push_back(a);
        }
        return true;
    }

    static void declaredSamplers(const std::vector<string_view>& body, KernelDesc& k) {
        static constexpr string_view kInit = "@__translate_sampler_initializer(i32 ";
        for (string_view line : body) {
            size_t at = line.find(kInit);
            if (at == string_view::npos) continue;
            string_view v = line.substr(at + kInit.size());
            uint64_t value;
            if (!readNumber(v, value) || value > 0xFFFFFFFFu) continue;
            bool seen = false;
            for (uint32_t d : k.declaredSamplers) seen = seen || d == value;
            if (!seen) k.declaredSamplers.push_back(uint32_t(value));
        }
    }

    // The kernel's own __local variables are module globals named after it.
    bool localMemory(KernelDesc& k, const std::vector<string_view>& body) {
        const std::string prefix = "@" + k.name + ".";
        uint64_t total = 0;
        for (string_view line : m_.globalLines) {
            if (line.substr(0, prefix.size()) != prefix) continue;
            size_t g = line.find(" addrspace(3) global ");
            if (g == string_view::npos) continue;
            string_view type = line.substr(g + 21);
            IrType t;
            if (!TypeReader(types_).read(type, t)) return fail("kernel " + k.name + ": cannot size a local variable");
            uint64_t align = t.align;
            size_t a = line.find(", align ");
            if (a != string_view::npos) {
                string_view n = line.substr(a + 8);
                readNumber(n, align);
            }
            total = roundUp(total, align ? align : 1) + t.size;
            if (total > 0xFFFFFFFFu) return fail("kernel " + k.name + ": local variables too large");
        }
        // The work-group and sub-group functions exchange their values
        // through local memory: a slot for every work-item the group can
        // hold (its required size, else the largest group the device takes
        // a setting for); a group's pipe reservation hands the reservation
        // its first work-item made to the others the same way. Barriers,
        // commits and the sub-group queries exchange nothing.
        auto exchanges = [](string_view line, string_view family) {
            const size_t at = line.find(family);
            if (at == string_view::npos || (at >= 4 && line.substr(at - 4, 4) == "get_") ||
                (at >= 4 && line.substr(at - 4, 4) == "max_"))
                return false;
            const string_view what = line.substr(at + family.size());
            return what.substr(0, 7) != "barrier" && what.substr(0, 6) != "commit";
        };
        for (string_view line : body) {
            if (line.find("call ") == string_view::npos ||
                (!exchanges(line, "work_group_") && !exchanges(line, "sub_group_")))
                continue;
            k.workGroupSlots = kMaxWorkGroupSlots;
            const uint64_t required =
                uint64_t(k.reqdWorkGroupSize[0]) * k.reqdWorkGroupSize[1] * k.reqdWorkGroupSize[2];
            if (k.hasReqdWorkGroupSize && required > 0 && required < kMaxWorkGroupSlots)
                k.workGroupSlots = uint32_t(required);
            k.workGroupScratch = roundUp(total, 8);
            total = k.workGroupScratch + 8ull * k.workGroupSlots;
            break;
        }
        k.localMemoryBytes = total;
        return true;
    }

    const Module& m_;
    const std::map<std::string, std::string>& types_;
    std::string& error_;
};

// The initial bytes of the program-scope variables of the global address
// space. Every value is written at the place its type gives it, so a
// variable's bytes are what the GPU would read from its memory.
class GlobalReader {
public:
    GlobalReader(const Module& m, std::string& error) : m_(m), error_(error) {}

    bool read(std::vector<GlobalVar>& out) {
        uint64_t total = 0;
        for (string_view line : m_.globalLines) {
            string_view s = line.substr(1);
            GlobalVar v;
            v.name = readName(s);
            size_t at = s.find(" addrspace(1) global ");
            size_t skip = 21;
            if (at == string_view::npos) {
                at = s.find(" addrspace(1) constant ");
                skip = 23;
            }
            // Tables of the constant address space (the program's and the
            // built-in library's) live in memory of their own as well.
            if (at == string_view::npos) {
                at = s.find(" addrspace(2) constant ");
                skip = 23;
            }
            if (at == string_view::npos) continue;
            if (s.substr(0, at).find(" external") != string_view::npos)
                return fail("program-scope variable @" + v.name + " has no initialiser");
            string_view rest = s.substr(at + skip);
            string_view typeText = rest;
            IrType t;
            if (!TypeReader(m_.types).read(rest, t)) return fail("cannot size program-scope variable @" + v.name);
            typeText = trim(typeText.substr(0, typeText.size() - rest.size()));
            std::vector<string_view> parts = splitTopLevel(rest);
            string_view init = parts.empty() ? string_view() : trim(parts[0]);
            total += t.size;
            if (t.size == 0 || total > kMaxGlobalBytes)
                return fail("program-scope variables of more than " + std::to_string(kMaxGlobalBytes) +
                            " bytes cannot be described");
            v.data.assign(t.size, 0);
            if (t.pointer) {
                if (!pointerValue(init, v)) return fail("program-scope variable @" + v.name + ": " + why_);
            } else if (!bytesOf(typeText, init, v.data.data(), t.size, 0)) {
                return fail("program-scope variable @" + v.name + " has an initialiser that cannot be described (" +
                            std::string(init.substr(0, 64)) + ")");
            }
            out.push_back(std::move(v));
        }
        for (const GlobalVar& v : out) {
            if (!v.isPointer) continue;
            const GlobalVar* target = nullptr;
            for (const GlobalVar& w : out) target = w.name == v.target ? &w : target;
            if (!target)
                return fail("program-scope variable @" + v.name + " points at @" + v.target +
                            ", which is no global-address-space variable");
            if (v.targetOffset > target->data.size())
                return fail("program-scope variable @" + v.name + " points past the end of @" + v.target);
        }
        return true;
    }

private:
    static constexpr uint64_t kMaxGlobalBytes = 1 << 20;

    static string_view trim(string_view s) {
        skipBlanks(s);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    }

    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }

    // "[N x E]" or "<N x E>": the count and the element's type text.
    static bool sequenceType(string_view type, uint64_t& n, string_view& element, bool& vector) {
        if (type.empty() || (type[0] != '[' && type[0] != '<')) return false;
        vector = type[0] == '<';
        if (type.back() != (vector ? '>' : ']')) return false;
        string_view inner = type.substr(1, type.size() - 2);
        if (!readNumber(inner, n) || !eat(inner, "x")) return false;
        element = trim(inner);
        return true;
    }

    bool sizeOf(string_view type, IrType& t) const {
        string_view s = type;
        return TypeReader(m_.types).read(s, t) && trim(s).empty();
    }

    static bool readSigned(string_view s, int64_t& v) {
        bool negative = eat(s, "-");
        uint64_t n;
        if (!readNumber(s, n) || !trim(s).empty() || n > uint64_t(INT64_MAX)) return false;
        v = negative ? -int64_t(n) : int64_t(n);
        return true;
    }

    // One value of a scalar or sequence type into size bytes at out.
    bool bytesOf(string_view type, string_view init, uint8_t* out, uint64_t size, int depth) {
        if (depth > 8) return false;
        init = trim(init);
        if (init == "zeroinitializer" || init == "undef" || init == "poison") return true;
        uint64_t n;
        string_view element;
        bool vector;
        if (sequenceType(type, n, element, vector)) {
            IrType e;
            if (!sizeOf(element, e) || n * e.size > size) return false;
            if (init.substr(0, 2) == "c\"" && init.back() == '"' && e.size == 1) {
                std::string text = unescape(init.substr(2, init.size() - 3));
                if (text.size() != n) return false;
                std::memcpy(out, text.data(), text.size());
                return true;
            }
            if (init.size() < 2 || init[0] != (vector ? '<' : '[') || init.back() != (vector ? '>' : ']')) return false;
            std::vector<string_view> items = splitTopLevel(init.substr(1, init.size() - 2));
            if (items.size() != n) return false;
            for (uint64_t i = 0; i < n; ++i) {
                string_view item = trim(items[i]);
                if (item.substr(0, element.size()) != element) return false;
                if (!bytesOf(element, item.substr(element.size()), out + i * e.size, e.size, depth + 1)) return false;
            }
            return true;
        }
        std::string fields(trim(type));
        if (!fields.empty() && fields[0] == '%') {
            auto it = m_.types.find(fields);
            if (it == m_.types.end()) return false;
            fields = trim(it->second);
        }
        const bool packed = fields.compare(0, 2, "<{") == 0;
        if (packed || (!fields.empty() && fields[0] == '{'))
            return structureBytes(fields, packed, init, out, size, depth);
        IrType t;
        if (!sizeOf(type, t) || t.pointer || t.size > size) return false;
        if (type[0] == 'i') {
            int64_t v;
            if (init == "true" || init == "false")
                v = init == "true";
            else if (!readSigned(init, v))
                return false;
            for (uint64_t i = 0; i < t.size && i < 8; ++i) out[i] = uint8_t(uint64_t(v) >> (8 * i));
            return true;
        }
        return floatBytes(type, init, out);
    }

    // A structure's fields, each at its aligned place (a packed one's at the
    // next byte), from "{ float 3.1e+01, i32 41 }".
    bool structureBytes(const std::string& body, bool packed, string_view init, uint8_t* out, uint64_t size,
                        int depth) {
        const std::string inner = packed ? body.substr(1, body.size() - 2) : body;
        if (inner.size() < 2 || inner.back() != '}') return false;
        const std::string fieldText = inner.substr(1, inner.size() - 2);
        const std::vector<string_view> fields = splitTopLevel(fieldText);
        const string_view open = packed ? "<{" : "{", close = packed ? "}>" : "}";
        if (init.substr(0, open.size()) != open || init.size() < open.size() + close.size() ||
            init.substr(init.size() - close.size()) != close)
            return false;
        const std::vector<string_view> items =
            splitTopLevel(init.substr(open.size(), init.size() - open.size() - close.size()));
        if (items.size() != fields.size()) return false;
        uint64_t at = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            const string_view field = trim(fields[i]);
            IrType f;
            if (!sizeOf(field, f)) return false;
            if (!packed) at = roundUp(at, f.align);
            const string_view item = trim(items[i]);
            if (at + f.size > size || item.substr(0, field.size()) != field ||
                !bytesOf(field, item.substr(field.size()), out + at, f.size, depth + 1))
                return false;
            at += f.size;
        }
        return true;
    }

    // IR writes an exact decimal form, or the bits of the value as a double
    // in hex ("0x..."); a half is "0xH" and its own bits.
    static bool floatBytes(string_view type, string_view init, uint8_t* out) {
        const std::string text(init);
        double d;
        if (text.size() > 3 && text.substr(0, 3) == "0xH" && type == "half") {
            const uint16_t bits = uint16_t(std::strtoul(text.c_str() + 3, nullptr, 16));
            std::memcpy(out, &bits, 2);
            return true;
        }
        if (text.size() > 2 && text.substr(0, 2) == "0x" && std::isxdigit(static_cast<unsigned char>(text[2]))) {
            const uint64_t bits = std::strtoull(text.c_str() + 2, nullptr, 16);
            std::memcpy(&d, &bits, 8);
        } else {
            char* end = nullptr;
            d = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end) return false;
        }
        if (type == "float") {
            const float f = float(d);
            std::memcpy(out, &f, 4);
        } else if (type == "double") {
            std::memcpy(out, &d, 8);
        } else {
            return false;
        }
        return true;
    }

    // A pointer's initialiser: null, a variable, or a constant expression
    // that casts one or steps into it with constant indices.
    bool pointerValue(string_view init, GlobalVar& v) {
        init = trim(init);
        if (init == "null" || init == "zeroinitializer") return true;
        uint64_t offset = 0;
        for (int depth = 0; depth < 8; ++depth) {
            if (eat(init, "bitcast") || eat(init, "addrspacecast")) {
                if (!eat(init, "(") || init.empty() || init.back() != ')') return whyNot("an unknown cast");
                init = init.substr(0, init.size() - 1);
                size_t to = init.rfind(" to ");
                if (to == string_view::npos) return whyNot("an unknown cast");
                init = lastWord(init.substr(0, to));
                continue;
            }
            if (eat(init, "getelementptr")) {
                eat(init, "inbounds");
                if (!eat(init, "(") || init.empty() || init.back() != ')') return whyNot("an unknown element step");
                std::vector<string_view> parts = splitTopLevel(init.substr(0, init.size() - 1));
                if (parts.size() < 2) return whyNot("an unknown element step");
                string_view type = trim(parts[0]);
                for (size_t i = 2; i < parts.size(); ++i) {
                    string_view index = trim(parts[i]);
                    if (!eat(index, "i64") && !eat(index, "i32")) return whyNot("a variable index");
                    int64_t k;
                    if (!readSigned(trim(index), k) || k < 0) return whyNot("a negative or variable index");
                    IrType step;
                    if (i > 2) {
                        uint64_t n;
                        string_view element;
                        bool vector;
                        if (!sequenceType(type, n, element, vector)) return whyNot("a step into a structure");
                        type = element;
                    }
                    if (!sizeOf(type, step)) return whyNot("an element it cannot size");
                    offset += uint64_t(k) * step.size;
                    if (offset > kMaxGlobalBytes) return whyNot("an offset past every variable");
                }
                init = lastWord(trim(parts[1]));
                continue;
            }
            break;
        }
        if (init.empty() || init[0] != '@') return whyNot("a pointer to something other than a variable");
        init.remove_prefix(1);
        v.target = readName(init);
        v.targetOffset = offset;
        v.isPointer = true;
        return true;
    }

    static string_view lastWord(string_view s) {
        s = trim(s);
        size_t sp = s.rfind(' ');
        return sp == string_view::npos ? s : s.substr(sp + 1);
    }

    bool whyNot(const char* why) {
        why_ = why;
        return false;
    }

    const Module& m_;
    std::string& error_;
    std::string why_;
};

}  // namespace

// Textual IR never holds a NUL byte; one would cut the assembly text written
// from it short of the kernels described here.
static bool holdsNul(const std::string& ir, std::string& error) {
    if (ir.find('\0') == std::string::npos) return false;
    error = "the IR text holds a NUL byte";
    return true;
}

bool readKernels(const std::string& ir, std::vector<KernelDesc>& kernels, std::string& error) {
    if (holdsNul(ir, error)) return false;
    Module m;
    scan(ir, m);
    KernelReader reader(m, error);
    for (size_t i = 0; i < m.kernelLines.size(); ++i) {
        KernelDesc k;
        if (!reader.read(m.kernelLines[i], m.kernelBodies[i], k)) return false;
        kernels.push_back(std::move(k));
    }
    // A block captures a sampler its launcher declares by value: the word in
    // its captures is that sampler's initialiser value, and the block's
    // kernel declares every sampler a launcher that stores one declares, so
    // that each value has a sampler slot the replay sets.
    auto holds = [](const std::vector<string_view>& body, string_view what) {
        for (string_view l : body)
            if (l.find(what) != string_view::npos) return true;
        return false;
    };
    std::vector<uint32_t> stored;
    for (size_t i = 0; i < kernels.size(); ++i) {
        if (!kernels[i].enqueues || !holds(m.kernelBodies[i], "store %opencl.sampler_t")) continue;
        for (uint32_t v : kernels[i].declaredSamplers)
            if (std::find(stored.begin(), stored.end(), v) == stored.end()) stored.push_back(v);
    }
    for (size_t i = 0; i < kernels.size(); ++i) {
        KernelDesc& k = kernels[i];
        if (!k.enqueuedBlock || !holds(m.kernelBodies[i], "load %opencl.sampler_t")) continue;
        k.capturedSamplers = stored;
        for (uint32_t v : stored)
            if (std::find(k.declaredSamplers.begin(), k.declaredSamplers.end(), v) == k.declaredSamplers.end())
                k.declaredSamplers.push_back(v);
    }
    return true;
}

bool readGlobals(const std::string& ir, std::vector<GlobalVar>& globals, std::string& error) {
    if (holdsNul(ir, error)) return false;
    Module m;
    scan(ir, m);
    return GlobalReader(m, error).read(globals);
}

}  // namespace oclfe
