// Framebuffer and renderbuffer objects in contexts made through the driver's
// records on a simulated screen, with recording hooks in place of the
// hardware layer's framebuffer entries: the window-system framebuffer and
// default renderbuffer, bindings with their hook calls and references
// across two sharing contexts, deletion while bound elsewhere, and the
// holds renderbuffer attachments keep.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "tests/gl/objects/framebuffer_fixture.h"

namespace {

using fbtest::FramebufferObjectTest;

TEST_F(FramebufferObjectTest, NameZeroIsTheContextsOwnWindowFramebufferAndDefaultRenderbuffer) {
    struct ApiCase {
        int api;
        unsigned major;
        uint32_t defaultInternalFormat;
    } apis[] = {
        {__DRI_API_OPENGL_CORE, 4, GL_RGBA},
        {__DRI_API_GLES3, 3, GL_RGBA4},
    };
    for (const ApiCase& c : apis) {
        GLContext* gl = make(c.api, c.major, c.api == __DRI_API_GLES3 ? 2 : 5);
        ASSERT_NE(gl, nullptr);
        FramebufferObject* fb = window(gl);
        EXPECT_EQ(draw(gl), fb);
        EXPECT_EQ(read(gl), fb);
        EXPECT_EQ(fb->head.name, 0u);
        EXPECT_EQ(fb->head.flags, kFramebufferCompletenessKnown | kFramebufferComplete);
        EXPECT_EQ(fb->status, uint32_t(GL_FRAMEBUFFER_COMPLETE));
        const RenderbufferObject& rb = gl->modules.framebuffers->defaultRenderbuffer;
        EXPECT_EQ(gl->modules.framebuffers->boundRenderbuffer, &rb);
        EXPECT_EQ(rb.internalFormat, c.defaultInternalFormat);
        EXPECT_EQ(rb.formatIndex, kFormatNone);
        EXPECT_EQ(rb.requestedFormat, kFormatNone);
    }
}

TEST_F(FramebufferObjectTest, GenReservesCreateMakesAndBindingAnUnusedNameMakesTheObject) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    uint32_t names[3] = {};
    implGenFramebuffers(gl, 3, names);
    EXPECT_NE(names[0], 0u);
    EXPECT_EQ(names[1], names[0] + 1);
    EXPECT_EQ(names[2], names[0] + 2);
    EXPECT_EQ(implIsFramebuffer(gl, names[0]), nullptr);  // only reserved
    implGenFramebuffers(gl, 1, nullptr);                  // does nothing

