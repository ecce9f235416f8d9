// A GL 4.5 core-profile context of the linked driver, made through the
// loader harness and bound to a small window, so that GL calls made through
// the system's GL dispatch library reach the core set's entries.
#pragma once

#include <dlfcn.h>

#include <vector>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "tests/gl/dri/dri_fixture.h"

namespace apitest {

class CoreContextTest : public dritest::HarnessScreen {
public:
    // The dispatch library's function for a command name: what an
    // application gets from its GL loader.
    template <typename Fn = void*>
    static Fn proc(const char* name) {
        static auto lookup = [] {
            void* library = dlopen("libglapi.so.0", RTLD_NOW);
            return library ? reinterpret_cast<void* (*)(const char*)>(dlsym(library, "_glapi_get_proc_address"))
                           : nullptr;
        }();
        return lookup ? reinterpret_cast<Fn>(lookup(name)) : Fn();
    }

protected:
    void SetUp() override {
        HarnessScreen::SetUp();
        gl = bind(__DRI_API_OPENGL_CORE, 4, 5);
        ASSERT_NE(gl, nullptr);
    }
    void TearDown() override {
        release();
        HarnessScreen::TearDown();
    }

    // The pending error, taken as glGetError takes it.
    GLenum takeError() { return proc<GLenum (*)()>("glGetError")(); }

    GLContext* bind(int api, unsigned major, unsigned minor) {
        const __DRIconfig* cfg = session.configCount() > 0 ? session.configs[0] : nullptr;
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
        gl = nullptr;
    }

    GLContext* gl = nullptr;

private:
    __DRIcontext* context_ = nullptr;
    __DRIdrawable* drawable_ = nullptr;
    vanta::harness::LoaderDrawable window_;
    std::vector<__DRIimage*> images_;
};

}  // namespace apitest
