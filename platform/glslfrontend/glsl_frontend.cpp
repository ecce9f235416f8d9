// The 49 entry points of the GLSL front end of the simulated platform.
// Shaders and programs are objects behind 64-bit handles; compiling and
// linking go through glslang (glsl_program.cpp), and a linked program keeps
// its link information and the model 4 tokens of each stage.
//
// One lock guards the whole state: contexts call from several threads.
// No C++ exception leaves an entry point.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <glslang/Include/ResourceLimits.h>

#include "gl/shader/glsl_compiler_interface.h"
#include "platform/glslfrontend/glsl_binaries.h"
#include "platform/glslfrontend/glsl_link_info.h"
#include "platform/glslfrontend/glsl_stage_executables.h"
#include "platform/glslfrontend/glsl_program.h"
#include "platform/glslfrontend/glsl_resources.h"

namespace {

using namespace glslfe;

constexpr uint32_t kKindShader = 0;
constexpr uint32_t kErrorNoObject = 1;

// The info log of a handle. GetInfoLog hands out a pointer that the caller
// reads after the lock is let go: the text it points to stays where it is
// until the handle's log has been replaced twice, so a compile or link of
// the same handle on another thread meanwhile never frees what is read.
class InfoLog {
public:
    InfoLog() = default;
    InfoLog(const InfoLog&) = default;
    InfoLog& operator=(const InfoLog& other) {
        if (this != &other) {
            retired_ = current_;
            current_ = other.current_;
        }
        return *this;
    }
    void replace(std::string text) {
        retired_ = current_;
        current_ = std::make_shared<const std::string>(std::move(text));
    }
    const std::string& text() const { return current_ ? *current_ : empty(); }

private:
    static const std::string& empty() {
        static const std::string none;
        return none;
    }
    std::shared_ptr<const std::string> current_, retired_;
};

struct Shader {
    uint32_t stage = 0;
    std::string source;
    std::string compiled;  // the source of the last successful compile
    bool compileStatus = false;
    bool core = false, es = false;  // the flags of the last compile
    PrimitiveWords primitives;      // what the last compile declared, or what the driver set
    InfoLog log;
    bool passThrough = false;  // the driver's stand-in for a missing tessellation-control shader
    // The last compile's reading of `compiled`, which the next link takes
    // (and empties) where it reads the text alike.
    std::shared_ptr<KeptParse> kept;
};

struct Program {
    std::vector<OglCompilerHandle> attached;
    LinkBindings bindings;
    InfoLog log;
    bool linkStatus = false;
    std::unique_ptr<LinkedProgram> linked;
    std::vector<ShaderSource> linkedSources;  // what the last successful link used
    LanguageFlags linkedFlags;
    LinkInfoStorage info;
    StageExecutables executables;
    // What glProgramParameteri set for a geometry shader of
    // GL_ARB_geometry_shader4 (the extension's defaults until then).
    GeometryParameters geometry;
};

bool sameFlags(const LanguageFlags& a, const LanguageFlags& b) {
    const GeometryParameters &g = a.geometry, &h = b.geometry;
    // The lists are interned (contextExtensions): one list, one pointer.
    return a.core == b.core && a.es == b.es && a.compatibility == b.compatibility && a.extensions == b.extensions &&
           g.known == h.known && g.inputGiven == h.inputGiven && g.input == h.input && g.output == h.output &&
           g.verticesOut == h.verticesOut;
}

bool sameBindings(const LinkBindings& a, const LinkBindings& b) {
    return a.attributes == b.attributes && a.fragmentData == b.fragmentData && a.separable == b.separable &&
           a.interfaceMatch == b.interfaceMatch && a.xfbVaryings == b.xfbVaryings && a.xfbSeparate == b.xfbSeparate &&
           a.xfbSeparateComponents == b.xfbSeparateComponents;
}

bool sameSources(const std::vector<ShaderSource>& a, const std::vector<ShaderSource>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].stage != b[i].stage || a[i].passThrough != b[i].passThrough || a[i].text != b[i].text) return false;
    return true;
}

// What the kept outcomes are searched by first: a client that builds
// thousands of programs differing in a number near the text's top (a
// work-group size each) would otherwise compare each new text with every
// kept one of its length, and the limits beside it, at every compile and
// link. Equal hashes are still followed by the whole comparison.
size_t textHash(const std::string& text) { return std::hash<std::string>{}(text); }

size_t sourcesHash(const std::vector<ShaderSource>& sources) {
    size_t h = sources.size();
    for (const ShaderSource& s : sources)
        h = (h * 1000003u) ^ textHash(s.text) ^ (size_t(s.stage) << 1 | size_t(s.passThrough));
    return h;
}