    uint32_t created = 0;
    implCreateFramebuffers(gl, 1, &created);
    FramebufferObject* fb = implIsFramebuffer(gl, created);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->drawBuffers[0], uint32_t(GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(fb->drawBuffers[7], uint32_t(GL_NONE));
    EXPECT_EQ(fb->readBuffer, uint32_t(GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(fb->drawBufferCount, 1u);
    EXPECT_EQ(fb->referenceCount, 0);

    // A name never generated becomes an object by binding it.
    implBindFramebuffer(gl, GL_FRAMEBUFFER, 700);
    FramebufferObject* bound = implIsFramebuffer(gl, 700);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(draw(gl), bound);
    EXPECT_EQ(read(gl), bound);
    EXPECT_EQ(bound->referenceCount, 2);
    EXPECT_EQ(count("BindDraw"), 1);
    EXPECT_EQ(count("BindRead"), 1);
    EXPECT_EQ(gl->hwDirty.groups & DIRTY_FRAMEBUFFER, uint32_t(DIRTY_FRAMEBUFFER));
    // The generated names stay reserved: the next one comes after them.
    EXPECT_GT(genFramebuffer(gl), created);

    uint32_t rbName = 0;
    implGenRenderbuffers(gl, 1, &rbName);
    EXPECT_EQ(implIsRenderbuffer(gl, rbName), nullptr);
    implBindRenderbuffer(gl, GL_RENDERBUFFER, rbName);
    RenderbufferObject* rb = implIsRenderbuffer(gl, rbName);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(gl->modules.framebuffers->boundRenderbuffer, rb);
    EXPECT_EQ(rb->referenceCount, 1);
    EXPECT_EQ(count("CreateRenderbuffer"), 1);
    implBindRenderbuffer(gl, GL_RENDERBUFFER, rbName);  // the same name: nothing
    EXPECT_EQ(count("CreateRenderbuffer"), 1);
}

TEST_F(FramebufferObjectTest, BindingChangesOnlyTheBindingsThatDiffer) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    uint32_t created[2] = {};
    implCreateFramebuffers(gl, 2, created);
    const uint32_t a = created[0], b = created[1];
    struct Step {
        uint32_t target, name;
        uint32_t drawName, readName;  // bindings after the step
        int drawCalls, readCalls;     // hook calls the step makes
        int refsA, refsB;
    } steps[] = {
        {GL_DRAW_FRAMEBUFFER, a, a, 0, 1, 0, 1, 0}, {GL_DRAW_FRAMEBUFFER, a, a, 0, 0, 0, 1, 0},  // unchanged: nothing
        {GL_FRAMEBUFFER, a, a, a, 0, 1, 2, 0},  // only the read binding changes
        {GL_READ_FRAMEBUFFER, b, a, b, 0, 1, 1, 1}, {GL_FRAMEBUFFER, b, b, b, 1, 0, 0, 2},
        {GL_FRAMEBUFFER, 0, 0, 0, 1, 1, 0, 0},
    };
    for (const Step& s : steps) {
        calls.clear();
        implBindFramebuffer(gl, s.target, s.name);
        EXPECT_EQ(draw(gl)->head.name, s.drawName) << s.target << " " << s.name;
        EXPECT_EQ(read(gl)->head.name, s.readName) << s.target << " " << s.name;
        EXPECT_EQ(count("BindDraw"), s.drawCalls) << s.target << " " << s.name;
        EXPECT_EQ(count("BindRead"), s.readCalls) << s.target << " " << s.name;
        EXPECT_EQ(implIsFramebuffer(gl, a)->referenceCount, s.refsA);
        EXPECT_EQ(implIsFramebuffer(gl, b)->referenceCount, s.refsB);
    }
    EXPECT_EQ(draw(gl), window(gl));
    // The hook is told the old record and the new one.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].a, implIsFramebuffer(gl, b));
    EXPECT_EQ(calls[0].b, window(gl));
}

// Every bind re-arms the vertex cache from its enable flag: only while the
// window's framebuffer is bound for both drawing and reading and its draw
// buffer is not a front buffer.
TEST_F(FramebufferObjectTest, BindingReArmsTheVertexCacheForTheWindowsBackBuffersOnly) {
    GLContext* gl = make(__DRI_API_OPENGL, 2, 1);
    ASSERT_NE(gl, nullptr);
    uint32_t user = 0;
    implCreateFramebuffers(gl, 1, &user);
    struct Step {
        const char* what;
        uint8_t enable;
        uint32_t windowDrawBuffer;
        uint32_t target, name;
        uint8_t armed;
    } steps[] = {
        {"a framebuffer object drawn into", 1, GL_BACK, GL_DRAW_FRAMEBUFFER, user, 0},
        {"back to the window's back buffer", 1, GL_BACK, GL_FRAMEBUFFER, 0, 1},
        {"a framebuffer object read from", 1, GL_BACK, GL_READ_FRAMEBUFFER, user, 0},
        {"the window's front buffer", 1, GL_FRONT_LEFT, GL_READ_FRAMEBUFFER, 0, 0},
        {"the window's right front buffer", 1, GL_FRONT_RIGHT, GL_DRAW_FRAMEBUFFER, user, 0},
        {"the window again, front", 1, GL_FRONT, GL_FRAMEBUFFER, 0, 0},
        {"switched off", 0, GL_BACK, GL_FRAMEBUFFER, user, 0},
        {"switched off, the window", 0, GL_BACK, GL_FRAMEBUFFER, 0, 0},
    };
    for (const Step& s : steps) {
        gl->vertexCacheEnable = s.enable;
        window(gl)->drawBuffers[0] = s.windowDrawBuffer;
        gl->vertexCacheFlags[0] = gl->vertexCacheFlags[1] = 7;  // stale
        implBindFramebuffer(gl, s.target, s.name);
        EXPECT_EQ(gl->vertexCacheFlags[0], s.armed) << s.what;
        EXPECT_EQ(gl->vertexCacheFlags[1], s.armed) << s.what;
    }
    window(gl)->drawBuffers[0] = GL_BACK;
}

TEST_F(FramebufferObjectTest, DeletingAFramebufferBoundInASharingContextWaitsForThatBinding) {
    GLContext* first = make();
    ASSERT_NE(first, nullptr);
    GLContext* second = make(__DRI_API_OPENGL_CORE, 4, 5, first);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(first->names.framebuffers, second->names.framebuffers);
    const uint32_t name = genFramebuffer(first);
    implBindFramebuffer(first, GL_FRAMEBUFFER, name);
    implBindFramebuffer(second, GL_DRAW_FRAMEBUFFER, name);
    FramebufferObject* fb = implIsFramebuffer(first, name);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->referenceCount, 3);

    calls.clear();
    implDeleteFramebuffers(first, 1, &name);
    // Unbound here, still registered and bound in the other context.
    EXPECT_EQ(draw(first), window(first));
    EXPECT_EQ(read(first), window(first));
    EXPECT_EQ(implIsFramebuffer(second, name), fb);
    EXPECT_EQ(draw(second), fb);
    EXPECT_EQ(fb->referenceCount, 1);
    EXPECT_TRUE(fb->head.flags & kFramebufferDeletePending);
    EXPECT_EQ(count("FreeFramebuffer"), 0);

    // The last binding frees it and its name.
    implBindFramebuffer(second, GL_DRAW_FRAMEBUFFER, 0);
    EXPECT_EQ(count("FreeFramebuffer"), 1);
    EXPECT_EQ(implIsFramebuffer(first, name), nullptr);
    EXPECT_EQ(genFramebuffer(first), name);

    // Deleting an unbound framebuffer frees it at once; deleting a name with
    // no object only releases the name; name 0 is skipped.
    uint32_t created = 0;
    implCreateFramebuffers(first, 1, &created);
    calls.clear();
    const uint32_t several[] = {0, created, name};
    implDeleteFramebuffers(first, 3, several);
    EXPECT_EQ(count("FreeFramebuffer"), 1);
    EXPECT_EQ(implIsFramebuffer(first, created), nullptr);
    EXPECT_EQ(genFramebuffer(first), name);
}

TEST_F(FramebufferObjectTest, RenderbufferAttachmentsHoldTheirRenderbuffers) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    implBindFramebuffer(gl, GL_FRAMEBUFFER, genFramebuffer(gl));
    FramebufferObject* fb = draw(gl);
    RenderbufferObject* colour = createRenderbuffer(gl, 64, 32);
    RenderbufferObject* depth = createRenderbuffer(gl, 16, 16);
    ASSERT_TRUE(colour && depth);

