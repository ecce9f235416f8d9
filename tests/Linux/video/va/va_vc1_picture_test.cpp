// VC-1 pictures through the real libva with hand-built buffers (no VC-1
// encoder is at hand): the frame start code the advanced profile adds to
// data that has none, the 128-byte padding, and the two passes of the
// engine in the simulated GPU's record (a first pass of 320 bytes, then
// the whole picture as one slice).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "va_libva_fixture.h"

namespace {

class VaVc1PictureTest : public vatest::LibvaDisplay {
protected:
    void SetUp() override {
        LibvaDisplay::SetUp();
        setenv("VANTA_SIM_VIDEO_SUMMARY", summary_.file("summary").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VANTA_SIM_VIDEO_SUMMARY");
        LibvaDisplay::TearDown();
    }

    VABufferID buffer(VABufferType type, unsigned size, const void* data) {
        VABufferID id = VA_INVALID_ID;
        EXPECT_EQ(vaCreateBuffer(dpy, context, type, size, 1, const_cast<void*>(data), &id), VA_STATUS_SUCCESS);
        return id;
    }

    // One intra picture of the profile with the given picture data.
    void decode(VAProfile profile, const std::vector<uint8_t>& data) {
        VAConfigID config = VA_INVALID_ID;
        ASSERT_EQ(vaCreateConfig(dpy, profile, VAEntrypointVLD, nullptr, 0, &config), VA_STATUS_SUCCESS);
        VASurfaceID rt = VA_INVALID_SURFACE;
        ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 176, 144, &rt, 1, nullptr, 0), VA_STATUS_SUCCESS);
        ASSERT_EQ(vaCreateContext(dpy, config, 176, 144, VA_PROGRESSIVE, &rt, 1, &context), VA_STATUS_SUCCESS);
        VAPictureParameterBufferVC1 pic{};
        pic.forward_reference_picture = pic.backward_reference_picture = VA_INVALID_SURFACE;
        pic.coded_width = 176;
        pic.coded_height = 144;
        VASliceParameterBufferVC1 slice{};
        slice.slice_data_size = uint32_t(data.size());
        ASSERT_EQ(vaBeginPicture(dpy, context, rt), VA_STATUS_SUCCESS);
        VABufferID ids[3] = {buffer(VAPictureParameterBufferType, sizeof pic, &pic),
                             buffer(VASliceParameterBufferType, sizeof slice, &slice),
                             buffer(VASliceDataBufferType, unsigned(data.size()), data.data())};
        ASSERT_EQ(vaRenderPicture(dpy, context, ids, 3), VA_STATUS_SUCCESS);
        ASSERT_EQ(vaEndPicture(dpy, context), VA_STATUS_SUCCESS);
        ASSERT_EQ(vaSyncSurface(dpy, rt), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaDestroyContext(dpy, context), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaDestroySurfaces(dpy, &rt, 1), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaDestroyConfig(dpy, config), VA_STATUS_SUCCESS);
    }

    // The video-engine jobs of the record so far.
    std::vector<std::string> jobs() {
        std::ifstream in(summary_.file("summary"));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("engine=9", 0) != 0 && line.find("kind=") != std::string::npos) out.push_back(line);
        return out;
    }

    VAContextID context = VA_INVALID_ID;
    vanta::test::TempDir summary_;
};

TEST_F(VaVc1PictureTest, FrameStartCodePaddingAndTheTwoPasses) {
    // 126 bytes without a start code: advanced profile puts 00 00 01 0D in
    // front (130 bytes, padded to 256); simple profile copies them (128);
    // advanced data that starts with a start code is copied as it is.
    std::vector<uint8_t> plain(126, 0x47);
    std::vector<uint8_t> coded = plain;
    coded[0] = coded[1] = 0;
    coded[2] = 1;
    coded[3] = 0x0D;
    decode(VAProfileVC1Advanced, plain);
    decode(VAProfileVC1Simple, plain);
    decode(VAProfileVC1Advanced, coded);
    const std::vector<std::string> j = jobs();
    // Each new device waits once for its cleared work buffer (a flush of
    // the video engine without a decode), then decodes.
    const char* expected[6] = {"engine=7 kind=-1 fetches=", "engine=7 kind=2 fetches=0:320,0:257",
                               "engine=7 kind=-1 fetches=", "engine=7 kind=2 fetches=0:320,0:129",
                               "engine=7 kind=-1 fetches=", "engine=7 kind=2 fetches=0:320,0:129"};
    ASSERT_EQ(j.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(j[k], expected[k]) << k;
}

}  // namespace
