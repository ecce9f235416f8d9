// Extension functions on a display libva opened: kernel-mode requests
// (kernel devices, screen size, queries), user-mode switches and per-context
// user data, allocation lookups, and the escape to a register-script device.
#include "Linux/video/va/va_extension.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>
#include <va/va_backend.h>
#include <xf86drm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Linux/video/common/qv_dump.h"
#include "Linux/video/common/qvdrv_device.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/common/qvdrv_vpp.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_driver_data.h"
#include "Linux/video/va/va_driver_entry.h"
#include "Linux/video/va/va_objects.h"
#include "Server/vpm/common/qv_log.h"
#include "core/services/chip_ids.h"
#include "core/services/kinterface.h"

namespace {

constexpr uint32_t kIdKindSurface = 0x04;
constexpr uint32_t kIdKindImage = 0x10;
constexpr uint32_t kScreenRefresh = 60;
// The device reports that contexts keep no user data of their own.
constexpr uint32_t kCapsNoContextUserData = 1u << 1;
// The register-script mode of the video-process device, at the size its
// escapes ask for.
constexpr VPM_GUID kRegisterScriptMode = {0x1FF5BED1, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}};
constexpr uint32_t kEscapeDeviceSize = 256;

uint32_t idKind(uint32_t id) { return (id >> 24) & 0x7F; }

const char* onOff(uint64_t value) { return uint32_t(value) ? "enable" : "disable"; }

// The driver context of a libva display; null for a display without one.
VADriverContextP driverContextOf(VADisplay dpy) {
    if (dpy == nullptr) return nullptr;
    VADriverContextP ctx = static_cast<VADisplayContextP>(dpy)->pDriverContext;
    // A context whose driver record is gone has no mutex to take either.
    return ctx != nullptr && ctx->pDriverData != nullptr ? ctx : nullptr;
}

int32_t setContextUserData(qv_driver_data* driver, const qv_um_request* r) {
    if (check_caps_qvdrv_device(driver->device, kCapsNoContextUserData) == 0) return 0;
    auto* context = reinterpret_cast<va_context*>(qv_object_lookup(driver, QV_OBJECT_CONTEXT, int32_t(r->context_id)));
    if (context == nullptr) {
        qv_log_error("invalid context id: %x!" QV_AT, r->context_id, QV_WHERE);
        return -1;
    }
    context->user_data[0] = r->a;
    context->user_data[1] = r->b;
    context->user_data[2] = uint64_t(uint32_t(r->c)) | uint64_t(uint32_t(r->d)) << 32;
    context->user_word = uint32_t(r->e);
    context->has_user_data = 1;
    return 0;
}

// The MD5 of a surface or image, into the request's text.
int32_t resourceMd5(qv_driver_data* driver, qv_um_md5_request* r) {
    const uint32_t id = uint32_t(r->a);
    const uint32_t kind = idKind(id);
    if (kind != kIdKindSurface && kind != kIdKindImage) {
        qv_log_error("unsupported id: %x to get resource md5" QV_AT, id, QV_WHERE);
        return -1;
    }
    qvdrv_surface* surface = nullptr;
    if (kind == kIdKindSurface) {
        auto* object = reinterpret_cast<qv_surface_object*>(qv_object_lookup(driver, QV_OBJECT_SURFACE, int32_t(id)));
        if (object != nullptr) surface = &object->desc.output_surface;
    } else {
        auto* object = reinterpret_cast<qv_image_object*>(qv_object_lookup(driver, QV_OBJECT_IMAGE, int32_t(id)));
        if (object != nullptr) surface = &object->desc.output_surface;
    }
    if (surface == nullptr) {
        qv_log_error("invalid id: %x !" QV_AT, id, QV_WHERE);
        return -1;
    }
    DumpResultRecord record{};
    record.text = r->text;
    record.source = surface;
    record.width = r->c;
    record.height = r->d;
    record.type = QV_DUMP_RESOURCE_MD5;
    record.device = driver->device;
    record.vpp_device = driver->vpp_device;
    const int32_t status = DumpResultMD5(&record);
    if (status != 0) qv_log_error("dump md5 failed!" QV_AT, QV_WHERE);
    return status;
}

