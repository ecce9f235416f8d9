// The VDPAU driver through the real libvdpau on Xvfb (the program runs under
// tools/run_vdpau_simulated.sh): the device and its function table, device
// reuse per display, a failed set-up, surfaces, decoders and the mixer as an
// application reaches them, and what the simulated GPU holds afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/kinterface/sim_gpu.h"
#include "tests/Linux/video/h264_pcm_picture.h"

// Xlib last: its macros (None, Status, Bool) would reach the headers above.
#include <X11/Xlib.h>
#include <vdpau/vdpau.h>
#include <vdpau/vdpau_x11.h>

#include "tests/Linux/video/vdpau/vdpau_device_fixture.h"

namespace {

using vdpautest::kVendorSurfaceExt;
using vdpautest::openDisplay;

class VdpauLoaderTest : public vdpautest::VdpauDeviceTest {};

TEST_F(VdpauLoaderTest, FunctionTableHoldsEveryDefinedIdAndNothingElse) {
    // Empty: the ids VDPAU leaves undefined, the luma render (35), beyond
    // the table.
    const std::vector<uint32_t> empty = {3, 30, 31, 32, 35, 60, 61, 67, 4095, 4097, 100000};
    for (uint32_t id = 0; id <= 4096; ++id) {
        const bool defined =
            (id <= 66 || id == kVendorSurfaceExt || id == VDP_FUNC_ID_PRESENTATION_QUEUE_TARGET_CREATE_X11);
        bool isEmpty = !defined;
        for (uint32_t e : empty) isEmpty |= e == id;
        void* p = reinterpret_cast<void*>(1);
        const VdpStatus status = gpa_(device_, id, &p);
        if (isEmpty) {
            EXPECT_EQ(status, VDP_STATUS_NO_IMPLEMENTATION) << id;
        } else {
            EXPECT_EQ(status, VDP_STATUS_OK) << id;
            EXPECT_NE(p, nullptr) << id;
        }
    }
    void* p = nullptr;
    EXPECT_EQ(gpa_(device_, 100000, &p), VDP_STATUS_NO_IMPLEMENTATION);
    EXPECT_EQ(gpa_(VDP_INVALID_HANDLE, VDP_FUNC_ID_GET_ERROR_STRING, &p), VDP_STATUS_INVALID_HANDLE);
    EXPECT_EQ(gpa_(device_ + 40, VDP_FUNC_ID_GET_ERROR_STRING, &p), VDP_STATUS_INVALID_HANDLE);
    EXPECT_EQ(gpa_(device_, VDP_FUNC_ID_GET_ERROR_STRING, nullptr), VDP_STATUS_INVALID_POINTER);
}

TEST_F(VdpauLoaderTest, DeviceLevelFunctions) {
    auto* errorString = get<VdpGetErrorString>(VDP_FUNC_ID_GET_ERROR_STRING);
    const std::pair<int, const char*> names[] = {
        {0, "VDP_STATUS_OK"},
        {1, "VDP_STATUS_NO_IMPLEMENTATION"},
        {3, "VDP_STATUS_INVALID_HANDLE"},
        {18, "VDP_STATUS_INVALID_VIDEO_MIXER_PICTURE_STRUCTURE"},
        {23, "VDP_STATUS_RESOURCES"},
        {24, "VDP_STATUS_HANDLE_DEVICE_MISMATCH"},
        {25, "VDP_STATUS_ERROR"},
        {26, "invalid status"},  // beyond the enumeration
        {-1, "invalid status"},
    };
    for (const auto& [status, name] : names) EXPECT_STREQ(errorString(VdpStatus(status)), name) << status;

    uint32_t version = 0;
    EXPECT_EQ(get<VdpGetApiVersion>(VDP_FUNC_ID_GET_API_VERSION)(&version), VDP_STATUS_OK);
    EXPECT_EQ(version, 257u);
    EXPECT_EQ(get<VdpGetApiVersion>(VDP_FUNC_ID_GET_API_VERSION)(nullptr), VDP_STATUS_INVALID_POINTER);
    const char* info = nullptr;
    EXPECT_EQ(get<VdpGetInformationString>(VDP_FUNC_ID_GET_INFORMATION_STRING)(&info), VDP_STATUS_OK);
    // The driver's own text, misspelling included: applications and scripts
    // that look for it compare it byte for byte.
    EXPECT_STREQ(info, "qv vdpau drvier. libvdpau version 1.1");
    EXPECT_EQ(get<VdpGetInformationString>(VDP_FUNC_ID_GET_INFORMATION_STRING)(nullptr), VDP_STATUS_INVALID_POINTER);
    EXPECT_EQ(get<VdpPreemptionCallbackRegister>(VDP_FUNC_ID_PREEMPTION_CALLBACK_REGISTER)(device_, nullptr, nullptr),
              VDP_STATUS_OK);
}

TEST_F(VdpauLoaderTest, DeviceIsReusedOnlyForItsOwnDisplayAndScreen) {
    VdpDevice again = VDP_INVALID_HANDLE;
    VdpGetProcAddress* gpa = nullptr;
    ASSERT_EQ(vdp_device_create_x11(display_, 0, &again, &gpa), VDP_STATUS_OK);
    EXPECT_EQ(again, device_);

    // A second connection is another display: it gets a device of its own,
    // which talks to that display.
    Display* other = openDisplay();
    ASSERT_NE(other, nullptr);
    VdpDevice second = VDP_INVALID_HANDLE;
    ASSERT_EQ(vdp_device_create_x11(other, 0, &second, &gpa), VDP_STATUS_OK);
    EXPECT_NE(second, device_);
    auto* destroy = get<VdpDeviceDestroy>(VDP_FUNC_ID_DEVICE_DESTROY);
    EXPECT_EQ(destroy(second), VDP_STATUS_OK);
    EXPECT_EQ(destroy(second), VDP_STATUS_OK);  // already gone: nothing to do
    XCloseDisplay(other);

    // The display's second screen (the simulated server has two) is served
    // by a device of its own, which it then keeps.
    ASSERT_GE(ScreenCount(display_), 2);
    VdpDevice screen1 = VDP_INVALID_HANDLE, screen1Again = VDP_INVALID_HANDLE;
    ASSERT_EQ(vdp_device_create_x11(display_, 1, &screen1, &gpa), VDP_STATUS_OK);
    EXPECT_NE(screen1, device_);
    ASSERT_EQ(vdp_device_create_x11(display_, 1, &screen1Again, &gpa), VDP_STATUS_OK);
    EXPECT_EQ(screen1Again, screen1);
    EXPECT_EQ(destroy(screen1), VDP_STATUS_OK);
}

// Two threads opening a display that has no device yet at the same moment
// share one device.
TEST_F(VdpauLoaderTest, ThreadsOpeningOneDisplayShareItsDevice) {
    Display* other = openDisplay();
    ASSERT_NE(other, nullptr);
    VdpDevice devices[2] = {VDP_INVALID_HANDLE, VDP_INVALID_HANDLE};
    VdpStatus statuses[2] = {VDP_STATUS_ERROR, VDP_STATUS_ERROR};
    auto open = [&](int k) {
        VdpGetProcAddress* gpa = nullptr;
        statuses[k] = vdp_device_create_x11(other, 0, &devices[k], &gpa);
    };
    std::thread first(open, 0);
    open(1);
    first.join();
    ASSERT_EQ(statuses[0], VDP_STATUS_OK);
    ASSERT_EQ(statuses[1], VDP_STATUS_OK);
    EXPECT_EQ(devices[0], devices[1]);
    auto* destroy = get<VdpDeviceDestroy>(VDP_FUNC_ID_DEVICE_DESTROY);
    EXPECT_EQ(destroy(devices[0]), VDP_STATUS_OK);
    if (devices[1] != devices[0]) {
        EXPECT_EQ(destroy(devices[1]), VDP_STATUS_OK);
    }
    XCloseDisplay(other);
}

// A second Xvfb on a free display, stopped at the end of the scope.
class SecondServer {
public:
    SecondServer() { start(); }
    ~SecondServer() { stop(); }

