// VA contexts and the picture cycle through the real libva: which profiles
// get a context, the render-target list, buffer types the cycle accepts or
// ignores, the failures vaRenderPicture reports, the slice limit, and the
// slice parameter layouts of displays before and after VA 1.0, and pictures
// the decode device refuses.
#include <climits>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Linux/video/h264_pcm_picture.h"
#include "captured_picture.h"
#include "va_libva_fixture.h"

namespace {

class VaContextTest : public vatest::LibvaDisplay {
protected:
    VAConfigID config(VAProfile profile, VAEntrypoint entrypoint = VAEntrypointVLD) {
        VAConfigID id = VA_INVALID_ID;
        EXPECT_EQ(vaCreateConfig(dpy, profile, entrypoint, nullptr, 0, &id), VA_STATUS_SUCCESS);
        return id;
    }
    std::vector<VASurfaceID> surfaces(unsigned count, unsigned width = 176, unsigned height = 144) {
        std::vector<VASurfaceID> out(count);
        EXPECT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, width, height, out.data(), count, nullptr, 0),
                  VA_STATUS_SUCCESS);
        return out;
    }
    VABufferID buffer(VAContextID context, VABufferType type, unsigned size, unsigned count, const void* data) {
        VABufferID id = VA_INVALID_ID;
        EXPECT_EQ(vaCreateBuffer(dpy, context, type, size, count, const_cast<void*>(data), &id), VA_STATUS_SUCCESS);
        return id;
    }
};

// Every decoder the driver has gets a context; a context of such a profile
// that fails is a failure, not an unsupported profile, which is kept for the
// pairs without a convertor.
TEST_F(VaContextTest, ContextsOfTheOfferedDecodersAndTheirFailures) {
    std::vector<VASurfaceID> rt = surfaces(2);
    VAContextID context = VA_INVALID_ID;
    for (VAProfile profile : {VAProfileH264High, VAProfileHEVCMain, VAProfileHEVCMain10, VAProfileMPEG2Main,
                              VAProfileMPEG2Simple, VAProfileJPEGBaseline, VAProfileVC1Simple, VAProfileVC1Main,
                              VAProfileVC1Advanced, VAProfileMPEG4Simple, VAProfileMPEG4AdvancedSimple}) {
        ASSERT_EQ(vaCreateContext(dpy, config(profile), 176, 144, VA_PROGRESSIVE, rt.data(), 2, &context),
                  VA_STATUS_SUCCESS)
            << profile;
        EXPECT_EQ(vaDestroyContext(dpy, context), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaDestroyContext(dpy, context), VA_STATUS_ERROR_INVALID_CONTEXT);
        // A render target that names no surface fails the creation.
        const VASurfaceID bad[] = {rt[0], 0x4123456};
        EXPECT_EQ(
            vaCreateContext(dpy, config(profile), 176, 144, VA_PROGRESSIVE, const_cast<VASurfaceID*>(bad), 2, &context),
            VA_STATUS_ERROR_OPERATION_FAILED)
            << profile;
    }
    // H.264 and HEVC encoding have their convertors and devices.
    for (VAProfile profile : {VAProfileH264High, VAProfileHEVCMain, VAProfileHEVCMain10}) {
        ASSERT_EQ(vaCreateContext(dpy, config(profile, VAEntrypointEncSlice), 176, 144, 0, rt.data(), 2, &context),
                  VA_STATUS_SUCCESS)
            << profile;
        EXPECT_EQ(vaDestroyContext(dpy, context), VA_STATUS_SUCCESS);
    }
    EXPECT_EQ(vaCreateContext(dpy, config(VAProfileH264Main), 4097, 144, 0, rt.data(), 2, &context),
              VA_STATUS_ERROR_RESOLUTION_NOT_SUPPORTED);
}

