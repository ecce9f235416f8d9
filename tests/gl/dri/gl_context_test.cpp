// GL contexts made directly on a device record: version limits per API, bare
// and full contexts, state defaults, version switches, share groups, the
// dispatch copies and their immediate-mode sets, and destruction.
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_templates.h"
#include "gl/context/name_table.h"
#include "gl/context/ctx_process_init.h"
#include "gl/context/dispatch_setup.h"
#include "gl/context/dri_config.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/dri/gl_device_callbacks.h"
#include "gl/context/gl_error.h"
#include "gl/dri/glapi_binding.h"
#include "gl/immediate/imm_begin_end.h"
#include "platform/heapfault/calloc_fault.h"
#include "gl/dri/ctx_process_init.h"
#include "gl/immediate/dispatch_setup.h"
#include "gl/dri/dri_config.h"
#include "gl/dri/dri_services.h"
#include "gl/dri/gl_context_life.h"

namespace {

int32_t g_workaroundCode = 0;
int g_destroyAnswer = 1;
int g_shareCalls = 0;

uint64_t g_driverFlags = 0;

int destroyHook(GLContext*) { return g_destroyAnswer; }

void driverFlagsHook(GLContext*, uint64_t* flags) { *flags = g_driverFlags; }

void shareHook(GLContext*, GLContext*) { ++g_shareCalls; }

// A device whose hardware context only sets the workaround code and fills
// the two hooks the tests watch.
int createHwContext(GLDevice*, GLContext* context) {
    context->workaroundCode = g_workaroundCode;
    context->hooks.DestroyContext = destroyHook;
    context->hooks.ShareContext = shareHook;
    context->hooks.GetDriverFlags = driverFlagsHook;
    return 1;
}

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_workaroundCode = 0;
        g_destroyAnswer = 1;
        g_shareCalls = 0;
        g_driverFlags = 0;
        device.callbacks = devDefaultCallbacks();
        device.callbacks.createHwContext = createHwContext;
        device.glMajor = 4;
        device.glMinor = 5;
        device.esMajor = 3;
        device.esMinor = 2;
        device.es1Major = 1;
        device.es1Minor = 1;
        device.vendor = "vendor";
        device.renderer = "renderer";
        device.glVersion = const_cast<char*>("4.5 23.00.20");
        device.esVersion = const_cast<char*>("OpenGL ES 3.2 23.00.20");
        device.es1Version = const_cast<char*>("OpenGL ES-CM 1.1");
        servicesRebuild();
        services = servicesSnapshot();
        services.device = &device;
        services.creating = reinterpret_cast<__DRIcontext*>(&fakeHandle);
        configFillDefaultVisual(&visual);
    }

    GLContext* create(int32_t api, int32_t major = 1, int32_t minor = 0) {
        return ctxCreate(&services, &visual, CtxRequest{api, major, minor});
    }

    GLDevice device{};
    DriServices services{};
    VisualConfig visual{};
    int fakeHandle = 0;
};

TEST_F(ContextTest, VersionsAreCheckedAgainstTheDeviceMaximumOfTheApi) {
    struct Case {
        int32_t api, major, minor;
        bool made;
    } cases[] = {
        {kApiCore, 4, 6, false},  {kApiCore, 4, 5, true},   {kApiCompat, 3, 3, true}, {kApiCompat, 5, 0, false},
        {kApiGles2, 3, 2, true},  {kApiGles2, 3, 3, false}, {kApiGles2, 2, 0, true},  {kApiGles1, 1, 1, true},
        {kApiGles1, 1, 2, false}, {kApiGles1, 2, 0, false},
    };
    for (const Case& c : cases) {
        GLContext* context = create(c.api, c.major, c.minor);
        EXPECT_EQ(context != nullptr, c.made) << c.api << " " << c.major << "." << c.minor;
        if (context) {
            EXPECT_TRUE(ctxDestroy(context));
        }
    }
}