// A compile or link is a function of its inputs: the text, the language
// flags, the limits (and the block bindings of a compile, the program's
// bindings of a link). Clients build the same shaders and programs again
// and again (a test's common stages in every program, a program rebuilt
// for each check), and glslang's reading is most of the cost, so the last
// outcomes are kept and given again where every input is the same.
struct CompileOutcome {
    size_t sourceHash;
    uint32_t stage;
    std::string source;
    LanguageFlags flags;
    TBuiltInResource limits;
    BlockBindingLimits blockBindings;
    bool status;
    std::string log;
    PrimitiveWords primitives;
};

struct LinkOutcome {
    size_t sourcesHash;
    std::vector<ShaderSource> sources;
    LanguageFlags flags;
    TBuiltInResource limits;
    LinkBindings bindings;
    bool status;
    std::string log;
    std::shared_ptr<const LinkedProgram> linked;  // null for a failed link
};

// The outcomes kept, most recent first. A client that rebuilds a program
// does so after some hundreds of others at most, and a program has a few
// shaders: a link outcome of a small program is some tens of kilobytes
// (the links' list stays near 20 MB), a compile outcome one or two (6 MB).
constexpr size_t kMostKeptLinks = 1024;
constexpr size_t kMostKeptCompiles = 4096;

template <class Outcome, class Same>
const Outcome* findOutcome(std::deque<Outcome>& kept, Same same) {
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (!same(*it)) continue;
        if (it != kept.begin()) {
            Outcome moved = std::move(*it);
            kept.erase(it);
            kept.push_front(std::move(moved));
        }
        return &kept.front();
    }
    return nullptr;
}

template <class Outcome>
void keepOutcome(std::deque<Outcome>& kept, Outcome outcome, size_t most) {
    kept.push_front(std::move(outcome));
    if (kept.size() > most) kept.pop_back();
}

struct State {
    std::mutex lock;
    std::map<OglCompilerHandle, Shader> shaders;
    std::map<OglCompilerHandle, Program> programs;
    OglCompilerHandle next = 1;
    uint32_t lastError = 0;
    TBuiltInResource limits = resourcesFromLimits(nullptr);
    uint32_t xfbSeparateComponents = 4;  // glslang's limits do not carry it
    BlockBindingLimits blockBindings;    // nor these
    // The shaders whose compile kept its reading, oldest first: a reading
    // holds glslang's tree and pool (some 200 KB), so a client that compiles
    // many shaders before it links them keeps only the last few.
    std::deque<std::pair<OglCompilerHandle, std::weak_ptr<KeptParse>>> keptReadings;
    std::deque<CompileOutcome> compiles;
    std::deque<LinkOutcome> links;
    // Every distinct list of extensions a context has compiled with (a
    // process makes a few kinds of context), kept for the process.
    std::vector<std::shared_ptr<const ContextExtensions>> extensionLists;
    // The text the last compile or link read, and its list.
    std::string lastReadText;
    std::shared_ptr<const ContextExtensions> lastReadList;
};

State& state() {
    static State s;
    return s;
}

// Runs f under the lock; `failed` when f throws.
template <class R, class F>
R locked(R failed, F f) {
    try {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        return f(s);
    } catch (...) {
        return failed;
    }
}

Shader* findShader(State& s, OglCompilerHandle h) {
    auto it = s.shaders.find(h);
    if (it == s.shaders.end()) {
        s.lastError = kErrorNoObject;
        return nullptr;
    }
    return &it->second;
}

Program* findProgram(State& s, OglCompilerHandle h) {
    auto it = s.programs.find(h);
    if (it == s.programs.end()) {
        s.lastError = kErrorNoObject;
        return nullptr;
    }
    return &it->second;
}

// A program's shaders are compiled just before its link, as a rule.
constexpr size_t kMostKeptReadings = 16;

void keepReading(State& s, OglCompilerHandle h, Shader& sh) {
    if (!sh.kept) return;
    s.keptReadings.emplace_back(h, sh.kept);
    while (s.keptReadings.size() > kMostKeptReadings) {
        const auto [oldest, reading] = s.keptReadings.front();
        s.keptReadings.pop_front();
        auto it = s.shaders.find(oldest);
        // Unless the shader has been compiled again since.
        if (it != s.shaders.end() && it->second.kept && it->second.kept == reading.lock()) it->second.kept.reset();
    }
}