// Sizes no picture has and a missing render-target list are refused before
// anything is made; a video-processing context may be 0 x 0 (gstreamer's
// filter makes it so: its sizes come from each picture's surfaces).
TEST_F(VaContextTest, ContextArgumentsThatCannotWorkAreRefused) {
    std::vector<VASurfaceID> rt = surfaces(4);
    const VAConfigID decode = config(VAProfileH264High);
    struct Case {
        int width, height;
        bool list;
        int count;
    };
    const Case refused[] = {
        {0, 144, true, 4}, {-5, 144, true, 4},   {INT_MIN, 144, true, 4}, {176, -100, true, 4},
        {176, 0, true, 4}, {176, 144, false, 4}, {176, 144, true, -1},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " count " << c.count);
        VAContextID context = VA_INVALID_ID;
        EXPECT_EQ(vaCreateContext(dpy, decode, c.width, c.height, VA_PROGRESSIVE, c.list ? rt.data() : nullptr, c.count,
                                  &context),
                  VA_STATUS_ERROR_INVALID_PARAMETER);
    }
    VAContextID context = VA_INVALID_ID;
    const VAConfigID vpp = config(VAProfileNone, VAEntrypointVideoProc);
    EXPECT_EQ(vaCreateContext(dpy, vpp, -5, 96, 0, nullptr, 0, &context), VA_STATUS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(vaCreateContext(dpy, vpp, 128, INT_MIN, 0, nullptr, 0, &context), VA_STATUS_ERROR_INVALID_PARAMETER);
    ASSERT_EQ(vaCreateContext(dpy, vpp, 0, 0, 0, nullptr, 0, &context), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroyContext(dpy, context), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroySurfaces(dpy, rt.data(), 4), VA_STATUS_SUCCESS);
}

// A config attribute type the driver does not know, even one no enum value
// names, is read as a plain word: not supported, never loaded as the enum.
TEST_F(VaContextTest, UnknownConfigAttributeTypesAreNotSupported) {
    VAConfigAttrib attrib[2];
    const uint32_t unknown = 9999;
    memcpy(&attrib[0].type, &unknown, sizeof unknown);
    attrib[0].value = 1;
    attrib[1].type = VAConfigAttribRTFormat;
    ASSERT_EQ(vaGetConfigAttributes(dpy, VAProfileH264High, VAEntrypointVLD, attrib, 2), VA_STATUS_SUCCESS);
    EXPECT_EQ(attrib[0].value, VA_ATTRIB_NOT_SUPPORTED);
    EXPECT_NE(attrib[1].value & VA_RT_FORMAT_YUV420, 0u);
    VAConfigID id = VA_INVALID_ID;
    EXPECT_EQ(vaCreateConfig(dpy, VAProfileH264High, VAEntrypointVLD, attrib, 1, &id),
              VA_STATUS_ERROR_ATTR_NOT_SUPPORTED);
    VASurfaceAttrib surfaceAttrib{};
    memcpy(&surfaceAttrib.type, &unknown, sizeof unknown);
    surfaceAttrib.value.type = VAGenericValueTypeInteger;
    VASurfaceID surface = VA_INVALID_ID;
    ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 64, &surface, 1, &surfaceAttrib, 1), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroySurfaces(dpy, &surface, 1), VA_STATUS_SUCCESS);
    VADisplayAttribute display{};
    memcpy(&display.type, &unknown, sizeof unknown);
    EXPECT_EQ(vaSetDisplayAttributes(dpy, &display, 1), VA_STATUS_ERROR_ATTR_NOT_SUPPORTED);
}

TEST_F(VaContextTest, MoreRenderTargetsThanTheListHoldsGrowIt) {
    std::vector<VASurfaceID> rt = surfaces(24);
    rt.push_back(rt[0]);  // registered twice: one entry
    VAContextID context = VA_INVALID_ID;
    ASSERT_EQ(vaCreateContext(dpy, config(VAProfileH264High), 176, 144, 0, rt.data(), int(rt.size()), &context),
              VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroyContext(dpy, context), VA_STATUS_SUCCESS);
    // A target that names no surface fails the creation.
    rt[3] = 0x4123456;
    EXPECT_NE(vaCreateContext(dpy, config(VAProfileH264High), 176, 144, 0, rt.data(), 4, &context), VA_STATUS_SUCCESS);
}

