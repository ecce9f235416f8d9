// HEVC pictures through the real libva: the slices as the engine fetches
// them (each behind a start code unless it has one, no padding, found in
// the collected slice data at the sum of the sizes before it), the slice
// parameter layout of the display, and the references a picture cannot
// list (one naming no surface; a ninth in one reference set).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "va_libva_fixture.h"

namespace {

class VaHevcPictureTest : public vatest::LibvaDisplay {
protected:
    void SetUp() override {
        LibvaDisplay::SetUp();
        // The slices here are bytes of 0x55 behind their start codes, no
        // HEVC slices: the engine stops a picture at its first slice header.
        stops.allow({"slice 0: first_slice_segment_in_pic_flag 0", "no slice NAL unit behind its start code"});
        setenv("VANTA_SIM_VIDEO_SUMMARY", summary_.file("summary").c_str(), 1);
        VAConfigID config = VA_INVALID_ID;
        ASSERT_EQ(vaCreateConfig(dpy, VAProfileHEVCMain, VAEntrypointVLD, nullptr, 0, &config), VA_STATUS_SUCCESS);
        rt.resize(10);
        ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 176, 144, rt.data(), unsigned(rt.size()), nullptr, 0),
                  VA_STATUS_SUCCESS);
        ASSERT_EQ(vaCreateContext(dpy, config, 176, 144, 0, rt.data(), int(rt.size()), &context), VA_STATUS_SUCCESS);
        // An intra picture of 22 x 18 minimum coding blocks (176 x 144).
        pic.CurrPic.picture_id = rt[0];
        for (VAPictureHEVC& ref : pic.ReferenceFrames) {
            ref.picture_id = VA_INVALID_SURFACE;
            ref.flags = VA_PICTURE_HEVC_INVALID;
        }
        pic.pic_width_in_luma_samples = 176;
        pic.pic_height_in_luma_samples = 144;
        pic.pic_fields.bits.chroma_format_idc = 1;
        pic.log2_diff_max_min_luma_coding_block_size = 2;
        pic.log2_diff_max_min_transform_block_size = 3;
        pic.slice_parsing_fields.bits.RapPicFlag = 1;
        pic.slice_parsing_fields.bits.IdrPicFlag = 1;
        pic.log2_max_pic_order_cnt_lsb_minus4 = 4;
    }
    void TearDown() override {
        unsetenv("VANTA_SIM_VIDEO_SUMMARY");
        LibvaDisplay::TearDown();
    }

    VABufferID buffer(VABufferType type, unsigned size, unsigned count, const void* data) {
        VABufferID id = VA_INVALID_ID;
        EXPECT_EQ(vaCreateBuffer(dpy, context, type, size, count, const_cast<void*>(data), &id), VA_STATUS_SUCCESS);
        return id;
    }

    // One picture into target t: its slices (type as given) with the data
    // of each in a buffer of its own.
    VAStatus picture(uint32_t t, const std::vector<std::vector<uint8_t>>& data, uint32_t sliceType = 2) {
        pic.CurrPic.picture_id = rt[t];
        EXPECT_EQ(vaBeginPicture(dpy, context, rt[t]), VA_STATUS_SUCCESS);
        std::vector<VABufferID> ids = {buffer(VAPictureParameterBufferType, sizeof pic, 1, &pic)};
        for (const std::vector<uint8_t>& bytes : data) {
            VASliceParameterBufferHEVC slice{};
            slice.slice_data_size = uint32_t(bytes.size());
            slice.LongSliceFlags.fields.slice_type = sliceType;
            memcpy(slice.RefPicList, lists, sizeof lists);
            ids.push_back(buffer(VASliceParameterBufferType, sizeof slice, 1, &slice));
            ids.push_back(buffer(VASliceDataBufferType, unsigned(bytes.size()), 1, bytes.data()));
        }
        EXPECT_EQ(vaRenderPicture(dpy, context, ids.data(), int(ids.size())), VA_STATUS_SUCCESS);
        return vaEndPicture(dpy, context);
    }

    // The simulated GPU's summary lines of the decode engines so far.
    std::vector<std::string> jobs() {
        std::ifstream in(summary_.file("summary"));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("engine=9", 0) != 0) out.push_back(line);
        return out;
    }

    std::vector<VASurfaceID> rt;
    VAContextID context = VA_INVALID_ID;
    VAPictureParameterBufferHEVC pic{};
    uint8_t lists[2][15];

private:
    vanta::test::TempDir summary_;
};

