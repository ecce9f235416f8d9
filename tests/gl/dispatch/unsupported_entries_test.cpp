// The entries the core-profile and compatibility sets hold for commands they
// do not implement.
#include <cstdint>
#include <string>
#include <vector>

#include "dispatch_fixture.h"
#include "gl/dispatch/dispatch_templates.h"
#include "gl/dispatch/unsupported_entries.h"
#include "gl/dispatch/unsupported_targets.h"
#include "gl/objects/unsupported_targets.h"

// What the forwarding entries pass their commands on to, recorded here in
// place of the driver's implementations.
namespace {
std::string g_target;
std::vector<uintptr_t> g_targetArgs;
GLContext* g_targetContext;

template <typename... Args>
void recordTarget(const char* name, Args... args) {
    g_target = name;
    g_targetArgs = {uintptr_t(args)...};
}
}  // namespace

void glGetIntegeri_v_core(GLenum target, GLuint index, GLint* data) {
    recordTarget("glGetIntegeri_v_core", target, index, reinterpret_cast<uintptr_t>(data));
}
void glGetBooleani_v_core(GLenum target, GLuint index, GLboolean* data) {
    recordTarget("glGetBooleani_v_core", target, index, reinterpret_cast<uintptr_t>(data));
}
void glGetIntegeri_v_compat(GLenum target, GLuint index, GLint* data) {
    recordTarget("glGetIntegeri_v_compat", target, index, reinterpret_cast<uintptr_t>(data));
}
void glGetBooleani_v_compat(GLenum target, GLuint index, GLboolean* data) {
    recordTarget("glGetBooleani_v_compat", target, index, reinterpret_cast<uintptr_t>(data));
}
void implVDPAUInitNV(const void* device, const void* getProcAddress) {
    recordTarget("implVDPAUInitNV", reinterpret_cast<uintptr_t>(device), reinterpret_cast<uintptr_t>(getProcAddress));
}
void implVDPAUFiniNV() { recordTarget("implVDPAUFiniNV"); }
GLvdpauSurfaceNV implVDPAURegisterVideoSurfaceNV(const void* surface, GLenum target, GLsizei count,
                                                 const GLuint* names) {
    recordTarget("implVDPAURegisterVideoSurfaceNV", reinterpret_cast<uintptr_t>(surface), target, count,
                 reinterpret_cast<uintptr_t>(names));
    return GLvdpauSurfaceNV(0x7EADBEEF12345678ll);
}
GLvdpauSurfaceNV implVDPAURegisterOutputSurfaceNV(const void* surface, GLenum target, GLsizei count,
                                                  const GLuint* names) {
    recordTarget("implVDPAURegisterOutputSurfaceNV", reinterpret_cast<uintptr_t>(surface), target, count,
                 reinterpret_cast<uintptr_t>(names));
    return GLvdpauSurfaceNV(0x7EADBEEF87654321ll);
}
GLboolean implVDPAUIsSurfaceNV(GLvdpauSurfaceNV surface) {
    recordTarget("implVDPAUIsSurfaceNV", surface);
    return GL_TRUE;
}
void implVDPAUUnregisterSurfaceNV(GLvdpauSurfaceNV surface) { recordTarget("implVDPAUUnregisterSurfaceNV", surface); }
void implVDPAUGetSurfaceivNV(GLvdpauSurfaceNV surface, GLenum pname, GLsizei count, GLsizei* length, GLint* values) {
    recordTarget("implVDPAUGetSurfaceivNV", surface, pname, count, reinterpret_cast<uintptr_t>(length),
                 reinterpret_cast<uintptr_t>(values));
}
void implVDPAUSurfaceAccessNV(GLvdpauSurfaceNV surface, GLenum access) {
    recordTarget("implVDPAUSurfaceAccessNV", surface, access);
}
void implVDPAUMapSurfacesNV(GLsizei count, const GLvdpauSurfaceNV* surfaces) {
    recordTarget("implVDPAUMapSurfacesNV", count, reinterpret_cast<uintptr_t>(surfaces));
}
void implVDPAUUnmapSurfacesNV(GLsizei count, const GLvdpauSurfaceNV* surfaces) {
    recordTarget("implVDPAUUnmapSurfacesNV", count, reinterpret_cast<uintptr_t>(surfaces));
}
void implEGLImageTargetTexture2DOES(GLContext* context, GLenum target, GLeglImageOES image) {
    g_targetContext = context;
    recordTarget("implEGLImageTargetTexture2DOES", target, reinterpret_cast<uintptr_t>(image));
}

