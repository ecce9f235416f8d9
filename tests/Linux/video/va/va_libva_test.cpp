// The driver reached through the real libva on a simulated render node.
#include "platform/testsupport/build_paths.h"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <va/va.h>
#include <va/va_drm.h>

#include "Linux/video/h264_pcm_picture.h"
#include "Linux/video/video_sim_device.h"
#include "platform/kinterface/sim_gpu.h"

namespace {

class LibvaDrm : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vanta_va_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        node = dir + "/renderD128";  // the DRM shim knows the node by its name
        close(open(node.c_str(), O_CREAT | O_WRONLY, 0600));
        setenv("LIBVA_DRIVERS_PATH", VANTA_LIB_DIR, 1);
        setenv("LIBVA_MESSAGING_LEVEL", "0", 1);
        videotest::useVideoSimDevice();
        simGpuReset(nullptr, 0);
    }
    void TearDown() override {
        unlink(node.c_str());
        rmdir(dir.c_str());
        // Everything the displays opened is closed again by vaTerminate.
        EXPECT_EQ(simgpu::resetAndReport(), "");
    }
    std::string dir, node;
};

TEST_F(LibvaDrm, TwoDisplaysInitialiseQueryAndTerminate) {
    int fds[2];
    VADisplay displays[2];
    for (int i = 0; i < 2; ++i) {
        fds[i] = open(node.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fds[i], 0);
        displays[i] = vaGetDisplayDRM(fds[i]);
        ASSERT_NE(displays[i], nullptr);
        int major = 0, minor = 0;
        ASSERT_EQ(vaInitialize(displays[i], &major, &minor), VA_STATUS_SUCCESS);
        EXPECT_STREQ(vaQueryVendorString(displays[i]), "tovi");
    }
    std::vector<VAProfile> profiles(vaMaxNumProfiles(displays[1]));
    int count = 0;
    ASSERT_EQ(vaQueryConfigProfiles(displays[1], profiles.data(), &count), VA_STATUS_SUCCESS);
    EXPECT_EQ(count, 16);
    VAConfigID config;
    ASSERT_EQ(vaCreateConfig(displays[0], VAProfileHEVCMain, VAEntrypointVLD, nullptr, 0, &config), VA_STATUS_SUCCESS);
    VAConfigID other;
    ASSERT_EQ(vaCreateConfig(displays[1], VAProfileNone, VAEntrypointVideoProc, nullptr, 0, &other), VA_STATUS_SUCCESS);
    EXPECT_EQ(config, other);  // each display has its own heaps
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(vaTerminate(displays[i]), VA_STATUS_SUCCESS);
        // The driver closed only its own copy of the descriptor.
        EXPECT_NE(fcntl(fds[i], F_GETFD), -1);
        close(fds[i]);
    }
}

