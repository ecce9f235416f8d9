// Capability queries and configs.
#include "Linux/video/va/va_config.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <va/va_drmcommon.h>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/va/va_driver_data.h"
#include "Linux/video/va/va_objects.h"

namespace {

// Still offered, though libva marks the name deprecated.
constexpr VAProfile kProfileH264Baseline = static_cast<VAProfile>(5);

enum class ProfileGroup { Unsupported, DecodeOnly, DecodeEncode, VideoProc };

// The profiles the driver offers, in the order vaQueryConfigProfiles lists
// them, with the entrypoints a config may name and whether a context of the
// pair has a convertor in the driver (the HEVC encoder has none yet).
// Context creation reads the same rows, so a failed context of an offered
// pair is never reported as unsupported.
struct ProfileRow {
    VAProfile profile;
    ProfileGroup group;
    bool decodes;  // a VLD context has a convertor
    // Listed by vaQueryConfigProfiles. libva no longer names the H.264
    // Baseline profile (vainfo prints "<unknown profile>" for it): configs of
    // it are still made for the clients that ask, but only the names libva
    // prints are listed.
    bool listed = true;
};
constexpr ProfileRow kProfileRows[] = {
    {VAProfileMPEG2Simple, ProfileGroup::DecodeOnly, true},
    {VAProfileMPEG2Main, ProfileGroup::DecodeOnly, true},
    {VAProfileMPEG4Simple, ProfileGroup::DecodeOnly, true},
    {VAProfileMPEG4AdvancedSimple, ProfileGroup::DecodeOnly, true},
    {kProfileH264Baseline, ProfileGroup::DecodeEncode, true, false},
    {VAProfileH264Main, ProfileGroup::DecodeEncode, true},
    {VAProfileH264High, ProfileGroup::DecodeEncode, true},
    {VAProfileH264ConstrainedBaseline, ProfileGroup::DecodeEncode, true},
    {VAProfileVC1Simple, ProfileGroup::DecodeOnly, true},
    {VAProfileVC1Main, ProfileGroup::DecodeOnly, true},
    {VAProfileVC1Advanced, ProfileGroup::DecodeOnly, true},
    {VAProfileJPEGBaseline, ProfileGroup::DecodeOnly, true},
    {VAProfileNone, ProfileGroup::VideoProc, false},
    {VAProfileHEVCMain, ProfileGroup::DecodeEncode, true},
    {VAProfileHEVCMain10, ProfileGroup::DecodeEncode, true},
    {VAProfileH264MultiviewHigh, ProfileGroup::DecodeEncode, true},
    {VAProfileH264StereoHigh, ProfileGroup::DecodeEncode, true},
};
static_assert(sizeof(kProfileRows) / sizeof(kProfileRows[0]) == 17, "seventeen profiles");

const ProfileRow* rowOf(VAProfile profile) {
    for (const ProfileRow& row : kProfileRows)
        if (row.profile == profile) return &row;
    return nullptr;
}

ProfileGroup groupOf(VAProfile profile) {
    const ProfileRow* row = rowOf(profile);
    return row != nullptr ? row->group : ProfileGroup::Unsupported;
}

VAStatus checkProfileEntrypoint(VAProfile profile, VAEntrypoint entrypoint) {
    switch (groupOf(profile)) {
    case ProfileGroup::VideoProc:
        return entrypoint == VAEntrypointVideoProc ? VA_STATUS_SUCCESS : VA_STATUS_ERROR_UNSUPPORTED_ENTRYPOINT;
    case ProfileGroup::DecodeOnly:
        return entrypoint == VAEntrypointVLD ? VA_STATUS_SUCCESS : VA_STATUS_ERROR_UNSUPPORTED_ENTRYPOINT;
    case ProfileGroup::DecodeEncode:
        return entrypoint == VAEntrypointVLD || entrypoint == VAEntrypointEncSlice
                   ? VA_STATUS_SUCCESS
                   : VA_STATUS_ERROR_UNSUPPORTED_ENTRYPOINT;
    default: return VA_STATUS_ERROR_UNSUPPORTED_PROFILE;
    }
}

bool isEncode(VAProfile profile, VAEntrypoint entrypoint) {
    return groupOf(profile) == ProfileGroup::DecodeEncode && entrypoint == VAEntrypointEncSlice;
}

constexpr uint32_t kRtEncode = VA_RT_FORMAT_YUV420 | VA_RT_FORMAT_YUV422 | VA_RT_FORMAT_RGB32;
constexpr uint32_t kRtVideoProc = kRtEncode | VA_RT_FORMAT_YUV444;
constexpr uint32_t kRcEncode = VA_RC_CBR | VA_RC_VBR | VA_RC_CQP;

uint32_t attributeValue(VAProfile profile, VAEntrypoint entrypoint, uint32_t type) {
    const bool encode = isEncode(profile, entrypoint);
    switch (type) {
    case VAConfigAttribRTFormat:
        if (encode) return kRtEncode;
        if (profile == VAProfileNone && entrypoint == VAEntrypointVideoProc) return kRtVideoProc;
        return VA_RT_FORMAT_YUV420;
    case VAConfigAttribRateControl: return encode ? kRcEncode : VA_ATTRIB_NOT_SUPPORTED;
    case VAConfigAttribEncPackedHeaders: return encode ? VA_ENC_PACKED_HEADER_RAW_DATA : VA_ATTRIB_NOT_SUPPORTED;
    case VAConfigAttribEncMaxRefFrames:
    case VAConfigAttribEncMaxSlices:
    case VAConfigAttribEncQualityRange: return encode ? 1u : VA_ATTRIB_NOT_SUPPORTED;
    default: return VA_ATTRIB_NOT_SUPPORTED;
    }
}

bool isConfigAttribute(uint32_t type) {
    return type == VAConfigAttribRTFormat || type == VAConfigAttribRateControl ||
           type == VAConfigAttribEncPackedHeaders || type == VAConfigAttribEncMaxRefFrames ||
           type == VAConfigAttribEncMaxSlices || type == VAConfigAttribEncQualityRange;
}

VAConfigAttrib* findAttribute(qv_config_object* config, uint32_t type) {
    for (int32_t i = 0; i < config->num_attribs; ++i)
        if (config->attribs[i].type == type) return &config->attribs[i];
    return nullptr;
}

VAStatus fillConfig(qv_config_object* config, VAProfile profile, VAEntrypoint entrypoint, const VAConfigAttrib* list,
                    int count) {
    VAStatus status = checkProfileEntrypoint(profile, entrypoint);
    if (status != VA_STATUS_SUCCESS) return status;
    for (int i = 0; i < count; ++i) {
        if (!isConfigAttribute(qv_raw_word(list[i].type))) {
            qv_log_error("unsupported config attributes type: %u!" QV_AT, qv_raw_word(list[i].type), QV_WHERE);
            return VA_STATUS_ERROR_ATTR_NOT_SUPPORTED;
        }
    }
    config->profile = profile;
    config->entrypoint = entrypoint;
    const uint32_t rtAllowed = attributeValue(profile, entrypoint, VAConfigAttribRTFormat);
    for (int i = 0; i < count; ++i) {
        if (VAConfigAttrib* stored = findAttribute(config, qv_raw_word(list[i].type))) {
            stored->value = list[i].value;
            continue;
        }
        if (config->num_attribs == QV_MAX_CONFIG_ATTRIBS) return VA_STATUS_ERROR_MAX_NUM_EXCEEDED;
        config->attribs[config->num_attribs++] = list[i];
    }
    VAConfigAttrib* rt = findAttribute(config, VAConfigAttribRTFormat);
    if (rt != nullptr && rt->value != 0 && (rt->value & rtAllowed) == 0) return VA_STATUS_ERROR_UNSUPPORTED_RT_FORMAT;
    if (rt == nullptr) {
        if (config->num_attribs == QV_MAX_CONFIG_ATTRIBS) return VA_STATUS_ERROR_MAX_NUM_EXCEEDED;
        config->attribs[config->num_attribs++] = VAConfigAttrib{VAConfigAttribRTFormat, rtAllowed};
    } else if (rt->value == 0) {
        rt->value = rtAllowed;
    }
    const bool encode = isEncode(profile, entrypoint);
    if (const VAConfigAttrib* rc = findAttribute(config, VAConfigAttribRateControl)) {
        const uint32_t allowed = encode ? kRcEncode : VA_ATTRIB_NOT_SUPPORTED;
        if ((rc->value & allowed) == 0) return VA_STATUS_ERROR_INVALID_VALUE;
    }
    const VAConfigAttrib* packed = findAttribute(config, VAConfigAttribEncPackedHeaders);
    if (packed != nullptr) {
        if (!encode) {
            qv_log_info(
                "vaCreateConfig: invalid EncPackedHeaders attribute %#x: packed headers are not supported.\n" QV_AT,
                packed->value, QV_WHERE);
            return VA_STATUS_ERROR_INVALID_VALUE;
        }
        if (packed->value == 0) {
            qv_log_info(
                "vaCreateConfig: setting the EncPackedHeaders attribute to zero to indicate that no packed headers "
                "will be used is deprecated.\n" QV_AT,
                QV_WHERE);
        } else if ((packed->value & ~static_cast<uint32_t>(VA_ENC_PACKED_HEADER_RAW_DATA)) != 0) {
            qv_log_info(
                "vaCreateConfig: invalid EncPackedHeaders attribute %#x: some packed headers are not supported "
                "(supported set %#x).\n" QV_AT,
                packed->value, VA_ENC_PACKED_HEADER_RAW_DATA, QV_WHERE);
            return VA_STATUS_ERROR_INVALID_VALUE;
        }
    }
    for (uint32_t type : {VAConfigAttribEncMaxSlices, VAConfigAttribEncMaxRefFrames, VAConfigAttribEncQualityRange}) {
        const VAConfigAttrib* a = findAttribute(config, type);
        if (a != nullptr && (a->value & 1u) == 0) return VA_STATUS_ERROR_INVALID_VALUE;
    }
    if (packed != nullptr && (packed->value & VA_ENC_PACKED_HEADER_RAW_DATA) == 0) return VA_STATUS_ERROR_INVALID_VALUE;
    return VA_STATUS_SUCCESS;
}

qv_config_object* lookupConfig(VADriverContextP ctx, VAConfigID id) {
    return reinterpret_cast<qv_config_object*>(
        qv_object_lookup(qv_driver_of(ctx), QV_OBJECT_CONFIG, static_cast<int32_t>(id)));
}

// The display attribute table, one per record layout.
template <typename Record>
Record* displayTable() {
    static Record table[QV_MAX_DISPLAY_ATTRIBUTES] = {};
    static bool filled = false;
    if (!filled) {
        const int32_t rows[QV_MAX_DISPLAY_ATTRIBUTES][5] = {
            {VADisplayAttribBrightness, -100, 100, 0, 3},
            {VADisplayAttribContrast, 0, 100, 50, 3},
            {VADisplayAttribHue, -180, 180, 0, 3},
            {VADisplayAttribSaturation, 0, 100, 50, 3},
            {VADisplayAttribBackgroundColor, 0, static_cast<int32_t>(0xFFFFFFFF), 0, 1},
            {VADisplayAttribDirectSurface, 0, 0, 0, 1},
            {VADisplayAttribRenderMode, 0, 8, 2, 1},
        };
        for (int i = 0; i < QV_MAX_DISPLAY_ATTRIBUTES; ++i) {
            table[i].type = static_cast<decltype(table[i].type)>(rows[i][0]);
            table[i].min_value = rows[i][1];
            table[i].max_value = rows[i][2];
            table[i].value = rows[i][3];
            table[i].flags = static_cast<uint32_t>(rows[i][4]);
        }
        filled = true;
    }
    return table;
}

int32_t currentValue(qv_driver_data* driver, int32_t type) {
    switch (type) {
    case VADisplayAttribBrightness: return driver->brightness;
    case VADisplayAttribContrast: return driver->contrast;
    case VADisplayAttribHue: return driver->hue;
    case VADisplayAttribSaturation: return driver->saturation;
    case VADisplayAttribBackgroundColor: return static_cast<int32_t>(driver->background_color);
    case VADisplayAttribRenderMode: return VA_RENDER_MODE_LOCAL_GPU;
    default: return 0;
    }
}

template <typename Record>
Record* findDisplayRecord(int32_t type) {
    Record* table = displayTable<Record>();
    for (int i = 0; i < QV_MAX_DISPLAY_ATTRIBUTES; ++i)
        if (static_cast<int32_t>(table[i].type) == type) return &table[i];
    return nullptr;
}

template <typename Record>
VAStatus queryDisplay(Record* list, int* count) {
    memcpy(static_cast<void*>(list), displayTable<Record>(), sizeof(Record) * QV_MAX_DISPLAY_ATTRIBUTES);
    *count = QV_MAX_DISPLAY_ATTRIBUTES;
    return VA_STATUS_SUCCESS;
}

template <typename Record>
VAStatus getDisplay(VADriverContextP ctx, Record* list, int count) {
    for (int i = 0; i < count; ++i) {
        Record* r = findDisplayRecord<Record>(static_cast<int32_t>(qv_raw_word(list[i].type)));
        if (r == nullptr) {
            qv_log_info("unsupported display attributes type: %d!" QV_AT, static_cast<int>(qv_raw_word(list[i].type)),
                        QV_WHERE);
            list[i].flags = 0;
            continue;
        }
        r->value = currentValue(qv_driver_of(ctx), static_cast<int32_t>(r->type));
        list[i].min_value = r->min_value;
        list[i].max_value = r->max_value;
        list[i].value = r->value;
        list[i].flags = r->flags;
    }
    return VA_STATUS_SUCCESS;
}

template <typename Record>
VAStatus setDisplay(VADriverContextP ctx, const Record* list, int count) {
    for (int i = 0; i < count; ++i) {
        Record* r = findDisplayRecord<Record>(static_cast<int32_t>(qv_raw_word(list[i].type)));
        if (r == nullptr) {
            qv_log_info("unsupported display attributes type: %d!" QV_AT, static_cast<int>(qv_raw_word(list[i].type)),
                        QV_WHERE);
            return VA_STATUS_ERROR_ATTR_NOT_SUPPORTED;
        }
        r->value = currentValue(qv_driver_of(ctx), static_cast<int32_t>(r->type));
        if ((r->flags & VA_DISPLAY_ATTRIB_SETTABLE) != 0) {
            if (list[i].value < r->min_value || list[i].value > r->max_value) return VA_STATUS_ERROR_INVALID_PARAMETER;
            r->value = list[i].value;
        }
    }
    return VA_STATUS_SUCCESS;
}

}  // namespace