    // Xvfb here now and then refuses a connection for a moment (EAGAIN), and
    // under load a server that announced its display may never accept one:
    // such a server is stopped and another started in its place.
    Display* open() {
        for (int server = 0; server < 4; ++server) {
            for (int attempt = 0; attempt < 150 && !name_.empty(); ++attempt) {
                if (Display* d = XOpenDisplay(name_.c_str())) return d;
                usleep(20000);
            }
            stop();
            start();
        }
        return nullptr;
    }

    const std::string& name() const { return name_; }

private:
    void start() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            // Its probing of display numbers in use is not worth reading.
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            // The server is no client: none of the stand-ins or the
            // sanitizer runtime preloaded into this program.
            unsetenv("LD_PRELOAD");
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        const ssize_t n = pid_ > 0 ? read(fds[0], number, sizeof number - 1) : -1;
        close(fds[0]);
        if (n > 0) name_ = ":" + std::string(number, strcspn(number, "\n"));
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        name_.clear();
    }

    pid_t pid_ = -1;
    std::string name_;
};

TEST_F(VdpauLoaderTest, ASecondXServerGetsItsOwnDevice) {
    SecondServer server;
    Display* other = server.open();
    ASSERT_NE(other, nullptr) << "display \"" << server.name() << "\"";
    ASSERT_STRNE(DisplayString(other), DisplayString(display_));
    VdpDevice second = VDP_INVALID_HANDLE;
    VdpGetProcAddress* gpa = nullptr;
    ASSERT_EQ(vdp_device_create_x11(other, 0, &second, &gpa), VDP_STATUS_OK);
    EXPECT_NE(second, device_);
    // Both devices work on their own.
    VdpVideoSurfaceCreate* create = nullptr;
    ASSERT_EQ(gpa(second, VDP_FUNC_ID_VIDEO_SURFACE_CREATE, reinterpret_cast<void**>(&create)), VDP_STATUS_OK);
    VdpVideoSurface a = VDP_INVALID_HANDLE, b = VDP_INVALID_HANDLE;
    EXPECT_EQ(create(second, VDP_CHROMA_TYPE_420, 64, 64, &a), VDP_STATUS_OK);
    EXPECT_EQ(create(device_, VDP_CHROMA_TYPE_420, 64, 64, &b), VDP_STATUS_OK);
    // Destroying the second device takes its surface, not the first's.
    EXPECT_EQ(get<VdpDeviceDestroy>(VDP_FUNC_ID_DEVICE_DESTROY)(second), VDP_STATUS_OK);
    VdpChromaType chroma;
    uint32_t w, h;
    auto* params = get<VdpVideoSurfaceGetParameters>(VDP_FUNC_ID_VIDEO_SURFACE_GET_PARAMETERS);
    EXPECT_EQ(params(a, &chroma, &w, &h), VDP_STATUS_INVALID_HANDLE);
    EXPECT_EQ(params(b, &chroma, &w, &h), VDP_STATUS_OK);
    XCloseDisplay(other);
}

TEST_F(VdpauLoaderTest, FailedSetUpReturnsAnErrorAndLeavesNothing) {
    Display* other = openDisplay();
    ASSERT_NE(other, nullptr);
    // The chip device's context cannot be made: the device's set-up fails.
    simGpuFailCall("qvCreateContext", 1, -12);
    VdpDevice failed = VDP_INVALID_HANDLE;
    VdpGetProcAddress* gpa = nullptr;
    EXPECT_EQ(vdp_device_create_x11(other, 0, &failed, &gpa), VDP_STATUS_ERROR);
    EXPECT_EQ(failed, VDP_INVALID_HANDLE);
    XCloseDisplay(other);
}

