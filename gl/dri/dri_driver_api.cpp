// The driver record in force, and the operations behind the screen's
// texture-from-pixmap, flush and image extensions.
//
// Contexts are made and destroyed by gl_context_create.cpp and
// gl_context_destroy.cpp, drawables by dri_drawable.cpp, make-current and
// the flush operations and the swap by make_current.cpp, the DRI2 loader's
// buffers by dri2_buffers.cpp, texture from pixmap by tex_buffer.cpp.
#include "gl/dri/dri_driver_api.h"

#include "gl/dri/dri_screen.h"
#include "gl/context/drawable.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/make_current.h"
#include "gl/dri/drawable.h"
#include "gl/dri/gl_context_life.h"
#include "gl/dri/make_current.h"

namespace {

// ---- Driver record --------------------------------------------------------

void copySubBuffer(__DRIdrawable*, int, int, int, int) {}

// ---- Texture from pixmap --------------------------------------------------

constexpr GLint kGlxTextureFormatRgba = 0x20DA;

void setTexBuffer(__DRIcontext* context, GLint target, __DRIdrawable* drawable) {
    driSetTexBuffer2(context, target, kGlxTextureFormatRgba, drawable);
}
void setTexBuffer2(__DRIcontext* context, GLint target, GLint format, __DRIdrawable* drawable) {
    driSetTexBuffer2(context, target, format, drawable);
}
void releaseTexBuffer(__DRIcontext* context, GLint target, __DRIdrawable* drawable) {
    driReleaseTexBuffer(context, target, drawable);
}

// ---- Flush ----------------------------------------------------------------

void flushWithFlags(__DRIcontext* context, __DRIdrawable* drawable, unsigned flags, enum __DRI2throttleReason reason) {
    driFlushWithFlags(context, drawable, flags, int(reason));
}

}  // namespace

const DriverApi g_driverApiRecord = {
    driInitScreen,  driDestroyScreen, driCreateContext, driDestroyContext, driCreateBuffer,  driDestroyBuffer,
    driSwapBuffers, driMakeCurrent,   driUnbindContext, driAllocateBuffer, driReleaseBuffer, copySubBuffer,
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
