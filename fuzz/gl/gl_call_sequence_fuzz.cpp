// Sequences of GL calls on a context of the simulated GPU, made through the
// loader harness and reached through the system's GL dispatch library, as an
// application calls. The first byte picks the context (compatibility 4.5,
// core 4.5, GL ES 1.1, GL ES 3.2); the rest is read as records: two bytes
// (little-endian) pick a command of the dispatch table by its index (every
// slot; the list is generated from the same table as the dispatch) or, from
// 0xFF00 on, a checked scenario,
// and the bytes after them the arguments, made by each parameter's role:
//   - enums from the GL headers, small numbers and hostile ones (0,
//     all bits set, any 32-bit value);
//   - sizes, counts and integers small, negative, or huge where the call
//     hands no client memory and reads none it was given before (draws,
//     pixel-store settings and array pointers get no huge values: the GL
//     lets those read as far as they say);
//   - object names generated or created so far (live and deleted alike),
//     0 and names never generated;
//   - client memory: zero-filled blocks at the end of a guarded mapping, as
//     long as any small size of the call may touch, so that a read or write
//     past that faults at once; null now and then (never for an array
//     pointer, which a draw would read).
// After each call glGetError answers a GL error code (and only it tells of
// errors); the scenarios check that a generated name is a name, that a
// buffer's size query answers what was stored and that a mapped range is
// readable for its whole length (between glBegin and glEnd, where the GL
// refuses them and glGetError answers 0, that a gen writes no name).
// glBegin/glEnd and glNewList/glEndList come as scenarios too, nested with
// the records between them.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <tuple>
#include <type_traits>
#include <vector>

#include "fuzz/call_sequence_support.h"
#include "gl/context/dri_records.h"
#include "gl/dispatch/dispatch_signatures.h"
#include "gl_call_sequence_entries.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"
#include "tools/gl_harness/dri_harness.h"

extern "C" const __DRIextension** __driDriverGetExtensions_tovi(void);

namespace {

using fuzzsupport::Input;
// Every client block is this long: the largest small image (8 x 8 x 8
// texels of 16 bytes, with as much again for row and image skips) fits.
constexpr size_t kBlock = 128u << 10;
using Arena = fuzzsupport::GuardedArena<kBlock>;

void fail(const char* entry, const char* what) {
    std::fprintf(stderr, "gl_call_sequence: %s: %s\n", entry, what);
    std::abort();
}

void* glProc(const char* name) {
    static auto lookup = [] {
        void* library = dlopen("libglapi.so.0", RTLD_NOW | RTLD_GLOBAL);
        return library ? reinterpret_cast<void* (*)(const char*)>(dlsym(library, "_glapi_get_proc_address")) : nullptr;
    }();
    return lookup ? lookup(name) : nullptr;
}

struct Entry {
    const char* name;
    const char* roles;
    void (*call)(void* fn, struct Run& run, const char* name, const char* roles);
    void* fn;
};

// One input's run: its arguments, its client memory and the names it saw.
struct Run {
    Input in;
    Arena arena;
    std::vector<uint32_t> names;  // every name a gen or create gave out
    bool huge = false;            // this call may take huge sizes
    bool client = false;          // this call hands client memory

    Run(const uint8_t* data, size_t size) : in(data, size) {}