    calls.clear();
    implFramebufferRenderbuffer(gl, GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0, colour);
    const FramebufferAttachment& a = fb->attachments[0];
    EXPECT_EQ(a.type, uint32_t(GL_RENDERBUFFER));
    EXPECT_EQ(a.name, colour->head.name);
    EXPECT_EQ(a.width, 64);
    EXPECT_EQ(a.height, 32);
    EXPECT_EQ(colour->referenceCount, 1);
    ASSERT_EQ(count("FramebufferRenderbuffer"), 1);
    EXPECT_EQ(calls[0].index, 0u);
    EXPECT_EQ(calls[0].b, colour);

    // The same renderbuffer again changes nothing and tells nobody.
    fb->head.flags |= kFramebufferCompletenessKnown | kFramebufferComplete;
    const uint32_t changes = fb->changeCount;
    implFramebufferRenderbuffer(gl, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0, colour);
    EXPECT_EQ(count("FramebufferRenderbuffer"), 1);
    EXPECT_EQ(fb->changeCount, changes);
    EXPECT_TRUE(fb->head.flags & kFramebufferComplete);

    // Depth-stencil fills both points with two references; detaching drops both.
    implFramebufferRenderbuffer(gl, GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0, depth);
    EXPECT_EQ(fb->attachments[kFramebufferDepthAttachment].object, depth);
    EXPECT_EQ(fb->attachments[kFramebufferStencilAttachment].object, depth);
    EXPECT_EQ(depth->referenceCount, 2);
    EXPECT_EQ(fb->changeCount, changes + 2);
    EXPECT_FALSE(fb->head.flags & (kFramebufferCompletenessKnown | kFramebufferComplete));
    implFramebufferRenderbuffer(gl, GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0, nullptr);
    EXPECT_EQ(depth->referenceCount, 0);
    EXPECT_EQ(fb->attachments[kFramebufferDepthAttachment].type, 0u);
    EXPECT_EQ(depth->users, nullptr);