TEST_F(VdpauLoaderTest, DestroyingTheDeviceReleasesItsChildrenOnce) {
    VdpVideoSurface video = VDP_INVALID_HANDLE, bitmap = VDP_INVALID_HANDLE;
    ASSERT_EQ(
        get<VdpVideoSurfaceCreate>(VDP_FUNC_ID_VIDEO_SURFACE_CREATE)(device_, VDP_CHROMA_TYPE_420, 64, 64, &video),
        VDP_STATUS_OK);
    ASSERT_EQ(get<VdpBitmapSurfaceCreate>(VDP_FUNC_ID_BITMAP_SURFACE_CREATE)(device_, VDP_RGBA_FORMAT_B8G8R8A8, 32, 32,
                                                                             VDP_FALSE, &bitmap),
              VDP_STATUS_OK);
    VdpDecoder first = VDP_INVALID_HANDLE, second = VDP_INVALID_HANDLE;
    auto* createDecoder = get<VdpDecoderCreate>(VDP_FUNC_ID_DECODER_CREATE);
    ASSERT_EQ(createDecoder(device_, VDP_DECODER_PROFILE_H264_HIGH, 64, 64, 4, &first), VDP_STATUS_OK);
    ASSERT_EQ(createDecoder(device_, VDP_DECODER_PROFILE_MPEG2_MAIN, 64, 64, 2, &second), VDP_STATUS_OK);
    VdpVideoMixer mixer = VDP_INVALID_HANDLE;
    ASSERT_EQ(
        get<VdpVideoMixerCreate>(VDP_FUNC_ID_VIDEO_MIXER_CREATE)(device_, 0, nullptr, 0, nullptr, nullptr, &mixer),
        VDP_STATUS_OK);
    VdpPresentationQueueTarget target = VDP_INVALID_HANDLE;
    ASSERT_EQ(get<VdpPresentationQueueTargetCreateX11>(VDP_FUNC_ID_PRESENTATION_QUEUE_TARGET_CREATE_X11)(
                  device_, DefaultRootWindow(display_), &target),
              VDP_STATUS_OK);
    auto* getParams = get<VdpVideoSurfaceGetParameters>(VDP_FUNC_ID_VIDEO_SURFACE_GET_PARAMETERS);
    auto* decoderParams = get<VdpDecoderGetParameters>(VDP_FUNC_ID_DECODER_GET_PARAMETERS);
    VdpDeviceDestroy* destroy = get<VdpDeviceDestroy>(VDP_FUNC_ID_DEVICE_DESTROY);

    ASSERT_EQ(destroy(device_), VDP_STATUS_OK);
    device_ = VDP_INVALID_HANDLE;
    VdpChromaType chroma;
    uint32_t w, h;
    VdpDecoderProfile profile;
    EXPECT_EQ(getParams(video, &chroma, &w, &h), VDP_STATUS_INVALID_HANDLE);
    EXPECT_EQ(decoderParams(first, &profile, &w, &h), VDP_STATUS_INVALID_HANDLE);
    EXPECT_EQ(decoderParams(second, &profile, &w, &h), VDP_STATUS_INVALID_HANDLE);
    // TearDown's leak check: every surface, decoder and codec device went once.
}

TEST_F(VdpauLoaderTest, HandlesOfAnotherKindAreRefused) {
    VdpVideoSurface video = VDP_INVALID_HANDLE;
    ASSERT_EQ(
        get<VdpVideoSurfaceCreate>(VDP_FUNC_ID_VIDEO_SURFACE_CREATE)(device_, VDP_CHROMA_TYPE_420, 64, 64, &video),
        VDP_STATUS_OK);
    void* p = nullptr;
    EXPECT_EQ(gpa_(video, VDP_FUNC_ID_GET_ERROR_STRING, &p), VDP_STATUS_INVALID_HANDLE);
    VdpDecoderProfile profile;
    uint32_t w, h;
    EXPECT_EQ(get<VdpDecoderGetParameters>(VDP_FUNC_ID_DECODER_GET_PARAMETERS)(video, &profile, &w, &h),
              VDP_STATUS_INVALID_HANDLE);
    VdpBool ok;
    EXPECT_EQ(get<VdpVideoMixerGetFeatureSupport>(VDP_FUNC_ID_VIDEO_MIXER_GET_FEATURE_SUPPORT)(video, 0, nullptr, &ok),
              VDP_STATUS_INVALID_HANDLE);
    // Destroying a device through a surface's handle does nothing.
    EXPECT_EQ(get<VdpDeviceDestroy>(VDP_FUNC_ID_DEVICE_DESTROY)(video), VDP_STATUS_OK);
    VdpChromaType chroma;
    EXPECT_EQ(get<VdpVideoSurfaceGetParameters>(VDP_FUNC_ID_VIDEO_SURFACE_GET_PARAMETERS)(video, &chroma, &w, &h),
              VDP_STATUS_OK);
    EXPECT_EQ(get<VdpVideoSurfaceDestroy>(VDP_FUNC_ID_VIDEO_SURFACE_DESTROY)(video), VDP_STATUS_OK);
}