// What the current GL context lists, read through the GL dispatch library
// the driver installs its entry points in, as any client of the context
// reads it: the compiler is handed limits, not the context's extension
// list, and the list differs between contexts of one process (the API, its
// version, the board). Only queries no context refuses are asked, so the
// client's error state stays as it was: the version string first; a
// desktop context of GL 3.0 or later answers the names one by one (its core
// profile refuses the whole string, and the core-only compile flag does
// not tell the profile), others the whole string.
constexpr uint32_t kGlVersion = 0x1F02, kGlExtensions = 0x1F03, kGlNumExtensions = 0x821D;

// Null where no GL context is current (the library driven by itself).
void* glapiProcedure(const char* name) {
    using GetProc = void* (*)(const char*);
    using GetContext = void* (*)();
    static GetProc getProc;
    static GetContext getContext;
    if (!getProc) {
        // The names the driver opens the library by, in its order.
        for (const char* library : {"libglapi_qv.so.0", "libglapi.so.0"}) {
            void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
            if (!handle) continue;
            getContext = reinterpret_cast<GetContext>(dlsym(handle, "_glapi_get_context"));
            getProc = reinterpret_cast<GetProc>(dlsym(handle, "_glapi_get_proc_address"));
            if (getProc && getContext) break;
            getProc = nullptr;
        }
    }
    if (!getProc || !getContext()) return nullptr;
    return getProc(name);
}

// What the current context answered: `known` is false where no GL context
// is current; `readable` false where one is but its list cannot be read
// (the compile then fails with a message rather than guess the list). The
// names are kept as one text, each followed by a blank: a process compiles
// thousands of shaders in one context, and the text read again is only
// compared with the last one.
struct ContextReading {
    bool known = false;
    bool readable = true;
    std::string names;
};

ContextReading currentContextNames() {
    ContextReading out;
    using GetString = const unsigned char* (*)(uint32_t);
    using GetStringi = const unsigned char* (*)(uint32_t, uint32_t);
    using GetIntegerv = void (*)(uint32_t, int32_t*);
    auto string = reinterpret_cast<GetString>(glapiProcedure("glGetString"));
    if (!string) return out;
    out.known = true;
    out.readable = false;
    const char* version = reinterpret_cast<const char*>(string(kGlVersion));
    if (!version) return out;
    const bool es = std::strncmp(version, "OpenGL ES", 9) == 0;
    if (!es && std::atoi(version) >= 3) {
        auto count = reinterpret_cast<GetIntegerv>(glapiProcedure("glGetIntegerv"));
        auto nth = reinterpret_cast<GetStringi>(glapiProcedure("glGetStringi"));
        if (!count || !nth) return out;
        int32_t n = -1;
        count(kGlNumExtensions, &n);
        if (n < 0) return out;
        for (int32_t i = 0; i < n; ++i) {
            const unsigned char* name = nth(kGlExtensions, uint32_t(i));
            if (!name) return out;
            out.names += reinterpret_cast<const char*>(name);
            out.names += ' ';
        }
    } else {
        const unsigned char* text = string(kGlExtensions);
        if (!text) return out;
        out.names = reinterpret_cast<const char*>(text);
        out.names += ' ';
    }
    out.readable = true;
    return out;
}

// The interned list of the reading into `flags` (none where no context is
// current).
void contextExtensions(State& s, const ContextReading& reading, LanguageFlags* flags) {
    if (!reading.known) return;
    if (!s.lastReadList || reading.names != s.lastReadText) {
        std::set<std::string> names;
        std::istringstream words(reading.names);
        for (std::string word; words >> word;) names.insert(word);
        s.lastReadList = nullptr;
        for (const auto& list : s.extensionLists)
            if (list->names == names) s.lastReadList = list;
        if (!s.lastReadList) {
            s.extensionLists.push_back(std::make_shared<const ContextExtensions>(ContextExtensions{std::move(names)}));
            s.lastReadList = s.extensionLists.back();
        }
        s.lastReadText = reading.names;
    }
    flags->extensions = s.lastReadList;
}

constexpr char kUnreadableExtensions[] = "ERROR: the current context's extension list could not be read\n";

bool compile(State& s, OglCompilerHandle h, Shader& sh, LanguageFlags flags) {
    std::string log;
    const size_t hash = textHash(sh.source);
    const CompileOutcome* known = findOutcome(s.compiles, [&](const CompileOutcome& o) {
        return o.sourceHash == hash && o.stage == sh.stage &&
               o.blockBindings.uniformBuffers == s.blockBindings.uniformBuffers && sameFlags(o.flags, flags) &&
               o.source == sh.source && sameLimits(o.limits, s.limits);
    });
    if (known) {
        // No reading to keep: the next link reads the text, unless it is
        // a link whose outcome is known too.
        sh.compileStatus = known->status;
        sh.primitives = known->primitives;
        log = known->log;
        sh.kept.reset();
    } else {
        sh.compileStatus =
            compileShader(sh.stage, sh.source, flags, s.limits, &log, &sh.primitives, s.blockBindings, &sh.kept);
        if (!sh.compileStatus) sh.kept.reset();
        keepReading(s, h, sh);
        keepOutcome(s.compiles,
                    CompileOutcome{hash, sh.stage, sh.source, flags, s.limits, s.blockBindings, sh.compileStatus, log,
                                   sh.primitives},
                    kMostKeptCompiles);
    }
    sh.log.replace(std::move(log));
    if (sh.compileStatus) sh.compiled = sh.source;
    return sh.compileStatus;
}