TEST_F(ContextTest, ABareContextGetsOnlyItsHead) {
    services.creating = nullptr;
    GLContext* context = create(kApiCompat, 3, 0);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->services.device, &device);
    EXPECT_NE(context->ops.destroy, nullptr);
    EXPECT_EQ(context->major, 3);
    EXPECT_EQ(context->profileMask, 2);
    EXPECT_EQ(context->slotIndex, 1);
    EXPECT_EQ(context->validateArguments, 1);
    EXPECT_EQ(context->names.textures, nullptr);
    EXPECT_EQ(context->state.current.attribs, nullptr);
    EXPECT_EQ(context->limits.maxTextureSize, 0u);
    EXPECT_TRUE(ctxDestroy(context));
}

// Whichever of creation's own allocations fails, the per-element arrays of
// the dirty sets among them, creation either refuses (and frees what it
// made) or hands out a whole context: never one whose marks would write
// through a missing array.
TEST_F(ContextTest, CreationSurvivesEachFailedAllocation) {
    int refused = 0;
    for (uint32_t nth = 1; nth < 100000; ++nth) {
        vantaCallocFailAt(nth);
        GLContext* context = create(kApiCompat, 4, 5);
        const bool failed = vantaCallocFailed() != 0;
        vantaCallocFailAt(0);
        if (context) {
            EXPECT_TRUE(ctxDestroy(context));
        }
        if (!failed) break;
        refused += context ? 0 : 1;
    }
    EXPECT_GT(refused, 0);
}

TEST_F(ContextTest, AFullContextStartsWithTheStateDefaults) {
    GLContext* context = create(kApiCompat, 4, 5);
    ASSERT_NE(context, nullptr);
    const GLStateBlock& s = context->state;
    EXPECT_EQ(s.stencil.effective[0].valueMask, 0xFFFFFFFFu);
    EXPECT_EQ(s.stencil.effective[1].writeMask, 0xFFFFFFFFu);
    EXPECT_EQ(s.stencil.separate[0].func, uint32_t(GL_ALWAYS));
    EXPECT_EQ(s.depth.func, uint32_t(GL_LESS));
    EXPECT_EQ(s.line.stipplePattern, 0xFFFF);
    EXPECT_EQ(s.point.sizeMax, context->limits.pointSizeMax);
    EXPECT_EQ(s.patch.vertices, 3u);
    EXPECT_EQ(s.clipControl.origin, uint32_t(GL_LOWER_LEFT));
    EXPECT_EQ(s.colorBuffer.drawBuffers[0], uint32_t(GL_BACK));  // the visual is double-buffered
    EXPECT_EQ(s.defaultBuffers.drawBuffer, uint32_t(GL_BACK));
    EXPECT_EQ(s.enables.framebufferSrgb, 0);
    EXPECT_EQ(s.current.rasterDistance, 1.0f);
    EXPECT_EQ(s.current.rasterPosValid, 1);
    EXPECT_EQ(s.enables.multisample, 1);
    EXPECT_EQ(s.enables.dither, 1);
    EXPECT_EQ(s.current.attribs[3].x, 1.0f);  // colour
    EXPECT_EQ(s.current.attribs[2].z, 1.0f);  // normal
    EXPECT_EQ(s.current.genericAttribs[5].w, 1.0f);
    EXPECT_EQ(s.colorBuffer.blendSrcRGB[7], uint32_t(GL_ONE));
    EXPECT_EQ(s.writeMasks.pendingMaskWord & kWriteMaskDepth, kWriteMaskDepth);
    EXPECT_EQ(s.viewport.depthRanges[15][1], 1.0);
    EXPECT_EQ(s.fog.mode, uint32_t(GL_EXP));
    EXPECT_EQ(s.lighting.lights[0].diffuse[0], 1.0f);
    EXPECT_EQ(s.lighting.lights[1].diffuse[0], 0.0f);
    EXPECT_EQ(context->renderMode, uint32_t(GL_RENDER));
    EXPECT_EQ(context->status & kCtxStatusFirstMakeCurrent, kCtxStatusFirstMakeCurrent);
    EXPECT_EQ(context->pendingError, kGLNoError);
    EXPECT_TRUE(ctxDestroy(context));
}

