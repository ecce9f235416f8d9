// Framebuffer hardware state and render-target binding on a hardware
// context: for each change of the bound draw framebuffer, the exact dirty
// bits set, the binding masks and writer counts of the resources and the
// write fence recorded when a resource's last binding of a kind goes; the
// window's draw and read states from a drawable's buffer set; user
// framebuffers from their attachments. Views here are hand-made records over
// hand-made resources: this layer reads only their formats, sizes, sample
// codes, sync records and companions.
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/chip/hw_format_table.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/context/make_current.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_output_merger.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_target_binding.h"
#include "gl/objects/framebuffer_object.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

constexpr uint32_t kGlAux1 = 0x040A, kGlAux2 = 0x040B;
constexpr uint32_t kDrawWriteFence = 0x51;   // the colour unit's last post-draw fence
constexpr uint32_t kDepthWriteFence = 0x77;  // the depth-stencil unit's

// One target: a resource with its sync record and a view over it.
struct Target {
    RM_RESOURCE_V7Q resource{};
    HWM_SYNC_RESOURCE_V7Q sync{};
    RM_VIEW_V7Q view{};
    RM_RESOURCE_V7Q* companion = nullptr;
};

struct Rig {
    dritest::ContextPtr gl = dritest::bareContext(nullptr, kApiCore, 4, 5);
    std::unique_ptr<HwContext> hw = std::make_unique<HwContext>();
    uint32_t drawBuffers[8] = {GL_BACK};
    std::vector<std::unique_ptr<Target>> targets;

    Rig() {
        gl->hooks.HwContext = hw.get();
        gl->state.colorBuffer.drawBuffers = drawBuffers;
        hw->part.server.hwmFence.postDraw[HWM_PD_DRAW_WRITE] = kDrawWriteFence;
        hw->part.server.hwmFence.postDraw[HWM_PD_COMPUTE_WRITE] = kDepthWriteFence;
    }

    RM_VIEW_V7Q* make(uint32_t format, uint32_t width, uint32_t height, uint32_t kind = kHwViewRenderTarget,
                      HW_MSAA_MODE msaa = HW_MSAA_1X) {
        targets.push_back(std::make_unique<Target>());
        Target& t = *targets.back();
        t.resource.Width = width;
        t.resource.Height = height;
        t.resource.MipLevels = 1;
        t.resource.Format = Hw_Surf_Format(format);
        t.resource.MsaaMode = msaa;
        t.resource.pSyncInfo = &t.sync;
        t.view.pResource = &t.resource;
        t.view.Format = Hw_Surf_Format(format);
        t.view.ArrayCount = 1;
        t.view.ClientWord = kind;
        return &t.view;
    }
    // A packed depth-stencil view whose stencil plane is a resource of its own.
    RM_VIEW_V7Q* makePacked(uint32_t width, uint32_t height) {
        RM_VIEW_V7Q* stencil = make(HSF_S8_UINT, width, height, kHwViewDepthStencil);
        RM_VIEW_V7Q* depth = make(402, width, height, kHwViewDepthStencil);
        Target& t = *targets.back();
        t.companion = stencil->pResource;
        t.resource.ppStencilResource = &t.companion;
        return depth;
    }
};

const HWM_SYNC_RESOURCE_V7Q& syncOf(const RM_VIEW_V7Q* v) { return *v->pResource->pSyncInfo; }

// A draw framebuffer state: colour views by slot, depth, stencil, flags.
struct State {
    std::vector<RM_VIEW_V7Q*> colour;
    RM_VIEW_V7Q* depth = nullptr;
    RM_VIEW_V7Q* stencil = nullptr;
    uint8_t packed = 0;
    uint8_t yInverted = 0;
    uint32_t integerMask = 0, floatMask = 0;
};

void bind(Rig& r, HwFramebuffer* record, const State& s) {
    RM_VIEW_V7Q* colour[kHwColorTargets] = {};
    for (size_t i = 0; i < s.colour.size(); ++i) colour[i] = s.colour[i];
    hwSetDrawFramebuffer(r.gl.get(), r.hw.get(), s.yInverted, s.integerMask, s.floatMask, s.packed, colour, s.depth,
                         s.stencil, record, 0, nullptr);
}

// Expected dirty bytes: (output or raster, index, value); every other
// byte of the two arrays stays zero.
struct Byte {
    bool raster;
    uint32_t index;
    uint8_t value;
};

void expectDirty(const HwDirtyState& d, const std::vector<Byte>& bytes, const char* what) {
    uint8_t output[12] = {}, raster[5] = {};
    for (const Byte& b : bytes) (b.raster ? raster : output)[b.index] = b.value;
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(d.outputDirty[i], output[i]) << what << ": outputDirty[" << i << "]";
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(d.rasterDirty[i], raster[i]) << what << ": rasterDirty[" << i << "]";
}

constexpr bool O = false, R = true;