bool link(State& s, Program& p, const std::vector<ShaderSource>& sources, LanguageFlags flags,
          ProgramLinkInfo* linkInfo, const std::vector<std::shared_ptr<KeptParse>>* kept = nullptr) {
    auto linked = std::make_unique<LinkedProgram>();
    std::string log;
    flags.geometry = p.geometry;
    flags.geometry.known = true;
    p.bindings.xfbSeparateComponents = s.xfbSeparateComponents;
    const size_t hash = sourcesHash(sources);
    const LinkOutcome* known = findOutcome(s.links, [&](const LinkOutcome& o) {
        return o.sourcesHash == hash && sameFlags(o.flags, flags) && sameSources(o.sources, sources) &&
               sameBindings(o.bindings, p.bindings) && sameLimits(o.limits, s.limits);
    });
    if (known) {
        p.linkStatus = known->status;
        log = known->log;
        if (known->linked) *linked = *known->linked;
    } else {
        p.linkStatus = linkProgram(sources, flags, s.limits, p.bindings, linked.get(), &log, kept);
        keepOutcome(s.links,
                    LinkOutcome{hash, sources, flags, s.limits, p.bindings, p.linkStatus, log,
                                p.linkStatus ? std::make_shared<const LinkedProgram>(*linked) : nullptr},
                    kMostKeptLinks);
    }
    p.log.replace(std::move(log));
    if (!p.linkStatus) {
        p.linked.reset();
        p.info.clear();
        p.executables.clear();
        if (linkInfo) clearLinkInfo(linkInfo);
        return false;
    }
    p.linked = std::move(linked);
    p.linkedSources = sources;
    p.linkedFlags = flags;
    p.info.build(*p.linked);
    p.executables.build(*p.linked);
    if (linkInfo) p.info.fill(linkInfo);
    return true;
}

const OglStageExecutable* executable(OglCompilerHandle program, int stage) {
    return locked(static_cast<const OglStageExecutable*>(nullptr), [&](State& s) -> const OglStageExecutable* {
        Program* p = findProgram(s, program);
        return p && p->linkStatus ? p->executables.get(stage) : nullptr;
    });
}

}  // namespace

#define GLSLFE_EXPORT extern "C" __attribute__((visibility("default")))

GLSLFE_EXPORT uint32_t OGL_Compiler_Initialize(const OglCompilerLimits* limits) {
    // Every make-current hands the current context's limits over.
    return locked(0u, [&](State& s) {
        s.limits = resourcesFromLimits(limits);
        s.xfbSeparateComponents = limits ? limits->maxTransformFeedbackSeparateComponents : 4;
        s.blockBindings = limits ? BlockBindingLimits{limits->maxUniformBufferBindings} : BlockBindingLimits{};
        return 1u;
    });
}

// Initialize and Finalize are not paired (a context may be made current
// many times), so Finalize frees nothing a live handle names.
GLSLFE_EXPORT void OGL_Compiler_Finalize(void) {}

GLSLFE_EXPORT OglCompilerHandle OGL_Compiler_CreateShader(uint32_t stage) {
    if (stage > kStageTessEvaluation) return 0;
    return locked(OglCompilerHandle(0), [&](State& s) {
        const OglCompilerHandle h = s.next++;
        s.shaders[h].stage = stage;
        return h;
    });
}

GLSLFE_EXPORT void OGL_Compiler_DeleteShader(OglCompilerHandle shader) {
    locked(0, [&](State& s) {
        s.shaders.erase(shader);
        for (auto& [h, p] : s.programs)
            for (auto it = p.attached.begin(); it != p.attached.end();)
                it = *it == shader ? p.attached.erase(it) : it + 1;
        return 0;
    });
}

GLSLFE_EXPORT bool OGL_Compiler_SetShaderSource(OglCompilerHandle shader, const char* text, uint32_t, uint32_t) {
    return locked(false, [&](State& s) {
        Shader* sh = findShader(s, shader);
        if (!sh) return false;
        sh->source = text ? text : "";
        return true;
    });
}

