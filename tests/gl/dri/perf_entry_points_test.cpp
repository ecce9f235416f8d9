// Performance-event mode: the table of event entry points, its registration
// next to the plain table, and, in fresh processes with OGL_PERF_EVENT set,
// the begin and end events every command sends through EGL. Also the compile
// template completed by two first contexts created at once.
#include "gl/dispatch/gl_types.h"
#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_templates.h"
#include "gl/context/entry_point.h"
#include "gl/dispatch/gl_entry_point_table.h"
#include "gl/context/dri_records.h"
#include "gl/context/gl_context_life.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

// The aliases the event table leaves out although their slots have an event
// entry point, and the NV_vdpau_interop commands, which have none (nor have
// the 64-bit integer uniform commands: int64UniformCommand).
const std::set<std::string> kNotInEventTable = {
    "glEnableiEXT",
    "glDisableiEXT",
    "glIsEnablediEXT",
    "glBindImageTextureEXT",
    "glMemoryBarrierEXT",
    "glGetFramebufferParameterivEXT",
    "glDiscardFramebuffer",
    "glPointSizePointerOES",
    "glFramebufferTexture2DMultisampleEXT",
    "glVDPAUInitNV",
    "glVDPAUFiniNV",
    "glVDPAURegisterVideoSurfaceNV",
    "glVDPAURegisterOutputSurfaceNV",
    "glVDPAUIsSurfaceNV",
    "glVDPAUUnregisterSurfaceNV",
    "glVDPAUGetSurfaceivNV",
    "glVDPAUSurfaceAccessNV",
    "glVDPAUMapSurfacesNV",
    "glVDPAUUnmapSurfacesNV",
    // The GL ES names given to desktop commands after the event table was
    // fixed, and the GL ES viewport array's single-precision depth ranges.
    "glEnableiOES",
    "glDisableiOES",
    "glIsEnablediOES",
    "glTextureViewOES",
    "glTextureViewEXT",
    "glDepthRangeArrayfvOES",
    "glDepthRangeIndexedfOES",
    // The compiler-thread bound, a command of its own since.
    "glMaxShaderCompilerThreadsKHR",
    "glMaxShaderCompilerThreadsARB",
};

// glUniform{N}i64ARB ... glGetnUniformui64vARB.
bool int64UniformCommand(const std::string& name) {
    const bool family = name.rfind("glUniform", 0) == 0 || name.rfind("glProgramUniform", 0) == 0 ||
                        name.rfind("glGetUniform", 0) == 0 || name.rfind("glGetnUniform", 0) == 0;
    return family && (name.find("i64ARB") != std::string::npos || name.find("i64vARB") != std::string::npos);
}

// The commands of GL_EXT_direct_state_access, which have no event entry
// points either: those of their own slots (1334 on) and the names the
// dispatch library knows as the GL 3.0 and 4.x commands' own.
bool extDsaCommand(const std::string& name) {
    static const std::set<std::string> names = [] {
        std::set<std::string> out = {"glEnableIndexedEXT",       "glDisableIndexedEXT",    "glIsEnabledIndexedEXT",
                                     "glUnmapNamedBufferEXT",    "glGetFloati_vEXT",       "glGetDoublei_vEXT",
                                     "glGetFloatIndexedvEXT",    "glGetDoubleIndexedvEXT", "glEnableClientStateiEXT",
                                     "glDisableClientStateiEXT", "glGetPointeri_vEXT"};
#define X(slot, command) \
    if (slot >= 1334) out.insert(#command);
        GL_DISPATCH_SLOT_LIST(X)
#undef X
        return out;
    }();
    const bool doubleUniform =
        name.rfind("glProgramUniform", 0) == 0 && name.size() > 4 &&
        (name.compare(name.size() - 4, 4, "dEXT") == 0 || name.compare(name.size() - 5, 5, "dvEXT") == 0);
    return doubleUniform || names.count(name) > 0;
}

template <typename Table>
std::vector<std::vector<std::string>> recordNames(const Table& table) {
    std::vector<std::vector<std::string>> out;
    for (uint64_t i = 0; i < uint64_t(table.count); ++i) {
        std::vector<std::string> names;
        for (const char* name : table.records[i].names) {
            if (!name) break;
            names.push_back(name);
        }
        out.push_back(names);
    }
    return out;
}

TEST(PerfEntryPointTable, RecordsAndNames) {
    const PerfGLEntryPointTable& perf = perfGLEntryPointTable();
    EXPECT_EQ(perf.count, 1341u);
    std::set<std::string> perfNames, plainNames;
    std::map<size_t, int> sizes;
    std::set<int> slots;
    const auto records = recordNames(perf);
    for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_GE(records[i].size(), 1u);
        ASSERT_LE(records[i].size(), 5u);
        ++sizes[records[i].size()];
        perfNames.insert(records[i].begin(), records[i].end());
        slots.insert(perfGLEntryPointSlot(int(i)));
    }
    for (const auto& names : recordNames(glEntryPointTable())) plainNames.insert(names.begin(), names.end());
    EXPECT_EQ(perfNames.size(), 1908u);
    // Every name of the plain table but the 19, the 64-bit integer uniform
    // commands and those of GL_EXT_direct_state_access.
    std::set<std::string> expected;
    for (const std::string& name : plainNames)
        if (!kNotInEventTable.count(name) && !int64UniformCommand(name) && !extDsaCommand(name)) expected.insert(name);
    std::vector<std::string> onlyPerf, onlyExpected;
    std::set_difference(perfNames.begin(), perfNames.end(), expected.begin(), expected.end(),
                        std::back_inserter(onlyPerf));
    std::set_difference(expected.begin(), expected.end(), perfNames.begin(), perfNames.end(),
                        std::back_inserter(onlyExpected));
    EXPECT_TRUE(onlyPerf.empty() && onlyExpected.empty())
        << ::testing::PrintToString(onlyPerf) << " / " << ::testing::PrintToString(onlyExpected);
    // One entry point for each slot but the nameless one and the ten
    // NV_vdpau_interop commands.
    EXPECT_EQ(slots.size(), 1287u);
    EXPECT_FALSE(slots.count(1081));
    EXPECT_FALSE(slots.count(1288));
    // Records of one to five names (the aliases the dispatch library knows
    // as other functions, or the headers declare with other arguments, stand
    // in records of their own).
    const std::map<size_t, int> distribution = {{1, 876}, {2, 375}, {3, 79}, {4, 6}, {5, 5}};
    EXPECT_EQ(sizes, distribution);
}