TEST(HwTargetBinding, TransitionsSetExactlyTheirDirtyBits) {
    struct Case {
        const char* what;
        // Views a, b: colour 64x32 and 32x16; d24, d24b: 24-bit depth
        // (plain and packed), df: float depth.
        std::function<State(Rig&, RM_VIEW_V7Q*const*v)> from, to;
        bool fromBound;  // a record is bound before the change
        std::vector<Byte> dirty;
    };
    enum { A, B, D24, D24P, DF };
    const Case cases[] = {
        {"first colour target of a new record",
         nullptr,
         [](Rig&, RM_VIEW_V7Q* const* v) { return State{{v[A]}}; },
         false,
         {{O, 0, 0x9F},  // colour target: blend, blend colour and output control
          {O, 1, 0x01},  // float targets, colour
          {O, 2, 0x11},  // colour, depth target
          {O, 3, 0xC0},  // no depth (bit 7), stencil (bit 6)
          {O, 4, 0x41},  // colour, integer flag
          {O, 6, 0x80},  // colour
          {O, 8, 0x01},  // slot 0 changed
          {O, 9, 0x01},  // slot 0 (the integer flag writes the whole byte as 1)
          {O, 10, 0x01},
          {O, 11, 0x03},  // size and orientation
          {R, 0, 0xE1},   // orientation, size, depth test
          {R, 1, 0x80},
          {R, 2, 0x22},  // colour, depth enable
          {R, 3, 0x50}}},
        {"the same colour and depth again",
         [](Rig&, RM_VIEW_V7Q* const* v) {
             return State{{v[A]}, v[D24]};
         },
         [](Rig&, RM_VIEW_V7Q* const* v) {
             return State{{v[A]}, v[D24]};
         },
         true,
         {{O, 3, 0x40}}},  // the stencil step always runs
        {"24-bit depth to float depth",
         [](Rig&, RM_VIEW_V7Q* const* v) {
             return State{{v[A]}, v[D24]};
         },
         [](Rig&, RM_VIEW_V7Q* const* v) {
             return State{{v[A]}, v[DF]};
         },
         true,
         {{O, 2, 0x10}, {O, 3, 0x40}, {O, 6, 0x10}, {R, 0, 0x40}}},
        {"24-bit depth to packed 24-bit depth: same class",
         [](Rig&, RM_VIEW_V7Q* const* v) {
             return State{{v[A]}, v[D24]};
         },
         [](Rig&, RM_VIEW_V7Q* const* v) {
             return State{{v[A]}, v[D24P]};
         },
         true,
         {{O, 2, 0x10}, {O, 3, 0x40}, {R, 0, 0x40}}},
        {"depth goes",
         [](Rig&, RM_VIEW_V7Q* const* v) {
             return State{{v[A]}, v[D24]};
         },
         [](Rig&, RM_VIEW_V7Q* const* v) { return State{{v[A]}}; },
         true,
         {{O, 2, 0x10}, {O, 3, 0xC0}, {R, 0, 0x40}, {R, 2, 0x20}}},
        {"packed depth-stencil arrives",
         [](Rig&, RM_VIEW_V7Q* const* v) { return State{{v[A]}}; },
         [](Rig&, RM_VIEW_V7Q* const* v) {
             return State{{v[A]}, v[D24P], nullptr, 1};
         },
         true,
         {{O, 2, 0xB0},  // depth target, stencil format (bits 5, 7)
          {O, 3, 0xC6},  // depth, stencil, stencil format (bits 1, 2)
          {O, 6, 0x10},
          {R, 0, 0x40},
          {R, 2, 0x20}}},
        {"colour target replaced by a smaller one",
         [](Rig&, RM_VIEW_V7Q* const* v) {
             return State{{v[A]}, v[D24]};
         },
         [](Rig&, RM_VIEW_V7Q* const* v) {
             return State{{v[B]}, v[D24]};
         },
         true,
         {{O, 0, 0x9F},
          {O, 1, 0x01},
          {O, 2, 0x01},
          {O, 3, 0x40},
          {O, 4, 0x01},
          {O, 6, 0x80},
          {O, 8, 0x01},
          {O, 9, 0x01},
          {O, 10, 0x01},
          {O, 11, 0x01},  // size
          {R, 0, 0xA0},
          {R, 2, 0x02}}},
        {"y-inverted and integer targets change",
         [](Rig&, RM_VIEW_V7Q* const* v) {
             return State{{v[A]}, v[D24]};
         },
         [](Rig&, RM_VIEW_V7Q* const* v) {
             State s{{v[A]}, v[D24]};
             s.yInverted = 1;
             s.integerMask = 1;
             return s;
         },
         true,
         {{O, 0, 0x04},
          {O, 3, 0x40},
          {O, 4, 0x40},
          {O, 9, 0x01},
          {O, 11, 0x02},
          {R, 0, 0xA1},
          {R, 1, 0x80},
          {R, 3, 0x50}}},
    };
    for (const Case& c : cases) {
        Rig r;
        RM_VIEW_V7Q* v[] = {r.make(HSF_R8G8B8A8_UNORM, 64, 32), r.make(HSF_R8G8B8A8_UNORM, 32, 16),
                            r.make(134, 64, 32, kHwViewDepthStencil), r.makePacked(64, 32),
                            r.make(119, 64, 32, kHwViewDepthStencil)};
        HwFramebuffer first{}, second{};
        HwFramebuffer* to = &first;
        if (c.from) {
            bind(r, &first, c.from(r, v));
            to = &second;
        }
        r.hw->dirty = HwDirtyState{};
        bind(r, to, c.to(r, v));
        expectDirty(r.hw->dirty, c.dirty, c.what);
        EXPECT_EQ(r.hw->drawFramebuffer, to) << c.what;
    }
}