GLSLFE_EXPORT const char* OGL_Compiler_GetShaderSource(OglCompilerHandle shader) {
    return locked(static_cast<const char*>(nullptr), [&](State& s) -> const char* {
        Shader* sh = findShader(s, shader);
        return sh ? sh->source.c_str() : nullptr;
    });
}

GLSLFE_EXPORT uint32_t OGL_Compiler_GetShaderSourceLength(OglCompilerHandle shader) {
    return locked(0u, [&](State& s) {
        Shader* sh = findShader(s, shader);
        return sh ? uint32_t(sh->source.size()) : 0u;
    });
}

GLSLFE_EXPORT uint32_t OGL_Compiler_CompileShader(OglCompilerHandle shader, uint32_t core, uint32_t es) {
    // Read before the lock is taken: the context answers through its own
    // entry points.
    const ContextReading reading = currentContextNames();
    return locked(0u, [&](State& s) {
        Shader* sh = findShader(s, shader);
        if (!sh) return 0u;
        sh->core = core != 0;
        sh->es = es != 0;
        if (!reading.readable) {
            sh->compileStatus = false;
            sh->kept.reset();
            sh->log.replace(kUnreadableExtensions);
            return 0u;
        }
        LanguageFlags flags{sh->core, sh->es};
        contextExtensions(s, reading, &flags);
        return compile(s, shader, *sh, flags) ? 1u : 0u;
    });
}

GLSLFE_EXPORT uint32_t OGL_Compiler_CopyShaderObject(OglCompilerHandle from, OglCompilerHandle to) {
    return locked(0u, [&](State& s) {
        Shader* a = findShader(s, from);
        Shader* b = findShader(s, to);
        if (!a || !b) return 0u;
        const uint32_t stage = b->stage;
        *b = *a;
        b->stage = stage;
        return b->compileStatus ? 1u : 0u;
    });
}

GLSLFE_EXPORT OglCompilerHandle OGL_Compiler_CreateProgram(void) {
    return locked(OglCompilerHandle(0), [&](State& s) {
        const OglCompilerHandle h = s.next++;
        s.programs[h];
        return h;
    });
}

GLSLFE_EXPORT void OGL_Compiler_DeleteProgram(OglCompilerHandle program) {
    locked(0, [&](State& s) { return int(s.programs.erase(program)); });
}

GLSLFE_EXPORT bool OGL_Compiler_ProgramAttachShader(OglCompilerHandle program, OglCompilerHandle shader) {
    return locked(false, [&](State& s) {
        Program* p = findProgram(s, program);
        if (!p || !findShader(s, shader)) return false;
        for (OglCompilerHandle h : p->attached)
            if (h == shader) return false;
        p->attached.push_back(shader);
        return true;
    });
}

GLSLFE_EXPORT void OGL_Compiler_ProgramDetachShader(OglCompilerHandle program, OglCompilerHandle shader) {
    locked(0, [&](State& s) {
        Program* p = findProgram(s, program);
        if (!p) return 0;
        for (auto it = p->attached.begin(); it != p->attached.end(); ++it)
            if (*it == shader) {
                p->attached.erase(it);
                break;
            }
        return 0;
    });
}

GLSLFE_EXPORT uint32_t OGL_Compiler_ProgramGetNumAttachedShaders(OglCompilerHandle program) {
    return locked(0u, [&](State& s) {
        Program* p = findProgram(s, program);
        return p ? uint32_t(p->attached.size()) : 0u;
    });
}

GLSLFE_EXPORT uint32_t OGL_Compiler_ProgramGetAttachedShaders(OglCompilerHandle program, uint32_t capacity,
                                                              OglCompilerHandle* shaders) {
    return locked(0u, [&](State& s) {
        Program* p = findProgram(s, program);
        if (!p || !shaders) return 0u;
        uint32_t n = 0;
        for (OglCompilerHandle h : p->attached) {
            if (n >= capacity) break;
            shaders[n++] = h;
        }
        return n;
    });
}

