// Capability queries and configs: profiles, entrypoints, config, surface and
// display attributes, video-processing filters.
#pragma once

#include <cstdint>
#include <cstring>
#include <va/va.h>
#include <va/va_backend.h>
#include <va/va_vpp.h>

struct qv_driver_data;

// The display attribute record of the VA releases before 1.0.
struct qv_display_attribute_0x {
    int32_t type;
    int32_t min_value;
    int32_t max_value;
    int32_t value;
    uint32_t flags;
};
static_assert(sizeof(qv_display_attribute_0x) == 20, "pre-1.0 VADisplayAttribute layout");

constexpr int QV_MAX_PROFILES = 25;
constexpr int QV_MAX_ENTRYPOINTS = 8;
constexpr int QV_MAX_ATTRIBUTES = 10;
constexpr int QV_MAX_IMAGE_FORMATS = 7;
constexpr int QV_MAX_SUBPIC_FORMATS = 3;
constexpr int QV_MAX_DISPLAY_ATTRIBUTES = 7;

// A client's enum field as the 32-bit word it holds: an application may
// pass a value the enum does not name (9999), which must not be loaded as
// the enum type.
template <typename E>
uint32_t qv_raw_word(const E& field) {
    static_assert(sizeof(E) == sizeof(uint32_t), "a 32-bit field");
    uint32_t word;
    memcpy(&word, &field, sizeof word);
    return word;
}

VAStatus qv_query_config_profiles(VADriverContextP ctx, VAProfile* list, int* count);
VAStatus qv_QueryConfigEntrypoints(VADriverContextP ctx, VAProfile profile, VAEntrypoint* list, int* count);
VAStatus qv_get_config_attributes(VADriverContextP ctx, VAProfile profile, VAEntrypoint entrypoint,
                                  VAConfigAttrib* list, int count);
VAStatus qv_CreateConfig(VADriverContextP ctx, VAProfile profile, VAEntrypoint entrypoint, const VAConfigAttrib* list,
                         int count, VAConfigID* id);
VAStatus qv_destroy_config_by_id(VADriverContextP ctx, VAConfigID id);
VAStatus qv_query_config_attributes(VADriverContextP ctx, VAConfigID id, VAProfile* profile, VAEntrypoint* entrypoint,
                                    VAConfigAttrib* list, int* count);
VAStatus qv_QuerySurfaceAttributes(VADriverContextP ctx, VAConfigID id, VASurfaceAttrib* list, unsigned int* count);

// Display attributes: the VA 1.x bodies and the pre-1.0 twins.
VAStatus qv_query_display_attributes(VADriverContextP ctx, VADisplayAttribute* list, int* count);
VAStatus get_va_display_attributes(VADriverContextP ctx, VADisplayAttribute* list, int count);
VAStatus qv_set_va_display_attributes(VADriverContextP ctx, const VADisplayAttribute* list, int count);
VAStatus qv_query_display_attributes_0x(VADriverContextP ctx, qv_display_attribute_0x* list, int* count);
VAStatus get_va_display_attributes_0x(VADriverContextP ctx, qv_display_attribute_0x* list, int count);
VAStatus qv_set_va_display_attributes_0x(VADriverContextP ctx, const qv_display_attribute_0x* list, int count);

VAStatus qv_query_video_proc_filters(VADriverContextP ctx, VAContextID context, VAProcFilterType* list,
                                     unsigned int* count);
VAStatus qv_QueryVideoProcFilterCaps(VADriverContextP ctx, VAContextID context, VAProcFilterType type, void* caps,
                                     unsigned int* count);
// The pipeline's capabilities for a filter list (none: a plain scale or
// colour conversion); va1 selects the VA 1.x record.
VAStatus qv_query_video_proc_pipeline_caps(VADriverContextP ctx, VAContextID context, const VABufferID* filters,
                                           unsigned int count, VAProcPipelineCaps* caps, bool va1);
// The filter capabilities in the record layouts before VA 1.0.
VAStatus qv_QueryVideoProcFilterCaps_0x(VADriverContextP ctx, VAContextID context, VAProcFilterType type, void* caps,
                                        unsigned int* count);

// 1 for the profiles that decode and encode (the H.264 and HEVC group).
bool qv_profile_encodes(int32_t profile);
// True for an offered profile and entrypoint whose context has a convertor
// in the driver; a context of any other pair is an unsupported profile.
bool qv_pair_has_convertor(int32_t profile, int32_t entrypoint);
// One of the six H.264 profiles.
bool qv_profile_is_h264(int32_t profile);
bool qv_profile_is_hevc(int32_t profile);

void ReadConfigInfo(qv_driver_data* driver);
