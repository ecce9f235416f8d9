// The VDPAU device: the loader's entry point, the device's set-up and
// teardown, its function table and the device-level functions.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "Linux/video/common/qv_dump.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/vdpau/vdpau_check.h"
#include "Linux/video/vdpau/vdpau_decoder.h"
#include "Linux/video/vdpau/vdpau_functions.h"
#include "Linux/video/vdpau/vdpau_gl_video.h"
#include "Linux/video/vdpau/vdpau_presentation.h"
#include "Linux/video/vdpau/vdpau_mixer.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr char kDriverName[] = "tovi";
constexpr char kDriverVersion[] = "23.00.20";
constexpr char kDriverDate[] = "07/01/2021";
// The driver's own information text, "drvier" as it has always read.
constexpr char kInformation[] = "qv vdpau drvier. libvdpau version 1.1";
constexpr uint32_t kApiVersion = 257;
constexpr uint32_t kVendorSurfaceExt = 4094;

// Video-processing mode {335AA36E-7884-43A4-9C91-7F87FAF3E37E}.
constexpr VPM_GUID kVideoProcBobDevice = {0x335aa36e, 0x7884, 0x43a4, {0x9c, 0x91, 0x7f, 0x87, 0xfa, 0xf3, 0xe3, 0x7e}};
constexpr uint32_t kVppWidth = 640;
constexpr uint32_t kVppHeight = 480;

// Dump-information events of the device's set-up.
constexpr int32_t kDumpCodecContext = 2;
constexpr int32_t kDumpEventCreateDevice = 18;

constexpr const char* kStatusNames[] = {
    "VDP_STATUS_OK",
    "VDP_STATUS_NO_IMPLEMENTATION",
    "VDP_STATUS_DISPLAY_PREEMPTED",
    "VDP_STATUS_INVALID_HANDLE",
    "VDP_STATUS_INVALID_POINTER",
    "VDP_STATUS_INVALID_CHROMA_TYPE",
    "VDP_STATUS_INVALID_Y_CB_CR_FORMAT",
    "VDP_STATUS_INVALID_RGBA_FORMAT",
    "VDP_STATUS_INVALID_INDEXED_FORMAT",
    "VDP_STATUS_INVALID_COLOR_STANDARD",
    "VDP_STATUS_INVALID_COLOR_TABLE_FORMAT",
    "VDP_STATUS_INVALID_BLEND_FACTOR",
    "VDP_STATUS_INVALID_BLEND_EQUATION",
    "VDP_STATUS_INVALID_FLAG",
    "VDP_STATUS_INVALID_DECODER_PROFILE",
    "VDP_STATUS_INVALID_VIDEO_MIXER_FEATURE",
    "VDP_STATUS_INVALID_VIDEO_MIXER_PARAMETER",
    "VDP_STATUS_INVALID_VIDEO_MIXER_ATTRIBUTE",
    "VDP_STATUS_INVALID_VIDEO_MIXER_PICTURE_STRUCTURE",
    "VDP_STATUS_INVALID_FUNC_ID",
    "VDP_STATUS_INVALID_SIZE",
    "VDP_STATUS_INVALID_VALUE",
    "VDP_STATUS_INVALID_STRUCT_VERSION",
    "VDP_STATUS_RESOURCES",
    "VDP_STATUS_HANDLE_DEVICE_MISMATCH",
    "VDP_STATUS_ERROR",
};
static_assert(sizeof kStatusNames / sizeof kStatusNames[0] == VDP_STATUS_ERROR + 1, "one name per status");

struct FunctionRow {
    uint32_t id;
    void* function;
};

template <class F>
void* fn(F* f) {
    return reinterpret_cast<void*>(f);
}