GLSLFE_EXPORT uint32_t OGL_Compiler_LinkProgram(OglCompilerHandle program, uint32_t core, uint32_t es,
                                                ProgramLinkInfo* linkInfo) {
    const ContextReading reading = currentContextNames();
    return locked(0u, [&](State& s) {
        Program* p = findProgram(s, program);
        if (!p) return 0u;
        if (!reading.readable) {
            p->linkStatus = false;
            p->log.replace(kUnreadableExtensions);
            if (linkInfo) clearLinkInfo(linkInfo);
            return 0u;
        }
        LanguageFlags flags{core != 0, es != 0};
        contextExtensions(s, reading, &flags);
        std::vector<ShaderSource> sources;
        std::vector<std::shared_ptr<KeptParse>> kept;
        for (OglCompilerHandle h : p->attached) {
            Shader* sh = findShader(s, h);
            if (!sh) continue;
            if (!sh->compileStatus) {
                p->linkStatus = false;
                p->log.replace("ERROR: Linking: an attached shader is not compiled\n");
                if (linkInfo) clearLinkInfo(linkInfo);
                return 0u;
            }
            sources.push_back({sh->stage, sh->compiled, sh->passThrough});
            // A reading serves one link.
            kept.push_back(std::move(sh->kept));
        }
        return link(s, *p, sources, flags, linkInfo, &kept) ? 1u : 0u;
    });
}

GLSLFE_EXPORT bool OGL_Compiler_GetBindingInfo(OglCompilerHandle program, ProgramLinkInfo* linkInfo) {
    return locked(false, [&](State& s) {
        Program* p = findProgram(s, program);
        if (!p || !p->linkStatus || !linkInfo) return false;
        p->info.fill(linkInfo);
        return true;
    });
}

GLSLFE_EXPORT bool OGL_Compiler_ValidateProgram(OglCompilerHandle program) {
    return locked(false, [&](State& s) {
        Program* p = findProgram(s, program);
        return p && p->linkStatus;
    });
}

// The geometry parameters of GL_ARB_geometry_shader4, by selector: 0 the
// output vertex count, 1 the input primitive, 2 the output primitive (the
// driver's primitive codes). A shader of GLSL 1.50 and later declares its
// own layout, which the link takes instead.
GLSLFE_EXPORT void OGL_Compiler_ProgramParameteri(OglCompilerHandle program, uint32_t selector, int32_t value) {
    locked(0, [&](State& s) {
        Program* p = findProgram(s, program);
        if (!p || value < 0) return 0;
        if (selector == 0) p->geometry.verticesOut = uint32_t(value);
        if (selector == 1) p->geometry.input = uint32_t(value);
        if (selector == 2) p->geometry.output = uint32_t(value);
        return 0;
    });
}

GLSLFE_EXPORT uint32_t OGL_Compiler_GetLastError(void) {
    return locked(0u, [&](State& s) {
        const uint32_t e = s.lastError;
        s.lastError = 0;
        return e;
    });
}

GLSLFE_EXPORT const char* OGL_Compiler_GetCompleteErrorInfo(void) { return ""; }

GLSLFE_EXPORT void OGL_Compiler_SetInfoLog(OglCompilerHandle program, const char* text) {
    locked(0, [&](State& s) {
        Program* p = findProgram(s, program);
        if (p) p->log.replace(text ? text : "");
        return 0;
    });
}

GLSLFE_EXPORT const char* OGL_Compiler_GetInfoLog(OglCompilerHandle object, uint32_t kind) {
    return locked(static_cast<const char*>(nullptr), [&](State& s) -> const char* {
        if (kind == kKindShader) {
            Shader* sh = findShader(s, object);
            return sh ? sh->log.text().c_str() : nullptr;
        }
        Program* p = findProgram(s, object);
        return p ? p->log.text().c_str() : nullptr;
    });
}

GLSLFE_EXPORT uint32_t OGL_Compiler_GetInfoLogLength(OglCompilerHandle object, uint32_t kind) {
    return locked(0u, [&](State& s) {
        const std::string* log = nullptr;
        if (kind == kKindShader) {
            if (Shader* sh = findShader(s, object)) log = &sh->log.text();
        } else if (Program* p = findProgram(s, object)) {
            log = &p->log.text();
        }
        return log && !log->empty() ? uint32_t(log->size() + 1) : 0u;
    });
}

// The outputs the next link captures with transform feedback, and whether
// each goes to a buffer of its own.
GLSLFE_EXPORT void OGL_Compiler_SetXfbVaryings(OglCompilerHandle program, uint32_t count, const char* const* names,
                                               uint32_t separate) {
    locked(0, [&](State& s) {
        Program* p = findProgram(s, program);
        if (!p) return 0;
        p->bindings.xfbVaryings.clear();
        for (uint32_t i = 0; names && i < count; ++i) p->bindings.xfbVaryings.push_back(names[i] ? names[i] : "");
        p->bindings.xfbSeparate = separate != 0;
        return 0;
    });
}

