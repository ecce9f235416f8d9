// The driver record: clearing, creation over the video device layer, and
// the per-kind object wrappers and destructors.
#include "Linux/video/va/va_driver_data.h"

#include <cstring>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qv_queue.h"
#include "Linux/video/common/qvdrv_device.h"
#include "Linux/video/va/va_config.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_objects.h"

namespace {

// Video-processing mode {335aa36e-7884-43a4-9c91-7f87faf3e37e}.
constexpr uint8_t kVideoProcessModeGuid[16] = {0x6e, 0xa3, 0x5a, 0x33, 0x84, 0x78, 0xa4, 0x43,
                                               0x9c, 0x91, 0x7f, 0x87, 0xfa, 0xf3, 0xe3, 0x7e};

// Object record size of each kind until its own record lands.
constexpr int32_t kPlaceholderObjectSize = 256;

int32_t objectSize(int32_t kind) {
    switch (kind) {
    case QV_OBJECT_CONFIG: return static_cast<int32_t>(sizeof(qv_config_object));
    case QV_OBJECT_SUBPICTURE: return static_cast<int32_t>(sizeof(qv_subpicture_object));
    case QV_OBJECT_SURFACE: return static_cast<int32_t>(sizeof(qv_surface_object));
    case QV_OBJECT_BUFFER: return static_cast<int32_t>(sizeof(qv_buffer_object));
    case QV_OBJECT_IMAGE: return static_cast<int32_t>(sizeof(qv_image_object));
    case QV_OBJECT_CONTEXT: return static_cast<int32_t>(sizeof(va_context));
    default: return kPlaceholderObjectSize;
    }
}

}  // namespace

void qv_driver_data_clear(qv_driver_data* driver) {
    memset(static_cast<void*>(driver), 0, sizeof(*driver));
    driver->saturation = 50;
    driver->contrast = 50;
}

int32_t qv_driver_data::Create(const qv_driver_create_info& info) {
    qvdrv_device_param param{};
    param.display = info.native_display;
    param.screen = static_cast<uint32_t>(info.screen);
    param.fd = info.drm_fd;
    int32_t status = create_qvdrv_device(&param);
    if (status != 0) {
        qv_log_error("create_qvdrv_device failed!" QV_AT, QV_WHERE);
        return status;
    }
    device = param.device;
    screen_width = static_cast<int32_t>(param.screen_width);
    screen_height = static_cast<int32_t>(param.screen_height);
    large_screen = (screen_height > 1080 && screen_width > 1920) ? 1 : 0;

    qvdrv_vpp_param vpp{};
    vpp.mode_guid = kVideoProcessModeGuid;
    vpp.width = 640;
    vpp.height = 480;
    status = create_video_process_device(device, &vpp);
    if (status != 0) {
        qv_log_error("create_video_process failed!" QV_AT, QV_WHERE);
        return status;
    }
    vpp_device = vpp.vpp_device;

    for (auto& queue : queues) {
        if (qv_unlimited_queue_create(&queue) != 0) {
            qv_log_error("qv_unlimited_queue_create failed!" QV_AT, QV_WHERE);
            return -1;
        }
    }
    for (int32_t kind = 0; kind < QV_OBJECT_KINDS; ++kind) {
        status = object_heap_init(&heaps[kind], objectSize(kind), QV_OBJECT_ID_BASE[kind]);
        if (status != 0) {
            qv_log_error("object_heap_init failed!" QV_AT, QV_WHERE);
            return status;
        }
    }
    va_version = info.va_version;
    ReadConfigInfo(this);
    return 0;
}

void qv_driver_data_destroy(qv_driver_data* driver) {
    for (auto& queue : driver->queues) {
        if (queue != nullptr) qv_unlimited_queue_destroy(queue);
        queue = nullptr;
    }
    if (driver->vpp_device != nullptr) destroy_video_process_device(driver->device, driver->vpp_device);
    driver->vpp_device = nullptr;
    if (driver->escape_vpp_device != nullptr) destroy_video_process_device(driver->device, driver->escape_vpp_device);
    driver->escape_vpp_device = nullptr;
    if (driver->device != nullptr) destroy_qvdrv_device(driver->device);
    driver->device = nullptr;
}

qv_driver_data::~qv_driver_data() { qv_driver_data_destroy(this); }

object_base* qv_object_allocate(qv_driver_data* driver, int32_t kind) {
    object_heap* heap = &driver->heaps[kind];
    const int32_t id = object_heap_allocate(heap);
    return id == -1 ? nullptr : object_heap_lookup(heap, id);
}

object_base* qv_object_lookup(qv_driver_data* driver, int32_t kind, int32_t id) {
    return object_heap_lookup(&driver->heaps[kind], id);
}

void qv_object_free(qv_driver_data* driver, int32_t kind, object_base* element) {
    object_heap_free(&driver->heaps[kind], element);
}

void qv_object_destroy_all(qv_driver_data* driver, int32_t kind, qv_object_destructor destructor) {
    object_heap* heap = &driver->heaps[kind];
    if (heap->initialised != 0 && heap->blocks != nullptr) {
        int32_t it = 0;
        for (object_base* e = object_heap_first(heap, &it); e != nullptr; e = object_heap_next(heap, &it))
            destructor(driver, e);
    }
    object_heap_destroy(heap);
}

void qv_destroy_config(qv_driver_data* driver, object_base* element) {
    if (element == nullptr) {
        qv_log_error("invalid obj!" QV_AT, QV_WHERE);
        return;
    }
    qv_object_free(driver, QV_OBJECT_CONFIG, element);
}

void qv_destroy_subpic(qv_driver_data* driver, object_base* element) {
    if (element == nullptr) {
        qv_log_error("invalid obj!" QV_AT, QV_WHERE);
        return;
    }
    qv_object_free(driver, QV_OBJECT_SUBPICTURE, element);
}

int32_t get_drv_info(qv_driver_data* driver, int32_t type) {
    switch (type) {
    case 0: return static_cast<int32_t>(driver->va_version);
    case 1: return driver->jpeg_sp;
    case 2: return driver->large_screen;
    case 3: return 0;
    case 4: return driver->hevc_best_performance;
    default: qv_log_error("unsupported type: %d!" QV_AT, type, QV_WHERE); return -1;
    }
}