// A slice NAL unit of the given size: header of a type-19 (IDR) slice, then
// filler.
std::vector<uint8_t> slice(size_t size, bool startCode = false) {
    std::vector<uint8_t> bytes(size, 0x55);
    size_t at = 0;
    if (startCode) {
        bytes[0] = bytes[1] = 0;
        bytes[2] = 1;
        at = 3;
    }
    bytes[at] = 19 << 1;
    bytes[at + 1] = 1;
    return bytes;
}

TEST_F(VaHevcPictureTest, SlicesFollowEachOtherBehindStartCodes) {
    memset(lists, 0xFF, sizeof lists);
    ASSERT_EQ(picture(0, {slice(40), slice(60)}), VA_STATUS_SUCCESS);
    // A slice that brings its start code gets no second one.
    ASSERT_EQ(picture(1, {slice(43, true), slice(60)}), VA_STATUS_SUCCESS);
    // Three slices, the last a single byte.
    ASSERT_EQ(picture(2, {slice(40), slice(60), std::vector<uint8_t>(1, 0x26)}), VA_STATUS_SUCCESS);
    const std::vector<std::string> got = jobs();
    const std::vector<std::string> want = {
        "engine=7 kind=10 fetches=0:" + std::to_string(3 + 40 + 3 + 60 + 1),
        "engine=7 kind=10 fetches=0:" + std::to_string(43 + 3 + 60 + 1),
        "engine=7 kind=10 fetches=0:" + std::to_string(3 + 40 + 3 + 60 + 3 + 1 + 1),
    };
    EXPECT_EQ(got, want);
}

TEST_F(VaHevcPictureTest, SliceParametersAreReadInTheDisplaysLayout) {
    // Two elements of the layout before VA 1.0 (248 bytes each) are too
    // short for two VA 1.x elements (264 bytes each).
    ASSERT_EQ(vaBeginPicture(dpy, context, rt[0]), VA_STATUS_SUCCESS);
    std::vector<uint8_t> old(2 * 248);
    VABufferID id = buffer(VASliceParameterBufferType, 248, 2, old.data());
    EXPECT_EQ(vaRenderPicture(dpy, context, &id, 1), VA_STATUS_ERROR_OPERATION_FAILED);
    std::vector<VASliceParameterBufferHEVC> current(2);
    id = buffer(VASliceParameterBufferType, sizeof current[0], 2, current.data());
    EXPECT_EQ(vaRenderPicture(dpy, context, &id, 1), VA_STATUS_SUCCESS);
    // The picture must name the context's render target.
    pic.CurrPic.picture_id = rt[1];
    id = buffer(VAPictureParameterBufferType, sizeof pic, 1, &pic);
    EXPECT_EQ(vaRenderPicture(dpy, context, &id, 1), VA_STATUS_ERROR_OPERATION_FAILED);
}

TEST_F(VaHevcPictureTest, ReferencesThePictureCannotList) {
    memset(lists, 0xFF, sizeof lists);
    ASSERT_EQ(picture(0, {slice(40)}), VA_STATUS_SUCCESS);  // the first reference
    pic.slice_parsing_fields.bits.RapPicFlag = 0;
    pic.slice_parsing_fields.bits.IdrPicFlag = 0;
    // A P picture with one reference, then the same naming a surface that
    // does not exist.
    pic.ReferenceFrames[0] = {rt[0], 0, VA_PICTURE_HEVC_RPS_ST_CURR_BEFORE, {}};
    lists[0][0] = 0;
    ASSERT_EQ(picture(1, {slice(40)}, 1), VA_STATUS_SUCCESS);
    pic.ReferenceFrames[0].picture_id = 0x4123456;
    EXPECT_NE(picture(1, {slice(40)}, 1), VA_STATUS_SUCCESS);
    // Nine pictures before the current one: the set holds eight.
    for (uint32_t k = 0; k < 9; ++k) {
        pic.ReferenceFrames[k] = {rt[k], int32_t(k) - 9, VA_PICTURE_HEVC_RPS_ST_CURR_BEFORE, {}};
        lists[0][k] = uint8_t(k);
    }
    pic.CurrPic.pic_order_cnt = 0;
    EXPECT_NE(picture(9, {slice(40)}, 1), VA_STATUS_SUCCESS);
    pic.ReferenceFrames[8] = {VA_INVALID_SURFACE, 0, VA_PICTURE_HEVC_INVALID, {}};
    lists[0][8] = 0xFF;
    EXPECT_EQ(picture(9, {slice(40)}, 1), VA_STATUS_SUCCESS);
    EXPECT_EQ(jobs().size(), 3u) << "the two refused pictures went nowhere";
}

}  // namespace
