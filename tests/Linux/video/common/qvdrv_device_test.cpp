// The video device layer on the simulated GPU: opening and closing devices
// (table slots, service, chip device, display-less back end), failures while
// opening, codec-device checks and the kernel buffer formats.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "Linux/video/common/qv_window.h"
#include "Linux/video/common/qvdrv_codec.h"
#include "Linux/video/common/qvdrv_device.h"
#include "Linux/video/video_sim_device.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/vpp/vat_channel.h"
#include "Server/vpm/vpp/vat_command.h"
#include "platform/drmshim/drmshim.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"
#include "tests/Linux/video/common/qvdrv_fixture.h"

namespace {

using qvdrvtest::QvdrvTest;

TEST_F(QvdrvTest, ADeviceOnADescriptorOpensItsServiceOnItsOwnDuplicate) {
    qvdrv_device* device = open();
    ASSERT_NE(device, nullptr);
    EXPECT_NE(device->fd, fd_);
    EXPECT_NE(dynamic_cast<qv_window_drm*>(device->window), nullptr);
    ASSERT_NE(device->service, nullptr);
    ASSERT_NE(device->service->chip_device, nullptr);
    EXPECT_EQ(device->caps, 11u);  // chip 27
    EXPECT_EQ(check_caps_qvdrv_device(device, QVDRV_CAPS_10BIT), 0);
    EXPECT_EQ(check_caps_qvdrv_device(device, 0x4), -1);
    EXPECT_EQ(check_caps_qvdrv_device(nullptr, 0x2), -1);
    qvdrv_os_device* os = qvdrv_os_device_at(0);
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(os->owner, device->service);
    EXPECT_EQ(device->service->os_device, os);
    EXPECT_EQ(get_device_fd(device), os->info.fd);
    qvdrv_helper_info info{};
    info.service = device->service;
    ASSERT_EQ(__videoHelperGetInfo(&info), 0);
    EXPECT_NE(info.bufmgr, nullptr);
    EXPECT_EQ(info.device_handle, os->info.hDevice);
    // Every engine's client word names its allocation-list descriptor, sized
    // from the chip device on the engine's first reset.
    const __ServiceRec& core = device->service->core;
    ASSERT_GT(core.engineCount, 0u);
    EXPECT_EQ(core.engine[0].client, &device->service->alloc_lists[0]);
    EXPECT_NE(device->service->alloc_lists[0].entries, nullptr);
    EXPECT_GT(device->service->alloc_lists[0].count, 0u);
    EXPECT_NE(core.engine[0].tempSpace, nullptr);
    EXPECT_STREQ(device->service->path, "/tmp/");

    const int duplicate = device->fd;
    EXPECT_EQ(destroy_qvdrv_device(device), 0);
    EXPECT_EQ(qvdrv_os_device_at(0), nullptr);
    EXPECT_EQ(fcntl(duplicate, F_GETFD), -1);  // the device closed its own copy
    EXPECT_NE(fcntl(fd_, F_GETFD), -1);        // and only that
}

TEST_F(QvdrvTest, TwoDevicesTakeTwoSlotsUnderOneServiceStart) {
    qvdrv_device* a = open();
    qvdrv_device* b = open();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(qvdrv_os_device_at(0)->owner, a->service);
    EXPECT_EQ(qvdrv_os_device_at(1)->owner, b->service);
    EXPECT_EQ(qvdrv_helper_ref_count(), 1);
    destroy_qvdrv_device(a);
    EXPECT_EQ(qvdrv_os_device_at(0), nullptr);
    qvdrv_device* c = open();  // the freed slot is taken again
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(qvdrv_os_device_at(0)->owner, c->service);
    destroy_qvdrv_device(b);
    destroy_qvdrv_device(c);
}

TEST_F(QvdrvTest, TheLastEndOfTheHelperClosesDevicesStillOpen) {
    __videoHelperInitialization();
    EXPECT_EQ(qvdrv_helper_ref_count(), 2);
    qvdrv_device* device = open();
    ASSERT_NE(device, nullptr);
    __videoHelperDeInitialization();
    EXPECT_NE(qvdrv_os_device_at(0), nullptr);  // one user is left
    __videoHelperDeInitialization();
    EXPECT_EQ(qvdrv_os_device_at(0), nullptr);
    EXPECT_EQ(device->service->chip_device, nullptr);
    // More ends than starts change nothing.
    __videoHelperDeInitialization();
    EXPECT_EQ(qvdrv_helper_ref_count(), 0);
    destroy_qvdrv_device(device);  // what is left of the record goes, nothing twice
    __videoHelperInitialization();
}

TEST_F(QvdrvTest, AnotherVendorsDeviceIsRefusedAndLeavesNothing) {
    videotest::useOtherVendor();
    simGpuReset(nullptr, 0);
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(qvdrv_os_device_at(0), nullptr);
    EXPECT_NE(fcntl(fd_, F_GETFD), -1);
}

TEST_F(QvdrvTest, AFailingStepOfTheOpeningLeavesNothingBehind) {
    // The leak check of the tear-down covers kernel objects; the table slot
    // and the caller's descriptor are checked here.
    for (const char* operation : {"qvCreateDevice", "qvCreateContext", "qvCreateSyncObject", "qvEscape"}) {
        SCOPED_TRACE(operation);
        simGpuFailCall(operation, 1, -5);
        // Some steps are tolerated (the chip device makes its own notify
        // allocation when the escape fails); the others fail the opening.
        qvdrv_device* device = open();
        if (device != nullptr) destroy_qvdrv_device(device);
        if (strcmp(operation, "qvCreateDevice") == 0 || strcmp(operation, "qvCreateContext") == 0) {
            EXPECT_EQ(device, nullptr);
        }
        EXPECT_EQ(qvdrv_os_device_at(0), nullptr);
        EXPECT_NE(fcntl(fd_, F_GETFD), -1);
        EXPECT_EQ(simgpu::resetAndReport(), "");
        videotest::useVideoSimDevice();
    }
}

TEST_F(QvdrvTest, NullDevicesAndServicesAreRefused) {
    qvdrv_escape_param escape{};
    qvdrv_vpp_param vpp{};
    EXPECT_EQ(destroy_qvdrv_device(nullptr), -1);
    EXPECT_EQ(escape_qvdrv_device(nullptr, &escape), -1);
    EXPECT_EQ(create_video_process_device(nullptr, &vpp), -1);
    EXPECT_EQ(destroy_video_process_device(nullptr, nullptr), 0);
    int handle = 0;
    EXPECT_EQ(destroy_video_process_device(nullptr, &handle), -1);
    qvdrv_device bare{};
    EXPECT_EQ(create_video_process_device(&bare, &vpp), -1);
    EXPECT_LT(get_device_fd(&bare), 0);
}

TEST_F(QvdrvTest, VideoProcessDevicesAndEscapes) {
    qvdrv_device* device = open();
    ASSERT_NE(device, nullptr);
    // A mode no device type has: nothing is made.
    const uint8_t unknown[16] = {};
    qvdrv_vpp_param refused{nullptr, unknown, 640, 480};
    EXPECT_EQ(create_video_process_device(device, &refused), -1);
    EXPECT_EQ(refused.vpp_device, nullptr);
    // The register-script device takes escapes: a register-level start and
    // finish go through; codes other than 20 and a frame on a closed
    // channel fail.
    const VPM_GUID script = {0x1FF5BED1, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}};
    qvdrv_vpp_param vpp{nullptr, &script, 256, 256};
    ASSERT_EQ(create_video_process_device(device, &vpp), 0);
    EXPECT_NE(vpp.vpp_device, nullptr);
    VATVppCommand start{};
    start.subOp = VAT_VPP_START;
    start.width = start.height = 64;
    start.format = 0x3231564E;  // NV12
    uint8_t info[844] = {};
    VATCommand command{VAT_KIND_VPP, uint64_t(uintptr_t(&start)), uint64_t(uintptr_t(info))};
    qvdrv_escape_param escape{vpp.vpp_device, &command, sizeof command, 20, 20};
    EXPECT_EQ(escape_qvdrv_device(device, &escape), 0);
    uint64_t scratch = 0;
    memcpy(&scratch, info + 408, sizeof scratch);
    EXPECT_NE(scratch, 0u);
    escape.word1 = 19;
    EXPECT_EQ(escape_qvdrv_device(device, &escape), -1);
    escape.word1 = 20;
    command.kind = VAT_KIND_VIDEO_FRAME;  // on a channel that is not open
    VATFrameCmd frame{};
    frame.bufferSet = uint64_t(uintptr_t(info));
    command.params = uint64_t(uintptr_t(&frame));
    EXPECT_EQ(escape_qvdrv_device(device, &escape), -1);
    VATVppCommand finish{};
    finish.subOp = VAT_VPP_FINISH;
    command = VATCommand{VAT_KIND_VPP, uint64_t(uintptr_t(&finish)), uint64_t(uintptr_t(info))};
    EXPECT_EQ(escape_qvdrv_device(device, &escape), 0);
    EXPECT_EQ(destroy_video_process_device(device, vpp.vpp_device), 0);
    destroy_qvdrv_device(device);
}