bool qv_profile_encodes(int32_t profile) {
    return groupOf(static_cast<VAProfile>(profile)) == ProfileGroup::DecodeEncode;
}

bool qv_pair_has_convertor(int32_t profile, int32_t entrypoint) {
    const ProfileRow* row = rowOf(static_cast<VAProfile>(profile));
    if (row == nullptr) return false;
    if (entrypoint == VAEntrypointVLD) return row->decodes;
    return entrypoint == VAEntrypointVideoProc && row->group == ProfileGroup::VideoProc;
}

bool qv_profile_is_hevc(int32_t profile) { return profile == VAProfileHEVCMain || profile == VAProfileHEVCMain10; }

bool qv_profile_is_h264(int32_t profile) {
    switch (profile) {
    case kProfileH264Baseline:
    case VAProfileH264Main:
    case VAProfileH264High:
    case VAProfileH264ConstrainedBaseline:
    case VAProfileH264MultiviewHigh:
    case VAProfileH264StereoHigh: return true;
    default: return false;
    }
}

VAStatus qv_query_config_profiles(VADriverContextP, VAProfile* list, int* count) {
    int n = 0;
    for (const ProfileRow& row : kProfileRows)
        if (row.listed) list[n++] = row.profile;
    *count = n;
    return VA_STATUS_SUCCESS;
}

