// The commands that work on a framebuffer's buffers, as an application
// calls them through EGL on the simulated machine in a GL 4.5 core context:
// the read-buffer rule on a double-buffered window and a single-buffered
// pbuffer, the draw-buffer selection reaching the context's state and the
// hardware layer, blits and invalidation finding their framebuffers, the
// pixel reads' refusals and the clears' enum checks.
#include <GL/glcorearb.h>

#include <functional>
#include <memory>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/objects/framebuffer_object.h"
#include "tests/gl/dri/egl_surface_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;
using dritest::SurfaceKind;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGETINTEGERVPROC, glGetIntegerv);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDRAWBUFFERPROC, glDrawBuffer);
    GL_PROC(PFNGLDRAWBUFFERSPROC, glDrawBuffers);
    GL_PROC(PFNGLREADBUFFERPROC, glReadBuffer);
    GL_PROC(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERPROC, glNamedFramebufferDrawBuffer);
    GL_PROC(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERSPROC, glNamedFramebufferDrawBuffers);
    GL_PROC(PFNGLNAMEDFRAMEBUFFERREADBUFFERPROC, glNamedFramebufferReadBuffer);
    GL_PROC(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer);
    GL_PROC(PFNGLBLITNAMEDFRAMEBUFFERPROC, glBlitNamedFramebuffer);
    GL_PROC(PFNGLINVALIDATEFRAMEBUFFERPROC, glInvalidateFramebuffer);
    GL_PROC(PFNGLINVALIDATESUBFRAMEBUFFERPROC, glInvalidateSubFramebuffer);
    GL_PROC(PFNGLINVALIDATENAMEDFRAMEBUFFERDATAPROC, glInvalidateNamedFramebufferData);
    GL_PROC(PFNGLINVALIDATENAMEDFRAMEBUFFERSUBDATAPROC, glInvalidateNamedFramebufferSubData);
    GL_PROC(PFNGLREADPIXELSPROC, glReadPixels);
    GL_PROC(PFNGLREADNPIXELSPROC, glReadnPixels);
    GL_PROC(PFNGLCLEARPROC, glClear);
    GL_PROC(PFNGLCLEARBUFFERIVPROC, glClearBufferiv);
    GL_PROC(PFNGLCLEARBUFFERUIVPROC, glClearBufferuiv);
    GL_PROC(PFNGLCLEARBUFFERFIPROC, glClearBufferfi);
    GL_PROC(PFNGLCLEARNAMEDFRAMEBUFFERFIPROC, glClearNamedFramebufferfi);
};

// What the hardware layer was told: the records whose draw or read buffers
// changed, forwarded to the real hooks.
struct HookLog {
    std::vector<FramebufferObject*> draw, read;
    HookFramebuffer realDraw = nullptr, realRead = nullptr;
};
HookLog g_log;
void drawChanged(GLContext* c, FramebufferObject* f) {
    g_log.draw.push_back(f);
    if (g_log.realDraw) g_log.realDraw(c, f);
}
void readChanged(GLContext* c, FramebufferObject* f) {
    g_log.read.push_back(f);
    if (g_log.realRead) g_log.realRead(c, f);
}

constexpr GLuint kNeverMade = 77;
// Legacy enums the core header leaves out.
constexpr GLenum kGlAux0 = 0x0409;
constexpr GLenum kGlAccum = 0x0100;
constexpr GLbitfield kGlAccumBufferBit = 0x0200;

class BufferSelection : public dritest::EglMachine {
protected:
    // A context current on a surface of the kind, its hooks recorded.
    GLContext* start(SurfaceKind kind) {
        session.reset();
        session = std::make_unique<dritest::EglSurfaceSession>(fd, kind);
        if (!session->ok()) return nullptr;
        gl = Gl();
        GLContext* context = EglSession::current();
        if (!context) return nullptr;
        g_log = HookLog();
        g_log.realDraw = context->hooks.DrawBufferChanged;
        g_log.realRead = context->hooks.ReadBufferChanged;
        context->hooks.DrawBufferChanged = drawChanged;
        context->hooks.ReadBufferChanged = readChanged;
        return context;
    }
    GLuint boundUserFramebuffer(GLenum target) {
        GLuint name = 0;
        gl.glGenFramebuffers(1, &name);
        gl.glBindFramebuffer(target, name);
        return name;
    }
    void TearDown() override {
        session.reset();
        dritest::EglMachine::TearDown();
    }