// The function table by id. Id 35 (render a video surface's luma) and the
// ids VDPAU leaves undefined (3, 30-32, 60, 61) stay empty.
const FunctionRow kFunctions[] = {
    {VDP_FUNC_ID_GET_ERROR_STRING, fn(qv_vdp_get_error_string)},
    {VDP_FUNC_ID_GET_PROC_ADDRESS, fn(qv_vdp_get_proc_address)},
    {VDP_FUNC_ID_GET_API_VERSION, fn(qv_vdp_get_api_version)},
    {VDP_FUNC_ID_GET_INFORMATION_STRING, fn(qv_vdp_get_information_string)},
    {VDP_FUNC_ID_DEVICE_DESTROY, fn(qv_vdp_device_destroy)},
    {VDP_FUNC_ID_GENERATE_CSC_MATRIX, fn(qv_vdp_generate_csc_matrix)},
    {VDP_FUNC_ID_VIDEO_SURFACE_QUERY_CAPABILITIES, fn(qv_vdp_video_surface_query_capabilities)},
    {VDP_FUNC_ID_VIDEO_SURFACE_QUERY_GET_PUT_BITS_Y_CB_CR_CAPABILITIES,
     fn(qv_vdp_video_surface_query_get_put_bits_ycbcr_capabilities)},
    {VDP_FUNC_ID_VIDEO_SURFACE_CREATE, fn(qv_vdp_video_surface_create)},
    {VDP_FUNC_ID_VIDEO_SURFACE_DESTROY, fn(qv_vdp_video_surface_destroy)},
    {VDP_FUNC_ID_VIDEO_SURFACE_GET_PARAMETERS, fn(qv_vdp_video_surface_get_parameters)},
    {VDP_FUNC_ID_VIDEO_SURFACE_GET_BITS_Y_CB_CR, fn(qv_vdpau_video_surface_get_bits_ycbcr)},
    {VDP_FUNC_ID_VIDEO_SURFACE_PUT_BITS_Y_CB_CR, fn(qv_vdpau_video_surface_put_bits_ycbcr)},
    {VDP_FUNC_ID_OUTPUT_SURFACE_QUERY_CAPABILITIES, fn(qv_vdp_output_surface_query_capabilities)},
    {VDP_FUNC_ID_OUTPUT_SURFACE_QUERY_GET_PUT_BITS_NATIVE_CAPABILITIES,
     fn(qv_vdp_output_surface_query_get_put_bits_native_capabilities)},
    {VDP_FUNC_ID_OUTPUT_SURFACE_QUERY_PUT_BITS_INDEXED_CAPABILITIES,
     fn(qv_vdp_output_surface_query_put_bits_indexed_capabilities)},
    {VDP_FUNC_ID_OUTPUT_SURFACE_QUERY_PUT_BITS_Y_CB_CR_CAPABILITIES,
     fn(qv_vdp_output_surface_query_put_bits_ycbcr_capabilities)},
    {VDP_FUNC_ID_OUTPUT_SURFACE_CREATE, fn(qv_vdp_output_surface_create)},
    {VDP_FUNC_ID_OUTPUT_SURFACE_DESTROY, fn(qv_vdp_output_surface_destroy)},
    {VDP_FUNC_ID_OUTPUT_SURFACE_GET_PARAMETERS, fn(qv_vdp_output_surface_get_parameters)},
    {VDP_FUNC_ID_OUTPUT_SURFACE_GET_BITS_NATIVE, fn(qv_vdp_output_surface_get_bits_native)},
    {VDP_FUNC_ID_OUTPUT_SURFACE_PUT_BITS_NATIVE, fn(qv_vdp_output_surface_put_bits_native)},
    {VDP_FUNC_ID_OUTPUT_SURFACE_PUT_BITS_INDEXED, fn(qv_vdp_output_surface_put_bits_indexed)},
    {VDP_FUNC_ID_OUTPUT_SURFACE_PUT_BITS_Y_CB_CR, fn(qv_vdp_output_surface_put_bits_ycbcr)},
    {VDP_FUNC_ID_BITMAP_SURFACE_QUERY_CAPABILITIES, fn(qv_vdp_bitmap_surface_query_capabilities)},
    {VDP_FUNC_ID_BITMAP_SURFACE_CREATE, fn(qv_vdp_bitmap_surface_create)},
    {VDP_FUNC_ID_BITMAP_SURFACE_DESTROY, fn(qv_vdp_bitmap_surface_destroy)},
    {VDP_FUNC_ID_BITMAP_SURFACE_GET_PARAMETERS, fn(qv_vdp_bitmap_surface_get_parameters)},
    {VDP_FUNC_ID_BITMAP_SURFACE_PUT_BITS_NATIVE, fn(qv_vdp_bitmap_surface_put_bits_native)},
    {VDP_FUNC_ID_OUTPUT_SURFACE_RENDER_OUTPUT_SURFACE, fn(qv_vdp_output_surface_render_output_surface)},
    {VDP_FUNC_ID_OUTPUT_SURFACE_RENDER_BITMAP_SURFACE, fn(qv_vdp_output_surface_render_bitmap_surface)},
    {VDP_FUNC_ID_DECODER_QUERY_CAPABILITIES, fn(qv_vdp_decoder_query_capabilities)},
    {VDP_FUNC_ID_DECODER_CREATE, fn(qv_vdp_decoder_create)},
    {VDP_FUNC_ID_DECODER_DESTROY, fn(qv_vdp_decoder_destroy)},
    {VDP_FUNC_ID_DECODER_GET_PARAMETERS, fn(qv_vdp_decoder_get_parameters)},
    {VDP_FUNC_ID_DECODER_RENDER, fn(qv_vdp_decoder_render)},
    {VDP_FUNC_ID_VIDEO_MIXER_QUERY_FEATURE_SUPPORT, fn(qv_vdp_video_mixer_query_feature_support)},
    {VDP_FUNC_ID_VIDEO_MIXER_QUERY_PARAMETER_SUPPORT, fn(qv_vdp_video_mixer_query_parameter_support)},
    {VDP_FUNC_ID_VIDEO_MIXER_QUERY_ATTRIBUTE_SUPPORT, fn(qv_vdp_video_mixer_query_attribute_support)},
    {VDP_FUNC_ID_VIDEO_MIXER_QUERY_PARAMETER_VALUE_RANGE, fn(qv_vdp_video_mixer_query_parameter_value_range)},
    {VDP_FUNC_ID_VIDEO_MIXER_QUERY_ATTRIBUTE_VALUE_RANGE, fn(qv_vdp_video_mixer_query_attribute_value_range)},
    {VDP_FUNC_ID_VIDEO_MIXER_CREATE, fn(qv_vdp_video_mixer_create)},
    {VDP_FUNC_ID_VIDEO_MIXER_SET_FEATURE_ENABLES, fn(qv_vdp_video_mixer_set_feature_enables)},
    {VDP_FUNC_ID_VIDEO_MIXER_SET_ATTRIBUTE_VALUES, fn(qv_vdp_video_mixer_set_attribute_values)},
    {VDP_FUNC_ID_VIDEO_MIXER_GET_FEATURE_SUPPORT, fn(qv_vdp_video_mixer_get_feature_support)},
    {VDP_FUNC_ID_VIDEO_MIXER_GET_FEATURE_ENABLES, fn(qv_vdp_video_mixer_get_feature_enables)},
    {VDP_FUNC_ID_VIDEO_MIXER_GET_PARAMETER_VALUES, fn(qv_vdp_video_mixer_get_parameter_values)},
    {VDP_FUNC_ID_VIDEO_MIXER_GET_ATTRIBUTE_VALUES, fn(qv_vdp_video_mixer_get_attribute_values)},
    {VDP_FUNC_ID_VIDEO_MIXER_DESTROY, fn(qv_vdp_video_mixer_destroy)},
    {VDP_FUNC_ID_VIDEO_MIXER_RENDER, fn(qv_vdp_video_mixer_render)},
    {VDP_FUNC_ID_PRESENTATION_QUEUE_TARGET_DESTROY, fn(qv_vdp_presentation_queue_target_destroy)},
    {VDP_FUNC_ID_PRESENTATION_QUEUE_CREATE, fn(qv_vdp_presentation_queue_create)},
    {VDP_FUNC_ID_PRESENTATION_QUEUE_DESTROY, fn(qv_vdp_presentation_queue_destroy)},
    {VDP_FUNC_ID_PRESENTATION_QUEUE_SET_BACKGROUND_COLOR, fn(qv_vdp_presentation_queue_set_background_color)},
    {VDP_FUNC_ID_PRESENTATION_QUEUE_GET_BACKGROUND_COLOR, fn(qv_vdp_presentation_queue_get_background_color)},
    {VDP_FUNC_ID_PRESENTATION_QUEUE_GET_TIME, fn(qv_vdp_presentation_queue_get_time)},
    {VDP_FUNC_ID_PRESENTATION_QUEUE_DISPLAY, fn(qv_vdp_presentation_queue_display)},
    {VDP_FUNC_ID_PRESENTATION_QUEUE_BLOCK_UNTIL_SURFACE_IDLE, fn(qv_vdp_presentation_queue_block_until_surface_idle)},
    {VDP_FUNC_ID_PRESENTATION_QUEUE_QUERY_SURFACE_STATUS, fn(qv_vdp_presentation_queue_query_surface_status)},
    {VDP_FUNC_ID_PREEMPTION_CALLBACK_REGISTER, fn(qv_vdp_preemption_callback_register)},
    {kVendorSurfaceExt, fn(qv_vdp_surface_ext)},
    {VDP_FUNC_ID_PRESENTATION_QUEUE_TARGET_CREATE_X11, fn(qv_vdp_presentation_queue_target_create_x11)},
};

