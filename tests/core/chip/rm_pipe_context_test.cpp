// The 3D pipe register context around the internal blits.
#include "core/chip/rm_pipe_context.h"

#include <gtest/gtest.h>

#include "core/chip/rm_tbr.h"
#include "hwm_test_fixture.h"

namespace {

using hwmtest::Words;

class RmPipeContextTest : public hwmtest::HwmServerTest {};

TEST_F(RmPipeContextTest, SaveAndRestoreAtTheStartOfTheArea) {
    server->sliceMask = 1;
    const MM_ALLOCATION_V7Q* area = &server->pipeRegContext[0];
    ASSERT_NE(area->hAllocation, nullptr);
    const uint32_t a = uint32_t(area->desc.gpuAddress), h = uint32_t(area->desc.gpuAddress >> 32) & 0xFF;

    const Words save = ownSpaceWords([&] { rmiSave3DPipeRegContext(server, area, 1, nullptr); });
    Words headerOnly(29, 0);
    headerOnly[0] = 0x90200002;
    headerOnly[1] = a;
    headerOnly[2] = h;
    EXPECT_EQ(save, headerOnly);

    // Inside a tile pass a header-only restore kicks the pass off first.
    server->renderPath = RM_RENDER_PATH_TBR;
    server->tbrKickoffRequest = 1;
    const Words restore = ownSpaceWords([&] { rmiRestore3DPipeRegContext(server, area, 1, nullptr); });
    ASSERT_EQ(restore.size(), 41u);
    EXPECT_EQ(restore[4], RM_TBR_KICKOFF_WORD);
    EXPECT_EQ((Words{restore[5], restore[6], restore[7]}), (Words{0x90300002, a, h}));
    EXPECT_EQ(server->tbrKickoffRequest, 0u);

    server->renderPath = RM_RENDER_PATH_DIRECT;
    Words full;
    inSpace(64, 8, [&](uint32_t** p) {
        uint32_t* start = *p;
        rmiSave3DPipeRegContext(server, area, 0, p);
        full.assign(start, *p);
    });
    ASSERT_EQ(full.size(), 29u);
    EXPECT_EQ(full[3], 0x30001502u) << "the full save adds the register copies";
    EXPECT_EQ(flush(), CORE_OK);
}

}  // namespace
