// The VA driver entry: the exports libva calls, the driver table and the
// per-display driver record's creation and teardown.
#include "Linux/video/va/va_driver_entry.h"

#include <cstring>
#include <new>
#include <va/va_backend_vpp.h>
#include <va/va_drmcommon.h>

#include "Linux/video/common/qv_dump.h"
#include "Server/vpm/common/qv_log.h"
#include "Linux/video/va/va_config.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_driver_data.h"
#include "Linux/video/va/va_entry_bodies.h"
#include "Linux/video/va/va_objects.h"

namespace {

VAStatus invalidInput(const char* entry, int line) {
    qv_log_error("invalid input!" QV_AT, entry, line);
    return VA_STATUS_ERROR_INVALID_PARAMETER;
}

VAStatus invalidParameter(const char* message, const char* entry, int line) {
    qv_log_error("%s" QV_AT, message, entry, line);
    return VA_STATUS_ERROR_INVALID_PARAMETER;
}

#define QV_CHECK(cond)                                        \
    do {                                                      \
        if (!(cond)) return invalidInput(__func__, __LINE__); \
    } while (0)
#define QV_CHECK_MSG(cond, message)                                        \
    do {                                                                   \
        if (!(cond)) return invalidParameter(message, __func__, __LINE__); \
    } while (0)

// Entry functions.

VAStatus qv_vaTerminate(VADriverContextP ctx) {
    qv_driver_data_terminate(&ctx->pDriverData);
    return VA_STATUS_SUCCESS;
}

VAStatus qv_vaQueryConfigProfiles(VADriverContextP ctx, VAProfile* list, int* count) {
    QV_CHECK(list != nullptr && count != nullptr);
    DriverLock lock(ctx);
    return qv_query_config_profiles(ctx, list, count);
}

VAStatus qv_vaQueryConfigEntrypoints(VADriverContextP ctx, VAProfile profile, VAEntrypoint* list, int* count) {
    QV_CHECK(list != nullptr && count != nullptr);
    DriverLock lock(ctx);
    return qv_QueryConfigEntrypoints(ctx, profile, list, count);
}

VAStatus qv_vaGetConfigAttributes(VADriverContextP ctx, VAProfile profile, VAEntrypoint entrypoint,
                                  VAConfigAttrib* list, int count) {
    QV_CHECK(list != nullptr);
    DriverLock lock(ctx);
    return qv_get_config_attributes(ctx, profile, entrypoint, list, count);
}

VAStatus qv_vaCreateConfig(VADriverContextP ctx, VAProfile profile, VAEntrypoint entrypoint, VAConfigAttrib* list,
                           int count, VAConfigID* id) {
    QV_CHECK(id != nullptr);
    DriverLock lock(ctx);
    return qv_CreateConfig(ctx, profile, entrypoint, list, count, id);
}

VAStatus qv_vaDestroyConfig(VADriverContextP ctx, VAConfigID id) {
    DriverLock lock(ctx);
    return qv_destroy_config_by_id(ctx, id);
}

VAStatus qv_vaQueryConfigAttributes(VADriverContextP ctx, VAConfigID id, VAProfile* profile, VAEntrypoint* entrypoint,
                                    VAConfigAttrib* list, int* count) {
    QV_CHECK(profile != nullptr && entrypoint != nullptr && list != nullptr && count != nullptr);
    DriverLock lock(ctx);
    return qv_query_config_attributes(ctx, id, profile, entrypoint, list, count);
}

VAStatus qv_vaCreateSurfaces(VADriverContextP ctx, int width, int height, int format, int count,
                             VASurfaceID* surfaces) {
    QV_CHECK(surfaces != nullptr);
    DriverLock lock(ctx);
    return qv_create_surfaces_simple(ctx, width, height, format, count, surfaces);
}

VAStatus qv_vaDestroySurfaces(VADriverContextP ctx, VASurfaceID* surfaces, int count) {
    QV_CHECK(surfaces != nullptr);
    DriverLock lock(ctx);
    return qv_destroy_surfaces_by_ids(ctx, surfaces, count);
}

VAStatus qv_vaCreateContext(VADriverContextP ctx, VAConfigID config, int width, int height, int flag,
                            VASurfaceID* targets, int count, VAContextID* context) {
    QV_CHECK(context != nullptr);
    QV_CHECK_MSG(width >= 0 && height >= 0, "invalid context size!");
    QV_CHECK_MSG(count >= 0 && (count == 0 || targets != nullptr), "invalid render targets!");
    DriverLock lock(ctx);
    return qv_CreateContext(ctx, config, width, height, flag, targets, count, context);
}

VAStatus qv_vaDestroyContext(VADriverContextP ctx, VAContextID context) {
    DriverLock lock(ctx);
    return qv_DestroyContext(ctx, context);
}

VAStatus qv_vaCreateBuffer(VADriverContextP ctx, VAContextID context, VABufferType type, unsigned int size,
                           unsigned int count, void* data, VABufferID* id) {
    QV_CHECK(id != nullptr);
    DriverLock lock(ctx);
    return qv_CreateBuffer(ctx, context, type, size, count, data, id);
}

VAStatus qv_vaBufferSetNumElements(VADriverContextP ctx, VABufferID id, unsigned int count) {
    DriverLock lock(ctx);
    return qv_BufferSetNumElements(ctx, id, count);
}

VAStatus qv_vaMapBuffer(VADriverContextP ctx, VABufferID id, void** data) {
    QV_CHECK(data != nullptr);
    DriverLock lock(ctx);
    return qv_MapBuffer(ctx, id, data);
}

VAStatus qv_vaUnmapBuffer(VADriverContextP ctx, VABufferID id) {
    DriverLock lock(ctx);
    return qv_UnmapBuffer(ctx, id);
}

VAStatus qv_vaDestroyBuffer(VADriverContextP ctx, VABufferID id) {
    DriverLock lock(ctx);
    return qv_destroy_buffer_by_id(ctx, id);
}

VAStatus qv_vaBeginPicture(VADriverContextP ctx, VAContextID context, VASurfaceID target) {
    DriverLock lock(ctx);
    return qv_BeginPicture(ctx, context, target);
}

VAStatus qv_vaRenderPicture(VADriverContextP ctx, VAContextID context, VABufferID* buffers, int count) {
    QV_CHECK(buffers != nullptr);
    DriverLock lock(ctx);
    return qv_RenderPicture(ctx, context, buffers, count);
}

VAStatus qv_vaEndPicture(VADriverContextP ctx, VAContextID context) {
    DriverLock lock(ctx);
    return qv_EndPicture(ctx, context);
}

// Whether the last decode into a surface stopped on a GPU fault. The
// lookup takes the display's lock: the surface may be destroyed meanwhile.
bool decodeFaulted(VADriverContextP ctx, VASurfaceID id) {
    if (ctx == nullptr || ctx->pDriverData == nullptr) return false;
    DriverLock lock(ctx);
    auto* surface = reinterpret_cast<qv_surface_object*>(
        qv_object_lookup(static_cast<qv_driver_data*>(ctx->pDriverData), QV_OBJECT_SURFACE, int32_t(id)));
    return surface != nullptr && surface->decode_faulted != 0;
}

// The GPU has run every submission by the time the call returns, so a
// surface is ready at once, unless its decode stopped on a fault.
VAStatus qv_vaSyncSurface(VADriverContextP ctx, VASurfaceID id) {
    return decodeFaulted(ctx, id) ? VA_STATUS_ERROR_DECODING_ERROR : VA_STATUS_SUCCESS;
}

VAStatus qv_vaQuerySurfaceStatus(VADriverContextP ctx, VASurfaceID id, VASurfaceStatus* status) {
    QV_CHECK(status != nullptr);
    *status = VASurfaceReady;
    return decodeFaulted(ctx, id) ? VA_STATUS_ERROR_DECODING_ERROR : VA_STATUS_SUCCESS;
}

VAStatus qv_vaPutSurface(VADriverContextP ctx, VASurfaceID surface, void* draw, short srcx, short srcy,
                         unsigned short srcw, unsigned short srch, short destx, short desty, unsigned short destw,
                         unsigned short desth, VARectangle* clips, unsigned int clipCount, unsigned int flags) {
    ExecDRThread(0);
    qv_dump_info_record(2, 10, 1);
    VAStatus status;
    {
        DriverLock lock(ctx);
        qv_dump_info_record(1, 10, 1);
        status = qv_PutSurface(ctx, surface, draw, srcx, srcy, srcw, srch, destx, desty, destw, desth, clips, clipCount,
                               flags);
        qv_dump_info_record(1, 10, -1);
    }
    qv_dump_info_record(2, 10, -1);
    return status;
}

VAStatus qv_vaQueryImageFormats(VADriverContextP ctx, VAImageFormat* list, int* count) {
    QV_CHECK(list != nullptr && count != nullptr);
    DriverLock lock(ctx);
    return qv_image_formats(ctx, list, count);
}

VAStatus qv_vaCreateImage(VADriverContextP ctx, VAImageFormat* format, int width, int height, VAImage* image) {
    QV_CHECK(format != nullptr && image != nullptr);
    DriverLock lock(ctx);
    return qv_CreateImage(ctx, format, width, height, image);
}

VAStatus qv_vaDeriveImage(VADriverContextP ctx, VASurfaceID surface, VAImage* image) {
    QV_CHECK(image != nullptr);
    DriverLock lock(ctx);
    return qv_DeriveImage(ctx, surface, image);
}

VAStatus qv_vaDestroyImage(VADriverContextP ctx, VAImageID image) {
    DriverLock lock(ctx);
    return qv_destroy_image_by_id(ctx, image);
}

VAStatus qv_vaSetImagePalette(VADriverContextP, VAImageID, unsigned char*) {
    qv_log_error("DO NOT Support Palette!" QV_AT, QV_WHERE);
    return VA_STATUS_ERROR_UNIMPLEMENTED;
}

VAStatus qv_vaGetImage(VADriverContextP ctx, VASurfaceID surface, int x, int y, unsigned int width, unsigned int height,
                       VAImageID image) {
    DriverLock lock(ctx);
    return qv_GetImage(ctx, surface, x, y, width, height, image);
}

VAStatus qv_vaPutImage(VADriverContextP ctx, VASurfaceID surface, VAImageID image, int srcX, int srcY,
                       unsigned int srcW, unsigned int srcH, int dstX, int dstY, unsigned int dstW, unsigned int dstH) {
    DriverLock lock(ctx);
    return qv_PutImage2(ctx, surface, image, srcX, srcY, srcW, srcH, dstX, dstY, dstW, dstH);
}

VAStatus qv_vaQuerySubpictureFormats(VADriverContextP ctx, VAImageFormat* list, unsigned int* flags,
                                     unsigned int* count) {
    QV_CHECK(list != nullptr && flags != nullptr && count != nullptr);
    DriverLock lock(ctx);
    return qv_subpicture_formats(ctx, list, flags, count);
}

VAStatus qv_vaCreateSubpicture(VADriverContextP ctx, VAImageID image, VASubpictureID* subpicture) {
    DriverLock lock(ctx);
    return qv_CreateSubpicture(ctx, image, subpicture);
}

VAStatus qv_vaDestroySubpicture(VADriverContextP ctx, VASubpictureID subpicture) {
    DriverLock lock(ctx);
    return qv_destroy_subpic_by_id(ctx, subpicture);
}

VAStatus qv_vaSetSubpictureImage(VADriverContextP ctx, VASubpictureID subpicture, VAImageID image) {
    DriverLock lock(ctx);
    return qv_SetSubpictureImage(ctx, subpicture, image);
}

VAStatus qv_vaSetSubpictureChromakey(VADriverContextP, VASubpictureID, unsigned int, unsigned int, unsigned int) {
    qv_log_error("DO NOT Support Chroma Key!!" QV_AT, QV_WHERE);
    return VA_STATUS_ERROR_UNIMPLEMENTED;
}

VAStatus qv_vaSetSubpictureGlobalAlpha(VADriverContextP ctx, VASubpictureID subpicture, float alpha) {
    DriverLock lock(ctx);
    return qv_SetSubpictureGlobalAlpha(ctx, subpicture, alpha);
}

VAStatus qv_vaAssociateSubpicture(VADriverContextP ctx, VASubpictureID subpicture, VASurfaceID* targets, int count,
                                  short srcX, short srcY, unsigned short srcW, unsigned short srcH, short dstX,
                                  short dstY, unsigned short dstW, unsigned short dstH, unsigned int flags) {
    DriverLock lock(ctx);
    return qv_AssociateSubpicture2(ctx, subpicture, targets, count, srcX, srcY, srcW, srcH, dstX, dstY, dstW, dstH,
                                   flags);
}

VAStatus qv_vaDeassociateSubpicture(VADriverContextP ctx, VASubpictureID subpicture, VASurfaceID* targets, int count) {
    DriverLock lock(ctx);
    return qv_DeassociateSubpicture(ctx, subpicture, targets, count);
}

// The display attribute entries read the caller's records in the layout of
// the display's VA version.
VAStatus qv_vaQueryDisplayAttributes(VADriverContextP ctx, VADisplayAttribute* list, int* count) {
    QV_CHECK_MSG(list != nullptr && count != nullptr, "Invalid Parameter!");
    DriverLock lock(ctx);
    if (qv_use_va1_bodies(ctx)) return qv_query_display_attributes(ctx, list, count);
    return qv_query_display_attributes_0x(ctx, reinterpret_cast<qv_display_attribute_0x*>(list), count);
}

VAStatus qv_vaGetDisplayAttributes(VADriverContextP ctx, VADisplayAttribute* list, int count) {
    QV_CHECK_MSG(list != nullptr, "Invalid Parameter");
    DriverLock lock(ctx);
    if (qv_use_va1_bodies(ctx)) return get_va_display_attributes(ctx, list, count);
    return get_va_display_attributes_0x(ctx, reinterpret_cast<qv_display_attribute_0x*>(list), count);
}

VAStatus qv_vaSetDisplayAttributes(VADriverContextP ctx, VADisplayAttribute* list, int count) {
    QV_CHECK_MSG(list != nullptr, "Invalid Parameter");
    DriverLock lock(ctx);
    if (qv_use_va1_bodies(ctx)) return qv_set_va_display_attributes(ctx, list, count);
    return qv_set_va_display_attributes_0x(ctx, reinterpret_cast<const qv_display_attribute_0x*>(list), count);
}

VAStatus qv_vaBufferInfo(VADriverContextP ctx, VABufferID id, VABufferType* type, unsigned int* size,
                         unsigned int* count) {
    QV_CHECK_MSG(type != nullptr && size != nullptr && count != nullptr, "Invalid Parameter");
    DriverLock lock(ctx);
    return qv_BufferInfo(ctx, id, type, size, count);
}

VAStatus qv_vaLockSurface(VADriverContextP ctx, VASurfaceID surface, unsigned int* fourcc, unsigned int* lumaStride,
                          unsigned int* uStride, unsigned int* vStride, unsigned int* lumaOffset, unsigned int* uOffset,
                          unsigned int* vOffset, unsigned int* bufferName, void** buffer) {
    QV_CHECK_MSG(fourcc != nullptr && lumaStride != nullptr && uStride != nullptr && vStride != nullptr &&
                     lumaOffset != nullptr && uOffset != nullptr && vOffset != nullptr && bufferName != nullptr &&
                     buffer != nullptr,
                 "Invalid Parameter");
    DriverLock lock(ctx);
    return qv_LockSurface(ctx, surface, fourcc, lumaStride, uStride, vStride, lumaOffset, uOffset, vOffset, bufferName,
                          buffer);
}

VAStatus qv_vaUnlockSurface(VADriverContextP ctx, VASurfaceID surface) {
    DriverLock lock(ctx);
    return qv_UnlockSurface(ctx, surface);
}

VAStatus qv_vaCreateSurfaces2(VADriverContextP ctx, unsigned int format, unsigned int width, unsigned int height,
                              VASurfaceID* surfaces, unsigned int count, VASurfaceAttrib* attribs,
                              unsigned int attribCount) {
    DriverLock lock(ctx);
    return qv_CreateSurfaces2(ctx, format, width, height, surfaces, count, attribs, attribCount);
}

VAStatus qv_vaQuerySurfaceAttributes(VADriverContextP ctx, VAConfigID config, VASurfaceAttrib* list,
                                     unsigned int* count) {
    DriverLock lock(ctx);
    // The surface attribute record is laid out alike in every VA version.
    return qv_QuerySurfaceAttributes(ctx, config, list, count);
}

VAStatus qv_vaAcquireBufferHandle(VADriverContextP ctx, VABufferID id, VABufferInfo* info) {
    QV_CHECK(info != nullptr);
    DriverLock lock(ctx);
    return qv_AcquireBufferHandle(ctx, id, info);
}

VAStatus qv_vaReleaseBufferHandle(VADriverContextP ctx, VABufferID id) {
    DriverLock lock(ctx);
    return qv_ReleaseBufferHandle(ctx, id);
}

VAStatus qv_vaExportSurfaceHandle(VADriverContextP ctx, VASurfaceID surface, uint32_t memType, uint32_t flags,
                                  void* descriptor) {
    QV_CHECK(descriptor != nullptr);
    DriverLock lock(ctx);
    return qv_ExportSurfaceHandle(ctx, surface, memType, flags, descriptor);
}

constexpr unsigned int kVideoProcFilters = 4;

VAStatus qv_vaQueryVideoProcFilters(VADriverContextP ctx, VAContextID context, VAProcFilterType* list,
                                    unsigned int* count) {
    QV_CHECK(list != nullptr && count != nullptr);
    if (*count < kVideoProcFilters) {
        qv_log_error("num_filters: %d is not enough. need at least %d " QV_AT, *count, kVideoProcFilters, QV_WHERE);
        return VA_STATUS_ERROR_MAX_NUM_EXCEEDED;
    }
    DriverLock lock(ctx);
    return qv_query_video_proc_filters(ctx, context, list, count);
}

VAStatus qv_vaQueryVideoProcFilterCaps(VADriverContextP ctx, VAContextID context, VAProcFilterType type, void* caps,
                                       unsigned int* count) {
    QV_CHECK(caps != nullptr && count != nullptr);
    DriverLock lock(ctx);
    if (!qv_use_va1_bodies(ctx)) return qv_QueryVideoProcFilterCaps_0x(ctx, context, type, caps, count);
    return qv_QueryVideoProcFilterCaps(ctx, context, type, caps, count);
}

VAStatus qv_vaQueryVideoProcPipelineCaps(VADriverContextP ctx, VAContextID context, VABufferID* filters,
                                         unsigned int filterCount, VAProcPipelineCaps* caps) {
    // No filters is a plain scale or colour conversion, which libva allows.
    QV_CHECK(caps != nullptr && (filterCount == 0 || filters != nullptr));
    DriverLock lock(ctx);
    return qv_query_video_proc_pipeline_caps(ctx, context, filters, filterCount, caps, qv_use_va1_bodies(ctx));
}

void fillDriverTable(VADriverContextP ctx, uint32_t code) {
    VADriverVTable* vt = ctx->vtable;
    vt->vaTerminate = qv_vaTerminate;
    vt->vaQueryConfigProfiles = qv_vaQueryConfigProfiles;
    vt->vaQueryConfigEntrypoints = qv_vaQueryConfigEntrypoints;
    vt->vaGetConfigAttributes = qv_vaGetConfigAttributes;
    vt->vaCreateConfig = qv_vaCreateConfig;
    vt->vaDestroyConfig = qv_vaDestroyConfig;
    vt->vaQueryConfigAttributes = qv_vaQueryConfigAttributes;
    vt->vaCreateSurfaces = qv_vaCreateSurfaces;
    vt->vaDestroySurfaces = qv_vaDestroySurfaces;
    vt->vaCreateContext = qv_vaCreateContext;
    vt->vaDestroyContext = qv_vaDestroyContext;
    vt->vaCreateBuffer = qv_vaCreateBuffer;
    vt->vaBufferSetNumElements = qv_vaBufferSetNumElements;
    vt->vaMapBuffer = qv_vaMapBuffer;
    vt->vaUnmapBuffer = qv_vaUnmapBuffer;
    vt->vaDestroyBuffer = qv_vaDestroyBuffer;
    vt->vaBeginPicture = qv_vaBeginPicture;
    vt->vaRenderPicture = qv_vaRenderPicture;
    vt->vaEndPicture = qv_vaEndPicture;
    vt->vaSyncSurface = qv_vaSyncSurface;
    vt->vaQuerySurfaceStatus = qv_vaQuerySurfaceStatus;
    vt->vaQuerySurfaceError = nullptr;
    vt->vaPutSurface = qv_vaPutSurface;
    vt->vaQueryImageFormats = qv_vaQueryImageFormats;
    vt->vaCreateImage = qv_vaCreateImage;
    vt->vaDeriveImage = qv_vaDeriveImage;
    vt->vaDestroyImage = qv_vaDestroyImage;
    vt->vaSetImagePalette = qv_vaSetImagePalette;
    vt->vaGetImage = qv_vaGetImage;
    vt->vaPutImage = qv_vaPutImage;
    vt->vaQuerySubpictureFormats = qv_vaQuerySubpictureFormats;
    vt->vaCreateSubpicture = qv_vaCreateSubpicture;
    vt->vaDestroySubpicture = qv_vaDestroySubpicture;
    vt->vaSetSubpictureImage = qv_vaSetSubpictureImage;
    vt->vaSetSubpictureChromakey = qv_vaSetSubpictureChromakey;
    vt->vaSetSubpictureGlobalAlpha = qv_vaSetSubpictureGlobalAlpha;
    vt->vaAssociateSubpicture = qv_vaAssociateSubpicture;
    vt->vaDeassociateSubpicture = qv_vaDeassociateSubpicture;
    vt->vaQueryDisplayAttributes = qv_vaQueryDisplayAttributes;
    vt->vaGetDisplayAttributes = qv_vaGetDisplayAttributes;
    vt->vaSetDisplayAttributes = qv_vaSetDisplayAttributes;
    vt->vaBufferInfo = qv_vaBufferInfo;
    vt->vaLockSurface = qv_vaLockSurface;
    vt->vaUnlockSurface = qv_vaUnlockSurface;
    if (code > 0x33FF) {
        vt->vaGetSurfaceAttributes = nullptr;
        vt->vaCreateSurfaces2 = qv_vaCreateSurfaces2;
        vt->vaQuerySurfaceAttributes = qv_vaQuerySurfaceAttributes;
        if (ctx->vtable_vpp != nullptr) {
            ctx->vtable_vpp->vaQueryVideoProcFilters = qv_vaQueryVideoProcFilters;
            ctx->vtable_vpp->vaQueryVideoProcFilterCaps = qv_vaQueryVideoProcFilterCaps;
            ctx->vtable_vpp->vaQueryVideoProcPipelineCaps = qv_vaQueryVideoProcPipelineCaps;
        }
    }
    if (code > 0x36FF) {
        vt->vaAcquireBufferHandle = qv_vaAcquireBufferHandle;
        vt->vaReleaseBufferHandle = qv_vaReleaseBufferHandle;
        if (code > 0xFFFF) {
            vt->vaCreateMFContext = nullptr;
            vt->vaMFAddContext = nullptr;
            vt->vaMFReleaseContext = nullptr;
            vt->vaMFSubmit = nullptr;
            vt->vaCreateBuffer2 = nullptr;
            vt->vaQueryProcessingRate = nullptr;
            vt->vaExportSurfaceHandle = qv_vaExportSurfaceHandle;
        }
    }
    if (ctx->vtable_tpi != nullptr) {
        auto** tpi = static_cast<void**>(ctx->vtable_tpi);
        if (code == 0x3300) {
            for (int i = 0; i < 5; ++i) tpi[i] = nullptr;
        } else if (code >= 0x3400 && code <= 0xFFFF) {
            tpi[0] = nullptr;
            tpi[1] = nullptr;
        }
    }
}

}  // namespace

