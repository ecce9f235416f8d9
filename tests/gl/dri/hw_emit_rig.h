// A context's state, a hardware context and a command space of its own for
// running one state emitter and reading back its words.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/chip/rm_view.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "tests/gl/dri/dri_fixture.h"

namespace dritest {

inline uint32_t bits(float f) {
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

// The draw framebuffer is a record of the test's, on a device whose board id
// the test may choose.
struct EmitRig {
    ContextPtr gl = bareContext(nullptr, kApiCore, 4, 5);
    std::unique_ptr<HwContext> hw = std::make_unique<HwContext>();
    GLDevice device{};
    std::unique_ptr<GLDeviceHw> deviceHw = std::make_unique<GLDeviceHw>();
    HwFramebuffer fb{};
    RM_VIEW_V7Q depthView{};
    std::vector<uint32_t> space = std::vector<uint32_t>(4096);

    EmitRig() {
        gl->hooks.HwContext = hw.get();
        device.hw = deviceHw.get();
        hw->part.device = &device;
        fb.width = 200;
        fb.height = 100;
        hw->drawFramebuffer = &fb;
        gl->state.clipControl.origin = 0x8CA1;     // GL_LOWER_LEFT
        gl->state.clipControl.depthMode = 0x935E;  // GL_NEGATIVE_ONE_TO_ONE
        hw->cmdBegin = hw->cmdCur = space.data();
        hw->cmdEnd = space.data() + space.size();
    }
    void board(uint32_t id) { deviceHw->adapter.deviceId = id; }
    // A depth view whose prebuilt words carry the depth kind.
    void depth(uint32_t format, uint32_t kind) {
        depthView.Format = Hw_Surf_Format(format);
        depthView.pResource = reinterpret_cast<RM_RESOURCE_V7Q*>(&depthView);
        depthView.Descriptor[2] = 0x43002602;
        depthView.Descriptor[3] = kind << 18;
        fb.depthView = &depthView;
    }
    std::vector<uint32_t> words() {
        std::vector<uint32_t> out(hw->cmdBegin, hw->cmdCur);
        hw->cmdCur = hw->cmdBegin;
        return out;
    }
};

}  // namespace dritest
