// The operations of other parts of the driver that the core entries call
// and that are not built yet: each has its real interface and no effect
// (no error, zero, or the least answer its callers need). The table is
// printed; whoever builds one of them removes its row.
#include <GL/glcorearb.h>

#include <cstdio>

#include "gl/draw/draw_commands.h"
#include "tests/gl/api/core_context_fixture.h"

namespace {

using apitest::CoreContextTest;

struct LeastNeighbour {
    const char* name;
    const char* owner;
    // Calls the operation with ordinary arguments; answers its result.
    uint64_t (*call)(GLContext* context);
    uint64_t answer;
};

const LeastNeighbour kLeastNeighbours[] = {
    {"drawPrepareMode (mode test only)", "gl/draw", [](GLContext* c) { return uint64_t(drawPrepareMode(c, 4)); }, 1},
    {"drawArraysCommon", "gl/draw",
     [](GLContext* c) {
         const GLint first = 0;
         const GLsizei count = 3;
         drawArraysCommon(c, GL_TRIANGLES, &first, &count, 1, 1, 0);
         return uint64_t(0);
     },
     0},
    {"drawElementsCommon", "gl/draw",
     [](GLContext* c) {
         const GLsizei count = 3;
         const void* indices = nullptr;
         drawElementsCommon(c, GL_TRIANGLES, &count, GL_UNSIGNED_SHORT, &indices, 1, 1, nullptr, 0);
         return uint64_t(0);
     },
     0},
    {"drawArraysIndirect", "gl/draw",
     [](GLContext* c) { return drawArraysIndirect(c, GL_TRIANGLES, nullptr, 1, 0, false), uint64_t(0); }, 0},
    {"drawElementsIndirect", "gl/draw",
     [](GLContext* c) {
         return drawElementsIndirect(c, GL_TRIANGLES, GL_UNSIGNED_INT, nullptr, 1, 0, false), uint64_t(0);
     },
     0},
    {"multiDrawArraysIndirect", "gl/draw",
     [](GLContext* c) { return multiDrawArraysIndirect(c, GL_TRIANGLES, nullptr, 1, 0), uint64_t(0); }, 0},
    {"multiDrawElementsIndirect", "gl/draw",
     [](GLContext* c) {
         return multiDrawElementsIndirect(c, GL_TRIANGLES, GL_UNSIGNED_INT, nullptr, 1, 0), uint64_t(0);
     },
     0},
    {"multiDrawArraysIndirectCount", "gl/draw",
     [](GLContext* c) { return multiDrawArraysIndirectCount(c, GL_TRIANGLES, nullptr, 0, 1, 0), uint64_t(0); }, 0},
    {"multiDrawElementsIndirectCount", "gl/draw",
     [](GLContext* c) {
         return multiDrawElementsIndirectCount(c, GL_TRIANGLES, GL_UNSIGNED_INT, nullptr, 0, 1, 0), uint64_t(0);
     },
     0},
    {"dispatchCompute", "gl/draw", [](GLContext* c) { return dispatchCompute(c, 1, 1, 1), uint64_t(0); }, 0},
    {"dispatchComputeIndirect", "gl/draw",
     [](GLContext* c) { return dispatchComputeIndirect(c, 0, nullptr, 0), uint64_t(0); }, 0},
    {"primitiveRestartIndex", "gl/draw", [](GLContext* c) { return primitiveRestartIndex(c, 0xFFFF), uint64_t(0); }, 0},
};

TEST_F(CoreContextTest, LeastNeighboursHaveNoEffect) {
    printf("operations the core entries call that are not built yet:\n");
    for (const LeastNeighbour& n : kLeastNeighbours) {
        printf("  %-34s %s\n", n.name, n.owner);
        EXPECT_EQ(n.call(gl), n.answer) << n.name;
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR)) << n.name;
    }
}

}  // namespace
