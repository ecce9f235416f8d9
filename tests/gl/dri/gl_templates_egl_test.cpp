// The dispatch templates as applications meet them: commands a set lacks,
// the core profile's removed commands, the desktop constants, which copies a
// context holds, and the display-list compile copy, called by name through
// EGL on the simulated machine.
#include "gl/dispatch/gl_types.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_templates.h"
#include "gl/context/dispatch_setup.h"
#include "tests/gl/dri/egl_session.h"
#include "gl/immediate/dispatch_setup.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

constexpr char kUnsupported[] = "unsupported function called (unsupported extension or deprecated function?)\n";

using TemplatesThroughEgl = dritest::EglSessionTest;

// A GL ES context answers a command its set lacks with the warning on
// standard error, no error and no state change.
TEST_F(TemplatesThroughEgl, EsSetsWarnAboutCommandsTheyLack) {
    const struct {
        const dritest::EglApi* api;
        const char* command;
    } cases[] = {
        {&dritest::kEglEs32, "glBegin"}, {&dritest::kEglEs20, "glMatrixMode"}, {&dritest::kEglEs11, "glUseProgram"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.api->what);
        ASSERT_TRUE(session->makeCurrent(*c.api));
        GLContext* context = EglSession::current();
        ASSERT_NE(context, nullptr);
        auto command = glProcOf<void (*)(GLenum)>(c.command);
        auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
        ASSERT_TRUE(command && getError);
        auto before = std::make_unique<GLStateBlock>(context->state);
        ::testing::internal::CaptureStderr();
        command(GL_TRIANGLES);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), kUnsupported);
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(memcmp(before.get(), &context->state, sizeof(GLStateBlock)), 0);
    }
}

// The removed legacy commands of a core-profile context record
// GL_INVALID_OPERATION whether or not the context checks arguments.
TEST_F(TemplatesThroughEgl, CoreRecordsInvalidOperationForRemovedCommands) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    auto begin = glProcOf<void (*)(GLenum)>("glBegin");
    auto pushMatrix = glProcOf<void (*)()>("glPushMatrix");
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    ASSERT_TRUE(begin && pushMatrix && getError);
    for (uint8_t checks : {1, 0}) {
        SCOPED_TRACE(checks ? "argument checks on" : "argument checks off");
        // What the hardware layer's workaround code 18 does to a context.
        context->validateArguments = checks;
        ::testing::internal::CaptureStderr();
        begin(GL_TRIANGLES);
        EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION));
        pushMatrix();
        EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(TemplatesThroughEgl, DesktopConstants) {
    using NumOfCounters = GLint (*)();
    using BindTextureUnitParameter = GLuint (*)(GLenum, GLenum);
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    auto numOfCounters = glProcOf<NumOfCounters>("glGetNumOfCounters");
    auto bindUnitParameter = glProcOf<BindTextureUnitParameter>("glBindTextureUnitParameter");
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    ASSERT_TRUE(numOfCounters && bindUnitParameter && getError);
    EXPECT_EQ(numOfCounters(), -1);
    EXPECT_EQ(bindUnitParameter(GL_TEXTURE0, 0), 0u);
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    EXPECT_EQ(numOfCounters(), -1);
    EXPECT_EQ(bindUnitParameter(GL_TEXTURE0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
}

bool copyIsEmpty(const DispatchTable& copy) {
    if (copy.header) return false;
    for (DispatchEntry entry : copy.slots)
        if (entry) return false;
    return true;
}

// A GL ES 2.0-3.2 context holds its own copy only; a GL ES 1.x context holds
// the compatibility copies beside its own.
TEST_F(TemplatesThroughEgl, CopiesEachApiHolds) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32));
    const ContextDispatch* d = &EglSession::current()->dispatch;
    EXPECT_EQ(d->dispatchEs2.header, kEsTemplateHeader);
    for (const DispatchTable* copy : {&d->dispatchCompat, &d->dispatchBegin, &d->dispatchReplay, &d->dispatchCompile})
        EXPECT_TRUE(copyIsEmpty(*copy));
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs11));
    d = &EglSession::current()->dispatch;
    EXPECT_EQ(d->dispatchEs1.header, kEsTemplateHeader);
    EXPECT_EQ(d->dispatchCompat.header, kDesktopTemplateHeader);
    EXPECT_NE(d->dispatchReplay.slots[glslot::glGetNumOfCounters], nullptr);
    EXPECT_EQ(d->dispatchBegin.slots[glslot::glGetNumOfCounters], d->dispatchReplay.slots[glslot::glGetNumOfCounters]);
    EXPECT_TRUE(copyIsEmpty(d->dispatchCompile));
}