// Undoes what the set-up made, in reverse; safe on a half-made device.
void release_device(vdpau_device* device) {
    StopDRThread(0);
    delete device->gl_video;
    device->gl_video = nullptr;
    // A queue destroyed with its target has stopped the thread already.
    if (device->queue_sync_made) vdpau_stop_present_thread(device);
    if (device->decoder != nullptr) {
        device->decoder->destroy();
        delete device->decoder;
        device->decoder = nullptr;
    }
    if (device->qvdrv != nullptr) {
        destroy_qvdrv_surface(device->qvdrv, device->vpp_cache.resource);
        device->vpp_cache = {};
        destroy_qvdrv_surface(device->qvdrv, device->field_shadow.resource);
        device->field_shadow = {};
        destroy_video_process_device(device->qvdrv, device->vpp_device);
        device->vpp_device = nullptr;
        destroy_qvdrv_device(device->qvdrv);
        device->qvdrv = nullptr;
    }
    if (device->queue_sync_made) {
        pthread_mutex_destroy(&device->queue_mutex);
        pthread_cond_destroy(&device->queue_cond);
        device->queue_sync_made = 0;
    }
}

namespace {

// QV_VDPAU_GL_DRI holding a non-zero number: CPU data reaches output surfaces
// through the video layer instead of a private GL context.
bool drawsThroughVideoLayer() {
    const char* dri = getenv("QV_VDPAU_GL_DRI");
    return dri != nullptr && atoi(dri) != 0;
}

}  // namespace