TEST(HwTargetBinding, CountsMasksAndWriteFencesFollowTheBindings) {
    Rig r;
    RM_VIEW_V7Q* a = r.make(HSF_R8G8B8A8_UNORM, 64, 32);
    RM_VIEW_V7Q* depth = r.make(134, 64, 32, kHwViewDepthStencil);
    RM_VIEW_V7Q* packed = r.makePacked(64, 32);
    RM_RESOURCE_V7Q* plane = *packed->pResource->ppStencilResource;
    r.drawBuffers[1] = GL_BACK;
    HwFramebuffer one{}, two{}, three{};

    // One resource in two colour slots: two writers, two slot bits.
    bind(r, &one, State{{a, a}, depth});
    EXPECT_EQ(syncOf(a).drawWrite, 2u);
    EXPECT_EQ(a->pResource->TargetBindingMask, 0x3u);
    EXPECT_EQ(syncOf(depth).computeWrite, 1u);
    EXPECT_EQ(depth->pResource->TargetBindingMask, RM_TARGET_BOUND_DEPTH);
    EXPECT_EQ(r.hw->boundColorTargets, 0x3u);
    EXPECT_EQ(r.hw->part.server.boundTargets.enableA & RM_TARGET_ENABLE_DEPTH, RM_TARGET_ENABLE_DEPTH);
    EXPECT_EQ(r.hw->part.server.boundTargets.color[1], a);
    EXPECT_EQ(r.hw->part.server.boundTargets.depth, depth);

    // Slot 1 goes: one writer left, no fence yet.
    bind(r, &two, State{{a}, depth});
    EXPECT_EQ(syncOf(a).drawWrite, 1u);
    EXPECT_EQ(a->pResource->TargetBindingMask, 0x1u);
    EXPECT_EQ(syncOf(a).writerValid, 0u);
    EXPECT_EQ(r.hw->boundColorTargets, 0x1u);

    // The last colour and the depth binding go; the packed surface takes
    // depth and, through its companion, stencil.
    bind(r, &three, State{{}, packed, nullptr, 1});
    EXPECT_EQ(syncOf(a).drawWrite, 0u);
    EXPECT_EQ(a->pResource->TargetBindingMask, 0u);
    EXPECT_EQ(syncOf(a).writerValid, 1u);
    EXPECT_EQ(syncOf(a).writerUnit, 8u);
    EXPECT_EQ(syncOf(a).writerValue, kDrawWriteFence);
    EXPECT_EQ(syncOf(depth).writerUnit, 12u);
    EXPECT_EQ(syncOf(depth).writerValue, kDepthWriteFence);
    EXPECT_EQ(depth->pResource->TargetBindingMask, 0u);
    EXPECT_EQ(packed->pResource->TargetBindingMask, RM_TARGET_BOUND_DEPTH);
    EXPECT_EQ(plane->TargetBindingMask, RM_TARGET_BOUND_STENCIL);
    EXPECT_EQ(plane->pSyncInfo->computeWrite, 1u);
    EXPECT_EQ(r.hw->stencilFormatCode, 8u);
    EXPECT_EQ(r.hw->boundColorTargets, 0u);

    // One packed view as both depth and stencil (a renderbuffer attached
    // to both) carries both bits.
    HwFramebuffer four{};
    bind(r, &four, State{{}, packed, packed, 1});
    EXPECT_EQ(packed->pResource->TargetBindingMask, RM_TARGET_BOUND_DEPTH | RM_TARGET_BOUND_STENCIL);
    EXPECT_EQ(plane->TargetBindingMask, 0u) << "the companion's stencil binding was released";
    EXPECT_EQ(plane->pSyncInfo->writerUnit, 12u);

    // Unbinding everything leaves no writer behind.
    bind(r, nullptr, State{});
    EXPECT_EQ(r.hw->drawFramebuffer, nullptr);
    EXPECT_EQ(packed->pResource->TargetBindingMask, 0u);
    EXPECT_EQ(syncOf(packed).computeWrite, 0u);
    EXPECT_EQ(r.hw->stencilFormatCode, 0u);
    EXPECT_EQ(r.hw->part.server.boundTargets.enableA & (RM_TARGET_ENABLE_DEPTH | RM_TARGET_ENABLE_STENCIL), 0);
}