// Make-current selects each API's copy; the copy the driver issues its own
// commands through follows it for the desktop APIs, stays on the
// immediate-mode copy a GL ES 1.x context was made with, and stays unset
// for GL ES 2.0-3.2.
TEST_F(TemplatesThroughEgl, MakeCurrentSelectsTheActiveAndExecutingCopies) {
    using Member = DispatchTable ContextDispatch::*;
    const struct {
        const dritest::EglApi* api;
        Member active;
        Member executing;  // null: none
    } rows[] = {
        {&dritest::kEglCore45, &ContextDispatch::dispatchCore, &ContextDispatch::dispatchCore},
        {&dritest::kEglCompat, &ContextDispatch::dispatchCompat, &ContextDispatch::dispatchCompat},
        {&dritest::kEglEs11, &ContextDispatch::dispatchEs1, &ContextDispatch::dispatchBegin},
        {&dritest::kEglEs32, &ContextDispatch::dispatchEs2, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.api->what);
        ASSERT_TRUE(session->makeCurrent(*row.api));
        GLContext* context = EglSession::current();
        ASSERT_NE(context, nullptr);
        ContextDispatch& d = context->dispatch;
        EXPECT_EQ(d.dispatchOffset, dispatchOffsetOf(context, &(d.*row.active)));
        EXPECT_EQ(context->execDispatch, row.executing ? &(d.*row.executing) : nullptr);
    }
}

// While the compile copy is active, the instanced draws are refused and
// glIsProgramARB answers 0; the commands GL keeps out of lists run at once.
TEST_F(TemplatesThroughEgl, CompileCopy) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    GLContext* context = EglSession::current();
    ContextDispatch& d = context->dispatch;
    // The loaded driver's own templates: the replay copy holds the
    // compatibility template's entry in every slot but the immediate-mode
    // ones, none of which executes at once.
    for (int slot : kCompileExecuteSlots) EXPECT_EQ(d.dispatchCompile.slots[slot], d.dispatchReplay.slots[slot]);
    // The commands that make, fill or map objects are among them.
    EXPECT_EQ(d.dispatchCompile.slots[glslot::glMapNamedBuffer], d.dispatchReplay.slots[glslot::glMapNamedBuffer]);
    EXPECT_EQ(d.dispatchCompile.slots[glslot::glGenProgramsARB], d.dispatchReplay.slots[glslot::glGenProgramsARB]);

    auto drawInstanced = glProcOf<PFNGLDRAWARRAYSINSTANCEDPROC>("glDrawArraysInstanced");
    auto drawElementsInstanced = glProcOf<PFNGLDRAWELEMENTSINSTANCEDPROC>("glDrawElementsInstanced");
    auto isProgramArb = glProcOf<glsig::glIsProgramARB*>("glIsProgramARB");
    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    ASSERT_TRUE(drawInstanced && drawElementsInstanced && isProgramArb && getError);
    // What glNewList does to the context's copies.
    const uint32_t live = d.dispatchOffset;
    d.dispatchOffset = dispatchOffsetOf(context, &d.dispatchCompile);
    drawInstanced(GL_TRIANGLES, 0, 3, 2);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION));
    drawElementsInstanced(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr, 2);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(isProgramArb(1), GLboolean(0));
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    d.dispatchOffset = live;
}