// The device's set-up under its mutex (messages under "create"); 0 or -1.
int32_t create(vdpau_device* device, Display* display, int screen) {
    pthread_mutex_init(&device->queue_mutex, nullptr);
    pthread_cond_init(&device->queue_cond, nullptr);
    device->queue_sync_made = 1;

    qvdrv_device_param param{};
    param.display = display;
    param.screen = uint32_t(screen);
    param.fd = -1;
    if (create_qvdrv_device(&param) != 0) {
        qv_log_error("create_qvdrv_device failed!" QV_AT, "create", __LINE__);
        return -1;
    }
    device->qvdrv = param.device;

    qvdrv_vpp_param vpp{};
    vpp.mode_guid = &kVideoProcBobDevice;
    vpp.width = kVppWidth;
    vpp.height = kVppHeight;
    if (create_video_process_device(device->qvdrv, &vpp) != 0) {
        qv_log_error("create_video_process failed!" QV_AT, "create", __LINE__);
        return -1;
    }
    device->vpp_device = vpp.vpp_device;

    vdpau_mixer_set_defaults(device);

    StartDRThread(0, 256, 256, device->qvdrv, device->vpp_device, &device->device_mutex, 4);
    StartDumpInfoThread(device->qvdrv, device->vpp_device);

    // The drawing object for CPU data into output surfaces: drawing through
    // the video layer when QV_VDPAU_GL_DRI holds a non-zero number; else a
    // private GL context, made once the device has its handle.
    device->gl_video = nullptr;
    const char* dri = getenv("QV_VDPAU_GL_DRI");
    if (dri != nullptr)
        qv_log_info("%s VDPAU GL DRI MODE!" QV_AT, atoi(dri) != 0 ? "enable" : "disable", "create", __LINE__);
    if (drawsThroughVideoLayer()) {
        auto* drawing = new (std::nothrow) GLVideoDri(device->qvdrv, device->vpp_device);
        if (drawing != nullptr && drawing->Init(0, nullptr)) {
            device->gl_video = drawing;
        } else {
            delete drawing;
        }
    }
    return 0;
}