TEST(HwTargetBinding, ExtentsAndSampleCodes) {
    Rig r;
    RM_VIEW_V7Q* big = r.make(HSF_R8G8B8A8_UNORM, 64, 32);
    RM_VIEW_V7Q* small = r.make(HSF_R8G8B8A8_UNORM, 32, 48);
    RM_VIEW_V7Q* depth = r.make(134, 40, 40, kHwViewDepthStencil, HW_MSAA_4X);
    FramebufferObject user{};
    user.head.name = 3;
    user.defaultWidth = 17;
    user.defaultHeight = 9;
    struct Case {
        const char* what;
        std::vector<RM_VIEW_V7Q*> colour;
        RM_VIEW_V7Q* depth;
        const FramebufferObject* framebuffer;
        HwTargetExtents expect;
    };
    const Case cases[] = {
        {"smallest of the colour targets", {big, small}, nullptr, nullptr, {32, 32, 0}},
        {"the depth view is the reference", {big}, depth, nullptr, {40, 32, 2}},
        {"a window without views", {}, nullptr, nullptr, {0xFFFFFFFFu, 0xFFFFFFFFu, 0}},
        {"a user framebuffer without views", {}, nullptr, &user, {17, 9, 0}},
        {"null slots are skipped", {nullptr, small}, nullptr, &user, {32, 48, 0}},
    };
    for (const Case& c : cases) {
        RM_VIEW_V7Q* colour[kHwColorTargets] = {};
        for (size_t i = 0; i < c.colour.size(); ++i) colour[i] = c.colour[i];
        const HwTargetExtents e =
            hwComputeTargetExtents(colour, uint32_t(c.colour.size()), c.depth, nullptr, c.framebuffer);
        EXPECT_EQ(e.width, c.expect.width) << c.what;
        EXPECT_EQ(e.height, c.expect.height) << c.what;
        EXPECT_EQ(e.sampleCode, c.expect.sampleCode) << c.what;
    }

    // A multisampled depth buffer arriving: all sample state is written
    // again and the fragment stage's sample positions.
    HwFramebuffer one{}, two{}, three{};
    bind(r, &one, State{{big}});
    r.hw->dirty = HwDirtyState{};
    bind(r, &two, State{{big}, depth});
    EXPECT_EQ(r.hw->dirty.outputDirty[4], 0xFF);
    EXPECT_EQ(r.hw->dirty.outputDirty[5], 0xFF);
    EXPECT_EQ(r.hw->dirty.outputDirty[1] & 0x02, 0x02);
    EXPECT_EQ(r.hw->dirty.stageDirty[kHwDirtyFragment].constantMask, 1u << 20);
    EXPECT_EQ(r.hw->currentSampleCode, 2u);
    EXPECT_EQ(two.sampleCode, 2u);
    // From one sample count to another: only the sample-count bit.
    RM_VIEW_V7Q* depth8 = r.make(134, 40, 40, kHwViewDepthStencil, HW_MSAA_8X);
    r.hw->dirty = HwDirtyState{};
    bind(r, &three, State{{big}, depth8});
    EXPECT_EQ(r.hw->dirty.outputDirty[4] & 0x08, 0x08);
    EXPECT_EQ(r.hw->dirty.outputDirty[5], 0);
    EXPECT_EQ(r.hw->currentSampleCode, 3u);
}

TEST(HwTargetBinding, MarkingAllStateDirty) {
    Rig r;
    HwShader* someShader = reinterpret_cast<HwShader*>(&r);
    r.hw->draw.vertexShader = someShader;
    r.hw->draw.fragmentShader = someShader;
    hwMarkAllStateDirty(r.gl.get(), r.hw.get());
    const HwDirtyState& d = r.hw->dirty;
    for (uint8_t b : d.rasterDirty) EXPECT_EQ(b, 0xFF);
    for (uint8_t b : d.outputDirty) EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(d.miscDirty, 0xFF);
    EXPECT_EQ(d.vertexElementsDirty, 0xFFFFFFFFu);
    EXPECT_EQ(d.stageDirty[kHwDirtyVertex].flags & kHwStageProgramChanged, kHwStageProgramChanged);
    EXPECT_EQ(d.stageDirty[kHwDirtyFragment].flags & kHwStageProgramChanged, kHwStageProgramChanged);
    EXPECT_EQ(d.stageDirty[kHwDirtyGeometry].flags, 0) << "no geometry shader is bound";
    EXPECT_EQ(d.stageDirty[kHwDirtyCompute].flags, 0);
    EXPECT_EQ(r.hw->draw.lastDepthFunc, 0xFFFFFFFFu);
}

// ---- The window's draw and read states -------------------------------------

int g_frontFlushes = 0;
void countFrontFlush(GLContext*) { ++g_frontFlushes; }

// A context whose draw and read drawable is one window with a buffer set:
// slot s of `present` has a colour buffer with its own view.
struct WindowRig : Rig {
    DrawableRecord drawable{};
    DrawableBufferSet set{};
    DrawableBufferState state{};
    HwDrawableResources resources[8] = {};
    RM_VIEW_V7Q* slotViews[8] = {};

    WindowRig(uint32_t present, bool stereo) {
        hw->part.serverUp = 1;
        drawable.visual.stereo = stereo;
        drawable.width = 64;
        drawable.height = 32;
        set.state = &state;
        state.valid = 1;
        state.drawSlot = &set.buffers[kBufFrontLeft].resources;
        for (int i = 0; i < 7; ++i) state.slots[i] = &set.buffers[kBufFrontRight + i].resources;
        for (uint32_t slot = 0; slot < 8; ++slot) {
            if (!(present & (1u << slot))) continue;
            slotViews[slot] = make(HSF_B8G8R8A8_UNORM, 64, 32);
            resources[slot].renderTarget = slotViews[slot];
            set.buffers[slot].resources = &resources[slot];
        }
        gl->drawDrawable = gl->readDrawable = &drawable;
        gl->drawBuffers = gl->readBuffers = &set;
        gl->services.flushFrontBuffer = countFrontFlush;
        for (uint32_t& b : drawBuffers) b = 0;
    }
    // The buffer-set slot a view belongs to, or -1.
    int slotOf(const RM_VIEW_V7Q* v) const {
        for (int s = 0; s < 8; ++s)
            if (v && slotViews[s] == v) return s;
        return -1;
    }
};

