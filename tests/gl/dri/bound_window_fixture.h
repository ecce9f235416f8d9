// A context of the linked driver bound to a harness window with both colour
// images, for tests that call the driver's operations on a live context.
#pragma once

#include <vector>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "tests/gl/dri/dri_fixture.h"

namespace dritest {

class BoundWindow : public HarnessScreen {
protected:
    void TearDown() override {
        release();
        HarnessScreen::TearDown();
    }
    void release() {
        if (context_) {
            driver.core->unbindContext(context_);
            driver.core->destroyContext(context_);
        }
        if (drawable_) driver.core->destroyDrawable(drawable_);
        for (__DRIimage* image : images_) session.image->destroyImage(image);
        context_ = nullptr;
        drawable_ = nullptr;
        images_.clear();
        window_ = vanta::harness::LoaderDrawable{};
    }
    // A new context of the DRI API and version, current on a 64 x 32
    // double-buffered window (with an accumulation buffer when asked);
    // null when the driver refuses.
    GLContext* bind(int api, unsigned major, unsigned minor, bool accumulation = false) {
        release();
        const __DRIconfig* cfg = nullptr;
        for (int i = 0; i < session.configCount() && !cfg; ++i) {
            unsigned dbl = 0, samples = 0, accum = 0;
            session.attribute(session.configs[i], __DRI_ATTRIB_DOUBLE_BUFFER, &dbl);
            session.attribute(session.configs[i], __DRI_ATTRIB_SAMPLES, &samples);
            session.attribute(session.configs[i], __DRI_ATTRIB_ACCUM_RED_SIZE, &accum);
            if (dbl && samples <= 1 && (accum > 0) == accumulation) cfg = session.configs[i];
        }
        if (!cfg) return nullptr;
        const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, major, __DRI_CTX_ATTRIB_MINOR_VERSION, minor};
        unsigned error = 0;
        context_ =
            driver.imageDriver->createContextAttribs(session.screen, api, cfg, nullptr, 2, attribs, &error, nullptr);
        window_.width = 64;
        window_.height = 32;
        for (__DRIimage** slot : {&window_.front, &window_.back}) {
            *slot = session.image->createImage(session.screen, 64, 32, __DRI_IMAGE_FORMAT_XRGB8888, 0, nullptr);
            images_.push_back(*slot);
        }
        drawable_ = driver.imageDriver->createNewDrawable(session.screen, cfg, &window_);
        if (!context_ || !drawable_ || !driver.core->bindContext(context_, drawable_, drawable_)) return nullptr;
        return context_->priv->context;
    }

    __DRIcontext* context_ = nullptr;
    __DRIdrawable* drawable_ = nullptr;
    vanta::harness::LoaderDrawable window_;
    std::vector<__DRIimage*> images_;
};

// The DRI API of a GL API code.
inline int driApiOf(int32_t api) {
    switch (api) {
    case kApiCore: return __DRI_API_OPENGL_CORE;
    case kApiCompat: return __DRI_API_OPENGL;
    case kApiGles1: return __DRI_API_GLES;
    default: return __DRI_API_GLES3;
    }
}

}  // namespace dritest