// The private GL context's drawing object of a device that draws through
// GL: without a GL 3.0 context (or its programs) the device has no drawing
// object and the puts that need one fail with "no GLVideo".
void make_gl_video_app(vdpau_device* device, Display* display, uint32_t handle) {
    if (device->gl_video != nullptr || drawsThroughVideoLayer()) return;
    auto* drawing = new (std::nothrow) GLVideoApp(display);
    if (drawing != nullptr && drawing->Init(handle, qv_vdp_get_proc_address)) {
        device->gl_video = drawing;
    } else {
        delete drawing;
    }
}

vdpau_device* new_device() {
    auto* device = new (std::nothrow) vdpau_device();
    if (device == nullptr) return nullptr;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&device->device_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return device;
}

void delete_device(vdpau_device* device) {
    pthread_mutex_destroy(&device->device_mutex);
    delete device;
}

// Held from the look-up of a display's device to the registration of a new
// one: two threads opening the same display at once share one device.
std::mutex deviceCreation;

// A live device of this display and screen, or null.
vdpau_object* check_device(Display* display, int screen) {
    vdpau_object* object = nullptr;
    uint32_t cursor = 0;
    for (int32_t step = next_object(&object, &cursor, 1); step == 0; step = next_object(&object, &cursor, 0))
        if (object->type == VDPAU_OBJECT_DEVICE && object->payload == display && object->extra == uint64_t(screen))
            return object;
    return nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) VdpStatus vdp_imp_device_create_x11(
    Display* display, int screen, VdpDevice* device, VdpGetProcAddress** get_proc_address) {
    if (g_vdpau_heap == nullptr) {
        qv_log_error("invalid heap!" QV_AT, QV_WHERE);
        return VDP_STATUS_ERROR;
    }
    if (device == nullptr || get_proc_address == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return VDP_STATUS_INVALID_POINTER;
    }
    const std::lock_guard<std::mutex> creating(deviceCreation);
    // A device serves one display and screen; another display gets its own.
    if (vdpau_object* current = check_device(display, screen)) {
        *device = current->handle;
        *get_proc_address = qv_vdp_get_proc_address;
        qv_log_info("device dpy-%p srn-%d use current device-id: %x!" QV_AT, static_cast<void*>(display), screen,
                    current->handle, QV_WHERE);
        return VDP_STATUS_OK;
    }
    qv_set_log_level(QV_LOG_DEFAULT_LEVEL);
    qv_log_info("%s VDPAU driver: %s on %s\n", kDriverName, kDriverVersion, kDriverDate);

    vdpau_device* state = new_device();
    if (state == nullptr) {
        qv_log_error("malloc failed!" QV_AT, QV_WHERE);
        return VDP_STATUS_RESOURCES;
    }
    qv_dump_info_record(kDumpCodecContext, kDumpEventCreateDevice, 1);
    int32_t status;
    {
        vdpau_device_lock lock(state);
        status = create(state, display, screen);
        // A device without its video devices could do nothing but fail
        // later: undo the set-up and hand out no handle.
        if (status != 0) release_device(state);
    }
    qv_dump_info_record(kDumpCodecContext, kDumpEventCreateDevice, -1);
    if (status != 0) {
        delete_device(state);
        return VDP_STATUS_ERROR;
    }

    for (const FunctionRow& row : kFunctions) state->functions[row.id] = row.function;

    uint32_t handle = 0;
    const VdpStatus registered =
        vdpau_register_object(VDPAU_OBJECT_DEVICE, state, display, uint64_t(screen), &handle, QV_WHERE);
    if (registered != VDP_STATUS_OK) {
        {
            vdpau_device_lock lock(state);
            release_device(state);
        }
        delete_device(state);
        return registered;
    }
    {
        vdpau_device_lock lock(state);
        make_gl_video_app(state, display, handle);
    }
    *device = handle;
    *get_proc_address = qv_vdp_get_proc_address;
    return VDP_STATUS_OK;
}

