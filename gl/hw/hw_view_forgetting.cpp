#include "gl/hw/hw_view_forgetting.h"

#include <atomic>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/chip/rm_view.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_framebuffer.h"

struct HwForgottenViews {
    std::mutex mutex;
    // The thread the context is current on; none while it is current nowhere.
    std::thread::id thread;
    std::vector<RM_VIEW_V7Q*> views;
    std::atomic<bool> pending{false};
};

namespace {

void scrub(HwContext* hw, RM_VIEW_V7Q* const* views, size_t count) {
    auto drop = [&](RM_VIEW_V7Q*& slot) {
        for (size_t i = 0; i < count && slot; ++i)
            if (slot == views[i]) slot = nullptr;
    };
    HwFramebuffer& fb = hw->windowFramebuffer;
    for (RM_VIEW_V7Q*& v : fb.targets) drop(v);
    drop(fb.depthView);
    drop(fb.stencilView);
    drop(fb.readView);
    RM_BOUND_TARGETS_V7Q& b = hw->part.server.boundTargets;
    for (RM_VIEW_V7Q*& v : b.color) drop(v);
    drop(b.depth);
    drop(b.stencil);
    RM_CLEAR_STATE_V7Q& c = hw->part.server.clear;
    for (uint32_t i = 0; i < RM_BOUND_RT_SLOTS; ++i) {
        drop(c.fastClearedViews[i]);
        if (!c.fastClearedViews[i]) c.fastClearedTargets &= uint8_t(~(1u << i));
    }
}

// Under the list's lock.
void dropPending(HwContext* hw, HwForgottenViews* list) {
    if (list->views.empty()) return;
    scrub(hw, list->views.data(), list->views.size());
    list->views.clear();
    list->pending.store(false, std::memory_order_relaxed);
}

struct ForgetRequest {
    const GLDevice* device;
    RM_VIEW_V7Q* const* views;
    uint32_t count;
};

void forgetIn(HwContext* hw, void* data) {
    const auto* request = static_cast<const ForgetRequest*>(data);
    if (hw->part.device != request->device) return;
    HwForgottenViews* list = hw->forgotten;
    if (!list) return scrub(hw, request->views, request->count);
    std::lock_guard<std::mutex> lock(list->mutex);
    const std::thread::id owner = list->thread;
    if (owner != std::thread::id() && owner != std::this_thread::get_id()) {
        list->views.insert(list->views.end(), request->views, request->views + request->count);
        list->pending.store(true, std::memory_order_release);
        return;
    }
    // Current nowhere, or here: nobody else reads the records meanwhile.
    scrub(hw, request->views, request->count);
}

}  // namespace

HwForgottenViews* hwfboCreateForgottenViews() { return new (std::nothrow) HwForgottenViews; }

void hwfboDestroyForgottenViews(HwForgottenViews* list) { delete list; }

void hwfboForgetViews(const GLDevice* device, RM_VIEW_V7Q* const* views, uint32_t count) {
    if (!views || !count) return;
    ForgetRequest request{device, views, count};
    hwctxForEachLive(forgetIn, &request);
}

void hwfboEnterThread(HwContext* hw) {
    HwForgottenViews* list = hw ? hw->forgotten : nullptr;
    if (!list) return;
    std::lock_guard<std::mutex> lock(list->mutex);
    list->thread = std::this_thread::get_id();
    dropPending(hw, list);
}

void hwfboLeaveThread(HwContext* hw) {
    HwForgottenViews* list = hw ? hw->forgotten : nullptr;
    if (!list) return;
    std::lock_guard<std::mutex> lock(list->mutex);
    dropPending(hw, list);
    list->thread = std::thread::id();
}

void hwfboDropForgottenViews(HwContext* hw) {
    HwForgottenViews* list = hw ? hw->forgotten : nullptr;
    if (!list || !list->pending.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(list->mutex);
    dropPending(hw, list);
}