namespace {

TEST(UnsupportedEntries, Constants) {
    // -1 means all bits set.
    EXPECT_EQ(glGetNumOfCounters_core(), -1);
    EXPECT_EQ(glGetNumOfCounters_compat(), -1);
    EXPECT_EQ(glGetUniformBufferSize_core(1, 2), -1);
    EXPECT_EQ(glGetUniformBufferSize_compat(1, 2), -1);
    EXPECT_EQ(glBindTextureUnitParameter_core(GL_TEXTURE0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(glBindTextureUnitParameter_compat(GL_TEXTURE0, 0), 0u);
    // 64-bit zeros.
    EXPECT_EQ(glGetCounterInfo_core(1), 0u);
    EXPECT_EQ(glGetUniformOffset_compat(1, 2), 0);
    EXPECT_EQ(glGenFragmentShadersATI_compat(4), 0u);
    EXPECT_EQ(glGenSymbols_core(GL_SCALAR_EXT, GL_VARIANT_EXT, GL_FULL_RANGE_EXT, 1), 0u);
    EXPECT_EQ(glNewObjectBuffer_compat(16, nullptr, GL_STATIC_ATI), 0u);
    EXPECT_EQ(glPlayerCommand_core(1, nullptr), 0);
    GLfixed mantissa[16];
    GLint exponent[16];
    EXPECT_EQ(glQueryMatrixx_compat(mantissa, exponent), 0u);
}

// Every entry of both sets runs without touching standard error or, for the
// commands with no effect, anything the caller passed.
TEST(UnsupportedEntries, EveryEntryReturnsQuietly) {
    // Slots 1112-1182 and 1202-1297 of the core set, with 1183-1201 that the
    // core set answers the same way; slots 1112-1199 and 1202-1297 of the
    // compatibility set but 1114 and 1115, the indexed queries it answers
    // itself; in both but the integer clear colours 1197-1198, which have
    // entries of their own.
    EXPECT_EQ(kUnsupportedEntryCountCore, 71 + 19 + 96 - 2);
    EXPECT_EQ(kUnsupportedEntryCountCompat, 88 + 96 - 4);
    // Every pointer argument points at a patterned block; no entry writes
    // into it (the forwarding ones hand it on to the recording targets
    // above, which only note its address).
    constexpr size_t kBlockBytes = 4096;
    std::vector<uint8_t> block(kBlockBytes), pattern(kBlockBytes);
    for (size_t i = 0; i < kBlockBytes; ++i) pattern[i] = uint8_t(0xA5 ^ i);
    ::testing::internal::CaptureStderr();
    for (const auto& [entries, count] : {std::make_pair(unsupportedEntriesCore, kUnsupportedEntryCountCore),
                                         std::make_pair(unsupportedEntriesCompat, kUnsupportedEntryCountCompat)}) {
        for (int i = 0; i < count; ++i) {
            if (entries[i].slot == glslot::glEGLImageTargetTexture2D) continue;  // needs a context, below
            block = pattern;
            callWithSlotSignature(entries[i].slot, reinterpret_cast<void*>(entries[i].entry), block.data());
            EXPECT_EQ(block, pattern) << "slot " << entries[i].slot;
        }
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(UnsupportedEntries, IndexedQueriesForwardWithTheirArguments) {
    GLint data[4];
    GLboolean flags[4];
    const uintptr_t dataAddress = reinterpret_cast<uintptr_t>(data);
    const uintptr_t flagsAddress = reinterpret_cast<uintptr_t>(flags);
    glGetIntegerIndexedvEXT_core(GL_VIEWPORT, 3, data);
    EXPECT_EQ(g_target, "glGetIntegeri_v_core");
    EXPECT_EQ(g_targetArgs, (std::vector<uintptr_t>{GL_VIEWPORT, 3, dataAddress}));
    glGetBooleanIndexedvEXT_core(GL_COLOR_WRITEMASK, 1, flags);
    EXPECT_EQ(g_target, "glGetBooleani_v_core");
    EXPECT_EQ(g_targetArgs, (std::vector<uintptr_t>{GL_COLOR_WRITEMASK, 1, flagsAddress}));
}

TEST(UnsupportedEntries, VdpauInteropForwardsToItsImplementations) {
    const GLuint names[2] = {5, 6};
    const uintptr_t namesAddress = reinterpret_cast<uintptr_t>(names);
    const void* device = reinterpret_cast<const void*>(uintptr_t(0x1000));
    const void* getProc = reinterpret_cast<const void*>(uintptr_t(0x2000));
    for (auto init : {&glVDPAUInitNV_core, &glVDPAUInitNV_compat}) {
        init(device, getProc);
        EXPECT_EQ(g_target, "implVDPAUInitNV");
        EXPECT_EQ(g_targetArgs, (std::vector<uintptr_t>{0x1000, 0x2000}));
    }
    EXPECT_EQ(glVDPAURegisterVideoSurfaceNV_core(device, GL_TEXTURE_2D, 2, names), 0x7EADBEEF12345678ll);
    EXPECT_EQ(g_targetArgs, (std::vector<uintptr_t>{0x1000, GL_TEXTURE_2D, 2, namesAddress}));
    EXPECT_EQ(glVDPAURegisterOutputSurfaceNV_compat(device, GL_TEXTURE_2D, 2, names), 0x7EADBEEF87654321ll);
    EXPECT_EQ(g_target, "implVDPAURegisterOutputSurfaceNV");
    EXPECT_EQ(glVDPAUIsSurfaceNV_compat(0x7EADBEEF12345678ll), GL_TRUE);
    EXPECT_EQ(g_targetArgs, (std::vector<uintptr_t>{0x7EADBEEF12345678ull}));
    glVDPAUSurfaceAccessNV_core(42, GL_READ_ONLY);
    EXPECT_EQ(g_target, "implVDPAUSurfaceAccessNV");
    EXPECT_EQ(g_targetArgs, (std::vector<uintptr_t>{42, GL_READ_ONLY}));
    glVDPAUFiniNV_compat();
    EXPECT_EQ(g_target, "implVDPAUFiniNV");
}

// The EGL image entry hands the current context first.
TEST_F(DispatchTest, EglImageTargetForwardsWithTheContext) {
    int image = 0;
    for (auto entry : {&glEGLImageTargetTexture2D_core, &glEGLImageTargetTexture2D_compat}) {
        g_targetContext = nullptr;
        entry(GL_TEXTURE_2D, &image);
        EXPECT_EQ(g_target, "implEGLImageTargetTexture2DOES");
        EXPECT_EQ(g_targetContext, context_);
        EXPECT_EQ(g_targetArgs, (std::vector<uintptr_t>{GL_TEXTURE_2D, reinterpret_cast<uintptr_t>(&image)}));
    }
}

TEST(NoopTemplate, ReturnsZeroInTheLowSlotsAndHoldsNothingAbove) {
    EXPECT_EQ(dispatchTemplateNoop.header, kDesktopTemplateHeader);
    for (int slot = 0; slot < kDispatchSlotCount; ++slot) {
        const DispatchEntry expected = slot <= 1110 ? reinterpret_cast<DispatchEntry>(&noopEntry) : nullptr;
        EXPECT_EQ(dispatchTemplateNoop.slots[slot], expected) << "slot " << slot;
    }
    EXPECT_EQ(noopEntry(), 0u);
}

}  // namespace