int32_t destroy_device(vdpau_object* object) {
    if (object == nullptr) {
        qv_log_error("invalid device handle!" QV_AT, "destroy_device", __LINE__);
        return -1;
    }
    auto* device = static_cast<vdpau_device*>(object->device);
    if (device == nullptr) {
        qv_log_error("invalid device handle!" QV_AT, "destroy_device", __LINE__);
        return -1;
    }
    // Each child once, by its own type; its record goes with it.
    vdpau_object* child = nullptr;
    uint32_t cursor = 0;
    for (int32_t step = next_object(&child, &cursor, 1); step == 0; step = next_object(&child, &cursor, 0)) {
        if (child->type < VDPAU_OBJECT_SURFACE || child->type > VDPAU_OBJECT_MIXER || child->device != object) continue;
        if (destroy_object_by_type(child) == 0) free(child);
    }
    {
        vdpau_device_lock lock(device);
        release_device(device);
    }
    delete_device(device);
    object->device = nullptr;
    free_object_id(object->handle);
    return 0;
}

int32_t destroy_object_by_type(vdpau_object* object) {
    switch (object->type) {
    case VDPAU_OBJECT_DEVICE: return destroy_device(object);
    case VDPAU_OBJECT_SURFACE: return destroy_surface(object);
    case VDPAU_OBJECT_DECODER: return destroy_decoder(object);
    case VDPAU_OBJECT_PQ_TARGET: return destroy_pq_target(object);
    case VDPAU_OBJECT_PQ: return destroy_pq(object);
    case VDPAU_OBJECT_MIXER: return destroy_mixer(object);
    default: qv_log_error("invalid object type: %d\n" QV_AT, object->type, QV_WHERE); return -1;
    }
}

VdpStatus qv_vdp_get_proc_address(VdpDevice device, VdpFuncId function_id, void** function_pointer) {
    vdpau_device* state = nullptr;
    const VdpStatus status = vdpau_check_device(device, "qv_vdp_get_proc_address", __LINE__, nullptr, &state);
    if (status != VDP_STATUS_OK) return status;
    if (function_pointer == nullptr) {
        qv_log_error("invalid input!" QV_AT, "qv_vdp_get_proc_address", __LINE__);
        return VDP_STATUS_INVALID_POINTER;
    }
    vdpau_device_lock lock(state);
    void* function = function_id < VDPAU_FUNCTION_SLOTS ? state->functions[function_id] : nullptr;
    if (function == nullptr) {
        qv_log_error("function_id(%d) is not implemented!" QV_AT, int(function_id), "qv_vdp_get_proc_address",
                     __LINE__);
        return VDP_STATUS_NO_IMPLEMENTATION;
    }
    *function_pointer = function;
    return VDP_STATUS_OK;
}

char const* qv_vdp_get_error_string(VdpStatus status) {
    if (uint32_t(status) <= uint32_t(VDP_STATUS_ERROR)) return kStatusNames[status];
    qv_log_error("invalid status: %d!" QV_AT, int(status), "qv_vdp_get_error_string", __LINE__);
    return "invalid status";
}

VdpStatus qv_vdp_get_api_version(uint32_t* api_version) {
    if (api_version == nullptr) {
        qv_log_error("invalid input!" QV_AT, "qv_vdp_get_api_version", __LINE__);
        return VDP_STATUS_INVALID_POINTER;
    }
    *api_version = kApiVersion;
    return VDP_STATUS_OK;
}

VdpStatus qv_vdp_get_information_string(char const** information_string) {
    if (information_string == nullptr) {
        qv_log_error("invalid input!" QV_AT, "qv_vdp_get_information_string", __LINE__);
        return VDP_STATUS_INVALID_POINTER;
    }
    *information_string = kInformation;
    return VDP_STATUS_OK;
}

VdpStatus qv_vdp_preemption_callback_register(VdpDevice device, VdpPreemptionCallback callback, void*) {
    vdpau_device* state = nullptr;
    const VdpStatus status =
        vdpau_check_device(device, "qv_vdp_preemption_callback_register", __LINE__, nullptr, &state);
    if (status != VDP_STATUS_OK) return status;
    vdpau_device_lock lock(state);
    // Kept only: the device is never preempted.
    state->preemption_callback = callback;
    return VDP_STATUS_OK;
}

VdpStatus qv_vdp_device_destroy(VdpDevice device) {
    return vdpau_destroy_handle(device, VDPAU_OBJECT_DEVICE, "qv_vdp_device_destroy", __LINE__);
}