// Without performance-event mode no command sends an event.
TEST_F(TemplatesThroughEgl, NoEventsWithoutPerformanceMode) {
    if (getenv("OGL_PERF_EVENT")) GTEST_SKIP() << "performance-event mode is on";
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const uint32_t before = simGpuPerfEventCount();
    glProcOf<PFNGLVIEWPORTPROC>("glViewport")(0, 0, 16, 16);
    glProcOf<PFNGLGETERRORPROC>("glGetError")();
    for (uint32_t i = before; i < simGpuPerfEventCount(); ++i) {
        QV_PERF_EVENT e{};
        ASSERT_EQ(simGpuPerfEventAt(i, &e), 0);
        EXPECT_FALSE(e.code >= 0x2000 && e.code <= 0x2A45) << std::hex << e.code;
    }
}

}  // namespace

namespace {

std::vector<std::string> wordsOf(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text; p && *p; ++p) {
        if (*p != ' ') {
            word += *p;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// glGetStringi(GL_EXTENSIONS, i) names, in order, the words of the
// context's own extension string; past the count, or for another name, it
// answers null with the error, and with checks off it still reads nothing
// past the table.
TEST_F(TemplatesThroughEgl, ExtensionNamesByIndex) {
    for (const dritest::EglApi* api : {&dritest::kEglCore45, &dritest::kEglCompat, &dritest::kEglEs32}) {
        SCOPED_TRACE(api->what);
        ASSERT_TRUE(session->makeCurrent(*api));
        GLContext* context = EglSession::current();
        ASSERT_NE(context, nullptr);
        auto getStringi = glProcOf<PFNGLGETSTRINGIPROC>("glGetStringi");
        auto getIntegerv = glProcOf<PFNGLGETINTEGERVPROC>("glGetIntegerv");
        auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
        ASSERT_TRUE(getStringi && getIntegerv && getError);
        GLint count = -1;
        getIntegerv(GL_NUM_EXTENSIONS, &count);
        const std::vector<std::string> words = wordsOf(context->limits.extensions);
        ASSERT_EQ(size_t(count), words.size());
        ASSERT_GT(count, 0);
        for (GLint i = 0; i < count; ++i) {
            const char* name = reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, GLuint(i)));
            ASSERT_NE(name, nullptr) << i;
            EXPECT_EQ(words[size_t(i)], name) << i;
        }
        // A core-profile context does not call itself a compatibility one.
        const bool compatibilityNamed = std::find(words.begin(), words.end(), "GL_ARB_compatibility") != words.end();
        if (api == &dritest::kEglCore45) {
            EXPECT_FALSE(compatibilityNamed);
        }
        if (api == &dritest::kEglCompat) {
            EXPECT_TRUE(compatibilityNamed);
        }
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        const struct {
            const char* what;
            GLenum name;
            GLuint index;
            GLenum error;
        } refused[] = {
            {"the index of the count", GL_EXTENSIONS, GLuint(count), GL_INVALID_VALUE},
            {"the largest index", GL_EXTENSIONS, 0xFFFFFFFFu, GL_INVALID_VALUE},
            {"another name", GL_VENDOR, 0, GL_INVALID_ENUM},
        };
        for (const auto& r : refused) {
            SCOPED_TRACE(r.what);
            EXPECT_EQ(getStringi(r.name, r.index), nullptr);
            EXPECT_EQ(getError(), r.error);
        }
        context->validateArguments = 0;
        EXPECT_EQ(getStringi(GL_EXTENSIONS, GLuint(count)), nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(getStringi(GL_VENDOR, 0)), words[0].c_str());
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        context->validateArguments = 1;
    }
    // The compatibility and GL ES 3 profiles also answer the whole string;
    // the core profile refuses it.
    const struct {
        const dritest::EglApi* api;
        bool answered;
    } strings[] = {{&dritest::kEglCompat, true}, {&dritest::kEglEs32, true}, {&dritest::kEglCore45, false}};
    for (const auto& c : strings) {
        SCOPED_TRACE(c.api->what);
        ASSERT_TRUE(session->makeCurrent(*c.api));
        auto getString = glProcOf<PFNGLGETSTRINGPROC>("glGetString");
        auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
        const char* text = reinterpret_cast<const char*>(getString(GL_EXTENSIONS));
        if (c.answered) {
            EXPECT_STREQ(text, EglSession::current()->limits.extensions);
            EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        } else {
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(getError(), GLenum(GL_INVALID_ENUM));
        }
    }
}

}  // namespace