TEST_F(ContextTest, SingleBufferedAndGlesVisualsChangeTheirDefaults) {
    visual.doubleBuffered = 0;
    GLContext* context = create(kApiGles2, 3, 0);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->state.colorBuffer.drawBuffers[0], uint32_t(GL_FRONT));
    EXPECT_EQ(context->status & kCtxStatusFrontBufferRendering, kCtxStatusFrontBufferRendering);
    EXPECT_EQ(context->state.enables.framebufferSrgb, 1);
    EXPECT_EQ(context->profileMask, 0);
    EXPECT_EQ(context->names.arbPrograms, nullptr);  // no ARB programs in GL ES 2/3
    EXPECT_EQ(context->es2Table, &context->dispatch.dispatchEs2);
    EXPECT_TRUE(ctxDestroy(context));
}

TEST_F(ContextTest, WorkaroundCode18TurnsArgumentChecksOff) {
    g_workaroundCode = 18;
    GLContext* context = create(kApiCompat, 2, 1);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->validateArguments, 0);
    EXPECT_EQ(context->limits.maxDrawBuffers, 1u);
    EXPECT_FALSE(glChecksArguments(context));
    EXPECT_TRUE(ctxDestroy(context));
}

// Bit 0x2 of the driver's option word keeps the vertex cache off: the
// context is made with the plain immediate-mode set and no stream.
TEST_F(ContextTest, TheOptionWordTurnsTheVertexCacheOff) {
    for (const uint64_t word : {uint64_t(0), uint64_t(0x2)}) {
        g_driverFlags = word;
        GLContext* context = create(kApiCompat, 2, 1);
        ASSERT_NE(context, nullptr);
        const bool on = word == 0;
        EXPECT_EQ(context->imm.vcacheMode, on ? 1 : 0) << word;
        EXPECT_EQ(context->vertexCacheFlags[0], on ? 1 : 0) << word;
        EXPECT_EQ(context->dispatch.dispatchBegin.slots[glslot::glColor3f],
                  immediateSetEntry(on ? ImmediateSet::Recording : ImmediateSet::Plain, glslot::glColor3f))
            << word;
        EXPECT_TRUE(ctxDestroy(context));
    }
    // A core context never records.
    g_driverFlags = 0;
    GLContext* core = create(kApiCore, 4, 5);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->imm.vcacheMode, 0);
    EXPECT_TRUE(ctxDestroy(core));
}

TEST_F(ContextTest, AForwardCompatibleContextKeepsTheCoreCopyActive) {
    GLContext* context = create(kApiCompat, 3, 3);
    ASSERT_NE(context, nullptr);
    CtxVersionRecord version{3, 3, 0x2, 2, 0, 0, 0, 0};
    ctxSetVersion(context, &version);
    EXPECT_EQ(context->api, kApiCore);
    EXPECT_EQ(context->forwardCompatible, 1);
    EXPECT_EQ(context->stateForwardCompatible, 1);
    EXPECT_EQ(context->dispatch.dispatchOffset, dispatchOffsetOf(context, &context->dispatch.dispatchCore));
    EXPECT_EQ(context->execDispatch, &context->dispatch.dispatchCore);
    EXPECT_EQ(context->vertexCacheFlags[0], 0);
    // Without the flag a 3.0 context stays on no core table.
    GLContext* plain = create(kApiCompat, 3, 0);
    CtxVersionRecord v30{3, 0, 0, 2, 0, 0, 0, 0};
    ctxSetVersion(plain, &v30);
    EXPECT_EQ(plain->api, kApiCompat);
    EXPECT_EQ(plain->dispatch.dispatchOffset, 0u);
    // Debug flag: the debug bit and debug output.
    CtxVersionRecord debug{3, 0, 0x1, 2, 0, 0, 0, 0};
    ctxSetVersion(plain, &debug);
    EXPECT_EQ(plain->contextFlags & kCtxFlagDebug, kCtxFlagDebug);
    EXPECT_EQ(plain->state.enables.debugOutput, 1);
    EXPECT_TRUE(ctxDestroy(plain));
    EXPECT_TRUE(ctxDestroy(context));
}

