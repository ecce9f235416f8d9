#include "platform/glslfrontend/glsl_geometry4.h"

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "platform/glslfrontend/glsl_language_rules.h"

namespace glslfe {

namespace {

struct Directive {
    size_t hash, end;  // the '#' and the line's end
    int line;          // 1-based
    std::vector<std::string> words;
};

std::vector<Directive> directives(const std::string& plain) {
    std::vector<Directive> found;
    int line = 1;
    for (size_t at = 0; at < plain.size(); ++line) {
        size_t end = plain.find('\n', at);
        if (end == std::string::npos) end = plain.size();
        const size_t hash = plain.find_first_not_of(" \t\r", at);
        if (hash < end && plain[hash] == '#') {
            std::string rest = plain.substr(hash + 1, end - hash - 1);
            for (char& c : rest)
                if (c == ':') c = ' ';
            std::istringstream in(rest);
            Directive d{hash, end, line, {}};
            for (std::string w; in >> w;) d.words.push_back(w);
            found.push_back(d);
        }
        at = end + 1;
    }
    return found;
}

bool isGeometryDirective(const Directive& d) {
    return d.words.size() >= 3 && d.words[0] == "extension" &&
           (d.words[1] == "GL_ARB_geometry_shader4" || d.words[1] == "GL_EXT_geometry_shader4") &&
           d.words[2] != "disable";
}

int versionOf(const std::vector<Directive>& ds) {
    for (const Directive& d : ds)
        if (!d.words.empty() && d.words[0] == "version") return d.words.size() > 1 ? std::atoi(d.words[1].c_str()) : 0;
    return 0;
}

void blank(std::string* text, size_t from, size_t to) {
    for (size_t k = from; k < to && k < text->size(); ++k)
        if ((*text)[k] != '\n') (*text)[k] = ' ';
}

// The offset past the bracket that closes the one at `open`, or npos.
size_t closingBracket(const std::string& text, size_t open) {
    int depth = 0;
    for (size_t k = open; k < text.size(); ++k) {
        if (text[k] == '[') ++depth;
        if (text[k] == ']' && --depth == 0) return k + 1;
    }
    return std::string::npos;
}

// The per-vertex built-in inputs and their gl_PerVertex members.
constexpr const char* kInputs[] = {"Position",     "PointSize",           "ClipVertex",         "FrontColor",
                                   "BackColor",    "FrontSecondaryColor", "BackSecondaryColor", "TexCoord",
                                   "FogFragCoord", "ClipDistance"};

const char* memberType(const std::string& name) {
    if (name == "PointSize" || name == "FogFragCoord" || name == "ClipDistance") return "float";
    return "vec4";
}

uint32_t verticesOf(uint32_t input) {
    switch (input) {
    case 0: return 1;
    case 3: return 2;
    case 5: return 4;
    case 9: return 6;
    default: return 3;
    }
}

const char* inputLayout(uint32_t input) {
    switch (input) {
    case 0: return "points";
    case 3: return "lines";
    case 5: return "lines_adjacency";
    case 9: return "triangles_adjacency";
    default: return "triangles";
    }
}

const char* outputLayout(uint32_t output) {
    switch (output) {
    case 0: return "points";
    case 1: return "line_strip";
    default: return "triangle_strip";
    }
}

bool inputForVertices(uint32_t n, uint32_t* input) {
    switch (n) {
    case 1: *input = 0; return true;
    case 2: *input = 3; return true;
    case 3: *input = 7; return true;
    case 4: *input = 5; return true;
    case 6: *input = 9; return true;
    default: return false;
    }
}

// The value of a redeclared array's size where it is a number, a limit's
// name, or one of them plus or minus a number.
bool sizeValue(const std::string& size, int maxTextureCoords, int maxClipDistances, int* value) {
    static const std::regex kSize("^\\s*(\\d+|gl_MaxTextureCoords|gl_MaxClipDistances)\\s*(?:([-+])\\s*(\\d+)\\s*)?$");
    std::smatch m;
    if (!std::regex_match(size, m, kSize)) return false;
    const std::string base = m[1].str();
    *value = base == "gl_MaxTextureCoords"   ? maxTextureCoords
             : base == "gl_MaxClipDistances" ? maxClipDistances
                                             : std::atoi(base.c_str());
    if (m[2].matched) *value += (m[2].str() == "+" ? 1 : -1) * std::atoi(m[3].str().c_str());
    return true;
}

}  // namespace

bool isGeometryShader4(const std::string& text) {
    const std::vector<Directive> ds = directives(commentsBlanked(text));
    const int version = versionOf(ds);
    if (version >= 150) return false;
    for (const Directive& d : ds)
        if (isGeometryDirective(d)) return true;
    return false;
}

bool geometryShader4Rewritten(std::string* text, const GeometryParameters& parameters, int maxTextureCoords,
                              int maxClipDistances, std::string* error) {
    std::string plain = commentsBlanked(*text);
    const std::vector<Directive> ds = directives(plain);
    const Directive* version = nullptr;
    const Directive* extension = nullptr;
    for (const Directive& d : ds) {
        if (!version && !d.words.empty() && d.words[0] == "version") version = &d;
        if (isGeometryDirective(d)) extension = &d;
    }
    if (!extension) return true;
    if (parameters.known && parameters.verticesOut == 0) {
        *error = "ERROR: the geometry shader's program has no output vertices (GL_GEOMETRY_VERTICES_OUT is 0)\n";
        return false;
    }

    // Redeclared built-in inputs (`varying in vec4 gl_TexCoordIn[][4];`): the
    // size of a member array is kept for the block's redeclaration, the
    // declaration itself taken out.
    std::map<std::string, std::string> memberSizes;
    static const std::regex kBuiltInDeclaration(
        "\\b(?:varying\\s+)?in\\s+(?:(?:flat|smooth|noperspective|centroid|highp|mediump|lowp)\\s+)*\\w+\\s+gl_("
        "Position|PointSize|ClipVertex|FrontColor|BackColor|FrontSecondaryColor|BackSecondaryColor|TexCoord|"
        "FogFragCoord|ClipDistance)In\\s*((?:\\[[^\\]\\[]*\\]\\s*)*);");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kBuiltInDeclaration), e; m != e; ++m) {
        const std::string dims = (*m)[2].str();
        const size_t first = dims.find(']');
        const size_t second = first == std::string::npos ? std::string::npos : dims.find('[', first);
        if (second != std::string::npos) {
            const std::string size = dims.substr(second + 1, dims.find(']', second) - second - 1);
            if (size.find_first_not_of(" \t\r\n") != std::string::npos) memberSizes[(*m)[1].str()] = size;
        }
    }
    for (const auto& [name, size] : memberSizes) {
        const int most = name == "TexCoord" ? maxTextureCoords : maxClipDistances;
        int value = 0;
        if (sizeValue(size, maxTextureCoords, maxClipDistances, &value) && value > most) {
            *error = "ERROR: gl_" + name + "In is redeclared with " + std::to_string(value) + " elements, more than " +
                     std::to_string(most) + "\n";
            return false;
        }
    }
    {
        std::vector<std::pair<size_t, size_t>> spans;
        for (std::sregex_iterator m(plain.begin(), plain.end(), kBuiltInDeclaration), e; m != e; ++m)
            spans.emplace_back(size_t(m->position(0)), size_t(m->position(0) + m->length(0)));
        for (const auto& s : spans) blank(&plain, s.first, s.second);
    }

    // The inputs' declared vertex count names the input primitive at a
    // compile; arrays of arrays need GLSL 4.30.
    bool arraysOfArrays = false;
    uint32_t declaredVertices = 0;
    static const std::regex kInputArray("\\bvarying\\s+in\\s+[^;{}]*?\\w+\\s*\\[([^\\]\\[]*)\\]\\s*(\\[)?[^;{}]*;");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kInputArray), e; m != e; ++m) {
        if ((*m)[2].matched) arraysOfArrays = true;
        const std::string size = (*m)[1].str();
        const size_t digit = size.find_first_not_of(" \t\r\n");
        if (digit != std::string::npos && std::isdigit(static_cast<unsigned char>(size[digit])))
            declaredVertices = uint32_t(std::atoi(size.c_str() + digit));
    }
    static const std::regex kPlainInputArray(
        "(?:^|[;{}\\n])\\s*in\\s+[^;{}]*?\\w+\\s*\\[([^\\]\\[]*)\\]\\s*(\\[)?[^;{}]*;");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kPlainInputArray), e; m != e; ++m) {
        if ((*m)[2].matched) arraysOfArrays = true;
        const std::string size = (*m)[1].str();
        const size_t digit = size.find_first_not_of(" \t\r\n");
        if (!declaredVertices && digit != std::string::npos && std::isdigit(static_cast<unsigned char>(size[digit])))
            declaredVertices = uint32_t(std::atoi(size.c_str() + digit));
    }
    uint32_t input = parameters.input;
    if (!parameters.known && !parameters.inputGiven && !inputForVertices(declaredVertices, &input)) input = 9;
    // The last probe of a compile: no input primitive, gl_in sized past
    // every primitive's, so that a constant index past the one the link
    // gives is the link's error.
    const bool unbounded = !parameters.known && parameters.inputGiven && input == kUnboundedInput;
    const uint32_t vertices = unbounded ? 6 : verticesOf(input);

    // Qualifiers: the extension's `varying in` and `varying out`, and a
    // plain `varying`, which is an output.
    plain = std::regex_replace(plain, std::regex("\\bvarying(\\s+)in\\b"), "       $1in");
    plain = std::regex_replace(plain, std::regex("\\bvarying(\\s+)out\\b"), "       $1out");
    plain = std::regex_replace(plain, std::regex("\\bvarying\\b"), "out    ");
    plain = std::regex_replace(plain, std::regex("\\bgl_VerticesIn\\b"), std::to_string(vertices));

    // gl_XIn[v] reads gl_in[v].gl_X; the last first, so that one inside
    // another's subscript is rewritten before it.
    std::set<std::string> used;
    static const std::regex kUse(
        "\\bgl_(Position|PointSize|ClipVertex|FrontColor|BackColor|FrontSecondaryColor|BackSecondaryColor|TexCoord|"
        "FogFragCoord|ClipDistance)In\\b");
    std::vector<std::pair<size_t, std::string>> uses;
    for (std::sregex_iterator m(plain.begin(), plain.end(), kUse), e; m != e; ++m)
        uses.emplace_back(size_t(m->position(0)), (*m)[1].str());
    for (auto u = uses.rbegin(); u != uses.rend(); ++u) {
        const size_t nameEnd = u->first + 3 + u->second.size() + 2;
        const size_t open = plain.find_first_not_of(" \t\r\n", nameEnd);
        const size_t close =
            open == std::string::npos || plain[open] != '[' ? std::string::npos : closingBracket(plain, open);
        static const std::regex kLength("^\\s*\\.\\s*length\\s*\\(\\s*\\)");
        std::smatch length;
        const std::string rest = plain.substr(nameEnd, 64);
        if (close == std::string::npos && std::regex_search(rest, length, kLength)) {
            // The outer size is the input primitive's vertex count.
            plain.replace(u->first, nameEnd - u->first + size_t(length.length(0)), std::to_string(vertices));
            continue;
        }
        if (close == std::string::npos) {
            // The whole array: built from each vertex's member, which the
            // shader redeclared with its size.
            auto size = memberSizes.find(u->second);
            if (size == memberSizes.end()) {
                *error = "ERROR: gl_" + u->second +
                         "In is used as a whole array but not redeclared with the size of its elements\n";
                return false;
            }
            std::string whole =
                std::string(memberType(u->second)) + "[" + std::to_string(vertices) + "][" + size->second + "](";
            for (uint32_t v = 0; v < vertices; ++v)
                whole += (v ? ", gl_in[" : "gl_in[") + std::to_string(v) + "].gl_" + u->second;
            plain.replace(u->first, nameEnd - u->first, whole + ")");
            used.insert(u->second);
            arraysOfArrays = true;
            continue;
        }
        const std::string vertex = plain.substr(open + 1, close - open - 2);
        plain.replace(u->first, close - u->first, "gl_in[" + vertex + "].gl_" + u->second);
        used.insert(u->second);
    }

    // The version and the directive: the compatibility profile of GLSL
    // 4.00 (4.30 with arrays of arrays), whose geometry outputs hold the
    // colours and texture coordinates.
    const std::string versionLine = std::string("#version ") + (arraysOfArrays ? "430" : "400") + " compatibility";
    const size_t directiveAt = extension->hash, directiveEnd = extension->end;
    const int directiveLine = extension->line;
    std::string declarations = unbounded ? std::string() : "layout(" + std::string(inputLayout(input)) + ") in;\n";
    if (parameters.known)
        declarations += "layout(" + std::string(outputLayout(parameters.output)) +
                        ", max_vertices = " + std::to_string(parameters.verticesOut) + ") out;\n";
    declarations += "in gl_PerVertex {\n    vec4 gl_Position;\n";
    for (const char* name : kInputs) {
        const std::string n = name;
        if (n == "Position" || !used.count(n)) continue;
        declarations += std::string("    ") + memberType(n) + " gl_" + n;
        // Arrays the shader does not redeclare with a size take constant
        // indices only.
        if (n == "TexCoord" || n == "ClipDistance") {
            auto size = memberSizes.find(n);
            declarations += "[" + (size != memberSizes.end() ? size->second : std::string()) + "]";
        }
        declarations += ";\n";
    }
    declarations +=
        std::string(unbounded ? "} gl_in[64];" : "} gl_in[];") + "\n#line " + std::to_string(directiveLine + 1) + "\n";
    // The directive's line is blanked and the declarations follow it.
    blank(&plain, directiveAt, directiveEnd);
    const size_t after = directiveEnd < plain.size() ? directiveEnd + 1 : plain.size();
    std::string out = plain.substr(0, after);
    if (after == plain.size() && (out.empty() || out.back() != '\n')) out += '\n';
    out += declarations + plain.substr(after);
    if (version) {
        const size_t shift = version->hash > directiveAt ? declarations.size() : 0;
        out.replace(version->hash + shift, version->end - version->hash, versionLine);
    } else {
        out = versionLine + "\n#line 1\n" + out;
    }
    *text = out;
    return true;
}

}  // namespace glslfe
