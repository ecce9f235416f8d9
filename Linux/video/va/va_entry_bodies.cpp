// Bodies not built yet answer VA_STATUS_ERROR_UNIMPLEMENTED: contexts and
// the picture cycle, buffer handles, presentation, subpictures and export.
#include "Linux/video/va/va_entry_bodies.h"

#include "Linux/video/va/va_driver_data.h"
#include "Linux/video/common/qv_log.h"
#include "Linux/video/va/va_config.h"

namespace {
constexpr VAStatus kNotYet = VA_STATUS_ERROR_UNIMPLEMENTED;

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
        return !tooLarge && width >= 128 && height >= 128;
    if (entrypoint == VAEntrypointVideoProc && profile == VAProfileNone) return !tooLarge;
    return width <= 0 && height <= 0;
}
}  // namespace

VAStatus qv_CreateContext(VADriverContextP ctx, VAConfigID config, int width, int height, int, VASurfaceID*, int,
                          VAContextID*) {
    const auto* object = reinterpret_cast<const qv_config_object*>(
        qv_object_lookup(qv_driver_of(ctx), QV_OBJECT_CONFIG, static_cast<int32_t>(config)));
    if (object == nullptr) {
        qv_log_error("invalid Config!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_CONFIG;
    }
    if (!sizeAccepted(object->profile, object->entrypoint, width, height))
        return VA_STATUS_ERROR_RESOLUTION_NOT_SUPPORTED;
    return kNotYet;
}

VAStatus qv_DestroyContext(VADriverContextP, VAContextID) { return kNotYet; }
VAStatus qv_BeginPicture(VADriverContextP, VAContextID, VASurfaceID) { return kNotYet; }
VAStatus qv_RenderPicture(VADriverContextP, VAContextID, VABufferID*, int) { return kNotYet; }
VAStatus qv_EndPicture(VADriverContextP, VAContextID) { return kNotYet; }
VAStatus qv_AcquireBufferHandle(VADriverContextP, VABufferID, VABufferInfo*) { return kNotYet; }
VAStatus qv_ReleaseBufferHandle(VADriverContextP, VABufferID) { return kNotYet; }
VAStatus qv_PutSurface(VADriverContextP, VASurfaceID, void*, short, short, unsigned short, unsigned short, short, short,
                       unsigned short, unsigned short, VARectangle*, unsigned int, unsigned int) {
    return kNotYet;
}
VAStatus qv_subpicture_formats(VADriverContextP, VAImageFormat*, unsigned int*, unsigned int* count) {
    *count = 0;
    return kNotYet;
}
VAStatus qv_CreateSubpicture(VADriverContextP, VAImageID, VASubpictureID*) { return kNotYet; }
VAStatus qv_destroy_subpic_by_id(VADriverContextP, VASubpictureID) { return kNotYet; }
VAStatus qv_SetSubpictureImage(VADriverContextP, VASubpictureID, VAImageID) { return kNotYet; }
VAStatus qv_SetSubpictureGlobalAlpha(VADriverContextP, VASubpictureID, float) { return kNotYet; }
VAStatus qv_AssociateSubpicture2(VADriverContextP, VASubpictureID, VASurfaceID*, int, short, short, unsigned short,
                                 unsigned short, short, short, unsigned short, unsigned short, unsigned int) {
    return kNotYet;
}
VAStatus qv_DeassociateSubpicture(VADriverContextP, VASubpictureID, VASurfaceID*, int) { return kNotYet; }
VAStatus qv_ExportSurfaceHandle(VADriverContextP, VASurfaceID, uint32_t, uint32_t, void*) { return kNotYet; }
VAStatus qv_QueryVideoProcFilterCaps_0x(VADriverContextP, VAContextID, VAProcFilterType, void*, unsigned int*) {
    return kNotYet;
}
