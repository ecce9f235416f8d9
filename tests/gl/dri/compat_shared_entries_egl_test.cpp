// The commands a compatibility context shares with the core profile, called
// by name through libgbm and EGL: they answer as in a core context, refuse
// between glBegin and glEnd, and an element draw reads its indices from the
// bound element buffer.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <memory>

#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/objects/buffer_object.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC(decltype(&::glGetError), glGetError);
    GL_PROC(decltype(&::glBegin), glBegin);
    GL_PROC(decltype(&::glEnd), glEnd);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLISBUFFERPROC, glIsBuffer);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLMAPBUFFERPROC, glMapBuffer);
    GL_PROC(PFNGLUNMAPBUFFERPROC, glUnmapBuffer);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLISSHADERPROC, glIsShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLGENQUERIESPROC, glGenQueries);
    GL_PROC(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLISFRAMEBUFFERPROC, glIsFramebuffer);
    GL_PROC(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f);
    GL_PROC(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    GL_PROC(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
    GL_PROC(decltype(&::glDrawElements), glDrawElements);
};

class CompatSharedEntries : public dritest::EglSessionTest {
protected:
    void open() {
        window = std::make_unique<dritest::EglWindow>(*session);
        ASSERT_TRUE(window->open(dritest::kEglCompat));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(context->api, kApiCompat);
        gl = std::make_unique<Gl>();
    }
    void TearDown() override {
        window.reset();
        dritest::EglSessionTest::TearDown();
    }
    std::unique_ptr<dritest::EglWindow> window;
    GLContext* context = nullptr;
    std::unique_ptr<Gl> gl;
};

// Each command makes or finds an object, where the stand-ins it replaces
// answered nothing.
TEST_F(CompatSharedEntries, ObjectCommandsAnswer) {
    open();
    GLuint buffer = 0, query = 0, array = 0, framebuffer = 0;
    gl->glGenBuffers(1, &buffer);
    gl->glGenQueries(1, &query);
    gl->glGenVertexArrays(1, &array);
    gl->glGenFramebuffers(1, &framebuffer);
    EXPECT_NE(buffer, 0u);
    EXPECT_NE(query, 0u);
    EXPECT_NE(array, 0u);
    EXPECT_NE(framebuffer, 0u);

    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    EXPECT_EQ(gl->glIsBuffer(buffer), GL_TRUE);
    gl->glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    void* mapped = gl->glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
    EXPECT_NE(mapped, nullptr);
    EXPECT_EQ(gl->glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);

    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    EXPECT_EQ(gl->glIsFramebuffer(framebuffer), GL_TRUE);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);

    const GLuint shader = gl->glCreateShader(GL_VERTEX_SHADER);
    EXPECT_NE(shader, 0u);
    EXPECT_EQ(gl->glIsShader(shader), GL_TRUE);
    EXPECT_NE(gl->glCreateProgram(), 0u);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// Names need not be generated here: a deleted name bound again makes a new
// buffer, which maps; deleting a mapped buffer unmaps it.
TEST_F(CompatSharedEntries, ANameDeletedAndBoundAgainMakesABufferThatMaps) {
    open();
    const float one = 1.0f;
    GLuint name = 0;
    gl->glGenBuffers(1, &name);
    for (int round = 0; round < 3; ++round) {
        gl->glBindBuffer(GL_ARRAY_BUFFER, name);
        gl->glBufferData(GL_ARRAY_BUFFER, sizeof one, &one, GL_STATIC_DRAW);
        if (round > 0) {
            auto* bytes = static_cast<uint8_t*>(gl->glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY));
            ASSERT_NE(bytes, nullptr) << "round " << round;
            bytes[0] = 1;
            if (round == 1) {
                EXPECT_EQ(gl->glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
            }
        }
        gl->glDeleteBuffers(1, &name);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << "round " << round;
    }
}

// Between glBegin and glEnd the object commands refuse, whatever the
// argument checks, and change nothing; attribute values are taken there.
TEST_F(CompatSharedEntries, ObjectCommandsRefuseBetweenBeginAndEnd) {
    open();
    for (const bool checks : {true, false}) {
        SCOPED_TRACE(checks ? "checks on" : "checks off");
        context->validateArguments = checks;
        gl->glBegin(GL_TRIANGLES);
        GLuint buffer = 77;
        gl->glGenBuffers(1, &buffer);
        EXPECT_EQ(buffer, 77u);
        gl->glEnd();
        EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));

        gl->glBegin(GL_TRIANGLES);
        EXPECT_EQ(gl->glCreateShader(GL_VERTEX_SHADER), 0u);
        gl->glEnd();
        EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));

        gl->glBegin(GL_POINTS);
        gl->glVertexAttrib4f(1, 0.5f, 0.25f, 0.0f, 1.0f);
        gl->glEnd();
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    }
}

// An element draw after glBindBuffer(GL_ELEMENT_ARRAY_BUFFER) takes its
// indices argument as an offset into that buffer, not as a client pointer.
TEST_F(CompatSharedEntries, ElementDrawReadsTheBoundElementBuffer) {
    open();
    const float vertices[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    GLuint elements = 0;
    gl->glGenBuffers(1, &elements);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, vertices);
    gl->glEnableVertexAttribArray(0);
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));

    gl->glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(6));
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    const HwContext* hw = hwctxOf(context);
    ASSERT_NE(hw, nullptr);
    const BufferObject* object = bufferLookup(context, elements);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(hw->drawParams.indexBuffer, static_cast<const HwBuffer*>(object->hardware));
    EXPECT_EQ(hw->drawParams.indexOffsets[0], 6u);
}

}  // namespace