    uint32_t name() {
        const uint8_t c = in.u8();
        if (c < 200 && !names.empty()) return names[c % names.size()];
        if (c < 230) return c & 7;
        if (c < 250) return 0x10000u + c;  // never generated
        return 0xFFFFFFFFu;
    }
    uint32_t enumValue() {
        const uint8_t c = in.u8();
        if (c < 224) return kGlFuzzEnums[(uint32_t(c) << 8 | in.u8()) % std::size(kGlFuzzEnums)];
        if (c < 240) return c & 15;
        if (c < 252) return in.u32();
        return 0xFFFFFFFFu;
    }
    int64_t size() {
        static constexpr int64_t small[] = {0, 1, 2, 3, 4, 8, 16, 64, 256, 4096};
        const uint8_t c = in.u8();
        if (c < 200) return small[c % std::size(small)];
        if (c < 220) return -1;
        if (c < 228) return std::numeric_limits<int32_t>::min();
        if (!huge) return 8;
        if (c < 240) return int64_t(1) << 30;
        return std::numeric_limits<int32_t>::max();
    }
    int64_t integer() {
        const uint8_t c = in.u8();
        if (c < 160) return c & 15;
        if (c < 200 && !names.empty()) return names[c % names.size()];
        if (c < 220) return -1 - (c & 3);
        if (c < 230) return std::numeric_limits<int32_t>::min();
        if (!huge) return c & 7;
        return c < 245 ? int64_t(in.u32()) : std::numeric_limits<int32_t>::max();
    }
    double real() {
        static constexpr double values[] = {0.0, 1.0, -1.0, 0.5, 2.0, 8.0, 1e30, -1e30};
        const uint8_t c = in.u8();
        if (c < 240) return values[c % std::size(values)];
        if (c < 248) return std::nan("");
        return c & 1 ? HUGE_VAL : -HUGE_VAL;
    }
    void* block(bool objectNames, bool nullable) {
        const uint8_t c = in.u8();
        if (nullable && c >= 232) return nullptr;
        client = true;
        auto* p = static_cast<uint32_t*>(arena.block(kBlock));
        if (objectNames)
            for (int i = 0; i < 16; ++i) p[i] = name();
        return p;
    }

    template <typename T>
    T make(char role) {
        if constexpr (std::is_pointer_v<T>) {
            using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
            if constexpr (std::is_function_v<Pointee>) {
                return nullptr;
            } else if constexpr (std::is_void_v<Pointee> || std::is_object_v<Pointee>) {
                return reinterpret_cast<T>(block(role == 'q', nullable));
            } else {
                return nullptr;
            }
        } else if constexpr (std::is_floating_point_v<T>) {
            return T(real());
        } else if constexpr (std::is_same_v<T, GLboolean>) {
            const uint8_t c = in.u8();
            return GLboolean(c < 250 ? c & 1 : c);
        } else if constexpr (std::is_integral_v<T>) {
            int64_t v = 0;
            switch (role) {
            case 'e': v = enumValue(); break;
            case 'b': v = in.u8() < 200 ? (1u << (in.u8() & 31)) | (in.u8() & 1 ? 0x4000u : 0u) : in.u32(); break;
            case 'n':
            case 'l': v = size(); break;
            case 'o': v = name(); break;
            default: v = integer(); break;
            }
            return T(v);
        } else {
            return T{};
        }
    }
    bool nullable = true;
};

// The GL error codes: anything else glGetError answers is a fault.
bool isError(GLenum e) {
    switch (e) {
    case GL_NO_ERROR:
    case GL_INVALID_ENUM:
    case GL_INVALID_VALUE:
    case GL_INVALID_OPERATION:
    case GL_STACK_OVERFLOW:
    case GL_STACK_UNDERFLOW:
    case GL_OUT_OF_MEMORY:
    case GL_INVALID_FRAMEBUFFER_OPERATION:
    case GL_CONTEXT_LOST: return true;
    default: return false;
    }
}

bool startsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

template <typename Sig>
struct Caller;

template <typename R, typename... A>
struct Caller<R(A...)> {
    static void call(void* fn, Run& run, const char* name, const char* roles) {
        const bool hasPointer = (std::is_pointer_v<A> || ...);
        // What a draw or a later draw reads, the GL lets read as far as the
        // arguments say.
        const bool reads = startsWith(name, "glDraw") || startsWith(name, "glMultiDraw") ||
                           startsWith(name, "glArrayElement") || startsWith(name, "glCallList") ||
                           startsWith(name, "glPixelStore") || startsWith(name, "glEvalMesh") ||
                           std::strstr(name, "Pointer") != nullptr || startsWith(name, "glInterleavedArrays") ||
                           startsWith(name, "glMap1") || startsWith(name, "glMap2") ||
                           startsWith(name, "glVertexAttribFormat") || startsWith(name, "glBindVertexBuffer") ||
                           startsWith(name, "glVertexArrayVertexBuffer") || startsWith(name, "glDispatch");
        run.huge = !hasPointer && !reads;
        run.nullable = std::strstr(name, "Pointer") == nullptr && !startsWith(name, "glInterleavedArrays");
        run.client = false;
        size_t k = 0;
        // Braced initialisation makes the arguments in order.
        std::tuple<A...> args{run.make<A>(roles[k++])...};
        (void)k;
        auto* f = reinterpret_cast<R (*)(A...)>(fn);
        if constexpr (std::is_void_v<R>) {
            std::apply(f, args);
        } else {
            const R result = std::apply(f, args);
            if constexpr (std::is_same_v<R, GLuint>) {
                if (result && (startsWith(name, "glCreate") || startsWith(name, "glGenLists")))
                    run.names.push_back(result);
            }
            if constexpr (std::is_same_v<R, const GLubyte*>) {
                if (result) (void)std::strlen(reinterpret_cast<const char*>(result));
            }
        }
        // Names a gen or create wrote back.
        if constexpr (sizeof...(A) == 2) {
            if (startsWith(name, "glGen") || startsWith(name, "glCreate")) {
                const auto n = std::get<0>(args);
                if constexpr (std::is_integral_v<std::decay_t<decltype(n)>>) {
                    if constexpr (std::is_pointer_v<std::tuple_element_t<1, std::tuple<A...>>>) {
                        auto* out = reinterpret_cast<const GLuint*>(std::get<1>(args));
                        if (out && n > 0 && n <= 64)
                            for (int i = 0; i < int(n); ++i) run.names.push_back(out[i]);
                    }
                }
            }
        }
    }
};

template <typename Sig>
void callEntry(void* fn, Run& run, const char* name, const char* roles) {
    Caller<Sig>::call(fn, run, name, roles);
}

std::vector<Entry>& entries() {
    static std::vector<Entry> list = [] {
        std::vector<Entry> out;
#define GL_FUZZ_ENTRY(sig, name, roles) out.push_back({name, roles, &callEntry<glsig::sig>, nullptr});
        GL_FUZZ_ENTRIES(GL_FUZZ_ENTRY)
#undef GL_FUZZ_ENTRY
        return out;
    }();
    return list;
}

template <typename Fn>
Fn proc(const char* name) {
    return reinterpret_cast<Fn>(glProc(name));
}

// The screen and a window of the simulated GPU, made once.
struct World {
    vanta::test::SimRoot root;
    int fd = -1;
    vanta::harness::DriDriver driver;
    vanta::harness::DriScreenSession session;
    vanta::harness::LoaderDrawable window;
    __DRIdrawable* drawable = nullptr;

