// Every GPU way of the clears, word for word, as the simulated GPU receives
// it: colour clears drawn, range-filled and auto-cleared, depth and stencil
// drawn or range-filled, compressed NV12 and P010 surfaces; with one GPC and
// two, tile-based rendering off and on, one slice and several.
//
// The words a clear writes itself are written out below. The frame around
// them (waits and fences whose values depend on what ran before, the cache
// flushes, the saved and restored pipe registers) comes from the chip
// layer's own writers, run on a copy of the server taken before the clear,
// in the order the frame names them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/chip/checkerboard.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_cache_internal.h"
#include "core/chip/rm_pipe_context.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/rm_view.h"
#include "core/gl/clear_view.h"
#include "core/gl/clear_words.h"
#include "core/gl/dbg_state.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/core/gl/clear_test_fixture.h"

namespace {

using coretest::ResourceDesc;
using hwmtest::Words;

// Expected words: literal words of the clear and the frame's pieces, the
// latter written by the chip layer on a copy of the server.
class Expected {
public:
    explicit Expected(const CIL2Server_v7q* server) : copy_(new CIL2Server_v7q(*server)) {
        // The copy registers no patches: its words go nowhere.
        copy_->pService = nullptr;
    }
    CIL2Server_v7q* server() { return copy_.get(); }
    Expected& w(std::initializer_list<uint32_t> words) {
        words_.insert(words_.end(), words);
        return *this;
    }
    Expected& run(const std::function<void(CIL2Server_v7q*, uint32_t**)>& fn) {
        std::vector<uint32_t> scratch(8192, 0xCDCDCDCD);
        uint32_t* p = scratch.data();
        fn(copy_.get(), &p);
        words_.insert(words_.end(), scratch.data(), p);
        return *this;
    }
    const Words& words() const { return words_; }

private:
    std::unique_ptr<CIL2Server_v7q> copy_;
    Words words_;
};

void keptCaches(CIL2Server_v7q* s, uint32_t** p) {
    RM_USAGE_SWITCH_LISTS_V7Q& kept = s->usageSwitch[RM_USAGE_SWITCH_KEPT];
    RM_RESOURCE_LIST_V7Q* lists[RM_CACHE_LISTS] = {&kept.ffc[0], &kept.ffc[1], &kept.ffc[2], &kept.l2FlushInvalidate,
                                                   &kept.l2FlushOnly};
    CACHE_HANDLELIST handles{};
    for (uint32_t i = 0; i < RM_CACHE_LISTS; ++i) handles.list[i] = {lists[i]->resource, lists[i]->count};
    rmHandleCacheBeforeDraw(s, p, &handles);
    for (uint32_t i = 0; i < RM_CACHE_LISTS; ++i) lists[i]->count = handles.list[i].count;
}

const MM_ALLOCATION_V7Q* saveArea(const CIL2Server_v7q* s) {
    return rmTbrActive(s->renderPath) ? &s->pipeRegContext[2] : &s->pipeRegContext[s->pipeRegContextSelect ? 1 : 0];
}

void syncRecord(CIL2Server_v7q* s, RM_RESOURCE_V7Q* r, uint32_t code) {
    s->clear.sync.resource = r->pSyncInfo;
    s->clear.sync.code = code;
}

uint32_t shifted(const RM_RESOURCE_V7Q* r, uint32_t index = 0) {
    return uint32_t(r->pAllocation[index].desc.gpuAddress >> 8);
}

// The words of render targets 1-7 switched off.
Words otherTargetsOff() {
    Words w;
    for (uint32_t reg = 53; reg <= 71; reg += 3) {
        w.push_back(0x43000001u | reg << 10);
        w.push_back(0);
    }
    return w;
}

// The first word where two streams part, with the words around it.
::testing::AssertionResult sameWords(const Words& got, const Words& want) {
    if (got == want) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    auto around = [&](const Words& w) {
        std::string s;
        char buf[16];
        for (size_t k = i >= 3 ? i - 3 : 0; k < w.size() && k < i + 6; ++k) {
            std::snprintf(buf, sizeof buf, k == i ? "[%08X] " : "%08X ", w[k]);
            s += buf;
        }
        return s;
    };
    return ::testing::AssertionFailure() << "streams part at word " << i << " (" << got.size() << " written, "
                                         << want.size() << " expected)\n  written:  " << around(got)
                                         << "\n  expected: " << around(want);
}

struct Shape {
    uint32_t sliceMask = 1;
    uint32_t renderPath = RM_RENDER_PATH_DIRECT;
    uint32_t features = 0;  // HWM_CLEAR_*
};

class ClearWaysTest : public cleartest::ClearResourceTest {
protected:
    void apply(const Shape& shape) {
        server->sliceMask = shape.sliceMask;
        server->renderPath = shape.renderPath;
        server->pHWMInfo->clearFeatures = shape.features;
    }
    void TearDown() override {
        if (server && server->pHWMInfo) server->pHWMInfo->clearFeatures = 0;
        ClearResourceTest::TearDown();
    }
    RM_VIEW_V7Q* rtv(RM_RESOURCE_V7Q* r, uint32_t arrayCount = 1) {
        views_.push_back(std::make_unique<RM_VIEW_V7Q>());
        RM_VIEW_V7Q* v = views_.back().get();
        v->pResource = r;
        v->ViewDimension = r->Dimension;
        v->Format = r->Format;
        v->ArrayCount = arrayCount;
        RM_CREATEVIEW_ARG_V7Q a{v, 0, 0};
        EXPECT_EQ(rmCreateRenderTargetView_v7q(server, &a), CORE_OK);
        return v;
    }
    RM_VIEW_V7Q* dsv(RM_RESOURCE_V7Q* r) {
        views_.push_back(std::make_unique<RM_VIEW_V7Q>());
        RM_VIEW_V7Q* v = views_.back().get();
        v->pResource = r;
        v->ViewDimension = r->Dimension;
        v->Format = r->Format;
        v->ArrayCount = 1;
        RM_CREATEVIEW_ARG_V7Q a{v, 0, 0};
        EXPECT_EQ(rmCreateDepthStencilView_v7q(server, &a), CORE_OK);
        return v;
    }
    static RM_CLEAR_ARG_V7Q request(RM_VIEW_V7Q* v, uint32_t flags, CIL2_RECT rect) {
        RM_CLEAR_ARG_V7Q a{};
        a.pView = v;
        a.Rect = rect;
        a.Flags = flags;
        a.ColorWriteMask = 0xF;
        a.StencilWriteMask = 0xFF;
        return a;
    }
    RM_RESOURCE_V7Q* colorTarget(uint32_t w, uint32_t h, uint32_t array = 1) {
        ResourceDesc d;
        d.dimension = array > 1 ? RESOURCE_DIMENSION_2D_ARRAY : RESOURCE_DIMENSION_2D;
        d.width = w;
        d.height = h;
        d.array = array;
        d.flags = RM_FLAG_TILED;
        d.usage = RM_USAGE_RENDER_TARGET;
        return make(d);
    }

