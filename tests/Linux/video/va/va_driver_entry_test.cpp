// The driver's exports called directly with a driver context of our own:
// version codes, which table entries each export fills, and the capability
// queries and configs behind them.
#include "platform/testsupport/build_paths.h"
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <va/va.h>
#include <va/va_backend.h>
#include <va/va_backend_vpp.h>
#include <va/va_drmcommon.h>
#include <va/va_enc_h264.h>
#include <va/va_vpp.h>

#include "Linux/video/va/va_driver_data.h"
#include "h264_nal_reader.h"
#include "Linux/video/video_sim_device.h"
#include "platform/testsupport/test_support.h"

namespace {

using InitFunc = VAStatus (*)(VADriverContextP);

void* driverLibrary() {
    static void* lib = dlopen((std::string(VANTA_LIB_DIR) + "/tovi_drv_video.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    return lib;
}

InitFunc initFunc(const char* name) { return reinterpret_cast<InitFunc>(dlsym(driverLibrary(), name)); }

// A driver context as libva builds it for a DRM display, on a render node
// of the simulated video device (the drm shim knows the node by its name).
struct Display {
    explicit Display(unsigned long displayType = VA_DISPLAY_DRM) {
        videotest::useVideoSimDevice();
        memset(&ctx, 0, sizeof ctx);
        memset(&vtable, 0, sizeof vtable);
        memset(&vpp, 0, sizeof vpp);
        ctx.vtable = &vtable;
        ctx.vtable_vpp = &vpp;
        ctx.display_type = displayType;
        drm.fd = open(dir.file("renderD128").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ctx.drm_state = &drm;
    }
    ~Display() {
        if (ctx.pDriverData != nullptr && vtable.vaTerminate != nullptr) vtable.vaTerminate(&ctx);
        close(drm.fd);
    }
    VAStatus init(const char* name) { return initFunc(name)(&ctx); }

    vanta::test::TempDir dir;
    VADriverContext ctx;
    VADriverVTable vtable;
    VADriverVTableVPP vpp;
    drm_state drm{};
};

TEST(VaDriverEntry, EveryExportStoresItsVersionAndFillsItsEntries) {
    ASSERT_NE(driverLibrary(), nullptr) << dlerror();
    struct Case {
        const char* name;
        int major, minor;
        bool surfaces2, bufferHandle, exportHandle;
    };
    const Case cases[] = {
        {"__vaDriverInit_0_32", 0, 0x32, false, false, false}, {"__vaDriverInit_0_33", 0, 0x33, false, false, false},
        {"__vaDriverInit_0_34", 0, 0x34, true, false, false},  {"__vaDriverInit_0_35", 0, 0x35, true, false, false},
        {"__vaDriverInit_0_37", 0, 0x37, true, true, false},   {"__vaDriverInit_0_38", 0, 0x38, true, true, false},
        {"__vaDriverInit_0_39", 0, 0x39, true, true, false},   {"__vaDriverInit_1_0", 1, 1, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Display d;
        ASSERT_EQ(d.init(c.name), VA_STATUS_SUCCESS);
        EXPECT_EQ(d.ctx.version_major, c.major);
        EXPECT_EQ(d.ctx.version_minor, c.minor);
        EXPECT_EQ(d.ctx.max_profiles, 25);
        EXPECT_EQ(d.ctx.max_entrypoints, 8);
        EXPECT_EQ(d.ctx.max_attributes, 10);
        EXPECT_EQ(d.ctx.max_image_formats, 7);
        EXPECT_EQ(d.ctx.max_subpic_formats, 3);
        EXPECT_EQ(d.ctx.max_display_attributes, 7);
        EXPECT_STREQ(d.ctx.str_vendor, "tovi");
        EXPECT_NE(d.ctx.pDriverData, nullptr);
        EXPECT_NE(d.vtable.vaQueryConfigProfiles, nullptr);
        EXPECT_NE(d.vtable.vaPutSurface, nullptr);
        EXPECT_EQ(d.vtable.vaQuerySurfaceError, nullptr);
        EXPECT_EQ(d.vtable.vaCreateSurfaces2 != nullptr, c.surfaces2);
        EXPECT_EQ(d.vtable.vaQuerySurfaceAttributes != nullptr, c.surfaces2);
        EXPECT_EQ(d.vpp.vaQueryVideoProcFilters != nullptr, c.surfaces2);
        EXPECT_EQ(d.vtable.vaAcquireBufferHandle != nullptr, c.bufferHandle);
        EXPECT_EQ(d.vtable.vaExportSurfaceHandle != nullptr, c.exportHandle);
        EXPECT_EQ(d.vtable.vaGetSurfaceAttributes, nullptr);
    }
}

// The display's record after initialisation: the named starting values, its
// queues and devices made, everything else 0 or null.
TEST(VaDriverEntry, TheDriverRecordStartsAsItsFieldsSay) {
    vanta::test::ScopedEnv dvb("QV_DVBMODE", nullptr);
    vanta::test::ScopedEnv hevc("HEVC_BEST_PERFORMANCE_MODE", nullptr);
    Display d;
    ASSERT_EQ(d.init("__vaDriverInit_1_0"), VA_STATUS_SUCCESS);
    const auto* r = static_cast<const qv_driver_data*>(d.ctx.pDriverData);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < QV_BUFFER_QUEUES; ++i) EXPECT_NE(r->queues[i], nullptr) << "queue " << i;
    EXPECT_NE(r->vpp_device, nullptr);
    EXPECT_NE(r->device, nullptr);
    EXPECT_EQ(r->saturation, 50);
    EXPECT_EQ(r->contrast, 50);
    const int32_t zeroes[] = {
        r->jpeg_sp,          r->brightness, r->hue, int32_t(r->background_color), r->dvb_mode, r->hevc_best_performance,
        r->decode_rt_output, r->async_mode};
    for (int32_t z : zeroes) EXPECT_EQ(z, 0);
    EXPECT_EQ(r->escape_vpp_device, nullptr);
    EXPECT_NE(r->va_version, 0u);
}

TEST(VaDriverEntry, UnknownDisplayTypesFailAndLeaveNoRecord) {
    Display d(VA_DISPLAY_GLX);
    EXPECT_EQ(d.init("__vaDriverInit_1_0"), VA_STATUS_ERROR_UNKNOWN);
    EXPECT_EQ(d.ctx.pDriverData, nullptr);
}

TEST(VaDriverEntry, ADisplayWithoutDrmDescriptorFailsAndLeavesNoRecord) {
    Display d(VA_DISPLAY_X11);  // no window back end can be reached here
    EXPECT_EQ(d.init("__vaDriverInit_1_0"), VA_STATUS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(d.ctx.pDriverData, nullptr);
}

class VaDriverQueries : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(d.init("__vaDriverInit_1_0"), VA_STATUS_SUCCESS); }
    VADriverContextP ctx() { return &d.ctx; }
    VADriverVTable& vt() { return d.vtable; }
    Display d;
};

TEST_F(VaDriverQueries, ProfilesAndEntrypoints) {
    VAProfile profiles[25];
    int count = 0;
    ASSERT_EQ(vt().vaQueryConfigProfiles(ctx(), profiles, &count), VA_STATUS_SUCCESS);
    // Every profile libva has a name for; H.264 Baseline (5) has none.
    const int expected[] = {0, 1, 2, 3, 6, 7, 13, 8, 9, 10, 12, -1, 17, 18, 15, 16};
    ASSERT_EQ(count, 16);
    for (int i = 0; i < count; ++i) EXPECT_EQ(profiles[i], expected[i]);
    EXPECT_EQ(vt().vaQueryConfigProfiles(ctx(), nullptr, &count), VA_STATUS_ERROR_INVALID_PARAMETER);

    struct Case {
        VAProfile profile;
        VAStatus status;
        std::vector<VAEntrypoint> entrypoints;
    };
    const Case cases[] = {
        {VAProfileMPEG2Main, VA_STATUS_SUCCESS, {VAEntrypointVLD}},
        {static_cast<VAProfile>(5), VA_STATUS_SUCCESS, {VAEntrypointVLD, VAEntrypointEncSlice}},  // unlisted
        {VAProfileHEVCMain10, VA_STATUS_SUCCESS, {VAEntrypointVLD, VAEntrypointEncSlice}},
        {VAProfileNone, VA_STATUS_SUCCESS, {VAEntrypointVideoProc}},
        {VAProfileMPEG4Main, VA_STATUS_ERROR_UNSUPPORTED_PROFILE, {}},
        {VAProfileVP9Profile0, VA_STATUS_ERROR_UNSUPPORTED_PROFILE, {}},
    };
    for (const Case& c : cases) {
        VAEntrypoint list[8];
        count = -1;
        EXPECT_EQ(vt().vaQueryConfigEntrypoints(ctx(), c.profile, list, &count), c.status) << c.profile;
        ASSERT_EQ(count, static_cast<int>(c.entrypoints.size()));
        for (int i = 0; i < count; ++i) EXPECT_EQ(list[i], c.entrypoints[i]);
    }
}

TEST_F(VaDriverQueries, GetConfigAttributesAnswersPerConfigKind) {
    VAConfigAttrib a[3] = {
        {VAConfigAttribRTFormat, 0}, {VAConfigAttribRateControl, 0}, {VAConfigAttribDecSliceMode, 0}};
    ASSERT_EQ(vt().vaGetConfigAttributes(ctx(), VAProfileH264High, VAEntrypointEncSlice, a, 3), VA_STATUS_SUCCESS);
    EXPECT_EQ(a[0].value, 0x20003u);
    EXPECT_EQ(a[1].value, 0x16u);
    EXPECT_EQ(a[2].value, VA_ATTRIB_NOT_SUPPORTED);
    ASSERT_EQ(vt().vaGetConfigAttributes(ctx(), VAProfileNone, VAEntrypointVideoProc, a, 3), VA_STATUS_SUCCESS);
    EXPECT_EQ(a[0].value, 0x20007u);
    EXPECT_EQ(a[1].value, VA_ATTRIB_NOT_SUPPORTED);
    ASSERT_EQ(vt().vaGetConfigAttributes(ctx(), VAProfileMPEG2Main, VAEntrypointVLD, a, 3), VA_STATUS_SUCCESS);
    EXPECT_EQ(a[0].value, 1u);
    EXPECT_EQ(vt().vaGetConfigAttributes(ctx(), VAProfileMPEG2Main, VAEntrypointEncSlice, a, 3),
              VA_STATUS_ERROR_UNSUPPORTED_ENTRYPOINT);
    EXPECT_EQ(vt().vaGetConfigAttributes(ctx(), VAProfileVP8Version0_3, VAEntrypointVLD, a, 3),
              VA_STATUS_ERROR_UNSUPPORTED_PROFILE);
}

TEST_F(VaDriverQueries, CreateConfigChecksAndStoresAttributes) {
    struct Case {
        const char* what;
        VAProfile profile;
        VAEntrypoint entrypoint;
        std::vector<VAConfigAttrib> attribs;
        VAStatus status;
        std::vector<VAConfigAttrib> stored;
    };
    const Case cases[] = {
        {"encode, none given",
         VAProfileH264High,
         VAEntrypointEncSlice,
         {},
         VA_STATUS_SUCCESS,
         {{VAConfigAttribRTFormat, 0x20003}}},
        {"encode, YUV420 given",
         VAProfileH264High,
         VAEntrypointEncSlice,
         {{VAConfigAttribRTFormat, 1}},
         VA_STATUS_SUCCESS,
         {{VAConfigAttribRTFormat, 1}}},
        {"decode, RGB32",
         VAProfileMPEG2Main,
         VAEntrypointVLD,
         {{VAConfigAttribRTFormat, VA_RT_FORMAT_RGB32}},
         VA_STATUS_ERROR_UNSUPPORTED_RT_FORMAT,
         {}},
        {"encode, packed raw",
         VAProfileH264Main,
         VAEntrypointEncSlice,
         {{VAConfigAttribEncPackedHeaders, 0x10}},
         VA_STATUS_SUCCESS,
         {{VAConfigAttribEncPackedHeaders, 0x10}, {VAConfigAttribRTFormat, 0x20003}}},
        {"encode, packed zero",
         VAProfileH264Main,
         VAEntrypointEncSlice,
         {{VAConfigAttribEncPackedHeaders, 0}},
         VA_STATUS_ERROR_INVALID_VALUE,
         {}},
        {"encode, packed 3",
         VAProfileH264Main,
         VAEntrypointEncSlice,
         {{VAConfigAttribEncPackedHeaders, 3}},
         VA_STATUS_ERROR_INVALID_VALUE,
         {}},
        {"decode, packed",
         VAProfileH264Main,
         VAEntrypointVLD,
         {{VAConfigAttribEncPackedHeaders, 0x10}},
         VA_STATUS_ERROR_INVALID_VALUE,
         {}},
        {"decode, CQP",
         VAProfileMPEG2Main,
         VAEntrypointVLD,
         {{VAConfigAttribRateControl, VA_RC_CQP}},
         VA_STATUS_ERROR_INVALID_VALUE,
         {}},
        {"decode, rate control unsupported",
         VAProfileMPEG2Main,
         VAEntrypointVLD,
         {{VAConfigAttribRateControl, VA_ATTRIB_NOT_SUPPORTED}},
         VA_STATUS_SUCCESS,
         {{VAConfigAttribRateControl, VA_ATTRIB_NOT_SUPPORTED}, {VAConfigAttribRTFormat, 1}}},
        {"slice mode",
         VAProfileMPEG2Main,
         VAEntrypointVLD,
         {{VAConfigAttribDecSliceMode, 1}},
         VA_STATUS_ERROR_ATTR_NOT_SUPPORTED,
         {}},
        {"max slices even",
         VAProfileHEVCMain,
         VAEntrypointEncSlice,
         {{VAConfigAttribEncMaxSlices, 2}},
         VA_STATUS_ERROR_INVALID_VALUE,
         {}},
        {"repeated type",
         VAProfileHEVCMain,
         VAEntrypointEncSlice,
         {{VAConfigAttribRateControl, VA_RC_CBR}, {VAConfigAttribRateControl, VA_RC_VBR}},
         VA_STATUS_SUCCESS,
         {{VAConfigAttribRateControl, VA_RC_VBR}, {VAConfigAttribRTFormat, 0x20003}}},
        {"wrong entrypoint", VAProfileNone, VAEntrypointVLD, {}, VA_STATUS_ERROR_UNSUPPORTED_ENTRYPOINT, {}},
        {"unsupported profile", VAProfileVP9Profile0, VAEntrypointVLD, {}, VA_STATUS_ERROR_UNSUPPORTED_PROFILE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<VAConfigAttrib> given = c.attribs;
        VAConfigID id = VA_INVALID_ID;
        ASSERT_EQ(vt().vaCreateConfig(ctx(), c.profile, c.entrypoint, given.empty() ? nullptr : given.data(),
                                      static_cast<int>(given.size()), &id),
                  c.status);
        if (c.status != VA_STATUS_SUCCESS) continue;
        EXPECT_EQ(id, 0x1000000u);  // every refusal gave its element back
        VAProfile profile;
        VAEntrypoint entrypoint;
        VAConfigAttrib stored[10];
        int count = 0;
        ASSERT_EQ(vt().vaQueryConfigAttributes(ctx(), id, &profile, &entrypoint, stored, &count), VA_STATUS_SUCCESS);
        EXPECT_EQ(profile, c.profile);
        EXPECT_EQ(entrypoint, c.entrypoint);
        ASSERT_EQ(count, static_cast<int>(c.stored.size()));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(stored[i].type, c.stored[i].type);
            EXPECT_EQ(stored[i].value, c.stored[i].value);
        }
        EXPECT_EQ(vt().vaDestroyConfig(ctx(), id), VA_STATUS_SUCCESS);
        EXPECT_EQ(vt().vaDestroyConfig(ctx(), id), VA_STATUS_ERROR_INVALID_CONFIG);
    }
}

TEST_F(VaDriverQueries, SurfaceAttributesPerEntrypoint) {
    struct Case {
        VAProfile profile;
        VAEntrypoint entrypoint;
        unsigned maximum, written;
    };
    const Case cases[] = {
        {VAProfileH264Main, VAEntrypointVLD, 7, 5},
        {VAProfileH264Main, VAEntrypointEncSlice, 8, 8},
        {VAProfileNone, VAEntrypointVideoProc, 12, 10},
    };
    for (const Case& c : cases) {
        VAConfigID id;
        ASSERT_EQ(vt().vaCreateConfig(ctx(), c.profile, c.entrypoint, nullptr, 0, &id), VA_STATUS_SUCCESS);
        unsigned count = 0;
        ASSERT_EQ(vt().vaQuerySurfaceAttributes(ctx(), id, nullptr, &count), VA_STATUS_SUCCESS);
        EXPECT_EQ(count, c.maximum);
        VASurfaceAttrib list[12];
        count = c.maximum - 1;
        EXPECT_EQ(vt().vaQuerySurfaceAttributes(ctx(), id, list, &count), VA_STATUS_ERROR_MAX_NUM_EXCEEDED);
        EXPECT_EQ(count, c.maximum);
        ASSERT_EQ(vt().vaQuerySurfaceAttributes(ctx(), id, list, &count), VA_STATUS_SUCCESS);
        EXPECT_EQ(count, c.written);
        EXPECT_EQ(list[0].type, VASurfaceAttribMaxWidth);
        // An encoder is offered the pictures whose coded buffer fits.
        const bool encode = c.entrypoint == VAEntrypointEncSlice;
        EXPECT_EQ(list[0].value.value.i, encode ? 2560 : 4096);
        EXPECT_EQ(list[1].value.value.i, encode ? 1600 : 2304);
        EXPECT_EQ(list[count - 1].type, VASurfaceAttribPixelFormat);
        vt().vaDestroyConfig(ctx(), id);
    }
    unsigned count = 0;
    EXPECT_EQ(vt().vaQuerySurfaceAttributes(ctx(), VA_INVALID_ID, nullptr, &count), VA_STATUS_ERROR_INVALID_CONFIG);
    EXPECT_EQ(vt().vaQuerySurfaceAttributes(ctx(), 0x1000005, nullptr, &count), VA_STATUS_ERROR_INVALID_CONFIG);
}

TEST_F(VaDriverQueries, DisplayAttributesGetAndSet) {
    VADisplayAttribute all[7];
    int count = 0;
    ASSERT_EQ(vt().vaQueryDisplayAttributes(ctx(), all, &count), VA_STATUS_SUCCESS);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(all[6].type, VADisplayAttribRenderMode);

    VADisplayAttribute a{};
    a.type = VADisplayAttribBrightness;
    a.value = 101;
    EXPECT_EQ(vt().vaSetDisplayAttributes(ctx(), &a, 1), VA_STATUS_ERROR_INVALID_PARAMETER);
    a.value = 40;
    EXPECT_EQ(vt().vaSetDisplayAttributes(ctx(), &a, 1), VA_STATUS_SUCCESS);
    a.type = VADisplayAttribRenderMode;
    a.value = 7;
    EXPECT_EQ(vt().vaSetDisplayAttributes(ctx(), &a, 1), VA_STATUS_SUCCESS);  // not settable: no effect
    a.type = VADisplayAttribRotation;
    EXPECT_EQ(vt().vaSetDisplayAttributes(ctx(), &a, 1), VA_STATUS_ERROR_ATTR_NOT_SUPPORTED);

    VADisplayAttribute get[3] = {};
    get[0].type = VADisplayAttribContrast;
    get[1].type = VADisplayAttribRenderMode;
    get[2].type = VADisplayAttribRotation;
    get[2].flags = 3;
    ASSERT_EQ(vt().vaGetDisplayAttributes(ctx(), get, 3), VA_STATUS_SUCCESS);
    EXPECT_EQ(get[0].value, 50);
    EXPECT_EQ(get[0].flags, 3u);
    EXPECT_EQ(get[1].value, VA_RENDER_MODE_LOCAL_GPU);
    EXPECT_EQ(get[2].flags, 0u);
    EXPECT_EQ(vt().vaGetDisplayAttributes(ctx(), nullptr, 1), VA_STATUS_ERROR_INVALID_PARAMETER);
}

TEST(VaDriverEntryOld, DisplayAttributesUseThePre10Records) {
    Display d;
    ASSERT_EQ(d.init("__vaDriverInit_0_39"), VA_STATUS_SUCCESS);
    int32_t records[7][5];  // type, min, max, value, flags
    memset(records, 0xAB, sizeof records);
    int count = 0;
    ASSERT_EQ(d.vtable.vaQueryDisplayAttributes(&d.ctx, reinterpret_cast<VADisplayAttribute*>(records), &count),
              VA_STATUS_SUCCESS);
    ASSERT_EQ(count, 7);
    EXPECT_EQ(records[1][0], VADisplayAttribContrast);
    EXPECT_EQ(records[1][2], 100);
    EXPECT_EQ(records[6][0], VADisplayAttribRenderMode);
    EXPECT_EQ(records[6][3], 2);
}

TEST_F(VaDriverQueries, VideoProcessingFilters) {
    VAProcFilterType filters[4];
    unsigned count = 3;
    EXPECT_EQ(d.vpp.vaQueryVideoProcFilters(ctx(), 0, filters, &count), VA_STATUS_ERROR_MAX_NUM_EXCEEDED);
    count = 4;
    ASSERT_EQ(d.vpp.vaQueryVideoProcFilters(ctx(), 0, filters, &count), VA_STATUS_SUCCESS);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(filters[3], VAProcFilterColorBalance);

    VAProcFilterCapColorBalance balance[4];
    count = 3;
    EXPECT_EQ(d.vpp.vaQueryVideoProcFilterCaps(ctx(), 0, VAProcFilterColorBalance, balance, &count),
              VA_STATUS_ERROR_MAX_NUM_EXCEEDED);
    count = 4;
    ASSERT_EQ(d.vpp.vaQueryVideoProcFilterCaps(ctx(), 0, VAProcFilterColorBalance, balance, &count), VA_STATUS_SUCCESS);
    // Entry a - 1 describes attribute a (ffmpeg reads them so).
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(unsigned(balance[i].type), i + 1) << i;
    EXPECT_EQ(balance[2].type, VAProcColorBalanceBrightness);
    EXPECT_FLOAT_EQ(balance[2].range.min_value, -100.0f);

    VAProcFilterCapDeinterlacing deint[5];
    count = 4;
    EXPECT_EQ(d.vpp.vaQueryVideoProcFilterCaps(ctx(), 0, VAProcFilterDeinterlacing, deint, &count),
              VA_STATUS_ERROR_MAX_NUM_EXCEEDED);
    EXPECT_EQ(count, 5u);
    ASSERT_EQ(d.vpp.vaQueryVideoProcFilterCaps(ctx(), 0, VAProcFilterDeinterlacing, deint, &count), VA_STATUS_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(deint[0].type, VAProcDeinterlacingBob);

    VAProcFilterCap cap;
    count = 1;
    EXPECT_EQ(d.vpp.vaQueryVideoProcFilterCaps(ctx(), 0, VAProcFilterSkinToneEnhancement, &cap, &count),
              VA_STATUS_ERROR_UNSUPPORTED_FILTER);
}

TEST_F(VaDriverQueries, ContextSizeLimitsComeBeforeTheWorkNotBuiltYet) {
    VAConfigID encode, decode;
    ASSERT_EQ(vt().vaCreateConfig(ctx(), VAProfileH264Main, VAEntrypointEncSlice, nullptr, 0, &encode), 0);
    ASSERT_EQ(vt().vaCreateConfig(ctx(), VAProfileH264Main, VAEntrypointVLD, nullptr, 0, &decode), 0);
    VAContextID context;
    EXPECT_EQ(vt().vaCreateContext(ctx(), encode, 96, 96, 0, nullptr, 0, &context),
              VA_STATUS_ERROR_RESOLUTION_NOT_SUPPORTED);
    EXPECT_EQ(vt().vaCreateContext(ctx(), decode, 4097, 2304, 0, nullptr, 0, &context),
              VA_STATUS_ERROR_RESOLUTION_NOT_SUPPORTED);
    EXPECT_EQ(vt().vaCreateContext(ctx(), 0x1000009, 64, 64, 0, nullptr, 0, &context), VA_STATUS_ERROR_INVALID_CONFIG);
    EXPECT_EQ(vt().vaCreateContext(ctx(), decode, 64, 64, 0, nullptr, 0, nullptr), VA_STATUS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(vt().vaSetImagePalette(ctx(), 0, nullptr), VA_STATUS_ERROR_UNIMPLEMENTED);
    VASurfaceStatus status;
    EXPECT_EQ(vt().vaQuerySurfaceStatus(ctx(), 0x4000000, &status), VA_STATUS_SUCCESS);
    EXPECT_EQ(status, VASurfaceReady);
}

}  // namespace

namespace {

// Before VA 1.0 buffers given to vaRenderPicture are recycled and their ids
// handed to new owners: only the owning thread releases a buffer.
TEST(VaDriverEntryOld, OnlyTheOwnerReleasesABufferBefore10) {
    Display d;
    ASSERT_EQ(d.init("__vaDriverInit_0_39"), VA_STATUS_SUCCESS);
    VABufferID id;
    ASSERT_EQ(d.vtable.vaCreateBuffer(&d.ctx, 0, VAEncMacroblockMapBufferType, 16, 1, nullptr, &id), 0);
    std::thread other([&] { EXPECT_EQ(d.vtable.vaDestroyBuffer(&d.ctx, id), VA_STATUS_SUCCESS); });
    other.join();
    VABufferType type;
    unsigned size, count;
    EXPECT_EQ(d.vtable.vaBufferInfo(&d.ctx, id, &type, &size, &count), VA_STATUS_SUCCESS);
    EXPECT_EQ(d.vtable.vaDestroyBuffer(&d.ctx, id), VA_STATUS_SUCCESS);
    EXPECT_EQ(d.vtable.vaBufferInfo(&d.ctx, id, &type, &size, &count), VA_STATUS_ERROR_INVALID_BUFFER);
}

// The filter capabilities of a display before VA 1.0, in the records of
// that version (no reserved words): the same entries at their old places.
TEST(VaDriverEntryOld, FilterCapsInThePre10Layout) {
    Display d;
    ASSERT_EQ(d.init("__vaDriverInit_0_39"), VA_STATUS_SUCCESS);
    uint32_t words[32];
    auto asFloat = [&](int i) {
        float f;
        memcpy(&f, &words[i], 4);
        return f;
    };
    memset(words, 0xEE, sizeof words);
    unsigned count = 4;
    ASSERT_EQ(d.vpp.vaQueryVideoProcFilterCaps(&d.ctx, 0, VAProcFilterColorBalance, words, &count), 0);
    EXPECT_EQ(count, 4u);
    // Four 20-byte records {type, min, max, default, step}.
    const float rows[4][5] = {{VAProcColorBalanceHue, -180.0f, 180.0f, 0.0f, 0.1f},
                              {VAProcColorBalanceSaturation, 0.0f, 10.0f, 1.0f, 0.01f},
                              {VAProcColorBalanceBrightness, -100.0f, 100.0f, 0.0f, 0.1f},
                              {VAProcColorBalanceContrast, 0.0f, 10.0f, 1.0f, 0.01f}};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(words[5 * r], uint32_t(rows[r][0])) << r;
        for (int k = 1; k < 5; ++k) EXPECT_FLOAT_EQ(asFloat(5 * r + k), rows[r][k]) << r << "," << k;
    }
    EXPECT_EQ(words[20], 0xEEEEEEEEu) << "nothing beyond the fourth record";

    memset(words, 0xEE, sizeof words);
    count = 5;
    ASSERT_EQ(d.vpp.vaQueryVideoProcFilterCaps(&d.ctx, 0, VAProcFilterDeinterlacing, words, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(words[0], uint32_t(VAProcDeinterlacingBob));  // 4-byte records
    EXPECT_EQ(words[1], uint32_t(VAProcDeinterlacingMotionAdaptive));
    EXPECT_EQ(words[2], 0xEEEEEEEEu);
    count = 4;
    EXPECT_EQ(d.vpp.vaQueryVideoProcFilterCaps(&d.ctx, 0, VAProcFilterDeinterlacing, words, &count),
              VA_STATUS_ERROR_MAX_NUM_EXCEEDED);
    EXPECT_EQ(count, 5u);

    memset(words, 0xEE, sizeof words);
    count = 1;
    ASSERT_EQ(d.vpp.vaQueryVideoProcFilterCaps(&d.ctx, 0, VAProcFilterSharpening, words, &count), 0);
    EXPECT_FLOAT_EQ(asFloat(1), 1.0f);  // one 16-byte range {0, 1, 0, 1}
    EXPECT_FLOAT_EQ(asFloat(3), 1.0f);
    EXPECT_EQ(words[4], 0xEEEEEEEEu);
    count = 3;
    EXPECT_EQ(d.vpp.vaQueryVideoProcFilterCaps(&d.ctx, 0, VAProcFilterColorBalance, words, &count),
              VA_STATUS_ERROR_MAX_NUM_EXCEEDED);
    EXPECT_EQ(d.vpp.vaQueryVideoProcFilterCaps(&d.ctx, 0, VAProcFilterSkinToneEnhancement, words, &count),
              VA_STATUS_ERROR_UNSUPPORTED_FILTER);
}

// The image records of a display before VA 1.0 have no reserved words.
TEST(VaDriverEntryOld, ImageFormatsInThePre10Layout) {
    Display d;
    ASSERT_EQ(d.init("__vaDriverInit_0_39"), VA_STATUS_SUCCESS);
    uint32_t words[7 * 8 + 8];
    memset(words, 0xEE, sizeof words);
    int count = 0;
    ASSERT_EQ(d.vtable.vaQueryImageFormats(&d.ctx, reinterpret_cast<VAImageFormat*>(words), &count), 0);
    ASSERT_EQ(count, 7);
    EXPECT_EQ(words[0], uint32_t(VA_FOURCC_NV12));
    EXPECT_EQ(words[8], uint32_t(VA_FOURCC_AYUV));  // the next record 32 bytes on
    EXPECT_EQ(words[6 * 8], uint32_t(VA_FOURCC_P010));
    EXPECT_EQ(words[7 * 8], 0xEEEEEEEEu);  // nothing written beyond
}

// A display before VA 1.0 reads slice parameter arrays with the element
// size of that layout, 2,088 bytes, and releases rendered buffers at once.
TEST(VaDriverEntryOld, SliceParametersInThePre10Layout) {
    Display d;
    ASSERT_EQ(d.init("__vaDriverInit_0_39"), VA_STATUS_SUCCESS);
    VAConfigID config;
    ASSERT_EQ(d.vtable.vaCreateConfig(&d.ctx, VAProfileH264High, VAEntrypointVLD, nullptr, 0, &config), 0);
    VASurfaceID surface;
    ASSERT_EQ(d.vtable.vaCreateSurfaces(&d.ctx, 176, 144, VA_RT_FORMAT_YUV420, 1, &surface), 0);
    VAContextID context;
    ASSERT_EQ(d.vtable.vaCreateContext(&d.ctx, config, 176, 144, 0, &surface, 1, &context), 0);
    ASSERT_EQ(d.vtable.vaBeginPicture(&d.ctx, context, surface), 0);
    std::vector<uint8_t> slices(2 * 2088);
    VABufferID id;
    ASSERT_EQ(d.vtable.vaCreateBuffer(&d.ctx, context, VASliceParameterBufferType, 2088, 2, slices.data(), &id), 0);
    EXPECT_EQ(d.vtable.vaRenderPicture(&d.ctx, context, &id, 1), VA_STATUS_SUCCESS);
    // An element shorter than the layout's fails the call.
    ASSERT_EQ(d.vtable.vaCreateBuffer(&d.ctx, context, VASliceParameterBufferType, 1000, 1, slices.data(), &id), 0);
    EXPECT_EQ(d.vtable.vaRenderPicture(&d.ctx, context, &id, 1), VA_STATUS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(d.vtable.vaDestroyContext(&d.ctx, context), VA_STATUS_SUCCESS);
}

// The H.264 encoder's records on displays before VA 1.0. Before VA 0.34
// libva hands the encoder records of its own (byte offsets below; libva no
// longer declares them), and a picture smaller than its macroblocks is
// cropped to the input's size. From VA 0.34 to 0.39 the picture record's
// fields after its 17 pictures lie 272 bytes nearer its start (16 bytes a
// picture). Both ask for the same stream headers.
TEST(VaDriverEntryOld, H264EncodeReadsTheRecordsOfItsVersion) {
    constexpr int kWidth = 176, kHeight = 136;  // 11 x 9 macroblocks, the last row half used
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); };
    for (const char* init : {"__vaDriverInit_0_33", "__vaDriverInit_0_39"}) {
        SCOPED_TRACE(init);
        Display d;
        ASSERT_EQ(d.init(init), VA_STATUS_SUCCESS);
        VAConfigID config;
        ASSERT_EQ(d.vtable.vaCreateConfig(&d.ctx, VAProfileH264High, VAEntrypointEncSlice, nullptr, 0, &config), 0);
        VASurfaceID surfaces[2];
        ASSERT_EQ(d.vtable.vaCreateSurfaces(&d.ctx, kWidth, kHeight, VA_RT_FORMAT_YUV420, 2, surfaces), 0);
        VAContextID context;
        ASSERT_EQ(d.vtable.vaCreateContext(&d.ctx, config, kWidth, kHeight, 0, surfaces, 2, &context), 0);
        VABufferID coded;
        ASSERT_EQ(d.vtable.vaCreateBuffer(&d.ctx, context, VAEncCodedBufferType, 64 * 1024, 1, nullptr, &coded), 0);
        std::vector<uint8_t> seq, pic, slice;
        if (strcmp(init, "__vaDriverInit_0_33") == 0) {
            seq.assign(48, 0);
            pic.assign(12, 0);
            slice.assign(12, 0);
            seq[1] = 31;                        // level
            put32(seq, 12, 1);                  // reference frames
            put32(seq, 16, 11);                 // width in macroblocks
            put32(seq, 20, 9);                  // height in macroblocks
            put32(seq, 28, 25);                 // frames per second
            put32(seq, 32, 28);                 // initial QP
            seq[44] = 1;                        // VUI
            put32(pic, 0, VA_INVALID_SURFACE);  // reference
            put32(pic, 4, surfaces[1]);         // reconstructed picture
            put32(pic, 8, coded);
            put32(slice, 8, 1);  // an intra slice
        } else {
            VAEncSequenceParameterBufferH264 sq{};
            sq.level_idc = 31;
            sq.max_num_ref_frames = 1;
            sq.picture_width_in_mbs = 11;
            sq.picture_height_in_mbs = 9;
            sq.seq_fields.bits.frame_mbs_only_flag = 1;
            sq.seq_fields.bits.direct_8x8_inference_flag = 1;
            sq.frame_cropping_flag = 1;
            sq.frame_crop_bottom_offset = 4;
            sq.vui_parameters_present_flag = 1;
            sq.vui_fields.bits.timing_info_present_flag = 1;
            sq.num_units_in_tick = 1;
            sq.time_scale = 50;
            const auto* q = reinterpret_cast<const uint8_t*>(&sq);
            seq.assign(q, q + sizeof sq);
            VAEncPictureParameterBufferH264 p{};
            p.CurrPic.picture_id = surfaces[1];
            p.coded_buf = coded;
            p.pic_init_qp = 28;
            p.pic_fields.bits.idr_pic_flag = 1;
            p.pic_fields.bits.deblocking_filter_control_present_flag = 1;
            const auto* b = reinterpret_cast<const uint8_t*>(&p);
            const size_t tail = offsetof(VAEncPictureParameterBufferH264, coded_buf);
            pic.assign(sizeof p - 272, 0);
            memcpy(pic.data(), b, 20);  // CurrPic in the 20-byte form
            memcpy(pic.data() + tail - 272, b + tail, sizeof p - tail);
            VAEncSliceParameterBufferH264 sl{};
            sl.num_macroblocks = 99;
            sl.slice_type = 2;
            for (VAPictureH264& r : sl.RefPicList0) r.picture_id = VA_INVALID_SURFACE;
            const auto* c = reinterpret_cast<const uint8_t*>(&sl);
            slice.assign(c, c + sizeof sl);
        }
        ASSERT_EQ(d.vtable.vaBeginPicture(&d.ctx, context, surfaces[0]), 0);
        for (auto [type, bytes] :
             {std::pair<VABufferType, std::vector<uint8_t>*>{VAEncSequenceParameterBufferType, &seq},
              {VAEncPictureParameterBufferType, &pic},
              {VAEncSliceParameterBufferType, &slice}}) {
            VABufferID id;
            ASSERT_EQ(d.vtable.vaCreateBuffer(&d.ctx, context, type, unsigned(bytes->size()), 1, bytes->data(), &id),
                      0);
            ASSERT_EQ(d.vtable.vaRenderPicture(&d.ctx, context, &id, 1), VA_STATUS_SUCCESS) << type;
        }
        ASSERT_EQ(d.vtable.vaEndPicture(&d.ctx, context), VA_STATUS_SUCCESS);
        ASSERT_EQ(d.vtable.vaSyncSurface(&d.ctx, surfaces[0]), VA_STATUS_SUCCESS);
        void* mapped = nullptr;
        ASSERT_EQ(d.vtable.vaMapBuffer(&d.ctx, coded, &mapped), VA_STATUS_SUCCESS);
        const auto* segment = static_cast<VACodedBufferSegment*>(mapped);
        ASSERT_NE(segment, nullptr);
        const auto* bytes = static_cast<const uint8_t*>(segment->buf);
        const auto nals = vatest::nalUnits(std::vector<uint8_t>(bytes, bytes + segment->size));
        EXPECT_EQ(d.vtable.vaUnmapBuffer(&d.ctx, coded), VA_STATUS_SUCCESS);
        ASSERT_EQ(nals.size(), 3u);
        vatest::Reader sps(nals[0]);
        EXPECT_EQ(sps.u(32), 0x4764001Fu);  // SPS, High profile, level 3.1
        EXPECT_EQ(sps.ue(), 0u);            // seq_parameter_set_id
        EXPECT_EQ(sps.ue(), 1u);            // chroma_format_idc
        sps.ue(), sps.ue(), sps.u(2);       // bit depths, bypass, scaling matrix
        EXPECT_EQ(sps.ue(), 0u);            // log2_max_frame_num_minus4
        EXPECT_EQ(sps.ue(), 0u);            // pic_order_cnt_type
        EXPECT_EQ(sps.ue(), 8u);            // log2_max_pic_order_cnt_lsb_minus4
        EXPECT_EQ(sps.ue(), 1u);            // max_num_ref_frames
        EXPECT_EQ(sps.u(1), 0u);            // gaps
        EXPECT_EQ(sps.ue(), 10u);           // pic_width_in_mbs_minus1
        EXPECT_EQ(sps.ue(), 8u);            // pic_height_in_map_units_minus1
        EXPECT_EQ(sps.u(1), 1u);            // frame_mbs_only_flag
        EXPECT_EQ(sps.u(1), 1u);            // direct_8x8_inference_flag
        EXPECT_EQ(sps.u(1), 1u);            // frame_cropping_flag: 136 of 144 rows
        EXPECT_EQ(sps.ue(), 0u);            // left
        EXPECT_EQ(sps.ue(), 0u);            // right: the width is whole macroblocks
        EXPECT_EQ(sps.ue(), 0u);            // top
        EXPECT_EQ(sps.ue(), 4u);            // bottom: 8 rows in units of two
        EXPECT_EQ(sps.u(1), 1u);            // vui_parameters_present_flag
        EXPECT_EQ(sps.u(4), 0u);
        EXPECT_EQ(sps.u(1), 1u);    // timing_info_present_flag
        EXPECT_EQ(sps.u(32), 1u);   // num_units_in_tick
        EXPECT_EQ(sps.u(32), 50u);  // time_scale: two ticks a frame at 25 frames per second
        EXPECT_EQ(sps.u(1), 0u);
        EXPECT_EQ(sps.u(4), 0u);
        EXPECT_TRUE(sps.trailing());
        vatest::Reader pps(nals[1]);
        EXPECT_EQ(pps.u(8), 0x48u);
        pps.ue(), pps.ue(), pps.u(2), pps.ue(), pps.ue(), pps.ue();
        EXPECT_EQ(pps.u(3), 0u);  // no weighted prediction
        EXPECT_EQ(pps.se(), 2);   // pic_init_qp_minus26
        pps.se(), pps.se();
        EXPECT_EQ(pps.u(1), 1u);  // deblocking_filter_control_present_flag
        EXPECT_EQ(nals[2].at(0), 0x45) << "an IDR slice";
        // A record that ends before the fields read is refused: the old one
        // a byte short, the 0.x one before its picture flags.
        const unsigned shortBytes =
            pic.size() == 12 ? 11u : unsigned(offsetof(VAEncPictureParameterBufferH264, pic_fields) - 272);
        ASSERT_EQ(d.vtable.vaBeginPicture(&d.ctx, context, surfaces[0]), 0);
        VABufferID id;
        ASSERT_EQ(
            d.vtable.vaCreateBuffer(&d.ctx, context, VAEncPictureParameterBufferType, shortBytes, 1, pic.data(), &id),
            0);
        EXPECT_NE(d.vtable.vaRenderPicture(&d.ctx, context, &id, 1), VA_STATUS_SUCCESS);
        EXPECT_EQ(d.vtable.vaDestroyContext(&d.ctx, context), VA_STATUS_SUCCESS);
    }
}

}  // namespace
