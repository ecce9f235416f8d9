// The entry points registered with the real GL dispatch library, called the
// way an application calls them.
#include <cstdint>
#include <set>
#include <string>
#include <thread>

#include "dispatch_fixture.h"
#include "gl/dispatch/entry_function.h"

namespace {

// Names to which the dispatch library gives the offset of another slot's name
// as well; the later registration of that offset wins.
struct SharedOffset {
    std::set<std::string> names;
    int winningSlot;
};

// Offset -> the names registered there and the slot of the last record.
std::map<int, SharedOffset> registeredOffsets() {
    const GLEntryPointTable& table = glEntryPointTable();
    const EntryRegistration& registration = EntryRegistration::get();
    std::map<int, SharedOffset> offsets;
    for (int i = 0; i < table.count; ++i) {
        const int offset = registration.offsets[size_t(i)];
        if (offset < 0) continue;
        offsets[offset].names.insert(table.records[i].names[0]);
        offsets[offset].winningSlot = recordSlot(i);
    }
    return offsets;
}

TEST(GlapiRegistration, EveryRecordGetsAnOffset) {
    const GLEntryPointTable& table = glEntryPointTable();
    const EntryRegistration& registration = EntryRegistration::get();
    ASSERT_EQ(registration.offsets.size(), size_t(table.count));
    std::vector<std::string> refused;
    for (int i = 0; i < table.count; ++i)
        if (registration.offsets[size_t(i)] < 0) refused.push_back(table.records[i].names[0]);
    EXPECT_TRUE(refused.empty()) << "refused: " << ::testing::PrintToString(refused);
    // The names the installed library does not know (158 with Debian's) take
    // its dynamic offsets, and so reach the driver all the same.
    EXPECT_FALSE(registration.newNames.empty());
}

// The dispatch library treats some names of two different slots as one
// function; each pair ends on the entry point registered last.
TEST(GlapiRegistration, NamesWhoseOffsetTwoSlotsShare) {
    const GLEntryPointTable& table = glEntryPointTable();
    const EntryRegistration& registration = EntryRegistration::get();
    std::map<int, std::set<int>> slotsAtOffset;
    for (int i = 0; i < table.count; ++i) slotsAtOffset[registration.offsets[size_t(i)]].insert(recordSlot(i));
    const std::map<int, SharedOffset> offsets = registeredOffsets();
    std::map<std::set<std::string>, int> shared;
    for (const auto& [offset, slots] : slotsAtOffset)
        if (offset >= 0 && slots.size() > 1) shared[offsets.at(offset).names] = offsets.at(offset).winningSlot;
    const std::map<std::set<std::string>, int> expected = {
        {{"glGetProgramivARB"}, 1099},
        // The library also takes glIsProgramNV for glIsProgramARB, so it ends
        // on slot 1101 and not on glIsProgram's 515.
        {{"glIsProgramARB", "glIsProgramNV"}, 1101},
        {{"glGetIntegeri_v", "glGetIntegerIndexedvEXT"}, 1114},
        {{"glGetBooleani_v", "glGetBooleanIndexedvEXT"}, 1115},
    };
    EXPECT_EQ(shared, expected);
}

// Every name, looked up in the dispatch library as an application's loader
// does, reaches its slot of the active copy (or the slot that won its offset).
TEST_F(DispatchTest, EveryNameReachesItsSlot) {
    const GLEntryPointTable& table = glEntryPointTable();
    const EntryRegistration& registration = EntryRegistration::get();
    const std::map<int, SharedOffset> offsets = registeredOffsets();
    std::set<std::string> seen;
    std::vector<std::string> wrong;
    for (int i = 0; i < table.count; ++i) {
        const char* name = table.records[i].names[0];
        if (!seen.insert(name).second) continue;
        const int expected = offsets.at(registration.offsets[size_t(i)]).winningSlot;
        void* function = proc(name);
        ASSERT_NE(function, nullptr) << name;
        g_reachedSlot = -1;
        callWithSlotSignature(expected, function);
        if (g_reachedSlot != expected)
            wrong.push_back(std::string(name) + " reached " + std::to_string(g_reachedSlot) + ", not " +
                            std::to_string(expected));
    }
    EXPECT_EQ(seen.size(), 2192u);
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST_F(DispatchTest, SwitchingTheActiveCopyChangesTheNextCall) {
    auto enable = reinterpret_cast<glsig::glEnable*>(proc("glEnable"));
    enable(GL_BLEND);
    EXPECT_EQ(g_reachedSlot, glslot::glEnable);

    // The core copy answers glEnable with another slot's recorder.
    context_->dispatch.dispatchCore.slots[glslot::glEnable] = recordingEntry(glslot::glDisable);
    context_->dispatch.dispatchOffset = offsetOf(context_->dispatch.dispatchCore);
    enable(GL_BLEND);
    EXPECT_EQ(g_reachedSlot, glslot::glDisable);

    context_->dispatch.dispatchOffset = offsetOf(context_->dispatch.dispatchCompat);
    enable(GL_BLEND);
    EXPECT_EQ(g_reachedSlot, glslot::glEnable);
}

TEST_F(DispatchTest, PatchingASlotOfTheActiveCopyChangesTheNextCall) {
    auto end = reinterpret_cast<glsig::glEnd*>(proc("glEnd"));
    end();
    EXPECT_EQ(g_reachedSlot, glslot::glEnd);
    context_->dispatch.dispatchCompat.slots[glslot::glEnd] = recordingEntry(glslot::glBegin);
    end();
    EXPECT_EQ(g_reachedSlot, glslot::glBegin);
}

// Installs a capturing function in the slot, calls the command by name with
// the given arguments, and checks that they all arrived unchanged.
template <int Slot, typename Signature, typename... Args>
void expectArgumentsArrive(DispatchTest* test, GLContext* context, void* function, Args... args) {
    using Cap = Capture<Slot, Signature>;
    context->dispatch.dispatchCompat.slots[Slot] = reinterpret_cast<DispatchEntry>(&Cap::call);
    Cap::args = {};
    reinterpret_cast<Signature*>(function)(args...);
    EXPECT_EQ(Cap::args, std::make_tuple(args...)) << "slot " << Slot;
    (void)test;
}

#define EXPECT_ARGS(name, ...) \
    expectArgumentsArrive<glslot::name, glsig::name>(this, context_, proc(#name), __VA_ARGS__)

TEST_F(DispatchTest, ArgumentsArriveUnchanged) {
    int pixels = 0;
    const void* p = &pixels;
    // Nine arguments: the ninth is passed on the stack.
    EXPECT_ARGS(glTexImage2D, GLenum(GL_TEXTURE_2D), 3, GLint(GL_RGBA8), 640, 480, 0, GLenum(GL_RGBA),
                GLenum(GL_UNSIGNED_BYTE), p);
    // Twelve 32-bit integers, the last four on the stack.
    EXPECT_ARGS(glCopySubTex2DToSubTex2D, 1u, -2, 3, -4, 5, 6u, -7, 8, -9, 10, 11, 0x7FFFFFFF);
    // Eight integers and a pointer on the stack.
    EXPECT_ARGS(glUpdateTex2DSubData, 9u, 1, -2, 3, 4, 5, GLenum(GL_RGB), GLenum(GL_FLOAT), p);
    // Fifteen arguments, seven of them on the stack.
    EXPECT_ARGS(glCopyImageSubData, 1u, GLenum(GL_TEXTURE_2D), 2, 3, 4, 5, 6u, GLenum(GL_TEXTURE_3D), 7, 8, 9, 10, 11,
                12, 13);
    EXPECT_ARGS(glClearColor, 0.25f, -0.5f, 1e-40f, 3.0e38f);
    EXPECT_ARGS(glColor4f, 1.0f, 2.0f, 3.0f, -4.0f);
    EXPECT_ARGS(glMultiTexCoord4d, GLenum(GL_TEXTURE3), 1.0 / 3.0, -2.5e300, 4.0, 5e-320);
    EXPECT_ARGS(glPolygonOffsetClampEXT, 1.5f, -2.0f, 0.125f);
    // Integers, floats and a pointer mixed.
    EXPECT_ARGS(glBitmap, 8, 16, 0.5f, -0.5f, 9.0f, 0.0f, static_cast<const GLubyte*>(p));
    // Doubles interleaved with integers.
    EXPECT_ARGS(glMap2d, GLenum(GL_MAP2_VERTEX_3), 0.0, 1.0, 3, 4, -1.0, 2.0, 12, 5, static_cast<const GLdouble*>(p));
    EXPECT_ARGS(glFrustum, -1.0, 1.0, -2.0, 2.0, 0.1, 1000.0);
    // A boolean between integers.
    EXPECT_ARGS(glVertexAttribArrayObject, 2u, 4, GLenum(GL_FLOAT), GLboolean(GL_TRUE), 16, 7u, 32u);
    // A 64-bit integer argument.
    EXPECT_ARGS(glClientWaitSync, reinterpret_cast<GLsync>(uintptr_t(0x1234)), GLbitfield(1),
                GLuint64(0xFEDCBA9876543210ull));
}

// Installs a function answering `result` in the slot and checks that the
// command returns it whole.
template <int Slot, typename Signature, typename Result, typename... Args>
void expectResultReturns(GLContext* context, void* function, Result result, Args... args) {
    using Cap = Capture<Slot, Signature>;
    context->dispatch.dispatchCompat.slots[Slot] = reinterpret_cast<DispatchEntry>(&Cap::call);
    Cap::result = result;
    EXPECT_EQ(reinterpret_cast<Signature*>(function)(args...), result) << "slot " << Slot;
}

#define EXPECT_RESULT(name, result, ...) \
    expectResultReturns<glslot::name, glsig::name>(context_, proc(#name), result, ##__VA_ARGS__)

TEST_F(DispatchTest, ResultsReturnWhole) {
    EXPECT_RESULT(glGenLists, GLuint(0xFFFFFFF0u), 4);
    EXPECT_RESULT(glIsEnabled, GLboolean(GL_TRUE), GLenum(GL_BLEND));
    EXPECT_RESULT(glGetError, GLenum(GL_INVALID_OPERATION));
    EXPECT_RESULT(glBindTextureUnitParameter, GLuint(0xFFFFFFFFu), GLenum(GL_TEXTURE0), GLenum(0));
    EXPECT_RESULT(glGetString, reinterpret_cast<const GLubyte*>(uintptr_t(0x7F0012345678ull)), GLenum(GL_VENDOR));
    EXPECT_RESULT(glMapBuffer, reinterpret_cast<void*>(uintptr_t(0xFFFF800012345678ull)), GLenum(GL_ARRAY_BUFFER),
                  GLenum(GL_READ_ONLY));
    EXPECT_RESULT(glFenceSync, reinterpret_cast<GLsync>(uintptr_t(0x8000000000000001ull)),
                  GLenum(GL_SYNC_GPU_COMMANDS_COMPLETE), GLbitfield(0));
    EXPECT_RESULT(glGetUniformOffset, GLintptr(-0x123456789ll), 1u, 2);
    EXPECT_RESULT(glGetCounterInfo, GLuint64(0xA5A5A5A55A5A5A5Aull), 3u);
    EXPECT_RESULT(glGetNumOfCounters, GLint(-1));
}

// What an entry body last received.
GLContext* g_receivedContext;
GLenum g_receivedCap;

void recordEnable_body(GLContext* context, GLenum cap) {
    g_receivedContext = context;
    g_receivedCap = cap;
}

constexpr glsig::glEnable* recordEnable = glEntry<recordEnable_body>;

// Each thread reads its own current context from the library's thread-local,
// and an entry function made with glEntry receives the context the lookup
// found; a thread without a context gets no call of the body.
TEST_F(DispatchTest, EachThreadReadsItsOwnContextFromTheLibraryVariable) {
    EXPECT_EQ(glapiCurrentContext(), context_);
    EXPECT_NE(glapiThreadContextSlot, nullptr) << "the installed library exports _glapi_tls_Context";
    recordEnable(GL_BLEND);
    EXPECT_EQ(g_receivedContext, context_);
    EXPECT_EQ(g_receivedCap, GLenum(GL_BLEND));

    GLContext* other = static_cast<GLContext*>(calloc(1, sizeof(GLContext)));
    std::thread([&] {
        GlapiLibrary& glapi = GlapiLibrary::get();
        EXPECT_EQ(glapiCurrentContext(), nullptr);
        g_receivedContext = nullptr;
        recordEnable(GL_DITHER);
        EXPECT_EQ(g_receivedContext, nullptr);
        glapi.setContext(other);
        EXPECT_EQ(glapiCurrentContext(), other);
        recordEnable(GL_DITHER);
        EXPECT_EQ(g_receivedContext, other);
        EXPECT_EQ(g_receivedCap, GLenum(GL_DITHER));
        glapi.setContext(nullptr);
        EXPECT_EQ(glapiCurrentContext(), nullptr);
    }).join();
    // The other thread's changes leave this thread's context alone.
    EXPECT_EQ(glapiCurrentContext(), context_);
    free(other);
}

GLContext* g_fallbackContext;
void* fallbackGetContext() { return g_fallbackContext; }

// A library that does not export the variable is asked through its
// _glapi_get_context on every lookup.
TEST_F(DispatchTest, WithoutTheVariableTheLookupAsksTheLibrary) {
    void* library = dlopen("libm.so.6", RTLD_NOW);
    ASSERT_NE(library, nullptr);
    glapiBindContext(library, fallbackGetContext);
    std::thread([&] {
        for (GLContext* context : {context_, static_cast<GLContext*>(nullptr)}) {
            g_fallbackContext = context;
            EXPECT_EQ(glapiCurrentContext(), context);
            EXPECT_EQ(glapiThreadContextSlot, nullptr);
        }
    }).join();
    glapiBindContext(GlapiLibrary::get().handle, GlapiLibrary::get().getContext);
    dlclose(library);
}

}  // namespace