TEST_F(VaContextTest, BufferTypesTheCycleIgnoresAndTheFailuresItReports) {
    std::vector<VASurfaceID> rt = surfaces(1);
    VAContextID context = VA_INVALID_ID;
    ASSERT_EQ(vaCreateContext(dpy, config(VAProfileH264High), 176, 144, 0, rt.data(), 1, &context), VA_STATUS_SUCCESS);
    ASSERT_EQ(vaBeginPicture(dpy, context, rt[0]), VA_STATUS_SUCCESS);
    uint8_t bytes[64] = {};
    VABufferID ignored[] = {buffer(context, VABitPlaneBufferType, 16, 1, bytes),
                            buffer(context, VAProbabilityBufferType, 16, 1, bytes),
                            buffer(context, VAMacroblockParameterBufferType, 16, 1, bytes)};
    EXPECT_EQ(vaRenderPicture(dpy, context, ignored, 3), VA_STATUS_SUCCESS);
    // A picture parameter buffer too small for the VA 1.x layout fails the
    // call: the conversion's failure is reported, not dropped.
    VABufferID small = buffer(context, VAPictureParameterBufferType, 64, 1, bytes);
    EXPECT_EQ(vaRenderPicture(dpy, context, &small, 1), VA_STATUS_ERROR_OPERATION_FAILED);
    VABufferID matrix = buffer(context, VAIQMatrixBufferType, 16, 1, bytes);
    EXPECT_EQ(vaRenderPicture(dpy, context, &matrix, 1), VA_STATUS_ERROR_OPERATION_FAILED);
    VABufferID unknown = 0x8765432;
    EXPECT_EQ(vaRenderPicture(dpy, context, &unknown, 1), VA_STATUS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(vaRenderPicture(dpy, context, ignored, 0), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaRenderPicture(dpy, 0x2999999, ignored, 1), VA_STATUS_ERROR_INVALID_CONTEXT);
    EXPECT_EQ(vaBeginPicture(dpy, 0x2999999, rt[0]), VA_STATUS_ERROR_INVALID_CONTEXT);
    EXPECT_EQ(vaEndPicture(dpy, 0x2999999), VA_STATUS_ERROR_INVALID_CONTEXT);
}

TEST_F(VaContextTest, MoreSlicesThanTheLimitFailThePictureNotTheMemory) {
    std::vector<VASurfaceID> rt = surfaces(1);
    VAContextID context = VA_INVALID_ID;
    ASSERT_EQ(vaCreateContext(dpy, config(VAProfileH264High), 176, 144, 0, rt.data(), 1, &context), VA_STATUS_SUCCESS);
    ASSERT_EQ(vaBeginPicture(dpy, context, rt[0]), VA_STATUS_SUCCESS);
    // 1,030 slices in two buffers: the slice record holds 1,024.
    std::vector<VASliceParameterBufferH264> slices(515);
    for (size_t i = 0; i < slices.size(); ++i) slices[i].slice_data_size = 1;
    for (int b = 0; b < 2; ++b) {
        VABufferID id =
            buffer(context, VASliceParameterBufferType, sizeof slices[0], unsigned(slices.size()), slices.data());
        EXPECT_EQ(vaRenderPicture(dpy, context, &id, 1), VA_STATUS_SUCCESS);
    }
    EXPECT_EQ(vaEndPicture(dpy, context), VA_STATUS_ERROR_OPERATION_FAILED);
}

// One H.264 intra picture of 11 x 9 macroblocks into rt[0] of a new context,
// its one slice's data as given (none: no slice data buffer).
class VaPictureTest : public VaContextTest {
protected:
    void SetUp() override {
        VaContextTest::SetUp();
        rt_ = surfaces(1);
        ASSERT_EQ(vaCreateContext(dpy, config(VAProfileH264High), 176, 144, 0, rt_.data(), 1, &context_),
                  VA_STATUS_SUCCESS);
        pic_.CurrPic.picture_id = rt_[0];
        for (VAPictureH264& ref : pic_.ReferenceFrames) {
            ref.picture_id = VA_INVALID_SURFACE;
            ref.flags = VA_PICTURE_H264_INVALID;
        }
        pic_.picture_width_in_mbs_minus1 = 10;
        pic_.picture_height_in_mbs_minus1 = 8;
        pic_.seq_fields.bits.chroma_format_idc = 1;
        pic_.seq_fields.bits.frame_mbs_only_flag = 1;
        pic_.seq_fields.bits.direct_8x8_inference_flag = 1;
        pic_.pic_fields.bits.reference_pic_flag = 1;
    }
    VAStatus picture(uint32_t sliceBytes, const std::vector<uint8_t>& data) {
        EXPECT_EQ(vaBeginPicture(dpy, context_, rt_[0]), VA_STATUS_SUCCESS);
        VASliceParameterBufferH264 slice{};
        slice.slice_data_size = sliceBytes;
        slice.slice_type = 2;  // I
        // The flat scaling lists a player hands.
        VAIQMatrixBufferH264 matrix;
        memset(&matrix, 16, sizeof matrix);
        std::vector<VABufferID> ids = {buffer(context_, VAPictureParameterBufferType, sizeof pic_, 1, &pic_),
                                       buffer(context_, VAIQMatrixBufferType, sizeof matrix, 1, &matrix),
                                       buffer(context_, VASliceParameterBufferType, sizeof slice, 1, &slice)};
        if (!data.empty())
            ids.push_back(buffer(context_, VASliceDataBufferType, unsigned(data.size()), 1, data.data()));
        EXPECT_EQ(vaRenderPicture(dpy, context_, ids.data(), int(ids.size())), VA_STATUS_SUCCESS);
        return vaEndPicture(dpy, context_);
    }

    std::vector<VASurfaceID> rt_;
    VAContextID context_ = VA_INVALID_ID;
    VAPictureParameterBufferH264 pic_{};
};

// A picture whose slice runs past its slice data fails at its end, and so
// does the same picture sent again: the failed picture's data is not kept
// in front of the next picture's, where the slice would find room.
TEST_F(VaPictureTest, AFailedPictureLeavesNoSliceDataToTheNext) {
    std::vector<uint8_t> data = videotest::H264PcmPicture(11, 9, 60, 90, 200).bytes();
    const uint32_t size = uint32_t(data.size());
    EXPECT_EQ(picture(size, data), VA_STATUS_SUCCESS);
    EXPECT_EQ(picture(size + 36, data), VA_STATUS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(picture(size + 36, data), VA_STATUS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(picture(size, data), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaSyncSurface(dpy, rt_[0]), VA_STATUS_SUCCESS) << "the last picture decodes";
}

// An empty slice before the context ever had slice data: the slice is a
// start code, copied from nowhere.
TEST_F(VaPictureTest, AnEmptySliceBeforeAnySliceData) {
    // The driver takes the picture; the engine finds no slice in it.
    stops.expect({"slice 0: no slice NAL unit in the fetched bytes"});
    EXPECT_EQ(picture(0, {}), VA_STATUS_SUCCESS);
}

TEST_F(VaContextTest, SliceParameterArraysAreReadInTheDisplaysLayout) {
    // Two elements laid out as before VA 1.0 (2,088 bytes each) are too
    // short for two VA 1.x elements (3,128 bytes each).
    std::vector<VASurfaceID> rt = surfaces(1);
    VAContextID context = VA_INVALID_ID;
    ASSERT_EQ(vaCreateContext(dpy, config(VAProfileH264High), 176, 144, 0, rt.data(), 1, &context), VA_STATUS_SUCCESS);
    ASSERT_EQ(vaBeginPicture(dpy, context, rt[0]), VA_STATUS_SUCCESS);
    std::vector<uint8_t> old(2 * 2088);
    VABufferID id = buffer(context, VASliceParameterBufferType, 2088, 2, old.data());
    EXPECT_EQ(vaRenderPicture(dpy, context, &id, 1), VA_STATUS_ERROR_OPERATION_FAILED);
    std::vector<VASliceParameterBufferH264> current(2);
    id = buffer(context, VASliceParameterBufferType, sizeof current[0], 2, current.data());
    EXPECT_EQ(vaRenderPicture(dpy, context, &id, 1), VA_STATUS_SUCCESS);
}

// A motion-JPEG picture of ffmpeg (mpeg2_jpeg_pictures/jpeg_420.bin, the
// buffers in ffmpeg's order) reaches the GPU; the same picture with
// tables the decode device refuses (a Huffman table of three one-bit codes
// the engine's trees cannot hold; quantisation tables all zero) fails at
// vaEndPicture and sends nothing; the next good picture decodes again.
TEST_F(VaContextTest, PicturesTheDeviceRefusesFailAtTheirEnd) {
    const std::vector<CapturedBuffer> captured = capturedPicture("jpeg_420.bin");
    ASSERT_FALSE(captured.empty());
    std::vector<VASurfaceID> rt = surfaces(1);
    VAContextID context = VA_INVALID_ID;
    ASSERT_EQ(vaCreateContext(dpy, config(VAProfileJPEGBaseline), 176, 144, VA_PROGRESSIVE, rt.data(), 1, &context),
              VA_STATUS_SUCCESS);
    simGpuSetRecording(1);
    auto decode = [&](const std::function<void(uint32_t type, std::vector<uint8_t>&)>& change) {
        EXPECT_EQ(vaBeginPicture(dpy, context, rt[0]), VA_STATUS_SUCCESS);
        for (const CapturedBuffer& b : captured) {
            std::vector<uint8_t> bytes = b.bytes;
            change(b.type, bytes);
            VABufferID id =
                buffer(context, VABufferType(b.type), unsigned(bytes.size()) / b.elements, b.elements, bytes.data());
            EXPECT_EQ(vaRenderPicture(dpy, context, &id, 1), VA_STATUS_SUCCESS) << "buffer type " << b.type;
        }
        const uint32_t before = simGpuSubmissionCount();
        const VAStatus status = vaEndPicture(dpy, context);
        EXPECT_EQ(vaSyncSurface(dpy, rt[0]), VA_STATUS_SUCCESS);
        return std::make_pair(status, simGpuSubmissionCount() != before);
    };
    const auto asCaptured = [](uint32_t, std::vector<uint8_t>&) {};
    EXPECT_EQ(decode(asCaptured), std::make_pair(VA_STATUS_SUCCESS, true));
    const struct {
        const char* what;
        uint32_t type;
        std::function<void(std::vector<uint8_t>&)> change;
    } refused[] = {
        {"three codes of one bit", VAHuffmanTableBufferType,
         [](std::vector<uint8_t>& b) {
             reinterpret_cast<VAHuffmanTableBufferJPEGBaseline*>(b.data())->huffman_table[0].num_dc_codes[0] = 3;
         }},
        {"no quantisation table holds a value", VAIQMatrixBufferType,
         [](std::vector<uint8_t>& b) {
             auto* m = reinterpret_cast<VAIQMatrixBufferJPEGBaseline*>(b.data());
             memset(m->quantiser_table, 0, sizeof m->quantiser_table);
         }},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(decode([&](uint32_t type, std::vector<uint8_t>& b) {
                      if (type == r.type) r.change(b);
                  }),
                  std::make_pair(VA_STATUS_ERROR_OPERATION_FAILED, false));
        EXPECT_EQ(decode(asCaptured), std::make_pair(VA_STATUS_SUCCESS, true));
    }
    EXPECT_EQ(vaDestroyContext(dpy, context), VA_STATUS_SUCCESS);
}

// Surfaces asked for without an array to take their IDs are refused, and
// nothing is made (found by the call-sequence fuzzer: the IDs were stored
// through the null array).
TEST_F(VaContextTest, SurfacesWithoutAnArrayForTheirIdsAreRefused) {
    EXPECT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 32, nullptr, 1, nullptr, 0),
              VA_STATUS_ERROR_INVALID_PARAMETER);
    std::vector<VASurfaceID> made = surfaces(1, 64, 32);
    EXPECT_EQ(vaDestroySurfaces(dpy, made.data(), 1), VA_STATUS_SUCCESS);
}

// A picture ended, or given a buffer, on a context where no picture was ever
// begun fails with an error instead of writing into picture records that do
// not exist yet (found by the call-sequence fuzzer).
TEST_F(VaContextTest, APictureNeverBegunIsRefused) {
    std::vector<VASurfaceID> rt = surfaces(2);
    VAContextID context = VA_INVALID_ID;
    ASSERT_EQ(vaCreateContext(dpy, config(VAProfileH264High), 176, 144, VA_PROGRESSIVE, rt.data(), 2, &context),
              VA_STATUS_SUCCESS);
    VAIQMatrixBufferH264 matrix{};
    VABufferID buffer = this->buffer(context, VAIQMatrixBufferType, sizeof matrix, 1, &matrix);
    EXPECT_EQ(vaRenderPicture(dpy, context, &buffer, 1), VA_STATUS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(vaEndPicture(dpy, context), VA_STATUS_ERROR_OPERATION_FAILED);
    // Begun, the same picture goes through its steps.
    EXPECT_EQ(vaBeginPicture(dpy, context, rt[0]), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroyContext(dpy, context), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroySurfaces(dpy, rt.data(), 2), VA_STATUS_SUCCESS);
}

}  // namespace