TEST_F(ContextTest, SharedContextsShareTheirNameTables) {
    GLContext* first = create(kApiCompat, 4, 5);
    GLContext* second = create(kApiCompat, 4, 5);
    GLContext* third = create(kApiGles2, 3, 2);
    ASSERT_TRUE(first && second && third);
    ASSERT_TRUE(ctxShareObjects(second, first));
    ASSERT_TRUE(ctxShareObjects(third, second));
    EXPECT_EQ(g_shareCalls, 2);
    for (NameTable* ContextNameTables::*table :
         {&ContextNameTables::textures, &ContextNameTables::buffers, &ContextNameTables::shaderPrograms,
          &ContextNameTables::framebuffers, &ContextNameTables::renderbuffers, &ContextNameTables::syncs}) {
        EXPECT_EQ(second->names.*table, first->names.*table);
        EXPECT_EQ(third->names.*table, first->names.*table);
        EXPECT_EQ((first->names.*table)->refCount, 3);
    }
    // Display lists and ARB programs only between desktop contexts.
    EXPECT_EQ(second->names.displayLists, first->names.displayLists);
    EXPECT_EQ(first->names.displayLists->refCount, 2);
    EXPECT_NE(third->names.displayLists, first->names.displayLists);
    // Queries and vertex arrays stay per context.
    EXPECT_NE(second->names.queries, first->names.queries);
    EXPECT_EQ(first->names.textures->sharingContexts, 3);
    EXPECT_EQ(second->slotIndex, 2);
    EXPECT_EQ(third->slotIndex, 3);
    // The first context is the group's block.
    EXPECT_EQ(second->sharedObjects, first);
    EXPECT_EQ(third->sharedObjects, first);
    EXPECT_EQ(first->shareCount, 2);

    // Destroying the first context first keeps its record for the others.
    EXPECT_TRUE(ctxDestroy(first));
    EXPECT_EQ(first->destroyPending, 1);
    EXPECT_EQ(second->names.textures->refCount, 2);
    EXPECT_TRUE(ctxDestroy(second));
    EXPECT_EQ(first->shareCount, 1);
    EXPECT_TRUE(ctxDestroy(third));  // the last one frees the block too
}

// A refused destroy still frees the context (the leak check at the end of
// the program would report it otherwise).
TEST_F(ContextTest, ARefusedDestroyStillFreesTheContext) {
    GLContext* context = create(kApiCompat, 4, 5);
    ASSERT_NE(context, nullptr);
    g_destroyAnswer = 0;
    EXPECT_FALSE(ctxDestroy(context));
}