TEST_F(VdpauLoaderTest, SurfacesCreateWithTheirParameters) {
    auto* create = get<VdpVideoSurfaceCreate>(VDP_FUNC_ID_VIDEO_SURFACE_CREATE);
    auto* params = get<VdpVideoSurfaceGetParameters>(VDP_FUNC_ID_VIDEO_SURFACE_GET_PARAMETERS);
    auto* destroy = get<VdpVideoSurfaceDestroy>(VDP_FUNC_ID_VIDEO_SURFACE_DESTROY);
    struct Case {
        VdpChromaType chroma;
        uint32_t width, height;
        uint32_t wantWidth, wantHeight;
    };
    const Case cases[] = {
        {VDP_CHROMA_TYPE_420, 176, 144, 176, 144},
        {VDP_CHROMA_TYPE_422, 64, 32, 64, 32},
        {VDP_CHROMA_TYPE_420, 9000, 100, 8192, 8192},  // beyond 8K: clamped, both sides
    };
    for (const Case& c : cases) {
        VdpVideoSurface s = VDP_INVALID_HANDLE;
        ASSERT_EQ(create(device_, c.chroma, c.width, c.height, &s), VDP_STATUS_OK) << c.width;
        VdpChromaType chroma = 99;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(params(s, &chroma, &w, &h), VDP_STATUS_OK);
        EXPECT_EQ(chroma, c.chroma);
        EXPECT_EQ(w, c.wantWidth);
        EXPECT_EQ(h, c.wantHeight);
        EXPECT_EQ(params(s, nullptr, &w, &h), VDP_STATUS_INVALID_POINTER);
        EXPECT_EQ(destroy(s), VDP_STATUS_OK);
    }
    VdpVideoSurface s = VDP_INVALID_HANDLE;
    EXPECT_EQ(create(device_, 77, 64, 64, &s), VDP_STATUS_ERROR);  // no such chroma type
    EXPECT_EQ(create(device_, VDP_CHROMA_TYPE_420, 64, 64, nullptr), VDP_STATUS_INVALID_POINTER);

    VdpBitmapSurface b = VDP_INVALID_HANDLE;
    ASSERT_EQ(get<VdpBitmapSurfaceCreate>(VDP_FUNC_ID_BITMAP_SURFACE_CREATE)(device_, VDP_RGBA_FORMAT_R8G8B8A8, 40, 20,
                                                                             VDP_TRUE, &b),
              VDP_STATUS_OK);
    VdpRGBAFormat format = 0;
    uint32_t w = 0, h = 0;
    VdpBool frequent = VDP_TRUE;
    EXPECT_EQ(
        get<VdpBitmapSurfaceGetParameters>(VDP_FUNC_ID_BITMAP_SURFACE_GET_PARAMETERS)(b, &format, &w, &h, &frequent),
        VDP_STATUS_OK);
    EXPECT_EQ(format, VDP_RGBA_FORMAT_R8G8B8A8);
    EXPECT_EQ(w, 40u);
    EXPECT_EQ(h, 20u);
    EXPECT_EQ(frequent, VDP_FALSE);
    // Native data is drawn by GL, which the driver does not make yet.
    std::vector<uint32_t> pixels(40 * 20, 0xFF00FF00);
    const void* planes[] = {pixels.data()};
    const uint32_t pitches[] = {40 * 4};
    EXPECT_EQ(
        get<VdpBitmapSurfacePutBitsNative>(VDP_FUNC_ID_BITMAP_SURFACE_PUT_BITS_NATIVE)(b, planes, pitches, nullptr),
        VDP_STATUS_ERROR);
    EXPECT_EQ(get<VdpBitmapSurfaceDestroy>(VDP_FUNC_ID_BITMAP_SURFACE_DESTROY)(b), VDP_STATUS_OK);

    // A new output surface is cleared by video processing; it reads back
    // through a linear copy.
    VdpOutputSurface o = VDP_INVALID_HANDLE;
    ASSERT_EQ(
        get<VdpOutputSurfaceCreate>(VDP_FUNC_ID_OUTPUT_SURFACE_CREATE)(device_, VDP_RGBA_FORMAT_B8G8R8A8, 64, 32, &o),
        VDP_STATUS_OK);
    uint32_t ow = 0, oh = 0;
    EXPECT_EQ(get<VdpOutputSurfaceGetParameters>(VDP_FUNC_ID_OUTPUT_SURFACE_GET_PARAMETERS)(o, &format, &ow, &oh),
              VDP_STATUS_OK);
    EXPECT_EQ(format, VDP_RGBA_FORMAT_B8G8R8A8);
    EXPECT_EQ(ow, 64u);
    EXPECT_EQ(oh, 32u);
    std::vector<uint32_t> read(64 * 32 + 4, 0xDEADBEEF);
    void* readPlanes[] = {read.data()};
    const uint32_t readPitch[] = {64 * 4};
    const VdpRect tail{60, 30, 200, 200};  // clipped to 4 x 2 pixels
    auto* getNative = get<VdpOutputSurfaceGetBitsNative>(VDP_FUNC_ID_OUTPUT_SURFACE_GET_BITS_NATIVE);
    EXPECT_EQ(getNative(o, &tail, readPlanes, readPitch), VDP_STATUS_OK);
    EXPECT_EQ(read[4], 0xDEADBEEFu);       // past the rectangle's 4 pixels of row 0
    EXPECT_EQ(read[64 + 4], 0xDEADBEEFu);  // and of row 1
    EXPECT_EQ(read[2 * 64], 0xDEADBEEFu);  // no third row
    EXPECT_EQ(getNative(o, nullptr, readPlanes, readPitch), VDP_STATUS_OK);
    EXPECT_EQ(read[64 * 32], 0xDEADBEEFu);  // nothing past the surface
    const uint32_t zero[] = {0};
    EXPECT_EQ(getNative(o, nullptr, readPlanes, zero), VDP_STATUS_ERROR);
    // YCbCr data goes only into video surfaces.
    EXPECT_EQ(get<VdpOutputSurfacePutBitsYCbCr>(VDP_FUNC_ID_OUTPUT_SURFACE_PUT_BITS_Y_CB_CR)(
                  o, VDP_YCBCR_FORMAT_NV12, planes, pitches, nullptr, nullptr),
              VDP_STATUS_ERROR);
    // The mixer renders a video surface into it (failures are not reported).
    VdpVideoSurface v = VDP_INVALID_HANDLE;
    ASSERT_EQ(get<VdpVideoSurfaceCreate>(VDP_FUNC_ID_VIDEO_SURFACE_CREATE)(device_, VDP_CHROMA_TYPE_420, 64, 32, &v),
              VDP_STATUS_OK);
    VdpVideoMixer mixer = VDP_INVALID_HANDLE;
    ASSERT_EQ(
        get<VdpVideoMixerCreate>(VDP_FUNC_ID_VIDEO_MIXER_CREATE)(device_, 0, nullptr, 0, nullptr, nullptr, &mixer),
        VDP_STATUS_OK);
    auto* render = get<VdpVideoMixerRender>(VDP_FUNC_ID_VIDEO_MIXER_RENDER);
    EXPECT_EQ(render(mixer, VDP_INVALID_HANDLE, nullptr, VDP_VIDEO_MIXER_PICTURE_STRUCTURE_FRAME, 0, nullptr, v, 0,
                     nullptr, nullptr, o, nullptr, nullptr, 0, nullptr),
              VDP_STATUS_OK);
    EXPECT_EQ(render(mixer, VDP_INVALID_HANDLE, nullptr, VDP_VIDEO_MIXER_PICTURE_STRUCTURE_FRAME, 0, nullptr, o, 0,
                     nullptr, nullptr, VDP_INVALID_HANDLE, nullptr, nullptr, 0, nullptr),
              VDP_STATUS_INVALID_HANDLE);
    EXPECT_EQ(get<VdpOutputSurfaceDestroy>(VDP_FUNC_ID_OUTPUT_SURFACE_DESTROY)(o), VDP_STATUS_OK);
}