    std::unique_ptr<dritest::EglSurfaceSession> session;
    Gl gl;
};

FramebufferObject* readRecord(GLContext* context) { return static_cast<FramebufferObject*>(context->readFramebuffer); }
FramebufferObject* drawRecord(GLContext* context) { return static_cast<FramebufferObject*>(context->drawFramebuffer); }

constexpr GLenum kUnchanged = 0xFFFFFFFFu;

TEST_F(BufferSelection, ReadBufferFollowsTheVisualAndTheFramebufferKind) {
    struct Case {
        SurfaceKind kind;
        bool user;  // a framebuffer object is bound for reading
        GLenum src;
        GLenum error;
        GLenum stored;  // the record's read buffer afterwards; kUnchanged: nothing stored or told
    };
    const Case cases[] = {
        // The double-buffered window: the single buffer each name stands for.
        {SurfaceKind::Window, false, GL_BACK, GL_NO_ERROR, GL_BACK_LEFT},
        {SurfaceKind::Window, false, GL_FRONT, GL_NO_ERROR, GL_FRONT_LEFT},
        {SurfaceKind::Window, false, GL_FRONT_AND_BACK, GL_NO_ERROR, GL_FRONT_LEFT},
        {SurfaceKind::Window, false, GL_BACK_LEFT, GL_NO_ERROR, GL_BACK_LEFT},
        {SurfaceKind::Window, false, GL_NONE, GL_NO_ERROR, GL_NONE},
        // Buffers the visual lacks, and names a window has not.
        {SurfaceKind::Window, false, GL_FRONT_RIGHT, GL_INVALID_OPERATION, kUnchanged},
        {SurfaceKind::Window, false, GL_RIGHT, GL_INVALID_OPERATION, kUnchanged},
        {SurfaceKind::Window, false, GL_BACK_RIGHT, GL_INVALID_OPERATION, kUnchanged},
        {SurfaceKind::Window, false, kGlAux0, GL_INVALID_OPERATION, kUnchanged},
        {SurfaceKind::Window, false, GL_COLOR_ATTACHMENT0, GL_INVALID_OPERATION, kUnchanged},
        {SurfaceKind::Window, false, GL_DEPTH_ATTACHMENT, GL_INVALID_ENUM, kUnchanged},
        // A framebuffer object takes its first eight colour attachments.
        {SurfaceKind::Window, true, GL_COLOR_ATTACHMENT3, GL_NO_ERROR, GL_COLOR_ATTACHMENT3},
        {SurfaceKind::Window, true, GL_NONE, GL_NO_ERROR, GL_NONE},
        {SurfaceKind::Window, true, GL_COLOR_ATTACHMENT8, GL_INVALID_OPERATION, kUnchanged},
        {SurfaceKind::Window, true, GL_BACK, GL_INVALID_OPERATION, kUnchanged},
        {SurfaceKind::Window, true, GL_FRONT_LEFT, GL_INVALID_OPERATION, kUnchanged},
        // The single-buffered pbuffer: GL_BACK is passed over without an
        // error, the back buffer by its own name is refused.
        {SurfaceKind::Pbuffer, false, GL_BACK, GL_NO_ERROR, kUnchanged},
        {SurfaceKind::Pbuffer, false, GL_BACK_LEFT, GL_INVALID_OPERATION, kUnchanged},
        {SurfaceKind::Pbuffer, false, GL_FRONT_AND_BACK, GL_INVALID_OPERATION, kUnchanged},
        {SurfaceKind::Pbuffer, false, GL_LEFT, GL_NO_ERROR, GL_FRONT_LEFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << dritest::surfaceKindName(c.kind) << (c.user ? " object " : " default ")
                                        << std::hex << c.src);
        GLContext* context = start(c.kind);
        ASSERT_NE(context, nullptr);
        if (c.user) boundUserFramebuffer(GL_READ_FRAMEBUFFER);
        FramebufferObject* record = readRecord(context);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->head.name != 0, c.user);
        const GLenum before = record->readBuffer;
        g_log.read.clear();

        gl.glReadBuffer(c.src);
        EXPECT_EQ(gl.glGetError(), c.error);
        if (c.stored != kUnchanged) {
            EXPECT_EQ(record->readBuffer, c.stored);
            EXPECT_EQ(g_log.read, std::vector<FramebufferObject*>{record}) << "the hardware layer is told";
        } else {
            EXPECT_EQ(record->readBuffer, before);
            EXPECT_TRUE(g_log.read.empty());
        }
        if (c.stored != kUnchanged && !c.user) {
            EXPECT_EQ(context->state.pixelMode.readBuffer, c.stored) << "what the hardware layer reads";
            GLint asked = 0;
            gl.glGetIntegerv(GL_READ_BUFFER, &asked);
            EXPECT_EQ(GLenum(asked), c.src) << "the query answers what was asked for";
        }
    }
}