TEST_F(ContextTest, CreationCopiesTheTemplatesAndInstallsTheImmediateSets) {
    GLContext* context = create(kApiCompat, 4, 5);
    ASSERT_NE(context, nullptr);
    const ContextDispatch& d = context->dispatch;
    const auto entry = [](auto fn) { return reinterpret_cast<DispatchEntry>(fn); };
    EXPECT_EQ(d.dispatchCompat.slots[glslot::glGetString], dispatchTemplateCompat.slots[glslot::glGetString]);
    // The vertex cache is on after creation: the immediate-mode copy
    // records and the live copy's glBegin is the cache's.
    EXPECT_EQ(context->imm.vcacheMode, 1);
    EXPECT_EQ(context->vertexCacheFlags[0], 1);
    EXPECT_EQ(d.dispatchBegin.slots[glslot::glEnd], entry(vcacheEnd));
    EXPECT_EQ(d.dispatchCompat.slots[glslot::glBegin], entry(vcacheBegin));
    for (int slot : kImmediateModeSlots) {
        if (slot == glslot::glBegin) continue;
        EXPECT_EQ(d.dispatchBegin.slots[slot], immediateSetEntry(ImmediateSet::Recording, slot)) << slot;
    }
    // With it off the live copy holds the current-value set (whose glEnd
    // refuses) and the plain glBegin, the immediate-mode copy the plain
    // set; the replay copy gets the replay-compare set all the same.
    dispatchInstallContextSets(context, false);
    EXPECT_EQ(d.dispatchCompat.slots[glslot::glEnd], entry(immRejectEndOutside));
    EXPECT_EQ(d.dispatchCompat.slots[glslot::glBegin], entry(immBegin));
    EXPECT_EQ(d.dispatchBegin.slots[glslot::glEnd], entry(immEnd));
    EXPECT_EQ(d.dispatchBegin.slots[glslot::glColor3f], dispatchTemplateCompat.slots[glslot::glColor3f]);
    EXPECT_EQ(d.dispatchReplay.slots[glslot::glBegin], entry(vcacheBeginCompare));
    EXPECT_EQ(d.dispatchReplay.slots[glslot::glColor3f], immediateSetEntry(ImmediateSet::Replay, glslot::glColor3f));
    EXPECT_NE(d.dispatchReplay.slots[glslot::glColor3f], dispatchTemplateCompat.slots[glslot::glColor3f]);
    // The three compatibility copies differ in the 190 immediate-mode slots
    // only, each holding its set there.
    for (int slot : kImmediateModeSlots) {
        if (slot == glslot::glBegin) continue;
        EXPECT_EQ(d.dispatchCompat.slots[slot], immediateSetEntry(ImmediateSet::CurrentValue, slot)) << slot;
        EXPECT_EQ(d.dispatchBegin.slots[slot], immediateSetEntry(ImmediateSet::Plain, slot)) << slot;
        EXPECT_EQ(d.dispatchReplay.slots[slot], immediateSetEntry(ImmediateSet::Replay, slot)) << slot;
    }
    for (int slot : {glslot::glColor3f, glslot::glNormal3b, glslot::glTexCoord2f, glslot::glVertex3fv,
                     glslot::glVertexAttrib4Nub, glslot::glEdgeFlag, glslot::glFogCoordf}) {
        const DispatchEntry sets[] = {d.dispatchCompat.slots[slot], d.dispatchBegin.slots[slot],
                                      d.dispatchReplay.slots[slot], immediateSetEntry(ImmediateSet::Recording, slot)};
        for (int a = 0; a < 4; ++a) {
            for (int b = a + 1; b < 4; ++b) {
                // The recording set keeps the plain edge-flag entries.
                if (slot == glslot::glEdgeFlag && a == 1 && b == 3) continue;
                EXPECT_NE(sets[a], sets[b]) << slot << " " << a << " " << b;
            }
        }
    }
    EXPECT_EQ(d.dispatchCompat.slots[glslot::glRectf], d.dispatchBegin.slots[glslot::glRectf]);
    EXPECT_EQ(d.dispatchCompat.slots[glslot::glVertexP2ui], d.dispatchReplay.slots[glslot::glVertexP2ui]);
    // Every installer writes the 190 slots and only those.
    for (ImmediateSet set :
         {ImmediateSet::Plain, ImmediateSet::Recording, ImmediateSet::Replay, ImmediateSet::CurrentValue}) {
        DispatchTable probe = dispatchTemplateNoop;
        dispatchInstallImmediateSet(&probe, set);
        int changed = 0;
        for (int slot = 0; slot < kDispatchSlotCount; ++slot)
            changed += probe.slots[slot] != dispatchTemplateNoop.slots[slot];
        EXPECT_EQ(changed, kImmediateModeSlotCount) << int(set);
    }
    // With the cache on the immediate-mode copy records.
    dispatchInstallContextSets(context, true);
    EXPECT_EQ(d.dispatchBegin.slots[glslot::glEnd], entry(vcacheEnd));
    EXPECT_EQ(d.dispatchCompat.slots[glslot::glBegin], entry(vcacheBegin));
    EXPECT_EQ(d.dispatchBegin.slots[glslot::glColor3f], immediateSetEntry(ImmediateSet::Recording, glslot::glColor3f));
    EXPECT_EQ(d.dispatchBegin.slots[glslot::glEdgeFlag], dispatchTemplateCompat.slots[glslot::glEdgeFlag]);
    dispatchVertexCacheOff(context);
    EXPECT_EQ(d.dispatchBegin.slots[glslot::glEnd], entry(immEnd));
    EXPECT_EQ(d.dispatchCompat.slots[glslot::glBegin], entry(immBegin));
    EXPECT_TRUE(ctxDestroy(context));
}