TEST_F(VdpauLoaderTest, BitmapA8FollowsItsSwitch) {
    auto* query = get<VdpBitmapSurfaceQueryCapabilities>(VDP_FUNC_ID_BITMAP_SURFACE_QUERY_CAPABILITIES);
    const struct {
        const char* value;  // null: unset
        VdpBool supported;
    } cases[] = {{"1", VDP_TRUE}, {"0", VDP_FALSE}, {"11", VDP_FALSE}, {nullptr, VDP_FALSE}};
    for (const auto& c : cases) {
        if (c.value) {
            setenv("QV_VDPAU_ENABLE_A8", c.value, 1);
        } else {
            unsetenv("QV_VDPAU_ENABLE_A8");
        }
        VdpBool ok = 7;
        uint32_t w = 1, h = 1;
        EXPECT_EQ(query(device_, VDP_RGBA_FORMAT_A8, &ok, &w, &h), VDP_STATUS_OK);
        EXPECT_EQ(ok, c.supported) << (c.value ? c.value : "unset");
        EXPECT_EQ(w, c.supported ? 4096u : 1u);
    }
    unsetenv("QV_VDPAU_ENABLE_A8");
    VdpBool ok;
    uint32_t w, h;
    EXPECT_EQ(query(device_, VDP_RGBA_FORMAT_B8G8R8A8, nullptr, &w, &h), VDP_STATUS_ERROR);
    EXPECT_EQ(query(device_, VDP_RGBA_FORMAT_B8G8R8A8, &ok, &w, &h), VDP_STATUS_OK);
    EXPECT_EQ(ok, VDP_TRUE);
}

TEST_F(VdpauLoaderTest, DecoderCapabilitiesAndLife) {
    auto* query = get<VdpDecoderQueryCapabilities>(VDP_FUNC_ID_DECODER_QUERY_CAPABILITIES);
    auto* create = get<VdpDecoderCreate>(VDP_FUNC_ID_DECODER_CREATE);
    auto* params = get<VdpDecoderGetParameters>(VDP_FUNC_ID_DECODER_GET_PARAMETERS);
    auto* destroy = get<VdpDecoderDestroy>(VDP_FUNC_ID_DECODER_DESTROY);
    struct Case {
        VdpDecoderProfile profile;
        VdpBool supported;
        uint32_t level, macroblocks, width, height;
        bool creates;
        // An H.264 intra picture of I_PCM macroblocks decodes. A zeroed
        // picture with one slice otherwise: the VC-1 device decodes the one slice it is
        // given (the engine does not decode VC-1); the HEVC device refuses
        // a picture of no size, the MPEG-2 device one of structure 0, and the
        // MPEG-4 part 2 data holds no VOP, so their first picture fails.
        VdpStatus renders;
    };
    const Case cases[] = {
        {VDP_DECODER_PROFILE_MPEG1, 1, 3, 32400, 3840, 2304, true, VDP_STATUS_ERROR},
        {VDP_DECODER_PROFILE_MPEG2_MAIN, 1, 3, 32400, 3840, 2304, true, VDP_STATUS_ERROR},
        {VDP_DECODER_PROFILE_H264_BASELINE, 1, 52, 36864, 4096, 2304, true, VDP_STATUS_OK},
        {VDP_DECODER_PROFILE_H264_CONSTRAINED_HIGH, 1, 52, 36864, 4096, 2304, true, VDP_STATUS_OK},
        // The engine decodes 4:2:0 only: High 4:4:4 is neither offered nor made.
        {VDP_DECODER_PROFILE_H264_HIGH_444_PREDICTIVE, 0, 0, 0, 0, 0, false, VDP_STATUS_OK},
        {VDP_DECODER_PROFILE_VC1_SIMPLE, 1, 4, 32400, 3840, 2304, true, VDP_STATUS_OK},
        {VDP_DECODER_PROFILE_MPEG4_PART2_ASP, 1, 5, 32400, 3840, 2304, true, VDP_STATUS_ERROR},
        {VDP_DECODER_PROFILE_HEVC_MAIN, 1, 186, 36864, 4096, 2304, true, VDP_STATUS_ERROR},
        {VDP_DECODER_PROFILE_HEVC_MAIN_10, 1, 186, 36864, 4096, 2304, true, VDP_STATUS_ERROR},
        {VDP_DECODER_PROFILE_DIVX4_QMOBILE, 0, 0, 0, 0, 0, false, VDP_STATUS_OK},
        {VDP_DECODER_PROFILE_VP9_PROFILE_0, 0, 0, 0, 0, 0, false, VDP_STATUS_OK},  // 27
        {VDP_DECODER_PROFILE_HEVC_MAIN_12, 0, 0, 0, 0, 0, false, VDP_STATUS_OK},
    };
    for (const Case& c : cases) {
        VdpBool ok = 9;
        uint32_t level = 9, mbs = 9, w = 9, h = 9;
        ASSERT_EQ(query(device_, c.profile, &ok, &level, &mbs, &w, &h), VDP_STATUS_OK);
        EXPECT_EQ(ok, c.supported) << c.profile;
        EXPECT_EQ(level, c.level) << c.profile;
        EXPECT_EQ(mbs, c.macroblocks) << c.profile;
        EXPECT_EQ(w, c.width) << c.profile;
        EXPECT_EQ(h, c.height) << c.profile;

        VdpDecoder d = VDP_INVALID_HANDLE;
        const VdpStatus made = create(device_, c.profile, 320, 240, 4, &d);
        if (!c.creates) {
            EXPECT_EQ(made, VDP_STATUS_ERROR) << c.profile;
            continue;
        }
        ASSERT_EQ(made, VDP_STATUS_OK) << c.profile;
        VdpDecoderProfile p = 0;
        EXPECT_EQ(params(d, &p, &w, &h), VDP_STATUS_OK);
        EXPECT_EQ(p, c.profile);
        EXPECT_EQ(w, 320u);
        EXPECT_EQ(h, 240u);
        EXPECT_EQ(params(d, nullptr, &w, &h), VDP_STATUS_INVALID_POINTER);
        VdpVideoSurface target = VDP_INVALID_HANDLE;
        ASSERT_EQ(get<VdpVideoSurfaceCreate>(VDP_FUNC_ID_VIDEO_SURFACE_CREATE)(device_, VDP_CHROMA_TYPE_420, 320, 240,
                                                                               &target),
                  VDP_STATUS_OK);
        union {
            VdpPictureInfoH264 h264;
            VdpPictureInfoHEVC hevc;
            VdpPictureInfoMPEG1Or2 mpeg2;
            VdpPictureInfoVC1 vc1;
            VdpPictureInfoMPEG4Part2 mpeg4;
        } info;
        memset(&info, 0, sizeof info);
        info.vc1.slice_count = 1;
        const uint8_t bytes[] = {0, 0, 1, 0x65, 0x88};
        VdpBitstreamBuffer buffer{VDP_BITSTREAM_BUFFER_VERSION, bytes, sizeof bytes};
        const videotest::H264PcmPicture picture(20, 15, 120, 90, 200);
        if (c.profile == VDP_DECODER_PROFILE_H264_BASELINE || c.profile == VDP_DECODER_PROFILE_H264_CONSTRAINED_HIGH) {
            info.h264.is_reference = 1;
            info.h264.frame_mbs_only_flag = 1;
            info.h264.num_ref_frames = 1;
            memset(info.h264.scaling_lists_4x4, 16, sizeof info.h264.scaling_lists_4x4);
            memset(info.h264.scaling_lists_8x8, 16, sizeof info.h264.scaling_lists_8x8);
            for (VdpReferenceFrameH264& ref : info.h264.referenceFrames) ref.surface = VDP_INVALID_HANDLE;
            buffer.bitstream = picture.bytes().data();
            buffer.bitstream_bytes = uint32_t(picture.bytes().size());
        }
        EXPECT_EQ(get<VdpDecoderRender>(VDP_FUNC_ID_DECODER_RENDER)(d, target, reinterpret_cast<VdpPictureInfo*>(&info),
                                                                    1, &buffer),
                  c.renders)
            << c.profile;
        EXPECT_EQ(get<VdpVideoSurfaceDestroy>(VDP_FUNC_ID_VIDEO_SURFACE_DESTROY)(target), VDP_STATUS_OK);
        EXPECT_EQ(destroy(d), VDP_STATUS_OK);
        EXPECT_EQ(params(d, &p, &w, &h), VDP_STATUS_INVALID_HANDLE);
    }
    VdpBool ok;
    uint32_t level, mbs, w, h;
    EXPECT_EQ(query(device_, VDP_DECODER_PROFILE_H264_MAIN, &ok, nullptr, &mbs, &w, &h), VDP_STATUS_ERROR);
    // A decoder a newer one replaced still goes with its handle.
    VdpDecoder older = VDP_INVALID_HANDLE, newer = VDP_INVALID_HANDLE;
    ASSERT_EQ(create(device_, VDP_DECODER_PROFILE_H264_MAIN, 64, 64, 2, &older), VDP_STATUS_OK);
    ASSERT_EQ(create(device_, VDP_DECODER_PROFILE_H264_MAIN, 64, 64, 2, &newer), VDP_STATUS_OK);
    EXPECT_EQ(destroy(older), VDP_STATUS_OK);
    EXPECT_EQ(destroy(newer), VDP_STATUS_OK);
    (void)level;
}