// The MD5 of the caller's memory, into the request's text.
int32_t bufferMd5(qv_um_md5_request* r) {
    DumpResultRecord record{};
    record.text = r->text;
    record.source = reinterpret_cast<const void*>(uintptr_t(r->b));
    record.width = r->c;
    record.height = r->d;
    record.pitch = r->e;
    record.type = QV_DUMP_BUFFER_MD5;
    const int32_t status = DumpResultMD5(&record);
    if (status != 0) qv_log_error("get buffer md5 failed!" QV_AT, QV_WHERE);
    return status;
}

}  // namespace

int32_t qv_driver_data::KMFunc(int32_t type, void* argument) {
    const int32_t fd = get_device_fd(device);
    if (fd < 0) {
        qv_log_error("get_device_fd failed!" QV_AT, QV_WHERE);
        return -1;
    }
    auto* words = static_cast<uint32_t*>(argument);
    // Every request but the empty one reads or writes the caller's words.
    if (words == nullptr && type != QV_KM_NOTHING) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return -1;
    }
    switch (type) {
    case QV_KM_CREATE_DEVICE: {
        const int status = kinterface_v2tovi->qvCreateDevice(fd, &words[0]);
        if (status != 0) qv_log_error("qvCreateDevice failed!" QV_AT, QV_WHERE);
        return status;
    }
    case QV_KM_DESTROY_DEVICE: {
        const int status = kinterface_v2tovi->qvDestroyDevice(fd, words[0]);
        if (status != 0) qv_log_error("qvDestroyDevice failed!" QV_AT, QV_WHERE);
        return status;
    }
    case QV_KM_SCREEN_INFO:
        words[0] = uint32_t(screen_width);
        words[1] = uint32_t(screen_height);
        words[2] = kScreenRefresh;
        return 0;
    case QV_KM_NOTHING: return 0;
    case QV_KM_QUERY: {
        const int status = kinterface_v2tovi->qvQueryInfo(fd, static_cast<QV_QUERY_INFO*>(argument));
        if (status != 0) qv_log_error("qvQueryInfo failed!" QV_AT, QV_WHERE);
        return status;
    }
    default: qv_log_error("unknown KEINTERFACE_TYPE: %d!" QV_AT, type, QV_WHERE); return -1;
    }
}

int32_t qv_driver_data::UMFunc(int32_t type, void* request) {
    auto* r = static_cast<qv_um_request*>(request);
    if (r == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return -1;
    }
    switch (type) {
    case QV_UM_ASYNC_MODE:
        async_mode = int32_t(uint32_t(r->a));
        qv_log_debug("%s async mode" QV_AT, onOff(r->a), QV_WHERE);
        return 0;
    case QV_UM_DECODE_RT_OUTPUT:
        decode_rt_output = int32_t(uint32_t(r->a));
        qv_log_debug("%s decode rt output" QV_AT, onOff(r->a), QV_WHERE);
        return 0;
    case QV_UM_CONTEXT_USER_DATA: return setContextUserData(this, r);
    case QV_UM_JPEG_SP:
        jpeg_sp = int32_t(uint32_t(r->a));
        qv_log_debug("%s jpeg sp" QV_AT, onOff(r->a), QV_WHERE);
        return 0;
    case QV_UM_RESOURCE_MD5: return resourceMd5(this, static_cast<qv_um_md5_request*>(request));
    case QV_UM_BUFFER_MD5: return bufferMd5(static_cast<qv_um_md5_request*>(request));
    default: qv_log_error("unknown UNFUNC_TYPE: %d" QV_AT, type, QV_WHERE); return -1;
    }
}

int32_t qv_driver_data::Escape(qv_escape_request* request) {
    if (escape_vpp_device == nullptr) {
        qvdrv_vpp_param param{};
        param.mode_guid = &kRegisterScriptMode;
        param.width = param.height = kEscapeDeviceSize;
        const int32_t status = create_video_process_device(device, &param);
        if (status != 0) {
            qv_log_error("create_video_process_device failed!" QV_AT, QV_WHERE);
            return status;
        }
        escape_vpp_device = param.vpp_device;
    }
    qvdrv_escape_param escape{};
    escape.vpp_device = escape_vpp_device;
    escape.data = request->data;
    escape.size = request->size;
    escape.word0 = request->word0;
    escape.word1 = request->word1;
    const int32_t status = escape_qvdrv_device(device, &escape);
    if (status != 0) qv_log_error("escape_qvdrv_device failed!" QV_AT, QV_WHERE);
    return status;
}