    // The window-system framebuffer takes nothing.
    implBindFramebuffer(gl, GL_READ_FRAMEBUFFER, 0);
    calls.clear();
    implFramebufferRenderbuffer(gl, GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0, depth);
    EXPECT_EQ(window(gl)->attachments[0].type, 0u);
    EXPECT_TRUE(calls.empty());

    struct IndexCase {
        uint32_t attachment;
        int32_t index;
    } indices[] = {
        {GL_COLOR_ATTACHMENT0, 0},
        {GL_COLOR_ATTACHMENT7, 7},
        {GL_COLOR_ATTACHMENT8, -1},
        {GL_DEPTH_ATTACHMENT, 8},
        {GL_STENCIL_ATTACHMENT, 9},
        {GL_DEPTH_STENCIL_ATTACHMENT, 10},
        {GL_BACK, -1},
    };
    for (const IndexCase& c : indices) EXPECT_EQ(framebufferAttachmentIndex(c.attachment), c.index) << c.attachment;
}

TEST_F(FramebufferObjectTest, ADeletedRenderbufferLosesItsNameAndLivesWhileAttachedElsewhere) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    uint32_t names[2] = {};
    implCreateFramebuffers(gl, 2, names);
    FramebufferObject* bound = implIsFramebuffer(gl, names[0]);
    FramebufferObject* other = implIsFramebuffer(gl, names[1]);
    implBindFramebuffer(gl, GL_FRAMEBUFFER, names[0]);
    RenderbufferObject* rb = createRenderbuffer(gl, 8, 8);
    ASSERT_NE(rb, nullptr);
    const uint32_t rbName = rb->head.name;
    implBindRenderbuffer(gl, GL_RENDERBUFFER, rbName);
    framebufferRenderbufferCommon(gl, bound, 1, rb);
    framebufferRenderbufferCommon(gl, other, 2, rb);
    EXPECT_EQ(rb->referenceCount, 3);

    calls.clear();
    implDeleteRenderbuffers(gl, 1, &rbName);
    // The bound framebuffer lets go through the hook, the binding goes back
    // to renderbuffer 0, the name is free, the unbound framebuffer keeps it.
    ASSERT_EQ(count("FramebufferRenderbuffer"), 1);
    EXPECT_EQ(calls[0].a, bound);
    EXPECT_EQ(calls[0].b, nullptr);
    EXPECT_EQ(bound->attachments[1].type, 0u);
    EXPECT_EQ(gl->modules.framebuffers->boundRenderbuffer, &gl->modules.framebuffers->defaultRenderbuffer);
    EXPECT_EQ(implIsRenderbuffer(gl, rbName), nullptr);
    uint32_t again = 0;
    implGenRenderbuffers(gl, 1, &again);
    EXPECT_EQ(again, rbName);
    EXPECT_EQ(other->attachments[2].object, rb);
    EXPECT_EQ(rb->referenceCount, 1);
    EXPECT_EQ(count("FreeRenderbuffer"), 0);

    // Deleting the framebuffer that still holds it frees both.
    implDeleteFramebuffers(gl, 1, &names[1]);
    EXPECT_EQ(count("FreeFramebuffer"), 1);
    EXPECT_EQ(count("FreeRenderbuffer"), 1);
}

TEST_F(FramebufferObjectTest, ContextTeardownReleasesBoundAndAttachedObjects) {
    // Run under the sanitizers: a context destroyed with a bound framebuffer
    // and a bound renderbuffer attached twice leaks and frees nothing twice.
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    implBindFramebuffer(gl, GL_FRAMEBUFFER, genFramebuffer(gl));
    RenderbufferObject* rb = createRenderbuffer(gl, 4, 4);
    ASSERT_NE(rb, nullptr);
    implBindRenderbuffer(gl, GL_RENDERBUFFER, rb->head.name);
    implFramebufferRenderbuffer(gl, GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0, rb);
    driver.core->destroyContext(contexts.back());
    contexts.pop_back();
    EXPECT_EQ(count("FreeFramebuffer"), 2);   // the window's record and the object's
    EXPECT_EQ(count("FreeRenderbuffer"), 2);  // the object, then the default renderbuffer
}

}  // namespace
