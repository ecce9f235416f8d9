// The driver record in force, and the operations behind the screen's
// texture-from-pixmap, flush and image extensions.
//
// Contexts are made and destroyed by gl_context_create.cpp and
// gl_context_destroy.cpp, drawables by dri_drawable.cpp, make-current and
// the flush operations by make_current.cpp. The operations still answering
// as a driver that can make none of their objects (swap, loader-allocated
// buffers, texture-from-pixmap, images) fail cleanly: a creation returns
// null, a query answers "no", and a call on an object the loader cannot
// have does nothing.
#include "gl/dri/dri_driver_api.h"

#include "gl/dri/dri_screen.h"
#include "gl/dri/drawable.h"
#include "gl/dri/gl_context_life.h"
#include "gl/dri/make_current.h"

namespace {

// ---- Driver record --------------------------------------------------------

void swapBuffers(__DRIdrawable*) {}

__DRIbuffer* allocateBuffer(__DRIscreen*, unsigned, unsigned, int, int) { return nullptr; }

void releaseBuffer(__DRIscreen*, __DRIbuffer*) {}

void copySubBuffer(__DRIdrawable*, int, int, int, int) {}

// ---- Texture from pixmap --------------------------------------------------

void setTexBuffer(__DRIcontext*, GLint, __DRIdrawable*) {}
void setTexBuffer2(__DRIcontext*, GLint, GLint, __DRIdrawable*) {}
void releaseTexBuffer(__DRIcontext*, GLint, __DRIdrawable*) {}

// ---- Flush ----------------------------------------------------------------

void flushWithFlags(__DRIcontext* context, __DRIdrawable* drawable, unsigned flags, enum __DRI2throttleReason reason) {
    driFlushWithFlags(context, drawable, flags, int(reason));
}

}  // namespace

const DriverApi g_driverApiRecord = {
    driInitScreen, driDestroyScreen, driCreateContext, driDestroyContext, driCreateBuffer, driDestroyBuffer,
    swapBuffers,   driMakeCurrent,   driUnbindContext, allocateBuffer,    releaseBuffer,   copySubBuffer,
};

const __DRItexBufferExtension g_texBufferExtension = {
    {__DRI_TEX_BUFFER, 3},
    setTexBuffer,
    setTexBuffer2,
    releaseTexBuffer,
};

const __DRI2flushExtension g_flushExtension = {
    {__DRI2_FLUSH, 4},
    driFlush,
    driInvalidate,
    flushWithFlags,
};
