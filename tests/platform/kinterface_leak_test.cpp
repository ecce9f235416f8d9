// The simulated kernel's leak check: whatever the core leaves open at reset
// is reported, one line per object, and reset starts from scratch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/services/kinterface.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"

namespace {

struct Open {
    const QV_KINTERFACE_V2* ki = kinterface_v2tovi;
    const QV_BUFMGR_INTERFACE_V2* bm = bufmgr_interface_v2;
    int fd;
    uint32_t device = 0;
    QV_BUFMGR* mgr = nullptr;

    explicit Open(int f) : fd(f) {
        ki->qvCreateDevice(fd, &device);
        mgr = bm->qvBufmgrCreate(fd);
    }
    uint32_t allocate() {
        MM_ALLOCATION_DESC desc{};
        desc.size = 256;
        QV_CREATE_ALLOCATION_DESC entry{};
        entry.desc = &desc;
        uint32_t resource = 0;
        bm->qvCreateAllocation(mgr, device, 1, &entry, 0, 0, 0, &resource);
        return entry.hAllocation;
    }
    void destroy(uint32_t h) { bm->qvDestroyAllocation(mgr, device, 1, &h, 0); }
    void close() {
        bm->qvBufmgrDestroy(mgr);
        ki->qvDestroyDevice(fd, device);
    }
};

// Descriptors are the holder's to close; the leak report only names them.
void closeLeakedDescriptors() {
    for (int f = 3; f < 4096; ++f) {
        char link[64], target[256] = {};
        snprintf(link, sizeof link, "/proc/self/fd/%d", f);
        if (readlink(link, target, sizeof target - 1) > 0 && strstr(target, "memfd:qv-")) ::close(f);
    }
}

struct LeakCase {
    const char* what;
    const char* reported;  // text of the report line
    std::function<void(Open&)> leave;
};

class LeakTest : public ::testing::Test {
protected:
    vanta::test::TempDir dir;
    int fd = -1;
    void SetUp() override {
        simGpuReset(nullptr, 0);
        fd = open(dir.file("renderD128").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override { close(fd); }
};

TEST_F(LeakTest, ReportsEachKindOfObjectLeftOpen) {
    const LeakCase cases[] = {
        {"device", "device",
         [](Open& o) {
             uint32_t extra = 0;
             o.ki->qvCreateDevice(o.fd, &extra);
         }},
        {"context", "context",
         [](Open& o) {
             QV_CREATE_CONTEXT cc{o.device, 1, 0};
             o.ki->qvCreateContext(o.fd, &cc);
         }},
        {"DI context", "DI context",
         [](Open& o) {
             QV_DI_CONTEXT di{o.device, o.device, 0, 0};
             o.ki->qvCreateDiContext(o.fd, &di, 0);
         }},
        {"buffer manager", "buffer manager", [](Open& o) { o.bm->qvBufmgrCreate(o.fd); }},
        {"sync object", "sync object",
         [](Open& o) {
             QV_SYNC_OBJECT so{o.device, 0, 0, 0};
             o.ki->qvCreateSyncObject(o.fd, &so);
         }},
        {"allocation", "not destroyed", [](Open& o) { o.allocate(); }},
        {"mapping", "still mapped",
         [](Open& o) {
             const uint32_t h = o.allocate();
             QV_BO_MAP map{};
             o.bm->qvBoMap(o.bm->qvBoLookup(o.mgr, h), &map);
             o.destroy(h);  // the mapping keeps the memory
         }},
        {"import reference", "still opened",
         [](Open& o) {
             const uint32_t h = o.allocate();
             int dmabuf = -1;
             o.bm->qvHandleToFd(o.bm->qvBoLookup(o.mgr, h), &dmabuf);
             o.bm->qv_bo_create_from_fd(o.mgr, dmabuf, 0, 0, 0, 0, 0);
             ::close(dmabuf);
             o.destroy(h);
         }},
        {"fence descriptor", "qv-fence descriptor",
         [](Open& o) {
             QV_CREATE_FENCE_FD f{o.device, 0, 30, 0, -1, 0};
             o.ki->qvCreateFenceFd(o.fd, &f);
         }},
        {"dma-buf descriptor", "qv-dmabuf descriptor",
         [](Open& o) {
             const uint32_t h = o.allocate();
             int dmabuf = -1;
             o.bm->qvHandleToFd(o.bm->qvBoLookup(o.mgr, h), &dmabuf);
             o.destroy(h);
         }},
    };
    for (const LeakCase& c : cases) {
        SCOPED_TRACE(c.what);
        Open o(fd);
        c.leave(o);
        o.close();
        const std::string report = simgpu::resetAndReport();
        EXPECT_NE(report.find(c.reported), std::string::npos) << report;
        closeLeakedDescriptors();
        EXPECT_EQ(simgpu::resetAndReport(), "");  // reset forgot it
    }
}

TEST_F(LeakTest, MappedAllocationCountsUntilUnmapped) {
    Open o(fd);
    const uint32_t h = o.allocate();
    QV_BO* bo = o.bm->qvBoLookup(o.mgr, h);
    QV_BO_MAP map{};
    ASSERT_EQ(o.bm->qvBoMap(bo, &map), 0);
    ASSERT_EQ(o.bm->qvBoMap(bo, &map), 0);
    ASSERT_EQ(o.bm->qvBoUnmap(bo), 0);
    o.destroy(h);
    o.close();
    char text[512];
    EXPECT_EQ(simGpuReset(text, sizeof text), 1u);
    EXPECT_NE(strstr(text, "still mapped 1 time(s)"), nullptr) << text;
}

TEST_F(LeakTest, CleanRunReportsNothingAndResetRestoresSettings) {
    QV_ADAPTER_INFO changed{};
    changed.deviceId = 0x1234;
    simGpuSetAdapterInfo(&changed);
    simGpuSetEngineCount(1);

    Open o(fd);
    const uint32_t h = o.allocate();
    o.destroy(h);
    o.close();
    EXPECT_EQ(simGpuReset(nullptr, 0), 0u);

    QV_ADAPTER_INFO after{};
    simGpuGetAdapterInfo(&after);
    EXPECT_NE(after.deviceId, 0x1234);
    Open again(fd);
    QV_CREATE_CONTEXT cc{again.device, 5, 0};
    EXPECT_EQ(again.ki->qvCreateContext(fd, &cc), 0);  // more than one engine again
    QV_DESTROY_CONTEXT dc{again.device, cc.context};
    again.ki->qvDestroyContext(fd, &dc);
    again.close();
    EXPECT_EQ(simgpu::resetAndReport(), "");
}

}  // namespace