TEST_F(QvdrvTest, CodecDevicesAreKeptWhileTheAlignedSizeHolds) {
    qvdrv_device* device = open();
    ASSERT_NE(device, nullptr);
    const VPM_GUID h264 = {0x1b81be68, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};
    int placeholder = 0;
    struct Case {
        uint32_t w, h, f, ww, wh, wf;
        bool kept;
    };
    const Case cases[] = {
        {1918, 1080, 20, 1920, 1088, 20, true},
        {1920, 1080, 20, 1920, 1080, 10, true},  // fewer render targets fit
        {1920, 1080, 20, 1936, 1080, 20, false},
        {1920, 1080, 10, 1920, 1080, 20, false},
    };
    for (const Case& c : cases) {
        qvdrv_codec_check check{&placeholder, &h264, c.w, c.h, c.f, c.ww, c.wh, c.wf, 0};
        if (c.kept) {
            EXPECT_EQ(check_codec_device(device, &check), 0);
            EXPECT_EQ(check.codec_device, &placeholder);
            EXPECT_EQ(check.recreated, 0u);
        }
    }
    // Without a device a new one is made.
    qvdrv_codec_check check{nullptr, &h264, 0, 0, 0, 64, 64, 4, 0};
    EXPECT_EQ(check_codec_device(device, &check), 0);
    EXPECT_NE(check.codec_device, nullptr);
    EXPECT_EQ(check.recreated, 1u);
    EXPECT_EQ(destroy_codec_device(device, check.codec_device), 0);
    // Every mode of the chip device has its codec class (AVS among them); a
    // mode it does not know gets none.
    const VPM_GUID avs = {0x78d4488a, 0xb2d3, 0x4d24, {0xb7, 0x49, 0x49, 0x6e, 0x40, 0xf3, 0x66, 0x76}};
    qvdrv_codec_param avsParam{nullptr, &avs, 64, 64, 4};
    EXPECT_EQ(create_codec_device(device, &avsParam), 0);
    ASSERT_NE(avsParam.codec_device, nullptr);
    EXPECT_EQ(destroy_codec_device(device, avsParam.codec_device), 0);
    const VPM_GUID unknown = {0x78d4488a, 0xb2d3, 0x4d24, {0xb7, 0x49, 0x49, 0x6e, 0x40, 0xf3, 0x66, 0x77}};
    qvdrv_codec_param param{nullptr, &unknown, 64, 64, 4};
    EXPECT_EQ(create_codec_device(device, &param), -1);
    EXPECT_EQ(param.codec_device, nullptr);
    EXPECT_EQ(destroy_codec_device(device, nullptr), 0);
    qvdrv_codec_exec exec{};
    EXPECT_EQ(execute_codec_device(device, &exec), -1);  // no buffers
    destroy_qvdrv_device(device);
}

TEST(QvdrvFormats, KernelBufferFormats) {
    struct Case {
        uint32_t surface;
        int32_t kernel;
    };
    const Case cases[] = {{21, 7},
                          {22, 8},
                          {31, 24},
                          {35, 24},
                          {32, 9},
                          {33, 10},
                          {QVDRV_FORMAT_P010, 28},
                          {QVDRV_FORMAT_NV12, 13},
                          {QVDRV_FORMAT_YUY2, 12},
                          {156, 156}};  // unknown: returned unchanged
    for (const Case& c : cases) EXPECT_EQ(convert_to_qv_format(int32_t(c.surface)), c.kernel) << c.surface;
}

}  // namespace