// Whether the next link may leave out the vertex stage.
GLSLFE_EXPORT void OGL_Compiler_SetProgramSeparable(OglCompilerHandle program, uint32_t separable) {
    locked(0, [&](State& s) {
        if (Program* p = findProgram(s, program)) p->bindings.separable = separable != 0;
        return 0;
    });
}
// The driver asks for interface matching when it links the stages of a
// program pipeline, whose stages were linked each in a program of its own:
// their interfaces meet by location, and need not agree on interpolation.
GLSLFE_EXPORT void OGL_Compiler_SetProgramInterfaceMatch(OglCompilerHandle program, uint32_t match) {
    locked(0, [&](State& s) {
        if (Program* p = findProgram(s, program)) p->bindings.interfaceMatch = match != 0;
        return 0;
    });
}

GLSLFE_EXPORT void OGL_Compiler_SetShaderContexMode(OglCompilerHandle shader, uint32_t core) {
    locked(0, [&](State& s) {
        if (Shader* sh = findShader(s, shader)) sh->core = core != 0;
        return 0;
    });
}

// The driver's own tessellation-control shader, which stands for a
// missing one: its links pass the control points through.
GLSLFE_EXPORT void OGL_Compiler_SetShaderFake(OglCompilerHandle shader) {
    locked(0, [&](State& s) {
        if (Shader* sh = findShader(s, shader)) sh->passThrough = true;
        return 0;
    });
}

GLSLFE_EXPORT bool OGL_Compiler_BindAttribLocation(OglCompilerHandle program, uint32_t index, const char* name) {
    return locked(false, [&](State& s) {
        Program* p = findProgram(s, program);
        if (!p || !name) return false;
        p->bindings.attributes[name] = index;
        return true;
    });
}

GLSLFE_EXPORT bool OGL_Compiler_BindFragDataLocation(OglCompilerHandle program, uint32_t colour, const char* name) {
    return locked(false, [&](State& s) {
        Program* p = findProgram(s, program);
        if (!p || !name) return false;
        p->bindings.fragmentData[name] = {colour, 0};
        return true;
    });
}

GLSLFE_EXPORT bool OGL_Compiler_BindFragDataLocationIndexed(OglCompilerHandle program, uint32_t colour, uint32_t index,
                                                            const char* name) {
    return locked(false, [&](State& s) {
        Program* p = findProgram(s, program);
        if (!p || !name) return false;
        p->bindings.fragmentData[name] = {colour, index};
        return true;
    });
}

GLSLFE_EXPORT const OglStageExecutable* OGL_Compiler_GetBinVertexExecutable(OglCompilerHandle program) {
    return executable(program, kLinkVertex);
}
GLSLFE_EXPORT const OglStageExecutable* OGL_Compiler_GetBinFragmentExecutable(OglCompilerHandle program) {
    return executable(program, kLinkFragment);
}
GLSLFE_EXPORT const OglStageExecutable* OGL_Compiler_GetBinGeometryExecutable(OglCompilerHandle program) {
    return executable(program, kLinkGeometry);
}
GLSLFE_EXPORT const OglStageExecutable* OGL_Compiler_GetBinComputerExecutable(OglCompilerHandle program) {
    return executable(program, kLinkCompute);
}
GLSLFE_EXPORT const OglStageExecutable* OGL_Compiler_GetBinTessellationControlExecutable(OglCompilerHandle program) {
    return executable(program, kLinkTessControl);
}
GLSLFE_EXPORT const OglStageExecutable* OGL_Compiler_GetBinTessellationEvaluationExecutable(OglCompilerHandle program) {
    return executable(program, kLinkTessEvaluation);
}
GLSLFE_EXPORT const OglStageExecutable* OGL_Compiler_GetBinExecutableForCDT(OglCompilerHandle) { return nullptr; }

GLSLFE_EXPORT bool OGL_Compiler_SetShaderBinary(OglCompilerHandle shader, uint32_t size, const void* data) {
    return locked(false, [&](State& s) {
        Shader* sh = findShader(s, shader);
        ShaderBinary b;
        if (!sh || !readShaderBinary(data, size, &b) || b.stage != sh->stage) return false;
        sh->source = b.source;
        sh->core = b.flags.core;
        sh->es = b.flags.es;
        return compile(s, shader, *sh, b.flags);
    });
}

GLSLFE_EXPORT uint32_t OGL_Compiler_GetShaderBinaryLength(OglCompilerHandle shader) {
    return locked(0u, [&](State& s) {
        Shader* sh = findShader(s, shader);
        return sh && sh->compileStatus ? uint32_t(shaderBinaryLength(sh->compiled)) : 0u;
    });
}

GLSLFE_EXPORT void OGL_Compiler_GetShaderBinary(OglCompilerHandle shader, uint32_t size, void* buffer) {
    locked(0, [&](State& s) {
        Shader* sh = findShader(s, shader);
        if (sh && sh->compileStatus && buffer) {
            ShaderBinary binary;
            binary.stage = sh->stage;
            binary.flags.core = sh->core;
            binary.flags.es = sh->es;
            binary.source = sh->compiled;
            writeShaderBinary(binary, buffer, size);
        }
        return 0;
    });
}

