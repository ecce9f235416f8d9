// Compile and link through glslang's public interface; the program's
// interface (uniform rows, sampler slots, attribute and varying registers,
// fragment outputs) is laid out here, once for all stages, and each stage's
// tokens are written against it.
#include "platform/glslfrontend/glsl_program.h"

#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ShaderLang.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

#include "gl/context/gl_extension_forms.h"
#include "gl/context/gl_extensions.h"
#include "platform/glslfrontend/glsl_buffer_layout.h"
#include "platform/glslfrontend/glsl_const_calls.h"
#include "platform/glslfrontend/glsl_counted_loops.h"
#include "platform/glslfrontend/glsl_geometry4.h"
#include "platform/glslfrontend/glsl_language_rules.h"
#include "platform/glslfrontend/glsl_state_uniforms.h"
#include "platform/glslfrontend/glsl_subroutines.h"
#include "platform/glslfrontend/glsl_token_writer.h"
#include "platform/glslfrontend/sm4_encoding.h"

namespace glslfe {

using namespace glslang;

namespace {

void initializeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { InitializeProcess(); });
}

EShLanguage languageOf(uint32_t stage) {
    switch (stage) {
    case kStageVertex: return EShLangVertex;
    case kStageGeometry: return EShLangGeometry;
    case kStageFragment: return EShLangFragment;
    case kStageCompute: return EShLangCompute;
    case kStageTessControl: return EShLangTessControl;
    default: return EShLangTessEvaluation;
    }
}

// The stages in pipeline order, compute last: the order in which uniforms
// and blocks are listed.
constexpr int kPipelineOrder[kLinkStages] = {kLinkVertex,   kLinkTessControl, kLinkTessEvaluation,
                                             kLinkGeometry, kLinkFragment,    kLinkCompute};

EShLanguage languageOfLink(int s) {
    switch (s) {
    case kLinkVertex: return EShLangVertex;
    case kLinkFragment: return EShLangFragment;
    case kLinkCompute: return EShLangCompute;
    case kLinkGeometry: return EShLangGeometry;
    case kLinkTessControl: return EShLangTessControl;
    default: return EShLangTessEvaluation;
    }
}

const char* linkStageName(int s) {
    static const char* const kNames[] = {
        "vertex", "fragment", "compute", "geometry", "tessellation control", "tessellation evaluation"};
    return kNames[s];
}

const char* stageName(uint32_t stage) {
    static const char* const kNames[] = {
        "vertex", "geometry", "fragment", "compute", "tessellation control", "tessellation evaluation"};
    return kNames[stage < 6 ? stage : 0];
}

// A desktop shader of GLSL 1.50 or later whose version line names no
// profile but which enables GL_ARB_compatibility is a compatibility-profile
// shader. glslang knows no such extension: it is told the profile instead,
// and the directive is blanked (its line kept, so messages keep their line
// numbers). Answers the version, or 0 where the shader is not such a one.
// Before 1.50, whose shaders have the compatibility built-ins in every
// context that lists the extension, the directive is blanked all the same.
int compatibilityByExtension(std::string* text) {
    int version = 0;
    bool profileNamed = false;
    size_t directive = std::string::npos, directiveEnd = 0;
    size_t at = 0;
    while (at < text->size()) {
        size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const size_t hash = text->find_first_not_of(" \t", at);
        if (hash < end && (*text)[hash] == '#') {
            std::istringstream line(text->substr(hash + 1, end - hash - 1));
            std::string word;
            line >> word;
            if (word == "version" && version == 0) {
                line >> version;
                std::string profile;
                profileNamed = bool(line >> profile) && profile.compare(0, 2, "//") != 0;
            } else if (word == "extension") {
                std::string name;
                line >> name;
                if (name.find(':') != std::string::npos) name.resize(name.find(':'));
                if (name == "GL_ARB_compatibility" && line.str().find("disable") == std::string::npos) {
                    directive = hash;
                    directiveEnd = end;
                }
            }
        }
        at = end + 1;
    }
    if (profileNamed || directive == std::string::npos) return 0;
    for (size_t k = directive; k < directiveEnd; ++k)
        if ((*text)[k] != '\r') (*text)[k] = ' ';
    // Before 1.50 a desktop shader has the compatibility built-ins anyway.
    return version < 150 ? 0 : version;
}

// Walks the preprocessor lines of a source (a '#' first on its line),
// handing `visit` the '#' offset, the line's end and the text after the '#',
// until it returns true.
template <typename Visit>
void eachDirective(const std::string& source, Visit visit) {
    size_t at = 0;
    while (at < source.size()) {
        size_t end = source.find('\n', at);
        if (end == std::string::npos) end = source.size();
        const size_t hash = source.find_first_not_of(" \t", at);
        if (hash < end && source[hash] == '#' && visit(hash, end, source.substr(hash + 1, end - hash - 1))) return;
        at = end + 1;
    }
}

// The directive at the start of a line that enables the extension (any
// behaviour but disable): its first and past-the-end offsets, or
// npos.
std::pair<size_t, size_t> extensionDirective(const std::string& source, const std::string& name) {
    std::pair<size_t, size_t> found{std::string::npos, std::string::npos};
    // The directives are read only in text that names the extension.
    if (source.find(name) == std::string::npos) return found;
    eachDirective(source, [&](size_t hash, size_t end, std::string line) {
        for (char& c : line)
            if (c == ':') c = ' ';
        std::istringstream words(line);
        std::string word, extension, behaviour;
        if (!(words >> word >> extension >> behaviour) || word != "extension" || extension != name ||
            behaviour == "disable")
            return false;
        found = {hash, end};
        return true;
    });
    return found;
}

bool enablesExtension(const std::string& source, const std::string& name) {
    return extensionDirective(source, name).first != std::string::npos;
}

// The list of the context whose compile or link runs on this thread (set
// for its length by ContextListed), null outside one or where no GL
// context was current.
thread_local const ContextExtensions* t_contextList = nullptr;

class ContextListed {
public:
    explicit ContextListed(const LanguageFlags& flags) : before_(t_contextList) {
        t_contextList = flags.extensions.get();
    }
    ~ContextListed() { t_contextList = before_; }
    ContextListed(const ContextListed&) = delete;
    ContextListed& operator=(const ContextListed&) = delete;

private:
    const ContextExtensions* before_;
};

// Whether the compiling context lists the extension: a shader sees the
// macros and takes the directives of those only. Without a context's list,
// every record of the driver's table.
bool listed(const char* name) {
    return t_contextList ? t_contextList->names.count(name) != 0 : extFindByName(name) != nullptr;
}

// A row of the table of shader forms whose extension the compiling context
// lists: a shader sees the extensions the driver lists, and no other.
// The driver's table is built once and never written, so each row's answer
// of the table is looked up once: the search by name compared every
// record's name for each row at every compile.
bool offered(const GlslExtensionForm& e) {
    if (t_contextList) return t_contextList->names.count(e.name) != 0;
    constexpr size_t kRows = sizeof kGlslExtensionForms / sizeof kGlslExtensionForms[0];
    struct Answers {
        bool listed[kRows];
        Answers() {
            for (size_t k = 0; k < kRows; ++k) listed[k] = extFindByName(kGlslExtensionForms[k].name) != nullptr;
        }
    };
    static const Answers answers;
    const size_t row = size_t(&e - kGlslExtensionForms);
    return row < kRows ? answers.listed[row] : extFindByName(e.name) != nullptr;
}

// The rows of the shader forms whose built-ins are a few names, with those
// names. A shader that enables such an extension and names none of them is
// read at its own version and profile: the version that declares the
// built-ins adds nothing it uses, only what its own version refuses. Each
// version and profile a process reads costs glslang its tables of
// built-ins (4.50's some 90 ms, twice 4.40's), and a program whose other
// stages are read at their own version builds theirs too, and theirs in
// the compatibility profile besides where the profiles differ. Other rows
// are read at the built-ins' version wherever they are enabled.
struct BuiltInNames {
    const char* extension;
    const char* names[4];
};
constexpr BuiltInNames kFewBuiltIns[] = {
    // imageAtomicExchange: its float form on r32f images.
    {"GL_ARB_ES3_1_compatibility", {"gl_HelperInvocation", "gl_MaxSamples", "mix", "imageAtomicExchange"}},
    {"GL_EXT_shader_integer_mix", {"mix"}},
};

// Whether a shader that enables `e` may name one of its built-ins:
// anywhere in its text, directives and comments too (a macro may stand for
// one); a text that pastes tokens together may make any name.
bool mayNameBuiltInsOf(const GlslExtensionForm& e, const std::string& text) {
    for (const BuiltInNames& row : kFewBuiltIns) {
        if (std::strcmp(row.extension, e.name) != 0) continue;
        if (text.find("##") != std::string::npos) return true;
        for (const char* name : row.names)
            if (name && hasWord(text, name)) return true;
        return false;
    }
    return true;
}

// The number of the #version line at the start of a line, 0 without one.
// The words are read as a stream of the classic locale reads them (a word
// ends at a blank; the number is a signed decimal, 0 when it is missing or
// does not fit), without a stream: this is asked some forty times a
// compile.
int declaredVersion(const std::string& source) {
    int version = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    eachDirective(source, [&](size_t, size_t, const std::string& line) {
        size_t at = 0;
        while (at < line.size() && blank(line[at])) ++at;
        if (line.compare(at, 7, "version") != 0 || (at + 7 < line.size() && !blank(line[at + 7]))) return false;
        at += 7;
        while (at < line.size() && blank(line[at])) ++at;
        const bool negative = at < line.size() && line[at] == '-';
        if (at < line.size() && (line[at] == '-' || line[at] == '+')) ++at;
        int64_t value = 0;
        const size_t digits = at;
        for (; at < line.size() && line[at] >= '0' && line[at] <= '9' && value <= int64_t(INT32_MAX) + 1; ++at)
            value = value * 10 + (line[at] - '0');
        if (negative) value = -value;
        const bool fits =
            at < line.size() && line[at] >= '0' && line[at] <= '9' ? false : value >= INT32_MIN && value <= INT32_MAX;
        version = at > digits && fits ? int(value) : 0;
        return true;
    });
    return version;
}

// The words after "#version" that read a shader at the later version
// `readAs` (whose built-ins it takes) with the built-ins of its own
// reading. Before 1.50 every built-in of the compatibility profile is the
// shader's; from 1.50 on its profile is the one its line names, core where
// it names none. An unnamed line stays unnamed, so that glslang reads it
// as core and GL_ARB_compatibility or a program's compatibility stages
// make it a compatibility shader as they make one that is not rewritten.
// glslang's core profile drops from 4.20 on the deprecated built-ins a core
// shader of 1.50 to 4.10 keeps (gl_FragColor, texture2D and the like): such
// a shader is read in the compatibility profile, *widened set, and the
// fixed-function names its own core lacks are refused after the parse
// (removedBuiltinUse).
std::string versionWords(int readAs, int version, const std::string& profile, const std::string& source,
                         bool* widened) {
    const std::string number = std::to_string(readAs);
    // glslang knows no GL_ARB_compatibility: its directive is blanked where
    // the line names no profile (compatibilityByExtension).
    if (profile.empty() && enablesExtension(source, "GL_ARB_compatibility")) return number;
    if (version < 150 || profile == "compatibility") return number + " compatibility";
    // A word that names no profile is kept for glslang to refuse.
    if (!profile.empty() && profile != "core") return number + " " + profile;
    if (version >= 420) return profile.empty() ? number : number + " core";
    *widened = true;
    return number + " compatibility";
}

// Extensions the driver offers to versions of GLSL that glslang reads
// without them: a compute shader of GLSL 1.40 to 4.20 that enables
// GL_ARB_compute_shader (glslang takes compute shaders from 4.20 on, their
// atomic operations on shared variables from 4.30), and
// a desktop shader before 4.30 that enables GL_ARB_arrays_of_arrays
// (glslang takes arrays of arrays from 4.30 on and knows no such
// extension). Such a shader is read as GLSL 4.30: its version number is
// rewritten in place, so lines stay (the arrays' directive is blanked),
// in the profile versionWords chooses. A shader of GLSL 1.50 to 3.30 that
// enables GL_ARB_gpu_shader5 (which glslang takes only in part: no precise,
// sample or invocations qualifiers) is read as GLSL 4.00 in the same way,
// as is one that enables
// GL_ARB_shader_image_load_store (whose image arrays an index computed at
// run time may choose among, which glslang takes from 4.00 on only), and one of GLSL 1.40
// to 4.10 that enables GL_ARB_shader_atomic_counters (glslang declares the
// counter functions and takes their binding layout from 4.20 on) as 4.20;
// one of GLSL 1.40 to 4.40 that enables GL_ARB_shader_atomic_counter_ops
// (whose ARB-named operations glslang declares from 4.50 on) as 4.50, and
// so one that enables GL_ARB_gpu_shader_int64 (whose built-in functions
// glslang declares from 4.50 on). *widened says whether a core shader is
// read in the compatibility profile (versionWords).
std::string sourceFor(uint32_t stage, const std::string& source, bool* widened) {
    *widened = false;
    static const char kVersion[] = "#version";
    size_t at = source.find(kVersion);
    if (at == std::string::npos) return source;
    // Only a directive at the start of its line.
    for (size_t i = at; i > 0 && source[i - 1] != '\n'; --i)
        if (source[i - 1] != ' ' && source[i - 1] != '\t') return source;
    size_t digits = at + sizeof kVersion - 1;
    while (digits < source.size() && (source[digits] == ' ' || source[digits] == '\t')) ++digits;
    size_t end = digits;
    while (end < source.size() && end - digits < 3 && source[end] >= '0' && source[end] <= '9') ++end;
    if (end - digits != 3) return source;
    const int version = std::stoi(source.substr(digits, 3));
    // The profile word, if the line names one.
    size_t lineEnd = source.find('\n', end);
    if (lineEnd == std::string::npos) lineEnd = source.size();
    std::istringstream rest(source.substr(end, lineEnd - end));
    std::string profile;
    if (!(rest >> profile) || profile.compare(0, 2, "//") == 0 || profile.compare(0, 2, "/*") == 0) profile.clear();
    if (profile == "es") return source;

    std::string rewritten = source;
    // An offered extension whose built-ins glslang declares only from the
    // version whose core holds them: a shader of the stages they reach that
    // enables it (and may name them: mayNameBuiltInsOf) is read as that
    // version, with its own profile's built-ins (versionWords).
    int readAs = 0;
    for (const GlslExtensionForm& e : kGlslExtensionForms)
        if (!e.es && e.builtIn && version >= e.builtIn && version < e.core && (e.stages & (1u << stage)) &&
            offered(e) && enablesExtension(source, e.name) && mayNameBuiltInsOf(e, source))
            readAs = std::max(readAs, int(e.core));
    if (readAs) {
        const size_t profileEnd = profile.empty() ? end : source.find(profile, end) + profile.size();
        rewritten.replace(digits, profileEnd - digits, versionWords(readAs, version, profile, source, widened));
        return rewritten;
    }
    const std::pair<size_t, size_t> arrays = extensionDirective(source, "GL_ARB_arrays_of_arrays");
    if (version < 430 && arrays.first != std::string::npos) {
        // glslang refuses to require an extension it does not know: the
        // directive is blanked, its line kept.
        for (size_t k = arrays.first; k < arrays.second; ++k)
            if (rewritten[k] != '\r') rewritten[k] = ' ';
        const size_t profileEnd = profile.empty() ? end : source.find(profile, end) + profile.size();
        rewritten.replace(digits, profileEnd - digits, versionWords(430, version, profile, source, widened));
        return rewritten;
    }
    const std::pair<size_t, size_t> multisample = extensionDirective(source, "GL_ARB_texture_multisample");
    if (version >= 130 && version < 430 && enablesExtension(source, "GL_ARB_shader_texture_image_samples")) {
        // glslang declares textureSamples and imageSamples from GLSL 4.30
        // on (under the extension before 4.50); the multisample samplers'
        // directive is blanked, its line kept.
        for (size_t k = multisample.first; multisample.first != std::string::npos && k < multisample.second; ++k)
            if (rewritten[k] != '\r') rewritten[k] = ' ';
        const size_t profileEnd = profile.empty() ? end : source.find(profile, end) + profile.size();
        rewritten.replace(digits, profileEnd - digits, versionWords(430, version, profile, source, widened));
        return rewritten;
    }
    if (version >= 130 && version < 150 && multisample.first != std::string::npos) {
        // Multisample samplers are GLSL 1.50's; glslang knows no such
        // extension before it: the directive is blanked, its line kept. A
        // compute shader is read as 4.30, as below.
        for (size_t k = multisample.first; k < multisample.second; ++k)
            if (rewritten[k] != '\r') rewritten[k] = ' ';
        const bool compute = stage == kStageCompute && enablesExtension(source, "GL_ARB_compute_shader");
        rewritten.replace(digits, 3, compute ? "430" : "150 compatibility");
        return rewritten;
    }
    // Uniform blocks are GLSL 1.40's and GL_ARB_uniform_buffer_object's
    // before it (which the driver lists, and which GL drivers take in 1.30
    // whether or not the shader enables it): such a shader is read as 1.40.
    static const std::regex kUniformBlock("\\buniform[ \\t\\r\\n]+[A-Za-z_][A-Za-z0-9_]*[ \\t\\r\\n]*\\{");
    const std::pair<size_t, size_t> blocks = extensionDirective(source, "GL_ARB_uniform_buffer_object");
    // glslang takes the layout forms of GL_ARB_enhanced_layouts (component,
    // offset, align, the capture qualifiers) and the storage blocks of
    // GL_ARB_shader_storage_buffer_object only in a shader with a profile,
    // which GLSL has from 1.50 on; GL drivers take both from 1.30. A shader
    // of 1.30 or 1.40 that enables either is read as 1.50's compatibility
    // profile (whose built-ins hold theirs), unless a rule below reads it
    // as a later version.
    // So does a fragment output's index (GL_ARB_blend_func_extended's,
    // through the layouts of GL_ARB_explicit_attrib_location), and a shader
    // of 1.10 or 1.20 with storage blocks.
    static const std::regex kOutputIndex("\\blayout[ \\t\\r\\n]*\\([^)]*\\bindex[ \\t\\r\\n]*=");
    const bool storageBlocks = enablesExtension(source, "GL_ARB_shader_storage_buffer_object");
    const bool layoutsNeedProfile =
        version < 150 &&
        ((version >= 130 && (enablesExtension(source, "GL_ARB_enhanced_layouts") || storageBlocks ||
                             (stage == kStageFragment && enablesExtension(source, "GL_ARB_explicit_attrib_location") &&
                              std::regex_search(source, kOutputIndex)))) ||
         storageBlocks);
    if (version == 130 && (blocks.first != std::string::npos || std::regex_search(source, kUniformBlock))) {
        for (size_t k = blocks.first; blocks.first != std::string::npos && k < blocks.second; ++k)
            if (rewritten[k] != '\r') rewritten[k] = ' ';
        // One that enables GL_ARB_gpu_shader5 as well is read as 4.00, as
        // below.
        const bool gpuShader5 = enablesExtension(source, "GL_ARB_gpu_shader5");
        rewritten.replace(digits, 3,
                          gpuShader5           ? "400 compatibility"
                          : layoutsNeedProfile ? "150 compatibility"
                                               : "140");
        return rewritten;
    }
    // The colours, texture coordinates and fog coordinate a compatibility
    // geometry or tessellation shader reads and writes (GLSL 1.50's):
    // glslang declares them from GLSL 4.00 on, so such a shader is read as
    // 4.00.
    static const std::regex kVertexColours(
        "\\bgl_(Front|Back)(Secondary)?Color\\b|\\bgl_TexCoord\\b|\\bgl_FogFragCoord\\b");
    const bool compatibilityNamed =
        profile == "compatibility" || (profile.empty() && enablesExtension(source, "GL_ARB_compatibility"));
    const bool perVertexStage = stage == kStageGeometry || stage == kStageTessControl || stage == kStageTessEvaluation;
    // So does gl_ClipVertex in the tessellation stages.
    static const std::regex kClipVertex("\\bgl_ClipVertex\\b");
    // And a geometry shader's gl_PerVertex blocks redeclared with it
    // (glslang declares it a member of them from 4.00 on).
    static const std::regex kBlockClipVertex("\\bgl_PerVertex\\s*\\{[^}]*\\bgl_ClipVertex\\b");
    if (perVertexStage && version >= 150 && version < 400 && compatibilityNamed &&
        (std::regex_search(source, kVertexColours) ||
         (stage != kStageGeometry && std::regex_search(source, kClipVertex)) ||
         std::regex_search(source, kBlockClipVertex))) {
        rewritten.replace(digits, 3, "400");
        return rewritten;
    }
    const bool arbNamedOperations = enablesExtension(source, "GL_ARB_shader_atomic_counter_ops") ||
                                    enablesExtension(source, "GL_ARB_gpu_shader_int64");
    if (stage == kStageCompute && version >= 140 && version < 430 &&
        enablesExtension(source, "GL_ARB_compute_shader")) {
        // Where the shader enables an extension whose functions glslang
        // declares from 4.50 on, as 4.50 (below). A 1.40 one keeps the
        // compatibility profile's state; a later one its own line's
        // profile, a core one the later version's core (so that it leaves
        // the program's other stages core ones at the link).
        const int readAs = arbNamedOperations ? 450 : 430;
        rewritten.replace(
            digits, 3,
            version < 150 ? versionWords(readAs, version, profile, source, widened) : std::to_string(readAs));
        return rewritten;
    }
    // glslang takes the tessellation stages under their extension from
    // GLSL 1.50 on; the driver offers it to 1.40 too.
    if ((stage == kStageTessControl || stage == kStageTessEvaluation) && version == 140 &&
        enablesExtension(source, "GL_ARB_tessellation_shader")) {
        rewritten.replace(digits, 3, versionWords(150, version, profile, source, widened));
        return rewritten;
    }
    if (version >= 140 && version < 450 && arbNamedOperations) {
        // glslang declares the operations' ARB names from GLSL 4.50 on.
        const size_t profileEnd = profile.empty() ? end : source.find(profile, end) + profile.size();
        rewritten.replace(digits, profileEnd - digits, versionWords(450, version, profile, source, widened));
        return rewritten;
    }
    if (version < 430 && enablesExtension(source, "GL_ARB_shader_group_vote")) {
        // glslang declares the votes' ARB names from GLSL 4.30 on.
        const size_t profileEnd = profile.empty() ? end : source.find(profile, end) + profile.size();
        rewritten.replace(digits, profileEnd - digits, versionWords(430, version, profile, source, widened));
        return rewritten;
    }
    if (version >= 140 && version < 420 && enablesExtension(source, "GL_ARB_shader_atomic_counters")) {
        const size_t profileEnd = profile.empty() ? end : source.find(profile, end) + profile.size();
        rewritten.replace(digits, profileEnd - digits, versionWords(420, version, profile, source, widened));
        return rewritten;
    }
    if (version >= 150 && version < 400 &&
        (enablesExtension(source, "GL_ARB_gpu_shader5") ||
         enablesExtension(source, "GL_ARB_shader_image_load_store"))) {
        const size_t profileEnd = profile.empty() ? end : source.find(profile, end) + profile.size();
        rewritten.replace(digits, profileEnd - digits, versionWords(400, version, profile, source, widened));
        return rewritten;
    }
    // The memory qualifiers of storage blocks and their members, which
    // glslang takes from GLSL 4.20 on only, and the atomic operations on
    // buffer variables, which it declares from 4.30 on: such a shader is
    // read as that version.
    static const std::regex kMemoryQualifier("\\b(coherent|volatile|restrict|readonly|writeonly)\\b");
    static const std::regex kBufferAtomic("\\batomic(Add|Min|Max|And|Or|Xor|Exchange|CompSwap)\\s*\\(");
    const int storageReadAs = !storageBlocks                                                 ? 0
                              : version < 430 && std::regex_search(source, kBufferAtomic)    ? 430
                              : version < 420 && std::regex_search(source, kMemoryQualifier) ? 420
                                                                                             : 0;
    if (storageReadAs) {
        const size_t profileEnd = profile.empty() ? end : source.find(profile, end) + profile.size();
        rewritten.replace(digits, profileEnd - digits, versionWords(storageReadAs, version, profile, source, widened));
        return rewritten;
    }
    if (layoutsNeedProfile) {
        rewritten.replace(digits, 3, "150 compatibility");
        return rewritten;
    }
    return source;
}

// A shader of GLSL 1.10 or 1.20 (or without a version line) that enables
// GL_ARB_uniform_buffer_object, which glslang does not know before 1.40,
// is read as 1.40 (its blocks are 1.40's): the directive is blanked, the
// version rewritten in place or 1.40 taken without a version line.
void uniformBlocksByExtension(std::string* text, int version, int* defaultVersion) {
    const std::pair<size_t, size_t> directive = extensionDirective(*text, "GL_ARB_uniform_buffer_object");
    if (directive.first == std::string::npos || version >= 130) return;
    for (size_t k = directive.first; k < directive.second; ++k)
        if ((*text)[k] != '\r') (*text)[k] = ' ';
    if (version) {
        const size_t at = text->find(std::to_string(version), text->find("version"));
        if (at != std::string::npos) text->replace(at, 3, "140");
    } else {
        *defaultVersion = std::max(*defaultVersion, 140);
    }
}

// A desktop shader that enables GL_ARB_draw_instanced or
// GL_EXT_draw_instanced (which glslang knows in no desktop version) has
// the directive blanked and the extension's instance index (gl_InstanceIDARB,
// gl_InstanceIDEXT) defined ahead of the text as GLSL 1.40's gl_InstanceID;
// one before GLSL 1.40 is read as 1.40, the version rewritten in place (or
// 1.40 taken without a version line). Answers the definitions, or an empty
// string (`version` is the shader's own).
std::string drawInstancedByExtension(std::string* text, int version, int* defaultVersion) {
    std::string names;
    for (const char* suffix : {"ARB", "EXT"}) {
        const std::pair<size_t, size_t> directive =
            extensionDirective(*text, std::string("GL_") + suffix + "_draw_instanced");
        if (directive.first == std::string::npos) continue;
        for (size_t k = directive.first; k < directive.second; ++k)
            if ((*text)[k] != '\r') (*text)[k] = ' ';
        names += std::string("#define gl_InstanceID") + suffix + " gl_InstanceID\n";
    }
    if (names.empty() || version >= 140) return names;
    const int now = declaredVersion(*text);
    if (now && now < 140) {
        const size_t at = text->find(std::to_string(now), text->find("version"));
        if (at != std::string::npos) text->replace(at, 3, "140");
    } else if (!now) {
        *defaultVersion = std::max(*defaultVersion, 140);
    }
    return names;
}

// GL_EXT_draw_instanced gives an ES vertex shader gl_InstanceIDEXT, which
// glslang does not know: from ES 3.00 on it is the language's gl_InstanceID
// (defined so ahead of the text); an ES 1.00 shader, whose language has no
// instance index, gets a global of a name of the compiler's own in the
// directive's place (the line kept), which the parsed tree then reads as
// gl_InstanceID. Answers the definition; `standIn` says whether the tree
// needs the renaming.
constexpr const char* kInstanceIdStandIn = "glslfeInstanceIDEXT";
void instanceIdOfStandIn(TIntermediate& tree);
std::string esDrawInstanced(std::string* text, int version, bool* standIn) {
    *standIn = false;
    const std::pair<size_t, size_t> directive = extensionDirective(*text, "GL_EXT_draw_instanced");
    if (directive.first == std::string::npos || !listed("GL_EXT_draw_instanced")) return {};
    if (version >= 300) return "#define gl_InstanceIDEXT gl_InstanceID\n";
    const std::string declaration = std::string("highp int ") + kInstanceIdStandIn + ";";
    if (directive.second - directive.first < declaration.size()) return {};
    for (size_t k = directive.first; k < directive.second; ++k)
        if ((*text)[k] != '\r') (*text)[k] = ' ';
    text->replace(directive.first, declaration.size(), declaration);
    *standIn = true;
    return std::string("#define gl_InstanceIDEXT ") + kInstanceIdStandIn + "\n";
}

// GL_OES_viewport_array's gl_ViewportIndex (an output of geometry shaders, a
// flat input of fragment shaders), which glslang declares in no GL ES
// version: a shader of those stages that enables the extension declares a
// variable of a name of the compiler's own, at the start of the first line
// after its #extension directives that is no directive (lines keep their
// numbers), which the
// parsed tree then reads as the built-in. Answers the definition; `standIn`
// says whether the tree needs the renaming.
constexpr const char* kViewportIndexStandIn = "glslfeViewportIndexOES";
void viewportIndexOfStandIn(TIntermediate& tree);
std::string esViewportIndex(std::string* text, int stage, bool* standIn) {
    *standIn = false;
    if ((stage != kStageGeometry && stage != kStageFragment) || !listed("GL_OES_viewport_array") ||
        !enablesExtension(*text, "GL_OES_viewport_array"))
        return {};
    size_t after = std::string::npos;
    eachDirective(*text, [&](size_t hash, size_t end, const std::string& line) {
        std::istringstream words(line);
        std::string word;
        if (words >> word && word == "extension") after = end;
        return hash == std::string::npos;
    });
    if (after == std::string::npos) return {};
    // Past the directives that follow it: a declaration may not open a
    // directive's line.
    while (after < text->size()) {
        const size_t first = text->find_first_not_of(" \t", after + 1);
        if (first == std::string::npos || (*text)[first] != '#') break;
        after = text->find('\n', first);
        if (after == std::string::npos) after = text->size();
    }
    const std::string declaration =
        std::string(stage == kStageGeometry ? "out" : "flat in") + " highp int " + kViewportIndexStandIn + ";";
    if (after < text->size())
        text->insert(after + 1, declaration + " ");
    else
        *text += "\n" + declaration;
    *standIn = true;
    return std::string("#define gl_ViewportIndex ") + kViewportIndexStandIn + "\n";
}

std::string esTextureFunctionsOfOneHundred(std::string* text, uint32_t stage, std::set<std::string>* hidden);
void hidingVariablesRenamedBack(TIntermediate& tree, const std::set<std::string>& hidden);

// GL_EXT_shader_framebuffer_fetch (and its non-coherent form), which glslang
// does not know: a fragment shader that enables either reads the colour its
// draw buffers hold where the pixel is. A global `inout` output becomes an
// `out` one (the keyword padded, so columns keep their places) that the
// parsed tree marks as read back; the non-coherent layout is blanked (the
// chip's delivery is ordered, so the barrier has nothing to wait for);
// gl_LastFragData (ES 1.00, desktop before 1.30) is a global of the
// compiler's own declared after the directives, which the token writer reads
// as the delivered colours. Answers the definitions; `outputs` names the
// outputs the tree marks, `error` receives the compile's error (the layout
// without the non-coherent form, a declaration without it under that form
// alone).
void markFetchedOutputs(TIntermediate& tree, const std::set<std::string>& outputs);
std::string lastFragDataWritten(TIntermediate& tree);
bool enablesFramebufferFetch(const std::string& text) {
    for (const char* name : {"GL_EXT_shader_framebuffer_fetch", "GL_EXT_shader_framebuffer_fetch_non_coherent"})
        if (listed(name) && enablesExtension(text, name)) return true;
    return false;
}
std::string framebufferFetch(std::string* text, int stage, bool es, int version, std::set<std::string>* outputs,
                             std::string* error) {
    outputs->clear();
    if (stage != kStageFragment || !enablesFramebufferFetch(*text)) return {};
    std::string& t = *text;
    // With the non-coherent form alone, every read-back declaration names
    // the layout; the layout is the non-coherent form's only.
    const bool coherent =
        listed("GL_EXT_shader_framebuffer_fetch") && enablesExtension(t, "GL_EXT_shader_framebuffer_fetch");
    const bool nonCoherent = listed("GL_EXT_shader_framebuffer_fetch_non_coherent") &&
                             enablesExtension(t, "GL_EXT_shader_framebuffer_fetch_non_coherent");
    static const std::regex kNonCoherent("\\bnoncoherent\\b");
    auto fail = [&](size_t at, const std::string& what) {
        if (error->empty())
            *error = "ERROR: 0:" + std::to_string(1 + std::count(t.begin(), t.begin() + long(at), '\n')) + ": " + what +
                     "\n";
    };
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < t.size(); ++k)
            if (t[k] != '\n' && t[k] != '\r') t[k] = ' ';
    };
    auto word = [&](size_t at, const char* w) {
        const size_t n = std::strlen(w);
        auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        return t.compare(at, n, w) == 0 && (at == 0 || !ident(t[at - 1])) && (at + n >= t.size() || !ident(t[at + n]));
    };
    // Global `inout` declarations, outside comments, directives, braces and
    // parentheses; the names each declares (up to its semicolon).
    int braces = 0, parens = 0;
    for (size_t k = 0; k < t.size(); ++k) {
        const char c = t[k];
        if (c == '/' && k + 1 < t.size() && t[k + 1] == '/') {
            k = t.find('\n', k);
            if (k == std::string::npos) break;
            continue;
        }
        if (c == '/' && k + 1 < t.size() && t[k + 1] == '*') {
            k = t.find("*/", k + 2);
            if (k == std::string::npos) break;
            ++k;
            continue;
        }
        const auto directive = [&] {
            const size_t lineBreak = k ? t.rfind('\n', k - 1) : std::string::npos;
            return t.find_first_not_of(" \t", lineBreak == std::string::npos ? 0 : lineBreak + 1) == k;
        };
        if (c == '#' && directive()) {
            k = t.find('\n', k);
            if (k == std::string::npos) break;
            continue;
        }
        if (c == '{') ++braces;
        if (c == '}') --braces;
        if (c == '(') ++parens;
        if (c == ')') --parens;
        if (braces || parens || !word(k, "inout")) continue;
        // The declaration's qualifiers: from the end of the one before.
        const size_t before = t.find_last_of(";}", k);
        const size_t from = before == std::string::npos ? 0 : before + 1;
        const bool layout = std::regex_search(t.begin() + long(from), t.begin() + long(k), kNonCoherent);
        if (!coherent && !layout)
            fail(k,
                 "'inout' : a read-back output needs layout(noncoherent) with "
                 "GL_EXT_shader_framebuffer_fetch_non_coherent alone");
        t.replace(k, 5, "out  ");
        const size_t end = t.find(';', k);
        if (end == std::string::npos) break;
        // Each declarator's name: the identifier before a comma, a bracket
        // or the semicolon at depth 0.
        std::string last;
        int depth = 0;
        for (size_t j = k + 5; j <= end; ++j) {
            const char d = t[j];
            if (std::isalnum(static_cast<unsigned char>(d)) || d == '_') {
                size_t e = j;
                while (e < end && (std::isalnum(static_cast<unsigned char>(t[e])) || t[e] == '_')) ++e;
                if (!depth) last = t.substr(j, e - j);
                j = e - 1;
            } else if (d == '[') {
                if (!depth && !last.empty()) outputs->insert(last), last.clear();
                ++depth;
            } else if (d == ']') {
                --depth;
            } else if (!depth && (d == ',' || d == ';') && !last.empty()) {
                outputs->insert(last);
                last.clear();
            }
        }
        k = end;
    }
    // The layout qualifier of the non-coherent form: alone, or one of
    // several identifiers.
    static const std::regex kAlone("\\blayout\\s*\\(\\s*noncoherent\\s*\\)");
    static const std::regex kAmong("\\bnoncoherent\\s*,|,\\s*noncoherent\\b");
    static const std::regex kLastDataNonCoherent(
        "\\blayout\\s*\\(\\s*noncoherent\\s*\\)\\s*((lowp|mediump|highp)\\s+)?vec4\\s+gl_LastFragData\\b");
    const bool lastDataNonCoherent = std::regex_search(t, kLastDataNonCoherent);
    if (nonCoherent)
        for (const std::regex* r : {&kAlone, &kAmong})
            for (std::smatch m; std::regex_search(t, m, *r);)
                blank(size_t(m.position(0)), size_t(m.position(0) + m.length(0)));
    std::string defines, declarations;
    const char* precision = es || version >= 130 ? "mediump " : "";
    // gl_LastFragData belongs to the versions with gl_FragData and no
    // outputs of their own (ES 1.00, desktop before 1.30).
    const size_t lastData = t.find("gl_LastFragData");
    const bool lastDataVersion = es ? version < 300 : version < 130;
    if (lastData != std::string::npos && lastDataVersion && !coherent && !lastDataNonCoherent)
        fail(lastData,
             "'gl_LastFragData' : needs a redeclaration with layout(noncoherent) with "
             "GL_EXT_shader_framebuffer_fetch_non_coherent alone");
    if (lastData != std::string::npos && lastDataVersion) {
        // A redeclaration (of another precision) goes: the stand-in takes
        // its place.
        static const std::regex kRedeclared(
            "\\b((lowp|mediump|highp)\\s+)?vec4\\s+gl_LastFragData\\s*\\[[^\\]]*\\]\\s*;");
        for (std::smatch m; std::regex_search(t, m, kRedeclared);)
            blank(size_t(m.position(0)), size_t(m.position(0) + m.length(0)));
        defines += std::string("#define gl_LastFragData ") + kLastFragDataGlobal + "\n";
        declarations += std::string(precision) + "vec4 " + kLastFragDataGlobal + "[gl_MaxDrawBuffers]; ";
    }
    if (!declarations.empty()) {
        size_t after = std::string::npos;
        eachDirective(t, [&](size_t hash, size_t end, const std::string& line) {
            std::istringstream words(line);
            std::string w;
            if (words >> w && (w == "extension" || w == "version")) after = end;
            return hash == std::string::npos;
        });
        while (after != std::string::npos && after < t.size()) {
            const size_t first = t.find_first_not_of(" \t\r", after + 1);
            if (first == std::string::npos || t[first] != '#') break;
            after = t.find('\n', first);
            if (after == std::string::npos) after = t.size();
        }
        if (after != std::string::npos && after < t.size())
            t.insert(after + 1, declarations);
        else
            t = declarations + t;
    }
    return defines;
}

// The shadow functions GL_EXT_gpu_shader4 adds (the offset and gradient
// forms, those of rectangle, array and cube samplers) are GLSL 1.30's
// texture functions of the same form, answering a vector as the older
// shadow functions do: each call is rewritten in place, its name the later
// function's inside vec4( ... ), so the bias and offset forms keep their
// arguments as they are written. Lines keep their numbers.
void shadowCallsRewritten(std::string* text) {
    static const std::regex kCall("\\bshadow(1D|2D|2DRect|1DArray|2DArray|Cube)(Proj)?(Lod|Grad)?(Offset)?[ \\t]*\\(");
    struct Call {
        size_t at, nameLength;
        std::string to;
    };
    std::vector<Call> calls;
    for (auto m = std::sregex_iterator(text->begin(), text->end(), kCall); m != std::sregex_iterator(); ++m) {
        const std::string dimension = (*m)[1].str();
        const bool older = (dimension == "1D" || dimension == "2D") && (*m)[3].str() != "Grad" && !(*m)[4].matched;
        if (older) continue;  // GLSL 1.10's own
        calls.push_back({size_t(m->position(0)), size_t(m->length(0)) - 1,
                         "vec4(texture" + (*m)[2].str() + (*m)[3].str() + (*m)[4].str()});
    }
    for (auto c = calls.rbegin(); c != calls.rend(); ++c) {
        size_t close = c->at + c->nameLength, depth = 0;
        for (; close < text->size(); ++close) {
            if ((*text)[close] == '(') ++depth;
            if ((*text)[close] == ')' && --depth == 0) break;
        }
        if (close >= text->size()) continue;  // unbalanced: glslang reports it
        text->insert(close + 1, ")");
        text->replace(c->at, c->nameLength, c->to);
    }
}

// A desktop shader before GLSL 1.30 that enables GL_EXT_gpu_shader4 (which
// glslang does not know) is read as GLSL 1.30, whose integers, bit
// operations, interpolation qualifiers and texel fetches are the
// extension's: the directive is blanked, the version number rewritten in
// place (or 1.30 taken where the shader has no version line), the
// extension's "unsigned int" and "varying out" become GLSL 1.30's uint and
// out (and centroid moves after an interpolation qualifier), and its
// texture functions are named after those of GLSL 1.30 ahead
// of the text. A shader of 1.30 on that enables it is read in the same way
// at its own version (or the later one that declares what it uses).
// Answers the names, or an empty string where the shader is not such a one.
std::string gpuShader4ByExtension(std::string* text, int* defaultVersion) {
    const std::pair<size_t, size_t> directive = extensionDirective(*text, "GL_EXT_gpu_shader4");
    if (directive.first == std::string::npos) return {};
    for (size_t k = directive.first; k < directive.second; ++k)
        if ((*text)[k] != '\r') (*text)[k] = ' ';
    // The extension's integer rectangle samplers, its buffer samplers and
    // gl_InstanceID are GLSL 1.40's: such a shader is read as 1.40.
    static const std::regex kIntegerRect(
        "\\b[iu]sampler2DRect\\b|\\bsamplerBuffer\\b|\\b[iu]samplerBuffer\\b|\\bgl_InstanceID\\b");
    // Its gl_PrimitiveID of the fragment stage is GLSL 1.50's: such a
    // shader is read as 1.50's compatibility profile.
    // Its offset lookups of 2D array shadow samplers are GLSL 4.30's (as
    // glslang declares them): such a shader is read as 4.30's.
    static const std::regex kPrimitiveId("\\bgl_PrimitiveID\\b"), kArrayShadowOffset("\\bshadow2DArrayOffset\\b");
    const bool arrayShadowOffset = std::regex_search(*text, kArrayShadowOffset);
    const bool primitiveId = std::regex_search(*text, kPrimitiveId);
    const char* const target = arrayShadowOffset                        ? "430"
                               : primitiveId                            ? "150"
                               : std::regex_search(*text, kIntegerRect) ? "140"
                                                                        : "130";
    const int now = declaredVersion(*text);
    // A shader of 1.30 on keeps its version where that declares what it
    // uses.
    if (now && now < std::atoi(target)) {
        const size_t at = text->find(std::to_string(now), text->find("version"));
        if (at != std::string::npos)
            text->replace(at, 3, arrayShadowOffset || primitiveId ? std::string(target) + " compatibility" : target);
    } else if (!now && (arrayShadowOffset || primitiveId)) {
        // The version line is put ahead of the text, its lines keeping
        // their numbers, so that the profile is the one named.
        *text = std::string("#version ") + target + " compatibility\n#line 1\n" + *text;
    } else if (!now) {
        *defaultVersion = std::atoi(target);
    }
    static const std::regex kUnsigned("\\bunsigned[ \\t]+int\\b"), kVaryingOut("\\bvarying([ \\t]+out)\\b");
    *text = std::regex_replace(*text, kUnsigned, "uint");
    *text = std::regex_replace(*text, kVaryingOut, "$1");
    // The extension takes centroid before the interpolation qualifier too.
    static const std::regex kCentroidFirst("\\bcentroid([ \\t]+)(noperspective|flat|smooth)\\b");
    *text = std::regex_replace(*text, kCentroidFirst, "$2$1centroid");
    static const struct {
        const char* suffix;  // after the dimension
        const char* to;
    } kFamilies[] = {
        // The plain names too: the extension takes them for integer
        // samplers, GLSL 1.30 for float ones only.
        {"", "texture"},
        {"Lod", "textureLod"},
        {"Proj", "textureProj"},
        {"ProjLod", "textureProjLod"},
        {"Offset", "textureOffset"},
        {"LodOffset", "textureLodOffset"},
        {"ProjOffset", "textureProjOffset"},
        {"ProjLodOffset", "textureProjLodOffset"},
        {"Grad", "textureGrad"},
        {"GradOffset", "textureGradOffset"},
        {"ProjGradOffset", "textureProjGradOffset"},
        {"ProjGrad", "textureProjGrad"},
    };
    static const char* const kDimensions[] = {"1D", "2D", "3D", "Cube", "2DRect", "1DArray", "2DArray"};
    // Its truncate is GLSL 1.30's trunc.
    std::string names = "#define truncate trunc\n";
    for (const auto& f : kFamilies) {
        for (const char* d : kDimensions) names += std::string("#define texture") + d + f.suffix + " " + f.to + "\n";
    }
    for (const char* d : {"1D", "2D", "3D", "2DRect", "1DArray", "2DArray", "Buffer"}) {
        names += std::string("#define texelFetch") + d + " texelFetch\n";
        names += std::string("#define texelFetch") + d + "Offset texelFetchOffset\n";
    }
    for (const char* d : {"1D", "2D", "3D", "Cube", "2DRect", "1DArray", "2DArray", "Buffer"})
        names += std::string("#define textureSize") + d + " textureSize\n";
    shadowCallsRewritten(text);
    // Its rectangle samplers are GLSL 1.40's, and the rectangle extension's
    // before it.
    const int readAs = now ? declaredVersion(*text) : *defaultVersion;
    return (readAs < 140 ? "#extension GL_ARB_texture_rectangle : enable\n" : "") + names;
}

// A fragment shader before GLSL 1.40 may redeclare gl_FragCoord with the
// layout qualifiers of GL_ARB_fragment_coord_conventions, which glslang
// takes from 1.40 on only: the redeclaration is blanked (its new lines
// kept), and its qualifiers are set on the parsed shader, as glslang sets
// those of a later version's (the fragment program declares them to the
// chip). The redeclaration comes before any use (the message of one
// before it in *error); GLSL 1.10 and 1.20 declare it `varying`, as they
// declare every fragment input. Comments are skipped.
void fragCoordByExtension(std::string* text, bool* upperLeft, bool* integer, std::string* error) {
    static const std::regex kRedeclared(
        "(\\blayout[ \\t]*\\(([^)]*)\\)[ \\t\\r\\n]*)?\\b(in|varying)[ \\t\\r\\n]+vec4[ \\t\\r\\n]+gl_FragCoord[ "
        "\\t\\r\\n]*;");
    const std::string plain = commentsBlanked(*text);
    std::smatch m;
    if (!std::regex_search(plain, m, kRedeclared)) return;
    const size_t at = size_t(m.position(0)), length = size_t(m.length(0));
    static const std::regex kUse("\\bgl_FragCoord\\b");
    if (std::regex_search(plain.substr(0, at), kUse)) {
        *error = "ERROR: gl_FragCoord is redeclared after its first use\n";
        return;
    }
    const std::string qualifiers = m[2].str();
    static const std::regex kUpperLeft("\\borigin_upper_left\\b"), kInteger("\\bpixel_center_integer\\b");
    *upperLeft = std::regex_search(qualifiers, kUpperLeft);
    *integer = std::regex_search(qualifiers, kInteger);
    for (size_t k = at; k < at + length; ++k)
        if ((*text)[k] != '\n' && (*text)[k] != '\r') (*text)[k] = ' ';
}

// A desktop shader before GLSL 1.30 that enables GL_EXT_texture_array
// (which glslang does not know) is read as GLSL 1.30 (a later one as
// itself, the geometry shaders of GL_ARB_geometry_shader4 as their later
// form), whose array samplers
// are the extension's: the directive is blanked, its line kept, the
// version number rewritten in place (or 1.30 taken where the shader has no
// version line), and the extension's functions are named after those of
// GLSL 1.30 ahead of the text (the shadow ones through the writer's spread
// function). Answers the names, or an empty string where
// the shader is not such a one.
std::string textureArrayByExtension(std::string* text, int* defaultVersion) {
    const std::pair<size_t, size_t> directive = extensionDirective(*text, "GL_EXT_texture_array");
    const int version = declaredVersion(*text);
    if (directive.first == std::string::npos) return {};
    for (size_t k = directive.first; k < directive.second; ++k)
        if ((*text)[k] != '\r') (*text)[k] = ' ';
    if (version >= 130) {
        // The samplers are the version's own; the functions keep their
        // names.
    } else if (version) {
        const size_t at = text->find(std::to_string(version), text->find("version"));
        if (at != std::string::npos) text->replace(at, 3, "130");
    } else {
        *defaultVersion = 130;
    }
    // The shadow calls are rewritten in place rather than by macros, since
    // shadow1DArray takes a bias in a fragment shader: each call's name
    // becomes the spread of the later function's call, whose arguments stay
    // as written (lines keep their numbers).
    static const std::regex kShadowCall("\\bshadow(1D|2D)Array(Lod)?[ \\t]*\\(");
    std::vector<std::pair<size_t, size_t>> calls;  // where each call's name starts, and its length up to the '('
    for (auto m = std::sregex_iterator(text->begin(), text->end(), kShadowCall); m != std::sregex_iterator(); ++m)
        if ((*m)[1].str() == "1D" || !(*m)[2].matched)
            calls.emplace_back(size_t(m->position(0)), size_t(m->length(0)) - 1);
    for (auto c = calls.rbegin(); c != calls.rend(); ++c) {
        size_t close = c->first + c->second, depth = 0;
        for (; close < text->size(); ++close) {
            if ((*text)[close] == '(') ++depth;
            if ((*text)[close] == ')' && --depth == 0) break;
        }
        if (close >= text->size()) continue;  // unbalanced: glslang reports it
        const bool lod = text->compare(c->first + 13, 3, "Lod") == 0;
        text->insert(close + 1, ")");
        text->replace(c->first, c->second, std::string(kSpreadShadowFunction) + (lod ? "(textureLod" : "(texture"));
    }
    return "#define texture1DArray texture\n#define texture2DArray texture\n"
           "#define texture1DArrayLod textureLod\n#define texture2DArrayLod textureLod\n"
           "vec4 " +
           std::string(kSpreadShadowFunction) + "(float r) { return vec4(r); }\n";
}

// A desktop shader before GLSL 1.30 that enables
// GL_ARB_texture_cube_map_array: GL drivers give it the cube array samplers'
// texture functions (named as 1.30's), which glslang declares from 1.30 on
// only. Such a shader is read as 1.30: the version number rewritten in
// place, or 1.30 taken where the shader has no version line.
void cubeMapArrayByExtension(std::string* text, int* defaultVersion) {
    const int version = declaredVersion(*text);
    if (version >= 130 || (!version && *defaultVersion >= 130) ||
        !enablesExtension(*text, "GL_ARB_texture_cube_map_array"))
        return;
    if (!version) {
        *defaultVersion = 130;
        return;
    }
    const size_t at = text->find(std::to_string(version), text->find("version"));
    if (at != std::string::npos) text->replace(at, 3, "130");
}

// A desktop shader before GLSL 1.50 that enables GL_ARB_gpu_shader_fp64
// (whose doubles glslang takes from 1.50 on only) is read as GLSL 1.50 in
// the compatibility profile: the version number rewritten in place, or 1.50
// taken where the shader has no version line.
// A shader without a version line that enables GL_ARB_shader_group_vote
// is read as GLSL 4.30, from which glslang declares the votes' ARB names.
void groupVoteByExtension(const std::string& text, int* defaultVersion) {
    if (!declaredVersion(text) && enablesExtension(text, "GL_ARB_shader_group_vote"))
        *defaultVersion = std::max(*defaultVersion, 430);
}

void doublesByExtension(std::string* text, int* defaultVersion) {
    const int version = declaredVersion(*text);
    if (version >= 150 || !enablesExtension(*text, "GL_ARB_gpu_shader_fp64")) return;
    if (!version) {
        *defaultVersion = 150;
        return;
    }
    const size_t at = text->find(std::to_string(version), text->find("version"));
    if (at != std::string::npos) text->replace(at, 3, "150 compatibility");
}

// A desktop shader before GLSL 1.30 that enables
// GL_ARB_explicit_attrib_location or GL_ARB_separate_shader_objects and
// declares its inputs or outputs with `in` and `out` (as GL drivers take it;
// glslang takes them from 1.30 on only) is read as GLSL 1.30: the version
// number rewritten in place, or 1.30 taken where the shader has no version
// line.
void stageInterfaceByExtension(std::string* text, int* defaultVersion) {
    const int version = declaredVersion(*text);
    if (version >= 130 || (!version && *defaultVersion >= 130) ||
        (!enablesExtension(*text, "GL_ARB_explicit_attrib_location") &&
         !enablesExtension(*text, "GL_ARB_separate_shader_objects")))
        return;
    // The interpolation qualifiers and the free order of qualifiers stay the
    // later versions' own; centroid is 1.20's (before in or out, which
    // GLSL 1.30 keeps), not 1.10's.
    static const std::regex kInOut("(^|[;}\n])\\s*(layout\\s*\\([^)]*\\)\\s*)?(centroid\\s+)?(in|out)\\s+[A-Za-z_]");
    static const std::regex kLater("\\b(flat|smooth|noperspective)\\b|\\b(in|out)\\s+layout\\b");
    static const std::regex kCentroid("\\bcentroid\\b");
    if (!std::regex_search(*text, kInOut) || std::regex_search(*text, kLater) ||
        ((version ? version : *defaultVersion) < 120 && std::regex_search(*text, kCentroid)))
        return;
    // A fragment output's index (GL_ARB_blend_func_extended's, through these
    // layouts) glslang takes only in a shader with a profile: such a shader
    // is read as 1.50's compatibility profile.
    static const std::regex kOutputIndex("\\blayout[ \\t\\r\\n]*\\([^)]*\\bindex[ \\t\\r\\n]*=");
    const bool index = std::regex_search(*text, kOutputIndex);
    if (!version) {
        *defaultVersion = index ? 150 : 130;
        return;
    }
    const size_t at = text->find(std::to_string(version), text->find("version"));
    if (at != std::string::npos) text->replace(at, 3, index ? "150 compatibility" : "130");
}

// The version of a desktop shader of GLSL 1.50 or later whose version line
// names no profile, or 0.
int unnamedProfile(const std::string& text) {
    int version = 0;
    bool named = false;
    eachDirective(text, [&](size_t, size_t, const std::string& line) {
        std::istringstream words(line);
        std::string word, profile;
        if (!(words >> word) || word != "version") return false;
        if (!(words >> version)) version = 0;
        named = bool(words >> profile) && profile.compare(0, 2, "//") != 0 && profile.compare(0, 2, "/*") != 0;
        return true;
    });
    return version >= 150 && !named ? version : 0;
}

// Steps over a directive (at a line's start: up to the end of its line) or a
// comment starting at `at`, adding the newlines inside a block comment to
// *line when given. False, with `at` unchanged, when there is none there.
bool skipCommentOrDirective(const std::string& text, size_t& at, bool lineStart, int* line = nullptr) {
    if ((lineStart && text[at] == '#') || text.compare(at, 2, "//") == 0) {
        while (at < text.size() && text[at] != '\n') ++at;
        return true;
    }
    if (text.compare(at, 2, "/*") != 0) return false;
    const size_t end = text.find("*/", at + 2);
    const size_t stop = end == std::string::npos ? text.size() : end + 2;
    if (line) *line += int(std::count(text.begin() + long(at), text.begin() + long(stop), '\n'));
    at = stop;
    return true;
}

// glslang's parser fails on an interface block whose block name was
// declared as a function before it (it reads the function's symbol as a
// variable). Such a shader is an error anyway ("a block name may not be used
// at global scope for anything else"): the text is read for it before
// glslang sees it, and the shader fails with a message naming the block.
// Answers the message, or an empty string. Comments are skipped; macros are
// not expanded.
std::string blockNamedAfterFunction(const std::string& text) {
    std::set<std::string> functions;
    std::string previous, last;  // the two words before the current token
    int depth = 0, line = 1;
    size_t at = 0;
    bool lineStart = true;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++at;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++at;
            continue;
        }
        if (skipCommentOrDirective(text, at, lineStart, &line)) continue;
        lineStart = false;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t end = at;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            previous = last;
            last = text.substr(at, end - at);
            at = end;
            continue;
        }
        if (depth == 0 && c == '(' && !last.empty()) functions.insert(last);
        if (depth == 0 && c == '{' && functions.count(last) &&
            (previous == "in" || previous == "out" || previous == "uniform" || previous == "buffer" ||
             previous == "patch"))
            return "ERROR: 0:" + std::to_string(line) + ": '" + last +
                   "' : a block name is already the name of a function\n";
        if (c == '{') ++depth;
        if (c == '}' && depth > 0) --depth;
        previous.clear();
        last.clear();
        ++at;
    }
    return std::string();
}

// GL drivers take a structure defined inside a uniform or storage block
// ("uniform B { struct { vec2 p; } s[4]; };"), which glslang refuses: each
// such definition is moved ahead of its block's declaration, on the block's
// first line (an unnamed one given a name of its own), and the member keeps
// the name of its type where the definition stood, so lines keep their
// numbers. Comments are skipped; macros are not expanded.
void blockStructsHoisted(std::string* text) {
    // The text is read with its comments blanked.
    const std::string plain = commentsBlanked(*text);
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto wordAt = [&](size_t at) {
        size_t end = at;
        while (end < plain.size() && isWord(plain[end])) ++end;
        return plain.substr(at, end - at);
    };
    auto skipSpace = [&](size_t at) {
        while (at < plain.size() && std::isspace(static_cast<unsigned char>(plain[at]))) ++at;
        return at;
    };
    // The matching brace of the one at `open`, or npos.
    auto closing = [&](size_t open) {
        int depth = 0;
        for (size_t k = open; k < plain.size(); ++k) {
            if (plain[k] == '{') ++depth;
            if (plain[k] == '}' && --depth == 0) return k;
        }
        return std::string::npos;
    };
    struct Edit {
        size_t at, length;
        std::string with;
    };
    std::vector<Edit> edits;
    int depth = 0, named = 0;
    bool lineStart = true;
    size_t statement = std::string::npos;  // where the statement being read starts
    for (size_t at = 0; at < plain.size();) {
        const char c = plain[at];
        if (c == '\n') lineStart = true;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
            continue;
        }
        if (lineStart && c == '#') {
            skipCommentOrDirective(plain, at, true);
            statement = std::string::npos;
            continue;
        }
        lineStart = false;
        if (depth == 0 && statement == std::string::npos) statement = at;
        if (!isWord(c)) {
            if (c == '{') ++depth;
            if (c == '}' && depth > 0) --depth;
            if (depth == 0 && (c == ';' || c == '}')) statement = std::string::npos;
            ++at;
            continue;
        }
        const std::string word = wordAt(at);
        size_t next = skipSpace(at + word.size());
        if (depth != 0 || (word != "uniform" && word != "buffer") || next >= plain.size() || !isWord(plain[next])) {
            at += word.size();
            continue;
        }
        const std::string block = wordAt(next);
        const size_t open = skipSpace(next + block.size());
        const size_t close = open < plain.size() && plain[open] == '{' ? closing(open) : std::string::npos;
        if (close == std::string::npos) {
            at += word.size();
            continue;
        }
        std::string hoisted;
        for (size_t k = open + 1; k < close;) {
            if (!isWord(plain[k]) || (k > 0 && isWord(plain[k - 1]))) {
                ++k;
                continue;
            }
            const std::string member = wordAt(k);
            if (member != "struct") {
                k += member.size();
                continue;
            }
            size_t after = skipSpace(k + member.size());
            std::string type = after < close && isWord(plain[after]) ? wordAt(after) : std::string();
            if (!type.empty()) after = skipSpace(after + type.size());
            const size_t end = after < close && plain[after] == '{' ? closing(after) : std::string::npos;
            if (end == std::string::npos || end >= close) break;
            if (type.empty()) type = block + "_member" + std::to_string(named++);
            std::string body = plain.substr(after, end + 1 - after);
            std::replace(body.begin(), body.end(), '\n', ' ');
            std::replace(body.begin(), body.end(), '\r', ' ');
            hoisted += "struct " + type + " " + body + "; ";
            std::string kept = type;
            for (size_t m = k; m <= end; ++m)
                if (plain[m] == '\n') kept += '\n';
            edits.push_back({k, end + 1 - k, kept});
            k = end + 1;
        }
        if (!hoisted.empty()) edits.push_back({statement, 0, hoisted});
        at = close + 1;
        statement = std::string::npos;
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    for (const Edit& e : edits) text->replace(e.at, e.length, e.with);
}

// The members of an interface block take no deprecated storage qualifier
// ("varying", "attribute"), which glslang takes inside a block: the message
// of the first, or an empty string. Comments are skipped.
std::string deprecatedBlockMemberQualifier(const std::string& text) {
    if (text.find("varying") == std::string::npos && text.find("attribute") == std::string::npos) return std::string();
    const std::string plain = commentsBlanked(text);
    static const std::regex kBlock("\\b(in|out|uniform|buffer)\\s+[A-Za-z_][A-Za-z0-9_]*\\s*\\{([^{}]*)\\}");
    static const std::regex kDeprecated("\\b(varying|attribute)\\b");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kBlock), end; m != end; ++m) {
        const std::string body = m->str(2);
        std::smatch d;
        if (!std::regex_search(body, d, kDeprecated)) continue;
        const size_t at = size_t(m->position(2) + d.position());
        const int line = 1 + int(std::count(plain.begin(), plain.begin() + long(at), '\n'));
        return "ERROR: 0:" + std::to_string(line) + ": '" + d.str(1) +
               "' : not allowed on a member of an interface block\n";
    }
    return std::string();
}

// Arrays of uniform and storage blocks have a declared size (only the
// per-vertex blocks of the later stages are sized by their primitive).
std::string unsizedBufferBlockArray(const TIntermediate& tree) {
    TIntermAggregate* root = tree.getTreeRoot() ? tree.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root) return std::string();
    for (TIntermNode* n : root->getSequence()) {
        TIntermAggregate* objects = n->getAsAggregate();
        if (!objects || objects->getOp() != EOpLinkerObjects) continue;
        for (TIntermNode* o : objects->getSequence()) {
            const TIntermSymbol* sym = o->getAsSymbolNode();
            if (!sym || sym->getBasicType() != EbtBlock || !sym->getType().isUnsizedArray()) continue;
            const TStorageQualifier q = sym->getQualifier().storage;
            if (q != EvqUniform && q != EvqBuffer) continue;
            return "ERROR: 0:" + std::to_string(sym->getLoc().line) + ": '" + sym->getType().getTypeName().c_str() +
                   "' : an array of " + (q == EvqUniform ? "uniform" : "storage") +
                   " blocks must be declared with a size\n";
        }
    }
    return std::string();
}

// Whether a shader's text holds the word `second` right after the word
// `first` ("in gl_PerVertex"), or anywhere when `first` is null. Comments
// and directives are skipped.
bool wordsInSequence(const std::string& text, const char* first, const char* second) {
    std::string last;  // the word before the current token
    size_t at = 0;
    bool lineStart = true;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\n' || c == ' ' || c == '\t' || c == '\r') {
            lineStart = lineStart || c == '\n';
            ++at;
            continue;
        }
        if (skipCommentOrDirective(text, at, lineStart)) continue;
        lineStart = false;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t end = at;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            std::string word = text.substr(at, end - at);
            if (word == second && (!first || last == first)) return true;
            last = std::move(word);
            at = end;
            continue;
        }
        last.clear();
        ++at;
    }
    return false;
}

// Whether a shader's text redeclares the built-in gl_PerVertex input block
// ("in gl_PerVertex { ... } gl_in[]").
bool redeclaresPerVertexInput(const std::string& text) { return wordsInSequence(text, "in", "gl_PerVertex"); }

// A backslash right before a new line continues the line, in every version
// of GLSL and GLSL ES, as GL drivers take it (glslang takes it from GLSL 4.20
// and ES 3.00 on only). The lines are joined before glslang reads the text,
// before comments, as the C preprocessor joins them; the new lines taken out
// follow the joined line, so every later line keeps its number in messages.
std::string joinContinuedLines(const std::string& text) {
    if (text.find('\\') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    size_t joined = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\\') {
            size_t next = k + 1;
            if (next < text.size() && text[next] == '\r') ++next;
            if (next < text.size() && text[next] == '\n') {
                ++joined;
                k = next;
                continue;
            }
        }
        out += text[k];
        if (text[k] == '\n' && joined) {
            out.append(joined, '\n');
            joined = 0;
        }
    }
    return out;
}

// The preprocessor's own names __VERSION__, __LINE__ and __FILE__ are
// defined macros in GLSL, which glslang's defined operator, #ifdef and
// #ifndef deny: in a conditional directive, "defined __VERSION__" (or with
// parentheses) is replaced by 1, "#ifdef __VERSION__" by "#if 1" and
// "#ifndef __VERSION__" by "#if 0", padded so that columns stay.
void predefinedNamesDefined(std::string* text) {
    if (text->find("__VERSION__") == std::string::npos && text->find("__LINE__") == std::string::npos &&
        text->find("__FILE__") == std::string::npos)
        return;
    static const std::regex kDefined(
        "\\bdefined\\s*(?:\\(\\s*(?:__VERSION__|__LINE__|__FILE__)\\s*\\)|"
        "(?:__VERSION__|__LINE__|__FILE__)\\b)");
    std::string out;
    size_t at = 0;
    while (at < text->size()) {
        size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(at, end - at);
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '#' && line.find("if", first) != std::string::npos) {
            std::string replaced;
            size_t from = 0;
            for (std::sregex_iterator m(line.begin(), line.end(), kDefined), stop; m != stop; ++m) {
                replaced.append(line, from, size_t(m->position()) - from);
                replaced += "1" + std::string(size_t(m->length()) - 1, ' ');
                from = size_t(m->position()) + size_t(m->length());
            }
            replaced.append(line, from, std::string::npos);
            line = replaced;
            static const std::regex kIfdef("^([ \\t]*#[ \\t]*)if(n?)def[ \\t]+(?:__VERSION__|__LINE__|__FILE__)\\b");
            std::smatch m;
            if (std::regex_search(line, m, kIfdef)) {
                const std::string head = m[1].str() + "if " + (m[2].length() ? "0" : "1");
                line = head + std::string(size_t(m.length()) - head.size(), ' ') + line.substr(size_t(m.length()));
            }
        }
        out += line;
        if (end < text->size()) out += '\n';
        at = end + 1;
    }
    *text = out;
}

// GLSL 1.20 brought the f and F suffixes of floating-point literals; GL
// drivers take them in 1.10 shaders too (piglit's tests write "255.0f"
// there), glslang refuses them before 1.20. In a shader read as 1.10 the
// suffix of a literal with a point or an exponent is blanked, so columns
// stay. Comments and identifiers are stepped over; hexadecimal literals,
// whose digits include f, are no floating-point literals.
void floatSuffixesBlanked(std::string* text) {
    std::string& t = *text;
    size_t at = 0;
    bool lineStart = true;
    auto digit = [&](size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    while (at < t.size()) {
        const char c = t[at];
        if (c == '\n' || c == ' ' || c == '\t' || c == '\r') {
            lineStart = lineStart || c == '\n';
            ++at;
            continue;
        }
        // A directive's line is read too (a #define of a literal), its
        // comments stepped over.
        if (!(lineStart && c == '#') && skipCommentOrDirective(t, at, false)) continue;
        lineStart = false;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (at < t.size() && (std::isalnum(static_cast<unsigned char>(t[at])) || t[at] == '_')) ++at;
            continue;
        }
        if (!digit(at) && !(c == '.' && digit(at + 1))) {
            ++at;
            continue;
        }
        if (c == '0' && at + 1 < t.size() && (t[at + 1] == 'x' || t[at + 1] == 'X')) {
            at += 2;
            while (at < t.size() && std::isxdigit(static_cast<unsigned char>(t[at]))) ++at;
            continue;
        }
        bool floating = false;
        while (digit(at)) ++at;
        if (at < t.size() && t[at] == '.') {
            floating = true;
            ++at;
            while (digit(at)) ++at;
        }
        if (at < t.size() && (t[at] == 'e' || t[at] == 'E')) {
            size_t e = at + 1;
            if (e < t.size() && (t[e] == '+' || t[e] == '-')) ++e;
            if (digit(e)) {
                floating = true;
                at = e;
                while (digit(at)) ++at;
            }
        }
        const bool suffix = at < t.size() && (t[at] == 'f' || t[at] == 'F');
        const bool ends =
            at + 1 >= t.size() || !(std::isalnum(static_cast<unsigned char>(t[at + 1])) || t[at + 1] == '_');
        if (floating && suffix && ends) t[at++] = ' ';
    }
}

// GLSL lets comments and white space come before the #version line;
// glslang refuses them there in an ES shader. The version line is moved to
// the front and what stood before it blanked, new lines kept, so every
// line keeps its number.
std::string versionFirst(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n') {
            ++at;
        } else if (!skipCommentOrDirective(text, at, false)) {
            break;
        }
    }
    if (at == 0 || text.compare(at, 8, "#version") != 0) return text;
    size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    std::string out = text.substr(at, lineEnd - at);
    for (size_t k = 0; k < at; ++k) out += text[k] == '\n' ? '\n' : ' ';
    out += text.substr(lineEnd);
    return out;
}

// ftransform() is the fixed-function transform, the model-view-projection
// matrix times the vertex, and glslang leaves it to its caller as an
// operation: a vertex shader that calls it and declares no function of
// that name of its own has it defined as that product ahead of its text,
// so the matrix is a uniform of the program like any other it reads.
std::string fixedTransformMacro(const std::string& text) {
    if (text.find("ftransform") == std::string::npos) return std::string();
    // A type word before the name declares a function (a return does not).
    static const std::regex kWordBefore("([A-Za-z0-9_]+)\\s+ftransform\\s*\\(");
    for (std::sregex_iterator m(text.begin(), text.end(), kWordBefore), end; m != end; ++m)
        if ((*m)[1] != "return") return std::string();
    return "#define ftransform() (gl_ModelViewProjectionMatrix * gl_Vertex)\n";
}

// GL drivers take the integer forms of abs, sign, min, max and clamp
// (GLSL 1.30's) in GLSL 1.10 and 1.20 shaders too, which glslang declares
// from 1.30 on: a shader before 1.30 that calls one of them gets them as
// functions ahead of its text.
std::string integerFormsBefore130(const std::string& text, bool es, int version) {
    static const std::regex kCalled("\\b(abs|sign|min|max|clamp)\\s*\\(");
    if (es || version >= 130 || !std::regex_search(text, kCalled)) return std::string();
    std::string out;
    for (int n = 1; n <= 4; ++n) {
        const std::string t = n == 1 ? "int" : "ivec" + std::to_string(n);
        // Each component of a call of the scalar form.
        auto each = [&](const std::string& call) {
            if (n == 1) return call;
            std::string v = t + "(";
            for (int k = 0; k < n; ++k) {
                std::string c = call;
                for (size_t at = c.find('@'); at != std::string::npos; at = c.find('@', at))
                    c.replace(at, 1, std::string(".") + "xyzw"[k]);
                v += (k ? ", " : "") + c;
            }
            return v + ")";
        };
        auto scalarOf = [&](const char* name) { return n == 1 ? std::string(name) : std::string(name) + "@"; };
        out += t + " abs(" + t + " a) { return " +
               each("(" + scalarOf("a") + " < 0 ? -" + scalarOf("a") + " : " + scalarOf("a") + ")") + "; }\n";
        out += t + " sign(" + t + " a) { return " +
               each("(" + scalarOf("a") + " > 0 ? 1 : " + scalarOf("a") + " < 0 ? -1 : 0)") + "; }\n";
        for (const char* op : {"min", "max"}) {
            const char* less = op[1] == 'i' ? " < " : " > ";
            for (bool scalarB : {false, true}) {
                if (scalarB && n == 1) continue;
                const std::string b = scalarB ? "b" : scalarOf("b");
                out += t + " " + op + "(" + t + " a, " + (scalarB ? "int" : t) + " b) { return " +
                       each("(" + scalarOf("a") + less + b + " ? " + scalarOf("a") + " : " + b + ")") + "; }\n";
            }
        }
        for (bool scalarB : {false, true}) {
            if (scalarB && n == 1) continue;
            const std::string bound = scalarB ? "int" : t;
            out += t + " clamp(" + t + " x, " + bound + " lo, " + bound + " hi) { return min(max(x, lo), hi); }\n";
        }
    }
    return out;
}

// GLSL 1.40 has inverse() of the square matrices; glslang declares it from
// 1.50 on only (beside determinant, which 1.40 lacks). A 1.40 shader that
// names it and defines none of its own has the three defined ahead of its
// text, by cofactors over the determinant.
std::string inverseFor140(const std::string& text, int version) {
    static const std::regex kCalled("\\binverse\\s*\\(");
    if (version != 140 || !std::regex_search(text, kCalled)) return std::string();
    static const std::regex kWordBefore("([A-Za-z0-9_]+)\\s+inverse\\s*\\(");
    for (std::sregex_iterator m(text.begin(), text.end(), kWordBefore), end; m != end; ++m)
        if ((*m)[1] != "return") return std::string();
    return "mat2 inverse(mat2 m) {\n"
           "  return mat2(m[1][1], -m[0][1], -m[1][0], m[0][0]) / (m[0][0] * m[1][1] - m[1][0] * m[0][1]);\n"
           "}\n"
           "mat3 inverse(mat3 m) {\n"
           "  vec3 c0 = cross(m[1], m[2]), c1 = cross(m[2], m[0]), c2 = cross(m[0], m[1]);\n"
           "  return transpose(mat3(c0, c1, c2)) / dot(m[0], c0);\n"
           "}\n"
           "mat4 inverse(mat4 m) {\n"
           "  float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1], s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];\n"
           "  float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3], s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];\n"
           "  float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3], s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];\n"
           "  float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3], c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];\n"
           "  float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2], c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];\n"
           "  float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2], c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];\n"
           "  float d = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;\n"
           "  mat4 r;\n"
           "  r[0][0] = m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3;\n"
           "  r[0][1] = -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3;\n"
           "  r[0][2] = m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3;\n"
           "  r[0][3] = -m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3;\n"
           "  r[1][0] = -m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1;\n"
           "  r[1][1] = m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1;\n"
           "  r[1][2] = -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1;\n"
           "  r[1][3] = m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1;\n"
           "  r[2][0] = m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0;\n"
           "  r[2][1] = -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0;\n"
           "  r[2][2] = m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0;\n"
           "  r[2][3] = -m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0;\n"
           "  r[3][0] = -m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0;\n"
           "  r[3][1] = m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0;\n"
           "  r[3][2] = -m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0;\n"
           "  r[3][3] = m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0;\n"
           "  return r / d;\n"
           "}\n";
}

// glslang folds no determinant() or inverse() of a constant matrix, so
// such a call cannot size an array or initialize a constant. A call whose
// argument is a matrix constructor of number literals (one for the
// diagonal or one for each element) is replaced by its value before
// glslang reads the text, computed in double precision (written as a
// float constant, or a double one for the dmat forms). A shader that
// defines either function itself keeps its calls.
namespace {

bool literalMatrix(const std::string& args, uint32_t n, std::vector<double>* m) {
    std::vector<double> values;
    std::istringstream in(args);
    std::string item;
    while (std::getline(in, item, ',')) {
        size_t b = item.find_first_not_of(" \t\r\n"), e = item.find_last_not_of(" \t\r\nlLfF");
        if (b == std::string::npos || e == std::string::npos || e < b) return false;
        const std::string number = item.substr(b, e - b + 1);
        char* end = nullptr;
        const double v = std::strtod(number.c_str(), &end);
        if (!end || *end != 0) return false;
        values.push_back(v);
    }
    m->assign(size_t(n) * n, 0.0);
    if (values.size() == 1) {
        for (uint32_t k = 0; k < n; ++k) (*m)[size_t(k) * n + k] = values[0];
        return true;
    }
    if (values.size() != size_t(n) * n) return false;
    *m = values;  // column by column
    return true;
}

// Gauss-Jordan elimination with partial pivoting over the columns of `m`
// (column-major); the determinant, and the inverse where asked. False for
// a singular matrix.
bool eliminate(std::vector<double> m, uint32_t n, double* determinant, std::vector<double>* inverse) {
    auto at = [n](std::vector<double>& v, uint32_t row, uint32_t col) -> double& { return v[size_t(col) * n + row]; };
    std::vector<double> inv(size_t(n) * n, 0.0);
    for (uint32_t k = 0; k < n; ++k) at(inv, k, k) = 1.0;
    double det = 1.0;
    for (uint32_t c = 0; c < n; ++c) {
        uint32_t pivot = c;
        for (uint32_t r = c + 1; r < n; ++r)
            if (std::fabs(at(m, r, c)) > std::fabs(at(m, pivot, c))) pivot = r;
        if (at(m, pivot, c) == 0.0) {
            *determinant = 0.0;
            return false;
        }
        if (pivot != c) {
            det = -det;
            for (uint32_t k = 0; k < n; ++k)
                std::swap(at(m, c, k), at(m, pivot, k)), std::swap(at(inv, c, k), at(inv, pivot, k));
        }
        const double p = at(m, c, c);
        det *= p;
        for (uint32_t k = 0; k < n; ++k) at(m, c, k) /= p, at(inv, c, k) /= p;
        for (uint32_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = at(m, r, c);
            for (uint32_t k = 0; k < n; ++k) at(m, r, k) -= f * at(m, c, k), at(inv, r, k) -= f * at(inv, c, k);
        }
    }
    *determinant = det;
    if (inverse) *inverse = inv;
    return true;
}

std::string literal(double v, bool dbl) {
    char buf[40];
    if (dbl)
        std::snprintf(buf, sizeof buf, "%.17glf", v);
    else
        std::snprintf(buf, sizeof buf, "%.9g", double(float(v)));
    std::string s = buf;
    // A number literal of GLSL needs a point or an exponent to be a float.
    const size_t digitsEnd = dbl ? s.size() - 2 : s.size();
    if (s.find_first_of(".eEn", 0) >= digitsEnd) s.insert(digitsEnd, ".0");
    return s;
}

}  // namespace

// glslang folds neither transpose(), matrixCompMult() nor the hyperbolic
// functions of constants, and folds == and != of two vectors
// or matrices wrong: such calls and comparisons whose operands are
// constructors of number literals (or bare literals) are replaced by their
// values before glslang reads the text, as determinant() and inverse()
// are; a shader that defines a function of that name itself keeps its
// calls.
namespace {

struct Shape {
    std::string type;  // vecN, ivecN, matCxR, float ...
    char base = 'f';   // f float, d double, i int, u uint, b bool
    uint32_t cols = 1, rows = 1;
};

bool shapeOf(const std::string& type, Shape* s) {
    static const std::regex kType("([biud]?)vec([234])|(d?)mat([234])(?:x([234]))?|(float|double|int|uint|bool)");
    std::smatch m;
    if (!std::regex_match(type, m, kType)) return false;
    s->type = type;
    if (m[2].matched) {
        s->base = m[1].length() ? m[1].str()[0] : 'f';
        s->rows = uint32_t(m[2].str()[0] - '0');
    } else if (m[4].matched) {
        s->base = m[3].length() ? 'd' : 'f';
        s->cols = uint32_t(m[4].str()[0] - '0');
        s->rows = m[5].matched ? uint32_t(m[5].str()[0] - '0') : s->cols;
    } else {
        s->base = m[6].str()[0] == 'd' ? 'd' : m[6].str()[0];
    }
    return true;
}

// The components of a constructor of literals (a scalar fills a vector
// and the diagonal of a matrix), column by column.
bool literalValues(const Shape& s, const std::string& args, std::vector<double>* out) {
    std::vector<double> values;
    std::istringstream in(args);
    std::string item;
    while (std::getline(in, item, ',')) {
        size_t b = item.find_first_not_of(" \t\r\n"), e = item.find_last_not_of(" \t\r\nlLfFuU");
        if (b == std::string::npos || e == std::string::npos || e < b) return false;
        const std::string word = item.substr(b, e - b + 1);
        if (word == "true" || word == "false") {
            values.push_back(word == "true" ? 1.0 : 0.0);
            continue;
        }
        char* end = nullptr;
        values.push_back(std::strtod(word.c_str(), &end));
        if (!end || *end != 0) return false;
    }
    const size_t n = size_t(s.cols) * s.rows;
    if (values.size() == n) {
        *out = values;
        return true;
    }
    if (values.size() != 1) return false;
    out->assign(n, 0.0);
    for (uint32_t k = 0; k < n; ++k)
        if (s.cols == 1 || k / s.rows == k % s.rows) (*out)[k] = values[0];
    return true;
}

std::string constructed(const Shape& s, const std::vector<double>& v) {
    std::string out = s.type + "(";
    for (size_t k = 0; k < v.size(); ++k) out += (k ? ", " : "") + literal(v[k], s.base == 'd');
    return out + ")";
}

bool definesOwn(const std::string& text, const std::string& name) {
    const std::regex own("([A-Za-z0-9_]+)\\s+" + name + "\\s*\\(");
    for (std::sregex_iterator m(text.begin(), text.end(), own), end; m != end; ++m)
        if ((*m)[1] != "return") return true;
    return false;
}

// One pass over a form, each match whose value is known replaced by it
// (the new lines of the match after it, so lines keep their numbers).
void rewriteMatches(std::string* text, const std::regex& form,
                    const std::function<bool(const std::smatch&, std::string*)>& value) {
    std::string out;
    size_t from = 0;
    const std::string in = *text;
    for (std::sregex_iterator m(in.begin(), in.end(), form), end; m != end; ++m) {
        std::string v;
        if (!value(*m, &v)) continue;
        out.append(in, from, size_t(m->position()) - from);
        out += v;
        const std::string call = m->str();
        out.append(size_t(std::count(call.begin(), call.end(), '\n')), '\n');
        from = size_t(m->position()) + size_t(m->length());
    }
    if (from == 0) return;
    out.append(in, from, std::string::npos);
    *text = out;
}

// The components of a 64-bit integer literal ("-15l", "7ul") or of a
// constructor of them ("i64vec2(-15l, 7l)", "int64_t(-2)"; a scalar fills
// a vector); false for anything else.
bool int64Values(const std::string& args, uint32_t n, std::vector<int64_t>* out) {
    std::vector<int64_t> values;
    std::istringstream in(args);
    std::string item;
    while (std::getline(in, item, ',')) {
        size_t b = item.find_first_not_of(" \t\r\n"), e = item.find_last_not_of(" \t\r\nlLuU");
        if (b == std::string::npos || e == std::string::npos || e < b) return false;
        std::string word = item.substr(b, e - b + 1);
        word.erase(std::remove_if(word.begin(), word.end(), [](char c) { return c == ' ' || c == '\t'; }), word.end());
        if (word.empty() || word.find_first_not_of("+-0123456789") != std::string::npos) return false;
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(word.c_str(), &end, 10);
        if (errno == ERANGE && word[0] != '-') {
            // An unsigned literal past the signed range: its bits.
            errno = 0;
            const unsigned long long u = std::strtoull(word.c_str(), &end, 10);
            if (errno || !end || *end) return false;
            values.push_back(int64_t(u));
            continue;
        }
        if (errno || !end || *end) return false;
        values.push_back(int64_t(v));
    }
    if (values.size() == 1 && n > 1) values.assign(n, values[0]);
    if (values.size() != n) return false;
    *out = values;
    return true;
}

}  // namespace

// glslang folds abs() and sign() of 64-bit integers, mix() of them chosen
// by booleans, and their remainders by a power of two of 2^32 or more (as
// a mask of 32 bits) to wrong values (piglit's constant-folding tests of
// GL_ARB_gpu_shader_int64 size arrays by them): such calls and
// parenthesized remainders of literals or of constructors of literals are
// replaced by their values before glslang reads the text, in a shader that
// enables the extension and defines no function of the name.
void foldInt64Calls(std::string* text) {
    if (!enablesExtension(*text, "GL_ARB_gpu_shader_int64")) return;
    static const char kValue[] =
        "(?:(i64vec[234]|u64vec[234]|int64_t|uint64_t)\\s*\\(([^()]*)\\)|([-+]?\\s*[0-9]+(?:[uU]?[lL])))";
    static const std::regex kOne(std::string("\\b(abs|sign)\\s*\\(\\s*") + kValue + "\\s*\\)");
    static const std::regex kMix(std::string("\\bmix\\s*\\(\\s*") + kValue + "\\s*,\\s*" + kValue +
                                 "\\s*,\\s*(?:(bvec[234]|bool)\\s*\\(([^()]*)\\)|(true|false))\\s*\\)");
    auto width = [](const std::string& type) {
        return type.empty() || type.back() > '4' ? 1u : uint32_t(type.back() - '0');
    };
    auto unsignedType = [](const std::string& type, const std::string& literal) {
        return type.empty() ? literal.find_first_of("uU") != std::string::npos : type[0] == 'u';
    };
    auto written = [&](const std::string& type, bool isUnsigned, const std::vector<int64_t>& v) {
        std::string out = type.empty() ? std::string("(") : type + "(";
        for (size_t k = 0; k < v.size(); ++k)
            out += (k ? ", " : "") + (isUnsigned ? std::to_string(uint64_t(v[k])) + "ul" : std::to_string(v[k]) + "l");
        return out + ")";
    };
    rewriteMatches(text, kOne, [&](const std::smatch& m, std::string* v) {
        const std::string name = m[1], type = m[2];
        if (definesOwn(*text, name)) return false;
        const bool isUnsigned = unsignedType(type, m[4]);
        std::vector<int64_t> x;
        if (!int64Values(m[2].matched ? m[3].str() : m[4].str(), width(type), &x)) return false;
        for (int64_t& e : x) {
            if (isUnsigned)
                e = name == "abs" ? e : e != 0;
            else
                e = name == "abs" ? (e < 0 ? int64_t(0 - uint64_t(e)) : e) : (e > 0) - (e < 0);
        }
        *v = written(type, isUnsigned, x);
        return true;
    });
    rewriteMatches(text, kMix, [&](const std::smatch& m, std::string* v) {
        if (definesOwn(*text, "mix")) return false;
        const std::string type = m[1], other = m[4], choice = m[7];
        if (type != other || width(type) != width(choice)) return false;
        const bool isUnsigned = unsignedType(type, m[3]);
        std::vector<int64_t> x, y;
        if (!int64Values(m[1].matched ? m[2].str() : m[3].str(), width(type), &x) ||
            !int64Values(m[4].matched ? m[5].str() : m[6].str(), width(type), &y))
            return false;
        std::istringstream picks(m[9].matched ? m[9].str() : m[8].str());
        std::vector<bool> pick;
        for (std::string item; std::getline(picks, item, ',');) {
            const size_t b = item.find_first_not_of(" \t\r\n"), e = item.find_last_not_of(" \t\r\n");
            const std::string word = b == std::string::npos ? std::string() : item.substr(b, e - b + 1);
            if (word != "true" && word != "false") return false;
            pick.push_back(word == "true");
        }
        if (pick.size() == 1 && x.size() > 1) pick.assign(x.size(), pick[0]);
        if (pick.size() != x.size()) return false;
        for (size_t k = 0; k < x.size(); ++k)
            if (pick[k]) x[k] = y[k];
        *v = written(type, isUnsigned, x);
        return true;
    });
    static const std::regex kRemainder(std::string("\\(\\s*") + kValue + "\\s*%\\s*" + kValue + "\\s*\\)");
    rewriteMatches(text, kRemainder, [&](const std::smatch& m, std::string* v) {
        const std::string type = m[1], other = m[4];
        const bool isUnsigned = unsignedType(type, m[3]);
        if (isUnsigned != unsignedType(other, m[6])) return false;
        if (width(other) != 1 && type != other) return false;  // a vector by a scalar or by its own type
        std::vector<int64_t> x, y;
        if (!int64Values(m[1].matched ? m[2].str() : m[3].str(), width(type), &x) ||
            !int64Values(m[4].matched ? m[5].str() : m[6].str(), width(other), &y))
            return false;
        if (y.size() == 1 && x.size() > 1) y.assign(x.size(), y[0]);
        if (x.size() != y.size()) return false;
        for (size_t k = 0; k < x.size(); ++k) {
            // Left to glslang: no divisor, and the one quotient past the range.
            if (y[k] == 0 || (!isUnsigned && y[k] == -1)) return false;
            x[k] = isUnsigned ? int64_t(uint64_t(x[k]) % uint64_t(y[k])) : x[k] % y[k];
        }
        *v = written(type, isUnsigned, x);
        return true;
    });
}

void foldElementwiseCalls(std::string* text, bool es, int version) {
    // What each version declares (an error it would give stays glslang's).
    const bool v130 = es ? version >= 300 : version >= 130, v120 = es ? version >= 300 : version >= 120;
    auto known = [&](const Shape& t) {
        if (t.base == 'u') return v130;
        if (t.base == 'd') return !es && version >= 150;
        return t.cols == t.rows || t.cols == 1 || v120;
    };
    // The forms are built only for text that may hold them (building them
    // was a fortieth of a short shader test's process).
    if (text->find("transpose") == std::string::npos && text->find("matrixCompMult") == std::string::npos &&
        text->find("==") == std::string::npos && text->find("!=") == std::string::npos &&
        text->find("cosh") == std::string::npos && text->find("sinh") == std::string::npos &&
        text->find("tanh") == std::string::npos)
        return;
    static const char kCtor[] = "([biud]?vec[234]|d?mat[234](?:x[234])?|float|double|int|uint|bool)\\s*\\(([^()]*)\\)";
    static const std::regex kCall(std::string("\\b(transpose|matrixCompMult|a?(?:cosh|sinh|tanh))\\s*\\(\\s*(?:") +
                                  kCtor + "|([-+]?[0-9.][0-9.eE+-]*))\\s*(?:,\\s*" + kCtor + "\\s*)?\\)");
    static const std::regex kCompare(std::string("\\(\\s*") + kCtor + "\\s*(==|!=)\\s*" + kCtor + "\\s*\\)");
    auto rewrite = [&](const std::regex& form, const std::function<bool(const std::smatch&, std::string*)>& value) {
        rewriteMatches(text, form, value);
    };
    const std::function<bool(const std::smatch&, std::string*)> foldCall = [&](const std::smatch& m, std::string* v) {
        const std::string name = m[1];
        if (definesOwn(*text, name)) return false;
        Shape a;
        std::vector<double> x;
        if (m[4].matched) {
            a.type = "float";
            char* end = nullptr;
            x.push_back(std::strtod(m[4].str().c_str(), &end));
            if (!end || *end != 0) return false;
        } else if (!shapeOf(m[2], &a) || !known(a) || !literalValues(a, m[3], &x)) {
            return false;
        }
        if (name != "matrixCompMult" && !(name == "transpose" ? v120 : v130)) return false;
        if (name == "matrixCompMult") {
            Shape b;
            std::vector<double> y;
            if (!m[5].matched || !shapeOf(m[5], &b) || b.type != a.type || a.cols == 1 || !literalValues(b, m[6], &y))
                return false;
            for (size_t k = 0; k < x.size(); ++k) x[k] *= y[k];
            *v = constructed(a, x);
            return true;
        }
        if (m[5].matched) return false;
        if (name == "transpose") {
            if (a.cols == 1) return false;
            Shape t = a;
            std::swap(t.cols, t.rows);
            t.type = std::string(a.base == 'd' ? "dmat" : "mat") + char('0' + t.cols);
            if (t.cols != t.rows) t.type += std::string("x") + char('0' + t.rows);
            std::vector<double> r(x.size());
            for (uint32_t c = 0; c < a.cols; ++c)
                for (uint32_t row = 0; row < a.rows; ++row) r[size_t(row) * a.cols + c] = x[size_t(c) * a.rows + row];
            *v = constructed(t, r);
            return true;
        }
        if (a.base != 'f' || a.cols != 1) return false;
        for (double& e : x) {
            e = name == "acosh"   ? std::acosh(e)
                : name == "asinh" ? std::asinh(e)
                : name == "atanh" ? std::atanh(e)
                : name == "cosh"  ? std::cosh(e)
                : name == "sinh"  ? std::sinh(e)
                                  : std::tanh(e);
            if (!std::isfinite(e)) return false;  // left to the run (undefined there)
        }
        *v = m[4].matched ? "(" + literal(x[0], false) + ")" : constructed(a, x);
        return true;
    };
    // A constant variable initialized by a constructor of literals, named
    // once in the text, stands for its constructor in these calls (the
    // call's value may initialize the next such constant).
    static const std::regex kConstant(
        "\\bconst\\s+(?:(?:highp|mediump|lowp)\\s+)?(d?mat[234](?:x[234])?|[biud]?vec[234])\\s+([A-Za-z_][A-Za-z0-9_]*)"
        "\\s*="
        "\\s*(d?mat[234](?:x[234])?|[biud]?vec[234])\\s*\\(([^()]*)\\)\\s*;");
    static const std::regex kNamedCall(
        "\\b(transpose|matrixCompMult)\\s*\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*(?:,\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*)?"
        "\\)");
    for (int pass = 0; pass < 8 && (text->find("transpose") != std::string::npos ||
                                    text->find("matrixCompMult") != std::string::npos);
         ++pass) {
        std::map<std::string, std::string> constants;
        std::map<std::string, int> declarations;
        for (std::sregex_iterator m(text->begin(), text->end(), kConstant), end; m != end; ++m) {
            // matN and matNxN name one type.
            auto square = [](std::string t) {
                if (t.size() > 2 && t[t.size() - 2] == 'x' && t.back() == t[t.size() - 3]) t.resize(t.size() - 2);
                return t;
            };
            if (square((*m)[1]) != square((*m)[3])) continue;
            constants[(*m)[2]] = (*m)[3].str() + "(" + (*m)[4].str() + ")";
        }
        for (const auto& [name, ctor] : constants) {
            const std::regex word("\\b" + name + "\\s*=(?!=)");
            declarations[name] =
                int(std::distance(std::sregex_iterator(text->begin(), text->end(), word), std::sregex_iterator()));
        }
        const std::string before = *text;
        rewrite(kNamedCall, [&](const std::smatch& m, std::string* v) {
            auto known = [&](const std::string& name) {
                return constants.count(name) && declarations[name] == 1 && !definesOwn(*text, name);
            };
            if (!known(m[2]) || (m[3].matched && !known(m[3]))) return false;
            *v = m[1].str() + "(" + constants[m[2]] + (m[3].matched ? ", " + constants[m[3]] : std::string()) + ")";
            return true;
        });
        if (*text == before) break;
        rewrite(kCall, foldCall);
    }
    if (text->find("transpose") != std::string::npos || text->find("matrixCompMult") != std::string::npos ||
        text->find("cosh") != std::string::npos || text->find("sinh") != std::string::npos ||
        text->find("tanh") != std::string::npos)
        rewrite(kCall, foldCall);
    // A comparison of constructors has a parenthesis before its operator
    // and a constructor's type after it: a shader comparing its variables
    // with numbers is not searched.
    static const char* const kCtorStarts[] = {"vec",  "bvec",  "ivec",   "uvec", "dvec", "mat",
                                              "dmat", "float", "double", "int",  "uint", "bool"};
    bool constructorsCompared = false;
    for (const char* op : {"==", "!="})
        for (size_t at = text->find(op); at != std::string::npos && !constructorsCompared;
             at = text->find(op, at + 1)) {
            size_t before = at;
            while (before > 0 && std::isspace(static_cast<unsigned char>((*text)[before - 1]))) --before;
            if (before == 0 || (*text)[before - 1] != ')') continue;
            size_t after = at + 2;
            while (after < text->size() && std::isspace(static_cast<unsigned char>((*text)[after]))) ++after;
            for (const char* start : kCtorStarts)
                constructorsCompared |= text->compare(after, std::strlen(start), start) == 0;
        }
    if (constructorsCompared)
        rewrite(kCompare, [&](const std::smatch& m, std::string* v) {
            Shape a, b;
            std::vector<double> x, y;
            if (!shapeOf(m[1], &a) || !shapeOf(m[4], &b) || a.type != b.type || !known(a) ||
                !literalValues(a, m[2], &x) || !literalValues(b, m[5], &y))
                return false;
            // Number literals of the type's own precision compare as written.
            if (a.base == 'f')
                for (size_t k = 0; k < x.size(); ++k) x[k] = double(float(x[k])), y[k] = double(float(y[k]));
            if (a.base == 'i' || a.base == 'u' || a.base == 'b')
                for (size_t k = 0; k < x.size(); ++k) x[k] = std::trunc(x[k]), y[k] = std::trunc(y[k]);
            const bool equal = x == y;
            *v = (m[3] == "==") == equal ? "(true)" : "(false)";
            return true;
        });
}

// What glslang does itself with a name of the driver's extension table
// that has shader forms: most it neither defines nor takes in a directive.
enum class GlslangTakes { Nothing, Directive, Everything };
GlslangTakes glslangTakes(const char* name) {
    if (std::strcmp(name, "GL_ARB_shading_language_packing") == 0 ||
        std::strcmp(name, "GL_ARB_shader_draw_parameters") == 0 || std::strcmp(name, "GL_ARB_texture_query_lod") == 0 ||
        std::strcmp(name, "GL_ARB_shader_texture_lod") == 0 || std::strcmp(name, "GL_EXT_blend_func_extended") == 0 ||
        std::strcmp(name, "GL_AMD_shader_trinary_minmax") == 0)
        return GlslangTakes::Everything;
    if (std::strcmp(name, "GL_ARB_shader_atomic_counter_ops") == 0 ||
        std::strcmp(name, "GL_ARB_shader_viewport_layer_array") == 0)
        return GlslangTakes::Directive;
    return GlslangTakes::Nothing;
}

// The offered extensions' names are defined to 1 ahead of every shader of
// their language (desktop or ES) from the first version that may enable
// them, where glslang does not define them itself, and a directive glslang
// refuses is blanked, its line kept.
std::string offeredExtensions(std::string* text, bool es, int version) {
    std::string defined;
    for (const GlslExtensionForm& e : kGlslExtensionForms) {
        if (e.es != es || version < e.since || !offered(e)) continue;
        const GlslangTakes takes = glslangTakes(e.name);
        if (takes != GlslangTakes::Everything) defined += std::string("#define ") + e.name + " 1\n";
        if (takes != GlslangTakes::Nothing) continue;
        const std::pair<size_t, size_t> d = extensionDirective(*text, e.name);
        for (size_t k = d.first; d.first != std::string::npos && k < d.second; ++k)
            if ((*text)[k] != '\r') (*text)[k] = ' ';
    }
    return defined;
}

// glslang knows extensions the compiling context may not list: it defines
// their names ahead of every shader (a name it refuses to undefine) and
// takes their directives. In the text, each such name the context does not
// list gets a suffix that makes it one glslang cannot know, so that glslang
// answers it as it answers any unsupported extension: the name is not
// defined, a directive that requires it fails the compile, one that
// enables, warns or disables it warns. The messages drop the suffix again
// (compiled).
constexpr char kUnlistedSuffix[] = "_unlisted";

bool extensionLikeName(const std::string& word) {
    // GL_ then a vendor in capitals and digits, then a name with a small
    // letter in it (GL_ES and GL_FRAGMENT_PRECISION_HIGH are no
    // extensions).
    if (word.compare(0, 3, "GL_") != 0) return false;
    size_t at = 3;
    while (at < word.size() &&
           (std::isupper(static_cast<unsigned char>(word[at])) || std::isdigit(static_cast<unsigned char>(word[at]))))
        ++at;
    if (at == 3 || at >= word.size() || word[at] != '_') return false;
    return std::any_of(word.begin() + long(at), word.end(),
                       [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}

void unlistedExtensionsHidden(std::string* text) {
    const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::vector<size_t> ends;  // of the names to rename
    for (size_t at = 0; (at = text->find("GL_", at)) != std::string::npos;) {
        if (at > 0 && wordChar((*text)[at - 1])) {
            at += 3;
            continue;
        }
        size_t end = at;
        while (end < text->size() && wordChar((*text)[end])) ++end;
        const std::string word = text->substr(at, end - at);
        at = end;
        if (extensionLikeName(word) && !listed(word.c_str())) ends.push_back(end);
    }
    for (auto it = ends.rbegin(); it != ends.rend(); ++it) text->insert(*it, kUnlistedSuffix);
}

// What a shader's text declares at global scope, read token by token
// (comments skipped, directives passed over): the structure names and the
// names of the functions it declares or defines, each with its line, and
// the first optimize or debug pragma written inside a function body.
struct GlobalScope {
    std::vector<std::pair<std::string, int>> structs, functions;
    std::vector<size_t> functionAt;  // where each of functions is named in the text
    std::string pragmaInBody;        // "optimize" or "debug"; empty: none
    int pragmaLine = 0;
};

GlobalScope globalScope(const std::string& text) {
    const std::string plain = commentsBlanked(text);
    GlobalScope out;
    int line = 1, braces = 0, parens = 0, brackets = 0;
    bool inBody = false, lineStart = true;
    std::string previous;  // the last token at global scope ("" at a new declaration)
    bool structNext = false;
    static const std::regex kPragma("^#[ \\t]*pragma[ \\t]+(optimize|debug)[ \\t]*\\(");
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = 0; at < plain.size();) {
        const char c = plain[at];
        if (c == '\n') {
            ++line, ++at, lineStart = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++at;
            continue;
        }
        if (c == '#' && lineStart) {
            // The directive runs to the end of its line, continuations
            // included.
            size_t end = at;
            while (end < plain.size() && plain[end] != '\n') end += plain[end] == '\\' ? 2 : 1;
            end = std::min(end, plain.size());
            std::smatch m;
            const std::string directive = plain.substr(at, end - at);
            if (inBody && out.pragmaInBody.empty() && std::regex_search(directive, m, kPragma)) {
                out.pragmaInBody = m.str(1);
                out.pragmaLine = line;
            }
            line += int(std::count(plain.begin() + long(at), plain.begin() + long(end), '\n'));
            at = end;
            continue;
        }
        lineStart = false;
        if (isWord(c)) {
            size_t end = at;
            while (end < plain.size() && isWord(plain[end])) ++end;
            const std::string word = plain.substr(at, end - at);
            at = end;
            if (braces || parens || brackets || std::isdigit(static_cast<unsigned char>(word[0]))) continue;
            if (structNext) out.structs.emplace_back(word, line);
            structNext = word == "struct";
            // A word after a type (a word or an array's bracket) and before
            // a parenthesis names a function.
            size_t next = at;
            while (next < plain.size() && std::isspace(static_cast<unsigned char>(plain[next]))) ++next;
            if (next < plain.size() && plain[next] == '(' && !previous.empty() &&
                (isWord(previous[0]) || previous == "]") && previous != "return" && word != "layout")
                out.functions.emplace_back(word, line), out.functionAt.push_back(at - word.size());
            previous = word;
            continue;
        }
        ++at;
        if (c == '{') {
            if (braces == 0 && parens == 0 && previous == ")") inBody = true;
            ++braces;
        } else if (c == '}') {
            braces = std::max(0, braces - 1);
            if (braces == 0) inBody = false;
        } else if (c == '(') {
            ++parens;
        } else if (c == ')') {
            parens = std::max(0, parens - 1);
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            brackets = std::max(0, brackets - 1);
        }
        if (braces == 0 && (parens == 0 || c == '(') && brackets == 0) {
            structNext = false;
            previous = c == ';' || c == '}' || c == '{' ? std::string() : std::string(1, c);
        }
    }
    return out;
}

// The optimize and debug pragmas are only for outside function
// definitions, and a structure's name names no function (both share the
// names of the global scope): the message of the first fault, or an empty
// string.
std::string globalScopeFaults(const std::string& text) {
    const GlobalScope scope = globalScope(text);
    if (!scope.pragmaInBody.empty())
        return "ERROR: 0:" + std::to_string(scope.pragmaLine) + ": '#pragma " + scope.pragmaInBody +
               "' : can only be used outside function definitions\n";
    for (const auto& f : scope.functions)
        for (const auto& st : scope.structs)
            if (f.first == st.first)
                return "ERROR: 0:" + std::to_string(std::max(f.second, st.second)) + ": '" + f.first +
                       "' : redefinition: a structure and a function of the same name\n";
    return std::string();
}

// GLSL 1.10 and 1.20: a function the shader declares hides every built-in
// function of its name from the declaration on, so that a later call
// matches only the shader's own overloads. glslang adds them to the
// built-ins' overloads instead: from its first declaration on, the name of
// such a function is renamed in the text, calls included, so that the
// shader's own are the only ones a call can match (calls before it keep the
// built-in).
constexpr char kOwnFunctionSuffix[] = "_shaderOwn";

void hideOverriddenBuiltins(std::string* text) {
    static const char* const kBuiltins[] = {"radians",
                                            "degrees",
                                            "sin",
                                            "cos",
                                            "tan",
                                            "asin",
                                            "acos",
                                            "atan",
                                            "pow",
                                            "exp",
                                            "log",
                                            "exp2",
                                            "log2",
                                            "sqrt",
                                            "inversesqrt",
                                            "abs",
                                            "sign",
                                            "floor",
                                            "ceil",
                                            "fract",
                                            "mod",
                                            "min",
                                            "max",
                                            "clamp",
                                            "mix",
                                            "step",
                                            "smoothstep",
                                            "length",
                                            "distance",
                                            "dot",
                                            "cross",
                                            "normalize",
                                            "ftransform",
                                            "faceforward",
                                            "reflect",
                                            "refract",
                                            "matrixCompMult",
                                            "outerProduct",
                                            "transpose",
                                            "lessThan",
                                            "lessThanEqual",
                                            "greaterThan",
                                            "greaterThanEqual",
                                            "equal",
                                            "notEqual",
                                            "any",
                                            "all",
                                            "not",
                                            "texture1D",
                                            "texture1DProj",
                                            "texture1DLod",
                                            "texture1DProjLod",
                                            "texture2D",
                                            "texture2DProj",
                                            "texture2DLod",
                                            "texture2DProjLod",
                                            "texture3D",
                                            "texture3DProj",
                                            "texture3DLod",
                                            "texture3DProjLod",
                                            "textureCube",
                                            "textureCubeLod",
                                            "shadow1D",
                                            "shadow2D",
                                            "shadow1DProj",
                                            "shadow2DProj",
                                            "shadow1DLod",
                                            "shadow2DLod",
                                            "shadow1DProjLod",
                                            "shadow2DProjLod",
                                            "dFdx",
                                            "dFdy",
                                            "fwidth",
                                            "noise1",
                                            "noise2",
                                            "noise3",
                                            "noise4"};
    const GlobalScope scope = globalScope(*text);
    std::map<std::string, size_t> first;  // each hidden name's first declaration
    for (size_t k = 0; k < scope.functions.size(); ++k)
        for (const char* b : kBuiltins)
            if (scope.functions[k].first == b && !first.count(b)) first[b] = scope.functionAt[k];
    // Later declarations first, so that the earlier places stay where they
    // were.
    std::vector<std::pair<size_t, std::string>> order;
    for (const auto& f : first) order.emplace_back(f.second, f.first);
    std::sort(order.rbegin(), order.rend());
    for (const auto& [at, name] : order) {
        const std::regex call("\\b" + name + "(\\s*\\()");
        *text = text->substr(0, at) + std::regex_replace(text->substr(at), call, name + kOwnFunctionSuffix + "$1");
    }
}

// GLSL ES 3.00 and later shaders as GL ES drivers take them, where glslang
// is stricter:
// - the texture functions of ES 1.00 (texture2D, textureCube, texture3D,
//   their projective forms, and the level-of-detail forms in a vertex
//   shader) are the later versions' overloaded ones, unless the shader
//   declares the name itself;
// - a variable may take the name of a built-in texture function (a sampler
//   called "texture"), which hides the function; glslang declares the
//   built-ins in the global scope there and refuses the declaration as a
//   redefinition. The variable is read under a name of the compiler's own
//   (the word renamed wherever it is no call and no member selection) that
//   the parsed tree then gives back.
// Answers the definitions for the text's preamble; `hidden` receives the
// renamed variables.
constexpr char kHidingVariableSuffix[] = "_glslfeVariable";
std::string esTextureFunctionsOfOneHundred(std::string* text, uint32_t stage, std::set<std::string>* hidden) {
    hidden->clear();
    if (declaredVersion(*text) < 300 ||
        (text->find("texture") == std::string::npos && text->find("texel") == std::string::npos))
        return {};
    const std::string plain = commentsBlanked(*text);
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto charAfter = [&](size_t at) {
        while (at < plain.size() && std::isspace(static_cast<unsigned char>(plain[at]))) ++at;
        return at < plain.size() ? plain[at] : '\0';
    };
    auto charBefore = [&](size_t at) {
        while (at > 0 && std::isspace(static_cast<unsigned char>(plain[at - 1]))) --at;
        return at > 0 ? plain[at - 1] : '\0';
    };
    // Each word of the text outside directives, where it starts, and
    // whether it stands inside the braces of a structure or block (whose
    // members are selected by name, never hidden).
    struct Word {
        size_t at;
        std::string text;
        bool member;
    };
    std::vector<Word> words;
    std::vector<bool> typeBodies;  // the open braces, innermost last: a structure's or block's
    std::string previous;          // the last word before a brace ("" where a ')' or ';' came after it)
    for (size_t at = 0, lineStart = 0; at < plain.size();) {
        const char c = plain[at];
        if (c == '\n') {
            lineStart = ++at;
            continue;
        }
        if (c == '#' && plain.find_first_not_of(" \t", lineStart) == at) {
            while (at < plain.size() && plain[at] != '\n') at += plain[at] == '\\' ? 2 : 1;
            continue;
        }
        if (isWord(c)) {
            size_t end = at;
            while (end < plain.size() && isWord(plain[end])) ++end;
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                words.push_back({at, plain.substr(at, end - at), !typeBodies.empty() && typeBodies.back()});
                previous = words.back().text;
            }
            at = end;
            continue;
        }
        if (c == '{') typeBodies.push_back(!previous.empty() && previous != "else" && previous != "do");
        if (c == '}' && !typeBodies.empty()) typeBodies.pop_back();
        if (!std::isspace(static_cast<unsigned char>(c))) previous.clear();
        ++at;
    }
    // A name declared as a variable: after a word (its type or a qualifier)
    // and before no parenthesis.
    static const std::set<std::string> kNoType = {"return", "else", "case", "do"};
    auto declared = [&](size_t k) {
        const Word& w = words[k];
        if (w.member || k == 0 || charAfter(w.at + w.text.size()) == '(' || charAfter(w.at + w.text.size()) == '\0')
            return false;
        const Word& before = words[k - 1];
        return !kNoType.count(before.text) &&
               plain.find_first_not_of(" \t\r\n", before.at + before.text.size()) == w.at;
    };
    static const std::set<std::string> kTextureFunctions = {
        "texture",          "textureProj",           "textureLod",           "textureOffset",    "textureProjOffset",
        "textureLodOffset", "textureProjLod",        "textureProjLodOffset", "textureGrad",      "textureGradOffset",
        "textureProjGrad",  "textureProjGradOffset", "texelFetch",           "texelFetchOffset", "textureSize",
        "textureGather",    "textureGatherOffset",   "textureGatherOffsets"};
    for (size_t k = 0; k < words.size(); ++k)
        if (kTextureFunctions.count(words[k].text) && declared(k)) hidden->insert(words[k].text);
    if (!hidden->empty()) {
        std::string renamed;
        size_t from = 0;
        for (const Word& w : words) {
            if (w.member || !hidden->count(w.text) || charBefore(w.at) == '.' || charAfter(w.at + w.text.size()) == '(')
                continue;
            renamed += text->substr(from, w.at + w.text.size() - from) + kHidingVariableSuffix;
            from = w.at + w.text.size();
        }
        *text = renamed + text->substr(from);
    }
    static const char* const kForms[][2] = {
        {"texture2D", "texture"},
        {"texture2DProj", "textureProj"},
        {"texture3D", "texture"},
        {"texture3DProj", "textureProj"},
        {"textureCube", "texture"},
        {"texture2DLod", "textureLod"},
        {"texture2DProjLod", "textureProjLod"},
        {"texture3DLod", "textureLod"},
        {"texture3DProjLod", "textureProjLod"},
        {"textureCubeLod", "textureLod"},
    };
    std::string definitions;
    std::set<std::string> named, own;  // the words of the text; those it declares itself
    for (size_t k = 0; k < words.size(); ++k) {
        named.insert(words[k].text);
        if (declared(k) ||
            (k > 0 && charAfter(words[k].at + words[k].text.size()) == '(' && !kNoType.count(words[k - 1].text) &&
             plain.find_first_not_of(" \t\r\n", words[k - 1].at + words[k - 1].text.size()) == words[k].at))
            own.insert(words[k].text);
    }
    for (const auto& form : kForms) {
        const std::string name = form[0];
        if (name.find("Lod") != std::string::npos && stage != kStageVertex) continue;
        if (!named.count(name) || own.count(name)) continue;
        definitions += "#define " + name + " " + form[1] + "\n";
    }
    return definitions;
}

// Whether the text gives an input or output block a location: "location",
// blanks, "=", a layout's rest to its parenthesis, up to three words (other
// qualifiers), "in" or "out", the block's name and its brace. A scan, not a
// regular expression: its matcher, tried at every place of a long shader,
// cost more than glslang's own parse.
bool locatedInterfaceBlock(const std::string& text) {
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto wordEnd = [&](size_t at) {
        while (at < text.size() && isWord(text[at])) ++at;
        return at;
    };
    auto blanksEnd = [&](size_t at) {
        while (at < text.size() && isBlank(text[at])) ++at;
        return at;
    };
    // "in" or "out", blanks, a name, blanks and a brace from `at`.
    auto blockAt = [&](size_t at) {
        const size_t end = wordEnd(at);
        if (text.compare(at, end - at, "in") != 0 && text.compare(at, end - at, "out") != 0) return false;
        const size_t name = blanksEnd(end);
        if (name == end) return false;
        const size_t nameEnd = wordEnd(name);
        if (nameEnd == name) return false;
        const size_t brace = blanksEnd(nameEnd);
        return brace < text.size() && text[brace] == '{';
    };
    for (size_t at = text.find("location"); at != std::string::npos; at = text.find("location", at + 1)) {
        if (at > 0 && isWord(text[at - 1])) continue;
        const size_t equals = blanksEnd(at + 8);
        if (equals == text.size() || text[equals] != '=') continue;
        const size_t close = text.find(')', equals);
        if (close == std::string::npos) return false;
        size_t word = blanksEnd(close + 1);
        for (int qualifiers = 0; qualifiers <= 3; ++qualifiers) {
            if (blockAt(word)) return true;
            const size_t end = wordEnd(word);
            const size_t next = blanksEnd(end);
            if (end == word || next == end) break;
            word = next;
        }
    }
    return false;
}

// GLSL gives Boolean types and structures no precision (glslang checks
// it in ES only): the first precision qualifier on bool, bvecN or struct
// outside comments, as the error message with its line; empty where there
// is none.
std::string boolPrecision(const std::string& text) {
    if (text.find("lowp") == std::string::npos && text.find("mediump") == std::string::npos &&
        text.find("highp") == std::string::npos)
        return std::string();
    const std::string plain = commentsBlanked(text);
    // Word by word, not by a regular expression: its matcher, tried at
    // every place of a long shader, cost more than the rest of the check.
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto wordEnd = [&](size_t at) {
        while (at < plain.size() && isWord(plain[at])) ++at;
        return at;
    };
    for (size_t at = 0; at < plain.size();) {
        if (!isWord(plain[at])) {
            ++at;
            continue;
        }
        const size_t end = wordEnd(at);
        const std::string word = plain.substr(at, end - at);
        if (word == "lowp" || word == "mediump" || word == "highp") {
            size_t next = end;
            while (next < plain.size() && isBlank(plain[next])) ++next;
            const std::string type = plain.substr(next, wordEnd(next) - next);
            if (next > end &&
                (type == "bool" || type == "bvec2" || type == "bvec3" || type == "bvec4" || type == "struct")) {
                const auto line = 1 + std::count(plain.begin(), plain.begin() + long(at), '\n');
                return "ERROR: 0:" + std::to_string(line) + ": '" + type + "' : takes no precision qualifier\n";
            }
        }
        at = end;
    }
    return std::string();
}

// Words GLSL reserves that glslang takes as names: the shadow image types
// (from GLSL 1.30 and ES 3.00 on) and row_major outside a layout in GLSL
// 1.30 (a layout qualifier from 1.40 on, or with uniform blocks, whose
// shaders are read as 1.40). The first use outside comments, as the error
// message with its line; empty where there is none.
std::string reservedWordUse(const std::string& text, bool es, int version) {
    if (es ? version < 300 : version < 130) return std::string();
    // Only text that holds one of the two words can use them.
    if (text.find("Shadow") == std::string::npos && text.find("row_major") == std::string::npos) return std::string();
    std::string plain = commentsBlanked(text);
    static const std::regex kLayout("\\blayout\\s*\\([^)]*\\)");
    for (std::sregex_iterator m(plain.begin(), plain.end(), kLayout), end; m != end; ++m)
        for (size_t k = size_t(m->position()); k < size_t(m->position() + m->length()); ++k)
            if (plain[k] != '\n') plain[k] = ' ';
    static const std::regex kShadowImage("\\bimage(1D|1DArray|2D|2DArray)Shadow\\b");
    static const std::regex kRowMajor("\\brow_major\\b");
    std::smatch m;
    if (!std::regex_search(plain, m, kShadowImage) && (es || version != 130 || !std::regex_search(plain, m, kRowMajor)))
        return std::string();
    const auto line = 1 + std::count(plain.begin(), plain.begin() + m.position(), '\n');
    return "ERROR: 0:" + std::to_string(line) + ": '" + m[0].str() + "' : Reserved word.\n";
}

void foldMatrixCalls(std::string* text, bool es, int version) {
    if (es ? version < 300 : version < 140) return;
    if (text->find("determinant") == std::string::npos && text->find("inverse") == std::string::npos) return;
    static const std::regex kOwn("([A-Za-z0-9_]+)\\s+(determinant|inverse)\\s*\\(");
    for (std::sregex_iterator m(text->begin(), text->end(), kOwn), end; m != end; ++m)
        if ((*m)[1] != "return") return;
    static const std::regex kCall("\\b(determinant|inverse)\\s*\\(\\s*(d?)mat([234])\\s*\\(([^()]*)\\)\\s*\\)");
    std::string out;
    size_t from = 0;
    for (std::sregex_iterator m(text->begin(), text->end(), kCall), end; m != end; ++m) {
        const bool inverse = (*m)[1] == "inverse", dbl = (*m)[2].length() != 0;
        const uint32_t n = uint32_t((*m)[3].str()[0] - '0');
        std::vector<double> matrix, result;
        double det = 0.0;
        if (!literalMatrix((*m)[4].str(), n, &matrix)) continue;
        const bool regular = eliminate(matrix, n, &det, inverse ? &result : nullptr);
        if (inverse && !regular) continue;  // left to the run (its value is undefined)
        std::string value;
        if (inverse) {
            value = std::string(dbl ? "dmat" : "mat") + char('0' + n) + "(";
            for (size_t k = 0; k < result.size(); ++k) value += (k ? ", " : "") + literal(result[k], dbl);
            value += ")";
        } else {
            value = "(" + literal(det, dbl) + ")";
        }
        out.append(*text, from, size_t(m->position()) - from);
        out += value;
        // The lines the call spanned stay.
        const std::string call = m->str();
        out.append(size_t(std::count(call.begin(), call.end(), '\n')), '\n');
        from = size_t(m->position()) + size_t(m->length());
    }
    if (from == 0) return;
    out.append(*text, from, std::string::npos);
    *text = out;
}

// glslang sizes the unsized arrays of a block by the largest element any
// shader of the stage reads, but only in the declarations it links: the
// functions taken from another shader keep that shader's own copy of the
// block's members, sized by what that shader reads. Each such member takes the linked size, so
// that every function of the stage finds the members at the same places.
class BlockSizer : public glslang::TIntermTraverser {
public:
    explicit BlockSizer(std::map<long long, const TType*> linked) : linked_(std::move(linked)) {}
    void visitSymbol(TIntermSymbol* s) override {
        const auto it = linked_.find(s->getId());
        if (it == linked_.end() || s->getBasicType() != EbtBlock || !s->getType().isStruct()) return;
        const TTypeList& own = *s->getType().getStruct();
        const TTypeList& sized = *it->second->getStruct();
        if (&own == &sized || own.size() != sized.size()) return;
        for (size_t m = 0; m < own.size(); ++m) {
            TType& member = *own[m].type;
            const TType& want = *sized[m].type;
            if (member.isArray() && want.isSizedArray() && member.getOuterArraySize() != want.getOuterArraySize())
                member.changeOuterArraySize(want.getOuterArraySize());
        }
    }

private:
    std::map<long long, const TType*> linked_;
};

void sizeBlocksAsLinked(const TIntermediate& tree) {
    TIntermAggregate* root = tree.getTreeRoot() ? tree.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root) return;
    std::map<long long, const TType*> linked;
    for (TIntermNode* n : root->getSequence()) {
        TIntermAggregate* a = n->getAsAggregate();
        if (!a || a->getOp() != EOpLinkerObjects) continue;
        for (TIntermNode* o : a->getSequence())
            if (TIntermSymbol* sym = o->getAsSymbolNode())
                if (sym->getBasicType() == EbtBlock && sym->getType().isStruct())
                    linked[sym->getId()] = &sym->getType();
    }
    if (linked.empty()) return;
    BlockSizer sizer(std::move(linked));
    root->traverse(&sizer);
}

// GLSL 1.40 removed the fixed-function inputs, outputs and state, which a
// context with GL_ARB_compatibility keeps (and a shader that enables it)
// and glslang declares before 1.50 all the same: in a core-only context a
// use of one fails the compile as an undeclared name would.
class RemovedBuiltinFinder : public TIntermTraverser {
public:
    void visitSymbol(TIntermSymbol* s) override {
        if (!found.empty()) return;
        const std::string name = s->getName().c_str();
        // A variable of one of the state's structure types (the linker
        // objects hold the globals no code uses). The depth range stays in
        // every version, its structure type too.
        if (s->getType().isStruct() && s->getBasicType() != EbtBlock && found.empty() &&
            s->getType().getTypeName().compare(0, 3, "gl_") == 0 &&
            s->getType().getTypeName() != "gl_DepthRangeParameters")
            found = "ERROR: 0:" + std::to_string(s->getLoc().line) + ": '" + s->getType().getTypeName().c_str() +
                    "' : undeclared type (removed in GLSL 1.40; GL_ARB_compatibility declares it)\n";
        if (name.compare(0, 3, "gl_") != 0) return;
        const std::string base = name.substr(0, name.find('.'));
        if (removedName(base) || (stateKindOf(base) && base != "gl_NumSamples" && base != "gl_DepthRange") ||
            base == "gl_LightSource" || base == "gl_FrontLightProduct" || base == "gl_BackLightProduct" ||
            base == "gl_Fog" || base == "gl_Point" || base == "gl_LightModel" || base == "gl_FrontMaterial" ||
            base == "gl_BackMaterial" || base == "gl_FrontLightModelProduct" || base == "gl_BackLightModelProduct")
            found = "ERROR: 0:" + std::to_string(s->getLoc().line) + ": '" + base +
                    "' : undeclared identifier (removed in GLSL 1.40; GL_ARB_compatibility declares it)\n";
    }
    // The compatibility profile of 4.00 on declares the varyings as members
    // of the built-in blocks (gl_in[i].gl_FrontColor, or gl_TexCoord of an
    // unnamed one); a shader may not name a block of its own gl_.
    bool visitBinary(TVisit, TIntermBinary* b) override {
        const TType& block = b->getLeft()->getType();
        if (!found.empty() || b->getOp() != EOpIndexDirectStruct || block.getBasicType() != EbtBlock ||
            block.getTypeName().compare(0, 3, "gl_") != 0)
            return true;
        const TTypeList* members = block.getStruct();
        const TIntermConstantUnion* index = b->getRight()->getAsConstantUnion();
        if (!members || !index) return true;
        const int k = index->getConstArray()[0].getIConst();
        if (k < 0 || size_t(k) >= members->size()) return true;
        const std::string member = (*members)[size_t(k)].type->getFieldName().c_str();
        if (removedName(member))
            found = "ERROR: 0:" + std::to_string(b->getLoc().line) + ": '" + member +
                    "' : undeclared identifier (removed in GLSL 1.40; GL_ARB_compatibility declares it)\n";
        return true;
    }
    bool visitAggregate(TVisit, TIntermAggregate* a) override {
        if (a->getOp() == EOpFtransform && found.empty())
            found = "ERROR: 0:" + std::to_string(a->getLoc().line) +
                    ": 'ftransform' : undeclared identifier (removed in GLSL 1.40; GL_ARB_compatibility declares it)\n";
        return true;
    }
    std::string found;

private:
    static bool removedName(const std::string& name) {
        static const std::set<std::string> kRemoved = {
            "gl_Vertex",
            "gl_Normal",
            "gl_Color",
            "gl_SecondaryColor",
            "gl_FogCoord",
            "gl_MultiTexCoord0",
            "gl_MultiTexCoord1",
            "gl_MultiTexCoord2",
            "gl_MultiTexCoord3",
            "gl_MultiTexCoord4",
            "gl_MultiTexCoord5",
            "gl_MultiTexCoord6",
            "gl_MultiTexCoord7",
            "gl_FrontColor",
            "gl_BackColor",
            "gl_FrontSecondaryColor",
            "gl_BackSecondaryColor",
            "gl_TexCoord",
            "gl_FogFragCoord",
            "gl_ClipVertex",
        };
        return kRemoved.count(name) != 0;
    }
};

std::string removedBuiltinUse(const TIntermediate& tree) {
    TIntermNode* root = tree.getTreeRoot();
    if (!root) return std::string();
    RemovedBuiltinFinder finder;
    root->traverse(&finder);
    return finder.found;
}

// Whether a type is or holds a sampler or image, at any depth.
bool holdsOpaque(const TType& type) {
    if (type.isStruct()) {
        for (const TTypeLoc& m : *type.getStruct())
            if (holdsOpaque(*m.type)) return true;
        return false;
    }
    return type.getBasicType() == EbtSampler;
}

// Samplers are no l-values and live only in uniforms and parameters: a
// struct holding one is neither an out or inout parameter nor a function's
// value (glslang refuses a plain sampler there, not a struct member).
// Neither is an array in GLSL 1.10, whose whole arrays are no l-values
// (glslang takes it).
std::string opaqueStructMisuse(const TIntermediate& tree) {
    const bool wholeArraysConstant = tree.getProfile() != EEsProfile && tree.getVersion() < 120;
    TIntermAggregate* root = tree.getTreeRoot() ? tree.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root) return std::string();
    for (TIntermNode* node : root->getSequence()) {
        TIntermAggregate* fn = node->getAsAggregate();
        if (!fn || fn->getOp() != EOpFunction) continue;
        const std::string at = "ERROR: 0:" + std::to_string(fn->getLoc().line) + ": '";
        const std::string name = fn->getName().c_str();
        if (holdsOpaque(fn->getType()))
            return at + name.substr(0, name.find('(')) +
                   "' : a function cannot return a sampler or a struct holding one\n";
        TIntermAggregate* params = fn->getSequence().empty() ? nullptr : fn->getSequence()[0]->getAsAggregate();
        if (!params) continue;
        for (TIntermNode* p : params->getSequence()) {
            TIntermTyped* param = p->getAsTyped();
            if (!param) continue;
            const TStorageQualifier q = param->getQualifier().storage;
            if ((q == EvqOut || q == EvqInOut) && holdsOpaque(param->getType())) {
                const TIntermSymbol* sym = param->getAsSymbolNode();
                return at + (sym ? sym->getName().c_str() : "") +
                       "' : samplers cannot be out or inout parameters (nor structs holding them)\n";
            }
            if ((q == EvqOut || q == EvqInOut) && wholeArraysConstant && param->getType().isArray()) {
                const TIntermSymbol* sym = param->getAsSymbolNode();
                return at + (sym ? sym->getName().c_str() : "") +
                       "' : an array cannot be an out or inout parameter in GLSL 1.10\n";
            }
        }
    }
    return std::string();
}

// A writeonly buffer variable is read nowhere: glslang checks every
// operation but return.
class WriteonlyReturn : public TIntermTraverser {
public:
    bool visitBranch(TVisit, TIntermBranch* b) override {
        const TIntermTyped* value = b->getExpression();
        if (b->getFlowOp() == EOpReturn && value && value->getQualifier().isWriteOnly() && found.empty())
            found = "ERROR: 0:" + std::to_string(b->getLoc().line) + ": 'return' : can't read from writeonly object\n";
        return true;
    }
    std::string found;
};

std::string writeonlyReturned(const TIntermediate& tree) {
    TIntermNode* root = tree.getTreeRoot();
    if (!root) return std::string();
    WriteonlyReturn check;
    root->traverse(&check);
    return check.found;
}

// Before GLSL 4.50 a call may drop no memory qualifier of an image
// argument, restrict included (glslang lets restrict go, as 4.50 does).
class RestrictDropped : public TIntermTraverser {
public:
    explicit RestrictDropped(const std::map<std::string, TIntermAggregate*>& functions) : functions_(functions) {}
    bool visitAggregate(TVisit, TIntermAggregate* a) override {
        if (!found.empty()) return false;
        if (a->getOp() != EOpFunctionCall) return true;
        const auto it = functions_.find(a->getName().c_str());
        if (it == functions_.end() || it->second->getSequence().empty()) return true;
        const TIntermAggregate* params = it->second->getSequence()[0]->getAsAggregate();
        if (!params) return true;
        const TIntermSequence& args = a->getSequence();
        for (size_t k = 0; k < args.size() && k < params->getSequence().size(); ++k) {
            const TIntermTyped* arg = args[k]->getAsTyped();
            const TIntermTyped* param = params->getSequence()[k]->getAsTyped();
            if (!arg || !param || !arg->getType().isImage()) continue;
            if (arg->getQualifier().restrict && !param->getQualifier().restrict) {
                found = "ERROR: 0:" + std::to_string(a->getLoc().line) +
                        ": 'restrict' : argument cannot drop memory qualifier when passed to formal parameter\n";
                return false;
            }
        }
        return true;
    }
    std::string found;

private:
    const std::map<std::string, TIntermAggregate*>& functions_;
};

std::string restrictDropped(const TIntermediate& tree) {
    if (tree.getProfile() == EEsProfile || tree.getVersion() >= 450) return std::string();
    TIntermAggregate* root = tree.getTreeRoot() ? tree.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root) return std::string();
    std::map<std::string, TIntermAggregate*> functions;
    for (TIntermNode* node : root->getSequence()) {
        TIntermAggregate* fn = node->getAsAggregate();
        if (fn && fn->getOp() == EOpFunction) functions[fn->getName().c_str()] = fn;
    }
    RestrictDropped check(functions);
    root->traverse(&check);
    return check.found;
}

// A fragment shader that uses an output of its own may not use gl_FragColor
// or gl_FragData as well, even where the use cannot run ("if (false)"):
// GLSL makes it a compile error, which glslang finds only when it links.
class FragmentOutputUse : public TIntermTraverser {
public:
    void visitSymbol(TIntermSymbol* s) override {
        const TQualifier& q = s->getQualifier();
        if (q.storage == EvqFragColor) builtIn = true;
        if (q.storage == EvqVaryingOut && q.builtIn == EbvNone) own = true;
        if (q.builtIn == EbvFragColor || q.builtIn == EbvSecondaryFragColorEXT) colour = true;
        if (q.builtIn == EbvFragData || q.builtIn == EbvSecondaryFragDataEXT) data = true;
    }
    bool visitAggregate(TVisit, TIntermAggregate* a) override { return a->getOp() != EOpLinkerObjects; }
    bool builtIn = false, own = false;
    // The colour forms (gl_FragColor, gl_SecondaryFragColorEXT) and the
    // array forms (gl_FragData, gl_SecondaryFragDataEXT).
    bool colour = false, data = false;
};

std::string mixedFragmentOutputs(const TIntermediate& tree) {
    TIntermNode* root = tree.getTreeRoot();
    if (!root) return std::string();
    FragmentOutputUse use;
    root->traverse(&use);
    if (use.colour && use.data)
        return "ERROR: a fragment shader may not write both the colour forms (gl_FragColor, "
               "gl_SecondaryFragColorEXT) and the array forms (gl_FragData, gl_SecondaryFragDataEXT)\n";
    if (!use.builtIn || !use.own) return std::string();
    return "ERROR: gl_FragColor and gl_FragData cannot be used in a fragment shader that uses outputs of its own\n";
}

// Whether a type is or holds integers or doubles, which a fragment shader
// must read flat; a member declared flat itself is passed over.
bool needsFlat(const TType& type) {
    if (type.isStruct()) {
        for (const TTypeLoc& m : *type.getStruct())
            if (!m.type->getQualifier().flat && needsFlat(*m.type)) return true;
        return false;
    }
    switch (type.getBasicType()) {
    case EbtInt:
    case EbtUint:
    case EbtDouble:
    case EbtInt64:
    case EbtUint64: return true;
    default: return false;
    }
}

// A fragment shader input that is or holds integers or doubles and is not
// flat (the variable, its block or its member), by name; empty when none.
std::string unflatFragmentInput(const TIntermediate& tree) {
    TIntermAggregate* root = tree.getTreeRoot() ? tree.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root) return std::string();
    for (TIntermNode* n : root->getSequence()) {
        TIntermAggregate* objects = n->getAsAggregate();
        if (!objects || objects->getOp() != EOpLinkerObjects) continue;
        for (TIntermNode* o : objects->getSequence()) {
            const TIntermSymbol* sym = o->getAsSymbolNode();
            if (!sym || sym->getQualifier().storage != EvqVaryingIn || sym->getQualifier().flat ||
                sym->getQualifier().builtIn != EbvNone)
                continue;
            if (needsFlat(sym->getType()))
                return std::string("ERROR: the fragment shader input \"") +
                       (sym->getBasicType() == EbtBlock ? sym->getType().getTypeName().c_str()
                                                        : sym->getName().c_str()) +
                       "\" is or holds integers or doubles and must be flat\n";
        }
    }
    return std::string();
}

// A geometry shader's input arrays have as many elements as its input
// primitive has vertices, once its layout names it, and the sized ones
// one size among them; glslang checks neither the constant indices read
// before the layout nor the sizes declared without one. The first index
// past the size, or the first size unlike another, as the error message;
// empty where there is none.
class InputIndexCheck : public glslang::TIntermTraverser {
public:
    explicit InputIndexCheck(int vertices) : vertices_(vertices) {}
    bool visitBinary(glslang::TVisit, TIntermBinary* b) override {
        if (!found.empty() || b->getOp() != EOpIndexDirect) return true;
        const TIntermTyped* array = b->getLeft();
        const TIntermConstantUnion* index = b->getRight()->getAsConstantUnion();
        // The per-vertex array itself, not an array member of its elements.
        if (!index || !array->getAsSymbolNode() || array->getQualifier().storage != EvqVaryingIn ||
            !array->getType().isArray())
            return true;
        const int k = index->getConstArray()[0].getIConst();
        if (k >= vertices_)
            found = "ERROR: 0:" + std::to_string(b->getLoc().line) + ": '[' : index " + std::to_string(k) +
                    " of an input array, which the input primitive gives " + std::to_string(vertices_) + " elements\n";
        return true;
    }
    std::string found;

private:
    int vertices_;
};

std::string inputIndexPastPrimitive(TIntermediate& tree) {
    TIntermAggregate* root = tree.getTreeRoot() ? tree.getTreeRoot()->getAsAggregate() : nullptr;
    std::map<int, std::string> sizes;  // the declared outer sizes of the inputs, one name each
    for (TIntermNode* n : root ? root->getSequence() : TIntermSequence()) {
        TIntermAggregate* objects = n->getAsAggregate();
        if (!objects || objects->getOp() != EOpLinkerObjects) continue;
        for (TIntermNode* o : objects->getSequence()) {
            const TIntermSymbol* sym = o->getAsSymbolNode();
            if (!sym || sym->getQualifier().storage != EvqVaryingIn || sym->getQualifier().builtIn != EbvNone ||
                !sym->getType().isSizedArray())
                continue;
            sizes.emplace(sym->getType().getOuterArraySize(), sym->getName().c_str());
        }
    }
    if (sizes.size() > 1)
        return "ERROR: the geometry shader inputs \"" + sizes.begin()->second + "\" and \"" +
               std::next(sizes.begin())->second + "\" are arrays of different sizes\n";
    int vertices = 0;
    switch (tree.getInputPrimitive()) {
    case ElgPoints: vertices = 1; break;
    case ElgLines: vertices = 2; break;
    case ElgLinesAdjacency: vertices = 4; break;
    case ElgTriangles: vertices = 3; break;
    case ElgTrianglesAdjacency: vertices = 6; break;
    default: return std::string();
    }
    if (!tree.getTreeRoot()) return std::string();
    InputIndexCheck check(vertices);
    tree.getTreeRoot()->traverse(&check);
    return check.found;
}

// The components of a value between stages.
uint32_t componentsOf(const TType& type) {
    uint32_t n = 0;
    if (type.isStruct()) {
        for (const TTypeLoc& m : *type.getStruct()) n += componentsOf(*m.type);
    } else {
        n = uint32_t(type.isMatrix() ? type.getMatrixCols() * type.getMatrixRows() : type.getVectorSize());
        if (type.getBasicType() == EbtDouble || type.getBasicType() == EbtInt64 || type.getBasicType() == EbtUint64)
            n *= 2;
    }
    if (type.isArray() && type.isSizedArray()) n *= uint32_t(std::max(1, type.getCumulativeArraySize()));
    return n;
}

// A geometry shader's vertices together may put out no more components
// than GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS for each vertex it may emit
// (its own outputs; the built-ins are left out, as GL drivers count).
std::string geometryOutputPastTheLimit(const TIntermediate& tree, const TBuiltInResource& limits) {
    TIntermAggregate* root = tree.getTreeRoot() ? tree.getTreeRoot()->getAsAggregate() : nullptr;
    uint32_t components = 0;
    for (TIntermNode* n : root ? root->getSequence() : TIntermSequence()) {
        TIntermAggregate* objects = n->getAsAggregate();
        if (!objects || objects->getOp() != EOpLinkerObjects) continue;
        for (TIntermNode* o : objects->getSequence()) {
            const TIntermSymbol* sym = o->getAsSymbolNode();
            if (!sym || sym->getQualifier().storage != EvqVaryingOut || sym->getQualifier().builtIn != EbvNone ||
                sym->getName().compare(0, 3, "gl_") == 0 ||
                (sym->getType().getBasicType() == EbtBlock && sym->getType().getTypeName().compare(0, 3, "gl_") == 0))
                continue;
            components += componentsOf(sym->getType());
        }
    }
    const int vertices = tree.getVertices();
    if (vertices <= 0 || uint64_t(vertices) * components <= uint64_t(limits.maxGeometryTotalOutputComponents))
        return std::string();
    return "the geometry shader may emit " + std::to_string(vertices) + " vertices of " + std::to_string(components) +
           " components, more than GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS (" +
           std::to_string(limits.maxGeometryTotalOutputComponents) + ")";
}

// glslang's preprocessor refuses a word of more than 1,024 characters even
// in a group it skips ("name too long"), which GLSL leaves unread: in the
// groups of an "#if 0" (and the groups nested in them) such words are cut
// by spaces, the lines kept.
void longWordsInSkippedGroupsCut(std::string* text) {
    constexpr size_t kLongest = 1000;
    std::string out;
    out.reserve(text->size());
    int depth = 0, skipFrom = 0;  // skipFrom: the depth of the "#if 0" being skipped, 0 when none
    size_t at = 0;
    while (at < text->size()) {
        size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(at, end - at);
        const size_t hash = line.find_first_not_of(" \t");
        if (hash != std::string::npos && line[hash] == '#') {
            std::istringstream words(line.substr(hash + 1));
            std::string word, condition;
            words >> word >> condition;
            if (word == "if" || word == "ifdef" || word == "ifndef") {
                ++depth;
                if (!skipFrom && word == "if" && condition == "0") skipFrom = depth;
            } else if ((word == "else" || word == "elif") && skipFrom == depth) {
                skipFrom = 0;
            } else if (word == "endif" && depth > 0) {
                if (skipFrom == depth) skipFrom = 0;
                --depth;
            }
            out += line;
        } else if (skipFrom) {
            size_t run = 0;
            for (char c : line) {
                const bool wordChar = std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                run = wordChar ? run + 1 : 0;
                if (run > kLongest) {
                    out += ' ';
                    run = 1;
                }
                out += c;
            }
        } else {
            out += line;
        }
        if (end < text->size()) out += '\n';
        at = end + 1;
    }
    *text = out;
}

// A geometry shader of GLSL 1.50 and later (compatibility profile) takes a
// global `varying` declaration as an output, as GL drivers do; glslang
// takes it as an input, which must then be an array. The word becomes `out`
// (columns kept) outside braces only: one inside a block stays for the
// check that refuses it.
void geometryVaryingsAsOutputs(std::string* text) {
    static const std::string kWord = "varying";
    auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::string& t = *text;
    int depth = 0;
    for (size_t at = 0; at < t.size(); ++at) {
        if (t[at] == '{') ++depth;
        if (t[at] == '}' && depth > 0) --depth;
        if (depth || t.compare(at, kWord.size(), kWord) != 0) continue;
        const size_t end = at + kWord.size();
        if ((at > 0 && wordChar(t[at - 1])) || (end < t.size() && wordChar(t[end]))) continue;
        t.replace(at, kWord.size(), "out    ");
    }
}

// What one work group may hold (GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS).
constexpr uint64_t kMaxComputeInvocations = 1024;
// The invocations of a geometry shader (GL_MAX_GEOMETRY_SHADER_INVOCATIONS).
constexpr int kMaxGeometryInvocations = 32;

// ---- Image format qualifiers.

bool isImageFormat(const std::string& word) {
    static const std::set<std::string> kFormats = {
        "rgba32f",     "rgba16f",    "rg32f",     "rg16f",     "r11f_g11f_b10f",
        "r32f",        "r16f",       "rgba16",    "rgb10_a2",  "rgba8",
        "rg16",        "rg8",        "r16",       "r8",        "rgba16_snorm",
        "rgba8_snorm", "rg16_snorm", "rg8_snorm", "r16_snorm", "r8_snorm",
        "rgba32i",     "rgba16i",    "rgba8i",    "rg32i",     "rg16i",
        "rg8i",        "r32i",       "r16i",      "r8i",       "rgba32ui",
        "rgba16ui",    "rgb10_a2ui", "rgba8ui",   "rg32ui",    "rg16ui",
        "rg8ui",       "r32ui",      "r16ui",     "r8ui"};
    return kFormats.count(word) != 0;
}

// The qualifier names of a layout's list ("binding = 2" names binding).
std::vector<std::string> layoutItems(const std::string& list) {
    std::vector<std::string> items;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) items.push_back(item);
    return items;
}

std::string layoutItemName(const std::string& item) {
    static const std::regex kName("^\\s*([A-Za-z_][A-Za-z0-9_]*)");
    std::smatch m;
    return std::regex_search(item, m, kName) ? m.str(1) : std::string();
}

// The declarations of a text whose comments are blanked: each stretch
// between two of ';', '{' and '}', directives blanked, with the line it
// starts on.
template <typename Visit>
void eachDeclaration(std::string plain, Visit visit) {
    for (size_t at = 0; at < plain.size();
         at = plain.find('\n', at) == std::string::npos ? plain.size() : plain.find('\n', at) + 1) {
        const size_t first = plain.find_first_not_of(" \t\r", at);
        if (first == std::string::npos || plain[first] != '#') continue;
        for (size_t k = first; k < plain.size() && plain[k] != '\n'; ++k) plain[k] = ' ';
    }
    size_t from = 0;
    int line = 1, startLine = 1;
    for (size_t at = 0; at <= plain.size(); ++at) {
        const char c = at < plain.size() ? plain[at] : ';';
        if (c == ';' || c == '{' || c == '}') {
            if (!visit(plain.substr(from, at - from), startLine)) return;
            from = at + 1;
            startLine = line;
        } else if (c == '\n') {
            ++line;
            // A declaration starts on the line of its first word.
            if (plain.find_first_not_of(" \t\r\n", from) > at) startLine = line;
        }
    }
}

// The lists of the layouts of the text ("layout" as a whole word, blanks,
// then everything up to the first ')'), in order. A scan for the word, not
// a regular expression: the library's word-boundary test looks its class
// up by name at every character, and this runs over every shader text.
std::vector<std::string> layoutLists(const std::string& text) {
    std::vector<std::string> lists;
    const auto isWordChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    for (size_t at = text.find("layout"); at != std::string::npos; at = text.find("layout", at + 1)) {
        if (at > 0 && isWordChar(text[at - 1])) continue;
        size_t k = at + 6;
        while (k < text.size() && isBlank(text[k])) ++k;
        if (k >= text.size() || text[k] != '(') continue;
        const size_t close = text.find(')', k + 1);
        if (close == std::string::npos) break;
        lists.push_back(text.substr(k + 1, close - k - 1));
        at = close;
    }
    return lists;
}

// GLSL gives an image variable one format qualifier at most (glslang
// takes two layouts that each name one). The first declaration with
// more, as the error message; empty where there is none.
std::string repeatedImageFormat(const std::string& text) {
    std::string message;
    const std::string plain = commentsBlanked(text);
    // Most shaders name one format or none: only two anywhere can be two
    // in one declaration.
    int anywhere = 0;
    for (const std::string& list : layoutLists(plain)) {
        for (const std::string& item : layoutItems(list))
            if (isImageFormat(layoutItemName(item))) ++anywhere;
        if (anywhere >= 2) break;
    }
    if (anywhere < 2) return message;
    eachDeclaration(plain, [&](const std::string& declaration, int line) {
        int formats = 0;
        for (const std::string& list : layoutLists(declaration))
            for (const std::string& item : layoutItems(list))
                if (isImageFormat(layoutItemName(item))) ++formats;
        if (formats < 2) return true;
        message = "ERROR: 0:" + std::to_string(line) +
                  ": 'format' : only one format qualifier may be given to an image variable\n";
        return false;
    });
    return message;
}

// The line of glslang's refusal of an image argument whose format is not
// its parameter's, 0 where the log holds none.
int imageFormatMismatchLine(const std::string& log) {
    static const std::regex kMismatch("ERROR: [0-9]+:([0-9]+): 'format' : image formats must match");
    std::smatch m;
    return std::regex_search(log, m, kMismatch) ? std::atoi(m.str(1).c_str()) : 0;
}

// The text with the format qualifiers taken out of the layouts that start
// on its lines up to `last`: a layout left empty is blanked, the others
// keep their other qualifiers; lines keep their numbers.
std::string imageFormatsOmitted(const std::string& text, int last) {
    const std::string plain = commentsBlanked(text);
    static const std::regex kLayout("\\blayout\\s*\\(([^)]*)\\)");
    std::string out = text;
    int line = 1;
    size_t counted = 0;
    for (std::sregex_iterator m(plain.begin(), plain.end(), kLayout), end; m != end; ++m) {
        const size_t at = size_t(m->position()), length = size_t(m->length());
        line += int(std::count(plain.begin() + long(counted), plain.begin() + long(at), '\n'));
        counted = at;
        if (line > last) break;
        std::vector<std::string> kept;
        bool format = false;
        for (const std::string& item : layoutItems(m->str(1))) {
            if (isImageFormat(layoutItemName(item))) {
                format = true;
                continue;
            }
            // One space for each run of white space, none at the ends.
            std::string word;
            std::istringstream words(item);
            for (std::string w; words >> w;) word += (word.empty() ? "" : " ") + w;
            kept.push_back(word);
        }
        if (!format) continue;
        std::string replacement;
        if (!kept.empty()) {
            replacement = "layout(";
            for (size_t k = 0; k < kept.size(); ++k) replacement += (k ? "," : "") + kept[k];
            replacement += ")";
        }
        // Written over the old layout's characters but its new lines (the
        // new text holds none and is no longer than the rest of them).
        size_t next = 0;
        for (size_t k = at; k < at + length; ++k)
            if (out[k] != '\n') out[k] = next < replacement.size() ? replacement[next++] : ' ';
    }
    return out;
}

// The first image uniform declared after line `after` with neither a
// format nor writeonly, as glslang's message; empty where there is none.
std::string formatlessImageAfter(const std::string& text, int after) {
    static const std::regex kImage(
        "\\b[iu]?image(1D|2D|3D|Cube|2DRect|Buffer|1DArray|2DArray|CubeArray|2DMS|2DMSArray)\\b");
    static const std::regex kUniform("\\buniform\\b");
    static const std::regex kWriteonly("\\bwriteonly\\b");
    static const std::regex kLayout("\\blayout\\s*\\(([^)]*)\\)");
    std::string message;
    eachDeclaration(commentsBlanked(text), [&](const std::string& declaration, int line) {
        if (line <= after || !std::regex_search(declaration, kUniform) || !std::regex_search(declaration, kImage) ||
            std::regex_search(declaration, kWriteonly))
            return true;
        for (std::sregex_iterator m(declaration.begin(), declaration.end(), kLayout), end; m != end; ++m)
            for (const std::string& item : layoutItems(m->str(1)))
                if (isImageFormat(layoutItemName(item))) return true;
        message = "ERROR: 0:" + std::to_string(line) +
                  ": 'image variables not declared 'writeonly' and without a format layout qualifier' : not "
                  "supported for this version or the enabled extensions\n";
        return false;
    });
    return message;
}

// A failed parse leaves its messages in the shader's log, and in *error
// those of the checks made here.
std::unique_ptr<TShader> parseText(uint32_t stage, const std::string& source, LanguageFlags flags,
                                   const TBuiltInResource& limits, bool* ok, std::string* error,
                                   SubroutineDecls* subroutines, bool formatlessImages, bool arrayObjects = false,
                                   bool* readsGeometry = nullptr) {
    initializeOnce();
    auto shader = std::make_unique<TShader>(languageOf(stage));
    // glslang reads the text during the parse only.
    std::string joined = joinContinuedLines(source);
    longWordsInSkippedGroupsCut(&joined);
    const bool geometry4 = stage == kStageGeometry && !flags.es && isGeometryShader4(joined);
    if (geometry4 && readsGeometry) *readsGeometry = true;
    if (geometry4 &&
        !geometryShader4Rewritten(&joined, flags.geometry, limits.maxTextureCoords, limits.maxClipDistances, error)) {
        *ok = false;
        return shader;
    }
    if (stage == kStageGeometry && !flags.es && !isGeometryShader4(joined)) geometryVaryingsAsOutputs(&joined);
    predefinedNamesDefined(&joined);
    // The language's rules that glslang reads otherwise: the forms it
    // refuses rewritten, and the errors it lets pass found (once glslang and
    // the checks below take the shader, in the text as written and in the
    // parsed tree).
    const LanguageOf language{flags.es,
                              declaredVersion(joined) ? declaredVersion(joined)
                              : flags.es              ? 100
                                                      : 110,
                              stage};
    const std::string written = joined;
    languageRewrites(&joined, language);
    auto languageFaults = [&] {
        if (!*ok || !shader->getIntermediate()) return;
        *error = languageTextFaults(written, language);
        if (error->empty()) *error = languageTreeFaults(*shader->getIntermediate(), written, language, limits);
        if (!error->empty()) *ok = false;
    };
    unlistedExtensionsHidden(&joined);
    // Whether a core shader is read in the compatibility profile
    // (versionWords), whose fixed-function names it must not use.
    bool coreWidened = false;
    std::string kept = flags.es ? versionFirst(joined) : sourceFor(stage, joined, &coreWidened);
    if (!flags.es) blockStructsHoisted(&kept);
    *error = blockNamedAfterFunction(kept);
    SubroutineDecls declared;
    if (error->empty() && !flags.es) {
        // glslang knows neither the extension nor the keyword's
        // declarations: the directive is blanked (its line kept) and the
        // declarations rewritten.
        const std::pair<size_t, size_t> directive = extensionDirective(kept, "GL_ARB_shader_subroutine");
        for (size_t k = directive.first; directive.first != std::string::npos && k < directive.second; ++k)
            if (kept[k] != '\r') kept[k] = ' ';
        if (directive.first != std::string::npos || declaredVersion(kept) >= 400)
            rewriteSubroutines(
                &kept, declaredVersion(kept) >= 430 || enablesExtension(kept, "GL_ARB_explicit_uniform_location"),
                &declared, error);
    }
    if (subroutines) *subroutines = declared;
    if (!error->empty()) {
        *ok = false;
        return shader;
    }
    int compatibility = flags.es || flags.core ? 0 : compatibilityByExtension(&kept);
    if (!compatibility && flags.compatibility && !flags.es && !flags.core) compatibility = unnamedProfile(kept);
    // Without a version line: GLSL 1.10 (compatibility unless the context is
    // core-only), or ES 1.00 for an ES context.
    int defaultVersion = flags.es ? 100 : 110;
    // A geometry shader without a version line is read as the first
    // version that has geometry shaders (GL drivers take the stage by the
    // context, not the version), its compatibility profile unless the
    // context is core-only.
    if (!flags.es && stage == kStageGeometry && !declaredVersion(kept)) defaultVersion = 150;
    const int ownVersion = declaredVersion(kept);
    std::string preamble = flags.es ? std::string() : textureArrayByExtension(&kept, &defaultVersion);
    if (!flags.es) preamble += gpuShader4ByExtension(&kept, &defaultVersion);
    if (!flags.es) preamble += drawInstancedByExtension(&kept, ownVersion, &defaultVersion);
    // A shader without a version line that enables an offered extension
    // whose forms GLSL 1.10 takes is read as the version whose core holds
    // them, as one that names its version is (sourceFor): the version line
    // is put ahead of its text, its lines keeping their numbers.
    if (!flags.es && !ownVersion) {
        int readAs = 0;
        for (const GlslExtensionForm& e : kGlslExtensionForms)
            if (!e.es && e.builtIn && defaultVersion >= e.builtIn && defaultVersion < e.core &&
                (e.stages & (1u << stage)) && offered(e) && enablesExtension(kept, e.name) &&
                mayNameBuiltInsOf(e, kept))
                readAs = std::max(readAs, int(e.core));
        if (readAs)
            kept =
                "#version " + std::to_string(readAs) + (flags.core ? " core" : " compatibility") + "\n#line 1\n" + kept;
    }
    bool instanceIdStandIn = false;
    if (flags.es && stage == kStageVertex)
        preamble += esDrawInstanced(&kept, ownVersion ? ownVersion : 100, &instanceIdStandIn);
    bool viewportIndexStandIn = false;
    if (flags.es) preamble += esViewportIndex(&kept, stage, &viewportIndexStandIn);
    std::set<std::string> hidingVariables;
    if (flags.es) preamble += esTextureFunctionsOfOneHundred(&kept, stage, &hidingVariables);
    std::set<std::string> fetchedOutputs;
    preamble += framebufferFetch(&kept, stage, flags.es, declaredVersion(kept) ? declaredVersion(kept) : defaultVersion,
                                 &fetchedOutputs, error);
    if (!error->empty()) {
        *ok = false;
        return shader;
    }
    // GL drivers take the rectangle samplers of GL_ARB_texture_rectangle in
    // every desktop version without its directive; glslang reserves the
    // names before GLSL 1.40 unless the extension is enabled, which is done
    // ahead of the text of a shader that names them.
    if (!flags.es) {
        static const std::regex kRectangle("\\bsampler2DRect(Shadow)?\\b");
        const int version = declaredVersion(kept) ? declaredVersion(kept) : defaultVersion;
        if (version < 140 && std::regex_search(kept, kRectangle))
            preamble += "#extension GL_ARB_texture_rectangle : enable\n";
    }
    // The texture functions with a level of detail are the vertex shader's
    // in every version; glslang asks GL_ARB_shader_texture_lod for them
    // before GLSL 1.30 in every stage, which is enabled ahead of the text of
    // such a vertex shader (unless it names the extension's own functions,
    // which stay behind its directive).
    if (!flags.es && stage == kStageVertex) {
        static const std::regex kLod("\\b(texture(1D|2D|3D|Cube)(Proj)?Lod|shadow(1D|2D)(Proj)?Lod)\\b");
        static const std::regex kExtensionOwn("\\b[A-Za-z0-9_]+(Grad|Lod)ARB\\b");
        const int version = declaredVersion(kept) ? declaredVersion(kept) : defaultVersion;
        if (version < 130 && std::regex_search(kept, kLod) && !std::regex_search(kept, kExtensionOwn) &&
            !enablesExtension(kept, "GL_ARB_shader_texture_lod"))
            preamble += "#extension GL_ARB_shader_texture_lod : enable\n";
    }
    bool fragCoordUpperLeft = false, fragCoordInteger = false;
    if (!flags.es && stage == kStageFragment && enablesExtension(kept, "GL_ARB_fragment_coord_conventions") &&
        (declaredVersion(kept) ? declaredVersion(kept) : defaultVersion) < 140)
        fragCoordByExtension(&kept, &fragCoordUpperLeft, &fragCoordInteger, error);
    if (!error->empty()) {
        *ok = false;
        return shader;
    }
    auto fragCoordLayout = [&] {
        TIntermediate* tree = shader->getIntermediate();
        if (!*ok || !tree) return;
        if (fragCoordUpperLeft) tree->setOriginUpperLeft();
        if (fragCoordInteger) tree->setPixelCenterInteger();
    };
    if (!flags.es) uniformBlocksByExtension(&kept, declaredVersion(kept), &defaultVersion);
    if (!flags.es) doublesByExtension(&kept, &defaultVersion);
    if (!flags.es) cubeMapArrayByExtension(&kept, &defaultVersion);
    if (!flags.es) groupVoteByExtension(kept, &defaultVersion);
    if (!flags.es) stageInterfaceByExtension(&kept, &defaultVersion);
    if (!flags.es && (declaredVersion(kept) ? declaredVersion(kept) : defaultVersion) < 120)
        floatSuffixesBlanked(&kept);
    if (!flags.es && (declaredVersion(kept) ? declaredVersion(kept) : defaultVersion) < 130)
        hideOverriddenBuiltins(&kept);
    foldConstantBitCalls(&kept, flags.es, declaredVersion(kept) ? declaredVersion(kept) : defaultVersion);
    foldMatrixCalls(&kept, flags.es, declaredVersion(kept));
    foldElementwiseCalls(&kept, flags.es, declaredVersion(kept) ? declaredVersion(kept) : defaultVersion);
    if (!flags.es) foldInt64Calls(&kept);
    unrollCountedLoops(&kept);
    preamble += offeredExtensions(&kept, flags.es, declaredVersion(kept) ? declaredVersion(kept) : defaultVersion);
    const char* text = kept.c_str();
    const int length = int(kept.size());
    shader->setStringsWithLengths(&text, &length, 1);
    // GLSL 1.50 lets a shader redeclare the built-in gl_PerVertex blocks;
    // glslang takes that from 4.10 on or with GL_ARB_separate_shader_objects,
    // which is enabled for such shaders ahead of their text.
    if (!flags.es && kept.find("gl_PerVertex") != std::string::npos) {
        const int version = declaredVersion(kept);
        if (version >= 150 && version < 410) preamble += "#extension GL_ARB_separate_shader_objects : enable\n";
    }
    if (!flags.es && !flags.core && stage == kStageVertex) preamble += fixedTransformMacro(kept);
    if (!flags.es) preamble += inverseFor140(kept, declaredVersion(kept));
    preamble += integerFormsBefore130(kept, flags.es, declaredVersion(kept) ? declaredVersion(kept) : defaultVersion);
    if (!flags.es) preamble += "#define GL_ARB_shader_subroutine 1\n";
    // A compatibility context lists GL_ARB_compatibility (glslang defines
    // no such name).
    if (!flags.es && !flags.core) preamble += "#define GL_ARB_compatibility 1\n";
    if (formatlessImages) preamble += "#extension GL_EXT_shader_image_load_formatted : enable\n";
    if (arrayObjects) preamble += "#extension GL_3DL_array_objects : enable\n";
    // GL_ARB_shader_storage_buffer_object gives storage blocks their binding
    // layout in every version; glslang takes the binding layout from 4.20 on
    // or with GL_ARB_shading_language_420pack, which is enabled ahead of
    // such a shader's text.
    if (!flags.es && declaredVersion(kept) < 420 && enablesExtension(kept, "GL_ARB_shader_storage_buffer_object") &&
        !enablesExtension(kept, "GL_ARB_shading_language_420pack")) {
        static const std::regex kBinding("\\bbinding\\s*=");
        if (std::regex_search(kept, kBinding)) preamble += "#extension GL_ARB_shading_language_420pack : enable\n";
    }
    // GL_ARB_separate_shader_objects gives input and output blocks their
    // location layout; glslang takes it from 4.40 on or with
    // GL_ARB_enhanced_layouts, which is enabled ahead of such a shader's
    // text (and of one of GLSL 4.10 to 4.30, whose core it is).
    if (!flags.es && declaredVersion(kept) < 440 &&
        (declaredVersion(kept) >= 410 || enablesExtension(kept, "GL_ARB_separate_shader_objects")) &&
        !enablesExtension(kept, "GL_ARB_enhanced_layouts")) {
        if (locatedInterfaceBlock(kept)) preamble += "#extension GL_ARB_enhanced_layouts : enable\n";
    }
    // The capture limits GL_ARB_enhanced_layouts declares, which glslang
    // declares from GLSL 4.40 on only.
    if (!flags.es && declaredVersion(kept) < 440 && enablesExtension(kept, "GL_ARB_enhanced_layouts"))
        preamble += "#define gl_MaxTransformFeedbackBuffers " + std::to_string(limits.maxTransformFeedbackBuffers) +
                    "\n#define gl_MaxTransformFeedbackInterleavedComponents " +
                    std::to_string(limits.maxTransformFeedbackInterleavedComponents) + "\n";
    // GL_ARB_separate_shader_objects gives inputs and outputs their location
    // layout in every version, GL_ARB_post_depth_coverage the fragment
    // stage its input layout, GL_ARB_shader_image_load_store images their
    // format layout; glslang reads the layout keyword before GLSL
    // 1.40 only with GL_ARB_explicit_attrib_location, which is enabled ahead
    // of such a shader's text.
    if (!flags.es && (declaredVersion(kept) ? declaredVersion(kept) : defaultVersion) < 140 &&
        (enablesExtension(kept, "GL_ARB_separate_shader_objects") ||
         enablesExtension(kept, "GL_ARB_post_depth_coverage") ||
         enablesExtension(kept, "GL_ARB_shader_image_load_store")) &&
        !enablesExtension(kept, "GL_ARB_explicit_attrib_location")) {
        static const std::regex kLayout("\\blayout\\s*\\(");
        if (std::regex_search(kept, kLayout)) preamble += "#extension GL_ARB_explicit_attrib_location : enable\n";
    }
    if (!preamble.empty()) shader->setPreamble(preamble.c_str());
    if (compatibility) {
        *ok = shader->parse(&limits, compatibility, ECompatibilityProfile, true, false, EShMsgDefault);
        fragCoordLayout();
        if (*ok && stage == kStageFragment && shader->getIntermediate()) {
            *error = unflatFragmentInput(*shader->getIntermediate());
            if (!error->empty()) *ok = false;
        }
        if (*ok && shader->getIntermediate()) {
            *error = opaqueStructMisuse(*shader->getIntermediate());
            if (error->empty()) *error = writeonlyReturned(*shader->getIntermediate());
            if (error->empty()) *error = restrictDropped(*shader->getIntermediate());
            if (!error->empty()) *ok = false;
        }
        languageFaults();
        return shader;
    }
    const EProfile profile = flags.es ? EEsProfile : flags.core ? ECoreProfile : ECompatibilityProfile;
    // GLSL 1.40 has no profiles: what it deprecates (varying, attribute)
    // is still taken in a core context, with a warning.
    const bool forwardCompatible = flags.core && !flags.es && declaredVersion(kept) != 140;
    *ok = shader->parse(&limits, defaultVersion, profile, false, forwardCompatible, EShMsgDefault);
    fragCoordLayout();
    if (*ok && instanceIdStandIn && shader->getIntermediate()) instanceIdOfStandIn(*shader->getIntermediate());
    if (*ok && viewportIndexStandIn && shader->getIntermediate()) viewportIndexOfStandIn(*shader->getIntermediate());
    if (*ok && !hidingVariables.empty() && shader->getIntermediate())
        hidingVariablesRenamedBack(*shader->getIntermediate(), hidingVariables);
    if (*ok && !fetchedOutputs.empty() && shader->getIntermediate())
        markFetchedOutputs(*shader->getIntermediate(), fetchedOutputs);
    if (*ok && stage == kStageFragment && shader->getIntermediate()) {
        *error = lastFragDataWritten(*shader->getIntermediate());
        if (!error->empty()) *ok = false;
    }
    // glslang's core profile declares the fixed-function limits all the
    // same (gl_MaxLights and the like), which a core shader lacks as it
    // lacks the other removed names.
    const bool removedNamesLooked = coreWidened || (flags.core && declaredVersion(joined) == 140 &&
                                                    !enablesExtension(kept, "GL_ARB_compatibility"));
    if (*ok && !flags.es && shader->getIntermediate() &&
        (removedNamesLooked || shader->getIntermediate()->getProfile() == ECoreProfile)) {
        if (removedNamesLooked) *error = removedBuiltinUse(*shader->getIntermediate());
        // The removed constants are folded away: they are looked for in
        // the text.
        for (const char* constant : {"gl_MaxLights", "gl_MaxClipPlanes", "gl_MaxTextureUnits", "gl_MaxTextureCoords"})
            if (error->empty() && wordsInSequence(kept, nullptr, constant))
                *error = std::string("ERROR: '") + constant +
                         "' : undeclared identifier (removed in GLSL 1.40; GL_ARB_compatibility declares it)\n";
        if (!error->empty()) *ok = false;
    }
    if (*ok && !flags.es && declaredVersion(kept) >= 130) {
        *error = boolPrecision(kept);
        if (!error->empty()) *ok = false;
    }
    if (*ok) {
        *error = reservedWordUse(kept, flags.es, declaredVersion(kept) ? declaredVersion(kept) : defaultVersion);
        if (!error->empty()) *ok = false;
    }
    if (*ok) {
        *error = globalScopeFaults(kept);
        if (error->empty()) *error = repeatedImageFormat(kept);
        if (!error->empty()) *ok = false;
    }
    if (*ok && shader->getIntermediate()) {
        *error = opaqueStructMisuse(*shader->getIntermediate());
        if (error->empty()) *error = writeonlyReturned(*shader->getIntermediate());
        if (error->empty()) *error = restrictDropped(*shader->getIntermediate());
        if (!error->empty()) *ok = false;
    }
    if (*ok && !flags.es) {
        *error = deprecatedBlockMemberQualifier(kept);
        if (error->empty() && shader->getIntermediate()) *error = unsizedBufferBlockArray(*shader->getIntermediate());
        if (!error->empty()) *ok = false;
    }
    // Invariance is for the values between stages; gl_FrontFacing is none
    // (glslang takes it).
    if (*ok && stage == kStageFragment && wordsInSequence(kept, "invariant", "gl_FrontFacing")) {
        *error = "ERROR: gl_FrontFacing cannot be declared invariant: only values between stages can be\n";
        *ok = false;
    }
    if (*ok && stage == kStageGeometry && shader->getIntermediate()) {
        *error = inputIndexPastPrimitive(*shader->getIntermediate());
        if (!error->empty()) *ok = false;
    }
    if (*ok && stage == kStageFragment && shader->getIntermediate()) {
        *error = mixedFragmentOutputs(*shader->getIntermediate());
        if (!error->empty()) *ok = false;
    }
    // glslang checks plain inputs only, not the members of blocks and
    // structs.
    if (*ok && stage == kStageFragment && shader->getIntermediate()) {
        *error = unflatFragmentInput(*shader->getIntermediate());
        if (!error->empty()) *ok = false;
    }
    // glslang checks each dimension alone: the invocations of one work
    // group are bounded too.
    const TIntermediate* tree = shader->getIntermediate();
    if (*ok && stage == kStageCompute && tree) {
        const uint64_t invocations =
            uint64_t(tree->getLocalSize(0)) * uint64_t(tree->getLocalSize(1)) * uint64_t(tree->getLocalSize(2));
        if (invocations > kMaxComputeInvocations) {
            *ok = false;
            *error = "ERROR: the work group has " + std::to_string(invocations) + " invocations, more than " +
                     std::to_string(kMaxComputeInvocations) + "\n";
        }
    }
    // glslang bounds only the floor.
    if (*ok && stage == kStageGeometry && tree && tree->getInvocations() > kMaxGeometryInvocations) {
        *ok = false;
        *error = "ERROR: 'invocations' : " + std::to_string(tree->getInvocations()) + " invocations, more than " +
                 std::to_string(kMaxGeometryInvocations) + " (GL_MAX_GEOMETRY_SHADER_INVOCATIONS)\n";
    }
    languageFaults();
    return shader;
}

// GL_EXT_shader_image_load_store, which glslang does not know, is read as
// GL_ARB_shader_image_load_store, the same image types, memory qualifiers,
// load, store and atomic functions and memoryBarrier(): the directive names
// the ARB extension (the names are of one length, so the line stays), and
// each size qualifier of an image's layout becomes the ARB format of that
// texel size and the image's base type (size1x32 of an iimage2D is r32i).
// The formats are of other lengths on the same lines. A size on a layout without
// an image after it is left for glslang to refuse.
std::string imageLoadStoreByExtension(const std::string& source) {
    static const char kExtension[] = "GL_EXT_shader_image_load_store";
    const std::pair<size_t, size_t> directive = extensionDirective(source, kExtension);
    if (directive.first == std::string::npos || !listed(kExtension)) return source;
    std::string text = source;
    const size_t name = text.find(kExtension, directive.first);
    if (name != std::string::npos && name < directive.second) text.replace(name + 3, 3, "ARB");
    static const std::regex kLayout("\\blayout\\s*\\(([^)]*)\\)");
    static const std::regex kSize("\\bsize(1x8|1x16|1x32|2x32|4x32)\\b");
    static const std::regex kImage(
        "\\b([iu]?)image(1D|2D|3D|Cube|2DRect|Buffer|1DArray|2DArray|CubeArray|2DMS|2DMSArray)\\b");
    struct Size {
        size_t at, length;
        std::string format;
    };
    std::vector<Size> sizes;
    const std::string plain = commentsBlanked(text);
    for (std::sregex_iterator m(plain.begin(), plain.end(), kLayout), end; m != end; ++m) {
        const size_t listAt = size_t(m->position(1)), after = size_t(m->position(0) + m->length(0));
        const std::string list = m->str(1);
        std::smatch size;
        if (!std::regex_search(list, size, kSize)) continue;
        // The image the layout qualifies: the first image type of the
        // declaration or parameter it opens.
        const size_t stop = plain.find_first_of(";{", after);
        const std::string rest = plain.substr(after, stop == std::string::npos ? std::string::npos : stop - after);
        std::smatch image;
        if (!std::regex_search(rest, image, kImage)) continue;
        const std::string kind = image.str(1), bits = size.str(1);
        const char* const suffix = kind == "i" ? "i" : kind == "u" ? "ui" : "f";
        std::string format = bits == "1x8"    ? "r8"
                             : bits == "1x16" ? "r16"
                             : bits == "1x32" ? "r32"
                             : bits == "2x32" ? "rg32"
                                              : "rgba32";
        // A float image of bytes is the normalized r8, the others name
        // their kind.
        if (!(bits == "1x8" && kind.empty())) format += suffix;
        sizes.push_back({listAt + size_t(size.position(0)), size_t(size.length(0)), format});
    }
    for (auto s = sizes.rbegin(); s != sizes.rend(); ++s) text.replace(s->at, s->length, s->format);
    return text;
}

// glslang compares the format qualifier of an image argument with that of
// the function's parameter, to which GLSL gives none (glslang refuses a
// layout on a parameter), so it refuses every image with a format handed
// to a function of the shader. GLSL takes such a call: the parameter
// stands for the image it is handed. The shader is read again with the
// formats taken out of the layouts on the lines up to the call's, which
// glslang has checked, and formatless images taken
// (GL_EXT_shader_image_load_formatted enabled ahead of the text); a later
// call of the same kind moves the line on. The formats serve nothing past
// glslang's checks: a typed view takes the format of what is bound to its
// unit. An image declared after the last such line still needs a format
// unless it is write-only.
// Whether every error of glslang's log is one of assigning or comparing
// values that hold arrays.
bool onlyArrayObjectErrors(const std::string& log) {
    std::istringstream lines(log);
    bool any = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 6, "ERROR:") != 0) continue;
        if (line.find("compilation terminated") != std::string::npos ||
            line.find("compilation errors") != std::string::npos)
            continue;
        if (line.find("'array assignment' : not supported") == std::string::npos &&
            line.find("'array comparison' : not supported") == std::string::npos)
            return false;
        any = true;
    }
    return any;
}

// An assignment or comparison of whole arrays, an array constructor or a
// function returning an array, which GLSL before 1.20 refuses (and
// GL_3DL_array_objects takes): its message, or nothing.
class WholeArrayOperation : public TIntermTraverser {
public:
    bool visitAggregate(TVisit, TIntermAggregate* node) override {
        const TOperator op = node->getOp();
        const bool constructor = op >= EOpConstructGuardStart && op <= EOpConstructGuardEnd;
        if (found.empty() && (constructor || op == EOpFunction) && node->getType().isArray())
            found = "ERROR: 0:" + std::to_string(node->getLoc().line) + ": '" +
                    (constructor ? "array constructor" : "array return type") + "' : not supported before GLSL 1.20\n";
        return true;
    }
    bool visitBinary(TVisit, TIntermBinary* node) override {
        const TOperator op = node->getOp();
        if (found.empty() && (op == EOpAssign || op == EOpEqual || op == EOpNotEqual) && node->getLeft()->isArray())
            found = "ERROR: 0:" + std::to_string(node->getLoc().line) + ": '" +
                    (op == EOpAssign ? "array assignment" : "array comparison") +
                    "' : whole arrays are assigned and compared from GLSL 1.20 on\n";
        return true;
    }
    std::string found;
};

std::unique_ptr<TShader> parse(uint32_t stage, const std::string& source, LanguageFlags flags,
                               const TBuiltInResource& limits, bool* ok, std::string* error,
                               SubroutineDecls* subroutines = nullptr, bool* readsGeometry = nullptr) {
    // Whether any reading took the program's geometry parameters.
    if (readsGeometry) *readsGeometry = false;
    const std::string text = flags.es ? source : imageLoadStoreByExtension(source);
    std::unique_ptr<TShader> shader =
        parseText(stage, text, flags, limits, ok, error, subroutines, false, false, readsGeometry);
    // GLSL 1.10 assigns and compares structures whose members are arrays,
    // as GL drivers do; glslang takes that from 1.20 on, or with
    // GL_3DL_array_objects, with which the shader is read again. Whole
    // arrays stay refused.
    if (!*ok && error->empty() && !flags.es && onlyArrayObjectErrors(shader->getInfoLog())) {
        bool againOk = false;
        std::string againError;
        std::unique_ptr<TShader> again =
            parseText(stage, text, flags, limits, &againOk, &againError, subroutines, false, true, readsGeometry);
        const TIntermediate* tree = again->getIntermediate();
        if (againOk && tree && tree->getTreeRoot()) {
            WholeArrayOperation whole;
            tree->getTreeRoot()->traverse(&whole);
            if (whole.found.empty()) {
                *ok = true;
                *error = againError;
                return again;
            }
            *error = whole.found;
        } else if (!againOk) {
            *error = againError;
            return again;
        }
        return shader;
    }
    if (*ok || !error->empty() || flags.es || enablesExtension(text, "GL_EXT_shader_image_load_formatted"))
        return shader;
    int last = 0;
    // Each round moves the line on by one call at least; a shader has
    // fewer lines than the bound.
    for (int round = 0; round < 256; ++round) {
        const int line = imageFormatMismatchLine(shader->getInfoLog());
        if (line <= last) return shader;
        last = line;
        bool probeOk = false;
        std::string probeError;
        std::unique_ptr<TShader> probe = parseText(stage, imageFormatsOmitted(text, last), flags, limits, &probeOk,
                                                   &probeError, subroutines, true, false, readsGeometry);
        if (probeOk) {
            probeError = formatlessImageAfter(text, last);
            if (!probeError.empty()) {
                *error = probeError;
                *ok = false;
                return probe;
            }
            *ok = true;
            *error = std::string();
            return probe;
        }
        shader = std::move(probe);
        *ok = false;
        *error = probeError;
        if (!error->empty()) return shader;
    }
    return shader;
}

// ---- Types.

// Image codes: 1D, 2D, 3D, cube, rectangle, 1D array, 2D array, cube
// array, 2D multisample and its array, buffer; the integer kinds 11 and 22
// later.
uint32_t imageCode(const TSampler& s) {
    const uint32_t base = s.type == EbtInt ? 93 : s.type == EbtUint ? 104 : 82;
    if (s.isMultiSample()) return base + (s.arrayed ? 9 : 8);
    switch (s.dim) {
    case Esd1D: return base + (s.arrayed ? 5 : 0);
    case Esd3D: return base + 2;
    case EsdCube: return base + (s.arrayed ? 7 : 3);
    case EsdRect: return base + 4;
    case EsdBuffer: return base + 10;
    default: return base + (s.arrayed ? 6 : 1);
    }
}

uint32_t typeCode(const TType& t) {
    const TBasicType b = t.getBasicType();
    if (b == EbtSampler && t.getSampler().isImage()) return imageCode(t.getSampler());
    if (b == EbtSampler) {
        const TSampler& s = t.getSampler();
        const uint32_t base = s.type == EbtInt ? 54 : s.type == EbtUint ? 64 : 0;
        if (s.isMultiSample())
            return s.type == EbtInt    ? (s.arrayed ? 77 : 76)
                   : s.type == EbtUint ? (s.arrayed ? 79 : 78)
                                       : (s.arrayed ? 75 : 74);
        if (base == 0) {
            switch (s.dim) {
            case Esd1D: return s.shadow ? (s.arrayed ? 49 : 44) : (s.arrayed ? 46 : 38);
            case Esd2D: return s.shadow ? (s.arrayed ? 50 : 45) : (s.arrayed ? 47 : 39);
            case Esd3D: return 40;
            case EsdCube: return s.shadow ? (s.arrayed ? 51 : 52) : (s.arrayed ? 48 : 41);
            case EsdRect: return s.shadow ? 43 : 42;
            case EsdBuffer: return 53;
            default: return 39;
            }
        }
        switch (s.dim) {
        case Esd1D: return base + (s.arrayed ? 5 : 0);
        case Esd2D: return base + (s.arrayed ? 6 : 1);
        case Esd3D: return base + 2;
        case EsdCube: return base + (s.arrayed ? 7 : 3);
        case EsdRect: return base + 4;
        default: return base + 9;
        }
    }
    if (t.isMatrix()) {
        // Double matrices follow the float ones in the same order.
        const uint32_t d = b == EbtDouble ? 17 : 0;
        const int c = t.getMatrixCols(), r = t.getMatrixRows();
        if (c == r) return d + 12 + uint32_t(c - 2);
        static const uint32_t kOdd[3][3] = {{0, 15, 16}, {17, 0, 18}, {19, 20, 0}};
        return d + kOdd[c - 2][r - 2];
    }
    const uint32_t n = uint32_t(t.getVectorSize()) - 1;
    switch (b) {
    case EbtInt: return n;
    case EbtBool: return 4 + n;
    case EbtUint: return 21 + n;
    case EbtDouble: return 25 + n;
    case EbtInt64: return 115 + n;
    case EbtUint64: return 119 + n;
    default: return 8 + n;
    }
}

GlType glType(const TType& t) {
    GlType g;
    g.code = typeCode(t);
    if (t.isArray()) {
        TType element(t, 0);
        g.arraySize = uint32_t(t.getOuterArraySize());
        g.rows = rowsOf(element);
        g.components = element.isMatrix() ? uint32_t(element.getMatrixRows()) : uint32_t(element.getVectorSize());
    } else {
        g.rows = rowsOf(t);
        g.components = t.isMatrix() ? uint32_t(t.getMatrixRows()) : uint32_t(t.getVectorSize());
    }
    return g;
}

// Types agree across stages in shape; precision is not part of it.
bool sameShape(const TType& a, const TType& b) {
    if (a.getBasicType() != b.getBasicType() || a.getVectorSize() != b.getVectorSize() ||
        a.getMatrixCols() != b.getMatrixCols() || a.getMatrixRows() != b.getMatrixRows() || a.isArray() != b.isArray())
        return false;
    if (a.isArray() && a.getOuterArraySize() != b.getOuterArraySize()) return false;
    if (a.isStruct()) {
        const TTypeList& x = *a.getStruct();
        const TTypeList& y = *b.getStruct();
        if (x.size() != y.size()) return false;
        for (size_t k = 0; k < x.size(); ++k)
            if (x[k].type->getFieldName() != y[k].type->getFieldName() || !sameShape(*x[k].type, *y[k].type))
                return false;
    }
    return true;
}

// Uniform locations a value takes: one per element of each leaf.
uint32_t locationCount(const TType& t) {
    if (t.isArray()) return uint32_t(std::max(1, t.getOuterArraySize())) * locationCount(TType(t, 0));
    if (!t.isStruct()) return 1;
    uint32_t n = 0;
    for (const TTypeLoc& m : *t.getStruct()) n += locationCount(*m.type);
    return n;
}

// ---- What a stage declares and reads.

// The interpolation a declaration names: 0 none, 1 smooth, 2 flat, 3
// noperspective.
uint32_t declaredInterpolation(const TQualifier& q) { return q.flat ? 2 : q.nopersp ? 3 : q.smooth ? 1 : 0; }

// The colour built-ins (gl_Color, gl_FrontColor, gl_BackSecondaryColor ...)
// a shader's text redeclares with an interpolation qualifier, and the
// qualifier's code. glslang gives the built-in colours `smooth` whether or
// not a shader writes it, and GLSL 1.30 tells no qualifier and smooth apart
// when it matches the colours of two stages.
std::map<std::string, uint32_t> colourQualifiers(const std::string& text) {
    static const std::regex kRedeclared(
        R"(\b(smooth|flat|noperspective)\s+(?:centroid\s+)?(?:in|out|varying)\s+(?:(?:lowp|mediump|highp)\s+)?)"
        R"(vec4\s+(gl_(?:Front|Back)?(?:Secondary)?Color)\s*;)");
    std::map<std::string, uint32_t> names;
    if (text.find("Color") == std::string::npos) return names;
    const std::string code = commentsBlanked(text);
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kRedeclared); it != std::sregex_iterator(); ++it) {
        const std::string q = (*it)[1].str();
        names[(*it)[2].str()] = q == "smooth" ? 1 : q == "flat" ? 2 : 3;
    }
    return names;
}

struct StageSymbols {
    std::map<std::string, TIntermSymbol*> declared;  // globals of the linker objects
    std::set<std::string> used;                      // names read or written by code
    std::vector<std::string> order;                  // declaration order
    // Of each uniform array code reads: the elements up to the highest
    // one read at a constant index, or -1 where code reads it whole or at
    // an index computed at run time.
    std::map<std::string, int> elementsRead;
    // The built-in inputs and outputs code reads or writes, by the name
    // the resource queries give them ("gl_PerVertex.gl_Position" for a
    // member of gl_in or gl_out), with their types.
    std::map<std::string, GlType> builtinInputs, builtinOutputs;
};

class SymbolCollector : public TIntermTraverser {
public:
    explicit SymbolCollector(StageSymbols* out) : out_(out) {}
    void visitSymbol(TIntermSymbol* s) override {
        const std::string name = s->getName().c_str();
        out_->used.insert(name);
        noteBuiltin(s);
        if (inLinkerObjects_ || isGlobal(s)) remember(s);
        if (s->getQualifier().storage == EvqUniform && s->isArray() && !elements_.count(s))
            out_->elementsRead[name] = -1;
    }
    bool visitAggregate(TVisit visit, TIntermAggregate* a) override {
        if (a->getOp() == EOpLinkerObjects) {
            // Declarations only: remembered, not counted as uses.
            if (visit == EvPreVisit)
                for (TIntermNode* n : a->getSequence())
                    if (TIntermSymbol* s = n->getAsSymbolNode()) remember(s);
            return false;
        }
        return true;
    }
    // A member of a built-in block counts as used by its own name, so that
    // only the members code reaches become varyings.
    bool visitBinary(TVisit, TIntermBinary* b) override {
        if (b->getOp() == EOpIndexDirect || b->getOp() == EOpIndexIndirect) noteElement(b);
        if (b->getOp() != EOpIndexDirectStruct || b->getLeft()->getBasicType() != EbtBlock) return true;
        const TTypeList* members = b->getLeft()->getType().getStruct();
        const TIntermConstantUnion* index = b->getRight()->getAsConstantUnion();
        if (!members || !index) return true;
        const int k = index->getConstArray()[0].getIConst();
        if (k >= 0 && size_t(k) < members->size()) {
            out_->used.insert((*members)[size_t(k)].type->getFieldName().c_str());
            notePerVertexMember(b->getLeft(), *(*members)[size_t(k)].type);
        }
        return true;
    }

private:
    // The members of the per-vertex blocks the resource queries list: the
    // position, the point size and the clip and cull distances.
    static bool listedMember(TBuiltInVariable b) {
        return b == EbvPosition || b == EbvPointSize || b == EbvClipDistance || b == EbvCullDistance;
    }
    void notePerVertexMember(TIntermTyped* block, const TType& member) {
        if (block->getType().getTypeName() != "gl_PerVertex" || !listedMember(member.getQualifier().builtIn)) return;
        TIntermTyped* root = block;
        while (TIntermBinary* b = root->getAsBinaryNode()) root = b->getLeft();
        const TIntermSymbol* s = root->getAsSymbolNode();
        if (!s) return;
        const TStorageQualifier q = s->getQualifier().storage;
        if (q != EvqVaryingIn && q != EvqVaryingOut) return;
        const std::string name = member.getFieldName().c_str();
        (q == EvqVaryingIn ? out_->builtinInputs : out_->builtinOutputs)
            .emplace(IsAnonymous(s->getName()) ? name : "gl_PerVertex." + name, glType(member));
    }
    // Built-in values read or written by their own names: those of the
    // vertex-processing stages (the members above where no block holds
    // them, before GLSL 1.50).
    void noteBuiltin(const TIntermSymbol* s) {
        const TBuiltInVariable b = s->getQualifier().builtIn;
        const TStorageQualifier q = s->getQualifier().storage;
        if (s->getBasicType() == EbtBlock) return;
        const bool value = b == EbvInvocationId || b == EbvPrimitiveId || b == EbvPatchVertices || b == EbvTessCoord ||
                           b == EbvTessLevelOuter || b == EbvTessLevelInner || b == EbvLayer || b == EbvViewportIndex;
        if (!value && !listedMember(b)) return;
        const bool input = q == EvqVaryingIn || q == EvqIn;
        const bool output = q == EvqVaryingOut || q == EvqOut || q == EvqPosition || q == EvqPointSize;
        if (!input && !output) return;
        (input ? out_->builtinInputs : out_->builtinOutputs).emplace(s->getName().c_str(), glType(s->getType()));
    }

    // An element of a uniform array: its symbol is not read whole.
    void noteElement(TIntermBinary* b) {
        TIntermSymbol* array = b->getLeft()->getAsSymbolNode();
        if (!array || array->getQualifier().storage != EvqUniform || !array->isArray()) return;
        elements_.insert(array);
        const TIntermConstantUnion* index = b->getRight()->getAsConstantUnion();
        int& read = out_->elementsRead.emplace(array->getName().c_str(), 0).first->second;
        if (read < 0) return;
        read = b->getOp() == EOpIndexDirect && index ? std::max(read, index->getConstArray()[0].getIConst() + 1) : -1;
    }

    StageSymbols* out_;
    std::set<const TIntermSymbol*> elements_;  // uniform arrays read as an element
    bool inLinkerObjects_ = false;
    static bool isGlobal(TIntermSymbol* s) {
        const TStorageQualifier q = s->getQualifier().storage;
        return q == EvqUniform || q == EvqVaryingIn || q == EvqVaryingOut || q == EvqFragColor || q == EvqVertexId ||
               q == EvqInstanceId;
    }
    void remember(TIntermSymbol* s) {
        const std::string name = s->getName().c_str();
        if (out_->declared.emplace(name, s).second) out_->order.push_back(name);
    }
};

StageSymbols collect(const TIntermediate& tree) {
    StageSymbols s;
    SymbolCollector c(&s);
    TIntermAggregate* root = tree.getTreeRoot() ? tree.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root) return s;
    // The linker objects first: they list the globals in declaration order.
    for (TIntermNode* n : root->getSequence()) {
        TIntermAggregate* a = n->getAsAggregate();
        if (a && a->getOp() == EOpLinkerObjects) a->traverse(&c);
    }
    root->traverse(&c);
    return s;
}

// The first clip or cull distance a shader reads through the built-in
// gl_PerVertex input block (gl_in[i].gl_ClipDistance), or none.
class InputDistanceReads : public TIntermTraverser {
public:
    // Every member of the block counts, not only the distances.
    explicit InputDistanceReads(bool anyMember = false) : anyMember_(anyMember) {}
    bool visitBinary(TVisit, TIntermBinary* b) override {
        if (b->getOp() != EOpIndexDirectStruct || !isBuiltinBlock(b->getLeft()->getType()) || !first.empty())
            return true;
        const TTypeList* members = b->getLeft()->getType().getStruct();
        const TIntermConstantUnion* index = b->getRight()->getAsConstantUnion();
        if (!members || !index) return true;
        const int k = index->getConstArray()[0].getIConst();
        if (k < 0 || size_t(k) >= members->size()) return true;
        const std::string member = (*members)[size_t(k)].type->getFieldName().c_str();
        if (!anyMember_ && member != "gl_ClipDistance" && member != "gl_CullDistance") return true;
        // The storage is the variable's: an element gl_in[i] is a temporary.
        const TIntermTyped* block = b->getLeft();
        while (const TIntermBinary* element = block->getAsBinaryNode()) {
            if (element->getOp() != EOpIndexDirect && element->getOp() != EOpIndexIndirect) break;
            block = element->getLeft();
        }
        if (block->getType().getQualifier().storage == EvqVaryingIn) first = member;
        return true;
    }
    std::string first;

private:
    bool anyMember_;
};

// ---- The interface layout.

// Fixed registers of the compatibility attributes, after the 16 generic ones.
// Each has its input kind, its index within the kind, the vertex array it
// reads (its slot: legacy arrays 0-15; -1 for the system values) and its
// input register.
struct BuiltinAttribute {
    const char* name;
    uint32_t kind;
    uint32_t index;
    int32_t slot;
    uint32_t reg;
};
constexpr BuiltinAttribute kBuiltinAttributes[] = {
    {"gl_Vertex", 0, 0, 0, 16},          {"gl_Normal", 2, 0, 1, 17},          {"gl_Color", 6, 0, 2, 18},
    {"gl_SecondaryColor", 6, 1, 3, 19},  {"gl_FogCoord", 7, 0, 5, 20},        {"gl_MultiTexCoord0", 4, 0, 8, 21},
    {"gl_MultiTexCoord1", 4, 1, 9, 22},  {"gl_MultiTexCoord2", 4, 2, 10, 23}, {"gl_MultiTexCoord3", 4, 3, 11, 24},
    {"gl_MultiTexCoord4", 4, 4, 12, 25}, {"gl_MultiTexCoord5", 4, 5, 13, 26}, {"gl_MultiTexCoord6", 4, 6, 14, 27},
    {"gl_MultiTexCoord7", 4, 7, 15, 28}, {"gl_VertexID", 12, 0, -1, 29},      {"gl_InstanceID", 13, 0, -1, 30},
    {"gl_DrawIDARB", 16, 0, -1, 31},     {"gl_BaseVertexARB", 17, 0, -1, 32}, {"gl_BaseInstanceARB", 18, 0, -1, 33},
};
constexpr uint32_t kGenericAttributes = 16;

// The driver's codes of geometry primitives and tessellation layouts.
uint32_t primitiveCode(TLayoutGeometry g) {
    switch (g) {
    case ElgLineStrip: return 1;
    case ElgTriangleStrip: return 2;
    case ElgLines: return 3;
    case ElgLinesAdjacency: return 5;
    case ElgTriangles: return 7;
    case ElgTrianglesAdjacency: return 9;
    default: return 0;  // points
    }
}

// The driver's codes of an evaluation shader's layout: mode 1 quads, 2
// triangles, 3 isolines; spacing 1 equal, 2 fractional odd, 3 fractional
// even; order 1 clockwise, 2 counter-clockwise.
void tessellationCodes(const TIntermediate& tes, StageLayouts* l) {
    const TLayoutGeometry mode = tes.getInputPrimitive();
    l->tessMode = mode == ElgQuads ? 1 : mode == ElgTriangles ? 2 : mode == ElgIsolines ? 3 : 0;
    const TVertexSpacing spacing = tes.getVertexSpacing();
    l->tessSpacing = spacing == EvsFractionalOdd ? 2 : spacing == EvsFractionalEven ? 3 : 1;
    l->tessOrder = tes.getVertexOrder() == EvoCw ? 1 : 2;
    l->tessPointMode = tes.getPointMode();
}

// What the pass-through control stage names its copy of an input, the
// output of the name without it being the copy.
constexpr const char* kPassedInSuffix = "_passed_in";

class Linker {
public:
    Linker(const LinkBindings& bindings, const TBuiltInResource& limits, LinkedProgram* out, std::string* log)
        : bindings_(bindings), limits_(limits), out_(out), log_(log) {}

    bool layout(const TIntermediate* const trees[kLinkStages]);
    // What the stage's shaders declare of subroutines.
    void addSubroutines(int stage, const SubroutineDecls& decls) { subroutineDecls_[stage].push_back(decls); }
    // A shader of the stage makes every output invariant ("#pragma STDGL
    // invariant(all)").
    void addInvariantAll(int stage) { invariantAll_[stage] = true; }
    // The control stage is the driver's pass-through one, whose inputs
    // carry the suffix of kPassedInSuffix.
    void setPassThroughControl() { passThroughControl_ = true; }
    std::string passedInKey(int stage, const std::string& name) const {
        const size_t n = std::strlen(kPassedInSuffix);
        if (!passThroughControl_ || stage != kLinkTessControl || name.size() <= n ||
            name.compare(name.size() - n, n, kPassedInSuffix) != 0)
            return name;
        return name.substr(0, name.size() - n);
    }
    // The colour built-ins the shaders of the stage redeclare with an
    // interpolation qualifier.
    void addColourQualifiers(int stage, const std::map<std::string, uint32_t>& names) {
        colourQualifiers_[stage].insert(names.begin(), names.end());
    }

private:
    std::vector<SubroutineDecls> subroutineDecls_[kLinkStages];
    bool subroutineUniforms(uint32_t row[kLinkStages]);
    bool interpolationAgrees(const std::string& name, const TQualifier& q, int producer);
    // The stage whose back colour `name` (gl_BackColor or
    // gl_BackSecondaryColor) the fragment stage picks for back faces: the
    // stage before it, when it writes the colour and the fragment stage
    // reads the matching gl_Color or gl_SecondaryColor; -1 for none.
    int pickedBackColour(const std::string& name) const;
    // The stage that writes gl_ClipVertex as the last before the fragment
    // stage (its program computes a clip distance for each gl_ClipPlane
    // entry); -1 for none.
    int clipVertexStage() const;
    // The last stage before the rasterizer (-1 for none).
    int rasterStage() const;
    // Has the stage feeding the fragment stage write (0, 0, 0, 1) to the
    // rows of a built-in varying it never writes.
    void writeDefault(int producer, uint32_t first, uint32_t rows) {
        out_->layout.defaultOutputStage = producer;
        out_->layout.defaultOutputs.emplace_back(first, rows);
    }
    // Whether stage s hands on the back colour `name` it writes: where the
    // fixed-function stage writes it, a stage before the last for the next
    // one, the last for the fragment program that picks it for back faces
    // while two-sided colours are on (or, without a fragment shader, for
    // the fixed-function fragment stage, which picks it itself). One no
    // stage reads has no effect.
    bool keepsBackColour(const std::string& name, int s) const;
    // Whether transform feedback captures the built-in output `name` (all
    // of it or an element) of stage s.
    bool captures(const std::string& name, int s) const;
    const LinkBindings& bindings_;
    const TBuiltInResource& limits_;
    std::map<std::string, uint32_t> colourQualifiers_[kLinkStages];
    // The interpolation a stage declares a colour built-in with: 0 none (the
    // built-in's own), 1 smooth, 2 flat, 3 noperspective.
    uint32_t colourInterpolation(int stage, const std::string& name, const TQualifier& q) const {
        auto it = colourQualifiers_[stage].find(name);
        if (it != colourQualifiers_[stage].end()) return it->second;
        const uint32_t declared = declaredInterpolation(q);
        return declared == 1 ? 0 : declared;
    }
    LinkedProgram* out_;
    std::string* log_;
    StageSymbols stages_[kLinkStages];
    bool present_[kLinkStages] = {};
    int versions_[kLinkStages] = {};  // desktop GLSL versions, 0 for ES
    int vertexEsVersion_ = 0;         // the GLSL ES version of the vertex stage, 0 for desktop
    // The stages whose text holds "#pragma STDGL invariant(all)": every
    // output of theirs is invariant.
    bool invariantAll_[kLinkStages] = {};
    int32_t nextLocation_ = 0;
    // While a stage's outputs are laid out: the vertex stream of the one in
    // hand, and the "Block." its keys start with when it is a member of a
    // block without an instance name (else empty).
    uint32_t outputStream_ = 0;
    std::string outputPlainPrefix_;
    bool passThroughControl_ = false;
    int32_t explicitLocation_ = -1;  // the next location of a uniform declared with one
    std::set<int32_t> takenLocations_;
    uint32_t activeElements_ = 0;  // of the uniform array being listed, 0 for all
    uint32_t activeStructs_ = 0;   // of the array of structs being listed, 0 for all
    // The next texture slot a sampler uniform takes in each stage: the
    // driver binds each stage's textures by themselves, so every stage
    // numbers the samplers it reads from 0.
    uint32_t samplerSlot_[kLinkStages] = {};
    // The texture units each stage's samplers take (an array one a member).
    uint64_t samplerUnits_[kLinkStages] = {};

    // The elements of a uniform array (of no structs or arrays) that the
    // stages read: up to the highest constant index any of them reads, or
    // 0 for all of them.
    uint32_t activeElements(const std::string& name, const TType& type) const {
        // The built-in state arrays are the driver's to fill whole.
        if (!type.isArray() || type.isArrayOfArrays() || type.isStruct() || type.getBasicType() == EbtSampler ||
            name.compare(0, 3, "gl_") == 0)
            return 0;
        return highestElementRead(name);
    }

    // The elements of a uniform array of structs that the stages read (the
    // built-in state's too: their rows stay, unread ones are not listed):
    // up to the highest constant index any of them reads, or 0 for all.
    uint32_t activeStructElements(const std::string& name, const TType& type) const {
        if (!type.isArray() || type.isArrayOfArrays() || !TType(type, 0).isStruct()) return 0;
        return highestElementRead(name);
    }

    // The highest constant index any stage reads of the array, 0 when a
    // stage reads it at an index that is not a constant.
    uint32_t highestElementRead(const std::string& name) const {
        int most = 0;
        for (const StageSymbols& st : stages_) {
            const auto it = st.elementsRead.find(name);
            if (it == st.elementsRead.end()) continue;
            if (it->second < 0) return 0;
            most = std::max(most, it->second);
        }
        return uint32_t(most);
    }

    // Locations of a uniform's leaf: its declared ones, else the lowest
    // free run after the last one given out.
    int32_t takeLocations(uint32_t count) {
        if (explicitLocation_ >= 0) {
            const int32_t at = explicitLocation_;
            explicitLocation_ += int32_t(count);
            return at;
        }
        auto clash = [&](int32_t at) {
            auto it = takenLocations_.lower_bound(at);
            return it != takenLocations_.end() && *it < at + int32_t(count);
        };
        while (clash(nextLocation_)) ++nextLocation_;
        const int32_t at = nextLocation_;
        nextLocation_ += int32_t(count);
        return at;
    }

    bool fail(const std::string& message) {
        *log_ += "ERROR: Linking: " + message + "\n";
        return false;
    }
    bool uniforms();
    bool blocks();
    bool atomicCounters();
    bool atomicCounterLimits();
    void imageViews();
    void interfaceResources();
    bool attributes();
    bool esAttributesApart(const StageSymbols& vs);
    void packAttributeRegisters();
    bool varyings();
    bool outputs();
    void stageLayouts(const TIntermediate* const trees[kLinkStages]);
    bool vertexStreams(const TIntermediate* geometry);
    // A varying's location is its declared one, or (location >= 0) that
    // of the struct member it is a leaf of.
    void addVarying(const std::string& key, const TType& type, bool flat, int producer, uint32_t* reg,
                    int32_t location = -1) {
        if (out_->layout.varying.count(key)) {
            // A later stage that writes it too (the geometry stage's
            // gl_FrontColor after the vertex stage's, an input passed on
            // under its own name) writes it to the same place.
            for (VaryingInfo& v : out_->varyings)
                if (v.name == key && v.producer != producer && producer >= 0 && producer < kLinkStages)
                    v.alsoProduced[producer] = true;
            return;
        }
        VaryingInfo v;
        v.name = key;
        v.type = glType(type);
        v.reg = *reg;
        v.flat = flat;
        v.producer = producer;
        v.location = type.getQualifier().hasLocation() ? int32_t(type.getQualifier().layoutLocation) : location;
        v.rowWords = rowWords(type, &v.wide);
        v.interpolation = interpolationClass(type.getQualifier(), type, flat);
        if (producer == kLinkGeometry) v.stream = outputStream_;
        if (!outputPlainPrefix_.empty() && key.compare(0, outputPlainPrefix_.size(), outputPlainPrefix_) == 0)
            v.plainName = key.substr(outputPlainPrefix_.size());
        out_->layout.varying[key] = *reg;
        *reg += v.type.rows * std::max(1u, v.type.arraySize);
        out_->varyings.push_back(v);
    }
    // Which varyings may share a register: those the fragment stage
    // interpolates alike (integers and flat ones, or the perspective,
    // centroid and per-sample forms of the others).
    static uint32_t interpolationClass(const TQualifier& q, const TType& type, bool flat) {
        if (flat || q.flat || type.getBasicType() != EbtFloat) return 1;
        return 2 | (q.centroid ? 4u : 0u) | (q.nopersp ? 8u : 0u) | (q.sample ? 16u : 0u);
    }
    // The fragment stage's qualifiers decide how it reads a varying.
    void fragmentInterpolation(const std::string& key, int producer, const TQualifier& q, const TType& leaf,
                               bool flat) {
        for (VaryingInfo& v : out_->varyings)
            if (v.name == key && v.producer == producer) v.interpolation = interpolationClass(q, leaf, flat);
    }
    void packVaryings();
    // An output of a stage that feeds others: the built-in varyings of the
    // compatibility profile where the fixed-function vertex stage writes
    // them (so the fixed-function fragment stage and the driver's vertex
    // capture find them by register), the program's own around them.
    void addOutputVarying(const std::string& key, const TType& type, bool flat, int producer, uint32_t* reg,
                          uint32_t* fixedEnd, bool aroundFixed, int32_t location = -1);
    void uniformLeaves(const TType& type, const std::string& name, const uint32_t row[kLinkStages],
                       const bool used[kLinkStages], const TConstUnionArray* init, int* initAt);
    void samplerUniform(const TType& type, const std::string& name, const bool used[kLinkStages]);
    void usedBy(const std::string& name, bool used[kLinkStages]) const {
        for (int s = 0; s < kLinkStages; ++s) used[s] = present_[s] && stages_[s].used.count(name) > 0;
    }
};

void Linker::uniformLeaves(const TType& type, const std::string& name, const uint32_t row[kLinkStages],
                           const bool used[kLinkStages], const TConstUnionArray* init, int* initAt) {
    if (type.isStruct() || (type.isArray() && TType(type, 0).isStruct())) {
        uint32_t at[kLinkStages];
        std::copy(row, row + kLinkStages, at);
        auto advance = [&](uint32_t rows) {
            for (int s = 0; s < kLinkStages; ++s)
                if (used[s]) at[s] += rows;
        };
        if (type.isArray()) {
            TType element(type, 0);
            int listed = type.getOuterArraySize();
            if (activeStructs_ > 0) listed = std::min(listed, int(activeStructs_));
            activeStructs_ = 0;  // the elements' own arrays of structs are listed whole
            for (int k = 0; k < listed; ++k) {
                uniformLeaves(element, name + "[" + std::to_string(k) + "]", at, used, init, initAt);
                advance(rowsOf(element));
            }
            return;
        }
        for (const TTypeLoc& m : *type.getStruct()) {
            uniformLeaves(*m.type, name + "." + m.type->getFieldName().c_str(), at, used, init, initAt);
            advance(rowsOf(*m.type));
        }
        return;
    }
    // A sampler member takes texture slots as a sampler uniform does (its
    // storage rows stay unread).
    if (type.getBasicType() == EbtSampler && !type.isImage()) {
        samplerUniform(type, name, used);
        return;
    }
    UniformInfo u;
    u.type = glType(type);
    u.name = name;
    // An array reports the elements up to the highest one code reads, as
    // the GL allows and as clients expect (locations of the others are -1).
    if (activeElements_ > 0 && u.type.arraySize > activeElements_) u.type.arraySize = activeElements_;
    std::copy(row, row + kLinkStages, u.row);
    u.stateKind = stateKindOf(name);
    std::copy(used, used + kLinkStages, u.stageUsed);
    if (!u.stateKind) u.location = takeLocations(std::max(1u, u.type.arraySize));
    if (init) {
        // Constant values come component by component in row order, packed:
        // the driver spreads them over its storage rows.
        u.stateKind = 205;
        const uint32_t elements = std::max(1u, u.type.arraySize);
        const TBasicType basic = type.getBasicType();
        if (basic == EbtDouble || basic == EbtInt64 || basic == EbtUint64) {
            // Two words a double or 64-bit integer, low word first, a column
            // at a time (a column of three or four spans two storage rows).
            const uint32_t columns = u.type.components > 2 ? u.type.rows / 2 : u.type.rows;
            for (uint32_t k = 0; k < elements * columns * u.type.components && *initAt < init->size(); ++k, ++*initAt) {
                const TConstUnion& v = (*init)[*initAt];
                uint32_t w[2];
                if (basic == EbtDouble) {
                    const double d = v.getDConst();
                    std::memcpy(w, &d, 8);
                } else {
                    const uint64_t bits = basic == EbtInt64 ? uint64_t(v.getI64Const()) : v.getU64Const();
                    std::memcpy(w, &bits, 8);
                }
                u.initialValues.insert(u.initialValues.end(), w, w + 2);
            }
            out_->uniforms.push_back(u);
            return;
        }
        for (uint32_t e = 0; e < elements * u.type.rows; ++e) {
            uint32_t w[4] = {0, 0, 0, 0};
            for (uint32_t c = 0; c < u.type.components && *initAt < init->size(); ++c, ++*initAt) {
                const TConstUnion& v = (*init)[*initAt];
                switch (v.getType()) {
                case EbtInt: w[c] = uint32_t(v.getIConst()); break;
                case EbtUint: w[c] = v.getUConst(); break;
                case EbtBool: w[c] = v.getBConst() ? ~0u : 0u; break;
                default: {
                    const float f = float(v.getDConst());
                    std::memcpy(&w[c], &f, 4);
                }
                }
            }
            u.initialValues.insert(u.initialValues.end(), w, w + u.type.components);
        }
    }
    out_->uniforms.push_back(u);
}

// A sampler uniform, or a sampler member of a uniform struct, named as GL
// names it: an array of arrays is one uniform for each of its innermost
// arrays, named with the outer indices ("tex[1]" of tex[2][3]), their slots
// and bindings one after another. The name's first slot is the layout's.
void Linker::samplerUniform(const TType& type, const std::string& name, const bool used[kLinkStages]) {
    TType inner;
    inner.shallowCopy(type);
    std::vector<std::string> names{name};
    while (inner.isArray() && TType(inner, 0).isArray()) {
        const int n = std::max(1, inner.getOuterArraySize());
        std::vector<std::string> longer;
        for (const std::string& base : names)
            for (int k = 0; k < n; ++k) longer.push_back(base + "[" + std::to_string(k) + "]");
        names.swap(longer);
        const TType element(inner, 0);
        inner.shallowCopy(element);
    }
    int32_t binding = type.getQualifier().hasBinding() ? int32_t(type.getQualifier().layoutBinding) : -1;
    if (!type.isImage())
        for (int k = 0; k < kLinkStages; ++k)
            if (used[k]) out_->layout.samplerSlot[k][name] = samplerSlot_[k];
    for (const std::string& leaf : names) {
        SamplerInfo s;
        s.name = leaf;
        s.type = glType(inner);
        for (int k = 0; k < kLinkStages; ++k) s.slot[k] = used[k] ? samplerSlot_[k] : 0;
        s.location = takeLocations(std::max(1u, s.type.arraySize));
        s.binding = binding;
        if (binding >= 0) binding += int32_t(std::max(1u, s.type.arraySize));
        std::copy(used, used + kLinkStages, s.stageUsed);
        if (type.isImage()) {
            // Views are numbered once the blocks and counters have theirs.
            ImageInfo image;
            image.name = leaf;
            image.type = s.type;
            image.location = s.location;
            image.binding = s.binding;
            std::copy(used, used + kLinkStages, image.stageUsed);
            out_->images.push_back(image);
            continue;
        }
        for (int k = 0; k < kLinkStages; ++k)
            if (used[k]) {
                samplerSlot_[k] += std::max(1u, s.type.arraySize);
                samplerUnits_[k] += std::max(1u, s.type.arraySize);
            }
        out_->samplers.push_back(s);
    }
}

bool Linker::uniforms() {
    // Uniforms of all stages in declaration order, in pipeline order of the
    // stages; a name declared by several must have one type.
    std::vector<std::pair<std::string, TIntermSymbol*>> all;
    for (int s : kPipelineOrder)
        for (const std::string& name : stages_[s].order) {
            TIntermSymbol* sym = stages_[s].declared[name];
            if (sym->getQualifier().storage != EvqUniform) continue;
            if (sym->getBasicType() == EbtBlock || sym->getBasicType() == EbtAtomicUint) continue;
            if (name.compare(0, sizeof kSubroutineUniformPrefix - 1, kSubroutineUniformPrefix) == 0) continue;
            auto it = std::find_if(all.begin(), all.end(), [&](auto& e) { return e.first == name; });
            if (it == all.end()) {
                all.push_back({name, sym});
            } else if (!sameShape(it->second->getType(), sym->getType())) {
                return fail("uniform \"" + name + "\" has different types in different shaders");
            }
        }
    // Declared locations first: the others take the free ones.
    for (auto& [name, sym] : all) {
        const TQualifier& q = sym->getQualifier();
        if (!q.hasLocation()) continue;
        const int32_t count = int32_t(locationCount(sym->getType()));
        for (int32_t k = 0; k < count; ++k)
            if (!takenLocations_.insert(int32_t(q.layoutLocation) + k).second)
                return fail("uniform \"" + name + "\" takes location " + std::to_string(q.layoutLocation + k) +
                            ", which another uniform has");
    }
    uint32_t row[kLinkStages] = {};
    // The components GL counts against each stage's limit (a scalar array
    // element is one, whatever the rows the layout gives it).
    uint64_t components[kLinkStages] = {};
    // A stage whose uniforms, one a row, would pass the rows its code reads
    // directly puts its plain scalars four to a row (the rows of arrays and
    // vectors stay whole: the driver writes an element a row).
    bool packScalars[kLinkStages] = {};
    {
        uint64_t rows[kLinkStages] = {};
        for (auto& [name, sym] : all) {
            bool used[kLinkStages];
            usedBy(name, used);
            if (sym->getBasicType() == EbtSampler) continue;
            for (int s = 0; s < kLinkStages; ++s)
                if (used[s]) rows[s] += rowsOf(sym->getType());
        }
        for (int s = 0; s < kLinkStages; ++s) packScalars[s] = rows[s] > kDirectUniformRows;
    }
    uint32_t scalarRow[kLinkStages] = {}, scalarComponent[kLinkStages] = {};
    std::fill(samplerSlot_, samplerSlot_ + kLinkStages, 0);
    std::fill(samplerUnits_, samplerUnits_ + kLinkStages, 0);
    const int clipVertex = clipVertexStage();
    for (auto& [name, sym] : all) {
        bool used[kLinkStages];
        usedBy(name, used);
        if (name == "gl_ClipPlane" && clipVertex >= 0) used[clipVertex] = true;
        // A uniform declared with an initializer is active where it is
        // declared, read or not (its value is the application's to set and
        // query), as GL drivers keep it.
        if (std::none_of(used, used + kLinkStages, [](bool b) { return b; }) && name.compare(0, 3, "gl_") != 0)
            for (int s = 0; s < kLinkStages; ++s) {
                if (!present_[s]) continue;
                auto it = stages_[s].declared.find(name);
                used[s] = it != stages_[s].declared.end() && !it->second->getConstArray().empty();
            }
        if (std::none_of(used, used + kLinkStages, [](bool b) { return b; })) {
            // Not active: a declared location stays the uniform's.
            if (sym->getQualifier().hasLocation())
                out_->reservedLocations.push_back(
                    {int32_t(sym->getQualifier().layoutLocation), locationCount(sym->getType())});
            continue;
        }
        const TType& type = sym->getType();
        explicitLocation_ = sym->getQualifier().hasLocation() ? int32_t(sym->getQualifier().layoutLocation) : -1;
        if (type.getBasicType() == EbtSampler) {
            samplerUniform(type, name, used);
            continue;
        }
        // A plain 32-bit scalar of a stage that packs them takes the next
        // component of the stage's shared row.
        const bool scalar = !type.isArray() && !type.isStruct() && !type.isMatrix() && type.getVectorSize() == 1 &&
                            (type.getBasicType() == EbtFloat || type.getBasicType() == EbtInt ||
                             type.getBasicType() == EbtUint || type.getBasicType() == EbtBool) &&
                            name.compare(0, 3, "gl_") != 0;
        bool packed[kLinkStages] = {};
        uint32_t first[kLinkStages] = {};
        for (int s = 0; s < kLinkStages; ++s) {
            if (!used[s]) continue;
            packed[s] = scalar && packScalars[s];
            if (packed[s]) {
                if (scalarComponent[s] == 0) scalarRow[s] = row[s]++;
                out_->layout.uniformComponent[s][name] = scalarComponent[s];
                first[s] = out_->layout.uniformRow[s][name] = scalarRow[s];
            } else {
                first[s] = out_->layout.uniformRow[s][name] = row[s];
            }
        }
        const size_t listed = out_->uniforms.size();
        int initAt = 0;
        const TConstUnionArray* init = sym->getConstArray().empty() ? nullptr : &sym->getConstArray();
        activeElements_ = activeElements(name, type);
        activeStructs_ = activeStructElements(name, type);
        uniformLeaves(type, name, first, used, init, &initAt);
        activeElements_ = 0;
        activeStructs_ = 0;
        // The built-in state of the compatibility profile has rows of its
        // own beside the application's: it takes none of the limit.
        const bool builtinState = name.compare(0, 3, "gl_") == 0;
        for (int s = 0; s < kLinkStages; ++s) {
            if (!used[s]) continue;
            if (packed[s]) {
                if (out_->uniforms.size() == listed + 1) out_->uniforms.back().component[s] = scalarComponent[s];
                scalarComponent[s] = (scalarComponent[s] + 1) % 4;
            } else {
                row[s] += rowsOf(type);
            }
            if (!builtinState) components[s] += uint64_t(std::max(0, type.computeNumComponents()));
        }
    }
    // The clip planes a gl_ClipVertex stage that does not read them itself
    // computes its distances with.
    if (clipVertex >= 0 && !out_->layout.uniformRow[clipVertex].count("gl_ClipPlane")) {
        UniformInfo u;
        u.name = "gl_ClipPlane";
        u.type.code = 11;  // vec4
        u.type.rows = 1;
        u.type.components = 4;
        u.type.arraySize = kClipVertexPlanes;
        u.row[clipVertex] = out_->layout.uniformRow[clipVertex][u.name] = row[clipVertex];
        row[clipVertex] += kClipVertexPlanes;
        u.stageUsed[clipVertex] = true;
        u.stateKind = stateKindOf(u.name);
        out_->uniforms.push_back(u);
    }
    // The two-sided colour switch, a row of the fragment stage's own.
    if (pickedBackColour("gl_BackColor") >= 0 || pickedBackColour("gl_BackSecondaryColor") >= 0) {
        UniformInfo u;
        u.name = kTwoSideUniform;
        u.type.code = 0;
        u.type.rows = 1;
        u.type.components = 1;
        u.row[kLinkFragment] = out_->layout.uniformRow[kLinkFragment][u.name] = row[kLinkFragment]++;
        u.stageUsed[kLinkFragment] = true;
        u.stateKind = kTwoSideStateKind;
        out_->uniforms.push_back(u);
    }
    if (!subroutineUniforms(row)) return false;
    // A stage's default-block uniforms of more components than the driver
    // gives it, or samplers of more texture units, fail the link, as GL has
    // it.
    const int kComponents[kLinkStages] = {
        limits_.maxVertexUniformComponents,      limits_.maxFragmentUniformComponents,
        limits_.maxComputeUniformComponents,     limits_.maxGeometryUniformComponents,
        limits_.maxTessControlUniformComponents, limits_.maxTessEvaluationUniformComponents};
    const int kUnits[kLinkStages] = {
        limits_.maxVertexTextureImageUnits,      limits_.maxTextureImageUnits,
        limits_.maxComputeTextureImageUnits,     limits_.maxGeometryTextureImageUnits,
        limits_.maxTessControlTextureImageUnits, limits_.maxTessEvaluationTextureImageUnits};
    const auto within = [&](const int(&limit)[kLinkStages], const uint64_t(&taken)[kLinkStages], const char* what,
                            const char* unit) {
        for (int s = 0; s < kLinkStages; ++s)
            if (present_[s] && limit[s] > 0 && taken[s] > uint64_t(limit[s]))
                return fail("the " + std::string(linkStageName(s)) + " shader's " + what + " take " +
                            std::to_string(taken[s]) + " " + unit + ", more than the " + std::to_string(limit[s]) +
                            " of the stage");
        return true;
    };
    if (!within(kComponents, components, "uniforms", "components")) return false;
    if (!within(kUnits, samplerUnits_, "samplers", "texture units")) return false;
    std::copy(row, row + kLinkStages, out_->layout.uniformRows);
    // A stage whose rows pass those its code reads directly, scalars shared
    // or not, keeps them in a bank whose rows past the constant file its code
    // still reads at fixed indices. Subroutine uniforms are numbered by the
    // driver from their storage slot, so a stage that has them keeps bank 0.
    for (int s = 0; s < kLinkStages; ++s) {
        const bool subroutines = std::any_of(out_->subroutineUniforms.begin(), out_->subroutineUniforms.end(),
                                             [&](const SubroutineUniformInfo& u) { return u.active[s]; });
        out_->layout.uniformBank[s] = row[s] > kDirectUniformRows && !subroutines ? kHighUniformBank : 0;
    }
    return true;
}

// The subroutines of each stage and its subroutine uniforms, which take
// storage rows after the stage's uniforms and locations of their own (the
// declared ones first, the others the lowest free ones in declaration
// order).
bool Linker::subroutineUniforms(uint32_t row[kLinkStages]) {
    for (int s : kPipelineOrder) {
        std::vector<const SubroutineFunctionDecl*> functions;
        std::vector<const SubroutineUniformDecl*> uniforms;
        for (const SubroutineDecls& d : subroutineDecls_[s]) {
            for (const SubroutineFunctionDecl& f : d.functions) {
                auto it = std::find_if(functions.begin(), functions.end(),
                                       [&](const SubroutineFunctionDecl* g) { return g->name == f.name; });
                if (it != functions.end()) {
                    if ((*it)->index != f.index)
                        return fail("subroutine \"" + f.name + "\" has two indices in the " + linkStageName(s) +
                                    " stage");
                    continue;
                }
                for (const SubroutineFunctionDecl* g : functions)
                    if (g->index == f.index)
                        return fail("subroutines \"" + g->name + "\" and \"" + f.name + "\" have one index");
                functions.push_back(&f);
            }
            for (const SubroutineUniformDecl& u : d.uniforms)
                if (std::none_of(uniforms.begin(), uniforms.end(),
                                 [&](const SubroutineUniformDecl* v) { return v->name == u.name; }))
                    uniforms.push_back(&u);
        }
        for (const SubroutineFunctionDecl* f : functions) {
            auto it = std::find_if(out_->subroutines.begin(), out_->subroutines.end(),
                                   [&](const SubroutineInfo& i) { return i.name == f->name; });
            if (it == out_->subroutines.end()) {
                SubroutineInfo info;
                info.name = f->name;
                it = out_->subroutines.insert(it, info);
            }
            it->present[s] = true;
            it->index[s] = f->index;
        }
        // Only the uniforms code calls through are active.
        std::vector<std::pair<const SubroutineUniformDecl*, const TIntermSymbol*>> active;
        for (const SubroutineUniformDecl* u : uniforms) {
            const std::string name = kSubroutineUniformPrefix + u->name;
            auto it = stages_[s].declared.find(name);
            if (it != stages_[s].declared.end() && stages_[s].used.count(name)) active.push_back({u, it->second});
        }
        std::set<uint32_t> taken;
        std::vector<uint32_t> location(active.size(), 0);
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t k = 0; k < active.size(); ++k) {
                const SubroutineUniformDecl* u = active[k].first;
                if ((u->location >= 0) != (pass == 0)) continue;
                const TType& type = active[k].second->getType();
                const uint32_t count = type.isArray() ? uint32_t(std::max(1, type.getCumulativeArraySize())) : 1;
                uint32_t at = pass == 0 ? uint32_t(u->location) : 0;
                auto clash = [&](uint32_t first) {
                    for (uint32_t e = 0; e < count; ++e)
                        if (taken.count(first + e)) return true;
                    return false;
                };
                if (pass == 0 && clash(at))
                    return fail("subroutine uniform \"" + u->name + "\" takes location " + std::to_string(at) +
                                ", which another subroutine uniform has");
                while (pass == 1 && clash(at)) ++at;
                if (uint64_t(at) + count > kMaxSubroutineUniformLocations)
                    return fail("subroutine uniform \"" + u->name + "\" lies past the last location");
                for (uint32_t e = 0; e < count; ++e) taken.insert(at + e);
                location[k] = at;
            }
        }
        for (size_t k = 0; k < active.size(); ++k) {
            const SubroutineUniformDecl* u = active[k].first;
            const TType& type = active[k].second->getType();
            out_->layout.uniformRow[s][kSubroutineUniformPrefix + u->name] = row[s];
            // An array of arrays is one record for each innermost array,
            // named with the outer indices ("u[1]" of u[2][3]).
            std::vector<std::string> names{u->name};
            uint32_t inner = 0;
            if (type.isArray()) {
                const TArraySizes& sizes = *type.getArraySizes();
                const int dims = sizes.getNumDims();
                for (int d = 0; d + 1 < dims; ++d) {
                    std::vector<std::string> longer;
                    for (const std::string& base : names)
                        for (int e = 0; e < std::max(1, sizes.getDimSize(d)); ++e)
                            longer.push_back(base + "[" + std::to_string(e) + "]");
                    names.swap(longer);
                }
                inner = uint32_t(std::max(1, sizes.getDimSize(dims - 1)));
            }
            for (size_t leaf = 0; leaf < names.size(); ++leaf) {
                auto it = std::find_if(out_->subroutineUniforms.begin(), out_->subroutineUniforms.end(),
                                       [&](const SubroutineUniformInfo& i) { return i.name == names[leaf]; });
                if (it == out_->subroutineUniforms.end()) {
                    SubroutineUniformInfo info;
                    info.name = names[leaf];
                    it = out_->subroutineUniforms.insert(it, info);
                }
                const uint32_t offset = uint32_t(leaf) * std::max(1u, inner);
                it->arraySize[s] = inner;
                it->active[s] = true;
                it->location[s] = location[k] + offset;
                it->row[s] = row[s] + offset;
                for (const SubroutineFunctionDecl* f : functions)
                    if (std::find(f->types.begin(), f->types.end(), u->type) != f->types.end())
                        it->compatible[s].push_back(f->index);
            }
            row[s] += rowsOf(type);
        }
    }
    return true;
}

// The leaf members of a block, named as GL names them.
void memberLeaves(const TType& type, const std::string& name, uint32_t offset, Packing packing, bool rowMajor,
                  uint32_t topSize, uint32_t topStride, std::vector<BlockMemberInfo>* out) {
    if (type.isArray() && (TType(type, 0).isStruct() || TType(type, 0).isArray())) {
        TType element(type, 0);
        const uint32_t stride = layoutOf(type, packing, rowMajor).stride;
        const int n = type.isUnsizedArray() ? 1 : type.getOuterArraySize();
        for (int k = 0; k < n; ++k)
            memberLeaves(element, name + "[" + std::to_string(k) + "]", offset + uint32_t(k) * stride, packing,
                         rowMajor, topSize, topStride, out);
        return;
    }
    if (type.isStruct() && !type.isArray()) {
        const std::vector<uint32_t> offsets = memberOffsets(type, packing, rowMajor);
        const TTypeList& members = *type.getStruct();
        for (size_t m = 0; m < members.size(); ++m)
            memberLeaves(*members[m].type, name + "." + members[m].type->getFieldName().c_str(), offset + offsets[m],
                         packing, rowMajorOf(*members[m].type, rowMajor), topSize, topStride, out);
        return;
    }
    BlockMemberInfo m;
    m.name = name;
    m.type = glType(type);
    if (type.isUnsizedArray()) m.type.arraySize = 0;
    m.offset = offset;
    if (type.isArray()) m.arrayStride = layoutOf(type, packing, rowMajor).stride;
    if (type.isMatrix()) {
        // An array's element: the matrix stride is the same for all.
        m.matrixStride = type.isArray() ? layoutOf(TType(type, 0), packing, rowMajor).stride
                                        : layoutOf(type, packing, rowMajor).stride;
        m.rowMajor = rowMajor;
    }
    m.topLevelArraySize = topSize;
    m.topLevelArrayStride = topStride;
    out->push_back(m);
}

void blockOfArray(TType* block);
std::string elementSuffix(const TType& type, uint32_t e);

bool Linker::blocks() {
    struct Found {
        std::string blockName;
        TIntermSymbol* sym;
        bool used[kLinkStages];
        bool keptWhole;
    };
    std::vector<Found> found[2];  // uniform, storage
    for (int s : kPipelineOrder)
        for (const std::string& name : stages_[s].order) {
            TIntermSymbol* sym = stages_[s].declared[name];
            const TStorageQualifier q = sym->getQualifier().storage;
            if (sym->getBasicType() != EbtBlock || (q != EvqUniform && q != EvqBuffer)) continue;
            std::vector<Found>& list = found[q == EvqBuffer ? 1 : 0];
            const std::string blockName = sym->getType().getTypeName().c_str();
            auto it = std::find_if(list.begin(), list.end(), [&](const Found& f) { return f.blockName == blockName; });
            if (it == list.end()) {
                list.push_back({blockName, sym, {}, false});
                it = list.end() - 1;
            } else if (!sameShape(it->sym->getType(), sym->getType())) {
                return fail("block \"" + blockName + "\" has different members in different shaders");
            }
            // A uniform block of the shared or std140 layout is active with
            // every member whether a stage reads it or not.
            const TLayoutPacking packing = sym->getQualifier().layoutPacking;
            it->keptWhole = it->keptWhole || (q == EvqUniform && (packing == ElpShared || packing == ElpStd140));
            it->used[s] = it->used[s] || stages_[s].used.count(name) > 0;
        }
    uint32_t constantBuffer = 1, view = 0;
    // Each stage numbers the constant buffers of the blocks it reads from
    // 1, so that a stage's blocks fit its own bindings whatever the other
    // stages read.
    uint32_t stageBuffer[kLinkStages];
    std::fill(stageBuffer, stageBuffer + kLinkStages, 1u);
    for (int kind = 0; kind < 2; ++kind)
        for (const Found& f : found[kind]) {
            if (!f.keptWhole && std::none_of(f.used, f.used + kLinkStages, [](bool b) { return b; })) continue;
            const TType& type = f.sym->getType();
            TType blockType;
            blockType.shallowCopy(type);
            blockOfArray(&blockType);
            const TQualifier& q = type.getQualifier();
            const Packing packing = packingOf(q);
            const bool rowMajor = q.layoutMatrix == ElmRowMajor;
            const std::string symbolName = f.sym->getName().c_str();
            const bool instanced = symbolName.compare(0, 5, "anon@") != 0;
            const std::string prefix = instanced ? f.blockName + "." : "";
            std::vector<BlockMemberInfo>& table = kind == 0 ? out_->blockUniforms : out_->bufferVariables;
            const uint32_t firstMember = uint32_t(table.size());
            const std::vector<uint32_t> offsets = memberOffsets(blockType, packing, rowMajor);
            const TTypeList& members = *blockType.getStruct();
            for (size_t m = 0; m < members.size(); ++m) {
                const TType& mt = *members[m].type;
                uint32_t topSize = 1, topStride = 0;
                if (kind == 1 && mt.isArray()) {
                    topSize = mt.isUnsizedArray() ? 0 : uint32_t(mt.getOuterArraySize());
                    topStride = layoutOf(mt, packing, rowMajorOf(mt, rowMajor)).stride;
                }
                memberLeaves(mt, prefix + mt.getFieldName().c_str(), offsets[m], packing, rowMajorOf(mt, rowMajor),
                             topSize, topStride, &table);
            }
            BlockInfo b;
            b.instanceName = instanced ? symbolName : "";
            b.binding = q.hasBinding() ? int32_t(q.layoutBinding) : -1;
            std::copy(f.used, f.used + kLinkStages, b.stageUsed);
            for (uint32_t k = firstMember; k < table.size(); ++k) b.members.push_back(k);
            // A storage block whose last member is unsized counts one of
            // its elements, as GL's minimum buffer size does.
            b.dataSize = layoutOf(blockType, packing, rowMajor).size;
            const uint32_t count = type.isArray() ? uint32_t(std::max(1, type.getCumulativeArraySize())) : 1;
            // Each element of an array of blocks is a block of its own, with
            // the next binding: a storage block's record is named after its
            // element ("B[1]") and stands for that one element.
            if (kind == 1) {
                out_->layout.storageBlock[f.blockName] = {view, count, b.dataSize};
                for (uint32_t e = 0; e < count; ++e) {
                    BlockInfo element = b;
                    element.name = f.blockName + elementSuffix(type, e);
                    if (b.binding >= 0) element.binding = b.binding + int32_t(e);
                    element.reg = view++;
                    out_->storageBlocks.push_back(element);
                }
                continue;
            }
            out_->layout.uniformBlock[f.blockName] = {constantBuffer, count, b.dataSize};
            for (int s = 0; s < kLinkStages; ++s)
                if (f.used[s]) out_->layout.stageUniformBlock[s][f.blockName] = {stageBuffer[s], count, b.dataSize};
            for (uint32_t e = 0; e < count; ++e) {
                BlockInfo element = b;
                element.name = f.blockName + elementSuffix(type, e);
                element.isArray = type.isArray();
                if (b.binding >= 0) element.binding = b.binding + int32_t(e);
                element.reg = constantBuffer++;
                for (int s = 0; s < kLinkStages; ++s)
                    element.stageReg[s] = f.used[s] ? stageBuffer[s] + e : element.reg;
                out_->uniformBlocks.push_back(element);
            }
            for (int s = 0; s < kLinkStages; ++s)
                if (f.used[s]) stageBuffer[s] += count;
        }
    out_->layout.firstCounterView = view;
    return true;
}

bool Linker::atomicCounters() {
    std::map<uint32_t, uint32_t> nextOffset;  // per binding
    std::map<std::string, bool> seen;
    for (int s : kPipelineOrder)
        for (const std::string& name : stages_[s].order) {
            TIntermSymbol* sym = stages_[s].declared[name];
            if (sym->getBasicType() != EbtAtomicUint || sym->getQualifier().storage != EvqUniform) continue;
            if (seen.count(name)) continue;
            seen[name] = true;
            bool used[kLinkStages];
            usedBy(name, used);
            const TType& type = sym->getType();
            const TQualifier& q = type.getQualifier();
            const uint32_t binding = q.hasBinding() ? q.layoutBinding : 0;
            // An array of arrays takes a word for each of its elements.
            const uint32_t elements = type.isArray() ? uint32_t(std::max(1, type.getCumulativeArraySize())) : 1;
            AtomicCounterInfo c;
            c.name = name;
            c.offset = q.hasOffset() ? uint32_t(q.layoutOffset) : nextOffset[binding];
            c.arraySize = type.isArray() ? uint32_t(std::max(1, type.getOuterArraySize())) : 0;
            c.words = elements;
            // Two counters of a buffer may not share a word.
            for (const AtomicCounterInfo& other : out_->atomicCounters) {
                if (out_->atomicBuffers[other.buffer].binding != binding) continue;
                const uint32_t otherEnd = other.offset + 4 * other.words;
                if (c.offset < otherEnd && other.offset < c.offset + 4 * elements)
                    return fail("the atomic counters \"" + other.name + "\" and \"" + name + "\" overlap in binding " +
                                std::to_string(binding));
            }
            std::copy(used, used + kLinkStages, c.stageUsed);
            nextOffset[binding] = c.offset + 4 * elements;
            auto buffer = std::find_if(out_->atomicBuffers.begin(), out_->atomicBuffers.end(),
                                       [&](const AtomicBufferInfo& b) { return b.binding == binding; });
            if (buffer == out_->atomicBuffers.end()) {
                AtomicBufferInfo b;
                b.binding = binding;
                b.reg = out_->layout.firstCounterView + uint32_t(out_->atomicBuffers.size());
                out_->atomicBuffers.push_back(b);
                buffer = out_->atomicBuffers.end() - 1;
            }
            c.buffer = uint32_t(buffer - out_->atomicBuffers.begin());
            buffer->dataSize = std::max(buffer->dataSize, c.offset + 4 * elements);
            for (int k = 0; k < kLinkStages; ++k) buffer->stageUsed[k] = buffer->stageUsed[k] || used[k];
            buffer->counters.push_back(uint32_t(out_->atomicCounters.size()));
            out_->layout.atomicCounter[name] = {buffer->reg, c.offset};
            out_->atomicCounters.push_back(c);
        }
    return atomicCounterLimits();
}

// The counters (array elements each) and counter buffers a stage uses, and
// those of the whole program, within the limits the driver reports. A limit
// of 0 is one the driver left unset (glslang's own defaults allow counters
// in the fragment and compute stages only): it is not checked.
bool Linker::atomicCounterLimits() {
    const TBuiltInResource& r = limits_;
    const struct {
        int counters, buffers;
    } perStage[kLinkStages] = {
        {r.maxVertexAtomicCounters, r.maxVertexAtomicCounterBuffers},
        {r.maxFragmentAtomicCounters, r.maxFragmentAtomicCounterBuffers},
        {r.maxComputeAtomicCounters, r.maxComputeAtomicCounterBuffers},
        {r.maxGeometryAtomicCounters, r.maxGeometryAtomicCounterBuffers},
        {r.maxTessControlAtomicCounters, r.maxTessControlAtomicCounterBuffers},
        {r.maxTessEvaluationAtomicCounters, r.maxTessEvaluationAtomicCounterBuffers},
    };
    int64_t allCounters = 0, allBuffers = 0;
    for (int s = 0; s < kLinkStages; ++s) {
        int64_t counters = 0, buffers = 0;
        for (const AtomicCounterInfo& c : out_->atomicCounters)
            if (c.stageUsed[s]) counters += c.words;
        for (const AtomicBufferInfo& b : out_->atomicBuffers)
            if (b.stageUsed[s]) ++buffers;
        if (perStage[s].counters > 0 && counters > perStage[s].counters)
            return fail(std::string("the ") + linkStageName(s) + " shader uses " + std::to_string(counters) +
                        " atomic counters, " + std::to_string(perStage[s].counters) + " allowed");
        if (perStage[s].buffers > 0 && buffers > perStage[s].buffers)
            return fail(std::string("the ") + linkStageName(s) + " shader uses " + std::to_string(buffers) +
                        " atomic counter buffers, " + std::to_string(perStage[s].buffers) + " allowed");
        allCounters += counters;
        allBuffers += buffers;
    }
    if (r.maxCombinedAtomicCounters > 0 && allCounters > r.maxCombinedAtomicCounters)
        return fail("the program's stages use " + std::to_string(allCounters) + " atomic counters, " +
                    std::to_string(r.maxCombinedAtomicCounters) + " allowed");
    if (r.maxCombinedAtomicCounterBuffers > 0 && allBuffers > r.maxCombinedAtomicCounterBuffers)
        return fail("the program's stages use " + std::to_string(allBuffers) + " atomic counter buffers, " +
                    std::to_string(r.maxCombinedAtomicCounterBuffers) + " allowed");
    return true;
}

// GLSL ES 3.00 and later refuse two attributes at one location whether the
// shader reads them or not.
bool Linker::esAttributesApart(const StageSymbols& vs) {
    if (vertexEsVersion_ < 300) return true;
    uint32_t taken = 0;
    for (const std::string& name : vs.order) {
        TIntermSymbol* sym = vs.declared.at(name);
        if (sym->getQualifier().storage != EvqVaryingIn || name.compare(0, 3, "gl_") == 0) continue;
        int32_t location = -1;
        auto bound = bindings_.attributes.find(name);
        if (sym->getQualifier().hasLocation())
            location = int32_t(sym->getQualifier().layoutLocation);
        else if (bound != bindings_.attributes.end())
            location = int32_t(bound->second);
        const GlType type = glType(sym->getType());
        const uint32_t slots = attributeSlots(type) * std::max(1u, type.arraySize);
        if (location < 0 || uint32_t(location) + slots > kGenericAttributes) continue;
        const uint32_t mask = ((1u << slots) - 1) << location;
        if (taken & mask) return fail("attributes overlap at location " + std::to_string(location));
        taken |= mask;
    }
    return true;
}

bool Linker::attributes() {
    if (!present_[kLinkVertex]) return true;
    const StageSymbols& vs = stages_[kLinkVertex];
    uint32_t taken = 0;  // generic locations bound explicitly or by the application
    struct Pending {
        AttributeInfo info;
        uint32_t slots;
    };
    std::vector<Pending> pending;
    if (!esAttributesApart(vs)) return false;
    for (const std::string& name : vs.order) {
        TIntermSymbol* sym = vs.declared.at(name);
        const TStorageQualifier q = sym->getQualifier().storage;
        if (q != EvqVaryingIn && q != EvqVertexId && q != EvqInstanceId) continue;
        if (!vs.used.count(name)) continue;
        AttributeInfo a;
        a.name = name;
        a.type = glType(sym->getType());
        if (sym->getQualifier().hasComponent()) a.component = sym->getQualifier().layoutComponent;
        const BuiltinAttribute* b = nullptr;
        for (const BuiltinAttribute& x : kBuiltinAttributes)
            if (name == x.name) b = &x;
        if (b) {
            a.kind = b->kind;
            a.index = b->index;
            a.reg = b->reg;
            a.location = b->slot;
            out_->layout.attribute[name] = b->reg;
            out_->attributes.push_back(a);
            continue;
        }
        if (name.compare(0, 3, "gl_") == 0) return fail("the vertex input " + name + " is not translated");
        const uint32_t slots = attributeSlots(a.type) * std::max(1u, a.type.arraySize);
        int32_t location = -1;
        auto bound = bindings_.attributes.find(name);
        if (sym->getQualifier().hasLocation())
            location = int32_t(sym->getQualifier().layoutLocation);
        else if (bound != bindings_.attributes.end())
            location = int32_t(bound->second);
        if (location >= 0) {
            if (uint32_t(location) + slots > kGenericAttributes)
                return fail("attribute \"" + name + "\" is bound past the last generic attribute");
            // Desktop GL lets attributes share locations (aliasing): the
            // application reads at most one of them on any path. GLSL ES
            // refuses it.
            const uint32_t mask = ((1u << slots) - 1) << location;
            if ((taken & mask) && !versions_[kLinkVertex])
                return fail("attributes overlap at location " + std::to_string(location));
            taken |= mask;
        }
        a.location = location;
        pending.push_back({a, slots});
    }
    // gl_Vertex is generic attribute 0 (its array is the same): the
    // locations the linker chooses leave it to gl_Vertex.
    if (vs.used.count("gl_Vertex")) taken |= 1u;
    for (Pending& p : pending) {
        if (p.info.location < 0) {
            // The lowest run of free locations.
            uint32_t at = 0;
            while (at + p.slots <= kGenericAttributes && (taken & (((1u << p.slots) - 1) << at))) ++at;
            if (at + p.slots > kGenericAttributes) return fail("too many vertex attributes");
            p.info.location = int32_t(at);
            taken |= ((1u << p.slots) - 1) << at;
        }
        p.info.index = p.info.reg = uint32_t(p.info.location);
        out_->attributes.push_back(p.info);
    }
    packAttributeRegisters();
    return true;
}

// The back end gives the inputs a vertex shader reads consecutive hardware
// input registers in the order of their registers, and the driver fetches
// each attribute into the register its location value names: the
// attributes take consecutive registers from 0 (generic ones first, by
// location, then the built-in arrays), a matrix or array one a row or
// element. The driver steps two registers a location through a double
// matrix or array, so each of its columns or elements starts two registers
// after the one before (a dvec2 column leaves the second unused). The
// system values keep registers of their own past them.
void Linker::packAttributeRegisters() {
    std::vector<AttributeInfo*> order;
    for (AttributeInfo& a : out_->attributes)
        if (a.location >= 0) order.push_back(&a);
    std::stable_sort(order.begin(), order.end(),
                     [](const AttributeInfo* x, const AttributeInfo* y) { return x->reg < y->reg; });
    // Generic attributes that share a location (aliasing) read the
    // register of the one placed there first.
    uint32_t next = 0;
    std::map<int32_t, uint32_t> atLocation;
    for (AttributeInfo* a : order) {
        const uint32_t slots = attributeSlots(a->type) * std::max(1u, a->type.arraySize);
        const uint32_t size =
            isWideType(a->type) && slots > 1 ? 2 * slots : a->type.rows * std::max(1u, a->type.arraySize);
        const bool generic = a->reg < kGenericAttributes;
        auto shared = generic ? atLocation.find(a->location) : atLocation.end();
        if (shared != atLocation.end()) {
            a->reg = shared->second;
            next = std::max(next, a->reg + size);
            continue;
        }
        a->reg = next;
        if (generic)
            for (uint32_t i = 0; i < slots; ++i)
                atLocation.emplace(a->location + int32_t(i), next + i * (size / slots));
        next += size;
    }
    for (const AttributeInfo& a : out_->attributes) out_->layout.attribute[a.name] = a.reg;
}

// Built-in varyings of the compatibility profile keep one name on both sides.
std::string varyingKey(const std::string& name) {
    if (name == "gl_FrontColor") return "gl_Color";
    if (name == "gl_FrontSecondaryColor") return "gl_SecondaryColor";
    return name;
}

// Stages whose inputs are arrays of their producer's outputs, one element
// a vertex: geometry and both tessellation stages; the control shader's
// own outputs are such arrays too.
bool perVertexInputs(int stage) {
    return stage == kLinkGeometry || stage == kLinkTessControl || stage == kLinkTessEvaluation;
}

// The elements of an interface block's type (beyond the vertices of a
// per-vertex stage): 0 for a single block, -1 for arrays of arrays.
// Elements of an array of blocks (of arrays, flattened); 0 for one block.
int blockElements(const TType& block) {
    if (!block.isArray()) return 0;
    return std::max(1, block.getCumulativeArraySize());
}

// The indices of element e of an array (of arrays, flattened with the last
// index running fastest) as GL names them: "[1][0]"; "" for no array.
std::string elementSuffix(const TType& type, uint32_t e) {
    if (!type.isArray()) return "";
    const TArraySizes& sizes = *type.getArraySizes();
    std::string suffix;
    for (int d = sizes.getNumDims() - 1; d >= 0; --d) {
        const uint32_t n = uint32_t(std::max(1, sizes.getDimSize(d)));
        suffix = "[" + std::to_string(e % n) + "]" + suffix;
        e /= n;
    }
    return suffix;
}

// The block an array of blocks (of arrays) holds.
void blockOfArray(TType* block) {
    while (block->isArray()) {
        const TType inner(*block, 0);
        block->shallowCopy(inner);
    }
}

// The type one vertex has of a per-vertex value.
void vertexElement(const TType& t, bool perVertex, TType* e) {
    if (perVertex && t.isArray())
        e->shallowCopy(TType(t, 0));
    else
        e->shallowCopy(t);
}

// Built-in inputs that are not varyings: system values of the stage, and
// the tessellation levels, which are patch constants.
bool systemInput(TBuiltInVariable b) {
    return b == EbvPrimitiveId || b == EbvInvocationId || b == EbvTessCoord || b == EbvPatchVertices ||
           b == EbvTessLevelOuter || b == EbvTessLevelInner || b == EbvLayer || b == EbvViewportIndex ||
           b == EbvSampleId || b == EbvSamplePosition || b == EbvSampleMask || b == EbvHelperInvocation;
}

// The register the fixed-function vertex stage writes a built-in varying
// to, or -1.
int32_t fixedFunctionRegister(const std::string& name) {
    if (name == "gl_Color") return kFixedColorRegister;
    if (name == "gl_SecondaryColor") return kFixedSecondaryColorRegister;
    if (name == "gl_BackColor") return kFixedColorRegister + 1;
    if (name == "gl_BackSecondaryColor") return kFixedSecondaryColorRegister + 1;
    if (name == "gl_TexCoord") return kFixedTexCoordRegister;
    if (name == "gl_FogFragCoord") return kFixedFogRegister;
    return -1;
}

// The leaves of a varying (its members that are no structs, each a varying
// of its own), with types that live as long as the varying's.
std::vector<std::pair<std::string, const TType*>> leavesOf(const std::string& name, const TType& type) {
    std::vector<std::pair<std::string, const TType*>> out;
    varyingLeaves(name, type, [&](const std::string& key, const TType& leaf) { out.emplace_back(key, &leaf); });
    return out;
}

void Linker::addOutputVarying(const std::string& key, const TType& type, bool flat, int producer, uint32_t* reg,
                              uint32_t* fixedEnd, bool aroundFixed, int32_t location) {
    const int32_t fixed = fixedFunctionRegister(key);
    if (fixed >= 0) {
        uint32_t at = uint32_t(fixed);
        addVarying(key, type, flat, producer, &at);
        *fixedEnd = std::max(*fixedEnd, at);
        return;
    }
    if (aroundFixed && *reg<kFixedRegistersEnd&& * reg + rowsOf(type)> kFixedColorRegister) *reg = kFixedRegistersEnd;
    addVarying(key, type, flat, producer, reg, location);
}

// Rows of 32-bit values share registers, each at the next components of
// a register of its interpolation that hold it whole; rows of 64-bit values
// keep registers of their own. A varying of several stages (the geometry
// stage's input and output of one name) has one place. A varying that a
// tessellation stage writes or reads keeps a register a row, in order, as
// the per-vertex arrays of those stages are addressed by whole registers.
void Linker::packVaryings() {
    uint32_t next = kFirstVaryingRegister;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> open;  // interpolation to its register and next component
    for (VaryingInfo& v : out_->varyings) {
        bool tessellation = false;
        for (int s : {int(kLinkTessControl), int(kLinkTessEvaluation)})
            tessellation = tessellation || v.producer == s || v.alsoProduced[s] || v.consumerReads[s];
        if (tessellation) {
            v.reg = next;
            next += v.type.rows * std::max(1u, v.type.arraySize);
            out_->layout.varying[v.name] = v.reg;
            continue;
        }
        std::vector<uint32_t> places;
        for (uint32_t n : v.rowWords) {
            if (v.wide) {
                places.push_back(next++ * 4);
                continue;
            }
            auto it = open.find(v.interpolation);
            if (it == open.end() || it->second.second + n > 4)
                it = open.insert_or_assign(v.interpolation, std::make_pair(next++, 0u)).first;
            places.push_back(it->second.first * 4 + it->second.second);
            it->second.second += n;
        }
        if (places.empty()) continue;
        v.packed = places;
        v.reg = places[0] / 4;
        out_->layout.varying[v.name] = v.reg;
        out_->layout.varyingPacked[v.name] = places;
    }
    out_->layout.varyingEnd = next;
}

int Linker::pickedBackColour(const std::string& name) const {
    if (!present_[kLinkFragment]) return -1;
    int last = -1;
    for (int s : {int(kLinkVertex), int(kLinkTessControl), int(kLinkTessEvaluation), int(kLinkGeometry)})
        if (present_[s]) last = s;
    if (last < 0) return -1;
    const char* read = name == "gl_BackColor" ? "gl_Color" : "gl_SecondaryColor";
    return stages_[last].used.count(name) && stages_[kLinkFragment].used.count(read) ? last : -1;
}

bool Linker::keepsBackColour(const std::string& name, int s) const {
    if (!stages_[s].used.count(name)) return false;
    return s != rasterStage() || pickedBackColour(name) == s || !present_[kLinkFragment] || captures(name, s);
}

int captureStage(const bool present[kLinkStages]);

bool Linker::captures(const std::string& name, int s) const {
    if (s != captureStage(present_)) return false;
    for (const std::string& v : bindings_.xfbVaryings)
        if (v == name || (v.size() > name.size() && v.compare(0, name.size(), name) == 0 && v[name.size()] == '['))
            return true;
    return false;
}

int Linker::rasterStage() const {
    int last = -1;
    for (int s : {int(kLinkVertex), int(kLinkTessControl), int(kLinkTessEvaluation), int(kLinkGeometry)})
        if (present_[s]) last = s;
    return last;
}

int Linker::clipVertexStage() const {
    int last = -1;
    for (int s : {int(kLinkVertex), int(kLinkTessControl), int(kLinkTessEvaluation), int(kLinkGeometry)})
        if (present_[s]) last = s;
    return last >= 0 && last != kLinkTessControl && stages_[last].used.count("gl_ClipVertex") ? last : -1;
}

// The fragment stage's gl_Color and gl_SecondaryColor are declared with the
// interpolation of the front and back colours its producer writes (GLSL
// 1.30): no qualifier and smooth differ.
bool Linker::interpolationAgrees(const std::string& name, const TQualifier& q, int producer) {
    if (name != "gl_Color" && name != "gl_SecondaryColor") return true;
    static const char* const kColours[2][2] = {{"gl_FrontColor", "gl_BackColor"},
                                               {"gl_FrontSecondaryColor", "gl_BackSecondaryColor"}};
    for (const char* colour : kColours[name == "gl_Color" ? 0 : 1]) {
        const StageSymbols& st = stages_[producer];
        auto it = st.declared.find(colour);
        if (it == st.declared.end() || !st.used.count(colour)) continue;
        if (colourInterpolation(producer, colour, it->second->getQualifier()) !=
            colourInterpolation(kLinkFragment, name, q))
            return fail("the fragment shader's " + name + " is declared with another interpolation than the " +
                        linkStageName(producer) + " shader's " + colour);
    }
    return true;
}

bool Linker::varyings() {
    uint32_t reg = kFirstVaryingRegister, patchReg = kFirstPatchRegister, fixedEnd = 0;
    // The patch outputs' leaves in their order, with the words of each row.
    struct PatchLeaf {
        std::string key;
        std::vector<uint32_t> words;
        bool wide;
    };
    std::vector<PatchLeaf> patchOrder;
    // The program's own varyings keep clear of the fixed-function registers
    // only where a stage writes a built-in one.
    bool aroundFixed = false;
    for (int s = 0; s < kLinkStages; ++s)
        for (const char* name : {"gl_FrontColor", "gl_FrontSecondaryColor", "gl_TexCoord", "gl_FogFragCoord"})
            aroundFixed = aroundFixed || (present_[s] && s != kLinkFragment && stages_[s].used.count(name));
    // Each stage's outputs take registers after the ones before; a
    // consumer reads the registers of its producer's outputs of the same
    // name. Patch outputs of the control shader have registers of their own.
    int producer = -1;
    struct Written {
        TType type;  // one vertex's
        bool flat;
        bool invariant = false;
    };
    std::map<std::string, Written> written, patches;
    std::vector<std::pair<std::string, std::string>> passedIn;  // declared name, output read
    auto remember = [](std::map<std::string, Written>& m, const std::string& key, const TType& type, bool flat,
                       bool invariant = false) {
        m[key].type.shallowCopy(type);
        m[key].flat = flat;
        m[key].invariant = invariant;
    };
    for (int s :
         {int(kLinkVertex), int(kLinkTessControl), int(kLinkTessEvaluation), int(kLinkGeometry), int(kLinkFragment)}) {
        if (!present_[s]) continue;
        const StageSymbols& st = stages_[s];
        const bool arrayed = perVertexInputs(s);
        if (s != kLinkVertex) {
            // The inputs against the producer's outputs.
            for (const std::string& declaredName : st.order) {
                TIntermSymbol* sym = st.declared.at(declaredName);
                if (sym->getQualifier().storage != EvqVaryingIn) continue;
                // The pass-through control stage's inputs are the outputs of
                // the same names without the suffix.
                const std::string name = passedInKey(s, declaredName);
                if (name != declaredName) passedIn.emplace_back(declaredName, name);
                // Before GLSL 4.20 a varying is invariant on both sides or
                // on neither, whether or not the consumer reads it.
                if (producer >= 0 && versions_[producer] && versions_[producer] < 420 && versions_[s] &&
                    versions_[s] < 420 && name.compare(0, 3, "gl_") != 0) {
                    auto it = written.find(name);
                    if (it != written.end() && it->second.invariant != sym->getQualifier().invariant)
                        return fail("\"" + name + "\" is invariant in only one of the " + linkStageName(producer) +
                                    " and " + linkStageName(s) + " shaders");
                }
                if (!st.used.count(declaredName)) continue;
                if (systemInput(sym->getQualifier().builtIn)) continue;
                // The fragment stage's clip distances: the registers the
                // stage before writes them to, or undefined values.
                if (sym->getQualifier().builtIn == EbvClipDistance || sym->getQualifier().builtIn == EbvCullDistance)
                    continue;
                if (sym->getQualifier().patch) {
                    // A patch input of the evaluation shader.
                    // A struct or a block: each of its leaves against the
                    // control shader's.
                    if (sym->getBasicType() == EbtBlock && sym->getType().isArray())
                        return fail("arrays of patch blocks are not translated (" + name + ")");
                    std::string error;
                    patchLeaves(name, sym->getType(), [&](const std::string& key, const TType& leaf) {
                        auto it = patches.find(key);
                        if (!error.empty()) return;
                        // The first stage of a separable program: a control
                        // shader of another program writes the patch, in
                        // the registers the pipeline's link gives it.
                        if (producer < 0 && it == patches.end()) {
                            out_->layout.patchVarying[key] = patchReg;
                            patchReg += rowsOf(leaf);
                            PatchLeaf p{key, {}, false};
                            p.words = rowWords(leaf, &p.wide);
                            patchOrder.push_back(p);
                            return;
                        }
                        if (it == patches.end())
                            error = "patch input \"" + key + "\" is not written by the tessellation control shader";
                        else if (!sameShape(it->second.type, leaf))
                            error = "\"" + key + "\" has different types in the tessellation shaders";
                    });
                    if (!error.empty()) return fail(error);
                    continue;
                }
                if (sym->getBasicType() == EbtBlock) {
                    if (isBuiltinBlock(sym->getType())) continue;
                    // A block's members against the producer's block of the
                    // same name; the per-vertex stages read an array of them.
                    const TType& type = sym->getType();
                    TType block;
                    vertexElement(type, arrayed, &block);
                    const int elements = blockElements(block);
                    blockOfArray(&block);
                    // The fragment stage's block of built-in varyings (the
                    // texture coordinates, colours and fog coordinate of the
                    // compatibility profile): its members are the built-in
                    // varyings of their own names, those the code reads.
                    const bool perFragment = s == kLinkFragment && isFragmentBuiltinBlock(block);
                    for (int k = 0; k < std::max(1, elements); ++k) {
                        for (const TTypeLoc& m : *block.getStruct()) {
                            const std::string field = m.type->getFieldName().c_str();
                            if (perFragment && !st.used.count(field)) continue;
                            const bool flat = m.type->getQualifier().flat || type.getQualifier().flat;
                            const std::string base =
                                perFragment ? varyingKey(field) : memberKey(block, *m.type, elements ? k : -1);
                            for (const auto& [key, leaf] : leavesOf(base, *m.type)) {
                                // Fed by the fixed-function vertex stage, or a
                                // colour the producer does not write: where
                                // the fixed-function stage writes it.
                                const int32_t fixed = perFragment ? fixedFunctionRegister(key) : -1;
                                if (fixed >= 0 && (producer < 0 || !written.count(key))) {
                                    uint32_t at = uint32_t(fixed);
                                    addVarying(key, *leaf, flat, s, &at);
                                    fixedEnd = std::max(fixedEnd, at);
                                    if (producer >= 0) writeDefault(producer, uint32_t(fixed), rowsOf(*leaf));
                                } else if (producer < 0) {
                                    if (s == kLinkFragment && reg < kFixedRegistersEnd &&
                                        reg + rowsOf(*leaf) > kFixedColorRegister)
                                        reg = kFixedRegistersEnd;
                                    addVarying(key, *leaf, flat, s, &reg);
                                } else {
                                    auto it = written.find(key);
                                    if (it == written.end())
                                        return fail(std::string(linkStageName(s)) + " shader input \"" + key +
                                                    "\" is not written by the " + linkStageName(producer) + " shader");
                                    if (!perFragment && !sameShape(it->second.type, *leaf))
                                        return fail("\"" + key + "\" has different types in the " +
                                                    linkStageName(producer) + " and " + linkStageName(s) + " shaders");
                                }
                                for (VaryingInfo& v : out_->varyings)
                                    if (v.name == key && (producer < 0 || v.producer == producer))
                                        v.consumerReads[s] = true;
                                if (s == kLinkFragment && producer >= 0) {
                                    TQualifier q = m.type->getQualifier();
                                    q.centroid = q.centroid || type.getQualifier().centroid;
                                    q.nopersp = q.nopersp || type.getQualifier().nopersp;
                                    q.sample = q.sample || type.getQualifier().sample;
                                    fragmentInterpolation(key, producer, q, *leaf, flat);
                                }
                            }
                        }
                    }
                    continue;
                }
                if (producer < 0) {
                    // A program whose first stage reads varyings (a
                    // separable one, or a fragment stage fed by the
                    // fixed-function vertex stage): the built-in varyings
                    // of the fragment stage lie where the fixed-function
                    // stage writes them, other inputs take registers in
                    // declaration order around those. A pipeline links the
                    // stages again into one program, which matches them up.
                    TType element;
                    vertexElement(sym->getType(), arrayed, &element);
                    const int32_t fixed = s == kLinkFragment ? fixedFunctionRegister(name) : -1;
                    if (fixed >= 0) {
                        uint32_t at = uint32_t(fixed);
                        addVarying(name, element, sym->getQualifier().flat, s, &at);
                        fixedEnd = std::max(fixedEnd, at);
                    } else {
                        const uint32_t rows = rowsOf(element);
                        if (s == kLinkFragment && reg < kFixedRegistersEnd && reg + rows > kFixedColorRegister)
                            reg = kFixedRegistersEnd;
                        const int32_t location =
                            sym->getQualifier().hasLocation() ? int32_t(sym->getQualifier().layoutLocation) : -1;
                        const uint32_t first = reg;
                        for (const auto& [key, leaf] : leavesOf(name, element))
                            addVarying(key, *leaf, sym->getQualifier().flat, s, &reg,
                                       location >= 0 ? location + int32_t(reg - first) : -1);
                    }
                    for (const auto& leaf : leavesOf(name, element))
                        for (VaryingInfo& v : out_->varyings)
                            if (v.name == leaf.first) v.consumerReads[s] = true;
                    continue;
                }
                // GLSL 1.10 and 1.20: a varying the fragment shader reads
                // must be written by the vertex shader, not only declared.
                if (s == kLinkFragment && producer == kLinkVertex && versions_[producer] && versions_[producer] < 130 &&
                    name.compare(0, 3, "gl_") != 0 && stages_[producer].declared.count(name) &&
                    !stages_[producer].used.count(name))
                    return fail("fragment shader input \"" + name +
                                "\" is declared but never written by the vertex shader");
                if (!interpolationAgrees(name, sym->getQualifier(), producer)) return false;
                TType element;
                vertexElement(sym->getType(), arrayed, &element);
                // A struct: each of its leaves against the producer's.
                for (const auto& [key, leaf] : leavesOf(name, element)) {
                    for (VaryingInfo& v : out_->varyings)
                        if (v.name == key && v.producer == producer) v.consumerReads[s] = true;
                    if (s == kLinkFragment) fragmentInterpolation(key, producer, sym->getQualifier(), *leaf, false);
                    if (key.compare(0, 3, "gl_") == 0 && out_->layout.varying.count(key)) continue;
                    auto it = written.find(key);
                    // A built-in varying the producer does not write (a
                    // colour it may write only the back one of, texture
                    // coordinates a point sprite replaces) is undefined: it
                    // is read where the fixed-function stage writes it.
                    if (it == written.end() && fixedFunctionRegister(key) >= 0) {
                        uint32_t at = uint32_t(fixedFunctionRegister(key));
                        addVarying(key, *leaf, sym->getQualifier().flat, s, &at);
                        fixedEnd = std::max(fixedEnd, at);
                        writeDefault(producer, uint32_t(fixedFunctionRegister(key)), rowsOf(*leaf));
                        continue;
                    }
                    if (it == written.end())
                        return fail(std::string(linkStageName(s)) + " shader input \"" + key +
                                    "\" is not written by the " + linkStageName(producer) + " shader");
                    const bool builtin = key.compare(0, 3, "gl_") == 0;
                    if (!builtin && !sameShape(it->second.type, *leaf))
                        return fail("\"" + key + "\" has different types in the " + linkStageName(producer) + " and " +
                                    linkStageName(s) + " shaders");
                    // Stages of separate programs need not agree: the
                    // consumer's interpolation holds.
                    if (!builtin && it->second.flat != sym->getQualifier().flat && !bindings_.interfaceMatch)
                        return fail("\"" + key + "\" has different interpolation in the " + linkStageName(producer) +
                                    " and " + linkStageName(s) + " shaders");
                    // Before GLSL 4.30 the stages agree on per-sample
                    // interpolation too.
                    if (!builtin && it->second.type.getQualifier().sample != sym->getQualifier().sample &&
                        versions_[s] && versions_[s] < 430 && versions_[producer] && versions_[producer] < 430)
                        return fail("\"" + key + "\" is sample-qualified in only one of the " +
                                    linkStageName(producer) + " and " + linkStageName(s) + " shaders");
                }
            }
        }
        if (s == kLinkFragment) break;
        written.clear();
        out_->layout.rasterLayerWritten = out_->layout.rasterViewportWritten = false;
        out_->layout.rasterPrimitiveWritten = false;
        out_->layout.clipVertexStage = clipVertexStage();
        out_->layout.clipVertexCaptured = clipVertexStage() >= 0 && captures("gl_ClipVertex", clipVertexStage());
        for (int k = 0; k < kLinkStages; ++k)
            if (present_[k] && (stages_[k].used.count("gl_ClipDistance") || stages_[k].used.count("gl_CullDistance")))
                out_->layout.clipDistanceStages |= 1u << k;
        for (int k = 0; k < kLinkStages; ++k)
            if (present_[k] && stages_[k].used.count("gl_CullDistance")) out_->layout.cullDistanceStages |= 1u << k;
        // The control shader's outputs are arrays of its vertices.
        const bool arrayedOut = s == kLinkTessControl;
        for (const std::string& name : st.order) {
            TIntermSymbol* sym = st.declared.at(name);
            if (sym->getQualifier().storage != EvqVaryingOut) continue;
            const TBuiltInVariable builtIn = sym->getQualifier().builtIn;
            outputStream_ = sym->getQualifier().hasStream() ? sym->getQualifier().layoutStream : 0;
            outputPlainPrefix_.clear();
            // The layer, the viewport index, the primitive id and the
            // tessellation levels have registers of their own.
            if (builtIn == EbvLayer && st.used.count(name)) out_->layout.rasterLayerWritten = true;
            if (builtIn == EbvViewportIndex && st.used.count(name)) out_->layout.rasterViewportWritten = true;
            if (builtIn == EbvPrimitiveId && st.used.count(name) && s != kLinkTessControl)
                out_->layout.rasterPrimitiveWritten = true;
            if (builtIn == EbvLayer || builtIn == EbvViewportIndex || builtIn == EbvPrimitiveId ||
                builtIn == EbvTessLevelOuter || builtIn == EbvTessLevelInner)
                continue;
            // The clip and cull distances have registers of their own.
            if (builtIn == EbvClipDistance || builtIn == EbvCullDistance) continue;
            if (name == "gl_BackColor" || name == "gl_BackSecondaryColor") {
                if (keepsBackColour(name, s)) {
                    addOutputVarying(name, sym->getType(), sym->getQualifier().flat, s, &reg, &fixedEnd, aroundFixed);
                    remember(written, name, sym->getType(), sym->getQualifier().flat);
                }
                continue;
            }
            if (name == "gl_ClipVertex") {
                // The stage before the fragment stage clips by it: the
                // program computes the clip distances itself. A stage
                // before that hands it on to the next; one whose
                // transform feedback captures it writes it too.
                if (st.used.count(name) && (s != clipVertexStage() || captures(name, s))) {
                    addOutputVarying(name, sym->getType(), false, s, &reg, &fixedEnd, aroundFixed);
                    remember(written, name, sym->getType(), false);
                }
                continue;
            }
            if (sym->getQualifier().patch) {
                // A struct or a block is a patch varying for each leaf, in
                // consecutive patch registers.
                const TType& type = sym->getType();
                if (type.getBasicType() == EbtBlock && type.isArray())
                    return fail("arrays of patch blocks are not translated (" + name + ")");
                patchLeaves(name, type, [&](const std::string& key, const TType& leaf) {
                    remember(patches, key, leaf, false);
                    out_->layout.patchVarying[key] = patchReg;
                    patchReg += rowsOf(leaf);
                    PatchLeaf p{key, {}, false};
                    p.words = rowWords(leaf, &p.wide);
                    patchOrder.push_back(p);
                });
                continue;
            }
            if (sym->getBasicType() == EbtBlock) {
                // The built-in output block: its colour and texture
                // coordinate members are varyings; position and point size
                // have registers of their own, other members fail where
                // they are written.
                TType block;
                vertexElement(sym->getType(), arrayedOut, &block);
                if (!isBuiltinBlock(block)) {
                    // A block of the program's own: each member a varying
                    // named by the block and the member (and the element,
                    // for an array of blocks).
                    const int elements = blockElements(block);
                    blockOfArray(&block);
                    if (!elements && IsAnonymous(sym->getName()))
                        outputPlainPrefix_ = std::string(block.getTypeName().c_str()) + ".";
                    for (int k = 0; k < std::max(1, elements); ++k) {
                        for (const TTypeLoc& m : *block.getStruct()) {
                            const bool flat = m.type->getQualifier().flat || block.getQualifier().flat;
                            const TQualifier& mq = m.type->getQualifier();
                            outputStream_ = mq.hasStream()                    ? mq.layoutStream
                                            : sym->getQualifier().hasStream() ? sym->getQualifier().layoutStream
                                                                              : 0;
                            for (const auto& [key, leaf] :
                                 leavesOf(memberKey(block, *m.type, elements ? k : -1), *m.type)) {
                                remember(written, key, *leaf, flat);
                                addOutputVarying(key, *leaf, flat, s, &reg, &fixedEnd, aroundFixed);
                            }
                        }
                    }
                    outputPlainPrefix_.clear();
                    continue;
                }
                for (const TTypeLoc& m : *block.getStruct()) {
                    const std::string member = m.type->getFieldName().c_str();
                    const bool varying = member == "gl_FrontColor" || member == "gl_FrontSecondaryColor" ||
                                         member == "gl_TexCoord" || member == "gl_FogFragCoord" ||
                                         ((member == "gl_BackColor" || member == "gl_BackSecondaryColor") &&
                                          keepsBackColour(member, s)) ||
                                         (member == "gl_ClipVertex" && (s != clipVertexStage() || captures(member, s)));
                    if (varying && st.used.count(member)) {
                        remember(written, varyingKey(member), *m.type, false);
                        addOutputVarying(varyingKey(member), *m.type, false, s, &reg, &fixedEnd, aroundFixed);
                    }
                }
                continue;
            }
            TType type;
            vertexElement(sym->getType(), arrayedOut, &type);
            // A struct is a varying for each leaf, in the locations after
            // the struct's own.
            const TQualifier& q = sym->getQualifier();
            const int32_t location = q.hasLocation() ? int32_t(q.layoutLocation) : -1;
            int32_t offset = 0;
            for (const auto& [key, leaf] : leavesOf(varyingKey(name), type)) {
                remember(written, key, *leaf, q.flat, q.invariant || invariantAll_[s]);
                addOutputVarying(key, *leaf, q.flat, s, &reg, &fixedEnd, aroundFixed,
                                 location >= 0 ? location + offset : -1);
                offset += int32_t(rowsOf(*leaf));
            }
        }
        // GLSL 1.10 to 1.40 declare no gl_ClipVertex output; the stage
        // that clips by it also writes it where it is captured.
        if (s == clipVertexStage() && captures("gl_ClipVertex", s) && !out_->layout.varying.count("gl_ClipVertex")) {
            const TType vector(EbtFloat, EvqVaryingOut, 4);
            addOutputVarying("gl_ClipVertex", vector, false, s, &reg, &fixedEnd, aroundFixed);
        }
        producer = s;
    }
    outputStream_ = 0;
    // The pass-through stage's inputs lie where the outputs they copy do.
    for (const auto& [declared, read] : passedIn) {
        const auto it = out_->layout.varying.find(read);
        if (it != out_->layout.varying.end()) out_->layout.varying[declared] = it->second;
    }
    out_->layout.varyingEnd = std::max(reg, fixedEnd);
    if (out_->layout.varyingEnd > kVaryingRegistersEnd && !fixedEnd && passedIn.empty()) packVaryings();
    if (patchReg > kPatchRegisters) {
        // A row a register leaves too few: rows of 32-bit values share
        // registers, each at the next components that hold it whole; rows
        // of doubles keep registers of their own.
        uint32_t r = kFirstPatchRegister, c = 0;
        for (const PatchLeaf& p : patchOrder) {
            std::vector<uint32_t>& places = out_->layout.patchPacked[p.key];
            for (uint32_t n : p.words) {
                if (c && (p.wide || c + n > 4)) ++r, c = 0;
                places.push_back(r * 4 + c);
                c += p.wide ? 4 : n;
                if (c == 4) ++r, c = 0;
            }
        }
        patchReg = r + (c ? 1 : 0);
        if (patchReg > kPatchRegisters)
            return fail("the tessellation control shader's patch outputs take " +
                        std::to_string((patchReg - kFirstPatchRegister) * 4) + " components, more than the " +
                        std::to_string((kPatchRegisters - kFirstPatchRegister) * 4) +
                        " the patch has beside its levels");
    }
    const StageSymbols& fs = stages_[kLinkFragment];
    for (const char* colour : {"gl_Color", "gl_SecondaryColor"}) {
        auto it = fs.declared.find(colour);
        if (present_[kLinkFragment] && it != fs.declared.end())
            out_->layout.shadeModelColour[colour] =
                colourInterpolation(kLinkFragment, colour, it->second->getQualifier()) == 0;
    }
    out_->fragmentPosition = fs.used.count("gl_FragCoord") > 0;
    out_->frontFacing = fs.used.count("gl_FrontFacing") > 0;
    return true;
}

bool Linker::outputs() {
    if (!present_[kLinkFragment]) return true;
    const StageSymbols& fs = stages_[kLinkFragment];
    int32_t next = 0;
    std::vector<uint32_t> firstComponent;  // of each output, by its component qualifier
    for (const std::string& name : fs.order) {
        TIntermSymbol* sym = fs.declared.at(name);
        const TStorageQualifier q = sym->getQualifier().storage;
        if (q != EvqVaryingOut && q != EvqFragColor) continue;
        OutputInfo o;
        o.name = name;
        o.type = glType(sym->getType());
        o.component = sym->getQualifier().hasComponent() ? sym->getQualifier().layoutComponent : 0;
        firstComponent.push_back(o.component);
        const TBuiltInVariable builtIn = sym->getQualifier().builtIn;
        if (q == EvqFragColor) {
            o.location = 0;
        } else if (builtIn == EbvSecondaryFragColorEXT || builtIn == EbvSecondaryFragDataEXT) {
            // GL ES's second-source colours: the second source of the first
            // draw buffer, as gl_FragColor and gl_FragData are its first.
            o.location = 0;
            o.index = 1;
        } else if (sym->getQualifier().hasLocation()) {
            o.location = int32_t(sym->getQualifier().layoutLocation);
            o.index = sym->getQualifier().hasIndex() ? sym->getQualifier().layoutIndex : 0;
        } else {
            auto bound = bindings_.fragmentData.find(name);
            if (bound != bindings_.fragmentData.end()) {
                o.location = int32_t(bound->second.first);
                o.index = bound->second.second;
            } else {
                o.location = -1;
            }
        }
        out_->outputs.push_back(o);
    }
    // An output the shader and the application place nowhere takes the
    // first locations no placed one holds (of either index).
    std::set<int32_t> placed;
    for (const OutputInfo& o : out_->outputs)
        for (int32_t k = 0; o.location >= 0 && k < int32_t(std::max(1u, o.type.arraySize)); ++k)
            placed.insert(o.location + int32_t(o.index) + k);
    // gl_SampleMask takes a register past every colour output's: it is no
    // draw buffer's.
    auto isCoverage = [](const OutputInfo& o) { return o.name == "gl_SampleMask"; };
    for (int pass = 0; pass < 2; ++pass)
        for (OutputInfo& o : out_->outputs) {
            if (o.location >= 0 || isCoverage(o) != (pass == 1)) continue;
            if (pass == 1) next = std::max(next, placed.empty() ? 0 : *placed.rbegin() + 1);
            const int32_t size = int32_t(std::max(1u, o.type.arraySize));
            auto freeAt = [&](int32_t at) {
                for (int32_t k = 0; k < size; ++k)
                    if (placed.count(at + k)) return false;
                return true;
            };
            while (!freeAt(next)) ++next;
            o.location = next;
            for (int32_t k = 0; k < size; ++k) placed.insert(next + k);
        }
    // Each output takes its locations of its index: within the draw buffers
    // (the second-source colours within the dual-source ones), none shared.
    // A second-source colour is the pixel's colour output after its
    // location's, which no output of index 0 may take as well.
    const int32_t drawBuffers = std::max(1, limits_.maxDrawBuffers);
    constexpr int32_t kDualSourceBuffers = 1;
    // The components each colour output register holds, and the output that
    // took each first.
    std::map<int32_t, std::pair<uint32_t, std::string>> registers;
    for (size_t n = 0; n < out_->outputs.size(); ++n) {
        const OutputInfo& o = out_->outputs[n];
        if (o.name == "gl_FragColor" || o.name == "gl_FragData") continue;
        if (isCoverage(o)) {
            out_->layout.fragmentOutput[o.name] = uint32_t(o.location);
            continue;
        }
        const uint32_t components = std::min(4u, std::max(1u, o.type.components));
        const uint32_t mask = ((1u << components) - 1) << std::min(3u, firstComponent[n]);
        const int32_t size = int32_t(std::max(1u, o.type.arraySize));
        if (o.index > 1) return fail("the fragment output \"" + o.name + "\" has index " + std::to_string(o.index));
        const int32_t limit = o.index ? kDualSourceBuffers : drawBuffers;
        if (o.location + size > limit)
            return fail("the fragment output \"" + o.name + "\" at location " + std::to_string(o.location) +
                        (o.index ? " index 1" : "") + " lies past the " + std::to_string(limit) +
                        (o.index ? " dual-source" : "") + " draw buffers");
        for (int32_t k = 0; k < size; ++k) {
            const int32_t reg = o.location + int32_t(o.index) + k;
            auto taken = registers.emplace(reg, std::make_pair(mask, o.name));
            const bool shared = !taken.second && (taken.first->second.first & mask);
            if (!taken.second) taken.first->second.first |= mask;
            if (shared)
                return fail("the fragment outputs \"" + taken.first->second.second + "\" and \"" + o.name +
                            (o.index
                                 ? "\" (a second-source colour, the pixel's colour output " + std::to_string(reg) + ")"
                                 : "\"") +
                            " share a location");
        }
        out_->layout.fragmentOutput[o.name] = uint32_t(o.location) + o.index;
    }
    return true;
}

void Linker::stageLayouts(const TIntermediate* const trees[kLinkStages]) {
    StageLayouts& l = out_->stages;
    if (const TIntermediate* cs = trees[kLinkCompute])
        for (int k = 0; k < 3; ++k) l.localSize[k] = cs->getLocalSize(k);
    if (const TIntermediate* gs = trees[kLinkGeometry]) {
        l.geometryInput = primitiveCode(gs->getInputPrimitive());
        l.geometryOutput = primitiveCode(gs->getOutputPrimitive());
        l.geometryMaxVertices = uint32_t(gs->getVertices());
        l.geometryInvocations = uint32_t(std::max(1, gs->getInvocations()));
    }
    if (const TIntermediate* fs = trees[kLinkFragment]) {
        // blend_support_all_equations stands for every one of them.
        const unsigned declared = fs->getBlendEquations();
        constexpr unsigned kEvery = (1u << EBlendAllEquations) - 1;
        l.fragmentBlendSupport = (declared >> EBlendAllEquations & 1) ? kEvery : declared & kEvery;
    }
    ProgramLayout& p = out_->layout;
    if (const TIntermediate* tcs = trees[kLinkTessControl]) {
        l.tessOutputVertices = uint32_t(std::max(0, tcs->getVertices()));
        p.tessControlPoints = l.tessOutputVertices;
    }
    if (const TIntermediate* tes = trees[kLinkTessEvaluation]) {
        tessellationCodes(*tes, &l);
        const TLayoutGeometry mode = tes->getInputPrimitive();
        const TVertexSpacing spacing = tes->getVertexSpacing();
        p.tessDomain = mode == ElgQuads      ? sm4::kDomainQuad
                       : mode == ElgIsolines ? sm4::kDomainIsoline
                                             : sm4::kDomainTriangle;
        p.tessPartitioning = spacing == EvsFractionalOdd    ? sm4::kPartitionFractionalOdd
                             : spacing == EvsFractionalEven ? sm4::kPartitionFractionalEven
                                                            : sm4::kPartitionInteger;
        p.tessOutputPrimitive = l.tessPointMode       ? sm4::kOutputPoint
                                : mode == ElgIsolines ? sm4::kOutputLine
                                : l.tessOrder == 1    ? sm4::kOutputTriangleCw
                                                      : sm4::kOutputTriangleCcw;
    }
}

bool Linker::layout(const TIntermediate* const trees[kLinkStages]) {
    for (int s = 0; s < kLinkStages; ++s) {
        present_[s] = trees[s] != nullptr;
        if (trees[s]) stages_[s] = collect(*trees[s]);
        if (trees[s] && trees[s]->getProfile() != EEsProfile) versions_[s] = trees[s]->getVersion();
    }
    if (trees[kLinkVertex] && trees[kLinkVertex]->getProfile() == EEsProfile)
        vertexEsVersion_ = trees[kLinkVertex]->getVersion();
    stageLayouts(trees);
    if (!uniforms() || !blocks() || !atomicCounters() || !vertexStreams(trees[kLinkGeometry])) return false;
    imageViews();
    interfaceResources();
    return attributes() && varyings() && outputs();
}

// A geometry shader's outputs of streams other than 0: only with points
// out, and never read by the fragment shader (only stream 0 is drawn).
bool Linker::vertexStreams(const TIntermediate* geometry) {
    if (!geometry) return true;
    const StageSymbols& fs = stages_[kLinkFragment];
    for (const auto& [name, sym] : stages_[kLinkGeometry].declared) {
        const TQualifier& q = sym->getQualifier();
        if (q.storage != EvqVaryingOut || !q.hasStream() || q.layoutStream == 0) continue;
        if (geometry->getOutputPrimitive() != ElgPoints)
            return fail("the geometry shader writes stream " + std::to_string(q.layoutStream) +
                        ", whose output primitive is not points");
        if (present_[kLinkFragment] && fs.declared.count(name) && fs.used.count(name))
            return fail("the fragment shader reads \"" + name + "\", an output of the geometry shader's stream " +
                        std::to_string(q.layoutStream));
    }
    return true;
}

// The driver binds each stage's image uniforms, every one of the program in
// link order (those the stage does not use too), to the storage slots after
// the stage's uniform storage (its banks: the first where it reads
// default-block or subroutine uniforms, and those of the uniform blocks it
// reads, numbered from 1) and the storage views it binds for the blocks and
// atomic-counter buffers the stage uses: the views the stage's code names.
void Linker::imageViews() {
    std::vector<bool> placed(out_->images.size());
    for (int s = 0; s < kLinkStages; ++s) {
        uint32_t view = 0;
        for (const UniformInfo& u : out_->uniforms)
            if (u.stageUsed[s]) view = out_->layout.uniformBank[s] + 1;
        for (const SubroutineUniformInfo& u : out_->subroutineUniforms)
            if (u.active[s]) view = 1;
        for (const auto& [name, place] : out_->layout.stageUniformBlock[s])
            view = std::max(view, place.reg + place.count);
        std::set<uint32_t> storageViews;
        for (const BlockInfo& b : out_->storageBlocks)
            if (b.stageUsed[s]) {
                view += b.arraySize;
                storageViews.insert(b.reg);
            }
        for (const AtomicBufferInfo& b : out_->atomicBuffers)
            if (b.stageUsed[s]) {
                ++view;
                storageViews.insert(b.reg);
            }
        // The driver also counts a storage view for each uniform block
        // whose bank has the number of a storage view the code reaches.
        for (const auto& [name, place] : out_->layout.stageUniformBlock[s])
            for (uint32_t k = 0; k < place.count; ++k) view += storageViews.count(place.reg + k) ? 1u : 0u;
        for (size_t k = 0; k < out_->images.size(); ++k) {
            ImageInfo& image = out_->images[k];
            // The record's view is that of the first stage using it.
            if (image.stageUsed[s] && !placed[k]) {
                image.reg = view;
                placed[k] = true;
            }
            // The first of the innermost arrays of an array of arrays names
            // the variable's views.
            out_->layout.image[s].emplace(image.name.substr(0, image.name.find('[')), view);
            view += std::max(1u, image.type.arraySize);
        }
    }
}

// The inputs and outputs the resource queries list beside the varyings:
// the built-in ones each vertex-processing stage reads or writes (a
// vertex shader's inputs are its attributes) and the patch varyings.
void Linker::interfaceResources() {
    for (int s : {int(kLinkVertex), int(kLinkTessControl), int(kLinkTessEvaluation), int(kLinkGeometry)}) {
        if (!present_[s]) continue;
        const StageSymbols& st = stages_[s];
        auto add = [&](const std::string& name, const GlType& type, bool output, bool patch) {
            InterfaceResourceInfo r;
            r.name = name;
            r.type = type;
            r.stage = s;
            r.output = output;
            r.patch = patch;
            out_->interfaceResources.push_back(r);
        };
        const auto tessLevel = [](const std::string& name) {
            return name == "gl_TessLevelOuter" || name == "gl_TessLevelInner";
        };
        for (const auto& [name, type] : st.builtinOutputs) add(name, type, true, tessLevel(name));
        if (s != kLinkVertex)
            for (const auto& [name, type] : st.builtinInputs) add(name, type, false, tessLevel(name));
        for (const std::string& name : st.order) {
            const TIntermSymbol* sym = st.declared.at(name);
            const TQualifier& q = sym->getQualifier();
            const bool output = q.storage == EvqVaryingOut;
            if (name.compare(0, 3, "gl_") == 0 || sym->getBasicType() == EbtBlock ||
                (!output && q.storage != EvqVaryingIn))
                continue;
            const TType& type = sym->getType();
            if (q.patch) {
                for (const auto& [key, leaf] : leavesOf(name, type)) add(key, glType(*leaf), output, true);
                continue;
            }
            const bool perVertex = (!output && s != kLinkVertex) || (output && s == kLinkTessControl);
            if (!perVertex || !type.isArray() || type.isStruct() || type.getArraySizes()->getNumDims() != 1) continue;
            (output ? out_->vertexArrayOutputs : out_->vertexArrayInputs)[s][name] =
                uint32_t(std::max(1, type.getOuterArraySize()));
        }
    }
}

// The stage whose outputs transform feedback captures: the last one in
// front of the rasteriser; -1 without one.
int captureStage(const bool present[kLinkStages]) {
    if (present[kLinkGeometry]) return kLinkGeometry;
    if (present[kLinkTessEvaluation]) return kLinkTessEvaluation;
    if (present[kLinkVertex]) return kLinkVertex;
    return -1;
}

// "name" or "name[k]": the name without its subscript, and the subscript
// (-1 without one); false for a subscript that is not a number.
bool splitSubscript(const std::string& name, std::string* base, int64_t* index) {
    *base = name;
    *index = -1;
    if (name.empty() || name.back() != ']') return true;
    const size_t open = name.rfind('[');
    if (open == std::string::npos || open == 0 || open + 2 >= name.size() || open + 12 < name.size()) return false;
    int64_t k = 0;
    for (size_t i = open + 1; i + 1 < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        k = k * 10 + (name[i] - '0');
    }
    *base = name.substr(0, open);
    *index = k;
    return true;
}

// Double types (the driver's codes 25-37) take two words a double: a
// column of one or two doubles one register, of three or four two (all four
// words of the first, the rest of the second).
bool isDoubleCode(uint32_t code) { return code >= 25 && code <= 37; }

// The 32-bit components of one element of a captured type.
uint32_t elementComponents(const GlType& t) {
    if (!isDoubleCode(t.code)) return t.rows * t.components;
    const uint32_t columns = t.rows / (t.components > 2 ? 2 : 1);
    return 2 * t.components * columns;
}

// The components captured of each register of a type: four bits a register,
// the two registers of a double column in the low two nibbles.
uint32_t captureMasks(const GlType& t) {
    if (!isDoubleCode(t.code)) return (1u << t.components) - 1;
    if (t.components <= 2) return (1u << (2 * t.components)) - 1;
    return 0xFu | ((1u << (2 * (t.components - 2))) - 1) << 4;
}

// The capture of a varying whose rows share registers (rows `first` on, as
// many as the capture takes): one row at its components, or rows that each
// still begin a register of their own, one after another.
bool capturePacked(const VaryingInfo& info, uint32_t first, XfbOutputInfo* o) {
    if (info.packed.empty()) return true;
    const uint32_t rows = o->registerCount;
    if (first + rows > info.packed.size()) return false;
    o->firstRegister = info.packed[first] / 4;
    if (rows == 1) {
        o->componentMask <<= info.packed[first] % 4;
        return o->componentMask <= 0xF;
    }
    for (uint32_t k = 0; k < rows; ++k)
        if (info.packed[first + k] != (o->firstRegister + k) * 4) return false;
    return true;
}

// The declarations of a stage's tree (the linker objects).
const TIntermSequence* linkerObjects(const TIntermediate& tree) {
    TIntermAggregate* root = tree.getTreeRoot() ? tree.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root || root->getSequence().empty()) return nullptr;
    TIntermAggregate* last = root->getSequence().back()->getAsAggregate();
    return last && last->getOp() == EOpLinkerObjects ? &last->getSequence() : nullptr;
}

// The driver's vertex streams (GL_MAX_VERTEX_STREAMS): a geometry output
// naming a stream past them is a compile error. glslang does not check it.
constexpr uint32_t kVertexStreams = 4;

// The first stream past the driver's that a geometry shader's outputs name;
// 0 when every one names a stream there is.
uint32_t streamPastTheLimit(const TIntermediate& tree) {
    const TIntermSequence* objects = linkerObjects(tree);
    if (!objects) return 0;
    for (TIntermNode* n : *objects) {
        const TIntermSymbol* s = n->getAsSymbolNode();
        if (!s || s->getQualifier().storage != EvqVaryingOut) continue;
        const TQualifier& q = s->getQualifier();
        if (q.hasStream() && q.layoutStream >= kVertexStreams) return q.layoutStream;
    }
    return 0;
}

// The first uniform block whose binding (for an array, its last element's)
// is not below GL_MAX_UNIFORM_BUFFER_BINDINGS, as the error's text; empty
// when every one's is. glslang checks only samplers, images and atomic
// counters. Storage blocks are not held to theirs: their binding points are
// no more than a stage's blocks, and programs bind arrays of as many blocks
// past binding 0 with only the first elements in use.
std::string blockBindingPastTheLimit(const TIntermediate& tree, const BlockBindingLimits& limits) {
    const TIntermSequence* objects = linkerObjects(tree);
    if (!objects) return {};
    for (TIntermNode* n : *objects) {
        const TIntermSymbol* s = n->getAsSymbolNode();
        if (!s || s->getBasicType() != EbtBlock || !s->getQualifier().hasBinding()) continue;
        const TQualifier& q = s->getQualifier();
        if (q.storage != EvqUniform) continue;
        const TType& type = s->getType();
        const int64_t elements = type.isSizedArray() ? int64_t(type.getCumulativeArraySize()) : 1;
        const int64_t last = int64_t(q.layoutBinding) + std::max<int64_t>(elements, 1) - 1;
        if (last < int64_t(limits.uniformBuffers)) continue;
        return "'binding' : uniform block binding " + std::to_string(last) +
               " is not less than GL_MAX_UNIFORM_BUFFER_BINDINGS (" + std::to_string(limits.uniformBuffers) + ")";
    }
    return {};
}

// Whether the stage declares what transform feedback captures: an output,
// or a member of an output block, with an xfb_offset.
bool declaresCapture(const TIntermediate& tree) {
    const TIntermSequence* objects = linkerObjects(tree);
    if (!objects) return false;
    for (TIntermNode* n : *objects) {
        const TIntermSymbol* s = n->getAsSymbolNode();
        if (!s || s->getQualifier().storage != EvqVaryingOut) continue;
        if (s->getQualifier().hasXfbOffset()) return true;
        if (s->getBasicType() == EbtBlock)
            for (const TTypeLoc& m : *s->getType().getStruct())
                if (m.type->getQualifier().hasXfbOffset()) return true;
    }
    return false;
}

// The outputs the stage's xfb_buffer, xfb_offset and xfb_stride qualifiers
// capture, in declaration order, each where its qualifiers place it; a
// buffer without a declared stride has the record its outputs end in.
bool captureDeclaredOutputs(const TIntermediate& tree, int stage, LinkedProgram* out,
                            const std::function<bool(const std::string&)>& fail) {
    constexpr uint32_t kBuffers = 4;
    struct Declared {
        std::string name;
        uint32_t buffer, offset;
        bool follows;  // a leaf of a struct after its first: where the one before ends
    };
    std::vector<Declared> declared;
    // A struct output (of arrays of structs) is captured leaf by leaf, each
    // where the one before ends, the first at the declared offset.
    std::function<void(const TType&, const std::string&, uint32_t, uint32_t)> leaves =
        [&](const TType& type, const std::string& name, uint32_t buffer, uint32_t offset) {
            if (type.isArray() && (TType(type, 0).isStruct() || TType(type, 0).isArray())) {
                const TType element(type, 0);
                for (int k = 0; k < std::max(1, type.getOuterArraySize()); ++k)
                    leaves(element, name + "[" + std::to_string(k) + "]", buffer, offset);
                return;
            }
            if (type.isStruct() && !type.isArray()) {
                for (const TTypeLoc& m : *type.getStruct())
                    leaves(*m.type, name + "." + m.type->getFieldName().c_str(), buffer, offset);
                return;
            }
            declared.push_back({name, buffer, offset, true});
        };
    auto bufferOf = [](const TQualifier& q, const TQualifier& block) {
        if (q.hasXfbBuffer()) return q.layoutXfbBuffer;
        return block.hasXfbBuffer() ? block.layoutXfbBuffer : 0u;
    };
    for (TIntermNode* n : *linkerObjects(tree)) {
        const TIntermSymbol* s = n->getAsSymbolNode();
        if (!s || s->getQualifier().storage != EvqVaryingOut) continue;
        const TQualifier& q = s->getQualifier();
        if (s->getBasicType() != EbtBlock) {
            if (!q.hasXfbOffset()) continue;
            if (s->getType().isStruct() || (s->getType().isArray() && TType(s->getType(), 0).isStruct())) {
                const size_t at = declared.size();
                leaves(s->getType(), s->getName().c_str(), bufferOf(q, q), q.layoutXfbOffset);
                if (at < declared.size()) declared[at].follows = false;
            } else {
                declared.push_back({s->getName().c_str(), bufferOf(q, q), q.layoutXfbOffset, false});
            }
            continue;
        }
        bool any = false;
        for (const TTypeLoc& m : *s->getType().getStruct()) any |= m.type->getQualifier().hasXfbOffset();
        if (!any) continue;
        if (isBuiltinBlock(s->getType())) return fail("capturing members of gl_PerVertex is not translated");
        if (s->getType().isArray()) return fail("capturing an array of blocks is not translated");
        for (const TTypeLoc& m : *s->getType().getStruct()) {
            const TQualifier& mq = m.type->getQualifier();
            if (!mq.hasXfbOffset()) continue;
            declared.push_back({memberKey(s->getType(), *m.type, -1), bufferOf(mq, q), mq.layoutXfbOffset, false});
        }
    }
    uint32_t ends[kBuffers] = {};
    uint32_t previousEnd = 0;
    for (Declared& d : declared) {
        if (d.buffer >= kBuffers)
            return fail("\"" + d.name + "\" is captured into buffer " + std::to_string(d.buffer) + ", past the " +
                        std::to_string(kBuffers) + " buffers");
        XfbOutputInfo o;
        o.name = d.name;
        bool found = false;
        const VaryingInfo* info = nullptr;
        for (const VaryingInfo& v : out->varyings) {
            if (v.name != d.name || v.producer != stage) continue;
            o.type = v.type;
            o.firstRegister = v.reg;
            o.stream = v.stream;
            info = &v;
            found = true;
            break;
        }
        if (!found) return fail("\"" + d.name + "\" is not an output the " + linkStageName(stage) + " shader writes");
        o.registerCount = o.type.rows * std::max(1u, o.type.arraySize);
        o.componentMask = captureMasks(o.type);
        if (!capturePacked(*info, 0, &o))
            return fail("capturing \"" + d.name +
                        "\", whose rows share registers with other varyings, is not translated");
        if (d.follows) d.offset = isDoubleCode(o.type.code) ? (previousEnd + 7) & ~7u : previousEnd;
        previousEnd = d.offset + 4 * elementComponents(o.type) * std::max(1u, o.type.arraySize);
        ends[d.buffer] = std::max(ends[d.buffer], previousEnd);
        XfbEntryInfo e;
        e.buffer = d.buffer;
        e.offset = d.offset;
        e.output = uint32_t(out->xfbOutputs.size());
        out->xfbOutputs.push_back(o);
        out->xfbEntries.push_back(e);
    }
    for (XfbEntryInfo& e : out->xfbEntries) {
        const unsigned stride = tree.getXfbStride(int(e.buffer));
        e.stride = stride != TQualifier::layoutXfbStrideEnd ? stride : ends[e.buffer];
    }
    out->xfbFromShader = true;
    return true;
}

// The outputs the application asked to capture, in the registers the
// captured stage writes them to, and where each goes in the buffers. A
// stage that declares its capture with xfb_offset qualifiers is captured
// as it declares, and the names are not used.
// The clip or cull distances (`which`) a stage declares it writes
// (gl_ClipDistance or gl_CullDistance on its own or in the output block),
// or with `inputs` those it reads on its own (the fragment stage's); 0 for
// none.
// An array not sized yet counts the elements its uses reach past the
// first (glslang gives an unused one an implicit size of one).
int elementsOf(const TType& type) {
    if (!type.isArray()) return 0;
    if (type.isSizedArray()) return std::max(0, type.getOuterArraySize());
    const int implicit = type.getImplicitArraySize();
    return implicit > 1 ? implicit : 0;
}

int distanceCount(const TIntermediate& tree, TBuiltInVariable which, bool inputs = false) {
    const TIntermSequence* objects = linkerObjects(tree);
    for (size_t k = 0; objects && k < objects->size(); ++k) {
        const TIntermSymbol* sym = (*objects)[k]->getAsSymbolNode();
        if (!sym || sym->getQualifier().storage != (inputs ? EvqVaryingIn : EvqVaryingOut)) continue;
        if (sym->getQualifier().builtIn == which) return elementsOf(sym->getType());
        if (sym->getBasicType() != EbtBlock || inputs) continue;
        for (const TTypeLoc& m : *sym->getType().getStruct())
            if (m.type->getQualifier().builtIn == which) return elementsOf(*m.type);
    }
    return 0;
}

int clipDistanceCount(const TIntermediate& tree) { return distanceCount(tree, EbvClipDistance); }

// Whether a stage's code names a built-in output (which it then writes).
bool declaresBuiltInOutput(const TIntermediate& tree, TBuiltInVariable which) {
    class Finder : public TIntermTraverser {
    public:
        explicit Finder(TBuiltInVariable b) : which(b) {}
        void visitSymbol(TIntermSymbol* s) override {
            found |= s->getQualifier().storage == EvqVaryingOut && s->getQualifier().builtIn == which;
        }
        TBuiltInVariable which;
        bool found = false;
    } finder(which);
    if (TIntermNode* root = tree.getTreeRoot()) root->traverse(&finder);
    return finder.found;
}

// The clip and cull distances of a stage share the places of one set: an
// error where its two arrays (written, or the fragment stage's read) hold
// more elements together than gl_MaxCombinedClipAndCullDistances. glslang
// checks each array against its own limit only.
std::string distancesPastTheLimit(const TIntermediate& tree, bool fragment, const TBuiltInResource& limits) {
    const int clip = distanceCount(tree, EbvClipDistance, fragment);
    const int cull = distanceCount(tree, EbvCullDistance, fragment);
    const int limit = limits.maxCombinedClipAndCullDistances;
    if (limit <= 0 || clip + cull <= limit) return std::string();
    return "gl_ClipDistance and gl_CullDistance hold " + std::to_string(clip + cull) +
           " elements together, more than gl_MaxCombinedClipAndCullDistances (" + std::to_string(limit) + ")";
}

// The array sizes of output `name` of a stage as declared, outermost first;
// empty for none or no array.
std::vector<uint32_t> declaredArraySizes(const TIntermediate* tree, const std::string& name) {
    std::vector<uint32_t> sizes;
    if (!tree) return sizes;
    for (TIntermNode* n : *linkerObjects(*tree)) {
        const TIntermSymbol* s = n->getAsSymbolNode();
        if (!s || s->getQualifier().storage != EvqVaryingOut || name != s->getName().c_str()) continue;
        const TArraySizes* a = s->getType().getArraySizes();
        for (int d = 0; a && d < a->getNumDims(); ++d) sizes.push_back(uint32_t(std::max(1, a->getDimSize(d))));
        break;
    }
    return sizes;
}

bool captureOutputs(const LinkBindings& bindings, const TBuiltInResource& limits,
                    const TIntermediate* const trees[kLinkStages], LinkedProgram* out, std::string* log) {
    auto fail = [log](const std::string& message) {
        *log += "ERROR: Linking: transform feedback: " + message + "\n";
        return false;
    };
    const int stage = captureStage(out->present);
    if (stage >= 0 && trees[stage] && declaresCapture(*trees[stage])) {
        out->xfbStage = stage;
        return captureDeclaredOutputs(*trees[stage], stage, out, fail);
    }
    const std::vector<std::string>& names = bindings.xfbVaryings;
    if (names.empty()) return true;
    if (stage < 0) return fail("the program has no vertex, tessellation evaluation or geometry shader to capture");
    out->xfbStage = stage;
    constexpr uint32_t kBuffers = 4;
    const bool separate = bindings.xfbSeparate;
    if (separate && names.size() > kBuffers)
        return fail(std::to_string(names.size()) + " separate outputs, more than the " + std::to_string(kBuffers) +
                    " buffers");
    uint32_t buffer = 0, offset = 0, components = 0;
    uint32_t strides[kBuffers] = {};  // each buffer's vertex record, in bytes
    std::set<std::string> seen;
    // An output of `taken` components joins its buffer's record.
    int32_t bufferStream[kBuffers] = {-1, -1, -1, -1};  // the vertex stream each buffer captures
    auto capture = [&](const std::string& name, XfbOutputInfo& o, XfbEntryInfo& e, uint32_t taken) {
        if (separate && taken > bindings.xfbSeparateComponents)
            return fail("\"" + name + "\" takes " + std::to_string(taken) + " components, more than the " +
                        std::to_string(bindings.xfbSeparateComponents) + " of a separate output");
        int32_t& captured = bufferStream[e.buffer];
        if (captured >= 0 && captured != int32_t(o.stream))
            return fail("\"" + name + "\" of vertex stream " + std::to_string(o.stream) + " is captured into buffer " +
                        std::to_string(e.buffer) + ", which captures stream " + std::to_string(captured));
        captured = int32_t(o.stream);
        components += taken;
        offset += 4 * taken;
        strides[buffer] = std::max(strides[buffer], offset);
        e.output = uint32_t(out->xfbOutputs.size());
        out->xfbOutputs.push_back(o);
        out->xfbEntries.push_back(e);
        return true;
    };
    for (size_t v = 0; v < names.size(); ++v) {
        const std::string& name = names[v];
        XfbEntryInfo e;
        if (separate) {
            buffer = uint32_t(v);
            offset = 0;
        }
        e.buffer = buffer;
        e.offset = offset;
        const bool next = name == "gl_NextBuffer";
        const bool skip =
            name.compare(0, 17, "gl_SkipComponents") == 0 && name.size() == 18 && name[17] >= '1' && name[17] <= '4';
        if (next || skip) {
            if (separate) return fail("\"" + name + "\" is only allowed with interleaved outputs");
            if (next) {
                if (++buffer >= kBuffers)
                    return fail("gl_NextBuffer names more than the " + std::to_string(kBuffers) + " buffers");
                offset = 0;
                e.buffer = buffer;
                e.offset = 0;
            } else {
                offset += 4 * uint32_t(name[17] - '0');
                components += uint32_t(name[17] - '0');
                strides[buffer] = std::max(strides[buffer], offset);
            }
            out->xfbEntries.push_back(e);
            continue;
        }
        if (!seen.insert(name).second) return fail("\"" + name + "\" is named more than once");
        std::string base;
        int64_t index = -1;
        if (!splitSubscript(name, &base, &index)) return fail("\"" + name + "\" is not an output name");
        XfbOutputInfo o;
        o.name = name;
        bool found = false;
        const VaryingInfo* info = nullptr;
        if (base == "gl_Position" || base == "gl_PointSize") {
            const bool position = base == "gl_Position";
            o.type.code = position ? 11 : 8;
            o.type.components = position ? 4 : 1;
            o.firstRegister = position ? kPositionRegister : out->layout.varyingEnd;
            found = true;
        } else if (base == "gl_Layer" || base == "gl_ViewportIndex" || base == "gl_PrimitiveID") {
            // One integer of the stage feeding the rasterizer, where it
            // writes it: the layer and the viewport index from their
            // copies as plain varyings, the primitive from its register.
            const TBuiltInVariable b = base == "gl_Layer"           ? EbvLayer
                                       : base == "gl_ViewportIndex" ? EbvViewportIndex
                                                                    : EbvPrimitiveId;
            if (index >= 0 || !trees[stage] || !declaresBuiltInOutput(*trees[stage], b))
                return fail("\"" + name + "\" is not an output of the " + std::string(linkStageName(stage)) +
                            " shader");
            o.type.code = 0;  // int
            o.type.components = 1;
            o.firstRegister = out->layout.varyingEnd + (b == EbvLayer           ? kLayerCopyAfterVaryings
                                                        : b == EbvViewportIndex ? kViewportCopyAfterVaryings
                                                                                : kPrimitiveIdAfterVaryings);
            found = true;
        } else if (base == "gl_ClipDistance") {
            // Four distances a register from the first clip register on:
            // one distance, or the whole array (past four, the second
            // register's distances in the second nibble of the mask).
            const int n = trees[stage] ? clipDistanceCount(*trees[stage]) : 0;
            if (n <= 0)
                return fail("\"" + name + "\" is not an output of the " + std::string(linkStageName(stage)) +
                            " shader");
            if (index >= n) return fail("\"" + name + "\" is past the end of its array");
            const uint32_t first = out->layout.varyingEnd + kClipDistanceAfterVaryings;
            o.type.code = 8;  // float
            o.type.components = 1;
            o.type.arraySize = index < 0 ? uint32_t(n) : 0;
            o.firstRegister = first + (index < 0 ? 0 : uint32_t(index) / 4);
            o.registerCount = index < 0 && n > 4 ? 2 : 1;
            o.componentMask = index >= 0 ? 1u << (index % 4)
                              : n > 4    ? 0xFu | ((1u << (n - 4)) - 1) << 4
                                         : (1u << n) - 1;
            if (!capture(name, o, e, index < 0 ? uint32_t(n) : 1)) return false;
            continue;
        } else {
            // A member of a block without an instance name goes by its own
            // name too.
            auto find = [&](const std::string& key) {
                for (const VaryingInfo& v : out->varyings) {
                    if ((v.name != key && v.plainName != key) || v.producer != stage) continue;
                    o.type = v.type;
                    o.firstRegister = v.reg;
                    o.stream = v.stream;
                    info = &v;
                    found = true;
                    return;
                }
            };
            find(varyingKey(base));
            // An array of arrays is captured an element of its innermost
            // arrays at a time ("x[1][2]"), its elements' rows one after
            // another, the last index running fastest.
            std::string outer;
            int64_t outerIndex = -1;
            const std::vector<uint32_t> sizes =
                found ? declaredArraySizes(trees[stage], base) : std::vector<uint32_t>();
            if (sizes.size() > 1)
                return fail("\"" + name + "\" names an array of arrays: capture an element of its innermost arrays");
            if (!found && index >= 0 && splitSubscript(base, &outer, &outerIndex) && outerIndex >= 0) {
                const std::vector<uint32_t> dims = declaredArraySizes(trees[stage], outer);
                if (dims.size() == 2) {
                    find(varyingKey(outer));
                    if (found) {
                        if (outerIndex >= int64_t(dims[0]) || index >= int64_t(dims[1]))
                            return fail("\"" + name + "\" is past the end of its array");
                        const uint32_t rows = o.type.rows / dims[1];
                        const uint32_t first = uint32_t(outerIndex) * o.type.rows + uint32_t(index) * rows;
                        o.firstRegister += first;
                        o.type.arraySize = 0;
                        o.type.rows = rows;
                        o.registerCount = rows;
                        o.componentMask = captureMasks(o.type);
                        if (!capturePacked(*info, first, &o))
                            return fail("capturing \"" + name +
                                        "\", whose rows share registers with other varyings, is not translated");
                        if (!capture(name, o, e, elementComponents(o.type))) return false;
                        continue;
                    }
                }
            }
        }
        if (!found)
            return fail("\"" + name + "\" is not an output of the " + std::string(linkStageName(stage)) + " shader");
        if (index >= 0) {
            if (!o.type.arraySize) return fail("\"" + base + "\" is not an array");
            if (index >= int64_t(o.type.arraySize)) return fail("\"" + name + "\" is past the end of its array");
            o.firstRegister += uint32_t(index) * o.type.rows;
            o.type.arraySize = 0;
        }
        o.registerCount = o.type.rows * std::max(1u, o.type.arraySize);
        o.componentMask = captureMasks(o.type);
        if (info && !capturePacked(*info, index >= 0 ? uint32_t(index) * o.type.rows : 0, &o))
            return fail("capturing \"" + name +
                        "\", whose rows share registers with other varyings, is not translated");
        if (!capture(name, o, e, elementComponents(o.type) * std::max(1u, o.type.arraySize))) return false;
    }
    if (!separate && components > uint32_t(std::max(0, limits.maxTransformFeedbackInterleavedComponents)))
        return fail(std::to_string(components) + " interleaved components, more than the " +
                    std::to_string(limits.maxTransformFeedbackInterleavedComponents) + " allowed");
    // Every entry of a buffer carries the buffer's whole vertex record.
    for (XfbEntryInfo& e : out->xfbEntries) e.stride = strides[e.buffer];
    return true;
}

}  // namespace

int linkStageOf(uint32_t stageCode) {
    switch (stageCode) {
    case kStageGeometry: return kLinkGeometry;
    case kStageFragment: return kLinkFragment;
    case kStageCompute: return kLinkCompute;
    case kStageTessControl: return kLinkTessControl;
    case kStageTessEvaluation: return kLinkTessEvaluation;
    default: return kLinkVertex;
    }
}

// glslang refuses a shader whose inputs, outputs or uniforms overlap in
// their declared locations, or whose fragment outputs share a location
// with different base types, when it compiles it; GL drivers fail the link
// of a program with such a shader (GLSL takes either), and so does this
// library: a shader whose only errors are such conflicts compiles, with
// them as warnings, and the link fails naming them.
bool locationConflict(const std::string& line) {
    return line.find("overlapping use of location") != std::string::npos ||
           line.find("fragment outputs sharing the same location must be the same basic type") != std::string::npos;
}

// Whether a glslang log holds such conflicts and no other error.
bool onlyLocationOverlaps(const std::string& log) {
    std::istringstream lines(log);
    std::string line;
    bool overlap = false;
    while (std::getline(lines, line)) {
        if (line.compare(0, 6, "ERROR:") != 0) continue;
        if (locationConflict(line)) {
            overlap = true;
            continue;
        }
        if (line.find("compilation errors.") == std::string::npos) return false;
    }
    return overlap;
}

// Array sizes GL leaves to the link, which glslang wants when it compiles
// (and stops at, reading no further): an array member of a storage block
// before the last declared without a size and indexed at run time (the
// link fails); the length() of an array sized by its uses, with storage
// blocks (GLSL 4.30 or GL_ARB_shader_storage_buffer_object), which the
// link sizes by the uses in every shader of the stage; and the output
// arrays of a control shader indexed at run time where another shader of
// the stage declares the vertex count. A shader whose only error is one of
// these compiles where the rest of its text does: it is read again with
// the array sized (a probe whose values serve nothing else).
enum class LinkSized { None, StorageMember, Length, ControlPoints };

LinkSized linkSizedError(const std::string& log) {
    std::istringstream lines(log);
    std::string line;
    LinkSized found = LinkSized::None;
    while (std::getline(lines, line)) {
        if (line.compare(0, 6, "ERROR:") != 0 || line.find("compilation terminated") != std::string::npos ||
            line.find("compilation errors.") != std::string::npos)
            continue;
        LinkSized kind = LinkSized::None;
        if (line.find("array must be redeclared with a size before being indexed with a variable") != std::string::npos)
            kind = LinkSized::StorageMember;
        else if (line.find("array must be declared with a size before using this method") != std::string::npos)
            kind = LinkSized::Length;
        else if (line.find("array must be sized by a redeclaration or layout qualifier before being indexed with a "
                           "variable") != std::string::npos)
            kind = LinkSized::ControlPoints;
        if (kind == LinkSized::None || (found != LinkSized::None && found != kind)) return LinkSized::None;
        found = kind;
    }
    return found;
}

// The storage blocks' members before the last that are declared without a
// size, sized 1; the text unchanged where there are none.
std::string innerStorageMembersSized(const std::string& text) {
    const std::string plain = commentsBlanked(text);
    static const std::regex kBlock("\\bbuffer\\s+[A-Za-z_][A-Za-z0-9_]*\\s*\\{([^}]*)\\}");
    static const std::regex kUnsized("\\[\\s*\\]");
    // Where each "[]" stands, replaced from the last so that the places
    // before it keep their offsets.
    std::vector<std::pair<size_t, size_t>> unsized;
    for (std::sregex_iterator m(plain.begin(), plain.end(), kBlock), end; m != end; ++m) {
        const size_t body = size_t(m->position(1));
        const std::string members = m->str(1);
        // The last declaration starts after the semicolon before its own.
        const size_t last = members.find_last_of(';');
        const size_t lastStart =
            last == std::string::npos || last == 0 ? std::string::npos : members.find_last_of(';', last - 1);
        const size_t inner = lastStart == std::string::npos ? 0 : lastStart;
        for (std::sregex_iterator u(members.begin(), members.begin() + long(inner), kUnsized), uend; u != uend; ++u)
            unsized.push_back({body + size_t(u->position()), size_t(u->length())});
    }
    std::string out = text;
    for (auto it = unsized.rbegin(); it != unsized.rend(); ++it) out.replace(it->first, it->second, "[1]");
    return out;
}

// The names a text declares as arrays without a size ("float a[];").
std::set<std::string> unsizedArrayNames(const std::string& plain) {
    static const std::regex kDeclared("\\b([A-Za-z_][A-Za-z0-9_]*)\\s*\\[\\s*\\]\\s*[;,=)]");
    std::set<std::string> names;
    for (std::sregex_iterator m(plain.begin(), plain.end(), kDeclared), end; m != end; ++m) names.insert(m->str(1));
    return names;
}

// Each length() of an array declared without a size replaced by its value
// in `values`, else by `otherwise`; an empty string where a value is wanted
// and `otherwise` is negative.
std::string lengthsReplaced(const std::string& text, const std::map<std::string, int>& values, int otherwise) {
    const std::string plain = commentsBlanked(text);
    static const std::regex kLength("\\b([A-Za-z_][A-Za-z0-9_]*)\\s*\\.\\s*length\\s*\\(\\s*\\)");
    const std::set<std::string> unsized = unsizedArrayNames(plain);
    std::string out;
    size_t copied = 0;
    for (std::sregex_iterator m(plain.begin(), plain.end(), kLength), end; m != end; ++m) {
        if (!unsized.count(m->str(1))) continue;
        const auto it = values.find(m->str(1));
        const int value = it == values.end() ? otherwise : it->second;
        if (value < 0) return std::string();
        out += text.substr(copied, size_t(m->position()) - copied);
        out += "(" + std::to_string(value) + ")";
        copied = size_t(m->position() + m->length());
    }
    return out + text.substr(copied);
}

// The text with a line of its own read first after its version and
// extension directives, on the line after them so that lines keep their
// numbers.
std::string declarationAhead(const std::string& text, const std::string& declaration) {
    size_t at = 0, line = 0;
    while (line < text.size()) {
        const size_t end = std::min(text.find('\n', line), text.size());
        size_t first = line;
        while (first < end && (text[first] == ' ' || text[first] == '\t')) ++first;
        if (text.compare(first, 1, "#") == 0) {
            size_t word = first + 1;
            while (word < end && (text[word] == ' ' || text[word] == '\t')) ++word;
            if (text.compare(word, 7, "version") == 0 || text.compare(word, 9, "extension") == 0) at = end + 1;
        }
        line = end + 1;
    }
    // The first line after them that is no directive.
    while (at < text.size()) {
        size_t first = at;
        while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
        if (text.compare(first, 1, "#") != 0) break;
        const size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    std::string out = text;
    out.insert(std::min(at, out.size()), declaration + " ");
    return out;
}

// The largest element used of each array declared without a size (global
// or local), plus one, in a parsed shader.
class UsedSizes : public TIntermTraverser {
public:
    explicit UsedSizes(std::map<std::string, int>* sizes) : sizes_(sizes) {}
    void visitSymbol(TIntermSymbol* s) override {
        if (!s->getType().isUnsizedArray() || s->getBasicType() == EbtBlock) return;
        int& size = (*sizes_)[s->getName().c_str()];
        size = std::max(size, s->getType().getArraySizes()->getImplicitSize());
    }

private:
    std::map<std::string, int>* sizes_;
};

void usedSizes(const TIntermediate& tree, std::map<std::string, int>* sizes) {
    if (!tree.getTreeRoot()) return;
    UsedSizes visit(sizes);
    tree.getTreeRoot()->traverse(&visit);
}

// The probe of a shader whose one error is a size the link gives, or an
// empty string where the link gives none.
std::string linkSizedProbe(uint32_t stage, const std::string& text, LanguageFlags flags, const TBuiltInResource& limits,
                           LinkSized kind) {
    if (flags.es) return std::string();
    switch (kind) {
    case LinkSized::StorageMember: {
        std::string probe = innerStorageMembersSized(text);
        return probe == text ? std::string() : probe;
    }
    case LinkSized::Length:
        if (declaredVersion(text) < 430 && !enablesExtension(text, "GL_ARB_shader_storage_buffer_object"))
            return std::string();
        return lengthsReplaced(text, {}, 1);
    case LinkSized::ControlPoints:
        if (stage != kStageTessControl) return std::string();
        return declarationAhead(text, "layout(vertices = " + std::to_string(limits.maxPatchVertices) + ") out;");
    case LinkSized::None: break;
    }
    return std::string();
}

// Whether a shader whose parse failed compiles as GL compiles it: its
// errors are sizes the link gives, and the rest of its text compiles. The
// messages become warnings.
bool compilesForTheLink(uint32_t stage, const std::string& source, LanguageFlags flags, const TBuiltInResource& limits,
                        std::string* log) {
    std::string text = source, warnings, current = *log;
    for (int round = 0; round < 3; ++round) {
        const LinkSized kind = linkSizedError(current);
        if (kind == LinkSized::None) return false;
        text = linkSizedProbe(stage, text, flags, limits, kind);
        if (text.empty()) return false;
        std::istringstream lines(current);
        std::string line;
        while (std::getline(lines, line))
            if (line.compare(0, 6, "ERROR:") == 0 && linkSizedError(line) != LinkSized::None)
                warnings += "WARNING:" + line.substr(6) + " (the link decides)\n";
        bool ok = false;
        std::string error;
        std::unique_ptr<TShader> probe = parse(stage, text, flags, limits, &ok, &error);
        if (ok) {
            *log = warnings;
            return true;
        }
        current = probe->getInfoLog();
        // The errors past the one the link decides are the shader's own.
        if (!error.empty() || linkSizedError(current) == LinkSized::None) {
            *log = current + error;
            return false;
        }
    }
    return false;
}

// A location past the largest glslang holds stops its parse there, though
// GL leaves it to the link: a shader whose only errors are such locations
// compiles where the rest of its text does (read again with them at 0, a
// probe whose values serve nothing else), the errors kept as warnings; its
// link fails with them.
bool onlyLocationsTooLarge(uint32_t stage, const std::string& source, LanguageFlags flags,
                           const TBuiltInResource& limits, std::string* log) {
    std::istringstream lines(*log);
    std::string line, warnings;
    while (std::getline(lines, line)) {
        if (line.compare(0, 6, "ERROR:") != 0 || line.find("compilation terminated") != std::string::npos ||
            line.find("compilation errors.") != std::string::npos)
            continue;
        if (line.find("'location' : location is too large") == std::string::npos) return false;
        warnings += "WARNING:" + line.substr(6) + " (the link fails)\n";
    }
    if (warnings.empty()) return false;
    // glslang holds locations below 4095.
    static const std::regex kLocation("\\blocation\\s*=\\s*(0[xX][0-9a-fA-F]+|[0-9]+)[uU]?");
    std::string text = source;
    rewriteMatches(&text, kLocation, [](const std::smatch& m, std::string* v) {
        errno = 0;
        const unsigned long long value = std::strtoull(m.str(1).c_str(), nullptr, 0);
        if (errno != ERANGE && value < 4095) return false;
        *v = "location = 0";
        return true;
    });
    bool ok = false;
    std::string error;
    std::unique_ptr<TShader> probe = parse(stage, text, flags, limits, &ok, &error);
    if (!ok && !(error.empty() && onlyLocationOverlaps(probe->getInfoLog()))) return false;
    *log = warnings;
    return true;
}

struct KeptParse {
    uint32_t stage;
    std::string text;
    LanguageFlags flags;
    TBuiltInResource limits;
    // What parse() answered, and whether it read the geometry parameters.
    bool ok;
    std::string error;
    SubroutineDecls subroutines;
    bool readsGeometry;
    std::unique_ptr<TShader> shader;
};

bool sameLimits(const TBuiltInResource& a, const TBuiltInResource& b) {
    // The counts are ints side by side; the flags after them are compared
    // one by one, as the record's padding may differ.
    const TLimits &x = a.limits, &y = b.limits;
    return std::memcmp(&a, &b, offsetof(TBuiltInResource, limits)) == 0 &&
           x.nonInductiveForLoops == y.nonInductiveForLoops && x.whileLoops == y.whileLoops &&
           x.doWhileLoops == y.doWhileLoops && x.generalUniformIndexing == y.generalUniformIndexing &&
           x.generalAttributeMatrixVectorIndexing == y.generalAttributeMatrixVectorIndexing &&
           x.generalVaryingIndexing == y.generalVaryingIndexing &&
           x.generalSamplerIndexing == y.generalSamplerIndexing &&
           x.generalVariableIndexing == y.generalVariableIndexing &&
           x.generalConstantMatrixVectorIndexing == y.generalConstantMatrixVectorIndexing;
}

namespace {

// Whether parse() of these would read the kept text as it did. A geometry
// shader of GL_ARB_geometry_shader4 takes the program's geometry
// parameters, which its compile does not know: it is read again unless
// they are the compile's.
bool readsAlike(const KeptParse& k, uint32_t stage, const std::string& text, const LanguageFlags& flags,
                const TBuiltInResource& limits) {
    const GeometryParameters &g = k.flags.geometry, &h = flags.geometry;
    return k.shader && k.stage == stage && k.flags.core == flags.core && k.flags.es == flags.es &&
           k.flags.compatibility == flags.compatibility && k.flags.extensions == flags.extensions &&
           (!k.readsGeometry || (g.known == h.known && g.inputGiven == h.inputGiven && g.input == h.input &&
                                 g.output == h.output && g.verticesOut == h.verticesOut)) &&
           k.text == text && sameLimits(k.limits, limits);
}

// The checks of a compile after its first reading (`shader`, which a
// probe may replace).
bool compiled(uint32_t stage, const std::string& source, LanguageFlags flags, const TBuiltInResource& limits,
              std::string* log, PrimitiveWords* primitives, const BlockBindingLimits& bindings,
              std::unique_ptr<TShader>& shader, bool ok, const std::string& error) {
    *log = shader->getInfoLog() + error;
    // The messages name the shader's own functions of built-in names as
    // the shader does.
    for (size_t at = log->find(kOwnFunctionSuffix); at != std::string::npos; at = log->find(kOwnFunctionSuffix, at))
        log->erase(at, sizeof kOwnFunctionSuffix - 1);
    // And the extensions as the shader names them.
    for (size_t at = log->find(kUnlistedSuffix); at != std::string::npos; at = log->find(kUnlistedSuffix, at))
        log->erase(at, sizeof kUnlistedSuffix - 1);
    if (!ok && error.empty() && compilesForTheLink(stage, source, flags, limits, log)) ok = true;
    // A geometry shader of GL_ARB_geometry_shader4 learns its input
    // primitive at the link: it compiles where one of them reads it.
    if (!ok && error.empty() && stage == kStageGeometry && !flags.es && isGeometryShader4(source)) {
        for (uint32_t input : {0u, 3u, 5u, 7u, 9u, kUnboundedInput}) {
            LanguageFlags given = flags;
            given.geometry.inputGiven = true;
            given.geometry.input = input;
            std::string probeError;
            std::unique_ptr<TShader> probe = parse(stage, source, given, limits, &ok, &probeError);
            if (!ok) continue;
            *log = probe->getInfoLog();
            shader = std::move(probe);
            break;
        }
    }
    if (!ok && error.empty() && onlyLocationsTooLarge(stage, source, flags, limits, log)) ok = true;
    if (!ok && error.empty() && onlyLocationOverlaps(*log)) {
        std::istringstream lines(*log);
        std::string line;
        log->clear();
        while (std::getline(lines, line)) {
            if (locationConflict(line)) *log += "WARNING:" + line.substr(6) + " (the link fails)\n";
        }
        ok = true;
    }
    if (primitives) *primitives = PrimitiveWords();
    const TIntermediate* tree = shader->getIntermediate();
    if (ok && tree && stage == kStageGeometry) {
        if (const uint32_t stream = streamPastTheLimit(*tree)) {
            *log += "ERROR: stream " + std::to_string(stream) + " is not less than GL_MAX_VERTEX_STREAMS (" +
                    std::to_string(kVertexStreams) + ")\n";
            return false;
        }
    }
    if (ok && tree) {
        const std::string binding = blockBindingPastTheLimit(*tree, bindings);
        if (!binding.empty()) {
            *log += "ERROR: " + binding + "\n";
            return false;
        }
    }
    if (ok && tree) {
        const std::string distances = distancesPastTheLimit(*tree, stage == kStageFragment, limits);
        if (!distances.empty()) {
            *log += "ERROR: " + distances + "\n";
            return false;
        }
    }
    if (!ok || !primitives || !tree) return ok;
    if (stage == kStageGeometry) {
        primitives->geometry[0] = primitiveCode(tree->getInputPrimitive());
        primitives->geometry[1] = primitiveCode(tree->getOutputPrimitive());
        primitives->geometry[2] = uint32_t(std::max(0, tree->getVertices()));
        primitives->geometry[3] = uint32_t(std::max(1, tree->getInvocations()));
    } else if (stage == kStageTessEvaluation) {
        StageLayouts l;
        tessellationCodes(*tree, &l);
        primitives->tessellation[0] = l.tessMode;
        primitives->tessellation[1] = l.tessSpacing;
        primitives->tessellation[2] = l.tessOrder | (l.tessPointMode ? 1u : 0u) << 4;
    }
    return ok;
}

}  // namespace

bool compileShader(uint32_t stage, const std::string& source, LanguageFlags flags, const TBuiltInResource& limits,
                   std::string* log, PrimitiveWords* primitives, const BlockBindingLimits& bindings,
                   std::shared_ptr<KeptParse>* kept) {
    const ContextListed context(flags);
    bool ok = false;
    std::string error;
    SubroutineDecls subroutines;
    bool readsGeometry = false;
    std::unique_ptr<TShader> shader = parse(stage, source, flags, limits, &ok, &error, &subroutines, &readsGeometry);
    // A probe allocated while the first reading lives replaces it.
    const TShader* const first = shader.get();
    const bool result = compiled(stage, source, flags, limits, log, primitives, bindings, shader, ok, error);
    if (!kept) return result;
    kept->reset();
    if (shader.get() == first)
        *kept = std::make_shared<KeptParse>(KeptParse{stage, source, flags, limits, ok, error, std::move(subroutines),
                                                      readsGeometry, std::move(shader)});
    return result;
}

// The sizes GL gives at the link (see compilesForTheLink): a shader whose
// parse failed on one is read again with what the other shaders of its
// stage declare: the length() of an array sized by its uses is the largest
// element any of them uses (its own too) plus one, and a control shader's
// output arrays take the vertex count another one declares. A storage
// block's inner member stays unsized: the link fails naming it.
// The functions a shader defines and those it calls where the code can
// run: a selection of a constant condition runs one of its branches only.
class LiveCalls : public TIntermTraverser {
public:
    bool visitAggregate(TVisit, TIntermAggregate* node) override {
        if (node->getOp() == EOpFunction) defined.insert(node->getName().c_str());
        if (node->getOp() == EOpFunctionCall) called.insert(node->getName().c_str());
        return true;
    }
    bool visitSelection(TVisit, TIntermSelection* node) override {
        const TIntermConstantUnion* c = node->getCondition()->getAsConstantUnion();
        if (!c || c->getConstArray().empty()) return true;
        TIntermNode* taken = c->getConstArray()[0].getBConst() ? node->getTrueBlock() : node->getFalseBlock();
        if (taken) taken->traverse(this);
        return false;
    }
    std::set<std::string> defined, called;
};

class AllCalls : public TIntermTraverser {
public:
    bool visitAggregate(TVisit, TIntermAggregate* node) override {
        if (node->getOp() == EOpFunctionCall) called.insert(node->getName().c_str());
        return true;
    }
    std::set<std::string> called;
};

// The prototype "T name(...);" at global scope of the text: the positions
// of its return type and of its semicolon; false when there is none.
bool globalPrototype(const std::string& plain, const std::string& name, size_t* typeAt, size_t* semicolon) {
    int depth = 0;
    for (size_t at = 0; at < plain.size(); ++at) {
        const char c = plain[at];
        if (c == '{') ++depth;
        if (c == '}' && depth > 0) --depth;
        if (depth != 0 || plain.compare(at, name.size(), name) != 0) continue;
        const auto word = [](char w) { return std::isalnum(static_cast<unsigned char>(w)) || w == '_'; };
        if ((at > 0 && word(plain[at - 1])) || (at + name.size() < plain.size() && word(plain[at + name.size()])))
            continue;
        size_t open = at + name.size();
        while (open < plain.size() && std::isspace(static_cast<unsigned char>(plain[open]))) ++open;
        if (open >= plain.size() || plain[open] != '(') continue;
        size_t close = open;
        for (int paren = 0; close < plain.size(); ++close) {
            if (plain[close] == '(') ++paren;
            if (plain[close] == ')' && --paren == 0) break;
        }
        size_t end = close + 1;
        while (end < plain.size() && std::isspace(static_cast<unsigned char>(plain[end]))) ++end;
        if (end >= plain.size() || plain[end] != ';') continue;
        // The return type: the words before the name, on lines that are no
        // directives.
        size_t from = at;
        while (from > 0) {
            const char b = plain[from - 1];
            if (b == '\n') {
                // The line above: a directive ends the type.
                const size_t above = from >= 2 ? plain.rfind('\n', from - 2) : std::string::npos;
                const size_t first = plain.find_first_not_of(" \t", above == std::string::npos ? 0 : above + 1);
                if (first != std::string::npos && first + 1 < from && plain[first] == '#') break;
            } else if (!word(b) && !std::isspace(static_cast<unsigned char>(b))) {
                break;
            }
            --from;
        }
        *typeAt = plain.find_first_not_of(" \t\r\n", from);
        *semicolon = end;
        return *typeAt < at;
    }
    return false;
}

// GL drivers leave out code a constant condition never runs before they
// look for the functions it calls, so a function declared and called only
// there needs no body (glsl-const-folding-01); glslang looks for a body of
// every function called anywhere. Such a function gets an empty body, from
// its declaration, and the shader is read again; a call that can run still
// fails the link.
void deadCallsGivenBodies(std::vector<ShaderSource>* shaders, std::vector<std::unique_ptr<TShader>>* parsed,
                          std::vector<bool>* parsedOk, std::vector<std::string>* errors,
                          std::vector<SubroutineDecls>* subroutines, LanguageFlags flags,
                          const TBuiltInResource& limits) {
    for (uint32_t stage = kStageVertex; stage <= kStageTessEvaluation; ++stage) {
        LiveCalls live;
        std::vector<size_t> ofStage;
        for (size_t k = 0; k < shaders->size(); ++k) {
            const TIntermediate* tree = (*parsed)[k] ? (*parsed)[k]->getIntermediate() : nullptr;
            if ((*shaders)[k].stage != stage || !(*parsedOk)[k] || !tree || !tree->getTreeRoot()) continue;
            tree->getTreeRoot()->traverse(&live);
            ofStage.push_back(k);
        }
        for (size_t k : ofStage) {
            AllCalls all;
            (*parsed)[k]->getIntermediate()->getTreeRoot()->traverse(&all);
            std::string text = (*shaders)[k].text;
            bool given = false;
            for (const std::string& mangled : all.called) {
                if (live.defined.count(mangled) || live.called.count(mangled)) continue;
                const std::string name = mangled.substr(0, mangled.find('('));
                const std::string plain = commentsBlanked(text);
                size_t typeAt = 0, semicolon = 0;
                if (name.empty() || !globalPrototype(plain, name, &typeAt, &semicolon)) continue;
                std::string type = plain.substr(typeAt, plain.find(name, typeAt) - typeAt);
                while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.pop_back();
                text.replace(semicolon, 1, type == "void" ? " {}" : " { " + type + " unused; return unused; }");
                given = true;
            }
            if (!given) continue;
            bool ok = false;
            std::string error;
            SubroutineDecls declared;
            std::unique_ptr<TShader> again = parse(stage, text, flags, limits, &ok, &error, &declared);
            if (!ok) continue;
            (*shaders)[k].text = text;
            (*parsed)[k] = std::move(again);
            (*errors)[k] = error;
            (*subroutines)[k] = declared;
        }
    }
}

void sizesOfTheStage(std::vector<ShaderSource>* shaders, std::vector<std::unique_ptr<TShader>>* parsed,
                     std::vector<bool>* parsedOk, std::vector<std::string>* errors,
                     std::vector<SubroutineDecls>* subroutines, LanguageFlags flags, const TBuiltInResource& limits) {
    for (size_t k = 0; k < parsed->size(); ++k) {
        const int stage = linkStageOf((*shaders)[k].stage);
        for (int round = 0; round < 3 && !(*parsedOk)[k] && (*errors)[k].empty(); ++round) {
            const LinkSized kind = linkSizedError((*parsed)[k]->getInfoLog());
            const std::string& source = (*shaders)[k].text;
            if (linkSizedProbe((*shaders)[k].stage, source, flags, limits, kind).empty() ||
                kind == LinkSized::StorageMember)
                break;
            std::string text;
            if (kind == LinkSized::Length) {
                std::map<std::string, int> sizes;
                for (size_t j = 0; j < parsed->size(); ++j)
                    if (j != k && (*parsedOk)[j] && linkStageOf((*shaders)[j].stage) == stage &&
                        (*parsed)[j]->getIntermediate())
                        usedSizes(*(*parsed)[j]->getIntermediate(), &sizes);
                bool ok = false;
                std::string error;
                std::unique_ptr<TShader> own =
                    parse((*shaders)[k].stage, lengthsReplaced(source, {}, 1), flags, limits, &ok, &error);
                if (ok && own->getIntermediate()) usedSizes(*own->getIntermediate(), &sizes);
                for (auto it = sizes.begin(); it != sizes.end();) it = it->second > 0 ? std::next(it) : sizes.erase(it);
                text = lengthsReplaced(source, sizes, -1);
            } else {
                int vertices = 0;
                for (size_t j = 0; j < parsed->size(); ++j)
                    if (j != k && (*parsedOk)[j] && linkStageOf((*shaders)[j].stage) == stage &&
                        (*parsed)[j]->getIntermediate())
                        vertices = std::max(vertices, (*parsed)[j]->getIntermediate()->getVertices());
                if (vertices > 0)
                    text = declarationAhead(source, "layout(vertices = " + std::to_string(vertices) + ") out;");
            }
            if (text.empty()) break;
            bool ok = false;
            (*errors)[k].clear();
            (*parsed)[k] = parse((*shaders)[k].stage, text, flags, limits, &ok, &(*errors)[k], &(*subroutines)[k]);
            (*parsedOk)[k] = ok;
            (*shaders)[k].text = text;
        }
    }
}

// A separable program's stage may be fed by a stage of another program,
// whose clip and cull distance arrays it cannot see, so it cannot size the
// implicit arrays of its gl_PerVertex input block from its producer's: a
// desktop shader that reads those members must redeclare the input block,
// naming them. (Written distances size themselves, and the other members
// keep the block's built-in form without a redeclaration, as GL 4.5
// allows of a stage its own program does not feed.) A stage fed by an
// earlier stage of the same separable program passes every member of the
// block across an interface the program holds, which
// GL_ARB_separate_shader_objects allows only through a redeclared block:
// reading any member without one fails. Answers the first such shader's
// fault, or an empty string.
std::string undeclaredDistanceInputs(const std::vector<ShaderSource>& shaders,
                                     const std::vector<std::unique_ptr<TShader>>& parsed, bool pipelineStages) {
    // Pipeline order of the stages that write gl_PerVertex (the fragment
    // and compute stages feed none).
    auto order = [](int stage) {
        switch (stage) {
        case kLinkVertex: return 0;
        case kLinkTessControl: return 1;
        case kLinkTessEvaluation: return 2;
        case kLinkGeometry: return 3;
        default: return 4;
        }
    };
    int earliest = 4;
    for (const ShaderSource& shader : shaders) earliest = std::min(earliest, order(linkStageOf(shader.stage)));
    for (size_t k = 0; k < parsed.size(); ++k) {
        const TIntermediate* tree = parsed[k]->getIntermediate();
        if (!tree || !tree->getTreeRoot() || tree->getProfile() == EEsProfile) continue;
        // The stages a program pipeline merges each come from a program of
        // their own.
        InputDistanceReads reads(!pipelineStages && earliest < order(linkStageOf(shaders[k].stage)));
        tree->getTreeRoot()->traverse(&reads);
        if (reads.first.empty() || redeclaresPerVertexInput(shaders[k].text)) continue;
        return std::string("the ") + linkStageName(linkStageOf(shaders[k].stage)) +
               " shader of a separable program reads " + reads.first +
               " without redeclaring the gl_PerVertex input block";
    }
    return std::string();
}

// The stages a program pipeline merges come from programs of their own,
// whose interfaces meet by location where both sides declare one (GL 4.1):
// an input takes the name of its producer's output at its location and
// component, so that glslang's checks and the interface layout below, which
// match by name, pair the two. The producer keeps its names (its outputs
// are the ones transform feedback captures). An input whose new name
// another global of its stage holds keeps its own.
// glslang gives a symbol node no way to change its name; a class derived
// from it may name the member for code that holds the node.
struct SymbolNodeName : TIntermSymbol {
    static TString TIntermSymbol::*member() { return &SymbolNodeName::name; }
};

// The same for a type's name (a block's name, which the stages match by).
struct TypeNameOf : TType {
    static TString* TType::*member() { return &TypeNameOf::typeName; }
};

// The block names of the inputs of a stage, each name's string (which the
// nodes of one block share) taken once: the blocks at a location the
// producer also declares take the producer's block name there.
class RenameInputBlocks : public TIntermTraverser {
public:
    explicit RenameInputBlocks(const std::map<std::string, std::string>& names) : names_(names) {}
    void visitSymbol(TIntermSymbol* s) override {
        if (s->getQualifier().storage != EvqVaryingIn || s->getBasicType() != EbtBlock) return;
        TString* name = s->getWritableType().*TypeNameOf::member();
        if (!name || !renamed_.insert(name).second) return;
        auto it = names_.find(name->c_str());
        if (it != names_.end()) pending_.emplace_back(name, it->second);
    }
    void apply() {
        for (auto& [name, to] : pending_) name->assign(to.c_str());
    }

private:
    const std::map<std::string, std::string>& names_;
    std::set<const TString*> renamed_;
    std::vector<std::pair<TString*, std::string>> pending_;
};

class RenameSymbols : public TIntermTraverser {
public:
    RenameSymbols(const std::map<std::string, std::string>& names, TStorageQualifier storage)
        : names_(names), storage_(storage) {}
    void visitSymbol(TIntermSymbol* s) override {
        if (s->getQualifier().storage != storage_) return;
        auto it = names_.find(s->getName().c_str());
        if (it != names_.end()) (s->*SymbolNodeName::member()).assign(it->second.c_str());
    }

private:
    const std::map<std::string, std::string>& names_;
    TStorageQualifier storage_;
};

namespace {

// The ES 1.00 stand-in for gl_InstanceIDEXT read as the instance index.
class InstanceIdOfStandIn : public TIntermTraverser {
public:
    void visitSymbol(TIntermSymbol* s) override {
        if (s->getName() != kInstanceIdStandIn || s->getQualifier().storage != EvqGlobal) return;
        (s->*SymbolNodeName::member()).assign("gl_InstanceID");
        TQualifier& q = s->getWritableType().getQualifier();
        q.storage = EvqInstanceId;
        q.builtIn = EbvInstanceId;
    }
};

void instanceIdOfStandIn(TIntermediate& tree) {
    InstanceIdOfStandIn rename;
    if (tree.getTreeRoot()) tree.getTreeRoot()->traverse(&rename);
}

// The stand-in for GL_OES_viewport_array's gl_ViewportIndex read as the
// built-in.
class ViewportIndexOfStandIn : public TIntermTraverser {
public:
    void visitSymbol(TIntermSymbol* s) override {
        if (s->getName() != kViewportIndexStandIn) return;
        const TStorageQualifier storage = s->getQualifier().storage;
        if (storage != EvqVaryingOut && storage != EvqVaryingIn) return;
        (s->*SymbolNodeName::member()).assign("gl_ViewportIndex");
        s->getWritableType().getQualifier().builtIn = EbvViewportIndex;
    }
};

void viewportIndexOfStandIn(TIntermediate& tree) {
    ViewportIndexOfStandIn rename;
    if (tree.getTreeRoot()) tree.getTreeRoot()->traverse(&rename);
}

// The variables that hide a built-in texture function of GLSL ES, read
// under names of the compiler's own, named as the shader names them.
class HidingVariablesBack : public TIntermTraverser {
public:
    explicit HidingVariablesBack(const std::set<std::string>& hidden) : hidden_(hidden) {}
    void visitSymbol(TIntermSymbol* s) override {
        const std::string name = s->getName().c_str();
        const size_t suffix = name.size() - std::min(name.size(), sizeof kHidingVariableSuffix - 1);
        if (name.compare(suffix, std::string::npos, kHidingVariableSuffix) != 0 ||
            !hidden_.count(name.substr(0, suffix)))
            return;
        (s->*SymbolNodeName::member()).assign(name.substr(0, suffix).c_str());
    }

private:
    const std::set<std::string>& hidden_;
};

void hidingVariablesRenamedBack(TIntermediate& tree, const std::set<std::string>& hidden) {
    HidingVariablesBack rename(hidden);
    if (tree.getTreeRoot()) tree.getTreeRoot()->traverse(&rename);
}

// The outputs a fragment shader declared `inout`: every symbol of them
// carries the mark the token writer reads them back by (a memory qualifier,
// which no fragment output takes otherwise).
class FetchedOutputMarks : public TIntermTraverser {
public:
    explicit FetchedOutputMarks(const std::set<std::string>& names) : names_(names) {}
    void visitSymbol(TIntermSymbol* s) override {
        if (s->getQualifier().storage != EvqVaryingOut || !names_.count(s->getName().c_str())) return;
        s->getWritableType().getQualifier().coherent = true;
    }

private:
    const std::set<std::string>& names_;
};

void markFetchedOutputs(TIntermediate& tree, const std::set<std::string>& outputs) {
    FetchedOutputMarks marks(outputs);
    if (tree.getTreeRoot()) tree.getTreeRoot()->traverse(&marks);
}

// gl_LastFragData is read only: the first write of it (an assignment, an
// increment or decrement), or none.
class LastFragDataWrites : public TIntermTraverser {
public:
    static bool readOnly(TIntermTyped* n) {
        while (n) {
            if (TIntermSymbol* s = n->getAsSymbolNode()) return s->getName() == kLastFragDataGlobal;
            TIntermBinary* b = n->getAsBinaryNode();
            if (!b ||
                (b->getOp() != EOpIndexDirect && b->getOp() != EOpIndexIndirect && b->getOp() != EOpVectorSwizzle))
                return false;
            n = b->getLeft();
        }
        return false;
    }
    bool visitBinary(TVisit, TIntermBinary* b) override {
        const TOperator op = b->getOp();
        const bool assignment = op == EOpAssign || (op >= EOpAddAssign && op <= EOpRightShiftAssign);
        if (found.empty() && assignment && readOnly(b->getLeft())) note(b->getLoc().line);
        return true;
    }
    bool visitUnary(TVisit, TIntermUnary* u) override {
        const TOperator op = u->getOp();
        if (found.empty() &&
            (op == EOpPreIncrement || op == EOpPreDecrement || op == EOpPostIncrement || op == EOpPostDecrement) &&
            readOnly(u->getOperand()))
            note(u->getLoc().line);
        return true;
    }
    void note(int line) {
        found = "ERROR: 0:" + std::to_string(line) +
                ": 'gl_LastFragData' : l-value required (the framebuffer's colours are read only)\n";
    }
    std::string found;
};

std::string lastFragDataWritten(TIntermediate& tree) {
    LastFragDataWrites writes;
    if (tree.getTreeRoot()) tree.getTreeRoot()->traverse(&writes);
    return writes.found;
}

}  // namespace

void matchPipelineInterfacesByLocation(const std::vector<ShaderSource>& shaders,
                                       const std::vector<std::unique_ptr<TShader>>& parsed, bool pipeline) {
    // The symbols of a stage's linker objects.
    auto globals = [](const TIntermediate* tree) {
        std::vector<TIntermSymbol*> out;
        TIntermAggregate* root = tree && tree->getTreeRoot() ? tree->getTreeRoot()->getAsAggregate() : nullptr;
        if (!root) return out;
        for (TIntermNode* n : root->getSequence()) {
            TIntermAggregate* a = n->getAsAggregate();
            if (!a || a->getOp() != EOpLinkerObjects) continue;
            for (TIntermNode* o : a->getSequence())
                if (TIntermSymbol* sym = o->getAsSymbolNode()) out.push_back(sym);
        }
        return out;
    };
    auto located = [](const TIntermSymbol* sym, TStorageQualifier storage) {
        const TQualifier& q = sym->getQualifier();
        return q.storage == storage && q.hasLocation() && q.builtIn == EbvNone && sym->getBasicType() != EbtBlock &&
               sym->getName().compare(0, 3, "gl_") != 0;
    };
    // Pipeline order of the shaders' stages.
    std::vector<std::pair<int, size_t>> order;
    for (size_t k = 0; k < shaders.size(); ++k) {
        const int stage = linkStageOf(shaders[k].stage);
        static const int kRank[kLinkStages] = {0, 4, 5, 3, 1, 2};
        if (stage >= 0 && stage < kLinkStages && stage != kLinkCompute) order.emplace_back(kRank[stage], k);
    }
    std::sort(order.begin(), order.end());
    for (size_t i = 1; i < order.size(); ++i) {
        const TIntermediate* producer = parsed[order[i - 1].second]->getIntermediate();
        TIntermediate* consumer = parsed[order[i].second]->getIntermediate();
        if (!producer || !consumer || !consumer->getTreeRoot()) continue;
        // (patch, location, component) -> the producer's output name.
        std::map<std::tuple<bool, uint32_t, uint32_t>, std::string> outputs;
        for (const TIntermSymbol* sym : globals(producer)) {
            const TQualifier& q = sym->getQualifier();
            // The members of an output block that is no array, at the
            // locations the block and its members give them ("Block.member",
            // the name the interface knows them by).
            if (q.storage == EvqVaryingOut && sym->getBasicType() == EbtBlock && q.builtIn == EbvNone &&
                !sym->getType().isArray() && sym->getType().getTypeName().compare(0, 3, "gl_") != 0) {
                int next = q.hasLocation() ? int(q.layoutLocation) : -1;
                for (const TTypeLoc& m : *sym->getType().getStruct()) {
                    const TQualifier& mq = m.type->getQualifier();
                    if (mq.hasLocation()) next = int(mq.layoutLocation);
                    if (next < 0) break;
                    if (!m.type->isStruct())
                        outputs[{q.patch, uint32_t(next), mq.hasComponent() ? mq.layoutComponent : 0}] =
                            memberKey(sym->getType(), *m.type);
                    next += TIntermediate::computeTypeLocationSize(*m.type, producer->getStage());
                }
                continue;
            }
            if (!located(sym, EvqVaryingOut)) continue;
            outputs[{q.patch, q.layoutLocation, q.hasComponent() ? q.layoutComponent : 0}] = sym->getName().c_str();
        }
        const std::vector<TIntermSymbol*> own = globals(consumer);
        std::set<std::string> taken;
        for (const TIntermSymbol* sym : own) taken.insert(sym->getName().c_str());
        std::map<std::string, std::string> names;
        for (const TIntermSymbol* sym : own) {
            if (!located(sym, EvqVaryingIn)) continue;
            const TQualifier& q = sym->getQualifier();
            auto it = outputs.find({q.patch, q.layoutLocation, q.hasComponent() ? q.layoutComponent : 0});
            if (it != outputs.end() && it->second != sym->getName().c_str()) names[sym->getName().c_str()] = it->second;
        }
        // A new name may be one another input gives up: only the names no
        // global keeps are free.
        for (const auto& [from, to] : names) taken.erase(from);
        std::set<std::string> targets;
        bool clash = false;
        for (const auto& [from, to] : names) clash = clash || taken.count(to) || !targets.insert(to).second;
        if (!clash && !names.empty()) {
            RenameSymbols rename(names, EvqVaryingIn);
            consumer->getTreeRoot()->traverse(&rename);
        }
        // Between the programs of a pipeline, GL leaves an input that meets
        // no output by name or location undefined: such inputs take the
        // outputs that meet none, one after another in declaration order
        // (as other GL drivers assign the locations of separable programs),
        // while the types agree.
        if (pipeline) {
            auto plain = [](const TIntermSymbol* sym, TStorageQualifier storage) {
                const TQualifier& q = sym->getQualifier();
                return q.storage == storage && !q.hasLocation() && !q.patch && q.builtIn == EbvNone &&
                       sym->getBasicType() != EbtBlock && sym->getName().compare(0, 3, "gl_") != 0;
            };
            const bool arrayedIn = consumer->getStage() == EShLangGeometry ||
                                   consumer->getStage() == EShLangTessControl ||
                                   consumer->getStage() == EShLangTessEvaluation;
            const bool arrayedOut = producer->getStage() == EShLangTessControl;
            std::set<std::string> inputNames, outputNames, globalNames;
            for (const TIntermSymbol* sym : globals(consumer)) {
                globalNames.insert(sym->getName().c_str());
                if (sym->getQualifier().storage == EvqVaryingIn) inputNames.insert(sym->getName().c_str());
            }
            for (const TIntermSymbol* sym : globals(producer))
                if (sym->getQualifier().storage == EvqVaryingOut) outputNames.insert(sym->getName().c_str());
            std::vector<const TIntermSymbol*> freeOutputs, freeInputs;
            for (const TIntermSymbol* sym : globals(producer))
                if (plain(sym, EvqVaryingOut) && !inputNames.count(sym->getName().c_str())) freeOutputs.push_back(sym);
            for (const TIntermSymbol* sym : globals(consumer))
                if (plain(sym, EvqVaryingIn) && !outputNames.count(sym->getName().c_str())) freeInputs.push_back(sym);
            std::map<std::string, std::string> byOrder;
            for (size_t k = 0; k < std::min(freeOutputs.size(), freeInputs.size()); ++k) {
                const TType out(freeOutputs[k]->getType(), 0), in(freeInputs[k]->getType(), 0);
                const TType& o = arrayedOut && freeOutputs[k]->getType().isArray() ? out : freeOutputs[k]->getType();
                const TType& i = arrayedIn && freeInputs[k]->getType().isArray() ? in : freeInputs[k]->getType();
                if (o != i || globalNames.count(freeOutputs[k]->getName().c_str())) break;
                byOrder[freeInputs[k]->getName().c_str()] = freeOutputs[k]->getName().c_str();
            }
            if (!byOrder.empty()) {
                RenameSymbols rename(byOrder, EvqVaryingIn);
                consumer->getTreeRoot()->traverse(&rename);
            }
        }
        // Blocks at a location: by the block's name, the producer's at the
        // same location, where every block of both sides has a location
        // and the names are only swapped among the consumer's blocks.
        std::map<uint32_t, std::string> outputBlocks, inputBlocks;
        bool everyLocated = true;
        auto blocks = [&](const TIntermediate* tree, TStorageQualifier storage, std::map<uint32_t, std::string>* out) {
            for (const TIntermSymbol* sym : globals(tree)) {
                const TQualifier& q = sym->getQualifier();
                if (q.storage != storage || sym->getBasicType() != EbtBlock || q.builtIn != EbvNone || q.patch ||
                    sym->getType().getTypeName().compare(0, 3, "gl_") == 0)
                    continue;
                if (!q.hasLocation()) {
                    everyLocated = false;
                    continue;
                }
                (*out)[q.layoutLocation] = sym->getType().getTypeName().c_str();
            }
        };
        blocks(producer, EvqVaryingOut, &outputBlocks);
        blocks(consumer, EvqVaryingIn, &inputBlocks);
        if (!everyLocated || inputBlocks.empty()) continue;
        std::map<std::string, std::string> blockNames;
        std::set<std::string> from, to;
        for (const auto& [location, name] : inputBlocks) {
            auto it = outputBlocks.find(location);
            if (it == outputBlocks.end() || it->second == name) continue;
            blockNames[name] = it->second;
            from.insert(name);
            to.insert(it->second);
        }
        // A new name no block of the consumer keeps for itself.
        bool held = false;
        for (const auto& [location, name] : inputBlocks) held = held || (to.count(name) && !from.count(name));
        if (blockNames.empty() || held) continue;
        RenameInputBlocks renameBlocks(blockNames);
        consumer->getTreeRoot()->traverse(&renameBlocks);
        renameBlocks.apply();
    }
}

// Each shader may redeclare gl_TexCoord with the size it uses; the stages
// of a program agree on one array, the largest, which glslang (checking
// every interface alike) would refuse to match otherwise. The nodes of a
// shader share their array's sizes, so resizing the declaration resizes
// every use.
void agreeTexCoordSizes(const std::vector<std::unique_ptr<TShader>>& parsed) {
    std::vector<TIntermSymbol*> declared;
    int largest = 0;
    for (const auto& shader : parsed) {
        const TIntermediate* tree = shader->getIntermediate();
        TIntermAggregate* root = tree && tree->getTreeRoot() ? tree->getTreeRoot()->getAsAggregate() : nullptr;
        if (!root) continue;
        for (TIntermNode* n : root->getSequence()) {
            TIntermAggregate* a = n->getAsAggregate();
            if (!a || a->getOp() != EOpLinkerObjects) continue;
            for (TIntermNode* o : a->getSequence()) {
                TIntermSymbol* sym = o->getAsSymbolNode();
                if (!sym || sym->getName() != "gl_TexCoord" || !sym->getType().isSizedArray()) continue;
                declared.push_back(sym);
                largest = std::max(largest, sym->getType().getOuterArraySize());
            }
        }
    }
    for (TIntermSymbol* sym : declared)
        if (sym->getType().getOuterArraySize() != largest) sym->getWritableType().changeOuterArraySize(largest);
}

// Whether a shader reads or writes gl_FragDepth outside its declarations.
class FragDepthUse : public TIntermTraverser {
public:
    void visitSymbol(TIntermSymbol* s) override {
        if (s->getQualifier().storage == EvqFragDepth) used = true;
    }
    bool visitAggregate(TVisit, TIntermAggregate* a) override { return a->getOp() != EOpLinkerObjects; }
    bool used = false;
};

// A fragment shader that redeclares gl_FragDepth with a depth layout binds
// only the fragment shaders of the program that assign it; one that never
// names gl_FragDepth takes the layout of the others (glslang's merge holds
// every shader to one layout). Shaders that assign it keep their own, so
// a missing or differing redeclaration still fails the link.
void agreeDepthLayouts(const std::vector<ShaderSource>& shaders, const std::vector<std::unique_ptr<TShader>>& parsed) {
    TLayoutDepth layout = EldNone;
    for (size_t k = 0; k < parsed.size(); ++k) {
        const TIntermediate* tree = parsed[k]->getIntermediate();
        if (shaders[k].stage == kStageFragment && tree && tree->getDepth() != EldNone) layout = tree->getDepth();
    }
    if (layout == EldNone) return;
    for (size_t k = 0; k < parsed.size(); ++k) {
        TIntermediate* tree = parsed[k]->getIntermediate();
        if (shaders[k].stage != kStageFragment || !tree || tree->getDepth() != EldNone || !tree->getTreeRoot())
            continue;
        FragDepthUse use;
        tree->getTreeRoot()->traverse(&use);
        if (!use.used) tree->setDepth(layout);
    }
}

// The global variables a shader initializes at global scope, with the
// value each is given (the initializer's node).
std::map<std::string, const TIntermTyped*> globalInitializers(const TIntermediate& tree) {
    std::map<std::string, const TIntermTyped*> out;
    TIntermAggregate* root = tree.getTreeRoot() ? tree.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root) return out;
    std::function<void(TIntermNode*)> visit = [&](TIntermNode* n) {
        if (TIntermAggregate* a = n->getAsAggregate()) {
            if (a->getOp() == EOpSequence)
                for (TIntermNode* c : a->getSequence()) visit(c);
            return;
        }
        TIntermBinary* b = n->getAsBinaryNode();
        if (!b || b->getOp() != EOpAssign) return;
        const TIntermSymbol* target = b->getLeft()->getAsSymbolNode();
        if (target && target->getQualifier().storage == EvqGlobal) out[target->getName().c_str()] = b->getRight();
    };
    for (TIntermNode* n : root->getSequence()) visit(n);
    return out;
}

// gl_FragCoord's redeclarations among the fragment shaders of a program
// (GLSL 1.50): once one shader redeclares it, every shader that uses it
// must redeclare it too, and the redeclarations must agree (the link fails
// by name otherwise); those that do not use it take the redeclaration's
// layout, which glslang would otherwise find to differ from theirs.
namespace {

// Whether the text declares "in vec4 gl_FragCoord;" (blanks between the
// words, any layout before it): what the redeclaration pattern below
// matches, looked for word by word from each gl_FragCoord.
bool redeclaresFragCoord(const std::string& text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    static const char kName[] = "gl_FragCoord";
    for (size_t at = text.find(kName); at != std::string::npos; at = text.find(kName, at + 1)) {
        size_t after = at + sizeof kName - 1;
        while (after < text.size() && blank(text[after])) ++after;
        if (after == text.size() || text[after] != ';') continue;
        // Back over blanks (at least one) to "vec4", over blanks again to
        // "in", which starts a word.
        size_t k = at;
        while (k > 0 && blank(text[k - 1])) --k;
        if (k == at || k < 4 || text.compare(k - 4, 4, "vec4") != 0) continue;
        const size_t type = k - 4;
        k = type;
        while (k > 0 && blank(text[k - 1])) --k;
        if (k == type || k < 2 || text.compare(k - 2, 2, "in") != 0) continue;
        if (k == 2 || !(std::isalnum(static_cast<unsigned char>(text[k - 3])) || text[k - 3] == '_')) return true;
    }
    return false;
}

}  // namespace

// glslang's link of several fragment shaders never carries
// pixel_center_integer into the stage it makes, and so refuses it however
// the shaders agree: such shaders are parsed again without it, and
// `integerCentres` tells the caller to set it on the linked stage.
std::string fragCoordRedeclarations(const std::vector<ShaderSource>& shaders, LanguageFlags flags,
                                    const TBuiltInResource& limits, std::vector<std::unique_ptr<TShader>>& parsed,
                                    std::vector<SubroutineDecls>& subroutines, bool* integerCentres) {
    // The forms are built once a fragment shader names gl_FragCoord (every
    // link passes here).
    auto redeclared = []() -> const std::regex& {
        static const std::regex kRedeclared(
            "(\\blayout[ \\t]*\\([^)]*\\)[ \\t\\r\\n]*)?(\\bin[ \\t\\r\\n]+vec4[ \\t\\r\\n]+gl_FragCoord[ "
            "\\t\\r\\n]*;)");
        return kRedeclared;
    };
    auto use = []() -> const std::regex& {
        static const std::regex kUse("\\bgl_FragCoord\\b");
        return kUse;
    };
    *integerCentres = false;
    const TIntermediate* layout = nullptr;
    std::vector<size_t> using_, silent, redeclaring;
    for (size_t k = 0; k < shaders.size(); ++k) {
        if (shaders[k].stage != kStageFragment || !parsed[k]->getIntermediate()) continue;
        if (shaders[k].text.find("gl_FragCoord") == std::string::npos) {
            silent.push_back(k);
            continue;
        }
        const std::string text = commentsBlanked(shaders[k].text);
        if (redeclaresFragCoord(text)) {
            const TIntermediate* tree = parsed[k]->getIntermediate();
            if (layout && (layout->getOriginUpperLeft() != tree->getOriginUpperLeft() ||
                           layout->getPixelCenterInteger() != tree->getPixelCenterInteger()))
                return "gl_FragCoord redeclarations must match across shaders";
            if (!layout) layout = tree;
            redeclaring.push_back(k);
        } else {
            (std::regex_search(text, use()) ? using_ : silent).push_back(k);
        }
    }
    if (!layout) return {};
    if (!using_.empty())
        return "a fragment shader uses gl_FragCoord without redeclaring it, which another fragment shader of the "
               "program redeclares";
    const bool upperLeft = layout->getOriginUpperLeft(), integer = layout->getPixelCenterInteger();
    if (upperLeft)
        for (size_t k : silent) parsed[k]->getIntermediate()->setOriginUpperLeft();
    if (!integer || redeclaring.size() + silent.size() < 2) return {};
    *integerCentres = true;
    LanguageFlags again = flags;
    for (size_t k : redeclaring) {
        again.compatibility = parsed[k]->getIntermediate()->getProfile() == ECompatibilityProfile;
        const std::string text =
            std::regex_replace(shaders[k].text, redeclared(), upperLeft ? "layout(origin_upper_left) $2" : "$2");
        bool ok = false;
        std::string error;
        parsed[k] = parse(shaders[k].stage, text, again, limits, &ok, &error, &subroutines[k]);
        if (!ok) return "a fragment shader did not compile again: " + error;
    }
    return {};
}

// glslang's check of the interface between two stages finds mismatches
// where GL sees none; the stages themselves are linked by then. It takes a
// patch array of the tessellation stages (patch out vec4 c[3] in the control
// shader, patch in vec4 c[3] in the evaluation shader) for a per-vertex one
// on the evaluation side and finds the sizes incompatible, naming the same
// declaration on both sides. It compares the members of the built-in
// gl_PerVertex blocks of two stages, whose compatibility-profile forms differ
// between stages (the input block of a geometry shader that enables the
// tessellation extension holds gl_ClipVertex, an evaluation shader's output
// block does not): a member of the compatibility forms on one side only.
// (Between the shaders of one stage such a difference is an error of its
// own.) In the 4.x compatibility profile it declares gl_TexCoord and
// gl_FogFragCoord as members of the vertex-processing stage's unnamed output
// block (gl_PerVertex) and of the fragment stage's unnamed input block
// (gl_PerFragment), and takes the members of the two blocks for one name
// used twice ("Anonymous member name used for global variable or other
// anonymous member", the next line naming the built-in), though GLSL has
// them meet that way. And it prints structs of two names but the same
// members alike and finds their types different, where GL matches such an
// input to its output by location.
// True when the log's only errors are such, which the link then passes.
// Whether glslang's link log holds only its error for GL ES fragment outputs
// without a layout location.
bool onlyOutputLocationError(const std::string& log) {
    std::istringstream in(log);
    bool any = false;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 6, "ERROR:") != 0) continue;
        if (line.find("when more than one fragment shader output, all must have location qualifiers") ==
            std::string::npos)
            return false;
        any = true;
    }
    return any;
}

bool onlyHarmlessStageMismatches(const std::string& log) {
    static const std::string kMismatch = "Array sizes must be compatible:";
    static const std::string kNoMember = "block member has no corresponding member";
    static const std::string kAnonymous = "Anonymous member name used for global variable or other anonymous member";
    static const std::string kTypes = "Types must match:";
    std::istringstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const auto declaration = [](const std::string& line) {
        const size_t at = line.find(": \"");
        return at == std::string::npos ? std::string() : line.substr(at + 2);
    };
    bool any = false;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].compare(0, 6, "ERROR:") != 0) continue;
        if (lines[k].find(kAnonymous) != std::string::npos && k + 1 < lines.size()) {
            const std::string& named = lines[k + 1];
            const size_t word = named.find_last_of(' ');
            const std::string builtIn = word == std::string::npos ? std::string() : named.substr(word + 1);
            if (builtIn != "TexCoord" && builtIn != "FogFragCoord") return false;
            any = true;
            ++k;
            continue;
        }
        if (k + 2 >= lines.size()) return false;
        if (lines[k].find(kNoMember) != std::string::npos) {
            // "ERROR: Linking A and B stages: ..." between two stages (the
            // shaders of one stage must agree), then "...: Block:
            // gl_PerVertex, Member: gl_X" with X a member of the
            // compatibility profile's forms only and, on the other side,
            // "Member: n/a".
            const std::string& head = lines[k];
            const size_t at = head.find("Linking "), and_ = head.find(" and ", at), end = head.find(" stages:", at);
            if (at == std::string::npos || and_ == std::string::npos || end == std::string::npos || and_ > end ||
                head.substr(at + 8, and_ - at - 8) == head.substr(and_ + 5, end - and_ - 5))
                return false;
            const auto compatibilityMember = [](const std::string& line) {
                static const char* const kMembers[] = {
                    "gl_ClipVertex",         "gl_FrontColor", "gl_BackColor",   "gl_FrontSecondaryColor",
                    "gl_BackSecondaryColor", "gl_TexCoord",   "gl_FogFragCoord"};
                for (const char* m : kMembers)
                    if (line.find(std::string("Block: gl_PerVertex, Member: ") + m) != std::string::npos) return true;
                return false;
            };
            const auto none = [](const std::string& line) {
                return line.find("Block: gl_PerVertex, Member: n/a") != std::string::npos;
            };
            if (!(compatibilityMember(lines[k + 1]) && none(lines[k + 2])) &&
                !(none(lines[k + 1]) && compatibilityMember(lines[k + 2])))
                return false;
            any = true;
            k += 2;
            continue;
        }
        // Structs of two names but the same members (piglit's
        // layout-location-struct, its structs of other names met by
        // location).
        if (lines[k].find(kTypes) != std::string::npos) {
            const std::string a = declaration(lines[k + 1]), b = declaration(lines[k + 2]);
            if (a.empty() || a != b || a.find('{') == std::string::npos) return false;
            any = true;
            k += 2;
            continue;
        }
        // Between the tessellation stages only: a vertex shader's array
        // output read by a geometry shader must be in a block, and that
        // mismatch is a real one.
        if (lines[k].find(kMismatch) == std::string::npos ||
            lines[k].find("tessellation control and tessellation evaluation stages") == std::string::npos)
            return false;
        const std::string a = declaration(lines[k + 1]), b = declaration(lines[k + 2]);
        if (a.empty() || a != b) return false;
        any = true;
        k += 2;
    }
    return any;
}

// A global variable initialized in more than one shader of a stage must be
// given the same constant value by each (GLSL 1.10 on): two initializers
// that are not constants, or constants of different values, fail the link
// with the variable's name.
std::string mismatchedGlobalInitializers(const std::vector<ShaderSource>& shaders,
                                         const std::vector<std::unique_ptr<TShader>>& parsed) {
    std::map<std::pair<int, std::string>, const TIntermTyped*> seen;
    for (size_t k = 0; k < parsed.size(); ++k) {
        const TIntermediate* tree = parsed[k]->getIntermediate();
        if (!tree) continue;
        const int stage = linkStageOf(shaders[k].stage);
        for (const auto& [name, value] : globalInitializers(*tree)) {
            const auto [it, first] = seen.emplace(std::make_pair(stage, name), value);
            if (first) continue;
            const TIntermConstantUnion* a = it->second->getAsConstantUnion();
            const TIntermConstantUnion* b = value->getAsConstantUnion();
            if (!a || !b || !(a->getConstArray() == b->getConstArray()))
                return std::string("the global variable \"") + name + "\" of the " + stageName(shaders[k].stage) +
                       " stage is initialized in more than one shader, not with one constant value";
        }
    }
    return std::string();
}

// Variables of one stage's interface that alias a location (explicit
// locations, told apart by their components) must have the same numerical
// type: floating point, integer (signed and unsigned alike) or double,
// whose components are twice as wide. glslang checks the fragment outputs
// only; the inputs and outputs between stages fail here, naming the two.
// A vertex shader's inputs are exempt: they may alias with any types.
std::string aliasedLocationTypes(const std::vector<ShaderSource>& shaders,
                                 const std::vector<std::unique_ptr<TShader>>& parsed) {
    struct Aliased {
        std::string name;
        int first, last, kind;
    };
    auto kindOf = [](TBasicType t) {
        switch (t) {
        case EbtDouble: return 2;
        case EbtInt:
        case EbtUint:
        case EbtBool: return 1;
        case EbtInt64:
        case EbtUint64: return 3;
        default: return 0;
        }
    };
    for (size_t k = 0; k < parsed.size(); ++k) {
        const TIntermediate* tree = parsed[k]->getIntermediate();
        if (!tree) continue;
        const EShLanguage language = tree->getStage();
        std::vector<Aliased> sides[2];  // inputs, outputs
        for (const auto& [name, symbol] : collect(*tree).declared) {
            const TType& type = symbol->getType();
            const TQualifier& q = type.getQualifier();
            if ((q.storage != EvqVaryingIn && q.storage != EvqVaryingOut) || q.builtIn != EbvNone || !q.hasLocation() ||
                type.getBasicType() == EbtBlock || type.isStruct())
                continue;
            // Fragment outputs are glslang's own check; vertex inputs may
            // alias with any types (a shader reads one of them a run).
            if (language == EShLangFragment && q.storage == EvqVaryingOut) continue;
            if (language == EShLangVertex && q.storage == EvqVaryingIn) continue;
            // A per-vertex input or output (the geometry and tessellation
            // stages' arrays of vertices) takes the locations of one element.
            const bool arrayed =
                type.isArray() && !q.patch &&
                ((q.storage == EvqVaryingIn && (language == EShLangGeometry || language == EShLangTessControl ||
                                                language == EShLangTessEvaluation)) ||
                 (q.storage == EvqVaryingOut && language == EShLangTessControl));
            const int size = std::max(1, arrayed ? TIntermediate::computeTypeLocationSize(TType(type, 0), language)
                                                 : TIntermediate::computeTypeLocationSize(type, language));
            sides[q.storage == EvqVaryingOut].push_back(
                {name, int(q.layoutLocation), int(q.layoutLocation) + size - 1, kindOf(type.getBasicType())});
        }
        for (const std::vector<Aliased>& side : sides)
            for (size_t a = 0; a < side.size(); ++a)
                for (size_t b = a + 1; b < side.size(); ++b)
                    if (side[a].first <= side[b].last && side[b].first <= side[a].last && side[a].kind != side[b].kind)
                        return std::string("the ") + stageName(shaders[k].stage) + " shader's \"" + side[a].name +
                               "\" and \"" + side[b].name + "\" share a location with different numerical types";
    }
    return std::string();
}

// GLSL 1.10 to 1.30 require the vertex stage to write gl_Position (later
// versions leave the position undefined instead): a desktop program whose
// vertex shaders of those versions never name it fails the link.
std::string unwrittenPosition(const std::vector<ShaderSource>& shaders,
                              const std::vector<std::unique_ptr<TShader>>& parsed) {
    bool vertex = false, named = false;
    for (size_t k = 0; k < parsed.size(); ++k) {
        if (shaders[k].stage != kStageVertex) {
            // A later vertex-processing stage writes the position the
            // rasterizer takes.
            if (shaders[k].stage != kStageFragment) return std::string();
            continue;
        }
        const TIntermediate* tree = parsed[k]->getIntermediate();
        if (!tree || tree->getProfile() == EEsProfile || tree->getVersion() >= 140) return std::string();
        vertex = true;
        named = named || collect(*tree).used.count("gl_Position") != 0;
    }
    return vertex && !named ? "the vertex shader does not write gl_Position, which GLSL 1.10 to 1.30 require"
                            : std::string();
}

// Only the last member of a storage block may be sized at run time; an
// earlier member declared without a size takes the size of the largest
// element read at a constant index, and one no shader of its stage reads
// has none: the link fails naming it (glslang sizes it 1).
std::string unsizedInnerStorageMember(const std::vector<ShaderSource>& shaders,
                                      const std::vector<std::unique_ptr<TShader>>& parsed) {
    // Per stage and block name, per member: the largest implicit size.
    std::map<std::pair<int, std::string>, std::map<size_t, std::pair<int, std::string>>> members;
    for (size_t k = 0; k < parsed.size(); ++k) {
        const TIntermediate* tree = parsed[k]->getIntermediate();
        const TIntermSequence* objects = tree ? linkerObjects(*tree) : nullptr;
        for (size_t o = 0; objects && o < objects->size(); ++o) {
            const TIntermSymbol* sym = (*objects)[o]->getAsSymbolNode();
            if (!sym || sym->getBasicType() != EbtBlock || sym->getQualifier().storage != EvqBuffer) continue;
            const TTypeList& list = *sym->getType().getStruct();
            auto& sizes = members[{linkStageOf(shaders[k].stage), sym->getType().getTypeName().c_str()}];
            for (size_t m = 0; m + 1 < list.size(); ++m) {
                const TType& t = *list[m].type;
                if (!t.isUnsizedArray()) continue;
                auto& entry = sizes[m];
                entry.first =
                    std::max(entry.first,
                             t.getArraySizes()->isDefaultImplicitlySized() ? 0 : t.getArraySizes()->getImplicitSize());
                entry.second = t.getFieldName().c_str();
            }
        }
    }
    for (const auto& [block, sizes] : members)
        for (const auto& [m, entry] : sizes)
            if (entry.first == 0)
                return "the member " + entry.second + " of the storage block " + block.second +
                       " is an array without a size: only a storage block's last member may be sized at run time";
    return std::string();
}

// GLSL ES 1.00's rules between its two stages, which glslang does not keep
// (or keeps more strictly): gl_FragCoord may be declared invariant only
// where the vertex stage declares gl_Position invariant, and gl_PointCoord
// only where it so declares gl_PointSize; a uniform declared in both stages
// with different precisions fails only where both use it (applications
// rely on that), so the precision of one a stage leaves unused is made the
// other stage's before glslang compares them. Answers the first fault, or
// an empty string.
std::string esOneInterfaceRules(const std::vector<ShaderSource>& shaders,
                                const std::vector<std::unique_ptr<TShader>>& parsed) {
    const TIntermediate* stages[2] = {};
    std::vector<TIntermediate*> trees[2];
    for (size_t k = 0; k < parsed.size(); ++k) {
        TIntermediate* tree = parsed[k]->getIntermediate();
        if (!tree || tree->getProfile() != EEsProfile || tree->getVersion() != 100) return std::string();
        const int side = shaders[k].stage == kStageVertex ? 0 : shaders[k].stage == kStageFragment ? 1 : -1;
        if (side < 0) return std::string();
        trees[side].push_back(tree);
        stages[side] = tree;
    }
    if (!stages[0] || !stages[1]) return std::string();
    StageSymbols symbols[2];
    for (int side = 0; side < 2; ++side) {
        for (TIntermediate* tree : trees[side]) {
            const StageSymbols one = collect(*tree);
            symbols[side].declared.insert(one.declared.begin(), one.declared.end());
            symbols[side].used.insert(one.used.begin(), one.used.end());
        }
    }
    // Whether a stage's code names the built-in with the invariant
    // qualifier (its redeclaration gives every use the qualifier).
    struct InvariantUse : TIntermTraverser {
        explicit InvariantUse(const char* n) : name(n) {}
        void visitSymbol(TIntermSymbol* s) override {
            found = found || (s->getName() == name && s->getQualifier().invariant);
        }
        const char* name;
        bool found = false;
    };
    auto invariant = [&](int side, const char* name) {
        InvariantUse use(name);
        for (TIntermediate* tree : trees[side]) {
            if (tree->getTreeRoot()) tree->getTreeRoot()->traverse(&use);
        }
        return use.found;
    };
    const std::pair<const char*, const char*> pairs[] = {{"gl_FragCoord", "gl_Position"},
                                                         {"gl_PointCoord", "gl_PointSize"}};
    for (const auto& [fragment, vertex] : pairs)
        if (invariant(1, fragment) && !invariant(0, vertex))
            return std::string(fragment) + " is declared invariant while the vertex stage's " + vertex + " is not";
    for (const auto& [name, vertexSymbol] : symbols[0].declared) {
        const auto it = symbols[1].declared.find(name);
        if (it == symbols[1].declared.end() || vertexSymbol->getQualifier().storage != EvqUniform) continue;
        TIntermSymbol* fragmentSymbol = it->second;
        const bool usedByVertex = symbols[0].used.count(name) != 0, usedByFragment = symbols[1].used.count(name) != 0;
        if (usedByVertex && usedByFragment) continue;
        // The stage that leaves it unused takes the other's precision.
        TIntermSymbol* unused = usedByVertex ? fragmentSymbol : vertexSymbol;
        const TIntermSymbol* kept = usedByVertex ? vertexSymbol : fragmentSymbol;
        unused->getWritableType().getQualifier().precision = kept->getQualifier().precision;
    }
    return std::string();
}

namespace {

// The GLSL name of a scalar, vector or matrix type; empty for the others.
std::string glslTypeName(const TType& t) {
    if (t.isStruct() || t.getBasicType() == EbtBlock) return "";
    const char* scalar = nullptr;
    const char* prefix = nullptr;
    switch (t.getBasicType()) {
    case EbtFloat: scalar = "float", prefix = ""; break;
    case EbtDouble: scalar = "double", prefix = "d"; break;
    case EbtInt: scalar = "int", prefix = "i"; break;
    case EbtUint: scalar = "uint", prefix = "u"; break;
    case EbtBool: scalar = "bool", prefix = "b"; break;
    default: return "";
    }
    if (t.isMatrix()) {
        if (t.getBasicType() != EbtFloat && t.getBasicType() != EbtDouble) return "";
        return std::string(prefix) + "mat" + std::to_string(t.getMatrixCols()) + "x" +
               std::to_string(t.getMatrixRows());
    }
    if (t.isVector()) return std::string(prefix) + "vec" + std::to_string(t.getVectorSize());
    return scalar;
}

// The control points an evaluation shader reads of each per-vertex input
// (gl_in for the built-in block): one past the highest constant index, or
// -1 where it indexes the input at run time or reads it whole.
class ControlPointReads : public TIntermTraverser {
public:
    std::map<std::string, int> reads;

    bool visitBinary(TVisit, TIntermBinary* b) override {
        TIntermSymbol* array = b->getLeft()->getAsSymbolNode();
        if ((b->getOp() != EOpIndexDirect && b->getOp() != EOpIndexIndirect) || !perVertex(array)) return true;
        const TIntermConstantUnion* index = b->getRight()->getAsConstantUnion();
        note(array, b->getOp() == EOpIndexDirect && index ? index->getConstArray()[0].getIConst() + 1 : -1);
        b->getRight()->traverse(this);
        return false;
    }
    void visitSymbol(TIntermSymbol* s) override {
        if (perVertex(s)) note(s, -1);
    }
    // The declarations are no reads.
    bool visitAggregate(TVisit, TIntermAggregate* a) override { return a->getOp() != EOpLinkerObjects; }

private:
    static bool perVertex(const TIntermSymbol* s) {
        return s && s->getQualifier().storage == EvqVaryingIn && !s->getQualifier().patch && s->isArray();
    }
    void note(const TIntermSymbol* s, int n) {
        int& read = reads.emplace(s->getName().c_str(), 0).first->second;
        if (read >= 0) read = n < 0 ? -1 : std::max(read, n);
    }
};

// The driver's pass-through control shader copies each control point's
// inputs that the evaluation shader reads (its position and point size,
// and every per-vertex input of its own) into its outputs: the declarations
// and copies are added to its text. False with a message for an input it
// cannot copy (a struct or a block of the program's own).
bool passControlPointsThrough(std::vector<ShaderSource>* shaders, LanguageFlags flags, const TBuiltInResource& limits,
                              std::string* log) {
    ShaderSource* control = nullptr;
    const ShaderSource* evaluation = nullptr;
    for (ShaderSource& s : *shaders) {
        if (s.stage == kStageTessControl && s.passThrough) control = &s;
        if (s.stage == kStageTessEvaluation) evaluation = &s;
    }
    if (!control || !evaluation) return true;
    bool ok = false;
    std::string error;
    const std::unique_ptr<TShader> parsed = parse(evaluation->stage, evaluation->text, flags, limits, &ok, &error);
    const TIntermediate* tree = ok ? parsed->getIntermediate() : nullptr;
    // An evaluation shader that does not compile fails the link by itself.
    if (!tree) return true;
    // The shader's vertex count is the patch's at its link, and each of its
    // invocations reads its own control point: only the control points the
    // evaluation shader reads are copied, so that a patch of fewer vertices
    // drawn later (which leaves invocations without a control point) still
    // draws where the evaluation shader reads none past it.
    ControlPointReads reads;
    if (TIntermNode* root = tree->getTreeRoot()) root->traverse(&reads);
    // Each invocation copies its own control point where the evaluation
    // shader picks one at run time; where it reads the first n only, the
    // invocations past them copy the nth (which nothing reads), so that no
    // read leaves the patch.
    auto copy = [&](const std::string& name, const std::string& to, const std::string& from) {
        const auto it = reads.reads.find(name);
        if (it == reads.reads.end()) return std::string();
        const std::string point =
            it->second < 0 ? "gl_InvocationID" : "min(gl_InvocationID, " + std::to_string(it->second - 1) + ")";
        return to + " = " + std::regex_replace(from, std::regex("@"), point) + ";\n";
    };
    std::string declarations, copies;
    const StageSymbols used = collect(*tree);
    copies += copy("gl_in", "gl_out[gl_InvocationID].gl_Position", "gl_in[@].gl_Position");
    if (used.used.count("gl_PointSize"))
        copies += copy("gl_in", "gl_out[gl_InvocationID].gl_PointSize", "gl_in[@].gl_PointSize");
    const TIntermSequence* objects = linkerObjects(*tree);
    for (size_t k = 0; objects && k < objects->size(); ++k) {
        const TIntermSymbol* sym = (*objects)[k]->getAsSymbolNode();
        if (!sym || sym->getQualifier().storage != EvqVaryingIn || sym->getQualifier().patch ||
            sym->getQualifier().builtIn != EbvNone || !sym->getType().isArray())
            continue;
        const std::string name = sym->getName().c_str();
        const TType element(sym->getType(), 0);
        std::string inner;
        if (element.isArray())
            for (int d = 0; d < element.getArraySizes()->getNumDims(); ++d)
                inner += "[" + std::to_string(element.getArraySizes()->getDimSize(d)) + "]";
        const std::string type = glslTypeName(element);
        if (element.getBasicType() == EbtBlock && !element.isArray()) {
            // A block: the same block in and out, each member copied.
            std::string members, moves;
            bool plain = true;
            for (const TTypeLoc& m : *element.getStruct()) {
                const std::string memberType = glslTypeName(*m.type);
                const std::string field = m.type->getFieldName().c_str();
                const TQualifier& q = m.type->getQualifier();
                if (memberType.empty() || q.builtIn != EbvNone) {
                    plain = false;
                    break;
                }
                std::string sizes;
                if (m.type->isArray())
                    for (int d = 0; d < m.type->getArraySizes()->getNumDims(); ++d)
                        sizes += "[" + std::to_string(m.type->getArraySizes()->getDimSize(d)) + "]";
                members +=
                    std::string(q.hasLocation() ? "layout(location = " + std::to_string(q.layoutLocation) + ") " : "") +
                    (q.flat ? "flat " : "") + memberType + " " + field + sizes + "; ";
                moves += "@out." + field + " = @in." + field + ";\n";
            }
            const std::string blockName = element.getTypeName().c_str();
            const TQualifier& bq = sym->getQualifier();
            if (plain && !blockName.empty() && !bq.hasLocation()) {
                // Per-vertex blocks have instance names: the output keeps
                // the evaluation shader's.
                const std::string in = name + kPassedInSuffix, out = name;
                declarations += "in " + blockName + " { " + members + "} " + in + "[];\n";
                declarations += "out " + blockName + " { " + members + "} " + out + "[];\n";
                std::string code = std::regex_replace(moves, std::regex("@out"), out + "[gl_InvocationID]");
                code = std::regex_replace(code, std::regex("@in"), in + "[@]");
                for (size_t at = 0, end; (end = code.find('\n', at)) != std::string::npos; at = end + 1) {
                    const std::string line = code.substr(at, end - at - 1);  // less its ';'
                    const size_t eq = line.find(" = ");
                    copies += copy(name, line.substr(0, eq), line.substr(eq + 3));
                }
                continue;
            }
        }
        if (type.empty()) {
            *log += "ERROR: Linking: the tessellation evaluation shader's input \"" + name +
                    "\" is not passed through without a tessellation control shader\n";
            return false;
        }
        declarations += "in " + type + " " + name + kPassedInSuffix + "[]" + inner + ";\n";
        declarations += "out " + type + " " + name + "[]" + inner + ";\n";
        copies += copy(name, name + "[gl_InvocationID]", name + kPassedInSuffix + "[@]");
    }
    std::string& text = control->text;
    // Its vertex count, the patch's when it was linked, is at least the
    // control points the evaluation shader reads.
    int highest = 0;
    for (const auto& [name, n] : reads.reads) highest = std::max(highest, n);
    static const std::regex kVertices("layout\\(vertices=([0-9]{1,3})\\)");
    std::smatch m;
    if (std::regex_search(text, m, kVertices) && std::stoi(m[1].str()) < highest)
        text.replace(size_t(m.position(0)), size_t(m.length(0)), "layout(vertices=" + std::to_string(highest) + ")");
    const size_t main = text.find("void main()");
    const size_t body = main == std::string::npos ? main : text.find('{', main);
    if (body == std::string::npos) return true;
    text.insert(body + 1, "\n" + copies);
    text.insert(main, declarations);
    return true;
}

}  // namespace

bool linkProgram(const std::vector<ShaderSource>& givenShaders, LanguageFlags flags, const TBuiltInResource& limits,
                 const LinkBindings& bindings, LinkedProgram* out, std::string* log,
                 const std::vector<std::shared_ptr<KeptParse>>* kept) {
    const ContextListed context(flags);
    // glslang allocates types and names from the thread's pool, which its
    // last reading set; a link of kept readings may read nothing, so the
    // link has a pool of its own until one does (it outlives the trees the
    // link changes).
    TPoolAllocator linkPool;
    SetThreadPoolAllocator(&linkPool);
    *out = LinkedProgram();
    log->clear();
    std::vector<ShaderSource> shaders = givenShaders;
    if (!passControlPointsThrough(&shaders, flags, limits, log)) return false;
    // The input primitive one geometry shader of the stage declares sizes
    // the unsized input arrays of the others too: it is declared again at
    // the end of each one that names none (glslang sizes such an array by
    // its uses in that shader alone, and then finds the sizes disagree).
    // (The form is built for programs with a geometry stage only.)
    auto inputPrimitive = []() -> const std::regex& {
        static const std::regex kInputPrimitive(
            "\\blayout\\s*\\(\\s*(points|lines_adjacency|lines|triangles_adjacency|triangles)\\s*(,[^)]*)?\\)\\s*in\\s*"
            ";");
        return kInputPrimitive;
    };
    std::string primitive;
    for (const ShaderSource& s : shaders) {
        std::smatch m;
        if (s.stage == kStageGeometry && primitive.empty() && std::regex_search(s.text, m, inputPrimitive()))
            primitive = m[1];
    }
    for (ShaderSource& s : shaders)
        if (!primitive.empty() && s.stage == kStageGeometry && !std::regex_search(s.text, inputPrimitive()))
            s.text += "\nlayout(" + primitive + ") in;\n";
    // The shaders are parsed again for this link: glslang links a stage of
    // one shader in place, so a shader object's own tree could not serve
    // two programs.
    std::vector<std::unique_ptr<TShader>> parsed;
    auto program = std::make_unique<TProgram>();
    bool has[6] = {};
    std::vector<bool> parsedOk;
    std::vector<std::string> errors;
    std::vector<SubroutineDecls> subroutines(shaders.size());
    for (size_t k = 0; k < shaders.size(); ++k) {
        const ShaderSource& s = shaders[k];
        bool ok = false;
        errors.emplace_back();
        KeptParse* reading = kept && k < kept->size() ? (*kept)[k].get() : nullptr;
        if (reading && readsAlike(*reading, s.stage, s.text, flags, limits)) {
            ok = reading->ok;
            errors.back() = reading->error;
            subroutines[k] = reading->subroutines;
            parsed.push_back(std::move(reading->shader));
        } else {
            parsed.push_back(parse(s.stage, s.text, flags, limits, &ok, &errors.back(), &subroutines[k]));
        }
        parsedOk.push_back(ok);
    }
    sizesOfTheStage(&shaders, &parsed, &parsedOk, &errors, &subroutines, flags, limits);
    deadCallsGivenBodies(&shaders, &parsed, &parsedOk, &errors, &subroutines, flags, limits);
    // The stages link in one profile: where some are read in the
    // compatibility profile (or are older than profiles) and others in the
    // core profile without naming it, those are read in the compatibility
    // profile too, so that the built-in blocks between them agree.
    if (!flags.es && !flags.core) {
        bool core = false, other = false;
        for (size_t k = 0; k < parsed.size(); ++k) {
            const TIntermediate* tree = parsed[k]->getIntermediate();
            if (parsedOk[k] && tree) (tree->getProfile() == ECoreProfile ? core : other) = true;
        }
        LanguageFlags compatibility = flags;
        compatibility.compatibility = true;
        for (size_t k = 0; core && other && k < parsed.size(); ++k) {
            const TIntermediate* tree = parsed[k]->getIntermediate();
            if (!parsedOk[k] || !tree || tree->getProfile() != ECoreProfile) continue;
            bool ok = false;
            errors[k].clear();
            parsed[k] = parse(shaders[k].stage, shaders[k].text, compatibility, limits, &ok, &errors[k]);
            parsedOk[k] = ok;
        }
    }
    for (size_t k = 0; k < parsed.size(); ++k) {
        const ShaderSource& s = shaders[k];
        if (!parsedOk[k] && errors[k].empty() && onlyLocationOverlaps(parsed[k]->getInfoLog())) {
            *log += std::string("ERROR: Linking: the ") + stageName(s.stage) +
                    " shader declares locations that overlap\n" + parsed[k]->getInfoLog();
            return false;
        }
        if (!parsedOk[k]) {
            *log += std::string("ERROR: Linking: a ") + stageName(s.stage) + " shader did not compile\n";
            *log += parsed[k]->getInfoLog() + errors[k];
            return false;
        }
    }
    if (bindings.separable) {
        const std::string error = undeclaredDistanceInputs(shaders, parsed, bindings.interfaceMatch);
        if (!error.empty()) {
            *log = "ERROR: Linking: " + error + "\n";
            return false;
        }
    }
    if (!flags.es) matchPipelineInterfacesByLocation(shaders, parsed, bindings.interfaceMatch);
    agreeTexCoordSizes(parsed);
    agreeDepthLayouts(shaders, parsed);
    bool integerCentres = false;
    {
        const std::string error = fragCoordRedeclarations(shaders, flags, limits, parsed, subroutines, &integerCentres);
        if (!error.empty()) {
            *log = "ERROR: Linking: " + error + "\n";
            return false;
        }
    }
    {
        const std::string error = mismatchedGlobalInitializers(shaders, parsed);
        if (!error.empty()) {
            *log = "ERROR: Linking: " + error + "\n";
            return false;
        }
    }
    {
        const std::string error = unsizedInnerStorageMember(shaders, parsed);
        if (!error.empty()) {
            *log = "ERROR: Linking: " + error + "\n";
            return false;
        }
    }
    {
        const std::string error = unwrittenPosition(shaders, parsed);
        if (!error.empty()) {
            *log = "ERROR: Linking: " + error + "\n";
            return false;
        }
    }
    {
        const std::string error = aliasedLocationTypes(shaders, parsed);
        if (!error.empty()) {
            *log = "ERROR: Linking: " + error + "\n";
            return false;
        }
    }
    if (flags.es) {
        const std::string error = esOneInterfaceRules(shaders, parsed);
        if (!error.empty()) {
            *log = "ERROR: Linking: " + error + "\n";
            return false;
        }
    }
    for (size_t k = 0; k < parsed.size(); ++k) {
        program->addShader(parsed[k].get());
        has[linkStageOf(shaders[k].stage)] = true;
    }
    // A compatibility program without shaders links: every stage is the
    // fixed-function one. Core and ES programs need a shader.
    if (shaders.empty()) {
        if (!flags.core && !flags.es) return true;
        *log = "ERROR: Linking: no shaders attached\n";
        return false;
    }
    // Only a separable program hands a later stage its inputs without a
    // vertex stage of its own.
    if (!bindings.separable && !has[kLinkVertex] &&
        (has[kLinkGeometry] || has[kLinkTessControl] || has[kLinkTessEvaluation])) {
        *log =
            "ERROR: Linking: a program with geometry or tessellation shaders needs a vertex shader unless it is "
            "separable\n";
        return false;
    }
    bool linked = program->link(EShMsgDefault);
    std::string linkLog = program->getInfoLog();
    if (!linked && onlyHarmlessStageMismatches(linkLog)) {
        linked = true;
        linkLog.clear();
    }
    // glslang wants a layout location on every output of a GL ES fragment
    // shader of several; GL ES drivers leave outputs without one to the
    // application's bindings (glBindFragDataLocation*EXT, where the
    // second-source colours' extension is there) or to the link, as
    // desktop GL does.
    if (!linked && flags.es && onlyOutputLocationError(linkLog)) {
        linked = true;
        linkLog.clear();
    }
    *log += linkLog;
    if (!linked) return false;
    if (const TIntermediate* geometry = program->getIntermediate(EShLangGeometry)) {
        const std::string error = geometryOutputPastTheLimit(*geometry, limits);
        if (!error.empty()) {
            *log = "ERROR: Linking: " + error + "\n";
            return false;
        }
    }
    if (integerCentres && program->getIntermediate(EShLangFragment))
        program->getIntermediate(EShLangFragment)->setPixelCenterInteger();
    const TIntermediate* trees[kLinkStages] = {};
    for (int s = 0; s < kLinkStages; ++s)
        if (has[s]) trees[s] = program->getIntermediate(languageOfLink(s));
    for (const TIntermediate* tree : trees)
        if (tree) sizeBlocksAsLinked(*tree);
    // A compute program runs work groups of a size one of its shaders
    // declares.
    if (trees[kLinkCompute] && !trees[kLinkCompute]->isLocalSizeSet()) {
        *log += "ERROR: Linking: no compute shader declares the work-group size (layout(local_size_x = ...) in)\n";
        return false;
    }
    Linker linker(bindings, limits, out, log);
    for (const ShaderSource& s : shaders)
        if (s.stage == kStageTessControl && s.passThrough) linker.setPassThroughControl();
    for (size_t k = 0; k < shaders.size(); ++k) {
        linker.addSubroutines(linkStageOf(shaders[k].stage), subroutines[k]);
        linker.addColourQualifiers(linkStageOf(shaders[k].stage), colourQualifiers(shaders[k].text));
        // glslang reads the pragma without marking the tree.
        static const std::regex kInvariantAll(
            "(^|\\n)[ \\t]*#[ \\t]*pragma[ \\t]+STDGL[ \\t]+invariant[ \\t]*\\([ \\t]*all[ \\t]*\\)");
        if (shaders[k].text.find("STDGL") != std::string::npos && std::regex_search(shaders[k].text, kInvariantAll))
            linker.addInvariantAll(linkStageOf(shaders[k].stage));
    }
    if (!linker.layout(trees)) return false;
    for (int s = 0; s < kLinkStages; ++s) {
        if (!trees[s]) continue;
        std::string error;
        if (!writeStageTokens(*trees[s], Stage(s), out->layout, &out->tokens[s], &error)) {
            *log += std::string("ERROR: Linking: the ") + linkStageName(s) +
                    " shader uses what this compiler does not translate: " + error + "\n";
            return false;
        }
        out->present[s] = true;
    }
    if (!captureOutputs(bindings, limits, trees, out, log)) return false;
    // The trees die with the program before the shaders they came from.
    program.reset();
    return true;
}

}  // namespace glslfe