// One display of its own on the node: initialise, decode a few intra
// pictures of 11 x 9 macroblocks (I_PCM slices, with the flat scaling lists
// a player hands), read each back, terminate. Returns what went wrong, or
// "". `shade` sets the pictures' samples, so that a picture decoded by
// another display's decoder shows.
std::string decodeOnOwnDisplay(const std::string& node, int pictures, uint8_t shade = 100) {
    const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return "open";
    std::string failed;
    VADisplay dpy = vaGetDisplayDRM(fd);
    int major = 0, minor = 0;
    if (dpy == nullptr || vaInitialize(dpy, &major, &minor) != VA_STATUS_SUCCESS) {
        close(fd);
        return "vaInitialize";
    }
    VAConfigID config = VA_INVALID_ID;
    VASurfaceID rt = VA_INVALID_SURFACE;
    VAContextID context = VA_INVALID_ID;
    if (vaCreateConfig(dpy, VAProfileH264High, VAEntrypointVLD, nullptr, 0, &config) != VA_STATUS_SUCCESS ||
        vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 176, 144, &rt, 1, nullptr, 0) != VA_STATUS_SUCCESS ||
        vaCreateContext(dpy, config, 176, 144, 0, &rt, 1, &context) != VA_STATUS_SUCCESS)
        failed = "context";
    VAPictureParameterBufferH264 pic{};
    pic.CurrPic.picture_id = rt;
    for (VAPictureH264& ref : pic.ReferenceFrames) {
        ref.picture_id = VA_INVALID_SURFACE;
        ref.flags = VA_PICTURE_H264_INVALID;
    }
    pic.picture_width_in_mbs_minus1 = 10;
    pic.picture_height_in_mbs_minus1 = 8;
    pic.seq_fields.bits.chroma_format_idc = 1;
    pic.seq_fields.bits.frame_mbs_only_flag = 1;
    pic.seq_fields.bits.direct_8x8_inference_flag = 1;
    pic.pic_fields.bits.reference_pic_flag = 1;
    VAIQMatrixBufferH264 matrix;
    memset(&matrix, 16, sizeof matrix);
    for (int i = 0; failed.empty() && i < pictures; ++i) {
        const uint8_t luma = uint8_t(shade + i);
        const videotest::H264PcmPicture picture(11, 9, luma, 90, 200);
        const std::vector<uint8_t>& data = picture.bytes();
        VASliceParameterBufferH264 slice{};
        slice.slice_data_size = uint32_t(data.size());
        slice.slice_data_bit_offset = uint16_t(picture.headerBits());
        slice.slice_type = 2;  // I
        VABufferID ids[4];
        if (vaBeginPicture(dpy, context, rt) != VA_STATUS_SUCCESS ||
            vaCreateBuffer(dpy, context, VAPictureParameterBufferType, sizeof pic, 1, &pic, &ids[0]) !=
                VA_STATUS_SUCCESS ||
            vaCreateBuffer(dpy, context, VAIQMatrixBufferType, sizeof matrix, 1, &matrix, &ids[1]) !=
                VA_STATUS_SUCCESS ||
            vaCreateBuffer(dpy, context, VASliceParameterBufferType, sizeof slice, 1, &slice, &ids[2]) !=
                VA_STATUS_SUCCESS ||
            vaCreateBuffer(dpy, context, VASliceDataBufferType, unsigned(data.size()), 1,
                           const_cast<uint8_t*>(data.data()), &ids[3]) != VA_STATUS_SUCCESS ||
            vaRenderPicture(dpy, context, ids, 4) != VA_STATUS_SUCCESS ||
            vaEndPicture(dpy, context) != VA_STATUS_SUCCESS || vaSyncSurface(dpy, rt) != VA_STATUS_SUCCESS) {
            failed = "picture " + std::to_string(i);
            break;
        }
        // The decoded samples, through an image derived from the surface.
        VAImage image;
        void* mapped = nullptr;
        if (vaDeriveImage(dpy, rt, &image) != VA_STATUS_SUCCESS) {
            failed = "picture " + std::to_string(i) + ": no derived image";
            break;
        }
        if (vaMapBuffer(dpy, image.buf, &mapped) == VA_STATUS_SUCCESS) {
            const auto* bytes = static_cast<const uint8_t*>(mapped);
            uint32_t wrong = 0;
            for (uint32_t y = 0; y < 144; ++y)
                for (uint32_t x = 0; x < 176; ++x) wrong += bytes[image.offsets[0] + y * image.pitches[0] + x] != luma;
            for (uint32_t y = 0; y < 72; ++y)
                for (uint32_t x = 0; x < 176; ++x)
                    wrong += bytes[image.offsets[1] + y * image.pitches[1] + x] != (x % 2 ? 200 : 90);
            if (wrong) failed = "picture " + std::to_string(i) + ": " + std::to_string(wrong) + " samples differ";
            vaUnmapBuffer(dpy, image.buf);
        } else {
            failed = "picture " + std::to_string(i) + ": the image is not mapped";
        }
        vaDestroyImage(dpy, image.image_id);
    }
    if (vaTerminate(dpy) != VA_STATUS_SUCCESS && failed.empty()) failed = "vaTerminate";
    close(fd);
    return failed;
}

// Displays that open, decode and close on threads of their own meet in the
// video layer's table of open devices and its count of users: each takes a
// slot of its own, and everything is closed once when the last one goes.
TEST_F(LibvaDrm, DisplaysOnTwoThreadsDecodeAndCloseRoundAfterRound) {
    for (int round = 0; round < 6; ++round) {
        std::string failed[2];
        std::thread threads[2];
        for (int t = 0; t < 2; ++t)
            threads[t] = std::thread([&, t] { failed[t] = decodeOnOwnDisplay(node, 3, uint8_t(40 + 60 * t)); });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(failed[0], "") << "round " << round;
        EXPECT_EQ(failed[1], "") << "round " << round;
        EXPECT_EQ(simgpu::resetAndReport(), "") << "round " << round << " left kernel objects behind";
    }
}

// A positive count from the environment, or the fallback.
unsigned countFromEnv(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    const long value = text ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 ? unsigned(value) : fallback;
}

// Many decoders at once, as a player with several streams opens them: each
// thread brings up its own display, decodes H.264 pictures and terminates,
// cycle after cycle, while the others do the same at other steps. No picture
// fails and every display gives back what it took. VANTA_STRESS_THREADS and
// VANTA_STRESS_CYCLES make the run longer.
TEST_F(LibvaDrm, ManyThreadsEachWithItsOwnDisplayDecodeTogether) {
    const unsigned threads = countFromEnv("VANTA_STRESS_THREADS", 16);
    const unsigned cycles = countFromEnv("VANTA_STRESS_CYCLES", 2);
    std::atomic<unsigned> failures{0};
    std::vector<std::string> firstFailure(threads);
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            for (unsigned c = 0; c < cycles; ++c) {
                const std::string failed = decodeOnOwnDisplay(node, 2, uint8_t(20 + 12 * t % 220));
                if (failed.empty()) continue;
                ++failures;
                if (firstFailure[t].empty()) firstFailure[t] = "cycle " + std::to_string(c) + ": " + failed;
            }
        });
    for (std::thread& t : running) t.join();
    EXPECT_EQ(failures.load(), 0u) << "failed cycles";
    for (unsigned t = 0; t < threads; ++t) EXPECT_EQ(firstFailure[t], "") << "thread " << t;
}

}  // namespace