TEST(HwWindowFramebuffer, DrawBuffersSelectTheDrawablesBuffers) {
    constexpr uint32_t kMono = 0, kStereo = 1;
    struct Case {
        const char* what;
        std::vector<uint32_t> enums;
        uint32_t stereo;
        uint32_t present;  // buffer-set slots with a buffer
        uint8_t valid;
        std::vector<int> slots;      // targets in order, by buffer-set slot
        std::vector<uint32_t> from;  // the draw buffer of each target
        bool front;                  // status 0x10 afterwards (and event 0x100, from clear)
    };
    const Case cases[] = {
        {"back buffer", {GL_BACK}, kMono, 0x05, 1, {2}, {0}, false},
        {"back of a single-buffered window", {GL_BACK}, kMono, 0x01, 1, {}, {}, false},
        {"front-left without a front buffer", {GL_FRONT_LEFT}, kMono, 0x04, 1, {}, {}, true},
        {"front and back of a stereo window", {GL_FRONT_AND_BACK}, kStereo, 0x0F, 1, {0, 1, 2, 3}, {0, 0, 0, 0}, true},
        {"front of a stereo window", {GL_FRONT}, kStereo, 0x0F, 1, {0, 1}, {0, 0}, true},
        {"front of a mono window", {GL_FRONT}, kMono, 0x0F, 1, {0}, {0}, true},
        {"left", {GL_LEFT}, kMono, 0x0F, 1, {0, 2}, {0, 0}, true},
        {"right", {GL_RIGHT}, kMono, 0x0F, 1, {1, 3}, {0, 0}, true},
        {"back and an auxiliary buffer", {GL_BACK, kGlAux1}, kMono, 0x25, 1, {2, 5}, {0, 1}, false},
        {"none, then back-right", {GL_NONE, GL_BACK_RIGHT}, kMono, 0x0F, 1, {3}, {1}, false},
        {"an enum that is no buffer", {GL_COLOR_ATTACHMENT0}, kMono, 0x0F, 1, {}, {}, false},
        {"a buffer set that is not valid", {GL_FRONT}, kMono, 0x0F, 0, {}, {}, false},
        {"eight stereo front-and-back buffers stop at eight targets",
         std::vector<uint32_t>(8, GL_FRONT_AND_BACK),
         kStereo,
         0x0F,
         1,
         {0, 1, 2, 3, 0, 1, 2, 3},
         {0, 0, 0, 0, 1, 1, 1, 1},
         true},
    };
    for (const Case& c : cases) {
        WindowRig r(c.present, c.stereo != 0);
        r.state.valid = c.valid;
        for (size_t i = 0; i < c.enums.size(); ++i) r.drawBuffers[i] = c.enums[i];
        hwfboUpdateDrawState(r.gl.get(), nullptr);
        const HwFramebuffer& fb = r.hw->windowFramebuffer;
        EXPECT_EQ(r.hw->drawFramebuffer, &fb) << c.what;
        for (uint32_t j = 0; j < kHwColorTargets; ++j) {
            if (j < c.slots.size()) {
                EXPECT_EQ(r.slotOf(fb.targets[j]), c.slots[j]) << c.what << ": target " << j;
                EXPECT_EQ(fb.drawBufferIndex[j], c.from[j]) << c.what << ": target " << j;
            } else {
                EXPECT_EQ(fb.targets[j], nullptr) << c.what << ": target " << j;
            }
        }
        EXPECT_EQ(fb.depthView, nullptr) << c.what;
        if (c.valid) {
            EXPECT_EQ(r.gl->state.multipleRenderTargets, c.slots.size() > 1) << c.what;
        }
        EXPECT_EQ((r.gl->status & kCtxStatusFrontBufferRendering) != 0, c.front) << c.what;
        EXPECT_EQ((r.gl->pendingEvent.load() & kEventBuffersChanged) != 0, c.front) << c.what;
        EXPECT_EQ(r.hw->part.server.boundTargets.color[0], c.slots.empty() ? nullptr : fb.targets[0]) << c.what;
    }
}

TEST(HwWindowFramebuffer, LeavingARenderedFrontBufferHandsItToTheLoaderOnce) {
    WindowRig r(0x05, false);
    r.drawBuffers[0] = GL_FRONT;
    hwfboUpdateDrawState(r.gl.get(), nullptr);
    ASSERT_NE(r.gl->status & kCtxStatusFrontBufferRendering, 0u);
    r.gl->pendingEvent = 0;
    r.drawable.frontBufferDirty = 1;
    g_frontFlushes = 0;
    r.drawBuffers[0] = GL_BACK;
    hwfboUpdateDrawState(r.gl.get(), nullptr);
    EXPECT_EQ(g_frontFlushes, 1);
    EXPECT_EQ(r.drawable.frontBufferDirty, 0);
    EXPECT_EQ(r.gl->status & kCtxStatusFrontBufferRendering, 0u);
    EXPECT_EQ(r.gl->pendingEvent.load() & kEventBuffersChanged, kEventBuffersChanged);
    // Nothing more to hand over the next time.
    hwfboUpdateDrawState(r.gl.get(), nullptr);
    EXPECT_EQ(g_frontFlushes, 1);
}