TEST_F(VdpauLoaderTest, MixerTablesAreTheDevices) {
    auto* create = get<VdpVideoMixerCreate>(VDP_FUNC_ID_VIDEO_MIXER_CREATE);
    VdpVideoMixer a = VDP_INVALID_HANDLE, b = VDP_INVALID_HANDLE;
    ASSERT_EQ(create(device_, 0, nullptr, 0, nullptr, nullptr, &a), VDP_STATUS_OK);
    ASSERT_EQ(create(device_, 0, nullptr, 0, nullptr, nullptr, &b), VDP_STATUS_OK);

    uint32_t low = 9, high = 9;
    auto* paramRange = get<VdpVideoMixerQueryParameterValueRange>(VDP_FUNC_ID_VIDEO_MIXER_QUERY_PARAMETER_VALUE_RANGE);
    EXPECT_EQ(paramRange(device_, VDP_VIDEO_MIXER_PARAMETER_VIDEO_SURFACE_WIDTH, &low, &high), VDP_STATUS_OK);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(high, 4096u);
    EXPECT_EQ(paramRange(device_, VDP_VIDEO_MIXER_PARAMETER_VIDEO_SURFACE_HEIGHT, &low, &high), VDP_STATUS_OK);
    EXPECT_EQ(high, 2304u);

    // Enabling on one mixer shows through the other.
    const VdpVideoMixerFeature features[] = {VDP_VIDEO_MIXER_FEATURE_DEINTERLACE_TEMPORAL,
                                             VDP_VIDEO_MIXER_FEATURE_SHARPNESS};
    const VdpBool on[] = {VDP_TRUE, VDP_FALSE};
    EXPECT_EQ(get<VdpVideoMixerSetFeatureEnables>(VDP_FUNC_ID_VIDEO_MIXER_SET_FEATURE_ENABLES)(a, 2, features, on),
              VDP_STATUS_OK);
    VdpBool seen[2] = {9, 9};
    EXPECT_EQ(get<VdpVideoMixerGetFeatureEnables>(VDP_FUNC_ID_VIDEO_MIXER_GET_FEATURE_ENABLES)(b, 2, features, seen),
              VDP_STATUS_OK);
    EXPECT_EQ(seen[0], VDP_TRUE);
    EXPECT_EQ(seen[1], VDP_FALSE);

    // The CSC matrix attribute round trip (a matrix of a standard and a
    // procamp: the video processor can carry out no other).
    VdpCSCMatrix matrix;
    VdpProcamp procamp{VDP_PROCAMP_VERSION, 0.1f, 1.2f, 0.7f, 0.3f};
    ASSERT_EQ(
        get<VdpGenerateCSCMatrix>(VDP_FUNC_ID_GENERATE_CSC_MATRIX)(&procamp, VDP_COLOR_STANDARD_ITUR_BT_709, &matrix),
        VDP_STATUS_OK);
    const VdpVideoMixerAttribute csc[] = {VDP_VIDEO_MIXER_ATTRIBUTE_CSC_MATRIX};
    const void* values[] = {&matrix};
    EXPECT_EQ(get<VdpVideoMixerSetAttributeValues>(VDP_FUNC_ID_VIDEO_MIXER_SET_ATTRIBUTE_VALUES)(a, 1, csc, values),
              VDP_STATUS_OK);
    VdpCSCMatrix back{};
    void* outs[] = {&back};
    EXPECT_EQ(get<VdpVideoMixerGetAttributeValues>(VDP_FUNC_ID_VIDEO_MIXER_GET_ATTRIBUTE_VALUES)(b, 1, csc, outs),
              VDP_STATUS_OK);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(back[r][c], matrix[r][c]);

    // Ids beyond the tables, and lists that are missing.
    VdpBool ok;
    EXPECT_EQ(get<VdpVideoMixerQueryFeatureSupport>(VDP_FUNC_ID_VIDEO_MIXER_QUERY_FEATURE_SUPPORT)(device_, 20, &ok),
              VDP_STATUS_INVALID_VIDEO_MIXER_FEATURE);
    EXPECT_EQ(get<VdpVideoMixerQueryParameterSupport>(VDP_FUNC_ID_VIDEO_MIXER_QUERY_PARAMETER_SUPPORT)(device_, 4, &ok),
              VDP_STATUS_INVALID_VIDEO_MIXER_PARAMETER);
    EXPECT_EQ(get<VdpVideoMixerQueryAttributeSupport>(VDP_FUNC_ID_VIDEO_MIXER_QUERY_ATTRIBUTE_SUPPORT)(device_, 7, &ok),
              VDP_STATUS_INVALID_VIDEO_MIXER_ATTRIBUTE);
    const VdpVideoMixerFeature beyond[] = {VDP_VIDEO_MIXER_FEATURE_SHARPNESS, 0xFFFF};
    EXPECT_EQ(get<VdpVideoMixerSetFeatureEnables>(VDP_FUNC_ID_VIDEO_MIXER_SET_FEATURE_ENABLES)(a, 2, beyond, on),
              VDP_STATUS_INVALID_VIDEO_MIXER_FEATURE);
    const VdpVideoMixerAttribute badAttribute[] = {7};
    EXPECT_EQ(
        get<VdpVideoMixerGetAttributeValues>(VDP_FUNC_ID_VIDEO_MIXER_GET_ATTRIBUTE_VALUES)(a, 1, badAttribute, outs),
        VDP_STATUS_INVALID_VIDEO_MIXER_ATTRIBUTE);
    EXPECT_EQ(get<VdpVideoMixerGetFeatureEnables>(VDP_FUNC_ID_VIDEO_MIXER_GET_FEATURE_ENABLES)(a, 2, nullptr, seen),
              VDP_STATUS_INVALID_POINTER);
    // The rejected list changed nothing.
    EXPECT_EQ(get<VdpVideoMixerGetFeatureEnables>(VDP_FUNC_ID_VIDEO_MIXER_GET_FEATURE_ENABLES)(b, 2, features, seen),
              VDP_STATUS_OK);
    EXPECT_EQ(seen[1], VDP_FALSE);

    auto* destroy = get<VdpVideoMixerDestroy>(VDP_FUNC_ID_VIDEO_MIXER_DESTROY);
    EXPECT_EQ(destroy(a), VDP_STATUS_OK);
    EXPECT_EQ(destroy(b), VDP_STATUS_OK);
}