    // Runs the clear with its own space; the words it put into the command
    // buffer, checked to be the ones the simulated GPU then receives.
    Words clearWords(const std::function<CORE_STATUS()>& clear) {
        EXPECT_EQ(flush(), CORE_OK);
        CORE_STATUS status = CORE_ERR_FAILED;
        const Words words = ownSpaceWords([&] { status = clear(); });
        EXPECT_EQ(status, CORE_OK);
        const uint32_t before = simGpuSubmissionCount();
        EXPECT_EQ(flush(), CORE_OK);
        EXPECT_EQ(simGpuSubmissionCount(), before + 1);
        SimGpuSubmission s{};
        if (simGpuSubmissionAt(before, &s) != 0) return {};
        EXPECT_GE(s.length / 4, words.size());
        EXPECT_EQ(Words(s.words, s.words + std::min<size_t>(words.size(), s.length / 4)), words)
            << "the GPU received other words than were written";
        return words;
    }

    // The frame's opening: tile pass ended, cache usage kept, pending cache
    // flushes, pipe registers saved (when the pipe runs), the wait.
    static void open(Expected& e, RM_RESOURCE_V7Q* r, uint32_t usage, uint32_t code, bool pipe,
                     const MM_ALLOCATION_V7Q* area) {
        e.run([&](CIL2Server_v7q* s, uint32_t** p) {
            if (rmTbrActive(s->renderPath)) rmInsertTBREndCmd_v7q(s, p);
            rmResourceCacheUsageSwitch_KeepUsage_New(s, r, usage, 0, 0, p);
            keptCaches(s, p);
            if (pipe) rmiSave3DPipeRegContext(s, area, 1, p);
            syncRecord(s, r, code);
            hwmUpdateAndSendInternalWait_v7q(s, &s->clear.sync, p);
        });
    }
    // The colour frame's closing.
    static void closeColor(Expected& e, RM_RESOURCE_V7Q* r, uint32_t code, bool pipe, const MM_ALLOCATION_V7Q* area) {
        e.run([&](CIL2Server_v7q* s, uint32_t** p) {
            if (pipe) {
                rmiSendCacheWaitPrefix(s, p);
                hwmFlushInvCache_v7q(s, HWM_CACHE_MASK_DEPTH, p, 0);
                hwmSendInternalFenceWaitPair_v7q(s, 0x1160008, p);
                rmiRestore3DPipeRegContext(s, area, 1, p);
            } else {
                hwmSendInternalFenceWaitPair_v7q(s, 0x218C000D, p);
            }
        });
        e.w({0x95000000, 0x9A004000});
        e.run([&](CIL2Server_v7q* s, uint32_t** p) {
            syncRecord(s, r, code);
            hwmUpdateAndSendInternalFence_v7q(s, &s->clear.sync, p);
        });
    }
    // Tile size and checkerboard of a draw, as the clear chooses them.
    static uint32_t tileWords(Expected& e, RM_RESOURCE_V7Q* rt, const RM_VIEW_V7Q* dsv) {
        uint32_t check = 0, tile = 0;
        STM_CHECKBOARD_V7Q cb{};
        if (rt) {
            cb.RtCount = 1;
            cb.pRtResource[0] = rt;
            cb.RtFormat[0] = rt->Format;
        }
        cb.pDepthStencilView = dsv;
        cb.pCheckBoardCode = &check;
        cb.pTileSizeCode = &tile;
        if (stmSetCheckBoardAndTileSize(e.server(), &cb)) {
            e.w({0x43000202, tile << 2, 0x3C, 0x42000602, tile << 9, 0x1E00});
            if (e.server()->sliceMask != 1 && tile != e.server()->tbr.lastTileCodeSent) {
                e.server()->tbr.lastTileCodeSent = tile;
                e.run(hwmMultiGPCSync);
            }
        }
        return check;
    }
    static void gpcSyncOnCheckBoard(Expected& e, uint32_t check) {
        if (e.server()->sliceMask == 1 || check == e.server()->clear.lastCheckBoardCode) return;
        e.server()->clear.lastCheckBoardCode = check;
        e.run(hwmMultiGPCSync);
    }
    static void gpcSync(Expected& e) {
        if (e.server()->sliceMask != 1) e.run(hwmMultiGPCSync);
    }

