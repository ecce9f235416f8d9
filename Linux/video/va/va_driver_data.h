// The per-display driver record and the per-kind object wrappers.
#pragma once

#include <cstdint>
#include <pthread.h>
#include <va/va.h>
#include <va/va_backend.h>

#include "Linux/video/va/va_object_heap.h"

struct qv_unlimited_queue_t;
struct qvdrv_device;
struct qv_escape_request;

enum qv_object_kind : int32_t {
    QV_OBJECT_CONFIG = 0,
    QV_OBJECT_CONTEXT = 1,
    QV_OBJECT_SURFACE = 2,
    QV_OBJECT_BUFFER = 3,
    QV_OBJECT_IMAGE = 4,
    QV_OBJECT_SUBPICTURE = 5,
    QV_OBJECT_KINDS = 6,
};

constexpr int32_t QV_OBJECT_ID_BASE[QV_OBJECT_KINDS] = {0x1000000, 0x2000000,  0x4000000,
                                                        0x8000000, 0x10000000, 0x20000000};

constexpr int32_t QV_BUFFER_QUEUES = 15;
constexpr int32_t QV_MAX_CONFIG_ATTRIBS = 10;

struct qv_config_object {
    object_base base;
    int32_t profile;
    int32_t entrypoint;
    VAConfigAttrib attribs[QV_MAX_CONFIG_ATTRIBS];
    int32_t num_attribs;
};

struct qv_subpicture_object {
    object_base base;
    uint32_t image_id;
    float global_alpha;
};

// Creation record handed from qv_driver_data_init to qv_driver_data::Create.
struct qv_driver_create_info {
    void* native_display;
    int32_t screen;
    int32_t drm_fd;
    uint32_t va_version;
};

struct qv_driver_data {
    qv_unlimited_queue_t* queues[QV_BUFFER_QUEUES];
    pthread_mutex_t mutex;
    int32_t jpeg_sp;
    void* vpp_device;
    qvdrv_device* device;
    int32_t saturation;
    int32_t brightness;
    int32_t contrast;
    int32_t hue;
    uint32_t background_color;
    int32_t dvb_mode;
    uint32_t va_version;
    int32_t large_screen;
    int32_t screen_width;
    int32_t screen_height;
    int32_t hevc_best_performance;
    int32_t decode_rt_output;
    int32_t async_mode;
    object_heap heaps[QV_OBJECT_KINDS];
    void* escape_vpp_device;

    int32_t Create(const qv_driver_create_info& info);
    ~qv_driver_data();

    // The extension requests (va_extension.cpp).
    int32_t KMFunc(int32_t type, void* argument);
    int32_t UMFunc(int32_t type, void* request);
    int32_t Escape(qv_escape_request* request);
};

void qv_driver_data_clear(qv_driver_data* driver);
void qv_driver_data_destroy(qv_driver_data* driver);

using qv_object_destructor = void (*)(qv_driver_data* driver, object_base* element);

object_base* qv_object_allocate(qv_driver_data* driver, int32_t kind);
object_base* qv_object_lookup(qv_driver_data* driver, int32_t kind, int32_t id);
void qv_object_free(qv_driver_data* driver, int32_t kind, object_base* element);
void qv_object_destroy_all(qv_driver_data* driver, int32_t kind, qv_object_destructor destructor);

void qv_destroy_config(qv_driver_data* driver, object_base* element);
void qv_destroy_subpic(qv_driver_data* driver, object_base* element);

int32_t get_drv_info(qv_driver_data* driver, int32_t type);

inline qv_driver_data* qv_driver_of(VADriverContextP ctx) { return static_cast<qv_driver_data*>(ctx->pDriverData); }
