// The entry points that do an entry function's work in place: only while
// the active copy's slot holds the entry function named for it, with the
// context the entry point found, and with the call counted as any other.
// This program links the dispatch code alone, so it names the entry
// functions itself (stand-ins that record a jump) and supplies the error
// recording the work reaches.
#include <cstring>

#include "dispatch_fixture.h"
#include "gl/context/gl_error.h"
#include "gl/context/in_place_entries.h"

namespace {

// The stand-in reached: 1 and 2 the named ones, 3 and 4 two others.
int g_jumpedTo = 0;

void clearColorStandIn(float, float, float, float) { g_jumpedTo = 1; }
uint32_t getErrorStandIn() {
    g_jumpedTo = 2;
    return 0x1234;
}
void otherClearColor(float, float, float, float) { g_jumpedTo = 3; }
uint32_t otherGetError() {
    g_jumpedTo = 4;
    return 0x4321;
}

}  // namespace

const InPlaceEntries gInPlaceEntries = {
    reinterpret_cast<DispatchEntry>(&clearColorStandIn),
    reinterpret_cast<DispatchEntry>(&getErrorStandIn),
};

// The first error is kept, as the context's recording does.
void glRecordErrorIn(GLContext* context, uint32_t code) {
    if (context->pendingError == kGLNoError) context->pendingError = code;
}

namespace {

class InPlaceWork : public DispatchTest {
protected:
    DispatchEntry& slot(int s) { return context_->dispatch.dispatchCompat.slots[s]; }
    void clearMarks() {
        context_->hwDirty.groups = 0;
        context_->hwDirty.clearBits = 0;
        context_->swDirty.groups = 0;
        context_->swDirty.clearBits = 0;
    }
};

TEST_F(InPlaceWork, TheClearColourIsStoredAndMarkedWhereTheSlotHoldsItsEntry) {
    auto clearColor = reinterpret_cast<glsig::glClearColor*>(proc("glClearColor"));
    struct Case {
        const char* what;
        DispatchEntry entry;
        int jumped;  // the stand-in reached (0: none, the work done in place)
        int reached;
    };
    const Case cases[] = {
        {"the named entry", gInPlaceEntries.clearColor, 0, -1},
        {"a recorder", recordingEntry(glslot::glClearColor), 0, glslot::glClearColor},
        {"another entry of the command", reinterpret_cast<DispatchEntry>(&otherClearColor), 3, -1},
    };
    for (const Case& c : cases) {
        slot(glslot::glClearColor) = c.entry;
        clearMarks();
        const float before[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        memcpy(context_->state.colorBuffer.clearColor, before, sizeof before);
        g_jumpedTo = 0;
        g_reachedSlot = -1;
        const uint64_t serial = context_->callSerial;
        clearColor(0.25f, 0.5f, -2.0f, 3.0f);
        const bool inPlace = c.jumped == 0 && c.reached < 0;
        EXPECT_EQ(context_->callSerial, serial + (inPlace ? 0 : 1)) << c.what << ": only a jump is counted";
        EXPECT_EQ(g_jumpedTo, c.jumped) << c.what;
        EXPECT_EQ(g_reachedSlot, c.reached) << c.what;
        float stored[4];
        memcpy(stored, context_->state.colorBuffer.clearColor, sizeof stored);
        EXPECT_EQ(stored[0], inPlace ? 0.25f : 0.0f) << c.what;
        EXPECT_EQ(stored[1], inPlace ? 0.5f : 0.0f) << c.what;
        EXPECT_EQ(stored[2], inPlace ? -2.0f : 0.0f) << c.what << ": stored as given";
        EXPECT_EQ(stored[3], inPlace ? 3.0f : 0.0f) << c.what;
        EXPECT_EQ(context_->hwDirty.groups, inPlace ? uint32_t(DIRTY_CLEAR_VALUES) : 0u) << c.what;
        EXPECT_EQ(context_->hwDirty.clearBits, inPlace ? uint8_t(CLEAR_COLOR) : 0) << c.what;
        EXPECT_EQ(context_->swDirty.groups, 0u) << c.what << ": the core and GL ES entry has no software set";
    }
    // Marks already raised stay as they are, with the others beside them.
    slot(glslot::glClearColor) = gInPlaceEntries.clearColor;
    context_->hwDirty.groups = DIRTY_CLEAR_VALUES | 1u;
    context_->hwDirty.clearBits = CLEAR_COLOR | 0x80;
    clearColor(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(context_->hwDirty.groups, DIRTY_CLEAR_VALUES | 1u);
    EXPECT_EQ(context_->hwDirty.clearBits, uint8_t(CLEAR_COLOR | 0x80));
}

TEST_F(InPlaceWork, TheErrorIsTakenWhereTheSlotHoldsItsEntry) {
    auto getError = reinterpret_cast<glsig::glGetError*>(proc("glGetError"));
    slot(glslot::glGetError) = gInPlaceEntries.getError;
    g_jumpedTo = 0;
    context_->pendingError = kGLInvalidEnum;
    const uint64_t serial = context_->callSerial;
    EXPECT_EQ(getError(), GLenum(kGLInvalidEnum));
    EXPECT_EQ(context_->pendingError, kGLNoError);
    EXPECT_EQ(getError(), GLenum(kGLNoError));
    EXPECT_EQ(context_->callSerial, serial) << "the error taken in place is not counted";
    // Between glBegin and glEnd the query answers 0 and leaves its own
    // error, or the one already pending.
    context_->beginEnd = kBeginEndInside;
    EXPECT_EQ(getError(), GLenum(kGLNoError));
    EXPECT_EQ(context_->pendingError, kGLInvalidOperation);
    context_->pendingError = kGLOutOfMemory;
    EXPECT_EQ(getError(), GLenum(kGLNoError));
    EXPECT_EQ(context_->pendingError, kGLOutOfMemory);
    context_->beginEnd = kBeginEndOutside;
    EXPECT_EQ(g_jumpedTo, 0);
    // Any other function in the slot is jumped to, and its result returned.
    slot(glslot::glGetError) = reinterpret_cast<DispatchEntry>(&otherGetError);
    EXPECT_EQ(getError(), GLenum(0x4321));
    EXPECT_EQ(g_jumpedTo, 4);
    EXPECT_EQ(context_->pendingError, kGLOutOfMemory) << "not taken when the slot holds another function";
}

}  // namespace