int32_t qv_KMFunc(void** driverData, int32_t type, void* argument) {
    if (static_cast<qv_driver_data*>(*driverData)->KMFunc(type, argument) != 0) {
        qv_log_error("driver_data->KMFunc failed!" QV_AT, QV_WHERE);
        return 1;
    }
    return 0;
}

int32_t qv_UMFunc(VADriverContextP ctx, int32_t type, void* request) {
    if (qv_driver_of(ctx)->UMFunc(type, request) != 0) {
        qv_log_error("driver_data->UMFunc failed!" QV_AT, QV_WHERE);
        return 1;
    }
    return 0;
}

int32_t qv_driver_data_escape(void** driverData, qv_escape_request* request) {
    return static_cast<qv_driver_data*>(*driverData)->Escape(request);
}

int32_t qv_GetAllocFromID(VADriverContextP ctx, qv_alloc_info* info) {
    qv_driver_data* driver = qv_driver_of(ctx);
    const uint32_t kind = idKind(info->id);
    if (kind != kIdKindSurface && kind != kIdKindImage) {
        qv_log_error("invalid vaID: %x !" QV_AT, info->id, QV_WHERE);
        qv_log_error("no surface!" QV_AT, QV_WHERE);
        return 1;
    }
    const qv_surface_desc* desc = nullptr;
    if (kind == kIdKindSurface) {
        auto* s = reinterpret_cast<qv_surface_object*>(qv_object_lookup(driver, QV_OBJECT_SURFACE, int32_t(info->id)));
        if (s != nullptr) desc = &s->desc;
    } else {
        auto* i = reinterpret_cast<qv_image_object*>(qv_object_lookup(driver, QV_OBJECT_IMAGE, int32_t(info->id)));
        if (i != nullptr) desc = &i->desc;
    }
    if (desc == nullptr) {
        qv_log_error("invalid vaID: %x !" QV_AT, info->id, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_PARAMETER;
    }
    qvdrv_surface_param param = qv_surface_request(driver, desc->output_surface);
    param.target = &param.surface;
    if (get_info_qvdrv_surface(driver->device, &param) != 0) {
        qv_log_error("get_info_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return 1;
    }
    info->handle = param.handle;
    info->width = param.buffer_width;
    info->height = param.buffer_height;
    info->format = param.buffer_format;
    info->reserved = 0;
    return 0;
}

extern "C" {

__attribute__((visibility("default"))) VAStatus vaQVKMFunc(VADisplay dpy, int32_t type, void* argument) {
    VADriverContextP ctx = driverContextOf(dpy);
    if (ctx == nullptr) return VA_STATUS_ERROR_INVALID_DISPLAY;
    DriverLock lock(ctx);
    return VAStatus(qv_KMFunc(&ctx->pDriverData, type, argument));
}

__attribute__((visibility("default"))) VAStatus vaQVUMFunc(VADisplay dpy, int32_t type, void* request) {
    VADriverContextP ctx = driverContextOf(dpy);
    if (ctx == nullptr) return VA_STATUS_ERROR_INVALID_DISPLAY;
    DriverLock lock(ctx);
    return VAStatus(qv_UMFunc(ctx, type, request));
}

__attribute__((visibility("default"))) VAStatus vaQVetAllocFromID(VADisplay dpy, qv_alloc_info* info) {
    if (info == nullptr || info->id == 0) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_PARAMETER;
    }
    VADriverContextP ctx = driverContextOf(dpy);
    if (ctx == nullptr) return VA_STATUS_ERROR_INVALID_DISPLAY;
    DriverLock lock(ctx);
    return VAStatus(qv_GetAllocFromID(ctx, info));
}

}  // extern "C"

// ---- The private display: one per process, opened without libva.

namespace {

constexpr uint32_t kExtHandle = 100;
constexpr int32_t kExtSlots = 1;
constexpr uint32_t kVaVersion0_55 = 0x3700;
constexpr uint32_t kMagicDrm = 0x51564444;   // 'QVDD'
constexpr uint32_t kMagicDrm2 = 0x56594450;  // 'VYDP'
constexpr uint32_t kMagicX11 = 0x51564458;   // 'QVDX'
constexpr const char* kDriverTag = "tovi";
constexpr size_t kDriverTagLength = 4;
constexpr uint32_t kQueryType = 46;
constexpr uint32_t kQueryStart = 0x40000;
constexpr uint32_t kQuerySelect = 0x10000;
constexpr uint32_t kQueryRead = 0x20000;

struct ExtDisplay {
    int32_t in_use;
    VADriverContext ctx;
    int32_t drm_fd;
    uint32_t magic;
};
ExtDisplay g_ext;

// Whether the DRM device on fd is ours: by PCI vendor, or by driver name for
// a device not on the PCI bus. -1 when libdrm cannot describe it.
int32_t isOurDevice(int fd) {
    drmDevicePtr device = nullptr;
    if (drmGetDevice(fd, &device) != 0 || device == nullptr) {
        qv_log_error("drmGetDevice failed!" QV_AT, QV_WHERE);
        return -1;
    }
    int32_t ours = 0;
    if (device->bustype != DRM_BUS_PCI || device->deviceinfo.pci == nullptr) {
        qv_log_info("device is not located on the PCI bus" QV_AT, QV_WHERE);
        drmVersionPtr version = drmGetVersion(fd);
        if (version == nullptr) {
            qv_log_error("drmGetVersion failed!" QV_AT, QV_WHERE);
            drmFreeDevice(&device);
            return -1;
        }
        const char* name = version->name ? version->name : "";
        ours = strncmp(name, kDriverTag, kDriverTagLength) == 0;
        if (!ours) qv_log_info("unsupported driver name: %s" QV_AT, name, QV_WHERE);
        drmFreeVersion(version);
    } else {
        qv_log_info("VIDEO_DRIVER_TAG: %s!" QV_AT, kDriverTag, QV_WHERE);
        const uint32_t vendor = device->deviceinfo.pci->vendor_id;
        ours = vendor == VANTA_PCI_VENDOR_V2;
        qv_log_info(ours ? "find vendor id: %x!" QV_AT : "unsupported vendor id: %x!" QV_AT, vendor, QV_WHERE);
    }
    drmFreeDevice(&device);
    return ours;
}

// Opens the first of "/dev/dri/card0", "card1", ... that is ours.
int32_t openOurCard() {
    for (int n = 0;; ++n) {
        char path[64];
        snprintf(path, sizeof path, "/dev/dri/card%d", n);
        const int fd = open(path, O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            qv_log_info("open drm_device %s failed! break" QV_AT, path, QV_WHERE);
            return -1;
        }
        const int32_t ours = isOurDevice(fd);
        if (ours == 1) return fd;
        close(fd);
        if (ours < 0) return -2;
    }
}

bool extInUse(uint32_t handle) { return handle == kExtHandle && g_ext.in_use; }

// One query of type 46 on the private display.
int32_t extQuery(uint32_t argument, uint32_t* result) {
    QV_QUERY_INFO query{};
    query.type = kQueryType;
    query.argument = argument;
    query.value = uint64_t(uintptr_t(result));
    qv_driver_mutex_lock(&g_ext.ctx);
    const int32_t status = qv_KMFunc(&g_ext.ctx.pDriverData, QV_KM_QUERY, &query);
    qv_driver_mutex_unlock(&g_ext.ctx);
    if (status != 0) qv_log_error("qv_KMFunc failed!" QV_AT, QV_WHERE);
    return status;
}

const char* codecName(uint32_t code) {
    switch (code) {
    case 0: return "MPEG2";
    case 1: return "MPEG4";
    case 2: return "VC1/WMV9";
    case 3: return "H264CAVLC";
    case 4: return "H264CABAC";
    case 5: return "AVS";
    case 7: return "VP8";
    case 9: return "JPEG";
    case 10: return "HEVC";
    case 11: return "H263";
    case 13: return "AVS2";
    case 128: return "H264ENC";
    case 132: return "JPEGENC";
    case 134: return "HEVCENC";
    default: return "UNKNOWN";
    }
}

const char* frameStructureName(uint32_t code) {
    switch (code) {
    case 0: return "PROG";
    case 1: return "INT-FRAME";
    case 2: return "INT-FIELD";
    case 3: return "MBAFF";
    default: return "NON-FRAME";
    }
}

// The name's characters without a terminating zero, as many as fit.
void putName(char (&field)[10], const char* name) { memcpy(field, name, std::min(strlen(name), sizeof field)); }

void extDestroyAtUnload() __attribute__((destructor));
void extDestroyAtUnload() {
    if (g_ext.in_use) vaQVExtDestroy(kExtHandle);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t vaQVExtCreate(uint32_t* magic) {
    if (magic == nullptr) {
        qv_log_error("invalid dpy!" QV_AT, QV_WHERE);
        return -1;
    }
    const uint32_t m = *magic;
    if (m != kMagicDrm && m != kMagicDrm2 && m != kMagicX11) {
        qv_log_error("invalid dpy magic: %d!" QV_AT, int32_t(m), QV_WHERE);
        return -1;
    }
    if (g_ext.in_use) {
        qv_log_error("no vat ctx! MAX: %d!" QV_AT, kExtSlots, QV_WHERE);
        *magic = 0;
        return -1;
    }
    g_ext.in_use = 1;
    g_ext.magic = m;
    memset(&g_ext.ctx, 0, sizeof g_ext.ctx);
    g_ext.drm_fd = -1;
    g_ext.ctx.drm_state = &g_ext.drm_fd;
    if (m == kMagicX11) {
        g_ext.ctx.display_type = VA_DISPLAY_X11;
        g_ext.ctx.native_dpy = XOpenDisplay(nullptr);
    } else {
        g_ext.ctx.display_type = VA_DISPLAY_DRM;
        const int32_t fd = openOurCard();
        if (fd == -2) return -1;
        if (fd < 0) {
            qv_log_error("cannot find drm fd!" QV_AT, QV_WHERE);
            return -1;
        }
        g_ext.drm_fd = fd;
    }
    if (qv_driver_data_init(&g_ext.ctx, kVaVersion0_55) != VA_STATUS_SUCCESS) {
        qv_log_error("qv_driver_data_init failed!" QV_AT, QV_WHERE);
        return -1;
    }
    *magic = kExtHandle;
    return 0;
}

__attribute__((visibility("default"))) uint32_t vaQVExtDestroy(uint32_t handle) {
    if (!extInUse(handle)) {
        qv_log_error("invalid dpy!" QV_AT, QV_WHERE);
        return uint32_t(-1);
    }
    qv_driver_data_terminate(&g_ext.ctx.pDriverData);
    g_ext.in_use = 0;
    if (g_ext.drm_fd > 0) {
        close(g_ext.drm_fd);
        g_ext.drm_fd = -1;
    } else if (g_ext.ctx.native_dpy != nullptr) {
        XCloseDisplay(static_cast<Display*>(g_ext.ctx.native_dpy));
        g_ext.ctx.native_dpy = nullptr;
    }
    return 0;
}

__attribute__((visibility("default"))) int32_t vaQVExtEscape(qv_escape_request* request) {
    // A failed creation leaves the slot in use without a driver record.
    if (request == nullptr || !extInUse(request->handle) || g_ext.ctx.pDriverData == nullptr) {
        qv_log_error("invalid dpy!" QV_AT, QV_WHERE);
        return -1;
    }
    qv_driver_mutex_lock(&g_ext.ctx);
    const int32_t status = qv_driver_data_escape(&g_ext.ctx.pDriverData, request);
    qv_driver_mutex_unlock(&g_ext.ctx);
    if (status != 0) {
        qv_log_error("qv_Escape failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

__attribute__((visibility("default"))) int32_t vaQVExtKMFunc(qv_kernel_info* info) {
    if (info == nullptr || !extInUse(info->handle) || g_ext.ctx.pDriverData == nullptr) {
        qv_log_error("invalid dpy!" QV_AT, QV_WHERE);
        return -1;
    }
    if (info->operation == 0) return extQuery(kQueryStart, nullptr) != 0 ? -1 : 0;
    if (info->operation == 2 && extQuery(info->context | kQuerySelect, nullptr) != 0) return -1;
    uint32_t r[15] = {};
    if (extQuery(info->context | kQueryRead, r) != 0) return -1;
    const uint32_t order[9] = {1, 5, 6, 10, 11, 12, 9, 8, 14};
    for (int i = 0; i < 9; ++i) info->result[i] = r[order[i]];
    info->last = r[0];
    putName(info->codec, codecName(r[3]));
    putName(info->frame_structure, frameStructureName(r[4]));
    return 0;
}

}  // extern "C"
