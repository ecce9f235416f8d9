// The extension table, the GL_EXTENSIONS string, and the extension switch
// per API, version and workaround code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gl/dri/context_caps.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_extensions.h"
#include "gl/dri/gl_limits.h"

namespace {

struct ContextDeleter {
    void operator()(GLContext* c) const {
        free(const_cast<char*>(c->limits.extensions));
        free(c);
    }
};
using ContextPtr = std::unique_ptr<GLContext, ContextDeleter>;

ContextPtr context(int32_t api, int32_t major, int32_t minor, int32_t code) {
    ContextPtr c(static_cast<GLContext*>(calloc(1, sizeof(GLContext))));
    c->api = api;
    c->major = major;
    c->minor = minor;
    c->workaroundCode = code;
    return c;
}

class ExtensionTableTest : public ::testing::Test {};

TEST_F(ExtensionTableTest, RecordsKnowTheirPlaceAndTheTerminatorHasNoName) {
    const ExtensionRecord* t = extensionTable();
    EXPECT_STREQ(t[0].name, "WGL_ARB_extensions_string");
    EXPECT_STREQ(t[3].name, "GL_ARB_framebuffer_object");
    EXPECT_STREQ(t[135].name, "GL_ARB_multitexture");
    EXPECT_STREQ(t[303].name, "GL_KHR_no_error");
    // The GL ES 1.x records follow the fixed ones, then the records of
    // extensions a desktop version made core.
    EXPECT_EQ(kFixedExtensionCount, 304u);
    EXPECT_STREQ(t[kFixedExtensionCount].name, "GL_OES_draw_texture");
    EXPECT_STREQ(t[kCoreExtensionFirst].name, "GL_ARB_shading_language_420pack");
    EXPECT_EQ(extCoreVersion(kCoreExtensionFirst - 1), 0u);
    EXPECT_EQ(extCoreVersion(kCoreExtensionFirst), 42u);
    EXPECT_EQ(t[kExtensionCount].index, kExtensionCount);
    EXPECT_EQ(t[kExtensionCount].name, nullptr);
    EXPECT_EQ(extCoreVersion(kExtensionCount), 0u);
    for (uint32_t i = 0; i < kExtensionCount; ++i) {
        EXPECT_EQ(t[i].index, i);
        EXPECT_EQ(t[i].unusedA, -1);
        EXPECT_EQ(t[i].unusedB, -1);
        EXPECT_EQ(extFindByName(t[i].name), &t[i]) << t[i].name;  // names are unique
    }
}

TEST_F(ExtensionTableTest, NothingEnabledGivesAnEmptyString) {
    auto c = context(kApiCompat, 4, 5, kWorkaroundNone);
    ASSERT_TRUE(extBuildString(c.get()));
    EXPECT_STREQ(c->limits.extensions, "");
    EXPECT_EQ(c->limits.extensionCount, 0);
    EXPECT_EQ(extNthEnabled(c.get(), 0), kExtensionCount);
}

TEST_F(ExtensionTableTest, StringListsEnabledNamesEachFollowedByABlank) {
    auto c = context(kApiCompat, 4, 5, kWorkaroundNone);
    extSetRange(&c->extensions, 3, 3, true);
    extSetRange(&c->extensions, 5, 5, true);
    ASSERT_TRUE(extBuildString(c.get()));
    EXPECT_STREQ(c->limits.extensions, "GL_ARB_framebuffer_object GL_ARB_vertex_array_object ");
    EXPECT_EQ(c->limits.extensionCount, 2);
    EXPECT_EQ(extNthEnabled(c.get(), 0), 3u);
    EXPECT_EQ(extNthEnabled(c.get(), 1), 5u);
    EXPECT_EQ(extNthEnabled(c.get(), 2), kExtensionCount);
    // Enabling later does not change a string already made.
    extSetEnabled(&c->extensions, "GL_ARB_sync", true);
    EXPECT_STREQ(c->limits.extensions, "GL_ARB_framebuffer_object GL_ARB_vertex_array_object ");
}

// The compatibility record is named to compatibility contexts only; a
// core-profile context lists the others and still sees the record enabled.
TEST_F(ExtensionTableTest, ACoreProfileContextDoesNotNameTheCompatibilityExtension) {
    auto compat = context(kApiCompat, 4, 5, kWorkaroundNone);
    auto core = context(kApiCore, 4, 5, kWorkaroundNone);
    auto late = context(kApiCore, 4, 5, kWorkaroundNone);
    for (GLContext* c : {compat.get(), core.get(), late.get()}) {
        extSetEnabled(&c->extensions, "GL_ARB_compatibility", true);
        extSetEnabled(&c->extensions, "GL_ARB_sync", true);
    }
    core->coreProfile = 1;
    ASSERT_TRUE(extBuildString(compat.get()));
    ASSERT_TRUE(extBuildString(core.get()));
    EXPECT_STREQ(compat->limits.extensions, "GL_ARB_sync GL_ARB_compatibility ");
    EXPECT_EQ(compat->limits.extensionCount, 2);
    EXPECT_EQ(extNthEnabled(compat.get(), 1), kExtArbCompatibility);
    EXPECT_STREQ(core->limits.extensions, "GL_ARB_sync ");
    EXPECT_EQ(core->limits.extensionCount, 1);
    EXPECT_STREQ(extensionTable()[extNthEnabled(core.get(), 0)].name, "GL_ARB_sync");
    EXPECT_EQ(extNthEnabled(core.get(), 1), kExtensionCount);
    EXPECT_EQ(extIsEnabled(core.get(), "GL_ARB_compatibility"), 1);

    // A context learns its profile after its string was made: the name
    // leaves the string then.
    ASSERT_TRUE(extBuildString(late.get()));
    EXPECT_STREQ(late->limits.extensions, "GL_ARB_sync GL_ARB_compatibility ");
    extDropCompatibilityName(late.get());
    EXPECT_STREQ(late->limits.extensions, "GL_ARB_sync GL_ARB_compatibility ") << "not core yet";
    late->coreProfile = 1;
    extDropCompatibilityName(late.get());
    EXPECT_STREQ(late->limits.extensions, "GL_ARB_sync ");
    EXPECT_EQ(late->limits.extensionCount, 1);
}

TEST_F(ExtensionTableTest, NamesCompareExactly) {
    auto c = context(kApiCompat, 4, 5, kWorkaroundNone);
    extSetEnabled(&c->extensions, "GL_ARB_sync", true);
    EXPECT_EQ(extIsEnabled(c.get(), "GL_ARB_sync"), 1);
    EXPECT_EQ(extIsEnabled(c.get(), "GL_arb_sync"), 0);
    EXPECT_EQ(extIsEnabled(c.get(), "GL_ARB_syn"), 0);
    EXPECT_EQ(extIsEnabled(c.get(), nullptr), 0);
    EXPECT_EQ(extIsEnabled(nullptr, "GL_ARB_sync"), 0);
    EXPECT_EQ(extFindByName("GL_NO_such_extension"), nullptr);
}

// One row per context kind: what the switch leaves enabled (true) or
// disabled (false).
TEST_F(ExtensionTableTest, SwitchByApiVersionAndWorkaroundCode) {
    struct Case {
        const char* what;
        int32_t api, major, minor, code;
        std::vector<std::pair<const char*, bool>> expect;
    };
    const Case cases[] = {
        {"desktop compatibility 4.5",
         kApiCompat,
         4,
         5,
         kWorkaroundNone,
         {{"GL_ARB_framebuffer_object", true},
          {"GL_ARB_compatibility", true},
          {"GL_KHR_texture_compression_astc_hdr", false},
          {"GL_KHR_texture_compression_astc_sliced_3d", false},
          {"GL_OES_texture_compression_astc", false},
          {"GL_OES_EGL_image", true},
          {"GL_KHR_no_error", true},
          {"GL_ARB_pipeline_statistics_query", false},
          {"WGL_EXT_swap_control", false},
          {"GLX_ARB_vertex_buffer_object", false},
          {"GL_OES_vertex_half_float", false},
          {"GL_ATI_fragment_shader", false},
          {"GL_EXT_transform_feedback", false},
          {"GL_NV_primitive_restart", false},
          {"GL_EXT_tessellation_shader", false},
          {"GL_OES_read_format", true},
          {"GL_EXT_bindable_uniform", false},
          {"GL_EXT_depth_bounds_test", false}}},
        {"desktop with workaround code 22",
         kApiCore,
         4,
         5,
         22,
         {{"GL_NV_primitive_restart", true}, {"GL_ARB_direct_state_access", true}}},
        {"GL ES 3.2",
         kApiGles2,
         3,
         2,
         kWorkaroundNone,
         {{"GL_ARB_framebuffer_object", false},
          {"GL_ARB_compatibility", false},
          {"GL_OES_draw_texture", false},
          {"GL_OES_read_format", false},
          {"GL_OES_vertex_half_float", true},
          {"GL_OES_stencil1", false},
          {"GL_QV_player_interface", false},
          {"GL_EXT_tessellation_shader", true},
          {"GL_OES_geometry_shader", false},
          {"GL_OES_texture_cube_map_array", false},
          {"GL_EXT_texture_cube_map_array", true},
          {"GL_KHR_texture_compression_astc_ldr", true},
          {"GL_KHR_texture_compression_astc_hdr", true},
          {"GL_KHR_texture_compression_astc_sliced_3d", true},
          {"GL_OES_texture_compression_astc", true},
          {"GL_EXT_geometry_shader", true},
          {"GL_OES_EGL_image", true},
          {"GL_EXT_texture_storage", true},
          // The switch's shared steps give these to every API; only the
          // ARB names leave a GL ES set.
          {"GL_EXT_histogram", true},
          {"GL_EXT_convolution", true},
          {"GL_EXT_compiled_vertex_array", true},
          {"GL_NV_vdpau_interop", true},
          {"GL_EXT_bindable_uniform", false}}},
        // The 3D textures of GL_OES_texture_3D take ASTC slices (the HDR
        // extension implies them); volume blocks wait for GL ES 3.0.
        {"GL ES 2.0",
         kApiGles2,
         2,
         0,
         kWorkaroundNone,
         {{"GL_KHR_texture_compression_astc_ldr", true},
          {"GL_KHR_texture_compression_astc_hdr", true},
          {"GL_KHR_texture_compression_astc_sliced_3d", true},
          {"GL_OES_texture_compression_astc", false}}},
        {"GL ES 3.1 with code 8",
         kApiGles2,
         3,
         1,
         8,
         {{"GL_EXT_geometry_shader", true},
          {"GL_OES_geometry_shader", true},
          {"GL_EXT_tessellation_shader", false},
          {"GL_EXT_texture_storage", false},
          {"GL_EXT_draw_buffers_indexed", false}}},
        {"GL ES 3.0 with code 8",
         kApiGles2,
         3,
         0,
         8,
         {{"GL_EXT_geometry_shader", false}, {"GL_OES_geometry_shader", false}}},
        {"GL ES 3.0 with code 7 keeps the geometry extensions",
         kApiGles2,
         3,
         0,
         7,
         {{"GL_OES_geometry_shader", true},
          {"GL_OES_texture_cube_map_array", true},
          {"GL_EXT_tessellation_shader", false}}},
        {"GL ES 1.1",
         kApiGles1,
         1,
         1,
         kWorkaroundNone,
         {{"GL_OES_vertex_half_float", true},
          {"GL_ARB_multitexture", false},
          {"GL_OES_matrix_palette", false},
          {"GL_OES_draw_texture", true},
          {"GL_OES_query_matrix", true},
          {"GL_OES_point_sprite", true},
          {"GL_OES_fixed_point", true},
          {"GL_OES_read_format", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ctx = context(c.api, c.major, c.minor, c.code);
        hwctxSwitchExtensions(ctx.get());
        for (const auto& [name, on] : c.expect) EXPECT_EQ(extIsEnabled(ctx.get(), name), on ? 1 : 0) << name;
    }
}

// Each context keeps the set it was made with: a GL ES context made after a
// desktop one leaves the desktop one's set, string and checks as they were,
// and a desktop context made after a GL ES one takes nothing from it.
TEST_F(ExtensionTableTest, AContextsSetIsItsOwnWhateverIsMadeAfterIt) {
    auto desktop = context(kApiCore, 4, 5, kWorkaroundNone);
    desktop->coreProfile = 1;
    ASSERT_TRUE(hwctxSwitchAndBuildExtensions(desktop.get()));
    const std::string before = desktop->limits.extensions;
    const int32_t countBefore = desktop->limits.extensionCount;
    ASSERT_NE(before.find("GL_ARB_sync "), std::string::npos);

    auto es = context(kApiGles2, 3, 2, kWorkaroundNone);
    ASSERT_TRUE(hwctxSwitchAndBuildExtensions(es.get()));
    EXPECT_EQ(std::string(es->limits.extensions).find("GL_ARB_"), std::string::npos);
    EXPECT_EQ(extIsEnabled(es.get(), "GL_ARB_sync"), 0);
    EXPECT_EQ(extIsEnabled(es.get(), "GL_OES_vertex_half_float"), 1);

    EXPECT_EQ(desktop->limits.extensions, before);
    EXPECT_EQ(desktop->limits.extensionCount, countBefore);
    EXPECT_EQ(extIsEnabled(desktop.get(), "GL_ARB_sync"), 1);
    EXPECT_EQ(extIsEnabled(desktop.get(), "GL_ARB_vertex_array_object"), 1);
    EXPECT_EQ(extIsEnabled(desktop.get(), "GL_ARB_compatibility"), 1);
    EXPECT_STREQ(extensionTable()[extNthEnabled(desktop.get(), 0)].name, before.substr(0, before.find(' ')).c_str());

    auto later = context(kApiCompat, 4, 5, kWorkaroundNone);
    hwctxSwitchExtensions(later.get());
    EXPECT_EQ(extIsEnabled(later.get(), "GL_ARB_sync"), 1);
    EXPECT_EQ(extIsEnabled(later.get(), "GL_ARB_depth_buffer_float"), 1);
    EXPECT_EQ(extIsEnabled(later.get(), "GL_OES_vertex_half_float"), 0);  // the GL ES context's own
    EXPECT_EQ(extIsEnabled(later.get(), "GL_ARB_shader_bit_encoding"), 0);
}

// An appended record is named by a desktop context whose device reports
// the version that made its functionality core, and by a GL ES context of
// at least the record's GL ES version, whichever context switched the table
// before.
TEST_F(ExtensionTableTest, AppendedRecordsFollowTheVersionTheDeviceReports) {
    struct Case {
        const char* what;
        int32_t api;
        uint8_t major, minor;        // the device's
        int32_t ctxMajor, ctxMinor;  // the context's
        std::vector<std::pair<const char*, bool>> expect;
    };
    const Case cases[] = {
        {"compatibility 4.5",
         kApiCompat,
         4,
         5,
         3,
         0,
         {{"GL_ARB_shading_language_420pack", true},
          {"GL_ARB_clear_texture", true},
          {"GL_KHR_debug", true},
          {"GL_EXT_buffer_storage", false},
          {"GL_OES_draw_elements_base_vertex", false},
          {"GL_EXT_texture_compression_bptc", false},
          {"GL_AMD_shader_trinary_minmax", true},
          {"GL_ARB_robustness", true},
          {"GL_ARB_ES3_1_compatibility", true},
          {"GL_EXT_clear_texture", false}}},
        {"GL ES 3.2 after a desktop context",
         kApiGles2,
         4,
         5,
         3,
         2,
         {{"GL_ARB_shading_language_420pack", false},
          {"GL_ARB_clear_texture", false},
          {"GL_KHR_debug", true},
          {"GL_EXT_buffer_storage", true},
          {"GL_OES_draw_elements_base_vertex", true}}},
        {"GL ES 3.0",
         kApiGles2,
         4,
         5,
         3,
         0,
         {{"GL_KHR_debug", true},
          {"GL_EXT_buffer_storage", false},
          {"GL_EXT_texture_compression_bptc", true},
          {"GL_EXT_base_instance", true},
          {"GL_OES_texture_view", false},
          {"GL_OES_viewport_array", false},
          {"GL_EXT_clear_texture", false}}},
        // The GL ES forms of desktop records: from the GL ES version each
        // extension is written against, never in a desktop context.
        {"GL ES 2.0",
         kApiGles2,
         4,
         5,
         2,
         0,
         {{"GL_EXT_blend_func_extended", true},
          {"GL_NV_read_depth", true},
          {"GL_NV_read_stencil", true},
          {"GL_NV_read_depth_stencil", true},
          {"GL_EXT_base_instance", false},
          {"GL_EXT_render_snorm", false},
          {"GL_EXT_texture_compression_bptc", false}}},
        {"GL ES 3.1",
         kApiGles2,
         4,
         5,
         3,
         1,
         {{"GL_OES_texture_view", true},
          {"GL_EXT_texture_view", true},
          {"GL_OES_viewport_array", true},
          {"GL_EXT_render_snorm", true},
          {"GL_EXT_clear_texture", true},
          {"GL_AMD_shader_trinary_minmax", false},
          {"GL_ARB_ES3_1_compatibility", false},
          {"GL_ARB_viewport_array", false}}},
        {"compatibility 4.5 without the GL ES forms",
         kApiCompat,
         4,
         5,
         4,
         5,
         {{"GL_EXT_blend_func_extended", false},
          {"GL_OES_texture_view", false},
          {"GL_OES_viewport_array", false},
          {"GL_NV_read_depth", false},
          {"GL_ARB_viewport_array", true}}},
        {"GL ES 1.1", kApiGles1, 4, 5, 1, 1, {{"GL_KHR_debug", false}, {"GL_OES_draw_elements_base_vertex", false}}},
        {"core 4.3",
         kApiCore,
         4,
         3,
         3,
         0,
         {{"GL_ARB_shading_language_420pack", true},
          {"GL_ARB_clear_texture", false},
          {"GL_KHR_debug", true},
          {"GL_ARB_robustness", false},
          {"GL_ARB_ES3_1_compatibility", false}}},
        {"core 4.1",
         kApiCore,
         4,
         1,
         3,
         0,
         {{"GL_ARB_shading_language_420pack", false}, {"GL_ARB_clear_texture", false}, {"GL_KHR_debug", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLDevice device{};
        device.glMajor = c.major;
        device.glMinor = c.minor;
        // The context asks for less than the device reports: the device's
        // version decides.
        auto ctx = context(c.api, c.ctxMajor, c.ctxMinor, kWorkaroundNone);
        ctx->services.device = &device;
        hwctxSwitchExtensions(ctx.get());
        for (const auto& [name, on] : c.expect) EXPECT_EQ(extIsEnabled(ctx.get(), name), on ? 1 : 0) << name;
        ASSERT_TRUE(extBuildString(ctx.get()));
        for (const auto& [name, on] : c.expect)
            EXPECT_EQ(strstr(ctx->limits.extensions, (std::string(name) + " ").c_str()) != nullptr, on) << name;
    }
    // Without a device no version is reported and nothing appended is named.
    auto bare = context(kApiCompat, 4, 5, kWorkaroundNone);
    hwctxSwitchExtensions(bare.get());
    EXPECT_EQ(extIsEnabled(bare.get(), "GL_ARB_shading_language_420pack"), 0);
}

TEST(WorkaroundCode, ChipFirstThenApplication) {
    struct Case {
        uint32_t chip, app;
        int32_t code;
    };
    const Case cases[] = {
        {36, 67, 8}, {37, 63, 7}, {41, 95, 5}, {36, 73, 24}, {52, 67, 24},  {52, 0, 24}, {31, 0, 3},
        {49, 96, 6}, {56, 0, 0},  {65, 0, 22}, {27, 89, 29}, {27, 108, 30}, {27, 0, 31}, {0, 67, 31},
    };
    for (const Case& c : cases) EXPECT_EQ(workaroundCodeFor(c.chip, c.app), c.code) << c.chip << "/" << c.app;
}

TEST(ContextLimits, ByApiAndWorkaroundCode) {
    auto es1 = context(kApiGles1, 1, 1, kWorkaroundNone);
    limitsFillDefaults(&es1->limits, kApiGles1);
    devFillLimits(nullptr, es1.get(), &es1->limits);
    EXPECT_EQ(es1->limits.maxDrawBuffers, 1u);
    EXPECT_EQ(es1->limits.pointSizeMax, 64.0f);
    EXPECT_EQ(es1->limits.layerProvokingVertex, 0x8E4Eu);

    auto compat = context(kApiCompat, 4, 5, 29);
    limitsFillDefaults(&compat->limits, kApiCompat);
    devFillLimits(nullptr, compat.get(), &compat->limits);
    EXPECT_EQ(compat->limits.maxDrawBuffers, 8u);
    EXPECT_EQ(compat->limits.pointSizeMax, 524287.0f);
    EXPECT_EQ(compat->limits.maxNameStackDepth, 128u);
    EXPECT_EQ(compat->limits.maxVertexOutputComponents, 128u);
    devSampleCaps(nullptr, compat.get(), &compat->limits);
    EXPECT_EQ(compat->limits.maxSamples, 16u);
    EXPECT_EQ(compat->limits.maxDepthTextureSamples, 4u);

    auto es3 = context(kApiGles2, 3, 2, 22);
    limitsFillDefaults(&es3->limits, kApiGles2);
    devFillLimits(nullptr, es3.get(), &es3->limits);
    EXPECT_EQ(es3->limits.maxVertexOutputComponents, 64u);
    EXPECT_EQ(es3->limits.maxVertexImageUniforms, 0u);
    EXPECT_EQ(es3->limits.maxCombinedImageUniforms, 4u);
    devSampleCaps(nullptr, es3.get(), &es3->limits);
    EXPECT_EQ(es3->limits.maxSamples, 8u);
    EXPECT_EQ(es3->limits.maxDepthTextureSamples, 8u);
}

}  // namespace

namespace {

// Two threads create contexts of two APIs at once: each string holds its
// own API's set, never a mix of the two.
TEST_F(ExtensionTableTest, ContextsMadeOnTwoThreadsKeepTheirOwnSets) {
    constexpr int kRounds = 200;
    std::atomic<int> mixed{0};
    auto run = [&](int32_t api, int32_t major, int32_t minor, bool wantArb) {
        for (int i = 0; i < kRounds; ++i) {
            auto c = context(api, major, minor, kWorkaroundNone);
            ASSERT_TRUE(hwctxSwitchAndBuildExtensions(c.get()));
            const std::string text = c->limits.extensions;
            const bool ok = wantArb ? text.find("GL_ARB_sync ") != std::string::npos &&
                                          text.find("GL_ARB_compatibility ") != std::string::npos
                                    : text.find("GL_ARB_") == std::string::npos;
            if (!ok) ++mixed;
        }
    };
    std::thread es([&] { run(kApiGles2, 3, 2, false); });
    std::thread desktop([&] { run(kApiCore, 4, 5, true); });
    es.join();
    desktop.join();
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
