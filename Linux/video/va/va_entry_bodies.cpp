// The context bodies: creation, destruction and the picture cycle.
#include "Linux/video/va/va_entry_bodies.h"

#include "Linux/video/va/va_driver_data.h"
#include "Server/vpm/common/qv_log.h"
#include "Linux/video/va/va_config.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_objects.h"

#include <cstring>

namespace {
constexpr int kMaxWidth = 4096;
constexpr int kMaxHeight = 2304;

// The size limits of a context by its config's entrypoint and profile.
bool sizeAccepted(int32_t profile, int32_t entrypoint, int width, int height) {
    const bool tooLarge = width > kMaxWidth || height > kMaxHeight;
    if (entrypoint == VAEntrypointVLD) {
        if (profile == VAProfileMPEG4Main || profile == VAProfileH263Baseline || profile == VAProfileVP8Version0_3)
            return width <= 0 && height <= 0;
        return !tooLarge;
    }
    if (entrypoint == VAEntrypointEncSlice && qv_profile_encodes(profile))
        return width <= QV_ENCODE_MAX_WIDTH && height <= QV_ENCODE_MAX_HEIGHT && width >= 128 && height >= 128;
    if (entrypoint == VAEntrypointVideoProc && profile == VAProfileNone) return !tooLarge;
    return width <= 0 && height <= 0;
}

va_context* contextOf(VADriverContextP ctx, VAContextID id) {
    return reinterpret_cast<va_context*>(
        qv_object_lookup(qv_driver_of(ctx), QV_OBJECT_CONTEXT, static_cast<int32_t>(id)));
}
}  // namespace

VAStatus qv_CreateContext(VADriverContextP ctx, VAConfigID config, int width, int height, int flag,
                          VASurfaceID* targets, int count, VAContextID* context) {
    qv_driver_data* driver = qv_driver_of(ctx);
    const auto* object = reinterpret_cast<const qv_config_object*>(
        qv_object_lookup(driver, QV_OBJECT_CONFIG, static_cast<int32_t>(config)));
    if (object == nullptr) {
        qv_log_error("invalid Config!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_CONFIG;
    }
    // A video-processing context takes its sizes from each picture's
    // surfaces (gstreamer's filter creates it as 0 x 0); a codec context
    // needs its picture size.
    if (object->entrypoint != VAEntrypointVideoProc && (width <= 0 || height <= 0)) {
        qv_log_error("invalid context size %d x %d!" QV_AT, width, height, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_PARAMETER;
    }
    if (!sizeAccepted(object->profile, object->entrypoint, width, height))
        return VA_STATUS_ERROR_RESOLUTION_NOT_SUPPORTED;
    auto* c = reinterpret_cast<va_context*>(qv_object_allocate(driver, QV_OBJECT_CONTEXT));
    if (c == nullptr) {
        qv_log_error("alloc context failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_ALLOCATION_FAILED;
    }
    const object_base base = c->base;
    memset(static_cast<void*>(c), 0, sizeof(*c));
    c->base = base;
    c->config_id = config;
    c->flags = uint32_t(flag);
    c->width = width;
    c->height = height;
    c->profile = object->profile;
    c->entrypoint = object->entrypoint;
    c->driver = driver;
    c->device = driver->device;
    const int32_t status = create_va_context(c, targets, count);
    if (status != 0) {
        destroy_va_context(c);
        qv_object_free(driver, QV_OBJECT_CONTEXT, &c->base);
        qv_log_error("create_va_context failed!" QV_AT, QV_WHERE);
        // A profile without a convertor is reported as libva names it.
        return qv_pair_has_convertor(object->profile, object->entrypoint) ? VA_STATUS_ERROR_OPERATION_FAILED
                                                                          : VA_STATUS_ERROR_UNSUPPORTED_PROFILE;
    }
    *context = VAContextID(c->base.id);
    return VA_STATUS_SUCCESS;
}

VAStatus qv_DestroyContext(VADriverContextP ctx, VAContextID context) {
    qv_driver_data* driver = qv_driver_of(ctx);
    object_base* c = qv_object_lookup(driver, QV_OBJECT_CONTEXT, static_cast<int32_t>(context));
    if (c == nullptr) {
        qv_log_error("invalid context" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_CONTEXT;
    }
    qv_destroy_context(driver, c);
    return VA_STATUS_SUCCESS;
}

VAStatus qv_BeginPicture(VADriverContextP ctx, VAContextID context, VASurfaceID target) {
    va_context* c = contextOf(ctx, context);
    if (c == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_CONTEXT;
    }
    c->render_target = target;
    if (begin_picture_va_context(c) != 0) {
        qv_log_error("begin_picture_va_context failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    return VA_STATUS_SUCCESS;
}

VAStatus qv_RenderPicture(VADriverContextP ctx, VAContextID context, VABufferID* buffers, int count) {
    va_context* c = contextOf(ctx, context);
    if (c == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_CONTEXT;
    }
    qv_driver_data* driver = qv_driver_of(ctx);
    const bool recycle = driver->va_version <= 0xFFFF;
    for (int i = 0; i < count; ++i) {
        auto* buffer = reinterpret_cast<qv_buffer_object*>(
            qv_object_lookup(driver, QV_OBJECT_BUFFER, static_cast<int32_t>(buffers[i])));
        const int32_t status = render_picture_va_context(c, buffer);
        // Before VA 1.0 a rendered buffer goes back to its class at once.
        if (recycle) qv_destroy_buffer_by_id(ctx, buffers[i]);
        // Both layouts report the first buffer that failed to convert.
        if (status != 0) {
            qv_log_error("render_picture_va_context failed!" QV_AT, QV_WHERE);
            return VA_STATUS_ERROR_OPERATION_FAILED;
        }
    }
    return VA_STATUS_SUCCESS;
}

VAStatus qv_EndPicture(VADriverContextP ctx, VAContextID context) {
    va_context* c = contextOf(ctx, context);
    if (c == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_CONTEXT;
    }
    if (end_picture_va_context(c) != 0) {
        qv_log_error("end_picture_va_context failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    return VA_STATUS_SUCCESS;
}