    std::vector<std::unique_ptr<RM_VIEW_V7Q>> views_;
};

// 3D colour clears: the set-up once, the slice word, clear value and
// rectangle in every slice.
TEST_F(ClearWaysTest, ColourDrawnWithItsSetUpOnceAndARectanglePerSlice) {
    const struct Case {
        const char* name;
        Shape shape;
        uint32_t slices;
        bool refresh;
    } cases[] = {
        {"one GPC, direct, one slice", {}, 1, false},
        {"two GPCs, tile pass open, two slices", {0x11, RM_RENDER_PATH_TBR, 0}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RM_RESOURCE_V7Q* r = colorTarget(64, 32, c.slices);
        RM_VIEW_V7Q* v = rtv(r, c.slices);
        apply(c.shape);
        server->clear.refreshForced = c.refresh;
        RM_CLEAR_ARG_V7Q a = request(v, 0, {2, 3, 40, 30});
        rmiPackClearValue(32, a.Value, 0x80402010, 0);  // grey: never fast

        Expected e(server);
        const MM_ALLOCATION_V7Q* area = saveArea(server);
        const HWM_SYNC_RESOURCE_V7Q syncBefore = *r->pSyncInfo;
        for (uint32_t k = 0; k < c.slices; ++k) {
            if (k == 0) {
                open(e, r, 48, 0x2183000A, true, area);
                const uint32_t check = tileWords(e, r, nullptr);
                const uint32_t control =
                    (v->Descriptor[13] & ~(1u << 6 | 1u << 9 | 1u << 10 | 0x1Fu << 24)) | 1u | 0xFu << 2;
                e.w({0x43800602, 0, 1,                                 // blending off
                     0x43012801, 0x10000000,                           // depth writes allowed
                     0x43001001, 0,                                    // single sample
                     0x43012001, check << 1 | 1u << 13,                // checkerboard, sample mask 1
                     0x4300C002, v->Descriptor[9], v->Descriptor[11],  // format and slot, size
                     0x4300C801, control,                              // target on, all channels written
                     0x43006401, v->Descriptor[4]});                   // compression format
                gpcSyncOnCheckBoard(e, check);
                e.w({0x43006001, shifted(r)});  // the surface, patched
                const Words off = otherTargetsOff();
                e.run([&](CIL2Server_v7q*, uint32_t** p) {
                    for (uint32_t word : off) *(*p)++ = word;
                });
            } else if (rmTbrActive(e.server()->renderPath)) {
                e.run(rmInsertTBREndCmd_v7q);
            }
            e.w({0x43006801, k << 12 | 1});              // the slice
            if (k == 0 && c.refresh) e.w({0x91801000});  // render-state refresh
            if (k == 0) gpcSync(e);
            e.w({0x43032004, 0x80402010, 0x80402010, 0x80402010, 0x80402010,  // clear value
                 0x9301A002, 39u << 16 | 2, 29u << 16 | 3});                  // tiled rectangle (2,3)-(39,29)
            if (k + 1 == c.slices) closeColor(e, r, 0x2183000A, true, area);
        }
        *r->pSyncInfo = syncBefore;

        const Words got = clearWords([&] { return rmClearRenderTargetView_v7q(server, &a, nullptr); });
        EXPECT_TRUE(sameWords(got, e.words()));
        EXPECT_EQ(a.Flags & RM_CLEAR_FAST_COLOR, 0u);
    }
}

// A surface a fast clear may reach: compressible, in the second segment.
void makeFastClearable(RM_RESOURCE_V7Q* r) {
    for (uint32_t i = 0; i < r->SubResourceCount; ++i) r->pSubResourceInfo[i].SubFlags |= RM_SUB_COMPRESSIBLE;
    for (uint32_t i = 0; i < r->AllocationCount; ++i) r->pAllocation[i].segmentFlags |= MM_V7Q_IN_SEGMENT_1;
}

uint32_t unitsOf(const RM_RESOURCE_V7Q* r, uint64_t offset = 0) {
    return uint32_t((r->pAllocation[0].desc.gpuAddress >> 16) * 128 + offset / 512);
}

// Fast colour clears: range fills of the compression state, or the chip's
// auto clear over rectangles of the linearised range. No pipe register
// save for the range fills.
TEST_F(ClearWaysTest, ColourFastByRangeFillsOrByTheChipsAutoClear) {
    const struct Case {
        const char* name;
        Shape shape;
        uint32_t slices;
        uint32_t value;
        uint32_t fast;
    } cases[] = {
        {"range fills, one GPC, direct, one slice", {}, 1, 0, 13},
        {"range fills, two GPCs, tile pass, two slices", {0x11, RM_RENDER_PATH_TBR, 0}, 2, 0xFF000000, 14},
        {"auto clear, one GPC, direct, two slices", {1, RM_RENDER_PATH_DIRECT, HWM_CLEAR_HW_AUTO_CLEAR}, 2, ~0u, 0},
        {"auto clear, two GPCs, tile pass, one slice", {0x11, RM_RENDER_PATH_TBR, HWM_CLEAR_HW_AUTO_CLEAR}, 1, 0, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RM_RESOURCE_V7Q* r = colorTarget(256, 256, c.slices);
        makeFastClearable(r);
        RM_VIEW_V7Q* v = rtv(r, c.slices);
        apply(c.shape);
        server->tbr.lastTileCodeSent = 3;  // the GPCs last synchronised on another tile size
        RM_CLEAR_ARG_V7Q a = request(v, RM_CLEAR_WHOLE_SUBRESOURCE, {0, 0, 256, 256});
        rmiPackClearValue(32, a.Value, c.value, 0);
        const bool autoClear = c.shape.features & HWM_CLEAR_HW_AUTO_CLEAR;
        const uint32_t code = 0x218C000D;
        const uint32_t slicePitch = r->pSubResourceInfo[0].SlicePitch;
        ASSERT_EQ(slicePitch % 512, 0u);

        Expected e(server);
        const MM_ALLOCATION_V7Q* area = saveArea(server);
        const HWM_SYNC_RESOURCE_V7Q syncBefore = *r->pSyncInfo;
        for (uint32_t k = 0; k < c.slices; ++k) {
            const uint32_t offset = rmiCalcMipOffset_v7q(r, k, 0);
            if (k == 0) open(e, r, 48, code, autoClear, area);
            if (!autoClear) {
                e.w({1, uint32_t(r->pAllocation[0].desc.gpuAddress + offset),  // address pair, patched
                     0x90100003u | (slicePitch / 512) << 3, unitsOf(r, offset), c.fast << 28, 0});
            } else {
                if (k == 0) {
                    e.w({0x43000202, 0, 0x3C, 0x42000602, 0, 0x1E00});  // tile size 0
                    if (c.shape.sliceMask != 1) {
                        e.server()->tbr.lastTileCodeSent = 0;
                        e.run(hwmMultiGPCSync);
                    }
                    e.w({0x43800602, 0, 1, 0x43012801, 0x10000000,  // blending off, depth writes
                         0x43001001, 0, 0x43012001, 0x2000,         // one sample
                         0x4300C002, 0xB2, 0x08002000,              // the compression state as a surface
                         0x4300C801, 0x202000BD, 0x43006401, 1, 0x43006001, 0});
                    const Words off = otherTargetsOff();
                    e.run([&](CIL2Server_v7q*, uint32_t** p) {
                        for (uint32_t word : off) *(*p)++ = word;
                    });
                    e.w({0x43006801, 1});
                    gpcSync(e);
                }
                const uint32_t start = unitsOf(r, offset);
                CIL2_RECT rects[3];
                const uint32_t n = rmiCalcRectsForAutoClear(rects, 8192, 4096, start, start + slicePitch / 512);
                e.w({0x96000004, 0, 0, 0, 0});  // auto-clear start
                e.run([&](CIL2Server_v7q* s, uint32_t** p) {
                    hwmInvalidateBLC_byMask(s, uint32_t(r->pAllocation[0].desc.gpuAddress >> 16),
                                            uint32_t(r->pAllocation[0].desc.size), p);
                });
                e.w({1, uint32_t(r->pAllocation[0].desc.gpuAddress)});
                for (uint32_t i = 0; i < n; ++i)
                    e.w({0x43032004, c.fast | c.fast << 4, 0, 0, 0, 0x9301A002,
                         uint32_t(rects[i].right - 1) << 16 | uint32_t(rects[i].left),
                         uint32_t(rects[i].bottom - 1) << 16 | uint32_t(rects[i].top)});
            }
            if (k + 1 == c.slices) closeColor(e, r, code, autoClear, area);
        }
        *r->pSyncInfo = syncBefore;

        const Words got = clearWords([&] { return rmClearRenderTargetView_v7q(server, &a, nullptr); });
        EXPECT_TRUE(sameWords(got, e.words()));
        EXPECT_NE(a.Flags & RM_CLEAR_FAST_COLOR, 0u);
        for (uint32_t k = 0; k < c.slices; ++k)
            EXPECT_EQ(r->pSubResourceInfo[k].pSliceInfo[0].ClearState & RM_SLICE_FAST_CLEARED, RM_SLICE_FAST_CLEARED);
    }
}

// Depth-stencil clears: a depth part and a stencil part, each drawn or
// range-filled, closed each with its own flush and fence.
TEST_F(ClearWaysTest, DepthAndStencilPartsDrawnOrRangeFilled) {
    const struct Case {
        const char* name;
        Shape shape;
        float depth;
        bool depthFast;
    } cases[] = {
        {"both drawn, one GPC, direct", {}, 1.0f, false},
        {"depth range-filled, stencil drawn, two GPCs, tile pass", {0x11, RM_RENDER_PATH_TBR, 0}, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceDesc d;
        d.width = 128;
        d.height = 64;
        d.format = HSF_D32_FLOAT;
        d.flags = RM_FLAG_TILED;
        d.usage = RM_USAGE_DEPTH | RM_USAGE_STENCIL;
        RM_RESOURCE_V7Q* r = make(d);
        ASSERT_NE(r->ppStencilResource, nullptr);
        RM_RESOURCE_V7Q* st = *r->ppStencilResource;
        ASSERT_NE(st, nullptr);
        makeFastClearable(r);
        RM_VIEW_V7Q* v = dsv(r);
        apply(c.shape);
        RM_CLEAR_ARG_V7Q a =
            request(v, RM_CLEAR_DEPTH | RM_CLEAR_STENCIL | RM_CLEAR_WHOLE_SUBRESOURCE, {0, 0, 128, 64});
        if (c.depthFast) a.Flags |= RM_CLEAR_PREPARE_DEPTH;  // moot for a fast clear: dropped
        a.Depth = c.depth;
        a.Stencil = 0x5A;  // never fast
        a.StencilWriteMask = 0x0F;
        const uint32_t depthCode = c.depthFast ? 0x218C000D : 0x2184000A;
        const uint32_t depthBits = c.depth == 1.0f ? 0x3F800000 : 0;

        Expected e(server);
        const MM_ALLOCATION_V7Q* area = saveArea(server);
        const HWM_SYNC_RESOURCE_V7Q depthSync = *r->pSyncInfo, stencilSync = *st->pSyncInfo;
        e.run([&](CIL2Server_v7q* s, uint32_t** p) {
            if (rmTbrActive(s->renderPath)) rmInsertTBREndCmd_v7q(s, p);
            rmResourceCacheUsageSwitch_KeepUsage_New(s, r, 49, 0, 0, p);
            rmResourceCacheUsageSwitch_KeepUsage_New(s, st, 50, 0, 0, p);
            keptCaches(s, p);
            rmiSave3DPipeRegContext(s, area, 1, p);
            syncRecord(s, r, depthCode);
            hwmUpdateAndSendInternalWait_v7q(s, &s->clear.sync, p);
            if (!c.depthFast) hwmUpdateInternalFence_v7q(s, &s->clear.sync);
            syncRecord(s, st, 0x2186000A);
            hwmUpdateAndSendInternalWait_v7q(s, &s->clear.sync, p);
            hwmUpdateInternalFence_v7q(s, &s->clear.sync);
        });
        const Words off = otherTargetsOff();
        const auto putOff = [&] {
            e.run([&](CIL2Server_v7q*, uint32_t** p) {
                for (uint32_t word : off) *(*p)++ = word;
            });
        };
        const Words prepared = {v->Descriptor[5], v->Descriptor[6], v->Descriptor[7]};
        if (c.depthFast) {
            e.w({1, uint32_t(r->pAllocation[0].desc.gpuAddress),
                 0x90100003u | (r->pSubResourceInfo[0].SlicePitch / 512) << 3, unitsOf(r), 13u << 28, 0});
        } else {
            const uint32_t check = tileWords(e, nullptr, v);
            e.w({0x43800602, 0, 1, 0x43012801, 0x10000000, 0x43001001, 0, 0x43012001, check << 1 | 1u << 13, 0x4300C801,
                 3, 0x4300C001, 178});
            gpcSyncOnCheckBoard(e, check);
            e.w({0x43002801, shifted(r), 0x43002001, v->Descriptor[12], 0x43002401,
                 (v->Descriptor[3] & ~(1u << 20)) | ((r->MiscFlags & RM_MISC_UAV_FF_CACHEABLE) ? 1u << 20 : 0u)});
            e.w({prepared[0], prepared[1], prepared[2]});
            putOff();
            e.w({0x43001801, 1});
            gpcSync(e);
            e.w({0x43032004, depthBits, 0, 0, 0, 0x93002002, 127u << 16, 63u << 16});
        }
        const uint32_t check = tileWords(e, nullptr, v);
        e.w({0x43800602, 0, 1, 0x43012801, 0x10000000, 0x43001401, 0x0Fu << 1 | 0x2000, 0x43001001, 0, 0x43012001,
             check << 1 | 1u << 13, 0x4300C801, 3, 0x4300C001, 178});
        gpcSyncOnCheckBoard(e, check);
        e.w({0x43002C01, shifted(st), 0x43002001, v->Descriptor[12], prepared[0], prepared[1], prepared[2], 0x43003001,
             v->Descriptor[20]});
        putOff();
        e.w({0x43001801, 1});
        if (c.depthFast) gpcSync(e);
        e.w({0x43032004, 0x5A, 0, 0, 0, 0x93006002, 127u << 16, 63u << 16});
        e.run([&](CIL2Server_v7q* s, uint32_t** p) {
            if (c.depthFast) {
                hwmSendInternalFenceWaitPair_v7q(s, 0x218C000D, p);
            } else {
                rmiSendCacheWaitPrefix(s, p);
                hwmFlushInvCache_v7q(s, HWM_CACHE_MASK_FFC_A, p, 0);
                hwmSendInternalFenceWaitPair_v7q(s, 0x2184000A, p);
            }
            syncRecord(s, r, depthCode);
            hwmUpdateAndSendInternalFence_v7q(s, &s->clear.sync, p);
            rmiSendCacheWaitPrefix(s, p);
            hwmFlushInvCache_v7q(s, HWM_CACHE_MASK_FFC_B, p, 0);
            hwmSendInternalFenceWaitPair_v7q(s, 0x2186000A, p);
            syncRecord(s, st, 0x2186000A);
            hwmUpdateAndSendInternalFence_v7q(s, &s->clear.sync, p);
            *(*p)++ = 0x95000000;
            *(*p)++ = 0x9A004000;
            rmiRestore3DPipeRegContext(s, area, 1, p);
            hwmSendInternalFenceReq_v7q(s, &s->clear.sync.requestMask, p);
        });
        *r->pSyncInfo = depthSync;
        *st->pSyncInfo = stencilSync;

        const Words got = clearWords([&] { return rmClearDepthStencilView_v7q(server, &a, nullptr); });
        EXPECT_TRUE(sameWords(got, e.words()));
        EXPECT_EQ((a.Flags & RM_CLEAR_FAST_DEPTH) != 0, c.depthFast);
        EXPECT_EQ(a.Flags & RM_CLEAR_FAST_STENCIL, 0u);
        EXPECT_EQ(a.Flags & RM_CLEAR_PREPARE_DEPTH, 0u);
    }
}

// Compressed video surfaces: luma tiles to 0, the partial last tile row by
// pattern words, chroma tiles to the value of black.
TEST_F(ClearWaysTest, CompressedVideoSurfacesByTilesAndPatterns) {
    const struct Case {
        const char* name;
        Hw_Surf_Format format;
        uint32_t width, height;
        uint32_t lumaTiles;   // in one command
        uint32_t lumaGroups;  // tile rows the luma takes, the partial one included
        uint32_t columns;
        std::array<uint32_t, 8> pattern;  // the row of the partial tile row
        uint32_t chromaTiles;
    } cases[] = {
        // 100 rows: 7 rows of 16 in a first, partial tile row of 16; the
        // chroma shares it. 300 pixels: 2 columns, 16 pattern entries that
        // run past the table's row of 8.
        {"NV12 300x100",
         HSF_NV12,
         300,
         100,
         0,
         1,
         2,
         {0xCC00CC00, 0, 0xCC00CC00, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
         0},
        // 300 rows: 19 rows of 16, two full tile rows of 8 and 3 rows in
        // the third; chroma: 10 rows, one tile row more.
        {"P010 64x300",
         HSF_P010,
         64,
         300,
         2,
         3,
         1,
         {0xF0F00000, 0xF0F00000, 0xFFFFFFFF, 0xFFFFFFFF, 0xF0F00000, 0xF0F00000, 0xFFFFFFFF, 0xFFFFFFFF},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceDesc d;
        d.width = c.width;
        d.height = c.height;
        d.format = c.format;
        d.usage = RM_USAGE_RENDER_TARGET;
        RM_RESOURCE_V7Q* r = make(d);
        ASSERT_EQ(r->pSubResourceInfo[0].Width, c.width);
        ASSERT_EQ(r->pSubResourceInfo[0].Height, c.height);
        views_.push_back(std::make_unique<RM_VIEW_V7Q>());
        RM_VIEW_V7Q* v = views_.back().get();
        v->pResource = r;
        v->Format = c.format;
        v->ArrayCount = 1;
        RM_CLEAR_ARG_V7Q a = request(v, RM_CLEAR_WHOLE_SUBRESOURCE, {0, 0, int32_t(c.width), int32_t(c.height)});

        Expected e(server);
        const HWM_SYNC_RESOURCE_V7Q syncBefore = *r->pSyncInfo;
        open(e, r, 48, 0x218C000D, false, nullptr);
        const uint64_t gpu = r->pAllocation[0].desc.gpuAddress;
        const uint32_t luma = unitsOf(r);
        if (c.lumaTiles) e.w({1, uint32_t(gpu), 0x90100003u | (c.lumaTiles * 128) << 3, luma, 0, 0});
        const uint32_t partial = luma + c.lumaTiles * 128;
        for (uint32_t k = 0; k < c.columns * 8; ++k)
            e.w({1, uint32_t(gpu + (partial + 16 * k - luma) * 512ull), 0x90100083, partial + 16 * k, 0x0E000000,
                 c.pattern[k % 8]});
        const uint32_t chroma = luma + c.lumaGroups * c.columns * 128;
        if (c.chromaTiles)
            e.w({1, uint32_t(gpu + (chroma - luma) * 512ull), 0x90100003u | (c.chromaTiles * 128) << 3, chroma,
                 0xE0000000, 0});
        closeColor(e, r, 0x218C000D, false, nullptr);
        *r->pSyncInfo = syncBefore;

        const Words got = clearWords([&] { return rmiClearCompressedView_v7q(server, &a, nullptr); });
        EXPECT_TRUE(sameWords(got, e.words()));
    }
}

// The marks each way leaves: a fast clear marks the subresource and its
// slices as holding fast-cleared content (and ends its resolved mark), and
// the server remembers the slot a bound target is in; a drawn clear or a
// CPU fill ends the marks. A depth-stencil clear marks the part it filled
// and ends the part it drew.
TEST_F(ClearWaysTest, EachWayLeavesTheFastClearedMarksOfWhatItWrote) {
    RM_RESOURCE_V7Q* r = colorTarget(256, 256, 2);
    makeFastClearable(r);
    RM_VIEW_V7Q* v = rtv(r, 2);
    RM_VIEW_V7Q* other = rtv(colorTarget(64, 64));
    RM_SUBRESOURCEINFO_V7Q* subs = r->pSubResourceInfo;
    const auto marks = [&](uint32_t sub) {
        return (subs[sub].SubFlags & (RM_SUB_FAST_CLEARED | RM_SUB_RESOLVED)) |
               (subs[sub].pSliceInfo[0].ClearState & RM_SLICE_FAST_CLEARED);
    };
    constexpr uint32_t kFast = RM_SUB_FAST_CLEARED | RM_SLICE_FAST_CLEARED;
    server->boundTargets.color[0] = other;
    server->boundTargets.color[2] = v;
    const struct Case {
        const char* name;
        uint32_t value;
        bool cpu;  // the CPU fill, as the option asks
        uint32_t marks;
    } cases[] = {
        {"fast", 0, false, kFast},
        {"drawn (grey)", 0x80808080, false, 0},
        {"fast again", 0xFF000000, false, kFast},
        {"filled on the CPU", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t sub = 0; sub < 2; ++sub) subs[sub].SubFlags |= RM_SUB_RESOLVED;
        server->clear.fastClearedTargets = 0;
        server->clear.fastClearedViews[2] = nullptr;
        server->options.UseCPUClearViews = c.cpu ? 1 : 0;
        RM_CLEAR_ARG_V7Q a = request(v, RM_CLEAR_WHOLE_SUBRESOURCE, {0, 0, 256, 256});
        rmiPackClearValue(32, a.Value, c.value, 0);
        ASSERT_EQ(rmClearRenderTargetView_v7q(server, &a, nullptr), CORE_OK);
        ASSERT_EQ(flush(), CORE_OK);
        for (uint32_t sub = 0; sub < 2; ++sub) EXPECT_EQ(marks(sub), c.marks) << "slice " << sub;
        const bool fast = c.marks != 0;
        EXPECT_EQ(server->clear.fastClearedTargets, fast ? 0x4 : 0) << "slot 2 only: slot 0 holds another target";
        EXPECT_EQ(server->clear.fastClearedViews[2], fast ? v : nullptr);
    }
    server->options.UseCPUClearViews = 0;

    ResourceDesc d;
    d.width = 128;
    d.height = 64;
    d.format = HSF_D32_FLOAT;
    d.flags = RM_FLAG_TILED;
    d.usage = RM_USAGE_DEPTH | RM_USAGE_STENCIL;
    RM_RESOURCE_V7Q* depth = make(d);
    ASSERT_TRUE(depth->ppStencilResource && *depth->ppStencilResource);
    RM_RESOURCE_V7Q* stencil = *depth->ppStencilResource;
    makeFastClearable(depth);
    RM_VIEW_V7Q* dv = dsv(depth);
    server->boundTargets.depth = dv;
    for (RM_RESOURCE_V7Q* p : {depth, stencil}) p->pSubResourceInfo[0].SubFlags |= RM_SUB_FAST_CLEARED;
    RM_CLEAR_ARG_V7Q a = request(dv, RM_CLEAR_DEPTH | RM_CLEAR_STENCIL | RM_CLEAR_WHOLE_SUBRESOURCE, {0, 0, 128, 64});
    a.Depth = 0.0f;    // fast
    a.Stencil = 0x5A;  // drawn
    ASSERT_EQ(rmClearDepthStencilView_v7q(server, &a, nullptr), CORE_OK);
    ASSERT_EQ(flush(), CORE_OK);
    ASSERT_NE(a.Flags & RM_CLEAR_FAST_DEPTH, 0u);
    EXPECT_EQ(a.Flags & RM_CLEAR_FAST_STENCIL, 0u);
    EXPECT_NE(depth->pSubResourceInfo[0].SubFlags & RM_SUB_FAST_CLEARED, 0);
    EXPECT_EQ(stencil->pSubResourceInfo[0].SubFlags & RM_SUB_FAST_CLEARED, 0);
    EXPECT_NE(server->clear.depthFastCleared, 0u);
    server->boundTargets = RM_BOUND_TARGETS_V7Q{};
}

// Writes that are no clears end a fast clear's marks as well: a CPU lock
// that may write, and a copy into the subresource. Reading it, by a
// read-only lock or as a copy's source, keeps them.
TEST_F(ClearWaysTest, CpuWritesAndCopiesIntoAFastClearedTargetEndItsMarks) {
    RM_RESOURCE_V7Q* r = colorTarget(64, 64);
    RM_RESOURCE_V7Q* other = colorTarget(64, 64);
    RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[0];
    const auto copy = [&](RM_RESOURCE_V7Q* from, RM_RESOURCE_V7Q* to) {
        RMARG_BLT_V7Q blt{};
        blt.pSrc = from;
        blt.pDst = to;
        blt.subresourceCount = 1;
        blt.srcBox = {0, 0, 64, 64, 0, 1};
        blt.dstBox = blt.srcBox;
        return rmBlt_v7q(server, &blt, nullptr);
    };
    const auto lock = [&](uint8_t access) {
        uint64_t address = 0;
        RMARG_LOCK_V7Q l{};
        l.pResource = r;
        l.AccessFlags = access;
        l.pAddress = &address;
        CORE_STATUS status = rmLock_v7q(server, &l);
        if (coreFailed(status)) return status;
        RMARG_UNLOCK_V7Q u{};
        u.pResource = r;
        return rmUnlock_v7q(server, &u);
    };
    const struct Case {
        const char* what;
        std::function<CORE_STATUS()> write;
        bool kept;
    } cases[] = {
        {"a read-only lock", [&] { return lock(RM_LOCK_READ_ONLY); }, true},
        {"a lock for writing", [&] { return lock(RM_LOCK_WRITE); }, false},
        {"a copy out of it", [&] { return copy(r, other); }, true},
        {"a copy into it", [&] { return copy(other, r); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.SubFlags |= RM_SUB_FAST_CLEARED;
        s.pSliceInfo[0].ClearState |= RM_SLICE_FAST_CLEARED;
        ASSERT_EQ(c.write(), CORE_OK);
        EXPECT_EQ((s.SubFlags & RM_SUB_FAST_CLEARED) != 0, c.kept);
        EXPECT_EQ((s.pSliceInfo[0].ClearState & RM_SLICE_FAST_CLEARED) != 0, c.kept);
    }
}

// With the options as they come, ordinary clears of a render target and a
// depth-stencil surface go to the GPU and succeed.
TEST_F(ClearWaysTest, DefaultOptionClearsOfRenderTargetsSucceed) {
    RM_RESOURCE_V7Q* rt = colorTarget(64, 64);
    RM_VIEW_V7Q* v = rtv(rt);
    RM_CLEAR_ARG_V7Q a = request(v, RM_CLEAR_WHOLE_SUBRESOURCE, {0, 0, 64, 64});
    rmiPackClearValue(32, a.Value, 0xFF336699, 0);
    Words words = clearWords([&] { return rmClearRenderTargetView_v7q(server, &a, nullptr); });
    const Words colour = {0x43032004, 0xFF336699, 0xFF336699, 0xFF336699, 0xFF336699, 0x9301A002, 63u << 16, 63u << 16};
    EXPECT_NE(std::search(words.begin(), words.end(), colour.begin(), colour.end()), words.end());

    ResourceDesc d;
    d.width = 64;
    d.height = 64;
    d.format = HSF_D24_UNORM_S8_UINT;
    d.usage = RM_USAGE_DEPTH | RM_USAGE_STENCIL | RM_USAGE_PACKED_DS;
    RM_RESOURCE_V7Q* ds = make(d);
    RM_VIEW_V7Q* dv = dsv(ds);
    RM_CLEAR_ARG_V7Q b = request(dv, RM_CLEAR_DEPTH | RM_CLEAR_STENCIL, {0, 0, 64, 64});
    b.Depth = 1.0f;
    b.Stencil = 3;
    words = clearWords([&] { return rmClearDepthStencilView_v7q(server, &b, nullptr); });
    const Words depth = {0x43032004, 0xFFFFFF, 0, 0, 0, 0x93002002, 63u << 16, 63u << 16};
    const Words stencil = {0x43032004, 3, 0, 0, 0, 0x93006002, 63u << 16, 63u << 16};
    EXPECT_NE(std::search(words.begin(), words.end(), depth.begin(), depth.end()), words.end());
    EXPECT_NE(std::search(words.begin(), words.end(), stencil.begin(), stencil.end()), words.end());
}

// The reset of a subresource's compression state: one range fill over the
// subresource's data, rounded up to 128 KB, in page units, to "as stored".
TEST_F(ClearWaysTest, CompressionStateResetIsOneRangeFill) {
    RM_RESOURCE_V7Q* r = colorTarget(256, 200);
    const uint32_t unit = rmiGetUnitSize_v7q(server);
    const uint32_t bytes = r->pSubResourceInfo[0].SlicePitch;
    const uint32_t blocks = (bytes + 0x1FFFF) / 0x20000 * 0x20000 / unit;
    Words got = ownSpaceWords([&] { EXPECT_EQ(rmiClearCompressionState_v7q(server, r, 0, nullptr), CORE_OK); });
    const Words want = {
        1, uint32_t(r->pAllocation[0].desc.gpuAddress), 0x90100003u | (blocks & 0x1FFFF) << 3, unitsOf(r), 0xF0000000,
        0};
    EXPECT_TRUE(sameWords(got, want));
    EXPECT_EQ(rmiClearCompressionState_v7q(server, r, 5, nullptr), CORE_ERR_FAILED);  // no such subresource
}

// What the frame adds to a clear's own space, time stamps and the debug
// commands' queued register writes among it, fits what the clear reserves.
TEST_F(ClearWaysTest, TimeStampsAndQueuedRegisterWritesFitTheReservation) {
    RM_RESOURCE_V7Q* r = colorTarget(64, 64, 3);
    RM_VIEW_V7Q* v = rtv(r, 3);
    DBG_STATE_V7Q* dbg = dbgState(server);
    ASSERT_NE(dbg, nullptr);
    for (uint32_t i = 0; i < 1000; ++i) dbg->pending[i] = 0x4300D401;  // render target 1 off, again and again
    dbg->pendingCount = 1000;
    server->options.BridgeTimeStamp = 1;
    RM_CLEAR_ARG_V7Q a = request(v, 0, {0, 0, 64, 64});
    rmiPackClearValue(32, a.Value, 0x12345678, 0);
    const Words words = clearWords([&] { return rmClearRenderTargetView_v7q(server, &a, nullptr); });
    EXPECT_EQ(std::count(words.begin(), words.end(), 0x4300D401u), 1000 + 1);  // queued once, and the set-up's own
    server->options.BridgeTimeStamp = 0;
}

}  // namespace
