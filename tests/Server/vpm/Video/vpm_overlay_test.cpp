// The overlay device and the overlay surface fifo: every device operation
// answers 0, the fifo refuses a fourth surface and an empty get, a source
// the overlay shows as it is needs no work, a planar source is converted
// into the next of three temporary surfaces (and drained again), and the
// surface shown before is released only once the fifo no longer holds it.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_overlay.h"
#include "Server/vpm/common/qv_log.h"
#include "chip_device_fixture.h"
#include "core/chip/hw_format_table.h"

namespace {

TEST(OverlayDevice, EveryOperationSucceeds) {
    std::unique_ptr<IVPMOverlayDevice> device(NewCIL2OverlayDevice9_v7q());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Operation1(), 0u);
    EXPECT_EQ(device->Operation2(), 0u);
    EXPECT_EQ(device->Operation3(), 0u);
    EXPECT_EQ(device->Operation4(), 0u);
    EXPECT_EQ(device->Operation5(), 0u);
    EXPECT_EQ(device->Operation6(), 0u);
}

TEST(OverlayFifo, AFourthSurfaceAndAnEmptyGetAreRefused) {
    VPM_OVERLAY_FIFO fifo{};
    RM_RESOURCE_V7Q surfaces[4]{};
    qv_set_log_level(2);
    RM_RESOURCE_V7Q* out = &surfaces[0];
    testing::internal::CaptureStderr();
    EXPECT_EQ(OverlayGetResource(&fifo, &out), 0u);
    EXPECT_EQ(out, nullptr);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(OverlayPutResource(&fifo, &surfaces[i]), 1u);
    EXPECT_EQ(OverlayPutResource(&fifo, &surfaces[3]), 0u);
    fflush(stderr);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("overlay getResource from poll fail!"), std::string::npos) << messages;
    EXPECT_NE(messages.find("overlay put to fifo error."), std::string::npos) << messages;
    EXPECT_EQ(fifo.count, 3u);
    EXPECT_EQ(fifo.head, 0u);
    // First in, first out, around the ring.
    ASSERT_EQ(OverlayGetResource(&fifo, &out), 1u);
    EXPECT_EQ(out, &surfaces[0]);
    EXPECT_EQ(OverlayPutResource(&fifo, &surfaces[3]), 1u);
    EXPECT_EQ(fifo.entries[0], &surfaces[3]);
    for (uint32_t i : {1u, 2u, 3u}) {
        ASSERT_EQ(OverlayGetResource(&fifo, &out), 1u);
        EXPECT_EQ(out, &surfaces[i]);
    }
    EXPECT_EQ(fifo.count, 0u);
}

class OverlayPresentTest : public vpmtest::ChipDeviceTest {
protected:
    void TearDown() override {
        OverlayDrain(server, &fifo);
        fifo.releaseState = VPM_OVERLAY_RELEASE;
        OverlayReleasePrevious(server, &fifo);
        for (VPM_RESOURCE_V7Q* r : sources) device->DestroyResource(r);
        ChipDeviceTest::TearDown();
    }
    RM_RESOURCE_V7Q* source(uint32_t fourcc, uint32_t w, uint32_t h) {
        sources.push_back(surface(fourcc, w, h, VPM_USAGE_RENDER_TARGET));
        return sources.back() ? &sources.back()->rm : nullptr;
    }
    static VPM_OVERLAY_PRESENT rects(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
        VPM_OVERLAY_PRESENT p{};
        p.srcRect[2] = sw;
        p.srcRect[3] = sh;
        p.dstRect[2] = dw;
        p.dstRect[3] = dh;
        return p;
    }
    VPM_OVERLAY_FIFO fifo{};
    std::vector<VPM_RESOURCE_V7Q*> sources;
};

TEST_F(OverlayPresentTest, ASourceShownAsItIsNeedsNoWork) {
    RM_RESOURCE_V7Q* rgb = source(21, 320, 240) /* A8R8G8B8 */;
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(rgb->Format, HSF_B8G8R8A8_UNORM);
    VPM_OVERLAY_PRESENT p = rects(320, 240, 640, 480);
    EXPECT_EQ(OverlayPresent(&fifo, server, rgb, 0, &p), 0u);
    EXPECT_EQ(fifo.count, 0u);
    EXPECT_EQ(p.handle, nullptr);
}

TEST_F(OverlayPresentTest, APlanarSourceGoesThroughTheFifo) {
    RM_RESOURCE_V7Q* nv12 = source(vpmFourCC("NV12"), 320, 240);
    ASSERT_NE(nv12, nullptr);
    VPM_OVERLAY_PRESENT p = rects(320, 240, 160, 120);  // scaled down
    ASSERT_EQ(OverlayPresent(&fifo, server, nv12, 0, &p), 0u);
    EXPECT_EQ(fifo.count, 3u);
    EXPECT_EQ(fifo.filled, 1u);
    ASSERT_NE(fifo.current, nullptr);
    EXPECT_EQ(fifo.current->Format, HSF_YUYV);
    EXPECT_EQ(fifo.current->Width, 512u) << "max(160, 320) rounded up to 256";
    EXPECT_EQ(fifo.current->Height, 256u);
    EXPECT_EQ(p.handle, fifo.current->pAllocation[0].hAllocation);
    EXPECT_EQ(p.dstRect[2], 160);
    RM_RESOURCE_V7Q* first = fifo.current;
    // The next present takes the next surface; the first one stays in the
    // fifo and is never released while it is there.
    VPM_OVERLAY_PRESENT q = rects(320, 240, 160, 120);
    ASSERT_EQ(OverlayPresent(&fifo, server, nv12, 0, &q), 0u);
    EXPECT_NE(fifo.current, first);
    EXPECT_EQ(fifo.count, 3u);
    // A larger source drains the fifo (the shown surface becomes the one
    // shown before) and fills it again.
    RM_RESOURCE_V7Q* big = source(vpmFourCC("NV12"), 1280, 720);
    RM_RESOURCE_V7Q* shown = fifo.current;
    VPM_OVERLAY_PRESENT r = rects(1280, 720, 1280, 720);
    p.sourceFlags = 0;
    ASSERT_EQ(OverlayPresent(&fifo, server, big, 0, &r), 0u);
    EXPECT_EQ(fifo.previous, shown);
    EXPECT_EQ(fifo.releaseState, uint32_t(VPM_OVERLAY_RELEASE_MARKED));
    EXPECT_EQ(fifo.current->Width, 1280u);
    // The one after releases the drained surface.
    ASSERT_EQ(OverlayPresent(&fifo, server, big, 0, &r), 0u);
    EXPECT_EQ(fifo.previous, nullptr);
    EXPECT_EQ(fifo.releaseState, 0u);
}

}  // namespace