TEST(HwWindowFramebuffer, TheReadBufferSelectsOneBuffer) {
    struct Case {
        const char* what;
        uint32_t readBuffer;
        bool frontBefore;  // status 0x20 before
        int slot;          // buffer-set slot read, -1 none
        bool front;        // status 0x20 after
        bool event;
    };
    const Case cases[] = {
        {"front", GL_FRONT, false, 0, true, true},
        {"front again still asks for a look at the drawables", GL_FRONT, true, 0, true, true},
        {"right", GL_RIGHT, false, 1, true, true},
        {"back", GL_BACK, false, 2, false, false},
        {"back after the front", GL_BACK_LEFT, true, 2, false, true},
        {"back-right", GL_BACK_RIGHT, false, 3, false, false},
        {"an auxiliary buffer that is missing", kGlAux2, false, -1, false, false},
        {"none", GL_NONE, true, -1, false, true},
    };
    for (const Case& c : cases) {
        WindowRig r(0x1F, true);
        r.gl->state.pixelMode.readBuffer = c.readBuffer;
        if (c.frontBefore) r.gl->status |= kCtxStatusFrontBufferRead;
        hwfboUpdateReadState(r.gl.get(), nullptr);
        const HwFramebuffer& fb = r.hw->windowFramebuffer;
        EXPECT_EQ(r.hw->readFramebuffer, &fb) << c.what;
        EXPECT_EQ(r.slotOf(fb.readView), c.slot) << c.what;
        EXPECT_EQ((r.gl->status & kCtxStatusFrontBufferRead) != 0, c.front) << c.what;
        EXPECT_EQ((r.gl->pendingEvent.load() & kEventBuffersChanged) != 0, c.event) << c.what;
    }
}

// Building the read state again after the drawables were looked at must not
// ask for another look, or a front read buffer would have every draw
// revalidate; only the change into a front buffer asks.
TEST(HwWindowFramebuffer, ARebuiltFrontReadStateAsksOnlyWhenItBecomesFront) {
    for (const bool frontBefore : {false, true}) {
        WindowRig r(0x1F, true);
        r.gl->state.pixelMode.readBuffer = GL_FRONT;
        if (frontBefore) r.gl->status |= kCtxStatusFrontBufferRead;
        hwfboDrawableResized(r.gl.get());
        EXPECT_EQ(r.slotOf(r.hw->windowFramebuffer.readView), 0);
        EXPECT_NE(r.gl->status & kCtxStatusFrontBufferRead, 0u);
        EXPECT_EQ((r.gl->pendingEvent.load() & kEventBuffersChanged) != 0, !frontBefore) << frontBefore;
    }
}

TEST(HwWindowFramebuffer, AResizeRebuildsBothStatesAndTracksTheBufferSet) {
    WindowRig r(0x05, false);
    r.drawBuffers[0] = GL_BACK;
    r.gl->state.pixelMode.readBuffer = GL_BACK;
    RM_VIEW_V7Q* depth = r.make(134, 64, 32, kHwViewDepthStencil);
    HwDrawableResources depthResources{};
    depthResources.renderTarget = depth;
    r.state.hasDepth = 1;
    r.state.depth = &depthResources;
    hwfboDrawableResized(r.gl.get());
    const HwFramebuffer& fb = r.hw->windowFramebuffer;
    EXPECT_EQ(r.slotOf(fb.targets[0]), 2);
    EXPECT_EQ(fb.depthView, depth);
    EXPECT_EQ(r.slotOf(fb.readView), 2);
    EXPECT_EQ(fb.width, 64u);
    EXPECT_EQ(r.gl->status & kCtxStatusFramebufferUnusable, 0u);
    EXPECT_EQ(depth->pResource->TargetBindingMask, RM_TARGET_BOUND_DEPTH);

    // The set stops being valid: no targets, status 0x10000, and the
    // buffers' bindings are released.
    r.state.valid = 0;
    hwfboDrawableResized(r.gl.get());
    EXPECT_EQ(fb.targets[0], nullptr);
    EXPECT_EQ(fb.depthView, nullptr);
    EXPECT_NE(r.gl->status & kCtxStatusFramebufferUnusable, 0u);
    EXPECT_EQ(depth->pResource->TargetBindingMask, 0u);
    EXPECT_EQ(r.slotViews[2]->pResource->TargetBindingMask, 0u);
}

TEST(HwWindowFramebuffer, ViewsOfReplacedBuffersLeaveTheBoundSet) {
    WindowRig r(0x05, false);
    r.drawBuffers[0] = GL_BACK;
    r.gl->state.pixelMode.readBuffer = GL_BACK;
    hwfboDrawableResized(r.gl.get());
    RM_VIEW_V7Q* back = r.slotViews[2];
    ASSERT_EQ(r.hw->windowFramebuffer.targets[0], back);
    r.hw->dirty = HwDirtyState{};
    // Another view of the same resource names it too.
    RM_VIEW_V7Q other = *back;
    RM_VIEW_V7Q* gone[] = {nullptr, &other};
    hwfboUnbindResourceViews(r.gl.get(), r.hw.get(), gone, nullptr, 2);
    EXPECT_EQ(r.hw->windowFramebuffer.targets[0], nullptr);
    EXPECT_EQ(r.hw->windowFramebuffer.readView, nullptr);
    EXPECT_EQ(r.hw->part.server.boundTargets.color[0], nullptr);
    EXPECT_EQ(back->pResource->TargetBindingMask, 0u);
    EXPECT_EQ(syncOf(back).writerUnit, 8u) << "its last write is recorded";
    EXPECT_EQ(r.hw->dirty.outputDirty[8], 0x01) << "slot 0 is written again";
}

// ---- User framebuffers ---------------------------------------------------------

// A renderbuffer whose storage is one hand-made view (or none).
struct Renderbuffer {
    RenderbufferObject object{};
    HwRenderbuffer hw{};
    Renderbuffer(uint32_t name, uint32_t formatIndex, RM_VIEW_V7Q* view) {
        object.head.name = name;
        object.formatIndex = object.requestedFormat = formatIndex;
        object.hw = &hw;
        hw.view = view;
    }
};