TEST_F(BufferSelection, NamedReadBufferTakesTheWindowRuleForNameZero) {
    GLContext* context = start(SurfaceKind::Window);
    ASSERT_NE(context, nullptr);
    const GLuint object = boundUserFramebuffer(GL_READ_FRAMEBUFFER);
    FramebufferObject* window = &context->modules.framebuffers->windowFramebuffer;

    gl.glNamedFramebufferReadBuffer(0, GL_BACK_LEFT);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(window->readBuffer, GLenum(GL_BACK_LEFT)) << "stored while an object is bound for reading";
    EXPECT_TRUE(g_log.read.empty()) << "the bound read framebuffer did not change";
    gl.glNamedFramebufferReadBuffer(object, GL_COLOR_ATTACHMENT1);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(readRecord(context)->readBuffer, GLenum(GL_COLOR_ATTACHMENT1));

    struct Case {
        GLuint framebuffer;
        GLenum src;
        GLenum error;
    };
    const Case refused[] = {
        {0, GL_COLOR_ATTACHMENT0, GL_INVALID_OPERATION},
        {object, GL_BACK_LEFT, GL_INVALID_OPERATION},
        {kNeverMade, GL_NONE, GL_INVALID_OPERATION},
        {kNeverMade, 0x1234, GL_INVALID_ENUM},  // the enum is tested before the name
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << c.framebuffer << " " << std::hex << c.src);
        gl.glNamedFramebufferReadBuffer(c.framebuffer, c.src);
        EXPECT_EQ(gl.glGetError(), c.error);
    }
    EXPECT_EQ(window->readBuffer, GLenum(GL_BACK_LEFT));

    // Unchecked, a name without an object reaches nothing.
    context->validateArguments = 0;
    gl.glNamedFramebufferReadBuffer(kNeverMade, GL_COLOR_ATTACHMENT0);
    gl.glNamedFramebufferDrawBuffer(kNeverMade, GL_COLOR_ATTACHMENT0);
    const GLenum one = GL_COLOR_ATTACHMENT0;
    gl.glNamedFramebufferDrawBuffers(kNeverMade, 1, &one);
    context->validateArguments = 1;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BufferSelection, DrawBuffersOfTheWindow) {
    struct Case {
        SurfaceKind kind;
        std::vector<GLenum> buffers;
        bool list;  // glDrawBuffers rather than glDrawBuffer
        GLenum error;
        std::vector<GLenum> stored;  // the state's first entries afterwards; empty: unchanged
    };
    const Case cases[] = {
        {SurfaceKind::Window, {GL_FRONT}, false, GL_NO_ERROR, {GL_FRONT_LEFT, GL_NONE}},
        {SurfaceKind::Window, {GL_FRONT_AND_BACK}, false, GL_NO_ERROR, {GL_LEFT, GL_NONE}},
        {SurfaceKind::Window, {GL_NONE}, false, GL_NO_ERROR, {GL_NONE, GL_NONE}},
        {SurfaceKind::Window, {GL_RIGHT}, false, GL_INVALID_OPERATION, {}},
        {SurfaceKind::Window, {GL_COLOR_ATTACHMENT0}, false, GL_INVALID_ENUM, {}},
        {SurfaceKind::Window, {GL_BACK_LEFT, GL_FRONT_LEFT}, true, GL_NO_ERROR, {GL_BACK_LEFT, GL_FRONT_LEFT}},
        {SurfaceKind::Window, {GL_FRONT}, true, GL_INVALID_ENUM, {}},
        {SurfaceKind::Window, {GL_BACK, GL_FRONT_LEFT}, true, GL_INVALID_OPERATION, {}},
        {SurfaceKind::Window, {GL_FRONT_LEFT, GL_FRONT_LEFT}, true, GL_INVALID_OPERATION, {}},
        {SurfaceKind::Window, {GL_COLOR_ATTACHMENT0}, true, GL_INVALID_OPERATION, {}},
        {SurfaceKind::Pbuffer, {GL_BACK}, false, GL_NO_ERROR, {}},
        {SurfaceKind::Pbuffer, {GL_BACK}, true, GL_NO_ERROR, {}},
        {SurfaceKind::Pbuffer, {GL_BACK_LEFT}, false, GL_INVALID_OPERATION, {}},
        {SurfaceKind::Pbuffer, {GL_FRONT_AND_BACK}, false, GL_NO_ERROR, {GL_FRONT_LEFT, GL_NONE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << dritest::surfaceKindName(c.kind) << (c.list ? " list " : " one ") << std::hex
                                        << c.buffers[0]);
        GLContext* context = start(c.kind);
        ASSERT_NE(context, nullptr);
        const uint32_t* state = context->state.colorBuffer.drawBuffers;
        ASSERT_NE(state, nullptr);
        const std::vector<GLenum> before{state[0], state[1]};
        if (c.list)
            gl.glDrawBuffers(GLsizei(c.buffers.size()), c.buffers.data());
        else
            gl.glDrawBuffer(c.buffers[0]);
        EXPECT_EQ(gl.glGetError(), c.error);
        if (c.stored.empty()) {
            EXPECT_EQ((std::vector<GLenum>{state[0], state[1]}), before);
            EXPECT_TRUE(g_log.draw.empty());
            continue;
        }
        EXPECT_EQ((std::vector<GLenum>{state[0], state[1]}), c.stored);
        EXPECT_EQ(g_log.draw, std::vector<FramebufferObject*>{drawRecord(context)});
        GLint asked = 0;
        gl.glGetIntegerv(GL_DRAW_BUFFER, &asked);
        EXPECT_EQ(GLenum(asked), c.buffers[0]);
    }
}

TEST_F(BufferSelection, DrawBuffersOfAFramebufferObject) {
    GLContext* context = start(SurfaceKind::Window);
    ASSERT_NE(context, nullptr);
    const GLuint object = boundUserFramebuffer(GL_DRAW_FRAMEBUFFER);
    FramebufferObject* record = drawRecord(context);
    ASSERT_EQ(record->head.name, object);
    const GLint limit = GLint(context->limits.maxDrawBuffers);

    struct Case {
        std::vector<GLenum> buffers;
        GLsizei n;  // -1 below: the list's size
        GLenum error;
    };
    const Case refused[] = {
        {{GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT0}, -1, GL_INVALID_OPERATION},
        {{GL_COLOR_ATTACHMENT8}, -1, GL_INVALID_OPERATION},
        {{GL_BACK_LEFT}, -1, GL_INVALID_OPERATION},
        {{GL_BACK}, -1, GL_INVALID_ENUM},
        {{0x1234}, -1, GL_INVALID_ENUM},
        {std::vector<GLenum>(size_t(limit) + 1, GL_NONE), -1, GL_INVALID_VALUE},
        {{GL_COLOR_ATTACHMENT0}, -2, GL_INVALID_VALUE},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << std::hex << c.buffers[0] << " n " << std::dec << c.n);
        gl.glDrawBuffers(c.n == -1 ? GLsizei(c.buffers.size()) : c.n, c.buffers.data());
        EXPECT_EQ(gl.glGetError(), c.error);
        EXPECT_EQ(record->drawBufferCount, 1u);
        EXPECT_EQ(record->drawBuffers[0], GLenum(GL_COLOR_ATTACHMENT0));
    }
    EXPECT_TRUE(g_log.draw.empty());

    const GLenum two[] = {GL_COLOR_ATTACHMENT2, GL_NONE, GL_COLOR_ATTACHMENT0};
    gl.glNamedFramebufferDrawBuffers(object, 3, two);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(record->drawBufferCount, 3u);
    EXPECT_EQ(record->drawBuffers[2], GLenum(GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(g_log.draw, std::vector<FramebufferObject*>{record});
    gl.glDrawBuffer(GL_COLOR_ATTACHMENT5);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(record->drawBufferCount, 1u);
    EXPECT_EQ(record->drawBuffers[0], GLenum(GL_COLOR_ATTACHMENT5));
    EXPECT_EQ(record->drawBuffers[2], GLenum(GL_NONE));

    // Unchecked, a list longer than the record's colour points keeps to them.
    std::vector<GLenum> many;
    for (GLenum i = 0; i < 12; ++i) many.push_back(GL_COLOR_ATTACHMENT0 + i);
    context->validateArguments = 0;
    gl.glDrawBuffers(GLsizei(many.size()), many.data());
    context->validateArguments = 1;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(record->drawBufferCount, kFramebufferColorAttachments);
    EXPECT_EQ(record->drawBuffers[7], GLenum(GL_COLOR_ATTACHMENT7));
}

// The queries answer the framebuffers bound now: a user framebuffer its own
// lists, the window the values asked for, draw buffers past the limit 0.
TEST_F(BufferSelection, QueriesAnswerTheBoundFramebuffers) {
    GLContext* context = start(SurfaceKind::Window);
    ASSERT_NE(context, nullptr);
    const auto query = [&](GLenum pname) {
        GLint value = -1;
        gl.glGetIntegerv(pname, &value);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR)) << std::hex << pname;
        return GLenum(value);
    };
    const GLenum windowList[] = {GL_BACK_LEFT, GL_FRONT_LEFT};
    gl.glDrawBuffers(2, windowList);
    gl.glReadBuffer(GL_FRONT);
    ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));

    GLuint object = 0;
    gl.glGenFramebuffers(1, &object);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, object);
    const GLenum userList[] = {GL_NONE, GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT1};
    gl.glDrawBuffers(3, userList);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT2);
    ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));

    struct Case {
        GLenum pname;
        GLenum user, window;
    };
    const Case cases[] = {
        {GL_DRAW_BUFFER, GL_NONE, GL_BACK_LEFT},
        {GL_DRAW_BUFFER0, GL_NONE, GL_BACK_LEFT},
        {GL_DRAW_BUFFER1, GL_COLOR_ATTACHMENT3, GL_FRONT_LEFT},
        {GL_DRAW_BUFFER2, GL_COLOR_ATTACHMENT1, GL_NONE},
        {GL_DRAW_BUFFER3, GL_NONE, GL_NONE},
        {GL_READ_BUFFER, GL_COLOR_ATTACHMENT2, GL_FRONT},
    };
    for (const Case& c : cases) EXPECT_EQ(query(c.pname), c.user) << std::hex << c.pname;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (const Case& c : cases) EXPECT_EQ(query(c.pname), c.window) << std::hex << c.pname;

    // Buffers at or past the limit answer 0 rather than a stale slot.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, object);
    const uint32_t limit = context->limits.maxDrawBuffers;
    context->limits.maxDrawBuffers = 2;
    EXPECT_EQ(query(GL_DRAW_BUFFER2), GLenum(0));
    EXPECT_EQ(query(GL_DRAW_BUFFER1), GLenum(GL_COLOR_ATTACHMENT3));
    context->limits.maxDrawBuffers = limit;
}

