// An attribute-stack entry that cannot be made: the push records
// GL_OUT_OF_MEMORY and leaves the stack and the state as they were, and
// the next push makes the entry. Every block goes with the stacks.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "gl/context/name_table.h"
#include "gl/state/attrib_stacks.h"
#include "platform/heapfault/heapfault.h"
#include "tests/gl/dri/validation_fixture.h"
#include "gl/state/context_modules.h"

namespace {

using validationtest::BareContext;

TEST(AttribStackEntries, AnEntryThatCannotBeMadeChangesNothing) {
    BareContext c(kApiCompat);
    vantaHeapReset();
    attribStacksInit(c.get());
    ASSERT_EQ(attribStackRoom(c.get()), 16u);
    c->state.line.width = 3.0f;

    vantaHeapFailAlloc(1);
    implPushAttrib(c.get(), GL_LINE_BIT | GL_CURRENT_BIT);
    EXPECT_EQ(c->pendingError, uint32_t(GL_OUT_OF_MEMORY));
    EXPECT_EQ(attribStackDepth(c.get()), 0u);
    EXPECT_EQ(c->state.line.width, 3.0f);
    c->pendingError = 0;

    vantaHeapFailAlloc(0);
    implPushAttrib(c.get(), GL_LINE_BIT);
    EXPECT_EQ(c->pendingError, 0u);
    EXPECT_EQ(attribStackDepth(c.get()), 1u);
    c->state.line.width = 9.0f;
    implPopAttrib(c.get());
    EXPECT_EQ(c->state.line.width, 3.0f);
    EXPECT_EQ(attribStackDepth(c.get()), 0u);

    // The level's entry is kept: pushing again allocates nothing.
    const uint32_t allocations = vantaHeapAllocCount();
    implPushAttrib(c.get(), GL_LINE_BIT);
    EXPECT_EQ(vantaHeapAllocCount(), allocations);
    attribStacksFree(c.get());
    EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
}

}  // namespace
