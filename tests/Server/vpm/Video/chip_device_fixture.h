// A chip video device on the simulated GPU, built the way the video device
// layer builds it: a device opened for the video client, a service record
// with one engine per GPU the kernel reports, the command manager's buffer
// hook calling the device's Notify, and CalcChipDeviceSize_v7q() zeroed
// bytes to construct the device in. The simulated GPU's leak check runs at
// the end, after Destroy.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "Server/vpm/Video/vpm_chip_device.h"
#include "core/services/cm.h"
#include "core/server/server_v7q.h"
#include "core/services/svc_context.h"
#include "core/services/svc_device.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/core/services/svc_test_fixture.h"
#include "tests/platform/sim_stop_check.h"

namespace vpmtest {

// What the video device layer installs as the service record's client hook:
// the device's Notify, success inverted into the hook's answer.
inline uint32_t notifyHook(__ServiceRec* service, __SvcCmdBufferHookRec* rec) {
    auto* device = static_cast<CIL2Device9_v7q*>(service->clientContext);
    VPM_NOTIFY_ARG arg{rec->kind, rec->dwords, reinterpret_cast<uint32_t*>(uintptr_t(rec->writePos))};
    const uint32_t status = device->Notify(&arg);
    rec->dwords = arg.value;
    return !status;
}

// The hook refuses to open a fresh buffer on the video engines: a video
// engine's submission is refused at cmGetSpace.
inline uint32_t refuseVideoBuffers(__ServiceRec* service, __SvcCmdBufferHookRec* rec) {
    if (rec->kind == 0 && (service->currentEngine == 7 || service->currentEngine == 8)) return 0;
    return notifyHook(service, rec);
}

// Every picture a test hands the video engines decodes, unless the test
// says it stops on purpose: a stop nobody expected fails the test, and so
// does an expected stop that never came (expectStops). The fixtures whose
// pictures are command words over bytes that are no stream name the one
// stop the engine makes of them (allowStops).
class ChipDeviceTest : public svctest::SimGpuTest {
protected:
    // No real settings file or dump folder is touched.
    vanta::test::SimRoot root_;

    void SetUp() override {
        SimGpuTest::SetUp();
        ASSERT_TRUE(createDevice(SVC_CLIENT_VIDEO));
        service = makeService(0);
        gpuCount = svcGetGPUNumber(service);
        service->engineCount = gpuCount;
        ASSERT_EQ(svcCreateContext(service), 1);
        contextsMade_ = true;
        memory_ = static_cast<uint8_t*>(std::aligned_alloc(64, (CalcChipDeviceSize_v7q() + 63) / 64 * 64));
        ASSERT_NE(memory_, nullptr);
        service->clientContext = memory_;  // the device lies at the start of the memory
        service->bufferHook = notifyHook;
        beforeConstruct();
        const VPM_CONSTRUCT_ARG arg{&adapter_, service, gpuCount, memory_};
        ASSERT_EQ(CIL2Device9_v7q::Construct(&arg, &device), CORE_OK);
        ASSERT_EQ(static_cast<void*>(device), static_cast<void*>(memory_));
        server = device->server();
    }

    void TearDown() override {
        stops_.check();
        if (device) {
            EXPECT_EQ(device->Destroy(), 0u);
            device->~CIL2Device9_v7q();
        }
        std::free(memory_);
        SimGpuTest::TearDown();
    }

    // The pictures of the test that stop on purpose: each stop's message
    // holds one of the texts, and each text is seen.
    void expectStops(const std::vector<std::string>& texts) { stops_.expect(texts); }
    // Stops whose message holds one of the texts are no fault of the test,
    // wherever they come.
    void allowStops(const std::vector<std::string>& texts) { stops_.allow(texts); }

    // Runs just before the device is constructed.
    virtual void beforeConstruct() {}

    // A surface of the given format code, size and usage; null on failure
    // (the status is kept in lastStatus).
    VPM_RESOURCE_V7Q* surface(uint32_t format, uint32_t width, uint32_t height, uint32_t usage = 0, uint32_t count = 1,
                              uint32_t flags = 0) {
        VPM_SURFACE_SIZE size{width, height, 0, 0, nullptr};
        VPM_SURFACE_DESC desc{format, 2, &size, count, 0, nullptr, usage};
        VPM_CREATERESOURCE_ARG arg{&desc, flags};
        lastStatus = device->CreateResource(&arg);
        return static_cast<VPM_RESOURCE_V7Q*>(desc.resource);
    }

    // The submissions' words from the first one on engine e on.
    static std::vector<SimGpuSubmission> submissionsOn(uint32_t context) {
        std::vector<SimGpuSubmission> out;
        for (const SimGpuSubmission& s : simgpu::submissions())
            if (s.context == context) out.push_back(s);
        return out;
    }

    __ServiceRec* service = nullptr;
    CIL2Device9_v7q* device = nullptr;
    CIL2Server_v7q* server = nullptr;
    uint32_t gpuCount = 0;
    uint32_t lastStatus = 0;

private:
    uint8_t* memory_ = nullptr;
    simtest::StopCheck stops_;
};

}  // namespace vpmtest
