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
    {"dispatchCompute", "gl/draw", [](GLContext* c) { return dispatchCompute(c, 1, 1, 1), uint64_t(0); }, 0},
    {"dispatchComputeIndirect", "gl/draw",
     [](GLContext* c) { return dispatchComputeIndirect(c, 0, nullptr, 0), uint64_t(0); }, 0},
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