// The primitives a geometry or tessellation evaluation shader declares
// (zeros for the other stages and unknown handles). The driver hands them
// back with the binary of a pipeline's stage; a shader made from a binary
// compiles its source again, which declares the same.
GLSLFE_EXPORT void OGL_Compiler_GetGsShaderPrimType(OglCompilerHandle shader, uint32_t* words) {
    if (!words) return;
    locked(0, [&](State& s) {
        Shader* sh = findShader(s, shader);
        const PrimitiveWords p = sh ? sh->primitives : PrimitiveWords();
        std::memcpy(words, p.geometry, sizeof p.geometry);
        return 0;
    });
}
GLSLFE_EXPORT void OGL_Compiler_SetGsShaderPrimType(OglCompilerHandle shader, const uint32_t* words) {
    if (!words) return;
    locked(0, [&](State& s) {
        if (Shader* sh = findShader(s, shader))
            std::memcpy(sh->primitives.geometry, words, sizeof sh->primitives.geometry);
        return 0;
    });
}
GLSLFE_EXPORT void OGL_Compiler_GetTesShaderPrimType(OglCompilerHandle shader, uint32_t* words) {
    if (!words) return;
    locked(0, [&](State& s) {
        Shader* sh = findShader(s, shader);
        const PrimitiveWords p = sh ? sh->primitives : PrimitiveWords();
        std::memcpy(words, p.tessellation, sizeof p.tessellation);
        return 0;
    });
}
GLSLFE_EXPORT void OGL_Compiler_SetTesShaderPrimType(OglCompilerHandle shader, const uint32_t* words) {
    if (!words) return;
    locked(0, [&](State& s) {
        if (Shader* sh = findShader(s, shader))
            std::memcpy(sh->primitives.tessellation, words, sizeof sh->primitives.tessellation);
        return 0;
    });
}

GLSLFE_EXPORT uint32_t OGL_Compiler_GetProgramBinaryLength(OglCompilerHandle program) {
    return locked(0u, [&](State& s) {
        Program* p = findProgram(s, program);
        return p && p->linkStatus ? uint32_t(programBinaryLength(p->linkedSources, p->bindings)) : 0u;
    });
}

GLSLFE_EXPORT void OGL_Compiler_GetProgramBinary(OglCompilerHandle program, uint32_t size, void* buffer) {
    locked(0, [&](State& s) {
        Program* p = findProgram(s, program);
        if (p && p->linkStatus && buffer)
            writeProgramBinary(p->linkedSources, p->linkedFlags, p->bindings, buffer, size);
        return 0;
    });
}

GLSLFE_EXPORT bool OGL_Compiler_SetProgramBinary(OglCompilerHandle program, uint32_t size, const void* data) {
    return locked(false, [&](State& s) {
        Program* p = findProgram(s, program);
        ProgramBinary b;
        if (!p || !readProgramBinary(data, size, &b)) return false;
        // The binary carries the attribute and output bindings; what the
        // driver set for this link (the separable mark, the capture) stays.
        LinkBindings kept = std::move(p->bindings);
        p->bindings = b.bindings;
        p->bindings.separable = kept.separable;
        p->bindings.interfaceMatch = kept.interfaceMatch;
        p->bindings.xfbVaryings = std::move(kept.xfbVaryings);
        p->bindings.xfbSeparate = kept.xfbSeparate;
        if (!link(s, *p, b.sources, b.flags, nullptr)) return false;
        // An attached shader never compiled (one the driver made for a
        // stage of the binary) stands for that stage's shader of the
        // binary: its binary is the stage's, which a program pipeline
        // merges with other programs' stages.
        for (OglCompilerHandle h : p->attached) {
            Shader* sh = findShader(s, h);
            if (!sh || sh->compileStatus) continue;
            for (const ShaderSource& source : b.sources) {
                if (source.stage != sh->stage) continue;
                sh->source = source.text;
                sh->core = b.flags.core;
                sh->es = b.flags.es;
                compile(s, h, *sh, b.flags);
                break;
            }
        }
        return true;
    });
}

// Every name the driver binds has the driver's signature.
#define OGL_COMPILER_SIGNATURE_CHECK(result, name, params) \
    static_assert(std::is_same_v<decltype(&::name), PFN_##name>, #name);
OGL_COMPILER_FUNCTIONS(OGL_COMPILER_SIGNATURE_CHECK)
#undef OGL_COMPILER_SIGNATURE_CHECK