// Registering either table with the dispatch library binds every name to the
// same slot: where two records of different slots share a name (or names the
// library treats as one function), the later record wins in both. Run in a
// fresh process, where the event table is registered first, as it is in
// performance-event mode.
TEST(DISABLED_PerfRegistrationChild, BothTablesBindEveryNameToTheSameSlot) {
    void* glapi = dlopen("libglapi.so.0", RTLD_NOW);
    ASSERT_NE(glapi, nullptr);
    auto addDispatch = reinterpret_cast<int (*)(const char* const*, const char*)>(dlsym(glapi, "_glapi_add_dispatch"));
    auto offsetOf = reinterpret_cast<int (*)(const char*)>(dlsym(glapi, "_glapi_get_proc_offset"));
    ASSERT_TRUE(addDispatch && offsetOf);
    // The slot of every plain record, from its entry point.
    std::map<void (*)(void), int> plainSlot;
#define X(slot, name) plainSlot[reinterpret_cast<void (*)(void)>(&GLEntryPoint_<slot, glsig::name>::call)] = slot;
    GL_DISPATCH_SLOT_LIST(X)
#undef X
    std::map<int, int> plainWinner, perfWinner;  // offset -> slot of the last record there
    const PerfGLEntryPointTable& perf = perfGLEntryPointTable();
    for (uint64_t i = 0; i < perf.count; ++i) {
        const int offset = addDispatch(perf.records[i].names, "");
        ASSERT_GE(offset, 0) << "refused: " << perf.records[i].names[0];
        perfWinner[offset] = perfGLEntryPointSlot(int(i));
    }
    // The plain table's records name one command each: registering them
    // afterwards finds every name where the event table put it.
    const GLEntryPointTable& plain = glEntryPointTable();
    for (int i = 0; i < plain.count; ++i) {
        const int offset = addDispatch(plain.records[i].names, "");
        ASSERT_GE(offset, 0) << plain.records[i].names[0];
        plainWinner[offset] = plainSlot.at(plain.records[i].entry);
    }
    std::vector<std::string> differ;
    for (const auto& names : recordNames(perf)) {
        for (const std::string& name : names) {
            const int offset = offsetOf(name.c_str());
            if (plainWinner.at(offset) != perfWinner.at(offset))
                differ.push_back(name + ": " + std::to_string(plainWinner.at(offset)) + " / " +
                                 std::to_string(perfWinner.at(offset)));
        }
    }
    EXPECT_TRUE(differ.empty()) << ::testing::PrintToString(differ);
    // The shared names end on the later slots.
    EXPECT_EQ(perfWinner.at(offsetOf("glGetIntegeri_v")), 1114);
    EXPECT_EQ(perfWinner.at(offsetOf("glGetBooleani_v")), 1115);
    EXPECT_EQ(perfWinner.at(offsetOf("glGetProgramivARB")), 1099);
    EXPECT_EQ(perfWinner.at(offsetOf("glIsProgramARB")), 1101);
    // The library stays open: the names it copied belong to it.
}