VAStatus qv_QueryConfigEntrypoints(VADriverContextP, VAProfile profile, VAEntrypoint* list, int* count) {
    if (list == nullptr || count == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_PARAMETER;
    }
    switch (groupOf(profile)) {
    case ProfileGroup::DecodeOnly:
        list[0] = VAEntrypointVLD;
        *count = 1;
        return VA_STATUS_SUCCESS;
    case ProfileGroup::DecodeEncode:
        list[0] = VAEntrypointVLD;
        list[1] = VAEntrypointEncSlice;
        *count = 2;
        return VA_STATUS_SUCCESS;
    case ProfileGroup::VideoProc:
        list[0] = VAEntrypointVideoProc;
        *count = 1;
        return VA_STATUS_SUCCESS;
    default: *count = 0; return VA_STATUS_ERROR_UNSUPPORTED_PROFILE;
    }
}

VAStatus qv_get_config_attributes(VADriverContextP, VAProfile profile, VAEntrypoint entrypoint, VAConfigAttrib* list,
                                  int count) {
    const VAStatus status = checkProfileEntrypoint(profile, entrypoint);
    if (status != VA_STATUS_SUCCESS) return status;
    for (int i = 0; i < count; ++i) list[i].value = attributeValue(profile, entrypoint, qv_raw_word(list[i].type));
    return VA_STATUS_SUCCESS;
}

