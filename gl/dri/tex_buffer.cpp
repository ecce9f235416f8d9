// Texture from pixmap ("DRI_TexBuffer"): a drawable's colour buffer bound
// as the texture of a context's target.
#include <cstdlib>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/dri/drawable.h"

namespace {

// GLX texture formats and what they bind as.
constexpr int kGlxTextureFormatRgb = 0x20D9;
constexpr int kGlxTextureFormatRgba = 0x20DA;
constexpr uint32_t kGlBgr = 0x80E0;
constexpr uint32_t kGlBgra = 0x80E1;
constexpr uint32_t kIndexBgr888 = 366;
constexpr uint32_t kIndexBgra8888 = 175;

using SetTexBufferOp = bool (*)(GLContext*, DrawableRecord*, DrawableTexBinding*);
using ReleaseTexBufferOp = bool (*)(GLContext*, DrawableRecord*, int);

GLContext* contextOf(__DRIcontext* dri) { return dri && dri->priv ? dri->priv->context : nullptr; }
DrawableRecord* recordOf(__DRIdrawable* d) { return d && d->priv ? d->priv->record : nullptr; }

}  // namespace

void driSetTexBuffer2(__DRIcontext* dri, int target, int format, __DRIdrawable* drawable) {
    GLContext* context = contextOf(dri);
    DrawableRecord* r = recordOf(drawable);
    if (!context || !r) return;
    if (!r->texBinding) {
        r->texBinding = static_cast<DrawableTexBinding*>(calloc(1, sizeof(DrawableTexBinding)));
        if (!r->texBinding) return;
    }
    DrawableTexBinding* t = r->texBinding;
    // What it is bound to stays for the context to compare.
    const DrawableTexBinding previous = *t;
    *t = DrawableTexBinding{};
    t->boundContext = previous.boundContext;
    t->textureName = previous.textureName;
    t->bound = target != 0;
    t->target = uint32_t(target);
    if (format == kGlxTextureFormatRgb) {
        t->internalFormat = kGlBgr;
        t->formatIndex = kIndexBgr888;
    } else if (format == kGlxTextureFormatRgba) {
        t->internalFormat = kGlBgra;
        t->formatIndex = kIndexBgra8888;
    } else {
        // No internal-format table of the texture code exists yet to map
        // other GL internal formats.
        t->internalFormat = uint32_t(format);
        t->formatIndex = kFormatNone;
    }
    if (r->device && r->device->callbacks.mapRenderFormat) {
        HwContext* hw = hwctxOf(context);
        t->renderFormat = r->device->callbacks.mapRenderFormat(context, hw ? &hw->part : nullptr, t->formatIndex);
    }
    r->flags = (r->flags & ~kDrawableYFlipped) | kDrawableTexture;
    drawable->context = dri;
    driGetDrawableBuffers(drawable);
    drawableLock(r);
    drawableCheckResize(context, r, r->bufferSets);
    drawableUnlock(r);
    if (auto set = reinterpret_cast<SetTexBufferOp>(context->ops.setTexBuffer)) set(context, r, t);
}

void driReleaseTexBuffer(__DRIcontext* dri, int, __DRIdrawable* drawable) {
    GLContext* context = contextOf(dri);
    DrawableRecord* r = recordOf(drawable);
    if (!context || !r) return;
    if (context->hooks.Flush) context->hooks.Flush(context);
    if (auto release = reinterpret_cast<ReleaseTexBufferOp>(context->ops.releaseTexBuffer)) release(context, r, 0);
    // A pixmap the context does not draw into no longer points at it.
    if (drawable->context == dri && context->drawDrawable != r && context->readDrawable != r)
        drawable->context = nullptr;
}