// Runs one test of this program in a fresh process with extra environment;
// returns its exit status and puts its output in `output`.
int runChild(const std::string& test, const std::vector<std::pair<const char*, const char*>>& env,
             std::string* output) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        for (const auto& [name, value] : env) setenv(name, value, 1);
        const std::string filter = "--gtest_filter=" + test;
        execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), "--gtest_also_run_disabled_tests",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PerfEntryPointTable, BothTablesBindEveryNameToTheSameSlot) {
    std::string output;
    EXPECT_EQ(runChild("DISABLED_PerfRegistrationChild.*", {}, &output), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(PerfEvents, EveryCommandIsBracketedInPerformanceMode) {
    std::string output;
    EXPECT_EQ(runChild("DISABLED_PerfEventChild.*", {{"OGL_PERF_EVENT", ""}}, &output), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(CompileTemplate, TwoFirstContextsAtOnce) {
    std::string output;
    EXPECT_EQ(runChild("DISABLED_FirstContextsChild.*", {}, &output), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// ---- Run in fresh processes by the tests above ----------------------------

// The GL-range events sent since `from`: (code, descriptor).
std::vector<std::pair<uint32_t, int>> glEventsSince(uint32_t from) {
    std::vector<std::pair<uint32_t, int>> out;
    for (uint32_t i = from; i < simGpuPerfEventCount(); ++i) {
        QV_PERF_EVENT e{};
        if (simGpuPerfEventAt(i, &e) != 0) break;
        if (e.code >= 0x2000 && e.code <= 0x2A45) out.emplace_back(e.code, simGpuPerfEventDescriptor(i));
    }
    return out;
}

// Captures the arguments of one slot's call and answers with a set result.
template <int Slot, typename Signature>
struct Capture;
template <int Slot, typename Result, typename... Args>
struct Capture<Slot, Result(Args...)> {
    static inline std::tuple<Args...> args{};
    static inline Result result{};
    static Result call(Args... a) {
        args = std::make_tuple(a...);
        return result;
    }
};
template <int Slot, typename... Args>
struct Capture<Slot, void(Args...)> {
    static inline std::tuple<Args...> args{};
    static void call(Args... a) { args = std::make_tuple(a...); }
};

DispatchTable& activeCopy(GLContext* context) {
    return *reinterpret_cast<DispatchTable*>(reinterpret_cast<char*>(context) + context->dispatch.dispatchOffset -
                                             offsetof(DispatchTable, slots));
}

class DISABLED_PerfEventChild : public dritest::EglMachine {};

TEST_F(DISABLED_PerfEventChild, Bracketing) {
    EglSession session(fd);
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(session.makeCurrent(dritest::kEglCore45));
    auto viewport = glProcOf<PFNGLVIEWPORTPROC>("glViewport");
    auto clear = glProcOf<PFNGLCLEARPROC>("glClear");
    auto flush = glProcOf<PFNGLFLUSHPROC>("glFlush");
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    auto getString = glProcOf<PFNGLGETSTRINGPROC>("glGetString");
    auto bindTexture = glProcOf<glsig::glBindTexture*>("glBindTexture");
    auto texImage2D = glProcOf<glsig::glTexImage2D*>("glTexImage2D");
    ASSERT_TRUE(viewport && clear && flush && getError && getString && bindTexture && texImage2D);

    uint32_t from = simGpuPerfEventCount();
    viewport(0, 0, 32, 32);
    clear(GL_COLOR_BUFFER_BIT);
    flush();
    // The texture entries run between their events: the level is defined.
    static const uint8_t texel[4] = {1, 2, 3, 4};
    bindTexture(GL_TEXTURE_2D, 0);
    texImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    {
        GLContext* current = EglSession::current();
        ASSERT_NE(current, nullptr);
        const TextureImage* level = textureImage(boundTexture(current, 0, kTexture2D), 0, 0);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->width, 1);
    }
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    EXPECT_STREQ(reinterpret_cast<const char*>(getString(GL_VERSION)), "4.5 23.00.20");
    const auto events = glEventsSince(from);
    const std::vector<uint32_t> expected = {
        0x2000, 0x2001,  // glViewport
        0x2066, 0x2067,  // glClear
        0x207C, 0x207D,  // glFlush
        0x2110, 0x2111,  // glBindTexture
        0x20DC, 0x20DD,  // glTexImage2D
        0x20B8, 0x20B9,  // glGetError
        0x20BA, 0x20BB,  // glGetString
    };
    std::vector<uint32_t> codes;
    for (const auto& e : events) codes.push_back(e.first);
    EXPECT_EQ(codes, expected);
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_EQ(e.second, events[0].second) << "one device descriptor";
    QV_PERF_EVENT first{};
    ASSERT_EQ(simGpuPerfEventAt(from, &first), 0);
    EXPECT_EQ(first.size, 24u);
    EXPECT_EQ(first.processId, uint32_t(getpid()));
    EXPECT_EQ(first.threadId, uint32_t(syscall(SYS_gettid)));

    // Arguments and results pass whole through a recording active copy.
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    DispatchTable& live = activeCopy(context);
    using CopySub = Capture<glslot::glCopySubTex2DToSubTex2D, glsig::glCopySubTex2DToSubTex2D>;
    using UpdateSub = Capture<glslot::glUpdateTex2DSubData, glsig::glUpdateTex2DSubData>;
    using ClearColor = Capture<glslot::glClearColor, glsig::glClearColor>;
    using MapBuffer = Capture<glslot::glMapBuffer, glsig::glMapBuffer>;
    using GetError = Capture<glslot::glGetError, glsig::glGetError>;
    live.slots[glslot::glCopySubTex2DToSubTex2D] = reinterpret_cast<DispatchEntry>(&CopySub::call);
    live.slots[glslot::glUpdateTex2DSubData] = reinterpret_cast<DispatchEntry>(&UpdateSub::call);
    live.slots[glslot::glClearColor] = reinterpret_cast<DispatchEntry>(&ClearColor::call);
    live.slots[glslot::glMapBuffer] = reinterpret_cast<DispatchEntry>(&MapBuffer::call);
    live.slots[glslot::glGetError] = reinterpret_cast<DispatchEntry>(&GetError::call);
    from = simGpuPerfEventCount();
    int pixels = 0;
    const void* p = &pixels;
    // Twelve integers, the last four on the stack.
    glProcOf<glsig::glCopySubTex2DToSubTex2D*>("glCopySubTex2DToSubTex2D")(1u, -2, 3, -4, 5, 6u, -7, 8, -9, 10, 11,
                                                                           0x7FFFFFFF);
    EXPECT_EQ(CopySub::args, std::make_tuple(1u, -2, 3, -4, 5, 6u, -7, 8, -9, 10, 11, 0x7FFFFFFF));
    // Eight integers and a pointer on the stack.
    glProcOf<glsig::glUpdateTex2DSubData*>("glUpdateTex2DSubData")(9u, 1, -2, 3, 4, 5, GLenum(GL_RGB), GLenum(GL_FLOAT),
                                                                   p);
    EXPECT_EQ(UpdateSub::args, std::make_tuple(9u, 1, -2, 3, 4, 5, GLenum(GL_RGB), GLenum(GL_FLOAT), p));
    glProcOf<PFNGLCLEARCOLORPROC>("glClearColor")(0.25f, -0.5f, 1e-40f, 3.0e38f);
    EXPECT_EQ(ClearColor::args, std::make_tuple(0.25f, -0.5f, 1e-40f, 3.0e38f));
    MapBuffer::result = reinterpret_cast<void*>(uintptr_t(0xFFFF800012345678ull));
    EXPECT_EQ(glProcOf<PFNGLMAPBUFFERPROC>("glMapBuffer")(GL_ARRAY_BUFFER, GL_READ_ONLY), MapBuffer::result);
    GetError::result = GL_INVALID_FRAMEBUFFER_OPERATION;
    EXPECT_EQ(getError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
    // Five pairs, each an even begin code and its end code.
    const auto bracketed = glEventsSince(from);
    ASSERT_EQ(bracketed.size(), 10u);
    for (size_t i = 0; i < bracketed.size(); i += 2) {
        EXPECT_EQ(bracketed[i].first % 2, 0u);
        EXPECT_EQ(bracketed[i + 1].first, bracketed[i].first + 1);
    }
    EXPECT_EQ(bracketed[8].first, 0x20B8u);  // glGetError
    live = dispatchTemplateCore;
}

class DISABLED_FirstContextsChild : public dritest::HarnessScreen {};

// The first two contexts of a process created on two threads at once both
// copy a completed compile template.
TEST_F(DISABLED_FirstContextsChild, CompileTemplateIsCompleteForBoth) {
    __DRIcontext* made[2] = {};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = std::thread([&, i] {
            unsigned error = 0;
            made[i] = driver.imageDriver->createContextAttribs(session.screen, __DRI_API_OPENGL, session.configs[0],
                                                               nullptr, 0, nullptr, &error, nullptr);
        });
    }
    for (std::thread& t : threads) t.join();
    for (__DRIcontext* dri : made) {
        ASSERT_NE(dri, nullptr);
        const DispatchTable& compile = dri->priv->context->dispatch.dispatchCompile;
        for (int slot : kCompileExecuteSlots)
            EXPECT_EQ(compile.slots[slot], dispatchTemplateCompat.slots[slot]) << slot;
        EXPECT_EQ(compile.slots[glslot::glProgramStringARB], dispatchTemplateCompile.slots[glslot::glProgramStringARB]);
        driver.core->destroyContext(dri);
    }
}

}  // namespace