TEST_F(ContextTest, TheCompileTemplateExecutesItsListedCommandsAtOnce) {
    ctxProcessInitOnce();
    for (int slot : kCompileExecuteSlots)
        EXPECT_EQ(dispatchTemplateCompile.slots[slot], dispatchTemplateCompat.slots[slot]) << slot;
    // Every slot of the list is a different command.
    std::vector<int> slots(std::begin(kCompileExecuteSlots), std::end(kCompileExecuteSlots));
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::unique(slots.begin(), slots.end()), slots.end());
    std::vector<int> immediate(std::begin(kImmediateModeSlots), std::end(kImmediateModeSlots));
    std::sort(immediate.begin(), immediate.end());
    EXPECT_EQ(std::unique(immediate.begin(), immediate.end()), immediate.end());
}

TEST_F(ContextTest, ConversionTablesAreBuiltOnceForEveryThread) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(ctxProcessInitOnce);
    for (std::thread& t : threads) t.join();
    const ConversionTables& t = conversionTables();
    EXPECT_EQ(t.ubyteToFloat[255], 255.0f * (1.0f / 255.0f));
    EXPECT_EQ(t.tenBitToFloat[1023], 1023.0f * (1.0f / 1023.0f));
    EXPECT_EQ(t.twoBitToFloat[3], 1.0f);
    EXPECT_EQ(t.maxUnsigned[0], 0.0);
    EXPECT_EQ(t.maxUnsigned[32], 4294967295.0);
}

// The query entries of the templates, reached through the real dispatch
// library's current context.
TEST_F(ContextTest, TemplateQueriesAnswerFromTheDeviceAndTheContext) {
    glapiLoad();
    ASSERT_TRUE(glapiComplete());
    GLContext* desktop = create(kApiCore, 4, 5);
    GLContext* es = create(kApiGles2, 3, 2);
    ASSERT_TRUE(desktop && es);
    using GetString = const GLubyte* (*)(GLenum);
    using GetInteger = void (*)(GLenum, GLint*);
    using GetError = GLenum (*)();
    glapiFunctions().setContext(desktop);
    // The core set refuses GL_EXTENSIONS; the compatibility copy answers it.
    auto coreString = reinterpret_cast<GetString>(dispatchTemplateCore.slots[glslot::glGetString]);
    EXPECT_STREQ(reinterpret_cast<const char*>(coreString(GL_VERSION)), "4.5 23.00.20");
    EXPECT_EQ(coreString(GL_EXTENSIONS), nullptr);
    auto getError = reinterpret_cast<GetError>(desktop->dispatch.dispatchCompat.slots[glslot::glGetError]);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    auto getInteger = reinterpret_cast<GetInteger>(desktop->dispatch.dispatchCompat.slots[glslot::glGetIntegerv]);
    GLint value = 0;
    getInteger(GL_MAJOR_VERSION, &value);
    EXPECT_EQ(value, 4);
    getInteger(GL_MINOR_VERSION, &value);
    EXPECT_EQ(value, 5);
    glapiFunctions().setContext(es);
    auto esString = reinterpret_cast<GetString>(es->dispatch.dispatchEs2.slots[glslot::glGetString]);
    EXPECT_STREQ(reinterpret_cast<const char*>(esString(GL_VERSION)), "OpenGL ES 3.2 23.00.20");
    EXPECT_STREQ(reinterpret_cast<const char*>(esString(GL_EXTENSIONS)), "");
    glapiFunctions().setContext(nullptr);
    EXPECT_TRUE(ctxDestroy(desktop));
    EXPECT_TRUE(ctxDestroy(es));
}

}  // namespace
