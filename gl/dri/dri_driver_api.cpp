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

__DRIbuffer* allocateBuffer(__DRIscreen*, unsigned, unsigned, int, int) {
    return nullptr;
}

void releaseBuffer(__DRIscreen*, __DRIbuffer*) {}

void copySubBuffer(__DRIdrawable*, int, int, int, int) {}

// ---- Texture from pixmap --------------------------------------------------

void setTexBuffer(__DRIcontext*, GLint, __DRIdrawable*) {}
void setTexBuffer2(__DRIcontext*, GLint, GLint, __DRIdrawable*) {}
void releaseTexBuffer(__DRIcontext*, GLint, __DRIdrawable*) {}

// ---- Flush ----------------------------------------------------------------

void flushWithFlags(__DRIcontext* context, __DRIdrawable* drawable, unsigned flags,
                    enum __DRI2throttleReason reason) {
    driFlushWithFlags(context, drawable, flags, int(reason));
}

// ---- Images ---------------------------------------------------------------

__DRIimage* createImageFromName(__DRIscreen*, int, int, int, int, int, void*) {
    return nullptr;
}
__DRIimage* createImageFromRenderbuffer(__DRIcontext*, int, void*) {
    return nullptr;
}
void destroyImage(__DRIimage*) {}
__DRIimage* createImage(__DRIscreen*, int, int, int, unsigned, void*) {
    return nullptr;
}
GLboolean queryImage(__DRIimage*, int, int*) {
    return GL_FALSE;
}
__DRIimage* dupImage(__DRIimage*, void*) {
    return nullptr;
}
GLboolean validateUsage(__DRIimage*, unsigned) {
    return GL_FALSE;
}
__DRIimage* createImageFromNames(__DRIscreen*, int, int, int, int*, int, int*, int*, void*) {
    return nullptr;
}
__DRIimage* fromPlanar(__DRIimage*, int, void*) {
    return nullptr;
}
__DRIimage* createImageFromTexture(__DRIcontext*, int, unsigned, int, int, unsigned*, void*) {
    return nullptr;
}
__DRIimage* createImageFromFds(__DRIscreen*, int, int, int, int*, int, int*, int*, void*) {
    return nullptr;
}
__DRIimage* createImageFromDmaBufs(__DRIscreen*, int, int, int, int*, int, int*, int*, enum __DRIYUVColorSpace,
                                   enum __DRISampleRange, enum __DRIChromaSiting, enum __DRIChromaSiting,
                                   unsigned*, void*) {
    return nullptr;
}
void blitImage(__DRIcontext*, __DRIimage*, __DRIimage*, int, int, int, int, int, int, int, int, int) {}
int getCapabilities(__DRIscreen*) {
    return 0;
}
void* mapImage(__DRIcontext*, __DRIimage*, int, int, int, int, unsigned, int*, void**) {
    return nullptr;
}
void unmapImage(__DRIcontext*, __DRIimage*, void*) {}
__DRIimage* createImageWithModifiers(__DRIscreen*, int, int, int, const uint64_t*, const unsigned, void*) {
    return nullptr;
}
__DRIimage* createImageFromDmaBufs2(__DRIscreen*, int, int, int, uint64_t, int*, int, int*, int*,
                                    enum __DRIYUVColorSpace, enum __DRISampleRange, enum __DRIChromaSiting,
                                    enum __DRIChromaSiting, unsigned*, void*) {
    return nullptr;
}
GLboolean queryDmaBufFormats(__DRIscreen*, int, int*, int* count) {
    if (count) *count = 0;
    return GL_FALSE;
}
GLboolean queryDmaBufModifiers(__DRIscreen*, int, int, uint64_t*, unsigned*, int* count) {
    if (count) *count = 0;
    return GL_FALSE;
}
GLboolean queryDmaBufFormatModifierAttribs(__DRIscreen*, uint32_t, uint64_t, int, uint64_t*) {
    return GL_FALSE;
}
__DRIimage* createImageFromRenderbuffer2(__DRIcontext*, int, void*, unsigned* error) {
    if (error) *error = __DRI_IMAGE_ERROR_BAD_PARAMETER;
    return nullptr;
}

}  // namespace

const DriverApi g_driverApiRecord = {
    driInitScreen, driDestroyScreen, driCreateContext, driDestroyContext, driCreateBuffer,  driDestroyBuffer,
    swapBuffers,   driMakeCurrent,   driUnbindContext, allocateBuffer, releaseBuffer, copySubBuffer,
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

const __DRIimageExtension g_imageExtension = {
    {__DRI_IMAGE, 17},
    createImageFromName,
    createImageFromRenderbuffer,
    destroyImage,
    createImage,
    queryImage,
    dupImage,
    validateUsage,
    createImageFromNames,
    fromPlanar,
    createImageFromTexture,
    createImageFromFds,
    createImageFromDmaBufs,
    blitImage,
    getCapabilities,
    mapImage,
    unmapImage,
    createImageWithModifiers,
    createImageFromDmaBufs2,
    queryDmaBufFormats,
    queryDmaBufModifiers,
    queryDmaBufFormatModifierAttribs,
    createImageFromRenderbuffer2,
    nullptr,  // the members past version 17 are not offered
    nullptr,
    nullptr,
    nullptr,
};