bool qv_use_va1_bodies(VADriverContextP ctx) { return ctx->version_major != 0 || ctx->version_minor > 64; }

void qv_driver_mutex_lock(VADriverContextP ctx) { pthread_mutex_lock(&qv_driver_of(ctx)->mutex); }
void qv_driver_mutex_unlock(VADriverContextP ctx) { pthread_mutex_unlock(&qv_driver_of(ctx)->mutex); }

VAStatus qv_driver_data_init(VADriverContextP ctx, uint32_t versionCode) {
    // Value-initialised: every field starts at 0 or null before the named
    // starting values go in, and the record is a constructed object that
    // delete releases.
    auto* driver = new (std::nothrow) qv_driver_data{};
    if (driver == nullptr) {
        qv_log_error("malloc failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_ALLOCATION_FAILED;
    }
    qv_driver_data_clear(driver);
    pthread_mutex_init(&driver->mutex, nullptr);
    ctx->pDriverData = driver;

    qv_driver_create_info info{};
    info.native_display = ctx->native_dpy;
    info.screen = ctx->x11_screen;
    info.va_version = versionCode;
    switch (ctx->display_type) {
    case VA_DISPLAY_X11: info.drm_fd = -1; break;
    case VA_DISPLAY_DRM:
    case VA_DISPLAY_DRM_RENDERNODES:
    case VA_DISPLAY_WAYLAND:
        info.drm_fd = ctx->drm_state != nullptr ? static_cast<drm_state*>(ctx->drm_state)->fd : -1;
        break;
    default:
        qv_log_error("unsupported display type: %d!" QV_AT, static_cast<int>(ctx->display_type), QV_WHERE);
        qv_driver_data_terminate(&ctx->pDriverData);
        return VA_STATUS_ERROR_UNKNOWN;
    }
    if (driver->Create(info) != 0) {
        qv_log_error("driver_data->Create failed!" QV_AT, QV_WHERE);
        qv_driver_data_terminate(&ctx->pDriverData);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    StartDumpInfoThread(driver->device, driver->vpp_device);
    StartDRThread(0, 256, 256, driver->device, driver->vpp_device, &driver->mutex, 4);
    return VA_STATUS_SUCCESS;
}

int32_t qv_driver_data_terminate(void** driverData) {
    auto* driver = static_cast<qv_driver_data*>(*driverData);
    if (driver == nullptr) return 0;
    StopDRThread(0);
    StopDumpInfoThread();
    pthread_mutex_lock(&driver->mutex);
    qv_object_destroy_all(driver, QV_OBJECT_CONFIG, qv_destroy_config);
    qv_object_destroy_all(driver, QV_OBJECT_CONTEXT, qv_destroy_context);
    qv_object_destroy_all(driver, QV_OBJECT_IMAGE, qv_destroy_image);
    qv_object_destroy_all(driver, QV_OBJECT_SURFACE, qv_destroy_surface);
    qv_object_destroy_all(driver, QV_OBJECT_BUFFER, qv_destroy_buffer);
    qv_object_destroy_all(driver, QV_OBJECT_SUBPICTURE, qv_destroy_subpic);
    qv_driver_data_destroy(driver);
    pthread_mutex_unlock(&driver->mutex);
    pthread_mutex_destroy(&driver->mutex);
    delete driver;
    *driverData = nullptr;
    return 0;
}

VAStatus VA_DRIVER_INIT_FUNC(VADriverContextP ctx, uint32_t code) {
    qv_set_log_level(QV_LOG_DEFAULT_LEVEL);
    qv_log_info("%s VA driver: %s on %s\n", QV_VENDOR_STRING, QV_DRIVER_VERSION, QV_BUILD_DATE);
    qv_log_info("%s VA driver: VA VERSION %x%c%x%c%x\n", QV_VENDOR_STRING, (code >> 16) & 0xFF, '.', (code >> 8) & 0xFF,
                '.', code & 0xFF);
    ctx->version_major = static_cast<int>((code >> 16) & 0xFF);
    ctx->version_minor = static_cast<int>((code >> 8) & 0xFF);
    ctx->max_profiles = QV_MAX_PROFILES;
    ctx->max_entrypoints = QV_MAX_ENTRYPOINTS;
    ctx->max_attributes = QV_MAX_ATTRIBUTES;
    ctx->max_image_formats = QV_MAX_IMAGE_FORMATS;
    ctx->max_subpic_formats = QV_MAX_SUBPIC_FORMATS;
    ctx->max_display_attributes = QV_MAX_DISPLAY_ATTRIBUTES;
    ctx->str_vendor = QV_VENDOR_STRING;
    fillDriverTable(ctx, code);
    qv_dump_info_record(2, 1, 1);
    const VAStatus status = qv_driver_data_init(ctx, code);
    qv_dump_info_record(2, 1, -1);
    if (status != VA_STATUS_SUCCESS) {
        qv_log_error("qv_driver_data_init failed!" QV_AT, QV_WHERE);
        return status;
    }
    return VA_STATUS_SUCCESS;
}

#define QV_DRIVER_INIT_EXPORT(name, code)                                                   \
    extern "C" __attribute__((visibility("default"))) VAStatus name(VADriverContextP ctx) { \
        try {                                                                               \
            return VA_DRIVER_INIT_FUNC(ctx, code);                                          \
        } catch (...) {                                                                     \
            return VA_STATUS_ERROR_UNKNOWN;                                                 \
        }                                                                                   \
    }

QV_DRIVER_INIT_EXPORT(__vaDriverInit_0_32, 0x3200)
QV_DRIVER_INIT_EXPORT(__vaDriverInit_0_33, 0x3300)
QV_DRIVER_INIT_EXPORT(__vaDriverInit_0_34, 0x3400)
QV_DRIVER_INIT_EXPORT(__vaDriverInit_0_35, 0x3500)
QV_DRIVER_INIT_EXPORT(__vaDriverInit_0_37, 0x3700)
QV_DRIVER_INIT_EXPORT(__vaDriverInit_0_38, 0x3800)
QV_DRIVER_INIT_EXPORT(__vaDriverInit_0_39, 0x3900)
QV_DRIVER_INIT_EXPORT(__vaDriverInit_1_0, QV_VA_VERSION_1_X)