    World() {
        if (simGpuCreateDeviceFiles(root.root().c_str(), "0000:01:00.0", 128) != 0) std::abort();
        root.writeFile("/etc/issue", "Debian GNU/Linux 12 \\n \\l\n");
        glProc("glGetError");  // the dispatch library first, as the loaders have it
        fd = open("/dev/dri/renderD128", O_RDWR | O_CLOEXEC);
        if (fd < 0) fail("open", "no render node");
        if (!driver.fromList(__driDriverGetExtensions_tovi())) fail("driver", "its extension list is short");
        if (!session.create(driver, fd, vanta::harness::LoaderKind::Image) || session.configCount() == 0)
            fail("createNewScreen", "no screen with configurations");
        window.width = 32;
        window.height = 16;
        for (__DRIimage** slot : {&window.front, &window.back})
            *slot = session.image->createImage(session.screen, 32, 16, __DRI_IMAGE_FORMAT_XRGB8888, 0, nullptr);
        drawable = driver.imageDriver->createNewDrawable(session.screen, session.configs[0], &window);
        if (!drawable) std::abort();
        for (Entry& e : entries()) e.fn = glProc(e.name);
    }
};

World& world() {
    static World w;
    return w;
}

GLenum takeErrors(const char* entry) {
    static auto getError = proc<GLenum (*)()>("glGetError");
    GLenum first = GL_NO_ERROR;
    for (int i = 0; i < 16; ++i) {
        const GLenum e = getError();
        if (!isError(e)) fail(entry, "glGetError answered a value that is no GL error");
        if (e == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = e;
    }
    return first;
}

// Whether a primitive is open: a glBegin among the records (not the
// scenario's) may have opened one. Between glBegin and glEnd every command
// but the vertex ones is refused and glGetError itself answers 0 (its error
// waits for glEnd), so no invariant can be asked there; a query that writes
// nothing with no error seen tells of it.
bool insidePrimitive() {
    static auto integers = proc<void (*)(GLenum, GLint*)>("glGetIntegerv");
    GLint value = -1;
    integers(GL_MAX_TEXTURE_SIZE, &value);
    return takeErrors("glGetIntegerv") == GL_NO_ERROR && value == -1;
}

// Inside a primitive a gen is refused: it writes no name.
void checkRefusedInsidePrimitive(const char* gen) {
    auto genNames = proc<void (*)(GLsizei, GLuint*)>(gen);
    if (!genNames) return;
    GLuint got[4] = {};
    genNames(4, got);
    takeErrors(gen);
    for (GLuint n : got)
        if (n != 0) fail(gen, "a name was generated between glBegin and glEnd");
}

// A generated name is a name: not 0, and the gen's count of distinct ones.
void checkGenerated(Run& run, const char* gen, const char* is, const char* bind, GLenum target) {
    auto genNames = proc<void (*)(GLsizei, GLuint*)>(gen);
    auto isName = proc<GLboolean (*)(GLuint)>(is);
    auto bindName = proc<void (*)(GLenum, GLuint)>(bind);
    if (!genNames || !isName || !bindName) return;
    if (insidePrimitive()) return checkRefusedInsidePrimitive(gen);
    GLuint got[4] = {};
    genNames(4, got);
    if (takeErrors(gen) != GL_NO_ERROR) return;
    std::set<GLuint> distinct(std::begin(got), std::end(got));
    if (distinct.size() != 4 || distinct.count(0)) fail(gen, "generated names are not four distinct names");
    bindName(target, got[0]);
    if (takeErrors(bind) == GL_NO_ERROR && !isName(got[0])) fail(is, "a bound generated name is not a name");
    takeErrors(is);
    for (GLuint n : got) run.names.push_back(n);
}

// A buffer's size query answers what was stored, and a mapped range of it
// is readable for its whole length and holds what was stored.
void checkBuffer(Run& run, bool es1) {
    if (es1) return;
    auto genBuffers = proc<void (*)(GLsizei, GLuint*)>("glGenBuffers");
    auto bindBuffer = proc<void (*)(GLenum, GLuint)>("glBindBuffer");
    auto bufferData = proc<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
    auto parameter = proc<void (*)(GLenum, GLenum, GLint*)>("glGetBufferParameteriv");
    auto mapRange = proc<void* (*)(GLenum, GLintptr, GLsizeiptr, GLbitfield)>("glMapBufferRange");
    auto unmap = proc<GLboolean (*)(GLenum)>("glUnmapBuffer");
    const GLsizeiptr bytes = 1 + (GLsizeiptr(run.in.u8()) << 4);
    if (insidePrimitive()) return checkRefusedInsidePrimitive("glGenBuffers");
    GLuint buffer = 0;
    genBuffers(1, &buffer);
    bindBuffer(GL_ARRAY_BUFFER, buffer);
    auto* data = static_cast<uint8_t*>(run.arena.block(size_t(bytes)));
    for (GLsizeiptr i = 0; i < bytes; ++i) data[i] = uint8_t(i * 7 + 1);
    bufferData(GL_ARRAY_BUFFER, bytes, data, GL_STATIC_DRAW);
    if (takeErrors("glBufferData") != GL_NO_ERROR) return;
    run.names.push_back(buffer);
    GLint size = -1;
    parameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    if (takeErrors("glGetBufferParameteriv") == GL_NO_ERROR && size != bytes)
        fail("glGetBufferParameteriv", "GL_BUFFER_SIZE is not what was stored");
    const GLintptr offset = bytes > 1 ? run.in.u8() % bytes : 0;
    const GLsizeiptr length = bytes - offset;
    const auto* mapped = static_cast<const uint8_t*>(mapRange(GL_ARRAY_BUFFER, offset, length, GL_MAP_READ_BIT));
    if (takeErrors("glMapBufferRange") != GL_NO_ERROR) return;
    if (!mapped) fail("glMapBufferRange", "no pointer and no error");
    for (GLsizeiptr i = 0; i < length; ++i)
        if (mapped[i] != data[offset + i]) fail("glMapBufferRange", "the mapped range does not hold what was stored");
    unmap(GL_ARRAY_BUFFER);
    takeErrors("glUnmapBuffer");
}

enum Scenario { kGenerated, kBuffer, kBeginEnd, kNewList, kScenarios };

// Picks from here on name the scenarios (the first four; the rest make no
// record); picks below the entry list's length name its entries by index,
// so that commands appended to the table move no saved input's records.
constexpr uint32_t kScenarioPicks = 0xFF00;

// VANTA_GL_FUZZ_TRACE=1 names each record on the standard error as it runs.
bool trace() {
    static const bool on = [] {
        const char* v = std::getenv("VANTA_GL_FUZZ_TRACE");
        return v && std::strcmp(v, "1") == 0;
    }();
    return on;
}

constexpr int kMaxRecords = 256;
constexpr int kMaxDepth = 3;

void runRecords(Run& run, bool es1, int depth);

void runOne(Run& run, bool es1, int depth) {
    std::vector<Entry>& table = entries();
    const uint32_t pick = uint32_t(run.in.u8()) | uint32_t(run.in.u8()) << 8;
    if (pick < kScenarioPicks) {
        Entry& e = table[pick % table.size()];
        if (trace())
            std::fprintf(stderr, "gl_call_sequence: %*s%s%s\n", 2 * depth, "", e.name, e.fn ? "" : " (unknown)");
        if (!e.fn) return;
        e.call(e.fn, run, e.name, e.roles);
        takeErrors(e.name);
        return;
    }
    static constexpr const char* kScenarioNames[] = {"generated", "buffer", "begin", "list"};
    const uint32_t which = pick - kScenarioPicks;
    if (trace())
        std::fprintf(stderr, "gl_call_sequence: %*s[%s]\n", 2 * depth, "",
                     which < kScenarios ? kScenarioNames[which] : "-");
    switch (Scenario(which < kScenarios ? which : kScenarios)) {
    case kGenerated:
        if (!es1) checkGenerated(run, "glGenTextures", "glIsTexture", "glBindTexture", GL_TEXTURE_2D);
        checkGenerated(run, "glGenBuffers", "glIsBuffer", "glBindBuffer", GL_ARRAY_BUFFER);
        break;
    case kBuffer: checkBuffer(run, es1); break;
    case kBeginEnd:
    case kNewList: {
        if (depth >= kMaxDepth) return;
        const bool list = which == kNewList;
        if (list) {
            auto genLists = proc<GLuint (*)(GLsizei)>("glGenLists");
            auto newList = proc<void (*)(GLuint, GLenum)>("glNewList");
            const GLuint name = genLists(1);
            run.names.push_back(name);
            newList(name, run.in.u8() & 1 ? GL_COMPILE : GL_COMPILE_AND_EXECUTE);
        } else {
            proc<void (*)(GLenum)>("glBegin")(run.in.u8() % (GL_POLYGON + 1));
        }
        takeErrors(list ? "glNewList" : "glBegin");
        runRecords(run, es1, depth + 1);
        if (list)
            proc<void (*)()>("glEndList")();
        else
            proc<void (*)()>("glEnd")();
        takeErrors(list ? "glEndList" : "glEnd");
        break;
    }
    case kScenarios: break;
    }
}

// Records until the input ends or a zero byte closes a nested run.
void runRecords(Run& run, bool es1, int depth) {
    for (int n = 0; n < kMaxRecords && !run.in.done(); ++n) {
        if (depth > 0 && run.in.u8() == 0) return;
        runOne(run, es1, depth);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    if (size < 1) return 0;
    struct Api {
        int api;
        unsigned major, minor;
    };
    static constexpr Api apis[] = {
        {__DRI_API_OPENGL, 4, 5}, {__DRI_API_OPENGL_CORE, 4, 5}, {__DRI_API_GLES, 1, 1}, {__DRI_API_GLES3, 3, 2}};
    const Api& api = apis[data[0] % std::size(apis)];
    const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, api.major, __DRI_CTX_ATTRIB_MINOR_VERSION, api.minor};
    unsigned error = 0;
    __DRIcontext* context = w.driver.imageDriver->createContextAttribs(w.session.screen, api.api, w.session.configs[0],
                                                                       nullptr, 2, attribs, &error, nullptr);
    if (!context) fail("createContextAttribs", "refused a context the driver offers");
    if (!w.driver.core->bindContext(context, w.drawable, w.drawable)) fail("bindContext", "refused");
    {
        Run run(data + 1, size - 1);
        runRecords(run, api.api == __DRI_API_GLES, 0);
        w.driver.core->unbindContext(context);
        w.driver.core->destroyContext(context);
    }
    return 0;
}