TEST_F(VdpauLoaderTest, CscMatrixIsComputed) {
    auto* generate = get<VdpGenerateCSCMatrix>(VDP_FUNC_ID_GENERATE_CSC_MATRIX);
    VdpCSCMatrix m;
    ASSERT_EQ(generate(nullptr, VDP_COLOR_STANDARD_ITUR_BT_601, &m), VDP_STATUS_OK);
    // Studio-range BT.601: the textbook coefficients.
    const float want601[3][4] = {
        {1.164f, 0.0f, 1.596f, -0.871f}, {1.164f, -0.392f, -0.813f, 0.529f}, {1.164f, 2.017f, 0.0f, -1.082f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m[r][c], want601[r][c], 0.005f) << r << "," << c;
    ASSERT_EQ(generate(nullptr, VDP_COLOR_STANDARD_ITUR_BT_709, &m), VDP_STATUS_OK);
    EXPECT_NEAR(m[0][2], 1.793f, 0.002f);
    EXPECT_NEAR(m[1][1], -0.213f, 0.002f);
    EXPECT_NEAR(m[2][1], 2.112f, 0.002f);
    ASSERT_EQ(generate(nullptr, VDP_COLOR_STANDARD_SMPTE_240M, &m), VDP_STATUS_OK);
    EXPECT_NEAR(m[0][2], 1.793f, 0.002f);

    // Brightness moves the constant term; zero saturation leaves grey.
    VdpProcamp procamp{VDP_PROCAMP_VERSION, 0.25f, 1.0f, 0.0f, 0.0f};
    ASSERT_EQ(generate(&procamp, VDP_COLOR_STANDARD_ITUR_BT_601, &m), VDP_STATUS_OK);
    for (int r = 0; r < 3; ++r) {
        EXPECT_FLOAT_EQ(m[r][1], 0.0f);
        EXPECT_FLOAT_EQ(m[r][2], 0.0f);
        EXPECT_NEAR(m[r][3], 0.25f - 1.164f * 16.0f / 255.0f, 0.002f);
    }
    procamp.struct_version = 7;
    EXPECT_EQ(generate(&procamp, VDP_COLOR_STANDARD_ITUR_BT_601, &m), VDP_STATUS_INVALID_VALUE);
    EXPECT_EQ(generate(nullptr, VdpColorStandard(9), &m), VDP_STATUS_INVALID_VALUE);
    EXPECT_EQ(generate(nullptr, VDP_COLOR_STANDARD_ITUR_BT_601, nullptr), VDP_STATUS_INVALID_POINTER);
}

// A positive count from the environment, or the fallback.
unsigned countFromEnv(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    const long value = text ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 ? unsigned(value) : fallback;
}

// One player's life on its own X connection: device, H.264 decoder and
// surface, a few pictures, and everything destroyed again. The first step
// that fails, or "". Each picture is decoded and read back: its samples are
// this player's `shade` (a picture decoded by another player's decoder, or
// into its surface, shows).
std::string decodeOnOwnDevice(int pictures, uint8_t shade) {
    Display* display = openDisplay();
    if (!display) return "no X connection";
    VdpDevice device = VDP_INVALID_HANDLE;
    VdpGetProcAddress* gpa = nullptr;
    std::string failed;
    if (vdp_device_create_x11(display, 0, &device, &gpa) != VDP_STATUS_OK) failed = "device";
    auto get = [&](VdpFuncId id) {
        void* p = nullptr;
        if (failed.empty() && gpa(device, id, &p) != VDP_STATUS_OK) failed = "function " + std::to_string(id);
        return p;
    };
    auto* createDecoder = reinterpret_cast<VdpDecoderCreate*>(get(VDP_FUNC_ID_DECODER_CREATE));
    auto* render = reinterpret_cast<VdpDecoderRender*>(get(VDP_FUNC_ID_DECODER_RENDER));
    auto* destroyDecoder = reinterpret_cast<VdpDecoderDestroy*>(get(VDP_FUNC_ID_DECODER_DESTROY));
    auto* createSurface = reinterpret_cast<VdpVideoSurfaceCreate*>(get(VDP_FUNC_ID_VIDEO_SURFACE_CREATE));
    auto* destroySurface = reinterpret_cast<VdpVideoSurfaceDestroy*>(get(VDP_FUNC_ID_VIDEO_SURFACE_DESTROY));
    auto* destroyDevice = reinterpret_cast<VdpDeviceDestroy*>(get(VDP_FUNC_ID_DEVICE_DESTROY));
    VdpDecoder decoder = VDP_INVALID_HANDLE;
    VdpVideoSurface target = VDP_INVALID_HANDLE;
    if (failed.empty() && createDecoder(device, VDP_DECODER_PROFILE_H264_MAIN, 64, 64, 2, &decoder) != VDP_STATUS_OK)
        failed = "decoder";
    if (failed.empty() && createSurface(device, VDP_CHROMA_TYPE_420, 64, 64, &target) != VDP_STATUS_OK)
        failed = "surface";
    auto* getBits = reinterpret_cast<VdpVideoSurfaceGetBitsYCbCr*>(get(VDP_FUNC_ID_VIDEO_SURFACE_GET_BITS_Y_CB_CR));
    // The picture information of a stream of I_PCM pictures, with the flat
    // scaling lists a player hands.
    VdpPictureInfoH264 info{};
    info.slice_count = 1;
    info.is_reference = 1;
    info.frame_mbs_only_flag = 1;
    info.direct_8x8_inference_flag = 1;
    info.num_ref_frames = 1;
    memset(info.scaling_lists_4x4, 16, sizeof info.scaling_lists_4x4);
    memset(info.scaling_lists_8x8, 16, sizeof info.scaling_lists_8x8);
    for (VdpReferenceFrameH264& ref : info.referenceFrames) ref.surface = VDP_INVALID_HANDLE;
    for (int i = 0; failed.empty() && i < pictures; ++i) {
        const uint8_t luma = uint8_t(shade + i);
        const videotest::H264PcmPicture picture(4, 4, luma, 90, 200);
        const VdpBitstreamBuffer buffer{VDP_BITSTREAM_BUFFER_VERSION, picture.bytes().data(),
                                        uint32_t(picture.bytes().size())};
        if (render(decoder, target, reinterpret_cast<VdpPictureInfo*>(&info), 1, &buffer) != VDP_STATUS_OK) {
            failed = "picture " + std::to_string(i);
            break;
        }
        std::vector<uint8_t> lumaRead(64 * 64), chromaRead(64 * 32);
        void* out[2] = {lumaRead.data(), chromaRead.data()};
        const uint32_t pitches[2] = {64, 64};
        if (getBits(target, VDP_YCBCR_FORMAT_NV12, out, pitches) != VDP_STATUS_OK) {
            failed = "picture " + std::to_string(i) + " not read back";
            break;
        }
        uint32_t wrong = 0;
        for (uint8_t v : lumaRead) wrong += v != luma;
        for (size_t k = 0; k < chromaRead.size(); ++k) wrong += chromaRead[k] != (k % 2 ? 200 : 90);
        if (wrong) failed = "picture " + std::to_string(i) + ": " + std::to_string(wrong) + " samples differ";
    }
    if (target != VDP_INVALID_HANDLE && destroySurface(target) != VDP_STATUS_OK && failed.empty())
        failed = "surface end";
    if (decoder != VDP_INVALID_HANDLE && destroyDecoder(decoder) != VDP_STATUS_OK && failed.empty())
        failed = "decoder end";
    if (device != VDP_INVALID_HANDLE && destroyDevice && destroyDevice(device) != VDP_STATUS_OK && failed.empty())
        failed = "device end";
    XCloseDisplay(display);
    return failed;
}

// Several players at once, each on its own X connection and so with its
// own device: they meet in the driver's device list and the video layer's
// shared records. VANTA_STRESS_THREADS and VANTA_STRESS_CYCLES make the run
// longer.
TEST_F(VdpauLoaderTest, ManyThreadsEachWithItsOwnDeviceDecodeTogether) {
    const unsigned threads = countFromEnv("VANTA_STRESS_THREADS", 4);
    const unsigned cycles = countFromEnv("VANTA_STRESS_CYCLES", 2);
    std::vector<std::string> firstFailure(threads);
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            for (unsigned c = 0; c < cycles && firstFailure[t].empty(); ++c) {
                const std::string failed = decodeOnOwnDevice(2, uint8_t(30 + 40 * t % 200));
                if (!failed.empty()) firstFailure[t] = "cycle " + std::to_string(c) + ": " + failed;
            }
        });
    for (std::thread& t : running) t.join();
    for (unsigned t = 0; t < threads; ++t) EXPECT_EQ(firstFailure[t], "") << "thread " << t;
}

}  // namespace