TEST_F(BufferSelection, BlitsAndInvalidationFindTheirFramebuffers) {
    GLContext* context = start(SurfaceKind::Window);
    ASSERT_NE(context, nullptr);
    const GLuint object = boundUserFramebuffer(GL_READ_FRAMEBUFFER);

    // The object has no attachment: a blit reading it finds it and refuses
    // it as incomplete; the window on both sides is complete.
    gl.glBlitFramebuffer(0, 0, 4, 4, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
    gl.glBlitNamedFramebuffer(0, 0, 0, 0, 4, 4, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    gl.glBlitNamedFramebuffer(object, 0, 0, 0, 4, 4, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
    for (const auto& names : {std::pair<GLuint, GLuint>{kNeverMade, 0}, {0, kNeverMade}}) {
        gl.glBlitNamedFramebuffer(names.first, names.second, 0, 0, 4, 4, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION)) << names.first << " " << names.second;
    }

    // The read binding holds the object, the draw binding the window.
    struct Case {
        const char* what;
        std::function<void(Gl&, const std::vector<GLenum>&)> call;
        std::vector<GLenum> attachments;
        GLenum error;
    };
    auto bound = [](GLenum target) {
        return [target](Gl& g, const std::vector<GLenum>& a) {
            g.glInvalidateFramebuffer(target, GLsizei(a.size()), a.data());
        };
    };
    auto named = [](GLuint name) {
        return [name](Gl& g, const std::vector<GLenum>& a) {
            g.glInvalidateNamedFramebufferData(name, GLsizei(a.size()), a.data());
        };
    };
    const Case cases[] = {
        {"window buffers", bound(GL_FRAMEBUFFER), {GL_COLOR, GL_DEPTH, GL_STENCIL, GL_BACK_LEFT, kGlAccum}, 0},
        {"window, an attachment point", bound(GL_DRAW_FRAMEBUFFER), {GL_COLOR_ATTACHMENT0}, GL_INVALID_ENUM},
        {"window, depth attachment", bound(GL_DRAW_FRAMEBUFFER), {GL_DEPTH_ATTACHMENT}, GL_INVALID_ENUM},
        {"window, colour attachment 8", bound(GL_DRAW_FRAMEBUFFER), {GL_COLOR_ATTACHMENT8}, GL_INVALID_OPERATION},
        {"object points",
         bound(GL_READ_FRAMEBUFFER),
         {GL_COLOR_ATTACHMENT7, GL_DEPTH_ATTACHMENT, GL_DEPTH_STENCIL_ATTACHMENT},
         0},
        {"object, a window buffer", bound(GL_READ_FRAMEBUFFER), {GL_COLOR}, GL_INVALID_ENUM},
        {"object, colour attachment 8", bound(GL_READ_FRAMEBUFFER), {GL_COLOR_ATTACHMENT8}, GL_INVALID_OPERATION},
        {"unknown target", bound(GL_TEXTURE_2D), {GL_COLOR}, GL_INVALID_ENUM},
        {"named window", named(0), {GL_COLOR}, 0},
        {"named object", named(object), {GL_COLOR_ATTACHMENT0}, 0},
        {"named object, a window buffer", named(object), {GL_BACK_LEFT}, GL_INVALID_ENUM},
        {"never made", named(kNeverMade), {GL_COLOR_ATTACHMENT0}, GL_INVALID_OPERATION},
        {"negative count",
         [](Gl& g, const std::vector<GLenum>& a) { g.glInvalidateFramebuffer(GL_FRAMEBUFFER, -1, a.data()); },
         {GL_COLOR},
         GL_INVALID_VALUE},
        {"negative width",
         [](Gl& g, const std::vector<GLenum>& a) {
             g.glInvalidateSubFramebuffer(GL_FRAMEBUFFER, 1, a.data(), 0, 0, -1, 4);
         },
         {GL_COLOR},
         GL_INVALID_VALUE},
        {"named, negative height",
         [](Gl& g, const std::vector<GLenum>& a) {
             g.glInvalidateNamedFramebufferSubData(0, 1, a.data(), 0, 0, 4, -1);
         },
         {GL_COLOR},
         GL_INVALID_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call(gl, c.attachments);
        EXPECT_EQ(gl.glGetError(), c.error);
    }

    // Unchecked, the blit and invalidate entries pass the refusals over.
    context->validateArguments = 0;
    gl.glBlitNamedFramebuffer(kNeverMade, 0, 0, 0, 4, 4, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    for (const Case& c : cases) c.call(gl, c.attachments);
    context->validateArguments = 1;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BufferSelection, PixelReadsAreRefusedWhereNothingCanBeRead) {
    struct Case {
        SurfaceKind kind;
        bool object;  // a framebuffer object is bound for reading
        GLsizei width;
        GLenum error;
    };
    const Case cases[] = {
        {SurfaceKind::Window, false, 4, GL_NO_ERROR},
        {SurfaceKind::Window, false, -1, GL_INVALID_VALUE},
        // A framebuffer object without attachments is incomplete.
        {SurfaceKind::Window, true, 4, GL_INVALID_FRAMEBUFFER_OPERATION},
        {SurfaceKind::None, false, 4, GL_INVALID_FRAMEBUFFER_OPERATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << dritest::surfaceKindName(c.kind) << (c.object ? " object " : " ")
                                        << c.width);
        GLContext* context = start(c.kind);
        ASSERT_NE(context, nullptr);
        if (c.object) boundUserFramebuffer(GL_READ_FRAMEBUFFER);
        std::vector<uint8_t> pixels(64, 0xA5);
        gl.glReadPixels(0, 0, c.width, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(gl.glGetError(), c.error);
        gl.glReadnPixels(0, 0, c.width, 4, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(pixels.size()), pixels.data());
        EXPECT_EQ(gl.glGetError(), c.error);
        // A refused read writes nothing.
        if (c.error != GL_NO_ERROR) {
            EXPECT_EQ(pixels, std::vector<uint8_t>(64, 0xA5));
        }
        // Unchecked, a refused read reads nothing either.
        context->validateArguments = 0;
        gl.glReadPixels(0, 0, c.width, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        context->validateArguments = 1;
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(BufferSelection, ClearsCheckTheirBufferEnums) {
    ASSERT_NE(start(SurfaceKind::Window), nullptr);
    const GLint ints[4] = {};
    const GLuint uints[4] = {};
    struct Case {
        const char* what;
        std::function<void(Gl&)> call;
        GLenum error;
    };
    const Case cases[] = {
        {"accumulation bit before unknown bits", [](Gl& g) { g.glClear(kGlAccumBufferBit | 0x8); },
         GL_INVALID_OPERATION},
        {"an unknown bit", [](Gl& g) { g.glClear(0x8); }, GL_INVALID_VALUE},
        {"unsigned stencil", [&](Gl& g) { g.glClearBufferuiv(GL_STENCIL, 0, uints); }, GL_INVALID_ENUM},
        {"integer stencil", [&](Gl& g) { g.glClearBufferiv(GL_STENCIL, 0, ints); }, GL_NO_ERROR},
        {"integer depth", [&](Gl& g) { g.glClearBufferiv(GL_DEPTH, 0, ints); }, GL_INVALID_ENUM},
        {"depth-stencil, draw buffer 1", [](Gl& g) { g.glClearBufferfi(GL_DEPTH_STENCIL, 1, 1.0f, 0); },
         GL_INVALID_VALUE},
        {"depth-stencil of a name never made",
         [](Gl& g) { g.glClearNamedFramebufferfi(kNeverMade, GL_DEPTH_STENCIL, 0, 1.0f, 0); }, GL_INVALID_OPERATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call(gl);
        EXPECT_EQ(gl.glGetError(), c.error);
    }
}

}  // namespace