VAStatus qv_CreateConfig(VADriverContextP ctx, VAProfile profile, VAEntrypoint entrypoint, const VAConfigAttrib* list,
                         int count, VAConfigID* id) {
    qv_driver_data* driver = qv_driver_of(ctx);
    auto* config = reinterpret_cast<qv_config_object*>(qv_object_allocate(driver, QV_OBJECT_CONFIG));
    if (config == nullptr) {
        qv_log_error("allocate object failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_ALLOCATION_FAILED;
    }
    if (list == nullptr) count = 0;
    const VAStatus status = fillConfig(config, profile, entrypoint, list, count);
    if (status != VA_STATUS_SUCCESS) {
        qv_object_free(driver, QV_OBJECT_CONFIG, &config->base);
        return status;
    }
    *id = static_cast<VAConfigID>(config->base.id);
    return VA_STATUS_SUCCESS;
}

VAStatus qv_destroy_config_by_id(VADriverContextP ctx, VAConfigID id) {
    qv_config_object* config = lookupConfig(ctx, id);
    if (config == nullptr) return VA_STATUS_ERROR_INVALID_CONFIG;
    qv_destroy_config(qv_driver_of(ctx), &config->base);
    return VA_STATUS_SUCCESS;
}

VAStatus qv_query_config_attributes(VADriverContextP ctx, VAConfigID id, VAProfile* profile, VAEntrypoint* entrypoint,
                                    VAConfigAttrib* list, int* count) {
    const qv_config_object* config = lookupConfig(ctx, id);
    if (config == nullptr) return VA_STATUS_ERROR_INVALID_CONFIG;
    *profile = static_cast<VAProfile>(config->profile);
    *entrypoint = static_cast<VAEntrypoint>(config->entrypoint);
    *count = config->num_attribs;
    for (int32_t i = 0; i < config->num_attribs; ++i) list[i] = config->attribs[i];
    return VA_STATUS_SUCCESS;
}

VAStatus qv_QuerySurfaceAttributes(VADriverContextP ctx, VAConfigID id, VASurfaceAttrib* list, unsigned int* count) {
    if (id == VA_INVALID_ID) return VA_STATUS_ERROR_INVALID_CONFIG;
    const qv_config_object* config = lookupConfig(ctx, id);
    if (config == nullptr) {
        qv_log_error("invalid config" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_CONFIG;
    }
    if (list == nullptr && count == nullptr) return VA_STATUS_ERROR_INVALID_PARAMETER;
    unsigned int maximum = 0;
    switch (config->entrypoint) {
    case VAEntrypointVLD: maximum = 7; break;
    case VAEntrypointEncSlice:
    case VAEntrypointEncPicture: maximum = 8; break;
    case VAEntrypointVideoProc: maximum = 12; break;
    default:
        qv_log_error("unsupported entrypoint: %d" QV_AT, config->entrypoint, QV_WHERE);
        return VA_STATUS_ERROR_UNSUPPORTED_ENTRYPOINT;
    }
    if (count == nullptr) return VA_STATUS_ERROR_INVALID_PARAMETER;
    if (list == nullptr) {
        *count = maximum;
        return VA_STATUS_SUCCESS;
    }
    if (*count < maximum) {
        qv_log_error("surface attribut count: %d is not enough: maximum: %d" QV_AT, *count, maximum, QV_WHERE);
        *count = maximum;
        return VA_STATUS_ERROR_MAX_NUM_EXCEEDED;
    }
    unsigned int n = 0;
    auto put = [&](VASurfaceAttribType type, uint32_t flags, int32_t value) {
        VASurfaceAttrib& a = list[n++];
        memset(&a, 0, sizeof(a));
        a.type = type;
        a.flags = flags;
        a.value.type = VAGenericValueTypeInteger;
        a.value.value.i = value;
    };
    const bool encode = config->entrypoint != VAEntrypointVLD && config->entrypoint != VAEntrypointVideoProc;
    put(VASurfaceAttribMaxWidth, VA_SURFACE_ATTRIB_GETTABLE, encode ? QV_ENCODE_MAX_WIDTH : 4096);
    put(VASurfaceAttribMaxHeight, VA_SURFACE_ATTRIB_GETTABLE, encode ? QV_ENCODE_MAX_HEIGHT : 2304);
    if (encode) {
        put(VASurfaceAttribMinWidth, VA_SURFACE_ATTRIB_GETTABLE, 128);
        put(VASurfaceAttribMinHeight, VA_SURFACE_ATTRIB_GETTABLE, 128);
    }
    const uint32_t both = VA_SURFACE_ATTRIB_GETTABLE | VA_SURFACE_ATTRIB_SETTABLE;
    put(VASurfaceAttribMemoryType, both,
        static_cast<int32_t>(VA_SURFACE_ATTRIB_MEM_TYPE_VA | VA_SURFACE_ATTRIB_MEM_TYPE_DRM_PRIME));
    static constexpr uint32_t kVld[] = {VA_FOURCC_NV12, VA_FOURCC_P010};
    static constexpr uint32_t kEncode[] = {VA_FOURCC_NV12, VA_FOURCC_BGRA, VA_FOURCC_YUY2};
    static constexpr uint32_t kProc[] = {VA_FOURCC_YUY2, VA_FOURCC_RGBA, VA_FOURCC_BGRA, VA_FOURCC_NV12,
                                         VA_FOURCC_AYUV, VA_FOURCC_RGBX, VA_FOURCC_BGRX};
    const uint32_t* fourccs = kVld;
    size_t nf = 2;
    if (config->entrypoint == VAEntrypointVideoProc) {
        fourccs = kProc;
        nf = 7;
    } else if (encode) {
        fourccs = kEncode;
        nf = 3;
    }
    for (size_t i = 0; i < nf; ++i) put(VASurfaceAttribPixelFormat, both, static_cast<int32_t>(fourccs[i]));
    *count = n;
    return VA_STATUS_SUCCESS;
}

VAStatus qv_query_display_attributes(VADriverContextP, VADisplayAttribute* list, int* count) {
    return queryDisplay(list, count);
}
VAStatus get_va_display_attributes(VADriverContextP ctx, VADisplayAttribute* list, int count) {
    return getDisplay(ctx, list, count);
}
VAStatus qv_set_va_display_attributes(VADriverContextP ctx, const VADisplayAttribute* list, int count) {
    return setDisplay(ctx, list, count);
}
VAStatus qv_query_display_attributes_0x(VADriverContextP, qv_display_attribute_0x* list, int* count) {
    return queryDisplay(list, count);
}
VAStatus get_va_display_attributes_0x(VADriverContextP ctx, qv_display_attribute_0x* list, int count) {
    return getDisplay(ctx, list, count);
}
VAStatus qv_set_va_display_attributes_0x(VADriverContextP ctx, const qv_display_attribute_0x* list, int count) {
    return setDisplay(ctx, list, count);
}

VAStatus qv_query_video_proc_filters(VADriverContextP, VAContextID, VAProcFilterType* list, unsigned int* count) {
    list[0] = VAProcFilterNoiseReduction;
    list[1] = VAProcFilterDeinterlacing;
    list[2] = VAProcFilterSharpening;
    list[3] = VAProcFilterColorBalance;
    *count = 4;
    return VA_STATUS_SUCCESS;
}

namespace {

// The colour standards the VPP's converter reads and writes.
VAProcColorStandardType kInputColourStandards[] = {VAProcColorStandardBT601, VAProcColorStandardBT709,
                                                   VAProcColorStandardBT2020};
VAProcColorStandardType kOutputColourStandards[] = {VAProcColorStandardBT601, VAProcColorStandardBT709};

// A filter list entry: a filter parameter buffer naming a filter the
// driver lists.
VAStatus checkPipelineFilter(qv_driver_data* driver, VABufferID id) {
    auto* buffer =
        reinterpret_cast<qv_buffer_object*>(qv_object_lookup(driver, QV_OBJECT_BUFFER, static_cast<int32_t>(id)));
    if (buffer == nullptr || buffer->type != VAProcFilterParameterBufferType || buffer->data == nullptr ||
        buffer->data_size < int32_t(sizeof(VAProcFilterParameterBufferBase))) {
        qv_log_error("filter %u is not a filter parameter buffer!" QV_AT, id, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_BUFFER;
    }
    // The application's word, which need not name a filter at all.
    uint32_t type = 0;
    memcpy(&type, buffer->data, sizeof type);
    switch (type) {
    case VAProcFilterNoiseReduction:
    case VAProcFilterDeinterlacing:
    case VAProcFilterSharpening:
    case VAProcFilterColorBalance: return VA_STATUS_SUCCESS;
    default:
        qv_log_error("unsupported proc filter: %u" QV_AT, type, QV_WHERE);
        return VA_STATUS_ERROR_UNSUPPORTED_FILTER;
    }
}

}  // namespace

VAStatus qv_query_video_proc_pipeline_caps(VADriverContextP ctx, VAContextID, const VABufferID* filters,
                                           unsigned int count, VAProcPipelineCaps* caps, bool va1) {
    qv_driver_data* driver = qv_driver_of(ctx);
    for (unsigned int i = 0; i < count; ++i) {
        const VAStatus status = checkPipelineFilter(driver, filters[i]);
        if (status != VA_STATUS_SUCCESS) return status;
    }
    // Before VA 1.0 the record ends after num_output_color_standards; the
    // 1.x record goes on with the rotation, blend and mirror flags: the
    // pipeline turns by quarter turns, blends by a global alpha and by a
    // picture's premultiplied alpha (no luma key), and does not mirror. The
    // pixel format lists and the size limits after them are left as they
    // come.
    const size_t size = va1 ? offsetof(VAProcPipelineCaps, num_additional_outputs) + sizeof(uint32_t)
                            : offsetof(VAProcPipelineCaps, num_output_color_standards) + sizeof(uint32_t);
    memset(caps, 0, size);
    // The deinterlacer reads the two fields of the current surface only.
    caps->num_forward_references = 0;
    caps->num_backward_references = 0;
    caps->input_color_standards = kInputColourStandards;
    caps->num_input_color_standards = sizeof kInputColourStandards / sizeof kInputColourStandards[0];
    caps->output_color_standards = kOutputColourStandards;
    caps->num_output_color_standards = sizeof kOutputColourStandards / sizeof kOutputColourStandards[0];
    if (va1)
        caps->rotation_flags =
            1u << VA_ROTATION_NONE | 1u << VA_ROTATION_90 | 1u << VA_ROTATION_180 | 1u << VA_ROTATION_270;
    if (va1) caps->blend_flags = VA_BLEND_GLOBAL_ALPHA | VA_BLEND_PREMULTIPLIED_ALPHA;
    return VA_STATUS_SUCCESS;
}

namespace {

// The filter capability records before VA 1.0: no reserved words.
struct qv_filter_range_0x {
    float min_value, max_value, default_value, step;
};
struct qv_filter_cap_0x {
    qv_filter_range_0x range;
};
struct qv_filter_cap_deinterlacing_0x {
    uint32_t type;
};
struct qv_filter_cap_colour_balance_0x {
    uint32_t type;
    qv_filter_range_0x range;
};
static_assert(sizeof(qv_filter_cap_0x) == 16 && sizeof(qv_filter_cap_deinterlacing_0x) == 4 &&
                  sizeof(qv_filter_cap_colour_balance_0x) == 20,
              "the filter capability layouts before VA 1.0");

template <typename Range>
void setRangeOf(Range* range, const float values[4]) {
    range->min_value = values[0];
    range->max_value = values[1];
    range->default_value = values[2];
    range->step = values[3];
}

// One body for both layouts: Cap, Deinterlacing and Balance are the
// version's records.
template <typename Cap, typename Deinterlacing, typename Balance>
VAStatus filterCaps(VAProcFilterType type, void* caps, unsigned int* count, const char* function) {
    switch (type) {
    case VAProcFilterDeinterlacing: {
        if (*count < 5) {
            *count = 5;
            return VA_STATUS_ERROR_MAX_NUM_EXCEEDED;
        }
        auto* d = static_cast<Deinterlacing*>(caps);
        d[0].type = VAProcDeinterlacingBob;
        d[1].type = VAProcDeinterlacingMotionAdaptive;
        *count = 1;
        return VA_STATUS_SUCCESS;
    }
    case VAProcFilterColorBalance: {
        if (*count < 4) {
            qv_log_error("num_filter_caps: %d is not enough. need 4" QV_AT, *count, function, __LINE__);
            *count = 4;  // the number needed, as libva's callers read it
            return VA_STATUS_ERROR_MAX_NUM_EXCEEDED;
        }
        struct Row {
            VAProcColorBalanceType type;
            float range[4];
        };
        // In the order of the attribute values: ffmpeg's procamp_vaapi
        // reads the entry of attribute a at index a - 1.
        static constexpr Row kRows[4] = {
            {VAProcColorBalanceHue, {-180.0f, 180.0f, 0.0f, 0.1f}},
            {VAProcColorBalanceSaturation, {0.0f, 10.0f, 1.0f, 0.01f}},
            {VAProcColorBalanceBrightness, {-100.0f, 100.0f, 0.0f, 0.1f}},
            {VAProcColorBalanceContrast, {0.0f, 10.0f, 1.0f, 0.01f}},
        };
        auto* c = static_cast<Balance*>(caps);
        for (int i = 0; i < 4; ++i) {
            memset(&c[i], 0, sizeof(c[i]));
            c[i].type = kRows[i].type;
            setRangeOf(&c[i].range, kRows[i].range);
        }
        *count = 4;
        return VA_STATUS_SUCCESS;
    }
    case VAProcFilterNoiseReduction:
    case VAProcFilterSharpening: {
        static constexpr float kRange[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        auto* f = static_cast<Cap*>(caps);
        memset(&f[0], 0, sizeof(f[0]));
        setRangeOf(&f[0].range, kRange);
        *count = 1;
        return VA_STATUS_SUCCESS;
    }
    default:
        qv_log_error("unsupported proc filter: %d" QV_AT, type, function, __LINE__);
        return VA_STATUS_ERROR_UNSUPPORTED_FILTER;
    }
}

}  // namespace

VAStatus qv_QueryVideoProcFilterCaps(VADriverContextP, VAContextID, VAProcFilterType type, void* caps,
                                     unsigned int* count) {
    return filterCaps<VAProcFilterCap, VAProcFilterCapDeinterlacing, VAProcFilterCapColorBalance>(type, caps, count,
                                                                                                  __func__);
}

VAStatus qv_QueryVideoProcFilterCaps_0x(VADriverContextP, VAContextID, VAProcFilterType type, void* caps,
                                        unsigned int* count) {
    return filterCaps<qv_filter_cap_0x, qv_filter_cap_deinterlacing_0x, qv_filter_cap_colour_balance_0x>(
        type, caps, count, __func__);
}

void ReadConfigInfo(qv_driver_data* driver) {
    const char* dvb = getenv("QV_DVBMODE");
    if (dvb != nullptr && dvb[0] == '1') {
        driver->dvb_mode = 1;
        qv_log_info("DVB Mode!" QV_AT, QV_WHERE);
    }
    const char* hevc = getenv("HEVC_BEST_PERFORMANCE_MODE");
    if (hevc != nullptr && hevc[0] == '1') {
        driver->hevc_best_performance = 1;
        qv_log_info("hevc best performance mode!" QV_AT, QV_WHERE);
    }
}
