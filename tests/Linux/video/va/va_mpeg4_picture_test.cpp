// MPEG-4 part 2 pictures through the real libva with hand-built data: the
// convertor scans each picture for resync markers and turns every video
// packet it accepts into one more slice entry, which the simulated GPU's
// record shows as one more fetch of the decode job.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "va_libva_fixture.h"

namespace {

// A resync marker of an I-VOP (16 zeros and a one), macroblock_number in 7
// bits (99 macroblocks of 176x144), quant_scale in 5 bits and
// header_extension_code, then ones up to the byte's end: 4 bytes, the
// packet's first macroblock at bit 6 of the last one.
std::vector<uint8_t> marker(uint32_t mb, uint32_t quant, uint32_t extension = 0) {
    const uint32_t bits = (1u << 13) | (mb << 6) | (quant << 1) | extension;  // 14 bits
    const uint32_t word = (bits << 2) | 3;
    return {0, 0, uint8_t(word >> 8), uint8_t(word)};
}

class VaMpeg4PictureTest : public vatest::LibvaDisplay {
protected:
    void SetUp() override {
        LibvaDisplay::SetUp();
        // The video packets here are made-up bits, no macroblocks: the
        // library refuses the VOP the engine rebuilds of them.
        stops.allow({"the rebuilt stream was refused"});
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

    // One I-VOP of 176x144 whose one VA slice has quantiser scale 8 and
    // holds the data; the fetches of its decode job. The data is filler,
    // not macroblocks: the GPU's decode engine stops the picture, which the
    // surface's status reports.
    std::string decode(const std::vector<uint8_t>& data) {
        VAConfigID config = VA_INVALID_ID;
        EXPECT_EQ(vaCreateConfig(dpy, VAProfileMPEG4AdvancedSimple, VAEntrypointVLD, nullptr, 0, &config),
                  VA_STATUS_SUCCESS);
        VASurfaceID rt = VA_INVALID_SURFACE;
        EXPECT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 176, 144, &rt, 1, nullptr, 0), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaCreateContext(dpy, config, 176, 144, VA_PROGRESSIVE, &rt, 1, &context), VA_STATUS_SUCCESS);
        VAPictureParameterBufferMPEG4 pic{};
        pic.vop_width = 176;
        pic.vop_height = 144;
        pic.forward_reference_picture = pic.backward_reference_picture = VA_INVALID_SURFACE;
        pic.vop_time_increment_resolution = 25;
        VASliceParameterBufferMPEG4 slice{};
        slice.slice_data_size = uint32_t(data.size());
        slice.quant_scale = 8;
        EXPECT_EQ(vaBeginPicture(dpy, context, rt), VA_STATUS_SUCCESS);
        VABufferID ids[3] = {buffer(VAPictureParameterBufferType, sizeof pic, &pic),
                             buffer(VASliceParameterBufferType, sizeof slice, &slice),
                             buffer(VASliceDataBufferType, unsigned(data.size()), data.data())};
        EXPECT_EQ(vaRenderPicture(dpy, context, ids, 3), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaEndPicture(dpy, context), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaSyncSurface(dpy, rt), VA_STATUS_ERROR_DECODING_ERROR);
        EXPECT_EQ(vaDestroyContext(dpy, context), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaDestroySurfaces(dpy, &rt, 1), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaDestroyConfig(dpy, config), VA_STATUS_SUCCESS);
        std::ifstream in(summary_.file("summary"));
        std::string last;
        for (std::string line; std::getline(in, line);)
            if (line.find("kind=1 ") != std::string::npos) last = line;
        const size_t at = last.find("fetches=");
        return at == std::string::npos ? "" : last.substr(at + 8);
    }

    // 10 bytes of macroblock data, then each marker followed by 10 more.
    static std::vector<uint8_t> picture(const std::vector<std::vector<uint8_t>>& markers) {
        std::vector<uint8_t> data(10, 0x55);
        for (const auto& m : markers) {
            data.insert(data.end(), m.begin(), m.end());
            data.insert(data.end(), 10, 0x55);
        }
        return data;
    }

    VAContextID context = VA_INVALID_ID;
    vanta::test::TempDir summary_;
};

TEST_F(VaMpeg4PictureTest, VideoPacketsTheScanAcceptsAndTheOnesItRejects) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> markers;
        const char* fetches;
    };
    // A packet starts 3 bytes into its marker (at bit 6); the previous one
    // ends there.
    const Case cases[] = {
        {"one packet", {marker(33, 8)}, "0:13,13:11"},
        {"two packets", {marker(33, 8), marker(66, 8)}, "0:13,13:14,27:11"},
        {"another quantiser scale", {marker(33, 9)}, "0:24"},
        {"a header extension", {marker(33, 8, 1)}, "0:24"},
        // A packet must start inside the picture (99 macroblocks) and after
        // the last one, else the macroblock counts of the entries wrap.
        {"past the picture's macroblocks", {marker(99, 8)}, "0:24"},
        {"at the first packet's macroblock", {marker(0, 8)}, "0:24"},
        {"before the last packet", {marker(50, 8), marker(20, 8)}, "0:13,13:25"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(picture(c.markers)), c.fetches) << c.what;
}

// With VYG_VA_DISABLE_MPEG4_MULTI=1 (read when the driver starts) a picture
// keeps the slices its slice parameters describe.
class VaMpeg4NoScanTest : public VaMpeg4PictureTest {
protected:
    void SetUp() override {
        setenv("VYG_VA_DISABLE_MPEG4_MULTI", "1", 1);
        VaMpeg4PictureTest::SetUp();
    }
    void TearDown() override {
        VaMpeg4PictureTest::TearDown();
        // The switch keeps its value when the variable is unset.
        setenv("VYG_VA_DISABLE_MPEG4_MULTI", "0", 1);
    }
};

TEST_F(VaMpeg4NoScanTest, APictureKeepsItsOwnSlices) { EXPECT_EQ(decode(picture({marker(33, 8)})), "0:24"); }

}  // namespace