struct UserRig : Rig {
    FramebufferObject fb{};
    explicit UserRig(int32_t api = kApiCore) {
        gl->api = api;
        fb.head.name = 5;
        fb.readBuffer = GL_COLOR_ATTACHMENT0;
    }
    // What the GL side records before it calls the attach hook.
    void attach(uint32_t index, Renderbuffer& rb, uint8_t integer = 0, uint8_t floating = 0) {
        FramebufferAttachment& a = fb.attachments[index];
        a = FramebufferAttachment{};
        a.type = GL_RENDERBUFFER;
        a.name = rb.object.head.name;
        a.object = &rb.object;
        a.integer = integer;
        a.floating = floating;
        hwfboAttachRenderbuffer(gl.get(), &fb, index, &rb.object);
    }
    ~UserRig() { hwfboFreePrivate(gl.get(), &fb); }
};

TEST(HwUserFramebuffer, AttachmentsBecomeTargetsByDrawBuffer) {
    UserRig r;
    Renderbuffer colour(1, 146, r.make(HSF_R8G8B8A8_UNORM, 64, 32));
    Renderbuffer integer(2, 161, r.make(HSF_R32G32B32A32_UINT, 64, 32));
    Renderbuffer noStorage(3, 158, nullptr);  // float, no view yet
    Renderbuffer depthStencil(4, 92, r.makePacked(64, 32));
    r.fb.drawBuffers[0] = GL_COLOR_ATTACHMENT0;
    r.fb.drawBuffers[1] = GL_COLOR_ATTACHMENT1;
    r.fb.drawBuffers[2] = GL_COLOR_ATTACHMENT2;
    r.fb.drawBufferCount = 3;
    r.fb.readBuffer = GL_COLOR_ATTACHMENT1;
    r.attach(0, colour);
    r.attach(1, integer, 1);
    r.attach(2, noStorage, 0, 1);
    r.attach(kFramebufferDepthAttachment, depthStencil);
    r.attach(kFramebufferStencilAttachment, depthStencil);
    ASSERT_NE(r.fb.hw, nullptr);
    EXPECT_EQ(r.hw->drawFramebuffer, nullptr) << "not bound: the record only";

    r.gl->drawFramebuffer = r.gl->readFramebuffer = &r.fb;
    hwfboBindDraw(r.gl.get(), nullptr, &r.fb);
    hwfboBindRead(r.gl.get(), nullptr, &r.fb);
    const HwFramebuffer& fb = *r.fb.hw;
    EXPECT_EQ(r.hw->drawFramebuffer, &fb);
    EXPECT_EQ(r.hw->readFramebuffer, &fb);
    EXPECT_EQ(fb.targets[0], colour.hw.view);
    EXPECT_EQ(fb.targets[1], integer.hw.view);
    EXPECT_EQ(fb.targets[2], nullptr);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(fb.drawBufferIndex[i], i);
    EXPECT_EQ(fb.integerTargets, 0x02) << "by slot";
    EXPECT_EQ(fb.floatTargets, 0x04) << "the float flag of an attachment without a view";
    EXPECT_EQ(fb.yInverted, 0);
    EXPECT_EQ(r.gl->state.multipleRenderTargets, 1);
    EXPECT_EQ(fb.readView, integer.hw.view);
    EXPECT_EQ(fb.readInteger, 1);
    // One packed depth-stencil renderbuffer at both positions.
    EXPECT_EQ(fb.packedDepthStencil, 1);
    EXPECT_EQ(fb.depthView, depthStencil.hw.view);
    EXPECT_EQ(fb.stencilView, depthStencil.hw.view);
    EXPECT_EQ(depthStencil.hw.view->pResource->TargetBindingMask, RM_TARGET_BOUND_DEPTH | RM_TARGET_BOUND_STENCIL);
    EXPECT_EQ(colour.hw.view->pResource->TargetBindingMask, 0x1u);
    EXPECT_EQ(integer.hw.view->pResource->TargetBindingMask, 0x2u);
    EXPECT_EQ(fb.width, 64u);
    EXPECT_EQ(hwfboCheckStatus(r.gl.get(), &r.fb), 1);
    EXPECT_EQ(hwfboCheckStatus(r.gl.get(), nullptr), 1);

    // Blending on for every draw buffer: the unsigned target at slot 1 is
    // written unblended, the normalized one at slot 0 blends.
    {
        uint8_t enables[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        uint32_t one[8], eq[8];
        for (uint32_t i = 0; i < 8; ++i) one[i] = GL_ONE, eq[i] = GL_FUNC_ADD;
        ColorBufferState& c = r.gl->state.colorBuffer;
        c.blendSrcRGB = c.blendDstRGB = c.blendSrcAlpha = c.blendDstAlpha = one;
        c.blendEquationRGB = c.blendEquationAlpha = eq;
        r.gl->state.enables.blendEnables = enables;
        r.gl->limits.maxDrawBuffers = 8;
        std::vector<uint32_t> space(512);
        r.hw->cmdBegin = r.hw->cmdCur = space.data();
        r.hw->cmdEnd = space.data() + space.size();
        r.hw->dirty.outputDirty[0] = 0x04;
        hwEmitBlendState(r.gl.get(), r.hw.get());
        auto fixedBlend = [&](uint32_t header) {
            for (const uint32_t* w = space.data(); w + 2 < r.hw->cmdCur; ++w)
                if (*w == header) return (w[1] & 0x200u) != 0;
            ADD_FAILURE() << "no render-target word " << std::hex << header;
            return false;
        };
        EXPECT_TRUE(fixedBlend(0x4300CA02)) << "slot 0";
        EXPECT_FALSE(fixedBlend(0x4300D602)) << "slot 1 holds integers";
        r.gl->state.enables.blendEnables = nullptr;
        c.blendSrcRGB = c.blendDstRGB = c.blendSrcAlpha = c.blendDstAlpha = nullptr;
        c.blendEquationRGB = c.blendEquationAlpha = nullptr;
        r.hw->cmdBegin = r.hw->cmdCur = r.hw->cmdEnd = nullptr;
    }

    // Detaching the stencil leaves the depth; detaching colour 1 releases
    // its slot and the read view it also was.
    hwfboUnbindAttachment(r.gl.get(), &r.fb, kFramebufferStencilAttachment);
    EXPECT_EQ(fb.stencilView, nullptr);
    EXPECT_EQ(fb.depthView, depthStencil.hw.view);
    EXPECT_EQ(depthStencil.hw.view->pResource->TargetBindingMask, RM_TARGET_BOUND_DEPTH);
    hwfboUnbindAttachment(r.gl.get(), &r.fb, 1);
    EXPECT_EQ(r.fb.attachments[1].type, 0u);
    EXPECT_EQ(fb.targets[1], nullptr);
    EXPECT_EQ(fb.readView, nullptr);
    EXPECT_EQ(integer.hw.view->pResource->TargetBindingMask, 0u);
    EXPECT_EQ(syncOf(integer.hw.view).writerUnit, 8u);

    // An upload into a bound resource marks its slot and depth.
    r.hw->dirty = HwDirtyState{};
    hwfboMarkResourceTargetsDirty(r.gl.get(), r.hw.get(), colour.hw.view->pResource);
    hwfboMarkResourceTargetsDirty(r.gl.get(), r.hw.get(), depthStencil.hw.view->pResource);
    EXPECT_EQ(r.hw->dirty.outputDirty[8], 0x01);
    EXPECT_EQ(r.hw->dirty.outputDirty[2], 0x10);
    EXPECT_EQ(r.hw->dirty.outputDirty[3], 0x00);

    // Freeing the bound record releases its targets first.
    hwfboFreePrivate(r.gl.get(), &r.fb);
    EXPECT_EQ(r.fb.hw, nullptr);
    EXPECT_EQ(r.hw->drawFramebuffer, nullptr);
    EXPECT_EQ(r.hw->readFramebuffer, nullptr);
    EXPECT_EQ(colour.hw.view->pResource->TargetBindingMask, 0u);
    EXPECT_EQ(syncOf(colour.hw.view).drawWrite, 0u);
    EXPECT_EQ(syncOf(depthStencil.hw.view).computeWrite, 0u);
}

TEST(HwUserFramebuffer, AttachRulesOnDesktopAndEs) {
    struct Case {
        const char* what;
        int32_t api;
        uint32_t attachment;
        uint32_t formatIndex;
        bool attached;
    };
    constexpr uint32_t kColour = 0, kDepth = kFramebufferDepthAttachment, kStencil = kFramebufferStencilAttachment;
    const Case cases[] = {
        {"RGBA8", kApiCore, kColour, 146, true},
        {"signed RGBA8 on desktop", kApiCore, kColour, 147, true},
        {"signed RGBA8 on ES", kApiGles2, kColour, 147, false},
        {"RGB16F on desktop", kApiCore, kColour, 12, true},
        {"RGB16F on ES: float without alpha", kApiGles2, kColour, 12, false},
        {"RGBA16F on ES", kApiGles2, kColour, 158, true},
        {"R11F_G11F_B10F on ES", kApiGles2, kColour, 134, true},
        {"integer RGBA on ES", kApiGles2, kColour, 161, true},
        {"SRGB8 on desktop", kApiCore, kColour, 129, true},
        {"SRGB8 on ES", kApiGles2, kColour, 129, false},
        {"ALPHA8 on ES", kApiGles2, kColour, 44, false},
        {"ALPHA16 on ES 1", kApiGles1, kColour, 47, false},
        {"depth as colour", kApiCore, kColour, 80, false},
        {"depth", kApiCore, kDepth, 80, true},
        {"colour as depth", kApiCore, kDepth, 146, false},
        {"stencil as depth", kApiCore, kDepth, 83, false},
        {"stencil", kApiCore, kStencil, 83, true},
        {"depth-stencil as stencil", kApiCore, kStencil, 92, true},
        {"depth as stencil", kApiCore, kStencil, 80, false},
    };
    for (const Case& c : cases) {
        UserRig r(c.api);
        const bool depth = c.attachment >= kFramebufferColorAttachments;
        Renderbuffer rb(1, c.formatIndex,
                        r.make(depth ? 134u : uint32_t(HSF_R8G8B8A8_UNORM), 8, 8,
                               depth ? uint32_t(kHwViewDepthStencil) : uint32_t(kHwViewRenderTarget)));
        r.fb.drawBuffers[0] = GL_COLOR_ATTACHMENT0;
        r.fb.drawBufferCount = 1;
        r.attach(c.attachment, rb);
        const HwFramebuffer* fb = r.fb.hw;
        ASSERT_NE(fb, nullptr) << c.what << ": the record is made in any case";
        const RM_VIEW_V7Q* got = c.attachment == kDepth     ? fb->depthView
                                 : c.attachment == kStencil ? fb->stencilView
                                                            : fb->targets[0];
        EXPECT_EQ(got == rb.hw.view, c.attached) << c.what;
    }
}

}  // namespace
