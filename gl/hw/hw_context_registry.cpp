// The hardware context of a GL context, and the live hardware contexts
// (for the drawable buffers they render into); the loader face adds a
// context when it makes one and removes it when it destroys it.
#include <algorithm>
#include <mutex>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"

namespace {

std::mutex g_liveMutex;
std::vector<HwContext*>& liveContexts() {
    static std::vector<HwContext*> live;
    return live;
}

}  // namespace

void hwctxAddLive(HwContext* hw) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    liveContexts().push_back(hw);
}

void hwctxRemoveLive(HwContext* hw) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    auto& live = liveContexts();
    live.erase(std::remove(live.begin(), live.end(), hw), live.end());
}

void hwctxForEachLive(void (*fn)(HwContext* hw, void* data), void* data) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    for (HwContext* hw : liveContexts()) fn(hw, data);
}

HwContext* hwctxOf(const GLContext* context) { return context ? context->hooks.HwContext : nullptr; }
